/*
 * Lets the user pick the interface colour from a pop-up that a combo box opens in place of its
 * list. The combo box owns the pop-up form, which holds the palette of two radio buttons, fourteen
 * swatches, three sliders and a preview. A change is written straight into the current colour
 * mode's InterfaceColor, from which the palette and the combo's face are painted. The costlier
 * toolbar refresh and OnChange wait for a timer, so that a slider drag does not trigger them at
 * every step. Closing depends on focus, Escape and the dismiss message, with skipDrop_ keeping the
 * closing click from opening the pop-up again.
 */
#include "controls/GUIColorPal.h"

#include <algorithm>

#include "controls/PopupWindows.h"
#include "controls/SchemeColors.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr uint32_t kApplyTimer = 1;
// Milliseconds between checks for a waiting change; the settle time below is measured against the
// tick count, not by this timer.
constexpr uint32_t kApplyInterval = 10;
// Slider movements closer together than this rebuild the interface only once.
constexpr uint32_t kSettleMs = 200;
constexpr TColor kButtonShadow = 0xA0A0A0;
constexpr TColor kSelectedFrame = 0x0000FF;
// Posted by the combo box to itself: the list that dropped closes again.
constexpr uint32_t kCloseListMessage = WM_USER + 0x191;

int32_t S(int32_t v) { return ScaleByGuiFont(v); }

// The search starts at the window itself and goes up through its parents; null when none of them
// is the pop-up.
TGUIColorPalForm* PopupOf(TWindow* w) {
  for (; w; w = w->Parent())
    if (auto* f = dynamic_cast<TGUIColorPalForm*>(w)) return f;
  return nullptr;
}

// The Escape and focus-loss handling the palette's radio buttons and sliders share; true when the
// message was taken.
bool PopupKeyOrFocus(TWindow* control, TMessage& m) {
  // With Alt or Ctrl held, Escape is not taken and goes on to the control's own handling.
  if (m.Msg == CM_DIALOGKEY && m.WParam == VK_ESCAPE && !(Application().ShiftState() & (ssAlt | ssCtrl))) {
    if (TGUIColorPalForm* f = PopupOf(control)) {
      f->CloseUp();
      m.Result = 1;
      return true;
    }
  }
  return false;
}

// Called after the base class has handled the message, so the control has finished its own focus
// change before the pop-up may hide. WParam carries the handle of the window that gets the focus.
void FocusLeft(TWindow* control, const TMessage& m) {
  if (m.Msg != WM_KILLFOCUS) return;
  if (TGUIColorPalForm* f = PopupOf(control)) f->FocusLeaving(m.WParam);
}

// Channel 0 is the lowest byte: for 0x123456, channel 0 is 0x56 and channel 2 is 0x12.
uint32_t Channel(uint32_t color, int channel) { return (color >> (8 * channel)) & 0xFF; }

}  // namespace

// ---- TGUIRadioButton, TGUITrackBar, TColPaintBox

void TGUIRadioButton::WndProc(TMessage& m) {
  if (PopupKeyOrFocus(this, m)) return;
  TRadioButton::WndProc(m);
  FocusLeft(this, m);
}

void TGUITrackBar::WndProc(TMessage& m) {
  if (PopupKeyOrFocus(this, m)) return;
  TTrackBar::WndProc(m);
  FocusLeft(this, m);
}

TColPaintBox::TColPaintBox(TComponent* owner) : TPaintBox(owner) {
  SetHandler(CM_MOUSEENTER, [this](TMessage&) {
    Hover = true;
    Invalidate();
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    Hover = false;
    Invalidate();
  });
}

// ---- TGUIColorPal

TGUIColorPal::TGUIColorPal(TComponent* owner) : TControl(owner) {
  Color = Theme::kWindow;
  // The size is set first because the swatch row below is centred by Width().
  SetBounds(0, 0, S(232), S(232));
  auto change = [this](TObject* sender) { PaletteChange(sender); };
  auto paint = [this](TObject* sender) { PaintSwatch(sender); };

  lightBtn_ = new TGUIRadioButton(this);
  darkBtn_ = new TGUIRadioButton(this);
  const int msgs[2] = {571, 572};
  TGUIRadioButton* radios[2] = {lightBtn_, darkBtn_};
  for (int i = 0; i < 2; ++i) {
    radios[i]->SetParent(this);
    radios[i]->TabOrder = i;
    radios[i]->SetCaption(MsgW(msgs[i]));
    radios[i]->SetBounds(S(12 + 110 * i), S(8), radios[i]->Width(), radios[i]->Height());
    radios[i]->OnClick = change;
  }

  // Two rows of seven swatches, light above dark.
  const int32_t pitch = S(30), side = S(26), x0 = (Width() - 6 * pitch - side) / 2;
  for (int i = 0; i < 7; ++i) {
    for (int row = 0; row < 2; ++row) {
      auto* box = new TColPaintBox(this);
      box->SetParent(this);
      box->Tag = static_cast<intptr_t>(row == 0 ? kGuiLightSwatches[i] : kGuiDarkSwatches[i]);
      box->SetBounds(x0 + i * pitch, S(34 + 32 * row), side, side);
      box->OnClick = change;
      box->OnPaint = paint;
      (row == 0 ? lightSwatches_ : darkSwatches_)[i] = box;
    }
  }

  // The three sliders with their letters above them, left of the preview.
  sliderBox_ = new TPaintBox(this);
  sliderBox_->SetParent(this);
  sliderBox_->SetBounds(S(8), S(100), S(144), S(126));
  sliderBox_->TabOrder = 2;
  for (int k = 0; k < 3; ++k) {
    const int32_t left = S(8 + 48 * k), width = S(32);
    auto* bar = new TGUITrackBar(this);
    bar->SetParent(sliderBox_);
    bar->Orientation = trVertical;
    // The tag is the number of the colour channel the slider sets; PaletteChange turns it into a
    // bit shift.
    bar->Tag = k;
    bar->TabOrder = k;
    bar->SetBounds(left, S(18), width, S(108));
    bar->OnChange = change;
    sliders_[k] = bar;
    auto* label = new TLabel(this);
    label->SetParent(sliderBox_);
    label->SetCaption(MsgW(573 + k));
    label->SetBounds(left + (width - label->Width()) / 2, 0, label->Width(), label->Height());
    labels_[k] = label;
  }

  preview_ = new TPaintBox(this);
  preview_->SetParent(this);
  preview_->SetBounds(S(164), S(106), S(56), S(114));
  preview_->OnPaint = paint;

  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam == kApplyTimer) TimerTick();
  });
  // Has to come last: it uses the radio buttons, swatches, sliders and preview created above.
  UpdatePalette();
}

TGUIColorPal::~TGUIColorPal() {
  KillTimer(kApplyTimer);
  // Closing right after a slider movement keeps the colour the user saw.
  if (pending_) ApplyPending();
}

void TGUIColorPal::UpdatePalette() {
  // Checking a button or moving a slider here may call PaletteChange; while ready_ is false it
  // returns at once, so showing the colour cannot change it.
  ready_ = false;
  const uint32_t color = CurrentColorMode().InterfaceColor;
  // The colour is also remembered for its side, so switching between light and dark returns to the
  // last colour used there.
  const bool dark = IsDarkColour(color);
  (dark ? lastDark_ : lastLight_) = color;
  (dark ? darkBtn_ : lightBtn_)->SetChecked(true);
  for (TColPaintBox* b : lightSwatches_) b->Invalidate();
  // Up raises a channel: the position is minus the channel, so the top (Min) is the brightest.
  for (int k = 0; k < 3; ++k) {
    TGUITrackBar* bar = sliders_[k];
    // Dark colours get channels from 32 to 80, light ones from 160 to 255. The range is set before
    // the position, which is given on the same negative scale: channel 200 is position -200.
    bar->Min = dark ? -80 : -255;
    bar->Max = dark ? -32 : -160;
    bar->Frequency = dark ? 3 : 6;
    bar->PageSize = bar->Frequency;
    bar->SetPosition(-static_cast<int32_t>(Channel(color, k)));
    bar->Invalidate();
  }
  for (TColPaintBox* b : darkSwatches_) b->Invalidate();
  preview_->Invalidate();
  ready_ = true;
}

void TGUIColorPal::PaletteChange(TObject* sender) {
  if (!ready_) return;
  // A reference into the colour mode: assigning to it below changes the interface colour at once,
  // before anything is applied.
  uint32_t& color = CurrentColorMode().InterfaceColor;
  const uint32_t old = color;
  if (sender == lightBtn_) color = lastLight_;
  if (sender == darkBtn_) color = lastDark_;
  if (auto* box = dynamic_cast<TColPaintBox*>(sender)) color = box->SwatchColor();
  if (auto* bar = dynamic_cast<TGUITrackBar*>(sender)) {
    const int k = std::clamp(static_cast<int>(bar->Tag), 0, 2);
    const uint32_t value = static_cast<uint32_t>(std::clamp(-bar->Position(), 0, 255));
    // Only the slider's own byte is replaced: 0xF0E0D0 with k = 1 and value 0xC8 becomes 0xF0C8D0.
    color = (color & ~(0xFFu << (8 * k))) | (value << (8 * k));
    // Noted even when the colour turns out unchanged, so such a slider event still prolongs the
    // wait of an earlier change.
    lastSliderTick_ = GetTickCount();
  } else {
    // Swatches and radio buttons need no settling: with zero here the next timer tick normally
    // finds the wait long over.
    lastSliderTick_ = 0;
  }
  // Choosing the current colour again starts nothing, and a change already waiting stays pending.
  if (color == old) return;
  UpdatePalette();
  pending_ = true;
  // The timer runs only while a change waits to be applied.
  SetTimer(kApplyTimer, kApplyInterval);
}

void TGUIColorPal::TimerTick() {
  if (!pending_) {
    KillTimer(kApplyTimer);
    return;
  }
  // Slider movements at 1000 and 1150 ms restart the wait, so both are applied together at the
  // first tick after 1350.
  if (GetTickCount() - lastSliderTick_ <= kSettleMs) return;
  ApplyPending();
}

void TGUIColorPal::ApplyPending() {
  // Cleared before the callbacks run, so a colour change made from within them is marked pending
  // again and not lost.
  pending_ = false;
  KillTimer(kApplyTimer);
  if (ConfigLinks().RefreshToolbars) ConfigLinks().RefreshToolbars();
  if (OnChange) OnChange(this);
  if (OwnerCombo) OwnerCombo->Invalidate();
}

// Serves both the swatches and the preview. The preview shows the current colour and is never
// marked as selected or hovered.
void TGUIColorPal::PaintSwatch(TObject* sender) {
  auto* box = dynamic_cast<TPaintBox*>(sender);
  if (!box || !box->Canvas()) return;
  const uint32_t current = CurrentColorMode().InterfaceColor;
  const bool isPreview = box == preview_;
  auto* swatch = dynamic_cast<TColPaintBox*>(box);
  const uint32_t color = isPreview || !swatch ? current : swatch->SwatchColor();
  const bool selected = !isPreview && color == current;
  const bool hover = !isPreview && swatch && swatch->Hover;
  const int32_t w = box->Width(), h = box->Height();
  // The swatch is put together in a shared off-screen bitmap and reaches the control in one copy.
  TServiceBitmap& sb = ServiceBitmapForControl(w, h, Application().DeviceScale());
  sb.FillRect({0, 0, w, h}, BackgroundForBase(color));
  const TColor frame = selected || hover ? kSelectedFrame : IsDarkColour(color) ? 0xF0F0F0 : 0xA0A0A0;
  // The selected swatch gets four nested frames, a hovered one a single frame of the same colour;
  // 26 pixels a side leave 18 inside the thick frame.
  for (int i = 0; i < (selected ? 4 : 1); ++i) sb.FrameRect(i, i, w - i, h - i, frame);
  box->Canvas()->CopyRect(box->ClientRect(), sb.Canvas(), box->ClientRect());
}

void TGUIColorPal::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  FrameRectColor(c, ClientRect(), kButtonShadow);
}

// ---- TGUIColorPalForm

TGUIColorPalForm::TGUIColorPalForm(TComponent* owner) : TShadowedForm(owner, wkPopup) {
  CenterOnScreen = false;
  Color = Theme::kWindow;
  FocusableChildren = true;
  pal_ = new TGUIColorPal(this);
  pal_->SetParent(this);
  pal_->SetBounds(0, 0, pal_->Width(), pal_->Height());
  SetBounds(0, 0, pal_->Width(), pal_->Height());
  SetHandler(CM_POPUPDISMISS, [this](TMessage& m) {
    // Keys pressed while a control of ours has the focus are ours.
    TWindow* focused = Application().Focused();
    if (m.WParam == 1 && focused && IsAncestorOf(focused)) return;
    if (m.WParam == 0 && OwnerCombo && OwnerCombo->Showing()) {
      // The screen origin in client coordinates is the combo's screen position negated: a combo at
      // (300, 200) gives (-300, -200), so the signs are turned back to get its screen rectangle.
      const TPoint o = OwnerCombo->ScreenToClient({0, 0});
      const TRect combo{-o.x, -o.y, -o.x + OwnerCombo->Width(), -o.y + OwnerCombo->Height()};
      const TPoint p = Application().CursorPos();
      // A press on the combo itself closes the pop-up here and would then drop it again; the mark
      // tells DoDropDown to ignore that one.
      OwnerCombo->skipDrop_ = combo.Contains(p.x, p.y);
    }
    Hide();
  });
}

// For closing by keyboard: the focus goes back to the combo box. FocusLeaving only hides, since
// there the focus is already on its way elsewhere.
void TGUIColorPalForm::CloseUp() {
  Hide();
  if (OwnerCombo && OwnerCombo->CanFocus()) OwnerCombo->SetFocus();
}

void TGUIColorPalForm::FocusLeaving(uintptr_t newFocus) {
  TWindow* to = Application().FindWindowByHandle(static_cast<uint32_t>(newFocus));
  // Moving between the pop-up's own controls keeps it open. A handle that matches no window counts
  // as leaving.
  if (to && IsAncestorOf(to)) return;
  Hide();
}

void TGUIColorPalForm::VisibleChanged() {
  TShadowedForm::VisibleChanged();
  // The pointer may have left with the pop-up: no swatch stays marked for the next opening.
  if (!Visible())
    for (int i = 0; i < 7; ++i) pal_->LightSwatch(i)->Hover = pal_->DarkSwatch(i)->Hover = false;
  // The combo's face shows the pop-up's state (the focus rectangle while it is open).
  if (OwnerCombo) OwnerCombo->Invalidate();
}

void TGUIColorPalForm::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  FrameRectColor(c, ClientRect(), kButtonShadow);
}

void TGUIColorPalForm::DialogKey(TMessage& m) {
  // Applies the same Escape rule as PopupKeyOrFocus, for keys that reach the form rather than a
  // radio button or slider.
  if (m.WParam == VK_ESCAPE && !(Application().ShiftState() & (ssAlt | ssCtrl))) {
    CloseUp();
    m.Result = 1;
    return;
  }
  TShadowedForm::DialogKey(m);
}

// ---- TGUIColorPalComboBox

TGUIColorPalComboBox::TGUIColorPalComboBox(TComponent* owner) : TComboBox(owner) {
  SetStyle(csOwnerDrawFixed);
  form_ = new TGUIColorPalForm(this);
  // Both the form and its palette need the way back: the form to return the focus and test clicks,
  // the palette to repaint the face after applying.
  form_->OwnerCombo = this;
  Palette()->OwnerCombo = this;
  OnDrawItem = [this](TObject*, TCanvas& c, int, const TRect& r, bool) { DrawFace(c, r); };
  SetHandler(kCloseListMessage, [this](TMessage&) { SetDroppedDown(false); });
}

// Deleting the form in the destructor body matters: the combo box is still whole while the
// palette's destructor calls into it.
TGUIColorPalComboBox::~TGUIColorPalComboBox() {
  // The palette applies a pending change as it goes, and repaints this combo box then.
  delete form_;
}

void TGUIColorPalComboBox::DrawFace(TCanvas& c, const TRect& rect) {
  c.FillRectColor(rect, Color);
  const TRect inner{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
  // The face comes from the current interface colour, not from a list item, so the drawing handler
  // ignores the index.
  c.FillRectColor(inner, BackgroundForBase(CurrentColorMode().InterfaceColor));
  FrameRectColor(c, inner, kButtonShadow);
  // While the pop-up is open one of its controls has the focus, so visibility counts as focus
  // here.
  if (Focused() || form_->Visible()) c.InvertFocusRect(rect);
}

TPoint TGUIColorPalComboBox::PopupPlace(const TRect& combo, int width, int height, const TRect& workArea) {
  int x = combo.left, y = combo.bottom;
  // A combo from y 700 to 722 with a pop-up 232 high and a work area ending at 768 would reach
  // 954, so the pop-up goes above, at 468.
  if (y + height > workArea.bottom) y = combo.top - height;
  // The left and top limits are applied last and win: a pop-up too large for the work area keeps
  // its upper left corner visible.
  x = std::max(workArea.left, std::min(x, workArea.right - width));
  y = std::max(workArea.top, y);
  return {x, y};
}

void TGUIColorPalComboBox::WndProc(TMessage& m) {
  TComboBox::WndProc(m);
  // A click that closed the pop-up and did not reach DoDropDown leaves no mark behind.
  if (m.Msg == WM_LBUTTONUP) skipDrop_ = false;
  // The face shows a focus rectangle, so it is repainted whenever the focus comes or goes.
  if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) Invalidate();
}

void TGUIColorPalComboBox::DoDropDown() {
  TComboBox::DoDropDown();
  // The palette stands in for the list, which closes as soon as it opened.
  Post(kCloseListMessage);
  // The mark is used up by one drop, so the next click opens the pop-up as usual.
  if (skipDrop_) {
    skipDrop_ = false;
    return;
  }
  const TPoint o = ScreenToClient({0, 0});
  const TRect self{-o.x, -o.y, -o.x + Width(), -o.y + Height()};
  const TRect work = Application().Host() ? Application().Host()->WorkArea() : PrimaryScreenRect();
  const TPoint at = PopupPlace(self, form_->Width(), form_->Height(), work);
  form_->SetBounds(at.x, at.y, form_->Width(), form_->Height());
  // The interface colour may have changed since the last opening. This also checks the radio
  // button that is given the focus below.
  Palette()->UpdatePalette();
  // The flag is held over both showing and focusing, then put back to its earlier value rather
  // than to false, so a caller that had set it keeps its setting.
  const bool keep = KeepCaptionsActive();
  KeepCaptionsActive() = true;
  form_->Show();
  // The pop-up takes the keyboard: the checked radio button gets the focus.
  TGUIColorPal* pal = Palette();
  TWindow* first = pal->LightButton()->Checked() ? pal->LightButton() : pal->DarkButton();
  if (first->CanFocus()) first->SetFocus();
  KeepCaptionsActive() = keep;
}
