// The text cursor: the record the settings keep and the shape it asks for, the options dialog
// (white stored as the inverting cursor, Restore Default, OK and Cancel) and its blinking preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/CaretOptions.h"
#include "controls/ColorPal.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Fields are compared one by one so that a failure names the field. Widths are held to 20 at most,
// so 99 and 21 both give 20, and an indicator size of 0 becomes 1. The marker's size and colour
// are filled in even when the indicator is off. Members missing from an initialiser keep their
// type's defaults.
TEST(CaretRecord, MapsToTheCaretShape) {
  struct Case {
    const char* Name;
    TCaretRecord Record;
    TCaretSettings Expected;
  } cases[] = {
      {"the defaults: automatic insert caret, 5 px red overwrite caret",
       {},
       {.Width = 0, .OvertypeWidth = 5, .Color = 0xFFFFFF, .OvertypeColor = 0x0000FF, .Marker = false,
        .MarkerSize = 1, .MarkerColor = 0x00FF00}},
      {"colours of 0 invert",
       {.Flags = 0, .InsertWidth = 3, .InsertColor = 0, .OverwriteWidth = 0, .OverwriteColor = 0},
       {.Width = 3, .OvertypeWidth = 0, .Color = 0xFFFFFF, .OvertypeColor = 0xFFFFFF, .MarkerSize = 1,
        .MarkerColor = 0x00FF00}},
      {"a round indicator of size 9",
       {.Flags = crfIndicator | crfRoundIndicator, .IndicatorSize = 9, .IndicatorColor = 0x123456},
       {.Width = 0, .OvertypeWidth = 5, .Color = 0xFFFFFF, .OvertypeColor = 0x0000FF, .Marker = true,
        .Round = true, .MarkerSize = 9, .MarkerColor = 0x123456}},
      {"thicknesses and sizes beyond their ranges are held in them",
       {.Flags = crfIndicator, .InsertWidth = 99, .OverwriteWidth = 21, .IndicatorSize = 0},
       {.Width = 20, .OvertypeWidth = 20, .Color = 0xFFFFFF, .OvertypeColor = 0x0000FF, .Marker = true,
        .MarkerSize = 1, .MarkerColor = 0x00FF00}},
  };
  for (const Case& c : cases) {
    const TCaretSettings s = CaretSettingsOf(c.Record);
    const TCaretSettings& e = c.Expected;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(s.Width, e.Width);
    EXPECT_EQ(s.OvertypeWidth, e.OvertypeWidth);
    EXPECT_EQ(s.Color, e.Color);
    EXPECT_EQ(s.OvertypeColor, e.OvertypeColor);
    EXPECT_EQ(s.Marker, e.Marker);
    EXPECT_EQ(s.Round, e.Round);
    EXPECT_EQ(s.MarkerSize, e.MarkerSize);
    EXPECT_EQ(s.MarkerColor, e.MarkerColor);
  }
}

TEST(CaretRecord, TravelsThroughTheSettingsBytes) {
  TEditOptions options;
  EXPECT_EQ(CaretRecordOf(options), TCaretRecord{});  // the settings' defaults are the record's
  // The values all differ, so two fields stored in each other's place would show.
  const TCaretRecord chosen{.Flags = 5, .InsertWidth = 4, .InsertColor = 0x00AA00, .OverwriteWidth = 9,
                            .OverwriteColor = 0, .IndicatorSize = 6, .IndicatorColor = 0xFF0000};
  StoreCaretRecord(chosen, options);
  // The four bytes hold the flags, the insert width, the overwrite width and the indicator size,
  // in that order. The colours are not among them; the round trip below covers those.
  EXPECT_EQ((std::vector<int>{options.CaretFlags[0], options.CaretFlags[1], options.CaretFlags[2], options.CaretFlags[3]}),
            (std::vector<int>{5, 4, 9, 6}));
  EXPECT_EQ(CaretRecordOf(options), chosen);
}

TEST(CaretRecord, PictureDrawsTheIndicatorInItsColourAboveAndBelow) {
  TCaretSettings s = CaretSettingsOf({.Flags = crfIndicator, .InsertWidth = 3, .IndicatorSize = 1});
  TCaretMetrics m;
  BuildCaretShape(nullptr, s, TCaretLineInfo{20, false}, 1, false, m);
  ASSERT_EQ(m.MarkerSize, 7);  // 1 x 2 + 5, odd like the caret
  const std::vector<uint32_t> bits = CaretPicture(m);
  // The picture is stored row by row with m.Width values in each row, so a pixel's index is y *
  // Width + x.
  auto at = [&](int x, int y) { return bits[size_t(y) * size_t(m.Width) + size_t(x)]; };
  // The picture is combined with the screen by exclusive or: 0xFFFFFF with 0xFF00FF gives
  // 0x00FF00, the default indicator colour. A value of 0 leaves the screen as it is.
  const uint32_t green = 0xFF00FF;  // the mask that turns white into green
  // The triangle's wide edge away from the caret, its point next to it.
  EXPECT_EQ(at(0, 0), green);
  EXPECT_EQ(at(6, 0), green);
  EXPECT_EQ(at(3, 6), green);
  EXPECT_EQ(at(0, 6), 0u);
  EXPECT_EQ(at(0, m.Height - 1), green);
  EXPECT_EQ(at(3, m.Height - 7), green);
  // The bar between them inverts.
  EXPECT_EQ(at(m.XOffset, 7 + 10), 0xFFFFFFu);
  EXPECT_EQ(at(0, 7 + 10), 0u);
  // Round: the corners stay clear.
  s.Round = true;
  // Changing the setting alone does nothing to metrics already built, so the shape has to be built
  // again before the picture is taken.
  BuildCaretShape(nullptr, s, TCaretLineInfo{20, false}, 1, false, m);
  const std::vector<uint32_t> round = CaretPicture(m);
  EXPECT_EQ(round[0], 0u);
  EXPECT_EQ(round[size_t(3) * size_t(m.Width) + 3], green);
}

class CaretOptions : public ::testing::Test {
 protected:
  // The form loader and the control classes have to be registered before CreateForm can build the
  // dialog from its form data.
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
  }
  // Returns the dialog filled from the record but not shown. A test can work its controls directly
  // and read the result from Working.
  std::unique_ptr<TCaretOptForm2> Dialog(const TCaretRecord& r) {
    auto f = CreateForm<TCaretOptForm2>();
    f->Prepare(r);
    return f;
  }
  // The preview's pixels as the dialog paints them.
  static std::unique_ptr<TBitmap> Preview(TCaretOptForm2& f) {
    auto b = std::make_unique<TBitmap>(f.PreviewBox->Width(), f.PreviewBox->Height());
    f.PreviewBoxPaint(b->Canvas());
    return b;
  }
  THeadlessDriver driver;
};

TEST_F(CaretOptions, ListsColoursAndRestoreDefaultFollowTheRecord) {
  auto f = Dialog({});
  // The list has Auto and the widths 1 to 20, so an item's index is also the width it stands for:
  // item 5 is the default 5 px.
  EXPECT_EQ(f->InsCXCmbBx->Count(), 21);
  EXPECT_EQ(f->InsCXCmbBx->Items().front(), u"Auto");
  EXPECT_EQ(f->OvrCXCmbBx->ItemIndex(), 5);
  EXPECT_EQ(f->InsColCmbBx->SelectedColor(), 0xFFFFFFu);  // the inverting caret shows as white
  EXPECT_FALSE(f->InsColCmbBx->Palette()->Entries[0].Shown);
  EXPECT_EQ(f->IndTrackBar->Min, 1);
  EXPECT_EQ(f->IndTrackBar->Max, 9);
  EXPECT_FALSE(f->RestoreBtn->Enabled());
  EXPECT_FALSE(f->Shape1Btn->Enabled());  // the indicator is off
  // The steps act on one dialog, one after the other, so each starts from what the last one left.
  // Restore Default is on just while Working differs from the default record: width 4 turns it on,
  // and going back to Auto turns it off.
  struct Step {
    const char* Name;
    std::function<void(TCaretOptForm2&)> Change;
    bool RestoreEnabled;
    std::function<void(TCaretOptForm2&)> Check;
  } steps[] = {
      {"a thicker insert caret", [](TCaretOptForm2& d) { d.InsCXCmbBx->ChooseItem(4); }, true,
       [](TCaretOptForm2& d) { EXPECT_EQ(d.Working.InsertWidth, 4u); }},
      {"back to automatic", [](TCaretOptForm2& d) { d.InsCXCmbBx->ChooseItem(0); }, false, nullptr},
      {"white chosen for the overwrite caret",
       [](TCaretOptForm2& d) {
         // The colour is set from code here, so the change handler is called by hand to carry it
         // into Working, where white is stored as 0.
         d.OvrColCmbBx->SetSelectedColor(0xFFFFFF);
         d.ControlChange(d.OvrColCmbBx);
       },
       true, [](TCaretOptForm2& d) { EXPECT_EQ(d.Working.OverwriteColor, 0u); }},
      {"the indicator on", [](TCaretOptForm2& d) { d.IndChkBx->SetChecked(true); }, true,
       [](TCaretOptForm2& d) {
         EXPECT_EQ(d.Working.Flags & crfIndicator, crfIndicator);
         EXPECT_TRUE(d.Shape1Btn->Enabled());
         EXPECT_TRUE(d.Shape1Btn->Checked());
         EXPECT_TRUE(d.IndColCmbBx->Enabled());
       }},
      {"Restore Default", [](TCaretOptForm2& d) { d.ControlChange(d.RestoreBtn); }, false,
       [](TCaretOptForm2& d) { EXPECT_FALSE(d.IndChkBx->Checked()); }},
      {"the big cursor off", [](TCaretOptForm2& d) { d.NavXLChkBx->SetChecked(false); }, true, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Change(*f);
    EXPECT_EQ(f->RestoreBtn->Enabled(), s.RestoreEnabled);
    if (s.Check) s.Check(*f);
  }
  // Restore Default brought the default flags back, and in them only the big cursor was set.
  // Clearing that one leaves 0.
  EXPECT_EQ(f->Working.Flags, 0u);
}

TEST_F(CaretOptions, OkCopiesTheRecordBackAndCancelLeavesIt) {
  for (const char* button : {"OK", "Cancel"}) {
    TCaretRecord record{};
    // The step and the button are queued before the call, because ExecuteCaretOptions runs the
    // dialog modally and returns only once it has been answered.
    driver.AddStep([](THeadlessDriver&, TWindow* modal) {
      auto* f = dynamic_cast<TCaretOptForm2*>(modal);
      ASSERT_NE(f, nullptr);
      f->OvrCXCmbBx->ChooseItem(12);
      f->Shape2Btn->SetChecked(true);
      f->IndChkBx->SetChecked(true);
    });
    driver.AnswerWithButton(button);
    const bool ok = ExecuteCaretOptions(record);
    EXPECT_EQ(ok, std::string(button) == "OK");
    if (ok) {
      EXPECT_EQ(record.OverwriteWidth, 12u);
      // The big cursor flag was not touched in the dialog; it comes from the default record and
      // must survive the copying back.
      EXPECT_EQ(record.Flags, crfIndicator | crfRoundIndicator | crfBigCursor);
    } else {
      EXPECT_EQ(record, TCaretRecord{});
    }
  }
}

TEST_F(CaretOptions, PreviewBlinksAtTheDesktopsRateAndStaysSteadyWithoutIt) {
  TScopedMetrics metrics;
  struct Case {
    int32_t BlinkTime;
    bool Timer;
  } cases[] = {{530, true}, {0, false}};
  for (const Case& c : cases) {
    // The rate is changed before the dialog starts blinking, since the timer depends on it. A rate
    // of 0 means that no timer runs.
    metrics.Change([&](TSystemMetrics& m) { m.CaretBlinkTime = c.BlinkTime; });
    auto f = Dialog({.InsertColor = 0x0000FF});
    f->StartBlinking();
    EXPECT_EQ(f->BlinkTimerRunning(), c.Timer);
    f->Show();
    // 600 ms is more than one phase of 530 ms and less than two, so a blinking preview has
    // switched exactly once.
    driver.AdvanceClock(600, 10);
    // One phase later a blinking preview has hidden its carets; a steady one still shows them.
    EXPECT_EQ(f->BlinkOn, !c.Timer) << c.BlinkTime;
    f->Hide();
  }
  // The carets are what the phase changes in the picture: after both sample texts.
  auto f = Dialog({.InsertWidth = 4});
  // The phase is set by hand and no timer is started, so nothing but the carets can differ between
  // the two pictures.
  f->BlinkOn = true;
  auto on = Preview(*f);
  f->BlinkOn = false;
  auto off = Preview(*f);
  int differing = 0, leftmost = on->Width();
  for (int y = 0; y < on->Height(); ++y)
    for (int x = 0; x < on->Width(); ++x)
      if (on->GetPixel(x, y) != off->GetPixel(x, y)) {
        ++differing;
        leftmost = std::min(leftmost, x);
      }
  // The insert caret is 4 px wide, so even a height of 10 rows gives 40 changed pixels.
  EXPECT_GE(differing, 4 * 10);
  EXPECT_GT(leftmost, 40) << "the carets stand after the words before the last space";
}

}  // namespace
