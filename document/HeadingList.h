// The document map's heading list: one item per body paragraph with an outline level (0-8),
// rebuilt from the paragraphs when the document's outline changed. The list belongs to the
// document, so that each document keeps its map's scroll position and top row; the map's fold and
// selection state lives in the heading paragraphs themselves (TPar::MapFlags) and so survives a
// rebuild.
// Definitions: document/HeadingList.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;
class TPar;

// TPar::MapFlags.
constexpr uint8_t kMapCollapsed = 2;
constexpr uint8_t kMapSelected = 4;

struct TDocMapItem {
  WideString Text;
  int32_t ParIndex = 0;
  TPar* Par = nullptr;
  int32_t Level = 0;
  // The item's text in the map's client coordinates (set when the map lays its rows out).
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  // The level shown while a sideways drag is under way.
  int32_t DragLevel = 0;

  bool Collapsed() const;
  bool Selected() const;
  void SetCollapsed(bool on);
  void SetSelected(bool on);
};

struct TDocMapItems {
  std::vector<std::unique_ptr<TDocMapItem>> Items;
  int32_t Current = -1;
  int32_t HorzPos = 0;
  int32_t TopRow = 0;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TDocMapItem& operator[](int32_t i) const { return *Items[static_cast<size_t>(i)]; }
};

// Rebuilds the document's heading list when its outline changed (and clears that flag); true when
// the list differs from the one it had (a new list keeps the old one's scroll position and top
// row).
bool RebuildHeadingList(TDoc& doc);
// The index of the last item at or before a paragraph whose level is at most maxLevel; item 0,
// when shown, also for a paragraph before it; -1 when no such item.
int32_t CurrentMapItem(const TDocMapItems& items, int32_t par, int32_t maxLevel);
