/*
 * Collects the outline headings of the body into a list and looks up which item covers a given
 * paragraph. A rebuild makes a fresh list, compares it with the old one and swaps it in only on a
 * difference, so an unchanged list keeps its items and their addresses.
 */
#include "document/HeadingList.h"

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"

bool TDocMapItem::Collapsed() const { return Par && (Par->MapFlags & kMapCollapsed); }
bool TDocMapItem::Selected() const { return Par && (Par->MapFlags & kMapSelected); }
void TDocMapItem::SetCollapsed(bool on) {
  if (Par) Par->MapFlags = static_cast<uint8_t>(on ? Par->MapFlags | kMapCollapsed : Par->MapFlags & ~kMapCollapsed);
}
void TDocMapItem::SetSelected(bool on) {
  if (Par) Par->MapFlags = static_cast<uint8_t>(on ? Par->MapFlags | kMapSelected : Par->MapFlags & ~kMapSelected);
}

bool RebuildHeadingList(TDoc& doc) {
  if (!doc.OutlineChanged && doc.MapItems) return false;
  auto fresh = std::make_unique<TDocMapItems>();
  const int32_t last = doc.GetStoryLastPar(0);
  for (int32_t p = 0; p <= last && p < doc.ParCount(); ++p) {
    TPar* par = doc.Par(p);
    const int32_t level = par->Format.Get(TParFormat::OutlineLevel);
    if (level < 0 || level > 8) continue;
    auto item = std::make_unique<TDocMapItem>();
    doc.GetParDisplayText(p, item->Text);
    item->ParIndex = p;
    item->Par = par;
    item->Level = level;
    item->DragLevel = level;
    fresh->Items.push_back(std::move(item));
  }
  // Cleared before the comparison, so that an unchanged list also lets the next call return early.
  doc.OutlineChanged = 0;
  const TDocMapItems* old = doc.MapItems.get();
  bool changed = !old || old->Count() != fresh->Count();
  for (int32_t i = 0; !changed && i < fresh->Count(); ++i) {
    const TDocMapItem &a = (*old)[i], &b = (*fresh)[i];
    // The pointers count too: equal text in a replaced paragraph would leave the old items
    // pointing at the former object.
    changed = a.ParIndex != b.ParIndex || a.Level != b.Level || a.Text != b.Text || a.Par != b.Par;
  }
  if (!changed) return false;
  if (old) {
    fresh->HorzPos = old->HorzPos;
    fresh->TopRow = old->TopRow;
  }
  doc.MapItems = std::move(fresh);
  return true;
}

int32_t CurrentMapItem(const TDocMapItems& items, int32_t par, int32_t maxLevel) {
  int32_t found = -1;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TDocMapItem& item = items[i];
    // Items ascend by ParIndex, so the scan can stop here. With shown headings at 5 and 9,
    // paragraphs 2 and 7 give item 0 and paragraph 9 gives item 1.
    if (item.ParIndex > par && i > 0) break;
    // The first heading, when shown, stands for the text before it too.
    if (item.Level <= maxLevel) found = i;
  }
  return found;
}
