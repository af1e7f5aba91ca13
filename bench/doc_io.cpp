// Loads a .doc of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Prints figures; never fails.
//   bench_doc_io [file.doc | --save copy.doc]
#include "bench/LoadBench.h"

int main(int argc, char** argv) { return loadbench::LoadBenchMain(argc, argv, "doc", "doc:MS Word 97", "doc"); }
