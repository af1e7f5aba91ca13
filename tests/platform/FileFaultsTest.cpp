// The fault-injecting hook of the file layer: which call fails, with what, and that nothing is
// touched when it is not armed or on another thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

namespace {

class FileFaultsTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-faults-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
  }
  void TearDown() override {
    DisarmFileFaults();
    SysRemoveTree(root);
  }
};

TEST_F(FileFaultsTest, CountsEachKindOfCall) {
  TFileFaultScope faults;
  WriteFileAtomic(root + "a", "abc", 3);
  EXPECT_EQ(faults.Count(foOpen), 1);
  EXPECT_GE(faults.Count(foWrite), 1);
  EXPECT_EQ(faults.Count(foSync), 1);
  EXPECT_EQ(faults.Count(foRename), 1);
  EXPECT_EQ(ReadFileToString(root + "a"), "abc");
  EXPECT_EQ(faults.Count(foOpen), 2);
  EXPECT_GE(faults.Count(foRead), 1);
  EXPECT_EQ(faults.Fired(), 0);
}

TEST_F(FileFaultsTest, TheNthCallFailsWithTheChosenError) {
  struct Case {
    TFileFault fault;
    bool writes;
  } cases[] = {
      {{foOpen, 1, EACCES}, true}, {{foWrite, 1, ENOSPC}, true}, {{foSync, 1, EIO}, true},
      {{foRename, 1, EIO}, true},  {{foOpen, 1, EACCES}, false}, {{foRead, 1, EIO}, false},
  };
  WriteFileAtomic(root + "old", "old", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.fault.Op) << " errno " << c.fault.Error);
    TFileFaultScope faults({c.fault});
    int err = 0;
    try {
      if (c.writes) {
        WriteFileAtomic(root + "old", "new", 3);
      } else {
        ReadFileToString(root + "old");
      }
    } catch (const EInOutError& e) {
      err = e.ErrorCode ? e.ErrorCode : -1;
    } catch (const Exception&) {
      err = -1;
    }
    EXPECT_EQ(faults.Fired(), 1);
    if (c.fault.Op == foRead) {
      EXPECT_NE(err, 0);  // the stream's short-read error carries no errno
    } else {
      EXPECT_EQ(err, c.fault.Error);
    }
    DisarmFileFaults();
    EXPECT_EQ(ReadFileToString(root + "old"), "old");
  }
}

TEST_F(FileFaultsTest, ShortReadsRepeatsAndOtherThreads) {
  std::string data(10000, 'x');
  WriteFileAtomic(root + "f", data.data(), data.size());
  {
    // An early end: the read gives nothing, and the stream reports a short read.
    TFileFaultScope faults({{foRead, 1, 0, true, 0}});
    TFileStream f(root + "f", fmOpenRead);
    char buf[100];
    EXPECT_EQ(f.Read(buf, sizeof buf), 0);
    EXPECT_EQ(f.Read(buf, sizeof buf), 100);
  }
  {
    // Every write from the second on fails.
    TFileFaultScope faults({{foWrite, 2, ENOSPC, false, 0, true}});
    int fd = SysCreateReplacement(root + "g", root + "f");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(SysWriteAll(fd, "a", 1));
    EXPECT_FALSE(SysWriteAll(fd, "b", 1));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(SysWriteAll(fd, "c", 1));
    EXPECT_EQ(faults.Fired(), 2);
    SysCloseFile(fd);
  }
  {
    // Calls on other threads are neither counted nor failed.
    TFileFaultScope faults({{foOpen, 1, EACCES, false, 0, true}});
    std::string read;
    std::thread t([&] { read = ReadFileToString(root + "f"); });
    t.join();
    EXPECT_EQ(read, data);
    EXPECT_EQ(faults.Count(foOpen), 0);
    EXPECT_THROW(ReadFileToString(root + "f"), EFOpenError);
  }
  EXPECT_EQ(ReadFileToString(root + "f"), data);
}

}  // namespace
