/*
 * Builds an in-memory tree of a clip folder on disk and keeps small drawn previews and file icons
 * for its entries. A rescan scans into a separate tree, compares it with the held one by folder
 * structure, file names and change stamps, and replaces only as much as differs. The preview cache
 * then walks the updated tree and drops drawings whose stamp no longer matches, so the tree must
 * be current before that walk. The library, the preview cache and the current-folder callback are
 * shared through function-local statics. Pictures are previewed scaled into a square, other clips
 * by their first character.
 */
#include "docwindow/ClipLib.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "controls/FileTypeGlyph.h"
#include "controls/FileTypeIcon.h"
#include "dialogs/Previews.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Par.h"
#include "files/ClipLibrary.h"
#include "files/PictureFileLoad.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Resample.h"
#include "layout/DocPreview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr int kSizePixelsMsg = 1851;
constexpr int32_t kMsPerDay = 86400000;

// Adds a slash only when one is missing, so applying it twice changes nothing. An empty path
// becomes "/".
WideString WithSlash(WideString path) {
  if (path.empty() || path.back() != u'/') path += u'/';
  return path;
}

// An empty prefix matches every string, so an empty search text selects everything the caller
// offers.
bool StartsWithText(const WideString& s, const WideString& prefix) {
  return s.size() >= prefix.size() && SameTextW(WideStringView(s).substr(0, prefix.size()), prefix);
}

// A function-local static is built on first use, so the callback can be set or read during static
// initialisation elsewhere. An empty function means no source is set.
std::function<WideString()>& CurrentFolderSource() {
  static std::function<WideString()> source;
  return source;
}

// The stamp of a file's time of last change as struct stat gives it.
int32_t StampOf(const struct stat& st) {
  const time_t secs = st.st_mtim.tv_sec;
  struct tm local;
  if (!localtime_r(&secs, &local)) return 0;
  // Counts milliseconds since local midnight: 01:02:03.004 gives 3723 * 1000 + 4 = 3723004. The
  // date plays no part.
  const int64_t ms = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                     st.st_mtim.tv_nsec / 1000000;
  // The remainder keeps the result below one day even when tm_sec is 60 in a leap second.
  return static_cast<int32_t>(ms % kMsPerDay);
}

}  // namespace

// Returns -1 when the file can't be reached; StampOf never yields a negative value for a real file
// time, so the two can't be confused.
int32_t ClipChangeStamp(const WideString& path) {
  struct stat st;
  if (::stat(WideToUtf8(path).c_str(), &st) != 0) return -1;
  return StampOf(st);
}

WideString ClipDisplayName(const WideString& path) { return WithoutExtension(FileNameOfPath(path)); }

// ----- Folders -----------------------------------------------------------------------------------

void TClipLibFolder::Scan(const WideString& path, int32_t depth) {
  // Clearing first lets the same object be scanned again; it destroys the old subfolders, so
  // pointers to them end here.
  Folders.clear();
  // Only the root has no parent, so the Images folder is created once per full scan, before the
  // directory is read, and thus appears in the result.
  if (!Parent) ForceDirectories(WithSlash(path) + u"Images");
  Path = WithSlash(path);
  {
    // Path ends in a slash, which has to come off before the last component can be found:
    // "/a/Clips/" gives the name "Clips".
    const WideString bare = Path.substr(0, Path.size() - 1);
    const size_t slash = bare.rfind(u'/');
    Name = slash == WideString::npos ? bare : bare.substr(slash + 1);
  }
  Files.Clear();
  // Sorting is off while names are added and done once at the end, so name and stamp pairs are
  // simply appended during the directory walk.
  Files.SetSorted(false);
  const std::string folder = WideToUtf8(Path);
  std::vector<std::pair<WideString, std::unique_ptr<TClipLibFolder>>> found;
  TSysDirEntry entry;
  for (TSysDirectory dir(folder); dir.Next(entry);) {
    if (entry.Name.empty() || entry.Name[0] == '.') continue;
    const WideString name = Utf8ToWide(entry.Name);
    struct stat st;
    const std::string full = folder + entry.Name;
    if (entry.Kind == TSysEntryKind::Folder) {
      // The root is depth 0, so folders exist at depths 0 to kClipFolderMaxDepth - 1 and deeper
      // ones are left out along with their files.
      if (depth + 1 >= kClipFolderMaxDepth) continue;
      auto sub = std::make_unique<TClipLibFolder>(this);
      sub->Scan(Path + name, depth + 1);
      found.emplace_back(name, std::move(sub));
    } else if (entry.Kind == TSysEntryKind::File || entry.Kind == TSysEntryKind::Link) {
      // A link counts as a clip only when it leads to a regular file.
      if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // The stamp travels as the object value of the name; SameFiles and the preview cache's
      // DropChanged both read it back from there.
      Files.AddObject(name, StampOf(st));
    }
  }
  // Directory order is arbitrary. A fixed order by name is needed because SameStructure and
  // MoveFiles pair subfolders of two trees by index.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return CompareTextW(a.first, b.first) < 0; });
  for (auto& f : found) Folders.push_back(std::move(f.second));
  Files.Sort();
}

// Climbs to the ancestor directly below the root and compares that name. For Images/Bullets/Round
// the climb stops at Images, so only "Images" matches; the root itself belongs to no category.
bool TClipLibFolder::IsUnder(const WideString& category) const {
  if (!Parent) return false;
  const TClipLibFolder* top = this;
  while (top->Parent && top->Parent->Parent) top = top->Parent;
  return SameTextW(top->Name, category);
}

// Searches depth first, with later siblings before earlier ones. The path may come with or without
// its final slash; null means no folder matches.
TClipLibFolder* TClipLibFolder::FindByPath(const WideString& path) {
  if (SameTextW(Path, WithSlash(path))) return this;
  for (size_t i = Folders.size(); i-- > 0;)
    if (TClipLibFolder* f = Folders[i]->FindByPath(path)) return f;
  return nullptr;
}

// Mode 2 matches folder names except the root's, mode 1 matches files in every folder, and mode 3
// matches files in the current folder only. The text must match the start of the name, without its
// extension for files. Each result carries a raw pointer to its folder, usable only while that
// folder object lives.
void TClipLibFolder::CollectByName(const WideString& text, int mode, TStringList& list) {
  if (mode == 2) {
    if (Parent && StartsWithText(Name, text)) list.AddObject(Path, reinterpret_cast<intptr_t>(this));
  } else if (mode == 1 || (mode == 3 && SameTextW(Path, WithSlash(ClipCurrentFolderPath())))) {
    for (int i = Files.Count(); i-- > 0;)
      if (StartsWithText(WithoutExtension(Files[i]), text))
        list.AddObject(Path + Files[i], reinterpret_cast<intptr_t>(this));
  }
  for (auto& f : Folders) f->CollectByName(text, mode, list);
}

// Visits a parent before its children. The callback must not add or remove folders, as the loop is
// iterating over them.
void TClipLibFolder::ForEach(const std::function<void(TClipLibFolder&)>& fn) {
  fn(*this);
  for (auto& f : Folders) f->ForEach(fn);
}

namespace {

// The structure first: a folder difference anywhere outranks file differences.
bool SameStructure(const TClipLibFolder& a, const TClipLibFolder& b) {
  if (!SameTextW(a.Name, b.Name) || a.Folders.size() != b.Folders.size()) return false;
  for (size_t i = 0; i < a.Folders.size(); ++i)
    if (!SameStructure(*a.Folders[i], *b.Folders[i])) return false;
  return true;
}

// Call only after SameStructure has succeeded: subfolders of b are indexed by a's count without a
// check. Names are compared exactly here, so a change of letter case alone counts as a difference.
bool SameFiles(const TClipLibFolder& a, const TClipLibFolder& b) {
  if (a.Files.Count() != b.Files.Count()) return false;
  for (int i = 0; i < a.Files.Count(); ++i)
    if (a.Files[i] != b.Files[i] || a.Files.GetObject(i) != b.Files.GetObject(i)) return false;
  for (size_t i = 0; i < a.Folders.size(); ++i)
    if (!SameFiles(*a.Folders[i], *b.Folders[i])) return false;
  return true;
}

// Copies names and stamps into the existing folder objects and leaves the source as it was. Both
// trees must have the same structure, since subfolders are matched by index.
void MoveFiles(TClipLibFolder& from, TClipLibFolder& to) {
  to.Files.Clear();
  for (int i = 0; i < from.Files.Count(); ++i) to.Files.AddObject(from.Files[i], from.Files.GetObject(i));
  for (size_t i = 0; i < from.Folders.size(); ++i) MoveFiles(*from.Folders[i], *to.Folders[i]);
}

}  // namespace

// Returns 2 when the folders differ, 1 when only file names or stamps differ, and 0 when nothing
// does. The order matters because SameFiles relies on equal structure.
int TClipLibFolder::Compare(const TClipLibFolder& a, const TClipLibFolder& b) {
  if (!SameStructure(a, b)) return 2;
  return SameFiles(a, b) ? 0 : 1;
}

// ----- The library ---------------------------------------------------------------------------------

int TClipLibrary::Rescan() {
  auto fresh = std::make_unique<TClipLibFolder>();
  fresh->Scan(ClipLibraryFolder());
  // Stays 2 on the first scan, so callers treat a newly created tree like a changed folder
  // structure.
  int result = 2;
  if (!Root) {
    Root = std::move(fresh);
  } else {
    result = TClipLibFolder::Compare(*Root, *fresh);
    if (result == 1) MoveFiles(*fresh, *Root);  // the panel keeps the folder objects it holds
    // This destroys the old tree, so after a result of 2 every folder pointer obtained earlier is
    // invalid.
    if (result == 2) Root = std::move(fresh);
  }
  // Must follow the update of Root, because DropChanged compares its entries with the stamps held
  // there.
  if (result != 0) InlinePreviewCache().DropChanged();
  return result;
}

TClipLibFolder* TClipLibrary::BulletsFolder() {
  return Root ? Root->FindByPath(Root->Path + u"Images/Bullets/") : nullptr;
}

TClipLibrary& ClipLibrary() {
  static TClipLibrary library;
  return library;
}

// Without a callback, the folder of the most recent clip stands in for the current one.
WideString ClipCurrentFolderPath() {
  if (CurrentFolderSource()) return CurrentFolderSource()();
  return FolderOfPath(ClipLibraryOptions.RecentClip);
}

void SetClipCurrentFolderSource(std::function<WideString()> source) { CurrentFolderSource() = std::move(source); }

// ----- Icons -----------------------------------------------------------------------------------------

TBitmap* TClipIconCache::GetIcon(const WideString& path) {
  for (const TEntry& e : entries_)
    if (e.Path == path) return e.Icon;
  const std::string ext = LowerExtension(path);
  // Files with the same extension share one icon, except .ico files, which are each looked up by
  // path. The shared icon is also entered under the new path, so the next request ends in the
  // first loop.
  if (ext != ".ico") {
    for (size_t i = entries_.size(); i-- > 0;)
      if (entries_[i].Ext == ext) {
        entries_.push_back({path, ext, entries_[i].Icon});
        return entries_.back().Icon;
      }
  }
  ++Lookups;
  // owned_ keeps the bitmaps alive while entries_ holds plain pointers, several of which may name
  // the same bitmap. The size is 16 pixels at 96 per inch, so 24 at 144.
  owned_.push_back(FileTypeIcon(path, 16 * ScreenPixelsPerInch() / 96));
  entries_.push_back({path, ext, owned_.back().get()});
  return entries_.back().Icon;
}

void TClipIconCache::Clear() {
  entries_.clear();
  owned_.clear();
}

// ----- Previews ----------------------------------------------------------------------------------------

int32_t ClipPreviewSize() { return std::max(1, 40 * ScreenPixelsPerInch() / 96); }

// The smaller of the two ratios makes both sides fit: 200 x 100 in a 50 x 50 room gives min(50,
// 25) = 25. Division rounds down, so a very large picture can yield 0 and callers need their own
// minimum size.
int32_t FitPercent(int32_t roomWidth, int32_t roomHeight, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 100;
  return std::min(roomHeight * 100 / height, roomWidth * 100 / width);
}

std::unique_ptr<TBitmap> HalftoneStretch(TBitmap& source, int32_t width, int32_t height) {
  return ResizeBitmap(source, std::max(2, width), std::max(2, height), false);
}

namespace {

// The largest picture drawn at its own size before the smooth stretch; beyond it the picture is
// drawn straight at the target size (a huge drawing would cost more than it shows).
constexpr int64_t kMaxStretchSource = 4096 * 4096;

// A picture drawn centred in the square: scaled down to fit the room when larger.
void DrawPictureInto(TBitmap& square, TGraphic& picture, int32_t room) {
  const int32_t S = square.Width();
  const int32_t w = picture.GetWidth(), h = picture.GetHeight();
  int32_t dw = w, dh = h;
  if (w > room || h > room) {
    const int32_t p = FitPercent(room, room, w, h);
    dw = std::max(2, w * p / 100);
    dh = std::max(2, h * p / 100);
  }
  // With a 60 pixel square, a room of 50 and a 200 x 100 picture, the scaled size is 50 x 25 and
  // the rectangle runs from (5, 17) to (55, 42).
  const TRect dest{(S - dw) / 2, (S - dh) / 2, (S - dw) / 2 + dw, (S - dh) / 2 + dh};
  if ((dw == w && dh == h) || int64_t{w} * h > kMaxStretchSource) {
    square.Canvas().StretchDraw(dest, picture);
    return;
  }
  TBitmap natural(w, h, pf24bit);
  // White goes down first so that parts the picture leaves unpainted match the square's background
  // after the stretch.
  natural.Canvas().FillRectColor({0, 0, w, h}, clWhite);
  picture.Draw(natural.Canvas(), TRect{0, 0, w, h});
  std::unique_ptr<TBitmap> small = HalftoneStretch(natural, dw, dh);
  square.Canvas().Draw(dest.left, dest.top, *small);
}

// The first character of a document clip in its font at 18 points, centred.
void DrawFirstCharInto(TBitmap& square, const WideString& path) {
  TDocPreviewer previewer;
  // Each early return leaves the square as the caller filled it, so an unreadable or empty
  // document shows as plain white.
  if (!previewer.Load(path, 7) || !previewer.Doc || previewer.Doc->ParCount() == 0) return;
  TDoc& doc = *previewer.Doc;
  TPar* par = doc.Par(0);
  if (!par || par->Length < 1) return;
  char16_t ch = par->CharAt(0);
  if (ch < 0x20) ch = 0x20;  // a break or code that has no character of its own
  TCharFormat fmt = DefaultCharFormat;
  doc.GetCharFormat(0, 0, fmt);
  TCanvas& c = square.Canvas();
  if (TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(fmt.Font))) c.Font.FaceName = font->FaceName;
  // A negative height asks for the character height rather than the cell height; 18 points at 96
  // pixels per inch give -24.
  c.Font.Height = -18 * ScreenPixelsPerInch() / 72;
  c.Font.Weight = fmt.Bold > 0 ? 700 : 400;
  c.Font.Italic = fmt.Italic > 0;
  c.Font.Underline = fmt.Underline > 0;
  c.FontColor = (fmt.Color < 0 || fmt.Color == kAutoColor) ? clBlack : static_cast<TColor>(fmt.Color);
  c.BkColor = clWhite;
  const WideString text(1, ch);
  const TPoint size = c.TextExtent(text);
  const TRect all{0, 0, square.Width(), square.Height()};
  c.ExtTextOut((all.right - size.x) / 2, (all.bottom - size.y) / 2, etoOpaque | etoClipped, &all, text, nullptr);
}

}  // namespace

TInlinePreviewCache::TInlinePreviewCache() = default;
TInlinePreviewCache::~TInlinePreviewCache() = default;

int TInlinePreviewCache::Find(const WideString& path) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Path == path) return static_cast<int>(i);
  return -1;
}

bool TInlinePreviewCache::Has(const WideString& path) const { return Find(path) >= 0; }

// The returned bitmap belongs to the cache and lasts until its entry is dropped, forgotten or
// cleared. Adding entries doesn't move it, since each is held by its own pointer. Failed drawings
// are cached too, so a broken clip isn't loaded again on every request.
TBitmap* TInlinePreviewCache::GetPreview(const WideString& path, const TClipLibFolder* folder) {
  if (int i = Find(path); i >= 0) return entries_[i].Bitmap.get();
  const int32_t S = ClipPreviewSize();
  TEntry e;
  e.Path = path;
  e.Bitmap = std::make_unique<TBitmap>(S, S, pf24bit);
  e.Bitmap->Canvas().FillRectColor({0, 0, S, S}, clWhite);
  try {
    if (IsPictureFileName(path)) {
      if (std::unique_ptr<TGraphic> picture = LoadPictureFile(path, true)) {
        const int32_t room = folder && folder->IsUnderSymbols() ? S - 10 : S;
        // Width sits in the low 16 bits and height in the high 16: 640 x 480 is stored as
        // 0x01E00280. GetPictureHint unpacks it the same way.
        e.Size = (static_cast<uint32_t>(picture->GetWidth()) & 0xFFFF) |
                 (static_cast<uint32_t>(picture->GetHeight()) << 16);
        DrawPictureInto(*e.Bitmap, *picture, room);
      }
    } else {
      DrawFirstCharInto(*e.Bitmap, path);
    }
  } catch (const std::exception&) {
    // A clip that cannot be drawn keeps its empty square; the failure is not reported.
    e.Bitmap->Canvas().FillRectColor({0, 0, S, S}, clWhite);
  }
  e.Stamp = ClipChangeStamp(path);
  entries_.push_back(std::move(e));
  return entries_.back().Bitmap.get();
}

// Gives text only once GetPreview has loaded the picture, because the size comes from the cache
// entry and never from the file. The message takes the name, then height, then width.
WideString TInlinePreviewCache::GetPictureHint(const WideString& path) {
  const int i = Find(path);
  if (i < 0 || !IsPictureFileName(path) || entries_[i].Size == 0) return {};
  const uint32_t size = entries_[i].Size;
  return FormatMsgW(kSizePixelsMsg, {TFormatArg(ClipDisplayName(path)), TFormatArg(int32_t(size >> 16)),
                                     TFormatArg(int32_t(size & 0xFFFF))});
}

void TInlinePreviewCache::DropChanged() {
  TClipLibrary& lib = ClipLibrary();
  if (!lib.Root || entries_.empty()) return;
  lib.Root->ForEach([this](TClipLibFolder& f) {
    for (int k = 0; k < f.Files.Count(); ++k) {
      const WideString path = f.Path + f.Files[k];
      // The index is looked up anew for each file, so erasing an entry here, or a handler adding
      // one, can't leave it stale.
      const int i = Find(path);
      if (i < 0 || entries_[i].Stamp == static_cast<int32_t>(f.Files.GetObject(k))) continue;
      entries_.erase(entries_.begin() + i);
      // Called after the erase, so a handler that asks for the preview again gets a fresh drawing.
      // It must not rescan the library, which could destroy the tree being walked.
      if (OnDropped) OnDropped(path);
    }
  });
}

void TInlinePreviewCache::Clear() { entries_.clear(); }

// Does nothing for an unknown path and, unlike DropChanged, doesn't call OnDropped.
void TInlinePreviewCache::Forget(const WideString& path) {
  if (int i = Find(path); i >= 0) entries_.erase(entries_.begin() + i);
}

TInlinePreviewCache& InlinePreviewCache() {
  static TInlinePreviewCache cache;
  return cache;
}

// ----- The viewer --------------------------------------------------------------------------------------

bool ShowClipViewer(const WideString& path) {
  if (IsPictureFileName(path)) {
    std::unique_ptr<TGraphic> picture = LoadPictureFile(path, true);
    if (!picture) return false;
    ShowImagePreview(*picture, path, true);
    return true;
  }
  TDocPreviewer previewer;
  if (!previewer.Load(path, 7) || !previewer.Doc) return false;
  // Fields are updated before painting because the viewer receives a finished bitmap, not the
  // document.
  previewer.Doc->UpdateAllFields(nullptr, nullptr);
  TBitmap page(1, 1, pf32bit);
  previewer.Paint(page, false);
  ShowImagePreview(page, path, true);
  return true;
}
