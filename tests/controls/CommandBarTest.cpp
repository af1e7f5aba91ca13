// Command bars: the layout of command lists into rows, the colouring of button pixels, the state
// refresh from the command layer, the mouse (hot frame, press, click) and the advanced tooltip on
// the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/RichViewer.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Hints.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Sets up a command bar on a headless form with fixed metrics, so that positions and pixels can be
// compared with literal numbers. The command layer is replaced by FakeEnabled and FakeState, which
// answer from two maps, and captions and hints come from lambdas in CommandBarLinks. Those links,
// the options and the metrics are process-wide, so they must be in place before buttons are built
// and put back afterwards. Pixel colouring and tooltip placement are also checked as plain
// functions with tables of cases. The last test does its own setup, for a screen of double
// density.
constexpr TToolbarMetrics kMetrics{24, 30, 2, 11, 9, 6};

// What the fake command layer answers.
std::map<int32_t, bool> gEnabled;
// Both maps hold just the exceptions; the fixture empties them before each test.
std::map<int32_t, int32_t> gStates;
bool FakeEnabled(TCommandId id) {
  // A command that is not in the map counts as enabled. The lookup uses find because operator[]
  // would insert false and disable the command from then on.
  auto it = gEnabled.find(id);
  return it == gEnabled.end() || it->second;
}
int32_t FakeState(TCommandId id) {
  auto it = gStates.find(id);
  // Without an entry the state is 0, a plain button that is neither checked nor mixed.
  return it == gStates.end() ? 0 : it->second;
}

class CommandBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared objects outlive a single test, so they are created once and later tests find them
    // there.
    if (!SharedDrawingObjectsCreated()) CreateSharedDrawingObjects();
    // Must come before a bar is built, because the widths and gaps of its buttons follow from the
    // metrics.
    SetToolbarMetrics(kMetrics);
    ComputeToolbarScheme();
    // A copy taken before the fakes go in, so that TearDown can give back whatever was installed.
    saved_ = CommandLinks();
    CommandLinks().IsEnabled = FakeEnabled;
    CommandLinks().GetState = FakeState;
    gEnabled.clear();
    gStates.clear();
    // Starts from empty links, so that no handler of an earlier test answers; the two that the
    // tests need are set next.
    CommandBarLinks() = TCommandBarLinks{};
    CommandBarLinks().Caption = [](int32_t id, bool hotKey) {
      // Command 3640 becomes "Command 3640 (Ctrl+K)" or "Command 3640", so a test can see from the
      // text whether the hot key was asked for.
      return WideString(u"Command ") + IntToStrW(id) + (hotKey ? u" (Ctrl+K)" : u"");
    };
    CommandBarLinks().Hint = [](int32_t id) { return WideString(u"The hint of command ") + IntToStrW(id) + u"."; };
    CommandBarOptions() = TCommandBarOptions{};
    ResetExecutedCommands();
    form.SetBounds(100, 100, 600, 300);
    form.Show();
    bar = new TCommandBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(10, 20, 400, 40);
    bar->Show();
  }
  void TearDown() override {
    CommandLinks() = saved_;
    // Tests install lambdas that capture their locals by reference, and these must not be called
    // once the test body has returned.
    CommandBarLinks() = TCommandBarLinks{};
    // The tooltip window is shared between tests and may not exist yet, hence the null check.
    if (TCommandBarExtHintWindow* w = ExtHintWindow()) w->Hide();
  }
  std::vector<TCommandBarButton*> Buttons(TCommandBar* b = nullptr) {
    std::vector<TCommandBarButton*> out;
    // Keeps the order of the children, which is the order of building; the expected tables rely on
    // it. Without an argument it reads the fixture's bar.
    for (TWindow* c : (b ? b : bar)->Children())
      if (auto* button = dynamic_cast<TCommandBarButton*>(c)) out.push_back(button);
    return out;
  }
  TCommandBarButton* ButtonOf(int32_t id) {
    // An arrow part carries the same command as its split button, so it is skipped here and
    // reached through Partner. The result is null when the bar has no such command.
    for (TCommandBarButton* b : Buttons())
      if (b->Command() == id && !b->IsArrowPart) return b;
    return nullptr;
  }
  // A pixel of the form's picture at a point of a control.
  TColor PixelAt(TWindow* w, int x, int y) {
    // The form's buffer holds the picture of its controls too, so a control's point is first moved
    // to form coordinates.
    TPoint p = w->ClientToTopLevel({x, y});
    return form.Buffer()->GetPixel(p.x, p.y);
  }
  // Members are destroyed in reverse order, so the form goes first, then the driver, and the
  // metrics last.
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TCommandBar* bar = nullptr;
  TCommandLinks saved_;
};

TEST_F(CommandBarTest, BuildButtonsLaysTheListOutInRows) {
  struct Case {
    const char* what;
    // Command ids in order; 0 ends the list, -1 leaves an empty slot and -2 starts a new row.
    // 150100 is a separator and 150101 a row break.
    std::vector<int32_t> list;
    // A maxRows of 0 sets no limit, so buttons wrap at maxWidth. With 1 they stay on one row or go
    // to the extension.
    int32_t maxWidth, maxRows;
    uint32_t flags;
    bool customizable, hasExtension;
    // Each control: command, left, top, width; arrow parts are marked by a width of 11 after a split button.
    std::vector<std::array<int32_t, 4>> controls;
    int32_t rowCount, height;
    // The expected controls of the extension's inner bar; left empty where that bar is not looked
    // at.
    std::vector<std::array<int32_t, 4>> extension;
  };
  // Buttons are 30 wide and 2 apart, so the lefts run 3, 35, 67. An arrow joins its button
  // directly: 3 + 30 = 33, and after its 11 pixels and the gap comes 46. Rows are 32 apart below a
  // top of 2, so one, two or three rows give heights of 34, 66 and 98.
  const Case cases[] = {
      {"split button with its arrow, separator, drop-down-only, plain",
       {100, 150100, 4040, 3640, 0}, 1000, 1, 0, false, false,
       {{100, 3, 2, 30}, {100, 33, 2, 11}, {150100, 46, 2, 11}, {4040, 59, 2, 30}, {3640, 91, 2, 30}}, 1, 34, {}},
      {"an empty slot and a new row without a marker",
       {3640, -1, 3640, -2, 3640}, 1000, 0, 0, false, false,
       {{3640, 3, 2, 30}, {3640, 67, 2, 30}, {3640, 3, 34, 30}}, 2, 66, {}},
      {"a row break on a customizable bar stays on its row",
       {3640, 3640, 150101, 3640, 0}, 90, 0, 0, true, false,
       {{3640, 3, 2, 30}, {3640, 35, 2, 30}, {150101, 67, 2, 30}, {3640, 3, 34, 30}}, 2, 66, {}},
      {"a row break on another bar wraps first",
       {3640, 3640, 150101, 3640, 0}, 90, 0, 0, false, false,
       {{3640, 3, 2, 30}, {3640, 35, 2, 30}, {150101, 3, 34, 30}, {3640, 3, 66, 30}}, 3, 98, {}},
      {"maximum rows 1 without extension keeps one row",
       {3640, 3640, 3640, 3640, 0}, 70, 1, 0, false, false,
       {{3640, 3, 2, 30}, {3640, 35, 2, 30}, {3640, 67, 2, 30}, {3640, 99, 2, 30}}, 1, 34, {}},
      {"what does not fit goes to the extension's inner bar",
       {3640, 3640, 3640, 180, 0}, 70, 1, 0, false, true,
       {{3640, 3, 2, 30}, {3640, 35, 2, 30}}, 1, 34,
       {{3640, 3, 0, 30}, {180, 35, 0, 30}}},
      {"a list starting with 0", {0, 3640}, 200, 0, 0, false, false, {}, 0, 0, {}},
      {"flag 1 keeps the bar's size", {3640, 0}, 200, 1, kBuildNoResize, false, false, {{3640, 3, 2, 30}}, 1, 40, {}},
      {"flag 2: no arrows", {100, 3640, 0}, 200, 1, kBuildCustomizingList, false, false,
       {{100, 3, 2, 30}, {3640, 35, 2, 30}}, 1, 34, {}},
      {"flag 4: flush left, a top margin only", {3640, 0}, 200, 1, kBuildFlush, false, false, {{3640, 2, 2, 30}}, 1, 34, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // BuildButtons normally resizes the bar. Without this reset the case that keeps the size would
    // find the height left by the case before it and not 40.
    bar->SetBounds(10, 20, 400, 40);
    bar->Customizable = c.customizable;
    bar->HasExtension = c.hasExtension;
    bar->BuildButtons(c.list, 0, 3, c.maxWidth, c.maxRows, c.flags);
    std::vector<TCommandBarButton*> got = Buttons();
    // Stops the test on a different count, because the loop below indexes both lists together.
    ASSERT_EQ(got.size(), c.controls.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i]->Command(), c.controls[i][0]);
      EXPECT_EQ(got[i]->Left(), c.controls[i][1]);
      EXPECT_EQ(got[i]->Top(), c.controls[i][2]);
      EXPECT_EQ(got[i]->Width(), c.controls[i][3]);
      EXPECT_EQ(got[i]->DragAutomatic, (c.flags & kBuildCustomizingList) != 0);
    }
    EXPECT_EQ(bar->RowCount, c.rowCount);
    EXPECT_EQ(bar->Height(), c.height);
    if (!c.extension.empty()) {
      ASSERT_NE(bar->ExtensionBar, nullptr);
      std::vector<TCommandBarButton*> ext = Buttons(bar->ExtensionBar);
      ASSERT_EQ(ext.size(), c.extension.size());
      for (size_t i = 0; i < ext.size(); ++i) {
        EXPECT_EQ(ext[i]->Command(), c.extension[i][0]);
        EXPECT_EQ(ext[i]->Left(), c.extension[i][1]);
        EXPECT_EQ(ext[i]->Top(), c.extension[i][2]);
        EXPECT_EQ(ext[i]->Width(), c.extension[i][3]);
      }
      // The inner bar: one row, its bottom line, no top margin at the top position.
      EXPECT_EQ(bar->ExtensionBar->RowCount, 1);
      // One row of 32 and 1 for the bottom line, without the top margin of 2 that makes an
      // ordinary bar 34 high.
      EXPECT_EQ(bar->ExtensionBar->Height(), 33);
      EXPECT_EQ(bar->ExtensionBar->Borders, 1 | 2 | 8);
    }
  }
  // Split buttons know their arrow parts both ways, which carry the arrow image and no click.
  bar->HasExtension = false;
  bar->BuildButtons({100, 0}, 0, 3, 200, 1, 0);
  std::vector<TCommandBarButton*> split = Buttons();
  ASSERT_EQ(split.size(), 2u);
  EXPECT_TRUE(split[0]->HasArrow);
  EXPECT_TRUE(split[1]->IsArrowPart);
  // The links must work in both directions: from the button to find its arrow, and from the arrow
  // to find the command's button.
  EXPECT_EQ(split[0]->Partner, split[1]);
  EXPECT_EQ(split[1]->Partner, split[0]);
  EXPECT_EQ(split[1]->ImageWidth, 9);
  // Separators have no caption outside customizing; captions carry the hot key only in mode 0.
  bar->TooltipMode = 0;
  bar->BuildButtons({150100, 3640, 0}, 0, 3, 200, 1, 0);
  EXPECT_EQ(Buttons()[0]->Caption(), u"");
  EXPECT_EQ(Buttons()[1]->Caption(), u"Command 3640 (Ctrl+K)");
  bar->TooltipMode = 1;
  // Captions are made while the buttons are built, so a change of TooltipMode shows after the next
  // BuildButtons.
  bar->BuildButtons({3640, 0}, 0, 3, 200, 1, 0);
  EXPECT_EQ(Buttons()[0]->Caption(), u"Command 3640");
}

TEST_F(CommandBarTest, IconColouringOfPixels) {
  struct Case {
    const char* what;
    bool enabled;
    uint8_t state, brightness;
    bool dark;
    int darkness;
    TColor base;
    bool frameless, hot, pressed;
    TColor in;
    int x, y;
    TColor out;
  };
  // Black at brightness 1 becomes 0.3 * 255 = 76, which is 0x4C. Under the checked tint white
  // gives the tint itself, and black ends 170 lower in each channel, such as 0xF7 - 0xAA = 0x4D.
  // With darkness 50, white over a base of 0x20 gives (255 + 32) / 2 = 143, or 0x8F. The mixed
  // cases fit diagonal stripes: tinted where x + y modulo 4 is 0 or 1, clear where it is 2 or 3.
  const Case cases[] = {
      {"brightest: unchanged", true, 0, 4, false, 0, 0xFFFFFF, false, false, false, 0x123456, 0, 0, 0x123456},
      {"brightness 1 lightens by 3 tenths", true, 0, 1, false, 0, 0xFFFFFF, false, false, false, 0x000000, 0, 0, 0x4C4C4C},
      {"white stays white", true, 0, 0, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 0, 0, 0xFFFFFF},
      {"disabled: lighter and grey", false, 0, 1, false, 0, 0xFFFFFF, false, false, false, 0x000000, 0, 0, 0xBBBBBB},
      {"checked: the tint", true, 1, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 0, 0, 0xF7DFC8},
      {"checked: dark pixels under the tint", true, 1, 4, false, 0, 0xFFFFFF, false, false, false, 0x000000, 5, 7, 0x4D351E},
      {"mixed: hatched at (0,0)", true, 2, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 0, 0, 0xF7DFC8},
      {"mixed: hatched at (1,0)", true, 2, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 1, 0, 0xF7DFC8},
      {"mixed: clear at (1,1)", true, 2, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 1, 1, 0xFFFFFF},
      {"mixed: clear at (3,0)", true, 2, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 3, 0, 0xFFFFFF},
      {"disabled checked: the grey tint", false, 1, 4, false, 0, 0xFFFFFF, false, false, false, 0xFFFFFF, 0, 0, 0xDADADA},
      {"a dark base colour darkens", true, 0, 4, false, 50, 0x202020, false, false, false, 0xFFFFFF, 0, 0, 0x8F8F8F},
      {"dark scheme: the extra", false, 0, 1, true, 0, 0xFFFFFF, false, false, false, 0x000000, 0, 0, 0xEFEFEF},
      {"frameless hot: brighter", true, 0, 4, false, 0, 0xFFFFFF, true, true, false, 0x909090, 0, 0, 0xA0A0A0},
      {"frameless pressed: darker", true, 0, 4, false, 0, 0xFFFFFF, true, true, true, 0x909090, 0, 0, 0x595959},
      {"framed hot: unchanged", true, 0, 4, false, 0, 0xFFFFFF, false, true, false, 0x909090, 0, 0, 0x909090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new value for each case, so no setting carries over from the one before.
    TIconColoring k;
    k.PaintAsEnabled = c.enabled;
    k.State = c.state;
    k.Brightness = c.brightness;
    k.DarkScheme = c.dark;
    k.Darkness = c.darkness;
    k.Base = c.base;
    k.Frameless = c.frameless;
    k.HotInside = c.hot;
    k.PressedLook = c.pressed;
    // The position matters for the mixed state, where the hatch depends on x and y.
    EXPECT_EQ(ColorIconPixel(k, c.in, c.x, c.y), c.out);
  }
  // Over a 32-bit area, at twice the density: the hatch follows logical pixels.
  TIconColoring mixed;
  mixed.State = 2;
  mixed.Brightness = 4;
  // An area of 8 by 8 device pixels with four bytes each, all white; at a density of 2 it covers
  // the 4 by 4 logical pixels passed below.
  std::vector<uint8_t> bits(8 * 8 * 4, 0xFF);
  ColorIconPixels(mixed, bits.data(), 8 * 4, {0, 0, 4, 4}, 2);
  // Rows are 8 * 4 bytes long and blue comes first, so red is the third byte of a pixel. Device
  // point (1, 1) is at (8 + 1) * 4 + 2 = 38.
  auto at = [&](int dx, int dy) { return bits[(dy * 8 + dx) * 4 + 2]; };  // red
  // 0xC8 is the red part of the tint 0xF7DFC8, whose low byte is red.
  EXPECT_EQ(at(0, 0), 0xC8);
  EXPECT_EQ(at(1, 1), 0xC8);  // still logical (0,0)
  EXPECT_EQ(at(2, 2), 0xFF);  // logical (1,1)
}

TEST_F(CommandBarTest, ColourBarOfHighlightAndFontColour) {
  // SetUp does not reset these two globals, so the test keeps their values and puts them back at
  // its end.
  const uint32_t savedHilite = GeneralOptions.HiliteCol;
  const std::vector<uint32_t> savedPalette = ColorPalette;
  bar->BuildButtons({704, 3640, 0}, 0, 3, 300, 1, 0);
  TCommandBarButton* b = ButtonOf(704);
  ASSERT_NE(b, nullptr);
  b->CommandEnabled = true;
  // o = 3: columns 5-24, rows 21-24, framed outside in 0xE2E2E2.
  GeneralOptions.HiliteCol = 0x00FF00;
  // The bar's colour is read from a global while painting, and changing that global does not
  // repaint the button.
  b->Invalidate();
  EXPECT_EQ(PixelAt(b, 10, 22), 0x00FF00u);
  // The point just outside the upper left corner of the colour area, so it belongs to the frame.
  EXPECT_EQ(PixelAt(b, 4, 20), 0xE2E2E2u);
  EXPECT_EQ(PixelAt(b, 10, 18), 0xFFFFFFu);  // the glyph area above
  GeneralOptions.HiliteCol = 0x80000000u;  // none: stripes
  b->Invalidate();
  EXPECT_EQ(PixelAt(b, 10, 22), 0xF7DFC8u);
  EXPECT_EQ(PixelAt(b, 11, 22), 0xF7DFC8u);
  // Two tinted columns are followed by a clear one, as in the hatch of a mixed button.
  EXPECT_EQ(PixelAt(b, 12, 22), 0xFFFFFFu);
  GeneralOptions.HiliteCol = 0xFF000000u;  // automatic: palette entry 3
  // The four entries all differ, so taking the wrong index would show another colour.
  ColorPalette = {0, 0x111111, 0x222222, 0x4080C0};
  b->Invalidate();
  EXPECT_EQ(PixelAt(b, 10, 22), 0x4080C0u);
  // Not on a disabled button.
  b->CommandEnabled = false;
  b->Invalidate();
  EXPECT_NE(PixelAt(b, 10, 22), 0x4080C0u);
  GeneralOptions.HiliteCol = savedHilite;
  ColorPalette = savedPalette;
}

TEST_F(CommandBarTest, UpdateButtonStatesFromTheCommandLayer) {
  // Captured by reference, so the same bar can be switched to customizing halfway through the
  // test.
  bool customizing = false;
  CommandBarLinks().Customizing = [&] { return customizing; };
  CommandBarLinks().SelectedToolbar = [] { return 3; };
  CommandBarLinks().OperationCaption = [](bool redo) { return WideString(redo ? u"Typing" : u"Deletion"); };
  bar->Customizable = true;
  // The row break 150101 is in the list so that its visibility can be compared outside and during
  // customizing.
  bar->BuildButtons({3840, 3860, 3640, 150101, 120, 0}, 0, 3, 400, 0, 0);
  gEnabled[3860] = false;
  gStates[3640] = 1;
  gStates[120] = 2;
  bar->UpdateButtonStates();
  // The operation is added to the caption of an enabled Undo. No hot key appears, because
  // TooltipMode was not set to 0 on this bar.
  EXPECT_EQ(ButtonOf(3840)->Caption(), u"Command 3840 Deletion");
  EXPECT_EQ(ButtonOf(3860)->Caption(), u"Command 3860");  // disabled: no operation
  EXPECT_FALSE(ButtonOf(3860)->CommandEnabled);
  EXPECT_EQ(ButtonOf(3640)->State(), 1);
  EXPECT_EQ(ButtonOf(120)->State(), 2);
  for (TCommandBarButton* b : Buttons())
    if (b->IsArrowPart) {
      EXPECT_EQ(b->State(), 0);  // arrow parts keep theirs
    }
  // Outside customizing the marker is a hidden control; it exists all the same and can be shown
  // later without building the bar again.
  EXPECT_FALSE(ButtonOf(150101)->Visible());
  // Only changed buttons repaint.
  driver.Pump();
  // Counted after a Pump, so that paints still pending from the first refresh are not taken for
  // the effect of the second.
  const int32_t before3640 = ButtonOf(3640)->PaintCount, before3840 = ButtonOf(3840)->PaintCount;
  gStates[3640] = 0;
  bar->UpdateButtonStates();
  driver.Pump();
  EXPECT_GT(ButtonOf(3640)->PaintCount, before3640);
  // Its state, caption and enabling came out the same as before, so the refresh must leave it
  // alone.
  EXPECT_EQ(ButtonOf(3840)->PaintCount, before3840);
  // Customizing: every button enabled and plain, the row-break marker shown, Undo without its operation.
  customizing = true;
  bar->UpdateButtonStates();
  EXPECT_TRUE(ButtonOf(150101)->Visible());
  // The fake layer still answers disabled for 3860 and state 2 for 120; while customizing, both
  // answers are overridden.
  EXPECT_TRUE(ButtonOf(3860)->CommandEnabled);
  EXPECT_EQ(ButtonOf(120)->State(), 0);
  EXPECT_EQ(ButtonOf(3840)->Caption(), u"Command 3840");
}

TEST_F(CommandBarTest, HotFramePressAndClick) {
  bar->BuildButtons({3640, 100, 0}, 0, 3, 400, 1, 0);
  TCommandBarButton* b = ButtonOf(3640);
  const TColor background = ToolbarColors().Background;
  // The corner pixel belongs to the frame. Reading it before the pointer arrives proves that the
  // colours below come from hovering and pressing.
  EXPECT_EQ(PixelAt(b, 0, 0), background);
  driver.MouseMove(b, 10, 10);
  driver.Pump();
  EXPECT_TRUE(b->Hot);
  EXPECT_EQ(PixelAt(b, 0, 0), SchemeColors().HoverFrame);
  driver.MouseDown(b, 10, 10);
  driver.Pump();
  EXPECT_TRUE(b->Pressed);
  EXPECT_EQ(PixelAt(b, 0, 0), 0x8B0000u);
  EXPECT_EQ(PixelAt(b, 1, 1), SchemeColors().GrayLine);
  driver.MouseUp(b, 10, 10);
  driver.Pump();
  EXPECT_FALSE(b->Pressed);
  // With no Click handler in the links, the button runs its command itself, and the command is
  // recorded.
  EXPECT_EQ(LastExecutedCommand(), 3640);
  EXPECT_EQ(ExecutedCommandCount(), 1);
  // A release outside runs nothing.
  driver.MouseDown(b, 10, 10);
  // The button is 30 wide, so x = 200 is far outside; the press began inside, but the release
  // decides.
  driver.MouseUp(b, 200, 10);
  driver.Pump();
  EXPECT_EQ(ExecutedCommandCount(), 1);
  // The arrow part of a split button has no click.
  TCommandBarButton* arrow = ButtonOf(100)->Partner;
  driver.MouseDown(arrow, 5, 5);
  driver.MouseUp(arrow, 5, 5);
  driver.Pump();
  EXPECT_EQ(ExecutedCommandCount(), 1);
  // The installed click handler receives the button.
  TObject* clicked = nullptr;
  // Once a handler is installed, the click goes to it with the button as the sender.
  CommandBarLinks().Click = [&](TObject* sender) { clicked = sender; };
  driver.MouseDown(ButtonOf(100), 5, 5);
  driver.MouseUp(ButtonOf(100), 5, 5);
  driver.Pump();
  EXPECT_EQ(clicked, ButtonOf(100));
  // Leaving clears the hot state.
  driver.MouseMove(&form, 500, 250);
  driver.Pump();
  EXPECT_FALSE(b->Hot);
}

TEST_F(CommandBarTest, AdvancedTooltipDelaysAndTheHelpDeadline) {
  struct Case {
    uint8_t mode;
    // Two times on either side of the delay: in mode 1 it ends between 400 and 550 ms, in mode 2
    // between 2900 and 3050 ms.
    uint32_t notYet, shown;  // ms after entering: still hidden, then shown
  };
  for (const Case& c : {Case{1, 400, 550}, Case{2, 2900, 3050}}) {
    SCOPED_TRACE(int(c.mode));
    bar->TooltipMode = c.mode;
    bar->BuildButtons({3640, 120, 0}, 0, 3, 400, 1, 0);
    // Puts the pointer away from the bar first, so that the move onto the button counts as
    // entering it and starts the delay.
    driver.MouseMove(&form, 300, 250);
    driver.Pump();
    TCommandBarButton* b = ButtonOf(3640);
    driver.MouseMove(b, 10, 10);
    driver.Pump();
    EXPECT_TRUE(bar->TimerRunning());
    driver.AdvanceClock(c.notYet, 10);
    EXPECT_FALSE(bar->IsExtHintShownFor());
    // Advances by the difference: 550 - 400 = 150 ms more brings the total to 550.
    driver.AdvanceClock(c.shown - c.notYet, 10);
    ASSERT_TRUE(bar->IsExtHintShownFor());
    TCommandBarExtHintWindow* w = ExtHintWindow();
    EXPECT_EQ(w->Viewer->Text().find(u"The hint of command 3640") != WideString::npos, true);
    EXPECT_GE(w->Viewer->Width(), 104);
    EXPECT_LE(w->Viewer->Width(), 300);
    // Beside the bar: below it (top band), right of its right edge.
    EXPECT_EQ(w->Left(), 100 + 10 + 4 + 400);
    EXPECT_EQ(w->Top(), 100 + 20 + 4 + bar->Height());
    // The short tooltip is suppressed meanwhile.
    THintInfo info;
    // A result other than 0 from CM_HINTSHOW tells the sender not to show the hint; 0 lets it
    // appear.
    EXPECT_NE(b->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)), 0);
    // Leaving hides it and keeps the help topic for 3 s.
    HintHelpTopic() = 37900;
    driver.MouseMove(&form, 300, 250);
    driver.Pump();
    EXPECT_FALSE(w->Visible());
    const uint32_t now = static_cast<uint32_t>(THeadlessDriver::Tick());
    EXPECT_EQ(HintHelpDeadline(), now + 3000);
    // The deadline itself still counts as in time; the topic is cleared one millisecond later.
    ExpireHintHelp(now + 3000);
    EXPECT_EQ(HintHelpTopic(), 37900);
    ExpireHintHelp(now + 3001);
    EXPECT_EQ(HintHelpTopic(), 0);
    EXPECT_EQ(HintHelpDeadline(), 0u);
    driver.AdvanceClock(100, 10);
    EXPECT_FALSE(bar->TimerRunning());  // nothing tracked: no ticking
  }
  // Mode 0: never, and the short tooltip shows the caption with its hot key.
  bar->TooltipMode = 0;
  bar->BuildButtons({3640, 0}, 0, 3, 400, 1, 0);
  TCommandBarButton* b = ButtonOf(3640);
  driver.MouseMove(b, 10, 10);
  driver.Pump();
  // Four seconds are longer than both delays above, so a tooltip in mode 0 would have appeared by
  // now.
  driver.AdvanceClock(4000, 50);
  EXPECT_FALSE(bar->IsExtHintShownFor());
  THintInfo info;
  EXPECT_EQ(b->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)), 0);
  EXPECT_EQ(info.HintStr, u"Command 3640 (Ctrl+K)");
}

TEST_F(CommandBarTest, AdvancedTooltipPlacement) {
  // The work area ends 40 above the monitor's bottom, so a case can tell which of the two limits
  // the height.
  const TRect monitor{0, 0, 1000, 800}, work{0, 0, 1000, 760};
  struct Case {
    const char* what;
    TExtHintPlacement p;
    TPoint at;
  };
  auto base = [&] {
    TExtHintPlacement p;
    // For a tooltip of 200 by 100 the plain case is 4 beyond the right edge, 400 + 4, and 4 below
    // the bottom, 84 + 4.
    p.BarScreen = {100, 50, 400, 84};
    p.Monitor = monitor;
    p.WorkArea = work;
    p.Cursor = {150, 60};
    return p;
  };
  std::vector<Case> cases;
  {
    TExtHintPlacement p = base();
    cases.push_back({"top band: right of the bar, below it", p, {404, 88}});
  }
  {
    TExtHintPlacement p = base();
    // To the right it would end at 900 + 4 + 200 = 1104, beyond 1000, so it goes to 700 - 4 - 200
    // = 496.
    p.BarScreen = {700, 50, 900, 84};
    cases.push_back({"flipped left at the monitor's right", p, {496, 88}});
  }
  {
    TExtHintPlacement p = base();
    // Below it would end at 734 + 4 + 100 = 838, past the work area's 760, so it goes to 700 - 4 -
    // 100 = 596.
    p.BarScreen = {100, 700, 400, 734};
    cases.push_back({"above the bar at the work area's bottom", p, {404, 596}});
  }
  {
    TExtHintPlacement p = base();
    p.ClassicMain = true;
    p.ExtensionShown = true;
    // The height now follows the extension's bottom, 150 + 4 = 154, and the left edge follows the
    // cursor's 150.
    p.ExtensionScreen = {100, 84, 400, 150};
    cases.push_back({"classic main toolbar: at the cursor, below its extension", p, {150, 154}});
  }
  {
    TExtHintPlacement p = base();
    p.NoTopGap = true;
    cases.push_back({"no top gap: level with the bar", p, {404, 50}});
  }
  {
    TExtHintPlacement p = base();
    p.BandSide = 1;
    p.HasExtension = true;
    p.BarScreen = {0, 100, 150, 200};
    // From the cursor's 700 the tooltip would reach 800, so it is moved up to 760 - 100 = 660.
    p.Cursor = {50, 700};
    cases.push_back({"left band, empty extension: at the cursor's height, kept in the work area", p, {154, 660}});
  }
  {
    TExtHintPlacement p = base();
    p.BandSide = 2;
    p.HasExtension = true;
    p.ExtensionEmpty = false;
    // The side changes with the band: 850 - 4 - 200 = 646, and 300 + 4 = 304 is below the
    // extension.
    p.BarScreen = {850, 100, 1000, 200};
    p.ExtensionScreen = {850, 200, 1000, 300};
    cases.push_back({"right band: left of the bar, below the extension", p, {646, 304}});
  }
  {
    TExtHintPlacement p = base();
    p.BandSide = 1;
    p.HasExtension = true;
    p.ExtensionEmpty = false;
    p.BarScreen = {0, 500, 150, 600};
    // Below the extension it would end at 700 + 4 + 100 = 804, so it goes above the extension's
    // top: 600 - 4 - 100 = 496.
    p.ExtensionScreen = {0, 600, 150, 700};
    cases.push_back({"left band: above the extension at the work area's bottom", p, {154, 496}});
  }
  {
    TExtHintPlacement p = base();
    p.BandSide = 1;
    p.HasExtension = true;
    p.ToolbarNames = true;
    p.ExtensionEmpty = false;
    p.BarScreen = {0, 100, 150, 200};
    // With names shown, the caption's bottom counts and not the extension's: 220 + 4 = 224, where
    // the extension would give 304.
    p.CaptionScreen = {0, 200, 150, 220};
    p.ExtensionScreen = {0, 220, 150, 300};
    cases.push_back({"left band with names: below the caption", p, {154, 224}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPoint at = PlaceExtHint(c.p, 200, 100);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}

TEST_F(CommandBarTest, MenuModeKeepsTheTooltipOff) {
  bool palette = false;
  CommandBarLinks().PaletteShown = [&] { return palette; };
  EXPECT_FALSE(MenuModeActive());
  palette = true;
  EXPECT_TRUE(MenuModeActive());
  bar->BuildButtons({3640, 0}, 0, 3, 400, 1, 0);
  TCommandBarButton* b = ButtonOf(3640);
  driver.MouseMove(b, 10, 10);
  driver.Pump();
  EXPECT_FALSE(b->Hot);  // no hover effects
  palette = false;
  // The pointer already rests on the button, so it has to leave and come back for the hover to
  // begin.
  driver.MouseMove(&form, 500, 250);
  driver.Pump();
  driver.MouseMove(b, 10, 10);
  driver.Pump();
  EXPECT_TRUE(b->Hot);
  palette = true;  // opened while tracking: the tick stops the tracking
  // Longer than the 550 ms in which mode 1 shows its tooltip, so a tracking that went on would be
  // noticed.
  driver.AdvanceClock(600, 10);
  EXPECT_FALSE(bar->IsExtHintShownFor());
  // A start time of 0 means that nothing is being tracked.
  EXPECT_EQ(bar->HintStart, 0u);
}

}  // namespace

namespace {

// On a screen of two device pixels to the logical one, a button draws its picture over a clean
// white ground at every button size (the strip as loaded and rescaled): no row of stray pixels
// between its frame and its picture.
TEST(CommandBarDense, NoStrayRowsAroundTheIcon) {
  TScopedMetrics metrics;
  THeadlessDriver driver;
  // Set before a form exists, so that the forms' buffers are made with two device pixels to the
  // logical one.
  driver.SetScaleFactor(2);
  if (!SharedDrawingObjectsCreated()) CreateSharedDrawingObjects();
  const TCommandLinks saved = CommandLinks();
  // With everything enabled, no picture is drawn in the lighter disabled colours.
  CommandLinks().IsEnabled = [](TCommandId) { return true; };
  CommandBarLinks() = TCommandBarLinks{};
  CommandBarOptions() = TCommandBarOptions{};
  // The buttons are built at one resolution and button size; the strip may be loaded again for
  // another before they are built anew (the pictures then shrink into buttons of the old size).
  struct Case {
    int32_t builtAt, builtSize, paintedAt, paintedSize;
  };
  // The first five cases paint as they were built. The other three load another size or resolution
  // in between, such as built at 96 ppi in size 1 and painted at 80 ppi.
  for (const Case& c : {Case{96, 0, 96, 0}, Case{96, 1, 96, 1}, Case{96, 2, 96, 2}, Case{88, 1, 88, 1},
                        Case{120, 1, 120, 1}, Case{96, 1, 96, 0}, Case{96, 1, 80, 1}, Case{96, 0, 120, 2}}) {
    SCOPED_TRACE(std::to_string(c.builtAt) + " ppi size " + std::to_string(c.builtSize) + ", painted at " +
                 std::to_string(c.paintedAt) + " ppi size " + std::to_string(c.paintedSize));
    metrics.SetResolution(c.builtAt);
    // Loaded after the resolution is set and before the bar is built, because the buttons take
    // their sizes from what is current at that moment.
    LoadToolbarImages(true, c.builtSize);
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 80);
    auto* bar = new TCommandBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 300, 80);
    bar->BuildButtons({100, 3640, 12120}, 0, 3, 300, 1, 0);
    bar->Show();
    form.Show();
    metrics.SetResolution(c.paintedAt);
    // The strip changes while the buttons keep the sizes they were built with, since the bar is
    // not built again.
    LoadToolbarImages(true, c.paintedSize);
    form.Invalidate();
    driver.Pump();
    TBitmap* buffer = form.Buffer();
    // The scan below counts in device pixels, two to the logical one, so a buffer of another scale
    // would make it look in the wrong places.
    ASSERT_EQ(buffer->DeviceScale(), 2);
    const int32_t S = ToolbarMetrics().ImageSize;
    for (TWindow* c : bar->Children()) {
      auto* b = dynamic_cast<TCommandBarButton*>(c);
      if (!b || b->IsArrowPart) continue;
      SCOPED_TRACE(b->Command());
      const TPoint o = b->ClientToTopLevel({0, 0});
      // The picture is no larger than the button was built for. A strip of 32 in a button built
      // for 24 counts as 24, and in a height of 30 that leaves a top margin of 3.
      const int32_t picture = std::min(S, b->ImageHeight);
      const int32_t top = (b->Height() - picture) / 2, left = (b->Width() - std::min(S, b->ImageWidth)) / 2;
      std::string rows;
      auto scan = [&](int32_t from, int32_t to) {
        // Turns logical rows into device rows by doubling, so rows 1 to 2 become 2 to 5. The
        // columns at both sides of the picture are left out.
        for (int32_t y = 2 * (o.y + from); y < 2 * (o.y + to); ++y)
          for (int32_t x = 2 * (o.x + left); x < 2 * (o.x + b->Width() - left); ++x)
            if (buffer->GetPixel(x, y) != 0xFFFFFFu) {
              // Noted relative to the button's top and once per row, so a failure lists the stray
              // rows instead of stopping at the first pixel.
              rows += std::to_string(y - 2 * o.y) + " ";
              break;
            }
      };
      // Row 0 and the button's last row belong to the frame and are not searched; the picture's
      // own rows lie between the two scans.
      scan(1, top);
      scan(top + picture, b->Height() - 1);
      EXPECT_EQ(rows, "") << "device rows of the button that are not white, with the picture at " << 2 * top;
    }
  }
  // The strip is loaded once more at 96 ppi in size 1, so that later tests do not meet the images
  // of the last case.
  metrics.SetResolution(96);
  LoadToolbarImages(true, 1);
  CommandLinks() = saved;
  CommandBarLinks() = TCommandBarLinks{};
}

}  // namespace
