// The order in which a print job sends its pages: the page list from the chosen ranges, the
// passes of manual two-sided printing, the imposition of booklets and the grid of pages on one
// side of a sheet. Pure functions, so that the order can be checked without a printer.
#pragma once

#include <cstdint>
#include <vector>

// Pages per sheet side by index 0-5.
constexpr int kPagesPerSheetCount = 6;
extern const int32_t PagesPerSheetTable[kPagesPerSheetCount];
// Booklets of "Max" pages hold the whole list.
constexpr int32_t kBookletSizeMax = 2147483647;

// Pairs (first, last) of 0-based page indices in order; filter 0 all, 1 odd pages (even
// indices), 2 even pages (odd indices). Overlapping ranges repeat pages.
std::vector<int32_t> BuildPrintPageList(const std::vector<int32_t>& ranges, uint8_t filter, bool reverse);

// One step of an output loop.
enum TPrintStepKind : uint8_t {
  psSlot,        // print slot Value of the page list (past its end: an empty cell)
  psEmptyPage,   // an empty printer page
  psBeginJob,    // open a spooler document
  psEndJob,      // close it
  psPrompt,      // ask the user to feed paper: Value = sheets, Step = 0 or 1
  psCutLines,    // the next sheet side gets cut lines
};
struct TPrintStep {
  TPrintStepKind Kind = psSlot;
  int32_t Value = 0;
  uint8_t Step = 0;
  bool operator==(const TPrintStep&) const = default;
};

// What the output loops need to know of a job.
struct TPrintLoopOptions {
  int32_t Count = 0;          // N, entries of the page list
  int32_t Copies = 1;         // n
  bool Collate = false;
  int32_t PagesPerSheet = 1;  // P
  int32_t Columns = 1;        // of the sheet grid
  bool TwoSided = false;
  bool Duplex = false;        // the printer prints both sides itself
  uint8_t PrinterFlags = 0;   // bit 0 prints on the front side, bit 1 delivers printed side up
  bool Booklets = false;
  int32_t BookletSize = kBookletSizeMax;
};

// The steps of the whole job, from the first psBeginJob to the last psEndJob. Booklets need an
// even number of grid columns and at least two pages per side (the caller checks the columns).
std::vector<TPrintStep> BuildPrintSteps(const TPrintLoopOptions& options);

// The stride of booklet imposition: the larger of 4 and ceil(roundup4(N) / (P / 2)) rounded up
// to a multiple of 4.
int32_t BookletStride(int32_t count, int32_t pagesPerSheet);
// The slot indices of booklet sheet sides in print order (-1: an empty cell), P per side; the
// sides alternate front and back.
std::vector<int32_t> BuildBookletSides(int32_t count, int32_t pagesPerSheet, int32_t columns, int32_t bookletSize);

// The grid of pages on one sheet side and the sheet's orientation.
struct TSheetGrid {
  int16_t Columns = 1, Rows = 1;
  bool Landscape = false;
  double Scale = 1;
};
// The largest page (twips) fitted on the sheet (twips, any orientation): each orientation,
// portrait first, and each grid candidate of the pages-per-sheet index; the strictly largest
// scale wins.
TSheetGrid ChooseSheetGrid(int pagesPerSheetIndex, int32_t pageWidth, int32_t pageHeight, int32_t sheetWidth,
                           int32_t sheetHeight);
