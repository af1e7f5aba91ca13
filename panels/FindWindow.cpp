/*
 * Runs the find and replace window and keeps its controls in step with settings shared with other
 * code: histories, option flags, formats and the More state. A click on an action button goes
 * through RunAction, which compiles the texts, puts them in the histories and calls the search
 * engine. FillFromState and UpdateLayout go the other way, from the shared state to the controls.
 * Ready is false while code changes the controls, so that their change events do nothing, and has
 * to be put back afterwards. One window exists at a time, and closing it only hides it.
 */
#include "panels/FindWindow.h"

#include <algorithm>
#include <memory>

#include "controls/AdvCombo.h"
#include "controls/CommandBar.h"
#include "document/CommandLinks.h"
#include "document/DialogLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "panels/ControlBoard.h"
#include "panels/FindPattern.h"
#include "panels/FormatDescriptions.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr uint32_t kFindWordAtCursor = 0x8;
constexpr uint32_t kPanelIsSearchTool = 0x200000;
constexpr int kControlBoardCommand = 6500;
// The format commands of the find field's bar; the replace field's are one more (font and
// language) or one more (paragraph and style) as well.
constexpr int kFormatCommands[2][4] = {{12001, 9001, 9301, 12441}, {12002, 9002, 9302, 12442}};
constexpr int kSymbolItem = 24;
// The longest selection that opening the window takes as "Find what".
constexpr int32_t kMaxOpeningText = 1024;

TFindReplaceForm*& TheWindow() {
  static TFindReplaceForm* window = nullptr;
  return window;
}

TConfigLinks& State() { return ConfigLinks(); }

bool SameText(const WideString& a, const WideString& b, bool exact) {
  if (exact) return a == b;
  return a.size() == b.size() && CompareTextW(a, b) == 0;
}

// The text opening the window proposes: a short selection within one paragraph, or the word at
// the caret.
bool OpeningText(TDoc& d, WideString& text) {
  if (d.SelectedObjects && d.SelectedObjects->Count > 0) return false;
  if (d.HasSelection()) {
    // A selection that does not qualify ends the attempt; the word at the caret is tried only when
    // nothing is selected. A length of exactly 1024 still passes.
    if (d.Selection->Count() != 1) return false;
    const TTextRange r = *d.Selection->Ranges(0);
    if (r.Start.Pos.Par != r.End.Pos.Par || r.End.Pos.Offset - r.Start.Pos.Offset > kMaxOpeningText) return false;
    d.GetText(r, 0, text);
    return !text.empty();
  }
  TFoundWord w;
  d.GetWordAt(d.Caret, w);
  if (w.Length <= 0) return false;
  d.GetText(TextRange(w.Par, w.Offset, w.Par, w.Offset + w.Length), 0, text);
  return !text.empty();
}

}  // namespace

// ----- Helpers

void AddToHistory(std::vector<WideString>& history, const WideString& text, bool exact, int32_t limit) {
  // Earlier copies of the text and blank entries go first, so the text appears once, at the top:
  // {a, b, c} with b and limit 2 becomes {b, a}. A negative limit means no limit, and 0 empties
  // the list, the new text included. The text must not be a reference into the history, whose
  // entries move here.
  if (text.empty()) return;
  history.erase(std::remove_if(history.begin(), history.end(),
                               [&](const WideString& h) { return h.empty() || SameText(h, text, exact); }),
                history.end());
  history.insert(history.begin(), text);
  if (limit >= 0 && history.size() > static_cast<size_t>(limit)) history.resize(static_cast<size_t>(limit));
}

WideString TabsAsCaretCodes(const WideString& text, int32_t& caret) {
  WideString out;
  // Each tab before the original caret moves it by one, as one character becomes two: a, tab, b
  // with the caret at 2 gives a^tb with the caret at 3. The old caret is compared because the new
  // one moves during the loop and would count tabs after it.
  const int32_t oldCaret = caret;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\t') {
      out += u"^t";
      if (static_cast<int32_t>(i) < oldCaret) ++caret;
    } else {
      out += text[i];
    }
  }
  return out;
}

WideString FormatButtonHint(int kind, bool replace, const TSearchFormat& f) {
  // The kinds follow the columns of kFormatCommands: font, paragraph, style, language. Font and
  // paragraph work on copies with the language or the style taken out, since those have buttons of
  // their own; a format with only a language thus still reads as no font.
  switch (kind) {
    case 0: {
      TCharFormat cf = f.Char;
      cf.Language = kUndefined32;
      if (IsCharFormatUndefined(cf)) return MsgW(replace ? SNoFontToFormatWith : SNoFontToSearchFor);
      return FormatMsgW(replace ? SFormatFoundTextWith : SSearchFor, {DescribeFormat(&cf, nullptr, u", ", 0)});
    }
    case 1: {
      TParFormat pf = f.Par;
      ClearParAttr(pf, TParFormat::Style);
      if (IsParFormatUndefined(pf)) return MsgW(replace ? SNoParToFormatWith : SNoParToSearchFor);
      return FormatMsgW(replace ? SFormatFoundTextWith : SSearchFor, {DescribeFormat(nullptr, &pf, u", ", 0)});
    }
    case 2:
      if (f.Style.empty()) return MsgW(replace ? SNoStyleToApply : SNoStyleToSearchFor);
      return FormatMsgW(replace ? SApplyStyleToFoundText : SSearchForStyle, {f.Style});
    default:
      if (f.Char.Language == kUndefined32) return MsgW(replace ? SNoLanguageToMarkWith : SNoLanguageToSearchFor);
      return FormatMsgW(replace ? SMarkFoundTextWithLanguage : SSearchForLanguage,
                        {GetLanguageName(static_cast<uint32_t>(f.Char.Language))});
  }
}

std::vector<int> SpecialCodesOfField(int field) {
  // The results are indexes into CaretCodeTable, not search codes, and SpecialClick relies on
  // that. Field 0 tests bit 0 of the mask, field 1 tests bit 1.
  std::vector<int> codes;
  for (int i = 0; i < static_cast<int>(std::size(CaretCodeTable)); ++i)
    if (CaretCodeTable[i].Mask & (1 << field)) codes.push_back(i);
  return codes;
}

bool SelectionCanBeScope(TDoc& d) {
  if (!d.HasSelection() || d.SearchHitSelected) return false;
  const auto& h = State().FindHistory;
  return SelectionIsAScope(d, h.empty() ? WideString() : h.front());
}

// ----- The window

TFindReplaceForm::TFindReplaceForm() : TFloatingNonModalForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("PageControlChange", [this](TObject*) {
    if (!Ready) return;
    Page = PageControl->ActivePageIndex() == 1 ? 1 : 0;
    UpdateLayout(true);
  });
  RegisterMethod("FindNextBtnClick", [this](TObject*) { RunAction(0); });
  RegisterMethod("FindAllBtnClick", [this](TObject*) { RunAction(4); });
  RegisterMethod("RplcBtnClick", [this](TObject*) { RunAction(1); });
  RegisterMethod("RplcAllBtnClick", [this](TObject*) { RunAction(3); });
  RegisterMethod("CloseBtnClick", [this](TObject*) { Hide(); });
  SetHandler(WM_ACTIVATE, [this](TMessage& m) { Activation((m.WParam & 0xFFFF) != WA_INACTIVE); });
  // Esc is the Close button's: the window is no modal dialog and only hides.
  OnCloseQuery = [this](TObject*, bool& canClose) {
    canClose = false;
    Hide();
  };
}

TFindReplaceForm::~TFindReplaceForm() {
  if (TheWindow() == this) TheWindow() = nullptr;
}

void TFindReplaceForm::Loaded() {
  TFloatingNonModalForm::Loaded();
  PageControl = Find<TPageControl>("PageControl");
  Panel = Find<TPanel>("Panel");
  FindLbl = Find<TLabel>("FindLbl");
  ReplaceLbl = Find<TLabel>("ReplaceLbl");
  FindFmtChkBx = Find<TCheckBox>("FindFmtChkBx");
  RplcFmtChkBx = Find<TCheckBox>("RplcFmtChkBx");
  FindNextBtn = Find<TButton>("FindNextBtn");
  FindAllBtn = Find<TButton>("FindAllBtn");
  RplcBtn = Find<TButton>("RplcBtn");
  RplcAllBtn = Find<TButton>("RplcAllBtn");
  MoreLessBtn = Find<TSpeedButton>("MoreLessBtn");
  CloseBtn = Find<TButton>("CloseBtn");
  OptPanel = Find<TPanel>("OptPanel");
  WholeWordsChkBx = Find<TCheckBox>("WholeWordsChkBx");
  MatchChkBx = Find<TCheckBox>("MatchChkBx");
  WildcardChkBx = Find<TCheckBox>("WildcardChkBx");
  DirectionCmbBx = Find<TComboBox>("DirectionCmbBx");
  SearchScopeLbl = Find<TLabel>("SearchScopeLbl");
  SearchScopeLbl2 = Find<TLabel>("SearchScopeLbl2");
  SelRadBtn = Find<TRadioButton>("SelRadBtn");
  WholeDocRadBtn = Find<TRadioButton>("WholeDocRadBtn");
  FindCmbBx = Find<TComboBox>("FindCmbBx");
  ReplaceCmbBx = Find<TComboBox>("ReplaceCmbBx");
  if (!PageControl || !Panel || !FindLbl || !ReplaceLbl || !FindFmtChkBx || !RplcFmtChkBx || !FindNextBtn ||
      !FindAllBtn || !RplcBtn || !RplcAllBtn || !MoreLessBtn || !CloseBtn || !OptPanel || !WholeWordsChkBx ||
      !MatchChkBx || !WildcardChkBx || !DirectionCmbBx || !SearchScopeLbl || !SearchScopeLbl2 || !SelRadBtn ||
      !WholeDocRadBtn || !FindCmbBx || !ReplaceCmbBx)
    throw Exception("The Find/Replace window lacks a control");
  Panel->BevelOuter = TPanel::bvNone;
  OptPanel->BevelOuter = TPanel::bvNone;
  SpecialMenu = new TPopupMenu(this);
  for (int field = 0; field < 2; ++field) {
    TCommandBarButton* b = new TCommandBarButton(Panel);
    b->SetParent(Panel);
    b->Hint = MsgW(SAddSpecialSymbol);
    b->SetCaption(u"^");
    b->ShowCaption = true;
    b->OnClick = [this, field](TObject*) { SpecialClick(field); };
    SymbolBtns[static_cast<size_t>(field)] = b;
    for (int k = 0; k < 4; ++k) {
      TCommandBarButton* f = new TCommandBarButton(Panel);
      f->SetParent(Panel);
      f->Tag = kFormatCommands[field][k];
      f->OnClick = [](TObject* sender) { ExecuteCommand(static_cast<TCommandId>(static_cast<TCommandBarButton*>(sender)->Tag)); };
      f->SetVisible(false);
      FormatBtns[static_cast<size_t>(field)][static_cast<size_t>(k)] = f;
    }
  }
}

bool TFindReplaceForm::More() const { return State().FindSize != 0; }

void TFindReplaceForm::FillFromState() {
  // The earlier value of Ready is put back, not true, so a call made while the window is still
  // being set up does not let events through.
  const bool keep = Ready;
  Ready = false;
  const TConfigLinks& s = State();
  auto fill = [](TComboBox* box, const std::vector<WideString>& history) {
    const WideString text = box->Text();
    box->ClearItems();
    for (const WideString& h : history)
      if (!h.empty()) box->AddItem(h);
    // An empty history leaves the box as it was, which keeps a typed text when the history limit
    // is 0. A blank entry at the front empties the box.
    box->SetText(history.empty() ? text : history.front());
  };
  fill(FindCmbBx, s.FindHistory);
  fill(ReplaceCmbBx, s.ReplaceHistory);
  WholeWordsChkBx->SetChecked(s.FindTextFlags & foWholeWords);
  MatchChkBx->SetChecked(s.FindTextFlags & foExactMatch);
  WildcardChkBx->SetChecked(s.FindTextFlags & foWildcards);
  DirectionCmbBx->SetItemIndex(s.FindTextFlags & foBackward ? 0 : 1);
  // A check box shows a format only in the More state; a format set elsewhere (a saved search,
  // the panel) checks it.
  if (!More()) {
    FindFmtChkBx->SetChecked(false);
    RplcFmtChkBx->SetChecked(false);
  } else {
    // In the More state boxes are only checked here, never unchecked: one that is checked while
    // its format is still empty stays so, and the user can go on to choose a format.
    if (!FindFormat().IsEmpty()) FindFmtChkBx->SetChecked(true);
    if (!ReplaceFormat().IsEmpty()) RplcFmtChkBx->SetChecked(true);
  }
  Ready = keep;
}

// Replaces tabs that reached the box, for example by pasting, with the caret code ^t. Without a
// tab nothing is written, so normal typing is not disturbed. The caret is taken from the end of
// the selection and set again after SetText, which replaces the whole text.
void TFindReplaceForm::TextChanged(TComboBox* box) {
  TEdit* edit = box->EditControl();
  const WideString text = box->Text();
  if (text.find(u'\t') == WideString::npos) return;
  int32_t caret = edit ? edit->SelStart() + edit->SelLength() : static_cast<int32_t>(text.size());
  const WideString shown = TabsAsCaretCodes(text, caret);
  const bool keep = Ready;
  Ready = false;
  box->SetText(shown);
  if (TEdit* e = box->EditControl()) e->SetSel(caret, 0);
  Ready = keep;
}

void TFindReplaceForm::ControlChange(TObject* sender) {
  if (!Ready) return;
  if (sender == MoreLessBtn) {
    State().FindSize = More() ? 0 : 1;
    // More() already gives the new state here. In the Less state the format boxes are hidden, so
    // both formats are dropped; otherwise the shared formats would outlive the controls that show
    // them.
    if (!More()) {
      Ready = false;
      FindFmtChkBx->SetChecked(false);
      RplcFmtChkBx->SetChecked(false);
      Ready = true;
      FindFormat() = TSearchFormat();
      ReplaceFormat() = TSearchFormat();
    }
    UpdateLayout(true);
    return;
  }
  uint8_t& options = State().FindTextFlags;
  auto bit = [&options](uint8_t b, bool on) { options = static_cast<uint8_t>(on ? options | b : options & ~b); };
  bool relayout = false;
  if (sender == FindFmtChkBx || sender == RplcFmtChkBx) {
    // Unchecking forgets the criteria: checking again starts with none.
    if (!static_cast<TCheckBox*>(sender)->Checked())
      (sender == FindFmtChkBx ? FindFormat() : ReplaceFormat()) = TSearchFormat();
    relayout = true;
  } else if (sender == MatchChkBx) {
    bit(foExactMatch, MatchChkBx->Checked());
  } else if (sender == WholeWordsChkBx) {
    bit(foWholeWords, WholeWordsChkBx->Checked());
  } else if (sender == WildcardChkBx) {
    bit(foWildcards, WildcardChkBx->Checked());
    relayout = true;
  } else if (sender == DirectionCmbBx) {
    bit(foBackward, DirectionCmbBx->ItemIndex() == 0);
  } else if (sender == FindCmbBx || sender == ReplaceCmbBx) {
    TextChanged(static_cast<TComboBox*>(sender));
  } else if (sender == SelRadBtn || sender == WholeDocRadBtn) {
    SearchWholeDocumentChosen() = WholeDocRadBtn->Checked();
  }
  ClearFindHighlights();
  RequestUIUpdate();
  if (relayout) UpdateLayout(false);
}

void TFindReplaceForm::PlaceFormatBar(int field, int32_t x, int32_t y, bool visible) {
  const TSearchFormat& f = field == 0 ? FindFormat() : ReplaceFormat();
  for (int k = 0; k < 4; ++k) {
    TCommandBarButton* b = FormatBtns[static_cast<size_t>(field)][static_cast<size_t>(k)];
    // The buttons are 24 wide at steps of 26, so the last one starts at x + 78. Hints are rebuilt
    // on each call, which is why a changed format needs a call to UpdateLayout to show in them.
    b->SetVisible(visible);
    b->SetBounds(x + k * 26, y, 24, 22);
    b->Hint = FormatButtonHint(k, field == 1, f);
  }
}

// Places the controls according to the shared state and the current page. With resize the page
// control and the window are also fitted to the new height; without it the window keeps its size,
// which suits changes that add or remove no row.
void TFindReplaceForm::UpdateLayout(bool resize) {
  if (!PageControl) return;
  const bool keep = Ready;
  Ready = false;
  const bool replace = Page == 1;
  const bool more = More();
  if (PageControl->ActivePageIndex() != Page) PageControl->SetActivePageIndex(Page);
  if (TTabSheet* sheet = PageControl->ActivePage(); sheet && Panel->Parent() != sheet) Panel->SetParent(sheet);
  // The rows from the top: the find field, its format row, the replace field, its format row.
  const int32_t left = FindCmbBx->Left();
  // Each shown row takes 28. On the Replace page in the More state the rows start at 8, 36, 64 and
  // 92 and y ends at 120; on the Find page in the Less state y ends at 36.
  int32_t y = 8;
  FindLbl->SetBounds(FindLbl->Left(), y + 4, FindLbl->Width(), FindLbl->Height());
  FindCmbBx->SetBounds(left, y, FindCmbBx->Width(), FindCmbBx->Height());
  SymbolBtns[0]->SetBounds(left + FindCmbBx->Width() + 4, y, 24, 22);
  y += 28;
  FindFmtChkBx->SetVisible(more);
  if (more) {
    FindFmtChkBx->SetBounds(left, y + 2, FindFmtChkBx->Width(), FindFmtChkBx->Height());
    PlaceFormatBar(0, left + 90, y, FindFmtChkBx->Checked());
    y += 28;
  } else {
    PlaceFormatBar(0, 0, 0, false);
  }
  ReplaceLbl->SetVisible(replace);
  ReplaceCmbBx->SetVisible(replace);
  SymbolBtns[1]->SetVisible(replace);
  RplcFmtChkBx->SetVisible(replace && more);
  if (replace) {
    ReplaceLbl->SetBounds(ReplaceLbl->Left(), y + 4, ReplaceLbl->Width(), ReplaceLbl->Height());
    ReplaceCmbBx->SetBounds(left, y, ReplaceCmbBx->Width(), ReplaceCmbBx->Height());
    SymbolBtns[1]->SetBounds(left + ReplaceCmbBx->Width() + 4, y, 24, 22);
    y += 28;
    if (more) {
      RplcFmtChkBx->SetBounds(left, y + 2, RplcFmtChkBx->Width(), RplcFmtChkBx->Height());
      PlaceFormatBar(1, left + 90, y, RplcFmtChkBx->Checked());
      y += 28;
    }
  }
  if (!(replace && more)) PlaceFormatBar(1, 0, 0, false);
  RplcBtn->SetVisible(replace);
  RplcAllBtn->SetVisible(replace);
  // The buttons stand in one column at the right.
  int32_t by = 8;
  // Hidden buttons take no slot, so the replace buttons must have their visibility set before this
  // loop. With all six shown they stand at 8 to 148 and by ends at 176.
  for (TControl* b : {static_cast<TControl*>(FindNextBtn), static_cast<TControl*>(FindAllBtn),
                      static_cast<TControl*>(RplcBtn), static_cast<TControl*>(RplcAllBtn),
                      static_cast<TControl*>(MoreLessBtn), static_cast<TControl*>(CloseBtn)}) {
    if (!b->Visible()) continue;
    b->SetBounds(b->Left(), by, b->Width(), b->Height());
    by += 28;
  }
  MoreLessBtn->SetCaption(MsgW(more ? SFindLess : SFindMore));
  OptPanel->SetVisible(more);
  if (more) {
    OptPanel->SetBounds(0, std::max(y, by) + 4, OptPanel->Width(), OptPanel->Height());
    y = OptPanel->Top() + OptPanel->Height();
  }
  const int32_t panelHeight = std::max(y, by) + 4;
  Panel->SetBounds(0, 0, Panel->Width(), panelHeight);
  if (resize) {
    const int32_t pageHeight = panelHeight + PageControl->TabHeight() + 8;
    PageControl->SetBounds(PageControl->Left(), PageControl->Top(), PageControl->Width(), pageHeight);
    SetClientSize(Width(), PageControl->Top() + pageHeight + 6);
  }
  UpdateSearchScopeControls();
  Ready = keep;
}

void TFindReplaceForm::UpdateSearchScopeControls() {
  if (!SearchScopeLbl) return;
  const bool keep = Ready;
  Ready = false;
  TDoc* d = ActiveDocument();
  // SearchScope 1 means a selection is being searched, 2 the rest of the document, 0 neither. The
  // radio buttons appear for 1, or for 0 when the selection can serve as a scope; for 2 the label
  // tells the state.
  const uint8_t scope = d ? d->SearchScope : 0;
  const bool radios = d && (scope == 1 || (scope == 0 && SelectionCanBeScope(*d)));
  SearchScopeLbl2->SetVisible(radios);
  SelRadBtn->SetVisible(radios);
  WholeDocRadBtn->SetVisible(radios);
  if (radios) {
    SearchScopeLbl->SetCaption(WideString());
    // The stored choice counts only while no search within a selection is under way; with scope 1
    // the selection button is checked whatever was chosen earlier.
    if (SearchWholeDocumentChosen() && scope == 0)
      WholeDocRadBtn->SetChecked(true);
    else
      SelRadBtn->SetChecked(true);
    SelRadBtn->SetEnabled(active_);
    WholeDocRadBtn->SetEnabled(active_);
  } else {
    SearchScopeLbl->SetCaption(scope == 1 ? MsgW(SSearchingSelection)
                               : scope == 2 ? MsgW(SSearchingDocumentRemainder)
                                            : WideString());
  }
  Ready = keep;
}

WideString TFindReplaceForm::EmptyFindMessage() const {
  // An empty result means the search may go ahead: a checked, non-empty format is enough without
  // text. Otherwise the wording depends on whether the format controls are showing and checked.
  if (FindFmtChkBx->Checked() && !FindFormat().IsEmpty()) return WideString();
  if (!More()) return MsgW(SPleaseSpecifyTextToFind);
  return MsgW(FindFmtChkBx->Checked() ? SPleaseEitherSpecifyTextTo2425 : SPleaseEitherSpecifyTextTo);
}

bool TFindReplaceForm::CompileFindPattern(bool silent) {
  const WideString text = FindCmbBx->Text();
  WideString message;
  // An empty text is judged by EmptyFindMessage alone and is not compiled here. With silent the
  // caller gets just the result, and no message is shown.
  if (text.empty()) {
    message = EmptyFindMessage();
  } else {
    const uint8_t o = State().FindTextFlags;
    if (!CompileFindWhat(text, o & foWildcards, o & foWholeWords, FindFormat().HasParagraphPart()))
      message = PatternFailureMessage(pfFindWhat);
  }
  if (message.empty()) return true;
  if (!silent) {
    if (Visible() && Application().Host()) Application().Host()->PresentWindow(this, std::string());
    ShowInfo(WideToUtf8(message));
  }
  return false;
}

bool TFindReplaceForm::CompileReplacePattern() {
  if (CompileReplaceWith(ReplaceCmbBx->Text(), State().FindTextFlags & foWildcards)) return true;
  ShowInfo(WideToUtf8(PatternFailureMessage(pfReplaceWith)));
  return false;
}

void TFindReplaceForm::PutTextsInHistories(bool replace) {
  TConfigLinks& s = State();
  const bool exact = s.FindTextFlags & foExactMatch;
  // While the host reports that it is starting up, the limit is -1, which switches off trimming in
  // AddToHistory. The hook may be unset, hence the test before the call.
  const bool starting = BoardHost().StartingUp && BoardHost().StartingUp();
  const int32_t limit = starting ? -1 : GeneralOptions.Histories;
  const WideString find = FindCmbBx->Text();
  if (find.empty()) {
    // An empty text stands for the format pattern: it heads the history without being listed.
    s.FindHistory.insert(s.FindHistory.begin(), WideString());
  } else {
    AddToHistory(s.FindHistory, find, exact, limit);
  }
  if (replace) {
    const WideString put = ReplaceCmbBx->Text();
    if (put.empty())
      s.ReplaceHistory.insert(s.ReplaceHistory.begin(), WideString());
    else
      AddToHistory(s.ReplaceHistory, put, exact, limit);
  }
  // This writes the front entries back into the boxes. The blank entry put at the front for an
  // empty text keeps the box empty here; without it the previous search text would appear instead.
  FillFromState();
}

void TFindReplaceForm::RunAction(int action) {
  if (Busy) return;
  TDoc* d = ActiveDocument();
  if (!d) return;
  // Both texts are compiled before anything is stored, so a bad pattern leaves formats and
  // histories as they were. The find text comes first because the replacement is compiled against
  // its groups.
  if (!CompileFindPattern(false)) return;
  const bool replace = action == 1 || action == 3;
  if (replace && !CompileReplacePattern()) return;
  // An empty "Find what" without a checked format box never reaches here; a format box left
  // unchecked searches for no format.
  if (!FindFmtChkBx->Checked()) FindFormat() = TSearchFormat();
  if (!RplcFmtChkBx->Checked() || Page != 1) ReplaceFormat() = TSearchFormat();
  PutTextsInHistories(replace);
  Busy = true;
  // Clears Busy when the function is left, also by an exception from the search; otherwise the
  // window would refuse further actions.
  struct TNotBusy {
    bool& Flag;
    ~TNotBusy() { Flag = false; }
  } notBusy{Busy};
  {
    TSearchAction running(*d);
    switch (action) {
      case 0: FindNextAction(*d, State().FindTextFlags & foBackward); break;
      case 1: ReplaceCurrentAction(*d); break;
      case 3: ReplaceAllAction(*d); break;
      case 4: FindAndSelectAllAction(*d); break;
      default: break;
    }
  }
  // The empty entry an empty text put at the top is not kept as history.
  auto& h = State().FindHistory;
  // The removal waits until the action is over, so the blank entry is still at the front while the
  // search runs. If an exception skips it, AddToHistory drops blank entries the next time a text
  // is added.
  if (!h.empty() && h.front().empty()) h.erase(h.begin());
  auto& r = State().ReplaceHistory;
  if (!r.empty() && r.front().empty()) r.erase(r.begin());
  LastAction = action == 4 ? 0 : action;
  Searched = true;
  UpdateSearchScopeControls();
  RequestUIUpdate();
}

void TFindReplaceForm::SpecialClick(int field) {
  TCommandBarButton* b = SymbolBtns[static_cast<size_t>(field)];
  SpecialMenu->Items()->Clear();
  LoadCustomMenu(SpecialMenu, "FINDCODES");
  // Only the codes of this field stay (and the separator and symbol item).
  const std::vector<int> allowed = SpecialCodesOfField(field);
  TMenuItem* root = SpecialMenu->Items();
  // Counting down keeps the remaining indexes valid after a deletion. Menu commands 1 to 23 are
  // table indexes plus one, so id 5 stays only if index 4 is allowed.
  for (int i = root->Count() - 1; i >= 0; --i) {
    const int id = root->Items(i)->Command();
    if (id >= 1 && id <= 23 && std::find(allowed.begin(), allowed.end(), id - 1) == allowed.end()) root->Delete(i);
  }
  // Converting the screen's origin to client coordinates gives the button's position with the
  // signs turned. A button at 300, 200 and 22 high gives -300, -200, so the menu opens at 300,
  // 222, its lower left corner.
  const TPoint origin = b->ScreenToClient(TPoint{0, 0});
  const TPoint p{-origin.x, b->Height() - origin.y};
  const int chosen = SpecialMenu->Popup(p.x, p.y);
  // Command 24 passes item 23, one past the last table index, which InsertSpecialItem takes as the
  // request for the symbol dialog.
  if (chosen > 0) InsertSpecialItem(field, chosen == kSymbolItem ? 23 : chosen - 1);
}

void TFindReplaceForm::InsertSpecialItem(int field, int item) {
  TComboBox* box = field == 0 ? FindCmbBx : ReplaceCmbBx;
  WideString insert;
  if (item >= 23) {
    std::u16string font;
    const int32_t code = RunInsertSymbolDialog(font, LastSymbol, nullptr, 2);
    if (code <= 0) return;
    LastSymbol = code;
    // Codes above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D
    // and 0xDE00.
    insert = code > 0xFFFF ? WideString{static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                                        static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))}
                           : WideString(1, static_cast<char16_t>(code));
  } else {
    insert = WideString(u"^") + static_cast<char16_t>(CaretCodeTable[item].Letter);
  }
  TEdit* edit = box->EditControl();
  WideString text = box->Text();
  int32_t start = edit ? std::clamp(edit->SelStart(), 0, static_cast<int32_t>(text.size())) : static_cast<int32_t>(text.size());
  const int32_t length = edit ? std::clamp(edit->SelLength(), 0, static_cast<int32_t>(text.size()) - start) : 0;
  text.replace(static_cast<size_t>(start), static_cast<size_t>(length), insert);
  box->SetText(text);
  if (TEdit* e = box->EditControl()) e->SetSel(start + static_cast<int32_t>(insert.size()), 0);
  // Called directly so that the insertion has the effects of a typed change, such as clearing the
  // highlights.
  ControlChange(box);
}

void TFindReplaceForm::VisibleChanged() {
  TFloatingNonModalForm::VisibleChanged();
  if (!Visible()) {
    // Hiding counts as losing activation, so the tool window hook is told even if no WM_ACTIVATE
    // arrives.
    Activation(false);
    // The searches from the place the window left start afresh next time.
    for (TDoc* d : OpenDocumentList()) d->ResetSearchStart();
  }
  RequestUIUpdate();
}

void TFindReplaceForm::Activation(bool active) {
  // Stored first, since UpdateSearchScopeControls reads it to enable the radio buttons. The Ready
  // test keeps a window still being built or filled out of that update.
  active_ = active;
  if (MainWindowHooks().ToolWindowActive) MainWindowHooks().ToolWindowActive(active);
  if (Ready) UpdateSearchScopeControls();
}

// ----- The instance

TFindReplaceForm* FindReplaceForm() { return TheWindow(); }

TFindReplaceForm* CreateFindReplaceForm() {
  if (TheWindow()) return TheWindow();
  InstallFormLoader();
  RegisterShellControls();
  // Ownership passes to the raw pointer in TheWindow, and FreeFindReplaceForm takes it back. Ready
  // is set last, so filling and layout raise no actions.
  TFindReplaceForm* w = CreateForm<TFindReplaceForm>().release();
  TheWindow() = w;
  w->SetHelpId(6000);
  w->PlacementMargin = 1;
  w->LastAction = 4;
  w->FillFromState();
  w->UpdateLayout(true);
  w->Ready = true;
  return w;
}

void FreeFindReplaceForm() {
  std::unique_ptr<TFindReplaceForm> w(TheWindow());
  TheWindow() = nullptr;
}

TFindPanelHooks& FindPanelHooks() {
  static TFindPanelHooks hooks;
  return hooks;
}

bool FindWindowShown() { return TheWindow() && TheWindow()->Visible(); }

void ShowFindWindow(int page) {
  // A page value other than 0 and 1 keeps the current page. The window is created and filled even
  // when the panel is then shown in its place.
  TFindReplaceForm* w = CreateFindReplaceForm();
  if (page == 0 || page == 1) w->Page = page;
  w->Ready = false;
  w->FillFromState();
  TDoc* d = ActiveDocument();
  WideString text;
  // This has to follow FillFromState, which would overwrite the proposed text. In wildcard mode
  // the text is escaped so that its special characters match as they stand. If nothing is
  // proposed, text stays empty and goes to the panel that way.
  if ((EditOptions.Flags & kFindWordAtCursor) && d && OpeningText(*d, text)) {
    if (State().FindTextFlags & foWildcards) text = EscapeWildcards(text);
    w->FindCmbBx->SetText(text);
  }
  w->UpdateLayout(true);
  w->Ready = true;
  // The find panel in the window's place, when it is the chosen search tool and the board can
  // show it.
  if ((EditOptions.Flags & kPanelIsSearchTool) && BoardPanel(kFindPanel).Create &&
      IsCommandEnabled(kControlBoardCommand)) {
    if (!GetCommandState(kControlBoardCommand)) ExecuteCommand(kControlBoardCommand);
    if (TControlBoard* board = BoardOfPanel(kFindPanel)) board->SelectPanel(kFindPanel);
    // A board that cannot show the panel (switched off in its settings) leaves the window.
    if (FindPanelHooks().Focus && FindPanelHooks().Shown && FindPanelHooks().Shown()) {
      FindPanelHooks().Focus(w->Page == 1, text);
      return;
    }
  }
  if (w->Visible()) {
    if (Application().Host()) Application().Host()->PresentWindow(w, std::string());
  } else {
    w->ShowFloating(true);
    if (Application().Host()) Application().Host()->SetKeepAbove(w, Application().MainForm());
  }
  w->FindCmbBx->SetFocus();
  if (TEdit* e = w->FindCmbBx->EditControl()) e->SetSel(0, static_cast<int>(w->FindCmbBx->Text().size()));
  RequestUIUpdate();
}

void FindStateChanged(bool checksFromFormats) {
  if (TFindReplaceForm* w = TheWindow()) {
    // The caption still tells the state last laid out, while More() already gives the new one. The
    // two differ when the shared state was switched elsewhere, and only then is the window
    // resized.
    const bool more = w->MoreLessBtn->Caption() == MsgW(SFindLess);
    w->FillFromState();
    if (checksFromFormats) {
      const bool keep = w->Ready;
      w->Ready = false;
      // Unlike FillFromState, this also unchecks a box whose format has become empty.
      w->FindFmtChkBx->SetChecked(w->More() && !FindFormat().IsEmpty());
      w->RplcFmtChkBx->SetChecked(w->More() && !ReplaceFormat().IsEmpty());
      w->Ready = keep;
    }
    w->UpdateLayout(more != w->More());
  }
}
