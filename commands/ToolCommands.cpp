/*
 * Runs the tool commands: mouse tools, spelling and other proofing, AutoCorrect switches and
 * settings dialogs. ExecuteToolCommand turns a command id into a named dialog, an option flip or
 * one of the methods here. These share the mouse tool mode, the format brush, the option words and
 * the ProofingHost callbacks, which are tested before they are called, so that an unset one is
 * skipped. Text and hyphenation options are changed through document operations or further
 * commands, usually after the range concerned has been selected.
 */
#include "commands/ToolCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/HotKeyDialogs.h"
#include "commands/HotKeys.h"
#include "dialogs/SettingsDialogs.h"
#include "document/CharFormat.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Tables.h"
#include "document/ParFormat.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

// The colour value for "none set"; SetMouseTool writes it to take a colour out of the brush.
constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

// The spelling switches of General SCFlags and the Zozoz Eriz bits of Edit Flags.
constexpr int32_t kSpellAsYouType = 0x80;
constexpr int32_t kUnderlineMisspellings = 0x100;
constexpr uint32_t kZozozErizOn = 1u << 12;
// Remembers that Zozoz Eriz went off together with spelling, so that switching spelling on again
// can offer to restore it.
constexpr uint32_t kZozozErizOffWithSpelling = 1u << 13;

// Whether any selection range reaches or crosses the end of a paragraph.
bool SelectionReachesParEnd(const TDoc& doc) {
  if (!doc.HasSelection()) return false;
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextRange& r = *doc.Selection->Ranges(i);
    // A range ending in a later paragraph has passed the end of its first one. Within one
    // paragraph the offset decides: with a length of 10, a range from 4 to 10 reaches the end and
    // one from 4 to 9 does not.
    if (r.End.Pos.Par > r.Start.Pos.Par) return true;
    if (r.End.Pos.Offset >= doc.ParLength(r.End.Pos.Par)) return true;
  }
  return false;
}

// For each table row that the selection touches, a copy of the row's format holding only the
// selected cells' formats, in selection order.
std::vector<TRowFormat> SelectedCellRows(TDoc& doc) {
  std::vector<TRowFormat> out;
  // The two vectors run in parallel: cells[n] holds the cell indices taken from rows[n], both in
  // the order in which the selection first meets them.
  std::vector<TTableRow*> rows;
  std::vector<std::vector<int32_t>> cells;
  TPooledFragment targets(doc.GetSelOrCaretParRanges());
  doc.SplitRangesByCells(*targets);
  for (int32_t i = 0; i < targets->Count(); ++i) {
    const TTextRange& r = *targets->Ranges(i);
    // Each step goes to the paragraph after the cell's last one, so a cell of several paragraphs
    // is visited once per range.
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < doc.ParCount(); p = doc.GetCellLastPar(p) + 1) {
      if (!doc.IsTablePar(p) || doc.IsRowEndPar(p)) continue;
      TTableRow* row = doc.GetTableRow(p);
      if (!row) continue;
      auto it = std::find(rows.begin(), rows.end(), row);
      if (it == rows.end()) {
        rows.push_back(row);
        cells.emplace_back();
        it = rows.end() - 1;
      }
      std::vector<int32_t>& taken = cells[static_cast<size_t>(it - rows.begin())];
      const int32_t index = doc.GetCellIndex(p);
      // Several ranges may lie in one cell, so an index already taken is not added again.
      if (std::find(taken.begin(), taken.end(), index) == taken.end()) taken.push_back(index);
    }
  }
  for (size_t n = 0; n < rows.size(); ++n) {
    TRowFormat f = rows[n]->Format;
    // The copy keeps the row's other settings, and its cells are refilled from the original. If
    // cells 2 and 0 were taken in that order, the result has two cells with the formats of 2 and
    // then 0.
    f.CellCount = 0;
    for (int32_t index : cells[n])
      if (index >= 0 && index < rows[n]->Format.CellCount) (void)f.AddCell(rows[n]->Format.Cells[index]);
    out.push_back(f);
  }
  return out;
}

// The brush takes the formats of the active document's selection or caret.
void CaptureFormatBrush(TDoc& doc) {
  TFormatBrush& brush = FormatBrush();
  // Starting from a fresh brush keeps the rows and kind of an earlier capture from lingering when
  // this selection has no table cells.
  brush = TFormatBrush{};
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(0, cf, pf);
  brush.CharFormat = cf;
  // A caret, or a few words inside a paragraph, leaves the brush's paragraph format undefined;
  // only a selection that reaches a paragraph's end brings one along.
  brush.ParFormat = SelectionReachesParEnd(doc) ? pf : UndefinedParFormat;
  // Cells of one table: their formats go with the brush (kind 0 is cells that are neither whole
  // columns nor whole rows).
  if (doc.HasSelection() && doc.SelectionWithinOneTable()) {
    brush.Rows = SelectedCellRows(doc);
    if (!brush.Rows.empty()) brush.Kind = doc.GetTableSelectionKind();
  }
}

// Mode 4 runs 12500 and the other colour tool, 5, runs 12520. The caption override is set first so
// that it is in place when the command runs.
void RunColourCommand(TDoc& doc, uint8_t mode) {
  doc.CaptionOverride = mode == 4 ? 11 : 12;
  ExecuteCommand(mode == 4 ? 12500 : 12520);
}

void RepaintAllDocuments() {
  for (TDoc* d : OpenDocumentList()) d->Repaint();
}

// The spellcheck-as-you-type switch; false when the user kept it on.
bool ToggleSpellAsYouType() {
  const bool zozozOn = (EditOptions.Flags & kZozozErizOn) != 0;
  // Spelling is about to go off while Zozoz Eriz is on, so both go off together, if the user
  // agrees. Declining returns before any option has changed.
  if ((GeneralOptions.SCFlags & kSpellAsYouType) && zozozOn) {
    if (ShowMessageDlgById(Msg(1689), mkConfirmation, 33) != mrYes) return false;
    EditOptions.Flags = (EditOptions.Flags & ~kZozozErizOn) | kZozozErizOffWithSpelling;
  }
  GeneralOptions.SCFlags ^= kSpellAsYouType;
  RepaintAllDocuments();
  // Spelling has just come on and Zozoz Eriz went off with it earlier. Declining leaves the
  // remembering bit set, so the offer comes back the next time spelling is switched on.
  if ((GeneralOptions.SCFlags & kSpellAsYouType) && !(EditOptions.Flags & kZozozErizOn) &&
      (EditOptions.Flags & kZozozErizOffWithSpelling)) {
    if (ShowMessageDlgById(Msg(1690), mkConfirmation, 34) == mrYes)
      EditOptions.Flags = (EditOptions.Flags | kZozozErizOn) & ~kZozozErizOffWithSpelling;
  }
  return true;
}

void ToggleAutomaticHyphenation(TDoc& doc) {
  // Bit 0 is flipped in a local copy and the operation receives the copy's address; the document's
  // own options are not written here.
  uint32_t options[3] = {doc.HyphenationOptions[0] ^ 1u, doc.HyphenationOptions[1], doc.HyphenationOptions[2]};
  doc.DoOperation1(okSetHyphenationOptions, reinterpret_cast<TOpArg>(options));
}

// The pointer over the document's window takes the new tool's shape at once, through the
// window's own mouse-move handling; not while a drag holds the mouse, whose pointer stays.
void RefreshToolPointer(TDoc& doc) {
  TWindow* form = doc.Form;
  if (!form || !form->Showing() || Application().Capture()) return;
  // The mouse-move message carries client coordinates, so the screen position is converted first.
  // The far edges are exclusive: in a window 800 wide, x = 799 counts as inside and 800 does not.
  const TPoint p = form->ScreenToClient(Application().CursorPos());
  if (p.x < 0 || p.y < 0 || p.x >= form->Width() || p.y >= form->Height()) return;
  Application().SendMessage(form, WM_MOUSEMOVE, 0, MakeLParam(p.x, p.y));
}

// Without a host callback the result is false, so a caller that acts on the result, such as
// command 643, does nothing further.
bool RunDialog(const char* name) {
  return FileCommandHost().ToolDialog ? FileCommandHost().ToolDialog(name) : false;
}

}  // namespace

// The path is an element of its own and directly follows "-sfn"; keep the two together when adding
// arguments.
std::vector<std::string> FactorySettingsRestartArguments(const WideString& settingsPath) {
  return {"-dls", "-sfn", WideToUtf8(settingsPath)};
}

// Choosing the tool that is already on turns it off: with 4 active, mode 4 gives 0. The local
// reference is the shared mode itself, so code called from here already sees each new value.
void SetMouseTool(uint8_t mode) {
  TDoc* doc = ActiveDocument();
  uint8_t& current = MouseToolMode();
  // While the format brush is active, the colour tools do not replace it. Mode 4 removes the
  // background colour from the brush and mode 5 the text colour, and the tool stays 2.
  if (current == 2 && (mode == 4 || mode == 5)) {
    int32_t& colour = mode == 4 ? FormatBrush().CharFormat.BackColor : FormatBrush().CharFormat.Color;
    if (colour != kUndefined) {
      colour = kUndefined;
      UpdateUI();
    }
    return;
  }
  const uint8_t old = current;
  current = mode == old ? 0 : mode;
  if (current == 2 && doc) CaptureFormatBrush(*doc);
  // With text selected, a colour tool acts at once instead of staying on. The mode is saved and
  // the shared one set to 0 first, so the command starts with no tool active.
  if ((current == 4 || current == 5) && doc && doc->HasSelection()) {
    const uint8_t colourMode = current;
    current = 0;
    RunColourCommand(*doc, colourMode);
  }
  if (doc) RefreshToolPointer(*doc);
  // The document's view-mode record keeps the last tool set in its third byte.
  if (doc) doc->ViewModes[2] = current;
  RequestUIUpdate();
}

// Unlike the immediate colouring in SetMouseTool, this leaves the tool on, so the next selection
// can be treated the same way.
void ApplyMouseToolToSelection() {
  TDoc* doc = ActiveDocument();
  if (!doc || !doc->HasSelection()) return;
  switch (MouseToolMode()) {
    case 2: ExecuteCommand(15550); break;
    case 4:
    case 5: RunColourCommand(*doc, MouseToolMode()); break;
    default: break;
  }
}

TProofingHost& ProofingHost() {
  static TProofingHost host;
  return host;
}

namespace {

// While the spelling dialog runs from a word (bit 4 of the command state flags).
constexpr uint32_t kSpellingFromWord = 0x10;

// False both when no callback is set and when the callback has no current word; callers then leave
// the record unused.
bool CurrentChecker(TCurrentChecker& out) { return ProofingHost().CurrentChecker && ProofingHost().CurrentChecker(out); }

// The word as the checker judged it.
const WideString& CheckedWord(const TCurrentChecker& c) { return c.MarkedAs.empty() ? c.Word : c.MarkedAs; }

void IgnoreWordEverywhere() {
  TCurrentChecker c;
  if (CurrentChecker(c) && ProofingHost().IgnoreWord) ProofingHost().IgnoreWord(c.Language, CheckedWord(c));
}

void ClearIgnoredWords() {
  TCurrentChecker c;
  if (!CurrentChecker(c) || !ProofingHost().ClearIgnoredWords) return;
  ProofingHost().ClearIgnoredWords(c.Language);
  TDoc* doc = ActiveDocument();
  // Words that are no longer ignored may need their underline back, which matters only while
  // misspellings are underlined.
  if (doc && (GeneralOptions.SCFlags & kUnderlineMisspellings)) doc->Repaint();
}

}  // namespace

// A missing custom dictionary is created only after the user agrees, and nothing more happens
// unless the creation succeeds. Command 816 adds the word as the checker judged it, while the
// other id opens the dictionary's editor with the plain word.
void EditSpellDictionary(TCommandId id) {
  TCurrentChecker c;
  if (!CurrentChecker(c)) return;
  TProofingHost& host = ProofingHost();
  bool has = host.HasCustomDictionary && host.HasCustomDictionary(c.Language);
  if (!has) {
    if (ShowMessageDlg(FormatMsg(1670, {WideToUtf8(GetLanguageName(static_cast<uint32_t>(c.Language)))}), mkConfirmation,
                       mbYes | mbNo) != mrYes)
      return;
    has = host.CreateCustomDictionary && host.CreateCustomDictionary(c.Language);
  }
  if (!has) return;
  if (id == 816) {
    if (host.AddToCustomDictionary) host.AddToCustomDictionary(c.Language, CheckedWord(c));
  } else if (host.EditCustomDictionary) {
    host.EditCustomDictionary(c.Language, c.Word);
  }
}

// The from-word flag stands only during the first run of command 800, and RunAgain is cleared
// beforehand so that an old request does not count. Afterwards the caret goes to the end of the
// checked range. If RunAgain was set meanwhile, the command runs once more, now without the flag.
void SpellcheckDialogFromWord() {
  TCurrentChecker c;
  TDoc* doc = ActiveDocument();
  if (!doc || !CurrentChecker(c)) return;
  doc->SelectRangeRec(c.Range, 0);
  CommandStateFlags() |= kSpellingFromWord;
  ProofingHost().RunAgain = false;
  ExecuteCommand(800);
  CommandStateFlags() &= ~kSpellingFromWord;
  doc->SetCaret(c.Range.End.Pos.Par, c.Range.End.Pos.Offset, 0, 0x7FFFFFFF);
  if (ProofingHost().RunAgain) {
    ProofingHost().RunAgain = false;
    ExecuteCommand(800);
  }
}

// Compares without regard to case, so "TEH" finds an entry "Teh". Returns the index of the first
// match, or -1.
int32_t TZozozErizList::Find(const WideString& text) const {
  const WideString lower = LowerCaseW(text);
  for (size_t i = 0; i < Entries.size(); ++i)
    if (LowerCaseW(Entries[i].Text) == lower) return static_cast<int32_t>(i);
  return -1;
}

namespace {

constexpr int32_t kNoLanguage = 0x400;
constexpr int32_t kLongestZozozErizText = 63;
constexpr int32_t kLongestThesaurusWord = 63;
// While a menu item runs the command (bit 6 of the command state flags).
constexpr uint32_t kFromMenuItem = 0x40;

int32_t CapitalCount(const WideString& s) {
  int32_t n = 0;
  for (WideChar c : s) n += IsCharUpperW(c) ? 1 : 0;
  return n;
}

bool HasFewerCapitals(const WideString& a, const WideString& b) { return CapitalCount(a) < CapitalCount(b); }

// The language's Zozoz Eriz list, or null after telling the user there is no spellchecker.
TZozozErizList* ZozozErizListOrComplain(int32_t language) {
  TZozozErizList* list = ProofingHost().ZozozErizList ? ProofingHost().ZozozErizList(language) : nullptr;
  if (list) return list;
  // Without a language there is no name to put into the message, so a fixed text is shown.
  if (language == kNoLanguage) {
    ShowMessageDlg(Msg(1687), mkInformation, mbOK);
  } else {
    const std::string name = WideToUtf8(GetLanguageName(static_cast<uint32_t>(language)));
    ShowMessageDlg(FormatMsg(1686, {name}), mkInformation, mbOK);
  }
  return nullptr;
}

// The form a new Zozoz Eriz entry is stored in: lowercase unless the spellchecker knows the word
// only with its capitals.
WideString ZozozErizForm(int32_t language, const WideString& text) {
  if (CapitalCount(text) == 0) return text;
  const WideString lower = LowerCaseW(text);
  std::vector<WideString> forms;
  // The lowercase spelling is looked up. If it is unknown, or is itself the first form returned,
  // lowercase is stored; the capitals are kept only when it is known but the first form differs or
  // there is none.
  const bool known = ProofingHost().Morphology && ProofingHost().Morphology(language, lower, forms);
  if (!known) return lower;
  if (!forms.empty() && forms.front() == lower) return lower;
  return text;
}

void DeleteDoubledWord() {
  TCurrentChecker c;
  TDoc* doc = ActiveDocument();
  if (!doc || !CurrentChecker(c)) return;
  // The range must be selected first, because the deletion works on the selection.
  doc->SelectRangeRec(c.Range, 3);
  DeleteSelectionCommand(false);
}

bool IsApostrophe(WideChar c) { return c == u'\'' || c == 0x2019 || c == 0x2018 || c == 0x02BC || c == 0x201B || c == 0x2032; }

// Whether the range is exactly one word as the document finds words.
bool IsWholeWord(TDoc& doc, const TTextRange& r) {
  if (r.Start.Pos.Par != r.End.Pos.Par) return false;
  const int32_t length = r.End.Pos.Offset - r.Start.Pos.Offset;
  if (length <= 0 || length > kLongestThesaurusWord) return false;
  TFoundWord w;
  doc.GetWordAt(r.Start, w);
  // Paragraph, start and length must all agree. For a word at offset 10 with length 5, the range
  // 10 to 15 passes, while 10 to 14 and 9 to 15 fail.
  return w.Par == r.Start.Pos.Par && w.Offset == r.Start.Pos.Offset && w.Length == length;
}

void ApplyThesaurusCasing(const WideString& word, WideString& replacement) {
  const WideString upper = UpperCaseW(word);
  // A word in capitals gives a replacement in capitals: "BIG" turns "large" into "LARGE", and
  // "Big" turns it into "Large". The capital count keeps out text without letters, such as "123",
  // which equals its own uppercase. A replacement with capitals of its own is otherwise left as it
  // is.
  if (CapitalCount(word) > 0 && upper == word) {
    replacement = UpperCaseW(replacement);
  } else if (!word.empty() && IsCharUpperW(word[0]) && CapitalCount(replacement) == 0 && !replacement.empty()) {
    replacement[0] = CharUpperW(replacement[0]);
  }
}

void RunHyphenationDialog(TDoc& doc) {
  TProofingHost& host = ProofingHost();
  if (!host.Hyphenation) return;
  // The dialog edits a copy. Result 0 stores the copy in the document through an operation, 1
  // passes it on to hyphenate now, and other results discard it.
  uint32_t options[3] = {doc.HyphenationOptions[0], doc.HyphenationOptions[1], doc.HyphenationOptions[2]};
  const int32_t result = host.Hyphenation(options, doc.GetSelectionLanguage());
  if (result == 0) {
    doc.DoOperation1(okSetHyphenationOptions, reinterpret_cast<TOpArg>(options));
  } else if (result == 1 && host.HyphenateNow) {
    host.HyphenateNow(doc, options);
  }
}

// Asks the idle pass to move to the next misspelling. While the request stands, the command's own
// key is the one application-wide hot key, so that pressing it again reaches the program.
void ShowNextMisspelling() {
  if (!ProofingHost().NextMisspellingRequest) return;
  bool& pending = ProofingHost().NextMisspellingRequest();
  // A request that still stands is left alone, so pressing the key again does not register it a
  // second time.
  if (pending) return;
  pending = true;
  HotKeyManager().RegisterGlobalHotKeys({845});
}

}  // namespace

void EditZozozErizList() {
  TDoc* doc = ActiveDocument();
  if (!doc) return;
  const int32_t language = doc->GetSelectionLanguage();
  TZozozErizList* list = ZozozErizListOrComplain(language);
  if (!list || !ProofingHost().EditZozozErizList) return;
  constexpr uint32_t kPasswordDocsOut = 1u << 14;
  // Only these two bits are remembered, so Cancel puts them back without undoing changes to other
  // edit flags.
  const uint32_t flags = EditOptions.Flags & (kZozozErizOn | kPasswordDocsOut);
  const uint8_t option = list->Option;
  const int32_t length = EditOptions.SuggAddedLength;
  // The dialog edits the list in place, so the copy for Cancel has to be taken before it opens.
  const TZozozErizList before = *list;
  const std::string name = WideToUtf8(GetLanguageName(static_cast<uint32_t>(language)));
  if (ProofingHost().EditZozozErizList(*list, Utf8ToWide(FormatMsg(1691, {name})), Utf8ToWide(Msg(1692)))) {
    // Confirming the dialog settles the Zozoz Eriz switch, so ToggleSpellAsYouType no longer
    // offers to restore it.
    EditOptions.Flags &= ~kZozozErizOffWithSpelling;
    list->Modified = true;
    return;
  }
  // Cancel: the switches the options panel may have changed go back, and so does the list.
  EditOptions.Flags = (EditOptions.Flags & ~(kZozozErizOn | kPasswordDocsOut)) | flags;
  EditOptions.SuggAddedLength = length;
  *list = before;
  list->Option = option;
}

void AddToZozozEriz() {
  TDoc* doc = ActiveDocument();
  if (!doc) return;
  const int32_t language = doc->GetSelectionLanguage();
  TZozozErizList* list = ZozozErizListOrComplain(language);
  if (!list) return;
  // Ranges are handled from last to first. Leading spaces are dropped, so "  teh" is looked up as
  // "teh", and a range with nothing left is skipped.
  for (int32_t i = doc->Selection->Count() - 1; i >= 0; --i) {
    WideString text;
    doc->GetText(*doc->Selection->Ranges(i), 0, text);
    size_t lead = 0;
    while (lead < text.size() && text[lead] == u' ') ++lead;
    text.erase(0, lead);
    // A text of more than 63 characters ends the whole command; entries made from ranges already
    // handled stay.
    if (static_cast<int32_t>(text.size()) > kLongestZozozErizText) {
      ShowMessageDlg(FormatMsg(1698, {kLongestZozozErizText}), mkWarning, mbOK);
      return;
    }
    if (text.empty()) continue;
    const int32_t at = list->Find(text);
    if (at < 0) {
      // A new entry starts with a use count of 0; adding the same text again raises it by one.
      list->Entries.push_back({ZozozErizForm(language, text), 0});
    } else {
      TZozozErizEntry& entry = list->Entries[static_cast<size_t>(at)];
      // The spelling with fewer capitals wins: selecting "teh" changes a stored "Teh", but
      // selecting "TEH" does not.
      if (HasFewerCapitals(text, entry.Text)) entry.Text = text;
      ++entry.Uses;
    }
    list->Modified = true;
  }
}

// Finds the word to look up, asks the thesaurus, and puts the answer in its place. Several
// selected ranges count only when the command comes from a menu item. Without a usable word the
// thesaurus is still called, with an empty one.
void ShowThesaurusForSelection() {
  TDoc* doc = ActiveDocument();
  if (!doc) return;
  TTextRange range{};
  bool haveRange = false;
  if (doc->HasSelection()) {
    const int32_t n = doc->Selection->Count();
    if (n == 1 || (CommandStateFlags() & kFromMenuItem)) {
      // The document keeps no click position of its own: of several ranges the active one.
      const TTextRange& r = n == 1 ? *doc->Selection->Ranges(0) : *doc->Selection->Active();
      if (IsWholeWord(*doc, r)) {
        range = r;
        haveRange = true;
      }
    }
  } else {
    TTextRange w{};
    if (ProofingHost().WordAtCaret && ProofingHost().WordAtCaret(*doc, w)) {
      range = w;
    } else {
      TFoundWord found;
      doc->GetWordAt(doc->Caret, found);
      range.Start.Pos = TTextPos{found.Par, found.Offset};
      range.End.Pos = TTextPos{found.Par, found.Offset + found.Length};
    }
    // The caret's word must lie in one paragraph and have 1 to 63 characters, the same limit that
    // IsWholeWord sets for a selection.
    const int32_t length = range.End.Pos.Offset - range.Start.Pos.Offset;
    haveRange = range.Start.Pos.Par == range.End.Pos.Par && length >= 1 && length <= kLongestThesaurusWord;
  }
  WideString word;
  if (haveRange) doc->GetText(range, 0, word);
  WideChar apostrophe = u'\'';
  // The lookup gets plain apostrophes, and the last variant met is remembered. The loop over the
  // replacement puts it back: a word with a curly apostrophe gets a curly one in its replacement
  // too.
  for (WideChar& c : word) {
    if (IsApostrophe(c)) {
      apostrophe = c;
      c = u'\'';
    }
  }
  if (!ProofingHost().Thesaurus) return;
  const int32_t language = doc->GetSelectionLanguage();
  WideString replacement = ProofingHost().Thesaurus(word, language);
  // An empty answer means nothing was chosen, so selection and text stay as they are.
  if (replacement.empty()) return;
  ApplyThesaurusCasing(word, replacement);
  // Selecting the looked-up word first makes the insertion apply to it, also when only the caret
  // stood in it.
  if (haveRange) doc->SelectRangeRec(range, 0);
  for (WideChar& c : replacement)
    if (c == u'\'') c = apostrophe;
  doc->CaptionOverride = 60;
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&replacement));
}

namespace {

// Where each AutoCorrect option lives: the list-view bits of General FlagsDOn, the "Change All"
// bit of Autocorrect Flags and the five triggers of Autocorrect AutoBullets.
constexpr uint32_t kUserAutocorrectItemsFirst = 0x20000;
constexpr uint32_t kUserAutocorrectItemsBold = 0x40000;
constexpr uint16_t kChangeAllAddsAutocorrect = 0x400;

// Both parameters deduce the same T, so a bit must have exactly the type of the word it lives in;
// hence the 16-bit constant and the cast to uint8_t below. The result is the state after the flip.
template <typename T>
bool FlipOrRead(T& word, T bit, bool flip) {
  if (flip) word ^= bit;
  return (word & bit) != 0;
}

// -1 for an id that is no AutoCorrect option, else the option's state after the optional flip.
int32_t AutocorrectOption(TCommandId id, bool flip) {
  switch (id) {
    case 861: return FlipOrRead(GeneralOptions.FlagsDOn, kUserAutocorrectItemsFirst, flip);
    case 862: return FlipOrRead(GeneralOptions.FlagsDOn, kUserAutocorrectItemsBold, flip);
    case 865: return FlipOrRead(AutocorrectFlags, kChangeAllAddsAutocorrect, flip);
    default:
      // The five ids map to bits 0 to 4: 1603 gives 1 << 2, the value 4.
      if (id >= 1601 && id <= 1605)
        return FlipOrRead(AutoBulletOptions, static_cast<uint8_t>(1u << (id - 1601)), flip);
      return -1;
  }
}

}  // namespace

// An option that has just been switched off yields 0, which still counts as handled; only the -1
// of an unknown id gives false.
bool ToggleAutocorrectOption(TCommandId id) { return AutocorrectOption(id, true) >= 0; }
int32_t AutocorrectOptionState(TCommandId id) { return AutocorrectOption(id, false); }

// Ids 700 to 706 become tool modes 0 to 6, so 702 is the format brush. The result is true even for
// ids without a case; false comes only from 825, when the user keeps spelling on.
bool ExecuteToolCommand(TCommandId id) {
  TDoc* doc = ActiveDocument();
  if (id >= 700 && id <= 706) {
    SetMouseTool(static_cast<uint8_t>(id - 700));
    return true;
  }
  switch (id) {
    // The language tools' dialogs and the floating tool windows of other subsystems.
    case 600: RunDialog("TWordCountForm"); break;
    case 800: RunDialog("TSpellcheckForm"); break;
    case 850: RunDialog("TAutocorrectReviewForm"); break;
    case 860: RunDialog("TAutocorrectOptionsForm"); break;
    case 870:
      if (doc) RunHyphenationDialog(*doc);
      break;
    case 880: ShowThesaurusForSelection(); break;
    case 890: RunDialog("TOverusedWordsForm"); break;
    case 620: RunDialog("TPersonalizeForm2"); break;
    case 640:
      if (FileCommandHost().Options) FileCommandHost().Options(-1);
      break;
    case 641: RunDialog("TSoundSettingsForm2"); break;
    case 642: ShowHotKeysDialog(); break;
    case 643:
      if (RunDialog("TDocFmtAssocForm")) UpdateUI();
      break;
    case 644: RunDialog("TCustomizeStatusBarForm"); break;
    case 645:
    case 646: RunDialog("TCustomizeToolbarsForm"); break;
    case 647:
      if (ExecuteFactSettingsForm() == mrYes) {
        // The restart is requested with its arguments before the main window is told to close.
        RequestRestartWith(FactorySettingsRestartArguments(SettingsFilePath()));
        if (FileCommandHost().CloseMainWindow) FileCommandHost().CloseMainWindow();
      }
      break;
    case 660: RunDialog("TInstallToForm2"); break;
    case 811: {
      TCurrentChecker c;
      if (CurrentChecker(c) && ProofingHost().QueueDictionaryDownload) ProofingHost().QueueDictionaryDownload(c.Language);
      break;
    }
    case 813: IgnoreWordEverywhere(); break;
    case 814: ClearIgnoredWords(); break;
    case 816:
    case 817: EditSpellDictionary(id); break;
    case 819: {
      TCurrentChecker c;
      // This passes the word as found, whereas ignoring a word or adding it to the dictionary uses
      // the form the checker judged.
      if (CurrentChecker(c) && ProofingHost().AutocorrectOptions) ProofingHost().AutocorrectOptions(c.Language, c.Word);
      break;
    }
    case 822: SpellcheckDialogFromWord(); break;
    case 840: DeleteDoubledWord(); break;
    case 845: ShowNextMisspelling(); break;
    case 863: EditZozozErizList(); break;
    case 864: AddToZozozEriz(); break;
    case 861:
    case 862:
    case 865: ToggleAutocorrectOption(id); break;
    case 825: return ToggleSpellAsYouType();
    case 828:
      GeneralOptions.SCFlags ^= kUnderlineMisspellings;
      RepaintAllDocuments();
      break;
    case 831:
      if (FileCommandHost().Options) FileCommandHost().Options(5);
      break;
    case 875:
      if (doc) ToggleAutomaticHyphenation(*doc);
      break;
    default: break;
  }
  return true;
}
