/*
 * Holds three small modal dialogs and the helpers behind them: the size of a picture bullet, the
 * capitalisation of a word, and the choice of a language. Each runs the same way: an Execute
 * function installs the form loader, creates the form, lets Prepare fill the controls that Loaded
 * has looked up by name, and shows it. The caller's argument takes the result only after OK. The
 * picture dialog is the exception while it is open, as its preview borrows the caller's list for
 * each paint. The language dialog can be replaced as a whole by a hook.
 */
#include "dialogs/ListHelpers.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "controls/ValEdit.h"
#include "dialogs/FormParts.h"
#include "dialogs/ListPreview.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "foundation/FormLoading.h"
#include "foundation/Languages.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "language/Spellchecker.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

// ---- Bullet picture size

int32_t VariableBulletStartSize(const TShape& picture) {
  // The smallest size in points whose bullet, at 85% of the size, is at least as high as the
  // picture on screen. The loop counts in half-points, hence 144 to the inch. At 96 pixels per
  // inch a picture 13 pixels high gives 12: 24 * 85 / 100 is 20, and 20 * 96 / 144 rounds to 13,
  // while 11 reaches only 12 pixels.
  const int32_t natural = ShapePictureHeight(picture);
  const int32_t pixels = TwipsToPixels(natural);
  for (int32_t s = 2; s <= 2000; ++s)
    if (MulDiv(s * 2 * 85 / 100, ScreenPixelsPerInch(), 144) >= pixels) return s;
  // Reached when even 2000 points are too small: the height in twips turned into points, which
  // Prepare then clamps to 2000.
  return natural / 20;
}

TBulPicSizeForm::TBulPicSizeForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

void TBulPicSizeForm::Loaded() {
  TStdDlgForm::Loaded();
  VarBtn = FormParts::Need<TRadioButton>(*this, "VarBtn");
  FixedBtn = FormParts::Need<TRadioButton>(*this, "FixedBtn");
  SizeEdt = FormParts::Need<TValEdit>(*this, "SizeEdt");
  SizeEdt->SetTailString(MsgW(SUnitSuffixPt));
  SizeEdt->OnValChange = [this](TObject* sender) { ControlChange(sender); };
  PaintBox = FormParts::Need<TPaintBox>(*this, "PaintBox");
  PaintBox->OnPaint = [this](TObject*) {
    if (TCanvas* c = PaintBox->Canvas()) PaintPreview(*c);
  };
}

void TBulPicSizeForm::Prepare(TAutoList& list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                              uint8_t flags) {
  List = &list;
  Level = level;
  Doc = doc;
  Options = options;
  Flags = flags;
  const TListLevel& l = list.Level(level);
  const int32_t size = l.CharFormat.Size;
  // An undefined character size means the bullet varies with the text. A defined one is in
  // half-points, so 24 shows as 12 in the edit.
  if (size != kUndefined32) {
    FixedBtn->SetChecked(true);
    SizeEdt->SetValue(std::clamp(size / 2, 2, 2000));
  } else {
    VarBtn->SetChecked(true);
    // The edit is disabled in this case, but it holds a fitting start value for a switch to the
    // fixed size.
    SizeEdt->SetValue(std::clamp(l.Picture ? VariableBulletStartSize(*l.Picture) : 12, 2, 2000));
  }
  SizeEdt->SetEnabled(!VarBtn->Checked());
  ActiveControl = VarBtn->Checked() ? static_cast<TControl*>(VarBtn) : SizeEdt;
  // Set last, so that changes made to the controls above do not reach the handler's work while the
  // form is half filled.
  ready_ = true;
}

void TBulPicSizeForm::ControlChange(TObject* sender) {
  if (!ready_) return;
  if (sender == VarBtn || sender == FixedBtn) SizeEdt->SetEnabled(!VarBtn->Checked());
  PaintBox->Invalidate();
}

// Uses the encoding Prepare reads: kUndefined32 for the variable size, else half-points, so 12
// points become 24.
int32_t TBulPicSizeForm::ChosenSize() const {
  if (VarBtn->Checked()) return kUndefined32;
  int32_t points = SizeEdt->Value();
  SizeEdt->GetValidValue(points);
  return points * 2;
}

void TBulPicSizeForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // The inherited call sets ModalResult first; taking it back to mrNone keeps the dialog open on
  // an invalid size. With the variable size the edit is not checked.
  if (ModalResult == mrOk && FixedBtn->Checked() && !SizeEdt->Validate()) ModalResult = mrNone;
}

void TBulPicSizeForm::PaintPreview(TCanvas& c) {
  const TRect r = PaintBox->ClientRect();
  if (List) {
    // The level shows the chosen size for the moment.
    TCharFormat& format = List->Level(Level).CharFormat;
    const int32_t saved = format.Size;
    format.Size = ChosenSize();
    DrawListPreview(List, Level, Doc, static_cast<TColor>(GetPaletteColor(3)), nullptr, Options, Flags, 1,
                    {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, c);
    // List points at the caller's own list, so without this a cancelled dialog would leave the
    // previewed size in it.
    format.Size = saved;
  }
  FrameRectColor(c, r, Theme::kBorder);
}

bool ExecuteBulPicSizeForm(TAutoList& list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                           uint8_t flags) {
  InstallFormLoader();
  std::unique_ptr<TBulPicSizeForm> form = CreateForm<TBulPicSizeForm>();
  form->Prepare(list, level, doc, options, flags);
  if (form->ShowModal() != mrOk) return false;
  list.Level(level).CharFormat.Size = form->ChosenSize();
  return true;
}

// ---- Word capitalisation

TWordCaseForms WordCaseForms(const WideString& word, int32_t language) {
  const auto lang = static_cast<uint16_t>(language);
  TWordCaseForms forms;
  forms.Lower = forms.Upper = word;
  // Letters are mapped one for one, so every form keeps the word's length and one index fits them
  // all.
  for (WideChar& c : forms.Lower) c = CharLowerLang(lang, c);
  for (WideChar& c : forms.Upper) c = CharUpperLang(lang, c);
  forms.Capitalized = forms.Lower;
  // The low ten bits of a language id are its primary language; 0x0409 gives 9, English.
  const int32_t primary = language & 0x3FF;
  const bool afterApostrophe = primary == 9 || IsElisionLanguage(language);
  for (size_t i = 0; i < word.size(); ++i) {
    const WideChar before = i == 0 ? 0 : word[i - 1];
    // A capital follows the start and each hyphen, and an apostrophe only in English and the
    // elision languages: "jean-paul" becomes "Jean-Paul", and "o'neil" in English "O'Neil".
    if (i == 0 || before == u'-' || (afterApostrophe && before == u'\''))
      forms.Capitalized[i] = CharUpperLang(lang, forms.Lower[i]);
  }
  return forms;
}

// When this is false, ExecuteAdjustWordCaseForm reports success without a dialog and leaves the
// word as it is.
bool WordCaseNeedsQuestion(const WideString& word) {
  return word.size() > 1 && GetCaseClass(word) != 0 && !IsMixedCase(word);
}

TAdjustWordCaseForm::TAdjustWordCaseForm() : TStdDlgForm(nullptr) {}

void TAdjustWordCaseForm::Loaded() {
  TStdDlgForm::Loaded();
  for (int i = 0; i < 3; ++i) {
    TRadioButton* button = FormParts::Need<TRadioButton>(*this, ("RadBtn" + std::to_string(i + 1)).c_str());
    TLabel* sample = FormParts::Need<TLabel>(*this, ("L" + std::to_string(i + 1)).c_str());
    RadBtns[i] = button;
    Samples[i] = sample;
    // A sample stands for its option: a click chooses it, a double click confirms it.
    sample->OnClick = [button](TObject*) {
      button->SetChecked(true);
      button->SetFocus();
    };
    for (TControl* c : {static_cast<TControl*>(button), static_cast<TControl*>(sample)})
      c->SetHandler(WM_LBUTTONDBLCLK, [this, button](TMessage&) {
        button->SetChecked(true);
        FormParts::PressOK(*this);
      });
  }
}

// Index 0 is lower case, 1 capitalised and 2 upper case, the order Result relies on. A sample
// lists its own form and those with more capitals: for "paris" the second shows "Paris" and
// "PARIS".
void TAdjustWordCaseForm::Prepare(const WideString& word, int32_t language) {
  Forms = WordCaseForms(word, language);
  Samples[2]->SetCaption(Forms.Upper);
  Samples[1]->SetCaption(Forms.Capitalized + u"\r" + Forms.Upper);
  Samples[0]->SetCaption(Forms.Lower + u"\r" + Forms.Capitalized + u"\r" + Forms.Upper);
  // Lower case is never preselected; the user has to pick it.
  TRadioButton* preselected = RadBtns[GetCaseClass(word) == 3 ? 2 : 1];
  preselected->SetChecked(true);
  ActiveControl = preselected;
}

WideString TAdjustWordCaseForm::Result() const {
  if (RadBtns[0]->Checked()) return Forms.Lower;
  if (RadBtns[2]->Checked()) return Forms.Upper;
  return Forms.Capitalized;
}

bool ExecuteAdjustWordCaseForm(WideString& word, int32_t language) {
  if (!WordCaseNeedsQuestion(word)) return true;
  InstallFormLoader();
  std::unique_ptr<TAdjustWordCaseForm> form = CreateForm<TAdjustWordCaseForm>();
  form->Prepare(word, language);
  if (form->ShowModal() != mrOk) return false;
  word = form->Result();
  return true;
}

// ---- Language choice

TChooseLangForm::TChooseLangForm() : TStdDlgForm(nullptr) {}

void TChooseLangForm::Loaded() {
  TStdDlgForm::Loaded();
  LangLstBx = FormParts::Need<TListBox>(*this, "LangLstBx");
  LangLstBx->OwnerDraw = true;
  LangLstBx->IncrementalSearch = true;
  LangLstBx->OnDrawItem = [this](TListBox&, TCanvas& c, int index, const TRect& r, uint8_t state) {
    if (index < 0 || index >= static_cast<int>(Ids.size())) return;
    const bool selected = (state & odSelected) != 0;
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    c.FontColor = selected ? Theme::kSelectionText : Theme::kText;
    c.BkMode = bkTransparent;
    // The flag is true only for the last of the recent languages, index 2 when there are three.
    // With an empty history no entry gets it.
    LangManager()->DrawLanguageItem(Ids[static_cast<size_t>(index)], c, index == RecentCount - 1, r);
  };
  LangLstBx->OnDblClick = [this](TObject*) {
    if (LangLstBx->ItemIndex() >= 0) FormParts::PressOK(*this);
  };
}

void TChooseLangForm::Prepare(int32_t language, uint32_t flags) {
  TStringList list;
  TLangManager& manager = *LangManager();
  manager.FillLanguageList(list, (flags & 1) != 0, language);
  RecentCount = manager.History.Count;
  // Ids and the box's items are filled in step, so an item's index also finds its language id.
  Ids.clear();
  LangLstBx->Items.clear();
  for (int i = 0; i < list.Count(); ++i) {
    Ids.push_back(static_cast<int32_t>(list.GetObject(i)));
    LangLstBx->Items.push_back(list[i]);
  }
  // A language listed twice is selected at its first place; one not in the list leaves the box
  // without a selection.
  const auto at = std::find(Ids.begin(), Ids.end(), language);
  LangLstBx->SetItemIndex(at == Ids.end() ? -1 : static_cast<int>(at - Ids.begin()));
  // Typing a name picks a language at once.
  ActiveControl = LangLstBx;
}

int32_t TChooseLangForm::Chosen() const {
  const int i = LangLstBx->ItemIndex();
  return i < 0 || i >= static_cast<int>(Ids.size()) ? kUndefined32 : Ids[static_cast<size_t>(i)];
}

void SetChooseLangFormHook(TChooseLangFormHook hook) { FormParts::HookOf<TChooseLangFormHook>() = std::move(hook); }

bool ExecuteChooseLangForm(int32_t& language, uint32_t flags, const WideString& caption, int32_t helpId) {
  // A hook answers for the whole dialog, so the history update and the comparison below are
  // skipped as well.
  if (const TChooseLangFormHook& hook = FormParts::HookOf<TChooseLangFormHook>()) return hook(language, flags, caption, helpId);
  InstallFormLoader();
  std::unique_ptr<TChooseLangForm> form = CreateForm<TChooseLangForm>();
  form->SetCaption(caption);
  form->HelpContext = helpId;
  form->Prepare(language, flags);
  if (form->ShowModal() != mrOk) return false;
  const int32_t chosen = form->Chosen();
  // Done before the comparison, so confirming the current language also enters it in the history.
  if (chosen != kUndefined32) LangManager()->AddToHistory(chosen);
  // An unchanged language counts as a cancel unless flag 2 is set.
  if (chosen == language && (flags & 2) == 0) return false;
  language = chosen;
  return true;
}
