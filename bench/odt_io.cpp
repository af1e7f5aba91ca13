// Loads an .odt of about 400 pages (the structured long document with a picture every few pages,
// written as RTF by our writer and converted once by LibreOffice) through TDoc.Load without a
// window, alone and with every page laid out, beside LibreOffice's conversion of the same file to
// text. Prints figures; never fails.
//   bench_odt_io [file.odt | --save copy.odt]
#include "bench/LoadBench.h"

int main(int argc, char** argv) { return loadbench::LoadBenchMain(argc, argv, "odt", "odt", "odt"); }
