// The Go To window: moves the caret of the active document to a page, section, paragraph, line,
// bookmark, footnote, endnote or table, by number, by a signed step, or one item at a time. One
// floating window serves the whole run; it always works on the document active at the moment.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/FormBase.h"

class TButton;
class TComboBox;
class TDoc;
class TLabel;
class TListBox;
class TRadioButton;
class TUpDownEdit;

// The kinds of place, as the window's list and command 203600 number them.
enum TGoToTarget : uint8_t {
  gtPage = 0,
  gtSection = 1,
  gtParagraph = 2,
  gtLine = 3,
  gtBookmark = 4,
  gtFootnote = 5,
  gtEndnote = 6,
  gtTable = 7,
};

// The numbered items of a kind in a document: how many there are and which one holds the caret
// (the last one before it; -1 when none does).
struct TGoToItems {
  int32_t Count = 0;
  int32_t Current = -1;
};
// Works the items out; pages and lines are those of the laid-out pages (the layout is completed
// first). Bookmarks count the names of the list.
TGoToItems CountGoToItems(TDoc& doc, uint8_t target);
// Moves the caret to item index (0-based) of a kind, scrolled into view; false when there is no
// such item. Pages without lines are passed over forwards (backwards with back set).
bool GoToItem(TDoc& doc, uint8_t target, int32_t index, bool back = false);

class TGoToForm : public TFloatingNonModalForm {
 public:
  TGoToForm();
  ~TGoToForm() override;
  const char* ClassName() const override { return "TGoToForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TGoToForm"}; }

  // The kind shown (TGoToTarget) and the items of the active document for it.
  uint8_t Target = gtPage;
  TGoToItems Items;
  // Cleared while the controls are filled from code: their events then do nothing.
  bool Ready = false;

  // Selects a kind in the list (one the list lacks is ignored) and refreshes; the number field
  // is emptied.
  void SelectKind(uint8_t target);
  // Fills the window from the active document: the list, the prompt, the items, the buttons.
  void Refresh();
  // "&Go" or "&Next", and "&Previous".
  void GoClick();
  void PreviousClick();
  // The kinds in the list, in its order.
  std::vector<uint8_t> ListedTargets;

  TLabel *GoToLbl = nullptr, *NumLbl = nullptr, *SortByLbl = nullptr;
  TListBox* GoToLstBx = nullptr;
  TUpDownEdit* NumUpDnEdt = nullptr;
  TComboBox* NameCmbBx = nullptr;
  TRadioButton *SortByNameRadBtn = nullptr, *SortByLocatRadBtn = nullptr;
  TButton *PrevBtn = nullptr, *GoToBtn = nullptr, *CloseBtn = nullptr;

 protected:
  void Loaded() override;
  void VisibleChanged() override;

 private:
  void ListClick();
  void SortClick();
  void Activation(bool active);
  // The bookmark names last loaded into NameCmbBx.
  std::vector<WideString> names_;
};

// The window (nil until first shown).
TGoToForm* GoToForm();
// The Go To command: leaves header and footer editing, creates the window on first use, refreshes
// it and shows it (or brings it to the front) with the focus in the number field.
void ShowGoToForm();
// Frees the window (shut-down).
void FreeGoToForm();
