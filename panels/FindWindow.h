// The Find/Replace window: one floating window for the whole run, made hidden at start-up and
// shown on the Find or the Replace page. It holds the texts to find and to put with their
// histories, the options, and the search and replace formats, and runs the find actions on the
// active document. Its state (the option byte, the More state, the histories) is the settings'
// find record, so the find commands, the saved searches and the find panel share it.
// Definitions: panels/FindWindow.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TButton;
class TCheckBox;
class TComboBox;
class TCommandBarButton;
class TDoc;
class TLabel;
class TPageControl;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TSpeedButton;
struct TSearchFormat;

// The history rule: an empty text is not added; otherwise the text moves to the top (an equal
// entry removed first, compared exactly or ignoring case), and the list is cut to limit entries
// (a limit below 0 cuts nothing).
void AddToHistory(std::vector<WideString>& history, const WideString& text, bool exact, int32_t limit);

// A typed or pasted text with each tab shown as "^t"; caret (an index into the text) moves with
// the replacements before it.
WideString TabsAsCaretCodes(const WideString& text, int32_t& caret);

// The hint of a format button: kind 0 font, 1 paragraph, 2 style, 3 language, for the find field
// (replace false) or the replace field.
WideString FormatButtonHint(int kind, bool replace, const TSearchFormat& format);

// The caret codes the special-character menu offers in a field (0 "Find what", 1 "Replace
// with"), as indexes of the caret code table, in its order.
std::vector<int> SpecialCodesOfField(int field);

// Whether a document's selection can be the scope of a search: some range of it spans
// paragraphs or is long, and no range is a few characters within one word.
bool SelectionCanBeScope(TDoc& d);

class TFindReplaceForm : public TFloatingNonModalForm {
 public:
  TFindReplaceForm();
  ~TFindReplaceForm() override;
  const char* ClassName() const override { return "TFindReplaceForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFindReplaceForm"}; }

  TPageControl* PageControl = nullptr;
  TPanel* Panel = nullptr;
  TLabel* FindLbl = nullptr;
  TLabel* ReplaceLbl = nullptr;
  TCheckBox* FindFmtChkBx = nullptr;
  TCheckBox* RplcFmtChkBx = nullptr;
  TButton* FindNextBtn = nullptr;
  TButton* FindAllBtn = nullptr;
  TButton* RplcBtn = nullptr;
  TButton* RplcAllBtn = nullptr;
  TSpeedButton* MoreLessBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TPanel* OptPanel = nullptr;
  TCheckBox* WholeWordsChkBx = nullptr;
  TCheckBox* MatchChkBx = nullptr;
  TCheckBox* WildcardChkBx = nullptr;
  TComboBox* DirectionCmbBx = nullptr;
  TLabel* SearchScopeLbl = nullptr;
  TLabel* SearchScopeLbl2 = nullptr;
  TRadioButton* SelRadBtn = nullptr;
  TRadioButton* WholeDocRadBtn = nullptr;
  TComboBox* FindCmbBx = nullptr;
  TComboBox* ReplaceCmbBx = nullptr;
  // The "Add special symbol" buttons and the format bars (font, paragraph, style, language) of
  // the find (0) and the replace (1) field.
  std::array<TCommandBarButton*, 2> SymbolBtns{};
  std::array<std::array<TCommandBarButton*, 4>, 2> FormatBtns{};
  TPopupMenu* SpecialMenu = nullptr;

  // The page shown (0 Find, 1 Replace); the last action (0 find next, 1 replace, 3 replace all,
  // 4 none yet); set while a search works off the message queue; set once a search ran.
  int Page = 0;
  int LastAction = 4;
  bool Busy = false;
  bool Searched = false;
  // Cleared while the controls are filled from code: their events then do nothing.
  bool Ready = false;
  // The character the symbol item last inserted.
  int32_t LastSymbol = 0x2022;

  // The More state (the options and the format check boxes shown).
  bool More() const;
  // The controls from the stored state: the histories, the options, the check boxes.
  void FillFromState();
  // The shared handler of the option controls, the text boxes and the format check boxes.
  void ControlChange(TObject* sender);
  // Arranges the window for the page, the More state and the format check boxes, and refreshes
  // the format hints; resize fits the window's height to what shows.
  void UpdateLayout(bool resize);
  void UpdateSearchScopeControls();
  // Compiles "Find what" (and "Replace with"); false with the message shown unless silent.
  bool CompileFindPattern(bool silent);
  bool CompileReplacePattern();
  // The message an empty "Find what" gets in the window's present state (empty when a format
  // pattern stands for the text).
  WideString EmptyFindMessage() const;
  // The buttons: 0 Find Next, 1 Replace, 3 Replace All, 4 Find and Select All.
  void RunAction(int action);
  // The special-character menu of a field (0 find, 1 replace) below its button; the item chosen
  // (a caret code table index, 23 the symbol item) is put into the field.
  void SpecialClick(int field);
  void InsertSpecialItem(int field, int item);

 protected:
  void Loaded() override;
  void VisibleChanged() override;

 private:
  void Activation(bool active);
  bool active_ = false;
  void PutTextsInHistories(bool replace);
  void TextChanged(TComboBox* box);
  void PlaceFormatBar(int field, int32_t x, int32_t y, bool visible);
};

// The window (nil until start-up made it).
TFindReplaceForm* FindReplaceForm();
// Makes the window hidden (start-up, after the main window) and frees it (shut-down).
TFindReplaceForm* CreateFindReplaceForm();
void FreeFindReplaceForm();
// Opens the window on a page (0 Find, 1 Replace, -1 the page shown last), with the word or the
// short selection at the caret as "Find what" when the settings ask for it; the find panel takes
// its place when it is the chosen search tool.
void ShowFindWindow(int page);
// What the window asks of the find panel when the panel is the search tool: give its "Find
// what" box the focus (with the text opening proposed, empty for none) and show its replace part
// for the Replace page. The panel fills it in.
struct TFindPanelHooks {
  std::function<void(bool replace, const WideString& text)> Focus;
  // Whether the panel is on the screen.
  std::function<bool()> Shown;
};
TFindPanelHooks& FindPanelHooks();
// Whether the window is shown.
bool FindWindowShown();
// The stored search changed elsewhere (the format commands, the option commands, a saved search):
// the window shows the new texts, options and criteria.
// checksFromFormats: each "Format" box is checked exactly when its format is set (a saved search).
void FindStateChanged(bool checksFromFormats = false);
