// The list gallery: the ready-made bulleted, numbered and outline lists that the bullet, numbering
// and outline buttons apply and the list dialog offers. They live in a hidden document loaded once
// per run, from the gallery the settings keep when it loads and holds every kind, else from the
// built-in one (resource LSTGAL) with a bulleted list for each picture of the clip library's
// bullet folder.
#include "dialogs/ListGallery.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "files/ClipLibrary.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Settings.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"

namespace {

// Bit of the general flags set while the gallery in use is the user's own.
constexpr uint32_t kGalleryCustomized = 0x200;
// The special character that stands for a break in a container: it keeps the last paragraph of
// the stored gallery from being empty.
constexpr int32_t kContainerBreak = 2;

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
  try {
    if (doc->Load(options)) return doc;
  } catch (const std::exception&) {
    // A damaged stored gallery gives way to the built-in one.
  }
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

// The picture files of the clip library's bullet folder, in name order.
std::vector<std::string> BulletPictureFiles() {
  const std::string folder = WideToUtf8(ClipLibraryFolder()) + "Images/Bullets/";
  std::vector<std::string> files;
  TSysDirEntry entry;
  for (TSysDirectory dir(folder); dir.Next(entry);)
    if (entry.Kind == TSysEntryKind::File) files.push_back(folder + entry.Name);
  std::sort(files.begin(), files.end());
  return files;
}

// A bulleted list for each picture of the bullet folder, after the last bulleted list of the
// built-in gallery: the first list with the picture as its bullet, the number moved left until
// it has room for the picture.
void AddBulletPictureLists(TDoc& doc) {
  const std::vector<std::string> files = BulletPictureFiles();
  if (files.empty() || doc.ListOfLists->Count == 0) return;
  int32_t insertAt = 0;
  for (int32_t i = 1; i < doc.ListOfLists->Count; ++i)
    if (doc.ListOfLists->Get<TAutoList>(i)->GetListKind() == 0) insertAt = i + 1;
  const TAutoList& first = *doc.ListOfLists->Get<TAutoList>(0);
  for (const std::string& file : files) {
    // Bitmaps are kept as PNG data reduced to a palette where they have at most 256 colours;
    // pictures that do not load are left out.
    TShape* shape = doc.ShapeFromPictureFile(Utf8ToWide(file), 7, 1);
    if (!shape) continue;
    auto* list = CreateAutoList();
    list->Assign(first);
    TListLevel& level = list->Levels[0];
    level.Picture = shape;
    const int32_t fi = level.ParFormat.Get(TParFormat::FirstIndent);
    const int32_t li = level.ParFormat.Get(TParFormat::LeftIndent);
    if (fi != kUndefined32 && li != kUndefined32) {
      int32_t f = fi, l = li;
      const int64_t need = static_cast<int64_t>(shape->Props.NaturalWidth) * 105;
      while (static_cast<int64_t>(-f) * 100 < need && f > -31680) f -= 90, l += 90;
      level.ParFormat.Set(TParFormat::FirstIndent, f);
      level.ParFormat.Set(TParFormat::LeftIndent, l);
    }
    doc.ListOfLists->Insert(insertAt++, reinterpret_cast<TListItem>(list));
  }
}

void EndWithText(TDoc& doc) {
  if (doc.ParCount() == 0) return;
  TPar& last = *doc.Par(doc.ParCount() - 1);
  if (doc.ParLength(doc.ParCount() - 1) <= 1) last.AppendCode(icSpecialChar, kContainerBreak);
}

int KindOf(const TAutoList* list) { return list ? list->GetListKind() : 0; }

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
    doc = LoadGalleryText(FindResource("LSTGAL", "LSTGAL").Text());
    if (!doc) return;
    AddBulletPictureLists(*doc);
    GeneralOptions.Flags &= ~kGalleryCustomized;
    CollectLists(*doc, lists);
  }
  EndWithText(*doc);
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

TDoc* ListGalleryDocument() { return GalleryDoc(); }

std::vector<TAutoList*> ListGalleryKindLists(int kind) {
  std::vector<TAutoList*> out;
  for (TAutoList* list : GalleryLists())
    if (list && list->GetListKind() == kind) out.push_back(list);
  return out;
}

TAutoList* ListGalleryDefaultList(int kind) {
  const std::vector<TAutoList*> lists = ListGalleryKindLists(kind);
  if (lists.empty()) return nullptr;
  const int32_t index = std::clamp<int32_t>(ListGalleryDefault(kind), 0, static_cast<int32_t>(lists.size()) - 1);
  return lists[static_cast<size_t>(index)];
}

bool ListGalleryCustomized() { return (GeneralOptions.Flags & kGalleryCustomized) != 0; }
void MarkListGalleryCustomized() { GeneralOptions.Flags |= kGalleryCustomized; }

void AddToListGallery(TAutoList* list) {
  if (!list) return;
  std::vector<TAutoList*>& lists = GalleryLists();
  const int kind = KindOf(list);
  size_t at = 0;
  while (at < lists.size() && KindOf(lists[at]) <= kind) ++at;
  lists.insert(lists.begin() + static_cast<std::ptrdiff_t>(at), list);
  if (TDoc* doc = GalleryDoc()) {
    // The document's order follows the gallery's: the new list goes before the gallery's next one.
    const int32_t next = at + 1 < lists.size() ? doc->ListOfLists->IndexOf(lists[at + 1]) : -1;
    if (next >= 0)
      doc->ListOfLists->Insert(next, reinterpret_cast<TListItem>(list));
    else
      doc->AddList(list);
  }
  MarkListGalleryCustomized();
}

bool DeleteFromListGallery(TAutoList* list) {
  const int kind = KindOf(list);
  TAutoList* def = ListGalleryDefaultList(kind);
  if (!list || list == def) return false;
  std::vector<TAutoList*>& lists = GalleryLists();
  auto it = std::find(lists.begin(), lists.end(), list);
  if (it == lists.end()) return false;
  lists.erase(it);
  if (TDoc* doc = GalleryDoc()) doc->ListOfLists->Remove(list);
  const std::vector<TAutoList*> rest = ListGalleryKindLists(kind);
  ListGalleryDefault(kind) = static_cast<int32_t>(std::find(rest.begin(), rest.end(), def) - rest.begin());
  delete list;
  MarkListGalleryCustomized();
  return true;
}

void ExchangeListGalleryEntries(TAutoList* a, TAutoList* b) {
  std::vector<TAutoList*>& lists = GalleryLists();
  auto ia = std::find(lists.begin(), lists.end(), a), ib = std::find(lists.begin(), lists.end(), b);
  if (a == b || ia == lists.end() || ib == lists.end()) return;
  TAutoList* defs[3] = {ListGalleryDefaultList(0), ListGalleryDefaultList(1), ListGalleryDefaultList(2)};
  std::iter_swap(ia, ib);
  if (TDoc* doc = GalleryDoc()) {
    const int32_t da = doc->ListOfLists->IndexOf(a), db = doc->ListOfLists->IndexOf(b);
    if (da >= 0 && db >= 0) doc->ListOfLists->Exchange(da, db);
  }
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<TAutoList*> kindLists = ListGalleryKindLists(kind);
    auto at = std::find(kindLists.begin(), kindLists.end(), defs[kind]);
    if (at != kindLists.end()) ListGalleryDefault(kind) = static_cast<int32_t>(at - kindLists.begin());
  }
  MarkListGalleryCustomized();
}

std::string ListGalleryText() {
  TDoc* doc = GalleryDoc();
  if (!doc) return std::string();
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  o.Flags = sfCopy | sfEveryList;
  doc->SetRangeToMainPart(o.Range);
  if (doc->WriteFile(o)) return std::string();
  const std::string_view rtf = out.AsStringView();
  // The settings store keeps one line: a paragraph written as a backslash and a line end is
  // written as its control word.
  std::string text;
  text.reserve(rtf.size());
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\r') {
      text += "\\par ";
      ++i;
      if (i + 1 < rtf.size() && rtf[i + 1] == '\n') ++i;
      continue;
    }
    text += rtf[i];
  }
  return text;
}

void SaveListGallery(TSettingsStorage& store) {
  if (!ListGalleryCustomized()) return;
  if (GalleryDoc()) GeneralOptions.ListGallery = ListGalleryText();
  store.WriteStringIfNotEmpty("ListGallery", GeneralOptions.ListGallery);
}

bool BuiltinGalleryList(int32_t listId, TAutoList& out) {
  std::unique_ptr<TDoc> doc(LoadGalleryText(FindResource("LSTGAL", "LSTGAL").Text()));
  if (!doc) return false;
  for (int32_t i = 0; i < doc->ListOfLists->Count; ++i) {
    const TAutoList* list = doc->ListOfLists->Get<TAutoList>(i);
    if (list->ListId != listId) continue;
    out.Assign(*list);
    return true;
  }
  return false;
}
