// Sorting table rows: keys as texts, numbers and dates in the locale of the caret's language,
// header rows, missing key columns, the records in and around moved rows, undo and redo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Tables.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

// Sets the sort keys and the case option for one test.
class TSortKeysScope {
 public:
  explicit TSortKeysScope(const std::vector<int8_t>& keys, bool caseSensitive = false)
      : flags_(GeneralOptions.FlagsDOff) {
    int i = 0;
    for (int8_t k : keys) TableSortKeys[i++] = k;
    while (i < 3) TableSortKeys[i++] = 0;
    if (caseSensitive)
      GeneralOptions.FlagsDOff |= kCaseSensitiveSortBit;
    else
      GeneralOptions.FlagsDOff &= ~kCaseSensitiveSortBit;
  }
  ~TSortKeysScope() {
    GeneralOptions.FlagsDOff = flags_;
    for (auto& k : TableSortKeys) k = 0;
  }

 private:
  uint32_t flags_;
};

// A body table of one-line rows after "before"; each row's cells from the texts given, each
// cell starting with the language code; "after" ends the story.
std::string TableDump(const std::vector<std::vector<std::string>>& rows, int language = 0x0409) {
  std::string dump = "par 0 \"before\"{containerbreak}\n";
  int par = 1;
  for (const auto& row : rows) {
    for (const std::string& cell : row)
      dump += "par " + std::to_string(par++) + " {Language=" + std::to_string(language) + "}\"" + cell + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row}\n";
  }
  dump += "par " + std::to_string(par) + " \"after\"{containerbreak}\n";
  return dump;
}

// The first cell's text of every row, in order.
std::string Column(TDoc& doc, int col = 0) {
  std::string out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsTablePar(p) || doc.IsRowEndPar(p) || doc.GetCellIndex(p) != col || doc.GetCellFirstPar(p) != p) continue;
    WideString t;
    doc.GetText(TextRange(p, 0, p, doc.ParLength(p) - 1), 1, t);
    out += (out.empty() ? "" : "|") + WideToUtf8(t);
  }
  return out;
}

void Sort(TDoc& doc, int32_t caretPar = 1) {
  PlaceCaret(doc, caretPar, 0);
  doc.DoOperation0(okSortTableRows);
}

}  // namespace

TEST(TableSort, TextKeysHeaderRowsAndMissingColumns) {
  struct Case {
    std::vector<int8_t> keys;
    bool caseSensitive;
    std::vector<std::vector<std::string>> rows;
    const char* want;  // the first column afterwards
  } cases[] = {
      {{1}, false, {{"pear"}, {"Apple"}, {"fig"}}, "Apple|fig|pear"},
      {{-1}, false, {{"pear"}, {"Apple"}, {"fig"}}, "pear|fig|Apple"},
      // The first key equal without case: the second decides.
      {{1, 2}, false, {{"a", "2"}, {"A", "1"}}, "A|a"},
      {{1, 2}, true, {{"A", "1"}, {"a", "2"}}, "a|A"},
      // Column 3 does not exist: its key is empty in every row and the next key decides.
      {{3, -2}, false, {{"x", "1"}, {"y", "3"}, {"z", "2"}}, "y|z|x"},
  };
  for (const Case& c : cases) {
    TSortKeysScope keys(c.keys, c.caseSensitive);
    auto doc = BuildDoc(TableDump(c.rows), true);
    Sort(*doc);
    EXPECT_EQ(Column(*doc), c.want) << c.rows[0][0] << " " << int(c.keys[0]);
  }
  // A header row keeps its place.
  TSortKeysScope keys({1});
  auto doc = BuildDoc(
      "par 0 \"Name\"{cell}\npar 1 {row header}\n"
      "par 2 \"pear\"{cell}\npar 3 {row}\n"
      "par 4 \"apple\"{cell}\npar 5 {row}\n"
      "par 6 \"after\"{containerbreak}\n",
      true);
  Sort(*doc, 2);
  EXPECT_EQ(Column(*doc), "Name|apple|pear");
}

TEST(TableSort, NumbersAndDatesInTheCaretsLocale) {
  TSortKeysScope keys({1});
  struct Case {
    int language;
    std::vector<std::string> keys;
    const char* want;
  } cases[] = {
      {0x040C, {"10", "9", "1 000"}, "9|10|1 000"},               // French, a blank groups thousands
      {0x040C, {"10", "9", "1\u202F000"}, "9|10|1\u202F000"},     // the locale's own blank
      {0x040C, {"2,5", "10", "2,25"}, "2,25|2,5|10"},             // a decimal comma
      {0x0409, {"10", "9", "1 000"}, "9|10|1 000"},               // English
      {0x0409, {"$10", "9 USD", "1,000"}, "9 USD|$10|1,000"},     // currency and grouping
      {0x0407, {"10", "1.000", "9"}, "9|10|1.000"},               // German thousands point
      {0x0409, {"10", "9", "x"}, "10|9|x"},                       // one text: all are texts
      {0x0409, {"1/15/2001", "12/1/2000", "3/3/99"}, "12/1/2000|1/15/2001|3/3/99"},  // dates
      {0x0409, {"1/15/2001", "12/1/2000", "soon"}, "1/15/2001|12/1/2000|soon"},
      {0x0407, {"01.12.02", "15.01.01", "3.3.99"}, "15.01.01|01.12.02|3.3.99"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& k : c.keys) rows.push_back({k});
    auto doc = BuildDoc(TableDump(rows, c.language), true);
    Sort(*doc);
    EXPECT_EQ(Column(*doc), c.want) << c.language << " " << c.keys[0];
  }
}

TEST(TableSort, RecordsInMovedRowsGoAndRecordsAroundTheTableStay) {
  TSortKeysScope keys({1});
  // A bookmark around the table, one in the last row, which moves to the top, and one in a row
  // that the move only shifts.
  auto doc = BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 {field< #0 kind 1 \"around\"}\"b\"{cell}\n"
      "par 2 \"x\"{cell}\n"
      "par 3 {row}\n"
      "par 4 \"c\"{cell}\n"
      "par 5 {field< #1 kind 1 \"stays\"}\"z\"{field> #1 kind 1}{cell}\n"
      "par 6 {row}\n"
      "par 7 {field< #2 kind 1 \"moves\"}\"a\"{field> #2 kind 1}{cell}\n"
      "par 8 \"y\"{cell}\n"
      "par 9 {row}{field> #0 kind 1}\n"
      "par 10 \"after\"{containerbreak}\n",
      true);
  std::string before = ModelState(*doc);
  Sort(*doc);
  EXPECT_EQ(Column(*doc), "a|b|c");
  EXPECT_FALSE(doc->HasBookmarkNamed(u"moves"));
  ASSERT_TRUE(doc->HasBookmarkNamed(u"stays"));
  ASSERT_TRUE(doc->HasBookmarkNamed(u"around"));
  TTextRange around, table;
  ASSERT_TRUE(doc->CopyFieldRange(doc->FindBookmark(u"around"), around));
  doc->GetTableRange(1, table);
  EXPECT_EQ(around.Start.Pos, table.Start.Pos);
  EXPECT_EQ(around.End.Pos, table.End.Pos);
  TTextRange stays;
  ASSERT_TRUE(doc->CopyFieldRange(doc->FindBookmark(u"stays"), stays));
  EXPECT_EQ(stays.Start.Pos, TextPos(8, 0));
  std::string sorted = ModelState(*doc);
  doc->Undo(true);
  EXPECT_EQ(ModelState(*doc), before);
  EXPECT_TRUE(doc->HasBookmarkNamed(u"moves"));
  doc->Redo();
  EXPECT_EQ(ModelState(*doc), sorted);
  doc->Undo(true);
  EXPECT_EQ(ModelState(*doc), before);
}

TEST(TableSort, ATableInAFootnoteKeepsItsNote) {
  TSortKeysScope keys({-1});
  auto doc = BuildDoc(
      "par 0 story=0 \"body\"{field< #0 kind 3}{notemark}{field> #0 kind 3}{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2}\"a\"{cell}\n"
      "par 2 story=1 {row}\n"
      "par 3 story=1 \"c\"{cell}\n"
      "par 4 story=1 {row}\n"
      "par 5 story=1 \"b\"{cell}\n"
      "par 6 story=1 {row}\n"
      "par 7 story=1 \"tail\"{containerbreak}{field> #1 kind 2}\n",
      true);
  std::string before = ModelState(*doc);
  TField* note = doc->Fields->Get<TField>(1);
  ASSERT_EQ(note->Kind, fkNoteBody);
  Sort(*doc);
  EXPECT_EQ(Column(*doc), "c|b|a");
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(note, r));
  EXPECT_EQ(r.Start.Pos, TextPos(1, 0));
  EXPECT_EQ(r.End.Pos.Par, 7);
  EXPECT_EQ(doc->Fields->Count, 2);
  EXPECT_EQ(doc->StoryCounts[1], 7);
  doc->Undo(true);
  EXPECT_EQ(ModelState(*doc), before);
}

TEST(TableSort, MovingParagraphBlocksUpAndDown) {
  auto doc = BuildDoc(
      "par 0 {field< #0 kind 1 \"first\"}\"a\"{field> #0 kind 1}{containerbreak}\n"
      "par 1 \"b\"{containerbreak}\n"
      "par 2 \"c\"{containerbreak}\n"
      "par 3 \"d\"{containerbreak}\n"
      "par 4 \"e\"{containerbreak}\n",
      true);
  auto order = [&] {
    std::string s;
    for (int32_t p = 0; p < doc->ParCount(); ++p) s += static_cast<char>(doc->CharAt(p, 0));
    return s;
  };
  std::string before = ModelState(*doc);
  struct Case {
    int32_t first, last, dest;
    const char* want;
  } cases[] = {
      {0, 1, 4, "cdabe"},  // down: the destination counts the block's own paragraphs
      {3, 4, 1, "adebc"},  // up
      {1, 2, 2, "abcde"},  // onto itself: nothing
      {1, 2, 3, "abcde"},
  };
  for (const Case& c : cases) {
    TOperation* op = doc->BeginOperation(58);
    doc->MoveParagraphRange(c.first, c.last, c.dest);
    doc->PopOperation();
    doc->CommitOperation(op);
    EXPECT_EQ(order(), c.want) << c.first << "-" << c.last << " to " << c.dest;
    if (std::string(c.want) != "abcde") {
      doc->Undo(true);
      EXPECT_EQ(ModelState(*doc), before);
    }
  }
  // A bookmark on a moved paragraph goes with it.
  TOperation* op = doc->BeginOperation(58);
  doc->MoveParagraphRange(0, 0, 3);
  doc->PopOperation();
  doc->CommitOperation(op);
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(doc->FindBookmark(u"first"), r));
  EXPECT_EQ(r.Start.Pos, TextPos(2, 0));
}
