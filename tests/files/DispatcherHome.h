// A scratch home for the dispatcher and start-up tests: HOME and XDG_CACHE_HOME point into a new
// folder (so the templates folder and the private temporary folder are the test's own), every
// message box is recorded and answered, and the documents left open are closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/files/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"

class TScratchHomeTest : public ::testing::Test {
 protected:
  std::string root;  // with "/"
  std::string temp;  // the private temporary folder
  std::vector<std::string> messages;
  int answer = mrNo;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-scratch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    Keep("HOME", savedHome_);
    Keep("XDG_CACHE_HOME", savedCache_);
    Keep("PATH", savedPath_);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    ResetPathState();
    if (!RecentLists[0]) ResetSettings();
    for (auto& list : RecentLists) list->Clear();
    if (!DynamicOptions.DefDocTemplates) DynamicOptions.DefDocTemplates = std::make_unique<TDefDocTemplates>();
    temp = WideToUtf8(GetTempFolder());
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
    GetDocDispatcher().OpenCounter = 0;
  }
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    GetDocDispatcher().OpenCounter = 0;
    DocOpenFlags() = 0;
    SetMessageDlgHook(nullptr);
    Restore("HOME", savedHome_);
    Restore("XDG_CACHE_HOME", savedCache_);
    Restore("PATH", savedPath_);
    ResetPathState();
    SysRemoveTree(root);
  }
  // An RTF file written by our writer, holding one paragraph of text; its full path.
  std::string PutRtf(const std::string& path, const std::string& text) {
    std::unique_ptr<TDoc> doc = BuildPars({"\"" + text + "\""});
    const std::string rtf = text.empty() ? std::string() : WriteRtfToString(*doc, {});
    WriteFileAtomic(path, rtf.data(), rtf.size());
    return path;
  }
  std::string Put(const std::string& name, const std::string& text) { return PutRtf(root + name, text); }
  const std::string& SavedPath() const { return savedPath_.second; }

 private:
  using TSavedVar = std::pair<bool, std::string>;
  TSavedVar savedHome_, savedCache_, savedPath_;
  static void Keep(const char* name, TSavedVar& saved) {
    const char* value = getenv(name);
    saved = {value != nullptr, value ? value : ""};
  }
  static void Restore(const char* name, const TSavedVar& saved) {
    if (saved.first)
      setenv(name, saved.second.c_str(), 1);
    else
      unsetenv(name);
  }
};
