/*
 * Runs a CUPS printer emulator and a private message bus as child processes, and lets tests look
 * at what arrived. Start makes a scratch folder, brings up the bus, then the printer, and returns
 * once its port accepts connections. The folder holds the attribute file, the logs and the spool,
 * which the log and file queries read afresh on each call, while job attributes are asked for over
 * IPP. Stop ends both processes and deletes the folder, so logs and documents must be read before
 * it.
 */
#include "tests/support/PrinterEmulator.h"

#include "platform/sys/Printing.h"
#include "tests/support/OutsideTools.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

// Lengths are in hundredths of a millimetre, as IPP has them: 21000 by 29700 is A4, and 21590 is
// 8.5 inches. The margins stand both in the general lines and in every medium's entry, so a change
// has to be made in both.
const char* const TPrinterEmulator::DefaultAttributes =
    "ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm,na_legal_8.5x14in\n"
    "ATTR keyword media-default iso_a4_210x297mm\n"
    "ATTR keyword media-ready iso_a4_210x297mm\n"
    "ATTR integer media-bottom-margin-supported 423\n"
    "ATTR integer media-left-margin-supported 318\n"
    "ATTR integer media-right-margin-supported 318\n"
    "ATTR integer media-top-margin-supported 423\n"
    // The margins CUPS reports per medium come from this table.
    "ATTR collection media-col-database "
    "{MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940} "
    "MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 318 "
    "MEMBER integer media-right-margin 318 MEMBER integer media-top-margin 423},"
    "{MEMBER collection media-size {MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700} "
    "MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 318 "
    "MEMBER integer media-right-margin 318 MEMBER integer media-top-margin 423},"
    "{MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 35560} "
    "MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 318 "
    "MEMBER integer media-right-margin 318 MEMBER integer media-top-margin 423}\n"
    "ATTR keyword sides-supported one-sided,two-sided-long-edge,two-sided-short-edge\n"
    "ATTR keyword sides-default one-sided\n"
    "ATTR mimeMediaType document-format-supported application/pdf,application/octet-stream\n";

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A port of the loopback interface that is free now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  // Port 0 in the address lets the kernel choose, and getsockname tells which it took. The port is
  // free again after close, so another process may take it before the printer does; Start
  // therefore tries more than once.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool Listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Starts a program with its output in a log file and the extra environment entries.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log, const std::vector<std::string>& extraEnv) {
  // The extra entries come before the inherited ones, because a lookup usually takes the first
  // match when a name occurs twice.
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a(args);
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending keeps the output of an earlier attempt when Start launches the printer again with
  // the same log.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Allows about 2 seconds (100 polls of 20 ms) after SIGTERM before SIGKILL. The pid becomes -1, so
// a second call does nothing; the check for pid <= 0 matters because kill would take such a value
// for a whole group of processes.
void StopProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    Sleep(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Also reaps the process, so it is true just once for a pid.
bool Exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string p = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a folder is itself removed and its target left
      // alone.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(p);
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

}  // namespace

TPrinterEmulator::~TPrinterEmulator() { Stop(); }

bool TPrinterEmulator::Start(const std::string& name, const std::string& attributes, std::string* error) {
  // The log is read before Stop, which deletes the folder it is in.
  auto fail = [&](const std::string& text) {
    if (error) *error = text + (dir_.empty() ? std::string() : "\n" + Log());
    Stop();
    return false;
  };
  Stop();
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zex-printer-XXXXXX";
  if (!mkdtemp(tmpl.data())) return fail("cannot make a folder");
  dir_ = tmpl;
  mkdir((dir_ + "/spool").c_str(), 0700);
  {
    std::ofstream f(dir_ + "/attributes.conf");
    f << attributes;
  }
  // The emulator's DNS-SD client wants a message bus even when nothing is announced.
  const std::string bus = dir_ + "/bus";
  bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
               dir_ + "/bus.log", {});
  if (bus_ <= 0) return fail("cannot start dbus-daemon");
  // The socket file shows that the bus is up; the wait is about 5 seconds at most and ends early
  // if the daemon exits.
  for (int i = 0; i < 250 && access(bus.c_str(), F_OK) != 0 && !Exited(bus_); ++i) Sleep(20);
  if (access(bus.c_str(), F_OK) != 0) return fail("the message bus did not start");

  // Only a printer that exits early, as when its port was taken meanwhile, gets another attempt
  // with a new port. One that runs for about 10 seconds without listening ends the start.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    if (!port_) return fail("no free port");
    printer_ = Spawn({"ippeveprinter", "-v", "-k", "-r", "off", "-n", "localhost", "-p", std::to_string(port_), "-a",
                      dir_ + "/attributes.conf", "-d", dir_ + "/spool", name},
                     dir_ + "/printer.log", {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus});
    if (printer_ <= 0) return fail("cannot start ippeveprinter");
    bool exited = false;
    for (int i = 0; i < 500; ++i) {
      if (Listening(port_)) return true;
      if (Exited(printer_)) {
        exited = true;
        // Already reaped by Exited, so Stop must not signal this pid.
        printer_ = -1;
        break;
      }
      Sleep(20);
    }
    if (!exited) return fail("ippeveprinter did not listen");
  }
  return fail("ippeveprinter did not start");
}

// The printer goes before the bus it uses, and the folder last, when neither writes there any
// more. Calling it again, or before any Start, is harmless.
void TPrinterEmulator::Stop() {
  StopProcess(printer_);
  StopProcess(bus_);
  if (!dir_.empty()) RemoveTree(dir_);
  dir_.clear();
  port_ = 0;
}

std::string TPrinterEmulator::Uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

std::string TPrinterEmulator::Log() const { return dir_.empty() ? std::string() : ReadAll(dir_ + "/printer.log"); }

// A line that holds the text twice counts once.
int TPrinterEmulator::CountLogLines(const std::string& text) const {
  std::istringstream log(Log());
  int n = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> TPrinterEmulator::ReceivedFiles() const {
  std::vector<std::pair<long, std::string>> files;
  const std::string spool = dir_ + "/spool";
  if (DIR* d = opendir(spool.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      struct stat st;
      if (name[0] == '.' || stat((spool + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // Spool files are named by job id first: "1-name.pdf".
      files.emplace_back(std::atol(name.c_str()), spool + "/" + name);
    }
    closedir(d);
  }
  // Sorting by the number puts job 2 before job 10; by name alone, "10-b.pdf" would come before
  // "2-a.pdf".
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (auto& f : files) out.push_back(f.second);
  return out;
}

// The files are counted before the clock is looked at, so a count already reached gives true even
// with 0 seconds.
bool TPrinterEmulator::WaitForFiles(size_t count, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (ReceivedFiles().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(50);
  }
  return true;
}

std::map<std::string, std::string> TPrinterEmulator::JobAttributes(int jobId) const {
  std::map<std::string, std::string> out;
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (!http) return out;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri().c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // cupsDoRequest frees the request itself, so only the response is deleted here.
  if (ipp_t* response = cupsDoRequest(http, request, "/ipp/print")) {
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
      // Separators between groups have no name, and the operation group describes the reply rather
      // than the job.
      if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB) continue;
      char text[2048];
      ippAttributeString(a, text, sizeof text);
      out[ippGetName(a)] = text;
    }
    ippDelete(response);
  }
  httpClose(http);
  return out;
}

TPrinterEmulator* SharedPrinterEmulator(std::string* error) {
  static TPrinterEmulator emulator;
  static bool started = false;
  static std::string startError;
  // A failed start is remembered through startError: later calls return null with the same text
  // instead of waiting through another start. That is why the text must not stay empty after a
  // failure.
  if (!started && startError.empty()) {
    started = emulator.Start("ZexTestPrinter", TPrinterEmulator::DefaultAttributes, &startError) &&
              AddPrintDestination(emulator.Uri(), "ZexEmu", &startError) == "ZexEmu";
    if (!started && startError.empty()) startError = "the emulator did not start";
  }
  if (error) *error = startError;
  return started ? &emulator : nullptr;
}

// The macros return from SetUp when they skip or fail, so the emulator is not started without its
// tools.
void PrinterEmulatorTest::SetUp() {
  REQUIRE_TOOL("ippeveprinter");
  REQUIRE_TOOL("dbus-daemon");
  std::string error;
  emulator_ = SharedPrinterEmulator(&error);
  ASSERT_TRUE(emulator_) << error;
}
