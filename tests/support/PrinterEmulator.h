// An IPP printer for tests: the CUPS printer emulator, started on the loopback interface on a
// free port with service announcement off and a file of printer attributes. Its DNS-SD client
// needs a message bus even with announcement off, so a private bus is started beside it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class TPrinterEmulator {
 public:
  // Known media (US Letter, A4, US Legal; A4 the default), margins (bottom and top 4.23 mm, left
  // and right 3.18 mm) and two-sided printing.
  static const char* const DefaultAttributes;

  TPrinterEmulator() = default;
  ~TPrinterEmulator();  // stops it
  TPrinterEmulator(const TPrinterEmulator&) = delete;
  TPrinterEmulator& operator=(const TPrinterEmulator&) = delete;

  // Starts the emulator named `name` with the attribute lines given (the emulator's attribute
  // file syntax, "ATTR type name value"); it keeps the documents it receives. False with
  // `error` when it did not come up.
  bool Start(const std::string& name = "ZexTestPrinter", const std::string& attributes = DefaultAttributes,
             std::string* error = nullptr);
  void Stop();

  int Port() const { return port_; }
  // "ipp://127.0.0.1:PORT/ipp/print".
  std::string Uri() const;
  // The verbose log written so far.
  std::string Log() const;
  // The number of log lines that contain `text` ("Get-Printer-Attributes", "Print-Job", ...).
  int CountLogLines(const std::string& text) const;
  // The files of the received documents, in the order they arrived.
  std::vector<std::string> ReceivedFiles() const;
  // The attributes of a job as the printer keeps them ("sides", "media", "copies", "job-name",
  // ...), each as text; empty when the printer does not know the job.
  std::map<std::string, std::string> JobAttributes(int jobId) const;
  // Waits up to `seconds` for `count` received documents; true when they are there.
  bool WaitForFiles(size_t count, double seconds = 10) const;

 private:
  std::string dir_;
  pid_t bus_ = -1;
  pid_t printer_ = -1;
  int port_ = 0;
};

// One emulator for a whole test program, started on first use with the default attributes and
// added as the print destination `ZexEmu`; stopped when the program ends. Null with `error`
// when it could not be started.
TPrinterEmulator* SharedPrinterEmulator(std::string* error = nullptr);

// Tests against the shared emulator: skipped (failed on CI) without the emulator or the message
// bus daemon. A derived SetUp calls this one first and returns when the test is skipped or failed.
class PrinterEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  TPrinterEmulator* emulator_ = nullptr;
};
