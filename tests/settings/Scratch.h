// A scratch home for each test: HOME and the XDG folders point into a fresh folder, so that no
// test ever touches the real user's files, and the path caches start empty.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"

class ScratchHome : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/home/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    unsetenv("GTK_THEME");
    SysForceDirectories(root + "/home");
    SysForceDirectories(root + "/prefix/bin");
    ResetPathState();
    InitProgramLocation(Utf8ToWide(root + "/prefix/bin/zex"));
    ConfigLinks() = TConfigLinks();
    ResetSettings();
    GeneralOptions.UsrName = u"tester";
    GeneralOptions.Measurements = 0;
  }
  void TearDown() override {
    ResetPathState();
    SysRemoveTree(root);
  }
  std::string Home() const { return root + "/home"; }
  WideString W(const std::string& s) const { return Utf8ToWide(s); }
};
