// The application's idle pass, its message hook and its exception handler, which the main window
// installs: the idle pass serves in a fixed order the work that handlers and timers only flagged;
// the exception handler turns a failed document operation into an orderly emergency save and
// close. None of it works while the program starts, ends, or recovers a failed document.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;
struct TMessage;
class TWindow;

// Set while a failed document is recovered: handlers, timers and the idle pass do nothing.
extern bool ErrorRecoveryActive;

// The editing time of a document (the time it was active with input, in ms) and the characters
// typed into it, for the status bar's writing data.
struct TEditingRecord {
  uint64_t ActiveMs = 0;
  int64_t TypedChars = 0;
};
TEditingRecord& EditingRecord(TDoc* doc);
void ForgetEditingRecord(TDoc* doc);

// The remembered document order of the statistics (several documents are counted together); by
// default empty: the active document alone.
std::vector<TDoc*> StatisticsDocuments();
void SetStatisticsDocuments(std::vector<TDoc*> docs);
// The writing target's progress in its unit (words, characters or paragraphs) since its start.
int64_t WritingTargetProgress(const TDoc& doc);
// One statistics slice: at most one every 50 ms, counting paragraphs for at most 11 ms. True when
// a slice ran. The budget is a parameter for tests (0: the whole document in one slice).
bool StatisticsSlice(uint32_t budgetMs = 11);

// The event the writing target plays when it is reached.
constexpr int kWritingTargetReachedEvent = 15000;
// The event the collector plays when it takes a clipboard change.
constexpr int kClipBankAppendEvent = 2380;

class TIdleWork {
 public:
  // The deferred flags of the main window, each consumed by the next idle pass.
  bool SettingsChanged = false;
  bool SideBySideRestore = false;
  // The collector's window opens once start-up is over (no start-up road asks for it yet).
  bool StartupClipBank = false;
  bool ClipLibraryRefresh = false;
  bool RefreshAllDocWindowsPending = false;
  bool SpellingPending = false;
  bool DropHintPending = false;
  // A document to activate on the next pass.
  TDoc* QueuedActivation = nullptr;
  // The clipboard collector's state: changes announced and not yet taken, the sequence number
  // last taken, and when an unannounced change was first seen.
  int32_t ClipboardChanged = 0;
  uint32_t SeenClipboardSequence = 0;
  uint64_t UnannouncedSince = 0;
  // The first pass's tick, the last statistics slice's.
  uint64_t IdleStartTick = 0;
  // Files handed over by another copy, opened one per pass; request 3 also prints and closes it.
  struct TQueuedFile {
    TQueuedFile(WideString path, uint8_t request = 2) : Path(std::move(path)), Request(request) {}
    WideString Path;
    uint8_t Request;
  };
  std::vector<TQueuedFile> QueuedFiles;
  // Runs the print and close commands of a queued file (ExecuteCommand unless set; tests record).
  std::function<void(int32_t)> RunCommand;

  // Steps of later issues: the hover previews, a document window's deferred requests, the
  // document bar's and the Customize Toolbars dialog's idle steps, the find panel's idle step
  // and the notifications. Empty until those are built.
  std::function<void()> HoverPreviewStep, DocBarIdleStep, CustomizeIdleStep, FindPanelIdle, NotificationsRefresh;
  std::function<void(TDoc*)> DocumentRequests;
  // Plays an event sound (tests record it instead).
  std::function<void(int)> PlayEvent;
  // Tests see each step (1-19) as it is reached.
  std::function<void(int)> OnStep;

  // The idle pass (the application's idle event).
  void Run();
  // Whether the pass may work at all.
  static bool MayRun();
  // The notifications step: the notification area refreshed 3,000 ms after the first pass.
  void UpdateNotifications();

 private:
  void Step(int n) {
    if (OnStep) OnStep(n);
  }
  void ClipboardCollector(bool enabled);
  void FeedClipboardHistory(bool enabled);
  bool openingFile_ = false;
};
TIdleWork& IdleWork();

// The exception handler: a failure inside a document operation recovers that document (its safe
// copy written, a save under another name offered, the document closed); any other exception
// only shows its text.
void AppException(const std::exception& e);
// The message hook: a keyboard-layout change marks every open document to read the layout again.
bool AppMessage(TWindow* w, TMessage& m);
