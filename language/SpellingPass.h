// Checking documents as you type and in the background: the typing road (the word left by typing
// is judged when the caret leaves it), the background pass of the main window's timer, and the
// links through which the document model reaches them. TSpellcheckManager::CheckDocument and the
// caret word are declared with the manager.
#pragma once

#include <cstdint>

class TDoc;

// Records the word at the caret as the pending word (when checking as you type is on).
void CheckSpellingAtCaret(TDoc& doc, bool repaint);
// Checks the pending word now and restarts the document's pass.
void FlushPendingSpellcheck(TDoc& doc, bool repaint);
// One tick of the background pass for a document in state 5; false when the pass has ended
// (the state is then 2, 3 or 4) or there is nothing to do.
bool SpellingBackgroundStep(TDoc& doc);

// Counts for tests and benchmarks: slices run and words met.
struct TSpellingPassCounts {
  int64_t Slices = 0;
  int64_t Words = 0;
};
TSpellingPassCounts& SpellingPassCounts();

// Fills the document model's spelling links (start-up).
void InstallSpellingLinks();
