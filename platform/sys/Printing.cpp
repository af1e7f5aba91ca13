/*
 * Lists printers through CUPS, asks them for their media, and collects drawn pages in a PDF that
 * is sent to a printer or saved to a chosen file. TPrinterDC runs a job as StartDoc, then
 * StartPage and EndPage for each page, then EndDoc; the first StartPage creates the PDF and EndDoc
 * writes it out. Questions and submissions go through a TDestSession, which holds the connection
 * for one call. Destinations come from the server's list, kept briefly, and from a process-wide
 * list of added addresses under addedMutex. "Print to PDF" is an entry made here and written
 * without CUPS.
 */
#include "platform/sys/Printing.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/PdfSurface.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

const char* const PrintToPdfName = "Print to PDF";
double PrintConnectTimeout = 3.0;

namespace {

// Seconds to milliseconds: 3.0 gives 3000. The lower bound of 1 keeps a negative timeout from
// reaching cupsConnectDest, where -1 means to wait without end.
int ConnectMsec() { return std::max(1, static_cast<int>(PrintConnectTimeout * 1000)); }

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// CUPS keeps only the last error, so this has to be called before another CUPS request replaces
// it.
std::string CupsError(const std::string& what) {
  const char* detail = cupsLastErrorString();
  // A connection that ends without an answer leaves the text of errno 0 ("Success").
  if (detail && std::strcmp(detail, std::strerror(0)) == 0) detail = "no answer";
  return what + (detail && *detail ? std::string(": ") + detail : std::string());
}

// A destination array owned by this module (cupsFreeDests frees it).
struct TDests {
  int Count = 0;
  cups_dest_t* Dests = nullptr;
  TDests() = default;
  TDests(const TDests&) = delete;
  TDests& operator=(const TDests&) = delete;
  ~TDests() {
    if (Dests) cupsFreeDests(Count, Dests);
  }
};

struct THttp {
  http_t* Http = nullptr;
  explicit THttp(http_t* http = nullptr) : Http(http) {
    // Every request, not only the connection, gives up after the timeout.
    if (Http) httpSetTimeout(Http, PrintConnectTimeout, nullptr, nullptr);
  }
  THttp(const THttp&) = delete;
  THttp& operator=(const THttp&) = delete;
  ~THttp() {
    if (Http) httpClose(Http);
  }
};

struct TDestInfo {
  cups_dinfo_t* Info = nullptr;
  TDestInfo() = default;
  TDestInfo(const TDestInfo&) = delete;
  TDestInfo& operator=(const TDestInfo&) = delete;
  ~TDestInfo() {
    if (Info) cupsFreeDestInfo(Info);
  }
};

// Destinations added by address, for the rest of the process.
std::mutex addedMutex;
// Callers hold addedMutex for as long as they use the array: adding or clearing on another thread
// can move or free it.
TDests& AddedDests() {
  static auto* dests = new TDests();  // lives to the end of the process
  return *dests;
}

// The print server's destinations, asked on a connection of our own with the short timeout (no
// server: none). The answer is kept for two seconds: print preview asks for the default printer
// on every page it paints.
void ServerDests(TDests& out) {
  static std::mutex mutex;
  static TDests* kept = nullptr;  // lives to the end of the process
  static std::chrono::steady_clock::time_point keptAt;
  // Held during the request too, so that callers arriving together wait for one answer instead of
  // each asking the server.
  std::lock_guard<std::mutex> lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (!kept || now - keptAt > std::chrono::seconds(2)) {
    if (!kept) kept = new TDests();
    if (kept->Dests) cupsFreeDests(kept->Count, kept->Dests);
    kept->Dests = nullptr;
    kept->Count = 0;
    THttp http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ConnectMsec(), nullptr));
    if (http.Http) kept->Count = std::max(0, cupsGetDests2(http.Http, &kept->Dests));
    keptAt = now;
  }
  // The caller gets copies, because the kept array can be freed by a later call as soon as the
  // lock is released.
  for (int i = 0; i < kept->Count; ++i) out.Count = cupsCopyDest(&kept->Dests[i], out.Count, &out.Dests);
}

// Queue and instance joined by a slash: queue "office" with instance "draft" gives "office/draft".
// FindDest and DefaultPrinterName split the name at the first slash again.
std::string DestName(const cups_dest_t& d) {
  std::string name = d.name ? d.name : "";
  if (d.instance && *d.instance) name += "/" + std::string(d.instance);
  return name;
}

std::string DestUri(const cups_dest_t& d) {
  const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
  if (!uri) uri = cupsGetOption("printer-uri-supported", d.num_options, d.options);
  return uri ? uri : "";
}

// A copy of the named destination into `out` (a local array of one); `device` tells whether it
// was added by address (it is then reached directly, not through the server).
bool FindDest(const std::string& name, TDests& out, bool& device) {
  const size_t slash = name.find('/');
  const std::string queue = name.substr(0, slash);
  const std::string instance = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  const char* inst = instance.empty() ? nullptr : instance.c_str();
  {
    // Added destinations are searched first, so they win over a server queue of the same name. The
    // block ends the lock before the server is asked, which can last as long as the connection
    // timeout.
    std::lock_guard<std::mutex> lock(addedMutex);
    TDests& added = AddedDests();
    if (cups_dest_t* d = cupsGetDest(queue.c_str(), inst, added.Count, added.Dests)) {
      out.Count = cupsCopyDest(d, 0, &out.Dests);
      device = true;
      return out.Count == 1;
    }
  }
  TDests server;
  ServerDests(server);
  if (cups_dest_t* d = cupsGetDest(queue.c_str(), inst, server.Count, server.Dests)) {
    out.Count = cupsCopyDest(d, 0, &out.Dests);
    device = false;
    return out.Count == 1;
  }
  return false;
}

// A connection of our own to a destination, and its information.
struct TDestSession {
  // The order of these members matters: they are destroyed from the last to the first, so the
  // information is freed before the connection closes, and the destination goes last.
  TDests Dest;
  bool Device = false;
  THttp Http;
  TDestInfo Info;

  // Call it once per session and use the other members only after it gave true. A second call
  // would overwrite the handles without freeing the first ones; after a failure the destructors
  // release what was already opened.
  bool Open(const std::string& name, std::string* error) {
    if (!FindDest(name, Dest, Device)) {
      SetError(error, "Unknown printer \"" + name + "\"");
      return false;
    }
    int cancel = 0;
    char resource[1024];
    Http.Http = cupsConnectDest(Dest.Dests, Device ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE, ConnectMsec(),
                                &cancel, resource, sizeof resource, nullptr, nullptr);
    // A printer added by its address is named by it: the name the server gives is its host.
    const std::string uri = Device ? DestUri(*Dest.Dests) : std::string();
    const std::string label = uri.empty() ? "\"" + name + "\"" : uri;
    if (!Http.Http) {
      SetError(error, CupsError("Cannot connect to the printer " + label));
      return false;
    }
    // Http was constructed empty, so its constructor had no connection to set the timeout on.
    httpSetTimeout(Http.Http, PrintConnectTimeout, nullptr, nullptr);
    Info.Info = cupsCopyDestInfo(Http.Http, Dest.Dests);
    if (!Info.Info) {
      SetError(error, CupsError("Cannot ask the printer " + label));
      return false;
    }
    return true;
  }

  // Both sides count in hundredths of a millimetre, so the numbers are taken over without
  // conversion.
  TPrintMedium Medium(const cups_size_t& s) const {
    TPrintMedium m;
    m.Name = s.media;
    m.Width = s.width;
    m.Length = s.length;
    m.Left = s.left;
    m.Top = s.top;
    m.Right = s.right;
    m.Bottom = s.bottom;
    return m;
  }

  std::vector<TPrintMedium> Media() {
    std::vector<TPrintMedium> media;
    const int n = cupsGetDestMediaCount(Http.Http, Dest.Dests, Info.Info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n; ++i) {
      cups_size_t size;
      // A medium that cannot be read is left out, so positions in the result can differ from the
      // CUPS indexes.
      if (cupsGetDestMediaByIndex(Http.Http, Dest.Dests, Info.Info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
        media.push_back(Medium(size));
    }
    return media;
  }
};

// Writes hundredths of a millimetre with no trailing zeros: 21000 gives "210", 21590 gives "215.9"
// and 29705 gives "297.05". Integer arithmetic keeps the decimal point a point in every locale, as
// the medium name needs.
std::string MmText(int32_t hundredths) {
  char buf[32];
  if (hundredths % 100 == 0) {
    std::snprintf(buf, sizeof buf, "%d", hundredths / 100);
  } else if (hundredths % 10 == 0) {
    std::snprintf(buf, sizeof buf, "%d.%d", hundredths / 100, (hundredths % 100) / 10);
  } else {
    std::snprintf(buf, sizeof buf, "%d.%02d", hundredths / 100, hundredths % 100);
  }
  return buf;
}

// Computes v * num / den to the nearest integer, halves away from zero. The product is formed in
// 64 bits because it can exceed 32. For 21000 * 72 / 127 the product is 1512000; adding 63 and
// dividing gives 11906. A negative product is negated, rounded and negated back, so that both
// signs round alike.
int32_t MulDivRound(int64_t v, int64_t num, int64_t den) {
  const int64_t p = v * num;
  return static_cast<int32_t>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

}  // namespace

// ----- Destinations -----------------------------------------------------------------------------

bool IsPrintToPdf(const std::string& name) { return name == PrintToPdfName; }

std::vector<TPrintDestination> GetPrintDestinations() {
  std::vector<TPrintDestination> list;
  // Asked before addedMutex is taken below: DefaultPrinterName locks it itself, and a std::mutex
  // must not be locked twice by one thread.
  const std::string def = DefaultPrinterName();
  auto add = [&](const TDests& dests) {
    for (int i = 0; i < dests.Count; ++i) {
      TPrintDestination d;
      d.Name = DestName(dests.Dests[i]);
      if (std::any_of(list.begin(), list.end(), [&](const TPrintDestination& e) { return e.Name == d.Name; })) continue;
      d.Uri = DestUri(dests.Dests[i]);
      d.IsDefault = d.Name == def;
      list.push_back(d);
    }
  };
  TDests server;
  ServerDests(server);
  add(server);
  {
    std::lock_guard<std::mutex> lock(addedMutex);
    add(AddedDests());
  }
  TPrintDestination pdf;
  pdf.Name = PrintToPdfName;
  pdf.IsPdf = true;
  pdf.IsDefault = def == PrintToPdfName;
  list.push_back(pdf);
  return list;
}

std::string DefaultPrinterName() {
  // The user's choice in the environment first, as CUPS itself reads it, then the server's.
  TDests server;
  ServerDests(server);
  // Tells whether a name can be used now: the PDF entry, a server destination or an added one. A
  // variable naming a printer that is gone is thereby passed over, and the next choice is tried.
  auto known = [&](const std::string& name) {
    if (name.empty()) return false;
    if (IsPrintToPdf(name)) return true;
    const size_t slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string inst = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    if (cupsGetDest(queue.c_str(), inst.empty() ? nullptr : inst.c_str(), server.Count, server.Dests)) return true;
    std::lock_guard<std::mutex> lock(addedMutex);
    TDests& added = AddedDests();
    return cupsGetDest(queue.c_str(), inst.empty() ? nullptr : inst.c_str(), added.Count, added.Dests) != nullptr;
  };
  for (const char* var : {"LPDEST", "PRINTER"}) {
    const char* v = std::getenv(var);
    if (v && known(v)) return v;
  }
  for (int i = 0; i < server.Count; ++i)
    if (server.Dests[i].is_default) return DestName(server.Dests[i]);
  return PrintToPdfName;
}

std::string AddPrintDestination(const std::string& uri, const std::string& name, std::string* error) {
  if (uri.rfind("ipp://", 0) != 0 && uri.rfind("ipps://", 0) != 0) {
    SetError(error, "Not an IPP printer address: " + uri);
    return {};
  }
  // Without a name CUPS derives one from the address. The result is ours, and each way out below
  // frees it with cupsFreeDests(1, d).
  cups_dest_t* d = cupsGetDestWithURI(name.empty() ? nullptr : name.c_str(), uri.c_str());
  if (!d) {
    SetError(error, CupsError("Not a usable printer address"));
    return {};
  }
  const std::string added = DestName(*d);
  // An address without a host ("ipp://") gives a destination without a name.
  if (added.empty()) {
    cupsFreeDests(1, d);
    SetError(error, "Not a usable printer address: it names no host");
    return {};
  }
  // The PDF entry is recognised by its name alone, so a printer of that name would be taken for it
  // and its jobs saved to a file.
  if (IsPrintToPdf(added)) {
    cupsFreeDests(1, d);
    SetError(error, "The name \"" + added + "\" is taken");
    return {};
  }
  std::lock_guard<std::mutex> lock(addedMutex);
  TDests& dests = AddedDests();
  // cupsCopyDest replaces a destination of the same name.
  dests.Count = cupsCopyDest(d, dests.Count, &dests.Dests);
  cupsFreeDests(1, d);
  return added;
}

void ClearAddedPrintDestinations() {
  std::lock_guard<std::mutex> lock(addedMutex);
  TDests& dests = AddedDests();
  if (dests.Dests) cupsFreeDests(dests.Count, dests.Dests);
  // Pointer and count are reset together, because the next cupsCopyDest extends whatever array
  // they describe.
  dests.Dests = nullptr;
  dests.Count = 0;
}

// ----- Media ------------------------------------------------------------------------------------

int32_t MmHundredthsToTwips(int32_t v) { return MulDivRound(v, 72, 127); }
// A round trip need not return the same number: 21000 becomes 11906 twips, which becomes 21001.
// Compare converted sizes with a tolerance.
int32_t TwipsToMmHundredths(int32_t v) { return MulDivRound(v, 127, 72); }

std::string CustomMediumName(int32_t width, int32_t length) {
  return "custom_" + MmText(width) + "x" + MmText(length) + "mm";
}

// Gives the index of the first medium within 100 (1 mm) on both sides, not of the nearest one; -1
// when none fits. Short side is compared with short side, so orientation does not matter: 27900 x
// 21600 matches a medium of 21590 x 27940, with differences of 10 and 40.
int32_t FindMediumBySize(const std::vector<TPrintMedium>& media, int32_t width, int32_t length) {
  const int32_t w = std::min(width, length), h = std::max(width, length);
  for (size_t i = 0; i < media.size(); ++i) {
    const TPrintMedium& m = media[i];
    if (m.Width <= 0 || m.Length <= 0) continue;
    const int32_t mw = std::min(m.Width, m.Length), mh = std::max(m.Width, m.Length);
    if (std::abs(mw - w) <= 100 && std::abs(mh - h) <= 100) return static_cast<int32_t>(i);
  }
  return -1;
}

bool GetDestinationMedia(const std::string& dest, std::vector<TPrintMedium>& media, std::string* error) {
  media.clear();
  if (IsPrintToPdf(dest)) return true;
  TDestSession s;
  if (!s.Open(dest, error)) return false;
  media = s.Media();
  return true;
}

bool GetDestinationPaper(const std::string& dest, int32_t width, int32_t length, TPrintMedium& paper,
                         std::string* error) {
  const int32_t w = std::min(width, length), h = std::max(width, length);
  // Filled in before the printer is asked, so a failed call also leaves a usable name and size.
  // The shorter side becomes the width, whichever way round the caller gave them.
  paper = TPrintMedium{};
  paper.Name = CustomMediumName(w, h);
  paper.Width = w;
  paper.Length = h;
  if (IsPrintToPdf(dest)) return true;
  TDestSession s;
  if (!s.Open(dest, error)) return false;
  const std::vector<TPrintMedium> media = s.Media();
  const int32_t i = FindMediumBySize(media, w, h);
  if (i >= 0) {
    // The listed medium replaces name and size too, so the paper can differ from the requested
    // size by up to 1 mm.
    paper = media[i];
    return true;
  }
  // A custom size takes the margins CUPS gives for it; a printer without custom sizes still has
  // its margins, so the widest of its listed media stand for them.
  cups_size_t size;
  // CUPS may answer with a standard medium of nearly this size instead. Only a name beginning with
  // "custom_" shows that the margins belong to a custom sheet.
  if (cupsGetDestMediaBySize(s.Http.Http, s.Dest.Dests, s.Info.Info, w, h, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
      std::string(size.media).rfind("custom_", 0) == 0) {
    paper.Left = size.left;
    paper.Top = size.top;
    paper.Right = size.right;
    paper.Bottom = size.bottom;
    return true;
  }
  for (const TPrintMedium& m : media) {
    paper.Left = std::max(paper.Left, m.Left);
    paper.Top = std::max(paper.Top, m.Top);
    paper.Right = std::max(paper.Right, m.Right);
    paper.Bottom = std::max(paper.Bottom, m.Bottom);
  }
  return true;
}

const char* SidesOfDuplex(int32_t duplex) {
  switch (duplex) {
    case pdLongEdge: return "two-sided-long-edge";
    case pdShortEdge: return "two-sided-short-edge";
    default: return "one-sided";
  }
}

// ----- Jobs -------------------------------------------------------------------------------------

int32_t SubmitPdfToDestination(const std::string& pdfPath, const std::string& jobName,
                               const TPrintDriverSettings& settings, std::string* error) {
  // Opened before the session, so an unreadable file fails at once without waiting for a
  // connection.
  FILE* f = std::fopen(pdfPath.c_str(), "rb");
  if (!f) {
    SetError(error, "Cannot read the print file " + pdfPath);
    return 0;
  }
  struct TFileCloser {
    FILE* F;
    ~TFileCloser() { std::fclose(F); }
  } closer{f};
  TDestSession s;
  if (!s.Open(settings.Destination, error)) return 0;
  // The program makes its own copies (collated or not), so the printer gets one of each.
  int numOptions = 0;
  cups_option_t* options = nullptr;
  numOptions = cupsAddOption(CUPS_COPIES, "1", numOptions, &options);
  numOptions = cupsAddOption(CUPS_SIDES, SidesOfDuplex(settings.Duplex), numOptions, &options);
  if (!settings.Medium.empty()) numOptions = cupsAddOption(CUPS_MEDIA, settings.Medium.c_str(), numOptions, &options);
  struct TOptionsFree {
    int& N;
    cups_option_t*& O;
    ~TOptionsFree() { cupsFreeOptions(N, O); }
  } freeOptions{numOptions, options};

  int jobId = 0;
  // A printer without a queue of its own answers "busy" while it prints another job: the job
  // waits for it, up to a minute, as a spooler would.
  ipp_status_t created = IPP_STATUS_OK;
  // Tries at 0, 500 and so on up to 60000 ms, which makes 121 tries at most. Only the pauses are
  // counted, so slow requests add to the minute.
  for (int waited = 0;; waited += 500) {
    jobId = 0;
    created = cupsCreateDestJob(s.Http.Http, s.Dest.Dests, s.Info.Info, &jobId, jobName.c_str(), numOptions, options);
    if (created != IPP_STATUS_ERROR_BUSY || waited >= 60000) break;
    usleep(500 * 1000);
  }
  // IPP status codes below the redirection range are successes, some of them with remarks. The id
  // is tested as well, because 0 means failure to the caller.
  if (created >= IPP_STATUS_REDIRECTION_OTHER_SITE || jobId <= 0) {
    SetError(error, CupsError("The printer refused the job"));
    return 0;
  }
  if (cupsStartDestDocument(s.Http.Http, s.Dest.Dests, s.Info.Info, jobId, jobName.c_str(), CUPS_FORMAT_PDF, 0,
                            nullptr, 1) != HTTP_STATUS_CONTINUE) {
    // The error text is fetched before the cancel, whose own result would replace it.
    SetError(error, CupsError("The printer refused the document"));
    cupsCancelDestJob(s.Http.Http, s.Dest.Dests, jobId);
    return 0;
  }
  char buf[65536];
  size_t n;
  bool sent = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (cupsWriteRequestData(s.Http.Http, buf, n) != HTTP_STATUS_CONTINUE) {
      sent = false;
      break;
    }
  }
  // fread gives 0 at the end of the file and on a read error alike; without this test a file cut
  // short would pass for a complete one.
  if (std::ferror(f)) sent = false;
  // Called after a failed write too: it ends the document request, so that the cancel below can
  // use the same connection.
  const ipp_status_t status = cupsFinishDestDocument(s.Http.Http, s.Dest.Dests, s.Info.Info);
  if (!sent || status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
    SetError(error, CupsError("The document did not reach the printer"));
    cupsCancelDestJob(s.Http.Http, s.Dest.Dests, jobId);
    return 0;
  }
  return jobId;
}

// ----- Printer device context -------------------------------------------------------------------

namespace {

// An inch has 1440 twips, so a width of 12240 (8.5 inches) gives 8.5 times PixelsPerInch.
int32_t TwipsToDevice(int32_t twips) { return MulDivRound(twips, TPrinterDC::PixelsPerInch, 1440); }

// The numbered name of a later document of the same "Print to PDF" context.
std::string NumberedPath(const std::string& path, int32_t n) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts as the start of the extension only after the last slash. "/a/report.pdf" with 2
  // gives "/a/report (2).pdf", while "/a.b/report" gives "/a.b/report (2)".
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, cut) + " (" + std::to_string(n) + ")" + path.substr(cut);
}

}  // namespace

TPrinterDC::TPrinterDC(const TPrintDriverSettings& settings, const std::string& outputFile,
                       const std::string& spoolFolder)
    : outputFile_(outputFile), spoolFolder_(spoolFolder) {
  ResetSettings(settings);
}

TPrinterDC::~TPrinterDC() { AbortDoc(); }

int32_t TPrinterDC::PhysicalWidth() const { return TwipsToDevice(paperWidthTwips_); }
int32_t TPrinterDC::PhysicalHeight() const { return TwipsToDevice(paperHeightTwips_); }

void TPrinterDC::SetPaper(int32_t widthTwips, int32_t heightTwips) {
  paperWidthTwips_ = std::max(widthTwips, 1);
  paperHeightTwips_ = std::max(heightTwips, 1);
}

// Can be called between pages: the next StartPage takes the new paper size, while destination,
// medium and sides stay those of the first page.
void TPrinterDC::ResetSettings(const TPrintDriverSettings& settings) {
  settings_ = settings;
  int32_t w = 12240, h = 15840;  // US Letter
  // The sides are sorted first and swapped for landscape afterwards, so their order in the
  // settings does not matter: 21000 x 29700 gives 11906 x 16838 twips, and landscape turns that
  // into 16838 x 11906. If either side is missing, Letter stays.
  if (settings.PaperWidth > 0 && settings.PaperLength > 0) {
    w = MmHundredthsToTwips(std::min(settings.PaperWidth, settings.PaperLength));
    h = MmHundredthsToTwips(std::max(settings.PaperWidth, settings.PaperLength));
  }
  if (settings.Orientation == poLandscape) std::swap(w, h);
  SetPaper(w, h);
}

bool TPrinterDC::StartDoc(const std::string& jobName, std::string* error) {
  if (docStarted_) {
    SetError(error, "A print job is already running");
    return false;
  }
  // A PDF job needs the output file and a printer job the spool folder. Testing here fails the job
  // before any page is drawn.
  if (IsPrintToPdf(settings_.Destination) ? outputFile_.empty() : spoolFolder_.empty()) {
    SetError(error, IsPrintToPdf(settings_.Destination) ? "No output file was chosen" : "No folder for the print file");
    return false;
  }
  jobName_ = jobName;
  jobSettings_ = settings_;
  docStarted_ = true;
  pageStarted_ = false;
  pages_ = 0;
  pdf_.reset();
  return true;
}

bool TPrinterDC::StartPage() {
  if (!docStarted_ || pageStarted_) return false;
  const double w = PhysicalWidth(), h = PhysicalHeight();
  if (!pdf_) {
    // The job is sent with the settings of its first page (medium and sides are per job).
    jobSettings_ = settings_;
    // A new document already has its first page; NewPage is for the later ones.
    pdf_ = std::make_unique<TPdfDocument>(w, h, PixelsPerInch);
  } else {
    pdf_->NewPage(w, h);
  }
  pageStarted_ = true;
  ++pages_;
  return true;
}

// Valid only from a successful StartPage until EndDoc or AbortDoc; outside that span pdf_ is null.
TCanvas& TPrinterDC::Canvas() { return pdf_->Canvas(); }

bool TPrinterDC::EndPage() {
  if (!pageStarted_) return false;
  pageStarted_ = false;
  return true;
}

bool TPrinterDC::EndDoc(std::string* error) {
  if (!docStarted_) {
    SetError(error, "No print job is running");
    return false;
  }
  // The state is cleared before anything can fail, so StartDoc works again whatever EndDoc
  // returns. A page still open counts as ended.
  pageStarted_ = false;
  docStarted_ = false;
  std::unique_ptr<TPdfDocument> pdf = std::move(pdf_);
  lastJobId_ = 0;
  if (!pdf) return true;  // no page: nothing to print
  // Counted only for jobs with pages: an empty job before the first real one does not use up the
  // chosen file name.
  ++docsEnded_;
  if (IsPrintToPdf(jobSettings_.Destination)) {
    // The first document goes to the chosen file; each later one to the first numbered name that
    // no file has yet, taken before it is written so that nothing is ever overwritten.
    std::string path = docsEnded_ == 1 ? outputFile_ : std::string();
    // Skipped for the first document, whose path is already set. With "out.pdf" chosen the second
    // goes to "out (2).pdf", or to "out (3).pdf" if that exists.
    for (int32_t n = 2; path.empty() && n < 10000; ++n) {
      const std::string candidate = NumberedPath(outputFile_, n);
      // Made with the usual permissions (the umask applies), as the chosen file is.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        path = candidate;
      } else if (errno != EEXIST) {
        // Another error, such as a missing permission, would meet the other numbers too, so the
        // search ends.
        break;
      }
    }
    if (path.empty()) {
      SetError(error, "No free name for another file beside " + outputFile_);
      return false;
    }
    try {
      pdf->SaveToFile(path);
    } catch (const std::exception& e) {
      SetError(error, e.what());
      // Removes the numbered file created above; the file the user chose is left in place.
      if (path != outputFile_) ::unlink(path.c_str());
      return false;
    }
    written_.push_back(path);
    return true;
  }
  // Render into a private file of our own, hand it over and delete it whatever happened.
  std::string path;
  // The process id and document number keep names of different copies and jobs apart: process 4711
  // starts its first document with "~QvlPrint4711_1_0.pdf". If that cannot be created, the attempt
  // number at the end goes up.
  for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    std::string candidate = spoolFolder_;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += "~QvlPrint" + std::to_string(getpid()) + "_" + std::to_string(docsEnded_) + "_" +
                 std::to_string(attempt) + ".pdf";
    const int fd = SysCreateExclusive(candidate);
    if (fd >= 0) {
      ::close(fd);
      path = candidate;
    }
  }
  if (path.empty()) {
    SetError(error, "Cannot create the print file in " + spoolFolder_);
    return false;
  }
  bool ok = false;
  try {
    pdf->SaveToFile(path);
    ok = true;
  } catch (const std::exception& e) {
    SetError(error, e.what());
  }
  // The saved file is all that is needed from here, so the document's memory is released before a
  // submission that may wait a minute for a busy printer.
  pdf.reset();
  if (ok) {
    lastJobId_ = SubmitPdfToDestination(path, jobName_, jobSettings_, error);
    ok = lastJobId_ > 0;
  }
  ::unlink(path.c_str());
  return ok;
}

// Until EndDoc the pages exist only in pdf_, so dropping it leaves no file behind. The destructor
// relies on this being allowed with no job running.
void TPrinterDC::AbortDoc() {
  pdf_.reset();
  docStarted_ = false;
  pageStarted_ = false;
}

// ----- Snapshot ---------------------------------------------------------------------------------

std::unique_ptr<TBitmap> TakePrintSnapshot(TWindow* mainWindow) {
  TWindow* w = mainWindow ? mainWindow : Application().ActiveWindow();
  // Without a window, an area or a buffer the result is an empty bitmap, not null.
  if (!w || w->Width() <= 0 || w->Height() <= 0) return std::make_unique<TBitmap>();
  TBitmap* buffer = w->Buffer();
  if (!buffer) return std::make_unique<TBitmap>();
  // The snapshot is allocated in device pixels and given the buffer's scale, so no detail is lost:
  // a window of 800 x 600 at scale 2 gets 1600 x 1200 pixels.
  const int32_t scale = buffer->DeviceScale();
  auto snapshot = std::make_unique<TBitmap>(w->Width() * scale, w->Height() * scale);
  snapshot->SetDeviceScale(scale);
  // The copy reads the buffer in top-level coordinates, so a window inside another one has to add
  // its own offset.
  const TPoint o = w->ClientToTopLevel({0, 0});
  snapshot->Canvas().CopyRect(w->ClientRect(), buffer->Canvas(), Bounds(o.x, o.y, w->Width(), w->Height()));
  return snapshot;
}
