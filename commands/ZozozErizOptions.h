// The options panel that the Zozoz Eriz list editor shows below its list: the switch, collecting
// words, leaving out password-protected documents and the length a suggestion must add.
// Definitions: commands/ZozozErizOptions.cpp.
#pragma once

#include <cstdint>
#include <memory>

class TCheckBox;
class TForm;
class TLabel;
class TObject;
class TValEdit;

class TZozozErizOptions {
 public:
  // The controls, owned by the editor form.
  TCheckBox* EnableBox = nullptr;
  TCheckBox* CollectBox = nullptr;
  TCheckBox* ExcludeBox = nullptr;
  TLabel* LengthLabel = nullptr;
  TValEdit* LengthEdit = nullptr;
  TLabel* LengthUnit = nullptr;
  // The editor's own state whether words are collected.
  bool& Collect;

  explicit TZozozErizOptions(bool& collect) : Collect(collect) {}
  // Enables each control by the switches it depends on.
  void UpdateZozozErizOptions();
  void ZozozErizEnableClick(TObject* sender);
  void ZozozErizOptionClick(TObject* sender);
  void ZozozErizLengthChange(TObject* sender);
  // The length edit's own check (it reports a refusal itself).
  bool ValidateZozozErizLength();
};

// Builds the panel into the editor form below the point listBottom (client pixels): the form grows
// by the panel and its controls below that point move down with it. The panel's handlers live
// as long as the returned object, which the editor keeps.
std::unique_ptr<TZozozErizOptions> BuildZozozErizOptions(TForm& editor, int32_t listBottom, bool& collect);
