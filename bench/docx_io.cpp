// Loads a .docx of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Prints figures; never fails.
//   bench_docx_io [file.docx | --save copy.docx]
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/LoadBench.h"

int main(int argc, char** argv) {
  loadbench::TScratch scratch("docx-bench");
  if (scratch.Path.empty()) return 0;
  const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch.Path);
  const bool save = argc > 2 && std::string(argv[1]) == "--save";
  const std::string path = argc > 1 && !save ? std::string(argv[1])
                                             : loadbench::MakeLoadBenchFile(lo, scratch.Path, "docx", "docx");
  if (path.empty()) return 0;
  if (save) {
    // The file made, kept for a profile of the load.
    std::error_code ec;
    std::filesystem::copy_file(path, argv[2], std::filesystem::copy_options::overwrite_existing, ec);
    return 0;
  }
  loadbench::RunLoadBench("docx_io", path, lo, scratch.Path);
  return 0;
}
