// The document map: the Headings panel of the Control Board. An outline of the active document's
// headings drawn as an indented list with fold buttons; a click moves the caret to a heading,
// Ctrl and Shift clicks select headings, a vertical drag moves the selected headings with their
// text, a sideways drag changes their outline levels. The heading list itself belongs to the
// document (document/HeadingList.h); the map shows the active document's list.
// Definitions: panels/DocMap.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "document/HeadingList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Hints.h"

class TCompoundFragment;
class TDoc;
class TPopupMenu;
class TScrollBarEx;

// The hint of the map: a heading's whole text over its cut row, or the level a sideways drag
// gives, drawn in the item's font.
class TDocMapHintWindow : public THintWindow {
 public:
  explicit TDocMapHintWindow(TComponent* owner);
  const char* ClassName() const override { return "TDocMapHintWindow"; }
  int32_t Level = 0;
  int32_t RowHeight = 0;
  WideString Text;
  TRect CalcHintRect(int maxWidth, const WideString& text, void* data) override;
  void ActivateHint(const TRect& rect, const WideString& text, void* data) override;
  void Paint(TCanvas& c) override;
};

class TDocMap : public TControl {
 public:
  explicit TDocMap(TComponent* owner);
  ~TDocMap() override;
  const char* ClassName() const override { return "TDocMap"; }

  // Sizes at 96 DPI (scaled).
  static constexpr int32_t kMargin = 3, kFoldBox = 9;
  // Timers: the auto-scroll of a vertical drag and the re-evaluation of the long-text hint.
  static constexpr uint32_t kAutoScrollTimer = 1, kHintTimer = 2;
  static constexpr uint32_t kAutoScrollMs = 200, kHintMs = 100;

  TScrollBarEx* VertBar;
  TScrollBarEx* HorzBar;
  TPopupMenu* Menu = nullptr;
  // The shown document and its list (nil when none).
  TDoc* Doc = nullptr;
  TDocMapItems* Items = nullptr;
  // The visible rows, as indexes into the items.
  std::vector<int32_t> Rows;
  int32_t RowHeight = 0, Indent = 0;
  bool HorzShown = false, VertShown = false;
  int32_t Widest = 0, RowsHeight = 0;

  // The mouse and the drags.
  TPoint DownPoint{-1, -1};
  bool Dragging = false;
  uint8_t DragDirection = 0;  // 0 vertical move, 1 sideways level change
  int32_t DropRow = -1;
  int32_t LevelOffset = 0;
  bool OneLevel = false;
  bool AutoScrolling = false;
  bool IgnoreRelease = false;
  bool ShownOnce = false;
  bool Updating = false;
  bool UpdatePending = false;
  TDocMapHintWindow* LevelHint;
  TDocMapHintWindow* TextHint;

  // From the active document.
  void Update();
  // Updates when the list may point at paragraphs that changed (the outline changed, or another
  // document is active).
  void EnsureFresh();
  // The rows around a new current item.
  void Rebuild(int32_t index, bool fromUpdate = false);
  // Forgets the list (the next update takes it again).
  void DropItems();
  // The selected items in list order, each collapsed one followed by all its subheadings.
  std::vector<TDocMapItem*> SelectedItems() const;
  // The selected headings' paragraphs (with the text under each up to the next shown heading),
  // adjacent ranges merged.
  void SelectedRange(bool withBody, TCompoundFragment& out) const;
  bool CanShiftLevels(int32_t offset) const;
  // Where the text of an item of a level starts, in content coordinates.
  int32_t TextX(int32_t level) const;
  // Lays out the bars for a client size.
  void UpdateScrollBars(int32_t width, int32_t height);
  // The row under a client point (-1 outside the rows).
  int32_t RowAt(int32_t y) const;
  // The rows that fit the rows' area.
  int32_t PageRows() const;
  // A click (the mouse released without a drag).
  void ClickAt(int32_t x, int32_t y, TShiftState shift);
  void DoubleClickAt(int32_t x, int32_t y);
  // The text of the long-text hint at a client point (false when none is due).
  bool HintAt(TPoint p, WideString& text, TRect& itemRect) const;
  // The rows as the clipboard gets them.
  WideString RowsText() const;
  void CancelDrag();

  void Paint(TCanvas& c) override;
  void Resized() override;

 private:
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp(int32_t x, int32_t y);
  void StartDrag(int32_t x, int32_t y);
  void DragTo(int32_t x, int32_t y);
  void FinishSidewaysDrag();
  void FinishVerticalDrag();
  void HoverAt(int32_t x, int32_t y);
  void EvaluateTextHint();
  void KeepCurrentInView();
  void ScrollChanged();
  int32_t ItemWidth(const TDocMapItem& item) const;
  int32_t ItemAtPoint(int32_t x, int32_t y) const;
  int32_t CurrentItem() const { return Items ? Items->Current : -1; }
  bool captured_ = false;
};

// The process-wide map, once made (nil before).
TDocMap* DocumentMap();
// Sets a canvas's font to the one of a heading level.
void SetMapItemFont(TCanvas& c, int32_t level);
// The map's commands (6520-6528, 6550, 6551, 6570-6587) on the active document.
void RunDocumentMapCommand(int32_t id);
// The command layer's questions: whether the map shows, its row count, and the shallowest and
// deepest level (1-9) of the selected headings (0 for none).
bool DocumentMapShown();
int32_t DocumentMapRowCount();
void DocumentMapSelectedLevels(int32_t& top, int32_t& deepest);
