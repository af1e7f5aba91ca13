// Stand-ins: the least behaviour of subsystems the document model calls before they exist
// (layout, the document window, the shell, the document dispatcher, the side panels, message
// dialogs, the language tools). Each is called through the name its
// subsystem will give it and is replaced by that subsystem. Definitions: document/StandIns.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "document/TextPos.h"
#include "foundation/InterfaceLink.h"
#include "layout/Lines.h"

#include "platform/rtl/Types.h"
#include "platform/ui/Window.h"

// The open documents, the active one and DocOpenFlags belong to the document dispatcher.
#include "files/Dispatcher.h"

class TCanvas;
class TDoc;
class TList;
class TMemory;
class TPar;
struct TFoundWord;
struct TLinePos;
class TTableBox;

// ----- Layout -----------------------------------------------------------------------------------

// TPar::ClearLines (declared with the paragraph) returns a paragraph's lines to the pool and,
// when asked, has the document's layout services break it into lines again.

// TDoc::ArrangePages (declared with the document) places the pages one under another until
// the view arranges them.

// ----- Lists ---------------------------------------------------------------------------------------
// The list dialogs (LoadListGallery, ListGalleryLists, ExecuteListForm, declared in
// document/Lists.h) until the dialogs exist: the gallery holds what tests put in it, and the list
// dialog answers through a hook that tests set (cancelled without one).

// ----- Fields ------------------------------------------------------------------------------------
// The automatically updated fields of headers and footers belong to the field code. Until it
// exists, TOperation::CollectFieldState and RestoreFieldState (declared with TOperation) keep no
// field state for an active header or footer.

// ----- Document window --------------------------------------------------------------------------

// The document window until the document window exists: a child window of the window layer with
// what the view reads of it (the client size, the text area, the window state, the two scroll
// bars as values, the caret and ruler calls). CreateDocForm puts it into a top-level form of its
// own that it fills. Its scroll bars are values only: nothing draws them or scrolls by them.
enum TDocScrollBar : uint8_t { sbHorizontal = 0, sbVertical = 1 };

class TDocForm : public TWindow {
 public:
  explicit TDocForm(TDoc* doc, TComponent* owner = nullptr);
  const char* ClassName() const override { return "TDocForm"; }
  TDoc* Doc;
  uint32_t StateFlags = 0;
  bool RulerDragging[2] = {false, false};
  int32_t KeyDownCount = 0;
  bool CaretShown = false;
  // How often the window took the keyboard focus.
  int32_t FocusCount = 0;
  // The horizontal span of a selection by columns, two pixel x values in either order (equal:
  // no span); the mouse handling sets them.
  int32_t SelectionSpanX[2] = {0, 0};
  // The part of the client area the view shows, in pixels (scroll bars included): all of it, or
  // the active pane of a split document.
  int32_t ClientWidth() const { return ViewClient().Width(); }
  int32_t ClientHeight() const { return ViewClient().Height(); }
  TRect ViewClient() const;
  // A split document's two panes (each with its scroll bars) and the bar between them; empty
  // rectangles when the document is not split. ArrangeControls places them.
  TRect PaneRects[2]{};
  TRect SplitBar{};
  // The part of a pane the document is shown in.
  TRect PaneTextArea(int side) const;
  // 0 normal, 1 minimised, 2 maximised.
  uint8_t WindowState = 0;
  // The window is being set up: the view leaves its controls where they are.
  bool SettingUp = false;
  // The part of the client area the document is shown in (ArrangeControls places it).
  TRect TextArea{};
  // The width of the vertical scroll bar (the height of the horizontal one).
  int32_t ScrollBarSize = 17;
  struct TScrollBarState {
    int32_t Max = 0;
    int32_t PageSize = 0;
    int32_t LineStep = 0;
  };
  TScrollBarState ScrollBars[2];
  // Set while the scroll bars are updated, so that their change does not scroll the document.
  bool UpdatingScrollBars = false;
  int32_t ArrangeCount = 0;  // ArrangeControls calls, for tests
  // The table box under the mouse (its page paints the table's handles), and a drag of one of
  // its borders: mode 0 none, 1 a row border, else a column border; the guide rectangle in view
  // pixels; the dragged edge in twips; the dragged row (nil: Width pixels are marked instead).
  TTableBox* HoveredTableBox = nullptr;
  struct TTableDrag {
    uint8_t Mode = 0;
    TRect Guide{};
    int32_t Edge = 0;
    TTableRow* Row = nullptr;
    int32_t Width = 0;
  };
  TTableDrag TableDrag;
  // A shape being dragged: the page it is over and the paragraph it would anchor to (-1: none).
  int32_t ShapeDragPage = -1;
  int32_t ShapeDragAnchorPar = -1;

  // What the dispatcher asked of the window, as the document window will do it: its placement
  // among the main window's children (left, top, right, bottom) and its state (WindowState).
  TRect Placement{0, 0, 800, 600};
  void SetPlacement(const TRect& r) { Placement = r; }

  void SetFocus() { ++FocusCount; }
  // The window has no word-completion list or typing tooltip yet; it counts the requests to hide them.
  int32_t TypingPopupsHidden = 0;
  void HideTypingPopups() { ++TypingPopupsHidden; }
  void HideCaret() { CaretShown = false; }
  void UpdateCaret() {}
  void UpdateRulers() {}
  // Divides the client rectangle into the panes of a split document, places the scroll bars along
  // the right and bottom edges of the view's part and the text area in the rest (the stand-in has
  // no rulers).
  void ArrangeControls(const TRect& client);
  void BeginScrollBarUpdate() { UpdatingScrollBars = true; }
  void EndScrollBarUpdate() { UpdatingScrollBars = false; }
  void SetScrollBar(TDocScrollBar bar, int32_t max, int32_t pageSize);
  // The extent of a window drawn off-screen: the whole of it shows the document, without scroll
  // bars.
  void SetExtent(int32_t width, int32_t height);
  // Hands the region being painted to the document (layout/DocPaint.cpp).
  void Paint(TCanvas& canvas) override;

 protected:
  // A new size lays the document out for it and arranges the pages again.
  void Resized() override;
  // Shown, the window shows the form that holds it.
  void VisibleChanged() override;
};
// Until the document window is built, a document window sits in a form of its own that it fills:
// an MDI child of the main window, placed over its whole document area, once the main window
// exists (a top-level form before, and in tests without one). The form's caption is the
// document's file name.
TDocForm* CreateDocForm(TDoc* doc);
// Destroys the window, or detaches it so that the window layer closes it.
void ReleaseDocForm(TDocForm* form, bool destroyNow);

// The system's window text and window background colours.
int32_t SystemWindowTextColor();
int32_t SystemWindowColor();

// ----- Shell and document dispatcher ------------------------------------------------------------

// The main window's full-screen flag (command 290 leaves full screen).
bool& FullScreenMode();
// The main window's document area, where the document windows are placed, in its client
// coordinates (the screen's size while no main window installed its area).
TRect MainClientRect();
// The main window installs its document area here (nullptr when it goes).
void SetMainDocumentArea(std::function<TRect()> area);

// ----- Side panels, dialogs and keys ------------------------------------------------------------

// The readable description of a partial format ("Font: Arial; Bold" ...); options bit 0 marks a
// style without a base.
WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options);

// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t language);
// Adds the language ids of the installed spell checkers to the list.
void AddSpellCheckerLanguages(TList& languages);
// The word around a position by the spelling engine's rules (Length 0 when none); until the
// spell checker exists, the document's own word rules give it.
void SpellCheckerWordAt(TDoc& doc, const TLinePos& pos, TFoundWord& out);

// ----- Layout services the views call -------------------------------------------------------------
// TDoc::Activate is the load routine's (files/DocLoad.cpp).

// ----- Views: shell, dispatcher, panels, dialogs and keyboard (stand-ins) --------------------------

class TCompoundFragment;
class TMemory;
struct TRect;
class TStringList;
struct TLinePos;



// The find panel as the highlight refresh asks about it.
struct TFindPanelState {
  bool Shown = false;         // the Control Board shows panel 8
  bool Visible = false;       // the find panel exists and is visible
  bool HighlightAll = false;  // its option to highlight all matches
  uint8_t Scope = 0;          // 0 active document, 1 selected in the document bar, 2 all
  uint32_t ChangeTick = 0;    // when the active document's folds last changed (tick count)
};
TFindPanelState& FindPanelState();
// Documents selected in the document bar (scope 1).
bool IsDocSelectedInDocBar(TDoc* doc);
int32_t DocBarSelectedCount();

// The layout dialog: proposes from and to (indexes in the layout manager's list); true with the
// chosen pair, false when cancelled. Tests set the hook; without one the proposal is taken.
using TChooseKeyLayoutHook = bool (*)(int32_t& from, int32_t& to);
void SetChooseKeyLayoutHook(TChooseKeyLayoutHook hook);
bool ChooseKeyLayouts(int32_t& from, int32_t& to);
// Makes a layout (a handle of the layout manager) the active keyboard layout, and tells which
// one is active (0: none chosen yet). A refreshed layout list finds its current index by it.
void ActivateKeyboardLayout(uint32_t layout);
uint32_t ActiveKeyboardLayout();

// AutoCorrect: the exceptions to sentence capitalisation of a language (a list tests can fill).
TStringList& AutocorrectSentenceExceptions(int32_t language);
// True for a language whose primary language is French or Italian.
bool IsElisionLanguage(int32_t language);

// Whether new documents take the view kind last chosen (the setting that asks for it).
extern bool RememberViewKind;


// ----- Operations: layout, view and shell calls (TDoc members are declared with the document) --

// How often the stand-ins were called, for tests that check the finishing step.
struct TLayoutStandInCalls {
  int32_t RestartSpellCheck = 0;
  // When above 0, the spell-check restart of that call number fails (a fault injected by tests).
  int32_t FailRestartSpellCheckAt = 0;
};
TLayoutStandInCalls& LayoutStandInCalls();

// ----- Document dispatcher: fast-navigation slots ---------------------------------------------


// ----- Settings: view record, command layer, split view and document loading -----------------

// The four view switches of the document views (the layout's view state), as the settings' view
// records carry them; the view reads them when it arranges a document window.
uint8_t* ViewSwitches();
// The format brush as the command layer picked it up (a process-wide record): its character
// and paragraph formats (attributes not picked up undefined), the display name of a style it
// carries instead (empty: none) and its kind (2 and 3 carry table rows, which come with the
// table operations).
struct TFormatBrush {
  TCharFormat CharFormat = UndefinedCharFormat;
  TParFormat ParFormat = UndefinedParFormat;
  WideString StyleName;
  uint8_t Kind = 0;
  std::vector<TRowFormat> Rows;  // the table rows picked up, when any
};
TFormatBrush& FormatBrush();
// The zoom command (206100) with the document as the command target: a zoom mode when mode is not
// 0, else the percentage (clamped to 10..500).
void ExecuteZoomCommand(TDoc& doc, int32_t percent, uint8_t mode);
// Puts the view switches back to their defaults (tests).
void ResetViewSwitches();


// ----- Manual hyphenation: the prompt ----------------------------------------------------------

// The manual hyphenation prompt: the word's text, a further word of the candidate, the
// hyphenation patterns (none here), the word's length and the proposed break; false when the
// user cancels, else true with the chosen break (-1: none). Until the dialog exists a test
// scripts the answer; without a script the prompt is cancelled.
using TAskHyphenationBreakHook =
    std::function<bool(const WideString& word, int32_t length, int32_t proposed, int32_t& chosen)>;
void SetAskHyphenationBreakHook(TAskHyphenationBreakHook hook);
bool AskHyphenationBreak(const WideString& word, int32_t extra, const void* patterns, int32_t& chosen, int32_t length,
                         int32_t proposed);

// ----- Printing a selection: the holder document ------------------------------------------------

// Stand-in for the clip bank's holder document: a window-less document holding the text of the
// selected ranges (one paragraph per selected paragraph) on the page setup of the section where
// the selection starts. It does not carry character or paragraph formatting, tables, pictures,
// shapes, notes or headers and footers. FreePrintHolder releases it.
TDoc* MakePrintHolder(TDoc& doc);
void FreePrintHolder(TDoc* holder);
