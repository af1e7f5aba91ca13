// The toolbar's language drop-down as a user meets it on a private X server, with the system's
// hunspell dictionaries (Debian's en_US and fr): the recent languages of the settings are English
// (United States), French (France) and Welsh, and the spell-check glyph stands beside the first
// two, which have a dictionary, and not beside Welsh. The menu on the screen is the one the
// headless host paints in the same home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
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
// The menu's frame and the height of an item.
constexpr int kMenuFrame = 2, kItemHeight = 22;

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

// The pixels of an item's picture column that stand out from the item's own background (read at
// its right end).
int GlyphPixels(TBitmap& menu, int item) {
  const int top = kMenuFrame + item * kItemHeight;
  const TColor background = menu.GetPixel(menu.Width() - kMenuFrame - 3, top + kItemHeight / 2) & 0xFFFFFF;
  int count = 0;
  for (int y = top + 2; y < top + kItemHeight - 2; ++y)
    for (int x = kMenuFrame + 1; x < kMenuFrame + 24; ++x) {
      const TColor c = menu.GetPixel(x, y) & 0xFFFFFF;
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF)) > 48) {
          ++count;
          break;
        }
    }
  return count;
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

  EXPECT_GT(GlyphPixels(screen, 0), 20) << "English (United States)";
  EXPECT_GT(GlyphPixels(screen, 1), 20) << "French (France)";
  EXPECT_EQ(GlyphPixels(screen, 2), 0) << "Welsh";
  ASSERT_EQ(screen.Width(), headlessMenu.Width());
  ASSERT_EQ(screen.Height(), headlessMenu.Height());
  const TRect whole{0, 0, screen.Width(), screen.Height()};
  EXPECT_LE(DifferentShare(screen, whole, headlessMenu, whole), 0.01) << "pictures kept in " << ::testing::TempDir();
}
