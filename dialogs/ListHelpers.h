// Three small dialogs around lists and words: the size of a picture bullet, the capitalisation
// of a word added to a user dictionary, and the choice of a language.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TDoc;
class TLabel;
class TListBox;
class TPaintBox;
class TRadioButton;
class TShape;
class TValEdit;
struct TGenerateListPreviewOptions;

// ---- Bullet picture size

// The size a variable-size picture bullet opens with: the smallest whole point size 2..2000 at
// which 85 % of its font's pixel height reaches the picture's own height in pixels; when none
// does, the natural height in points.
int32_t VariableBulletStartSize(const TShape& picture);

class TBulPicSizeForm : public TStdDlgForm {
 public:
  TBulPicSizeForm();
  const char* ClassName() const override { return "TBulPicSizeForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBulPicSizeForm"}; }
  TAutoList* List = nullptr;
  int32_t Level = 0;
  TDoc* Doc = nullptr;
  const TGenerateListPreviewOptions* Options = nullptr;
  uint8_t Flags = 0;
  void Prepare(TAutoList& list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options, uint8_t flags);
  void ControlChange(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  // The level's font size the choice stands for: half-points, or undefined for the variable size.
  int32_t ChosenSize() const;
  void PaintPreview(TCanvas& c);

  TRadioButton *VarBtn = nullptr, *FixedBtn = nullptr;
  TValEdit* SizeEdt = nullptr;
  TPaintBox* PaintBox = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

// True on OK with the level's font size set (undefined for the variable size).
bool ExecuteBulPicSizeForm(TAutoList& list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                           uint8_t flags);

// ---- Word capitalisation

// The three forms a word may be stored in.
struct TWordCaseForms {
  WideString Lower, Capitalized, Upper;
};
// Lower, upper, and capitalised: lower case with the first letter and each letter after a hyphen
// in capitals, and in English, French and Italian also each letter after an apostrophe.
TWordCaseForms WordCaseForms(const WideString& word, int32_t language);
// Whether the word's capitalisation is worth asking: more than one character, some capital, and
// no part (between spaces, apostrophes and hyphens) with irregular capitals.
bool WordCaseNeedsQuestion(const WideString& word);

class TAdjustWordCaseForm : public TStdDlgForm {
 public:
  TAdjustWordCaseForm();
  const char* ClassName() const override { return "TAdjustWordCaseForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TAdjustWordCaseForm"}; }
  TWordCaseForms Forms;
  void Prepare(const WideString& word, int32_t language);
  // The form of the checked option.
  WideString Result() const;

  TRadioButton* RadBtns[3] = {};
  TLabel* Samples[3] = {};

 protected:
  void Loaded() override;
};

// True when the word is to be added as it now stands (also when nothing had to be asked); false
// when cancelled.
bool ExecuteAdjustWordCaseForm(WideString& word, int32_t language);

// ---- Language choice

class TChooseLangForm : public TStdDlgForm {
 public:
  TChooseLangForm();
  const char* ClassName() const override { return "TChooseLangForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TChooseLangForm"}; }
  // The language ids of the list's entries, in its order; how many of them are recent ones.
  std::vector<int32_t> Ids;
  int32_t RecentCount = 0;
  // Bit 0 offers "<none>" (1024).
  void Prepare(int32_t language, uint32_t flags);
  // The selected entry's id; 0x80000000 when none is selected.
  int32_t Chosen() const;

  TListBox* LangLstBx = nullptr;

 protected:
  void Loaded() override;
};

// The language 1024 that stands for no language.
constexpr int32_t kNoLanguage = 1024;
// True (the language stored) when OK chose another language, or with flag bit 1 on any OK; bit 0
// offers "<none>". OK puts the choice first among the recent languages.
bool ExecuteChooseLangForm(int32_t& language, uint32_t flags, const WideString& caption, int32_t helpId);
// Tests of the callers answer in place of the dialog.
using TChooseLangFormHook =
    std::function<bool(int32_t& language, uint32_t flags, const WideString& caption, int32_t helpId)>;
void SetChooseLangFormHook(TChooseLangFormHook hook);
