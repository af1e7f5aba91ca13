// Build-time packer of the installer's two resources: the payload container FILES (the program
// and its data files) and the string table STRS, each one zlib stream.
//
//   setuppack LIST STRINGS OUT_FILES OUT_STRS [WEB_HOST [PUBLISHER]]
//
// LIST names the payload, one entry a line: the stored name ("\" between parts), a tab, and the
// file's path; a name ending in "\" with a folder's path takes every file below the folder
// (sorted by path), named below it. STRINGS is the table's source: "NNN text" lines, where
// {version} stands for the program's version, {web} for the maker's web host (a line holding it
// is left empty when there is none) and {publisher} for the publisher.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/ProgramVersion.h"

namespace fs = std::filesystem;

namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool Deflate(const std::string& in, std::string& out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  out.resize(size);
  return true;
}

// The file's modification time as days since 30 December 1899, local time.
double LocalDays(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  struct tm tm;
  localtime_r(&st.st_mtime, &tm);
  // Days from 1899-12-30 to the local date, by the proleptic Gregorian calendar.
  auto daysFromCivil = [](int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
  };
  const int days = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) - daysFromCivil(1899, 12, 30);
  return days + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool AddEntry(std::string& out, const std::string& name, const std::string& path) {
  std::string data;
  if (name.empty() || name.size() > 255 || !ReadFile(path, data) || data.size() > UINT32_MAX) {
    std::cerr << "setuppack: cannot pack " << path << " as \"" << name << "\"\n";
    return false;
  }
  out += static_cast<char>(name.size());
  out += name;
  Put(out, std::bit_cast<uint64_t>(LocalDays(path)), 8);
  Put(out, data.size(), 4);
  out += data;
  return true;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: setuppack LIST STRINGS OUT_FILES OUT_STRS [WEB_HOST [PUBLISHER]]\n";
    return 2;
  }
  const std::string web = argc > 5 ? argv[5] : "", publisher = argc > 6 ? argv[6] : "";
  std::string list, container;
  if (!ReadFile(argv[1], list)) {
    std::cerr << "setuppack: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cerr << "setuppack: a list line without a tab: " << line << "\n";
      return 1;
    }
    const std::string name = line.substr(0, tab), path = line.substr(tab + 1);
    if (name.back() != '\\') {
      if (!AddEntry(container, name, path)) return 1;
      continue;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file() && it->path().filename() != "README.md") files.push_back(it->path());
    if (ec) {
      std::cerr << "setuppack: cannot list " << path << "\n";
      return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::string rel = fs::relative(f, path).string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      if (!AddEntry(container, name + rel, f.string())) return 1;
    }
  }

  std::string source, table;
  if (!ReadFile(argv[2], source)) {
    std::cerr << "setuppack: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::istringstream sl(source);
  for (std::string line; std::getline(sl, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.size() < 4 || line[3] != ' ' || !std::all_of(line.begin(), line.begin() + 3, ::isdigit)) {
      std::cerr << "setuppack: not a string line: " << line << "\n";
      return 1;
    }
    if (line.find("{web}") != std::string::npos && web.empty()) line.resize(4);
    line = Replace(Replace(Replace(line, "{version}", ProgramVersionDotted()), "{web}", web), "{publisher}", publisher);
    table += line + "\r\n";
  }

  std::string packedFiles, packedStrings;
  if (!Deflate(container, packedFiles) || !Deflate(table, packedStrings) || !WriteFile(argv[3], packedFiles) ||
      !WriteFile(argv[4], packedStrings)) {
    std::cerr << "setuppack: cannot write the resources\n";
    return 1;
  }
  return 0;
}
