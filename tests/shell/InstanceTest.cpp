// Handing files to a running copy. The running copy is this test process on the headless host,
// its main window serving its socket from the driver's descriptor watch; the starting copies are
// the real zex without a display, which hands over before it would need one. Then the hostile
// and broken cases of the channel: long, relative, missing and odd paths, a peer of another user,
// a stopped copy, the socket of a killed copy and a lock a killed copy held.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/InstanceLock.h"
#include "platform/sys/InstanceSocket.h"
#include "platform/ui/Application.h"
#include "shell/IdleWork.h"
#include "shell/Instance.h"
#include "shell/MainForm.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchHome.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A process that listens like a running copy and answers every request with answer, until it is
// killed. Forked, so it can be stopped, killed or dropped to another user.
pid_t ForkListeningCopy(const std::string& folder, uint32_t answer) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  TInstanceServer server;
  if (!server.Start(folder)) _exit(3);
  for (;;) {
    pollfd p{server.Descriptor(), POLLIN, 0};
    poll(&p, 1, 1000);
    server.Serve([answer](uint8_t, const std::string&) { return answer; });
  }
}

// Waits until the socket of a forked copy exists.
bool SocketAppears(const std::string& folder, pid_t pid) {
  return WaitFor([&] { return access((folder + InstanceSocketName(pid)).c_str(), F_OK) == 0; }, 10);
}

class Instance : public ScratchHome {
 protected:
  std::unique_ptr<THeadlessDriver> driver;
  std::unique_ptr<TForm> form;
  std::string folder;  // the instance folder, with "/"
  TInstanceLock lock;
  std::vector<int32_t> commands;
  std::string savedDisplay;
  bool hadDisplay = false;

  TMainForm2* Main() { return static_cast<TMainForm2*>(form.get()); }

  void SetUp() override {
    ScratchHome::SetUp();
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    savedRuntime_ = runtime ? runtime : "";
    hadRuntime_ = runtime != nullptr;
    SysForceDirectories(root + "run");
    chmod((root + "run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
    // The starting copies run without a display.
    const char* display = getenv("DISPLAY");
    hadDisplay = display != nullptr;
    savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    folder = InstanceFolder();
    ASSERT_FALSE(folder.empty());
    driver = std::make_unique<THeadlessDriver>(1000000);
    form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    ASSERT_TRUE(Main()->InstanceMark.Start(form.get(), folder));
    // This process is the running copy.
    ASSERT_TRUE(lock.Acquire(folder));
    IdleWork().RunCommand = [this](int32_t id) { commands.push_back(id); };
    ResetCommandLine();
  }
  void TearDown() override {
    IdleWork() = TIdleWork();
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    Application().ModalStack.clear();
    Application().SetMainForm(nullptr);
    form.reset();
    StartupInProgress = true;
    driver.reset();
    Application().ResetTerminated();
    lock.Release();
    ResetCommandLine();
    HandOverTiming() = THandOverTiming();
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
    ScratchHome::TearDown();
  }

  std::string PutDocument(const std::string& name, const std::string& text) {
    SysForceDirectories(root + "docs");
    const std::string path = root + "docs/" + name;
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + text + "\\par}";
    WriteFileAtomic(path, rtf.data(), rtf.size());
    return path;
  }
  // Runs zex with args while this copy serves its socket; its exit status (-1: it did not end).
  int RunSecondCopy(const std::vector<std::string>& args, double* seconds = nullptr,
                    const std::vector<std::string>& env = {}, int limit = 90) {
    std::vector<std::string> all{std::string(ZEX_BINARY_DIR) + "/zex"};
    all.insert(all.end(), args.begin(), args.end());
    TChild zex;
    if (!zex.Start(all, env, root + "zex.log")) return -2;
    const auto start = Clock::now();
    int status = -1;
    while (SecondsSince(start) < limit) {
      driver->PollDescriptors();
      if ((status = zex.WaitExit(0)) >= 0) break;
      usleep(5000);
    }
    if (seconds) *seconds = SecondsSince(start);
    return status;
  }
  std::string Log() { return ReadFileToString(root + "zex.log"); }
  std::vector<std::string> OpenPaths() {
    std::vector<std::string> paths;
    for (TDoc* doc : OpenDocumentList()) paths.push_back(WideToUtf8(doc->FileName));
    return paths;
  }
  std::vector<std::string> QueuedPaths() {
    std::vector<std::string> paths;
    for (const auto& f : IdleWork().QueuedFiles) paths.push_back(WideToUtf8(f.Path));
    return paths;
  }

 private:
  std::string savedRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(Instance, ASecondCopyHandsItsFilesOverAndEndsWithoutAWindow) {
  const std::string a = PutDocument("a.rtf", "A"), b = PutDocument("b b.rtf", "B");
  ASSERT_EQ(RunSecondCopy({a, b}, nullptr, {"DESKTOP_STARTUP_ID=launcher-1_TIME42"}), 0) << Log();
  EXPECT_EQ(Log(), "");
  // The window came to the front with the launcher's token.
  ASSERT_EQ(driver->Presented.size(), 1u);
  EXPECT_EQ(driver->Presented[0], std::make_pair(static_cast<TWindow*>(form.get()), std::string("launcher-1_TIME42")));
  EXPECT_EQ(QueuedPaths(), (std::vector<std::string>{a, b}));
  // One file per idle pass, in the order of the command line.
  driver->Pump();
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a}));
  driver->Pump();
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(Application().ActiveWindow(), form.get());

  // "p" opens, prints and closes.
  const std::string c = PutDocument("c.rtf", "C");
  ASSERT_EQ(RunSecondCopy({"-p", c}), 0) << Log();
  driver->Pump();
  EXPECT_EQ(OpenPaths().back(), c);
  EXPECT_EQ(commands, (std::vector<int32_t>{280, 140}));
}

TEST_F(Instance, AModalDialogHoldsTheFileUntilItCloses) {
  const std::string a = PutDocument("a.rtf", "A");
  TForm dialog(nullptr);
  Application().ModalStack.push_back(&dialog);
  ASSERT_EQ(RunSecondCopy({a}), 0) << Log();
  driver->Pump();
  driver->Pump();
  EXPECT_TRUE(OpenPaths().empty());
  EXPECT_EQ(QueuedPaths().size(), 1u);
  Application().ModalStack.pop_back();
  driver->Pump();
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a}));
}

TEST_F(Instance, ACopyPrintingItsOwnFilesRefusesAndTheSecondGoesOnAlone) {
  CommandLineFileAction = cfaPrint;
  const std::string a = PutDocument("a.rtf", "A");
  double seconds = 0;
  // Without a display the second copy, starting by itself, says it needs one.
  EXPECT_EQ(RunSecondCopy({a}, &seconds), 1) << Log();
  EXPECT_NE(Log().find("needs a display"), std::string::npos) << Log();
  EXPECT_TRUE(QueuedPaths().empty());
  // About 3 s of asking (plus the program's own start and end).
  EXPECT_GE(seconds, 3.0);
}

// The starts that never hand over: the copy runs by itself, and nobody is asked.
TEST_F(Instance, StartsThatDoNotHandOver) {
  // A running copy in a process of its own, taking every request.
  Main()->InstanceMark.Stop();
  const pid_t copy = ForkListeningCopy(folder, 1);
  ASSERT_TRUE(SocketAppears(folder, copy));
  const std::string a = PutDocument("a.rtf", "A");
  struct TCase {
    std::vector<std::string> Args;
    bool MultipleInstances;
    bool HandsOver;
  };
  const TCase cases[] = {
      {{"-pt", a, "Printer"}, false, false}, {{"-p", "-npd", a}, false, false}, {{"-dls", a}, false, false},
      {{"-sfn", root + "other.ini", a}, false, false}, {{}, true, false},
      // The same copy is found by the others.
      {{a}, false, true}, {{}, false, true}, {{"-p", a}, false, true},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"zex"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
    ParseCommandLine(args);
    GeneralOptions.FlagsDOff = c.MultipleInstances ? 0x4000 : 0;
    EXPECT_EQ(HandOverToRunningInstance(true, folder), c.HandsOver);
    EXPECT_EQ(CommandLineFiles.empty(), c.HandsOver || c.Args.empty() || c.MultipleInstances);
  }
  // Nobody else ran at start: no hand-over either.
  ParseCommandLine({"zex", a});
  EXPECT_FALSE(HandOverToRunningInstance(false, folder));
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  GeneralOptions.FlagsDOff = 0;
}

// What the running copy takes: requests sent to its socket as another copy sends them.
TEST_F(Instance, HostileAndBrokenRequests) {
  const std::string a = PutDocument("a.rtf", "A");
  // A path of 3,000 bytes: folders of 100 characters.
  std::string deep = root + "docs";
  while (deep.size() < 2900) deep += "/" + std::string(99, 'd');
  SysForceDirectories(deep);
  std::string longPath = deep + "/" + std::string(3000 - deep.size() - 1 - 4, 'l') + ".rtf";
  ASSERT_EQ(longPath.size(), 3000u);
  WriteFileAtomic(longPath, "{\\rtf1 x\\par}", 12);
  struct TCase {
    const char* Name;
    uint8_t Code;
    std::string Text;
    uint32_t Answer;
    bool Queued;
  };
  const TCase cases[] = {
      {"plain path", irOpenFile, a, 1, true},
      {"3,000 bytes", irOpenFile, longPath, 1, true},
      {"print and close", irOpenPrintClose, a, 1, true},
      {"relative", irOpenFile, "docs/a.rtf", 0, false},
      {"missing", irOpenFile, root + "docs/none.rtf", 0, false},
      {"folder", irOpenFile, root + "docs", 0, false},
      {"NUL inside", irOpenFile, a + std::string(1, '\0') + "x", 0, false},
      {"bad UTF-8", irOpenFile, root + "docs/\xC3(", 0, false},
      {"ping", irPing, "", 1, false},
      {"query flag", irQueryFlag, "", 0, false},
      {"unknown code", 7, a, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IdleWork().QueuedFiles.clear();
    uint32_t answer = 99;
    // The sender waits in a thread of its own: this thread serves.
    TInstanceCall result = TInstanceCall::Gone;
    std::thread sender([&] { result = CallInstance(Main()->InstanceMark.Server().Path(), c.Code, c.Text, answer); });
    const auto start = Clock::now();
    while (Main()->InstanceMark.Serve() == 0 && SecondsSince(start) < 5) usleep(2000);
    sender.join();
    EXPECT_EQ(result, TInstanceCall::Answered);
    EXPECT_EQ(answer, c.Answer);
    ASSERT_EQ(IdleWork().QueuedFiles.size(), c.Queued ? 1u : 0u);
    if (c.Queued) {
      EXPECT_EQ(WideToUtf8(IdleWork().QueuedFiles[0].Path), c.Text);
      EXPECT_EQ(IdleWork().QueuedFiles[0].Request, c.Code);
    }
  }
  IdleWork().QueuedFiles.clear();

  // Malformed or stalled connections are closed unanswered and keep the window for at most the
  // read deadline.
  for (const std::string& bytes : {std::string("ZXI2\x02\0\0\0\0", 9), std::string("ZXI1\x02\xff\xff\xff\x7f", 9),
                                   std::string("ZX")}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, Main()->InstanceMark.Server().Path().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto start = Clock::now();
    EXPECT_EQ(Main()->InstanceMark.Serve(), 0);
    EXPECT_LT(SecondsSince(start), 1.5);
    char buf[4];
    EXPECT_EQ(read(fd, buf, sizeof buf), 0);  // closed without an answer
    close(fd);
  }
  EXPECT_TRUE(IdleWork().QueuedFiles.empty());
}

// A peer of another user is closed unanswered: a child that drops to uid 65534 and connects to a
// socket that, for the test, everybody may reach.
TEST_F(Instance, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  const std::string open = root + "open/";
  SysForceDirectories(open);
  chmod(root.c_str(), 0755);
  chmod(open.c_str(), 0777);
  TInstanceServer server;
  ASSERT_TRUE(server.Start(open));
  chmod(server.Path().c_str(), 0777);
  const std::string a = PutDocument("a.rtf", "A");
  chmod((root + "docs").c_str(), 0755);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // A well-formed request, written by hand: the sender's own check of the peer would not send it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, server.Path().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    std::string request = std::string("ZXI1\x02", 5);
    const uint32_t length = static_cast<uint32_t>(a.size());
    request.append(reinterpret_cast<const char*>(&length), 4);
    request += a;
    // The copy may close the connection before the request is even written.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 && errno != EPIPE && errno != ECONNRESET) _exit(5);
    char answer[4];
    _exit(read(fd, answer, sizeof answer) <= 0 ? 0 : 6);  // closed unanswered
  }
  int handled = 0, status = 0;
  const auto start = Clock::now();
  while (waitpid(child, &status, WNOHANG) != child && SecondsSince(start) < 10) {
    handled += server.Serve([](uint8_t, const std::string&) { return 1u; });
    usleep(2000);
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(handled, 0);
}

TEST_F(Instance, StoppedKilledAndStaleCopies) {
  Main()->InstanceMark.Stop();
  // A stopped copy takes connections but never answers: it is not waited for beyond the time-outs,
  // and the files stay with the starting copy.
  const pid_t stopped = ForkListeningCopy(folder, 1);
  ASSERT_TRUE(SocketAppears(folder, stopped));
  kill(stopped, SIGSTOP);
  const std::string a = PutDocument("a.rtf", "A");
  ParseCommandLine({"zex", a});
  auto start = Clock::now();
  EXPECT_FALSE(HandOverToRunningInstance(true, folder));
  EXPECT_LT(SecondsSince(start), 7.0);
  EXPECT_EQ(CommandLineFiles.size(), 1u);
  kill(stopped, SIGKILL);
  waitpid(stopped, nullptr, 0);

  // The socket of a killed copy is removed when met.
  const std::string stale = folder + InstanceSocketName(stopped);
  ASSERT_EQ(access(stale.c_str(), F_OK), 0);
  EXPECT_EQ(FindInstanceWindow(imAny, nullptr, folder), "");
  EXPECT_NE(access(stale.c_str(), F_OK), 0);
  EXPECT_EQ(CountInstanceSockets(), 0);

  // A live copy is counted; this copy's own window too.
  const pid_t live = ForkListeningCopy(folder, 1);
  ASSERT_TRUE(SocketAppears(folder, live));
  EXPECT_EQ(CountInstanceSockets(), 1);
  ASSERT_TRUE(Main()->InstanceMark.Start(form.get(), folder));
  EXPECT_EQ(CountInstanceSockets(), 2);
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);

  // A lock held by a live copy is waited for, then ignored; one a killed copy held is free at once.
  const pid_t holder = fork();
  if (holder == 0) {
    THandOverLock held;
    if (!held.Acquire(folder, 1)) _exit(3);
    pause();
    _exit(0);
  }
  ASSERT_TRUE(WaitFor([&] {
    THandOverLock probe;
    return !probe.Acquire(folder, 1);
  }, 10));
  THandOverLock mine;
  start = Clock::now();
  EXPECT_FALSE(mine.Acquire(folder, 3, 100));
  EXPECT_GE(SecondsSince(start), 0.2);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  start = Clock::now();
  EXPECT_TRUE(mine.Acquire(folder, 51, 100));
  EXPECT_LT(SecondsSince(start), 0.5);
}

}  // namespace

namespace {

// A file the running copy refuses (it is gone by now) stays with the starting copy, which then
// starts by itself with it: here, without a display, it says it needs one.
TEST_F(Instance, AFileTheRunningCopyRefusesStaysWithTheStartingCopy) {
  const std::string a = PutDocument("a.rtf", "A");
  EXPECT_EQ(RunSecondCopy({a, root + "docs/gone.rtf"}), 1) << Log();
  EXPECT_NE(Log().find("needs a display"), std::string::npos) << Log();
  EXPECT_EQ(QueuedPaths(), (std::vector<std::string>{a}));
}

}  // namespace
