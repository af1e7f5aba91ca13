/*
 * Checks the runtime layer that the rest of the program stands on: formatting, text encodings,
 * number parsing, rounding, byte order, dates, handles, streams, string lists, resources and
 * threads. Most tests are tables of inputs and expected results, run in a loop that prints the
 * failing input. The others set up real conditions: locked files, a child process with a file size
 * limit, four threads registering handles at once. What a test changes outside itself, such as the
 * tick source, the handle table or files in the temporary directory, it puts back before it ends,
 * so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"

namespace {

// One row of a format table; args may be empty, which stands for a call with missing arguments.
struct FormatCase {
  const char* fmt;
  std::vector<TFormatArg> args;
  const char* expected;
};

// Passes pointer and length explicitly, so an empty argument list goes the same way as a full one.
// The format string is printed on failure because all rows share this one line.
void ExpectFormats(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases)
    EXPECT_EQ(Format(c.fmt, TFormatArgs(c.args.data(), c.args.size())), c.expected) << c.fmt;
}

// Precision on an integer counts digits without the sign, so -5 with %.2d gives -05. %x and %u
// show -1 as a 32-bit value. The last row writes INT32_MIN as a subtraction because 2147483648
// does not fit an int before the minus is applied.
TEST(FormatTest, Specifiers) {
  ExpectFormats({
      {"%s and %d", {"cats", 3}, "cats and 3"},
      {"%d%%", {50}, "50%"},
      {"%.2d", {5}, "05"},
      {"%.2d", {-5}, "-05"},
      {"%.2d", {123}, "123"},
      {"%.*d", {4, 7}, "0007"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%0:d-%0:d", {9}, "9-9"},
      {"%.0n", {1234567}, "1,234,567"},
      {"%.0n", {-1234.4}, "-1,234"},
      {"%.2n", {1234.5}, "1,234.50"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%s", {u"wide \u00e9"}, "wide \xc3\xa9"},
      {"%f", {2.5}, "2.50"},
      {"%d", {-2147483647LL - 1}, "-2147483648"},
  });
}

// A bad specifier costs only its own output: the text around it and the good arguments still
// print, as in "a <?> <?>". The digit runs come in two lengths, about 10^11, which fits in 64
// bits, and 10^20 and more, which does not, so number parsing must survive overflow too.
TEST(FormatTest, HostileFormatStringsPrintPlaceholders) {
  ExpectFormats({
      {"%s", {}, "<?>"},                // missing argument
      {"%d", {"text"}, "<?>"},          // wrong kind
      {"%s", {5}, "<?>"},               // wrong kind
      {"%s %s %s", {"a"}, "a <?> <?>"},
      {"%99:d", {1}, "<?>"},            // index beyond the arguments
      {"%q", {1}, "<?>"},               // unknown type
      {"100%", {}, "100<?>"},           // dangling percent
      {"%*d", {"x", 1}, "<?>"},         // width from a non-integer
      {"%*d", {-5, 1}, "<?>"},          // negative width from the arguments
      {"%99999999999d", {1}, "<?>"},    // absurd width
      {"%.99999999999d", {1}, "<?>"},
      // More digits than any integer holds.
      {"%99999999999999999999d", {1}, "<?>"},
      {"%.99999999999999999999d", {1}, "<?>"},
      {"%99999999999999999999:d", {1}, "<?>"},
      {"%*.99999999999999999999999999999999999999d", {3, 1}, "<?>"},
      {"%n", {"x"}, "<?>"},
  });
}

TEST(FormatTest, BoundedOutputNeverSplitsUtf8) {
  // Eight bytes hold seven of text and the terminating NUL. The result is the count of bytes
  // written, without the NUL.
  char buf[8];
  std::vector<TFormatArg> args = {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"};  // four two-byte characters
  size_t n = FormatBuf(buf, sizeof buf, "%s", args);
  EXPECT_EQ(n, 6u);  // 7 would cut the fourth character in half
  EXPECT_EQ(std::string(buf), "\xc3\xa9\xc3\xa9\xc3\xa9");
  std::vector<TFormatArg> wide = {4000};
  // The padded text would take 4000 bytes. The result is the 7 that fit, not the length the full
  // text would have had.
  n = FormatBuf(buf, sizeof buf, "%4000d", wide);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(FormatW(u"%s=%d", {u"x", 1}), u"x=1");
}

// Covers one- to four-byte UTF-8; the last row needs a surrogate pair in UTF-16. Each row is
// checked in both directions.
TEST(StringsTest, Utf8AndUtf16) {
  struct Case {
    std::string utf8;
    WideString wide;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xc3\xa9", u"\u00e9"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
  }
  // Malformed input becomes U+FFFD, never a crash.
  EXPECT_EQ(Utf8ToWide("a\xff" "b"), u"a\uFFFDb");
  // A lead byte with nothing after it: the decoder must stop at the end of the string and give one
  // replacement character.
  EXPECT_EQ(Utf8ToWide("\xc3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), u"\uFFFD");  // encoded surrogate
  // The reverse case: half a surrogate pair has no UTF-8 form, so it is written as U+FFFD, which
  // is EF BF BD.
  EXPECT_EQ(WideToUtf8(WideString(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// Single-byte pages and one double-byte page, 932, where two bytes make one character. Each row
// must survive the round trip and be reported as encodable.
TEST(StringsTest, CodePages) {
  struct Case {
    int cp;
    std::string bytes;
    WideString wide;
  } cases[] = {
      {1252, "\x80\xe9", u"\u20ac\u00e9"},
      {1251, "\xc0\xff", u"\u0410\u044f"},
      {1250, "\x8a", u"\u0160"},
      {10000, "\x8e\xa5", u"\u00e9\u2022"},
      {932, "\x82\xa0", u"\u3042"},
      {437, "\x82", u"\u00e9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageToWide(c.bytes, c.cp), c.wide) << c.cp;
    EXPECT_EQ(WideToCodePage(c.wide, c.cp), c.bytes) << c.cp;
    EXPECT_TRUE(CanEncodeInCodePage(c.wide, c.cp)) << c.cp;
  }
  // A character the page lacks turns into a question mark, so callers that must not lose text ask
  // CanEncodeInCodePage first.
  EXPECT_EQ(WideToCodePage(u"a\u3042", 1252), "a?");
  EXPECT_FALSE(CanEncodeInCodePage(u"\u3042", 1252));
  EXPECT_EQ(CodePageToWide("\xe9", 99999), u"\u00e9");  // unknown code page: 1252
  // Bytes a code page leaves undefined keep their value, never a replacement character.
  EXPECT_EQ(CodePageToWide("\x81\x8d\x8f\x90\x9d", 1252), u"\u0081\u008d\u008f\u0090\u009d");
  EXPECT_EQ(CodePageToWide("\x98\xaa\xd2\xff", 1253), u"\u0098\u00aa\u00d2\u00ff");
  EXPECT_EQ(CodePageToWide("\x98", 1251), u"\u0098");
  EXPECT_EQ(CodePageToWide("\xa1\xa5\x8a", 1257), u"\u00a1\u00a5\u008a");
  // Runs every byte value through each of the pages 1250 to 1257. A size of 256 proves that no
  // byte is dropped or expanded, NUL included, and the search proves that none became U+FFFD.
  for (int cp = 1250; cp <= 1257; ++cp) {
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[size_t(b)] = char(b);
    WideString wide = CodePageToWide(all, cp);
    ASSERT_EQ(wide.size(), 256u) << cp;
    EXPECT_EQ(wide.find(u'\uFFFD'), WideString::npos) << cp;
  }
}

TEST(StringsTest, NumbersAndCase) {
  EXPECT_EQ(StrToIntDef("42", 0), 42);
  EXPECT_EQ(StrToIntDef("-2147483648", 0), INT32_MIN);
  // One above INT32_MAX: the default comes back, not a wrapped or clamped number.
  EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
  EXPECT_EQ(StrToIntDef("$FF", 0), 255);
  EXPECT_EQ(StrToIntDef("0x10", 0), 16);
  // Trailing junk makes the whole text invalid; the leading 12 is not used.
  EXPECT_EQ(StrToIntDef("12a", -1), -1);
  EXPECT_EQ(StrToIntDef("", -1), -1);
  EXPECT_EQ(StrToIntDefW(u"-3", 0), -3);
  EXPECT_TRUE(SameTextW(u"Stra\u00dfe", u"STRA\u00dfE"));
  EXPECT_TRUE(SameTextW(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  // Holds only when case is ignored: by plain character code, B (66) sorts before a (97).
  EXPECT_LT(CompareTextW(u"apple", u"Banana"), 0);
  EXPECT_EQ(IntToHex(0xAB, 4), "00AB");
  EXPECT_EQ(TrimW(u"  x \t"), u"x");
}

// The product needs 64 bits before the division. 10*3/4 is 7.5 and gives 8, -7*1/2 is -3.5 and
// gives -4, and 100*96/1440 is 6.67 and gives 7. Division by zero and a result outside 32 bits
// both give -1, so -1 alone does not tell an error from a real result.
TEST(MathTest, MulDivRoundsHalfAwayAndNeverTraps) {
  struct Case {
    int32_t a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},  {7, 1, 2, 4},   {-7, 1, 2, -4}, {5, 1, 0, -1}, {INT32_MAX, 2, 1, -1},
      {1440, 96, 1440, 96}, {100, 96, 1440, 7}, {INT32_MIN, 1, 1, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  // The truncating variant answers a zero divisor with 0, not with the -1 of MulDiv.
  EXPECT_EQ(MulDivTrunc(7, 1, 0), 0);
  // Halves go to the even neighbour, so 2.5 goes down and 3.5 goes up.
  EXPECT_EQ(RoundBankers(2.5), 2);
  EXPECT_EQ(RoundBankers(3.5), 4);
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  // Negative halves move away from zero: -2.5 gives -3, not -2.
  EXPECT_EQ(RoundHalfUp(-2.5), -3);
}

TEST(BytesTest, LittleAndBigEndianAtAnyAlignment) {
  // Nine bytes leave room for an eight-byte value at offset 1, so the accesses through buf + 1
  // cannot all be aligned.
  uint8_t buf[9] = {};
  PutLE32(buf + 1, 0x11223344);
  EXPECT_EQ(buf[1], 0x44);
  EXPECT_EQ(GetLE32(buf + 1), 0x11223344u);
  PutLE16(buf + 5, 0xBEEF);
  // The signed read must keep the top bit as a sign: 0xBEEF comes back as -16657.
  EXPECT_EQ(GetLE16s(buf + 5), static_cast<int16_t>(0xBEEF));
  PutBE32(buf, 0x01020304);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(GetBE32(buf), 0x01020304u);
  PutLE64(buf + 1, 0x0102030405060708ULL);
  EXPECT_EQ(GetLE64(buf + 1), 0x0102030405060708ULL);
}

TEST(DateTimeTest, EncodeDecodeAndTicks) {
  TDateTime d;
  // Day zero of the date count. Dates are whole days from here, and the time of day is the
  // fraction.
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0.0);
  ASSERT_TRUE(TryEncodeDate(2000, 1, 1, d));
  EXPECT_EQ(d, 36526.0);
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, d));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, d));
  // The fraction .75 is three quarters of a day, hence hour 18.
  TSystemTime t = DecodeDateTime(36526.75);
  EXPECT_EQ(t.Year, 2000);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 1);
  EXPECT_EQ(t.Hour, 18);
  EXPECT_EQ(t.DayOfWeek, 6);  // Saturday
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
  // Static, so that the lambda can read it without a capture and later changes to it show in the
  // tick count.
  static uint64_t fake = 1000;
  SetTickSource([] { return fake; });
  EXPECT_EQ(GetTickCount64(), 1000u);
  fake = 2500;
  EXPECT_EQ(GetTickCount(), 2500u);
  // Drops the fake source, so that it does not outlast this test.
  SetTickSource(nullptr);
}

TEST(HandleTableTest, HandlesAreStableNonZeroAndReleased) {
  int a = 1, b = 2;
  // Counts are compared with this starting value, since other code in the process may hold handles
  // of its own.
  uint32_t before = LiveHandleCount();
  THandle32 ha = RegisterHandle(&a, HandleKind<int>());
  THandle32 hb = RegisterHandle(&b, HandleKind<int>());
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(HandleTo<int>(ha), &a);
  EXPECT_EQ(HandleTo<int>(hb), &b);
  // A null object gets no table entry: its handle is 0, and looking up 0 gives null again.
  EXPECT_EQ(RegisterHandle(nullptr), 0u);
  EXPECT_EQ(HandleObject(0), nullptr);
  EXPECT_EQ(HandleObject(0xFFFFFFF0u), nullptr);
  ReleaseHandle(ha);
  EXPECT_EQ(HandleObject(ha), nullptr);
  ReleaseHandle(ha);  // twice is harmless
  // Only hb is still live. Had the second release of ha been counted, this would be one lower.
  EXPECT_EQ(LiveHandleCount(), before + 1);
  // A released handle is not handed out again at once.
  std::set<THandle32> fresh;
  // Reusing a number at once would let a stale copy of ha reach a new object, so a hundred new
  // registrations must all avoid it.
  for (int i = 0; i < 100; ++i) fresh.insert(RegisterHandle(&a));
  EXPECT_EQ(fresh.count(ha), 0u);
  for (THandle32 h : fresh) ReleaseHandle(h);
  ReleaseHandle(hb);
  EXPECT_EQ(LiveHandleCount(), before);
}

#ifndef NDEBUG
// A handle read as another kind of object than it was registered as stops the program at once,
// instead of handing out a pointer of the wrong type; so does one registered without a kind.
TEST(HandleTableDeathTest, HandleOfAnotherKindFailsLoudly) {
  // This style runs the death test in a freshly started copy of the program, which matters because
  // other tests here start threads and a plain fork copies only the calling one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static int number = 1;
  static double real = 2;
  THandle32 h = RegisterHandle(&number, HandleKind<int>());
  THandle32 untyped = RegisterHandle(&real);
  EXPECT_EQ(HandleTo<int>(h), &number);
  EXPECT_EQ(HandleObject(untyped), &real);
  EXPECT_DEATH(HandleTo<double>(h), "another kind");
  EXPECT_DEATH(HandleTo<double>(untyped), "another kind");
  ReleaseHandle(h);
  EXPECT_EQ(HandleTo<double>(h), nullptr);  // a released handle names nothing, of any kind
  ReleaseHandle(untyped);
}
#endif

// All registrations name the same object, so uniqueness must come from the table and not from the
// pointer.
TEST(HandleTableTest, ConcurrentRegistrationGivesUniqueHandles) {
  std::vector<std::vector<THandle32>> got(4);
  std::vector<std::thread> threads;
  static int target;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&got, t] {
      // Each thread appends only to its own vector, so the lists need no lock and the handle table
      // is the only thing contended for.
      for (int i = 0; i < 5000; ++i) got[t].push_back(RegisterHandle(&target));
    });
  for (auto& th : threads) th.join();
  std::set<THandle32> all;
  for (auto& v : got)
    for (THandle32 h : v) {
      EXPECT_EQ(HandleObject(h), &target);
      all.insert(h);
    }
  // 4 threads times 5000 handles. A number given out twice would collapse in the set and make it
  // smaller.
  EXPECT_EQ(all.size(), 20000u);
  for (THandle32 h : all) ReleaseHandle(h);
}

// The names are fixed, so each test uses one of its own and removes the file at the end.
std::string TempPath(const char* name) { return ::testing::TempDir() + "/zex_rtl_" + name; }

// Each block closes its streams at its end, which frees their locks for the next block. The order
// matters: the file made first is the one that the final read expects unchanged.
TEST(StreamsTest, ShareModesActAsAdvisoryLocks) {
  std::string path = TempPath("share.txt");
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer("abc", 3);
  }
  {
    TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
    // The newcomer denies nothing itself; it is refused because the open reader denies writing.
    EXPECT_THROW(TFileStream(path, fmOpenWrite | fmShareDenyNone), EFOpenError);
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
    TFileStream second(path, fmOpenRead | fmShareDenyWrite);  // readers may share
    char buf[3];
    second.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
  }
  {
    TFileStream writer(path, fmOpenReadWrite | fmShareDenyNone);
    // The same conflict the other way round: denying writes fails while a writer already has the
    // file open.
    EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyWrite), EFOpenError);
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(reader.GetSize(), 3);
  }
  // A failed create of a locked file must not truncate it.
  {
    TFileStream holder(path, fmOpenRead | fmShareExclusive);
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
  }
  EXPECT_EQ(ReadFileToString(path), "abc");
  EXPECT_THROW(TFileStream(path + ".missing", fmOpenRead), EFOpenError);
  remove(path.c_str());
}

TEST(StreamsTest, MemoryStreamAndAtomicWrite) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  m.SetPosition(1);
  char buf[4];
  // Asks for more than buf holds; this is in bounds only because 4 bytes are left after position
  // 1. Read returns what there is.
  EXPECT_EQ(m.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "ello");
  // ReadBuffer must deliver the full count, so at the end of the data it throws where Read returns
  // a short count.
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  std::string path = TempPath("atomic.txt");
  WriteFileAtomic(path, "one", 3);
  WriteFileAtomic(path, "two!", 4);
  EXPECT_EQ(ReadFileToString(path), "two!");
  EXPECT_THROW(WriteFileAtomic("/nonexistent-dir/x", "a", 1), EFCreateError);
  // A write that fails (the disk is full) keeps the old content and leaves no stray file.
  {
    std::string dir = TempPath("atomicdir");
    mkdir(dir.c_str(), 0700);
    std::string target = dir + "/f";
    WriteFileAtomic(target, "good", 4);
    // The file size limit and the ignored signal apply to a whole process, so they are set in a
    // child and the test program keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
      // Make writes fail with ENOSPC by limiting the file size.
      struct rlimit lim = {2, 2};
      // By default this signal kills a process that writes past its limit. Ignored, it lets the
      // write fail with an error (EFBIG) that the stream can report.
      signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &lim);
      try {
        WriteFileAtomic(target, "much longer", 11);
        // _exit leaves at once, so the child does not go on to run the remaining tests or flush
        // output buffers copied from the parent.
        _exit(1);
      } catch (const EWriteError&) {
        _exit(0);
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileToString(target), "good");
    int entries = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++entries;
      closedir(d);
    }
    EXPECT_EQ(entries, 1);
    remove(target.c_str());
    rmdir(dir.c_str());
  }
  remove(path.c_str());
}

TEST(StringListTest, SortedFindDuplicatesAndValues) {
  TStringList l;
  l.SetSorted(true);
  l.Add(u"pear");
  l.Add(u"Apple");
  l.Add(u"banana");
  // Returns the place of the entry already there, Apple at 0, and adds nothing.
  EXPECT_EQ(l.Add(u"APPLE"), 0);  // dupIgnore, case-insensitive
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], u"Apple");
  EXPECT_EQ(l[2], u"pear");
  int index;
  EXPECT_FALSE(l.Find(u"cherry", index));
  // On a miss, index is where the text would be inserted: after banana at 1 and before pear at 2.
  EXPECT_EQ(index, 2);
  l.Duplicates = dupError;
  EXPECT_THROW(l.Add(u"pear"), Exception);

  TStringList kv;
  // Mixed line ends and a last line without one still give three lines.
  kv.SetText(u"a=1\r\nb=2\nc");
  EXPECT_EQ(kv.Count(), 3);
  EXPECT_EQ(kv.Value(u"B"), u"2");
  kv.SetValue(u"a", u"9");
  EXPECT_EQ(kv[0], u"a=9");
  // Setting an empty value removes the whole line instead of leaving "a=".
  kv.SetValue(u"a", u"");
  EXPECT_EQ(kv.Count(), 2);

  TStringList csv;
  // The space after a comma is skipped, a doubled quote inside quotes stands for one, and the
  // trailing comma adds a fourth, empty item.
  csv.SetCommaText(u"one, \"two, three\",\"say \"\"hi\"\"\",");
  ASSERT_EQ(csv.Count(), 4);
  EXPECT_EQ(csv[1], u"two, three");
  EXPECT_EQ(csv[2], u"say \"hi\"");
  EXPECT_EQ(csv[3], u"");
  TStringList back;
  back.SetCommaText(csv.CommaText());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], csv[i]);
}

// Adding many at once gives the list that adding them one by one gives, with the duplicates'
// rule kept, for sorted and unsorted lists; texts that differ only in case fold to one key.
TEST(StringListTest, AddObjectsMatchesAddingOneByOne) {
  // The numbers tell equal texts apart: they show whether Apple (2) or APPLE (4) was kept, or in
  // which order both stand.
  const std::vector<std::pair<WideString, intptr_t>> batch = {
      {u"pear", 1}, {u"Apple", 2}, {u"banana", 3}, {u"APPLE", 4}, {u"\u00C4rger", 5}, {u"cherry", 6}, {u"Pear", 7}};
  for (bool sorted : {true, false})
    for (TDuplicates dup : {dupIgnore, dupAccept}) {
      TStringList one, many;
      for (TStringList* l : {&one, &many}) {
        // The lists start with entries, one of them also in the batch, so merging with old content
        // is tested as well as duplicates within the batch.
        l->SetSorted(sorted);
        l->Duplicates = dup;
        l->AddObject(u"banana", 9);
        l->AddObject(u"fig", 8);
      }
      for (const auto& [s, o] : batch) one.AddObject(s, o);
      many.AddObjects(batch);
      // Stops here on a mismatch, because the loop below indexes many by the count of one.
      ASSERT_EQ(many.Count(), one.Count()) << sorted << dup;
      for (int i = 0; i < one.Count(); ++i) {
        EXPECT_EQ(many[i], one[i]) << i;
        EXPECT_EQ(many.GetObject(i), one.GetObject(i)) << i;
      }
    }
  TStringList strict;
  strict.SetSorted(true);
  strict.Duplicates = dupError;
  strict.Add(u"pear");
  // PEAR clashes with the stored pear although the case differs, so the bulk call must check
  // against old entries too.
  EXPECT_THROW(strict.AddObjects({{u"fig", 0}, {u"PEAR", 0}}), Exception);
  // Full case folding turns the sharp s into ss, so the two keys match although the texts differ
  // in length.
  EXPECT_EQ(FoldCaseW(u"Stra\u00DFe"), FoldCaseW(u"STRASSE"));
  EXPECT_TRUE(SameTextW(u"Stra\u00DFe", u"STRASSE"));
  EXPECT_NE(FoldCaseW(u"a"), FoldCaseW(u"b"));
}

TEST(StringListTest, FileEncodings) {
  std::string path = TempPath("list.txt");
  // The encoding is found from the bytes: a UTF-8 mark, no mark and invalid UTF-8, and a UTF-16
  // little-endian mark. The last row gives its length, 10, because the text contains NUL bytes.
  struct Case {
    std::string bytes;
    WideString first;
  } cases[] = {
      {"\xEF\xBB\xBFna\xC3\xAFve\r\nx", u"na\u00efve"},
      {"caf\xE9\nx", u"caf\u00e9"},  // not UTF-8: Windows-1252
      {std::string("\xFF\xFEh\0i\0\n\0x\0", 10), u"hi"},
  };
  for (const Case& c : cases) {
    {
      // The inner scope closes the file, so its content is on disk before the list loads it.
      std::ofstream o(path, std::ios::binary);
      o << c.bytes;
    }
    TStringList l;
    l.LoadFromFile(path);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l[0], c.first);
    EXPECT_EQ(l[1], u"x");
  }
  remove(path.c_str());
}

TEST(ResourcesTest, LookupIsCaseInsensitive) {
  // Type and name are given in lower case here, while the listing below has the name as ABOUT.
  TResource r = FindResource("txt", "about");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.Text().substr(0, 9), "Quorvale ");
  EXPECT_EQ(r.Data[r.Size], 0);  // NUL after the data
  EXPECT_FALSE(FindResource("TXT", "NO_SUCH_RESOURCE"));
  auto names = ResourceNames("TXT");
  EXPECT_NE(std::find(names.begin(), names.end(), "ABOUT"), names.end());
}

TEST(ThreadsTest, SynchronizeRunsOnTheMainThread) {
  // Marks this thread as the main one, which IsMainThread is measured against in the worker.
  SetMainThread();
  struct Worker : TThread {
    bool ranOnMain = false;
    void Execute() override {
      Synchronize([this] { ranOnMain = IsMainThread(); });
    }
  } w;
  w.Start();
  // The worker's call is carried out by CheckSynchronize on this thread, so the loop keeps polling
  // until the worker is done and does not go straight to WaitFor.
  while (!w.Finished()) {
    CheckSynchronize();
    std::this_thread::yield();
  }
  // Joins the worker before ranOnMain is read and before w is destroyed.
  w.WaitFor();
  EXPECT_TRUE(w.ranOnMain);
}

}  // namespace
