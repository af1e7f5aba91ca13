// Pictures and shapes of an RTF file: \pict with its data (hexadecimal or raw), the program's own
// \*\jpegdata and \*\svgdata, and \shp drawing shapes, of which picture frames become shapes and
// text boxes leave their text in the text.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/HorizontalLine.h"
#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/rtf/RtfReader.h"
#include "foundation/CharSets.h"
#include "foundation/Containers.h"
#include "foundation/HexText.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The shape type of a picture frame and of a text box.
constexpr int32_t kTextBoxShapeType = 202;
// The field type of SHAPE fields, whose result repeats the shape.
constexpr int32_t kShapeFieldType = 95;

// The picture words, as the picture's data says what it is.
enum TBlipKind : int8_t { bkNone = -1, bkEmf, bkWmf, bkJpeg, bkPng, bkSvg };

// A whole 32-bit integer, with optional spaces around it and a sign.
bool ParseInt32(const std::string& s, int32_t& out) {
  // Both ends move inward past the spaces, so " -12 " is read as "-12". On a false return out
  // keeps its old value, so callers must test the result first.
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // Empty text, spaces alone and a lone sign all end up here, with no digit to read.
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // The limit is one above INT32_MAX so that the digits of -2147483648 still pass. Stopping here
    // also keeps a long row of digits from overflowing the 64-bit sum.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  // "2147483648" without a minus gets through the loop and is turned down here.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// "8;3;(0,0);(21600,0);(0,21600)": the pairs in parentheses.
std::vector<TPoint> ParseWrapPolygon(const std::string& s) {
  std::vector<TPoint> points;
  size_t i = 0;
  // Starting at the first parenthesis skips the leading "8;3;" counts, which are not used: the
  // points found decide the length.
  while ((i = s.find('(', i)) != std::string::npos) {
    const size_t close = s.find(')', i);
    if (close == std::string::npos) break;
    std::string x, y;
    bool second = false;
    // Characters other than digits, minus and comma are dropped, so "( 21600, 0)" still gives
    // "21600" and "0".
    for (size_t k = i + 1; k < close; ++k) {
      const char c = s[k];
      if (c == ',')
        second = true;
      else if ((c >= '0' && c <= '9') || c == '-')
        (second ? y : x).push_back(c);
    }
    int32_t px, py;
    // A pair with a missing or oversized number, such as "(5)", adds no point, and the search goes
    // on behind it.
    if (ParseInt32(x, px) && ParseInt32(y, py)) points.push_back(TPoint{px, py});
    i = close + 1;
  }
  return points;
}

// Gives the shape a picture of the bytes, decoded once to check and measure it; raises when the
// bytes are no picture of the kind. Returns the natural size in pixels.
TPoint AssignPicture(TShape& shape, uint8_t kind, const uint8_t* data, size_t size) {
  // Raising on empty data lets the caller treat it like undecodable data and try its next
  // candidate.
  if (size == 0) Abort();
  auto picture = std::make_unique<TDocGraphic>(&shape);
  picture->Kind = kind;
  picture->AssignBytes(data, size);
  picture->SetUnloaded(false);
  const TPoint size96 = picture->NaturalPixelSize();
  if (size96.x <= 0 || size96.y <= 0) Abort();
  // The shape takes the picture only after it has been decoded and measured. An exception before
  // this line frees the new picture and leaves the shape as it was.
  shape.Picture = std::move(picture);
  return size96;
}

uint8_t PictureKindOfBlip(int8_t blip) {
  switch (blip) {
    // Both metafile words lead to one picture kind, so the difference between them ends here.
    case bkEmf:
    case bkWmf:
      return pkMetafile;
    case bkJpeg:
      return pkJPEG;
    case bkPng:
      return pkPNG;
    case bkSvg:
      return pkSVG;
    default:
      return pkUnknown;
  }
}

}  // namespace

// True while a note is being read and also when the whole text is pasted into a note. Floating
// shapes are then not built, though their pictures are still read.
bool TRtfReader::ShapesSuppressed() const { return (Flags & rfInNote) || (Doc->PasteTarget & ptInNote); }

bool TRtfReader::InnermostFieldIsShape() const {
  if (!Ctx.OpenFields) return false;
  // Open fields are searched from the innermost outwards. Entries of other kinds are passed over,
  // and the first real field decides, so a SHAPE field further out does not count.
  for (int32_t i = Ctx.OpenFields->Count - 1; i >= 0; --i) {
    const TField* f = Ctx.OpenFields->Get<TField>(i);
    if (f && f->Kind == fkField) return f->Type == kShapeFieldType;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Destinations and words

bool TRtfReader::ReadPictureDestination(const TRtfControlWord& w, const uint8_t* start) {
  switch (w.Index) {
    case kwShp:
      ReadShape();
      return true;
    case kwSv:
      // The handlers that may turn a group down get start, the position of its opening brace,
      // because SkipGroup has to begin on a brace.
      ReadShapeValue(start);
      return true;
    case kwShptxt:
      ReadShapeText(start);
      return true;
    case kwPict:
      ReadPicture(start);
      return true;
    case kwSn:
      // The name is kept for the \sv group that follows it; ReadShapeValue looks the property up
      // by it.
      ReadStringDest(nullptr, &ShapePropName);
      return true;
    case kwShpinst:
    case kwShppict:
    case kwSp:
    case kwPicprop:
      // These groups are mere wrappers: their contents are parsed as usual, and the state saved
      // around them keeps formatting from leaking out.
      ParseGroupInPlace(true);
      return true;
    case kwShprslt:
    case kwNonshppict:
    case kwJpegdata:
    case kwSvgdata:
      // The alternative forms of a picture read elsewhere; the extra data of a picture outside
      // its \pict belongs to no picture.
      Ctx.Pos = start;
      SkipGroup();
      return true;
    default:
      return false;
  }
}

// Returns true for each word it knows, even when it has no effect, so that the caller stops
// looking for a handler.
bool TRtfReader::DispatchPictureWord(const TRtfControlWord& w) {
  switch (w.Index) {
    case kwBin:
      // Raw bytes outside a picture: stepped over.
      ReadBinData(w, nullptr);
      return true;
    case kwShpleft:
    case kwShptop:
    case kwShpright:
    case kwShpbottom:
    case kwShpleftpg:
    case kwShptoppg:
    case kwShprightpg:
    case kwShpbottompg:
    case kwShpwr:
    case kwShpwrk:
    case kwShpz:
    case kwShpsel:
      break;
    default:
      return false;
  }
  // Shape words outside a \shp being read, as in a note, have nothing to act on and are consumed.
  if (!ShapeRead) return true;
  TShapeProps& p = ShapeRead->Props;
  switch (w.Index) {
    case kwShpleft:
      p.Rect.left = w.Parameter;
      break;
    case kwShptop:
      p.Rect.top = w.Parameter;
      break;
    case kwShpright:
      p.Rect.right = w.Parameter;
      break;
    case kwShpbottom:
      p.Rect.bottom = w.Parameter;
      break;
    case kwShpleftpg:
      // The words ending in "pg" fill a second rectangle, Current, apart from Props.Rect, so the
      // two sets never overwrite each other.
      ShapeRead->Current.left = w.Parameter;
      break;
    case kwShptoppg:
      ShapeRead->Current.top = w.Parameter;
      break;
    case kwShprightpg:
      ShapeRead->Current.right = w.Parameter;
      break;
    case kwShpbottompg:
      ShapeRead->Current.bottom = w.Parameter;
      break;
    case kwShpwr:
      p.WrapType = w.Parameter;
      break;
    case kwShpwrk:
      p.WrapSide = w.Parameter;
      break;
    case kwShpz:
      p.ZOrder = w.Parameter;
      break;
    default:
      break;  // \shpsel: the model keeps no shape-selection flag
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void TRtfReader::ReadShape() {
  // In a note the group is still parsed, but no new shape is set up. A picture inside it then
  // finds no ShapeRead and ReadPicture puts it in the text as an inline picture.
  if (ShapesSuppressed()) {
    ParseGroupInPlace(true);
    return;
  }
  // Shapes can nest, so the outer shape and its flag are kept here and put back once the inner
  // group has been read.
  TShape* const outer = ShapeRead;
  const uint16_t outerInShape = Flags & rfInShape;
  auto shape = std::make_unique<TShape>(Doc);
  // The type is removed so that the test after the parse relies on what the file states.
  shape->Props.RemoveProp(spShapeType);
  Flags |= rfInShape;
  ShapeRead = shape.get();
  try {
    ParseGroupInPlace(true);
  } catch (...) {
    // The new shape is freed as the exception passes, so ShapeRead must not go on pointing to it.
    ShapeRead = outer;
    throw;
  }
  ShapeRead = outer;
  Flags = static_cast<uint16_t>((Flags & ~rfInShape) | outerInShape);

  if (shape->Props.GetProp(spShapeType) != kPictureFrameShapeType || !shape->Picture ||
      shape->Picture->Kind == pkUnknown)
    return;  // other shapes are dropped
  // The plain pointer stays in use after release() has handed ownership to the document.
  TShape* s = shape.get();
  if (InnermostFieldIsShape()) {
    // Inside a SHAPE field the shape is placed by a code in the text, like an inline picture, and
    // so gets no wrapping and no anchor.
    s->Props.WrapType = 0;
    Doc->AddShape(shape.release());
    AppendCode(icShape, static_cast<int32_t>(s->Handle));
    return;
  }
  // A missing or zero wrap type would mark a floating shape as inline, the value used just above,
  // so it becomes 2.
  if (s->Props.WrapType <= 0) s->Props.WrapType = 2;
  if (Flags & rfInHeaderFooter) s->Layer = 3;
  Doc->AddShape(shape.release());
  // A waiting lead byte belongs to the text before the shape and must be written before the anchor
  // codes.
  FlushPendingLead();
  TField* anchor = CurPar()->AppendFieldCodes(nullptr, fkAnchoredObject);
  anchor->Object = s;
}

void TRtfReader::ReadShapeValue(const uint8_t* start) {
  // An id of -1 means that the value is skipped. It stays so when no shape is being read and
  // shapes are not suppressed.
  int32_t id = -1;
  const bool suppressed = ShapesSuppressed();
  if (ShapeRead || suppressed) {
    id = ShapePropIdByName(ShapePropName.c_str());
    // While shapes are suppressed, the picture itself still comes through, and so do the
    // properties inside \picprop, which belong to an inline picture.
    if (suppressed && id != spPib && !(Flags & rfPictureProps)) id = -1;
  }
  // Past this line any id other than spPib and -1 has a ShapeRead, which the code below uses
  // without a test.
  if (id != spPib && id != -1 && !ShapeRead) id = -1;
  switch (id) {
    case -1:
      Ctx.Pos = start;
      SkipGroup();
      return;
    case spPib:
      ParseGroupInPlace(true);
      // The value is a nested \pict group, which the normal parser hands to ReadPicture.
      return;
    case spDescription: {
      WideString text;
      ReadStringDest(&text, nullptr);
      ShapeRead->Props.Description = text;
      return;
    }
    default:
      break;
  }
  std::string value;
  ReadStringDest(nullptr, &value);
  if (id == spWrapPolygonVertices) {
    for (const TPoint& pt : ParseWrapPolygon(value)) ShapeRead->Props.WrapPolygon.push_back(pt);
    return;
  }
  int32_t v;
  // A value that is no 32-bit integer leaves the property unset.
  if (ParseInt32(value, v)) ShapeRead->Props.SetProp(id, v);
}

void TRtfReader::ReadShapeText(const uint8_t* start) {
  // The type must already have been read when the text arrives; a box whose type comes later has
  // its text skipped.
  if (!ShapeRead || ShapeRead->Props.GetProp(spShapeType) != kTextBoxShapeType) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  PushGroupState();
  // The box's tables are its own: the row being read around the shape waits.
  TRowState rows;
  BeginOwnRowState(rows);
  // The paragraph current before the box is included, since the box's text continues in it.
  const int32_t firstPar = Doc->ParCount() - 1;
  const int32_t inTable = CurPar()->Format.Get(TParFormat::InTable);
  ParseGroupInPlace(false);
  // Table words inside the box may have changed the table flag. Every paragraph the box touched
  // gets back the flag of the surrounding text, so the row around it stays whole.
  for (int32_t i = std::max(firstPar, 0); i < Doc->ParCount(); ++i) Doc->Par(i)->Format.Set(TParFormat::InTable, inTable);
  EndOwnRowState(rows);
  PopGroupState();
}

// ---------------------------------------------------------------------------------------------
// Pictures

void TRtfReader::ReadPicture(const uint8_t* start) {
  // Here the picture is the field's repeated result. The one inside \shp is the one to keep, and
  // reading both would show it twice.
  if (InnermostFieldIsShape() && !(Flags & rfInShape)) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  TShape* const outer = ShapeRead;
  std::unique_ptr<TShape> temporary;
  // Without an outer shape this is an inline picture. A temporary shape takes its properties, and
  // is freed on its own if the picture is not used.
  if (!outer) {
    temporary = std::make_unique<TShape>(Doc);
    ShapeRead = temporary.get();
  }
  bool ok;
  try {
    ok = ReadPictureData(*ShapeRead);
  } catch (...) {
    ShapeRead = outer;
    throw;
  }
  ShapeRead = outer;
  if (outer) {
    if (!ok) outer->Picture->Kind = pkUnknown;
    return;
  }
  // Hidden pictures are tested after the data was read, because the group has to be consumed
  // either way.
  if (!ok || (Flags & rfHidden)) return;
  TShape* s = temporary.release();
  Doc->AddShape(s);
  // Pictures of the list picture table are collected for the lists and leave no code in the text.
  if (Flags & rfListPictures)
    ListPictures.push_back(s);
  else
    AppendCode(icShape, static_cast<int32_t>(s->Handle));
}

// Reads from behind \pict to the closing brace, gathering data and sizes, and decodes only
// afterwards, since the words that name the format and size come as separate pieces. Returns false
// when no usable picture came out.
bool TRtfReader::ReadPictureData(TShape& shape) {
  TShapeProps& p = shape.Props;
  int8_t blip = bkNone, extraKind = bkNone;
  bool dataOk = true, extraOk = true;
  int32_t goalWidth = 0, goalHeight = 0;
  PictureData.clear();
  ExtraPictureData.clear();
  bool done = false;
  while (!done && !AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '{') {
      TRtfControlWord w;
      IsDestinationGroup(w);
      const bool ignorable = Peek(2) == '*';
      if (ignorable && (w.Index == kwJpegdata || w.Index == kwSvgdata)) {
        // Steps over the brace, backslash, star and second backslash, four bytes, and then the
        // word itself.
        Advance(4 + w.Consumed);
        extraOk = ReadHexData(ExtraPictureData);
        extraKind = w.Index == kwSvgdata ? bkSvg : bkJpeg;
      } else if (ignorable && w.Index == kwPicprop) {
        Advance(4 + w.Consumed);
        // The flag lets ReadShapeValue accept these properties in notes too. Its earlier value is
        // put back afterwards.
        const uint16_t before = Flags & rfPictureProps;
        Flags |= rfPictureProps;
        ParseGroupInPlace(true);
        Flags = static_cast<uint16_t>((Flags & ~rfPictureProps) | before);
      } else {
        SkipGroup();
      }
    } else if (c == '}') {
      Advance(1);
      done = true;
    } else if (c == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      Advance(1 + w.Consumed);
      auto setBlip = [&](int8_t k) {
        // The first format word wins: \emfblip followed by \wmetafile stays an EMF.
        if (blip == bkNone) blip = k;
      };
      switch (w.Index) {
        case kwEmfblip:
          setBlip(bkEmf);
          break;
        case kwWmetafile:
          setBlip(bkWmf);
          break;
        case kwJpegblip:
          setBlip(bkJpeg);
          break;
        case kwPngblip:
          setBlip(bkPng);
          break;
        case kwPicwgoal:
          goalWidth = w.Parameter;
          break;
        case kwPichgoal:
          goalHeight = w.Parameter;
          break;
        case kwPicscalex:
          // Scales are percentages; zero, negative or huge values are brought into 1 to 1000.
          p.ScaleX = std::clamp(w.Parameter, 1, 1000);
          break;
        case kwPicscaley:
          p.ScaleY = std::clamp(w.Parameter, 1, 1000);
          break;
        case kwZoomtofitpage:
          p.AltScaleFlag = 1;
          break;
        case kwBin:
          // Raw data does not end the group, so the loop goes on to its closing brace.
          dataOk = ReadBinData(w, &PictureData);
          break;
        default:
          break;  // \picw and \pich: the data's own size is measured instead
      }
    } else if (c == '\\') {
      // An escape takes two bytes, or one when the backslash is the last byte of the input.
      Advance(Peek(1) >= 0 ? 2 : 1);
    } else if (HexDigitValues[static_cast<uint8_t>(c)] != 255) {
      // Control words were consumed whole above, so a bare hex digit starts the data. ReadHexData
      // also takes the closing brace, hence done.
      dataOk = ReadHexData(PictureData);
      done = true;
    } else {
      Advance(1);
    }
    Refill();
  }

  // A horizontal rule is drawn from its properties, so whatever data came with it is dropped.
  if (shape.IsHorizontalRule()) {
    InitHorizontalLineShape(p);
    shape.MakeSolidPicture();
    PictureData.clear();
    ExtraPictureData.clear();
    return true;
  }
  // The picture the program kept with the rendering comes first; when it is damaged or too large
  // the rendering stands in for it.
  struct TCandidate {
    uint8_t Kind;
    const std::vector<uint8_t>* Data;
  };
  std::vector<uint8_t> inflated;
  TCandidate candidates[2];
  int count = 0;
  if (extraKind != bkNone && extraOk && !ExtraPictureData.empty()) {
    if (extraKind == bkJpeg)
      candidates[count++] = {pkJPEG, &ExtraPictureData};
    else if (InflateBounded(ExtraPictureData, inflated))
      candidates[count++] = {pkSVG, &inflated};
  }
  // Data without a format word is ignored, as nothing says how to decode it.
  if (blip != bkNone && dataOk && !PictureData.empty()) candidates[count++] = {PictureKindOfBlip(blip), &PictureData};
  bool made = false;
  TPoint pixels{};
  for (int i = 0; i < count && !made; ++i) {
    try {
      pixels = AssignPicture(shape, candidates[i].Kind, candidates[i].Data->data(), candidates[i].Data->size());
      made = true;
    } catch (const std::bad_alloc&) {
      throw;  // no memory is no damaged picture: the load says that memory ran out
    } catch (const EOutOfMemory&) {
      throw;
    } catch (const std::exception&) {
      made = false;  // undecodable: the next candidate, or no picture
    }
  }
  PictureData.clear();
  ExtraPictureData.clear();
  // clear() keeps the memory for the next picture; buffers above 1 MB are given back.
  if (PictureData.capacity() > (size_t{1} << 20)) PictureData.shrink_to_fit();
  if (ExtraPictureData.capacity() > (size_t{1} << 20)) ExtraPictureData.shrink_to_fit();
  if (!made) return false;
  if (goalWidth > 0 && goalHeight > 0) {
    p.NaturalWidth = goalWidth;
    p.NaturalHeight = goalHeight;
  } else {
    p.ScaleX = p.ScaleY = 100;
    // Sizes are in twips: at 96 pixels to the inch a pixel is 1440 / 96 = 15 twips, so 200 pixels
    // become 3000. The product is taken in 64 bits and capped.
    p.NaturalWidth = static_cast<int32_t>(std::min<int64_t>(int64_t{pixels.x} * 15, INT32_MAX));
    p.NaturalHeight = static_cast<int32_t>(std::min<int64_t>(int64_t{pixels.y} * 15, INT32_MAX));
  }
  // This comes last, once decoding and measuring no longer need the loaded picture.
  shape.Picture->UnloadIfMemoryHigh();
  return true;
}

// Reads up to and including the closing brace. False means that the data went over
// kRtfPictureLimit; out is then empty, but the input has still been consumed.
bool TRtfReader::ReadHexData(std::vector<uint8_t>& out) {
  out.clear();
  bool over = false;
  int high = -1;  // a first hex digit waiting for its second
  auto push = [&](uint8_t b) {
    if (static_cast<int64_t>(out.size()) >= kRtfPictureLimit)
      over = true;
    else
      out.push_back(b);
  };
  while (!AtEnd()) {
    // Whole pairs may be converted only when no digit is waiting; otherwise the pairs would be off
    // by one digit.
    if (high < 0 && !over) {
      // Whole pairs, a piece at a time (the input may be a large memory block).
      const char* text = reinterpret_cast<const char*>(Ctx.Pos);
      // Room is counted in bytes of output: half the remaining text, what the limit still allows,
      // and at most 65536 at a time.
      const int64_t room = std::min<int64_t>({(Ctx.End - Ctx.Pos) / 2, kRtfPictureLimit - static_cast<int64_t>(out.size()),
                                              int64_t{65536}});
      if (room > 0) {
        const size_t old = out.size();
        out.resize(old + static_cast<size_t>(room));
        const int32_t n = HexTextToBytes(text, reinterpret_cast<const char*>(Ctx.End), out.data() + old,
                                         static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX)));
        // The buffer was enlarged for the best case and is cut back to the bytes really converted.
        out.resize(old + static_cast<size_t>(n));
        Ctx.Pos = reinterpret_cast<const uint8_t*>(text);
        if (n > 0) {
          Refill();
          // With no pair converted the loop falls through to the single step below, which takes
          // one byte and so guarantees progress.
          continue;
        }
      }
    }
    const int c = *Ctx.Pos;
    Advance(1);
    if (c == '}') {
      Refill();
      break;
    }
    const uint8_t v = HexDigitValues[static_cast<uint8_t>(c)];
    if (v != 255) {
      if (high < 0) {
        high = v;
      } else {
        // Characters between the two digits are ignored: "4", a line break and "1" give 0x41.
        push(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    Refill();
  }
  if (over) {
    out.clear();
    out.shrink_to_fit();
  }
  return !over;
}

bool TRtfReader::ReadBinData(const TRtfControlWord& w, std::vector<uint8_t>* out) {
  if (out) out->clear();
  // The count as written: the parameter wraps, the text does not.
  int64_t count = 0;
  bool negative = false;
  for (int32_t i = w.Letters; i < w.Consumed; ++i) {
    const uint8_t c = w.Text[i];
    if (c == '-')
      negative = true;
    else if (c >= '0' && c <= '9')
      count = std::min<int64_t>(count * 10 + (c - '0'), int64_t{1} << 40);
  }
  // No bytes follow a zero or negative count, so this is an empty success.
  if (negative || count <= 0) return true;
  // Data above the limit is stepped over without being stored, since its bytes would otherwise be
  // parsed as RTF.
  const bool keep = out && count <= kRtfPictureLimit;
  int64_t remaining = count;
  while (remaining > 0 && !AtEnd()) {
    const int64_t step = std::min<int64_t>(remaining, Ctx.End - Ctx.Pos);
    if (keep) out->insert(out->end(), Ctx.Pos, Ctx.Pos + step);
    Advance(static_cast<int32_t>(step));
    remaining -= step;
    Refill();
  }
  if (remaining > 0 || !keep) {
    // A block cut short by the end of the input, or too large, leaves no partial data behind.
    if (out) {
      out->clear();
      out->shrink_to_fit();
    }
    return false;
  }
  return true;
}
