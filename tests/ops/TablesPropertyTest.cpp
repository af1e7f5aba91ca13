// The table queries against a plain grid model: random tables (1 to 63 cells a row, merged
// cells, cells of several paragraphs, now and then a cell long enough to be cached), every
// paragraph asked in random order, with edits that clear the caches in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "document/Tables.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

// What the model knows of one paragraph: -1 outside tables.
struct TModelPar {
  int Table = -1;
  int Row = -1;   // a number unique in the document
  int Cell = -1;  // the same; a row-end paragraph is a cell of its own
  int CellIndex = -1;
  bool RowEnd = false;
  bool Continuation = false;
};

struct TModel {
  std::vector<TModelPar> Pars;
  std::string Dump;

  // The first and last paragraph with the same value of a field as paragraph p.
  template <class F>
  std::pair<int, int> Span(int p, F key) const {
    int first = p, last = p;
    while (first > 0 && key(Pars[first - 1]) == key(Pars[p])) --first;
    while (last + 1 < static_cast<int>(Pars.size()) && key(Pars[last + 1]) == key(Pars[p])) ++last;
    return {first, last};
  }
  int CellsInRow(int p) const {
    auto [first, last] = Span(p, [](const TModelPar& m) { return m.Row; });
    return Pars[last].CellIndex;
  }
};

TModel RandomTables(std::mt19937& rng) {
  TModel m;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto add = [&](const TModelPar& info, const std::string& text, bool marked = false) {
    std::string format = marked ? " format{InTable=1}" : "";
    m.Dump += "par " + std::to_string(m.Pars.size()) + format + " " + text + "\n";
    m.Pars.push_back(info);
  };
  int rowId = 0, cellId = 0;
  add(TModelPar{}, "\"before\"{containerbreak}");
  for (int t = 0, tables = pick(1, 3); t < tables; ++t) {
    for (int r = 0, rows = pick(1, 4); r < rows; ++r, ++rowId) {
      int kind = pick(0, 9);
      int cells = kind < 7 ? pick(1, 5) : kind < 9 ? pick(6, 20) : pick(21, kMaxRowCells);
      std::string merges;
      for (int c = 0; c < cells; ++c, ++cellId) {
        int mark = pick(0, 5) == 0 ? pick(1, 2) : 0;
        merges += (c ? "," : "") + std::to_string(mark);
        int pars = cells <= 3 && pick(0, 15) == 0 ? pick(66, 70) : pick(1, 3);
        for (int k = 0; k < pars; ++k) {
          TModelPar info{t, rowId, cellId, c, false, mark == 2};
          std::string text = "\"r" + std::to_string(r) + "c" + std::to_string(c) + "\"";
          if (k + 1 < pars)
            add(info, text + "{containerbreak}", true);
          else
            add(info, text + "{cell}");
        }
      }
      add(TModelPar{t, rowId, cellId++, cells, true, false}, "{row merge=" + merges + "}");
    }
    add(TModelPar{}, "\"between\"{containerbreak}");
  }
  return m;
}

void CheckPar(TDoc& doc, const TModel& m, int p) {
  SCOPED_TRACE("paragraph " + std::to_string(p));
  const TModelPar& info = m.Pars[static_cast<size_t>(p)];
  ASSERT_EQ(doc.IsTablePar(p), info.Table >= 0);
  if (info.Table < 0) return;
  EXPECT_EQ(doc.IsRowEndPar(p), info.RowEnd);
  EXPECT_EQ(doc.GetCellIndex(p), info.CellIndex);
  auto expect = [&](const TTextRange& r, std::pair<int, int> span) {
    EXPECT_EQ(r.Start.Pos, TextPos(span.first, 0));
    EXPECT_EQ(r.End.Pos, TextPos(span.second, doc.ParLength(span.second)));
  };
  TTextRange r;
  doc.GetCellRange(p, r);
  expect(r, m.Span(p, [](const TModelPar& x) { return x.Cell; }));
  doc.GetRowRange(p, r);
  expect(r, m.Span(p, [](const TModelPar& x) { return x.Row; }));
  doc.GetTableRange(p, r);
  expect(r, m.Span(p, [](const TModelPar& x) { return x.Table; }));
  EXPECT_EQ(doc.IsMergedCellContinuation(p), info.Continuation);
  const TTableRow* row = doc.GetTableRow(p);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Format.CellCount, m.CellsInRow(p));
  int32_t left, right;
  doc.GetCellBounds(p, left, right);
  EXPECT_EQ(right, info.RowEnd ? kNoCellBound : 1440 * (info.CellIndex + 1));
}

}  // namespace

TEST(TablesProperty, QueriesAgreeWithAGridModel) {
  std::mt19937 rng(20261214);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TModel m = RandomTables(rng);
    auto doc = BuildDoc(m.Dump, true);
    ASSERT_EQ(doc->ParCount(), static_cast<int32_t>(m.Pars.size()));
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass) {
      order.resize(m.Pars.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::shuffle(order.begin(), order.end(), rng);
      for (int p : order) {
        CheckPar(*doc, m, p);
        if (::testing::Test::HasFatalFailure()) return;
        if (std::uniform_int_distribution<int>(0, 24)(rng) != 0) continue;
        // An edit in a cell paragraph: a typed character, a paragraph format, or a new paragraph
        // in the cell (the model gains one too).
        std::vector<int> cellPars;
        for (size_t k = 0; k < m.Pars.size(); ++k)
          if (m.Pars[k].Table >= 0 && !m.Pars[k].RowEnd) cellPars.push_back(static_cast<int>(k));
        int at = cellPars[std::uniform_int_distribution<size_t>(0, cellPars.size() - 1)(rng)];
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
          case 0:
            PlaceCaret(*doc, at, 0);
            TypeString(*doc, u"k");
            break;
          case 1:
            FormatPars(*doc, TextRange(at, 0, at, doc->ParLength(at)), ParChange(TParFormat::Alignment, 2));
            break;
          default:
            PlaceCaret(*doc, at, 0);
            TypeString(*doc, u"\r");
            m.Pars.insert(m.Pars.begin() + at, m.Pars[static_cast<size_t>(at)]);
            ASSERT_EQ(doc->ParCount(), static_cast<int32_t>(m.Pars.size()));
            break;
        }
      }
    }
  }
}
