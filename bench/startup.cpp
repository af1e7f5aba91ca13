// Start-up of zex: the time from exec to the first idle pass of the message loop with the window
// up under a private X server (zex -n -dss, asked to report that pass), cold (a fresh home each
// run: no caches of ours or of the font layer) and warm (one home reused), and the time from exec
// to exit of "zex --version"; beside them the exec-to-exit time of bench_startup_floor, which only
// loads the libraries zex loads. Then zex on a one-page RTF and on a 400-page RTF, both written by
// LibreOffice from the structured long text, from exec to the first page's pixels on the display
// (the program writes that moment to the file ZEX_FIRST_PAGE_FILE names) with the peak resident
// memory, beside LibreOffice converting the same files to text and the ratio of the two. Medians
// of ten runs. Prints figures; never fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/LoadBench.h"
#include "tests/support/Xvfb.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 10;

struct Run {
  double lineMs = -1, exitMs = 0;
  long maxRssKb = 0;
};

// Starts the program with the environment changed as given ("NAME=value", or "NAME" to remove);
// when untilLine is set, SIGTERM follows the first line of output; when untilFile is named,
// SIGTERM follows the file's appearance, and lineMs is the moment it holds (nanoseconds of the
// monotonic clock) after the start.
bool RunOnce(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& envChanges,
             bool untilLine, Run& out, const std::string& untilFile = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    bool changed = false;
    for (const std::string& c : envChanges) changed |= c.substr(0, c.find('=')) == name;
    if (!changed) env.push_back(v);
  }
  for (const std::string& c : envChanges)
    if (c.find('=') != std::string::npos) env.push_back(c);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buf[256];
  if (!untilFile.empty()) {
    // The output is not needed: the mark is polled for, and the program ended once it is there.
    const auto end = t0 + std::chrono::seconds(120);
    siginfo_t ended{};
    // Looked at without reaping: the wait below takes the status and the resource use.
    while (Clock::now() < end && waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0) {
      long long ns = 0;
      if (FILE* f = std::fopen(untilFile.c_str(), "r")) {
        if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
        std::fclose(f);
      }
      if (ns > 0) {
        out.lineMs = (double(ns) - double(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count())) / 1e6;
        break;
      }
      usleep(1000);
    }
    kill(pid, SIGTERM);
  }
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
    if (untilFile.empty() && out.lineMs < 0 && memchr(buf, '\n', static_cast<size_t>(n))) {
      out.lineMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (untilLine) kill(pid, SIGTERM);
    }
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  out.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  out.maxRssKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && (!untilLine || out.lineMs >= 0) &&
         (untilFile.empty() || out.lineMs >= 0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A fresh home folder with its XDG folders.
std::vector<std::string> HomeEnvironment(const std::string& home) {
  std::filesystem::create_directories(home);
  return {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_CONFIG_HOME=" + home + "/.config"};
}

// zex on LibreOffice's RTF of the structured long text, one page and 400 pages: exec to the first
// page on the display and the peak memory, warm (a first run fills the caches), beside
// LibreOffice's conversion of the same file to text.
void DocumentStartup(const std::string& zex, const std::string& display, const std::string& scratch) {
  const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch);
  for (int32_t pages : {1, 400}) {
    const std::string folder = scratch + "/pages" + std::to_string(pages);
    std::filesystem::create_directories(folder);
    const std::string rtf = loadbench::MakeLoadBenchFile(lo, folder, "rtf", "rtf", pages);
    if (rtf.empty()) continue;
    std::vector<std::string> env = HomeEnvironment(scratch + "/document-home");
    const std::string mark = folder + "/first-page";
    env.insert(env.end(), {"DISPLAY=" + display, "ZEX_FIRST_PAGE_FILE=" + mark, "WAYLAND_DISPLAY",
                           "ASAN_OPTIONS=detect_leaks=0"});
    std::vector<double> shown, rss;
    bool ok = true;
    for (int i = 0; i < kRuns + 1 && ok; ++i) {
      std::filesystem::remove(mark);
      Run r;
      ok = RunOnce(zex, {"-dss", rtf}, env, false, r, mark);
      if (i == 0) continue;  // the run that warms the caches
      shown.push_back(r.lineMs);
      rss.push_back(static_cast<double>(r.maxRssKb));
    }
    const std::string name = pages == 1 ? "one-page RTF" : "400-page RTF";
    if (!ok) {
      std::printf("zex %s: the first page never reached the display\n", name.c_str());
      continue;
    }
    const double ours = Median(shown);
    std::printf("zex %-13s exec to the first page on the display: median %7.1f ms   peak memory %6.1f MB\n",
                name.c_str(), ours, Median(rss) / 1024.0);
    const loadbench::TTheirLoad theirs = loadbench::TimeLibreOfficeText(lo, rtf, folder, kRuns);
    if (!theirs.Ran) {
      std::printf("soffice --convert-to txt of the %s: not run (no soffice, or it failed)\n", name.c_str());
      continue;
    }
    std::printf("soffice --convert-to txt %-13s median %7.1f ms (its start-up on one line %.1f ms)   ratio to zex: "
                "%.1fx (net of its start-up %.1fx)\n",
                name.c_str(), theirs.RawMs, theirs.StartupMs, theirs.RawMs / ours, theirs.NetMs() / ours);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
  dir = dir.substr(0, dir.rfind('/'));
  const std::string zex = dir + "/../zex";
  char tmpl[] = "/tmp/zex-bench-startup-XXXXXX";
  if (!mkdtemp(tmpl)) return 0;
  const std::string scratch = tmpl;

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

  TXvfb xvfb;
  if (!xvfb.Start()) {
    std::printf("no X server: the windowed start-up is not measured\n");
  } else {
    for (bool cold : {true, false}) {
      std::vector<double> lines, exits;
      std::vector<double> rss;
      bool ok = true;
      for (int i = 0; i < kRuns + (cold ? 0 : 1) && ok; ++i) {
        const std::string home = scratch + (cold ? "/cold" + std::to_string(i) : std::string("/warm"));
        std::vector<std::string> env = HomeEnvironment(home);
        env.push_back("DISPLAY=" + xvfb.Display());
        env.push_back("ZEX_REPORT_FIRST_IDLE=1");
        env.push_back("WAYLAND_DISPLAY");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        Run r;
        ok = RunOnce(zex, {"-n", "-dss"}, env, true, r);
        if (!cold && i == 0) continue;  // the run that warms the caches
        lines.push_back(r.lineMs);
        exits.push_back(r.exitMs);
        rss.push_back(static_cast<double>(r.maxRssKb));
      }
      if (!ok) {
        std::printf("zex -n -dss did not reach its first idle pass\n");
        break;
      }
      std::printf("zex -n -dss %-4s exec to first idle pass: median %7.1f ms   to exit after SIGTERM %7.1f ms   peak "
                  "memory %5.1f MB\n",
                  cold ? "cold" : "warm", Median(lines), Median(exits), Median(rss) / 1024.0);
    }
  }
  if (!xvfb.Display().empty()) DocumentStartup(zex, xvfb.Display(), scratch);
  {
    std::vector<double> exits;
    const std::vector<std::string> env = HomeEnvironment(scratch + "/version");
    for (int i = 0; i < kRuns; ++i) {
      Run r;
      if (!RunOnce(zex, {"--version"}, env, false, r)) break;
      exits.push_back(r.exitMs);
    }
    if (exits.empty())
      std::printf("zex --version could not run\n");
    else
      std::printf("zex --version          exec to exit: median %7.1f ms\n", Median(exits));
  }
  {
    std::vector<double> exits;
    for (int i = 0; i < kRuns; ++i) {
      Run r;
      if (!RunOnce(dir + "/bench_startup_floor", libraries, {}, false, r)) break;
      exits.push_back(r.exitMs);
    }
    if (!exits.empty())
      std::printf("floor                  exec to exit: median %7.1f ms   (loads the %zu libraries zex loads)\n",
                  Median(exits), libraries.size());
  }
  std::filesystem::remove_all(scratch);
  return 0;
}
