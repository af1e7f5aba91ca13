// Stand-ins: what the command rules ask of parts of the program that do not exist yet. Each
// neighbour answers "absent" or "empty", so that refusals and their reasons are those of a
// program without it; tests may set the answers. The subsystem that builds the part replaces
// its stand-in. Definitions: commands/StandIns.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TCanvas;
class TObject;
struct TRect;

// ----- Application shell -----------------------------------------------------------------------

// Whether a document project is open, and the writing statistics of closed documents (none yet).
bool DocumentProjectOpen();
bool ClosedDocumentStatisticsExist();

// ----- Side panels: the Control Board and its panels -------------------------------------------

struct TCommandNeighbours {
  // The styles and lists panels: nothing highlighted or selected; no clip current for the
  // toolbar's clip gallery.
  bool ClipCurrent = false;
  // The lists panel; its highlighted list and the styles panel's highlighted style are
  // FormatNeighbours().HighlightedList and HighlightedStyle.
  bool ListsPanelExists = false;
  // The Format Palette: no entries, the default palette loaded.
  int32_t FormatPaletteEntries = 0;
  bool DefaultPaletteLoaded = true;
  // Its entries as the format-brush drop-down shows them: an entry's name, its width drawn in a
  // menu, drawing it, and applying it (its selection variant, or its plain one). Unset, an entry
  // has no name, draws nothing and applies nothing.
  std::function<WideString(int32_t entry)> FormatPaletteEntryName;
  std::function<int32_t(int32_t entry)> FormatPaletteEntryWidth;
  std::function<void(int32_t entry, TCanvas& canvas, const TRect& rect, bool selected)> DrawFormatPaletteEntry;
  std::function<void(int32_t entry, bool selection)> ApplyFormatPaletteEntry;
  // The automatic colour mode of the system.
  bool AutoColorModeAvailable = false;
};
TCommandNeighbours& CommandNeighbours();
void ResetCommandNeighbours();

// ----- Document window: editing a picture's wrap points -----------------------------------------

class TDoc;
// Whether the document's window is editing the wrap points of a picture. The window has no such
// mode yet: never.
bool EditingWrapPoints(const TDoc& doc);

// ----- Document window: what the hot-key manager hands on -------------------------------

// The document window converts the hexadecimal code before the caret ("X") or inserts the
// character of a decimal code typed with Alt on the keypad. Until the document window installs
// it nothing is converted; the last code asked for is kept (tests).
struct THotKeyNeighbours {
  bool (*ToggleHexCode)(const std::string& code) = nullptr;
  std::string LastHexCode;
  int32_t HexCodeCalls = 0;
  // Whether the active document's window takes typing (no window yet: a document counts).
  bool (*AcceptsTyping)() = nullptr;
  // The Format Palette's entries as owners of keys (the side panels): each entry's name and key
  // (0 for none); entry 0 is the palette's first entry, which never has a key. Until the palette
  // exists there are none; tests put entries here.
  struct TPaletteEntryKey {
    WideString Name;
    uint32_t Key = 0;
  };
  std::vector<TPaletteEntryKey> FormatPaletteKeys;
};
THotKeyNeighbours& HotKeyNeighbours();

// ----- Dialogs and side panels that the format commands open or tell --------------------------------

class TAutoList;
class TDoc;
class TFormatStyleListInfo;
struct TCharFormat;
struct TParFormat;

// Each dialog answers Cancel (false, or no result) until the dialog exists; tests script the
// answers. The panels' and bars' calls are counted, their highlights are what tests set.
struct TFormatNeighbours {
  // The style dialog: a new style list to put in place, or none.
  std::function<TFormatStyleListInfo*(TDoc& doc)> StyleForm;
  // Dialogs without an answer: the default language dialog runs.
  int32_t DefaultLanguageFormRuns = 0;
  // The main window refreshes after a format copy.
  int32_t FormatCopyRefreshes = 0;
  // The style chooser of a find (replace false) or replace criterion: true on OK with the style.
  std::function<bool(int32_t& style, bool replace)> ChooseFindStyle;
  // The Styles panel's last action (the command id), and the list panel's list selection.
  int32_t StylesPanelAction = 0;
  int32_t ListSelections = 0;
  // The list panel's highlighted list and the Styles panel's highlighted style (index, -1 none).
  TAutoList* HighlightedList = nullptr;
  int32_t HighlightedStyle = -1;
};
TFormatNeighbours& FormatNeighbours();
void ResetFormatNeighbours();
// ----- Dialogs: what the edit commands ask -------------------------------------------------------

struct TEditDialogs {
  // The date and time options the date-and-time dialog keeps: insert a field rather than text,
  // and the numbering style (0 none, 1 "Upper", 2 "Lower", 3 "FirstCap", 4 "Caps").
  bool DateTimeAsField = false;
  uint8_t DateTimeNumbering = 0;
  // The date and time dialog: given the language it opens on (which it may change), the format
  // number chosen, or -1 for Cancel.
  int32_t (*ChooseDateTimeFormat)(int32_t& language) = nullptr;
};
TEditDialogs& EditDialogs();
// The date and time dialog; until it exists it answers Cancel (-1).
int32_t ChooseDateTimeFormat(int32_t& language);

// ----- Dialogs and windows the insert and browse commands open ----------------------------------

class TObject;
struct TDropCapOptions;
// Each answers Cancel until its dialog exists; tests script the answers and read the counts.
struct TInsertDialogs {
  // The field dialog: true on OK with the field type and its code.
  std::function<bool(int32_t& type, WideString& code)> FieldForm;
  // The main window's insert-file dialog: true on OK with the chosen file.
  std::function<bool(WideString& path)> InsertFileForm;
  // The overused-words window's page (0 repetitions, 1 overlong sentences) and its button (1
  // next, -1 previous) last pressed; the window does not exist yet.
  int32_t OverusedPage = -1;
  int32_t OverusedButton = 0;
};
TInsertDialogs& InsertDialogs();
bool RunFieldDialog(int32_t& type, WideString& code);
bool RunInsertFileDialog(WideString& path);
void PressOverusedWordsButton(int32_t page, bool next);

// ----- Dialogs and side panels of the reference commands (bookmarks to clips) --------------------

class TField;
struct TTOC_Options;
// The dialogs answer Cancel until they exist; tests script them.
struct TReferenceNeighbours {
  // The hyperlink dialog (4540, 4541), the Clip Library options dialog (5215) and the address
  // book dialog (5105): the ids they were opened for.
  std::vector<int32_t> DialogsShown;
  // The table-of-contents dialog on a table's options: true on OK with them edited.
  std::function<bool(TTOC_Options& options)> TocForm;
  // The index dialog on a field code (told whether the document has entries): true on OK.
  std::function<bool(WideString& code, bool hasEntries)> IndexForm;
  // The index-entry dialog on an XE code: true on OK; markAll asks for every occurrence.
  std::function<bool(WideString& code, bool& markAll)> IndexEntryForm;
  // The address dialog: true on OK with the chosen addresses.
  std::function<bool(std::vector<WideString>& addresses)> AddressForm;
  // The open dialog of a concordance file: true on OK with the path.
  std::function<bool(WideString& path)> ConcordanceFile;
};
TReferenceNeighbours& ReferenceNeighbours();
