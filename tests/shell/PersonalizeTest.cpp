// Quick Personalization over the main window on the headless host, driven page by page with
// scripted input: the page order and buttons, the documents it opens and closes, the rulers and
// colour pages, the typing demo and the blinking frames on the fake clock, Cancel putting every
// setting back, and a settings save at the end of the session while it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/BlinkFrame.h"
#include "controls/ToolbarLayouts.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "shell/MainForm.h"
#include "shell/Personalize.h"
#include "tests/support/DocText.h"
#include "tests/support/ScratchHome.h"

namespace {

// The wizard's state seen at one page, for tables of expectations.
struct TPageSeen {
  // This is the wizard's own page number, not the position in the sequence: the first page shown
  // is 7 and the last is 8.
  int Page;
  bool BackShown;
  WideString Next;
  // The generated comparison covers all three fields, so whole sequences of pages can be compared
  // in one expectation.
  bool operator==(const TPageSeen&) const = default;
};

// The fixture builds a main window on the headless host with the globals the wizard works on:
// settings, toolbars, sounds and the application's main form. What SetUp puts into globals,
// TearDown takes out again, since later tests in the same process would see it.
class Personalize : public ScratchHome {
 protected:
  std::unique_ptr<THeadlessDriver> driver;
  std::unique_ptr<TForm> form;
  // Toolbars that already existed are left alone; only a manager made in SetUp is freed in
  // TearDown.
  bool ownsBars = false;
  std::vector<std::string> Messages;

  void SetUp() override {
    ScratchHome::SetUp();
    // SDL reads this variable when its audio starts, so it is set before the sound manager is
    // created. The dummy driver lets sounds run on a machine without an audio device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    driver = std::make_unique<THeadlessDriver>(1000000);
    driver->SetWorkArea({0, 0, 1000, 800});
    if (!ToolbarManager()) {
      CreateToolbarManager();
      ownsBars = true;
    }
    ConfigMan()->Load();  // as at a start: the defaults, as loading settles them
    SoundManager = new TSoundManager();
    form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    // The typing demo pauses for random times. A fixed seed makes the number of characters typed
    // in a given time the same on each run.
    SeedRuntimeRandom(7);
    // Questions are answered Yes; information is noted.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      Messages.push_back(text);
      // A box that offers Yes is answered with it, so the question about cancelling lets the
      // wizard close. A box without Yes gets OK.
      return (buttons & mbYes) ? mrYes : mrOk;
    });
  }
  void TearDown() override {
    // The hook goes first because it refers to the fixture or, in the start-up test, to variables
    // of a test body that has already ended. A message raised while the documents close must not
    // reach it.
    SetMessageDlgHook(nullptr);
    BlinkFlags() = 0;
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    // The application lets go of the main form before the form is destroyed, and the driver
    // outlives both the form and the sound manager.
    Application().SetMainForm(nullptr);
    form.reset();
    delete SoundManager;
    SoundManager = nullptr;
    if (ownsBars) FreeToolbarManager();
    StartupInProgress = true;
    driver.reset();
    // The test of the session's end leaves the application marked as terminated; without the reset
    // the next test would start in that state.
    Application().ResetTerminated();
    ScratchHome::TearDown();
  }
  // Runs the wizard; visit is called with the wizard at every pause of its loop and acts once
  // (clicks, keys, the clock); false ends the visits.
  void Run(bool firstRun, std::function<bool(THeadlessDriver&, TPersonalizeForm2&)> visit) {
    // The step queues itself again as long as visit returns true, which gives one visit per pause
    // of the modal loop. It lives in this function's frame, which is enough because
    // ExecutePersonalization returns only after the wizard has closed.
    std::function<void(THeadlessDriver&, TWindow*)> step = [&](THeadlessDriver& d, TWindow* modal) {
      auto* f = dynamic_cast<TPersonalizeForm2*>(modal);
      ASSERT_NE(f, nullptr) << "the wizard is not the modal window";
      // Before it returns false, visit must have done whatever closes the wizard, because no more
      // input is queued afterwards.
      if (visit(d, *f)) d.AddStep(step);
    };
    driver->AddStep(step);
    ExecutePersonalization(firstRun);
  }
  // The rulers of the documents' view record, in force now.
  static void SetRulers(uint8_t horizontal, uint8_t vertical) {
    // The rulers are kept twice, in the configuration's record and in the switches in force. Both
    // are set, so that the stored and the live state agree when the wizard starts.
    ConfigMan()->ViewRecord[0] = horizontal;
    ConfigMan()->ViewRecord[1] = vertical;
    ViewSwitches()[0] = horizontal;
    ViewSwitches()[1] = vertical;
  }
  static WideString NextCaption(TPersonalizeForm2& f) { return f.Control<TButton>("NextBtn")->Caption(); }
  static TPageSeen Seen(TPersonalizeForm2& f) {
    return {f.Page, f.Control<TButton>("BackBtn")->Visible(), NextCaption(f)};
  }
};

TEST_F(Personalize, PagesFollowTheirOrderWithBackHiddenFirstAndFinishLast) {
  std::vector<TPageSeen> seen;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    // The state is noted before the click, so each entry shows a page as it was reached. The limit
    // of 20 visits ends the test's input if the wizard should go round in circles.
    seen.push_back(Seen(f));
    d.ClickButton("NextBtn");
    return seen.size() < 20;
  });
  const std::vector<TPageSeen> expected = {
      {7, false, u"&Next >"}, {0, true, u"&Next >"}, {1, true, u"&Next >"}, {2, true, u"&Next >"}, {3, true, u"&Next >"},
      {4, true, u"&Next >"},  {5, true, u"&Next >"}, {6, true, u"&Next >"}, {8, true, u"&Finish"}};
  EXPECT_EQ(seen, expected);
  // Finished: nothing was asked, the wizard's documents are closed and its settings are back.
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_FALSE(PersonalizingActive());
  EXPECT_FALSE(HeldSettings().has_value());
  // While the wizard shows, AutoSave is held at 0, as the session-end test sees; 3 is the value it
  // had before the run.
  EXPECT_EQ(LoadSaveOptions.AutoSave, 3);
}

TEST_F(Personalize, BackReturnsAndTheDocumentBarPageOpensDocumentsUpToTen) {
  for (int i = 0; i < 3; ++i) NewEmptyDocument();
  ASSERT_EQ(OpenDocumentList().size(), 3u);
  std::vector<int> pages;
  size_t openOnDocBarPage = 0, createdOnDocBarPage = 0;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    pages.push_back(f.Page);
    // Three documents were open before the wizard, so this page adds seven to reach ten. Only
    // those seven are in CreatedDocs, and only they are closed at the end.
    if (f.Page == 2) {
      openOnDocBarPage = OpenDocumentList().size();
      createdOnDocBarPage = f.CreatedDocs.size();
    }
    // The test is on the number of visits and not on the page, so Back is clicked just once. The
    // third visit is page 1, and the path then runs 0, 1, 2, 3.
    if (pages.size() == 3) {
      d.ClickButton("BackBtn");  // from page 1 back to 0
    } else if (f.Page == 3) {
      d.ClickButton("CancelBtn");
      return false;
    } else {
      d.ClickButton("NextBtn");
    }
    return true;
  });
  EXPECT_EQ(pages, (std::vector<int>{7, 0, 1, 0, 1, 2, 3}));
  EXPECT_EQ(openOnDocBarPage, 10u);
  EXPECT_EQ(createdOnDocBarPage, 7u);
  EXPECT_EQ(OpenDocumentList().size(), 3u);
}

TEST_F(Personalize, RulerButtonIsGreyWithOneRulerAndCheckingShowsBoth) {
  NewEmptyDocument();
  // One ruler on and the other off is the mixed case, which the check box shows as its third, grey
  // state.
  SetRulers(1, 0);
  std::vector<TCheckBoxState> states;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    if (f.Page != 6) {
      d.ClickButton("NextBtn");
      return true;
    }
    auto* box = f.Control<TCheckBox>("RulerBtn");
    states.push_back(box->State());
    // The first visit clicks the box, and the second sees the result after the loop has run. The
    // click turns grey into checked, which switches on the missing vertical ruler and keeps the
    // horizontal one.
    if (states.size() == 1) {
      d.Click(box);
      return true;
    }
    EXPECT_EQ(ViewSwitches()[0], 1);
    EXPECT_EQ(ViewSwitches()[1], 1);
    // From page 6 the first click leads to page 8 and the second one finishes.
    d.ClickButton("NextBtn");
    d.ClickButton("NextBtn");
    return false;
  });
  EXPECT_EQ(states, (std::vector<TCheckBoxState>{cbGrayed, cbChecked}));
}

TEST_F(Personalize, ColourSchemeListFollowsTheActiveMode) {
  TStringList names;
  const auto schemes = BuildColorSchemeList(&names);
  // Mode 1 gets a scheme known to be number 3 in the list. The content is assigned, so the list
  // has to find its entry by comparing schemes.
  ColorModes()[1].Scheme->Assign(*schemes[3]);
  // The start value is -2 because -1 is what a list reports when nothing is selected; the two must
  // stay apart for the steps below.
  int shownForDark = -2;
  bool schemeTaken = false;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    if (f.Page != 5) {
      d.ClickButton("NextBtn");
      return true;
    }
    auto* modes = f.Control<TComboBox>("ColModeCmbBx");
    auto* list = f.Control<TComboBox>("ColSchemeCmbBx");
    // Page 5 is visited three times: to choose mode 1, to read the list and choose scheme 5, and
    // to check the result. Each choice gets a pause of the loop to take effect before it is looked
    // at.
    if (modes->ItemIndex() != 1) {
      EXPECT_EQ(modes->Count(), 3);
      modes->ChooseItem(1);
      return true;
    }
    if (shownForDark == -2) {
      EXPECT_EQ(CurrentColorModeIndex(), 1);
      shownForDark = list->ItemIndex();
      list->ChooseItem(5);
      return true;
    }
    schemeTaken = SameColorSchemes(*CurrentColorMode().Scheme, *schemes[5]) && list->ItemIndex() == 5;
    for (int i = 0; i < 4; ++i) d.ClickButton("NextBtn");
    return false;
  });
  EXPECT_EQ(shownForDark, 3);
  EXPECT_TRUE(schemeTaken);
  EXPECT_EQ(CurrentColorModeIndex(), 1);  // finished: the choice stays
}

TEST_F(Personalize, CancelAfterChangesOnEveryPagePutsEverythingBack) {
  NewEmptyDocument();
  SetRulers(1, 0);
  // The value 5 differs from the default 3, so a wizard that put back defaults instead of the
  // earlier settings would fail here.
  LoadSaveOptions.AutoSave = 5;
  const std::string settings = SettingsBytes();
  const std::string toolBands = ToolbarManager()->ToolBands.SaveToBytes();
  const std::string classic = ToolbarManager()->Classic.SaveToBytes();
  // This is a copy of the values and not a second pointer; the wizard changes the object behind
  // SoundSettings, and the comparison at the end needs the old state.
  const TSoundSettings sounds = *SoundSettings;
  auto click = [](THeadlessDriver& d, TPersonalizeForm2& f, const char* name) { d.Click(f.Control<TControl>(name)); };
  std::vector<int> changed;
  Run(true, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    // The first visit to a page makes its changes and the second moves on, so each change has
    // passed through the wizard's loop before the page is left. Page 8 cancels in its first visit.
    if (std::find(changed.begin(), changed.end(), f.Page) == changed.end()) {
      changed.push_back(f.Page);
      switch (f.Page) {
        case 7:
          f.Control<TComboBox>("FntSzBx")->ChooseItem(0);
          click(d, f, "InsCharAnimBx");
          click(d, f, "SoundBx");
          break;
        case 0: click(d, f, "ClassicBtn"); break;
        case 1:
          click(d, f, "LargeBtn");
          click(d, f, "NoncompactBtn");
          break;
        case 2:
          click(d, f, "DocBarBtnL");
          click(d, f, "DocBarHideBtn");
          break;
        case 3: click(d, f, "AutohideBtn"); break;
        case 4: click(d, f, "CBoardBtnR"); break;
        case 5:
          f.Control<TComboBox>("ColModeCmbBx")->ChooseItem(1);
          f.Control<TComboBox>("ColSchemeCmbBx")->ChooseItem(2);
          break;
        case 6: click(d, f, "RulerBtn"); break;
        case 8:
          click(d, f, "BackupBtn1");
          // This and the next two checks prove that there is something to undo. Without them the
          // comparisons after the run would also hold if the clicks had done nothing.
          EXPECT_NE(SettingsBytes(), settings) << "the choices took effect at once";
          EXPECT_EQ(CurrentColorModeIndex(), 1);
          EXPECT_EQ(ViewSwitches()[1], 1);
          d.ClickButton("CancelBtn");
          return false;
      }
      return true;
    }
    d.ClickButton("NextBtn");
    return true;
  });
  EXPECT_EQ(changed, (std::vector<int>{7, 0, 1, 2, 3, 4, 5, 6, 8}));
  // The settings are compared as saved bytes, which also covers values that no click above was
  // aimed at. The toolbars are compared separately in the same way.
  EXPECT_EQ(SettingsBytes(), settings);
  EXPECT_EQ(ToolbarManager()->ToolBands.SaveToBytes(), toolBands);
  EXPECT_EQ(ToolbarManager()->Classic.SaveToBytes(), classic);
  EXPECT_EQ(SoundSettings->DisabledEvents, sounds.DisabledEvents);
  EXPECT_EQ(SoundSettings->SchemeName, sounds.SchemeName);
  EXPECT_EQ(SoundSettings->Typewriter, sounds.Typewriter);
  EXPECT_EQ(ViewSwitches()[0], 1);
  EXPECT_EQ(ViewSwitches()[1], 0);
  // The first run asked whether to cancel (with the defaults' note), and closed with its
  // information without the "ready" sentence.
  ASSERT_EQ(Messages.size(), 2u);
  // The question is two messages joined without anything between them. The hook answers it with
  // Yes, and the closing information follows as the second message.
  EXPECT_EQ(Messages[0], std::string(Msg(2377)) + Msg(2378));
  EXPECT_EQ(Messages[1], WideToUtf8(PersonalizeClosingText(false)));
  EXPECT_EQ(Messages[1].find(Msg(2506)), std::string::npos);
}

TEST_F(Personalize, TypingDemoAndBlinkingFramesRunOnTheClock) {
  NewEmptyDocument();
  SetRulers(1, 0);
  const WideString text = MsgW(2384);
  std::string typed;
  size_t typedCount = 0;
  std::vector<std::pair<int, std::vector<bool>>> blinks;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    if (f.Page == 7 && typed.empty()) {
      // The clock moves in steps of 10 ms, so timers fire in between as they fall due. With pauses
      // of at most 799 ms, 8000 ms is enough for at least ten characters.
      d.AdvanceClock(8000, 10);
      TDoc* demo = f.CreatedDocs.front();
      typed = BodyText(*demo);
      typedCount = f.DemoTyped;
      EXPECT_TRUE(BlinkFlags() & bfTypingDemo);
      d.ClickButton("NextBtn");
      return true;
    }
    // The demo's text has to be gone as soon as its page is left, although the document itself
    // stays open for the other pages.
    if (f.Page == 0 && !f.CreatedDocs.empty()) {
      EXPECT_EQ(BodyText(*f.CreatedDocs.front()), "") << "undone when the page changed";
    }
    // Pages without a flag of their own here, 0, 1 and 3, point at the band. Page 7 never gets
    // this far, because its single visit returns above.
    const uint8_t flag = f.Page == 2 ? bfDocBar : f.Page == 4 ? bfControlBoard : f.Page == 6 ? bfRulers : bfBand;
    if (f.Page <= 4 || f.Page == 6) {
      // Five samples are taken at 0, 500, 1000, 1500 and 2000 ms after the page is reached. The
      // flag changes on each full second, which gives off, off, on, on, off.
      std::vector<bool> states{(BlinkFlags() & flag) != 0};
      for (int i = 0; i < 4; ++i) {
        d.AdvanceClock(500, 10);
        states.push_back((BlinkFlags() & flag) != 0);
      }
      blinks.emplace_back(f.Page, states);
    } else {
      d.AdvanceClock(2500, 10);
      EXPECT_EQ(BlinkFlags(), 0) << "page " << f.Page << " has nothing that blinks";
    }
    if (f.Page == 8) {
      d.ClickButton("NextBtn");
      return false;
    }
    d.ClickButton("NextBtn");
    return true;
  });
  // 8 seconds at pauses of 100 to 799 ms: the start of the sentence, as typed.
  ASSERT_GE(typedCount, 10u);
  EXPECT_EQ(typed, WideToUtf8(text.substr(0, typedCount)));
  // Each part blinks once a second: on after the first second, off after the next.
  const std::vector<bool> oncePerSecond = {false, false, true, true, false};
  // The six entries are pages 0, 1, 2, 3, 4 and 6; pages 5 and 8 take the other branch, where no
  // flag may be set.
  ASSERT_EQ(blinks.size(), 6u);
  for (const auto& [page, states] : blinks) EXPECT_EQ(states, oncePerSecond) << "page " << page;
  EXPECT_EQ(BlinkFlags(), 0);
  EXPECT_TRUE(OpenDocumentList().size() == 1u);
}

TEST_F(Personalize, BothBoardsBlinkOnTheControlBoardPage) {
  NewEmptyDocument();
  // A pixel of each board's own surface, left of its panel: red while the frame shows.
  auto framed = [this](TControlBoard* board) {
    TBitmap* picture = form->Buffer();
    // A board that is hidden or not painted yet gives -1, so the test cannot take it for a board
    // whose frame is merely off.
    if (!board || !board->Visible() || !picture) return -1;
    const TRect r = board->BoundsRect();
    const int y = r.top + board->Containers[0]->Top() + 20;
    // The highest byte is masked out before comparing. Red is the lowest byte of a colour here, so
    // pure red is 0x0000FF.
    return (picture->GetPixel(r.left + 1, y) & 0xFFFFFF) == 0x0000FF ? 1 : 0;
  };
  std::vector<std::vector<int>> seen;
  Run(false, [&](THeadlessDriver& d, TPersonalizeForm2& f) {
    if (f.Page != 4) {
      d.ClickButton("NextBtn");
      return true;
    }
    d.Click(f.Control<TControl>("CBoardBtnLR"));
    // The click puts a board on each side, and the pump lets the window lay them out before the
    // clock moves. The samples then fall at one, two and three seconds.
    d.Pump();
    for (int i = 0; i < 3; ++i) {
      d.AdvanceClock(1000, 10);
      auto* main = static_cast<TMainForm2*>(form.get());
      seen.push_back({framed(main->Board()), framed(main->SecondBoard())});
    }
    d.ClickButton("CancelBtn");
    return false;
  });
  // On, off, on: on both sides.
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 1}, {0, 0}, {1, 1}}));
}

TEST_F(Personalize, SessionEndSaveWhileTheWizardShowsKeepsTheHeldValues) {
  LoadSaveOptions.AutoSave = 5;
  EditOptions.PrefCurPos = 1;
  EditOptions.Flags |= 1u << 12;
  DynamicOptions.ViewMode = 2;
  const std::string path = WideToUtf8(SettingsFilePath());
  // This save gives the reference file. The values set above differ from what the wizard works
  // with, so a later save of the live values would show up as a difference.
  ASSERT_TRUE(SaveSettings(false));
  const std::string before = ReadFileToString(path);
  int32_t autoSaveMeanwhile = -1;
  Run(false, [&](THeadlessDriver&, TPersonalizeForm2& f) {
    autoSaveMeanwhile = LoadSaveOptions.AutoSave;
    EXPECT_EQ(f.Page, 7);
    EXPECT_GT(DynamicOptions.NewDocIndex, 1) << "the demo document was counted";
    // The parameter 1 says that the session really is ending. The save then happens with the
    // wizard still open and its temporary values in force, and it also ends the application, so no
    // button has to be clicked.
    Application().SendMessage(MainForm(), WM_ENDSESSION, 1);
    return false;
  });
  // During the run the live value was 0 while the file still has to say 5, so the save must take
  // the held values and not the live ones.
  EXPECT_EQ(autoSaveMeanwhile, 0);
  EXPECT_TRUE(Application().Terminated());
  const std::string after = ReadFileToString(path);
  // The value of a key of a section ("" when absent).
  auto value = [](const std::string& bytes, const std::string& section, const std::string& key) {
    const size_t start = bytes.find("[" + section + "]");
    if (start == std::string::npos) return std::string();
    const size_t end = bytes.find("\r\n[", start + 1);
    const std::string body = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The line break before the name makes the key match only at the start of a line; a search for
    // "Flags" does not stop at "SCFlags=".
    const size_t at = body.find("\r\n" + key + "=");
    if (at == std::string::npos) return std::string();
    // The three extra characters are the carriage return, the line feed and the equals sign. For
    // AutoSave the value starts 8 + 3 = 11 characters after the match.
    const size_t from = at + key.size() + 3;
    return body.substr(from, body.find("\r\n", from) - from);
  };
  struct Key {
    const char* Section;
    const char* Name;
  } keys[] = {{"LoadSave", "AutoSave"}, {"General", "SCFlags"}, {"Edit", "PrefCurPos"},
              {"Edit", "Flags"},        {"NewDocParams", "ViewMode"}, {"NewDocParams", "NewDoc_Index"}};
  for (const Key& k : keys) EXPECT_EQ(value(after, k.Section, k.Name), value(before, k.Section, k.Name)) << k.Name;
  // The comparison above would also hold if a key were absent from both files. This check pins one
  // value that must really be there.
  EXPECT_EQ(value(after, "LoadSave", "AutoSave"), "5");
  // This flag is global, so it is cleared here and not carried into the tests that follow.
  SkipSettingsSaveAtExit = false;
}

}  // namespace

// Once the start-up is done the main window offers the wizard on the first run or when the
// settings ask for it again, with its own button captions; a run that never writes its settings
// is not asked. Yes runs the wizard in its first-run mode over the main window covering the work
// area; No says where to find it later. The request to offer it again is used up either way.
TEST_F(Personalize, StartupOffersTheWizardOnTheFirstRunOrWhenAskedAgain) {
  struct TCase {
    int32_t RunCount;
    uint32_t Flags;
    bool NeverSaved;
    int Answer;  // to the offer
    std::vector<std::string> Asked;
    bool WizardRan;
  };
  const std::string offer = Msg(2375), later = Msg(2376);
  const std::string closing = WideToUtf8(PersonalizeClosingText(true));
  // The offer appears with a run count of 0 or with the flag set: cases one to three. The fourth
  // has neither. The last has both but never writes its settings, which outweighs them.
  const TCase cases[] = {
      {0, 0, false, mrNo, {offer, later}, false},
      {4, kOfferPersonalizationFlag, false, mrNo, {offer, later}, false},
      {0, 0, false, mrYes, {offer, closing}, true},
      {4, 0, false, mrNo, {}, false},
      {0, kOfferPersonalizationFlag, true, mrNo, {}, false},
  };
  auto* main = static_cast<TMainForm2*>(form.get());
  // The window starts smaller than the work area and away from its corner, so the test can tell
  // both that it covers the work area during the wizard and that it returns to 100, 50, 800, 550.
  main->SetBounds(100, 50, 700, 500);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.RunCount) + " " + std::to_string(c.Flags) + " " + std::to_string(c.NeverSaved));
    ParseCommandLine(c.NeverSaved ? std::vector<std::string>{"zex", "-dss"} : std::vector<std::string>{"zex"});
    GeneralOptions.RunCount = c.RunCount;
    // Only the bit of the offer is replaced; the other general flags stay as they were loaded.
    GeneralOptions.Flags = (GeneralOptions.Flags & ~kOfferPersonalizationFlag) | c.Flags;
    std::vector<std::string> asked;
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) -> int {
      asked.push_back(text);
      // The later hint and the closing text are plain information and get OK. The checks of
      // buttons and captions below apply to the offer alone, and must run while its request is
      // still set.
      if (text != offer) return mrOk;
      const TMessageDlgRequest& request = MessageDlgRequest();
      EXPECT_EQ(buttons, mbYesNo);
      EXPECT_TRUE(WideMessageDlgButtons);
      EXPECT_EQ(request.ButtonCaptionIds[0], 2379);
      EXPECT_EQ(request.ButtonCaptionIds[1], 2380);
      return c.Answer;
    });
    bool ran = false;
    std::function<void(THeadlessDriver&, TWindow*)> step = [&](THeadlessDriver& d, TWindow* modal) {
      auto* f = dynamic_cast<TPersonalizeForm2*>(modal);
      ASSERT_NE(f, nullptr);
      ran = true;
      EXPECT_TRUE(f->FirstRun);
      EXPECT_EQ(main->BoundsRect(), (TRect{0, 0, 1000, 800})) << "the main window covers the work area";
      // Next is clicked on each page, but on page 8 it finishes the wizard, so no further step is
      // queued there.
      if (f->Page != 8) {
        d.ClickButton("NextBtn");
        d.AddStep(step);
      } else {
        d.ClickButton("NextBtn");
      }
    };
    // A step queued without a wizard would stay waiting and meet some other window in a later
    // case.
    if (c.WizardRan) driver->AddStep(step);
    Application().SendMessage(main, WM_STARTUPDONE);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(ran, c.WizardRan);
    // An offer that was made uses up the request whatever the answer. In the case that never
    // saves, no offer was made and the flag stays set.
    EXPECT_EQ(GeneralOptions.Flags & kOfferPersonalizationFlag, c.NeverSaved ? c.Flags : 0u);
    EXPECT_EQ(MessageDlgRequest().ButtonCaptionIds[0], 0) << "the captions are the standard ones again";
    EXPECT_FALSE(WideMessageDlgButtons);
    EXPECT_EQ(main->BoundsRect(), (TRect{100, 50, 800, 550})) << "the main window's place is given back";
  }
  // The parsed command line is global too; without this the last case would leave its no-save
  // switch on for the following tests.
  ParseCommandLine({"zex"});
}
