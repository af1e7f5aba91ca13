// Stand-ins: the least behaviour of subsystems the document model calls before they exist
// (layout, the shell, the document dispatcher, the side panels, message
// dialogs, the language tools). Each is called through the name its
// subsystem will give it and is replaced by that subsystem. Definitions: document/StandIns.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/CharFormat.h"
#include "document/DocFormBase.h"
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
// The list dialog (ExecuteListForm, declared in document/Lists.h) until the dialogs exist: it
// answers through a hook that tests set (cancelled without one).

// ----- Fields ------------------------------------------------------------------------------------
// The automatically updated fields of headers and footers belong to the field code. Until it
// exists, TOperation::CollectFieldState and RestoreFieldState (declared with TOperation) keep no
// field state for an active header or footer.

// ----- Document window --------------------------------------------------------------------------
// The window base, CreateDocForm and ReleaseDocForm: document/DocFormBase.h.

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

// The format descriptions belong to the side panels: document/Styles.h (SetDescribeFormatHook).

// ----- Language tools and typing ----------------------------------------------------------------

// The date and time formats of a language that the date and time drop-downs offer (one numbering
// for both lists: the time formats follow the date formats, from FirstTimeFormat on; the picture
// syntax of date fields). Until the language tools' format tables exist, the locale's short and
// long date and its time without and with seconds stand in (the short ones default).
struct TDateTimeFormat {
  int32_t Id = 0;
  WideString Picture;
};
struct TDateTimeFormatInfo {
  std::vector<TDateTimeFormat> DateFormats, TimeFormats;
  int32_t DefaultDate = 0, DefaultTime = 0;
  int32_t FirstTimeFormat = 0;
  static TDateTimeFormatInfo GetLangInfo(int32_t language);
  // The format with the number, nullptr when the language has none.
  const TDateTimeFormat* Find(int32_t id) const;
};
// Whether the language's AutoCorrect options ask for non-breaking spaces; until the language
// tools hold those options, the languages listed here do (empty: none).
std::vector<int32_t>& NonBreakingSpaceLanguages();
bool LanguageWantsNonBreakingSpaces(int32_t language);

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
  bool Shown = false;         // a shown Control Board shows panel 8 (the board notes it)
  bool Visible = false;       // the find panel exists and is visible
  bool HighlightAll = false;  // its option to highlight all matches
  uint8_t Scope = 0;          // 0 active document, 1 selected in the document bar, 2 all
};
TFindPanelState& FindPanelState();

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

// Whether new documents take the view kind last chosen (the setting that asks for it).
extern bool RememberViewKind;


// ----- Operations: layout, view and shell calls (TDoc members are declared with the document) --


// ----- Document dispatcher: fast-navigation slots ---------------------------------------------


// ----- Settings: view record, command layer, split view and document loading -----------------

// The four view switches of the document views (the layout's view state), as the settings' view
// records carry them; the view reads them when it arranges a document window.
uint8_t* ViewSwitches();
// The Format Brush record: document/FormatBrush.h.
// Puts the view switches back to their defaults (tests).
void ResetViewSwitches();


// ----- Inserting files and clips ----------------------------------------------------------------

// Inserts a document file at the selection (flags as the insert-file operation takes them).
// Until that operation exists nothing is inserted and false is answered.
bool InsertDocumentFile(TDoc& doc, const WideString& path, uint8_t flags);
// The clip library's current file (the RecentClip setting, which the clip library panel keeps),
// which Insert clip (5200) inserts.
WideString& ClipLibraryCurrentFile();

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

// The holder document a selection is printed from, laid out: the clipboard's selection holder,
// which the clipboard code installs at start-up. Without it, a window-less document holding only
// the text of the selected ranges (one paragraph per selected paragraph) on the page setup of
// the section where the selection starts. FreePrintHolder releases it.
TDoc* MakePrintHolder(TDoc& doc);
void FreePrintHolder(TDoc* holder);
void SetPrintHolderHook(TDoc* (*hook)(TDoc& doc));
