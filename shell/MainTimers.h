// The work of the main window's timers, apart from the window so that tests drive it on a fake
// clock: the housekeeping tick (memory, safe copies and backups that wait for a pause in the
// input, the auto-saved settings, background pagination), the cache trim, the pools emptied when
// memory runs high, and the rules of the background language check.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TDoc;

// Memory in use above which the pools are emptied, and above which the language check pauses.
constexpr uint64_t kPoolTrimMemory = 0x40000000;
constexpr uint64_t kLanguageCheckMemory = 966367638;
// The quiet before backups and safe copies, and the longest they are put off by input.
constexpr uint32_t kHousekeepingQuietMs = 5000;
constexpr uint64_t kHousekeepingDeferralMs = 60000;
// Background pagination: the quiet before it and the length of one slice.
constexpr uint32_t kPaginationQuietMs = 300;
constexpr uint64_t kPaginationSliceMs = 50;
// Shared fonts kept by the cache trim.
constexpr int32_t kSharedFontsKept = 128;

// The bytes the allocator has handed out.
uint64_t MemoryInUse();
// Empties the list pool, the document model's and the layout's pools, and gives free memory back
// to the system.
void EmptyPools();

class THousekeeping {
 public:
  // The figure of memory in use (tests inject one).
  std::function<uint64_t()> Memory = &MemoryInUse;
  // Whether the main window is enabled (no modal dialog): the auto-saved settings wait for it.
  std::function<bool()> MainWindowEnabled = [] { return true; };
  // Called instead of EmptyPools when set (tests count the calls).
  std::function<void()> TrimPools;
  // Asked instead of fontconfig when set (tests): whether the installed fonts changed.
  std::function<bool()> FontsChanged;

  // The tick of the first deferral of backups and safe copies (0: none), the auto-save reference
  // tick and the auto-saved flag.
  uint64_t FirstDeferral = 0;
  uint64_t AutoSaveReference = 0;
  bool AutoSaved = false;

  // Starts the auto-save reference at now (the window's creation).
  void Start();
  // Timer 1: the steps in order. Returns true when backups and safe copies ran this time.
  bool Tick();
  // Timer 2: the shared fonts cut to the 128 most recently used (the one in use kept), the
  // scratch buffers freed. True when the installed fonts changed since the last look (they are
  // then read again).
  bool CacheTrim();
};

// The background pagination of one document: for at most 50 ms after 300 ms of quiet. False when
// there was nothing to do.
bool PaginationStep(TDoc& doc);

// ---- The background language check

// Timer 9's slice of the background spelling pass for the active document: nothing without a
// document, with checking as you type off, above kLanguageCheckMemory in use, while a modal dialog
// disables the main window, in print preview or for a read-only document. True while the pass
// has more to do (the timer is then armed again for 10 ms).
bool LanguageCheckSlice(TDoc* doc, bool windowEnabled, bool printPreview, uint64_t memory);

// Whether a document that its spelling pass marked is to be asked about its language.
struct TLanguageCheckCase {
  bool AskedBefore = false;
  bool HeaderFooter = false;
  int32_t BodyParagraphs = 0;
  uint8_t SpellState = 0;  // 3 or 4: marks of one or of the other kind were met
  int32_t Dictionaries = 0;
  bool QuestionOff = false;
  int32_t MarkedWords = 0;
};
bool LanguageCheckWanted(const TLanguageCheckCase& c);

// The dictionary whose language the document is written in: the fewest rejected words, a tie
// going to the dictionary of the default language (defaultIndex). -1 when there is no winner or
// the winner rejects too much: the total word count minus 10, 90 % of it, or a seventieth of the
// body's characters.
int32_t LanguageCheckWinner(const std::vector<int64_t>& rejected, int32_t defaultIndex, int64_t totalWords,
                            int64_t bodyCharacters);
