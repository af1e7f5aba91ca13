// Loads an .odt of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Prints figures; never fails.
//   bench_odt_io [file.odt]
#include <cstdio>
#include <string>

#include "bench/LoadBench.h"

int main(int argc, char** argv) {
  loadbench::TScratch scratch("odt-bench");
  if (scratch.Path.empty()) return 0;
  const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch.Path);
  const std::string path = argc > 1 ? std::string(argv[1]) : loadbench::MakeLoadBenchFile(lo, scratch.Path, "odt", "odt");
  if (path.empty()) return 0;
  loadbench::RunLoadBench("odt_io", path, lo, scratch.Path);
  return 0;
}
