// The folder lister and the single-entry file operations of platform/sys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/rtl/Streams.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

namespace {

// Runs the folder and file calls on real entries in a fresh /tmp folder that TearDown deletes.
// TSysDirectory is stepped with Next until it gives false. The calls on a path answer with a plain
// result, after which errno tells the reason, and the calls on a descriptor carry it from creation
// through write and sync to close, before a rename puts the file in place. Links appear in several
// tests, because an entry must be listed and removed as itself and not as what it points to.
class DirectoryTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-directory-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
  }
  void TearDown() override { SysRemoveTree(root); }
  // The name may contain a folder, as in "a/f", which must exist already.
  void Write(const std::string& name, const std::string& text) {
    WriteFileAtomic(root + name, text.data(), text.size());
  }
};

TEST_F(DirectoryTest, ListsEachEntryOnceAsItIs) {
  Write("file", "12345");
  Write(".hidden", "");
  ASSERT_TRUE(SysMakeFolder(root + "folder"));
  ASSERT_EQ(symlink((root + "folder").c_str(), (root + "link").c_str()), 0);
  ASSERT_EQ(symlink((root + "file").c_str(), (root + "filelink").c_str()), 0);
  // Keyed by name: emplace reports false for a name seen before, which is how an entry listed
  // twice is caught.
  std::map<std::string, std::pair<TSysEntryKind, int64_t>> seen;
  TSysDirEntry e;
  TSysDirectory dir(root);
  ASSERT_TRUE(dir.IsOpen());
  while (dir.Next(e)) EXPECT_TRUE(seen.emplace(e.Name, std::make_pair(e.Kind, e.Size)).second) << e.Name;
  // Asking again after the end must still give false.
  EXPECT_FALSE(dir.Next(e));
  using K = TSysEntryKind;
  // Links and folders count as size 0, even the link to the five-byte file. The entries "." and
  // ".." must not appear.
  std::map<std::string, std::pair<TSysEntryKind, int64_t>> want = {{"file", {K::File, 5}},
                                                                   {".hidden", {K::File, 0}},
                                                                   {"folder", {K::Folder, 0}},
                                                                   {"link", {K::Link, 0}},
                                                                   {"filelink", {K::Link, 0}}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(SysEntryKindOf(root + "link"), K::Link);
  // A missing path is no error here; it gives the same kind as an entry that is neither file,
  // folder nor link.
  EXPECT_EQ(SysEntryKindOf(root + "missing"), K::Other);

  for (const std::string& bad : {root + "missing", root + "file"}) {
    TSysDirectory none(bad);
    EXPECT_FALSE(none.IsOpen()) << bad;
    // Next on a lister that did not open gives false, so a plain loop over it ends at once.
    EXPECT_FALSE(none.Next(e)) << bad;
  }
}

TEST_F(DirectoryTest, EntryOperationsReportFailures) {
  EXPECT_TRUE(SysMakeFolder(root + "a"));
  EXPECT_FALSE(SysMakeFolder(root + "a"));
  // errno is read directly after the call, before another call can change it. EEXIST lets a caller
  // tell "already there" from other failures.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(SysMakeFolder(root + "x/y"));  // no parent
  Write("a/f", "f");
  EXPECT_FALSE(SysRemoveFolder(root + "a"));
  // POSIX allows either code for a folder that is not empty.
  EXPECT_TRUE(errno == ENOTEMPTY || errno == EEXIST);
  // Moves the only file out of "a", which is what lets the removal on the next line succeed.
  EXPECT_TRUE(SysRenameEntry(root + "a/f", root + "g"));
  EXPECT_TRUE(SysRemoveFolder(root + "a"));
  EXPECT_TRUE(SysRemoveFile(root + "g"));
  EXPECT_FALSE(SysRemoveFile(root + "g"));
}

TEST_F(DirectoryTest, AReplacementTakesThePermissionsOfTheFileItReplaces) {
  Write("target", "old");
  ASSERT_EQ(chmod((root + "target").c_str(), 0640), 0);
  // The first path is the file to create, the second the one whose permission bits it takes. The
  // target itself stays untouched until the rename.
  int fd = SysCreateReplacement(root + "target.new", root + "target");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(SysWriteAll(fd, "new", 3));
  // The data goes to disk before the rename; otherwise a crash could leave the target's name on a
  // file whose content was never stored.
  EXPECT_TRUE(SysSyncFile(fd));
  EXPECT_TRUE(SysCloseFile(fd));
  struct stat st;
  ASSERT_EQ(stat((root + "target.new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_LT(SysCreateReplacement(root + "target.new", root + "target"), 0);  // never an existing file
  // rename replaces the target in one step. Reading "new" afterwards also shows that the refused
  // second creation did not empty target.new.
  EXPECT_TRUE(SysRenameEntry(root + "target.new", root + "target"));
  EXPECT_EQ(ReadFileToString(root + "target"), "new");

  TSysFileInfo info;
  fd = SysOpenForReading(root + "target");
  ASSERT_TRUE(SysFileInfoOf(fd, info));
  EXPECT_EQ(info.Size, 3);
  EXPECT_TRUE(info.Regular);
  {
    // The view borrows the descriptor: it ends with this block, and fd is closed by the test
    // afterwards.
    TSysFileView view(fd);
    ASSERT_EQ(view.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data()), 3), "new");
  }
  SysCloseFile(fd);
}

}  // namespace

namespace {

// Removing a folder's entries by name never reaches behind a link: not the folder's own (given
// with or without its closing "/"), not an entry's.
TEST_F(DirectoryTest, CopiesReplaceOrMakeANewPrivateFile) {
  Write("source", std::string(200000, 'x'));
  ASSERT_EQ(chmod((root + "source").c_str(), 0640), 0);
  // A time in 2001, which a copy made now can show only if the times were carried over.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "source").c_str(), old, 0), 0);
  Write("taken", "old");
  // The rows run in order and build on each other: "taken" is first refused and then replaced, and
  // the second "private" row fails because the first one made the file. Mode 0 marks rows that end
  // without a copy to examine.
  struct {
    const char* dest;
    uint32_t flags;
    bool copied;
    mode_t mode;
    bool oldTimes;
  } cases[] = {
      {"taken", 0, false, 0, false},                    // an existing target stays
      {"taken", scfOverwrite, true, 0640, false},       // replaced, with the source's bits
      {"kept", scfOverwrite | scfKeepTimes, true, 0640, true},
      {"private", scfNewPrivate, true, 0600, false},    // a new file for the user alone
      {"private", scfNewPrivate, false, 0600, false},   // which must not exist yet
      {"missing/x", scfNewPrivate, false, 0, false},    // nothing is left behind
  };
  for (const auto& c : cases) {
    const std::string dest = root + c.dest;
    EXPECT_EQ(SysCopyFile(root + "source", dest, c.flags), c.copied) << c.dest << " " << c.flags;
    struct stat st;
    // Either there is no file, as for "missing/x", or the old content is still there, as for
    // "taken". The refused "private" row has a mode and goes on, so the earlier copy is checked to
    // be unchanged.
    if (c.mode == 0) {
      EXPECT_TRUE(stat(dest.c_str(), &st) != 0 || ReadFileToString(dest) == "old") << c.dest;
      continue;
    }
    ASSERT_EQ(stat(dest.c_str(), &st), 0) << c.dest;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.dest;
    // Compares two truths: the old time must be present where it was asked for and absent
    // elsewhere.
    EXPECT_EQ(st.st_mtim.tv_sec == 1000000000, c.oldTimes) << c.dest;
    EXPECT_EQ(ReadFileToString(dest), std::string(200000, 'x')) << c.dest;
  }
  // A source that cannot be opened must not leave an empty target.
  EXPECT_FALSE(SysCopyFile(root + "absent", root + "fresh", scfNewPrivate));
  EXPECT_FALSE(SysPathExists(root + "fresh"));
}

TEST_F(DirectoryTest, RemovingEntriesByNameFollowsNoLink) {
  ASSERT_TRUE(SysMakeFolder(root + "real"));
  ASSERT_TRUE(SysMakeFolder(root + "real/sub"));
  Write("real/a1", "x");
  Write("real/a2", "x");
  Write("real/b1", "x");
  Write("outside", "x");
  // The name a3 matches the filter, so only its being a link can save it and the file behind it.
  ASSERT_EQ(symlink((root + "outside").c_str(), (root + "real/a3").c_str()), 0);
  ASSERT_EQ(symlink((root + "real").c_str(), (root + "link").c_str()), 0);
  auto startsWithA = [](const std::string& name) { return name[0] == 'a'; };
  // Both spellings are needed: a closing "/" makes the system resolve the link, so a check that
  // looks at the path as given would see a folder.
  for (const char* via : {"link", "link/"}) {
    EXPECT_EQ(SysRemoveMatchingFiles(root + via, startsWithA), 0) << via;
    EXPECT_EQ(SysRemovePrefixedEntries(root + via, "a"), 0) << via;
  }
  EXPECT_TRUE(SysPathExists(root + "real/a1"));
  // Only regular files go; the link and the folder stay, and so does what the link names.
  ASSERT_TRUE(SysMakeFolder(root + "real/a4"));
  // The two are a1 and a2: a3 is a link, a4 a folder, and b1 does not match.
  EXPECT_EQ(SysRemoveMatchingFiles(root + "real/", startsWithA), 2);
  EXPECT_FALSE(SysPathExists(root + "real/a1"));
  EXPECT_FALSE(SysPathExists(root + "real/a2"));
  EXPECT_TRUE(SysPathExists(root + "real/a3"));
  EXPECT_TRUE(SysPathExists(root + "real/a4"));
  EXPECT_TRUE(SysPathExists(root + "real/b1"));
  EXPECT_TRUE(SysPathExists(root + "outside"));
}

}  // namespace
