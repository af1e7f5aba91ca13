/*
 * Shows a scrolling grid of characters from which one is selected, with an enlarged pop-up over
 * the selected cell. Mouse and keys are turned into an item index for SelectIndex, which goes on
 * to SelectChar; that updates the selected code, font and index together, scrolls, tells the Host,
 * redraws and moves the pop-up. UpdateFonts refills the codes, or keeps them when each item has
 * its own font, and then restores the selection, so it has to run after the font or the items
 * change. The pop-up's Map names the map it serves, and its mouse messages go back to that map.
 */
#include "dialogs/CharMap.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "formats/FontLists.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Hints.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

constexpr uint32_t kCellBack = 0xFFFFFF, kCellText = 0x000000, kFrame = 0x000000;
// The selection of the map whose code the form does not show.
constexpr uint32_t kInactiveBack = 0xD9D9D9, kInactiveText = 0x000000;

// Pixels of a point size at the character map's scale: the cells were sized for 16-point
// characters at 96 pixels per inch, and follow the interface scale with them.
int32_t PointPixels(int32_t points) {
  // At a cell height of 30 the scale is 96 pixels per inch, so 16 points give about 21 pixels and
  // 27 points give 36; a cell twice as high doubles them. The result stays at 1 or more because a
  // font height of 0 would ask for a default size.
  const int32_t cell = std::max(1, InterfaceMetrics().CharMapCellHeight);
  return std::max(1, MulDiv(points * 96, cell, 72 * 30));
}

int32_t TextHeightOfA(const TLogFont& font) { return GetFont(font)->TextExtent(u"A").y; }

// Makes a single UTF-16 unit, so a code above 0xFFFF would lose its upper bits.
WideString CharText(uint32_t code) { return WideString(1, static_cast<char16_t>(code)); }

}  // namespace

// ---- TCharMap

TLogFont TCharMap::CellFont(const WideString& face) {
  TLogFont f;
  f.FaceName = face;
  // A negative height asks for the size of the characters themselves, without the internal
  // leading.
  f.Height = -PointPixels(16);
  return f;
}

TLogFont TCharMap::LargeFont(const WideString& face) {
  TLogFont f;
  f.FaceName = face;
  f.Height = -PointPixels(27);
  return f;
}

TCharMap::TCharMap(TComponent* owner) : TControl(owner) {
  TabStop = true;
  Color = kCellBack;
  // The minimum keeps the divisions by the cell size in CellAt valid.
  CellWidth = std::max(4, InterfaceMetrics().CharMapCellWidth);
  CellHeight = std::max(4, InterfaceMetrics().CharMapCellHeight);
  ScrollBar = new TScrollBar(this);
  ScrollBar->SetKind(sbVertical);
  ScrollBar->SetParent(this);
  ScrollBar->Show();
  ScrollBar->OnChange = [this](TObject*) {
    // RecomputeRows and SetTopRow move the bar themselves; only a move by the user may scroll the
    // grid and hide the preview.
    if (settingScroll_) return;
    SetTopRow(ScrollBar->Position());
    ShowPreview = false;
    UpdateLargePreview();
    Invalidate();
  };
  SizeToGrid();
  RecomputeRows();

  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { Press({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    if (!Dragging || Empty()) return;
    // During a drag the nearest item is taken, so the selection follows the pointer even outside
    // the grid or over empty cells.
    SelectIndex(CellAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}, true), kNoHintIndex, true);
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) { EndDrag(); });
  SetHandler(WM_CAPTURECHANGED, [this](TMessage&) {
    // Another window took the mouse: no release will arrive here, so the drag ends now.
    if (Dragging && Application().Capture() != this) EndDrag();
  });
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage&) {
    if (Empty()) return;
    // The first press of the pair has already selected the cell. Selecting it again without the
    // preview takes the pop-up away before the handler runs.
    SelectChar(SelectedCode, SelectedFont, kNoHintIndex, false);
    if (OnDblClick) OnDblClick(this);
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) { KeyDown(static_cast<uint16_t>(m.WParam)); });
  SetHandler(WM_SETFOCUS, [this](TMessage&) {
    Invalidate();
    // The periodic call drives the scrolling of a drag and runs only while the map has the focus.
    SetPeriodicCall(this, [this] { DragScrollStep(); });
    if (!Empty() && Host) Host->CharMapFocused(*this);
  });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) {
    ClearPeriodicCall(this);
    ShowPreview = false;
    UpdateLargePreview();
    Invalidate();
  });
  SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    // Result 1 refuses the hint. It changes to 0 only once an item with its own font is found
    // under the pointer; empty cells give -1 and show none.
    m.Result = 1;
    if (!PerItemFonts || Empty() || !Host) return;
    const int32_t index = CellAt(info->CursorPos, false);
    if (index < 0) return;
    info->HintStr = FormatMsgW(2242, {ItemFont(index), Host->CodeText(Codes[index])});
    info->ReshowTimeout = 300;
    m.Result = 0;
  });
}

TCharMap::~TCharMap() {
  // The periodic call and the capture both refer to this object and must not outlive it.
  ClearPeriodicCall(this);
  if (Application().Capture() == this) Application().ReleaseCapture();
}

bool TCharMap::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnDblClick") return OnDblClick = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

bool TCharMap::SetProperty(std::string_view name, const TPropValue& value) {
  // The grid decides its own size from its cells.
  if (name == "Width" || name == "Height") return true;
  if (name == "VisibleRows") {
    // At least one row and one column: Columns is a divisor throughout, and the size and the
    // scroll range are worked out again from both.
    VisibleRows = std::max<int32_t>(1, static_cast<int32_t>(value.Int));
    SizeToGrid();
    RecomputeRows();
    return true;
  }
  if (name == "Columns") {
    Columns = std::max<int32_t>(1, static_cast<int32_t>(value.Int));
    SizeToGrid();
    RecomputeRows();
    return true;
  }
  return TControl::SetProperty(name, value);
}

void TCharMap::SizeToGrid() {
  const int32_t bar = InterfaceMetrics().ScrollBarWidth;
  // Cells share their frame lines, so the grid needs one more pixel to close it on the right and
  // at the bottom. The other 2 are the gap before the scroll bar: 20 columns of 20 with a bar of
  // 17 give 400 + 1 + 17 + 2 = 420.
  SetBounds(Left(), Top(), Columns * CellWidth + 1 + bar + 2, VisibleRows * CellHeight + 1);
}

void TCharMap::Resized() {
  const int32_t bar = InterfaceMetrics().ScrollBarWidth;
  if (ScrollBar) ScrollBar->SetBounds(Width() - bar, 0, bar, Height());
  Invalidate();
}

// Returns a reference into the map's own data, so a caller that goes on to change the fonts or
// call the Host needs a copy.
const WideString& TCharMap::ItemFont(int32_t index) const {
  if (PerItemFonts && index >= 0 && index < static_cast<int32_t>(Fonts.size())) return Fonts[index];
  return FontName;
}

void TCharMap::UpdateFonts() {
  const TLogFont cell = CellFont(FontName), large = LargeFont(FontName);
  CellCharHeight = TextHeightOfA(cell);
  LargeCharHeight = TextHeightOfA(large);
  // With a font for each item, Codes and Fonts are left as they were filled in; only the heights,
  // rows and selection are brought up to date.
  if (!PerItemFonts) {
    if (FixedCodes) {
      Codes = *FixedCodes;
      HasUnicodeTable = false;
    } else {
      TCanvas& canvas = MeasureCanvas();
      // The measuring canvas is used by others too, so its font is put back afterwards.
      const TLogFont saved = canvas.Font;
      canvas.Font = cell;
      std::vector<uint32_t> chars;
      bool found = false;
      ReadFontCmap(canvas, chars, nullptr, false, &found);
      canvas.Font = saved;
      Codes.clear();
      Codes.reserve(chars.size());
      // Leaves out the control codes and everything from 0xFFFF up: of 31, 65, 150 and 160 only 65
      // and 160 remain. The order is kept, and the binary search in IndexOf needs it ascending.
      for (uint32_t c : chars)
        if (c >= 32 && c < 0xFFFF && (c < 128 || c > 159)) Codes.push_back(c);
      HasUnicodeTable = found;
    }
  }
  RecomputeRows();
  if (Host) Host->CharMapLoaded(*this);
  // Read after the Host has been told of the new list, so a selection the Host makes there is the
  // one that is restored. A code the new list lacks becomes its first item in SelectChar.
  const uint32_t previous = SelectedCode;
  // The selection is taken again from the new list: forget the old one so that it reports.
  SelectedCode = 0xFFFFFFFFu;
  SelectChar(previous, PerItemFonts ? SelectedFont : FontName, kNoHintIndex, false);
  Invalidate();
}

void TCharMap::RecomputeRows() {
  const int32_t count = static_cast<int32_t>(Codes.size());
  // Rounded up, so a partly filled last row counts: 225 codes in 20 columns make 12 rows. Never
  // fewer than the visible rows, which keeps the upper limit of the clamp below from turning
  // negative.
  Rows = std::max(VisibleRows, (count + Columns - 1) / Columns);
  TopRow = std::clamp(TopRow, 0, Rows - VisibleRows);
  if (!ScrollBar) return;
  settingScroll_ = true;
  // The range ends at the last row and the page is the visible part, so the bar stops where the
  // last row is at the bottom: 12 rows with 10 visible give positions 0 to 2.
  ScrollBar->SetParams(TopRow, 0, Rows - 1);
  ScrollBar->SetPage(VisibleRows);
  ScrollBar->LargeChange = std::max(VisibleRows - 1, 1);
  ScrollBar->SetEnabled(Rows > VisibleRows);
  settingScroll_ = false;
}

void TCharMap::SetTopRow(int32_t row) {
  // Does not redraw; callers do that. A bar position beyond the limit is corrected here and
  // written back to the bar.
  TopRow = std::clamp(row, 0, Rows - VisibleRows);
  settingScroll_ = true;
  if (ScrollBar && ScrollBar->Position() != TopRow) ScrollBar->SetPosition(TopRow);
  settingScroll_ = false;
}

int32_t TCharMap::CellAt(TPoint p, bool nearest) const {
  const int32_t x = std::clamp(p.x, 0, std::max(0, Width() - 2));
  // The limit leaves out the closing frame line, so the lowest y still falls in the last visible
  // row. Points outside the map land on its edge cells.
  const int32_t y = std::clamp(p.y, 0, std::max(0, Height() - 2));
  const int32_t column = std::min(x / CellWidth, Columns - 1);
  const int32_t row = y / CellHeight + TopRow;
  const int32_t count = static_cast<int32_t>(Codes.size());
  const int32_t index = row * Columns + column;
  if (index < count) return index;
  if (!nearest || count == 0) return -1;
  // The nearest item in view, counted in steps across plus steps down. With 225 codes, 20 columns
  // and rows 2 to 11 in view, a point at row 11, column 10 is past the end: item 224 is 6 steps
  // away and item 210 just above is 1, so 210 wins. On a tie the lower index stays.
  int32_t best = -1, bestDistance = 0;
  for (int32_t r = TopRow; r < TopRow + VisibleRows; ++r)
    for (int32_t c = 0; c < Columns; ++c) {
      const int32_t i = r * Columns + c;
      if (i >= count) break;
      const int32_t d = std::abs(c - column) + std::abs(r - row);
      if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
  // Nothing of the list in view (cannot happen while the rows keep their invariant): the last.
  return best >= 0 ? best : count - 1;
}

int32_t TCharMap::IndexOf(uint32_t code) const {
  // Only codes read from the font are sorted. A fixed or mixed list may be in any order and is
  // searched from the start.
  if (!FixedCodes && !PerItemFonts) {
    const auto it = std::lower_bound(Codes.begin(), Codes.end(), code);
    return it != Codes.end() && *it == code ? static_cast<int32_t>(it - Codes.begin()) : -1;
  }
  const auto it = std::find(Codes.begin(), Codes.end(), code);
  return it == Codes.end() ? -1 : static_cast<int32_t>(it - Codes.begin());
}

TRect TCharMap::CellRect(int32_t index) const {
  // For an item out of view the rectangle lies above or below the map.
  const int32_t column = index % Columns, row = index / Columns - TopRow;
  return {column * CellWidth, row * CellHeight, (column + 1) * CellWidth, (row + 1) * CellHeight};
}

void TCharMap::SelectIndex(int32_t index, int32_t hintIndex, bool showPreview) {
  if (Empty()) return;
  index = std::clamp(index, 0, static_cast<int32_t>(Codes.size()) - 1);
  // The exact item: equal codes in several fonts must not fall back to the last match.
  const WideString font = ItemFont(index);
  SelectChar(Codes[index], font, hintIndex, showPreview);
  // SelectChar finds an item by code and font and takes the last match, or returns early when
  // neither changed. If items 2 and 7 are the same character in the same font, a click on 2 would
  // end on 7, so the index asked for is set here. The test on code and font makes sure the
  // selection was accepted.
  if (PerItemFonts && SelectedIndex != index && Codes[index] == SelectedCode && font == SelectedFont) {
    SelectedIndex = index;
    Invalidate();
  }
}

void TCharMap::SelectChar(uint32_t code, const WideString& fontIn, int32_t hintIndex, bool showPreview) {
  // Without a font for each item the argument is ignored and the map's font is used.
  WideString font = PerItemFonts ? fontIn : FontName;
  if (!Empty() && !Holds(code)) {
    code = Codes[0];
    if (PerItemFonts) font = ItemFont(0);
  }
  // A hint index goes through even with the same selection, because the view may still have to
  // scroll.
  if (code == SelectedCode && font == SelectedFont && showPreview == ShowPreview && hintIndex == kNoHintIndex) return;
  const bool changed = code != SelectedCode || font != SelectedFont;
  // Taken before anything changes; both are needed at the end to redraw the row that loses the
  // selection.
  const int32_t oldRow = SelectedIndex / Columns, oldTop = TopRow;
  SelectedCode = code;
  SelectedFont = font;
  SelectedIndex = 0;
  if (PerItemFonts) {
    // Fonts runs parallel to Codes and must have as many entries. If no item has both the code and
    // the font, the index stays 0.
    for (int32_t i = static_cast<int32_t>(Codes.size()) - 1; i >= 0; --i)
      if (Codes[i] == code && Fonts[i] == font) {
        SelectedIndex = i;
        break;
      }
  } else if (!Empty()) {
    SelectedIndex = std::max(0, IndexOf(code));
  }
  int32_t top = TopRow;
  auto bringIntoView = [&](int32_t row) {
    if (row < top) top = row;
    else if (row >= top + VisibleRows) top = row - VisibleRows + 1;
  };
  // The hint comes first and the selection second, so the selection wins when both do not fit in
  // the view.
  if (hintIndex != kNoHintIndex && hintIndex >= 0) bringIntoView(hintIndex / Columns);
  bringIntoView(SelectedIndex / Columns);
  SetTopRow(top);
  ShowPreview = showPreview;
  // The Host hears of a new code only when code or font differ, but of a new state on each run
  // that gets this far.
  if (changed && Host) Host->CharMapCodeChanged(*this);
  if (Host) Host->CharMapStateChanged();
  // Without scrolling only the rows that lost and gained the selection need painting.
  if (TopRow == oldTop) {
    InvalidateRow(oldRow);
    InvalidateRow(SelectedIndex / Columns);
  } else {
    Invalidate();
  }
  // Last, since the pop-up is placed from the new top row and index.
  UpdateLargePreview();
}

void TCharMap::InvalidateRow(int32_t row) {
  const int32_t visible = row - TopRow;
  if (visible < 0 || visible >= VisibleRows) return;
  // One pixel more each way takes in the frame lines shared with the next cells.
  InvalidateRect({0, visible * CellHeight, Columns * CellWidth + 1, (visible + 1) * CellHeight + 1});
}

void TCharMap::UpdateLargePreview() {
  TSymbolLargePreviewForm* preview = Host ? Host->LargePreview() : nullptr;
  if (!preview) return;
  if (!ShowPreview || Empty()) {
    // A map hides the pop-up only while it serves that map, so one losing the focus does not take
    // it away from another.
    if (preview->Map == this || !ShowPreview) {
      if (preview->Visible() && preview->Map == this) preview->Hide();
    }
    return;
  }
  const TRect cell = CellRect(SelectedIndex);
  TWindow* top = TopLevelWindow();
  // The pop-up is 5/3 of a cell, so starting a third of a cell up and to the left centres it: over
  // a cell of 30 it is 50 wide and stands out 10 on each side.
  const TPoint at = ClientToTopLevel({cell.left - CellWidth / 3, cell.top - CellHeight / 3});
  preview->Map = this;
  preview->Code = SelectedCode;
  preview->FontName = ItemFont(SelectedIndex);
  preview->SetCellSize(CellWidth, CellHeight);
  preview->SetBounds(top->Left() + at.x, top->Top() + at.y, preview->Width(), preview->Height());
  if (!preview->Visible()) preview->Show();
  preview->Invalidate();
  // Painted at once, so the pop-up keeps up with fast dragging or a held key.
  preview->Update();
}

void TCharMap::Press(TPoint p) {
  // The focus comes first: its handler starts the periodic call that scrolls during a drag, and
  // PassMouse passes on messages only to a focused map.
  SetFocus();
  // PassMouse measures from here whether a press on the pop-up completes a double click.
  LastPressTick = GetTickCount64();
  if (Empty()) return;
  SelectIndex(CellAt(p, true), kNoHintIndex, true);
  if (Host) Host->CharMapUsed(*this);
  Application().SetCapture(this);
  // The large preview stands in for the pointer while the button is down. (Keeping the pointer
  // inside the map would need a pointer grab; the capture reports positions outside it, which
  // drive the scrolling.)
  Cursor = crNone;
  Application().RefreshCursor(this);
  // Set once the capture is held, since the WM_CAPTURECHANGED handler ends a drag whose capture is
  // elsewhere.
  Dragging = true;
}

void TCharMap::EndDrag() {
  if (!Dragging) return;
  // Cleared before the capture is released, so the message this brings finds no drag and does
  // nothing.
  Dragging = false;
  Cursor = crDefault;
  Application().RefreshCursor(this);
  if (Application().Capture() == this) Application().ReleaseCapture();
  Invalidate();
}

void TCharMap::DragScrollStep() {
  if (!Dragging || Empty()) return;
  const TPoint p = ScreenToClient(Application().CursorPos());
  const int32_t last = static_cast<int32_t>(Codes.size()) - 1;
  // A pointer resting above or below the map sends no moves, so each periodic call takes the
  // selection one row further, and SelectChar scrolls along with it.
  if (p.y < 0 && TopRow > 0)
    SelectIndex(std::max(0, SelectedIndex - Columns), kNoHintIndex, true);
  else if (p.y >= Height() && TopRow + VisibleRows < Rows)
    SelectIndex(std::min(last, SelectedIndex + Columns), kNoHintIndex, true);
}

void TCharMap::KeyDown(uint16_t key) {
  if (Empty()) return;
  const int32_t count = static_cast<int32_t>(Codes.size());
  const int32_t index = SelectedIndex, page = std::max(VisibleRows - 1, 1);
  int32_t target = 0, hint = kNoHintIndex;
  bool moves = true;
  switch (key) {
    case VK_LEFT: target = index - 1; break;
    case VK_RIGHT: target = index + 1; break;
    case VK_UP:
      // Up in the first row stays put. Without this test, index 5 in 20 columns would aim at -15
      // and be clamped to item 0.
      moves = index >= Columns;
      target = index - Columns;
      break;
    case VK_DOWN:
      // Down into a short last row ends on its last item: with 225 codes in 20 columns, 210 aims
      // at 230 and gets 224.
      moves = index / Columns < Rows - 1;
      target = index + Columns;
      break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    // Selects the first cell of the page above; a negative result is clamped to item 0.
    case VK_PRIOR: target = (TopRow - page) * Columns; break;
    case VK_NEXT: {
      moves = TopRow + VisibleRows < Rows;
      // With 20 columns, 30 rows, 10 visible and top 0, the page is 9: the target is item 180 in
      // row 9 and the hint is 379 in row 18, if the list reaches that far. Row 9 is already in
      // view, so only the hint moves the top, to 9.
      const int32_t row = std::min(std::max(Rows - VisibleRows, 0), TopRow + page);
      target = row * Columns;
      // The page's last cell keeps the whole page in view.
      hint = std::min(count - 1, (row + VisibleRows) * Columns - 1);
      break;
    }
    default: return;
  }
  if (!moves) return;
  SelectIndex(std::clamp(target, 0, count - 1), hint, true);
}

void TCharMap::Paint(TCanvas& c) {
  c.FillRectColor({0, 0, Columns * CellWidth + 1, VisibleRows * CellHeight + 1}, kCellBack);
  // The gap before the scroll bar.
  c.FillRectColor({Columns * CellWidth + 1, 0, Width(), Height()}, Theme::kWindow);
  for (int32_t vr = 0; vr < VisibleRows; ++vr)
    for (int32_t col = 0; col < Columns; ++col) PaintCell(c, (TopRow + vr) * Columns + col, col, vr);
}

void TCharMap::PaintCell(TCanvas& c, int32_t index, int32_t column, int32_t visibleRow) {
  const int32_t left = column * CellWidth, top = visibleRow * CellHeight;
  const TRect cell{left, top, left + CellWidth, top + CellHeight};
  const TRegion region = PaintRegion();
  // Cells outside the region being repainted are skipped; the extra pixel counts the shared lines
  // on the right and at the bottom.
  if (!region.Intersects({cell.left, cell.top, cell.right + 1, cell.bottom + 1})) return;
  // A shared frame line alone is no repaint of the cell.
  if (region.Intersects({cell.left + 1, cell.top + 1, cell.right, cell.bottom})) ++PaintedCells;
  // The frame shares its lines with the neighbours: one pixel larger to the right and bottom.
  c.FillRectColor({cell.left, cell.top, cell.right + 1, cell.top + 1}, kFrame);
  c.FillRectColor({cell.left, cell.bottom, cell.right + 1, cell.bottom + 1}, kFrame);
  c.FillRectColor({cell.left, cell.top, cell.left + 1, cell.bottom + 1}, kFrame);
  c.FillRectColor({cell.right, cell.top, cell.right + 1, cell.bottom + 1}, kFrame);
  const TRect inner{cell.left + 1, cell.top + 1, cell.right, cell.bottom};
  const bool selected = index == SelectedIndex && index < static_cast<int32_t>(Codes.size());
  uint32_t back = kCellBack, text = kCellText;
  if (selected) {
    // Only the map the Host calls current shows its selection in the selection colours.
    const bool current = Host && Host->IsCurrentCharMap(*this);
    back = current ? Theme::kSelection : kInactiveBack;
    text = current ? Theme::kSelectionText : kInactiveText;
  }
  // Past the last code only the frame and an empty cell are drawn.
  if (index >= static_cast<int32_t>(Codes.size())) {
    c.FillRectColor(inner, kCellBack);
    return;
  }
  const WideString ch = CharText(Codes[index]);
  c.Font = CellFont(ItemFont(index));
  const TPoint extent = c.TextExtent(ch);
  c.FontColor = text;
  c.BkColor = back;
  // Centres the character between the frame lines: in a cell of 30 a character 15 wide starts at
  // (29 - 15) / 2 + 1 = 8, with 7 pixels free on each side.
  const int32_t x = cell.left + (CellWidth - 1 - extent.x) / 2 + 1;
  const int32_t y = cell.top + (CellHeight - 1 - extent.y) / 2 + 1;
  // One call fills the background and draws the character, clipped so that a wide one cannot run
  // over the frame.
  c.ExtTextOut(x, y, etoOpaque | etoClipped, &inner, ch, nullptr);
  if (!selected) return;
  // No focus rectangle while the mouse is held or the large preview is wanted over the cell.
  if (Focused() && !Application().Capture() && !ShowPreview)
    c.InvertFocusRect({inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1});
  if (TSymbolLargePreviewForm* preview = Host ? Host->LargePreview() : nullptr; preview && preview->Map == this) {
    preview->Code = Codes[index];
    preview->FontName = ItemFont(index);
  }
}

// ---- TSymbolLargePreviewForm

TSymbolLargePreviewForm::TSymbolLargePreviewForm() : TForm(nullptr, wkPopup) {
  // The map places the pop-up over its selected cell in UpdateLargePreview.
  CenterOnScreen = false;
  SetCellSize(InterfaceMetrics().CharMapCellWidth, InterfaceMetrics().CharMapCellHeight);
  SetHandler(WM_MOUSEACTIVATE, [](TMessage& m) { m.Result = 3; });  // never activated by a click
  for (uint32_t msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK})
    SetHandler(msg, [this](TMessage& m) { PassMouse(m); });
  // Over a favourite it names the favourite's font and code.
  Hint = u" ";
  SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    m.Result = 1;
    if (!Map || !Map->PerItemFonts || Map->Empty() || !Map->Host) return;
    info->HintStr = FormatMsgW(2242, {FontName, Map->Host->CodeText(Code)});
    info->ReshowTimeout = 1000;
    m.Result = 0;
  });
}

void TSymbolLargePreviewForm::SetCellSize(int32_t cellWidth, int32_t cellHeight) {
  // UpdateLargePreview's offset of a third of a cell depends on this factor; change both together.
  SetBounds(Left(), Top(), cellWidth * 5 / 3, cellHeight * 5 / 3);
}

void TSymbolLargePreviewForm::Paint(TCanvas& c) {
  const TRect r = ClientRect();
  c.FillRectColor(r, Theme::kSelection);
  c.FillRectColor({r.left, r.top, r.right, r.top + 1}, kFrame);
  c.FillRectColor({r.left, r.bottom - 1, r.right, r.bottom}, kFrame);
  c.FillRectColor({r.left, r.top, r.left + 1, r.bottom}, kFrame);
  c.FillRectColor({r.right - 1, r.top, r.right, r.bottom}, kFrame);
  if (Code == 0) return;
  const WideString ch = CharText(Code);
  c.Font = TCharMap::LargeFont(FontName);
  const TPoint extent = c.TextExtent(ch);
  c.FontColor = Theme::kSelectionText;
  c.BkColor = Theme::kSelection;
  const TRect inner{1, 1, r.right - 1, r.bottom - 1};
  c.ExtTextOut((r.Width() - extent.x) / 2, (r.Height() - extent.y) / 2, etoOpaque | etoClipped, &inner, ch, nullptr);
}

void TSymbolLargePreviewForm::PassMouse(TMessage& m) {
  // No map is set until one first shows the pop-up, and a map without the focus gets no mouse
  // messages from here.
  TCharMap* map = Map;
  if (!map || !map->Focused()) return;
  // Into the map's coordinates.
  const TPoint here{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  // The pop-up is a top-level window, so its left and top are screen positions.
  const TPoint screen{Left() + here.x, Top() + here.y};
  const TPoint p = map->ScreenToClient(screen);
  uint32_t msg = m.Msg;
  if (msg == WM_LBUTTONDOWN) {
    // A press on the preview's middle soon after the map's last press is the double click the
    // user meant on the cell below.
    const uint64_t since = GetTickCount64() - map->LastPressTick;
    // An area of one cell in the middle, where the cell below lies: with cells of 30 in a pop-up
    // of 50 it runs from 10 to 40. The first press puts the pop-up under the pointer, so the
    // second lands in a different window and would not be reported as a double click.
    const TRect middle{(Width() - map->CellWidth) / 2, (Height() - map->CellHeight) / 2,
                       (Width() + map->CellWidth) / 2, (Height() + map->CellHeight) / 2};
    if (since <= static_cast<uint64_t>(std::max(0, InterfaceMetrics().DoubleClickTime)) && middle.Contains(here.x, here.y))
      msg = WM_LBUTTONDBLCLK;
  }
  // The map's own handlers run directly with the converted point, as if the pop-up were not there.
  map->Perform(msg, m.WParam, MakeLParam(p.x, p.y));
}

void RegisterCharMapClass() {
  RegisterComponentClass("TCharMap", [](TComponent* o) -> TComponent* { return new TCharMap(o); });
}
