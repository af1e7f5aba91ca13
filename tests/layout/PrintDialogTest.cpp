// The print dialog, page ranges, the printers' two-sided codes, and the two-sided dialogs with
// their pictures, on the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "layout/PrintDialog.h"
#include "layout/TwoSidePrint.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "foundation/FormBase.h"

namespace {

// The folder is made on demand, so a test can run alone or in any order. Files from earlier runs
// stay in it, and a test that depends on a folder's contents has to clear that folder itself.
std::string OutDir() {
  std::string dir = std::string(ZEX_BINARY_DIR) + "/test-output";
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(PageRanges, ParseAsTable) {
  // The text counts pages from 1, while the pairs are a flat list of zero-based first and last
  // pages, both inclusive: "7-9" gives 6, 8 and a single "3" gives 2, 2.
  struct Case {
    const char16_t* text;
    int32_t pages;
    bool valid;
    std::vector<int32_t> pairs;
  } cases[] = {
      {u"1, 3; 7-9", 10, true, {0, 0, 2, 2, 6, 8}},
      {u" 2 - 4 ,\t5 ", 5, true, {1, 3, 4, 4}},
      {u"1-3,2-4", 5, true, {0, 2, 1, 3}},  // overlapping ranges stay as given
      {u"5", 5, true, {4, 4}},
      {u"1,", 5, true, {0, 0}},  // a separator at the end opens no item
      {u"", 5, true, {}},
      {u"   ", 5, true, {}},  // no numbers: valid and without pairs
      {u"3-1", 5, false, {}},
      {u"0", 5, false, {}},
      {u"6", 5, false, {}},
      {u"2-6", 5, false, {}},
      {u"99999999999999999999", 5, false, {}},  // saturates, never wraps into range
      {u"4294967297", 5, false, {}},            // 2^32 + 1 would wrap to 1
      {u"1,,3", 5, false, {}},
      {u"-3", 5, false, {}},
      {u"3-", 5, false, {}},
      {u"1-2-3", 5, false, {}},
      {u"a", 5, false, {}},
  };
  for (const Case& c : cases) {
    // The 42 is a leftover that must be gone after the call, also when the text is invalid: a
    // failed parse hands back an empty list, not the old one or a partial one.
    std::vector<int32_t> pairs = {42};
    EXPECT_EQ(ParsePageRanges(c.text, c.pages, pairs), c.valid) << WideToUtf8(c.text);
    EXPECT_EQ(pairs, c.pairs) << WideToUtf8(c.text);
  }
  // Only the first 1,024 characters count: a bad item beyond them is not seen.
  WideString longText(1023, u' ');
  // With 1,023 spaces in front, the "2" is character 1,024 and the last one read. The comma and
  // the "x" fall outside, so the text parses as page 2, the pair 1, 1.
  longText += u"2,x";
  std::vector<int32_t> pairs;
  EXPECT_TRUE(ParsePageRanges(longText, 5, pairs));
  EXPECT_EQ(pairs, (std::vector<int32_t>{1, 1}));
}

TEST(DuplexCodes, ReadShortCodesAsZeroAndRoundTripSeveralPrinters) {
  // The code's characters fill the record's fields from left to right, and a field without a
  // character stays 0.
  EXPECT_EQ(DecodeDuplexCode(""), (TDuplexInfo{0, 0, 0}));
  EXPECT_EQ(DecodeDuplexCode("1"), (TDuplexInfo{1, 0, 0}));
  EXPECT_EQ(DecodeDuplexCode("013"), (TDuplexInfo{0, 1, 3}));
  EXPECT_EQ(DecodeDuplexCode("9z7"), (TDuplexInfo{0, 0, 0}));  // out of range
  std::vector<std::string> list;
  // Each store puts its printer first, so after three calls the order is Lab/2, Print to PDF,
  // Office. The fourth call drops Office's old 110 and puts 100 in front, which gives the joined
  // text expected below.
  StorePrinterDuplexInfo(list, "Office", {1, 1, 0});
  StorePrinterDuplexInfo(list, "Print to PDF", {0, 0, 2});
  StorePrinterDuplexInfo(list, "Lab/2", {0, 0, 1});
  StorePrinterDuplexInfo(list, "Office", {1, 0, 0});  // replaces and moves to the front
  std::string setting = JoinPrinterDuplexInfo(list);
  EXPECT_EQ(setting, "Office||100||Lab/2||001||Print to PDF||002");
  std::vector<std::string> back = SplitPrinterDuplexInfo(setting);
  EXPECT_EQ(back, list);
  TDuplexInfo info;
  EXPECT_TRUE(FindPrinterDuplexInfo(back, "Lab/2", info));
  EXPECT_EQ(info, (TDuplexInfo{0, 0, 1}));
  EXPECT_FALSE(FindPrinterDuplexInfo(back, "001", info));  // codes are no names
  // A name without its code (a cut setting) reads as "000".
  EXPECT_TRUE(FindPrinterDuplexInfo(SplitPrinterDuplexInfo("A||11||B"), "B", info));
  // The lookup must write the zeros itself as well as return true, since the Lab/2 lookup above
  // had left 001 in this record.
  EXPECT_EQ(info, (TDuplexInfo{}));
  EXPECT_TRUE(SplitPrinterDuplexInfo("").empty());
}

// ---- the print dialog

class PrintDialogTest : public ::testing::Test {
 protected:
  // The dialog reads and writes global settings, so each test starts from default ones. Otherwise
  // the flags or printer codes stored by one test's OK would change what the next test's dialog
  // shows and asks.
  void SetUp() override {
    PrintConnectTimeout = 0.5;
    PrintOptions = {};
    PrintDriverSettings.reset();
    // Message boxes open no window here: the hook notes the text and returns at once. It reads the
    // answer when the box is due, so a step can change the reply between two boxes of the same
    // dialog.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      boxes.push_back(text);
      return answer;
    });
    TFormEx::ShowHelpTopic = [this](int id) { topics.push_back(id); };
  }
  // Both hooks hold a pointer to this fixture and have to be removed before it is destroyed, or a
  // later test's message or help call would reach a dead object.
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    TFormEx::ShowHelpTopic = nullptr;
    PrintOptions = {};
    PrintDriverSettings.reset();
  }
  // A missing control or one of another class is reported by name and comes back as null. The
  // failure is not fatal and callers use the result unchecked, so the name must belong to a dialog
  // that is open at that moment.
  template <class T>
  T* Ctl(const char* name) {
    auto* c = dynamic_cast<T*>(driver.FindControl(name));
    EXPECT_TRUE(c) << name;
    return c;
  }
  // Steps the modal loop runs one after the other while the dialog waits.
  void Step(std::function<void()> f) {
    // The function is copied into the queue, but what it captured by reference is not. Those
    // variables must live until the dialog call that runs the step has returned.
    driver.AddStep([f](THeadlessDriver&, TWindow*) { f(); });
  }
  // The page count includes the envelope page, so 5 and 1 leave four ordinary pages. The current
  // page is zero-based: 1 is shown as page 2.
  TPrintDialogInput FivePagesOneEnvelope() {
    TPrintDialogInput in;
    in.PageCount = 5;
    in.EnvelopePageCount = 1;
    in.CurrentPage = 1;
    // The sizes are in twentieths of a point: 11906 / 20 is about 595 points, the width of A4.
    in.FirstPageWidth = 11906;  // A4
    in.FirstPageHeight = 16838;
    in.DocumentName = u"Letter.rtf";
    return in;
  }
  THeadlessDriver driver;
  std::vector<std::string> boxes;
  std::vector<int> topics;
  int answer = mrOk;
};

TEST_F(PrintDialogTest, BookletsAndPagesPerSheetRuleCollate) {
  TPrintChoices choices;
  // The dialog call blocks until the dialog closes, so everything that looks at the open dialog is
  // queued as a step before that call.
  Step([&] {
    auto* pps = Ctl<TComboBox>("PagesPerSheetCmb");
    auto* collate = Ctl<TCheckBox>("CollateChk");
    auto* twoSided = Ctl<TCheckBox>("TwoSidedChk");
    EXPECT_EQ(pps->Count(), 6);
    EXPECT_TRUE(collate->Checked());  // the setting's collate bit (default flags 5)
    // The default flags, 5, lack the bit of value 2 that stands for two-sided printing.
    EXPECT_FALSE(twoSided->Checked());
    // Cut lines belong to booklets, so the box is disabled here even though its bit is set in the
    // flags.
    EXPECT_FALSE(Ctl<TCheckBox>("CutLinesChk")->Enabled());
    EXPECT_EQ(Ctl<TComboBox>("BookletSizeCmb")->Text(), u"Max");
    EXPECT_EQ(Ctl<TLabel>("PagesPerSheetLbl")->Caption(), u"Pages per s&heet:");
    // Several pages per side force collate on; one gives the user's state back.
    driver.Click(collate);
    driver.Pump();
    EXPECT_FALSE(collate->Checked());
    pps->ChooseItem(3);  // 6 pages
    EXPECT_TRUE(collate->Checked());
    EXPECT_FALSE(collate->Enabled());
    // Collate is forced on at this point. If the change from 6 to 4 pages saved the box as it
    // stands, going back to one page would leave it checked instead of restoring the user's
    // unchecked state.
    pps->ChooseItem(2);  // 4 pages: the forced state is not taken for the user's
    pps->ChooseItem(0);
    EXPECT_FALSE(collate->Checked());
    EXPECT_TRUE(collate->Enabled());
    // Booklets keep 2, 4, 8 and 16 pages; "6 pages" becomes "2 pages" and comes back after.
    pps->ChooseItem(3);
    driver.Click(Ctl<TCheckBox>("BookletsChk"));
    driver.Pump();
    // The full list is 1, 2, 4, 6, 8 and 16 pages; booklets drop 1 and 6, which leaves four.
    EXPECT_EQ(pps->Count(), 4);
    EXPECT_EQ(pps->Text(), u"2 pages");
    // Booklets force two-sided printing on and lock the box; the state from before comes back when
    // booklets are turned off.
    EXPECT_TRUE(twoSided->Checked());
    EXPECT_FALSE(twoSided->Enabled());
    EXPECT_TRUE(Ctl<TCheckBox>("CutLinesChk")->Enabled());
    EXPECT_EQ(Ctl<TLabel>("PagesPerSheetLbl")->Caption(), u"Pages per s&heet side:");
    // An item's data is its place in the full list, which differs from its position in the
    // shortened one: 8 pages has data 4 but stands at position 2.
    pps->ChooseItem(pps->IndexOfData(4));  // 8 pages
    driver.Click(Ctl<TCheckBox>("BookletsChk"));
    driver.Pump();
    EXPECT_EQ(pps->Count(), 6);
    // The choice made before booklets returns, not the 8 pages picked meanwhile: the dialog
    // remembers one choice for each mode.
    EXPECT_EQ(pps->Text(), u"6 pages");
    EXPECT_FALSE(twoSided->Checked());
    EXPECT_TRUE(twoSided->Enabled());
    // The periodic update: not while the list is open; then disabled with several per side.
    pps->SetFocus();
    pps->SetDroppedDown(true);
    // Enabling the box by hand creates a state that the update would correct, so a skipped update
    // can be told from one that ran.
    collate->SetEnabled(true);
    UpdateCollateState();
    EXPECT_TRUE(collate->Enabled());
    pps->SetDroppedDown(false);
    UpdateCollateState();
    EXPECT_FALSE(collate->Enabled());
    EXPECT_EQ(PrintDlgItem(1041), collate);
  });
  // Queued after the step above, so Cancel is pressed once all its checks are done.
  driver.AnswerWithButton("Cancel");
  EXPECT_FALSE(ShowPrintDialog(FivePagesOneEnvelope(), choices));
  // The lookup by number works while the dialog is open; afterwards it must give null and not a
  // pointer to a destroyed control.
  EXPECT_EQ(PrintDlgItem(1041), nullptr);
  EXPECT_EQ(PrintOptions.Flags, 5);  // Cancel stores nothing
}

TEST_F(PrintDialogTest, EnvelopePagesRangesAndWhatOkStores) {
  // A second window is needed to show that the dialog disables the others while it runs and
  // enables them again on return.
  TForm main(nullptr);
  main.Show();
  TPrintChoices choices;
  // Each step queues the next one, so that a dialog opened on the way takes its own step first.
  std::function<void()> third = [&] {
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("not been defined for \"Print to PDF\""), std::string::npos);
    // The OK click below opens the two-sided dialog, whose own loop takes the next step in the
    // queue. This step must therefore be queued before the click.
    driver.AddStep([](THeadlessDriver& d, TWindow*) {
      d.Click(d.FindControl("DuplexRadBtn"));
      d.ClickButton("NextBtn");
      d.ClickButton("NextBtn");
    });
    driver.ClickButton("OK");
  };
  std::function<void()> second = [&] {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Page range is invalid.");
    EXPECT_TRUE(Ctl<TEdit>("PagesEdt")->Focused());
    // Page 5 is valid because the limit is the full count of 5, envelope included, and not the 4
    // that the "All pages" caption shows.
    Ctl<TEdit>("PagesEdt")->SetText(u"5, 1-2");  // the envelope page counts here
    Ctl<TComboBox>("FilterCmb")->ChooseItem(2);
    driver.Click(Ctl<TCheckBox>("ReverseChk"));
    driver.Click(Ctl<TCheckBox>("BookletsChk"));  // turns two-sided printing on
    Ctl<TComboBox>("BookletSizeCmb")->ChooseItem(2);  // 12
    Ctl<TComboBox>("PaperSizeCmb")->ChooseItem(10);   // row 9, A4
    Ctl<TEdit>("CopiesEdt")->SetText(u"3");
    driver.Pump();
    // Two-sided printing asks the printer's options first: Cancel there keeps the dialog open.
    driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("Cancel"); });
    // The two steps are taken by different dialogs: the two-sided dialog uses up the Cancel, then
    // the print dialog, still open, runs the third step. Swapping them would run the third step's
    // checks inside the wrong dialog.
    Step(third);
    driver.ClickButton("OK");
  };
  Step([&] {
    // The other windows are disabled while the dialog runs; F1 opens its help topic.
    EXPECT_FALSE(main.Enabled());
    driver.PressKey(VK_F1);
    // Five pages less one envelope page give 4.
    EXPECT_EQ(Ctl<TRadioButton>("AllPagesRad")->Caption(), u"&All pages (4)");
    EXPECT_EQ(Ctl<TRadioButton>("CurPageRad")->Caption(), u"Curr&ent page (2)");
    EXPECT_FALSE(Ctl<TRadioButton>("SelectionRad")->Enabled());
    // Entering the range edit chooses page ranges; an invalid range keeps the dialog open.
    Ctl<TEdit>("PagesEdt")->SetFocus();
    EXPECT_TRUE(Ctl<TRadioButton>("PagesRad")->Checked());
    // Page 6 lies beyond the five pages, so the whole range is refused, not cut down to 2-5.
    driver.TypeText(u"2-6");
    driver.Pump();  // a click focuses its button at once: the typed text goes first
    Step(second);
    driver.ClickButton("OK");
  });
  EXPECT_TRUE(ShowPrintDialog(FivePagesOneEnvelope(), choices));
  EXPECT_TRUE(main.Enabled());
  EXPECT_EQ(topics, std::vector<int>{4100});
  // The bad range gave the first box and the printer without a code the second. Cancelling its
  // options stored no code, so the last OK brings another box.
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_EQ(choices.Range, prPageRanges);
  // The ranges keep the order typed: page 5 comes first as 4, 4, then pages 1-2 as 0, 1.
  EXPECT_EQ(choices.PageRanges, (std::vector<int32_t>{4, 4, 0, 1}));
  EXPECT_EQ(choices.PrintFilter, 2);
  EXPECT_TRUE(choices.ReversePageOrder);
  EXPECT_TRUE(choices.TwoSided && choices.PrintBooklets);
  // The saved value is the user's own state from before booklets turned two-sided printing on,
  // while TwoSided is the state in force for the job.
  EXPECT_FALSE(choices.SavedTwoSided);
  EXPECT_EQ(choices.BookletSize, 12);
  EXPECT_EQ(choices.PagesPerSheetIndex, 1);  // booklets start at 2 pages per side
  EXPECT_TRUE(choices.Collate);
  EXPECT_TRUE(choices.SavedCollate);
  EXPECT_TRUE(choices.CutLines);  // the setting's cut-lines bit
  EXPECT_EQ(choices.ActualPaperIndex, 10);
  EXPECT_EQ(choices.CopiesRequested, 3);
  EXPECT_EQ(choices.DuplexInfo, (TDuplexInfo{1, 0, 0}));
  EXPECT_EQ(choices.Settings.Destination, PrintToPdfName);
  // The three copies are handed over in CopiesRequested and the driver's count stays 1; a count of
  // 3 in both places could multiply the copies.
  EXPECT_EQ(choices.Settings.Copies, 1);
  EXPECT_NE(choices.OutputFile.find("Letter.pdf"), std::string::npos);
  // The settings keep the flags (collate, two-sided, cut lines), booklet size and codes.
  EXPECT_EQ(PrintOptions.Flags, 7);
  EXPECT_EQ(PrintOptions.BookletSize, 12);
  EXPECT_EQ(PrintOptions.PrnDuplexInfoEx, "Print to PDF||100");
  // SetUp cleared the stored driver settings, so OK must have filled them. The check is fatal
  // because the next line reads through the pointer.
  ASSERT_TRUE(PrintDriverSettings);
  EXPECT_EQ(PrintDriverSettings->Destination, PrintToPdfName);
}

TEST_F(PrintDialogTest, CopiesOfNoNumberCountOneAndRangeFiveIsAccepted) {
  // Each text is zero, negative or no number, and each must give one copy without a message that
  // keeps the dialog open.
  for (const char16_t* copies : {u"0", u"-4", u"x", u""}) {
    TPrintChoices choices;
    Step([&] {
      Ctl<TRadioButton>("PagesRad")->Click();
      Ctl<TEdit>("PagesEdt")->SetText(u"5");
      Ctl<TEdit>("CopiesEdt")->SetText(copies);
      driver.ClickButton("OK");
    });
    ASSERT_TRUE(ShowPrintDialog(FivePagesOneEnvelope(), choices));
    EXPECT_EQ(choices.CopiesRequested, 1) << WideToUtf8(copies);
    EXPECT_EQ(choices.PageRanges, (std::vector<int32_t>{4, 4}));
  }
  // All pages leave the envelope pages out; a one-page document cannot collate.
  TPrintDialogInput in = FivePagesOneEnvelope();
  in.PageCount = 1;
  in.EnvelopePageCount = 0;
  // With this set the dialog accepts its initial state without waiting, so no step is queued for
  // it.
  in.AcceptAtOnce = true;
  TPrintChoices choices;
  ASSERT_TRUE(ShowPrintDialog(in, choices));
  EXPECT_EQ(choices.PageRanges, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(choices.Range, prAllPages);
}

TEST_F(PrintDialogTest, TwoSidedOnUncommonPaperAsksForTheActualSize) {
  PrintOptions.Flags = 2;  // two-sided printing, no collate
  // A stored code means the printer's options are not asked for, which leaves the paper question
  // as the one box to expect.
  PrintOptions.PrnDuplexInfoEx = "Print to PDF||001";
  TPrintDialogInput in = FivePagesOneEnvelope();
  in.FirstPageWidth = 8391;  // A5
  in.FirstPageHeight = 11906;
  TPrintChoices choices;
  answer = mrNo;  // the tray holds other paper: the dialog stays and opens the size list
  // Both steps can be queued at once because the message box is answered by the hook and runs no
  // loop of its own. The second step starts when the print dialog goes on waiting after the No.
  Step([&] {
    EXPECT_TRUE(Ctl<TCheckBox>("TwoSidedChk")->Checked());
    EXPECT_FALSE(Ctl<TCheckBox>("CollateChk")->Checked());
    driver.ClickButton("OK");
  });
  Step([&] {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("potential problems regarding the page size"), std::string::npos);
    auto* paper = Ctl<TComboBox>("PaperSizeCmb");
    EXPECT_TRUE(paper->DroppedDown());
    driver.PressKey(VK_ESCAPE);  // closes the list, not the dialog
    driver.Pump();
    EXPECT_FALSE(paper->DroppedDown());
    // The next OK asks the same question again; Ignore lets the job through with no actual size
    // chosen, hence paper index 0 below.
    answer = mrIgnore;
    driver.ClickButton("OK");
  });
  ASSERT_TRUE(ShowPrintDialog(in, choices));
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(choices.DuplexInfo, (TDuplexInfo{0, 0, 1}));
  EXPECT_EQ(choices.ActualPaperIndex, 0);
  EXPECT_EQ(PrintOptions.Flags, 2);
}

TEST_F(PrintDialogTest, PictureOfTheDialog) {
  TPrintChoices choices;
  TPrintDialogInput in = FivePagesOneEnvelope();
  in.HasSelection = true;
  Step([&] {
    Ctl<TComboBox>("PagesPerSheetCmb")->ChooseItem(2);
    Ctl<TEdit>("PagesEdt")->SetText(u"1-3, 5");
    Ctl<TRadioButton>("PagesRad")->Click();
    // The last entry of the modal stack is the window running now, which is the print dialog.
    TWindow* dlg = Application().ModalStack.back();
    EXPECT_TRUE(dlg->SavePng(OutDir() + "/print-dialog.png"));
    driver.ClickButton("Cancel");
  });
  EXPECT_FALSE(ShowPrintDialog(in, choices));
}

TEST_F(PrintDialogTest, BrowseChoosesTheOutputFileAmongFoldersAndPdfFiles) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(OutDir()) / "chooser";
  // Earlier runs may have left files here, and the list below is compared entry by entry.
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  // One file for each rule of the list: a.pdf is shown, notes.txt has the wrong extension and
  // .hidden.pdf starts with a dot.
  for (const char* name : {"a.pdf", "notes.txt", ".hidden.pdf"}) std::ofstream(dir / name) << "x";
  TPrintChoices choices;
  Step([&] {
    Ctl<TEdit>("OutputFileEdt")->SetText(Utf8ToWide((dir / "first.pdf").string()));
    // This step is for the file chooser and the one queued after it for the print dialog once the
    // chooser has closed. Both must be waiting before the Browse click at the end opens the
    // chooser.
    driver.AddStep([&](THeadlessDriver& d, TWindow*) {
      auto* list = dynamic_cast<TListBox*>(d.FindControl("FilesLst"));
      ASSERT_TRUE(list);
      EXPECT_EQ(list->Items, (std::vector<WideString>{u"..", u"sub/", u"a.pdf"}));
      EXPECT_EQ(dynamic_cast<TEdit*>(d.FindControl("NameEdt"))->Text(), u"first.pdf");
      list->SetItemIndex(1);
      // Selecting a row does not open it, so the double-click handler is called directly. It
      // enters "sub", which is empty and lists just its parent.
      list->OnDblClick(list);
      EXPECT_EQ(list->Items, (std::vector<WideString>{u".."}));
      // The name is taken relative to the folder now open and gets the missing extension: "out"
      // becomes sub/out.pdf.
      dynamic_cast<TEdit*>(d.FindControl("NameEdt"))->SetText(u"out");
      d.ClickButton("OK");
    });
    Step([&] {
      EXPECT_EQ(Ctl<TEdit>("OutputFileEdt")->Text(), Utf8ToWide((dir / "sub" / "out.pdf").string()));
      driver.ClickButton("OK");
    });
    driver.ClickButton("Browse...");
  });
  ASSERT_TRUE(ShowPrintDialog(FivePagesOneEnvelope(), choices));
  EXPECT_EQ(choices.OutputFile, (dir / "sub" / "out.pdf").string());
}

// ---- the two-sided dialogs

class TwoSidedTest : public PrintDialogTest {};

TEST_F(TwoSidedTest, DuplexGoesStraightToItsSheetWhoseButtonReadsOk) {
  TDuplexInfo info{0, 0, 0};
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    EXPECT_EQ(dynamic_cast<TForm*>(modal)->Caption(), u"Two-sided Printing Options for \"Office\"");
    EXPECT_EQ(Ctl<TLabel>("MainLbl")->Caption(), MsgW(SInOrderToPrintThe));
    EXPECT_FALSE(d.FindButton("BackBtn")->Enabled());
    EXPECT_EQ(d.FindButton("NextBtn")->Caption(), u"&Next >");
    EXPECT_TRUE(modal->SavePng(OutDir() + "/two-sided-main.png"));
    // The picture chooses like its radio button.
    d.Click(d.FindControl("DuplexImg"));
    d.Pump();
    EXPECT_TRUE(Ctl<TRadioButton>("DuplexRadBtn")->Checked());
    EXPECT_FALSE(Ctl<TRadioButton>("NonDuplexRadBtn")->Checked());
    d.ClickButton("NextBtn");
    d.Pump();
    // Choosing duplex skips the two non-duplex sheets, so this sheet is the last one and Next
    // turns into OK.
    EXPECT_EQ(Ctl<TPageControl>("PageCtrl")->ActivePage(), Ctl<TTabSheet>("DuplexTabSheet"));
    EXPECT_EQ(d.FindButton("NextBtn")->Caption(), u"OK");
    EXPECT_EQ(Ctl<TLabel>("MainLbl")->Caption(), MsgW(SDuplexPrintersAllowToPrint));
    // The label chooses too.
    d.Click(d.FindControl("TabletLbl"));
    d.Pump();
    EXPECT_TRUE(Ctl<TRadioButton>("TabletRadBtn")->Checked());
    EXPECT_TRUE(modal->SavePng(OutDir() + "/two-sided-options.png"));
    d.ClickButton("NextBtn");
  });
  EXPECT_TRUE(EditTwoSidedOptions(info, u"Office"));
  // The first field is set by the duplex choice and the second by the tablet choice; the third,
  // about the tray sides, stays 0 as its sheets were never shown.
  EXPECT_EQ(info, (TDuplexInfo{1, 1, 0}));
}

TEST_F(TwoSidedTest, NonDuplexSheetsAskTraySidesAndCancelKeepsTheRecord) {
  TDuplexInfo info{0, 1, 0};
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    d.ClickButton("NextBtn");
    d.Pump();
    EXPECT_EQ(Ctl<TPageControl>("PageCtrl")->ActivePage(), Ctl<TTabSheet>("NonDuplexTabSheet1"));
    EXPECT_TRUE(d.FindButton("BackBtn")->Enabled());
    EXPECT_TRUE(Ctl<TRadioButton>("PrintsToBtmRadBtn")->Checked());
    d.Click(d.FindControl("PrintsToTopLbl"));
    d.ClickButton("HelpBtn");
    d.Pump();
    EXPECT_NE(boxes.back().find("little printing test"), std::string::npos);
    d.ClickButton("NextBtn");
    d.Pump();
    EXPECT_EQ(d.FindButton("NextBtn")->Caption(), u"OK");
    // Going back must not lose the side chosen on the first sheet; it is still part of the 3
    // checked at the end.
    d.ClickButton("BackBtn");
    d.Pump();
    EXPECT_EQ(Ctl<TPageControl>("PageCtrl")->ActivePage(), Ctl<TTabSheet>("NonDuplexTabSheet1"));
    d.ClickButton("NextBtn");
    d.Pump();  // the sheet under the next click shows first
    EXPECT_TRUE(d.FindControl("OutputTopPrintedImg")->TopLevelWindow()->SavePng(OutDir() + "/two-sided-output.png"));
    d.Click(d.FindControl("OutputTopPrintedImg"));
    d.ClickButton("NextBtn");
  });
  EXPECT_TRUE(EditTwoSidedOptions(info, u"Lab"));
  // Each of the two tray answers sets one bit of the third field, 1 + 2 = 3. The second field
  // keeps its 1 although a non-duplex printer is not asked for it.
  EXPECT_EQ(info, (TDuplexInfo{0, 1, 3}));
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    d.Click(d.FindControl("DuplexLbl"));
    d.ClickButton("Cancel");
  });
  EXPECT_FALSE(EditTwoSidedOptions(info, u"Lab"));
  // The record changes on OK alone: the duplex choice made before Cancel must not show up in it.
  EXPECT_EQ(info, (TDuplexInfo{0, 1, 3}));
}

TEST_F(TwoSidedTest, PromptTextsPerSheetCountAndTraySide) {
  // Step 1 shows the second sheet and step 0 the first. One sheet has its own wording without a
  // number; in the flags, bit 1 set means "UP" and clear means "DOWN".
  struct Case {
    int32_t sheets;
    int step;
    uint8_t flags;
    const char* sheetName;
    WideString step2;
  } cases[] = {
      {1, 1, 1, "Step2Sheet", FormatMsgW(SWhenPrintingOfTheFirst, {"UP"})},
      {3, 1, 0, "Step2Sheet", FormatMsgW(SWhenPrintingOfThePage, {3, "DOWN"})},
      {4, 0, 0, "Step1Sheet", FormatMsgW(SWhenPrintingOfThePage, {4, "DOWN"})},
  };
  for (const Case& c : cases) {
    driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
      EXPECT_EQ(dynamic_cast<TForm*>(modal)->Caption(), u"Two-Sided Printing (Lab)");
      EXPECT_EQ(Ctl<TPageControl>("PageCtrl")->ActivePage(), Ctl<TTabSheet>(c.sheetName));
      EXPECT_EQ(Ctl<TLabel>("Step2Lbl")->Caption(), c.step2);
      // The first sheet's text is filled in whichever sheet is showing, so it is checked in all
      // three cases.
      EXPECT_EQ(Ctl<TLabel>("Step1Lbl")->Caption(),
                u"Please place " + IntToStrW(c.sheets) + u" blank paper sheet(s) in the input tray of your printer, then click OK.");
      if (c.sheets == 1) {
        EXPECT_TRUE(modal->SavePng(OutDir() + "/two-sided-prompt.png"));
      }
      d.ClickButton(c.step == 1 ? "OK" : "Cancel");
    });
    // The prompt returns true for OK and false for Cancel, and the cases answer OK exactly when
    // the step is 1.
    EXPECT_EQ(ShowTwoSidedPrompt(u"Lab", c.sheets, c.step, {0, 0, c.flags}), c.step == 1) << c.sheets;
  }
  // The tip of the second step.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    d.ClickButton("TipBtn");
    d.ClickButton("OK");
  });
  ShowTwoSidedPrompt(u"Lab", 2, 1, {});
  EXPECT_NE(boxes.back().find("rotate the stack"), std::string::npos);
}

TEST(DuplexPictures, EachBitSetLaysItsOverlaysOverTheBase) {
  THeadlessDriver driver;
  auto load = [](const char* name) {
    // A missing resource leaves the picture empty instead of failing here, so the callers' checks
    // can report it by name.
    TResource res = FindResource("PNG", name);
    auto png = CreatePNGImage();
    if (res) png->LoadFromBytes(res.Data, res.Size);
    return png;
  };
  const TColor key = RGBColor(255, 0, 255);
  for (const char* name : {"DPLX1", "DPLX2", "DPLX3", "DPLX4", "DPLX5", "DPLX6", "DPLX7"}) {
    auto png = load(name);
    ASSERT_FALSE(png->GetEmpty()) << name;
    // The bottom right pixel of each overlay must have the transparent colour; a picture saved
    // with another background would cover the base with a solid block.
    EXPECT_EQ(png->GetPixel(png->Width() - 1, png->Height() - 1), key) << name;
  }
  for (const char* name : {"DPLXMAIN1", "DPLXMAIN2", "BINDING1", "BINDING2"}) {
    ASSERT_FALSE(load(name)->GetEmpty()) << name;
  }
  TForm form(nullptr);
  // Returns a copy of the pixels, as the image itself is gone when the call ends.
  auto picture = [&](int bits) {
    TImage image(nullptr);
    LoadDuplexPicture(image, bits);
    EXPECT_EQ(image.PictureWidth, 96);
    EXPECT_EQ(image.PictureHeight, 64);
    // No pixel of an overlay's transparent colour is left.
    EXPECT_EQ(std::count(image.Pixels.begin(), image.Pixels.end(), key), 0) << bits;
    return image.Pixels;
  };
  auto base1 = load("DPLXMAIN1"), base2 = load("DPLXMAIN2");
  // Counts the differing pixels in a rectangle. The pixels lie row by row, 96 to a row, so (x, y)
  // is at y * 96 + x.
  auto differs = [](const std::vector<uint32_t>& a, TBitmap& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += a[y * 96 + x] != b.GetPixel(x, y);
    return n;
  };
  // Each bit used changes its own region only: the bottom right (DPLX1-5) or the top left (DPLX6, 7).
  for (int bits : {1, 2, 3, 16, 20, 24}) {
    // The numbers are sums of bits, such as 3 = 1 + 2, 20 = 16 + 4 and 24 = 16 + 8. Something must
    // change at x 48-95, y 40-63, and nothing in the 40 rows above.
    std::vector<uint32_t> p = picture(bits);
    EXPECT_GT(differs(p, *base1, 48, 40, 48, 24), 0) << bits;
    EXPECT_EQ(differs(p, *base1, 0, 0, 96, 40), 0) << bits;
  }
  for (int bits : {64, 96}) {
    // These sets, 64 and 96 = 64 + 32, lie over the second base picture. The change must fall
    // within x 1-40, y 1-24, and the area from (41, 25) to the bottom right corner stays as it
    // was.
    std::vector<uint32_t> p = picture(bits);
    EXPECT_GT(differs(p, *base2, 1, 1, 40, 24), 0) << bits;
    EXPECT_EQ(differs(p, *base2, 41, 25, 55, 39), 0) << bits;
  }
  // The pictures told apart in the dialogs differ from each other.
  EXPECT_NE(picture(1), picture(2));
  EXPECT_NE(picture(1), picture(3));
  EXPECT_NE(picture(20), picture(24));
  EXPECT_NE(picture(64), picture(96));
}

}  // namespace
