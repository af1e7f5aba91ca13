// The footnote and endnote dialog on built documents: the numbering list by kind, the start in
// the number format, where Insert is offered, conversion and its Close, the picked mark; and the
// dialog's picture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/Notes.h"
#include "dialogs/Symbols.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

// A footnote in the body ("a|b") and its text; with endnotes, an endnote too.
std::unique_ptr<TDoc> NotesDoc(bool footnote, bool endnote) {
  // Each note is two fields that name each other through link: the footnote's mark in the body is
  // #0 and its text #2, the endnote's #1 and #3. The numbers stay the same when only one kind is
  // asked for, so a change to one end of a pair needs the same change at the other.
  std::string dump = "par 0 story=0 \"a\"";
  if (footnote) dump += "{field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3 flags=1 link=#2}";
  dump += "\"b\"";
  if (endnote) dump += "{field< #1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3 flags=1 link=#3}";
  dump += "{containerbreak}\n";
  // Note texts take paragraph numbers in the order they are appended. The endnote text is par 2
  // after a footnote text, but par 1 when it is alone.
  int par = 1;
  if (footnote)
    dump += "par " + std::to_string(par++) +
            " story=1 {field< #2 kind 2 link=#0}{notemark}\"x\"{containerbreak}{field> #2 kind 2 link=#0}\n";
  if (endnote)
    dump += "par " + std::to_string(par++) +
            " story=2 {field< #3 kind 2 endnote link=#1}{notemark}\"y\"{containerbreak}{field> #3 kind 2 endnote "
            "link=#1}\n";
  return BuildDoc(dump, true);
}

// What goes into one run of the dialog and what comes back. ExecuteFootnoteForm gets the members
// directly, so after a run they hold the dialog's answer.
struct TNoteRun {
  TNoteOptions Foot = DefaultFootnoteOptions;
  TNoteOptions End = DefaultEndnoteOptions;
  uint8_t ApplyTo = 0;
  TInsertNote_Options Options;
  int Result = nrClosed;
};

TDialogStep Act(std::function<void(TFootnoteForm&)> act) { return ActOn<TFootnoteForm>(std::move(act)); }

class Notes : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    doc = BuildPars({R"("one")"}, true);
  }
  // The hook a test installs captures that test's locals by reference, so it must not outlive the
  // test.
  void TearDown() override { SetInsertSymbolFormHook(nullptr); }
  // Takes the start values by copy, so a test can use the same ones for a second run. The steps
  // are queued first because the call returns only when the dialog has a result. A step still
  // pending afterwards means the dialog closed earlier than the script expected, and that fails
  // the test.
  TNoteRun Run(TNoteRun in, std::vector<TDialogStep> steps, bool settings = false) {
    for (const TDialogStep& s : steps) driver.AddStep(s);
    in.Result = ExecuteFootnoteForm(doc.get(), in.Foot, in.End, in.ApplyTo, false, settings, in.Options);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    return in;
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
};

TEST_F(Notes, TheListsFollowTheKindAndTheFormat) {
  TNoteRun in;
  // The endnote list has only two rows, 0 and 1, so a restart of 2 has no row to select. That
  // gives the index of -1 below, and the value must still come back as 2.
  in.End.Restart = 2;
  in.Foot.StartAt = 4;
  auto out = Run(in, {Act([](TFootnoteForm& d) {
                        EXPECT_EQ(d.NumberingCmbBx->Count(), 3);
                        EXPECT_EQ(d.NumFmtCmbBx->Items()[0], u"1, 2, 3, 4, 5, 6, 7, ...");
                        // The start is shown in the chosen number format but stored as a number: 4
                        // reads IV here and returns as 4.
                        d.NumFmtCmbBx->ChooseItem(1);
                        EXPECT_EQ(d.StartAtUpDnEdt->Text(), u"IV");
                        EXPECT_FALSE(d.EndLocatCmbBx->Enabled());
                        d.EndRadBtn->Click();
                        EXPECT_EQ(d.NumberingCmbBx->Count(), 2);
                        EXPECT_EQ(d.NumberingCmbBx->ItemIndex(), -1);
                        EXPECT_TRUE(d.EndLocatCmbBx->Enabled());
                        d.EndLocatCmbBx->ChooseItem(0);
                      }),
                      PressButton("ApplyBtn")});
  EXPECT_EQ(out.Result, nrApply);
  EXPECT_EQ(out.Foot.NumberFormat, 1);
  EXPECT_EQ(out.Foot.StartAt, 4);
  EXPECT_EQ(out.End.Location, 0);
  EXPECT_EQ(out.End.Restart, 2);  // not chosen, kept
  // The endnote button was clicked last, and kind 2 reports it. ListNotes is given the same number
  // for endnotes further down.
  EXPECT_EQ(out.Options.NoteKind, 2);

  // Cancel gives nothing back.
  auto closed = Run(TNoteRun{}, {Act([](TFootnoteForm& d) { d.NumFmtCmbBx->ChooseItem(2); }), PressButton("Cancel")});
  EXPECT_EQ(closed.Result, nrClosed);
  EXPECT_EQ(closed.Foot, DefaultFootnoteOptions);
}

TEST_F(Notes, InsertIsOfferedOnlyInTheMainText) {
  doc = NotesDoc(true, false);
  struct Case {
    const char* Name;
    int32_t Par;
    bool Insert;
  } cases[] = {{"body", 0, true}, {"in a note", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // In this document paragraph 0 is the body and paragraph 1 the text of the footnote, so the
    // caret alone decides the case.
    doc->Caret.Pos = TTextPos{c.Par, 1};
    Run(TNoteRun{}, {Act([&](TFootnoteForm& d) {
                       EXPECT_EQ(d.InsBtn->Enabled(), c.Insert);
                       EXPECT_EQ(d.CustomMarkEdt->Enabled(), c.Insert);
                     }),
                     PressButton("Cancel")});
  }
}

TEST_F(Notes, ConversionIsOfferedForTheNotesThereAreAndCancelThenCloses) {
  struct Case {
    const char* Name;
    bool Foot, End;
    // Convert needs a note of either kind, F2E a footnote, E2F an endnote, and Swap both.
    bool Convert, F2E, E2F, Swap;
  } cases[] = {{"no notes", false, false, false, false, false, false},
               {"only endnotes", false, true, true, false, true, false},
               {"both", true, true, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    doc = NotesDoc(c.Foot, c.End);
    std::vector<TDialogStep> steps = {Act([&](TFootnoteForm& d) { EXPECT_EQ(d.ConvertBtn->Enabled(), c.Convert); })};
    // Without notes the button is disabled and the second dialog never opens, so its steps would
    // stay pending and fail the run.
    if (c.Convert) {
      steps.push_back(PressButton("ConvertBtn"));
      steps.push_back(ActOn<TConvertNotesForm>([&](TConvertNotesForm& f) {
        EXPECT_EQ(f.F2ERadBtn->Enabled(), c.F2E);
        EXPECT_EQ(f.E2FRadBtn->Enabled(), c.E2F);
        EXPECT_EQ(f.SwapRadBtn->Enabled(), c.Swap);
      }));
      steps.push_back(PressButton("OK"));
      steps.push_back(Act([](TFootnoteForm& d) { EXPECT_EQ(d.CancelBtn->Caption(), u"Close"); }));
    }
    steps.push_back(PressButton("CancelBtn"));
    // A conversion is no result of its own: the run reports nrClosed with or without one.
    EXPECT_EQ(Run(TNoteRun{}, steps).Result, nrClosed);
  }
  // Footnotes to endnotes: the conversion stays after Close.
  doc = NotesDoc(true, false);
  // No direction is clicked, so OK takes the one the conversion dialog opens with. In a document
  // with footnotes only, that must be footnotes to endnotes for the counts of 0 and 1 below.
  Run(TNoteRun{}, {PressButton("ConvertBtn"), PressButton("OK"), PressButton("CancelBtn")});
  doc->UpdateFieldIndex();
  TList foot, end;
  doc->ListNotes(foot, 1);
  doc->ListNotes(end, 2);
  EXPECT_EQ(foot.Count, 0);
  EXPECT_EQ(end.Count, 1);
}

TEST_F(Notes, ThePickedSymbolBecomesTheMarkWithItsFont) {
  // These remembered values are what the symbol dialog must be opened with; the hook records what
  // it really receives.
  GeneralOptions.Ftn_CustomMarkFont = u"Symbol Font";
  GeneralOptions.Ftn_CustMarkSymb = 0x2A;
  WideString askedFont;
  int32_t askedChar = 0;
  // Stands in for the symbol dialog. The font goes in and out through the same reference, and the
  // returned number is the picked character, here the dagger U+2020.
  SetInsertSymbolFormHook([&](WideString& font, int32_t initial, const std::vector<uint32_t>*, uint8_t) {
    askedFont = font;
    askedChar = initial;
    font = u"DejaVu Sans";
    return 0x2020;
  });
  TNoteRun in;
  auto picked = Run(in, {PressButton("SymbBtn"), PressButton("InsBtn")});
  EXPECT_EQ(askedFont, u"Symbol Font");
  EXPECT_EQ(askedChar, 0x2A);
  EXPECT_EQ(picked.Result, nrInsert);
  EXPECT_EQ(picked.Options.MarkText, u"\u2020");
  EXPECT_EQ(picked.Options.MarkFont, u"DejaVu Sans");
  // The pick also replaces the remembered character, 0x2A before.
  EXPECT_EQ(GeneralOptions.Ftn_CustMarkSymb, 0x2020);
  // Typing after the pick makes the mark plain text.
  auto typed = Run(in, {PressButton("SymbBtn"), Act([](TFootnoteForm& d) { d.CustomMarkEdt->SetText(u"#"); }),
                        PressButton("InsBtn")});
  EXPECT_EQ(typed.Options.MarkText, u"#");
  // An empty font is how the options tell a typed mark from a picked symbol, so the font of the
  // earlier pick must be dropped.
  EXPECT_EQ(typed.Options.MarkFont, u"");
}

TEST_F(Notes, TheDialogMatchesTheGoldenPicture) {
  auto form = CreateForm<TFootnoteForm>();
  TInsertNote_Options o;
  // The form is shown directly, without the scripted run, so it must be prepared by hand before
  // Show and pumped before its buffer is read.
  form->Prepare(doc.get(), DefaultFootnoteOptions, DefaultEndnoteOptions, false, false, o);
  form->Show();
  driver.Pump();
  TBitmap* pixels = form->Buffer();
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/footnotes.png"));
  form->Hide();
}

}  // namespace
