// The font format dialog as its callers meet it: a record in, the user's clicks and typing, the
// record out (byte for byte); the font name check; the preview's sample; Copy and Paste across
// two runs; Default on a template; and the pictures of its two pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ColorPal.h"
#include "controls/ValEdit.h"
#include "dialogs/DialogHooks.h"
#include "dialogs/FontFormat.h"
#include "document/CommandLinks.h"
#include "document/DialogLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/ParFormat.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/ShellHelpers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/sys/Files.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/dialogs/TemplateHome.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TestFolders.h"

namespace {

// Stands for a field with no single value. Tests put it in a record to get a grey check box or an
// empty edit, and expect it back when a control is cleared.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);

// The record stores a font as a handle, so expected records must look theirs up by name in the
// same way as the input does.
int32_t Face(const char16_t* name) { return FontHandle(FindInstalledFont(name, DEFAULT_CHARSET)); }

// A complete record: 12 pt Liberation Serif, no effects, automatic colours, a language.
TCharFormat Plain() {
  // The braces zero the fields that are not set below, which is what leaves the effects off.
  TCharFormat f{};
  f.Font = Face(u"Liberation Serif");
  // Sizes are in half-points, so 24 is 12 pt.
  f.Size = 24;
  f.UnderlineColor = f.Color = f.BackColor = kAutoColor;
  f.CharStyle = -1;
  f.Scale = 100;
  f.Language = 0x0409;
  return f;
}

// Wraps a callback on the font form as a script step. The callback is moved into the step, so it
// lives as long as the step does. If the modal window is some other form, the assertion fails and
// returns from the step before the callback can touch a null pointer.
TDialogStep Act(std::function<void(TFontFormatForm&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<TFontFormatForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// The step keeps only the pointer to the caption, so the text must outlive the script; the callers
// pass string literals.
TDialogStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

// Runs the dialog from a script on a headless driver and records each message box instead of
// showing it. The remembered page and the list of sizes are global, so each test starts by setting
// them again.
class FontFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    // The dialog reopens on the page it was last left on, so without this a test would depend on
    // the one before it.
    FontFormatLastPage() = 0;
    // Half-points again: the entry at index 2 is 20, which the size list shows as 10.
    GeneralOptions.FontSizes = {16, 18, 20, 22, 24, 28, 32, 36, 48, 72};
    // The hook reads the answer when a message comes up, so a test may change it between runs. It
    // holds a pointer to the fixture and must therefore be removed in TearDown.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override { SetMessageDlgHook(nullptr); }
  // Runs the dialog modally on the given record, playing the steps, and returns both whether it
  // ended with OK and the record as it stood afterwards.
  TScriptedDialogResult<TCharFormat> Run(const TCharFormat& in, uint8_t flags, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TCharFormat>(
        driver, in, [flags](TCharFormat& f) { return ExecuteFontFormatForm(f, flags, 9000); }, steps);
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  // Questions are declined unless a test sets another answer.
  int answer = mrNo;
};

TEST_F(FontFormat, TheUsersChangesReachTheRecordAndOnlyOnOk) {
  // One row is one run: In adjusts the plain record, Act works the form, Button ends it, and Out
  // turns the input into the expected output. A null function means no change at that stage.
  struct Case {
    const char* Name;
    std::function<void(TCharFormat&)> In;
    uint8_t Flags;
    std::function<void(TFontFormatForm&)> Act;
    const char* Button;
    std::function<void(TCharFormat&)> Out;  // the changes to the record in (the language aside)
  } cases[] = {
      {"an undefined bold shows grey without mixed mode and cycles back to grey", [](TCharFormat& f) { f.Bold = kUndef; },
       0,
       [](TFontFormatForm& d) {
         // Only the undefined field gets a grey state here; italic has a value and stays
         // two-state. Three clicks go round the whole cycle, so the record must come out with bold
         // undefined again.
         ASSERT_EQ(d.BChkBx->State(), cbGrayed);
         EXPECT_FALSE(d.IChkBx->AllowGrayed);
         for (TCheckBoxState s : {cbChecked, cbUnchecked, cbGrayed}) {
           d.BChkBx->Click();
           EXPECT_EQ(d.BChkBx->State(), s);
         }
       },
       "OK", nullptr},
      {"subscript stores 2, superscript then 1 and clears it",
       nullptr, 0,
       [](TFontFormatForm& d) {
         // Both boxes write to the one VertPos field as they are clicked, without waiting for OK.
         // The second click must therefore replace 2 with 1 and also untick the first box.
         d.SubChkBx->Click();
         EXPECT_EQ(d.Format.VertPos, 2);
         d.SupChkBx->Click();
         EXPECT_EQ(d.SubChkBx->State(), cbUnchecked);
       },
       "OK", [](TCharFormat& f) { f.VertPos = 1; }},
      {"the two strikeouts exclude each other", nullptr, 0,
       [](TFontFormatForm& d) {
         // The second click has to undo the first, so the expected record has DoubleStrike set and
         // the single strikeout still at 0.
         d.StrikeChkBx->Click();
         d.DblStrikeChkBx->Click();
         EXPECT_EQ(d.StrikeChkBx->State(), cbUnchecked);
       },
       "OK", [](TCharFormat& f) { f.DoubleStrike = 1; }},
      {"small and all caps are one group in mixed mode", [](TCharFormat& f) { f.SmallCaps = 1; }, ffMixed,
       [](TFontFormatForm& d) {
         // Small and all caps go from 1 and 0 to 0 and 0, then both grey, then 0 and 1. In mixed
         // mode a box steps from checked to unchecked to grey to checked, so one click on the grey
         // all caps box checks it.
         d.SmallCapsChkBx->Click();  // cleared: all caps cleared too
         EXPECT_EQ(d.Format.Caps, 0);
         d.SmallCapsChkBx->Click();  // grey: all caps grey too
         EXPECT_EQ(d.AllCapsChkBx->State(), cbGrayed);
         d.AllCapsChkBx->Click();  // all caps checked: small caps cleared
         EXPECT_EQ(d.SmallCapsChkBx->State(), cbUnchecked);
       },
       "OK", [](TCharFormat& f) { f.SmallCaps = 0, f.Caps = 1; }},
      {"emboss on automatic text makes it white and back", [](TCharFormat& f) { f.Shadow = 1; }, 0,
       [](TFontFormatForm& d) {
         // The second click restores the automatic colour, which is why Out leaves Color alone.
         // The shadow that the first click removed does not come back, so Out clears it.
         d.EmbossChkBx->Click();
         EXPECT_EQ(d.Format.Color, 0xFFFFFF);
         EXPECT_EQ(d.ShadChkBx->State(), cbUnchecked);
         d.EmbossChkBx->Click();
       },
       "OK", [](TCharFormat& f) { f.Shadow = 0; }},
      {"Expanded on no spacing gives 1 pt, Compressed -1 pt", nullptr, 0,
       [](TFontFormatForm& d) {
         // Spacing is in twentieths of a point, so 1 pt is stored as 20. The second choice finds
         // 20 already there and must turn it into -20.
         d.IntervalTypeCmbBx->ChooseItem(1);
         EXPECT_EQ(d.Format.Spacing, 20);
         EXPECT_EQ(d.IntervalValUpDnEdt->Text(), u"1 pt");
         d.IntervalTypeCmbBx->ChooseItem(2);
         EXPECT_EQ(d.IntervalValUpDnEdt->Text(), u"-1 pt");
       },
       "OK", [](TCharFormat& f) { f.Spacing = -20; }},
      {"Upper starts the raise at 3 pt", nullptr, 0, [](TFontFormatForm& d) { d.LocatTypeCmbBx->ChooseItem(1); }, "OK",
       [](TCharFormat& f) { f.Raise = 3; }},
      {"kerning takes the size", nullptr, 0, [](TFontFormatForm& d) { d.KernChkBx->Click(); }, "OK",
       [](TCharFormat& f) { f.Kerning = 24; }},
      {"kerning without a size takes 10 pt", [](TCharFormat& f) { f.Size = kUndef; }, ffMixed,
       [](TFontFormatForm& d) {
         // With no size to copy, kerning falls back to 20 half-points, which is 10 pt; the size
         // itself stays undefined.
         d.KernChkBx->Click();  // unchecked -> grey (mixed) -> checked
         d.KernChkBx->Click();
       },
       "OK", [](TCharFormat& f) { f.Kerning = 20; }},
      {"10.3 pt stores 21 half-points and the typed text stays", nullptr, 0,
       [](TFontFormatForm& d) {
         // 10.3 pt is 20.6 half-points, which rounds to 21. The edit must not be rewritten to
         // 10.5, and as no list entry matches, nothing is selected there.
         d.FontSizeEdt->SetText(u"10.3");
         EXPECT_EQ(d.FontSizeEdt->Text(), u"10.3");
         EXPECT_EQ(d.FontSizeLstBx->ItemIndex(), -1);
       },
       "OK", [](TCharFormat& f) { f.Size = 21; }},
      {"a size chosen from the list", nullptr, 0,
       [](TFontFormatForm& d) {
         // Index 2 is the 20 set up in SetUp, shown as 10 pt. The click then passes the choice on
         // to the form.
         d.FontSizeLstBx->SetItemIndex(2);
         d.FontSizeLstBx->Click();
         EXPECT_EQ(d.FontSizeEdt->Text(), u"10");
       },
       "OK", [](TCharFormat& f) { f.Size = 20; }},
      {"Clear leaves the size undefined", nullptr, ffMixed,
       [](TFontFormatForm& d) {
         // The menu acts on the control held in UndefMenuControl. No popup was opened here, so the
         // test sets it by hand before clicking the first item, Clear.
         d.UndefMenuControl = d.FontSizeEdt;
         d.UndefMenu->Items()->Items(0)->Click();
         EXPECT_EQ(d.FontSizeEdt->Text(), u"");
       },
       "OK", [](TCharFormat& f) { f.Size = kUndef; }},
      {"Clear on the font empties its name", nullptr, ffMixed,
       [](TFontFormatForm& d) {
         // The target is the font list, yet the name edit is emptied too. OK accepts the empty
         // name because the font itself is now undefined; an empty name typed over a set font is
         // refused, as AFontNameIsCheckedOnOk shows.
         d.UndefMenuControl = d.FontLstBx;
         d.UndefMenu->Items()->Items(0)->Click();
         EXPECT_EQ(d.FontEdt->Text(), u"");
       },
       "OK", [](TCharFormat& f) { f.Font = kUndef; }},
      {"OK without a change gives the language back undefined", nullptr, 0, nullptr, "OK", nullptr},
      {"Cancel gives the record back as it came", nullptr, 0,
       [](TFontFormatForm& d) {
         // Both changes are made in the form and must be dropped: even the language comes back as
         // 0x0409.
         d.BChkBx->Click();
         d.IntervalTypeCmbBx->ChooseItem(1);
       },
       "Cancel", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCharFormat in = Plain();
    if (c.In) c.In(in);
    std::vector<TDialogStep> steps;
    if (c.Act) steps.push_back(Act(c.Act));
    steps.push_back(Press(c.Button));
    const auto result = Run(in, c.Flags, steps);
    const bool ok = std::string(c.Button) == "OK";
    EXPECT_EQ(result.Ok, ok);
    TCharFormat expected = in;
    // OK returns the language undefined whatever else was done, so this is added to each accepted
    // row. After Cancel the expected record is simply the input.
    if (ok) {
      if (c.Out) c.Out(expected);
      expected.Language = kUndef;
    }
    // Comparing the whole record also catches a control that changes a field it should not.
    EXPECT_TRUE(SameRecordBytes(expected, result.Out));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(FontFormat, HighlightListsFollowTheFlags) {
  // Any tells whether the palette's second entry is shown; of the three rows, only the one with
  // ffAnyHighlight expects it.
  struct Case {
    uint8_t Flags;
    bool Enabled, Any;
  } cases[] = {{0, true, false}, {ffNoHighlight, false, false}, {ffMixed | ffAnyHighlight, true, true}};
  for (const Case& c : cases) {
    // Prepare alone fills the controls, so their state can be read without running the dialog.
    auto f = CreateForm<TFontFormatForm>();
    f->Prepare(Plain(), c.Flags, 9000);
    EXPECT_EQ(f->HiliteCmbBx->Enabled(), c.Enabled) << int(c.Flags);
    EXPECT_EQ(f->HiliteCmbBx->Palette()->Entries[1].Shown, c.Any) << int(c.Flags);
    // The underline colour is offered only with an underline (or for mixed formats).
    EXPECT_EQ(f->UColorCmbBx->Enabled(), (c.Flags & ffMixed) != 0) << int(c.Flags);
    EXPECT_EQ(f->UStyleCmbBx->Count(), 18);
  }
}

TEST_F(FontFormat, AFontNameIsCheckedOnOk) {
  const WideString unknown = u"Zq No Such Face";
  // Messages is the number of questions expected, and Closes tells whether OK ends the dialog. An
  // empty name is refused without a question; an unknown one is left to the user.
  struct Case {
    const char* Name;
    WideString Typed;
    int Answer;
    size_t Messages;
    bool Closes;
  } cases[] = {
      {"an unknown name answered No", unknown, mrNo, 1, false},
      {"an unknown name answered Yes", unknown, mrYes, 1, true},
      {"an empty name while a font is set", u"", mrNo, 0, false},
      {"an installed name", u"Liberation Sans", mrNo, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    answer = c.Answer;
    FontFormatLastPage() = 1;  // the dialog opens on its second page
    std::vector<TDialogStep> steps{Act([&](TFontFormatForm& d) {
                                     ASSERT_EQ(d.PageCtrl->ActivePage(), d.SpacingTabSheet);
                                     // The edit is on the first page while the second is in front,
                                     // so a refusal has to switch pages before it can focus the
                                     // edit.
                                     d.FontEdt->SetText(c.Typed);
                                   }),
                                   Press("OK")};
    // When OK is refused the dialog is still running, so one more step checks it and then ends it
    // with Cancel.
    if (!c.Closes)
      steps.push_back([](THeadlessDriver& d, TWindow* modal) {
        auto* f = dynamic_cast<TFontFormatForm*>(modal);
        ASSERT_NE(f, nullptr);
        // Still open, with the font edit focused on its page, brought to the front.
        EXPECT_EQ(f->PageCtrl->ActivePage(), f->FontTabSheet);
        EXPECT_TRUE(f->FontEdt->Focused());
        EXPECT_EQ(f->PreviewImg->Parent(), f->FontTabSheet);
        d.ClickButton("Cancel");
      });
    const auto result = Run(Plain(), 0, steps);
    EXPECT_EQ(result.Ok, c.Closes);
    // This must stop the test on a mismatch, as the next lines read the first message.
    ASSERT_EQ(messages.size(), c.Messages);
    if (c.Messages) {
      EXPECT_NE(messages[0].find("Zq No Such Face"), std::string::npos) << messages[0];
    }
    if (c.Closes) {
      // A name accepted with Yes gets a handle too, and that handle gives back the typed name
      // although no such font is installed.
      EXPECT_EQ(FontOfHandle(result.Out.Font)->FaceName, c.Typed);
      // The page it was left on: the font's when the question brought it to the front.
      EXPECT_EQ(FontFormatLastPage(), c.Messages ? 0 : 1);
    }
  }
}

TEST_F(FontFormat, AControlOnAHiddenPageIsFocusedWithoutAMessage) {
  auto f = CreateForm<TFontFormatForm>();
  f->Prepare(Plain(), 0, 9000);
  f->Show();
  ASSERT_EQ(f->PageCtrl->ActivePage(), f->FontTabSheet);
  // The kerning edit is on the second page, so that page has to become active before the edit can
  // take the focus.
  FocusControlOnPage(f->KernEdt);
  EXPECT_EQ(f->PageCtrl->ActivePage(), f->SpacingTabSheet);
  EXPECT_TRUE(f->KernEdt->Focused());
  EXPECT_TRUE(messages.empty());
  f->Hide();
}

TEST_F(FontFormat, PreviewShowsTheCallersSampleElseTheFontNameElsePreview) {
  // The sample is framed by three no-break spaces and seven underscores on each side.
  const WideString nb(3, u'\u00A0');
  const WideString bar = u"_______";
  struct Case {
    const char* Name;
    WideString Sample;
    bool Font;
    WideString Shown;
  } cases[] = {
      {"the caller's sample, trimmed", u"  12  ", true, u"12"},
      {"the font's name", u"", true, u"Liberation Serif"},
      {"Preview for an undefined font", u"", false, u"Preview"},
  };
  for (const Case& c : cases) {
    TCharFormat in = Plain();
    if (!c.Font) in.Font = kUndef;
    // The sample is global, so each row sets it, even to empty, to clear what the row before left.
    FontFormatPreviewText() = c.Sample;
    auto f = CreateForm<TFontFormatForm>();
    f->Prepare(in, ffMixed, 9000);
    WideString shown = c.Shown;
    std::replace(shown.begin(), shown.end(), u' ', u'\u00A0');  // no break inside either
    EXPECT_EQ(f->PreviewLine(), bar + nb + shown + nb + bar) << c.Name;
  }
  // Without a caller's sample, the active document's selection, up to its paragraph's end.
  static TDoc* active = nullptr;
  auto doc = BuildDoc("par 0 \"Some chosen words\"\npar 1 \"and more\"\n");
  // Starts after the five characters of "Some " and runs three characters into the next paragraph.
  // The preview must stop at the end of the first, giving "chosen words" without "and".
  doc->SelectRange(0, 5, 1, 3, 0);
  active = doc.get();
  // The links are global. They are put back below, before the document is destroyed, so that later
  // code does not reach it through Active.
  const TCommandLinks saved = CommandLinks();
  CommandLinks().Active = [] { return active; };
  {
    auto f = CreateForm<TFontFormatForm>();
    f->Prepare(Plain(), 0, 9000);
    EXPECT_EQ(f->PreviewLine(), bar + nb + u"chosen\u00A0words" + nb + bar);
    // The line is worked out on each call, so a sample set after Prepare still takes precedence
    // over the selection.
    FontFormatPreviewText() = u"note";
    EXPECT_EQ(f->PreviewLine(), bar + nb + u"note" + nb + bar);
  }
  CommandLinks() = saved;
  // The sample lasts one run of the dialog.
  FontFormatPreviewText() = u"7";
  // Even a cancelled run must clear the sample.
  Run(Plain(), 0, {Press("Cancel")});
  EXPECT_TRUE(FontFormatPreviewText().empty());
}

TEST_F(FontFormat, CopyInOneRunPastesInTheNext) {
  TCharFormat bold = Plain();
  bold.Bold = 1;
  bold.Color = 0x0000FF;
  Run(bold, 0, {Act([](TFontFormatForm& d) {
                  // Reset first, so that the check after the run proves that Copy set it.
                  FontFormatCopied() = false;
                  d.CopyBtn->Click();
                  EXPECT_TRUE(d.PasteBtn->Enabled());
                }),
                Press("Cancel")});
  // The copy is kept outside the form: it survives both Cancel and the form's end. It is the full
  // record, language included.
  ASSERT_NE(CopiedCharFormat(), nullptr);
  EXPECT_TRUE(SameRecordBytes(bold, *CopiedCharFormat()));
  EXPECT_TRUE(FontFormatCopied());
  TCharFormat other = Plain();
  // With the font undefined, the name seen after Paste can only have come from the copied record.
  other.Font = kUndef;
  const auto pasted = Run(other, ffMixed, {Act([](TFontFormatForm& d) {
                                            d.PasteBtn->Click();
                                            EXPECT_EQ(d.FontEdt->Text(), u"Liberation Serif");
                                            EXPECT_EQ(d.BChkBx->State(), cbChecked);
                                          }),
                                          Press("OK")});
  TCharFormat expected = bold;
  expected.Language = kUndef;
  EXPECT_TRUE(SameRecordBytes(expected, pasted.Out));
}

TEST_F(FontFormat, DialogHooksReachTheDialogFromBelow) {
  // Emptied links stand for a program in which no dialog is installed; the call must then return
  // false.
  DialogLinks() = TDialogLinks{};
  TCharFormat f = Plain();
  EXPECT_FALSE(RunFontFormatDialog(f, 0, 9000));  // no dialog yet: Cancel
  InstallDialogHooks();
  // The answer is given in advance, because the next call does not return until the dialog has
  // closed.
  driver.AnswerWithButton("OK");
  EXPECT_TRUE(RunFontFormatDialog(f, 0, 9000));
  EXPECT_EQ(f.Language, kUndef);
  // Empties the links again so that the installed hooks do not reach later tests.
  DialogLinks() = TDialogLinks{};
}

TEST_F(FontFormat, PagesMatchTheirGoldenPictures) {
  TCharFormat f = Plain();
  f.Bold = 1;
  f.Underline = 1;
  f.Color = 0x800000;
  // 40 twentieths of a point, that is 2 pt.
  f.Spacing = 40;
  FontFormatPreviewText() = u"Sample";
  auto form = CreateForm<TFontFormatForm>();
  form->Prepare(f, 0, 9000);
  form->Show();
  for (int page : {0, 1}) {
    form->PageCtrl->SetActivePageIndex(page);
    // The page is switched in code, so the form's handler for a tab change is called by hand.
    form->TabChange(form->PageCtrl);
    // Lets pending work, such as painting, finish before the pixels are read.
    driver.Pump();
    TBitmap* pixels = form->Buffer();
    ASSERT_NE(pixels, nullptr);
    // Pages count from 0 and the pictures from 1, so page 0 is compared with
    // font-format-page-1.png.
    EXPECT_TRUE(MatchesGoldenPicture(*pixels, "dialogs/font-format-page-" + std::to_string(page + 1) + ".png"));
  }
  EXPECT_GT(form->PreviewDraws, 0);
  form->Hide();
  // The form was shown and not run, so the test clears the sample itself.
  FontFormatPreviewText().clear();
}

}  // namespace

namespace {

// Default on a scratch templates folder: the template of new documents takes the format and is
// saved; a template open in an editor takes it too but stays open and unsaved. The home folder
// (which holds the templates) lies outside the temporary folders, where nothing is saved in place.
class FontFormatDefault : public TemplateHome {
 protected:
  FontFormatDefault() : TemplateHome("font-default") {}
  // Default pressed on a bold record, then Cancel: the dialog stays open after Default.
  void PressDefault() {
    // Bold is the mark that the test later looks for in the template.
    TCharFormat bold = Plain();
    bold.Bold = 1;
    const auto result = RunScriptedDialog<TCharFormat>(
        driver, bold, [](TCharFormat& f) { return ExecuteFontFormatForm(f, 0, 9000); },
        {Act([](TFontFormatForm& d) { d.DefBtn->Click(); }), Press("Cancel")});
    // The run ends with Cancel, so whatever reached the template came from the Default button
    // alone.
    EXPECT_FALSE(result.Ok);
  }
};

TEST_F(FontFormatDefault, DefaultSavesTheTemplateOrLeavesAnOpenOneUnsaved) {
  const WideString path = TemplateFilePath() + GetFormatTemplate(dfRtf);
  ASSERT_TRUE(FileExists(path)) << WideToUtf8(path);
  // Taken before Default is pressed, to prove that the file was rewritten.
  const std::string before = ReadWholeFile(WideToUtf8(path));
  PressDefault();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Do you want the current font settings to become the default font settings?"),
            std::string::npos);
  EXPECT_NE(messages[0].find("template"), std::string::npos) << messages[0];
  EXPECT_NE(ReadWholeFile(WideToUtf8(path)), before);
  {
    // Loads the file afresh, so the bold found is what was saved to disk.
    TDoc* saved = LoadTemplateDoc(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetCharAttr(0, 1, caBold), 1);
    TDoc::FreeIfNotOpen(saved);
  }

  // Open in an editor: formatted there, the file left as it was.
  TDoc* open = LoadTemplateDoc(path);
  ASSERT_NE(open, nullptr);
  open->GetCharAttr(0, 1, caBold);
  // Registering the document is what makes it count as open, the case in which Default must leave
  // the file alone.
  RegisterOpenDoc(open);
  // The file already changed in the first half, so the reference is read again here.
  const std::string onDisk = ReadWholeFile(WideToUtf8(path));
  messages.clear();
  PressDefault();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(ReadWholeFile(WideToUtf8(path)), onDisk);
  // Default must not free or close a document that belongs to an editor.
  EXPECT_TRUE(IsDocumentOpen(open));
  EXPECT_EQ(open->GetCharAttr(0, 1, caBold), 1);
  // Unregistered before it is deleted, so that the list of open documents does not keep a pointer
  // to freed memory.
  UnregisterOpenDoc(open);
  delete open;
}

}  // namespace
