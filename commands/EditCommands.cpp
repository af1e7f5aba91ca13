// The edit group's executor: typing breaks and special characters, the delete commands, the
// clipboard and collector commands, undo and redo, select all and the calculator's command.
#include "commands/EditCommands.h"

#include <algorithm>
#include <iterator>

#include "commands/Calculator.h"
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/FindCommands.h"
#include "commands/InsertBrowseCommands.h"
#include "commands/NoteFieldCommands.h"
#include "commands/StandIns.h"
#include "dialogs/SmallDialogs.h"
#include "document/StandIns.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/FieldResults.h"
#include "document/FieldCodes.h"
#include "document/InlineCodes.h"
#include "document/Operations.h"
#include "document/Objects.h"
#include "platform/rtl/DateNames.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "document/DocFormBase.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "document/Styles.h"
#include "docwindow/Clipboard.h"
#include "docwindow/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "layout/Lines.h"

namespace {

// The characters of 3000-3027 in id order.
constexpr char16_t kInsertChars[] = {
    0x000D, 0x000B, 0x000C, 0x0009, 0x00A9, 0x00AE, 0x2122, 0x00A0, 0x2011, 0x00AD, 0x2026, 0x2014, 0x2013, 0x0027,
    0x2018, 0x2019, 0x201C, 0x201D, 0x00AB, 0x00BB, 0x201E, 0x201C, 0x000F, 0x00A7, 0x00B6, 0x2003, 0x2002, 0x2005};
// The id minus 3000 indexes the table without a further check, so the table must cover exactly the
// ids 3000 to 3027 that the executor lets through. For example, 3006 gives 0x2122.
static_assert(std::size(kInsertChars) == 28);

constexpr int kSoundAutoCorrect = 2200;
constexpr int kSoundDeletion = 2300;
constexpr int kSoundCopy = 2320;
constexpr int kSoundPaste = 2340;
constexpr int kSoundCut = 2360;
constexpr int kSoundAppendToCollector = 2380;
constexpr int kSoundCutToCollector = 2385;
constexpr int kSoundClearCollector = 2400;
constexpr int kSoundPasteFromCollector = 2420;
constexpr int kSoundOverwrite = 2520;
// Field types: PAGE and NUMPAGES.
constexpr TOpArg kFieldPage = 33;
constexpr TOpArg kFieldNumPages = 26;
constexpr TOpArg kFieldDate = 31;
constexpr TOpArg kFieldTime = 32;
constexpr int kSoundDateTime = 2460;
constexpr int kSoundUndo = 2540;
constexpr int kSoundRedo = 2560;
constexpr int kSoundTyping = 12400;

// Set by a deletion that removes the paragraph between two tables; the executor joins them.
bool joinTablesRequest = false;
// Overwritten by every CopySelection and read from outside through LastCopyAccepted.
bool lastCopyAccepted = false;

// Commands compare this number before and after an operation to learn whether the operation
// recorded anything. Only when it has changed may they touch NewestOp, which would otherwise be an
// older, unrelated step.
uint32_t LastSerial(TDoc& d) { return d.GetLastOperationSerial(); }
// The result is null for an empty history. Callers dereference it without a test because they have
// just seen the serial change.
TOperation* NewestOp(TDoc& d) { return d.History->Count ? d.History->Get<TOperation>(d.History->Count - 1) : nullptr; }

// Sounds held back for the length of a scope.
struct TSoundsSuspended {
  TSoundsSuspended() { SuspendSounds(); }
  ~TSoundsSuspended() { ResumeSounds(); }
  TSoundsSuspended(const TSoundsSuspended&) = delete;
  TSoundsSuspended& operator=(const TSoundsSuspended&) = delete;
};

// A setting bit switched for the length of a scope and put back after.
template <typename T>
struct TBitScope {
  T& Word;
  T Old;
  // The destructor puts back the whole word, not just the bit. Any other bit of the same word
  // changed within the scope is therefore lost at its end.
  TBitScope(T& word, T bit, bool on) : Word(word), Old(word) { Word = on ? (Word | bit) : (Word & ~bit); }
  ~TBitScope() { Word = Old; }
  TBitScope(const TBitScope&) = delete;
  TBitScope& operator=(const TBitScope&) = delete;
};

bool WholeWordEditing() { return (EditOptions.Flags & 0x20) != 0; }

int32_t StoryFirstPar(TDoc& d, int32_t par) {
  TTextRange r;
  d.SetRangeToPart(d.StoryOfPar(par), r);
  return r.Start.Pos.Par;
}
int32_t StoryLastPar(TDoc& d, int32_t par) {
  TTextRange r;
  d.SetRangeToPart(d.StoryOfPar(par), r);
  return r.End.Pos.Par;
}

// The refusal of every delete road: the last mark of a note stays.
bool RefuseNoteEnd(TDoc& d, const TTextPos* pos) {
  // A null position asks about the selection instead. The message is shown here, so a caller that
  // gets true just has to stop.
  const bool covers = pos ? d.IsAtNoteEnd(*pos) : d.SelectionCoversNoteEnd();
  if (covers) ShowInfo(Msg(SToRemoveAWholeFootnote));
  return covers;
}

// The table operations of the object group that the edit commands ask for; they run on the
// command target as the object commands would.
void SplitTableCommand(TDoc& d) { d.DoOperation0(okSplitTable); }
void DeleteCellsCommand(TDoc& d, uint8_t tableKind) { d.DoOperation1(okDeleteCells, tableKind); }

// ----- Inserting characters and breaks ------------------------------------------------------------

// A selection that ends at the mark of a paragraph just before a table keeps that mark.
void TrimSelectionBeforeTable(TDoc& d) {
  // A selection without a range to trim is left alone. Otherwise only the active range is
  // considered.
  if (!d.HasSelection()) return;
  TTextRange& r = *d.Selection->Active();
  const int32_t p = r.End.Pos.Par;
  // The trim applies when the range takes in the mark of a plain paragraph whose next paragraph,
  // in the same story, belongs to a table. The story test comes before p + 1 is looked up.
  if (r.End.Pos.Offset < d.ParLength(p) || p >= StoryLastPar(d, p) || d.IsTablePar(p) || !d.IsTablePar(p + 1)) return;
  // ParLength counts the mark. In a paragraph of length 6 the end moves from 6 to 5, just in front
  // of the mark.
  r.End.Pos.Offset = d.ParLength(p) - 1;
  // The range was edited in place, so the selection has to be tidied and announced, and the caret
  // moved to the new end, before anything is inserted.
  d.MergeAdjacentRanges(*d.Selection);
  d.SelectionChanged();
  TLinePos caret = d.Selection->Active()->End;
  d.MoveCaretTo(caret, 0);
}

void RunAutoCorrect(TDoc& d, const char16_t* ch, const TTextPos& at) {
  if (!(AutocorrectFlags & 1)) return;
  // The operation returns no verdict here, so a changed serial is the sign that a correction was
  // made and that its sound is due.
  const uint32_t serial = LastSerial(d);
  // The operation receives addresses. This copy and the character must stay alive until
  // DoOperation2 returns.
  TTextPos pos = at;
  d.DoOperation2(okAutoCorrectAtChar, reinterpret_cast<TOpArg>(ch), reinterpret_cast<TOpArg>(&pos));
  if (LastSerial(d) != serial) PlayEventSound(kSoundAutoCorrect);
}

// The order matters: trim the selection, split the table, note positions and formats, insert, then
// format and autocorrect. What is noted before the insertion can no longer be read from the
// document afterwards.
void InsertBreak(TDoc& d, char16_t ch) {
  TrimSelectionBeforeTable(d);
  const TTextPos caret = d.Caret.Pos;
  uint32_t splitSerial = 0;
  uint8_t splitCaption = 0;
  // A page or column break typed in a table splits the table first. The split's serial and caption
  // are kept so that the end of this function can tie the break to it.
  if ((ch == 0x0C || ch == 0x0F) && d.IsTablePar(caret.Par)) {
    const uint32_t before = LastSerial(d);
    SplitTableCommand(d);
    if (LastSerial(d) != before) {
      splitSerial = LastSerial(d);
      splitCaption = NewestOp(d)->Caption;
    }
  }
  const bool single = d.Selection->Count() == 1 && d.HasSelection();
  const bool several = d.Selection->Count() > 1;
  // Autocorrect needs the place where the break went in. It is noted now because the insertion
  // replaces the selection and moves the caret.
  TTextPos autoCorrectAt = single ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos;
  const bool remembered = !several;
  WideString text;
  if (ch == 0x0C || ch == 0x0F) {
    const bool midPar = d.HasSelection() ? single && d.Selection->Ranges(0)->Start.Pos.Offset > 0 : d.Caret.Pos.Offset > 0;
    // A break inside a paragraph first ends that paragraph. A page break there inserts 0x0D 0x0C
    // 0x0D, at a paragraph's start 0x0C 0x0D; a column break inside a paragraph inserts 0x0D 0x0F.
    if (midPar) text += u'\r';
  }
  text += ch;
  if (ch == 0x0C) text += u'\r';
  // A new list item keeps typing in the item's character format, even where the mark is plain.
  const TTextPos breakStart = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos;
  const int32_t list = d.Par(breakStart.Par)->Format.Get(TParFormat::List);
  const bool carryListFormat = ch == 0x0D && list > 0 && list != static_cast<int32_t>(0x80000000u);
  TCharFormat carried;
  if (carryListFormat) {
    if (d.HasSelection()) {
      d.GetCharFormatAtRec(d.Selection->Ranges(0)->Start, carried);
    } else {
      // The typing format is brought up to date before it is copied, so the carried format is the
      // one that holds at the caret now.
      d.UpdateInsertionFormat(d.Caret, 0);
      carried = d.TypingFormat;
    }
  }
  // The style is compared again after the break. If the new paragraph has another style, the old
  // item's character format is not forced on it.
  const TStyle* styleBefore = d.Par(breakStart.Par)->GetStyle();
  // With several ranges, all but the first are dropped before the insertion. Autocorrect is
  // skipped for them through the flag set above.
  if (several) {
    d.Selection->SetCount(1);
    d.SelectionChanged();
  }
  {
    d.PushFlag(dsTypingLanguageFixed);
    // The flag is popped by a destructor, so it also goes when the insertion throws.
    struct TPop {
      TDoc& D;
      ~TPop() { D.PopFlag(); }
    } pop{d};
    d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  }
  if (carryListFormat && d.Par(d.Caret.Pos.Par)->GetStyle() == styleBefore) {
    // The option bit is off just for this one formatting operation and gets its former value back
    // at the end of the block.
    TBitScope<uint32_t> plain(EditOptions.Flags, 0x80, false);
    d.DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(d.Selection), 0, reinterpret_cast<TOpArg>(&carried), 0);
  }
  if (TypingSoundEnabled()) PlayKeySound(kSoundTyping);
  // The character handed over is the last one inserted, which for a page break is the closing
  // 0x0D. The text has at least one character, so back() is valid.
  if (remembered) RunAutoCorrect(d, &text.back(), autoCorrectAt);
  // If something was recorded after the split, the newest operation is chained and takes the
  // split's caption, so that undo presents them as one step under that name.
  if (splitSerial && LastSerial(d) != splitSerial) {
    TOperation* op = NewestOp(d);
    op->Caption = splitCaption;
    op->Flags |= ofChained;
  }
}

void InsertCharacterCommand(TDoc& d, TCommandId id) {
  const char16_t ch = kInsertChars[id - 3000];
  // A paragraph end typed at the very start of a table's first paragraph splits the table there
  // instead of adding an empty paragraph to the cell.
  if (ch == 0x0D && !d.HasSelection() && d.IsTablePar(d.Caret.Pos.Par) &&
      d.Caret.Pos == TTextPos{d.GetTableFirstPar(d.Caret.Pos.Par), 0}) {
    SplitTableCommand(d);
    return;
  }
  // The four breaks need the extra care of InsertBreak. All other characters go in below as a
  // paste request that carries a single character.
  if (ch == 0x0D || ch == 0x0B || ch == 0x0C || ch == 0x0F) return InsertBreak(d, ch);
  const bool single = d.Selection->Count() == 1;
  const TTextPos at = single && d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos;
  TPasteRequest request;
  request.Source = 3;
  request.Mode = kStandardPasteMode;
  request.Word = ch;
  // The request is cast to TObject* before it becomes an integer, so that the number is the
  // address of the TObject part whatever the class layout. The request lives on the stack and is
  // valid for this call alone.
  d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  if (single) RunAutoCorrect(d, &ch, at);
}

// ----- Deleting -----------------------------------------------------------------------------------

bool IsWordChar(char16_t c) { return c >= 0x20 && !IsWordSeparator(c); }

// Stops at the first word character. Characters below 0x20 are not word characters, so a selection
// of spaces and paragraph marks gives true, and DeleteSelectionCommand then leaves out its
// whole-word flag.
bool SelectionHasOnlySeparators(TDoc& d) {
  for (int32_t i = 0; i < d.Selection->Count(); ++i) {
    const TTextRange& r = *d.Selection->Ranges(i);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
      int32_t s = 0, e = 0;
      // A range may start or end inside a paragraph. The span gives the part of the range within
      // paragraph p, from s up to but not including e.
      d.RangeSpanInPar(r, p, s, e);
      for (int32_t o = s; o < e && o < d.ParLength(p); ++o)
        if (IsWordChar(d.CharAt(p, o))) return false;
    }
  }
  return true;
}

// The paragraph at par is empty, not in a table, neither its story's first nor last, with table
// paragraphs of different tables on both sides.
bool SeparatesTables(TDoc& d, int32_t par) {
  // The bounds are tested first so that par - 1 and par + 1 below exist and lie in the same story.
  if (par <= StoryFirstPar(d, par) || par >= StoryLastPar(d, par) || d.IsTablePar(par)) return false;
  return d.IsTablePar(par - 1) && d.IsTablePar(par + 1) && !d.InSameTable(par - 1, par + 1);
}

void DeleteRange(TDoc& d, TTextPos s, TTextPos e, uint32_t flags) {
  // The zero in the first place means that the positions, not a selection, tell what goes. They
  // are copies, so their addresses hold during the call and the caller's positions stay unchanged.
  d.DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), flags);
}

void DeleteForwardCommand(TDoc& d) {
  if (d.HasSelection() || (d.SelectedObjects && d.SelectedObjects->Count > 0)) return DeleteSelectionCommand(true);
  const TTextPos caret = d.Caret.Pos;
  if (RefuseNoteEnd(d, &caret)) return;
  // A length of 1 is the mark alone. The question must be asked before the deletion, while the
  // paragraph between the tables still exists; the executor does the joining afterwards.
  if (caret.Offset == 0 && d.ParLength(caret.Par) == 1 && SeparatesTables(d, caret.Par)) joinTablesRequest = true;
  // The character is read before it is deleted, as the flags and the spelling check below depend
  // on it. Past the paragraph's end it is 0, which is no word character.
  const char16_t c = caret.Offset < d.ParLength(caret.Par) ? TypedCharAt(d, caret.Par, caret.Offset) : 0;
  const bool wordChar = IsWordChar(c);
  // Delete in a story that is one empty paragraph clears what is left of it.
  TTextRange scope;
  d.GetEditScope(scope);
  // An end offset of 1 in a single paragraph means that just the mark is there.
  const bool wholeScope = scope.Start.Pos.Par == scope.End.Pos.Par && scope.End.Pos.Offset == 1;
  const uint32_t serial = LastSerial(d);
  {
    TFlagScope whole(d, dsDeleteOnePosition, wholeScope);
    DeleteRange(d, caret, TTextPos{caret.Par, caret.Offset + 1}, 0x100);
  }
  if (LastSerial(d) != serial) {
    // Undo steps are marked by what was deleted: a space sets ofSeparator, a letter ofWordChar,
    // and a paragraph mark neither, since 0x0D is below 0x20.
    uint8_t bits = ofDeletion;
    if (IsWordSeparator(c) && c >= 0x20) bits |= ofSeparator;
    else if (c > 0x20) bits |= ofWordChar;
    NewestOp(d)->Flags |= bits;
  }
  if (wordChar) d.CheckSpellingAtCaret(true);
  PlayEventSound(kSoundDeletion);
}

void DeleteBackwardCommand(TDoc& d) {
  if (d.HasSelection()) {
    // When the selection is a table selection of some kind, its cells are deleted; otherwise the
    // selected text is.
    const uint8_t kind = d.GetTableSelectionKind();
    if (kind != 0) return DeleteCellsCommand(d, kind);
    return DeleteSelectionCommand(false);
  }
  const TTextPos caret = d.Caret.Pos;
  TTextRange scope;
  d.GetEditScope(scope);
  // At the start of the edit scope there is nothing before the caret that may go, so the command
  // ends without a sound.
  if (caret == scope.Start.Pos || (caret.Offset == 0 && caret.Par == 0)) return;
  TTextPos from;
  char16_t c = 0;
  if (caret.Offset == 0) {
    // At a paragraph's start the thing to delete is the previous paragraph's mark. If that
    // paragraph has length 8, the mark is at offset 7. The character stays 0, so neither a word
    // flag nor a spelling check follows.
    from = TTextPos{caret.Par - 1, d.ParLength(caret.Par - 1) - 1};
  } else {
    from = TTextPos{caret.Par, caret.Offset - 1};
    c = TypedCharAt(d, caret.Par, caret.Offset - 1);
  }
  if (RefuseNoteEnd(d, &from)) return;
  // The caret stands at the start of a table paragraph, and the paragraph before it is empty with
  // another table paragraph above. The distance of 2 from the story's start makes sure that Par -
  // 2 is still in this story.
  if (caret.Offset == 0 && d.IsTablePar(caret.Par) && caret.Par >= StoryFirstPar(d, caret.Par) + 2 &&
      d.ParLength(caret.Par - 1) == 1 && !d.IsTablePar(caret.Par - 1) && d.IsTablePar(caret.Par - 2))
    joinTablesRequest = true;
  const bool wordChar = c != 0 && IsWordChar(c);
  const uint32_t serial = LastSerial(d);
  DeleteRange(d, from, caret, 0x800);
  if (LastSerial(d) != serial) {
    uint8_t bits = ofDeletion;
    // The test differs from the forward command's: here just a line break and a space count as
    // separators. Any other character above 0x20 is marked as a word character, even a punctuation
    // mark.
    if (c == 0x0B || c == 0x20) bits |= ofSeparator;
    else if (c > 0x20) bits |= ofWordChar;
    NewestOp(d)->Flags |= bits;
  }
  if (wordChar) d.CheckSpellingAtCaret(true);
  PlayEventSound(kSoundDeletion);
}

void CollapseToFirstRangeEnd(TDoc& d) {
  if (!d.HasSelection()) return;
  // The end is copied first because DropSelection removes the range it is read from.
  TLinePos end = d.Selection->Ranges(0)->End;
  d.DropSelection(0);
  d.MoveCaretTo(end, 0);
}

void DeleteWordCommand(TDoc& d, bool forward) {
  // With one selected range the word is measured from the range's start, not from the caret. With
  // several ranges the caret is used.
  TLinePos start = d.HasSelection() && d.Selection->Count() == 1 ? d.Selection->Ranges(0)->Start : d.Caret;
  TLinePos other{};
  if (forward)
    d.FindNextWordStart(start, other);
  else
    d.FindPrevWordStart(start, other);
  // If the search does not move, there is no word to delete in that direction.
  if (other.Pos == start.Pos) return;
  // The search may have gone either way, so the two positions are put in order: the deletion
  // expects the start first.
  TTextPos s = std::min(start.Pos, other.Pos, [](const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; });
  TTextPos e = CompareTextPos(start.Pos, other.Pos) < 0 ? other.Pos : start.Pos;
  TTextRange r{{s, 0, 0}, {e, 0, 0}};
  if (d.RangeCoversNoteEnd(r)) {
    ShowInfo(Msg(SToRemoveAWholeFootnote));
    return;
  }
  // The selection is given up only after the tests above, so a refused command leaves it as it
  // was.
  CollapseToFirstRangeEnd(d);
  DeleteRange(d, s, e, WholeWordEditing() ? 0x40 : 0);
  PlayEventSound(kSoundDeletion);
}

// 0 the whole line, 1 from its start to the caret, 2 from the caret to its end.
void DeleteLineCommand(TDoc& d, int part) {
  if (d.HasSelection()) {
    // The caret is saved because it has to be put back after the selection is dropped; the line is
    // then found from it.
    TLinePos caret = d.Caret;
    d.DropSelection(0);
    d.MoveCaretTo(caret, 0);
  }
  const TTextPos caret = d.Caret.Pos;
  TPar* par = d.Par(caret.Par);
  // These starting values treat a paragraph without laid-out lines as one line that ends with its
  // mark.
  int32_t lineStart = 0, lineEnd = d.ParLength(caret.Par);
  bool endsWithBreak = true;
  if (par->LineCount() > 0) {
    // The offset at a line's end is also the start of the next line, so the caret's own line is
    // passed along. The index is clamped below because it is used to fetch a line.
    const int32_t index = par->LineOfOffset(caret.Offset, d.Caret.Line, false);
    const TLine* line = par->GetLine(std::clamp(index, 0, par->LineCount() - 1));
    lineStart = line->PosStart;
    lineEnd = line->PosStart + line->PosCount;
    const char16_t last = lineEnd > lineStart ? d.CharAt(caret.Par, lineEnd - 1) : 0;
    endsWithBreak = last == 0x0D || last == 0x0B || lineEnd >= d.ParLength(caret.Par);
  }
  TTextPos s{caret.Par, lineStart}, e{caret.Par, lineEnd};
  if (part == 1) e = caret;
  if (part == 2) {
    s = caret;
    // The break at the end of the line stays. For a line from 10 to 20 that ends with a break, a
    // caret at 14 deletes offsets 14 to 18; a line that merely wraps loses 14 to 19.
    if (endsWithBreak) e.Offset = std::max(s.Offset, lineEnd - 1);
  }
  // Nothing is left to delete when the caret is at the line's start for part 1, or in front of its
  // break for part 2.
  if (CompareTextPos(s, e) >= 0) return;
  TTextRange r{{s, 0, 0}, {e, 0, 0}};
  if (d.RangeCoversNoteEnd(r)) {
    ShowInfo(Msg(SToRemoveAWholeFootnote));
    return;
  }
  DeleteRange(d, s, e, WholeWordEditing() ? 0x40 : 0);
  // The paragraph may now be shorter than the old offset, so the caret is held at or before its
  // mark.
  d.SetCaret(s.Par, std::min(s.Offset, d.ParLength(s.Par) - 1), 0, -1);
  PlayEventSound(kSoundDeletion);
}

// ----- Clipboard ----------------------------------------------------------------------------------

// Renders the selection onto the clipboard; true when the clipboard took it. A clipboard that
// cannot be opened or refuses the data leaves a message and no sound.
bool CopySelection(TDoc& d) {
  TClipboardManager& m = ClipboardManager();
  // This state bit is up for the length of the copy. The local object clears it on each way out,
  // including a throw.
  CommandStateFlags() |= 0x1000;
  struct TClear {
    ~TClear() { CommandStateFlags() &= ~0x1000u; }
  } clear;
  // Cleared beforehand so that a clipboard that cannot be opened reads as a refusal rather than
  // repeating the last copy's answer.
  m.LastFlushAccepted = false;
  if (m.Open(10000)) {
    try {
      m.Copy(d);
    } catch (...) {
      // The clipboard must be closed before the error travels on, or it would stay open after the
      // failed copy.
      m.Close();
      throw;
    }
    m.Close();
  }
  lastCopyAccepted = m.LastFlushAccepted;
  if (!lastCopyAccepted) ShowError(Msg(SClipboardNotAvailable));
  return lastCopyAccepted;
}

// Used by both cut commands once the copy has succeeded. It plays the deletion's own sound when
// text goes, which the collector's cut holds back.
void DeleteAsCut(TDoc& d) {
  const uint8_t kind = d.GetTableSelectionKind();
  if (kind != 0)
    DeleteCellsCommand(d, kind);
  else
    DeleteSelectionCommand(true);
}

void PasteCommand(TDoc& d, int32_t mode, uint32_t format) {
  // The mode is either the paste command's own id or kStandardPasteMode. A format of 0 means that
  // the caller asks for no particular clipboard format.
  TPasteRequest request;
  request.Source = 0;
  request.Mode = mode;
  request.ClipFormat = format;
  d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  PlayEventSound(kSoundPaste);
}

// The clipboard format a Paste Special choice reads: a bitmap as PNG when the clipboard holds one.
uint32_t PasteAsClipFormat(TPasteAsFormat format) {
  switch (format) {
    case psfRtf: return ClipFmtRtf;
    case psfHtml: return ClipFmtHtml;
    case psfMetafile: return CF_ENHMETAFILE;
    case psfBitmap: return ClipboardHasFormat(kMimePng) ? CF_BITMAP : CF_DIB;
    case psfFiles: return CF_HDROP;
    default: return CF_UNICODETEXT;
  }
}

// The total includes the paragraph marks. AppendToClippyBank compares it before and after to see
// whether text arrived.
int64_t TextSize(TDoc& d) {
  int64_t n = 0;
  for (int32_t p = 0; p < d.ParCount(); ++p) n += d.ParLength(p);
  return n;
}

// Appends the selection to the collector; true when the collector took it.
bool AppendToClippyBank(TDoc& d) {
  TClipboardManager& m = ClipboardManager();
  TClippyBank* bank = m.GetClippyBank();
  if (!bank || !bank->Doc) return false;
  TDoc& c = *bank->Doc;
  const int32_t last = c.ParCount() - 1;
  // The collector's own selection is dropped and its caret put before the last mark, so that new
  // text follows what is already there and replaces nothing.
  c.DropSelection(0);
  c.SetCaret(last, c.ParLength(last) - 1, 0, -1);
  uint32_t breakSerial = 0;
  // A last paragraph longer than its mark holds text, so a paragraph end is typed to keep the new
  // piece apart. An empty one is used as it is.
  if (c.ParLength(last) > 1) {
    // ExecuteCommand works on the command target, which is normally the document copied from. The
    // scope makes the collector the target while the paragraph end is typed.
    TCommandTargetScope target(&c);
    TSoundsSuspended quiet;
    TBitScope<uint16_t> noAutoCorrect(AutocorrectFlags, 1, false);
    const uint32_t before = LastSerial(c);
    ExecuteCommand(3000);
    if (LastSerial(c) != before) {
      NewestOp(c)->Caption = 13;
      breakSerial = LastSerial(c);
    }
  }
  const uint32_t before = LastSerial(c);
  // The size is taken after the separating paragraph end has gone in, so that this break alone
  // cannot pass for a successful append.
  const int64_t size = TextSize(c);
  bank->AddSelection(d);
  // The append is chained to the paragraph end typed for it, so the two belong to one undo step.
  // If the append recorded nothing, the flag is left alone.
  if (breakSerial && LastSerial(c) != before) NewestOp(c)->Flags |= ofChained;
  return TextSize(c) != size;
}

void PasteAllFormatting(TDoc& d) {
  const uint32_t before = LastSerial(d);
  const int32_t count = d.History->Count;
  ExecuteCommand(9040);
  ExecuteCommand(12040);
  if (LastSerial(d) == before) return;
  // The two commands may record two operations, one, or none. With two, both get the same caption
  // and the second is chained to the first; with one, only its caption changes.
  const int32_t made = d.History->Count - count;
  NewestOp(d)->Caption = 14;
  if (made == 2) {
    NewestOp(d)->Flags |= ofChained;
    d.History->Get<TOperation>(d.History->Count - 2)->Caption = 14;
  }
}


// The selection copied next to itself as one undo step. A whole paragraph copied at the end of
// its story (or just before a table) needs a paragraph of its own to land in: a paragraph end is
// typed first, and the mark the copy leaves over is deleted after it.
void DuplicateSelection(TDoc& d) {
  if (!d.HasSelection()) return;
  d.MergeAdjacentRanges(*d.Selection);
  // A copy, not a reference, because the selection is dropped and assigned anew further down.
  const TTextRange first = *d.Selection->Ranges(0);
  uint32_t flags = 2;
  // By default the copy goes to the end of the active range, which need not be the first range
  // when several are selected.
  TTextPos at = d.Selection->Active()->End.Pos;
  bool addedBreak = false;
  if (d.Selection->Count() == 1) {
    if (WholeWordEditing() && d.IsWholeWordRange(first)) flags |= 0x40;
    const int32_t p = first.End.Pos.Par;
    // True with the end in front of the mark as well as behind it: in a paragraph of length 6 both
    // 5 and 6 qualify.
    const bool atParEnd = first.End.Pos.Offset >= d.ParLength(p) - 1;
    TTextRange scope;
    d.GetEditScope(scope);
    const bool lastOfScope = p >= scope.End.Pos.Par || p + 1 >= d.ParCount();
    if (atParEnd && (lastOfScope || (!d.IsTablePar(p) && d.IsTablePar(p + 1)))) {
      // Typing the paragraph end needs a bare caret, so the selection is kept here and put back
      // afterwards.
      TPooledFragment before(CloneFragment(*d.Selection));
      d.DropSelection(0);
      d.SetCaret(p, d.ParLength(p) - 1, 0, -1);
      const uint32_t serial = LastSerial(d);
      {
        TSoundsSuspended quiet;
        TBitScope<uint16_t> noAutoCorrect(AutocorrectFlags, 1, false);
        ExecuteCommand(3000);
      }
      // If no paragraph end could be typed, the copy would have nowhere to land, and the command
      // stops.
      if (LastSerial(d) == serial) return;
      addedBreak = true;
      TOperation* op = NewestOp(d);
      op->Caption = 13;
      // The operation recorded the bare caret as its earlier selection. The user's own selection
      // takes its place, so that undoing the step brings that back; the old fragment is released
      // first as it would otherwise be lost.
      if (op->SelectionBefore) ReleaseFragment(op->SelectionBefore);
      op->SelectionBefore = CloneFragment(*before);
      // The range's end at the paragraph's end now stands before the new paragraph.
      d.Selection->Assign(*before);
    }
  }
  // A copy lands at the start of the next paragraph rather than inside the mark's place, and at
  // the first paragraph of a merged cell.
  if (at.Offset >= d.ParLength(at.Par) - 1 && at.Par + 1 < d.ParCount()) at = TTextPos{at.Par + 1, 0};
  // A continuation of a merged cell is not the place where its text is kept, so the copy is sent
  // to the paragraph that starts the cell.
  if (d.IsMergedCellContinuation(at.Par)) at = TTextPos{d.GetMergedCellStartPar(at.Par), 0};
  const uint32_t serial = LastSerial(d);
  d.DoOperation(okMoveOrCopyRange, reinterpret_cast<TOpArg>(d.Selection), 0, flags, reinterpret_cast<TOpArg>(&at), 0);
  if (LastSerial(d) == serial) return;
  const TTextPos copyEnd = d.Caret.Pos;
  if (addedBreak) {
    // The copy is chained to the typed paragraph end, so both are undone together.
    NewestOp(d)->Flags |= ofChained;
    // The copied paragraph brought its own mark: the empty paragraph after it is one too many.
    if (copyEnd.Offset == 0 && copyEnd.Par > 0 && d.ParLength(copyEnd.Par) == 1) {
      // Removes one mark too many: if the copy ends at paragraph 6, offset 0, and paragraph 6 is
      // empty, the text from paragraph 5's mark up to that caret goes.
      const TTextPos s{copyEnd.Par - 1, d.ParLength(copyEnd.Par - 1) - 1};
      const uint32_t beforeDelete = LastSerial(d);
      DeleteRange(d, s, copyEnd, 0x100);
      if (LastSerial(d) != beforeDelete) NewestOp(d)->Flags |= ofChained;
    }
  }
  // The copy becomes the selection. It runs from the landing place to the caret left by the last
  // operation.
  d.SelectRange(at.Par, at.Offset, d.Caret.Pos.Par, d.Caret.Pos.Offset, 0);
}


// ----- Selecting, paragraphs and case ----------------------------------------------------------------

// After a selection command: the anchor at the selection's start, the other occurrences of
// the selected word marked, and the mouse tool applied to what is now selected.
void AnchorAndHighlight(TDoc& d) {
  if (d.HasSelection())
    d.AnchorAtSelectionStart();
  else
    d.Anchor = d.Caret;
  d.StartMatchHighlight();
  ApplyMouseToolToSelection();
}

// Several ranges have no single start, so the caret answers for them. The word, sentence,
// paragraph and section commands all begin from here.
TLinePos SelectionStartOrCaret(TDoc& d) {
  return d.HasSelection() && d.Selection->Count() == 1 ? d.Selection->Ranges(0)->Start : d.Caret;
}

void SelectCurrentWord(TDoc& d) {
  TLinePos at = SelectionStartOrCaret(d);
  // At a paragraph's end the word before it.
  if (at.Pos.Offset > 0 && at.Pos.Offset >= d.ParLength(at.Pos.Par) - 1) --at.Pos.Offset;
  TFoundWord w;
  d.GetWordAt(at, w);
  // Where there is no word, the present selection stays.
  if (w.Length <= 0) return;
  d.SelectRange(w.Par, w.Offset, w.Par, w.Offset + w.Length, 0);
  AnchorAndHighlight(d);
}

void SelectCurrentLine(TDoc& d) {
  const TTextPos caret = d.Caret.Pos;
  TPar* par = d.Par(caret.Par);
  // A paragraph that has no lines laid out is taken as a single line and selected whole.
  if (par->LineCount() == 0) return d.SelectRange(caret.Par, 0, caret.Par, d.ParLength(caret.Par), 0);
  const int32_t index = std::clamp(par->LineOfOffset(caret.Offset, d.Caret.Line, false), 0, par->LineCount() - 1);
  const TLine* line = par->GetLine(index);
  d.SelectRange(caret.Par, line->PosStart, caret.Par, line->PosStart + line->PosCount, 0);
  AnchorAndHighlight(d);
}

void SelectCurrentSentence(TDoc& d) {
  TTextRange r;
  d.GetSentenceAt(SelectionStartOrCaret(d), r);
  d.SelectRangeRec(r, 0);
  AnchorAndHighlight(d);
}

void SelectCurrentParagraph(TDoc& d) {
  const int32_t p = SelectionStartOrCaret(d).Pos.Par;
  // The end is the full length, so the mark is part of the selection.
  d.SelectRange(p, 0, p, d.ParLength(p), 0);
  AnchorAndHighlight(d);
}

void SelectCurrentSection(TDoc& d) {
  TTextRange r;
  d.SectionRangeOfPar(SelectionStartOrCaret(d).Pos.Par, r);
  // The section's range is widened to whole paragraphs, from offset 0 of its first to behind the
  // mark of its last.
  d.SelectRange(r.Start.Pos.Par, 0, r.End.Pos.Par, d.ParLength(r.End.Pos.Par), 0);
  AnchorAndHighlight(d);
}

// The paragraph range of the merged first range, or the caret's paragraph.
void FirstRangePars(TDoc& d, int32_t& first, int32_t& last) {
  if (d.HasSelection()) {
    // Ranges that touch are joined first, so paragraphs selected in adjoining pieces count as one
    // block. Ranges further away are ignored by the callers.
    d.MergeAdjacentRanges(*d.Selection);
    first = d.Selection->Ranges(0)->Start.Pos.Par;
    last = d.Selection->Ranges(0)->End.Pos.Par;
  } else {
    first = last = d.Caret.Pos.Par;
  }
}

// Moved paragraphs may not carry bookmarks or fields along.
void MoveParagraphsCommand(TDoc& d, int32_t direction) {
  TPooledFragment ranges;
  d.GetMoveRanges(*ranges);
  for (int32_t i = 0; i < d.Fields->Count; ++i) {
    TField* f = d.Fields->Get<TField>(i);
    TTextRange fr;
    if ((f->Kind != fkField && f->Kind != fkBookmark) || !d.CopyFieldRange(f, fr)) continue;
    for (int32_t k = 0; k < ranges->Count(); ++k) {
      const TTextRange& r = *ranges->Ranges(k);
      // The two ends are treated differently. With a moved range that starts at 10, a field from 5
      // to 10 already blocks the move, while a field that starts exactly where the range ends does
      // not.
      if (CompareTextPos(fr.Start.Pos, r.End.Pos) < 0 && CompareTextPos(r.Start.Pos, fr.End.Pos) <= 0) {
        ShowInfo(Msg(SThisOperationCannotBeApplied));
        return;
      }
    }
  }
  d.DoOperation1(okMoveParagraphs, direction);
}

void ChangeCase(TDoc& d, uint8_t mode) {
  // The mode values are those of the commands 3980 to 4030, which pass 1 to 5 in order.
  d.DoOperation(okChangeCaseOrLayout, reinterpret_cast<TOpArg>(d.Selection), 0, mode, 0, 0);
}

// Cycle through case: no capitals gives title case, all capitals lower case, a mix upper case.
void CycleCase(TDoc& d) {
  WideString text;
  if (d.HasSelection()) {
    for (int32_t i = 0; i < d.Selection->Count(); ++i) {
      WideString part;
      d.GetRangeText(*d.Selection->Ranges(i), 0, part);
      text += part;
    }
  } else {
    // Without a selection the word at the caret decides; with no word there, the text stays empty.
    TFoundWord w;
    d.GetWordAt(d.Caret, w);
    if (w.Length > 0) d.GetText(TextRange(w.Par, w.Offset, w.Par, w.Offset + w.Length), 0, text);
  }
  bool upper = false, lower = false;
  for (char16_t c : text) {
    if (IsCharUpperW(c)) upper = true;
    if (IsCharLowerW(c)) lower = true;
  }
  // The three cases form a circle: "red car" has no capitals and gets title case, "Red Car" is
  // mixed and goes to upper case, "RED CAR" goes back to lower case. Text without letters has no
  // capitals either and takes mode 5.
  ChangeCase(d, !upper ? 5 : !lower ? 2 : 1);
}

// ----- Browsing by object -------------------------------------------------------------------------

// The nearest object of the browse type after (or before) the caret in the caret's story; its
// range is selected, or the caret goes to a paragraph object's start. False when there is none.
bool BrowseToObject(TDoc& d, int32_t type, bool forward) {
  // Searching forward starts behind the selection and searching backward in front of it, so the
  // object selected by the last step is not found again.
  const TTextPos from = forward ? (d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos)
                                : (d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos);
  const int32_t story = d.StoryOfPar(from.Par);
  bool found = false;
  TTextRange best{};
  // Keeps the best candidate so far. It must be in the same story and strictly beyond the start
  // point; of two at the same position the first one seen stays.
  auto consider = [&](const TTextPos& s, const TTextPos& e) {
    if (d.StoryOfPar(s.Par) != story) return;
    const int c = CompareTextPos(s, from);
    if (forward ? c <= 0 : c >= 0) return;
    if (found && (forward ? CompareTextPos(s, best.Start.Pos) >= 0 : CompareTextPos(s, best.Start.Pos) <= 0)) return;
    best.Start.Pos = s;
    best.End.Pos = e;
    found = true;
  };
  switch (type) {
    case 5: case 6: case 7: case 8: case 9:
      for (int32_t i = 0; i < d.Fields->Count; ++i) {
        TField* f = d.Fields->Get<TField>(i);
        bool match = false;
        if (type == 5) match = f->Kind == fkField;
        if (type == 6) match = f->Kind == fkField && f->Type == ftHyperlink;
        if (type == 7) match = f->Kind == fkBookmark;
        // Types 8 and 9 are both note marks and differ in the NoteFlag of the linked field: 0 for
        // type 8, 1 for type 9.
        if (type == 8 || type == 9)
          match = f->Kind == fkNoteMark && f->LinkedField && f->LinkedField->NoteFlag == (type == 9 ? 1 : 0);
        TTextRange r;
        if (match && d.CopyFieldRange(f, r)) consider(r.Start.Pos, r.End.Pos);
      }
      break;
    case 2: case 3: case 12:
      for (int32_t p = 0; p < d.ParCount(); ++p) {
        bool match = false;
        if (type == 2) match = d.Par(p)->GetStyle() && d.Par(p)->GetStyle()->IsHeading();
        if (type == 3) {
          TTextRange sec;
          d.SectionRangeOfPar(p, sec);
          // The section that starts at paragraph 0 is not a stop, since p must be above 0.
          match = sec.Start.Pos.Par == p && p > 0;
        }
        if (type == 12) match = d.IsTablePar(p) && d.GetTableFirstPar(p) == p;
        // A heading gives a range without its mark, which is selected later. Sections and tables
        // give an empty range, which sends just the caret to their start.
        if (match) consider(TTextPos{p, 0}, type == 2 ? TTextPos{p, d.ParLength(p) - 1} : TTextPos{p, 0});
      }
      break;
    default:
      return false;
  }
  if (!found) return false;
  if (CompareTextPos(best.Start.Pos, best.End.Pos) < 0) {
    d.SelectRange(best.Start.Pos.Par, best.Start.Pos.Offset, best.End.Pos.Par, best.End.Pos.Offset, 0);
  } else {
    d.DropSelection(0);
    d.SetCaret(best.Start.Pos.Par, best.Start.Pos.Offset, 0, -1);
  }
  d.EnsureCaretVisible(0);
  return true;
}

// ----- Dates and times ------------------------------------------------------------------------------

WideString ApplyNumberingStyle(WideString text, uint8_t style) {
  switch (style) {
    case 1: return UpperCaseW(text);
    case 2: return LowerCaseW(text);
    case 3: {
      // The text is lowered first and then its first letter is raised, skipping digits and signs
      // before it: "12 MARCH" becomes "12 March".
      WideString r = LowerCaseW(text);
      for (char16_t& c : r)
        if (IsCharAlphaW(c)) {
          c = CharUpperW(c);
          break;
        }
      return r;
    }
    case 4: {
      // A letter is raised when no letter or digit stands before it, and the rest is left as it
      // is. "3rd march" becomes "3rd March", as the r follows a digit.
      bool start = true;
      for (char16_t& c : text) {
        if (start && IsCharAlphaW(c)) c = CharUpperW(c);
        start = !IsCharAlphaNumericW(c);
      }
      return text;
    }
    default: return text;
  }
}

// The date-time road: the format with the number in the language, as a DATE or TIME field when
// the options ask for one, else as text. The language is the document's date-time language from
// now on and the insertion language while the text goes in.
void InsertDateTime(TDoc& d, int32_t format, int32_t language) {
  const TDateTimeFormatInfo info = TDateTimeFormatInfo::GetLangInfo(language);
  const TDateTimeFormat* f = info.Find(format);
  // An unknown format number ends here, before the document's date-time language is changed.
  if (!f) return;
  // Dates and times share one numbering, with the times from FirstTimeFormat upwards.
  const bool time = format >= info.FirstTimeFormat;
  const uint8_t style = EditDialogs().DateTimeNumbering;
  d.DateTimeLanguage = language;
  TInsertionLanguageScope inLanguage(d, language);
  if (EditDialogs().DateTimeAsField) {
    static const char16_t* const kStyles[] = {u"", u"Upper", u"Lower", u"FirstCap", u"Caps"};
    // The field code holds the picture in quotes and then the capitals switch, for instance \@ "d
    // MMMM" \* Caps for style 4. The picture is escaped because it stands inside the quotes.
    WideString args = u"\\@ \"" + EscapeFieldArg(f->Picture) + u"\"";
    if (style >= 1 && style <= 4) args += WideString(u" \\* ") + kStyles[style];
    d.DoOperation2(okInsertField, time ? kFieldTime : kFieldDate, reinterpret_cast<TOpArg>(&args));
  } else {
    WideString text = FormatDatePicture(f->Picture, Now(), language);
    // The spaces are replaced before the capitals are applied, which works because a no-break
    // space also ends a word there.
    if (LanguageWantsNonBreakingSpaces(language)) std::replace(text.begin(), text.end(), u' ', u'\u00A0');
    text = ApplyNumberingStyle(std::move(text), style);
    d.DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&text), WholeWordEditing() ? 0x40 : 0);
  }
  PlayEventSound(kSoundDateTime);
}

// The language's default date or time format.
void InsertDefaultDateTime(TDoc& d, bool time) {
  const int32_t language = d.GetSelectionLanguage();
  const TDateTimeFormatInfo info = TDateTimeFormatInfo::GetLangInfo(language);
  InsertDateTime(d, time ? info.DefaultTime : info.DefaultDate, language);
}

// The date and time dialog picks the format (and may change the language); Cancel inserts nothing.
void InsertChosenDateTime(TDoc& d) {
  // INT32_MIN marks a document that has no date-time language yet; the selection's language is
  // then offered. The dialog receives the variable itself and may change it.
  int32_t language = d.DateTimeLanguage != INT32_MIN ? d.DateTimeLanguage : d.GetSelectionLanguage();
  const int32_t format = ChooseDateTimeFormat(language);
  if (format < 0) return;
  InsertDateTime(d, format, language);
}
}  // namespace

// The document is held by reference and must outlive the scope. The old language is saved before
// the new one is set, and the destructor undoes both steps even when the insertion throws.
TInsertionLanguageScope::TInsertionLanguageScope(TDoc& doc, int32_t language) : doc_(doc), saved_(doc.KeyboardLanguage) {
  doc_.PushFlag(dsTypingLanguageFromLayout);
  doc_.KeyboardLanguage = language;
}

TInsertionLanguageScope::~TInsertionLanguageScope() {
  doc_.KeyboardLanguage = saved_;
  doc_.PopFlag();
}

bool LastCopyAccepted() { return lastCopyAccepted; }

// Translates the stored codes for breaks into the ones that the insert commands type, so that the
// delete commands can test for 0x0B and the like. Other characters pass through unchanged.
char16_t TypedCharAt(TDoc& d, int32_t par, int32_t offset) {
  const char16_t c = d.CharAt(par, offset);
  switch (c) {
    case scLineBreak: return 0x0B;
    case scPageBreak: return 0x0C;
    case scColumnBreak: return 0x0F;
    default: return c;
  }
}

void DeleteSelectionCommand(bool forward) {
  TDoc* dp = ActiveDocument();
  if (!dp) return;
  TDoc& d = *dp;
  // Every check and request in this function reads the selection as it is now, so they must come
  // before the replacing operation.
  if (RefuseNoteEnd(d, nullptr)) return;
  TTextRange scope;
  d.GetEditScope(scope);
  if (d.Flag(dsClipboardCollector) && d.Selection->Count() == 1) {
    TTextRange main;
    d.SetRangeToMainPart(main);
    const TTextRange& r = *d.Selection->Ranges(0);
    // When the one range covers the collector's main text up to its last mark, the clear command
    // runs instead of a deletion.
    if (r.Start.Pos == main.Start.Pos && CompareTextPos(r.End.Pos, TTextPos{main.End.Pos.Par, d.ParLength(main.End.Pos.Par) - 1}) >= 0) {
      ExecuteCommand(3460);
      return;
    }
  }
  if (d.Selection->Count() == 1) {
    const TTextRange& r = *d.Selection->Ranges(0);
    const int32_t first = r.Start.Pos.Par, last = r.End.Pos.Par;
    // The range must hold whole paragraphs, with a paragraph of one table directly above and of a
    // different table directly below. The test for first > 0 comes before the look at first - 1.
    if (r.Start.Pos.Offset == 0 && first > 0 && r.End.Pos.Offset >= d.ParLength(last) - 1 &&
        last < StoryLastPar(d, last) && d.IsTablePar(first - 1) && d.IsTablePar(last + 1) &&
        !d.IsTablePar(first) && !d.InSameTable(first - 1, last + 1))
      joinTablesRequest = true;
  }
  uint32_t flags = 0x100;
  // The whole-word flag is added just when a word character is selected, so deleting a lone space
  // is not treated as deleting a word.
  if (WholeWordEditing() && !SelectionHasOnlySeparators(d)) flags |= 0x80;
  if (forward) flags |= 0x8000;
  // A selection of the whole story (or header, footer or note) leaves a clean empty paragraph.
  const bool wholeScope = d.Selection->Count() == 1 && d.Selection->Ranges(0)->Start.Pos == scope.Start.Pos &&
                          CompareTextPos(d.Selection->Ranges(0)->End.Pos, TTextPos{scope.End.Pos.Par, d.ParLength(scope.End.Pos.Par) - 1}) >= 0;
  {
    TFlagScope whole(d, dsDeleteOnePosition, wholeScope);
    d.DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(d.Selection), 0, 0, flags);
  }
  PlayEventSound(kSoundDeletion);
}

void TCommandManager::ExecuteEditCommand(TCommandId id) {
  // The request is file-wide, so it starts out clear for each command. A deletion handler may set
  // it, and the end of this function acts on it.
  joinTablesRequest = false;
  if (TDoc* doc = ActiveDocument()) {
    doc->AddEditingTime();
    // The four exceptions are undo, redo, undo all and redo all. Every other edit command ends the
    // overtype selection first.
    if (id != 3840 && id != 3860 && id != 3880 && id != 3900) doc->DeactivateOvertypeMulSel();
  }
  TDoc* dp = ActiveDocument();
  if (id >= 3000 && id <= 3027) {
    if (dp) InsertCharacterCommand(*dp, id);
  } else if (dp) {
    TDoc& d = *dp;
    switch (id) {
      case 3200: DeleteForwardCommand(d); break;
      case 3220: DeleteBackwardCommand(d); break;
      case 3240: DeleteWordCommand(d, false); break;
      case 3260: DeleteWordCommand(d, true); break;
      case 3280: DeleteLineCommand(d, 0); break;
      case 3300: DeleteLineCommand(d, 1); break;
      case 3320: DeleteLineCommand(d, 2); break;
      case 3340:
        // No copy sound is played while the collector is gathering copies.
        if (CopySelection(d) && !ClippyBankCollects) PlayEventSound(kSoundCopy);
        break;
      case 3420:
        // The selection goes only once the clipboard holds it: a failed copy loses nothing.
        if (CopySelection(d)) {
          DeleteAsCut(d);
          // A selection that is still there means that the deletion was refused or did nothing, so
          // the cut sound is left out.
          if (!d.HasSelection()) PlayEventSound(kSoundCut);
        }
        break;
      case 3360: case 3380: case 3381: case 3382: case 3383: case 3384: PasteCommand(d, id, 0); break;
      case 3400: {
        TPasteAsFormat chosen = psfText;
        if (ExecutePasteAsForm(chosen)) PasteCommand(d, kStandardPasteMode, PasteAsClipFormat(chosen));
        break;
      }
      case 3440:
        if (AppendToClippyBank(d)) PlayEventSound(kSoundAppendToCollector);
        break;
      case 3445:
        // The selection goes only once the collector holds it.
        if (!AppendToClippyBank(d)) {
          ShowError(Msg(SClipboardNotAvailable));
          break;
        }
        PlayEventSound(kSoundAppendToCollector);
        {
          // DeleteAsCut plays the sound of a deletion; it is held back so that the collector's own
          // sounds stand for the whole command.
          TSoundsSuspended quiet;
          DeleteAsCut(d);
        }
        if (!d.HasSelection()) PlayEventSound(kSoundCutToCollector);
        break;
      case 3460:
        if (TClippyBank* bank = ClipboardManager().HasClippyBank() ? ClipboardManager().GetClippyBank() : nullptr) {
          bank->Clear();
          PlayEventSound(kSoundClearCollector);
        }
        break;
      case 3480:
        d.DoOperation0(okPasteClippyBank);
        PlayEventSound(kSoundPasteFromCollector);
        break;
      case 3485: ClippyBankCollects = !ClippyBankCollects; break;
      case 3486: EditOptions.Flags ^= 0x200; break;
      case 3510:
        ExecuteCommand(9020);
        ExecuteCommand(12020);
        break;
      case 3511: PasteAllFormatting(d); break;
      case 3500: DuplicateSelection(d); break;
      case 3740:
        d.SelectAll();
        ApplyMouseToolToSelection();
        break;
      case 3720:
        OvertypeMode = !OvertypeMode;
        if (d.Form) d.Form->UpdateCaret();  // the caret's shape shows the mode
        UpdateUI();
        PlayEventSound(kSoundOverwrite);
        break;
      case 3745: d.InvertSelection(); break;
      case 3760: SelectCurrentWord(d); break;
      case 3780: SelectCurrentLine(d); break;
      case 3785: SelectCurrentSentence(d); break;
      case 3800: SelectCurrentParagraph(d); break;
      case 3810: SelectCurrentSection(d); break;
      case 3820: d.GoToLastEdit(); break;
      case 3600: ExecuteCommandWithParam(204500, nullptr); break;
      case 3520: InsertChosenDateTime(d); break;
      case 3540: InsertDefaultDateTime(d, false); break;
      case 3560: InsertDefaultDateTime(d, true); break;
      case 3570: d.DoOperation2(okInsertField, kFieldPage, 0); break;
      case 3571: d.DoOperation2(okInsertField, kFieldNumPages, 0); break;
      case 3920: case 3925: case 3930: case 3931: {
        int32_t first, last;
        FirstRangePars(d, first, last);
        if (id == 3920) d.DoOperation2(okJoinParagraphs, first, last);
        if (id == 3925) d.DoOperation2(okSplitParagraphs, first, last);
        // The last argument is the sort direction: 3930 passes 0 and 3931 passes 1. All four
        // commands work on the inclusive paragraph range just found.
        if (id >= 3930) d.DoOperation3(okSortParagraphs, first, last, id - 3930);
        break;
      }
      case 3935: MoveParagraphsCommand(d, -1); break;
      case 3936: MoveParagraphsCommand(d, 1); break;
      case 3980: ChangeCase(d, 1); break;
      case 4000: ChangeCase(d, 2); break;
      case 4020: ChangeCase(d, 3); break;
      case 4025: ChangeCase(d, 4); break;
      case 4030: ChangeCase(d, 5); break;
      case 4035: CycleCase(d); break;
      case 4225: case 4226: {
        const uint32_t old = CommandStateFlags();
        CommandStateFlags() |= 4;
        struct TRestore {
          uint32_t Old;
          // Only bit 4 goes back to its former value. Other state bits that change during the
          // browsing are kept, which saving and restoring the whole word would undo.
          ~TRestore() { CommandStateFlags() = (CommandStateFlags() & ~4u) | (Old & 4u); }
        } restore{old};
        if (GeneralOptions.NavObjType == 0) {
          // The stored search once in the browse direction, the direction option kept.
          if (FindNextInDirection(d, id == 4226))
            d.ResetSearchStart();
          else
            ExecuteCommand(3640);
          break;
        }
        // These two browse types are handled before the header or footer is left, and they have no
        // fallback to BrowseToObject.
        if (GeneralOptions.NavObjType == 10 || GeneralOptions.NavObjType == 11) {
          BrowseByKind(d, GeneralOptions.NavObjType, id == 4226);
          break;
        }
        LeaveHeaderFooter();
        // The target is read again because leaving the header or footer comes first, and the rest
        // should work on what is active then.
        TDoc& target = *ActiveDocument();
        // BrowseToObject is the fallback, used when BrowseByKind reports that it has not dealt
        // with the type.
        if (!BrowseByKind(target, GeneralOptions.NavObjType, id == 4226))
          BrowseToObject(target, GeneralOptions.NavObjType, id == 4226);
        break;
      }
      case 4120: Calculate(d); break;
      case 3840:
        d.Undo(true);
        PlayEventSound(kSoundUndo);
        break;
      case 3860:
        d.Redo();
        PlayEventSound(kSoundRedo);
        break;
      case 3880:
        d.UndoAll();
        PlayEventSound(kSoundUndo);
        break;
      case 3900:
        d.RedoAll();
        PlayEventSound(kSoundRedo);
        break;
      default:
        if (id >= 4260 && id <= 4300) {
          // The id's distance from 4260 is the format number, so 4263 asks for format 3. A number
          // the language lacks inserts nothing.
          InsertDateTime(d, id - 4260, d.GetSelectionLanguage());
        } else if (id >= 4230 && id <= 4242) {
          // Choosing the browse type needs no document; the branch for no document below does the
          // same.
          GeneralOptions.NavObjType = id - 4230;
          HideBrowseObjectWindow();
        } else if (!ExecuteFindCommand(d, id) && !ExecuteNoteFieldCommand(d, id))
          ExecuteInsertBrowseCommand(d, id);
        break;
    }
  } else if (id >= 4230 && id <= 4242) {
    // The choice is a program setting, so it is stored even when no document is open.
    GeneralOptions.NavObjType = id - 4230;
    HideBrowseObjectWindow();
  }
  // A deletion that removed the paragraph between two tables joins them.
  TDoc* after = ActiveDocument();
  if (joinTablesRequest && after && (AutocorrectFlags & 0x800) && !after->HasSelection()) {
    // The tables are joined when the deletion has left the caret at the start of a row with a
    // table paragraph directly above. The position is read now, because the deletion has moved the
    // paragraph numbers.
    const TTextPos c = after->Caret.Pos;
    if (c.Offset == 0 && c.Par > 0 && after->IsTablePar(c.Par) && after->GetRowFirstPar(c.Par) == c.Par &&
        after->IsTablePar(c.Par - 1))
      after->DoOperation1(okAlignTableWithTableAbove, c.Par);
  }
  joinTablesRequest = false;
  RequestUIUpdate();
}
