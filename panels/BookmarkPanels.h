// The Bookmarks and Index panels of the Control Board: owner-drawn lists of the active document's
// bookmarks and index entries (XE fields) with type-ahead, hints of long rows, hover previews in
// the document and a double click that goes to the item; the bookmark rules the program shares
// (the reserved name, the check of a new name) and the bookmark picker.
// Definitions: panels/BookmarkPanels.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/ListBoxEx.h"
#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TDoc;
class TEdit;
class TField;
class TListBox;
class TRadioButton;
struct TXEOptions;

// "_PictureBullets", in any letter case.
bool IsReservedBookmarkName(const WideString& name);
// The check of a new bookmark name for the active document; it reports its refusal itself. A name
// that another bookmark has (not the one being renamed) is accepted only when the user agrees to
// replace that bookmark.
bool ValidateBookmarkName(const WideString& name);
// The details an index entry's row shows in parentheses ("" when none).
WideString IndexEntryDetails(const TXEOptions& options);

// One design for both panels; Kind tells them apart.
class TNamesPanel : public TNonFlickListBox {
 public:
  enum TKind : uint8_t { pkBookmarks = 0, pkIndexEntries = 1 };
  TNamesPanel(TComponent* owner, TKind kind);
  ~TNamesPanel() override;
  const TKind Kind;
  // The row texts; the items they stand for (fields), parallel to them.
  std::vector<WideString> Rows;
  std::vector<TField*> Fields;
  // The rows highlighted together (several can be).
  std::vector<bool> Marked;
  WideString Typed;
  bool Hosted = false;
  bool Deleting = false;
  int32_t ShownCount = -1;
  // The list shows the empty message.
  bool Empty = true;

  void Update();
  // Lets go of the items (their document is being freed); the next update takes them again.
  void Forget();
  // The highlighted fields (the marked rows, else the current one).
  std::vector<TField*> HighlightedFields() const;
  int32_t HighlightedCount() const;
  // Type-ahead with one character.
  void TypeAhead(char16_t c);
  // The row under the mouse is shown in the document (-1: the preview fades).
  void HoverRow(int32_t row);
  // The go-to of the double click.
  void GoToRow(int32_t row);
  // Whether a row needs the full-text hint (its text is wider than the list).
  bool RowNeedsHint(int32_t row);
  void WndProc(TMessage& m) override;

 private:
  void RememberRow(int32_t row);
  int32_t CurrentRowFor(TDoc& d) const;
  int32_t hoverRow_ = -1;
};

class TBookmarkPanel : public TNamesPanel {
 public:
  explicit TBookmarkPanel(TComponent* owner);
  const char* ClassName() const override { return "TBookmarkPanel"; }
  // Commands 4532, 4533 and 4536.
  void RenameBookmark();
  void DeleteBookmarks();
  void LinkSelectionToBookmark();
};

class TIndexPanel : public TNamesPanel {
 public:
  explicit TIndexPanel(TComponent* owner);
  const char* ClassName() const override { return "TIndexPanel"; }
};

// The panels, once made (nil before).
TBookmarkPanel* BookmarkPanel();
TIndexPanel* IndexPanel();
// How many bookmarks and index entries the panels highlight (0 without the panel).
int32_t SelectedBookmarkCount();
int32_t SelectedIndexEntryCount();
// The panels' commands run by the command layer (4530, 4532, 4533, 4536, 5305, 5310, 5320).
void RunNamesPanelCommand(int32_t id);

// The bookmark picker.
class TBookmarkForm : public TStdDlgForm {
 public:
  TBookmarkForm();
  const char* ClassName() const override { return "TBookmarkForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBookmarkForm"}; }
  TEdit* NameEdt = nullptr;
  TListBox* NameLstBx = nullptr;
  TRadioButton* NBtn = nullptr;
  TRadioButton* LBtn = nullptr;
  TDoc* Doc = nullptr;
  // Off while the controls are filled from the document.
  bool Ready = true;
  void Fill();
  void NameEdtChange();
  void NameLstBxClick();
  void SortClick();
  void ConfirmOK(TObject* sender) override;

 protected:
  void Loaded() override;
};

// True when a bookmark of the document was chosen (its name in name).
bool ExecuteBookmarkForm(TDoc& doc, WideString& name);
