/*
 * Turns page sizes in twips into driver settings with a destination medium, and learns that
 * medium's minimal margins. SelectSheetPaper applies the settings to a running job's context and
 * remembers the result in the job, so an unchanged paper costs nothing. GetMinMargins answers
 * outside a job, from given settings or through a cache that is valid for one default printer name
 * at a time. Both paths turn the margins with the same helper.
 */
#include "layout/PrinterPaper.h"

#include <algorithm>
#include <exception>

#include "foundation/Paths.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

namespace {

std::vector<TCachedMinMargins> minMarginsCache;
std::string cachedPrinterName;

// A medium's minimal margins in twips, turned for a landscape page (a quarter turn
// counter-clockwise: the paper's top edge becomes the page's left edge).
TRect MarginsOf(const TPrintMedium& m, bool landscape) {
  const TRect portrait{MmHundredthsToTwips(m.Left), MmHundredthsToTwips(m.Top), MmHundredthsToTwips(m.Right),
                       MmHundredthsToTwips(m.Bottom)};
  if (!landscape) return portrait;
  // Portrait margins 1, 2, 3, 4 (left, top, right, bottom) become 2, 3, 4, 1.
  return TRect{portrait.top, portrait.right, portrait.bottom, portrait.left};
}

}  // namespace

TPrintDriverSettings MakePrinterDevMode(const TPrintDriverSettings& base, int32_t width, int32_t height, bool setDuplex,
                                        bool landscape, bool duplexPrinter, uint8_t binding, TRect* minMargins) {
  TPrintDriverSettings s = base;
  s.Medium.clear();
  s.PaperWidth = s.PaperLength = 0;
  // The base settings' own duplex mode is dropped, so without setDuplex or a duplex printer the
  // result is one-sided.
  s.Duplex = pdOneSided;
  s.Orientation = landscape ? poLandscape : poPortrait;
  if (setDuplex && duplexPrinter) {
    const bool longEdge = (binding == 0 && !landscape) || (binding == 1 && landscape);
    s.Duplex = longEdge ? pdLongEdge : pdShortEdge;
  }
  // Tenths of a millimetre as the paper tables count, then the hundredths CUPS counts in.
  const int32_t w = MulDiv(std::min(width, height), 127, 720);
  // Shorter side first, so both orientations of a page ask for the same medium. 12240 x 15840
  // twips give 2159 x 2794 here and 21590 x 27940 in hundredths.
  const int32_t h = MulDiv(std::max(width, height), 127, 720);
  TPrintMedium paper;
  if (!GetDestinationPaper(s.Destination, w * 10, h * 10, paper)) {
    // Starts from a blank medium, so nothing from the failed lookup, margins included, reaches the
    // custom one.
    paper = TPrintMedium{};
    paper.Name = FindOrAddPrinterForm(w * 100, h * 100);
    paper.Width = w * 10;
    paper.Length = h * 10;
  }
  s.Medium = paper.Name;
  s.PaperWidth = paper.Width;
  s.PaperLength = paper.Length;
  if (minMargins) *minMargins = MarginsOf(paper, landscape);
  return s;
}

int32_t FindPrinterPaperId(const std::string& dest, int32_t w, int32_t h) {
  std::vector<TPrintMedium> media;
  if (!GetDestinationMedia(dest, media)) return 0;
  // The search result counts from 0, so adding 1 leaves 0 free to mean no match.
  return FindMediumBySize(media, w * 10, h * 10) + 1;
}

std::string FindOrAddPrinterForm(int32_t w, int32_t h) { return CustomMediumName(w / 10, h / 10); }

const std::vector<std::string>& AddedForms() {
  static const std::vector<std::string> none;
  return none;
}

void DeleteAddedPrinterForms() {}

void SelectSheetPaper(TSheetPaperJob& job, int32_t width, int32_t height, bool landscape) {
  if (job.OrientSheet) {
    // Sides may come in either order: 12240 x 15840 with landscape set becomes 15840 x 12240. This
    // precedes the comparison below, which works on oriented sizes.
    const int32_t small = std::min(width, height), large = std::max(width, height);
    width = landscape ? large : small;
    height = landscape ? small : large;
  }
  TSheetPaper& cur = job.Current;
  // Only size and orientation are compared; changed dialog or duplex settings take effect with the
  // next different paper.
  if (cur.Selected && cur.Width == width && cur.Height == height && cur.Landscape == landscape) return;
  TRect margins;
  const TPrintDriverSettings settings = MakePrinterDevMode(job.DialogSettings, width, height, job.SetDuplex, landscape,
                                                           job.DuplexPrinter, job.Binding, &margins);
  if (job.DC) {
    job.DC->ResetSettings(settings);
    job.DC->SetPaper(width, height);
    // Read after the switch, since the pixel size belongs to the new paper.
    cur.PhysicalWidth = job.DC->PhysicalWidth();
    cur.PhysicalHeight = job.DC->PhysicalHeight();
  }
  cur.MinMargins = margins;
  cur.Width = width;
  cur.Height = height;
  cur.Landscape = landscape;
  cur.Selected = true;
}

TRect GetMinMargins(const TPrintDriverSettings* settings, const TMinMarginsKey& key) {
  if (settings) {
    TPrintMedium paper;
    int32_t w = settings->PaperWidth, h = settings->PaperLength;
    // Settings without a complete paper size take the key's instead, but the orientation below
    // still comes from the settings.
    if (w <= 0 || h <= 0) {
      w = TwipsToMmHundredths(key.Width);
      h = TwipsToMmHundredths(key.Height);
    }
    if (!GetDestinationPaper(settings->Destination, w, h, paper)) return TRect{};
    return MarginsOf(paper, settings->Orientation == poLandscape);
  }
  const std::string printer = DefaultPrinterName();
  if (printer == cachedPrinterName) {
    for (auto it = minMarginsCache.rbegin(); it != minMarginsCache.rend(); ++it)
      if (it->Key == key) return it->Margins;
  } else {
    // Entries carry no printer name, so those of the previous default printer must go before the
    // new name is stored.
    minMarginsCache.clear();
    cachedPrinterName = printer;
  }
  TPrintDriverSettings defaults;
  defaults.Destination = printer;
  TRect margins;
  // Only the margins are wanted here; the returned settings are dropped. The margins are cached
  // even when they are 0.
  MakePrinterDevMode(defaults, key.Width, key.Height, false, key.Landscape != 0, false, 0, &margins);
  minMarginsCache.push_back(TCachedMinMargins{key, margins});
  return margins;
}

void ClearMinMarginsCache() {
  minMarginsCache.clear();
  cachedPrinterName.clear();
}

const std::vector<TCachedMinMargins>& CachedMinMargins() { return minMarginsCache; }
const std::string& CachedPrinterName() { return cachedPrinterName; }

std::unique_ptr<TPrinterDC> NewPrinterDC(const TPrintDriverSettings& settings, const std::string& outputFile) {
  std::string spool;
  try {
    if (!IsPrintToPdf(settings.Destination)) spool = WideToUtf8(GetTempFolder());
  } catch (const std::exception&) {
    // No temporary folder: StartDoc reports that the job cannot be rendered.
  }
  // The spool folder stays empty for a PDF destination or when finding the folder threw.
  return std::make_unique<TPrinterDC>(settings, outputFile, spool);
}
