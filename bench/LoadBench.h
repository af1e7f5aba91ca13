// What the load benchmarks of the interchange formats share: the document they load (the
// structured long document of the test support, with a picture every few pages, written as RTF
// by our writer and converted once by LibreOffice to the format under test), our load of it
// through TDoc.Load without a window (median of three, alone and with every page laid out), and
// LibreOffice's conversion of the same file to text beside it: with a warm profile, its start-up
// on a one-line file timed apart so that raw and net times show, and the ratio of its net time
// to ours. Without soffice its column says so; nothing here fails a run.
//
// A benchmark needs tests/support/LongDocument.cpp and DocBuilder.cpp among its sources.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/Document.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

extern char** environ;

namespace loadbench {

using Clock = std::chrono::steady_clock;
inline double Millis(Clock::time_point a) {
  return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A scratch folder under the temporary folder, removed with the object.
struct TScratch {
  std::string Path;
  explicit TScratch(const char* name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("zex-") + name + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data())) Path = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
};

// The structured long document with a PNG picture in every pictureEvery-th body paragraph.
inline std::unique_ptr<TDoc> BuildLoadBenchDocument(int32_t pages = 400, int32_t pictureEvery = 40) {
  std::istringstream in(StructuredLongDocumentDump(pages));
  std::string dump, line;
  const std::string mark = "{containerbreak}";
  int32_t body = 0;
  while (std::getline(in, line)) {
    const bool bodyPar = line.rfind("par ", 0) == 0 && line.find("story=") == std::string::npos &&
                         line.size() > mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0;
    if (bodyPar && ++body % pictureEvery == 0)
      line.insert(line.size() - mark.size(), "{shape png " + std::to_string(160 + body % 7 * 20) + "x120}");
    dump += line + "\n";
  }
  return BuildDoc(dump);
}

// Writes the document as RTF through our writer; false when that failed.
inline bool WriteRtf(TDoc& doc, const std::string& path) {
  doc.FileName = Utf8ToWide(path);
  TDocSavingOptions o;
  o.Format = dfRtf;
  o.Flags = sfCopy;
  doc.SetRangeToMainPart(o.Range);
  try {
    return !doc.WriteFile(o) && std::filesystem::exists(path);
  } catch (const Exception&) {
    return false;
  }
}

// The soffice program on the PATH, empty when there is none.
inline std::string FindSoffice() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/soffice";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs a program with its arguments (no shell), output thrown away; false when it cannot start,
// fails or outlives the limit (it is then killed).
inline bool RunQuietly(const std::vector<std::string>& args, int limitSeconds = 600) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  const Clock::time_point start = Clock::now();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    if (Millis(start) > limitSeconds * 1000.0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// LibreOffice without a window, with the profile folder given (made on its first run).
struct TLibreOffice {
  std::string Program, Profile;
  bool Available() const { return !Program.empty(); }
  // Converts source into outDir with the filter ("docx", "odt", "txt:Text (encoded):UTF8").
  bool Convert(const std::string& source, const std::string& filter, const std::string& outDir) const {
    return Available() && RunQuietly({Program, "-env:UserInstallation=file://" + Profile, "--headless", "--norestore",
                                      "--convert-to", filter, "--outdir", outDir, source});
  }
};

inline TLibreOffice LibreOfficeIn(const std::string& scratch) { return {FindSoffice(), scratch + "/lo-profile"}; }

// The benchmark's file: the document written as RTF into the scratch folder and converted by
// LibreOffice with the filter to the extension ("rtf" too: LibreOffice's own RTF). Empty (with the
// reason printed) when it cannot be made.
inline std::string MakeLoadBenchFile(const TLibreOffice& lo, const std::string& scratch, const std::string& filter,
                                     const std::string& extension, int32_t pages = 400) {
  if (!lo.Available()) {
    std::printf("no soffice on the PATH: the .%s file cannot be made; give one as the argument\n", extension.c_str());
    return {};
  }
  const Clock::time_point t0 = Clock::now();
  std::unique_ptr<TDoc> doc = BuildLoadBenchDocument(pages);
  const std::string rtf = scratch + "/long.rtf";
  if (!WriteRtf(*doc, rtf)) {
    std::printf("writing the RTF failed\n");
    return {};
  }
  // Into a folder of its own: LibreOffice's RTF would otherwise replace ours.
  const std::string outDir = scratch + "/converted", target = outDir + "/long." + extension;
  std::filesystem::create_directories(outDir);
  if (!lo.Convert(rtf, filter, outDir) || !std::filesystem::exists(target)) {
    std::printf("LibreOffice did not convert the RTF to .%s\n", extension.c_str());
    return {};
  }
  std::printf("made %s (%.1f MB) from %d paragraphs in %.1f s\n", target.c_str(),
              std::filesystem::file_size(target) / 1e6, doc->ParCount(), Millis(t0) / 1000);
  std::fflush(stdout);
  return target;
}

struct TOurLoad {
  bool Loaded = false;
  double LoadMs = 0, LaidOutMs = 0;  // medians
  int32_t Pages = 0, Paragraphs = 0;
};

// Our load of the file through TDoc.Load without a window, median of runs, then the same with
// every page laid out.
inline TOurLoad TimeOurLoad(const std::string& path, int runs = 3) {
  TOurLoad r;
  std::vector<double> load, laidOut;
  for (int layOut = 0; layOut < 2; ++layOut)
    for (int i = 0; i < runs; ++i) {
      TDocOpeningOptions options;
      options.Path = Utf8ToWide(path);
      const Clock::time_point t0 = Clock::now();
      std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
      if (!doc->Load(options)) return r;
      if (layOut) doc->FormatAllPages();
      (layOut ? laidOut : load).push_back(Millis(t0));
      r.Paragraphs = doc->ParCount();
      if (layOut) r.Pages = doc->Pages->Count;
    }
  r.Loaded = true;
  r.LoadMs = Median(load);
  r.LaidOutMs = Median(laidOut);
  return r;
}

struct TTheirLoad {
  bool Ran = false;
  double RawMs = 0, StartupMs = 0;  // medians
  double NetMs() const { return std::max(RawMs - StartupMs, 0.0); }
};

// LibreOffice's conversion of the file to UTF-8 text with a warm profile (a first run makes it),
// median of runs, and its start-up: the same conversion of a one-line text file.
inline TTheirLoad TimeLibreOfficeText(const TLibreOffice& lo, const std::string& path, const std::string& scratch,
                                      int runs = 3) {
  TTheirLoad r;
  if (!lo.Available()) return r;
  const std::string out = scratch + "/lo-out", line = scratch + "/one-line.txt";
  std::filesystem::create_directories(out);
  std::ofstream(line) << "One line.\n";
  const std::string filter = "txt:Text (encoded):UTF8";
  if (!lo.Convert(line, filter, out)) return r;  // warms the profile
  std::vector<double> startup, raw;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now();
    if (!lo.Convert(line, filter, out)) return r;
    startup.push_back(Millis(t0));
    t0 = Clock::now();
    if (!lo.Convert(path, filter, out)) return r;
    raw.push_back(Millis(t0));
  }
  r.Ran = true;
  r.StartupMs = Median(startup);
  r.RawMs = Median(raw);
  return r;
}

// The whole report for one file: ours, LibreOffice's and the ratio of its net time to ours.
inline void RunLoadBench(const char* format, const std::string& path, const TLibreOffice& lo,
                         const std::string& scratch) {
  const TOurLoad ours = TimeOurLoad(path);
  if (!ours.Loaded) {
    std::printf("%s: our load of %s failed\n", format, path.c_str());
    return;
  }
  const double pages = ours.Pages;
  std::printf("%s: %d paragraphs, %d pages\n", format, ours.Paragraphs, ours.Pages);
  std::printf("  zex load (no window)          %9.1f ms  %8.0f pages/s\n", ours.LoadMs, pages * 1000 / ours.LoadMs);
  std::printf("  zex load, every page laid out %9.1f ms  %8.0f pages/s\n", ours.LaidOutMs,
              pages * 1000 / ours.LaidOutMs);
  std::fflush(stdout);
  if (!lo.Available()) {
    std::printf("  soffice --convert-to txt      not installed: no comparison\n");
    return;
  }
  const TTheirLoad theirs = TimeLibreOfficeText(lo, path, scratch);
  if (!theirs.Ran) {
    std::printf("  soffice --convert-to txt      failed: no comparison\n");
    return;
  }
  std::printf("  soffice --convert-to txt      %9.1f ms raw, %.1f ms start-up, %.1f ms net\n", theirs.RawMs,
              theirs.StartupMs, theirs.NetMs());
  std::printf("  ratio (soffice net / zex)     load %.1fx, laid out %.1fx (goal 10x)\n", theirs.NetMs() / ours.LoadMs,
              theirs.NetMs() / ours.LaidOutMs);
}

inline double MedianWriteMs(TDoc& doc, int32_t format, bool toMemory, const std::string& path, size_t& bytes) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    TMemory memory;
    TDocSavingOptions o;
    o.Format = format;
    o.ToMemory = toMemory ? 1 : 0;
    o.Target = toMemory ? &memory : nullptr;
    o.Flags = sfCopy;
    doc.FileName = Utf8ToWide(path);
    doc.SetRangeToMainPart(o.Range);
    const Clock::time_point t0 = Clock::now();
    try {
      if (doc.WriteFile(o)) return -1;
    } catch (const Exception&) {
      return -1;
    }
    times.push_back(Millis(t0));
    bytes = toMemory ? static_cast<size_t>(memory.Size) : std::filesystem::file_size(path);
  }
  return Median(times);
}

inline double MedianRunMs(const std::vector<std::string>& args) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point t0 = Clock::now();
    if (!RunQuietly(args)) return -1;
    times.push_back(Millis(t0));
  }
  return Median(times);
}

// The write half of a format's benchmark: the long document saved in the format (code, the
// extension and LibreOffice's filter for it) to a file and to memory, docconv's whole conversion of
// its RTF, and LibreOffice's of the same RTF with its start-up subtracted.
inline void RunWriteBench(const TLibreOffice& lo, const std::string& scratch, int32_t format, const std::string& ext,
                          const std::string& filter) {
  const std::string name = ext + "_io";
  std::unique_ptr<TDoc> doc = BuildLoadBenchDocument(400);
  size_t bytes = 0;
  const std::string file = scratch + "/written." + ext;
  const double toFile = MedianWriteMs(*doc, format, false, file, bytes);
  if (toFile < 0) {
    std::printf("%s write: the save failed\n", name.c_str());
    return;
  }
  std::printf("%s write to file: %.1f ms  %.1f MB/s (%.1f MB)\n", name.c_str(), toFile, bytes / 1e3 / toFile,
              bytes / 1e6);
  const double toMemory = MedianWriteMs(*doc, format, true, file, bytes);
  std::printf("%s write to memory: %.1f ms  %.1f MB/s\n", name.c_str(), toMemory,
              toMemory > 0 ? bytes / 1e3 / toMemory : 0.0);

  const std::string rtf = scratch + "/write-source.rtf";
  if (!WriteRtf(*doc, rtf)) return;
  // The build folder: two up from this program (its link stays readable when the file was rebuilt
  // while it ran).
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path().string();
  const double ours = MedianRunMs({self + "/docconv", rtf, scratch + "/docconv." + ext, "--to", ext});
  std::printf("%s docconv RTF to .%s: %.1f ms\n", name.c_str(), ext.c_str(), ours);
  if (!lo.Available()) {
    std::printf("%s LibreOffice: no soffice on the PATH\n", name.c_str());
    return;
  }
  const std::string out = scratch + "/lo-" + ext, line = scratch + "/one-line.txt";
  std::filesystem::create_directories(out);
  std::ofstream(line) << "One line.\n";
  lo.Convert(line, filter, out);  // warms the profile
  const double startup = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless",
                                      "--norestore", "--convert-to", filter, "--outdir", out, line});
  const double raw = MedianRunMs({lo.Program, "-env:UserInstallation=file://" + lo.Profile, "--headless", "--norestore",
                                  "--convert-to", filter, "--outdir", out, rtf});
  if (startup < 0 || raw < 0) {
    std::printf("%s LibreOffice: the conversion failed\n", name.c_str());
    return;
  }
  const double net = std::max(raw - startup, 0.0);
  std::printf("%s LibreOffice RTF to .%s: %.1f ms raw, %.1f ms start-up, %.1f ms net\n", name.c_str(), ext.c_str(), raw,
              startup, net);
  if (ours > 0)
    std::printf("%s write ratio LibreOffice / docconv: %.2f (goal 10 in a Release build)\n", name.c_str(), net / ours);
}

// A load benchmark's main: `bench [file | --save copy]` loads the given file, or makes the
// benchmark file with LibreOffice's filter and reports on it; --save keeps the made file (for a
// profile of the load). `after` adds a format's own figures (the write half).
inline int LoadBenchMain(int argc, char** argv, const char* format, const char* filter, const char* extension,
                         void (*after)(const TLibreOffice&, const std::string& scratch) = nullptr) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // the figures stay when a leak report ends the run
  TScratch scratch((std::string(format) + "-bench").c_str());
  if (scratch.Path.empty()) return 0;
  const TLibreOffice lo = LibreOfficeIn(scratch.Path);
  const bool save = argc > 2 && std::string(argv[1]) == "--save";
  const std::string path =
      argc > 1 && !save ? std::string(argv[1]) : MakeLoadBenchFile(lo, scratch.Path, filter, extension);
  if (path.empty()) return 0;
  if (save) {
    std::error_code ec;
    std::filesystem::copy_file(path, argv[2], std::filesystem::copy_options::overwrite_existing, ec);
    return 0;
  }
  RunLoadBench((std::string(format) + "_io").c_str(), path, lo, scratch.Path);
  if (after) after(lo, scratch.Path);
  return 0;
}

}  // namespace loadbench
