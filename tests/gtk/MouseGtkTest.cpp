// Selecting with the mouse on a private X server, input sent through the server: a drag across
// two lines, a double and a triple click, each followed by Ctrl+C, put on the X clipboard exactly
// the text that the same gestures at the same points copy on the headless host; selected text
// dragged to another line moves there; a drag held below the window scrolls and selects on.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "docwindow/Clipboard.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/LongDocument.h"
#include "tests/support/MouseHands.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

std::unique_ptr<TDoc> DocWindow() {
  return ShowInDocWindow(BuildLongDocument(3), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
}

// The client point of a text position: just right of its character's left edge, mid-line.
TPoint At(TDoc& doc, int32_t par, int32_t offset) {
  return CharPoint(doc, par, offset);
}

// The gestures, each ending with Ctrl+C; what each copied.
std::vector<std::string> Gestures(THand& hand, TDoc& doc) {
  std::vector<std::string> copied;
  auto copy = [&] {
    hand.Copy();
    copied.push_back(hand.Clipboard());
  };
  // Across two lines.
  hand.Drag(At(doc, 1, 3), At(doc, 1, 120));
  copy();
  hand.Settle(800);
  // A double click: the word; a third click: the paragraph.
  const TPoint word = At(doc, 1, 40);
  hand.Click(word);
  hand.Click(word);
  copy();
  hand.Settle(800);
  hand.Click(word);
  hand.Click(word);
  hand.Click(word);
  copy();
  hand.Settle(800);
  // A word dragged to the start of its paragraph moves there: all the text shows it.
  hand.Click(word);
  hand.Click(word);
  hand.Settle(800);
  hand.Drag(word, At(doc, 1, 0));
  hand.Key(VK_CONTROL, true);
  hand.Key('A', true);
  hand.Key('A', false);
  hand.Key(VK_CONTROL, false);
  hand.Settle(100);
  copy();
  return copied;
}

}  // namespace

TEST(MouseGtk, GesturesOnTheDisplayCopyWhatTheyCopyHeadless) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags |= 1u;  // selected text may be dragged
  TXvfb xvfb;
  std::vector<std::string> onDisplay;
  int32_t scrolledTo = 0;
  bool selectedPastTheScreen = false;
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::string why;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    InstallCommandLayer();
    InstallClipboard();
    auto doc = DocWindow();
    TDocForm& form = *DocFormOf(doc.get());
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    TCommandTargetScope target(doc.get());
    TDisplayHand hand(*host, form);
    onDisplay = Gestures(hand, *doc);
    doc->UndoAll();
    hand.Settle(800);

    // Held below the window's bottom edge, the drag scrolls the view and selects on.
    const TPoint from = At(*doc, 1, 0);
    hand.Move(from);
    hand.Settle(30);
    hand.Button(true);
    hand.Settle(30);
    hand.Move(TPoint{from.x, kHeight + 30});
    EXPECT_TRUE(PumpUntil(*host, [&] { return doc->ScrollY > kHeight; })) << "no auto-scroll: " << doc->ScrollY;
    hand.Button(false);
    hand.Settle(200);
    scrolledTo = doc->ScrollY;
    if (doc->HasSelection()) {
      const TTextRange r = *doc->Selection->Active();
      TLinePos end = r.End;
      doc->SetCaret(end.Pos.Par, end.Pos.Offset, 0, 0);
      doc->UpdateCaretCoords();
      selectedPastTheScreen = doc->GetCaretRect().top > kHeight;
    }
    EXPECT_EQ(form.StateFlags & kDocCancelMask, 0u);
    CloseDocWindow(doc);
    host->Flush();
  }
  EXPECT_GT(scrolledTo, kHeight);
  EXPECT_TRUE(selectedPastTheScreen);

  THeadlessDriver driver;
  InstallCommandLayer();
  InstallClipboard();
  auto doc = DocWindow();
  driver.Pump();
  {
    TCommandTargetScope target(doc.get());
    THeadlessHand hand(driver, *doc->Form);
    const std::vector<std::string> headless = Gestures(hand, *doc);
    ASSERT_EQ(onDisplay.size(), headless.size());
    const char* names[] = {"drag across two lines", "double click", "triple click", "moved word, all copied"};
    for (size_t i = 0; i < headless.size(); ++i) {
      EXPECT_FALSE(headless[i].empty()) << names[i];
      EXPECT_EQ(onDisplay[i], headless[i]) << names[i];
    }
    // The moved word leads its paragraph now.
    ASSERT_GE(headless.size(), 4u);
    EXPECT_NE(headless[3].find("\n" + headless[1]), std::string::npos) << headless[1];
  }
  CloseDocWindow(doc);
  EditOptions.Flags = editFlags;
}
