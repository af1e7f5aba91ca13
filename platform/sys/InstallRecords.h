// The records an installation leaves: the records file (an ini file saying whether the copy was
// installed for all users and how it is uninstalled), the install log of the install folder (one
// action a line, in the order done) and the install stamp. Also the rule that keeps an uninstall
// inside what was installed. Paths are UTF-8.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

struct TInstallRecords {
  bool InstallToAll = false;             // [Install] INSTALLTOALL, also bit 0 of FLAGS
  std::string MainDir;                   // [Install] MAINDIR: the install folder
  uint32_t Flags = 7;                    // [Install] FLAGS: 1 all users, 2 desktop shortcut, 4 start at the end
  std::string UiLang;                    // [Install] UILANG: the installer's language code
  std::string DisplayName;               // [Uninstall] DisplayName
  std::vector<std::string> UninstallCommand;  // [Uninstall] UninstallString: the program and its arguments
  std::string DisplayIcon;               // [Uninstall] DisplayIcon: the program
  std::string DisplayVersion;            // [Uninstall] DisplayVersion
  uint32_t EstimatedSize = 0;            // [Uninstall] EstimatedSize: installed KiB
  std::string Publisher;                 // [Uninstall] Publisher
};

// $XDG_CONFIG_HOME/Quorvale/install.ini for the user, <system records folder>/install.ini for
// all users (SystemFolders()).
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

// The desktop a desktop shortcut of an installation goes to: the user's own, or as root the one
// of the user who asked for root (SUDO_UID, PKEXEC_UID), when it is a real folder of theirs, with
// that user's ids for the shortcut's owner. False when there is none.
bool InstallDesktopFolder(bool asRoot, std::string& desktop, uid_t& uid, gid_t& gid);
// The places an uninstall may remove entries from: the install folder, the launcher, MIME and
// icon folders of the scope, the desktop folders (the user's and, as root, the one
// InstallDesktopFolder names) and the records file's folder; each resolved, missing ones left out.
std::vector<std::string> UninstallRoots(const std::string& installFolder, bool allUsers);
// Whether a logged path may be removed: its canonical form lies inside one of roots, and a link
// there leads inside them too. The canonical form goes to canonical when given.
bool LoggedPathContained(const std::string& path, const std::vector<std::string>& roots,
                         std::string* canonical = nullptr);

// ---- Writing an installation

// The install log kept in memory while an installation runs: a line goes in once (compared
// exactly: names differing in case are different files), and not while logging is suppressed.
class TInstallLog {
 public:
  // Loads an earlier log to extend, dropping the lines an uninstall would refuse for roots (a
  // log planted or edited by someone else must not make a later uninstall reach outside).
  // False when there is none or it is unreadable (the log then starts empty).
  bool Load(const std::string& path, const std::vector<std::string>& roots);
  void Add(const char* prefix, const std::string& path);
  bool Suppressed = false;
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Save(const std::string& path) const { return WriteInstallLog(path, lines_); }

 private:
  std::vector<std::string> lines_;
};

// Makes folder and its missing parents, outer first, each made logged as "Made Dir: " with a
// final "/" (when log is given). Guarded (an install as root): an existing part that is a
// symbolic link, not a folder, or a folder another user owns or may write to (group or others),
// refuses the whole folder and nothing is made. False when the folder is not there at the end.
bool ForceFolders(const std::string& folder, TInstallLog* log, bool guarded);
// The same unguarded, the folders made (outer first, no final "/") added to made.
bool ForceFoldersLogged(const std::string& folder, std::vector<std::string>& made);
// Whether folder could be made under the guarded rule above (the parts that exist pass it).
bool FolderPassesGuard(const std::string& folder);

// The install stamp's file name, in the installer's "Hidden" folder and in each user's data.
inline constexpr const char kInstallStampName[] = "install_stamp";
// The stamp in the file, 0 when the file is missing, unreadable or shorter than 8 bytes.
TDateTime ReadInstallStamp(const std::string& path);
// Writes the stamp as a whole new file; false when it could not be written.
bool WriteInstallStamp(const std::string& path, TDateTime stamp);

// The update log's marker of an install run: "*" and the 16 upper-case hexadecimal digits of the
// stamp's 8 bytes, least significant byte first.
std::string UpdateLogMarker(TDateTime stamp);
// The update log's lines after an install run that wrote files (full paths; each gets a tab
// and "!"): earlier lines naming one of them (exactly) go, so do markers left without files, and
// the run's block comes last with its files sorted (case-blind).
std::vector<std::string> MergeUpdateLog(const std::vector<std::string>& old, TDateTime stamp,
                                        std::vector<std::string> files);

// ---- The install folder, one rule for the installer and the program's copy dialog

// The folder programs are installed under: /opt as root, else ~/.local/opt (no final "/").
std::string InstallProgramsFolder();
// The destination a typed text names (no final "/"): spaces around it and final "/" dropped; an
// empty or relative text gives defaultRoot ("~/" at the start is the home folder); "/", a mount
// point of mountInfo, defaultRoot, the programs folder or /opt itself gets "Quorvale" appended.
std::string NormalizeInstallPath(const std::string& text, const std::string& defaultRoot,
                                 const std::string& mountInfo = "/proc/self/mountinfo");
// Whether a portable copy may be made in folder: never under /opt or /usr.
bool PortableInstallAllowed(const std::string& folder);
