// The list gallery: the ready-made lists the bullet, numbering and outline buttons apply and the
// list dialog offers. LoadListGallery and ListGalleryLists are declared in document/Lists.h, where
// the document model reaches them; definitions: dialogs/ListGallery.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/Lists.h"

class TSettingsStorage;

// The settings' index of a kind's default list (0 bullets, 1 numbering, 2 outline) among the
// gallery lists of that kind; -1 while a caller asks for no list.
int32_t& ListGalleryDefault(int kind);
// Drops the gallery and its hidden document; the next LoadListGallery loads it again.
void FreeListGallery();

// The hidden document whose lists are the gallery (nil before the first load). Picture bullets of
// gallery lists belong to it.
TDoc* ListGalleryDocument();
// The gallery lists of one kind, in gallery order.
std::vector<TAutoList*> ListGalleryKindLists(int kind);
// The default list of a kind (nil when the kind is empty).
TAutoList* ListGalleryDefaultList(int kind);
// Whether the gallery in use is the user's own (the settings' general flag 0x200); every change
// of the gallery sets it.
bool ListGalleryCustomized();
void MarkListGalleryCustomized();

// Adds a list (owned by the gallery from now on; its pictures must belong to the gallery
// document) after the leading run of lists whose kind is not above its own.
void AddToListGallery(TAutoList* list);
// Removes a list from the gallery and frees it; the default of its kind follows its list. False
// (nothing done) for the default list of its kind.
bool DeleteFromListGallery(TAutoList* list);
// Exchanges two lists of the gallery; the defaults follow their lists.
void ExchangeListGalleryEntries(TAutoList* a, TAutoList* b);

// The gallery as the settings store it: the hidden document as RTF with every backslash before a
// carriage return written as "\par ".
std::string ListGalleryText();
// Writes the stored gallery while it is customized: the loaded gallery, or, when it was not loaded
// in this run, the value read at start-up.
void SaveListGallery(TSettingsStorage& store);

// The nine levels of a list of the built-in gallery by its list id, into out; false when the
// built-in gallery has no such list.
bool BuiltinGalleryList(int32_t listId, TAutoList& out);
