// Pictures of a .docx package: the picture files of a:blip and v:imagedata (written to a
// temporary file that the picture then keeps), DrawingML pictures inline and floating, VML
// pictures and horizontal rules.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "document/Document.h"
#include "document/HorizontalLine.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/ReadContext.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/Containers.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "platform/rtl/Strings.h"

namespace {

// The uri by which ReadDocxBlip recognises the a:ext element that holds an asvg:svgBlip.
constexpr char kSvgBlipExtension[] = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";
// An inch has 914,400 EMU and 1,440 twips, and 914,400 / 1,440 = 635.
constexpr int32_t kEmuPerTwip = 635;

// The size of the picture being read, in EMU; cleared after each picture.
struct TPictureSize {
  // Zero means that no size was given: ScaleOf then yields 0 and the shape's scale stays as it is.
  int64_t Width = 0, Height = 0;
} pictureSize;

// Held as a local by ReadDocxDrawing and ReadVmlPicture, so the size is cleared on every way out,
// early returns included. A size left behind would scale the next picture that states none.
struct TClearSize {
  ~TClearSize() { pictureSize = TPictureSize(); }
};

// A temporary file needs no atomic replacement nor a sync: a picture's data is written once, by
// us, under a fresh name (opening a package with many pictures would wait on the disk otherwise).
bool WriteTempFile(const WideString& path, const std::string& data) {
  const std::string name = WideToUtf8(path);
  // O_EXCL makes the call fail if the name already exists, so an existing file is not overwritten.
  // Mode 0600 keeps the data to the current user.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the data, so each turn goes on from done. An interrupted call is
    // repeated; any other failure ends the loop early, and the size check below notices it.
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close stands first in the test so that the descriptor is released even when data is missing.
  // Its own failure counts as a failed write, and the incomplete file is then removed.
  const bool ok = close(fd) == 0 && done == data.size();
  if (!ok) unlink(name.c_str());
  return ok;
}

// The target's extension when it is one to five letters or digits; otherwise none.
WideString TargetExtension(const WideString& target) {
  const size_t dot = target.rfind(u'.');
  if (dot == WideString::npos) return {};
  // "media/image1.png" gives ".png". When the last point lies in a folder name, as in "a.b/c", the
  // slash fails the letter test and there is no extension.
  const WideString ext = target.substr(dot + 1);
  if (ext.empty() || ext.size() > 5) return {};
  for (char16_t c : ext)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return {};
  return u"." + ext;
}

void IncludePictureField(TDocxReader& r, WideString target) {
  // Only escaped spaces are decoded; other escapes stay as they are. Every replacement shortens
  // the text, so the loop ends.
  for (size_t at; (at = target.find(u"%20")) != WideString::npos;) target.replace(at, 3, u" ");
  TField* f = TField::CreateType(67);
  f->Code = u"INCLUDEPICTURE \"" + target + u"\"";
  TPar& par = *r.Ctx.CurPar;
  // The paragraph number comes from the document's count and the offset from CurPar, so CurPar has
  // to be the last paragraph. The offset must be taken before the codes below lengthen it.
  f->Range.Start.Pos.Par = r.Doc.ParCount() - 1;
  f->Range.Start.Pos.Offset = par.Length;
  r.Doc.Fields->Add(f);
  par.AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  par.AppendText(u" ");
  par.AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
}

// cx x 1,440 / (natural x 9,144), rounded half away from zero, within 1 .. 1,000 per cent.
int32_t ScaleOf(int64_t emu, int32_t naturalTwips) {
  // 0 says that no scale can be worked out. Real results start at 1, so ApplyScale can use it as
  // its test and leave the shape's scale alone.
  if (naturalTwips <= 0 || emu <= 0) return 0;
  // For a picture 1,440 twips wide shown at 457,200 EMU, num is 658,368,000 and den 13,167,360,
  // which gives 50 per cent. Adding den to the doubled numerator rounds without floating point.
  const int64_t num = emu * 1440, den = static_cast<int64_t>(naturalTwips) * 9144;
  const int64_t rounded = (num * 2 + den) / (den * 2);
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, 1, 1000));
}

void ApplyScale(TShape& shape) {
  if (const int32_t x = ScaleOf(pictureSize.Width, shape.Props.NaturalWidth)) shape.Props.ScaleX = x;
  if (const int32_t y = ScaleOf(pictureSize.Height, shape.Props.NaturalHeight)) shape.Props.ScaleY = y;
}

// A missing attribute and one that does not begin with a number both give 0, which the callers
// treat as no size or no distance.
int64_t EmuAttr(const TXML& e, std::string_view name) {
  std::string v;
  if (!e.GetAttr(name, v)) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  return end && end != v.c_str() ? n : 0;
}

// The position in the list becomes the stored property value, so the order of the names at each
// call must not change.
int32_t IndexIn(std::string_view value, std::initializer_list<std::string_view> names) {
  int32_t i = 0;
  for (std::string_view n : names) {
    if (n == value) return i;
    i++;
  }
  return -1;
}

// A wp:positionH or wp:positionV: the offset (twips, or none) and the alignment and relative-to
// properties.
void ReadPosition(TShape& shape, const TXML& position, bool horizontal, int32_t& offset) {
  if (position.IsNone()) return;
  const TXML& align = position.FindChild("wp:align");
  if (align.IsNone()) {
    const TXML& posOffset = position.FindChild("wp:posOffset");
    if (!posOffset.IsNone()) {
      const std::string text = WideToUtf8(posOffset.Text);
      char* end = nullptr;
      const long long n = std::strtoll(text.c_str(), &end, 10);
      // The division drops the remainder towards zero: 914,400 EMU give 1,440 twips. Text without
      // a number leaves the offset at the caller's kShapeNone.
      if (end && end != text.c_str()) offset = static_cast<int32_t>(n / kEmuPerTwip);
    }
  } else {
    const std::string a = WideToUtf8(align.Text);
    const int32_t k = horizontal ? IndexIn(a, {"left", "center", "right", "inside", "outside"})
                                 : IndexIn(a, {"top", "center", "bottom", "inside", "outside"});
    // Alignments are stored from 1, so "left" is 1 and "outside" is 5, while the relative-to
    // values below are stored from 0.
    if (k >= 0) shape.Props.SetProp(horizontal ? spPosH : spPosV, k + 1);
    // An aligned picture has no offset of its own; 0 instead of kShapeNone lets ReadFloating still
    // work out the far edge of its rectangle.
    offset = 0;
  }
  std::string from;
  if (position.GetAttr("relativeFrom", from)) {
    const int32_t k = horizontal ? IndexIn(from, {"margin", "page", "column", "character", "leftMargin", "rightMargin",
                                                  "insideMargin", "outsideMargin"})
                                 : IndexIn(from, {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin",
                                                  "insideMargin", "outsideMargin"});
    if (k >= 0) shape.Props.SetProp(horizontal ? spPosRelH : spPosRelV, k);
  }
}

void ReadFloating(TShape& shape, const TXML& anchor) {
  TShapeProps& p = shape.Props;
  uint8_t on = 0;
  if (DocxBoolAttr(anchor, "behindDoc", on) && on) p.SetProp(spBehindDocument, 1);
  if (DocxBoolAttr(anchor, "layoutInCell", on)) p.SetProp(spLayoutInCell, on);
  std::string v;
  if (anchor.GetAttr("relativeHeight", v)) p.ZOrder = DocxNumber(v, 0);
  // Without any wrap element the picture is treated as wp:wrapSquare, whose number is also 2: the
  // wrap type is the index in kWraps plus one.
  p.WrapType = 2;
  static const char* const kWraps[] = {"wp:wrapTopAndBottom", "wp:wrapSquare", "wp:wrapNone", "wp:wrapTight",
                                       "wp:wrapThrough"};
  for (int k = 4; k >= 0; k--) {
    const TXML& wrap = anchor.FindChild(kWraps[k]);
    if (wrap.IsNone()) continue;
    p.WrapType = k + 1;
    if (wrap.GetAttr("wrapText", v)) {
      const int32_t side = IndexIn(v, {"bothSides", "left", "right", "largest"});
      // "bothSides" has index 0 and, like an unknown value, leaves WrapSide as it is.
      if (side > 0) p.WrapSide = side;
    }
    const TXML& polygon = wrap.FindChild("wp:wrapPolygon");
    for (int32_t i = 0; i < polygon.Count; i++) {
      const TXML& pt = *polygon.Child(i);
      std::string x, y;
      // Only wp:lineTo points are collected; the polygon's wp:start is passed over, as is a point
      // that lacks a coordinate.
      if (pt.Name != "wp:lineTo" || !pt.GetAttr("x", x) || !pt.GetAttr("y", y)) continue;
      const int32_t px = DocxNumber(x, kUndefined32), py = DocxNumber(y, kUndefined32);
      if (px != kUndefined32 && py != kUndefined32) p.WrapPolygon.push_back(TPoint{px, py});
    }
    break;
  }
  int32_t left = kShapeNone, top = kShapeNone;
  ReadPosition(shape, anchor.FindChild("wp:positionH"), true, left);
  ReadPosition(shape, anchor.FindChild("wp:positionV"), false, top);
  p.Rect.left = left;
  p.Rect.top = top;
  // The far edges depend on pictureSize, so this must run before the caller's TClearSize goes. An
  // axis without a position gets no far edge.
  if (left != kShapeNone) p.Rect.right = left + static_cast<int32_t>(pictureSize.Width / kEmuPerTwip);
  if (top != kShapeNone) p.Rect.bottom = top + static_cast<int32_t>(pictureSize.Height / kEmuPerTwip);
  static const char* const kDistances[] = {"distL", "distT", "distR", "distB"};
  // This relies on the four distance properties having consecutive numbers in the order left, top,
  // right, bottom. The distances are stored in EMU, unlike the rectangle, which is in twips.
  for (int k = 0; k < 4; k++) p.SetProp(spWrapDistLeft + k, static_cast<int32_t>(EmuAttr(anchor, kDistances[k])));
}

// A VML style's width and height in EMU: "name:value" items whose value ends in a two-letter
// unit ("in", anything else counts as points); the first of each name counts.
void ReadVmlStyle(const std::string& style) {
  std::vector<std::string> items;
  size_t from = 0;
  while (from <= style.size()) {
    const size_t semi = style.find(';', from);
    items.push_back(style.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  // The items are taken from last to first so that the first of a repeated name is written last:
  // "width:10pt;width:20pt" ends as 10 points.
  for (size_t i = items.size(); i-- > 0;) {
    const std::string& item = items[i];
    const size_t colon = item.find(':');
    if (colon == std::string::npos || item.find(':', colon + 1) != std::string::npos) continue;
    const std::string name = item.substr(0, colon), value = item.substr(colon + 1);
    if (name.empty() || value.size() <= 2) continue;
    const std::string unit = value.substr(value.size() - 2), number = value.substr(0, value.size() - 2);
    char* end = nullptr;
    const double n = std::strtod(number.c_str(), &end);
    if (number.empty() || !end || *end != 0 || !std::isfinite(n)) continue;
    // A point is 12,700 EMU and an inch 72 points, so "1in" and "72pt" both give 914,400.
    double emu = n * 12700;
    if (unit == "in") emu *= 72;
    // Converting a double beyond the range of int64_t is undefined, so larger values, just under
    // the type's limit of about 9.22e18, are dropped first.
    if (std::fabs(emu) > 9.2e18) continue;
    const int64_t rounded = static_cast<int64_t>(std::nearbyint(emu));
    if (name == "width")
      pictureSize.Width = rounded;
    else if (name == "height")
      pictureSize.Height = rounded;
  }
}

int32_t ClampToInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

TShape* HorizontalRule(TDocxReader& r, const TXML& shapeElement) {
  auto* shape = new TShape(&r.Doc);
  r.Doc.AddShape(shape);
  TShapeProps& p = shape->Props;
  // EMU become twips, 12,700 EMU being one point or 20 twips: 914,400 gives 1,440.
  if (pictureSize.Width)
    p.SetProp(spWidthHR, ClampToInt(pictureSize.Width * 20 / 12700));
  else
    p.SetProp(spPctHR, 1000);
  if (pictureSize.Height) p.SetProp(spHeightHR, ClampToInt(pictureSize.Height * 20 / 12700));
  std::string v;
  p.SetProp(spPctHR, shapeElement.GetAttr("o:hrpct", v) ? DocxNumber(v, 1000) : 1000);
  v.clear();
  shapeElement.GetAttr("o:hralign", v);
  p.SetProp(spAlignHR, v == "center" ? 1 : v == "right" ? 2 : 0);
  v.clear();
  if (shapeElement.GetAttr("fillcolor", v)) {
    // This value means "no colour". It remains when the digits after the # are not all
    // hexadecimal, and spFillColor is then not set.
    int32_t color = static_cast<int32_t>(0x80000000u);
    if (v.size() == 7 && v[0] == '#') {
      char* end = nullptr;
      // The red and blue bytes change places, since the stored colour has red lowest: #FF8000
      // becomes 0x0080FF.
      const unsigned long rgb = std::strtoul(v.c_str() + 1, &end, 16);
      if (end && *end == 0)
        color = static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    } else {
      color = VmlColorName(v);
    }
    if (color != static_cast<int32_t>(0x80000000u)) p.SetProp(spFillColor, color);
  }
  InitHorizontalLineShape(p);
  shape->MakeSolidPicture();
  return shape;
}

}  // namespace

const TXML* FindRelationship(TDocxReader& r, const WideString& id) {
  // Ids are only unique within a part, so the search uses the part being read, or the main one
  // when CurrentRoot is not attached to a tree. The relationships are looked for among the
  // children of the part's parent.
  const TXML* part = r.CurrentRoot->IsNone() || !r.CurrentRoot->Parent ? r.MainRoot : r.CurrentRoot;
  const TXML* rels = part->Parent;
  if (part->IsNone() || !rels) return nullptr;
  auto [entry, fresh] = r.RelsById.try_emplace(rels);
  // Each parent is indexed on its first lookup. try_emplace keeps the first of several
  // relationships with the same id.
  if (fresh) {
    WideString relId;
    for (int32_t i = 0; i < rels->Count; i++) {
      const TXML& rel = *rels->Child(i);
      if (rel.Name == "Relationship" && rel.GetAttrW("Id", relId)) entry->second.try_emplace(relId, &rel);
    }
  }
  auto it = entry->second.find(id);
  return it == entry->second.end() ? nullptr : it->second;
}

TShape* ReadDocxBlip(const TXML& element) {
  TDocxReader* rp = CurrentDocxReader();
  if (!rp) return nullptr;
  TDocxReader& r = *rp;
  WideString id;
  if (element.Name == "a:blip") {
    if (!element.GetAttrW("r:embed", id)) element.GetAttrW("r:link", id);
    // An SVG version of the picture, where the blip has one, takes precedence over the embedded or
    // linked file.
    const TXML& extensions = element.FindChild("a:extLst");
    for (int32_t i = 0; i < extensions.Count; i++) {
      const TXML& ext = *extensions.Child(i);
      WideString svgId;
      if (ext.Name == "a:ext" && ext.AttrIs("uri", kSvgBlipExtension) &&
          ext.FindChild("asvg:svgBlip").GetAttrW("r:embed", svgId) && !svgId.empty())
        id = svgId;
    }
  } else if (element.Name == "v:imagedata") {
    element.GetAttrW("r:id", id);
  }
  if (id.empty()) return nullptr;
  const TXML* rel = FindRelationship(r, id);
  WideString target;
  if (!rel || !rel->GetAttrW("Target", target) || target.empty()) return nullptr;
  if (rel->AttrIs("TargetMode", "External")) {
    // A linked picture is not loaded: a field naming its target goes into the current paragraph,
    // and the null result tells the caller that there is no shape to place.
    IncludePictureField(r, target);
    return nullptr;
  }
  if (!r.Zip) return nullptr;
  const TXML* part = r.CurrentRoot->IsNone() || !r.CurrentRoot->Parent ? r.MainRoot : r.CurrentRoot;
  const WideString& path = part->Path;
  const size_t slash = path.rfind(u'/');
  // Targets are relative to the folder of the part that names them: for word/document.xml the
  // folder passed is "word".
  const WideString key = ResolveZipTarget(slash == WideString::npos ? WideString() : path.substr(0, slash), target);
  if (key.empty()) return nullptr;
  std::string data;
  if (!r.Zip->ReadEntry(key, data)) return nullptr;
  const WideString file = MakeTempFileName(TargetExtension(target));
  if (!WriteTempFile(file, data)) return nullptr;
  // The picture keeps the file as its data and deletes it with itself; a file it could not use,
  // or whose data it converted into a copy of its own, goes now.
  TShape* shape = r.Doc.ShapeFromPictureFile(file, 7, 11);
  if (shape && shape->Picture && shape->Picture->FileName == file)
    shape->Picture->OwnsFile = true;
  else
    unlink(WideToUtf8(file).c_str());
  return shape;
}

void ReadDocxDrawing(const TXML& drawing) {
  TDocxReader* rp = CurrentDocxReader();
  if (!rp) return;
  TDocxReader& r = *rp;
  TClearSize clear;
  const TXML* picture = &drawing.FindChild("wp:inline");
  bool inlinePicture = !picture->IsNone();
  if (!inlinePicture) picture = &drawing.FindChild("wp:anchor");
  if (picture->IsNone()) return;
  // In a note a floating picture is placed inline as well, though its size and description are
  // still read from its wp:anchor element.
  if ((DocxReadFlags & drfNote) || (r.Doc.PasteTarget & ptInNote)) inlinePicture = true;
  const TXML& extent = picture->FindChild("wp:extent");
  pictureSize.Width = EmuAttr(extent, "cx");
  pictureSize.Height = EmuAttr(extent, "cy");
  const TXML& blip = picture->FindChild("a:graphic")
                         .FindChild("a:graphicData")
                         .FindChild("pic:pic")
                         .FindChild("pic:blipFill")
                         .FindChild("a:blip");
  TShape* shape = ReadDocxBlip(blip);
  if (!shape) return;
  TShapeProps& p = shape->Props;
  WideString description;
  if (picture->FindChild("wp:docPr").GetAttrW("descr", description)) {
    std::replace(description.begin(), description.end(), u'\n', u'\r');
    p.Description = description;
  }
  const TXML& locks = picture->FindChild("wp:cNvGraphicFramePr").FindChild("a:graphicFrameLocks");
  uint8_t on = 0;
  if (DocxBoolAttr(locks, "noChangeAspect", on)) p.SetProp(spLockAspectRatio, on);
  // The scale needs both the stated size and the natural one, so it can be set only once the
  // picture file is loaded.
  ApplyScale(*shape);
  if (DocxReadFlags & drfHeaderFooter) shape->Layer = 3;
  TPar& par = *r.Ctx.CurPar;
  if (inlinePicture) {
    p.WrapType = 0;
    for (int32_t i = 0; i < picture->Count; i++)
      if (picture->Child(i)->Name == "zex:zoomToFitPage") p.AltScaleFlag = 1;
    par.AppendCode(icShape, static_cast<int32_t>(shape->Handle));
    return;
  }
  ReadFloating(*shape, *picture);
  // An inline picture is a code in the text itself. A floating one leaves an anchor field there,
  // and the field's Object leads to the shape.
  TField* anchor = par.AppendFieldCodes(nullptr, fkAnchoredObject);
  anchor->Object = shape;
}

TShape* ReadVmlPicture(const TXML& pict) {
  TDocxReader* rp = CurrentDocxReader();
  if (!rp) return nullptr;
  TDocxReader& r = *rp;
  TClearSize clear;
  const TXML* shapeElement = &pict.FindChild("v:shape");
  if (shapeElement->IsNone()) shapeElement = &pict.FindChild("v:rect");
  std::string style;
  // The size has to be known before the picture is scaled or a rule is made from it.
  if (shapeElement->GetAttr("style", style)) ReadVmlStyle(style);
  const TXML& imagedata = shapeElement->FindChild("v:imagedata");
  TShape* shape = imagedata.IsNone() ? nullptr : ReadDocxBlip(imagedata);
  if (shape) {
    ApplyScale(*shape);
    if (shapeElement->FindChild("o:lock").AttrIs("aspectratio", "t")) shape->Props.SetProp(spLockAspectRatio, 1);
    if (DocxReadFlags & drfHeaderFooter) shape->Layer = 3;
    return shape;
  }
  // A rule is drawn only when no picture could be read, so a shape marked as a rule that has a
  // usable image shows the image.
  if (shapeElement->Name == "v:shape" && shapeElement->AttrIs("o:hr", "t")) return HorizontalRule(r, *shapeElement);
  return nullptr;
}
