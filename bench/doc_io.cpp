// Loads a .doc of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Prints figures; never fails.
//   bench_doc_io [file.doc | --save copy.doc]
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/LoadBench.h"

int main(int argc, char** argv) {
  loadbench::TScratch scratch("doc-bench");
  if (scratch.Path.empty()) return 0;
  const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch.Path);
  const bool save = argc > 2 && std::string(argv[1]) == "--save";
  const std::string path = argc > 1 && !save ? std::string(argv[1])
                                             : loadbench::MakeLoadBenchFile(lo, scratch.Path, "doc:MS Word 97", "doc");
  if (path.empty()) return 0;
  if (save) {
    // The file made, kept for a profile of the load.
    std::error_code ec;
    std::filesystem::copy_file(path, argv[2], std::filesystem::copy_options::overwrite_existing, ec);
    return 0;
  }
  loadbench::RunLoadBench("doc_io", path, lo, scratch.Path);
  return 0;
}
