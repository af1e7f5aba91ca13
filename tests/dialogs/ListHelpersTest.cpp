// The small dialogs beside the list dialog: the capitalisation of a word added to a dictionary
// and the choice of a language, as their callers meet them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ListHelpers.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

class ListHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    for (int32_t i = 0; i < LangManager()->History.Count; ++i) savedHistory_.push_back(LangManager()->History[i]);
  }
  void TearDown() override {
    TList& history = LangManager()->History;
    history.Clear();
    for (auto it = savedHistory_.rbegin(); it != savedHistory_.rend(); ++it) LangManager()->AddToHistory(static_cast<int32_t>(*it));
  }
  // The recent languages, most recent first.
  std::vector<int32_t> History() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < LangManager()->History.Count; ++i) out.push_back(static_cast<int32_t>(LangManager()->History[i]));
    return out;
  }
  void SetHistory(const std::vector<int32_t>& ids) {
    LangManager()->History.Clear();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) LangManager()->AddToHistory(*it);
  }
  THeadlessDriver driver;
  std::vector<TListItem> savedHistory_;
};

// ---- Word capitalisation

TEST_F(ListHelpers, WordCaseAsksOnlyForRegularCapitalsAndOffersItsThreeForms) {
  using F = TAdjustWordCaseForm;
  struct Case {
    const char16_t* Word;
    int32_t Language;
    bool Asked;
    const char16_t *Lower, *Capitalized, *Upper;
    int Preselected;  // 0..2
  };
  const Case cases[] = {
      {u"A", 0x0409, false},
      {u"well-known", 0x0409, false},
      {u"McDonald", 0x0409, false},  // two capitals in one part
      {u"iPhone", 0x0409, false},    // a capital inside a part that starts small
      {u"NASA", 0x0409, true, u"nasa", u"Nasa", u"NASA", 2},
      {u"Jean-Luc", 0x040C, true, u"jean-luc", u"Jean-Luc", u"JEAN-LUC", 1},
      {u"O'neil", 0x0409, true, u"o'neil", u"O'Neil", u"O'NEIL", 1},
      {u"O'neil", 0x040C, true, u"o'neil", u"O'Neil", u"O'NEIL", 1},
      {u"O'neil", 0x0410, true, u"o'neil", u"O'Neil", u"O'NEIL", 1},
      {u"O'neil", 0x0407, true, u"o'neil", u"O'neil", u"O'NEIL", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Word, c.Word + std::char_traits<char16_t>::length(c.Word)) + " " +
                 std::to_string(c.Language));
    std::vector<TDialogStep> steps;
    if (c.Asked)
      steps = {ActOn<F>([&](F& f) {
                 EXPECT_EQ(f.Samples[2]->Caption(), c.Upper);
                 EXPECT_EQ(f.Samples[1]->Caption(), WideString(c.Capitalized) + u"\r" + c.Upper);
                 EXPECT_EQ(f.Samples[0]->Caption(), WideString(c.Lower) + u"\r" + c.Capitalized + u"\r" + c.Upper);
                 for (int i = 0; i < 3; ++i) EXPECT_EQ(f.RadBtns[i]->Checked(), i == c.Preselected) << i;
               }),
               PressButton("OK")};
    const auto r = RunScriptedDialog<WideString>(
        driver, WideString(c.Word), [&](WideString& w) { return ExecuteAdjustWordCaseForm(w, c.Language); }, steps);
    EXPECT_TRUE(r.Ok);
    // OK keeps the preselected form; a word never asked about stays as it was.
    const WideString expected = !c.Asked ? WideString(c.Word) : c.Preselected == 2 ? c.Upper : c.Capitalized;
    EXPECT_EQ(r.Out, expected);
  }
}

TEST_F(ListHelpers, WordCaseSamplesChooseAndCancelKeepsTheWord) {
  using F = TAdjustWordCaseForm;
  auto run = [&](std::vector<TDialogStep> steps) {
    return RunScriptedDialog<WideString>(
        driver, WideString(u"Paris"), [](WideString& w) { return ExecuteAdjustWordCaseForm(w, 0x040C); }, steps);
  };
  // A click on the first sample chooses the lower-case form.
  auto lower = run({ActOn<F>([](F& f) { f.Samples[0]->Click(); }), PressButton("OK")});
  EXPECT_TRUE(lower.Ok);
  EXPECT_EQ(lower.Out, u"paris");
  // A double click on the third option confirms it.
  auto upper = run({ActOn<F>([this](F& f) {
    driver.DoubleClick(f.RadBtns[2]);
  })});
  EXPECT_TRUE(upper.Ok);
  EXPECT_EQ(upper.Out, u"PARIS");
  auto cancelled = run({PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_EQ(cancelled.Out, u"Paris");
}

// ---- Language choice

struct TLangChoice {
  int32_t Language;
  uint32_t Flags;
};

int IndexOf(const TChooseLangForm& f, int32_t id) {
  const auto at = std::find(f.Ids.begin(), f.Ids.end(), id);
  return at == f.Ids.end() ? -1 : static_cast<int>(at - f.Ids.begin());
}

TEST_F(ListHelpers, LanguageChoiceAnswersAndKeepsTheRecentLanguages) {
  using F = TChooseLangForm;
  auto choose = [&](TLangChoice in, int32_t pick) {
    return RunScriptedDialog<TLangChoice>(
        driver, in, [](TLangChoice& c) { return ExecuteChooseLangForm(c.Language, c.Flags, u"Language", 16000); },
        {ActOn<F>([pick](F& f) {
           EXPECT_EQ(f.Caption(), u"Language");
           EXPECT_EQ(f.HelpContext, 16000);
           EXPECT_TRUE(f.LangLstBx->Focused()) << "typed names go to the list";
           f.LangLstBx->SetItemIndex(pick == kUndefined32 ? -1 : IndexOf(f, pick));
         }),
         PressButton("OK")});
  };
  SetHistory({0x0409, 0x0407});
  struct Case {
    TLangChoice In;
    int32_t Pick;
    bool Result;
    int32_t Out;
  };
  const Case cases[] = {
      {{0x0409, 0}, 0x0409, false, 0x0409},         // the current one: no change
      {{0x0409, 2}, 0x0409, true, 0x0409},          // unless any OK counts
      {{0x0409, 0}, 0x040C, true, 0x040C},          // another one
      {{0x0409, 1}, kNoLanguage, true, kNoLanguage},  // "<none>", offered with bit 0
      {{0x0409, 0}, kUndefined32, true, kUndefined32},  // nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.In.Language << " " << c.In.Flags << " " << c.Pick);
    const auto r = choose(c.In, c.Pick);
    EXPECT_EQ(r.Ok, c.Result);
    EXPECT_EQ(r.Out.Language, c.Out);
  }
  // French went to the front; "<none>" and no choice never enter the list.
  EXPECT_EQ(History(), (std::vector<int32_t>{0x040C, 0x0409, 0x0407}));
  // A ninth recent language drops the oldest.
  const int32_t more[] = {0x0410, 0x0413, 0x0416, 0x040A, 0x0419, 0x0411};
  for (int32_t id : more) choose({0x0409, 0}, id);
  const std::vector<int32_t> expected{0x0411, 0x0419, 0x040A, 0x0416, 0x0413, 0x0410, 0x040C, 0x0409};
  EXPECT_EQ(History(), expected);
  // Cancel changes nothing.
  const auto cancelled = RunScriptedDialog<TLangChoice>(
      driver, {0x0409, 2}, [](TLangChoice& c) { return ExecuteChooseLangForm(c.Language, c.Flags, u"Language", 0); },
      {PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_EQ(cancelled.Out.Language, 0x0409);
  EXPECT_EQ(History(), expected);
}

TEST_F(ListHelpers, LanguageListOrderNoneEntryAndTypedNames) {
  SetHistory({0x040C, 0x0409});
  auto f = CreateForm<TChooseLangForm>();
  // "<none>" only with bit 0, after the recent languages; an unknown current language is added.
  f->Prepare(0x0409, 1);
  EXPECT_EQ(f->RecentCount, 2);
  ASSERT_GE(f->Ids.size(), 3u);
  EXPECT_EQ(f->Ids[0], 0x040C);
  EXPECT_EQ(f->Ids[1], 0x0409);
  EXPECT_EQ(f->Ids[2], kNoLanguage);
  EXPECT_EQ(f->Chosen(), 0x0409);
  f->Prepare(0x0409, 0);
  EXPECT_EQ(IndexOf(*f, kNoLanguage), -1);
  // Typing a name selects the first entry from the current one on that starts with it.
  f->Prepare(0x0409, 0);
  f->Show();
  f->LangLstBx->SetFocus();
  driver.TypeText(u"German (Sw");
  driver.Pump();
  EXPECT_EQ(f->Chosen(), 0x0807);
  f->Hide();
}

TEST_F(ListHelpers, DialogsMatchTheirGoldenPictures) {
  SetHistory({0x040C, 0x0409, 0x0407});
  auto lang = CreateForm<TChooseLangForm>();
  lang->SetCaption(u"Language");
  lang->Prepare(0x0409, 1);
  lang->Show();
  driver.Pump();
  ASSERT_NE(lang->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*lang->Buffer(), "dialogs/choose-language.png"));
  lang->Hide();
  auto word = CreateForm<TAdjustWordCaseForm>();
  word->Prepare(u"O'neil", 0x0409);
  word->Show();
  driver.Pump();
  ASSERT_NE(word->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*word->Buffer(), "dialogs/word-case.png"));
  word->Hide();
}

}  // namespace
