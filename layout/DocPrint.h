// Printing a document: the print job (preparation, page list, output loops, clean-up) and its
// output side (sheet grid, margin check, printer pages and the placing of document pages into
// their cells). One job at a time; the module state lives for the job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/PrintPlan.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCanvas;
class TDoc;

// The printer as the job drives it: its paper, its pages and the spooler document.
class TPrintDevice {
 public:
  virtual ~TPrintDevice() = default;
  // Device pixels per inch of the pages.
  virtual int32_t PixelsPerInch() const = 0;
  // The paper of the next pages (twips, width and height as oriented).
  virtual void SelectPaper(int32_t width, int32_t height, bool landscape) = 0;
  // The selected paper in device pixels, the offset of the printable area from its corner and
  // the printer's minimal margins in twips (left, top, right, bottom).
  virtual TPoint PhysicalSize() const = 0;
  virtual TPoint PhysicalOffset() const = 0;
  virtual TRect MinMargins() const = 0;
  // The spooler document: failures raise exceptions; EndDoc finishes and hands over the job,
  // AbortDoc drops what was sent of an unfinished one.
  virtual void StartDoc(const WideString& name) = 0;
  virtual void EndDoc() = 0;
  virtual void AbortDoc() = 0;
  // A page of the selected paper, and its canvas while it is open.
  virtual void StartPage() = 0;
  virtual TCanvas& Canvas() = 0;
  virtual void EndPage() = 0;
};

// What the print dialog answers (its fields fill the module state).
struct TPrintChoice {
  WideString PrinterName;
  std::unique_ptr<TPrintDevice> Device;  // nil: the printer cannot be used (message 513)
  enum TRangeKind : uint8_t { rkAll, rkCurrent, rkSelection, rkPages } RangeKind = rkAll;
  std::vector<int32_t> PageRanges;  // pairs of 0-based pages (empty: all pages)
  uint8_t PrintFilter = 0;
  bool ReversePageOrder = false;
  bool TwoSided = false;
  uint8_t DuplexInfo[3] = {0, 0, 0};  // duplex, binding, printer flags
  bool PrintBooklets = false;
  int32_t BookletSize = kBookletSizeMax;
  bool CutLines = false;
  int32_t Copies = 1;
  bool Collate = false;
  uint8_t PagesPerSheetIndex = 0;
  int32_t ActualPaperIndex = 0;
  // The user's two-sided and collate settings that booklets and several pages per side forced,
  // put back after the job when RestoreSettings is set.
  bool SavedTwoSided = false, SavedCollate = false;
  bool RestoreSettings = false;
};

// The print dialog: false when cancelled. Without one set the program's print dialog is shown;
// tests and tools answer it themselves.
using TPrintDialogFn = std::function<bool(TDoc& doc, TPrintChoice& choice)>;
void SetPrintDialog(TPrintDialogFn fn);
// The prompt before each pass of manual two-sided printing (step 0: blank sheets, 1: put the
// stack back); false when cancelled. Without one set the program's prompt is shown.
using TTwoSidedPromptFn = std::function<bool(const WideString& printer, int32_t sheets, int step,
                                             const uint8_t duplexInfo[3])>;
void SetTwoSidedPrompt(TTwoSidedPromptFn fn);

// The module state of the job.
struct TDocPrintState {
  TDoc* PrintDoc = nullptr;
  TPrintDevice* Device = nullptr;
  WideString PrinterName;
  std::vector<int32_t> PageRanges;
  std::vector<int32_t> PageList;
  uint8_t DuplexInfo[3] = {0, 0, 0};
  uint8_t PrintFilter = 0;
  bool ReversePageOrder = false;
  bool PrintBooklets = false;
  uint8_t PagesPerSheetIndex = 0;
  int32_t PagesPerSheet = 1;
  int16_t SheetGrid[2] = {1, 1};  // columns, rows
  int32_t SheetPaper[2] = {0, 0};  // twips
  bool SheetLandscape = false;
  bool AllPagesLandscape = false;
  int32_t ActualPaperIndex = 0;
  int32_t CopiesRequested = 1;
  int32_t EnvelopePageCount = 0;
  bool SavedTwoSided = false, SavedCollate = false;
  int32_t DocStartCount = 0;
  bool PageStarted = false;
  bool PrintingInProgress = false;
  std::unique_ptr<TBitmap> PrintSnapshot;
  int32_t SavedZoom = 100, SavedZoom2 = 100;
  int32_t SavedPpi[2] = {96, 96};  // horizontal, vertical
  // Job-local values of the output side.
  float MarginScale = 1.0f;
  bool CutLines = false;
  int32_t CellCounter = 0;   // cells filled so far (the progress count)
  int32_t SheetCell = 0;     // cells filled on the open sheet side
  bool DrawCutLinesNow = false;
  // The paper selected on the printer (twips) and the scale of the page size last set.
  int32_t PaperWidth = 0, PaperHeight = 0;
  bool PaperLandscape = false;
  bool PaperSelected = false;
  int32_t ScaledPage[3] = {0, 0, -1};  // width, height, landscape of the last page scale
  double PageScale = 1;
  TRect SheetRect{};  // the sheet rectangle being drawn, device pixels
};
TDocPrintState& DocPrint();

// Prints the document (the dialog, the job, the envelope question).
void PrintDocument(TDoc& doc);
// Jobs that failed (no printer, an error while printing) since the program started; a cancelled
// job is no failure. A run that only prints ends with an error status when this grew.
int32_t& PrintJobFailures();

// The output side, driven by the job.
bool PrepareSheetLayout();
void BeginPrintJob();
void EndPrintJob();
void EndSheet();
void PrintSlot(int32_t slot);
void PrintEmptyPage();
void PrintPageIntoCell(int32_t page);
// The document's zoom for printing at scale (1 = the page's size on paper), without the
// view's limits.
void SetPrintScale(double scale);
int32_t PrintZoomFor(double scale, int32_t pixelsPerInch);
