// Message dialogs on the headless host: numbered questions and their remembered answers, what
// Escape and the close box answer, the texts and buttons shown, and a picture of one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/SystemMetrics.h"
#include "foundation/MessageDlgs.h"

namespace {

// The answers to numbered questions are global, so they are reset around each test. A test queues
// its steps first and then calls the dialog function, which returns only after a step has answered
// the box.
class MessageDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zero means the question is still asked. The same reset in TearDown keeps remembered answers
    // from reaching tests outside this fixture.
    for (int i = 0; i < 128; ++i) OptionalMessageByte(i) = 0;
  }
  void TearDown() override {
    for (int i = 0; i < 128; ++i) OptionalMessageByte(i) = 0;
    // A step left over means that an expected dialog never appeared.
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_TRUE(Application().ModalStack.empty());
  }
  // Gives null when the modal window is of another class, which the steps can test before using
  // it.
  static TMessageDlgForm* Dlg(TWindow* modal) { return dynamic_cast<TMessageDlgForm*>(modal); }
  THeadlessDriver driver;
};

TEST_F(MessageDlgTest, NumberedQuestionIsRememberedWhenSwitchedOff) {
  // Steps are used up in order, one for each modal dialog: this one answers the question, the next
  // one the notice that follows it.
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    TMessageDlgForm* dlg = Dlg(modal);
    ASSERT_TRUE(dlg && dlg->DontAskChk);
    EXPECT_EQ(dlg->DontAskChk->Caption(), u"Do not a&sk again");
    EXPECT_EQ(dlg->Caption(), u"Confirm");
    ASSERT_TRUE(dlg->DefaultAnswerLbl);
    EXPECT_FALSE(dlg->DefaultAnswerLbl->Visible());
    // Taken before the tick, because the dialog grows to make room for the note.
    int height = dlg->Height();
    d.Click(dlg->DontAskChk);
    d.Pump();
    // Ticked: the note on choosing the default answer shows below the buttons.
    EXPECT_TRUE(dlg->DontAskChk->Checked());
    EXPECT_TRUE(dlg->DefaultAnswerLbl->Visible());
    EXPECT_GT(dlg->Height(), height);
    d.ClickButton("Yes");
  });
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    TMessageDlgForm* notice = Dlg(modal);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->DontAskChk, nullptr);  // the notice itself is not optional
    // Compares the first sentence only, which is 43 characters long.
    EXPECT_EQ(notice->TextLbl->DisplayText().substr(0, 43), u"You have just disabled an optional message.");
    d.ClickButton("OK");
  });
  // The result is the answer to the question and not the OK that closed the notice.
  EXPECT_EQ(ShowMessageDlgById("Search from the beginning?", mkConfirmation, 14), mrYes);
  // The high bit marks the question as switched off and the low bits hold the index of the
  // remembered button. Yes has index 0, giving 0x80; No has index 1, giving 0x81.
  EXPECT_EQ(OptionalMessageByte(14), 0x80);
  EXPECT_FALSE(IsQuestionEnabled(14));
  // The request is reset after the call, so number 14 does not stick to the next dialog.
  EXPECT_EQ(MessageDlgRequest().Question, 255);

  // Asked again: the remembered answer comes back without a box.
  int shown = driver.ModalCount;
  EXPECT_EQ(ShowMessageDlgById("Search from the beginning?", mkConfirmation, 14), mrYes);
  // An unchanged count shows that the answer came from the stored byte.
  EXPECT_EQ(driver.ModalCount, shown);
  OptionalMessageByte(14) = 0x81;  // switched off with No
  EXPECT_EQ(ShowMessageDlgById("Search from the beginning?", mkConfirmation, 14), mrNo);
  EXPECT_EQ(driver.ModalCount, shown);
}

// Escape and the close box give the same answer: Cancel if that button is there, else No, else OK.
// Abort/Retry/Ignore has neither of the first two and so gives mrOk without having an OK button.
TEST_F(MessageDlgTest, EscapeAndCloseBoxAnswers) {
  struct Case {
    const char* name;
    uint16_t buttons;
    bool closeBox;
    int expected;
  } cases[] = {
      {"Yes/No, Esc", mbYesNo, false, mrNo},
      {"OK, Esc", mbOK, false, mrOk},
      {"Yes/No/Cancel, Esc", mbYesNoCancel, false, mrCancel},
      {"Yes/No, close box", mbYesNo, true, mrNo},
      {"OK, close box", mbOK, true, mrOk},
      {"Abort/Retry/Ignore, Esc", mbAbort | mbRetry | mbIgnore, false, mrOk},
      {"Retry/Cancel, close box", mbRetryCancel, true, mrCancel},
  };
  for (const Case& c : cases) {
    // The answer must be queued before the call, which does not return while the dialog is open.
    if (c.closeBox)
      driver.AnswerWithCloseBox();
    else
      driver.AnswerWithKey(VK_ESCAPE);
    EXPECT_EQ(ShowMessageDlg("Text", mkWarning, c.buttons), c.expected) << c.name;
  }
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_FALSE(AskYesNo("Continue?"));
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_EQ(ShowInfo("Done."), mrOk);
  // Enter presses the default button: OK, else Yes, else Retry, else Cancel.
  driver.AnswerWithKey(VK_RETURN);
  EXPECT_EQ(ShowMessageDlg("Text", mkError, mbRetryCancel), mrRetry);
  driver.AnswerWithKey(VK_RETURN);
  EXPECT_EQ(ShowMessageDlg("Text", mkError, mbYesNoCancel), mrYes);
  // Accelerators: "n" (or Alt+N) presses "&No".
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.TypeText(u"n"); });
  EXPECT_EQ(ShowMessageDlg("Text", mkError, mbYesNoCancel), mrNo);
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.PressKey('N', ssAlt); });
  EXPECT_EQ(ShowMessageDlg("Text", mkError, mbYesNoCancel), mrNo);
  // The value is a button index, and 1 stands for No. Without it Enter would press Yes, as in the
  // case with three buttons above.
  MessageDlgRequest().DefaultButton = 1;  // a preset default for the next dialog only
  driver.AnswerWithKey(VK_RETURN);
  EXPECT_EQ(ShowMessageDlg("Text", mkError, mbYesNo), mrNo);
  EXPECT_EQ(MessageDlgRequest().DefaultButton, 255);
}

// Escape still returns No, but a dismissed dialog is not a choice to keep. No notice follows
// either, so a single step is enough.
TEST_F(MessageDlgTest, EscapeWithTheBoxTickedRemembersNothing) {
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    d.Click(Dlg(modal)->DontAskChk);
    d.PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(ShowMessageDlgById("Delete the clip?", mkConfirmation, 17), mrNo);
  EXPECT_TRUE(IsQuestionEnabled(17));
}

TEST_F(MessageDlgTest, UnnumberedOnceShowsNoCheckBoxForOneCall) {
  // The flag applies to the next dialog only and the call itself clears it. The same question
  // asked again must offer the check box once more.
  NextMessageDlgUnnumbered = true;
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    EXPECT_EQ(Dlg(modal)->DontAskChk, nullptr);
    EXPECT_NE(Dlg(modal)->Buttons[1], nullptr);  // the buttons still come from the table
    d.ClickButton("No");
  });
  EXPECT_EQ(ShowMessageDlgById("Select them?", mkConfirmation, 31), mrNo);
  EXPECT_FALSE(NextMessageDlgUnnumbered);
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    ASSERT_NE(Dlg(modal)->DontAskChk, nullptr);
    d.ClickButton("No");
  });
  EXPECT_EQ(ShowMessageDlgById("Select them?", mkConfirmation, 31), mrNo);
  // An OK-only question offers "show" instead of "ask".
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    EXPECT_EQ(Dlg(modal)->DontAskChk->Caption(), u"Do not &show this message again");
    d.ClickButton("OK");
  });
  EXPECT_EQ(ShowMessageDlgById("Backups are off.", mkInformation, 8), mrOk);
}

TEST_F(MessageDlgTest, TextIsShownAsItStands) {
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    TLabel* text = Dlg(modal)->TextLbl;
    // The ampersand stays visible and is not taken as an accelerator mark. The blanks before ?, :
    // and ! become no-break spaces, so a line cannot begin with a lone punctuation mark.
    EXPECT_EQ(text->DisplayText(), u"Save & close\u00A0? Note\u00A0: yes\u00A0!");
    d.PressKey(VK_RETURN);
  });
  ShowInfo("Save & close ? Note : yes !");
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    // A text that is a single dash gets a blank behind it.
    EXPECT_EQ(Dlg(modal)->TextLbl->DisplayText(), u"- ");
    d.PressKey(VK_RETURN);
  });
  ShowInfo("-");
  // The mark after a no-break space moves to the next line with its word.
  TCanvas& mc = MeasureCanvas();
  // The font must be set before measuring, since the width and the wrapping both depend on it.
  SetUiFont(mc, InterfaceMetrics().InterfaceFont.Pixels);
  // Just wide enough for the two words. The added colon no longer fits, and because it is tied to
  // "yours" the whole word moves down with it.
  int width = mc.TextWidth(u"Choose yours");
  EXPECT_EQ(WrapText(mc, u"Choose yours\u00A0:", width), (std::vector<WideString>{u"Choose", u"yours\u00A0:"}));
}

TEST_F(MessageDlgTest, FileErrorOffersRetryFirstAndNamesTheProgram) {
  char buf[4096];
  // readlink does not end the text with a zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  ASSERT_GT(n, 0);
  std::string program(buf, static_cast<size_t>(n));
  // Keeps the closing slash: for /opt/a/prog the folder is /opt/a/.
  std::string folder = program.substr(0, program.rfind('/') + 1);
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    TMessageDlgForm* dlg = Dlg(modal);
    ASSERT_TRUE(dlg->Buttons[5] && dlg->Buttons[3]);
    EXPECT_TRUE(dlg->Buttons[5]->Default);
    EXPECT_EQ(dlg->Caption(), u"Error");
    std::string text = WideToUtf8(dlg->TextLbl->DisplayText());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Cannot create file \"/tmp/x.rtf\".\r\rPlease make sure", 0), 0u) << text;
    std::string tail = "\r\r" + folder + "\r" + program;
    // The message ends with the folder and the full path of the running program, each on its own
    // line.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    d.PressKey(VK_RETURN);
  });
  EXPECT_EQ(ShowFileError(u"/tmp/x.rtf", 0), mrRetry);
  driver.AnswerWithButton("OK");
  EXPECT_EQ(ShowFileError(u"/tmp/dir", 2), mrOk);
}

TEST_F(MessageDlgTest, SuppressedAndTerminatingMessagesShowNoDialog) {
  int shown = driver.ModalCount;
  MessageDlgSuppressCount = 1;
  // Returns mrCancel although the dialog would have had only Yes and No, so callers must expect
  // that value from any set of buttons.
  EXPECT_EQ(ShowMessageDlg("Busy", mkWarning, mbYesNo), mrCancel);
  MessageDlgSuppressCount = 0;
  Application().Terminate();
  EXPECT_EQ(ShowError("Last words"), mrCancel);
  // The application object is shared, so the terminated state must not last beyond this test.
  Application().ResetTerminated();
  EXPECT_EQ(driver.ModalCount, shown);
  // Only the error raised while terminating reaches the plain box; the suppressed warning leaves
  // no trace.
  ASSERT_EQ(driver.PlainErrorBoxes.size(), 1u);
  EXPECT_EQ(driver.PlainErrorBoxes[0], "Last words");
}

TEST_F(MessageDlgTest, PaintedDialogShowsItsTextAndButtons) {
  std::string dir = std::string(ZEX_BINARY_DIR) + "/test_output";
  std::filesystem::create_directories(dir);
  std::string png = dir + "/message_dialog.png";
  // Removes the picture of an earlier run, which could otherwise satisfy the file check at the
  // end.
  std::filesystem::remove(png);
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    TMessageDlgForm* dlg = Dlg(modal);
    ASSERT_TRUE(d.SavePng(dlg, png));
    TBitmap* b = dlg->Buffer();
    // Counts pixels whose red, green and blue are all below 100. The right and bottom edges are
    // not included.
    auto darkPixels = [&](const TRect& r) {
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          TColor c = b->GetPixel(x, y);
          n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        }
      return n;
    };
    // The text: two lines of dark pixels inside the label, nothing dark right of it.
    TRect text = dlg->TextLbl->BoundsRect();
    EXPECT_GT(darkPixels({text.left, text.top, text.right, text.top + text.Height() / 2}), 40);
    EXPECT_GT(darkPixels({text.left, text.top + text.Height() / 2, text.right, text.bottom}), 40);
    EXPECT_EQ(darkPixels({text.right + 2, text.top, dlg->Width(), text.bottom}), 0);
    // Three buttons in bit order, each framed and captioned; the default one (Yes) accented.
    TButton* yes = dlg->Buttons[0];
    TButton* no = dlg->Buttons[1];
    TButton* cancel = dlg->Buttons[3];
    ASSERT_TRUE(yes && no && cancel);
    EXPECT_LT(yes->Left(), no->Left());
    EXPECT_LT(no->Left(), cancel->Left());
    for (TButton* btn : {yes, no, cancel}) {
      TRect r = btn->BoundsRect();
      // The inset of 4 pixels keeps the button's frame out of the count, so the dark pixels found
      // belong to the caption.
      EXPECT_GT(darkPixels({r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}), 10) << WideToUtf8(btn->Caption());
      // The middle of the top edge is a pixel of the frame, whose colour marks the default button.
      EXPECT_EQ(b->GetPixel(r.left + r.Width() / 2, r.top), btn == yes ? Theme::kAccent : Theme::kBorder);
    }
    // The question icon: a filled accent-coloured disc at the left margin.
    TRect icon = dlg->IconImg->BoundsRect();
    EXPECT_EQ(b->GetPixel(icon.left + 16, icon.top + 4), Theme::kAccent);
    d.ClickButton("Cancel");
  });
  // The text is long enough to wrap, which the separate checks of the label's upper and lower half
  // need.
  EXPECT_EQ(ShowMessageDlg("The document was changed by another application. Save it anyway, replacing "
                           "the other program's changes to the file?",
                           mkConfirmation, mbYesNoCancel),
            mrCancel);
  // A real PNG of the dialog's size.
  std::ifstream in(png, std::ios::binary);
  ASSERT_TRUE(in);
  char sig[8];
  in.read(sig, 8);
  // The eight bytes that open any PNG file.
  EXPECT_EQ(std::string(sig, 8), "\x89PNG\r\n\x1A\n");
}

// Without a display a box is one line of the error output; a question says which answer it
// took (the one Escape gives) and the run goes on at once.
TEST(MessageDlgWithoutHost, TextGoesToErrorOutputAndTheAnswerIsARefusal) {
  // A plain TEST without the fixture, since a headless driver would act as the host and show the
  // dialog.
  ASSERT_EQ(Application().Host(), nullptr);
  const struct {
    std::string Text;
    uint16_t Buttons;
    int Answer;
    std::string Line;
  } cases[] = {
      {"Save changes?", mbYesNoCancel, mrCancel, "zex: Save changes? [Cancel: there is no display to ask on]\n"},
      {"Make a copy?", mbYesNo, mrNo, "zex: Make a copy? [No: there is no display to ask on]\n"},
      {"Cannot initialize printer.\r\rCannot ask the printer: no answer", mbOK, mrOk,
       "zex: Cannot initialize printer. Cannot ask the printer: no answer\n"},
      {"First line\r\nsecond line\n", mbOK, mrOk, "zex: First line second line\n"},
  };
  // Line breaks are folded into one blank, so "\r\r" and "\r\n" both leave a single space, and a
  // break at the end disappears. The bracketed answer is added only where there is a choice, so a
  // box with just OK prints its text alone.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageDlg(c.Text, mkConfirmation, c.Buttons), c.Answer) << c.Text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Line);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AskYesNo("Really?"));
  EXPECT_EQ(ShowInfo("Fine."), mrOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zex: Really? [No: there is no display to ask on]\nzex: Fine.\n");
  // A test hook answers in place of any dialog.
  SetMessageDlgHook([](const std::string& text, uint8_t kind, uint16_t buttons) {
    // Answers Yes only if AskYesNo passes its text, the confirmation kind and the Yes/No buttons
    // on unchanged. A mismatch gives mrNone and fails the check below.
    return text == "Hooked" && kind == mkConfirmation && buttons == mbYesNo ? mrYes : mrNone;
  });
  EXPECT_TRUE(AskYesNo("Hooked"));
  // The hook is global and would go on answering dialogs in later tests.
  SetMessageDlgHook(nullptr);
}

}  // namespace
