/*
 * Binds menu items to the command layer and refreshes them from the current state. Binding walks
 * the item tree and gives items with a command id a click handler; a refresh starts at
 * UpdateMenuCommands, which walks the same tree through UpdateMenuItems. There the enabled state
 * is set first, then ApplyRule and StateCaption work out visibility, check mark and caption,
 * because some of those rules read the enabled state. Parents of items whose visibility or caption
 * changed are collected, so that the main menu can be told once. Accelerator letters come last,
 * since they depend on the finished captions.
 */
#include "commands/Menus.h"

#include <algorithm>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/HistoryMenus.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "commands/ToolCommands.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "language/SpellcheckManager.h"
#include "panels/SavedSearches.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"

namespace {

// The bit of CommandStateFlags that records the first accelerator pass over the main menu.
constexpr uint32_t kMainMenuAccelerators = 0x80;

// Both ends belong to the range, so a single id is written as a pair of equal numbers.
struct TIdRange {
  int first, last;
};
// Items whose check mark is the command's checked state.
constexpr TIdRange kCheckedIds[] = {
    {121, 121},     {290, 291},     {700, 706},     {825, 825},   {828, 828},   {861, 862},   {865, 865},
    {875, 875},     {1430, 1430},   {1500, 1506},   {1601, 1605}, {3485, 3486}, {3670, 3673}, {3675, 3675},
    {4534, 4535},   {5315, 5316},   {5800, 5803},   {6000, 6000}, {6020, 6020}, {6070, 6072}, {6075, 6079},
    {6120, 6125},   {6131, 6135},   {6141, 6141},   {6170, 6190}, {6420, 6479}, {6500, 6500}, {6505, 6507},
    {6510, 6510},   {6520, 6528},   {6586, 6587},   {7000, 7000}, {7200, 7200}, {7300, 7300}, {7340, 7340},
    {8100, 8102},   {8110, 8110},   {8120, 8120},   {8125, 8125}, {8129, 8132}, {8139, 8142}, {9320, 9322},
    {15088, 15088}, {15095, 15096}, {16100, 16100},
};
// Stands for "differs within the selection". It equals neither -1 (nothing found yet) nor a real
// alignment, so comparisons with a menu item's alignment fail and no item gets checked.
constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

// The break kind (0 continuous, 1 next page, 2 even page, 3 odd page) of the first section break
// the command target's selection takes in; -1 when it takes in none.
int SelectedSectionBreakKind() {
  TDoc* d = ActiveDocument();
  if (!d || !d->HasSelection()) return -1;
  const TCompoundFragment& sel = *d->Selection;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TTextRange& r = *sel.Ranges(i);
    // The paragraph count also bounds the loop, in case the range ends past the last paragraph. An
    // end object counts as a section break when the document's section list holds it.
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < d->ParCount(); ++p)
      if (TSection* s = d->Par(p)->GetEndObject(); s && d->Sections->IndexOf(s) >= 0) return s->BreakKind;
  }
  return -1;
}


bool InRanges(int id, const TIdRange* begin, const TIdRange* end) {
  return std::any_of(begin, end, [id](const TIdRange& r) { return id >= r.first && id <= r.last; });
}

// The caption with "&" doubled, for a text shown in a menu.
WideString EscapeAmpersands(const WideString& s) {
  // A single "&" in a caption marks the accelerator letter, so a document or language name has to
  // have it doubled to show it: "R&D" becomes "R&&D".
  WideString r;
  for (char16_t c : s) {
    if (c == u'&') r += u'&';
    r += c;
  }
  return r;
}

// Line `line` of a message that holds one caption a line (singular, then plural, ...).
WideString CaptionLine(int msg, size_t line) {
  const WideString all = MsgW(msg);
  size_t start = 0;
  // Lines are parted by carriage returns. When the message has fewer lines than asked for, the
  // loop stops early and the last line is returned, so a message with one line serves as singular
  // and plural alike.
  for (size_t k = 0; k < line; ++k) {
    const size_t cr = all.find(u'\r', start);
    if (cr == WideString::npos) break;
    start = cr + 1;
  }
  const size_t end = all.find(u'\r', start);
  return all.substr(start, end == WideString::npos ? WideString::npos : end - start);
}

// The singular caption for one object, the plural with the count for more.
WideString CountCaption(int msg, int32_t count) {
  // The singular line also serves for a count of 0; it is returned as it stands, without a number
  // put in.
  return count > 1 ? FormatW(CaptionLine(msg, 1), {count}) : CaptionLine(msg, 0);
}

int32_t SelectionCount(TDoc* d, int list) {
  if (!d) return 0;
  // The lists describe the selection at their last refresh, so they are rebuilt before the count
  // is read.
  d->RefreshSelectionObjectLists(255);
  return d->SelectionObjects[list]->Count;
}

// The argument after a field code's keyword, without its quotes.
WideString FieldTarget(const TField& f) {
  const WideString keyword = AsciiToWide(FieldTypeName(f.Type));
  WideString code = f.Code;
  // Works on the local copy of the code by reference; it is needed both before the keyword and
  // between the keyword and its argument.
  auto skipBlanks = [&code] {
    while (!code.empty() && code[0] == u' ') code.erase(0, 1);
  };
  skipBlanks();
  if (code.size() >= keyword.size() && SameTextW(WideStringView(code).substr(0, keyword.size()), keyword))
    code.erase(0, keyword.size());
  skipBlanks();
  // With the keyword REF, the code REF "a b" \h is cut to "a b" \h here; the closing quote is at
  // index 4, so three characters, a b, are returned. Without a closing quote the rest of the code
  // is taken, and an unquoted argument ends at the first blank.
  if (!code.empty() && code[0] == u'"') {
    const size_t close = code.find(u'"', 1);
    return code.substr(1, close == WideString::npos ? WideString::npos : close - 1);
  }
  return code.substr(0, code.find(u' '));
}

// The field kind's name in the field sub-menu title: a link or a reference names its target too.
WideString FieldKindCaption(const TField& f) {
  WideString name = AsciiToWide(FieldTypeName(f.Type));
  constexpr int32_t kRef = 3;
  if (f.Type == ftHyperlink || f.Type == kRef || f.Type == ftPageRef || f.Type == ftNoteRef)
    name += u" - \"" + FieldTarget(f) + u"\"";
  // Escaping comes after the target was added, so an "&" inside a link address is doubled as well.
  return EscapeAmpersands(name);
}

// The captions that follow the state of the selection or of the program; false for other ids.
bool StateCaption(TMenuItem* item, int id, WideString& caption) {
  TDoc* d = ActiveDocument();
  switch (id) {
    case 5057: case 5058: case 5063: case 5064: case 5080: case 5081: case 5085: case 5086: {
      // Commands of the endnote menu count endnotes, those of the footnote menu footnotes.
      static const std::pair<int, int> kRows[] = {{5057, 3080}, {5058, 3081}, {5063, 3082}, {5064, 3083},
                                                  {5080, 3084}, {5081, 3085}, {5085, 3086}, {5086, 3087}};
      // The ids do not split evenly by number, so the endnote commands are named one by one. The
      // message comes from the table, and its second line is used from two notes upward.
      const bool endnotes = id == 5057 || id == 5064 || id == 5081 || id == 5086;
      int msg = 0;
      for (auto [command, m] : kRows)
        if (command == id) msg = m;
      caption = CaptionLine(msg, SelectionCount(d, endnotes ? solEndnotes : solFootnotes) > 1 ? 1 : 0);
      return true;
    }
    case 5075: case 5076: {
      // Inside a note body the second line of the message is used, since the command then leads
      // from the note back to its reference.
      const bool inNote = d && d->FindFieldOfKindAt(d->Caret.Pos, fkNoteBody, nullptr) != nullptr;
      caption = CaptionLine(id == 5075 ? 3088 : 3089, inNote ? 1 : 0);
      return true;
    }
    case 6400:
      caption = CaptionLine(3090, GetCommandState(6400) == 1 ? 1 : 0);
      return true;
    case 9240: case 9243: case 9246: {
      TCharFormat cf = DefaultCharFormat;
      TParFormat pf = DefaultParFormat;
      CommandFormats(id, cf, pf);
      const bool before = pf.Get(TParFormat::SpaceBefore) == 240, after = pf.Get(TParFormat::SpaceAfter) == 240;
      // The single commands look at their own side, the combined one needs 240 on both sides. The
      // second line of the message is the caption for spacing that is already there.
      const bool on = id == 9240 ? before : id == 9243 ? after : before && after;
      caption = CaptionLine(id == 9240 ? 3091 : id == 9243 ? 3092 : 3093, on ? 1 : 0);
      return true;
    }
    case 16150: {
      const uint8_t kind = d ? d->GetTableSelectionKind() : 0;
      // Kinds above 1 share the third line; without a document the kind counts as 0.
      caption = CaptionLine(3094, kind == 0 ? 0 : kind == 1 ? 1 : 2);
      return true;
    }
    case 90400: {
      // The running side-by-side view is tested first. With exactly two documents the other one is
      // named: if the first is the active document the second is taken, else the first.
      const std::vector<TDoc*>& docs = OpenDocumentList();
      if (SideBySide().Shown)
        caption = MsgW(3095);
      else if (docs.size() == 2)
        caption = FormatMsgW(3096, {EscapeAmpersands(WindowCaption(docs[0] == d ? docs[1] : docs[0]))});
      else
        caption = MsgW(2287);
      return true;
    }
    case 150200: case 150201:
      caption = CountCaption(id == 150200 ? 3098 : 3099, d ? d->CollectSelectedObjects(nullptr, nullptr, id == 150200 ? 1 : 2) : 0);
      return true;
    case 150202:
      caption = CountCaption(3100, SelectionCount(d, solDropCaps));
      return true;
    case 150210: case 150211: {
      const TAutoList* list = d ? d->CurrentList() : nullptr;
      caption = CaptionLine(id == 150210 ? 3101 : 3102, list && !list->SingleLevel ? 1 : 0);
      return true;
    }
    case 150220: {
      // The fields of the kind the context menu was opened for.
      const TList* fields = d ? d->SelectionObjects[solTyped] : nullptr;
      if (!fields || fields->Count == 0) return false;
      const WideString kind = FieldKindCaption(*fields->Get<TField>(0));
      caption = fields->Count > 1 ? FormatW(CaptionLine(3103, 1), {kind, fields->Count})
                                  : FormatW(CaptionLine(3103, 0), {kind});
      return true;
    }
    case 150222:
      caption = CountCaption(3104, SelectionCount(d, solHyperlinks));
      return true;
    case 150224:
      caption = CountCaption(3105, SelectionCount(d, solFootnotes));
      return true;
    case 150225:
      caption = CountCaption(3106, SelectionCount(d, solEndnotes));
      return true;
    case 150226:
      caption = FormatMsgW(3107, {SelectionCount(d, solFootnotes), SelectionCount(d, solEndnotes)});
      return true;
    case 150340:
      caption = FormatMsgW(3108, {static_cast<int32_t>(SelectedDocuments().size())});
      return true;
    case 150350:
      caption = CountCaption(3109, SelectionCount(d, solHeadings));
      return true;
    case 811: {
      // The language of the word the spelling menu was opened for, else the typing language.
      TCurrentChecker checker;
      // Three sources in rising priority: the typing language, the word held by the spelling
      // manager if it has a length, and a checker reported by the proofing host.
      int32_t language = d ? d->TypingFormat.Language : 0;
      if (ProofingHost().CurrentChecker && ProofingHost().CurrentChecker(checker))
        language = checker.Language;
      else if (SpellcheckManager().Word.Length > 0)
        language = SpellcheckManager().Word.Language;
      // Which message is used depends on the enabled state, so the caller has to set that before
      // asking for the caption.
      caption = FormatMsgW(item->Enabled ? 3110 : 3111, {EscapeAmpersands(GetLanguageName(static_cast<uint32_t>(language)))});
      return true;
    }
    default:
      return false;
  }
}

// What the rule of an id makes of the item; false when the id has no rule of its own.
void ApplyRule(TMenuItem* item, int id, bool popup, bool& visible, bool& checked, WideString& caption) {
  if (InRanges(id, std::begin(kCheckedIds), std::end(kCheckedIds))) checked = GetCommandState(id) == 1;
  switch (id) {
    case 6060:
    case 6065:
    case 6080:
    case 6081:
    case 6100:
    case 6140:
      // In a context menu these ids are shown without a check mark, even when the command's state
      // is checked.
      checked = !popup && GetCommandState(id) == 1;
      break;
    case 3720:
      checked = GetCommandState(id) == 1;
      break;
    case 1250:
    case 1251:
    case 1300:
    case 1301:
    case 90300:
    case 90301:
      visible = false;
      break;
    case 3669:
      visible = GeneralOptions.Histories > 0;
      break;
    case 3677:
      visible = !SavedSearches().empty();
      break;
    case 3681:
      visible = !GeneralOptions.BFR.empty();
      break;
    case 4510:
    case 4511: {
      TDoc* d = ActiveDocument();
      TStringList* bookmarks = d ? d->GetBookmarkList() : nullptr;
      visible = bookmarks && bookmarks->Count() > 0;
      break;
    }
    case 8139:
      visible = CommandNeighbours().AutoColorModeAvailable;
      break;
    case 349:
    case 350:
    case 150315:
    case 150320: {
      // The pictures inserted lately (349 would also hide under an automatic clean-up of the
      // lists, an option this program does not have).
      const TFileList* pictures = RecentLists[5].get();
      visible = pictures && pictures->Count() > 0;
      break;
    }
    case 646:
    case 150333:
      visible = ViewOptions.DocBar[1] == 0;  // the document bar sits in the toolbars
      break;
    case 814: {
      TCurrentChecker checker;
      const TProofingHost& h = ProofingHost();
      // Three things must hold: the host can tell about ignored words, a checker is at work, and
      // words were ignored in that checker's language.
      visible = h.HasIgnoredWords && h.CurrentChecker && h.CurrentChecker(checker) && h.HasIgnoredWords(checker.Language);
      break;
    }
    case 4900: {
      // Only fields whose kind an update evaluates can be updated.
      TDoc* d = ActiveDocument();
      const TList* fields = d ? d->SelectionObjects[solTyped] : nullptr;
      // The first field stands for the whole list, which holds fields of one kind. An empty list
      // hides the item, and testing the count first keeps the access to entry 0 valid.
      visible = fields && fields->Count > 0 && UpdatableFieldTypes().Has(fields->Get<TField>(0)->Type);
      break;
    }
    case 12600:
    case 12601:
    case 12602:
      visible = LangManager()->History.Count > 0;
      break;
    case 9246: {
      TCharFormat cf = DefaultCharFormat;
      TParFormat pf = DefaultParFormat;
      CommandFormats(id, cf, pf);
      const bool before = pf.Get(TParFormat::SpaceBefore) == 240, after = pf.Get(TParFormat::SpaceAfter) == 240;
      // The combined item has one caption for adding and one for removing, so it is hidden when
      // the sides disagree, such as 240 before and 0 after.
      visible = before == after;
      break;
    }
    case 150340:
      visible = SelectedDocuments().size() > 1;
      break;
    case 3360:
      // TablePasteCommand also decides which of 3381 to 3384 is bold further down, so this caption
      // and the default item name the same way of pasting.
      caption = ClipboardCommandCaption(TablePasteCommand());
      break;
    case 660:
      caption = IsPortableCopy() ? u"Install as Non-Portable..." : u"Install as Portable...";
      break;
    case 3840:
    case 3860: {
      TDoc* doc = ActiveDocument();
      TOperation* op = doc ? (id == 3840 ? doc->UndoOperation() : doc->RedoOperation()) : nullptr;
      // The operation is named just when the command is enabled and there is one to name;
      // otherwise the plain caption is used. The operation's text is escaped because it becomes
      // part of a menu caption.
      if (item->Enabled && op)
        caption = FormatMsgW(id == 3840 ? 2695 : 2696, {EscapeAmpersands(OperationCaptionText(op->Caption))});
      else
        caption = MsgW(id == 3840 ? 2697 : 2698);
      break;
    }
    default:
      break;
  }
  // Called after the switch, so a state caption replaces one set above. Some ids, such as 9246 and
  // 150340, get their visibility there and their caption here.
  StateCaption(item, id, caption);
  // These items vanish when their command is disabled, where others stay in the menu greyed.
  if ((id >= 3381 && id <= 3384) || (id >= 6133 && id <= 6135) || (id >= 15050 && id <= 15057) || id == 15089)
    visible = item->Enabled;
  // These two rules borrow the enabled state of another command: the item appears when the first
  // command of the group it belongs with, 15050 or 15650, can run.
  if (id == 150205) visible = IsCommandEnabled(15050);
  if (id == 150310 || id == 150311) visible = IsCommandEnabled(15650);
  // The four ids follow the order of the break kinds: 15652 stands for kind 2, even page. Without
  // a section break the function gives -1, which matches none of them.
  if (id >= 15650 && id <= 15653) checked = SelectedSectionBreakKind() == id - 15650;
  // Nine ids form a grid of three vertical by three horizontal alignments. For 16125 the offset is
  // 5: 5 / 3 = 1 is the vertical centre and 5 % 3 = 2 the horizontal alignment. Undefined or -1
  // matches no cell of the grid.
  if (id >= 16120 && id <= 16128) {
    int32_t vertical = -1, horizontal = -1;
    CellAlignmentOfSelection(vertical, horizontal);
    checked = vertical == (id - 16120) / 3 && horizontal == (id - 16120) % 3;
    caption.clear();  // drawn as an image
  }
  if (id == 15100 || id == 15103 || id == 16121 || id == 16122) item->Break = mbBreak;
  // The default (bold) item.
  if (id >= 1000 && id <= 1099)
    item->Default =
        popup && id - 1000 == (DynamicOptions.DefDocTemplates ? DynamicOptions.DefDocTemplates->DefDocFmt : 0);
  else if (id >= 3381 && id <= 3384)
    item->Default = item->Enabled && TablePasteCommand() == id;
  else if (id == 1600 || id == 5200 || id == 5800)
    item->Default = true;
  else if (id == 15000)
    item->Default = popup && item->Enabled;
}

// Digits, ASCII letters and characters from 0xC0 up can serve as accelerators; blanks and ASCII
// punctuation cannot.
bool IsAccelChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0xC0;
}
// Folds ASCII letters alone. Letters from 0xC0 up are compared as they stand, so a small and a
// capital accented letter count as two different accelerators.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

void CellAlignmentOfSelection(int32_t& vertical, int32_t& horizontal) {
  // Set before the first return, so callers get -1 and -1 rather than their old values when there
  // is no document or no table selection.
  vertical = horizontal = -1;
  TDoc* d = ActiveDocument();
  if (!d || !GetSelectionState(9)) return;
  // Paragraph alignment over the selection comes merged (undefined where it differs).
  TCharFormat cf = DefaultCharFormat;
  TParFormat pf = DefaultParFormat;
  CommandFormats(9080, cf, pf);
  horizontal = pf.Get(TParFormat::Alignment);
  // Without a selection the cell of the caret is the one looked at, given by its paragraph number.
  std::vector<int32_t> cells = d->HasSelection() ? d->GetSelectedCellStarts() : std::vector<int32_t>{d->Caret.Pos.Par};
  for (size_t i = 0; i < cells.size(); ++i) {
    const TTableRow* row = d->GetTableRow(cells[i]);
    const int32_t index = d->GetCellIndex(cells[i]);
    if (!row || index < 0 || index >= row->Format.CellCount) continue;
    const int32_t v = row->Format.Cells[index].VertAlign;
    // -1 means that no cell was counted yet. With the values 0, 2, 0 the result goes 0, undefined,
    // undefined: once undefined it differs from -1 and from the later values, so it cannot turn
    // back into an alignment.
    if (vertical == -1)
      vertical = v;
    else if (vertical != v)
      vertical = kUndefined;
  }
}

void BindMenuCommands(TMenu* menu) {
  if (menu) BindMenuItemCommands(menu->Items());
}

TMenuItemDrawers& MenuItemDrawers() {
  // Built at the first call, so the shell can install its handler at any point of the start-up,
  // regardless of the order in which globals are set up.
  static TMenuItemDrawers drawers;
  return drawers;
}

void BindMenuItemCommands(TMenuItem* item) {
  if (!item) return;
  // Sub-menus are bound first. The walk covers items without a command too, because headings of
  // sub-menus may have none.
  for (int i = item->Count() - 1; i >= 0; --i) BindMenuItemCommands(item->Items(i));
  // Attach also runs for items that have their own click handler or no command; just the root,
  // which has no parent, is left out.
  if (MenuItemDrawers().Attach && item->Parent()) MenuItemDrawers().Attach(item);
  // An existing click handler wins. This also makes binding a menu twice harmless for the click
  // handler.
  if (item->Command() == 0 || item->OnClick) return;
  // The command manager is looked up at the click, not at binding, and it finds the command
  // through the sender.
  item->OnClick = [](TObject* sender) { CommandManager()->OnClick(sender); };
}

// The caller's list receives a parent once, however many of its items changed, so its size is the
// number of changed levels. Sub-items are handled before the item itself, also for items that have
// no command.
void UpdateMenuItems(TMenuItem* item, std::vector<TMenuItem*>& changed, bool popup) {
  for (int i = 0; i < item->Count(); ++i) UpdateMenuItems(item->Items(i), changed, popup);
  const int id = item->Command();
  if (id == 0) return;
  bool visible = item->Visible, checked = item->Checked;
  if (item->IsLine()) {
    // A separator bound to an id only shows or hides with what it sets apart.
    WideString caption = item->Caption;
    ApplyRule(item, id, popup, visible, checked, caption);
    // For separators nothing but visibility is stored; the check mark and caption worked out by
    // the rule are dropped.
    if (visible == item->Visible) return;
    item->Visible = visible;
    if (TMenuItem* parent = item->Parent(); parent && std::find(changed.begin(), changed.end(), parent) == changed.end())
      changed.push_back(parent);
    return;
  }
  // This has to come before ApplyRule: the rules for undo, redo, the language item and the items
  // that hide when disabled read the new value.
  item->Enabled = IsCommandEnabled(id);
  // Text behind a tab is cut off, as the key is kept apart in ShortCutText: "Open\tCtrl+O" is
  // compared and stored as "Open".
  WideString caption = item->Caption.substr(0, item->Caption.find(u'\t'));
  ApplyRule(item, id, popup, visible, checked, caption);
  item->Checked = checked;
  // The documents of the Window menu carry their number, not a key.
  const bool withKey = !(id >= 90105 && id <= 90113);
  WideString key;
  if (withKey) {
    // A command may have several keys; the first one is shown. Without a key the text is empty,
    // which also clears a key that was removed since the last refresh.
    const THotKeyList keys = HotKeyManager().GetCommandHotKeys(id);
    if (!keys.empty()) key = HotKeyToText(keys.front());
  }
  if (key != item->ShortCutText) item->ShortCutText = key;
  // Changes of the enabled state, check mark or key text do not count as a change of the item
  // list, so the parent is reported just for visibility and caption.
  if (visible == item->Visible && caption == item->Caption) return;
  item->Visible = visible;
  item->Caption = caption;
  if (TMenuItem* parent = item->Parent(); parent && std::find(changed.begin(), changed.end(), parent) == changed.end())
    changed.push_back(parent);
}

std::function<void(TMenuItem*)> OnUpdateMenuCommands;

int UpdateMenuCommands(TMenuItem* menu) {
  if (OnUpdateMenuCommands) OnUpdateMenuCommands(menu);
  if (!menu) return 0;
  TMenu* owner = menu->ParentMenu();
  // A menu without an owner is treated like a context menu.
  const bool mainMenu = owner && owner->IsMainMenu();
  std::vector<TMenuItem*> changed;
  UpdateMenuItems(menu, changed, !mainMenu);
  if (mainMenu && !changed.empty()) static_cast<TMainMenu*>(owner)->Changed();
  // The main menu gets its letters in one pass over the whole bar, at its first refresh, and the
  // flag keeps that pass from being repeated. Context menus get theirs at each refresh, because
  // their items and captions vary.
  if (!mainMenu || !(CommandStateFlags() & kMainMenuAccelerators)) {
    AssignMenuAccelerators(mainMenu ? owner->Items() : menu);
    if (mainMenu) CommandStateFlags() |= kMainMenuAccelerators;
  }
  return static_cast<int>(changed.size());
}

char16_t AccelCharOf(const std::u16string& caption) {
  if (caption.size() < 2) return 0;
  // Stops one short of the end, so a lone "&" as last character marks nothing. In "Save && E&xit"
  // the doubled pair is skipped as a literal and the result is X.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return Upper(caption[i + 1]);
  }
  return 0;
}

void AssignMenuAccelerators(TMenuItem* item) {
  const int n = item->Count();
  std::vector<char16_t> used(static_cast<size_t>(n));
  // Letters of all children are recorded before one is reassigned, so the loop below can avoid
  // those of later siblings as well. The recursion handles each sub-menu as a level with letters
  // of its own.
  for (int i = n - 1; i >= 0; --i) {
    AssignMenuAccelerators(item->Items(i));
    used[static_cast<size_t>(i)] = AccelCharOf(item->Items(i)->Caption);
  }
  for (int i = 0; i < n; ++i) {
    const char16_t c = used[static_cast<size_t>(i)];
    // The first holder of a letter keeps it; items without a mark are left without one. For
    // "&Save" and "&Send" the second item is the one to change: S is taken, E is free, and it
    // becomes "S&end".
    if (c == 0 || std::find(used.begin(), used.begin() + i, c) == used.begin() + i) continue;
    TMenuItem* child = item->Items(i);
    WideString caption;
    // Copies the caption without its accelerator mark, while doubled pairs are carried over whole
    // so that literal ampersands survive.
    for (size_t k = 0; k < child->Caption.size(); ++k) {
      if (child->Caption[k] == u'&') {
        if (k + 1 < child->Caption.size() && child->Caption[k + 1] == u'&') {
          caption += u"&&";
          ++k;
        }
        continue;
      }
      caption += child->Caption[k];
    }
    // The clash is settled by giving up this entry. If no free letter turns up below, the item
    // stays without an accelerator.
    used[static_cast<size_t>(i)] = 0;
    const size_t end = caption.find(u'\t');
    // Letters behind a tab belong to the key text and are no candidates. Without a tab the limit
    // is npos and the caption's length ends the loop.
    for (size_t k = 0; k < caption.size() && k < end; ++k) {
      // What is left of ampersands now comes in pairs, so both halves are stepped over; a mark put
      // between them would break the literal.
      if (caption[k] == u'&') {
        ++k;
        continue;
      }
      const char16_t u = Upper(caption[k]);
      if (!IsAccelChar(caption[k]) || std::find(used.begin(), used.end(), u) != used.end()) continue;
      caption.insert(k, 1, u'&');
      used[static_cast<size_t>(i)] = u;
      break;
    }
    child->Caption = caption;
  }
}
