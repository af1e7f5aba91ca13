// The records an installation leaves: the records file (an ini file saying whether the copy was
// installed for all users and how it is uninstalled), the install log of the install folder (one
// action a line, in the order done) and the install stamp. Also the rule that keeps an uninstall
// inside what was installed. Paths are UTF-8.
#pragma once

#include <string>
#include <vector>

struct TInstallRecords {
  bool InstallToAll = false;             // [Install] INSTALLTOALL
  std::string DisplayName;               // [Uninstall] DisplayName
  std::vector<std::string> UninstallCommand;  // [Uninstall] UninstallString: the program and its arguments
};

// $XDG_CONFIG_HOME/Quorvale/install.ini for the user, /etc/Quorvale/install.ini for all users.
std::string InstallRecordsFile(bool allUsers);
// False when the file is missing or unreadable (records then hold the defaults).
bool ReadInstallRecords(const std::string& path, TInstallRecords& records);
// Written whole (a new file renamed over the old one), with its folder made when missing.
bool WriteInstallRecords(const std::string& path, const TInstallRecords& records);
// An argument list as one line: each argument in double quotes, '"' and '\' escaped by '\'.
std::string JoinArgumentList(const std::vector<std::string>& arguments);
// The reverse; unquoted words are taken as they stand. Empty on an unclosed quote.
std::vector<std::string> SplitArgumentList(const std::string& line);

// The install log's two kinds of action lines (case-sensitive, at the first character).
inline constexpr const char kLogFileCopy[] = "File Copy: ";
inline constexpr const char kLogMadeDir[] = "Made Dir: ";
// The lines of a log: UTF-8, a byte-order mark skipped, LF or CR LF ends. False when unreadable.
bool ReadInstallLog(const std::string& path, std::vector<std::string>& lines);
bool WriteInstallLog(const std::string& path, const std::vector<std::string>& lines);

// An absolute path with its folders' links resolved and its last part kept as it is (a link
// there is the entry itself, not where it leads). Empty for a relative path, one with a "." or
// ".." part, or one whose folder does not exist.
std::string CanonicalEntryPath(const std::string& path);
// Whether a canonical path is root or lies below it (root with or without its final "/").
bool PathInsideFolder(const std::string& path, const std::string& root);
