// The right and middle buttons and the link tip on a private X server, input sent through the
// server: a right click on a misspelled word opens the spell menu below the word's line and a
// suggestion chosen with the right button replaces the word; the menu key opens the menu at the
// caret; the middle button held below its press scrolls the view until it is released; the
// pointer resting on a link shows its tip.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <memory>
#include <string>

#include "commands/Command.h"
#include "commands/ItemHandlers.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "docwindow/ContextMenus.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "language/SpellcheckManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocText.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GtkInProcess.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

TPoint At(TDoc& doc, int32_t par, int32_t offset) {
  return CharPoint(doc, par, offset, 2);
}

std::string ParText(TDoc& doc, int32_t par) {
  WideString text;
  doc.GetText(TTextRange{TLinePos{TTextPos{par, 0}, 0, 0}, TLinePos{TTextPos{par, doc.ParLength(par) - 1}, 0, 0}}, 0,
              text);
  return WideToUtf8(text);
}

}  // namespace

TEST(ContextMenuGtk, RightClickSpellMenuMenuKeyMiddlePanAndLinkTip) {
  TXvfb xvfb;
  __lsan::ScopedDisabler noLeakChecks;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  InstallCommandLayer();
  InstallItemHandlers();
  SpellcheckManager().Misspellings = {{u"teh", {u"the", u"ten"}}};
  std::string dump;
  for (int i = 0; i < 60; ++i)
    dump += "par " + std::to_string(i + 2) + " \"filler line " + std::to_string(i) + "\"{containerbreak}\n";
  auto doc = ShowInDocWindow(
      BuildDoc("par 0 \"say teh word\"{containerbreak}\n"
               "par 1 \"go \"{field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example/\\\"\"}\"site\"{field> #0 kind 0 "
               "type 88}\" now\"{containerbreak}\n" +
                   dump,
               true),
      TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
  TDocForm& form = *DocFormOf(doc.get());
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
  TCommandTargetScope target(doc.get());
  const std::string shots = ::testing::TempDir();

  // The spell menu: below the word's line; the first suggestion chosen with the right button.
  const TPoint word = At(*doc, 0, 5);
  const int32_t lineBottom = ScreenPoint(&form, 0, word.y).y + doc->CaretHeight / 2;
  TRect menuRect{};
  bool chose = false;
  host->BeforeWait = [&] {
    if (!MenuIsOpen() || chose || !host->AllWindowsDrawn()) return;
    TWindow* popup = OpenMenuWindows().front();
    menuRect = popup->BoundsRect();
    TBitmap shot;
    if (host->Screenshot(TRect{kLeft, kTop, kLeft + kWidth, menuRect.bottom + 10}, shot))
      shot.Canvas().SaveToPngFile(shots + "/spell-menu.png");
    chose = true;
    host->InjectMouseMove(menuRect.left + 30, menuRect.top + 12);
    host->InjectButton(3, true);
    host->InjectButton(3, false);
  };
  MoveTo(*host, &form, word.x, word.y);
  Settle(*host, 100);
  host->InjectButton(3, true);
  host->InjectButton(3, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return chose && !MenuIsOpen(); })) << "the spell menu did not open and close";
  EXPECT_GE(menuRect.top, lineBottom) << "the menu covers the word's line";
  EXPECT_TRUE(PumpUntil(*host, [&] { return ParText(*doc, 0) == "say the word"; }, 5)) << ParText(*doc, 0);

  // The menu key: the combined menu below the caret's line, closed with Esc.
  doc->SetCaret(0, 2, 0, 0);
  Settle(*host, 100);
  const int32_t caretBottom = ScreenPoint(&form, 0, doc->CaretWindowPos().y + doc->CaretHeight).y;
  bool keyMenu = false;
  host->BeforeWait = [&] {
    if (!MenuIsOpen() || keyMenu || !host->AllWindowsDrawn()) return;
    keyMenu = true;
    menuRect = OpenMenuWindows().front()->BoundsRect();
    host->InjectKey(VK_ESCAPE, true);
    host->InjectKey(VK_ESCAPE, false);
  };
  host->InjectKey(VK_APPS, true);
  host->InjectKey(VK_APPS, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return keyMenu && !MenuIsOpen(); })) << "the menu key opened no menu";
  EXPECT_GE(menuRect.top, caretBottom);
  host->BeforeWait = nullptr;

  // The middle button held 40 pixels below its press scrolls down while the origin shows.
  bool timer = false;
  ContextMenuServices().PanTimer = [&timer](bool on) { timer = on; };
  const TPoint press{kWidth / 2, kHeight / 2};
  MoveTo(*host, &form, press.x, press.y);
  Settle(*host, 100);
  host->InjectButton(2, true);
  ASSERT_TRUE(PumpUntil(*host, [&] { return (form.StateFlags & dfMiddlePanning) != 0; }, 5));
  MoveTo(*host, &form, press.x, press.y + 40);
  const int32_t before = doc->ScrollY;
  EXPECT_TRUE(PumpUntil(*host, [&] {
    if (timer) MiddleButtonPanStep(form);
    return doc->ScrollY >= before + 20;
  })) << doc->ScrollY;
  {
    TBitmap shot;
    if (host->Screenshot(TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight}, shot)) shot.Canvas().SaveToPngFile(shots + "/pan.png");
  }
  host->InjectButton(2, false);
  EXPECT_TRUE(PumpUntil(*host, [&] { return (form.StateFlags & dfMiddlePanning) == 0; }, 5));
  const int32_t after = doc->ScrollY;
  Settle(*host, 200);
  EXPECT_EQ(doc->ScrollY, after);
  ContextMenuServices().PanTimer = nullptr;

  // Resting on the link shows its target.
  doc->ScrollTo(TPoint{doc->ScrollX, 0});
  Settle(*host, 200);
  const TPoint link = At(*doc, 1, 5);
  MoveTo(*host, &form, link.x, link.y);
  EXPECT_TRUE(PumpUntil(*host, [&] { return ShownHint() != nullptr; }, 10)) << "no tip";
  THintInfo info;
  TMessage ask{CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info), 0};
  form.CMHintShow(ask);
  EXPECT_EQ(ask.Result, 0);
  EXPECT_NE(WideToUtf8(info.HintStr).find("http://a.example/"), std::string::npos) << WideToUtf8(info.HintStr);
  if (THintWindow* tip = ShownHint()) {
    TBitmap shot;
    TRect r = tip->BoundsRect();
    if (host->Screenshot(TRect{kLeft, kTop, std::max(r.right, kLeft + 300), r.bottom + 5}, shot))
      shot.Canvas().SaveToPngFile(shots + "/link-tip.png");
  }
  CloseDocWindow(doc);
}
