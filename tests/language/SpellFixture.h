// A scratch home with a dictionaries folder that tests fill with settings files, lexicons and
// word lists; the manager starts afresh for each test, and message boxes are recorded and
// answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "language/StandIns.h"
#include "platform/rtl/Strings.h"
#include "tests/support/ScratchHome.h"

class SpellFixture : public ScratchHome {
 protected:
  std::vector<std::string> messages;
  int answer = mrNo;
  std::vector<WideString> savedSystemFolders;

  void SetUp() override {
    ScratchHome::SetUp();
    CharClassesInit();  // word separators and quote characters
    FreeSpellcheckManager();
    ResetAutocorrectLangOptions();
    SpellcheckDialogs() = TSpellcheckDialogs{};
    DictionaryDownloadQueue() = TDictionaryDownloadQueue{};
    savedSystemFolders = SystemDictionaryFolders();
    SystemDictionaryFolders() = {Utf8ToWide(root + "system/")};
    SysForceDirectories(root + "system");
    GeneralOptions.SCFlags = 0x01F0;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    FreeSpellcheckManager();
    SetMessageDlgHook(nullptr);
    SpellcheckDialogs() = TSpellcheckDialogs{};
    ResetAutocorrectLangOptions();
    SystemDictionaryFolders() = savedSystemFolders;
    ScratchHome::TearDown();
  }
  std::string Folder() const { return WideToUtf8(DictionariesFolder()); }
  void Write(const std::string& name, const std::string& bytes) const {
    SaveStringToFile(Utf8ToWide(Folder() + name), bytes);
  }
  void WriteSystem(const std::string& name, const std::string& bytes) const {
    SaveStringToFile(Utf8ToWide(root + "system/" + name), bytes);
  }
  bool Exists(const std::string& name) const { return FileExists(Utf8ToWide(Folder() + name)); }
  // A settings file: language, engine, then the fixed and the editable lexicon names.
  void WriteQsc(const std::string& name, int32_t language, const std::string& engine,
                const std::vector<std::string>& fixed, const std::vector<std::string>& editable = {},
                const std::string& extra = "") const {
    std::string s = "[General]\nLanguage=" + std::to_string(language) + "\n";
    if (!engine.empty()) s += "Engine=" + engine + "\n";
    s += extra;
    for (int kind = 0; kind < 2; ++kind) {
      const auto& list = kind == 0 ? fixed : editable;
      s += kind == 0 ? "[Fixed Lexicons]\n" : "[Editable Lexicons]\n";
      s += "Count=" + std::to_string(list.size()) + "\n";
      for (size_t i = 0; i < list.size(); ++i) s += "Lexicon" + std::to_string(i + 1) + "=" + list[i] + "\n";
    }
    Write(name, s);
  }
  // A packed lexicon of Windows-1252 entries (TAB-separated corrections allowed).
  void WriteZlx(const std::string& name, const std::vector<std::string>& entries) const {
    bool tab = false;
    for (const auto& e : entries) tab |= e.find('\t') != std::string::npos;
    Write(name, EncodePackedLexicon(entries, tab));
  }
};
