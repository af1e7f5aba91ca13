// The installer's writing steps: one payload entry to disk (WriteSetupFile), the data folders,
// and the records an installation leaves for the program and for its uninstall: the install log,
// the time stamp, the update log, the records file, the launcher with its MIME types and icons,
// and the desktop shortcut. The wizard calls them in its install step.
//
// Layout of an installed copy in <install>: bin/zex, License.txt, THIRD-PARTY.md, Install.log,
// and the data root share/Quorvale/ (Update.log, Hidden/install_stamp, Public/). A portable copy
// keeps everything in <install>, the program beside its settings file Quorvale.ini.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/sys/InstallRecords.h"
#include "setup/SetupPayload.h"

enum class TSetupAnswer { Abort, Retry, Ignore };

// The option flags of an installation (the records' FLAGS).
enum : uint32_t { sfAllUsers = 1, sfDesktopShortcut = 2, sfStartProgram = 4 };

struct TSetupSession {
  std::string InstallFolder;  // absolute, no final "/"
  bool Portable = false;
  bool Silent = false;
  // An install as root: no folder in or under one another user may write to, nothing made
  // through a symbolic link, and the desktop shortcut goes to the user who asked for root.
  bool AsRoot = geteuid() == 0;
  TInstallLog Log;
  // The data files written by this run (full paths), for the update log.
  std::vector<std::string> UpdateFiles;
  // Bytes written by this run, for the records' estimated size.
  uint64_t BytesWritten = 0;
  // The question about a file that cannot be written (string 500 with its path): Abort, Retry or
  // Ignore. Unset, it counts as Abort.
  std::function<TSetupAnswer(const std::string& text)> AskOnError;
};

// Where the program goes: <install>/bin/zex, or <install>/zex in a portable copy.
std::string SetupProgramFile(const TSetupSession& session);
std::string SetupInstallLogFile(const TSetupSession& session);

// Writes one entry to path: made under a new name in the target folder (made with its parents and
// logged when missing), synced, given the entry's time (local, to the even second below) and
// mode 0755 for the program or 0644, then renamed over the target, so a failure leaves the old
// file or none. On success "File Copy: " and the path go to the log. A failure asks (unless
// silent): Retry tries again, Ignore goes on without the file (true) except for the program
// (false: a copy without its program must not be recorded), Abort gives false.
bool WriteSetupFile(TSetupSession& session, const TSetupEntry& entry, const std::string& path, bool program);

enum : int { sdkRoot = 0, sdkHidden = 1, sdkPublic = 2 };
// The data folder of a kind, with a final "/": <install>/share/Quorvale/, its Hidden/ and Public/
// in an installed copy, the install folder itself in a portable one. Made (and logged) when
// missing; empty when it could not be made.
std::string GetSetupDataFolder(TSetupSession& session, int kind);

// Loads an earlier Install.log of the install folder to extend (lines an uninstall of the scope
// would refuse are dropped). False when there was none.
bool LoadSetupInstallLog(TSetupSession& session, bool allUsers);
bool SaveSetupInstallLog(const TSetupSession& session);

// Each of these writes one record and logs what it wrote; false when it could not be written.
bool WriteSetupStamp(TSetupSession& session, TDateTime installTime);
// The update log in the data root: the run's block (marker of installTime, the data files written)
// merged into the earlier blocks. Nothing is written when the run wrote no data file.
bool WriteSetupUpdateLog(TSetupSession& session, TDateTime installTime);
// The records file of the scope (flag sfAllUsers) with the install and uninstall values; the
// texts in the current language of the string table.
bool WriteSetupRecords(TSetupSession& session, uint32_t flags);
// The launcher, MIME types and icons (entries "Icons\<n>x<n>\zex.png" of the payload) of the
// scope, the other scope's removed; with sfDesktopShortcut, "<string 20>.desktop" on the desktop
// of the user (as root: the desktop of the user who asked for root, owned by them, or none).
bool WriteSetupShortcuts(TSetupSession& session, uint32_t flags);
// The empty settings file that marks a portable copy, when it is missing.
bool WritePortableMarker(TSetupSession& session);

// A line of the install log (kLogFileCopy or kLogMadeDir and a path), once, unless suppressed.
inline void AddInstallLogLine(TSetupSession& session, const char* prefix, const std::string& path) {
  session.Log.Add(prefix, path);
}
