// The palette editor ("Customize Colors"): the document colour palette as a list the user adds
// to, changes, reorders, deletes from or puts back to its default; OK makes it the palette.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/FormBase.h"

class TButton;
class TListBox;

class TEditColPalForm : public TStdDlgForm {
 public:
  TEditColPalForm();
  const char* ClassName() const override { return "TEditColPalForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEditColPalForm"}; }

  // The list's colours, in order (the names are the list's items).
  std::vector<uint32_t> Colors;
  // Fills the list from a palette without its automatic item.
  void SetColors(const std::vector<uint32_t>& colors);
  void UpdateButtons();
  void NewColor();
  void ChangeColor();
  void DeleteColor();
  void MoveColor(int delta);
  void RestoreDefault();

  TListBox* List() const { return list_; }

 protected:
  void Loaded() override;

 private:
  void Select(int index);
  TListBox* list_ = nullptr;
};

// Runs the editor on the process-wide palette; true when OK replaced it.
bool ExecuteEditColorPalette();
