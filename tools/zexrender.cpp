// zexrender: lays a document out and writes each page as a PNG file, without a display.
//
//   zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] FILE
//   zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] --long PAGES [--seed N] [--structured]
//
// FILE holds a document in the test builder's text form ("-" reads standard input); --long
// generates the long test document of about PAGES pages instead. The pages are painted as a
// printer gets them (no window layers) into FOLDER/NAME-001.png, NAME-002.png, ...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "document/Document.h"
#include "layout/Boxes.h"
#include "layout/PageImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] FILE\n"
               "       zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] --long PAGES [--seed N] "
               "[--structured]\n");
  return 2;
}

// A whole number within limits; false for anything else.
bool ParseNumber(const char* text, long low, long high, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  out = v;
  return true;
}

bool ReadAll(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  long zoom = 100, pages = 0, seed = 26;
  bool structured = false;
  std::string out = ".", prefix = "page", file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--zoom") {
      if (!ParseNumber(value, 10, 500, zoom)) return Usage();
      ++i;
    } else if (arg == "--long") {
      if (!ParseNumber(value, 1, 5000, pages)) return Usage();
      ++i;
    } else if (arg == "--seed") {
      if (!ParseNumber(value, 0, 0x7FFFFFFF, seed)) return Usage();
      ++i;
    } else if (arg == "--out" && value) {
      out = value;
      ++i;
    } else if (arg == "--prefix" && value && *value && !std::strchr(value, '/')) {
      prefix = value;
      ++i;
    } else if (arg == "--structured") {
      structured = true;
    } else if (!arg.empty() && (arg[0] != '-' || arg == "-") && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty() == (pages == 0)) return Usage();

  std::unique_ptr<TDoc> doc;
  try {
    if (pages > 0) {
      doc = structured ? BuildStructuredLongDocument(static_cast<int32_t>(pages), static_cast<uint32_t>(seed))
                       : BuildLongDocument(static_cast<int32_t>(pages), static_cast<uint32_t>(seed));
    } else {
      std::string text;
      if (!ReadAll(file, text)) {
        std::fprintf(stderr, "zexrender: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
      }
      doc = BuildDoc(text);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zexrender: the document cannot be built: %s\n", e.what());
    return 1;
  }
  struct stat st{};
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "zexrender: %s is not a folder\n", out.c_str());
    return 1;
  }
  doc->SetZoom(static_cast<int32_t>(zoom));
  doc->FreePages();
  doc->FormatAllPages();
  const int32_t count = doc->Pages->Count;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TBitmap> image = PaintPageImage(*doc->Pages->Get<TPage>(i));
    char name[64];
    std::snprintf(name, sizeof name, "-%03d.png", i + 1);
    const std::string path = out + "/" + prefix + name;
    if (!image->Canvas().SaveToPngFile(path)) {
      std::fprintf(stderr, "zexrender: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%d pages at %ld %%\n", count, zoom);
  return 0;
}
