// Reads RTF through TDoc.Load, from a file and from a memory block, and prints the throughput in
// MB/s and paragraphs per second. Without an argument it generates a large document first
// (fixed seed, over 20 MB: mixed character formatting in several fonts and code pages, styles,
// tabs, borders and section breaks); with one it reads that RTF file. Prints figures; never fails.
//   bench_rtf_io [file.rtf]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "document/Document.h"
#include "files/ReadContext.h"
#include "platform/rtl/Strings.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct TRandom {
  uint32_t State = 12345;
  uint32_t Next(uint32_t n) {
    State = State * 1103515245u + 12345u;
    return (State >> 8) % n;
  }
};

// About 20 MB and more of RTF, the same every time.
std::string GenerateRtf(size_t target) {
  std::string r;
  r.reserve(target + (1 << 20));
  r += "{\\rtf1\\ansi\\ansicpg1252\\deff0"
       "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}"
       "{\\f2\\fswiss\\fcharset204 Arial;}{\\f3\\froman\\fcharset161 Times New Roman;}"
       "{\\f4\\fmodern\\fcharset0 Courier New;}{\\f5\\fnil\\fcharset2 Symbol;}}\n"
       "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;"
       "\\red255\\green255\\blue0;}\n"
       "{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\sbasedon0\\snext0\\f1\\fs32\\b\\keepn heading 1;}"
       "{\\s2\\sbasedon0\\snext0\\f1\\fs28\\i heading 2;}{\\s3\\sbasedon0\\li720\\ri720\\i Quote;}"
       "{\\*\\cs10\\b Strong;}}\n"
       "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
  // A three-level list with two overrides, one restarting.
  r += "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid";
  for (int level = 0; level < 3; ++level)
    r += "{\\listlevel\\levelnfc" + std::to_string(level == 2 ? 23 : level * 4) + "\\levelstartat1" +
         (level == 2 ? "{\\leveltext\\'01\\u8226 ?;}\\f5" : "{\\leveltext\\'02\\'0" + std::to_string(level) + ".;}") +
         "\\fi-360\\li" + std::to_string(720 * (level + 1)) + "}";
  r += "{\\listname Outline;}\\listid1}}\n"
       "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
       "{\\listoverride\\listid1\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat1}\\ls2}}\n";
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                       "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore"};
  static const char* const kCyrillic[] = {"\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\\'ec\\'e8\\'f0"};
  static const char* const kGreek[] = {"\\'e1\\'eb\\'f6\\'e1", "\\'ea\\'fc\\'f3\\'ec\\'ef\\'f2"};
  TRandom rnd;
  int paragraph = 0;
  while (r.size() < target) {
    ++paragraph;
    if (paragraph % 400 == 0) r += "\\sect\\sectd\\sbkpage\\cols" + std::to_string(1 + rnd.Next(3)) + "\\colsx360\n";
    int kind = static_cast<int>(rnd.Next(10));
    r += "\\pard\\plain ";
    if (kind == 0)
      r += "\\s1\\keepn\\sb240\\sa120 ";
    else if (kind == 1)
      r += "\\s2\\sb120 ";
    else if (kind == 2)
      r += "\\s3\\li720\\ri720\\qj ";
    else if (kind == 3)
      r += "\\tqr\\tldot\\tx5000\\tqc\\tx7000 ";
    else if (kind == 4)
      r += "\\brdrt\\brdrs\\brdrw10\\brsp40\\brdrb\\brdrdb\\brdrw15\\cbpat5 ";
    else if (kind == 5)
      r += "\\ls" + std::to_string(1 + rnd.Next(2)) + "\\ilvl" + std::to_string(rnd.Next(3)) + "{\\listtext 1.\\tab}";
    else if (kind == 6)
      r += "\\fi-360\\li720{\\*\\pn\\pnlvlblt\\pnf5\\pnindent0{\\pntxtb\\'b7}}{\\pntext\\f5\\'b7\\tab}";
    else
      r += "\\fi360\\sl276\\slmult1\\sa120 ";
    int words = 20 + static_cast<int>(rnd.Next(80));
    for (int w = 0; w < words; ++w) {
      uint32_t f = rnd.Next(20);
      if (f == 0)
        r += "{\\b ";
      else if (f == 1)
        r += "{\\i\\cf2 ";
      else if (f == 2)
        r += "{\\f2 ";
      else if (f == 3)
        r += "{\\f3 ";
      else if (f == 4)
        r += "{\\ul\\f4\\fs20 ";
      else if (f == 5)
        r += "{\\cs10\\b ";
      if (f == 2)
        r += kCyrillic[rnd.Next(2)];
      else if (f == 3)
        r += kGreek[rnd.Next(2)];
      else
        r += kWords[rnd.Next(sizeof kWords / sizeof kWords[0])];
      if (f <= 5) r += "}";
      r += rnd.Next(30) == 0 ? "\\tab " : rnd.Next(40) == 0 ? "\\u8364?" : " ";
    }
    r += "\\par\n";
  }
  r += "}\n";
  return r;
}

// Loads through TDoc.Load and returns the paragraph count (-1 when the load failed).
int32_t LoadOnce(TDocOpeningOptions& options) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (!doc->Load(options)) return -1;
  return doc->ParCount();
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, scratch;
  if (argc > 1) {
    path = argv[1];
  } else {
    char tmpl[] = "/tmp/zex-rtf-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    scratch = tmpl;
    path = scratch + "/large.rtf";
    auto t0 = Clock::now();
    std::string rtf = GenerateRtf(size_t{21} << 20);
    std::ofstream(path, std::ios::binary) << rtf;
    printf("rtf_io: generated %.1f MB in %.2f s\n", rtf.size() / 1e6, Seconds(t0));
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  const double mb = bytes.size() / 1e6;

  for (int kind = 0; kind < 2; ++kind) {
    TDocOpeningOptions options;
    if (kind == 0) {
      options.Kind = 0;
      options.Path = Utf8ToWide(path);
    } else {
      InitMemorySource(options, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    auto t0 = Clock::now();
    int32_t pars = LoadOnce(options);
    double t = Seconds(t0);
    if (pars < 0) {
      printf("  %-6s load failed\n", kind == 0 ? "file" : "memory");
      continue;
    }
    printf("  %-6s %.1f MB, %d paragraphs in %.3f s: %.1f MB/s, %.0f paragraphs/s\n", kind == 0 ? "file" : "memory", mb,
           pars, t, mb / t, pars / t);
  }
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return 0;
}
