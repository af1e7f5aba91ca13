// The list gallery: the ready-made bulleted, numbered and outline lists that the bullet, numbering
// and outline buttons apply. They live in a hidden document loaded once per run, from the gallery
// the settings keep when it loads and holds every kind, else from the built-in one (resource
// LSTGAL).
#include "dialogs/ListGallery.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "platform/rtl/Resources.h"

namespace {

// Bit of the general flags set while the gallery in use is the user's own.
constexpr uint32_t kGalleryCustomized = 0x200;

TDoc*& GalleryDoc() {
  static TDoc* doc = nullptr;
  return doc;
}

std::vector<TAutoList*>& GalleryLists() {
  static std::vector<TAutoList*> lists;
  return lists;
}

// A fresh hidden document holding the RTF text; nil when the text does not load.
TDoc* LoadGalleryText(std::string_view rtf) {
  if (rtf.empty() || rtf.size() > INT32_MAX) return nullptr;
  TDoc* doc = CreateDocWithoutWindow();
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  if (doc->Load(options)) return doc;
  delete doc;
  return nullptr;
}

// The gallery's lists in its order; false when a kind has none.
bool CollectLists(TDoc& doc, std::vector<TAutoList*>& out) {
  out.clear();
  bool kinds[3] = {false, false, false};
  for (int32_t i = 0; i < doc.ListOfLists->Count; ++i) {
    TAutoList* list = doc.ListOfLists->Get<TAutoList>(i);
    out.push_back(list);
    kinds[list->GetListKind()] = true;
  }
  return kinds[0] && kinds[1] && kinds[2];
}

}  // namespace

int32_t& ListGalleryDefault(int kind) {
  TGeneralOptions& g = GeneralOptions;
  return kind <= 0 ? g.DefBulList : kind == 1 ? g.DefNumList : g.DefOutlList;
}

void LoadListGallery(uint8_t reset) {
  // Lists put in place by another caller count as the gallery too.
  if (!GalleryLists().empty()) return;
  FreeListGallery();
  TDoc* doc = reset ? nullptr : LoadGalleryText(GeneralOptions.ListGallery);
  std::vector<TAutoList*> lists;
  if (doc && CollectLists(*doc, lists)) {
    GeneralOptions.Flags |= kGalleryCustomized;
  } else {
    // A stored gallery that does not load or lacks a kind gives way to the built-in one, whose
    // default entries start over.
    if (doc) {
      delete doc;
      for (int kind = 0; kind < 3; ++kind) ListGalleryDefault(kind) = 0;
    }
    GeneralOptions.Flags &= ~kGalleryCustomized;
    doc = LoadGalleryText(FindResource("LSTGAL", "LSTGAL").Text());
    if (!doc) return;
    CollectLists(*doc, lists);
  }
  GalleryDoc() = doc;
  GalleryLists() = std::move(lists);
  int32_t counts[3] = {0, 0, 0};
  for (const TAutoList* list : GalleryLists()) ++counts[list->GetListKind()];
  for (int kind = 0; kind < 3; ++kind)
    if (ListGalleryDefault(kind) >= counts[kind]) ListGalleryDefault(kind) = 0;
}

std::vector<TAutoList*>& ListGalleryLists() { return GalleryLists(); }

void FreeListGallery() {
  GalleryLists().clear();
  delete GalleryDoc();
  GalleryDoc() = nullptr;
}
