// The save routine writing to files safely: failures injected at every call, a killed writer,
// a file-size limit, links, permissions, the lock of the kept-open file, and writes that must
// leave the document's state alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "document/Document.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Settings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "platform/ui/UiConsts.h"
#include "tests/files/ReadBytes.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/TestFolders.h"

namespace {

// A document of `pars` paragraphs of `length` letters (a different letter in each paragraph).
std::unique_ptr<TDoc> BigDoc(int32_t pars, int32_t length, char first = 'a') {
  // Each paragraph is written as one dump line. The letters wrap after 26 paragraphs, so with 'a'
  // paragraph 25 is all 'z' and paragraph 26 is all 'a' again.
  std::string dump;
  for (int32_t p = 0; p < pars; ++p)
    dump += "par " + std::to_string(p) + " \"" + std::string(static_cast<size_t>(length), static_cast<char>(first + p % 26)) +
            "\"{containerbreak}\n";
  return BuildDoc(dump);
}

// The plain text expected from saving BigDoc with the same arguments: the paragraphs joined by one
// LF, with none after the last. Its size is pars * length + pars - 1, so the two builders must
// keep the same letter rule.
std::string BigText(int32_t pars, int32_t length, char first = 'a') {
  std::string s;
  for (int32_t p = 0; p < pars; ++p) {
    if (p) s += "\n";
    s += std::string(static_cast<size_t>(length), static_cast<char>(first + p % 26));
  }
  return s;
}

// Gives each test its own scratch folder and scripted message boxes. A test sets `answers`, calls
// Save, then checks the result, the texts in `asked`, the file's bytes and the folder's entries.
class SaveTest : public ::testing::Test {
 protected:
  // Ends with a slash, so file names are appended directly.
  std::string root;
  // Grows with each box shown; a test that counts boxes over several rounds has to clear it
  // itself.
  std::vector<std::string> asked;
  std::vector<int> answers;  // taken from the front; Cancel when none is left
  void SetUp() override {
    char tmpl[] = "/tmp/zex-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      asked.push_back(text);
      // An unplanned box gets Cancel, so a save that keeps asking to retry comes to an end instead
      // of looping.
      if (answers.empty()) return static_cast<int>(mrCancel);
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  void TearDown() override {
    DisarmFileFaults();
    // The hook captured this fixture's address, so it must be gone before the fixture is
    // destroyed.
    SetMessageDlgHook(nullptr);
    SysRemoveTree(root);
  }
  // A new set for each call, because callers change Format, Flags or the target afterwards. With
  // these values the tests expect ASCII letters unchanged and a single LF between paragraphs.
  TDocSavingOptions TextOptions(TDoc& doc) {
    TDocSavingOptions o;
    o.Format = dfTxt;
    o.TextEncoding = 0;
    o.LineBreaks = 2;
    doc.SetRangeToMainPart(o.Range);
    return o;
  }
  // Saves as plain text (or in another format) to the document's file: "ok", "failed" or
  // "cancelled".
  std::string Save(TDoc& doc, uint8_t flags = 0, int32_t format = dfTxt) {
    TDocSavingOptions o = TextOptions(doc);
    o.Flags = flags;
    o.Format = format;
    try {
      // WriteFile returns true for failure. A box answered with Cancel arrives as EAbort instead;
      // any other exception leaves this method and fails the test.
      return doc.WriteFile(o) ? "failed" : "ok";
    } catch (const EAbort&) {
      return "cancelled";
    }
  }
  std::string Entries() { return SortedFolderEntries(root); }
};

// A clean save first counts the calls of each operation. Then every open, write, sync and rename
// call is made to fail in turn, with two error codes, once answered by Cancel and once by Retry.
TEST_F(SaveTest, AFailureAtAnyCallKeepsTheOldFileAndRetryFinishes) {
  // Five output buffers and more, written by writers that stream their output (plain text) and
  // by those that build their file in memory first (Word binary).
  auto doc = BigDoc(40, 9000);
  const struct {
    int32_t Format;
    const char* Name;
  } formats[] = {{dfTxt, "doc.txt"}, {dfDoc, "doc.doc"}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.Name);
    // Removes the other format's file too, since the folder check at the end of each round expects
    // a single name.
    for (const auto& other : formats) unlink((root + other.Name).c_str());
    const std::string oldText = "the old file";
    const std::string path = root + format.Name;
    // Lets go of the file kept open for the previous format before the document gets another name.
    doc->FileHandle.reset();
    doc->FileName = Utf8ToWide(path);
    int counts[foOpCount];
    {
      // A scope without faults makes nothing fail and just counts the calls; the counts are the
      // upper bounds of the loop over n below.
      TFileFaultScope faults;
      ASSERT_EQ(Save(*doc, 0, format.Format), "ok");
      for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
    }
    const std::string newText = ReadBytes(path);
    if (format.Format == dfTxt) {
      ASSERT_EQ(newText, BigText(40, 9000));
    }
    // The text is 40 * 9000 + 39 = 360039 bytes. Several writes are needed so that failures also
    // strike in the middle of the output, not just at its start.
    EXPECT_GE(counts[foWrite], 5);
    for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
      for (int n = 1; n <= counts[op]; ++n) {
        for (int err : {ENOSPC, EIO}) {
          for (bool retry : {false, true}) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n << " errno " << err << " retry " << retry);
            // A successful retry leaves the new file open. Without this reset the Cancel rounds
            // would still find a handle in the check below.
            doc->FileHandle.reset();
            // Done before the faults are armed, so that its own file calls neither use up n nor
            // fail.
            WriteFileAtomic(path, oldText.data(), oldText.size());
            // A successful retry clears the flag, so it is set again for each round.
            doc->SetModified(true);
            asked.clear();
            answers = {retry ? int(mrRetry) : int(mrCancel)};
            {
              // The fault strikes one call, so the retried save gets through. Fired() proves that
              // call n was really reached.
              TFileFaultScope faults({{op, n, err}});
              EXPECT_EQ(Save(*doc, 0, format.Format), retry ? "ok" : "cancelled");
              EXPECT_EQ(faults.Fired(), 1);
            }
            ASSERT_EQ(asked.size(), 1u);
            // Only a failed open reports that the file cannot be created; failed writes, syncs and
            // renames share the other text.
            EXPECT_NE(asked[0].find(op == foOpen ? "Cannot create file \"" + path + "\"" : "Error writing file \"" + path + "\""),
                      std::string::npos)
                << asked[0];
            // A Word file records when it was saved: a retry a second later differs in those bytes only.
            const std::string now = ReadBytes(path);
            if (!retry || format.Format == dfTxt)
              EXPECT_TRUE(now == (retry ? newText : oldText));
            else
              EXPECT_TRUE(now.size() == newText.size() && now != oldText);
            EXPECT_EQ(doc->Modified != 0, !retry);
            EXPECT_EQ(doc->FileHandle != nullptr, retry);
            // Neither outcome may leave a temporary file beside the document.
            EXPECT_EQ(Entries(), std::string(format.Name) + " ");
          }
        }
      }
    }
  }
}

TEST_F(SaveTest, AKilledWriterLeavesTheOldOrTheNewFile) {
  // 21 MB of text; the child saves, the parent kills it at a random moment.
  auto doc = BigDoc(21, 1000000);
  const std::string path = root + "big.txt";
  const std::string oldText = BigText(3, 1000, 'x');
  doc->FileName = Utf8ToWide(path);
  // The child works on its own copy of the document, so the parent's stays unchanged for the next
  // round. It leaves through _exit, so it never runs the rest of the test or the fixture's
  // TearDown, which would delete the folder.
  auto saveInChild = [&]() -> pid_t {
    pid_t child = fork();
    if (child == 0) {
      // Cancel raises an exception, which is swallowed below with `failed` still true, so the
      // child ends with code 1.
      SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return static_cast<int>(mrCancel); });
      bool failed = true;
      try {
        failed = doc->WriteFile(TextOptions(*doc));
      } catch (...) {
      }
      _exit(failed ? 1 : 0);
    }
    return child;
  };
  WriteFileAtomic(path, oldText.data(), oldText.size());
  // How long a whole save takes.
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t child = saveInChild();
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string newText = ReadBytes(path);
  // 21 paragraphs of 1000000 letters and the 20 LFs between them.
  ASSERT_EQ(newText.size(), 21u * 1000000 + 20);
  // The nanosecond difference may be negative and still adds up: from 1.9 s to 3.1 s gives 2000000
  // - 800000 = 1200000.
  const int64_t micros = (t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) / 1000;
  // The seed is fixed, but the delays also depend on the time measured above, so the moments of
  // the kills differ between runs.
  std::mt19937 random(12345);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 20; ++round) {
    WriteFileAtomic(path, oldText.data(), oldText.size());
    child = saveInChild();
    ASSERT_GT(child, 0);
    // A delay from 0 to the whole measured time, both included; the + 1 also keeps the divisor
    // from being zero.
    usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(micros + 1)));
    // A child that has already finished stays a zombie until waitpid, so its process number is
    // still its own and the signal does no harm.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    std::string now = ReadBytes(path);
    if (now == oldText) {
      ++sawOld;
    } else {
      // Anything but the complete new text, such as a shortened file, fails here.
      ASSERT_TRUE(now == newText) << "round " << round << ": " << now.size() << " bytes";
      ++sawNew;
    }
  }
  EXPECT_EQ(sawOld + sawNew, 20);
  // The next save removes what the killed writers left.
  ASSERT_EQ(Save(*BigDoc(1, 10)), "failed");  // a document without a name writes nothing
  auto small = BigDoc(1, 10);
  small->FileName = Utf8ToWide(path);
  ASSERT_EQ(Save(*small), "ok");
  EXPECT_EQ(Entries(), "big.txt ");
}

// The text has 400003 bytes and the limit is 150000, so the write fails partway. The limit is set
// in a child because it would otherwise hold for the rest of the test run.
TEST_F(SaveTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  auto doc = BigDoc(4, 100000);
  const std::string path = root + "limited.txt";
  const std::string oldText = "old";
  WriteFileAtomic(path, oldText.data(), oldText.size());
  doc->FileName = Utf8ToWide(path);
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process; when it is ignored, the write past the limit
    // returns an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{150000, 150000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string seen;
    // The child's memory is not visible to the parent, so the box texts are collected here and
    // sent through the pipe.
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
      seen += text + "\n";
      return static_cast<int>(mrCancel);
    });
    try {
      doc->WriteFile(TextOptions(*doc));
      // Reached only when WriteFile returns instead of throwing, so the parent can tell the two
      // apart.
      seen += "<no failure>";
    } catch (const EAbort&) {
    }
    (void)!write(pipeFd[1], seen.data(), seen.size());
    _exit(0);
  }
  // While the parent holds its own write end, read would never report the end of the data.
  close(pipeFd[1]);
  std::string seen;
  char buf[4096];
  // Read to the end before waiting, so the child cannot block on a full pipe while the parent
  // waits for it.
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  close(pipeFd[0]);
  waitpid(child, nullptr, 0);
  EXPECT_NE(seen.find("Error writing file \"" + path + "\"."), std::string::npos) << seen;
  EXPECT_EQ(seen.find("<no failure>"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), oldText);
  EXPECT_EQ(Entries(), "limited.txt ");
}

TEST_F(SaveTest, LinksPermissionsShorterContentAndTheLock) {
  const std::string real = root + "real.txt";
  // 10001 bytes, replaced by 3 below: any remainder of the old content would show.
  const std::string longText = BigText(2, 5000);
  WriteFileAtomic(real, longText.data(), longText.size());
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // The target is relative to the link's folder, so the save has to resolve it from there.
  ASSERT_EQ(symlink("real.txt", (root + "link.txt").c_str()), 0);
  auto doc = BigDoc(1, 3);
  doc->FileName = Utf8ToWide(root + "link.txt");
  ASSERT_EQ(Save(*doc), "ok");
  // The link stays a link, the file has only the new bytes and its old permission bits.
  EXPECT_EQ(SysEntryKindOf(root + "link.txt"), TSysEntryKind::Link);
  EXPECT_EQ(ReadBytes(real), "aaa");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The kept-open file is the new one, and another process cannot take it for writing.
  ASSERT_TRUE(doc->FileHandle);
  TFileIdentity now;
  // The open handle, the remembered identity and the inode found by path must all agree; a handle
  // to the replaced file would differ.
  ASSERT_TRUE(FileIdentityOf(doc->FileHandle->Handle(), now));
  EXPECT_EQ(now, doc->SavedFileIdentity);
  EXPECT_EQ(doc->SavedFileIdentity.Inode, static_cast<uint64_t>(st.st_ino));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      // Opens the file anew instead of using the inherited handle, so it meets the parent's lock.
      // Code 7 means refused as busy, 0 that it was opened, 1 another error.
      TFileStream f(real, fmOpenReadWrite | fmShareDenyWrite);
      _exit(0);
    } catch (const EFOpenError& e) {
      _exit(e.ErrorCode == EBUSY ? 7 : 1);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  EXPECT_EQ(Entries(), "link.txt real.txt ");
}

TEST_F(SaveTest, AFolderThatTakesNoFileAsksToRetry) {
  auto doc = BigDoc(1, 3);
  const std::string path = root + "new.txt";
  doc->FileName = Utf8ToWide(path);
  doc->SetModified(true);
  {
    // Denied twice: Retry, then Cancel.
    TFileFaultScope faults({{foOpen, 1, EACCES, false, 0, true}});
    answers = {mrRetry, mrCancel};
    EXPECT_EQ(Save(*doc), "cancelled");
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("Cannot create file \"" + path + "\"."), std::string::npos);
  EXPECT_FALSE(SysPathExists(path));
  EXPECT_TRUE(doc->Modified);
  EXPECT_EQ(Entries(), "");
  {
    // Only the first open fails here, so one Retry is enough.
    TFileFaultScope faults({{foOpen, 1, EACCES}});
    answers = {mrRetry};
    EXPECT_EQ(Save(*doc), "ok");
  }
  EXPECT_EQ(ReadBytes(path), "aaa");
  EXPECT_FALSE(doc->Modified);
}

TEST_F(SaveTest, MemoryWritesAndCopiesLeaveTheDocumentAlone) {
  // The field markers around the text must not appear in the plain text output, which is just
  // "abc".
  auto doc = BuildDoc("par 0 {field< #0 kind 1 \"b\"}\"abc\"{field> #0 kind 1}{containerbreak}", true);
  const std::string path = root + "doc.txt";
  WriteFileAtomic(path, "old", 3);
  doc->FileName = Utf8ToWide(path);
  doc->FileHandle = std::make_unique<TFileStream>(path, fmOpenReadWrite | fmShareDenyWrite);
  // Differs from the plain text written below, so a write that wrongly took over its format would
  // show.
  doc->Format = dfRtf;
  doc->SetModified(true);
  // An arbitrary marker: it has to survive the memory write, the copy and the failed write, and a
  // real save must replace it.
  doc->FieldValues.SavedAt = 1234.5;
  int32_t history = doc->History ? doc->History->Count : 0;
  int32_t savePoint = doc->SavePoint;
  // Kept for comparison only; the document still owns the stream.
  TFileStream* handle = doc->FileHandle.get();
  // The recent lists are global and may hold entries of earlier tests or not exist yet; emptied, a
  // count of 0 means that nothing was added.
  if (!RecentLists[2]) RecentLists[2] = std::make_unique<TFileList>(TFileList::flkFiles);
  RecentLists[2]->Clear();

  TMemory m;
  TDocSavingOptions o = TextOptions(*doc);
  o.ToMemory = 1;
  o.Target = &m;
  EXPECT_FALSE(doc->WriteFile(o));
  // The memory write ends with an LF, while the file written from the same range below does not.
  EXPECT_EQ(m.AsStringView(), "abc\n");
  // A copy under another name, as the save commands write it.
  doc->FileName = Utf8ToWide(root + "copy.txt");
  EXPECT_EQ(Save(*doc, sfCopy), "ok");
  doc->FileName = Utf8ToWide(path);
  EXPECT_EQ(ReadBytes(root + "copy.txt"), "abc");

  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(doc->FileHandle.get(), handle);
  EXPECT_TRUE(doc->Modified);
  EXPECT_EQ(doc->Format, dfRtf);
  EXPECT_EQ(doc->FieldValues.SavedAt, 1234.5);
  EXPECT_EQ(doc->History ? doc->History->Count : 0, history);
  EXPECT_EQ(doc->SavePoint, savePoint);
  EXPECT_EQ(RecentLists[2]->Count(), 0);
  // A failed write leaves it alone too: the disk is full.
  TDocSavingOptions rtf = TextOptions(*doc);
  rtf.Format = dfRtf;
  {
    // No answers are scripted, so the error box gets Cancel. Either a true result or an exception
    // counts as failure below.
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    bool failed = false;
    try {
      failed = doc->WriteFile(rtf);
    } catch (const std::exception&) {
      failed = true;  // reported, then the quiet abort
    }
    EXPECT_TRUE(failed);
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_TRUE(doc->Modified);
  EXPECT_EQ(doc->FieldValues.SavedAt, 1234.5);
  EXPECT_EQ(Entries(), "copy.txt doc.txt ");
  // A real save takes the format, clears the modified flag and lists the file.
  EXPECT_EQ(Save(*doc), "ok");
  EXPECT_EQ(doc->Format, dfTxt);
  EXPECT_FALSE(doc->Modified);
  EXPECT_NE(doc->FieldValues.SavedAt, 1234.5);
  ASSERT_GE(RecentLists[2]->Count(), 1);
  EXPECT_EQ(RecentLists[2]->Get(0), Utf8ToWide(path));
}

}  // namespace
