// Folder and file checks shared by the tests.
#pragma once

#include <string>

// The names in a folder, sorted, each followed by a space: for "nothing else was left" checks.
std::string SortedFolderEntries(const std::string& folder);

// A file's whole content ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
