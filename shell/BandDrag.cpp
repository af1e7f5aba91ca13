// Dragging the items of a toolbar while the toolbars are customized: within the toolbar, in from
// the dialog's list of available commands, or off the toolbar to remove them. The insertion mark
// is drawn XOR on the toolbar's own pixels, so drawing it again takes it away.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/ToolbarMetrics.h"
#include "foundation/InterfaceLink.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlDrag.h"
#include "platform/ui/Cursors.h"
#include "shell/CommandBarBand.h"

namespace {

// An unset link counts as not customizing, and then no drag can start.
bool Customizing() { return CommandBarLinks().Customizing && CommandBarLinks().Customizing(); }
int32_t SelectedToolbar() { return CommandBarLinks().SelectedToolbar ? CommandBarLinks().SelectedToolbar() : -1; }

// The toolbar of the band a bar stands for (an extension's owner).
TCommandBar* HomeBar(TCommandBar* bar) { return bar && bar->IsExtension && bar->OwnerBar ? bar->OwnerBar : bar; }

// Expects the home toolbar: the drag handlers pass HomeBar(...), so an extension answers with its
// owner's flag and id.
bool DragAllowed(TCommandBar& bar) {
  return Customizing() && bar.Customizable && bar.ToolbarId() == SelectedToolbar();
}

// The link is asked about the parent, because the dragged item is a child of the list.
bool FromAvailableList(const TWindow* source) {
  return source && BandLinks().IsAvailableList && BandLinks().IsAvailableList(source->Parent());
}

bool InsideScreen(const TWindow* w, TPoint screen) {
  if (!w || !w->Showing()) return false;
  const TPoint p = w->ScreenToClient(screen);
  return w->ClientRect().Contains(p.x, p.y);
}

// The insertion mark now shown (one drag at a time).
struct TMark {
  TCommandBar* Bar = nullptr;
  TRect Rect{};
};
TMark mark;

// Toggles the mark: one call draws it, the next on the same rectangle takes it away. The mark's
// fields must therefore not change between the two. When the pixels can't be drawn on directly,
// the toolbar is repainted instead.
void InvertMark() {
  if (!mark.Bar) return;
  const TRect r = mark.Rect;
  if (!mark.Bar->DrawOnPixels([r](TCanvas& c) {
        c.InvertRect(r);
        return r;
      }))
    mark.Bar->Invalidate();
}

void HideMark() {
  // The old mark is erased first, since InvertMark still needs its toolbar and rectangle.
  InvertMark();
  mark = TMark{};
}

void ShowMark(TCommandBar& bar, const TRect& r) {
  // An unchanged mark is left alone, otherwise it would flicker with each mouse move.
  if (mark.Bar == &bar && mark.Rect == r) return;
  HideMark();
  mark.Bar = &bar;
  mark.Rect = r;
  InvertMark();
}

// Sets the state on a button and its Partner together; a source that is not a button, such as a
// combo box, is left as it is.
void Highlight(TWindow* source, uint8_t state) {
  if (auto* b = dynamic_cast<TCommandBarButton*>(source)) {
    b->SetState(state);
    if (b->Partner) b->Partner->SetState(state);
  }
}

int32_t ListIndexOf(const TWindow* w) {
  const auto* b = dynamic_cast<const TCommandBarButton*>(w);
  return b ? b->ListIndex : -1;
}

// Common end of each change to a command list: the settings are marked as modified, the customize
// link is told, and the band is asked to rebuild. RequestRebuild only sets a flag and asks for an
// update, so the buttons taking part in the drag are not rebuilt from here.
void ListChanged() {
  if (TToolbarManager* m = ToolbarManager()) m->ActiveSettings().Modified = true;
  if (BandLinks().CustomizeChanged) BandLinks().CustomizeChanged();
  if (TCommandBarBand* band = CommandBarBand()) band->RequestRebuild();
}

// The drag object of a toolbar item: the cursor tells whether the drop is taken, refused, or
// removes the item.
class TCommandBarDragControlObject : public TDragObject {
 public:
  // Must agree with EndDrag: the remove cursor appears just where a release would take the item
  // off, that is outside its toolbar and the shown extension. An item of the available list has
  // nothing to be removed from, so a refused place gives it the not-allowed cursor.
  int DragCursor(bool accepted, TWindow* target, TPoint screen) override {
    if (accepted) return CursorFromNumber(kMoveCursor);
    auto* bar = HomeBar(Source ? dynamic_cast<TCommandBar*>(Source->Parent()) : nullptr);
    if (FromAvailableList(Source) || !bar) return CursorFromNumber(kNotAllowedCursor);
    if (InsideScreen(bar, screen) || (bar->Extension && InsideScreen(bar->Extension, screen)))
      return CursorFromNumber(kNotAllowedCursor);
    return CursorFromNumber(kRemoveCursor);
  }
};

void DragOver(TCommandBar& bar, TDragMessage& m) {
  if (!m.Drag || !DragAllowed(*HomeBar(&bar))) return;
  m.Handled = true;
  TWindow* source = m.Drag->Source;
  // Leaving the toolbar has to take the mark away here, as no further drag-over message for this
  // toolbar would do it.
  if (m.State == dsDragLeave) {
    HideMark();
    return;
  }
  Highlight(source, 1);
  const bool adding = FromAvailableList(source);
  // Searched in the bar that got the message, which may be the extension, because the position is
  // in that bar's coordinates.
  const TToolbarDropPlace t = FindDropTarget(bar, m.Pos.x, m.Pos.y);
  bool accept = false;
  if (t.Index != -1) {
    if (adding) {
      accept = true;
    } else {
      // The item's own place and the place right after it change nothing.
      const int32_t own = ListIndexOf(source);
      // With the item at 2, the places 2 and 3 are refused, while 1 and 4 are accepted.
      accept = t.Index < own || (t.Index > own + 1);
    }
  }
  m.Accept = accept;
  if (accept)
    ShowMark(bar, {t.MarkX, t.RowTop, t.MarkX + 2, t.RowTop + ToolbarMetrics().ButtonExtent});
  else
    HideMark();
}

// Finds the place again from the drop position and changes the command list, not the buttons;
// these follow with the rebuild that ListChanged asks for. A new command is inserted, while an
// item of the toolbar is moved.
void DragDrop(TCommandBar& bar, TDragMessage& m) {
  if (!m.Drag || !DragAllowed(*HomeBar(&bar))) return;
  const TToolbarDropPlace t = FindDropTarget(bar, m.Pos.x, m.Pos.y);
  if (t.Index == -1) return;
  TWindow* source = m.Drag->Source;
  const int32_t id = HomeBar(&bar)->ToolbarId();
  std::vector<uint32_t>& list = EditableCommandList(id);
  // Clamped to the list's ends, so an index past the end inserts at the end.
  const auto at = [&list](int32_t index) {
    return list.begin() + std::clamp<int64_t>(index, 0, static_cast<int64_t>(list.size()));
  };
  if (FromAvailableList(source)) {
    // An item of the available list carries its command in Tag.
    const uint32_t command = static_cast<uint32_t>(source->Tag);
    list.insert(t.Index == kDropAtEnd ? list.end() : at(t.Index), command);
    if (TToolbarManager* manager = ToolbarManager()) {
      TToolbarSettings& s = manager->ActiveSettings();
      // One more item may need more room: a width below the toolbar's new minimum is raised to it,
      // a larger one is kept.
      const int32_t min = MinToolbarWidth(s, id);
      if (ToolbarWidth(s, id) < min) s.ToolbarWidths[id] = min;
    }
  } else {
    const int32_t own = ListIndexOf(source);
    // Covers the -1 of a source that is not a button, and an index that no longer fits the list.
    if (own < 0 || own >= static_cast<int32_t>(list.size())) return;
    const uint32_t command = list[own];
    // Places after the old one shift down by one once it is taken out.
    int32_t target = t.Index == kDropAtEnd ? static_cast<int32_t>(list.size()) : t.Index;
    // Moving B in A B C D to place 3: without B the list is A C D, the target becomes 2, and the
    // result is A C B D.
    if (target > own) --target;
    list.erase(list.begin() + own);
    list.insert(at(target), command);
  }
  ListChanged();
}

// The drag object is supplied only when the button's home toolbar may be changed; otherwise the
// message is left untouched.
void StartDrag(TCommandBarButton& button, TDragMessage& m) {
  TCommandBar* bar = HomeBar(button.Bar());
  if (!bar || !DragAllowed(*bar)) return;
  m.Object = std::make_unique<TCommandBarDragControlObject>();
  Highlight(&button, 1);
}

void EndDrag(TCommandBarButton& button, TDragMessage& m) {
  // Comes before the early returns, so the highlight goes however the drag ended.
  Highlight(&button, 0);
  TCommandBar* bar = HomeBar(button.Bar());
  // With a target the drop has been dealt with in DragDrop, and removing the item here as well
  // would lose it.
  if (m.Target || !bar || FromAvailableList(&button)) return;
  // Released away from its toolbar and its extension: the item is taken off.
  const TPoint p = Application().CursorPos();
  if (InsideScreen(bar, p) || (bar->Extension && InsideScreen(bar->Extension, p))) return;
  std::vector<uint32_t>& list = EditableCommandList(bar->ToolbarId());
  const int32_t own = button.ListIndex;
  if (own < 0 || own >= static_cast<int32_t>(list.size())) return;
  list.erase(list.begin() + own);
  ListChanged();
}

// Asks only for customizing, not for DragAllowed: the list is not the selected toolbar its
// commands are meant for.
void StartListDrag(TWindow& source, TDragMessage& m) {
  if (!Customizing()) return;
  m.Object = std::make_unique<TCommandBarDragControlObject>();
  Highlight(&source, 1);
}

}  // namespace

// Puts the handlers on the children present at the call, so it has to run again after the list is
// filled anew.
void InstallAvailableListDrag(TCommandBar& list) {
  for (TWindow* c : list.Children()) {
    if (auto* button = dynamic_cast<TCommandBarButton*>(c)) {
      button->SetHandler(CM_STARTDRAG,
                         [button](TMessage& m) { StartListDrag(*button, *reinterpret_cast<TDragMessage*>(m.LParam)); });
      // Unlike EndDrag, this only drops the highlight: releasing a list item elsewhere removes
      // nothing.
      button->SetHandler(CM_ENDDRAG, [button](TMessage&) { Highlight(button, 0); });
    } else if (ComboTableIndex(static_cast<int32_t>(c->Tag)) >= 0) {
      // The list's combo boxes are dragged as its buttons are: a press arms the drag (the box
      // never drops its list), a move past the threshold starts it, the release drops it.
      c->SetHandler(WM_LBUTTONDOWN, [c](TMessage&) {
        Application().SetCapture(c);
        ControlDragPress(*c, Application().CursorPos());
      });
      // Takes the capture without arming a drag; the release that follows gives it back.
      c->SetHandler(WM_LBUTTONDBLCLK, [c](TMessage&) { Application().SetCapture(c); });
      c->SetHandler(WM_MOUSEMOVE, [c](TMessage&) {
        if (Application().Capture() == c) ControlDragMove(Application().CursorPos());
      });
      c->SetHandler(WM_LBUTTONUP, [c](TMessage&) {
        if (Application().Capture() != c) return;
        ControlDragRelease(Application().CursorPos());
        // Asked again because finishing the drag may already have released the capture or passed
        // it on.
        if (Application().Capture() == c) Application().ReleaseCapture();
      });
      c->SetHandler(CM_STARTDRAG, [c](TMessage& m) { StartListDrag(*c, *reinterpret_cast<TDragMessage*>(m.LParam)); });
    }
  }
}

// Returns the toolbar's own list for editing in place. A toolbar still on the defaults first gets
// a copy of them, so an edit leaves the defaults alone. It needs an existing toolbar manager.
std::vector<uint32_t>& EditableCommandList(int32_t id) {
  TToolbarSettings& s = ToolbarManager()->ActiveSettings();
  auto& own = s.CommandLists[id];
  if (!own) own = GetDefaultToolbarCommands(id, s.Kind == 1);
  return *own;
}

// Turns a point in the bar into a list index and a mark position: the row comes from y, then the
// nearest item in that row, then the half of the item the point is on. Callers read index -1 as no
// place and kDropAtEnd as after the last command.
TToolbarDropPlace FindDropTarget(TCommandBar& bar, int32_t x, int32_t y) {
  TToolbarDropPlace t;
  if (!bar.ClientRect().Contains(x, y)) return t;
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t E = tm.ButtonExtent, M = tm.Margin, W = tm.SeparatorWidth;
  // With E = 24 and M = 4, y = 31 gives row 0 and y = 32 gives row 1, whose top is 28 + 4 = 32.
  // The clamp keeps a point below the last row in that row, and a bar with no rows counts as
  // having one.
  const int32_t row = std::clamp((y - M) / (E + M), 0, std::max(0, bar.RowCount - 1));
  t.RowTop = (E + M) * row + M;
  const std::vector<TWindow*>& children = bar.Children();
  int32_t best = -1, bestDistance = 0, bestLeft = 0, bestRight = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const TWindow* c = children[i];
    const auto* b = dynamic_cast<const TCommandBarButton*>(c);
    const bool combo = !b && c->Tag >= 200000 && c->Tag <= 300000;
    // An arrow part is no item of its own; its width is added to its button below.
    if ((!b && !combo) || (b && b->IsArrowPart) || !c->Visible()) continue;
    const int32_t centre = c->Top() + c->Height() / 2;
    // Tested by the centre, so an item lower or higher than a button still belongs to its row.
    if (centre < t.RowTop || centre >= t.RowTop + E) continue;
    const int32_t left = c->Left(), right = c->Left() + c->Width() + (b && b->HasArrow ? W : 0);
    const int32_t distance = x >= left && x < right ? 0 : std::min(std::abs(x - left), std::abs(x - right));
    // On equal distances the later child wins, so a point midway between two items falls before
    // the second one.
    if (best < 0 || distance <= bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
      bestLeft = left;
      bestRight = right;
    }
  }
  if (best < 0) {
    // An extension-owning toolbar takes the first item of its extension; an empty toolbar (the
    // custom ones start so) takes the drop at its end, the mark at the start of its first row.
    TWindow* first = nullptr;
    if (bar.HasExtension && bar.ExtensionBar)
      for (TWindow* c : bar.ExtensionBar->Children())
        if (ListIndexOf(c) >= 0) {
          first = c;
          break;
        }
    t.Index = first ? ListIndexOf(first) : kDropAtEnd;
    t.MarkX = M / 2;
    if (!first) t.RowTop = M;
    return t;
  }
  // The exact middle counts as the right half: for an item from 10 to 34, x = 22 drops after it
  // and x = 21 before it.
  if (x - bestLeft >= bestRight - x) {
    t.MarkX = bestRight + M / 2;
    t.Index = kDropAtEnd;
    // Dropping after an item means dropping before the next child that has a list index; children
    // without one are passed over.
    for (size_t i = static_cast<size_t>(best) + 1; i < children.size(); ++i) {
      const auto* b = dynamic_cast<const TCommandBarButton*>(children[i]);
      if (b && b->IsArrowPart) continue;
      const int32_t index = ListIndexOf(children[i]);
      if (index >= 0) {
        t.Index = index;
        break;
      }
    }
    // The rest of the list lives in the extension.
    if (t.Index == kDropAtEnd && bar.ExtensionBar)
      for (TWindow* c : bar.ExtensionBar->Children())
        if (ListIndexOf(c) >= 0) {
          t.Index = ListIndexOf(c);
          break;
        }
  } else {
    t.MarkX = bestLeft - M / 2;
    t.Index = ListIndexOf(children[static_cast<size_t>(best)]);
  }
  return t;
}

// Serves the toolbar and its extension alike, as both show parts of one command list. The handlers
// sit on the present buttons, so this has to be repeated once they are rebuilt.
void InstallDragHandlers(TCommandBar& bar) {
  for (TCommandBar* b : {&bar, bar.ExtensionBar}) {
    if (!b) continue;
    b->SetHandler(CM_DRAGOVER, [b](TMessage& m) { DragOver(*b, *reinterpret_cast<TDragMessage*>(m.LParam)); });
    b->SetHandler(CM_DRAGDROP, [b](TMessage& m) { DragDrop(*b, *reinterpret_cast<TDragMessage*>(m.LParam)); });
    for (TWindow* c : b->Children())
      if (auto* button = dynamic_cast<TCommandBarButton*>(c)) {
        button->SetHandler(CM_STARTDRAG,
                           [button](TMessage& m) { StartDrag(*button, *reinterpret_cast<TDragMessage*>(m.LParam)); });
        button->SetHandler(CM_ENDDRAG,
                           [button](TMessage& m) { EndDrag(*button, *reinterpret_cast<TDragMessage*>(m.LParam)); });
      }
  }
}

namespace {

// The row-resize line (one at a time), in the toolbar's coordinates, drawn XOR on the band.
struct TRowResize {
  // Bar is set only while a resize runs, and the other fields count only then. Grab is the
  // distance from the pressed point to the line, kept so that the line doesn't jump to the
  // pointer.
  TCommandBar* Bar = nullptr;
  int32_t LineY = 0, Grab = 0;
};
TRowResize resize;

// Toggles the line like InvertMark, but on the band, in the band's coordinates, because the line
// can be dragged below the toolbar's own bottom edge.
void InvertResizeLine() {
  TCommandBar* bar = resize.Bar;
  TWindow* band = bar ? bar->Parent() : nullptr;
  if (!band) return;
  const TRect r{bar->Left(), bar->Top() + resize.LineY, bar->Left() + bar->Width(),
                bar->Top() + resize.LineY + ScaledPixels(0)};
  if (!band->DrawOnPixels([r](TCanvas& c) {
        c.InvertRect(r);
        return r;
      }))
    band->Invalidate();
}

void EndResize() {
  InvertResizeLine();
  TCommandBar* bar = resize.Bar;
  // Cleared before the capture is released: a WM_CAPTURECHANGED caused by the release then finds
  // no resize running and doesn't end it a second time.
  resize = TRowResize{};
  if (bar && Application().Capture() == bar) Application().ReleaseCapture();
}

void StoreRows(int32_t id, int32_t rows) {
  // A set link takes over completely: neither the settings nor ListChanged are touched here.
  if (BandLinks().SetToolbarRows) return BandLinks().SetToolbarRows(id, rows);
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  manager->ActiveSettings().ToolbarRows[id] = rows;
  ListChanged();
}

}  // namespace

// Returns true when the message was used up by the row resize, and false when the toolbar should
// go on with it.
bool RowResizeMouse(TCommandBar& bar, TMessage& m) {
  // Stands before the permission test, so a running resize is cleaned up even if customizing has
  // ended meanwhile.
  if (resize.Bar == &bar && (m.Msg == WM_CANCELMODE || (m.Msg == WM_CAPTURECHANGED && Application().Capture() != &bar))) {
    EndResize();
    return true;
  }
  if (CommandBarOptions().BandSide == 0 || bar.IsExtension || !DragAllowed(bar)) return false;
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t E = tm.ButtonExtent, M = tm.Margin, border = ScaledPixels(1);
  // Signed, because with the capture held the pointer can be left of or above the toolbar.
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  const bool inZone = x >= 0 && x < bar.Width() && y >= bar.Height() - border && y < bar.Height();
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (resize.Bar == &bar) {
        // Rounds to the nearest row end, with at least one row. With E = 24, M = 4 and Grab = 0, y
        // = 70 gives 66 / 28, so 2 rows, and y = 80 gives 76 / 28, so 3.
        const int32_t rows = std::max(1, static_cast<int32_t>(std::lround(double(y + resize.Grab - M) / (E + M))));
        if (rows != (resize.LineY + border - M) / (E + M)) {
          // Erase, move, draw: the first call needs the old LineY to hit the pixels it drew.
          InvertResizeLine();
          resize.LineY = M + (E + M) * rows - border;
          InvertResizeLine();
        }
        return true;
      }
      // The cursor is touched only when it differs, and false is returned so that the usual
      // mouse-move handling still runs.
      if (const int cursor = inZone && !Application().Capture() ? CursorFromNumber(kSizeNSCursorNumber) : crDefault;
          cursor != bar.Cursor) {
        bar.Cursor = cursor;
        Application().RefreshCursor(&bar);
      }
      return false;
    case WM_LBUTTONDOWN:
      if (!inZone) return false;
      resize.Bar = &bar;
      resize.Grab = bar.Height() - border - y;
      resize.LineY = bar.Height() - border;
      InvertResizeLine();
      Application().SetCapture(&bar);
      return true;
    case WM_LBUTTONUP: {
      if (resize.Bar != &bar) return false;
      // The line stands a border above the rows' end: counted back from there.
      const int32_t rows = std::max(1, (resize.LineY + border - M) / (E + M));
      // The rows are worked out before this, as EndResize clears LineY; the line is gone before
      // StoreRows can start a rebuild.
      EndResize();
      StoreRows(bar.ToolbarId(), rows);
      return true;
    }
    case WM_LBUTTONDBLCLK:
      if (!inZone) return false;
      // Stores 0, a value that dragging can't produce, since it stops at one row.
      StoreRows(bar.ToolbarId(), 0);
      return true;
    default:
      return false;
  }
}

// Only notes that a rebuild is due, so it can be called from within a handler of the buttons
// concerned; repeated calls leave one flag set.
void TCommandBarBand::RequestRebuild() {
  RebuildPending = true;
  RequestUIUpdate();
}
