// Helpers of the table operation tests: tables written as text, the whole state an edit may
// touch (row records included) and the structural checks every table must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/Tables.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"

// The text of a paragraph without its end code.
inline std::string ParPlain(TDoc& doc, int32_t par) {
  TPar& p = *doc.Par(par);
  TPlainText plain(p);
  return WideToUtf8(WideString(plain.Text, static_cast<size_t>(std::max(0, p.Length - 1))));
}

// A table as "a|b/c|d": rows by "/", cells by "|", a cell's paragraphs joined by "+"; a
// merge-first cell is marked "^" and a continuation cell "v" before its text.
inline std::string Grid(TDoc& doc, int32_t par) {
  if (!doc.IsTablePar(par)) return "(no table)";
  TTextRange t;
  doc.GetTableRange(par, t);
  std::string out;
  for (int32_t p = t.Start.Pos.Par; p <= t.End.Pos.Par;) {
    int32_t end = doc.GetRowEndPar(p);
    const TTableRow* row = doc.GetTableRow(p);
    if (p != t.Start.Pos.Par) out += "/";
    for (int32_t c = p, i = 0; c < end; ++i) {
      int32_t last = doc.GetCellLastPar(c);
      if (c != p) out += "|";
      if (row && i < row->Format.CellCount) {
        if (row->Format.Cells[i].MergeFirst) out += "^";
        if (row->Format.Cells[i].IsContinuation()) out += "v";
      }
      for (int32_t q = c; q <= last; ++q) out += (q == c ? "" : "+") + ParPlain(doc, q);
      c = last + 1;
    }
    p = end + 1;
  }
  return out;
}

// The left edge and the cells' right edges of each row: "0,1440,2880/0,1440".
inline std::string Edges(TDoc& doc, int32_t par) {
  TTextRange t;
  std::vector<TTableRow*> rows;
  doc.GetTableRows(par, t, &rows);
  std::string out;
  for (const TTableRow* r : rows) {
    if (!out.empty()) out += "/";
    out += std::to_string(r->Format.LeftEdge);
    for (int32_t c = 0; c < r->Format.CellCount; ++c) out += "," + std::to_string(r->Format.Cells[c].RightEdge);
  }
  return out;
}

// Everything an edit may change, as bytes, with the row records of every row in the text (the
// bytes layout keeps for itself left out).
inline std::string TableState(TDoc& doc) {
  std::string s = ModelState(doc);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsRowEndPar(p)) continue;
    const TTableRow* row = doc.GetTableRow(p);
    if (!row) {
      s += "(no row)";
      continue;
    }
    TRowFormat f = row->Format;
    f.ChangedSinceLayout = 0;
    f.LayoutWidth = f.ResolvedWidth = 0;
    s.append(reinterpret_cast<const char*>(&f), sizeof f);
  }
  return s;
}

// A builder row line of n cells with the texts given (one paragraph each).
inline std::string RowLines(int32_t& par, const std::vector<std::string>& cells, const std::string& rowSettings = "") {
  std::string out;
  for (const std::string& c : cells) out += "par " + std::to_string(par++) + " \"" + c + "\"{cell}\n";
  out += "par " + std::to_string(par++) + " {row" + (rowSettings.empty() ? "" : " " + rowSettings) + "}\n";
  return out;
}

inline std::string TextLine(int32_t& par, const std::string& text) {
  return "par " + std::to_string(par++) + " \"" + text + "\"{containerbreak}\n";
}

// Captures the messages shown while it lives.
class TMessageCapture {
 public:
  TMessageCapture() {
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      Texts.push_back(text);
      return 1;
    });
  }
  ~TMessageCapture() { SetMessageDlgHook(nullptr); }
  TMessageCapture(const TMessageCapture&) = delete;
  TMessageCapture& operator=(const TMessageCapture&) = delete;
  std::vector<std::string> Texts;
};

inline constexpr const char* kColumnLimitText = "This operation would exceed the maximum number of columns in a table row.";

// The structural rules of every table in the document; "" when all hold, else the first broken.
inline std::string CheckTables(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount();) {
    if (!doc.IsTablePar(p)) {
      ++p;
      continue;
    }
    // Rows: cells whose last paragraphs end with the cell end, then a row-end paragraph whose
    // record has as many cells.
    std::vector<const TTableRow*> rows;
    int32_t q = p;
    while (q < doc.ParCount() && doc.IsTablePar(q)) {
      int32_t cells = 0;
      while (q < doc.ParCount() && doc.IsTablePar(q) && !doc.EndsRow(q)) {
        if (doc.EndsCell(q)) ++cells;
        ++q;
      }
      if (q >= doc.ParCount() || !doc.IsTablePar(q)) return "a table ends without a row end at " + std::to_string(q);
      if (!doc.IsRowEndPar(q)) return "a row end shares its paragraph at " + std::to_string(q);
      if (!doc.EndsCell(q - 1) || doc.IsRowEndPar(q - 1)) return "a row end follows no cell at " + std::to_string(q);
      const TTableRow* row = doc.GetTableRow(q);
      if (!row) return "a row end names no row at " + std::to_string(q);
      if (row->Format.CellCount != cells) return "cell count " + std::to_string(row->Format.CellCount) + " for " +
                                                   std::to_string(cells) + " cells at " + std::to_string(q);
      if (cells > kMaxRowCells || cells < 1) return "a row of " + std::to_string(cells) + " cells";
      rows.push_back(row);
      ++q;
    }
    // Merges: each continuation cell lies below a merged cell of the same edges.
    for (size_t r = 0; r < rows.size(); ++r) {
      const TRowFormat& f = rows[r]->Format;
      for (int32_t c = 0; c < f.CellCount; ++c) {
        if (!f.Cells[c].IsContinuation()) continue;
        if (r == 0) return "a continuation cell in the first row";
        const TRowFormat& up = rows[r - 1]->Format;
        int32_t left = c == 0 ? f.LeftEdge : f.Cells[c - 1].RightEdge;
        bool found = false;
        for (int32_t k = 0; k < up.CellCount; ++k) {
          int32_t l = k == 0 ? up.LeftEdge : up.Cells[k - 1].RightEdge;
          if (TwipsNearlyEqual(up.Cells[k].RightEdge, f.Cells[c].RightEdge) && TwipsNearlyEqual(l, left) &&
              up.Cells[k].MergeContinue)
            found = true;
        }
        if (!found) return "a continuation cell without a merged cell above, row " + std::to_string(r);
      }
    }
    // The queries agree with counting.
    int32_t rowFirst = p, cellIndex = 0, cellFirst = p;
    for (int32_t x = p; x < q; ++x) {
      if (doc.GetCellIndex(x) != cellIndex || doc.GetRowFirstPar(x) != rowFirst || doc.GetCellFirstPar(x) != cellFirst ||
          doc.GetTableFirstPar(x) != p || doc.GetTableLastPar(x) != q - 1)
        return "the queries disagree at paragraph " + std::to_string(x);
      if (doc.EndsRow(x)) {
        rowFirst = x + 1;
        cellIndex = 0;
        cellFirst = x + 1;
      } else if (doc.EndsCell(x)) {
        ++cellIndex;
        cellFirst = x + 1;
      }
    }
    p = q;
  }
  return "";
}

// Runs the repair pass on every table inside an operation of its own; the number of changes
// it recorded (which are rolled back).
inline int32_t RenormalizeChanges(TDoc& doc) {
  TOperation* op = doc.BeginOperation(0);
  std::vector<int32_t> firsts;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (doc.IsTablePar(p) && (p == 0 || !doc.IsTablePar(p - 1))) firsts.push_back(p);
  for (size_t i = firsts.size(); i-- > 0;) doc.NormalizeTable(firsts[i]);
  doc.PopOperation();
  int32_t n = op->Count;
  if (n > 0) op->Undo();
  delete op;
  return n;
}
