// The context menus of the document window and the spell-check menu.
#include "docwindow/ContextMenus.h"

#include <algorithm>
#include <memory>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Languages.h"
#include "foundation/MenuResources.h"
#include "language/SpellcheckManager.h"
#include "platform/ui/Menus.h"

// Builds the pop-up menus of a document window and tracks them. ShowContextMenus turns a bit set
// of kinds into a list of menus, which ShowMergedPopup copies into one menu. ShowSpellMenu takes
// another path: BuildSpellMenu must run first, because the functions that add suggestions,
// languages, clipboard commands and context menus to the spell menu do nothing without it.
// Finished menus stay in file-level pointers until the next build or ResetContextMenus. A name's
// place in this table is both its menu index and its bit number in a set, so the order must match
// the cm constants.
const char* const kContextMenuNames[kContextMenuCount] = {
    "CLIPBRD", "TXTFMT", "PIC",   "HR",    "FIELD", "HLINK", "TOC",     "FOOTNOTE",
    "ENDNOTE", "FOOTENDNOTE", "BLIST", "NLIST", "TABLE", "INDEX", "HEADING", "DROPCAP"};

namespace {

// Filled one by one on first request in ContextMenu, and left alone when the services supply the
// menus.
std::unique_ptr<TPopupMenu> ownMenus[kContextMenuCount];
std::unique_ptr<TPopupMenu> merged;
std::unique_ptr<TPopupMenu> spell;

constexpr int kLanguagePlaceholder = 820;
constexpr int kAddToDictionary = 816;
constexpr int kEditDictionary = 817;
constexpr int kMaxRecentLanguages = 6;

// Items without a handler of their own run their command (a menu not bound by the command layer).
void RunItemCommands(TMenu& menu) {
  // A command of 0 is ignored, as on the dictionary items that BuildSpellMenu turns into submenus.
  menu.OnItemClick = [](TMenuItem* item) {
    if (item->Command() > 0) ExecuteCommand(item->Command());
  };
}

void Refresh(TMenuItem* root) {
  if (ContextMenuServices().Refresh) ContextMenuServices().Refresh(root);
}

int Track(TPopupMenu& menu, int x, int y, const TRect* exclude) {
  if (ContextMenuServices().Track) return ContextMenuServices().Track(menu, x, y, exclude);
  return menu.Popup(x, y, exclude);
}

// The menu's own pop-up handler, so that its items are current before they are copied.
void RunPopupHandler(TPopupMenu& menu) {
  if (menu.OnInitPopup) menu.OnInitPopup(&menu, menu.Items());
}

// The caller owns the returned item; the callers here wrap it in a unique_ptr at once and hand it
// to a menu.
TMenuItem* NewItem(const WideString& caption, intptr_t value, const TNotifyEvent& handler) {
  auto* item = new TRunTimeMenuItem();
  item->Caption = caption;
  item->Value = value;
  item->OnClick = handler;
  return item;
}

WideString FileTitle(const WideString& path) {
  const size_t slash = path.find_last_of(u"/\\");
  WideString name = slash == WideString::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  // Only the last extension is cut: "my.words.dic" becomes "my.words". A name whose only dot comes
  // first, such as ".dic", is kept whole.
  if (dot != WideString::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// Gives a click handler the number stored by NewItem. The result is 0 for any other sender, but
// also for the first user dictionary, whose index is 0.
intptr_t RunTimeItemValue(TObject* sender) {
  const auto* item = dynamic_cast<const TRunTimeMenuItem*>(sender);
  return item ? item->Value : 0;
}

TContextMenuServices& ContextMenuServices() {
  static TContextMenuServices services;
  return services;
}

// Pointers obtained earlier from ContextMenu, MergedPopup or SpellMenu dangle after this call if
// they point to menus held here. The next ContextMenu call loads its menu again.
void ResetContextMenus() {
  for (auto& m : ownMenus) m.reset();
  merged.reset();
  spell.reset();
}

TPopupMenu* ContextMenu(int index) {
  if (index < 0 || index >= kContextMenuCount) return nullptr;
  // A menu service takes precedence, even over a menu already loaded here.
  if (ContextMenuServices().Menu) return ContextMenuServices().Menu(index);
  if (!ownMenus[index]) {
    ownMenus[index] = std::make_unique<TPopupMenu>(nullptr);
    LoadCustomMenu(ownMenus[index].get(), kContextMenuNames[index]);
    RunItemCommands(*ownMenus[index]);
  }
  return ownMenus[index].get();
}

// A null entry in the array asks for a separator. Nulls at the end are dropped first, and the
// result is 0 without any tracking when no item remains.
int ShowMergedPopup(int x, int y, TPopupMenu* const* menus, int count, const TRect* exclude) {
  merged.reset();
  merged = std::make_unique<TPopupMenu>(nullptr);
  RunItemCommands(*merged);
  TMenuItem* root = merged->Items();
  while (count > 0 && !menus[count - 1]) --count;
  for (int i = 0; i < count; ++i) {
    if (!menus[i]) {
      // A line is added only after an item that is not itself a line, so none opens the menu and
      // none is doubled: A, null, null, B gives A's items, one line, then B's items.
      if (root->Count() > 0 && !root->Items(root->Count() - 1)->IsLine()) root->Add(u"-");
      continue;
    }
    RunPopupHandler(*menus[i]);
    // The merged menu has a single image list, taken from the first source menu that has one.
    if (!merged->Images) merged->Images = menus[i]->Images;
    // Items are copied rather than moved, because the source menus are kept and used again.
    for (int k = 0; k < menus[i]->Items()->Count(); ++k) root->Add(menus[i]->Items()->Items(k)->Copy());
  }
  while (root->Count() > 0 && root->Items(root->Count() - 1)->IsLine()) root->Delete(root->Count() - 1);
  if (root->Count() == 0) return 0;
  Refresh(root);
  merged->OnInitPopup = [](TMenu*, TMenuItem* parent) { Refresh(parent); };
  return Track(*merged, x, y, exclude);
}

TPopupMenu* MergedPopup() { return merged.get(); }

TPopupMenu* SpellMenu() { return spell.get(); }

void BuildSpellMenu(const std::string& name) {
  spell.reset();
  spell = std::make_unique<TPopupMenu>(nullptr);
  LoadCustomMenu(spell.get(), name);
  const TSpellcheckManager& checker = SpellcheckManager();
  TMenuItem* root = spell->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    const int id = item->Command();
    if (id != kAddToDictionary && id != kEditDictionary) continue;
    // With two or more user dictionaries the command becomes a submenu with one item per
    // dictionary, whose value is the index in UserDictionaries. With fewer, the item keeps its
    // command and the editing one gets an ellipsis.
    if (checker.UserDictionaries.size() >= 2) {
      const TNotifyEvent& handler = id == kAddToDictionary ? ContextMenuServices().AddToDictionaryClick
                                                           : ContextMenuServices().EditDictionaryClick;
      for (size_t k = 0; k < checker.UserDictionaries.size(); ++k)
        item->Add(std::unique_ptr<TMenuItem>(
            NewItem(EscapeMenuCaption(FileTitle(checker.UserDictionaries[k])), static_cast<intptr_t>(k), handler)));
      // The parent now only opens its submenu; with its old command it would still stand for the
      // direct action.
      item->SetCommand(0);
    } else if (id == kEditDictionary) {
      item->Caption += u"...";
    }
  }
  // Binding comes after the dictionary items are in place, so the service receives the menu with
  // them included.
  if (ContextMenuServices().Bind) ContextMenuServices().Bind(spell.get());
  RunItemCommands(*spell);
  spell->OnInitPopup = [](TMenu*, TMenuItem* parent) { Refresh(parent); };
}

// Inserts the suggestions before the item that carries the placeholder command and leaves that
// item in the menu. Without a spell menu or such an item nothing happens.
void AddSuggestionItems(int placeholder, const TNotifyEvent& handler) {
  if (!spell) return;
  TMenuItem* at = FindMenuItemByCommand(spell.get(), placeholder);
  if (!at || !at->Parent()) return;
  TMenuItem* parent = at->Parent();
  const auto& suggestions = SpellcheckManager().Suggestions;
  for (size_t i = 0; i < suggestions.size(); ++i) {
    // The placeholder moves down with each insertion, so its index is looked up again; this keeps
    // the suggestions in their original order.
    const int index = parent->IndexOf(at);
    // The value is -1 - i: the first suggestion carries -1, the third -3. A handler gets the index
    // back with the same formula, -1 - value.
    parent->Insert(index, std::unique_ptr<TMenuItem>(
                              NewItem(EscapeMenuCaption(suggestions[i]), -1 - static_cast<intptr_t>(i), handler)));
  }
}

void AddLanguageItems(int32_t wordLanguage) {
  if (!spell) return;
  TMenuItem* at = FindMenuItemByCommand(spell.get(), kLanguagePlaceholder);
  if (!at || !at->Parent()) return;
  TMenuItem* parent = at->Parent();
  const TNotifyEvent& handler = ContextMenuServices().LanguageClick;
  auto add = [&](int32_t language) {
    // The item carries the negated language number, so the handler must negate it again.
    TMenuItem* item = NewItem(EscapeMenuCaption(GetLanguageName(static_cast<uint32_t>(language))), -language, handler);
    item->Checked = language == wordLanguage;
    parent->Insert(parent->IndexOf(at), std::unique_ptr<TMenuItem>(item));
  };
  bool listed = false;
  if (TLangManager* manager = LangManager()) {
    const TList& history = manager->History;
    // At most six history entries are shown. If the word's language is only the seventh, it counts
    // as not listed and is added below them, giving seven items.
    const int32_t n = std::min(kMaxRecentLanguages, history.Count);
    for (int32_t i = 0; i < n; ++i) {
      const auto language = static_cast<int32_t>(history[i]);
      listed = listed || language == wordLanguage;
      add(language);
    }
  }
  // The word's own language is thus offered even without a language manager or history.
  if (!listed) add(wordLanguage);
}

void AddClipboardItems(TDoc& doc) {
  if (!spell || !doc.HasSelection()) return;
  TMenuItem* root = spell->Items();
  root->Add(u"-");
  static const std::pair<int, const char16_t*> kItems[] = {
      {3420, u"Cu&t"}, {3340, u"&Copy"}, {3360, u"&Paste"}, {3200, u"&Delete"}};
  for (const auto& [command, fallback] : kItems) {
    WideString caption = CommandCaptionText(command);
    // The built-in English caption serves only when the command has no caption text.
    if (caption.empty()) caption = fallback;
    TMenuItem* item = root->Add(caption, command);
    // The id is copied into the handler, since the click comes after this loop has ended.
    item->OnClick = [id = command](TObject*) { ExecuteCommand(id); };
  }
}

void AppendContextMenu(int index, bool separator) {
  if (!spell) return;
  TMenuItem* root = spell->Items();
  if (separator) root->Add(u"-");
  TPopupMenu* menu = ContextMenu(index);
  if (!menu) return;
  // The source menu is brought up to date before its items are copied into the spell menu, and it
  // keeps its own items.
  RunPopupHandler(*menu);
  for (int k = 0; k < menu->Items()->Count(); ++k) root->Add(menu->Items()->Items(k)->Copy());
}

// ----- The window's side -------------------------------------------------------------------------

namespace {

constexpr uint32_t kSpellAsYouType = 0x80;
constexpr uint32_t kUnderlineMisspellings = 0x100;
constexpr int32_t kNoProofing = 1024;

bool SpellMarksShown() {
  // Both flags must be set; one of them alone counts as marks not shown.
  return (GeneralOptions.SCFlags & kSpellAsYouType) && (GeneralOptions.SCFlags & kUnderlineMisspellings);
}

// The bullet or number list menu of the selection's first paragraph; 0 when it is in no list.
uint16_t ListMenuOf(TDoc& d) {
  const TAutoList* list = d.CurrentList();
  TPar* first = d.GetSelStartPar();
  if (!list || !first) return 0;
  const int32_t level = first->Format.Get(TParFormat::ListLevel);
  return list->IsLevelBullet(level) ? MenuBit(cmBulletList) : MenuBit(cmNumberList);
}

}  // namespace

TPoint TDocForm::ClientToScreenPoint(TPoint p) const {
  // The screen's origin in client coordinates is the client origin negated. With the client area
  // at (100, 50) this gives (-100, -50), so client point (10, 20) becomes (110, 70).
  const TPoint origin = ScreenToClient(TPoint{0, 0});
  return TPoint{p.x - origin.x, p.y - origin.y};
}

// Collects the kinds that fit the objects at the selection. A field type of 255 means no field,
// and the clipboard kind is always included.
uint16_t TDocForm::ContextMenuKinds(uint8_t fieldType) {
  TDoc& d = *Doc;
  // The typed list depends on the field type passed in, so it is emptied and the lists are marked
  // stale before the refresh.
  d.SelectionObjects[solTyped]->Clear();
  d.SelectionObjectsValid = false;
  d.RefreshSelectionObjectLists(fieldType);
  auto has = [&d](int list) { return d.SelectionObjects[list]->Count > 0; };
  uint16_t set = MenuBit(cmClipboard);
  if (fieldType != 255 && has(solTyped)) set |= MenuBit(cmField);
  if (has(solHyperlinks)) set |= MenuBit(cmHyperlink);
  if (has(solTocFields)) set |= MenuBit(cmToc);
  if (has(solIndexFields)) set |= MenuBit(cmIndex);
  // Footnotes and endnotes together give the one combined menu instead of both separate ones.
  if (has(solFootnotes) && has(solEndnotes))
    set |= MenuBit(cmFootEndnote);
  else if (has(solFootnotes))
    set |= MenuBit(cmFootnote);
  else if (has(solEndnotes))
    set |= MenuBit(cmEndnote);
  // Without fold buttons the heading menu has nothing to offer.
  if (has(solHeadings) && EditOptions.ColH != 2) set |= MenuBit(cmHeading);
  if (has(solDropCaps)) set |= MenuBit(cmDropCap);
  return set;
}

void TDocForm::ShowContextMenus(TPoint screen, uint16_t set) {
  // Sixteen kinds need at most 31 entries, 16 menus and 15 gaps. Further kinds would need a larger
  // array and a wider set than 16 bits.
  TPopupMenu* entries[32] = {};
  int count = 0;
  const bool field = set & MenuBit(cmField), link = set & MenuBit(cmHyperlink);
  for (int i = 0; i < kContextMenuCount; ++i) {
    if (!(set & MenuBit(static_cast<uint8_t>(i)))) continue;
    // A field's, a link's and a table of contents' commands read as one group.
    const bool joined = (i == cmHyperlink && field) || (i == cmToc && (field || link));
    // The null becomes a separator in ShowMergedPopup. Clipboard, field and link give: clipboard,
    // null, field, link.
    if (count > 0 && !joined) entries[count++] = nullptr;
    entries[count++] = ContextMenu(i);
  }
  if (count > 0) ShowMergedPopup(screen.x, screen.y, entries, count, ContextMenuParams);
}

// True only when the single selected range, within one paragraph, matches exactly the word the
// checker finds at its end. For a word at offset 5 of length 4, a selection from 5 to 9 qualifies
// and one from 5 to 10 does not.
bool TDocForm::SelectionIsMisspelledWord() {
  TDoc& d = *Doc;
  if (!d.HasSelection() || d.Selection->Count() != 1) return false;
  const TTextRange range = *d.Selection->Ranges(0);
  if (range.Start.Pos.Par != range.End.Pos.Par || !SpellMarksShown()) return false;
  const TLinePos saved = d.Caret;
  d.MoveCaretTo(range.End, 8);
  TSpellcheckManager& checker = SpellcheckManager();
  checker.CheckWordAtCaret(d);
  const TSpellWord& w = checker.Word;
  const bool answer = (w.Misspelled || w.NoChecker) && w.Language != kNoProofing && w.Length > 0 &&
                      w.Pos.Par == range.Start.Pos.Par && w.Pos.Offset == range.Start.Pos.Offset &&
                      w.Pos.Offset + w.Length == range.End.Pos.Offset;
  // On a yes the caret stays at the word's end, unless the document is busy; otherwise it returns
  // to where it was.
  if (!answer || d.IsBusy()) d.MoveCaretTo(saved, 8);
  return answer;
}

// Relies on the checker's Word and Suggestions being filled in beforehand; no check is made here.
void TDocForm::ShowSpellMenu(const TLinePos& clicked) {
  TDoc& d = *Doc;
  TSpellcheckManager& checker = SpellcheckManager();
  // A copy, so the caret moves below cannot change the word the menu is built for.
  const TSpellWord word = checker.Word;
  // The word's lines stay uncovered: the menu opens below them.
  d.SetCaretToPos(TLinePos{word.Pos, 0, 0}, 8);
  d.UpdateCaretCoords();
  const int32_t top = d.CaretWindowPos().y;
  d.SetCaret(word.Pos.Par, word.Pos.Offset + word.Length, 8, 0x7FFFFFFF);
  d.UpdateCaretCoords();
  const TPoint end = d.CaretWindowPos();
  const TPoint topLeft = ClientToScreenPoint(TPoint{0, top});
  const TPoint bottomRight = ClientToScreenPoint(TPoint{Width(), end.y + d.CaretHeight});
  // The band spans the window's width from the top of the word's first line to the bottom of its
  // last. For a word wrapped over lines at 100 and 120 with a caret height of 20, it runs from 100
  // to 140 in client coordinates.
  TRect exclude{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  const TPoint at = ClientToScreenPoint(TPoint{end.x + d.CaretWidth / 2, 0});

  const bool suggestions = !checker.Suggestions.empty();
  if (word.Doubled)
    BuildSpellMenu("DBLDWRD");
  else if (word.NoChecker)
    BuildSpellMenu("NOSPELLCHECKER");
  else
    BuildSpellMenu(suggestions ? "MSPLTWRD" : "MSPLTWRD_NOSUGG");
  if (!word.Doubled) {
    AddSuggestionItems(812, ContextMenuServices().SuggestionClick);
    AddSuggestionItems(818, ContextMenuServices().AutoCorrectSuggestionClick);
    AddLanguageItems(word.Language);
  }
  AddClipboardItems(d);
  // Measuring left the caret at the word's end; it goes back to the click before the objects there
  // are collected.
  d.MoveCaretTo(clicked, 0);

  uint8_t fieldType = 255;
  // The excluded types leave the value at 255, so they bring no field menu.
  if (TField* f = d.FindFieldAt(clicked.Pos, nullptr, nullptr, 255, fkField))
    if (f->Type != 8 && f->Type != 13 && f->Type != ftSymbol && f->Type != ftHyperlink) fieldType = f->Type;
  d.SelectionObjects[solTyped]->Clear();
  d.SelectionObjectsValid = false;
  d.RefreshSelectionObjectLists(fieldType);
  auto has = [&d](int list) { return d.SelectionObjects[list]->Count > 0; };
  const bool field = fieldType != 255 && has(solTyped);
  if (field || has(solHyperlinks) || has(solTocFields) || has(solIndexFields)) {
    // Only the first of these menus gets a separator, so field, link, contents and index commands
    // form one group.
    bool first = true;
    for (auto [present, menu] : {std::pair{field, cmField}, {has(solHyperlinks), cmHyperlink},
                                 {has(solTocFields), cmToc}, {has(solIndexFields), cmIndex}}) {
      if (!present) continue;
      AppendContextMenu(menu, first);
      first = false;
    }
  }
  if (has(solFootnotes) && has(solEndnotes))
    AppendContextMenu(cmFootEndnote, true);
  else if (has(solFootnotes))
    AppendContextMenu(cmFootnote, true);
  else if (has(solEndnotes))
    AppendContextMenu(cmEndnote, true);
  if (has(solHeadings)) AppendContextMenu(cmHeading, true);
  if (const uint16_t list = ListMenuOf(d)) AppendContextMenu(list == MenuBit(cmBulletList) ? cmBulletList : cmNumberList, true);
  if (has(solDropCaps)) AppendContextMenu(cmDropCap, true);

  if (!d.HasSelection()) ShowCaretNow();
  Refresh(spell->Items());
  // The flag is raised only for the time of tracking, and only if there are suggestions.
  if (suggestions) checker.SuggestionMenuOpen = true;
  NoteCommandTime();
  // The menu opens at the bottom edge of the excluded band, horizontally at the word's end.
  Track(*spell, at.x, exclude.bottom, &exclude);
  checker.SuggestionMenuOpen = false;
}
