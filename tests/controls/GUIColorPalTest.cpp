// The interface colour palette on a small form: the light and dark sides remember their colours,
// the sliders' ranges and positions, a change reaching the interface once the user pauses (also
// when the pop-up closes or goes away first), the swatches' and the combo's pictures, and the
// pop-up's placement, keys and focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/GUIColorPal.h"
#include "controls/SchemeColors.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace {

// Runs the palette's combo box on a real form under a headless driver that supplies keys, mouse
// and clock. The tests read and write one shared value, the current mode's interface colour,
// through this reference. A choice in the pop-up shows in that value as soon as messages are
// pumped, while the fixture's two counters rise only when the palette applies it, so the tests
// check the colour first and then advance the clock. A test that needs a certain starting colour
// sets it before it opens the pop-up or calls UpdatePalette.
uint32_t& Current() { return CurrentColorMode().InterfaceColor; }

class GUIColorPalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The colour settings and the configuration links outlive a test, so both are put back here
    // and in TearDown; otherwise one test's colours would be the next one's starting point.
    ResetColorSettings();
    ConfigLinks().RefreshToolbars = [this] {
      ++applied;
      appliedColors.push_back(Current());
    };
    form.SetBounds(100, 100, 400, 300);
    other = new TButton(&form);
    other->SetParent(&form);
    other->SetBounds(200, 10, 80, 24);
    combo = new TGUIColorPalComboBox(&form);
    combo->SetParent(&form);
    // The placement test counts on this top of 10 and height of 22 when it works out where the
    // pop-up must open.
    combo->SetBounds(10, 10, 120, 22);
    combo->Palette()->OnChange = [this](TObject*) { ++changes; };
    form.Show();
    driver.Pump();
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture and must go first: members are destroyed in reverse
    // order, so appliedColors is gone before the form and its palette are.
    ConfigLinks().RefreshToolbars = nullptr;
    ResetColorSettings();
  }
  // Both accessors go through combo, so neither may be used between deleting the combo box and
  // creating the next one.
  TGUIColorPal& Pal() { return *combo->Palette(); }
  TGUIColorPalForm& Popup() { return *combo->PopupForm(); }
  // The combo box takes the focus before it opens, and the pump lets the pop-up finish showing.
  // Colours set beforehand are the ones the palette opens with.
  void Drop() {
    combo->SetFocus();
    combo->SetDroppedDown(true);
    driver.Pump();
  }
  // Clicks a control of the pop-up as the user does.
  void ClickOn(TWindow* w) {
    driver.Click(w);
    driver.Pump();
  }
  // Reads the top-level window's buffer, which holds what was last painted, after turning the
  // control's own coordinates into that window's. Callers therefore update or pump first, or they
  // would see an older picture.
  uint32_t Pixel(TWindow* w, int x, int y) {
    TBitmap* b = w->TopLevelWindow()->Buffer();
    const TPoint o = w->ClientToTopLevel({x, y});
    return b->GetPixel(o.x, o.y);
  }

  // Declared before the form so that it is built first and destroyed last; the form and its
  // controls need it for their whole life.
  THeadlessDriver driver;
  TForm form{nullptr};
  TButton* other = nullptr;
  TGUIColorPalComboBox* combo = nullptr;
  int applied = 0, changes = 0;
  std::vector<uint32_t> appliedColors;
};

TEST_F(GUIColorPalTest, LightAndDarkRestoreTheColourLastChosenOnEachSide) {
  Drop();
  ASSERT_TRUE(Popup().Visible());
  TGUIColorPal& pal = Pal();
  struct TStep {
    const char* What;
    TWindow* Target;
    uint32_t Color;
  } steps[] = {
      {"dark before any choice is black", pal.DarkButton(), 0x000000},
      {"light before any choice is white", pal.LightButton(), 0xFFFFFF},
      {"a light swatch", pal.LightSwatch(2), 0xD0FFD0},
      {"dark still black", pal.DarkButton(), 0x000000},
      {"a dark swatch", pal.DarkSwatch(3), 0x202040},
      {"light gives the light swatch back", pal.LightButton(), 0xD0FFD0},
      {"dark gives the dark swatch back", pal.DarkButton(), 0x202040},
      {"a light swatch from the dark side", pal.LightSwatch(5), 0xFFFFB0},
      {"dark once more", pal.DarkButton(), 0x202040},
  };
  // The steps form one sequence: what Dark or Light brings back depends on the swatches clicked in
  // earlier rows, so reordering them changes the expected colours.
  for (const TStep& s : steps) {
    ClickOn(s.Target);
    EXPECT_EQ(Current(), s.Color) << s.What;
    const bool dark = IsDarkColour(s.Color);
    EXPECT_EQ(pal.DarkButton()->Checked(), dark) << s.What;
    EXPECT_EQ(pal.LightButton()->Checked(), !dark) << s.What;
  }
  // A slider movement on the dark side is what Dark brings back later.
  pal.Slider(0)->SetFocus();
  driver.PressKey(VK_UP);  // up raises red: 0x40 to 0x41
  driver.Pump();
  // Red is the lowest byte of a colour, green the middle and blue the highest, so one step of red
  // turns 0x202040 into 0x202041.
  EXPECT_EQ(Current(), 0x202041u);
  ClickOn(pal.LightButton());
  EXPECT_EQ(Current(), 0xFFFFB0u);
  ClickOn(pal.DarkButton());
  EXPECT_EQ(Current(), 0x202041u);
  EXPECT_TRUE(Popup().Visible()) << "choosing keeps the pop-up open";
}

TEST_F(GUIColorPalTest, SliderRangesAndPositionsFollowTheColour) {
  struct TCase {
    uint32_t Color;
    bool Dark;
    int32_t Min, Max, Frequency;
    // A position is the channel's value negated and held within Min and Max, which puts bright
    // values at the top of a vertical bar. For 0x483048 red is 0x48, or 72, giving -72, and green
    // is 0x30, or 48, giving -48. Black's 0 lies beyond the dark range and stops at -32.
    int32_t Positions[3];  // red, green, blue
  } cases[] = {
      {0xFFFFFF, false, -255, -160, 6, {-255, -255, -255}},
      {0xA0FFFF, false, -255, -160, 6, {-255, -255, -160}},
      {0xC0C0C0, false, -255, -160, 6, {-192, -192, -192}},
      // Light but darker than the sliders reach: they stop at their bottom.
      {0x808080, false, -255, -160, 6, {-160, -160, -160}},
      {0x505050, true, -80, -32, 3, {-80, -80, -80}},
      {0x483048, true, -80, -32, 3, {-72, -48, -72}},
      {0x202040, true, -80, -32, 3, {-64, -32, -32}},
      {0x000000, true, -80, -32, 3, {-32, -32, -32}},
  };
  TGUIColorPal& pal = Pal();
  for (const TCase& c : cases) {
    Current() = c.Color;
    // The colour was written behind the palette's back, so it has to be told to read it again. The
    // pop-up need not be open for this.
    pal.UpdatePalette();
    const std::string what = "colour " + std::to_string(c.Color);
    EXPECT_EQ(pal.DarkButton()->Checked(), c.Dark) << what;
    for (int k = 0; k < 3; ++k) {
      TGUITrackBar* bar = pal.Slider(k);
      EXPECT_EQ(bar->Orientation, trVertical) << what;
      EXPECT_EQ(bar->Min, c.Min) << what;
      EXPECT_EQ(bar->Max, c.Max) << what;
      EXPECT_EQ(bar->Frequency, c.Frequency) << what;
      EXPECT_EQ(bar->Position(), c.Positions[k]) << what << " channel " << k;
    }
    // Reading in a colour also records it as the last one of its side, just as a click on a swatch
    // does.
    EXPECT_EQ(IsDarkColour(c.Color) ? pal.LastDarkColor() : pal.LastLightColor(), c.Color) << what;
    // Bringing the sliders in line is no change of the user's.
    EXPECT_FALSE(pal.Pending()) << what;
    // A slider held at its limit must not write that limit back: 0x808080 puts the bars at -160,
    // yet the colour stays 0x808080 and does not become 0xA0A0A0.
    EXPECT_EQ(Current(), c.Color) << what;
  }
}

TEST_F(GUIColorPalTest, SlidersMoveTheirChannelUpwardsAndByMouse) {
  Current() = 0xC0C0C0;
  Drop();
  TGUIColorPal& pal = Pal();
  struct TStep {
    const char* What;
    int Channel;
    uint16_t Key;  // 0: a click at the slider's top
    uint32_t Color;
  } steps[] = {
      {"up raises red", 0, VK_UP, 0xC0C0C1},
      {"down lowers green", 1, VK_DOWN, 0xC0BFC1},
      {"page up raises blue by a tick", 2, VK_PRIOR, 0xC6BFC1},
      {"end goes to the bottom", 2, VK_END, 0xA0BFC1},
      {"home goes to the top", 1, VK_HOME, 0xA0FFC1},
      {"the slider's top is the brightest", 0, 0, 0xA0FFFF},
  };
  // Each step starts from the colour the one before left. Page up moves blue by the light range's
  // tick of 6, from 0xC0 to 0xC6, and End takes it to the range's lowest value, 160 or 0xA0.
  for (const TStep& s : steps) {
    TGUITrackBar* bar = pal.Slider(s.Channel);
    if (s.Key) {
      bar->SetFocus();
      driver.PressKey(s.Key);
    } else {
      // One pixel below the top edge, at mid-width, is close enough to the end of the bar to give
      // the full 0xFF.
      driver.MouseDown(bar, bar->Width() / 2, 1);
      driver.MouseUp(bar, bar->Width() / 2, 1);
    }
    driver.Pump();
    EXPECT_EQ(Current(), s.Color) << s.What;
    EXPECT_TRUE(pal.Pending()) << s.What;
    EXPECT_NE(pal.LastSliderTick(), 0u) << s.What;
  }
  EXPECT_TRUE(Popup().Visible());
}

TEST_F(GUIColorPalTest, ClickingTheCurrentSwatchOrSideAppliesNothing) {
  Drop();
  TGUIColorPal& pal = Pal();
  ClickOn(pal.LightSwatch(0));  // white, the current colour
  ClickOn(pal.LightButton());   // already checked
  driver.AdvanceClock(500);
  EXPECT_FALSE(pal.Pending());
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(changes, 0);
  // Another swatch is applied on the timer's next tick (no slider waits), once.
  ClickOn(pal.LightSwatch(4));
  EXPECT_TRUE(pal.Pending());
  EXPECT_EQ(applied, 0);
  driver.AdvanceClock(20);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(appliedColors.back(), 0xD0D0FFu);
  // This swatch is now the current colour, so a second click leaves both counters at one however
  // long the clock runs.
  ClickOn(pal.LightSwatch(4));
  driver.AdvanceClock(500);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(GUIColorPalTest, SliderChangesReachTheInterfaceOnce200MsAfterTheLastMovement) {
  Current() = 0xC0C0C0;
  Drop();
  TGUIColorPal& pal = Pal();
  pal.Slider(0)->SetFocus();
  // A drag of ten steps, 50 ms apart: nothing is applied while it goes on.
  for (int i = 0; i < 10; ++i) {
    // Each step restarts the wait. Ten steps raise red from 0xC0 to 0xCA, and the 500 ms they take
    // together would be long enough to apply if the wait ran from the first one.
    driver.PressKey(VK_UP);
    driver.AdvanceClock(50);
  }
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(Current(), 0xC0C0CAu);
  // The loop's last pass already let 50 ms go by, so 140 more makes 190. The 30 that follow make
  // 220, past the 200 ms wait.
  driver.AdvanceClock(140);
  EXPECT_EQ(applied, 0) << "190 ms after the last step";
  driver.AdvanceClock(30);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(appliedColors.back(), 0xC0C0CAu);
  EXPECT_FALSE(pal.Pending());
  // The change was applied once and nothing is pending, so a further second must not apply it
  // again.
  driver.AdvanceClock(1000);
  EXPECT_EQ(applied, 1);
}

TEST_F(GUIColorPalTest, ClosingWithin200MsOfASliderMovementStillApplies) {
  enum TClose { byEscape, byFocusElsewhere, byClickElsewhere, byDestroying };
  struct TCase {
    const char* What;
    TClose How;
  } cases[] = {
      {"Escape", byEscape},
      {"the focus going to another control", byFocusElsewhere},
      {"a click on the form", byClickElsewhere},
      {"the combo box going away", byDestroying},
  };
  for (const TCase& c : cases) {
    // The cases share one fixture, so the counters and the colour start afresh each time, and the
    // colour is set before the pop-up opens on it.
    applied = changes = 0;
    Current() = 0xC0C0C0;
    Drop();
    ASSERT_TRUE(Popup().Visible()) << c.What;
    Pal().Slider(1)->SetFocus();
    driver.PressKey(VK_UP);
    driver.Pump();
    driver.AdvanceClock(50);
    switch (c.How) {
      case byEscape:
        driver.PressKey(VK_ESCAPE);
        break;
      case byFocusElsewhere:
        other->SetFocus();
        break;
      case byClickElsewhere:
        // This point lies on bare form, clear of both the combo box and the button, so only the
        // click itself can close the pop-up.
        driver.MouseDown(&form, 300, 200);
        driver.MouseUp(&form, 300, 200);
        break;
      case byDestroying:
        delete combo;
        combo = nullptr;
        break;
    }
    driver.Pump();
    EXPECT_EQ(Current(), 0xC0C1C0u) << c.What;
    if (c.How == byDestroying) {
      // Applied as the palette went, with the colour the user saw.
      EXPECT_EQ(applied, 1) << c.What;
      EXPECT_EQ(changes, 1) << c.What;
      // A new combo box with the same bounds and handler lets a later case run. The checks below
      // the switch are skipped because they expect a change that is still waiting.
      combo = new TGUIColorPalComboBox(&form);
      combo->SetParent(&form);
      combo->SetBounds(10, 10, 120, 22);
      combo->Palette()->OnChange = [this](TObject*) { ++changes; };
      continue;
    }
    EXPECT_FALSE(Popup().Visible()) << c.What;
    // Closing does not apply the change at once; the wait goes on with the pop-up hidden, and the
    // 200 ms added next complete it.
    EXPECT_EQ(applied, 0) << c.What;
    driver.AdvanceClock(200);
    EXPECT_EQ(applied, 1) << c.What;
    EXPECT_EQ(changes, 1) << c.What;
  }
}

TEST_F(GUIColorPalTest, EscapeGivesTheFocusBackAndTabStaysInsideThePopup) {
  Drop();
  TGUIColorPal& pal = Pal();
  ASSERT_TRUE(Popup().Visible());
  EXPECT_TRUE(pal.LightButton()->Focused()) << "the checked side takes the focus";
  // Tab walks the pop-up's controls; clicks on its swatches keep it open.
  driver.PressKey(VK_TAB);
  driver.Pump();
  TWindow* focused = Application().Focused();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(Popup().IsAncestorOf(focused));
  EXPECT_TRUE(Popup().Visible());
  ClickOn(pal.DarkSwatch(0));
  EXPECT_TRUE(Popup().Visible());
  // Escape from a slider and from a radio button.
  for (TWindow* w : {static_cast<TWindow*>(pal.Slider(2)), static_cast<TWindow*>(pal.DarkButton())}) {
    // The first pass ends with Escape closing the pop-up, so the second has to open it again
    // before a control in it can take the focus.
    if (!Popup().Visible()) Drop();
    w->SetFocus();
    ASSERT_TRUE(w->Focused());
    driver.PressKey(VK_ESCAPE);
    driver.Pump();
    EXPECT_FALSE(Popup().Visible());
    EXPECT_TRUE(combo->Focused());
  }
  // A click on the combo closes the open pop-up and leaves it closed.
  Drop();
  ASSERT_TRUE(Popup().Visible());
  // The press alone could close the pop-up by moving the focus, so this checks that the same click
  // does not then open it again.
  driver.Click(combo);
  driver.Pump();
  EXPECT_FALSE(Popup().Visible());
  driver.Click(combo);
  driver.Pump();
  EXPECT_TRUE(Popup().Visible()) << "the next click opens it";
}

TEST_F(GUIColorPalTest, AComboNearTheBottomOfTheWorkAreaOpensThePaletteAboveItself) {
  driver.SetWorkArea({0, 0, 1000, 700});
  // The size is taken before the pop-up is first shown, so the rows can be built around the exact
  // height at which it stops fitting.
  const int h = Popup().Height(), w = Popup().Width();
  struct TCase {
    const char* What;
    int FormLeft, FormTop;
    bool Above;
  } cases[] = {
      {"room below", 100, 100, false},
      {"just room below", 100, 700 - 10 - 22 - h, false},
      {"one pixel short below", 100, 700 - 10 - 22 - h + 1, true},
      {"at the bottom", 100, 640, true},
      {"at the right edge", 990, 100, false},
  };
  for (const TCase& c : cases) {
    form.SetBounds(c.FormLeft, c.FormTop, 400, 300);
    Drop();
    ASSERT_TRUE(Popup().Visible()) << c.What;
    const int comboTop = c.FormTop + 10, comboBottom = comboTop + 22;
    // The combo box's bottom is FormTop + 32. With FormTop at 700 - 32 - h the pop-up ends exactly
    // at 700 and still opens below; one pixel lower it goes above, its bottom on the combo box's
    // top.
    EXPECT_EQ(Popup().Top(), c.Above ? comboTop - h : comboBottom) << c.What;
    // With the form at 990 the combo box starts at 1000, the work area's right edge, so the pop-up
    // is moved left to 1000 - w.
    EXPECT_EQ(Popup().Left(), std::min(c.FormLeft + 10, 1000 - w)) << c.What;
    driver.PressKey(VK_ESCAPE);
    driver.Pump();
  }
}

TEST_F(GUIColorPalTest, SwatchesShowTheBarColourWithTheirFrames) {
  Current() = 0x483048;
  Drop();
  TGUIColorPal& pal = Pal();
  driver.MouseMove(pal.LightSwatch(1), 5, 5);
  driver.Pump();
  ASSERT_TRUE(pal.LightSwatch(1)->Hover);
  struct TCase {
    const char* What;
    TWindow* Box;
    uint32_t Fill;
    uint32_t Frame;
    int Frames;
  } cases[] = {
      {"the current dark swatch", pal.DarkSwatch(1), BackgroundForBase(0x483048), 0x0000FF, 4},
      {"another dark swatch", pal.DarkSwatch(0), BackgroundForBase(0x505050), 0xF0F0F0, 1},
      {"a light swatch", pal.LightSwatch(0), 0xFFFFFF, 0xA0A0A0, 1},
      {"the swatch under the mouse", pal.LightSwatch(1), 0xFFD0D0, 0x0000FF, 1},
      {"the preview", pal.Preview(), BackgroundForBase(0x483048), 0xF0F0F0, 1},
  };
  Popup().Update();
  for (const TCase& c : cases) {
    // Walks in from the left edge at mid-height. The current swatch has four frame pixels, 0 to 3,
    // and pixel 4 must already be the fill, which fixes the frame's thickness and not only its
    // colour.
    for (int i = 0; i < c.Frames; ++i) EXPECT_EQ(Pixel(c.Box, i, c.Box->Height() / 2), c.Frame) << c.What << " frame " << i;
    EXPECT_EQ(Pixel(c.Box, c.Frames, c.Box->Height() / 2), c.Fill) << c.What;
    EXPECT_EQ(Pixel(c.Box, c.Box->Width() / 2, c.Box->Height() / 2), c.Fill) << c.What;
  }
  EXPECT_TRUE(Popup().SavePng(::testing::TempDir() + "/gui-color-pal-headless.png"));
  // The mouse leaving takes the mark off.
  driver.MouseMove(pal.LightSwatch(3), 5, 5);
  driver.Pump();
  EXPECT_FALSE(pal.LightSwatch(1)->Hover);
  EXPECT_EQ(Pixel(pal.LightSwatch(1), 0, 5), 0xA0A0A0u);
  // Nothing stays marked once the pop-up closes.
  ASSERT_TRUE(pal.LightSwatch(3)->Hover);
  // The mouse still rests on the third light swatch here, so closing has to clear the mark without
  // any mouse movement.
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  EXPECT_FALSE(Popup().Visible());
  EXPECT_FALSE(pal.LightSwatch(3)->Hover);
}

TEST_F(GUIColorPalTest, TheComboFaceShowsTheColourAsTheBarsDo) {
  for (uint32_t color : {0xFFFFB0u, 0x202040u}) {
    Current() = color;
    // Setting the colour directly repaints nothing, so the combo box is invalidated and the form
    // updated before the buffer is read.
    combo->Invalidate();
    form.Update();
    const int x = combo->Width() / 3, y = combo->Height() / 2;
    EXPECT_EQ(Pixel(combo, x, y), BackgroundForBase(color)) << color;
  }
}

}  // namespace
