// The columns dialog on built documents: the patterns, the count, widths and spacings as the rows
// show them, a mixed selection, and what OK and Cancel leave in the document and its history.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/Columns.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

// Drives the columns dialog over a small document built in memory and reads the section's settings
// back after the dialog closes. The fixture's Run hands a list of steps to the scripted-dialog
// helper; Act wraps a lambda that works on the live form, and a button press ends the script.
// Checks made inside a lambda look at what the form shows, those after Run at what the document
// holds. The measurement unit is a program-wide setting, so the fixture sets it before the form is
// built and puts it back afterwards. The golden picture test goes without Run and shows the form
// itself.
TSection* SectionOf(TDoc& d, int i) { return d.Sections->Get<TSection>(i); }

TDialogStep Act(std::function<void(TColumnEditForm&)> act) { return ActOn<TColumnEditForm>(std::move(act)); }

class Columns : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    savedUnit_ = GeneralOptions.Measurements;
    // The edits' texts are compared literally, so the unit must be fixed: the text width of 9,360
    // twips reads as 9,360 / 20 = 468 pt.
    GeneralOptions.Measurements = muPoint;  // 1 pt = 20 twips
    // US Letter with inch margins: a text width of 9,360 twips.
    doc = BuildPars({R"("one")", R"("two")"}, true);
  }
  void TearDown() override { GeneralOptions.Measurements = savedUnit_; }
  // The dialog works on the document itself, so the value that the helper passes through is a
  // dummy. The result is true when the dialog was confirmed and false after Cancel.
  bool Run(std::vector<TDialogStep> steps) {
    int dummy = 0;
    return RunScriptedDialog<int>(driver, dummy, [this](int&) { return ExecuteColumnEditForm(doc.get()); }, steps).Ok;
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  int32_t savedUnit_ = 0;
};

TEST_F(Columns, PatternsCountWidthsAndSpacings) {
  struct Case {
    const char* Name;
    int32_t Count;  // the section's count before
    std::function<void(TColumnEditForm&)> Act;
    std::function<void(const TColumnSettings&)> Check;  // the section after OK
  } cases[] = {
      {"1 selects One and hides the two boxes", 2,
       [](TColumnEditForm& d) {
         // This case starts from two columns, so the box is visible first and its vanishing is
         // caused by the typed 1.
         EXPECT_TRUE(d.LineBetweenChkBx->Visible());
         d.ColCountEdt->SetText(u"1");
         EXPECT_EQ(d.MatchingPreset(), 0);
         EXPECT_FALSE(d.LineBetweenChkBx->Visible());
         EXPECT_FALSE(d.EqualWidthChkBx->Visible());
         EXPECT_EQ(d.WidthEdt[0]->Text(), u"468 pt");
       },
       [](const TColumnSettings& c) { EXPECT_EQ(c.Count, 1); }},
      {"equal widths: two columns of 4,000 leave a spacing of 1,360", 1,
       [](TColumnEditForm& d) {
         d.PresetBx[1]->Click();
         EXPECT_EQ(d.MatchingPreset(), 1);
         // 200 pt is 4,000 twips. Two such columns take 8,000 of 9,360, which leaves 1,360 twips
         // or 68 pt between them, and the result no longer matches a pattern.
         d.WidthEdt[0]->SetText(u"200");
         EXPECT_EQ(d.SpacingEdt[0]->Text(), u"68 pt");
         EXPECT_EQ(d.MatchingPreset(), -1);
       },
       [](const TColumnSettings& c) {
         EXPECT_EQ(c.Count, 2);
         EXPECT_EQ(c.EqualWidths, 1);
         EXPECT_EQ(c.Spacing, 1360);
       }},
      {"Left gives a third and two thirds with 720 between", 1,
       [](TColumnEditForm& d) {
         // 9,360 less the spacing of 720 leaves 8,640 to share: a third is 2,880 twips (144 pt),
         // two thirds are 5,760 (288 pt).
         d.PresetBx[3]->Click();
         EXPECT_EQ(d.WidthEdt[0]->Text(), u"144 pt");
         EXPECT_EQ(d.WidthEdt[1]->Text(), u"288 pt");
         EXPECT_TRUE(d.WidthEdt[1]->Enabled());
       },
       [](const TColumnSettings& c) {
         EXPECT_EQ(c.Count, 2);
         EXPECT_EQ(c.EqualWidths, 0);
         EXPECT_EQ(c.Columns[0].Width, 2880);
         EXPECT_EQ(c.Columns[0].SpacingAfter, 720);
         EXPECT_EQ(c.Columns[1].Width, 5760);
       }},
      {"five individual columns scrolled to the end show 3 to 5, the last without spacing", 1,
       [](TColumnEditForm& d) {
         // The form has three rows for five columns, hence the bar. While the widths are equal the
         // first row speaks for all columns, so the bar and the second row stay disabled until the
         // box is cleared.
         d.ColCountEdt->SetText(u"5");
         EXPECT_TRUE(d.ScrlBar->Visible());
         EXPECT_FALSE(d.ScrlBar->Enabled());
         EXPECT_FALSE(d.WidthEdt[1]->Enabled());
         d.EqualWidthChkBx->Click();
         EXPECT_TRUE(d.ScrlBar->Enabled());
         // The position is the index of the column in the first row: at 2 the rows show columns 3,
         // 4 and 5. The change handler is called directly with the bar as its sender.
         d.ScrlBar->SetPosition(2);
         d.ControlChange(d.ScrlBar);
         EXPECT_EQ(d.ColLbl[0]->Caption(), u"3:");
         EXPECT_EQ(d.ColLbl[2]->Caption(), u"5:");
         EXPECT_TRUE(d.SpacingEdt[1]->Visible());
         EXPECT_FALSE(d.SpacingEdt[2]->Visible());
       },
       [](const TColumnSettings& c) {
         EXPECT_EQ(c.Count, 5);
         EXPECT_EQ(c.EqualWidths, 0);
       }},
      {"individual widths all 0 give every column an equal share", 1,
       [](TColumnEditForm& d) {
         d.ColCountEdt->SetText(u"2");
         d.EqualWidthChkBx->Click();
         // Two zeros give no proportion to share the width by, so it is split evenly: (9,360 -
         // 720) / 2 = 4,320 for each.
         d.WidthEdt[0]->SetText(u"0");
         d.WidthEdt[1]->SetText(u"0");
       },
       [](const TColumnSettings& c) {
         EXPECT_EQ(c.Count, 2);
         EXPECT_EQ(c.Columns[0].Width, 4320);
         EXPECT_EQ(c.Columns[1].Width, 4320);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new document for each case, since OK in the case before has changed the section.
    doc = BuildPars({R"("one")", R"("two")"}, true);
    SectionOf(*doc, 0)->Columns.Count = c.Count;
    EXPECT_TRUE(Run({Act(c.Act), PressButton("OK")}));
    c.Check(SectionOf(*doc, 0)->Columns);
  }
}

TEST_F(Columns, OkIsOneUndoStepAndCancelNone) {
  // The history is compared with its count at the start, so entries made while building the
  // document do not matter.
  const int32_t before = doc->History->Count;
  EXPECT_FALSE(Run({Act([](TColumnEditForm& d) { d.PresetBx[2]->Click(); }), PressButton("Cancel")}));
  EXPECT_EQ(doc->History->Count, before);
  EXPECT_EQ(SectionOf(*doc, 0)->Columns.Count, 1);
  // Starts from another view, so that the 0 found after OK proves that the dialog switched it.
  doc->ViewKind = 1;
  EXPECT_TRUE(Run({Act([](TColumnEditForm& d) {
                     d.PresetBx[2]->Click();
                     d.LineBetweenChkBx->Click();
                   }),
                   PressButton("OK")}));
  EXPECT_EQ(doc->History->Count, before + 1);
  EXPECT_EQ(SectionOf(*doc, 0)->Columns.Count, 3);
  EXPECT_EQ(SectionOf(*doc, 0)->Columns.LineBetween, 1);
  EXPECT_EQ(doc->ViewKind, 0);  // columns show in page view
}

TEST_F(Columns, SectionsWithDifferentCountsShowAMixedCount) {
  // The section mark after "one" puts the two paragraphs into separate sections; the selection
  // below reaches into both, which makes the dialog read two different counts.
  doc = BuildPars({R"("one"{section})", R"("two")"}, true);
  SectionOf(*doc, 1)->Columns.Count = 2;
  SectionOf(*doc, 1)->Columns.LineBetween = 1;
  doc->SelectRange(0, 1, 1, 2, 0);
  EXPECT_TRUE(Run({Act([](TColumnEditForm& d) {
                     EXPECT_EQ(d.ColCountEdt->Text(), u"");
                     EXPECT_EQ(d.LineBetweenChkBx->State(), cbGrayed);
                     EXPECT_FALSE(d.WidthEdt[0]->Visible());
                     EXPECT_FALSE(d.WidthHdrLbl->Visible());
                   }),
                   PressButton("OK")}));
  // Left mixed, every section keeps its own.
  EXPECT_EQ(SectionOf(*doc, 0)->Columns.Count, 1);
  EXPECT_EQ(SectionOf(*doc, 1)->Columns.Count, 2);
  EXPECT_EQ(SectionOf(*doc, 1)->Columns.LineBetween, 1);
}

TEST_F(Columns, ThreeColumnsMatchTheGoldenPicture) {
  SectionOf(*doc, 0)->Columns.Count = 3;
  auto form = CreateForm<TColumnEditForm>();
  // Prepare fills the form from the document before it is shown, and the pump lets it paint before
  // its buffer is compared. No modal loop runs here, so no steps are needed.
  form->Prepare(doc.get());
  form->Show();
  driver.Pump();
  TBitmap* pixels = form->Buffer();
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/columns-three.png"));
  form->Hide();
}

}  // namespace
