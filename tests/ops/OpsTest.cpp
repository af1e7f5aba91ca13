// Operations, undo and redo: typing groups, chained steps, save points, the redo tail, a random
// round trip through undo and redo, typing over several ranges, input-method composition, and
// the selection model around table cells and folds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Shapes.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/Spelling.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

// A recording document (it has a stand-in window) with one paragraph per text, each ending
// with its paragraph mark.
std::unique_ptr<TDoc> MakeDoc(std::initializer_list<const char16_t*> pars) {
  // A new document already has one paragraph. The first text goes into it, and paragraphs are
  // created for the later ones only.
  std::unique_ptr<TDoc> doc(CreateDocWithWindow());
  bool first = true;
  for (const char16_t* t : pars) {
    TPar* p = first ? doc->Par(0) : CreatePar(doc.get());
    p->AppendText(t);
    p->AppendCode(icSpecialChar, scContainerBreak);
    // Paragraph 0 is in the list from the start; adding it again would list it twice.
    if (!first) doc->Paragraphs->Add(p);
    first = false;
  }
  // The paragraphs were added without an operation, so the body's paragraph count has to be set by
  // hand.
  doc->StoryCounts[0] = doc->ParCount();
  for (int i = 0; i < doc->ParCount(); ++i) CanonicalizePar(*doc->Par(i));
  return doc;
}

// The format of the character at a position (the format at the offset after it).
TCharFormat CharacterFormat(TDoc& doc, int32_t par, int32_t offset) {
  TCharFormat f;
  doc.GetCharFormat(par, offset + 1, f);
  return f;
}

// The paragraph's text without its mark.
std::u16string Text(TDoc& doc, int par) {
  TPar& p = *doc.Par(par);
  TPlainText t(p);
  // Length counts the paragraph mark too: "abc" has length 4 and gives three characters. The lower
  // bound of 0 covers a paragraph that has no position at all.
  return std::u16string(t.Text, static_cast<size_t>(std::max(0, p.Length - 1)));
}

// Joins the paragraphs with "|" between them and none at the end, as in "first|second|third", so
// that one comparison checks the texts and where the paragraphs are split.
std::u16string AllText(TDoc& doc) {
  std::u16string s;
  for (int i = 0; i < doc.ParCount(); ++i) s += (i ? u"|" : u"") + Text(doc, i);
  return s;
}

// Types one character as the document window does: one operation, marked for grouping.
void Type(TDoc& doc, char16_t c) {
  WideString s(1, c);
  // The argument is the address of a local string, so the string has to live until the operation
  // returns.
  doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
  // The mark goes on the operation just committed, so it must follow it directly. Undo with
  // grouping uses it to tell word characters from separators; here a space is the one separator.
  doc.MarkLastOperation(c == u' ' ? ofSeparator : ofWordChar);
}

// Each character becomes an operation of its own, so "abc def" makes seven entries in the history;
// joining them is left to undo and redo.
void TypeText(TDoc& doc, const char16_t* text) {
  for (const char16_t* c = text; *c; ++c) Type(doc, *c);
}

void Delete(TDoc& doc, TTextPos s, TTextPos e) {
  // The positions are copies, so whatever the operation does with them leaves the caller's own
  // unchanged. The last argument holds options; 0 deletes without adjusting the spaces around the
  // gap.
  doc.DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
}

// Sets the global edit options for one scope. The destructor puts them back even when a failed
// ASSERT leaves the test early, so the next test does not inherit them.
class EditFlagsScope {
 public:
  explicit EditFlagsScope(uint32_t flags) : saved_(EditOptions.Flags) { EditOptions.Flags = flags; }
  ~EditFlagsScope() { EditOptions.Flags = saved_; }

 private:
  uint32_t saved_;
};

}  // namespace

TEST(Undo, TypingGroupsByTheSetting) {
  struct Case {
    bool grouping;
    std::vector<std::u16string> afterUndos;
  } cases[] = {
      {true, {u"abc", u""}},
      {false, {u"abc de", u"abc d", u"abc ", u"abc", u"ab", u"a", u""}},
  };
  for (const Case& c : cases) {
    // Bit 2 switches grouping on; the two cases differ in that bit alone.
    EditFlagsScope flags(c.grouping ? 0x2095BF : (0x2095BF & ~2u));
    auto doc = MakeDoc({u""});
    TypeText(*doc, u"abc def");
    ASSERT_EQ(Text(*doc, 0), u"abc def");
    // Grouping does not merge history entries. Seven are recorded in either case, and the setting
    // decides how many of them one undo takes.
    ASSERT_EQ(doc->History->Count, 7);
    for (const auto& expected : c.afterUndos) {
      // With grouping the first undo goes back over f, e, d and the space before them, which
      // leaves "abc", and the second takes the word. Without it seven undos are needed.
      doc->Undo(true);
      EXPECT_EQ(Text(*doc, 0), expected) << "grouping " << c.grouping;
    }
    // -1 means that no operation of the history is applied.
    EXPECT_EQ(doc->HistoryIndex, -1);
    if (c.grouping) {
      // Going forward, the groups are cut elsewhere: "abc" with the space behind it comes first,
      // then "def".
      doc->Redo();
      EXPECT_EQ(Text(*doc, 0), u"abc ");  // the word takes the space after it
      doc->Redo();
      EXPECT_EQ(Text(*doc, 0), u"abc def");
    }
  }
}

// Here the space is the last thing typed and goes together with the word before it. In "abc def"
// the same space is undone with the word after it. The test needs grouping to be on in the current
// edit options.
TEST(Undo, ThreeLettersAndASpaceUndoTogether) {
  auto doc = MakeDoc({u""});
  TypeText(*doc, u"abc ");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"");
}

TEST(Undo, TypingAtDistantPlacesDoesNotGroup) {
  auto doc = MakeDoc({u"xxxxxxxx"});
  doc->Caret.Pos = TTextPos{0, 0};
  Type(*doc, u'a');
  // Both characters are word characters, so only the distance between their places keeps them
  // apart. The undo takes b and leaves a.
  doc->Caret.Pos = TTextPos{0, 6};
  Type(*doc, u'b');
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"axxxxxxxx");
}

TEST(Undo, ChainedOperationsUndoAndRedoTogether) {
  auto doc = MakeDoc({u"one"});
  doc->Caret.Pos = TTextPos{0, 3};
  WideString a = u"A", b = u"B", c = u"C";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&a));
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&b));
  // Chaining ties the operation just committed to the one before it. With B tied to A and C tied
  // to B, one undo takes all three, even though each was recorded separately.
  doc->MarkOperationChained();
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&c));
  doc->MarkOperationChained();
  EXPECT_EQ(Text(*doc, 0), u"oneABC");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"one");
  doc->Redo();
  EXPECT_EQ(Text(*doc, 0), u"oneABC");
  // Redo also restores the caret behind the last inserted letter: three letters of "one" and three
  // new ones.
  EXPECT_EQ(doc->Caret.Pos.Offset, 6);
  // A continuation that committed nothing chains nothing.
  doc->DoOperation0(okRemoveListFormat);
  EXPECT_EQ(doc->CommittedInSequence, 0);
  doc->MarkOperationChained();
  EXPECT_EQ(doc->CommittedInSequence, 1);
}

TEST(Undo, SavePointAndModifiedFlags) {
  EditFlagsScope flags(0x2095BF & ~2u);  // one undo step per character
  auto doc = MakeDoc({u""});
  EXPECT_FALSE(doc->Modified);
  TypeText(*doc, u"a");
  EXPECT_TRUE(doc->Modified);
  EXPECT_TRUE(doc->ChangedSinceAutoSave());
  // The save and the automatic save keep separate markers. Both are set at history index 0 here.
  doc->NoteSaved();
  doc->NoteAutoSaved();
  EXPECT_FALSE(doc->Modified);
  EXPECT_FALSE(doc->ChangedSinceAutoSave());
  EXPECT_EQ(doc->SavePoint, doc->HistoryIndex);
  // This character has index 1. Going on from the save point at 0 makes the document modified, and
  // undoing back to 0 makes it unmodified again without another save.
  Type(*doc, u' ');
  EXPECT_TRUE(doc->Modified);
  doc->Undo(true);
  EXPECT_FALSE(doc->Modified);
  EXPECT_FALSE(doc->ChangedSinceAutoSave());
  doc->Redo();
  EXPECT_TRUE(doc->Modified);
  // The index is now -1, in front of the save point. Being modified means standing anywhere but at
  // the saved index, on either side of it.
  doc->UndoAll();
  EXPECT_TRUE(doc->Modified);  // before the save point
  doc->RedoAll();
  EXPECT_TRUE(doc->Modified);
  // From index 1 back to 0, the saved state.
  doc->Undo(true);
  EXPECT_FALSE(doc->Modified);
}

TEST(Undo, NewEditDropsTheRedoTailAndItsSavePoint) {
  auto doc = MakeDoc({u""});
  TypeText(*doc, u"ab");
  doc->NoteSaved();  // at index 1
  doc->Undo(true);   // "ab" undone as one group
  EXPECT_EQ(doc->HistoryIndex, -1);
  EXPECT_TRUE(doc->Modified);
  // An operation that records nothing keeps the redo tail.
  Delete(*doc, TTextPos{0, 0}, TTextPos{0, 0});
  EXPECT_NE(doc->GetRedoOperationSerial(), 0u);
  Type(*doc, u'x');
  // The two undone operations are dropped and the new one takes index 0.
  EXPECT_EQ(doc->History->Count, 1);
  EXPECT_EQ(doc->GetRedoOperationSerial(), 0u);
  // The save was at index 1, which went with the redo tail. If the marker stayed at 1, the next
  // operation to reach that index would pass for the saved state.
  EXPECT_EQ(doc->SavePoint, kUndefined32);
  doc->Undo(true);
  EXPECT_TRUE(doc->Modified);  // the saved state can no longer be reached
  // Nothing recorded: the history stays as it is.
  doc->Redo();
  uint32_t last = doc->GetLastOperationSerial();
  // An empty range deletes nothing, so neither the last operation nor the number of entries may
  // change.
  TTextPos p{0, 0};
  Delete(*doc, p, p);
  EXPECT_EQ(doc->GetLastOperationSerial(), last);
  EXPECT_EQ(doc->History->Count, 1);
}

TEST(Undo, ClearingTheUndoHistoryShiftsMarkers) {
  auto doc = MakeDoc({u""});
  EditFlagsScope flags(0x2095BF & ~2u);
  TypeText(*doc, u"abcdefghi");  // indices 0..8
  doc->SavePoint = 7;
  // Three undos leave operations 0 to 5 applied and 6 to 8 waiting for redo.
  for (int i = 0; i < 3; ++i) doc->Undo(true);
  EXPECT_EQ(doc->HistoryIndex, 5);
  // The six applied operations go and the three that can be redone stay, so positions move down by
  // six: the save point from 7 to 1 and the current index from 5 to -1.
  doc->ClearUndoHistory();
  EXPECT_EQ(doc->SavePoint, 1);
  EXPECT_EQ(doc->HistoryIndex, -1);
  EXPECT_EQ(doc->History->Count, 3);
}

TEST(Undo, WindowlessDocumentRecordsNothing) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  WideString s = u"abc";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
  // The text is inserted although nothing is recorded. The length is 3 because this document was
  // not given a paragraph mark.
  EXPECT_EQ(doc->Par(0)->Length, 3);
  EXPECT_EQ(doc->History->Count, 0);
  // The flag stack and the busy count must be back at zero on the path without recording as well.
  EXPECT_EQ(doc->FlagStackSize, 0);
  EXPECT_EQ(DocBusyCount(), 0);
}

TEST(Undo, CaptionsAndOverride) {
  auto doc = MakeDoc({u"some text"});
  TTextPos s{0, 0}, e{0, 4};
  // Replaces the caption of the next recorded operation, a deletion that would otherwise be called
  // "delete text". Recording it sets the field back to 255, which stands for no override, so the
  // typing below has its usual caption.
  doc->CaptionOverride = 21;
  Delete(*doc, s, e);
  EXPECT_EQ(doc->UndoOperation()->Caption, 21);
  EXPECT_EQ(OperationCaptionText(21), u"Drag & Drop");
  EXPECT_EQ(doc->CaptionOverride, 255);
  TypeText(*doc, u"x");
  EXPECT_EQ(OperationCaptionText(doc->UndoOperation()->Caption), u"text input");
}

TEST(Undo, DeletingAcrossParagraphsJoinsWithTheFirstFormat) {
  auto doc = MakeDoc({u"first", u"second", u"third"});
  // Only the second paragraph is indented, so the joined paragraph shows whose format it took.
  doc->Par(1)->Format.Set(TParFormat::LeftIndent, 720);
  std::string before0(reinterpret_cast<char*>(doc->Par(0)->Format.Bytes), kParFormatSize);
  // The range runs from behind "fi" to behind "sec" and takes the first paragraph's mark with it,
  // which leaves "fi" and "ond" in one paragraph.
  Delete(*doc, TTextPos{0, 2}, TTextPos{1, 3});
  EXPECT_EQ(AllText(*doc), u"fiond|third");
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), DefaultParFormat.Get(TParFormat::LeftIndent));
  doc->Undo(true);
  EXPECT_EQ(AllText(*doc), u"first|second|third");
  // Undo must bring back the format of the paragraph that went, not just its text.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 720);
  // Deleting everything keeps the story's last paragraph mark.
  Delete(*doc, TTextPos{0, 0}, TTextPos{2, 6});
  EXPECT_EQ(doc->ParCount(), 1);
  // "third" and its mark make six positions, so the range reached the very end of the text. The
  // one position left is the paragraph mark.
  EXPECT_EQ(doc->Par(0)->Length, 1);
}

TEST(Undo, RandomEditsRoundTripByteForByte) {
  auto doc = MakeDoc({u"The quick brown fox", u"jumps over", u"the lazy dog.", u"Pack my box", u"with five dozen"});
  auto snapshot = [&] {
    std::string s;
    for (int i = 0; i < doc->ParCount(); ++i) {
      TPar& p = *doc->Par(i);
      s.append(reinterpret_cast<const char*>(p.Text.Data), static_cast<size_t>(p.Text.Size));
      s.append(reinterpret_cast<const char*>(p.Format.Bytes), kParFormatSize);
      // Length is stored apart from the codes, so a wrong count would not show in the bytes and is
      // added here.
      s += "|" + std::to_string(p.Length) + "\n";
    }
    return s;
  };
  // A bookmark around "over", a bold run and a tab.
  TField* mark = TField::CreateKind(fkBookmark);
  doc->Fields->Add(mark);
  TPar* p1 = doc->Par(1);
  // Clears the codes but not the stored Length, which is counted again once the new content is
  // complete.
  p1->Text.SetSize(0);
  p1->AppendText(u"jumps ");
  // The two field codes name the bookmark by its handle and take no text position. The bold code
  // inside them checks that formats and field codes keep their places next to each other.
  p1->AppendCode(icFieldStart, static_cast<int32_t>(mark->Handle));
  p1->AppendCode(caBold, 1);
  p1->AppendText(u"over");
  p1->AppendCode(icFieldEnd, static_cast<int32_t>(mark->Handle));
  p1->AppendCode(caBold, 0);
  p1->AppendCode(icSpecialChar, scTab);
  p1->AppendCode(icSpecialChar, scContainerBreak);
  p1->Length = CountPositions(p1->Text.Data, p1->Text.Size);
  CanonicalizePar(*p1);
  std::string start = snapshot();
  // A fixed seed, so that a failure comes back with the same sequence of numbers.
  std::mt19937 rng(20261214);
  // Gives 0 to n - 1. The lower bound of 1 keeps the remainder from dividing by zero when n is 0.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
  auto randomPos = [&] {
    int par = pick(doc->ParCount());
    // The offset stays below the length, so a position can be in front of the paragraph mark but
    // not behind it.
    return TTextPos{par, pick(doc->ParLength(par))};
  };
  const char16_t* words[] = {u"a", u"xy", u"word ", u"\r", u"new\rline", u"\t", u" "};
  for (int i = 0; i < 1000; ++i) {
    // Out of ten draws four insert text, three delete, two change a character format and one
    // changes a paragraph format.
    int what = pick(10);
    if (what < 4) {
      // A selection left over from an earlier step would be replaced by the inserted text, so it
      // is dropped first.
      doc->Selection->Reset();
      doc->Caret.Pos = randomPos();
      WideString s = words[pick(7)];
      doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
    } else if (what < 7) {
      TTextPos a = randomPos(), b = randomPos();
      if (CompareTextPos(b, a) < 0) std::swap(a, b);
      // A range over more than two paragraph ends is cut to the rest of its first paragraph, mark
      // included. From paragraph 0 to 3 it becomes the tail of paragraph 0, so that a few
      // deletions do not empty the document.
      if (b.Par - a.Par > 2) b = TTextPos{a.Par, doc->ParLength(a.Par)};
      Delete(*doc, a, b);
    } else if (what < 9) {
      TTextPos a = randomPos(), b = randomPos();
      if (CompareTextPos(b, a) < 0) std::swap(a, b);
      // Fields left undefined keep what the text has; just one attribute is set below.
      TCharFormat f = UndefinedCharFormat;
      int attr = pick(3);
      if (attr == 0) f.Bold = pick(2);
      if (attr == 1) f.Italic = pick(2);
      if (attr == 2) f.Size = 20 + 2 * pick(5);
      // The formatting method records into the operation opened here. The order matters: open,
      // change, take it off the stack, then commit it to the history.
      TOperation* op = doc->BeginOperation(9);
      doc->ApplyCharFormat(TextRange(a.Par, a.Offset, b.Par, b.Offset), f);
      doc->PopOperation();
      doc->CommitOperation(op);
    } else {
      int p = pick(doc->ParCount());
      TOperation* op = doc->BeginOperation(5);
      TParFormat alignment = UndefinedParFormat;
      alignment.Set(TParFormat::Alignment, pick(4));
      // One or two paragraphs, held to the last one of the document.
      int last = std::min(doc->ParCount() - 1, p + pick(2));
      TTextRange pars = TextRange(p, 0, last, doc->ParLength(last));
      doc->FormatParagraphs(nullptr, &pars, &alignment);
      doc->PopOperation();
      doc->CommitOperation(op);
    }
    // An edit that left an operation open would collect the changes of the next one, so this is
    // checked after each step.
    ASSERT_EQ(doc->OperationStack->Count, 0);
  }
  std::string end = snapshot();
  // Without this check a run whose edits changed nothing would pass.
  ASSERT_NE(start, end);
  int32_t stories = doc->StoryCounts[0];
  doc->UndoAll();
  EXPECT_EQ(snapshot(), start);
  // Undo has to bring back the count of the body's paragraphs along with the paragraphs
  // themselves.
  EXPECT_EQ(doc->StoryCounts[0], 5);
  doc->RedoAll();
  EXPECT_EQ(snapshot(), end);
  EXPECT_EQ(doc->StoryCounts[0], stories);
  EXPECT_EQ(doc->FlagStackSize, 0);
}

// Paragraph indexes stay exact through splits, joins, block inserts, moves, sorts, undo and redo,
// whichever paragraph is looked up first and however the paragraph list cuts its blocks; so do
// the field index's ranges, which follow the paragraphs that move.
TEST(Undo, ParagraphIndexesFollowParagraphOperations) {
  // The list's own blocks, and blocks of three paragraphs that split and join all the time.
  for (const int32_t blockLimit : {TParList().BlockLimit, 3}) {
    SCOPED_TRACE(blockLimit);
    auto doc = MakeDoc({u"one", u"two", u"three", u"four", u"five", u"six"});
    // With at most three paragraphs to a block, six paragraphs already need several blocks, and
    // the edits below keep cutting and joining them.
    doc->Paragraphs->BlockLimit = blockLimit;
    std::vector<TField*> marks;
    for (int p : {1, 3, 5}) {
      TField* mark = TField::CreateKind(fkBookmark);
      doc->Fields->Add(mark);
      marks.push_back(mark);
      TPar* par = doc->Par(p);
      TMemory codes;
      AppendInlineCode(codes, icFieldStart, static_cast<int32_t>(mark->Handle));
      // Text takes two bytes per character, so byte 2 lies behind the first letter. The end code
      // goes behind the start code and two more letters, which makes the bookmark run from offset
      // 1 to 3.
      par->Text.Insert(2, codes.Data, codes.Size);
      codes.SetSize(0);
      AppendInlineCode(codes, icFieldEnd, static_cast<int32_t>(mark->Handle));
      par->Text.Insert(2 + kInlineCodeSize + 4, codes.Data, codes.Size);
      // The bytes were changed directly, so the paragraph has to be told before its codes are read
      // again.
      par->TextChanged();
      CanonicalizePar(*par);
    }
    // The field index knows nothing of the codes inserted by hand until this call.
    doc->FieldsChanged();
    auto ranges = [&] {
      std::string s;
      for (TField* f : marks) {
        TTextRange r;
        // A bookmark that is no longer in the text adds nothing to the string, so its loss shows
        // too.
        if (doc->CopyFieldRange(f, r))
          s += std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + "-" +
               std::to_string(r.End.Pos.Par) + "," + std::to_string(r.End.Pos.Offset) + " ";
      }
      return s;
    };
    std::mt19937 rng(4242);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto randomPos = [&] {
      int par = pick(doc->ParCount());
      return TTextPos{par, pick(doc->ParLength(par))};
    };
    // A join before the marks, then a split: they move one paragraph up and back.
    const std::string before = ranges();
    // Joins "o" and "wo" into one paragraph, which moves the marks of paragraphs 3 and 5 up by
    // one.
    Delete(*doc, TTextPos{0, 1}, TTextPos{1, 1});
    Type(*doc, u'x');
    // The typed x lands inside the first bookmark, which grows from 1-3 to 1-4 in paragraph 0.
    EXPECT_EQ(ranges(), "0,1-0,4 2,1-2,3 4,1-4,3 ");
    Type(*doc, u'\r');
    // The break goes behind the x: the first bookmark now runs from paragraph 0 into paragraph 1,
    // and the other two are back in paragraphs 3 and 5.
    EXPECT_EQ(ranges(), "0,1-1,2 3,1-3,3 5,1-5,3 ");
    doc->UndoAll();
    EXPECT_EQ(ranges(), before);
    for (int i = 0; i < 600; ++i) {
      switch (pick(7)) {
        case 0:
        case 1: {
          doc->Selection->Reset();
          doc->Caret.Pos = randomPos();
          const char16_t* texts[] = {u"\r", u"a\rb\rc", u"xy"};
          WideString s = texts[pick(3)];
          doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
          break;
        }
        case 2: {
          TTextPos a = randomPos(), b = randomPos();
          if (CompareTextPos(b, a) < 0) std::swap(a, b);
          Delete(*doc, a, b);
          break;
        }
        case 3:
          doc->Selection->Reset();
          doc->Caret.Pos = randomPos();
          // Moves the caret's paragraph by one place, down for 1 and up for -1.
          doc->DoOperation1(okMoveParagraphs, static_cast<TOpArg>(pick(2) ? 1 : -1));
          break;
        case 4:
          // The sort takes two or three paragraphs. With four in the document, first is 0 or 1 and
          // the last index is at most 3, so the range stays inside.
          if (doc->ParCount() > 3) {
            int first = pick(doc->ParCount() - 2);
            doc->DoOperation3(okSortParagraphs, first, first + 1 + pick(2), pick(2));
          }
          break;
        case 5:
          // At index -1 there is nothing to undo; the redo below likewise needs an entry behind
          // the current one.
          if (doc->HistoryIndex >= 0) doc->Undo(false);
          break;
        default:
          if (doc->HistoryIndex + 1 < doc->History->Count) doc->Redo();
          break;
      }
      ASSERT_EQ(doc->OperationStack->Count, 0);
      // Now and then, so that changes also pile up before the index is brought up to date.
      if (pick(3) == 0) {
        // These ranges come from the index as it followed the edits. FieldsChanged then makes it
        // start afresh, and both answers must be the same.
        const std::string kept = ranges();
        doc->FieldsChanged();
        ASSERT_EQ(kept, ranges()) << "after step " << i;
      }
      // Looked up from a random paragraph on, then all of them.
      const int n = doc->ParCount();
      // Half of the steps skip the lookup, so that several changes can gather before an index is
      // asked for again.
      if (pick(2)) continue;
      // Starts at a random paragraph and wraps around, so that the first lookup after a change can
      // fall into any block.
      for (int k = 0, from = pick(n); k < n; ++k) {
        int j = (from + k) % n;
        ASSERT_EQ(doc->Par(j)->GetIndex(), j) << "after step " << i;
      }
    }
  }
}

TEST(Undo, FormatChangeKeepsTheTextAfterIt) {
  auto doc = MakeDoc({u"bold word here"});
  TOperation* op = doc->BeginOperation(9);
  TCharFormat f = UndefinedCharFormat;
  f.Bold = 1;
  doc->ApplyCharFormat(TextRange(0, 5, 0, 9), f);
  doc->PopOperation();
  doc->CommitOperation(op);
  EXPECT_EQ(CharacterFormat(*doc, 0, 5).Bold, 1);
  EXPECT_EQ(CharacterFormat(*doc, 0, 8).Bold, 1);
  // Offset 9 is the space behind "word"; the format must end exactly where the range did.
  EXPECT_EQ(CharacterFormat(*doc, 0, 9).Bold, DefaultCharFormat.Bold);
  // The current format: common to the selection, or at the caret.
  doc->SelectRange(0, 5, 0, 9, 0);
  EXPECT_EQ(doc->CurrentCharFormat.Bold, 1);
  // The range now begins at the "d" of "bold", so plain and bold text are mixed. Bold has no
  // common value and becomes undefined, while italic is the same throughout and keeps its value.
  doc->SelectRange(0, 3, 0, 9, 0);
  EXPECT_EQ(doc->CurrentCharFormat.Bold, kUndefined32);
  EXPECT_EQ(doc->CurrentCharFormat.Italic, DefaultCharFormat.Italic);
  doc->DropSelection(0);
  doc->Caret.Pos = TTextPos{0, 7};
  // The caret was set directly, so the current format is worked out only when this is called.
  doc->SelectionChanged();
  EXPECT_EQ(doc->CurrentCharFormat.Bold, 1);
  // Deleting the last bold character keeps the text after it plain.
  Delete(*doc, TTextPos{0, 8}, TTextPos{0, 9});
  // The "d" is gone and the space has moved to offset 8. Its plain format must not be lost with
  // the codes around the deleted letter.
  EXPECT_EQ(CharacterFormat(*doc, 0, 8).Bold, DefaultCharFormat.Bold);
  EXPECT_EQ(CharacterFormat(*doc, 0, 7).Bold, 1);
}

TEST(Typing, OneCharacterIntoThreeRangesIsOneUndoStep) {
  auto doc = MakeDoc({u"one two three"});
  doc->Selection->SetCount(3);
  *doc->Selection->Ranges(0) = TextRange(0, 0, 0, 3);
  *doc->Selection->Ranges(1) = TextRange(0, 4, 0, 7);
  *doc->Selection->Ranges(2) = TextRange(0, 8, 0, 13);
  // Removes the three selected words and leaves a bookmark at each place, all as one operation.
  doc->DoOperation0(okBeginMultiRangeTyping);
  EXPECT_EQ(Text(*doc, 0), u"  ");
  EXPECT_EQ(doc->OvertypeMulSel, 1);
  // Three hidden typing-place bookmarks named U+0001 and the range number.
  ASSERT_EQ(doc->Fields->Count, 3);
  std::vector<int32_t> offsets;
  for (int i = 0; i < 3; ++i) {
    TField* f = doc->Fields->Get<TField>(i);
    EXPECT_EQ(f->Code[0], 1);
    EXPECT_EQ(f->Flags, 6u);
    TTextRange r;
    ASSERT_TRUE(doc->CopyFieldRange(f, r));
    offsets.push_back(r.Start.Pos.Offset);
  }
  // The order of the fields in the list is not part of what is tested, so the offsets are sorted
  // before they are compared.
  std::sort(offsets.begin(), offsets.end());
  // Two spaces are left, which gives three places: before, between and behind them.
  EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 2}));
  // Typing at the places is the document window's (tests/docwindow/KeyboardTest.cpp); undoing
  // the step takes the places away and ends the mode.
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"one two three");
  // The mode and its bookmarks belong to the recorded step, so undo has to end both.
  EXPECT_EQ(doc->OvertypeMulSel, 0);
  EXPECT_EQ(doc->Fields->Count, 0);
  doc->Redo();
  EXPECT_EQ(doc->Fields->Count, 3);
}

TEST(Typing, CompositionIsOneUndoStep) {
  auto doc = MakeDoc({u"ab"});
  doc->Caret.Pos = TTextPos{0, 2};
  WideString s1 = u"ni", s2 = u"nihao", s3 = u"\u4F60\u597D";
  doc->SetCompositionText(&s1, false);
  EXPECT_EQ(Text(*doc, 0), u"abni");
  // The new string replaces the earlier "ni" rather than following it, so the text reads "abnihao"
  // and not "abninihao".
  doc->SetCompositionText(&s2, false);
  EXPECT_EQ(Text(*doc, 0), u"abnihao");
  // True ends the composition: the text becomes final, and the three calls together make one
  // history entry.
  doc->SetCompositionText(&s3, true);
  EXPECT_EQ(Text(*doc, 0), u"ab\u4F60\u597D");
  EXPECT_EQ(doc->History->Count, 1);
  EXPECT_FALSE(doc->Composition);
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"ab");
  // A cancelled composition leaves nothing.
  doc->Caret.Pos = TTextPos{0, 2};
  doc->SetCompositionText(&s1, false);
  doc->CancelComposition();
  EXPECT_EQ(Text(*doc, 0), u"ab");
  // The undo above had left an operation to redo. Starting a composition dropped it, and
  // cancelling must not offer the withdrawn text in its place.
  EXPECT_EQ(doc->GetRedoOperationSerial(), 0u);
}

TEST(Typing, ReplacingASelectionAndOvertype) {
  auto doc = MakeDoc({u"hello world"});
  doc->SelectRange(0, 6, 0, 11, 0);
  WideString x = u"X";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
  EXPECT_EQ(Text(*doc, 0), u"hello X");
  // The range that was typed over no longer exists, so the selection has to be empty afterwards.
  EXPECT_TRUE(IsFragmentEmpty(doc->Selection));
  doc->Caret.Pos = TTextPos{0, 0};
  // A global setting, switched on for one insertion. The X then replaces the "h" instead of
  // pushing it along.
  OvertypeMode = 1;
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
  OvertypeMode = 0;
  EXPECT_EQ(Text(*doc, 0), u"Xello X");
  // The overwritten "h" comes back in the same step that removes the X.
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"hello X");
  // CR LF is one break.
  doc->Caret.Pos = TTextPos{0, 5};
  WideString br = u"a\r\nb";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&br));
  // Two characters, CR and LF, make one new paragraph. The text behind the caret moves along into
  // it, after the "b".
  EXPECT_EQ(AllText(*doc), u"helloa|b X");
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  EXPECT_EQ(doc->Caret.Pos.Offset, 1);
}

TEST(Typing, SmartSpacingAfterDeletingAWord) {
  auto doc = MakeDoc({u"one two three"});
  Delete(*doc, TTextPos{0, 4}, TTextPos{0, 7});  // "two"
  EXPECT_EQ(Text(*doc, 0), u"one  three");
  doc->Undo(true);
  TTextPos s{0, 4}, e{0, 7};
  // The option 0x40 adjusts the spaces: the same range that left two spaces above now leaves one.
  // The undo after it must bring back the word and the extra space together.
  doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0x40);
  EXPECT_EQ(Text(*doc, 0), u"one three");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"one two three");
  // Joining two words by deleting the space between them puts one space back.
  auto joined = MakeDoc({u"end start"});
  TTextPos js{0, 3}, je{0, 4};
  joined->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&js), reinterpret_cast<TOpArg>(&je), 0x40);
  EXPECT_EQ(Text(*joined, 0), u"end start");
  // Before closing punctuation all of the white space goes.
  auto punct = MakeDoc({u"word xx ."});
  TTextPos ps{0, 5}, pe{0, 7};
  punct->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&ps), reinterpret_cast<TOpArg>(&pe), 0x40);
  EXPECT_EQ(Text(*punct, 0), u"word.");
}

// ---------------------------------------------------------------------------------------------
// The selection model

namespace {

// "before", a table of rows x cols one-paragraph cells 1440 twips wide (each a row-end
// paragraph after its cells), "after".
std::unique_ptr<TDoc> TableDoc(int rows, int cols) {
  auto doc = MakeDoc({u"before"});
  for (int r = 0; r < rows; ++r) {
    // Goes one step beyond the last column; that extra round makes the paragraph that ends the
    // row.
    for (int c = 0; c <= cols; ++c) {
      TPar* p = CreatePar(doc.get());
      p->Format.Set(TParFormat::InTable, 1);
      if (c < cols) {
        // Row and column are written as one digit each, so a table can have at most ten of either.
        // "cell00" and its cell mark make seven positions, the 7 in the ranges below.
        p->AppendText(u"cell" + std::u16string(1, u'0' + r) + std::u16string(1, u'0' + c));
        p->AppendCode(icCellEnd, 0);
      } else {
        auto* row = new TTableRow();
        for (int i = 0; i < cols; ++i) {
          TTableCell cell;
          // Edges are measured from the left of the row and not from cell to cell: 1440, 2880,
          // 4320.
          cell.RightEdge = 1440 * (i + 1);
          EXPECT_TRUE(row->Format.AddCell(cell));
        }
        doc->TableRowList->Add(row);
        // The row-end code names its row record by handle; the paragraph itself holds nothing
        // else.
        p->AppendCode(icRowEnd, static_cast<int32_t>(row->Handle));
      }
      doc->Paragraphs->Add(p);
    }
  }
  TPar* p = CreatePar(doc.get());
  p->AppendText(u"after");
  p->AppendCode(icSpecialChar, scContainerBreak);
  doc->Paragraphs->Add(p);
  doc->StoryCounts[0] = doc->ParCount();
  return doc;
}

// The paragraph index of a cell: 1 skips "before", and a row takes its cells and the row end. With
// three columns, cell (2,1) is 1 + 2 * 4 + 1 = 10, and a column equal to cols gives the row end,
// so (1,3) is 8.
int CellPar(int cols, int r, int c) { return 1 + r * (cols + 1) + c; }

// Writes ranges as start and end, each as paragraph and offset, with a space between ranges:
// "1,0-2,7 5,0-6,7". The order is that of the fragment.
std::string Ranges(const TCompoundFragment& f) {
  std::string s;
  for (int i = 0; i < f.Count(); ++i) {
    const TTextRange& r = *f.Ranges(i);
    s += (i ? " " : "") + std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + "-" +
         std::to_string(r.End.Pos.Par) + "," + std::to_string(r.End.Pos.Offset);
  }
  return s;
}

}  // namespace

TEST(Selection, RectangularCellBlocksAndWholeRows) {
  auto doc = TableDoc(3, 3);
  // From inside cell (0,0) to inside cell (2,1): three rows of two cells; the merge rule joins
  // the two adjacent cells of each row into one range.
  doc->SelectRange(CellPar(3, 0, 0), 2, CellPar(3, 2, 1), 2, 0);
  EXPECT_EQ(Ranges(*doc->Selection), "1,0-2,7 5,0-6,7 9,0-10,7");
  // Columns 1 and 2 of rows 0 and 1, selected from the right.
  doc->SelectRange(CellPar(3, 1, 2), 1, CellPar(3, 0, 1), 1, 0);
  // The ends were given in reverse, paragraph 7 before paragraph 2. The block is the same as if
  // dragged from its top left corner.
  EXPECT_EQ(Ranges(*doc->Selection), "2,0-3,7 6,0-7,7");
  // Cells of one column in different rows stay separate ranges.
  doc->SelectRange(CellPar(3, 0, 1), 1, CellPar(3, 1, 1), 1, 0);
  EXPECT_EQ(Ranges(*doc->Selection), "2,0-2,7 6,0-6,7");
  // From the text before into the table: whole rows.
  doc->SelectRange(0, 2, CellPar(3, 1, 1), 2, 0);
  // Written out it is "0,2-8,1": the start in the text stays where it was, and the end moves
  // behind the mark of the second row's end paragraph.
  EXPECT_EQ(Ranges(*doc->Selection), "0,2-" + std::to_string(CellPar(3, 1, 3)) + ",1");
  // A range ending at its cell's end grows to the whole cell.
  doc->SelectRange(CellPar(3, 1, 2), 3, CellPar(3, 1, 2), 7, 0);
  // The range began at offset 3, but reaching offset 7 takes in the cell mark, so the start moves
  // back to 0.
  EXPECT_EQ(Ranges(*doc->Selection),
            std::to_string(CellPar(3, 1, 2)) + ",0-" + std::to_string(CellPar(3, 1, 2)) + ",7");
  // Without rectangular blocks the rows are taken whole.
  doc->PushFlag(dsNoRectCells);
  doc->SelectRange(CellPar(3, 0, 0), 2, CellPar(3, 1, 1), 2, 0);
  doc->PopFlag();
  EXPECT_EQ(Ranges(*doc->Selection), "1,0-" + std::to_string(CellPar(3, 1, 3)) + ",1");
}

TEST(Selection, MarksMergingAddingAndInverting) {
  auto doc = MakeDoc({u"aaa", u"bbb", u"ccc", u"one two three"});
  // An end at offset 0 of the next paragraph ends after the previous mark.
  doc->SelectRange(0, 0, 1, 0, 0);
  // "aaa" and its mark take positions 0 to 3, so the end becomes 0,4 and the untouched paragraph 1
  // is not part of the selection.
  EXPECT_EQ(Ranges(*doc->Selection), "0,0-0,4");
  // Two consecutive paragraph ranges merge.
  doc->SaveSelectionBase();
  // Flag 4 adds to the ranges saved just before. Its end at 2,0 becomes 1,4, and the two whole
  // paragraphs then join into one range.
  doc->SelectRange(1, 0, 2, 0, 4);
  EXPECT_EQ(Ranges(*doc->Selection), "0,0-1,4");
  // With flag 4 the new range goes first and the others stay; without it they are dropped.
  doc->SaveSelectionBase();
  doc->SelectRange(3, 4, 3, 7, 4);
  EXPECT_EQ(Ranges(*doc->Selection), "0,0-1,4 3,4-3,7");
  doc->SelectRange(3, 0, 3, 3, 0);
  EXPECT_EQ(Ranges(*doc->Selection), "3,0-3,3");
  // Inverting two words in a paragraph of the edit scope.
  doc->Caret.Pos = TTextPos{3, 0};
  doc->Selection->SetCount(2);
  *doc->Selection->Ranges(0) = TextRange(3, 0, 3, 3);
  *doc->Selection->Ranges(1) = TextRange(3, 8, 3, 13);
  doc->InvertSelection();
  // What was not selected is three whole paragraphs, " two " from 3 to 8, and the last paragraph
  // mark from 13 to 14.
  EXPECT_EQ(Ranges(*doc->Selection), "0,0-2,4 3,3-3,8 3,13-3,14");
  // The anchor stays while the new range holds it.
  doc->SelectRange(3, 2, 3, 9, 0);
  // The anchor is put inside the range by hand. The next range, 2 to 6, still holds offset 5, so
  // it may not be moved to an end.
  doc->Anchor.Pos = TTextPos{3, 5};
  doc->SelectRange(3, 2, 3, 6, 0);
  EXPECT_EQ(doc->Anchor.Pos.Offset, 5);
}

TEST(Selection, FoldedTextIsLeftOut) {
  auto doc = MakeDoc({u"Heading", u"hidden 1", u"hidden 2", u"visible"});
  doc->SetFlag(dsHasWindow, true);  // folds are a view's
  // Both headings have the same level, so folding the first hides what lies between them,
  // paragraphs 1 and 2.
  for (int32_t p : {0, 3}) doc->Par(p)->Format.Set(TParFormat::OutlineLevel, 0);
  doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);
  doc->SelectRange(0, 0, 3, 3, 0);
  // Commands work on Selection, which skips the hidden paragraphs. DisplaySelection runs through
  // them in one piece, since the view shows no gap there.
  EXPECT_EQ(Ranges(*doc->Selection), "0,0-0,8 3,0-3,3");
  EXPECT_EQ(Ranges(*doc->DisplaySelection), "0,0-3,3");
  // A whole-paragraph range before a fold is shown over the fold.
  doc->SelectRange(0, 0, 0, 8, 0);
  // "hidden 2" and its mark make nine positions, so the shown range ends with the last hidden
  // paragraph, while the heading alone was selected.
  EXPECT_EQ(Ranges(*doc->DisplaySelection), "0,0-2,9");
}

TEST(Undo, AFailingMethodLeavesNothingOpen) {
  auto doc = MakeDoc({u"hello world"});
  doc->Caret.Pos = TTextPos{0, 11};
  // Leaves one finished operation in the history, which the failure must not touch.
  TypeText(*doc, u"!");
  int32_t count = doc->History->Count;
  std::string before(reinterpret_cast<const char*>(doc->Par(0)->Text.Data),
                     static_cast<size_t>(doc->Par(0)->Text.Size));
  // Replacing: the deletion is recorded, then the insertion fails after its change.
  // The second spelling restart (the insertion's) fails.
  static int restarts;
  // The hook has no captures, so the counter is static; it is set to zero here because a static
  // keeps its value if the test runs again in one process.
  restarts = 0;
  SetInvalidateSpellingHook([](TDoc&) {
    // The first call belongs to the deletion and passes. Throwing in the second leaves the
    // operation half done, with one part recorded and the next already applied to the text.
    if (++restarts == 2) throw EAbort();
  });
  TTextPos s{0, 0}, e{0, 5};
  WideString text = u"HELLO";
  EXPECT_THROW(doc->DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0,
                                 reinterpret_cast<TOpArg>(&text)),
               EAbort);
  // The hook is global and has to go before the further edits below.
  SetInvalidateSpellingHook(nullptr);
  EXPECT_EQ(Text(*doc, 0), u"hello world!");
  // The visible text could be right while format codes are left over, so the bytes are compared as
  // well.
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(doc->Par(0)->Text.Data), static_cast<size_t>(doc->Par(0)->Text.Size)),
      before);
  EXPECT_EQ(doc->History->Count, count);
  // The exception passed through open operations, pushed flags and the busy count. Anything left
  // open here would keep later edits from being recorded or finished.
  EXPECT_EQ(doc->OperationStack->Count, 0);
  EXPECT_EQ(doc->CurrentOp(), nullptr);
  EXPECT_EQ(doc->FlagStackSize, 0);
  EXPECT_EQ(DocBusyCount(), 0);
  EXPECT_EQ(doc->InDispatcher, 0);
  // The document goes on working.
  doc->DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0,
                    reinterpret_cast<TOpArg>(&text));
  EXPECT_EQ(Text(*doc, 0), u"HELLO world!");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"hello world!");
}

TEST(Typing, FallbackFontAndBackToTheStartingFont) {
  // Called before the font lookup, which needs the list of installed fonts.
  FontManager();
  TRegFont* sans = FindInstalledFont(u"Liberation Sans", 0);
  // The test depends on the machine: this font has to be installed, and so does another one that
  // has a glyph for the Braille character used below.
  ASSERT_TRUE(sans);
  auto doc = MakeDoc({u""});
  TOperation* op = doc->BeginOperation(15);
  doc->TypingFormat = DefaultCharFormat;
  // The insertion starts from this format, so "a" and "b" show whether typing returns to its font.
  doc->TypingFormat.Font = FontHandle(sans);
  doc->InsertString(u"a\u2801b", TTextPos{0, 0}, 0);
  doc->PopOperation();
  doc->CommitOperation(op);
  int32_t fb = CharacterFormat(*doc, 0, 1).Font;
  // The Braille character alone changes its font. The letter after it must not inherit the
  // fallback, which would otherwise spread through the rest of the text.
  EXPECT_NE(fb, FontHandle(sans));
  EXPECT_TRUE(FontHasGlyph(FontOfHandle(fb), 0x2801));
  EXPECT_EQ(CharacterFormat(*doc, 0, 0).Font, FontHandle(sans));
  EXPECT_EQ(CharacterFormat(*doc, 0, 2).Font, FontHandle(sans));
}

TEST(Typing, TypingOverAWordAndOverOneCell) {
  auto doc = MakeDoc({u"a bold word"});
  TOperation* op = doc->BeginOperation(9);
  TCharFormat bold = UndefinedCharFormat;
  bold.Bold = 1;
  // Bold and highlight are set on "bold" only, so that the typed letter can take them from nowhere
  // else.
  bold.BackColor = 0x00FFFF;
  doc->ApplyCharFormat(TextRange(0, 2, 0, 6), bold);
  doc->PopOperation();
  doc->CommitOperation(op);
  doc->SelectRange(0, 2, 0, 6, 0);
  WideString x = u"x";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
  EXPECT_EQ(Text(*doc, 0), u"a x word");
  EXPECT_EQ(CharacterFormat(*doc, 0, 2).Bold, 1);  // the replaced word's format
  EXPECT_EQ(CharacterFormat(*doc, 0, 2).BackColor, 0x00FFFF);  // and the highlight all of it had
  EXPECT_EQ(CharacterFormat(*doc, 0, 3).Bold, DefaultCharFormat.Bold);
  // A selection only partly highlighted types without highlight.
  doc->SelectRange(0, 0, 0, 3, 0);
  // The range 0 to 3 holds "a", a space and the highlighted "x".
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
  EXPECT_EQ(Text(*doc, 0), u"x word");
  // The highlight was not common to all three characters, so the new one gets the automatic
  // colour.
  EXPECT_EQ(CharacterFormat(*doc, 0, 0).BackColor, kAutoColor);
}

TEST(Selection, TypingIntoOneSelectedCellKeepsTheCell) {
  auto doc = TableDoc(1, 2);
  int cell = CellPar(2, 0, 0);
  // Offsets 0 to 7 cover the six letters and the cell mark, so the whole cell is selected.
  doc->SelectRange(cell, 0, cell, 7, 0);
  WideString x = u"x";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
  // The text is replaced but the mark stays. Without it this cell would run into the next one and
  // the row would have fewer cells than its record describes.
  EXPECT_EQ(doc->ParLength(cell), 2);  // "x" and the cell mark
  EXPECT_EQ(Text(*doc, cell), u"x");
  EXPECT_EQ(Text(*doc, cell + 1), u"cell01");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, cell), u"cell00");
}

TEST(Dispatcher, CaptionsOfKinds) {
  // a3 is the operation's third argument, which can change the caption: okReapplyStyles is "format
  // paragraph" with 0 and "font format" with 1. Kind 200 has no entry and falls back to caption 0.
  struct Case {
    uint8_t kind;
    TOpArg a3;
    uint8_t caption;
    const char16_t* text;
  } cases[] = {
      {okFormatFont, 0, 9, u"font format"},
      {okReapplyStyles, 0, 5, u"format paragraph"},
      {okReapplyStyles, 1, 9, u"font format"},
      {okStepParagraphs, 6, 57, u"Lists"},
      {okStepParagraphs, 2, 5, u"format paragraph"},
      {okChangeCaseOrLayout, 1, 29, u"upper case"},
      {okChangeCaseOrLayout, 0, 28, u"convert between keyboard layouts"},
      {okReplaceText, 0, 20, u"delete text"},
      {okInsertString, 0, 15, u"text input"},
      {okSortTableRows, 0, 61, u"format table"},
      {okFormatDropCaps, 0, 67, u"drop caps"},
      {okFormatStyleList, 0, 7, u"apply style"},
      {200, 0, 0, u"operation"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OperationKindCaption(c.kind, 0, c.a3), c.caption) << int(c.kind);
    EXPECT_EQ(OperationCaptionText(c.caption), c.text) << int(c.kind);
  }
  // Every caption number below the count must have a text, including those that no case above
  // uses.
  for (int i = 0; i < kOperationCaptionCount; ++i)
    EXPECT_FALSE(OperationCaptionText(static_cast<uint8_t>(i)).empty()) << i;
  // A kind beyond the table and a stub method leave the history untouched.
  auto doc = MakeDoc({u"x"});
  doc->DoOperation0(200);
  doc->DoOperation1(okApplyList, 0);
  EXPECT_EQ(doc->History->Count, 0);
  // An operation that does nothing still has to leave the busy count balanced.
  EXPECT_EQ(DocBusyCount(), 0);
}

TEST(Dispatcher, DuplicateParagraphsAfterASortAreOffered) {
  auto doc = MakeDoc({u"apple", u"apple", u"pear", u"plum", u"plum"});
  std::string asked;
  // Answers the question in place of a user and keeps its text, so that the test can check both
  // the question and what Yes does.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    asked = text;
    return static_cast<int>(mrYes);
  });
  doc->SelectDuplicateParagraphs(0, 4);
  // The hook refers to a local string, so it must be removed before the test ends.
  SetMessageDlgHook(nullptr);
  EXPECT_NE(asked.find("identical text"), std::string::npos);
  // The first paragraph of each group of equal ones is left out, so deleting the selection would
  // keep one of each. "apple" with its mark ends at 6, "plum" at 5.
  EXPECT_EQ(Ranges(*doc->Selection), "1,0-1,6 4,0-4,5");
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
}

TEST(Undo, DeletingNextToABookmarkKeepsItsCodes) {
  auto doc = MakeDoc({u"one two"});
  TField* mark = TField::CreateKind(fkBookmark);
  doc->Fields->Add(mark);
  TPar* p = doc->Par(0);
  p->Text.SetSize(0);
  p->AppendText(u"one ");
  p->AppendCode(icFieldStart, static_cast<int32_t>(mark->Handle));
  // The bookmark is empty: both codes stand at offset 4, exactly where the deletion starts.
  p->AppendCode(icFieldEnd, static_cast<int32_t>(mark->Handle));
  p->AppendText(u"two");
  p->AppendCode(icSpecialChar, scContainerBreak);
  // Seven letters and spaces and the mark. The field codes hold no position, so they are not
  // counted.
  p->Length = 8;
  CanonicalizePar(*p);
  std::string before(reinterpret_cast<const char*>(p->Text.Data), static_cast<size_t>(p->Text.Size));
  Delete(*doc, TTextPos{0, 4}, TTextPos{0, 7});
  TTextRange r;
  // The codes lie at the edge of the deleted range and must survive it; the bookmark would
  // otherwise vanish with the word behind it.
  ASSERT_TRUE(doc->CopyFieldRange(mark, r));
  EXPECT_EQ(r.Start.Pos.Offset, 4);
  doc->Caret.Pos = TTextPos{0, 4};
  TypeText(*doc, u"2");
  EXPECT_EQ(Text(*doc, 0), u"one 2");
  ASSERT_TRUE(doc->CopyFieldRange(mark, r));
  EXPECT_EQ(r.Start.Pos.Offset, 4);  // the typed text follows the bookmark
  doc->UndoAll();
  // The paragraph pointer was taken before the edits, so undo has to restore this very paragraph
  // and not put another in its place.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->Text.Data), static_cast<size_t>(p->Text.Size)), before);
}

TEST(Typing, FastNavigationMarksOverTheSelection) {
  auto doc = MakeDoc({u"alpha beta gamma"});
  doc->Selection->SetCount(2);
  *doc->Selection->Ranges(0) = TextRange(0, 0, 0, 5);
  *doc->Selection->Ranges(1) = TextRange(0, 11, 0, 16);
  doc->CaptionOverride = 66;
  // The argument 3 picks the slot. Each selected range becomes a bookmark, numbered from 1.
  doc->DoOperation1(okSetFastNavMarks, 3);
  ASSERT_EQ(doc->Fields->Count, 2);
  EXPECT_EQ(doc->Fields->Get<TField>(0)->Code, u"__fastnav1");
  EXPECT_EQ(doc->Fields->Get<TField>(1)->Code, u"__fastnav2");
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(doc->Fields->Get<TField>(1), r));
  EXPECT_EQ(r.Start.Pos.Offset, 11);
  EXPECT_EQ(r.End.Pos.Offset, 16);
  // The slot belongs to no single document, so it notes which document its marks are in.
  EXPECT_EQ(GetFastNavSlot(3)->Doc, doc.get());
  EXPECT_EQ(GetFastNavSlot(3)->Marks->Count, 2);
  // The operation adds bookmark codes only, and it has to say so although the paragraphs' bytes
  // did change.
  EXPECT_TRUE(doc->UndoOperation()->LeavesTextUnchanged());
  EXPECT_EQ(Text(*doc, 0), u"alpha beta gamma");
  doc->Undo(true);
  EXPECT_EQ(doc->Fields->Count, 0);
  // The slot outlives this document, so its pointers are cleared before the document and its
  // fields are destroyed.
  GetFastNavSlot(3)->Doc = nullptr;
  GetFastNavSlot(3)->Marks->Clear();
}

TEST(Undo, LinkedOperationsOfTwoDocumentsUndoTogether) {
  auto source = MakeDoc({u"moved text"});
  auto target = MakeDoc({u"here: "});
  Delete(*source, TTextPos{0, 0}, TTextPos{0, 6});
  target->Caret.Pos = TTextPos{0, 6};
  WideString moved = u"moved ";
  target->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&moved));
  // Moving text between documents takes a deletion in one and an insertion in the other. The link
  // lets undo or redo on either side run both.
  TOperation::Link(target->UndoOperation(), source->UndoOperation());
  // Names the document that leads after an undo, and the next line the one that leads after a
  // redo; the checks of LeadingDocument below follow from these two.
  target->UndoOperation()->NotedAfterUndo = source.get();
  source->UndoOperation()->NotedAfterRedo = target.get();
  target->Undo(true);
  EXPECT_EQ(Text(*target, 0), u"here: ");
  EXPECT_EQ(Text(*source, 0), u"moved text");
  EXPECT_EQ(LeadingDocument, source.get());
  // The redo is started from the other document than the undo, and both halves still run.
  source->Redo();
  EXPECT_EQ(Text(*source, 0), u"text");
  EXPECT_EQ(Text(*target, 0), u"here: moved ");
  EXPECT_EQ(LeadingDocument, target.get());
  // Destroying one side clears the partner's link.
  source.reset();
  // The partner went with its document, so a link left in place would point to freed memory at the
  // next undo.
  EXPECT_EQ(target->UndoOperation()->Linked, nullptr);
  // Set back because it still points at the target, which is destroyed when the test ends.
  LeadingDocument = nullptr;
}

TEST(Dispatcher, PositionsOutsideTheDocumentChangeNothing) {
  auto doc = MakeDoc({u"abc"});
  // The document has one paragraph, so index 99 does not exist. The position back is in an
  // existing paragraph but at a negative offset.
  TTextPos far{99, 0}, farEnd{99, 5}, back{0, -3};
  WideString text = u"x";
  doc->DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&far), reinterpret_cast<TOpArg>(&farEnd), 0,
                    reinterpret_cast<TOpArg>(&text));
  doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&far), reinterpret_cast<TOpArg>(&farEnd), 0);
  doc->DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&back), reinterpret_cast<TOpArg>(&back), 0,
                    reinterpret_cast<TOpArg>(&text));
  doc->Caret.Pos = far;
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  EXPECT_EQ(AllText(*doc), u"abc");
  // A call with no valid place must not leave an empty step behind that undo would stop at.
  EXPECT_EQ(doc->History->Count, 0);
  TTextPos neg{0, -3}, two{0, 2};
  // With one end inside the text the range is cut to it: -3 becomes 0, and "ab" is deleted.
  Delete(*doc, neg, two);
  EXPECT_EQ(Text(*doc, 0), u"c");
  EXPECT_EQ(doc->ParLength(0), 2);
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"abc");
  // Reversed ends are put in order.
  TTextPos s{0, 2}, e{0, 0};
  doc->Caret.Pos = TTextPos{0, 0};
  // From 2 to 0 counts as 0 to 2 and deletes the same two letters.
  Delete(*doc, s, e);
  EXPECT_EQ(Text(*doc, 0), u"c");
}

TEST(Undo, TypedAndDeletedCharactersNeverGroup) {
  auto doc = MakeDoc({u"xyz"});
  doc->Caret.Pos = TTextPos{0, 3};
  TypeText(*doc, u"ab");
  // Two characters deleted by key, marked as the delete command marks them.
  for (int i = 0; i < 2; ++i) {
    // The last character before the mark. "xyzab" and its mark have length 6, which gives 4 for
    // "b"; the next round gives 3 for "a".
    int32_t at = doc->ParLength(0) - 2;
    Delete(*doc, TTextPos{0, at}, TTextPos{0, at + 1});
    // The deletion bit keeps these apart from typed characters. Without it the four neighbouring
    // word characters could undo as one group, and nothing would seem to happen.
    doc->MarkLastOperation(ofWordChar | ofDeletion);
  }
  EXPECT_EQ(Text(*doc, 0), u"xyz");
  doc->Undo(true);
  // The two deletions group with each other, so one undo brings back both letters and the next
  // removes the typing.
  EXPECT_EQ(Text(*doc, 0), u"xyzab");
  doc->Undo(true);
  EXPECT_EQ(Text(*doc, 0), u"xyz");
}

TEST(SubOps, SwapsRestoreTheirStateWhenRunTwice) {
  auto doc = MakeDoc({u"alpha", u"beta", u"gamma"});
  TField* field = TField::CreateType(ftPageRef);
  field->Code = u"PAGEREF one";
  doc->Fields->Add(field);
  TPar* p2 = doc->Par(2);
  p2->Text.SetSize(0);
  p2->AppendText(u"gam");
  // The line break stands at offset 3, where the code replacement below expects a special
  // character.
  p2->AppendCode(icSpecialChar, scLineBreak);
  p2->AppendText(u"ma");
  p2->AppendCode(icSpecialChar, scContainerBreak);
  CanonicalizePar(*p2);
  auto state = [&] {
    // The paragraphs' bytes do not show a change of the field record, so its type and code are
    // added to the state.
    std::string s = std::to_string(field->Type) + ":" + std::string(field->Code.begin(), field->Code.end()) + "|";
    for (int i = 0; i < doc->ParCount(); ++i)
      s.append(reinterpret_cast<const char*>(doc->Par(i)->Text.Data), static_cast<size_t>(doc->Par(i)->Text.Size));
    return s;
  };
  // Two characters are replaced by two, "lp" by "LP", so the positions behind them stay the same.
  auto fast = std::make_unique<TFastReplaceOp>();
  fast->Par = 0;
  fast->Offset = 1;
  fast->Text = u"LP";
  auto code = std::make_unique<TFastReplaceOp2>();
  // Points at the line break of paragraph 2. Exchanging turns it into a cell end, as the check of
  // CharAt below shows.
  code->Par = 2;
  code->Offset = 3;
  code->State = 4;
  auto edit = std::make_unique<TEditFieldOp>();
  edit->Field = field;
  edit->Code = u"PAGEREF two";
  // Unlike the edit before it, this one changes the type of the field together with its code.
  auto props = std::make_unique<TChgFldPropsOp>();
  props->Field = field;
  props->Type = ftHyperlink;
  props->Code = u"HYPERLINK x";
  auto sort = std::make_unique<TSortParsOp>();
  sort->First = 0;
  sort->Last = 2;
  sort->Pairs = AcquireList();
  // Two swaps, (0 2) and (1 2), which do not commute. A second run has to take them backwards:
  // from gamma alpha beta, (1 2) gives gamma beta alpha and (0 2) then alpha beta gamma. In the
  // first order it would end at beta gamma alpha.
  for (int v : {0, 2, 1, 2}) sort->Pairs->Add(static_cast<TListItem>(v));
  auto move = std::make_unique<TMoveParsOp>();
  move->Source = 0;
  move->Count = 2;
  move->Dest = 1;
  auto page = std::make_unique<TChgPageParamsOp>();
  TPageParams landscape = doc->Sections->Get<TSection>(0)->Page;
  landscape.Landscape = 1;
  // The new page is the old one turned on its side, so the state changes as long as width and
  // height differ.
  std::swap(landscape.Width, landscape.Height);
  page->Add(doc->Sections->Get<TSection>(0), landscape);
  auto pageState = [&] {
    const TPageParams& pp = doc->Sections->Get<TSection>(0)->Page;
    return std::to_string(pp.Width) + "x" + std::to_string(pp.Height);
  };
  std::string portrait = pageState();
  page->Doc = doc.get();
  // The page size is not part of state(), so this operation is checked here by itself and left out
  // of the list below.
  page->Exchange();
  EXPECT_NE(pageState(), portrait);
  page->Exchange();
  EXPECT_EQ(pageState(), portrait);
  TSubOp* ops[] = {fast.get(), code.get(), edit.get(), props.get(), sort.get(), move.get()};
  for (TSubOp* op : ops) {
    op->Doc = doc.get();
    std::string before = state();
    // Exchange swaps what the operation holds with what the document has. One method therefore
    // serves undo and redo, and running it twice must change nothing.
    op->Exchange();
    EXPECT_NE(state(), before) << typeid(*op).name();
    op->Exchange();
    EXPECT_EQ(state(), before) << typeid(*op).name();
  }
  // After an even number of runs the operation holds the new value again, so a third run applies
  // it.
  fast->Exchange();
  EXPECT_EQ(Text(*doc, 0), u"aLPha");
  code->Exchange();
  EXPECT_EQ(doc->CharAt(2, 3), PlainCharOfCode(icCellEnd, 0));
  sort->Exchange();
  // (0 2) then (1 2): alpha beta gamma -> gamma beta alpha -> gamma alpha beta.
  EXPECT_EQ(AllText(*doc), u"gam" + std::u16string(1, PlainCharOfCode(icCellEnd, 0)) + u"ma|aLPha|beta");
}

// ---------------------------------------------------------------------------------------------
// Sub-operations of tabs, styles, list levels and sections, each recorded as one operation:
// apply, undo to the exact bytes of the start, redo to the exact bytes of the change.

namespace {

// Runs a sub-operation as one recorded operation, as an editing method inside the dispatcher
// would. A style-list change gets the nested operation its creator opens.
void Record(TDoc& doc, TSubOp* subop) {
  TOperation* op = doc.BeginOperation(0);
  // Opened after the outer operation, so it lies on top of the stack while the styles are applied
  // again. Only one operation is taken off below; the nested one has to be closed while the
  // sub-operation runs.
  if (auto* styles = dynamic_cast<TFmtStyleListOp*>(subop)) styles->Nested.reset(doc.BeginOperation(0));
  subop->Doc = &doc;
  // Runs and records the change, which needs Doc to be set first.
  subop->Execute();
  doc.PopOperation();
  doc.FinishOperation();
  // Committed last, after the operation is off the stack and finished, so that the history
  // receives a complete step.
  doc.CommitOperation(op);
}

// A document of three paragraphs in two sections (the first paragraph ends the first one).
std::unique_ptr<TDoc> TwoSectionDoc() {
  auto doc = MakeDoc({u"one", u"two", u"three"});
  auto* first = new TSection(doc.get());
  // Goes in front of the section the document already has. That one stays last and now covers
  // paragraphs 1 and 2.
  doc->Sections->Insert(0, reinterpret_cast<TListItem>(first));
  TPar* p = doc->Par(0);
  // The paragraph mark is the last code, so cutting one code off the end removes just that. Length
  // is lowered by hand, since changing the bytes does not adjust it, and appending the break
  // counts it up again.
  p->Text.SetSize(p->Text.Size - kInlineCodeSize);  // the section break replaces the mark
  --p->Length;
  p->AppendCode(icSectionBreak, static_cast<int32_t>(first->Handle));
  first->BreakKind = 1;
  // The sections were changed directly, so their paragraph ranges are marked as out of date and
  // then computed before anything reads them.
  doc->SetFlag(dsSectionRangesStale, true);
  doc->UpdateSectionRanges();
  doc->Styles->EnsureDefaultStyle();
  return doc;
}

}  // namespace

TEST(SubOps, RecordedSwapsUndoAndRedoByteForByte) {
  TTabTable stops;
  stops.AddTabStop(1440, tabRight, tlDots);
  const int32_t tabs = TabManager()->Intern(stops);
  TAutoList list;
  std::vector<std::unique_ptr<TField>> containers;
  // Six header and footer fields that the test owns. The sections point at them without owning
  // them.
  for (int i = 0; i < 6; ++i) containers.emplace_back(TField::CreateKind(fkHeaderFooter));
  TSection donor(nullptr);
  donor.Columns.Count = 3;
  donor.BreakKind = 2;
  donor.Page.Width += 1000;
  donor.HeaderFooter[2] = containers[2].get();
  // Copied because exchanging sections gives the donor the document's page, after which donor.Page
  // could no longer serve for the comparison.
  const TPageParams donorPage = donor.Page;
  auto hasDonorSettings = [&](TDoc& d) {
    // FirstPar says where the section stands and is not a setting, so it must remain 0 when
    // everything else comes from the donor.
    TSection* a = d.Sections->Get<TSection>(0);
    return a->Columns.Count == 3 && a->BreakKind == 2 && a->Page == donorPage &&
           a->HeaderFooter[2] == containers[2].get() && a->FirstPar == 0;
  };

  struct Case {
    const char* name;
    // Records the change; returns a check of the changed state.
    std::function<std::function<bool()>(TDoc&)> apply;
  } cases[] = {
      {"tabs",
       [&](TDoc& d) {
         // Touches paragraphs 0 and 1, so the third must keep its own tab table. The default
         // interval, in contrast, belongs to the document.
         d.SelectRange(0, 1, 1, 2, 0);
         d.DoOperation2(okFormatTabs, 360, tabs);
         return std::function<bool()>([&d, tabs] {
           return d.DefaultTabInterval == 360 && d.Par(0)->Format.Get(TParFormat::TabTable) == tabs &&
                  d.Par(1)->Format.Get(TParFormat::TabTable) == tabs &&
                  d.Par(2)->Format.Get(TParFormat::TabTable) != tabs;
         });
       }},
      {"style list",
       [&](TDoc& d) {
         auto* op = new TFmtStyleListOp();
         op->Info = std::make_unique<TFormatStyleListInfo>();
         TStyleList& styles = *op->Info->Styles;
         styles.Assign(*d.Styles);
         // Each copied style notes its index in the document's list, which tells the operation
         // later which old style it replaces.
         for (int i = 0; i < styles.StyleCount(); ++i) styles.StyleAt(i)->IndexScratch = i;
         styles.StyleAt(0)->CharFormat.Size = 30;
         // Added after the numbering, so this style has no counterpart in the old list.
         TStyle* added = styles.AddNewStyle(styles.StyleAt(0));
         added->Name = u"Added";
         op->Info->AddName(u"Added");
         Record(d, op);
         return std::function<bool()>([&d] {
           return d.Styles->IndexOfName(u"Added") >= 0 && d.Styles->StyleAt(0)->CharFormat.Size == 30 &&
                  d.Styles->OwnerDoc == &d && d.CurrentOp() == nullptr;
         });
       }},
      {"list level",
       [&](TDoc& d) {
         auto* op = new TFmtListLevelOp();
         op->Level = &list.Levels[2];
         // Held carries the new level settings until the operation runs and swaps them with those
         // of the level. The level is in a list of the test's own, which is why ModelState is
         // given that list.
         op->Held.ParFormat.Set(TParFormat::LeftIndent, 720);
         op->Held.NumberText = u"(\x02)";
         Record(d, op);
         return std::function<bool()>([&] {
           return list.Levels[2].ParFormat.Get(TParFormat::LeftIndent) == 720 && list.Levels[2].NumberText == u"(\x02)";
         });
       }},
      {"section format",
       [&](TDoc& d) {
         auto* op = new TFmtSectOp();
         TColumnSettings two;
         two.Count = 2;
         // Two columns and break kind 0 for the second section.
         op->Add(d.Sections->Get<TSection>(1), TSectFormat{two, 0});
         Record(d, op);
         return std::function<bool()>([&d] {
           return d.Sections->Get<TSection>(1)->Columns.Count == 2 && d.Sections->Get<TSection>(1)->BreakKind == 0;
         });
       }},
      {"exchange sections",
       [&](TDoc& d) {
         auto* op = new TExchSectFmtOp();
         op->A = d.Sections->Get<TSection>(0);
         op->B = &donor;
         Record(d, op);
         // An exchange works both ways: the donor must now have the document's single column and
         // no header.
         return std::function<bool()>(
             [&] { return hasDonorSettings(d) && donor.Columns.Count == 1 && !donor.HeaderFooter[2]; });
       }},
      {"assign section",
       [&](TDoc& d) {
         auto* op = new TAssignSectOp();
         op->Target = d.Sections->Get<TSection>(0);
         op->Source = &donor;
         Record(d, op);
         // Assigning copies, so the donor keeps its three columns. This is the difference from the
         // exchange above.
         return std::function<bool()>([&] { return hasDonorSettings(d) && donor.Columns.Count == 3; });
       }},
      {"section headers",
       [&](TDoc& d) {
         auto* op = new TChgSectHeadersOp();
         op->Section = d.Sections->Get<TSection>(1);
         // The fields go in backwards, field 5 into slot 0, so that a slot filled from the wrong
         // place shows.
         for (int i = 0; i < 6; ++i) op->HeaderFooter[i] = containers[static_cast<size_t>(5 - i)].get();
         Record(d, op);
         return std::function<bool()>([&] {
           TSection* s = d.Sections->Get<TSection>(1);
           return s->HeaderFooter[0] == containers[5].get() && s->HeaderFooter[5] == containers[0].get();
         });
       }},
      {"section break",
       [&](TDoc& d) {
         auto* op = new TChgSectBreakOp();
         // The section is found through the paragraph that ends it, here paragraph 0.
         op->Par = 0;
         op->Kind = 3;
         Record(d, op);
         return std::function<bool()>([&d] { return d.Sections->Get<TSection>(0)->BreakKind == 3; });
       }},
  };
  for (Case& c : cases) {
    // The list is shared by the cases, while the document is new in each, so the levels are reset
    // before the start is recorded.
    for (TListLevel& level : list.Levels) level = TListLevel{};
    auto doc = TwoSectionDoc();
    const std::string start = ModelState(*doc, &list);
    auto changed = c.apply(*doc);
    const std::string after = ModelState(*doc, &list);
    // (Byte strings compared as booleans: a difference would print kilobytes of zeros.)
    EXPECT_TRUE(changed()) << c.name;
    EXPECT_FALSE(after == start) << c.name;
    // However many sub-operations a change needs, it has to be one step for the user.
    ASSERT_EQ(doc->History->Count, 1) << c.name;
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, &list) == start) << c.name;
    doc->Redo();
    EXPECT_TRUE(ModelState(*doc, &list) == after) << c.name;
    EXPECT_TRUE(changed()) << c.name;
    // Undoing after the redo checks that the swaps can be repeated. It also gives the donor its
    // own settings back, which the next case relies on.
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, &list) == start) << c.name;
    // Nothing may point at the test's own records when the document goes.
    for (int i = 0; i < doc->Sections->Count; ++i)
      for (TField*& f : doc->Sections->Get<TSection>(i)->HeaderFooter) f = nullptr;
  }
}

TEST(SubOps, StyleListReappliesRenamedAndRemovedStyles) {
  // A style without a counterpart maps to its base's; re-application goes through the nested
  // operation, which undo and redo replay with the list swap. What the definitions change
  // reaches the text; the paragraphs' own formatting stays.
  auto doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Mine\" id=-1 base=0 next=1 char{Bold=1}\n"
      "style 2 \"Other\" id=-1 base=0 next=2 char{Size=30}\n"
      "par 0 format{Style=2} {Size=30}\"a\"{Italic=1}\"b\"{containerbreak}\n"
      "par 1 format{Style=1} {Bold=1}\"c\"{Italic=1}\"d\"{containerbreak}\n",
      true);
  const std::string start = ModelState(*doc, nullptr);
  auto* op = new TFmtStyleListOp();
  op->Info = std::make_unique<TFormatStyleListInfo>();
  TStyleList& styles = *op->Info->Styles;
  styles.Assign(*doc->Styles);
  // Must come before the deletion below. "Other" then moves from index 1 + 1 to 1 but still
  // carries 2, the index its paragraphs use.
  for (int i = 0; i < styles.StyleCount(); ++i) styles.StyleAt(i)->IndexScratch = i;
  styles.StyleAt(2)->Name = u"Renamed";
  // Both the name and the size change, so the paragraph can be matched by the noted index and not
  // by name.
  styles.StyleAt(2)->CharFormat.Size = 36;
  styles.DeleteStyle(1);
  op->Info->AddName(u"Other");
  Record(*doc, op);
  EXPECT_LT(doc->Styles->IndexOfName(u"Mine"), 0);
  EXPECT_EQ(doc->CurrentOp(), nullptr);
  // The removed style's paragraph is Normal and no longer bold, the renamed style's paragraph
  // takes the new size; both keep their italic.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), 0);
  // Bold came from the removed style and goes with it; italic was set on the text itself and
  // stays.
  EXPECT_EQ(DumpParText(*doc->Par(1)), R"("c"{Italic=1}"d"{containerbreak})");
  // Deleting style 1 moved the renamed style down, so the paragraph's number changes from 2 to 1
  // though its style is the same.
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 1);
  EXPECT_EQ(DumpParText(*doc->Par(0)), R"({Size=36}"a"{Italic=1}"b"{containerbreak})");
  const std::string after = ModelState(*doc, nullptr);
  doc->Undo(true);
  EXPECT_TRUE(ModelState(*doc, nullptr) == start);
  doc->Redo();
  EXPECT_TRUE(ModelState(*doc, nullptr) == after);
}

TEST(Dispatcher, OperationsAndSelectingForgetNavigationMemory) {
  auto doc = MakeDoc({u"one two"});
  TField mark;
  auto remember = [&] {
    // Only the address of this field is compared; the field is not in the document.
    doc->LastBookmarkField = &mark;
    doc->NavigationText = u"x";
  };
  remember();
  doc->SelectRange(0, 0, 0, 3, 0);
  EXPECT_EQ(doc->LastBookmarkField, nullptr);
  EXPECT_TRUE(doc->NavigationText.empty());
  // A caller that shows a visited item keeps the memory.
  remember();
  // The flag holds for the selection made before it is popped, so the memory set just above is
  // still there afterwards.
  doc->PushFlag(dsKeepNavigation);
  doc->SelectRange(0, 4, 0, 7, 0);
  doc->PopFlag();
  EXPECT_EQ(doc->LastBookmarkField, &mark);
  // Every operation forgets the navigation memory, the fast-navigation jump origin and the
  // saved scroll position (without scrolling back).
  GetDocDispatcher().JumpOriginDoc = doc.get();
  doc->SavedScroll[0] = 0;
  doc->SavedScroll[1] = 500;
  WideString s = u"!";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
  EXPECT_EQ(doc->LastBookmarkField, nullptr);
  EXPECT_EQ(GetDocDispatcher().JumpOriginDoc, nullptr);
  // -1 means that no scroll position is kept.
  EXPECT_EQ(doc->SavedScroll[1], -1);
}

TEST(SubOps, ShapeSelectionRecordedAtTheStartComesBackOnUndo) {
  auto doc = MakeDoc({u"a"});
  TShape first, second;
  doc->SelectedObjects->Add(&first);
  TOperation* op = doc->BeginOperation(0);
  // Recorded without running, as a shape operation does before it changes the selection.
  auto* rec = new TSelShapesOp();
  rec->Doc = doc.get();
  rec->Shapes = AcquireList();
  // A copy is needed, since the selection list itself is changed a few lines below.
  rec->Shapes->Assign(*doc->SelectedObjects);
  // Adds the sub-operation without running it. It holds the old selection, so the swap at undo
  // puts that back.
  doc->AddSubOp(rec);
  doc->SelectedObjects->Clear();
  doc->SelectedObjects->Add(&second);
  doc->PopOperation();
  doc->FinishOperation();
  doc->CommitOperation(op);
  doc->Undo(true);
  ASSERT_EQ(doc->SelectedObjects->Count, 1);
  EXPECT_EQ(doc->SelectedObjects->Get<TShape>(0), &first);
  EXPECT_EQ(doc->ShapeSelectionChanged, 1);
  // The shapes are locals and are destroyed before the document, so its list must not go on
  // pointing at them.
  doc->SelectedObjects->Clear();
}
