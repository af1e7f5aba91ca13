// The toolbar's language drop-down as a user meets it on a private X server, with the system's
// hunspell dictionaries (Debian's en_US and fr): the recent languages of the settings are English
// (United States), French (France) and Welsh, and the spell-check glyph stands beside the first
// two, which have a dictionary, and not beside Welsh. The menu on the screen is the one the
// headless host paints in the same home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "commands/ToolCommands.h"
#include "controls/CommandBar.h"
#include "document/LanguageLinks.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "foundation/ConfigLinks.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Menus.h"
#include "shell/CommandBarBand.h"
#include "shell/DropDowns.h"
#include "shell/LanguageHooks.h"
#include "shell/MainForm.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/XSession.h"

namespace {

constexpr int32_t kLanguageButton = 12440;
constexpr int32_t kHistory[] = {0x0409, 0x040C, 0x0452};  // English (US), French, Welsh
// The least height of three items.
constexpr int kItemHeight = 20;

TPoint CentreIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + w->Width() / 2, b.y - a.y + w->Height() / 2};
}

TCommandBarButton* DropDownPart(TCommandBarBand& band, int32_t id) {
  TCommandBarButton* whole = nullptr;
  for (TCommandBar* bar : band.Bars) {
    if (!bar || !bar->Showing()) continue;
    for (TWindow* c : bar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Command() == id && b->Showing()) {
        if (b->IsArrowPart) return b;
        whole = b;
      }
  }
  return whole;
}

// Where the item pictures of a menu stand: the boxes of the pixels in its picture column that
// differ from the menu's background, above its first rule (the line under the recent languages).
struct TMenuGlyphs {
  std::vector<TRect> Boxes;
  int FirstRule = -1;
};
constexpr int kGutter = 28;

bool Differs(TColor a, TColor b, int by = 48) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > by) return true;
  return false;
}

TMenuGlyphs FindGlyphs(TBitmap& menu) {
  TMenuGlyphs g;
  const TColor background = menu.GetPixel(menu.Width() - 5, 4) & 0xFFFFFF;
  for (int y = 3; y < menu.Height() - 3 && g.FirstRule < 0; ++y) {
    int n = 0;
    // The rule is faint but runs the width of the menu; a line of text covers far less.
    for (int x = kGutter; x < menu.Width() - 4; ++x) n += Differs(menu.GetPixel(x, y) & 0xFFFFFF, background, 8);
    if (n > (menu.Width() - kGutter) * 3 / 4) g.FirstRule = y;
  }
  bool open = false;
  for (int y = 3; y < (g.FirstRule < 0 ? menu.Height() - 3 : g.FirstRule); ++y) {
    int left = kGutter, right = -1;
    for (int x = 3; x < kGutter; ++x)
      if (Differs(menu.GetPixel(x, y) & 0xFFFFFF, background)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (right < 0) {
      open = false;
      continue;
    }
    if (!open) g.Boxes.push_back(TRect{left, y, right + 1, y + 1});
    TRect& b = g.Boxes.back();
    b.left = std::min(b.left, left);
    b.right = std::max(b.right, right + 1);
    b.bottom = y + 1;
    open = true;
  }
  return g;
}

// The glyphs stand in the first two of the three rows above the rule, none in the third.
void ExpectGlyphsBesideTheFirstTwo(const TMenuGlyphs& g, const std::string& where) {
  ASSERT_GT(g.FirstRule, 0) << where;
  ASSERT_EQ(g.Boxes.size(), 2u) << where << ", rule at " << g.FirstRule;
  const int row = g.FirstRule / 3;
  EXPECT_LT((g.Boxes[0].top + g.Boxes[0].bottom) / 2, row) << where << ": English (United States)";
  const int second = (g.Boxes[1].top + g.Boxes[1].bottom) / 2;
  EXPECT_TRUE(second > row && second < 2 * row) << where << ": French (France) at " << second << ", rule at "
                                                << g.FirstRule;
}

class LanguageDropDownOnTheDisplay : public ProgramOnDisplay {};

}  // namespace

TEST_F(LanguageDropDownOnTheDisplay, TheSpellCheckGlyphMarksLanguagesWithADictionary) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  for (const char* dic : {"/usr/share/hunspell/en_US.dic", "/usr/share/hunspell/fr_FR.dic"})
    if (access(dic, R_OK) != 0) {
      if (DisplayRequired()) FAIL() << dic << " is missing (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << dic << " missing";
    }
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Words.\\par}");
  std::string settings = "[General]\r\nRunCount=5\r\n[LangHistory]\r\nCount=3\r\n";
  for (int i = 0; i < 3; ++i) settings += std::string(1, static_cast<char>('A' + i)) + "=" + std::to_string(kHistory[i]) + "\r\n";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]", {}, {"-dss", "-sfn", WriteFile("settings.ini", settings)});
  if (HasFatalFailure() || IsSkipped()) return;

  // Without a display, in the same home: where the button's arrow is, and the menu it drops with
  // the language tools wired as the program wires them.
  TPoint arrow{-1, -1};
  TBitmap headlessMenu;
  const TLanguageLinks savedLinks = LanguageLinks();
  const TProofingHost savedHost = ProofingHost();
  LookWithoutADisplay(root, main.W, main.H, doc, [&](THeadlessMainWindow& headless, bool) {
    TForm* form = headless.Form();
    if (TCommandBarButton* b = DropDownPart(*static_cast<TMainForm2*>(form)->Band(), kLanguageButton))
      arrow = CentreIn(b, form);
    FreeSpellcheckManager();
    InstallLanguageHooks();
    TList& history = LangManager()->History;
    history.Clear();
    for (int32_t id : kHistory) history.Add(static_cast<TListItem>(id));
    DropDownMenus()->FillingCommand = kLanguageButton;
    headless.Driver().AddStep([&](THeadlessDriver& d, TWindow*) {
      if (!OpenMenuWindows().empty()) headlessMenu.AssignBitmap(*OpenMenuWindows().front()->Buffer());
      d.PressKey(VK_ESCAPE);
    });
    DropDownMenus()->MenuOf(kLanguageButton)->Popup(0, 0);
    history.Clear();
    FreeSpellcheckManager();
  });
  LanguageLinks() = savedLinks;
  ProofingHost() = savedHost;
  ConfigLinks().SaveSpellcheckSettings = nullptr;
  LexiconWritesHeld = nullptr;
  ASSERT_GE(arrow.x, 0) << "no language button in the default toolbars";
  ASSERT_GT(headlessMenu.Height(), 3 * kItemHeight) << "the headless host showed no language menu";

  const std::set<std::string> before = ScreenWindowIds(display);
  user->Click(main.X + arrow.x, main.Y + arrow.y);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, before, 100, 3 * kItemHeight, menu, 30))
      << "the language button showed no menu\n" << ReadWholeFile(root + "zex.log");
  usleep(300000);
  TBitmap screen;
  ASSERT_TRUE(WindowPicture(display, menu.Id, root + "menu.ppm", screen));
  screen.Canvas().SaveToPngFile(::testing::TempDir() + "/language-menu-screen.png");
  headlessMenu.Canvas().SaveToPngFile(::testing::TempDir() + "/language-menu-headless.png");
  user->Tap(XK_Escape);

  const TMenuGlyphs onScreen = FindGlyphs(screen), headless = FindGlyphs(headlessMenu);
  ExpectGlyphsBesideTheFirstTwo(onScreen, "on the screen");
  ExpectGlyphsBesideTheFirstTwo(headless, "without a display");
  if (onScreen.Boxes.size() != 2 || headless.Boxes.size() != 2) return;
  // Each glyph is the one the headless host paints.
  for (size_t i = 0; i < 2; ++i) {
    const TRect& a = onScreen.Boxes[i];
    const TRect& b = headless.Boxes[i];
    ASSERT_EQ(a.Width(), b.Width()) << i;
    ASSERT_EQ(a.Height(), b.Height()) << i;
    EXPECT_LE(DifferentShare(screen, a, headlessMenu, b), 0.01) << i << ": pictures kept in " << ::testing::TempDir();
  }
}
