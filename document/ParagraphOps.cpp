// Whole-paragraph operations: joining, splitting at laid-out lines, sorting and moving, and the
// two small recorders other operations use (the shape selection, one inline code).
#include <algorithm>
#include <vector>

#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// The last unit of a paragraph is its mark, so the loop stops before it. A paragraph that holds
// nothing but its mark counts as blank.
bool IsBlankPar(TDoc& doc, int32_t par) {
  TPlainText text(*doc.Par(par));
  const int32_t n = doc.ParLength(par) - 1;
  for (int32_t i = 0; i < n; ++i)
    if (!WhiteSpaceChars->Contains(text.Text[i])) return false;
  return true;
}

TTextRange WholePars(TDoc& doc, int32_t first, int32_t last) {
  return TextRange(first, 0, last, doc.ParLength(last));
}

// Replaces whatever selection was pending. The end offset is read from the paragraph's present
// length, so the call belongs after the text has changed.
void SelectWholeInPostActions(TDoc& doc, int32_t first, int32_t last) {
  TPostActions& pa = doc.GetPostActions();
  pa.Selection->SetCount(0);
  pa.Selection->InsertRange(0, WholePars(doc, first, last));
}

}  // namespace

// The first pass only counts. A mark stays when the paragraph on either side of it is blank; the
// others go. For A, B, blank, C the mark between A and B goes and two stay, so kept is 2 and the
// result spans three paragraphs. Joining two paragraphs with text gives one with text, so the
// count still holds while the second pass changes the document.
void TDoc::JoinParagraphs(TOpArg a1, TOpArg a2) {
  int32_t first = static_cast<int32_t>(a1), last = static_cast<int32_t>(a2);
  if (first < 0 || last >= ParCount() || last <= first) return;
  int32_t kept = 0, gone = 0;
  for (int32_t p = last - 1; p >= first; --p) {
    if (IsBlankPar(*this, p) || IsBlankPar(*this, p + 1))
      ++kept;
    else
      ++gone;
  }
  const bool progress = last - first > 50;
  if (progress) BeginProgress((last - first) + (last - first) / 10, Utf8ToWide(FormatMsg(SPerforming, {Msg(SOpCaptionJoinParagraphs)})));
  // Any mark that goes makes a join (even when more stay: blank lines keep their marks).
  if (gone > 0) {
    Selection->Reset();
    TFlagScope quiet(*this, dsNoSelectionRepaint);
    // After a join p stays where it is, because the joined paragraph has a new neighbour to be
    // tested against, and last drops by one with the paragraph that went.
    for (int32_t p = first; p < last;) {
      if (IsBlankPar(*this, p) || IsBlankPar(*this, p + 1)) {
        ++p;
        continue;
      }
      // Deleting the mark with smart spacing puts a space between the joined words when needed.
      TTextPos s{p, ParLength(p) - 1}, e{p, ParLength(p)};
      ReplaceText(nullptr, &s, &e, 0x40);
      --last;
    }
    SelectWholeInPostActions(*this, first, std::min(first + kept, ParCount() - 1));
  }
  if (progress) EndProgress();
}

// Turns each laid-out line into a paragraph of its own. The selection is reset before the edits,
// so its active range is saved first and put back when no paragraph had a second line.
void TDoc::SplitParagraphs(TOpArg a1, TOpArg a2) {
  int32_t first = static_cast<int32_t>(a1), last = static_cast<int32_t>(a2);
  if (first < 0 || last >= ParCount() || last < first) return;
  TTextRange active{};
  const bool hadSelection = !IsFragmentEmpty(Selection);
  if (hadSelection) active = *Selection->Active();
  ShowParEnd(last);
  if (first == last && Par(first)->LineCount() < 1) return;
  Selection->Reset();
  TFlagScope quiet(*this, dsNoSelectionRepaint);
  int32_t added = 0;
  // Works backwards through the paragraphs, and through the line starts of each, so an insertion
  // shifts only what is already done. With starts at 40 and 80, breaking at 80 first leaves 40
  // valid.
  for (int32_t p = last; p >= first; --p) {
    TPar& par = *Par(p);
    if (par.LineCount() < 2) continue;
    std::vector<int32_t> starts;
    // The starts are collected before the first insertion, since splitting the paragraph changes
    // the lines they are read from.
    for (int32_t i = 1; i < par.LineCount(); ++i) starts.push_back(par.GetLine(i)->PosStart);
    for (size_t k = starts.size(); k-- > 0;) {
      TLinePos at{};
      at.Pos = TTextPos{p, starts[k]};
      UpdateInsertionFormat(at, 0);
      InsertString(u"\r", at.Pos, (EditOptions.Flags & (1u << 5)) ? 0x40 : 0);
      ++added;
    }
  }
  if (added == 0) {
    if (hadSelection) Selection->InsertRange(0, active);
    return;
  }
  TPostActions& pa = GetPostActions();
  pa.Caret = TLinePos{};
  // Each inserted mark adds one paragraph: paragraphs 3 to 4 with three breaks end up as 3 to 7.
  // The caret goes just before the last mark.
  pa.Caret.Pos = TTextPos{last + added, ParLength(last + added) - 1};
  SelectWholeInPostActions(*this, first, last + added);
}

// Cuts the range into runs and sorts each by itself, so no paragraph leaves its cell or crosses a
// table. A run is the rest of a cell or the text up to the next table. The result is true once a
// run of two or more paragraphs went through the sort, even if their order was right already.
bool TDoc::SortParagraphs(int32_t first, int32_t last, uint8_t descending) {
  if (first < 0 || last >= ParCount() || last <= first) return false;
  bool sorted = false;
  for (int32_t p = first; p <= last;) {
    int32_t end = p;
    const char16_t lastChar = Par(p)->GetLastChar();
    // A paragraph that ends in one of these two characters forms a run of its own and keeps its
    // place.
    if (lastChar != 0x0004 && lastChar != 0x0005) {
      if (IsTablePar(p)) {
        while (end < last && !EndsCell(end)) ++end;
      } else {
        while (end < last && !IsTablePar(end + 1)) ++end;
      }
    }
    if (end > p) {
      auto* op = new TSortParsOp();
      op->Doc = this;
      op->First = p;
      op->Last = end;
      op->Descending = descending != 0;
      op->Execute();
      sorted = true;
    }
    p = end + 1;
  }
  if (sorted) {
    TPostActions& pa = GetPostActions();
    pa.Caret = TLinePos{};
    // The caret keeps its paragraph index, not its text. Offset 0 exists in whichever paragraph
    // the sort puts there.
    pa.Caret.Pos = TTextPos{Caret.Pos.Par, 0};
    SelectWholeInPostActions(*this, first, last);
  }
  OrderNoteTexts();
  return sorted;
}

// ---------------------------------------------------------------------------------------------
// Moving paragraphs

void TDoc::GetMoveRanges(TCompoundFragment& out) {
  out.SetCount(0);
  if (IsFragmentEmpty(Selection)) {
    const int32_t p = Caret.Pos.Par;
    if (IsTablePar(p)) {
      const int32_t rf = GetRowFirstPar(p);
      out.InsertRange(0, WholePars(*this, rf, GetRowEndPar(rf)));
    } else {
      out.InsertRange(0, WholePars(*this, p, p));
    }
    return;
  }
  for (int32_t i = 0; i < Selection->Count(); ++i) {
    TTextRange r = *Selection->Ranges(i);
    const int32_t s = r.Start.Pos.Par, e = r.End.Pos.Par;
    // One end in a table is enough to widen the range to whole rows, since a row moves only as a
    // unit. Other ranges keep their offsets.
    if (IsTablePar(s) || IsTablePar(e)) {
      const int32_t from = IsTablePar(s) ? GetRowFirstPar(s) : s;
      const int32_t to = IsTablePar(e) ? GetRowEndPar(GetRowFirstPar(e)) : e;
      r = WholePars(*this, from, to);
    }
    out.InsertRange(out.Count(), r);
  }
}

// A negative direction moves up, a positive one down, by one step: a paragraph, a whole table row
// or a fold. Only a single connected block in the body moves; otherwise a message is shown and
// nothing changes.
void TDoc::MoveParagraphs(TOpArg a1) {
  const int32_t direction = static_cast<int32_t>(a1);
  if (direction == 0 || ParCount() == 0) return;
  const bool hadSelection = !IsFragmentEmpty(Selection);
  bool inTable = false;
  if (hadSelection) {
    const int32_t s = Selection->Ranges(0)->Start.Pos.Par, e = Selection->Active()->End.Pos.Par;
    inTable = IsTablePar(s) && IsTablePar(e) && InSameTable(s, e);
  } else {
    inTable = IsTablePar(Caret.Pos.Par);
  }
  TPooledFragment ranges;
  GetMoveRanges(*ranges);
  // Ranges that continue each other are one block.
  for (int32_t i = ranges->Count() - 1; i > 0; --i) {
    TTextRange& a = *ranges->Ranges(i - 1);
    const TTextRange& b = *ranges->Ranges(i);
    // Ranges 2 to 3 and 4 to 6 become 2 to 6. Taking the later end matters when the second range
    // lies inside the first. Going from the back keeps the lower indexes valid after a deletion.
    if (b.Start.Pos.Par <= a.End.Pos.Par + 1) {
      a.End.Pos = std::max(a.End.Pos, b.End.Pos, [](const TTextPos& x, const TTextPos& y) { return CompareTextPos(x, y) < 0; });
      ranges->DeleteRange(i);
    }
  }
  IncludeFoldedText(*ranges);
  if (ranges->Count() == 0) return;
  const int32_t story = GetStoryOfPar(ranges->Ranges(0)->Start.Pos.Par);
  if (story == 1 || story == 2) {
    ShowInfo(Msg(SThisOperationIsNotPossible2175));
    return;
  }
  if (story == 3) {
    ShowInfo(Msg(SThisOperationIsNotPossible2263));
    return;
  }
  if (ranges->Count() >= 2) {
    ShowInfo(Msg(inTable ? SThisOperationIsNotPossibleOnTables : SCurrentlyANumberOfNon));
    return;
  }
  const TTextRange block = *ranges->Ranges(0);
  const int32_t source = block.Start.Pos.Par;
  int32_t lastPar = block.End.Pos.Par;
  // A range that ends at the very start of a paragraph takes nothing from it: from paragraph 4 to
  // offset 0 of 6 means 4 and 5.
  if (block.End.Pos.Offset == 0 && lastPar > source) --lastPar;
  const int32_t count = lastPar - source + 1;
  // The block's own story bounds the move (the refusals leave only the body), wherever the
  // caret stands: a block never crosses into the note stories.
  TTextRange scope;
  SetRangeToPart(story, scope);
  const int32_t scopeFirst = scope.Start.Pos.Par, scopeLast = scope.End.Pos.Par;
  auto endsSection = [&](int32_t p) { return p >= 0 && Par(p)->GetLastChar() == 0x000C && Par(p)->GetEndObject(); };
  int32_t dest;
  if (direction < 0) {
    if (source <= scopeFirst) return;
    // Moving the last block above a table row would leave that row at the end of the story.
    if (lastPar >= scopeLast && IsTablePar(source - 1)) return;
    if (endsSection(source - 1) && lastPar > scopeLast) return;
    dest = source - 1;
    while (dest > scopeFirst && IsParHidden(dest)) --dest;
    if (IsTablePar(dest)) dest = GetRowFirstPar(dest);
  } else {
    // A table row needs one more paragraph below it than plain text does, so that it never becomes
    // the last thing in the story. With scopeLast 9, a row ending at 8 stays.
    const int32_t end = lastPar + (IsTablePar(lastPar) ? 1 : 0);
    if (end + 1 > scopeLast) return;
    if (endsSection(lastPar) && lastPar >= scopeLast) return;
    // Here dest still counts the block itself: a block at 3 to 4 gets 6, the place after paragraph
    // 5. A fold or table row met there is passed whole.
    dest = lastPar + 2;
    if (int32_t first, last; FindFold(dest, first, last)) dest = last + 1;
    if (IsTablePar(dest - 1)) dest = GetRowEndPar(GetRowFirstPar(dest - 1)) + 1;
    if (dest > scopeLast + 1) return;
  }
  // The op's destination is an index of the list without the block.
  auto* op = new TMoveParsOp();
  op->Doc = this;
  op->Source = source;
  op->Count = count;
  // Going down, the block's removal lowers the index: 6 becomes 4 for a block of two. Going up,
  // dest lies before the block and is unaffected.
  op->Dest = direction < 0 ? dest : dest - count;
  op->KeepFieldCodes = true;
  op->Execute();
  const int32_t newFirst = op->Source;  // the exchange swapped the two for the way back
  const int32_t newLast = newFirst + count - 1;
  TPostActions& pa = GetPostActions();
  if (!hadSelection && !inTable) {
    pa.Caret = TLinePos{};
    // Without a selection the caret travels with its paragraph and keeps its offset.
    pa.Caret.Pos = TTextPos{newFirst + (Caret.Pos.Par - source), std::min(Caret.Pos.Offset, ParLength(newFirst + (Caret.Pos.Par - source)))};
    pa.Selection->SetCount(0);
  } else {
    KeepCaret = 1;
    pa.Caret = TLinePos{};
    pa.Caret.Pos = direction < 0 ? TTextPos{newFirst, 0} : TTextPos{newLast, ParLength(newLast)};
    SelectWholeInPostActions(*this, newFirst, newLast);
  }
  pa.ShowAt = pa.Caret;
  for (int32_t p : {source, newLast, newFirst})
    if (p < ParCount() && IsTablePar(p)) NormalizeTable(p);
}

// ---------------------------------------------------------------------------------------------
// Recorders

void TDoc::RecordShapeSelection() {
  // The op gets a list of its own, filled from the selection, so later changes to SelectedObjects
  // don't alter the record. With nothing selected, Shapes is left unset.
  auto* op = new TSelShapesOp();
  op->Doc = this;
  if (SelectedObjects && SelectedObjects->Count > 0) {
    op->Shapes = AcquireList();
    op->Shapes->Assign(*SelectedObjects);
  }
  AddSubOp(op);
}

// The change goes through an op instead of being written directly. The position is not checked
// here.
void TDoc::SwitchCodeState(int32_t par, int32_t offset, uint8_t state) {
  auto* op = new TFastReplaceOp2();
  op->Doc = this;
  op->Par = par;
  op->Offset = offset;
  op->State = state;
  op->Execute();
}
