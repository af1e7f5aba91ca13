// Folder checks shared by the file tests.
#pragma once

#include <string>

// The names in a folder, sorted, each followed by a space: for "nothing else was left" checks.
std::string SortedFolderEntries(const std::string& folder);
