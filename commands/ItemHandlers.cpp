// Handlers of run-time menu items.
#include "commands/ItemHandlers.h"

#include "commands/FormatCommands.h"

#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "docwindow/ContextMenus.h"
#include "foundation/BandServices.h"
#include "foundation/InterfaceLink.h"
#include "language/SpellcheckManager.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Menus.h"

namespace {

// The value comes off the menu item itself, so one handler serves a whole run-time list; its sign
// and range are checked by the callers.
intptr_t TagOf(TObject* sender) { return RunTimeItemValue(sender); }

// The suggestion an item stands for; empty when the list changed meanwhile.
WideString SuggestionOf(TObject* sender) {
  const auto& list = SpellcheckManager().Suggestions;
  // The tag -1 - k is turned back into k: tag -1 gives 0 and tag -3 gives 2. A tag of 0 or more
  // gives a negative k and so the empty string.
  const intptr_t k = -TagOf(sender) - 1;
  return k >= 0 && k < static_cast<intptr_t>(list.size()) ? list[static_cast<size_t>(k)] : WideString();
}

}  // namespace

// The suggestion is a copy of the list's string, so it stays valid whatever the replacement does
// to the list. An empty one ends the handler before the read-only check is made.
void SuggestionItemClick(TObject* sender) {
  TDoc* d = ActiveDocument();
  const WideString suggestion = SuggestionOf(sender);
  if (!d || suggestion.empty() || d->CheckReadOnly()) return;
  {
    TFlagScope quiet(*d, dsNoSelectionRepaint);
    SpellcheckManager().ReplaceWord(*d, suggestion);
  }
  RequestUIUpdate();
}

// The rule is recorded before the replacement, while the checker's word still holds the misspelt
// text it has to map from. The replacement itself is left to the plain suggestion handler.
void AutoCorrectSuggestionItemClick(TObject* sender) {
  TSpellcheckManager& checker = SpellcheckManager();
  const WideString suggestion = SuggestionOf(sender);
  if (suggestion.empty() || checker.Word.Text.empty()) return;
  checker.AutoCorrectRules.push_back({checker.Word.Language, checker.Word.Text, suggestion});
  SuggestionItemClick(sender);
}

void LanguageItemClick(TObject* sender) {
  TDoc* d = ActiveDocument();
  // The tag is the negated language id, so tag -1031 gives 1031; a tag of zero or above fails the
  // test below.
  const auto language = static_cast<int32_t>(-TagOf(sender));
  if (!d || language <= 0 || d->CheckReadOnly()) return;
  // Starting from the undefined format leaves Language as the one defined property, so the
  // operation carries no other formatting to the selection.
  TCharFormat format = UndefinedCharFormat;
  format.Language = language;
  d->DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(d->Selection), 0, reinterpret_cast<TOpArg>(&format), 0);
  if (TLangManager* manager = LangManager()) manager->AddToHistory(language);
  RequestUIUpdate();
}

void AddToDictionaryItemClick(TObject* sender) {
  TSpellcheckManager& checker = SpellcheckManager();
  // Dictionary tags are the plain index, without the negation used for suggestions and languages.
  const intptr_t k = TagOf(sender);
  if (checker.Word.Text.empty() || k < 0 || k >= static_cast<intptr_t>(checker.UserDictionaries.size())) return;
  checker.AddedWords.emplace_back(static_cast<int32_t>(k), checker.Word.Text);
  RequestUIUpdate();
}

void EditDictionaryItemClick(TObject* sender) {
  TSpellcheckManager& checker = SpellcheckManager();
  const intptr_t k = TagOf(sender);
  if (k < 0 || k >= static_cast<intptr_t>(checker.UserDictionaries.size())) return;
  checker.EditorWord = checker.Word.Text;
  checker.EditedDictionary = static_cast<int32_t>(k);
  RequestUIUpdate();
}

void GoToBookmarkByIndex(int32_t index) {
  TDoc* d = ActiveDocument();
  if (!d) return;
  TStringList* list = d->GetBookmarkList();
  // The index was fixed when the list was shown, and bookmarks may have gone since, so it is
  // checked against the list as it is now.
  if (!list || index < 0 || index >= list->Count()) return;
  d->GoToBookmark(list->Get(index), false, nullptr);
}

void ForgetBrushPaletteEntry() {
  TFormatBrush& brush = FormatBrush();
  if (brush.PaletteEntry.empty()) return;
  // A brush that carries nothing any more still stands for the entry it was loaded from.
  if (IsCharFormatUndefined(brush.CharFormat) && IsParFormatUndefined(brush.ParFormat)) return;
  brush.PaletteEntry.clear();
  RefreshCommandControls();
}

void RefreshCommandControls() {
  RepaintBand();
  RequestUIUpdate();
}

// GoToBookmarkByIndex has no slot here: ShowBookmarkList passes it directly to the browse list.
void InstallItemHandlers() {
  TContextMenuServices& s = ContextMenuServices();
  s.SuggestionClick = SuggestionItemClick;
  s.AutoCorrectSuggestionClick = AutoCorrectSuggestionItemClick;
  s.LanguageClick = LanguageItemClick;
  s.AddToDictionaryClick = AddToDictionaryItemClick;
  s.EditDictionaryClick = EditDictionaryItemClick;
}
