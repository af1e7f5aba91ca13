// A scratch home with a launcher of our own first on PATH: it records each argument vector it is
// started with, and message boxes are answered by the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/Dispatcher.h"
#include "foundation/Dialogs.h"
#include "platform/sys/Shell.h"
#include "tests/support/ScratchHome.h"

class OpenLinkTest : public ScratchHome {
 protected:
  std::string bin, log, files;
  std::string oldPath;
  std::vector<std::string> messages;
  int answer = mrNo;

  void SetUp() override {
    ScratchHome::SetUp();
    // Which files are documents and which open without the harmful-file question comes from the
    // document dispatcher's tables, as in the running program.
    InstallOpenLinkServices();
    bin = root + "bin";
    log = root + "launch.log";
    files = root + "files";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(files);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"" << log
                                     << "\"\necho >> \"" << log << "\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    const char* p = getenv("PATH");
    oldPath = p ? p : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
    ScratchHome::TearDown();
  }
  std::string Launches() {
    WaitForSpawnedPrograms();
    std::ifstream f(log);
    std::stringstream ss;
    ss << f.rdbuf();
    std::filesystem::remove(log);
    return ss.str();
  }
  std::string MakeFile(const std::string& name, const std::string& content = "x", bool exec = false) {
    std::string p = files + "/" + name;
    std::ofstream(p) << content;
    if (exec) chmod(p.c_str(), 0755);
    return p;
  }
};

