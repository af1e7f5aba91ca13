// The print job's device on a printer device context: "Print to PDF" or a CUPS destination,
// with the printer's paper selected per page and its minimal margins.
#pragma once

#include <memory>
#include <string>

#include "layout/DocPrint.h"
#include "layout/PrinterPaper.h"

class TPrinterDevice : public TPrintDevice {
 public:
  // `settings` are the print dialog's driver settings; `outputFile` the file of "Print to PDF".
  // A duplex printer gets its two-sided mode from `duplexInfo` (duplex, binding) unless the
  // printer was named on the command line (setDuplex false).
  TPrinterDevice(const TPrintDriverSettings& settings, const std::string& outputFile, const uint8_t duplexInfo[3],
                 bool setDuplex = true);
  ~TPrinterDevice() override;

  int32_t PixelsPerInch() const override { return TPrinterDC::PixelsPerInch; }
  void SelectPaper(int32_t width, int32_t height, bool landscape) override;
  TPoint PhysicalSize() const override;
  TPoint PhysicalOffset() const override;
  TRect MinMargins() const override { return job_.Current.MinMargins; }
  void StartDoc(const WideString& name) override;
  void EndDoc() override;
  void AbortDoc() override;
  void StartPage() override;
  TCanvas& Canvas() override;
  void EndPage() override;

  TPrinterDC& DC() { return *dc_; }

 private:
  std::unique_ptr<TPrinterDC> dc_;
  TSheetPaperJob job_;
};
