// A layout of fixed metrics for model tests: a line holds CharsPerLine characters and a page
// LinesPerPage lines of 12-point text. Text of another size takes its share of a line and a
// page (a 6-point character half a cell, a line of 24-point text two line heights), so that
// growing and shrinking fonts change the page count. Line breaks end a line, page breaks and
// the breaks of next-page sections end a page. Only the body is laid out on pages.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/LayoutServices.h"
#include "document/Tables.h"

class TFixedLayout : public TLayoutServices {
 public:
  TFixedLayout(int32_t charsPerLine, int32_t linesPerPage) : CharsPerLine(charsPerLine), LinesPerPage(linesPerPage) {}
  int32_t CharsPerLine;
  int32_t LinesPerPage;
  // Calls, for tests of the finishing step.
  int32_t PaginateCalls = 0;
  int32_t LastPaginateFrom = -1;

  void BreakLines(TDoc& doc, TPar& par, int32_t width) override;
  int32_t Invalidate(TDoc& doc, int32_t par) override;
  int32_t FirstInvalidPar(const TDoc& doc) const override;
  void Paginate(TDoc& doc, int32_t firstPage, int32_t lastPage) override;
  void FormatAllPages(TDoc& doc) override;
  int32_t PageCount(const TDoc& doc) const override;
  int32_t PageOfPos(TDoc& doc, const TTextPos& pos) override;
  TSection* SectionOfPage(TDoc& doc, int32_t page) override;
  // A label position is this wide.
  int32_t LabelCharWidth = 100;
  int32_t LabelWidth(TDoc& doc, TPar& label, int32_t positions) override;
  // The measures of table rows as a test sets them; a row not listed is not laid out.
  std::vector<std::pair<const TTableRow*, TRowMeasure>> RowMeasures;
  bool MeasureTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out) override;

 private:
  void LayOut(TDoc& doc);
  int32_t firstInvalid_ = 0;
  std::vector<TSection*> pageSections_;
  // The page of each paragraph's first line at the last layout (-1: on no page), which an
  // invalidation reports even after the edit dropped the paragraph's lines.
  std::vector<int32_t> firstPages_;
};

// Installs a fixed layout in the document and returns it (owned by the document).
TFixedLayout& UseFixedLayout(TDoc& doc, int32_t charsPerLine, int32_t linesPerPage);
