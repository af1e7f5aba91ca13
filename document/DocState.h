// Document state queries and navigation memory (methods of TDoc, declared with it), and the
// order callbacks for TList::Sort with which the document's lists are sorted.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;

// Compare callbacks: the context is the TList being sorted, i and j index it; below 0 when item
// i goes first.
int CompareSectionsByFirstPar(void* list, int32_t i, int32_t j);
// Shapes of headers and footers (layer 3) first, then by z-order.
int CompareShapesByZOrder(void* list, int32_t i, int32_t j);
// The document the callbacks that need one are bound to while a list is sorted.
extern TDoc* SortDocument;
// Note marks (fields of kind 3) by the start of the note body each is linked to.
int CompareNoteMarksByBody(void* list, int32_t i, int32_t j);
// Records whose second 32-bit word is a number (the list items point at the records).
int CompareBySecondWord(void* list, int32_t i, int32_t j);

// The sort context of index entries: the language whose order compares them and the entry texts
// ("Apple:pie" names level "pie" under "Apple").
struct TIndexSortContext {
  uint16_t Language = 0x0409;
  std::vector<WideString> Texts;
};
// Level by level, each level in the language's string-sort order.
int CompareIndexEntryTexts(void* context, int32_t i, int32_t j);

// The start position of a field's start code; false when its code is not in the document.
bool FindFieldStart(TDoc& doc, const TObject* field, int32_t& par, int32_t& offset);
