// A print device that writes the job into a PDF file at 600 pixels per inch: the file appears
// only when the job finishes, so a failed or cancelled job leaves an earlier file as it was.
#pragma once

#include <memory>
#include <string>

#include "layout/DocPrint.h"

class TPdfDocument;

class TPdfFilePrintDevice : public TPrintDevice {
 public:
  explicit TPdfFilePrintDevice(std::string path, int32_t pixelsPerInch = 600);
  ~TPdfFilePrintDevice() override;

  int32_t PixelsPerInch() const override { return ppi_; }
  void SelectPaper(int32_t width, int32_t height, bool landscape) override;
  TPoint PhysicalSize() const override { return size_; }
  TPoint PhysicalOffset() const override { return {0, 0}; }
  TRect MinMargins() const override { return {}; }
  void StartDoc(const WideString& name) override;
  void EndDoc() override;
  void AbortDoc() override;
  void StartPage() override;
  TCanvas& Canvas() override;
  void EndPage() override;

  int32_t PagesWritten() const { return pages_; }

 private:
  std::string path_;
  int32_t ppi_;
  TPoint size_{};
  std::unique_ptr<TPdfDocument> pdf_;
  bool pageOpen_ = false;
  int32_t pages_ = 0;
};
