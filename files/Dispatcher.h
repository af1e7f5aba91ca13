// The document dispatcher: the one object that tracks the open documents and does the file-level
// work around them: opening a path (a picture or a document), creating new documents, closing
// documents, the recent-file lists and the limit of open documents. It also owns the list of open
// documents, the active document and the process-wide opening flags (DocOpenFlags).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TDoc;
class TCompoundFragment;
class TList;
class TStringList;
class TFileStream;
class TShape;
class TDocGraphic;
struct TFileFilter;

// Flags of TDocDispatcher::OpenDocument.
enum : uint32_t {
  odOpenAsNew = 2,     // untitled-from-file: saving asks for a name (safe copies)
  odNoRecent = 4,      // the path stays out of the recent lists
  odClipBank = 8,      // show the clip bank's hidden document
};

// The settings bit (GeneralOptions.Flags) that starts the program with a new empty document.
constexpr uint32_t kNewDocAtStartUp = 1u << 24;

// DocOpenFlags bits.
constexpr uint16_t kDocOpenStartup = 0x0001;       // start-up processing: no reload question
constexpr uint16_t kDocOpenLoading = 0x0002;       // a document is being loaded
constexpr uint16_t kDocOpenNoRecent = 0x0004;      // opened paths stay out of the recent lists
constexpr uint16_t kDocOpenReadOnly = 0x0008;      // open read-only
constexpr uint16_t kDocOpenRegistering = 0x0010;   // an opened document is being registered
constexpr uint16_t kDocOpenTemplate = 0x0020;      // a template is being loaded
constexpr uint16_t kDocOpenNoCopyQuestion = 0x0040;  // no question before copying a file in use
constexpr uint16_t kDocOpenForPasting = 0x0080;    // the loaded document is for pasting
// Also raised by callers around their insertions: an inserted document's section settings are not
// taken over.
constexpr uint16_t kDispatcherKeepTargetSections = 0x0080;
// Raised by the clip command around a clip's insertion: a clip of the "Tables" folder keeps its
// font; with Ctrl held the clip keeps all its formats.
constexpr uint16_t kDispatcherTablesClip = 0x0100;
constexpr uint16_t kDispatcherClipCtrl = 0x0200;
constexpr uint16_t kDocOpenNoRecentAll = 0x0400;   // opened and closed documents stay out of them
constexpr uint16_t kDocOpenSideBySide = 0x0800;    // two documents are shown side by side
constexpr uint16_t kDispatcherKeepPictureFile = 0x1000;  // a picture adopts the given file as its data
// Loaded styles keep their own formats as written, attributes equal to their base's included (a
// style that records criteria, where "not italic" differs from "any").
constexpr uint16_t kDocOpenKeepStyleOwnFormats = 0x2000;
constexpr uint16_t kDocOpenKeepStyleLanguage = 0x4000;  // loaded styles keep their language
constexpr uint16_t kDocOpenNoLimit = 0x8000;       // the limit of open documents does not apply

// The most documents open at a time.
constexpr int32_t kMaxOpenDocuments = 100;

// One fast-navigation slot: the document it marks and its bookmark fields.
struct TFastNavSlot {
  TDoc* Doc = nullptr;
  TList* Marks = nullptr;  // TField*, pooled
};

class TDocDispatcher {
 public:
  // Documents opened or created so far in this run.
  int32_t OpenCounter = 0;
  // The safe copies found at start-up.
  std::vector<WideString> SafeCopies;
  // The documents of the previous run (";"-separated), the one to activate at the end of
  // start-up, and the remembered window placements ("path,left,top,height,width").
  WideString PreviousDocs;
  WideString DocToActivate;
  std::vector<std::string> WindowPlacements;
  TFastNavSlot Slots[10];
  // Where a jump to a fast-navigation slot came from.
  TDoc* JumpOriginDoc = nullptr;
  int32_t JumpOriginCaret[4] = {0, 0, 0, 0};  // a TLinePos
  TCompoundFragment* JumpOriginSelection = nullptr;
  // The process-wide flags raised around opening, loading and pasting (DocOpenFlags).
  uint16_t Flags = 0;

  // Opens a picture (as a new document holding it) or a document; false when nothing was opened
  // (an open document that is only activated counts as nothing).
  bool OpenPath(const WideString& path);
  // Opens a document file with a format hint (7: detect) and odXxx flags.
  bool OpenDocument(const WideString& path, int32_t hint, uint32_t flags);
  // Closes a document: the recent lists, the open list, and the document freed (the clip bank's
  // is hidden only). quiet: closed without questions.
  void CloseDoc(TDoc* doc, bool quiet);

  // ----- Start-up (files/Startup.cpp)
  // The locks on the safe copies found, held until they are restored or deleted, so that another
  // copy starting meanwhile neither offers nor deletes them.
  std::vector<std::shared_ptr<TFileStream>> SafeCopyLocks;
  // Finds the safe copies left in the temporary folder (those another running copy holds are left
  // alone, empty ones deleted); true when there are any.
  bool CollectSafeCopies();
  // The start-up sequence: templates, the recovery question, the previous run's documents, the
  // files of the command line (CommandLineFiles, opened or printed as CommandLineFileAction says)
  // and the empty document.
  void ProcessStartup();
  // Opens each safe copy as a new document that keeps it, locked, as its own safe copy.
  void RestoreSafeCopies();
  // Deletes the safe copies found (the recovery was declined).
  void DeleteSafeCopies();
  void ReopenLastDocuments();
  // Places a document's window as remembered for its path (nothing when no placement is known).
  void RestoreWindowPlacement(TDoc* doc);
};
TDocDispatcher& GetDocDispatcher();
// The clip bank's hidden document, made on first use, which OpenDocument shows for odClipBank. The
// clipboard code installs it; without it there is none and nothing is shown.
void SetClipBankDocumentHook(TDoc* (*hook)());
// Slots 0..9; out-of-range numbers give none.
TFastNavSlot* GetFastNavSlot(int32_t slot);
// Forgets where the last jump to a fast-navigation slot came from.
void ForgetJumpOrigin();
// The process-wide opening flags (bits in this header and in document/StandIns.h).
uint16_t& DocOpenFlags();

// ----- The open documents
TDoc* GetActiveDoc();
void SetActiveDoc(TDoc* doc);
void RegisterOpenDoc(TDoc* doc);
void UnregisterOpenDoc(TDoc* doc);
// The open documents in opening order, and in the order they were last activated.
const std::vector<TDoc*>& OpenDocumentList();
const std::vector<TDoc*>& ActivationOrderList();
bool IsDocumentOpen(TDoc* doc);
TDoc* FindDocBySerial(int32_t serial);
// The open document of a file; with normalize the path is first made absolute and normal
// ("." and ".." resolved, no link followed). Paths compare case-sensitively.
TDoc* FindDocByPath(const WideString& path, bool normalize = false);
bool IsFileNameInUse(const WideString& path);
// A document being destroyed leaves the open lists and stops being the active one.
void ForgetActiveDocument(TDoc* doc);
// A path made absolute and normal, without following links.
WideString FullPathName(const WideString& path);
// Moves an open document to an index of the open list (clamped to the list); the order is the
// document bar's tab order.
void MoveOpenDocument(TDoc* doc, int32_t index);
// Sorts the open list by file name in the user's locale (CompareDocsByName).
void SortOpenDocumentsByName();
// The documents selected in the document bar for the commands on a set of documents, in the order
// they were selected. A selection of one is no selection: the bar clears it.
const std::vector<TDoc*>& SelectedDocuments();
void SetSelectedDocuments(const std::vector<TDoc*>& docs);
// Whether a command on a set of documents acts on the document: it is selected, or none is and it
// is the active one.
bool IsDocumentSelected(const TDoc* doc);
// What such a command acts on: the selected documents in tab order, or the active one alone.
std::vector<TDoc*> DocumentsToActOn();

// ----- Creating
// With 100 or more open documents (and kDocOpenNoLimit clear) shows the limit message: false.
bool CanOpenMoreDocuments();
// A new document from its template (empty: the format's), with its window, named by default;
// nil when it could not be made. chosen: the user picked the template (format 7 then takes the
// template's own format when writable).
TDoc* CreateNewDoc(const WideString& templatePath, int32_t format, bool chosen);
// A new document of the default format; nil when none was made.
TDoc* NewEmptyDocument();

// ----- File kinds
// The picture extensions: ".bmp", ".emf", ".wmf", ".jpg", ".gif", ".png", ".svg" (".jpeg" counts
// as ".jpg"); the index of a path's, 255 when it has none of them.
int32_t PictureKindFromFileName(const WideString& path);
// ".rtf", ".doc", ".docx", ".odt", ".cod", ".wri" (the rich documents; ".txt" is plain text).
bool IsDocumentFileName(const WideString& path);
bool IsWebFileName(const WideString& path);
bool IsDocProjectFileName(const WideString& path);
// The view a file opens in: rich documents in the configured view, text files and every other
// extension in the plain-text one (whatever the content).
uint8_t ViewKindForPath(const WideString& path);
// The format code of a path's extension (6, plain text, for any other).
int32_t FormatFromExtension(const WideString& path);
// The formats the save dialogs offer (IsWritableFormat, files/DocFormat.h): 0, 1, 2, 4 and 6.
int32_t FilterIndexToFormat(int32_t index);
int32_t FormatToFilterIndex(int32_t format);

// ----- Arranging, refreshing, sending, selections and pictures (files/DispatcherCommands.cpp)

// Two documents shown side by side: the pair, whether scrolling one scrolls the other (each to its
// own vertical position plus that document's offset), and what the windows were before, restored
// when the pair ends. Stacked and AlignScroll are the configuration's choices: the halves one
// above the other, and the second view scrolled to the first one's position when the pair shows.
struct TSideBySideState {
  bool Synchronized = false;
  TDoc* Docs[2] = {nullptr, nullptr};
  int32_t Offsets[2] = {0, 0};
  bool Stacked = false;
  bool AlignScroll = false;
  bool Shown = false;
  TRect SavedPlacement[2]{};
  uint8_t SavedState[2] = {0, 0};
  int32_t SavedZoom[2] = {100, 100};
  uint8_t SavedZoomMode[2] = {0, 0};
};
TSideBySideState& SideBySide();
// Shows two documents side by side (the second takes the first one's view), or with nils ends the
// pair and gives both windows back their placement, state and zoom.
void ShowDocsSideBySide(TDoc* first, TDoc* second);

// Every open window not minimised is arranged, laid out and painted again, then the interface.
void RefreshAllDocWindows();
// Every open document drops its layout and lays out again (after a change of fonts).
void RelayoutAllDocs();
// Forgets the find highlights of every open document.
void ClearFindHighlights();
// Hides the word-completion list and the typing tooltip of the active document's window.
void HideTypingPopups();

// Opens dropped files (mode 0), or inserts them into the active document (a new document when
// none is open): mode 1 as by pasting each file, mode 2 a hyperlink to each, separated by spaces.
// An insertion of several files is undone in one step. Shortcuts and symbolic links give their
// targets.
void OpenDroppedFiles(const std::vector<WideString>& files, int32_t mode);

// A file to send: its path, and whether it is a temporary copy (deleted after sending).
struct TSendFile {
  WideString Path;
  bool Temporary = false;
};
// The files of documents to send: a document without a file, modified or opened from a copy is
// written into the temporary folder under its file name; the others give their own. False when a
// copy could not be written (the copies made so far are in the list).
bool SaveDocsForSending(const std::vector<TDoc*>& docs, std::vector<TSendFile>& files);
void DeleteTempDocCopies(std::vector<TSendFile>& files);
// Writes the documents' files into a new ZIP archive at the path; on failure no archive is left.
bool SaveDocsAsZip(const std::vector<TDoc*>& docs, const WideString& zipPath);
bool SendDocsByMail(const std::vector<TDoc*>& docs);
// Copies the files into a new private folder (a second file of one name becomes "name (2).ext"),
// hands them to the mail client (xdg-email) and removes the copies when it ends. False, with
// "Error launching mail client.", when anything fails.
bool SendFilesByMail(const std::vector<WideString>& paths);

// Empties the fast-navigation slots whose document closed or whose marks went, and all of them
// while the editing option that turns fast navigation off is set.
void ValidateSelectionSlots();
// Selects the ranges stored in a slot (0..9), remembering where the jump came from.
void GoToSelectionSlot(int32_t slot);

// The picture memory: with the loaded pictures over their limit, unloads the least recently used
// picture of the open documents other than the shape's, when it was used less recently than the
// shape's or the shape's picture was the one last drawn (ownersCurrent); false when none went.
bool ReleaseOldestPicture(const TDocGraphic* ownersCurrent, TShape* shape);

// A new list of the open documents, with the clip bank's hidden document when it exists.
std::vector<TDoc*> ListOpenDocs();
// The open dialog's type list: every document format the program reads, in format order, and
// "All files".
std::vector<TFileFilter> BuildFileFilter();
// The document bar's order by name: file names compared in the user's locale without regard to
// case, ties by serial.
int CompareDocsByName(const TDoc* a, const TDoc* b);
// Gives OpenLink the dispatcher's services: open documents are activated, documents and pictures
// open in the program, and the extension tables tell documents and harmless files.
void InstallOpenLinkServices();
