/*
 * Runs open and save dialogs through installable callbacks, so nothing here draws a window.
 * TFileDialog::Execute copies its properties into a request, ExecuteFileDialog passes that to the
 * hook, and the answer comes back with full paths, a settled file type and, for a save, an agreed
 * replacement. The hooks and the replace question are process-wide state, and without a dialog
 * hook ExecuteFileDialog reports failure. The filter helpers tie names to types by extension,
 * ignoring ASCII case, and use zero-based indices, whereas the component's FilterIndex counts from
 * one.
 */
#include "platform/ui/FileDialogs.h"

#include <utility>

#include "platform/sys/Files.h"
#include "platform/ui/UiConsts.h"

std::function<bool(const std::string& caption, std::string& folder)> FolderPickerHook;

namespace {

// A function-local static is built on first use, so a hook can be installed even while other
// globals are still being initialised.
TFileDialogHook& Hook() {
  static TFileDialogHook hook;
  return hook;
}

TFileDialogHook& SystemHook() {
  static TFileDialogHook hook;
  return hook;
}

TReplaceQuestion& ReplaceQuestion() {
  static TReplaceQuestion question;
  return question;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// Where the extension of the last name of a path starts (its dot); npos without one. A name's
// leading dot (".profile") starts no extension.
size_t ExtensionStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // Comparing with nameStart also rejects a dot in a folder name: in "/a.b/c" the dot is at 2 and
  // the name starts at 5, so there is no extension.
  return dot == std::string_view::npos || dot <= nameStart ? std::string_view::npos : dot;
}

// The extensions a type names, in lower case with their dots: "*.htm;*.html" gives ".htm" and
// ".html"; "*.*", "*" and patterns with wildcards in their extension give none.
std::vector<std::string> TypeExtensions(const TFileFilter& filter) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <=, a trailing ';' gives one more pass at start == size, where substr is still valid and
  // the empty pattern adds nothing.
  while (start <= filter.Patterns.size()) {
    size_t end = filter.Patterns.find(';', start);
    if (end == std::string::npos) end = filter.Patterns.size();
    std::string_view pattern = std::string_view(filter.Patterns).substr(start, end - start);
    while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
    while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
        pattern.find_first_of("*?", 2) == std::string_view::npos)
      out.push_back(LowerAscii(pattern.substr(1)));
    start = end + 1;
  }
  return out;
}

}  // namespace

void SetFileDialogHook(TFileDialogHook hook) { Hook() = std::move(hook); }
bool HasFileDialogHook() { return static_cast<bool>(Hook()); }
void SetSystemFileDialogHook(TFileDialogHook hook) { SystemHook() = std::move(hook); }
// An unset hook gives false here; calling an empty std::function would throw.
bool RunSystemFileDialog(TFileDialogRequest& request) { return SystemHook() && SystemHook()(request); }
void SetReplaceQuestion(TReplaceQuestion question) { ReplaceQuestion() = std::move(question); }

// Works on copies and writes to request only on acceptance, so after a false return the caller's
// request is as it was.
bool ExecuteFileDialog(TFileDialogRequest& request) {
  if (!Hook()) return false;
  TFileDialogRequest shown = request;
  for (;;) {
    TFileDialogRequest answer = shown;
    if (!Hook()(answer)) return false;
    if (answer.Path.empty() && !answer.Paths.empty()) answer.Path = answer.Paths.front();
    if (answer.Path.empty()) return false;
    // The path must be complete before the existence check and the OwnFile comparison below, which
    // both use it as it stands.
    answer.Path = CompleteChosenPath(answer, answer.Path);
    // Settling may add an extension, so it comes before Paths is filled from Path and before the
    // replace check, which must see the final name.
    if (answer.Save) SettleSaveChoice(answer);
    if (!answer.MultiSelect || answer.Paths.empty()) answer.Paths = {answer.Path};
    for (std::string& p : answer.Paths) p = CompleteChosenPath(answer, p);
    // Saving over OwnFile asks nothing, and with no question installed an existing file is
    // accepted without asking.
    if (answer.Save && answer.Path != answer.OwnFile && SysPathExists(answer.Path) && ReplaceQuestion()) {
      const int reply = ReplaceQuestion()(answer.Path);
      if (reply == mrNo) {
        // The dialog again, on the name and type just chosen.
        shown.FileName = answer.Path;
        shown.FilterIndex = answer.FilterIndex;
        shown.Rename = answer.Rename;
        continue;
      }
      // Any reply other than mrYes or mrNo cancels the whole dialog.
      if (reply != mrYes) return false;
    }
    request = std::move(answer);
    return true;
  }
}

std::string CompleteChosenPath(const TFileDialogRequest& request, const std::string& chosen) {
  std::string path = chosen;
  // Only a path without a leading '/' is joined to Folder, so a second call leaves an absolute
  // result unchanged.
  if (!path.empty() && path[0] != '/') {
    std::string folder = request.Folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = folder + path;
  }
  return path;
}

// A known typed extension wins over the chosen type. With types "*.txt" and "*.htm;*.html" and
// index 0, "/d/a.HTML" keeps its name and moves the index to 1, while "/d/a.v2" becomes
// "/d/a.v2.txt".
void SettleSaveChoice(TFileDialogRequest& request) {
  if (request.Path.empty()) return;
  const int named = FilterIndexOfName(request.Filters, request.Path);
  if (named >= 0)
    request.FilterIndex = named;
  else
    request.Path = NameForFilter(request.Filters, request.FilterIndex, request.Path);
}

// When several types list the same extension, the first one wins.
int FilterIndexOfName(const std::vector<TFileFilter>& filters, std::string_view name) {
  const size_t dot = ExtensionStart(name);
  if (dot == std::string_view::npos) return -1;
  const std::string ext = LowerAscii(name.substr(dot));
  for (size_t i = 0; i < filters.size(); ++i)
    for (const std::string& e : TypeExtensions(filters[i]))
      if (e == ext) return static_cast<int>(i);
  return -1;
}

std::string NameForFilter(const std::vector<TFileFilter>& filters, int index, const std::string& name) {
  if (index < 0 || index >= static_cast<int>(filters.size())) return name;
  const size_t slash = name.rfind('/');
  // Without a slash, npos + 1 wraps to 0, which cannot equal the size of a non-empty name; the
  // test therefore catches only paths ending in '/'.
  if (name.empty() || slash + 1 == name.size()) return name;
  const std::vector<std::string> exts = TypeExtensions(filters[static_cast<size_t>(index)]);
  if (exts.empty()) return name;
  const size_t dot = ExtensionStart(name);
  if (dot != std::string::npos) {
    const std::string ext = LowerAscii(std::string_view(name).substr(dot));
    for (const std::string& e : exts)
      if (e == ext) return name;
    // An extension belonging to another type is swapped, "a.htm" to "a.txt"; an unknown one is
    // kept as part of the name. SettleSaveChoice never gets here with a known extension, having
    // handled that case itself.
    if (FilterIndexOfName(filters, name) >= 0) return name.substr(0, dot) + exts.front();
  }
  // A name that ends in dots ("letter.") takes the extension in their place.
  std::string base = name;
  // The loop below keeps at least one character of the name, so a name made only of dots never
  // shrinks into the folder part.
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  while (base.size() > nameStart + 1 && base.back() == '.') base.pop_back();
  return base + exts.front();
}

// Reads name and pattern pairs: "Text|*.txt|All|*.*" gives two types. A last name without a
// pattern is dropped, as is a pair with an empty pattern, so indices count only the types kept.
std::vector<TFileFilter> ParseFileFilter(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    parts.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<TFileFilter> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i + 1].empty()) out.push_back({parts[i], parts[i + 1]});
  return out;
}

TFileDialog::TFileDialog(TComponent* owner, bool save) : TComponent(owner), save_(save) {}

bool TFileDialog::Execute() {
  TFileDialogRequest request;
  request.Save = save_;
  request.Title = Title;
  request.Folder = InitialDir;
  request.FileName = FileName;
  request.Filters = ParseFileFilter(Filter);
  // Converts to the zero-based index; zero or less selects the first type.
  request.FilterIndex = FilterIndex > 0 ? FilterIndex - 1 : 0;
  request.MultiSelect = MultiSelect && !save_;
  request.ShowRenameOption = ShowRenameOption;
  request.Rename = Rename;
  request.Preview = Preview;
  request.PictureDialog = PictureDialog;
  request.ShowReadOnlyOption = ShowReadOnlyOption && !save_;
  request.ReadOnly = ReadOnly;
  if (!ExecuteFileDialog(request)) return false;
  FileName = request.Path;
  Files = request.Paths;
  Rename = request.Rename;
  ReadOnly = request.ReadOnly;
  const int index = request.FilterIndex + 1;
  const bool typeChanged = index != FilterIndex;
  FilterIndex = index;
  // Runs after all results are stored, so the handler already sees the new FileName, Files and
  // FilterIndex.
  if (typeChanged && OnTypeChange) OnTypeChange(this);
  return true;
}

bool TFileDialog::SetProperty(std::string_view name, const TPropValue& value) {
  if (name == "Title") return Title = value.Str, true;
  if (name == "Filter") return Filter = value.Str, true;
  if (name == "FilterIndex") return FilterIndex = static_cast<int>(value.Int), true;
  if (name == "InitialDir") return InitialDir = value.Str, true;
  if (name == "FileName") return FileName = value.Str, true;
  // Only ofAllowMultiSelect has an effect; other items of the set are accepted and ignored. An
  // Options value that is not a set goes to the base class.
  if (name == "Options" && value.Kind == TPropValue::pvSet) {
    for (const TPropValue& item : value.Items)
      if (item.Str == "ofAllowMultiSelect") MultiSelect = true;
    return true;
  }
  return TComponent::SetProperty(name, value);
}
