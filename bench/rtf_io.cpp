// Reads RTF through TDoc.Load, from a file and from a memory block, and prints the throughput in
// MB/s and paragraphs per second; then writes the document read as RTF through TDoc.WriteFile, to
// a file (safe saving) and to memory, with MB/s of the RTF written; then as an encrypted document
// (.cod) written and read back, with the key derivation timed apart. Without an argument it
// generates a large document first (fixed seed, over 20 MB: mixed character formatting in several
// fonts and code pages, styles, tabs, borders, tables, footnotes, section breaks and small PNG
// pictures); with one it reads that RTF file. Prints figures; never fails.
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

#include "bench/WriteBench.h"
#include "document/Document.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "foundation/Containers.h"
#include "foundation/HexText.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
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

// A table of a few rows of two to four cells, with borders, shading and a merged first column:
// the first row starts the merge, the second continues it and the rows after it repeat the
// second's definition without one of their own.
void AppendTable(std::string& r, TRandom& rnd) {
  const int cells = 2 + static_cast<int>(rnd.Next(3)), rows = 3 + static_cast<int>(rnd.Next(4));
  for (int row = 0; row < rows; ++row) {
    if (row < 2) {
      r += "\\pard\\plain\\trowd\\trgaph108\\trleft-108\\trrh300\\trbrdrt\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10";
      for (int c = 1; c <= cells; ++c) {
        if (c == 1) r += row == 0 ? "\\clvmgf" : "\\clvmrg";
        if (c == 2) r += "\\clcbpat5\\clshdng2000";
        r += "\\clbrdrl\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\clvertalc\\cellx" + std::to_string(c * 9000 / cells);
      }
      r += "\n";
    }
    for (int c = 0; c < cells; ++c) {
      r += "\\pard\\intbl ";
      if (c > 0 || row == 0)
        r += "cell " + std::to_string(row) + "." + std::to_string(c) + (rnd.Next(4) == 0 ? "\\par second line" : "");
      r += "\\cell ";
    }
    r += "\\row\n";
  }
}

// A small PNG picture as an RTF picture group (hexadecimal data, lines of 128 digits).
std::string PngPictureGroup(int32_t width, int32_t height) {
  TPNGImage png(width, height, pf24bit);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) png.SetPixel(x, y, static_cast<TColor>((x * 4) | (y * 4) << 8 | 0x400000));
  TMemoryStream stream;
  png.SaveToStream(stream);
  std::string hex(static_cast<size_t>(stream.GetSize()) * 2, '0');
  BytesToHexText(stream.Memory(), hex.data(), static_cast<int32_t>(stream.GetSize()));
  std::string group = "{\\pict\\pngblip\\picwgoal" + std::to_string(width * 15) + "\\pichgoal" +
                      std::to_string(height * 15) + "\n";
  for (size_t i = 0; i < hex.size(); i += 128) group += hex.substr(i, 128) + "\n";
  return group + "}";
}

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
  const std::string pictures[2] = {PngPictureGroup(48, 32), PngPictureGroup(24, 24)};
  TRandom rnd;
  int paragraph = 0;
  while (r.size() < target) {
    ++paragraph;
    if (paragraph % 150 == 0) AppendTable(r, rnd);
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
    if (paragraph % 12 == 0)
      r += "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} A note on " +
           std::string(kWords[rnd.Next(sizeof kWords / sizeof kWords[0])]) + " and its sources.}";
    if (paragraph % 50 == 0) r += pictures[rnd.Next(2)];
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

// Encrypted documents at the default key-derivation limits: the first save derives the key (timed
// on its own); the second, with the key the document keeps (as every later save), gives the
// figure of writing; the load's figure is given with and without its one derivation.
void BenchEncrypted(TDoc& doc, const std::string& folder) {
  const char kPassword[] = "bench password";
  SetDocPassword(doc, EncryptionManager().EncryptPassword(TSecretBytes(kPassword, sizeof kPassword - 1)));
  const std::string path = folder + "/large.cod";
  doc.FileName = Utf8ToWide(path);
  TDocSavingOptions o;
  o.Format = dfCod;
  o.Flags = sfCopy;
  doc.SetRangeToMainPart(o.Range);
  auto save = [&] {
    try {
      return !doc.WriteFile(o);
    } catch (const Exception&) {
      return false;
    }
  };
  const TCodLimits& limits = EncryptionManager().WriteLimits;
  auto t0 = Clock::now();
  {
    TSecretBytes password = EncryptionManager().DecryptPassword(doc.Password);
    doc.CodKey = EncryptionManager().DeriveNewKey(password);
  }
  const double derive = Seconds(t0);
  printf("  cod    key derivation (Argon2id, %u passes, %u MiB): %.3f s\n", limits.OpsLimit, limits.MemLimitKiB / 1024, derive);
  t0 = Clock::now();
  if (!save()) {
    printf("  cod    write failed\n");
    return;
  }
  double t = Seconds(t0);
  const double mb = std::filesystem::file_size(path) / 1e6;
  printf("  cod    write %.1f MB, %d paragraphs in %.3f s: %.1f MB/s\n", mb, doc.ParCount(), t, mb / t);
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(path);
  std::unique_ptr<TDoc> loaded(CreateDocWithoutWindow());
  loaded->Password = doc.Password;
  t0 = Clock::now();
  if (!loaded->Load(options)) {
    printf("  cod    read failed\n");
    return;
  }
  t = Seconds(t0);
  printf("  cod    read %.1f MB, %d paragraphs in %.3f s: %.1f MB/s; without the derivation %.3f s: %.1f MB/s\n", mb,
         loaded->ParCount(), t, mb / t, t - derive, mb / std::max(t - derive, 1e-9));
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
  // Writing: the document read from memory, as RTF to a file next to the input and to memory.
  TDocOpeningOptions options;
  InitMemorySource(options, bytes.data(), static_cast<int32_t>(bytes.size()));
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (!doc->Load(options)) {
    printf("  write  skipped: the load failed\n");
  } else {
    const std::string written = (scratch.empty() ? std::filesystem::temp_directory_path().string() : scratch) +
                                "/zex-rtf-bench-written-" + std::to_string(getpid()) + ".rtf";
    writebench::PrintWriteFigures(*doc, dfRtf, written);
    std::error_code ec;
    std::filesystem::remove(written, ec);
    char tmpl[] = "/tmp/zex-cod-bench-XXXXXX";
    if (mkdtemp(tmpl)) {
      BenchEncrypted(*doc, tmpl);
      std::filesystem::remove_all(tmpl, ec);
    }
  }
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return 0;
}
