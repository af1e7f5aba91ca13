// The output side of a print job: the grid of pages on a sheet side, the margin check, the
// spooler document and its pages, and each document page painted into its cell at the
// printer's resolution.
#include <algorithm>
#include <cmath>

#include "document/Document.h"
#include "document/Managers.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "layout/DocPrint.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/SystemMetrics.h"

namespace {

TPage* PageAt(TDoc& doc, int32_t page) {
  return doc.Pages && page >= 0 && page < doc.Pages->Count ? doc.Pages->Get<TPage>(page) : nullptr;
}

// The page parameters of a laid-out page (its section's).
const TPageParams* PageParamsOf(TDoc& doc, int32_t page) {
  TPage* p = PageAt(doc, page);
  TSection* section = p && p->Section ? p->Section : (p ? doc.GetSectionOfPage(page) : nullptr);
  return section ? &section->Page : nullptr;
}

// A landscape page shares a sheet with portrait ones turned a quarter.
bool TurnedOnSheet(const TPageParams& page) {
  const TDocPrintState& s = DocPrint();
  return s.PagesPerSheet > 1 && page.Landscape && !s.AllPagesLandscape;
}

// The paper the page goes on (twips as oriented): its own, the sheet of several pages, or the
// chosen paper size.
void PaperForPage(const TPageParams& page, int32_t& width, int32_t& height, bool& landscape) {
  const TDocPrintState& s = DocPrint();
  if (s.PagesPerSheet > 1) {
    width = s.SheetPaper[0];
    height = s.SheetPaper[1];
    landscape = s.SheetLandscape;
  } else if (s.ActualPaperIndex > 0 && s.ActualPaperIndex < kCustomPaperRow) {
    const TPaperSize& p = PaperSizes[s.ActualPaperIndex];
    landscape = page.Landscape != 0;
    width = landscape ? std::max(p.Width, p.Height) : std::min(p.Width, p.Height);
    height = landscape ? std::min(p.Width, p.Height) : std::max(p.Width, p.Height);
  } else {
    width = page.Width;
    height = page.Height;
    landscape = page.Landscape != 0;
  }
}

// Selects the printer's paper when size or orientation changed.
void SelectSheetPaper(int32_t width, int32_t height, bool landscape) {
  TDocPrintState& s = DocPrint();
  if (s.PaperSelected && s.PaperWidth == width && s.PaperHeight == height && s.PaperLandscape == landscape) return;
  s.Device->SelectPaper(width, height, landscape);
  s.PaperWidth = width;
  s.PaperHeight = height;
  s.PaperLandscape = landscape;
  s.PaperSelected = true;
}

// The scale that fits the page into its cell of the selected paper.
double PageScaleOf(const TPageParams& page) {
  const TDocPrintState& s = DocPrint();
  const bool turned = TurnedOnSheet(page);
  const double w = std::max(1, turned ? page.Height : page.Width), h = std::max(1, turned ? page.Width : page.Height);
  const int32_t columns = s.PagesPerSheet > 1 ? s.SheetGrid[0] : 1, rows = s.PagesPerSheet > 1 ? s.SheetGrid[1] : 1;
  return std::min(double(s.PaperWidth) / columns / w, double(s.PaperHeight) / rows / h);
}

// The page's extent in device pixels at a scale.
int32_t ScaledPixels(int32_t twips, double scale, int32_t ppi) {
  return static_cast<int32_t>(std::lround(double(twips) * ppi * scale / 1440.0));
}

// The scale a page needs so that its margins stay inside the printer's printable area, 1 when
// they do. The page is centred in its cell, so the cell's spare room counts as margin.
double MarginScaleFor(TDoc& doc, int32_t pageIndex, const TPageParams& page, double scale) {
  const TDocPrintState& s = DocPrint();
  const int32_t ppi = s.Device->PixelsPerInch();
  TPage* laid = PageAt(doc, pageIndex);
  const bool header = laid && (laid->HeaderBox || laid->HeaderPar);
  const bool footer = laid && (laid->FooterBox || laid->FooterPar);
  // Page margins left, top, right, bottom (twips).
  int32_t margins[4] = {page.MarginLeft, header ? page.HeaderDistance : page.MarginTop, page.MarginRight,
                        footer ? page.FooterDistance : page.MarginBottom};
  int32_t extent[2] = {page.Width, page.Height};
  if (TurnedOnSheet(page)) {
    // Turned anticlockwise: the page's top lies on the sheet's left, its right edge at the top.
    const int32_t m[4] = {margins[1], margins[2], margins[3], margins[0]};
    std::copy(m, m + 4, margins);
    std::swap(extent[0], extent[1]);
  }
  const TRect min = s.Device->MinMargins();
  const int32_t minimal[4] = {min.left, min.top, min.right, min.bottom};
  const int32_t columns = s.PagesPerSheet > 1 ? s.SheetGrid[0] : 1, rows = s.PagesPerSheet > 1 ? s.SheetGrid[1] : 1;
  const int32_t cell[2] = {ScaledPixels(s.PaperWidth, 1.0 / columns, ppi), ScaledPixels(s.PaperHeight, 1.0 / rows, ppi)};
  double result = 1.0;
  for (int side = 0; side < 4; ++side) {
    const int axis = side % 2;
    const int32_t pageExtent = ScaledPixels(extent[axis], scale, ppi);
    if (pageExtent <= 0) continue;
    const int32_t spare = std::max(0, cell[axis] - pageExtent) / 2;
    const int32_t m = ScaledPixels(minimal[side], 1.0, ppi) - spare;
    const int32_t p = ScaledPixels(margins[side], scale, ppi);
    if (m > p) result = std::min(result, double(pageExtent - 2 * (m - p)) / pageExtent);
  }
  return std::max(0.05, result);
}

// One dot of a device pixel every third pixel along a line.
void DottedLine(TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 == x1)
    for (int32_t y = y0; y < y1; y += 3) canvas.FillRectColor(TRect{x0, y, x0 + 1, y + 1}, clBlack);
  else
    for (int32_t x = x0; x < x1; x += 3) canvas.FillRectColor(TRect{x, y0, x + 1, y0 + 1}, clBlack);
}

}  // namespace

int32_t PrintZoomFor(double scale, int32_t pixelsPerInch) {
  return static_cast<int32_t>(std::lround(double(pixelsPerInch) * 100.0 * scale / ScreenPixelsPerInch()));
}

void SetPrintScale(double scale) {
  TDocPrintState& s = DocPrint();
  TDoc& doc = *s.PrintDoc;
  const int32_t zoom = std::max(1, PrintZoomFor(scale * s.MarginScale, s.Device->PixelsPerInch()));
  if (doc.Zoom == zoom && doc.Zoom2 == zoom) return;
  // The view's limits do not hold for a printer's resolution.
  doc.Zoom = doc.Zoom2 = zoom;
  doc.PixelsPerInchY = doc.PixelsPerInchX = MulDiv(ScreenPixelsPerInch(), zoom, 100);
  doc.RecalcPageMetrics();
}

bool PrepareSheetLayout() {
  TDocPrintState& s = DocPrint();
  TDoc& doc = *s.PrintDoc;
  s.PagesPerSheet = PagesPerSheetTable[std::min<int>(s.PagesPerSheetIndex, kPagesPerSheetCount - 1)];
  s.SheetGrid[0] = s.SheetGrid[1] = 1;
  s.AllPagesLandscape = false;
  if (s.PagesPerSheet > 1) {
    s.AllPagesLandscape = true;
    for (int32_t p : s.PageList)
      if (const TPageParams* page = PageParamsOf(doc, p); page && !page->Landscape) s.AllPagesLandscape = false;
    int32_t maxWidth = 1, maxHeight = 1;
    for (int32_t p : s.PageList)
      if (const TPageParams* page = PageParamsOf(doc, p)) {
        const bool turned = page->Landscape && !s.AllPagesLandscape;
        maxWidth = std::max(maxWidth, turned ? page->Height : page->Width);
        maxHeight = std::max(maxHeight, turned ? page->Width : page->Height);
      }
    int32_t sheetWidth = 12240, sheetHeight = 15840;
    if (s.ActualPaperIndex > 0 && s.ActualPaperIndex < kCustomPaperRow) {
      sheetWidth = PaperSizes[s.ActualPaperIndex].Width;
      sheetHeight = PaperSizes[s.ActualPaperIndex].Height;
    } else if (const TPageParams* first = s.PageList.empty() ? nullptr : PageParamsOf(doc, s.PageList[0])) {
      sheetWidth = first->Width;
      sheetHeight = first->Height;
    }
    const TSheetGrid grid = ChooseSheetGrid(s.PagesPerSheetIndex, maxWidth, maxHeight, sheetWidth, sheetHeight);
    s.SheetGrid[0] = grid.Columns;
    s.SheetGrid[1] = grid.Rows;
    s.SheetLandscape = grid.Landscape;
    s.SheetPaper[0] = grid.Landscape ? std::max(sheetWidth, sheetHeight) : std::min(sheetWidth, sheetHeight);
    s.SheetPaper[1] = grid.Landscape ? std::min(sheetWidth, sheetHeight) : std::max(sheetWidth, sheetHeight);
  }
  // The margin check, last page first.
  s.MarginScale = 1.0f;
  int32_t section = 0;
  for (auto it = s.PageList.rbegin(); it != s.PageList.rend(); ++it) {
    const TPageParams* page = PageParamsOf(doc, *it);
    if (!page) continue;
    int32_t w = 0, h = 0;
    bool landscape = false;
    PaperForPage(*page, w, h, landscape);
    SelectSheetPaper(w, h, landscape);
    const double candidate = MarginScaleFor(doc, *it, *page, PageScaleOf(*page));
    if (candidate < s.MarginScale) {
      s.MarginScale = static_cast<float>(candidate);
      TPage* laid = PageAt(doc, *it);
      TSection* sec = laid && laid->Section ? laid->Section : doc.GetSectionOfPage(*it);
      section = doc.Sections ? std::max(0, doc.Sections->IndexOf(sec)) : 0;
    }
  }
  if (s.MarginScale < 1.0f) {
    const bool ownPaper = s.PagesPerSheet == 1 && s.ActualPaperIndex == 0;
    const std::string text = ownPaper ? FormatMsg(519, {section + 1}) : std::string(Msg(520));
    switch (ShowMessageDlg(text, mkConfirmation, mbYesNoCancel)) {
      case mrYes:
        break;
      case mrNo:
        s.MarginScale = 1.0f;
        break;
      default:
        return false;
    }
  }
  return true;
}

void BeginPrintJob() {
  TDocPrintState& s = DocPrint();
  WideString name;
  s.PrintDoc->GetFileName(name);
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != WideString::npos) name.erase(0, slash + 1);
  s.Device->StartDoc(name);
  ++s.DocStartCount;
  s.SheetCell = 0;
}

void EndPrintJob() {
  TDocPrintState& s = DocPrint();
  if (s.DocStartCount <= 0) return;
  EndSheet();
  // Counted down first: a failed hand-over leaves no document open to end again.
  --s.DocStartCount;
  s.Device->EndDoc();
}

void EndSheet() {
  TDocPrintState& s = DocPrint();
  if (!s.PageStarted) return;
  TCanvas& canvas = s.Device->Canvas();
  canvas.ClearQuarterTurn();
  canvas.SetOrigin(0, 0);
  canvas.SetClipRegion(nullptr);
  if (s.CutLines && s.DrawCutLinesNow && s.PagesPerSheet >= 3) {
    const TRect& r = s.SheetRect;
    const int32_t columns = std::max<int32_t>(1, s.SheetGrid[0]), rows = std::max<int32_t>(1, s.SheetGrid[1]);
    // Between the two-page spreads and between all rows.
    for (int32_t c = 2; c < columns; c += 2) {
      const int32_t x = r.left + r.Width() * c / columns;
      DottedLine(canvas, x, r.top, x, r.bottom);
    }
    for (int32_t row = 1; row < rows; ++row) {
      const int32_t y = r.top + r.Height() * row / rows;
      DottedLine(canvas, r.left, y, r.right, y);
    }
    if (s.ActualPaperIndex != 0 || s.MarginScale < 1.0f) {
      DottedLine(canvas, r.left, r.top, r.right, r.top);
      DottedLine(canvas, r.left, r.bottom - 1, r.right, r.bottom - 1);
      DottedLine(canvas, r.left, r.top, r.left, r.bottom);
      DottedLine(canvas, r.right - 1, r.top, r.right - 1, r.bottom);
    }
  }
  s.DrawCutLinesNow = false;
  s.PageStarted = false;
  s.SheetCell = 0;
  s.Device->EndPage();
}

void PrintSlot(int32_t slot) {
  TDocPrintState& s = DocPrint();
  const bool inside = slot >= 0 && slot < static_cast<int32_t>(s.PageList.size());
  if (inside) {
    PrintPageIntoCell(s.PageList[size_t(slot)]);
  } else if (s.PagesPerSheet > 1) {
    ++s.CellCounter;
    // An empty cell still belongs to a sheet side: one that starts empty is started for it.
    if (!s.PageStarted) {
      SelectSheetPaper(s.SheetPaper[0], s.SheetPaper[1], s.SheetLandscape);
      s.Device->StartPage();
      s.PageStarted = true;
      s.SheetRect = TRect{0, 0, s.Device->PhysicalSize().x, s.Device->PhysicalSize().y};
    }
    if (++s.SheetCell >= s.PagesPerSheet) EndSheet();
  }
}

void PrintEmptyPage() {
  TDocPrintState& s = DocPrint();
  if (s.PageStarted) EndSheet();
  if (!s.PaperSelected && s.PagesPerSheet > 1) SelectSheetPaper(s.SheetPaper[0], s.SheetPaper[1], s.SheetLandscape);
  s.Device->StartPage();
  s.PageStarted = true;
  EndSheet();
}

void PrintPageIntoCell(int32_t pageIndex) {
  TDocPrintState& s = DocPrint();
  TDoc& doc = *s.PrintDoc;
  TPage* page = PageAt(doc, pageIndex);
  const TPageParams* params = PageParamsOf(doc, pageIndex);
  if (!page || !params) {
    // Past the document's pages: an empty cell.
    PrintSlot(-1);
    return;
  }
  int32_t w = 0, h = 0;
  bool landscape = false;
  PaperForPage(*params, w, h, landscape);
  // A new paper size starts a new sheet.
  if (s.PageStarted && (w != s.PaperWidth || h != s.PaperHeight || landscape != s.PaperLandscape)) EndSheet();
  SelectSheetPaper(w, h, landscape);
  SetPrintScale(PageScaleOf(*params));
  const int32_t ppi = s.Device->PixelsPerInch();
  const TPoint physical = s.Device->PhysicalSize(), offset = s.Device->PhysicalOffset();
  const double scale = PageScaleOf(*params) * s.MarginScale;
  const bool turned = TurnedOnSheet(*params);
  const int32_t pageW = ScaledPixels(params->Width, scale, ppi), pageH = ScaledPixels(params->Height, scale, ppi);
  const int32_t cellW = turned ? pageH : pageW, cellH = turned ? pageW : pageH;
  const int32_t columns = s.PagesPerSheet > 1 ? s.SheetGrid[0] : 1, rows = s.PagesPerSheet > 1 ? s.SheetGrid[1] : 1;
  const int32_t cell = s.PagesPerSheet > 1 ? s.SheetCell % s.PagesPerSheet : 0;
  const int32_t col = cell % columns, row = cell / columns;
  const int32_t sheetW = ScaledPixels(s.PaperWidth, 1.0, ppi), sheetH = ScaledPixels(s.PaperHeight, 1.0, ppi);
  const int32_t x = -offset.x + sheetW * col / columns + (sheetW / columns - cellW) / 2;
  const int32_t y = -offset.y + sheetH * row / rows + (sheetH / rows - cellH) / 2;
  if (!s.PageStarted) {
    s.Device->StartPage();
    s.PageStarted = true;
    s.SheetRect = TRect{-offset.x, -offset.y, -offset.x + std::min(sheetW, physical.x > 0 ? physical.x : sheetW),
                        -offset.y + std::min(sheetH, physical.y > 0 ? physical.y : sheetH)};
  }
  TCanvas& canvas = s.Device->Canvas();
  canvas.BkMode = bkTransparent;
  canvas.SetOrigin(0, 0);
  canvas.SetClipRegion(nullptr);
  // Without a window no arrangement gave the boxes their pixels at this zoom.
  page->ComputePixelGeometry();
  {
    const uint8_t printing = doc.Printing;
    doc.Printing = 1;
    struct TRestore {
      TDoc& doc;
      uint8_t printing;
      TCanvas& canvas;
      ~TRestore() {
        doc.Printing = printing;
        canvas.ClearQuarterTurn();
      }
    } restore{doc, printing, canvas};
    if (turned) {
      canvas.SetQuarterTurn(TPoint{x, y}, pageW);
      page->Paint(canvas, 0, 0, nullptr);
    } else {
      page->Paint(canvas, x, y, nullptr);
    }
  }
  ++s.CellCounter;
  if (++s.SheetCell >= s.PagesPerSheet) EndSheet();
}
