// The PDF page being written, as line and box drawing see it while a document is exported: text
// runs, filled rectangles, waves, clip rectangles and pictures, in the drawing's device pixels.
// The PDF writer implements it; TRecordingPdfTarget records the calls for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CharFormat.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TDocGraphic;
class TFontHandle;

// What line drawing hands to the PDF writer besides the drawing: outline entries (the PDF's
// bookmarks) of headings and link annotations. The writer turns them into objects.
struct TPdfOutlineTitle {
  WideString Title;
  int32_t Level = 0;  // never more than one below the previous entry's
  bool operator==(const TPdfOutlineTitle&) const = default;
};
struct TPdfOutlineTarget {
  int32_t PageIndex = 0;
  int32_t Y = 0;  // device pixels of the page, from its top
  bool operator==(const TPdfOutlineTarget&) const = default;
};
enum TPdfLinkAction : uint8_t {
  plGoTo,    // a place in the document: DestPage and DestY
  plUri,     // Uri
  plLaunch,  // a file specification: FileSpecF and FileSpecUF
};
struct TPdfLinkAnnotation {
  // The annotation's rectangle in points of the page's PDF coordinates: left, bottom, right, top.
  double Rect[4] = {0, 0, 0, 0};
  TPdfLinkAction Action = plGoTo;
  int32_t DestPage = 0;   // a page index
  double DestY = 0;       // points up from the page's bottom
  std::string Uri;        // the address, escaped (EncodeUrl)
  std::string FileSpecF;  // the path's UTF-8 bytes
  std::string FileSpecUF; // the path as a PDF text string
};

// A text as a PDF text string: UTF-16 big-endian after the bytes FE FF when it holds a character
// from U+0100 up or begins with U+00FF U+00FE (which would read as that mark), else its 8-bit form.
std::string PdfTextString(WideStringView text);
// A number as PDF writes it: up to 15 significant digits, never an exponent, "." as separator
// whatever the locale.
std::string PdfNumber(double v);
// An explicit destination: the page's object, no left coordinate, y in points, zoom unchanged.
std::string PdfDestination(int32_t pageObject, double y);

class TPdfTarget {
 public:
  virtual ~TPdfTarget() = default;

  // The advance widths of the run about to be output, in PDF text units (thousandths of the em);
  // the drawing fills them before each TextOut.
  std::vector<double> GlyphWidths;
  // The face the canvas drew the run with, its em in device pixels and the colour it drew in;
  // the drawing sets them with GlyphWidths. A writer embeds that face, so the file carries the
  // metrics of the layout.
  const TFontHandle* RunFace = nullptr;
  double RunEmPixels = 0;
  TColor RunColor = 0;
  // Device pixels per inch of the drawing, and the page height in points (PDF y grows upwards).
  int32_t Resolution = 96;
  double PageHeightPoints = 0;
  double ToPointsX(int32_t x) const { return x * 72.0 / (Resolution > 0 ? Resolution : 96); }
  double ToPointsY(int32_t y) const { return PageHeightPoints - y * 72.0 / (Resolution > 0 ? Resolution : 96); }

  // A run of count UTF-16 units in the format, starting at x with its baseline at baselineY.
  virtual void TextOut(const TCharFormat& format, int32_t count, const char16_t* text, int32_t x, int32_t baselineY) = 0;
  virtual void FillRect(const TRect& r, TColor color) = 0;
  // A zig-zag line from x1 to x2 centred on y.
  virtual void Wave(int32_t x1, int32_t x2, TColor color, int32_t thickness, int32_t amplitude, int32_t period,
                    int32_t y) = 0;
  // Clipping of what follows to a rectangle, until the matching PopClip.
  virtual void PushClipRect(const TRect& r) = 0;
  virtual void PopClip() = 0;
  // A picture drawn into the rectangle.
  virtual void DrawPicture(const TRect& r, TDocGraphic& picture) = 0;

  // The outline of the whole export: one title per entry with its target, in order.
  std::vector<TPdfOutlineTitle> OutlineTitles;
  std::vector<TPdfOutlineTarget> OutlineTargets;
  // The current page's link annotations; the writer empties the list when it starts a page.
  std::vector<TPdfLinkAnnotation> Annotations;
  virtual void AddLinkAnnotation(const TPdfLinkAnnotation& annotation) { Annotations.push_back(annotation); }
};

enum TPdfCallKind : uint8_t { pcText, pcFill, pcWave, pcPushClip, pcPopClip, pcPicture };

struct TPdfCall {
  TPdfCallKind Kind = pcFill;
  TRect Rect{};  // fill, clip and picture rectangles
  TColor Color = 0;
  // Text runs.
  TCharFormat Format{};
  WideString Text;
  int32_t X = 0, Y = 0;  // text x and baseline; wave x1 and y
  std::vector<double> GlyphWidths;
  // Waves.
  int32_t X2 = 0, Thickness = 0, Amplitude = 0, Period = 0;
  const TDocGraphic* Picture = nullptr;
};

// A PDF target that only records what it receives.
class TRecordingPdfTarget : public TPdfTarget {
 public:
  std::vector<TPdfCall> Calls;
  std::vector<const TPdfCall*> Of(TPdfCallKind kind) const;
  // The depth of pushed clips not yet popped.
  int32_t ClipDepth = 0;

  void TextOut(const TCharFormat& format, int32_t count, const char16_t* text, int32_t x, int32_t baselineY) override;
  void FillRect(const TRect& r, TColor color) override;
  void Wave(int32_t x1, int32_t x2, TColor color, int32_t thickness, int32_t amplitude, int32_t period,
            int32_t y) override;
  void PushClipRect(const TRect& r) override;
  void PopClip() override;
  void DrawPicture(const TRect& r, TDocGraphic& picture) override;
};
