// The command layer's handlers of menu items made at run time (spelling suggestions, user
// dictionaries, languages, bookmarks). Definitions: commands/ItemHandlers.cpp.
#pragma once

#include <cstdint>

class TObject;

// The item is the sender; its tag says which suggestion (-1 - k), dictionary (k) or language
// (-id) it stands for.
void SuggestionItemClick(TObject* sender);
void AutoCorrectSuggestionItemClick(TObject* sender);
void LanguageItemClick(TObject* sender);
void AddToDictionaryItemClick(TObject* sender);
void EditDictionaryItemClick(TObject* sender);
// Goes to the bookmark of an index of the active document's bookmark list (as the list is sorted
// now); nothing for an index outside it.
void GoToBookmarkByIndex(int32_t index);
// Gives the document window's menus these handlers.
void InstallItemHandlers();
