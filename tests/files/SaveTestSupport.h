// What the tests of the save commands, backups and projects share: a scratch folder with its own
// home (data, temporary and backup folders), scripted answers for message boxes and the save
// dialogs, file loads of documents without windows, and edits that leave a document modified.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "files/SafeCopies.h"
#include "files/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/support/TestFolders.h"

class TSaveCommandsTest : public ::testing::Test {
 public:
  std::string root, home;
  std::vector<std::string> messages;  // the boxes shown
  std::deque<int> answers;            // their answers, from the front; Cancel when none is left
  std::vector<std::string> titles;    // the save dialogs run
  std::vector<bool> offeredRename;    // whether each offered the rename option
  struct TChoice {
    std::string Path;
    int32_t Format;
    bool Rename;
  };
  std::deque<TChoice> choices;  // the dialogs' answers; Cancel when none is left

  // The next save dialog chooses the path and the format's type.
  void ChooseInDialog(const std::string& path, int32_t format, bool rename = false) {
    choices.push_back({path, format, rename});
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = root + name;
    WriteFileAtomic(path, bytes.data(), bytes.size());
    return path;
  }
  // A file load into a new document without a window; nil when it failed.
  std::unique_ptr<TDoc> Load(const std::string& path, const std::function<void(TDoc&)>& prepare = nullptr) {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    if (prepare) prepare(*doc);
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(path);
    bool ok = false;
    try {
      ok = doc->Load(options);
    } catch (const EAbort&) {
    }
    if (!ok) return nullptr;
    return doc;
  }
  // Text typed at the start: the document is modified, also since its last safe copy.
  static void Edit(TDoc& doc, const char16_t* text = u"new ") {
    doc.InsertString(text, TextPos(0, 0), 0);
    doc.SetModified(true);
    doc.SetFlag(dsChangedSinceAutoSave, true);
  }
  std::string Entries() { return SortedFolderEntries(root); }

  // The fake clocks: GetTickCount64 reads *tick, Now() reads *now.
  static uint64_t*& TickVar() {
    static uint64_t* tick = nullptr;
    return tick;
  }
  static TDateTime*& NowVar() {
    static TDateTime* now = nullptr;
    return now;
  }
  static void SetFakeTick(uint64_t* tick) {
    TickVar() = tick;
    SetTickSource([] { return *TickVar(); });
  }
  static void SetFakeNow(TDateTime* now) {
    NowVar() = now;
    SetNowSource([] { return *NowVar(); });
  }

 protected:
  std::vector<std::pair<std::string, std::string>> savedEnv;
  uint32_t savedFlagsDOff = 0;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-savecmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    home = root + "home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
      const char* v = getenv(name);
      savedEnv.push_back({name, v ? std::string("=") + v : std::string()});
      unsetenv(name);
    }
    setenv("HOME", home.c_str(), 1);
    // The scratch folder lies in /tmp: the temporary folder of these tests is another one, so
    // that documents here do not count as temporary files.
    ASSERT_EQ(mkdir((root + "tmp").c_str(), 0700), 0);
    setenv("TMPDIR", (root + "tmp").c_str(), 1);
    ResetPathState();
    if (!RecentLists[0]) ResetSettings();
    for (auto& list : RecentLists) list->Clear();
    LoadSaveOptions = TLoadSaveOptions();
    LoadSaveOptions.Flags &= ~0x10u;  // backups are the backup tests' own
    savedFlagsDOff = GeneralOptions.FlagsDOff;
    GeneralOptions.FlagsDOff |= 1u << 15;  // deleted outright, not to the trash
    DynamicOptions.DefDocTemplates = std::make_unique<TDefDocTemplates>();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      if (answers.empty()) return static_cast<int>(mrCancel);
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
    SetFileDialogHook([this](TFileDialogRequest& r) {
      titles.push_back(r.Title);
      offeredRename.push_back(r.ShowRenameOption);
      if (choices.empty()) return false;
      const TChoice c = choices.front();
      choices.pop_front();
      r.Path = c.Path;
      r.FilterIndex = FormatToFilterIndex(c.Format);
      r.Rename = c.Rename;
      return true;
    });
    SetTextConvFormHook(nullptr);
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    SetTickSource(nullptr);
    SetNowSource(nullptr);
    ResetSaveHousekeeping();
    DocOpenFlags() = 0;
    LoadSaveOptions = TLoadSaveOptions();
    GeneralOptions.FlagsDOff = savedFlagsDOff;
    for (const auto& [name, value] : savedEnv) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str() + 1, 1);
    }
    ResetPathState();
    SysRemoveTree(root);
  }
};
