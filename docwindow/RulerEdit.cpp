// The rulers as editors: hit testing, the drags of margins, indents, tab stops and columns with
// their feedback, the apply on release, double clicks, hints and the pop-up menus.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Region.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/UiConsts.h"

namespace {

// Upper bound on the stops of one tab table: AddTabStopAt refuses to add another once the copied
// table already holds this many.
constexpr int32_t kMaxTabStops = 50;
// In twips (1440 to the inch), so an eighth of an inch. MouseMove keeps at least this much between
// opposite page margins, for the text's height as well as its width.
constexpr int32_t kLeastTextWidth = 180;
// Half an inch in twips. It bounds the two columns beside a gap whose centre is dragged, unless a
// column was already narrower when the drag began.
constexpr int32_t kLeastColumnWidth = 720;

// Right and bottom edges are excluded, so two rectangles that share an edge never both claim the
// same pixel.
bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// An undefined value stands for a setting with no single value, and it counts as 0 so that it can
// enter position arithmetic.
int32_t Value16(int16_t v) { return v == kUndefined16 ? 0 : v; }

// Just the address travels in the argument, so the object behind it has to stay alive while the
// operation runs.
TOpArg Arg(const void* p) { return reinterpret_cast<TOpArg>(p); }

}  // namespace

// ----- Hit testing ------------------------------------------------------------------------------

TRulerHit TRuler::HitTest(TPoint p) const {
  // The tests run from the broadest area to the finest and later matches overwrite earlier ones,
  // so the order of the statements is the priority. Moving a test changes what a click on
  // overlapping parts means.
  TRulerHit hit;
  // A zoom of 0 marks a state that still has to be rebuilt: CancelMode, MouseUp and DoubleClick
  // write it just before Refresh. No hit is reported from such a state.
  if (State.Zoom == 0) return hit;
  const TRulerMetrics& m = RulerMetrics();
  const TRulerLayout& l = Layout;
  // Both rulers share the code below through these two: one runs in the direction of the ruler,
  // the other across its thickness.
  const int32_t along = Vertical ? p.y : p.x, across = Vertical ? p.x : p.y;
  const bool inStrip = across >= m.StripOffset && across < m.StripOffset + m.StripThickness;
  // Grab records how far from the item's own position the mouse went down. MouseMove subtracts it,
  // so the item does not jump at the first move: a marker at 200 pressed at 203 gives 3, and
  // moving the mouse to 213 puts the marker at 210.
  auto set = [&](uint8_t kind, int32_t anchor) {
    hit.Kind = kind;
    hit.Grab = along - anchor;
  };
  const int32_t grab = m.ShortTick;
  if (Vertical) {
    if (State.HideWhiteSpace && !State.PlainText) return hit;
    if (Inside(TextStrip, p.x, p.y)) set(4, l.TextStart);
    if (Inside(LeftMarginStrip, p.x, p.y)) set(13, l.PageStart);
    if (Inside(RightMarginStrip, p.x, p.y)) set(15, l.PageEnd);
    // The zone for dragging a margin lies on the margin's side of the text edge. It comes after
    // the plain margin strips, so it wins over kind 13 where they overlap.
    if (inStrip && along >= l.TextStart - grab && along < l.TextStart) set(14, l.LeftMarginEnd);
    if (inStrip && along >= l.TextEnd && along < l.TextEnd + grab) set(16, l.RightMarginStart);
    return hit;
  }
  if (p.x < m.Thickness() && !Inside(TabSwitchBox, p.x, p.y)) set(12, 0);
  if (Inside(TextStrip, p.x, p.y)) set(4, l.TextStart);
  if (Inside(LeftMarginStrip, p.x, p.y)) set(2, l.PageStart);
  if (Inside(RightMarginStrip, p.x, p.y)) set(6, l.PageEnd);
  if (inStrip && along >= l.TextStart - grab && along < l.TextStart) set(3, l.LeftMarginEnd);
  if (inStrip && along >= l.TextEnd && along < l.TextEnd + grab) set(5, l.RightMarginStart);
  if (Inside(TabSwitchBox, p.x, p.y)) set(1, 0);
  // Margin hits count only when ViewKind is 0. Here the hit is emptied, while the cell test below
  // may still fill it again.
  if (State.ViewKind != 0 && (hit.Kind == 2 || hit.Kind == 3 || hit.Kind == 5 || hit.Kind == 6)) hit = TRulerHit{};
  // The search goes backwards and stops at the first match, so where rectangles overlap the one
  // with the highest index is taken.
  for (int32_t i = CellRectCount - 1; i >= 0; --i)
    if (Inside(CellRects[i], p.x, p.y)) {
      set(21, CellRects[i].left);
      hit.Index = i;
      break;
    }
  const TColumnSettings& cols = State.Columns;
  if (State.ViewKind == 0 && cols.Count > 1 && State.Column >= 0 && inStrip) {
    // A gap lies between two neighbours, so the last column has none. The reported index is that
    // of the column left of the gap, which lets MouseDown read column Index + 1.
    for (int32_t i = 0; i + 1 < cols.Count; ++i) {
      TColumnGeometry g;
      GetColumnGeometry(cols, State.PageParams, i, g);
      // The pixel positions of the gap's left and right edges. The area that reacts reaches
      // GapEdge pixels beyond both.
      const int32_t a = l.TextStart + Px(g.Left + g.Width), b = l.TextStart + Px(g.Left + g.Width + g.Spacing);
      if (along < a - m.GapEdge || along >= b + m.GapEdge) continue;
      const int32_t mid = (a + b) / 2;
      // The left edge is tested first and so wins in a gap too narrow for both edges. With a =
      // 100, b = 130 and GapEdge = 3, positions 97 to 102 give 18, 127 to 132 give 20, and the
      // space between gives 17, or 19 near 115 when the widths are unequal.
      if (along < a + m.GapEdge)
        set(18, a);
      else if (along >= b - m.GapEdge)
        set(20, b);
      else if (!cols.EqualWidths && std::abs(along - mid) <= m.DragBox / 2)
        set(19, mid);
      else
        set(17, a);
      hit.Index = i;
      break;
    }
  }
  if (!State.OnRowEnd) {
    // The first-line indent is relative to the left indent, so the two are taken from the same
    // source. If either is undefined in the selection, both come from the paragraph.
    const bool leftGhost = State.SelFirst == kUndefined16 || State.SelLeft == kUndefined16;
    const int32_t first = Value16(leftGhost ? State.ParFirst : State.SelFirst);
    const int32_t left = Value16(leftGhost ? State.ParLeft : State.SelLeft);
    const int32_t right = Value16(State.SelRight == kUndefined16 ? State.ParRight : State.SelRight);
    // Parts 1 and 2 share the left indent's position and differ in their marker rectangles. Part 0
    // adds the first-line indent, and part 3 is measured back from the right edge.
    const int32_t xs[4] = {l.IndentOrigin + Px(left + first), l.IndentOrigin + Px(left), l.IndentOrigin + Px(left),
                           l.RightEdge - Px(right)};
    for (int part = 0; part < 4; ++part)
      if (Inside(IndentMarkerRect(part, xs[part]), p.x, p.y)) {
        set(static_cast<uint8_t>(7 + part), xs[part]);
        // Leaving here puts the indent markers ahead of tab stops drawn at the same place.
        return hit;
      }
    TTabManager* tabs = TabManager();
    TTabTable* table = ShownTabTable() >= 0 && tabs ? tabs->Table(ShownTabTable()) : nullptr;
    for (int32_t i = 0; table && i < table->Count; ++i) {
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(i), pos, align, leader);
      const int32_t x = l.IndentOrigin + Px(pos);
      if (Inside(TabGlyphRect(align, x), p.x, p.y)) {
        set(11, x);
        hit.Tab = i;
        break;
      }
    }
  }
  return hit;
}

// ----- Feedback ---------------------------------------------------------------------------------

TRegion TRuler::TrackingRegion(int32_t position, bool sparse) const {
  // The position along this ruler in the document window's coordinates.
  const int32_t at = Vertical ? position + Top() : position + Left();
  // The line crosses the document window at right angles to the ruler, so its length is the
  // window's other dimension.
  const int32_t length = Vertical ? form_->Width() : form_->Height();
  const int32_t lw = RulerMetrics().LineWidth;
  TRegion region;
  for (int32_t i = 0; i < length; i += 8)
    for (int32_t k : {0, 2, 4}) {
      // The line is made of dots in steps of 8 pixels, at offsets 0, 2 and 4, or at 0 alone when
      // sparse. A length of 20 gives dots at 0, 2, 4, 8, 10, 12, 16 and 18.
      if ((sparse && k) || i + k >= length) break;
      region.AddRect(Vertical ? TRect{i + k, at, i + k + lw, at + lw} : TRect{at, i + k, at + lw, i + k + lw});
    }
  return region;
}

// Inverting the same pixels twice restores them, so one call both shows and hides a line. The
// hiding call has to repeat the position and sparseness of the showing one, or stray dots remain.
// When direct drawing is not possible, the region is invalidated instead.
void TRuler::InvertTrackingLine(int32_t position, bool sparse) {
  const TRegion region = TrackingRegion(position, sparse);
  if (!form_->DrawOnPixels([&](TCanvas& c) {
        c.InvertRegion(region);
        return region.Bounds();
      }))
    form_->InvalidateRegion(region);
}

// Index 0 is the dense main line and later indexes are sparse side lines. ShowDragFeedback and
// HideTrackingLines follow the same rule, and all three must agree for the inversions to cancel
// out.
void TRuler::TrackingLinesOn(TCanvas& canvas) {
  // The paint drew clean pixels: the shown lines go on them again.
  for (int32_t i = 0; i < TrackCount; ++i) canvas.InvertRegion(TrackingRegion(TrackLines[i], i > 0));
}

// Must run while TrackLines still holds the positions that were drawn. Clearing the count makes a
// second call harmless, where it would otherwise invert the lines back into view.
void TRuler::HideTrackingLines() {
  for (int32_t i = 0; i < TrackCount; ++i) InvertTrackingLine(TrackLines[i], i > 0);
  TrackCount = 0;
}

// The flag is cleared before the repaint, and nothing is painted when no hover stop was showing.
void TRuler::HideHoverTab() {
  if (!HoverShown) return;
  HoverShown = false;
  PaintState();
}

WideString TRuler::DragText() const {
  switch (Mode) {
    case 1: return FormatMeasurementW(MarginValue);
    // The first-line value is shown relative to the left indent, not as a position: with a left
    // indent of 720 and a first line of -360, the text gives -360 while the tracking line stands
    // at 360.
    case 2: return FormatMeasurementW(IndentPart == 0 ? DragFirst : IndentPart == 3 ? DragRight : DragLeft);
    case 3: return FormatMeasurementW(TabPos);
    case 4: return FormatMeasurementW(CurSpacing);
    case 5: return FormatMeasurementW(CurWidth) + u"     " + FormatMeasurementW(CurNextWidth);
    default: return WideString();
  }
}

// Takes a position in the ruler's own pixels, as DragPosition returns it, and replaces both the
// lines and the tip. The drag values have to be set beforehand, because DragText reads them.
void TRuler::ShowDragFeedback(int32_t position) {
  const WideString text = DragText();
  // The text is compared as well as the pixel, since at a small zoom several values can fall on
  // the same pixel.
  if (TrackCount > 0 && TrackLines[0] == position && text == TrackText) return;
  HideTrackingLines();
  if (!Tip) {
    Tip = new THintWindow(this);
  } else {
    // The tip goes first and the window repaints what it covered, so the new lines are inverted on
    // up-to-date pixels.
    Tip->Hide();
    form_->Update();
  }
  // Eight pixels at 96 per inch, scaled to the screen: 12 at 144 per inch.
  const int32_t margin = 8 * ScreenPixelsPerInch() / 96;
  TRect r = Tip->CalcHintRect(400, text, nullptr);
  const int32_t w = r.Width() + margin, h = r.Height() + margin;
  // The tip is placed in screen coordinates: the ruler's origin within the top-level window plus
  // that window's own position.
  const TPoint origin = ClientToTopLevel(TPoint{0, 0});
  const TRect top = TopLevelWindow()->BoundsRect();
  int32_t x, y;
  if (Vertical) {
    x = top.left + origin.x + 2 * Width();
    y = top.top + origin.y + position + 1;
  } else {
    // For a dragged gap the tip is centred on the line, because its text shows the widths of the
    // columns on both sides.
    x = top.left + origin.x + (Mode == 5 ? position - w / 2 : position + 1);
    y = top.top + origin.y + 2 * Height();
  }
  Tip->ActivateHint(TRect{x, y, x + w, y + h}, text, nullptr);
  InvertTrackingLine(position, false);
  TrackLines[0] = position;
  TrackCount = 1;
  // Side lines mark the two edges of the gap, but only when they stand clear of the centre line.
  // With a line width of 1 and a spacing of 20 pixels, half is 10, more than 3, so they appear 10
  // pixels either side.
  if (Mode == 5 && Px(ColSpacing) / 2 > 3 * RulerMetrics().LineWidth) {
    const int32_t half = Px(ColSpacing) / 2;
    TrackLines[1] = position - half;
    TrackLines[2] = position + half;
    InvertTrackingLine(TrackLines[1], true);
    InvertTrackingLine(TrackLines[2], true);
    TrackCount = 3;
  }
  TrackText = text;
}

// ----- Drags ------------------------------------------------------------------------------------

int32_t TRuler::DragPosition() const {
  const TRulerLayout& l = Layout;
  const TPageParams& p = State.PageParams;
  switch (Mode) {
    case 1:
      switch (MarginSide) {
        case 0: return l.PageStart + Px(MarginValue);
        case 1: return l.PageEnd - Px(MarginValue);
        // With HeaderFooter 2 this side edits the bottom margin, which is measured from the page's
        // end. The next case mirrors this for HeaderFooter 1 and the top margin.
        case 2: return State.HeaderFooter == 2 ? l.PageEnd - Px(MarginValue) : l.PageStart + Px(MarginValue);
        default:
          return State.HeaderFooter == 1 ? l.PageStart + Px(MarginValue) : l.PageEnd - Px(MarginValue);
      }
    case 2:
      if (IndentPart == 0) return l.IndentOrigin + Px(DragLeft + DragFirst);
      if (IndentPart == 3) return l.RightEdge - Px(DragRight);
      return l.IndentOrigin + Px(DragLeft);
    case 3: return l.IndentOrigin + Px(TabPos);
    case 4: {
      TColumnGeometry g;
      GetColumnGeometry(DragColumns, p, ColumnIndex, g);
      return l.TextStart + Px(ColumnEdgeSide == 0 ? g.Left + g.Width : g.Left + g.Width + g.Spacing);
    }
    // The tracked point is the middle of the gap, so half of the unchanged spacing is added to the
    // left column's new right edge.
    case 5: return l.TextStart + Px(ColLeft + CurWidth + ColSpacing / 2);
    default: return 0;
  }
}

// Callers fill in the values of the mode first, since the feedback at the end computes its
// position and text from them.
void TRuler::StartDrag(uint8_t mode) {
  Mode = mode;
  form_->RulerDragging[Vertical ? 1 : 0] = true;
  Application().SetCapture(this);
  PaintState();
  ShowDragFeedback(DragPosition());
}

void TRuler::StartIndentDrag(uint8_t part) {
  IndentPart = part;
  // The same choice of source as in HitTest, so the drag starts from the value at which the marker
  // was found.
  const bool leftGhost = State.SelFirst == kUndefined16 || State.SelLeft == kUndefined16;
  StartFirst = Value16(leftGhost ? State.ParFirst : State.SelFirst);
  StartLeft = Value16(leftGhost ? State.ParLeft : State.SelLeft);
  StartRight = Value16(State.SelRight == kUndefined16 ? State.ParRight : State.SelRight);
  DragFirst = StartFirst;
  DragLeft = StartLeft;
  DragRight = StartRight;
  StartDrag(2);
}

// The hover stop is removed before the hit is taken, and Grab is kept for the whole drag. A press
// that starts no drag leaves Mode at 0, and MouseUp then just marks the caret to be shown again.
void TRuler::MouseDown(int32_t x, int32_t y) {
  CancelHint();
  form_->Update();
  form_->HideCaret();
  HideHoverTab();
  const TRulerHit hit = HitTest(TPoint{x, y});
  Grab = hit.Grab;
  const TPageParams& p = State.PageParams;
  const uint8_t hf = State.HeaderFooter;
  switch (hit.Kind) {
    case 1:
      CycleTabSwitch();
      break;
    case 3:
    case 5:
    case 14:
    case 16: {
      // Sides are 0 left, 1 right, 2 top and 3 bottom. Sides 2 and 3 come from the vertical ruler.
      MarginSide = hit.Kind == 3 ? 0 : hit.Kind == 5 ? 1 : hit.Kind == 14 ? 2 : 3;
      int32_t value = 0;
      bool fromMargin = false;
      switch (MarginSide) {
        case 0: value = p.MarginLeft; break;
        case 1: value = p.MarginRight; break;
        case 2:
          // While a header is edited the top side moves the header distance and the bottom side
          // the top margin. While a footer is edited they move the bottom margin and the footer
          // distance.
          value = hf == 1 ? p.HeaderDistance : hf == 2 ? p.MarginBottom : p.MarginTop;
          fromMargin = hf == 2;
          break;
        default:
          value = hf == 1 ? p.MarginTop : hf == 2 ? p.FooterDistance : p.MarginBottom;
          fromMargin = hf == 1;
      }
      MarginStart = MarginValue = value;
      // The pixel distance that belongs to the starting value. MouseMove adds the travel from here
      // to MarginStart, so an edge laid out elsewhere than its nominal margin does not change the
      // value by itself. A text margin bounding an edited header or footer is converted from its
      // value instead.
      if (fromMargin)
        MarginStartPixels = Px(value);
      else
        MarginStartPixels = (MarginSide == 0 || MarginSide == 2) ? Layout.LeftMarginEnd - Layout.PageStart
                                                                 : Layout.PageEnd - Layout.RightMarginStart;
      StartDrag(1);
      break;
    }
    case 4:
      if (!Vertical && !State.OnRowEnd && !Doc->CheckReadOnly()) AddTabStopAt(x);
      break;
    case 7:
    case 8:
    case 9:
    case 10:
      // Kinds 7 to 10 map to parts 0 to 3, in the order in which HitTest numbers the markers.
      StartIndentDrag(static_cast<uint8_t>(hit.Kind - 7));
      break;
    case 11: {
      TTabTable* table = TabManager()->Table(ShownTabTable());
      if (!table || hit.Tab < 0 || hit.Tab >= table->Count) break;
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(hit.Tab), pos, align, leader);
      TabIndex = hit.Tab;
      TabStart = TabPos = pos;
      TabDraggedOff = false;
      StartDrag(3);
      break;
    }
    case 18:
    case 19:
    case 20: {
      // Column drags work on this copy. State.Columns keeps the starting settings, and Apply hands
      // the copy over as a whole.
      DragColumns = State.Columns;
      ColumnIndex = hit.Index;
      ColumnEdgeSide = hit.Kind == 20 ? 1 : 0;
      TColumnGeometry g, next;
      GetColumnGeometry(DragColumns, p, ColumnIndex, g);
      // The next column exists because HitTest reports gaps just for columns that have a neighbour
      // to the right.
      GetColumnGeometry(DragColumns, p, ColumnIndex + 1, next);
      ColLeft = g.Left;
      ColWidth = CurWidth = g.Width;
      ColSpacing = CurSpacing = g.Spacing;
      NextWidth = CurNextWidth = next.Width;
      StartDrag(hit.Kind == 19 ? 5 : 4);
      break;
    }
    default:
      break;
  }
}

void TRuler::AddTabStopAt(int32_t x) {
  TTabManager* tabs = TabManager();
  // The selection's tab table is preferred, and the paragraph's is used when the selection has no
  // single one.
  const int32_t tableIndex = State.SelTabs != kUndefined16 ? State.SelTabs : State.ParTabs;
  TTabTable copy;
  // The stops are edited in a local copy, so the table held by the manager stays as it is. The
  // paragraphs then get the index that Intern returns for the new set.
  if (TTabTable* table = tabs->Table(tableIndex))
    for (int32_t i = 0; i < table->Count; ++i) copy.Add(table->Stop(i));
  if (copy.Count >= kMaxTabStops) {
    ShowInfo(Msg(STooManyTabStops));
    return;
  }
  const int32_t pos = SnapToUnitGrid(Twips(x - Layout.IndentOrigin), kUndefined32, nullptr, false);
  // Silently ignores a click whose snapped position is not right of the indent origin, is beyond
  // the column, or already has a stop.
  if (pos <= 0 || pos > Layout.ColumnWidth || copy.Contains(pos)) return;
  copy.AddTabStop(pos, TabSwitchKind(), 0);
  // Sorted before interning, so the order in which stops were added does not make a different
  // table.
  copy.Sort();
  const int32_t index = tabs->Intern(copy);
  Doc->DoOperation2(okFormatTabs, Doc->DefaultTabInterval, index);
  PlayEventSound(11060);
  Refresh();
}

// Recomputes the value of the current mode from the mouse position and the values stored at the
// start of the drag. Feedback and sound follow only when the snapped and limited value differs
// from the current one. The document itself is not touched until Apply.
void TRuler::MouseMove(int32_t x, int32_t y) {
  const int32_t along = (Vertical ? y : x) - Grab;
  // Alt held leaves every value unsnapped.
  auto snap = [&](int32_t twips, int32_t start) { return SnapToUnitGrid(twips, start, nullptr, true); };
  TPageParams& p = State.PageParams;
  const TRulerLayout& l = Layout;
  bool changed = false;
  int sound = 0;
  switch (Mode) {
    case 1: {
      const uint8_t hf = State.HeaderFooter;
      int32_t d;
      // d is the distance in pixels from the page edge against which the edited value is measured,
      // and it becomes negative beyond that edge.
      switch (MarginSide) {
        case 0: d = along - l.PageStart; break;
        case 1: d = l.PageEnd - along; break;
        case 2: d = hf == 2 ? l.PageEnd - along : along - l.PageStart; break;
        default: d = hf == 1 ? along - l.PageStart : l.PageEnd - along;
      }
      int32_t value = 0;
      // Start value plus travel: a margin of 1440 that began at 96 pixels and is now at 106, at 15
      // twips a pixel, gives 1590 before snapping. With no starting pixels the distance itself is
      // converted. Beyond the page edge the value stays 0.
      if (d >= 0) value = snap(MarginStartPixels ? MarginStart + Twips(d - MarginStartPixels) : Twips(d), MarginStart);
      value = std::max(0, value);
      // The field the side edits, and its limit.
      int32_t* field = nullptr;
      int32_t limit = 0;
      switch (MarginSide) {
        case 0:
          field = &p.MarginLeft;
          // What remains when the opposite margin and the least text width are taken off: 12240 -
          // 1440 - 180 = 10620.
          limit = p.Width - p.MarginRight - kLeastTextWidth;
          break;
        case 1:
          field = &p.MarginRight;
          limit = p.Width - p.MarginLeft - kLeastTextWidth;
          break;
        case 2:
          if (hf == 1) {
            field = &p.HeaderDistance;
            // A header or footer distance may take up to 40 percent of the page height: 6336 on a
            // page 15840 high.
            limit = p.Height * 40 / 100;
          } else if (hf == 2) {
            field = &p.MarginBottom;
            limit = p.Height - p.MarginTop - kLeastTextWidth;
          } else {
            field = &p.MarginTop;
            limit = p.Height - p.MarginBottom - kLeastTextWidth;
          }
          break;
        default:
          if (hf == 2) {
            field = &p.FooterDistance;
            limit = p.Height * 40 / 100;
          } else if (hf == 1) {
            field = &p.MarginTop;
            limit = p.Height - p.MarginBottom - kLeastTextWidth;
          } else {
            field = &p.MarginBottom;
            limit = p.Height - p.MarginTop - kLeastTextWidth;
          }
      }
      // On a page too small for the least text area the limit is negative, and it is raised to 0
      // so that the margin never is.
      value = std::min(value, std::max(0, limit));
      // While a footer is edited the bottom margin does not go below the footer distance.
      if (hf == 2 && field == &p.MarginBottom && value < p.FooterDistance && value < MarginValue) value = MarginValue;
      if (value != MarginValue) {
        MarginValue = value;
        *field = value;
        // The ruler's own state is updated during the drag so that the repaint shows the result.
        // The text width has to be renewed before the columns are fitted to it.
        p.TextWidth = p.Width - p.MarginLeft - p.MarginRight;
        FitColumnWidths(State.Columns, p);
        changed = true;
        sound = 11020;
      }
      break;
    }
    case 2: {
      const int32_t width = l.ColumnWidth;
      const int32_t pos = Twips(along - l.IndentOrigin);
      int32_t first = DragFirst, left = DragLeft, right = DragRight;
      // A negative indent may reach into the margin as far as the page edge, but not beyond it.
      const int32_t minLeft = -p.MarginLeft;
      switch (IndentPart) {
        case 0: {
          // The marker gives an absolute position, while the stored value is relative: a marker at
          // 1080 with a left indent of 720 gives a first-line indent of 360.
          const int32_t at = std::clamp(snap(pos, StartLeft + StartFirst), minLeft, width);
          first = at - left;
          break;
        }
        case 1: {
          // The left indent moves and the first line stays where it is, so its relative value
          // takes up the difference. From left 720 and first 360, moving left to 1440 makes first
          // -360, and the first line still starts at 1080.
          const int32_t firstAt = left + first;
          left = std::clamp(snap(pos, StartLeft), minLeft, width);
          first = firstAt - left;
          break;
        }
        case 2: {
          // Both move together because first is relative. It changes only where the first line
          // would leave the limits: in a width of 9000, left 8800 with first 360 would reach 9160,
          // so first becomes 200.
          const int32_t shift = std::clamp(snap(pos, StartLeft), minLeft, width) - left;
          left += shift;
          if (left + first < minLeft) first = minLeft - left;
          if (left + first > width) first = width - left;
          break;
        }
        default: {
          // The right indent grows towards the left, so the mouse position is subtracted and Grab
          // changes sign with it.
          const int32_t distance = Twips(l.RightEdge - (Vertical ? y : x) + Grab);
          right = std::clamp(snap(distance, StartRight), -p.MarginRight, width);
        }
      }
      if (first != DragFirst || left != DragLeft || right != DragRight) {
        DragFirst = first;
        DragLeft = left;
        DragRight = right;
        changed = true;
        sound = 11040;
      }
      break;
    }
    case 3: {
      const int32_t pos = snap(Twips(along - l.IndentOrigin), TabStart);
      const int32_t from = l.Origin;
      // The stop counts as dragged off when the mouse leaves the ruler's area or the snapped
      // position is not positive. The mouse is tested without the Grab correction.
      const bool off = (Vertical ? y : x) < from || (Vertical ? y : x) >= l.PageEnd || y < 0 || y >= Height() || pos <= 0;
      if (off) {
        // Feedback is taken away once, on leaving. The drag goes on, so the stop can be brought
        // back, while a release here makes Apply remove it.
        if (!TabDraggedOff) {
          TabDraggedOff = true;
          HideTrackingLines();
          if (Tip) Tip->Hide();
          PaintState();
        }
        return;
      }
      TTabTable* table = TabManager()->Table(ShownTabTable());
      // A position held by another stop is refused and the dragged stop keeps its last one. Its
      // own original position is allowed, because the table is still unchanged.
      const int32_t existing = table ? table->IndexOfPos(pos) : -1;
      // Returning from outside counts as a change even at the old position, since the line and the
      // tip have to come back.
      if ((pos != TabPos || TabDraggedOff) && (existing < 0 || existing == TabIndex)) {
        TabPos = pos;
        TabDraggedOff = false;
        changed = true;
        sound = 11080;
      }
      break;
    }
    case 4: {
      const int32_t mouse = Twips(along - l.TextStart);
      const int32_t count = DragColumns.Count;
      if (!DragColumns.EqualWidths) {
        TColumnDef& col = DragColumns.Columns[ColumnIndex];
        TColumnDef& next = DragColumns.Columns[ColumnIndex + 1];
        int32_t spacing;
        if (ColumnEdgeSide == 0) {
          // The left edge trades the column's width for spacing while their sum stays fixed. With
          // the column at 0, width 4000 and spacing 720, a mouse at 3800 gives spacing 920 and
          // width 3800, up to a spacing of 3776.
          const int32_t sum = ColWidth + ColSpacing;
          spacing = std::clamp(ColLeft + sum - mouse, 0, sum * 4 / 5);
          // Limited a second time because snapping can carry the value past a limit it had just
          // been held to.
          spacing = std::clamp(snap(spacing, ColSpacing), 0, sum * 4 / 5);
          col.Width = sum - spacing;
        } else {
          // The right edge trades spacing against the next column's width, and the column on the
          // left keeps its own. With the gap starting at 4000, spacing 720 and a next width of
          // 4000, a mouse at 4600 gives spacing 600 and next width 4120.
          const int32_t sum = ColSpacing + NextWidth;
          spacing = std::clamp(mouse - (ColLeft + ColWidth), 0, sum * 4 / 5);
          spacing = std::clamp(snap(spacing, ColSpacing), 0, sum * 4 / 5);
          next.Width = sum - spacing;
        }
        col.SpacingAfter = spacing;
        if (spacing != CurSpacing) {
          CurSpacing = spacing;
          changed = true;
        }
      } else {
        // The unit is limited to 0 to 4 before it serves as an index into the steps.
        const TRulerStep& row = RulerSteps[std::clamp(State.Unit, 0, 4)];
        // Half of one subdivision of the ruler's labels, in twips: a label step of 1440 with 8
        // subdivisions gives 90. It is kept at 1 or more because the search below divides by it.
        const int32_t step =
            std::max(1, MulDiv(Units100ToTwips(Scale.LabelStep, static_cast<TMeasurementUnit>(State.Unit)), 1,
                               2 * std::max<int32_t>(1, row.Subdivisions)));
        // With equal widths one spacing shifts all the columns, so the value is found by trial:
        // the spacing whose layout brings the dragged edge nearest to the mouse. The search starts
        // from the distance of the present spacing.
        int32_t best = CurSpacing, bestDistance = INT32_MAX;
        {
          TColumnSettings trial = DragColumns;
          TColumnGeometry g;
          GetColumnGeometry(trial, p, ColumnEdgeSide == 0 ? ColumnIndex : ColumnIndex + 1, g);
          bestDistance = std::abs((ColumnEdgeSide == 0 ? g.Left + g.Width : g.Left) - mouse);
        }
        for (int32_t k = p.TextWidth / step; k >= 0 && count > 1; --k) {
          TColumnSettings trial = DragColumns;
          trial.Spacing = k * step;
          TColumnGeometry g;
          GetColumnGeometry(trial, p, ColumnEdgeSide == 0 ? ColumnIndex : ColumnIndex + 1, g);
          const int32_t distance = std::abs((ColumnEdgeSide == 0 ? g.Left + g.Width : g.Left) - mouse);
          // A candidate has to be strictly nearer, so a tie keeps the current spacing or the
          // larger one tried before, and the gap does not flicker between equal choices.
          if (distance < bestDistance) {
            bestDistance = distance;
            best = k * step;
          }
        }
        if (best != CurSpacing) {
          CurSpacing = best;
          DragColumns.Spacing = best;
          changed = true;
        }
      }
      sound = 11020;
      break;
    }
    case 5: {
      const int32_t total = ColWidth + NextWidth;
      // The mouse holds the middle of the gap, and it is snapped relative to where that middle was
      // at the start.
      const int32_t middle = snap(Twips(along - l.TextStart), ColLeft + ColWidth + ColSpacing / 2);
      // A column that was already under the least width sets its own limit, so the drag does not
      // widen it by force. Widths of 600 and 3000 allow the left column 600 to 2880.
      const int32_t least = std::min(kLeastColumnWidth, ColWidth), most = std::max(total - kLeastColumnWidth, ColWidth);
      const int32_t width = std::clamp(middle - ColSpacing / 2 - ColLeft, least, most);
      if (width != CurWidth) {
        CurWidth = width;
        CurNextWidth = total - width;
        DragColumns.Columns[ColumnIndex].Width = CurWidth;
        DragColumns.Columns[ColumnIndex + 1].Width = CurNextWidth;
        changed = true;
        sound = 11020;
      }
      break;
    }
    default:
      return;
  }
  // Moves that leave the value as it was end here, before the repaint, the auto-scroll and the
  // sound.
  if (!changed) return;
  PaintState();
  ShowDragFeedback(DragPosition());
  form_->StartAutoScroll();
  if (sound) PlayEventSound(sound);
}

// Ends a drag without touching the document. Apply also comes through here, by way of the document
// window, once it has what it needs from the drag.
void TRuler::CancelMode() {
  HideHoverTab();
  if (Mode == 0) return;
  if (Tip) {
    delete Tip;
    Tip = nullptr;
  }
  // Cleared before the capture is released: the WM_CAPTURECHANGED that follows then finds no drag
  // and does not start the cancelling again.
  Mode = 0;
  form_->RulerDragging[Vertical ? 1 : 0] = false;
  HideTrackingLines();
  // During an apply the document does not hold the new values yet, so the rebuild is left to
  // MouseUp. Otherwise it happens here and discards the dragged values from the state.
  if (!ApplyInProgress) {
    State.Zoom = 0;
    Refresh();
  }
  if (Application().Capture() == this) Application().ReleaseCapture();
}

void TRuler::Apply() {
  TDoc& d = *Doc;
  const TPageParams& p = State.PageParams;
  // Cancelling the document window's mode ends this drag too; the values are kept first.
  auto cancel = [&](bool applying) {
    // True makes CancelMode leave out its refresh and keeps WM_CAPTURECHANGED from cancelling
    // again. False suits the paths where no further document change follows.
    ApplyInProgress = applying;
    form_->Perform(WM_CANCELMODE);
  };
  switch (Mode) {
    case 1: {
      if (MarginValue == MarginStart) {
        cancel(false);
        break;
      }
      TPageParams page;
      // Starts with the fields undefined and then sets the dragged one, so the other page settings
      // carry no new value.
      ClearPageParams(page);
      // With mirrored margins a page whose State.Page is odd has its sides exchanged, so dragging
      // the left edge there sets the right margin. HintTextAt calls the same pages even.
      const bool swapped = p.MirrorMargins && (State.Page & 1);
      const uint8_t hf = State.HeaderFooter;
      switch (MarginSide) {
        case 0: (swapped ? page.MarginRight : page.MarginLeft) = MarginValue; break;
        case 1: (swapped ? page.MarginLeft : page.MarginRight) = MarginValue; break;
        case 2:
          if (hf == 1)
            page.HeaderDistance = MarginValue;
          else if (hf == 2)
            page.MarginBottom = MarginValue;
          else
            page.MarginTop = MarginValue;
          break;
        default:
          if (hf == 2)
            page.FooterDistance = MarginValue;
          else if (hf == 1)
            page.MarginTop = MarginValue;
          else
            page.MarginBottom = MarginValue;
      }
      // The text's margin beside an edited header or footer moves only past its distance.
      if (hf == 1 && page.MarginTop != kUndefined32) {
        // With a header distance of 720 and a starting margin of 1440, a drag to 900 is kept, one
        // to exactly 720 is kept because it came from above, and one to 600 falls back to 1440.
        const bool ok = MarginValue > p.HeaderDistance || (MarginValue == p.HeaderDistance && MarginValue < MarginStart);
        if (!ok) page.MarginTop = MarginStart;
      }
      if (hf == 2 && page.MarginBottom != kUndefined32) {
        const bool ok = MarginValue > p.FooterDistance || (MarginValue == p.FooterDistance && MarginValue < MarginStart);
        if (!ok) page.MarginBottom = MarginStart;
      }
      TTextRange range{};
      // Exactly one selected range is used as it is. Otherwise the caret's paragraph stands in,
      // and the range is widened to whole sections below.
      if (d.Selection && d.Selection->Count() == 1 && d.HasSelection()) {
        range = *d.Selection->Ranges(0);
      } else {
        d.SetRangeToPar(d.Caret.Pos.Par, range);
      }
      TTextRange widened;
      d.ExpandRangeToSections(range, widened);
      cancel(true);
      d.FormatSections(4, &widened, &page, 0, 0);
      break;
    }
    case 2: {
      // Copied before the cancel, so the operation below does not depend on the members after the
      // drag has ended.
      const int32_t first = DragFirst, left = DragLeft, right = DragRight;
      const uint8_t part = IndentPart;
      cancel(true);
      TCompoundFragment* ranges = d.GetSelOrCaretParRanges();
      TParFormat f;
      ClearParFormat(f);
      // Only the dragged side is written: a right indent that varies across the selection survives
      // a drag of a left marker, and the reverse. First and left go together because one is
      // relative to the other.
      if (part == 3) {
        f.Set(TParFormat::RightIndent, right);
      } else {
        f.Set(TParFormat::FirstIndent, first);
        f.Set(TParFormat::LeftIndent, left);
      }
      d.DoOperation3(okFormatParagraphs, Arg(ranges), 0, Arg(&f));
      // The ranges are released here after the operation has used them, so they must not be
      // referred to later.
      ReleaseFragment(ranges);
      break;
    }
    case 3: {
      // A stop dropped where it started, and not outside the ruler, leaves the document alone.
      if (TabPos != TabStart || TabDraggedOff) {
        TTabManager* tabs = TabManager();
        TTabTable copy;
        if (TTabTable* table = tabs->Table(ShownTabTable()))
          for (int32_t i = 0; i < table->Count; ++i) copy.Add(table->Stop(i));
        if (TabIndex >= 0 && TabIndex < copy.Count) {
          int32_t pos, align, leader;
          // Alignment and leader are read from the old stop and carried to its new position. A
          // stop dragged off is removed and not added again.
          UnpackTabStop(copy.Stop(TabIndex), pos, align, leader);
          copy.RemovePos(pos);
          if (!TabDraggedOff) copy.AddTabStop(TabPos, align, leader);
          copy.Sort();
          const int32_t index = tabs->Intern(copy);
          d.DoOperation2(okFormatTabs, d.DefaultTabInterval, index);
        }
        PlayEventSound(11060);
      }
      // The cancel comes last here, because TabPos, TabIndex and TabDraggedOff are needed up to
      // this point. It does its own refresh, with the change already in the document.
      cancel(false);
      break;
    }
    case 4:
    case 5: {
      // Mode 4 is judged by the spacing and mode 5 by the left column's width, since the next
      // column's width follows from that one.
      const bool changed = Mode == 4 ? CurSpacing != ColSpacing : CurWidth != ColWidth;
      if (!changed) {
        cancel(false);
        break;
      }
      TSectFormat f;
      f.Columns = DragColumns;
      f.BreakKind = 0xFF;
      TColumnSettings selected;
      d.GetSelectedSectionFormat(selected);
      bool inSelection = false;
      if (d.HasSelection()) {
        TTextRange extent;
        d.Selection->GetExtent(extent);
        inSelection = CompareTextPos(extent.Start.Pos, d.Caret.Pos) <= 0 && CompareTextPos(d.Caret.Pos, extent.End.Pos) <= 0 &&
                      d.GetStoryOfPar(extent.Start.Pos.Par) == 0;
      }
      // Scope 4 requires that the selected sections have a defined column count, that the caret
      // lies within the selection and that the selection starts in story 0. Otherwise scope 3 is
      // used.
      const uint8_t scope = selected.Count != kUndefined32 && inSelection ? 4 : 3;
      cancel(true);
      d.FormatSections(scope, nullptr, &f, 1, 0);
      break;
    }
    default:
      cancel(false);
  }
  // Reset only after the operation, so messages arriving during it still see an apply in progress.
  ApplyInProgress = false;
}

// On a read-only document the drag is cancelled and its values are dropped. Either way the state
// is rebuilt afterwards, since an applying cancel leaves that out.
void TRuler::MouseUp() {
  if (Mode == 0) {
    form_->MarkCaretShowPending();
    return;
  }
  if (!Doc->CheckReadOnly())
    Apply();
  else
    form_->Perform(WM_CANCELMODE);
  State.Zoom = 0;
  Refresh();
}

void TRuler::DoubleClick(int32_t x, int32_t y) {
  const TRulerHit hit = HitTest(TPoint{x, y});
  // The second press of a fast pair arrives as a double click, so it has to switch as a single
  // press does. It is handled before the read-only check because it changes the ruler's choice,
  // not the document.
  if (hit.Kind == 1) {
    CycleTabSwitch();
    return;
  }
  if (Doc->CheckReadOnly()) return;
  // The command for hits without a case of their own, among them the margins and, on the vertical
  // ruler, the text strip.
  TCommandId command = 260;
  switch (hit.Kind) {
    case 7:
    case 8:
    case 9:
    case 10: command = 9000; break;
    case 4:
    case 11:
    case 12:
      if (!Vertical) {
        // The command reads the stop to select from the parameter's address.
        int32_t tab = hit.Tab >= 0 ? hit.Tab : kUndefined32;
        ExecuteCommandWithParam(209100, &tab);
        return;
      }
      break;
    case 17:
    case 18:
    case 19:
    case 20: command = 15600; break;
    case 21: command = 16000; break;
    default: break;
  }
  ExecuteCommand(command);
  State.Zoom = 0;
  Refresh();
}

WideString TRuler::HintTextAt(TPoint p) {
  const TRulerHit hit = HitTest(p);
  const TPageParams& pp = State.PageParams;
  // On mirrored pages the left margin is the outside one when the page is even and the inside one
  // otherwise. The right margin takes the opposite names.
  const bool mirrored = pp.MirrorMargins != 0, even = (State.Page & 1) != 0;
  auto fmt = [](int id, int32_t twips) { return FormatMsgW(id, {FormatMeasurement(twips)}); };
  switch (hit.Kind) {
    case 1: return MsgW(STabSelectorSwitch);
    case 2:
      return fmt(!mirrored ? SPageLeftMargin : even ? SPageOutsideMargin : SPageInsideMargin, pp.MarginLeft);
    case 3: return MsgW(!mirrored ? SChangePageLeftMargin : even ? SChangePageOutsideMargin : SChangePageInsideMargin);
    case 4:
      // The hint gives the position of the hover stop, so there is no text where UpdateHover shows
      // none.
      if (HoverShown && !State.OnRowEnd) return fmt(SAddNewTabPosition, HoverPos);
      return WideString();
    case 5: return MsgW(!mirrored ? SChangePageRightMargin : even ? SChangePageInsideMargin : SChangePageOutsideMargin);
    case 6:
      return fmt(!mirrored ? SPageRightMargin : even ? SPageInsideMargin : SPageOutsideMargin, pp.MarginRight);
    case 7: {
      const bool ghost = State.SelFirst == kUndefined16 || State.SelLeft == kUndefined16;
      const int32_t first = Value16(ghost ? State.ParFirst : State.SelFirst);
      // A negative indent is worded as an outdent with its sign removed: -360 is reported as an
      // outdent of 360.
      WideString text = first < 0 ? fmt(SFirstLineOutdent, -first) : fmt(SFirstLineIndent, first);
      // The note about differing values depends on this indent alone. The shown number can come
      // from the paragraph merely because the left indent is the undefined one.
      if (State.SelFirst == kUndefined16) text += MsgW(SSelectedParagraphsHaveNotThe);
      return text;
    }
    case 8:
    case 9: {
      const int32_t left = Value16(State.SelLeft == kUndefined16 || State.SelFirst == kUndefined16 ? State.ParLeft
                                                                                                 : State.SelLeft);
      WideString text = fmt(SLeftIndent, left);
      if (State.SelLeft == kUndefined16) text += MsgW(SSelectedParagraphsHaveNotThe1365);
      return text;
    }
    case 10: {
      WideString text = fmt(SRightIndent, Value16(State.SelRight == kUndefined16 ? State.ParRight : State.SelRight));
      if (State.SelRight == kUndefined16) text += MsgW(SSelectedParagraphsHaveNotThe1367);
      return text;
    }
    case 11: {
      TTabTable* table = TabManager()->Table(ShownTabTable());
      if (!table || hit.Tab < 0 || hit.Tab >= table->Count) return WideString();
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(hit.Tab), pos, align, leader);
      return fmt(STabPosition, pos);
    }
    case 13:
      // While a footer is edited this strip has no hint; case 15 does the same for a header.
      if (State.HeaderFooter == 2) return WideString();
      return fmt(STopMargin1357, State.HeaderFooter == 1 ? pp.HeaderDistance : pp.MarginTop);
    case 14: return MsgW(SChangeTopMargin);
    case 15:
      if (State.HeaderFooter == 1) return WideString();
      return fmt(SBottomMargin1360, State.HeaderFooter == 2 ? pp.FooterDistance : pp.MarginBottom);
    case 16: return MsgW(SChangeBottomMargin);
    case 17: {
      TColumnGeometry g;
      GetColumnGeometry(State.Columns, pp, std::max(0, hit.Index), g);
      return fmt(SColumnSpacing, g.Spacing);
    }
    case 18:
    case 20: return MsgW(SChangeColumnSpacing);
    case 19: return MsgW(SResizeColumns);
    default: return WideString();
  }
}

// Shows a preview of the tab stop a click would add. It stays out of the way during drags, while
// the document is busy, with the left button down and when the mouse is outside.
void TRuler::UpdateHover(int32_t x, int32_t y) {
  if (Vertical || Mode != 0 || Doc->IsBusy() || !MouseInside || IsKeyDown(VK_LBUTTON)) return;
  bool show = false;
  int32_t pos = 0;
  // The strip also lies under markers, stops and column gaps, so the hit has to be plain text
  // strip as well.
  if (!State.OnRowEnd && Inside(TextStrip, x, y) && HitTest(TPoint{x, y}).Kind == 4) {
    pos = SnapToUnitGrid(Twips(x - Layout.IndentOrigin), kUndefined32, nullptr, false);
    TTabTable* table = TabManager()->Table(ShownTabTable());
    // Uses the position limits of AddTabStopAt, so no preview appears at a place that a click
    // would ignore.
    show = pos > 0 && pos <= Layout.ColumnWidth && !(table && table->Contains(pos));
  }
  if (!show) {
    HideHoverTab();
    return;
  }
  // Repaints only when the snapped position changes, not at every mouse message.
  if (HoverShown && HoverPos == pos) return;
  HoverShown = true;
  HoverPos = pos;
  PaintState();
}

void TRuler::WndProc(TMessage& m) {
  // Read as signed because captured mouse messages can carry positions left of or above the ruler.
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (Mode != 0) {
        MouseMove(x, y);
      } else {
        UpdateHover(x, y);
        const uint8_t kind = HitTest(TPoint{x, y}).Kind;
        Cursor = (kind == 3 || kind == 5 || kind == 18 || kind == 19 || kind == 20) ? crSizeWE
                 : (kind == 14 || kind == 16)                                       ? crSizeNS
                                                                                     : crArrow;
      }
      TControl::WndProc(m);
      return;
    case WM_LBUTTONDOWN:
      MouseDown(x, y);
      return;
    case WM_LBUTTONUP:
      MouseUp();
      return;
    case WM_LBUTTONDBLCLK:
      DoubleClick(x, y);
      return;
    case WM_RBUTTONDOWN:
      // Ends a running drag before the menu opens, without applying it.
      form_->Perform(WM_CANCELMODE);
      // The menu is built at the first right click and reused afterwards.
      if (!PopupMenu) {
        PopupMenu = new TPopupMenu(this);
        LoadCustomMenu(PopupMenu, Vertical ? "VRULER" : "RULER");
      }
      {
        const TPoint at = ClientToTopLevel(TPoint{x, y});
        const TRect top = TopLevelWindow()->BoundsRect();
        // A result of 0 means that nothing was chosen, and no command runs.
        if (const int command = PopupMenu->Popup(top.left + at.x, top.top + at.y)) ExecuteCommand(command);
      }
      return;
    case WM_CANCELMODE:
      CancelMode();
      return;
    case WM_CAPTURECHANGED:
      // The capture taken away mid-drag (Esc through the global hot key): the drag ends unapplied.
      if (Mode != 0 && !ApplyInProgress) form_->Perform(WM_CANCELMODE);
      return;
    case CM_HINTSHOW: {
      auto& info = *reinterpret_cast<THintInfo*>(m.LParam);
      // No hint appears while a control holds the mouse capture, which includes a drag on this
      // ruler with its own tip.
      info.HintStr = Application().Capture() ? WideString() : HintTextAt(info.CursorPos);
      info.HintPos.y += 5;
      // Over the text strip the hint follows the hover stop, so it is renewed twice as often.
      info.ReshowTimeout = HitTest(info.CursorPos).Kind == 4 ? 250 : 500;
      m.Result = info.HintStr.empty() ? 1 : 0;
      return;
    }
    case CM_MOUSEENTER:
      TControl::WndProc(m);
      // UpdateHover needs this flag. Clearing it on leaving, before the stop is hidden, keeps a
      // late mouse move from bringing the stop back.
      MouseInside = true;
      return;
    case CM_MOUSELEAVE:
      TControl::WndProc(m);
      MouseInside = false;
      HideHoverTab();
      return;
    default:
      TControl::WndProc(m);
  }
}
