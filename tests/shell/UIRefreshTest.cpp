// The interface refresh of the main window on the fake clock: the one refresh per burst of
// requests and what it holds and restores, the document windows' captions, the status texts, the
// nested status messages and the progress display; the idle pass's order and its pauses, the
// statistics counted in slices, and the exception handler's recovery of a failed document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/Menus.h"
#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/TextPos.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "foundation/UserActivity.h"
#include "layout/DocPrint.h"
#include "layout/PrinterDevice.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Files.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/CommandBarBand.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "shell/StatusTexts.h"
#include "shell/UIRefresh.h"
#include "tests/support/DocText.h"
#include "tests/support/LongDocument.h"
#include "tests/shell/MainWindowOnTheClock.h"
#include "tests/support/ScratchHome.h"

namespace {

std::string U(const WideString& w) { return WideToUtf8(w); }

// ---- Status texts as a table

TEST(StatusTexts, PanelsByKind) {
  TStatusFacts f;
  f.HasDocument = true;
  f.Page = 3;
  f.PageCount = 12;
  f.Section = 1;
  f.SectionCount = 2;
  f.Line = 7;
  f.Column = 15;
  f.Words = 1234567;
  f.Chars = 9876;
  f.CharsNoSpaces = 8000;
  f.Bytes = 20480;
  f.EditingSeconds = 3 * 3600 + 25 * 60 + 7;
  f.TypedChars = 12300;
  f.Zoom = 125;
  struct TCase {
    const char* Name;
    int Kind;
    std::function<void(TStatusFacts&)> Set;
    const char* Text;
  };
  const TCase cases[] = {
      {"page and section", 0, [](TStatusFacts&) {}, "Page 3/12   Sec 1/2"},
      {"pagination stopped beyond 1000", 0, [](TStatusFacts& f) {
         f.PageCount = 1000;
         f.PaginationIncomplete = true;
       }, "Page 3/1000+   Sec 1/2"},
      {"draft view has no pages", 0, [](TStatusFacts& f) { f.ViewKind = 1; }, "Sec 1/2"},
      {"line and column", 1, [](TStatusFacts&) {}, "Line 7   Col 15"},
      {"the vertical position", 1, [](TStatusFacts& f) { f.VerticalPosition = u"2.5\""; }, "At 2.5\"  Line 7  Col 15"},
      {"unmodified", 2, [](TStatusFacts&) {}, ""},
      {"modified", 2, [](TStatusFacts& f) { f.Modified = true; }, "Modified"},
      {"insert", 3, [](TStatusFacts&) {}, "Ins"},
      {"overtype", 3, [](TStatusFacts& f) { f.Overtype = true; }, "Ovr"},
      {"characters without spaces", 7, [](TStatusFacts&) {}, "Chars: 8 000"},
      {"characters", 8, [](TStatusFacts&) {}, "Chars: 9 876"},
      {"words grouped", 9, [](TStatusFacts&) {}, "Words: 1 234 567"},
      {"file size", 10, [](TStatusFacts&) {}, "20 480 bytes"},
      {"words of several large documents", 9, [](TStatusFacts& f) { f.Words = 3000000000LL; }, "Words: 3 000 000 000"},
      {"characters past 32 bits", 8, [](TStatusFacts& f) { f.Chars = 5000000000LL; }, "Chars: 5 000 000 000"},
      {"files past 4 GB", 10, [](TStatusFacts& f) { f.Bytes = 6000000000LL; }, "6 000 000 000 bytes"},
      {"no file counted", 10, [](TStatusFacts& f) { f.Bytes = -1; }, ""},
      {"editing time", 11, [](TStatusFacts&) {}, "03:25:07"},
      {"typing rate", 12, [](TStatusFacts&) {}, "59 chars/min"},
      {"typing rate after a short time", 12, [](TStatusFacts& f) { f.EditingSeconds = 20; }, ""},
      {"target in words", 13, [](TStatusFacts& f) {
         f.TargetKind = 1;
         f.Target = 500;
         f.TargetProgress = 120;
       }, "   120 of 500 words   "},
      {"target in characters, passed", 13, [](TStatusFacts& f) {
         f.TargetKind = 2;
         f.Target = 1000;
         f.TargetProgress = 1500;
       }, "   1000 of 1000 chars   "},
      {"no target", 13, [](TStatusFacts&) {}, ""},
      {"zoom", 18, [](TStatusFacts&) {}, "125%"},
      {"empty kinds", 14, [](TStatusFacts&) {}, ""},
      {"no document", 9, [](TStatusFacts& f) { f.HasDocument = false; }, ""},
  };
  for (const TCase& c : cases) {
    TStatusFacts facts = f;
    c.Set(facts);
    EXPECT_EQ(U(StatusPanelText(c.Kind, facts)), c.Text) << c.Name;
  }
  // The rate: 12,300 characters over ten minutes.
  f.EditingSeconds = 600;
  EXPECT_EQ(U(StatusPanelText(12, f)), "1230 chars/min");
}

// An entry of an own-drawn list: the control's colours or the selection's, the text inside the
// rectangle less a scaled pixel at each side, the box's own text for index -1.
TEST(ListEntry, DrawnInTheControlsColoursWithinItsMargins) {
  TComboBox combo(nullptr);
  combo.SetStyle(csOwnerDrawFixed);
  combo.AddItem(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  combo.AddItem(u"");
  combo.Color = 0x00FFFF;
  combo.FontColor = 0x0000FF;
  const TRect r{10, 5, 110, 25};
  auto draw = [&](int index, bool selected) {
    auto bmp = std::make_unique<TBitmap>(120, 30);
    bmp->Canvas().FillRectColor({0, 0, 120, 30}, 0x123456);
    DrawListEntry(&combo, bmp->Canvas(), index, r, selected);
    return bmp;
  };
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    const TColor back = selected ? Theme::kSelection : combo.Color;
    const TColor fore = selected ? Theme::kSelectionText : combo.FontColor;
    auto img = draw(0, selected);
    // The whole rectangle is filled, nothing outside it is touched.
    EXPECT_EQ(img->GetPixel(9, 10), TColor(0x123456));
    EXPECT_EQ(img->GetPixel(110, 10), TColor(0x123456));
    EXPECT_EQ(img->GetPixel(10, 5), back);
    // The text reaches the right margin but not into it; the margin columns stay the background.
    const int pad = ScaleByGuiFont(1);
    bool text = false;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.left + pad; ++x) EXPECT_EQ(img->GetPixel(x, y), back);
      for (int x = r.right - pad; x < r.right; ++x) EXPECT_EQ(img->GetPixel(x, y), back);
      for (int x = r.left + pad; x < r.right - pad; ++x) {
        const TColor p = img->GetPixel(x, y);
        text |= p != back;
        // Anti-aliased text blends from the background towards the text colour only.
        if (p != back) {
          EXPECT_LE(std::abs(int(p & 0xFF) - int(fore & 0xFF)), std::abs(int(back & 0xFF) - int(fore & 0xFF)));
        }
      }
    }
    EXPECT_TRUE(text);
  }
  // An empty entry draws only its background; index -1 draws the box's text.
  auto empty = draw(1, false);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) ASSERT_EQ(empty->GetPixel(x, y), combo.Color);
  combo.SetItemIndex(0);
  auto face = draw(-1, false);
  int inked = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) inked += face->GetPixel(x, y) != combo.Color;
  EXPECT_GT(inked, 0);
}

TEST(StatusTexts, SearchCountLine) {
  // A finished search shows a line only for more than one match.
  EXPECT_EQ(U(BuildSearchCountLine(0, false, false, 0)), "");
  EXPECT_EQ(U(BuildSearchCountLine(1, false, false, 0)), "");
  // While it runs, one match is told in words, after the waiting animation.
  EXPECT_EQ(U(BuildSearchCountLine(1, true, false, 0)).rfind("...   The document contains \x0Cone instance\x0C of", 0), 0u);
  const std::string many = U(BuildSearchCountLine(12345, false, false, 0));
  EXPECT_NE(many.find("\x0C" "12 345 instances\x0C"), std::string::npos) << many;
  // The three links follow: ids 2, 3 and 4.
  EXPECT_NE(many.find("\x01\x02" "2\x03[...]\x01"), std::string::npos);
  EXPECT_NE(many.find("\x01\x02" "4\x03[X]\x01"), std::string::npos);
  // Running: the waiting animation first and a plus sign; in a header or footer its own text.
  const std::string running = U(BuildSearchCountLine(40, true, true, 1));
  EXPECT_EQ(running.substr(0, 6), " ...  ");
  EXPECT_NE(running.find("header/footer contains \x0C" "40+ instances"), std::string::npos) << running;
}

// ---- The window on the fake clock

class Shell : public MainWindowOnTheClock {
 protected:
  std::vector<std::string> boxes;
  std::vector<int> answers;  // scripted answers, in order (then OK)

  void SetUp() override {
    ResetUserActivity();
    MainWindowOnTheClock::SetUp();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      boxes.push_back(text);
      if (!answers.empty()) {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
      }
      return (buttons & mbOK) ? int(mrOk) : int(mrCancel);
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    OnUpdateMenuCommands = nullptr;
    IdleWork() = TIdleWork();
    MainWindowOnTheClock::TearDown();
  }
  TDoc* Open(const std::string& name, const std::string& rtf = "{\\rtf1 two words\\par}") {
    GetDocDispatcher().OpenPath(Utf8ToWide(Put(name, rtf)));
    return OpenDocumentList().empty() ? nullptr : OpenDocumentList().back();
  }
  static bool Exists(const WideString& path) {
    struct stat st;
    return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0;
  }
  WideString FrameCaption(TDoc* doc) {
    TWindow* w = doc->Form->Parent() ? doc->Form->Parent() : doc->Form;
    return static_cast<TForm*>(w)->Caption();
  }
};

TEST_F(Shell, CaptionsTellTheDocumentsState) {
  struct TCase {
    const char* Name;
    std::function<void(TDoc&)> Set;
    const char* Caption;
  };
  const TCase cases[] = {
      {"plain", [](TDoc&) {}, "a.rtf"},
      {"read-only", [](TDoc& d) { d.SetFlag(dsReadOnly, true); }, "a.rtf (read-only)"},
      {"a read-only copy is a copy", [](TDoc& d) {
         d.SetFlag(dsReadOnly, true);
         d.OpenedFromCopy = 1;
       }, "a.rtf (copy)"},
      {"restored from a safe copy", [](TDoc& d) {
         d.SafeCopyName = u"/tmp/~Qvl1.qad";
         d.SourceFileName = d.SafeCopyName;
       }, "a.rtf (restored)"},
  };
  for (const TCase& c : cases) {
    TDoc* doc = Open("a.rtf");
    ASSERT_NE(doc, nullptr);
    c.Set(*doc);
    ClearUIUpdateRequest();
    UpdateDocCaptions(doc);
    EXPECT_EQ(U(FrameCaption(doc)), c.Caption) << c.Name;
    EXPECT_TRUE(UIUpdateRequested()) << c.Name;
    doc->SafeCopyName.clear();
    GetDocDispatcher().CloseDoc(doc, true);
  }
  // A long name is shortened to half the main window's width.
  const std::string longName = std::string(200, 'n') + ".rtf";
  TDoc* doc = Open(longName);
  ASSERT_NE(doc, nullptr);
  UpdateDocCaptions(nullptr);
  const WideString caption = FrameCaption(doc);
  EXPECT_LT(caption.size(), longName.size());
  EXPECT_FALSE(caption.empty());
  // With no document open the refresh is still asked for.
  GetDocDispatcher().CloseDoc(doc, true);
  ClearUIUpdateRequest();
  UpdateDocCaptions(nullptr);
  EXPECT_TRUE(UIUpdateRequested());
}

TEST_F(Shell, OneRefreshPerBurstAndWhatItRestores) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  driver->Pump();
  // A request made by a step of the refresh does not re-enter it: one more refresh follows on
  // the next idle pass, and no further one.
  int calls = 0;
  OnUpdateMenuCommands = [&](TMenuItem*) {
    ++calls;
    if (UIRefreshRunning()) {
      RequestUIUpdate();
      UpdateUI();  // returns at once
    }
  };
  const int32_t before = UIRefreshCount();
  RequestUIUpdate();
  RequestUIUpdate();
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), before + 1);
  EXPECT_TRUE(UIUpdateRequested());
  OnUpdateMenuCommands = [&](TMenuItem*) { ++calls; };
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), before + 2);
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), before + 2);

  // The layout is held: one pass at the end.
  const int32_t passes = Main()->LayoutPasses;
  UpdateUI();
  EXPECT_EQ(Main()->LayoutPasses, passes + 1);

  // An exception inside still releases the layout, pops the command target and clears the guard.
  OnUpdateMenuCommands = [](TMenuItem*) { throw std::runtime_error("menu"); };
  EXPECT_THROW(UpdateUI(), std::runtime_error);
  EXPECT_FALSE(UIRefreshRunning());
  EXPECT_EQ(CommandTargetDepth(), 0);
  EXPECT_EQ(Main()->LayoutPasses, passes + 2);
  OnUpdateMenuCommands = nullptr;
  UpdateUI();
  EXPECT_EQ(UIRefreshCount(), before + 4);

  // The lock, the hold byte and a busy document skip it.
  const int32_t now = UIRefreshCount();
  UIRefreshLock() = 1;
  UpdateUI();
  UIRefreshLock() = 0;
  RefreshHoldByte() = 1;
  UpdateUI();
  RefreshHoldByte() = 0;
  doc->Form->StateFlags |= 0x1;
  UpdateUI();
  doc->Form->StateFlags &= ~0x1u;
  EXPECT_EQ(UIRefreshCount(), now);
  UpdateUI();
  EXPECT_EQ(UIRefreshCount(), now + 1);
}

TEST_F(Shell, StatusBarShowsTheActiveDocument) {
  TDoc* doc = Open("a.rtf", "{\\rtf1 one two three\\par four\\par}");
  ASSERT_NE(doc, nullptr);
  ViewOptions.SBarPanels3 = 0x1FFFFF;
  driver->AdvanceClock(60);
  StatisticsSlice(0);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(0)), "Page 1/1   Sec 1/1");
  // The page view leads with the line's place on its page (below the top margin); the draft
  // view has no pages.
  EXPECT_EQ(U(StatusPanel(1)), "At " + FormatMeasurement(1440) + "  Line 1  Col 1");
  doc->ViewKind = 1;
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(1)), "Line 1   Col 1");
  doc->ViewKind = 0;
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(3)), "Ins");
  EXPECT_EQ(U(StatusPanel(9)), "Words: 4");
  EXPECT_EQ(U(StatusPanel(8)), "Chars: 17");
  EXPECT_EQ(U(StatusPanel(10)), IntToStr(static_cast<int32_t>(doc->FileSize)) + " bytes");
  EXPECT_EQ(U(StatusPanel(18)), "100%");
  // Copies do not count their file; two documents listed count together.
  TDoc* second = Open("b.rtf", "{\\rtf1 five six\\par}");
  second->OpenedFromCopy = 1;
  SetStatisticsDocuments({doc, second});
  second->Activate();
  StatisticsSlice(0);
  driver->AdvanceClock(60);
  StatisticsSlice(0);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(9)), "Words: 6");
  EXPECT_EQ(U(StatusPanel(10)), IntToStr(static_cast<int32_t>(doc->FileSize)) + " bytes");
  SetStatisticsDocuments({});
  // A panel the settings leave out stays empty.
  ViewOptions.SBarPanels3 &= ~(1u << 9);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(9)), "");
  // The search-count line follows the highlight-all search.
  SearchCount() = {false, 3, false, 0};
  UpdateUI();
  EXPECT_NE(U(SearchCountLine()).find("\x0C" "3 instances\x0C"), std::string::npos);
  SearchCount() = {};
}

// The count panels count the selection while there is one (a word the selection cuts counts),
// the file size stays the document's, and the counts follow the selection and the text.
TEST_F(Shell, CountPanelsCountTheSelection) {
  TDoc* doc = Open("a.rtf", "{\\rtf1 one two three\\par four  five\\par six\\par}");
  ASSERT_NE(doc, nullptr);
  ViewOptions.SBarPanels3 = 0x1FFFFF;
  driver->AdvanceClock(60);
  StatisticsSlice(0);
  struct Case {
    int sp, so, ep, eo;
    const char* words;
    const char* chars;
    const char* solid;
  } cases[] = {
      {0, 4, 0, 7, "Words: 1", "Chars: 3", "Chars: 3"},         // "two"
      {0, 5, 0, 10, "Words: 2", "Chars: 5", "Chars: 4"},        // "wo th": both cut words count
      {0, 8, 1, 4, "Words: 2", "Chars: 9", "Chars: 9"},         // "three" and "four", the mark not
      {0, 0, 2, 3, "Words: 6", "Chars: 26", "Chars: 22"},       // everything
      {1, 4, 1, 6, "Words: 0", "Chars: 2", "Chars: 0"},         // two spaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sp) + ":" + std::to_string(c.so) + "-" + std::to_string(c.ep) + ":" +
                 std::to_string(c.eo));
    doc->SelectRange(c.sp, c.so, c.ep, c.eo, 0);
    ASSERT_TRUE(doc->HasSelection());
    UpdateUI();
    EXPECT_EQ(U(StatusPanel(9)), c.words);
    EXPECT_EQ(U(StatusPanel(8)), c.chars);
    EXPECT_EQ(U(StatusPanel(7)), c.solid);
    EXPECT_TRUE(CollectStatusFacts().Selection);
    EXPECT_TRUE(Main()->StatusBar()->CountsOfSelection);
    EXPECT_EQ(U(StatusPanel(10)), IntToStr(static_cast<int32_t>(doc->FileSize)) + " bytes");
  }
  // An edit inside the selection is counted again.
  doc->SelectRange(0, 0, 0, 13, 0);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(9)), "Words: 3");
  doc->InsertString(u"x ", TextPos(0, 4), 0);
  doc->SelectRange(0, 0, 0, 13, 0);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(9)), "Words: 4");
  // Without a selection the document's totals come back.
  doc->SelectRange(0, 0, 0, 0, 0);
  ASSERT_FALSE(doc->HasSelection());
  driver->AdvanceClock(60);
  StatisticsSlice(0);
  UpdateUI();
  EXPECT_EQ(U(StatusPanel(9)), "Words: 7");
  EXPECT_FALSE(CollectStatusFacts().Selection);
  EXPECT_FALSE(Main()->StatusBar()->CountsOfSelection);
}

TEST_F(Shell, NestedMessagesAndProgress) {
  TStatusBar* bar = Main()->StatusBar();
  bar->SetMessage(2, u"outer");
  SaveStatusMessage();
  bar->SetMessage(2, u"first");
  SaveStatusMessage();
  bar->SetMessage(2, u"second");
  RestoreStatusMessage();
  EXPECT_EQ(U(bar->MessageText), "second");  // the inner restore puts nothing back
  RestoreStatusMessage();
  EXPECT_EQ(U(bar->MessageText), "outer");
  bar->SetMessage(2, u"later");
  RestoreStatusMessage();  // unbalanced: nothing
  EXPECT_EQ(U(bar->MessageText), "later");

  BeginProgressDisplay(200, u"Saving");
  EXPECT_TRUE(ProgressDisplay().Shown);
  EXPECT_EQ(bar->MessageKind, 1);
  EXPECT_EQ(bar->ProgressMax, 200);
  SetProgressDisplay(500);  // clamped to the total
  EXPECT_EQ(ProgressDisplay().Position, 200);
  EXPECT_EQ(bar->ProgressPos, 200);
  SetProgressDisplay(-4);
  EXPECT_EQ(bar->ProgressPos, 0);
  SetProgressDisplay(50);
  SaveProgressState();
  BeginProgressDisplay(10, u"Nested");
  SetProgressDisplay(3);
  RestoreProgressState();
  EXPECT_EQ(U(bar->MessageText), "Saving");
  EXPECT_EQ(bar->ProgressMax, 200);
  EXPECT_EQ(bar->ProgressPos, 50);
  RestoreProgressState();  // nothing pending
  EXPECT_EQ(bar->ProgressPos, 50);
  // Totals beyond 32 bits are scaled into the bar's range.
  BeginProgressDisplay(int64_t{1} << 40, u"Big");
  SetProgressDisplay(int64_t{1} << 39);
  EXPECT_NEAR(static_cast<double>(bar->ProgressPos) / bar->ProgressMax, 0.5, 0.01);
  EndProgressDisplay(true);
  EXPECT_FALSE(ProgressDisplay().Shown);
  EXPECT_EQ(bar->MessageKind, 0);
}

// A progress over a file names it within the caption's room, less 50 pixels for the counts: the
// path of a caption that quotes it is shortened and the words around it stay.
TEST_F(Shell, ProgressForAFileShortensItsPath) {
  TStatusBar* bar = Main()->StatusBar();
  bar->SetBounds(0, 0, 480, bar->Height());
  TCanvas& canvas = MeasureCanvas();
  SetUiFont(canvas, InterfaceMetrics().InterfaceFont.Pixels);
  const int room = bar->ProgressCaptionRoom() - ScaleByGuiFont(50);
  ASSERT_GT(room, 100);
  std::string folders = "/home/user";
  for (int i = 0; i < 12; ++i) folders += "/folder" + std::to_string(i);
  const std::string longPath = folders + "/document.rtf";
  const uint32_t flags = GeneralOptions.Flags;
  struct TCase {
    const char* Name;
    bool FullPaths;
    std::string Text, Begins, Ends;
    bool Shortened;
  };
  const TCase cases[] = {
      {"the name alone", false, longPath, "document.rtf", "document.rtf", false},
      {"a short path stays whole", true, "/tmp/a.rtf", "/tmp/a.rtf", "/tmp/a.rtf", false},
      {"a long path", true, longPath, "/home/", "/document.rtf", true},
      {"a caption quoting a long path", true, "Saving document \"" + longPath + "\" ...", "Saving document \"/home/",
       "/document.rtf\" ...", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GeneralOptions.Flags = c.FullPaths ? flags | (1u << 27) : flags & ~(1u << 27);
    BeginProgressForFile(100, 0, Utf8ToWide(c.Text));
    const std::string caption = U(bar->MessageText);
    EXPECT_EQ(caption.rfind(c.Begins, 0), 0u) << caption;
    EXPECT_TRUE(caption.size() >= c.Ends.size() && caption.compare(caption.size() - c.Ends.size(), c.Ends.size(), c.Ends) == 0)
        << caption;
    EXPECT_EQ(caption.find("/.../") != std::string::npos, c.Shortened) << caption;
    if (c.Shortened) {
      EXPECT_LE(canvas.TextWidth(bar->MessageText), room);
    }
    EndProgress();
  }
  GeneralOptions.Flags = flags;
}

TEST_F(Shell, CaretMarkerDrawnTwiceRestoresEveryPixel) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  driver->Pump();
  TWindow* top = doc->Form->TopLevelWindow();
  auto pixels = [top] {
    TBitmap* b = top->Buffer();
    std::vector<TColor> out;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) out.push_back(b->GetPixel(x, y));
    return out;
  };
  Application().CreateCaret(doc->Form, 3, 12);
  Application().SetCaretPos(40, 30);
  const std::vector<TColor> before = pixels();
  ShowCaretMarker();
  EXPECT_TRUE(CaretMarkerShown());
  const std::vector<TColor> shown = pixels();
  EXPECT_EQ(std::count_if(before.begin(), before.end(),
                          [&, i = size_t(0)](TColor c) mutable { return c != shown[i++]; }),
            3 * 12);
  ShowCaretMarker();  // already shown: nothing more is drawn
  HideCaretMarker();
  EXPECT_FALSE(CaretMarkerShown());
  EXPECT_TRUE(pixels() == before);
  Application().DestroyCaret();
}

TEST_F(Shell, IdlePassOrderAndPauses) {
  std::vector<int> steps;
  IdleWork().OnStep = [&](int n) { steps.push_back(n); };
  IdleWork().Run();
  std::vector<int> all;
  for (int i = 1; i <= 19; ++i) all.push_back(i);
  EXPECT_EQ(steps, all);

  // Nothing during start-up, recovery or termination.
  steps.clear();
  StartupInProgress = true;
  IdleWork().Run();
  StartupInProgress = false;
  ErrorRecoveryActive = true;
  IdleWork().Run();
  ErrorRecoveryActive = false;
  Application().Terminate();
  IdleWork().Run();
  Application().ResetTerminated();
  EXPECT_TRUE(steps.empty());

  // With a modal dialog up, no queued file opens and the notifications wait; both resume after.
  driver->AdvanceClock(3000);
  const std::string path = Put("queued.rtf", "{\\rtf1 queued\\par}");
  IdleWork().QueuedFiles.push_back(Utf8ToWide(path));
  int refreshes = 0;
  IdleWork().NotificationsRefresh = [&] { ++refreshes; };
  TForm dialog(nullptr);
  Application().ModalStack.push_back(&dialog);
  IdleWork().Run();
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_EQ(refreshes, 0);
  Application().ModalStack.pop_back();
  IdleWork().Run();
  EXPECT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(refreshes, 1);

  // The busy cursor goes 50 ms after the last input.
  ShowBusyCursor();
  MarkUserActivity();
  IdleWork().Run();
  EXPECT_EQ(Application().ScreenCursor, crWait);
  driver->AdvanceClock(50);
  IdleWork().Run();
  EXPECT_EQ(Application().ScreenCursor, crDefault);
  EXPECT_FALSE(BusyCursorShown());

  // A keyboard-layout change marks every open document.
  Application().SendMessage(form.get(), WM_INPUTLANGCHANGEREQUEST);
  TMessage m{WM_INPUTLANGCHANGEREQUEST, 0, 0, 0};
  AppMessage(form.get(), m);
  EXPECT_TRUE(OpenDocumentList().front()->KeyboardLayoutStale);
}

TEST_F(Shell, StatisticsCountInSlicesAndTheTargetPlaysOnce) {
  std::unique_ptr<TDoc> owned = BuildLongDocument(30);
  TDoc* doc = owned.get();
  RegisterOpenDoc(doc);
  SetActiveDoc(doc);
  int32_t words = 0, chars = 0;
  // Slices of one millisecond each: the count gets there over several passes.
  int slices = 0;
  while (doc->StatCursor >= 0 || doc->StatParCount != doc->ParCount()) {
    ASSERT_LT(slices, 100000);
    if (StatisticsSlice(1)) ++slices;
    driver->AdvanceClock(50);
  }
  doc->GetStatistics(words, chars);
  EXPECT_EQ(doc->StatWords, words);
  EXPECT_EQ(doc->StatChars, chars);
  // An edit makes the count incomplete; the next count is right again (checked against a count
  // that ignores the cached figures).
  auto freshCount = [&] {
    for (int32_t p = 0; p < doc->ParCount(); ++p) doc->Par(p)->ForgetCounts();
    doc->GetStatistics(words, chars);
  };
  driver->AdvanceClock(60);
  doc->InsertString(u"three more words ", TextPos(5, 0), 0);
  EXPECT_TRUE(StatisticsSlice(0));
  freshCount();
  EXPECT_EQ(doc->StatWords, words);
  EXPECT_EQ(doc->StatChars, chars);
  // At most one slice every 50 ms.
  doc->InsertString(u"x ", TextPos(0, 0), 0);
  EXPECT_FALSE(StatisticsSlice(0));
  driver->AdvanceClock(60);
  freshCount();
  EXPECT_EQ(doc->StatWords, words);

  // The writing target in words plays its event once.
  std::vector<int> played;
  IdleWork().PlayEvent = [&](int e) { played.push_back(e); };
  doc->WritingTargetKind = 0;
  doc->WritingTargetRef = static_cast<int32_t>(doc->StatWords);
  doc->WritingTarget = 2;
  driver->AdvanceClock(50);
  StatisticsSlice(0);
  EXPECT_TRUE(played.empty());
  doc->InsertString(u"one two ", TextPos(0, 0), 0);
  for (int i = 0; i < 3; ++i) {
    driver->AdvanceClock(50);
    StatisticsSlice(0);
  }
  EXPECT_EQ(played, std::vector<int>{kWritingTargetReachedEvent});
  UnregisterOpenDoc(doc);
}

// A document queued for activation is activated by the next pass; the other half of a
// synchronised side-by-side pair then scrolls to the same place (plus its offset). The half that
// is not active is paginated in the background like the active one.
TEST_F(Shell, QueuedActivationBringsTheSynchronisedPairAlong) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 300; ++i) rtf += "A paragraph of text that fills a line\\par ";
  rtf += "}";
  TDoc* a = Open("a.rtf", rtf);
  TDoc* b = Open("b.rtf", rtf);
  ASSERT_TRUE(a && b && a != b);
  b->Activate();
  TSideBySideState& pair = SideBySide();
  pair = TSideBySideState{false, {a, b}, {0, 40}};
  a->ScrollToY(600);
  b->ScrollToY(0);
  ASSERT_EQ(a->ScrollY, 600);
  ASSERT_EQ(b->ScrollY, 0);
  // Not synchronised: only the activation.
  IdleWork().QueuedActivation = a;
  IdleWork().Run();
  EXPECT_EQ(GetActiveDoc(), a);
  EXPECT_EQ(b->ScrollY, 0);
  b->Activate();
  pair.Synchronized = true;
  IdleWork().QueuedActivation = a;
  IdleWork().Run();
  EXPECT_EQ(GetActiveDoc(), a);
  EXPECT_EQ(IdleWork().QueuedActivation, nullptr);
  EXPECT_EQ(b->ScrollY, 640);
  // The housekeeping timer paginates the half that is not active too, but no other document.
  pair.Docs[1] = nullptr;
  b->Activate();
  a->FreePages();
  driver->AdvanceClock(1000, 100);
  EXPECT_FALSE(a->FormattingComplete);
  pair.Docs[1] = b;
  driver->AdvanceClock(1000, 100);
  EXPECT_TRUE(a->FormattingComplete);
  // A document closed meanwhile is left alone.
  IdleWork().QueuedActivation = b;
  GetDocDispatcher().CloseDoc(b, true);
  IdleWork().Run();
  EXPECT_EQ(GetActiveDoc(), a);
  pair = TSideBySideState{};
}

// A print job freezes the main window and shows its picture, also when a floating tool window
// is the active one; both come back when the job ends.
TEST_F(Shell, PrintingFreezesTheMainWindowNotTheActiveToolWindow) {
  TDoc* doc = Open("a.rtf", "{\\rtf1 one\\page two\\par}");
  ASSERT_NE(doc, nullptr);
  TForm tool(nullptr);
  tool.SetBounds(100, 100, 200, 120);
  tool.Show();
  Application().ActivateWindow(&tool);
  ASSERT_EQ(Application().ActiveWindow(), &tool);
  TPrintDriverSettings settings;
  settings.Destination = PrintToPdfName;
  const std::string pdf = root + "out.pdf";
  int probes = 0;
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    // Taken before the dialog: the picture of the main window.
    const TBitmap* shot = DocPrint().PrintSnapshot.get();
    EXPECT_TRUE(shot != nullptr);
    if (shot) {
      EXPECT_EQ(shot->Width(), form->Width() * shot->DeviceScale());
      EXPECT_EQ(shot->Height(), form->Height() * shot->DeviceScale());
    }
    struct TProbe : TPrinterDevice {
      TProbe(const TPrintDriverSettings& s, const std::string& path, std::function<void()> p)
          : TPrinterDevice(s, path, nullptr), probe(std::move(p)) {}
      void StartPage() override {
        probe();
        TPrinterDevice::StartPage();
      }
      std::function<void()> probe;
    };
    c.Device = std::make_unique<TProbe>(settings, pdf, [&] {
      ++probes;
      EXPECT_FALSE(form->Enabled());
      EXPECT_TRUE(tool.Enabled());
    });
    return true;
  });
  PrintDocument(*doc);
  SetPrintDialog(nullptr);
  EXPECT_EQ(probes, 2);
  EXPECT_TRUE(form->Enabled());
  EXPECT_TRUE(tool.Enabled());
  EXPECT_EQ(DocPrint().PrintSnapshot, nullptr);
  tool.Hide();
}

// The idle steps that follow the document windows: the caret re-created a blink time after a
// timed caret move, the find panel's marks of the documents shown, and auto-hidden toolbars that
// disagree with the band's state (left alone while a print job runs).
TEST_F(Shell, IdleFollowsCaretMarksAndAutoHiddenToolbars) {
  TDoc* first = Open("a.rtf", "{\\rtf1 abc abc\\par}");
  TDoc* second = Open("b.rtf", "{\\rtf1 abc abc\\par}");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  second->Activate();
  ASSERT_EQ(GetActiveDoc(), second);

  second->MoveCaretTo(second->Caret, 0x10);
  ASSERT_NE(second->LastCaretMove, 0);
  driver->AdvanceClock(Application().CaretBlinkTime() / 2);
  IdleWork().Run();
  EXPECT_NE(second->LastCaretMove, 0);
  driver->AdvanceClock(Application().CaretBlinkTime());
  IdleWork().Run();
  EXPECT_EQ(second->LastCaretMove, 0);

  // Marks: the active document's and those of windows that are not maximised; a maximised
  // window behind the active one waits.
  // The board shows the Find/Replace panel; the panel highlights every match in all documents.
  ViewOptions.CBTab = 8;
  Main()->Board()->UpdateLayout();
  ASSERT_TRUE(FindPanelState().Shown);
  FindPanelState().Visible = FindPanelState().HighlightAll = true;
  FindPanelState().Scope = 2;
  for (TDoc* d : {first, second}) {
    d->FindHighlights = AcquireFragmentWithRange(TextRange(0, 0, 0, 3));
    d->FindHighlightPending = 1;
    d->UpdatePending = 0;
  }
  first->Form->WindowState = 2;
  IdleWork().Run();
  EXPECT_EQ(second->FindHighlightPending, 0);
  EXPECT_EQ(second->UpdatePending, 1);  // an update in 100 ms, not yet due
  EXPECT_EQ(first->FindHighlightPending, 1);
  EXPECT_EQ(first->UpdatePending, 0);
  first->Form->WindowState = 0;
  IdleWork().Run();
  EXPECT_EQ(first->FindHighlightPending, 0);
  EXPECT_EQ(first->UpdatePending, 1);
  FindPanelState() = TFindPanelState{};
  ViewOptions.CBTab = 0;

  // Auto-hide switched on without a refresh: the next pass refreshes once, then the band agrees.
  const uint8_t toolbars = ViewOptions.Toolbars[0];
  ViewOptions.Toolbars[0] = 1;
  UpdateUI();
  ASSERT_TRUE(Main()->Layout().BandShown);
  ViewOptions.Toolbars[0] = 2;
  ClearUIUpdateRequest();
  // The pointer over the documents: the band is to be hidden.
  Application().ActivateWindow(form.get());
  driver->MouseMove(form.get(), 500, 500);
  ClearUIUpdateRequest();
  ASSERT_TRUE(Main()->LayoutInput().BandAutoHidden);
  int32_t runs = UIRefreshCount();
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), runs + 1);
  EXPECT_FALSE(Main()->Layout().BandShown);
  runs = UIRefreshCount();
  ClearUIUpdateRequest();
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), runs);
  // The pointer at the top edge brings the band back on the next pass, and it goes again when the
  // pointer leaves.
  driver->MouseMove(form.get(), 500, 25);
  ClearUIUpdateRequest();
  IdleWork().Run();
  EXPECT_TRUE(Main()->Layout().BandShown);
  driver->MouseMove(form.get(), 500, 500);
  ClearUIUpdateRequest();
  IdleWork().Run();
  EXPECT_FALSE(Main()->Layout().BandShown);
  runs = UIRefreshCount();
  // While a print job runs neither the disagreement nor a request refreshes.
  ViewOptions.Toolbars[0] = 1;
  UpdateUI();
  ViewOptions.Toolbars[0] = 2;
  DocPrint().PrintingInProgress = true;
  RequestUIUpdate();
  runs = UIRefreshCount();
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), runs);
  DocPrint().PrintingInProgress = false;
  IdleWork().Run();
  EXPECT_EQ(UIRefreshCount(), runs + 1);
  ViewOptions.Toolbars[0] = toolbars;
}

// The pointer's shape is asked of the document window under the pointer, which need not be the
// active one; within 50 ms of input the idle pass does it later.
TEST_F(Shell, PointerRefreshAsksTheDocumentWindowUnderThePointer) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TWindow* frameA = a->Form->Parent() ? a->Form->Parent() : a->Form;
  TWindow* frameB = b->Form->Parent() ? b->Form->Parent() : b->Form;
  frameA->SetBounds(0, 0, 300, 300);
  frameB->SetBounds(400, 0, 300, 300);
  // The active document, while b's window stays on top (activating a's window would raise it).
  SetActiveDoc(a);
  driver->Pump();
  ASSERT_EQ(GetActiveDoc(), a);
  std::vector<TDoc*> moved;
  std::vector<intptr_t> where;
  for (TDoc* d : {a, b})
    d->Form->SetHandler(WM_MOUSEMOVE, [&moved, &where, d](TMessage& m) {
      moved.push_back(d);
      where.push_back(m.LParam);
    });
  TWindow* top = b->Form->TopLevelWindow();
  const TPoint origin = b->Form->ClientToTopLevel({0, 0});
  driver->MouseMove(top, origin.x + 20, origin.y + 30);
  driver->AdvanceClock(60);
  moved.clear();
  where.clear();
  RefreshMousePointer();
  EXPECT_EQ(moved, std::vector<TDoc*>{b});
  EXPECT_EQ(where, std::vector<intptr_t>{MakeLParam(20, 30)});

  // Within 50 ms of input only the byte is raised; the idle pass does it once the input rests.
  moved.clear();
  MarkUserActivity();
  RefreshMousePointer();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(PointerRefreshByte(), 1);
  driver->AdvanceClock(50);
  IdleWork().Run();
  EXPECT_EQ(moved, std::vector<TDoc*>{b});
  EXPECT_EQ(PointerRefreshByte(), 0);

  // Between the windows the pointer is over the main window: no document is asked.
  driver->MouseMove(top, origin.x - 50, origin.y + 30);
  driver->AdvanceClock(60);
  moved.clear();
  RefreshMousePointer();
  EXPECT_TRUE(moved.empty());
}

// ---- The clipboard collector and the collector's window at start-up

class Collecting : public Shell {
 protected:
  std::vector<int> events;
  void SetUp() override {
    Shell::SetUp();
    InstallClipboard();
    ClippyBankCollects = 1;
    EditOptions.Flags &= ~0x200u;  // formatted collecting
    IdleWork().PlayEvent = [this](int e) { events.push_back(e); };
  }
  void TearDown() override {
    ClippyBankCollects = 0;
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    ClipboardManager().ClippyBank.reset();
    ClipboardClear();
    Shell::TearDown();
  }
  // Another program copies a text; the chain announces it; the next quiet idle pass takes it.
  void CopyElsewhere(const std::u16string& text) {
    ClipboardSetText(text);
    ++IdleWork().ClipboardChanged;
    driver->AdvanceClock(60);
    IdleWork().Run();
  }
  TDoc* Bank() { return ClipboardManager().GetClippyBank()->Doc; }
};

TEST_F(Collecting, ChangesElsewhereGoToTheBankAndItsOwnCopyDoesNot) {
  CopyElsewhere(u"first");
  CopyElsewhere(u"second");
  EXPECT_EQ(BodyText(*Bank()), "first|second");
  EXPECT_EQ(events, (std::vector<int>{kClipBankAppendEvent, kClipBankAppendEvent}));
  EXPECT_TRUE(boxes.empty()) << "the caret stood at the end: nothing is asked";

  // Shown and active, the bank copies a part of itself: that change is not taken again.
  ASSERT_TRUE(GetDocDispatcher().OpenDocument(WideString(), 7, odClipBank));
  ASSERT_EQ(GetActiveDoc(), Bank());
  Bank()->SelectRange(0, 0, 0, 5, 0);
  ASSERT_TRUE(ClipboardManager().Open(0));
  ClipboardManager().Copy(*Bank());
  ClipboardManager().Close();
  ++IdleWork().ClipboardChanged;
  driver->AdvanceClock(60);
  IdleWork().Run();
  EXPECT_EQ(BodyText(*Bank()), "first|second");
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Collecting, ACaretInsideTheBankAsksWhereTheChangeGoes) {
  struct Case {
    int Answer;
    std::string Expected;
  };
  const Case cases[] = {
      {int(mrYes), "one|two|new"},   // appended at the end
      {int(mrNo), "one|new|two"},    // at the caret (the first paragraph's end), after a break
      {int(mrCancel), "one|two"},    // this change is let go
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    CopyElsewhere(u"one");
    CopyElsewhere(u"two");
    Bank()->Caret.Pos = TTextPos{0, 3};
    boxes.clear();
    answers = {c.Answer};
    CopyElsewhere(u"new");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Msg(SAppendToClipBank));
    EXPECT_EQ(BodyText(*Bank()), c.Expected);
    ClipboardManager().ClippyBank.reset();
  }
}

TEST_F(Collecting, TheBanksWindowOpensAfterStartUpBehindTheCommandLinesFile) {
  TDoc* first = Open("first.rtf");
  TDoc* last = Open("last.rtf");
  ASSERT_TRUE(first && last);
  GetDocDispatcher().DocToActivate = last->FileName;
  first->Activate();
  IdleWork().StartupClipBank = true;
  IdleWork().Run();
  EXPECT_FALSE(IdleWork().StartupClipBank);
  ASSERT_TRUE(ClipboardManager().HasClippyBank());
  TDoc* bank = Bank();
  EXPECT_TRUE(IsDocumentOpen(bank)) << "the dispatcher holds the shown bank";
  EXPECT_TRUE(bank->Form && bank->Form->Visible());
  EXPECT_EQ(GetActiveDoc(), last);
  // Once more: the bank is shown and the command closes (hides) it again.
  ExecuteCommand(6400);
  EXPECT_FALSE(IsDocumentOpen(bank));
  EXPECT_FALSE(bank->Form->Visible());
  EXPECT_TRUE(ClipboardManager().HasClippyBank());
}

// ---- The exception handler

class Recovery : public Shell {
 protected:
  // An exception that leaves an operation of the document, as the application's loop hands it
  // to the handler.
  void FailInside(TDoc* doc) {
    try {
      TOperationGuard guard(*doc);
      throw std::runtime_error("Access violation");
    } catch (const std::exception& e) {
      AppException(e);
    }
  }
  bool Shown(const std::string& part) const {
    for (const std::string& b : boxes)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Recovery, AnUnmodifiedDocumentClosesWithoutAnOffer) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  const std::string path = WideToUtf8(doc->FileName);
  FailInside(doc);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], FormatMsg(SDocumentWillBeClosed, {std::string("Access violation"), path}));
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_FALSE(ErrorRecoveryActive);
  EXPECT_TRUE(Main()->Visible());
}

TEST_F(Recovery, AModifiedDocumentKeepsItsSafeCopyBeforeTheOffer) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  doc->InsertString(u"typed ", TextPos(0, 0), 0);
  doc->SetModified(true);
  WideString copyAtQuestion;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    boxes.push_back(text);
    if (text == Msg(SSaveUnderDifferentName)) {
      copyAtQuestion = doc->SafeCopyName;
      return int(mrNo);
    }
    return int(mrOk);
  });
  FailInside(doc);
  EXPECT_TRUE(Exists(copyAtQuestion)) << "the safe copy is written before the question";
  EXPECT_TRUE(Shown(Msg(SSaveUnderDifferentName)));
  EXPECT_TRUE(Shown(WideToUtf8(copyAtQuestion)));  // the closing message names it
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_TRUE(Exists(copyAtQuestion)) << "closing keeps the safe copy";
  // The next start offers it.
  EXPECT_TRUE(GetDocDispatcher().CollectSafeCopies());
}

TEST_F(Recovery, AFailedSaveAsIsReportedAndTheSafeCopyStays) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  doc->InsertString(u"typed ", TextPos(0, 0), 0);
  doc->SetModified(true);
  int dialogs = 0;
  SetFileDialogHook([&](TFileDialogRequest& r) {
    ++dialogs;
    EXPECT_NE(r.FileName.find("Emergency saving a.rtf"), std::string::npos) << r.FileName;
    r.Path = root + "no/such/folder/saved.rtf";
    return true;
  });
  answers = {int(mrOk), int(mrYes)};  // the error, then Yes to the offer; then the errors are answered OK/Cancel
  FailInside(doc);
  EXPECT_GE(dialogs, 1);
  EXPECT_TRUE(Shown(FormatMsg(SEmergencySaveFailed, {std::string("a.rtf")})));
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_TRUE(GetDocDispatcher().CollectSafeCopies());
}

TEST_F(Recovery, TheClipBankClosesWithoutOfferAndItsLinkIsCleared) {
  TDoc* doc = Open("bank.rtf");
  ASSERT_NE(doc, nullptr);
  doc->InsertString(u"collected ", TextPos(0, 0), 0);
  doc->SetModified(true);
  TClipboardManager& clips = ClipboardManager();
  clips.ClippyBank = std::make_unique<TClippyBank>(nullptr);
  delete clips.ClippyBank->Doc;
  clips.ClippyBank->Doc = doc;
  FailInside(doc);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(Shown(Msg(SSaveUnderDifferentName)));
  EXPECT_FALSE(clips.HasClippyBank());
  EXPECT_TRUE(OpenDocumentList().empty());
}

TEST_F(Recovery, AnExceptionOutsideAnOperationOnlyShowsItsText) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  AppException(std::runtime_error("Something else"));
  EXPECT_EQ(boxes, std::vector<std::string>{"Something else"});
  EXPECT_EQ(OpenDocumentList().size(), 1u);
}

}  // namespace
