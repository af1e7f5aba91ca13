// The borders and shading dialog as its callers meet it: a borders number and a shading in, the
// user's clicks on the sample (on the fake clock), presets, the preview's menu, the spacing
// sub-dialog, and what comes back on OK; the hints of the zones; the picture with a hot zone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "controls/ValEdit.h"
#include "dialogs/Borders.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/FormatPieces.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

// Runs the borders dialog modally from a script and compares the record it leaves behind with an
// expected one. Most tests intern a TBorders, pass its index in a TBorderCall through Run or
// Edited, and let Act and Press steps work on the open form before OK or Cancel ends it. The hint
// and picture tests create the form directly and call Prepare themselves. Copied borders live
// outside the form and outlast a dialog, so the fixture resets them before each test.
constexpr int32_t kUndefStyle = static_cast<int32_t>(0x80000000u);
constexpr int32_t kAuto = static_cast<int32_t>(0xFF000000u);
// Red sits in the lowest byte and blue in the third, so 0x0000FF is red and 0xFF0000 is blue.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;

// Widths and spacings are in twips, 20 to the point, so the default spacing of 80 is the "4 pt"
// the spacing dialog shows. The last member is zeroed explicitly because the tests compare whole
// records by their bytes.
TBorderSide Side(int32_t width, int32_t style, int32_t color = kAuto, int32_t spacing = 80) {
  return TBorderSide{width, style, color, spacing, {0, 0, 0}};
}
TBorders Cleared() {
  TBorders b;
  ClearBorders(b);
  return b;
}

// Carries the arguments into a run and the results out of it. Edited sets only Index, so its runs
// start with the default shading.
struct TBorderCall {
  int32_t Index = kUndefinedBorders;
  uint32_t Shading = 0xFF000000u;
};

// The action is moved into the returned step because the step runs later, once the dialog is open.
// If the modal window is of another type, the assertion leaves only this step, and the action is
// skipped.
TDialogStep Act(std::function<void(THeadlessDriver&, TBorderForm&)> act) {
  return [act = std::move(act)](THeadlessDriver& d, TWindow* modal) {
    auto* f = dynamic_cast<TBorderForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(d, *f);
  };
}
// Keeps just the pointer, so the caption must outlive the script; the callers pass literals.
TDialogStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

// A press on the middle of a zone held for some milliseconds.
void ClickZone(THeadlessDriver& d, TBorderForm& f, int zone, uint64_t held = 50) {
  const TRect z = f.Zones[zone];
  const int x = (z.left + z.right) / 2, y = (z.top + z.bottom) / 2;
  d.MouseMove(f.PaintBox, x, y);
  d.MouseDown(f.PaintBox, x, y);
  // The press has to be handled before the clock moves, or the held time would not count from it.
  // The default of 50 ms stays far below the 1000 ms up to which a press is a click.
  d.Pump();
  d.AdvanceClock(held);
  d.MouseUp(f.PaintBox, x, y);
  d.Pump();
}
// Moves the pointer without pressing, which makes the zone hot. The popup's copy and paste work on
// the hot side, so tests hover before they use those items.
void HoverZone(THeadlessDriver& d, TBorderForm& f, int zone) {
  const TRect z = f.Zones[zone];
  d.MouseMove(f.PaintBox, (z.left + z.right) / 2, (z.top + z.bottom) / 2);
  d.Pump();
}
// Chooses the width list's entry of a width and a colour.
void Tools(TBorderForm& f, int32_t width, uint32_t color) {
  // A width with no entry in the list selects nothing and leaves the earlier width in force, so
  // callers must pass widths the list offers.
  for (int i = 0; i < f.BorderWidthCmbBx->Count(); ++i)
    if (f.BorderWidthCmbBx->ItemData(i) == width) f.BorderWidthCmbBx->ChooseItem(i);
  f.BorderColorCmbBx->SetSelectedColor(color);
}

class Borders : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    // Wipes what an earlier test copied. With each byte 0xFF the record counts as nothing copied,
    // and the copy test relies on both paste items being disabled in that state.
    std::memset(static_cast<void*>(&CopiedBorders()), 0xFF, sizeof(TBorders));
    CopiedAllBorders() = false;
    // Answers message boxes at once so that none waits for a user, and keeps their texts for
    // checking. The hook captures the fixture, so TearDown has to remove it.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override { SetMessageDlgHook(nullptr); }
  // The steps run in order while ExecuteBorderForm is modal. The index and shading it leaves in
  // the call come back as Out, and its result as Ok.
  TScriptedDialogResult<TBorderCall> Run(const TBorderCall& in, bool mixed, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TBorderCall>(
        driver, in, [mixed](TBorderCall& c) { return ExecuteBorderForm(c.Index, c.Shading, mixed); }, steps);
  }
  // The record the dialog ends with, OK pressed after the actions.
  TBorders Edited(const TBorders& start, bool mixed, std::function<void(THeadlessDriver&, TBorderForm&)> act) {
    // The dialog takes an index and not a record, hence the interning first and the lookup
    // afterwards. OK is pressed after the action, so the action itself must leave the dialog open.
    const auto r = Run({InternBorders(start)}, mixed, {Act(std::move(act)), Press("OK")});
    EXPECT_TRUE(r.Ok);
    return GetBorders(r.Out.Index);
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
};

TEST_F(Borders, ClicksOnTheSampleSetRemoveRecolourAndPickUp) {
  // In changes a cleared record before the run, and Out changes a copy of that into the expected
  // one. A null In starts from the cleared record; a null Out expects no change.
  struct Case {
    const char* Name;
    std::function<void(TBorders&)> In;
    std::function<void(THeadlessDriver&, TBorderForm&)> Act;
    std::function<void(TBorders&)> Out;  // the changes to the record in
  } cases[] = {
      {"1 pt Auto on the top edge sets it", nullptr,
       [](THeadlessDriver& d, TBorderForm& f) {
         Tools(f, 20, kAutomaticColor);
         ClickZone(d, f, bsTop);
       },
       [](TBorders& b) { b.Sides[bsTop] = Side(20, 1); }},
      {"the same click again removes it", nullptr,
       [](THeadlessDriver& d, TBorderForm& f) {
         // The first click gives the side the tools' width and colour. The second finds both
         // already equal and so removes the line, leaving width 0 and style 255.
         Tools(f, 20, kAutomaticColor);
         ClickZone(d, f, bsTop);
         ClickZone(d, f, bsTop);
       },
       [](TBorders& b) { b.Sides[bsTop] = Side(0, 255); }},
      {"another colour recolours it", [](TBorders& b) { b.Sides[bsTop] = Side(20, 1); },
       [](THeadlessDriver& d, TBorderForm& f) {
         // Only the colour differs from the side's, and that is enough for the click to redraw the
         // line instead of removing it.
         Tools(f, 20, kRed);
         ClickZone(d, f, bsTop);
       },
       [](TBorders& b) { b.Sides[bsTop] = Side(20, 1, kRed); }},
      {"a press held 1001 ms picks width and colour up and changes nothing",
       [](TBorders& b) { b.Sides[bsRight] = Side(60, 1, kBlue); },
       [](THeadlessDriver& d, TBorderForm& f) {
         ClickZone(d, f, bsRight, 1001);
         EXPECT_EQ(f.ToolWidth(), 60);
         EXPECT_EQ(f.ToolColor(), static_cast<uint32_t>(kBlue));
       },
       nullptr},
      {"a press of 1000 ms is a click", [](TBorders& b) { b.Sides[bsRight] = Side(60, 1, kBlue); },
       [](THeadlessDriver& d, TBorderForm& f) {
         // These tools differ from the side's 60 twips in blue, so a click shows as a changed
         // record, while a pick-up would have left it alone. Together with the 1001 ms case this
         // pins the limit.
         Tools(f, 5, kAutomaticColor);
         ClickZone(d, f, bsRight, 1000);
       },
       [](TBorders& b) { b.Sides[bsRight] = Side(5, 1); }},
      {"the between zone", nullptr,
       [](THeadlessDriver& d, TBorderForm& f) {
         Tools(f, 30, kAutomaticColor);
         ClickZone(d, f, bsBetween);
       },
       [](TBorders& b) { b.Sides[bsBetween] = Side(30, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBorders in = Cleared();
    if (c.In) c.In(in);
    TBorders expected = in;
    if (c.Out) c.Out(expected);
    EXPECT_TRUE(SameRecordBytes(expected, Edited(in, false, c.Act)));
  }
}

TEST_F(Borders, PresetsSetTheirSidesFromTheTools) {
  // Bit n of Lines stands for side n. For button 2 the mask 0x0F has bits 0 to 3, so sides 0 to 3
  // must have a line and side 4 none.
  struct Case {
    int Button;
    uint8_t Lines;  // sides with a line afterwards
  } cases[] = {{0, 0x00}, {1, 0x10}, {2, 0x0F}, {3, 0x1F}};
  for (const Case& c : cases) {
    TBorders all = Cleared();
    // Starting with a thin red line on each side shows both effects of a preset: its own sides are
    // overwritten with the tools, and the others lose their line and its colour.
    for (TBorderSide& s : all.Sides) s = Side(5, 1, kRed);
    const TBorders out = Edited(all, false, [&](THeadlessDriver& d, TBorderForm& f) {
      ASSERT_EQ(f.PresetButtons.size(), 4u);
      Tools(f, 45, kBlue);
      d.Click(f.PresetButtons[c.Button]);
      d.Pump();
    });
    for (int side = 0; side < 5; ++side) {
      const bool line = c.Lines & (1 << side);
      EXPECT_TRUE(SameRecordBytes(line ? Side(45, 1, kBlue) : Side(0, 255), out.Sides[side]))
          << "button " << c.Button << " side " << side;
    }
  }
}

TEST_F(Borders, UndefinedBordersTakeAllFiveSidesOnTheFirstClick) {
  const auto r = Run({kUndefinedBorders, 0x00FFFF}, true,
                     {Act([](THeadlessDriver& d, TBorderForm& f) {
                        // Spacing cannot be edited while the borders are undefined. The click on
                        // the left zone defines the five sides together, which enables the button.
                        EXPECT_FALSE(f.SpaceBtn->Enabled());
                        Tools(f, 15, kAutomaticColor);
                        ClickZone(d, f, bsLeft);
                        EXPECT_TRUE(f.SpaceBtn->Enabled());
                      }),
                      Press("OK")});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Out.Shading, 0x00FFFFu);
  for (const TBorderSide& s : GetBorders(r.Out.Index).Sides) EXPECT_TRUE(SameRecordBytes(Side(15, 1), s));
}

TEST_F(Borders, OkOnUndefinedBordersWritesOnlyTheShading) {
  // With undefined borders, OK has just the shading to hand back. When that is 0x80000000 nothing
  // is left to write, and the run reports false although OK was pressed.
  struct Case {
    uint32_t Shading;
    bool Ok;
  } cases[] = {{0xFF000000u, true}, {0x80000000u, false}};
  for (const Case& c : cases) {
    const auto r = Run({kUndefinedBorders, c.Shading}, false, {Press("OK")});
    EXPECT_EQ(r.Ok, c.Ok) << c.Shading;
    EXPECT_EQ(r.Out.Index, kUndefinedBorders);
    EXPECT_EQ(r.Out.Shading, c.Shading);
  }
  // Defined borders come back interned; Cancel writes nothing.
  TBorders b = Cleared();
  b.Sides[bsLeft] = Side(20, 1);
  // Interning equal content yields the same index, so an unchanged record must come back under the
  // number it went in with.
  const int32_t index = InternBorders(b);
  const auto ok = Run({index, 0xFF000000u}, false, {Press("OK")});
  EXPECT_TRUE(ok.Ok);
  EXPECT_EQ(ok.Out.Index, index);
  // The preset changes the borders inside the dialog first, so the unchanged index and shading
  // afterwards show that Cancel dropped a real edit.
  const auto cancel = Run({index, 0x123456}, false,
                          {Act([](THeadlessDriver& d, TBorderForm& f) { d.Click(f.PresetButtons[3]); }), Press("Cancel")});
  EXPECT_FALSE(cancel.Ok);
  EXPECT_EQ(cancel.Out.Index, index);
  EXPECT_EQ(cancel.Out.Shading, 0x123456u);
}

TEST_F(Borders, CopyBorderOnOneSidePastesOnAnotherInALaterCall) {
  TBorders in = Cleared();
  in.Sides[bsLeft] = Side(30, 1, kRed, 40);
  in.Sides[bsBottom] = Side(10, 1, kAuto, 120);
  Edited(in, false, [](THeadlessDriver& d, TBorderForm& f) {
    HoverZone(d, f, bsLeft);
    // Sets the items' enabled state from the hot zone and from what has been copied. It is called
    // by hand because the test clicks the items without opening the menu.
    f.UpdatePopupItems();
    EXPECT_TRUE(f.CopyItem->Enabled);
    EXPECT_FALSE(f.PasteItem->Enabled);
    EXPECT_FALSE(f.PasteAllItem->Enabled);  // nothing copied yet
    f.CopyItem->Click();
  });
  const TBorders out = Edited(in, false, [](THeadlessDriver& d, TBorderForm& f) {
    HoverZone(d, f, bsBottom);
    f.UpdatePopupItems();
    EXPECT_TRUE(f.PasteItem->Enabled);
    EXPECT_FALSE(f.PasteAllItem->Enabled);  // one border copied, not all
    f.PasteItem->Click();
  });
  // Pasting takes width, style and colour but keeps the target's spacing: the left side's 30 twips
  // in red arrive at the bottom, whose 120 stays instead of becoming 40.
  EXPECT_TRUE(SameRecordBytes(Side(30, 1, kRed, 120), out.Sides[bsBottom]));
  EXPECT_TRUE(SameRecordBytes(in.Sides[bsLeft], out.Sides[bsLeft]));
  // Copy All then Paste All on a cleared record.
  Edited(in, false, [](THeadlessDriver&, TBorderForm& f) { f.CopyAllItem->Click(); });
  const TBorders all = Edited(Cleared(), false, [](THeadlessDriver&, TBorderForm& f) {
    f.UpdatePopupItems();
    EXPECT_TRUE(f.PasteAllItem->Enabled);
    f.PasteAllItem->Click();
  });
  EXPECT_TRUE(SameRecordBytes(Side(30, 1, kRed, 80), all.Sides[bsLeft]));
  EXPECT_TRUE(SameRecordBytes(Side(10, 1, kAuto, 80), all.Sides[bsBottom]));
}

TEST_F(Borders, HintsNameTheHotSide) {
  // 7/20 is 0.35, and its separator can depend on the locale, so the expected text comes from the
  // formatter. By contrast 30/20 reads as 1 1/2 and 5/20 as 1/4.
  const std::string dec = FormatQuotient(7, 20);
  struct Case {
    const char* Name;
    TBorderSide S;
    bool Mixed;
    std::string Hint;
  } cases[] = {
      {"undefined outside mixed mode", Side(0, kUndefStyle), false, "Mix of different border types"},
      {"undefined in mixed mode", Side(0, kUndefStyle), true, "No border specified"},
      {"none", Side(0, 255), false, "No border"},
      {"30 twips", Side(30, 1), false, "Width: 1 1/2 pt\rColor: " + WideToUtf8(GetColorName(kAuto))},
      {"5 twips", Side(5, 1, kRed), false, "Width: 1/4 pt\rColor: " + WideToUtf8(GetColorName(kRed))},
      {"7 twips as a decimal", Side(7, 1), false, "Width: " + dec + " pt\rColor: " + WideToUtf8(GetColorName(kAuto))},
  };
  for (const Case& c : cases) {
    auto f = CreateForm<TBorderForm>();
    f->Prepare(kUndefinedBorders, 0xFF000000u, c.Mixed);
    // The side is written straight into the prepared form, so the hint depends on this record, the
    // hot zone and the mixed flag, with no clicks involved.
    f->Borders.Sides[bsTop] = c.S;
    f->HotZone = bsTop;
    EXPECT_EQ(WideToUtf8(f->ZoneHint()), c.Hint) << c.Name;
    f->HotZone = kNoBorderZone;
    EXPECT_TRUE(f->ZoneHint().empty());
  }
}

TEST_F(Borders, SpacingDialogChangesBetweenWithTopAndKeepsItsRange) {
  // Spacing counts only on sides with a line.
  TBorders in = Cleared();
  in.Sides[bsLeft] = in.Sides[bsTop] = in.Sides[bsBetween] = Side(20, 1);
  // The sub-dialog's steps follow the click that opens it.
  auto space = [](const char16_t* typed) -> TDialogStep {
    return [typed](THeadlessDriver& d, TWindow* modal) {
      auto* s = dynamic_cast<TBorderSpaceForm*>(modal);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Edits[0]->Text(), u"4 pt");
      s->Edits[1]->SetText(typed);
      d.ClickButton("OK");

    };
  };
  // The spacing dialog opens inside the first step. Its OK refuses 31.01 with a message and keeps
  // it open, so the next step meets the same window and enters 12; the last OK then closes the
  // main dialog.
  const auto r = Run({InternBorders(in)}, false,
                     {Act([](THeadlessDriver&, TBorderForm& f) { f.SpaceBtn->Click(); }), space(u"31.01"),
                      space(u"12"), Press("OK")});
  ASSERT_TRUE(r.Ok);
  const TBorders out = GetBorders(r.Out.Index);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("The number must be between"), std::string::npos) << messages[0];
  // 12 pt is 12 * 20 = 240 twips. The between side takes the top's new value though its own edit
  // was never touched, while the left side keeps 80.
  EXPECT_EQ(out.Sides[bsTop].Spacing, 240);
  EXPECT_EQ(out.Sides[bsBetween].Spacing, 240);
  EXPECT_EQ(out.Sides[bsLeft].Spacing, 80);
}

TEST_F(Borders, PictureWithAHotZoneMatchesItsGolden) {
  TBorders b = Cleared();
  b.Sides[bsLeft] = b.Sides[bsRight] = Side(30, 1, kBlue);
  b.Sides[bsTop] = Side(60, 1);
  auto form = CreateForm<TBorderForm>();
  form->Prepare(InternBorders(b), 0xC0FFFF, false);
  form->Show();
  HoverZone(driver, *form, bsBottom);
  EXPECT_EQ(form->HotZone, bsBottom);
  // Painting must be finished before the buffer is read, or the comparison could see the picture
  // without the hot zone.
  driver.Pump();
  TBitmap* pixels = form->Buffer();
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/borders.png"));
  form->Hide();
}

}  // namespace
