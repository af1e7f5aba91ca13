/*
 * Gives the picture and font tests their files, external commands and pixel comparisons. The
 * temporary folder and the corpus are made on first use and kept in function statics, and the
 * corpus lies inside the folder, so it disappears with it at exit. Failures come back as empty
 * strings, empty vectors, false or -1, or are not reported at all, so callers have to check what
 * they get.
 */
#include "tests/gfx/GfxTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the final name into this array, so it must be writable. If it fails, path
    // stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/zex_gfx_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& GfxTempDir() {
  static TempDir dir;
  return dir.path;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Waits for the command to end, so files it writes are complete when RunCommand returns. Its
  // exit status is dropped.
  pclose(p);
  return out;
}

const std::string& CorpusDir() {
  static std::string dir = [] {
    std::string d = GfxTempDir() + "/corpus";
    std::string cmd = "/usr/bin/python3 '" ZEX_SOURCE_DIR "/tests/gfx/picture_oracle.py' make '" + d + "'";
    // A failed run is remembered as an empty path and not tried again.
    if (std::system(cmd.c_str()) != 0) return std::string();
    return d;
  }();
  return dir;
}

std::vector<TCorpusCase> CorpusCases(const std::string& kind) {
  std::vector<TCorpusCase> cases;
  std::ifstream in(CorpusDir() + "/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    TCorpusCase c;
    s >> c.kind >> c.name >> c.width >> c.height;
    // Optional last field; it stays empty when the line ends early.
    s >> c.extra;
    if (c.kind == kind) cases.push_back(c);
  }
  return cases;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> BitmapRgb(const TBitmap& bitmap) {
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      TColor c = bitmap.GetPixel(x, y);
      rgb.push_back(GetRValue(c));
      rgb.push_back(GetGValue(c));
      rgb.push_back(GetBValue(c));
    }
  return rgb;
}

int MaxDifference(const TBitmap& bitmap, const std::vector<uint8_t>& rgb, int32_t width, int32_t height) {
  // Callers that only check an upper limit must rule out -1 as well.
  if (bitmap.Width() != width || bitmap.Height() != height || rgb.size() != size_t(width) * height * 3) return -1;
  std::vector<uint8_t> got = BitmapRgb(bitmap);
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(rgb[i])));
  return worst;
}

bool PillowAgrees(const std::string& image, const TBitmap& expected, int tolerance) {
  std::string raw = image + ".expected.rgb";
  WriteBytes(raw, BitmapRgb(expected));
  std::string cmd = "/usr/bin/python3 '" ZEX_SOURCE_DIR "/tests/gfx/picture_oracle.py' compare '" + image + "' '" +
                    raw + "' " + std::to_string(expected.Width()) + " " + std::to_string(expected.Height()) + " " +
                    std::to_string(tolerance);
  // A script that fails to run also counts as disagreement.
  return std::system(cmd.c_str()) == 0;
}
