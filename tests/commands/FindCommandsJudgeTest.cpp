// Replace All judged by LibreOffice: a fixture LibreOffice made, its most used word replaced
// throughout and saved as RTF, reads back in LibreOffice as LibreOffice's own text of the fixture
// with the same string replacement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "commands/FindCommands.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "files/DocLoad.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocText.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every occurrence of from replaced by to, left to right.
std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The most used word of at least four ASCII letters, and its count.
std::pair<std::string, int> MostUsedWord(const std::string& text) {
  std::map<std::string, int> counts;
  std::string word;
  for (char c : text + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += c;
      continue;
    }
    if (word.size() >= 4) ++counts[word];
    word.clear();
  }
  std::pair<std::string, int> best{"", 0};
  for (const auto& [w, n] : counts)
    if (n > best.second) best = {w, n};
  return best;
}

TEST(FindCommandsJudge, LibreOfficeReadsWhatReplaceAllWrote) {
  REQUIRE_TOOL("soffice");
  CharClassesInit();
  // The fixture with the most used word.
  const TConvertedFixture* fixture = nullptr;
  std::pair<std::string, int> word{"", 0};
  for (const TConvertedFixture& f : ConvertedFixtures()) {
    if (!fs::exists(f.Rtf) || !fs::exists(f.Text)) continue;
    const auto w = MostUsedWord(ReadAll(f.Text));
    if (w.second > word.second) fixture = &f, word = w;
  }
  ASSERT_NE(fixture, nullptr) << "LibreOffice did not convert the fixtures";
  ASSERT_GE(word.second, 3);
  SCOPED_TRACE(fixture->Name + ": " + word.first);
  const std::string with = word.first + "-x" + word.first;  // holds the word: no pass finds its own text

  std::unique_ptr<TDoc> d = LoadDocumentWithoutWindow(Utf8ToWide(fixture->Rtf));
  ASSERT_NE(d, nullptr);
  PushActiveDocument(d.get());
  const TConfigLinks links = ConfigLinks();
  ConfigLinks().FindHistory = {Utf8ToWide(word.first)};
  ConfigLinks().ReplaceHistory = {Utf8ToWide(with)};
  ConfigLinks().FindTextFlags = kFindExactMatch;  // as a string replacement compares
  std::string done;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    done = text;
    return static_cast<int>(mrNo);
  });
  d->DropSelection(0);
  d->SetCaret(0, 0, 0, -1);
  ExecuteCommand(3648);
  SetMessageDlgHook(nullptr);
  ConfigLinks() = links;
  PopActiveDocument();
  EXPECT_EQ(done.rfind("Search complete. Replaced ", 0), 0u) << done;

  const std::string dir = (fs::temp_directory_path() / ("zex-findjudge-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string rtf = DocumentRtf(*d);
  ASSERT_NE(rtf, "(the writer failed)");
  std::ofstream(dir + "/replaced.rtf", std::ios::binary) << rtf;
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo-profile", {{dir + "/replaced.rtf", dir + "/replaced.txt", "Text (encoded)", "UTF8"}}));
  ASSERT_TRUE(fs::exists(dir + "/replaced.txt"));
  EXPECT_EQ(ReadAll(dir + "/replaced.txt"), ReplaceEvery(ReadAll(fixture->Text), word.first, with));
  fs::remove_all(dir);
}

}  // namespace
