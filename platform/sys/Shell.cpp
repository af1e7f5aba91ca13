/*
 * Starts other programs and builds the desktop services on top of that: opening targets, showing
 * files, playing sounds, and reading and writing desktop entry files. SpawnProgram resolves the
 * program, starts it and records its process id in a list shared by the whole process; later
 * spawns reap the finished ones, and WaitForSpawnedPrograms blocks for the rest. LaunchWithDesktop
 * and PlaySoundFile try candidates in order through SpawnProgram, while ShowInFileManager asks the
 * session bus first and falls back to LaunchWithDesktop. The shortcut writer and reader share a
 * pair of escape functions that must stay in step.
 */
#include "platform/sys/Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

#include "platform/rtl/Streams.h"

namespace {

// Guards gSpawned. It is not recursive, so SpawnProgram calls ReapFinished before taking it
// itself.
std::mutex gSpawnLock;
std::vector<pid_t> gSpawned;

// Reaps finished children without waiting, so that short-lived launchers leave no zombies.
void ReapFinished() {
  std::lock_guard<std::mutex> lock(gSpawnLock);
  std::erase_if(gSpawned, [](pid_t pid) {
    int status;
    // Zero means the child still runs and stays listed. A process id means it was just reaped, and
    // -1 that it can't be waited for (such as already collected elsewhere); both leave the list.
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A name with a slash is checked as it stands and never searched for. Returns an empty string when
// nothing executable is found.
std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The bound includes p.size() so that an empty last entry counts too: for "/bin:" the second
  // round starts at 5, finds an empty entry and looks in the current folder.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

// Success means only that the process was started; its exit status is not reported. The returned
// id also stays in gSpawned, so a later call may reap it before a caller that waits for it on its
// own.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& folder,
                   const std::vector<std::string>& extraEnvironment) {
  ReapFinished();
  if (argv.empty()) return -1;
  std::string program = FindOnPath(argv[0]);
  if (program.empty()) return -1;
  // The argument and environment arrays borrow the strings' buffers, so argv and extraEnvironment
  // must stay unchanged until posix_spawn returns. Both arrays need a closing null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child does not read our input; its own output goes where ours goes.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
#endif
  // The program block takes the ending signals through a descriptor with them blocked; the
  // child starts with none blocked and every handler at its default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Without these flags posix_spawn ignores the mask and the default set prepared above.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (const std::string& e : extraEnvironment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno; a failed start leaves
  // nothing to record.
  if (rc != 0) return -1;
  std::lock_guard<std::mutex> lock(gSpawnLock);
  gSpawned.push_back(pid);
  return pid;
}

void WaitForSpawnedPrograms() {
  std::vector<pid_t> pids;
  {
    // The list is taken over under the lock and waited for outside it, so other threads can still
    // spawn meanwhile. Programs they start after the swap are not waited for here.
    std::lock_guard<std::mutex> lock(gSpawnLock);
    pids.swap(gSpawned);
  }
  for (pid_t pid : pids) {
    int status;
    // A signal may interrupt the wait, which is then repeated; any other error ends it for this
    // child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Tells only whether a launcher started. If xdg-open starts but then fails to open the target,
// "gio open" is not tried.
bool LaunchWithDesktop(const std::string& target) {
  if (SpawnProgram({"xdg-open", target}) > 0) return true;
  return SpawnProgram({"gio", "open", target}) > 0;
}

bool ShowInFileManager(const std::string& path) {
  GError* error = nullptr;
  bool shown = false;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    // Gives null for a path that is not absolute; the bus call is then skipped and the folder
    // fallback below runs.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) {
      const gchar* uris[] = {uri, nullptr};
      // The arguments are an array of URIs and an empty startup id. The call blocks for at most
      // 3000 ms, and a missing service or a timeout gives a null reply, which leads to the
      // fallback.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
      if (reply) {
        g_variant_unref(reply);
        shown = true;
      }
      g_free(uri);
    }
    g_object_unref(bus);
  }
  if (error) g_error_free(error);
  if (shown) return true;
  std::string folder = path;
  size_t slash = folder.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives the current folder.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  return LaunchWithDesktop(folder);
}

bool (*ScreenSizeHook)(int& width, int& height) = nullptr;
// Until a hook is installed this returns false and leaves width and height untouched.
bool GetScreenSize(int& width, int& height) { return ScreenSizeHook && ScreenSizeHook(width, height); }

// ---- Desktop entry files

namespace {

// Escapes of string values: backslash, newline, tab, return.
std::string EscapeValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reverses EscapeValue and also accepts \s as a space. An unknown escape yields the character
// after the backslash; a lone backslash at the end is kept.
std::string UnescapeValue(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
  }
  return out;
}

}  // namespace

// The result still needs EscapeValue before it goes into a file: a$b becomes "a\$b" here and
// "a\\$b" in the Exec line. Likewise 50% becomes "50%%".
std::string QuoteDesktopExecArg(const std::string& arg) {
  // Inside double quotes, ", `, $ and \ take a backslash; a literal % is written %%.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

bool WriteDesktopShortcut(const std::string& path, const TDesktopShortcut& s) {
  std::ostringstream out;
  out << "[Desktop Entry]\n";
  // A Url makes the entry a link, and the target, arguments and working folder are then not
  // written.
  if (!s.Url.empty()) {
    out << "Type=Link\nURL=" << EscapeValue(s.Url) << "\n";
  } else {
    out << "Type=Application\n";
    std::string exec = QuoteDesktopExecArg(s.Target);
    if (!s.Arguments.empty()) exec += " " + QuoteDesktopExecArg(s.Arguments);
    // The Exec value is a string too, so its backslashes are escaped once more.
    out << "Exec=" << EscapeValue(exec) << "\n";
    if (!s.WorkingFolder.empty()) out << "Path=" << EscapeValue(s.WorkingFolder) << "\n";
    out << "X-Zex-Target=" << EscapeValue(s.Target) << "\n";
    if (!s.Arguments.empty()) out << "X-Zex-Arguments=" << EscapeValue(s.Arguments) << "\n";
  }
  std::string name = s.Name.empty() ? s.Description : s.Name;
  if (name.empty()) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    // "/x/Foo.desktop" gives "Foo"; a file called just ".desktop" keeps its name.
    name = path.substr(path.rfind('/') + 1);
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) name.resize(name.size() - 8);
  }
  out << "Name=" << EscapeValue(name) << "\n";
  if (!s.Description.empty()) out << "Comment=" << EscapeValue(s.Description) << "\n";
  if (!s.Icon.empty()) out << "Icon=" << EscapeValue(s.Icon) << "\n";
  // Written beside and renamed into place, so a failed write leaves any old file intact.
  return TryWriteFileAtomic(path, out.str());
}

// When the file can't be opened, s stays as it was; otherwise it is cleared first. True means that
// the [Desktop Entry] group held at least one key=value line, known or not.
bool ReadDesktopShortcut(const std::string& path, TDesktopShortcut& s) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  s = {};
  bool inEntry = false, any = false;
  std::string exec;
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    // Only the first "=" separates, so values such as addresses with a query keep theirs.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = UnescapeValue(line.substr(eq + 1));
    any = true;
    if (key == "X-Zex-Target")
      s.Target = value;
    else if (key == "X-Zex-Arguments")
      s.Arguments = value;
    else if (key == "Path")
      s.WorkingFolder = value;
    else if (key == "Comment")
      s.Description = value;
    else if (key == "URL")
      s.Url = value;
    else if (key == "Exec")
      exec = value;
  }
  // Entries that carry X-Zex-Target skip this, since that key holds the exact target without Exec
  // quoting.
  if (s.Target.empty() && !exec.empty()) {
    // A foreign entry: the first argument of Exec is the target.
    std::string t;
    size_t i = 0;
    if (exec[0] == '"') {
      for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        // Steps over the backslash so that an escaped quote joins the target instead of ending it.
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        t += exec[i];
      }
    } else {
      t = exec.substr(0, exec.find(' '));
    }
    s.Target = t;
  }
  return any;
}

// ---- Sounds

std::string FindThemeSound(const std::string& name) {
  std::vector<std::string> roots;
  const char* home = getenv("XDG_DATA_HOME");
  const char* user = getenv("HOME");
  // An empty variable counts as unset. The user's folder goes in first, so a sound there wins over
  // the system's.
  if (home && *home)
    roots.push_back(home);
  else if (user && *user)
    roots.push_back(std::string(user) + "/.local/share");
  const char* dirs = getenv("XDG_DATA_DIRS");
  std::string d = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  for (size_t start = 0; start <= d.size();) {
    size_t end = d.find(':', start);
    if (end == std::string::npos) end = d.size();
    if (end > start) roots.push_back(d.substr(start, end - start));
    start = end + 1;
  }
  // The root outranks the extension: a .wav in an earlier root is chosen before an .oga in a later
  // one.
  for (const std::string& root : roots)
    for (const char* ext : {".oga", ".ogg", ".wav"}) {
      std::string p = root + "/sounds/freedesktop/stereo/" + name + ext;
      if (access(p.c_str(), R_OK) == 0) return p;
    }
  return {};
}

bool PlaySoundFile(const std::string& path) {
  for (const char* player : {"pw-play", "paplay", "aplay"}) {
    // aplay is passed over for files with another ending, such as the .oga and .ogg sounds
    // FindThemeSound may return.
    if (std::string(player) == "aplay" && path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") != 0) continue;
    if (SpawnProgram({player, path}) > 0) return true;
  }
  return false;
}
