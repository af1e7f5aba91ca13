// The Selection panel of the Control Board: the fragments (ranges) of the active document's
// selection, or its locked fragments while the selection is locked, one numbered row each with the
// start of its text. Hovering a row highlights its fragment in the document; a double click
// selects it.
// Definitions: panels/SelPanel.cpp.
#pragma once

#include <vector>

#include "controls/ListBoxEx.h"
#include "document/TextPos.h"
#include "platform/ui/Controls.h"

class TDoc;
class TField;

class TSelListBox : public TNonFlickListBox {
 public:
  explicit TSelListBox(TComponent* owner) : TNonFlickListBox(owner) {}
  const char* ClassName() const override { return "TSelListBox"; }
  // Rows can be highlighted together (the locked fragments).
  bool MultiSelect = false;
  std::vector<bool> Marked;
  void WndProc(TMessage& m) override;
};

class TSelPanel : public TControl {
 public:
  explicit TSelPanel(TComponent* owner);
  ~TSelPanel() override;
  const char* ClassName() const override { return "TSelPanel"; }
  std::vector<WideString> Rows;
  TNonDlgLabel* Label;
  bool NoFragments = true;
  TSelListBox* List;
  // Set by the board that made it.
  bool Hosted = false;

  // From the active document.
  void Update();
  void UpdateColors();
  void Resized() override;
  void Paint(TCanvas& c) override;
  // The fragments the rows show (locked ones as their fields, else the selection's ranges).
  bool ShowsLocked() const { return locked_; }
  // The range of row i in the document (false when it is gone).
  bool FragmentRange(TDoc& d, int row, TTextRange& r) const;
  // The double click on a row.
  void SelectFragment(int row);
  // The row under the mouse is highlighted in the document; -1 lets the highlight fade.
  void HoverRow(int row);
  // The locked fragments whose rows are highlighted (the locked-fragment commands act on them).
  std::vector<TField*> HighlightedLockedFragments() const;

 private:
  bool locked_ = false;
  int hoverRow_ = -1;
};

// The panel, once made (nil before).
TSelPanel* SelectionPanel();
// The locked fragments whose rows the panel highlights (none without the panel).
std::vector<TField*> HighlightedLockedFragments();
// The text a row shows for a fragment: its first paragraph's part, at most 100 positions.
WideString FragmentRowText(TDoc& d, const TTextRange& r);
