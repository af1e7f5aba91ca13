// The clip library in memory: the folder tree of the library (every folder a category, every file
// in it a clip), read again when the library changes on disk, and the caches that show clips: one
// file-type icon per extension and square previews rendered once per file version.
// Definitions: docwindow/ClipLib.cpp; the panel is docwindow/ClipLibPanel.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TBitmap;

// The folders below this depth are not read: a tree deeper than any library a user keeps is
// damaged or made on purpose, and would exhaust the stack.
constexpr int32_t kClipFolderMaxDepth = 32;

// The change stamp of a file: the milliseconds since local midnight of its last change (0 to
// 86,399,999); -1 when the file cannot be reached.
int32_t ClipChangeStamp(const WideString& path);

class TClipLibFolder {
 public:
  explicit TClipLibFolder(TClipLibFolder* parent = nullptr) : Parent(parent) {}
  TClipLibFolder(const TClipLibFolder&) = delete;
  TClipLibFolder& operator=(const TClipLibFolder&) = delete;

  WideString Name;               // the folder's own name
  WideString Path;               // its full path with a final "/"
  TClipLibFolder* Parent;        // nil for the root
  TStringList Files;             // clip file names, sorted; each object its change stamp
  std::vector<std::unique_ptr<TClipLibFolder>> Folders;  // sub-folders, sorted by name

  // (Re)reads the folder and its sub-tree. Entries whose names start with "." are hidden;
  // symbolic links to folders are never entered (a link to a file is a clip). depth counts the
  // folders above this one.
  void Scan(const WideString& path, int32_t depth = 0);
  // Whether the top-level category (the ancestor just below the root) has that name, compared
  // case-blind; the root answers false.
  bool IsUnder(const WideString& category) const;
  bool IsUnderImages() const { return IsUnder(u"Images"); }
  bool IsUnderSymbols() const { return IsUnder(u"Symbols"); }
  // The folder of this sub-tree whose path is the given one (case-blind; the final "/" may be
  // left out): this folder first, then the sub-folders from the last to the first.
  TClipLibFolder* FindByPath(const WideString& path);
  // Adds the case-blind prefix matches of the text from this sub-tree. Modes 1 and 3: clip files
  // whose name without extension starts with the text (full path, the folder as object; a
  // folder's files from the last to the first); mode 3 only in the current clip folder
  // (ClipCurrentFolderPath). Mode 2: folders whose name starts with it (path, the folder).
  void CollectByName(const WideString& text, int mode, TStringList& list);
  // Depth first over this folder and its sub-folders.
  void ForEach(const std::function<void(TClipLibFolder&)>& fn);
  // 2 when a folder name (case-blind) or a sub-folder count differs anywhere, else 1 when a file
  // list differs (count, names or stamps), else 0.
  static int Compare(const TClipLibFolder& a, const TClipLibFolder& b);
};

class TClipLibrary {
 public:
  std::unique_ptr<TClipLibFolder> Root;
  // Reads the library folder again: 0 nothing changed; 1 only file lists changed (moved into the
  // kept folder objects); 2 the folder structure changed (a new tree). Changed previews are
  // dropped unless the result is 0.
  int Rescan();
  // The folder "Images/Bullets/" of the library, or nil.
  TClipLibFolder* BulletsFolder();
};
// The one library, empty until its first Rescan.
TClipLibrary& ClipLibrary();
// The folder whose clips are current: the panel's folder while the panel shows one, else the
// folder of the current clip (RecentClip). The panel installs its own answer.
WideString ClipCurrentFolderPath();
void SetClipCurrentFolderSource(std::function<WideString()> source);

// Small file-type icons of clips, one per extension (one per ".ico" file); the cache keeps them.
class TClipIconCache {
 public:
  TBitmap* GetIcon(const WideString& path);
  int32_t Lookups = 0;  // how often the icon source was asked (tests)
  void Clear();

 private:
  struct TEntry {
    WideString Path;
    std::string Ext;
    TBitmap* Icon;
  };
  std::vector<TEntry> entries_;
  std::vector<std::shared_ptr<TBitmap>> owned_;
};

// The side of a preview: 40 pixels at 96 dpi, scaled with the screen.
int32_t ClipPreviewSize();

// Square previews of clips, rendered once per file version and kept for the whole program.
class TInlinePreviewCache {
 public:
  TInlinePreviewCache();
  ~TInlinePreviewCache();
  // The preview of a clip (owned by the cache): a picture scaled to fit (with a margin in a
  // "Symbols" folder), else the clip's first character in its font. An empty (white) square
  // when the clip cannot be read.
  TBitmap* GetPreview(const WideString& path, const TClipLibFolder* folder);
  // For a picture clip with a preview: "name\rSize: HxW pixels" (message 1851, height first);
  // else empty.
  WideString GetPictureHint(const WideString& path);
  // Drops the previews whose file's stamp in the library differs from the one rendered.
  void DropChanged();
  void Clear();
  // Drops one clip's preview (a clip deleted or renamed).
  void Forget(const WideString& path);
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool Has(const WideString& path) const;
  // Told the path of each dropped preview (the panel forgets a shown preview of it).
  std::function<void(const WideString& path)> OnDropped;

 private:
  struct TEntry {
    WideString Path;
    uint32_t Size = 0;  // a picture's natural width (low 16 bits) and height (high 16 bits)
    int32_t Stamp = 0;
    std::unique_ptr<TBitmap> Bitmap;
  };
  std::vector<TEntry> entries_;
  int Find(const WideString& path) const;
};
TInlinePreviewCache& InlinePreviewCache();

// Scales a bitmap to width x height by the smooth (halftone) stretch; each side at least 2.
std::unique_ptr<TBitmap> HalftoneStretch(TBitmap& source, int32_t width, int32_t height);
// The percentage that fits a width x height picture into a room (integer division); 100 or
// more when it fits already.
int32_t FitPercent(int32_t roomWidth, int32_t roomHeight, int32_t width, int32_t height);

// Shows a clip enlarged in the sizeable picture window: a picture clip as it is, any other clip
// laid out and painted as its first page. False when the clip cannot be read.
bool ShowClipViewer(const WideString& path);

// The clip's file name without folder and extension.
WideString ClipDisplayName(const WideString& path);
