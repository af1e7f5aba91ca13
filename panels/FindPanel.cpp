/*
 * Searches the documents of a chosen scope in short idle-time slices and lists the matches as
 * clickable rows. A change of text, format or scope goes through SearchChanged, which arms the
 * documents. FindPanelIdleStep then calls SearchSlice on them one at a time, and UpdatePanel turns
 * the finished results into markup whose link ids LinkClick takes apart again. Per document,
 * Texts, Matches and the ranges of FindHighlights are filled in step, so one index names the same
 * match in all three. The search text, flags and formats are shared with the find and replace
 * window, and the panel disables its search controls while that window shows.
 */
#include "panels/FindPanel.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "controls/CommandBar.h"
#include "controls/HyperBox.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/PanelLinks.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "panels/ControlBoard.h"
#include "panels/FindPattern.h"
#include "panels/FindResults.h"
#include "panels/FindWindow.h"
#include "panels/SavedSearches.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/StdControls.h"

namespace {

// Link ids carry a kind and a document index: 1000 plus the index selects a match, 10000 plus the
// index replaces it. ResultsMarkup and LinkClick must agree on these bases, and each range has
// room for 1000 open documents.
constexpr int32_t kHeaderLink = 50;
constexpr int32_t kResultLink = 1000;
constexpr int32_t kReplaceLink = 10000;
constexpr int32_t kReplaceGlyph = 18;
constexpr uint32_t kScrollFirstMatch = 0x400000;
constexpr uint32_t kResultsRedrawInterval = 1000;
constexpr uint32_t kEllipsisStep = 300;
constexpr uint32_t kCountColor = 0x808080;

// Keyed by the document's address, so ForgetFindResults has to run when a document goes away; a
// later document at the same address would otherwise inherit its results. References into the map
// stay valid when other documents are added.
std::unordered_map<const TDoc*, TFindDocResults>& DocResults() {
  static std::unordered_map<const TDoc*, TFindDocResults> results;
  return results;
}

// Set by the constructor and cleared by the destructor, so it is null while no panel exists.
// Callers reach it through FindPanel() and have to test it.
TFindPanel*& Instance() {
  static TFindPanel* panel = nullptr;
  return panel;
}

WideString Number(int64_t n) { return Utf8ToWide(std::to_string(n)); }

// The name a document shows: its file name without the folder (the untitled name when unsaved).
WideString ShownName(TDoc& d) {
  WideString path;
  d.GetFileName(path);
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

// How many menu items fit into three quarters of the screen's height.
int32_t MenuItemsThatFit() {
  // With no monitor known, a height of 1080 is assumed. For example, a 16 pixel font with 8 pixels
  // of padding gives rows of 24, and 1080 * 3 / 4 / 24 = 33 items. Both lower bounds of 1 prevent
  // a division by zero and an empty menu.
  const TSystemMetrics& m = InterfaceMetrics();
  const int32_t screen = m.Monitors.empty() ? 1080 : m.Monitors.front().Bounds.Height();
  const int32_t item = std::max(1, m.MenuFont.Pixels + Scale(8));
  return std::max(1, screen * 3 / 4 / item);
}

// The text the panel searches for: the newest "Find what" (empty: formats only).
WideString PanelFindText() {
  const auto& h = ConfigLinks().FindHistory;
  return h.empty() ? WideString() : h.front();
}

// The position in the list of open documents, which link ids are built from. A document that is
// not in the list gives 0, the same as the first one.
int32_t OpenIndex(const TDoc* d) {
  const auto& open = OpenDocumentList();
  const auto it = std::find(open.begin(), open.end(), d);
  return it == open.end() ? 0 : static_cast<int32_t>(it - open.begin());
}

// Marks the search as complete: ResumePar -1 together with HasResults true. With HasResults false,
// -1 means not searched yet, and UpdatePanel arms such a document when it is in scope.
void Finish(TDoc& d) {
  FindResults(d).ResumePar = -1;
  FindResults(d).HasResults = true;
  if (IsFragmentEmpty(d.FindHighlights) && d.FindHighlights) d.FindHighlights->Reset();
}

}  // namespace

// ----- The search

TFindDocResults& FindResults(const TDoc& d) {
  return DocResults()[&d];
}

void ForgetFindResults(const TDoc& d) { DocResults().erase(&d); }

// Scope 2 takes every open document and scope 1 the selected ones, provided more than one is
// selected. Otherwise the active document is searched alone, and with none active the list is
// empty.
std::vector<TDoc*> DocumentsToSearch(uint8_t scope) {
  std::vector<TDoc*> docs;
  TDoc* active = ActiveDocument();
  if (scope == 2) {
    docs = OpenDocumentList();
  } else if (scope == 1 && SelectedDocuments().size() > 1) {
    docs = SelectedDocuments();
  } else if (active) {
    docs.push_back(active);
  }
  return docs;
}

// Only arms the search. The old texts and matches stay until the first slice clears them, so the
// header may count them for a moment longer.
void RestartFindResults(TDoc& d) {
  FindResults(d).ResumePar = 0;
  FindResults(d).HasResults = false;
}

// Returns an empty string when the search can run, otherwise the message to show. Empty text is
// valid as long as a format is set, since formats can be searched for alone.
WideString CompileFindPatternForPanel() {
  const WideString text = PanelFindText();
  if (text.empty()) {
    if (!FindFormat().IsEmpty()) return WideString();
    return MsgW(ConfigLinks().FindSize ? SPleaseEitherSpecifyTextTo : SPleaseSpecifyTextToFind);
  }
  const uint8_t o = ConfigLinks().FindTextFlags;
  if (CompileFindWhat(text, o & foWildcards, o & foWholeWords, FindFormat().HasParagraphPart())) return WideString();
  return PatternFailureMessage(pfFindWhat);
}

// Searches one document for about the given budget and returns true when it is finished, false
// when another call must go on from ResumePar. A pattern that does not compile also counts as
// finished, with no matches, so the idle loop does not keep retrying it.
bool SearchSlice(TDoc& d, uint32_t budget) {
  if (FindResults(d).ResumePar < 0) return true;
  EnsureFragment(d.FindHighlights);
  // Paragraph 0 means a fresh start, so leftovers of the previous search are dropped here. Later
  // slices append to what is already there.
  if (FindResults(d).ResumePar == 0) {
    d.FindHighlights->Reset();
    FindResults(d).Texts.clear();
    FindResults(d).Matches.clear();
  }
  if (!CompileFindPatternForPanel().empty()) {
    Finish(d);
    return true;
  }
  const int32_t lastPar = d.GetStoryLastPar(0);
  // The document can get shorter between two slices, which leaves the saved paragraph past the
  // end.
  if (FindResults(d).ResumePar > lastPar) {
    Finish(d);
    return true;
  }
  TSearchCriteria criteria;
  const bool criteriaSet = MakeFindFormatCriteria(d, criteria);
  TSearchRequest rq;
  rq.Doc = &d;
  rq.Start = TTextPos{FindResults(d).ResumePar, 0};
  rq.Exact = ConfigLinks().FindTextFlags & foExactMatch;
  rq.FirstPar = FindResults(d).ResumePar;
  rq.LastPar = lastPar;
  // The request only points at the local criteria, so they have to outlive the loop below.
  rq.Criteria = criteriaSet ? &criteria : nullptr;
  // The tick sum can wrap round to exactly 0; the lower bound of 1 keeps that value out of the
  // deadline.
  rq.Deadline = std::max<uint32_t>(1, SearchTicks() + budget);
  const bool firstSlice = FindResults(d).ResumePar == 0;
  // Scrolling to the first match is limited to the first slice, the active document and the
  // single-document scope. A later slice would move the view under a user who has gone on working.
  const bool scrollFirst = firstSlice && (GeneralOptions.FlagsDOn & kScrollFirstMatch) && &d == ActiveDocument() &&
                           (!FindPanel() || FindPanel()->Scope == 0);
  for (;;) {
    TSearchResult r;
    // A failed call means either that time ran out or that no match is left. In the first case the
    // place is saved, at least one paragraph further than before, so that even a tiny budget makes
    // progress; in the second the loop ends and the search is finished.
    if (!FindMatchFrom(rq, r)) {
      if (r.OutOfTime && r.Next.Par <= lastPar) {
        FindResults(d).ResumePar = std::max(r.Next.Par, FindResults(d).ResumePar + 1);
        if (d.Form) d.Form->Invalidate();
        return false;
      }
      break;
    }
    const bool first = FindResults(d).Texts.empty();
    // The first match replaces whatever the fragment holds, and later ones are added behind it.
    // This keeps the range index equal to the index in Texts and Matches.
    if (first) d.FindHighlights->SetRange(r.Target);
    else d.FindHighlights->AddRangeRec(r.Target);
    FindResults(d).Matches.push_back(r.Whole);
    FindResults(d).Texts.push_back(ResultDisplayText(d, r.Target));
    if (first && scrollFirst) {
      // The match shown once; the caret stays where it was.
      const TLinePos caret = d.Caret;
      d.SetCaret(r.Target.Start.Pos.Par, r.Target.Start.Pos.Offset, 0, -1);
      d.EnsureCaretVisible(0);
      d.SetCaretToPos(caret, 0);
    }
    // Stopping at the limit leaves exactly kTooManyFindResults entries. That count is how the
    // markup, the Select All button and SelectAllClick recognise an overfull result.
    if (static_cast<int32_t>(FindResults(d).Texts.size()) >= kTooManyFindResults) break;
    // On after the match (after its start when it took no room).
    TTextPos next = r.Next;
    // An empty match at offset 5 would return offset 5 again and loop forever, so the search moves
    // to 6. If the paragraph's length is 6, the next line turns that into offset 0 of the
    // following paragraph.
    if (CompareTextPos(next, r.Target.Start.Pos) <= 0) next = TTextPos{r.Target.Start.Pos.Par, r.Target.Start.Pos.Offset + 1};
    if (next.Offset >= d.ParLength(next.Par)) next = TTextPos{next.Par + 1, 0};
    if (next.Par > lastPar) break;
    rq.Start = next;
  }
  Finish(d);
  if (d.Form) d.Form->Invalidate();
  return true;
}

// While searching, the tick picks one of four ellipsis frames: tick 1000 gives 1000 / 300 % 4 = 3,
// the last one. The frames are all five characters long, and the count is left out while it is
// still 0.
WideString ResultsHeader(int32_t total, bool searching, uint32_t tick) {
  static const char16_t* const kEllipsis[4] = {u"...  ", u" ... ", u"  ...", u" ... "};
  if (searching) return FormatMsgW(SResults, {total > 0 ? Number(total) : WideString(), WideString(kEllipsis[(tick / kEllipsisStep) % 4])});
  if (total == 0) return MsgW(SResultsLabel);
  return FormatMsgW(SResults, {Number(total), WideString()});
}

// Builds the list as text with embedded control codes. A link opens and closes with code 1, and
// its two numbers stand between codes 2 and 3. For the open document at index 2, its fifth match
// gets the link 1002:4, the replace link 10002:4 and the visible number 5.
WideString ResultsMarkup(const std::vector<TDoc*>& docs, bool replaceLinks) {
  const bool several = docs.size() > 1;
  const uint32_t back[2] = {SchemeColors().Window, PanelBandColor()};
  WideString out;
  for (TDoc* d : docs) {
    // The index comes from the list of open documents, not from docs, because docs may be just a
    // part of it and LinkClick looks the index up in the full list.
    const int32_t index = OpenIndex(d);
    const int32_t count = static_cast<int32_t>(FindResults(*d).Texts.size());
    if (several) {
      // A link that the box reports (a plain link, code 5, never would): it folds the section.
      out += u'\x01';
      out += u'\x02';
      out += Number(kHeaderLink) + u":" + Number(index);
      out += u'\x03';
      out += u'\x0C';
      // Codes are stripped from the name so that characters in a file name cannot be read as
      // markup.
      out += StripHyperBoxCodes(PlainDisplayText(ShownName(*d)));
      out += u'\x0C';
      out += u' ';
      out += u'\x0E' + Number(kCountColor) + u'\x0E';
      out += u"(" + Number(count) + u")";
      out += u"\x0E\x0E\x01";
      // A folded section keeps its header with the count, so it can be opened again, and skips its
      // rows.
      if (!FindResults(*d).Shown) {
        out += u'\r';
        continue;
      }
    }
    if (count == 0) {
      out += u'\r' + MsgW(SNoMatches) + u'\r';
    } else if (count >= kTooManyFindResults) {
      out += u'\r' + MsgW(STooManyMatches) + u'\r';
    } else {
      for (int32_t i = 0; i < count; ++i) {
        WideString replace;
        if (replaceLinks) {
          replace = u" \x01\x02" + Number(kReplaceLink + index) + u":" + Number(i) + u"\x03\x12" +
                    Number(kReplaceGlyph) + u"\x12\x01";
        }
        // Rows alternate between the window colour and the band colour. After the last row of a
        // section the background is set back to the window colour, so the next header is not drawn
        // on a band.
        out += u'\x10' + Number(back[i % 2]) + u'\x10';
        out += u'\r';
        out += Number(i + 1) + u".\u00a0";
        out += u"\x01\x02" + Number(kResultLink + index) + u":" + Number(i) + u"\x03";
        out += FindResults(*d).Texts[static_cast<size_t>(i)];
        out += u'\x01';
        out += replace;
        out += u'\r';
      }
    }
    if (several) out += u"\r\x10" + Number(back[0]) + u"\x10 ";
  }
  return out;
}

// ----- The control

TFindPanel* FindPanel() { return Instance(); }

TFindPanel::TFindPanel(TComponent* owner) : TControl(owner) {
  Instance() = this;
  BuildControls();
}

TFindPanel::~TFindPanel() {
  // The check keeps an older panel, destroyed late, from clearing the pointer to a newer one.
  if (Instance() == this) Instance() = nullptr;
}

// Makes the controls once and wires their events. Handlers that can be triggered by code as well
// as by the user test filling_ first, so that filling in a control does not start a new search.
void TFindPanel::BuildControls() {
  auto label = [this](const WideString& caption) {
    auto* l = new TNonDlgLabel(this);
    l->SetParent(this);
    l->SetCaption(caption);
    return l;
  };
  auto button = [this](const WideString& hint, const WideString& caption) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->Hint = hint;
    b->SetCaption(caption);
    b->ShowCaption = true;
    return b;
  };
  ScopeBox = new TComboBox(this);
  ScopeBox->SetParent(this);
  ScopeBox->SetStyle(csDropDownList);
  ScopeBox->OnChange = [this](TObject*) {
    if (filling_) return;
    // The scope is read from the item's data, not its position, because the entry for selected
    // documents comes and goes. Without it the list holds 0 and 2, and position 1 means scope 2.
    Scope = static_cast<uint8_t>(ScopeBox->ItemData(ScopeBox->ItemIndex()));
    SearchChanged();
  };
  OptionsBtn = button(MsgW(SSearchOptionsHint), u"\u2699");
  OptionsBtn->OnClick = [this](TObject*) { ShowMenu(); };
  FindLbl = label(MsgW(SFindWhatLabel));
  FindBox = new TComboBox(this);
  FindBox->SetParent(this);
  FindBox->OnChange = [this](TObject*) { BoxChanged(FindBox); };
  FindSymbolBtn = button(MsgW(SAddSpecialSymbol), u"^");
  FindSymbolBtn->OnClick = [](TObject*) {
    if (TFindReplaceForm* w = CreateFindReplaceForm()) w->SpecialClick(0);
  };
  MoreBtn = button(WideString(), u"\u25bc");
  MoreBtn->OnClick = [this](TObject*) {
    ConfigLinks().FindSize = ConfigLinks().FindSize ? 0 : 1;
    FindStateChanged(true);
    Arrange();
    UpdatePanel();
  };
  FindFmtChkBx = new TColorCheckBox(this);
  FindFmtChkBx->SetParent(this);
  FindFmtChkBx->SetCaption(u"For&mat");
  FindFmtChkBx->OnClick = [this](TObject*) {
    if (filling_) return;
    // Clearing the box throws the format away, while checking it leaves the format as it is. The
    // find window, if it exists, gets the same check mark, and the search restarts because the
    // format decides what matches.
    if (!FindFmtChkBx->Checked()) FindFormat() = TSearchFormat();
    if (TFindReplaceForm* w = FindReplaceForm()) {
      w->Ready = false;
      w->FindFmtChkBx->SetChecked(FindFmtChkBx->Checked());
      w->Ready = true;
      w->UpdateLayout(false);
    }
    SearchChanged();
  };
  ReplaceLbl = label(MsgW(SReplaceWithLabel));
  ReplaceBox = new TComboBox(this);
  ReplaceBox->SetParent(this);
  ReplaceBox->OnChange = [this](TObject*) { BoxChanged(ReplaceBox); };
  ReplaceSymbolBtn = button(MsgW(SAddSpecialSymbol), u"^");
  ReplaceSymbolBtn->OnClick = [](TObject*) {
    if (TFindReplaceForm* w = CreateFindReplaceForm()) w->SpecialClick(1);
  };
  RplcFmtChkBx = new TColorCheckBox(this);
  RplcFmtChkBx->SetParent(this);
  RplcFmtChkBx->SetCaption(u"Forma&t");
  // Unlike the find format, this one does not restart the search: it has no influence on which
  // matches are found.
  RplcFmtChkBx->OnClick = [this](TObject*) {
    if (filling_) return;
    if (!RplcFmtChkBx->Checked()) ReplaceFormat() = TSearchFormat();
    if (TFindReplaceForm* w = FindReplaceForm()) {
      w->Ready = false;
      w->RplcFmtChkBx->SetChecked(RplcFmtChkBx->Checked());
      w->Ready = true;
    }
  };
  ResultsLbl = label(MsgW(SResultsLabel));
  CancelBtn = button(MsgW(SCancelSearchHint), u"\u2715");
  CancelBtn->OnClick = [this](TObject*) { CancelClick(); };
  Results = new THyperBox(this);
  Results->SetParent(this);
  Results->OnLinkClick = [this](THyperBox&, THyperBoxHLink& link, TPoint, bool) { LinkClick(link.Id, link.SecondId); };
  // Rows of matches are links too, but they are drawn in the plain text colour. The document
  // headers and the replace links keep the box's link colour.
  Results->OnGetLinkColor = [this](THyperBoxHLink& link, TColor& color) {
    if (link.Id >= kResultLink && link.Id <= 2000) color = Results->TextColor;
  };
  SelectAllBtn = new TButton(this);
  SelectAllBtn->SetParent(this);
  SelectAllBtn->SetCaption(MsgW(SPanelSelectAll));
  SelectAllBtn->OnClick = [this](TObject*) { SelectAllClick(); };
  ReplaceAllBtn = new TButton(this);
  ReplaceAllBtn->SetParent(this);
  ReplaceAllBtn->SetCaption(MsgW(SPanelReplaceAll));
  ReplaceAllBtn->OnClick = [this](TObject*) { ReplaceAllClick(); };
  Menu = new TPopupMenu(this);
  // Handles entries that carry a command number. The saved searches and batches that ShowMenu
  // inserts have none and act through their own OnClick.
  Menu->OnItemClick = [](TMenuItem* item) {
    if (item->Command() > 0) ExecuteCommand(static_cast<TCommandId>(item->Command()));
  };
  FillScopeBox();
  Arrange();
}

// Compares the entries needed with those present and refills the box only if they differ. It
// leaves filling_ false at the end, so a caller that needs the flag must raise it after this call,
// as UpdatePanel does.
void TFindPanel::FillScopeBox() {
  const bool selected = SelectedDocuments().size() > 1;
  // "Search selected documents" only while more than one is selected; the choice falls back.
  if (!selected && Scope == 1) Scope = 0;
  std::vector<intptr_t> wanted = {0};
  if (selected) wanted.push_back(1);
  wanted.push_back(2);
  std::vector<intptr_t> have;
  for (int i = 0; i < ScopeBox->Count(); ++i) have.push_back(ScopeBox->ItemData(i));
  filling_ = true;
  if (have != wanted) {
    ScopeBox->ClearItems();
    // The scope is added to the first message id, so the three captions must keep consecutive ids
    // in the order of the scopes.
    for (intptr_t s : wanted) ScopeBox->AddItem(MsgW(SSearchCurrentDocument + static_cast<int>(s)), s);
  }
  ScopeBox->SetItemIndex(ScopeBox->IndexOfData(Scope));
  filling_ = false;
}

// Lays the controls out from top to bottom, with y as the running position. The controls for
// formats and replacing take up room only while FindSize is set, and the result list gets the
// height that remains.
void TFindPanel::Arrange() {
  const int32_t m = 4, w = std::max(Width(), Scale(160)), row = Scale(22), gap = Scale(4);
  const int32_t button = Scale(22);
  const bool more = ConfigLinks().FindSize != 0;
  int32_t y = m;
  ScopeBox->SetBounds(m, y, w - 2 * m - button - gap, row);
  OptionsBtn->SetBounds(w - m - button, y, button, row);
  y += row + gap;
  FindLbl->SetBounds(m, y, w - 2 * m, FindLbl->Height());
  y += FindLbl->Height() + 2;
  FindBox->SetBounds(m, y, w - 2 * m - 2 * (button + gap), row);
  FindSymbolBtn->SetBounds(w - m - 2 * button - gap, y, button, row);
  MoreBtn->SetBounds(w - m - button, y, button, row);
  MoreBtn->SetCaption(more ? u"\u25b2" : u"\u25bc");
  y += row + gap;
  for (TControl* c : {static_cast<TControl*>(FindFmtChkBx), static_cast<TControl*>(ReplaceLbl),
                      static_cast<TControl*>(ReplaceBox), static_cast<TControl*>(ReplaceSymbolBtn),
                      static_cast<TControl*>(RplcFmtChkBx)})
    c->SetVisible(more);
  if (more) {
    FindFmtChkBx->SetBounds(m, y, FindFmtChkBx->Width(), FindFmtChkBx->Height());
    y += FindFmtChkBx->Height() + gap;
    ReplaceLbl->SetBounds(m, y, w - 2 * m, ReplaceLbl->Height());
    y += ReplaceLbl->Height() + 2;
    ReplaceBox->SetBounds(m, y, w - 2 * m - button - gap, row);
    ReplaceSymbolBtn->SetBounds(w - m - button, y, button, row);
    y += row + gap;
    RplcFmtChkBx->SetBounds(m, y, RplcFmtChkBx->Width(), RplcFmtChkBx->Height());
    y += RplcFmtChkBx->Height() + gap;
  }
  ResultsLbl->SetBounds(m, y + 2, w - 2 * m - button - gap, ResultsLbl->Height());
  CancelBtn->SetBounds(w - m - button, y, button, row);
  y += row + gap;
  const int32_t buttonsHeight = Scale(24);
  // The list ends above the two buttons but is never less than Scale(40) high. At a scale of 1,
  // with a height of 400 and y at 140, bottom is max(180, 400 - 4 - 24 - 4) = 368, so the buttons
  // run from 372 to 396.
  const int32_t bottom = std::max(y + Scale(40), Height() - m - buttonsHeight - gap);
  Results->SetBounds(m, y, w - 2 * m, bottom - y);
  const int32_t half = (w - 2 * m - gap) / 2;
  SelectAllBtn->SetBounds(m, bottom + gap, half, buttonsHeight);
  ReplaceAllBtn->SetBounds(m + half + gap, bottom + gap, half, buttonsHeight);
}

void TFindPanel::Resized() {
  Arrange();
  // The list's width may have changed, so its lines have to be broken again after the layout.
  if (Results) Results->BreakLines();
}

// Takes over what the user typed: it stores the text in the shared history, mirrors it to the find
// window and, for the find box only, restarts the search.
void TFindPanel::BoxChanged(TComboBox* box) {
  if (filling_) return;
  WideString text = box->Text();
  // Text containing a tab is converted and written back, with the caret set again afterwards. The
  // flag is up meanwhile, since writing to the box could otherwise lead back into this handler.
  if (text.find(u'\t') != WideString::npos) {
    TEdit* edit = box->EditControl();
    int32_t caret = edit ? edit->SelStart() + edit->SelLength() : static_cast<int32_t>(text.size());
    text = TabsAsCaretCodes(text, caret);
    filling_ = true;
    box->SetText(text);
    if (TEdit* e = box->EditControl()) e->SetSel(caret, 0);
    filling_ = false;
  }
  // The panel's texts are the stored search's: they head the histories while typed.
  auto& history = box == FindBox ? ConfigLinks().FindHistory : ConfigLinks().ReplaceHistory;
  // The first change in a box adds a history entry and later ones overwrite it, so typing does not
  // leave one entry per key. With "old" stored, typing "a" and then "ab" gives "a", "old" and then
  // "ab", "old".
  if (history.empty() || !typedHead_[box == FindBox ? 0 : 1]) {
    history.insert(history.begin(), text);
    typedHead_[box == FindBox ? 0 : 1] = true;
  } else {
    history.front() = text;
  }
  if (TFindReplaceForm* w = FindReplaceForm()) {
    TComboBox* other = box == FindBox ? w->FindCmbBx : w->ReplaceCmbBx;
    w->Ready = false;
    other->SetText(text);
    w->Ready = true;
  }
  ClearFindHighlights();
  if (box == FindBox) SearchChanged();
  RequestUIUpdate();
}

// Every change that affects the matches ends here. All open documents lose their finished state,
// and those in scope are armed to start at paragraph 0. The searching itself is left to the idle
// step.
void TFindPanel::SearchChanged() {
  ChangeTick = GetTickCount();
  // A tick count can be 0 by chance; storing 1 instead keeps 0 from ever being recorded as the
  // time of a change.
  if (ChangeTick == 0) ChangeTick = 1;
  for (TDoc* d : OpenDocumentList()) {
    FindResults(*d).HasResults = false;
    FindResults(*d).ResumePar = -1;
  }
  for (TDoc* d : DocumentsToSearch(Scope)) RestartFindResults(*d);
  // An old redraw time makes the next idle step see its interval as expired and refresh the header
  // without waiting a second.
  RedrawTick = 0;
  RequestUIUpdate();
}

// Opens the replace controls if they are needed, takes over a given text as if it had been typed,
// and selects the whole find text so that the next key replaces it. An empty text leaves the box
// as it was.
void TFindPanel::FocusFind(bool replace, const WideString& text) {
  if (replace && !ConfigLinks().FindSize) {
    ConfigLinks().FindSize = 1;
    Arrange();
  }
  if (!text.empty()) {
    FindBox->SetText(text);
    BoxChanged(FindBox);
  }
  FindBox->SetFocus();
  if (TEdit* e = FindBox->EditControl()) e->SetSel(0, static_cast<int>(FindBox->Text().size()));
}

// Brings every control in line with the shared search state and the progress of the search. It can
// be called at any time and returns early when the find window is open, the pattern is invalid or
// a search is still running.
void TFindPanel::UpdatePanel() {
  FillScopeBox();
  // The boxes from the stored search (unless the user is typing into them).
  filling_ = true;
  auto fill = [](TComboBox* box, const std::vector<WideString>& history) {
    // A focused box is left alone, because refilling it would disturb the user's typing and caret.
    if (box->Focused()) return;
    box->ClearItems();
    for (const WideString& h : history)
      if (!h.empty()) box->AddItem(h);
    const WideString text = history.empty() ? WideString() : history.front();
    if (box->Text() != text) box->SetText(text);
  };
  fill(FindBox, ConfigLinks().FindHistory);
  fill(ReplaceBox, ConfigLinks().ReplaceHistory);
  const bool more = ConfigLinks().FindSize != 0;
  // The check marks follow the find window if it exists, otherwise whether a format is set. They
  // stay off while the extra controls are folded away.
  if (TFindReplaceForm* w = FindReplaceForm()) {
    FindFmtChkBx->SetChecked(more && w->FindFmtChkBx->Checked());
    RplcFmtChkBx->SetChecked(more && w->RplcFmtChkBx->Checked());
  } else {
    FindFmtChkBx->SetChecked(more && !FindFormat().IsEmpty());
    RplcFmtChkBx->SetChecked(more && !ReplaceFormat().IsEmpty());
  }
  filling_ = false;
  // The visibility of the replace box tells how the panel was last laid out, so a change of
  // FindSize made elsewhere is noticed here.
  if (ReplaceBox->Visible() != more) Arrange();

  // While the window shows, the panel stands aside.
  const bool window = FindWindowShown();
  for (TControl* c : {static_cast<TControl*>(ScopeBox), static_cast<TControl*>(FindBox),
                      static_cast<TControl*>(ReplaceBox), static_cast<TControl*>(FindFmtChkBx),
                      static_cast<TControl*>(RplcFmtChkBx), static_cast<TControl*>(SelectAllBtn),
                      static_cast<TControl*>(ReplaceAllBtn)})
    c->SetEnabled(!window);
  auto show = [this](const WideString& text) {
    // Breaking the lines of a long list is worth avoiding, so unchanged text is not set again.
    if (Results->Text == text) return;
    Results->Text = text;
    Results->BreakLines();
  };
  if (window) {
    ResultsLbl->SetCaption(MsgW(SResultsLabel));
    show(MsgW(SThisToolIsUnavailableBecause));
    return;
  }
  const WideString failure = CompileFindPatternForPanel();
  PatternValid = failure.empty();
  if (!PatternValid) {
    ResultsLbl->SetCaption(MsgW(SResultsLabel));
    SelectAllBtn->SetEnabled(false);
    ReplaceAllBtn->SetEnabled(false);
    show(PlainDisplayText(failure));
    return;
  }
  const std::vector<TDoc*> docs = DocumentsToSearch(Scope);
  int32_t total = 0;
  bool searching = false, selectable = false;
  for (TDoc* d : docs) {
    // A document that came into scope after the last change is neither finished nor armed. It is
    // armed here, and the next line then already counts it as being searched.
    if (!FindResults(*d).HasResults && FindResults(*d).ResumePar < 0) RestartFindResults(*d);
    searching = searching || !FindResults(*d).HasResults || FindResults(*d).ResumePar >= 0;
    const int32_t n = static_cast<int32_t>(FindResults(*d).Texts.size());
    total += n;
    // One document with a usable number of matches is enough to enable Select All; SelectAllClick
    // passes over the overfull ones.
    selectable = selectable || (n >= 1 && n < kTooManyFindResults);
  }
  const uint32_t now = GetTickCount();
  if (searching) {
    // The list keeps its previous content until every document is finished.
    ResultsLbl->SetCaption(ResultsHeader(total, true, now));
    SelectAllBtn->SetEnabled(selectable);
    ReplaceAllBtn->SetEnabled(false);
    return;
  }
  ResultsLbl->SetCaption(ResultsHeader(total, false, now));
  SelectAllBtn->SetEnabled(selectable);
  ReplaceAllBtn->SetEnabled(total > 0);
  RedrawTick = now;
  show(total == 0 ? MsgW(SNoMatches) : ResultsMarkup(docs, more));
}

// The first number gives the action and the document, the second the match. For instance, 10002
// and 4 replace match 4 of the open document at index 2, while 1002 and 4 only select it. With a
// header link the second number is the document itself.
void TFindPanel::LinkClick(int32_t id, int32_t result) {
  const auto& open = OpenDocumentList();
  auto docAt = [&open](int32_t index) -> TDoc* {
    return index >= 0 && index < static_cast<int32_t>(open.size()) ? open[static_cast<size_t>(index)] : nullptr;
  };
  if (id == kHeaderLink) {
    if (TDoc* d = docAt(result)) FindResults(*d).Shown = !FindResults(*d).Shown;
    // Emptying the stored text makes the comparison in UpdatePanel fail, so the folded or unfolded
    // list is certain to be laid out again.
    Results->Text.clear();
    UpdatePanel();
    return;
  }
  const bool replace = id >= kReplaceLink && id < kReplaceLink + 1000;
  if (!replace && !(id >= kResultLink && id < kResultLink + 1000)) return;
  TDoc* d = docAt(id - (replace ? kReplaceLink : kResultLink));
  // The highlights can be cleared separately from the stored matches, so the index is checked
  // against both before either is used.
  if (!d || result < 0 || result >= static_cast<int32_t>(FindResults(*d).Matches.size()) || !d->FindHighlights ||
      result >= d->FindHighlights->Count())
    return;
  // ExecuteCommand takes no document, so the target has to be active before any command is run for
  // it.
  if (d != ActiveDocument()) d->Activate();
  AddToHistory(ConfigLinks().FindHistory, PanelFindText(), ConfigLinks().FindTextFlags & foExactMatch,
               GeneralOptions.Histories);
  if (d->ActiveHeaderFooter) ExecuteCommand(7200);
  // Results are places: an edit since may have moved the end of the document before them.
  TTextRange r = *d->FindHighlights->Ranges(result);
  const int32_t last = d->ParCount() - 1;
  // With a last paragraph of 9, a position in paragraph 12 moves to 9, and in a paragraph of
  // length 6 the offset is held to 0 through 5. An empty paragraph gives offset 0.
  for (TTextPos* p : {&r.Start.Pos, &r.End.Pos}) {
    p->Par = std::clamp(p->Par, 0, last);
    p->Offset = std::clamp(p->Offset, 0, std::max(0, d->ParLength(p->Par) - 1));
  }
  // Clamping can swap the two ends: 12,2 to 13,0 becomes 9,2 to 9,0. The range then shrinks to its
  // start.
  if (CompareTextPos(r.End.Pos, r.Start.Pos) < 0) r.End = r.Start;
  d->SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset, 0);
  d->SearchHitSelected = true;
  // Matches keeps the whole match, whereas the highlight just selected is the target range, which
  // may differ from it.
  d->LastWholeMatch = FindResults(*d).Matches[static_cast<size_t>(result)];
  d->EnsureCaretVisible(0);
  // The selection made above is what gets replaced, so this must come last. The TSearchAction
  // object lives until both calls are done.
  if (replace) {
    TSearchAction running(*d);
    ApplySearchScope(*d, PanelFindText(), false);
    ReplaceCurrentAction(*d);
  }
}

void TFindPanel::SelectAllClick() {
  for (TDoc* d : DocumentsToSearch(Scope)) {
    if (d->ActiveHeaderFooter) {
      if (d != ActiveDocument()) d->Activate();
      ExecuteCommand(7200);
    }
    const int32_t n = static_cast<int32_t>(FindResults(*d).Texts.size());
    if (n >= 1 && n < kTooManyFindResults && d->FindHighlights) {
      // The first range replaces the old selection. The others are added directly to the selection
      // fragment, so SelectionChanged has to be called once at the end to announce the result.
      d->SelectRangeRec(*d->FindHighlights->Ranges(0), 0);
      for (int32_t i = 1; i < n; ++i) d->Selection->AddRangeRec(*d->FindHighlights->Ranges(i));
      d->SelectionChanged();
    } else {
      // Without matches, or with too many, the document loses its selection, so no older one is
      // left looking like a result.
      d->DropSelection(0);
    }
  }
  AddToHistory(ConfigLinks().FindHistory, PanelFindText(), ConfigLinks().FindTextFlags & foExactMatch,
               GeneralOptions.Histories);
}

// Replaces from the start of each document that has matches. It goes through the documents
// backwards, so unless the user cancels, the first one with matches is left active.
void TFindPanel::ReplaceAllClick() {
  std::vector<TDoc*> docs = DocumentsToSearch(Scope);
  const uint8_t direction = ConfigLinks().FindTextFlags & foBackward;
  // The caret is placed at the start of each document, and a backward search from there would find
  // nothing ahead of it. The direction bit is therefore taken out for the run and put back
  // afterwards, also when the run is cancelled.
  ConfigLinks().FindTextFlags &= static_cast<uint8_t>(~foBackward);
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    TDoc* d = *it;
    if (FindResults(*d).Texts.empty()) continue;
    if (d != ActiveDocument()) d->Activate();
    if (d->ActiveHeaderFooter) ExecuteCommand(7200);
    d->DropSelection(0);
    d->SetCaret(0, 0, 0, -1);
    bool cancelled = false;
    ReplaceAllSilently(*d, cancelled);
    if (cancelled) break;
  }
  ConfigLinks().FindTextFlags = static_cast<uint8_t>(ConfigLinks().FindTextFlags | direction);
  SearchChanged();
}

void TFindPanel::CancelClick() {
  FindFormat() = TSearchFormat();
  ReplaceFormat() = TSearchFormat();
  // The boxes are emptied with the flag up, so their handlers neither store the empty texts in the
  // histories nor restart the search.
  filling_ = true;
  FindFmtChkBx->SetChecked(false);
  RplcFmtChkBx->SetChecked(false);
  FindBox->SetText(WideString());
  ReplaceBox->SetText(WideString());
  filling_ = false;
  if (TFindReplaceForm* w = FindReplaceForm()) {
    w->Ready = false;
    w->FindFmtChkBx->SetChecked(false);
    w->RplcFmtChkBx->SetChecked(false);
    w->FindCmbBx->SetText(WideString());
    w->ReplaceCmbBx->SetText(WideString());
    w->Ready = true;
    w->UpdateLayout(true);
  }
  for (TDoc* d : OpenDocumentList()) {
    // This leaves every document unsearched instead of finished, so an armed document is no longer
    // picked up by the idle step until something arms it again.
    FindResults(*d).ResumePar = -1;
    FindResults(*d).HasResults = false;
    FindResults(*d).Texts.clear();
    FindResults(*d).Matches.clear();
  }
  ClearFindHighlights();
  if (IsCommandEnabled(6500) && GetCommandState(6500)) ExecuteCommand(6500);
}

// Rebuilds the menu on every opening, because the saved searches, batches and command states may
// have changed since the last time.
void TFindPanel::ShowMenu() {
  LoadCustomMenu(Menu, "FINDPANEL");
  TMenuItem* root = Menu->Items();
  // The submenus get the saved searches and the batches, as many as fit.
  const int32_t fit = MenuItemsThatFit();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* sub = root->Items(i);
    // The submenu is recognised by a command it contains, and it must have no command of its own,
    // so its position and caption in the menu resource do not matter.
    if (FindMenuItemByCommand(sub, 3678) && sub->Command() == 0) {
      const auto& searches = SavedSearches();
      const int32_t shown = std::min<int32_t>(fit, static_cast<int32_t>(searches.size()));
      // The index is checked again at the time of the click. The boxes are refilled before the
      // find box gets the focus, because UpdatePanel skips a focused box.
      auto apply = [this](int32_t at) {
        if (at < 0 || at >= static_cast<int32_t>(SavedSearches().size())) return;
        ApplySavedSearch(SavedSearches()[static_cast<size_t>(at)]);
        ClearFindHighlights();
        UpdatePanel();
        SearchChanged();
        FindBox->SetFocus();
      };
      if (shown < static_cast<int32_t>(searches.size())) {
        // The rest through the choose dialog.
        auto other = std::make_unique<TMenuItem>();
        other->Caption = MsgW(SOtherWindows);
        other->OnClick = [apply](TObject*) {
          if (const std::optional<int32_t> at = ExecuteEditSavedSearchesForm(ssfChoose)) apply(*at);
        };
        sub->Insert(0, std::move(other));
      }
      // Each item is inserted at the top, so counting down gives the right order: inserting 2, 1,
      // 0 shows 0, 1, 2. The entry for the remaining searches went in earlier and thus ends up
      // below them.
      for (int32_t k = shown - 1; k >= 0; --k) {
        auto item = std::make_unique<TMenuItem>();
        item->Caption = searches[static_cast<size_t>(k)].Name;
        const WideString name = searches[static_cast<size_t>(k)].Name;
        // The name is captured, not the index, and is looked up when clicked, so a list that has
        // been reordered still gives the right search.
        item->OnClick = [apply, name](TObject*) { apply(FindSavedSearch(name)); };
        sub->Insert(0, std::move(item));
      }
    }
    if (FindMenuItemByCommand(sub, 3682) && sub->Command() == 0) {
      const std::vector<WideString> lines = BatchLines();
      const int32_t shown = std::min<int32_t>(fit, static_cast<int32_t>(lines.size()));
      for (int32_t k = shown - 1; k >= 0; --k) {
        auto item = std::make_unique<TMenuItem>();
        const WideString line = lines[static_cast<size_t>(k)];
        item->Caption = SplitBatchLine(line).front();
        item->OnClick = [line](TObject*) { RunBatch(line); };
        sub->Insert(0, std::move(item));
      }
    }
  }
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    if (item->Command() <= 0) continue;
    item->Enabled = IsCommandEnabled(static_cast<TCommandId>(item->Command()));
    item->Checked = GetCommandState(static_cast<TCommandId>(item->Command())) != 0;
  }
  // Converting the screen's origin to the button's coordinates gives its position negated. For a
  // button at 300,200 with a height of 22, origin is -300,-200 and the menu opens at 300,222, just
  // below it.
  const TPoint origin = OptionsBtn->ScreenToClient(TPoint{0, 0});
  Menu->Popup(-origin.x, OptionsBtn->Height() - origin.y);
}

// ----- Registration

bool FindPanelIdleStep() {
  TFindPanel* panel = FindPanel();
  if (!panel || !panel->Showing() || FindWindowShown()) return false;
  for (TDoc* d : DocumentsToSearch(panel->Scope)) {
    if (FindResults(*d).ResumePar < 0) continue;
    if (SearchSlice(*d)) RequestUIUpdate();
    // While searching the header's count and ellipsis move; the list waits for the end.
    const uint32_t now = GetTickCount();
    // The panel is refreshed at most once a second while a document is being searched, and at once
    // when it is finished. The unsigned difference stays correct when the tick count wraps.
    if (now - panel->RedrawTick >= kResultsRedrawInterval || FindResults(*d).ResumePar < 0) {
      panel->RedrawTick = now;
      panel->UpdatePanel();
    }
    return true;
  }
  return false;
}

// Connects the panel to other modules through function hooks. Each hook asks for the panel when it
// is called, so registering may come before the panel is made, and the hooks stay valid after it
// is gone.
void RegisterFindPanel() {
  PanelLinks().FindResultsShown = [](const TDoc& d) {
    TFindPanel* panel = FindPanel();
    if (!panel || !panel->Showing() || FindWindowShown()) return false;
    const std::vector<TDoc*> docs = DocumentsToSearch(panel->Scope);
    return std::find(docs.begin(), docs.end(), &d) != docs.end();
  };
  FindPanelHooks().Focus = [](bool replace, const WideString& text) {
    if (TFindPanel* p = FindPanel()) p->FocusFind(replace, text);
  };
  FindPanelHooks().Shown = [] { return FindPanel() && FindPanel()->Showing(); };
  BatchHost().Documents = [] {
    std::vector<TDoc*> docs = DocumentsToSearch(FindPanel() ? FindPanel()->Scope : 0);
    // Batches get the documents in reverse, the same order ReplaceAllClick works through them.
    std::reverse(docs.begin(), docs.end());
    return docs;
  };
  BatchHost().EditBatch = [](const WideString& batch, int32_t item) { ExecuteBFRForm(batch, item); };
  BatchHost().Activate = [](TDoc& d) {
    if (&d != ActiveDocument()) d.Activate();
    if (d.ActiveHeaderFooter) ExecuteCommand(7200);
  };
}
