/*
 * Runs a modal dialog that edits a copy of a caret record and hands it back only on OK. Working
 * holds the state: a control event reads the controls into it, then UpdateCaretControls writes it
 * back to them and asks for a new preview. While ready_ is false, control events are ignored, so
 * the dialog's own writes are not taken for input. Prepare comes first, since it fills the lists
 * and sets ready_; StartBlinking then lets a timer flip BlinkOn, which shows or hides the cursors
 * in the preview.
 */
#include "controls/CaretOptions.h"

#include <algorithm>

#include "controls/ColorPal.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr uint32_t kBlinkTimer = 1;
constexpr uint32_t kWhite = 0xFFFFFF;
// The sample text's face (the documents' default) and size.
constexpr char16_t kPreviewFace[] = u"Times New Roman";
constexpr int32_t kPreviewPoints = 14;

// The chooser's colour as the record keeps it: white is the inverting cursor, stored as 0.
uint32_t StoredCaretColor(uint32_t chosen) { return (chosen & 0xFFFFFF) == kWhite ? 0 : chosen & 0xFFFFFF; }

// Hides both full-width entries, so the pop-up offers plain swatches and the combo box draws its
// colour as a square without a caption.
void SetupColorCombo(TColorPalComboBox* combo) {
  combo->Palette()->Entries[0].Shown = false;
  combo->Palette()->Entries[1].Shown = false;
}

// A combo box is repainted only when its colour changed.
void ShowColor(TColorPalComboBox* combo, uint32_t color) {
  if (combo->SelectedColor() != color) combo->SetSelectedColor(color);
}

}  // namespace

TCaretOptForm2::TCaretOptForm2() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("PreviewBoxPaint", [this](TObject*) {
    // PreviewBox is null until Loaded has found it.
    if (PreviewBox && PreviewBox->Canvas()) PreviewBoxPaint(*PreviewBox->Canvas());
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam == kBlinkTimer) BlinkStep();
  });
}

// The timers are registered for this form, so they must go before it does.
TCaretOptForm2::~TCaretOptForm2() { Application().KillTimers(this); }

void TCaretOptForm2::Loaded() {
  TStdDlgForm::Loaded();
  InsCXCmbBx = Find<TComboBox>("InsCXCmbBx");
  OvrCXCmbBx = Find<TComboBox>("OvrCXCmbBx");
  InsColCmbBx = Find<TColorPalComboBox>("InsColCmbBx");
  OvrColCmbBx = Find<TColorPalComboBox>("OvrColCmbBx");
  IndColCmbBx = Find<TColorPalComboBox>("IndColCmbBx");
  InsLbl = Find<TLabel>("InsLbl");
  OvrLbl = Find<TLabel>("OvrLbl");
  IndChkBx = Find<TCheckBox>("IndChkBx");
  NavXLChkBx = Find<TCheckBox>("NavXLChkBx");
  Shape1Btn = Find<TRadioButton>("Shape1Btn");
  Shape2Btn = Find<TRadioButton>("Shape2Btn");
  IndTrackBar = Find<TTrackBar>("IndTrackBar");
  PreviewBox = Find<TPaintBox>("PreviewBox");
  RestoreBtn = Find<TButton>("RestoreBtn");
  // A missing control stops the dialog here, which is why the other methods use these pointers
  // without a test.
  if (!InsCXCmbBx || !OvrCXCmbBx || !InsColCmbBx || !OvrColCmbBx || !IndColCmbBx || !InsLbl || !OvrLbl || !IndChkBx ||
      !NavXLChkBx || !Shape1Btn || !Shape2Btn || !IndTrackBar || !PreviewBox || !RestoreBtn)
    throw Exception("The text cursor options lack a control");
}

void TCaretOptForm2::Prepare(const TCaretRecord& record) {
  Working = record;
  // The list index is the width itself: index 0 is "Auto", 1 to 20 are the widths. ControlChange
  // can thus store ItemIndex unconverted.
  for (TComboBox* list : {InsCXCmbBx, OvrCXCmbBx}) {
    list->ClearItems();
    list->AddItem(MsgW(688));  // "Auto"
    for (int i = 1; i <= 20; ++i) list->AddItem(IntToStrW(i));
  }
  for (TColorPalComboBox* combo : {InsColCmbBx, OvrColCmbBx, IndColCmbBx}) SetupColorCombo(combo);
  IndTrackBar->Min = 1;
  IndTrackBar->Max = 9;
  UpdateCaretControls();
  BlinkOn = true;
  // This comes last: UpdateCaretControls puts back the value of ready_ it found, which is still
  // false on the first call.
  ready_ = true;
}

void TCaretOptForm2::ControlChange(TObject* sender) {
  // Without this test, a change event during filling would read half-set controls into Working.
  if (!ready_) return;
  TCaretRecord& r = Working;
  // A list without a selection gives -1, which counts as "Auto".
  r.InsertWidth = static_cast<uint32_t>(std::max(0, InsCXCmbBx->ItemIndex()));
  r.InsertColor = StoredCaretColor(InsColCmbBx->SelectedColor());
  r.OverwriteWidth = static_cast<uint32_t>(std::max(0, OvrCXCmbBx->ItemIndex()));
  r.OverwriteColor = StoredCaretColor(OvrColCmbBx->SelectedColor());
  // The flag word is built anew from the three controls, so a further flag needs its own term
  // here.
  r.Flags = (IndChkBx->Checked() ? uint32_t{crfIndicator} : 0u) | (Shape2Btn->Checked() ? uint32_t{crfRoundIndicator} : 0u) |
            (NavXLChkBx->Checked() ? uint32_t{crfBigCursor} : 0u);
  r.IndicatorSize = static_cast<uint32_t>(IndTrackBar->Position());
  // White stays white for the indicator; only the two cursor colours turn it into 0.
  r.IndicatorColor = IndColCmbBx->SelectedColor() & 0xFFFFFF;
  // The defaults replace what was just read, so this must follow the assignments and precede the
  // update.
  if (sender == RestoreBtn) r = TCaretRecord{};
  UpdateCaretControls();
}

void TCaretOptForm2::UpdateCaretControls() {
  const bool wasReady = ready_;
  ready_ = false;
  const TCaretRecord& r = Working;
  // A width above 20 shows as 20, while Working keeps the larger number until the next control
  // change reads the list.
  InsCXCmbBx->SetItemIndex(static_cast<int>(std::min<uint32_t>(r.InsertWidth, 20)));
  OvrCXCmbBx->SetItemIndex(static_cast<int>(std::min<uint32_t>(r.OverwriteWidth, 20)));
  // The inverting cursor (0) shows as white in the chooser.
  ShowColor(InsColCmbBx, r.InsertColor == 0 ? kWhite : r.InsertColor);
  ShowColor(OvrColCmbBx, r.OverwriteColor == 0 ? kWhite : r.OverwriteColor);
  ShowColor(IndColCmbBx, r.IndicatorColor);
  const bool indicator = (r.Flags & crfIndicator) != 0;
  IndChkBx->SetChecked(indicator);
  if (r.Flags & crfRoundIndicator)
    Shape2Btn->SetChecked(true);
  else
    Shape1Btn->SetChecked(true);
  // These four only matter with the indicator on. Disabled, they keep their values and are still
  // read by ControlChange.
  for (TControl* c : std::initializer_list<TControl*>{Shape1Btn, Shape2Btn, IndTrackBar, IndColCmbBx}) c->SetEnabled(indicator);
  IndTrackBar->SetPosition(static_cast<int32_t>(std::clamp<uint32_t>(r.IndicatorSize, 1, 9)));
  NavXLChkBx->SetChecked((r.Flags & crfBigCursor) != 0);
  PreviewBox->Invalidate();
  RestoreBtn->SetEnabled(!(r == TCaretRecord{}));
  ready_ = wasReady;
}

// Composes the picture in a kept bitmap and copies it over in one step, so the blinking does not
// show the erased background.
void TCaretOptForm2::PreviewBoxPaint(TCanvas& canvas) {
  const int32_t w = PreviewBox->Width(), h = PreviewBox->Height();
  if (w <= 0 || h <= 0) return;
  if (!preview_) preview_ = std::make_unique<TBitmap>();
  if (preview_->Width() != w || preview_->Height() != h) preview_->SetSize(w, h);
  TCanvas& c = preview_->Canvas();
  const TRect all{0, 0, w, h};
  c.FillRectColor(all, 0x808080);
  FrameRectColor(c, all, 0x404040);
  TLogFont font;
  font.FaceName = kPreviewFace;
  // A negative height asks for the character height without the internal leading. Adding 36 rounds
  // to the nearest pixel: at 96 pixels per inch, (1344 + 36) / 72 gives 19.
  font.Height = -(kPreviewPoints * InterfaceMetrics().PixelsPerInch + 36) / 72;
  c.Font = font;
  c.FontColor = 0;
  c.BkMode = bkTransparent;
  const int32_t left = 12 * std::max(1, InterfaceMetrics().ScaleFactor);
  const TCaretSettings settings = CaretSettingsOf(Working);
  for (int line = 0; line < 2; ++line) {
    const WideString text = (line == 0 ? InsLbl : OvrLbl)->Caption();
    const TPoint size = c.TextExtent(text);
    // Each line is centred in its own half: with h = 80 and a text 20 high, the tops are 10 and
    // 50.
    const int32_t top = line * h / 2 + (h / 2 - size.y) / 2;
    c.TextOut(left, top, text);
    if (!BlinkOn) continue;
    // The cursor stands after the text up to and including its last space.
    const size_t space = text.rfind(u' ');
    // A caption without a space puts the cursor at the left edge of the text.
    const WideString before = space == WideString::npos ? WideString() : text.substr(0, space + 1);
    const int32_t x = left + c.TextExtent(before).x;
    TCaretMetrics m;
    BuildCaretShape(nullptr, settings, TCaretLineInfo{size.y, false}, line == 0 ? 1u : 3u, false, m);
    const std::vector<uint32_t> bits = CaretPicture(m);
    // XOR depends on the pixels below, so the text has to be drawn first. Subtracting the offsets
    // puts the picture's point (XOffset, YOffset) on x and top.
    c.XorPixels(x - m.XOffset, top - m.YOffset, m.Width, m.Height, bits.data());
  }
  canvas.CopyRect(all, c, all);
}

void TCaretOptForm2::StartBlinking() {
  const int32_t interval = InterfaceMetrics().CaretBlinkTime;
  // Without a positive interval no timer starts, and the cursors stay visible because Prepare left
  // BlinkOn true.
  blinkInterval_ = interval > 0 ? static_cast<uint32_t>(interval) : 0;
  if (blinkInterval_) SetTimer(kBlinkTimer, blinkInterval_);
}

void TCaretOptForm2::BlinkStep() {
  BlinkOn = !BlinkOn;
  PreviewBox->Invalidate();
}

bool ExecuteCaretOptions(TCaretRecord& record) {
  InstallFormLoader();
  std::unique_ptr<TCaretOptForm2> f = CreateForm<TCaretOptForm2>();
  f->Prepare(record);
  f->StartBlinking();
  if (f->ShowModal() != mrOk) return false;
  record = f->Working;
  return true;
}
