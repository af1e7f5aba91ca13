/*
 * Saves the current selection of a document as a clip, a file somewhere below the clip library
 * folder. AddSelectionToClipLibrary is the entry: it creates the standard subfolders, then sends a
 * single selected picture to the picture path and any other selection to the text path. Both paths
 * loop over a save dialog until the chosen file lies inside the library or the user cancels. After
 * a successful write they store the clip and its subfolder in ClipLibraryOptions, so the next
 * dialog opens in the same place.
 */
#include "files/ClipLibrary.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/Dispatcher.h"
#include "files/Encryption.h"
#include "files/NewDocs.h"
#include "files/PictureExport.h"
#include "files/SaveCommands.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/FileDialogs.h"

namespace {

// Empty means that no override is set and ClipLibraryFolder uses the user data folder.
WideString& FolderForTest() {
  static WideString folder;
  return folder;
}

// Counted in UTF-16 units, without the extension.
constexpr size_t kMaxClipNameLength = 50;

// Keeps the final slash: "/a/b.rtf" gives "/a/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A path without "." and ".." steps (no link followed), so that "Clip Library/../x" is not
// taken for a clip.
WideString Normal(const WideString& path) { return path.empty() ? path : FullPathName(path); }

// The writable document formats of the save dialog, in its order.
const int32_t kClipFormats[] = {dfRtf, dfDoc, dfDocx, dfCod, dfTxt};

// The filters follow the order of kClipFormats, because AddRangeClip uses the dialog's filter
// index directly as an index into that array.
std::vector<TFileFilter> DocumentFilters() {
  std::vector<TFileFilter> out;
  for (int32_t f : kClipFormats) {
    const std::string ext = DocFormatExtension(f);
    out.push_back({std::string(FormatNameFromCode(f)) + " (*" + ext + ")", "*" + ext});
  }
  return out;
}

// A format that is not in kClipFormats falls back to index 0, RTF. The bound 5 must match the
// array's length, as must the clamps to 4 in AddRangeClip.
int32_t FilterIndexOfFormat(int32_t format) {
  for (int32_t i = 0; i < 5; ++i)
    if (kClipFormats[i] == format) return i;
  return 0;
}

// Refuses a path outside the clip library (the dialog then runs again).
bool AcceptClipPath(const WideString& path) {
  if (IsInClipLibrary(path)) return true;
  ShowMessageDlg(FormatMsg(SClipsMustBeSavedTo, {TFormatArg(WithoutTrailingBackslash(ClipLibraryFolder()))}), mkWarning,
                 mbOK);
  return false;
}

void AddPictureClip(TShape& shape) {
  const WideString clips = ClipLibraryFolder();
  TClipLibraryOptions& o = ClipLibraryOptions;
  // The stored folder is relative to the library. "Images" is a valid fallback because
  // AddSelectionToClipLibrary has created it before calling here.
  if (o.AddGraphicClip_RecentFolder.empty() || !DirectoryExists(clips + o.AddGraphicClip_RecentFolder))
    o.AddGraphicClip_RecentFolder = u"Images";
  const bool svg = shape.Picture->Kind == pkSVG;
  TPictureExportState& st = PictureExportState();
  TFileDialogRequest r;
  r.Save = true;
  r.Title = Msg(SAddToClipLibrary);
  r.Folder = WideToUtf8(WithTrailingBackslash(clips + o.AddGraphicClip_RecentFolder));
  r.Filters = PictureFileFilters(svg);
  int32_t type = 6;
  for (;;) {
    // Types count from 1, but filter indexes and the index given to SavePictureToFile count from
    // 0: type 6 is filter 5. Type 7 is kept only for SVG pictures and otherwise becomes 6, both
    // for the stored type and for the user's answer.
    type = std::clamp(st.Type, 1, kPictureFileFormatCount);
    if (!svg && type == 7) type = 6;
    r.FilterIndex = type - 1;
    // Worked out again in each round, since a refused answer may have changed the folder or the
    // type.
    r.FileName = WideToUtf8(FreeClipName(Utf8ToWide(r.Folder), Utf8ToWide(PictureFileExtension(type - 1))));
    TFileDialogRequest answer = r;
    if (!ExecuteFileDialog(answer)) return;
    type = std::clamp(answer.FilterIndex + 1, 1, kPictureFileFormatCount);
    if (!svg && type == 7) type = 6;
    st.Type = type;
    r.Folder = FolderOf(answer.Path);
    if (AcceptClipPath(Utf8ToWide(answer.Path))) {
      r.Path = answer.Path;
      break;
    }
  }
  const WideString path = Utf8ToWide(r.Path);
  if (!SavePictureToFile(shape, path, type - 1)) return;
  o.RecentClip = path;
  o.AddGraphicClip_RecentFolder = ClipSubfolder(path);
  UpdateUI();
}

void AddRangeClip(TDoc& doc) {
  const WideString clips = ClipLibraryFolder();
  TClipLibraryOptions& o = ClipLibraryOptions;
  // Unlike for pictures, an empty recent folder is valid here and means the library's top level.
  if (!o.AddTextClip_RecentFolder.empty() && !DirectoryExists(clips + o.AddTextClip_RecentFolder))
    o.AddTextClip_RecentFolder.clear();
  // Only the first range becomes the clip.
  const TTextRange range = *doc.Selection->Ranges(0);
  const std::string ownPassword = doc.Password;
  // Puts the document's own password back on every way out once changed is set. It refers to
  // ownPassword, a copy declared earlier and so destroyed later; a reference to doc.Password would
  // follow the change.
  struct TPasswordBack {
    TDoc& d;
    const std::string& p;
    bool changed = false;
    ~TPasswordBack() {
      if (changed) SetDocPassword(d, p);
    }
  } back{doc, ownPassword};

  TFileDialogRequest r;
  r.Save = true;
  r.Title = Msg(SAddToClipLibrary);
  r.Folder = WideToUtf8(WithTrailingBackslash(clips + o.AddTextClip_RecentFolder));
  r.Filters = DocumentFilters();
  r.FilterIndex = FilterIndexOfFormat(DefaultSaveFormat());
  WideString path;
  int32_t format = dfRtf;
  for (;;) {
    const WideString ext = Utf8ToWide(DocFormatExtension(kClipFormats[std::clamp(r.FilterIndex, 0, 4)]));
    const WideString proposed = ClipNameFromSelection(doc);
    r.FileName = WideToUtf8(proposed.empty() ? FreeClipName(Utf8ToWide(r.Folder), ext) : proposed + ext);
    TFileDialogRequest answer = r;
    if (!ExecuteFileDialog(answer)) return;
    r.Folder = FolderOf(answer.Path);
    path = Utf8ToWide(answer.Path);
    if (!AcceptClipPath(path)) continue;
    // Another open document's file must not be overwritten, so the dialog runs again.
    TDoc* open = FindDocByPath(path, true);
    if (open && open != &doc) {
      ShowErrorFmtW(Msg(SCannotOverwriteOpenDocuments), path);
      continue;
    }
    format = kClipFormats[std::clamp(answer.FilterIndex, 0, 4)];
    r.FilterIndex = answer.FilterIndex;
    // A true result returns to the dialog with the default format selected, and TextLossWarned is
    // cleared before the next check.
    if (doc.CheckSaveFormat(&range, format)) {
      r.FilterIndex = FilterIndexOfFormat(DefaultSaveFormat());
      doc.TextLossWarned = 0;
      continue;
    }
    break;
  }
  if (format == dfCod) {
    TSecretBytes password;
    if (!AskSavingPassword(password)) return;
    // Set before the password is replaced, so that the old one returns even if the call throws.
    // Cancelling the password prompt leaves the document untouched.
    back.changed = true;
    SetDocPassword(doc, EncryptionManager().EncryptPassword(password));
  }
  if (!doc.SaveRangeToFile(path, format)) return;
  PlayEventSound(2060);
  o.RecentClip = path;
  o.AddTextClip_RecentFolder = ClipSubfolder(path);
  UpdateUI();
}

}  // namespace

// The result ends with a slash; callers append subfolder names directly to it.
WideString ClipLibraryFolder() {
  if (!FolderForTest().empty()) return WithTrailingBackslash(FolderForTest());
  return WithTrailingBackslash(GetDataFolder(dfkUserData)) + u"Clip Library/";
}

void SetClipLibraryFolderForTest(const WideString& folder) { FolderForTest() = folder; }

// True only for paths strictly below the library; the folder itself does not count. The slash test
// rejects siblings with the same beginning: for "/u/Clip Library" (15 characters), "/u/Clip
// Library 2/a.rtf" has a space at index 15. The comparison is case-sensitive.
bool IsInClipLibrary(const WideString& path) {
  const WideString clips = Normal(WithoutTrailingBackslash(ClipLibraryFolder()));
  const WideString p = Normal(path);
  if (clips.empty() || p.size() <= clips.size()) return false;
  return p.compare(0, clips.size(), clips) == 0 && p[clips.size()] == u'/';
}

// Takes the lowest free number, so gaps are filled: with "Clip 1.rtf" and "Clip 3.rtf" present the
// result is "Clip 2.rtf". A folder of that name also blocks it. Nothing is reserved on disk.
WideString FreeClipName(const WideString& folder, const WideString& ext) {
  const WideString dir = WithTrailingBackslash(folder);
  for (int32_t n = 1;; ++n) {
    WideString name = Utf8ToWide("Clip " + std::to_string(n)) + ext;
    if (!FileExists(dir + name) && !DirectoryExists(dir + name)) return name;
  }
}

// Proposes the text from the selection's start to the end of its sentence, without an extension.
// An empty result makes AddRangeClip use a numbered name instead.
WideString ClipNameFromSelection(TDoc& doc) {
  if (!doc.Selection || IsFragmentEmpty(doc.Selection)) return {};
  const TTextRange sel = *doc.Selection->Ranges(0);
  TTextRange sentence;
  doc.GetSentenceAt(sel.Start, sentence);
  TTextRange r;
  r.Start = sel.Start;
  r.End = sentence.End;
  const int32_t par = sel.Start.Pos.Par;
  // Not past the selection's end within its first paragraph, nor past that paragraph.
  if (sel.End.Pos.Par == par && CompareTextPos(sel.End.Pos, r.End.Pos) < 0) r.End = sel.End;
  // A sentence end in another paragraph is pulled back to the end of the first one.
  if (r.End.Pos.Par != par) r.End.Pos = TTextPos{par, doc.ParLength(par)};
  if (CompareTextPos(r.End.Pos, r.Start.Pos) <= 0) return {};
  WideString text;
  doc.GetRangeText(r, tcPlain, text);
  size_t first = 0;
  while (first < text.size() && IsWordSeparator(text[first])) ++first;
  text.erase(0, first);
  // Cut before cleaning, so the limit applies to the raw text.
  if (text.size() > kMaxClipNameLength) text.resize(kMaxClipNameLength);
  return CleanFileName(text, false);
}

// The inverse of joining library and subfolder: "Tables/a.rtf" below the library gives "Tables". A
// clip at the top level gives an empty string, and that early return also keeps substr from
// starting past the end.
WideString ClipSubfolder(const WideString& path) {
  if (!IsInClipLibrary(path)) return {};
  const WideString clips = Normal(WithoutTrailingBackslash(ClipLibraryFolder()));
  WideString folder = WithoutTrailingBackslash(FolderOfPath(Normal(path)));
  if (folder.size() <= clips.size()) return {};
  return folder.substr(clips.size() + 1);
}

namespace {
std::function<void(const WideString&)>& ShowNewClipHook() {
  static std::function<void(const WideString&)> hook;
  return hook;
}
}  // namespace

void SetShowNewClipHook(std::function<void(const WideString& path)> hook) { ShowNewClipHook() = std::move(hook); }

// The recent clip and the change mark are set before UpdateUI and the hook run, so both find the
// new state. Without a hook only the update happens.
void ShowNewClip(const WideString& path) {
  ClipLibraryOptions.RecentClip = path;
  PendingUIMarks().ClipLibraryChanged = 1;
  UpdateUI();
  if (ShowNewClipHook()) ShowNewClipHook()(path);
}

void AddSelectionToClipLibrary(TDoc& doc) {
  const WideString clips = ClipLibraryFolder();
  for (const char16_t* sub : {u"Images", u"Tables"}) {
    if (!ForceDirectories(clips + sub)) {
      ShowErrorFmtW(Msg(SCannotCreateFolder), clips + sub);
      return;
    }
  }
  if (!doc.Selection || IsFragmentEmpty(doc.Selection)) return;
  // AddRangeClip saves just the first range, so adjacent pieces have to be joined before it runs.
  doc.MergeAdjacentRanges(*doc.Selection);
  TList* list = AcquireList();
  struct TRelease {
    TList* l;
    ~TRelease() { ReleaseList(l); }
  } release{list};
  // A single object without a picture falls through and is saved as a document clip.
  if (doc.IsSingleObjectSelected() && doc.CollectSelectedObjects(list, nullptr, 1) == 1) {
    TShape* shape = list->Get<TShape>(0);
    if (shape && shape->Picture) {
      AddPictureClip(*shape);
      return;
    }
  }
  AddRangeClip(doc);
}
