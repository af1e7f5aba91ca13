// The document bar: one tab per open document in the dispatcher's order, at the top, bottom, left
// or right of the main window. A click activates a document, Ctrl- and Shift-clicks select several
// for the commands on a set of documents, the tab under the mouse shows a close button, the bar
// scrolls when its tabs do not fit, its inner edge sets the number of rows, and a tab dragged
// along the bar moves its document in the list (dragged far off, it closes the document).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "platform/ui/ResizeEdge.h"
#include "shell/DocBarLayout.h"

class TBitmap;
class TDoc;
class TDocBar;
class TPopupMenu;

class TDocBarButton : public TCommandBarButton {
 public:
  explicit TDocBarButton(TDocBar* bar);
  ~TDocBarButton() override;
  const char* ClassName() const override { return "TDocBarButton"; }

  // The client position of the last left press.
  TPoint DownPoint{};
  bool Dragging = false;
  TDocBar* Bar;
  // The icon of the document's file type.
  std::shared_ptr<TBitmap> Icon;
  // The text drawn on the tab (the tooltip, the inherited caption, is the whole path).
  WideString TabCaption;
  TDoc* Doc = nullptr;
  WideString FileName;
  // Laid turned by 90 degrees (vertical tabs at a side).
  bool Rotated = false;
  // The caption as shortened for the tab's length.
  WideString ShownCaption;
  void FitCaption(bool force);
  // Draws the face (icon and caption) lying, into a canvas of the tab's lying size.
  void PaintFace(TCanvas& c, const TRect& r);

 private:
  void LeftDown(TMessage& m);
  void MouseMoved(TMessage& m);
  void LeftUp(TMessage& m);
  int32_t fittedLength_ = -1;
};

// Where a dragged tab would go.
struct TDocBarDropPosition {
  int32_t TabIndex = -1;  // in TargetBar's Buttons; -1 on no bar
  int32_t DocIndex = -1;  // in the open-document list
  TDocBar* TargetBar = nullptr;
  int32_t MarkerX = 0, MarkerY = 0;
  bool CloseOnRelease = false;
};

class TDocBar_OLEDragDrop_IDropTarget;

class TDocBar : public TControl {
 public:
  explicit TDocBar(TComponent* owner);
  ~TDocBar() override;
  const char* ClassName() const override { return "TDocBar"; }

  // The file-type icon the tabs of each lower-case extension were last given.
  std::map<std::string, std::shared_ptr<TBitmap>> IconCache;
  int32_t ActiveIndex = -1;
  std::vector<TDocBarButton*> Buttons;
  int32_t FirstVisible = 0;
  TCommandBarButton* ScrollBackButton = nullptr;
  TCommandBarButton* ScrollForwardButton = nullptr;
  int32_t Columns = 1;
  int32_t EmptyRows = 0;
  TCommandBarButton* CloseButton = nullptr;
  // "More..." (90100) on the overflow bar when even it cannot hold the rest; made on demand.
  TCommandBarButton* MoreButton = nullptr;
  TDocBarButton* HoverTab = nullptr;
  TDocBar* LinkedBar = nullptr;
  bool IsOverflowBar = false;
  // Outside drags over the bar, registered for the bar's lifetime.
  std::unique_ptr<TDocBar_OLEDragDrop_IDropTarget> DropTarget;
  TPopupMenu* PopupMenu = nullptr;
  // The size of a tab row (the layout's tab height), and the metrics.
  static constexpr int32_t kTabHeight = 26;
  TDocBarMetrics Metrics;
  // The last layout.
  TDocBarLayoutResult Placed;
  // Rebuilds and layouts so far (tests and the benchmark read them).
  int32_t RebuildCount = 0;

  // The tabs made anew from the open documents (sorted first when sorting is on).
  void Rebuild();
  void Layout(bool keepActiveVisible);
  void SetActive(TDoc* doc);
  TDocBarButton* TabOfDoc(TDoc* doc) const;
  void RefreshTabIcon(TDocBarButton* tab);
  // The interface refresh: rebuilt when the documents, their names or the bar's settings
  // changed since the last rebuild; the active tab and the selection shown.
  void Refresh();
  // The active tab and the tabs of selected documents shown in their states.
  void ShowStates();
  // Hides the close button when the mouse left its tab (the idle pass).
  void DropStaleHover();
  // The back (-1) or forward (+1) scroll.
  void Scroll(int32_t direction);
  // A tab's click with Shift or Ctrl held: the selected documents change.
  void SelectWithClick(TDocBarButton* tab, bool shift, bool ctrl);
  void ShowCloseButton(TDocBarButton* tab);
  void HideCloseButton();
  TDocBarDropPosition DropPositionAt(int32_t x, int32_t y, bool lookIntoLinkedBar);
  // The file-type icon of a path (cached by extension).
  std::shared_ptr<TBitmap> IconFor(const WideString& path);

  // A tab drag: the feedback while moving and the end (points in the bar's client coordinates).
  void DragMove(TDocBarButton* tab, TPoint p);
  void DragEnd(TDocBarButton* tab, TPoint p);
  void DragCancel(TDocBarButton* tab);
  // The marker shown now (for tests); hidden when its flag is false.
  bool MarkerShown = false;
  TPoint MarkerAt{};

  void Paint(TCanvas& c) override;

 protected:
  void Resized() override;
  void VisibleChanged() override;

 private:
  std::string Signature() const;
  void MakeTabs(const std::vector<TDoc*>& docs);
  void PlaceMoreButton();
  void DrawMarker();
  void EraseMarkers();
  void ApplySettings();
  TResizeEdge edge_;
  std::string builtFrom_;
  uint8_t position_ = 2;
  bool inLayout_ = false;
};

// The main window's bar: rebuilt when needed and shown for the active document (the interface
// refresh calls it).
void UpdateDocBar();
