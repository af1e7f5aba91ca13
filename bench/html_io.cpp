// Writes the structured long document (about 400 pages, a picture every few pages) as an HTML
// page through the save routine to memory, and as a clipboard fragment to memory (ms and MB/s),
// beside LibreOffice's --convert-to html of our RTF of the same document (warm profile, its
// start-up on a one-line file subtracted); then reads LibreOffice's page of the document as a pasted
// clipboard block (ms and MB/s) beside LibreOffice's own conversion of that page to text. Prints
// figures; never fails.
//   bench_html_io
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/LoadBench.h"
#include "formats/HtmlReader.h"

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

// Reads the page as a paste does (a clipboard block, no pictures fetched); the median of three
// reads, or -1.
double MedianPasteMs(const std::string& page, int32_t& paragraphs) {
  std::string block = HtmlClipboardBlockOf(page);
  const size_t length = block.size();
  block.append(4, '\0');
  HtmlReadFetchesPictures() = false;
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->Quiet = 1;
    TDocOpeningOptions options;
    options.Kind = 1;
    options.Format = dfHtml;
    options.Address = reinterpret_cast<const uint8_t*>(block.data());
    options.Length = static_cast<int32_t>(length);
    const loadbench::Clock::time_point t0 = loadbench::Clock::now();
    if (!doc->Load(options)) return -1;
    times.push_back(loadbench::Millis(t0));
    paragraphs = doc->ParCount();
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

  // Reading: LibreOffice's page of the document pasted as a clipboard block.
  const std::string html = out + "/long.html";
  std::ifstream in(html, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    std::printf("html_io read: LibreOffice wrote no page\n");
    return 0;
  }
  int32_t paragraphs = 0;
  const double read = MedianPasteMs(text, paragraphs);
  if (read < 0) {
    std::printf("html_io read: the page was not read\n");
    return 0;
  }
  std::printf("html_io read LibreOffice's page as a paste: %.1f ms  %.1f MB/s (%.1f MB, %d paragraphs)\n", read,
              text.size() / 1e3 / read, text.size() / 1e6, paragraphs);
  const loadbench::TTheirLoad theirs = loadbench::TimeLibreOfficeText(lo, html, scratch.Path);
  if (!theirs.Ran) {
    std::printf("html_io read LibreOffice: the conversion to text failed\n");
    return 0;
  }
  std::printf("html_io LibreOffice HTML to text: %.1f ms raw, %.1f ms start-up, %.1f ms net\n", theirs.RawMs,
              theirs.StartupMs, theirs.NetMs());
  std::printf("html_io read ratio LibreOffice net / our read: %.2f\n", theirs.NetMs() / read);
  return 0;
}
