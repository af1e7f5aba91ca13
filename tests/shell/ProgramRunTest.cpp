// The program as it is run: the answers without a display, the printing runs that ask nothing,
// and a windowed run under a private X server that ends in order on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Files.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/PrinterEmulator.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/Xvfb.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// zex started with its output and error output read through pipes.
class TZexProcess {
 public:
  ~TZexProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
      if (fd >= 0) close(fd);
  }
  // env: variables to set (a value) or to remove (nullopt).
  bool Start(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (!env.count(v.substr(0, v.find('=')))) vars.push_back(v);
    }
    for (const auto& [name, value] : env)
      if (value) vars.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string program = std::string(ZEX_BINARY_DIR) + "/zex";
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  // Reads the output until it holds text; false after the time limit or at its end.
  bool WaitForOutput(const std::string& text, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Out.find(text) == std::string::npos) {
      if (Clock::now() >= end || !ReadSome(end)) return false;
    }
    return true;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit status (-1 when it did not end in time and was killed, 1000 + the signal when a
  // signal ended it); the rest of both outputs is read.
  int Wait(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (ReadSome(end)) {
    }
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (Clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      usleep(20000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  std::string Out, Err;

 private:
  // Reads what is there of both outputs; false when both ended or the time is up.
  bool ReadSome(Clock::time_point end) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || (out_ < 0 && err_ < 0)) return false;
    if (poll(p, 2, static_cast<int>(std::min<long long>(left, 200))) < 0) return false;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_ : err_;
      if (fd < 0) continue;
      if (p[i].revents & (POLLIN | POLLHUP)) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? Out : Err).append(buf, static_cast<size_t>(n));
        } else {
          close(fd);
          fd = -1;
          continue;
        }
      }
      open = true;
    }
    return open;
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

// Every regular file under a folder.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> r;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) r.insert(it->path().string());
  return r;
}

class ProgramRunTest : public ScratchHome {
 protected:
  // The variables of a run without a display; the leak checker knows the libraries' caches.
  std::map<std::string, std::optional<std::string>> NoDisplay() const {
    return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", root + "run"}};
  }
  void SetUp() override {
    ScratchHome::SetUp();
    SysForceDirectories(root + "run");
    chmod((root + "run").c_str(), 0700);
  }
  std::string PutDocument(const std::string& name, const std::string& text) {
    const std::string path = root + "docs/" + name;
    SysForceDirectories(root + "docs");
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + text + "\\par}";
    WriteFileAtomic(path, rtf.data(), rtf.size());
    return path;
  }
};

TEST_F(ProgramRunTest, HelpAndVersionNeedNoDisplay) {
  TZexProcess help;
  ASSERT_TRUE(help.Start({"--help"}, NoDisplay()));
  EXPECT_EQ(help.Wait(60), 0);
  EXPECT_EQ(help.Out.rfind("Usage: zex", 0), 0u) << help.Out;
  EXPECT_NE(help.Out.find("-sfn FILE"), std::string::npos);
  TZexProcess version;
  ASSERT_TRUE(version.Start({"-n", "--version"}, NoDisplay()));
  EXPECT_EQ(version.Wait(60), 0);
  ASSERT_EQ(version.Out.rfind("zex ", 0), 0u) << version.Out;
  ASSERT_EQ(version.Out.back(), '\n');
  EXPECT_EQ(VersionToNumber(version.Out.substr(4, version.Out.size() - 5)), kProgramVersion) << version.Out;
  EXPECT_EQ(version.Err, "");
}

TEST_F(ProgramRunTest, WindowedRunWithoutDisplaySaysSo) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-n", "-dss"}, {"-p", PutDocument("a.rtf", "A")}}) {
    SCOPED_TRACE(args[0]);
    TZexProcess zex;
    ASSERT_TRUE(zex.Start(args, NoDisplay()));
    EXPECT_EQ(zex.Wait(60), 1);
    EXPECT_NE(zex.Err.find("needs a display"), std::string::npos) << zex.Err;
    EXPECT_EQ(std::count(zex.Err.begin(), zex.Err.end(), '\n'), 1) << zex.Err;
  }
}

// "pt" with a printer's address prints one job there without a display and leaves the settings
// file as it was.
TEST_F(ProgramRunTest, PrintToAddressWithoutDisplay) {
  TPrinterEmulator printer;
  std::string error;
  if (!printer.Start("ZexRunPrinter", TPrinterEmulator::DefaultAttributes, &error)) {
    if (RunningUnderCI()) FAIL() << error;
    GTEST_SKIP() << error;
  }
  const std::string doc = PutDocument("a.rtf", "Printed from the command line");
  const std::string settings = WideToUtf8(GetDataFilePath(u"Quorvale.ini"));
  const std::string before = "[General]\r\nRunCount=7\r\n";
  WriteFileAtomic(settings, before.data(), before.size());
  TZexProcess zex;
  ASSERT_TRUE(zex.Start({"-pt", doc, printer.Uri()}, NoDisplay()));
  EXPECT_EQ(zex.Wait(120), 0) << zex.Err;
  EXPECT_TRUE(printer.WaitForFiles(1, 20)) << zex.Err;
  EXPECT_EQ(printer.ReceivedFiles().size(), 1u);
  EXPECT_EQ(ReadFileToString(settings), before);
  EXPECT_EQ(zex.Out, "");
}

// "p" with "npd" and no print server: the file goes through "Print to PDF" beside the document.
TEST_F(ProgramRunTest, PrintWithoutDialogWritesPdfBesideTheDocument) {
  REQUIRE_TOOL("pdftotext");
  const std::string doc = PutDocument("a.rtf", "Alpha on paper");
  auto env = NoDisplay();
  env["CUPS_SERVER"] = root + "no-print-server.sock";
  TZexProcess zex;
  ASSERT_TRUE(zex.Start({"-p", "-npd", doc}, env));
  EXPECT_EQ(zex.Wait(120), 0) << zex.Err;
  const std::string pdf = root + "docs/a.pdf";
  ASSERT_TRUE(SysFileExists(pdf)) << zex.Err;
  std::string text;
  ASSERT_TRUE(RunTool({"pdftotext", pdf, "-"}, 60, &text));
  EXPECT_NE(text.find("Alpha on paper"), std::string::npos) << text;
}

// A port of this machine's loopback address where nothing listens, or (answering) where every
// connection is taken and closed at once without a word.
class TLoopbackPort {
 public:
  explicit TLoopbackPort(bool answering) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    Port = ntohs(a.sin_port);
    if (!answering) {
      close(fd_);
      fd_ = -1;
      return;
    }
    listen(fd_, 8);
    closer_ = std::thread([fd = fd_] {
      for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        close(c);
      }
    });
  }
  ~TLoopbackPort() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);
    if (closer_.joinable()) closer_.join();
    close(fd_);
  }
  std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(Port) + "/ipp/print"; }
  int Port = 0;

 private:
  int fd_ = -1;
  std::thread closer_;
};

// A run that only prints and cannot print ends with an error status and says why, in one line
// that names what failed: a printer that does not exist, a file that cannot be opened, printer
// addresses that cannot be used.
TEST_F(ProgramRunTest, PrintRunThatFailsEndsWithAnError) {
  const std::string doc = PutDocument("a.rtf", "Never printed");
  auto env = NoDisplay();
  env["CUPS_SERVER"] = root + "no-print-server.sock";
  TLoopbackPort closed(false), silent(true);
  ASSERT_GT(closed.Port, 0);
  ASSERT_GT(silent.Port, 0);
  const struct {
    std::vector<std::string> Args;
    std::string Says;  // a part of the error line
  } cases[] = {
      {{"-pt", doc, "NoSuchPrinter"}, "NoSuchPrinter"},
      {{"-p", "-npd", root + "docs/missing.rtf"}, "missing.rtf"},
      {{"-pt", doc, closed.Uri()}, "Cannot ask the printer " + closed.Uri()},
      {{"-pt", doc, silent.Uri()}, "Cannot ask the printer " + silent.Uri() + ": no answer"},
      {{"-pt", doc, "ipp://"}, "(ipp://: Not a usable printer address"},
      {{"-pt", doc, "ipp://[::1/ipp/print"}, "(ipp://[::1/ipp/print: Not a usable printer address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[2]);
    TZexProcess zex;
    ASSERT_TRUE(zex.Start(c.Args, env));
    EXPECT_EQ(zex.Wait(120), 1) << zex.Err;
    EXPECT_NE(zex.Err.find(c.Says), std::string::npos) << zex.Err;
    // One line, without a carriage return that would overwrite its start on a terminal.
    EXPECT_EQ(std::count(zex.Err.begin(), zex.Err.end(), '\n'), 1) << zex.Err;
    EXPECT_EQ(zex.Err.find('\r'), std::string::npos) << zex.Err;
    EXPECT_EQ(zex.Err.find("Success"), std::string::npos) << zex.Err;
  }
}

// Under a display the window comes up; SIGTERM ends the run in order, with status 0, and a run
// with "dss" writes no settings.
TEST_F(ProgramRunTest, EndsInOrderOnSigterm) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::set<std::string> before = FilesUnder(Home());
  TZexProcess zex;
  auto env = NoDisplay();
  env["DISPLAY"] = xvfb.Display();
  env["ZEX_REPORT_FIRST_IDLE"] = "1";
  env["GDK_BACKEND"] = "x11";
  // The toolkit keeps what it made until the process ends.
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  ASSERT_TRUE(zex.Start({"-n", "-dss"}, env));
  ASSERT_TRUE(zex.WaitForOutput("first idle pass", 120)) << zex.Err;
  zex.Signal(SIGTERM);
  EXPECT_EQ(zex.Wait(60), 0) << zex.Err;
  // The dictionaries' settings files made for the system's dictionaries are not the run's
  // settings: the scan writes them whenever a language has none.
  std::set<std::string> after = FilesUnder(Home());
  std::erase_if(after, [](const std::string& f) {
    return f.find("/Spellcheck/") != std::string::npos && f.ends_with(".qsc");
  });
  EXPECT_EQ(after, before);
}

}  // namespace
