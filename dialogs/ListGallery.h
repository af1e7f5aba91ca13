// The list gallery: the ready-made lists the bullet, numbering and outline buttons apply.
// LoadListGallery and ListGalleryLists are declared in document/Lists.h, where the document model
// reaches them; definitions: dialogs/ListGallery.cpp.
#pragma once

#include <cstdint>

#include "document/Lists.h"

// The settings' index of a kind's default list (0 bullets, 1 numbering, 2 outline) among the
// gallery lists of that kind; -1 while a caller asks for no list.
int32_t& ListGalleryDefault(int kind);
// Drops the gallery and its hidden document; the next LoadListGallery loads it again.
void FreeListGallery();
