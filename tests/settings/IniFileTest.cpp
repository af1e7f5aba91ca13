/*
 * Checks how TIniFile parses, converts and writes settings text, and how TFileList keeps its
 * paths. The read tests put exact bytes on disk, open them with imRead, choose a section and
 * compare the typed getters with expected values. The write tests open with imWrite and look
 * either at FileBytes or at the file left once the writer has gone out of scope. File lists load
 * and save through the same ini objects and also depend on the global GeneralOptions, which has to
 * be set before the list calls that it governs.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/Settings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/support/ScratchHome.h"

namespace {

class IniFileTest : public ScratchHome {
 protected:
  // The bytes reach the file unchanged, so a test controls line ends, NULs and the byte order
  // mark. A second call in one test rewrites the same t.ini.
  std::unique_ptr<TIniFile> ReadText(const std::string& bytes) {
    std::string path = root + "t.ini";
    WriteFileAtomic(path, bytes.data(), bytes.size());
    return std::make_unique<TIniFile>(W(path), TIniFile::imRead);
  }
};

TEST_F(IniFileTest, IntegerFormsAndClamps) {
  auto ini = ReadText("[S]\r\na=abc\r\nb=5\r\nc=900\r\nd= 120\r\ne=$78\r\nf=-1\r\ng=\r\nh=99999999999\r\ni=+7\r\n");
  ini->OpenSection("S");
  struct Case {
    const char* key;
    int32_t min, max, def, want;
  } cases[] = {
      {"a", 10, 500, 100, 100}, {"b", 10, 500, 100, 10}, {"c", 10, 500, 100, 500}, {"d", 10, 500, 100, 120},
      {"e", 10, 500, 100, 120}, {"f", 0, 4, -1, -1},     {"g", 0, 9, 7, 7},        {"h", 0, 9, 7, 7},
      {"i", 0, 9, 1, 7},        {"zz", 0, 9, 3, 3},
  };
  // Numbers outside the range are clamped (5 becomes 10, 900 becomes 500), and $78 is hexadecimal
  // 120. Text that is no 32-bit number gives the default: h yields 7, not the maximum 9. The
  // default itself may lie outside the range, as f keeps -1 with a minimum of 0.
  for (const auto& c : cases) EXPECT_EQ(ini->ReadIntegerInRange(c.key, c.min, c.max, c.def), c.want) << c.key;
  // Only numbers above zero count as true, so -5 is false; a word that is no number gives the
  // default.
  auto b = ReadText("[S]\r\nt1=1\r\nt2=2\r\nt3=99\r\nf1=0\r\nf2=-5\r\nw=word\r\n");
  b->OpenSection("S");
  EXPECT_TRUE(b->ReadBool("t1", false));
  EXPECT_TRUE(b->ReadBool("t2", false));
  EXPECT_TRUE(b->ReadBool("t3", false));
  EXPECT_FALSE(b->ReadBool("f1", true));
  EXPECT_FALSE(b->ReadBool("f2", true));
  EXPECT_TRUE(b->ReadBool("w", true));
}

TEST_F(IniFileTest, LinesKeysAndSections) {
  // Mixed line ends, short lines, lines before the first header, blanks kept around "=".
  static const char kText[] =
      "x=ignored\n[Gen]\rkey = value\n\rab\r\nnoequals\r\n[gen]\nk=lower\n[Gen]\nK=upper\nk=gen\0[Gen]\ntail=1";
  // The length is passed explicitly because the text holds a NUL; a plain C string would end there
  // and hide the case.
  auto ini = ReadText(std::string(kText, sizeof kText - 1));
  ini->OpenSection("Gen");
  EXPECT_EQ(ini->ReadString("key ", "-"), " value");
  EXPECT_EQ(ini->ReadString("key", "-"), "-");
  // The [Gen] section occurs twice and its keys are found in both parts, while [gen] is another
  // section. Key names are case-sensitive too.
  EXPECT_EQ(ini->ReadString("K", "-"), "upper");
  EXPECT_EQ(ini->ReadString("k", "-"), "gen");
  EXPECT_EQ(ini->ReadString("tail", "-"), "-");  // after the NUL
  EXPECT_EQ(ini->ReadString("noequals", "-"), "-");
  EXPECT_EQ(ini->ReadString("x", "-"), "-");
  ini->OpenSection("gen");
  EXPECT_EQ(ini->ReadString("k", "-"), "lower");
  ini->OpenSection("GEN");
  EXPECT_EQ(ini->ReadString("k", "-"), "-");
}

TEST_F(IniFileTest, AHeaderNeedsItsClosingBracket) {
  // "[abc" and "[x]y" are no headers: the keys after them stay in the section before.
  auto ini = ReadText("[S]\r\na=1\r\n[abc\r\nb=2\r\n[x]y\r\nc=3\r\n[T]\r\nd=4\r\n");
  for (const char* name : {"ab", "abc", "[abc", "x", "x]"}) EXPECT_FALSE(ini->HasSection(name)) << name;
  ini->OpenSection("S");
  for (const char* key : {"a", "b", "c"}) EXPECT_NE(ini->ReadString(key, "-"), "-") << key;
  ini->OpenSection("T");
  EXPECT_EQ(ini->ReadString("d", "-"), "4");
}

TEST_F(IniFileTest, TypedReads) {
  auto ini = ReadText(
      "\xEF\xBB\xBF[S]\r\nempty=\r\nw=\xC3\xA9t\xC3\xA9\r\nbin=0aFFzz11\r\nfix=0102\r\nml=a||b\r\n"
      "[L]\r\n1=/a.rtf\r\n2=\r\n3=/c.rtf\r\n[F]\r\n1=/x/\r\nLocked=1\r\n");
  ini->OpenSection("S");
  EXPECT_EQ(ini->ReadWideString("absent", u"def"), u"def");
  EXPECT_EQ(ini->ReadWideString("empty", u"def"), u"");
  EXPECT_EQ(ini->ReadWideString("w", u""), u"\u00E9t\u00E9");
  // Decoding stops at the bad pair "zz" and leaves the rest zero: four pairs give four bytes, and
  // the final 11 is not read.
  EXPECT_EQ(ini->ReadBinary("bin"), std::string("\x0a\xff\0\0", 4));
  uint8_t dest[3], def[3] = {7, 8, 9};
  // The stored value has two bytes but three are asked for, so the whole default is taken and
  // nothing is mixed. With a length of 2 the stored bytes 1 and 2 are used.
  ini->ReadBinaryFixed("fix", dest, def, 3);
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(dest[2], 9);
  ini->ReadBinaryFixed("fix", dest, def, 2);
  EXPECT_EQ(dest[0], 1);
  EXPECT_EQ(dest[1], 2);
  EXPECT_EQ(DecodeLineBreaks(ini->ReadString("ml", "")), "a\r\nb");
  TFileList files(TFileList::flkFiles);
  files.LoadFrom(*ini, "L");
  // Loading ends at the first empty entry, so number 3 is not reached.
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files[0], u"/a.rtf");
  TFileList folders(TFileList::flkFolders);
  folders.LoadFrom(*ini, "F");
  EXPECT_EQ(folders.Locked, 1);
  uint8_t b0, b1, b2;
  TSettingsStorage defaults;
  // The default is unpacked from the low byte up: 0x030201 gives 1, 2 and 3, and 1 + 20 + 300 is
  // 321. The fourth target may be null.
  defaults.ReadBytes4("x", &b0, &b1, &b2, nullptr, 0, 0xFFFFFF, 0x030201);
  EXPECT_EQ(b0 + b1 * 10 + b2 * 100, 321);
}

TEST_F(IniFileTest, Windows1252FileIsRead) {
  std::string path = std::string(ZEX_TEST_DATA) + "/settings/cp1252.ini";
  TIniFile ini(W(path), TIniFile::imRead);
  ini.OpenSection("General");
  // The euro sign tells Windows-1252 from Latin-1, which has no such character.
  EXPECT_EQ(ini.ReadWideStringOrEmpty("UsrName"), u"J\u00FCrgen M\u00FCller \u20AC");
  EXPECT_EQ(ini.ReadInteger("Histories", 0), 12);
}

TEST_F(IniFileTest, WriterLayoutAndByteOrderMark) {
  std::string path = root + "w.ini";
  {
    TIniFile ini(W(path), TIniFile::imWrite);
    ini.OpenSection("A");
    ini.WriteInteger("n", -5);
    ini.OpenSection("Empty");
    ini.OpenSection("B");
    ini.WriteBool("b", true);
    ini.WriteWideString("w", u"caf\u00E9");
    ini.OpenSection("Trailing");
  }
  // A section without keys vanishes when the next one is opened, but the last header stays. The
  // mark at the start comes with the non-ASCII text; the pure ASCII file below has none.
  EXPECT_EQ(ReadFileToString(path), "\xEF\xBB\xBF[A]\r\nn=-5\r\n\r\n[B]\r\nb=1\r\nw=caf\xC3\xA9\r\n\r\n[Trailing]");
  {
    // Opening for writing starts from nothing: section A of the earlier file does not survive.
    TIniFile ini(W(path), TIniFile::imWrite);
    ini.OpenSection("B");
    ini.WriteWideString("w", u"cafe");
  }
  EXPECT_EQ(ReadFileToString(path), "[B]\r\nw=cafe");
  // Prefixes nest.
  TIniFile ini(W(path), TIniFile::imWrite);
  ini.PushPrefix("Sounds\\");
  ini.PushPrefix("X\\");
  ini.PopPrefix();
  ini.OpenSection("Y");
  ini.WriteString("k", "v");
  ini.PopPrefix();
  ini.OpenSection("Z");
  ini.WriteString("k", "v");
  EXPECT_EQ(ini.FileBytes(), "[Sounds\\Y]\r\nk=v\r\n\r\n[Z]\r\nk=v");
}

TEST_F(IniFileTest, UnreadableFileFailsTheConstructor) {
  EXPECT_THROW(TIniFile(W(root + "missing.ini"), TIniFile::imRead), EFOpenError);
}

TEST_F(IniFileTest, FullDiskKeepsTheOldFile) {
  std::string path = root + "s.ini";
  WriteFileAtomic(path, "[Old]\r\nk=1", 10);
  // A child whose files may not grow beyond 100 bytes stands for a full disk.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The limit must stay in the child, since a lowered hard limit cannot be raised again by an
  // ordinary process. The child reports through its exit code, and _exit skips destructors and the
  // test framework's own shutdown.
  if (pid == 0) {
    // The default action of SIGXFSZ would kill the child; ignored, the write fails with an error
    // that Save can turn into an exception.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {100, 100};
    setrlimit(RLIMIT_FSIZE, &rl);
    TIniFile ini(W(path), TIniFile::imWrite);
    ini.OpenSection("New");
    ini.WriteString("k", std::string(1000, 'x'));
    try {
      ini.Save();
    } catch (const EInOutError&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileToString(path), "[Old]\r\nk=1");
}

}  // namespace

namespace {

class FileListTest : public ScratchHome {};

TEST_F(FileListTest, AddTrimAndLock) {
  std::string a = root + "a.rtf", b = root + "b.rtf";
  WriteFileAtomic(a, "x", 1);
  TFileList list(TFileList::flkFiles);
  // Histories caps the list at three: after four adds it holds /4, /3, /2, then the real file
  // pushes out /2, and adding /3 again moves it to the top without a duplicate.
  GeneralOptions.Histories = 3;
  for (const char* p : {"/1", "/2", "/3", "/4"}) list.AddToTop(W(p));
  list.AddToTop(W(a));
  list.AddToTop(u"/3");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], u"/3");
  EXPECT_EQ(list[1], W(a));
  EXPECT_EQ(list[2], u"/4");
  // Bit 8 of FlagsDOff drops missing files while trimming.
  GeneralOptions.FlagsDOff = 1u << 8;
  // The files /3 and /4 do not exist, so only the real one stays; true tells that the list
  // changed.
  EXPECT_TRUE(list.Trim(-1));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], W(a));
  GeneralOptions.FlagsDOff = 0;
  list.Locked = 1;
  // A locked list ignores both the new path and the request to trim to zero.
  list.AddToTop(W(b));
  EXPECT_FALSE(list.Trim(0));
  EXPECT_EQ(list.Count(), 1);
  // Saved as paths under 1, 2, ... with "Locked".
  TIniFile out(W(root + "l.ini"), TIniFile::imWrite);
  list.Save("Recent", out);
  EXPECT_EQ(out.FileBytes(), "[Recent]\r\n1=" + a + "\r\nLocked=1");
  TFileList folders(TFileList::flkFolders);
  folders.Add(W(root + ""));
  folders.Add(W(root + "gone/"));
  folders.RemoveMissing();
  EXPECT_EQ(folders.Count(), 1);
}

}  // namespace
