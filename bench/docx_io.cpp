// Loads a .docx of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Then the writing: the same document saved as .docx through the save routine to a file
// and to memory (ms and MB/s), and the whole conversion of its RTF to .docx by docconv beside
// LibreOffice's --convert-to docx of the same RTF (warm profile, its start-up on a one-line file
// subtracted), with the ratio of LibreOffice's net time to ours. Prints figures; never fails.
//   bench_docx_io [file.docx | --save copy.docx]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LoadBench.h"

namespace {

double MedianWriteMs(TDoc& doc, bool toMemory, const std::string& path, size_t& bytes) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    TMemory memory;
    TDocSavingOptions o;
    o.Format = dfDocx;
    o.ToMemory = toMemory ? 1 : 0;
    o.Target = toMemory ? &memory : nullptr;
    o.Flags = sfCopy;
    doc.FileName = Utf8ToWide(path);
    doc.SetRangeToMainPart(o.Range);
    const loadbench::Clock::time_point t0 = loadbench::Clock::now();
    try {
      if (doc.WriteFile(o)) return -1;
    } catch (const Exception&) {
      return -1;
    }
    times.push_back(loadbench::Millis(t0));
    bytes = toMemory ? static_cast<size_t>(memory.Size) : std::filesystem::file_size(path);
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

void RunWriteBench(const loadbench::TLibreOffice& lo, const std::string& scratch) {
  std::unique_ptr<TDoc> doc = loadbench::BuildLoadBenchDocument(400);
  size_t bytes = 0;
  const std::string file = scratch + "/written.docx";
  const double toFile = MedianWriteMs(*doc, false, file, bytes);
  if (toFile < 0) {
    std::printf("docx_io write: the save failed\n");
    return;
  }
  std::printf("docx_io write to file: %.1f ms  %.1f MB/s (%.1f MB)\n", toFile, bytes / 1e3 / toFile, bytes / 1e6);
  const double toMemory = MedianWriteMs(*doc, true, file, bytes);
  std::printf("docx_io write to memory: %.1f ms  %.1f MB/s\n", toMemory, toMemory > 0 ? bytes / 1e3 / toMemory : 0.0);

  const std::string rtf = scratch + "/write-source.rtf";
  if (!loadbench::WriteRtf(*doc, rtf)) return;
  const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
  const double ours = MedianRunMs({self + "/docconv", rtf, scratch + "/docconv.docx", "--to", "docx"});
  std::printf("docx_io docconv RTF to .docx: %.1f ms\n", ours);
  if (!lo.Available()) {
    std::printf("docx_io LibreOffice: no soffice on the PATH\n");
    return;
  }
  const std::string out = scratch + "/lo-docx", line = scratch + "/one-line.txt";
  std::filesystem::create_directories(out);
  std::ofstream(line) << "One line.\n";
  lo.Convert(line, "docx", out);  // warms the profile
  const double startup = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless",
                                      "--norestore", "--convert-to", "docx", "--outdir", out, line});
  const double raw = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless",
                                  "--norestore", "--convert-to", "docx", "--outdir", out, rtf});
  if (startup < 0 || raw < 0) {
    std::printf("docx_io LibreOffice: the conversion failed\n");
    return;
  }
  const double net = std::max(raw - startup, 0.0);
  std::printf("docx_io LibreOffice RTF to .docx: %.1f ms raw, %.1f ms start-up, %.1f ms net\n", raw, startup, net);
  if (ours > 0) std::printf("docx_io write ratio LibreOffice / docconv: %.2f (goal 10 in a Release build)\n", net / ours);
}

}  // namespace

int main(int argc, char** argv) { return loadbench::LoadBenchMain(argc, argv, "docx", "docx", "docx", RunWriteBench); }
