#include "formats/PdfExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/ServicesStandIn.h"
#include "formats/PdfContent.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include <cstring>

const char* const kSystemFontsFolder = "/usr/share/fonts";

namespace {

double SecondsSince(std::chrono::steady_clock::time_point& t) {
  const auto now = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

// Everything an export changes in the document and its view, put back when it goes out of scope
// (and when making the export layout fails half-way).
class TExportState {
 public:
  TExportState(TDoc& doc, bool ebook) : doc_(doc), ebook_(ebook) {
    // The main window's interface stays as it is while the document is laid out for the export.
    ++UIRefreshLock();
    zoom_ = doc.Zoom;
    scroll_ = TPoint{doc.ScrollX, doc.ScrollY};
    viewFlags_ = ViewOptions.Flags;
    screenPalette_ = ScreenPaletteCurrent();
    printing_ = doc.Printing;
    try {
      if (!ebook) {
        doc.PushTwoFlags(dsScrollWithoutPaint, dsRelayingOut);
        doc.PushFlag(dsLayoutReset);
        flagsPushed_ = true;
        UsePrintPalette();
        // A continuous layout has no pages: the export lays the document out in pages.
        if (doc.ViewKind != 0) {
          doc.BeginExportLayout(false);
          layoutEntered_ = true;
        }
        ViewOptions.Flags &= ~kViewWhiteSpaceHidden;  // pages with their full margins
      }
      // Numbering the notes finds their bodies through the field index: built once here, not
      // searched for note by note.
      doc.UpdateFieldIndex();
      // A document loaded without a window has no list labels until its lists are numbered.
      NumberListsIfUnnumbered(doc, 0, doc.ParCount() - 1);
      doc.SetZoom(500);
      doc.FreePages();
      doc.FormatAllPages();
      // Painted as for a printer: no view layers, the print palette.
      doc.Printing = 1;
    } catch (...) {
      Restore();
      throw;
    }
  }
  ~TExportState() { Restore(); }
  TExportState(const TExportState&) = delete;
  TExportState& operator=(const TExportState&) = delete;

 private:
  void Restore() {
    doc_.PdfTarget = nullptr;
    doc_.Printing = printing_;
    if (!ebook_) {
      ViewOptions.Flags = viewFlags_;
      if (screenPalette_) UseScreenPalette();
    }
    try {
      if (layoutEntered_) {
        layoutEntered_ = false;
        doc_.EndExportLayout(true);  // the view kind, zoom and position, and the layout again
      } else {
        doc_.SetZoom(zoom_);
        doc_.FreePages();
        doc_.FormatAllPages();
        if (doc_.Form) doc_.ArrangePages();
      }
    } catch (...) {
      // The layout is made again on the next paint; the rest of the state is back already.
    }
    doc_.ScrollX = scroll_.x;
    doc_.ScrollY = scroll_.y;
    if (flagsPushed_) doc_.PopFlags(3);
    flagsPushed_ = false;
    if (lockHeld_) {
      lockHeld_ = false;
      --UIRefreshLock();
      RequestUIUpdate();
    }
  }

  TDoc& doc_;
  bool ebook_;
  int32_t zoom_ = 100;
  TPoint scroll_{};
  uint32_t viewFlags_ = 0;
  bool screenPalette_ = true;
  uint8_t printing_ = 0;
  bool flagsPushed_ = false;
  bool layoutEntered_ = false;
  bool lockHeld_ = true;
};

// The options' password wiped when the export ends, whichever way.
class TPasswordWipe {
 public:
  explicit TPasswordWipe(std::string& password) : password_(password) {}
  ~TPasswordWipe() {
    explicit_bzero(password_.data(), password_.size());
    password_.clear();
  }
  TPasswordWipe(const TPasswordWipe&) = delete;
  TPasswordWipe& operator=(const TPasswordWipe&) = delete;

 private:
  std::string& password_;
};

}  // namespace

std::function<void(int32_t page)>& PdfExportPageHook() {
  static std::function<void(int32_t)> hook;
  return hook;
}

TPdfExportTimes& LastPdfExportTimes() {
  static TPdfExportTimes times;
  return times;
}

bool ExportPDF(TDoc& doc, const WideString& fileName, TPDFDoc_Options& options) {
  TPasswordWipe wipe(options.Password);
  TPdfExportTimes& times = LastPdfExportTimes();
  times = TPdfExportTimes{};
  auto clock = std::chrono::steady_clock::now();
  const bool ebook = options.SubsetFonts != nullptr;
  std::unique_ptr<TPDFDoc> pdf;
  {
    TExportState state(doc, ebook);
    times.Layout = SecondsSince(clock);
    const int32_t count = doc.Pages ? doc.Pages->Count : 0;
    pdf = TPDFDoc::Create(&doc, count, options);
    if (!pdf->FontsAvailable()) {
      ShowWarningFmt("No font files available in %s.", kSystemFontsFolder);
      return false;
    }
    TPDFPageTarget target(*pdf, &doc);
    doc.PdfTarget = &target;
    const bool progress = !ebook;
    if (progress) BeginProgressForFile(count + count / 10, 0, fileName);
    // A canvas that keeps no pixels: the painting's drawing goes to the PDF document.
    TBitmap device(1, 1, pf32bit);
    for (int32_t i = 0; i < count; ++i) {
      TPage& page = *doc.Pages->Get<TPage>(i);
      if (!doc.Form) page.ComputePixelGeometry();
      const TPageParams& params = page.GetSection() ? page.GetSection()->Page : TPageParams{12240, 15840};
      int32_t width = params.Width / 20, height = params.Height / 20;
      // The page's own pixel size decides landscape pages.
      if ((page.PixelBounds.Width() > page.PixelBounds.Height()) != (width > height)) std::swap(width, height);
      // Pixels per inch of the export layout, from the page's own size.
      const int32_t pixels = std::max(page.PixelBounds.Width(), page.PixelBounds.Height());
      target.Resolution = std::max(1, static_cast<int32_t>(std::lround(pixels * 72.0 / std::max(std::max(width, height), 1))));
      target.BeginPage(i, width, height);
      if (PdfExportPageHook()) PdfExportPageHook()(i);
      page.Paint(device.Canvas(), 0, 0, nullptr);
      if (progress) SetProgress(i);
    }
    pdf->Headings = target.OutlineTitles;
    pdf->HeadingDests = target.OutlineTargets;
    doc.PdfTarget = nullptr;
    times.Painting = SecondsSince(clock);
    const bool fonts = pdf->WriteFonts();
    times.Fonts = SecondsSince(clock);
    if (progress) {
      SetProgress(count + count / 10);
      EndProgress();
    }
    if (ebook) return fonts;
  }
  times.Layout += SecondsSince(clock);  // restoring the document's layout counts as layout
  const bool saved = pdf->SaveToFile(fileName);
  times.Writing = SecondsSince(clock);
  return saved;
}

bool ExportPdfFontCollection(TDoc& doc, TPDFDoc_Options_GenerateSubsettedFonts& request) {
  TPDFDoc_Options options;
  options.SubsetFonts = &request;
  return ExportPDF(doc, WideString(), options);
}
