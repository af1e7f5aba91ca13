/*
 * Runs outside programs with a time limit and reports plain success or failure. RunTool forks the
 * program, polls it until it ends or the deadline passes, and then hands back what it printed;
 * both converters only put together an argument list for it. The lookups for a tool and for CI
 * decide whether a test runs, skips or fails.
 */
#include "tests/support/OutsideTools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

bool RunningUnderCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool HaveTool(const char* name) {
  return std::system(("command -v '" + std::string(name) + "' >/dev/null 2>&1").c_str()) == 0;
}

namespace {

std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

bool RunTool(const std::vector<std::string>& argv, int timeLimitSeconds, std::string* output) {
  if (argv.empty()) return false;
  char outName[] = "/tmp/zextoolXXXXXX";
  int out = mkstemp(outName);
  if (out < 0) return false;
  // The open descriptor keeps the nameless file alive, so no return path has to delete it.
  unlink(outName);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(out);
    return false;
  }
  if (pid == 0) {
    // The child: its own process group, so that a time-out kills what it started too.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvp(args[0], args.data());
    // Reached only when execvp failed; 127 makes the parent return false, and _exit leaves the
    // parent's exit handlers and buffered output alone.
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first and kill(-pid)
  // can reach it.
  setpgid(pid, pid);
  int status = 0;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  while (!finished) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      finished = true;
      break;
    }
    if (r < 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (output) {
    output->clear();
    // The child wrote through the same file offset, which now stands at the end of its output.
    lseek(out, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
  }
  close(out);
  return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ConvertWithLibreOffice(const std::string& name, const std::vector<std::string>& files, const std::string& filter,
                            const std::string& outDir, int timeLimitSeconds) {
  static std::atomic<int> counter{0};
  // The process id keeps test programs running side by side apart, the counter calls within one
  // program.
  const std::string profile =
      TempRoot() + "/lo-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore",
                                   "-env:UserInstallation=file://" + profile, "--convert-to", filter, "--outdir",
                                   outDir};
  argv.insert(argv.end(), files.begin(), files.end());
  std::string log;
  bool ok = RunTool(argv, timeLimitSeconds, &log);
  RunTool({"rm", "-rf", profile}, 60);
  return ok;
}

bool ConvertWithPandoc(const std::string& input, const std::string& from, const std::string& output,
                       const std::string& to, int timeLimitSeconds) {
  return RunTool({"pandoc", "-f", from, "-t", to, "-o", output, input}, timeLimitSeconds);
}
