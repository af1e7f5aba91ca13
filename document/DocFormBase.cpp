// The document window's base and the frame form that holds it.
#include "document/DocFormBase.h"

#include <algorithm>

#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/CaptionLink.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/MinMaxInfo.h"

namespace {

constexpr int32_t kSplitBarSize = 4;

// The form that holds a document window and gives it its whole client area.
class TDocFrame : public TForm {
 public:
  explicit TDocFrame(TWindowKind kind) : TForm(nullptr, kind) {
    SetHandler(WM_GETMINMAXINFO, [this](TMessage& m) {
      auto* info = reinterpret_cast<TMinMaxInfo*>(m.LParam);
      if (info && DocWindow) info->MinTrackSize = TPoint{DocWindow->MinFrameSize, DocWindow->MinFrameSize};
    });
  }
  TDocFormBase* DocWindow = nullptr;

  // The frame never gets smaller than its window allows (but to its caption when minimised).
  void SetBounds(int left, int top, int width, int height) override {
    const int least = DocWindow && !Minimized() ? DocWindow->MinFrameSize : 0;
    TForm::SetBounds(left, top, std::max(width, least), std::max(height, least));
  }
  // The part of the frame the window fills: inside the border and below the caption of a child of
  // the main window.
  TRect WindowRect() const { return Kind() == wkMdiChild ? MdiChildClientRect(*this) : ClientRect(); }
  void PlaceWindow() {
    if (!DocWindow) return;
    const TRect r = WindowRect();
    DocWindow->SetBounds(r.left, r.top, r.Width(), r.Height());
  }

 protected:
  void Resized() override {
    if (!DocWindow) return;
    // A minimised frame shows its caption only; its window comes back with the restore.
    if (Minimized()) {
      if (DocWindow->Visible()) {
        hiddenWhileMinimized_ = true;
        DocWindow->Hide();
      }
      return;
    }
    PlaceWindow();
    if (hiddenWhileMinimized_) {
      hiddenWhileMinimized_ = false;
      DocWindow->Show();
    }
  }

 private:
  bool Minimized() const { return Kind() == wkMdiChild && MdiChildState(*this) == mdiMinimized; }
  bool hiddenWhileMinimized_ = false;
};

}  // namespace

void SplitPaneRects(const TRect& client, uint8_t orientation, int32_t position, TRect panes[2], TRect& bar) {
  // The first pane takes its share of what the bar leaves, so the position is always the first
  // pane's share of the two panes, whichever one is live, and a splitter offset maps back to it.
  const int32_t p = std::clamp(position, 0, 10000);
  const int32_t start = orientation ? client.left : client.top;
  const int32_t end = std::max(start, orientation ? client.right : client.bottom);
  const int32_t first = MulDiv(std::max(0, end - start - kSplitBarSize), p, 10000);
  const int32_t barStart = start + first, barEnd = std::min(end, barStart + kSplitBarSize);
  if (orientation) {
    panes[0] = TRect{client.left, client.top, barStart, client.bottom};
    bar = TRect{barStart, client.top, barEnd, client.bottom};
    panes[1] = TRect{barEnd, client.top, end, client.bottom};
  } else {
    panes[0] = TRect{client.left, client.top, client.right, barStart};
    bar = TRect{client.left, barStart, client.right, barEnd};
    panes[1] = TRect{client.left, barEnd, client.right, end};
  }
}

TDocFormBase::TDocFormBase(TDoc* doc, TComponent* owner) : TWindow(owner), Doc(doc) {
  SetBounds(0, 0, 800, 600);
  ArrangeControls(ClientRect());
}

void TDocFormBase::ArrangeControls(const TRect& whole) {
  ++ArrangeCount;
  TRect client = whole;
  PlaceRulers(client);
  RulerSpace = TRect{client.left - whole.left, client.top - whole.top, 0, 0};
  if (Doc && Doc->SplitOn) {
    SplitPaneRects(client, static_cast<uint8_t>(std::max<int8_t>(Doc->SplitOrientation, 0)), Doc->SplitPosition,
                   PaneRects, ResizerRect);
  } else {
    PaneRects[0] = PaneRects[1] = ResizerRect = TRect{};
  }
  DecideScrollBars(Doc && Doc->SplitOn ? PaneRects[Doc->SplitActiveSide & 1] : client);
  TextRect = Doc && Doc->SplitOn ? PaneTextArea(Doc->SplitActiveSide) : PaneTextArea(-1);
  for (TScrollBarState& bar : ScrollBars) bar.LineStep = 20;
  PlaceSplitControls();
}

TRect TDocFormBase::RulerFreeClient() const {
  const TRect c = ClientRect();
  return TRect{std::min(c.right, c.left + RulerSpace.left), std::min(c.bottom, c.top + RulerSpace.top), c.right, c.bottom};
}

TRect TDocFormBase::ViewClient() const {
  if (!Doc || !Doc->SplitOn) return RulerFreeClient();
  TRect panes[2], bar;
  SplitPaneRects(RulerFreeClient(), static_cast<uint8_t>(std::max<int8_t>(Doc->SplitOrientation, 0)), Doc->SplitPosition,
                 panes, bar);
  return panes[Doc->SplitActiveSide & 1];
}

TRect TDocFormBase::PaneTextArea(int side) const {
  const TRect pane = side < 0 ? RulerFreeClient() : PaneRects[side & 1];
  const int32_t bottom = ScrollBarRoom[sbHorizontal] ? ScrollBarSize : 0;
  return TRect{pane.left, pane.top, std::max(pane.left, pane.right - VertBarWidth()),
               std::max(pane.top, pane.bottom - bottom)};
}

void TDocFormBase::SetScrollBar(TDocScrollBar bar, int32_t max, int32_t pageSize) {
  ScrollBars[bar].Max = max;
  ScrollBars[bar].PageSize = pageSize;
}

void TDocFormBase::SetExtent(int32_t width, int32_t height) {
  ScrollBarSize = 0;
  const bool settingUp = SettingUp;
  SettingUp = true;
  SetBounds(0, 0, std::max(0, width), std::max(0, height));
  SettingUp = settingUp;
  ArrangeControls(ClientRect());
}

void TDocFormBase::VisibleChanged() {
  auto* frame = dynamic_cast<TDocFrame*>(Parent());
  if (!Visible() || !frame || frame->DocWindow != this) return;
  if (Doc && !RefreshDocCaption(Doc)) {
    const WideString& path = Doc->FileName;
    const size_t slash = path.rfind(u'/');
    frame->SetCaption(slash == WideString::npos ? path : path.substr(slash + 1));
  }
  frame->PlaceWindow();
  frame->Show();
}

void TDocFormBase::Resized() {
  if (!Doc || Doc->Form != this || SettingUp) return;
  // Wrapped to the window, the text takes the new width; a fitted zoom follows the new size.
  if (Doc->ViewKind == 2) {
    Doc->DraftWidthValid = 0;
    Doc->RelayoutAll();
  }
  if (Doc->FitMode != 0) Doc->SetZoom(Doc->Zoom);
  Doc->ArrangePages();
  // The other pane's picture has the old size.
  if (Doc->SplitOn) Doc->PanePaintPending = 1;
}

namespace {
TDocFormFactory docFormFactory = nullptr;
}  // namespace

void SetDocFormFactory(TDocFormFactory factory) { docFormFactory = factory; }

TForm* DocFormFrame(TDocFormBase* form) {
  auto* frame = form ? dynamic_cast<TDocFrame*>(form->Parent()) : nullptr;
  return frame && frame->DocWindow == form ? frame : nullptr;
}

TDocFormBase* CreateDocForm(TDoc* doc) {
  auto* mainForm = dynamic_cast<TForm*>(Application().MainForm());
  const bool mdi = mainForm && mainForm->IsMdiFrame;
  auto* frame = new TDocFrame(mdi ? wkMdiChild : wkTopLevel);
  if (mdi) {
    frame->SetParent(mainForm);
    const TRect area = MainClientRect();
    frame->SetBounds(area.left, area.top, area.Width(), area.Height());
  } else {
    frame->SetBounds(0, 0, 800, 600);
  }
  frame->DocWindow = docFormFactory ? docFormFactory(doc, frame) : new TDocFormBase(doc, frame);
  frame->DocWindow->SetParent(frame);
  // In the main window the form shows when its document is shown.
  if (mdi) frame->DocWindow->Hide();
  return frame->DocWindow;
}

void ReleaseDocForm(TDocFormBase* form, bool destroyNow) {
  // The window layer has no deferred release yet, so the window goes at once either way; its
  // handlers test the document first.
  if (!form) return;
  form->Doc = nullptr;
  TForm* frame = DocFormFrame(form);
  if (!frame) {
    delete form;
    return;
  }
  // While the program runs the window is hidden first: the main window then makes the next
  // document window the active one (and gives it the keyboard), as it does for any child window
  // that goes out of sight. At the end of the program nothing is left to activate.
  if (!destroyNow && frame->Kind() == wkMdiChild) frame->Hide();
  delete frame;
}

