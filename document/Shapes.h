// Shapes: pictures placed in a document, inline (a shape code in a paragraph) or floating
// (anchored by a kind-7 field and positioned on the page), with their drawing properties,
// positions and wrapping; and the pictures they show (TDocGraphic).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "document/Objects.h"
#include "platform/gfx/GfxTypes.h"

class TBox;
class TDoc;
class TDocGraphic;
struct TPictureDrawParams;
class TField;
class TPar;

// Drawing property ids (the Office drawing format's) the program knows by name.
enum TShapePropId : int32_t {
  spShapeType = 1,
  spLockAspectRatio = 120,
  spPib = 260,
  spFillColor = 385,
  spFilled = 443,
  spLine = 508,
  spDescription = 897,
  spWrapPolygonVertices = 899,
  spWrapDistLeft = 900,
  spWrapDistTop = 901,
  spWrapDistRight = 902,
  spWrapDistBottom = 903,
  spPosH = 911,
  spPosRelH = 912,
  spPosV = 913,
  spPosRelV = 914,
  spPctHR = 915,
  spAlignHR = 916,
  spHeightHR = 917,
  spWidthHR = 918,
  spLayoutInCell = 944,
  spStandardHR = 946,
  spNoShadeHR = 947,
  spHorizRule = 948,
  spBehindDocument = 954,
};
// The value of an unset property and of an unset rectangle edge.
constexpr int32_t kShapeNone = INT32_MIN;
// The picture-frame shape type every new shape gets.
constexpr int32_t kPictureFrameShapeType = 75;
// Wrap polygon coordinates run 0..21600 across the shape.
constexpr int32_t kWrapPolygonSpan = 21600;

struct TShapePropName {
  int32_t Id;
  const char* Name;
  int32_t Default;
};
// The known properties in id order.
const std::vector<TShapePropName>& KnownShapeProps();
const TShapePropName* FindShapeProp(int32_t id);

// Size, scale, wrapping, z-order, position offsets and the drawing properties of a shape.
class TShapeProps {
 public:
  // (id, value) sorted by id.
  std::vector<std::pair<int32_t, int32_t>> Pairs;
  WideString Description;
  int32_t NaturalWidth = 0, NaturalHeight = 0;  // twips
  int32_t ScaleX = 100, ScaleY = 100;           // per cent
  uint8_t AltScaleFlag = 0;
  int32_t AltScale = 100;
  // 0 inline; floating: 1 top and bottom, 2 square, 3 none, 4 tight, 5 through.
  int32_t WrapType = 0;
  // 0 both sides, 1 left only, 2 right only, 3 the larger side.
  int32_t WrapSide = 0;
  std::vector<TPoint> WrapPolygon;
  int32_t ZOrder = 0;
  TRect Rect{kShapeNone, kShapeNone, kShapeNone, kShapeNone};

  bool IsEqual(const TShapeProps& other) const;
  void Assign(const TShapeProps& other) { *this = other; }
  bool HasProp(int32_t id) const;
  int32_t GetProp(int32_t id) const;
  void SetProp(int32_t id, int32_t value);
  void RemoveProp(int32_t id);
  bool HasRect() const { return Rect.left != kShapeNone; }
  void ClearRect() { Rect = TRect{kShapeNone, kShapeNone, kShapeNone, kShapeNone}; }
  bool HasCustomWrapPolygon() const;
  // "{\sp{\sn name}{\sv value}}" for every known pair in order.
  void WriteRtfProps(std::string& out) const;
  // Inline to floating and back (see TShape for the geometry it reads).
  void SetFloating(TShape& shape, bool floating);
};

// Flags of TShape::Flags.
enum TShapeFlag : uint8_t {
  sfDeleted = 1,          // its code or anchor field is out of the text (kept for undo)
  sfLaidOut = 2,          // the layout placed it since its last change
  sfNotInZOrder = 4,
  sfWrapRegionValid = 8,
};

// What a shape's page rectangle is measured against: the page, its margins, the column and the
// anchor's paragraph and line, as the layout gives them (twips).
struct TShapePageBox {
  int32_t PageNumber = 1;  // from 1: odd pages are right-hand pages
  int32_t PageWidth = 12240, PageHeight = 15840;
  int32_t MarginLeft = 1440, MarginRight = 1440;  // of the text area
  int32_t TextTop = 1440, TextBottom = 1440;       // the section's top and bottom margins
  int32_t PageTop = 1440, PageBottom = 1440;       // the page's top and bottom margins
  int32_t ColumnX = 1440, ColumnWidth = 9360;      // the column's left edge on the page
  int32_t ParLeftIndent = 0, ParRightIndent = 0;
  int32_t BoxOffsetY = 0;   // the enclosing boxes' vertical offset up to the page
  int32_t LineTop = 0;      // the anchor line's top within them
  int32_t AnchorBoxY = 0;   // the anchor box's vertical offset (centred on the paragraph)
  bool InTableCell = false;
  bool ParStartsOnPage = true;  // the anchor paragraph starts on this page
};

// The records of a shape's eight resize handles (1 top-left ... 8 bottom-right); unused ones are
// empty.
struct TShapeHandles {
  TRect Handles[9];
  int32_t Count = 0;
};

constexpr int32_t kShapeHandleSize = 8;

class TShape : public THandled<TShape> {
 public:
  explicit TShape(TDoc* doc = nullptr);
  ~TShape() override;

  TDoc* Doc = nullptr;
  uint8_t Layer = 0;  // 0 body, 3 headers and footers
  uint8_t Flags = 0;
  std::unique_ptr<TDocGraphic> Picture;
  // The paragraph holding the code or anchor and its text position there.
  TPar* Par = nullptr;
  int32_t Pos = -1;
  TField* AnchorField = nullptr;
  TShapeProps Props;
  TRect Current{};  // as laid out, twips
  // The cell box a shape in a table was placed relative to, until its page turns Current into
  // page coordinates (layout's; nil otherwise).
  TBox* LayoutBox = nullptr;
  uint8_t Placed = 0;
  // Box painting's memory of the last paint: bit 0 the shape counted as selected, bit 1 its
  // selection frame was drawn.
  uint8_t PaintState = 0;
  // The rectangle on its page an edit (a move or a resize) gave the shape, for the layout that
  // places it next: left, top, right, bottom in twips; with width 0 only its top and bottom count,
  // with height 0 only its left and right; all 0 when there is none.
  int32_t LayoutWords[4] = {};
  // Where layout placed it last: the start of its anchor's line and the index of the page.
  int32_t AnchorLineStart = -1;
  int32_t AnchorPage = -1;
  uint8_t EffectiveAlignment = 0;
  std::vector<TRect> WrapRegion;

  bool IsDeleted() const { return Flags & sfDeleted; }
  void SetDeleted(bool on) { Flags = on ? (Flags | sfDeleted) : (Flags & ~sfDeleted); }
  bool IsFloating() const { return Props.WrapType != 0; }
  bool InZOrder() const { return IsFloating() && !(Flags & sfNotInZOrder); }
  bool IsHorizontalRule() const;
  bool IsBehindOrContoured() const;
  int32_t GetWrapType() const;
  void GetScale(int32_t& x, int32_t& y) const;
  // The natural size scaled, twips.
  int32_t ScaledWidth() const;
  int32_t ScaledHeight() const;
  // Natural size in pixels, each side at most 4000.
  TPoint GetBitmapSize() const;
  void FitScale(TPoint maximum, bool force);
  // Replaces the picture by a 1 x 1 PNG in the fill colour.
  void MakeSolidPicture();
  // The anchor field's range start, or the code's position.
  bool AnchorPos(int32_t& par, int32_t& offset) const;

  // Geometry.
  void NormalizeRelativeTo(const TShapePageBox& box, int32_t& posrelh, int32_t posv, int32_t& posrelv) const;
  // rect holds the offsets (the stored rectangle); out the rectangle on the page.
  void GetPageRect(const TRect& offsets, const TShapePageBox& box, TRect& out, const TShapeProps* props = nullptr);
  void PageRectToOffsets(const TRect& onPage, const TShapePageBox& box, TRect& out, TShapeProps* props = nullptr);
  void ShiftVertically(int32_t delta);
  void GetWrapBounds(TRect& out) const;
  std::vector<TPoint> GetWrapPolygonOnPage() const;
  const std::vector<TRect>& GetWrapRegion();
  void InvalidateWrapRegion() { Flags &= ~sfWrapRegionValid; }
  void ApplyWrapDistances(TRect& rect, const TRect& column) const;
  void GetPixelRect(TRect& out) const;
  void GetHandles(TShapeHandles& out) const;
  // The new rectangle of a drag of a handle (1 top-left ... 8 bottom-right) by dx, dy twips.
  void ResizeByHandle(int handle, int32_t dx, int32_t dy, TRect& rect) const;
  void Draw(const TPictureDrawParams& params);
};

// The default wrap polygon: (21600,0), (21600,21600), (0,21600), (0,0).
const std::vector<TPoint>& DefaultWrapPolygon();
