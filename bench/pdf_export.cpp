// Exports the structured long document of about 400 pages, with pictures, to PDF: seconds, pages
// per second, file size and where the time goes (layout, painting, fonts, writing). Beside it, in
// the same run: the same document printed to "Print to PDF" (the cairo print path), and the
// whole RTF-to-PDF conversion by docconv against LibreOffice's --convert-to pdf of the same RTF
// (a warm profile; its start-up, timed on a one-line file, subtracted), with the ratio
// LibreOffice / ours. Never fails.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/Document.h"
#include "document/Objects.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "formats/PdfExport.h"
#include "foundation/Dialogs.h"
#include "layout/DocPrint.h"
#include "layout/PrinterDevice.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Printing.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long long FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Seconds of processor time (user and system) the finished child processes have taken so far.
double ChildrenCpu() {
  struct rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds of a shell command; negative when it failed. cpu, when given, receives its processor
// seconds: on a busy machine they vary less than the seconds on the clock.
double Timed(const std::string& command, double* cpu = nullptr) {
  const double cpu0 = ChildrenCpu();
  const auto t0 = Clock::now();
  const int rc = std::system(command.c_str());
  const double seconds = Since(t0);
  if (cpu) *cpu = ChildrenCpu() - cpu0;
  return rc == 0 ? seconds : -1;
}

// The structured document with a picture on every tenth paragraph's place: a PNG and a JPEG.
std::string DumpWithPictures(int32_t pages) {
  std::string dump = StructuredLongDocumentDump(pages);
  std::string out;
  size_t start = 0;
  int line = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    const std::string text = dump.substr(start, end - start);
    out += text + "\n";
    if (text.rfind("par ", 0) == 0 && ++line % 40 == 0 && text.find("story=0") != std::string::npos &&
        text.find("{cell}") == std::string::npos && text.find("{row") == std::string::npos) {
      const char* kind = (line / 40) % 2 ? "png" : "jpeg";
      out += std::string("par story=0 {field< #0 kind 7 shape ") + kind +
             " 160x120 wrap=2 z=0}{field> #0 kind 7}{containerbreak}\n";
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

int main() {
  SetMessageDlgHook([](const std::string& text, uint8_t, uint16_t) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 7;
  });
  char dir[] = "/tmp/zex-bench-pdf-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string folder = dir;
  std::unique_ptr<TDoc> doc;
  try {
    doc = BuildDoc(DumpWithPictures(400));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pictures left out (%s)\n", e.what());
    doc = BuildStructuredLongDocument(400);
  }
  doc->FormatAllPages();
  const int32_t pages = doc->Pages ? doc->Pages->Count : 0;

  // Our export, in process.
  const std::string pdf = folder + "/export.pdf";
  TPDFDoc_Options options;
  options.Flags = pdoOutline;
  const auto t0 = Clock::now();
  const bool ok = ExportPDF(*doc, Utf8ToWide(pdf), options);
  const double exportSeconds = Since(t0);
  const TPdfExportTimes times = LastPdfExportTimes();
  std::printf("export to PDF %s: %d pages  %.2f s  %.1f pages/s  %lld bytes\n", ok ? "" : "(FAILED)", pages,
              exportSeconds, pages / exportSeconds, FileSize(pdf));
  std::printf("  layout %.2f s  painting %.2f s  fonts %.2f s  writing %.2f s\n", times.Layout, times.Painting,
              times.Fonts, times.Writing);

  // The print path to "Print to PDF".
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    TPrintDriverSettings settings;
    settings.Destination = PrintToPdfName;
    c.Device = std::make_unique<TPrinterDevice>(settings, folder + "/print.pdf", nullptr);
    return true;
  });
  const auto t1 = Clock::now();
  PrintDocument(*doc);
  const double printSeconds = Since(t1);
  SetPrintDialog(nullptr);
  std::printf("print to PDF (cairo): %.2f s  %.1f pages/s  %lld bytes\n", printSeconds, pages / printSeconds,
              FileSize(folder + "/print.pdf"));

  // The whole conversion from RTF: docconv against LibreOffice.
  const std::string rtf = folder + "/long.rtf";
  doc->FileName = Utf8ToWide(rtf);
  TDocSavingOptions o;
  o.Format = dfRtf;
  o.Flags = sfCopy;
  doc->SetRangeToMainPart(o.Range);
  bool rtfWritten = false;
  try {
    rtfWritten = !doc->WriteFile(o);
  } catch (const std::exception&) {
  }
  doc.reset();
  if (rtfWritten) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    double oursCpu = 0;
    const double ours = Timed(self + "/docconv " + rtf + " " + folder + "/docconv.pdf --to pdf --outlines", &oursCpu);
    std::printf("docconv RTF to PDF: %.2f s (processor %.2f s)  %lld bytes\n", ours, oursCpu,
                FileSize(folder + "/docconv.pdf"));
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
      std::ofstream(folder + "/one.rtf") << "{\\rtf1 one line\\par}";
      const std::string lo = "soffice -env:UserInstallation=file://" + folder +
                             "/profile --headless --convert-to pdf --outdir " + folder + "/lo ";
      Timed(lo + folder + "/one.rtf >/dev/null 2>&1");  // makes the profile warm
      double startupCpu = 0, wholeCpu = 0;
      const double startup = Timed(lo + folder + "/one.rtf >/dev/null 2>&1", &startupCpu);
      const double whole = Timed(lo + rtf + " >/dev/null 2>&1", &wholeCpu);
      const double theirs = whole - startup, theirsCpu = wholeCpu - startupCpu;
      std::printf("LibreOffice RTF to PDF: %.2f s (%.2f s with its start-up of %.2f s; processor %.2f s net)  %lld bytes\n",
                  theirs, whole, startup, theirsCpu, FileSize(folder + "/lo/long.pdf"));
      if (ours > 0 && theirs > 0) std::printf("ratio LibreOffice / ours: %.2f\n", theirs / ours);
      if (oursCpu > 0 && theirsCpu > 0) std::printf("ratio of processor time: %.2f\n", theirsCpu / oursCpu);
    } else {
      std::printf("LibreOffice is missing: no comparison\n");
    }
  }
  std::filesystem::remove_all(folder);
  SetMessageDlgHook(nullptr);
  return 0;
}
