// Joining, splitting, sorting and moving whole paragraphs: blank lines as separators, laid-out
// lines, runs around tables, undo and redo of sorts, folded headings, table rows and the
// refusals of moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/TableOpsSupport.h"
#include "tests/support/FixedLayout.h"

// The character classes (foundation/CharSets.h, whose names clash with the style header's).
struct TCharSetW;
extern TCharSetW* WhiteSpaceChars;
void CharClassesInit();

namespace {

// The plain texts of the paragraphs, "|" between them; table marks show as "#".
std::string Texts(TDoc& doc) {
  std::string out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (p) out += "|";
    out += doc.IsRowEndPar(p) ? "#" : ParPlain(doc, p);
  }
  return out;
}

std::unique_ptr<TDoc> Pars(std::initializer_list<const char*> texts) {
  std::string dump;
  int i = 0;
  for (const char* t : texts) dump += "par " + std::to_string(i++) + " \"" + t + "\"{containerbreak}\n";
  return BuildDoc(dump, true);
}

void Move(TDoc& doc, int direction) { doc.DoOperation1(okMoveParagraphs, static_cast<TOpArg>(direction)); }

}  // namespace

TEST(ParagraphOps, JoinKeepsBlankLinesAsSeparators) {
  if (!WhiteSpaceChars) CharClassesInit();  // the application sets the character classes up at start
  auto doc = Pars({"one", "", "two", "three", "four"});
  doc->DoOperation2(okJoinParagraphs, 0, 4);
  EXPECT_EQ(Texts(*doc), "one||two three four");
  doc->Undo(true);
  EXPECT_EQ(Texts(*doc), "one||two|three|four");
  // Nothing to join records nothing.
  auto blank = Pars({"one", "", "two"});
  const int32_t history = blank->History->Count;
  blank->DoOperation2(okJoinParagraphs, 0, 2);
  EXPECT_EQ(Texts(*blank), "one||two");
  EXPECT_EQ(blank->History->Count, history);
}

TEST(ParagraphOps, SplitAtTheLaidOutLines) {
  // Five positions a line: "shrt" and its mark make one line.
  TSettingsScope settings;
  for (bool smart : {false, true}) {
    EditOptions.Flags = smart ? EditOptions.Flags | (1u << 5) : EditOptions.Flags & ~(1u << 5);
    auto doc = Pars({"aaaa bbbb cccc", "shrt"});
    doc->Layout = std::make_unique<TFixedLayout>(5, 50);
    doc->DoOperation2(okSplitParagraphs, 0, 1);
    EXPECT_EQ(Texts(*doc), smart ? "aaaa|bbbb|cccc|shrt" : "aaaa |bbbb |cccc|shrt");
    doc->Undo(true);
    EXPECT_EQ(Texts(*doc), "aaaa bbbb cccc|shrt");
  }
  auto doc = Pars({"aaaa bbbb cccc", "shrt"});
  doc->Layout = std::make_unique<TFixedLayout>(5, 50);
  // A one-line paragraph records nothing.
  const int32_t history = doc->History->Count;
  doc->DoOperation2(okSplitParagraphs, 3, 3);
  EXPECT_EQ(doc->History->Count, history);
}

TEST(ParagraphOps, SortAscendingDescendingUndoRedo) {
  struct Case {
    std::vector<const char*> pars;
    uint8_t descending;
    const char* want;
  } cases[] = {
      {{"pear", "Apple", "fig"}, 0, "Apple|fig|pear"},
      {{"pear", "Apple", "fig"}, 1, "pear|fig|Apple"},
      // Equal prefixes: the shorter text sorts first, and last when descending.
      {{"abc", "ab", "abcd", "ab"}, 0, "ab|ab|abc|abcd"},
      {{"abc", "ab", "abcd", "ab"}, 1, "abcd|abc|ab|ab"},
  };
  for (const Case& c : cases) {
    std::string dump;
    int i = 0;
    for (const char* t : c.pars) dump += "par " + std::to_string(i++) + " \"" + t + "\"{containerbreak}\n";
    auto doc = BuildDoc(dump, true);
    const std::string before = Texts(*doc);
    doc->DoOperation3(okSortParagraphs, 0, static_cast<TOpArg>(c.pars.size() - 1), c.descending);
    EXPECT_EQ(Texts(*doc), c.want);
    for (int round = 0; round < 2; ++round) {
      doc->Undo(true);
      EXPECT_EQ(Texts(*doc), before);
      doc->Redo();
      EXPECT_EQ(Texts(*doc), c.want);
    }
  }
}

TEST(ParagraphOps, SortKeepsTablesAndCellsApart) {
  auto doc = BuildDoc(
      "par 0 \"zeta\"{containerbreak}\n"
      "par 1 \"alpha\"{containerbreak}\n"
      "par 2 format{InTable=1} \"y\"{containerbreak}\n"
      "par 3 \"b\"{cell}\n"
      "par 4 format{InTable=1} \"x\"{containerbreak}\n"
      "par 5 \"a\"{cell}\n"
      "par 6 {row}\n"
      "par 7 \"end\"{containerbreak}\n",
      true);
  const std::string model = ModelState(*doc);
  doc->DoOperation3(okSortParagraphs, 0, 7, 0);
  EXPECT_EQ(Texts(*doc), "alpha|zeta|b|y|a|x|#|end");
  // Each cell keeps its mark at its end.
  for (int32_t p : {3, 5}) EXPECT_TRUE(doc->EndsCell(p)) << p;
  for (int32_t p : {2, 4}) EXPECT_FALSE(doc->EndsCell(p)) << p;
  doc->Undo(true);
  EXPECT_EQ(ModelState(*doc), model);
}

TEST(ParagraphOps, MoveUpDownFoldsAndRows) {
  // The first paragraph does not move up.
  auto doc = Pars({"one", "two", "three"});
  PlaceCaret(*doc, 0, 1);
  const int32_t history = doc->History->Count;
  Move(*doc, -1);
  EXPECT_EQ(Texts(*doc), "one|two|three");
  EXPECT_EQ(doc->History->Count, history);
  Move(*doc, 1);
  EXPECT_EQ(Texts(*doc), "two|one|three");
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  doc->Undo(true);
  EXPECT_EQ(Texts(*doc), "one|two|three");

  // Down past a collapsed heading: below its folded text.
  auto folded = Pars({"moved", "Heading", "hidden 1", "hidden 2", "after", "last"});
  folded->SetFlag(dsHasWindow, true);  // folds are a view's
  for (int32_t p : {1, 4}) folded->Par(p)->Format.Set(TParFormat::OutlineLevel, 0);
  folded->Par(1)->Format.Set(TParFormat::Collapsed, 1);
  PlaceCaret(*folded, 0, 0);
  Move(*folded, 1);
  EXPECT_EQ(Texts(*folded), "Heading|hidden 1|hidden 2|moved|after|last");

  // A table row moves down past the next row, whole.
  auto table = BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 \"r1a\"{cell}\n"
      "par 2 \"r1b\"{cell}\n"
      "par 3 {row}\n"
      "par 4 \"r2a\"{cell}\n"
      "par 5 \"r2b\"{cell}\n"
      "par 6 {row}\n"
      "par 7 \"after\"{containerbreak}\n",
      true);
  PlaceCaret(*table, 2, 1);
  Move(*table, 1);
  EXPECT_EQ(Texts(*table), "before|r2a|r2b|#|r1a|r1b|#|after");

  // The last body paragraphs, selected while the caret stands in a note, stay in the body.
  auto notes = BuildDoc(
      "document stories=3,1,0,0 paragraphs=4 sections=1 fields=0 tabinterval=720\n"
      "par 0 \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}\npar 2 \"c\"{containerbreak}\n"
      "par 3 story=1 \"note\"{containerbreak}\n",
      true);
  PlaceCaret(*notes, 3, 1);
  Select(*notes, 1, 0, 2, 1);
  Move(*notes, 1);
  EXPECT_EQ(Texts(*notes), "a|b|c|note");
  EXPECT_EQ(notes->StoryCounts[0], 3);
  Move(*notes, -1);
  EXPECT_EQ(Texts(*notes), "b|c|a|note");
}

TEST(ParagraphOps, MoveRefusals) {
  struct Case {
    const char* name;
    std::string dump;
    std::vector<TTextRange> selection;  // empty: the caret at paragraph 0 of caretPar
    int32_t caretPar;
    const char* message;
  } cases[] = {
      {"note",
       "document stories=2,1,0,0 paragraphs=3 sections=1 fields=0 tabinterval=720\npar 0 \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}\npar 2 story=1 \"note\"{containerbreak}\n",
       {},
       2,
       "This operation is not possible on footnotes/endnotes."},
      {"header",
       "document stories=2,0,0,1 paragraphs=3 sections=1 fields=0 tabinterval=720\npar 0 \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}\npar 2 story=3 \"head\"{containerbreak}\n",
       {},
       2,
       "This operation is not possible on headers/footers."},
      {"ranges",
       "par 0 \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}\npar 2 \"c\"{containerbreak}\npar 3 \"d\"{containerbreak}\n",
       {TextRange(0, 0, 0, 1), TextRange(2, 0, 2, 1)},
       0,
       "Currently, a number of non-contiguous fragments are selected in this document. This operation cannot be "
       "applied to such a multiple selection.\r\rPlease, select a single fragment and try again."},
      {"table ranges",
       "par 0 \"a\"{cell}\npar 1 {row}\npar 2 \"b\"{cell}\npar 3 {row}\npar 4 \"c\"{cell}\npar 5 {row}\npar 6 \"end\"{containerbreak}\n",
       {TextRange(0, 0, 0, 1), TextRange(4, 0, 4, 1)},
       0,
       "This operation is not possible on tables."},
  };
  for (const Case& c : cases) {
    auto doc = BuildDoc(c.dump, true);
    if (c.selection.empty()) {
      PlaceCaret(*doc, c.caretPar, 0);
    } else {
      doc->Selection->SetCount(0);
      for (const TTextRange& r : c.selection) doc->Selection->InsertRange(doc->Selection->Count(), r);
    }
    const std::string model = ModelState(*doc);
    const int32_t history = doc->History->Count;
    TMessageCapture messages;
    Move(*doc, 1);
    ASSERT_EQ(messages.Texts.size(), 1u) << c.name;
    EXPECT_EQ(messages.Texts[0], c.message) << c.name;
    EXPECT_EQ(ModelState(*doc), model) << c.name;
    EXPECT_EQ(doc->History->Count, history) << c.name;
  }
}

namespace {

// Runs f inside one recorded operation, as a dispatched operation does.
template <class F>
void InOperation(TDoc& doc, F f) {
  TOperation* op = doc.BeginOperation(0);
  f();
  doc.PopOperation();
  doc.FinishOperation();
  doc.CommitOperation(op);
}

}  // namespace

TEST(ParagraphOps, RecordedShapeSelectionComesBackOnUndo) {
  auto doc = Pars({"a"});
  TShape first, second;
  for (bool selected : {true, false}) {
    doc->SelectedObjects->Clear();
    if (selected) doc->SelectedObjects->Add(&first);
    InOperation(*doc, [&] {
      doc->RecordShapeSelection();
      // Recorded, not run: the selection stays until the operation changes it.
      EXPECT_EQ(doc->SelectedObjects->Count, selected ? 1 : 0);
      doc->SelectedObjects->Clear();
      doc->SelectedObjects->Add(&second);
    });
    doc->Undo(true);
    ASSERT_EQ(doc->SelectedObjects->Count, selected ? 1 : 0) << selected;
    if (selected) {
      EXPECT_EQ(doc->SelectedObjects->Get<TShape>(0), &first);
    }
  }
  doc->SelectedObjects->Clear();
}

TEST(ParagraphOps, SwitchCodeStateTurnsOneCodeAndBack) {
  auto doc = BuildDoc("par 0 \"a\"{linebreak}\"b\"{tab}\"c\"{containerbreak}\n", true);
  const std::string before = ParText(*doc, 0);
  InOperation(*doc, [&] {
    doc->SwitchCodeState(0, 1, scColumnBreak);
    doc->SwitchCodeState(0, 3, 4);
    doc->SwitchCodeState(0, 2, scPageBreak);  // a character: nothing to switch
  });
  EXPECT_EQ(ParText(*doc, 0), "\"a\"{columnbreak}\"b\"{cell}\"c\"{containerbreak}");
  doc->Undo(true);
  EXPECT_EQ(ParText(*doc, 0), before);
  doc->Redo();
  EXPECT_EQ(ParText(*doc, 0), "\"a\"{columnbreak}\"b\"{cell}\"c\"{containerbreak}");
}
