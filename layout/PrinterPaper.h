// The printer's paper for each printed page, and its minimal margins. A page size becomes one of
// the destination's media when it matches one within 1 mm, else a custom medium of its own size
// (printers need no forms added for it). The default printer's minimal margins are cached per
// paper, since print preview asks for them on every page it paints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/sys/Printing.h"

// A paper asked about for its minimal margins (twips; landscape 0 or 1).
struct TMinMarginsKey {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Landscape = 0;
  bool operator==(const TMinMarginsKey&) const = default;
};

struct TCachedMinMargins {
  TMinMarginsKey Key;
  TRect Margins;  // left, top, right, bottom minimal margins, twips
};

// The driver settings for a page of W x H twips: the base settings' destination and copies, the
// orientation of the landscape flag, the medium the destination has for the size (or a custom
// medium), and with setDuplex the two-sided mode: one-sided, or on a duplex printer the short
// edge, the long edge for book binding in portrait and tablet binding in landscape (binding 0
// book, 1 tablet). `minMargins`, when given, receives the medium's minimal margins (twips, in the
// page's orientation) learnt on the way. A destination that cannot be asked keeps the custom
// medium and gets margins of 0.
TPrintDriverSettings MakePrinterDevMode(const TPrintDriverSettings& base, int32_t width, int32_t height, bool setDuplex,
                                        bool landscape, bool duplexPrinter, uint8_t binding,
                                        TRect* minMargins = nullptr);

// The 1-based index of the destination's medium whose sides are within 1 mm of w x h (tenths of
// a millimetre, either orientation); 0 when none or the destination cannot be asked.
int32_t FindPrinterPaperId(const std::string& dest, int32_t w, int32_t h);
// The custom medium's name for w x h thousandths of a millimetre ("custom_WxHmm"). Nothing is
// added to the printer, so AddedForms stays empty.
std::string FindOrAddPrinterForm(int32_t w, int32_t h);
// The forms added for a job: none ever are.
const std::vector<std::string>& AddedForms();
// Nothing to delete: no forms are added.
void DeleteAddedPrinterForms();

// The printer paper of a running job, kept by the job between pages.
struct TSheetPaper {
  bool Selected = false;
  int32_t Width = 0;  // twips
  int32_t Height = 0;
  bool Landscape = false;
  int32_t PhysicalWidth = 0;  // device pixels
  int32_t PhysicalHeight = 0;
  TRect MinMargins;  // twips
};

// What SelectSheetPaper needs of the job.
struct TSheetPaperJob {
  TPrinterDC* DC = nullptr;
  TPrintDriverSettings DialogSettings;  // the print dialog's driver settings
  bool SetDuplex = true;                // false when the printer was named on the command line
  bool DuplexPrinter = false;           // the printer's two-sided options say duplex
  uint8_t Binding = 0;                  // 0 book, 1 tablet
  bool OrientSheet = false;             // an actual paper size or several pages per side
  TSheetPaper Current;
};

// Switches the job's device context to a paper of W x H twips in the given orientation (nothing
// happens when it is the current one) and learns its physical size and minimal margins.
void SelectSheetPaper(TSheetPaperJob& job, int32_t width, int32_t height, bool landscape);

// Minimal margins (twips) of a paper. With settings: those of their destination and medium.
// Without: the default printer's, cached per paper until the default printer changes. Every
// query uses a destination and connection of its own, so it never disturbs a running job.
// "Print to PDF" has none.
TRect GetMinMargins(const TPrintDriverSettings* settings, const TMinMarginsKey& key);
// Forgets the cache (tests; the module's end).
void ClearMinMarginsCache();
// The cache and the printer it belongs to (tests).
const std::vector<TCachedMinMargins>& CachedMinMargins();
const std::string& CachedPrinterName();

// A printer device context for the settings whose CUPS jobs are rendered in the private
// temporary folder; outputFile is the file of "Print to PDF".
std::unique_ptr<TPrinterDC> NewPrinterDC(const TPrintDriverSettings& settings, const std::string& outputFile = {});
