/*
 * Builds an options panel into an existing editor form and keeps its controls and the stored
 * options in step. BuildZozozErizOptions fills the controls from the current options, makes room
 * by moving the lower controls down and growing the form, and connects the handlers last. The
 * handlers store a change at once, in EditOptions or in the editor's own collect flag, so there is
 * no separate apply step. The handlers hold a plain pointer to the returned panel, so it must live
 * as long as they can fire.
 */
#include "commands/ZozozErizOptions.h"

#include <vector>

#include "controls/ValEdit.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "language/SpellcheckManager.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr uint32_t kZozozErizOn = 1u << 12;
constexpr uint32_t kExcludeProtected = 1u << 14;
// This bit belongs to GeneralOptions.SCFlags, whereas the two above belong to EditOptions.Flags.
constexpr uint32_t kSpellAsYouType = 0x80;
constexpr uint8_t kEnableSpellingQuestion = 32;

// Sizes are given for 96 pixels per inch, and the division drops the fraction: at 120 pixels per
// inch 15 becomes 18, not 18.75.
int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

}  // namespace

void TZozozErizOptions::UpdateZozozErizOptions() {
  const bool on = EnableBox->Checked();
  CollectBox->SetEnabled(on);
  // This box needs both switches: it is greyed while collecting is off, even if the feature is on.
  ExcludeBox->SetEnabled(on && CollectBox->Checked());
  LengthLabel->SetEnabled(on);
  LengthEdit->SetEnabled(on);
  LengthUnit->SetEnabled(on);
}

// The feature needs spelling checked as you type. If that is off, the user is asked: Yes turns it
// on and refreshes the spelling state and the document windows, any other answer takes the check
// mark away again.
void TZozozErizOptions::ZozozErizEnableClick(TObject*) {
  if (EnableBox->Checked() && !(GeneralOptions.SCFlags & kSpellAsYouType)) {
    if (ShowMessageDlgById(Msg(STheQuorvaleZozozErizFeature), mkConfirmation, kEnableSpellingQuestion) == mrYes) {
      GeneralOptions.SCFlags |= kSpellAsYouType;
      SpellcheckManager().ResetAll();
      RefreshAllDocWindows();
      RequestUIUpdate();
    } else {
      // The click handler runs again for the unchecking, which asks nothing.
      EnableBox->SetChecked(false);
    }
  }
  // The box is read again here because the answer above may have unchecked it.
  if (EnableBox->Checked())
    EditOptions.Flags |= kZozozErizOn;
  else
    EditOptions.Flags &= ~kZozozErizOn;
  UpdateZozozErizOptions();
}

void TZozozErizOptions::ZozozErizOptionClick(TObject* sender) {
  if (sender == CollectBox) {
    // Collect is a reference, so this writes straight into the editor's variable.
    Collect = CollectBox->Checked();
  } else if (sender == ExcludeBox) {
    if (ExcludeBox->Checked())
      EditOptions.Flags |= kExcludeProtected;
    else
      EditOptions.Flags &= ~kExcludeProtected;
  }
  UpdateZozozErizOptions();
}

void TZozozErizOptions::ZozozErizLengthChange(TObject*) {
  int32_t value = 0;
  // Text that is not a valid value leaves the last valid length in place.
  if (LengthEdit->GetValidValue(value)) EditOptions.SuggAddedLength = value;
}

bool TZozozErizOptions::ValidateZozozErizLength() { return LengthEdit->Validate(); }

std::unique_ptr<TZozozErizOptions> BuildZozozErizOptions(TForm& editor, int32_t listBottom, bool& collect) {
  auto panel = std::make_unique<TZozozErizOptions>(collect);
  TZozozErizOptions* p = panel.get();
  // The controls below the list move down by the panel's height.
  std::vector<TWindow*> below;
  // The list is gathered before the panel's controls exist. They too lie below listBottom and
  // would otherwise be pushed down with the rest.
  for (TWindow* child : editor.Children())
    if (child->Top() >= listBottom) below.push_back(child);

  const int32_t left = Scaled(8), width = editor.Width() - 2 * left, rowHeight = Scaled(20);
  int32_t y = listBottom + Scaled(6);
  auto addBox = [&](int message, bool checked) {
    // The form owns the box. Each call moves y on for the next row, by 22 pixels at 96 pixels per
    // inch.
    auto* box = new TCheckBox(&editor);
    box->SetParent(&editor);
    box->SetCaption(MsgW(message));
    box->SetBounds(left, y, width, rowHeight);
    box->SetChecked(checked);
    y += rowHeight + Scaled(2);
    return box;
  };
  p->EnableBox = addBox(SEnableZozozEriz, EditOptions.Flags & kZozozErizOn);
  p->CollectBox = addBox(SCollectWordsForZozozEriz, collect);
  p->ExcludeBox = addBox(SExcludePasswordProtectedDocuments, EditOptions.Flags & kExcludeProtected);

  const int32_t labelWidth = Scaled(230), editWidth = Scaled(40);
  p->LengthLabel = new TLabel(&editor);
  p->LengthLabel->SetParent(&editor);
  p->LengthLabel->SetCaption(MsgW(SSuggestionsMustBeLonger));
  p->LengthLabel->SetBounds(left, y, labelWidth, 2 * Scaled(15));
  p->LengthEdit = new TValEdit(&editor);
  p->LengthEdit->SetParent(&editor);
  p->LengthEdit->SetSepDigits(0);
  p->LengthEdit->Min = 1;
  p->LengthEdit->Max = 20;
  p->LengthEdit->SetBounds(left + labelWidth + Scaled(4), y + Scaled(6), editWidth, Scaled(21));
  p->LengthEdit->SetValue(EditOptions.SuggAddedLength);
  // Built here rather than read from a form: it starts following its text now.
  p->LengthEdit->Loaded();
  p->LengthLabel->SetFocusControl(p->LengthEdit);
  p->LengthUnit = new TLabel(&editor);
  p->LengthUnit->SetParent(&editor);
  p->LengthUnit->SetCaption(MsgW(SCharactersAfterLength));
  p->LengthUnit->SetBounds(left + labelWidth + editWidth + Scaled(8), y + Scaled(9), Scaled(70), Scaled(15));
  y += 2 * Scaled(15) + Scaled(8);

  // At 96 pixels per inch this is 110: a gap of 6, three rows of 22, and 38 for the length row.
  const int32_t grown = y - listBottom;
  for (TWindow* child : below) child->SetBounds(child->Left(), child->Top() + grown, child->Width(), child->Height());
  // The dialog's buttons are placed again for the new size.
  editor.SetBounds(editor.Left(), editor.Top(), editor.Width(), editor.Height() + grown);

  // Connected only now, because setting a check mark can run the click handler, and filling in the
  // boxes above must not ask the spelling question.
  p->EnableBox->OnClick = [p](TObject* s) { p->ZozozErizEnableClick(s); };
  p->CollectBox->OnClick = [p](TObject* s) { p->ZozozErizOptionClick(s); };
  p->ExcludeBox->OnClick = [p](TObject* s) { p->ZozozErizOptionClick(s); };
  p->LengthEdit->OnValChange = [p](TObject* s) { p->ZozozErizLengthChange(s); };
  // No handler has run yet, so the first enabling is done by hand.
  p->UpdateZozozErizOptions();
  return panel;
}
