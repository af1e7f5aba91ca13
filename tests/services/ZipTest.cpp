/*
 * Checks the zip writer and reader against outside tools as well as against each other, so a
 * mistake the two share would still show. Archives are built in a temporary folder by the zip
 * tool, TZipFile or ZipFolder, then read back through unzip, Python or TUnpackedZip. For the
 * damage cases a good archive is loaded into a string, a field is patched at an offset from its
 * central record or end record, and the result is written out and reopened. Some tests change
 * globals of the zip code or limits of the process; these must be put back, because later tests
 * may run in the same process. An archive is read only after its writer's Close.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include "foundation/Zip.h"
#include "platform/rtl/Bytes.h"
#include "tests/services/ServicesTestUtil.h"

namespace {

// Opens an archive and reads its directory; the handle stays open while the reader lives.
struct TOpenZip {
  // A failed open leaves fd at -1 and the reader is still constructed with it, so a test sees the
  // failure through the reader's results and not here.
  explicit TOpenZip(const std::string& path, const WideString& prefix = WideString())
      : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), zip(std::make_unique<TUnpackedZip>(fd, prefix)) {}
  // The reader goes first because it works on the handle; closing fd before zip.reset() would
  // leave it holding a dead descriptor.
  ~TOpenZip() {
    zip.reset();
    if (fd >= 0) ::close(fd);
  }
  // Must stay declared before zip: members are initialised in declaration order, and the
  // initialiser of zip reads fd.
  int fd;
  std::unique_ptr<TUnpackedZip> zip;
};

// Ends each name with ";", the last one too, so a single entry gives "name;" and an empty archive
// gives an empty string.
std::string EntryNames(const TUnpackedZip& z) {
  std::string s;
  for (int i = 0; i < z.Count(); i++) s += WideToUtf8(z[i]) + ";";
  return s;
}

// Finds the central record of the entry with the given name in an archive's bytes.
size_t CentralRecord(const std::string& bytes, const std::string& name) {
  // The fixed part of a central record is 46 bytes and the name follows it, so the loop bound
  // keeps both the signature read and the start of the name inside the string. Only name.size()
  // bytes are compared, with case: "zeros" also matches a record named "zeros2", and the earlier
  // record wins.
  for (size_t p = 0; p + 46 <= bytes.size(); p++)
    if (GetLE32(bytes.data() + p) == 0x02014B50 && bytes.compare(p + 46, name.size(), name) == 0) return p;
  return std::string::npos;
}

}  // namespace

// 0xCBF43926 is the well-known CRC-32 check value of the digits 1 to 9. The second line feeds the
// same digits in two pieces, passing the first result as the seed, which must give the same value
// as one call.
TEST(Zip, Crc32MatchesZlibReference) {
  EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(CRC32(CRC32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(CRC32(0, "", 0), 0u);
}

TEST(Zip, ReadsArchivesMadeByZip) {
  TTempDir t;
  WriteFile(t / "src/a.txt", "alpha\n");
  WriteFile(t / "src/pics/b.bin", PseudoRandomBytes(100000, 7));
  WriteFile(t / "src/pics/deep/zeros.dat", std::string(300000, '\0'));
  WriteFile(t / "src/empty.txt", "");
  WriteFile(t / "src/Ünïcode.txt", "accented");
  // The second zip call replaces a.txt with a stored copy, so the archive mixes methods while the
  // number of files stays at five. The recursive run also adds folder entries, which the count
  // below relies on being skipped.
  ASSERT_EQ(RunTool("cd " + Quote(t / "src") + " && zip -qr -X ../in.zip . && zip -q0 ../in.zip a.txt"), 0);

  TOpenZip z(t / "in.zip", Utf8ToWide(t / "out/"));
  // Folder entries ("pics/") give no item; files do, with the prefix and "/" separators.
  EXPECT_EQ(z.zip->Count(), 5) << EntryNames(*z.zip);
  // With an empty target the entry is written to the path its key names, creating the folders on
  // the way; the key is the reader's prefix followed by the name in the archive.
  for (const char* name : {"a.txt", "pics/b.bin", "pics/deep/zeros.dat", "empty.txt", "Ünïcode.txt"}) {
    WideString key = Utf8ToWide(t / "out/" + name);
    ASSERT_TRUE(z.zip->ExtractFile(key, WideString())) << name;
    EXPECT_EQ(ReadFile(t / "out/" + name), ReadFile(t / "src/" + name)) << name;
  }
  // Keys compare without regard to case; an unknown key is false.
  EXPECT_TRUE(z.zip->ExtractFile(Utf8ToWide(t / "OUT/A.TXT"), t.W("copy.txt")));
  EXPECT_EQ(ReadFile(t / "copy.txt"), "alpha\n");
  EXPECT_FALSE(z.zip->ExtractFile(Utf8ToWide(t / "out/missing.txt"), t.W("x")));
  std::string data;
  // ReadEntry takes the same keys as ExtractFile but delivers the contents in memory.
  ASSERT_TRUE(z.zip->ReadEntry(Utf8ToWide(t / "out/pics/b.bin"), data));
  EXPECT_EQ(data, ReadFile(t / "src/pics/b.bin"));
}

TEST(Zip, WrittenArchivesPassUnzipAndExtractIdentically) {
  TTempDir t;
  WriteFile(t / "a.txt", "first a\n");
  // Noise followed by a long run of one letter gives the compressor a part it can hardly shrink
  // and a part it shrinks well.
  WriteFile(t / "big.bin", PseudoRandomBytes(200000, 3) + std::string(100000, 'x'));
  WriteFile(t / "empty", "");
  TZipFile zip;
  ASSERT_TRUE(zip.Open(t.W("out.zip")));
  ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"a.txt"));
  ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"A.txt"));  // duplicate names compare without case
  ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"a.txt"));
  ASSERT_TRUE(zip.AddFile(t.W("big.bin"), u"data/big.bin"));
  ASSERT_TRUE(zip.AddFile(t.W("empty"), u"empty.txt"));
  ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"café.txt"));
  // Store affects the entries added after it is set: data/big.bin above is deflated, while the
  // same source added below is stored.
  zip.Store = true;
  ASSERT_TRUE(zip.AddFile(t.W("big.bin"), u"stored.bin"));
  ASSERT_TRUE(zip.Close());
  // Three forms of a.txt, two copies of big.bin, the empty file and the accented name make seven;
  // renamed duplicates count as entries of their own.
  EXPECT_EQ(zip.Count(), 7);

  std::string out;
  ASSERT_EQ(RunTool("unzip -t " + Quote(t / "out.zip"), &out), 0) << out;
  ASSERT_EQ(RunTool("unzip -q " + Quote(t / "out.zip") + " -d " + Quote(t / "x"), &out), 0) << out;
  EXPECT_EQ(ReadFile(t / "x/a.txt"), "first a\n");
  // A renamed duplicate keeps the case it was asked for and gets its number before the extension:
  // "A.txt" becomes "A (2).txt" and the next "a.txt" becomes "a (3).txt".
  EXPECT_EQ(ReadFile(t / "x/A (2).txt"), "first a\n");
  EXPECT_EQ(ReadFile(t / "x/a (3).txt"), "first a\n");
  EXPECT_EQ(ReadFile(t / "x/data/big.bin"), ReadFile(t / "big.bin"));
  EXPECT_EQ(ReadFile(t / "x/stored.bin"), ReadFile(t / "big.bin"));
  // unzip takes names of archives from MS-DOS hosts as OEM text even with the UTF-8 flag, so the
  // accented name is checked with Python's reader, which follows the flag.
  std::string out2;
  ASSERT_EQ(RunTool("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                    "sys.stdout.write(z.read(\"caf\\u00e9.txt\").decode())' " +
                        Quote(t / "out.zip"),
                    &out2),
            0)
      << out2;
  EXPECT_EQ(out2, "first a\n");
  EXPECT_TRUE(FileExists(t / "x/empty.txt"));

  // Flags: deflated ASCII names carry 2, the accented name adds the UTF-8 flag; the empty file is
  // a deflated entry of size 0 and CRC 0 holding an empty raw deflate stream.
  std::string bytes = ReadFile(t / "out.zip");
  // Offsets used below, counted from the start of a central record: 8 flags, 10 method (0 stored,
  // 8 deflated), 16 CRC, 20 compressed size, 24 uncompressed size.
  size_t a = CentralRecord(bytes, "a.txt"), cafe = CentralRecord(bytes, "café.txt");
  size_t empty = CentralRecord(bytes, "empty.txt"), stored = CentralRecord(bytes, "stored.bin");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(cafe, std::string::npos);
  EXPECT_EQ(GetLE16(bytes.data() + a + 8), 2);
  // 0x0802 is the UTF-8 name flag 0x0800 together with the 2 that the plain deflated name carries.
  EXPECT_EQ(GetLE16(bytes.data() + cafe + 8), 0x0802);
  EXPECT_EQ(GetLE16(bytes.data() + stored + 8), 0);
  EXPECT_EQ(GetLE16(bytes.data() + stored + 10), 0);
  EXPECT_EQ(GetLE16(bytes.data() + empty + 10), 8);
  EXPECT_EQ(GetLE32(bytes.data() + empty + 16), 0u);
  EXPECT_EQ(GetLE32(bytes.data() + empty + 20), 2u);
  EXPECT_EQ(GetLE32(bytes.data() + empty + 24), 0u);

  // Our reader reads our archive back.
  TOpenZip z(t / "out.zip");
  EXPECT_EQ(z.zip->Count(), 7);
  std::string data;
  // This reader was opened without a prefix, so the key is the bare archive name, again matched
  // without regard to case.
  ASSERT_TRUE(z.zip->ReadEntry(u"DATA/BIG.BIN", data));
  EXPECT_EQ(data, ReadFile(t / "big.bin"));
}

TEST(Zip, ZipFolderWritesMimetypeFirstAndStoresImages) {
  TTempDir t;
  WriteFile(t / "book/OEBPS/b.xhtml", "<html/>");
  WriteFile(t / "book/META-INF/container.xml", "<container/>");
  WriteFile(t / "book/OEBPS/pic.PNG", PseudoRandomBytes(5000, 1));
  WriteFile(t / "replacement.xml", "<replaced/>");
  // ZipFolder takes these options from globals, not from arguments, so they must be set before the
  // call.
  ZipMimeType = "application/epub+zip";
  ZipStoreImages = true;
  // Found and Replacement are parallel lists: the file at Found[i] is packed under its own archive
  // name but with the contents of Replacement[i].
  ZipSourceMap.Found.push_back(t.W("book/META-INF/container.xml"));
  ZipSourceMap.Replacement.push_back(t.W("replacement.xml"));
  bool ok = ZipFolder(t.W("book"), t.W("book.epub"));
  // The globals are reset before ok is asserted, because a failing ASSERT leaves the test at once
  // and the settings would then reach the tests that follow.
  ZipMimeType.clear();
  ZipStoreImages = false;
  ZipSourceMap.Clear();
  ASSERT_TRUE(ok);

  std::string bytes = ReadFile(t / "book.epub");
  // The first entry is "mimetype", stored, its text right after the local header.
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  // In a local header the method is at offset 8, not 10 as in a central record. The header is 30
  // bytes and "mimetype" is 8, so text starting at 38 also proves that no extra field lies between
  // them.
  EXPECT_EQ(GetLE16(bytes.data() + 8), 0);
  EXPECT_EQ(bytes.substr(38, 20), "application/epub+zip");
  std::string out;
  // unzip -Z1 prints one name per line in archive order, so this checks the order of the entries
  // and that no folder entries were written.
  ASSERT_EQ(RunTool("unzip -Z1 " + Quote(t / "book.epub"), &out), 0);
  EXPECT_EQ(out, "mimetype\nMETA-INF/container.xml\nOEBPS/b.xhtml\nOEBPS/pic.PNG\n");
  // The upper-case extension must still count as an image, giving method 0, while the page beside
  // it is deflated.
  EXPECT_EQ(GetLE16(bytes.data() + CentralRecord(bytes, "OEBPS/pic.PNG") + 10), 0);
  EXPECT_EQ(GetLE16(bytes.data() + CentralRecord(bytes, "OEBPS/b.xhtml") + 10), 8);
  ASSERT_EQ(RunTool("unzip -p " + Quote(t / "book.epub") + " META-INF/container.xml", &out), 0);
  EXPECT_EQ(out, "<replaced/>");
}

TEST(Zip, PendingEntryReplacesTheFileContents) {
  TTempDir t;
  // The file on disk is empty, so any text found in the archive can only have come from
  // PendingZipEntry.
  WriteFile(t / "doc.xml", "");
  PendingZipEntry.Path = t.W("doc.xml");
  PendingZipEntry.Data = "<w:document/>";
  PendingZipEntry.Active = true;
  TZipFile zip;
  ASSERT_TRUE(zip.Open(t.W("p.zip")));
  ASSERT_TRUE(zip.AddFile(t.W("doc.xml"), u"word/document.xml"));
  // The AddFile whose source path matches Path clears Active, so the next add of that path reads
  // the empty file from disk.
  EXPECT_FALSE(PendingZipEntry.Active);
  ASSERT_TRUE(zip.AddFile(t.W("doc.xml"), u"again.xml"));  // the hand-over is used once
  ASSERT_TRUE(zip.Close());
  std::string out;
  ASSERT_EQ(RunTool("unzip -p " + Quote(t / "p.zip") + " word/document.xml", &out), 0);
  EXPECT_EQ(out, "<w:document/>");
  ASSERT_EQ(RunTool("unzip -p " + Quote(t / "p.zip") + " again.xml", &out), 0);
  EXPECT_EQ(out, "");
}

TEST(Zip, FailedSaveLeavesNoArchiveAndKeepsTheOldOne) {
  TTempDir t;
  WriteFile(t / "a.txt", "a");
  // Not a zip at all: the test only compares these bytes later, to see that the writer left the
  // file at the target path alone.
  WriteFile(t / "old.zip", "old archive");
  // A missing source fails the entry and the whole archive; the old file stays.
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("old.zip")));
    EXPECT_TRUE(zip.AddFile(t.W("a.txt"), u"a.txt"));
    EXPECT_FALSE(zip.AddFile(t.W("missing.txt"), u"m.txt"));
    // One failed entry makes Close fail too, even though a.txt was added successfully before it.
    EXPECT_FALSE(zip.Close());
  }
  EXPECT_EQ(ReadFile(t / "old.zip"), "old archive");
  EXPECT_FALSE(ZipFolder(t.W("no-such-folder"), t.W("new.zip")));
  EXPECT_FALSE(FileExists(t / "new.zip"));
  TZipFile z2;
  EXPECT_FALSE(z2.Open(t.W("no-such-folder/x.zip")));
  for (auto& e : std::filesystem::directory_iterator(t.Path()))  // no temporary leftovers
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // A write error (the file-size limit standing in for a full disk) is reported, not hidden.
  WriteFile(t / "big.bin", PseudoRandomBytes(400000, 9));
  WriteFile(t / "fold/big.bin", PseudoRandomBytes(400000, 9));
  // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the write
  // fail with an error that the zip code can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards without special
  // rights.
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Results are kept in variables and checked only after the limit is restored. The limit covers
  // the whole process, and a failing ASSERT in between would leave it in force.
  bool added, closed;
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("old.zip")));
    // The 400,000 pseudo-random bytes hardly shrink, so the archive is bound to pass the limit of
    // 100,000.
    added = zip.AddFile(t.W("big.bin"), u"big.bin");
    closed = zip.Close();
  }
  bool folded = ZipFolder(t.W("fold"), t.W("folder.zip"));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(added);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(folded);
  EXPECT_FALSE(FileExists(t / "folder.zip"));
  EXPECT_EQ(ReadFile(t / "old.zip"), "old archive");
}

TEST(Zip, HostileEntryNamesAreNotExtracted) {
  TTempDir t;
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("evil.zip")));
    // The names climb out directly, climb out after entering a folder, start at the root, name a
    // drive, or use a backslash. AddData accepts them as given, so refusing them is left to the
    // reader.
    for (const char16_t* name : {u"../evil.txt", u"sub/../../evil2.txt", u"/tmp/zex-abs-evil.txt", u"ok.txt",
                                 u"C:/evil3.txt", u"..\\evil4.txt"})
      ASSERT_TRUE(zip.AddData("x", 1, name));
    ASSERT_TRUE(zip.Close());
  }
  std::filesystem::create_directories(t / "target");
  TOpenZip z(t / "evil.zip", Utf8ToWide(t / "target/"));
  // An exact match on the whole list: the refused names are not listed at all, rather than listed
  // under a changed name.
  EXPECT_EQ(EntryNames(*z.zip), t / "target/ok.txt;");
  // This key is what the prefix and the refused name would form together; as the entry was never
  // listed, the lookup fails.
  EXPECT_FALSE(z.zip->ExtractFile(Utf8ToWide(t / "target/../evil.txt"), WideString()));
  EXPECT_FALSE(FileExists(t / "evil.txt"));
  EXPECT_FALSE(FileExists("/tmp/zex-abs-evil.txt"));
}

TEST(Zip, DamagedDirectoriesGiveEmptyOrPartialLists) {
  TTempDir t;
  WriteFile(t / "a.txt", "aaaa");
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("good.zip")));
    ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"one.txt"));
    ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"two.txt"));
    ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"three.txt"));
    ASSERT_TRUE(zip.Close());
  }
  const std::string good = ReadFile(t / "good.zip");
  size_t two = CentralRecord(good, "two.txt");
  size_t one = CentralRecord(good, "one.txt");
  // Without an archive comment the end record is exactly the last 22 bytes. In it, offset 10 holds
  // the entry count, 16 the directory offset and 20 the comment length.
  size_t endRec = good.size() - 22;

  struct TCase {
    const char* what;
    // Edits a private copy of the good archive in place, so the cases don't build on each other.
    std::function<void(std::string&)> damage;
    // Entries still listed after the damage. Reading stops at a bad record instead of skipping it:
    // damage to the second of three gives 1, not 2, and a bad size in the first gives 0.
    // Overlapping data discards the whole list, while a count of 60,000 still gives the 3 records
    // that exist.
    int count;
  } cases[] = {
      {"intact", [](std::string&) {}, 3},
      {"not a local header first", [](std::string& b) { b[0] = 'X'; }, 0},
      {"encrypted second entry", [&](std::string& b) { b[two + 8] |= 1; }, 1},
      {"unknown method", [&](std::string& b) { PutLE16(b.data() + two + 10, 12); }, 1},
      {"directory offset past the end", [&](std::string& b) { PutLE32(b.data() + endRec + 16, 0x7FFFFFF0); }, 0},
      {"entry count too high", [&](std::string& b) { PutLE16(b.data() + endRec + 10, 60000); }, 3},
      {"local offset past the end", [&](std::string& b) { PutLE32(b.data() + two + 42, 0xFFFFFF00u); }, 1},
      {"compressed size past the end", [&](std::string& b) { PutLE32(b.data() + one + 20, 0x10000000); }, 0},
      {"overlapping entries", [&](std::string& b) { PutLE32(b.data() + two + 42, 0); }, 0},
      {"truncated", [](std::string& b) { b.resize(b.size() - 30); }, 0},
      {"empty", [](std::string& b) { b.clear(); }, 0},
  };
  for (auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    WriteFile(t / "bad.zip", bytes);
    TOpenZip z(t / "bad.zip");
    EXPECT_EQ(z.zip->Count(), c.count) << c.what;
  }

  // An archive with a comment is read too.
  std::string commented = good;
  // The length field must agree with the 7 bytes appended next; the end record then no longer sits
  // at the very end of the file.
  PutLE16(commented.data() + endRec + 20, 7);
  commented += "comment";
  WriteFile(t / "c.zip", commented);
  EXPECT_EQ(TOpenZip(t / "c.zip").zip->Count(), 3);
}

TEST(Zip, InflationIsBoundedAndChecked) {
  TTempDir t;
  // 8 MiB of zeros deflate to a few kilobytes, which is how two such entries stay below the
  // 100,000 bytes asserted further down.
  WriteFile(t / "zeros", std::string(8 << 20, '\0'));
  WriteFile(t / "text", "some text that compresses a little, some text that compresses a little");
  WriteFile(t / "empty", "");
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("bomb.zip")));
    ASSERT_TRUE(zip.AddFile(t.W("zeros"), u"zeros"));
    ASSERT_TRUE(zip.AddFile(t.W("zeros"), u"zeros2"));
    ASSERT_TRUE(zip.AddFile(t.W("text"), u"text"));
    ASSERT_TRUE(zip.AddFile(t.W("empty"), u"empty"));
    ASSERT_TRUE(zip.Close());
  }
  const std::string good = ReadFile(t / "bomb.zip");
  ASSERT_LT(good.size(), 100000u);

  // A whole-archive bound: the first entry fits, the second would pass the bound.
  uint64_t saved = ZipMaxArchiveInflate;
  // 12 MiB against entries of 8 MiB: the first brings the total to 8, the second would bring it to
  // 16. Both go through one reader, since the bound is on what an archive yields in total.
  ZipMaxArchiveInflate = 12 << 20;
  {
    TOpenZip z(t / "bomb.zip", Utf8ToWide(t / "x/"));
    EXPECT_TRUE(z.zip->ExtractFile(Utf8ToWide(t / "x/zeros"), WideString()));
    EXPECT_FALSE(z.zip->ExtractFile(Utf8ToWide(t / "x/zeros2"), WideString()));
    EXPECT_FALSE(FileExists(t / "x/zeros2"));
  }
  // Restored before the cases below, so that they fail for the reason they name and not because of
  // the lowered bound.
  ZipMaxArchiveInflate = saved;
  {
    TOpenZip z(t / "bomb.zip", Utf8ToWide(t / "e/"));
    // Starts non-empty so that the check shows ReadEntry replacing old contents even when the
    // entry has none.
    std::string data = "x";
    EXPECT_TRUE(z.zip->ReadEntry(Utf8ToWide(t / "e/empty"), data));
    EXPECT_EQ(data, "");
    EXPECT_TRUE(z.zip->ExtractFile(Utf8ToWide(t / "e/empty"), WideString()));
    EXPECT_TRUE(FileExists(t / "e/empty"));
  }

  struct TCase {
    const char* what;
    const char* name;
    // Position of the 32-bit field inside the central record: 24 is the uncompressed size, 16 the
    // CRC. The compressed data itself is left intact.
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"declared size beyond the entry bound", "zeros", 24, 0xFFFFFFF0u},
      {"declared size smaller than the data", "zeros", 24, 1000},
      {"declared size larger than the data", "text", 24, 500},
      {"wrong CRC", "text", 16, 0x12345678},
      {"declared size 0 for data", "text", 24, 0},
      {"empty entry with the CRC of data", "empty", 16, 0x12345678},
  };
  for (auto& c : cases) {
    std::string bytes = good;
    // "zeros" was added before "zeros2", so the prefix match in CentralRecord lands on the
    // intended record.
    PutLE32(bytes.data() + CentralRecord(bytes, c.name) + c.offset, c.value);
    WriteFile(t / "bad.zip", bytes);
    TOpenZip z(t / "bad.zip", Utf8ToWide(t / "y/"));
    EXPECT_FALSE(z.zip->ExtractFile(Utf8ToWide(t / "y/" + c.name), WideString())) << c.what;
    // A mismatch in size or CRC may show only after data has been inflated, so a refused entry
    // must also leave no file at its target.
    EXPECT_FALSE(FileExists(t / "y/" + c.name)) << c.what;
    std::string data;
    EXPECT_FALSE(z.zip->ReadEntry(Utf8ToWide(t / "y/" + c.name), data)) << c.what;
  }
}

TEST(Zip, DeclaredSizesCostNothingUntilTheDataBearsThemOut) {
  // A few deflated bytes and a big file that claim nearly the whole entry bound: the reader must
  // not set the claimed size aside before it inflates (the peak memory of the process shows it).
  TTempDir t;
  std::string noise;
  // Takes high bits of the generator, as its low bits repeat after short cycles and would
  // compress. The entry therefore stays big inside the archive as well.
  for (uint32_t x = 1; noise.size() < (1u << 20); x = x * 1103515245 + 12345) noise += static_cast<char>(x >> 23);
  WriteFile(t / "noise", noise);
  WriteFile(t / "text", "a few words");
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(t.W("lie.zip")));
    ASSERT_TRUE(zip.AddFile(t.W("text"), u"text"));
    ASSERT_TRUE(zip.AddFile(t.W("noise"), u"noise"));
    ASSERT_TRUE(zip.Close());
  }
  std::string bytes = ReadFile(t / "lie.zip");
  // Only the declared uncompressed size changes. Both entries inflate to far less, so the reads
  // below must fail, and must do so without first reserving ZipMaxEntrySize bytes.
  for (const char* name : {"text", "noise"}) PutLE32(bytes.data() + CentralRecord(bytes, name) + 24, ZipMaxEntrySize);
  WriteFile(t / "lie.zip", bytes);
  struct rusage before, after;
  // Taken after the archive is built and patched, so that work is not counted. ru_maxrss is a
  // high-water mark that never falls, so the difference is growth beyond the peak reached so far.
  getrusage(RUSAGE_SELF, &before);
  {
    TOpenZip z(t / "lie.zip", Utf8ToWide(t / "x/"));
    for (const char* name : {"text", "noise"}) {
      std::string data;
      EXPECT_FALSE(z.zip->ReadEntry(Utf8ToWide(t / "x/" + name), data)) << name;
      EXPECT_FALSE(z.zip->ExtractFile(Utf8ToWide(t / "x/" + name), WideString())) << name;
    }
  }
  getrusage(RUSAGE_SELF, &after);
  // Linux reports ru_maxrss in kilobytes, so the allowance is 100 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes more at the peak";
}

TEST(Zip, ExtractingToAnUnwritablePlaceFails) {
  TTempDir t;
  WriteFile(t / "a.txt", "a");
  TZipFile zip;
  ASSERT_TRUE(zip.Open(t.W("a.zip")));
  ASSERT_TRUE(zip.AddFile(t.W("a.txt"), u"a.txt"));
  ASSERT_TRUE(zip.Close());
  WriteFile(t / "blocker", "a file where a folder should be");
  TOpenZip z(t / "a.zip");
  // The parent of the target is a regular file, so the folder can't be made. The next line uses
  // the same reader to show that a failed extraction doesn't spoil it and that a missing folder is
  // created.
  EXPECT_FALSE(z.zip->ExtractFile(u"a.txt", t.W("blocker/a.txt")));
  EXPECT_TRUE(z.zip->ExtractFile(u"a.txt", t.W("ok/a.txt")));
}

// Extracting many entries at once puts all of them in place with one sync, or none of them:
// a target that cannot be written leaves neither the others nor any new file behind.
TEST(Zip, ExtractingSeveralEntriesIsAllOrNothing) {
  TTempDir t;
  WriteFile(t / "src/a.txt", "alpha\n");
  WriteFile(t / "src/sub/b.bin", PseudoRandomBytes(50000, 3));
  WriteFile(t / "src/c.txt", "");
  ASSERT_EQ(RunTool("cd " + Quote(t / "src") + " && zip -qr -X ../in.zip ."), 0);
  const char* names[] = {"a.txt", "sub/b.bin", "c.txt"};
  // Builds full keys for the three names. The folder must be the one given as the reader's prefix,
  // or no key would match: "out" gives "out/a.txt" below the temporary folder.
  auto keysUnder = [&](const std::string& folder) {
    std::vector<WideString> keys;
    for (const char* name : names) keys.push_back(Utf8ToWide(t / (folder + "/" + name)));
    return keys;
  };
  {
    TOpenZip z(t / "in.zip", Utf8ToWide(t / "out/"));
    ASSERT_TRUE(z.zip->ExtractFiles(keysUnder("out")));
    for (const char* name : names) EXPECT_EQ(ReadFile(t / "out/" + name), ReadFile(t / "src/" + name)) << name;
  }
  // The second entry's folder is a file: nothing is extracted and nothing is left over.
  WriteFile(t / "bad/sub", "a file where a folder should be");
  TOpenZip z(t / "in.zip", Utf8ToWide(t / "bad/"));
  EXPECT_FALSE(z.zip->ExtractFiles(keysUnder("bad")));
  std::vector<std::string> left;
  // Lists whatever is in the folder, so a temporary file left behind would show up just as an
  // extracted a.txt or c.txt would.
  for (const auto& entry : std::filesystem::directory_iterator(t / "bad")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"sub"});
  // A missing key fails the same way.
  std::vector<WideString> keys = keysUnder("bad2");
  // The unknown key comes last, after three good ones, so a.txt would already be in place if
  // entries were put there one by one.
  keys.push_back(Utf8ToWide(t / "bad2/missing.txt"));
  TOpenZip z2(t / "in.zip", Utf8ToWide(t / "bad2/"));
  EXPECT_FALSE(z2.zip->ExtractFiles(keys));
  EXPECT_FALSE(std::filesystem::exists(t / "bad2/a.txt"));
}
