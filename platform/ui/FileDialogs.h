// The open and save dialogs for files. The display host shows its own file chooser; without a
// display (and in tests) a hook answers. A dialog with nobody to answer it counts as cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One entry of a dialog's type list: its text and the patterns it shows ("*.rtf;*.txt").
struct TFileFilter {
  std::string Name;
  std::string Patterns;
};

struct TFileDialogRequest {
  bool Save = false;
  std::string Title;
  // The folder shown first (empty: the chooser's own choice), and the proposed name: a bare
  // name, or a full path whose folder then wins.
  std::string Folder;
  std::string FileName;
  std::vector<TFileFilter> Filters;
  int FilterIndex = 0;  // in: the entry shown first; out: the chosen one
  // The save dialog's option to rename the document's file instead of writing a copy.
  bool ShowRenameOption = false;
  bool Rename = false;  // in: the option's state; out: as the user left it
  // Out: the chosen file as a full path.
  std::string Path;
};

// Runs the dialog; false when cancelled (the request's out fields are then unchanged).
bool ExecuteFileDialog(TFileDialogRequest& request);

// Who answers the dialogs: the display host at start-up, tests with scripted answers.
using TFileDialogHook = std::function<bool(TFileDialogRequest& request)>;
void SetFileDialogHook(TFileDialogHook hook);

// The full path of a chosen name: a relative one is taken in the request's folder, and on saving
// a name without an extension gets the first extension of the chosen type (as choosers do).
std::string CompleteChosenPath(const TFileDialogRequest& request, const std::string& chosen);
