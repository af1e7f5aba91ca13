// The program's own open and save dialogs on a scratch folder tree, as the user meets them: typed
// folders, "~/", filters, bare names, the replace question, Cancel, several files; the dialog's
// size from the settings; the folder history; the preview panel; the enlarged picture window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/Previews.h"
#include "document/Document.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/Dispatcher.h"
#include "files/Encryption.h"
#include "files/FormatDetection.h"
#include "files/PictureFileLoad.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Settings.h"
#include "layout/DocPreview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

namespace {

// Tests the file dialogs, their folder history, the preview panel and the enlarged preview windows
// on real files in a scratch folder. Dialog tests fill a request, queue steps with the headless
// driver and call ExecuteFileDialog; the steps then run inside the modal dialog, and the request
// carries the result back. Panel and window tests mostly build the object directly and call its
// methods without a dialog. Hooks installed by the fixture stand in for message boxes and the
// replace question and record what was asked. Several tests change program-wide options, hooks or
// the time zone and set them again before they end, because later tests share them.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// A 24-bit BMP file of a size: white, or with a blue frame and a red diagonal band.
void WriteBmp(const std::string& path, int w, int h, bool pattern = false) {
  // Rows in a BMP file are padded to a multiple of four bytes: a width of 5 needs 15 bytes and
  // takes (15 + 3) & ~3 = 16.
  const int row = (w * 3 + 3) & ~3;
  // The pixels start at 54, after a file header of 14 bytes and an info header of 40. A picture of
  // 240 by 160 gives 54 + 720 * 160 = 115,254 bytes.
  const uint32_t size = 54 + row * h;
  // Filling with 0xFF makes the pixels white, but the header bytes too, so all 54 of them must be
  // written below, including those that are zero.
  std::vector<uint8_t> b(size, 0xFF);
  // Writes the value with its lowest byte first, as the format wants, whatever the byte order of
  // the machine.
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size), put32(6, 0), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
  b[26] = 1, b[27] = 0, b[28] = 24, b[29] = 0;
  put32(30, 0), put32(34, row * h), put32(38, 2835), put32(42, 2835), put32(46, 0), put32(50, 0);
  if (pattern)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The bytes of a pixel are blue, green, red. The height in the header is positive, so row
        // 0 is the bottom row of the picture.
        uint8_t* p = &b[54 + y * row + x * 3];
        // The frame is 4 pixels wide and wins over the band. For 240 by 160 the band covers rows
        // less than 16 away from x * 160 / 240.
        if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4)
          p[0] = 0xC0, p[1] = 0x40, p[2] = 0x00;
        else if (std::abs(x * h / w - y) < h / 10)
          p[0] = 0x00, p[1] = 0x00, p[2] = 0xD0;
      }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
}

// Fixture with a small folder tree and recording hooks. The tests reach the dialog through Run,
// and afterwards look at the request, at the paths in asked and at the texts in messages. The
// hooks capture the fixture, so they must not outlive it.
class FileDialogs : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    InstallFormLoader();
    RegisterShellControls();
    RegisterFileDialogComponents();
    dir = root + "tree";
    SysForceDirectories(dir + "/sub");
    SysForceDirectories(Home() + "/letters");
    Touch(dir + "/a.rtf");
    // The two letter cases of the extension show that patterns ignore case; the dot file below
    // shows up only when hidden files are asked for.
    Touch(dir + "/B.RTF");
    Touch(dir + "/c.txt");
    Touch(dir + "/.hidden.rtf");
    Touch(dir + "/sub/inner.rtf");
    // With this bit set ExecuteFileDialog takes the road to the program's own dialog. The test of
    // the classic road clears it to reach the desktop's chooser instead.
    GeneralOptions.FlagsDOn |= 1u << 19;
    SetFileDialogHook(RunOwnFileDialog);
    // The answer is read when the question comes, not when the hook is set, so a step can change
    // replaceAnswer while the dialog is running.
    SetReplaceQuestion([this](const std::string& path) {
      asked.push_back(path);
      return replaceAnswer;
    });
    // Records the text and answers at once, so that an error reported in the middle of a step
    // opens no second modal window for which the script has no step.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    // These hooks hold lambdas that point to the fixture or to a test's local variables, so they
    // are taken out before either is gone.
    SetFileDialogHook(nullptr);
    SetSystemFileDialogHook(nullptr);
    SetReplaceQuestion(nullptr);
    SetMessageDlgHook(nullptr);
    SetEdtFldrHistoryLstFormHook(nullptr);
    ScratchHome::TearDown();
  }
  TFileDialogRequest Request(bool save) const {
    TFileDialogRequest r;
    r.Save = save;
    r.Title = save ? "Save As" : "Open";
    r.Folder = dir;
    // The order matters to the tests: index 0 is RTF, 1 is text and 2 is all files. FilterIndex
    // and TypeCmbBx count the same way.
    r.Filters = {{"Rich Text (*.rtf)", "*.rtf"}, {"Text (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    return r;
  }
  using TStep = std::function<void(THeadlessDriver&, TFileDialogForm&)>;
  // Runs the dialog through the program's one road with the steps as the user.
  bool Run(TFileDialogRequest& r, std::vector<TStep> steps) {
    // The steps are queued first because ExecuteFileDialog returns only after the dialog has
    // closed.
    for (TStep& s : steps)
      driver.AddStep([s](THeadlessDriver& d, TWindow* modal) {
        // Checks that the modal window on top is the file dialog. A failed ASSERT leaves this
        // lambda only, not the test.
        auto* f = dynamic_cast<TFileDialogForm*>(modal);
        ASSERT_NE(f, nullptr) << "not the file dialog";
        s(d, *f);
      });
    const bool ok = ExecuteFileDialog(r);
    // A step left over means that the dialog closed too early; without this check the expectations
    // inside that step would be skipped unnoticed.
    EXPECT_EQ(driver.PendingSteps(), 0u) << "the dialog closed before the script ended";
    return ok;
  }
  // Open or Save, as Enter presses it.
  static void Confirm(TFileDialogForm& f) { f.DlgButtons()->Button(dbOK)->Click(); }
  // Makes a step that types the text and confirms it. Whether the dialog closes then depends on
  // the text: a folder or a filter keeps it open.
  static TStep Type(const std::string& text) {
    return [text](THeadlessDriver& d, TFileDialogForm& f) {
      f.FileNameEdt->SetText(Utf8ToWide(text));
      Confirm(f);
    };
  }
  // Keeps the order of the list, so comparing the result checks the sorting as well as the filter.
  static std::vector<std::string> Names(const TFileDialogForm& f) {
    std::vector<std::string> out;
    for (const TFolderEntry& e : f.Entries()) out.push_back(e.Name);
    return out;
  }
  THeadlessDriver driver;
  std::string dir;
  std::vector<std::string> asked, messages;
  int replaceAnswer = mrYes;
};

// Calls the two helpers below the dialog directly: ListFolder, which gives the entries, and
// ReadTypedName, which decides what a typed text means.
TEST_F(FileDialogs, ListingAndTypedNames) {
  struct ListCase {
    const char* Patterns;
    bool Hidden;
    std::vector<std::string> Names;
  } lists[] = {
      {"*.rtf", false, {"sub", "a.rtf", "B.RTF"}},
      {"*.RTF", false, {"sub", "a.rtf", "B.RTF"}},
      {"*.txt;*.rtf", true, {"sub", ".hidden.rtf", "a.rtf", "B.RTF", "c.txt"}},
      {"*.*", false, {"sub", "a.rtf", "B.RTF", "c.txt"}},
      {"?.txt", false, {"sub", "c.txt"}},
  };
  // Folders come first and pass any pattern. Files are sorted without regard to case, which puts
  // B.RTF between a.rtf and c.txt.
  for (const ListCase& c : lists) {
    std::vector<std::string> names;
    for (const TFolderEntry& e : ListFolder(dir, c.Patterns, c.Hidden)) names.push_back(e.Name);
    EXPECT_EQ(names, c.Names) << c.Patterns;
  }
  // Kind tells which of the other fields are filled: a folder sets Folder, a filter sets Folder
  // and Patterns, files set Paths alone. A name that does not exist, such as "new", still counts
  // as a file, since saving needs it.
  struct TypedCase {
    std::string Typed;
    TTypedName::TKind Kind;
    std::string Folder, Patterns;
    std::vector<std::string> Paths;
  } typed[] = {
      {"sub", TTypedName::tnFolder, dir + "/sub", "", {}},
      {"~/", TTypedName::tnFolder, Home(), "", {}},
      {"~/letters", TTypedName::tnFolder, Home() + "/letters", "", {}},
      {"*.RTF", TTypedName::tnFilter, dir, "*.RTF", {}},
      {"sub/?x*", TTypedName::tnFilter, dir + "/sub", "?x*", {}},
      {"new", TTypedName::tnFiles, "", "", {dir + "/new"}},
      {dir + "/sub/../a.rtf", TTypedName::tnFiles, "", "", {dir + "/a.rtf"}},
      {"\"a.rtf\" \"c.txt\"", TTypedName::tnFiles, "", "", {dir + "/a.rtf", dir + "/c.txt"}},
      {"  ", TTypedName::tnNothing, "", "", {}},
  };
  for (const TypedCase& c : typed) {
    const TTypedName t = ReadTypedName(dir, c.Typed);
    EXPECT_EQ(t.Kind, c.Kind) << c.Typed;
    EXPECT_EQ(t.Folder, c.Folder) << c.Typed;
    EXPECT_EQ(t.Patterns, c.Patterns) << c.Typed;
    EXPECT_EQ(t.Paths, c.Paths) << c.Typed;
  }
}

TEST_F(FileDialogs, OpenScenarios) {
  {
    // A typed folder is entered and the edit emptied; a name there opens.
    TFileDialogRequest r = Request(false);
    // Entering the folder leaves the dialog open, so the second step meets the same form, now in
    // "sub".
    EXPECT_TRUE(Run(r, {[](THeadlessDriver& d, TFileDialogForm& f) {
                          f.FileNameEdt->SetText(u"sub");
                          Confirm(f);
                          EXPECT_EQ(f.FileNameEdt->Text(), u"");
                          EXPECT_EQ(Names(f), std::vector<std::string>{"inner.rtf"});
                        },
                        Type("inner.rtf")}));
    EXPECT_EQ(r.Path, dir + "/sub/inner.rtf");
  }
  {
    // "~/" goes home; "*.RTF" lists both letter cases and leaves the text as typed.
    TFileDialogRequest r = Request(false);
    // Starts with all files, so c.txt is listed at first and its disappearance shows that the
    // typed pattern took over from the chosen type.
    r.FilterIndex = 2;
    EXPECT_FALSE(Run(r, {[this](THeadlessDriver& d, TFileDialogForm& f) {
                       EXPECT_EQ(Names(f), (std::vector<std::string>{"sub", "a.rtf", "B.RTF", "c.txt"}));
                       f.FileNameEdt->SetText(u"*.RTF");
                       Confirm(f);
                       EXPECT_EQ(Names(f), (std::vector<std::string>{"sub", "a.rtf", "B.RTF"}));
                       EXPECT_EQ(f.FileNameEdt->Text(), u"*.RTF");
                       f.FileNameEdt->SetText(u"~/");
                       Confirm(f);
                       EXPECT_EQ(f.Folder(), Home());
                       d.ClickButton("Cancel");
                     }}));
    EXPECT_TRUE(r.Path.empty());
  }
  {
    // A missing file is reported and the dialog stays.
    TFileDialogRequest r = Request(false);
    EXPECT_FALSE(Run(r, {[this](THeadlessDriver& d, TFileDialogForm& f) {
                       f.FileNameEdt->SetText(u"nothing.rtf");
                       Confirm(f);
                       // An ASSERT, because the next line reads the first message. The dialog is
                       // still open after the report, which is why Cancel has to be clicked.
                       ASSERT_EQ(messages.size(), 1u);
                       EXPECT_NE(messages[0].find("nothing.rtf"), std::string::npos);
                       d.ClickButton("Cancel");
                     }}));
  }
  {
    // Several files: marked in the list with Ctrl, or typed in quotes.
    TFileDialogRequest r = Request(false);
    r.MultiSelect = true;
    EXPECT_TRUE(Run(r, {[](THeadlessDriver& d, TFileDialogForm& f) {
                      TListBox* list = f.FileLst;
                      // Item 0 is the folder "sub", so items 1 and 2 are a.rtf and B.RTF.
                      const TRect a = list->ItemRect(1), b = list->ItemRect(2);
                      d.MouseDown(list, a.left + 5, (a.top + a.bottom) / 2);
                      d.MouseUp(list, a.left + 5, (a.top + a.bottom) / 2);
                      d.KeyDown(VK_CONTROL);
                      // The key press is delivered before the click, so that the list finds Ctrl
                      // held and adds to the selection instead of replacing it.
                      d.Pump();
                      d.MouseDown(list, b.left + 5, (b.top + b.bottom) / 2);
                      d.MouseUp(list, b.left + 5, (b.top + b.bottom) / 2);
                      d.KeyUp(VK_CONTROL);
                      d.Pump();
                      EXPECT_EQ(f.FileNameEdt->Text(), u"\"a.rtf\" \"B.RTF\"");
                      Confirm(f);
                    }}));
    EXPECT_EQ(r.Paths, (std::vector<std::string>{dir + "/a.rtf", dir + "/B.RTF"}));
    // With several files Path holds the first of Paths.
    EXPECT_EQ(r.Path, dir + "/a.rtf");
  }
}

TEST_F(FileDialogs, SaveScenarios) {
  {
    // A bare name takes the type's extension; nothing is asked for a new file.
    TFileDialogRequest r = Request(true);
    // The request leaves the type at the first filter, so "letter" becomes "letter.rtf".
    EXPECT_TRUE(Run(r, {Type("letter")}));
    EXPECT_EQ(r.Path, dir + "/letter.rtf");
    EXPECT_TRUE(asked.empty());
  }
  {
    // Choosing another type renames the proposal.
    TFileDialogRequest r = Request(true);
    r.FileName = "letter.rtf";
    EXPECT_TRUE(Run(r, {[](THeadlessDriver& d, TFileDialogForm& f) {
                      // A new type does two things at once: it swaps the extension of the proposed
                      // name and filters the list again.
                      f.TypeCmbBx->ChooseItem(1);
                      EXPECT_EQ(f.FileNameEdt->Text(), u"letter.txt");
                      EXPECT_EQ(Names(f), (std::vector<std::string>{"sub", "c.txt"}));
                      Confirm(f);
                    }}));
    EXPECT_EQ(r.Path, dir + "/letter.txt");
    EXPECT_EQ(r.FilterIndex, 1);
  }
  {
    // An existing file is asked about: No shows the dialog again on that name, Yes replaces.
    TFileDialogRequest r = Request(true);
    // The first answer is No, so ExecuteFileDialog shows the dialog a second time and the second
    // step runs there. That step switches the answer to Yes, and so the same path is asked about
    // twice.
    replaceAnswer = mrNo;
    EXPECT_TRUE(Run(r, {Type("a"), [this](THeadlessDriver& d, TFileDialogForm& f) {
                          EXPECT_EQ(f.FileNameEdt->Text(), u"a.rtf");
                          replaceAnswer = mrYes;
                          Confirm(f);
                        }}));
    EXPECT_EQ(asked, (std::vector<std::string>{dir + "/a.rtf", dir + "/a.rtf"}));
    EXPECT_EQ(r.Path, dir + "/a.rtf");
  }
  {
    // A missing or unwritable folder is reported; Cancel returns false and the request as it
    // was.
    SysForceDirectories(dir + "/locked");
    chmod((dir + "/locked").c_str(), 0555);
    // In this block the name hides the fixture's member root, the scratch path; here it tells
    // whether the test runs as the super-user.
    const bool root = geteuid() == 0;
    TFileDialogRequest r = Request(true);
    r.Rename = true;
    r.ShowRenameOption = true;
    // The counts below are exact, so messages from the earlier blocks must not be among them.
    messages.clear();
    EXPECT_FALSE(Run(r, {[this, root](THeadlessDriver& d, TFileDialogForm& f) {
                       EXPECT_TRUE(f.OptionChkBx->Visible());
                       EXPECT_TRUE(f.OptionChkBx->Checked());
                       f.FileNameEdt->SetText(u"missing/x");
                       Confirm(f);
                       EXPECT_EQ(messages.size(), 1u);
                       // The super-user writes anywhere: the mode matters only to others.
                       if (!root) {
                         f.FileNameEdt->SetText(u"locked/x");
                         Confirm(f);
                         EXPECT_EQ(messages.size(), 2u);
                       }
                       d.ClickButton("Cancel");
                     }}));
    EXPECT_TRUE(r.Path.empty());
    // Makes the folder writable again before the fixture's TearDown.
    chmod((dir + "/locked").c_str(), 0755);
  }
}

TEST_F(FileDialogs, SizeFollowsTheSettingsAndIsWrittenBack) {
  // The settings hold percentages of the work area: 75 % of 1,000 by 800 is 750 by 600, and
  // centring gives a left edge of (1,000 - 750) / 2 = 125.
  driver.SetWorkArea({0, 0, 1000, 800});
  GeneralOptions.ODlgData[2] = 75;
  GeneralOptions.ODlgData[3] = 75;
  TFileDialogRequest r = Request(false);
  r.Preview = true;
  EXPECT_FALSE(Run(r, {[](THeadlessDriver& d, TFileDialogForm& f) {
                     EXPECT_EQ(f.Width(), 750);
                     EXPECT_EQ(f.Height(), 600);
                     EXPECT_EQ(f.Left(), 125);
                     ASSERT_NE(f.PreviewPanel, nullptr);
                     EXPECT_EQ(f.PreviewPanel->Width(), 160);
                     // The new size is written back as percentages even though the dialog is
                     // cancelled: 900 of 1,000 is 90 and 640 of 800 is 80.
                     f.SetBounds(f.Left(), f.Top(), 900, 640);
                     d.ClickButton("Cancel");
                   }}));
  EXPECT_EQ(GeneralOptions.ODlgData[2], 90);
  EXPECT_EQ(GeneralOptions.ODlgData[3], 80);
  // The preview's width jumps at a work area width of 1,024; the two calls stand on either side of
  // that limit. Without a preview the width is 0.
  EXPECT_EQ(FilePreviewWidth(1023, true), 160);
  EXPECT_EQ(FilePreviewWidth(1024, true), 280);
  EXPECT_EQ(FilePreviewWidth(1024, false), 0);
}

TEST_F(FileDialogs, ClassicRoadAsksTheDesktopChooserAndKeepsTheHistory) {
  GeneralOptions.FlagsDOn &= ~(1u << 19);
  int asks = 0;
  // Stands in for the desktop's chooser and picks a file in "sub". The folder must enter the
  // history on this road too, stored with a slash at its end.
  SetSystemFileDialogHook([&](TFileDialogRequest& r) {
    ++asks;
    r.Path = dir + "/sub/inner.rtf";
    return true;
  });
  TFileDialogRequest r = Request(false);
  EXPECT_TRUE(ExecuteFileDialog(r));
  EXPECT_EQ(asks, 1);
  ASSERT_GE(RecentLists[0]->Count(), 1);
  EXPECT_EQ(WideToUtf8(RecentLists[0]->Get(0)), dir + "/sub/");
}

TEST_F(FileDialogs, FolderHistory) {
  // A reference to the program-wide list, not a copy, so it is emptied first to start from a known
  // state.
  TFileList& history = *RecentLists[0];
  history.Clear();
  TFileDialogRequest r = Request(true);
  const std::string gone = root + "gone";
  EXPECT_FALSE(Run(r, {[&](THeadlessDriver& d, TFileDialogForm& f) {
                     // Empty: only the editor's entry.
                     ASSERT_EQ(f.FolderCmbBx->Count(), 1);
                     EXPECT_EQ(f.FolderCmbBx->Items()[0], MsgW(277));
                     // The folder has to exist while the combo is filled and is removed only
                     // later, so that the dialog meets an entry that has gone stale.
                     SysForceDirectories(gone);
                     history.Add(Utf8ToWide(dir + "/sub/"));
                     history.Add(Utf8ToWide(gone + "/"));
                     // The history was changed behind the form's back, so the combo is filled
                     // again by hand. It now holds two folders at 0 and 1, the separator at 2,
                     // Remove Obsolete at 3, Remove All at 4 and the editor's entry at 5.
                     f.FillFolderCombo();
                     ASSERT_EQ(f.FolderCmbBx->Count(), 6);
                     // The separator deselects.
                     f.FolderCmbBx->ChooseItem(2);
                     EXPECT_EQ(f.FolderCmbBx->ItemIndex(), -1);
                     // A folder is entered, the name typed stays.
                     f.FileNameEdt->SetText(u"draft");
                     f.FolderCmbBx->ChooseItem(0);
                     EXPECT_EQ(f.Folder(), dir + "/sub");
                     EXPECT_EQ(f.FileNameEdt->Text(), u"draft");
                     // A vanished folder does nothing.
                     SysRemoveTree(gone);
                     // Choosing the stale entry changes neither the folder nor the typed name, and
                     // the entry stays until Remove Obsolete is chosen.
                     f.FolderCmbBx->ChooseItem(1);
                     EXPECT_EQ(f.Folder(), dir + "/sub");
                     EXPECT_EQ(f.FileNameEdt->Text(), u"draft");
                     // Remove Obsolete drops it.
                     f.FolderCmbBx->ChooseItem(3);
                     EXPECT_EQ(history.Count(), 1);
                     EXPECT_EQ(f.FolderCmbBx->Count(), 5);
                     // Remove All.
                     f.FolderCmbBx->ChooseItem(f.FolderCmbBx->Count() - 2);
                     // Remove All is the last entry but one: with five entries left it is at index
                     // 3, no longer at 4. With the history empty the separator and both commands
                     // go too.
                     EXPECT_EQ(history.Count(), 0);
                     EXPECT_EQ(f.FolderCmbBx->Count(), 1);
                     d.ClickButton("Cancel");
                   }}));
  // A locked list keeps what it holds.
  history.Add(u"/kept/");
  history.Locked = 1;
  // A file's path is passed and its folder is what gets stored. While the list is locked the call
  // adds nothing.
  AddFolderToHistory(&history, dir + "/a.rtf");
  EXPECT_EQ(history.Count(), 1);
  history.Locked = 0;
  AddFolderToHistory(&history, dir + "/a.rtf");
  // The new folder comes first although "/kept/" was there before it, unlike Add, which puts new
  // entries at the end.
  EXPECT_EQ(WideToUtf8(history.Get(0)), dir + "/");
}

TEST_F(FileDialogs, HistoryEditor) {
  TFileList list(TFileList::flkFolders);
  list.Add(u"/one/");
  list.Add(u"/two/");
  // The hook replaces the folder picker and gives the same folder each time, which is how the
  // second click on Add meets a duplicate. TearDown does not clear this hook, so the test does it
  // below.
  FolderPickerHook = [](const std::string&, std::string& folder) {
    folder = "/three";
    return true;
  };
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    auto* f = dynamic_cast<TEdtFldrHistoryLstForm*>(modal);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LstBx->ItemIndex(), 0);
    f->AddBtn->Click();
    f->AddBtn->Click();  // already there: only selected
    EXPECT_EQ(f->LstBx->Items.size(), 3u);
    EXPECT_EQ(f->LstBx->ItemIndex(), 2);
    // Deleting the first entry leaves the selection at index 0, where "/two/" has moved up.
    f->LstBx->SetItemIndex(0);
    f->DelBtn->Click();
    EXPECT_EQ(f->LstBx->ItemIndex(), 0);
    f->LockChkBx->SetChecked(true);
    d.ClickButton("OK");
  });
  EXPECT_TRUE(ExecuteEdtFldrHistoryLstForm(list));
  FolderPickerHook = nullptr;
  // Three entries less the deleted one leave two. The picked "/three" was given the slash at the
  // end that folder entries carry.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), u"/two/");
  EXPECT_EQ(list.Get(1), u"/three/");
  EXPECT_EQ(list.Locked, 1);
}

TEST_F(FileDialogs, PicturePreview) {
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  // The panel is declared after its host and therefore destroyed before it. The other panel tests
  // keep the same order.
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.PictureKind = true;
  panel.Arrange({0, 0, 200, 300});
  // Read after Arrange, which lays out the panel; the sizes of both test pictures are derived from
  // this area.
  const TRect area = panel.PaintArea();
  WriteBmp(dir + "/fits.bmp", area.Width(), area.Height());
  // One pixel too wide is enough to need a scaled copy, while the exact fit above is shown as it
  // is, without a thumbnail.
  WriteBmp(dir + "/wider.bmp", area.Width() + 1, area.Height());
  panel.UpdatePreview(Utf8ToWide(dir + "/fits.bmp"));
  EXPECT_TRUE(panel.HasPreview);
  EXPECT_EQ(panel.Resamples, 0);
  EXPECT_EQ(panel.Thumbnail, nullptr);
  panel.UpdatePreview(Utf8ToWide(dir + "/wider.bmp"));
  EXPECT_EQ(panel.Resamples, 1);
  ASSERT_NE(panel.Thumbnail, nullptr);
  EXPECT_EQ(panel.Thumbnail->Width(), area.Width());
  // The same path again builds nothing; a nested update returns at once.
  const int builds = panel.Builds;
  panel.UpdatePreview(Utf8ToWide(dir + "/wider.bmp"));
  // Plays an update that is still running. The call must return before it records the path, so
  // LastPath still names the wider picture afterwards.
  panel.Busy = true;
  panel.UpdatePreview(Utf8ToWide(dir + "/fits.bmp"));
  panel.Busy = false;
  EXPECT_EQ(panel.Builds, builds);
  EXPECT_EQ(panel.LastPath, Utf8ToWide(dir + "/wider.bmp"));
  // Wildcards give "(None)"; mode 0 never hides a picture preview.
  GeneralOptions.ODlgData[0] = 0;
  panel.UpdatePreview(Utf8ToWide(dir + "/*.bmp"));
  EXPECT_FALSE(panel.HasPreview);
  EXPECT_EQ(panel.ViewPanel->Caption(), MsgW(195));
  // The mode is still 0 here, which would hide a document's preview but not a picture's.
  panel.UpdatePreview(Utf8ToWide(dir + "/fits.bmp"));
  EXPECT_TRUE(panel.HasPreview);
  EXPECT_TRUE(panel.PaintBox->Visible());
  EXPECT_FALSE(panel.ModeCombo->Visible());
  GeneralOptions.ODlgData[0] = 1;
}

TEST_F(FileDialogs, DocumentPreviewModes) {
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.Arrange({0, 0, 200, 300});
  Touch(dir + "/plain.txt", "Some plain text.\n");
  Touch(dir + "/info.rtf", "{\\rtf1{\\info{\\title The Title}{\\author Ann}}Body text.\\par}");
  // Mode 3 of plain text: only the creation time.
  GeneralOptions.ODlgData[0] = 3;
  panel.UpdatePreview(Utf8ToWide(dir + "/plain.txt"));
  ASSERT_TRUE(panel.HasPreview);
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(panel.Properties.size(), 1u);
  EXPECT_EQ(panel.Properties[0].first, MsgW(337));
  // Mode 3 of an RTF file: its title and author, "(None)" for what it lacks.
  panel.UpdatePreview(Utf8ToWide(dir + "/info.rtf"));
  ASSERT_GE(panel.Properties.size(), 9u);
  EXPECT_EQ(panel.Properties[0].second, u"The Title");
  EXPECT_EQ(panel.Properties[2].second, u"Ann");
  // A property the file lacks keeps its place in the list with an empty text, so the indexes of
  // the others do not shift.
  EXPECT_EQ(panel.Properties[1].second, u"");
  // Modes 1 and 2 load the document; mode 0 hides the preview in a document dialog.
  for (uint8_t mode : {1, 2}) {
    GeneralOptions.ODlgData[0] = mode;
    // The panel skips a path it has already shown, so without this the second mode would not be
    // tried at all.
    panel.LastPath.clear();
    panel.UpdatePreview(Utf8ToWide(dir + "/info.rtf"));
    EXPECT_TRUE(panel.HasPreview) << int(mode);
    ASSERT_NE(panel.PreviewDoc, nullptr);
  }
  GeneralOptions.ODlgData[0] = 0;
  panel.LastPath.clear();
  panel.UpdatePreview(Utf8ToWide(dir + "/info.rtf"));
  EXPECT_FALSE(panel.PaintBox->Visible());
  EXPECT_EQ(panel.ViewPanel->Caption(), MsgW(195));
  // An encrypted document shows nothing and asks for no password.
  GeneralOptions.ODlgData[0] = 2;
  // The signature is copied by its length rather than as a C string, so that a zero byte in it
  // would not cut it short.
  std::string cod(kEncryptedSignature, sizeof kEncryptedSignature);
  // The rest is filler that brings the file above the minimum size, so that it is not turned down
  // merely for being too short.
  cod.resize(kCodMinFileSize + 64, '\x11');
  Touch(dir + "/secret.cod", cod);
  int asks = 0;
  // Counts the requests and refuses them. The hook refers to a local variable, so it is removed
  // right after the one update that could call it.
  SetPasswordDialogHook([&asks](bool, TSecretBytes&) {
    ++asks;
    return false;
  });
  panel.UpdatePreview(Utf8ToWide(dir + "/secret.cod"));
  SetPasswordDialogHook(nullptr);
  EXPECT_FALSE(panel.HasPreview);
  EXPECT_EQ(asks, 0);
  EXPECT_TRUE(messages.empty());
  GeneralOptions.ODlgData[0] = 1;
}

// The type chosen in the dialog is the loader's hint only when it names one document format; the
// same index names different formats in the open and the save lists. A file the program itself
// holds open (the document being saved) still previews.
TEST_F(FileDialogs, PreviewHintFollowsTheChosenTypeAndReadsOpenFiles) {
  const std::vector<TFileFilter> save = {{"Rich Text", "*.rtf"}, {"Word 97-2003", "*.doc"}, {"Word", "*.docx"},
                                         {"Encrypted", "*.cod"}, {"Text", "*.txt"}};
  // The open list comes from the program itself. Index 3 is the encrypted format in the save list
  // but ODT here, so an index means nothing without its list.
  const std::vector<TFileFilter> open = BuildFileFilter();
  const std::vector<TFileFilter> pictures = ParseFileFilter(kPictureFilter);
  // The save list has five entries, so 9 and -1 lie outside it; both must give 7, the same hint as
  // the picture filter, which names no document format.
  const struct {
    const std::vector<TFileFilter>* Filters;
    int Index;
    int32_t Hint;
  } cases[] = {{&save, 0, dfRtf}, {&save, 2, dfDocx}, {&save, 3, dfCod}, {&save, 4, dfTxt}, {&open, 3, dfOdt},
               {&open, 5, dfWri}, {&open, 7, 7},     {&pictures, 0, 7},  {&save, 9, 7},     {&save, -1, 7}};
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.Arrange({0, 0, 200, 300});
  for (const auto& c : cases) {
    panel.SetFormatHint(*c.Filters, c.Index);
    EXPECT_EQ(panel.FormatHint, c.Hint) << c.Index;
  }
  Touch(dir + "/letter.md", "# A Letter\n\nDear reader.\n");
  ASSERT_TRUE(ConvertWithPandoc(dir + "/letter.md", "markdown", dir + "/letter.docx", "docx"));
  // Stays alive to the end of the test, so the file is still held by this document while the panel
  // reads it.
  std::unique_ptr<TDoc> editing(CreateDocWithoutWindow());
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(dir + "/letter.docx");
  ASSERT_TRUE(editing->Load(options));
  for (uint8_t mode : {1, 2, 3}) {
    GeneralOptions.ODlgData[0] = mode;
    // Index 2 of the save list is DOCX, the hint that fits the file previewed.
    panel.SetFormatHint(save, 2);
    panel.LastPath.clear();
    panel.UpdatePreview(Utf8ToWide(dir + "/letter.docx"));
    EXPECT_TRUE(panel.HasPreview) << int(mode);
  }
  EXPECT_TRUE(messages.empty());
  GeneralOptions.ODlgData[0] = 1;
}

TEST_F(FileDialogs, PropertiesOnlyStopsTheRtfReaderAfterItsInformation) {
  std::string body;
  // The long text follows the information group, so a reader that stops after that group has met
  // hardly any paragraphs.
  for (int i = 0; i < 2000; ++i) body += "Paragraph " + std::to_string(i) + "\\par ";
  Touch(dir + "/long.rtf", "{\\rtf1{\\info{\\title Long}{\\author Ann}}" + body + "}");
  for (uint8_t only : {0, 1}) {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->Quiet = 1;
    doc->ReadPropertiesOnly = only;
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(dir + "/long.rtf");
    ASSERT_TRUE(doc->Load(options));
    EXPECT_EQ(doc->DocProps.Title, u"Long");
    EXPECT_EQ(doc->DocProps.Author, u"Ann");
    // The title and author are the same in both runs; the paragraph count is what tells them
    // apart, at most 1 against at least 2,000.
    if (only)
      EXPECT_LE(doc->ParCount(), 1);
    else
      EXPECT_GE(doc->ParCount(), 2000);
  }
}

// The enlarged document window: the keys move through the pages.
TEST_F(FileDialogs, EnlargedDocumentKeys) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "Line " + std::to_string(i) + " of the enlarged preview.\\par ";
  Touch(dir + "/pages.rtf", "{\\rtf1 " + body + "}");
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.Arrange({0, 0, 200, 300});
  GeneralOptions.ODlgData[0] = 2;
  panel.UpdatePreview(Utf8ToWide(dir + "/pages.rtf"));
  GeneralOptions.ODlgData[0] = 1;
  // Both pointers are checked before the reference below is taken.
  ASSERT_TRUE(panel.PreviewDoc && panel.PreviewDoc->Doc);
  TDoc& doc = *panel.PreviewDoc->Doc;
  // The document was loaded for the small panel. Showing the first page alone and fitting are
  // switched off and all pages are formatted before the form is built, so that its scroll bar
  // covers the whole length.
  doc.PaintFirstPageOnly = 0;
  doc.FitMode = 0;
  doc.SetZoom(100);
  doc.FormatAllPages();
  // The form works on the panel's document and does not own it. Being declared last, it is
  // destroyed before the panel.
  TDocPreviewForm f(doc);
  f.SetBounds(0, 0, 800, 600);
  // The range must exceed the window's height of 600, or the positions checked below could be cut
  // off at the end of the bar.
  ASSERT_GT(f.VertBar->Max(), 600) << "several pages";
  // Calls the form's key handler directly, so the keys work although the window has not been shown
  // yet.
  auto press = [&f](uint16_t vk) {
    uint16_t key = vk;
    f.OnKeyDown(&f, key, 0);
  };
  press(VK_END);
  EXPECT_EQ(f.VertBar->Position(), f.VertBar->Max());
  press(VK_HOME);
  EXPECT_EQ(f.VertBar->Position(), 0);
  // From the top, Page Down adds one large step and Down one small step; Page Up then takes the
  // large step away, which leaves the small one.
  press(VK_NEXT);
  EXPECT_EQ(f.VertBar->Position(), f.VertBar->LargeChange);
  press(VK_DOWN);
  EXPECT_EQ(f.VertBar->Position(), f.VertBar->LargeChange + f.VertBar->SmallChange);
  press(VK_PRIOR);
  EXPECT_EQ(f.VertBar->Position(), f.VertBar->SmallChange);
  f.Show();
  driver.Pump();
  EXPECT_NE(f.Buffer(), nullptr);
  f.Hide();
}

TEST_F(FileDialogs, EnlargedPictureSizes) {
  driver.SetWorkArea({0, 0, 1280, 1024});
  TBitmap small;
  small.SetSize(400, 300);
  {
    TImagePreviewForm f(small, true);
    TPoint client;
    // The window adds 6 pixels to the picture each way: 400 by 300 gives 406 by 306. The result is
    // false because the picture fits the work area and the window need not be maximized.
    EXPECT_FALSE(f.InitialSize({0, 0, 1280, 1024}, client));
    EXPECT_EQ(client.x, 406);
    EXPECT_EQ(client.y, 306);
    f.SetBounds(0, 0, client.x, client.y);
    EXPECT_EQ(f.Zoom(), 100);
    // A drag keeps the proportions and never goes under 120 pixels of picture.
    const TPoint wider = f.SizeForDrag(806, 306);
    // The wider side leads: 806 - 6 = 800 pixels of picture need 600 in height, and with the 6
    // added that is 606, although the drag asked for 306.
    EXPECT_EQ(wider.x, 806);
    EXPECT_EQ(wider.y, 606);
    const TPoint tiny = f.SizeForDrag(20, 20);
    // The picture is held at 120 pixels across, so its height is 120 * 300 / 400 = 90; adding 6
    // gives 126 by 96.
    EXPECT_EQ(tiny.x, 126);
    EXPECT_EQ(tiny.y, 96);
  }
  TBitmap wide;
  wide.SetSize(4000, 1000);
  {
    TImagePreviewForm f(wide, true);
    TPoint client;
    // 4,000 pixels do not fit into 1,280, so the answer is true and the size comes from
    // MaximizedRect.
    EXPECT_TRUE(f.InitialSize({0, 0, 1280, 1024}, client));
    const TRect m = f.MaximizedRect({0, 0, 1280, 1024});
    EXPECT_EQ(m.Width(), 1280);
    // 1,280 - 6 leaves 1,274 for the picture; in proportion its height is 1,274 * 1,000 / 4,000,
    // or 318.5 before rounding.
    EXPECT_EQ(m.Height() - 6, MulDiv(1274, 1000, 4000));
  }
  TBitmap tall;
  tall.SetSize(800, 3000);
  {
    // Full screen: End to the bottom, Home back to the top.
    TImagePreviewForm f(tall, false);
    f.SetBounds(0, 0, 1280, 1024);
    ASSERT_NE(f.Box, nullptr);
    uint16_t key = VK_END;
    f.OnKeyDown(&f, key, 0);
    // The last position is the picture's height less the window's, 3,000 - 1,024 = 1,976, and the
    // picture moves up by the same amount.
    EXPECT_EQ(f.Box->ScrollY(), 3000 - 1024);
    EXPECT_EQ(f.Image->Top(), -(3000 - 1024));
    key = VK_HOME;
    f.OnKeyDown(&f, key, 0);
    EXPECT_EQ(f.Box->ScrollY(), 0);
    // Only the side the picture overflows gets a bar; the picture is centred across.
    EXPECT_TRUE(f.Box->VertBar()->Visible());
    EXPECT_FALSE(f.Box->HorzBar()->Visible());
    // Centred in the full 1,280, with no room taken off for the vertical bar: (1,280 - 800) / 2 =
    // 240.
    EXPECT_EQ(f.Image->Left(), (1280 - 800) / 2);
    key = VK_DOWN;
    f.OnKeyDown(&f, key, 0);
    EXPECT_EQ(f.Box->ScrollY(), 32);
    // The wheel's delta travels in the high word. The cast to 16 bits keeps the negative value
    // from filling the bits above it. One notch down scrolls three steps of 32, from 32 to 128.
    f.Box->Perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0);
    EXPECT_EQ(f.Box->ScrollY(), 32 + 3 * 32);
  }
}

// What the enlarged windows ask of the window manager: the sizeable picture window its picture's
// proportions, the full-screen ones the whole screen; each shows its file's type as its icon.
TEST_F(FileDialogs, EnlargedWindowsAskTheWindowManager) {
  TBitmap picture;
  picture.SetSize(300, 200);
  for (bool sizeable : {true, false}) {
    // Queued before each window opens, since ShowImagePreview returns only once the window is
    // closed; Escape closes it.
    driver.AddStep([](THeadlessDriver& d, TWindow*) { d.PressKey(VK_ESCAPE); });
    ShowImagePreview(picture, Utf8ToWide(dir + "/picture.png"), sizeable);
  }
  // Every size the drag rule gives lies in the range asked for.
  ASSERT_EQ(driver.AspectRanges.size(), 1u);
  const double low = driver.AspectRanges[0].Min, high = driver.AspectRanges[0].Max;
  // The picture's own ratio, 300 / 200, is the upper end. The 6 pixels added to both sides lower
  // the window's ratio, most of all when it is small: 306 / 206 is about 1.485, and 126 / 86 about
  // 1.465.
  EXPECT_DOUBLE_EQ(high, 1.5);
  EXPECT_LT(low, high);
  TImagePreviewForm f(picture, true);
  f.SetBounds(0, 0, 306, 206);
  // Four kinds of drag: below the minimum, wider alone, taller alone, and large both ways. The
  // tolerance of 0.01 allows for sizes in whole pixels.
  for (const TPoint drag : {TPoint{20, 20}, TPoint{500, 206}, TPoint{306, 900}, TPoint{5000, 5000}}) {
    const TPoint size = f.SizeForDrag(drag.x, drag.y);
    const double ratio = static_cast<double>(size.x) / size.y;
    EXPECT_GE(ratio, low - 0.01) << size.x << "x" << size.y;
    EXPECT_LE(ratio, high + 0.01) << size.x << "x" << size.y;
  }
  // Two windows were shown but one call was made, so the sizeable window did not ask for the full
  // screen. The icons below count both.
  ASSERT_EQ(driver.FullScreenCalls.size(), 1u);
  EXPECT_TRUE(driver.FullScreenCalls[0].On);
  EXPECT_FALSE(driver.FullScreenCalls[0].KeepPanels);
  ASSERT_EQ(driver.WindowIcons.size(), 2u);
  EXPECT_EQ(driver.WindowIcons[0].second, 32);
  Touch(dir + "/info.rtf", "{\\rtf1 Body text.\\par}");
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.Arrange({0, 0, 200, 300});
  panel.UpdatePreview(Utf8ToWide(dir + "/info.rtf"));
  ASSERT_TRUE(panel.HasPreview);
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.PressKey(VK_ESCAPE); });
  panel.ShowEnlarged();
  EXPECT_EQ(driver.PendingSteps(), 0u);
  // The document's window is the second to ask for the full screen and the third to set an icon.
  ASSERT_EQ(driver.FullScreenCalls.size(), 2u);
  EXPECT_EQ(driver.WindowIcons.size(), 3u);
}

// The dialogs as the user sees them. The listing's dates are fixed, and the places and the
// folder's path (which name the scratch folder) are given fixed texts.
TEST_F(FileDialogs, PicturesMatchTheirGoldens) {
  driver.SetWorkArea({0, 0, 1280, 1024});
  // Fixed percentages of a fixed work area keep the dialog the same size as in the golden picture.
  GeneralOptions.ODlgData[2] = 60;
  GeneralOptions.ODlgData[3] = 55;
  Touch(dir + "/letter.rtf",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs48 A Letter\\par\\fs24 Dear reader, this is the "
        "body of a short letter.\\par}");
  WriteBmp(dir + "/picture.bmp", 240, 160, true);
  // The dates in the list are local times: the picture is taken in UTC.
  const char* zone = getenv("TZ");
  // The value is copied because setenv may invalidate the text that getenv returned. From here on
  // the pointer serves only to tell whether the variable was set.
  const std::string savedZone = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const timespec fixed[2] = {{1700000000, 0}, {1700000000, 0}};
  // Covers each entry of the tree that the list can show without hidden files, the folder
  // included, since every one of them is drawn with its date.
  for (const char* name : {"a.rtf", "B.RTF", "c.txt", "letter.rtf", "picture.bmp", "sub"})
    utimensat(AT_FDCWD, (dir + "/" + name).c_str(), fixed, 0);
  auto steady = [](TFileDialogForm& f) {
    f.PlacesLst->Items = {u"Home", u"Documents", u"File System"};
    f.PlacesLst->Invalidate();
    f.PathLbl->SetCaption(u"/home/user/letters");
  };
  // Finds the name in the entries, whose indexes are those of the list's rows, and clicks as well
  // as selects, so that the dialog reacts as it would to the user.
  auto select = [](TFileDialogForm& f, const std::string& name) {
    for (size_t i = 0; i < f.Entries().size(); ++i)
      if (f.Entries()[i].Name == name) {
        f.FileLst->SetItemIndex(static_cast<int>(i));
        f.FileLst->Click();
      }
  };
  GeneralOptions.ODlgData[0] = 2;
  TFileDialogRequest open = Request(false);
  open.Preview = true;
  open.FilterIndex = 0;
  EXPECT_FALSE(Run(open, {[&](THeadlessDriver& d, TFileDialogForm& f) {
                     steady(f);
                     select(f, "letter.rtf");
                     // Lets the dialog finish and paint before its buffer is compared.
                     d.Pump();
                     ASSERT_TRUE(f.PreviewPanel && f.PreviewPanel->HasPreview);
                     EXPECT_TRUE(MatchesGoldenPicture(*f.Buffer(), "dialogs/open-dialog-page-preview.png"));
                     d.ClickButton("Cancel");
                   }}));
  TFileDialogRequest picture = Request(false);
  picture.Filters = ParseFileFilter(kPictureFilter);
  picture.PictureDialog = true;
  EXPECT_FALSE(Run(picture, {[&](THeadlessDriver& d, TFileDialogForm& f) {
                     steady(f);
                     select(f, "picture.bmp");
                     d.Pump();
                     ASSERT_TRUE(f.PreviewPanel && f.PreviewPanel->HasPreview);
                     // Compares the first 11 characters, the picture's size, and leaves the rest
                     // of the caption out.
                     EXPECT_EQ(f.PreviewPanel->CaptionLabel->Caption().substr(0, 11), u" (240x160),");
                     EXPECT_TRUE(MatchesGoldenPicture(*f.Buffer(), "dialogs/picture-dialog.png"));
                     d.ClickButton("Cancel");
                   }}));
  GeneralOptions.ODlgData[0] = 1;
  // The sizeable picture window at 100 %.
  std::unique_ptr<TGraphic> shown = LoadPictureFile(Utf8ToWide(dir + "/picture.bmp"));
  ASSERT_NE(shown, nullptr);
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    auto* f = dynamic_cast<TImagePreviewForm*>(modal);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), FormatMsgW(341, {100}));
    // 240 pixels of picture and the window's 6 make 246, so the picture is shown unscaled.
    EXPECT_EQ(f->Width(), 246);
    EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/picture-window.png"));
    d.PressKey(VK_ESCAPE);
  });
  ShowImagePreview(*shown, Utf8ToWide(dir + "/picture.bmp"), true);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  // A variable that was not set is removed again rather than set to an empty text, which would not
  // mean the same. The tzset below makes the C library take up the change.
  if (zone)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace

// A table another program wrote with absolute column widths is narrowed into the reflowed text,
// its columns kept in proportion; before, the right-hand column lay beyond the panel.
TEST_F(FileDialogs, ReadablePreviewFitsWideTablesIntoThePanel) {
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 400);
  TFilePreviewPanel panel(&host);
  panel.SetParent(&host);
  panel.Arrange({0, 0, 200, 300});
  Touch(dir + "/table.md", "Text.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nEnd.\n");
  ASSERT_TRUE(ConvertWithPandoc(dir + "/table.md", "markdown", dir + "/table.docx", "docx"));
  // Mode 1 is the one that reflows the text to the panel's width.
  GeneralOptions.ODlgData[0] = 1;
  panel.UpdatePreview(Utf8ToWide(dir + "/table.docx"));
  ASSERT_TRUE(panel.HasPreview && panel.PreviewDoc);
  TDoc& d = *panel.PreviewDoc->Doc;
  // The width of the reflowed text, which is the limit for the right edge of each row.
  const int32_t width = d.Sections->Get<TSection>(0)->Page.TextWidth;
  int rows = 0;
  // A table row ends in a paragraph of its own, so looking for those visits each row once, and its
  // format is reached from there.
  for (int32_t p = 0; p < d.ParCount(); ++p)
    if (d.IsRowEndPar(p)) {
      const TRowFormat& f = d.GetTableRow(p)->Format;
      // Checked first because the lines below read both cells. Edges are measured from a common
      // start, so the second cell's right edge is also that of the row.
      ASSERT_EQ(f.CellCount, 2);
      EXPECT_LE(f.Cells[1].RightEdge, width);
      EXPECT_NEAR(f.Cells[0].RightEdge * 2, f.Cells[1].RightEdge, 2);  // pandoc's equal columns stay equal
      ++rows;
    }
  // The heading row and one row of values. The count also proves that the checks in the loop have
  // run.
  EXPECT_EQ(rows, 2);
}
