// Loads a .docx of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Then the writing: the same document saved as .docx through the save routine to a file
// and to memory (ms and MB/s), and the whole conversion of its RTF to .docx by docconv beside
// LibreOffice's --convert-to docx of the same RTF (warm profile, its start-up on a one-line file
// subtracted), with the ratio of LibreOffice's net time to ours. Prints figures; never fails.
//   bench_docx_io [file.docx | --save copy.docx]
#include "bench/LoadBench.h"

int main(int argc, char** argv) {
  return loadbench::LoadBenchMain(argc, argv, "docx", "docx", "docx",
                                  [](const loadbench::TLibreOffice& lo, const std::string& scratch) {
                                    loadbench::RunWriteBench(lo, scratch, dfDocx, "docx", "docx");
                                  });
}
