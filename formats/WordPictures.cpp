// The Word binary reader's pictures and drawing objects: inline pictures (a PICF block in the
// "Data" stream), floating pictures (an FSPA and the drawing group's records) and text boxes,
// whose paragraphs join the text at their anchor. The drawing records are read as flat blocks.
#include <algorithm>
#include <memory>

#include "document/Document.h"
#include "document/HorizontalLine.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
#include "formats/WordStructures.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/CompoundFile.h"

namespace {

// A shape must have this type, or type 0, before ReadWordDrawnObjectChar reads its blip as a
// picture.
constexpr int32_t kPictureFrame = 75;

// Holds offsets rather than pointers, so a record has a meaning only together with the buffer it
// was parsed from.
struct TRecord {
  uint16_t VerInstance = 0, Type = 0;
  uint32_t Length = 0;
  size_t Content = 0;  // offset of the content
  uint16_t Instance() const { return VerInstance >> 4; }
  size_t End() const { return Content + Length; }
};

// The record at `at` within [at, limit); false when its header or content runs past the limit.
bool RecordAt(const uint8_t* b, size_t at, size_t limit, TRecord& rec) {
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (at > limit || limit - at < 8) return false;
  rec.VerInstance = GetLE16(b + at);
  rec.Type = GetLE16(b + at + 2);
  rec.Length = GetLE32(b + at + 4);
  rec.Content = at + 8;
  // Comparing with what is left, instead of adding to Content, keeps a huge length from
  // overflowing. rec is filled in even when the result is false, so callers must look at the
  // result before they use it.
  return rec.Length <= limit - rec.Content;
}

// What the records say about a shape.
struct TFoundShape {
  TShapeProps Props;
  // Counted from 0; -1 means the shape names no text box.
  int32_t TextBox = -1;
  int32_t Blip = -1;  // index in the blip store
  bool Matched = false;
  int32_t ShapeType = 0;
};

// Moves two cursors together: at over the 6-byte entries, complexAt over the variable data behind
// them. An entry with bit 15 set holds a byte count instead of a value, and complexAt advances by
// it even when the id is of no interest; otherwise later complex values would be read from the
// wrong place.
void ReadFopt(const uint8_t* b, const TRecord& rec, size_t blipCount, TFoundShape& out) {
  const size_t count = rec.Instance();
  // The instance field is the entry count, cut to the record's real length. A count of 5 in a
  // 20-byte record gives a fixed part of 20 bytes, of which the loop reads three whole entries.
  const size_t fixedEnd = rec.Content + std::min<size_t>(count * 6, rec.Length);
  // The complex data follow the fixed entries, in entry order.
  size_t complexAt = fixedEnd;
  for (size_t at = rec.Content; at + 6 <= fixedEnd; at += 6) {
    const uint16_t word = GetLE16(b + at);
    const uint32_t value = GetLE32(b + at + 2);
    const int32_t id = word & 0x3FFF;
    if (word & 0x8000) {
      const size_t n = value;
      if (n > rec.End() - std::min(complexAt, rec.End())) break;  // past the record: the walk ends
      const uint8_t* data = b + complexAt;
      if (id == spDescription) {
        WideString text;
        // Stops at the first zero character, and an odd last byte is left unread.
        for (size_t k = 0; k + 1 < n; k += 2) {
          const char16_t u = static_cast<char16_t>(GetLE16(data + k));
          if (u == 0) break;
          text.push_back(u);
        }
        out.Props.Description = text;
      } else if (id == spWrapPolygonVertices && n >= 6) {
        // An array starts with a 6-byte header, the element count at 0 and the element size at 4.
        // Size 0xFFF0 stands for 4-byte points made of two 16-bit values; any size other than 4 or
        // 8 leaves the polygon empty. With 4 elements of 8 bytes announced but only 30 bytes
        // present, three points are taken, as 6 + 3 * 8 = 30.
        const size_t elems = GetLE16(data), cb = GetLE16(data + 4);
        const size_t size = cb == 0xFFF0 ? 4 : cb;
        out.Props.WrapPolygon.clear();
        for (size_t k = 0; k < elems && (size == 4 || size == 8) && 6 + (k + 1) * size <= n; ++k) {
          const uint8_t* e = data + 6 + k * size;
          out.Props.WrapPolygon.push_back(size == 8 ? TPoint{GetLE32s(e), GetLE32s(e + 4)}
                                                    : TPoint{GetLE16s(e), GetLE16s(e + 2)});
        }
      }
      complexAt += n;
      continue;
    }
    // Bit 14 marks a blip reference, counted from 1 in the file and from 0 here. For inline
    // pictures the caller passes a blipCount of 0, so no reference is accepted there.
    if (word & 0x4000) {
      if (value >= 1 && value <= blipCount) out.Blip = static_cast<int32_t>(value) - 1;
      continue;
    }
    switch (id) {
      case 128:
        // The box number is in the high word, counted from 1: 0x00030000 gives box 2, and a high
        // word of 0 gives -1, no box.
        out.TextBox = static_cast<int32_t>(value >> 16) - 1;
        break;
      case 127:
        if (value & 0x80) out.Props.SetProp(spLockAspectRatio, 1);
        break;
      case 120: case 385: case 443: case 508: case 900: case 901: case 902: case 903:
      case 911: case 912: case 913: case 914: case 915: case 916: case 917: case 918:
      case 944: case 946: case 947: case 948:
        out.Props.SetProp(id, static_cast<int32_t>(value));
        break;
      case 959: {
        // The group's rule flags, each taken where its use bit (16 places higher) is set: a rule may
        // be marked by its flag alone.
        static const struct {
          int32_t Id, Bit;
        } kFlags[] = {{spHorizRule, 11}, {spNoShadeHR, 12}, {spStandardHR, 13}};
        // 0x08000800 sets spHorizRule to 1, 0x08000000 sets it to 0, and 0x00000800 leaves it
        // unset because its use bit is clear.
        for (const auto& f : kFlags)
          if (value & (1u << (f.Bit + 16))) out.Props.SetProp(f.Id, static_cast<int32_t>((value >> f.Bit) & 1));
        break;
      }
      default:
        break;
    }
  }
}

// Scans the records of a block for a shape's properties: every FOPT when no shape id is asked
// for, else those after the FSP of that id.
void ReadShapeProps(const uint8_t* b, size_t at, size_t limit, size_t blipCount, int64_t spid, TFoundShape& out,
                    int32_t depth = 0) {
  // With no id asked for, this is true from the start and stays so. Otherwise each FSP switches it
  // on or off, so an FOPT counts only when the latest FSP before it at the same level has the
  // wanted id. Being local, it is not changed by FSPs inside nested containers.
  bool last = spid < 0;
  while (at < limit) {
    TRecord rec;
    if (!RecordAt(b, at, limit, rec)) return;  // longer than its container: the walk ends
    switch (rec.Type) {
      case 0xF003:
      case 0xF004:
        // Nesting comes from the file, so the depth is bounded to protect the stack; deeper
        // containers are stepped over.
        if (depth < 64) ReadShapeProps(b, rec.Content, rec.End(), blipCount, spid, out, depth + 1);
        break;
      case 0xF00A:
        if (spid >= 0 && rec.Length >= 4) {
          last = GetLE32(b + rec.Content) == static_cast<uint32_t>(spid);
          if (last) {
            out.Matched = true;
            out.ShapeType = rec.Instance();
          }
        }
        break;
      case 0xF00B:
      case 0xF121:
      case 0xF122:
        if (last) ReadFopt(b, rec, blipCount, out);
        break;
      default:
        break;
    }
    // End lies at least the 8 header bytes further on, so the loop advances even over an empty
    // record.
    at = rec.End();
  }
}

// The drawing group: its blip store and the shape containers by shape id, read once per file.
void ReadDrawingGroup(TWordReader& r) {
  TWordStructures& s = *r.S;
  if (s.DrawingRead) return;
  // Set before any check, so a file without usable drawing data is tried once and then simply has
  // empty lists.
  s.DrawingRead = true;
  const uint32_t lcb = FibU32(r, 0, 0x22E);
  if (!r.Word97 || lcb == 0) return;
  const uint32_t fc = FibU32(r, 0, 0x22A);
  // The sum is taken in 64 bits, as two large 32-bit values would wrap and pass the test.
  if (uint64_t(fc) + lcb > r.TableSize) return;
  ReadWordTableBlock(r, fc, lcb, s.DggInfo);
  const auto* b = reinterpret_cast<const uint8_t*>(s.DggInfo.data());
  const size_t size = s.DggInfo.size();
  // Shape containers inside a drawing container, recursively through the groups.
  auto indexShapes = [&](auto&& self, size_t at, size_t limit, int depth) -> void {
    while (at < limit) {
      TRecord rec;
      if (!RecordAt(b, at, limit, rec)) return;
      if (rec.Type == 0xF003 && depth < 64) self(self, rec.Content, rec.End(), depth + 1);
      if (rec.Type == 0xF004) {
        // Its FSP names it.
        for (size_t k = rec.Content; k < rec.End();) {
          TRecord inner;
          if (!RecordAt(b, k, rec.End(), inner)) break;
          if (inner.Type == 0xF00A && inner.Length >= 4) {
            // The first container found for an id is kept. What is stored are offsets into
            // DggInfo, so that buffer must stay unchanged as long as the index is used.
            s.ShapeContainers.try_emplace(GetLE32(b + inner.Content), std::make_pair(rec.Content, size_t(rec.Length)));
            break;
          }
          if (inner.Type == 0xF003 && depth < 64) self(self, inner.Content, inner.End(), depth + 1);
          k = inner.End();
        }
      }
      at = rec.End();
    }
  };
  for (size_t at = 0; at < size;) {
    TRecord rec;
    // Drawing blocks need not follow each other directly. Where no record of type 0xF000 or above
    // fits, the scan moves on one byte and tries again until it is back in step.
    if (size - at >= 8 && GetLE16(b + at + 2) >= 0xF000 && RecordAt(b, at, size, rec)) {
      if (rec.Type == 0xF000) {
        for (size_t k = rec.Content; k < rec.End();) {
          TRecord inner;
          if (!RecordAt(b, k, rec.End(), inner)) break;
          if (inner.Type == 0xF001)
            for (size_t e = inner.Content; e < inner.End();) {
              TRecord fbse;
              if (!RecordAt(b, e, inner.End(), fbse)) break;
              // Kept with its header, since ReadWordBlip parses the entry as a record again. The
              // position in this list is the blip index that ReadFopt checks and stores.
              if (fbse.Type == 0xF007) s.BlipStore.emplace_back(e, fbse.End() - e);
              e = fbse.End();
            }
          k = inner.End();
        }
      } else if (rec.Type == 0xF002) {
        s.DgBlocks.emplace_back(rec.Content, rec.Length);
        indexShapes(indexShapes, rec.Content, rec.End(), 0);
      }
      at = rec.End();
    } else {
      ++at;
    }
  }
}

// A DIB as PNG bytes: the bitmap file header in front, loaded and written again.
bool DibToPng(const uint8_t* data, size_t size, std::string& out) {
  // 40 bytes cover the header fields read below, and the upper limit bounds the copy made for the
  // conversion.
  if (size < 40 || size > (256u << 20)) return false;
  const uint32_t header = GetLE32(data);
  const uint16_t bits = GetLE16(data + 14);
  uint32_t colors = GetLE32(data + 32);
  // A zero colour count means a full palette for up to 8 bits per pixel. An 8-bit image with a
  // 40-byte header then has its pixels at 14 + 40 + 256 * 4 = 1078.
  if (colors == 0 && bits <= 8) colors = 1u << bits;
  const uint64_t offBits = 14 + uint64_t(header) + uint64_t(colors) * 4;
  std::string bmp(14, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLE32(reinterpret_cast<uint8_t*>(bmp.data()) + 2, static_cast<uint32_t>(14 + size));
  PutLE32(reinterpret_cast<uint8_t*>(bmp.data()) + 10, static_cast<uint32_t>(std::min<uint64_t>(offBits, 14 + size)));
  bmp.append(reinterpret_cast<const char*>(data), size);
  try {
    std::unique_ptr<TPNGImage> png = CreatePNGImage();
    png->LoadFromBmpBytes(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    TMemoryStream stream;
    png->SaveToStream(stream);
    out.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  } catch (...) {
    // A bitmap that cannot be decoded costs only this picture; the exception must not end the
    // reading of the document.
    return false;
  }
  return !out.empty();
}

}  // namespace

// The picture of a blip store entry; false (no picture) when its blip is missing or unknown.
bool ReadWordBlip(TWordReader& r, TShape& shape, const uint8_t* b, size_t at, size_t limit, bool floating, int32_t goalX,
              int32_t goalY) {
  TRecord fbse;
  if (!RecordAt(b, at, limit, fbse) || fbse.Type != 0xF007 || fbse.Length < 36) return false;
  const uint8_t* f = b + fbse.Content;
  const uint32_t size = GetLE32(f + 20), delay = GetLE32(f + 28);
  const size_t nameBytes = size_t(f[33]) * 2;
  std::string outside;
  const uint8_t* blip = nullptr;
  size_t blipLimit = 0;
  // A floating picture's blip may lie in the main stream at the given offset. Otherwise it follows
  // inside the entry, after 36 fixed bytes and the name: a name length of 5 puts it 46 bytes into
  // the content.
  if (floating && delay > 0 && delay != 0xFFFFFFFFu) {
    if (size < 8 || uint64_t(delay) + size > r.MainSize) return false;
    outside.resize(size);
    if (!r.Storage->ReadStreamRange(r.MainStream, delay, outside.data(), size)) return false;
    // Points into outside, which is declared at function level so that it lives until the bytes
    // have been copied below.
    blip = reinterpret_cast<const uint8_t*>(outside.data());
    blipLimit = size;
  } else {
    const size_t from = fbse.Content + 36 + nameBytes;
    if (from > fbse.End()) return false;
    blip = b + from;
    blipLimit = fbse.End() - from;
  }
  TRecord rec;
  if (!RecordAt(blip, 0, blipLimit, rec)) return false;
  const uint16_t inst = rec.Instance();
  // Built apart from the shape and attached only at the end, so each early return leaves the shape
  // without a picture.
  auto picture = std::make_unique<TDocGraphic>(&shape);
  switch (rec.Type) {
    case 0xF01A:
    case 0xF01B: {
      const bool wmf = rec.Type == 0xF01B;
      // One 16-byte identifier comes before the metafile header, or two; the instance value tells
      // which.
      const size_t uids = inst == (wmf ? 0x216 : 0x3D4) ? 16 : 32;
      if (rec.Length < uids + 34) return false;
      const uint8_t* h = blip + rec.Content + uids;
      const uint32_t uncompressed = GetLE32(h);
      const uint8_t compression = h[32];
      const uint8_t* data = h + 34;
      const size_t n = rec.Length - uids - 34;
      std::vector<uint8_t> bytes(data, data + n);
      // Here 0 means the data is deflated; with other values the bytes are used as they stand.
      if (compression == 0) {
        std::vector<uint8_t> inflated;
        // The stated size comes from the file, so the fixed maximum limits it as well.
        const int64_t limit = std::min<int64_t>(uncompressed, kMaxInflatedBytes);
        if (!InflateBounded(bytes, inflated, limit)) return false;
        bytes.swap(inflated);
      }
      if (bytes.empty()) return false;
      picture->Kind = pkMetafile;
      picture->AssignBytes(bytes.data(), bytes.size());
      picture->CopiedWords[0] = 8;
      picture->CopiedWords[1] = goalX;
      picture->CopiedWords[2] = goalY;
      picture->CopiedWords[3] = wmf ? 1 : 0;
      break;
    }
    case 0xF01D:
    case 0xF01E:
    case 0xF01F: {
      const uint16_t single = rec.Type == 0xF01D ? 0x46A : rec.Type == 0xF01E ? 0x6E0 : 0x7A8;
      // One or two 16-byte identifiers and one more byte come before the image: 17 or 33 bytes.
      const size_t skip = (inst == single ? 16 : 32) + 1;
      if (rec.Length <= skip) return false;
      const uint8_t* data = blip + rec.Content + skip;
      const size_t n = rec.Length - skip;
      // A bare DIB is converted to PNG, while JPEG and PNG data is kept byte for byte.
      if (rec.Type == 0xF01F) {
        std::string png;
        if (!DibToPng(data, n, png)) return false;
        picture->Kind = pkPNG;
        picture->AssignBytes(reinterpret_cast<const uint8_t*>(png.data()), png.size());
      } else {
        picture->Kind = rec.Type == 0xF01D ? pkJPEG : pkPNG;
        picture->AssignBytes(data, n);
      }
      break;
    }
    default:
      return false;
  }
  shape.Picture = std::move(picture);
  return true;
}

namespace {

// Walks back from the last opened entry past nulls and other kinds; the first real field found
// decides, even when a field of type 95 encloses it.
bool InnermostFieldIsShape(const TWordReader& r) {
  const TList* open = r.Ctx.OpenFields;
  if (!open) return false;
  for (int32_t i = open->Count - 1; i >= 0; --i) {
    const TField* f = open->Get<TField>(i);
    if (f && f->Kind == fkField) return f->Type == 95;
  }
  return false;
}

// An anchor's shape id, rectangle and flags. PlacePicture takes the flags apart: bits 1-2
// horizontal origin, 3-4 vertical origin, 5-8 wrapping, 9-12 wrap side, bit 14 behind the text.
// 0x4062 is thus horizontal 1, vertical 0, wrapping 3, behind the text.
struct TFspa {
  int32_t Spid = 0, Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint16_t Flags = 0;
};

// The common tail: goal size, scale, wrapping and the shape's place in the text.
void PlacePicture(TWordReader& r, std::unique_ptr<TShape> shape, const TFspa* fspa, int32_t goalX, int32_t goalY,
                  int32_t mx, int32_t my) {
  TDoc& doc = r.Doc;
  TShapeProps& p = shape->Props;
  // A picture floats only in stories 0 and 2, outside notes and outside a field of type 95. In
  // other places it is set inline, as if it had no anchor data.
  if (fspa && !((doc.PasteTarget & ptInNote) || (r.Story != 0 && r.Story != 2) || InnermostFieldIsShape(r))) {
    p.WrapType = (fspa->Flags >> 5) & 0xF;
    if (p.WrapType != 0) {
      p.Rect = TRect{fspa->Left, fspa->Top, fspa->Right, fspa->Bottom};
      p.WrapSide = (fspa->Flags >> 9) & 0xF;
      p.SetProp(spPosRelH, (fspa->Flags >> 1) & 3);
      p.SetProp(spPosRelV, (fspa->Flags >> 3) & 3);
      if (fspa->Flags & 0x4000) p.SetProp(spBehindDocument, 1);
    }
  } else {
    p.WrapType = 0;
  }
  if (r.PictureScaleX) mx = r.PictureScaleX;
  if (r.PictureScaleY) my = r.PictureScaleY;
  // Has to come before the test below, which drops a shape whose picture is missing or unknown.
  if (shape->IsHorizontalRule()) {
    InitHorizontalLineShape(p);
    shape->MakeSolidPicture();
  }
  // Leaving here frees the shape, and nothing is added to the text.
  if (!shape->Picture || shape->Picture->Kind == pkUnknown) return;
  p.NaturalWidth = std::max(goalX, 1);
  p.NaturalHeight = std::max(goalY, 1);
  // The scale arrives in tenths of a percent: 1000 gives 100. Zero is raised to 1, so a picture
  // never vanishes.
  p.ScaleX = std::clamp(mx / 10, 1, 1000);
  p.ScaleY = std::clamp(my / 10, 1, 1000);
  if (r.Story == 2) shape->Layer = 3;
  TShape* s = shape.release();
  doc.AddShape(s);
  TPar* par = r.Ctx.CurPar;
  // An inline shape stands in the text as a code with its handle; a wrapped one hangs on an anchor
  // field that points to it.
  if (s->Props.WrapType == 0) {
    par->AppendCode(icShape, static_cast<int32_t>(s->Handle));
  } else {
    TField* anchor = par->AppendFieldCodes(nullptr, fkAnchoredObject);
    anchor->Object = s;
  }
}

// The box's first paragraph is merged into the current one, the others are added whole, and a new
// paragraph is then started for the text after the anchor.
void PlaceTextBox(TWordReader& r, std::vector<TPar*>& pars) {
  TDoc& doc = r.Doc;
  if (pars.empty()) return;
  TPar& host = *r.Ctx.CurPar;
  // Read before host.Format is replaced below. The box paragraphs take it over, so a box anchored
  // in a table cell does not break the table.
  const int32_t inTable = host.Format.Get(TParFormat::InTable);
  for (TPar* p : pars) p->Format.Set(TParFormat::InTable, inTable);
  AppendCharFormatCodes(host.Text, DefaultCharFormat, &r.LastWritten);
  TPar* first = pars[0];
  host.Text.Insert(host.Text.Size, first->Text.Data, first->Text.Size);
  host.Length += first->Length;
  host.Format = first->Format;
  host.TextChanged();
  delete first;
  for (size_t i = 1; i < pars.size(); ++i) doc.Paragraphs->Add(pars[i]);
  // The first paragraph is deleted and the others now stand in the document. Emptying the list
  // keeps a second anchor to the same box from using those pointers again.
  pars.clear();
  StartWordParagraph(r);
}

bool ReadSpa(TWordReader& r, int which) {
  TWordStructures& s = *r.S;
  if (s.SpaRead[which]) return true;
  s.SpaRead[which] = true;
  const uint32_t fc = FibU32(r, 0, which ? 0x1E2 : 0x1DA), lcb = FibU32(r, 0, which ? 0x1E6 : 0x1DE);
  if (lcb < 4 || uint64_t(fc) + lcb > r.TableSize) return false;
  std::string block;
  ReadWordTableBlock(r, fc, lcb, block);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  // The table holds n + 1 positions of 4 bytes and n anchors of 26 bytes, so its size is 30n + 4:
  // 64 bytes hold 2 anchors.
  const size_t n = (block.size() - 4) / 30;
  for (size_t i = 0; i < n; ++i) s.SpaCps[which].push_back(GetLE32s(b + 4 * i));
  s.Spas[which].assign(b + 4 * (n + 1), b + 4 * (n + 1) + 26 * n);
  return true;
}

}  // namespace

void ReadWordPictureChar(TWordReader& r, int32_t cp) {
  (void)cp;
  if (r.CurChar.Extras.Ole2) return;  // embedded objects are not read
  const int32_t loc = r.CurChar.Extras.PictureLocation;
  // Word 97 keeps picture blocks in the data stream, earlier versions in the main stream.
  const int32_t stream = r.Word97 ? r.DataStream : r.MainStream;
  const uint64_t streamSize = r.Word97 ? r.DataSize : r.MainSize;
  if (loc < 0 || stream < 0 || uint64_t(loc) + 4 > streamSize) return;
  uint8_t head[4];
  ReadWordStreamBlock(r, stream, uint32_t(loc), head, 4);
  const uint32_t lcb = GetLE32(head);
  // A PICF whose length runs past its stream is no picture.
  if (lcb < 68 || uint64_t(loc) + lcb > streamSize) return;
  // Read again from its start, length field included, so the offsets below count from the
  // beginning of the block.
  std::string block(lcb, '\0');
  ReadWordStreamBlock(r, stream, uint32_t(loc), block.data(), lcb);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const uint16_t cbHeader = GetLE16(b + 4), mm = GetLE16(b + 6);
  const int32_t goalX = GetLE16(b + 28), goalY = GetLE16(b + 30);
  const int32_t mx = GetLE16(b + 32), my = GetLE16(b + 34);
  if (cbHeader > lcb) return;
  auto shape = std::make_unique<TShape>(&r.Doc);
  if (mm >= 1 && mm <= 8) {
    auto picture = std::make_unique<TDocGraphic>(shape.get());
    picture->Kind = pkMetafile;
    picture->AssignBytes(b + cbHeader, lcb - cbHeader);
    picture->CopiedWords[0] = mm;
    picture->CopiedWords[1] = GetLE16(b + 8);
    picture->CopiedWords[2] = GetLE16(b + 10);
    picture->CopiedWords[3] = 1;
    // A block with nothing behind its header leaves the shape without a picture, and PlacePicture
    // then drops it.
    if (lcb > cbHeader) shape->Picture = std::move(picture);
  } else if (mm != 98 && mm != 99 && r.Word97) {
    size_t at = cbHeader;
    if (mm == 0x66 && at < lcb) at += 1 + b[at];  // a shape file's name
    TFoundShape found;
    // Expects shape containers followed by one blip store entry; anything else ends the walk.
    while (at < lcb) {
      TRecord rec;
      if (!RecordAt(b, at, lcb, rec)) break;
      if (rec.Type == 0xF004) {
        ReadShapeProps(b, rec.Content, rec.End(), 0, -1, found);
      } else if (rec.Type == 0xF007) {
        // floating is false, so the blip is taken from this block and not from an offset in the
        // main stream. On failure the shape has no picture and PlacePicture drops it, so the
        // result needs no check.
        ReadWordBlip(r, *shape, b, at, lcb, false, goalX, goalY);
        break;
      } else {
        break;
      }
      at = rec.End();
    }
    const TShapeProps props = found.Props;
    shape->Props = props;
  }
  PlacePicture(r, std::move(shape), nullptr, goalX, goalY, mx, my);
}

void ReadWordDrawnObjectChar(TWordReader& r, int32_t cp) {
  if (!r.Word97) return;
  TWordStructures& s = *r.S;
  const int which = r.Story == 2 ? 1 : 0;
  if (r.Story != 0 && r.Story != 2 && r.Story != 1 && r.Story != 4) return;
  ReadSpa(r, which);
  // Anchors of the header story are counted from that story's start, the others from the start of
  // the document.
  const int32_t rel = cp - (which ? r.StoryStart[2] : 0);
  const auto& cps = s.SpaCps[which];
  const size_t count = s.Spas[which].size() / 26;
  // The search is kept to positions that have a complete anchor, and only an exact match counts.
  auto it = std::lower_bound(cps.begin(), cps.begin() + std::min(count, cps.size()), rel);
  if (it == cps.begin() + std::min(count, cps.size()) || *it != rel) return;
  const uint8_t* e = s.Spas[which].data() + 26 * size_t(it - cps.begin());
  TFspa fspa{GetLE32s(e), GetLE32s(e + 4), GetLE32s(e + 8), GetLE32s(e + 12), GetLE32s(e + 16), GetLE16(e + 20)};
  ReadDrawingGroup(r);
  const auto* b = reinterpret_cast<const uint8_t*>(s.DggInfo.data());
  // The first pass looks for the anchor's shape id, the second for that id less 1024: 2050 is
  // followed by 1026. The second pass is reached only when the first found neither a usable
  // picture nor a text box.
  for (int pass = 0; pass < 2; ++pass) {
    const int64_t spid = int64_t(uint32_t(fspa.Spid)) - (pass ? 1024 : 0);
    if (pass && spid <= 0) break;
    TFoundShape found;
    found.Props.SetProp(spShapeType, kPictureFrame);
    const auto sc = s.ShapeContainers.find(static_cast<uint32_t>(spid));
    if (sc != s.ShapeContainers.end())
      ReadShapeProps(b, sc->second.first, sc->second.first + sc->second.second, s.BlipStore.size(), spid, found);
    if (found.Blip >= 0 && size_t(found.Blip) < s.BlipStore.size() &&
        (found.ShapeType == kPictureFrame || found.ShapeType == 0)) {
      auto shape = std::make_unique<TShape>(&r.Doc);
      const auto& entry = s.BlipStore[size_t(found.Blip)];
      // The picture's natural size is the anchor's rectangle, and the scale passed on is a plain
      // 100 percent.
      const int32_t goalX = fspa.Right - fspa.Left, goalY = fspa.Bottom - fspa.Top;
      if (!ReadWordBlip(r, *shape, b, entry.first, entry.first + entry.second, true, goalX, goalY)) return;
      shape->Props = found.Props;
      PlacePicture(r, std::move(shape), &fspa, goalX, goalY, 1000, 1000);
      return;
    }
    if (found.TextBox >= 0 && (r.Story == 0 || r.Story == 2)) {
      auto& boxes = s.TextBoxes[r.Story == 0 ? 0 : 1];
      if (size_t(found.TextBox) < boxes.size()) PlaceTextBox(r, boxes[size_t(found.TextBox)]);
      return;
    }
    if (spid <= 1024) break;
  }
}
