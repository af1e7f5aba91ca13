// The file commands run as a user runs them, on the headless host: real files in a scratch home,
// scripted file dialogs, message boxes and close questions, and the sounds they play.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "commands/FileCommands.h"
#include "commands/ParamCommands.h"
#include "commands/HotKeys.h"
#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/Projects.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/Sounds.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/support/ScratchHome.h"

namespace {

class FileCommands : public ScratchHome {
 protected:
  std::string dir;  // the documents' folder, outside the temporary folder
  std::vector<int> sounds;
  std::vector<std::string> messages;
  std::deque<int> answers;  // message boxes, from the front; No when none is left
  std::vector<TFileDialogRequest> dialogs;
  std::deque<std::vector<std::string>> choices;  // file dialogs; Cancel when none is left
  std::vector<std::string> asked;                // the documents whose close question ran
  std::function<bool(TDoc*)> closeAnswer = [](TDoc*) { return true; };
  bool ctrl = false;
  bool readOnlyTicked = false;  // the open dialog's "Open as read-only" box

  void SetUp() override {
    ScratchHome::SetUp();
    dir = Home() + "/docs/";
    SysForceDirectories(dir);
    // The documents lie outside the temporary folder, where saving would ask for a new place.
    SysForceDirectories(root + "tmp");
    setenv("TMPDIR", (root + "tmp").c_str(), 1);
    ResetPathState();
    InitProgramLocation(Utf8ToWide(root + "prefix/bin/zex"));
    // The file commands' own sounds (2000-2160); opening a window plays others.
    SoundProbe().Played = [this](int e) {
      if (e >= 2000 && e <= 2160) sounds.push_back(e);
    };
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      if (answers.empty()) return static_cast<int>(mrNo);
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
    SetFileDialogHook([this](TFileDialogRequest& r) {
      dialogs.push_back(r);
      if (choices.empty()) return false;
      r.Paths = choices.front();
      r.Path = r.Paths.front();
      if (r.ShowReadOnlyOption) r.ReadOnly = readOnlyTicked;
      choices.pop_front();
      return true;
    });
    SetDocWindowCloseQueryHook([this](TDoc* d) {
      asked.push_back(WideToUtf8(FileNameOfPath(d->FileName)));
      return closeAnswer(d);
    });
    FileCommandHost() = TFileCommandHost{};
    FileCommandHost().CtrlHeld = [this] { return ctrl; };
    for (auto& list : RecentLists)
      if (list) list->Clear();
    GetDocDispatcher().OpenCounter = 0;
  }
  void TearDown() override {
    SetDocWindowCloseQueryHook(nullptr);
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    OpenDocProject().reset();
    SetSelectedDocuments({});
    DocOpenFlags() = 0;
    HotKeyManager().KeyFlags = 0;
    FileCommandHost() = TFileCommandHost{};
    SetFileDialogHook(nullptr);
    SetMessageDlgHook(nullptr);
    SoundProbe() = TSoundProbe{};
    ScratchHome::TearDown();
  }
  std::string Put(const std::string& name, const std::string& text = "Hello") {
    const std::string rtf = "{\\rtf1 " + text + "\\par}";
    WriteFileAtomic(dir + name, rtf.data(), rtf.size());
    return dir + name;
  }
  TDoc* Open(const std::string& name) {
    const std::string path = Put(name);
    EXPECT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(path), 7, 0)) << name;
    return FindDocByPath(Utf8ToWide(path));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (TDoc* d : OpenDocumentList()) out.push_back(WideToUtf8(FileNameOfPath(d->FileName)));
    return out;
  }
  void Choose(std::vector<std::string> paths) { choices.push_back(std::move(paths)); }
  void Reset() {
    sounds.clear();
    messages.clear();
    dialogs.clear();
    asked.clear();
  }
};

using TNames = std::vector<std::string>;
using TSounds = std::vector<int>;

TEST_F(FileCommands, NewAndOpen) {
  // New: a document of the default format, no dialog, one sound.
  ExecuteCommand(100);
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(sounds, std::vector<int>{2000});
  EXPECT_TRUE(dialogs.empty());
  // With the template setting on, New asks for a template as 105 does: Cancel makes nothing.
  GeneralOptions.Flags |= 1u << 25;
  Reset();
  ExecuteCommand(100);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Title, "Choose Document Template");
  EXPECT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_TRUE(sounds.empty());
  // A chosen template makes the document and is remembered for the next time.
  ASSERT_TRUE(EnsureTemplatesFolder());
  const std::string tmpl = WideToUtf8(TemplateFilePath()) + "Letter.rtf";
  WriteFileAtomic(tmpl, std::string("{\\rtf1 Dear\\par}").data(), 16);
  Choose({tmpl});
  ExecuteCommand(100);
  EXPECT_EQ(OpenDocumentList().size(), 2u);
  EXPECT_EQ(sounds, std::vector<int>{2000});
  EXPECT_EQ(WideToUtf8(GeneralOptions.DocTemplate), "Letter.rtf");
  GeneralOptions.Flags &= ~(1u << 25);
  // 1006: a plain-text document.
  ExecuteCommand(1006);
  EXPECT_EQ(OpenDocumentList().back()->Format, 6);

  // Open: several files in the dialog's order, a sound for each.
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  Reset();
  Choose({Put("a.rtf"), Put("b.rtf")});
  ExecuteCommand(120);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].MultiSelect);
  EXPECT_EQ(Names(), (TNames{"a.rtf", "b.rtf"}));
  EXPECT_EQ(sounds, (std::vector<int>{2020, 2020}));
  // The limit stops the opening at the first file refused; those before it stay open.
  std::vector<std::unique_ptr<TDoc>> held;
  while (OpenDocumentList().size() < kMaxOpenDocuments - 1) {
    held.push_back(std::unique_ptr<TDoc>(CreateDocWithoutWindow()));
    RegisterOpenDoc(held.back().get());
  }
  Reset();
  Choose({Put("c.rtf"), Put("d.rtf"), Put("e.rtf")});
  ExecuteCommand(120);
  EXPECT_NE(FindDocByPath(Utf8ToWide(dir + "c.rtf")), nullptr);
  EXPECT_EQ(FindDocByPath(Utf8ToWide(dir + "d.rtf")), nullptr);
  EXPECT_EQ(sounds, std::vector<int>{2020});
  ASSERT_EQ(messages.size(), 1u);
  for (auto& d : held) UnregisterOpenDoc(d.get());
}

// "Open as read-only" ticked opens the chosen files read-only, and only them.
TEST_F(FileCommands, OpenAsReadOnly) {
  readOnlyTicked = true;
  Choose({Put("a.rtf"), Put("b.rtf")});
  ExecuteCommand(120);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].ShowReadOnlyOption);
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  for (TDoc* d : OpenDocumentList()) EXPECT_TRUE(d->IsReadOnly()) << WideToUtf8(d->FileName);
  EXPECT_EQ(DocOpenFlags() & kDocOpenReadOnly, 0);
  readOnlyTicked = false;
  Choose({Put("c.rtf")});
  ExecuteCommand(120);
  TDoc* c = FindDocByPath(Utf8ToWide(dir + "c.rtf"));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsReadOnly());
}

TEST_F(FileCommands, ClosingAsksEachWindowAndThenAboutTheProject) {
  struct Case {
    const char* what;
    TCommandId id;
    bool ctrl, hotKey;
    std::function<bool(TDoc*)> agree;
    TNames left;
    TSounds sounds;
  } cases[] = {
      {"close refused", 140, false, false, [](TDoc*) { return false; }, TNames{"a.rtf", "b.rtf", "c.rtf"}, TSounds{}},
      {"close", 140, false, false, nullptr, TNames{"a.rtf", "b.rtf"}, TSounds{2040}},
      {"close all refused by one", 160, false, false, [](TDoc* d) { return !d->FileName.ends_with(u"a.rtf"); },
       TNames{"a.rtf", "b.rtf", "c.rtf"}, TSounds{}},
      {"close all", 160, false, false, nullptr, TNames{}, TSounds{2040}},
      {"close all but the active one", 160, true, false, nullptr, TNames{"c.rtf"}, TSounds{2040}},
      {"Ctrl from a hot key closes all", 160, true, true, nullptr, TNames{}, TSounds{2040}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    Open("a.rtf");
    Open("b.rtf");
    Open("c.rtf");
    Reset();
    ctrl = c.ctrl;
    closeAnswer = c.agree ? c.agree : [](TDoc*) { return true; };
    HotKeyManager().KeyFlags = c.hotKey ? THotKeyManager::kKeyTranslating : 0;
    ExecuteCommand(c.id);
    HotKeyManager().KeyFlags = 0;
    EXPECT_EQ(Names(), c.left);
    EXPECT_EQ(sounds, c.sounds);
    EXPECT_TRUE(messages.empty());
  }
  // Closing the last document of an open project asks to close the project; Yes runs 1315,
  // which asks to save it (No here) and closes it.
  ctrl = false;
  closeAnswer = [](TDoc*) { return true; };
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  Open("a.rtf");
  OpenDocProject() = std::make_unique<TDocProject>();
  OpenDocProject()->Path = Utf8ToWide(dir + "Work.qdpr");
  Reset();
  answers = {mrYes, mrNo};
  ExecuteCommand(140);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Would you like to close the active document project \"Work\"?");
  EXPECT_EQ(messages[1], "Would you like to save the active document project \"Work\" before closing?");
  EXPECT_EQ(OpenDocProject(), nullptr);
}

TEST_F(FileCommands, SavingPlaysItsSoundOnlyWhenSaved) {
  TDoc* doc = Open("a.rtf");
  doc->InsertString(u"new ", TextPos(0, 0), 0);
  doc->SetModified(true);
  ExecuteCommand(180);
  EXPECT_EQ(sounds, std::vector<int>{2060});
  EXPECT_FALSE(doc->Modified);
  // Save As, Save Copy As and Save As Template cancelled in their dialogs: no sound.
  for (TCommandId id : {200, 203, 205}) {
    SCOPED_TRACE(id);
    Reset();
    ExecuteCommand(id);
    EXPECT_FALSE(dialogs.empty());
    EXPECT_TRUE(sounds.empty());
  }
  // Save As to a chosen path: saved under the new name, with the sound.
  Reset();
  Choose({dir + "b.rtf"});
  ExecuteCommand(200);
  EXPECT_EQ(sounds, std::vector<int>{2060});
  EXPECT_EQ(WideToUtf8(doc->FileName), dir + "b.rtf");
  EXPECT_TRUE(SysFileExists(dir + "b.rtf"));
  GetDocDispatcher().CloseDoc(doc, true);
  EXPECT_NE(ReadFileToString(dir + "a.rtf").find("new"), std::string::npos);
}

TEST_F(FileCommands, SaveAllStopsAtTheFirstDocumentNotSaved) {
  TDoc* a = Open("a.rtf");
  ExecuteCommand(100);
  TDoc* fresh = OpenDocumentList().back();
  TDoc* b = Open("b.rtf");
  for (TDoc* d : {a, fresh, b}) {
    d->InsertString(u"x", TextPos(0, 0), 0);
    d->SetModified(true);
  }
  // The new document's folder cannot be made (the message is answered Cancel): a was saved
  // before it, b is not tried, and no sound plays.
  const std::string folder = WideToUtf8(WithoutTrailingBackslash(FolderOfPath(fresh->FileName)));
  SysRemoveTree(folder);
  WriteFileAtomic(folder, "x", 1);
  Reset();
  ExecuteCommand(220);
  EXPECT_FALSE(a->Modified);
  EXPECT_TRUE(fresh->Flag(dsNeverSaved));
  EXPECT_TRUE(b->Modified);
  EXPECT_TRUE(sounds.empty());
  EXPECT_FALSE(messages.empty());
  // Once it can be saved, the rest are saved with one sound.
  ::unlink(folder.c_str());
  SysForceDirectories(folder);
  Reset();
  ExecuteCommand(220);
  EXPECT_FALSE(fresh->Modified);
  EXPECT_FALSE(b->Modified);
  EXPECT_EQ(sounds, std::vector<int>{2060});
}

TEST_F(FileCommands, ZipNamesAndHistories) {
  TDoc* a = Open("Report.rtf");
  Open("b.rtf");
  Open("c.rtf");
  SetActiveDoc(a);
  ExecuteCommand(202);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].FileName, "Report.zip");
  Choose({dir + "all.zip"});
  ExecuteCommand(225);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].FileName, "3_files.zip");
  EXPECT_TRUE(SysFileExists(dir + "all.zip"));

  // The histories: Remove Obsolete drops missing files, Remove All empties the list.
  struct Case {
    TCommandId id;
    int list;
    int left;
  } cases[] = {{340, 2, 1}, {343, 2, 0}, {345, 4, 1}, {346, 4, 0}, {349, 5, 1}, {350, 5, 0}, {351, 0, 1}, {352, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TFileList& list = *RecentLists[c.list];
    list.Clear();
    list.Add(Utf8ToWide(dir + "Report.rtf"));
    list.Add(Utf8ToWide(dir + "gone.rtf"));
    if (c.list == 0) {
      list.Clear();
      list.Add(Utf8ToWide(dir));
      list.Add(Utf8ToWide(dir + "gone/"));
    }
    ExecuteCommand(c.id);
    EXPECT_EQ(list.Count(), c.left);
  }
  // 355 empties the clipboard history.
  TClipboardManager::Instance().History.push_back(std::make_unique<TClipHistoryItem>(1));
  ExecuteCommand(355);
  EXPECT_TRUE(TClipboardManager::Instance().History.empty());
}

TEST_F(FileCommands, ReadOnlyPreviewAndTheDocumentBarSelection) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  SetActiveDoc(a);
  ExecuteCommand(121);
  EXPECT_TRUE(a->IsReadOnly());
  ExecuteCommand(121);
  EXPECT_FALSE(a->IsReadOnly());
  ExecuteCommand(290);
  EXPECT_TRUE(a->PreviewMode);
  EXPECT_EQ(sounds, std::vector<int>{2100});
  ExecuteCommand(291);
  EXPECT_FALSE(a->PreviewMode);

  // 1430: a mixed selection becomes read-only; an all-read-only one writable.
  ExecuteCommand(1420);
  EXPECT_EQ(SelectedDocuments().size(), 2u);
  b->SetFlag(dsReadOnly, true);
  ExecuteCommand(1430);
  EXPECT_TRUE(a->IsReadOnly());
  EXPECT_TRUE(b->IsReadOnly());
  ExecuteCommand(1430);
  EXPECT_FALSE(a->IsReadOnly());
  EXPECT_FALSE(b->IsReadOnly());
  // 1427 closes the selection; deselecting leaves the active document alone selected.
  ExecuteCommand(1421);
  EXPECT_TRUE(SelectedDocuments().empty());
  EXPECT_EQ(DocumentsToActOn(), std::vector<TDoc*>{GetActiveDoc()});
  ExecuteCommand(1420);
  ExecuteCommand(1427);
  EXPECT_TRUE(OpenDocumentList().empty());
}

// Resetting the writing time: offered while a document has some, for the active one or for all.
TEST_F(FileCommands, WritingTimeIsResetForTheActiveDocumentOrForAll) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  SetActiveDoc(a);
  EXPECT_FALSE(IsCommandEnabled(1400));
  EXPECT_FALSE(IsCommandEnabled(1401));
  a->AddEditingTime();
  b->AddEditingTime();
  EXPECT_TRUE(IsCommandEnabled(1400));
  ExecuteCommand(1400);
  EXPECT_EQ(a->EditingTime, 0);
  EXPECT_NE(b->EditingTime, 0) << "only the active document's time goes";
  EXPECT_FALSE(IsCommandEnabled(1400));
  EXPECT_TRUE(IsCommandEnabled(1401)) << "another document still has some";
  ExecuteCommand(1401);
  EXPECT_EQ(b->EditingTime, 0);
  EXPECT_FALSE(IsCommandEnabled(1401));
}

TEST_F(FileCommands, CloseAndDeleteReportsTheFilesThatStay) {
  TDoc* a = Open("a.rtf");
  answers = {mrNo};
  SetActiveDoc(a);
  ExecuteCommand(170);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Are you sure that you want to close and delete the following document(s)?\r\r" + dir + "a.rtf");
  EXPECT_EQ(Names(), TNames{"a.rtf"});
  // Yes: closed, the file goes to the trash and leaves the recent list.
  Reset();
  answers = {mrYes};
  RecentLists[2]->Clear();
  RecentLists[2]->Add(Utf8ToWide(dir + "a.rtf"));
  ExecuteCommand(170);
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_FALSE(SysFileExists(dir + "a.rtf"));
  EXPECT_EQ(RecentLists[2]->Count(), 0);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(FileCommands, CloseAndDeleteListsTheFilesThatCouldNotBeDeleted) {
  // The trash cannot be made, so no file can be deleted.
  SysForceDirectories(SysXdgDataHome());
  WriteFileAtomic(SysXdgDataHome() + "/Trash", "x", 1);
  // 170: the active document closes and its file is reported.
  TDoc* c = Open("c.rtf");
  SetActiveDoc(c);
  answers = {mrYes};
  ExecuteCommand(170);
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_TRUE(SysFileExists(dir + "c.rtf"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Cannot delete the following document(s):\r\r" + dir + "c.rtf");
  // 1429: both files stay and are listed in order of their names; the documents stay closed
  // and a.rtf stays in the recent list.
  Open("b.rtf");
  TDoc* a = Open("a.rtf");
  ExecuteCommand(1420);
  RecentLists[2]->Clear();
  RecentLists[2]->Add(Utf8ToWide(dir + "a.rtf"));
  SetActiveDoc(a);
  Reset();
  answers = {mrYes};
  ExecuteCommand(1429);
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_TRUE(SysFileExists(dir + "a.rtf") && SysFileExists(dir + "b.rtf"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Cannot delete the following document(s):\r\r" + dir + "a.rtf\r" + dir + "b.rtf");
  // b.rtf joined the list when it closed.
  EXPECT_EQ(RecentLists[2]->Count(), 2);
}

TEST_F(FileCommands, SaveToBackupsCopiesTheFileOrTheEditedDocument) {
  TDoc* a = Open("a.rtf");
  SetActiveDoc(a);
  // The file changes behind the document's back: the two branches copy different texts.
  Put("a.rtf", "Disk");
  auto copies = [&] {
    std::vector<std::string> texts;
    const std::string folder = WideToUtf8(BackupFolderPath());
    if (!std::filesystem::exists(folder)) return texts;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file() && e.path().extension() == ".rtf") texts.push_back(ReadFileToString(e.path().string()));
    return texts;
  };
  auto tempFiles = [&] {
    return std::distance(std::filesystem::directory_iterator(root + "tmp"), std::filesystem::directory_iterator());
  };
  const auto tempBefore = tempFiles();
  struct Case {
    bool modified;
    const char* word;  // the text the new copy holds
  } cases[] = {{false, "Disk"}, {true, "Hello"}};
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    a->SetModified(c.modified);
    if (!c.modified) {
      ASSERT_TRUE(a->FileHandle);
    }
    // Copies are stamped by the minute: the earlier one is moved aside so each is seen alone.
    const std::string folder = WideToUtf8(BackupFolderPath());
    std::vector<std::filesystem::path> earlier;
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".rtf") earlier.push_back(e.path());
    for (const auto& e : earlier) std::filesystem::rename(e, e.string() + ".old");
    ExecuteCommand(235);
    const std::vector<std::string> texts = copies();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.word), std::string::npos) << texts[0];
    EXPECT_EQ(a->MakingBackup, 0);
    EXPECT_EQ(tempFiles(), tempBefore);
    ++count;
  }
  EXPECT_EQ(count, 2u);
}

TEST_F(FileCommands, StatisticsOfTheSelectedDocuments) {
  const std::string pict =
      "{\\pict\\pngblip\\picw12\\pich8\\picwgoal180\\pichgoal120 "
      "89504e470d0a1a0a0000000d494844520000000c000000080802000000428689a60000001849444154789c63f8cfc0808e3000860a"
      "5a2b2202d0591100d506ef11fa6377430000000049454e44ae426082}";
  const std::string rich = "{\\rtf1\\ansi One two. Three four!\\par Five" + pict +
                           "{\\super\\chftn}{\\footnote \\chftn Note here.}\\par"
                           "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard End\\par}";
  WriteFileAtomic(dir + "rich.rtf", rich.data(), rich.size());
  WriteFileAtomic(dir + "copy.rtf", rich.data(), rich.size());
  WriteFileAtomic(dir + "plain.txt", "Plain words here.\n", 18);
  std::vector<TDoc*> docs;
  for (const char* name : {"rich.rtf", "copy.rtf", "plain.txt"}) {
    ASSERT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(dir + name), 7, 0));
    docs.push_back(FindDocByPath(Utf8ToWide(dir + name)));
  }
  std::string caption, shown;
  FileCommandHost().ShowStatistics = [&](const std::string& c, const std::string& text) {
    caption = c;
    shown = text;
  };
  // The rich text has 10 words in 7 sentences (one in the note), 6 paragraphs (the row end does
  // not count) on 6 lines, a footnote, a picture and a table.
  struct Case {
    std::vector<TDoc*> docs;
    std::string text;
  } cases[] = {
      {{docs[0], docs[2]},
       "Pages: 2\rWords: 13\rSentences: 8\rChar. (without spaces): 50\rChar. (with spaces): 56\rParagraphs: 7\r"
       "Lines: 7\rFootnotes: 1\rEndnotes: 0\rTables: 1\rPictures: 1\r\r\rFile size: " +
           std::to_string(rich.size() + 18) + " bytes\rFormat: Rich Text Format (1), Plain Text (1)"},
      {{docs[0], docs[1]},
       "Pages: 2\rWords: 20\rSentences: 14\rChar. (without spaces): 70\rChar. (with spaces): 78\rParagraphs: 12\r"
       "Lines: 12\rFootnotes: 2\rEndnotes: 0\rTables: 2\rPictures: 2\r\r\rFile size: " +
           std::to_string(rich.size() * 2) + " bytes\rFormat: Rich Text Format (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetSelectedDocuments(c.docs);
    Reset();
    shown.clear();
    ExecuteCommand(1426);
    EXPECT_EQ(caption, "Selected Documents Statistics");
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(sounds, TSounds{2160});
  }
}

TEST_F(FileCommands, CombineMakesOneNewDocumentAndKeepsLinksBetweenThem) {
  const std::string a = "{\\rtf1 Alpha {\\*\\bkmkstart mark}here{\\*\\bkmkend mark}\\par}";
  const std::string b =
      "{\\rtf1 Beta {\\field{\\*\\fldinst HYPERLINK \"a.rtf\" \\\\l \"mark\"}{\\fldrslt back}} "
      "{\\field{\\*\\fldinst HYPERLINK \"other.rtf\" \\\\l \"mark\"}{\\fldrslt away}}\\par}";
  WriteFileAtomic(dir + "a.rtf", a.data(), a.size());
  WriteFileAtomic(dir + "b.rtf", b.data(), b.size());
  ASSERT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(dir + "a.rtf"), 7, 0));
  ASSERT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(dir + "b.rtf"), 7, 0));
  ExecuteCommand(1420);
  ExecuteCommand(1425);
  ASSERT_EQ(OpenDocumentList().size(), 3u);
  TDoc* combined = GetActiveDoc();
  ASSERT_EQ(combined, OpenDocumentList().back());
  // Each document's text in list order, then the new document's own empty paragraph.
  std::vector<std::string> pars;
  for (int32_t p = 0; p < combined->ParCount(); ++p) {
    WideString text;
    combined->GetParDisplayText(p, text);
    pars.push_back(WideToUtf8(text));
  }
  EXPECT_EQ(pars, (std::vector<std::string>{"Alpha here", "Beta back away", ""}));
  // The link into a combined document names the bookmark alone; the other keeps its file.
  std::vector<std::string> codes;
  for (int32_t i = 0; i < combined->Fields->Count; ++i)
    if (TField* f = combined->Fields->Get<TField>(i); f->Kind == fkField && f->Type == ftHyperlink)
      codes.push_back(WideToUtf8(f->Code));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].find("a.rtf"), std::string::npos) << codes[0];
  EXPECT_NE(codes[0].find("mark"), std::string::npos) << codes[0];
  EXPECT_NE(codes[1].find("other.rtf"), std::string::npos) << codes[1];
  EXPECT_EQ(combined->History->Count, 0);
}

TEST_F(FileCommands, ProjectsCloseWithTheirQuestions) {
  Open("a.rtf");
  TDoc* b = Open("b.rtf");
  auto openProject = [&] {
    OpenDocProject() = std::make_unique<TDocProject>();
    OpenDocProject()->Path = Utf8ToWide(dir + "Work.qdpr");
  };
  // Cancel keeps everything.
  openProject();
  answers = {mrCancel};
  ExecuteCommand(1315);
  EXPECT_NE(OpenDocProject(), nullptr);
  EXPECT_EQ(Names().size(), 2u);
  // No, but a modified document's own close question refuses: project and documents stay.
  b->SetModified(true);
  closeAnswer = [](TDoc* d) { return !d->Modified; };
  Reset();
  answers = {mrNo};
  ExecuteCommand(1315);
  EXPECT_NE(OpenDocProject(), nullptr);
  EXPECT_EQ(Names().size(), 2u);
  // Agreed: the project and its documents close, none of them enters the recently closed list.
  closeAnswer = [](TDoc*) { return true; };
  RecentLists[3]->Clear();
  answers = {mrNo};
  ExecuteCommand(1315);
  EXPECT_EQ(OpenDocProject(), nullptr);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(RecentLists[3]->Count(), 0);
  // 1316 with Yes saves the project and leaves the documents open.
  Open("a.rtf");
  openProject();
  answers = {mrYes};
  ExecuteCommand(1316);
  EXPECT_EQ(OpenDocProject(), nullptr);
  EXPECT_EQ(Names(), TNames{"a.rtf"});
  EXPECT_EQ(ReadFileToString(dir + "Work.qdpr"), "*" + dir + "a.rtf");
  // 1311 proposes the new project's name and opens it.
  Choose({dir + "New.qdpr"});
  ExecuteCommand(1311);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().FileName, "New project.qdpr");
  ASSERT_NE(OpenDocProject(), nullptr);
  EXPECT_EQ(WideToUtf8(OpenDocProject()->Path), dir + "New.qdpr");
  // 1314 to the same path does nothing; to another path writes the project there.
  Choose({dir + "New.qdpr"});
  ExecuteCommand(1314);
  EXPECT_FALSE(SysFileExists(dir + "New.qdpr"));
  Choose({dir + "new.qdpr"});
  ExecuteCommand(1314);
  EXPECT_EQ(WideToUtf8(OpenDocProject()->Path), dir + "new.qdpr");
  EXPECT_TRUE(SysFileExists(dir + "new.qdpr"));
}

TEST_F(FileCommands, TheSelectionSavedAsAProject) {
  TDoc* a = Open("a.rtf");
  const std::string wide = dir + "\xc3\xa9t\xc3\xa9.rtf";
  Put("\xc3\xa9t\xc3\xa9.rtf");
  ASSERT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(wide), 7, 0));
  Open("c.rtf");
  SetActiveDoc(a);
  ExecuteCommand(1420);
  Choose({dir + "p.qdpr"});
  ExecuteCommand(1428);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().FileName, "New project.qdpr");
  // A byte-order mark for the path beyond ASCII, "*" before the active one, no final line end.
  EXPECT_EQ(ReadFileToString(dir + "p.qdpr"), "\xef\xbb\xbf*" + dir + "a.rtf\r\n" + wide + "\r\n" + dir + "c.rtf");
  // ASCII paths alone: no mark.
  GetDocDispatcher().CloseDoc(FindDocByPath(Utf8ToWide(wide)), true);
  ExecuteCommand(1420);
  Choose({dir + "q.qdpr"});
  ExecuteCommand(1428);
  const std::string plain = "*" + dir + "a.rtf\r\n" + dir + "c.rtf";
  EXPECT_EQ(ReadFileToString(dir + "q.qdpr"), plain);
  // The existing file may be replaced (Yes); a failed write then asks Retry or Cancel (error
  // writing), and Cancel leaves the old file whole.
  for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
    SCOPED_TRACE(int(op));
    WriteFileAtomic(dir + "q.qdpr", "old", 3);
    Reset();
    answers = {mrYes, mrCancel};
    Choose({dir + "q.qdpr"});
    {
      TFileFaultScope faults({{op, 1, ENOSPC}});
      ExecuteCommand(1428);
    }
    EXPECT_EQ(ReadFileToString(dir + "q.qdpr"), "old");
    EXPECT_EQ(messages.size(), 2u);
  }
  // No to the question: nothing is written.
  Reset();
  answers = {mrNo};
  Choose({dir + "q.qdpr"});
  ExecuteCommand(1428);
  EXPECT_EQ(ReadFileToString(dir + "q.qdpr"), "old");
  // Retry writes it.
  Reset();
  answers = {mrYes, mrRetry};
  Choose({dir + "q.qdpr"});
  {
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    ExecuteCommand(1428);
  }
  EXPECT_EQ(ReadFileToString(dir + "q.qdpr"), plain);
}

TEST_F(FileCommands, FavoritesTakeTheProjectOrTheDocument) {
  ExecuteCommand(100);
  OpenDocProject() = std::make_unique<TDocProject>();
  OpenDocProject()->Path = Utf8ToWide(dir + "Work.qdpr");
  // Cancel: nothing; No with a new document: refused.
  CommandManager()->LastParameterBlock = 0;
  answers = {mrCancel};
  ExecuteCommand(1260);
  EXPECT_EQ(messages.size(), 1u);
  answers = {mrNo};
  ExecuteCommand(1260);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], "The active document is newly created, and doesn't have a corresponding file on a disk yet. It cannot be added to Favorites.");
  EXPECT_EQ(CommandManager()->LastParameterBlock, 0);
  // Yes: the project goes to the only favourites folder.
  answers = {mrYes};
  ExecuteCommand(1260);
  EXPECT_EQ(CommandManager()->LastParameterBlock, 200000);
  // Its link lies in the favourites folder, named after the project's file.
  EXPECT_TRUE(SysFileExists(WideToUtf8(FavoritesFolder()) + "Work.desktop")) << WideToUtf8(FavoritesFolder());
}

}  // namespace
