// Killed writers and recovery: a child that saves, or writes a safe copy of, a document of 20 MB
// is killed at random moments (the file always holds the old or the new content, complete); a
// child that edits and writes a safe copy on the fake clock is killed, and the next start offers
// that one safe copy and restores the edit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SafeCopies.h"
#include "files/SaveCommands.h"
#include "files/Startup.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Strings.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/SaveTestSupport.h"

namespace {

class SaveRecovery : public TSaveCommandsTest {
 protected:
  uint32_t savedGeneral = 0;
  void SetUp() override {
    TSaveCommandsTest::SetUp();
    savedGeneral = GeneralOptions.Flags;
    GeneralOptions.Flags &= ~(1u << 24);  // no empty document at start-up
  }
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    TDocDispatcher& d = GetDocDispatcher();
    d.SafeCopies.clear();
    d.SafeCopyLocks.clear();
    d.OpenCounter = 0;
    GeneralOptions.Flags = savedGeneral;
    TSaveCommandsTest::TearDown();
  }
  // Runs work in a child that tells the parent through the pipe when to start counting, then
  // kills it after delayMs. Returns what the child sent.
  std::string KillDuring(const std::function<void(int out)>& work, int delayMs) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      work(fds[1]);
      for (;;) pause();
    }
    close(fds[1]);
    std::string sent;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') sent += c;
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    return sent;
  }
};

void Send(int out, const std::string& text) {
  const std::string line = text + "\n";
  if (write(out, line.data(), line.size()) < 0) _exit(3);
}

}  // namespace

TEST_F(SaveRecovery, KilledSavesLeaveTheOldOrTheNewFile) {
  std::string old;
  const std::string line(99, 'o');
  for (int i = 0; i < 205000; ++i) old += line + "\n";
  const std::string own = Put("big.txt", old);
  ASSERT_GE(old.size(), 20u * 1000 * 1000);
  // The save keeps the file's LF line ends, the final one too.
  const std::string written = "new " + old;
  std::mt19937 random(12345);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WriteFileAtomic(own, old.data(), old.size());
    const int delay = std::uniform_int_distribution<int>(0, 2500)(random);
    KillDuring(
        [&](int out) {
          auto doc = Load(own);
          if (!doc) _exit(2);
          Edit(*doc, u"new ");
          Send(out, "go");
          for (;;) {
            doc->SetModified(true);
            if (doc->Save() != srSaved) _exit(4);
          }
        },
        delay);
    const std::string now = ReadBytes(own);
    EXPECT_TRUE(now == old || now == written) << "size " << now.size();
  }
  // The safe copy of the same document: absent, or a whole copy of the size the child reported.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int delay = std::uniform_int_distribution<int>(0, 2500)(random);
    std::string copy;
    const std::string sent = KillDuring(
        [&](int out) {
          auto doc = Load(own);
          if (!doc) _exit(2);
          Edit(*doc, u"safe ");
          doc->SafeCopyDue = 1;
          doc->WriteSafeCopy();
          if (!doc->HasSafeCopy) _exit(5);
          struct stat st;
          if (stat(WideToUtf8(doc->SafeCopyName).c_str(), &st) != 0) _exit(6);
          Send(out, WideToUtf8(doc->SafeCopyName) + "\t" + std::to_string(st.st_size));
          for (;;) {
            doc->SafeCopyDue = 1;
            doc->WriteSafeCopy();
          }
        },
        delay);
    const size_t tab = sent.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string bytes = ReadBytes(sent.substr(0, tab));
    EXPECT_EQ(std::to_string(bytes.size()), sent.substr(tab + 1));
    EXPECT_EQ(bytes.back(), '}');
    unlink(sent.substr(0, tab).c_str());
  }
}

TEST_F(SaveRecovery, AKilledRunsSafeCopyIsRestoredAtTheNextStart) {
  const std::string own = Put("story.rtf", "{\\rtf1 saved words\\par}");
  LoadSaveOptions.AutoSave = 1;
  const std::string sent = KillDuring(
      [&](int out) {
        uint64_t tick = 1000000;
        SetFakeTick(&tick);
        auto doc = Load(own);
        if (!doc) _exit(2);
        RegisterOpenDoc(doc.get());
        SaveHousekeepingTick();
        Edit(*doc, u"unsaved edit ");
        tick += 60000;
        SaveHousekeepingTick();
        Send(out, doc->HasSafeCopy ? WideToUtf8(doc->SafeCopyName) : "none");
        for (;;) pause();  // killed with the document alive, as a crash leaves it
      },
      0);
  ASSERT_EQ(sent.rfind(WideToUtf8(GetTempFolder()), 0), 0u) << sent;
  TDocDispatcher& d = GetDocDispatcher();
  ASSERT_TRUE(d.CollectSafeCopies());
  ASSERT_EQ(d.SafeCopies.size(), 1u);
  answers = {mrYes};
  ResetCommandLine();
  d.ProcessStartup();
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  TDoc* doc = OpenDocumentList()[0];
  WideString text;
  TTextRange all;
  doc->SetRangeToMainPart(all);
  doc->GetText(all, 0, text);
  EXPECT_NE(WideToUtf8(text).find("unsaved edit saved words"), std::string::npos);
  ASSERT_TRUE(doc->HasSafeCopy);
  // Its next safe copy replaces the restored one under the same name.
  const std::string copy = WideToUtf8(doc->SafeCopyName);
  struct stat before, after;
  ASSERT_EQ(stat(copy.c_str(), &before), 0);
  Edit(*doc, u"more ");
  doc->SafeCopyDue = 1;
  doc->WriteSafeCopy();
  ASSERT_EQ(stat(copy.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_NE(ReadBytes(copy).find("more "), std::string::npos);
  // Saving under a name deletes it.
  ChooseInDialog(root + "recovered.rtf", dfRtf);
  EXPECT_EQ(doc->SaveAs(WideString(), true), srSaved);
  EXPECT_FALSE(doc->HasSafeCopy);
  EXPECT_NE(stat(copy.c_str(), &after), 0);
  const std::string recovered = ReadBytes(root + "recovered.rtf");
  EXPECT_NE(recovered.find("more "), std::string::npos);
  EXPECT_NE(recovered.find("saved words"), std::string::npos);
}
