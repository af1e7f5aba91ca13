// A command bar under the GTK host on a private X server with a window manager, input through the
// X server: the pointer over a button draws the hot frame and, after the advanced tooltip's
// delay, maps the tooltip beside the bar; a click runs the command; the show-password button of
// the saving dialog shows both passwords. The pictures are kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "commands/Captions.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "document/CommandLinks.h"
#include "files/forms/EncPswdForOpening.h"
#include "files/forms/EncPswdForSaving.h"
#include "foundation/FormLoading.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"

namespace {

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool AllEnabled(TCommandId) { return true; }

}  // namespace

TEST(GtkCommandBar, HoverTooltipClickAndShowPassword) {
  if (!HaveTool("openbox")) {
    if (DisplayRequired()) FAIL() << "openbox is missing (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "openbox missing";
  }
  char tmpl[] = "/tmp/zex-cmdbar-XXXXXX";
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
  LoadToolbarImages(true, 1);
  const TCommandLinks saved = CommandLinks();
  CommandLinks().IsEnabled = AllEnabled;
  CommandBarLinks() = TCommandBarLinks{};
  CommandBarLinks().Caption = [](int32_t id, bool withHotKey) { return GetCommandCaption(id, withHotKey ? 3 : 2); };
  CommandBarLinks().Hint = [](int32_t id) { return GetCommandHint(id); };
  ResetExecutedCommands();

  // A window with the first toolbar's commands.
  TForm form(nullptr);
  form.SetCaption(u"Command bar");
  form.SetBounds(80, 80, 640, 160);
  auto* bar = new TCommandBar(&form);
  bar->SetParent(&form);
  bar->SetBounds(0, 0, 620, 40);
  bar->TooltipMode = 1;
  std::vector<int32_t> list;
  for (uint32_t id : DefaultCommandList(0)) list.push_back(static_cast<int32_t>(id));
  list.push_back(0);
  bar->BuildButtons(list, 0, 0, 620, 1, 0);
  bar->Show();
  form.Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return form.Visible() && host->AllWindowsDrawn() && Application().ActiveWindow() == &form; }))
      << "the window never showed";
  bar->UpdateButtonStates();

  // The pointer over the first plain button.
  TCommandBarButton* button = nullptr;
  for (TWindow* w : bar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(w); b && !b->IsArrowPart && !b->HasArrow &&
                                                       b->Command() != static_cast<int32_t>(kSeparatorCommand)) {
      button = b;
      break;
    }
  ASSERT_NE(button, nullptr);
  const WideString hint = GetCommandHint(button->Command());
  ASSERT_FALSE(hint.empty());
  TPoint centre = ScreenPoint(button, button->Width() / 2, button->Height() / 2);
  host->InjectMouseMove(centre.x - 3, centre.y);
  host->InjectMouseMove(centre.x, centre.y);
  const uint64_t entered = GetTickCount64();
  ASSERT_TRUE(PumpUntil(*host, [&] { return button->Hot; })) << "the button never became hot";
  // The hot frame on the screen.
  ASSERT_TRUE(PumpUntil(*host, [&] {
    TBitmap shot;
    TPoint corner = ScreenPoint(button, 0, button->Height() / 2);
    return host->Screenshot({corner.x, corner.y, corner.x + 1, corner.y + 1}, shot) &&
           (shot.GetPixel(0, 0) & 0xFFFFFF) == SchemeColors().HoverFrame;
  })) << "no hot frame on the screen";
  // The advanced tooltip maps beside the bar after its delay.
  ASSERT_TRUE(PumpUntil(*host, [&] { return bar->IsExtHintShownFor() && host->AllWindowsDrawn(); }))
      << "the advanced tooltip never showed";
  EXPECT_GE(GetTickCount64() - entered, 450u);
  TCommandBarExtHintWindow* tip = ExtHintWindow();
  const TPoint barOrigin = ScreenPoint(bar, 0, 0);
  EXPECT_EQ(tip->Top(), barOrigin.y + bar->Height() + 4);
  EXPECT_GE(tip->Left(), barOrigin.x + bar->Width() + 4 - 640);  // right of the bar, or left when it passes the monitor
  TBitmap picture;
  const TRect area{60, 60, std::max(form.Left() + form.Width(), tip->Left() + tip->Width()) + 20,
                   std::max(form.Top() + form.Height(), tip->Top() + tip->Height()) + 20};
  ASSERT_TRUE(host->Screenshot(area, picture));
  const std::string shot = ::testing::TempDir() + "/command-bar-tooltip.png";
  EXPECT_TRUE(picture.Canvas().SaveToPngFile(shot)) << shot;
  // The tooltip's text is drawn: dark pixels inside it.
  int64_t dark = 0;
  for (int y = tip->Top() - area.top; y < tip->Top() + tip->Height() - area.top; ++y)
    for (int x = tip->Left() - area.left; x < tip->Left() + tip->Width() - area.left; ++x)
      dark += (picture.GetPixel(x, y) & 0xFF) < 96;
  EXPECT_GT(dark, 30);

  // A click runs the command.
  host->InjectButton(1, true);
  host->InjectButton(1, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return LastExecutedCommand() == button->Command(); })) << "the click ran nothing";
  EXPECT_EQ(ExecutedCommandCount(), 1);
  form.Hide();
  if (tip) tip->Hide();

  // The saving dialog's show-password button shows both passwords.
  InstallFormLoader();
  std::unique_ptr<TEncPswdForSavingForm> f = CreateForm<TEncPswdForSavingForm>();
  TControl* show = AddShowPasswordButton(f->Edt, {f->Edt, f->Edt2});
  f->Edt->SetText(u"secret12");
  f->Edt2->SetText(u"secret12");
  f->Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return f->Visible() && host->AllWindowsDrawn() && Application().ActiveWindow() == f.get(); }))
      << "the dialog never showed";
  TPoint p = ScreenPoint(show, show->Width() / 2, show->Height() / 2);
  host->InjectMouseMove(p.x, p.y);
  host->Flush();
  host->InjectButton(1, true);
  host->InjectButton(1, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return f->Edt->PasswordChar == 0 && f->Edt2->PasswordChar == 0; }))
      << "the passwords stayed masked";
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
  TBitmap dialog;
  ASSERT_TRUE(host->Screenshot(f->BoundsRect(), dialog));
  EXPECT_TRUE(dialog.Canvas().SaveToPngFile(::testing::TempDir() + "/password-shown.png"));
  f->Hide();
  host->Flush();
  CommandLinks() = saved;
  CommandBarLinks() = TCommandBarLinks{};
  std::system(("rm -rf " + root).c_str());
}
