// The paragraph format dialog as its callers meet it: a record in, the user's choices and typing,
// the record out byte for byte; Paste, Clear, Cancel after the tabs and borders dialogs; the
// pictures of its two pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/Borders.h"
#include "dialogs/ParFormat.h"
#include "dialogs/TabStops.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/dialogs/TemplateHome.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TestFolders.h"

namespace {

using PF = TParFormat;
// The lowest int32_t value, which stands for an attribute without a value. Clearing the line
// spacing must store it in both LineSpacing and LineSpacingRule.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);

// A complete record: left aligned, no indents, single spacing, 6 pt after, no flags.
PF Plain() {
  // Attributes that are not set here, such as Alignment, Borders and TabTable, keep what
  // DefaultParFormat holds.
  PF f = DefaultParFormat;
  f.Set(PF::FirstIndent, 0);
  f.Set(PF::LeftIndent, 0);
  f.Set(PF::RightIndent, 0);
  // Under rule 1 a line counts 240, so 240 is single, 360 is 1.5 lines and 600 is 2.5 lines.
  f.Set(PF::LineSpacing, 240);
  f.Set(PF::LineSpacingRule, 1);
  f.Set(PF::SpaceBefore, 0);
  f.Set(PF::SpaceAfter, 120);
  f.Set(PF::Style, 3);
  f.Set(PF::OutlineLevel, 9);
  return f;
}

// Turns an action on the form into a step for the script. If the modal window is some other form,
// the ASSERT fails the test and returns from this lambda, so act does not run on a null pointer.
TDialogStep Act(std::function<void(TParFormatForm&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<TParFormatForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// Captures the pointer and not the text, so the button name has to outlive the step. The string
// literals used here do.
TDialogStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

class ParFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    ParFormatLastPage() = 0;
    savedUnit_ = GeneralOptions.Measurements;
    GeneralOptions.Measurements = muPoint;  // 1 pt = 20 twips: the edits read as twips / 20
    // The hook answers OK to every message box and keeps its text, so a box cannot hold up the
    // script. It captures this, which is why TearDown has to take it out before the fixture goes.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    // This hook and the next are installed by ClearPasteAndCancel alone. Clearing them here also
    // covers a test that ends early.
    SetEditTabsFormHook(nullptr);
    SetBorderFormHook(nullptr);
    GeneralOptions.Measurements = savedUnit_;
  }
  // Runs the dialog on a record starting as in. In the result, Ok is what the dialog returned and
  // Out is the record afterwards, which is also worth checking after Cancel.
  TScriptedDialogResult<PF> Run(const PF& in, uint8_t flags, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<PF>(
        driver, in, [flags](PF& f) { return ExecuteParFormatForm(f, flags, 10000); }, steps);
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  int32_t savedUnit_ = 0;
};

// Each case starts from Plain() with In applied, works the open dialog in Act and presses OK. Out
// lists just the attributes the dialog should have changed, so anything else that differs fails
// the comparison.
TEST_F(ParFormat, TheUsersChangesReachTheRecord) {
  struct Case {
    const char* Name;
    std::function<void(PF&)> In;
    std::function<void(TParFormatForm&)> Act;
    std::function<void(PF&)> Out;  // the changes to the record in
  } cases[] = {
      {"an outdent shows the first line's position and Left stores past it",
       [](PF& f) { f.Set(PF::LeftIndent, 1440), f.Set(PF::FirstIndent, -360); },
       [](TParFormatForm& d) {
         // The edit shows where the first line starts: 1440 - 360 = 1080 twips, or 54 pt. The
         // outdent is shown as a positive width, 360 / 20 = 18 pt.
         EXPECT_EQ(d.LIEdt->Text(), u"54 pt");
         EXPECT_EQ(d.FIBx->ItemIndex(), 2);
         EXPECT_EQ(d.FIEdt->Text(), u"18 pt");
         // 36 pt is 720 twips for the first line. The stored left indent adds the outdent back:
         // 720 + 360 = 1080.
         d.LIEdt->SetText(u"36");
       },
       [](PF& f) { f.Set(PF::LeftIndent, 1080), f.Set(PF::FirstIndent, -360); }},
      {"Outdent with an empty width takes half an inch and keeps the shown left", nullptr,
       [](TParFormatForm& d) {
         EXPECT_EQ(d.FIEdt->Text(), u"");
         // Half an inch is 720 twips. To keep the shown left at 0, the record needs LeftIndent 720
         // with FirstIndent -720.
         d.FIBx->ChooseItem(2);
         EXPECT_EQ(d.LIEdt->Text(), u"0 pt");
       },
       [](PF& f) { f.Set(PF::FirstIndent, -720), f.Set(PF::LeftIndent, 720); }},
      {"a first line typed under (none) becomes an indent", nullptr,
       [](TParFormatForm& d) {
         // 9 pt is 180 twips. A width typed while the list stands at (none) moves the list to item
         // 1, and so the value is stored as a positive indent.
         d.FIEdt->SetText(u"9");
         EXPECT_EQ(d.FIBx->ItemIndex(), 1);
       },
       [](PF& f) { f.Set(PF::FirstIndent, 180); }},
      {"600 multiple shows Multiple 2.50; 1.50 typed stores 360 and Multiple stays",
       [](PF& f) { f.Set(PF::LineSpacing, 600); },
       [](TParFormatForm& d) {
         EXPECT_EQ(d.LSpBx->ItemIndex(), lsMultiple);
         EXPECT_EQ(d.LSpEdt->Text(), u"2.5");
         // 1.50 lines is 360, the same value that 1.5 lines stands for, yet the list has to stay
         // at Multiple because it was there before the typing. The next case starts from Single
         // and expects the other result.
         d.LSpEdt->SetText(u"1.50");
         EXPECT_EQ(d.LSpBx->ItemIndex(), lsMultiple);
       },
       [](PF& f) { f.Set(PF::LineSpacing, 360); }},
      {"Single then 1.50 typed stores 360 and selects 1.5 lines, the text kept", nullptr,
       [](TParFormatForm& d) {
         ASSERT_EQ(d.LSpBx->ItemIndex(), lsSingle);
         EXPECT_EQ(d.LSpEdt->Text(), u"");
         d.LSpEdt->SetText(u"1.50");
         EXPECT_EQ(d.LSpBx->ItemIndex(), lsOneAndHalf);
         // The typed text must not be rewritten as "1.5" when the list moves, or the edit would
         // change under the user's hands.
         EXPECT_EQ(d.LSpEdt->Text(), u"1.50");
       },
       [](PF& f) { f.Set(PF::LineSpacing, 360); }},
      {"Exactly switches the edit to points", nullptr,
       [](TParFormatForm& d) {
         // In points the edit shows 12 pt, which is 240 twips.
         d.LSpBx->ChooseItem(lsExactly);
         EXPECT_FALSE(d.LinesMode());
         EXPECT_EQ(d.LSpEdt->Text(), u"12 pt");
         // 15 pt is 300 twips. Exactly is stored as the negated height with rule 0, hence -300.
         d.LSpEdt->SetText(u"15");
       },
       [](PF& f) { f.Set(PF::LineSpacing, -300), f.Set(PF::LineSpacingRule, 0); }},
      {"auto typed into Before stores -20 and shows Auto", nullptr,
       [](TParFormatForm& d) {
         d.SBEdt->SetText(u"auto");
         d.AlignBx->ChooseItem(3);  // the edit is filled again by another change
         // The capital letter shows that the edit was filled from the stored value and does not
         // merely hold what was typed.
         EXPECT_EQ(d.SBEdt->Text(), u"Auto");
       },
       [](PF& f) { f.Set(PF::SpaceBefore, -20), f.Set(PF::Alignment, 3); }},
      {"-0.5 pt After is automatic too", nullptr, [](TParFormatForm& d) { d.SAEdt->SetText(u"-0.5"); },
       [](PF& f) { f.Set(PF::SpaceAfter, -20); }},
      {"check boxes and the outline level", nullptr,
       [](TParFormatForm& d) {
         d.BreakBx->Click();
         d.KWNChkBx->Click();
         // The list index is one above the stored level here: item 2 gives OutlineLevel 1.
         d.OutlineBx->ChooseItem(2);
       },
       [](PF& f) { f.Set(PF::PageBreakBefore, 1), f.Set(PF::KeepWithNext, 1), f.Set(PF::OutlineLevel, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PF in = Plain();
    if (c.In) c.In(in);
    // Copied after In has run, so Out needs to state only what the dialog changes.
    PF expected = in;
    if (c.Out) c.Out(expected);
    const auto r = Run(in, 0, {Act(c.Act), Press("OK")});
    EXPECT_TRUE(r.Ok);
    // Comparing the bytes also catches a change to an attribute that the case does not mention.
    EXPECT_TRUE(SameRecordBytes(expected, r.Out));
  }
  // The messages are collected over all the cases, so a box raised by one of them fails here.
  EXPECT_TRUE(messages.empty());
}

TEST_F(ParFormat, ClearPasteAndCancel) {
  // "Clear" on the line spacing list clears the spacing too.
  PF in = Plain();
  auto cleared = Run(in, pfMixed, {Act([](TParFormatForm& d) {
                                     // The menu is not opened by a mouse click, so the test itself
                                     // names the control that the menu item is to act on.
                                     d.UndefMenuControl = d.LSpBx;
                                     d.UndefMenu->Items()->Items(0)->Click();
                                     EXPECT_EQ(d.LSpBx->ItemIndex(), -1);
                                   }),
                                   Press("OK")});
  PF expected = in;
  // One list in the dialog stands for two attributes, and clearing it has to undefine both.
  expected.Set(PF::LineSpacing, kUndef);
  expected.Set(PF::LineSpacingRule, kUndef);
  EXPECT_TRUE(SameRecordBytes(expected, cleared.Out));

  // Paste leaves style, outline level, list, list level, in-table and collapsed alone.
  PF source = Plain();
  // These three values differ from what target gets below, so the paste has something visible to
  // carry over.
  source.Set(PF::Alignment, 2);
  source.Set(PF::SpaceBefore, 240);
  source.Set(PF::Borders, 0);
  // The copy is made in a dialog that is then cancelled. It has to outlive that dialog, as the
  // paste happens in another one.
  Run(source, 0, {Act([](TParFormatForm& d) { d.CopyBtn->Click(); }), Press("Cancel")});
  EXPECT_TRUE(ParFormatCopied());
  PF target = Plain();
  // Six values that differ from those in source. Paste has to leave them as they are.
  target.Set(PF::Style, 7);
  target.Set(PF::OutlineLevel, 2);
  target.Set(PF::List, 5);
  target.Set(PF::ListLevel, 1);
  target.Set(PF::InTable, 1);
  target.Set(PF::Collapsed, 1);
  const auto pasted = Run(target, 0, {Act([](TParFormatForm& d) {
                                        // A failing ASSERT leaves this step only; the OK step
                                        // after it still closes the dialog.
                                        ASSERT_TRUE(d.PasteBtn->Enabled());
                                        d.PasteBtn->Click();
                                      }),
                                      Press("OK")});
  PF want = source;
  // The expected record is the source with these six attributes taken back from the target.
  // Alignment 2 and SpaceBefore 240 therefore come from the source, and Style 7 stays.
  for (int a : {PF::Style, PF::OutlineLevel, PF::List, PF::ListLevel, PF::InTable, PF::Collapsed})
    CopyParAttr(want, a, target);
  EXPECT_TRUE(SameRecordBytes(want, pasted.Out));

  // Cancel after Tabs and Borders changed the working copy gives the record back as it came.
  SetEditTabsFormHook([](int32_t&, int32_t& table, int32_t) {
    // Stands in for the tabs dialog: it puts in a new tab table and reports that the user
    // confirmed.
    table = 7;
    return true;
  });
  SetBorderFormHook([](int32_t& borders, uint32_t& shading, bool) {
    borders = 3;
    shading = 0x00FF00;
    return true;
  });
  const auto cancelled = Run(target, 0, {Act([](TParFormatForm& d) {
                                           d.TabsItem->Click();
                                           d.BordersItem->Click();
                                           // Makes sure both changes reached the form's working
                                           // copy. Otherwise the Cancel below would have nothing
                                           // to drop and would prove little.
                                           EXPECT_EQ(d.Format.Get(PF::TabTable), 7);
                                           EXPECT_EQ(d.Format.Get(PF::Borders), 3);
                                         }),
                                         Press("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_TRUE(SameRecordBytes(target, cancelled.Out));
}

TEST_F(ParFormat, AValueOutOfRangeKeepsTheDialogOpen) {
  // 2000 pt is 40000 twips. The first OK is refused, so the next step still finds the form, with
  // the focus back in the faulty edit, and Cancel is needed to close it.
  const auto r = Run(Plain(), 0,
                     {Act([](TParFormatForm& d) { d.SBEdt->SetText(u"2000"); }), Press("OK"),
                      Act([](TParFormatForm& d) { EXPECT_TRUE(d.SBEdt->Focused()); }), Press("Cancel")});
  EXPECT_FALSE(r.Ok);
  // An ASSERT, because the next line reads messages[0].
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("The number must be between"), std::string::npos) << messages[0];
}

TEST_F(ParFormat, PagesMatchTheirGoldenPictures) {
  PF f = Plain();
  f.Set(PF::LeftIndent, 720);
  f.Set(PF::FirstIndent, -360);
  f.Set(PF::KeepWithNext, 1);
  SetCopiedParFormat(Plain(), u"");  // Paste enabled whatever ran before
  // The form is created and filled directly, without a modal run, so its pages can be drawn one
  // after the other.
  auto form = CreateForm<TParFormatForm>();
  form->Prepare(f, 0, 10000);
  form->Show();
  for (int page : {0, 1}) {
    form->PageCtrl->SetActivePageIndex(page);
    // Lets the pending work run after the page change, so that the buffer holds the new page when
    // it is compared.
    driver.Pump();
    TBitmap* pixels = form->Buffer();
    ASSERT_NE(pixels, nullptr);
    // The picture files count pages from 1, the page control from 0.
    EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/paragraph-page-" + std::to_string(page + 1) + ".png"));
  }
  form->Hide();
}

}  // namespace

namespace {

// Default on a scratch templates folder (the home folder lies outside the temporary folders,
// where nothing is saved in place): the template's text takes the format and is saved.
class ParFormatDefault : public TemplateHome {
 protected:
  ParFormatDefault() : TemplateHome("par-default") {}
};

TEST_F(ParFormatDefault, DefaultFormatsTheTemplatesText) {
  const WideString path = TemplateFilePath() + GetFormatTemplate(dfRtf);
  // Without the template there would be nothing for Default to format, so the test stops here and
  // names the path.
  ASSERT_TRUE(FileExists(path)) << WideToUtf8(path);
  PF f = Plain();
  f.Set(PF::Alignment, 2);
  f.Set(PF::LeftIndent, 360);
  const auto r = RunScriptedDialog<PF>(
      driver, f, [](PF& p) { return ExecuteParFormatForm(p, 0, 10000); },
      {Act([](TParFormatForm& d) { d.DefBtn->Click(); }), Press("Cancel")});
  EXPECT_FALSE(r.Ok);  // the dialog stays open after Default
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Do you want the current paragraph settings to become the default paragraph settings?"),
            std::string::npos)
      << messages[0];
  // Loaded once the dialog has closed. The new format must be there although the dialog ended with
  // Cancel, since Default takes effect at once.
  TDoc* saved = LoadTemplateDoc(path);
  ASSERT_NE(saved, nullptr);
  const PF now = saved->Par(0)->Format;
  EXPECT_EQ(now.Get(PF::Alignment), 2);
  EXPECT_EQ(now.Get(PF::LeftIndent), 360);
  TDoc::FreeIfNotOpen(saved);
}

}  // namespace
