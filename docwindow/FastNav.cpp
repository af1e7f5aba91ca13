/*
 * Builds and runs the pop-up that shows ten numbered places and sets or removes them. The places
 * live in slots shared outside the form, fetched by digit through GetFastNavSlot, so the form
 * keeps no copy. Clicks and digit keys both end in TogglePlace. Button faces read the slots at
 * each paint, while hints are stored text that UpdateButtonHints must refresh after a slot
 * changes.
 */
#include "docwindow/FastNav.h"

#include <memory>

#include "controls/CommandBar.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/TextPos.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

std::function<void(TFastNavForm& form)> FastNavPopupHook;

namespace {

constexpr int kHelpContext = 37800;
constexpr int kButtonSize = 40;
constexpr TColor kUnsetFace = 0xCDFAFF;  // light yellow
constexpr TColor kSetFace = 0xDEC4B0;    // light blue
constexpr uint8_t kFastNavCaption = 66;
constexpr uint32_t kShowFullPaths = 1u << 27;

int32_t Margin() { return ScaleByGuiFont(4); }

// A slot counts as set here only with both a document and at least one mark; TogglePlace decides
// by the document alone.
bool PlaceSet(int32_t digit) {
  const TFastNavSlot* slot = GetFastNavSlot(digit);
  return slot && slot->Doc && slot->Marks && slot->Marks->Count > 0;
}

// Describes the first mark only, and gives an empty hint when that mark's range can't be obtained.
// PlaceSet has to pass before slot is dereferenced, since it also covers a null slot.
WideString PlaceHint(int32_t digit) {
  const TFastNavSlot* slot = GetFastNavSlot(digit);
  if (!PlaceSet(digit)) return {};
  TDoc& doc = *slot->Doc;
  const WideString name = (GeneralOptions.Flags & kShowFullPaths) ? doc.FileName : FileNameOfPath(doc.FileName);
  TTextRange range;
  if (!doc.CopyFieldRange(slot->Marks->Get<TField>(0), range)) return {};
  WideString hint;
  if (doc.ViewKind == 0) {
    // The page is known once the document is laid out up to the place.
    TLinePos pos = range.Start;
    // Works on a copy of the start position, whose page is read back afterwards; pages count from
    // 0, hence the + 1.
    doc.MakeVisible(pos, 0);
    hint = name + FormatMsgW(SPage2176, {pos.Page + 1});
  } else {
    hint = FormatMsgW(SFastNavParagraph, {name, range.Start.Pos.Par + 1});
  }
  return hint + MsgW(SFastNavClickToRemove);
}

}  // namespace

TFastNavForm::TFastNavForm() : TFormEx(nullptr) {
  const int32_t s = ScaleByGuiFont(kButtonSize);
  const int32_t m = Margin();
  SetCaption(MsgW(SFastNavigation));
  SetHelpId(kHelpContext);
  HelpContext = kHelpContext;
  KeyPreview = true;
  // Thirteen margins are two at each side plus nine gaps between ten buttons. With s = 40 and m =
  // 4 the width is 452, and the last button spans 404 to 444, leaving 8.
  const int32_t width = 13 * m + 10 * s, height = 5 * s;
  SetClientSize(width, height);
  Explanation = new TLabel(this);
  Explanation->SetParent(this);
  Explanation->SetAutoSize(false);
  Explanation->WordWrap = true;
  Explanation->SetBounds(2 * m, 2 * m, width - 4 * m, s * 24 / 10);
  Explanation->SetCaption(MsgW(SFastNavigationExplained));
  for (int i = 0; i < 10; ++i) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->SetBounds(2 * m + (m + s) * i, height - s * 18 / 10, s, s);
    // PaintButton and ButtonClick negate the tag to get the digit back, so all three must change
    // together.
    b->Tag = -DigitOfButton(i);
    b->ImageWidth = s;
    b->ImageHeight = s;
    b->OnPaintImage = [this](TCommandBarButton& button, TCanvas& canvas, const TRect& cell) {
      PaintButton(button, canvas, cell);
    };
    b->OnClick = [this](TObject* sender) { ButtonClick(sender); };
    Buttons[i] = b;
  }
  // With Ctrl or Alt held, the key is left untouched and toggles nothing.
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
    if (!(shift & (ssCtrl | ssAlt))) WMKeyDown(key);
  };
}

void TFastNavForm::PaintButton(TCommandBarButton& button, TCanvas& canvas, const TRect& cell) {
  const int32_t digit = static_cast<int32_t>(-button.Tag);
  canvas.FillRectColor(cell, PlaceSet(digit) ? kSetFace : kUnsetFace);
  const TLogFont saved = canvas.Font;
  TLogFont font;
  // A negative height asks for character height rather than cell height: 16 points at 96 pixels
  // per inch gives -21.
  font.Height = -MulDiv(16, ScreenPixelsPerInch(), 72);
  font.Weight = 700;
  canvas.Font = font;
  canvas.FontColor = clBlack;
  canvas.BkMode = bkTransparent;
  const WideString text = IntToStrW(digit);
  const int32_t w = canvas.TextWidth(text), h = canvas.TextHeight(text);
  canvas.TextOut(cell.left + (cell.Width() - w) / 2, cell.top + (cell.Height() - h) / 2, text);
  canvas.Font = saved;
}

void TFastNavForm::ButtonClick(TObject* sender) {
  if (auto* b = dynamic_cast<TCommandBarButton*>(sender)) TogglePlace(static_cast<int32_t>(-b->Tag));
}

// Setting key to 0 marks it as handled. Only the main digit keys match, as keypad digits have
// other key codes.
void TFastNavForm::WMKeyDown(uint16_t& key) {
  if (key == VK_ESCAPE) {
    ModalResult = mrCancel;
    key = 0;
  } else if (key >= '0' && key <= '9') {
    TogglePlace(key - '0');
    key = 0;
  }
}

void TFastNavForm::UpdateButtonHints() {
  ValidateSelectionSlots();
  for (int i = 9; i >= 0; --i) Buttons[i]->Hint = PlaceHint(DigitOfButton(i));
}

void TFastNavForm::TogglePlace(int32_t digit) {
  ValidateSelectionSlots();
  TFastNavSlot* slot = GetFastNavSlot(digit);
  if (!slot) return;
  if (slot->Doc) {
    // Clearing the document is what makes the next press of this digit set a place again.
    // ModalResult stays unset, which keeps the pop-up open.
    slot->Doc = nullptr;
    if (slot->Marks) slot->Marks->Clear();
    UpdateButtonHints();
    for (TCommandBarButton* b : Buttons) b->Invalidate();
    Invalidate();
    return;
  }
  if (TDoc* doc = ActiveDocument()) {
    doc->CaptionOverride = kFastNavCaption;
    doc->DoOperation1(okSetFastNavMarks, digit);
  }
  // Reached without an active document too: the pop-up then closes with nothing marked.
  ModalResult = mrOk;
}

void ShowFastNavigationPopup() {
  if (EditOptions.Flags & efNoFastNavigation) return;
  auto form = std::make_unique<TFastNavForm>();
  // The constructor leaves hints empty, so they are filled before either the hook or the modal
  // loop gets the form.
  form->UpdateButtonHints();
  if (FastNavPopupHook) {
    // The form is destroyed on return, so the hook must not keep the reference.
    FastNavPopupHook(*form);
    return;
  }
  form->ShowModal();
}
