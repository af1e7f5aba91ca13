// The page settings dialog as its callers meet it: a page record in, the user's choices, the
// record out; the printable-area check, Copy and Paste across runs, the apply-to restrictions,
// the line numbering sub-dialog and the pictures of the three pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/PageFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"
#include "tests/dialogs/TemplateHome.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TestFolders.h"

namespace {

constexpr int32_t kUndef = kUndefined32;

// US Letter upright with inch margins, half-inch header and footer, no line numbers.
TPageParams Letter() {
  // Starts from all zeros, so whatever is not set below is off or 0. Lengths are in twips, 1440 to
  // the inch: 12240 is 8.5 inches or 612 pt.
  TPageParams p{};
  p.Width = 12240;
  p.Height = 15840;
  p.MarginLeft = p.MarginRight = p.MarginTop = p.MarginBottom = 1440;
  p.HeaderDistance = p.FooterDistance = 720;
  p.LineNumberStart = 1;
  return p;
}

// The two values ExecutePageFormatForm takes by reference, bundled so that the scripted run can
// return both as one result.
struct TPageRun {
  TPageParams Page{};
  uint8_t ApplyTo = 0;
};

// Each test starts with a two-section document, measurements in points and no minimum margins.
// Message boxes are answered from answer and their texts kept in messages.
class PageFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    // The last page shown and the copied record live outside the form and survive from one run to
    // the next. Without this reset a test could start with Paste already enabled by an earlier
    // one.
    PageFormatLastPage() = 0;
    CopiedPageParams() = TPageParams{};
    savedUnit_ = GeneralOptions.Measurements;
    GeneralOptions.Measurements = muPoint;  // 1 pt = 20 twips
    // With minimums of zero the printable-area question stays away. Tests about it install their
    // own hook.
    SetPageMinMarginsHook([](const TPageParams&) { return TRect{}; });
    // The hook reads answer when a message appears, so a test may change it between runs. It
    // captures the fixture, so TearDown has to remove it.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
    doc = BuildPars({R"("one"{section})", R"("two")"});
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SetPageMinMarginsHook(nullptr);
    // The flags are global and would narrow the apply-to list in later tests.
    CommandStateFlags() = 0;
    GeneralOptions.Measurements = savedUnit_;
  }
  // Runs the dialog on a copy of the record. The result's Ok tells whether it was accepted, and
  // Out holds the record and the apply-to value afterwards.
  TScriptedDialogResult<TPageRun> Run(const TPageParams& in, std::vector<TDialogStep> steps, uint8_t applyTo = 0) {
    TPageRun run{in, applyTo};
    return RunScriptedDialog<TPageRun>(
        driver, run, [this](TPageRun& r) { return ExecutePageFormatForm(doc.get(), r.Page, r.ApplyTo); }, steps);
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  std::vector<std::string> messages;
  int answer = mrOk;
  int32_t savedUnit_ = 0;
};

TDialogStep Act(std::function<void(TPageFormatForm&)> act) { return ActOn<TPageFormatForm>(std::move(act)); }

TEST_F(PageFormat, TheUsersChoicesReachTheRecord) {
  // In changes the Letter record before the run. Out is applied to that changed record, so it
  // names only what the dialog should alter; null means no change.
  struct Case {
    const char* Name;
    std::function<void(TPageParams&)> In;
    std::function<void(TPageFormatForm&)> Act;
    std::function<void(TPageParams&)> Out;  // the changes to the record in
  } cases[] = {
      {"A4 on an upright page, then Landscape turns it", nullptr,
       [](TPageFormatForm& d) {
         // Row 9 is A4, 11905 by 16838 twips, and 11905 / 20 gives 595.25 pt. Landscape then swaps
         // the two sides.
         d.SizeBx->ChooseItem(9);
         EXPECT_EQ(d.WEdt->Text(), u"595.25 pt");
         d.LandBtn->Click();
       },
       [](TPageParams& p) { p.Width = 16838, p.Height = 11905, p.Landscape = 1; }},
      {"Landscape on a page already wider than tall only sets the byte",
       [](TPageParams& p) { p.Width = 16000, p.Height = 12000; }, [](TPageFormatForm& d) { d.LandBtn->Click(); },
       [](TPageParams& p) { p.Width = 16000, p.Height = 12000, p.Landscape = 1; }},
      {"a width of no standard size adds custom, US Letter takes it away", nullptr,
       [](TPageFormatForm& d) {
         EXPECT_EQ(d.SizeBx->Count(), kCustomPaperRow);
         // 600 pt is 12000 twips, which fits no listed size, so a custom row is added at the end
         // and selected. Choosing row 0 sets the width back to 12240 and removes the row, which is
         // why this case expects an unchanged record.
         d.WEdt->SetText(u"600");
         EXPECT_EQ(d.SizeBx->Count(), kCustomPaperRow + 1);
         EXPECT_EQ(d.SizeBx->ItemIndex(), kCustomPaperRow);
         d.SizeBx->ChooseItem(0);
         EXPECT_EQ(d.SizeBx->Count(), kCustomPaperRow);
         EXPECT_EQ(d.SizeBx->ItemIndex(), 0);
       },
       nullptr},
      {"mirror margins relabel the side margins",
       nullptr,
       [](TPageFormatForm& d) {
         EXPECT_EQ(d.LMLbl->Caption(), u"&Left:");
         d.MirrorBx->Click();
         EXPECT_EQ(d.LMLbl->Caption(), u"I&nside:");
         EXPECT_EQ(d.RMLbl->Caption(), u"&Outside:");
       },
       [](TPageParams& p) { p.MirrorMargins = 1; }},
      {"undefined fields stay undefined unless edited; only they may be grey",
       [](TPageParams& p) { p.Width = kUndef, p.MarginTop = kUndef, p.FacingPages = 0x80, p.Landscape = 0x80; },
       [](TPageFormatForm& d) {
         // An undefined length shows as empty text, and without a width no paper size can be
         // matched.
         EXPECT_EQ(d.WEdt->Text(), u"");
         EXPECT_EQ(d.SizeBx->ItemIndex(), -1);
         // FacingPages came in as 0x80, so its box starts grey and may be set back to grey. FPBx
         // had a definite value and must not offer a third state that would make it undefined.
         EXPECT_EQ(d.OEBx->State(), cbGrayed);
         EXPECT_TRUE(d.OEBx->AllowGrayed);
         EXPECT_FALSE(d.FPBx->AllowGrayed);
         EXPECT_FALSE(d.PortBtn->Checked() || d.LandBtn->Checked());
         // The one edit: 36 pt is stored as 720 twips, while the undefined fields pass through OK
         // untouched.
         d.BMEdt->SetText(u"36");
       },
       [](TPageParams& p) { p.MarginBottom = 720; }},
      {"a paper size on an undefined orientation takes the paper's",
       [](TPageParams& p) { p.Landscape = 0x80; }, [](TPageFormatForm& d) { d.SizeBx->ChooseItem(9); },
       [](TPageParams& p) { p.Width = 11905, p.Height = 16838, p.Landscape = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageParams in = Letter();
    if (c.In) c.In(in);
    // Copied after In has run, so undefined values and odd sizes are part of what is expected
    // back.
    TPageParams want = in;
    if (c.Out) c.Out(want);
    auto r = Run(in, {Act(c.Act), PressButton("OK")});
    EXPECT_TRUE(r.Ok);
    // Compares the whole record, so a field the dialog changes by accident fails the case too.
    EXPECT_TRUE(SameRecordBytes(want, r.Out.Page));
  }
}

TEST_F(PageFormat, MarginsOutsideThePrintableAreaAsk) {
  // A minimum of 720 twips, or 36 pt, on every side. The 18 pt typed below is 360 twips and falls
  // short of it, while the other margins of 1440 pass.
  SetPageMinMarginsHook([](const TPageParams&) { return TRect{720, 720, 720, 720}; });
  const auto typeTop = Act([](TPageFormatForm& d) { d.TMEdt->SetText(u"18"); });
  struct Case {
    const char* Name;
    int Answer;
    std::vector<TDialogStep> Steps;
    bool Ok;
    int32_t Top;
  } cases[] = {
      {"Yes raises the margin and keeps the dialog open", mrYes,
       {typeTop, PressButton("OK"), Act([](TPageFormatForm& d) {
          // The unit shows that the dialog wrote this text itself; a typed value stays as entered,
          // as in the Cancel case. The first OK only corrected the margin, so a second one is
          // needed to close.
          EXPECT_EQ(d.TMEdt->Text(), u"36 pt");
          EXPECT_EQ(d.PageCtrl->ActivePageIndex(), 0);
        }),
        PressButton("OK")},
       true, 720},
      {"No closes with the margin as typed", mrNo, {typeTop, PressButton("OK")}, true, 360},
      {"Cancel keeps the dialog open unchanged", mrCancel,
       {typeTop, PressButton("OK"), Act([](TPageFormatForm& d) { EXPECT_EQ(d.TMEdt->Text(), u"18"); }),
        PressButton("Cancel")},
       false, 1440},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    answer = c.Answer;
    auto r = Run(Letter(), c.Steps);
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_EQ(r.Out.Page.MarginTop, c.Top);
    // Stops here when nothing was asked, since the next line reads the first message. After a Yes
    // the corrected margin must also get through the second OK.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("printable area"), std::string::npos);
  }
  // The header and footer distances count only in a document with a header or footer: there Yes
  // raises them to the top and bottom minimums.
  TPageParams near = Letter();
  near.HeaderDistance = 360;
  near.FooterDistance = 500;
  messages.clear();
  auto r = Run(near, {PressButton("OK")});
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(r.Out.Page.HeaderDistance, 360);
  // The same page, now with a header text in story 3 and no footer. One of the two is enough for
  // both distances to be checked.
  doc = BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#0,-,-,-,-\n"
      "par 0 \"one\"{containerbreak}\n"
      "par 1 story=3 {field< #0 kind 5}\"Head\"{containerbreak}{field> #0 kind 5}\n",
      true);
  answer = mrYes;
  r = Run(near, {PressButton("OK"), Act([](TPageFormatForm& d) {
                   EXPECT_EQ(d.HMEdt->Text(), u"36 pt");
                   EXPECT_EQ(d.FMEdt->Text(), u"36 pt");
                 }),
                 PressButton("OK")});
  EXPECT_TRUE(r.Ok);
  // Both distances are settled by a single question, and the second OK asks nothing more.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(r.Out.Page.HeaderDistance, 720);
  EXPECT_EQ(r.Out.Page.FooterDistance, 720);
  EXPECT_EQ(r.Out.Page.MarginTop, 1440);
}

TEST_F(PageFormat, CopyInOneRunPastesTheWholeRecordInTheNext) {
  TPageParams first = Letter();
  first.Width = 11905;
  first.Height = 16838;
  first.MirrorMargins = 1;
  // The line numbering fields belong to the copied record as well, so they get values that differ
  // from Letter's.
  first.LineNumberInterval = 5;
  first.LineNumberDistance = 360;
  first.LineNumberStart = 3;
  first.SetLineNumberRestartKind(lnContinuous);
  // Copy keeps the record at once, so closing with Cancel must not lose it. Paste is disabled here
  // because SetUp cleared the copied record.
  auto copy = Run(first, {Act([](TPageFormatForm& d) { EXPECT_FALSE(d.PasteBtn->Enabled()); }),
                          PressButton("CopyBtn"), PressButton("Cancel")});
  EXPECT_FALSE(copy.Ok);
  auto paste = Run(Letter(), {Act([](TPageFormatForm& d) { EXPECT_TRUE(d.PasteBtn->Enabled()); }),
                              PressButton("PasteBtn"), PressButton("OK")});
  EXPECT_TRUE(paste.Ok);
  EXPECT_TRUE(SameRecordBytes(first, paste.Out.Page));
}

TEST_F(PageFormat, TheDialogOptionsNarrowTheApplyToList) {
  // All cases start with apply-to 3. Without flags there are two choices and 3 is kept; 0x200
  // leaves one row that still gives 3; 0x400 leaves one row that turns it into 0. A list with a
  // single row is disabled.
  struct Case {
    uint32_t Flags;
    int Count;
    uint8_t ApplyTo;
    bool Enabled;
  } cases[] = {{0, 2, 3, true}, {0x200, 1, 3, false}, {0x400, 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flags);
    // Must be set before the run, since the list is already checked in the first step.
    CommandStateFlags() = c.Flags;
    auto r = Run(Letter(), {Act([&](TPageFormatForm& d) {
                              EXPECT_EQ(d.ApplyToCmbBx->Count(), c.Count);
                              EXPECT_EQ(d.ApplyToCmbBx->Enabled(), c.Enabled);
                            }),
                            PressButton("OK")},
                 3);
    EXPECT_EQ(r.Out.ApplyTo, c.ApplyTo);
  }
}

TEST_F(PageFormat, LineNumbersFollowEnable) {
  struct Case {
    const char* Name;
    // The four numbers are the interval, the distance from the text, the start and the restart
    // kind. An interval of 0 means that numbering is off.
    TLineNumbering In;
    std::function<void(TLineNumForm&)> Act;
    bool Ok;
    TLineNumbering Out;
  } cases[] = {
      {"off: only the box is enabled, and Enable turns counting by 1 on", {0, 0, 1, 0},
       [](TLineNumForm& d) {
         EXPECT_FALSE(d.StartEdt->Enabled());
         EXPECT_FALSE(d.SectBtn->Enabled());
         // Enabling turns the interval from 0 into 1, which is the only change expected in the
         // record.
         d.EnableChkBx->Click();
         EXPECT_TRUE(d.StartEdt->Enabled());
         EXPECT_EQ(d.ModEdt->Text(), u"1");
       },
       true, {1, 0, 1, 0}},
      {"0 from the text shows Auto and typed Auto stores 0", {5, 0, 1, 1},
       [](TLineNumForm& d) {
         EXPECT_EQ(d.DistEdt->Text(), u"Auto");
         // A real distance is typed first, so that Auto has something to replace. If Auto were
         // ignored, 360 would come back instead of 0.
         d.DistEdt->SetText(u"18");
         d.DistEdt->SetText(u"Auto");
         // Stores restart kind 2 in place of the 1 that came in.
         d.ContBtn->Click();
       },
       true, {5, 0, 1, 2}},
      {"a bad start is refused only while numbering is on", {5, 0, 1, 0},
       [](TLineNumForm& d) { d.StartEdt->SetText(u"0"); }, false, {5, 0, 1, 0}},
      {"off, a bad start does not matter", {0, 0, 1, 0}, [](TLineNumForm& d) { d.StartEdt->SetText(u"0"); }, true,
       {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    std::vector<TDialogStep> steps = {ActOn<TLineNumForm>(c.Act), PressButton("OK")};
    // A refused OK leaves the dialog open, so the script needs a Cancel to end the run.
    if (!c.Ok) steps.push_back(PressButton("Cancel"));
    // The sub-dialog is run by itself, without the page dialog around it, but still with the
    // fixture's driver and message hook.
    auto r = RunScriptedDialog<TLineNumbering>(driver, c.In, [](TLineNumbering& n) { return ExecuteLineNumForm(n); },
                                               steps);
    EXPECT_EQ(r.Ok, c.Ok);
    // A message appears exactly when the start is refused; the accepted cases must stay silent.
    EXPECT_EQ(messages.empty(), c.Ok);
    EXPECT_TRUE(SameRecordBytes(c.Out, r.Out));
  }
}

TEST_F(PageFormat, PagesMatchTheirGoldenPictures) {
  auto form = CreateForm<TPageFormatForm>();
  TPageParams p = Letter();
  p.MirrorMargins = 1;
  form->Prepare(doc.get(), p, 3);
  form->Show();
  for (int page : {0, 1, 2}) {
    form->PageCtrl->SetActivePageIndex(page);
    // Called by hand so that the form's own handler for a page change runs for each page before
    // its picture is taken.
    form->PageCtrl->OnChange(form->PageCtrl);
    driver.Pump();
    TBitmap* pixels = form->Buffer();
    ASSERT_NE(pixels, nullptr);
    // Pages count from 0 and the picture files from 1, so page 0 is compared with
    // page-settings-1.png.
    EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/page-settings-" + std::to_string(page + 1) + ".png"));
  }
  form->Hide();
}

// Numbering on, every fifth line, "Auto" from the text, restarting each section.
TEST_F(PageFormat, LineNumbersDialogMatchesItsGoldenPicture) {
  auto form = CreateForm<TLineNumForm>();
  // The form is filled before it is shown, and the driver pumped before the buffer is read, as for
  // the page pictures.
  form->Prepare({5, 0, 1, 1});
  form->Show();
  driver.Pump();
  TBitmap* pixels = form->Buffer();
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/line-numbers.png"));
  form->Hide();
}

}  // namespace

namespace {

// Default on a scratch templates folder: asked first, then every section of the template of new
// documents takes the page and the template is saved; the dialog stays open.
class PageFormatDefault : public TemplateHome {
 protected:
  PageFormatDefault() : TemplateHome("page-default") {}
};

TEST_F(PageFormatDefault, DefaultGivesTheTemplatesSectionsThePageAndSavesIt) {
  const WideString path = TemplateFilePath() + GetFormatTemplate(dfRtf);
  ASSERT_TRUE(FileExists(path)) << WideToUtf8(path);
  // Kept to show later that the file on disk changed, not just the template in memory.
  const std::string before = ReadWholeFile(WideToUtf8(path));
  std::unique_ptr<TDoc> doc = BuildPars({R"("one")"});
  TPageParams a5{};
  // The page is already wider than tall, in keeping with its Landscape byte of 1.
  a5.Width = 11905;
  a5.Height = 8391;
  a5.Landscape = 1;
  a5.MarginLeft = a5.MarginRight = a5.MarginTop = a5.MarginBottom = 1000;
  a5.HeaderDistance = a5.FooterDistance = 500;
  a5.LineNumberStart = 1;
  // This fixture does not share PageFormat's SetUp, so the minimums are set to zero here.
  // Otherwise the printable-area question could add to the single message expected below.
  SetPageMinMarginsHook([](const TPageParams&) { return TRect{}; });
  uint8_t applyTo = 0;
  const auto result = RunScriptedDialog<TPageParams>(
      driver, a5, [&](TPageParams& p) { return ExecutePageFormatForm(doc.get(), p, applyTo); },
      {ActOn<TPageFormatForm>([](TPageFormatForm& d) { d.DefBtn->Click(); }), PressButton("Cancel")});
  SetPageMinMarginsHook(nullptr);
  // The dialog ends with Cancel and hands no page to its caller, yet the template must have been
  // written: Default does its work when it is clicked, not when the dialog closes.
  EXPECT_FALSE(result.Ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("default page settings"), std::string::npos) << messages[0];
  EXPECT_NE(ReadWholeFile(WideToUtf8(path)), before);
  TDoc* saved = LoadTemplateDoc(path);
  ASSERT_NE(saved, nullptr);
  // Without a section the loop would check nothing and the test would pass for no reason.
  ASSERT_GT(saved->Sections->Count, 0);
  for (int32_t i = 0; i < saved->Sections->Count; ++i) {
    const TPageParams& p = saved->Sections->Get<TSection>(i)->Page;
    EXPECT_EQ(p.Width, 11905) << i;
    EXPECT_EQ(p.Height, 8391) << i;
    EXPECT_EQ(p.MarginTop, 1000) << i;
  }
  TDoc::FreeIfNotOpen(saved);
}

}  // namespace
