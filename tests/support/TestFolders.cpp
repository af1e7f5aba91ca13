/*
 * Turns a folder's names or a file's bytes into one string that a test can compare directly.
 */
#include "tests/support/TestFolders.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sys/Directory.h"

std::string SortedFolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  TSysDirectory dir(folder);
  for (TSysDirEntry e; dir.Next(e);) names.push_back(e.Name);
  // Directory order is not fixed, so sorting is what makes the result repeatable.
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += n + " ";
  return all;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
