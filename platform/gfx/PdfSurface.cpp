/*
 * Builds a PDF in memory through a cairo stream surface and writes it out as a file. Drawing goes
 * to the current page's canvas in the caller's pixels, and the encoded bytes collect in one
 * buffer. The first save finishes the document, so pages must be complete before it.
 */
#include "platform/gfx/PdfSurface.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

struct TPdfDocument::TImpl {
  std::vector<uint8_t> bytes;
  cairo_surface_t* surface = nullptr;
  std::unique_ptr<TCanvas> canvas;
  double scale = 0.75;
  bool finished = false;

  // The closure is the TImpl itself, so it must keep its address and outlive the surface.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<TImpl*>(closure);
    self->bytes.insert(self->bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  }

  // Rounds up so a fractional edge stays covered: 793.7 gives 794.
  void MakeCanvas(double w, double h) {
    canvas =
        TCanvas::CreateForCairoSurface(surface, static_cast<int32_t>(std::ceil(w)), static_cast<int32_t>(std::ceil(h)));
  }
};

TPdfDocument::TPdfDocument(double pageWidth, double pageHeight, double pixelsPerInch)
    : impl_(std::make_unique<TImpl>()) {
  // PDF points are 1/72 inch: at 96 pixels per inch the scale is 0.75, and 816 pixels become 612
  // points.
  impl_->scale = 72.0 / (pixelsPerInch > 0 ? pixelsPerInch : 96);
  impl_->surface = cairo_pdf_surface_create_for_stream(&TImpl::Write, impl_.get(), pageWidth * impl_->scale,
                                                       pageHeight * impl_->scale);
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) throw EOutOfMemory();
  cairo_surface_set_device_scale(impl_->surface, impl_->scale, impl_->scale);
  impl_->MakeCanvas(pageWidth, pageHeight);
}

TPdfDocument::~TPdfDocument() {
  impl_->canvas.reset();
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
}

TCanvas& TPdfDocument::Canvas() { return *impl_->canvas; }

void TPdfDocument::NewPage(double pageWidth, double pageHeight) {
  if (impl_->finished) return;
  cairo_surface_show_page(impl_->surface);
  // Must follow show_page, or the new size would hit the page just drawn.
  cairo_pdf_surface_set_size(impl_->surface, pageWidth * impl_->scale, pageHeight * impl_->scale);
  impl_->MakeCanvas(pageWidth, pageHeight);
}

void TPdfDocument::SaveToFile(const std::string& path) {
  if (!impl_->finished) {
    impl_->canvas.reset();
    // Finishing alone drops a last page that nothing was drawn on (an intended blank page of a
    // print job); showing it first keeps it.
    cairo_surface_show_page(impl_->surface);
    // Finishing flushes the remaining output through Write; only then is the buffer a whole PDF.
    cairo_surface_finish(impl_->surface);
    impl_->finished = true;
    if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) throw EWriteError("The PDF could not be made");
  }
  WriteFileAtomic(path, impl_->bytes.data(), impl_->bytes.size());
}
