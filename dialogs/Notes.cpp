/*
 * Runs two modal dialogs: one for footnote and endnote settings, which can also ask for a note to
 * be inserted, and one that converts notes between the two kinds. ExecuteFootnoteForm lets Prepare
 * copy the caller's settings into the form, and copies them back only after Insert or Apply. In
 * between, a control event goes through ControlChange to ReadControl, which updates the working
 * copies, and then to UpdateControls, which shows them again. The filling_ flag keeps changes made
 * by the code itself from being read as the user's. Conversion is different: it acts on the
 * document at once, even when opened from the first dialog.
 */
#include "dialogs/Notes.h"

#include <algorithm>
#include <memory>

#include "controls/ValEdit.h"
#include "dialogs/FontFormat.h"
#include "dialogs/FormParts.h"
#include "dialogs/Symbols.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"

using FormParts::Need;

namespace {

// The number formats offered, in the list's order.
constexpr uint8_t kNumberStyles[] = {0, 1, 2, 3, 4, 9};

// A static inside the function is created on first use, so a hook can be set whatever the
// initialisation order of the source files.
TFootnoteFormHook& Hook() {
  static TFootnoteFormHook hook;
  return hook;
}

// Gives the entries of a list their values, in order.
void SetItemData(TComboBox& box, std::initializer_list<intptr_t> data) {
  // The texts are copied out before the list is cleared, then added again with their values.
  // Entries beyond the given data are dropped: three texts with {1, 2} leave two.
  const std::vector<WideString> texts = box.Items();
  box.ClearItems();
  auto d = data.begin();
  for (size_t i = 0; i < texts.size() && d != data.end(); ++i, ++d) box.AddItem(texts[i], *d);
}

// Part 1 means footnotes and 2 endnotes. Both callers run UpdateFieldIndex first so that the count
// reflects the current document.
int32_t NoteCount(TDoc& doc, int32_t part) {
  TList list;
  doc.ListNotes(list, part);
  return list.Count;
}

// The display style of the start edit for a number format.
int32_t StartKind(int32_t format) { return format >= 0 && format <= 4 ? format : vkSymbol; }

}  // namespace

void SetFootnoteFormHook(TFootnoteFormHook hook) { Hook() = std::move(hook); }

// ---- TFootnoteForm

TFootnoteForm::TFootnoteForm() : TFormEx(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("InsBtnClick", [this](TObject*) { Finish(nrInsert); });
  RegisterMethod("ApplyBtnClick", [this](TObject*) { Finish(nrApply); });
}

void TFootnoteForm::Loaded() {
  // The base class goes first. Need throws when a control is missing, so the other methods use
  // these pointers without null checks.
  TFormEx::Loaded();
  FootRadBtn = Need<TRadioButton>(*this, "FootRadBtn");
  EndRadBtn = Need<TRadioButton>(*this, "EndRadBtn");
  FootLocatCmbBx = Need<TComboBox>(*this, "FootLocatCmbBx");
  EndLocatCmbBx = Need<TComboBox>(*this, "EndLocatCmbBx");
  NumFmtCmbBx = Need<TComboBox>(*this, "NumFmtCmbBx");
  NumberingCmbBx = Need<TComboBox>(*this, "NumberingCmbBx");
  ApplyCmbBx = Need<TComboBox>(*this, "ApplyCmbBx");
  CustomMarkLbl = Need<TLabel>(*this, "CustomMarkLbl");
  ApplyLbl = Need<TLabel>(*this, "ApplyLbl");
  CustomMarkEdt = Need<TEdit>(*this, "CustomMarkEdt");
  StartAtUpDnEdt = Need<TUpDownEdit>(*this, "StartAtUpDnEdt");
  SymbBtn = Need<TButton>(*this, "SymbBtn");
  FntBtn = Need<TButton>(*this, "FntBtn");
  InsBtn = Need<TButton>(*this, "InsBtn");
  CancelBtn = Need<TButton>(*this, "CancelBtn");
  ApplyBtn = Need<TButton>(*this, "ApplyBtn");
  ConvertBtn = Need<TButton>(*this, "ConvertBtn");
}

// Lists get their item data before UpdateControls runs, because it selects entries by that data.
// Clearing filling_ comes last, which opens the form to user changes.
void TFootnoteForm::Prepare(TDoc* doc, const TNoteOptions& footnotes, const TNoteOptions& endnotes,
                            bool hideCustomMark, bool settingsMode, const TInsertNote_Options& options) {
  Doc = doc;
  Notes[0] = footnotes;
  Notes[1] = endnotes;
  Options = options;
  // Whatever is not 2 (endnotes) is treated as 1 (footnotes), so Kind and the radio buttons have a
  // definite choice.
  if (Options.NoteKind != 2) Options.NoteKind = 1;
  SettingsMode = settingsMode;
  SetItemData(*FootLocatCmbBx, {1, 2});
  SetItemData(*EndLocatCmbBx, {0, 3});
  NumFmtCmbBx->ClearItems();
  // Each entry shows the first seven numbers in its style and carries the style number as data, so
  // position and value may differ: the sixth entry stands for 9.
  for (uint8_t style : kNumberStyles) {
    WideString sample;
    for (int32_t n = 1; n <= 7; ++n) sample += FormatNumberByStyle(n, style) + u", ";
    NumFmtCmbBx->AddItem(sample + u"...", style);
  }
  StartAtUpDnEdt->Min = 1;
  StartAtUpDnEdt->Max = 16383;
  StartAtUpDnEdt->SetSepDigits(0);
  StartAtUpDnEdt->SetIncrement(1);
  CustomMarkEdt->SetText(Options.MarkText);
  MarkFont = Options.MarkFont;
  // A mark that comes with a font is a picked symbol. Set after the text, because handling a text
  // change as typing would clear both fields.
  SymbolMark = !MarkFont.empty();

  // Inserting a note and choosing its mark need the caret in story 0; without a document they are
  // disabled too.
  const bool inMainText = doc && doc->GetStoryOfPar(doc->Caret.Pos.Par) == 0;
  if (!settingsMode && doc) {
    TStringList list;
    // The mask asks for choices 0, 3 and 4, the same values the loop below lets through. A
    // negative default, or one not in the list, ends on the first entry.
    const int32_t def = doc->FillApplyToChoices(&list, (1u << 0) | (1u << 3) | (1u << 4));
    ApplyCmbBx->ClearItems();
    for (int i = 0; i < list.Count(); ++i) {
      const intptr_t v = list.GetObject(i);
      if (v == 0 || v == 3 || v == 4) ApplyCmbBx->AddItem(list[i], v);
    }
    ApplyCmbBx->SetItemIndex(std::max(0, ApplyCmbBx->IndexOfData(std::max(def, 0))));
  }
  if (!settingsMode && !inMainText) {
    for (TControl* c : std::initializer_list<TControl*>{CustomMarkLbl, CustomMarkEdt, SymbBtn, InsBtn}) c->SetEnabled(false);
  }
  bool hasNotes = false;
  if (doc) {
    doc->UpdateFieldIndex();
    hasNotes = NoteCount(*doc, 1) + NoteCount(*doc, 2) > 0;
  }
  ConvertBtn->SetEnabled(hasNotes);
  // In settings mode the Apply button serves as OK, so accepting returns nrApply.
  if (settingsMode) {
    ApplyBtn->SetCaption(MsgW(SOK));
    ApplyBtn->Default = true;
    InsBtn->Default = false;
    ApplyLbl->SetVisible(false);
    ApplyCmbBx->SetVisible(false);
  }
  if (settingsMode || hideCustomMark) InsBtn->SetVisible(false);
  if (hideCustomMark)
    for (TControl* c : std::initializer_list<TControl*>{CustomMarkLbl, CustomMarkEdt, SymbBtn}) c->SetVisible(false);
  UpdateControls();
  ActiveControl = Kind() == 0 ? FootRadBtn : EndRadBtn;
  filling_ = false;
}

uint8_t TFootnoteForm::ChosenApplyTo() const {
  const int i = ApplyCmbBx->ItemIndex();
  return i < 0 ? 0 : static_cast<uint8_t>(ApplyCmbBx->ItemData(i));
}

void TFootnoteForm::UpdateControls(TObject* changed) {
  // The earlier value is restored instead of false, so a call made while filling_ is already set
  // does not lift the outer guard.
  const bool was = filling_;
  filling_ = true;
  const int k = Kind();
  const TNoteOptions& n = Notes[k];
  FootRadBtn->SetChecked(k == 0);
  EndRadBtn->SetChecked(k == 1);
  FootLocatCmbBx->SetItemIndex(FootLocatCmbBx->IndexOfData(Notes[0].Location));
  EndLocatCmbBx->SetItemIndex(EndLocatCmbBx->IndexOfData(Notes[1].Location));
  FootLocatCmbBx->SetEnabled(k == 0);
  EndLocatCmbBx->SetEnabled(k == 1);
  NumFmtCmbBx->SetItemIndex(NumFmtCmbBx->IndexOfData(n.NumberFormat));
  // The start edit is left alone while the user is typing in it; rewriting the value would disturb
  // the entry.
  if (changed != StartAtUpDnEdt) {
    StartAtUpDnEdt->SetKind(StartKind(n.NumberFormat));
    StartAtUpDnEdt->SetValue(std::clamp(n.StartAt, 1, 16383));
  }
  // Rebuilt on each call because the restart on each page is offered for footnotes only.
  NumberingCmbBx->ClearItems();
  NumberingCmbBx->AddItem(MsgW(SContinuous), 0);
  NumberingCmbBx->AddItem(MsgW(SRestartEachSection), 1);
  if (k == 0) NumberingCmbBx->AddItem(MsgW(SRestartEachPage), 2);
  NumberingCmbBx->SetItemIndex(NumberingCmbBx->IndexOfData(n.Restart));
  filling_ = was;
}

void TFootnoteForm::ControlChange(TObject* sender) {
  if (filling_) return;
  ReadControl(sender);
  UpdateControls(sender);
}

void TFootnoteForm::ReadControl(TObject* sender) {
  // Bound to the kind in force before the event. When a radio button changes NoteKind, the
  // UpdateControls call that follows shows the other set.
  TNoteOptions& n = Notes[Kind()];
  auto chosen = [](TComboBox* box, int32_t& field) {
    if (box->ItemIndex() >= 0) field = static_cast<int32_t>(box->ItemData(box->ItemIndex()));
  };
  if (sender == FootLocatCmbBx) {
    chosen(FootLocatCmbBx, Notes[0].Location);
  } else if (sender == EndLocatCmbBx) {
    chosen(EndLocatCmbBx, Notes[1].Location);
  } else if (sender == NumFmtCmbBx) {
    chosen(NumFmtCmbBx, n.NumberFormat);
  } else if (sender == StartAtUpDnEdt) {
    int32_t v;
    // An invalid entry leaves the last good start number in place; Finish checks again before
    // closing.
    if (StartAtUpDnEdt->GetValidValue(v)) n.StartAt = v;
  } else if (sender == NumberingCmbBx) {
    if (NumberingCmbBx->ItemIndex() >= 0)
      n.Restart = static_cast<uint8_t>(NumberingCmbBx->ItemData(NumberingCmbBx->ItemIndex()));
  } else if (sender == FootRadBtn || sender == EndRadBtn) {
    Options.NoteKind = FootRadBtn->Checked() ? 1 : 2;
  } else if (sender == CustomMarkEdt) {
    // A typed mark is plain text.
    SymbolMark = false;
    MarkFont.clear();
  } else if (sender == SymbBtn) {
    PickSymbol();
  } else if (sender == FntBtn) {
    EditMarkFormat();
  } else if (sender == ConvertBtn) {
    if (Doc && ExecuteConvertNotesForm(Doc)) {
      // The conversion is done: leaving the dialog cannot undo it.
      CancelBtn->SetCaption(MsgW(SCloseButton));
      // The conversion has changed the notes, so the index is refreshed before they are counted
      // again.
      Doc->UpdateFieldIndex();
      ConvertBtn->SetEnabled(NoteCount(*Doc, 1) + NoteCount(*Doc, 2) > 0);
    }
  }
}

void TFootnoteForm::PickSymbol() {
  // The last picked font and symbol are kept in GeneralOptions and offered next time. A code of 0
  // means nothing was picked and leaves everything unchanged.
  WideString font = GeneralOptions.Ftn_CustomMarkFont;
  const int32_t code = ExecuteInsertSymbolForm(font, GeneralOptions.Ftn_CustMarkSymb, nullptr, 1);
  if (code == 0) return;
  GeneralOptions.Ftn_CustomMarkFont = font;
  GeneralOptions.Ftn_CustMarkSymb = code;
  // Without the guard, SetText could be taken for typing, and ReadControl would clear the symbol
  // mark and its font.
  const bool was = filling_;
  filling_ = true;
  WideString mark;
  // Characters beyond 0xFFFF need two UTF-16 units: 0x1F600 becomes 0xD83D and 0xDE00.
  if (code > 0xFFFF)
    mark = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + (code & 0x3FF))};
  else
    mark = WideString(1, static_cast<char16_t>(code));
  CustomMarkEdt->SetText(mark);
  filling_ = was;
  SymbolMark = true;
  MarkFont = font;
}

void TFootnoteForm::EditMarkFormat() {
  // Set before the font dialog opens so that its preview shows the current start number. The
  // edited format belongs to the form's own Options and reaches the caller only when the dialog is
  // accepted.
  FontFormatPreviewText() = StartAtUpDnEdt->Text();
  TCharFormat& format = Kind() == 0 ? Options.FootnoteMarkFormat : Options.EndnoteMarkFormat;
  ExecuteFontFormatForm(format, ffMixed, 14000);
}

void TFootnoteForm::Finish(int result) {
  int32_t v;
  // With an invalid start number the method returns before setting ModalResult, so the dialog
  // stays open.
  if (!StartAtUpDnEdt->GetValidValue(v)) {
    StartAtUpDnEdt->Validate();
    return;
  }
  Notes[Kind()].StartAt = v;
  Result = result;
  ModalResult = mrOk;
}

int ExecuteFootnoteForm(TDoc* doc, TNoteOptions& footnotes, TNoteOptions& endnotes, uint8_t& applyTo,
                        bool hideCustomMark, bool settingsMode, TInsertNote_Options& options) {
  // A hook replaces the dialog completely and works on the caller's arguments directly.
  if (Hook()) return Hook()(doc, footnotes, endnotes, applyTo, hideCustomMark, settingsMode, options);
  InstallFormLoader();
  std::unique_ptr<TFootnoteForm> form = CreateForm<TFootnoteForm>();
  form->SetHelpId(37600);
  form->Prepare(doc, footnotes, endnotes, hideCustomMark, settingsMode, options);
  // Leaving without Insert or Apply returns before the copying below, so the caller's arguments
  // stay unchanged.
  if (form->ShowModal() != mrOk || form->Result == nrClosed) return nrClosed;
  footnotes = form->Notes[0];
  endnotes = form->Notes[1];
  options.NoteKind = form->Options.NoteKind;
  options.FootnoteMarkFormat = form->Options.FootnoteMarkFormat;
  options.EndnoteMarkFormat = form->Options.EndnoteMarkFormat;
  // In settings mode the apply-to choice and the custom mark are not taken over; the caller's
  // values remain.
  if (!settingsMode) {
    applyTo = form->ChosenApplyTo();
    const WideString& text = form->CustomMarkEdt->Text();
    if (form->SymbolMark && !text.empty()) {
      // The picked character, as one code point.
      const bool pair = text.size() >= 2 && text[0] >= 0xD800 && text[0] < 0xDC00;
      options.MarkText = text.substr(0, pair ? 2 : 1);
      options.MarkFont = form->MarkFont;
    } else {
      options.MarkText = text;
      options.MarkFont.clear();
    }
  }
  return form->Result;
}

// ---- TConvertNotesForm

TConvertNotesForm::TConvertNotesForm() : TStdDlgForm(nullptr) {}

void TConvertNotesForm::Loaded() {
  TStdDlgForm::Loaded();
  F2ERadBtn = Need<TRadioButton>(*this, "F2ERadBtn");
  E2FRadBtn = Need<TRadioButton>(*this, "E2FRadBtn");
  SwapRadBtn = Need<TRadioButton>(*this, "SwapRadBtn");
}

// Swapping needs both kinds of note. The first conversion that is possible starts out checked and
// focused.
void TConvertNotesForm::Prepare(bool footnotes, bool endnotes) {
  F2ERadBtn->SetEnabled(footnotes);
  E2FRadBtn->SetEnabled(endnotes);
  SwapRadBtn->SetEnabled(footnotes && endnotes);
  TRadioButton* first = footnotes ? F2ERadBtn : endnotes ? E2FRadBtn : nullptr;
  if (first) {
    first->SetChecked(true);
    ActiveControl = first;
  }
}

bool ExecuteConvertNotesForm(TDoc* doc) {
  if (!doc) return false;
  // Brings the field index up to date before the notes are listed; with no notes of either kind no
  // dialog appears.
  doc->UpdateFieldIndex();
  TList foot, end;
  doc->ListNotes(foot, 1);
  doc->ListNotes(end, 2);
  if (foot.Count == 0 && end.Count == 0) return false;
  InstallFormLoader();
  std::unique_ptr<TConvertNotesForm> form = CreateForm<TConvertNotesForm>();
  form->Prepare(foot.Count > 0, end.Count > 0);
  if (form->ShowModal() != mrOk) return false;
  // Swap sets both flags, so both lists go into one operation and become a single call to the
  // document.
  const bool footnotes = form->F2ERadBtn->Checked() || form->SwapRadBtn->Checked();
  const bool endnotes = form->E2FRadBtn->Checked() || form->SwapRadBtn->Checked();
  if (!footnotes && !endnotes) return false;
  // The choices have been read, so the dialog is destroyed before the document changes.
  form.reset();
  // The notes in document order: the footnotes, then the endnotes.
  TList notes;
  if (footnotes)
    for (int32_t i = 0; i < foot.Count; ++i) notes.Add(foot.Get<TField>(i));
  if (endnotes)
    for (int32_t i = 0; i < end.Count; ++i) notes.Add(end.Get<TField>(i));
  // Success is judged by whether the undo history's count changed. Without a history there is
  // nothing to compare, and the result is true.
  const int32_t before = doc->History ? doc->History->Count : 0;
  doc->DoOperation1(okConvertNotes, reinterpret_cast<TOpArg>(&notes));
  return !doc->History || doc->History->Count != before;
}
