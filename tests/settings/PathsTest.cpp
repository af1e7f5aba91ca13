#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/Paths.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "Scratch.h"

namespace {

class PathsTest : public ScratchHome {};

void Touch(const std::string& path, const std::string& text = "x") { WriteFileAtomic(path, text.data(), text.size()); }

TEST_F(PathsTest, InstalledCopyDataFolders) {
  SysForceDirectories(root + "/prefix/share/Quorvale");
  ASSERT_FALSE(IsPortableCopy());
  std::string docs = Home() + "/Documents/Quorvale/";
  EXPECT_EQ(GetDataFolder(dfkCommonData), W(root + "/prefix/share/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkHiddenData), W(root + "/prefix/share/Quorvale/Hidden/"));
  EXPECT_EQ(GetDataFolder(dfkPublicData), W(root + "/prefix/share/Quorvale/Public/"));
  EXPECT_EQ(GetDataFolder(dfkAppData), W(Home() + "/.local/share/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkUserData), W(docs));
  EXPECT_EQ(GetDataFolder(dfkDictionaries), W(docs + "Spellcheck/"));
  EXPECT_TRUE(SysDirExists(docs + "Spellcheck"));
  EXPECT_EQ(GetDataFolder(7), u"");
  EXPECT_EQ(GetTempFolder(), W(Home() + "/.cache/Quorvale/Temp/"));
  EXPECT_TRUE(SysIsPrivateFolder(Home() + "/.cache/Quorvale/Temp"));
}

TEST_F(PathsTest, XdgDocumentsFolderAndMissingSharedData) {
  SysForceDirectories(Home() + "/.config");
  Touch(Home() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  ResetPathState();
  EXPECT_EQ(GetDataFolder(dfkCommonData), W(Home() + "/Papers/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkUserData), W(Home() + "/Papers/Quorvale/"));
}

TEST_F(PathsTest, PortableCopyDataFolders) {
  std::string prog = root + "/stick/Quorvale/";
  SysForceDirectories(prog);
  Touch(prog + "Quorvale.ini");
  InitProgramLocation(W(prog + "zex"));
  ASSERT_TRUE(IsPortableCopy());
  for (uint8_t k : {dfkCommonData, dfkAppData, dfkUserData}) EXPECT_EQ(GetDataFolder(k), W(prog)) << int(k);
  EXPECT_EQ(GetDataFolder(dfkHiddenData), W(prog + "Hidden/"));
  EXPECT_EQ(GetDataFolder(dfkPublicData), W(prog + "Public/"));
  EXPECT_EQ(GetDataFolder(dfkDictionaries), W(prog + "Spellcheck/"));
  EXPECT_EQ(GetTempFolder(), W(prog + "Temp/"));
  EXPECT_FALSE(SysPathExists(Home() + "/Documents"));
}

TEST_F(PathsTest, TempNamesSkipTakenEntries) {
  std::string temp = WideToUtf8(GetTempFolder());
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl0.tmp"));
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl1.tmp"));
  ResetPathState();
  Touch(temp + "~Qvl0.tmp");
  mkdir((temp + "~Qvl1.qad").c_str(), 0700);
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl1.tmp"));
  EXPECT_EQ(MakeTempFileNameOfKind(tfkAutoSave), W(temp + "~Qvl2.qad"));
  EXPECT_EQ(MakePlainTempFileName(u".sh"), W(temp + "Qvl3.sh"));
  WideString created = CreateTempFile(u".rtf");
  EXPECT_TRUE(SysFileExists(WideToUtf8(created)));
  EXPECT_EQ(CreateTempSubfolder(), W(temp + "~Qvl0/"));
}

TEST_F(PathsTest, UnsafeTempFolderIsReplaced) {
  std::string elsewhere = root + "/elsewhere";
  SysForceDirectories(elsewhere);
  SysForceDirectories(Home() + "/.cache/Quorvale");
  ASSERT_EQ(symlink(elsewhere.c_str(), (Home() + "/.cache/Quorvale/Temp").c_str()), 0);
  std::string temp = WideToUtf8(GetTempFolder());
  EXPECT_EQ(temp.find(root + "/Quorvale-"), 0u) << temp;
  EXPECT_TRUE(SysIsPrivateFolder(temp));
  ResetPathState();
  SysRemoveTree(Home() + "/.cache/Quorvale/Temp");
  SysForceDirectories(Home() + "/.cache/Quorvale/Temp");
  chmod((Home() + "/.cache/Quorvale/Temp").c_str(), 0777);
  EXPECT_NE(WideToUtf8(GetTempFolder()), Home() + "/.cache/Quorvale/Temp/");
}

TEST_F(PathsTest, CleanUpNeitherFollowsNorDeletesLinks) {
  std::string temp = WideToUtf8(GetTempFolder());
  std::string outside = root + "/outside";
  SysForceDirectories(outside);
  Touch(outside + "/precious.txt");
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvl9").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious.txt").c_str(), (temp + "~Qvl8.tmp").c_str()), 0);
  Touch(temp + "~Qvl0.tmp");
  Touch(temp + "keep.txt");
  SysForceDirectories(temp + "~Qvl3/sub");
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvl3/sub/link").c_str()), 0);
  bool other = true;
  AnotherInstanceRunning = [&] { return other; };
  CleanTempLeftovers();
  EXPECT_TRUE(SysPathExists(temp + "~Qvl0.tmp"));
  other = false;
  CleanTempLeftovers();
  AnotherInstanceRunning = nullptr;
  EXPECT_FALSE(SysPathExists(temp + "~Qvl0.tmp"));
  EXPECT_FALSE(SysPathExists(temp + "~Qvl3"));
  EXPECT_TRUE(SysPathExists(temp + "keep.txt"));
  EXPECT_TRUE(SysPathExists(temp + "~Qvl9"));
  EXPECT_TRUE(SysPathExists(temp + "~Qvl8.tmp"));
  EXPECT_TRUE(SysFileExists(outside + "/precious.txt"));
}

TEST_F(PathsTest, ValidFileNames) {
  EXPECT_TRUE(IsValidFileName(u"report.rtf"));
  for (const char16_t* bad : {u"", u"../x", u"a/b", u"..", u"a\\b"}) EXPECT_FALSE(IsValidFileName(bad)) << WideToUtf8(bad);
  EXPECT_FALSE(SysPathExists(WideToUtf8(GetTempFolder()) + "report.rtf"));
  EXPECT_EQ(RemoveInvalidFileNameChars(u"a\"*/:<>?\\|b"), u"ab");
}

TEST_F(PathsTest, FileSizeTexts) {
  struct Case {
    int64_t n;
    const char16_t* text;
  } cases[] = {{65534, u"65 534 bytes"}, {2097152, u"2 MB"}, {2097153, u"2 048 KB"}, {16777215, u"16.00 MB"},
               {5000000000LL, u"4 768.37 MB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.n), c.text) << c.n;
  std::string big = root + "/big";
  int fd = SysCreateExclusive(big);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5000000000LL), 0);
  close(fd);
  EXPECT_EQ(FileSizeOf(W(big)), 5000000000LL);
}

TEST_F(PathsTest, StoredPathForms) {
  WideString data = GetDataFolder(dfkUserData);
  EXPECT_EQ(EncodeFolderPath(data + u"Sounds/My.qsn"), u"%Sounds/My.qsn");
  EXPECT_EQ(DecodeFolderPath(u"%Sounds/My.qsn"), data + u"Sounds/My.qsn");
  EXPECT_EQ(DecodeFolderPath(u"%Missing/none.txt"), data + u"Missing/none.txt");
  EXPECT_EQ(EncodeFolderPath(u"/srv/a.rtf"), u"/srv/a.rtf");
  EXPECT_EQ(DecodeFolderPath(u""), u"");
  EXPECT_EQ(DecodeFolderPath(u"%%/Texts/a.rtf"), ProgramDrive() + u"/Texts/a.rtf");
}

TEST_F(PathsTest, SysDataSlots) {
  TSysData d;
  d.WriteSlot(6, "/home/u/Folder");
  d.WriteSlot(8, "125");
  d.WriteSlot(6, "/x");  // a new length moves the record to the end
  EXPECT_EQ(GetLE32(d.Data), 8u);
  EXPECT_EQ(d.ReadSlot(6), "/x");
  d.WriteSlot(6, "/y");  // same length: in place
  EXPECT_EQ(d.ReadSlot(6), "/y");
  EXPECT_EQ(d.GetSaveTime(), 0);
  // A last record that claims more bytes than remain is dropped.
  int32_t good = d.Size;
  uint8_t bad[10] = {3, 0, 0, 0, 50, 0, 0, 0, 'a', 'b'};
  d.Append(bad, 10);
  d.Repair();
  EXPECT_EQ(d.Size, good);
  EXPECT_EQ(d.ReadSlot(8), "125");
  // Saving writes slot 1 and the file; loading reads the scale.
  d.Path = GetDataFolder(dfkAppData) + u"zex.dat";
  ASSERT_TRUE(d.Save());
  LoadSysData();
  EXPECT_EQ(InterfaceScale(), 125);
  EXPECT_GT(SysData()->GetSaveTime(), 40000);
}

TEST_F(PathsTest, MovingTheUserFolderKeepsSkippedFiles) {
  std::string oldDir = Home() + "/Documents/Quorvale/";
  std::string newDir = Home() + "/NewData/";
  SysForceDirectories(oldDir + "Lang");
  Touch(oldDir + "Quorvale.ini", "settings");
  Touch(oldDir + "Lang/de.zip", "pack");
  SysForceDirectories(newDir);
  Touch(newDir + "Quorvale.ini", "newer");
  TSysData* d = SysData();
  d->WriteSlot(7, newDir);
  AskChangeUserFolder = [](uint8_t& choice, bool& overwrite) {
    choice = 2;
    overwrite = false;
    return true;
  };
  ApplyUserFolderChange(false);
  AskChangeUserFolder = nullptr;
  EXPECT_EQ(UserFolder(), W(newDir));
  EXPECT_EQ(ReadFileToString(newDir + "Lang/de.zip"), "pack");
  EXPECT_FALSE(SysPathExists(oldDir + "Lang/de.zip"));
  // Not copied (overwrite off), so not deleted either.
  EXPECT_EQ(ReadFileToString(oldDir + "Quorvale.ini"), "settings");
  EXPECT_EQ(ReadFileToString(newDir + "Quorvale.ini"), "newer");
  LoadSysData();
  EXPECT_EQ(SysData()->ReadSlot(6), newDir);
  EXPECT_EQ(SysData()->ReadSlot(7), newDir);
}

TEST_F(PathsTest, CopyIntoOwnSubfolderCopiesEachEntryOnce) {
  std::string src = root + "/src/";
  SysForceDirectories(src + "a");
  Touch(src + "a/1.txt");
  Touch(src + "2.txt");
  ASSERT_TRUE(CopyFolderTree(W(src), W(src + "inner/"), true, false));
  TStringList files;
  CollectFiles(W(src), u"", files, 0);
  EXPECT_EQ(files.Count(), 4);
  EXPECT_TRUE(SysFileExists(src + "inner/a/1.txt"));
  EXPECT_FALSE(SysPathExists(src + "inner/inner"));
}

TEST_F(PathsTest, ShortenPath) {
  auto measure = [](const WideString& s) { return static_cast<int>(s.size()); };
  WideString p = u"/AA/BBBBBBBB/CC/name.rtf";
  EXPECT_EQ(ShortenPathToWidth(p, measure, 100, true), p);
  EXPECT_EQ(ShortenPathToWidth(p, measure, 100, false), u"name.rtf");
  EXPECT_EQ(ShortenPathToWidth(p, measure, 20, true), u"/AA/.../CC/name.rtf");
  EXPECT_EQ(ShortenPathToWidth(p, measure, 17, true), u"/AA/.../name.rtf");
  EXPECT_EQ(ShortenPathToWidth(p, measure, 14, true), u"/.../name.rtf");
  WideString r = ShortenPathToWidth(u"/averyveryverylongname.rtf", measure, 5, true);
  EXPECT_EQ(r.size(), 1u + 10u + 3u);
  EXPECT_NE(r.find(u"..."), WideString::npos);
}

}  // namespace
