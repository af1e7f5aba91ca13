/*
 * Counts the items of one kind in a document (pages, sections, lines, notes and so on), finds
 * which one the caret is on, and moves the caret to another by index, behind a floating window
 * that stays open beside the document. CountGoToItems and GoToItem must number items alike, from
 * zero, because the window feeds the counts of the first into the second. Refresh recounts and
 * sets the controls after a jump, a change of kind or an activation. The Ready flag is down while
 * code writes to the controls, so that their change handlers do not run Refresh again.
 */
#include "dialogs/GoTo.h"

#include <algorithm>
#include <memory>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr uint32_t kSortBookmarksByNameFlag = 0x20000;
constexpr int32_t kHeaderFooterCommand = 7200;
// Lines of the body text: the pages' note, header and footer lines are not numbered.
constexpr TAreaSet kBodyLines = AreaSet({0});

// The one window, or null before the first show and after it is freed. The destructor clears it
// too, so the pointer does not outlive the form.
TGoToForm*& TheWindow() {
  static TGoToForm* window = nullptr;
  return window;
}

int32_t PageCount(const TDoc& d) { return d.Pages ? d.Pages->Count : 0; }
TPage* PageAt(const TDoc& d, int32_t i) { return d.Pages->Get<TPage>(i); }

// Page and line numbers depend on all the pages before them, so a layout still in progress is
// finished before counting.
void CompleteLayout(TDoc& d) {
  if (!d.FormattingComplete) d.FormatAllPages();
}

// The body paragraph the caret stands for: inside a note, the paragraph of the note's mark.
int32_t CaretBodyPar(TDoc& d) {
  // Outside the body and without a linked note mark the result is 0, the first body paragraph, so
  // callers get a usable index in either case.
  const int32_t par = d.Caret.Pos.Par;
  if (d.GetStoryOfPar(par) == 0) return par;
  if (TField* body = d.FindFieldOfKindAt(d.Caret.Pos, fkNoteBody, nullptr); body && body->LinkedField) {
    TTextRange r;
    if (d.CopyFieldRange(body->LinkedField, r)) return r.Start.Pos.Par;
  }
  return 0;
}

// Hidden paragraphs and those of length 1 or less have no number. Counting and jumping share this
// test; changing it in one place alone would shift the indexes.
bool CountedPar(TDoc& d, int32_t par) { return !d.IsParHidden(par) && d.ParLength(par) > 1; }

// The note marks of a note story (1 footnotes, 2 endnotes) in the order of their notes.
std::vector<TField*> NoteMarks(TDoc& d, int32_t story) {
  // A note without a linked mark is left out, so an index is a position in this vector and not in
  // the list of notes.
  std::vector<TField*> marks;
  TList* bodies = AcquireList();
  d.ListNotes(*bodies, story);
  for (int32_t i = 0; i < bodies->Count; ++i)
    if (TField* mark = bodies->Get<TField>(i)->LinkedField) marks.push_back(mark);
  ReleaseList(bodies);
  return marks;
}

// Leaves the output untouched when the field is null or has no range, so callers must test the
// result first.
bool FieldStart(TDoc& d, TField* f, TTextPos& out) {
  TTextRange r;
  if (!f || !d.CopyFieldRange(f, r)) return false;
  out = r.Start.Pos;
  return true;
}

// Equal positions count as before: a caret exactly at a note's mark is already on that note.
bool Before(const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset <= b.Offset); }

// The first paragraphs of the tables of the body, in order.
std::vector<int32_t> TableStarts(TDoc& d) {
  // A table is known by the paragraph that is its own first paragraph. The scan stays within the
  // body story.
  std::vector<int32_t> starts;
  const int32_t last = d.GetStoryLastPar(0);
  for (int32_t p = 0; p <= last; ++p)
    if (d.IsTablePar(p) && d.GetTableFirstPar(p) == p) {
      starts.push_back(p);
      // The rest of the table holds no further start.
      while (p + 1 <= last && d.IsTablePar(p + 1) && d.GetTableFirstPar(p + 1) == p) ++p;
    }
  return starts;
}

// The old selection goes first, then the caret is set, then the view scrolls to the new place.
void MoveCaret(TDoc& d, int32_t par, int32_t offset, int32_t line) {
  d.DropSelection(0);
  // The line hint puts the caret on the line asked for where a line starts where the one before
  // ends.
  d.SetCaret(par, offset, 0, line);
  d.EnsureCaretVisible(0);
  // The window draws the caret with its paint while this window has the keyboard.
  if (d.Form && MainWindowHooks().ToolWindowIsActive) d.Form->Invalidate();
}

// The line is turned into a paragraph index and start offset, and its own index serves as the line
// hint. A null line or one without a paragraph moves nothing.
bool GoToLine(TDoc& d, TLine* line) {
  if (!line || !line->Par) return false;
  MoveCaret(d, line->Par->GetIndex(), line->PosStart, line->Index);
  return true;
}

TLine* FirstBodyLine(TPage* page) { return page ? page->FindFirstLine(kBodyLines) : nullptr; }

}  // namespace

// Current is zero-based and Count is the number of places that can be reached. The caret is mapped
// to the body first where it may stand in a note.
TGoToItems CountGoToItems(TDoc& d, uint8_t target) {
  TGoToItems items;
  switch (target) {
    case gtPage:
      CompleteLayout(d);
      items.Count = PageCount(d);
      // The inner max keeps the clamp's upper bound at 0 or more when there are no pages; the next
      // line then turns the result into -1.
      items.Current = std::clamp(d.CaretPage(), 0, std::max(0, items.Count - 1));
      if (items.Count == 0) items.Current = -1;
      break;
    case gtSection: {
      items.Count = d.Sections ? d.Sections->Count : 0;
      TSection* s = d.GetParSection(CaretBodyPar(d));
      items.Current = s && d.Sections ? d.Sections->IndexOf(s) : -1;
      break;
    }
    case gtParagraph: {
      const int32_t caret = CaretBodyPar(d);
      const int32_t last = d.GetStoryLastPar(0);
      int32_t before = 0, total = 0;
      for (int32_t p = 0; p <= last; ++p)
        if (CountedPar(d, p)) {
          if (p < caret) ++before;
          ++total;
        }
      // Current is the number of counted paragraphs before the caret's.
      items.Current = before;
      // One place more than the counted paragraphs, because GoToItem takes an index past them to
      // the last visible paragraph. With 2 counted, Count is 3 and index 2 is that end position.
      items.Count = total + 1;
      break;
    }
    case gtLine: {
      CompleteLayout(d);
      const TLine* caretLine = d.CaretLine();
      const int32_t caretPage = d.CaretPage();
      for (int32_t i = 0; i < PageCount(d); ++i) {
        TPage* page = PageAt(d, i);
        if (i == caretPage && caretLine) {
          TList* lines = page->CollectLines(kBodyLines);
          const int32_t at = lines->IndexOf(caretLine);
          // Lines of earlier pages plus the place on this one: after a page of 40 lines, the fifth
          // line of the next page gives 40 + 4 = 44. The -1 of a line outside the body list keeps
          // the earlier fallback.
          if (at >= 0) items.Current = items.Count + at;
          items.Count += lines->Count;
          ReleaseList(lines);
        } else {
          items.Count += page->CountLines(kBodyLines);
        }
        // A caret outside the body's lines (a note) counts as the last line before its page.
        if (i + 1 == caretPage && items.Current < 0) items.Current = items.Count - 1;
      }
      break;
    }
    // Current is not set here: bookmarks are chosen by name, and Refresh gives them no Previous or
    // Next.
    case gtBookmark: {
      TStringList* marks = d.GetBookmarkList();
      items.Count = marks ? marks->Count() : 0;
      break;
    }
    case gtFootnote:
    case gtEndnote: {
      const std::vector<TField*> marks = NoteMarks(d, target == gtFootnote ? 1 : 2);
      items.Count = static_cast<int32_t>(marks.size());
      TTextPos caret = d.Caret.Pos;
      // The largest offset makes the marks of that paragraph count as reached, including the mark
      // of the note the caret is in.
      if (d.GetStoryOfPar(caret.Par) != 0) caret = {CaretBodyPar(d), 0x7FFFFFFF};
      for (int32_t i = 0; i < items.Count; ++i) {
        TTextPos at;
        // Marks come in order, so the last one at or before the caret wins. One without a range is
        // passed over.
        if (FieldStart(d, marks[static_cast<size_t>(i)], at) && Before(at, caret)) items.Current = i;
      }
      break;
    }
    case gtTable: {
      const std::vector<int32_t> starts = TableStarts(d);
      items.Count = static_cast<int32_t>(starts.size());
      // A caret after a table still counts as on it until the next table starts.
      const int32_t caret = CaretBodyPar(d);
      for (int32_t i = 0; i < items.Count; ++i)
        if (starts[static_cast<size_t>(i)] <= caret) items.Current = i;
      break;
    }
    default:
      break;
  }
  return items;
}

// The index is in the numbering of CountGoToItems. False means that the caret was not moved; the
// direction matters for pages alone.
bool GoToItem(TDoc& d, uint8_t target, int32_t index, bool back) {
  if (index < 0) return false;
  switch (target) {
    case gtPage: {
      CompleteLayout(d);
      const int32_t n = PageCount(d);
      if (index >= n) return false;
      // A page without lines (a picture page, a blank page) is passed over.
      for (int32_t i = index; i >= 0 && i < n; i += back ? -1 : 1)
        if (TLine* line = FirstBodyLine(PageAt(d, i))) return GoToLine(d, line);
      // No page from the index to that end of the document has a body line, so the caret stays
      // where it is.
      return false;
    }
    case gtSection: {
      if (!d.Sections || index >= d.Sections->Count) return false;
      MoveCaret(d, d.Sections->Get<TSection>(index)->FirstPar, 0, 0);
      return true;
    }
    case gtParagraph: {
      const int32_t last = d.GetStoryLastPar(0);
      int32_t seen = 0, lastVisible = -1;
      for (int32_t p = 0; p <= last; ++p) {
        if (!d.IsParHidden(p)) lastVisible = p;
        if (!CountedPar(d, p)) continue;
        // Compared before the increment, so index 0 is the first counted paragraph.
        if (seen++ == index) {
          MoveCaret(d, p, 0, 0);
          return true;
        }
      }
      // Past the end: the last paragraph that can be seen.
      if (lastVisible < 0) return false;
      MoveCaret(d, lastVisible, 0, 0);
      return true;
    }
    case gtLine: {
      CompleteLayout(d);
      int32_t before = 0;
      for (int32_t i = 0; i < PageCount(d); ++i) {
        TPage* page = PageAt(d, i);
        const int32_t count = page->CountLines(kBodyLines);
        if (index < before + count) {
          TList* lines = page->CollectLines(kBodyLines);
          TLine* line = lines->Get<TLine>(index - before);
          ReleaseList(lines);
          return GoToLine(d, line);
        }
        before += count;
      }
      return false;
    }
    case gtFootnote:
    case gtEndnote: {
      const std::vector<TField*> marks = NoteMarks(d, target == gtFootnote ? 1 : 2);
      TTextPos at;
      if (index >= static_cast<int32_t>(marks.size()) || !FieldStart(d, marks[static_cast<size_t>(index)], at))
        return false;
      MoveCaret(d, at.Par, at.Offset, 0);
      return true;
    }
    case gtTable: {
      const std::vector<int32_t> starts = TableStarts(d);
      if (index >= static_cast<int32_t>(starts.size())) return false;
      MoveCaret(d, starts[static_cast<size_t>(index)], 0, 0);
      return true;
    }
    default:
      return false;
  }
}

// ---- TGoToForm

TGoToForm::TGoToForm() : TFloatingNonModalForm(nullptr) {
  RegisterMethod("GoToLstBxClick", [this](TObject*) { ListClick(); });
  RegisterMethod("NumUpDnEdtChange", [this](TObject*) {
    if (Ready) Refresh();
  });
  RegisterMethod("SortByClick", [this](TObject*) { SortClick(); });
  RegisterMethod("PrevBtnClick", [this](TObject*) { PreviousClick(); });
  RegisterMethod("GoToBtnClick", [this](TObject*) { GoClick(); });
  RegisterMethod("CloseBtnClick", [this](TObject*) { Hide(); });
  // The low word of WParam holds the activation state; the high word tells whether the window is
  // minimized and is masked off.
  SetHandler(WM_ACTIVATE, [this](TMessage& m) { Activation((m.WParam & 0xFFFF) != WA_INACTIVE); });
  // Enter is the default button's, Esc the Close button's: the form is no modal dialog.
  OnCloseQuery = [this](TObject*, bool& canClose) {
    // Closing is refused and turned into hiding, so the window keeps its kind and typed number for
    // the next show.
    canClose = false;
    Hide();
  };
}

TGoToForm::~TGoToForm() {
  if (TheWindow() == this) TheWindow() = nullptr;
}

void TGoToForm::Loaded() {
  TFloatingNonModalForm::Loaded();
  GoToLbl = Find<TLabel>("GoToLbl");
  NumLbl = Find<TLabel>("NumLbl");
  SortByLbl = Find<TLabel>("SortByLbl");
  GoToLstBx = Find<TListBox>("GoToLstBx");
  NumUpDnEdt = Find<TUpDownEdit>("NumUpDnEdt");
  NameCmbBx = Find<TComboBox>("NameCmbBx");
  SortByNameRadBtn = Find<TRadioButton>("SortByNameRadBtn");
  SortByLocatRadBtn = Find<TRadioButton>("SortByLocatRadBtn");
  PrevBtn = Find<TButton>("PrevBtn");
  GoToBtn = Find<TButton>("GoToBtn");
  CloseBtn = Find<TButton>("CloseBtn");
  // The other methods use these pointers without a null test, so a form that lacks one must fail
  // here.
  if (!GoToLbl || !NumLbl || !SortByLbl || !GoToLstBx || !NumUpDnEdt || !NameCmbBx || !SortByNameRadBtn ||
      !SortByLocatRadBtn || !PrevBtn || !GoToBtn || !CloseBtn)
    throw Exception("The Go To window lacks a control");
  NumUpDnEdt->SetText(WideString());
}

void TGoToForm::VisibleChanged() {
  TFloatingNonModalForm::VisibleChanged();
  // Hiding is reported as a loss of activation, so the main window's hook does not keep treating
  // the tool window as active.
  if (!Visible()) Activation(false);
}

void TGoToForm::Activation(bool active) {
  if (MainWindowHooks().ToolWindowActive) MainWindowHooks().ToolWindowActive(active);
  // The caret or the document may have changed while another window was in use, so the counts are
  // taken again.
  if (active && Ready) Refresh();
  RequestUIUpdate();
}

void TGoToForm::SelectKind(uint8_t target) {
  if (target > gtTable) return;
  Target = target;
  // Clearing the number would fire its change handler. With Ready down it does nothing, and the
  // single Refresh below does the work.
  Ready = false;
  NumUpDnEdt->SetText(WideString());
  Ready = true;
  Refresh();
}

void TGoToForm::ListClick() {
  if (!Ready) return;
  // A row is not a kind: without the "Page" row, row 0 is gtSection. ListedTargets translates, and
  // a click on the current kind leaves the typed number alone.
  const int i = GoToLstBx->ItemIndex();
  if (i < 0 || i >= static_cast<int>(ListedTargets.size())) return;
  if (ListedTargets[static_cast<size_t>(i)] == Target) return;
  SelectKind(ListedTargets[static_cast<size_t>(i)]);
}

void TGoToForm::SortClick() {
  if (!Ready) return;
  const bool byName = SortByNameRadBtn->Checked();
  if (byName == ((GeneralOptions.Flags & kSortBookmarksByNameFlag) != 0)) return;
  if (byName)
    GeneralOptions.Flags |= kSortBookmarksByNameFlag;
  else
    GeneralOptions.Flags &= ~kSortBookmarksByNameFlag;
  RequestUIUpdate();
  Refresh();
}

void TGoToForm::Refresh() {
  TDoc* d = ActiveDocument();
  // The former state is restored at the end, so a call made while the handlers are held off does
  // not switch them on.
  const bool keep = Ready;
  Ready = false;
  // The list: "Page" only while the document is shown in page view.
  const bool pageView = d && d->ViewKind == 0;
  std::vector<uint8_t> targets;
  for (uint8_t t = pageView ? gtPage : gtSection; t <= gtTable; ++t) targets.push_back(t);
  if (targets != ListedTargets) {
    ListedTargets = targets;
    GoToLstBx->Items.clear();
    for (uint8_t t : targets) GoToLstBx->Items.push_back(MsgW(SPage1766 + t));
    GoToLstBx->Invalidate();
  }
  // Must come before the row is looked up, since "Page" is not in the list outside page view.
  if (!pageView && Target == gtPage) Target = gtSection;
  GoToLstBx->SetItemIndex(static_cast<int>(std::find(targets.begin(), targets.end(), Target) - targets.begin()));
  NumLbl->SetCaption(MsgW(SEnterPageNumber + Target));

  Items = d ? CountGoToItems(*d, Target) : TGoToItems{};
  const bool bookmarks = Target == gtBookmark;
  NameCmbBx->SetVisible(bookmarks);
  SortByLbl->SetVisible(bookmarks);
  SortByNameRadBtn->SetVisible(bookmarks);
  SortByLocatRadBtn->SetVisible(bookmarks);
  NumUpDnEdt->SetVisible(!bookmarks);
  NumLbl->SetFocusControl(bookmarks ? static_cast<TWindow*>(NameCmbBx) : NumUpDnEdt);
  if (bookmarks) {
    std::vector<WideString> names;
    if (TStringList* marks = d ? d->GetBookmarkList() : nullptr)
      for (int i = 0; i < marks->Count(); ++i) names.push_back(marks->Get(i));
    // The box is refilled when the names differ and not otherwise; refilling on each activation
    // would throw the chosen bookmark back to the first.
    if (names != names_) {
      names_ = names;
      NameCmbBx->ClearItems();
      for (const WideString& n : names) NameCmbBx->AddItem(n);
      NameCmbBx->SetItemIndex(names.empty() ? -1 : 0);
    }
    PrevBtn->SetEnabled(false);
    GoToBtn->SetCaption(MsgW(SGo));
    GoToBtn->SetEnabled(!names.empty());
  } else {
    // The limit stays at 1 or more even with no items, so the field keeps a valid range.
    NumUpDnEdt->Max = std::max(1, Items.Count);
    const bool empty = NumUpDnEdt->Text().empty();
    // An empty field means stepping: Next needs an item after the current one, so index 4 of 5
    // disables it, and Previous needs an index of at least 1.
    if (empty) {
      GoToBtn->SetCaption(MsgW(SNext));
      GoToBtn->SetEnabled(Items.Current + 1 < Items.Count);
      PrevBtn->SetEnabled(Items.Current >= 1);
    } else {
      GoToBtn->SetCaption(MsgW(SGo));
      GoToBtn->SetEnabled(true);
      PrevBtn->SetEnabled(false);
    }
    // Overrides the branch above, where a typed number enables the button: with no notes or tables
    // there is nowhere to go.
    if ((Target == gtFootnote || Target == gtEndnote || Target == gtTable) && Items.Count == 0) {
      GoToBtn->SetCaption(MsgW(SNext));
      GoToBtn->SetEnabled(false);
    }
  }
  const bool byName = (GeneralOptions.Flags & kSortBookmarksByNameFlag) != 0;
  SortByNameRadBtn->SetChecked(byName);
  SortByLocatRadBtn->SetChecked(!byName);
  Ready = keep;
}

void TGoToForm::GoClick() {
  TDoc* d = ActiveDocument();
  if (!d || !GoToBtn->Enabled()) return;
  if (Target == gtBookmark) {
    const int i = NameCmbBx->ItemIndex();
    if (i >= 0) d->GoToBookmark(NameCmbBx->Items()[static_cast<size_t>(i)], true, nullptr);
    if (d->Form && MainWindowHooks().ToolWindowIsActive) d->Form->Invalidate();
    Refresh();
    return;
  }
  // The count shown may be out of date, and the relative steps below start from Current.
  Items = CountGoToItems(*d, Target);
  const WideString typed = NumUpDnEdt->Text();
  int32_t index;
  bool back = false;
  WideString sign;
  if (typed.empty()) {
    index = Items.Current + 1;
  } else {
    if (typed[0] == u'+' || typed[0] == u'-') sign = typed.substr(0, 1);
    // The number is checked without its sign, which goes back after the jump so that the same
    // click repeats the step.
    Ready = false;
    NumUpDnEdt->SetText(typed.substr(sign.size()));
    Ready = true;
    // A step may reach past either end: it stops at the first or the last item.
    const int32_t max = NumUpDnEdt->Max;
    // Raised for a signed step alone and put back once the value is read, before either outcome is
    // handled.
    if (!sign.empty()) NumUpDnEdt->Max = INT32_MAX;
    const bool valid = NumUpDnEdt->Validate();
    int32_t n = 0;
    if (valid) NumUpDnEdt->GetValidValue(n);
    NumUpDnEdt->Max = max;
    // The text returns with its sign as typed, and the caret is not moved.
    if (!valid) {
      Ready = false;
      NumUpDnEdt->SetText(typed);
      Ready = true;
      return;
    }
    if (sign == u"-") {
      // From the fifth item (Current 4), "-2" gives max(1, 3) - 1 = 2, the third item; "-9" gives
      // max(1, -4) - 1 = 0, the first.
      index = std::max(1, Items.Current + 1 - n) - 1;
      back = true;
    } else if (sign == u"+") {
      // With 6 items and Current 4, "+2" gives min(6, 7) - 1 = 5, the last. With no items the
      // result is -1, which GoToItem refuses.
      index = std::min(Items.Count, Items.Current + 1 + n) - 1;
    } else {
      // Typed numbers start at 1, indexes at 0.
      index = n - 1;
    }
  }
  GoToItem(*d, Target, index, back);
  if (!sign.empty()) {
    Ready = false;
    NumUpDnEdt->SetText(typed);
    Ready = true;
  }
  Refresh();
}

void TGoToForm::PreviousClick() {
  TDoc* d = ActiveDocument();
  if (!d || Target == gtBookmark) return;
  Items = CountGoToItems(*d, Target);
  if (Items.Current < 1) return;
  // Backward matters for pages without lines: from page index 3 with page 2 blank, a forward
  // search from 2 would land on 3 again.
  GoToItem(*d, Target, Items.Current - 1, true);
  Refresh();
}

// ---- The window

TGoToForm* GoToForm() { return TheWindow(); }

void ShowGoToForm() {
  TDoc* d = ActiveDocument();
  // Done before the counting in Refresh, which works on the body text.
  if (d && d->ActiveHeaderFooter) ExecuteCommand(kHeaderFooterCommand);
  TGoToForm* w = TheWindow();
  if (!w) {
    InstallFormLoader();
    RegisterShellControls();
    // Ownership passes from the smart pointer to the global pointer, and FreeGoToForm takes it
    // back.
    w = CreateForm<TGoToForm>().release();
    TheWindow() = w;
    w->SetHelpId(6100);
    w->PlacementMargin = 1;
    // The number field's own loading wrote its value: the window starts with the field empty.
    w->NumUpDnEdt->SetText(WideString());
    // Set after the field is cleared, so that the handlers start to act on an empty field.
    w->Ready = true;
  }
  w->Refresh();
  if (w->Visible()) {
    if (Application().Host()) Application().Host()->PresentWindow(w, std::string());
  } else {
    w->ShowFloating(true);
    // Above the main window, which it belongs to.
    if (Application().Host()) Application().Host()->SetKeepAbove(w, Application().MainForm());
  }
  // Tested after Refresh, which may have changed the kind and decides which of the two fields is
  // visible.
  if (w->Target == gtBookmark)
    w->NameCmbBx->SetFocus();
  else
    w->NumUpDnEdt->SetFocus();
  // The desktops publish no setting that snaps the pointer to the default button: it stays put.
}

void FreeGoToForm() {
  // The local pointer deletes the window at the end of the scope, after the global one is cleared,
  // so nothing reaches a half-destroyed form through it. With no window this does nothing.
  std::unique_ptr<TGoToForm> w(TheWindow());
  TheWindow() = nullptr;
}
