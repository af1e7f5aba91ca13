// The Word binary writer's pictures: inline pictures (a PICF and a shape record in the Data
// stream), floating shapes (an anchor record per shape and the drawing group with its picture
// store, the main drawing and the header drawing) and horizontal rules (rectangles without a
// picture).
#include <algorithm>
#include <cmath>
#include <memory>

#include "document/Pictures.h"
#include "document/Shapes.h"
#include "formats/WordHelpers.h"
#include "formats/WordWriter.h"
#include "foundation/Containers.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr auto Add8 = WordAdd8;
constexpr auto Add16 = WordAdd16;
constexpr auto Add32 = WordAdd32;

// The largest side a PICF's goal size holds (22 inches).
constexpr int32_t kMaxGoal = 31680;
// Shape ids: a drawing holds 1,024 from its base; the body's start with the group (0x400) and the
// background (0x401), the headers' with their group (0x800).
constexpr uint32_t kMainSpidBase = 0x400, kHeaderSpidBase = 0x800;
constexpr size_t kMaxMainShapes = 1024 - 2, kMaxHeaderShapes = 1024 - 1;

[[noreturn]] void CannotOpen(const WideString& name) {
  throw EFOpenError(FormatMsg(SCannotOpenFile, {TFormatArg(name)}));
}

void AddHeader(std::string& out, uint16_t verInstance, uint16_t type, uint32_t length) {
  Add16(out, verInstance);
  Add16(out, type);
  Add32(out, length);
}

std::string Serialized(TEscherRecord& record) {
  TMemory m;
  record.WriteTo(m);
  return std::string(m.AsStringView());
}

void SetData(TEscherRecord& record, const std::string& bytes) {
  record.Data.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The 36-byte FBSE of a picture of `size` bytes and blip type `type`.
std::string Fbse(uint8_t type, size_t size, uint32_t refs, uint32_t delay) {
  std::string f;
  Add8(f, type);
  Add8(f, type);
  f.append(16, '\0');
  Add16(f, 0);
  Add32(f, static_cast<uint32_t>(size + 25));
  Add32(f, refs);
  Add32(f, delay);
  Add32(f, 0);
  return f;
}

// The blip record's header and the 16-byte identifier and tag byte before the picture bytes.
std::string BlipHead(uint8_t type, size_t size) {
  std::string b;
  AddHeader(b, type == 5 ? 0x46A0 : 0x6E00, static_cast<uint16_t>(0xF018 + type), static_cast<uint32_t>(size + 17));
  b.append(17, '\0');
  return b;
}

// A complex property: its entry in the table and its data after all entries.
void AddComplex(TEscherRecord& table, std::string& complex, uint16_t id, const std::string& data) {
  table.AddProperty(id, static_cast<uint32_t>(data.size()));
  complex += data;
}

std::string DescriptionData(const WideString& text) {
  std::string d;
  for (char16_t c : text) Add16(d, c);
  Add16(d, 0);
  return d;
}

std::string WrapPolygonData(const std::vector<TPoint>& points) {
  std::string d;
  const uint32_t n = static_cast<uint32_t>(points.size()) + 1;
  Add16(d, n);
  Add16(d, n);
  Add16(d, 8);
  for (size_t i = 0; i <= points.size(); ++i) {
    const TPoint& p = points[i % points.size()];
    Add32(d, static_cast<uint32_t>(p.x));
    Add32(d, static_cast<uint32_t>(p.y));
  }
  return d;
}

bool Behind(const TShape& shape) { return shape.Props.GetProp(spBehindDocument) != 0; }

// The shape container of an inline picture or rule, up to its anchor.
std::string InlineShapeContainer(const TShape& shape, bool rule) {
  const TShapeProps& p = shape.Props;
  TEscherRecord container(0x000F, 0xF004);
  std::string fsp;
  Add32(fsp, 0);
  Add32(fsp, 0x0A00);
  SetData(container.AddChild(rule ? 0x0012 : 0x04B2, 0xF00A), fsp);
  TEscherRecord& opt = container.AddChild(0x0003, 0xF00B);
  std::string complex;
  if (!rule) {
    opt.AddProperty(0x007F, (p.GetProp(spLockAspectRatio) != 0 ? 0x80u : 0u) + 0x00E10000u);
    opt.AddProperty(0x4104, 1);
    opt.AddProperty(0x01FF, 0x00080000);
  }
  if (p.HasProp(spFillColor)) opt.AddProperty(0x0181, static_cast<uint32_t>(p.GetProp(spFillColor)));
  if (rule) {
    opt.AddProperty(0x01BF, 0x00100010);
    opt.AddProperty(0x01FF, 0x00080000);
  }
  if (!p.Description.empty()) AddComplex(opt, complex, 0x8381, DescriptionData(p.Description));
  opt.Data.AppendString(complex);
  bool tertiary = rule;
  for (int32_t id = spPctHR; id <= spWidthHR; ++id) tertiary = tertiary || p.HasProp(id);
  if (tertiary) {
    TEscherRecord& t = container.AddChild(0x0003, 0xF122);
    for (int32_t id = spPctHR; id <= spWidthHR; ++id)
      if (p.HasProp(id)) t.AddProperty(static_cast<uint16_t>(id), static_cast<uint32_t>(p.GetProp(id)));
    if (rule) t.AddProperty(0x03BF, 0x38003800);
  }
  std::string anchor;
  Add32(anchor, rule ? 0x80000000u : 0u);
  SetData(container.AddChild(0x0000, 0xF010), anchor);
  return Serialized(container);
}

// The property table of a floating shape: the fixed entries, then the shape's own properties
// above the picture flags in id order, with its description, its own wrap polygon and the group
// booleans the wrapping needs in their places (the shape itself is left as it is).
void FloatingShapeProps(TEscherRecord& opt, const TShape& shape, uint32_t storeIndex) {
  const TShapeProps& p = shape.Props;
  opt.AddProperty(0x007F, (p.GetProp(spLockAspectRatio) != 0 ? 0x80u : 0u) + 0x00E10000u);
  opt.AddProperty(0x4104, storeIndex);
  opt.AddProperty(0x0106, 2);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const auto& pair : p.Pairs)
    if (pair.first > 0x0106 && pair.first != 0x03B0 && pair.first != 0x03BA && pair.first != spDescription &&
        pair.first != spWrapPolygonVertices && pair.first != 0x03BF)
      pairs.push_back(pair);
  if (!p.Description.empty()) pairs.emplace_back(spDescription, 0);
  if (p.HasCustomWrapPolygon() && !p.WrapPolygon.empty()) pairs.emplace_back(spWrapPolygonVertices, 0);
  pairs.emplace_back(0x03BF, p.WrapType == 3 && !Behind(shape) ? 0x00600000 : 0x00200020);
  std::sort(pairs.begin(), pairs.end());
  std::string complex;
  for (const auto& [id, value] : pairs) {
    if (id == spDescription) {
      AddComplex(opt, complex, 0x8381, DescriptionData(p.Description));
    } else if (id == spWrapPolygonVertices) {
      AddComplex(opt, complex, 0x8383, WrapPolygonData(p.WrapPolygon));
    } else {
      opt.AddProperty(static_cast<uint16_t>(id), static_cast<uint32_t>(value));
    }
  }
  opt.Data.AppendString(complex);
}

// A shape container with a group record or a plain shape record of the given spid and flags.
TEscherRecord& AddShapeRecord(TEscherRecord& container, uint16_t instance, uint32_t spid, uint32_t flags) {
  std::string fsp;
  Add32(fsp, spid);
  Add32(fsp, flags);
  TEscherRecord& r = container.AddChild(static_cast<uint16_t>(instance << 4 | 2), 0xF00A);
  SetData(r, fsp);
  return r;
}

void AddGroupShape(TEscherRecord& group, uint32_t spid) {
  TEscherRecord& c = group.AddChild(0x000F, 0xF004);
  SetData(c.AddChild(0x0001, 0xF009), std::string(16, '\0'));
  AddShapeRecord(c, 0, spid, 5);
}

void AddClientData(TEscherRecord& container, uint16_t type, uint32_t value) {
  std::string v;
  Add32(v, value);
  SetData(container.AddChild(0x0002, type), v);
}

}  // namespace

uint8_t TWordDocWriter::GetPictureBytes(TShape& shape) {
  TDocGraphic* g = shape.Picture.get();
  // A picture whose data file is gone fails the save (the old file stays) rather than writing
  // a picture record without a picture.
  if (!g || !g->HasData()) CannotOpen(g ? g->FileName : WideString());
  PictureBytes.clear();
  uint8_t type = 6;
  try {
    if (g->Kind == pkJPEG || g->Kind == pkPNG) {
      PictureBytes = g->ReadData();
      type = g->Kind == pkJPEG ? 5 : 6;
    } else if (g->Kind == pkSVG) {
      if (g->Unloaded) g->SetUnloaded(false);
      if (g->Svg) {
        TMemoryStream& png = g->Svg->GetPNGStream();
        PictureBytes.assign(reinterpret_cast<const char*>(png.Memory()), static_cast<size_t>(png.GetSize()));
      }
    } else {
      // A metafile goes as its rendering on white at its pixel size.
      if (g->Unloaded) g->SetUnloaded(false);
      std::unique_ptr<TBitmap> bitmap = g->RenderBitmap();
      TPNGImage image;
      image.AssignBitmap(*bitmap);
      TMemoryStream png;
      image.SaveToStream(png);
      PictureBytes.assign(reinterpret_cast<const char*>(png.Memory()), static_cast<size_t>(png.GetSize()));
    }
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    CannotOpen(g->FileName);
  }
  if (PictureBytes.empty()) CannotOpen(g->FileName);
  return type;
}

void TWordDocWriter::WriteInlinePicture(TShape& shape) {
  const bool rule = shape.IsHorizontalRule();
  if (!rule && !shape.Picture) return;  // nothing to show
  CloseRun();
  WriteChar(0x01);
  const bool hidden = std::find(PictureBullets.begin(), PictureBullets.end(), &shape) != PictureBullets.end();
  std::string extra;
  Add16(extra, 0x6A03);  // sprmCPicLocation
  Add32(extra, DataPosition());
  Add16(extra, 0x0855);  // sprmCFSpec
  Add8(extra, 1);
  if (hidden) {
    Add16(extra, 0x083C);  // sprmCFVanish
    Add8(extra, 1);
  }

  const TShapeProps& p = shape.Props;
  std::string head(68, '\0');
  auto put16 = [&](size_t at, int32_t v) { PutLE16(&head[at], static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF))); };
  put16(4, 0x44);
  put16(6, 0x64);
  uint8_t type = 0;
  if (rule) {
    int32_t height = p.GetProp(spHeightHR);
    if (height < 2 || height > kMaxGoal) height = 30;
    put16(0x1C, p.NaturalWidth);
    put16(0x1E, height);
    put16(0x20, p.ScaleX * 10);
    put16(0x22, p.ScaleY * 10);
  } else {
    type = GetPictureBytes(shape);
    const int32_t w = p.NaturalWidth, h = p.NaturalHeight;
    // A picture larger than the format's goal size is stored smaller and scaled up to match.
    const double f = std::max(w, h) > kMaxGoal ? double(kMaxGoal) / std::max(w, h) : 1.0;
    const bool uniform = p.AltScaleFlag && p.AltScale != 0;
    const int32_t sx = uniform ? p.AltScale : p.ScaleX, sy = uniform ? p.AltScale : p.ScaleY;
    put16(0x1C, static_cast<int32_t>(std::lround(w * f)));
    put16(0x1E, static_cast<int32_t>(std::lround(h * f)));
    put16(0x20, static_cast<int32_t>(std::lround(sx * 10 / f)));
    put16(0x22, static_cast<int32_t>(std::lround(sy * 10 / f)));
    if (uniform) put16(0x2C, 1);
  }
  head += InlineShapeContainer(shape, rule);
  if (!rule) {
    const size_t n = PictureBytes.size();
    AddHeader(head, static_cast<uint16_t>(type << 4 | 2), 0xF007, static_cast<uint32_t>(n + 61));
    head += Fbse(type, n, 0, 0);
    head += BlipHead(type, n);
  }
  PutLE32(&head[0], static_cast<uint32_t>(head.size() + (rule ? 0 : PictureBytes.size())));
  WriteData(head);
  if (!rule) {
    WriteData(PictureBytes);
    PictureBytes.clear();
    if (shape.Picture) shape.Picture->UnloadIfMemoryHigh();
  }
  AddSpecialRun(extra);
  SetHasPictures();
}

void TWordDocWriter::WriteShapeAnchor(TShape& shape) {
  const int which = Story == 3 ? 1 : 0;
  TDrawing& d = Drawings[which];
  // A drawing holds 1,024 shape ids; shapes beyond them go inline at their anchors rather than
  // take ids of the other drawing.
  if (d.Shapes.size() >= (which ? kMaxHeaderShapes : kMaxMainShapes) || !shape.Picture) {
    WriteInlinePicture(shape);
    return;
  }
  // Header positions count from the header story; the others share the main list, so they count
  // from the start of the text to stay in order.
  d.Cps.push_back(CurrentCp() - (which ? CpBase : 0));
  CloseRun();
  WriteChar(0x08);
  std::string spec;
  Add16(spec, 0x0855);
  Add8(spec, 1);
  AddSpecialRun(spec);
  const uint32_t spid = which ? kHeaderSpidBase + static_cast<uint32_t>(d.Shapes.size()) + 1
                              : kMainSpidBase + 1 + static_cast<uint32_t>(d.Shapes.size()) + 1;
  d.Shapes.push_back({&shape, spid});

  const TShapeProps& p = shape.Props;
  TRect r = p.Rect;
  if (!p.HasRect()) r = TRect{0, 0, shape.ScaledWidth(), shape.ScaledHeight()};
  Add32(d.Fspas, spid);
  Add32(d.Fspas, static_cast<uint32_t>(r.left));
  Add32(d.Fspas, static_cast<uint32_t>(r.top));
  Add32(d.Fspas, static_cast<uint32_t>(r.right));
  Add32(d.Fspas, static_cast<uint32_t>(r.bottom));
  const uint32_t flags = (static_cast<uint32_t>(p.GetProp(spPosRelH)) & 3) << 1 |
                         (static_cast<uint32_t>(p.GetProp(spPosRelV)) & 3) << 3 |
                         (static_cast<uint32_t>(p.WrapType) & 0xF) << 5 |
                         (static_cast<uint32_t>(p.WrapSide) & 0xF) << 9 | (Behind(shape) ? 0x4000u : 0u);
  Add16(d.Fspas, flags);
  Add32(d.Fspas, 0);
  SetHasPictures();
}

void TWordDocWriter::WriteDrawings() {
  std::vector<TDrawnShape>& main = Drawings[0].Shapes;
  std::vector<TDrawnShape>& header = Drawings[1].Shapes;
  if (main.empty() && header.empty()) return;
  const uint32_t h = header.empty() ? 0 : 1;
  const uint32_t m = static_cast<uint32_t>(main.size()), hn = static_cast<uint32_t>(header.size());
  // Behind the text first, then by z-order: the drawing's order is the painting order.
  auto order = [](const TDrawnShape& a, const TDrawnShape& b) {
    const bool ba = Behind(*a.Shape), bb = Behind(*b.Shape);
    if (ba != bb) return ba;
    return a.Shape->Props.ZOrder < b.Shape->Props.ZOrder;
  };
  std::stable_sort(main.begin(), main.end(), order);
  std::stable_sort(header.begin(), header.end(), order);

  TEscherRecord group(0x000F, 0xF000);
  std::string dgg;
  Add32(dgg, 0x1000);
  Add32(dgg, 2 + h);
  Add32(dgg, m + 1 + h + hn);
  Add32(dgg, 1 + h);
  Add32(dgg, 1 + h);
  Add32(dgg, m + 2);
  if (h) {
    Add32(dgg, 1);
    Add32(dgg, hn + 1);
  }
  SetData(group.AddChild(0x0000, 0xF006), dgg);
  // The picture store: each picture goes to WordDocument now, its entry points there.
  TEscherRecord& store = group.AddChild(static_cast<uint16_t>((m + hn) << 4 | 0xF), 0xF001);
  FlushText();
  for (const std::vector<TDrawnShape>* list : {&main, &header})
    for (const TDrawnShape& s : *list) {
      const uint8_t type = GetPictureBytes(*s.Shape);
      const uint32_t at = static_cast<uint32_t>(Main.size());
      SetData(store.AddChild(static_cast<uint16_t>(type << 4 | 2), 0xF007), Fbse(type, PictureBytes.size(), 1, at));
      Main += BlipHead(type, PictureBytes.size());
      Main += PictureBytes;
      PictureBytes.clear();
      s.Shape->Picture->UnloadIfMemoryHigh();
    }

  auto drawing = [&](const std::vector<TDrawnShape>& shapes, uint32_t instance, uint32_t base, uint32_t firstStoreIndex,
                     bool background) {
    TEscherRecord dg(0x000F, 0xF002);
    std::string fdg;
    Add32(fdg, static_cast<uint32_t>(shapes.size()) + 1);
    Add32(fdg, static_cast<uint32_t>(shapes.size()) + base + (background ? 1 : 0));
    SetData(dg.AddChild(static_cast<uint16_t>(instance << 4), 0xF008), fdg);
    TEscherRecord& groupShape = dg.AddChild(0x000F, 0xF003);
    AddGroupShape(groupShape, base);
    uint32_t index = firstStoreIndex;
    for (const TDrawnShape& s : shapes) {
      TEscherRecord& c = groupShape.AddChild(0x000F, 0xF004);
      AddShapeRecord(c, 0x4B, s.Spid, 0x0A00);
      FloatingShapeProps(c.AddChild(0x0003, 0xF00B), *s.Shape, ++index);
      AddClientData(c, 0xF010, 0);
      AddClientData(c, 0xF011, 1);
    }
    if (background) {
      TEscherRecord& c = dg.AddChild(0x000F, 0xF004);
      AddShapeRecord(c, 1, base + 1, 0x0E00);
      TEscherRecord& opt = c.AddChild(0x0003, 0xF00B);
      opt.AddProperty(0x01BF, 0x00100000);
      opt.AddProperty(0x01CB, 0);
      opt.AddProperty(0x01FF, 0x00080000);
      opt.AddProperty(0x0304, 9);
      opt.AddProperty(0x033F, 0x00010001);
      AddClientData(c, 0xF011, 1);
    }
    return Serialized(dg);
  };
  std::string out = Serialized(group);
  out += '\0';
  out += drawing(main, 1 + h, kMainSpidBase, 0, true);
  if (h) {
    out += '\1';
    out += drawing(header, 1, kHeaderSpidBase, m, false);
  }
  const uint32_t fc = TablePosition();
  SetFcLcb(0x22A, fc, WriteTableBytes(out));
}

void TWordDocWriter::WriteShapeAnchorTables() {
  const int32_t total = CurrentCp();
  // The header story's table, then the main one's.
  for (int which : {1, 0}) {
    TDrawing& d = Drawings[which];
    if (d.Shapes.empty()) continue;
    std::string plc;
    for (int32_t cp : d.Cps) Add32(plc, static_cast<uint32_t>(cp));
    Add32(plc, static_cast<uint32_t>(total));
    plc += d.Fspas;
    const uint32_t fc = TablePosition();
    SetFcLcb(which ? 0x1E2 : 0x1DA, fc, WriteTableBytes(plc));
  }
}
