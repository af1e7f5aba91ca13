// Writes the structured long document (about 400 pages, a picture every few pages) as an HTML
// page through the save routine to memory, and as a clipboard fragment to memory (ms and MB/s),
// beside LibreOffice's --convert-to html of our RTF of the same document (warm profile, its
// start-up on a one-line file subtracted). Prints figures; never fails.
//   bench_html_io
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LoadBench.h"

namespace {

double MedianHtmlMs(TDoc& doc, bool clipboard, size_t& bytes) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    TMemory memory;
    TDocSavingOptions o;
    o.Format = dfRtf;
    o.Flags = sfHtml | sfCopy;
    o.ToMemory = 1;
    o.Target = &memory;
    doc.SetRangeToMainPart(o.Range);
    ClipboardCopyMode() = clipboard;
    const loadbench::Clock::time_point t0 = loadbench::Clock::now();
    bool failed = false;
    try {
      failed = doc.WriteFile(o);
    } catch (const Exception&) {
      failed = true;
    }
    ClipboardCopyMode() = false;
    if (failed) return -1;
    times.push_back(loadbench::Millis(t0));
    bytes = static_cast<size_t>(memory.Size);
  }
  return loadbench::Median(times);
}

double MedianRunMs(const std::vector<std::string>& args) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    const loadbench::Clock::time_point t0 = loadbench::Clock::now();
    if (!loadbench::RunQuietly(args)) return -1;
    times.push_back(loadbench::Millis(t0));
  }
  return loadbench::Median(times);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  loadbench::TScratch scratch("html-bench");
  if (scratch.Path.empty()) return 0;
  std::unique_ptr<TDoc> doc = loadbench::BuildLoadBenchDocument(400);
  size_t bytes = 0;
  const double page = MedianHtmlMs(*doc, false, bytes);
  if (page < 0) {
    std::printf("html_io write: the save failed\n");
    return 0;
  }
  std::printf("html_io page to memory: %.1f ms  %.1f MB/s (%.1f MB)\n", page, bytes / 1e3 / page, bytes / 1e6);
  const double clip = MedianHtmlMs(*doc, true, bytes);
  std::printf("html_io clipboard fragment to memory: %.1f ms  %.1f MB/s\n", clip, clip > 0 ? bytes / 1e3 / clip : 0.0);

  const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch.Path);
  if (!lo.Available()) {
    std::printf("html_io LibreOffice: no soffice on the PATH\n");
    return 0;
  }
  const std::string rtf = scratch.Path + "/long.rtf";
  if (!loadbench::WriteRtf(*doc, rtf)) return 0;
  const std::string out = scratch.Path + "/lo-html", line = scratch.Path + "/one-line.txt";
  std::filesystem::create_directories(out);
  std::ofstream(line) << "One line.\n";
  lo.Convert(line, "html", out);  // warms the profile
  const double startup = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless",
                                      "--norestore", "--convert-to", "html", "--outdir", out, line});
  const double raw = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless",
                                  "--norestore", "--convert-to", "html", "--outdir", out, rtf});
  if (startup < 0 || raw < 0) {
    std::printf("html_io LibreOffice: the conversion failed\n");
    return 0;
  }
  const double net = std::max(raw - startup, 0.0);
  std::printf("html_io LibreOffice RTF to HTML: %.1f ms raw, %.1f ms start-up, %.1f ms net\n", raw, startup, net);
  std::printf("html_io ratio LibreOffice net / our page: %.2f\n", net / page);
  return 0;
}
