// The open and save dialogs for files. The display host shows its own file chooser; without a
// display (and in tests) a hook answers. A dialog with nobody to answer it counts as cancelled.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Component.h"

// The folder picker of the display host (none without a display): true when a folder was chosen,
// which is then in folder.
extern std::function<bool(const std::string& caption, std::string& folder)> FolderPickerHook;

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
  // An open dialog may let several files be chosen; out: every chosen file as a full path (Path
  // is the first of them).
  bool MultiSelect = false;
  std::vector<std::string> Paths;
  // A save dialog asks before its choice replaces an existing file, except this one (the file the
  // caller writes anyway: a document's own).
  std::string OwnFile;
  // The program's own dialog shows a preview of the file under the cursor; a picture dialog
  // previews pictures and keeps the picture folders' history.
  bool Preview = false;
  bool PictureDialog = false;
  // The open dialog's "Open as read-only" box: shown, and (out) as the user left it.
  bool ShowReadOnlyOption = false;
  bool ReadOnly = false;
};

// Runs the dialog; false when cancelled (the request's out fields are then unchanged). A save
// dialog's choice is settled by SettleSaveChoice, and a chosen file that exists is asked about
// (ReplaceQuestion): No runs the dialog again on that name.
bool ExecuteFileDialog(TFileDialogRequest& request);

// Who answers the dialogs: the display host at start-up, tests with scripted answers.
using TFileDialogHook = std::function<bool(TFileDialogRequest& request)>;
void SetFileDialogHook(TFileDialogHook hook);
bool HasFileDialogHook();
// The display's own chooser (none without a display): the program's dialog hands a request to it
// when the user chose the classic dialogs. False when there is none or it was cancelled.
void SetSystemFileDialogHook(TFileDialogHook hook);
bool RunSystemFileDialog(TFileDialogRequest& request);

// Asked before a save dialog's choice replaces an existing file (given as a full path): mrYes
// replaces it, mrNo runs the dialog again, any other answer cancels. The message layer installs
// it; without one nothing is asked.
using TReplaceQuestion = std::function<int(const std::string& path)>;
void SetReplaceQuestion(TReplaceQuestion question);

// The full path of a chosen name: a relative one is taken in the request's folder.
std::string CompleteChosenPath(const TFileDialogRequest& request, const std::string& chosen);

// The name and the type of a save dialog's choice agree: a name whose extension one of the types
// names chooses that type (the first such); any other name gets the chosen type's extension
// ("letter" and "Report v1.2" with "*.docx" become "letter.docx" and "Report v1.2.docx").
void SettleSaveChoice(TFileDialogRequest& request);

// The type of the list that names the extension of a file name ("a.DOCX" is of "*.docx"), the
// first one when several do; -1 when none does or the name has no extension.
int FilterIndexOfName(const std::vector<TFileFilter>& filters, std::string_view name);

// A save dialog's name once the type changed to filters[index]: an extension that a type of the
// list names gives way to the new type's, any other name gets it added. An empty name, and a type
// without an extension of its own ("*.*"), leave the name as it was.
std::string NameForFilter(const std::vector<TFileFilter>& filters, int index, const std::string& name);

// The type list of a filter text: pairs of name and patterns separated by "|"
// ("Text (*.txt)|*.txt|All Files (*.*)|*.*"); a final "|" and a name without patterns are
// ignored.
std::vector<TFileFilter> ParseFileFilter(std::string_view text);

// A file dialog as a component of a form: the form's description sets its title and filter, and
// Execute shows it.
class TFileDialog : public TComponent {
 public:
  TFileDialog(TComponent* owner, bool save);
  const char* ClassName() const override { return save_ ? "TSaveDialog" : "TOpenDialog"; }
  bool IsSave() const { return save_; }

  std::string Title;
  std::string Filter;  // as ParseFileFilter reads it
  int FilterIndex = 1;  // the chosen type, counted from 1
  std::string InitialDir;
  // In: the proposed name; out: the chosen file (the first one when several were chosen).
  std::string FileName;
  bool MultiSelect = false;
  std::vector<std::string> Files;  // out: every chosen file
  bool ShowRenameOption = false;
  bool Rename = false;
  bool Preview = false;
  bool PictureDialog = false;
  bool ShowReadOnlyOption = false;
  bool ReadOnly = false;
  // The dialog's type changed (the save dialogs adjust the proposed name).
  TNotifyEvent OnTypeChange;

  // Shows the dialog; false when cancelled.
  bool Execute();
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 private:
  bool save_;
};
