// Backup copies with the settings and the clock injected: names and stamps, rotation, the minimum
// interval, subfolders, shared groups, shortened names, files that are not copies, folders the
// program may not tidy, and a failed copy ending a save.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/SaveTestSupport.h"

namespace {

// The last-write time of a file as local time (what "touch -d" sets).
void Touch(const std::string& path, int year, int month, int day, int hour, int minute) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Backups : public TSaveCommandsTest {
 protected:
  std::string folder;  // the default backup folder
  TDateTime now = 0;
  void SetUp() override {
    TSaveCommandsTest::SetUp();
    LoadSaveOptions.Flags |= 0x10 | 0x20 | 0x4000;
    LoadSaveOptions.Backup_MaxFiles = 5;
    LoadSaveOptions.Backup_MinDiff = 2;  // 5 minutes
    LoadSaveOptions.Backup_AutoRemoveAfter = 120;
    LoadSaveOptions.BackupFolder.clear();
    folder = WideToUtf8(BackupFolderPath());
    // The clock stands a few days after the files' times, so age removal spares them.
    TSystemTime t;
    t.Year = 2024, t.Month = 5, t.Day = 10, t.Hour = 9;
    now = EncodeDateTime(t);
    SetFakeNow(&now);
  }
  // A source file written at a time of 1 May 2024.
  std::string Source(const std::string& name, int hour, int minute, const std::string& text = "text") {
    const std::string path = Put(name, text);
    Touch(path, 2024, 5, 1, hour, minute);
    return path;
  }
  bool Backup(const std::string& path, uint8_t flags = bfPathIsName) { return BackupDocFile(nullptr, Utf8ToWide(path), flags); }
  // The folder tag of the scratch folder's files is left out of listings, and those of its
  // subfolders a/ and b/ read " (a)" and " (b)".
  // Names (separated by sep) untagged, then sorted.
  std::string UntagSorted(const std::string& names, char sep) {
    std::vector<std::string> list;
    size_t from = 0;
    for (size_t at; (at = names.find(sep, from)) != std::string::npos; from = at + 1)
      list.push_back(Untag(names.substr(from, at - from)));
    std::sort(list.begin(), list.end());
    std::string out;
    for (const std::string& n : list) out += n + sep;
    return out;
  }
  std::string Untag(std::string text) {
    const std::pair<std::string, std::string> tags[] = {{Tag(""), ""}, {Tag("a/"), " (a)"}, {Tag("b/"), " (b)"}};
    for (const auto& [tag, shown] : tags)
      for (size_t at; (at = text.find(tag)) != std::string::npos;) text.replace(at, tag.size(), shown);
    return text;
  }
  std::string Tag(const std::string& sub) { return WideToUtf8(BackupFolderTag(Utf8ToWide(root + sub + "x"))); }
  // The files below the backup folder, relative to it, sorted.
  std::string Listing() { return UntagSorted(TaggedListing(), '|'); }
  std::string TaggedListing() {
    TStringList list;
    CollectFiles(Utf8ToWide(folder), WideString(), list, 0);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(WideToUtf8(list[i]).substr(folder.size()));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + "|";
    return out;
  }
};

}  // namespace

TEST_F(Backups, NamesCarryTheStampOfTheVersionTheyHold) {
  const std::string report = Source("Report.rtf", 12, 30);
  EXPECT_EQ(WideToUtf8(MakeBackupFileName(u"Report.rtf", Utf8ToWide(report))), "Report 24-05-01 1230.rtf");
  EXPECT_EQ(WideToUtf8(MakeBackupFileName(u"/some/where/notes", Utf8ToWide(report))), "notes 24-05-01 1230");
  struct TSplit {
    const char* Path;
    const char* Name;
    const char* Stamp;
  };
  const TSplit cases[] = {
      {"/b/Report 24-05-01 1230.rtf", "Report.rtf", " 24-05-01 1230"},
      {"Report 24-05-01 1230", "Report", " 24-05-01 1230"},
      {"x 99-12-31 2359.tar.gz", "x 99-12-31 2359.tar.gz", ""},  // the stamp must stand before the extension
      {" 24-05-01 1230.rtf", " 24-05-01 1230.rtf", ""},          // nothing before the stamp
      {"Report 24-05-01 12300.rtf", "Report 24-05-01 12300.rtf", ""},
      {"Report 24-5-01 1230.rtf", "Report 24-5-01 1230.rtf", ""},
      {"Report_24-05-01 1230.rtf", "Report_24-05-01 1230.rtf", ""},
      {"Report.rtf", "Report.rtf", ""},
  };
  for (const TSplit& c : cases) {
    WideString name, stamp;
    SplitBackupFileName(Utf8ToWide(c.Path), name, stamp);
    EXPECT_EQ(WideToUtf8(name), c.Name) << c.Path;
    EXPECT_EQ(WideToUtf8(stamp), c.Stamp) << c.Path;
  }
}

TEST_F(Backups, CopiesRotateAndKeepTheirInterval) {
  const std::string report = Source("Report.rtf", 12, 30, "v1");
  ASSERT_TRUE(Backup(report));
  EXPECT_EQ(Listing(), "Report.rtf/Report 24-05-01 1230.rtf|");
  const std::string copy = folder + "Report" + Tag("") + ".rtf/Report" + Tag("") + " 24-05-01 1230.rtf";
  EXPECT_EQ(ReadBytes(copy), "v1");
  struct stat a, b;
  ASSERT_EQ(stat(report.c_str(), &a), 0);
  ASSERT_EQ(stat(copy.c_str(), &b), 0);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  // Less than five minutes after the newest copy's version, and a source not rewritten since its
  // copy: no copy. Five minutes or more: a copy.
  Touch(report, 2024, 5, 1, 12, 34);
  ASSERT_TRUE(Backup(report));
  Touch(report, 2024, 5, 1, 12, 30);
  ASSERT_TRUE(Backup(report));
  EXPECT_EQ(Listing(), "Report.rtf/Report 24-05-01 1230.rtf|");
  for (int minute : {35, 40, 45, 50}) {
    Touch(report, 2024, 5, 1, 12, minute);
    ASSERT_TRUE(Backup(report));
  }
  EXPECT_EQ(Listing(),
            "Report.rtf/Report 24-05-01 1230.rtf|Report.rtf/Report 24-05-01 1235.rtf|"
            "Report.rtf/Report 24-05-01 1240.rtf|Report.rtf/Report 24-05-01 1245.rtf|Report.rtf/Report 24-05-01 1250.rtf|");
  // Index 1 keeps two copies: the oldest go, the new copy counts.
  LoadSaveOptions.Backup_MaxFiles = 1;
  Touch(report, 2024, 5, 1, 13, 0);
  ASSERT_TRUE(Backup(report));
  EXPECT_EQ(Listing(), "Report.rtf/Report 24-05-01 1250.rtf|Report.rtf/Report 24-05-01 1300.rtf|");
  // No limit at index 9; flag 1 skips the interval test.
  LoadSaveOptions.Backup_MaxFiles = 9;
  Touch(report, 2024, 5, 1, 13, 1);
  ASSERT_TRUE(Backup(report, bfPathIsName | bfNoInterval));
  EXPECT_EQ(Listing(),
            "Report.rtf/Report 24-05-01 1250.rtf|Report.rtf/Report 24-05-01 1300.rtf|"
            "Report.rtf/Report 24-05-01 1301.rtf|");
  // Copies older than the set age go (the clock moves on).
  now += 200;
  LoadSaveOptions.Backup_MaxFiles = 5;
  Touch(report, 2024, 5, 1, 14, 0);
  const std::string other = Source("Other.rtf", 9, 0);
  Touch(other, 2024, 11, 1, 9, 0);
  ASSERT_TRUE(Backup(other));
  EXPECT_EQ(Listing(), "Other.rtf/Other 24-11-01 0900.rtf|");
}

TEST_F(Backups, SubfoldersGroupsAndFormats) {
  // Index 0 (one copy) uses no subfolder.
  LoadSaveOptions.Backup_MaxFiles = 0;
  ASSERT_TRUE(Backup(Source("Solo.rtf", 8, 0)));
  EXPECT_EQ(Listing(), "Solo 24-05-01 0800.rtf|");
  SysRemoveTree(folder);
  // Two documents of one name in different folders have groups of their own: a copy of the one
  // is never taken for a copy of the other, by the interval test or by the count.
  LoadSaveOptions.Backup_MaxFiles = 1;
  ASSERT_TRUE(ForceDirectories(Utf8ToWide(root + "a/")) && ForceDirectories(Utf8ToWide(root + "b/")));
  ASSERT_TRUE(Backup(Source("a/Report.rtf", 10, 0, "a1")));
  ASSERT_TRUE(Backup(Source("b/Report.rtf", 10, 2, "b1")));
  EXPECT_EQ(Listing(), "Report (a).rtf/Report (a) 24-05-01 1000.rtf|Report (b).rtf/Report (b) 24-05-01 1002.rtf|");
  ASSERT_TRUE(Backup(Source("b/Report.rtf", 10, 10, "b2")));
  ASSERT_TRUE(Backup(Source("b/Report.rtf", 10, 20, "b3")));
  ASSERT_TRUE(Backup(Source("a/report.RTF", 10, 20, "a2")));
  EXPECT_EQ(Listing(),
            "Report (a).rtf/Report (a) 24-05-01 1000.rtf|Report (b).rtf/Report (b) 24-05-01 1010.rtf|"
            "Report (b).rtf/Report (b) 24-05-01 1020.rtf|report (a).RTF/report (a) 24-05-01 1020.RTF|");
  EXPECT_EQ(Untag(WideToUtf8(BackupGroupName(Utf8ToWide(root + "a/Report.rtf")))), "Report (a).rtf");
  EXPECT_EQ(ReadBytes(folder + "Report" + Tag("a/") + ".rtf/Report" + Tag("a/") + " 24-05-01 1000.rtf"), "a1");
  // The tag is a fixed hash of the folder, the same in every run.
  EXPECT_EQ(WideToUtf8(BackupGroupName(u"/a/Report.rtf")), "Report (9cbbcb26).rtf");
  EXPECT_EQ(WideToUtf8(BackupFolderTag(u"/a/Other.txt")), " (9cbbcb26)");
  EXPECT_NE(BackupFolderTag(u"/b/Report.rtf"), BackupFolderTag(u"/a/Report.rtf"));
  // A Write or OpenDocument document's copy is named ".rtf".
  SysRemoveTree(folder);
  for (int32_t format : {dfOdt, dfWri}) {
    const std::string name = format == dfOdt ? "Old.odt" : "Write.wri";
    const std::string path = Source(name, 7, 0);
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->FileName = Utf8ToWide(path);
    doc->Format = format;
    ASSERT_TRUE(BackupDocFile(doc.get(), WideString(), 0));
    EXPECT_NE(doc->LastBackupTime, 0);
    EXPECT_EQ(doc->BackupPoint, doc->HistoryIndex);
  }
  EXPECT_EQ(Listing(), "Old.rtf/Old 24-05-01 0700.rtf|Write.rtf/Write 24-05-01 0700.rtf|");
}

TEST_F(Backups, OnlyStampedCopiesInTheProgramsFoldersAreRemoved) {
  // A file without a stamp and a link to a file outside survive every run, in the folder and in a
  // subfolder; so does the marker.
  ASSERT_TRUE(ForceDirectories(Utf8ToWide(folder + "Report.rtf/")));
  WriteFileAtomic(folder + "notes.txt", "mine", 4);
  WriteFileAtomic(folder + "Report.rtf/keep me.rtf", "mine", 4);
  Touch(folder + "notes.txt", 2020, 1, 1, 0, 0);
  const std::string outside = Put("outside 24-05-01 1200.rtf", "outside");
  Touch(outside, 2020, 1, 1, 0, 0);
  ASSERT_EQ(symlink(outside.c_str(), (folder + "Report 24-05-01 1200.rtf").c_str()), 0);
  WriteFileAtomic(folder + "Ancient 20-01-01 0000.rtf", "old", 3);
  Touch(folder + "Ancient 20-01-01 0000.rtf", 2020, 1, 1, 0, 0);
  LoadSaveOptions.Backup_MaxFiles = 0;
  for (int minute : {0, 10, 20}) ASSERT_TRUE(Backup(Source("Report.rtf", 11, minute)));
  ASSERT_TRUE(BackupDocFile(nullptr, WideString(), bfTidyOnly));
  EXPECT_EQ(Listing(), "Report 24-05-01 1120.rtf|Report.rtf/keep me.rtf|notes.txt|");
  EXPECT_EQ(ReadBytes(outside), "outside");
  struct stat st;
  EXPECT_EQ(lstat((folder + "Report 24-05-01 1200.rtf").c_str(), &st), 0);

  // A folder the user chose, without the marker, receives copies and is never tidied.
  const std::string chosen = root + "chosen/";
  ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
  WriteFileAtomic(chosen + "Report 19-01-01 0000.rtf", "user's", 6);
  Touch(chosen + "Report 19-01-01 0000.rtf", 2019, 1, 1, 0, 0);
  LoadSaveOptions.BackupFolder = Utf8ToWide(chosen);
  for (int minute : {30, 40}) ASSERT_TRUE(Backup(Source("Report.rtf", 11, minute)));
  // (In the order of the names with their tags: "Report (" before "Report 1".)
  EXPECT_EQ(Untag(SortedFolderEntries(chosen)), "Report 24-05-01 1130.rtf Report 24-05-01 1140.rtf Report 19-01-01 0000.rtf ");
  // A folder the program creates gets the marker and is tidied like the default one.
  LoadSaveOptions.BackupFolder = Utf8ToWide(root + "made/");
  for (int minute : {30, 40}) ASSERT_TRUE(Backup(Source("Report.rtf", 11, minute)));
  EXPECT_EQ(Untag(SortedFolderEntries(root + "made/")), ".zex-backup-folder Report 24-05-01 1140.rtf ");
  // Backups off: nothing happens, not even the listing.
  LoadSaveOptions.Flags &= ~0x10u;
  LoadSaveOptions.BackupFolder = Utf8ToWide(root + "never/");
  ASSERT_TRUE(Backup(Source("Report.rtf", 11, 50)));
  EXPECT_FALSE(DirectoryExists(Utf8ToWide(root + "never/")));
}

TEST_F(Backups, LongNamesShortenAndWhatCannotFitFails) {
  // A name too long for the file system loses characters before its extension, with "...".
  const std::string longName(240, 'n');
  const std::string source = Source(longName + ".rtf", 9, 15);
  LoadSaveOptions.Backup_MaxFiles = 0;
  ASSERT_TRUE(Backup(source));
  const std::string listing = TaggedListing();
  // The folder's tag stays whole: the name before it is cut.
  const std::string expectedName = std::string(223, 'n') + "..." + Tag("") + " 24-05-01 0915.rtf";
  EXPECT_EQ(listing, "" + expectedName + "|");
  EXPECT_EQ(expectedName.size(), static_cast<size_t>(NAME_MAX));
  // A folder so deep that even "..." and the stamp do not fit: the error, Retry and Cancel.
  std::string deep = root + "deep/";
  while (deep.size() < PATH_MAX - 12) deep += std::string(std::min<size_t>(200, PATH_MAX - 12 - deep.size()), 'd') + "/";
  ASSERT_TRUE(ForceDirectories(Utf8ToWide(deep)));
  LoadSaveOptions.BackupFolder = Utf8ToWide(deep);
  messages.clear();
  answers = {mrRetry, mrCancel};
  EXPECT_FALSE(Backup(Source("Report.rtf", 9, 20)));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("Error creating backup file:", 0), 0u);
}

TEST_F(Backups, AFailedCopyCancelledEndsTheSave) {
  const std::string own = Source("Doc.rtf", 12, 0, "{\\rtf1 old\\par}");
  auto doc = Load(own);
  ASSERT_TRUE(doc);
  Edit(*doc);
  messages.clear();
  {
    // The copy's new file cannot be made.
    TFileFaultScope faults({{foOpen, 1, ENOSPC, false, 0, true}});
    EXPECT_EQ(doc->Save(), srCancelled);
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error creating backup file:", 0), 0u);
  EXPECT_EQ(ReadBytes(own), "{\\rtf1 old\\par}");
  EXPECT_TRUE(doc->Modified);
  EXPECT_EQ(doc->LastBackupTime, 0);
  // With the copy made, the save goes on and the backup holds the old version.
  EXPECT_EQ(doc->Save(), srSaved);
  EXPECT_EQ(ReadBytes(folder + "Doc" + Tag("") + ".rtf/Doc" + Tag("") + " 24-05-01 1200.rtf"), "{\\rtf1 old\\par}");
  EXPECT_NE(doc->LastBackupTime, 0);
  // The settings file is backed up before it is rewritten.
  LinkBackupSettingsFile();
  const std::string settings = Source("zex.ini", 8, 5);
  ConfigLinks().BackupSettingsFile(Utf8ToWide(settings));
  ConfigLinks().BackupSettingsFile = nullptr;
  EXPECT_TRUE(FileExists(Utf8ToWide(folder + "zex" + Tag("") + ".ini/zex" + Tag("") + " 24-05-01 0805.ini")));
}

// Timed backups: a copy that fails and is cancelled is not asked about again at the next tick,
// only once the interval has passed; then the file's version and the edited state are copied.
TEST_F(Backups, ACancelledTimedBackupWaitsForTheInterval) {
  const std::string own = Source("Timed.rtf", 8, 0, "{\\rtf1 old\\par}");
  auto doc = Load(own);
  ASSERT_TRUE(doc);
  Edit(*doc);
  RegisterOpenDoc(doc.get());
  struct TUnregister {
    TDoc* d;
    ~TUnregister() { UnregisterOpenDoc(d); }
  } unregister{doc.get()};
  messages.clear();
  answers = {mrCancel};
  {
    TFileFaultScope faults({{foOpen, 1, ENOSPC, false, 0, true}});
    MakeTimedBackups();
    MakeTimedBackups();
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error creating backup file:", 0), 0u);
  MakeTimedBackups();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Listing(), "");
  now += (BackupMinIntervalSeconds(LoadSaveOptions.Backup_MinDiff) + 1) / 86400.0;
  MakeTimedBackups();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_NE(Listing(), "");
}

// With one copy kept, the new copy is made before the old one goes: a copy that fails and is
// cancelled leaves the old one; a copy of the same minute replaces its namesake and stays.
TEST_F(Backups, WithOneCopyKeptTheOldGoesOnlyAfterTheNewIsMade) {
  LoadSaveOptions.Backup_MaxFiles = 0;
  ASSERT_TRUE(Backup(Source("Keep.rtf", 9, 0, "v1")));
  EXPECT_EQ(Listing(), "Keep 24-05-01 0900.rtf|");
  const std::string source = Source("Keep.rtf", 9, 30, "v2");
  messages.clear();
  answers = {mrCancel};
  {
    TFileFaultScope faults({{foOpen, 1, ENOSPC, false, 0, true}});
    EXPECT_FALSE(Backup(source));
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Listing(), "Keep 24-05-01 0900.rtf|");
  EXPECT_EQ(ReadBytes(folder + "Keep" + Tag("") + " 24-05-01 0900.rtf"), "v1");
  ASSERT_TRUE(Backup(source));
  EXPECT_EQ(Listing(), "Keep 24-05-01 0930.rtf|");
  ASSERT_TRUE(Backup(Source("Keep.rtf", 9, 30, "v3"), bfPathIsName | bfNoInterval));
  EXPECT_EQ(Listing(), "Keep 24-05-01 0930.rtf|");
  EXPECT_EQ(ReadBytes(folder + "Keep" + Tag("") + " 24-05-01 0930.rtf"), "v3");
}
