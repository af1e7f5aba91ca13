// The language check timer 9 runs after the spelling pass: a document whose text its dictionary
// rejects at large, and another dictionary accepts, is asked about its language once; Yes gives
// the text that language in one undoable step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Spelling.h"
#include "foundation/MessageDialogs.h"
#include "foundation/UserActivity.h"
#include "language/SpellingPass.h"
#include "platform/rtl/DateTime.h"
#include "shell/MainTimers.h"
#include "tests/language/SpellFixture.h"
#include "tests/support/DocBuilder.h"

namespace {

uint64_t fakeNow = 1000;
uint64_t FakeClock() { return fakeNow; }

constexpr int32_t kEnglish = 0x409, kFrench = 0x40C, kNoProofing = 1024;

class LanguageQuestion : public SpellFixture {
 protected:
  void SetUp() override {
    SpellFixture::SetUp();
    WriteZlx("en.zlx", {"the", "boats", "sail", "into", "harbour", "at", "dawn", "and", "leave", "by", "night"});
    WriteQsc("en.qsc", kEnglish, "", {"en.zlx"});
    WriteZlx("fr.zlx", {"les", "bateaux", "entrent", "au", "port", "et", "la", "nuit"});
    WriteQsc("fr.qsc", kFrench, "", {"fr.zlx"});
    InstallSpellingLinks();
    SpellingLinks().IsOpenDocument = nullptr;
    SetTickSource(&FakeClock);
    ResetUserActivity();
  }
  void TearDown() override {
    SetTickSource(nullptr);
    SpellingLinks() = TSpellingLinks{};
    OptionalMessageByte(41) = 0;
    SpellFixture::TearDown();
  }
  // Timer 9's slices until the check has nothing more to do.
  static void RunSlices(TDoc& doc) {
    for (int i = 0; i < 10000 && LanguageCheckSlice(&doc, true, false, 0); ++i) fakeNow += 50;
  }
  static std::vector<int32_t> Languages(TDoc& doc) {
    std::vector<int32_t> out;
    for (int32_t p = 0; p < doc.ParCount(); ++p) out.push_back(doc.GetCharAttr(p, 2, 22));
    return out;
  }
};

TEST_F(LanguageQuestion, EnglishTextMarkedFrenchIsAskedAboutOnceAndYesSetsEnglishInOneStep) {
  const std::string english = "the boats sail into harbour at dawn and leave by night";
  struct Case {
    const char* what;
    int answer;
    bool questionOff;
    size_t questions;
    int32_t language;  // of the text after the answer
  } cases[] = {
      {"Yes", mrYes, false, 1, kEnglish},
      {"No", mrNo, false, 1, kFrench},
      {"the question switched off", mrYes, true, 0, kFrench},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    messages.clear();
    answer = k.answer;
    OptionalMessageByte(41) = k.questionOff ? 0x80 : 0;
    auto doc = BuildDoc("par 0 {Language=1036}\"" + english + "\"{containerbreak}\n"
                        "par 1 {Language=1036}\"" + english + "\"{containerbreak}\n"
                        "par 2 {Language=1024}\"zzq qqz\"{containerbreak}\n",
                        true);
    doc->InvalidateSpelling();
    RunSlices(*doc);
    ASSERT_EQ(messages.size(), k.questions);
    if (k.questions) {
      EXPECT_NE(messages[0].find("English"), std::string::npos) << messages[0];
    }
    EXPECT_EQ(Languages(*doc), (std::vector<int32_t>{k.language, k.language, kNoProofing}));
    // Checked again after the answer, the document is not asked a second time.
    doc->InvalidateSpelling();
    RunSlices(*doc);
    EXPECT_EQ(messages.size(), k.questions);
    if (k.answer == mrYes && k.questions) {
      EXPECT_EQ(doc->DefaultLanguage, kEnglish);
      doc->Undo(false);
      EXPECT_EQ(Languages(*doc), (std::vector<int32_t>{kFrench, kFrench, kNoProofing}));
    }
  }
}

// Text its own dictionary accepts, and text already in the language that wins, are not asked
// about.
TEST_F(LanguageQuestion, TextInTheRightLanguageIsNotAskedAbout) {
  const struct {
    const char* text;
    int32_t language;
    uint8_t state;
  } cases[] = {
      {"les bateaux entrent au port la nuit", kFrench, ssClean},
      {"the boats sail into harbour at dawn and leave by night zzq the boats sail into harbour at dawn and leave by "
       "night",
       kEnglish, ssMisspelled},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    auto doc = BuildDoc("par 0 {Language=" + std::to_string(k.language) + "}\"" + k.text + "\"{containerbreak}\n", true);
    doc->InvalidateSpelling();
    RunSlices(*doc);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(doc->SpellState, k.state);
  }
}

}  // namespace
