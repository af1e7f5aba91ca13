// The layout services the document model asks for, behind one small interface that every
// document holds (TDoc::Layout). The layout subsystem supplies the real one; until it exists a
// document gets the stand-in of document/StandIns.cpp, and model tests may install the
// fixed-metrics one of tests/support.
#pragma once

#include <cstdint>

class TDoc;
class TPar;
class TSection;
class TTableRow;
struct TRowMeasure;
struct TTextPos;

class TLayoutServices {
 public:
  virtual ~TLayoutServices() = default;
  // Breaks a paragraph into lines (TPar::Lines) for a width in twips; 0 means its section's
  // text width.
  virtual void BreakLines(TDoc& doc, TPar& par, int32_t width) = 0;
  // Text from paragraph par on has changed; returns the first page the change may alter (the one
  // before the page that held the paragraph's first line, or that page itself when nothing before
  // it can move), or -1 when the paragraph was not laid out on a page.
  virtual int32_t Invalidate(TDoc& doc, int32_t par) = 0;
  // The first paragraph whose layout is out of date (INT32_MAX when all is laid out).
  virtual int32_t FirstInvalidPar(const TDoc& doc) const = 0;
  // Lays out the pages from first up to last.
  virtual void Paginate(TDoc& doc, int32_t firstPage, int32_t lastPage) = 0;
  // Lays out every page of the document.
  virtual void FormatAllPages(TDoc& doc) = 0;
  // The number of pages laid out.
  virtual int32_t PageCount(const TDoc& doc) const = 0;
  // The page that shows a position, laying out pages up to it as needed (0 when none does).
  virtual int32_t PageOfPos(TDoc& doc, const TTextPos& pos) = 0;
  // The section whose settings a page follows.
  virtual TSection* SectionOfPage(TDoc& doc, int32_t page) = 0;
  // The width of the first positions of a list label paragraph, in the units of laid-out line
  // positions.
  virtual int32_t LabelWidth(TDoc& doc, TPar& label, int32_t positions) = 0;
  // The laid-out heights of a table row; false (nothing measured) when the row is not laid out.
  // Alone: the row is the only one measured (its merged cells then count too).
  virtual bool MeasureTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out) { return false; }
};
