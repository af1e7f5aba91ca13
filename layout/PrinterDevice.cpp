/*
 * Connects the print job's device interface to one printer device context, which the device owns.
 * Paper changes go through SelectSheetPaper with the job record filled in the constructor, while
 * document, page and canvas calls go to the context directly. A failed start or end of the
 * document, or start of a page, is thrown as an Exception.
 */
#include "layout/PrinterDevice.h"

#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Message 513 with what the printing layer said.
[[noreturn]] void PrinterFailed(const std::string& error) {
  throw Exception(error.empty() ? std::string(Msg(513)) : std::string(Msg(513)) + "\r\r" + error);
}

}  // namespace

TPrinterDevice::TPrinterDevice(const TPrintDriverSettings& settings, const std::string& outputFile,
                               const uint8_t duplexInfo[3], bool setDuplex)
    : dc_(NewPrinterDC(settings, outputFile)) {
  // Borrowed from dc_, which must outlive every use of job_.
  job_.DC = dc_.get();
  job_.DialogSettings = settings;
  job_.SetDuplex = setDuplex;
  job_.DuplexPrinter = duplexInfo && duplexInfo[0] != 0;
  job_.Binding = duplexInfo ? duplexInfo[1] : 0;
}

TPrinterDevice::~TPrinterDevice() = default;

void TPrinterDevice::SelectPaper(int32_t width, int32_t height, bool landscape) {
  // OrientSheet is left false here, so width and height must arrive already oriented for the
  // landscape flag.
  SelectSheetPaper(job_, width, height, landscape);
}

TPoint TPrinterDevice::PhysicalSize() const { return {dc_->PhysicalWidth(), dc_->PhysicalHeight()}; }

TPoint TPrinterDevice::PhysicalOffset() const { return {dc_->PhysicalOffsetX(), dc_->PhysicalOffsetY()}; }

void TPrinterDevice::StartDoc(const WideString& name) {
  std::string error;
  if (!dc_->StartDoc(WideToUtf8(name), &error)) PrinterFailed(error);
}

void TPrinterDevice::EndDoc() {
  std::string error;
  if (!dc_->EndDoc(&error)) PrinterFailed(error);
}

void TPrinterDevice::AbortDoc() { dc_->AbortDoc(); }

void TPrinterDevice::StartPage() {
  if (!dc_->StartPage()) PrinterFailed({});
}

TCanvas& TPrinterDevice::Canvas() { return dc_->Canvas(); }

void TPrinterDevice::EndPage() { dc_->EndPage(); }
