// Printing through CUPS, with a built-in "Print to PDF" destination that is always present (also
// when no print server runs). Every call opens its own short-lived connection with short
// timeouts, so a slow or missing server never blocks the program for long, and no call shares a
// connection with a job that is running.
//
// Sizes of media are in hundredths of a millimetre (as CUPS gives them); paper sizes of pages and
// margins handed to the layout are in twips.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TCanvas;
class TPdfDocument;
class TWindow;

// ----- Destinations -----------------------------------------------------------------------------

// The name of the built-in destination that writes a PDF file.
extern const char* const PrintToPdfName;  // "Print to PDF"

struct TPrintDestination {
  std::string Name;  // CUPS name ("queue" or "queue/instance"), or PrintToPdfName
  std::string Uri;   // the printer's address; empty for "Print to PDF"
  bool IsDefault = false;
  bool IsPdf = false;
};

// The print server's destinations, the ones added by address, and "Print to PDF" last.
std::vector<TPrintDestination> GetPrintDestinations();
// CUPS's default destination, else PrintToPdfName. Never empty.
std::string DefaultPrinterName();
bool IsPrintToPdf(const std::string& name);
// Adds a destination by its IPP address ("ipp://host:port/ipp/print") for the rest of the
// process; an empty name takes the name CUPS derives from the address. Returns the name, or an
// empty string with a description in `error` when the address is not a usable printer.
std::string AddPrintDestination(const std::string& uri, const std::string& name = {}, std::string* error = nullptr);
// Forgets the destinations added by address (tests).
void ClearAddedPrintDestinations();
// Seconds a connection to the server or a printer may take before the call gives up.
extern double PrintConnectTimeout;

// ----- Media ------------------------------------------------------------------------------------

struct TPrintMedium {
  std::string Name;        // PWG media name, e.g. "iso_a4_210x297mm"
  int32_t Width = 0;       // hundredths of a millimetre
  int32_t Length = 0;
  int32_t Left = 0;        // minimal margins, hundredths of a millimetre
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// The media a destination lists. "Print to PDF" lists none (it takes any size). False with a
// description in `error` when the destination is unknown or cannot be asked.
bool GetDestinationMedia(const std::string& dest, std::vector<TPrintMedium>& media, std::string* error = nullptr);

// The medium a destination uses for a paper of the given size (hundredths of a millimetre, in
// either orientation): a listed medium whose sides are each within 1 mm, else the custom medium
// "custom_WxHmm", with the printer's minimal margins for it (none for "Print to PDF" and when
// the printer gives none). One connection per call. False when the destination cannot be asked.
bool GetDestinationPaper(const std::string& dest, int32_t width, int32_t length, TPrintMedium& paper,
                         std::string* error = nullptr);

// The listed medium within 1 mm of a size (either orientation), or -1.
int32_t FindMediumBySize(const std::vector<TPrintMedium>& media, int32_t width, int32_t length);
// "custom_WxHmm" for a size in hundredths of a millimetre (fractions of a millimetre kept).
std::string CustomMediumName(int32_t width, int32_t length);

// Hundredths of a millimetre to twips and back (rounded).
int32_t MmHundredthsToTwips(int32_t v);
int32_t TwipsToMmHundredths(int32_t v);

// ----- Driver settings --------------------------------------------------------------------------

enum : int32_t { poPortrait = 1, poLandscape = 2 };
enum : int32_t { pdOneSided = 1, pdLongEdge = 2, pdShortEdge = 3 };

// What the print dialog chose for a destination; kept in memory only.
struct TPrintDriverSettings {
  std::string Destination;        // a destination name
  int32_t Orientation = poPortrait;
  int32_t Duplex = pdOneSided;
  std::string Medium;             // PWG media name; empty = the destination's default
  int32_t PaperWidth = 0;         // the medium's size, hundredths of a millimetre (0: not set)
  int32_t PaperLength = 0;
  int32_t Copies = 1;
};

// The CUPS "sides" value of a duplex code.
const char* SidesOfDuplex(int32_t duplex);

// ----- Printer device context and jobs ----------------------------------------------------------

// A printer device context: the canvas of a PDF document at 600 pixels per inch whose origin is
// the paper's corner (physical offsets 0). A job for a CUPS destination is rendered into a file
// in the private temporary folder, sent as application/pdf and deleted; for "Print to PDF" the
// file is the chosen output file, written in one step when the job ends.
//
// Calls follow the printer model: StartDoc, then StartPage / canvas drawing / EndPage per sheet,
// then EndDoc (or AbortDoc). One context may run several documents in turn (collated copies,
// the two passes of manual two-sided printing).
class TPrinterDC {
 public:
  static constexpr int32_t PixelsPerInch = 600;

  // `outputFile` is the PDF file of "Print to PDF" (ignored for other destinations);
  // `spoolFolder` the private temporary folder where jobs for CUPS destinations are rendered
  // (GetTempFolder of foundation/Paths.h; ignored for "Print to PDF"). The first paper is the
  // settings' medium size in their orientation, else US Letter.
  explicit TPrinterDC(const TPrintDriverSettings& settings, const std::string& outputFile = {},
                      const std::string& spoolFolder = {});
  ~TPrinterDC();  // aborts a running document
  TPrinterDC(const TPrinterDC&) = delete;
  TPrinterDC& operator=(const TPrinterDC&) = delete;

  const TPrintDriverSettings& Settings() const { return settings_; }

  // LOGPIXELSX / LOGPIXELSY.
  int32_t LogPixelsX() const { return PixelsPerInch; }
  int32_t LogPixelsY() const { return PixelsPerInch; }
  // PHYSICALWIDTH / PHYSICALHEIGHT: the current paper in device pixels; PHYSICALOFFSETX/Y are 0.
  int32_t PhysicalWidth() const;
  int32_t PhysicalHeight() const;
  int32_t PhysicalOffsetX() const { return 0; }
  int32_t PhysicalOffsetY() const { return 0; }

  // ResetDC for a new paper (twips): the size of the next page started.
  void SetPaper(int32_t widthTwips, int32_t heightTwips);
  // Replaces the settings (a new driver-settings block); the paper follows their medium size
  // and orientation. A CUPS job is sent with the settings of its first page.
  void ResetSettings(const TPrintDriverSettings& settings);

  // StartDoc: false with `error` when a document is already running or the destination is gone.
  bool StartDoc(const std::string& jobName, std::string* error = nullptr);
  // StartPage: a page of the current paper; false outside a document or with a page open.
  bool StartPage();
  // The canvas of the open page (device pixels). Only valid between StartPage and EndPage.
  TCanvas& Canvas();
  bool EndPage();
  // EndDoc: finishes the PDF and hands it over (sends it to CUPS, or writes the output file).
  // False with `error` when it could not be sent or written; the job then did not print.
  bool EndDoc(std::string* error = nullptr);
  // AbortDoc: drops the running document; nothing is sent or written.
  void AbortDoc();

  bool DocStarted() const { return docStarted_; }
  bool PageStarted() const { return pageStarted_; }
  int32_t PagesInDoc() const { return pages_; }
  // The CUPS job id of the last document sent (0 for "Print to PDF" or none).
  int32_t LastJobId() const { return lastJobId_; }
  // The files written by "Print to PDF" so far: the output file, then for later documents of
  // this context the output file numbered " (2)", " (3)", ... so that no pass overwrites another.
  const std::vector<std::string>& WrittenFiles() const { return written_; }

 private:
  TPrintDriverSettings settings_;
  TPrintDriverSettings jobSettings_;
  std::string outputFile_;
  std::string spoolFolder_;
  std::string jobName_;
  int32_t paperWidthTwips_ = 0;
  int32_t paperHeightTwips_ = 0;
  std::unique_ptr<TPdfDocument> pdf_;
  bool docStarted_ = false;
  bool pageStarted_ = false;
  int32_t pages_ = 0;
  int32_t docsEnded_ = 0;
  int32_t lastJobId_ = 0;
  std::vector<std::string> written_;
};

// Sends a finished PDF file to a CUPS destination as one job of one copy with the settings'
// "sides" and "media". Returns the job id, or 0 with `error`. Used by TPrinterDC::EndDoc.
int32_t SubmitPdfToDestination(const std::string& pdfPath, const std::string& jobName,
                               const TPrintDriverSettings& settings, std::string* error = nullptr);

// ----- Snapshot ---------------------------------------------------------------------------------

// A picture of the main window's client area (its painted buffer) taken before a job; with no
// main window (nullptr), of the active top-level window; an empty bitmap when there is none.
std::unique_ptr<TBitmap> TakePrintSnapshot(TWindow* mainWindow = nullptr);
