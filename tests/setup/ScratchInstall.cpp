// Writes an installed copy the way the installer does, with the installer's own functions, so
// that the program's tests can read it, run its after-install step and uninstall it.
//
//   setup_scratch_install INSTALL_FOLDER [FLAGS]
//
// Exit codes: 0 done, 2 a file could not be written, 3 a record could not be written, 4 the
// payload or the string table is damaged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/DateTime.h"
#include "setup/SetupInstall.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fputs("usage: setup_scratch_install INSTALL_FOLDER [FLAGS]\n", stderr);
    return 64;
  }
  if (!LoadSetupStrings() || !LoadSetupPayload()) return 4;
  const uint32_t flags = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0;
  TSetupSession session;
  session.InstallFolder = argv[1];
  while (session.InstallFolder.size() > 1 && session.InstallFolder.back() == '/') session.InstallFolder.pop_back();
  session.Silent = true;
  // A user's own installation, also when the tests run as root: the guarded rules have tests of
  // their own.
  session.AsRoot = false;
  LoadSetupInstallLog(session, (flags & sfAllUsers) != 0);

  bool ok = true;
  for (const char* name : {"zex", "License.txt", "THIRD-PARTY.md"})
    for (const TSetupEntry* e : SelectSetupEntries(name))
      ok = ok && WriteSetupFile(session, *e, name == std::string("zex") ? SetupProgramFile(session)
                                                                       : session.InstallFolder + "/" + name,
                                name == std::string("zex"));
  const std::string publicFolder = ok ? GetSetupDataFolder(session, sdkPublic) : std::string();
  ok = ok && !publicFolder.empty();
  for (const char* folder : {"Templates\\", "Clip Library\\"}) {
    for (const TSetupEntry* e : SelectSetupEntries(folder)) {
      if (!ok) break;
      std::string path = publicFolder + e->Name;
      for (char& c : path)
        if (c == '\\') c = '/';
      ok = WriteSetupFile(session, *e, path, false);
      if (ok) session.UpdateFiles.push_back(path);
    }
  }
  if (!ok) return 2;

  const TDateTime installTime = Now();
  const bool recorded = WriteSetupStamp(session, installTime) & WriteSetupShortcuts(session, flags) &
                        WriteSetupUpdateLog(session, installTime) & WriteSetupRecords(session, flags) &
                        SaveSetupInstallLog(session);
  return recorded ? 0 : 3;
}
