// Start-up of zex without a display: the time from exec to exit, the time to the line the
// headless host prints once the first window is built, and the peak memory; beside them the
// same figures of bench_startup_floor, which only loads the libraries zex loads. Prints figures;
// never fails.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

struct Run {
  double exitMs = 0, lineMs = 0;
  long maxRssKb = 0;
};

// Starts the program without a display, reads its output and waits for it.
bool RunOnce(const std::string& path, const std::vector<std::string>& args, Run& out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buf[256];
  bool line = false;
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
    if (!line && memchr(buf, '\n', static_cast<size_t>(n))) {
      line = true;
      out.lineMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  out.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  out.maxRssKb = usage.ru_maxrss;
  return WIFEXITED(status);
}

void Report(const char* name, const std::string& path, const std::vector<std::string>& args = {}) {
  std::vector<double> exits, lines;
  std::vector<long> rss;
  for (int i = 0; i < 15; ++i) {
    Run r;
    if (!RunOnce(path, args, r)) {
      std::printf("%-8s could not run %s\n", name, path.c_str());
      return;
    }
    exits.push_back(r.exitMs);
    lines.push_back(r.lineMs);
    rss.push_back(r.maxRssKb);
  }
  std::sort(exits.begin(), exits.end());
  std::sort(lines.begin(), lines.end());
  std::sort(rss.begin(), rss.end());
  std::printf("%-8s exec to exit: median %6.1f ms   first line %6.1f ms   peak memory %5.1f MB\n", name, exits[7],
              lines[7], static_cast<double>(rss[7]) / 1024.0);
}
}  // namespace

int main(int, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
  dir = dir.substr(0, dir.rfind('/'));
  const std::string zex = dir + "/../zex";
  // The libraries zex loads, as the dynamic loader lists them.
  std::vector<std::string> libraries;
  if (FILE* f = popen(("ldd '" + zex + "'").c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, f)) {
      const char* arrow = strstr(line, "=> /");
      if (!arrow) continue;
      std::string lib = arrow + 3;
      libraries.push_back(lib.substr(0, lib.find(' ')));
    }
    pclose(f);
  }
  Report("zex", zex);
  Report("floor", dir + "/bench_startup_floor", libraries);
  std::printf("(the floor loads the %zu libraries zex loads)\n", libraries.size());
  return 0;
}
