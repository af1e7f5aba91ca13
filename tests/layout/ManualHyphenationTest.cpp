// The manual hyphenation pass end to end: layout breaks each paragraph with the layout test font
// and the word list of the hyphenation stand-in, proposes where the line's last word splits, and
// a scripted prompt answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/Messages.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/ops/TableOpsSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// The prompt's answers for a test, in order; past the last one the prompt is cancelled.
class TPromptScript {
 public:
  struct TAnswer {
    bool Confirm;
    int32_t Break;
  };
  explicit TPromptScript(std::vector<TAnswer> answers) : answers_(std::move(answers)) {
    SetAskHyphenationBreakHook([this](const WideString& word, int32_t length, int32_t proposed, int32_t& chosen) {
      Asked.push_back(word);
      Proposed.push_back(proposed);
      Lengths.push_back(length);
      if (next_ >= answers_.size()) return false;
      const TAnswer& a = answers_[next_++];
      chosen = a.Break;
      return a.Confirm;
    });
  }
  ~TPromptScript() { SetAskHyphenationBreakHook(nullptr); }
  TPromptScript(const TPromptScript&) = delete;
  TPromptScript& operator=(const TPromptScript&) = delete;
  std::vector<WideString> Asked;
  std::vector<int32_t> Proposed, Lengths;

 private:
  std::vector<TAnswer> answers_;
  size_t next_ = 0;
};

const uint32_t kOptions[3] = {1, 2, 3};

class ManualHyphenation : public ::testing::Test {
 protected:
  void SetUp() override {
    HyphManager().Clear();
    HyphManager().AddLanguage(1033).AddWord(u"hy-phen-ation");
    HyphenationRecord() = THyphenationRecord{};  // automatic hyphenation off
  }
  void TearDown() override {
    HyphManager().Clear();
    HyphenationRecord() = THyphenationRecord{};
  }
  // A document in the test font, recording undo, whose text is 1200 twips wide: "aa hyphen"
  // and a hyphen fit (10 positions of letters and a space), "aa hyphena" does not.
  static std::unique_ptr<TDoc> Doc(std::initializer_list<std::string_view> pars, int32_t noHyphenationPar = -1) {
    LayoutTestFont();
    std::string dump;
    int32_t i = 0;
    for (std::string_view p : pars) {
      dump += "par " + std::to_string(i) + (i == noHyphenationPar ? " format{NoHyphenation=1}" : "") +
              R"( {Font="Zex Layout Test"}{Size=24}{Language=1033})" + std::string(p) + "{containerbreak}\n";
      ++i;
    }
    auto doc = BuildDoc(dump, true);
    TPageParams& page = doc->Sections->Get<TSection>(0)->Page;
    page.Width = 1200;
    page.MarginLeft = page.MarginRight = 0;
    return doc;
  }
};

TEST_F(ManualHyphenation, LayoutProposesTheLastPointThatFitsAndEachWordIsOneUndo) {
  auto doc = Doc({R"("aa hyph"{opthyphen}"enation")", R"("aa hyphenation")", R"("bb hyphenation")"}, 1);
  const std::string before = ModelState(*doc);
  {
    TPromptScript prompt({{true, 6}, {true, 2}});
    TMessageCapture messages;
    doc->HyphenateManually(kOptions);
    // The do-not-hyphenate paragraph is never offered; the optional hyphen already in the first
    // word counts neither in its text, its length nor the proposed break.
    ASSERT_EQ(prompt.Asked.size(), 2u);
    EXPECT_EQ(prompt.Asked[0], u"hyphenation");
    EXPECT_EQ(prompt.Lengths[0], 11);
    EXPECT_EQ(prompt.Proposed[0], 6);
    EXPECT_EQ(prompt.Proposed[1], 6);
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], FormatMsg(SHyphenationCompleteSkipped, {1}));
  }
  EXPECT_EQ(ParText(*doc, 0), R"({Font="Zex Layout Test"}"aa hyphen"{opthyphen}"ation"{containerbreak})");
  EXPECT_EQ(ParText(*doc, 2), R"({Font="Zex Layout Test"}"bb hy"{opthyphen}"phenation"{containerbreak})");
  // The new optional hyphen is a break the lines keep.
  EXPECT_EQ(LineTexts(*doc->Par(0)), (std::vector<std::string>{"aa hyphen^", "ation"}));
  EXPECT_EQ(doc->HyphenationOptions[1], 2u);
  // One undo per word: the deleted and the inserted hyphen go back together.
  doc->Undo(false);
  EXPECT_EQ(ParText(*doc, 2), R"({Font="Zex Layout Test"}"bb hyphenation"{containerbreak})");
  doc->Undo(false);
  EXPECT_EQ(ParText(*doc, 0), R"({Font="Zex Layout Test"}"aa hyph"{opthyphen}"enation"{containerbreak})");
  doc->Undo(false);
  EXPECT_EQ(ModelState(*doc), before);
}

TEST_F(ManualHyphenation, ACancelledPromptKeepsWhatWasDone) {
  auto doc = Doc({R"("aa hyphenation")", R"("bb hyphenation")"});
  TPromptScript prompt({{true, 6}});
  TMessageCapture messages;
  doc->HyphenateManually(kOptions);
  EXPECT_EQ(prompt.Asked.size(), 2u);
  EXPECT_TRUE(messages.Texts.empty());
  EXPECT_EQ(ParText(*doc, 0), R"({Font="Zex Layout Test"}"aa hyphen"{opthyphen}"ation"{containerbreak})");
  EXPECT_EQ(ParText(*doc, 1), R"({Font="Zex Layout Test"}"bb hyphenation"{containerbreak})");
  doc->Undo(false);
  EXPECT_EQ(ParText(*doc, 0), R"({Font="Zex Layout Test"}"aa hyphenation"{containerbreak})");
}

// What the probe reports for the line asked about: a candidate only where the line ends inside
// a word of four or more positions; a declined word is asked about once, a word over several
// lines once per line (the break already in it counted out of the proposal).
TEST_F(ManualHyphenation, CandidatesOnlyWhereALineEndsInsideAWord) {
  HyphManager().AddLanguage(1033).AddWord(u"ab-cd-ef-gh-ij-kl-mn-op-qr-st-uv-wx");
  struct Case {
    const char* name;
    const char* text;
    std::vector<TPromptScript::TAnswer> answers;
    std::vector<int32_t> proposed;
    const char* result;  // the paragraph's text afterwards; nullptr: unchanged
  } cases[] = {
      {"a line that ends at a space", R"("aa bb cc dd ee ff")", {}, {}, nullptr},
      {"a short word", R"("aaaaaaa abc")", {}, {}, nullptr},
      {"a word declined is not offered again on the next line", R"("aa hyphenation")", {{true, -1}}, {6}, nullptr},
      {"without language data only a word cut at the line's end is offered, where it is cut",
       R"({Language=1036}"aa hyphenation")", {{true, -1}}, {9}, nullptr},
      // Asked again on its second line, the word keeps only the break chosen last.
      {"a word over three lines", R"("abcdefghijklmnopqrstuvwx")", {{true, 8}, {true, 16}}, {8, 16},
       R"({Font="Zex Layout Test"}"abcdefghijklmnop"{opthyphen}"qrstuvwx"{containerbreak})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Doc({c.text});
    const std::string text = ParText(*doc, 0);
    TPromptScript prompt(c.answers);
    TMessageCapture messages;
    doc->HyphenateManually(kOptions);
    EXPECT_EQ(prompt.Proposed, c.proposed);
    EXPECT_FALSE(doc->Flag(dsHyphenationCandidate));
    EXPECT_FALSE(HyphenationRecord().Pass);
    EXPECT_EQ(ParText(*doc, 0), c.result ? c.result : text);
    EXPECT_EQ(messages.Texts.size(), 1u);
  }
}

}  // namespace
