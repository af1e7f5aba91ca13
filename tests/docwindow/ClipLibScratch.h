// A scratch clip library for one test: an empty "Clip Library" folder in a new temporary folder,
// with the library, its previews, its settings and its pending marks reset before and after.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "docwindow/ClipLib.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/PendingUIMarks.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/support/ScopedMetrics.h"

class ClipLibScratch : public ::testing::Test {
 protected:
  std::string root;  // the library, with "/"
  TScopedMetrics metrics;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-cliplib-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/Clip Library/";
    ASSERT_TRUE(SysForceDirectories(root));
    metrics.SetResolution(96);
    SetClipLibraryFolderForTest(Utf8ToWide(root));
    Reset();
  }
  void TearDown() override {
    Reset();
    SetClipLibraryFolderForTest(WideString());
    SysRemoveTree(root.substr(0, root.size() - std::string("Clip Library/").size()));
  }
  // A file of the library (its folders made) with this content.
  void Write(const std::string& rel, const std::string& content = "x") {
    const std::string path = root + rel;
    SysForceDirectories(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << content;
  }

 private:
  static void Reset() {
    ClipLibrary().Root.reset();
    InlinePreviewCache().Clear();
    ClipLibraryOptions = TClipLibraryOptions();
    PendingUIMarks() = TPendingUIMarks();
  }
};
