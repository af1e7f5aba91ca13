// Moving and copying ranges inside a document (operation kind 18): the text and formatting at
// both ends, and one undo step that gives back the document byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "docwindow/Clipboard.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Objects.h"
#include "document/Fonts.h"
#include "document/Par.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/ShellHelpers.h"
#include "files/Templates.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "tests/support/DocText.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

namespace {

// Set in the flags, this makes the operation take the source away. With the bit clear, the source
// stays and the same call is a copy.
constexpr uint32_t kMove = 0x2000;

// In the expected strings "|" ends one paragraph and starts the next, \x04 is a cell end, \x05 a
// row end and \x10 a note mark.
std::string Text(TDoc& doc) { return BodyText(doc); }

// The operation takes its arguments as integers, so the positions travel as addresses. source and
// target are by-value parameters and stay alive until DoOperation returns. With a null ranges the
// source range is what moves. Callers that pass ranges give an empty source.
void MoveCopy(TDoc& doc, TTextRange source, TTextPos target, uint32_t flags, TCompoundFragment* ranges = nullptr) {
  doc.DoOperation(okMoveOrCopyRange, reinterpret_cast<TOpArg>(ranges), reinterpret_cast<TOpArg>(&source.Start.Pos),
                  flags, reinterpret_cast<TOpArg>(&target), reinterpret_cast<TOpArg>(&source.End.Pos));
}

// Clears bit 0x20 of the global edit options for each test and puts the whole word back
// afterwards, so the expected texts do not depend on what ran before.
class MoveOrCopy : public ::testing::Test {
 protected:
  // Initialised when the fixture is constructed, which is before SetUp runs, so it holds the flags
  // as they were before the bit was cleared.
  uint32_t editFlags = EditOptions.Flags;
  void SetUp() override { EditOptions.Flags &= ~0x20u; }
  void TearDown() override { EditOptions.Flags = editFlags; }
  // Runs the move or copy, checks the text, then that undo and redo give back each state exactly.
  void Check(TDoc& doc, TTextRange source, TTextPos target, uint32_t flags, const std::string& expected,
             TCompoundFragment* ranges = nullptr) {
    // The RTF covers formatting as well as characters, so an undo that brings back the text but
    // loses a format still fails.
    const std::string before = DocumentRtf(doc);
    const int32_t history = doc.HistoryIndex;
    MoveCopy(doc, source, target, flags, ranges);
    EXPECT_EQ(Text(doc), expected);
    const std::string after = DocumentRtf(doc);
    // A move onto itself or a refused position leaves the RTF as it was. Such a call must not
    // record a step, and there is then nothing to undo or redo.
    if (after == before) {
      EXPECT_EQ(doc.HistoryIndex, history) << "no change, no undo step";
      return;
    }
    // Fatal, because with any other count the Undo below would take back only part of the change
    // or an earlier step. The assertion leaves Check only; a calling loop goes on with its next
    // case.
    ASSERT_EQ(doc.HistoryIndex, history + 1) << "one undo step";
    doc.Undo(false);
    EXPECT_EQ(DocumentRtf(doc), before);
    // The redo also leaves the document in its changed state, so a caller can go on to inspect it
    // or run another Check on it.
    doc.Redo();
    EXPECT_EQ(DocumentRtf(doc), after);
    EXPECT_EQ(Text(doc), expected);
  }
};

// Paragraph 0 is "plain bold", offsets 0 to 10, and paragraph 1 is "second line", offsets 0 to 11.
// A range that ends at the start of the next paragraph includes the paragraph mark. Positions
// outside the text, such as paragraph 2 or offset 11 in paragraph 0, must leave the document
// alone.
TEST_F(MoveOrCopy, WithinAndAcrossParagraphsKeepingFormats) {
  struct Case {
    const char* name;
    TTextRange source;
    // Counted in the document as it is before the source is removed. Moving "plain " (0 to 6) to
    // offset 10 puts it after "bold", although that spot is offset 4 once the source is gone.
    TTextPos target;
    uint32_t flags;
    std::string expected;
  } cases[] = {
      {"move forward in a paragraph", TextRange(0, 0, 0, 6), TextPos(0, 10), kMove, "boldplain |second line"},
      {"move back in a paragraph", TextRange(0, 6, 0, 10), TextPos(0, 0), kMove, "boldplain |second line"},
      {"copy in a paragraph", TextRange(0, 6, 0, 10), TextPos(0, 6), 0, "plain boldbold|second line"},
      {"move by a drop", TextRange(0, 6, 0, 10), TextPos(1, 6), kMove | 0x102, "plain |secondbold line"},
      {"copy a paragraph with its mark", TextRange(0, 0, 1, 0), TextPos(1, 0), 0, "plain bold|plain bold|second line"},
      {"move a paragraph with its mark", TextRange(0, 0, 1, 0), TextPos(1, 11), kMove, "second lineplain bold|"},
      {"copy across a paragraph break", TextRange(0, 6, 1, 6), TextPos(1, 11), 0,
       "plain bold|second linebold|second"},
      {"move onto its own start", TextRange(0, 6, 0, 10), TextPos(0, 6), kMove, "plain bold|second line"},
      {"move onto its own end", TextRange(0, 6, 0, 10), TextPos(0, 10), kMove, "plain bold|second line"},
      {"move inside itself", TextRange(0, 2, 1, 3), TextPos(0, 8), kMove, "plain bold|second line"},
      {"copy to a place past the text", TextRange(0, 0, 0, 5), TextPos(2, 0), 0, "plain bold|second line"},
      {"copy to a place after a mark", TextRange(0, 0, 0, 5), TextPos(0, 11), 0, "plain bold|second line"},
      {"copy of a range past the text", TextRange(0, 0, 5, 1), TextPos(1, 0), 0, "plain bold|second line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since Check leaves its document changed.
    auto doc = BuildPars({R"("plain "{Bold=1}"bold")", R"("second line")"}, true);
    Check(*doc, c.source, c.target, c.flags, c.expected);
  }
  // The bold word keeps its format at its new place.
  auto doc = BuildPars({R"("plain "{Bold=1}"bold")", R"("second line")"}, true);
  MoveCopy(*doc, TextRange(0, 6, 0, 10), TextPos(1, 0), kMove);
  // The dump must show bold switched off again right before "second line": the word brings its
  // format along and does not spread it to the text it lands in front of.
  const std::string dump = DumpDocument(*doc);
  EXPECT_NE(dump.find(R"({Bold=1}"bold"{Bold=0}"second line")"), std::string::npos) << dump;
}

// Paragraphs are 0 "before", 1 and 2 the cells, 3 the row end and 4 "after". The second Check runs
// on the result of the first, which is why its expected text already has "bbefore" in the second
// cell.
TEST_F(MoveOrCopy, IntoATableCellAndSeveralRanges) {
  auto doc = BuildPars({R"("before")", R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"}, true);
  Check(*doc, TextRange(0, 0, 0, 6), TextPos(2, 1), 0, "before|a\x04|bbefore\x04|\x05|after");
  // The range stops before the paragraph mark, so the move leaves an empty paragraph behind the
  // table.
  Check(*doc, TextRange(4, 0, 4, 5), TextPos(1, 0), kMove, "before|aftera\x04|bbefore\x04|\x05|");

  // Two ranges go as two paragraphs; a move deletes both.
  auto two = BuildPars({R"("one two")", R"("three four")", R"("end")"}, true);
  // "one" is offsets 0 to 3 of paragraph 0 and "four" offsets 6 to 10 of paragraph 1. The pieces
  // arrive at the target with a paragraph break between them, while the spaces next to them stay
  // where they were.
  TPooledFragment ranges;
  ranges->SetRange(TextRange(0, 0, 0, 3));
  ranges->AddRangeRec(TextRange(1, 6, 1, 10));
  Check(*two, TextRange(0, 0, 0, 0), TextPos(2, 3), kMove, " two|three |endone|four", ranges.Get());
}

// Each round repeats the operation on a flat string, with "|" standing for a paragraph mark, and
// compares the document with that model. Inserting or erasing a "|" in the string models splitting
// or joining paragraphs.
TEST_F(MoveOrCopy, RandomMovesAndCopiesMatchTheTextAndUndoExactly) {
  // The fixed seed gives the same rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(1234);
  const char* words[] = {"alpha", "be", "c", "delta", "epsilon"};
  for (int round = 0; round < 150; ++round) {
    // A few paragraphs of words, some bold or italic.
    std::vector<std::string> pars;
    std::vector<std::string> lines;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < count; ++p) {
      std::string line, text;
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int w = 0; w < n; ++w) {
        const std::string word = std::string(words[rng() % 5]) + (w + 1 < n ? " " : "");
        const int style = static_cast<int>(rng() % 3);
        line += (style == 1 ? "{Bold=1}" : style == 2 ? "{Italic=1}" : "") + ("\"" + word + "\"") +
                (style == 1 ? "{Bold=0}" : style == 2 ? "{Italic=0}" : "");
        text += word;
      }
      lines.push_back(line);
      pars.push_back(text);
    }
    std::string flat;
    std::vector<TTextPos> positions;  // flat index -> position
    for (int p = 0; p < count; ++p) {
      // The loop includes i == size, the place just before the paragraph mark, which is also the
      // index of "|" in flat. For "be|c", indexes 0 to 2 give offsets 0 to 2 of paragraph 0, and 3
      // and 4 give offsets 0 and 1 of paragraph 1.
      for (size_t i = 0; i <= pars[p].size(); ++i) positions.push_back(TTextPos{p, static_cast<int32_t>(i)});
      flat += pars[p];
      if (p + 1 < count) flat += '|';
    }
    std::string dump;
    for (int p = 0; p < count; ++p) dump += "par " + std::to_string(p) + " " + lines[p] + "{containerbreak}\n";
    auto doc = BuildDoc(dump, true);
    // Confirms that the built document and the model agree before the operation, so a later
    // mismatch comes from the move or copy.
    ASSERT_EQ(Text(*doc), flat);
    // The source never takes the last paragraph mark.
    const size_t last = flat.size();
    size_t s = rng() % (last + 1), e = rng() % (last + 1);
    if (s > e) std::swap(s, e);
    if (s == e) continue;
    const size_t t = rng() % (last + 1);
    const bool move = rng() % 2;
    std::string expected = flat;
    const std::string piece = flat.substr(s, e - s);
    if (move) {
      // Both edges count as inside: putting the piece back at its own start or end gives the same
      // text.
      if (t >= s && t <= e) {
        expected = flat;
      } else {
        expected.erase(s, e - s);
        // A target behind the source slides left by the removed length. With "be c", s=0, e=3 and
        // t=4, "c" is left, 4-3=1, and the result is "cbe ".
        expected.insert(t > e ? t - (e - s) : t, piece);
      }
    } else {
      expected.insert(t, piece);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + flat + " [" + std::to_string(s) + "," + std::to_string(e) +
                 ") " + (move ? "moved" : "copied") + " to " + std::to_string(t));
    Check(*doc, TTextRange{{positions[s]}, {positions[e]}}, positions[t], move ? kMove : 0, expected);
  }
}

}  // namespace

namespace {

TEST_F(MoveOrCopy, EmptyingTheCollectorIsOneUndoStep) {
  TClippyBank bank(nullptr);
  ASSERT_TRUE(bank.IsEmpty());
  TDoc& d = *bank.Doc;
  // Two pieces, one bold, appended from another document.
  auto source = BuildPars({R"("plain "{Bold=1}"bold")", R"("second")"}, true);
  // Offset 6 of paragraph 1 is the end of "second", so the selection covers all the text but not
  // the last paragraph mark.
  source->SelectRange(0, 0, 1, 6, 0);
  bank.AddSelection(*source);
  EXPECT_EQ(Text(d), "plain bold|second");
  EXPECT_EQ(d.HistoryIndex, 0) << "the addition is one undo step";
  // Set directly, not through an operation, and before the snapshot, so the undo is compared with
  // the state that had the title.
  d.DocProps.Title = u"Old title";
  const std::string full = DocumentRtf(d);
  bank.Clear();
  EXPECT_TRUE(bank.IsEmpty());
  EXPECT_FALSE(bank.HasContent());
  EXPECT_TRUE(d.DocProps.Title.empty());
  EXPECT_EQ(d.HistoryIndex, 1) << "emptying is one undo step";
  EXPECT_EQ(d.Par(0)->Format.Get(TParFormat::List) > 0, false);
  const std::string cleared = DocumentRtf(d);
  // The search starts at the first \pard because the RTF header can hold other control words that
  // begin with \b. From there on, no bold may be left over in the emptied document.
  EXPECT_EQ(cleared.substr(cleared.find("\\pard")).find("\\b"), std::string::npos) << cleared;
  d.Undo(false);
  EXPECT_EQ(DocumentRtf(d), full);
  EXPECT_EQ(Text(d), "plain bold|second");
  d.Redo();
  EXPECT_EQ(DocumentRtf(d), cleared);
  // Nothing to empty: nothing recorded.
  bank.Clear();
  EXPECT_EQ(d.HistoryIndex, 1);

  // A table and text after it go too.
  TClippyBank tables(nullptr);
  auto table = BuildPars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"}, true);
  // Runs from the first cell to the end of "after" in paragraph 3, so the collected text starts
  // with a table and ends with ordinary text.
  table->SelectRange(0, 0, 3, 5, 0);
  tables.AddSelection(*table);
  ASSERT_FALSE(tables.IsEmpty());
  const std::string withTable = DocumentRtf(*tables.Doc);
  tables.Clear();
  EXPECT_TRUE(tables.IsEmpty()) << Text(*tables.Doc);
  tables.Doc->Undo(false);
  EXPECT_EQ(DocumentRtf(*tables.Doc), withTable);
}

}  // namespace

namespace {

TEST_F(MoveOrCopy, TheCollectorTakesTextInTheTemplatesNormalFormat) {
  TClippyBank bank(nullptr);
  TDoc& d = *bank.Doc;
  auto source = BuildPars({R"({Bold=1}"bold end")"}, true);
  source->SelectRange(0, 0, 0, 8, 0);
  bank.AddSelection(*source);
  ASSERT_NE(DumpDocument(d).find("Bold=1"), std::string::npos);
  d.Caret.Pos = TextPos(0, 8);
  d.Selection->Reset();
  bank.ResetCaretFormat(true);
  // Only plain text is offered, so the pasted words bring no format of their own. The bold text
  // right before the caret must not rub off on them.
  ClipboardSetData({{kMimeText, " plain"}});
  TPasteRequest request;
  d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  EXPECT_EQ(Text(d), "bold end plain");
  const std::string dump = DumpDocument(d);
  // The plain-text template's Normal: not bold, in its own font.
  EXPECT_NE(dump.find(R"({Bold=0}" plain")"), std::string::npos) << dump;
}

}  // namespace

namespace {

// Pastes RTF straight from a string in memory, without the clipboard. The request holds only the
// address of the caller's string, which lives through the call. The request is cast to TObject
// first so that the integer carries the address of that base, whatever the class layout is.
void PasteRtf(TDoc& doc, const std::string& rtf, uint8_t extra = 0) {
  TPasteRequest request;
  request.Source = 2;
  request.Extra = extra;
  request.Memory = &rtf;
  doc.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

TEST_F(MoveOrCopy, PastedTextTakesTheDocumentsLanguageAndUniqueBookmarkNames) {
  auto doc = BuildDoc(R"(par 0 story=0 {field< #0 kind 1 "intro"}"start"{field> #0 kind 1}{containerbreak})", true);
  doc->DefaultLanguage = 0x0407;
  doc->Caret.Pos = TextPos(0, 5);
  // The clip has a bookmark with the name the document already uses. Its \par ends the pasted
  // paragraph, hence the empty last paragraph in the expected text.
  PasteRtf(*doc, R"({\rtf1\ansi {\*\bkmkstart intro}x{\*\bkmkend intro}y\par})");
  EXPECT_EQ(Text(*doc), "startxy|");
  std::vector<std::string> names;
  for (int32_t i = 0; i < doc->Fields->Count; ++i)
    if (doc->Fields->Get<TField>(i)->Kind == fkBookmark) names.push_back(WideToUtf8(doc->Fields->Get<TField>(i)->Code));
  ASSERT_EQ(names.size(), 2u);
  // Compares the two names only with each other, so the test does not fix which bookmark is
  // renamed or how.
  EXPECT_NE(names[0], names[1]);
  TCharFormat cf;
  // "xy" was pasted at offset 5, so offset 6 has pasted text on both sides. The RTF names no
  // language, and the document's default has to fill in.
  doc->GetCharFormat(0, 6, cf);
  EXPECT_EQ(cf.Language, 0x0407);
}

TEST_F(MoveOrCopy, AnInsertedClipLosesItsLastCaretMarker) {
  auto doc = BuildPars({R"("")"}, true);
  // The flag stays set until the scope object is destroyed at the end of the test, so it covers
  // the paste.
  TFlagScope clip(*doc, dsInsertingClip);
  PasteRtf(*doc, R"({\rtf1\ansi a*^b *^c})");
  EXPECT_EQ(Text(*doc), "a*^b c");
  // Of the two "*^" only the last is a caret marker; the first stays as text. The caret goes where
  // the removed one stood, after the five characters "a*^b ".
  EXPECT_EQ(doc->Caret.Pos.Offset, 5);
}

TEST_F(MoveOrCopy, AnInsertedClipBlendsIntoTheFormatWhereItLands) {
  auto doc = BuildPars({R"({Size=28}{Italic=1}"x")"}, true);
  doc->Caret.Pos = TextPos(0, 1);
  TFlagScope clip(*doc, dsInsertingClip);
  PasteRtf(*doc, R"({\rtf1\ansi\fs20 \b bold\b0  plain})");
  EXPECT_EQ(Text(*doc), "xbold plain");
  TCharFormat bold, plain;
  // In "xbold plain" the bold run is offsets 1 to 5 and the plain one 5 to 11, so 2 and 8 lie well
  // inside them.
  doc->GetCharFormat(0, 2, bold);
  doc->GetCharFormat(0, 8, plain);
  EXPECT_EQ(bold.Bold, 1);
  EXPECT_EQ(plain.Bold, 0);
  // Its own defaults and its size give way to the place's.
  EXPECT_EQ(bold.Italic, 1);
  EXPECT_EQ(plain.Italic, 1);
  EXPECT_EQ(bold.Size, 28);
}

TEST_F(MoveOrCopy, TheNoteEndRefusalSparesInternalPastes) {
  auto doc = BuildDoc(R"(par 0 story=0 "a"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}"b"{containerbreak}
par 1 story=1 {field< #1 kind 2 link=#0}{notemark}" note"{containerbreak}{field> #1 kind 2})",
                      true);
  std::vector<std::string> shown;
  // Collects the messages and answers them at once, so the test can count refusals without a
  // dialog.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown.push_back(text);
    return 1;
  });
  // The note paragraph is its mark, a space and "note", with its text ending at offset 6. Offset 7
  // is behind the paragraph mark, so replacing this selection would take the end of the note with
  // it.
  doc->SelectRange(1, 2, 1, 7, 0);
  const std::string before = DocumentRtf(*doc);
  PasteRtf(*doc, R"({\rtf1\ansi xyz})");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("footnote/endnote"), std::string::npos);
  EXPECT_EQ(DocumentRtf(*doc), before);
  // The same paste over the same selection, now with Extra set to 1: it goes through and adds no
  // message.
  PasteRtf(*doc, R"({\rtf1\ansi xyz})", 1);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_NE(DocumentRtf(*doc), before);
  SetMessageDlgHook(nullptr);
}

}  // namespace

namespace {

// The collector hangs on the global clipboard manager and would outlive the test, so it is dropped
// before the base class tears down. This fixture is not based on MoveOrCopy and leaves the edit
// options alone.
class Collector : public ScratchHome {
 protected:
  void TearDown() override {
    ClipboardManager().ClippyBank.reset();
    ScratchHome::TearDown();
  }
};

TEST_F(Collector, PasteIntoThreeRangesIsOneUndoStep) {
  TClippyBank bank(nullptr);
  auto source = BuildPars({R"({Italic=1}"clip")"}, true);
  source->SelectRange(0, 0, 0, 4, 0);
  bank.AddSelection(*source);
  ClipboardManager().ClippyBank.reset(new TClippyBank(nullptr));
  // The paste operation takes no argument and uses the manager's own collector, so the filled
  // document is swapped into that one.
  std::swap(ClipboardManager().ClippyBank->Doc, bank.Doc);
  auto doc = BuildPars({R"("one two three")"}, true);
  doc->Selection->Reset();
  // The ranges are the three words, with the spaces outside them. Replacing "one" by "clip" makes
  // the text a character longer, so the later ranges have to shift: the second starts at 5 instead
  // of 4 by then.
  doc->Selection->SetRange(TextRange(0, 0, 0, 3));
  doc->Selection->AddRangeRec(TextRange(0, 4, 0, 7));
  doc->Selection->AddRangeRec(TextRange(0, 8, 0, 13));
  const std::string before = DocumentRtf(*doc);
  const int32_t history = doc->HistoryIndex;
  doc->DoOperation0(okPasteClippyBank);
  EXPECT_EQ(Text(*doc), "clip clip clip");
  EXPECT_EQ(doc->HistoryIndex, history + 1);
  EXPECT_NE(DumpDocument(*doc).find("Italic=1"), std::string::npos);
  doc->Undo(false);
  EXPECT_EQ(DocumentRtf(*doc), before);
}

TEST_F(Collector, ItsFileIsKeptBetweenRunsAndTheTemplateTakesOverWhenItIsGone) {
  EnsureTemplatesFolder();
  const std::string file = WideToUtf8(GetClippyBankFileName());
  // Written before the first GetClippyBank, which is when the manager reads it.
  SaveStringToFile(GetClippyBankFileName(), R"({\rtf1\ansi kept from before\par})");
  TClippyBank* bank = ClipboardManager().GetClippyBank();
  EXPECT_EQ(Text(*bank->Doc), "kept from before");
  // Drops the loaded collector so that the next GetClippyBank has to build one again. The old bank
  // pointer is not valid from here until it is assigned below.
  ClipboardManager().ClippyBank.reset();
  ASSERT_EQ(unlink(file.c_str()), 0);
  bank = ClipboardManager().GetClippyBank();
  EXPECT_TRUE(bank->IsEmpty());
}

}  // namespace

namespace {

TEST_F(MoveOrCopy, ABlockOfCellsBecomesATableOfThoseCellsAndMarksTheTransferWord) {
  std::string dump;
  int par = 0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      dump += "par " + std::to_string(par++) + " \"c" + std::to_string(row) + std::to_string(col) + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row}\n";
  }
  dump += "par " + std::to_string(par) + " \"end\"{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  // A row takes four paragraphs, three cells and the row end, so cell(0, 1) is 1 and cell(2, 2) is
  // 10.
  auto cell = [](int row, int col) { return row * 4 + col; };
  // As a plain run of text, paragraphs 1 to 10 would include c10 and c20. As a block of cells the
  // selection leaves out column 0, and each copied row gets its own row end.
  doc->SelectRange(cell(0, 1), 1, cell(2, 2), 1, 0);
  ASSERT_EQ(doc->GetTableSelectionKind(), 1);
  TClippyBank holder(doc.get());
  holder.AddSelection(*doc);
  EXPECT_EQ(Text(*holder.Doc), "c01\x04|c02\x04|\x05|c11\x04|c12\x04|\x05|c21\x04|c22\x04|\x05|");
  // The copy's transfer word: table cells with RTF, and the table kind.
  TClipboardManager& m = ClipboardManager();
  ASSERT_TRUE(m.Open(10000));
  m.Copy(*doc);
  m.Close();
  std::string word;
  for (const auto& [mime, data] : m.LastOffer)
    if (mime == kMimeZex) word = data;
  // Fatal, since both bytes are indexed below. Of the first byte only bit 2 is tested; other bits
  // may be set.
  ASSERT_EQ(word.size(), 2u);
  EXPECT_EQ(word[0] & 2, 2);
  EXPECT_EQ(word[1], 1);
}

}  // namespace
namespace {

// Every pasted paragraph keeps its own format: the rows of a copied table stay a table.
TEST_F(MoveOrCopy, ACopiedTableKeepsItsRows) {
  auto doc = BuildPars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"}, true);
  // Offset 1 of paragraph 2 is behind the row end, so the source is the complete row. Without the
  // row end the copied cells would not close into a row.
  Check(*doc, TextRange(0, 0, 2, 1), TextPos(3, 5), 0, "a\x04|b\x04|\x05|after|a\x04|b\x04|\x05|");
  // Leaves out paragraph 3, "after", and the empty last one. Check ended with a redo, so this
  // looks at the redone table.
  for (int32_t p : {0, 1, 2, 4, 5, 6}) {
    EXPECT_TRUE(doc->IsTablePar(p)) << p;
    EXPECT_NE(doc->GetTableRow(p), nullptr) << p;
  }
}

}  // namespace

namespace {

TEST_F(MoveOrCopy, ACharacterOfASymbolFontBecomesASymbolField) {
  TRegFont* symbol = FindInstalledFont(u"Symbol", 1);
  ASSERT_NE(symbol, nullptr);
  symbol->SetSymbol(true);
  auto doc = BuildPars({R"("x")"}, true);
  doc->Caret.Pos = TextPos(0, 1);
  TPasteRequest request;
  request.Source = 3;
  request.Word = 0x61;
  request.Text = u"Symbol";
  doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  // The font entry is shared beyond this test, so the forced setting is taken back before any of
  // the checks that can leave the test early.
  symbol->ForgetSymbol();
  EXPECT_EQ(Text(*doc), "xa");
  const TField* field = nullptr;
  for (int32_t i = 0; i < doc->Fields->Count; ++i)
    if (doc->Fields->Get<TField>(i)->Type == ftSymbol) field = doc->Fields->Get<TField>(i);
  ASSERT_NE(field, nullptr);
  // rfind with position 0 tests for a prefix. 0x61 is 97, the number in the field code and also
  // the "a" in the body text; what follows the number is left open.
  EXPECT_EQ(WideToUtf8(field->Code).rfind("SYMBOL 97", 0), 0u) << WideToUtf8(field->Code);
}

}  // namespace

namespace {

TEST_F(MoveOrCopy, ANoteTravelsWithItsMark) {
  for (uint32_t flags : {0u, kMove}) {
    SCOPED_TRACE(flags);
    auto doc = BuildDoc(R"(par 0 story=0 "a"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}"b"{containerbreak}
par 1 story=0 "target"{containerbreak}
par 2 story=1 {field< #1 kind 2 link=#0}{notemark}" note"{containerbreak}{field> #1 kind 2})",
                        true);
    // The literals are split because "\x10b" would be read as one hex escape. The range takes "a",
    // the note mark and "b" but not the paragraph mark, so a move leaves an empty first paragraph.
    Check(*doc, TextRange(0, 0, 0, 3), TextPos(1, 6), flags, flags ? "|targeta\x10" "b" : "a\x10" "b|targeta\x10" "b");
    int32_t marks = 0, texts = 0;
    for (int32_t i = 0; i < doc->Fields->Count; ++i) {
      marks += doc->Fields->Get<TField>(i)->Kind == 3;
      texts += doc->Fields->Get<TField>(i)->Kind == 2;
    }
    EXPECT_EQ(marks, flags ? 1 : 2);
    // A copied mark needs a note text of its own: a copy ends with two of each, a move with one.
    // Every note here is one paragraph, so the paragraph count of story 1 must match too.
    EXPECT_EQ(texts, marks);
    EXPECT_EQ(doc->StoryCounts[1], marks);
  }
}

}  // namespace

namespace {

// Two ranges inside paragraphs go as two paragraphs; a move takes both away first.
TEST_F(MoveOrCopy, RandomTwoRangeMovesAndCopies) {
  std::mt19937 rng(99);
  for (int round = 0; round < 80; ++round) {
    std::vector<std::string> pars;
    const int count = 2 + static_cast<int>(rng() % 3);
    std::string dump;
    for (int p = 0; p < count; ++p) {
      std::string text;
      const int n = 3 + static_cast<int>(rng() % 8);
      for (int i = 0; i < n; ++i) text += static_cast<char>('a' + rng() % 26);
      pars.push_back(text);
      dump += "par " + std::to_string(p) + " \"" + text + "\"{containerbreak}\n";
    }
    auto doc = BuildDoc(dump, true);
    // Two ranges in two different paragraphs, in text order.
    int p1 = static_cast<int>(rng() % (count - 1));
    // p1 is at most count - 2, so a later paragraph always exists and the modulus is at least 1.
    // With count 4 and p1 1, p2 is 2 or 3.
    int p2 = p1 + 1 + static_cast<int>(rng() % (count - p1 - 1));
    auto cut = [&](int p, int& s, int& e) {
      const int len = static_cast<int>(pars[p].size());
      // s is at most len - 1 and e runs from s + 1 to len, so a range is never empty and never
      // reaches the paragraph mark.
      s = static_cast<int>(rng() % len);
      e = s + 1 + static_cast<int>(rng() % (len - s));
    };
    int s1, e1, s2, e2;
    cut(p1, s1, e1);
    cut(p2, s2, e2);
    TPooledFragment ranges;
    ranges->SetRange(TextRange(p1, s1, p1, e1));
    ranges->AddRangeRec(TextRange(p2, s2, p2, e2));
    const std::string piece = pars[p1].substr(s1, e1 - s1) + "|" + pars[p2].substr(s2, e2 - s2);
    // A target outside both ranges.
    int tp = static_cast<int>(rng() % count), to = static_cast<int>(rng() % (pars[tp].size() + 1));
    const bool inside = (tp == p1 && to >= s1 && to <= e1) || (tp == p2 && to >= s2 && to <= e2);
    const bool move = rng() % 2;
    if (inside) continue;
    std::vector<std::string> after = pars;
    int tOffset = to;
    if (move) {
      after[p2].erase(s2, e2 - s2);
      after[p1].erase(s1, e1 - s1);
      // Only a cut in the target's own paragraph, before the target, shifts it. In "abcdef" with 1
      // to 3 removed, target 5 becomes 3 and the piece lands between "ade" and "f".
      if (tp == p2 && to > e2) tOffset -= e2 - s2;
      if (tp == p1 && to > e1) tOffset -= e1 - s1;
    }
    // The piece contains a "|", so this one insertion also splits the target paragraph in the
    // joined text.
    after[tp].insert(tOffset, piece);
    std::string expected;
    for (size_t i = 0; i < after.size(); ++i) expected += (i ? "|" : "") + after[i];
    SCOPED_TRACE("round " + std::to_string(round));
    Check(*doc, TextRange(0, 0, 0, 0), TextPos(tp, to), move ? kMove : 0, expected, ranges.Get());
  }
}

}  // namespace
