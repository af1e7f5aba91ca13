// A scratch home for each test: HOME, the XDG folders and TMPDIR point into a fresh folder, so that
// no test ever touches the real user's files; the path caches and the settings start afresh. The
// variables it sets, and PATH, which tests point at their own tools, get their values back
// afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"

class ScratchHome : public ::testing::Test {
 protected:
  std::string root;  // with "/"
  void SetUp() override {
    char tmpl[] = "/tmp/zex-scratch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (size_t i = 0; i < kVars; ++i) {
      const char* value = getenv(kNames[i]);
      saved_[i] = {value != nullptr, value ? value : ""};
    }
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_DATA_HOME", (Home() + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Home() + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Home() + "/.config").c_str(), 1);
    setenv("TMPDIR", root.substr(0, root.size() - 1).c_str(), 1);
    unsetenv("GTK_THEME");
    SysForceDirectories(Home());
    SysForceDirectories(root + "prefix/bin");
    ResetPathState();
    InitProgramLocation(Utf8ToWide(root + "prefix/bin/zex"));
    ConfigLinks() = TConfigLinks();
    ResetSettings();
    GeneralOptions.UsrName = u"tester";
    GeneralOptions.Measurements = 0;
  }
  void TearDown() override {
    for (size_t i = 0; i < kVars; ++i) {
      if (saved_[i].first)
        setenv(kNames[i], saved_[i].second.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
    ResetPathState();
    SysRemoveTree(root);
  }
  std::string Home() const { return root + "home"; }
  // PATH as it was before the test.
  const std::string& SavedPath() const { return saved_[kVars - 1].second; }
  WideString W(const std::string& s) const { return Utf8ToWide(s); }

 private:
  static constexpr size_t kVars = 7;
  static constexpr const char* kNames[kVars] = {
      "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR", "GTK_THEME", "PATH"};
  std::pair<bool, std::string> saved_[kVars];
};
