// Files written safely (TAtomicFileStream): links stay links, the old file's permissions stay,
// a failure at any call leaves the old file and no new one, and leftovers of dead writers go.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "tests/support/TestFolders.h"

namespace {

// Runs atomic saves on real files in a fresh /tmp folder and compares both the file contents and
// the folder's sorted listing, so a temporary file left behind shows up as an extra name. The
// plain saves go through WriteFileAtomic. TAtomicFileStream is used where a test must stop between
// writing and Commit, and TAtomicWriteBatch where several files are saved together. Failures are
// injected with TFileFaultScope, and TearDown disarms them before it deletes the folder.
class AtomicFileTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-atomic-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why the template is a local
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
  }
  void TearDown() override {
    DisarmFileFaults();
    SysRemoveTree(root);
  }
  // Each name is followed by a space, the last one too, so the expected strings end in a space.
  std::string Entries() { return SortedFolderEntries(root); }
};

TEST_F(AtomicFileTest, LinksStayLinksAndPermissionsStay) {
  SysMakeFolder(root + "real");
  WriteFileAtomic(root + "real/doc.txt", "old", 3);
  // 0604 is neither what a umask of 022 gives (0644) nor a private 0600, so finding it again shows
  // the bits came from the old file.
  ASSERT_EQ(chmod((root + "real/doc.txt").c_str(), 0604), 0);
  // A relative link to a link to the file.
  ASSERT_EQ(symlink("real/doc.txt", (root + "hop").c_str()), 0);
  ASSERT_EQ(symlink((root + "hop").c_str(), (root + "link").c_str()), 0);
  WriteFileAtomic(root + "link", "new!", 4);
  EXPECT_EQ(SysEntryKindOf(root + "link"), TSysEntryKind::Link);
  EXPECT_EQ(SysEntryKindOf(root + "hop"), TSysEntryKind::Link);
  EXPECT_EQ(ReadFileToString(root + "real/doc.txt"), "new!");
  struct stat st;
  ASSERT_EQ(stat((root + "real/doc.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A new file: 0666 less the umask.
  mode_t mask = umask(022);
  WriteFileAtomic(root + "fresh", "x", 1);
  // The mask belongs to the whole process, so it is put back before the ASSERT below can leave the
  // test.
  umask(mask);
  ASSERT_EQ(stat((root + "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // A dangling link gets its file; a cycle and a folder are refused.
  ASSERT_EQ(symlink("real/later.txt", (root + "dangling").c_str()), 0);
  WriteFileAtomic(root + "dangling", "y", 1);
  EXPECT_EQ(ReadFileToString(root + "real/later.txt"), "y");
  ASSERT_EQ(symlink("loop2", (root + "loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (root + "loop2").c_str()), 0);
  EXPECT_THROW(WriteFileAtomic(root + "loop1", "z", 1), EFCreateError);
  EXPECT_THROW(WriteFileAtomic(root + "real", "z", 1), EFCreateError);
  // The listing does not go into "real", so later.txt is absent here. The two refused saves added
  // no name.
  EXPECT_EQ(Entries(), "dangling fresh hop link loop1 loop2 real ");
}

TEST_F(AtomicFileTest, AFailureAtAnyCallLeavesTheOldFileAndNoNewOne) {
  std::string big(300000, 'n');
  WriteFileAtomic(root + "doc", "old", 3);
  int counts[foOpCount];
  {
    // A scope without faults only counts: this dry run tells how many calls of each kind one save
    // makes, and the loops below fail them one by one.
    TFileFaultScope faults;
    WriteFileAtomic(root + "doc", big.data(), big.size());
    for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
  }
  // The dry run left the big content in place; the checks below need "old" as the file to be
  // preserved.
  WriteFileAtomic(root + "doc", "old", 3);
  for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
    // With a count of 0 the inner loop would not run and the test would pass without trying that
    // call.
    ASSERT_GT(counts[op], 0);
    for (int n = 1; n <= counts[op]; ++n) {
      for (int err : {ENOSPC, EIO}) {
        SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n << " errno " << err);
        TFileFaultScope faults({{op, n, err}});
        try {
          WriteFileAtomic(root + "doc", big.data(), big.size());
          ADD_FAILURE() << "no failure";
        } catch (const EInOutError& e) {
          // The code must be that of the call that failed, not of a later call made while cleaning
          // up.
          EXPECT_EQ(e.ErrorCode, err);
        }
        // The read and the listing below use files as well, so the faults go off before them.
        DisarmFileFaults();
        EXPECT_EQ(ReadFileToString(root + "doc"), "old");
        EXPECT_EQ(Entries(), "doc ");
      }
    }
  }
}

TEST_F(AtomicFileTest, TheCommittedFileKeepsItsLockAndIdentity) {
  WriteFileAtomic(root + "doc", "old content", 11);
  std::unique_ptr<TFileStream> kept;
  TFileIdentity id;
  {
    TAtomicFileStream f(root + "doc");
    EXPECT_TRUE(f.WriteAll("new", 3));
    // Until the commit a second writer is held off the new file only; the old one is free.
    EXPECT_NO_THROW(TFileStream(root + "doc", fmOpenReadWrite | fmShareDenyWrite));
    f.Commit();
    // Identity is read after Commit and before TakeFile gives the file away. It is compared below
    // with one taken afresh from the kept handle.
    id = f.Identity();
    // Ownership moves to kept, so the handle and its lock outlive f, which ends with this block.
    kept = f.TakeFile();
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->FileName(), root + "doc");
  TFileIdentity now;
  ASSERT_TRUE(FileIdentityOf(kept->Handle(), now));
  EXPECT_EQ(now, id);
  EXPECT_EQ(id.Size, 3);
  try {
    TFileStream other(root + "doc", fmOpenReadWrite | fmShareDenyWrite);
    ADD_FAILURE() << "a second writer got the file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.ErrorCode, EBUSY);
  }
  char buf[3];
  // There is no seek before this read, so the file handed over must be readable and stand at its
  // start, although three bytes were just written through it.
  EXPECT_EQ(kept->Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "new");
  EXPECT_EQ(Entries(), "doc ");
}

TEST_F(AtomicFileTest, LeftoversOfDeadWritersGoWithTheNextSave) {
  WriteFileAtomic(root + "doc.rtf", "old", 3);
  // A live writer in another process, and one that is killed.
  int ready[2];
  // The child sends one byte through this pipe once its new file exists.
  ASSERT_EQ(pipe(ready), 0);
  pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    TAtomicFileStream f(root + "doc.rtf");
    f.WriteAll("live", 4);
    (void)!write(ready[1], "x", 1);
    // The child sleeps with its stream open until SIGKILL. No destructor runs then, so its new
    // file stays behind as after a crash.
    pause();
    _exit(0);
  }
  char c;
  // Blocks until the child has written its file; without this the folder scan below could run too
  // early and find no name.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string liveName;
  {
    TSysDirectory dir(root);
    for (TSysDirEntry e; dir.Next(e);)
      if (IsAtomicNewFileName(e.Name, "doc.rtf")) liveName = e.Name;
  }
  ASSERT_FALSE(liveName.empty());
  EXPECT_EQ(liveName[0], '.');
  // Leftovers of the older writers, a dead writer's file, and names that only look alike.
  WriteFileAtomic(root + "keep", "k", 1);
  // The first two names are to be removed. The others differ in one point each: a character after
  // ".tmp", another document's name, and a tail that is not eight hex digits.
  for (const char* n : {"doc.rtf.tmp0123ABCD", ".doc.rtf.DEADBEEF.tmp", ".doc.rtf.DEADBEEF.tmpx", ".doc.txt.DEADBEEF.tmp",
                        "doc.rtf.tmpXYZ"}) {
    // Hard links give ready-made regular files that no writer holds open. Removing one takes away
    // a name only, so "keep" survives.
    ASSERT_EQ(link((root + "keep").c_str(), (root + n).c_str()), 0);
  }
  // This name fits the pattern exactly, but it is a link, and the cleaning must leave links alone.
  ASSERT_EQ(symlink("keep", (root + ".doc.rtf.0BADF00D.tmp").c_str()), 0);
  WriteFileAtomic(root + "doc.rtf", "new", 3);
  // The live writer's random name sorts anywhere among the others.
  std::vector<std::string> kept = {".doc.rtf.0BADF00D.tmp", ".doc.rtf.DEADBEEF.tmpx", ".doc.txt.DEADBEEF.tmp", liveName,
                                   "doc.rtf", "doc.rtf.tmpXYZ", "keep"};
  // Entries() returns sorted names, and the live writer's random part is not known beforehand.
  std::sort(kept.begin(), kept.end());
  std::string expected;
  for (const std::string& n : kept) expected += n + " ";
  EXPECT_EQ(Entries(), expected);
  kill(live, SIGKILL);
  // Waits until the process is really gone and its open files with it; otherwise the next save
  // could still find the writer alive.
  waitpid(live, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  WriteFileAtomic(root + "doc.rtf", "newer", 5);
  EXPECT_EQ(Entries(), ".doc.rtf.0BADF00D.tmp .doc.rtf.DEADBEEF.tmpx .doc.txt.DEADBEEF.tmp doc.rtf doc.rtf.tmpXYZ keep ");
  EXPECT_EQ(ReadFileToString(root + "doc.rtf"), "newer");
}

TEST_F(AtomicFileTest, LongNamesFitAndBatchesLeaveNothingBehind) {
  // 250 bytes is a valid file name, but with the additions of a temporary name it would pass the
  // usual limit of 255.
  std::string name(250, 'a');
  name.replace(238, 3, "\xC3\xA9\xC3");  // a two-byte character across the cut
  name[241] = '\xA9';
  WriteFileAtomic(root + name, "x", 1);
  EXPECT_EQ(ReadFileToString(root + name), "x");
  // The additions take 14 bytes: two dots, eight digits and ".tmp". That leaves 241 of 255, but
  // bytes 240 and 241 form one character, so the name is cut at 240 and the result has 254 bytes.
  EXPECT_TRUE(IsAtomicNewFileName("." + name.substr(0, 240) + ".01234567.tmp", name));
  {
    // The second rename fails, when "one" is already in place. A batch does not take back finished
    // files: "one" stays, while "two" and "three" must leave neither a file nor a temporary name.
    TFileFaultScope faults({{foRename, 2, EIO}});
    TAtomicWriteBatch batch;
    batch.Add(root + "one", "1", 1);
    batch.Add(root + "two", "2", 1);
    batch.Add(root + "three", "3", 1);
    EXPECT_THROW(batch.Commit(), EWriteError);
  }
  EXPECT_EQ(Entries(), name + " one ");
}

}  // namespace
