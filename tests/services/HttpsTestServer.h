// An HTTPS server on 127.0.0.1 for tests: a certificate made for the run, the folder's "root"
// served and every request logged to its "log". Starting it makes our HTTP client trust that
// certificate, reach the server past any proxy and give up on a stalled transfer sooner.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Http.h"
#include "tests/services/ServicesTestUtil.h"

extern char** environ;

class THttpsTestServer {
 public:
  ~THttpsTestServer() { Stop(); }

  // Empty when the server runs, else what went wrong.
  std::string Start(const std::string& folder) {
    std::string out;
    if (RunTool("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                    Quote(folder + "/key.pem") + " -out " + Quote(folder + "/cert.pem"),
                &out) != 0)
      return "openssl: " + out;
    std::filesystem::create_directories(folder + "/root");
    std::vector<std::string> args = {"/usr/bin/python3",  std::string(ZEX_TEST_DATA) + "/services/https_server.py",
                                     folder + "/cert.pem", folder + "/key.pem",
                                     folder + "/root",     folder + "/port",
                                     folder + "/log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return "the server did not start";
    for (int i = 0; i < 200 && !FileExists(folder + "/port"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!FileExists(folder + "/port")) return "the server wrote no port";
    host_ = "127.0.0.1:" + ReadFile(folder + "/port");
    HttpCAFile = folder + "/cert.pem";
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    HttpStallSeconds = 20;
    return "";
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  // "127.0.0.1:port".
  const std::string& Host() const { return host_; }

 private:
  pid_t pid_ = 0;
  std::string host_;
};
