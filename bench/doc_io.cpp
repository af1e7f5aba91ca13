// Loads a .doc of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Then the writing: the same document (its pictures among it) saved as .doc through the save
// routine to a file and to memory (ms and MB/s), and docconv's whole conversion of its RTF to .doc
// beside LibreOffice's --convert-to doc of the same RTF (warm profile, start-up subtracted), with
// the ratio of LibreOffice's net time to ours. Prints figures; never fails.
//   bench_doc_io [file.doc | --save copy.doc]
#include "bench/LoadBench.h"

int main(int argc, char** argv) {
  return loadbench::LoadBenchMain(argc, argv, "doc", "doc:MS Word 97", "doc",
                                  [](const loadbench::TLibreOffice& lo, const std::string& scratch) {
                                    loadbench::RunWriteBench(lo, scratch, dfDoc, "doc", "doc:MS Word 97");
                                  });
}
