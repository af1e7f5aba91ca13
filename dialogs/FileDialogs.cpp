/*
 * Lists folders, interprets typed names and runs the program's own open and save dialog with its
 * folder history. RunOwnFileDialog gives the form a working copy of the request, sets up its
 * controls, calls Start and then shows the first folder. ShowFolder is the one place that changes
 * the current folder; it refills the file list and brings the path, history box and preview into
 * line. Accept reads the name field, which list choices also fill, and either navigates, filters
 * or completes the request and closes the form. The chosen folder then enters the history.
 */
#include "dialogs/FileDialogs.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "controls/ListBoxEx.h"
#include "dialogs/Previews.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace fs = std::filesystem;

namespace {

// Despite the name, the bit set selects the program's own dialog; clear, it selects the display's
// chooser, as OwnFileDialogsEnabled tests it.
constexpr uint32_t kClassicDialogsBit = 1u << 19;
// Messages of the dialog.
constexpr int kMsgHome = 3650, kMsgFileSystem = 3651, kMsgNotFound = 3655, kMsgCannotWrite = 3656;

// An empty HOME counts as unset. The fallback to the root keeps the result a usable absolute path
// for ReadTypedName and FileDialogPlaces.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// stat follows links, so a link to a folder counts as one; a missing path, a broken link or an
// empty string gives false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The length test keeps the root: "/a//" becomes "/a", but "/" stays "/". Folder comparisons in
// this code rely on this form, since the history stores its folders with a slash at the end.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Works on the text alone, without asking the disk: "/a/b/../c/" becomes "/a/c", even if b is a
// link to somewhere else.
std::string Normal(const std::string& path) { return WithoutTrailingSlash(fs::path(path).lexically_normal().string()); }

// Expects a path without a trailing slash, as Normal returns it: "/home/u" gives "/home", while
// "/home/" would give "/home" too. A path directly under the root, or one without a slash, gives
// "/".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Local time, in sixteen characters for a four-digit year, so the buffer has room to spare.
std::string DateText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &tm);
  return buffer;
}

// "%20" and the like in a bookmark's address.
std::string PercentDecoded(std::string_view s) {
  // An escape is decoded only when two hexadecimal digits follow the percent sign; otherwise the
  // sign is copied as it stands, so "100%" and "%zz" come through unchanged. The digit test also
  // keeps std::stoi from throwing. For "a%20b", i stands at 1, the digits give 32, a space, and i
  // moves past them to the b.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// ---- The listing

bool MatchesFilePatterns(std::string_view name, std::string_view patterns) {
  // No patterns means no restriction, which is what ActivePatterns returns when no type is
  // selected. A text holding only separators is different: its pieces are all skipped and nothing
  // matches.
  if (patterns.empty()) return true;
  const std::string n(name);
  size_t start = 0;
  // With "*.doc;*.txt" the pieces are cut at 0 to 5 and 6 to 11; start then becomes 12, past the
  // length of 11, and the loop ends. Advancing to end + 1 is what guarantees that end, also when
  // no further semicolon is found.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string_view::npos) end = patterns.size();
    std::string p(patterns.substr(start, end - start));
    p = Trim(p);
    if (!p.empty()) {
      // "*.*" means every file, with or without a dot.
      if (p == "*.*" || p == "*") return true;
      // The case is ignored, so "*.TXT" also finds "notes.txt".
      if (fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

// Returns the folders first, then the files, each group sorted. The patterns apply to files alone,
// so that a filter does not hide the folders needed to navigate. Errors are not reported: a folder
// that cannot be opened gives an empty list, and an error on the way ends the listing with what
// was read so far.
std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view patterns, bool hidden) {
  std::vector<TFolderEntry> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty()) continue;
    const bool isHidden = name[0] == '.';
    if (isHidden && !hidden) continue;
    // stat follows links: a link to a folder is a folder, a broken link is left out.
    struct stat st {};
    if (stat(it->path().c_str(), &st) != 0) continue;
    TFolderEntry e;
    e.Name = std::move(name);
    e.IsFolder = S_ISDIR(st.st_mode);
    e.Hidden = isHidden;
    e.Size = st.st_size;
    e.Modified = st.st_mtime;
    if (e.IsFolder)
      folders.push_back(std::move(e));
    else if (MatchesFilePatterns(e.Name, patterns))
      files.push_back(std::move(e));
  }
  // Sort keys once per name: the collator's comparison of UTF-16 texts is the expensive part.
  const TLangCollator collator(0x0409, cfIgnoreCase);
  auto sorted = [&collator](std::vector<TFolderEntry>& v) {
    std::vector<std::pair<WideString, size_t>> keys;
    keys.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) keys.emplace_back(Utf8ToWide(v[i].Name), i);
    // Names the collator holds equal, such as two that differ only in case, fall back to the order
    // of their UTF-16 units, so the order does not depend on how the disk returned them.
    std::sort(keys.begin(), keys.end(), [&collator](const auto& a, const auto& b) {
      const int c = collator.Compare(a.first, b.first);
      return c != 0 ? c < 0 : a.first < b.first;
    });
    std::vector<TFolderEntry> out;
    out.reserve(v.size());
    // Each key carries the entry's old index, so the entries themselves are moved once, after the
    // sort. A key must not be used twice, since its entry is left empty by the move.
    for (const auto& k : keys) out.push_back(std::move(v[k.second]));
    v = std::move(out);
  };
  sorted(folders);
  sorted(files);
  for (TFolderEntry& f : files) folders.push_back(std::move(f));
  return folders;
}

// Collects the places in the order shown: home, the user folders, bookmarks, mounted volumes and
// last the file system. A configuration file that is missing simply yields no lines.
std::vector<TFilePlace> FileDialogPlaces() {
  std::vector<TFilePlace> out;
  // Drops what is not an existing folder and what is already listed, so the first caption given to
  // a folder wins. A bookmark of the Documents folder, for example, adds no second row. If home is
  // "/" itself, the closing file system entry is dropped in the same way.
  auto add = [&out](std::string caption, const std::string& folder) {
    const std::string f = WithoutTrailingSlash(folder);
    if (!IsFolder(f)) return;
    for (const TFilePlace& p : out)
      if (p.Folder == f) return;
    out.push_back({std::move(caption), f});
  };
  const std::string home = HomeFolder();
  add(Msg(kMsgHome), home);
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configHome && *configHome ? configHome : home + "/.config";
  // The user folders: lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
  {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string value = Trim(line.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // The file is read as text, not run by a shell, so the variable is replaced here:
      // "$HOME/Music" loses its first five characters and becomes home + "/Music".
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // A relative path has no defined base here, and a user folder set to home itself would
      // repeat the first place.
      if (value.empty() || value[0] != '/' || WithoutTrailingSlash(value) == home) continue;
      add(FileNameOf(WithoutTrailingSlash(value)), value);
    }
  }
  // The file manager's bookmarks: "file:///path Label"; other schemes are not folders here.
  {
    std::ifstream in(config + "/gtk-3.0/bookmarks");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("file://", 0) != 0) continue;
      const size_t space = line.find(' ');
      const std::string path =
          PercentDecoded(line.substr(7, space == std::string::npos ? std::string::npos : space - 7));
      std::string label = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
      if (label.empty()) label = FileNameOf(WithoutTrailingSlash(path));
      add(label, path);
    }
  }
  // Mounted volumes.
  const char* user = std::getenv("USER");
  const std::string userName = user ? user : "";
  for (const std::string& root : {std::string("/media/") + userName, std::string("/run/media/") + userName,
                                  std::string("/media"), std::string("/mnt")}) {
    // Without USER the first two roots end in a slash; they are skipped, because "/media" follows
    // in the list anyway.
    if (root.back() == '/' || !IsFolder(root)) continue;
    std::error_code ec;
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string path = it->path().string();
      // The user's folder under "/media" holds volumes that the first root has already listed; it
      // is not a volume itself.
      if (!userName.empty() && path == "/media/" + userName) continue;
      std::error_code ec2;
      if (it->is_directory(ec2)) add(it->path().filename().string(), path);
    }
  }
  add(Msg(kMsgFileSystem), "/");
  return out;
}

// Turns the text of the name field into one of four outcomes for Accept: nothing, a folder to
// enter, a filter, or files. It does not test whether files exist; Accept does that, since saving
// and opening need different checks.
TTypedName ReadTypedName(const std::string& folder, const std::string& typed) {
  TTypedName out;
  const std::string text = Trim(typed);
  if (text.empty()) return out;
  // Makes a name absolute: "~" and "~/x" start from home, a name without a leading slash from the
  // shown folder. The name must not be empty, as its first character is read; both callers make
  // sure of that.
  auto full = [&folder](std::string name) {
    if (name == "~")
      name = HomeFolder();
    else if (name.rfind("~/", 0) == 0)
      name = HomeFolder() + name.substr(1);
    else if (name[0] != '/')
      name = WithoutTrailingSlash(folder) + "/" + name;
    return Normal(name);
  };
  // Several names in quotes.
  if (text.front() == '"') {
    size_t i = 0;
    while (i < text.size()) {
      const size_t open = text.find('"', i);
      if (open == std::string::npos) break;
      const size_t close = text.find('"', open + 1);
      if (close == std::string::npos) break;
      const std::string name = text.substr(open + 1, close - open - 1);
      if (!name.empty()) out.Paths.push_back(full(name));
      i = close + 1;
    }
    // A single quoted folder is entered like an unquoted one; among several names a folder stays
    // in the list of paths.
    if (out.Paths.size() == 1 && IsFolder(out.Paths[0])) {
      out.Kind = TTypedName::tnFolder;
      out.Folder = out.Paths[0];
      out.Paths.clear();
    } else if (!out.Paths.empty()) {
      out.Kind = TTypedName::tnFiles;
    }
    return out;
  }
  const std::string path = full(text);
  const std::string name = FileNameOf(path);
  if (name.find_first_of("*?") != std::string::npos) {
    out.Kind = TTypedName::tnFilter;
    out.Patterns = name;
    out.Folder = ParentOf(path);
    return out;
  }
  if (IsFolder(path)) {
    out.Kind = TTypedName::tnFolder;
    out.Folder = path;
    return out;
  }
  out.Kind = TTypedName::tnFiles;
  out.Paths.push_back(path);
  return out;
}

// Zero means no panel at all. The step lies at 1024: a work area 1023 wide gives 160, one of 1024
// gives 280.
int FilePreviewWidth(int workAreaWidth, bool preview) {
  if (!preview) return 0;
  return workAreaWidth < 1024 ? 160 : 280;
}

bool OwnFileDialogsEnabled() { return (GeneralOptions.FlagsDOn & kClassicDialogsBit) != 0; }

// Accepts a file or a folder: "/home/u/a.txt" enters as "/home/u/" and the folder "/home/u" as the
// same text. The uniform slash at the end matters because the history editor finds duplicates by
// comparing texts exactly. A locked history is left as it is.
void AddFolderToHistory(TFileList* history, const std::string& chosenPath) {
  if (!history || chosenPath.empty() || history->Locked) return;
  const std::string folder = IsFolder(chosenPath) ? chosenPath : ParentOf(chosenPath);
  WideString path = Utf8ToWide(WithoutTrailingSlash(folder));
  if (path.empty() || path.back() != u'/') path += u'/';
  history->AddToTop(path);
}

// ---- The file list: columns of name, size and date; several entries marked where allowed

TFileListBox::TFileListBox(TComponent* owner) : TListBoxEx(owner) {
  OwnerDraw = true;
  OnDrawItem = [this](TListBox&, TCanvas& c, int index, const TRect& r, uint8_t state) {
    DrawItem(c, index, r, state);
  };
  // Keeps three things apart: Marked, the rows selected; the item index, the cursor; and anchor_,
  // the fixed end of a Shift range. After a plain click on row 2, Shift on row 5 marks 2 to 5, and
  // Shift on row 0 then marks 0 to 2, because Shift does not move the anchor. Without an anchor,
  // Shift acts as a plain click.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    const int i = ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
    if (i < 0) return;
    SetFocus();
    // The keys held when the button went down.
    if (MultiSelect && (m.WParam & MK_CONTROL)) {
      Marked[i] = !Marked[i];
    } else if (MultiSelect && (m.WParam & MK_SHIFT) && anchor_ >= 0) {
      std::fill(Marked.begin(), Marked.end(), 0);
      for (int k = std::min(anchor_, i); k <= std::max(anchor_, i); ++k) Marked[k] = 1;
    } else {
      std::fill(Marked.begin(), Marked.end(), 0);
      Marked[i] = 1;
      anchor_ = i;
    }
    // Set only around this handler's own Click, so that the click's receiver can tell it from a
    // cursor move by key and leave the marks alone.
    mouse_ = true;
    SetItemIndex(i);
    Invalidate();
    Click();
    mouse_ = false;
  });
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage& m) {
    if (ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}) >= 0 && OnDblClick) OnDblClick(this);
  });
  SetHandler(WM_CHAR, [this](TMessage& m) { TypeAhead(static_cast<char16_t>(m.WParam)); });
}

// Keeps the pointer, not a copy: the vector must outlive its use here, and a change to it needs a
// new call, because Items and Marked run parallel to it. The cursor, marks and anchor are reset,
// as old row numbers mean nothing in the new list.
void TFileListBox::SetEntries(const std::vector<TFolderEntry>* entries) {
  Entries = entries;
  Items.clear();
  for (const TFolderEntry& e : *entries) Items.push_back(Utf8ToWide(e.Name));
  Marked.assign(Items.size(), 0);
  anchor_ = -1;
  TopIndex = 0;
  SetItemIndex(-1);
  Invalidate();
}

std::vector<int> TFileListBox::Selected() const {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(Marked.size()); ++i)
    if (Marked[i]) out.push_back(i);
  // With nothing marked, the cursor row counts as selected; this covers a cursor set by
  // SetItemIndex alone, as GoUp does.
  if (out.empty() && ItemIndex() >= 0) out.push_back(ItemIndex());
  return out;
}

// After a key move the cursor row becomes the sole mark and the new anchor, so a later Shift click
// extends from there.
void TFileListBox::KeyMoved() {
  std::fill(Marked.begin(), Marked.end(), 0);
  if (ItemIndex() >= 0) Marked[ItemIndex()] = 1;
  anchor_ = ItemIndex();
}

// Letters typed within a second of each other build one prefix; a longer pause starts a new one.
// Control characters such as Backspace arrive here too and are ignored.
void TFileListBox::TypeAhead(char16_t ch) {
  if (ch < 32 || Items.empty()) return;
  const uint64_t now = GetTickCount64();
  if (now - lastType_ > 1000) prefix_.clear();
  lastType_ = now;
  prefix_ += ch;
  const int n = static_cast<int>(Items.size());
  // A new prefix searches from the row after the cursor, so the same letter typed after a pause
  // moves on to the next match. A longer prefix starts at the cursor itself, which lets a row that
  // still fits stay selected.
  const int start = prefix_.size() == 1 ? ItemIndex() + 1 : std::max(0, ItemIndex());
  for (int k = 0; k < n; ++k) {
    // Wraps round the end: with 10 rows and a start of 9, the rows tried are 9, 0, 1 and so on up
    // to 8.
    const int i = (start + k) % n;
    const WideString& item = Items[i];
    if (item.size() < prefix_.size()) continue;
    bool same = true;
    for (size_t j = 0; j < prefix_.size() && same; ++j)
      same = CharLowerLang(0, item[j]) == CharLowerLang(0, prefix_[j]);
    if (same) {
      SetItemIndex(i);
      // Runs the same path as any other selection, so the name field and the preview follow the
      // row found.
      Click();
      return;
    }
  }
}

void TFileListBox::DrawItem(TCanvas& c, int index, const TRect& r, uint8_t state) {
  const bool marked = (state & odSelected) || (index < static_cast<int>(Marked.size()) && Marked[index]);
  c.FillRectColor(r, marked ? Theme::kSelection : Color);
  const TColor text = marked ? Theme::kSelectionText : TextColor();
  if (!Entries || index >= static_cast<int>(Entries->size())) return;
  const TFolderEntry& e = (*Entries)[index];
  const int w = r.Width();
  // The columns take fixed widths that shrink in a narrow list: at 600 pixels the date has 130 and
  // the size 80; at 300 they have 100 and 60. The name is clipped to the rest, so a long one
  // cannot run into the size.
  const int dateWidth = std::min(130, w / 3), sizeWidth = std::min(80, w / 5);
  const int y = r.top + (r.Height() - UiLineHeight(c)) / 2;
  WideString name = Utf8ToWide(e.Name);
  if (e.IsFolder) name += u"/";
  int saved = c.SaveState();
  c.IntersectClipRect({r.left, r.top, r.right - dateWidth - sizeWidth - 8, r.bottom});
  DrawTextAt(c, r.left + 3, y, name, e.Hidden && !marked ? Theme::kDisabledText : text);
  c.RestoreState(saved);
  if (!e.IsFolder) {
    const WideString size = FormatFileSize(e.Size);
    DrawTextAt(c, r.right - dateWidth - 8 - c.TextWidth(size), y, size, text);
  }
  DrawTextAt(c, r.right - dateWidth, y, Utf8ToWide(DateText(e.Modified)), text);
}

// ---- TFileDialogForm

TFileDialogForm::TFileDialogForm(TFileDialogRequest& request) : TStdDlgForm(nullptr), request_(request) {
  RegisterMethod("PlacesLstClick", [this](TObject*) { PlaceChosen(); });
  RegisterMethod("UpBtnClick", [this](TObject*) { GoUp(); });
  RegisterMethod("TypeCmbBxSelect", [this](TObject*) { TypeChanged(); });
  RegisterMethod("FolderCmbBxSelect", [this](TObject*) { FolderComboChange(); });
  KeyPreview = true;
  // A key set to 0 counts as handled. Backspace goes up only while the list has the focus, because
  // in the name field it has to delete a character.
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
    if (key == 'H' && (shift & ssCtrl)) {
      ShowHidden(!hidden_);
      key = 0;
    } else if (key == VK_BACK && FileLst && FileLst->Focused()) {
      GoUp();
      key = 0;
    }
  };
}

TFileDialogForm::~TFileDialogForm() {
  // The size the user left enters the settings for the next dialog.
  if (!sized_ || !Application().Host()) return;
  const TRect wa = Application().Host()->WorkArea();
  if (wa.Width() <= 0 || wa.Height() <= 0) return;
  // Stored as percent of the work area: 960 of 1280 pixels is kept as 75. The upper limit matches
  // the range RunOwnFileDialog accepts when it reads the value back; a 0 is read as not set and
  // gives 75.
  GeneralOptions.ODlgData[2] = static_cast<uint8_t>(std::clamp(MulDiv(Width(), 100, wa.Width()), 0, 95));
  GeneralOptions.ODlgData[3] = static_cast<uint8_t>(std::clamp(MulDiv(Height(), 100, wa.Height()), 0, 95));
}

void TFileDialogForm::Loaded() {
  TStdDlgForm::Loaded();
  PlacesLst = Find<TListBox>("PlacesLst");
  PathLbl = Find<TLabel>("PathLbl");
  UpBtn = Find<TButton>("UpBtn");
  FileLst = Find<TFileListBox>("FileLst");
  FileNameEdt = Find<TEdit>("FileNameEdt");
  TypeCmbBx = Find<TComboBox>("TypeCmbBx");
  HistoryRow = Find<TPanel>("HistoryRow");
  FoldersLbl = Find<TLabel>("FoldersLbl");
  FolderCmbBx = Find<TComboBox>("FolderCmbBx");
  OptionChkBx = Find<TCheckBox>("OptionChkBx");
  // The other methods use these pointers mostly without a test, so a form lacking one is refused
  // here.
  if (!PlacesLst || !PathLbl || !UpBtn || !FileLst || !FileNameEdt || !TypeCmbBx || !HistoryRow || !FoldersLbl ||
      !FolderCmbBx || !OptionChkBx)
    throw Exception("The file dialog lacks a control");
  FileLst->OnClick = [this](TObject*) {
    // A Ctrl or Shift click has just set the marks; KeyMoved would reduce them to one row, so it
    // runs for the keyboard only.
    if (!FileLst->FromMouse()) FileLst->KeyMoved();
    SelectionChanged();
  };
  FileLst->OnDblClick = [this](TObject*) { OpenSelected(); };
}

// Pictures have a history of their own, list 1; other files use list 0. The result may be null,
// and callers test for it.
TFileList* TFileDialogForm::History() const { return RecentLists[request_.PictureDialog ? 1 : 0].get(); }

void TFileDialogForm::FillPlaces() {
  Places = FileDialogPlaces();
  PlacesLst->Items.clear();
  // The rows follow the order of Places, since PlaceChosen uses the row as an index into it.
  for (const TFilePlace& p : Places) PlacesLst->Items.push_back(Utf8ToWide(p.Caption));
  PlacesLst->Invalidate();
}

void TFileDialogForm::PlaceChosen() {
  const int i = PlacesLst->ItemIndex();
  if (i >= 0 && i < static_cast<int>(Places.size())) ShowFolder(Places[i].Folder);
}

std::string TFileDialogForm::ActivePatterns() const {
  // A filter typed in the name field outranks the chosen type until TypeChanged clears it.
  if (!typedFilter_.empty()) return typedFilter_;
  const int i = TypeCmbBx ? TypeCmbBx->ItemIndex() : -1;
  if (i >= 0 && i < static_cast<int>(request_.Filters.size())) return request_.Filters[i].Patterns;
  return std::string();
}

// Checks first and changes afterwards: on false the dialog still shows the old folder, so callers
// can try another one. Listing needs the read right, entering the search right. The marks and
// cursor are lost on each call, also when the same folder is shown again to apply a new filter.
bool TFileDialogForm::ShowFolder(const std::string& folder) {
  // The copy also allows a caller to pass folder_ itself, which is assigned below.
  const std::string f = Normal(folder);
  if (!IsFolder(f) || access(f.c_str(), R_OK | X_OK) != 0) return false;
  folder_ = f;
  entries_ = ListFolder(folder_, ActivePatterns(), hidden_);
  FileLst->SetEntries(&entries_);
  PathLbl->SetCaption(Utf8ToWide(folder_));
  UpBtn->SetEnabled(folder_ != "/");
  // The history shows the folder when it holds it.
  if (TFileList* history = History()) {
    int index = -1;
    for (int i = 0; i < history->Count(); ++i)
      if (WithoutTrailingSlash(WideToUtf8(history->Get(i))) == folder_) index = i;
    FolderCmbBx->SetItemIndex(index);
  }
  // The new list has no selection, so an empty path takes the last preview away.
  if (PreviewPanel) PreviewPanel->UpdatePreview(WideString());
  return true;
}

void TFileDialogForm::GoUp() {
  if (folder_ == "/") return;
  // Taken before ShowFolder replaces folder_. Going up from "/home/u" lists "/home" and puts the
  // cursor on "u", if that row is listed.
  const std::string child = FileNameOf(folder_);
  if (!ShowFolder(ParentOf(folder_))) return;
  // The folder just left stays under the cursor.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].IsFolder && entries_[i].Name == child) FileLst->SetItemIndex(static_cast<int>(i));
}

void TFileDialogForm::ShowHidden(bool on) {
  hidden_ = on;
  ShowFolder(folder_);
}

void TFileDialogForm::TypeChanged() {
  // Must come before ShowFolder, which would otherwise list by the typed filter again.
  typedFilter_.clear();
  const int index = TypeCmbBx->ItemIndex();
  if (request_.Save) {
    const std::string name = WideToUtf8(FileNameEdt->Text());
    // When saving, the name is adapted to the new type. A text with quotes is left alone, because
    // it is not one plain name.
    if (!name.empty() && name.find('"') == std::string::npos)
      FileNameEdt->SetText(Utf8ToWide(NameForFilter(request_.Filters, index, name)));
  }
  ShowFolder(folder_);
  if (PreviewPanel) PreviewPanel->SetFormatHint(request_.Filters, index);
}

// Folders among the selected rows do not count, and without a file the name field keeps its text,
// so a proposed name survives moving through folders. Several files are written in quotes, the
// form ReadTypedName takes apart again.
void TFileDialogForm::SelectionChanged() {
  const std::vector<int> selected = FileLst->Selected();
  std::vector<const TFolderEntry*> files;
  for (int i : selected)
    if (i >= 0 && i < static_cast<int>(entries_.size()) && !entries_[i].IsFolder) files.push_back(&entries_[i]);
  if (files.size() == 1) {
    FileNameEdt->SetText(Utf8ToWide(files[0]->Name));
  } else if (files.size() > 1) {
    std::string text;
    for (const TFolderEntry* e : files) text += (text.empty() ? "\"" : " \"") + e->Name + "\"";
    FileNameEdt->SetText(Utf8ToWide(text));
  }
  UpdatePreview();
}

void TFileDialogForm::UpdatePreview() {
  if (!PreviewPanel) return;
  const int i = FileLst->ItemIndex();
  WideString path;
  if (i >= 0 && i < static_cast<int>(entries_.size()) && !entries_[i].IsFolder)
    path = Utf8ToWide(folder_ + (folder_ == "/" ? "" : "/") + entries_[i].Name);
  PreviewPanel->UpdatePreview(path);
}

void TFileDialogForm::OpenSelected() {
  const int i = FileLst->ItemIndex();
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  if (entries_[i].IsFolder) {
    ShowFolder(folder_ + (folder_ == "/" ? "" : "/") + entries_[i].Name);
    return;
  }
  // Accept takes its names from the field alone, so the file has to be written there first; this
  // also reduces several marked files to the one opened.
  FileNameEdt->SetText(Utf8ToWide(entries_[i].Name));
  Accept();
}

void TFileDialogForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  // The base method's OK is taken back here, so that closing depends on Accept alone. Otherwise
  // entering a folder or a filter would end the dialog.
  ModalResult = mrNone;
  // Enter on a folder of the list enters it.
  if (FileLst->Focused()) {
    const int i = FileLst->ItemIndex();
    if (i >= 0 && i < static_cast<int>(entries_.size()) && entries_[i].IsFolder) {
      OpenSelected();
      return;
    }
  }
  Accept();
}

// Setting mrOk on the last line is the only way this method closes the dialog; the earlier returns
// leave it open. The request is written after every path has passed its checks, so a refused name
// leaves no half-filled answer.
void TFileDialogForm::Accept() {
  ModalResult = mrNone;
  const std::string typed = WideToUtf8(FileNameEdt->Text());
  TTypedName t = ReadTypedName(folder_, typed);
  switch (t.Kind) {
    case TTypedName::tnNothing:
      FileNameEdt->SetFocus();
      return;
    case TTypedName::tnFolder:
      if (ShowFolder(t.Folder)) FileNameEdt->SetText(WideString());
      return;
    case TTypedName::tnFilter:
      // Set before ShowFolder, which lists by it. If the typed folder cannot be shown, the filter
      // is applied to the current one.
      typedFilter_ = t.Patterns;
      if (!ShowFolder(t.Folder)) ShowFolder(folder_);
      return;
    case TTypedName::tnFiles:
      break;
  }
  if (!request_.Save && !request_.MultiSelect && t.Paths.size() > 1) t.Paths.resize(1);
  if (request_.Save && t.Paths.size() > 1) t.Paths.resize(1);
  std::vector<std::string> chosen;
  for (std::string path : t.Paths) {
    // A desktop shortcut stands for its target: a folder is entered, a file chosen.
    if (!request_.Save && IsShortcutFile(Utf8ToWide(path))) {
      const std::string target = WideToUtf8(ResolveShortcut(Utf8ToWide(path)));
      if (!target.empty() && IsFolder(target)) {
        // A single shortcut to a folder navigates there; among several files it is passed over and
        // the others are still chosen. The shortcut is resolved only when opening.
        if (t.Paths.size() == 1 && ShowFolder(target)) FileNameEdt->SetText(WideString());
        if (t.Paths.size() == 1) return;
        continue;
      }
      if (!target.empty()) path = target;
    }
    if (!request_.Save) {
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) {
        ShowMessageDlg(FormatMsg(kMsgNotFound, {path}), mkWarning, mbOK);
        FileNameEdt->SetFocus();
        return;
      }
    } else {
      const std::string folder = ParentOf(path);
      // The file may not exist yet, so it is the folder that is tested: creating a file in it
      // needs both the write and the search right.
      if (!IsFolder(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
        ShowMessageDlg(FormatMsg(kMsgCannotWrite, {folder}), mkWarning, mbOK);
        FileNameEdt->SetFocus();
        return;
      }
    }
    chosen.push_back(path);
  }
  if (chosen.empty()) return;
  // Taken from the first chosen path, not from folder_, since a typed path or a shortcut's target
  // may lie elsewhere.
  request_.Folder = ParentOf(chosen.front());
  request_.Path = chosen.front();
  request_.Paths = chosen;
  request_.FilterIndex = std::max(0, TypeCmbBx->ItemIndex());
  if (request_.ShowRenameOption) request_.Rename = OptionChkBx->Checked();
  if (request_.ShowReadOnlyOption) request_.ReadOnly = OptionChkBx->Checked();
  ModalResult = mrOk;
}

// The rows are the history's folders in order, then a dash line and three commands; without
// folders only the last command is there. FolderComboChange finds the commands by counting from
// the end, so a change here needs one there. The texts are shortened to fit and cannot serve as
// paths; the row number leads back to the history.
void TFileDialogForm::FillFolderCombo() {
  FolderCmbBx->ClearItems();
  TFileList* history = History();
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, FolderCmbBx->FontPixels, false);
  const int room = std::max(40, FolderCmbBx->Width() - InterfaceMetrics().ScrollBarWidth - 13);
  const int n = history ? history->Count() : 0;
  for (int i = 0; i < n; ++i) {
    const WideString path = history->Get(i);
    FolderCmbBx->AddItem(ShortenPathToWidth(
        path, [&c](const WideString& s) { return c.TextWidth(s); }, room, false));
  }
  if (n > 0) {
    const int dash = std::max(1, c.TextWidth(u"-"));
    // The dashes fill about half the box: at a width of 300 and 5 pixels a dash there are 30. At
    // least one is made.
    FolderCmbBx->AddItem(WideString(static_cast<size_t>(std::max(1, FolderCmbBx->Width() / 2 / dash)), u'-'));
    FolderCmbBx->AddItem(MsgW(275));
    FolderCmbBx->AddItem(MsgW(276));
  }
  FolderCmbBx->AddItem(MsgW(277));
  FolderCmbBx->SetItemIndex(-1);
}

void TFileDialogForm::FolderComboChange() {
  TFileList* history = History();
  const int n = FolderCmbBx->Count(), i = FolderCmbBx->ItemIndex();
  if (i < 0 || !history) return;
  // With three folders the box has seven rows: 0 to 2 are folders, 3 the dash line, 4 removes
  // missing folders, 5 clears the history and 6 opens its editor. With an empty history the single
  // row is both first and last, so testing the end first makes it the editor.
  if (i == n - 1) {
    ExecuteEdtFldrHistoryLstForm(*history);
    FillFolderCombo();
  } else if (i == n - 2) {
    history->Clear();
    FillFolderCombo();
  } else if (i == n - 3) {
    history->RemoveMissing();
    FillFolderCombo();
  } else if (i == n - 4) {
    FolderCmbBx->SetItemIndex(-1);
  } else if (i < history->Count()) {
    // The folder is entered directly; the name typed stays. A folder that no longer exists does
    // nothing.
    const std::string folder = WithoutTrailingSlash(WideToUtf8(history->Get(i)));
    if (!ShowFolder(folder)) FolderCmbBx->SetItemIndex(-1);
    return;
  }
  // The list changed: the combo shows the current folder when it holds it.
  ShowFolder(folder_);
}

void TFileDialogForm::DoShow() {
  TStdDlgForm::DoShow();
  FileNameEdt->SetFocus();
}

void TFileDialogForm::Resized() {
  TStdDlgForm::Resized();
  Arrange();
}

// Places the controls in the client area: places at the left, the path row, the list and the
// preview beside it, then the name row and the type row; the history row shares the bottom row
// with the buttons.
void TFileDialogForm::Arrange() {
  // Size changes before Start do nothing, so RunOwnFileDialog can set the bounds and add the
  // preview panel before the first layout.
  if (!ready_) return;
  const int w = Width(), h = Height();
  // The rows are computed from the bottom up and the list takes what is left. At 960 by 768 the
  // buttons start at 738, the history row at 735, the type row at 684 and the name row at 654; the
  // list then runs from 38 to 648. The places are 170 wide, so the list starts at 184.
  const int margin = 8, rowH = 24, gap = 6, labelW = 100, placesW = std::min(170, w / 5);
  const int buttonsTop = h - 8 - 22;
  const int historyTop = buttonsTop - 3;
  // The type box's row stands clear of the buttons' row, over the dialog's lower right.
  const int typeTop = buttonsTop - 2 * rowH - 6;
  const int nameTop = typeTop - gap - rowH;
  const int listTop = margin + rowH + gap;
  const int listBottom = nameTop - gap;
  const int previewW = PreviewPanel && PreviewPanel->Visible() ? PreviewPanel->Width() : 0;
  const int listLeft = margin + placesW + gap;
  const int listRight = w - margin - (previewW ? previewW + gap : 0);
  PlacesLst->SetBounds(margin, margin, placesW, listBottom - margin);
  UpBtn->SetBounds(listLeft, margin, 60, rowH);
  PathLbl->SetBounds(listLeft + 60 + gap, margin + 4, std::max(10, listRight - listLeft - 60 - gap), rowH - 4);
  FileLst->SetBounds(listLeft, listTop, std::max(40, listRight - listLeft), std::max(40, listBottom - listTop));
  if (PreviewPanel && previewW) PreviewPanel->Arrange({w - margin - previewW, listTop, w - margin, listBottom});
  const int editLeft = margin + labelW;
  if (TWindow* l = Find<TWindow>("FileNameLbl")) l->SetBounds(margin, nameTop + 4, labelW - 4, rowH - 4);
  FileNameEdt->SetBounds(editLeft, nameTop, std::max(40, w - margin - editLeft), rowH - 2);
  if (TWindow* l = Find<TWindow>("TypeLbl")) l->SetBounds(margin, typeTop + 4, labelW - 4, rowH - 4);
  TypeCmbBx->SetBounds(editLeft, typeTop, std::max(40, w - margin - editLeft), rowH - 2);
  // The history row ends before the dialog's buttons.
  const int buttonsLeft = w - 8 - 2 * 74 - 6;
  HistoryRow->SetBounds(margin, historyTop, std::max(40, buttonsLeft - gap - margin), rowH + 4);
  const int optionW = OptionChkBx->Visible() ? 170 : 0;
  const int comboW = std::max(40, HistoryRow->Width() - labelW - optionW - gap);
  FoldersLbl->SetBounds(0, 6, labelW - 4, rowH - 4);
  FolderCmbBx->SetBounds(labelW, 2, comboW, rowH - 2);
  OptionChkBx->SetBounds(labelW + comboW + gap, 4, std::max(10, optionW), rowH - 4);
}

bool RunOwnFileDialog(TFileDialogRequest& request) {
  if (!OwnFileDialogsEnabled()) {
    // The classic road: the display's chooser, without preview or history row; the chosen folder
    // still enters the history.
    if (!RunSystemFileDialog(request)) return false;
    AddFolderToHistory(RecentLists[request.PictureDialog ? 1 : 0].get(),
                       request.Path.empty() && !request.Paths.empty() ? request.Paths.front() : request.Path);
    return true;
  }
  // Without a screen nobody can answer: cancelled, as the platform's dialogs count it.
  if (!Application().Host()) return false;
  // The form works on a copy, so a cancelled dialog leaves the caller's request untouched.
  TFileDialogRequest working = request;
  std::unique_ptr<TFileDialogForm> f = CreateForm<TFileDialogForm>(working);
  f->SetCaption(Utf8ToWide(request.Title));
  if (TDlgButton* ok = f->DlgButtons()->Button(dbOK)) ok->SetCaption(MsgW(request.Save ? 3653 : 3652));
  f->FileLst->MultiSelect = request.MultiSelect && !request.Save;
  // The types.
  for (const TFileFilter& filter : request.Filters) f->TypeCmbBx->AddItem(Utf8ToWide(filter.Name));
  // An index out of range is pulled in: with three types, 7 selects the last. The type has to be
  // selected before the first ShowFolder, which lists by its patterns.
  f->TypeCmbBx->SetItemIndex(
      request.Filters.empty() ? -1 : std::clamp(request.FilterIndex, 0, static_cast<int>(request.Filters.size()) - 1));
  // The option box.
  const bool option = request.Save ? request.ShowRenameOption : request.ShowReadOnlyOption;
  WideString caption = MsgW(request.Save ? 222 : 221);
  std::replace(caption.begin(), caption.end(), u'\r', u' ');
  f->OptionChkBx->SetCaption(caption);
  f->OptionChkBx->SetVisible(option);
  f->OptionChkBx->SetChecked(request.Save ? request.Rename : request.ReadOnly);
  // The size: a share of the work area, centred on it.
  const TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  const uint8_t widthShare =
      GeneralOptions.ODlgData[2] <= 95 && GeneralOptions.ODlgData[2] > 0 ? GeneralOptions.ODlgData[2] : 75;
  const uint8_t heightShare =
      GeneralOptions.ODlgData[3] <= 95 && GeneralOptions.ODlgData[3] > 0 ? GeneralOptions.ODlgData[3] : 75;
  // The lower limits win over the stored share: 75 percent of 1280 gives 960, but a share of 30
  // would give 384 and becomes 560.
  const int width = std::max(560, MulDiv(wa.Width(), widthShare, 100));
  const int height = std::max(400, MulDiv(wa.Height(), heightShare, 100));
  f->CenterOnScreen = false;
  f->SetBounds(wa.left + (wa.Width() - width) / 2, wa.top + (wa.Height() - height) / 2, width, height);
  // The preview.
  const int previewW = FilePreviewWidth(wa.Width(), request.Preview || request.PictureDialog);
  if (previewW) {
    // The form is the panel's owner and frees it. The panel must exist before Start, whose layout
    // reserves the room for it.
    f->PreviewPanel = new TFilePreviewPanel(f.get());
    f->PreviewPanel->SetParent(f.get());
    f->PreviewPanel->PictureKind = request.PictureDialog;
    f->PreviewPanel->SetFormatHint(request.Filters, request.FilterIndex);
    f->PreviewPanel->SetBounds(0, 0, previewW, 100);
  }
  // Comes before the first ShowFolder, so that the history box is filled when that folder is
  // looked up in it.
  f->Start();
  // The folder and the name proposed.
  std::string folder = request.Folder, name = request.FileName;
  // A folder within the proposed name outranks the request's folder: "/tmp/a.txt" opens "/tmp" and
  // proposes "a.txt".
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
    folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  // If the proposed folder cannot be shown, the current directory is tried and then home.
  if (folder.empty() || !f->ShowFolder(folder)) {
    std::error_code ec;
    if (!f->ShowFolder(fs::current_path(ec).string())) f->ShowFolder(HomeFolder());
  }
  f->FileNameEdt->SetText(Utf8ToWide(name));
  if (!name.empty()) {
    for (size_t i = 0; i < f->Entries().size(); ++i)
      if (f->Entries()[i].Name == name) f->FileLst->SetItemIndex(static_cast<int>(i));
  }
  f->ActiveControl = f->FileNameEdt;
  if (f->ShowModal() != mrOk) return false;
  // The form refers to working, so it is destroyed before working is moved from; its destructor
  // also stores the size.
  f.reset();
  request = std::move(working);
  AddFolderToHistory(RecentLists[request.PictureDialog ? 1 : 0].get(), request.Path);
  return true;
}

void TFileDialogForm::Start() {
  ready_ = true;
  sized_ = true;
  // History folders that no longer exist are grey.
  FolderCmbBx->SetStyle(csOwnerDrawFixed);
  FolderCmbBx->OnDrawItem = [this](TObject*, TCanvas& c, int index, const TRect& r, bool selected) {
    if (index < 0 || index >= FolderCmbBx->Count()) return;
    TFileList* history = History();
    // Rows beyond the history's count are the dash line and the commands, which are not tested as
    // folders. The disk is asked at each drawing, so a folder removed meanwhile turns grey without
    // refilling the box.
    const bool gone = history && index < history->Count() && !IsFolder(WideToUtf8(history->Get(index)));
    const TColor color = gone ? Theme::kDisabledText : selected ? Theme::kSelectionText : Theme::kText;
    DrawTextAt(c, r.left + 2, r.top + (r.Height() - UiLineHeight(c)) / 2, FolderCmbBx->Items()[index], color);
  };
  FillPlaces();
  FillFolderCombo();
  Arrange();
}

// ---- TEdtFldrHistoryLstForm

namespace {
TEdtFldrHistoryHook& HistoryHook() {
  // A static inside the function is constructed at the first call, so a hook can be set whatever
  // the order in which files are initialised.
  static TEdtFldrHistoryHook hook;
  return hook;
}
}  // namespace

void SetEdtFldrHistoryLstFormHook(TEdtFldrHistoryHook hook) { HistoryHook() = std::move(hook); }

TEdtFldrHistoryLstForm::TEdtFldrHistoryLstForm() : TStdDlgForm(nullptr) {
  RegisterMethod("AddBtnClick", [this](TObject*) { AddBtnClick(); });
  RegisterMethod("DelBtnClick", [this](TObject*) { DelBtnClick(); });
}

void TEdtFldrHistoryLstForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = Find<TListBox>("LstBx");
  LockChkBx = Find<TCheckBox>("LockChkBx");
  AddBtn = Find<TButton>("AddBtn");
  DelBtn = Find<TButton>("DelBtn");
  if (!LstBx || !LockChkBx || !AddBtn || !DelBtn) throw Exception("The folder history editor lacks a control");
}

void TEdtFldrHistoryLstForm::AddBtnClick() {
  WideString folder;
  if (!BrowseForFolder(Msg(278), folder) || folder.empty()) return;
  // The slash gives the folder the form the history uses; without it the search below would miss a
  // folder already listed.
  if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  auto it = std::find(LstBx->Items.begin(), LstBx->Items.end(), folder);
  if (it == LstBx->Items.end()) {
    LstBx->Items.push_back(folder);
    // push_back may move the items and invalidate the iterator, so it is taken anew.
    it = LstBx->Items.end() - 1;
  }
  LstBx->SetItemIndex(static_cast<int>(it - LstBx->Items.begin()));
  LstBx->Invalidate();
  DelBtn->SetEnabled(true);
}

void TEdtFldrHistoryLstForm::DelBtnClick() {
  const int i = LstBx->ItemIndex();
  if (i < 0 || i >= static_cast<int>(LstBx->Items.size())) return;
  LstBx->Items.erase(LstBx->Items.begin() + i);
  const int n = static_cast<int>(LstBx->Items.size());
  LstBx->SetItemIndex(-1);
  // The cursor stays at its position: after deleting row 1 of three it is on the new row 1; after
  // deleting the last row, on the one before.
  LstBx->SetItemIndex(n == 0 ? -1 : std::min(i, n - 1));
  LstBx->Invalidate();
  DelBtn->SetEnabled(n > 0);
}

// The list box holds a copy that is written back on OK, so cancelling keeps the history and its
// lock. A hook, when set, answers instead of the dialog.
bool ExecuteEdtFldrHistoryLstForm(TFileList& list) {
  if (HistoryHook()) return HistoryHook()(list);
  std::unique_ptr<TEdtFldrHistoryLstForm> f = CreateForm<TEdtFldrHistoryLstForm>();
  for (int i = 0; i < list.Count(); ++i) f->LstBx->Items.push_back(list.Get(i));
  f->LstBx->SetItemIndex(list.Count() > 0 ? 0 : -1);
  f->LockChkBx->SetChecked(list.Locked != 0);
  f->DelBtn->SetEnabled(list.Count() > 0);
  if (f->ShowModal() != mrOk) return false;
  list.Clear();
  for (const WideString& folder : f->LstBx->Items) list.Add(folder);
  // While Locked is set, AddFolderToHistory leaves the history alone.
  list.Locked = f->LockChkBx->Checked() ? 1 : 0;
  return true;
}

// ---- TExOpenDialog

TExOpenDialog::TExOpenDialog(TComponent* owner, bool save) : TFileDialog(owner, save) {}

// OptionCheck works both ways: before the call it says whether the option box is shown, afterwards
// whether the box was ticked. Cancelling makes it false. A caller that runs the dialog again must
// set it anew, or an unticked box will not appear.
bool TExOpenDialog::Execute() {
  Preview = PreviewEnabled;
  if (IsSave())
    ShowRenameOption = OptionCheck;
  else
    ShowReadOnlyOption = OptionCheck;
  const bool ok = TFileDialog::Execute();
  OptionCheck = ok && (IsSave() ? Rename : ReadOnly);
  return ok;
}

bool TExOpenDialog::SetProperty(std::string_view name, const TPropValue& value) {
  // The comma operator assigns first and then returns true, the sign that the property was
  // recognised; other names go to the base class.
  if (name == "PreviewEnabled") return PreviewEnabled = value.Int != 0, true;
  if (name == "PictureDialog") return PictureDialog = value.Int != 0, true;
  return TFileDialog::SetProperty(name, value);
}

bool ExecuteOpenPictureDialog(const WideString& folder, std::vector<WideString>& files) {
  TFileDialogRequest r;
  r.Title = "Open Picture";
  r.Folder = WideToUtf8(folder);
  // Without a given folder the dialog starts in the first folder of the picture history.
  if (r.Folder.empty() && RecentLists[1] && RecentLists[1]->Count() > 0) r.Folder = WideToUtf8(RecentLists[1]->Get(0));
  r.Filters = ParseFileFilter(kPictureFilter);
  r.MultiSelect = true;
  r.PictureDialog = true;
  r.Preview = true;
  if (!ExecuteFileDialog(r)) return false;
  // Cleared after the dialog succeeds, so cancelling leaves the caller's list as it was.
  files.clear();
  for (const std::string& p : r.Paths) files.push_back(Utf8ToWide(p));
  return !files.empty();
}

// Makes the classes known by name to the form loader. TFileDialogForm::Loaded throws without its
// TFileListBox, so this has to run before that form is created.
void RegisterFileDialogComponents() {
  RegisterComponentClass("TExOpenDialog", [](TComponent* owner) -> TComponent* { return new TExOpenDialog(owner); });
  RegisterComponentClass("TExSaveDialog", [](TComponent* owner) -> TComponent* { return new TExSaveDialog(owner); });
  RegisterComponentClass("TFileListBox", [](TComponent* owner) -> TComponent* { return new TFileListBox(owner); });
}
