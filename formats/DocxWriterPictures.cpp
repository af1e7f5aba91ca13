// The .docx writer's pictures, shapes and horizontal rules: rules as VML rectangles, pictures as
// DrawingML (inline or anchored), picture bullets as VML, and the media parts. A picture's own
// file is never copied: an empty placeholder stands in the folder and the ZIP writer reads the
// source instead.
#include <charconv>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "formats/Docx.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/SvgImage.h"
#include "foundation/Zip.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sys/Files.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Default content types by their index in the package writer's table.
enum { kTypeJpeg = 1, kTypePng = 2, kTypeSvg = 4 };

const char* const kSvgNamespace = "http://schemas.microsoft.com/office/drawing/2016/SVG/main";

// "%g": "." and no trailing zeros, whatever the locale.
std::string General(double v) {
  // Six significant digits keep fractions of a point: 1235 twips times 0.05 comes out as "61.75".
  // With that precision the longest result, sign and exponent included, stays far below 32
  // characters, so the error code of to_chars is not tested.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// Turns the "not set" value into 0, so that the marker number itself never reaches an attribute or
// a table index. Use it where 0 is the right default; the horizontal rule code reads its
// properties directly and tests their sign instead.
int32_t PropOrZero(const TShapeProps& p, int32_t id) {
  const int32_t v = p.GetProp(id);
  return v == kShapeNone ? 0 : v;
}

// Marked as not returning, so callers can use the value they have just tested without another
// branch.
[[noreturn]] void CannotOpen(const WideString& name) {
  throw EFOpenError(FormatMsg(SCannotOpenFile, {TFormatArg(name)}));
}

}  // namespace

// TempFolder must already end in a separator, since the subfolder is simply appended. The result
// ends in one too, and callers add the file name straight to it.
WideString TDocxWriter::EnsureMediaFolder() {
  const WideString folder = TempFolder + u"word/media/";
  if (!ForceDirectories(folder)) throw EFCreateError(FormatMsg(SCannotCreateFile, {TFormatArg(folder)}));
  return folder;
}

// The name is both input and output. It comes in as the name for a new part and, when an identical
// file is already registered, goes out as that part's name, so callers must build the relationship
// from it afterwards. MediaNames, MediaSources and MediaSizes run in parallel, entry for entry, as
// do the two lists of ZipSourceMap.
void TDocxWriter::RegisterMediaFile(const WideString& source, const WideString& placeholder, std::string& name) {
  const int64_t size = SysFileSize(WideToUtf8(source));
  if (size < 0) CannotOpen(source);
  // Sizes are compared first, so file contents are read only for candidates of equal length. If
  // the third picture equals the first, the name turns from image3.png into image1.png and no
  // placeholder is made; the number 3 is simply left unused.
  for (size_t i = MediaSources.size(); i-- > 0;)
    if (MediaSizes[i] == size && FilesEqual(MediaSources[i], source)) {
      name = WideToUtf8(MediaNames[i]);
      return;
    }
  // Only the path of the source is recorded, so the source must stay in place until the package is
  // zipped.
  SaveStringToFile(placeholder, std::string());
  MediaNames.push_back(Utf8ToWide(name));
  ZipSourceMap.Found.push_back(placeholder);
  ZipSourceMap.Replacement.push_back(source);
  MediaSources.push_back(source);
  MediaSizes.push_back(size);
}

// Returns the id of a relationship added to OwnerPart, so OwnerPart must be the part whose XML
// will carry the reference. Any failure to get at the picture ends in an exception, never in an
// empty id.
std::string TDocxWriter::WriteMediaPart(TShape& shape) {
  TDocGraphic* g = shape.Picture.get();
  if (!g || !g->HasData()) CannotOpen(g ? g->FileName : WideString());
  MediaNumber++;
  // Each kind other than JPEG ends up as PNG, so the extension and the content type depend on this
  // one test.
  const bool jpeg = g->Kind == pkJPEG;
  AddDefaultContentType(jpeg ? kTypeJpeg : kTypePng);
  std::string name = "image" + std::to_string(MediaNumber) + (jpeg ? ".jpeg" : ".png");
  const WideString placeholder = EnsureMediaFolder() + Utf8ToWide(name);

  WideString source;
  if (g->Kind == pkPNG || g->Kind == pkJPEG) {
    source = g->FileName;
  } else {
    // A metafile or an SVG picture is stored as its PNG rendition, in a temporary file.
    TMemoryStream png;
    try {
      // The rendering below works on the loaded picture, so an unloaded one is brought back first.
      // UnloadIfMemoryHigh, called once the PNG is on disk, may release it again.
      if (g->Unloaded) g->SetUnloaded(false);
      if (g->Kind == pkSVG && g->Svg) {
        TMemoryStream& s = g->Svg->GetPNGStream();
        png.Write(s.Memory(), s.GetSize());
      } else {
        std::unique_ptr<TBitmap> bitmap = g->RenderBitmap();
        TPNGImage image;
        image.AssignBitmap(*bitmap);
        image.SaveToStream(png);
      }
    } catch (const EAbort&) {
      // An abort passes through unchanged, so a cancelled save is not reported as a picture that
      // cannot be opened.
      throw;
    } catch (const Exception&) {
      CannotOpen(g->FileName);
    }
    // An empty rendition counts as a failure; otherwise the package would get a picture part with
    // no content.
    if (png.GetSize() == 0) CannotOpen(g->FileName);
    source = MakeTempFileNameOfKind(0);
    // Listed before it is written, so a file left half written by a failing save is still in
    // TempFiles.
    TempFiles.push_back(source);
    SaveStringToFile(source, std::string(reinterpret_cast<const char*>(png.Memory()), static_cast<size_t>(png.GetSize())));
    g->UnloadIfMemoryHigh();
  }
  // RegisterMediaFile tests the size as well, but its message would name the temporary PNG.
  // Testing here names the picture the user knows.
  if (SysFileSize(WideToUtf8(source)) < 0) CannotOpen(g->FileName);
  RegisterMediaFile(source, placeholder, name);
  return AddRelationship(OwnerPart, OoxmlRelationshipType("image"), "media/" + name, false);
}

// Adds the SVG file itself as a second part beside the PNG that the blip already embeds. Readers
// that know the extension take the SVG, others ignore it and show the PNG. Each of the two parts
// draws its own number, so a first SVG picture gives image1.png and image2.svg.
void TDocxWriter::WriteSvgExtension(TDocGraphic& picture, TXML& blip) {
  MediaNumber++;
  AddDefaultContentType(kTypeSvg);
  std::string name = "image" + std::to_string(MediaNumber) + ".svg";
  const WideString placeholder = EnsureMediaFolder() + Utf8ToWide(name);
  RegisterMediaFile(picture.FileName, placeholder, name);
  const std::string id = AddRelationship(OwnerPart, OoxmlRelationshipType("image"), "media/" + name, false);
  TXML& ext = blip.AddChild("a:extLst").AddChild("a:ext");
  // The uri is the identifier by which readers recognise this extension, so it has to stay exactly
  // as written.
  ext.AddAttr("uri", "{96DAC541-7B7A-43D3-8B79-37D633B846F1}");
  TXML& svg = ext.AddChild("asvg:svgBlip");
  svg.AddAttr("xmlns:asvg", kSvgNamespace);
  svg.AddAttr("r:embed", id);
}

void TDocxWriter::WriteVmlPicture(TShape& shape, TXML& parent) {
  const TShapeProps& p = shape.Props;
  // Scales are percentages and sizes are twips; the factor 0.05 below turns twips into points. A
  // natural width of 240 at 50 percent gives 120 twips, written as "6pt".
  const int32_t w = MulDiv(p.NaturalWidth, p.ScaleX, 100), h = MulDiv(p.NaturalHeight, p.ScaleY, 100);
  const std::string id = WriteMediaPart(shape);
  TXML& vml = parent.AddWChild("pict").AddChild("v:shape");
  vml.AddAttr("style", "width:" + General(w * 0.05) + "pt;height:" + General(h * 0.05) + "pt");
  TXML& data = vml.AddChild("v:imagedata");
  data.AddAttr("r:id", id);
  data.AddAttr("o:title", "");
}

// The outline starts at the last point and then draws a line to every point in turn, which closes
// it. For the default square it starts at (0, 0), passes the other three corners and returns to
// (0, 0). An empty list leaves the polygon element without children.
void TDocxWriter::WriteWrapPolygon(const std::vector<TPoint>& points, TXML& polygon) {
  if (points.empty()) return;
  TXML& start = polygon.AddChild("wp:start");
  start.AddAttrInt("x", points.back().x);
  start.AddAttrInt("y", points.back().y);
  for (const TPoint& q : points) {
    TXML& line = polygon.AddChild("wp:lineTo");
    line.AddAttrInt("x", q.x);
    line.AddAttrInt("y", q.y);
  }
}

// A null shape writes nothing. A horizontal rule becomes a VML rectangle and returns early; any
// other shape must have a picture, because the DrawingML branch calls WriteMediaPart, which throws
// without one.
void TDocxWriter::WriteShape(TShape* shape, TXML& run) {
  if (!shape) return;
  const TShapeProps& p = shape->Props;
  if (shape->IsHorizontalRule()) {
    TXML& rect = run.AddWChild("pict").AddChild("v:rect");
    // Sizes are in twips and only positive ones are written: a height of 30 becomes
    // "height:1.5pt". With neither size set, the style attribute is left out altogether.
    const int32_t width = p.GetProp(spWidthHR), height = p.GetProp(spHeightHR);
    std::string style;
    if (width > 0) style = "width:" + General(width * 0.05) + "pt";
    if (height > 0) style += (style.empty() ? "" : ";") + std::string("height:") + General(height * 0.05) + "pt";
    if (!style.empty()) rect.AddAttr("style", style);
    const int32_t pct = p.GetProp(spPctHR);
    if (pct >= 0) rect.AddAttrInt("o:hrpct", pct);
    // Only 1 and 2 have a meaning of their own; any other value, an unset one included, gives
    // "left".
    const int32_t align = p.GetProp(spAlignHR);
    rect.AddAttr("o:hralign", align == 1 ? "center" : align == 2 ? "right" : "left");
    rect.AddAttr("o:hrstd", "t");
    rect.AddAttr("o:hrnoshade", "t");
    rect.AddAttr("o:hr", "t");
    rect.AddAttr("fillcolor", "#" + DocxColorValue(p.GetProp(spFillColor)));
    rect.AddAttr("stroked", "f");
    return;
  }

  // Wrap type 0 means the picture sits in the line like a character. The two elements share their
  // later children, which are added in the sequence the schema prescribes, so new children must go
  // in at the right place.
  const bool anchored = p.WrapType != 0;
  TXML& box = run.AddWChild("drawing").AddChild(anchored ? "wp:anchor" : "wp:inline");
  int32_t cx, cy;
  if (anchored) {
    static const char* const kDist[4] = {"distL", "distT", "distR", "distB"};
    // Relies on the four distance properties having consecutive ids in the order left, top, right,
    // bottom. The values are written as stored, without the twip conversion used for the
    // rectangle.
    for (int i = 0; i < 4; i++) box.AddAttrInt(kDist[i], PropOrZero(p, spWrapDistLeft + i));
    box.AddAttr("simplePos", "0");
    box.AddAttrInt("relativeHeight", p.ZOrder);
    box.AddAttrInt("behindDoc", PropOrZero(p, spBehindDocument));
    box.AddAttr("locked", "0");
    box.AddAttrInt("layoutInCell", PropOrZero(p, spLayoutInCell));
    box.AddAttr("allowOverlap", "1");
    // The schema demands this element even though the attribute simplePos="0" tells readers not to
    // use it.
    TXML& simple = box.AddChild("wp:simplePos");
    simple.AddAttr("x", "0");
    simple.AddAttr("y", "0");
    // The stored property value is the index in these tables, so their order must not change. In
    // the two alignment tables entry 0 is a filler: 0 means "no alignment, use the offset".
    static const char* const kRelH[8] = {"margin", "page", "column", "character", "leftMargin", "rightMargin",
                                         "insideMargin", "outsideMargin"};
    static const char* const kRelV[8] = {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin",
                                         "insideMargin", "outsideMargin"};
    static const char* const kAlignH[6] = {"", "left", "center", "right", "inside", "outside"};
    static const char* const kAlignV[6] = {"", "top", "center", "bottom", "inside", "outside"};
    // A shape without its own rectangle takes its scaled natural size at the reference's origin.
    TRect r = p.Rect;
    if (!p.HasRect()) r = TRect{0, 0, MulDiv(p.NaturalWidth, p.ScaleX, 100), MulDiv(p.NaturalHeight, p.ScaleY, 100)};
    // Writes one axis of the position. A reference outside 0 to 7 falls back to "margin". An
    // alignment from 1 to 5 wins over the offset; otherwise the offset is converted from twips to
    // EMU at 635 per twip, so 720 becomes 457200, half an inch.
    auto position = [&](const char* name, int32_t relId, int32_t alignId, const char* const* rel,
                        const char* const* aligns, int32_t offset) {
      TXML& e = box.AddChild(name);
      const int32_t relative = PropOrZero(p, relId);
      e.AddAttr("relativeFrom", rel[relative >= 0 && relative < 8 ? relative : 0]);
      const int32_t align = PropOrZero(p, alignId);
      if (align > 0 && align < 6)
        e.AddChildText("wp:align", Utf8ToWide(aligns[align]));
      else
        e.AddChildText("wp:posOffset", IntToStrW(MulDiv(offset, 635, 1)));
    };
    position("wp:positionH", spPosRelH, spPosH, kRelH, kAlignH, r.left);
    position("wp:positionV", spPosRelV, spPosV, kRelV, kAlignV, r.top);
    cx = MulDiv(r.right - r.left, 635, 1);
    cy = MulDiv(r.bottom - r.top, 635, 1);
  } else {
    int32_t sx = p.ScaleX, sy = p.ScaleY;
    // A nonzero AltScale replaces both scales while its flag is set. The factor 12700/20 below is
    // the same 635 EMU per twip: a natural width of 1440 at 50 percent is 720 twips, or 457200
    // EMU.
    if (p.AltScaleFlag && p.AltScale != 0) sx = sy = p.AltScale;
    cx = MulDiv(MulDiv(p.NaturalWidth, sx, 100), 12700, 20);
    cy = MulDiv(MulDiv(p.NaturalHeight, sy, 100), 12700, 20);
  }
  TXML& extent = box.AddChild("wp:extent");
  extent.AddAttrInt("cx", cx);
  extent.AddAttrInt("cy", cy);

  if (anchored) {
    static const char* const kWraps[6] = {"", "wp:wrapTopAndBottom", "wp:wrapSquare", "wp:wrapNone", "wp:wrapTight",
                                          "wp:wrapThrough"};
    static const char* const kSides[4] = {"bothSides", "left", "right", "largest"};
    // An unknown wrap type is treated as 3, no wrapping, which also keeps the table index in
    // range.
    const int32_t type = p.WrapType >= 1 && p.WrapType <= 5 ? p.WrapType : 3;
    TXML& wrap = box.AddChild(kWraps[type]);
    // Only square, tight and through wrapping have a side to choose; a side outside 0 to 3 means
    // both.
    if (type == 2 || type == 4 || type == 5) wrap.AddAttr("wrapText", kSides[p.WrapSide >= 0 && p.WrapSide < 4 ? p.WrapSide : 0]);
    if (type == 4 || type == 5) {
      // Tight and through wrapping need a polygon in the schema. Without one of its own the shape
      // gets a square in coordinates that run from 0 to 21600 across the picture, marked as not
      // edited.
      const bool own = p.HasCustomWrapPolygon();
      TXML& polygon = wrap.AddChild("wp:wrapPolygon");
      polygon.AddAttr("edited", own ? "1" : "0");
      static const std::vector<TPoint> kSquare = {{21600, 0}, {21600, 21600}, {0, 21600}, {0, 0}};
      WriteWrapPolygon(own ? p.WrapPolygon : kSquare, polygon);
    }
  }

  // Ids unique in the package: readers take repeated ones as damage.
  WideString description = p.Description;
  // Works on a copy, so the shape keeps its own description.
  for (char16_t& c : description)
    if (c == u'\r') c = u'\n';
  // Serves both places that carry the picture's identity. The name is required by the schema and
  // so is written even though it is empty; the description is left out when there is none.
  auto describe = [&](TXML& e, const char* id) {
    e.AddAttr("id", id);
    e.AddAttr("name", "");
    if (!description.empty()) e.AddAttrW("descr", description);
  };
  const std::string docPrId = std::to_string(++DrawingNumber);
  describe(box.AddChild("wp:docPr"), docPrId.c_str());
  // The prefix "a" is declared here and again on a:graphic, because the two elements are siblings
  // and neither declaration reaches the other.
  if (PropOrZero(p, spLockAspectRatio) != 0) {
    TXML& locks = box.AddChild("wp:cNvGraphicFramePr").AddChild("a:graphicFrameLocks");
    locks.AddAttrURI("xmlns:a", "/drawingml/2006/main");
    locks.AddAttr("noChangeAspect", "1");
  }
  TXML& graphic = box.AddChild("a:graphic");
  graphic.AddAttrURI("xmlns:a", "/drawingml/2006/main");
  TXML& data = graphic.AddChild("a:graphicData");
  data.AddAttrURI("uri", "/drawingml/2006/picture");
  // The media part first: the blip's attribute needs its relationship.
  const std::string embed = WriteMediaPart(*shape);
  TXML& pic = data.AddChild("pic:pic");
  pic.AddAttrURI("xmlns:pic", "/drawingml/2006/picture");
  TXML& nv = pic.AddChild("pic:nvPicPr");
  describe(nv.AddChild("pic:cNvPr"), "0");
  nv.AddChild("pic:cNvPicPr");
  TXML& fill = pic.AddChild("pic:blipFill");
  TXML& blip = fill.AddChild("a:blip");
  blip.AddAttr("r:embed", embed);
  // The blip's own embed already points to the PNG rendition; the extension adds the SVG to it.
  if (shape->Picture && shape->Picture->Kind == pkSVG) WriteSvgExtension(*shape->Picture, blip);
  fill.AddChild("a:srcRect");
  fill.AddChild("a:stretch").AddChild("a:fillRect");
  TXML& sp = pic.AddChild("pic:spPr");
  sp.AddAttr("bwMode", "auto");
  TXML& xfrm = sp.AddChild("a:xfrm");
  TXML& off = xfrm.AddChild("a:off");
  off.AddAttr("x", "0");
  off.AddAttr("y", "0");
  TXML& ext = xfrm.AddChild("a:ext");
  // The same cx and cy as in wp:extent, so the picture fills its frame exactly.
  ext.AddAttrInt("cx", cx);
  ext.AddAttrInt("cy", cy);
  sp.AddChild("a:prstGeom").AddAttr("prst", "rect");
  // Fetches the a:prstGeom just added, so nothing may be added to sp between the two lines.
  sp.Child(sp.Count - 1)->AddChild("a:avLst");
  sp.AddChild("a:noFill");
  // The extent holds only the resulting size, so the flag itself is kept in a marker of its own.
  if (p.AltScaleFlag) AddMarker(box, "zex:zoomToFitPage", u"1");
}
