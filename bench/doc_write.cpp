// Writes a large document as Word 97-2003 through TDoc.WriteFile, to memory and to a file (safe
// saving), and prints MB/s of the .doc written and paragraphs per second. The document is
// generated RTF (fixed seed, about 8 MB of text: mixed character formatting in several fonts,
// styles, alignments, indents, spacing and tabs), read from memory first. Prints figures; never
// fails.
//   bench_doc_write
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/WriteBench.h"
#include "document/Document.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "foundation/Containers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

std::string GenerateRtf(size_t target) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "word", "text", "save", "caf\\'e9"};
  static const char* const kRuns[] = {"\\b ", "\\i ", "\\ul ", "\\f1 ", "\\fs28 ", "\\cf1 ", "\\strike ", ""};
  static const char* const kPars[] = {"\\qc", "\\qj", "\\li720\\fi-360", "\\sb240\\sa120", "\\tx1440\\tqr\\tx5760", "\\s1"};
  std::string r =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
      "{\\stylesheet{\\s0 Normal;}{\\s1\\sb120 Quote;}}\n";
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  while (r.size() < target) {
    r += "\\pard";
    r += kPars[next(6)];
    r += " ";
    const uint32_t words = 20 + next(60);
    for (uint32_t w = 0; w < words; ++w) {
      if (next(8) == 0) {
        r += "{";
        r += kRuns[next(8)];
        r += kWords[next(8)];
        r += "} ";
      } else {
        r += kWords[next(8)];
        r += next(20) == 0 ? "\\tab " : " ";
      }
    }
    r += "\\par\n";
  }
  return r + "}";
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // the figures stay when a leak report ends the run
  const std::string rtf = GenerateRtf(size_t{8} << 20);
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (!doc->Load(options)) {
    printf("doc_write: the generated document did not load\n");
    return 0;
  }
  const int32_t pars = doc->ParCount();
  char tmpl[] = "/tmp/zex-doc-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 0;
  const std::string written = std::string(tmpl) + "/written.doc";
  printf("doc_write: %d paragraphs\n", pars);
  writebench::PrintWriteFigures(*doc, dfDoc, written);
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return 0;
}
