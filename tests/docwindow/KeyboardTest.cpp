// Keys in the document window: caret navigation, typing with its sounds and undo bits, Alt codes
// and the hexadecimal toggle, and input-method compositions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "docwindow/DocForm.h"
#include "docwindow/FastNav.h"
#include "docwindow/StandIns.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

// A clock the tests set.
uint64_t gFakeTick = 0;
uint64_t FakeTick() { return gFakeTick; }

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    SoundProbe().Played = [this](int e) { played.push_back(e); };
    SoundProbe().HasSound = [this](int e) {
      for (int s : withSound)
        if (s == e) return true;
      return false;
    };
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SetActiveDoc(nullptr);
    SoundProbe() = TSoundProbe{};
    if (doc && doc->Form) doc->Form->Parent()->Hide();
    SetDocFormFactory(nullptr);
  }
  // A key whose command is unavailable says why: the message is kept here instead.
  void CatchMessages() {
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return 0;
    });
  }
  void Open(std::initializer_list<std::string_view> pars) { Show(BuildPars(pars, true)); }
  // A recording document made while the document window is installed has that window.
  void Show(std::unique_ptr<TDoc> built) {
    if (doc && doc->Form) doc->Form->Parent()->Hide();
    doc = std::move(built);
    ASSERT_NE(DocFormOf(doc.get()), nullptr);
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->Form->Parent()->Show();
    doc->FormatAllPages();
    doc->ArrangePages();
    form = DocFormOf(doc.get());
    Application().SetFocus(form);
  }
  void CaretAt(int32_t par, int32_t offset) {
    doc->Selection->Reset();
    TLinePos p{TTextPos{par, offset}, 0, 0};
    doc->MakeVisible(p, 0);
    doc->MoveCaretTo(p, 0);
    doc->Anchor = doc->Caret;
    form->ClearGoalColumn();
  }
  void Key(uint16_t vk, TShiftState shift = 0) {
    driver.PressKey(vk, shift);
    driver.Pump();
  }
  // A character as a key press makes it: its key down, the character, the key up.
  void Type(std::u16string_view text) {
    for (char16_t ch : text) {
      const uint16_t vk = ch >= 'a' && ch <= 'z'                                                ? ch - 32
                          : (ch == ' ' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) ? ch
                                                                                                : 0x41;
      Application().KeyInput(WM_KEYDOWN, vk);
      Application().CharInput(ch);
      Application().KeyInput(WM_KEYUP, vk);
      driver.Pump();
    }
  }
  std::u16string ParText(int32_t par) {
    WideString s;
    doc->GetText(TextRange(par, 0, par, doc->ParLength(par) - 1), 0, s);
    return std::u16string(s);
  }
  TTextPos Caret() const { return doc->Caret.Pos; }
  // The window's pixels as the top-level buffer holds them.
  std::vector<uint8_t> Pixels() {
    TBitmap* b = form->TopLevelWindow()->Buffer();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->ScanLine(y), b->ScanLine(y) + b->Stride());
    return out;
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
  std::vector<int> played;
  std::vector<int> withSound;
  std::vector<std::string> messages;
};

struct TKeyStroke {
  uint16_t Vk;
  TShiftState Shift;
};

TEST_F(Keys, NavigationKeysMoveTheCaretAndExtendTheSelection) {
  // Paragraph lengths (mark included): 17, 3, 17.
  Open({R"("alpha beta gamma")", R"("ab")", R"("alpha beta gamma")"});
  CatchMessages();
  struct Case {
    const char* what;
    TTextPos from;
    std::vector<TKeyStroke> keys;
    TTextPos caret;
    bool selected;
  };
  const Case cases[] = {
      {"Left at the scope's start stays", {0, 0}, {{VK_LEFT, 0}}, {0, 0}, false},
      {"Right at the last L-1 stays", {2, 16}, {{VK_RIGHT, 0}}, {2, 16}, false},
      {"Right at L-1 goes to the next paragraph", {0, 16}, {{VK_RIGHT, 0}}, {1, 0}, false},
      {"Left at 0 goes to the previous L-1", {1, 0}, {{VK_LEFT, 0}}, {0, 16}, false},
      {"Shift+Right takes the mark", {0, 16}, {{VK_RIGHT, ssShift}}, {0, 17}, true},
      {"then offset 1 of the next, never its 0", {0, 16}, {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}}, {1, 1}, true},
      {"Ctrl+Left to the word start", {0, 8}, {{VK_LEFT, ssCtrl}}, {0, 6}, false},
      {"Ctrl+Right to the next word", {0, 0}, {{VK_RIGHT, ssCtrl}}, {0, 6}, false},
      {"Home", {0, 8}, {{VK_HOME, 0}}, {0, 0}, false},
      {"End stops before the mark", {0, 3}, {{VK_END, 0}}, {0, 16}, false},
      {"Ctrl+End", {1, 1}, {{VK_END, ssCtrl}}, {2, 16}, false},
      {"Ctrl+Home", {2, 5}, {{VK_HOME, ssCtrl}}, {0, 0}, false},
      {"Ctrl+Down to the next paragraph", {0, 5}, {{VK_DOWN, ssCtrl}}, {1, 0}, false},
      {"Ctrl+Up to the paragraph's start, then the previous",
       {1, 1},
       {{VK_UP, ssCtrl}, {VK_UP, ssCtrl}},
       {0, 0},
       false},
      {"Down through a short line keeps the column", {0, 14}, {{VK_DOWN, 0}, {VK_DOWN, 0}}, {2, 14}, false},
      {"and Up comes back to it", {2, 14}, {{VK_UP, 0}, {VK_UP, 0}}, {0, 14}, false},
      {"the short line holds the caret at its end", {0, 14}, {{VK_DOWN, 0}}, {1, 2}, false},
      {"Up in the first line stays", {0, 4}, {{VK_UP, 0}}, {0, 4}, false},
      {"Down in the last line stays", {2, 4}, {{VK_DOWN, 0}}, {2, 4}, false},
      {"Shift+Down selects to the next line", {0, 1}, {{VK_DOWN, ssShift}}, {1, 1}, true},
      {"Left collapses a selection to its start",
       {0, 2},
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT, 0}},
       {0, 2},
       false},
      {"Right collapses it to its end",
       {0, 2},
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_RIGHT, 0}},
       {0, 4},
       false},
      {"Alt+Left is no caret key", {0, 2}, {{VK_LEFT, ssAlt}}, {0, 2}, false},
  };
  for (const Case& c : cases) {
    CaretAt(c.from.Par, c.from.Offset);
    for (const TKeyStroke& k : c.keys) Key(k.Vk, k.Shift);
    EXPECT_EQ(Caret(), c.caret) << c.what;
    EXPECT_EQ(doc->HasSelection(), c.selected) << c.what;
    EXPECT_EQ(form->StateFlags & dfExtendingSelection, 0u) << c.what;
  }
  // Vertical keys keep the goal column, others clear it.
  CaretAt(0, 14);
  Key(VK_DOWN);
  EXPECT_NE(form->GoalX, INT32_MIN);
  Key(VK_LEFT);
  EXPECT_EQ(form->GoalX, INT32_MIN);
}

TEST_F(Keys, RandomKeysKeepTheCaretOnAValidPlace) {
  std::mt19937 rng(77);
  const uint16_t keys[] = {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
  const TShiftState shifts[] = {0, ssShift, ssCtrl, ssShift | ssCtrl};
  for (int round = 0; round < 4; ++round) {
    // Paragraphs of random words, some long enough to wrap, some empty.
    std::string dump;
    const int pars = 3 + static_cast<int>(rng() % 30);
    for (int p = 0; p < pars; ++p) {
      std::string text;
      const int words = static_cast<int>(rng() % 60);
      for (int w = 0; w < words; ++w) text += std::string(1 + rng() % 9, static_cast<char>('a' + rng() % 26)) + " ";
      dump += "par " + std::to_string(p) + " \"" + text + "\"{containerbreak}\n";
    }
    Show(BuildDoc(dump, true));
    CaretAt(0, 0);
    for (int step = 0; step < 150; ++step) {
      const uint16_t vk = keys[rng() % 8];
      const TShiftState shift = shifts[rng() % 4];
      Key(vk, shift);
      const TTextPos c = Caret();
      ASSERT_GE(c.Par, 0);
      ASSERT_LT(c.Par, doc->ParCount());
      const int32_t L = doc->ParLength(c.Par);
      ASSERT_GE(c.Offset, 0);
      ASSERT_LE(c.Offset, doc->HasSelection() ? L : L - 1) << "key " << vk << " shift " << int(shift);
      ASSERT_GE(doc->Anchor.Pos.Par, 0);
      ASSERT_LT(doc->Anchor.Pos.Par, doc->ParCount());
      // Without Shift, Right then Left comes back (unless Right had nowhere to go).
      if (!doc->HasSelection() && rng() % 4 == 0) {
        const TTextPos before = Caret();
        Key(VK_RIGHT);
        if (!(Caret() == before)) {
          Key(VK_LEFT);
          EXPECT_EQ(Caret(), before) << "round " << round << " step " << step;
        }
      }
    }
  }
}

TEST_F(Keys, PageKeysMoveByAScreenAndStopAtTheEnds) {
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i) lines.push_back("\"line " + std::to_string(i) + "\"");
  std::string dump;
  int i = 0;
  for (const auto& l : lines) dump += "par " + std::to_string(i++) + " " + l + "{containerbreak}\n";
  Show(BuildDoc(dump, true));
  CaretAt(0, 0);
  Key(VK_NEXT);
  const int32_t afterOne = Caret().Par;
  EXPECT_GT(afterOne, 5);
  EXPECT_GT(doc->ScrollY, 0);
  EXPECT_FALSE(form->PageKeyRect.IsEmpty());
  Key(VK_PRIOR);
  EXPECT_EQ(doc->ScrollY, 0);
  EXPECT_EQ(Caret().Par, 0);
  // At the top PageUp goes to the start; at the bottom PageDown to the end.
  Key(VK_PRIOR);
  EXPECT_EQ(Caret(), (TTextPos{0, 0}));
  for (int i = 0; i < 60 && Caret().Par < 119; ++i) Key(VK_NEXT);
  EXPECT_EQ(Caret().Par, 119);
  // Another key clears the kept rectangle.
  Key(VK_LEFT);
  EXPECT_TRUE(form->PageKeyRect.IsEmpty());
}

TEST_F(Keys, TypingGivesTextUndoBitsAndSounds) {
  Open({R"("")"});
  withSound = {12300, 12107};  // the space and "h"
  CaretAt(0, 0);
  Type(u"Hello w");
  EXPECT_EQ(ParText(0), u"Hello w");
  EXPECT_EQ(played, (std::vector<int>{12107, 12000, 12000, 12000, 12000, 12300, 12000}));
  // Letters bit 0, the space bar bit 1.
  const int32_t n = doc->History->Count;
  ASSERT_GE(n, 7);
  EXPECT_EQ(doc->History->Get<TOperation>(n - 1)->Flags & 3, 1);
  EXPECT_EQ(doc->History->Get<TOperation>(n - 2)->Flags & 3, 2);
  EXPECT_EQ(doc->TypedCharCount, 7);
  // A space from an Alt code counts as the space bar too.
  form->ToggleHexCode(u"32");
  EXPECT_EQ(ParText(0), u"Hello w ");
  EXPECT_EQ(doc->History->Get<TOperation>(doc->History->Count - 1)->Flags & 3, 2);

  // Caps Lock: its own sound, then the warning once instead of the next key's sound.
  withSound = {12470};
  played.clear();
  Key(VK_CAPITAL);
  Type(u"ab");
  EXPECT_EQ(played, (std::vector<int>{12420, 12470, 12000}));
}

TEST_F(Keys, TheMarginBellRingsInLeftAlignedAndJustifiedParagraphsOnly) {
  Open({R"(format{Alignment=0} "")", R"(format{Alignment=1} "")", R"(format{Alignment=2} "")",
        R"(format{Alignment=3} "")"});
  withSound = {12500};
  const int32_t savedArea = EditOptions.MargBellArea;
  EditOptions.MargBellArea = 0x7FFFFFF;  // every place of the line is near the margin
  const bool rings[] = {true, false, false, true};
  for (int32_t par = 0; par < 4; ++par) {
    CaretAt(par, 0);
    played.clear();
    Type(u"ab");
    EXPECT_EQ(played, (rings[par] ? std::vector<int>{12500, 12500} : std::vector<int>{12000, 12000})) << par;
  }
  EditOptions.MargBellArea = 0;
  CaretAt(0, 0);
  played.clear();
  Type(u"c");
  EXPECT_EQ(played, (std::vector<int>{12000}));
  EditOptions.MargBellArea = savedArea;
}

TEST_F(Keys, AutoRepeatSetsTheRepeatEventAndReadOnlyTypesNothing) {
  Open({R"("")"});
  CaretAt(0, 0);
  // Held down: more key-downs than key-ups.
  for (int i = 0; i < 3; ++i) {
    Application().KeyInput(WM_KEYDOWN, 'K');
    Application().CharInput(u'k');
    driver.Pump();
  }
  Application().KeyInput(WM_KEYUP, 'K');
  driver.Pump();
  EXPECT_EQ(ParText(0), u"kkk");
  EXPECT_EQ(form->KeyDownCount, 0);
  ASSERT_TRUE(ActiveDocKeyRepeating());
  doc->SetFlag(dsReadOnly, true);
  driver.AnswerWithButton("OK");
  Type(u"z");
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(ParText(0), u"kkk");
  doc->SetFlag(dsReadOnly, false);
}

TEST_F(Keys, TypingOverThreeRangesIsOneUndoStep) {
  Open({R"("one two three")"});
  CaretAt(0, 0);
  doc->Selection->SetSingleRange(TTextPos{0, 0}, TTextPos{0, 3});
  doc->Selection->InsertRange(1, TextRange(0, 4, 0, 7));
  doc->Selection->InsertRange(2, TextRange(0, 8, 0, 13));
  Type(u"x");
  EXPECT_EQ(ParText(0), u"x x x");
  Type(u"y");
  EXPECT_EQ(ParText(0), u"xy xy xy");
  doc->Undo(true);
  EXPECT_EQ(ParText(0), u"x x x");
  doc->Undo(true);
  EXPECT_EQ(ParText(0), u"  ");
  EXPECT_EQ(doc->OvertypeMulSel, 1);
  doc->Undo(true);
  EXPECT_EQ(ParText(0), u"one two three");
  EXPECT_EQ(doc->OvertypeMulSel, 0);
  EXPECT_EQ(doc->Fields->Count, 0);
}

TEST_F(Keys, AltCodesAndTheHexToggle) {
  struct Case {
    const char16_t* code;
    std::u16string typed;
  };
  const Case cases[] = {
      {u"65", u"A"},        {u"0196", u"\u00C4"}, {u"1", u"\u263A"}, {u"300", u"\u012C"},
      {u"0300", u"\u012C"}, {u"65534", u""},      {u"0", u""},       {u"0128", u"\u20AC"},
  };
  for (const Case& c : cases) {
    Open({R"("")"});
    CaretAt(0, 0);
    form->ToggleHexCode(c.code);
    EXPECT_EQ(ParText(0), c.typed) << "Alt+" << WideToUtf8(c.code);
  }
  // Alt+X: four digits become their character and back.
  Open({R"("x263a")"});
  CaretAt(0, 5);
  form->ToggleHexCode(u"X");
  EXPECT_EQ(ParText(0), u"x\u263A");
  CaretAt(0, 2);
  form->ToggleHexCode(u"X");
  EXPECT_EQ(ParText(0), u"x263a");
  // A character of a symbol font gives digits in the normal style's font; the text after them
  // stays in the symbol font.
  TRegFont* symbol = FindInstalledFont(u"Symbol", 1);
  ASSERT_NE(symbol, nullptr);
  symbol->SetSymbol(true);
  Open({"{Font=\"Symbol\"}\"\xEF\x81\xA1" "b\""});  // U+F061, then "b"
  CaretAt(0, 1);
  form->ToggleHexCode(u"X");
  symbol->ForgetSymbol();
  EXPECT_EQ(ParText(0), u"f061b");
  auto fontAt = [&](int32_t offset) {
    TCharFormat f;
    doc->GetCharFormat(0, offset, f);
    return f.Font;
  };
  const int32_t symbolFont = static_cast<int32_t>(symbol->Handle);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_NE(fontAt(k), symbolFont) << k;
  EXPECT_EQ(fontAt(5), symbolFont);
  doc->Undo(true);
  EXPECT_EQ(ParText(0), u"\uF061b");
}

TEST_F(Keys, TypingAddsEditingTimeAndRunsItsFeedback) {
  SetTickSource(&FakeTick);
  Open({R"("")"});
  CaretAt(0, 0);
  // The first key counts a second, a key within 30 s its gap, a key after a longer pause a second.
  const uint64_t ticks[] = {50000, 50400, 90000};
  for (uint64_t t : ticks) {
    gFakeTick = t;
    Type(u"a");
  }
  EXPECT_EQ(doc->EditingTime, 1000 + 400 + 1000);
  SetTickSource(nullptr);
  // With the typing feedback on, the typed character is recorded while its line is painted and
  // then finished: nothing is left hidden, and the window shows what it shows without it.
  Open({R"("")"});
  CaretAt(0, 0);
  Type(u"w");
  const std::vector<uint8_t> without = Pixels();
  Open({R"("")"});
  CaretAt(0, 0);
  GeneralOptions.FlagsDOff |= 0x2000;
  Type(u"w");
  GeneralOptions.FlagsDOff &= ~0x2000u;
  EXPECT_EQ(doc->TypingFeedbackState, 0);
  EXPECT_EQ(ParText(0), u"w");
  EXPECT_TRUE(Pixels() == without);
}

TEST_F(Keys, F1WhileCustomisingTheToolbarsOpensTheHelpOfTheHintedCommand) {
  InstallCommandLayer();
  Open({R"("text")"});
  std::vector<int> topics;
  TFormEx::ShowHelpTopic = [&](int id) { topics.push_back(id); };
  CustomizingToolbars() = true;
  HintHelpId() = 0;
  Key(VK_F1);  // no hint: nothing
  HintHelpId() = 200000;
  Key(VK_F1);
  Type(u"x");  // other keys do nothing while customising
  CustomizingToolbars() = false;
  HintHelpId() = 0;
  TFormEx::ShowHelpTopic = nullptr;
  EXPECT_EQ(topics, std::vector<int>{200000});
  EXPECT_EQ(ParText(0), u"text");
}

TEST_F(Keys, ACompositionShowsInTheTextAndCommitsAsOneStep) {
  Open({R"("")"});
  CaretAt(0, 0);
  const int32_t before = doc->History->Count;
  TApplication& app = Application();
  for (const char16_t* s : {u"k", u"ka", u"\u304B"}) {
    app.ImeComposition = s;
    app.SendMessage(form, WM_IME_COMPOSITION, 0, 8);
    EXPECT_EQ(ParText(0), s);
  }
  app.ImeResult = u"\u304B";
  app.SendMessage(form, WM_IME_COMPOSITION, 0, 0x800);
  app.SendMessage(form, WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(ParText(0), u"\u304B");
  EXPECT_EQ(doc->History->Count, before + 1);
  EXPECT_FALSE(doc->Composition);
  doc->Undo(true);
  EXPECT_EQ(ParText(0), u"");
  // A navigation key cancels an open composition and takes its text away.
  app.ImeComposition = u"ka";
  app.SendMessage(form, WM_IME_COMPOSITION, 0, 8);
  EXPECT_EQ(ParText(0), u"ka");
  Key(VK_LEFT);
  EXPECT_EQ(ParText(0), u"");
  EXPECT_FALSE(doc->Composition);
}

TEST_F(Keys, EditingKeysGoToTheirCommandsAndDeadKeysHoldEnterBack) {
  Open({R"("abc")"});
  CaretAt(0, 1);
  CatchMessages();
  SetActiveDoc(doc.get());
  ResetExecutedCommands();
  Key(VK_RETURN);
  EXPECT_EQ(LastExecutedCommand(), 3000);
  Key(VK_RETURN, ssShift);
  EXPECT_EQ(LastExecutedCommand(), 3001);
  Key(VK_BACK, ssCtrl);
  EXPECT_EQ(LastExecutedCommand(), 3240);
  Key(VK_DELETE);
  EXPECT_EQ(LastExecutedCommand(), 3200);
  // A dead key pending: Enter waits for its key-up.
  ResetExecutedCommands();
  form->DeadCharPending = 0xB4;
  Application().KeyInput(WM_KEYDOWN, VK_RETURN);
  driver.Pump();
  EXPECT_EQ(ExecutedCommandCount(), 0);
  EXPECT_EQ(form->DeferredEnter, 1);
  Application().KeyInput(WM_KEYUP, VK_RETURN);
  driver.Pump();
  EXPECT_EQ(LastExecutedCommand(), 3000);
  form->DeadCharPending = 0;
  // Three quick Ctrl taps open the fast navigation pop-up.
  int shown = 0;
  FastNavPopupHook = [&shown](TFastNavForm&) { ++shown; };
  for (int i = 0; i < 3; ++i) Key(VK_CONTROL);
  EXPECT_EQ(shown, 1);
  FastNavPopupHook = nullptr;
}

namespace {
std::vector<TCommandId> gManagerRuns;
}  // namespace

TEST_F(Keys, CtrlKeysReachTheCommandManagerAndAltArrowsSwallowNoLaterCharacter) {
  Open({R"("abc")"});
  CaretAt(0, 1);
  CatchMessages();
  SetActiveDoc(doc.get());
  // The command manager's entry, counted on the way.
  TCommandLinks& links = CommandLinks();
  const auto execute = links.Execute;
  ASSERT_NE(execute, nullptr);
  gManagerRuns.clear();
  links.Execute = [](TCommandId id) { gManagerRuns.push_back(id); };
  struct Case {
    uint16_t Vk;
    TShiftState Shift;
    TCommandId Command;
  };
  int ran = 0;
  for (const Case& c : {Case{'B', ssCtrl, 0}, Case{VK_RETURN, 0, 3000}, Case{VK_BACK, ssCtrl, 3240}}) {
    gManagerRuns.clear();
    messages.clear();
    Key(c.Vk, c.Shift);
    const TCommandId bound = HotKeyManager().FindCommandOfHotKey(MakeHotKey(c.Shift, static_cast<uint8_t>(c.Vk)));
    ASSERT_NE(bound, -1) << c.Vk;
    if (c.Command) {
      EXPECT_EQ(bound, c.Command);
    }
    // An available command runs once; an unavailable one says why instead.
    if (IsCommandEnabled(bound)) {
      EXPECT_EQ(gManagerRuns, (std::vector<TCommandId>{bound})) << c.Vk;
      ++ran;
    } else {
      EXPECT_TRUE(gManagerRuns.empty());
      EXPECT_EQ(messages.size(), 1u) << c.Vk;
    }
  }
  links.Execute = execute;
  EXPECT_GE(ran, 1) << "no key's command was available";
  // Alt with an arrow asks the manager to swallow a character that never comes here: the next
  // letter is typed all the same.
  Key(VK_LEFT, ssAlt);
  Type(u"x");
  EXPECT_EQ(ParText(0), u"axbc");
}

TEST_F(Keys, UpAndDownAtTheEdgeOfAHeaderOrFooterGoToTheNextArea) {
  std::string dump;
  for (int i = 0; i < 200; ++i) dump += "par " + std::to_string(i) + R"( "a body paragraph that fills the pages"{containerbreak})" + "\n";
  Show(BuildDoc(dump, true));
  CaretAt(0, 0);
  doc->EditHeaderFooter(true, -1, nullptr);
  doc->FormatAllPages();
  ASSERT_GE(doc->Pages->Count, 3);
  // Where the editing is: the page and whether the edited area is that page's header.
  auto where = [&] {
    TPage* page = doc->Pages->Get<TPage>(doc->HeaderFooterPage);
    const bool header = page->HeaderPar > 0 && doc->ContainerOfPar(page->HeaderPar) == doc->ActiveHeaderFooter;
    return std::to_string(doc->HeaderFooterPage) + (header ? " header" : " footer");
  };
  ASSERT_EQ(where(), "0 header");
  Key(VK_UP);  // the first page's header: nothing above
  EXPECT_EQ(where(), "0 header");
  const char* down[] = {"0 footer", "1 header", "1 footer", "2 header"};
  for (const char* expected : down) {
    Key(VK_DOWN);
    EXPECT_EQ(where(), expected);
    EXPECT_EQ(doc->ContainerOfPar(doc->Caret.Pos.Par), doc->ActiveHeaderFooter);
  }
  const char* up[] = {"1 footer", "1 header", "0 footer", "0 header"};
  for (const char* expected : up) {
    Key(VK_UP);
    EXPECT_EQ(where(), expected);
  }
  // The last page's footer: nothing below.
  const int32_t lastPage = doc->Pages->Count - 1;
  doc->SetHeaderFooterMode(doc->ContainerOfPar(doc->Pages->Get<TPage>(lastPage)->FooterPar), lastPage);
  const std::string last = std::to_string(lastPage) + " footer";
  ASSERT_EQ(where(), last);
  Key(VK_DOWN);
  EXPECT_EQ(where(), last);
  doc->EditHeaderFooter(false, -1, nullptr);
}

TEST_F(Keys, TabAndShiftTabCycleTheSelectedShapeThroughThePages) {
  // Two shapes on the first page (z-order 1 and 0), one on a later page.
  std::string dump =
      R"(par 0 "a"{field< #0 kind 7 shape png 40x40 wrap=2 z=1}{field> #0 kind 7}"b")"
      R"({field< #1 kind 7 shape png 40x40 wrap=2 z=0}{field> #1 kind 7}"c"{containerbreak})" "\n";
  for (int i = 1; i < 160; ++i) dump += "par " + std::to_string(i) + R"( "a body paragraph that fills the pages"{containerbreak})" + "\n";
  dump += R"(par 160 "d"{field< #2 kind 7 shape png 40x40 wrap=2 z=2}{field> #2 kind 7}"e"{containerbreak})" "\n";
  Show(BuildDoc(dump, true));
  doc->FormatAllPages();
  ASSERT_GE(doc->Pages->Count, 2);
  std::vector<TShape*> shapes;
  for (int32_t p = 0; p < doc->Pages->Count; ++p) {
    TPage* page = doc->Pages->Get<TPage>(p);
    for (int32_t i = 0; page->Shapes && i < page->Shapes->Count; ++i) shapes.push_back(page->Shapes->Get<TShape>(i));
  }
  ASSERT_EQ(shapes.size(), 3u);
  // The order of the keys: by page, then top, then left, then z-order (the two on the first
  // page lie one over the other).
  std::stable_sort(shapes.begin(), shapes.end(), [](const TShape* a, const TShape* b) {
    if (a->AnchorPage != b->AnchorPage) return a->AnchorPage < b->AnchorPage;
    if (a->Current.top != b->Current.top) return a->Current.top < b->Current.top;
    if (a->Current.left != b->Current.left) return a->Current.left < b->Current.left;
    return a->Props.ZOrder < b->Props.ZOrder;
  });
  ASSERT_LT(shapes[1]->AnchorPage, shapes[2]->AnchorPage);
  auto selected = [&] { return doc->SelectedObjects->Count == 1 ? doc->SelectedObjects->Get<TShape>(0) : nullptr; };
  CaretAt(0, 0);
  doc->SelectedObjects->Add(shapes[0]);
  Key(VK_TAB);
  EXPECT_EQ(selected(), shapes[1]);
  Key(VK_TAB);
  EXPECT_EQ(selected(), shapes[2]);
  EXPECT_EQ(doc->Caret.Pos.Par, 160);  // the caret went to the shape's anchor
  Key(VK_TAB);
  EXPECT_EQ(selected(), shapes[0]);  // round the document
  Key(VK_TAB, ssShift);
  EXPECT_EQ(selected(), shapes[2]);
  Key(VK_TAB, ssShift);
  EXPECT_EQ(selected(), shapes[1]);
  doc->SelectedObjects->Clear();
}

}  // namespace

namespace {

// The editing keys through the window's key road: every key's text, and Ctrl+Z back to the start.
// Each Ctrl+Z gives back the very document some earlier key left (its dump) with the caret where
// it was then, one after another back to the starting bytes.
TEST_F(Keys, TypingEnterAndBackspaceUndoBackToTheStart) {
  InstallCommandLayer();
  Open({R"("")"});
  TCommandTargetScope target(doc.get());
  CaretAt(0, 0);
  auto text = [this] {
    std::u16string all;
    for (int32_t p = 0; p < doc->ParCount(); ++p) all += (p ? u"|" : u"") + ParText(p);
    return all;
  };
  struct TStep {
    std::u16string Typed;  // the characters typed, or empty for the key
    uint16_t Vk;
    TShiftState Shift;
    std::u16string After;
  };
  const TStep steps[] = {
      {u"Hello", 0, 0, u"Hello"},         {u"", VK_RETURN, 0, u"Hello|"},    {u"world", 0, 0, u"Hello|world"},
      {u"", VK_BACK, 0, u"Hello|worl"},   {u"", VK_BACK, 0, u"Hello|wor"},   {u"", VK_BACK, 0, u"Hello|wo"},
      {u"", VK_BACK, 0, u"Hello|w"},      {u"", VK_BACK, 0, u"Hello|"},      {u"", VK_BACK, 0, u"Hello"},
      {u"", VK_BACK, ssCtrl, u""},
  };
  std::vector<std::string> dumps = {DumpDocument(*doc)};
  std::vector<TTextPos> carets = {Caret()};
  for (const TStep& step : steps) {
    if (step.Typed.empty())
      Key(step.Vk, step.Shift);
    else
      Type(step.Typed);
    EXPECT_EQ(text(), step.After) << std::string(WideToUtf8(step.After));
    // Every paragraph is laid out again for the window (Enter once left the page blank).
    for (int32_t p = 0; p < doc->ParCount(); ++p) EXPECT_GT(doc->Par(p)->LineCount(), 0) << "paragraph " << p;
    dumps.push_back(DumpDocument(*doc));
    carets.push_back(Caret());
  }
  EXPECT_EQ(Caret(), (TTextPos{0, 0}));
  // Ctrl+Z until nothing is left to undo: every state reached is an earlier one, going back.
  size_t back = dumps.size() - 1;
  int undos = 0;
  while (doc->UndoOperation() && undos < 40) {
    Key('Z', ssCtrl);
    ++undos;
    const std::string now = DumpDocument(*doc);
    size_t found = back;
    while (found > 0 && dumps[found - 1] != now) --found;
    ASSERT_GT(found, 0u) << "Ctrl+Z " << undos << " left a document no key had left:\n" << now;
    back = found - 1;
    EXPECT_EQ(Caret(), carets[back]) << "Ctrl+Z " << undos;
  }
  EXPECT_EQ(doc->UndoOperation(), nullptr);
  EXPECT_EQ(back, 0u);
  EXPECT_EQ(DumpDocument(*doc), dumps.front());
}

// The window's pixels after each key are those a full repaint gives: the caret drawn once, at its
// place, even when the document window lies below the top of its frame and a paint moves the caret.
TEST_F(Keys, TheCaretIsDrawnWhereItIsAfterEveryKey) {
  InstallCommandLayer();
  Open({R"("Old words here")"});
  TCommandTargetScope target(doc.get());
  form->SetBounds(0, 24, 800, 476);
  form->ArrangeControls(form->ClientRect());
  driver.Pump();
  CaretAt(0, 0);
  ASSERT_EQ(form->ClientToTopLevel({0, 0}).y, 24);
  TWindow* top = form->TopLevelWindow();
  struct TStep {
    std::u16string Typed;  // the characters typed, or empty for the key
    uint16_t Vk;
    TShiftState Shift;
    TTextPos Caret;
  };
  // "world" and the old paragraph joined by a Backspace, then Ctrl+Z takes the join back.
  const TStep steps[] = {
      {u"Hello", 0, 0, {0, 5}},   {u"", VK_RETURN, 0, {1, 0}}, {u"world", 0, 0, {1, 5}},
      {u"", VK_RETURN, 0, {2, 0}}, {u"tool", 0, 0, {2, 4}},     {u"", VK_BACK, 0, {2, 3}},
      {u"", VK_BACK, 0, {2, 2}},   {u"", VK_BACK, 0, {2, 1}},   {u"", VK_BACK, 0, {2, 0}},
      {u"", VK_BACK, 0, {1, 5}},   {u"", 'Z', ssCtrl, {2, 0}},
  };
  for (const TStep& step : steps) {
    const std::string what = step.Typed.empty() ? "key " + std::to_string(step.Vk) : WideToUtf8(step.Typed);
    if (step.Typed.empty())
      Key(step.Vk, step.Shift);
    else
      Type(step.Typed);
    ASSERT_EQ(Caret(), step.Caret) << what;
    const TCaretState& caret = Application().Caret();
    ASSERT_TRUE(caret.Visible()) << what;
    EXPECT_EQ(caret.Pos, doc->CaretWindowPos()) << what;
    const std::vector<uint8_t> shown = Pixels();
    top->Invalidate();
    top->Update();
    EXPECT_TRUE(Pixels() == shown) << what << ": the window differs from its repaint";
  }
}

// Typing or deleting letters that hang below the line (g, y, p, j, q) repaints only the line's
// rows, yet leaves the window as a full repaint draws it, to the last row of their tails.
TEST_F(Keys, TypingLettersWithTailsLeavesTheWindowAsARepaintDrawsIt) {
  struct TCase {
    std::string_view Par, Next;  // the paragraph, and the one after it if any
    TTextPos At;
    std::u16string Typed;  // the characters typed, then the Backspaces
    int Backspaces;
  };
  const TCase cases[] = {
      {R"("")", "", {0, 0}, u"typo", 0},
      {R"("Original words here")", "", {0, 0}, u"gyp ", 0},
      {R"("Jumpy frog")", "", {0, 10}, u"", 3},
      {R"("Jumpy frog")", "", {0, 5}, u"", 4},
      {R"("gypsy")", R"("apply")", {0, 5}, u"jq", 2},
      {R"("ring")", R"("plug")", {1, 0}, u"yy", 2},
  };
  InstallCommandLayer();
  for (const TCase& c : cases) {
    if (c.Next.empty())
      Open({c.Par});
    else
      Open({c.Par, c.Next});
    TCommandTargetScope target(doc.get());
    driver.Pump();
    CaretAt(c.At.Par, c.At.Offset);
    driver.Pump();
    TWindow* top = form->TopLevelWindow();
    auto check = [&](const std::string& what) {
      const std::vector<uint8_t> shown = Pixels();
      top->Invalidate();
      top->Update();
      EXPECT_TRUE(Pixels() == shown) << c.Par << " " << what << ": the window differs from its repaint";
    };
    for (char16_t ch : c.Typed) {
      Type(std::u16string(1, ch));
      check("typed " + WideToUtf8(std::u16string(1, ch)));
    }
    for (int k = 0; k < c.Backspaces; ++k) {
      Key(VK_BACK);
      check("backspace " + std::to_string(k + 1));
    }
  }
}

}  // namespace

namespace {

// Arrows with shapes selected move them 20 twips a key, 160 once a key has been held over 2 s;
// Shift resizes them keeping their proportions and refuses sizes under 360 twips.
TEST_F(Keys, ArrowKeysMoveAndResizeTheSelectedShapes) {
  // A 40 x 40 pixel shape (600 twips) and a 25 x 25 one (375 twips), both floating.
  Show(BuildDoc(R"(par 0 "a"{field< #0 kind 7 shape png 40x40 wrap=2 z=0}{field> #0 kind 7}"b")"
                R"({field< #1 kind 7 shape png 25x25 wrap=2 z=1}{field> #1 kind 7}"c"{containerbreak})" "\n",
                true));
  CatchMessages();
  std::vector<TShape*> shapes;
  for (int32_t i = 0; i < doc->Graphics->Count; ++i) shapes.push_back(doc->Graphics->Get<TShape>(i));
  ASSERT_EQ(shapes.size(), 2u);
  TShape* big = shapes[0]->ScaledWidth() > shapes[1]->ScaledWidth() ? shapes[0] : shapes[1];
  TShape* small = big == shapes[0] ? shapes[1] : shapes[0];
  auto select = [&](std::vector<TShape*> which) {
    CaretAt(0, 0);
    doc->SelectedObjects->Clear();
    for (TShape* s : which) doc->SelectedObjects->Add(s);
  };
  auto rectOf = [&](TShape* s) {
    doc->FormatAllPages();
    return s->Current;
  };
  SetTickSource(&FakeTick);
  gFakeTick = 100000;
  select({big});
  const TRect start = rectOf(big);
  // Held down: key-downs without a key-up, the clock moving on.
  struct Step {
    uint64_t at;
    uint16_t vk;
    int32_t dx, dy;
  };
  const Step held[] = {{100000, VK_RIGHT, 20, 0}, {101000, VK_RIGHT, 20, 0}, {102001, VK_RIGHT, 160, 0},
                       {102100, VK_DOWN, 0, 160}, {102200, VK_LEFT, -160, 0}};
  TRect was = start;
  for (const Step& step : held) {
    gFakeTick = step.at;
    Application().KeyInput(WM_KEYDOWN, step.vk);
    driver.Pump();
    const TRect now = rectOf(big);
    EXPECT_EQ(now.left - was.left, step.dx) << step.at;
    EXPECT_EQ(now.top - was.top, step.dy) << step.at;
    EXPECT_EQ(now.Width(), was.Width());
    was = now;
  }
  // The key-up starts over at 20.
  Application().KeyInput(WM_KEYUP, VK_LEFT);
  gFakeTick = 200000;
  Key(VK_UP);
  EXPECT_EQ(rectOf(big).top - was.top, -20);
  EXPECT_EQ(doc->SelectedObjects->Count, 1);  // still selected
  // One undo step per key.
  doc->Undo(true);
  EXPECT_EQ(rectOf(big).top, was.top);
  SetTickSource(nullptr);

  // Shift+Left shrinks both; the small one would go under 360 twips and keeps its size.
  select({big, small});
  const TRect bigBefore = rectOf(big), smallBefore = rectOf(small);
  Key(VK_LEFT, ssShift);
  EXPECT_EQ(rectOf(big).Height(), bigBefore.Height() - 20);
  EXPECT_EQ(rectOf(big).Width(), bigBefore.Width() - MulDiv(20, bigBefore.Width(), bigBefore.Height()));
  EXPECT_EQ(rectOf(small), smallBefore);
  // Shift+Up grows.
  Key(VK_UP, ssShift);
  EXPECT_EQ(rectOf(big).Height(), bigBefore.Height());
  EXPECT_EQ(rectOf(small).Height(), smallBefore.Height() + 20);

  // A read-only document says so and nothing moves.
  select({big});
  const TRect before = rectOf(big);
  doc->SetFlag(dsReadOnly, true);
  Key(VK_RIGHT);
  doc->SetFlag(dsReadOnly, false);
  EXPECT_EQ(rectOf(big), before);
  EXPECT_EQ(messages.size(), 1u);
  doc->SelectedObjects->Clear();
}

TEST_F(Keys, InTheDraftViewsLeftAndRightStepAShapesAlignment) {
  Show(BuildDoc(R"(par 0 "a"{field< #0 kind 7 shape png 40x40 wrap=2 z=0 props=911:1}{field> #0 kind 7}"b"{containerbreak})" "\n",
                true));
  TShape* shape = doc->Graphics->Get<TShape>(0);
  doc->ViewKind = 1;
  struct Case {
    uint16_t vk;
    int32_t posh;
  };
  // Left at the left edge and Right at the right edge change nothing; Up and Down act only on pages.
  const Case cases[] = {{VK_LEFT, 1}, {VK_RIGHT, 2}, {VK_UP, 2}, {VK_RIGHT, 3}, {VK_RIGHT, 3}, {VK_DOWN, 3}, {VK_LEFT, 2}};
  for (const Case& c : cases) {
    CaretAt(0, 0);
    doc->SelectedObjects->Clear();
    doc->SelectedObjects->Add(shape);
    Key(c.vk);
    EXPECT_EQ(shape->Props.GetProp(spPosH), c.posh) << c.vk;
  }
  doc->ViewKind = 0;
  doc->SelectedObjects->Clear();
}

// The selected cells of a table as "row.cell" names, in order.
std::string SelectedCells(TDoc& d) {
  std::string out;
  if (!d.HasSelection()) return "none";
  TTextRange table;
  d.GetTableRange(d.Selection->Ranges(0)->Start.Pos.Par, table);
  int32_t row = 0;
  for (int32_t p = table.Start.Pos.Par; p <= table.End.Pos.Par; p = d.GetRowEndPar(p) + 1, ++row)
    for (int32_t c = p, k = 0; c < d.GetRowEndPar(p); c = d.GetCellLastPar(c) + 1, ++k) {
      if (!d.IsParWhollySelected(c)) continue;
      out += (out.empty() ? "" : " ") + std::to_string(row) + "." + std::to_string(k);
    }
  return out.empty() ? "text" : out;
}

// Shift with the arrows on a block of cells changes it a cell or a row at a time and leaves the
// table past its first or last row.
TEST_F(Keys, ShiftArrowsGrowAndShrinkABlockOfCells) {
  // Paragraph 0 before, a table of three rows of three cells (paragraphs 1-12), paragraph 13 after.
  std::vector<std::string> lines = {R"(par 0 "before"{containerbreak})"};
  int32_t par = 1;
  for (int row = 0; row < 3; ++row) {
    for (int cell = 0; cell < 3; ++cell)
      lines.push_back("par " + std::to_string(par++) + R"( "c)" + std::to_string(row) + std::to_string(cell) + R"("{cell})");
    lines.push_back("par " + std::to_string(par++) + " {row}");
  }
  lines.push_back("par " + std::to_string(par) + R"( "after"{containerbreak})");
  std::string dump;
  for (const std::string& l : lines) dump += l + "\n";
  Show(BuildDoc(dump, true));
  struct Case {
    const char* what;
    std::vector<TKeyStroke> keys;
    const char* cells;
  };
  // The caret starts at the end of the middle cell's text (row 1, cell 1: paragraph 6).
  const Case cases[] = {
      {"out of the cell's text into the next cell", {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}}, "1.1 1.2"},
      {"a row down", {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_DOWN, ssShift}}, "1.1 1.2 2.1 2.2"},
      {"and back", {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_DOWN, ssShift}, {VK_UP, ssShift}}, "1.1 1.2"},
      {"the right edge back to the anchor's cell", {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT, ssShift}}, "1.1"},
      {"then back to where it started",
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT, ssShift}, {VK_LEFT, ssShift}},
       "none"},
      {"a row up, then the right edge and the left edge move left",
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_UP, ssShift}, {VK_LEFT, ssShift}, {VK_LEFT, ssShift}},
       "0.0 0.1 1.0 1.1"},
      {"at the first column the far row moves up",
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_DOWN, ssShift}, {VK_LEFT, ssShift}, {VK_LEFT, ssShift},
        {VK_LEFT, ssShift}},
       "1.0 1.1"},
      {"Shift+Down from a cell's text takes the cell below, not the next cell of the row",
       {{VK_DOWN, ssShift}},
       "1.1 2.1"},
      {"Shift+Up likewise the cell above", {{VK_UP, ssShift}}, "0.1 1.1"},
      {"the last column's right edge takes the row below",
       {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}},
       "1.1 1.2 2.1 2.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaretAt(6, 3);
    for (const TKeyStroke& k : c.keys) Key(k.Vk, k.Shift);
    EXPECT_EQ(SelectedCells(*doc), c.cells);
    EXPECT_EQ(doc->Anchor.Pos, (TTextPos{6, 3}));
  }
  // Past the first row the selection leaves the table: the rows above the anchor's and the
  // paragraph before.
  CaretAt(6, 3);
  for (const TKeyStroke& k : std::vector<TKeyStroke>{{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_UP, ssShift},
                                                     {VK_UP, ssShift}})
    Key(k.Vk, k.Shift);
  EXPECT_LT(Caret().Par, 1);
  EXPECT_TRUE(doc->IsParWhollySelected(2));
  EXPECT_TRUE(doc->IsParWhollySelected(7));
}

// Left and Right through a vertically merged cell: entered from its continuation, the way out
// goes on from that continuation.
TEST_F(Keys, LeftAndRightRememberTheMergedCellTheyEntered) {
  // Two rows of two cells; the first column is one merged cell (paragraph 3 continues paragraph 0).
  Show(BuildDoc(R"(par 0 "before"{containerbreak}
par 1 "m"{cell}
par 2 "b"{cell}
par 3 {row merge=1,0}
par 4 {cell}
par 5 "d"{cell}
par 6 {row merge=2,0}
par 7 "after"{containerbreak}
)",
                true));
  ASSERT_TRUE(doc->IsMergedCellContinuation(4));
  struct Case {
    const char* what;
    TTextPos from;
    std::vector<uint16_t> keys;
    TTextPos caret;
  };
  const Case cases[] = {
      {"Left from the cell beside the continuation enters the merged cell", {5, 0}, {VK_LEFT}, {1, 1}},
      {"a further Left goes on before the continuation", {5, 0}, {VK_LEFT, VK_LEFT, VK_LEFT}, {3, 0}},
      {"Right from the row end enters the merged cell at its start", {3, 0}, {VK_RIGHT}, {1, 0}},
      {"and leaves it after the continuation", {3, 0}, {VK_RIGHT, VK_RIGHT, VK_RIGHT}, {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaretAt(c.from.Par, c.from.Offset);
    form->MergedContinuationPar = form->MergedCellFirstPar = -1;
    for (uint16_t vk : c.keys) Key(vk);
    EXPECT_EQ(Caret(), c.caret);
  }
}

}  // namespace
namespace {

// A key that runs an editing command paints what it changed, as a typed letter does, and not
// the whole window: a window of many paragraphs, Backspace in one of them.
TEST_F(Keys, BackspaceRepaintsTheChangedLinesOnly) {
  InstallCommandLayer();
  std::string dump;
  for (int i = 0; i < 30; ++i) dump += "par " + std::to_string(i) + R"( "line of the paragraph"{containerbreak})" + "\n";
  Show(BuildDoc(dump, true));
  TCommandTargetScope target(doc.get());
  CaretAt(3, 10);
  driver.Pump();
  struct Case {
    const char* what;
    std::function<void()> key;
  };
  const Case cases[] = {{"a letter", [&] { Type(u"m"); }}, {"Backspace", [&] { Key(VK_BACK); }},
                        {"Delete", [&] { Key(VK_DELETE); }}};
  for (const Case& c : cases) {
    const int64_t before = LayoutCounts().LinesDrawn;
    c.key();
    EXPECT_GT(LayoutCounts().LinesDrawn - before, 0) << c.what;
    // The changed line and the rows around it, not the thirty the window shows.
    EXPECT_LE(LayoutCounts().LinesDrawn - before, 8) << c.what;
  }
  EXPECT_EQ(ParText(3), u"line of th paragraph");
}

}  // namespace
namespace {

// A row-end paragraph holds no text: a character typed there goes to the end of the row's last
// cell that holds its own text, and the table keeps its shape.
TEST_F(Keys, TypingAtARowEndGoesIntoTheRowsLastCell) {
  // The second column of the second row continues the merged cell above it.
  Show(BuildDoc(R"(par 0 "before"{containerbreak}
par 1 "a1"{cell}
par 2 "b1"{cell}
par 3 {row merge=0,1}
par 4 "a2"{cell}
par 5 {cell}
par 6 {row merge=0,2}
par 7 "after"{containerbreak}
)",
                true));
  ASSERT_TRUE(doc->IsMergedCellContinuation(5));
  // Typed, or composed by an input method: "x", then "xy" replacing it, committed.
  const auto compose = [&] {
    TApplication& app = Application();
    for (const char16_t* s : {u"x", u"xy"}) {
      app.ImeComposition = s;
      app.SendMessage(form, WM_IME_COMPOSITION, 0, 8);
    }
    app.ImeResult = u"xy";
    app.SendMessage(form, WM_IME_COMPOSITION, 0, 0x800);
    app.SendMessage(form, WM_IME_ENDCOMPOSITION);
  };
  struct Case {
    const char* what;
    int32_t rowEnd;
    int32_t intoPar;
    std::u16string text;
    bool composed;
  };
  const Case cases[] = {
      {"the first row's last cell", 3, 2, u"b1xy", false},
      {"past the continuation, the cell before it", 6, 4, u"a2xy", false},
      {"a composition", 3, 2, u"b1xy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t history = doc->HistoryIndex;
    CaretAt(c.rowEnd, 0);
    ASSERT_TRUE(doc->IsRowEndPar(Caret().Par));
    if (c.composed)
      compose();
    else
      Type(u"xy");
    EXPECT_EQ(ParText(c.intoPar), c.text);
    EXPECT_EQ(Caret(), (TTextPos{c.intoPar, static_cast<int32_t>(c.text.size())}));
    EXPECT_EQ(doc->ParLength(c.rowEnd), 1);
    EXPECT_TRUE(doc->IsRowEndPar(c.rowEnd));
    EXPECT_EQ(doc->ParCount(), 8);
    while (doc->HistoryIndex > history) doc->Undo(false);
  }
}

}  // namespace
