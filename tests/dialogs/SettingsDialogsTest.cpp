// The settings dialogs as the user meets them: the default zoom's check box, number and buttons;
// the font-size list; the optional questions' answers; and the factory-settings dialog starting a
// test copy (or bringing one forward) and refusing to switch while another copy runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/SettingsDialogs.h"
#include "foundation/ConfigMan.h"
#include "foundation/DefaultFontSizes.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/InstanceSocket.h"
#include "platform/sys/InstanceLock.h"
#include "platform/sys/Shell.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Hints.h"
#include "platform/ui/StdControls.h"
#include "shell/Instance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScriptedDialog.h"

namespace {


// Holds the driver and the collected messages for the dialogs below. Tests that look at messages
// more than once have to clear it themselves, as it grows over the whole test.
class SettingsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      messages.push_back(text);
      // Says Yes wherever a Yes button is offered and OK otherwise, so questions are answered in
      // favour of going on.
      return buttons & mbYes ? mrYes : mrOk;
    });
  }
  void TearDown() override { SetMessageDlgHook(nullptr); }
  THeadlessDriver driver;
  std::vector<std::string> messages;
};

// ---- Default zoom

TEST_F(SettingsDialogs, DefaultZoomFollowsTheBoxTheNumberAndTheButtons) {
  using F = TDefZoomForm;
  // Gives the Tag of the checked button, which is its zoom value, or 0 when none is checked. With
  // 0 a test can tell that a typed number matches no button.
  auto checkedButton = [](F& f) {
    int32_t v = 0;
    for (TRadioButton* b : f.Buttons)
      if (b->Checked()) v = static_cast<int32_t>(b->Tag);
    return v;
  };
  struct Case {
    const char* Name;
    int32_t In;
    std::vector<TDialogStep> Steps;
    bool Ok;
    int32_t Out;
  };
  // A vector and not an array, because the loop further down appends the cases for the fit
  // buttons.
  std::vector<Case> cases = {
      {"0 opens cleared and empty; the box gives 100", 0,
       {ActOn<F>([&](F& f) {
          // A stored 0 means that no default zoom is set, so the box is cleared and the number and
          // the buttons are disabled.
          EXPECT_FALSE(f.ChkBx->Checked());
          EXPECT_EQ(f.Edt->Text(), u"");
          EXPECT_FALSE(f.Edt->Enabled());
          for (TRadioButton* b : f.Buttons) EXPECT_FALSE(b->Enabled());
          // One click has to do three things: set the value to 100, check the matching button and
          // enable the buttons.
          f.ChkBx->Click();
          EXPECT_EQ(f.Value, 100);
          EXPECT_TRUE(f.Buttons[1]->Checked());  // "&100%"
          for (TRadioButton* b : f.Buttons) EXPECT_TRUE(b->Enabled());
        }),
        PressButton("OK")},
       true, 100},
      {"200 typed checks 200 %, 150 none", 100,
       {ActOn<F>([&](F& f) {
          f.Edt->SetText(u"200");
          EXPECT_EQ(checkedButton(f), 200);
          // No button stands for 150. The check on 200 % has to go, while the typed number stays
          // and is what OK stores.
          f.Edt->SetText(u"150");
          EXPECT_EQ(checkedButton(f), 0);
          EXPECT_EQ(f.Edt->Text(), u"150");
        }),
        PressButton("OK")},
       true, 150},
      {"the box cleared again stores 0", 75,
       {ActOn<F>([&](F& f) {
          // The stored 75 checks its button on opening. Clearing the box then discards it, and OK
          // writes 0.
          EXPECT_EQ(checkedButton(f), 75);
          f.ChkBx->Click();
        }),
        PressButton("OK")},
       true, 0},
      {"a number out of range keeps the dialog open", 100,
       {ActOn<F>([](F& f) { f.Edt->SetText(u"5"); }), PressButton("OK"), ActOn<F>([](F& f) { f.Edt->SetText(u"60"); }),
        PressButton("OK")},
       true, 60},
      {"Cancel writes nothing", 100, {ActOn<F>([](F& f) { f.Buttons[3]->Click(); }), PressButton("Cancel")}, false, 100},
  };
  // Each fit button stores its negative value, and the number shows nothing.
  for (int i = 3; i < 7; ++i)
    cases.push_back({"a fit button", 100,
                     {ActOn<F>([i](F& f) {
                        // Buttons 3 to 6 are the fit choices, and button i stores -(i - 2): button
                        // 3 gives -1 and button 6 gives -4. The lambda takes i by value because
                        // the steps run after this loop has ended.
                        f.Buttons[static_cast<size_t>(i)]->Click();
                        EXPECT_EQ(f.Edt->Text(), u"");
                      }),
                      PressButton("OK")},
                     true, -(i - 2)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared for each case, because the count at the end of the loop is meant for this case
    // alone.
    messages.clear();
    const auto r = RunScriptedDialog<int32_t>(driver, c.In, [](int32_t& v) { return ExecuteDefZoomForm(v); }, c.Steps);
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_EQ(r.Out, c.Out);
    // The expected count hangs on the case's name: a name containing "out of range" expects one
    // message, any other none. Renaming that case would break the check.
    EXPECT_EQ(messages.size(), std::string(c.Name).find("out of range") != std::string::npos ? 1u : 0u);
  }
}

// ---- Font sizes

TEST_F(SettingsDialogs, FontSizesAddRemoveAndRestore) {
  using F = TFontSizesForm;
  using Sizes = std::vector<int32_t>;
  // Runs the font-size dialog on a copy of the list. The sizes are in half-points, so {20, 24} is
  // shown as 10 and 12.
  auto run = [&](const Sizes& in, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<Sizes>(driver, in, [](Sizes& s) { return ExecuteFontSizesForm(s); }, steps);
  };
  // 10.3 points is 21 half-points, shown 10.5 and selected; a size present is only selected.
  auto added = run({20, 24}, {ActOn<F>([](F& f) {
                                // The list {20, 24} is not the default one, so there is something
                                // to restore.
                                EXPECT_TRUE(f.RestoreBtn->Enabled());
                                // 10.3 points is 20.6 half-points, which is rounded to 21 and
                                // shown as 10.5. The new size goes between 10 and 12, so its index
                                // is 1.
                                f.UpDnEdt->SetText(u"10.3");
                                f.AddBtn->Click();
                                EXPECT_EQ(f.LstBx->Items, (std::vector<WideString>{u"10", u"10.5", u"12"}));
                                EXPECT_EQ(f.LstBx->ItemIndex(), 1);
                                // 12 points is 24 half-points and already in the list. No second
                                // entry appears; the selection moves to it at index 2.
                                f.UpDnEdt->SetText(u"12");
                                f.AddBtn->Click();
                                EXPECT_EQ(f.LstBx->Items.size(), 3u);
                                EXPECT_EQ(f.LstBx->ItemIndex(), 2);
                                f.UpDnEdt->SetText(u"1");  // below 2 points: nothing
                                f.AddBtn->Click();
                                EXPECT_EQ(f.LstBx->Items.size(), 3u);
                              }),
                              PressButton("OK")});
  EXPECT_TRUE(added.Ok);
  EXPECT_EQ(added.Out, (Sizes{20, 21, 24}));
  // The last entry stays, with the message.
  auto last = run({24}, {ActOn<F>([](F& f) { f.RemoveBtn->Click(); }), PressButton("OK")});
  // 24 was the only size, so Remove is refused and OK returns the list unchanged.
  EXPECT_EQ(last.Out, (Sizes{24}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(SFontSizesMustIncludeAt));
  // The default list disables Restore; removing the last of it selects the new last.
  auto restored = run(DefaultFontSizes(), {ActOn<F>([](F& f) {
                                             EXPECT_FALSE(f.RestoreBtn->Enabled());
                                             // Index 15 is the last of the default sizes. With it
                                             // gone, the selection falls back to 14, the new last
                                             // entry.
                                             f.LstBx->SetItemIndex(15);
                                             f.RemoveBtn->Click();
                                             EXPECT_EQ(f.LstBx->ItemIndex(), 14);
                                             EXPECT_TRUE(f.RestoreBtn->Enabled());
                                             f.RestoreBtn->Click();
                                             EXPECT_FALSE(f.RestoreBtn->Enabled());
                                             // Acts on whatever Restore left selected. The
                                             // expected list below lacks its first size, so the
                                             // selection has to be at the top after a restore.
                                             f.RemoveBtn->Click();
                                           }),
                                           PressButton("OK")});
  Sizes expected = DefaultFontSizes();
  // The size removed before Restore is back; only the removal after it counts.
  expected.erase(expected.begin());
  EXPECT_EQ(restored.Out, expected);
  // Cancel leaves the working copy as it was.
  auto cancelled = run({20, 24}, {ActOn<F>([](F& f) { f.RemoveBtn->Click(); }), PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_EQ(cancelled.Out, (Sizes{20, 24}));
}

// ---- Optional messages

struct TAnswers {
  // An array inside a struct can be copied and returned by value, which the script runner needs
  // for its input and its result. A bare array cannot.
  uint8_t Bytes[kQuestionCount] = {};
};

// Finds the row that shows a question. The answer bytes are indexed by question number but the
// list by row, so the tests below convert with this before they touch the list. A number that is
// not listed gives -1.
int ItemOf(int question) {
  for (int i = 0; i < kQuestionCount; ++i)
    if (kOptionalMessageOrder[i] == question) return i;
  return -1;
}

TEST_F(SettingsDialogs, OptionalMessageTexts) {
  // A placeholder becomes "*", and a carriage return becomes a space, so the two in a row leave
  // two spaces.
  EXPECT_EQ(OptionalMessageItemText("The \"%s\" font is unavailable.\r\rUse it?"),
            u"The \"*\" font is unavailable.  Use it?");
  // Numbered and plain placeholders are both replaced, while the percent sign at the end of "100%"
  // starts none and stays.
  EXPECT_EQ(OptionalMessageItemText("Write %0:s as %d, 100%"), u"Write * as *, 100%");
  // The text from the tab on is left out of the list.
  EXPECT_EQ(OptionalMessageItemText("Cut here\tnot shown"), u"Cut here");
  // Every question is listed once.
  std::vector<int> seen(kQuestionCount, 0);
  for (uint8_t q : kOptionalMessageOrder) ++seen[q];
  // A count of one everywhere means that the order table is a permutation of the question numbers,
  // so ItemOf finds a row for any valid one.
  EXPECT_EQ(seen, std::vector<int>(kQuestionCount, 1));
  // Switching off keeps an answer the question can give, else its first button but Cancel.
  struct Case {
    uint8_t Stored;
    uint16_t Buttons;
    // The high bit 0x80 marks the question as switched off, and the rest is the answer: 0 Yes, 1
    // No, 2 OK, 3 Cancel, 6 Ignore. A stored 1 with Yes/No stays No, 0x81. A stored 3 with
    // Yes/No/Cancel is Cancel, which is not kept, so it becomes Yes, 0x80. A stored 9 fits no
    // button and also gives 0x80.
    uint8_t Out;
  } cases[] = {{1, mbYesNo, 0x81}, {3, mbYesNoCancel, 0x80}, {0, mbNoIgnore, 0x81}, {6, mbNoIgnore, 0x86},
               {0, mbOK, 0x82}, {9, mbYesNo, 0x80}};
  // The cast makes a failure print the stored byte as a number and not as a character.
  for (const Case& c : cases) EXPECT_EQ(SwitchedOffAnswer(c.Stored, c.Buttons), c.Out) << int(c.Stored);
}

TEST_F(SettingsDialogs, OptionalMessagesListCheckAndAnswer) {
  using F = TOptionalMsgForm;
  // All bytes start at 0, which means that the question is asked. The three set below cover an old
  // answer on a question still asked and two questions switched off.
  TAnswers in;
  in.Bytes[18] = 3;     // Yes/No/Cancel, an answer of Cancel kept from before
  in.Bytes[5] = 0x86;   // No/Ignore, off, answered Ignore
  in.Bytes[27] = 0x81;  // Yes/No/Cancel, off, answered No
  const auto r = RunScriptedDialog<TAnswers>(
      driver, in, [](TAnswers& a) { return ExecuteOptionalMsgForm(a.Bytes); },
      {ActOn<F>([](F& f) {
         // The fixed order; the placeholder of question 7 as "*".
         ASSERT_EQ(f.ChkLstBx->Items.size(), size_t(kQuestionCount));
         EXPECT_EQ(f.SelectedQuestion(), 0);
         // FullTexts has an entry only for a row whose text was shortened. When it is empty, the
         // row itself shows the whole text.
         const WideString q7 = f.FullTexts[ItemOf(7)].empty() ? f.ChkLstBx->Items[ItemOf(7)] : f.FullTexts[ItemOf(7)];
         EXPECT_EQ(q7.substr(0, 7), u"The \"*\"");
         // A checked row is a question that is still asked. The 3 stored for question 18 lacks the
         // 0x80 bit, so its old answer does not switch it off.
         EXPECT_TRUE(f.ChkLstBx->Checked(ItemOf(18)));
         EXPECT_FALSE(f.ChkLstBx->Checked(ItemOf(5)));
         // An answered question shows its answer, the buttons without "&" and without Cancel.
         f.ChkLstBx->SetItemIndex(ItemOf(27));
         f.ChkLstBx->Click();
         EXPECT_TRUE(f.AnswerCmbBx->Visible());
         EXPECT_EQ(f.AnswerCmbBx->Items(), (std::vector<WideString>{u"Yes", u"No"}));
         EXPECT_EQ(f.AnswerCmbBx->Text(), u"No");
         // Item 0 is Yes, so question 27 goes from 0x81 to 0x80.
         f.AnswerCmbBx->ChooseItem(0);
         // Unchecking a Yes/No/Cancel question answered Cancel gives Yes.
         f.ChkLstBx->SetItemIndex(ItemOf(18));
         f.ChkLstBx->SetChecked(ItemOf(18), false);
         // The test sets the box from code and then calls CheckChange itself. Its argument is the
         // row and not the question number.
         f.CheckChange(ItemOf(18));
         EXPECT_TRUE(f.AnswerCmbBx->Visible());
         EXPECT_EQ(f.AnswerCmbBx->Text(), u"Yes");
         // An OK-only question never shows the answer box.
         f.ChkLstBx->SetItemIndex(ItemOf(8));
         f.ChkLstBx->SetChecked(ItemOf(8), false);
         f.CheckChange(ItemOf(8));
         EXPECT_FALSE(f.AnswerCmbBx->Visible());
         EXPECT_FALSE(f.Lbl2->Visible());
         // Checking asks again.
         f.ChkLstBx->SetItemIndex(ItemOf(5));
         f.ChkLstBx->SetChecked(ItemOf(5), true);
         f.CheckChange(ItemOf(5));
         EXPECT_FALSE(f.AnswerCmbBx->Visible());
       }),
       PressButton("OK")});
  EXPECT_TRUE(r.Ok);
  // Starts from the input, so a change to any question not named below fails the comparison.
  TAnswers out = in;
  out.Bytes[18] = 0x80;
  // Checking the row drops the old answer as well: 0x86 becomes 0, and not 6.
  out.Bytes[5] = 0;
  out.Bytes[27] = 0x80;
  // An OK-only question has no answer to choose, but switching it off still stores OK: 0x80 + 2.
  out.Bytes[8] = 0x82;
  EXPECT_TRUE(SameRecordBytes(out, r.Out));
  // Cancel drops every change.
  const auto cancelled = RunScriptedDialog<TAnswers>(
      driver, in, [](TAnswers& a) { return ExecuteOptionalMsgForm(a.Bytes); },
      {ActOn<F>([](F& f) {
         // This is row 0, whichever question stands there. The change is made in the open form and
         // has to be gone after Cancel.
         f.ChkLstBx->SetChecked(0, false);
         f.CheckChange(0);
       }),
       PressButton("Cancel")});
  EXPECT_FALSE(cancelled.Ok);
  EXPECT_TRUE(SameRecordBytes(in, cancelled.Out));
}

TEST_F(SettingsDialogs, OnlyShortenedOptionalMessagesHaveAHint) {
  auto f = CreateForm<TOptionalMsgForm>();
  TAnswers none;
  f->Prepare(none.Bytes);
  int shortened = 0, whole = 0;
  for (int i = 0; i < kQuestionCount; ++i) {
    const WideString& item = f->ChkLstBx->Items[i];
    // A shortened row ends in the ellipsis character U+2026. Exactly these rows must have their
    // whole text in FullTexts.
    const bool cut = !item.empty() && item.back() == u'\u2026';
    EXPECT_EQ(cut, !f->FullTexts[i].empty()) << i;
    (cut ? shortened : whole)++;
    // What the list tells the hint: the whole text, or nothing.
    THintInfo info;
    info.HintControl = f->ChkLstBx;
    const TRect r = f->ChkLstBx->ItemRect(i);
    // A row scrolled out of view has no height, so there is no point on it to rest the pointer on.
    // It has already been counted above.
    if (r.Height() <= 0) continue;
    info.CursorPos = {r.left + 20, r.top + 2};
    // Preset to something else, so the check below notices if the list leaves the hint alone. For
    // a row shown whole the list has to empty it.
    info.HintStr = u"x";
    f->ChkLstBx->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(info.HintStr, cut ? f->FullTexts[i] : WideString()) << i;
  }
  // Both kinds of row have to occur, or the loop would have tested only one side of the rule.
  EXPECT_GT(shortened, 0);
  EXPECT_GT(whole, 0);
}

TEST_F(SettingsDialogs, OptionalMessagesMatchTheirGoldenPicture) {
  auto f = CreateForm<TOptionalMsgForm>();
  TAnswers in;
  in.Bytes[0] = 0x81;  // the first question off, answered No
  f->Prepare(in.Bytes);
  f->Show();
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/optional-messages.png"));
  f->Hide();
}

// ---- Factory settings

// A process that listens like a running copy: it answers the flag query with flag and writes
// every request code it gets into log, until it is killed.
pid_t ForkPeer(const std::string& folder, uint32_t flag, const std::string& log) {
  // The parent gets the child's process number back at once, or -1 if fork failed. The child stays
  // in the loop below and does not return to the test.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  TInstanceServer server;
  // _exit ends the child without running the exit handlers and flushing the output buffers it
  // inherited from the test process.
  if (!server.Start(folder)) _exit(3);
  for (;;) {
    pollfd p{server.Descriptor(), POLLIN, 0};
    // Waits for a request for at most a second. Serve is called either way, so a timeout only
    // starts another round.
    poll(&p, 1, 1000);
    server.Serve([&](uint8_t code, const std::string&) {
      // The file is opened and closed again for each request. The line is therefore written out
      // before the reply goes back, and killing the process loses nothing.
      std::ofstream(log, std::ios::app) << int(code) << "\n";
      return code == irQueryFlag ? flag : 1u;
    });
  }
}

std::string ReadAll(const std::string& path) {
  // A missing file gives an empty string, the same as an empty one. Where the difference matters,
  // the test asks whether the file exists.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FactorySettings : public ScratchHome {
 protected:
  void SetUp() override {
    // Comes first because the lines below build their paths from root.
    ScratchHome::SetUp();
    InstallFormLoader();
    RegisterShellControls();
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = runtime != nullptr;
    // Copied into a string, since the pointer from getenv need not stay valid after setenv.
    // hadRuntime_ tells an unset variable from an empty one, so TearDown can restore either state.
    savedRuntime_ = runtime ? runtime : "";
    SysForceDirectories(root + "run");
    // The runtime folder is meant to be open to its owner alone, hence 0700.
    chmod((root + "run").c_str(), 0700);
    // Set before InstanceFolder() is called, so that the sockets of this test do not mix with
    // those of a copy the user is running.
    setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
    folder = InstanceFolder();
    ASSERT_FALSE(folder.empty());
    // The test copy's program writes its arguments, one a line.
    program = root + "test copy";
    // The quoted "$@" keeps each argument whole, so an argument with a space would still take one
    // line.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << root << "args\"\n";
    chmod(program.c_str(), 0755);
    FactorySettingsLinks().ProgramFile = program;
    FactorySettingsLinks().BringTestCopyToFront = [this] { return BringTestCopyToFront(folder); };
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      messages.push_back(text);
      return buttons & mbYes ? mrYes : mrOk;
    });
  }
  void TearDown() override {
    // The comparison with 0 matters. With the initial -1, kill would signal every process the user
    // may signal.
    if (peer > 0) {
      kill(peer, SIGKILL);
      waitpid(peer, nullptr, 0);
    }
    SetMessageDlgHook(nullptr);
    // Puts back empty links, as the ones set in SetUp hold a pointer to this fixture.
    FactorySettingsLinks() = TFactorySettingsLinks{};
    CountInstanceWindows = nullptr;
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    ScratchHome::TearDown();
  }
  // ExecuteFactSettingsForm returns a number and not a yes or no. The lambda stores it in the
  // record and reports true, so the number comes back as Out.
  int Run(std::vector<TDialogStep> steps) {
    return RunScriptedDialog<int>(driver, 0, [](int& r) { return (r = ExecuteFactSettingsForm()), true; }, steps).Out;
  }
  void StartPeer(uint32_t flag) {
    peer = ForkPeer(folder, flag, root + "peer.log");
    // Waits until the peer's socket exists. Without this the dialog could look for running copies
    // before the child listens, and the result would depend on timing.
    ASSERT_TRUE(WaitFor([&] { return access((folder + InstanceSocketName(peer)).c_str(), F_OK) == 0; }, 10));
  }
  THeadlessDriver driver;
  std::string folder, program;
  std::vector<std::string> messages;
  pid_t peer = -1;

 private:
  bool hadRuntime_ = false;
  std::string savedRuntime_;
};

TEST_F(FactorySettings, LaunchStartsTheProgramWithTwoSwitchesOrBringsTheTestCopyForward) {
  using F = TFactSettingsForm;
  // A copy on the user's settings does not count: a test copy starts, with exactly two switches.
  StartPeer(0);
  EXPECT_EQ(Run({ActOn<F>([](F& f) { f.LaunchBtn->Click(); }), PressButton("Close")}), 1);
  // The program runs on its own, so the test has to wait for it to finish before reading what it
  // wrote.
  WaitForSpawnedPrograms();
  EXPECT_EQ(ReadAll(root + "args"), "-dls\n-dss\n");
  // The peer was asked one thing, logged as 6, and answered 0. That rules it out as a test copy,
  // so no second request follows.
  EXPECT_EQ(ReadAll(root + "peer.log"), "6\n");
  // The first peer is ended and reaped, so that the second round finds one listening copy, the one
  // with flag 1.
  kill(peer, SIGKILL);
  waitpid(peer, nullptr, 0);
  // A running test copy is brought to the front instead; the dialog stays open.
  unlink((root + "args").c_str());
  // The log is appended to, so the first round's line would otherwise still be in it. The
  // arguments file has to go because its absence is what the second round checks.
  unlink((root + "peer.log").c_str());
  StartPeer(1);
  Run({ActOn<F>([](F& f) {
         f.LaunchBtn->Click();
         EXPECT_TRUE(f.Visible());
       }),
       PressButton("Close")});
  // No program should have been started. Waiting all the same gives one started by mistake the
  // time to write its file, so the check below would catch it.
  WaitForSpawnedPrograms();
  EXPECT_FALSE(SysFileExists(root + "args"));
  // The flag query is answered with 1 this time, and a second request follows, logged as 0, to
  // bring the copy forward.
  EXPECT_EQ(ReadAll(root + "peer.log"), "6\n0\n");
  EXPECT_TRUE(messages.empty());
}

TEST_F(FactorySettings, SwitchIsRefusedWhileAnotherCopyRuns) {
  using F = TFactSettingsForm;
  int copies = 2;
  // Captures copies by reference, so setting it to 1 further down changes the answer without a new
  // hook. The 2 stands for this copy and one other.
  CountInstanceWindows = [&] { return copies; };
  // The refused switch leaves the dialog open, which is why the Close step is needed to end it.
  EXPECT_EQ(Run({ActOn<F>([](F& f) { f.SwitchBtn->Click(); }), PressButton("Close")}), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(SPleaseCloseOtherRunningInstances));
  copies = 1;
  messages.clear();
  // No Close step: the message hook answers Yes to the question, and the dialog then closes by
  // itself with mrYes.
  EXPECT_EQ(Run({ActOn<F>([](F& f) { f.SwitchBtn->Click(); })}), mrYes);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(SSwitchToFactorySettings));
  // The path with a space stays a single argument, followed by the same two switches the launch
  // uses.
  EXPECT_EQ(TestCopyArguments("/a b/zex"), (std::vector<std::string>{"/a b/zex", "-dls", "-dss"}));
}

}  // namespace
