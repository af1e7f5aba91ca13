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
  if (!Hook()(answer) || answer.Path.empty()) return false;
  answer.Path = CompleteChosenPath(answer, answer.Path);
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
