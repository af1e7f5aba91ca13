#include "platform/ui/FileDialogs.h"

#include <utility>

namespace {

TFileDialogHook& Hook() {
  static TFileDialogHook hook;
  return hook;
}

}  // namespace

void SetFileDialogHook(TFileDialogHook hook) { Hook() = std::move(hook); }

bool ExecuteFileDialog(TFileDialogRequest& request) {
  if (!Hook()) return false;
  TFileDialogRequest answer = request;
  if (!Hook()(answer)) return false;
  if (answer.Path.empty() && !answer.Paths.empty()) answer.Path = answer.Paths.front();
  if (answer.Path.empty()) return false;
  answer.Path = CompleteChosenPath(answer, answer.Path);
  if (!answer.MultiSelect || answer.Paths.empty()) answer.Paths = {answer.Path};
  for (std::string& p : answer.Paths) p = CompleteChosenPath(answer, p);
  request = std::move(answer);
  return true;
}

std::string CompleteChosenPath(const TFileDialogRequest& request, const std::string& chosen) {
  std::string path = chosen;
  if (!path.empty() && path[0] != '/') {
    std::string folder = request.Folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = folder + path;
  }
  if (request.Save && request.FilterIndex >= 0 && request.FilterIndex < static_cast<int>(request.Filters.size())) {
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string& patterns = request.Filters[static_cast<size_t>(request.FilterIndex)].Patterns;
    // "*.rtf;*.txt" gives ".rtf"; "*.*" and "*" give nothing to add.
    if (name.find('.') == std::string::npos && patterns.compare(0, 2, "*.") == 0) {
      const std::string ext = patterns.substr(1, patterns.find(';') == std::string::npos ? std::string::npos : patterns.find(';') - 1);
      if (ext != ".*") path += ext;
    }
  }
  return path;
}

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
  request.FilterIndex = FilterIndex > 0 ? FilterIndex - 1 : 0;
  request.MultiSelect = MultiSelect && !save_;
  request.ShowRenameOption = ShowRenameOption;
  request.Rename = Rename;
  if (!ExecuteFileDialog(request)) return false;
  FileName = request.Path;
  Files = request.Paths;
  Rename = request.Rename;
  const int index = request.FilterIndex + 1;
  const bool typeChanged = index != FilterIndex;
  FilterIndex = index;
  if (typeChanged && OnTypeChange) OnTypeChange(this);
  return true;
}

bool TFileDialog::SetProperty(std::string_view name, const TPropValue& value) {
  if (name == "Title") return Title = value.Str, true;
  if (name == "Filter") return Filter = value.Str, true;
  if (name == "FilterIndex") return FilterIndex = static_cast<int>(value.Int), true;
  if (name == "InitialDir") return InitialDir = value.Str, true;
  if (name == "FileName") return FileName = value.Str, true;
  if (name == "Options" && value.Kind == TPropValue::pvSet) {
    for (const TPropValue& item : value.Items)
      if (item.Str == "ofAllowMultiSelect") MultiSelect = true;
    return true;
  }
  return TComponent::SetProperty(name, value);
}
