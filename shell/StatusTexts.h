// The status bar's texts, its nested messages and its progress display. The status bar (a
// placeholder until it is built) keeps the message and the progress; this module fills them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TDoc;

constexpr int kStatusPanelKinds = 21;

// What the panels show, gathered from the active document (tests fill it by hand).
struct TStatusFacts {
  bool HasDocument = false;
  uint8_t ViewKind = 0;  // 0 Print Layout, 1 Draft, 2 Draft wrapped to the window
  int32_t Page = 1, PageCount = 1;
  bool PaginationIncomplete = false;  // stopped, or not laid out to the end
  int32_t Section = 1, SectionCount = 1;
  int32_t Line = 1, Column = 1;
  WideString VerticalPosition;  // "At" form when set
  bool Modified = false, Overtype = false;
  WideString Language;
  // The counts are those of the selection when there is one.
  bool Selection = false;
  int64_t Chars = 0, CharsNoSpaces = 0, Words = 0;
  int64_t Bytes = -1;  // -1: no counted document has a file
  int64_t EditingSeconds = 0, TypedChars = 0;
  uint8_t TargetKind = 0;  // 0 none, 1 words, 2 characters, 3 paragraphs
  int64_t TargetProgress = 0, Target = 0;
  int32_t Zoom = 100;
};

// The text of one panel kind (0-20).
WideString StatusPanelText(int kind, const TStatusFacts& facts);
// The facts of the active document (the counts are the statistics', summed over the documents
// of the remembered order when several are listed).
TStatusFacts CollectStatusFacts();
// Fills the status bar's panel texts and the search-count line, or hides the status bar when it
// is not to be shown.
void UpdateStatusTexts();
// The texts the last UpdateStatusTexts built (empty for kinds the settings leave out).
const WideString& StatusPanel(int kind);
const WideString& SearchCountLine();
// The search-count line: the count in the emphasis mark-up, the waiting animation while the
// search runs and the three links. Empty when there is no search with more than one match.
WideString BuildSearchCountLine(int64_t matches, bool running, bool headerFooter, int32_t progressCounter);
// The highlight-all search as the line reports it (the find panel sets it).
struct TSearchCount {
  bool Running = false;
  int64_t Matches = 0;
  bool HeaderFooter = false;
  int32_t Progress = 0;
};
TSearchCount& SearchCount();

// Nested status messages: the first save keeps the status bar's message; the restore that
// brings the nesting back to 0 puts it back. The nesting is reset after a failed operation.
void SaveStatusMessage();
void RestoreStatusMessage();
int32_t& StatusMessageNesting();
// The message panel (kind 2: message only).
void ShowStatusMessage(const WideString& text);

// Installs the status bar's message and progress display as the interface link's (the main
// window does it; tests that watch the progress without one too).
void InstallStatusDisplay();

// The progress display.
void BeginProgressDisplay(int64_t total, const WideString& caption);
void BeginProgressDisplayForFile(int64_t total, int32_t format, const WideString& fileName);
void SetProgressDisplay(int64_t position);
void EndProgressDisplay(bool showFull);
void SaveProgressState();
void RestoreProgressState();
// The progress-shown flag (the idle pass lowers it when no dialog is up) and what is shown.
struct TProgressDisplay {
  bool Shown = false;
  int64_t Total = 0, Position = 0;
  WideString Caption;
  int32_t PendingRestores = 0;
  int32_t Runs = 0;  // progress runs begun
  int64_t SavedTotal = 0, SavedPosition = 0;
  WideString SavedCaption;
};
TProgressDisplay& ProgressDisplay();
