// The command-bar band under the GTK host on a private X server with a window manager, input
// through the X server: an extension opens when the pointer rests on its toolbar (the picture is
// kept for a look), and in customizing mode a button dragged along its toolbar moves in the
// command list, showing the move cursor and, over its own place, the not-allowed cursor. The
// program itself takes a size typed into a toolbar box of an extension.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "foundation/HexText.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/ControlDrag.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Forms.h"
#include "shell/CommandBarBand.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/XSession.h"

namespace {

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(GtkBand, ExtensionAndDraggingAButton) {
  if (!HaveTool("openbox")) {
    if (DisplayRequired()) FAIL() << "openbox is missing (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "openbox missing";
  }
  char tmpl[] = "/tmp/zex-band-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = std::string(tmpl) + "/";
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  TChild wm;
  ASSERT_TRUE(StartWindowManager(wm, xvfb.Display(), root + "openbox.log"));

  if (!SharedDrawingObjectsCreated()) CreateSharedDrawingObjects();
  InitCommandBars();
  CreateToolbarManager();
  LoadToolbarImages(true, 1);
  const TCommandLinks saved = CommandLinks();
  CommandLinks().IsEnabled = [](TCommandId) { return true; };
  CommandBarLinks() = TCommandBarLinks{};
  CommandBarLinks().Caption = [](int32_t id, bool withHotKey) { return GetCommandCaption(id, withHotKey ? 3 : 2); };
  CommandBarOptions() = TCommandBarOptions{};
  CommandBarOptions().ToolbarNames = true;
  bool customizing = false;
  CommandBarLinks().Customizing = [&customizing] { return customizing; };
  CommandBarLinks().SelectedToolbar = [] { return 1; };

  TForm form(nullptr);
  form.SetCaption(u"Band");
  form.SetBounds(40, 40, 1100, 420);
  auto* band = new TCommandBarBand(&form);
  band->SetParent(&form);
  band->BuildBars();
  band->SetBounds(0, 0, 1100, band->RowsHeight);
  band->CurrentMask = (1u << 0) | (1u << 1) | (1u << 2) | (1u << kHelpToolbar);
  band->Show();
  form.Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return form.Visible() && host->AllWindowsDrawn() && Application().ActiveWindow() == &form; }))
      << "the window never showed";
  band->LayoutBars(false);
  band->UpdateButtonStates();

  // Resting on the Edit toolbar opens its extension with the caption under it.
  TCommandBar* edit = band->Bars[1];
  TPoint rest = ScreenPoint(edit, edit->Width() / 2, edit->Height() - 8);
  host->InjectMouseMove(rest.x - 2, rest.y);
  host->InjectMouseMove(rest.x, rest.y);
  ASSERT_TRUE(PumpUntil(*host, [&] { return edit->ExtensionShown && host->AllWindowsDrawn(); }))
      << "the extension never opened";
  TCommandBarCatHintWindow* caption = CategoryHintWindow();
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->Visible());
  TBitmap picture;
  const TRect area{form.Left(), form.Top(), form.Left() + 700,
                   std::max(caption->Top() + caption->Height(), edit->Extension->Top() + edit->Extension->Height()) + 20};
  ASSERT_TRUE(host->Screenshot(area, picture));
  EXPECT_TRUE(picture.Canvas().SaveToPngFile(::testing::TempDir() + "/band-extension.png"));
  // Away from it: it closes.
  host->InjectMouseMove(form.Left() + 900, form.Top() + 380);
  ASSERT_TRUE(PumpUntil(*host, [&] { return !edit->ExtensionShown; })) << "the extension stayed open";

  // Customizing the Edit toolbar: its first button dragged past the third.
  customizing = true;
  ToolbarManager()->ActiveSettings().CommandLists[1] = std::vector<uint32_t>{3840, 3860, 3640, 3420};
  band->BuildBars();
  band->LayoutBars(false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
  auto item = [&](int32_t index) -> TCommandBarButton* {
    for (TWindow* c : edit->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && !b->IsArrowPart && b->ListIndex == index) return b;
    return nullptr;
  };
  TCommandBarButton* first = item(0);
  TCommandBarButton* third = item(2);
  ASSERT_TRUE(first && third);
  std::vector<int> cursors;
  auto note = [&] {
    if (cursors.empty() || cursors.back() != Application().ScreenCursor) cursors.push_back(Application().ScreenCursor);
  };
  const TPoint from = ScreenPoint(first, 8, 8);
  host->InjectMouseMove(from.x, from.y);
  ASSERT_TRUE(PumpUntil(*host, [&] { return first->Hot; }));
  host->InjectButton(1, true);
  host->Flush();
  // Over its own place: refused.
  for (int dx = 2; dx <= 12; dx += 2) {
    host->InjectMouseMove(from.x + dx, from.y);
    PumpUntil(*host, [&] { return ControlDragActive(); }, 1);
    note();
  }
  // After the third button: taken.
  const TPoint to = ScreenPoint(third, third->Width() - 3, 8);
  host->InjectMouseMove(to.x, to.y);
  ASSERT_TRUE(PumpUntil(*host, [&] {
    note();
    return Application().ScreenCursor == kMoveCursor;
  })) << "the move cursor never showed";
  host->InjectButton(1, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return !ControlDragActive(); }));
  EXPECT_EQ(*ToolbarManager()->ActiveSettings().CommandLists[1], (std::vector<uint32_t>{3860, 3640, 3840, 3420}));
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), crNo), cursors.end());
  EXPECT_EQ(cursors.back(), kMoveCursor);
  EXPECT_EQ(Application().ScreenCursor, crDefault);

  band->HideExtensions();
  FreeCategoryHintWindow();
  form.Hide();
  host->Flush();
  FreeToolbarManager();
  CommandBarOptions() = TCommandBarOptions{};
  CommandLinks() = saved;
  CommandBarLinks() = TCommandBarLinks{};
  std::system(("rm -rf " + root).c_str());
}

namespace {

using BandOnTheDisplay = ProgramOnDisplay;

// Whether the text of an OpenDocument file carries a character size of this many points.
bool HasFontSize(const std::string& fodt, const std::string& points) {
  return fodt.find("fo:font-size=\"" + points + "pt\"") != std::string::npos;
}

// The program with a Font toolbar whose size box stands in the fourth row, in the extension: the
// text is selected, Ctrl+Shift+P gives the box the keyboard (the extension opens without taking
// the main window's activation), "12" and Enter are typed through the X server, and the saved file
// carries 12 pt as LibreOffice reads it; the main window keeps the keyboard and the extension
// closes.
TEST_F(BandOnTheDisplay, TwelveTypedIntoTheSizeBoxOfAnExtension) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  TToolbarSettings layout;
  layout.Reset();
  layout.CommandLists[2] =
      std::vector<uint32_t>{12120, kRowBreakCommand, 12140, kRowBreakCommand, 12160, kRowBreakCommand, 212200};
  const std::string bytes = layout.SaveToBytes();
  const std::string settings = WriteFile(
      "settings.ini", "[General]\r\nRunCount=5\r\nToolbars=" +
                          BytesToHex(bytes.data(), static_cast<int32_t>(bytes.size())) + "\r\n");
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Some words here.\\par}");
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]", {}, {"-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  const std::set<std::string> windows = ScreenWindowIds(display);

  user->Chord(XK_Control_L, XK_a);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_p);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  // The extension and its caption window come up as new windows; either serves to see them go.
  TXWindow extension;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 40, 20, extension, 30))
      << "Ctrl+Shift+P opened no extension\n" << ReadWholeFile(root + "zex.log");
  EXPECT_TRUE(user->HasKeyboard(main.Id)) << "the extension took the activation";
  const std::string picture = root + "extension.ppm";
  if (SnapWindow(display, "root", picture))
    if (const char* keep = getenv("ZEX_KEEP_SCREENSHOT")) Shell("convert " + picture + " " + std::string(keep) + "-band.png");

  user->Type("12");
  user->Tap(XK_Return);
  // The keyboard goes back to the document; the extension closes once nothing holds it.
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, extension.Id); }, 30)) << "the extension stayed open";
  EXPECT_TRUE(user->HasKeyboard(main.Id)) << "the main window lost the keyboard";
  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60))
      << "Ctrl+S saved nothing\n" << ReadWholeFile(root + "zex.log");

  // The last size before the text is 24 half-points (the Normal style keeps its 10 pt).
  const std::string rtf = ReadWholeFile(doc);
  const size_t at = rtf.find("Some words here.");
  ASSERT_NE(at, std::string::npos) << rtf;
  const size_t size = rtf.rfind("\\fs", at);
  ASSERT_NE(size, std::string::npos) << rtf;
  EXPECT_EQ(rtf.substr(size, 5), "\\fs24") << rtf;
  EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(rtf[size + 5]))) << rtf;
  const std::string flat = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, flat, "OpenDocument Text Flat XML", ""}}));
  EXPECT_TRUE(HasFontSize(ReadWholeFile(flat), "12")) << "LibreOffice reads no 12 pt text:\n" << rtf;
}

}  // namespace
