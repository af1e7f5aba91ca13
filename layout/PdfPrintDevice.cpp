/*
 * Collects a print job in a PDF document in memory and writes it to its path only in EndDoc.
 * StartDoc clears what an earlier job left, and the first StartPage, or Canvas when drawing comes
 * first, creates the document. A new paper size applies to pages started after it.
 */
#include "layout/PdfPrintDevice.h"

#include <utility>

#include "platform/gfx/PdfSurface.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"

TPdfFilePrintDevice::TPdfFilePrintDevice(std::string path, int32_t pixelsPerInch)
    : path_(std::move(path)), ppi_(pixelsPerInch > 0 ? pixelsPerInch : 600) {
  SelectPaper(12240, 15840, false);
}

TPdfFilePrintDevice::~TPdfFilePrintDevice() = default;

void TPdfFilePrintDevice::SelectPaper(int32_t width, int32_t height, bool) {
  // Sizes come in twips, 1440 to the inch: 12240 at 600 pixels per inch gives 5100 pixels.
  size_ = TPoint{MulDiv(width, ppi_, 1440), MulDiv(height, ppi_, 1440)};
}

void TPdfFilePrintDevice::StartDoc(const WideString&) {
  pdf_.reset();
  pageOpen_ = false;
  pages_ = 0;
}

void TPdfFilePrintDevice::StartPage() {
  if (pageOpen_) return;
  if (!pdf_)
    pdf_ = std::make_unique<TPdfDocument>(size_.x, size_.y, ppi_);
  else
    pdf_->NewPage(size_.x, size_.y);
  pageOpen_ = true;
  ++pages_;
}

TCanvas& TPdfFilePrintDevice::Canvas() {
  if (!pdf_) StartPage();
  return pdf_->Canvas();
}

void TPdfFilePrintDevice::EndPage() { pageOpen_ = false; }

void TPdfFilePrintDevice::EndDoc() {
  // The document leaves the member first, so the device holds no job even when saving throws.
  std::unique_ptr<TPdfDocument> pdf = std::move(pdf_);
  pageOpen_ = false;
  if (!pdf) throw Exception("The print job has no pages");
  pdf->SaveToFile(path_);
}

void TPdfFilePrintDevice::AbortDoc() {
  pdf_.reset();
  pageOpen_ = false;
}
