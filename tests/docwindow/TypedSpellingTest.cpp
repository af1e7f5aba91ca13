// Checking as you type through the window's key handling: a typed word is judged when a separator
// ends it or the caret leaves it, never while it is being typed; the misspelling sound plays when
// a separator follows a word that was marked already.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/Spelling.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "language/SpellcheckManager.h"
#include "language/SpellingPass.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/language/SpellFixture.h"
#include "tests/support/DocBuilder.h"

namespace {

uint64_t fakeTick = 5000;
uint64_t FakeTick() { return fakeTick; }

class TypedSpelling : public SpellFixture {
 protected:
  void SetUp() override {
    SpellFixture::SetUp();
    WriteZlx("en.zlx", {"the", "quick", "brown", "fox", "had", "a"});
    Write("user.tlx", "had had\n");
    WriteQsc("en.qsc", 0x0409, "", {"en.zlx"}, {"user.tlx"});
    GeneralOptions.SCFlags = 0x01F0 | 0x40;
    InstallSpellingLinks();
    // The document of the test is not in the dispatcher's list.
    SpellingLinks().IsOpenDocument = nullptr;
    SetTickSource(&FakeTick);
    CreateSharedDrawingObjects();
    InstallDocWindow();
    SoundProbe().Played = [this](int e) { played.push_back(e); };
  }
  void TearDown() override {
    SetTickSource(nullptr);
    SoundProbe() = TSoundProbe{};
    if (doc && doc->Form) doc->Form->Parent()->Hide();
    SetDocFormFactory(nullptr);
    doc.reset();
    SpellingLinks() = TSpellingLinks{};
    SpellFixture::TearDown();
  }
  void Open(const std::string& text) {
    doc = BuildPars({"{Language=1033}\"" + text + "\""}, true);
    ASSERT_NE(DocFormOf(doc.get()), nullptr);
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->Form->Parent()->Show();
    doc->FormatAllPages();
    doc->ArrangePages();
    form = DocFormOf(doc.get());
    Application().SetFocus(form);
    doc->InvalidateSpelling();
  }
  void CaretAt(int32_t offset) {
    doc->Selection->Reset();
    TLinePos p{TTextPos{0, offset}, 0, 0};
    doc->MoveCaretTo(p, 0);
    doc->Anchor = doc->Caret;
  }
  void Type(std::u16string_view text) {
    for (char16_t ch : text) {
      const uint16_t vk = ch >= 'a' && ch <= 'z' ? ch - 32 : ch == ' ' ? ch : 0x41;
      Application().KeyInput(WM_KEYDOWN, vk);
      Application().CharInput(ch);
      Application().KeyInput(WM_KEYUP, vk);
      driver.Pump();
    }
  }
  std::vector<std::string> Marked() {
    std::vector<std::string> out;
    TSpellMarks m;
    doc->Par(0)->GetSpellMarks(m);
    if (doc->Par(0)->SpellGeneration() != SpellingGeneration()) return out;
    for (int32_t k = 0; k < m.Count; ++k) {
      WideString t;
      doc->GetSpanText(TFoundWord{m.Entries[k].Length, 0, 0, m.Entries[k].Offset}, 0, t);
      out.push_back(WideToUtf8(t));
    }
    return out;
  }
  bool Played(int event) const { return std::find(played.begin(), played.end(), event) != played.end(); }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
  std::vector<int> played;
};

TEST_F(TypedSpelling, ASpaceJudgesTheWordAndTheSoundNeedsAnEarlierMark) {
  Open("");
  CaretAt(0);
  Type(u"teh");
  EXPECT_TRUE(Marked().empty());
  EXPECT_TRUE(doc->SpellPending);
  Type(u" ");
  EXPECT_EQ(Marked(), std::vector<std::string>{"teh"});
  EXPECT_FALSE(Played(2180));
  // A word marked before (the pass found it) sounds when a separator follows it.
  Open("the brwn");
  while (SpellingBackgroundStep(*doc)) {
  }
  EXPECT_EQ(Marked(), std::vector<std::string>{"brwn"});
  played.clear();
  CaretAt(8);
  Type(u" ");
  EXPECT_TRUE(Played(2180));
}

TEST_F(TypedSpelling, NothingIsMarkedWhileTypingAndLeavingTheWordJudgesIt) {
  Open("the fox");
  CaretAt(7);
  Type(u" quikc");
  // The pass leaves the word being typed alone.
  for (int i = 0; i < 50; ++i) SpellingBackgroundStep(*doc);
  EXPECT_TRUE(Marked().empty());
  CaretAt(0);
  EXPECT_EQ(Marked(), std::vector<std::string>{"quikc"});
  // Left alone, a word is judged after five quiet seconds.
  CaretAt(13);
  Type(u" brwn");
  for (int i = 0; i < 5; ++i) SpellingBackgroundStep(*doc);
  EXPECT_EQ(Marked(), std::vector<std::string>{"quikc"});
  fakeTick += 5000;
  while (SpellingBackgroundStep(*doc)) {
  }
  EXPECT_EQ(Marked(), (std::vector<std::string>{"quikc", "brwn"}));
  EXPECT_EQ(doc->SpellState, ssMisspelled);
}

// A typed word found correct is handed to word completion's collection; a misspelled one is not.
TEST_F(TypedSpelling, ACorrectTypedWordGoesToTheCollection) {
  Open("");
  CaretAt(0);
  TypedWordsStandIn() = TTypedWordsStandIn{};
  Type(u"the fox ");
  EXPECT_EQ(TypedWordsStandIn().Handed, 2);
  EXPECT_EQ(TypedWordsStandIn().Pos, (TTextPos{0, 4}));
  EXPECT_EQ(TypedWordsStandIn().Length, 3);
  Type(u"teh ");
  EXPECT_EQ(TypedWordsStandIn().Handed, 2);
}

TEST_F(TypedSpelling, DoubledWordsMarkTheSecondUnlessThePairIsKnown) {
  Open("");
  CaretAt(0);
  Type(u"the the had had a ");
  EXPECT_EQ(Marked(), std::vector<std::string>{"the"});
  TSpellMarks m;
  doc->Par(0)->GetSpellMarks(m);
  ASSERT_EQ(m.Count, 1);
  EXPECT_EQ(m.Entries[0].Offset, 4);
}

}  // namespace
