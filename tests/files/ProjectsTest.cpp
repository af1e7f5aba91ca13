// Document projects: the text written for the open documents, reading and opening projects
// through the dispatcher, "%" paths, relocation, the active and read-only marks, files that are no
// projects, the line limit, and an unchanged project left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "files/Projects.h"
#include "files/StandIns.h"
#include "foundation/Paths.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Strings.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/SaveTestSupport.h"

namespace {

class Projects : public TSaveCommandsTest {
 protected:
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    OpenDocProject().reset();
    SetDocWindowCloseQueryHook(nullptr);
    TSaveCommandsTest::TearDown();
  }
  bool Open(const std::string& path) { return GetDocDispatcher().OpenPath(Utf8ToWide(path)); }
  std::string Doc(const std::string& name) { return Put(name, "{\\rtf1 " + name + "\\par}"); }
  // The open documents' paths in order, "*" before the active one.
  static std::string OpenList() {
    std::string out;
    for (TDoc* d : OpenDocumentList()) out += (d->IsActive() ? "*" : "") + WideToUtf8(d->FileName) + (d->IsReadOnly() ? "!r" : "") + ";";
    return out;
  }
};

}  // namespace

TEST_F(Projects, TheTextNamesTheOpenDocuments) {
  const std::string a = Doc("a.rtf"), b = Doc("b.rtf");
  ASSERT_TRUE(Open(a));
  DocOpenFlags() |= kDocOpenReadOnly;
  ASSERT_TRUE(Open(b));
  DocOpenFlags() = 0;
  OpenDocumentList()[0]->Activate();
  EXPECT_EQ(MakeDocProjectText(), "*" + a + "\r\n" + b + "!r");
  // A path with an accented letter brings the byte-order mark; a "%" path stands for the data folder.
  const std::string data = WideToUtf8(GetDataFolder(dfkUserData));
  WriteFileAtomic(data + "d\xC3\xA9j\xC3\xA0.rtf", "{\\rtf1 x\\par}", 13);
  ASSERT_TRUE(Open(data + "d\xC3\xA9j\xC3\xA0.rtf"));
  EXPECT_EQ(MakeDocProjectText(), "\xEF\xBB\xBF" + a + "\r\n" + b + "!r\r\n*%d\xC3\xA9j\xC3\xA0.rtf");
}

TEST_F(Projects, OpeningAProject) {
  const std::string a = Doc("a.rtf"), b = Doc("b.rtf"), c = Doc("c.rtf");
  // Another document is open; it closes for the project.
  ASSERT_TRUE(Open(c));
  Put("p.qdpr", a + "\r\n*" + b + "!r");
  ASSERT_TRUE(Open(root + "p.qdpr"));
  EXPECT_EQ(OpenList(), a + ";*" + b + "!r;");
  ASSERT_TRUE(OpenDocProject());
  EXPECT_EQ(WideToUtf8(OpenDocProject()->Path), root + "p.qdpr");
  EXPECT_EQ(RecentLists[2]->IndexOf(Utf8ToWide(a)), -1);
  EXPECT_EQ(RecentLists[2]->IndexOf(Utf8ToWide(b)), -1);
  // The same project again does nothing.
  EXPECT_FALSE(Open(root + "p.qdpr"));
  // Another project writes the open one back first (the read-only mark kept, the active one moved).
  OpenDocumentList()[0]->Activate();
  Put("q.qdpr", c);
  ASSERT_TRUE(Open(root + "q.qdpr"));
  EXPECT_EQ(ReadBytes(root + "p.qdpr"), "*" + a + "\r\n" + b + "!r");
  EXPECT_EQ(OpenList(), "*" + c + ";");
  // A modified document that refuses to close stops the opening: nothing changes.
  SetDocWindowCloseQueryHook([](TDoc*) { return false; });
  EXPECT_FALSE(Open(root + "p.qdpr"));
  EXPECT_EQ(OpenList(), "*" + c + ";");
  EXPECT_EQ(WideToUtf8(OpenDocProject()->Path), root + "q.qdpr");
}

TEST_F(Projects, PathsMovedAndStored) {
  // "%" paths open from the data folder of the machine that reads them (another home here).
  const std::string data = WideToUtf8(GetDataFolder(dfkUserData));
  WriteFileAtomic(data + "in data.rtf", "{\\rtf1 d\\par}", 13);
  Put("data.qdpr", "%in data.rtf");
  ASSERT_TRUE(Open(root + "data.qdpr"));
  EXPECT_EQ(OpenList(), "*" + data + "in data.rtf;");
  // Documents that moved with the project file open from its new folder, the active one too.
  ASSERT_EQ(mkdir((root + "moved").c_str(), 0700), 0);
  Doc("moved/x.rtf");
  Doc("moved/y.rtf");
  Put("moved/m.qdpr", "/gone/away/x.rtf\r\n*/gone/away/y.rtf");
  ASSERT_TRUE(Open(root + "moved/m.qdpr"));
  EXPECT_EQ(OpenList(), root + "moved/x.rtf;*" + root + "moved/y.rtf;");
  // A bare name is taken in the project's folder.
  Put("moved/bare.qdpr", "x.rtf");
  ASSERT_TRUE(Open(root + "moved/bare.qdpr"));
  EXPECT_EQ(OpenList(), "*" + root + "moved/x.rtf;");
}

TEST_F(Projects, WhatIsNoProjectAndTheLineLimit) {
  const std::string a = Doc("a.rtf");
  Put("tab.qdpr", a + "\t");
  EXPECT_FALSE(Open(root + "tab.qdpr"));
  EXPECT_FALSE(OpenDocProject());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(Open(root + "missing.qdpr"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot open file \"" + root + "missing.qdpr\".");
  // Only the first 100 lines count.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\r\n";
  const std::string late = Doc("late.rtf");
  Put("long.qdpr", a + text + late);
  ASSERT_TRUE(Open(root + "long.qdpr"));
  EXPECT_EQ(OpenList(), "*" + a + ";");
}

TEST_F(Projects, AnUnchangedProjectIsNotRewritten) {
  const std::string a = Doc("a.rtf");
  ASSERT_TRUE(Open(a));
  TDocProject project;
  const WideString path = Utf8ToWide(root + "p.qdpr");
  ASSERT_TRUE(SaveDocProject(project, path));
  struct stat before, after;
  ASSERT_EQ(stat((root + "p.qdpr").c_str(), &before), 0);
  ASSERT_TRUE(SaveDocProject(project, path));
  ASSERT_EQ(stat((root + "p.qdpr").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // A changed one is written safely: a failed write keeps the old file, with Retry and Cancel.
  const std::string old = ReadBytes(root + "p.qdpr");
  ASSERT_TRUE(Open(Doc("b.rtf")));
  int counts[foOpCount];
  {
    TFileFaultScope faults;
    ASSERT_TRUE(SaveDocProject(project, path));
    for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
  }
  for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
    for (int n = 1; n <= counts[op]; ++n) {
      SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n);
      WriteFileAtomic(root + "p.qdpr", old.data(), old.size());
      messages.clear();
      const std::string entries = Entries();
      bool saved;
      {
        TFileFaultScope faults({{op, n, ENOSPC}});
        saved = SaveDocProject(project, path);
        if (faults.Fired() == 0) continue;
      }
      // Reading the present file first may fail: the project is then written as if it changed.
      if (saved) continue;
      EXPECT_EQ(messages.size(), 1u);
      EXPECT_EQ(ReadBytes(root + "p.qdpr"), old);
      EXPECT_EQ(Entries(), entries);
    }
  }
  WriteFileAtomic(root + "p.qdpr", old.data(), old.size());
  answers = {mrRetry};
  {
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    EXPECT_TRUE(SaveDocProject(project, path));
  }
  EXPECT_NE(ReadBytes(root + "p.qdpr").find("b.rtf"), std::string::npos);
}
