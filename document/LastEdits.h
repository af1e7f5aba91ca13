// The last five places where the user typed or put the caret, across all open documents, and
// the command that returns to them in turn (TDoc::RememberEditPos, ForgetEditPos,
// ForgetEditPosInFragment and GoToLastEdit are declared with TDoc).
#pragma once

#include <cstdint>

#include "document/TextPos.h"

class TDoc;

struct TLastEditEntry {
  int32_t DocSerial = 0;  // 0: free
  TLinePos Pos{};
  uint32_t Tick = 0;
};

constexpr int kLastEditCount = 5;
extern TLastEditEntry LastEditPositions[kLastEditCount];

// Frees every entry (start-up and tests).
void ClearLastEditPositions();
// Moves a document's entries after the text of `removed` was replaced by `inserted` (the
// insert and delete records call it, so the entries keep pointing at the same text).
void ShiftLastEditPositions(TDoc& doc, const TTextRange& removed, const TTextRange& inserted);

class TInsDelOp;
// Called by the insert/delete record around each of its steps: the places follow the change;
// for user input the first step forgets the place at the insertion point (or at the end of the
// removed text) and remembers the caret afterwards.
void NoteInsDelForLastEdits(TInsDelOp& op, bool inserting, bool before);
