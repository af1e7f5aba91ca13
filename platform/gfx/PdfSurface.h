// A PDF document drawn through the same canvas as the screen: one page at a time, text kept as
// text with its fonts embedded. The file appears only when the document is finished.
#pragma once

#include <memory>
#include <string>

class TCanvas;

class TPdfDocument {
 public:
  // Pages are measured in canvas pixels of `pixelsPerInch` (96 gives screen pixels).
  TPdfDocument(double pageWidth, double pageHeight, double pixelsPerInch = 96);
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // The canvas of the current page.
  TCanvas& Canvas();
  // Ends the current page and starts one of the given size.
  void NewPage(double pageWidth, double pageHeight);
  // Ends the document and writes it to the file in one step (a failed write raises
  // EWriteError and leaves any earlier file as it was).
  void SaveToFile(const std::string& path);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};
