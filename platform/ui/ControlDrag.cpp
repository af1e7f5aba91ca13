/*
 * Runs one drag at a time out of a single file-level record. A press stores the source and the
 * start point, moves past the threshold fetch the drag object and track the window that answers,
 * and a release or cancel sends the closing messages and resets the record. Moves, releases and
 * cancels do nothing unless a press came first. The messages point to stack objects, so a receiver
 * may use them only while Perform runs.
 */
#include "platform/ui/ControlDrag.h"

#include <cstdlib>

#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Window.h"

namespace {

struct TDragRun {
  TWindow* Source = nullptr;
  TPoint Start{};
  bool Started = false;
  std::unique_ptr<TDragObject> Object;
  TWindow* Over = nullptr;  // the window that answered the last move
  bool Accepted = false;
};
TDragRun run;

TPoint ToClient(TWindow* w, TPoint screen) { return w->ScreenToClient(screen); }

// Asks the window under the point and then its parents; the first that handles the question answers.
TWindow* AskOver(TPoint screen, TDragState state, bool& accept) {
  accept = false;
  for (TWindow* w = WindowAtScreen(screen); w; w = w->Parent()) {
    TDragMessage m;
    m.Drag = run.Object.get();
    m.Pos = ToClient(w, screen);
    m.State = state;
    w->Perform(CM_DRAGOVER, 0, reinterpret_cast<intptr_t>(&m));
    if (m.Handled) {
      accept = m.Accept;
      return w;
    }
  }
  return nullptr;
}

void Leave(TPoint screen) {
  if (!run.Over) return;
  TDragMessage m;
  m.Drag = run.Object.get();
  m.Pos = ToClient(run.Over, screen);
  m.State = dsDragLeave;
  run.Over->Perform(CM_DRAGOVER, 0, reinterpret_cast<intptr_t>(&m));
  run.Over = nullptr;
}

void SetCursor(int cursor) {
  TApplication& app = Application();
  app.ScreenCursor = cursor;
  app.RefreshCursor(app.Capture() ? app.Capture() : run.Source);
}

// The source is told first, while the drag object still exists; resetting the record then frees
// that object.
void Finish(TWindow* target, TPoint screen) {
  TDragMessage end;
  end.Drag = run.Object.get();
  end.Target = target;
  if (run.Source) {
    end.Pos = ToClient(run.Source, screen);
    run.Source->Perform(CM_ENDDRAG, 0, reinterpret_cast<intptr_t>(&end));
  }
  run = TDragRun{};
  SetCursor(crDefault);
}

}  // namespace

TWindow* WindowAtScreen(TPoint screen) {
  // Walks the list from its end, so of two overlapping windows the later one in the list wins.
  const std::vector<TWindow*>& tops = Application().TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    TWindow* top = *it;
    if (!top->Visible()) continue;
    const TPoint p = top->ScreenToClient(screen);
    if (!top->ClientRect().Contains(p.x, p.y)) continue;
    TWindow* w = top->ChildAt(p);
    return w ? w : top;
  }
  return nullptr;
}

void ControlDragPress(TWindow& source, TPoint screen) {
  // A press during a running drag ends that drag first, so its source still gets CM_ENDDRAG.
  if (run.Started) CancelControlDrag();
  run = TDragRun{};
  run.Source = &source;
  run.Start = screen;
}

bool ControlDragMove(TPoint screen) {
  if (!run.Source) return false;
  if (!run.Started) {
    const TSystemMetrics& m = InterfaceMetrics();
    // Either axis reaching its threshold is enough: with both at 4, a move of (4, 0) starts the
    // drag and (3, 3) does not.
    if (std::abs(screen.x - run.Start.x) < m.DragWidth && std::abs(screen.y - run.Start.y) < m.DragHeight)
      return false;
    TDragMessage start;
    run.Source->Perform(CM_STARTDRAG, 0, reinterpret_cast<intptr_t>(&start));
    if (!start.Object) {
      // The source declined: no drag this time.
      run = TDragRun{};
      return false;
    }
    run.Object = std::move(start.Object);
    run.Object->Source = run.Source;
    run.Started = true;
  }
  bool accept = false;
  TWindow* w = WindowAtScreen(screen);
  // A new window is entered: the last one is left first.
  TWindow* over = nullptr;
  // Below the last answering window the question goes out as a move. When another window answers
  // it, the old one gets its leave and the new one is asked again with enter.
  if (run.Over && w && run.Over->IsAncestorOf(w)) {
    over = AskOver(screen, dsDragMove, accept);
    if (over != run.Over) {
      Leave(screen);
      if (over) over = AskOver(screen, dsDragEnter, accept);
    }
  } else {
    Leave(screen);
    over = AskOver(screen, dsDragEnter, accept);
  }
  run.Over = over;
  run.Accepted = over && accept;
  SetCursor(run.Object->DragCursor(run.Accepted, over, screen));
  return true;
}

bool ControlDragRelease(TPoint screen) {
  if (!run.Source) return false;
  if (!run.Started) {
    run = TDragRun{};
    return false;
  }
  // Taken before Leave, which clears run.Over.
  TWindow* target = run.Over && run.Accepted ? run.Over : nullptr;
  // The mark goes before the drop changes what is under it.
  Leave(screen);
  if (target) {
    TDragMessage m;
    m.Drag = run.Object.get();
    m.Pos = ToClient(target, screen);
    target->Perform(CM_DRAGDROP, 0, reinterpret_cast<intptr_t>(&m));
  }
  Finish(target, screen);
  return true;
}

void CancelControlDrag() {
  if (!run.Source) return;
  const TPoint p = Application().CursorPos();
  if (run.Started) {
    Leave(p);
    Finish(nullptr, p);
  } else {
    run = TDragRun{};
  }
}

bool ControlDragActive() { return run.Started; }
