// The after-install step: after the installer ran, the next start registers the document types
// again, moves the data folders of old versions to their new names and copies the data files
// the installer put in the common "Public" folder into the user's data folder.
#include <sys/stat.h>

#include <bit>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "shell/InstallStamp.h"
#include "shell/UpdateCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFolderRenameVersion = 50001001;

bool IsLink(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsPlainFile(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPlainFolder(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parts of path below folder, when path lies there: no "." or ".." part, and no part on the
// way (the folder's own parts aside) is a symbolic link. Empty otherwise.
std::vector<std::string> PartsBelow(const fs::path& folder, const fs::path& path) {
  if (!path.is_absolute()) return {};
  const fs::path base = folder.lexically_normal();
  auto b = base.begin(), p = path.begin();
  for (; b != base.end() && !b->empty(); ++b, ++p)
    if (p == path.end() || *p != *b) return {};
  std::vector<std::string> parts;
  fs::path walk = base;
  for (; p != path.end(); ++p) {
    const std::string part = p->string();
    if (part.empty()) continue;
    if (part == "." || part == "..") return {};
    walk /= part;
    if (IsLink(walk)) return {};
    parts.push_back(part);
  }
  return parts;
}

// Copies one regular file to the same parts below target (folders made as needed, never through
// a link). False when it was not copied.
bool CopyBelow(const fs::path& source, const fs::path& target, const std::vector<std::string>& parts, bool overwrite) {
  if (parts.empty() || !IsPlainFile(source)) return false;
  fs::path dest = target;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    dest /= parts[i];
    if (IsLink(dest)) return false;
    std::error_code ec;
    fs::create_directory(dest, ec);
    if (!IsPlainFolder(dest)) return false;
  }
  dest /= parts.back();
  if (IsLink(dest)) return false;
  if (!overwrite && fs::exists(dest)) return false;
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return TryWriteFileAtomic(dest.string(), bytes.str());
}

// Every regular file below source goes to the same place below target, overwriting; links are
// neither followed nor copied.
void CopyTree(const fs::path& source, const fs::path& target, const std::vector<std::string>& prefix = {}) {
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::vector<std::string> parts = prefix;
    parts.push_back(it->path().filename().string());
    if (IsLink(it->path())) continue;
    if (IsPlainFolder(it->path()))
      CopyTree(it->path(), target, parts);
    else
      CopyBelow(it->path(), target, parts, true);
  }
}

// Moves an old data folder to its new name: its contents are copied without overwriting, and
// the old folder keeps them under its name plus ".bak".
void MoveOldFolder(const fs::path& user, const std::string& oldName, const std::string& newName) {
  const fs::path old = user / oldName;
  if (!IsPlainFolder(old)) return;
  std::error_code ec;
  fs::create_directories(user / newName, ec);
  fs::copy(old, user / newName, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  const fs::path bak = user / (oldName + ".bak");
  if (IsPlainFolder(bak)) fs::remove_all(bak, ec);
  fs::rename(old, bak, ec);
}

TDateTime StampOfRunLine(const std::string& line) {
  // "*" and the 16 hexadecimal digits of the 8 bytes, first byte first.
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string byte = line.substr(1 + 2 * i, 2);
    char* end = nullptr;
    const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
    if (!end || *end) return 0;
    bits |= static_cast<uint64_t>(v) << (8 * i);
  }
  const TDateTime t = std::bit_cast<double>(bits);
  return t == t ? t : 0;
}

}  // namespace

void RunAfterInstallStep() {
  const TDateTime installed = ReadInstallStamp(InstallerStampPath());
  const TDateTime userStamp = ReadInstallStamp(UserStampPath());
  if (!(installed > userStamp)) return;
  SuspendSounds();
  struct TResume {
    ~TResume() { ResumeSounds(); }
  } resume;
  RegisterFileTypes(false);
  const fs::path user = WideToUtf8(WithoutTrailingBackslash(GetDataFolder(dfkUserData)));
  if (GeneralOptions.LastRunVer != 0 && GeneralOptions.LastRunVer < kFolderRenameVersion) {
    MoveOldFolder(user, "Collections d'inserts", "Clip Library");
    MoveOldFolder(user, "Orthographe", "Spellcheck");
    MoveOldFolder(user, "Modèles de document", "Templates");
  }
  const fs::path common = WideToUtf8(WithoutTrailingBackslash(GetDataFolder(dfkCommonData)));
  const fs::path publicFolder = WideToUtf8(WithoutTrailingBackslash(GetDataFolder(dfkPublicData)));
  std::ifstream log(common / "Update.log", std::ios::binary);
  std::string line;
  TDateTime run = 0;
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '*') {
      run = line.size() == 17 ? StampOfRunLine(line) : 0;
      continue;
    }
    if (!(run > userStamp)) continue;
    bool onlyNew = false;
    if (line.size() >= 2 && line.ends_with("\t!")) {
      line.resize(line.size() - 2);
      onlyNew = true;
    }
    const std::vector<std::string> parts = PartsBelow(publicFolder, fs::path(line));
    if (parts.empty()) continue;
    fs::path source = publicFolder;
    for (const std::string& p : parts) source /= p;
    CopyBelow(source, user, parts, !onlyNew);
  }
  const fs::path hidden = WideToUtf8(WithoutTrailingBackslash(GetDataFolder(dfkHiddenData)));
  if (IsPlainFolder(hidden)) CopyTree(hidden, user);
}
