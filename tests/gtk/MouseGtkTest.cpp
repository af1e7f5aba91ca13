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

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

std::unique_ptr<TDoc> DocWindow() {
  return ShowInDocWindow(BuildLongDocument(3), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
}

// The client point of a text position: just right of its character's left edge, mid-line.
TPoint At(TDoc& doc, int32_t par, int32_t offset) {
  return CharPoint(doc, par, offset);
}

// The hand at the window: where the pointer goes, the left button and keys, and what Ctrl+C put
// on the clipboard. The display's and the headless host's hands do the same things.
struct THand {
  virtual ~THand() = default;
  virtual void Move(TPoint client) = 0;
  virtual void Button(bool down) = 0;
  virtual void Key(uint16_t vk, bool down) = 0;
  // Lets the window handle everything sent so far (and the time pass that a hand takes).
  virtual void Settle(int ms = 150) = 0;
  virtual std::string Clipboard() = 0;
  void Click(TPoint p) {
    Move(p);
    Settle(30);
    Button(true);
    Button(false);
    Settle(30);
  }
  void Copy() {
    Key(VK_CONTROL, true);
    Key('C', true);
    Key('C', false);
    Key(VK_CONTROL, false);
    Settle(300);
  }
  // A drag in steps, as a hand moves.
  void Drag(TPoint from, TPoint to) {
    Move(from);
    Settle(30);
    Button(true);
    Settle(30);
    for (int i = 1; i <= 6; ++i) {
      Move(TPoint{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6});
      Settle(30);
    }
    Button(false);
    Settle(100);
  }
};

class TDisplayHand : public THand {
 public:
  TDisplayHand(TGtkHost& host, TWindow& form) : host_(host), form_(form) {}
  void Move(TPoint p) override { MoveTo(host_, &form_, p.x, p.y); }
  void Button(bool down) override {
    host_.InjectButton(1, down);
    host_.Flush();
  }
  void Key(uint16_t vk, bool down) override {
    host_.InjectKey(vk, down);
    host_.Flush();
  }
  void Settle(int ms) override { ::Settle(host_, ms); }
  std::string Clipboard() override {
    std::string text;
    host_.RequestClipboard("UTF8_STRING", text);
    return text;
  }

 private:
  TGtkHost& host_;
  TWindow& form_;
};

// The headless host tells a double click as the display host does: a second press of the button
// soon after the first and near it; a third press starts over.
class THeadlessHand : public THand {
 public:
  THeadlessHand(THeadlessDriver& driver, TWindow& form) : driver_(driver), form_(form) {}
  void Move(TPoint p) override {
    at_ = p;
    driver_.MouseMove(&form_, p.x, p.y);
  }
  void Button(bool down) override {
    if (!down) {
      driver_.MouseUp(&form_, at_.x, at_.y);
      return;
    }
    const uint64_t now = THeadlessDriver::Tick();
    const bool dbl =
        pressed_ && now - lastPress_ <= 400 && std::abs(at_.x - lastAt_.x) <= 5 && std::abs(at_.y - lastAt_.y) <= 5;
    pressed_ = !dbl;
    lastPress_ = now;
    lastAt_ = at_;
    driver_.MouseDown(&form_, at_.x, at_.y, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
  }
  void Key(uint16_t vk, bool down) override {
    if (down)
      driver_.KeyDown(vk);
    else
      driver_.KeyUp(vk);
  }
  void Settle(int ms) override { driver_.AdvanceClock(static_cast<uint64_t>(ms), 10); }
  std::string Clipboard() override { return WideToUtf8(ClipboardGetText()); }

 private:
  THeadlessDriver& driver_;
  TWindow& form_;
  TPoint at_{};
  bool pressed_ = false;
  uint64_t lastPress_ = 0;
  TPoint lastAt_{};
};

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
