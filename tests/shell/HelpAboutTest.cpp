// Help pages open through the desktop launcher (a recording one), at most once every 3 seconds;
// the About box's text and picture.
#include <gtest/gtest.h>

#include "commands/Command.h"
#include "commands/WindowCommands.h"
#include "document/CommandLinks.h"
#include "foundation/Download.h"
#include "foundation/LangPacks.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "shell/About.h"
#include "shell/Help.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/ScopedMetrics.h"

// Checks which addresses the help requests and help-menu commands hand to a recording launcher,
// then the text and picture of the About box. HelpTest fixes the host, the language and a clock
// that moves only when a test changes now, so each test decides whether a request falls inside the
// three-second limit. Tests that go through InstallHelp use the process-wide HelpManager instead
// of the fixture's own help and must give it the same clock. TearDown resets host, language and
// clock, since all three are global.
class HelpTest : public OpenLinkTest {
 protected:
  std::string savedHost;
  uint32_t now = 100000;
  void SetUp() override {
    OpenLinkTest::SetUp();
    savedHost = MakerWebHost;
    MakerWebHost = "help.example";
    // The told-once flag is global as well: left set by an earlier test, it would hold back the
    // message that the tests below count.
    MakerWebSiteReported = false;
    LangIsFrench = false;
    help.Ticks = [this] { return now; };
  }
  void TearDown() override {
    MakerWebHost = savedHost;
    LangIsFrench = false;
    // The process's help manager outlives the test: it must not keep a clock that reads it.
    HelpManager().Ticks = [] { return GetTickCount(); };
    // A time taken from the test's clock means nothing next to real ticks.
    HelpManager().LastOpening = 0;
    OpenLinkTest::TearDown();
  }
  THelpManager help;
};

TEST_F(HelpTest, TopicsOpenTheirPagesAndUnknownIdsNothing) {
  struct {
    int id;
    const char* launched;
  } cases[] = {
      {24550, "[https://help.example/en/help/_general_settings.htm#Measurements]\n"},
      {15010, "[https://help.example/en/help/lists_2.htm#_2_3]\n"},
      {4100, "[https://help.example/en/help/_print.htm]\n"},
      {12345, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    // Ten seconds on, so an empty result means that the id has no page and not that the request
    // came too soon.
    now += 10000;
    help.ShowTopic(c.id);
    // Launches gives only what was started since the last call; each case therefore sees its own
    // page alone.
    EXPECT_EQ(Launches(), c.launched) << c.id;
  }
  LangIsFrench = true;
  now += 10000;
  help.ShowTopic(4100);
  EXPECT_EQ(Launches(), "[https://help.example/fr/help/_print.htm]\n");
  EXPECT_TRUE(messages.empty());
}

TEST_F(HelpTest, ASecondRequestWithinThreeSecondsIsDropped) {
  struct {
    uint32_t first;
    uint32_t gap;
    int pages;
  } cases[] = {
      {100000, 2999, 1},
      {100000, 3000, 2},
      {0xFFFFF000u, 2999, 1},  // the tick count wraps between the two
      {0xFFFFF000u, 3000, 2},
  };
  for (const auto& c : cases) {
    now = c.first;
    // Puts the previous opening 100 seconds before the first request, so that a.htm opens and only
    // the gap decides about b.htm. A gap of 2999 ms drops it, 3000 lets it through.
    help.LastOpening = c.first - 100000;
    help.OpenPage(u"a.htm");
    now = c.first + c.gap;
    help.OpenPage(u"b.htm");
    const std::string log = Launches();
    // The launcher logs one line for each start, so the line ends count the pages.
    EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.pages) << c.first << "+" << c.gap;
  }
}

TEST_F(HelpTest, WithThePlaceholderHostNothingOpensAndTheUserIsToldOnce) {
  MakerWebHost = "zex.invalid";
  help.ShowTopic(4100);
  // Past the time limit, so the single message is due to the told-once flag and not to a dropped
  // request.
  now += 10000;
  help.OpenPage(u"");
  EXPECT_EQ(Launches(), "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(2890));
}

TEST_F(HelpTest, FormsOpenTheirTopicsOnceHelpIsInstalled) {
  InstallHelp();
  ASSERT_TRUE(TFormEx::ShowHelpTopic);
  HelpManager().Ticks = [this] { return now; };
  // The process's manager keeps its own time of the last opening; five seconds back puts it beyond
  // the limit.
  HelpManager().LastOpening = now - 5000;
  TFormEx::ShowHelpTopic(2700);
  TFormEx::ShowHelpTopic = nullptr;
  EXPECT_EQ(Launches(), "[https://help.example/en/help/_organize_favorites.htm]\n");
}

class AboutTest : public ScratchHome {};

TEST_F(AboutTest, ThePortableCopySaysSoAtTheEnd) {
  EXPECT_EQ(VersionNumberText(50002003), "5.0.2.3");
  EXPECT_EQ(VersionNumberText(120310005), "12.3.10.5");
  const std::string installed = AboutText();
  EXPECT_EQ(installed.rfind("Quorvale Word Processor (version 5.0.2.3)\r", 0), 0u) << installed;
  EXPECT_TRUE(installed.ends_with("\r\r\r\r")) << installed;
  SetProgramLocation(W(root + "stick/"), W(root + "stick"), true, true);
  const std::string portable = AboutText();
  EXPECT_TRUE(portable.ends_with("\r\r\r\rPortable copy")) << portable;
}

TEST_F(AboutTest, TheFormShowsTheTextAndScalesThePictureWithTheInterfaceFont) {
  std::unique_ptr<TAboutForm> f = CreateForm<TAboutForm>(nullptr);
  TLabel* label = f->Find<TLabel>("Lbl");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(WideToUtf8(label->Caption()), AboutText());
  EXPECT_EQ(f->ClientRect().Width(), 424);
  const TRect plain = f->PictureRect();
  ASSERT_GT(plain.Width(), 0);
  EXPECT_EQ(plain.left, 10);
  TScopedMetrics metrics;
  metrics.Change([](TSystemMetrics& m) { m.InterfaceFont.Pixels = 18; });  // 150 %
  // The same form gives a new size at once: the rectangle follows the current metrics and is not
  // fixed when the form is made.
  const TRect scaled = f->PictureRect();
  // The 4 % leaves room for rounding to whole pixels; the width is then held exactly to
  // ScaleByGuiFont.
  EXPECT_NEAR(scaled.Width(), plain.Width() * 1.5, plain.Width() * 0.04);
  EXPECT_NEAR(scaled.Height(), plain.Height() * 1.5, plain.Height() * 0.04);
  EXPECT_EQ(scaled.Width(), ScaleByGuiFont(plain.Width()));
}

// The help menu's commands: the help pages through the help manager, the web pages through the
// launcher; a language pack's address is taken only when it is a web address.
TEST_F(HelpTest, HelpAndWebCommandsOpenTheirPages) {
  InstallHelp();
  HelpManager().Ticks = [this] { return now; };
  struct TCase {
    const char* Name;
    TCommandId Id;
    int Message;           // the message a pack replaced (0: none)
    const char* PackText;  // the pack's text of it
    std::string Launched;
  };
  // Pack texts that fail the address check fall back to the built-in page without a message. The
  // scheme may be in capitals, but a host is required and blanks are not allowed. In the last row
  // the lines are parted by carriage returns, and command 101123 takes the second.
  const TCase cases[] = {
      {"the help's start page", 100000, 0, nullptr, "[https://help.example/en/help/]\n"},
      // The help index names no page for the topic ids of the help menu yet.
      {"a help topic without a page", 100070, 0, nullptr, ""},
      {"technical support, a fixed address", 100090, 0, nullptr, "[https://help.example/support.htm]\n"},
      {"the home page", 101120, 0, nullptr, "[https://help.example/index.htm]\n"},
      {"the news page", 101121, 0, nullptr, "[https://help.example/news.htm]\n"},
      {"the third service", 101124, 0, nullptr, "[https://help.example/youtube.htm]\n"},
      {"the tips, a help page", 101125, 0, nullptr, "[https://help.example/en/help/quortips.htm]\n"},
      {"a pack's https address", 101121, SNewsPageAddress, "https://news.example/fr/", "[https://news.example/fr/]\n"},
      {"a pack's http address", 101120, SHomePageAddress, "HTTP://home.example", "[HTTP://home.example]\n"},
      {"a pack's address that is no web address", 101121, SNewsPageAddress, "file:///etc/passwd",
       "[https://help.example/news.htm]\n"},
      {"a pack's program", 101120, SHomePageAddress, "xterm -e sh", "[https://help.example/index.htm]\n"},
      {"a pack's address with a blank", 101120, SHomePageAddress, "https://a.example/ x",
       "[https://help.example/index.htm]\n"},
      {"a pack's address without a host", 101125, STipsPageAddress, "https:///x",
       "[https://help.example/en/help/quortips.htm]\n"},
      {"a pack's service lines", 101123, SServicePageAddresses, "https://f.example\rhttps://x.example\rjunk",
       "[https://x.example]\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int index = c.Message ? FindMessageIndex(c.Message) : -1;
    const char* english = index >= 0 ? MessageTable[index] : nullptr;
    // The table holds bare pointers. The English text goes back right after the command, before
    // the check, so a failed case cannot affect the next one.
    if (index >= 0) MessageTable[index] = c.PackText;
    now += 10000;
    ExecuteCommand(c.Id);
    if (index >= 0) MessageTable[index] = english;
    EXPECT_EQ(Launches(), c.Launched);
  }
  EXPECT_TRUE(messages.empty());
  // Without a web site nothing opens and the user is told once.
  MakerWebHost = "zex.invalid";
  // Three commands but one message: the told-once flag is shared by the home page, service and
  // support commands.
  for (TCommandId id : {101120, 101122, 100090}) ExecuteCommand(id);
  EXPECT_EQ(Launches(), "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(SNoWebSiteConfigured));
  // A fresh host drops the hooks that InstallHelp set, which would otherwise stay for later tests.
  HelpCommandHost() = THelpCommandHost{};
  TFormEx::ShowHelpTopic = nullptr;
}
