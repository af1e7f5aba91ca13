/*
 * Exercises the folder and file helpers on a real directory tree: where data and temporary files
 * go, how paths are stored and shortened, and how copying, cleaning and deleting treat links and
 * failures. A test lays out files first, then sets the program's location or resets the path
 * state, and only then asks, because folders and temporary name counters are remembered between
 * calls. Several tests also set global hooks or flags that stand in for dialogs and other
 * instances, and put them back before they end. The last group covers a copy on a removable drive,
 * with made-up device and mount tables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "tests/support/ScratchHome.h"

namespace {

class PathsTest : public ScratchHome {};

void Touch(const std::string& path, const std::string& text = "x") { WriteFileAtomic(path, text.data(), text.size()); }

TEST_F(PathsTest, InstalledCopyDataFolders) {
  // The shared folder must exist before the first question; without it common data falls back to
  // the user data folder, as the next test shows.
  SysForceDirectories(root + "prefix/share/Quorvale");
  ASSERT_FALSE(IsPortableCopy());
  std::string docs = Home() + "/Documents/Quorvale/";
  EXPECT_EQ(GetDataFolder(dfkCommonData), W(root + "prefix/share/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkHiddenData), W(root + "prefix/share/Quorvale/Hidden/"));
  EXPECT_EQ(GetDataFolder(dfkPublicData), W(root + "prefix/share/Quorvale/Public/"));
  EXPECT_EQ(GetDataFolder(dfkAppData), W(Home() + "/.local/share/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkUserData), W(docs));
  EXPECT_EQ(GetDataFolder(dfkDictionaries), W(docs + "Spellcheck/"));
  EXPECT_TRUE(SysDirExists(docs + "Spellcheck"));
  // A number that matches no folder kind gives an empty path instead of raising.
  EXPECT_EQ(GetDataFolder(7), u"");
  EXPECT_EQ(GetTempFolder(), W(Home() + "/.cache/Quorvale/Temp/"));
  EXPECT_TRUE(SysIsPrivateFolder(Home() + "/.cache/Quorvale/Temp"));
}

TEST_F(PathsTest, XdgDocumentsFolderAndMissingSharedData) {
  SysForceDirectories(Home() + "/.config");
  Touch(Home() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  // Forgets folders that may already have been resolved, so that user-dirs.dirs is read.
  ResetPathState();
  EXPECT_EQ(GetDataFolder(dfkCommonData), W(Home() + "/Papers/Quorvale/"));
  EXPECT_EQ(GetDataFolder(dfkUserData), W(Home() + "/Papers/Quorvale/"));
}

TEST_F(PathsTest, PortableCopyDataFolders) {
  std::string prog = root + "stick/Quorvale/";
  SysForceDirectories(prog);
  // This settings file beside the program is what makes the copy portable.
  Touch(prog + "Quorvale.ini");
  InitProgramLocation(W(prog + "zex"));
  ASSERT_TRUE(IsPortableCopy());
  for (uint8_t k : {dfkCommonData, dfkAppData, dfkUserData}) EXPECT_EQ(GetDataFolder(k), W(prog)) << int(k);
  EXPECT_EQ(GetDataFolder(dfkHiddenData), W(prog + "Hidden/"));
  EXPECT_EQ(GetDataFolder(dfkPublicData), W(prog + "Public/"));
  EXPECT_EQ(GetDataFolder(dfkDictionaries), W(prog + "Spellcheck/"));
  EXPECT_EQ(GetTempFolder(), W(prog + "Temp/"));
  // A portable copy must leave no trace in the home, not even an empty Documents folder.
  EXPECT_FALSE(SysPathExists(Home() + "/Documents"));
  // A folder of that name beside the program makes no portable copy.
  std::string other = root + "opt/Quorvale/";
  SysForceDirectories(other + "Quorvale.ini");
  ResetPathState();
  InitProgramLocation(W(other + "zex"));
  EXPECT_FALSE(IsPortableCopy());
}

TEST_F(PathsTest, TempNamesSkipTakenEntries) {
  std::string temp = WideToUtf8(GetTempFolder());
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl0.tmp"));
  // The first name was never created on disk, so the step from 0 to 1 comes from a counter and not
  // from a look at the folder.
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl1.tmp"));
  ResetPathState();
  Touch(temp + "~Qvl0.tmp");
  mkdir((temp + "~Qvl1.qad").c_str(), 0700);
  // The reset starts the counter at 0 again. ~Qvl0.tmp is taken, so 1 is next; the folder
  // ~Qvl1.qad does not block it because the extension differs.
  EXPECT_EQ(MakeTempFileNameOfKind(tfkTmp), W(temp + "~Qvl1.tmp"));
  // The kinds share one counter: the .qad name gets 2 and the plain .sh name 3, here without the
  // tilde.
  EXPECT_EQ(MakeTempFileNameOfKind(tfkAutoSave), W(temp + "~Qvl2.qad"));
  EXPECT_EQ(MakePlainTempFileName(u".sh"), W(temp + "Qvl3.sh"));
  WideString created = CreateTempFile(u".rtf");
  EXPECT_TRUE(SysFileExists(WideToUtf8(created)));
  // Subfolders are numbered on their own, so this one starts at 0 although the file counter is
  // past 3.
  EXPECT_EQ(CreateTempSubfolder(), W(temp + "~Qvl0/"));
}

TEST_F(PathsTest, UnsafeTempFolderIsReplaced) {
  std::string elsewhere = root + "elsewhere";
  SysForceDirectories(elsewhere);
  SysForceDirectories(Home() + "/.cache/Quorvale");
  // A link in place of the Temp folder could lead the program's files anywhere, so it is not used
  // and a private folder with a new name is made instead.
  ASSERT_EQ(symlink(elsewhere.c_str(), (Home() + "/.cache/Quorvale/Temp").c_str()), 0);
  std::string temp = WideToUtf8(GetTempFolder());
  EXPECT_EQ(temp.find(root + "Quorvale-"), 0u) << temp;
  EXPECT_TRUE(SysIsPrivateFolder(temp));
  ResetPathState();
  SysRemoveTree(Home() + "/.cache/Quorvale/Temp");
  SysForceDirectories(Home() + "/.cache/Quorvale/Temp");
  // The mode is set by chmod because the umask would trim it at creation. A folder that others can
  // write to is refused just like the link.
  chmod((Home() + "/.cache/Quorvale/Temp").c_str(), 0777);
  EXPECT_NE(WideToUtf8(GetTempFolder()), Home() + "/.cache/Quorvale/Temp/");
}

TEST_F(PathsTest, CleanUpNeitherFollowsNorDeletesLinks) {
  std::string temp = WideToUtf8(GetTempFolder());
  std::string outside = root + "outside";
  SysForceDirectories(outside);
  Touch(outside + "/precious.txt");
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvl9").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious.txt").c_str(), (temp + "~Qvl8.tmp").c_str()), 0);
  Touch(temp + "~Qvl0.tmp");
  Touch(temp + "keep.txt");
  SysForceDirectories(temp + "~Qvl3/sub");
  // The link sits inside a leftover tree that will be deleted: the removal has to drop the link
  // itself and not walk into its target.
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvl3/sub/link").c_str()), 0);
  bool other = true;
  // The lambda holds a reference to the local variable, so flipping it changes the answer, and the
  // hook must be cleared before the test returns.
  AnotherInstanceRunning = [&] { return other; };
  CleanTempLeftovers();
  // While another instance runs, its temporary files cannot be told from leftovers, so nothing is
  // removed.
  EXPECT_TRUE(SysPathExists(temp + "~Qvl0.tmp"));
  other = false;
  EXPECT_TRUE(CleanTempLeftovers());
  AnotherInstanceRunning = nullptr;
  EXPECT_FALSE(SysPathExists(temp + "~Qvl0.tmp"));
  EXPECT_FALSE(SysPathExists(temp + "~Qvl3"));
  // Files without the ~Qvl prefix stay, and so do links that carry it.
  EXPECT_TRUE(SysPathExists(temp + "keep.txt"));
  EXPECT_TRUE(SysPathExists(temp + "~Qvl9"));
  EXPECT_TRUE(SysPathExists(temp + "~Qvl8.tmp"));
  EXPECT_TRUE(SysFileExists(outside + "/precious.txt"));
}

TEST_F(PathsTest, WithoutATemporaryFolderTemporaryNamesRaise) {
  // Neither the cache folder nor $TMPDIR can hold a folder: both name a file.
  Touch(root + "blocked");
  setenv("XDG_CACHE_HOME", (root + "blocked").c_str(), 1);
  setenv("TMPDIR", (root + "blocked").c_str(), 1);
  ResetPathState();
  std::string here = root + "here";
  SysForceDirectories(here);
  PushCurrentDir();
  // An empty temporary path would turn each name into a relative one, so the test moves into an
  // empty folder where such a file would show up.
  ASSERT_EQ(chdir(here.c_str()), 0);
  EXPECT_THROW(GetTempFolder(), EFCreateError);
  EXPECT_THROW(MakeTempFileNameOfKind(tfkTmp), EFCreateError);
  EXPECT_THROW(MakePlainTempFileName(u".sh"), EFCreateError);
  EXPECT_THROW(CreateTempFile(u".rtf"), EFCreateError);
  EXPECT_THROW(CreateTempSubfolder(), EFCreateError);
  // The name itself is fine and passes in the ValidFileNames test; it fails here because the check
  // depends on the temporary folder.
  EXPECT_FALSE(IsValidFileName(u"report.rtf"));
  EXPECT_TRUE(CleanTempLeftovers());
  PopCurrentDir();
  EXPECT_TRUE(FolderHasNoFiles(W(here)));  // nothing landed in the current folder
}

TEST_F(PathsTest, FolderFailuresAreReported) {
  Touch(root + "file");
  // A file stands where a parent folder is needed. An existing folder, in contrast, counts as
  // success, so repeated calls are harmless.
  EXPECT_FALSE(ForceDirectories(W(root + "file/sub/")));
  EXPECT_FALSE(ForceDirectories(u""));
  EXPECT_TRUE(ForceDirectories(W(root + "a/b/c/")));
  EXPECT_TRUE(ForceDirectories(W(root + "a/b/c/")));

  // A subfolder with only hidden entries counts as empty but cannot be removed.
  std::string r = root + "r/";
  for (const char* sub : {"empty", "hidden", "full"}) SysForceDirectories(r + sub);
  Touch(r + "hidden/.h");
  Touch(r + "full/f");
  // False means that a folder counted as empty could not be removed. A folder with visible files
  // is no failure: after .h is gone the result is true although "full" remains.
  EXPECT_FALSE(RemoveEmptySubfolders(W(r)));
  EXPECT_FALSE(SysPathExists(r + "empty"));
  EXPECT_TRUE(SysPathExists(r + "full/f"));
  SysRemoveTree(r + "hidden/.h");
  EXPECT_TRUE(RemoveEmptySubfolders(W(r)));
  EXPECT_FALSE(SysPathExists(r + "hidden"));

  // A destination folder that cannot be made ends the copy with a message; the source stays.
  std::string src = root + "src/", dst = root + "dst/";
  SysForceDirectories(src + "sub");
  Touch(src + "sub/1.txt");
  Touch(src + "2.txt");
  SysForceDirectories(dst);
  Touch(dst + "sub", "a file where the folder should go");
  std::vector<std::string> told;
  // The hook collects the message text and answers at once, so no dialog waits for a user.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    told.push_back(text);
    return static_cast<int>(mrOk);
  });
  EXPECT_FALSE(CopyFolderTree(W(src), W(dst), true, true));
  SetMessageDlgHook(nullptr);
  // Exactly one message: the copy ends at the first folder it cannot make.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(dst + "sub/"), std::string::npos) << told[0];
  EXPECT_TRUE(SysFileExists(src + "sub/1.txt"));
  EXPECT_TRUE(SysFileExists(src + "2.txt"));
}

TEST_F(PathsTest, WipeAndDeleteTellsWhetherTheFileWent) {
  std::string f = root + "secret";
  Touch(f, std::string(100000, 's'));
  EXPECT_TRUE(WipeAndDeleteFile(W(f)));
  EXPECT_FALSE(SysPathExists(f));
  EXPECT_FALSE(WipeAndDeleteFile(W(f)));
  // The link points to nothing, so success here shows that the link itself is handled and its
  // target is not opened.
  ASSERT_EQ(symlink((root + "elsewhere").c_str(), f.c_str()), 0);
  EXPECT_TRUE(WipeAndDeleteFile(W(f)));  // a link goes as a link
  SysForceDirectories(f);
  // Folders are refused, and a missing file gives false as well, as seen above.
  EXPECT_FALSE(WipeAndDeleteFile(W(f)));
}

TEST_F(PathsTest, ValidFileNames) {
  EXPECT_TRUE(IsValidFileName(u"report.rtf"));
  for (const char16_t* bad : {u"", u"../x", u"a/b", u"..", u"a\\b"})
    EXPECT_FALSE(IsValidFileName(bad)) << WideToUtf8(bad);
  // Testing a name must not leave a file of that name in the temporary folder.
  EXPECT_FALSE(SysPathExists(WideToUtf8(GetTempFolder()) + "report.rtf"));
  EXPECT_EQ(RemoveInvalidFileNameChars(u"a\"*/:<>?\\|b"), u"ab");
}

TEST_F(PathsTest, ExtensionsOfPaths) {
  struct {
    const char16_t* path;
    const char16_t* ext;
    const char16_t* stem;
  } cases[] = {
      {u"/a/Notes.rtf", u".rtf", u"/a/Notes"},    {u"Notes.tar.gz", u".gz", u"Notes.tar"},
      {u"/a.dir/Notes", u"", u"/a.dir/Notes"},    {u"/a/.profile", u"", u"/a/.profile"},
      {u"/a/Notes.", u".", u"/a/Notes"},          {u"", u"", u""},
  };
  // The extension starts at the last dot of the last path part. Dots in folder names and a leading
  // dot, as in .profile, do not count, while a final dot is an extension of its own. Extension and
  // stem joined give the path back.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionOfPath(c.path), c.ext) << WideToUtf8(c.path);
    EXPECT_EQ(WithoutExtension(c.path), c.stem) << WideToUtf8(c.path);
  }
}

TEST_F(PathsTest, FileSizeTexts) {
  struct Case {
    int64_t n;
    const char16_t* text;
  } cases[] = {{65534, u"65 534 bytes"},
               {2097152, u"2 MB"},
               {2097153, u"2 048 KB"},
               {16777215, u"16.00 MB"},
               {5000000000LL, u"4 768.37 MB"}};
  // Whole megabytes are shown without decimals, so 2097152 is 2 MB, but one byte more falls back
  // to 2 048 KB. Larger sizes get two rounded decimals: 16777215 is one byte short of 16 MB and
  // reads 16.00 MB.
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.n), c.text) << c.n;
  std::string big = root + "big";
  int fd = SysCreateExclusive(big);
  ASSERT_GE(fd, 0);
  // Truncating upwards makes a sparse file, so the size passes 32 bits without using that much
  // disk space.
  ASSERT_EQ(ftruncate(fd, 5000000000LL), 0);
  close(fd);
  EXPECT_EQ(FileSizeOf(W(big)), 5000000000LL);
}

TEST_F(PathsTest, StoredPathForms) {
  WideString data = GetDataFolder(dfkUserData);
  // A leading % stands for the user data folder, which lets stored paths survive a move of that
  // folder. Decoding does not ask whether the file exists.
  EXPECT_EQ(EncodeFolderPath(data + u"Sounds/My.qsn"), u"%Sounds/My.qsn");
  EXPECT_EQ(DecodeFolderPath(u"%Sounds/My.qsn"), data + u"Sounds/My.qsn");
  EXPECT_EQ(DecodeFolderPath(u"%Missing/none.txt"), data + u"Missing/none.txt");
  EXPECT_EQ(EncodeFolderPath(u"/srv/a.rtf"), u"/srv/a.rtf");
  EXPECT_EQ(DecodeFolderPath(u""), u"");
  // Two percent signs stand for the drive the program runs from, not for the data folder.
  EXPECT_EQ(DecodeFolderPath(u"%%/Texts/a.rtf"), ProgramDrive() + u"/Texts/a.rtf");
}

TEST_F(PathsTest, SysDataSlots) {
  TSysData d;
  d.WriteSlot(6, "/home/u/Folder");
  d.WriteSlot(8, "125");
  d.WriteSlot(6, "/x");  // a new length moves the record to the end
  // The data begins with the slot number of its first record in little-endian form. Slot 6 was
  // written first, so finding 8 here proves that slot 6 was moved behind it.
  EXPECT_EQ(GetLE32(d.Data), 8u);
  EXPECT_EQ(d.ReadSlot(6), "/x");
  d.WriteSlot(6, "/y");  // same length: in place
  EXPECT_EQ(d.ReadSlot(6), "/y");
  EXPECT_EQ(d.GetSaveTime(), 0);
  // A last record that claims more bytes than remain is dropped.
  int32_t good = d.Size;
  // A record is a four-byte slot number, a four-byte length and the text. This one names slot 3
  // and claims 50 bytes, but only two follow.
  uint8_t bad[10] = {3, 0, 0, 0, 50, 0, 0, 0, 'a', 'b'};
  d.Append(bad, 10);
  d.Repair();
  EXPECT_EQ(d.Size, good);
  EXPECT_EQ(d.ReadSlot(8), "125");
  // Saving writes slot 1 and the file; loading reads the scale.
  d.Path = GetDataFolder(dfkAppData) + u"zex.dat";
  ASSERT_TRUE(d.Save());
  LoadSysData();
  // The scale comes from slot 8, written at the top, so 125 has made the way through the file.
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
  // Slot 7 carries the wanted folder; ApplyUserFolderChange takes it from there and asks through
  // the hook what to do with the old files.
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
  // Read back from disk, both slots name the new folder, so no change is pending any more.
  EXPECT_EQ(SysData()->ReadSlot(6), newDir);
  EXPECT_EQ(SysData()->ReadSlot(7), newDir);
}

TEST_F(PathsTest, CopyIntoOwnSubfolderCopiesEachEntryOnce) {
  std::string src = root + "src/";
  SysForceDirectories(src + "a");
  Touch(src + "a/1.txt");
  Touch(src + "2.txt");
  ASSERT_TRUE(CopyFolderTree(W(src), W(src + "inner/"), true, false));
  TStringList files;
  CollectFiles(W(src), u"", files, 0);
  // Two originals and two copies make four. A copy that walked into its own target would find more
  // and create inner/inner.
  EXPECT_EQ(files.Count(), 4);
  EXPECT_TRUE(SysFileExists(src + "inner/a/1.txt"));
  EXPECT_FALSE(SysPathExists(src + "inner/inner"));
}

TEST_F(PathsTest, ShortenPath) {
  // Width is simply the number of characters, which makes the limits below exact.
  auto measure = [](const WideString& s) { return static_cast<int>(s.size()); };
  WideString p = u"/AA/BBBBBBBB/CC/name.rtf";
  EXPECT_EQ(ShortenPathToWidth(p, measure, 100, true), p);
  EXPECT_EQ(ShortenPathToWidth(p, measure, 100, false), u"name.rtf");
  // The full path has 24 characters. Dropping the long middle folder gives 19, which fits in 20; a
  // limit of 17 also costs CC and leaves 16, and 14 leaves only the file name behind the dots,
  // with 13.
  EXPECT_EQ(ShortenPathToWidth(p, measure, 20, true), u"/AA/.../CC/name.rtf");
  EXPECT_EQ(ShortenPathToWidth(p, measure, 17, true), u"/AA/.../name.rtf");
  EXPECT_EQ(ShortenPathToWidth(p, measure, 14, true), u"/.../name.rtf");
  WideString r = ShortenPathToWidth(u"/averyveryverylongname.rtf", measure, 5, true);
  // A width of 5 cannot be met: the 26 characters shrink to 14 and no further, so the result may
  // be wider than asked.
  EXPECT_EQ(r.size(), 1u + 10u + 3u);
  EXPECT_NE(r.find(u"..."), WideString::npos);
}

}  // namespace

namespace {

class RemovableTest : public ScratchHome {};

TEST_F(RemovableTest, StoredFormsOnARemovableCopy) {
  std::string stick = root + "media/E";
  SysForceDirectories(stick + "/Quorvale");
  SysForceDirectories(stick + "/Texts");
  SetProgramLocation(W(stick + "/Quorvale/"), W(stick), true, true);
  WideString data = GetDataFolder(dfkUserData);
  EXPECT_EQ(data, W(stick + "/Quorvale/"));
  // The data-folder test comes first, even on the program's own drive.
  EXPECT_EQ(EncodeFolderPath(data + u"x.qsn"), u"%x.qsn");
  EXPECT_EQ(EncodeFolderPath(W(stick + "/Texts/a.rtf")), u"%%/Texts/a.rtf");
  // The folder E2 begins with the same letters as the drive E but is another folder, so the drive
  // must match up to a slash.
  EXPECT_EQ(EncodeFolderPath(W(root + "media/E2/a.rtf")), W(root + "media/E2/a.rtf"));
  // With this flag on, the drive form %% is not used and the full path is stored. It is global and
  // has to be switched back.
  InstallToActive = true;
  EXPECT_EQ(EncodeFolderPath(W(stick + "/Texts/a.rtf")), W(stick + "/Texts/a.rtf"));
  InstallToActive = false;
  // The stick mounted elsewhere on another computer.
  std::string other = root + "media/F";
  SysForceDirectories(other + "/Texts");
  ResetPathState();
  SetProgramLocation(W(other + "/Quorvale/"), W(other), true, true);
  EXPECT_EQ(DecodeFolderPath(u"%%/Texts/a.rtf"), W(other + "/Texts/a.rtf"));
  // A remembered path of the old mount point that no longer exists moves to the new one when the
  // file is there.
  WideString remembered = W(stick + "/Texts/a.rtf");
  SysRemoveTree(stick);
  // The path is changed in place, and only if the file exists at the new mount point; here it does
  // not yet.
  FixPathDriveLetter(remembered);
  EXPECT_EQ(remembered, W(stick + "/Texts/a.rtf"));
  WriteFileAtomic(other + "/Texts/a.rtf", "x", 1);
  FixPathDriveLetter(remembered);
  EXPECT_EQ(remembered, W(other + "/Texts/a.rtf"));
}

TEST_F(RemovableTest, NotRemovableCopyStoresFullPaths) {
  SetProgramLocation(W(root + "prefix/bin/"), W(root), false, false);
  // The file lies under the drive passed in, root, yet keeps its full path, because the %% form is
  // only for a removable copy.
  EXPECT_EQ(EncodeFolderPath(W(root + "Texts/a.rtf")), W(root + "Texts/a.rtf"));
}

TEST_F(RemovableTest, DevicesByBusAndFlag) {
  std::string sys = root + "sys", udev = root + "udev";
  SysForceDirectories(sys + "/dev/block");
  SysForceDirectories(udev);
  // Builds one device in a made-up sysfs: a folder, an optional "removable" flag file and the link
  // from major:minor that the lookup starts with. Null leaves the flag out, as for the partition
  // 8:1.
  auto device = [&](const std::string& devno, const std::string& where, const char* removable) {
    SysForceDirectories(sys + where);
    if (removable) WriteFileAtomic(sys + where + "/removable", removable, 2);
    ASSERT_EQ(symlink((sys + where).c_str(), (sys + "/dev/block/" + devno).c_str()), 0);
  };
  device("8:0", "/devices/pci0000:00/ata1/host0/block/sda", "0\n");
  device("8:1", "/devices/pci0000:00/ata1/host0/block/sda/sda1", nullptr);
  device("8:16", "/devices/pci0000:00/usb2/2-1/host6/block/sdb", "0\n");
  device("11:0", "/devices/pci0000:00/ata2/host1/block/sr0", "1\n");
  device("259:0", "/devices/pci0000:00/nvme/nvme0n1", "0\n");
  WriteFileAtomic(udev + "/b259:0", "E:ID_BUS=usb\n", 13);
  EXPECT_FALSE(SysIsRemovableDevice(8, 0, sys, udev));
  EXPECT_FALSE(SysIsRemovableDevice(8, 1, sys, udev));
  // The flag says 0, but the device path runs through usb2, and that is enough.
  EXPECT_TRUE(SysIsRemovableDevice(8, 16, sys, udev));
  EXPECT_TRUE(SysIsRemovableDevice(11, 0, sys, udev));
  // Neither the flag nor the path gives this one away; only the udev record with ID_BUS=usb does.
  EXPECT_TRUE(SysIsRemovableDevice(259, 0, sys, udev));
  // A device without an entry counts as fixed and raises nothing.
  EXPECT_FALSE(SysIsRemovableDevice(9, 9, sys, udev));
}

TEST_F(RemovableTest, MountInfo) {
  std::string path = root + "mountinfo";
  std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/u/MY\\040STICK rw,nosuid shared:30 - vfat /dev/sdb1 rw\n";
  WriteFileAtomic(path, text.data(), text.size());
  auto m = SysReadMountInfo(path);
  ASSERT_EQ(m.size(), 2u);
  // The kernel writes a blank as octal \040, which has to be decoded, and the mount point gets a
  // closing slash.
  EXPECT_EQ(m[1].MountPoint, "/media/u/MY STICK/");
  EXPECT_EQ(m[1].Major, 8u);
  EXPECT_EQ(m[1].Minor, 17u);
  EXPECT_EQ(m[1].FsType, "vfat");
  EXPECT_EQ(SysMountPointOf("/"), "/");
}

TEST_F(RemovableTest, TrashTakesFilesOfTheHome) {
  std::string f = Home() + "/note.txt";
  WriteFileAtomic(f, "x", 1);
  ASSERT_TRUE(DeleteToRecycleBin(W(f)));
  EXPECT_FALSE(SysPathExists(f));
  std::string trash = Home() + "/.local/share/Trash";
  EXPECT_TRUE(SysFileExists(trash + "/files/note.txt"));
  std::string info = ReadFileToString(trash + "/info/note.txt.trashinfo");
  EXPECT_EQ(info.find("[Trash Info]\nPath=" + f + "\nDeletionDate="), 0u) << info;
  // The same name is deleted a second time; the first file must not be overwritten, so this one is
  // stored as note.txt.1.
  WriteFileAtomic(f, "y", 1);
  ASSERT_TRUE(DeleteToRecycleBin(W(f)));
  EXPECT_TRUE(SysFileExists(trash + "/files/note.txt.1"));
}

}  // namespace
