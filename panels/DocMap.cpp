/*
 * Shows the active document's headings as an outline of rows and turns clicks, drags and commands
 * on it into caret moves and edits. Update takes the heading list the document owns, Rebuild
 * derives the visible Rows, their bounds and the scroll ranges from it, and Paint and the hit
 * tests read those. Folding, selection and scroll position live in that list, which the map merely
 * borrows. Since items hold paragraph indexes, painting, fresh mouse input and commands go through
 * EnsureFresh first. A press becomes a drag past the system drag distance, and MouseUp ends it as
 * a click, a level change or a move.
 */
#include "panels/DocMap.h"

#include <algorithm>
#include <cstdlib>

#include "controls/SchemeColors.h"
#include "controls/ScrollBarEx.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "docwindow/Clipboard.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kNoHeadingMessage = 1889;  // "<No heading in document>"
constexpr int kTextlessMessage = 1890;   // "_textless heading_"
constexpr int kLevelMessage = 1892;      // "Level %d"
constexpr uint32_t kLargerFontsFlag = 0x200000;  // of FlagsDOn
constexpr uint32_t kBoldLevel1Flag = 0x100000;   // of FlagsDOff
constexpr uint32_t kHoverPreviewsFlag = 0x200;
constexpr int kMapClipboardSound = 2320;
constexpr TCommandId kEndHeaderFooterEditing = 7200;
constexpr int kVerticalMoveCursor = 11;
constexpr int kHorizontalMoveCursor = 41;
constexpr int kHandCursor = 8;
// Captions for BeginOperation: this one serves level changes made by command, the next one both
// kinds of drag.
constexpr uint8_t kCaptionFormatParagraph = 5;
constexpr uint8_t kCaptionDragDrop = 21;

// Returns a reference so that the constructor can register the map and the destructor can clear it
// through the same function.
TDocMap*& MapInstance() {
  static TDocMap* map = nullptr;
  return map;
}

bool LargerFonts() { return GeneralOptions.FlagsDOn & kLargerFontsFlag; }
// Levels count from 0, so the greatest value, 8, means nine heading levels. A stored setting
// outside the range is clamped: 12 gives 8.
int32_t MaxLevel() { return std::clamp(ViewOptions.DocMapLvls, 0, 8); }

// Measuring, painting, hints and copying all take the text from here, so an empty heading has the
// same width wherever it is used.
WideString ItemText(const TDocMapItem& item) { return item.Text.empty() ? MsgW(kTextlessMessage) : item.Text; }

// Takes the first monitor of the list; with an empty list a 1920 by 1080 area stands in, so
// callers need no check.
TRect MonitorWorkArea() {
  const TSystemMetrics& m = InterfaceMetrics();
  return m.Monitors.empty() ? TRect{0, 0, 1920, 1080} : m.Monitors.front().WorkArea;
}

// The screen's origin in client coordinates is the negated window position: for a window at (300,
// 200) ScreenToClient gives (-300, -200), and the signs are turned back here.
TPoint ScreenOrigin(const TWindow* w) {
  const TPoint o = w->ScreenToClient({0, 0});
  return {-o.x, -o.y};
}

// A paragraph that ends a heading's body: one the map would show, or one of a heading style.
bool EndsBody(TDoc& d, int32_t par) {
  // The style test catches headings deeper than MaxLevel. Without it a block would run on over
  // subheadings that the map leaves out. A negative outline level does not count as a heading
  // level.
  const TParFormat& f = d.Par(par)->Format;
  const int32_t own = f.Get(TParFormat::OutlineLevel);
  if (own >= 0 && own <= MaxLevel()) return true;
  TStyle* style = d.Styles->StyleAt(f.Get(TParFormat::Style));
  return style && style->IsHeading();
}

// The last paragraph of a heading's block (the heading and its body text).
int32_t BlockEnd(TDoc& d, int32_t heading) {
  // Story 0 is the body, and its last paragraph bounds the scan. With headings at 3 and 7 and
  // plain paragraphs between them, the block of 3 ends at 6; two headings in a row give a block of
  // one paragraph.
  const int32_t last = d.GetStoryLastPar(0);
  int32_t p = heading;
  while (p + 1 <= last && !EndsBody(d, p + 1)) ++p;
  return p;
}

// Runs the steps as one undoable operation with the caption.
template <class F>
void AsOneOperation(TDoc& d, uint8_t caption, F&& steps) {
  // The guard holds the operation while the steps run and lets go after the pop, before
  // FinishCommitOrDrop settles it. Keep this order: until Release the guard still counts the
  // operation as its own.
  TOperationGuard guard(d);
  TOperation* op = d.BeginOperation(caption);
  guard.Hold(op);
  steps();
  d.PopOperation();
  guard.Release();
  FinishCommitOrDrop(d, op);
}

// Each pair is a paragraph and its new level counted from 0. Paragraphs are set one by one because
// neighbours may get different levels, and an empty list returns before an operation is begun.
void ApplyLevels(TDoc& d, const std::vector<std::pair<int32_t, int32_t>>& parLevels, uint8_t caption) {
  if (parLevels.empty()) return;
  AsOneOperation(d, caption, [&] {
    for (const auto& [par, level] : parLevels) d.ApplyHeadingLevel(par, par, level);
  });
}

}  // namespace

TDocMap* DocumentMap() { return MapInstance(); }

// Sets the font for one level; code that measures or draws an item must call it first with the
// same level. With larger fonts at 96 DPI the added points become 4 * 96 / 72 = 5 px for level 0,
// 4 px for level 1 and 1 px for the rest, as the division drops fractions.
void SetMapItemFont(TCanvas& c, int32_t level) {
  const TSystemFont& ui = InterfaceMetrics().InterfaceFont;
  int32_t points = 0;
  if (LargerFonts()) points = level == 0 ? 4 : level == 1 ? 3 : 1;
  const int32_t pixels = ui.Pixels + points * InterfaceMetrics().PixelsPerInch / 72;
  SetUiFont(c, pixels, level == 0 && (GeneralOptions.FlagsDOff & kBoldLevel1Flag));
}

// ---------------------------------------------------------------------------------------------
// The hint window

TDocMapHintWindow::TDocMapHintWindow(TComponent* owner) : THintWindow(owner) {
  Color = Theme::kTooltipBack;
  FontColor = Theme::kTooltipText;
}

// Level and RowHeight must be set before this call. The height is two pixels more than a row,
// which leaves room for the frame when the hint is placed one pixel above and left of the text it
// covers.
TRect TDocMapHintWindow::CalcHintRect(int maxWidth, const WideString& text, void*) {
  TCanvas& c = MeasureCanvas();
  SetMapItemFont(c, Level);
  return {0, 0, std::min<int32_t>(maxWidth, c.TextWidth(text) + 6), RowHeight + 2};
}

// Text is stored before the base call so that a paint during that call already has it; Invalidate
// covers a hint that is visible and gets new text.
void TDocMapHintWindow::ActivateHint(const TRect& rect, const WideString& text, void* data) {
  Text = text;
  THintWindow::ActivateHint(rect, text, data);
  Invalidate();
}

void TDocMapHintWindow::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  FrameRectColor(c, ClientRect(), Theme::kBorder);
  SetMapItemFont(c, Level);
  c.FontColor = FontColor;
  c.BkMode = bkTransparent;
  c.TextOut(2, (Height() - c.TextHeight(Text)) / 2, Text);
}

// ---------------------------------------------------------------------------------------------
// The map

TDocMap::TDocMap(TComponent* owner) : TControl(owner) {
  MapInstance() = this;
  Color = ToolbarColors().Background;
  // Both bars start hidden; UpdateScrollBars decides later which of them is needed. Their changes
  // come back through ScrollChanged, which copies the positions into the item list.
  VertBar = new TScrollBarEx(this, true);
  VertBar->SetParent(this);
  VertBar->Hide();
  HorzBar = new TScrollBarEx(this, false);
  HorzBar->SetParent(this);
  HorzBar->Hide();
  VertBar->OnChange = [this](TScrollBarEx&) { ScrollChanged(); };
  HorzBar->OnChange = [this](TScrollBarEx&) { ScrollChanged(); };
  LevelHint = new TDocMapHintWindow(this);
  TextHint = new TDocMapHintWindow(this);
  Menu = new TPopupMenu(this);
  LoadCustomMenu(Menu, "DOCMAP");
  RunMenuByCommands(*Menu);
  // First values, so that the sizes are not zero before a document is shown; Update computes them
  // again with the font options.
  RowHeight = InterfaceMetrics().InterfaceFont.Pixels + Scale(6);
  Indent = Scale(22);

  // Coordinates are read as signed numbers, since a captured pointer can be left of or above the
  // map and then gives negative values.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { MouseDown(LoWordSigned(m.LParam), HiWordSigned(m.LParam)); });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { MouseMove(LoWordSigned(m.LParam), HiWordSigned(m.LParam)); });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) { MouseUp(LoWordSigned(m.LParam), HiWordSigned(m.LParam)); });
  SetHandler(WM_LBUTTONDBLCLK,
             [this](TMessage& m) { DoubleClickAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam)); });
  SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    const TPoint p = Application().CursorPos();
    Menu->Popup(p.x, p.y);
  });
  // The wheel is handed to the vertical bar, so wheel and bar scroll by the same rules and limits.
  SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) { VertBar->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam); });
  // LParam is the window that gains the capture. MouseUp clears captured_ before it releases the
  // capture, so a normal release is not taken for a cancelled drag here.
  SetHandler(WM_CAPTURECHANGED, [this](TMessage& m) {
    if (captured_ && m.LParam != static_cast<intptr_t>(Handle())) CancelDrag();
  });
  // The release can itself bring a WM_CAPTURECHANGED that cancels the drag. CancelDrag just resets
  // state, so running it a second time changes nothing more.
  SetHandler(WM_CANCELMODE, [this](TMessage&) {
    if (Application().Capture() == this) Application().ReleaseCapture();
    CancelDrag();
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    if (Doc && Doc->HoverState != 0) Doc->StartHighlightFade(0);
    TextHint->Hide();
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    // One row per tick, up when the pointer is above the map and down otherwise. DragTo stops this
    // timer once the pointer is back over the rows.
    if (m.WParam == kAutoScrollTimer && Dragging && DragDirection == 0) {
      const TPoint p = ScreenToClient(Application().CursorPos());
      VertBar->SetPosition(VertBar->Position + (p.y < 0 ? -1 : 1));
    } else if (m.WParam == kHintTimer) {
      EvaluateTextHint();
    }
  });
}

TDocMap::~TDocMap() {
  // The check keeps a newer map registered if one was made before this one went away.
  if (MapInstance() == this) MapInstance() = nullptr;
}

// Left edge of a level's text in unscrolled coordinates. With an Indent of 22, levels 0, 1 and 2
// start 11, 33 and 55 px after the margin; the space to the left holds the fold box.
int32_t TDocMap::TextX(int32_t level) const { return (level + 1) * Indent + Scale(kMargin) - Indent / 2; }

// The 4 px are two on each side of the text, matching Paint, which draws it 2 px inside the item.
int32_t TDocMap::ItemWidth(const TDocMapItem& item) const {
  TCanvas& c = MeasureCanvas();
  SetMapItemFont(c, item.Level);
  return c.TextWidth(ItemText(item)) + 4;
}

void TDocMap::DropItems() {
  // Without a document every refresh lands here: an empty map is not painted again.
  const bool held = Items || Doc || !Rows.empty();
  // The list is the document's, so the pointers are cleared without deleting anything. With Items
  // nil the next Update takes its full path; EnsureFresh does nothing until then.
  Items = nullptr;
  Doc = nullptr;
  Rows.clear();
  if (held) Invalidate();
}

// Updating keeps a paint or mouse message that arrives in the middle of Update from starting a
// second one. With Items nil there is nothing to go stale.
void TDocMap::EnsureFresh() {
  // The items point at paragraphs: after an edit that changed the outline (or with another
  // document active) they are taken again before anything reads them.
  if (Updating || !Items) return;
  if (Doc != ActiveDocument() || (Doc && Doc->OutlineChanged)) Update();
}

void TDocMap::Update() {
  TDoc* d = ActiveDocument();
  if (!d) {
    DropItems();
    return;
  }
  // While a hover preview is shown the document's caret is a passing one, with the real one kept
  // in HoverSavedCaret. Updating now would make the previewed heading the current one.
  if (d->HoverShown) return;
  ShownOnce = true;
  Updating = true;
  RowHeight = InterfaceMetrics().InterfaceFont.Pixels + Scale(6) + (LargerFonts() ? Scale(6) : 0);
  Indent = Scale(LargerFonts() ? 32 : 22);
  // Headings belong to the body, so the caret is traced back to it: from a header or footer to the
  // saved body caret, and from a note's text to the paragraph where its linked field starts.
  int32_t caretPar = d->Caret.Pos.Par;
  if (d->ActiveHeaderFooter)
    caretPar = d->BodyCaret.Pos.Par;
  else if (d->IsNoteStoryPar(caretPar))
    if (TField* note = d->FindFieldOfKindAt({caretPar, 0}, fkNoteBody, nullptr); note && note->LinkedField)
      caretPar = note->LinkedField->Range.Start.Pos.Par;
  const bool changed = RebuildHeadingList(*d);
  // With the same document and list, just a move of the caret to another heading needs work.
  // Anything else takes the new list and rebuilds, because the old rows index the old list.
  if (!changed && Items == d->MapItems.get() && Doc == d) {
    const int32_t current = CurrentMapItem(*Items, caretPar, MaxLevel());
    if (current != Items->Current) Rebuild(current, true);
  } else {
    Doc = d;
    Items = d->MapItems.get();
    Rebuild(CurrentMapItem(*Items, caretPar, MaxLevel()), true);
  }
  Updating = false;
  // Rebuild clears UpdatePending, so this matters when the path above found nothing to do although
  // a resize had been put off.
  if (UpdatePending) Rebuild(CurrentItem());
}

// Recomputes the current item, the rows, their bounds, the scroll bars and the selection, in an
// order where each step uses the one before. The index counts items, not rows, and -1 means no
// current heading. With fromUpdate set, the caret moved and a single selection follows it.
void TDocMap::Rebuild(int32_t index, bool fromUpdate) {
  UpdatePending = false;
  if (!Items) {
    Rows.clear();
    UpdateScrollBars(Width(), Height());
    Invalidate();
    return;
  }
  TDocMapItems& items = *Items;
  // An index from a longer list is brought back to the last item; an empty list gives -1.
  index = std::min(index, items.Count() - 1);
  // The caret's heading, or the outermost collapsed heading that hides it.
  if (index >= 0 && items[index].Level > 0) {
    // Walks up through the ancestors, skipping items deeper than the level looked for. For levels
    // 0, 1, 2 with the caret at the third item it checks the second, then the first. A collapsed
    // outer heading replaces an inner one, since the inner one is hidden too.
    int32_t looking = items[index].Level - 1;
    for (int32_t i = index - 1; i >= 0 && looking >= 0; --i) {
      if (items[i].Level > looking) continue;
      if (items[i].Collapsed()) index = i;
      if (items[i].Level == 0) break;
      looking = items[i].Level - 1;
    }
  }
  items.Current = index;
  // The visible rows.
  Rows.clear();
  const int32_t maxLevel = MaxLevel();
  // Rows hold item indexes in rising order, which the binary searches elsewhere rely on. For
  // levels 0, 1, 2, 1, 0 with the second item collapsed, the inner loop steps over the third and
  // Rows becomes 0, 1, 3, 4.
  for (int32_t i = 0; i < items.Count(); ++i) {
    if (items[i].Level > maxLevel) continue;
    Rows.push_back(i);
    if (items[i].Collapsed()) {
      const int32_t level = items[i].Level;
      while (i + 1 < items.Count() && items[i + 1].Level > level) ++i;
    }
  }
  // Bounds are kept unscrolled, so readers subtract HorzPos and TopRow * RowHeight. Items without
  // a row keep whatever bounds they had, so read bounds through Rows.
  for (size_t r = 0; r < Rows.size(); ++r) {
    TDocMapItem& item = items[Rows[r]];
    item.Left = TextX(item.Level);
    item.Top = static_cast<int32_t>(r) * RowHeight + Scale(kMargin);
    item.Right = item.Left + ItemWidth(item);
    item.Bottom = item.Top + RowHeight;
  }
  // Comes before KeepCurrentInView, which needs the VertShown and RowsHeight set here.
  UpdateScrollBars(Width(), Height());
  KeepCurrentInView();
  // The selection follows the caret while it is a single heading.
  int32_t selected = 0;
  // With nothing selected the current heading is selected. A single selection moves along when the
  // caret moved; a choice of several headings stays as the user made it.
  for (const auto& item : items.Items) selected += item->Selected() ? 1 : 0;
  if (index >= 0) {
    if (selected == 0) {
      items[index].SetSelected(true);
    } else if (fromUpdate && selected == 1 && !items[index].Selected()) {
      for (const auto& item : items.Items) item->SetSelected(false);
      items[index].SetSelected(true);
    }
  }
  // The positions go in last, after the ranges of the bars and the corrected TopRow are known.
  HorzBar->SetPosition(items.HorzPos);
  VertBar->SetPosition(items.TopRow);
  Invalidate();
}

// Whole rows that fit: a RowsHeight of 100 with rows of 18 gives 5. It can be 0 in a very low
// panel, so code that needs a page size raises it to 1.
int32_t TDocMap::PageRows() const { return RowHeight > 0 ? std::max(0, RowsHeight / RowHeight) : 0; }

// Each bar takes room from the other, so their need is worked out in steps before ranges and
// bounds are set. Without rows, the width of the no-heading message counts instead.
void TDocMap::UpdateScrollBars(int32_t width, int32_t height) {
  const int32_t margin = Scale(kMargin);
  int32_t widest = 0;
  if (Items)
    for (int32_t row : Rows) widest = std::max(widest, (*Items)[row].Right);
  if (Rows.empty()) {
    TCanvas& c = MeasureCanvas();
    SetMapItemFont(c, 0);
    widest = TextX(0) + c.TextWidth(MsgW(kNoHeadingMessage));
  }
  Widest = widest + margin + 2;
  const TSystemMetrics& m = InterfaceMetrics();
  const int32_t rowsNeed = static_cast<int32_t>(Rows.size()) * RowHeight;
  HorzShown = width < Widest;
  RowsHeight = height - (HorzShown ? m.ScrollBarHeight : 0) - 2 * margin;
  VertShown = RowsHeight < rowsNeed;
  // The vertical bar narrows the map and may make the horizontal one necessary after all. With a
  // width of 200, a Widest of 190 and a bar of 17, everything fits at first, but 183 does not, so
  // RowsHeight also loses the height of the horizontal bar.
  if (VertShown && !HorzShown) {
    HorzShown = width - m.ScrollBarWidth < Widest;
    if (HorzShown) RowsHeight -= m.ScrollBarHeight;
  }
  const int32_t barW = VertShown ? m.ScrollBarWidth : 0, barH = HorzShown ? m.ScrollBarHeight : 0;
  // BeginChange and EndChange bracket the fields so that the new range is taken as a whole. The
  // horizontal bar counts pixels, the vertical one rows: 40 rows give a Max of 39.
  HorzBar->BeginChange();
  HorzBar->Min = 0;
  HorzBar->Max = Widest;
  HorzBar->PageSize = std::max(1, width - barW);
  HorzBar->SmallChange = Indent;
  HorzBar->LargeChange = HorzBar->PageSize;
  HorzBar->EndChange();
  VertBar->BeginChange();
  VertBar->Min = 0;
  VertBar->Max = std::max(0, static_cast<int32_t>(Rows.size()) - 1);
  VertBar->PageSize = std::max(1, PageRows());
  VertBar->SmallChange = 1;
  VertBar->LargeChange = VertBar->PageSize;
  VertBar->EndChange();
  HorzBar->SetBounds(0, height - barH, std::max(0, width - barW), barH);
  VertBar->SetBounds(width - barW, 0, barW, std::max(0, height - barH));
  HorzBar->SetVisible(HorzShown);
  VertBar->SetVisible(VertShown);
  if (Items) {
    // A wider panel or shorter headings can leave the old offset too large. With a Widest of 300
    // and a page of 200 it is cut to 100.
    if (!HorzShown) Items->HorzPos = 0;
    Items->HorzPos = std::clamp(Items->HorzPos, 0, std::max(0, Widest - HorzBar->PageSize));
  }
}

// Scrolls as little as possible to show the current row.
void TDocMap::KeepCurrentInView() {
  if (!Items) return;
  TDocMapItems& items = *Items;
  const int32_t rows = static_cast<int32_t>(Rows.size());
  items.TopRow = std::clamp(items.TopRow, 0, std::max(0, rows - 1));
  if (!VertShown) items.TopRow = 0;
  const int32_t current = items.Current;
  if (current < 0) return;
  // A current item without a row, for instance one deeper than the shown levels, leaves the scroll
  // position as it is.
  auto it = std::lower_bound(Rows.begin(), Rows.end(), current);
  if (it == Rows.end() || *it != current) return;
  const int32_t row = static_cast<int32_t>(it - Rows.begin());
  const int32_t page = std::max(1, PageRows());
  // With a page of 10 and TopRow 0, row 12 moves TopRow to 3, so that it becomes the last full
  // row.
  if (row < items.TopRow) items.TopRow = row;
  if (row >= items.TopRow + page) items.TopRow = row - page + 1;
}

void TDocMap::ScrollChanged() {
  if (!Items) return;
  Items->HorzPos = std::clamp(HorzBar->Position, 0, std::max(0, HorzBar->Max - HorzBar->PageSize));
  // The limit keeps the last page full: 40 rows with 10 to a page give at most 30. When all rows
  // fit the difference is zero or less and TopRow becomes 0.
  Items->TopRow = std::max(0, std::min(VertBar->Position, static_cast<int32_t>(Rows.size()) - PageRows()));
  Invalidate();
}

void TDocMap::Resized() {
  // Before the first Update there is nothing to lay out. Without an active document the rebuild
  // waits, through UpdatePending, for the next Update that finds one.
  if (!ShownOnce || !Items) return;
  if (ActiveDocument())
    Rebuild(CurrentItem());
  else
    UpdatePending = true;
}

int32_t TDocMap::RowAt(int32_t y) const {
  // The test against the margin is needed because integer division rounds towards zero, so a point
  // just above the rows would otherwise count as the first one. The result includes TopRow: the
  // third row on screen with TopRow 5 is row 7.
  if (RowHeight <= 0 || y < Scale(kMargin)) return -1;
  const int32_t row = (y - Scale(kMargin)) / RowHeight + (Items ? Items->TopRow : 0);
  return row < static_cast<int32_t>(Rows.size()) ? row : -1;
}

// Returns an item index, not a row, and hits just the text: the indent, the fold box and the space
// to the right give -1. Bars are ruled out first, as rows run on beneath them.
int32_t TDocMap::ItemAtPoint(int32_t x, int32_t y) const {
  if (!Items || (VertShown && x >= VertBar->Left()) || (HorzShown && y >= HorzBar->Top())) return -1;
  const int32_t row = RowAt(y);
  if (row < 0) return -1;
  const TDocMapItem& item = (*Items)[Rows[row]];
  const int32_t cx = x + (HorzShown ? Items->HorzPos : 0);
  return cx >= item.Left && cx < item.Right ? Rows[row] : -1;
}

// Gives the items in document order. A collapsed heading that is selected stands for everything
// folded under it; the inner loop moves the index along, so a hidden item that is selected itself
// is not added twice.
std::vector<TDocMapItem*> TDocMap::SelectedItems() const {
  std::vector<TDocMapItem*> out;
  if (!Items) return out;
  for (int32_t i = 0; i < Items->Count(); ++i) {
    TDocMapItem& item = (*Items)[i];
    if (!item.Selected()) continue;
    out.push_back(&item);
    if (!item.Collapsed()) continue;
    while (i + 1 < Items->Count() && (*Items)[i + 1].Level > item.Level) out.push_back(&(*Items)[++i]);
  }
  return out;
}

// Turns the selected headings, with or without their body text, into as few paragraph ranges as
// possible.
void TDocMap::SelectedRange(bool withBody, TCompoundFragment& out) const {
  out.SetCount(0);
  if (!Doc) return;
  TDoc& d = *Doc;
  const int32_t bodyLast = d.GetStoryLastPar(0);
  int32_t first = -1, last = -1;
  // Writes out the run gathered so far; before the first item there is none.
  auto flush = [&] {
    if (first < 0) return;
    TTextRange r{};
    r.Start.Pos = {first, 0};
    // The whole paragraphs with their marks; the body's last mark stays.
    if (last < bodyLast)
      r.End.Pos = {last + 1, 0};
    else
      r.End.Pos = {last, std::max(0, d.ParLength(last) - 1)};
    out.AddRangeRec(r);
  };
  for (TDocMapItem* item : SelectedItems()) {
    const int32_t p = item->ParIndex;
    const int32_t q = withBody ? BlockEnd(d, p) : p;
    // Touching or overlapping runs are joined. Blocks 3 to 6 and 7 to 9 become one range that ends
    // at the start of paragraph 10. Comparing with the last run is enough because the items come
    // in document order.
    if (first >= 0 && p <= last + 1) {
      last = std::max(last, q);
      continue;
    }
    flush();
    first = p;
    last = q;
  }
  flush();
}

// Every item must stay within the shown levels, including those folded under a selected heading,
// so one item at the limit refuses the shift for all. An empty selection gives false.
bool TDocMap::CanShiftLevels(int32_t offset) const {
  const std::vector<TDocMapItem*> selected = SelectedItems();
  if (selected.empty()) return false;
  for (const TDocMapItem* item : selected)
    if (item->Level + offset < 0 || item->Level + offset > MaxLevel()) return false;
  return true;
}

// One tab per level and a line break between rows, none after the last. Folded headings have no
// row and are left out.
WideString TDocMap::RowsText() const {
  if (Rows.empty() || !Items) return MsgW(kNoHeadingMessage);
  WideString text;
  for (size_t r = 0; r < Rows.size(); ++r) {
    const TDocMapItem& item = (*Items)[Rows[r]];
    if (r > 0) text += u"\r\n";
    text.append(static_cast<size_t>(item.Level), u'\t');
    text += ItemText(item);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TDocMap::Paint(TCanvas& c) {
  EnsureFresh();
  c.FillRectColor(ClientRect(), Color);
  const int32_t margin = Scale(kMargin);
  const uint32_t text = SchemeColors().Text;
  c.BkMode = bkTransparent;
  if (Rows.empty() || !Items) {
    SetMapItemFont(c, 0);
    c.FontColor = SchemeColors().GrayText;
    const WideString none = MsgW(kNoHeadingMessage);
    c.TextOut(TextX(0) + 2, margin + (RowHeight - c.TextHeight(none)) / 2, none);
  } else {
    const TDocMapItems& items = *Items;
    const int32_t dx = HorzShown ? items.HorzPos : 0;
    // With no item selected, the current heading is drawn as if it were, so the map still shows
    // where the caret is.
    const bool anySelected = std::any_of(items.Items.begin(), items.Items.end(), [](const auto& i) { return i->Selected(); });
    const int32_t bottom = margin + RowsHeight;
    for (int32_t r = items.TopRow; r < static_cast<int32_t>(Rows.size()); ++r) {
      const int32_t top = margin + (r - items.TopRow) * RowHeight;
      if (top >= bottom) break;
      const int32_t index = Rows[static_cast<size_t>(r)];
      const TDocMapItem& item = items[index];
      // During a sideways drag the selected items show the indent and font of their new level,
      // while Level itself stays as it is until the drop.
      const int32_t level = Dragging && DragDirection == 1 && item.Selected() ? item.DragLevel : item.Level;
      const int32_t x = TextX(level) - dx;
      // A fold box appears if the next item is deeper and within the shown levels. The horizontal
      // stroke makes a minus; a collapsed heading gets the vertical one too, making a plus.
      if (index + 1 < items.Count() && items[index + 1].Level > item.Level && items[index + 1].Level <= MaxLevel()) {
        const int32_t box = Scale(kFoldBox);
        const TRect b{x - (box + 2), top + (RowHeight - box) / 2, x - 2, top + (RowHeight - box) / 2 + box};
        c.FillRectColor(b, Color);
        FrameRectColor(c, b, text);
        const int32_t mid = b.top + box / 2;
        c.FillRectColor({b.left + 2, mid, b.right - 2, mid + 1}, text);
        if (item.Collapsed()) c.FillRectColor({b.left + box / 2, b.top + 2, b.left + box / 2 + 1, b.bottom - 2}, text);
      }
      const bool selected = item.Selected() || (!anySelected && index == items.Current);
      SetMapItemFont(c, level);
      const WideString t = ItemText(item);
      const TRect r2{x, top, x + c.TextWidth(t) + 4, top + RowHeight};
      c.FillRectColor(r2, selected ? SchemeColors().Selection : Color);
      c.FontColor = selected ? Theme::kSelectionText : text;
      c.TextOut(x + 2, top + (RowHeight - c.TextHeight(t)) / 2, t);
      if (index == items.Current) FrameRectColor(c, r2, selected ? Theme::kSelectionText : text);
    }
    // The drop line lies above DropRow, or under the last row when DropRow equals the number of
    // rows. It is drawn after the rows because it inverts what is already there.
    if (Dragging && DragDirection == 0 && DropRow >= 0) {
      const int32_t y = margin + (DropRow - items.TopRow) * RowHeight;
      c.InvertRect({0, y, Width() - (VertShown ? VertBar->Width() : 0), y + 2});
    }
  }
  if (HorzShown && VertShown) c.FillRectColor({VertBar->Left(), HorzBar->Top(), Width(), Height()}, ToolbarColors().Background);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TDocMap::MouseDown(int32_t x, int32_t y) {
  // A new press ends the wait for the release of a cancelled drag. A press beside the text is not
  // captured, yet its release still reaches ClickAt, which handles the fold boxes.
  IgnoreRelease = false;
  EnsureFresh();
  if (ItemAtPoint(x, y) < 0) return;
  DownPoint = {x, y};
  captured_ = true;
  Application().SetCapture(this);
}

void TDocMap::MouseMove(int32_t x, int32_t y) {
  if (!captured_) {
    EnsureFresh();
    HoverAt(x, y);
    // Set again with each move, so the text hint is looked at after the pointer has rested for a
    // moment.
    SetTimer(kHintTimer, kHintMs);
    return;
  }
  if (!Items || !Doc) return;
  if (!Dragging) {
    // Moving an unselected heading first selects it with a plain click, so the drag carries that
    // heading and not an older selection.
    const int32_t down = ItemAtPoint(DownPoint.x, DownPoint.y);
    if (down >= 0 && !(*Items)[down].Selected()) {
      ClickAt(DownPoint.x, DownPoint.y, 0);
      // The rows may have moved under the press: the drag goes on from the clicked item.
    }
    const TSystemMetrics& m = InterfaceMetrics();
    // The first direction to pass its system distance is kept for the whole drag, with up and down
    // tested first. That one needs a second row to move past, and the sideways one at least two
    // shown levels.
    if (std::abs(y - DownPoint.y) >= m.DragHeight && Rows.size() > 1) {
      Dragging = true;
      DragDirection = 0;
      DropRow = -1;
      Cursor = CursorFromNumber(kVerticalMoveCursor);
      Application().RefreshCursor(this);
    } else if (std::abs(x - DownPoint.x) >= m.DragWidth && MaxLevel() >= 1) {
      Dragging = true;
      DragDirection = 1;
      LevelOffset = 0;
      for (TDocMapItem* item : SelectedItems()) item->DragLevel = item->Level;
      Cursor = CursorFromNumber(kHorizontalMoveCursor);
      Application().RefreshCursor(this);
    } else {
      return;
    }
  }
  DragTo(x, y);
}

void TDocMap::DragTo(int32_t x, int32_t y) {
  TDocMapItems& items = *Items;
  if (DragDirection == 0) {
    const int32_t margin = Scale(kMargin);
    // Outside the rows DropRow keeps its last value while the timer scrolls, and scrolling starts
    // just when there is more to see.
    if (y < 0 || y >= margin + RowsHeight) {
      if (VertShown && !AutoScrolling) {
        AutoScrolling = true;
        SetTimer(kAutoScrollTimer, kAutoScrollMs);
      }
      return;
    }
    if (AutoScrolling) {
      AutoScrolling = false;
      KillTimer(kAutoScrollTimer);
    }
    // The upper limit is one past the last row and stands for a drop at the end of the text.
    const int32_t row = std::clamp((y - margin) / std::max(1, RowHeight) + items.TopRow, 0,
                                   static_cast<int32_t>(Rows.size()));
    if (row != DropRow) {
      DropRow = row;
      Invalidate();
    }
    return;
  }
  // Sideways: whole levels, half an indent rounding away from zero; the pointer moves freely, so
  // each level is kept within the shown levels here.
  const int32_t dx = x - DownPoint.x;
  // With an Indent of 22, a move of 30 px gives (30 + 11) / 22 = 1 step and 33 px gives 2; the
  // sign is put back below.
  const int32_t steps = (std::abs(dx) + Indent / 2) / std::max(1, Indent);
  const std::vector<TDocMapItem*> selected = SelectedItems();
  int32_t low = 0, high = 0;
  if (!selected.empty()) {
    low = -MaxLevel();
    high = MaxLevel();
    // Narrows the offset to what all items allow: levels 1 and 2 with a MaxLevel of 3 leave -1 to
    // 1. A folded item deeper than MaxLevel can make high negative, so the clamp below widens the
    // range to include 0.
    for (const TDocMapItem* item : selected) {
      low = std::max(low, -item->Level);
      high = std::min(high, MaxLevel() - item->Level);
    }
  }
  const int32_t offset = std::clamp(dx < 0 ? -steps : steps, std::min(low, 0), std::max(high, 0));
  // The level hint names a single level, so it is shown while the selected items share one; with
  // mixed levels it is hidden.
  OneLevel = !selected.empty();
  for (TDocMapItem* item : selected) {
    item->DragLevel = item->Level + offset;
    if (item->Level != selected.front()->Level) OneLevel = false;
  }
  if (offset != LevelOffset) {
    LevelOffset = offset;
    Invalidate();
  }
  if (OneLevel) {
    const TDocMapItem& first = *selected.front();
    LevelHint->Level = first.DragLevel;
    LevelHint->RowHeight = RowHeight;
    const WideString hint = FormatMsgW(kLevelMessage, {first.DragLevel + 1});
    const TRect size = LevelHint->CalcHintRect(10000, hint, nullptr);
    const TPoint origin = ScreenOrigin(this);
    const int32_t x0 = origin.x + TextX(first.DragLevel) - Scale(kFoldBox) - 2 - (HorzShown ? items.HorzPos : 0);
    const int32_t y0 = origin.y + first.Top - items.TopRow * RowHeight;
    LevelHint->ActivateHint({x0, y0, x0 + size.Width(), y0 + size.Height()}, hint, nullptr);
  } else {
    LevelHint->Hide();
  }
}

void TDocMap::MouseUp(int32_t x, int32_t y) {
  // Cleared before the capture is released, so that the WM_CAPTURECHANGED this causes does not
  // cancel the drag being finished.
  captured_ = false;
  if (Application().Capture() == this) Application().ReleaseCapture();
  // This release belongs to a drag that was cancelled with the button still down; without the
  // check it would count as a click.
  if (IgnoreRelease) {
    IgnoreRelease = false;
    return;
  }
  if (AutoScrolling) {
    AutoScrolling = false;
    KillTimer(kAutoScrollTimer);
  }
  LevelHint->Hide();
  Cursor = crDefault;
  Application().RefreshCursor(this);
  if (!Dragging) {
    ClickAt(x, y, Application().ShiftState());
    return;
  }
  Dragging = false;
  // In a read-only document the drag ends without an edit; the state below is reset either way.
  if (Doc && !Doc->IsReadOnly()) {
    if (DragDirection == 1)
      FinishSidewaysDrag();
    else
      FinishVerticalDrag();
  }
  DropRow = -1;
  Invalidate();
}

// Puts back the state of a press or drag without touching the document. IgnoreRelease stays set
// until the button's release or the next press.
void TDocMap::CancelDrag() {
  captured_ = false;
  Dragging = false;
  DropRow = -1;
  LevelOffset = 0;
  if (Items)
    for (const auto& item : Items->Items) item->DragLevel = item->Level;
  if (AutoScrolling) {
    AutoScrolling = false;
    KillTimer(kAutoScrollTimer);
  }
  LevelHint->Hide();
  Cursor = crDefault;
  IgnoreRelease = true;
  Invalidate();
}

void TDocMap::FinishSidewaysDrag() {
  const std::vector<TDocMapItem*> selected = SelectedItems();
  // DragTo gives all selected items the same offset, so the first one tells whether anything
  // changed.
  if (selected.empty() || selected.front()->DragLevel == selected.front()->Level) return;
  // The numbers are copied out first, so the steps need not read heading items while the document
  // changes.
  std::vector<std::pair<int32_t, int32_t>> levels;
  for (const TDocMapItem* item : selected) levels.emplace_back(item->ParIndex, item->DragLevel);
  ApplyLevels(*Doc, levels, kCaptionDragDrop);
}

void TDocMap::FinishVerticalDrag() {
  // DropRow is still -1 if the pointer was not over the rows during the drag.
  if (DropRow < 0 || !Items) return;
  TDoc& d = *Doc;
  const TDocMapItems& items = *Items;
  // The blocks, in list order; the target paragraph (the body's end past the last row).
  // The body's last paragraph holds the end of the text and stays last: when empty it is no
  // block's part, else a new empty paragraph takes that place before the moves.
  const int32_t bodyLast = d.GetStoryLastPar(0);
  // A length of 1 is the paragraph mark alone.
  const bool endIsEmpty = d.ParLength(bodyLast) <= 1;
  std::vector<std::pair<int32_t, int32_t>> blocks;
  for (TDocMapItem* item : SelectedItems()) {
    const int32_t p = item->ParIndex;
    if (!blocks.empty() && p <= blocks.back().second) continue;  // inside the block before
    int32_t end = BlockEnd(d, p);
    // The empty last paragraph is cut from the block. If the heading itself is that paragraph, end
    // falls below p and the block is left out.
    if (end == bodyLast && endIsEmpty) --end;
    if (end >= p) blocks.emplace_back(p, end);
  }
  if (blocks.empty()) return;
  const bool toEnd = DropRow >= static_cast<int32_t>(Rows.size());
  int32_t target = toEnd ? bodyLast : items[Rows[static_cast<size_t>(DropRow)]].ParIndex;
  // Compared again after the steps, to tell whether an operation was committed.
  const uint32_t serial = d.GetLastOperationSerial();
  int32_t firstMoved = -1;
  AsOneOperation(d, kCaptionDragDrop, [&] {
    // The break goes in before the last mark, so the text keeps its paragraph and an empty one
    // follows. Without it a block could not be placed after the last paragraph, or the last
    // paragraph would itself be moved.
    if (!endIsEmpty && (toEnd || blocks.back().second == bodyLast)) {
      d.InsertString(u"\r", TTextPos{bodyLast, d.ParLength(bodyLast) - 1}, 0);
      if (toEnd) target = bodyLast + 1;
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
      auto [first, last] = blocks[b];
      const int32_t count = last - first + 1;
      if (target >= first && target <= last + 1) {
        // The block holds the target (or ends right before it): it stays, the target follows it.
        target = last + 1;
        if (firstMoved < 0) firstMoved = first;
        continue;
      }
      d.MoveParagraphRange(first, last, target);
      // On a move down the block's own removal shifts its landing place up: paragraphs 2 to 3
      // moved to 6 land at 4. The target for the next block is then 4 + 2 = 6, right behind this
      // one, so the blocks keep their order.
      const int32_t movedTo = target > last ? target - count : target;
      if (firstMoved < 0) firstMoved = movedTo;
      // The later blocks and the target shift with the move.
      for (size_t later = b + 1; later < blocks.size(); ++later) {
        auto& [f, l] = blocks[later];
        // A later block that lies between the old and the new place moves up by the paragraphs
        // taken out before it: after paragraph 1 is moved to 6, a block at 3 is found at 2.
        if (first < f && target > l) {
          f -= count;
          l -= count;
        } else if (target <= f && first > l) {
          f += count;
          l += count;
        }
      }
      target = movedTo + count;
    }
  });
  // The same serial means that nothing was committed, so the caret stays where it is.
  if (d.GetLastOperationSerial() == serial || firstMoved < 0) return;
  d.SetCaret(firstMoved, 0, 0, -1);
  d.EnsureCaretVisible(0);
}

void TDocMap::HoverAt(int32_t x, int32_t y) {
  const int32_t index = ItemAtPoint(x, y);
  const int cursor = index >= 0 ? CursorFromNumber(kHandCursor) : crDefault;
  if (Cursor != cursor) {
    Cursor = cursor;
    Application().RefreshCursor(this);
  }
  TDoc* d = Doc;
  if (!d || !Items) return;
  // Previews need the option, an active window of the program and no capture, so none starts
  // during a drag.
  const bool allowed =
      (ViewOptions.Flags & kHoverPreviewsFlag) && !Application().Capture() && Application().ActiveWindow();
  if (allowed && index >= 0) {
    const TDocMapItem& item = (*Items)[index];
    // During a preview the real caret is the saved one. The heading it stands in gets no preview,
    // and the code falls through to fade out one that is showing.
    const TLinePos caret = d->HoverShown ? d->HoverSavedCaret : d->Caret;
    if (caret.Pos.Par != item.ParIndex) {
      TCompoundFragment ranges;
      TTextRange r{};
      r.Start.Pos = {item.ParIndex, 0};
      r.End.Pos = {item.ParIndex, std::max(0, d->ParLength(item.ParIndex) - 1)};
      ranges.AddRangeRec(r);
      d->SetHoverHighlight(ranges, false);
      return;
    }
  }
  if (d->HoverState != 0) d->StartHighlightFade(0);
}

// Tells whether the row under the point has text cut off, and gives its text and place in client
// coordinates. The two results are set just when it returns true.
bool TDocMap::HintAt(TPoint p, WideString& text, TRect& itemRect) const {
  if (!Items || p.x <= 2 || p.x >= Width() - 2 || p.y >= Height() - 2 || p.y < Scale(kMargin)) return false;
  if ((VertShown && p.x >= VertBar->Left()) || (HorzShown && p.y >= HorzBar->Top())) return false;
  const int32_t row = RowAt(p.y);
  if (row < 0) return false;
  const TDocMapItem& item = (*Items)[Rows[static_cast<size_t>(row)]];
  const int32_t dx = HorzShown ? Items->HorzPos : 0;
  const int32_t left = item.Left - dx, right = item.Right - dx;
  if (p.x < left + 2 || p.x >= right) return false;
  const int32_t top = item.Top - Items->TopRow * RowHeight;
  TCanvas& c = MeasureCanvas();
  SetMapItemFont(c, item.Level);
  const WideString t = ItemText(item);
  const bool cutRight = right > Width() - 2 - (VertShown ? VertBar->Width() : 0);
  // A cut at the left counts if the map begins more than 10 px from the left of the screen, where
  // the hint has room to stick out.
  const bool cutLeft = left < 2 && ScreenOrigin(this).x > 10;
  // The last row counts as cut once more than a third of the text height hangs below the rows
  // area.
  const bool cutBottom = top + RowHeight > Scale(kMargin) + RowsHeight + c.TextHeight(t) / 3;
  if (!cutRight && !cutLeft && !cutBottom) return false;
  text = t;
  itemRect = {left, top, right, top + RowHeight};
  return true;
}

void TDocMap::EvaluateTextHint() {
  const TPoint p = ScreenToClient(Application().CursorPos());
  WideString text;
  TRect r;
  if (Dragging || captured_ || !HintAt(p, text, r)) {
    TextHint->Hide();
    // Inside the map the timer goes on, so the hint follows scrolling too; once the pointer has
    // left, it is stopped.
    if (p.x < 0 || p.y < 0 || p.x >= Width() || p.y >= Height()) KillTimer(kHintTimer);
    return;
  }
  const int32_t row = RowAt(p.y);
  TextHint->Level = (*Items)[Rows[static_cast<size_t>(row)]].Level;
  TextHint->RowHeight = RowHeight;
  const int32_t screenWidth = MonitorWorkArea().right - MonitorWorkArea().left;
  const TRect size = TextHint->CalcHintRect(screenWidth - 2 * Scale(5), text, nullptr);
  const TPoint origin = ScreenOrigin(this);
  TRect at{origin.x + r.left - 1, origin.y + r.top - 1, origin.x + r.left - 1 + size.Width(),
           origin.y + r.top - 1 + size.Height()};
  // A hint that would pass the right edge of the work area is shifted left by the excess.
  const int32_t over = at.right - MonitorWorkArea().right;
  if (over > 0) at = {at.left - over, at.top, at.right - over, at.bottom};
  // The timer comes here again and again, so a hint that already shows this text is left alone.
  if (!TextHint->Visible() || TextHint->Text != text) TextHint->ActivateHint(at, text, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Clicks

void TDocMap::ClickAt(int32_t x, int32_t y, TShiftState shift) {
  TDoc* d = Doc;
  if (!d || !Items) return;
  UpdateUIIfRequested();
  d->AdvanceHoverHighlight();
  if ((VertShown && x >= VertBar->Left()) || (HorzShown && y >= HorzBar->Top())) return;
  const int32_t row = RowAt(y);
  if (row < 0) return;
  TDocMapItems& items = *Items;
  const int32_t index = Rows[static_cast<size_t>(row)];
  TDocMapItem& item = items[index];
  const int32_t cx = x + (HorzShown ? items.HorzPos : 0);
  const int32_t textX = TextX(item.Level);
  if (cx >= textX && cx < item.Right) {
    // Ctrl toggles the heading. Shift adds the rows from the current one to this one, or just this
    // row if the current item has none. A plain click clears the selection, and Rebuild then
    // selects the clicked item because none is left.
    if (shift & ssCtrl) {
      item.SetSelected(!item.Selected());
    } else if (shift & ssShift) {
      const int32_t from = items.Current;
      auto at = std::find(Rows.begin(), Rows.end(), from);
      const int32_t fromRow = at == Rows.end() ? row : static_cast<int32_t>(at - Rows.begin());
      for (int32_t r = std::min(fromRow, row); r <= std::max(fromRow, row); ++r)
        items[Rows[static_cast<size_t>(r)]].SetSelected(true);
    } else {
      for (const auto& i : items.Items) i->SetSelected(false);
    }
    Rebuild(index);
    // Header or footer editing is ended first, because the caret is about to go into the body.
    if (d->ActiveHeaderFooter) ExecuteCommand(kEndHeaderFooterEditing);
    d->SetCaret(item.ParIndex, 0, 0, -1);
    d->EnsureCaretVisible(0);
    return;
  }
  const bool hasChildren = index + 1 < items.Count() && items[index + 1].Level > item.Level;
  // The same box Paint draws, to the left of the text and open to the two pixels that separate
  // them.
  if (hasChildren && cx >= textX - (Scale(kFoldBox) + 2) && cx < textX - 2) {
    const bool collapsing = !item.Collapsed();
    item.SetCollapsed(collapsing);
    Rebuild(items.Current);
    if (!collapsing) return;
    // If collapsing hid the single selected heading, the selection passes to the collapsed one, so
    // it stays in sight. Several selected headings are left as they are.
    int32_t selected = 0;
    bool visible = false;
    for (int32_t i = 0; i < items.Count(); ++i) {
      if (!items[i].Selected()) continue;
      ++selected;
      visible = visible || std::binary_search(Rows.begin(), Rows.end(), i);
    }
    if (selected == 1 && !visible) {
      for (const auto& i : items.Items) i->SetSelected(false);
      item.SetSelected(true);
      Invalidate();
    }
  }
}

void TDocMap::DoubleClickAt(int32_t x, int32_t y) {
  EnsureFresh();
  const int32_t index = ItemAtPoint(x, y);
  if (index < 0) return;
  TDocMapItem& item = (*Items)[index];
  item.SetCollapsed(!item.Collapsed());
  Rebuild(Items->Current);
}

// ---------------------------------------------------------------------------------------------
// Commands

void RunDocumentMapCommand(int32_t id) {
  TDocMap* map = DocumentMap();
  if (id >= 6520 && id <= 6528) {
    // The ids give the deepest shown level directly: 6522 stores 2, which shows three levels. This
    // works without a document, and dropping the items makes the next Update build the rows anew.
    ViewOptions.DocMapLvls = id - 6520;
    if (map) map->DropItems();
    return;
  }
  if (id == 6586 || id == 6587) {
    // Row height, indent and item widths are not taken again while Update finds the same list, so
    // the items are dropped to force the full path.
    if (map) map->DropItems();
    return;
  }
  TDoc* d = ActiveDocument();
  if (!d) return;
  if (id == 6585) {
    // The rows of the map as shown (the map of the active document).
    if (map && map->Doc != d) map->Update();
    ClipboardManager().CopyText(map ? map->RowsText() : MsgW(kNoHeadingMessage), true);
    PlayEventSound(kMapClipboardSound);
    return;
  }
  // From here on items are read and changed, so they must be current and belong to the active
  // document.
  if (map) map->EnsureFresh();
  if (!map || !map->Items || map->Doc != d) return;
  TDocMapItems& items = *map->Items;
  switch (id) {
    case 6550:
      for (const auto& item : items.Items) item->SetCollapsed(false);
      map->Rebuild(items.Current);
      break;
    case 6551:
      // The selection is cleared too, so that Rebuild selects the visible heading under which the
      // caret's heading is now folded.
      for (const auto& item : items.Items) {
        item->SetCollapsed(true);
        item->SetSelected(false);
      }
      map->Rebuild(items.Current);
      break;
    case 6570:
    case 6571: {
      TCompoundFragment ranges;
      // The second id of the pair takes the body text along with the headings.
      map->SelectedRange(id == 6571, ranges);
      if (ranges.Count() == 0) return;
      d->DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(&ranges), 0, 0, 0);
      break;
    }
    case 6575:
    case 6582:
    case 6583: {
      std::vector<std::pair<int32_t, int32_t>> levels;
      // The levels are collected before the first change. The value 9 lies past the greatest level
      // the map can show, 8, while the other two ids move each item by one level from its own.
      for (const TDocMapItem* item : map->SelectedItems())
        levels.emplace_back(item->ParIndex, id == 6575 ? 9 : item->Level + (id == 6582 ? -1 : 1));
      ApplyLevels(*d, levels, kCaptionFormatParagraph);
      break;
    }
    case 6580:
    case 6581: {
      TCompoundFragment ranges;
      map->SelectedRange(id == 6581, ranges);
      if (ranges.Count() == 0) return;
      // The ranges are unfolded before they replace the selection, and the caret then goes to the
      // start of the first one.
      d->UnfoldSelection(ranges);
      d->Selection->SetCount(0);
      d->Selection->AppendRanges(ranges);
      d->SelectionChanged();
      RequestUIUpdate();
      d->Caret = d->Selection->Ranges(0)->Start;
      d->MoveCaretTo(d->Caret, 0);
      d->Repaint();
      break;
    }
    default:
      break;
  }
}

// Brings a stale map up to date as a side effect, so the functions below can read its rows and
// items straight after.
bool DocumentMapShown() {
  TDocMap* map = DocumentMap();
  if (map) map->EnsureFresh();
  return map && map->Items && map->Doc == ActiveDocument();
}

int32_t DocumentMapRowCount() { return DocumentMapShown() ? static_cast<int32_t>(DocumentMap()->Rows.size()) : 0; }

void DocumentMapSelectedLevels(int32_t& top, int32_t& deepest) {
  // Levels are counted from 1 here, so 0 in both means that nothing is selected. Selected items of
  // levels 1 and 3 give a top of 2 and a deepest of 4.
  top = deepest = 0;
  if (!DocumentMapShown()) return;
  for (const TDocMapItem* item : DocumentMap()->SelectedItems()) {
    if (top == 0 || item->Level + 1 < top) top = item->Level + 1;
    deepest = std::max(deepest, item->Level + 1);
  }
}
