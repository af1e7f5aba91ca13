/*
 * Stores a shape's drawing properties and turns them into geometry: its place on the page, the
 * area text keeps clear of, and the result of a handle drag. Properties are sorted id and value
 * pairs, and a table of names and defaults answers for ids that are not stored. GetPageRect goes
 * from stored offsets to a page rectangle and PageRectToOffsets goes back, so the two must change
 * together. Wrap bounds, wrap region and handles derive from Current, the laid-out rectangle in
 * twips. The wrap region is cached under a flag that must be cleared when size, polygon or wrap
 * type changes.
 */
#include "document/Shapes.h"

#include <algorithm>
#include <cstdio>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/SettingsStandIn.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Streams.h"

namespace {

// The third column is what GetProp returns for an id that is not stored, and the value SetProp
// takes as a request to remove the pair. Where it is kShapeNone, a plain 0 is therefore stored and
// stays distinct from "not set".
const std::vector<TShapePropName> kKnown = {
    {spShapeType, "shapeType", kShapeNone},
    {spLockAspectRatio, "fLockAspectRatio", 0},
    {spPib, "pib", kShapeNone},
    {spFillColor, "fillColor", 0xFFFFFF},
    {spFilled, "fFilled", kShapeNone},
    {spLine, "fLine", kShapeNone},
    {spDescription, "wzDescription", kShapeNone},
    {spWrapPolygonVertices, "pWrapPolygonVertices", kShapeNone},
    {spWrapDistLeft, "dxWrapDistLeft", 114305},
    {spWrapDistTop, "dyWrapDistTop", 0},
    {spWrapDistRight, "dxWrapDistRight", 114305},
    {spWrapDistBottom, "dyWrapDistBottom", 0},
    {spPosH, "posh", 0},
    {spPosRelH, "posrelh", 2},
    {spPosV, "posv", 0},
    {spPosRelV, "posrelv", 2},
    {spPctHR, "pctHR", kShapeNone},
    {spAlignHR, "alignHR", 0},
    {spHeightHR, "dxHeightHR", kShapeNone},
    {spWidthHR, "dxWidthHR", kShapeNone},
    {spLayoutInCell, "fLayoutInCell", 1},
    {spStandardHR, "fStandardHR", kShapeNone},
    {spNoShadeHR, "fNoshadeHR", kShapeNone},
    {spHorizRule, "fHorizRule", kShapeNone},
    {spBehindDocument, "fBehindDocument", 0},
};

// English Metric Units to a twip.
constexpr int32_t kEmuPerTwip = 635;
// The smallest size a resize leaves, twips.
constexpr int32_t kMinShapeSide = 72;
// Pixel size of a metafile or image to twips at layout's 96 pixels per inch.
constexpr int32_t kTwipsPerPixel = 15;

// A shape without a document counts as being in the ordinary view.
bool SpecialView(const TShape& s) { return s.Doc && s.Doc->ViewKind != 0; }

}  // namespace

const std::vector<TShapePropName>& KnownShapeProps() { return kKnown; }

// Returns nullptr for an id outside the table. A found entry lives in the static table, so the
// pointer may be kept.
const TShapePropName* FindShapeProp(int32_t id) {
  for (const TShapePropName& p : kKnown)
    if (p.Id == id) return &p;
  return nullptr;
}

// The corners run from the top right by way of the bottom to the top left, and the outline is left
// open. HasCustomWrapPolygon compares against exactly this order.
const std::vector<TPoint>& DefaultWrapPolygon() {
  static const std::vector<TPoint> square = {
      {kWrapPolygonSpan, 0}, {kWrapPolygonSpan, kWrapPolygonSpan}, {0, kWrapPolygonSpan}, {0, 0}};
  return square;
}

// ---------------------------------------------------------------------------------------------
// TShapeProps

bool TShapeProps::IsEqual(const TShapeProps& o) const {
  // Pairs are compared as stored, not by effective value: fLockAspectRatio stored as 0 differs
  // from the same property left out, although GetProp returns 0 for both.
  return NaturalWidth == o.NaturalWidth && NaturalHeight == o.NaturalHeight && ScaleX == o.ScaleX &&
         ScaleY == o.ScaleY && AltScaleFlag == o.AltScaleFlag && AltScale == o.AltScale && WrapType == o.WrapType &&
         WrapSide == o.WrapSide && WrapPolygon == o.WrapPolygon && ZOrder == o.ZOrder && Rect == o.Rect &&
         Description == o.Description && Pairs == o.Pairs;
}

// Tells whether a pair is stored, whatever its value. A property at its default usually has no
// pair, so this can be false while GetProp still returns a usable number.
bool TShapeProps::HasProp(int32_t id) const {
  return std::any_of(Pairs.begin(), Pairs.end(), [&](const auto& p) { return p.first == id; });
}

// Searches from the back, so the later pair wins if an id is there twice. Without a pair the
// table's default is returned, and kShapeNone for an id the table does not know.
int32_t TShapeProps::GetProp(int32_t id) const {
  for (auto it = Pairs.rbegin(); it != Pairs.rend(); ++it)
    if (it->first == id) return it->second;
  const TShapePropName* known = FindShapeProp(id);
  return known ? known->Default : kShapeNone;
}

// Setting spPosRelH to 2, its default, erases the pair, and GetProp goes on returning 2. For an id
// outside the table, kShapeNone is the removing value.
void TShapeProps::SetProp(int32_t id, int32_t value) {
  const TShapePropName* known = FindShapeProp(id);
  const int32_t def = known ? known->Default : kShapeNone;
  // A default value removes the pair; these two are stored whatever their value.
  const bool remove = value == def && id != spLockAspectRatio && id != spLayoutInCell;
  for (size_t i = 0; i < Pairs.size(); ++i)
    if (Pairs[i].first == id) {
      if (remove)
        RemoveProp(id);
      else
        Pairs[i].second = value;
      return;
    }
  if (remove) return;
  // Inserting before the first id that is not smaller keeps Pairs sorted, the order WriteRtfProps
  // writes them in.
  auto at = std::find_if(Pairs.begin(), Pairs.end(), [&](const auto& p) { return p.first >= id; });
  Pairs.insert(at, {id, value});
}

void TShapeProps::RemoveProp(int32_t id) {
  std::erase_if(Pairs, [&](const auto& p) { return p.first == id; });
}

// Fewer than three points enclose no area, so such a polygon is treated as if there were none.
bool TShapeProps::HasCustomWrapPolygon() const {
  return WrapPolygon.size() >= 3 && WrapPolygon != DefaultWrapPolygon();
}

// Ids without a table name are skipped, since the output needs a name. The pair (911, 2) comes out
// with the name posh and the value 2.
void TShapeProps::WriteRtfProps(std::string& out) const {
  for (const auto& [id, value] : Pairs)
    if (const TShapePropName* known = FindShapeProp(id))
      out += "{\\sp{\\sn " + std::string(known->Name) + "}{\\sv " + std::to_string(value) + "}}";
}

// Converts position and size between the two forms but leaves WrapType alone, so the caller has to
// set that itself. Going to floating reads shape.Current, which must therefore hold a laid-out
// rectangle.
void TShapeProps::SetFloating(TShape& shape, bool floating) {
  if (floating) {
    // The old type is taken out first so that the id is not stored twice. The new pair goes to the
    // front because 1 is the lowest id in the table.
    RemoveProp(spShapeType);
    Pairs.insert(Pairs.begin(), {spShapeType, kPictureFrameShapeType});
    // The picture where the inline code showed it: its laid-out place relative to the line's
    // box and the paragraph's indent, the bottom on the baseline.
    int32_t w = MulDiv(NaturalWidth, ScaleX, 100), h = MulDiv(NaturalHeight, ScaleY, 100);
    Rect.left = shape.Current.left;
    Rect.top = shape.Current.bottom - h;
    Rect.right = Rect.left + w;
    Rect.bottom = Rect.top + h;
    // An explicit horizontal position is kept. Otherwise paragraph alignment 1 becomes posh 2
    // (centred), 2 becomes 3 (right), and the rest give 0, which places the shape by its offset.
    if (!HasProp(spPosH)) {
      int32_t align = shape.Par ? shape.Par->Format.Get(TParFormat::Alignment) : 0;
      SetProp(spPosH, align == 1 ? 2 : align == 2 ? 3 : 0);
    }
    if (!HasProp(spPosV)) SetProp(spPosV, 0);
    // The pair is inserted by hand because 2 is the default and SetProp would drop it. Stored this
    // way it is seen by HasProp and written by WriteRtfProps.
    if (!HasProp(spPosRelH)) Pairs.insert(std::find_if(Pairs.begin(), Pairs.end(), [](auto& p) { return p.first >= spPosRelH; }), {spPosRelH, 2});
    if (!HasProp(spPosRelV)) Pairs.insert(std::find_if(Pairs.begin(), Pairs.end(), [](auto& p) { return p.first >= spPosRelV; }), {spPosRelV, 2});
    if (!HasProp(spLayoutInCell)) SetProp(spLayoutInCell, 1);
    // From here on GetScale reports ScaleX and ScaleY, the scales the rectangle above was computed
    // with.
    AltScaleFlag = 0;
    return;
  }
  // Back to inline: the properties in the table go, horizontal rule and position settings
  // included, except the aspect lock. Ids the table does not know are kept.
  std::erase_if(Pairs, [](const auto& p) { return p.first != spLockAspectRatio && FindShapeProp(p.first); });
  TPoint natural{kMetafileFallbackSide, kMetafileFallbackSide};
  if (shape.Picture && shape.Picture->HasData()) {
    try {
      natural = shape.Picture->NaturalPixelSize();
    } catch (const std::exception&) {
      // An unreadable picture keeps the fallback size.
    }
  }
  // At least one pixel per side keeps the natural size above zero, as it is the divisor of the
  // scales below.
  NaturalWidth = std::max(1, natural.x) * kTwipsPerPixel;
  NaturalHeight = std::max(1, natural.y) * kTwipsPerPixel;
  // The floating size survives as a scale: a picture 200 pixels wide is 3000 twips, so a rectangle
  // 1500 twips wide gives ScaleX 50. Without a rectangle the old scales stay.
  if (HasRect()) {
    ScaleX = MulDiv(Rect.right - Rect.left, 100, NaturalWidth);
    ScaleY = MulDiv(Rect.bottom - Rect.top, 100, NaturalHeight);
  }
  // Must come after the scales are taken from Rect. It also makes HasRect false for the inline
  // shape.
  ClearRect();
}

// ---------------------------------------------------------------------------------------------
// TShape

TShape::TShape(TDoc* doc) : Doc(doc), Picture(std::make_unique<TDocGraphic>(this)) {
  Props.SetProp(spShapeType, kPictureFrameShapeType);
}

// Defined here because the header only declares TDocGraphic, and unique_ptr needs the complete
// type to delete it.
TShape::~TShape() = default;

// For the three size and percentage properties being stored is enough, even with value 0.
// fHorizRule has to be stored and positive.
bool TShape::IsHorizontalRule() const {
  return Props.HasProp(spPctHR) || Props.HasProp(spHeightHR) || Props.HasProp(spWidthHR) ||
         (Props.HasProp(spHorizRule) && Props.GetProp(spHorizRule) > 0);
}

int32_t TShape::GetWrapType() const {
  int32_t t = Props.WrapType;
  if (SpecialView(*this) && t != 0 && t != 1) return 2;
  return t;
}

// Reads the stored wrap type, not GetWrapType, so a tight or through shape with its own polygon
// counts here in either kind of view.
bool TShape::IsBehindOrContoured() const {
  return Props.GetProp(spBehindDocument) != 0 ||
         ((Props.WrapType == 4 || Props.WrapType == 5) && Props.HasCustomWrapPolygon());
}

// When the flag is set, AltScale replaces both scales, which are otherwise independent of each
// other.
void TShape::GetScale(int32_t& x, int32_t& y) const {
  if (Props.AltScaleFlag) {
    x = y = Props.AltScale;
  } else {
    x = Props.ScaleX;
    y = Props.ScaleY;
  }
}

int32_t TShape::ScaledWidth() const {
  int32_t x, y;
  GetScale(x, y);
  return MulDiv(Props.NaturalWidth, x, 100);
}

int32_t TShape::ScaledHeight() const {
  int32_t x, y;
  GetScale(x, y);
  return MulDiv(Props.NaturalHeight, y, 100);
}

// Division drops part pixels, and the lower limit turns a zero size into 1 x 1. A natural width of
// 100000 twips gives 6666 pixels and is cut to 4000.
TPoint TShape::GetBitmapSize() const {
  TPoint p{Props.NaturalWidth / kTwipsPerPixel, Props.NaturalHeight / kTwipsPerPixel};
  p.x = std::clamp(p.x, 1, 4000);
  p.y = std::clamp(p.y, 1, 4000);
  return p;
}

// Only ever shrinks. A natural size of 12000 x 6000 in a maximum of 9000 x 9000 gives 75 and 150
// per cent, so with the cap of 100 the scale is 75. Both directions get it, but only if ScaleX was
// larger.
void TShape::FitScale(TPoint maximum, bool force) {
  if (!force && !SettingShrinkLargePictures()) return;
  // The natural sides are divisors below, so a shape whose size is not known yet is left as it is.
  if (Props.NaturalWidth <= 0 || Props.NaturalHeight <= 0) return;
  int32_t scale = std::min({100, MulDiv(maximum.x, 100, Props.NaturalWidth), MulDiv(maximum.y, 100, Props.NaturalHeight)});
  if (scale < Props.ScaleX) Props.ScaleX = Props.ScaleY = scale;
}

// An unset fill colour gives white, the table's default. The mask keeps the 24 colour bits and
// drops whatever lies above them.
void TShape::MakeSolidPicture() {
  TPNGImage png(1, 1, pf24bit);
  png.SetPixel(0, 0, static_cast<TColor>(Props.GetProp(spFillColor)) & 0xFFFFFF);
  TMemoryStream stream;
  png.SaveToStream(stream);
  // The new picture is completed before it replaces the old one, so an exception on the way leaves
  // the shape with the picture it had.
  auto picture = std::make_unique<TDocGraphic>(this);
  picture->AssignBytes(stream.Memory(), static_cast<size_t>(stream.GetSize()));
  picture->Kind = pkPNG;
  Picture = std::move(picture);
}

// An anchor field takes precedence, and if its range cannot be found the call fails instead of
// falling back to Par and Pos. The outputs mean something only when the result is true.
bool TShape::AnchorPos(int32_t& par, int32_t& offset) const {
  if (AnchorField && Doc) {
    TTextRange r;
    if (!Doc->CopyFieldRange(AnchorField, r)) return false;
    par = r.Start.Pos.Par;
    offset = r.Start.Pos.Offset;
    return true;
  }
  if (!Par || !Doc) return false;
  par = Par->GetIndex();
  offset = Pos;
  return par >= 0;
}

// Resolves the references that swap sides between odd and even pages into fixed margins, 4 for
// left or top and 5 for right or bottom. On page 3 a posrelh of 6 becomes 4, on page 2 it becomes
// 5. The vertical pair runs the other way round: on page 3 a posrelv of 6 becomes 5.
void TShape::NormalizeRelativeTo(const TShapePageBox& box, int32_t& posrelh, int32_t posv, int32_t& posrelv) const {
  const bool odd = box.PageNumber % 2 != 0;
  if (posrelh == 6) posrelh = odd ? 4 : 5;
  else if (posrelh == 7) posrelh = odd ? 5 : 4;
  if (posrelv == 6) posrelv = odd ? 5 : 4;
  else if (posrelv == 7) posrelv = odd ? 4 : 5;
  // Relative to the margin in text that runs on across pages: an absolute or top position is on
  // the page where the paragraph starts, else below the top margin.
  if (posrelv == 0 && (posv == 0 || posv == 1)) posrelv = box.ParStartsOnPage ? 1 : 4;
}

void TShape::GetPageRect(const TRect& offsets, const TShapePageBox& box, TRect& out, const TShapeProps* props) {
  const TShapeProps& P = props ? *props : Props;
  // The size is taken from the offsets and passes through unchanged; everything below decides only
  // left and top.
  const int32_t w = offsets.right - offsets.left, h = offsets.bottom - offsets.top;
  int32_t posh = P.GetProp(spPosH), relh = P.GetProp(spPosRelH);
  int32_t posv = P.GetProp(spPosV), relv = P.GetProp(spPosRelV);
  const bool special = SpecialView(*this);
  if (!special && !box.InTableCell) NormalizeRelativeTo(box, relh, posv, relv);
  // In a table cell or the other view the shape is measured from the column and the anchor line,
  // whatever reference is stored.
  if (box.InTableCell || special) relh = relv = 2;
  const int32_t W = box.PageWidth, ML = box.MarginLeft, MR = box.MarginRight;
  const int32_t H = box.PageHeight, TT = box.TextTop, TB = box.TextBottom, PT = box.PageTop, PB = box.PageBottom;
  const int32_t x = offsets.left, y = offsets.top;
  if (special && posh == 0) {
    // The nearest of the left edge, the centre and the right edge decides the alignment.
    const int32_t cw = box.ColumnWidth;
    // With a column of 9360, a width of 2000 and x at 7000 the distances are 7000, 3320 and 360,
    // so the shape is right-aligned. On a tie left wins over centre, and centre over right.
    const int32_t dl = std::abs(x), dc = std::abs(x + w / 2 - cw / 2), dr = std::abs(x + w - cw);
    posh = dl <= dc && dl <= dr ? 1 : dc <= dr ? 2 : 3;
    EffectiveAlignment = static_cast<uint8_t>(posh);
  }
  int32_t left = 0;
  // References above 5 count as 5. A reference of 3 has no test of its own below and so takes the
  // last branch, the same as 2.
  if (relh >= 4) relh = std::min(relh, int32_t{5});
  switch (posh) {
    case 1:
      left = relh == 0 ? ML : relh == 1 ? ML - w : relh == 4 ? 0 : relh == 5 ? W - MR
                                                                                : (special ? 0 : box.ParLeftIndent) + box.ColumnX;
      break;
    case 2:
      // On a page 12240 wide with margins of 1440, a shape 2000 wide lands at 5120 relative to the
      // margins, (12240 - 2000) / 2, and also in a column of 9360 at 1440, (9360 - 2000) / 2 +
      // 1440.
      left = relh == 0 ? (W + ML - MR - w) / 2
             : relh == 1 ? (W - w) / 2
             : relh == 4 ? (ML - w) / 2
             : relh == 5 ? W - (MR - w) / 2 - w
                         : (box.ColumnWidth - w) / 2 + box.ColumnX;
      break;
    case 3:
      left = relh == 0 ? W - MR - w
             : relh == 1 ? W - MR
             : relh == 4 ? ML - w
             : relh == 5 ? W - w
                         : box.ColumnWidth - w - (special && !box.InTableCell ? 0 : box.ParRightIndent) + box.ColumnX;
      break;
    default:
      // Other posh values place the shape by its stored offset, measured from the left edge of the
      // chosen reference.
      left = relh == 0 ? x + ML : relh == 1 ? x : relh == 4 ? x : relh == 5 ? x + W - MR : x + box.ColumnX;
      break;
  }
  if (relv >= 4) relv = std::min(relv, int32_t{5});
  // Vertical zero for shapes that move with the text: the top of the anchor's line in page
  // coordinates.
  const int32_t anchorOffsets = box.BoxOffsetY + box.LineTop;
  int32_t top = 0;
  switch (posv) {
    case 1:
      // Reference 0 uses the section's text margins, while 4 and 5 use the page's own margins,
      // which can differ from them.
      top = relv == 0 ? TT : relv == 1 ? 0 : relv == 4 ? 0 : relv == 5 ? H - PB : anchorOffsets;
      break;
    case 2:
      top = relv == 0 ? (TT + H - TB - h) / 2
            : relv == 1 ? (H - h) / 2
            : relv == 4 ? (PT - h) / 2
            : relv == 5 ? H - (PB - h) / 2 - h
                        : box.AnchorBoxY - h / 2 + anchorOffsets;
      break;
    case 3:
      top = relv == 0 ? H - TB - h : relv == 1 ? H - h : relv == 4 ? PT - h : relv == 5 ? H - h : -h + anchorOffsets;
      break;
    default:
      top = relv == 0 ? y + TT : relv == 1 ? y : relv == 4 ? y : relv == 5 ? y + H - PB : y + anchorOffsets;
      break;
  }
  out = TRect{left, top, left + w, top + h};
}

// The inverse of GetPageRect, used to store where an edit put the shape. It may change the
// relative-to properties of P, so the offsets are valid only together with those properties.
void TShape::PageRectToOffsets(const TRect& onPage, const TShapePageBox& box, TRect& out, TShapeProps* props) {
  TShapeProps& P = props ? *props : Props;
  if (P.GetProp(spPosRelH) == 3) P.SetProp(spPosRelH, 2);
  if (P.GetProp(spPosRelV) == 3) P.SetProp(spPosRelV, 2);
  if (box.InTableCell) {
    P.SetProp(spPosRelH, 2);
    P.SetProp(spPosRelV, 2);
  }
  // The page rectangle of the zero offsets with the same size is the reference point.
  TRect zero{0, 0, onPage.right - onPage.left, onPage.bottom - onPage.top}, base;
  GetPageRect(zero, box, base, &P);
  // An aligned axis gets offset 0 because the alignment alone decides the position. Otherwise a
  // left edge at 3440 in a column starting at 1440 gives base 1440 and offset 2000, which
  // GetPageRect turns back into 3440.
  const int32_t dx = P.GetProp(spPosH) == 0 ? onPage.left - base.left : 0;
  const int32_t dy = P.GetProp(spPosV) == 0 ? onPage.top - base.top : 0;
  out = TRect{dx, dy, dx + zero.right, dy + zero.bottom};
}

// Applies to shapes positioned against the anchor's text (2 or 3) and not yet marked Placed. Those
// measured from the page or a margin stay where they are when text moves.
void TShape::ShiftVertically(int32_t delta) {
  if (Placed) return;
  const int32_t relv = Props.GetProp(spPosRelV);
  if (relv != 2 && relv != 3) return;
  Current.top += delta;
  Current.bottom += delta;
}

// Starts from the shape's own rectangle, so polygon points inside change nothing and points beyond
// 0..21600 widen the result.
void TShape::GetWrapBounds(TRect& out) const {
  out = Current;
  const int32_t w = Current.right - Current.left, h = Current.bottom - Current.top;
  for (const TPoint& p : Props.WrapPolygon) {
    // The product needs 64 bits: 21600 times a width of 100000 already exceeds the 32-bit range.
    const int32_t x = Current.left + static_cast<int32_t>(int64_t{p.x} * w / kWrapPolygonSpan);
    const int32_t y = Current.top + static_cast<int32_t>(int64_t{p.y} * h / kWrapPolygonSpan);
    out.left = std::min(out.left, x);
    out.right = std::max(out.right, x);
    out.top = std::min(out.top, y);
    out.bottom = std::max(out.bottom, y);
  }
}

std::vector<TPoint> TShape::GetWrapPolygonOnPage() const {
  TRect px;
  GetPixelRect(px);
  const std::vector<TPoint>& poly = Props.WrapPolygon.size() >= 3 ? Props.WrapPolygon : DefaultWrapPolygon();
  std::vector<TPoint> out;
  for (const TPoint& p : poly)
    out.push_back({px.left + static_cast<int32_t>(int64_t{p.x} * px.Width() / kWrapPolygonSpan),
                   px.top + static_cast<int32_t>(int64_t{p.y} * px.Height() / kWrapPolygonSpan)});
  // Repeats the first point to close the outline. The list is not empty here, since fewer than
  // three stored points fall back to the default polygon.
  out.push_back(out.front());
  return out;
}

// The rectangles are relative to the shape's top left corner, so moving the shape leaves them
// valid while resizing it does not. The reference points at the member and changes with the next
// rebuild.
const std::vector<TRect>& TShape::GetWrapRegion() {
  if (Flags & sfWrapRegionValid) return WrapRegion;
  WrapRegion.clear();
  const int32_t w = Current.right - Current.left, h = Current.bottom - Current.top;
  const std::vector<TPoint>& poly = Props.WrapPolygon.size() >= 3 ? Props.WrapPolygon : DefaultWrapPolygon();
  // The region is built in units of 8 twips, which keeps it to a few rectangles.
  std::vector<TPoint> scaled;
  // A point at 21600 on a shape 1600 twips wide becomes 200 units.
  for (const TPoint& p : poly)
    scaled.push_back({static_cast<int32_t>(int64_t{p.x} * w / (kWrapPolygonSpan * 8)),
                      static_cast<int32_t>(int64_t{p.y} * h / (kWrapPolygonSpan * 8))});
  TRegion region = TRegion::FromPolygon(scaled.data(), static_cast<int>(scaled.size()), pfmWinding);
  std::vector<TRect> rects = region.Rects();
  std::vector<TRect> merged;
  TRect first{};  // the first band of the rectangle being merged into
  for (const TRect& r : rects) {
    // A thin band joins the one above it when their sides are nearly the same. The sides are
    // compared with the first band of the group, so that a slope does not melt into one block.
    if (!merged.empty()) {
      TRect& m = merged.back();
      // In twips: each side may differ by up to 32 from the group's first band, and the joining
      // band may be at most 32 high.
      if (m.bottom == r.top && std::abs(first.left - r.left) <= 4 && std::abs(first.right - r.right) <= 4 &&
          r.bottom - r.top <= 4) {
        m.left = std::min(m.left, r.left);
        m.right = std::max(m.right, r.right);
        m.bottom = r.bottom;
        continue;
      }
    }
    merged.push_back(r);
    first = r;
  }
  if (Props.WrapType == 4) {
    // Tight: text does not enter the concave parts between pieces beside each other.
    std::vector<TRect> bridged;
    for (const TRect& r : merged) {
      // Pieces that share some height are replaced by their bounding box: 0..50 and 80..120 in the
      // same band become 0..120. Pieces that merely touch at top and bottom stay separate.
      if (!bridged.empty() && bridged.back().top < r.bottom && r.top < bridged.back().bottom) {
        TRect& b = bridged.back();
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.top = std::min(b.top, r.top);
        b.bottom = std::max(b.bottom, r.bottom);
        continue;
      }
      bridged.push_back(r);
    }
    merged = std::move(bridged);
  }
  for (TRect& r : merged) r = TRect{r.left * 8, r.top * 8, r.right * 8, r.bottom * 8};
  WrapRegion = std::move(merged);
  // Set last, once WrapRegion holds the finished list in twips.
  Flags |= sfWrapRegionValid;
  return WrapRegion;
}

// Works with the effective type from GetWrapType, so the view matters. Side distances apply to
// types 2, 4 and 5, top and bottom distances to 1 and 2.
void TShape::ApplyWrapDistances(TRect& rect, const TRect& column) const {
  const int32_t type = GetWrapType();
  if (type == 2 || type == 4 || type == 5) {
    // Distances are stored in EMU: the default 114305 / 635 gives 180 twips.
    rect.left -= Props.GetProp(spWrapDistLeft) / kEmuPerTwip;
    rect.right += Props.GetProp(spWrapDistRight) / kEmuPerTwip;
  }
  if (type == 1 || type == 2) {
    rect.top -= Props.GetProp(spWrapDistTop) / kEmuPerTwip;
    rect.bottom += Props.GetProp(spWrapDistBottom) / kEmuPerTwip;
  }
  // Text stands only above and below, so the rectangle takes the full column width.
  if (type == 1) {
    rect.left = column.left;
    rect.right = column.right;
  } else if (type == 2 || type == 4 || type == 5) {
    // Text is kept off a side by stretching the rectangle over it. For side 3 in a column 0..9360,
    // a shape at 6000..8000 has 6000 free on the left and 1360 on the right, so its right edge
    // goes to 9360. Equal room blocks the left.
    switch (Props.WrapSide) {
      case 1:
        rect.right = column.right;
        break;
      case 2:
        rect.left = 0;
        break;
      case 3:
        // Text goes to the larger side: the rectangle takes the smaller one.
        if (rect.left - column.left > column.right - rect.right)
          rect.right = column.right;
        else
          rect.left = column.left;
        break;
      default:
        break;
    }
  }
}

void TShape::GetPixelRect(TRect& out) const {
  if (Doc)
    Doc->TwipsRectToPixels(Current, out);
  else
    out = TRect{Current.left / kTwipsPerPixel, Current.top / kTwipsPerPixel, Current.right / kTwipsPerPixel,
                Current.bottom / kTwipsPerPixel};
}

void TShape::GetHandles(TShapeHandles& out) const {
  out = TShapeHandles{};
  TRect r;
  GetPixelRect(r);
  const int32_t hs = kShapeHandleSize, half = hs / 2;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Slots keep their fixed numbers, so a handle's index does not depend on how many exist. With
  // corners alone Count is 4, but the slots used are 1, 3, 6 and 8.
  auto put = [&](int i, int32_t x, int32_t y) {
    out.Handles[i] = TRect{x - half, y - half, x - half + hs, y - half + hs};
    ++out.Count;
  };
  put(1, r.left, r.top);
  put(3, r.right, r.top);
  put(6, r.left, r.bottom);
  put(8, r.right, r.bottom);
  // Middle handles need a side of at least 24 pixels, so that they do not crowd the corners. A
  // shape 20 wide and 30 high gets 4 and 5 but not 2 and 7, six in all.
  if (r.Width() >= 3 * hs) {
    put(2, cx, r.top);
    put(7, cx, r.bottom);
  }
  if (r.Height() >= 3 * hs) {
    put(4, r.left, cy);
    put(5, r.right, cy);
  }
}

void TShape::ResizeByHandle(int handle, int32_t dx, int32_t dy, TRect& rect) const {
  const bool movesLeft = handle == 1 || handle == 4 || handle == 6;
  const bool movesRight = handle == 3 || handle == 5 || handle == 8;
  const bool movesTop = handle >= 1 && handle <= 3;
  const bool movesBottom = handle >= 6 && handle <= 8;
  // At least 1, because both sides serve as divisors when the aspect ratio is kept.
  const int32_t w0 = std::max(1, rect.right - rect.left), h0 = std::max(1, rect.bottom - rect.top);
  int32_t w = w0 + (movesLeft ? -dx : movesRight ? dx : 0);
  int32_t h = h0 + (movesTop ? -dy : movesBottom ? dy : 0);
  // Dragging past the opposite edge stops at the smallest size and does not flip the shape.
  w = std::max(w, kMinShapeSide);
  h = std::max(h, kMinShapeSide);
  const bool corner = handle == 1 || handle == 3 || handle == 6 || handle == 8;
  // Side handles may distort even a locked shape. Dragging corner 8 of a 1000 x 500 shape by 1000
  // and 100 gives 2000 x 600; the width grew by the larger factor, so the height becomes 1000.
  if (corner && Props.GetProp(spLockAspectRatio)) {
    // Both directions take the larger factor.
    if (int64_t{w} * h0 >= int64_t{h} * w0)
      h = std::max(kMinShapeSide, MulDiv(h0, w, w0));
    else
      w = std::max(kMinShapeSide, MulDiv(w0, h, h0));
  }
  // The edge opposite the handle stays fixed. An axis the handle does not move keeps its edges,
  // and the size computed for it is dropped.
  if (movesLeft) rect.left = rect.right - w;
  if (movesRight) rect.right = rect.left + w;
  if (movesTop) rect.top = rect.bottom - h;
  if (movesBottom) rect.bottom = rect.top + h;
}

void TShape::Draw(const TPictureDrawParams& params) {
  if (Picture) Picture->Draw(params);
}

// ---------------------------------------------------------------------------------------------
// What the list code reads of picture bullets

int32_t ShapePictureHeight(const TShape& shape) { return shape.Props.NaturalHeight; }

WideString ShapeFileName(const TShape& shape) { return shape.Picture ? shape.Picture->FileName : WideString(); }

void SetShapeScales(TShape& shape, int32_t scaleX, int32_t scaleY) {
  shape.Props.ScaleX = scaleX;
  shape.Props.ScaleY = scaleY;
  // Makes the next GetWrapRegion call rebuild its rectangles from Current.
  shape.InvalidateWrapRegion();
}
