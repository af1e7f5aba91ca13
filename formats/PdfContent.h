// The painting's PDF target during an export: what line and box drawing send (text runs, fills,
// waves, clips, pictures, outline entries and links) becomes content of the PDF document's
// current page.
#pragma once

#include "document/PdfTarget.h"
#include "formats/PdfDoc.h"

class TDoc;

class TPDFPageTarget : public TPdfTarget {
 public:
  // doc names the runs' document fonts; it may be null.
  TPDFPageTarget(TPDFDoc& pdf, TDoc* doc) : Pdf(pdf), Doc(doc) {}
  TPDFDoc& Pdf;
  TDoc* Doc;

  // Makes page index the current page: its content, height and link list.
  void BeginPage(int32_t index, int32_t widthPoints, int32_t heightPoints);

  void TextOut(const TCharFormat& format, int32_t count, const char16_t* text, int32_t x, int32_t baselineY) override;
  void FillRect(const TRect& r, TColor color) override { Pdf.FillRect(r, color); }
  void Wave(int32_t x1, int32_t x2, TColor color, int32_t thickness, int32_t amplitude, int32_t period,
            int32_t y) override {
    Pdf.DrawWavyLine(x1, x2, y, period, amplitude, thickness, color);
  }
  void PushClipRect(const TRect& r) override { Pdf.PushClipRect(r); }
  void PopClip() override { Pdf.PopClip(); }
  void DrawPicture(const TRect& r, TDocGraphic& picture) override;
  void AddLinkAnnotation(const TPdfLinkAnnotation& annotation) override;
};
