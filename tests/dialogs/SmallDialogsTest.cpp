// The small dialogs as their commands meet them: the drop cap's position and font, scaling,
// the zoom applied at every change and put back by Cancel, the page numbering's start, Paste
// Special following the clipboard while it is open, the one-line prompt's limit and check, and
// the choice for a moved data folder's files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/StrEditForm.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Units.h"
#include "foundation/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

bool OkEnabled(TStdDlgForm& f) { return f.DlgButtons()->Button(dbOK)->Enabled(); }

// Fixes the unit to inches, so the typed measurements have a known size, and collects the message
// boxes while answering them with OK.
class SmallDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    unit_ = GeneralOptions.Measurements;
    // In inches, 0.1 typed is 144 twips. The setting is shared by the whole program, so TearDown
    // puts the old one back.
    GeneralOptions.Measurements = muInch;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    GeneralOptions.Measurements = unit_;
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  int32_t unit_ = 0;
};

// ---- Drop cap

bool SameOptions(const TDropCapOptions& a, const TDropCapOptions& b) {
  // Compared field by field. FontName is a string object, so two equal records need not have equal
  // bytes.
  return a.Position == b.Position && a.Lines == b.Lines && a.Distance == b.Distance && a.FontName == b.FontName;
}

TEST_F(SmallDialogs, DropCapPositionEnablesItsValues) {
  using F = TDropCapForm;
  struct Case {
    const char* Name;
    TDropCapOptions In;
    std::vector<TDialogStep> Steps;
    bool Ok;
    TDropCapOptions Out;
  } cases[] = {
      {"none disables lines, distance and font; dropped enables them", {0, 3, 0, u""},
       {ActOn<F>([](F& f) {
          // Position 0 means no drop cap, so the other values have nothing to apply to.
          EXPECT_FALSE(f.LineEdt->Enabled());
          EXPECT_FALSE(f.DistEdt->Enabled());
          EXPECT_FALSE(f.FntBx->Enabled());
          f.PosBoxes[1]->Click();
          EXPECT_TRUE(f.LineEdt->Enabled());
          EXPECT_TRUE(f.DistEdt->Enabled());
          EXPECT_TRUE(f.FntBx->Enabled());
          f.LineEdt->SetText(u"4");
          // 0.1 inch times 1440 twips gives the 144 expected in Distance.
          f.DistEdt->SetText(u"0.1");
        }),
        PressButton("OK")},
       true, {1, 4, 144, u""}},
      {"(current font) gives an empty name", {2, 2, 0, u"Liberation Serif"},
       {ActOn<F>([](F& f) {
          EXPECT_EQ(f.FntBx->Text(), u"Liberation Serif");
          EXPECT_EQ(f.FntBx->Items()[0], u"(current font)");
          // Item 0 is a placeholder and not a font. It must be stored as an empty name and not as
          // the text "(current font)".
          f.FntBx->ChooseItem(0);
        }),
        PressButton("OK")},
       true, {2, 2, 0, u""}},
      {"undefined values stay undefined; too many lines keep the dialog open", {1, kDropCapKeep, -1, u""},
       {ActOn<F>([](F& f) {
          // Values without a definite setting are shown as empty edits. OK has to accept them and
          // hand back kDropCapKeep and -1, not 0.
          EXPECT_EQ(f.LineEdt->Text(), u"");
          EXPECT_EQ(f.DistEdt->Text(), u"");
        }),
        PressButton("OK")},
       true, {1, kDropCapKeep, -1, u""}},
      {"eleven lines are refused", {1, 3, 0, u""},
       {ActOn<F>([](F& f) { f.LineEdt->SetText(u"11"); }), PressButton("OK"), ActOn<F>([](F& f) { f.LineEdt->SetText(u"10"); }),
        PressButton("OK")},
       true, {1, 10, 0, u""}},
      {"a double click on a position confirms it", {1, 3, 0, u""},
       {ActOn<F>([](F& f) { f.PosBoxes[2]->OnDblClick(f.PosBoxes[2]); })}, true, {2, 3, 0, u""}},
      {"Cancel", {1, 3, 0, u""}, {ActOn<F>([](F& f) { f.PosBoxes[0]->Click(); }), PressButton("Cancel")}, false,
       {1, 3, 0, u""}},
  };
  // Two cases lean on how the script goes on. With eleven lines the first OK is refused, and the
  // steps after it correct the number to 10. The double-click case has no button step at all, so
  // OnDblClick itself has to choose the position and close the dialog with OK.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    const auto r = RunScriptedDialog<TDropCapOptions>(
        driver, c.In, [](TDropCapOptions& o) { return ExecuteDropCapForm(o); }, c.Steps);
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_TRUE(SameOptions(r.Out, c.Out)) << int(r.Out.Position) << " " << int(r.Out.Lines) << " " << r.Out.Distance;
  }
}

TEST_F(SmallDialogs, DropCapMatchesItsGoldenPicture) {
  auto f = CreateForm<TDropCapForm>();
  // Filled before it is shown, so the picture has the dropped position with three lines.
  f->Prepare({1, 3, 0, u""});
  f->Show();
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/drop-cap.png"));
  f->Hide();
}

// ---- Scale font

TEST_F(SmallDialogs, ScalingByOneHundredReportsNoChangeButIsStored) {
  using F = TScaleFontForm;
  // The scale is kept in the shared options, so the test restores it at the end for the tests that
  // follow.
  const int32_t saved = GeneralOptions.FntScale;
  struct Case {
    const char16_t* Typed;
    bool Reported;
    int32_t Stored;
  } cases[] = {{u"100", false, 100}, {u"150", true, 150}};
  for (const Case& c : cases) {
    // Set again for each case, because the case before has stored its own number. The dialog has
    // to open with this one, as 200%.
    GeneralOptions.FntScale = 200;
    const auto r = RunScriptedDialog<int32_t>(driver, 0, [](int32_t& p) { return ExecuteScaleFontForm(p); },
                                              {ActOn<F>([&](F& f) {
                                                 EXPECT_EQ(f.Edt->Text(), u"200%");
                                                 f.Edt->SetText(c.Typed);
                                               }),
                                               PressButton("OK")});
    EXPECT_EQ(r.Ok, c.Reported);
    // Scaling to 100 % changes nothing, so the dialog returns false and leaves the record at 0.
    // The stored option below still becomes 100, to be offered next time.
    EXPECT_EQ(r.Out, c.Reported ? c.Stored : 0);
    EXPECT_EQ(GeneralOptions.FntScale, c.Stored);
  }
  GeneralOptions.FntScale = 200;
  // After Cancel the typed 50 must reach neither the record nor the stored option.
  const auto cancelled = RunScriptedDialog<int32_t>(driver, 0, [](int32_t& p) { return ExecuteScaleFontForm(p); },
                                                    {ActOn<F>([](F& f) { f.Edt->SetText(u"50"); }), PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_EQ(GeneralOptions.FntScale, 200);
  GeneralOptions.FntScale = saved;
}

// ---- Zoom

TDoc* gZoomDoc = nullptr;
// The zoom commands in the order they ran, as percent and kind. The last one shows how Cancel puts
// the zoom back.
std::vector<std::pair<int32_t, uint8_t>> gZoomCalls;

// The zoom command as the command layer runs it on the document.
void FakeZoomCommand(TCommandId id, void* param) {
  // Other commands are ignored, and so is a call made while no test document is set.
  if (id != 206100 || !gZoomDoc) return;
  // param carries no type of its own. For this command it has to point to TZoomCommandParams.
  const auto& z = *static_cast<const TZoomCommandParams*>(param);
  gZoomCalls.push_back({z.Percent, z.Kind});
  gZoomDoc->FitMode = z.Kind;
  // Kind 0 is a plain percentage. A fit choice changes only FitMode, so the document keeps its
  // last percentage.
  if (z.Kind == 0) gZoomDoc->Zoom = z.Percent;
}

// Adds one document with a known zoom and replaces the command links, so the dialogs find this
// document as the active one and their commands end in the fakes.
class DocumentDialogs : public SmallDialogs {
 protected:
  void SetUp() override {
    SmallDialogs::SetUp();
    doc = BuildPars({R"("text")"});
    doc->Zoom = 120;
    doc->FitMode = 0;
    // doc keeps the ownership. The global only lends the document to the fake commands, and
    // TearDown clears it while the document still exists.
    gZoomDoc = doc.get();
    gZoomCalls.clear();
    // A copy of all the links, taken before any is replaced. Restoring it also removes a link that
    // a single test sets for itself.
    saved_ = CommandLinks();
    CommandLinks().Active = [] { return gZoomDoc; };
    CommandLinks().ExecuteWithParam = FakeZoomCommand;
  }
  void TearDown() override {
    CommandLinks() = saved_;
    gZoomDoc = nullptr;
    SmallDialogs::TearDown();
  }
  void Run(std::vector<TDialogStep> steps) {
    // The zoom dialog works on the active document and not on a record, so the int is a dummy and
    // the results are read from doc.
    RunScriptedDialog<int>(driver, 0, [](int&) { return ExecuteZoomForm(), true; }, steps);
  }
  std::unique_ptr<TDoc> doc;

 private:
  TCommandLinks saved_;
};

TEST_F(DocumentDialogs, ChangesApplyAtOnceAndCancelPutsTheZoomBack) {
  using F = TZoomForm;
  Run({ActOn<F>([this](F& f) {
         EXPECT_EQ(f.Edt->Text(), u"120%");
         // The checks stand inside the step, while the dialog is open, because the change has to
         // show before OK. Button 6 gives FitMode 4.
         f.Buttons[6]->Click();  // two pages
         EXPECT_EQ(doc->FitMode, 4);
         EXPECT_TRUE(f.Buttons[6]->Checked());
         f.Buttons[0]->Click();  // 200 %: the fit choice goes
         EXPECT_EQ(doc->Zoom, 200);
         EXPECT_EQ(doc->FitMode, 0);
         EXPECT_TRUE(f.Buttons[0]->Checked());
         EXPECT_FALSE(f.Buttons[6]->Checked());
         // Typing works like a button: the zoom is applied at once, and the button for 75 is
         // checked.
         f.Edt->SetText(u"75");
         EXPECT_EQ(doc->Zoom, 75);
         EXPECT_TRUE(f.Buttons[2]->Checked());
       }),
       PressButton("Cancel")});
  EXPECT_EQ(doc->Zoom, 120);
  EXPECT_EQ(doc->FitMode, 0);
  // The old zoom comes back through one more zoom command, with 120 and kind 0.
  EXPECT_EQ(gZoomCalls.back(), (std::pair<int32_t, uint8_t>{120, 0}));
  // OK keeps the last change.
  Run({ActOn<F>([](F& f) { f.Buttons[3]->Click(); }), PressButton("OK")});
  // Button 3 gives FitMode 1, and OK leaves it in place.
  EXPECT_EQ(doc->FitMode, 1);
}

TEST_F(DocumentDialogs, FitChoicesNeedPageView) {
  using F = TZoomForm;
  struct Case {
    uint8_t View;
    std::vector<bool> Enabled;  // page, text, whole, two
  } cases[] = {{0, {true, true, true, true}}, {1, {false, true, false, false}}, {2, {false, false, false, false}}};
  for (const Case& c : cases) {
    doc->ViewKind = c.View;
    Run({ActOn<F>([&](F& f) {
           // Buttons 3 to 6 are the fit choices, in the order of the Enabled list. View 1 allows
           // only the second of them, view 2 none.
           for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.Buttons[3 + i]->Enabled(), c.Enabled[i]) << int(c.View) << " " << i;
           // The three percentages need no particular view.
           for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(f.Buttons[i]->Enabled());
         }),
         PressButton("OK")});
  }
  doc->ViewKind = 0;
}

// ---- Page numbers

void FakeFormatCommand(TCommandId id) {
  // The numbering format command changed the document.
  if (id == 15700 && gZoomDoc) ++gZoomDoc->HistoryIndex;
}

TEST_F(DocumentDialogs, PageNumbersChoiceAndFormatButton) {
  using F = TPageNumForm;
  // The Format button must reach this fake, which raises the document's HistoryIndex just as a
  // real change would.
  CommandLinks().Execute = FakeFormatCommand;
  ASSERT_NE(doc->History, nullptr);
  const auto r = RunScriptedDialog<TPageNumChoice>(
      driver, TPageNumChoice{1, 2, 1}, [](TPageNumChoice& c) { return ExecutePageNumForm(c); },
      {ActOn<F>([](F& f) {
         EXPECT_EQ(f.PosCmbBx->ItemIndex(), 1);
         EXPECT_EQ(f.AlignCmbBx->ItemIndex(), 2);
         EXPECT_TRUE(f.FirstPageChkBx->Checked());
         f.PosCmbBx->ChooseItem(0);
         f.AlignCmbBx->ChooseItem(4);  // outside: facing pages in the preview
         f.FirstPageChkBx->Click();
         // Painted into a bitmap of the preview's size. The picture is not compared; the point is
         // that painting works with facing pages chosen.
         TBitmap picture(f.PreviewBox->Width(), f.PreviewBox->Height());
         f.PaintPreview(picture.Canvas());
         EXPECT_EQ(f.DlgButtons()->Button(dbCancel)->Caption(), u"Cancel");
         f.FormatBtn->Click();
         // The caption changes because the document was altered while the dialog was open.
         EXPECT_EQ(f.DlgButtons()->Button(dbCancel)->Caption(), u"Close");
       }),
       PressButton("OK")});
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Out.Position, 0);
  EXPECT_EQ(r.Out.Alignment, 4);
  // The box was checked on opening and clicked once, so 1 becomes 0.
  EXPECT_EQ(r.Out.FirstPage, 0);
}

// ---- Page numbering format

TEST_F(SmallDialogs, PageNumberingStartAndFormat) {
  using F = TPgnFmtForm;
  // ExecutePgnFmtForm takes two references, but the script runner handles one record, so the two
  // numbers are put into one struct.
  struct TFmt {
    int32_t Format, Start;
  };
  auto run = [&](TFmt in, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TFmt>(driver, in, [](TFmt& r) { return ExecutePgnFmtForm(r.Format, r.Start); }, steps);
  };
  // Typing 5 while continuing switches to "Start at" with 5.
  auto typed = run({0, -1}, {ActOn<F>([](F& f) {
                               // A start of -1 means that the numbering continues, so the edit is
                               // empty.
                               EXPECT_TRUE(f.ContBtn->Checked());
                               EXPECT_EQ(f.InitNumUpDnEdt->Text(), u"");
                               // The number alone has to move the choice to Restart, and the move
                               // must not replace the 5 with the 1 that a click on Restart puts
                               // in.
                               f.InitNumUpDnEdt->SetText(u"5");
                               EXPECT_TRUE(f.RestartBtn->Checked());
                               EXPECT_EQ(f.InitNumUpDnEdt->Text(), u"5");
                               f.CmbBx->ChooseItem(3);
                             }),
                             PressButton("OK")});
  EXPECT_TRUE(typed.Ok);
  EXPECT_EQ(typed.Out.Format, 3);
  EXPECT_EQ(typed.Out.Start, 5);
  // "Start at" begins at 1; continuing empties the edit again.
  auto restarted = run({1, -1}, {ActOn<F>([](F& f) {
                                   f.RestartBtn->Click();
                                   EXPECT_EQ(f.InitNumUpDnEdt->Text(), u"1");
                                   EXPECT_TRUE(f.InitNumUpDnEdt->Focused());
                                 }),
                                 PressButton("OK")});
  EXPECT_EQ(restarted.Out.Start, 1);
  auto continued = run({1, 7}, {ActOn<F>([](F& f) {
                                  // The 7 is dropped with the choice, and OK stores -1 again.
                                  f.ContBtn->Click();
                                  EXPECT_EQ(f.InitNumUpDnEdt->Text(), u"");
                                }),
                                PressButton("OK")});
  EXPECT_EQ(continued.Out.Start, -1);
  // Each sample shows the first seven numbers in its format, followed by dots.
  EXPECT_EQ(PageNumberFormatSample(0), u"1, 2, 3, 4, 5, 6, 7, ...");
  EXPECT_EQ(PageNumberFormatSample(2), u"A, B, C, D, E, F, G, ...");
  EXPECT_EQ(PageNumberFormatSample(3), u"i, ii, iii, iv, v, vi, vii, ...");
}

// ---- Paste special

class PasteAs : public SmallDialogs {
 protected:
  void SetUp() override {
    SmallDialogs::SetUp();
    // The last choice outlives the dialog, so it is reset to -1, no choice yet. Otherwise the
    // preselected entry would depend on the test that ran before.
    LastPasteAsFormat() = -1;
  }
  void TearDown() override {
    ClipboardClear();
    SmallDialogs::TearDown();
  }
  TScriptedDialogResult<int32_t> Run(std::vector<TDialogStep> steps) {
    // Starts at -1 and is written only after OK, so a cancelled dialog cannot be mistaken for one
    // that returned a format.
    return RunScriptedDialog<int32_t>(driver, -1, [](int32_t& out) {
      TPasteAsFormat f = psfText;
      const bool ok = ExecutePasteAsForm(f);
      if (ok) out = f;
      return ok;
    }, steps);
  }
};

TEST_F(PasteAs, ListFollowsTheClipboardWhileOpen) {
  using F = TPasteAsForm;
  ClipboardClear();
  const auto r = Run({[](THeadlessDriver& d, TWindow* modal) {
                        // Casting to a reference throws if the modal window is another form, so f
                        // needs no null check.
                        auto& f = dynamic_cast<F&>(*modal);
                        EXPECT_TRUE(f.LstBx->Items.empty());
                        EXPECT_FALSE(OkEnabled(f));
                        // Another program copies text: the open list takes it without input.
                        ClipboardSetText(u"copied");
                        d.Pump();
                        EXPECT_EQ(f.LstBx->Items, (std::vector<WideString>{u"Plain Text"}));
                        EXPECT_TRUE(OkEnabled(f));
                        // The formats are put on the clipboard in a different order from the one
                        // expected below: the list has its own order and does not follow the
                        // clipboard's.
                        ClipboardSetData({{kMimePng, "png"}, {kMimeHtml, "<b>x</b>"}, {kMimeRtf, "{\\rtf1 x}"},
                                          {kMimeText, "x"}, {kMimeUriList, "file:///tmp/x"}});
                        d.Pump();
                        EXPECT_EQ(f.LstBx->Items, (std::vector<WideString>{u"Plain Text", u"Rich Text Format", u"HTML",
                                                                           u"Bitmap", u"Files"}));
                        // Entry 1 is Rich Text Format, the choice that the result and the next
                        // opening are checked against.
                        f.LstBx->SetItemIndex(1);
                      },
                      PressButton("OK")});
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Out, psfRtf);
  // The last choice is preselected next time; a clipboard without it selects the first entry.
  Run({ActOn<F>([](F& f) { EXPECT_EQ(f.LstBx->ItemIndex(), 1); }), PressButton("Cancel")});
  // Plain text alone does not contain the remembered Rich Text Format, so the selection falls to
  // entry 0.
  ClipboardSetText(u"plain");
  Run({ActOn<F>([](F& f) { EXPECT_EQ(f.LstBx->ItemIndex(), 0); }), PressButton("Cancel")});
  // An empty clipboard: OK cannot be chosen.
  ClipboardClear();
  // Pressing OK must have no effect here. The dialog stays open, and the Cancel step is what
  // closes it.
  const auto empty = Run({PressButton("OK"), PressButton("Cancel")});
  EXPECT_FALSE(empty.Ok);
}

TEST_F(PasteAs, MatchesItsGoldenPicture) {
  ClipboardSetData({{kMimeRtf, "{\\rtf1 x}"}, {kMimeText, "x"}, {kMimePng, "png"}});
  auto f = CreateForm<TPasteAsForm>();
  // The form is not run through ExecutePasteAsForm, so the test itself has the list built from the
  // clipboard.
  f->Rebuild();
  f->Show();
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/paste-as.png"));
  f->Hide();
}

// ---- The one-line prompt

TEST_F(SmallDialogs, PromptTakesItsLimitOnceAndKeepsOpenWhileTheCheckRefuses) {
  using F = TStrEditForm;
  int checks = 0;
  // Stands for the caller's check on the text and counts how often it is asked. It accepts "good"
  // alone.
  const TStrEditAccept accept = [&](const WideString& text) {
    ++checks;
    return text == u"good";
  };
  WideString text = u"start";
  // The steps are queued first, because ExecuteStrEditForm does not return until the prompt is
  // closed.
  driver.AddStep(ActOn<F>([](F& f) {
    EXPECT_EQ(f.Caption(), u"Caption");
    f.Edt->SetText(u"bad");
  }));
  driver.AddStep(PressButton("OK"));
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    EXPECT_TRUE(modal->Visible());  // refused: still open, the edit focused
    auto& f = dynamic_cast<F&>(*modal);
    EXPECT_TRUE(f.Edt->Focused());
    f.Edt->SetText(u"good");
    d.ClickButton("OK");
  });
  EXPECT_TRUE(ExecuteStrEditForm(u"Caption", u"Label", text, accept));
  EXPECT_EQ(text, u"good");
  // Asked once for "bad" and once for "good".
  EXPECT_EQ(checks, 2);
  driver.AnswerWithButton("Cancel");
  EXPECT_FALSE(ExecuteStrEditForm(u"Caption", u"Label", text, accept));
  // Cancel must leave the caller's text as it was.
  EXPECT_EQ(text, u"good");
  // A limit of 50 holds for the next prompt only.
  const WideString sixty(60, u'x');
  StrEditMaxLength = 50;
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    auto& f = dynamic_cast<F&>(*modal);
    // Emptied first, then filled by typing, so that the limit is tested on the keyboard's way in.
    // Of sixty characters, fifty remain.
    f.Edt->SetText(u"");
    d.TypeText(sixty);
    d.Pump();
    EXPECT_EQ(f.Edt->Text().size(), 50u);
    d.ClickButton("OK");
  });
  text.clear();
  EXPECT_TRUE(ExecuteStrEditForm(u"Limited", u"", text));
  EXPECT_EQ(text, WideString(50, u'x'));
  // The prompt has taken the limit and set it back to 0, which means none. The next prompt
  // therefore keeps all sixty characters.
  EXPECT_EQ(StrEditMaxLength, 0);
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    auto& f = dynamic_cast<F&>(*modal);
    f.Edt->SetText(u"");
    d.TypeText(sixty);
    d.Pump();
    d.ClickButton("OK");
  });
  EXPECT_TRUE(ExecuteStrEditForm(u"Free", u"", text));
  EXPECT_EQ(text, sixty);
}

// ---- Change system folder

TEST_F(SmallDialogs, IgnoringTheOldFilesDisablesOverwrite) {
  using F = TChangeSysFolderForm;
  // Puts the dialog's two reference arguments into one record for the script runner. Action is the
  // index of the chosen radio button.
  struct TChoice {
    uint8_t Action;
    bool Overwrite;
  };
  auto run = [&](TChoice in, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TChoice>(driver, in, [](TChoice& c) {
      return ExecuteChangeSysFolderForm(c.Action, c.Overwrite, u"Changing User Folder");
    }, steps);
  };
  const auto moved = run({2, false}, {ActOn<F>([](F& f) {
                                        EXPECT_EQ(f.Caption(), u"Changing User Folder");
                                        EXPECT_TRUE(f.RadBtns[2]->Checked());
                                        EXPECT_TRUE(f.OverwriteChkBx->Enabled());
                                        // Button 0 ignores the old files, so there is nothing to
                                        // overwrite and the box is disabled. Going on to button 1
                                        // has to enable it again.
                                        f.RadBtns[0]->Click();
                                        EXPECT_FALSE(f.OverwriteChkBx->Enabled());
                                        f.RadBtns[1]->Click();
                                        EXPECT_TRUE(f.OverwriteChkBx->Enabled());
                                        f.OverwriteChkBx->Click();
                                      }),
                                      PressButton("OK")});
  EXPECT_TRUE(moved.Ok);
  EXPECT_EQ(moved.Out.Action, 1);
  EXPECT_TRUE(moved.Out.Overwrite);
  const auto ignored = run({0, true}, {ActOn<F>([](F& f) { EXPECT_FALSE(f.OverwriteChkBx->Enabled()); }), PressButton("OK")});
  EXPECT_EQ(ignored.Out.Action, 0);
  // Overwrite came in as true but goes out as false, because it has no meaning when the old files
  // are ignored.
  EXPECT_FALSE(ignored.Out.Overwrite);
}

}  // namespace
