// The program's own open and save dialogs: places, a folder listing filtered by the chosen type,
// the file-name edit, the type box, a preview of the file under the cursor, the folder history and
// an option box. Every file dialog of the program runs through ExecuteFileDialog
// (platform/ui/FileDialogs.h); InstallDialogHooks makes this dialog its answer, and with the
// "classic dialogs" setting cleared the display's own chooser answers instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/ListBoxEx.h"
#include "foundation/FormBase.h"
#include "platform/ui/FileDialogs.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TFileList;
class TFilePreviewPanel;
class TLabel;
class TListBox;
class TPanel;

// ---- The listing

// One entry of a folder: links are followed (a link to a folder is a folder).
struct TFolderEntry {
  std::string Name;
  bool IsFolder = false;
  bool Hidden = false;
  int64_t Size = 0;
  int64_t Modified = 0;  // seconds since 1970
};

// Whether a name matches one of the patterns of a type ("*.rtf;*.txt"), in any letter case.
// Empty patterns match everything.
bool MatchesFilePatterns(std::string_view name, std::string_view patterns);
// The folders of a folder, then its files that match the patterns, each group in the order of the
// user's language; names starting with "." only when hidden is set.
std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view patterns, bool hidden);

// A place at the dialog's left: its caption and folder.
struct TFilePlace {
  std::string Caption;
  std::string Folder;
};
// Home, the user folders named in the desktop's user-dirs file, the file:// bookmarks of the
// desktop's file manager, and the mounted volumes under /media, /run/media and /mnt. Folders that
// do not exist are left out.
std::vector<TFilePlace> FileDialogPlaces();

// What a text typed into the file-name edit asks for, seen from a folder: "~/" is the home folder,
// a relative name lies in the folder. Several names may be given in quotes ("a.rtf" "b.rtf").
struct TTypedName {
  enum TKind { tnNothing, tnFolder, tnFilter, tnFiles } Kind = tnNothing;
  std::string Folder;              // tnFolder: the folder to enter
  std::string Patterns;            // tnFilter: the patterns typed
  std::vector<std::string> Paths;  // tnFiles: full paths
};
TTypedName ReadTypedName(const std::string& folder, const std::string& typed);

// ---- The dialog

// The preview width from the work area: about 160 pixels under 1,024 pixels of width, 280 from
// there; none without preview.
int FilePreviewWidth(int workAreaWidth, bool preview);

// The dialog's list of a folder: columns of name, size and date; several entries marked with Ctrl
// and Shift where the dialog allows it; letters typed find entries.
class TFileListBox : public TListBoxEx {
 public:
  explicit TFileListBox(TComponent* owner);
  const char* ClassName() const override { return "TFileListBox"; }
  bool WantsChars() const override { return true; }
  bool MultiSelect = false;
  std::vector<char> Marked;
  const std::vector<TFolderEntry>* Entries = nullptr;
  void SetEntries(const std::vector<TFolderEntry>* entries);
  // The marked entries, or the one under the cursor.
  std::vector<int> Selected() const;
  // The click in progress came from the mouse.
  bool FromMouse() const { return mouse_; }
  // A move by the keys leaves one entry selected.
  void KeyMoved();
  // Letters typed within a second of each other find the next entry starting with them.
  void TypeAhead(char16_t ch);

 private:
  void DrawItem(TCanvas& c, int index, const TRect& r, uint8_t state);
  int anchor_ = -1;
  bool mouse_ = false;
  WideString prefix_;
  uint64_t lastType_ = 0;
};

class TFileDialogForm : public TStdDlgForm {
 public:
  explicit TFileDialogForm(TFileDialogRequest& request);
  ~TFileDialogForm() override;
  const char* ClassName() const override { return "TFileDialogForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFileDialogForm"}; }

  // The folder shown and its listing (folders first).
  const std::string& Folder() const { return folder_; }
  const std::vector<TFolderEntry>& Entries() const { return entries_; }
  // Shows a folder; false (and nothing changes) when it cannot be read.
  bool ShowFolder(const std::string& folder);
  void GoUp();
  void ShowHidden(bool on);
  bool HiddenShown() const { return hidden_; }
  // The patterns the listing uses: a typed filter, else the chosen type's.
  std::string ActivePatterns() const;
  // The chosen type changed: the listing follows and, in a save dialog, the name takes the type's
  // extension.
  void TypeChanged();
  // Acts on the file-name edit as Open or Save does: enters a folder, sets a filter, or chooses.
  void Accept();
  // The entries selected in the list changed: the edit shows them and the preview follows.
  void SelectionChanged();
  // Enters the folder under the cursor, or chooses the file.
  void OpenSelected();
  // The folder history: fills the combo box, and acts on a choice in it.
  void FillFolderCombo();
  void FolderComboChange();
  // The history the dialog uses (the picture list for picture dialogs).
  TFileList* History() const;
  // The place clicked in the places list.
  void PlaceChosen();
  // After the caller's set-up: places, history and layout.
  void Start();

  TListBox* PlacesLst = nullptr;
  TLabel* PathLbl = nullptr;
  TButton* UpBtn = nullptr;
  TFileListBox* FileLst = nullptr;
  TEdit* FileNameEdt = nullptr;
  TComboBox* TypeCmbBx = nullptr;
  TPanel* HistoryRow = nullptr;
  TLabel* FoldersLbl = nullptr;
  TComboBox* FolderCmbBx = nullptr;
  TCheckBox* OptionChkBx = nullptr;
  TFilePreviewPanel* PreviewPanel = nullptr;
  std::vector<TFilePlace> Places;

  void ConfirmOK(TObject* sender) override;

 protected:
  void Loaded() override;
  void Resized() override;
  void DoShow() override;

 private:
  void Arrange();
  void FillPlaces();
  void UpdatePreview();
  TFileDialogRequest& request_;
  std::string folder_;
  std::string typedFilter_;
  std::vector<TFolderEntry> entries_;
  bool hidden_ = false;
  bool ready_ = false;
  bool sized_ = false;
};

// Runs our dialog for a request (the answer ExecuteFileDialog gets): false on Cancel.
bool RunOwnFileDialog(TFileDialogRequest& request);
// Whether the program's own dialogs are used (the "Classic Open/Save dialogs" setting cleared:
// FlagsDOn bit 19).
bool OwnFileDialogsEnabled();

// Tests answer the history editor without a window (nil restores the dialog).
using TEdtFldrHistoryHook = std::function<bool(TFileList& list)>;
void SetEdtFldrHistoryLstFormHook(TEdtFldrHistoryHook hook);

// The folder history editor: the folders of a list, "Add...", "Remove" and "Locked". On OK (true)
// the list takes the folders and the flag.
class TEdtFldrHistoryLstForm : public TStdDlgForm {
 public:
  TEdtFldrHistoryLstForm();
  const char* ClassName() const override { return "TEdtFldrHistoryLstForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEdtFldrHistoryLstForm"}; }
  void AddBtnClick();
  void DelBtnClick();
  TListBox* LstBx = nullptr;
  TCheckBox* LockChkBx = nullptr;
  TButton* AddBtn = nullptr;
  TButton* DelBtn = nullptr;

 protected:
  void Loaded() override;
};
bool ExecuteEdtFldrHistoryLstForm(TFileList& list);

// ---- The dialog components of the main window

// The open dialog as a component of a form: the request's preview, picture and option fields,
// and the folder history entered after each run (the classic chooser's too).
class TExOpenDialog : public TFileDialog {
 public:
  explicit TExOpenDialog(TComponent* owner, bool save = false);
  const char* ClassName() const override { return "TExOpenDialog"; }
  // The preview panel (the picture dialog's field is TFileDialog::PictureDialog).
  bool PreviewEnabled = true;
  // Before Execute: show the option box; after: whether it was checked.
  bool OptionCheck = false;
  bool Execute();
  bool SetProperty(std::string_view name, const TPropValue& value) override;
};
class TExSaveDialog : public TExOpenDialog {
 public:
  explicit TExSaveDialog(TComponent* owner) : TExOpenDialog(owner, true) {}
  const char* ClassName() const override { return "TExSaveDialog"; }
};
// Registers the two classes for the form reader.
void RegisterFileDialogComponents();

// The picture dialog with several files, starting in a folder (empty: where the picture history
// starts): true with the chosen files. Tests answer it through SetFileDialogHook.
bool ExecuteOpenPictureDialog(const WideString& folder, std::vector<WideString>& files);
// The types of the picture dialogs.
inline constexpr const char* kPictureFilter =
    "Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.wmf;*.emf;*.svg|All Files (*.*)|*.*";

// The folder of a chosen file enters the history (nothing when the list is locked).
void AddFolderToHistory(TFileList* history, const std::string& chosenPath);
