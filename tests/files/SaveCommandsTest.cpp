// The save commands in a scratch home: failures injected at every write of Save, Save As, Save
// Copy As, Save Selection As and the safe copy; a file changed by another program before Save;
// and the commands' questions, dialogs and results.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/SafeCopies.h"
#include "files/SaveCommands.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/SaveTestSupport.h"
#include "tests/support/TestFolders.h"

namespace {

class SaveCommands : public TSaveCommandsTest {};

// A command under test: runs it on the document with the target it writes.
struct TCommandCase {
  const char* Name;
  // The result code of a failure to create the new file, then of any later failure.
  int32_t CreateFailure;
  std::function<int32_t(SaveCommands& t, TDoc& doc, const std::string& target)> Run;
};

}  // namespace

TEST_F(SaveCommands, AFailureAtAnyWriteKeepsTheOldFileAndTheDocumentModified) {
  const std::vector<TCommandCase> cases = {
      {"save in place", srCancelled, [](SaveCommands&, TDoc& doc, const std::string&) { return doc.Save(); }},
      {"save as over an existing file", srNotCreated,
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfRtf);
         t.answers = {mrYes};  // the target may be replaced
         return doc.SaveAs(WideString(), true);
       }},
      {"save copy as", srNotCreated,
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfRtf);
         t.answers = {mrYes};  // the target may be replaced
         return doc.SaveCopyAs();
       }},
      {"save selection as", srCancelled,
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfRtf);
         t.answers = {mrYes};  // the target may be replaced
         doc.Selection->SetSingleRange(TextPos(0, 0), TextPos(0, 3));
         return doc.SaveSelectionAs();
       }},
  };
  for (const TCommandCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string own = Put("doc.rtf", "{\\rtf1 the old document\\par}");
    const bool inPlace = std::string(c.Name) == "save in place";
    const std::string target = inPlace ? own : Put("target.rtf", "{\\rtf1 the user's other file\\par}");
    const std::string oldTarget = ReadBytes(target);
    int counts[foOpCount];
    {
      auto doc = Load(own);
      ASSERT_TRUE(doc);
      Edit(*doc);
      TFileFaultScope faults;
      ASSERT_EQ(c.Run(*this, *doc, target), srSaved) << (messages.empty() ? "" : messages[0]);
      for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
      ASSERT_NE(ReadBytes(target), oldTarget);
    }
    for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
      for (int n = 1; n <= counts[op]; ++n) {
        SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n);
        Put("doc.rtf", "{\\rtf1 the old document\\par}");
        if (!inPlace) Put("target.rtf", "{\\rtf1 the user's other file\\par}");
        const std::string before = Entries();
        auto doc = Load(own);
        ASSERT_TRUE(doc);
        Edit(*doc);
        messages.clear();
        int32_t result;
        {
          TFileFaultScope faults({{op, n, ENOSPC}});
          result = c.Run(*this, *doc, target);
          if (faults.Fired() == 0) continue;  // a call that only a successful run makes
        }
        EXPECT_EQ(ReadBytes(target), oldTarget);
        EXPECT_EQ(Entries(), before);
        EXPECT_TRUE(doc->Modified);
        // The question before the target is replaced may come first.
        const bool createFailed =
            op == foOpen && std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
              return m.rfind("Cannot create file", 0) == 0;
            });
        EXPECT_EQ(result, createFailed ? c.CreateFailure : srCancelled);
      }
    }
  }
}

TEST_F(SaveCommands, AFailedSafeCopyKeepsThePreviousOne) {
  const std::string own = Put("doc.rtf", "{\\rtf1 saved text\\par}");
  auto doc = Load(own);
  ASSERT_TRUE(doc);
  Edit(*doc, u"first edit ");
  doc->SafeCopyDue = 1;
  int counts[foOpCount];
  {
    TFileFaultScope faults;
    doc->WriteSafeCopy();
    for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
  }
  ASSERT_TRUE(doc->HasSafeCopy);
  const std::string copy = WideToUtf8(doc->SafeCopyName);
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string first = ReadBytes(copy);
  EXPECT_NE(first.find("first edit"), std::string::npos);
  const std::string tempEntries = SortedFolderEntries(WideToUtf8(GetTempFolder()));
  for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
    for (int n = 1; n <= counts[op]; ++n) {
      SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n);
      Edit(*doc, u"x");
      doc->SafeCopyDue = 1;
      {
        TFileFaultScope faults({{op, n, EIO}});
        doc->WriteSafeCopy();
        if (faults.Fired() == 0) continue;
      }
      EXPECT_TRUE(doc->HasSafeCopy);
      EXPECT_EQ(SortedFolderEntries(WideToUtf8(GetTempFolder())), tempEntries);
      // The last open is the one that holds the complete new copy open afterwards.
      if (op == foOpen && n == counts[foOpen]) {
        EXPECT_NE(ReadBytes(copy), first);
        first = ReadBytes(copy);
      } else {
        EXPECT_EQ(ReadBytes(copy), first);
      }
    }
  }
  // The next one that works replaces it; a save then removes it.
  doc->SafeCopyDue = 1;
  doc->WriteSafeCopy();
  EXPECT_NE(ReadBytes(copy), first);
  ASSERT_EQ(doc->Save(), srSaved);
  EXPECT_FALSE(doc->HasSafeCopy);
  EXPECT_NE(stat(copy.c_str(), &st), 0);
}

TEST_F(SaveCommands, TheFirstSafeCopyFailingLeavesNone) {
  auto doc = Load(Put("doc.rtf", "{\\rtf1 saved\\par}"));
  ASSERT_TRUE(doc);
  Edit(*doc);
  doc->SafeCopyDue = 1;
  const std::string tempEntries = SortedFolderEntries(WideToUtf8(GetTempFolder()));
  {
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    doc->WriteSafeCopy();
  }
  EXPECT_FALSE(doc->HasSafeCopy);
  EXPECT_TRUE(doc->SafeCopyName.empty());
  EXPECT_EQ(SortedFolderEntries(WideToUtf8(GetTempFolder())), tempEntries);
  // Nothing is due, nothing unsaved: nothing written.
  doc->SafeCopyDue = 0;
  doc->WriteSafeCopy();
  EXPECT_FALSE(doc->HasSafeCopy);
}

TEST_F(SaveCommands, SafeCopiesFollowTheFakeClock) {
  LoadSaveOptions.AutoSave = 2;
  uint64_t tick = 1000000;
  SetFakeTick(&tick);
  auto doc = Load(Put("doc.rtf", "{\\rtf1 saved\\par}"));
  ASSERT_TRUE(doc);
  RegisterOpenDoc(doc.get());
  SaveHousekeepingTick();  // the first tick starts the document's clock
  Edit(*doc);
  tick += 119000;
  SaveHousekeepingTick();
  EXPECT_FALSE(doc->HasSafeCopy);
  tick += 1000;
  SaveHousekeepingTick();
  EXPECT_TRUE(doc->HasSafeCopy);
  // Unchanged since: the next period writes nothing new.
  const std::string copy = WideToUtf8(doc->SafeCopyName);
  struct stat before, after;
  ASSERT_EQ(stat(copy.c_str(), &before), 0);
  tick += 120000;
  SaveHousekeepingTick();
  ASSERT_EQ(stat(copy.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  UnregisterOpenDoc(doc.get());
}

TEST_F(SaveCommands, AFileChangedByAnotherProgramAsksBeforeSave) {
  for (const char* change : {"rename over", "append"}) {
    for (int answer : {mrYes, mrNo, mrCancel}) {
      SCOPED_TRACE(testing::Message() << change << " answer " << answer);
      const std::string own = Put("doc.rtf", "{\\rtf1 ours\\par}");
      auto doc = Load(own);
      ASSERT_TRUE(doc);
      Edit(*doc, u"edited ");
      if (std::string(change) == "append") {
        FILE* f = fopen(own.c_str(), "ab");
        fputs("more", f);
        fclose(f);
      } else {
        Put("other.tmp", "{\\rtf1 theirs\\par}");
        ASSERT_EQ(rename((root + "other.tmp").c_str(), own.c_str()), 0);
      }
      const std::string theirs = ReadBytes(own);
      messages.clear();
      answers = {answer};
      const std::string elsewhere = root + "elsewhere.rtf";
      if (answer == mrNo) ChooseInDialog(elsewhere, dfRtf);
      const int32_t result = doc->Save();
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages[0].find("has been edited by another application"), std::string::npos);
      if (answer == mrYes) {
        EXPECT_EQ(result, srSaved);
        EXPECT_NE(ReadBytes(own).find("edited"), std::string::npos);
      } else {
        EXPECT_EQ(ReadBytes(own), theirs);
        EXPECT_EQ(result, answer == mrNo ? srSaved : srCancelled);
        EXPECT_EQ(doc->Modified != 0, answer == mrCancel);
        if (answer == mrNo) {
          EXPECT_NE(ReadBytes(elsewhere).find("edited"), std::string::npos);
        }
      }
      unlink(elsewhere.c_str());
    }
  }
  // A file nobody touched asks nothing, save after save.
  auto doc = Load(Put("quiet.rtf", "{\\rtf1 ours\\par}"));
  ASSERT_TRUE(doc);
  messages.clear();
  for (int i = 0; i < 2; ++i) {
    Edit(*doc);
    EXPECT_EQ(doc->Save(), srSaved);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SaveCommands, TheCommandsAskWhatTheyMust) {
  // A read-only document: the message, then Save As.
  {
    const std::string own = Put("ro.rtf", "{\\rtf1 ro\\par}");
    auto doc = Load(own, [](TDoc&) { DocOpenFlags() |= kDocOpenReadOnly; });
    DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenReadOnly);
    ASSERT_TRUE(doc);
    Edit(*doc);
    ChooseInDialog(root + "ro copy.rtf", dfRtf);
    messages.clear();
    EXPECT_EQ(doc->Save(), srSaved);
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Document \"" + own + "\" was opened as read-only.");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Save Document As");
    EXPECT_EQ(WideToUtf8(doc->FileName), root + "ro copy.rtf");
    EXPECT_FALSE(doc->IsReadOnly());
    EXPECT_EQ(ReadBytes(own), "{\\rtf1 ro\\par}");
  }
  // Working on a copy: while the other program holds the file, Save As; once it is free, the
  // question, and Yes saves under the same name.
  {
    const std::string own = Put("held.rtf", "{\\rtf1 held\\par}");
    auto doc = Load(own);
    ASSERT_TRUE(doc);
    doc->OpenedFromCopy = 1;
    doc->CloseFileHandle();
    Edit(*doc);
    {
      TFileStream other(own, fmOpenReadWrite | fmShareDenyWrite);
      messages.clear();
      titles.clear();
      EXPECT_EQ(doc->Save(), srCancelled);  // the dialog is cancelled
      ASSERT_GE(messages.size(), 1u);
      EXPECT_EQ(messages[0], "File \"" + own + "\" is used by another program.");
      EXPECT_EQ(titles.size(), 1u);
    }
    messages.clear();
    answers = {mrYes};
    EXPECT_EQ(doc->Save(), srSaved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("has been edited by another application"), std::string::npos);
    EXPECT_FALSE(doc->OpenedFromCopy);
    EXPECT_NE(ReadBytes(own).find("held"), std::string::npos);
  }
  // Another open document's name is refused and the dialog runs again.
  {
    auto other = Load(Put("other.rtf", "{\\rtf1 other\\par}"));
    auto doc = Load(Put("mine.rtf", "{\\rtf1 mine\\par}"));
    RegisterOpenDoc(other.get());
    RegisterOpenDoc(doc.get());
    Edit(*doc);
    ChooseInDialog(root + "other.rtf", dfRtf);
    ChooseInDialog(root + "mine2.rtf", dfRtf);
    messages.clear();
    titles.clear();
    answers = {mrYes};  // the existing file may be replaced, as far as the dialog knows
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
    EXPECT_EQ(titles.size(), 2u);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "File \"" + root + "other.rtf\" already exists.\r\rDo you want to replace it?");
    EXPECT_EQ(messages[1].rfind("You cannot overwrite open documents.", 0), 0u);
    EXPECT_EQ(ReadBytes(root + "other.rtf"), "{\\rtf1 other\\par}");
    UnregisterOpenDoc(other.get());
    UnregisterOpenDoc(doc.get());
  }
  // A cancelled password dialog cancels the save; the password stays.
  {
    auto doc = Load(Put("secret.rtf", "{\\rtf1 secret\\par}"));
    Edit(*doc);
    doc->Password = "unchanged";
    SetPasswordDialogHook([](bool, TSecretBytes&) { return false; });
    ChooseInDialog(root + "secret.cod", dfCod);
    EXPECT_EQ(doc->SaveAs(WideString(), true), srCancelled);
    SetPasswordDialogHook(nullptr);
    EXPECT_EQ(doc->Password, "unchanged");
    EXPECT_FALSE(FileExists(Utf8ToWide(root + "secret.cod")));
    EXPECT_TRUE(doc->Modified);
  }
  // A fixed default encoding asks nothing; without one the File Conversion dialog is asked.
  {
    auto doc = Load(Put("plain.rtf", "{\\rtf1 plain words\\par}"));
    int asked = 0;
    SetTextConvFormHook([&](TTextConvRequest& r) {
      ++asked;
      EXPECT_FALSE(r.Opening);
      EXPECT_NE(std::string(reinterpret_cast<const char*>(r.Preview), r.PreviewLength).find("plain words"), std::string::npos);
      r.Encoding = 2;
      return true;
    });
    LoadSaveOptions.TxtEncoding = 0;
    LoadSaveOptions.TxtLineEnd = 2;
    ChooseInDialog(root + "plain.txt", dfTxt);
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadBytes(root + "plain.txt"), "plain words");
    LoadSaveOptions.TxtEncoding = -1;
    ChooseInDialog(root + "plain16.txt", dfTxt);
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc->TextEncoding, 2);
    SetTextConvFormHook(nullptr);
  }
  // The properties dialog on the first save when the settings ask for it; Cancel cancels.
  {
    auto doc = Load(Put("props.rtf", "{\\rtf1 Quarterly report. More\\par}"));
    Edit(*doc);
    LoadSaveOptions.Flags |= 4;
    // The properties dialog runs on the headless host, answered by the driver's script.
    THeadlessDriver driver;
    driver.AddStep([](THeadlessDriver& d, TWindow*) {
      auto* title = dynamic_cast<TEdit*>(d.FindControl("TitleEdt"));
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(WideToUtf8(title->Text()), "new Quarterly report");
      d.ClickButton("Cancel");
    });
    ChooseInDialog(root + "props2.rtf", dfRtf);
    titles.clear();
    EXPECT_EQ(doc->SaveAs(WideString(), true), srCancelled);
    EXPECT_EQ(driver.ModalCount, 1);
    EXPECT_EQ(titles.size(), 0u);
    choices.clear();
    driver.AnswerWithButton("OK");
    doc->AskProperties = 1;
    EXPECT_EQ(doc->Save(), srSaved);  // the in-place save asks because the document says so
    EXPECT_EQ(driver.ModalCount, 2);
    EXPECT_EQ(doc->Save(), srSaved);  // once only
    EXPECT_EQ(driver.ModalCount, 2);
    LoadSaveOptions.Flags &= ~4u;
  }
  // Save As Template refuses a name outside the templates folder.
  {
    auto doc = Load(Put("t.rtf", "{\\rtf1 template text\\par}"));
    const std::string folder = WideToUtf8(TemplateFilePath());
    ChooseInDialog(root + "outside.rtf", dfRtf);
    ChooseInDialog(folder + "Letters/Mine.rtf", dfRtf);
    ASSERT_TRUE(ForceDirectories(Utf8ToWide(folder + "Letters/")));
    messages.clear();
    EXPECT_EQ(doc->SaveAsTemplate(), srSaved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Document templates should be stored under this folder", 0), 0u);
    EXPECT_FALSE(FileExists(Utf8ToWide(root + "outside.rtf")));
    EXPECT_NE(ReadBytes(folder + "Letters/Mine.rtf").find("template text"), std::string::npos);
    EXPECT_EQ(WideToUtf8(doc->FileName), root + "t.rtf");
  }
}

TEST_F(SaveCommands, RenameOptionMovesAnUnchangedFile) {
  std::vector<std::string> folders = {root + "moved/"};
  // /dev/shm is another file system here when it exists and differs from the scratch folder's.
  struct stat shm, here;
  if (stat("/dev/shm", &shm) == 0 && stat(root.c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
      access("/dev/shm", W_OK) == 0) {
    char tmpl[] = "/dev/shm/zex-rename-XXXXXX";
    if (mkdtemp(tmpl)) folders.push_back(std::string(tmpl) + "/");
  }
  ASSERT_TRUE(ForceDirectories(Utf8ToWide(folders[0])));
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string own = Put("tomove.rtf", "{\\rtf1 unchanged bytes\\par}");
    chmod(own.c_str(), 0640);
    auto doc = Load(own);
    ASSERT_TRUE(doc);
    RecentLists[2]->Clear();
    RecentLists[2]->AddToTop(Utf8ToWide(own));
    const std::string target = folder + "moved.rtf";
    ChooseInDialog(target, dfRtf, true);
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
    EXPECT_TRUE(offeredRename.back());
    EXPECT_FALSE(FileExists(Utf8ToWide(own)));
    EXPECT_EQ(ReadBytes(target), "{\\rtf1 unchanged bytes\\par}");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(WideToUtf8(doc->FileName), target);
    EXPECT_EQ(WideToUtf8((*RecentLists[2])[0]), target);
    EXPECT_EQ(RecentLists[2]->IndexOf(Utf8ToWide(own)), -1);
    EXPECT_TRUE(doc->FileHandle);
    // A changed document is written instead, and the old file goes only after that.
    Edit(*doc);
    ChooseInDialog(root + "renamed.rtf", dfRtf, true);
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
    EXPECT_FALSE(FileExists(Utf8ToWide(target)));
    EXPECT_NE(ReadBytes(root + "renamed.rtf").find("unchanged bytes"), std::string::npos);
    unlink((root + "renamed.rtf").c_str());
  }
  if (folders.size() > 1) SysRemoveTree(folders[1]);
}

TEST_F(SaveCommands, SaveSelectionAsWritesTheSelectedTextOnce) {
  // "alpha beta gamma" / "delta epsilon": ranges as the user may leave them (an end offset of -1
  // is the end of the paragraph).
  struct TRange {
    int32_t sp, so, ep, eo;
  };
  const struct {
    const char* what;
    std::vector<TRange> ranges;
    const char* text;
  } cases[] = {
      {"two ranges that touch", {{0, 0, 0, 6}, {0, 6, 0, 10}}, "alpha beta"},
      {"in reverse order", {{0, 6, 0, 16}, {0, 0, 0, 6}}, "alpha beta gamma"},
      {"overlapping", {{0, 2, 0, 8}, {0, 5, 0, 13}}, "pha beta ga"},
      {"one inside the other", {{0, 0, 0, 16}, {0, 6, 0, 10}}, "alpha beta gamma"},
      {"across a paragraph end, reversed", {{1, 0, 1, 5}, {0, 11, 0, -1}}, "gamma\r\ndelta"},
  };
  LoadSaveOptions.TxtEncoding = 0;
  LoadSaveOptions.TxtLineEnd = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = Load(Put("sel.rtf", "{\\rtf1 alpha beta gamma\\par delta epsilon\\par}"));
    ASSERT_TRUE(doc);
    doc->Selection->Reset();
    for (const TRange& r : c.ranges)
      doc->Selection->AddRange(TextPos(r.sp, r.so), TextPos(r.ep, r.eo < 0 ? doc->ParLength(r.ep) : r.eo));
    const std::string target = root + "part.txt";
    ChooseInDialog(target, dfTxt);
    messages.clear();
    EXPECT_EQ(doc->SaveSelectionAs(), srSaved) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(ReadBytes(target), c.text);
    EXPECT_EQ(WideToUtf8(doc->FileName), root + "sel.rtf");
    unlink(target.c_str());
  }
}

TEST_F(SaveCommands, APlainTextFileKeepsItsLineEndsThroughSave) {
  // A file that ends with a line end keeps it; one that does not gets none.
  const struct {
    const char* what;
    std::string bytes, saved;
  } cases[] = {
      {"LF", "one\ntwo\nthree", "new one\ntwo\nthree"},
      {"LF, ending in one", "one\ntwo\n", "new one\ntwo\n"},
      {"CR LF, ending in an empty line", "one\r\n\r\n", "new one\r\n\r\n"},
      {"a control character after the last line end", "one\n\x01", "new one\n"},
      {"LF with an empty line", "one\n\ntwo", "new one\n\ntwo"},
      {"CR LF", "one\r\ntwo\r\n\r\nthree", "new one\r\ntwo\r\n\r\nthree"},
      {"CR", "one\rtwo\rthree", "new one\rtwo\rthree"},
      {"LF CR", "one\n\rtwo", "new one\n\rtwo"},
      {"a mix: CR LF", "one\ntwo\r\nthree", "new one\r\ntwo\r\nthree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string own = Put("lines.txt", c.bytes);
    auto doc = Load(own);
    ASSERT_TRUE(doc);
    Edit(*doc);
    messages.clear();
    ASSERT_EQ(doc->Save(), srSaved) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(ReadBytes(own), c.saved);
  }
}

// A small PNG pasted at the document's start (its file outside the folder the test watches).
void InsertTestPicture(SaveCommands&, TDoc& doc) {
  const std::string png = "/tmp/zex-save-dot-" + std::to_string(getpid()) + ".png";
  {
    std::ofstream(png, std::ios::binary) << MakeTestPicture("png", 4, 4);
  }
  doc.SetCaret(0, 0, 0, 0);
  doc.InsertPictureFile(Utf8ToWide(png), 0);
  unlink(png.c_str());
}

// The same picture whose data file went away (its temporary copy deleted and closed).
void InsertPictureWithoutData(SaveCommands& t, TDoc& doc) {
  InsertTestPicture(t, doc);
  TShape* shape = doc.Graphics && doc.Graphics->Count > 0 ? doc.Graphics->Get<TShape>(0) : nullptr;
  ASSERT_TRUE(shape && shape->Picture && shape->Picture->HasData());
  ::close(shape->Picture->FileHandle);
  shape->Picture->FileHandle = -1;
}

// A save that a writer cannot do says so, naming the file and why; the old file stays and the
// document keeps its changes. A picture whose data cannot be read fails the save, and a selection
// that only a holder document could carry is refused instead of being dropped without a word.
TEST_F(SaveCommands, AFailedWriterIsReportedWithTheFileAndTheReason) {
  const char* const kSource = "{\\rtf1 alpha {\\*\\bkmkstart b}beta{\\*\\bkmkend b} gamma\\par}";
  const struct {
    const char* What;
    std::function<int32_t(SaveCommands& t, TDoc& doc, const std::string& target)> Run;
    const char* Target;
    const char* Reason;  // in the message
  } cases[] = {
      {"save as Word 97-2003 of a picture whose data file is gone",
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfDoc);
         InsertPictureWithoutData(t, doc);
         return doc.SaveAs(WideString(), true);
       },
       "out.doc", "Cannot open file"},
      {"save copy as Word 97-2003 of such a picture",
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfDoc);
         InsertPictureWithoutData(t, doc);
         return doc.SaveCopyAs();
       },
       "copy.doc", "Cannot open file"},
      {"an encrypted copy without a password",
       [](SaveCommands&, TDoc& doc, const std::string& target) {
         doc.Format = dfCod;
         doc.Password.clear();
         return doc.SaveToFile(Utf8ToWide(target), 0);
       },
       "locked.cod", "could not be written"},
      {"a selection of two separate ranges",
       [](SaveCommands& t, TDoc& doc, const std::string& target) {
         t.ChooseInDialog(target, dfRtf);
         doc.Selection->Reset();
         doc.Selection->AddRange(TextPos(0, 0), TextPos(0, 2));
         doc.Selection->AddRange(TextPos(0, 6), TextPos(0, 9));
         return doc.SaveSelectionAs();
       },
       "part.rtf", "cannot be saved on its own yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string own = Put("doc.rtf", kSource);
    auto doc = Load(own);
    ASSERT_TRUE(doc);
    Edit(*doc);
    const std::string before = Entries();
    messages.clear();
    const std::string target = root + c.Target;
    EXPECT_NE(c.Run(*this, *doc, target), srSaved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.Reason), std::string::npos) << messages[0];
    if (std::string(c.Reason) != "cannot be saved on its own yet") {
      EXPECT_NE(messages[0].find(target), std::string::npos) << messages[0];
    }
    EXPECT_FALSE(FileExists(Utf8ToWide(target)));
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadBytes(own), kSource);
    EXPECT_TRUE(doc->Modified);
    EXPECT_EQ(WideToUtf8(doc->FileName), own);
  }
}

// Rename of an unchanged document over an existing file: that file is backed up first, and a link
// at the target is followed as a written save follows it (the file it names gets the bytes, the
// link stays).
TEST_F(SaveCommands, RenameOverAFileBacksItUpAndFollowsALink) {
  LoadSaveOptions.Flags |= 0x10;
  LoadSaveOptions.Backup_MaxFiles = 9;
  LoadSaveOptions.BackupFolder = Utf8ToWide(root + "backups/");
  ASSERT_TRUE(ForceDirectories(Utf8ToWide(root + "real/")));
  const struct {
    const char* What;
    bool Link;
  } cases[] = {{"a plain file", false}, {"a link to a file elsewhere", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    SysRemoveTree(root + "backups");
    const std::string own = Put("unchanged.rtf", "{\\rtf1 unchanged bytes\\par}");
    const std::string real = Put("real/target.rtf", "{\\rtf1 the user's other file\\par}");
    std::string target = real;
    if (c.Link) {
      target = root + "link.rtf";
      unlink(target.c_str());
      ASSERT_EQ(symlink("real/target.rtf", target.c_str()), 0);
    }
    auto doc = Load(own);
    ASSERT_TRUE(doc);
    ChooseInDialog(target, dfRtf, true);
    messages.clear();
    answers = {mrYes};  // replace it
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(FileExists(Utf8ToWide(own)));
    EXPECT_EQ(ReadBytes(real), "{\\rtf1 unchanged bytes\\par}");
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.Link);
    EXPECT_EQ(WideToUtf8(doc->FileName), target);
    // The replaced file's bytes are in the backup folder.
    TStringList copies;
    CollectFiles(Utf8ToWide(root + "backups/"), WideString(), copies, 0);
    int withOldBytes = 0;
    for (int i = 0; i < copies.Count(); ++i)
      if (ReadBytes(WideToUtf8(copies[i])) == "{\\rtf1 the user's other file\\par}") ++withOldBytes;
    EXPECT_EQ(withOldBytes, 1);
  }
}

// The File Conversion dialog sees the whole of each range it is asked about: a selection over
// several paragraphs shows its later paragraphs too, so the encoding chosen can hold them.
TEST_F(SaveCommands, TheEncodingSampleHoldsEveryParagraphOfTheSelection) {
  auto doc = BuildPars({R"("first words")", R"("middle")", R"("last words")"});
  TPooledFragment ranges(AcquireFragmentWithRange(TextRange(0, 6, 2, 4)));
  std::string sample;
  SetTextConvFormHook([&](TTextConvRequest& r) {
    sample.assign(reinterpret_cast<const char*>(r.Preview), r.PreviewLength);
    return true;
  });
  const int32_t saved = LoadSaveOptions.TxtEncoding;
  LoadSaveOptions.TxtEncoding = -1;
  EXPECT_TRUE(ChooseTextEncoding(*doc, ranges.Get()));
  LoadSaveOptions.TxtEncoding = saved;
  SetTextConvFormHook(nullptr);
  EXPECT_EQ(sample, "words\r\nmiddle\r\nlast\r");
}

namespace {

enum TWritten { wrRtf, wrDoc, wrDocx };

// What a file holds, told by its first bytes.
int WrittenFormat(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.rfind("{\\rtf", 0) == 0) return wrRtf;
  if (bytes.rfind("PK\x03\x04", 0) == 0) return wrDocx;
  if (bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0) return wrDoc;
  return -1;
}

}  // namespace

// The type chosen in the save dialog and the name typed there agree: a known extension chooses the
// format, any other name gets the chosen type's extension.
TEST_F(SaveCommands, SaveAsWritesTheFormatTheNameTells) {
  const struct {
    const char* Typed;
    int32_t Type;
    const char* Written;
    int Holds;
    int32_t Format;
  } cases[] = {
      {"hello.docx", dfRtf, "hello.docx", wrDocx, dfDocx},
      {"hello.rtf", dfDocx, "hello.rtf", wrRtf, dfRtf},
      {"hello.DOC", dfRtf, "hello.DOC", wrDoc, dfDoc},
      {"hello", dfDocx, "hello.docx", wrDocx, dfDocx},
      {"hello v1.2", dfRtf, "hello v1.2.rtf", wrRtf, dfRtf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    auto doc = Load(Put("letter.rtf", "{\\rtf1 Dear reader\\par}"));
    ASSERT_TRUE(doc);
    Edit(*doc);
    ChooseInDialog(root + c.Typed, c.Type);
    messages.clear();
    EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(WideToUtf8(doc->FileName), root + c.Written);
    EXPECT_EQ(doc->Format, c.Format);
    EXPECT_EQ(WrittenFormat(root + c.Written), c.Holds);
    EXPECT_EQ(ReadBytes(root + "letter.rtf"), "{\\rtf1 Dear reader\\par}");
    doc.reset();
    unlink((root + c.Written).c_str());
  }
}

// Save As onto another existing file asks first: No shows the dialog again and Cancel there keeps
// the file as it was; Yes replaces it after its backup. The document's own file is not asked about.
TEST_F(SaveCommands, SaveAsAsksBeforeReplacingAnotherFileAndBacksItUp) {
  LoadSaveOptions.Flags |= 0x10;
  LoadSaveOptions.Backup_MaxFiles = 9;
  LoadSaveOptions.BackupFolder = Utf8ToWide(root + "backups/");
  const std::string theirs = "the user's other file";
  const std::string other = Put("other.docx", theirs);
  auto doc = Load(Put("letter.rtf", "{\\rtf1 Dear reader\\par}"));
  ASSERT_TRUE(doc);
  Edit(*doc);
  const std::string question = "File \"" + other + "\" already exists.\r\rDo you want to replace it?";

  ChooseInDialog(other, dfDocx);
  answers = {mrNo};
  messages.clear();
  titles.clear();
  EXPECT_EQ(doc->SaveAs(WideString(), true), srCancelled);
  EXPECT_EQ(messages, std::vector<std::string>{question});
  EXPECT_EQ(titles.size(), 2u);  // No: the dialog again, then Cancel there
  EXPECT_EQ(ReadBytes(other), theirs);
  EXPECT_TRUE(doc->Modified);

  // The name typed without its extension is the same file.
  ChooseInDialog(root + "other", dfDocx);
  answers = {mrYes};
  messages.clear();
  EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
  EXPECT_EQ(messages, std::vector<std::string>{question});
  EXPECT_EQ(WideToUtf8(doc->FileName), other);
  EXPECT_EQ(WrittenFormat(other), wrDocx);
  TStringList copies;
  CollectFiles(Utf8ToWide(root + "backups/"), WideString(), copies, 0);
  ASSERT_EQ(copies.Count(), 1);
  EXPECT_EQ(ReadBytes(WideToUtf8(copies[0])), theirs);
  EXPECT_EQ(FileNameOfPath(copies[0]).rfind(u"other ", 0), 0u);

  // Its own file again: no question.
  Edit(*doc);
  ChooseInDialog(other, dfDocx);
  messages.clear();
  EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
  EXPECT_TRUE(messages.empty()) << messages[0];
}

// An empty file is a new document of the format its name gives: what is typed into it is saved in
// place in that format and read back as such (it was saved as plain text under the document's
// name). A format that cannot be written sends Save to the dialog, as a file of that format does;
// a name of no document format stays plain text.
TEST_F(SaveCommands, AnEmptyFileIsSavedInTheFormatItsNameGives) {
  const struct {
    const char* Name;
    int32_t Format;
  } writable[] = {{"empty.docx", dfDocx}, {"empty.doc", dfDoc}, {"empty.rtf", dfRtf},
                  {"Upper.DOCX", dfDocx}, {"empty.txt", dfTxt}, {"no-extension", dfTxt}};
  for (const auto& c : writable) {
    SCOPED_TRACE(c.Name);
    const std::string path = Put(c.Name, "");
    {
      auto doc = Load(path);
      ASSERT_TRUE(doc);
      EXPECT_EQ(doc->Format, c.Format);
      EXPECT_FALSE(doc->IsReadOnly());
      Edit(*doc, u"typed words");
      messages.clear();
      ASSERT_EQ(doc->Save(), srSaved) << (messages.empty() ? "" : messages[0]);
      EXPECT_TRUE(titles.empty());
      EXPECT_EQ(WideToUtf8(doc->FileName), path);
    }
    auto back = Load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Format, c.Format);
    EXPECT_EQ(BodyText(*back), "typed words");
  }
  EXPECT_TRUE(messages.empty()) << messages[0];

  // An empty encrypted document asks for its password at the first save, and is encrypted.
  struct TRestore {
    TCodLimits limits = EncryptionManager().WriteLimits;
    ~TRestore() {
      SetPasswordDialogHook(nullptr);
      EncryptionManager().WriteLimits = limits;
    }
  } restore;
  EncryptionManager().WriteLimits = MinimumCodLimits();
  int asked = 0;
  SetPasswordDialogHook([&asked](bool, TSecretBytes& password) {
    ++asked;
    password = TSecretBytes("secret", 6);
    return true;
  });
  const std::string cod = Put("empty.cod", "");
  {
    auto doc = Load(cod);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Format, dfCod);
    EXPECT_EQ(asked, 0);
    Edit(*doc, u"typed words");
    ASSERT_EQ(doc->Save(), srSaved) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(asked, 1);
  }
  EXPECT_EQ(ReadBytes(cod).find("typed"), std::string::npos);
  auto back = Load(cod, [](TDoc& d) { SetDocPassword(d, EncryptionManager().EncryptPassword(TSecretBytes("secret", 6))); });
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Format, dfCod);
  EXPECT_EQ(BodyText(*back), "typed words");

  const struct {
    const char* Name;
    int32_t Format;
  } readOnly[] = {{"empty.odt", dfOdt}, {"empty.wri", dfWri}};
  for (const auto& c : readOnly) {
    SCOPED_TRACE(c.Name);
    const std::string path = Put(c.Name, "");
    auto doc = Load(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Format, c.Format);
    Edit(*doc, u"typed words");
    messages.clear();
    titles.clear();
    const std::string target = root + c.Name + ".rtf";
    ChooseInDialog(target, dfRtf);
    ASSERT_EQ(doc->Save(), srSaved) << (messages.empty() ? "" : messages[0]);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("doesn't support saving"), std::string::npos) << messages[0];
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(WrittenFormat(target), wrRtf);
  }
}
