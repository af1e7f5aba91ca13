// The Find/Replace panel of the Control Board: it searches while the user types. The text to find
// is searched in idle-time slices through the current, the selected or all open documents, and
// every match is listed with its context in a hypertext box whose links select the matches (or
// replace them). It shares its texts, options, formats and histories with the Find/Replace window.
// Definitions: panels/FindPanel.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"

class TButton;
class TComboBox;
class TCommandBarButton;
class TDoc;
class THyperBox;
class TNonDlgLabel;
class TPopupMenu;

// More results than a document shows: its section says "Too many matches.".
constexpr int32_t kTooManyFindResults = 32768;

// ----- The search (no control needed)

// A document's search by the panel. Its FindHighlights hold the target of each result; here are
// the display text and the whole match (with its context parts) of each, the paragraph the
// background search goes on from (-1 when finished), whether it was searched with the current
// pattern and whether its section of the result list is expanded. Kept until the document goes.
struct TFindDocResults {
  std::vector<WideString> Texts;
  std::vector<TTextRange> Matches;
  int32_t ResumePar = -1;
  bool HasResults = false;
  bool Shown = true;
};
TFindDocResults& FindResults(const TDoc& d);
void ForgetFindResults(const TDoc& d);

// The documents of a scope (0 the active one, 1 the ones selected in the document bar when more
// than one is, else the active one, 2 all open ones).
std::vector<TDoc*> DocumentsToSearch(uint8_t scope);
// Starts a document's search again from its first paragraph (its results go at the first slice).
void RestartFindResults(TDoc& d);
// One slice of a document's background search of the stored search (the window's "Find what",
// options and FindFormat), stopping at the first paragraph it reaches budget milliseconds after
// it began (SearchTicks). True when the document is finished (ResumePar -1).
bool SearchSlice(TDoc& d, uint32_t budget = 100);
// Compiles the stored "Find what" for the panel: the message a failure shows, empty when valid.
WideString CompileFindPatternForPanel();

// The results header: "Results:" with nothing found once all is searched, else "Results (n...):"
// with the moving ellipsis while searching (tick / 300 picks one of four).
WideString ResultsHeader(int32_t total, bool searching, uint32_t tick);
// The results box text of documents (all finished): per document (a header link when several),
// "No matches.", "Too many matches." or the numbered result lines, each with a replace link when
// replaceLinks.
WideString ResultsMarkup(const std::vector<TDoc*>& docs, bool replaceLinks);

// ----- The control

class TFindPanel : public TControl {
 public:
  explicit TFindPanel(TComponent* owner);
  ~TFindPanel() override;
  const char* ClassName() const override { return "TFindPanel"; }

  TComboBox* ScopeBox = nullptr;
  TCommandBarButton* OptionsBtn = nullptr;
  TNonDlgLabel* FindLbl = nullptr;
  TComboBox* FindBox = nullptr;
  TCommandBarButton* FindSymbolBtn = nullptr;
  TCommandBarButton* ReplaceSymbolBtn = nullptr;
  TCommandBarButton* MoreBtn = nullptr;
  TCheckBox* FindFmtChkBx = nullptr;
  TNonDlgLabel* ReplaceLbl = nullptr;
  TComboBox* ReplaceBox = nullptr;
  TCheckBox* RplcFmtChkBx = nullptr;
  TNonDlgLabel* ResultsLbl = nullptr;
  TCommandBarButton* CancelBtn = nullptr;
  THyperBox* Results = nullptr;
  TButton* SelectAllBtn = nullptr;
  TButton* ReplaceAllBtn = nullptr;
  TPopupMenu* Menu = nullptr;
  // Set by the board that made it.
  bool Hosted = false;

  // The chosen scope (0 current, 1 selected, 2 all documents); the tick of the last change (0
  // none) and of the last redraw of the results; whether the pattern compiled.
  uint8_t Scope = 0;
  uint32_t ChangeTick = 0;
  uint32_t RedrawTick = 0;
  bool PatternValid = false;

  // The board's refresh: the controls from the stored search, and the results.
  void UpdatePanel();
  // A text, option or format changed: every document of the scope searches again.
  void SearchChanged();
  // The find box's focus, with a text to put there (empty: kept), and the replace part shown.
  void FocusFind(bool replace, const WideString& text);
  // The links of the results box.
  void LinkClick(int32_t id, int32_t result);
  void SelectAllClick();
  void ReplaceAllClick();
  void CancelClick();
  void Resized() override;

 private:
  void BuildControls();
  void Arrange();
  void BoxChanged(TComboBox* box);
  void FillScopeBox();
  void ShowMenu();
  bool filling_ = false;
  // Whether the text typed into each box (find, replace) already heads its history.
  bool typedHead_[2] = {false, false};
};

// The panel, once made (nil before).
TFindPanel* FindPanel();
// Registers the panel with the Control Board's table and the find window (start-up).
void RegisterFindPanel();
// The main window's idle step: one slice for one document that is still being searched; false
// when none is.
bool FindPanelIdleStep();
