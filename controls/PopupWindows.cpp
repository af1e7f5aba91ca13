/*
 * Shows a small button beside the list item under the mouse and, on a click, a larger preview of
 * it; also builds a toolbar form and a framed panel. HoverPreviewStep asks the registered
 * providers and stores the answer (provider, anchor, record) in one button window;
 * ShowFullListPreview places the preview from it, and the preview reads it again to paint. While
 * OpenPreview is set, the step leaves that answer alone. A closing preview clears the mark and
 * posts itself to the button window for deletion. The provider list must exist before a provider
 * registers.
 */
#include "controls/PopupWindows.h"

#include <algorithm>
#include <memory>

#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/ui/Application.h"

namespace {

constexpr int32_t kFullPreviewImage = 1000000024;
// Posted to the button window: free the preview that closed.
constexpr uint32_t kReleasePreview = WM_USER + 0x111;
constexpr TColor kWindowFrame = 0x000000;

// The holder is allocated once and never deleted, so the end of the process runs no destructor for
// a list still in it. ButtonHolder works the same way for the button window.
std::unique_ptr<std::vector<THoverPreviewProvider*>>& ListHolder() {
  static auto* holder = new std::unique_ptr<std::vector<THoverPreviewProvider*>>();
  return *holder;
}

std::unique_ptr<TFullListPreviewButtonForm>& ButtonHolder() {
  static auto* holder = new std::unique_ptr<TFullListPreviewButtonForm>();
  return *holder;
}

TFullListPreviewForm*& OpenPreview() {
  static TFullListPreviewForm* preview = nullptr;
  return preview;
}

// The deepest enabled control under a point of the screen, in the topmost window there.
TWindow* WindowAtScreen(TPoint p) {
  const std::vector<TWindow*>& tops = Application().TopLevelWindows();
  // Pop-ups float above the other windows; newer windows above older ones.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      TWindow* top = *it;
      // The first pass accepts pop-ups, the second the other kinds. Hidden and disabled windows
      // are passed over, so a window beneath them can be found.
      if ((top->Kind() == wkPopup) != (pass == 0) || !top->Visible() || !top->Enabled()) continue;
      if (!top->BoundsRect().Contains(p.x, p.y)) continue;
      return top->ChildAt({p.x - top->Left(), p.y - top->Top()});
    }
  return nullptr;
}

// The monitor is the one that holds the centre of the main window, so a window lying across two
// monitors belongs to the one with its middle. Without a match it falls back to the first monitor,
// then the host's work area, then a fixed rectangle.
TRect MainWorkArea() {
  const std::vector<TMonitorMetrics>& ms = InterfaceMetrics().Monitors;
  if (TWindow* main = Application().MainForm()) {
    TRect r = main->BoundsRect();
    for (const TMonitorMetrics& m : ms)
      if (m.Bounds.Contains((r.left + r.right) / 2, (r.top + r.bottom) / 2)) return m.WorkArea;
  }
  if (!ms.empty()) return ms.front().WorkArea;
  return Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
}

void ShowKeepingCaptions(TWindow* w) {
  KeepCaptionsActive() = true;
  w->Show();
  KeepCaptionsActive() = false;
}

}  // namespace

bool& KeepCaptionsActive() {
  static bool keep = false;
  return keep;
}

// ---- The provider list

void CreateHoverPreviewList() {
  // A second call keeps the existing list and its registrations.
  if (!ListHolder()) ListHolder() = std::make_unique<std::vector<THoverPreviewProvider*>>();
}

void FreeHoverPreviewList() { ListHolder().reset(); }

bool HoverPreviewListExists() { return ListHolder() != nullptr; }

void RegisterHoverPreview(THoverPreviewProvider* provider) {
  if (ListHolder() && provider) ListHolder()->push_back(provider);
}

void UnregisterHoverPreview(THoverPreviewProvider* provider) {
  if (!ListHolder()) return;
  auto& list = *ListHolder();
  // Drops every entry of this provider, also when it was registered twice.
  list.erase(std::remove(list.begin(), list.end(), provider), list.end());
  // The button keeps a plain pointer to the provider. Clearing it makes a later click open
  // nothing, and an open preview then paints just its background and frame.
  if (TFullListPreviewButtonForm* b = ButtonHolder().get(); b && b->Provider == provider) {
    b->Provider = nullptr;
    b->Hide();
  }
}

const std::vector<THoverPreviewProvider*>& HoverPreviewProviders() {
  static const std::vector<THoverPreviewProvider*> none;
  return ListHolder() ? *ListHolder() : none;
}

TFullListPreviewButtonForm* HoverPreviewButton() { return ButtonHolder().get(); }

TFullListPreviewForm* FullListPreview() { return OpenPreview(); }

void HoverPreviewStep() {
  // An open preview paints from the button's Provider and Record, so these must not change under
  // it.
  if (OpenPreview()) return;
  bool keep = false;
  const TPoint mouse = Application().CursorPos();
  TWindow* under = WindowAtScreen(mouse);
  const std::vector<THoverPreviewProvider*>& list = HoverPreviewProviders();
  TFullListPreviewButtonForm* button = ButtonHolder().get();
  // The provider registered last is asked first.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    THoverPreviewProvider* p = *it;
    // The mouse has moved onto the button itself. The button stays without a new hit test,
    // otherwise it would vanish before it could be clicked.
    if (button && under && (under == button || under == button->Button)) {
      keep = true;
      break;
    }
    // The provider's control must itself be the deepest control under the mouse; a child window
    // inside it does not count.
    if (!under || under != p->Control || !p->HitTest) continue;
    TPoint at, anchor;
    TPreviewRecord record;
    if (!p->HitTest(mouse, at, anchor, record)) continue;
    if (!button) {
      // Kept for the rest of the process (owned here rather than by the main window).
      ButtonHolder() = std::make_unique<TFullListPreviewButtonForm>(nullptr);
      button = ButtonHolder().get();
    }
    // Stored even when the button stays where it is, because another item may have given the same
    // place and the click must open the newer record.
    button->Provider = p;
    button->Anchor = anchor;
    button->Record = record;
    if (button->Left() != at.x || button->Top() != at.y || !button->Visible()) {
      ++button->Placements;
      button->SetBounds(at.x, at.y, button->Width(), button->Height());
      button->Show();
    }
    keep = true;
    break;
  }
  if (!keep && button && button->Visible()) button->Hide();
}

// Anchor (1200, 300), offset 40 and width 200 in a work area from 0 to 1280 give left 1199, pulled
// back to 1080, and top 259. The minimum is taken last: with width 1500 left becomes -220, so the
// right edge stays visible and the left one is cut off.
TPoint PlaceFullListPreview(TPoint anchor, int32_t offset, int32_t width, int32_t height, const TRect& wa) {
  int32_t left = anchor.x - 1, top = anchor.y - offset - 1;
  left = std::min(std::max(left, wa.left), wa.right - width);
  top = std::min(std::max(top, wa.top), wa.bottom - height);
  return {left, top};
}

// ---- TFullListPreviewButtonForm

TFullListPreviewButtonForm::TFullListPreviewButtonForm(TComponent* owner) : TForm(owner, wkPopup) {
  CenterOnScreen = false;
  Color = 0xFFFFFF;
  int32_t side = Scale(26);
  // The side gets the same parity as the image width, so that the image has equal whole margins. A
  // side of 32 with an image of 25 would leave 7 pixels; 33 leaves 4 on both sides.
  if ((side & 1) != (Scale(20) & 1)) ++side;
  Button = new TCommandBarButton(this);
  Button->SetParent(this);
  Button->Tag = kFullPreviewImage;
  Button->ImageKey = kFullPreviewImage;
  Button->GreyFrame = true;
  Button->ImageWidth = Scale(20);
  Button->ImageHeight = Scale(19);
  Button->Hint = MsgW(SFullPreview);
  Button->SetBounds(0, 0, side, side);
  Button->OnClick = [this](TObject*) { ShowFullListPreview(); };
  Button->Show();
  SetBounds(0, 0, side, side);
  // Frees a preview that closed, after the messages that closed it.
  SetHandler(kReleasePreview, [](TMessage& m) { delete reinterpret_cast<TFullListPreviewForm*>(m.LParam); });
}

void TFullListPreviewButtonForm::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  FrameRectColor(c, ClientRect(), kWindowFrame);
}

void TFullListPreviewButtonForm::ShowFullListPreview() {
  Hide();
  if (OpenPreview() || !Provider) return;
  // The preview has no owner. It lives until Release hands it over for deletion.
  auto* preview = new TFullListPreviewForm();
  OpenPreview() = preview;
  // One pixel of frame on either side of the content. PlaceFullListPreview moves the window back
  // by the same pixel, so the content itself starts at the anchor.
  const int32_t w = Record.Content.right - Record.Content.left + 2;
  const int32_t h = Record.Content.bottom - Record.Content.top + 2;
  const TPoint at = PlaceFullListPreview(Anchor, Record.Offset, w, h, MainWorkArea());
  preview->SetBounds(at.x, at.y, w, h);
  ShowKeepingCaptions(preview);
}

// ---- TFullListPreviewForm

TFullListPreviewForm::TFullListPreviewForm() : TForm(nullptr, wkPopup) {
  CenterOnScreen = false;
  Color = 0xFFFFFF;
  // It never has the focus: a click in it, a click elsewhere, a key or leaving the application
  // closes it.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) { Release(); });
  SetHandler(WM_RBUTTONDOWN, [this](TMessage&) { Release(); });
  SetHandler(CM_POPUPDISMISS, [this](TMessage&) { Release(); });
}

void TFullListPreviewForm::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  TFullListPreviewButtonForm* b = HoverPreviewButton();
  if (b && b->Provider && b->Provider->PaintPreview) b->Provider->PaintPreview(*this, c, b->Record);
  // Drawn last, so that the provider's drawing cannot cover the frame.
  FrameRectColor(c, ClientRect(), kWindowFrame);
}

void TFullListPreviewForm::Release() {
  // Several messages can ask for the close. Only the first passes here; a second one would post
  // the same pointer again and delete it twice.
  if (OpenPreview() != this) return;
  // Cleared before Hide, so that a Release reached from within Hide ends at the test above.
  OpenPreview() = nullptr;
  Hide();
  // Release runs inside this window's own message handler, so the deletion waits for a posted
  // message. The button window outlives the preview and can receive it.
  if (TFullListPreviewButtonForm* b = HoverPreviewButton())
    Application().PostMessage(b, kReleasePreview, 0, reinterpret_cast<intptr_t>(this));
  else
    delete this;
}

// ---- TFloatingToolbar

const TFloatingToolbarKind& FloatingToolbarKind(uint8_t) {
  // The argument is ignored: any kind gets this table, with seven commands in the first row and
  // six in the second.
  static const TFloatingToolbarKind kind0{
      SSelectObject, 37900, {4230, 4232, 4236, 4238, 4240, 4242, 4234, -1, 4231, 4235, 4237, 4239, 4241, 4233, 0}};
  return kind0;
}

TFloatingToolbar::TFloatingToolbar(TComponent* owner, uint8_t kind) : TFormEx(owner), Kind(kind) {
  const TFloatingToolbarKind& k = FloatingToolbarKind(kind);
  CenterOnScreen = false;
  SetHelpId(k.HelpId);
  SetCaption(MsgW(k.CaptionMessage));
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t gap = tm.Margin, button = tm.ButtonExtent;
  // The first row starts two pixels further in than later rows, and the widest row sets the width.
  // With a gap of 2 and buttons of 20, seven buttons end at 4 + 7 * 22 = 158 and six in the second
  // row at 2 + 6 * 22 = 134, so the client area is 158 wide and 2 * 22 + 2 + 2 = 48 high.
  int32_t rows = 1, x = gap + 2, width = 0;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < k.Commands.size() && i < 15; ++i) {
    const int32_t id = k.Commands[i];
    if (id == 0) break;
    if (id == -1) {
      x = gap;
      ++rows;
      // The bar starts the new row at the same place.
      ids.push_back(kNewRowItem);
      continue;
    }
    x += button + gap;
    width = std::max(width, x);
    ids.push_back(id);
  }
  SetClientSize(width, (button + gap) * rows + gap + 2);
  Bar = new TCommandBar(this);
  Bar->SetParent(this);
  Bar->TooltipMode = 1;
  Bar->BuildButtons(ids, 0, 0, width, 0, kBuildNoResize);
  Bar->SetBounds(0, 0, width, Height());
  Bar->Show();
  // Any key closes it; losing the activation hides it.
  KeyPreview = true;
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
    key = 0;
    Close();
  };
  SetHandler(WM_ACTIVATE, [this](TMessage& m) {
    if ((m.WParam & 0xFFFF) == WA_INACTIVE) HideAfterFocusLoss();
  });
}

void TFloatingToolbar::HideAfterFocusLoss() {
  // A toolbar that is already hidden does not report a loss of focus.
  if (!Visible()) return;
  Hide();
  if (OnFocusLost) OnFocusLost();
}

void TFloatingToolbar::SetBounds(int left, int top, int width, int height) {
  // While a document is active it cannot be dragged away from its place.
  if (HasPinned && Visible() && ActiveDocument()) {
    // Only the place is overridden; a new width and height still take effect.
    left = Pinned.x;
    top = Pinned.y;
  }
  TFormEx::SetBounds(left, top, width, height);
}

// ---- TContextPanel

TContextPanel::TContextPanel(TComponent* owner) : TControl(owner) { Color = 0xFFFFFF; }

void TContextPanel::Paint(TCanvas& c) {
  TRect r = ClientRect();
  // The frame is made of nested one-pixel frames. When One is 2, the second is drawn one pixel
  // further in.
  for (int32_t i = 0; i < PixelUnits().One; ++i) {
    FrameRectColor(c, r, 0x8080D0);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
}
