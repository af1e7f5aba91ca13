#include "shell/MainTimers.h"

#include "commands/HotKeys.h"

#include <malloc.h>

#include "controls/CommandBar.h"
#include "dialogs/Symbols.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/SafeCopies.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/UserActivity.h"
#include "layout/Lines.h"
#include "language/SpellcheckManager.h"
#include "language/SpellingPass.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/DateTime.h"
#include "shell/StandIns.h"

uint64_t MemoryInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

void EmptyPools() {
  TrimListPool();
  TrimDocumentPools();
  TrimLayoutPools();
  malloc_trim(0);
}

void THousekeeping::Start() {
  AutoSaveReference = GetTickCount64();
  FirstDeferral = 0;
  AutoSaved = false;
}

bool THousekeeping::Tick() {
  // 1. Memory.
  if (Memory && Memory() > kPoolTrimMemory) {
    if (TrimPools)
      TrimPools();
    else
      EmptyPools();
  }
  // 2. The help topic of a hidden advanced tooltip is kept only until its deadline.
  const uint64_t now = GetTickCount64();
  ExpireHintHelp(static_cast<uint32_t>(now));
  // 3. Backups and safe copies wait for a pause in the input, but never longer than a minute.
  bool ran = false;
  if (QuietFor(kHousekeepingQuietMs) || (FirstDeferral != 0 && now - FirstDeferral > kHousekeepingDeferralMs)) {
    ran = true;
    const int32_t minutes = LoadSaveOptions.AutoSave;
    if (minutes > 0 && now - AutoSaveReference >= static_cast<uint64_t>(minutes) * 60000) {
      AutoSaved = true;
      for (TDoc* doc : OpenDocumentList())
        if (!doc->SpecialDoc && doc->ChangedSinceAutoSave() && doc->NeedsSaving()) doc->SafeCopyDue = 1;
      AutoSaveReference = now;
    }
    SaveHousekeepingTick();
    FirstDeferral = 0;
  } else if (FirstDeferral == 0) {
    FirstDeferral = now;
  }
  // 4. After an auto-save the settings and the user word lists are written too.
  if (AutoSaved && (!MainWindowEnabled || MainWindowEnabled())) {
    AutoSaved = false;
    if (LoadSaveOptions.AutoSave > 0) {
      StoreSymbolWindowSettings();
      HotKeyManager().SaveToSettings();
      AutoSaveSettings();
      if (SpellcheckManagerExists()) SpellcheckManager().FlushAll();
    }
  }
  // 7. Background pagination of the active document, and of the other half of a side-by-side
  // pair.
  if (TDoc* doc = GetActiveDoc()) {
    PaginationStep(*doc);
    const TSideBySideState& pair = SideBySide();
    if (pair.Docs[0] && pair.Docs[1] && (pair.Docs[0] == doc || pair.Docs[1] == doc))
      for (TDoc* half : pair.Docs)
        if (half != doc && IsDocumentOpen(half)) PaginationStep(*half);
  }
  return ran;
}

bool THousekeeping::CacheTrim() {
  TrimSharedFonts(kSharedFontsKept);
  for (TDoc* doc : OpenDocumentList())
    if (doc->ScratchBuffer) doc->ScratchBuffer->SetSize(0);
  return FontsChanged ? FontsChanged() : ReloadChangedSystemFonts();
}

bool PaginationStep(TDoc& doc) {
  if (doc.IsBusy()) return false;
  // A word left by typing is judged after a pause even when nothing else runs.
  if (doc.SpellPending && QuietFor(kHousekeepingQuietMs) && GetTickCount() - doc.SpellPendingTime >= kHousekeepingQuietMs)
    doc.FlushPendingSpellcheck(true);
  if (doc.BackgroundStopped || doc.FormattingComplete) return false;
  if (!QuietFor(kPaginationQuietMs)) return false;
  const uint64_t start = GetTickCount64();
  bool any = false;
  while (doc.PaginateInBackground()) {
    any = true;
    if (GetTickCount64() - start >= kPaginationSliceMs) break;
  }
  if (doc.BackgroundStopped) RequestUIUpdate();
  return any;
}

bool LanguageCheckSlice(TDoc* doc, bool windowEnabled, bool printPreview, uint64_t memory) {
  if (!doc || !(GeneralOptions.SCFlags & 0x80) || memory >= kLanguageCheckMemory || !windowEnabled || printPreview ||
      doc->IsReadOnly())
    return false;
  if (doc->SpellState != ssChecking) return false;
  return SpellingBackgroundStep(*doc);
}

bool LanguageCheckWanted(const TLanguageCheckCase& c) {
  if (c.AskedBefore || c.HeaderFooter || c.QuestionOff) return false;
  if (c.BodyParagraphs >= 16384) return false;
  const bool marks = (c.SpellState == 3 && c.Dictionaries >= 1) || (c.SpellState == 4 && c.Dictionaries >= 2);
  return marks && static_cast<int64_t>(c.MarkedWords) * 2 >= c.BodyParagraphs;
}

int32_t LanguageCheckWinner(const std::vector<int64_t>& rejected, int32_t defaultIndex, int64_t totalWords,
                            int64_t bodyCharacters) {
  int32_t winner = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(rejected.size()); ++i) {
    if (winner < 0 || rejected[i] < rejected[winner] ||
        (rejected[i] == rejected[winner] && i == defaultIndex))
      winner = i;
  }
  if (winner < 0) return -1;
  const int64_t r = rejected[winner];
  if (r >= totalWords - 10 || r * 10 >= totalWords * 9 || r * 70 >= bodyCharacters) return -1;
  return winner;
}
