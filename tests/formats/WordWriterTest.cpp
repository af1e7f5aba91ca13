// The Word binary writer: property modifiers as bytes, property pages, the streams and the FIB,
// the style sheet, fonts and document properties, compound files read back by our reader and by
// python3-olefile, and LibreOffice's and antiword's reading of what we write.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include <unistd.h>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "formats/WordHelpers.h"
#include "formats/WordWriter.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"
#include "platform/sys/CompoundFileWriter.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

namespace {

// Tests the Word binary writer from single property modifiers up to whole files. The lower tests
// drive a TWordDocWriter through TWriterOn and compare bytes. The others build a TDoc from a
// textual dump, save it to memory with SaveDoc, then take the result apart with TWritten, RunsOf
// and ListRecords or load it again with LoadBlock. The end-to-end tests also hand files in a
// TScratch directory to docconv, LibreOffice, antiword or python. Tests that change shared state,
// such as LoadSaveOptions, SelectionSaveMode or the message hook, set it back themselves.
std::string Hex(const std::string& s) {
  std::string out;
  // Room for a blank, two hex digits and the terminating zero. The loop reads unsigned chars,
  // because a signed byte such as 0xFF would be widened to a negative int and print as FFFFFFFF.
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", c);
    out += b;
  }
  return out;
}

// Little-endian, at any offset and without alignment. The caller must keep at + 4 (for U16, at +
// 2) within the string, which is why many tests assert a block's size before they read from it.
uint32_t U32(const std::string& s, size_t at) { return GetLE32(reinterpret_cast<const uint8_t*>(s.data()) + at); }
uint16_t U16(const std::string& s, size_t at) { return GetLE16(reinterpret_cast<const uint8_t*>(s.data()) + at); }

// A temporary directory that lives as long as the object. Path stays empty when the directory
// could not be made, and the destructor then removes nothing. It passes an error_code so that a
// failed removal cannot throw out of a destructor.
struct TScratch {
  std::string Path;
  TScratch() {
    char tmpl[] = "/tmp/zex-docw-XXXXXX";
    if (mkdtemp(tmpl)) Path = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  std::string Put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // returned path can be given to another process at once.
    std::ofstream(Path + "/" + name, std::ios::binary) << bytes;
    return Path + "/" + name;
  }
};

// A writer over a document, for the modifiers and pages on their own.
struct TWriterOn {
  // The order of these members matters. They are destroyed from last to first, so the writer goes
  // while the context and the document it was built on still exist, and its destructor still has
  // to put back what it changed in the document.
  std::unique_ptr<TDoc> Doc;
  TDocWriteContext Ctx;
  std::unique_ptr<TWordDocWriter> W;
  explicit TWriterOn(std::unique_ptr<TDoc> doc) : Doc(std::move(doc)) {
    Ctx.Doc = Doc.get();
    W = std::make_unique<TWordDocWriter>(Ctx, *Doc);
    // Modifiers and paragraph lists name fonts and styles by their index in the file, so both
    // tables are numbered before a test calls a converter directly.
    W->AssignFontIndexes();
    W->AssignStyleIndexes();
  }
};

// The document written as .doc through the save routine into memory ("" when it failed).
std::string SaveDoc(TDoc& doc) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfDoc;
  doc.SetRangeToMainPart(o.Range);
  // WriteFile returns true for failure. The empty string stands for that, so callers check the
  // bytes for emptiness before they take them apart.
  if (doc.WriteFile(o)) return std::string();
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

// A saved file opened as a compound file, with its two main streams read out. Main holds the FIB,
// the text and the property pages; Table holds the blocks that the FIB points to. The constructor
// uses EXPECT because the fatal ASSERT macros cannot be used in a constructor.
struct TWritten {
  TCompoundFile File;
  std::string Main, Table;
  explicit TWritten(const std::string& bytes) {
    EXPECT_TRUE(File.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_TRUE(File.ReadStream(u"WordDocument", Main));
    EXPECT_TRUE(File.ReadStream(u"1Table", Table));
  }
  // The offset counts from the start of the WordDocument stream, where the FIB lies. Fields of 16
  // bits are read with U16 from Main instead.
  uint32_t Fib(size_t at) const { return U32(Main, at); }
  // The table an fc/lcb pair of the FIB names.
  std::string Part(size_t fcAt) const { return Table.substr(Fib(fcAt), Fib(fcAt + 4)); }
};

// Loads a .doc from memory without a window. Tests pass the result of SaveDoc straight in, so the
// string is gone once the call returns and the loaded document has to manage without it.
std::unique_ptr<TDoc> LoadBlock(const std::string& bytes) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDoc;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  try {
    // A load that returns false and one that ends in EAbort both become a null pointer, so a test
    // needs just one check. Other exceptions pass through to the test.
    if (!doc->Load(options)) return nullptr;
  } catch (const EAbort&) {
    return nullptr;
  }
  return doc;
}

// Splitting at white space lets two programs' texts be compared although they break lines or space
// table cells differently.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}


// The runs of the character (or paragraph) pages: start FC, end FC and property list (for a
// paragraph the list after the style index).
struct TRun {
  uint32_t Start, End;
  std::string Grpprl;
};
// Follows the bin table in the table stream to the 512-byte pages in WordDocument and lists their
// runs in page order. Neighbouring runs are not joined, so a test sees the runs just as the writer
// stored them.
std::vector<TRun> RunsOf(const TWritten& f, bool paragraph) {
  const std::string bin = f.Part(paragraph ? kFibPlcfBtePapx : kFibPlcfBteChpx);
  // The bin table holds pages + 1 file positions and then one page number per page, 4 bytes each:
  // 8 x pages + 4 bytes. One page gives 12 bytes, and (12 - 4) / 8 = 1.
  const size_t pages = (bin.size() - 4) / 8;
  std::vector<TRun> runs;
  for (size_t i = 0; i < pages; ++i) {
    const std::string page = f.Main.substr(U32(bin, 4 * (pages + 1) + 4 * i) * 512, 512);
    // The last byte of a page is its run count. The page starts with n + 1 file positions, so run
    // r reaches from position r to position r + 1.
    const int n = static_cast<uint8_t>(page[511]);
    for (int r = 0; r < n; ++r) {
      // After the positions comes an entry per run, 1 byte for characters and 13 for paragraphs.
      // Its first byte gives the property block's place in units of two bytes, hence the doubling.
      // Offset 0 means that the run has no properties, and the list stays empty.
      const size_t at = static_cast<uint8_t>(page[4 * (n + 1) + (paragraph ? 13 : 1) * r]) * 2u;
      std::string grpprl;
      if (at && !paragraph) grpprl = page.substr(at + 1, static_cast<uint8_t>(page[at]));
      // A paragraph block starts with a zero byte and a count of two-byte words that includes the
      // style index. Both count bytes and the index are skipped: a count of 3 means 6 bytes, of
      // which 4 are properties.
      if (at && paragraph) grpprl = page.substr(at + 2 + 2, static_cast<uint8_t>(page[at + 1]) * 2u - 2);
      runs.push_back({U32(page, 4 * r), U32(page, 4 * r + 4), grpprl});
    }
  }
  return runs;
}

// Stops at the end of a short table, so a missing position shows up as a shorter vector in the
// comparison rather than as a read past the end.
std::vector<uint32_t> Cps(const std::string& plc, size_t count) {
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < count && 4 * i + 4 <= plc.size(); ++i) cps.push_back(U32(plc, 4 * i));
  return cps;
}

// Looks for whole bytes: the blanks around both strings keep a match from starting in the middle
// of one. The pattern must be upper-case hex with single blanks. The search knows nothing of where
// a modifier starts, so a pattern should include the modifier's code.
bool Holds(const std::string& grpprl, const char* hex) {
  return (" " + Hex(grpprl) + " ").find(" " + std::string(hex) + " ") != std::string::npos;
}

// The raw bytes between the fixed text start 0x600 and the end that the FIB gives at 0x1C. They
// are one byte per character for text that fits code page 1252 and two for other text.
std::string TextOf(const TWritten& f) { return f.Main.substr(0x600, f.Fib(0x1C) - 0x600); }
}  // namespace

// ---- Property modifiers

TEST(WordWriterModifiers, CharacterAndParagraphBytes) {
  // Modifier codes are stored low byte first, so 0C 2A is 0x2A0C. A pure colour is written as an
  // index, 7 for yellow, while a near miss needs the long form with the full colour. Text colour
  // carries both, index 6 and then FF 00 00 00. A raise is in half points, so 3 points become 6.
  TWriterOn on(BuildPars({R"("a")"}));
  struct TCharCase {
    const char* Name;
    int Attr;
    int32_t Value;
    const char* Bytes;
  } charCases[] = {
      {"automatic background", caBackColor, kAutoColor, "0C 2A 00"},
      {"pure yellow background", caBackColor, 0x00FFFF, "0C 2A 07"},
      {"near-yellow background", caBackColor, 0x00FFFE, "71 CA 0A 00 00 00 FF FE FF 00 00 00 00"},
      {"red text", caColor, 0x0000FF, "42 2A 06 70 68 FF 00 00 00"},
      {"bold", caBold, 1, "35 08 01"},
      {"raise of 3 points", caRaise, 3, "45 48 06 00"},
      {"language", caLanguage, 0x409, "6D 48 09 04 73 48 09 04"},
  };
  // One string serves all the cases, so the converters must replace its content rather than append
  // to it.
  std::string out;
  for (const auto& c : charCases) {
    // Starting from a format with nothing defined means that the one attribute set here is all the
    // converter has to write.
    TCharFormat f = UndefinedCharFormat;
    f.Set(c.Attr, c.Value);
    CharFormatToSprms(*on.W, f, out);
    EXPECT_EQ(Hex(out), c.Bytes) << c.Name;
  }
  // Several paragraph attributes take two modifiers. The automatic space, -20 in the model, is
  // written as 280 (0x0118) with its flag 5B 24 set to 1; a plain distance writes the flag as 0,
  // so that an inherited automatic space is switched off.
  struct TParCase {
    const char* Name;
    int Attr;
    int32_t Value;
    const char* Bytes;
  } parCases[] = {
      {"automatic space before", TParFormat::SpaceBefore, -20, "13 A4 18 01 5B 24 01"},
      {"no space before", TParFormat::SpaceBefore, 0, "13 A4 00 00 5B 24 00"},
      {"space after 120", TParFormat::SpaceAfter, 120, "14 A4 78 00 5C 24 00"},
      {"centred", TParFormat::Alignment, 1, "03 24 01 61 24 01"},
      {"outline level outside a heading", TParFormat::OutlineLevel, 2, "40 26 02"},
  };
  for (const auto& c : parCases) {
    TParFormat f = UndefinedParFormat;
    f.Set(c.Attr, c.Value);
    ParFormatToSprms(*on.W, f, out, 0);
    EXPECT_EQ(Hex(out), c.Bytes) << c.Name;
  }
}

// Border widths go from twips to eighths of a point, so 20 becomes 8, and spacing goes to whole
// points, so 80 becomes 4. A side with default values gives all ones.
TEST(WordWriterModifiers, Borders) {
  TBorderSide red;
  red.Width = 20;
  red.Style = 1;
  red.Color = 0x0000FF;
  red.Spacing = 80;
  EXPECT_EQ(BorderToBrc80(red), 0x04060108u);  // the bytes 8, 1, 6, 4
  EXPECT_EQ(BorderToBrc80(TBorderSide()), 0xFFFFFFFFu);
  // The 4-byte form numbers these two styles differently from the model: 26 becomes 14 and 27
  // becomes 15. The 8-byte form below keeps the model's number, 0x1A or 0x1B, and stores the full
  // colour before the width.
  for (const auto& [model, brc80] : {std::pair{26, 14}, std::pair{27, 15}}) {
    TBorderSide side = red;
    side.Style = model;
    EXPECT_EQ((BorderToBrc80(side) >> 8) & 0xFF, static_cast<uint32_t>(brc80));
    std::string brc;
    AppendBrcSprm(side, 0xC64E, brc);
    EXPECT_EQ(Hex(brc), model == 26 ? "4E C6 08 FF 00 00 00 08 1A 04 00" : "4E C6 08 FF 00 00 00 08 1B 04 00");
  }
  // The 8-byte forms only when some colour is not a standard one.
  for (const auto& [colour, eightByte] : {std::pair{0x0000FF, false}, std::pair{0x0000FE, true}}) {
    // The two colours differ by one step of red: 0xFF has an index in the short form, 0xFE has
    // none.
    TWriterOn on(BuildPars({R"("a")"}));
    TBorders b;
    ClearBorders(b);
    b.Sides[bsTop] = red;
    b.Sides[bsTop].Color = colour;
    TParFormat f = UndefinedParFormat;
    f.Set(TParFormat::Borders, InternBorders(b));
    std::string out;
    ParFormatToSprms(*on.W, f, out, 0);
    // Five 4-byte borders take 6 bytes each with their codes, 30 in all. The 8-byte form adds 2
    // bytes of code, 1 of length and 8 of border, so the second colour gives 41.
    EXPECT_EQ(out.size(), 5u * 6 + (eightByte ? 11u : 0u)) << Hex(out);
    EXPECT_EQ(out.find("\x4E\xC6") != std::string::npos, eightByte);
  }
}

// Paragraph and run properties are written against the style they belong to. The list begins with
// the 16-bit style index, and what the style already says, or what a heading implies, is left out.
TEST(WordWriterModifiers, ParagraphsAgainstTheirStyle) {
  TWriterOn on(BuildDoc(
      "list 0 single=0 id=1\n"
      "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=24}\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1} par{OutlineLevel=0}\n"
      "par 0 format{Style=1 OutlineLevel=0} \"Title\"{containerbreak}\n"
      "par 1 format{FirstIndent=-360 LeftIndent=720 List=#0 ListLevel=0} \"item\"{containerbreak}\n"));
  std::string out;
  BuildParagraphPapx(*on.W, *on.Doc->Par(0), out);
  EXPECT_EQ(out.find("\x40\x26"), std::string::npos) << "a heading carries no outline level: " << Hex(out);
  EXPECT_EQ(U16(out, 0), 1u);
  BuildParagraphPapx(*on.W, *on.Doc->Par(1), out);
  // The list tab at the left indent: no deletions, one stop at 720 (0x02D0) of kind list (6).
  EXPECT_NE(out.find(std::string("\x0D\xC6\x05\x00\x01\xD0\x02\x06", 8)), std::string::npos) << Hex(out);
  // A run like its style's format has nothing to say.
  TCharFormat run;
  // The run format is fetched from style 1 itself and then written against style 1, so there is no
  // difference left and the list must be empty.
  on.Doc->Styles->StyleAt(1)->GetFormats(&run, nullptr, 0);
  BuildRunChpx(*on.W, run, 1, out);
  EXPECT_EQ(out, "");
}

// A paragraph list above 480 bytes is moved to the Data stream and replaced by a short list that
// points to it. The test stands on both sides of the limit: 481 bytes move, 480 stay.
TEST(WordWriterModifiers, HugeParagraphListsMoveToData) {
  TWriterOn on(BuildPars({R"("a")"}));
  // The first two bytes are the style index, which stays with the paragraph. The rest is filled
  // with 3-byte modifiers, and since those overshoot to 482, the string is then cut to exactly
  // 481.
  std::string grpprl("\x00\x00", 2);
  while (grpprl.size() < 481) grpprl += "\x35\x08\x01";
  grpprl.resize(481);
  std::string first = grpprl, second = grpprl, small = grpprl.substr(0, 480);
  MoveHugePapxToData(*on.W, first);
  MoveHugePapxToData(*on.W, second);
  MoveHugePapxToData(*on.W, small);
  // The style index 0 remains, followed by modifier 0x6646 with the offset in Data, which is 0 for
  // the first list stored.
  EXPECT_EQ(Hex(first), "00 00 46 66 00 00 00 00");
  EXPECT_EQ(second, first) << "the same list shares its place";
  EXPECT_EQ(small.size(), 480u);
  // A single block for both large lists: a 2-byte length and the 479 bytes that follow the style
  // index (481 - 2). A second copy would double the size.
  ASSERT_EQ(on.W->Data.size(), 2u + 479u);
  EXPECT_EQ(U16(on.W->Data, 0), 479u);
}

// ---- Property pages

TEST(WordWriterPages, RunsFillPagesWithoutOverflow) {
  // Fills character and paragraph pages with runs of random size and then checks each page's own
  // structure. A page must never let property blocks, which lie behind the run table, overlap that
  // table as it grows.
  TWriterOn on(BuildPars({R"("a")"}));
  TWordDocWriter& w = *on.W;
  w.AddChpxRun(0x600, 0x601, "");
  // With one run the page starts with two file positions, 8 bytes, so byte 8 is the first run's
  // offset entry.
  EXPECT_EQ(w.ChpPage.Bytes[8], 0) << "an empty list shares offset 0";
  // A fixed seed makes std::mt19937 give the same sequence every time, so a failing page can be
  // produced again.
  std::mt19937 random(7);
  uint32_t fc = 0x601;
  for (int i = 0; i < 3000; ++i) {
    std::string g(random() % 40, '\0');
    for (char& c : g) c = static_cast<char>(random() % 4);
    w.AddChpxRun(fc, fc + 1 + random() % 9, g);
    // The end of the run was drawn inside the call, so it is read back from the page. Position
    // number Runs() is the last one stored, and the next run begins there, which keeps the
    // character runs contiguous across pages.
    fc = U32(std::string(reinterpret_cast<char*>(w.ChpPage.Bytes), 512), 4 * w.ChpPage.Runs());
    // At least two bytes, since a paragraph list always starts with its style index.
    std::string p(random() % 60 + 2, '\0');
    w.AddPapxRun(fc - 1, fc, p);
  }
  // The pages still being filled are not yet among the finished ones. Adding them here lets the
  // last, partly filled pages go through the same checks.
  w.ChpPages.append(reinterpret_cast<char*>(w.ChpPage.Bytes), 512);
  w.PapPages.append(reinterpret_cast<char*>(w.PapPage.Bytes), 512);
  for (const auto& [pages, entry] : {std::pair{&w.ChpPages, 1}, std::pair{&w.PapPages, 13}}) {
    ASSERT_GT(pages->size(), 512u);
    for (size_t at = 0; at < pages->size(); at += 512) {
      const std::string page = pages->substr(at, 512);
      const int runs = static_cast<uint8_t>(page[511]);
      ASSERT_GT(runs, 0);
      // The run table ends after runs + 1 positions of 4 bytes and one entry per run. For 10
      // character runs that is 44 + 10 = 54, so a block may not start below byte 54.
      const size_t tableEnd = 4 * (runs + 1) + entry * runs;
      for (int r = 0; r < runs; ++r) {
        const size_t offset = static_cast<uint8_t>(page[4 * (runs + 1) + entry * r]) * 2u;
        EXPECT_TRUE(offset == 0 || offset >= tableEnd) << "a property block over the run table";
        EXPECT_LE(U32(page, 4 * r), U32(page, 4 * r + 4));
      }
    }
  }
}

// ---- Streams and the FIB

TEST(WordWriterStreams, EmptyDocumentAndFib) {
  // The smallest document, one empty paragraph, shows the fixed parts of the file: the identifying
  // numbers in the FIB, the bounds of the text, and one page of each kind.
  std::unique_ptr<TDoc> doc = BuildPars({R"("")"});
  const std::string bytes = SaveDoc(*doc);
  ASSERT_FALSE(bytes.empty());
  TWritten f(bytes);
  EXPECT_EQ(f.Fib(0) & 0xFFFF, 0xA5ECu);
  EXPECT_EQ(U16(f.Main, 2), 0xC1u);
  // Bit 0x0200 of these flags tells readers that the table stream is 1Table, the name under which
  // TWritten looks for it.
  EXPECT_EQ(U16(f.Main, 0x0A), 0x1200u);
  EXPECT_EQ(U16(f.Main, 0x98), 0xA4u);
  EXPECT_EQ(f.Fib(0x3FA), 0x00D90002u);
  // The text starts at 0x600, past the FIB, and ends one byte later. The field at 0x40 must equal
  // the stream's size, so it can only be filled in when the whole stream is known.
  EXPECT_EQ(f.Fib(0x18), 0x600u);
  EXPECT_EQ(f.Fib(0x1C), 0x601u) << "the paragraph mark alone";
  EXPECT_EQ(f.Fib(0x40), f.Main.size());
  EXPECT_EQ(f.Fib(0x4C), 1u);
  // One character page, one paragraph page, one list-property page, each on its own 512 bytes.
  for (uint32_t bin : {kFibPlcfBteChpx, kFibPlcfBtePapx, kFibPlcfBteLvc}) {
    const std::string table = f.Part(bin);
    // One page means two file positions and one page number, 12 bytes, with the page number at
    // offset 8. The page must lie wholly within the stream, and its first run starts where the
    // text does.
    ASSERT_EQ(table.size(), 12u);
    const uint32_t page = U32(table, 8);
    EXPECT_LE((page + 1) * 512, f.Main.size());
    EXPECT_EQ(U32(f.Main, page * 512), 0x600u);
  }
  EXPECT_EQ(f.File.FindStream(u"Data"), -1) << "Data only when used";
  EXPECT_GE(f.File.FindStream(u"\x05SummaryInformation"), 0);
}

// The writer stores the text in one byte per character if all of it fits code page 1252, and
// otherwise in UTF-16. The loop checks the test for fitting against the converter, and the cases
// below check what the file then says.
TEST(WordWriterStreams, EncodingAndPieceTable) {
  // The 32 characters code page 1252 holds in 0x80 to 0x9F, and every other one the converter takes.
  int high = 0;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    const char16_t u = static_cast<char16_t>(c);
    // Surrogates are halves of a pair and no characters of their own, so they are not asked about.
    if (c >= 0xD800 && c < 0xE000) continue;
    const bool fits = FitsWordCodePage(u);
    // Counts what fits outside the range 0xA0 to 0xFF, where code page and Unicode agree. These
    // are the ones the writer has to map specially, such as the euro sign U+20AC.
    if (fits && (c < 0xA0 || c > 0xFF)) ++high;
    if (c >= 0xA0 && c <= 0xFF) {
      EXPECT_TRUE(fits);
    }
    // The five codes left out are the ones that code page 1252 assigns to no character, so the
    // converter has no say about them.
    if (fits && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) {
      EXPECT_TRUE(CanEncodeInCodePage(WideStringView(&u, 1), 1252)) << std::hex << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(high, 32);
  struct {
    const char* Text;
    uint32_t PieceFc;
    uint32_t Cps;
    size_t TextBytes;
  } cases[] = {{"\"caf\u00E9 \u20AC5\"", 0x40000C00u, 8, 8}, {"\"caf\u00E9 \u0101\"", 0x600u, 7, 14}};
  // In the first case all 8 characters fit. Bit 30 of the piece marks one-byte text and the
  // position is stored doubled, 0x600 x 2 = 0xC00. In the second, U+0101 does not fit, so all 7
  // characters take two bytes, 14 in all, and the position is stored as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::unique_ptr<TDoc> doc = BuildPars({c.Text});
    TWritten f(SaveDoc(*doc));
    const std::string clx = f.Part(kFibClx);
    // One piece: a type byte 2 and a 4-byte length, two character positions, and an 8-byte
    // descriptor. The file position is at offset 2 of the descriptor, which is byte 5 + 8 + 2 =
    // 15.
    ASSERT_EQ(clx.size(), 5u + 8 + 8);
    EXPECT_EQ(clx[0], 2);
    EXPECT_EQ(U32(clx, 5), 0u);
    EXPECT_EQ(U32(clx, 9), c.Cps);
    EXPECT_EQ(U32(clx, 15), c.PieceFc);
    EXPECT_EQ(f.Fib(0x1C) - 0x600, c.TextBytes);
  }
}

TEST(WordWriterStreams, ReaderReadsBackTextAndFormats) {
  // A save and load in memory. Paragraph formats are compared as dump text, which covers each
  // attribute the dump shows; bold and italic are compared position by position, because the runs
  // need not be cut at the same places.
  std::unique_ptr<TDoc> doc = BuildPars({R"("plain "{Bold=1}"bold"{Bold=0}" and "{Italic=1}"italic")",
                                         "format{Alignment=1} \"centred caf\u00E9\"",
                                         R"(format{LeftIndent=720 SpaceBefore=240} "indented"{tab}"tab")"});
  const std::string bytes = SaveDoc(*doc);
  std::unique_ptr<TDoc> back = LoadBlock(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetStoryLastPar(0) + 1, 3);
  for (int32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(DumpParFormat(back->Par(p)->Format, nullptr), DumpParFormat(doc->Par(p)->Format, nullptr));
    TCharFormat a, b;
    for (int32_t at = 1; at < doc->Par(p)->Length; ++at) {
      doc->GetParCharFormat(*doc->Par(p), at, a);
      back->GetParCharFormat(*back->Par(p), at, b);
      EXPECT_EQ(a.Bold, b.Bold) << at;
      EXPECT_EQ(a.Italic, b.Italic) << at;
    }
  }
}

// ---- Style sheet, fonts and document properties

TEST(WordWriterTables, FontsAndStyles) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Font=\"Arial\" Size=24}\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Font=\"Arial\" Bold=1}\n"
      "par 0 format{Style=1} \"Title\"{containerbreak}\n"
      "par 1 \"text\"{containerbreak}\n");
  // Taken before the save. The file gets reference styles that this document lacks, and they must
  // not remain in its style list afterwards.
  const int32_t styles = doc->Styles->StyleCount();
  TWritten f(SaveDoc(*doc));
  EXPECT_EQ(doc->Styles->StyleCount(), styles) << "the style list is left as it was";
  const std::string fonts = f.Part(kFibSttbfFfn);
  ASSERT_GE(fonts.size(), 4u);
  std::vector<std::string> names;
  // The table has a 4-byte header. An entry's first byte is its size without that byte, and the
  // name starts 40 bytes into the entry, in UTF-16 up to a zero character.
  for (size_t at = 4; at < fonts.size();) {
    const size_t size = static_cast<uint8_t>(fonts[at]) + 1u;
    std::u16string name;
    for (size_t c = at + 40; c + 1 < at + size && U16(fonts, c); c += 2) name += static_cast<char16_t>(U16(fonts, c));
    names.push_back(WideToUtf8(name));
    at += size;
  }
  // Times New Roman and Symbol come first although no style names them, and Arial appears once
  // although two styles do.
  EXPECT_EQ(names, (std::vector<std::string>{"Times New Roman", "Symbol", "Arial"}));
  EXPECT_EQ(U16(fonts, 0), 3u);
  const std::string stsh = f.Part(kFibStshf);
  EXPECT_EQ(f.Fib(kFibStshf) % 512, 0u);
  EXPECT_EQ(U16(stsh, 2), 15u) << "cstd";
  // Walk the STDs: 0 Normal, 1 Heading 1, 10 to 12 the reference styles, the others empty.
  std::map<int, uint16_t> sti;
  // The first style follows a 2-byte size and a 20-byte header. Each style starts at an even
  // offset, so an odd position is stepped over before its size is read.
  size_t at = 22;
  for (int i = 0; i < 15; ++i) {
    if (at & 1) ++at;
    // A size of 0 marks an unused slot, which takes only these two bytes. Slots must still be
    // there, because styles are referred to by position. The low 12 bits of the next word are the
    // built-in style's number.
    const uint16_t cb = U16(stsh, at);
    if (cb) sti[i] = U16(stsh, at + 2) & 0x0FFF;
    at += 2 + cb;
  }
  EXPECT_EQ(at, stsh.size());
  EXPECT_EQ(sti, (std::map<int, uint16_t>{{0, 0}, {1, 1}, {10, 65}, {11, 38}, {12, 42}}));

  // A SYMBOL field's font is in the table although no run uses it; a face name too long for the
  // entry's one-byte size is cut to 107 characters.
  const std::string longName(120, 'L');
  TWriterOn symbol(BuildDoc("style 0 \"Normal\" id=0 base=-1 next=0 char{Font=\"" + longName + "\" Size=24}\n"
                            "par 0 {field< #0 kind 0 type 57 \"SYMBOL 74 \\\\f \\\"Wingdings\\\"\"}\"J\"{field> #0 kind 0}"
                            "{containerbreak}\n"));
  TWriteFont used;
  used.Font = FontHandle(FindInstalledFont(Utf8ToWide(longName), 0));
  symbol.Ctx.Fonts.push_back(used);
  // The constructor has already numbered the fonts once. It has to be done again because a used
  // font was added to the context after that.
  symbol.W->AssignFontIndexes();
  std::vector<std::string> symbolFonts;
  for (TRegFont* font : symbol.W->FontTable) symbolFonts.push_back(WideToUtf8(font->FaceName));
  EXPECT_NE(std::find(symbolFonts.begin(), symbolFonts.end(), "Wingdings"), symbolFonts.end());
  symbol.W->WriteFontTable();
  const std::string table = symbol.W->Table;
  bool cut = false;
  // The longest entry has 40 bytes, 107 characters and a closing zero: 40 + 214 + 2 = 256, stored
  // as 255 in the size byte. One more character would not fit that byte. The closing zero is
  // therefore at 40 + 2 x 107.
  for (size_t at = 4; at < table.size(); at += static_cast<uint8_t>(table[at]) + 1u)
    if (static_cast<uint8_t>(table[at]) == 255 && U16(table, at + 40) == 'L' && U16(table, at + 40 + 2 * 107) == 0) cut = true;
  EXPECT_TRUE(cut);

  // User styles take 15 and 16; a built-in id past 90 is written as a user style.
  std::unique_ptr<TDoc> user = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=24}\n"
      "style 1 \"Mine\" id=-1 base=0 next=1 char{Italic=1}\n"
      "style 2 \"TOC Title\" id=91 base=0 next=2 char{Bold=1}\n"
      "par 0 format{Style=2} \"x\"{containerbreak}\n");
  // The slots 0 to 14 are kept for built-in styles, so the first user style gets 15. Style 2 has
  // the built-in id 91 and is numbered 16 like a user style, which brings the count in the style
  // sheet below to 17.
  TWriterOn on(std::move(user));
  EXPECT_EQ(on.W->StyleIndex, (std::vector<int32_t>{0, 15, 16}));
  TWritten g(SaveDoc(*on.Doc));
  EXPECT_EQ(U16(g.Part(kFibStshf), 2), 17u);
}

TEST(WordWriterTables, DatesAssociatedStringsAndPropertySets) {
  TSystemTime st{};
  st.Year = 2026;
  st.Month = 12;
  st.Day = 13;
  st.Hour = 10;
  st.Minute = 30;
  EXPECT_EQ(DateTimeToDttm(EncodeDateTime(st)), (126u << 20) + (12u << 16) + (13u << 11) + 10u * 64 + 30);

  std::unique_ptr<TDoc> doc = BuildPars({R"("text")"});
  // Longer than the 256 characters that the associated strings take, so the two places where the
  // title is stored can be told apart: it is cut there and kept whole in the property set.
  doc->DocProps.Title = WideString(300, u'T');
  doc->DocProps.Author = u"Ann \u00C5berg";
  doc->DocProps.Company = u"Firm";
  doc->DocProps.Subject = u"Subject";
  doc->DocProps.Keywords = u"key words";
  doc->DocProps.Comments = u"A comment";
  doc->DocProps.Category = u"Kind";
  doc->DocProps.Manager = u"Boss";
  doc->DocProps.Auto.Version = 7;
  doc->DocProps.Auto.Pages = 2;
  // Counts that do not match the text. The saved file must say 1 word and 4 characters, counted
  // from the text, while the page count 2 is kept because this document has not been laid out.
  doc->DocProps.Auto.Words = 31;
  doc->DocProps.Auto.Chars = 170;
  doc->Zoom = 150;
  doc->FitMode = 1;
  TScratch scratch;
  const std::string bytes = SaveDoc(*doc);
  TWritten f(bytes);
  const std::string dop = f.Part(kFibDop);
  ASSERT_EQ(dop.size(), 500u);
  // The zoom starts at bit 3, so 150 percent is 1200, and fit mode 1 adds 0x2000 above it.
  EXPECT_EQ(U16(dop, 0x52), 150u * 8 + 0x2000);
  EXPECT_EQ(U16(dop, 0x19A), 0x12u);
  const std::string assoc = f.Part(kFibSttbfAssoc);
  // 0xFFFF announces two-byte characters, and 0x12 is the number of strings, 18. After the 6-byte
  // header two empty strings take 2 bytes each, so the title's length is at 6 + 2 + 2.
  EXPECT_EQ(U32(assoc, 0), 0x0012FFFFu);
  EXPECT_EQ(U16(assoc, 6 + 2 + 2), 256u) << "the title cut to 256";
  // The strings after the title: subject, keywords, comments empty; author; the last author is
  // the author.
  size_t at = 6;
  std::vector<std::u16string> strings;
  // Walks all 18 strings by their length words. Ending exactly at the block's size shows that no
  // length is wrong and nothing is left over.
  for (int i = 0; i < 18; ++i) {
    const uint16_t n = U16(assoc, at);
    std::u16string s;
    for (uint16_t k = 0; k < n; ++k) s += static_cast<char16_t>(U16(assoc, at + 2 + 2 * k));
    strings.push_back(s);
    at += 2 + 2 * n;
  }
  EXPECT_EQ(at, assoc.size());
  EXPECT_EQ(strings[6], u"Ann \u00C5berg");
  EXPECT_EQ(strings[7], u"Ann \u00C5berg");

  // Texts that all fit code page 1252 are written in it, as Word writes them; the words and
  // characters are counted from the text, the pages kept from the file when no layout gave any.
  std::string stream;
  ASSERT_TRUE(f.File.ReadStream(u"\x05SummaryInformation", stream));
  TPropertySet set;
  ASSERT_TRUE(ReadPropertySet(stream, kSummaryInformationId, set));
  EXPECT_EQ(set.CodePage, 1252);
  EXPECT_EQ(set.Values[2].Text, std::string(300, 'T'));
  // The literal is split because a hex escape takes in all hex digits that follow, and the b and e
  // of the name are such digits. The same holds for the split stream name and author strings
  // further down.
  EXPECT_EQ(set.Values[4].Text, "Ann \xC5" "berg");
  EXPECT_EQ(set.Values[18].Text, "Quorvale Word Processor 5.0.2.3");
  EXPECT_EQ(set.Values[14].Int, 2);
  EXPECT_EQ(set.Values[15].Int, 1);
  EXPECT_EQ(set.Values[16].Int, 4);
  EXPECT_EQ(U32(dop, 0x26), 1u);
  EXPECT_EQ(U32(dop, 0x2A), 4u);
  ASSERT_TRUE(f.File.ReadStream(u"\x05" u"DocumentSummaryInformation", stream));
  ASSERT_TRUE(ReadPropertySet(stream, kDocSummaryInformationId, set));
  EXPECT_EQ(set.CodePage, 1252);
  EXPECT_EQ(set.Values[15].Text, "Firm");
  EXPECT_EQ(set.Values[6].Int, 1);

  // A text outside code page 1252 makes the sets UTF-16 (code page 1200); a document laid out
  // gives its pages; one whose pages nobody knows leaves the page count out.
  std::unique_ptr<TDoc> wide = BuildPars({R"("one two")", R"("three")"});
  wide->DocProps.Author = u"\u0410\u043D\u043D\u0430";
  wide->DocProps.Company = u"Firm \u20AC";
  // The layout is what makes the page count known. Without it, and with no count kept from a file,
  // property 14 is left out, as the third document shows.
  wide->FormatAllPages();
  const std::string wideBytes = SaveDoc(*wide);
  TWritten g(wideBytes);
  ASSERT_TRUE(g.File.ReadStream(u"\x05SummaryInformation", stream));
  ASSERT_TRUE(ReadPropertySet(stream, kSummaryInformationId, set));
  EXPECT_EQ(set.CodePage, 1200);
  EXPECT_EQ(set.Values[4].Text, std::string("\x10\x04\x3D\x04\x3D\x04\x30\x04", 8));
  EXPECT_EQ(set.Values[14].Int, 1);
  EXPECT_EQ(set.Values[15].Int, 3);
  std::unique_ptr<TDoc> back = LoadBlock(wideBytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->DocProps.Author, u"\u0410\u043D\u043D\u0430");
  EXPECT_EQ(back->DocProps.Company, u"Firm \u20AC");
  std::unique_ptr<TDoc> unknown = BuildPars({R"("text")"});
  TWritten h(SaveDoc(*unknown));
  ASSERT_TRUE(h.File.ReadStream(u"\x05SummaryInformation", stream));
  ASSERT_TRUE(ReadPropertySet(stream, kSummaryInformationId, set));
  EXPECT_EQ(set.Values.count(14), 0u);

  // The checks above need no outside tool and have run by now. A missing olefile skips the rest on
  // a developer's machine but is a failure under CI, so that the check cannot drop out unnoticed.
  if (!RunTool({"/usr/bin/python3", "-c", "import olefile"}, 30)) {
    if (RunningUnderCI()) FAIL() << "python3-olefile is missing";
    GTEST_SKIP() << "python3-olefile is missing";
  }
  const char* script =
      "import olefile,sys\n"
      "o=olefile.OleFileIO(sys.argv[1])\n"
      "print(sorted('/'.join(e) for e in o.listdir()))\n"
      "d=o.openstream('WordDocument').read()\n"
      "print(hex(int.from_bytes(d[0:2],'little')), hex(int.from_bytes(d[2:4],'little')))\n"
      "m=o.get_metadata()\n"
      "for k in ['codepage','title','subject','author','keywords','comments','last_saved_by','revision_number',\n"
      "          'creating_application','num_pages','num_words','num_chars','category','manager','company']:\n"
      "  v=getattr(m,k)\n"
      "  print(k+'='+(v.decode('cp1252') if isinstance(v,bytes) else str(v)))\n";
  std::string out;
  ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", script, scratch.Put("p.doc", bytes)}, 60, &out)) << out;
  // The names are sorted by the script, so the list can be compared as text. There is no Data
  // stream in it, since the document has no picture and no oversized paragraph list.
  EXPECT_NE(out.find("['\\x05DocumentSummaryInformation', '\\x05SummaryInformation', '1Table', 'WordDocument']"),
            std::string::npos) << out;
  EXPECT_NE(out.find("0xa5ec 0xc1"), std::string::npos) << out;
  EXPECT_NE(out.find("title=" + std::string(300, 'T')), std::string::npos) << out;
  EXPECT_NE(out.find("author=Ann \xC3\x85" "berg\n"), std::string::npos) << out;
  EXPECT_NE(out.find("last_saved_by=Ann \xC3\x85" "berg\n"), std::string::npos) << out;
  EXPECT_NE(out.find("creating_application=Quorvale Word Processor 5.0.2.3"), std::string::npos) << out;
  for (const char* line : {"codepage=1252\n", "subject=Subject\n", "keywords=key words\n", "comments=A comment\n",
                           "revision_number=7\n", "num_pages=2\n", "num_words=1\n", "num_chars=4\n", "category=Kind\n",
                           "manager=Boss\n", "company=Firm\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", script, scratch.Put("wide.doc", wideBytes)}, 60, &out)) << out;
  for (const char* line : {"codepage=1200\n", "num_pages=1\n", "num_words=3\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// ---- Compound files

TEST(WordWriterCompoundFile, StreamsReadBackIdentically) {
  // Writes a compound file with streams chosen for the format's limits, reads it with our reader
  // and then with olefile. Random content makes a swapped or shifted sector show up, and the fixed
  // seed keeps the content the same on every run.
  std::mt19937 random(11);
  auto bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  // Streams around the mini-stream cutoff, many small ones (a directory of several sectors),
  // and one big enough that the allocation table needs master-table sectors.
  std::vector<std::pair<WideString, std::string>> streams = {
      {u"Under", bytes(4095)}, {u"Exact", bytes(4096)}, {u"Over", bytes(4097)}, {u"Empty", ""}};
  // Sizes of 0, 37, 74 and so on up to 407 bytes. A directory entry takes 128 bytes, so a 512-byte
  // sector holds four, and these streams spread the directory over several sectors.
  for (int i = 0; i < 12; ++i) streams.push_back({Utf8ToWide("s" + std::to_string(i)), bytes(i * 37)});
  // The header has room for 109 allocation sectors. Each covers 128 sectors of 512 bytes, so
  // together they reach 109 x 65536 = 7,143,424 bytes. A stream of 7.5 million bytes goes past
  // that and forces at least one master-table sector.
  streams.push_back({u"Big", bytes(7'500'000)});
  TCompoundFileWriter writer;
  for (const auto& [name, data] : streams) writer.AddStream(name, data);
  const std::string file = writer.Serialize();
  EXPECT_GT(U32(file, 0x48), 0u) << "master-table sectors";
  TCompoundFile reader;
  ASSERT_TRUE(reader.OpenMemory(file.data(), file.size()));
  for (const auto& [name, data] : streams) {
    std::string back;
    EXPECT_TRUE(reader.ReadStream(name, back)) << WideToUtf8(name);
    // Compared inside EXPECT_TRUE so that a failure prints the stream's name and not megabytes of
    // random bytes.
    EXPECT_TRUE(back == data) << WideToUtf8(name);
  }
  if (!RunTool({"/usr/bin/python3", "-c", "import olefile"}, 30)) {
    if (RunningUnderCI()) FAIL() << "python3-olefile is missing";
    GTEST_SKIP() << "python3-olefile is missing";
  }
  TScratch scratch;
  const std::string path = scratch.Put("c.cfb", file);
  std::string script = "import olefile,sys,hashlib\no=olefile.OleFileIO(sys.argv[1])\n"
                       "for n in sys.argv[2:]: print(n, hashlib.sha256(o.openstream(n).read()).hexdigest() if o.exists(n) else 'missing')\n";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, path};
  for (const auto& [name, data] : streams) argv.push_back(WideToUtf8(name));
  std::string out;
  ASSERT_TRUE(RunTool(argv, 120, &out)) << out;
  EXPECT_EQ(out.find("missing"), std::string::npos) << out;
  // The script prints one line per name, so the line count proves that no stream was passed over.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(streams.size()));
  // Our own digests of the same streams.
  for (const auto& [name, data] : streams) {
    std::string digest;
    ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", "import sys,hashlib;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                         scratch.Put("one", data)}, 30, &digest));
    EXPECT_NE(out.find(WideToUtf8(name) + " " + digest), std::string::npos) << WideToUtf8(name);
  }
}

// ---- The text pass: stories, runs, fields, bookmarks, notes, sections, headers and footers

namespace {

// A footnote as two linked halves: field #0 of kind 3 encloses the mark in the main story, and
// field #1 of kind 2 encloses the note's text in story 1. Each link names the other field.
const char* const kNote =
    "par 0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}{containerbreak}\n"
    "par 1 story=1 {field< #1 kind 2 link=#0}\"note\"{containerbreak}{field> #1 kind 2 link=#0}\n";

}  // namespace

// Checks how the text of all stories is laid end to end and counted. Ccp holds the length of each
// story; with a footnote, the main story is a, the mark and the paragraph end, 3 characters, and
// the note story is five characters plus one more mark, 6.
TEST(WordWriterText, CpArithmetic) {
  struct {
    const char* Name;
    std::string Dump;
    std::string Text;
    std::vector<uint32_t> Ccp;  // text, footnotes, headers, endnotes
  } cases[] = {
      {"three characters", "par 0 \"abc\"{containerbreak}\n", "abc\r", {4, 0, 0, 0}},
      {"a section break inside the range",
       "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
       "section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
       "par 0 \"x\"{section}\npar 1 \"y\"{containerbreak}\n",
       "x\x0Cy\r", {4, 0, 0, 0}},
      {"a section break in the last paragraph", "par 0 \"x\"{section}\n", "x\r", {2, 0, 0, 0}},
      {"a footnote", kNote, std::string("a\x02\rnote\r\r\r"), {3, 6, 0, 0}},
      {"a drop cap", "par 0 {field< #0 kind 8 dropcap=1,3,0,480}\"D\"{field> #0 kind 8}\"rop\"{containerbreak}\n",
       "D\rrop\r", {6, 0, 0, 0}},
      {"a stray U+0013, U+0007 and U+000D", "par 0 \"a?b?c?\"{containerbreak}\n", "a b c \r", {7, 0, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDoc> doc = BuildDoc(c.Dump);
    // The dump text cannot carry the control characters, so the case has three question marks that
    // are replaced in the built paragraph. The case is recognised by the word in its name.
    if (std::string(c.Name).find("stray") != std::string::npos) {
      // Only damaged input puts raw control characters into the text.
      TPar& par = *doc->Par(0);
      for (int32_t b = 0, k = 0; b + 1 < par.Text.Size; b += 2)
        if (par.Text.Data[b] == '?' && par.Text.Data[b + 1] == 0) par.Text.Data[b] = "\x13\x07\x0D"[k++];
    }
    // The dump gives the drop-cap field but not the paragraph's flag, so the flag is set here.
    if (std::string(c.Name) == "a drop cap") doc->Par(0)->Flags |= pfDropCap;
    const bool stray = std::string(c.Name).find("stray") != std::string::npos;
    // Saving inserts and changes things for a time, so the document's dump is taken first and must
    // be the same afterwards.
    const std::string before = DumpDocument(*doc);
    TWritten f(SaveDoc(*doc));
    EXPECT_EQ(DumpDocument(*doc), before) << "the document is left as it was";
    EXPECT_EQ(TextOf(f), c.Text);
    EXPECT_EQ((std::vector<uint32_t>{f.Fib(0x4C), f.Fib(0x50), f.Fib(0x54), f.Fib(0x60)}), c.Ccp);
    const std::vector<TRun> pars = RunsOf(f, true);
    ASSERT_FALSE(pars.empty());
    // Paragraph runs must cover the text from its first byte to its last without a gap or overlap,
    // also where the writer adds marks of its own.
    EXPECT_EQ(pars.front().Start, 0x600u);
    for (size_t i = 1; i < pars.size(); ++i) EXPECT_EQ(pars[i].Start, pars[i - 1].End) << "contiguous runs";
    EXPECT_EQ(pars.back().End, f.Fib(0x1C));
    const std::string sed = f.Part(kFibPlcfSed);
    // The table has sections + 1 character positions of 4 bytes and a 12-byte descriptor per
    // section, so its size is 16 x sections + 4.
    const size_t sections = (sed.size() - 4) / 16;
    std::vector<uint32_t> sectionCps = Cps(sed, sections + 1);
    if (c.Name == std::string("a section break inside the range")) {
      EXPECT_EQ(sectionCps, (std::vector<uint32_t>{0, 2, 4}));
    } else {
      // A single section covers the characters of all stories together. When there is a story
      // after the main one, a last paragraph mark is added for the whole document: 3 + 6 + 1 = 10
      // for the footnote.
      EXPECT_EQ(sectionCps, (std::vector<uint32_t>{0, c.Ccp[0] + c.Ccp[1] + c.Ccp[2] + c.Ccp[3] + (c.Ccp[1] ? 1 : 0)}));
    }
    if (stray) {
      // Our reader finds the spaces and one paragraph.
      std::unique_ptr<TDoc> back = LoadBlock(SaveDoc(*doc));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->StoryCounts[0], 1);
      EXPECT_EQ(back->Par(0)->Length, 7);
    }
    if (c.Name == std::string("a footnote")) {
      // The reference: 0x02 with sprmCFSpec and the note-reference style.
      bool found = false;
      for (const TRun& r : RunsOf(f, false))
        if (r.Start == 0x601 && r.End == 0x602) found = Holds(r.Grpprl, "55 08 01") && Holds(r.Grpprl, "30 4A 0B 00");
      EXPECT_TRUE(found);
      // The mark is at position 1 and the table closes at 10, the end of all text. The final word
      // 1 belongs to the mark itself.
      EXPECT_EQ(Hex(f.Part(kFibPlcffndRef)), "01 00 00 00 0A 00 00 00 01 00");
      EXPECT_EQ(Cps(f.Part(kFibPlcffndTxt), 3), (std::vector<uint32_t>{0, 5, 8}));
    }
    if (c.Name == std::string("a drop cap")) {
      ASSERT_EQ(pars.size(), 2u);
      // The drop cap becomes a paragraph of its own, the letter and a mark, so it ends at 0x602.
      // The operand 0x19 is 3 lines shifted by three bits plus kind 1: 3 x 8 + 1 = 25. The rest of
      // the paragraph must not carry it.
      EXPECT_EQ(pars[0].End, 0x602u);
      EXPECT_TRUE(Holds(pars[0].Grpprl, "2C 44 19 00")) << Hex(pars[0].Grpprl);
      EXPECT_TRUE(Holds(pars[0].Grpprl, "1B 26 20")) << Hex(pars[0].Grpprl);
      EXPECT_FALSE(Holds(pars[1].Grpprl, "2C 44 19 00"));
    }
  }
  // Save Selection As of a whole paragraph ends the story with one more mark.
  {
    std::unique_ptr<TDoc> doc = BuildPars({R"("one")", R"("two")"});
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &target;
    o.Format = dfDoc;
    o.Range.Start.Pos = {0, 0};
    // The end offset is the paragraph's full length, so its mark is part of the selection. That is
    // what calls for the extra mark at the end of the text.
    o.Range.End.Pos = {0, doc->Par(0)->Length};
    SelectionSaveMode() = true;
    const bool failed = doc->WriteFile(o);
    // The mode is shared by all saves, so it is switched off before the assertion, which would
    // otherwise leave the function with it still on.
    SelectionSaveMode() = false;
    ASSERT_FALSE(failed);
    TWritten f(std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size)));
    EXPECT_EQ(TextOf(f), "one\r\r");
  }
  // Identical runs in two paragraphs of one style stay one run.
  std::unique_ptr<TDoc> two = BuildPars({R"({Bold=1}"one")", R"({Bold=1}"two")"});
  TWritten f(SaveDoc(*two));
  const std::vector<TRun> runs = RunsOf(f, false);
  // Both paragraphs with their marks are 8 characters, from 0x600 to 0x608. One run for all of
  // them shows that equal neighbours are joined across the paragraph boundary.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].End, 0x608u);
}

// Fields are written into the text as 0x13, the code between blanks, 0x14, the result and 0x15,
// and bookmarks only as positions in tables. Each block checks both the text and the positions.
TEST(WordWriterText, FieldsAndBookmarks) {
  {
    // A PAGE field: begin, code between blanks, separator, result, end, with its descriptors.
    std::unique_ptr<TDoc> doc = BuildPars({R"("p"{field< #0 kind 0 type 33 "PAGE"}"7"{field> #0 kind 0 type 33 "PAGE"})"});
    TWritten f(SaveDoc(*doc));
    EXPECT_EQ(TextOf(f), "p\x13 PAGE \x14" "7\x15\r");
    // The field characters are at 1, 8 and 10, and the text ends at 12. In the descriptors 0x21 is
    // the field type 33, while 0x94 and 0x95 are the separator and end characters with the top bit
    // set.
    EXPECT_EQ(Hex(f.Part(kFibPlcfFldMom)), "01 00 00 00 08 00 00 00 0A 00 00 00 0C 00 00 00 13 21 94 FF 95 80");
    // These three file positions are the field characters themselves. Without the special flag in
    // their runs they would count as ordinary text.
    for (const TRun& r : RunsOf(f, false))
      if (r.Start == 0x601 || r.Start == 0x608 || r.Start == 0x60A) {
        EXPECT_TRUE(Holds(r.Grpprl, "55 08 01")) << r.Start;
      }
  }
  {
    // An index entry (type 4) has no table entry and hidden field characters; a stray control
    // character in a code becomes a space.
    std::unique_ptr<TDoc> doc = BuildPars({R"("x"{field< #0 kind 0 type 4 "XE a"}{field> #0 kind 0 type 4 "XE a"})"});
    // The control character is put into the built field's code, and comes out as a blank next to
    // the one already there. An index entry has no result, so the text has no separator character
    // either.
    doc->FieldList->Get<TField>(0)->Code = u"XE \x13" u"a";
    TWritten f(SaveDoc(*doc));
    EXPECT_EQ(TextOf(f), "x\x13 XE  a \x15\r");
    EXPECT_EQ(f.Fib(kFibPlcfFldMom + 4), 0u);
    const std::vector<TRun> runs = RunsOf(f, false);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_TRUE(Holds(runs[1].Grpprl, "02 08 01") && Holds(runs[1].Grpprl, "55 08 01")) << Hex(runs[1].Grpprl);
    EXPECT_TRUE(Holds(runs[2].Grpprl, "02 08 01")) << "the hidden code";
  }
  {
    // Field ends after a paragraph's mark belong to the next paragraph.
    std::unique_ptr<TDoc> doc = BuildDoc(
        "par 0 \"a\"{field< #0 kind 0 type 33 \"PAGE\"}\"1\"{containerbreak}{field> #0 kind 0 type 33 \"PAGE\"}\n"
        "par 1 \"b\"{containerbreak}\n");
    TWritten f(SaveDoc(*doc));
    EXPECT_EQ(TextOf(f), "a\x13 PAGE \x14" "1\r\x15" "b\r");
    const std::vector<TRun> pars = RunsOf(f, true);
    ASSERT_EQ(pars.size(), 2u);
    // Eleven characters up to and including the mark, so the first paragraph ends at 0x60B and the
    // field's end character opens the second.
    EXPECT_EQ(pars[0].End, 0x60Bu);
  }
  {
    // An empty bookmark, a name cut to 255, a bookmark kept out of the lists; no caret bookmark
    // for a caret at the very start.
    const std::string longName(300, 'n');
    std::unique_ptr<TDoc> doc = BuildPars({"\"ab\"{field< #0 kind 1 \"here\"}{field> #0 kind 1 \"here\"}\"c\"{field< #1 kind 1 \"" +
                                           longName + "\"}\"d\"{field> #1 kind 1 \"" + longName +
                                           "\"}{field< #2 kind 1 flags=2 \"Hidden\"}\"e\"{field> #2 kind 1 flags=2 \"Hidden\"}"});
    // The save options are shared by the whole program, so the flags are kept and put back once
    // the file is written.
    const uint32_t saved = LoadSaveOptions.Flags;
    LoadSaveOptions.Flags |= lsfSaveCaretPosition;
    doc->Caret.Pos = {0, 0};
    TWritten f(SaveDoc(*doc));
    LoadSaveOptions.Flags = saved;
    const std::string names = f.Part(kFibSttbfBkmk);
    // Two names are listed, as the bookmark with flags=2 is left out. The first takes a length
    // word and 4 characters, 10 bytes, so the second length is at 6 + 2 + 8 and reads 255 rather
    // than 300.
    EXPECT_EQ(U32(names, 0), 0x0002FFFFu);
    EXPECT_EQ(U16(names, 6), 4u);
    EXPECT_EQ(U16(names, 6 + 2 + 8), 255u);
    EXPECT_EQ(names.size(), 6u + 2 + 8 + 2 + 510);
    // The empty bookmark starts and ends at 2, the long one runs from 3 to 4, and 6 is the end of
    // the text. The start table then gives, for each start, the index of its end.
    EXPECT_EQ(Hex(f.Part(kFibPlcfBkf)), "02 00 00 00 03 00 00 00 06 00 00 00 00 00 00 00 01 00 00 00");
    EXPECT_EQ(Hex(f.Part(kFibPlcfBkl)), "02 00 00 00 04 00 00 00 06 00 00 00");
  }
}

// The caret, the writing target and folded headings are saved as bookmarks that the writer adds to
// the document for the time of the save. They must be understood on loading, must not appear as
// the user's bookmarks, and must be gone from the saved document however the save ends.
TEST(WordWriterText, StateBookmarksComeBackAndLeaveTheDocument) {
  const uint32_t saved = LoadSaveOptions.Flags;
  LoadSaveOptions.Flags |= lsfSaveCaretPosition;
  std::unique_ptr<TDoc> doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=24}\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1} par{OutlineLevel=0}\n"
      "par 0 format{Style=1 OutlineLevel=0 Collapsed=1} \"Folded\"{containerbreak}\n"
      "par 1 \"first\"{containerbreak}\npar 2 \"second\"{containerbreak}\n");
  doc->Caret.Pos = {1, 3};
  doc->WritingTarget = 500;
  doc->WritingTargetRef = 7;
  doc->WritingTargetKind = 1;
  const std::string before = DumpDocument(*doc);
  const std::string bytes = SaveDoc(*doc);
  EXPECT_EQ(DumpDocument(*doc), before);
  std::unique_ptr<TDoc> back = LoadBlock(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->SavedCaret, (TTextPos{1, 3}));
  EXPECT_EQ(back->WritingTarget, 500);
  EXPECT_EQ(back->WritingTargetRef, 7);
  EXPECT_EQ(back->WritingTargetKind, 1);
  EXPECT_EQ(back->Par(0)->Format.Get(TParFormat::Collapsed), 1);
  EXPECT_EQ(back->GetBookmarkList()->Count(), 0) << "the state bookmarks are no bookmarks of the document";
  EXPECT_EQ(back->Par(2)->Length, doc->Par(2)->Length);

  // A write that fails at the file and is cancelled still puts the paragraph back.
  {
    TScratch scratch;
    // A file name makes the save go through a real file, since the fault below is raised by file
    // writes and not by a save to memory.
    doc->FileName = Utf8ToWide(scratch.Path + "/cancelled.doc");
    // Answers the error message with Cancel, which turns the failed write into an EAbort. The hook
    // must be taken out again before later tests show messages of their own.
    SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return static_cast<int>(mrCancel); });
    TDocSavingOptions o;
    o.Format = dfDoc;
    doc->SetRangeToMainPart(o.Range);
    bool cancelled = false;
    {
      // Makes the first write fail with EIO. Fired() then proves that the failure really happened,
      // so the test cannot pass because nothing was written.
      TFileFaultScope faults({{foWrite, 1, EIO}});
      try {
        doc->WriteFile(o);
      } catch (const EAbort&) {
        cancelled = true;
      }
      EXPECT_EQ(faults.Fired(), 1);
    }
    SetMessageDlgHook(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
  // A writer that ends early, whatever ends it, puts the paragraph back.
  {
    // The document moves into the writer's holder and is reached through on.Doc from here on.
    TWriterOn on(std::move(doc));
    on.Doc->SetRangeToMainPart(on.W->MainRange);
    // AddStateBookmarks works on the main range and its last paragraph, which a full save would
    // have set earlier. Paragraph 2 is the last of the three.
    on.W->MainLastPar = 2;
    on.W->AddStateBookmarks();
    EXPECT_NE(DumpDocument(*on.Doc), before);
    // Destroying the writer is the only clean-up in this path. The document must match its first
    // dump again, so the restoring has to hang on the destructor and not on the end of a
    // successful write.
    on.W.reset();
    EXPECT_EQ(DumpDocument(*on.Doc), before);
  }
  LoadSaveOptions.Flags = saved;
}

// Headers and footers form one story, divided by a table of positions: six places for note
// separators and then six per section. An empty place has the same start and end.
TEST(WordWriterText, SectionsHeadersAndFooters) {
  const std::string page = "page=12240x15840 margins=1440,1440,1440,1440 columns=1";
  {
    // One section without headers and with the default separators: no header story.
    std::unique_ptr<TDoc> doc = BuildPars({R"("body")"});
    TWritten f(SaveDoc(*doc));
    EXPECT_EQ(f.Fib(0x54), 0u);
    EXPECT_EQ(f.Fib(kFibPlcfHdd + 4), 0u);
  }
  {
    // One odd-page header of five characters.
    std::unique_ptr<TDoc> doc = BuildDoc("section 0 " + page + " slots=-,#0,-,-,-,-\n"
                                         "par 0 \"body\"{containerbreak}\n"
                                         "par 1 story=3 {field< #0 kind 5}\"Odd h\"{containerbreak}{field> #0 kind 5}\n");
    TWritten f(SaveDoc(*doc));
    // Asking for 20 positions returns the 14 that are there. The header is the eighth place and
    // spans 0 to 7: five characters, its paragraph mark and the mark that closes the place. One
    // more mark ends the story at 8.
    EXPECT_EQ(Cps(f.Part(kFibPlcfHdd), 20), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 8}));
    EXPECT_EQ(f.Fib(0x54), 8u);
    EXPECT_EQ(TextOf(f), "body\rOdd h\r\r\r\r");
    // A copy written while the headers are being edited leaves them out.
    doc->ActiveHeaderFooter = doc->Sections->Get<TSection>(0)->HeaderFooter[hfOddHeader];
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &target;
    o.Format = dfDoc;
    // The copy flag and an active header together leave the header story out. Clearing the active
    // header afterwards returns the document to its ordinary state.
    o.Flags = sfCopy;
    doc->SetRangeToMainPart(o.Range);
    ASSERT_FALSE(doc->WriteFile(o));
    doc->ActiveHeaderFooter = nullptr;
    TWritten copy(std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size)));
    EXPECT_EQ(copy.Fib(0x54), 0u);
  }
  {
    // Empty footnote separators are two empty paragraphs each.
    std::unique_ptr<TDoc> doc = BuildPars({R"("body")"});
    doc->NoteSeparators = 2;
    TWritten f(SaveDoc(*doc));
    // Three separators of two empty paragraphs each give the positions 0, 2, 4 and 6; the places
    // after them are empty and stay at 6.
    EXPECT_EQ(Cps(f.Part(kFibPlcfHdd), 7), (std::vector<uint32_t>{0, 2, 4, 6, 6, 6, 6}));
  }
  {
    // A second section that starts on an even page; three unequal columns; page numbers that
    // restart at 5 in lower-case Roman.
    std::unique_ptr<TDoc> doc = BuildDoc("section 0 " + page + " break=2\nsection 1 " + page +
                                         " break=1\npar 0 \"one\"{section}\npar 1 \"two\"{containerbreak}\n");
    TSection& second = *doc->Sections->Get<TSection>(1);
    second.Columns.Count = 3;
    second.Columns.EqualWidths = 0;
    // Widths of 2000, 3000 and 4000 twips with a gap of 360. They appear below as D0 07, B8 0B and
    // A0 0F, each after the column's index.
    for (int i = 0; i < 3; ++i) second.Columns.Columns[i] = {0, 2000 + 1000 * i, 360, 0, 0};
    second.PageNumFormat = 3;
    second.PageNumStart = 5;
    TWritten f(SaveDoc(*doc));
    const std::string sed = f.Part(kFibPlcfSed);
    ASSERT_EQ(sed.size(), 3u * 4 + 2 * 12);
    std::string groups[2];
    for (int i = 0; i < 2; ++i) {
      // Three positions take 12 bytes, then come 12-byte descriptors whose offset field is at byte
      // 2. It points into WordDocument, to a 2-byte length followed by the section's modifiers.
      const uint32_t at = U32(sed, 12 + 12 * i + 2);
      groups[i] = f.Main.substr(at + 2, U16(f.Main, at));
    }
    // The first section's kind of break is the default and is not written. The second has break=1
    // in the model, which the file numbers as 3.
    EXPECT_FALSE(Holds(groups[0], "09 30")) << Hex(groups[0]);
    EXPECT_TRUE(Holds(groups[1], "09 30 03")) << Hex(groups[1]);
    // The column count is stored less one, so three columns give 2. Page number format 3 becomes
    // 2, the restart flag is followed by the start number 5, and the last entry is the page size:
    // 0x2FD0 = 12240 and 0x3DE0 = 15840.
    for (const char* sprm : {"0B 50 02 00", "05 30 00", "03 F2 00 D0 07 04 F2 00 68 01", "03 F2 01 B8 0B", "03 F2 02 A0 0F",
                             "0E 30 02", "11 30 01 1C 50 05 00", "1F B0 D0 2F 20 B0 E0 3D"})
      EXPECT_TRUE(Holds(groups[1], sprm)) << sprm << ": " << Hex(groups[1]);
    EXPECT_TRUE(Holds(groups[0], "0E 30 00") && !Holds(groups[0], "11 30")) << Hex(groups[0]);
  }
  EXPECT_EQ(SectionStartKind(0), 0);
  EXPECT_EQ(SectionStartKind(3), 4);
  EXPECT_EQ(PageNumberFormatToNfc(1), 4);
  // A format outside the known ones falls back to 0.
  EXPECT_EQ(PageNumberFormatToNfc(9), 0);
}

// Gaps of the writer as LibreOffice and our reader meet them: a style's language and the widow
// control of a style without a base reach the style sheet; a note's own mark in the note story
// carries the note's reference style; an empty first-page header stays a header of its own.
TEST(WordWriterText, StylesNoteMarksAndEmptyHeadersReadBack) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 titlepage=1 slots=-,#2,-,-,#3,-\n"
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Font=\"Liberation Serif\" Size=24} par{WidowControl=1}\n"
      "style 1 \"Plain\" id=-1 base=-1 next=1 char{Font=\"Liberation Sans\" Size=22} par{WidowControl=1}\n"
      "style 2 \"Deutsch\" id=-1 base=0 next=2 char{Language=1031}\n"
      "par 0 \"Text with a note\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}{VertPos=0}"
      "{field> #0 kind 3 flags=1 link=#1}\" and more.\"{containerbreak}\n"
      "par 1 format{Style=1} \"Plain text\"{containerbreak}\n"
      "par 2 format{Style=2} \"Deutsch text\"{containerbreak}\n"
      "par 3 story=1 {field< #1 kind 2 link=#0}{VertPos=1}{notemark}{VertPos=0}\" The note.\"{containerbreak}"
      "{field> #1 kind 2 link=#0}\n"
      "par 4 story=3 {field< #2 kind 5}\"Odd head\"{containerbreak}{field> #2 kind 5}\n"
      "par 5 story=3 {field< #3 kind 5}{containerbreak}{field> #3 kind 5}\n");
  const std::string bytes = SaveDoc(*doc);
  ASSERT_FALSE(bytes.empty());
  TWritten f(bytes);
  // The note story's mark (after the main story's "Text with a note", its mark, " and more.",
  // the paragraph marks and the three paragraphs) in the style Footnote Reference (index 11).
  const uint32_t noteMark = 0x600 + f.Fib(0x4C);
  bool styled = false;
  for (const TRun& run : RunsOf(f, false))
    if (run.Start == noteMark && run.End == noteMark + 1) styled = Holds(run.Grpprl, "30 4A 0B 00");
  EXPECT_EQ(TextOf(f).substr(f.Fib(0x4C), 1), "\x02");
  EXPECT_TRUE(styled);

  std::unique_ptr<TDoc> back = LoadBlock(bytes);
  ASSERT_TRUE(back);
  const TSection& section = *back->Sections->Get<TSection>(0);
  EXPECT_NE(section.HeaderFooter[hfOddHeader], nullptr);
  EXPECT_NE(section.HeaderFooter[hfFirstHeader], nullptr) << "the empty first-page header";
  EXPECT_EQ(section.HeaderFooter[hfFirstFooter], nullptr);
  // Looked up by name, because a user style gets another index in the file (from 15 on) than the
  // one it had in the built document.
  const TStyle* plain = back->Styles->StyleAt(back->Styles->IndexOfName(u"Plain"));
  ASSERT_TRUE(plain);
  TParFormat pf;
  plain->GetFormats(nullptr, &pf, 0);
  EXPECT_EQ(pf.Get(TParFormat::WidowControl), 1);

  // Placed after the checks that need only our own code, so these run even where soffice is
  // missing.
  REQUIRE_TOOL("soffice");
  TScratch scratch;
  const std::string path = scratch.Put("gaps.doc", bytes);
  ASSERT_TRUE(ConvertWithLibreOffice("docw-gaps", {path}, "fodt", scratch.Path));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/gaps.fodt",
                       "style|Plain|fo:widows=2", "style|Deutsch|fo:language=de", "note|The note"},
                      60, &report))
      << report;
}

// ---- End to end: LibreOffice's .doc of the formatting fixture, read by our reader and written
// by docconv, as LibreOffice and antiword read it.

TEST(WordWriterEndToEnd, LibreOfficeReadsWhatWeWrite) {
  // Takes LibreOffice's .doc through docconv and compares the two files by three readers. The copy
  // named theirs.doc exists because the converter names its output after the input, and the tests
  // then read ours.txt and theirs.txt.
  REQUIRE_TOOL("soffice");
  const TConvertedFixture* fixture = nullptr;
  for (const auto& f : ConvertedFixtures())
    if (f.Name == "formatting") fixture = &f;
  ASSERT_TRUE(fixture && std::filesystem::exists(fixture->Doc));
  TScratch scratch;
  const std::string ours = scratch.Path + "/ours.doc";
  std::string out;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", fixture->Doc, ours, "--to", "doc"}, 120, &out)) << out;
  // Our reader reads back the document it wrote from.
  std::string dumpFrom, dumpBack;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", fixture->Doc}, 120, &dumpFrom));
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", ours}, 120, &dumpBack));
  // Compares text, not formatting, between a file of LibreOffice's and ours. Formatting is checked
  // further down in LibreOffice's OpenDocument output.
  EXPECT_EQ(dumpBack, dumpFrom);
  // LibreOffice's text and flat OpenDocument of our file, in one run.
  const std::string theirs = scratch.Path + "/theirs.doc";
  std::filesystem::copy_file(fixture->Doc, theirs);
  ASSERT_TRUE(ConvertWithLibreOffice("docw-text", {ours, theirs}, "txt:Text (encoded):UTF8", scratch.Path));
  // A page of its own size, margins and columns, written by the save routine.
  std::unique_ptr<TDoc> paged = BuildDoc(
      "section 0 page=11906x16838 margins=1134,1701,1417,850 columns=2\n"
      "par 0 \"Page text\"{containerbreak}\n");
  // The page's size and margins are all different from each other, so an exchanged pair cannot
  // pass. The first and third margin are left and right, as the expected 1134 and 1417 show.
  const std::string pagedPath = scratch.Put("paged.doc", SaveDoc(*paged));
  ASSERT_TRUE(ConvertWithLibreOffice("docw-fodt", {ours, pagedPath}, "fodt", scratch.Path));
  std::string pageReport;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/paged.fodt",
                       "page|fo:page-width=11906tw|fo:page-height=16838tw|fo:margin-left=1134tw|fo:margin-right=1417tw",
                       "columns|2"},
                      60, &pageReport))
      << pageReport;
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(Words(read(scratch.Path + "/ours.txt")), Words(read(scratch.Path + "/theirs.txt")));
  // A file that cannot be opened reads as an empty string, and two empty texts would be equal. The
  // minimum of ten words keeps the comparison above from passing on nothing.
  EXPECT_GE(Words(read(scratch.Path + "/ours.txt")).size(), 10u);
  std::vector<std::string> checker = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/ours.fodt",
                                      "span|big|fo:font-weight=bold|fo:font-style=italic|fo:font-size=20pt",
                                      "span|Red|fo:color=#ff0000",
                                      "span|struck|style:text-line-through-style=solid",
                                      "par|Justified|fo:text-align=justify|fo:line-height=150%",
                                      "par|Indented right|fo:text-align=end|fo:margin-left=720tw"};
  std::string report;
  EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  // antiword reads only documents above a size; what it does read must agree.
  if (HaveTool("antiword") || RunningUnderCI()) {
    std::string words;
    const bool ran = RunTool({"antiword", "-w", "0", ours}, 60, &words);
    if (words.find("too small") == std::string::npos) {
      EXPECT_TRUE(ran) << words;
      EXPECT_EQ(Words(words), Words(read(scratch.Path + "/theirs.txt")));
    }
  }
}

// ---- End to end: sections, notes, fields, bookmarks, headers and footers as LibreOffice wrote
// them into .doc files, read by our reader, written by docconv and read by LibreOffice, antiword
// and our reader again.

TEST(WordWriterEndToEnd, StoriesFieldsAndSections) {
  // Sends two rich documents through docconv twice, giving ours and then again. The text of the
  // first pass is compared with LibreOffice's file, and the full dumps only between our own two
  // files, so the second pass must change nothing.
  REQUIRE_TOOL("soffice");
  TScratch scratch;
  const TConvertedFixture* sections = nullptr;
  for (const auto& f : ConvertedFixtures())
    if (f.Name == "sections") sections = &f;
  ASSERT_TRUE(sections && std::filesystem::exists(sections->Doc));
  std::filesystem::copy_file(sections->Doc, scratch.Path + "/theirs-sections.doc");
  std::filesystem::copy_file(ZEX_TEST_DATA "/formats/doc/notesfields.fodt", scratch.Path + "/theirs-notesfields.fodt");
  ASSERT_TRUE(ConvertWithLibreOffice("docw-notes", {scratch.Path + "/theirs-notesfields.fodt"}, "doc:MS Word 97", scratch.Path));
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<std::string> ours;
  for (const char* name : {"sections", "notesfields"}) {
    SCOPED_TRACE(name);
    const std::string theirs = scratch.Path + "/theirs-" + name + ".doc";
    const std::string mine = scratch.Path + "/ours-" + name + ".doc", again = scratch.Path + "/again-" + name + ".doc";
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", theirs, mine, "--to", "doc"}, 120, &out)) << out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", mine, again, "--to", "doc"}, 120, &out)) << out;
    // Our reader: the text of LibreOffice's file, and what we wrote comes back as it was.
    std::string textFrom, textBack, dumpOnce, dumpTwice;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", theirs}, 120, &textFrom));
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", mine}, 120, &textBack));
    EXPECT_EQ(textBack, textFrom);
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--dump", mine}, 120, &dumpOnce));
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--dump", again}, 120, &dumpTwice));
    EXPECT_EQ(dumpTwice, dumpOnce);
    // The order matters later: index 1 is the notes and fields document that is given to antiword.
    ours.push_back(mine);
  }
  // Stray control characters in text and in a field's code are spaces for LibreOffice too.
  std::unique_ptr<TDoc> stray = BuildPars({R"("a?b?c?"{field< #0 kind 0 type 33 "PAGE"}"7"{field> #0 kind 0 type 33 "PAGE"})",
                                           R"("next")"});
  for (int32_t b = 0, k = 0; b + 1 < stray->Par(0)->Text.Size; b += 2)
    if (stray->Par(0)->Text.Data[b] == '?' && stray->Par(0)->Text.Data[b + 1] == 0) stray->Par(0)->Text.Data[b] = "\x13\x07\x0D"[k++];
  // The control characters are put directly into the text and into the field's code, since the
  // dump text cannot hold them.
  stray->FieldList->Get<TField>(0)->Code = u"PAGE\x13\x07\x0D";
  std::vector<std::string> texts = ours;
  texts.push_back(scratch.Put("stray.doc", SaveDoc(*stray)));
  texts.push_back(scratch.Path + "/theirs-notesfields.doc");
  ASSERT_TRUE(ConvertWithLibreOffice("docw-stories-text", texts, "txt:Text (encoded):UTF8", scratch.Path));
  ASSERT_TRUE(ConvertWithLibreOffice("docw-stories-fodt", ours, "fodt", scratch.Path));
  std::string strayText = read(scratch.Path + "/stray.txt");
  // The byte-order mark would otherwise stick to the first word and spoil the comparison. rfind
  // with position 0 tests just the start of the string.
  if (strayText.rfind("\xEF\xBB\xBF", 0) == 0) strayText.erase(0, 3);
  // The field stays a page number, which LibreOffice works out again.
  EXPECT_EQ(Words(strayText), (std::vector<std::string>{"a", "b", "c", "1", "next"})) << strayText;
  EXPECT_EQ(Words(read(scratch.Path + "/ours-sections.txt")), Words(read(sections->Text)));
  const std::vector<std::string> words = Words(read(scratch.Path + "/ours-notesfields.txt"));
  EXPECT_EQ(words, Words(read(scratch.Path + "/theirs-notesfields.txt")));
  // The note's mark follows the word without a blank, so the endnote's lower-case Roman i becomes
  // part of it.
  EXPECT_NE(std::find(words.begin(), words.end(), "followsi"), words.end()) << "the endnote's mark";
  // Puts the interpreter, the script and the file in front of the given checks, so the callers
  // list only what they expect. The checks are taken by value because of this insertion.
  auto check = [&](const std::string& fodt, std::vector<std::string> checks) {
    checks.insert(checks.begin(), {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/" + fodt});
    std::string report;
    EXPECT_TRUE(RunTool(checks, 60, &report)) << fodt << ": " << report;
  };
  check("ours-sections.fodt", {"page|fo:page-width=12240tw|fo:page-height=15840tw|fo:margin-left=1800tw",
                               "page|fo:page-width=15840tw|fo:page-height=12240tw|fo:margin-left=1080tw", "columns|2"});
  check("ours-notesfields.fodt",
        {"note|Footnote text alpha.", "note|Footnote text beta.", "note|Endnote text gamma.",
         "master|Odd page header|fo:page-width=12240tw|fo:page-height=15840tw",
         "master|Even page header|fo:page-width=12240tw", "master|First page header|fo:page-width=12240tw",
         "master|Odd footer page|fo:page-width=12240tw", "master|Even page footer|fo:page-width=12240tw",
         "master|First page footer|fo:page-width=12240tw",
         "master|Landscape header|fo:page-width=15840tw|fo:page-height=12240tw",
         "master|Landscape footer|fo:page-width=15840tw", "bookmark|marked_words", "bookmark|just_here",
         "link|https://example.com/"});
  // The fields as fields: LibreOffice makes them its own again.
  const std::string fodt = read(scratch.Path + "/ours-notesfields.fodt");
  for (const char* tag : {"<text:table-of-content ", "<text:page-count", "<text:date ", "<text:page-number"})
    EXPECT_NE(fodt.find(tag), std::string::npos) << tag;
  if (HaveTool("antiword") || RunningUnderCI()) {
    std::string body;
    const bool ran = RunTool({"antiword", "-w", "0", ours[1]}, 60, &body);
    if (body.find("too small") == std::string::npos) {
      EXPECT_TRUE(ran) << body;
      const std::vector<std::string> antiwordWords = Words(body);
      for (const char* w : {"Automatic", "footnote", "marked", "stretch", "Landscape", "Closing"})
        EXPECT_NE(std::find(antiwordWords.begin(), antiwordWords.end(), w), antiwordWords.end()) << w << ": " << body;
    }
  }
}

// ---- Table rows: the row-end paragraph's table sprms

namespace {

// The document's range from (par, offset) to its main part's end written as .doc.
std::string SaveDocFrom(TDoc& doc, int32_t par) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfDoc;
  doc.SetRangeToMainPart(o.Range);
  // Set after the call that fills in the whole main part, so that only the start moves and the end
  // stays where it was.
  o.Range.Start.Pos = TTextPos{par, 0};
  if (doc.WriteFile(o)) return std::string();
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

// The paragraph lists that carry row properties (sprmPFTtp), in text order.
std::vector<std::string> RowLists(const std::string& bytes) {
  // A row's properties are stored on its row-end paragraph, so one list per table row is expected.
  // The lists are those after the style index, as RunsOf gives them.
  TWritten f(bytes);
  std::vector<std::string> rows;
  for (const TRun& r : RunsOf(f, true))
    if (Holds(r.Grpprl, "17 24 01")) rows.push_back(r.Grpprl);
  return rows;
}

// The operand of the first sprm with that code in a list of the writer's row sprms, "" when absent.
std::string RowSprm(const std::string& grpprl, uint16_t code) {
  // Walks from modifier to modifier, so unlike Holds it cannot take bytes inside an operand for a
  // code. The operand comes back with its length bytes, if it has any.
  size_t at = 0;
  while (at + 2 <= grpprl.size()) {
    const uint16_t sprm = U16(grpprl, at);
    at += 2;
    size_t size = 0;
    // The top three bits of a code give the operand's size. Kind 6 has a length byte, which is
    // counted in the size returned, so a length of 8 gives 9 bytes.
    switch (sprm >> 13) {
      case 0: case 1: size = 1; break;
      case 2: case 4: case 5: size = 2; break;
      case 3: size = 4; break;
      case 7: size = 3; break;
      case 6:
        // The table definition has a 2-byte length that is one more than the bytes after it. A
        // stored 48 means 47 bytes, 49 with the length itself.
        if (sprm == 0xD608) size = 2 + U16(grpprl, at) - 1;
        else if (at < grpprl.size()) size = 1 + static_cast<uint8_t>(grpprl[at]);
        break;
    }
    if (sprm == code) return grpprl.substr(at, size);
    at += size;
  }
  return std::string();
}

}  // namespace

// Each block saves a small table and inspects the modifiers on its row ends. Default cells must
// leave the optional ones out, and one changed cell must bring in just the ones that describe the
// change.
TEST(WordWriterRows, RowSprmsAsBytes) {
  const char* const kTable =
      "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\n"
      "par 3 \"c\"{cell}\npar 4 \"d\"{cell}\npar 5 {row}\npar 6 \"after\"{containerbreak}\n";
  {
    SCOPED_TRACE("a 2 x 2 table written whole");
    std::unique_ptr<TDoc> doc = BuildDoc(kTable);
    const std::vector<std::string> rows = RowLists(SaveDoc(*doc));
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string& row : rows) {
      const std::string def = RowSprm(row, 0xD608);
      // Two cells need a count byte, three edges of 2 bytes and two 20-byte descriptors: 1 + 6 +
      // 40 = 47.
      ASSERT_EQ(def.size(), 2u + 47u);
      EXPECT_EQ(U16(def, 0), 48);
      EXPECT_EQ(def[2], 2);
      EXPECT_EQ(Hex(def.substr(3, 6)), "00 00 A0 05 40 0B");  // 0, 1440, 2880
      EXPECT_EQ(Hex(RowSprm(row, 0xF661)), "03 6C 00");      // the left edge plus the cell margin
      EXPECT_EQ(RowSprm(row, 0xD609), "");
      EXPECT_EQ(RowSprm(row, 0xD612), "");
      EXPECT_EQ(RowSprm(row, 0xD662), "");
      EXPECT_EQ(static_cast<uint8_t>(row.back()), 6);
    }
  }
  {
    SCOPED_TRACE("a selection from the second cell");
    std::unique_ptr<TDoc> doc = BuildDoc(kTable);
    const std::vector<std::string> rows = RowLists(SaveDocFrom(*doc, 1));
    ASSERT_EQ(rows.size(), 2u);
    const std::string def = RowSprm(rows[0], 0xD608);
    ASSERT_GE(def.size(), 7u);
    // The first row has lost its first cell: 1 + 2 x 2 + 20 = 25 bytes, stored as 26. The second
    // row lies wholly in the selection and keeps both cells.
    EXPECT_EQ(U16(def, 0), 26);
    EXPECT_EQ(def[2], 1);
    EXPECT_EQ(Hex(def.substr(3, 4)), "00 00 A0 05");  // shifted to the row's left edge
    EXPECT_EQ(RowSprm(rows[1], 0xD608)[2], 2);
  }
  struct {
    const char* Name;
    const char* Row;
    uint16_t Code;
    const char* Operand;  // nullptr: absent
  } cases[] = {
      {"only the first cell shaded", "{row}", 0xD609, "02 C0 00"},  // k = 1, bits 5-9 hold red (6)
      {"the raw shading of the first cell", "{row}", 0xD670, "0A 00 00 00 FF FF 00 00 00 00 00"},
      {"header, can't split and centred", "{row header}", 0x3404, "01"},
      {"a row alignment", "{row header}", 0x548A, "00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDoc> doc = BuildDoc(std::string("par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 ") + c.Row +
                                         "\npar 3 \"after\"{containerbreak}\n");
    // The two shading cases are picked out by a part of their names, so renaming a case can change
    // what it tests. The red goes to the first cell only; its short form is 6 << 5 = 0xC0.
    if (std::string(c.Name).find("shad") != std::string::npos) {
      TTableRow* row = doc->GetTableRow(2);
      ASSERT_TRUE(row);
      row->Format.Cells[0].Shading = 0x0000FF;
    }
    const std::vector<std::string> rows = RowLists(SaveDoc(*doc));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Hex(RowSprm(rows[0], c.Code)), c.Operand);
  }
  {
    SCOPED_TRACE("border style 27 and a border colour that is not standard");
    std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\npar 3 \"after\"{containerbreak}\n");
    TTableRow* row = doc->GetTableRow(2);
    ASSERT_TRUE(row);
    // One byte per side and cell follows the length, four for each cell. Cell 1, side 1 is
    // therefore the sixth of them, where 0x1B (27) appears among the default styles.
    row->Format.Cells[1].Borders[1].Style = 27;
    row->Format.Cells[0].Borders[3].Color = 0x123456;
    const std::vector<std::string> rows = RowLists(SaveDoc(*doc));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Hex(RowSprm(rows[0], 0xD662)), "08 01 01 01 01 1B 01 01 01");
    // The colours of one side, 4 bytes per cell. The first cell has 0x123456 low byte first, and
    // the second keeps the automatic colour.
    EXPECT_EQ(Hex(RowSprm(rows[0], 0xD61C)), "08 56 34 12 00 00 00 00 FF");
  }
  {
    SCOPED_TRACE("our reader reads the rows back");
    std::unique_ptr<TDoc> doc = BuildDoc(kTable);
    std::unique_ptr<TDoc> back = LoadBlock(SaveDoc(*doc));
    ASSERT_TRUE(back);
    // Compares from the first paragraph line on, so whatever the dumps list before the paragraphs
    // is not part of this check.
    EXPECT_EQ(DumpDocument(*back).substr(DumpDocument(*back).find("par ")), DumpDocument(*doc).substr(DumpDocument(*doc).find("par ")));
  }
}

// ---- Lists: definitions, levels and overrides

TEST(WordWriterLists, ListTables) {
  // A list is stored as a definition with its levels, an override that refers to the definition,
  // and a table of names. Paragraphs refer to the override and not to the definition itself.
  struct {
    const char* Name;
    const char* Lists;
    uint8_t Flags;  // of the LSTF
    size_t Levels;
  } cases[] = {
      {"a bulleted list", "list 0 single=0 id=0\nlevel 0 style=23 text=\"\u2022\" par{FirstIndent=-360 LeftIndent=720}\n", 0, 9},
      {"a single-level list", "list 0 single=1 id=0\nlevel 0 text=\"(\\x00)\" par{FirstIndent=-360 LeftIndent=360}\n", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDoc> doc =
        BuildDoc(std::string(c.Lists) + "par 0 format{List=#0 ListLevel=0} \"one\"{containerbreak}\npar 1 \"plain\"{containerbreak}\n");
    const std::string bytes = SaveDoc(*doc);
    ASSERT_FALSE(bytes.empty());
    TWritten f(bytes);
    const std::string lst = f.Part(0x2E2);
    // A 2-byte count and one 28-byte definition make 30 bytes. The levels come after them, which
    // is why the walk starts at 30.
    ASSERT_GE(lst.size(), 30u);
    EXPECT_EQ(U16(lst, 0), 1);
    EXPECT_EQ(U32(lst, 2), 0x10000u);  // lsid
    // 0x0FFF says that no style is tied to the first level.
    EXPECT_EQ(U16(lst, 2 + 8), 0x0FFF);
    EXPECT_EQ(static_cast<uint8_t>(lst[2 + 26]), c.Flags);
    // The levels follow the LSTF and fill the rest of the block.
    size_t at = 30, levels = 0;
    std::string firstText;
    while (at + 28 <= lst.size()) {
      // A level has 28 fixed bytes, then paragraph properties, then character properties, then the
      // number text with its length in characters. Both property sizes are in the fixed part, the
      // character size first although its properties come second.
      const size_t chpx = static_cast<uint8_t>(lst[at + 24]), papx = static_cast<uint8_t>(lst[at + 25]);
      const std::string grpprlChpx = lst.substr(at + 28 + papx, chpx);
      EXPECT_TRUE(Holds(grpprlChpx, "87 68 00 00 00 00 88 48 00 00")) << Hex(grpprlChpx);
      at += 28 + papx + chpx;
      const size_t length = U16(lst, at);
      if (levels == 0) firstText = lst.substr(at + 2, 2 * length);
      at += 2 + 2 * length;
      ++levels;
    }
    EXPECT_EQ(at, lst.size());
    // An ordinary list always carries nine levels even though the dump gives one, while a
    // single-level list carries just the one.
    EXPECT_EQ(levels, c.Levels);
    if (c.Flags == 1) {
      // The placeholder for the level's number is the character 0 between the parentheses. It is
      // the second character, and its position is counted from 1.
      EXPECT_EQ(Hex(firstText), "28 00 00 00 29 00");
      EXPECT_EQ(static_cast<uint8_t>(lst[30 + 6]), 2);  // the placeholder's position
    }
    EXPECT_EQ(Hex(f.Part(0x2EA)), "01 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF");
    EXPECT_EQ(Hex(f.Part(0x372)), "FF FF 01 00 00 00 00 00");
    // The list's paragraph refers to the override, the other does not.
    const std::vector<TRun> runs = RunsOf(f, true);
    ASSERT_GE(runs.size(), 2u);
    // The override is also counted from 1, so the first list is 1.
    EXPECT_TRUE(Holds(runs[0].Grpprl, "0B 46 01 00")) << Hex(runs[0].Grpprl);
    EXPECT_FALSE(Holds(runs[1].Grpprl, "0B 46 01 00")) << Hex(runs[1].Grpprl);
    // Our reader gives back the list.
    std::unique_ptr<TDoc> back = LoadBlock(bytes);
    ASSERT_TRUE(back);
    const TAutoList* list = ListOfFormat(back->Par(0)->Format);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->SingleLevel, c.Flags);
    EXPECT_EQ(list->Levels[0].NumberText, ListOfFormat(doc->Par(0)->Format)->Levels[0].NumberText);
    EXPECT_EQ(ListOfFormat(back->Par(1)->Format), nullptr);
  }
  {
    SCOPED_TRACE("level tab stops");
    std::unique_ptr<TDoc> doc = BuildDoc(std::string(cases[1].Lists) + "par 0 format{List=#0 ListLevel=0} \"one\"{containerbreak}\n");
    TAutoList* list = ListOfFormat(doc->Par(0)->Format);
    ASSERT_TRUE(list);
    TTabTable tabs;
    tabs.AddTabStop(360, tabLeft, tlNone);
    tabs.AddTabStop(2880, tabRight, tlDots);
    // The list object is the one the document's paragraphs use, so a change made here after the
    // build is what the save writes.
    list->Levels[0].ParFormat.Set(TParFormat::TabTable, TabManager()->Intern(tabs));
    TWritten f(SaveDoc(*doc));
    const std::string lst = f.Part(0x2E2);
    ASSERT_GE(lst.size(), 58u);
    const std::string papx = lst.substr(30 + 28, static_cast<uint8_t>(lst[30 + 25]));
    const size_t at = Hex(papx).find("15 C6 ");
    ASSERT_NE(at, std::string::npos) << Hex(papx);
    // Each byte takes three characters in the hex text, so at / 3 is the byte index, and 2 more
    // skips the code. The length counts the number of deleted stops, the number of added ones, and
    // 2 bytes of position and 1 of kind per stop.
    EXPECT_EQ(Hex(papx.substr(at / 3 + 2)).substr(0, 2), "08");  // 2 + 3 x 2 stops
  }
}

// ---- End to end: tables with merged cells as LibreOffice wrote them into .doc, and lists built
// here, written by us and read by LibreOffice, antiword and our reader.

TEST(WordWriterEndToEnd, TablesAndLists) {
  REQUIRE_TOOL("soffice");
  TScratch scratch;
  const std::string theirs = scratch.Path + "/theirs-merged.doc", ours = scratch.Path + "/ours-merged.doc";
  std::filesystem::copy_file(ZEX_TEST_DATA "/rtf/tables/merged.fodt", scratch.Path + "/theirs-merged.fodt");
  ASSERT_TRUE(ConvertWithLibreOffice("docw-merged", {scratch.Path + "/theirs-merged.fodt"}, "doc:MS Word 97", scratch.Path));
  std::string out;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", theirs, ours, "--to", "doc"}, 120, &out)) << out;
  std::string dumpFrom, dumpBack;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", theirs}, 120, &dumpFrom));
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", ours}, 120, &dumpBack));
  EXPECT_EQ(dumpBack, dumpFrom);
  // Our reader reads back the same rows.
  auto rowsOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<TDoc> doc = LoadBlock(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<TRowFormat> rows;
    if (doc)
      for (int32_t p = 0; p < doc->ParCount(); ++p)
        if (doc->IsRowEndPar(p))
          if (const TTableRow* row = doc->GetTableRow(p)) rows.push_back(row->Format);
    return rows;
  };
  const std::vector<TRowFormat> rowsFrom = rowsOf(theirs), rowsBack = rowsOf(ours);
  ASSERT_EQ(rowsBack.size(), 3u);
  ASSERT_EQ(rowsBack.size(), rowsFrom.size());
  for (size_t i = 0; i < rowsFrom.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rowsBack[i].CellCount, rowsFrom[i].CellCount);
    EXPECT_EQ(rowsBack[i].LeftEdge, rowsFrom[i].LeftEdge);
    for (int32_t c = 0; c < rowsFrom[i].CellCount; ++c) {
      EXPECT_EQ(rowsBack[i].Cells[c].RightEdge, rowsFrom[i].Cells[c].RightEdge) << c;
      EXPECT_EQ(rowsBack[i].Cells[c].MergeFirst, rowsFrom[i].Cells[c].MergeFirst) << c;
      // Both halves of a merge are compared, the cell that starts it and those that continue it,
      // because losing one would leave a cell that is covered by nothing.
      EXPECT_EQ(rowsBack[i].Cells[c].MergeContinue, rowsFrom[i].Cells[c].MergeContinue) << c;
      EXPECT_EQ(rowsBack[i].Cells[c].Shading, rowsFrom[i].Cells[c].Shading) << c;
    }
  }

  // A two-level list: bullets above numbers.
  std::unique_ptr<TDoc> listDoc = BuildDoc(
      "list 0 single=0 id=0\n"
      "level 0 style=23 text=\"\u2022\" par{FirstIndent=-360 LeftIndent=720}\n"
      "level 1 style=0 text=\"\\x01.\" par{FirstIndent=-360 LeftIndent=1440}\n"
      "par 0 format{List=#0 ListLevel=0} \"Alpha bullet\"{containerbreak}\n"
      "par 1 format{List=#0 ListLevel=1} \"Beta number\"{containerbreak}\n"
      "par 2 format{List=#0 ListLevel=1} \"Gamma number\"{containerbreak}\n"
      "par 3 \"Plain end\"{containerbreak}\n");
  const std::string lists = scratch.Put("ours-lists.doc", SaveDoc(*listDoc));
  ASSERT_TRUE(ConvertWithLibreOffice("docw-rows-text", {ours, theirs, lists}, "txt:Text (encoded):UTF8", scratch.Path));
  ASSERT_TRUE(ConvertWithLibreOffice("docw-rows-fodt", {ours, lists}, "fodt", scratch.Path));
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(Words(read(scratch.Path + "/ours-merged.txt")), Words(read(scratch.Path + "/theirs-merged.txt")));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/ours-merged.fodt",
                       "table|3|3", "merged"},
                      60, &report))
      << report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/ours-lists.fodt",
                       "list|Alpha bullet|1|\u2022", "list|Beta number|2|."},
                      60, &report))
      << report;
  const std::vector<std::string> listWords = Words(read(scratch.Path + "/ours-lists.txt"));
  // The bullet and the numbers are not in the document's text. They appear only if LibreOffice
  // understood the list and numbered the paragraphs itself.
  for (const char* w : {"\u2022", "1.", "2.", "Gamma"})
    EXPECT_NE(std::find(listWords.begin(), listWords.end(), w), listWords.end()) << w << ": " << read(scratch.Path + "/ours-lists.txt");
  if (HaveTool("antiword") || RunningUnderCI()) {
    std::string body;
    const bool ran = RunTool({"antiword", "-w", "0", ours}, 60, &body);
    if (body.find("too small") == std::string::npos) {
      EXPECT_TRUE(ran) << body;
      EXPECT_NE(body.find("Tall"), std::string::npos) << body;
    }
  }
}

// ---- Pictures: inline pictures in the Data stream, floating shapes with their anchors and the
// drawing group, rules, picture bullets, and what our reader and LibreOffice read of them.

namespace {

// An Office drawing record, and the records of a block with the children of containers
// (version 0xF) listed after their container, depth first.
struct TRec {
  size_t At;  // header offset in the block
  uint16_t VerInst, Type;
  uint32_t Length;
  uint16_t Instance() const { return VerInst >> 4; }
};
// A container is recognised by its low four bits being 0xF, and its children are read from the
// bytes right after its header. The end is the smaller of the parent's and the container's own, so
// a wrong length cannot lead out of the parent. The loop needs 8 bytes for a header and stops when
// fewer are left.
void ListRecords(const std::string& b, size_t at, size_t end, std::vector<TRec>& out, bool drawings = false) {
  while (at + 8 <= end) {
    // The drawing data: the drawing group, then each drawing after a byte of its own.
    if (drawings && !out.empty() && U16(b, at + 3) == 0xF002) ++at;
    TRec r{at, U16(b, at), U16(b, at + 2), U32(b, at + 4)};
    out.push_back(r);
    // The inner call leaves out the drawings flag, since the extra byte before a drawing exists
    // only at the outermost level.
    if ((r.VerInst & 0xF) == 0xF) ListRecords(b, at + 8, std::min(end, at + 8 + r.Length), out);
    at += 8 + r.Length;
  }
}
std::vector<TRec> RecordsOfType(const std::vector<TRec>& all, uint16_t type) {
  std::vector<TRec> out;
  for (const TRec& r : all)
    if (r.Type == type) out.push_back(r);
  return out;
}

// The pointers belong to the document and are valid only as long as it lives. Deleted shapes are
// skipped, so the count is that of the shapes still in use.
std::vector<TShape*> ShapesOf(TDoc& doc) {
  std::vector<TShape*> out;
  for (int32_t i = 0; doc.Graphics && i < doc.Graphics->Count; ++i)
    if (TShape* s = doc.Graphics->Get<TShape>(i); s && !s->IsDeleted()) out.push_back(s);
  return out;
}

// ReadStream is not a const method although it is used here only to read, hence the cast.
std::string DataOf(const TWritten& f) {
  std::string data;
  const_cast<TCompoundFile&>(f.File).ReadStream(u"Data", data);
  return data;
}

// The number must be the same in both braces and unique within the document, since it ties the
// field's end to its beginning.
std::string FloatingShape(int n, const std::string& options) {
  return "{field< #" + std::to_string(n) + " kind 7 shape " + options + "}{field> #" + std::to_string(n) + " kind 7}";
}

}  // namespace

// Inline pictures become the character 0x01, whose run holds an offset into the Data stream. There
// lie a fixed header with size and scale, and then drawing records with the picture's own bytes.
TEST(WordWriterPictures, InlinePicturesAndRules) {
  const struct {
    const char* Name;
    const char* Shape;
    int32_t Width, Height;  // natural size set after the build (0: the picture's)
    uint16_t BlipType, BlipRecord, BlipInstance;
    int32_t GoalX, GoalY, Mx, My;
  } cases[] = {
      {"a PNG", "png 40x20", 0, 0, 6, 0xF01E, 0x6E0, 600, 300, 1000, 1000},
      {"a JPEG at half size", "jpeg 40x20 scale=50,25", 0, 0, 5, 0xF01D, 0x46A, 600, 300, 500, 250},
      {"an oversized picture", "png 40x20", 40000, 20000, 6, 0xF01E, 0x6E0, 31680, 15840, 1263, 1263},
      {"a rule", "rule props=917:45", 0, 0, 0, 0, 0, 0, 45, 1000, 1000},
      {"a rule without a height of its own", "rule props=917:1", 0, 0, 0, 0, 0, 0, 30, 1000, 1000},
      {"a rule marked by its flag alone", "rule", 0, 0, 0, 0, 0, 0, 30, 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDoc> doc = BuildPars({std::string("\"p\"{shape ") + c.Shape + "}\"q\"", R"("after")"});
    std::vector<TShape*> shapes = ShapesOf(*doc);
    ASSERT_EQ(shapes.size(), 1u);
    TShape& shape = *shapes[0];
    // Sets a natural size of 40000 x 20000 twips. The file's width stops at 31680, so both sides
    // shrink in proportion to 31680 x 15840 and the scale makes up for it: 40000 / 31680 is 1263
    // thousandths.
    if (c.Width) {
      shape.Props.NaturalWidth = c.Width;
      shape.Props.NaturalHeight = c.Height;
    }
    const bool rule = c.BlipType == 0;
    const std::string picture = rule ? std::string() : shape.Picture->ReadData();
    const std::string bytes = SaveDoc(*doc);
    ASSERT_FALSE(bytes.empty());
    TWritten f(bytes);
    EXPECT_EQ(TextOf(f), "p\x01q\rafter\r");
    EXPECT_TRUE(U16(f.Main, 0x0A) & 0x08) << "fHasPic";
    EXPECT_EQ(f.Fib(0x22E), 0u) << "no drawing data";
    // The picture character's run points into Data.
    uint32_t location = 0xFFFFFFFF;
    for (const TRun& run : RunsOf(f, false))
      if (run.Start == 0x601 && run.End == 0x602) {
        EXPECT_TRUE(Holds(run.Grpprl, "55 08 01")) << Hex(run.Grpprl);
        const size_t at = Hex(run.Grpprl).find("03 6A ");
        ASSERT_NE(at, std::string::npos) << Hex(run.Grpprl);
        location = U32(run.Grpprl, at / 3 + 2);
      }
    const std::string data = DataOf(f);
    ASSERT_LT(location, data.size());
    // One record: its size first, then the PICF.
    EXPECT_EQ(U32(data, location), data.size() - location);
    EXPECT_EQ(U16(data, location + 4), 0x44);
    EXPECT_EQ(U16(data, location + 6), 0x64);
    EXPECT_EQ(U16(data, location + 0x1C), c.GoalX);
    EXPECT_EQ(U16(data, location + 0x1E), c.GoalY);
    EXPECT_EQ(U16(data, location + 0x20), c.Mx);
    EXPECT_EQ(U16(data, location + 0x22), c.My);
    std::vector<TRec> records;
    // The fixed header is 0x44 = 68 bytes long, and the drawing records start right after it.
    ListRecords(data, location + 68, data.size(), records);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].Type, 0xF004);
    const std::vector<TRec> fsp = RecordsOfType(records, 0xF00A), anchor = RecordsOfType(records, 0xF010),
                            blips = RecordsOfType(records, 0xF007);
    ASSERT_EQ(fsp.size(), 1u);
    EXPECT_EQ(fsp[0].Instance(), rule ? 1 : 0x4B);
    ASSERT_EQ(anchor.size(), 1u);
    EXPECT_EQ(U32(data, anchor[0].At + 8), rule ? 0x80000000u : 0u);
    if (rule) {
      EXPECT_TRUE(blips.empty());
      EXPECT_EQ(RecordsOfType(records, 0xF122).size(), 1u);
    } else {
      ASSERT_EQ(blips.size(), 1u);
      EXPECT_EQ(blips[0].Instance(), c.BlipType);
      // 36 bytes of the store entry, 8 of the picture record's header, 16 of identifier and 1 tag
      // byte make 61 on top of the picture. Without the store entry it is 25, and without the
      // record's header 17.
      EXPECT_EQ(blips[0].Length, picture.size() + 61);
      EXPECT_EQ(U32(data, blips[0].At + 8 + 20), picture.size() + 25);  // the FBSE's size
      // The blip record: its length covers the identifier, the tag byte and the picture.
      const size_t blip = blips[0].At + 8 + 36;
      EXPECT_EQ(U16(data, blip) >> 4, c.BlipInstance);
      EXPECT_EQ(U16(data, blip + 2), c.BlipRecord);
      EXPECT_EQ(U32(data, blip + 4), picture.size() + 17);
      EXPECT_EQ(data.substr(blip + 8, 17), std::string(17, '\0'));
      EXPECT_TRUE(data.substr(blip + 25) == picture) << "the picture's own bytes";
    }
    // Our reader reads it back.
    std::unique_ptr<TDoc> back = LoadBlock(bytes);
    ASSERT_TRUE(back);
    std::vector<TShape*> read = ShapesOf(*back);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0]->IsFloating());
    EXPECT_EQ(read[0]->IsHorizontalRule(), rule);
    if (!rule) {
      EXPECT_EQ(read[0]->Props.NaturalWidth, c.GoalX);
      EXPECT_EQ(read[0]->Props.NaturalHeight, c.GoalY);
      // The file has thousandths and the model whole percent, so 1263 comes back as 126.
      EXPECT_EQ(read[0]->Props.ScaleX, c.Mx / 10);
      EXPECT_EQ(read[0]->Props.ScaleY, c.My / 10);
      ASSERT_TRUE(read[0]->Picture);
      EXPECT_TRUE(read[0]->Picture->ReadData() == picture);
    }
  }
}

// A floating shape leaves the character 0x08 in the text. Its position and wrapping are in an
// anchor table, its records in the drawing group, and its picture in WordDocument.
TEST(WordWriterPictures, FloatingShapesAndTheDrawingGroup) {
  const std::string page = "page=12240x15840 margins=1440,1440,1440,1440 columns=1";
  {
    SCOPED_TRACE("one floating picture in the body");
    std::unique_ptr<TDoc> doc =
        BuildPars({"\"a\"" + FloatingShape(0, "png 40x20 wrap=2 z=0 rect=100,200,700,500") + "\"b\"", R"("after")"});
    const std::string picture = ShapesOf(*doc)[0]->Picture->ReadData();
    const std::string bytes = SaveDoc(*doc);
    TWritten f(bytes);
    EXPECT_EQ(TextOf(f), std::string("a\x08") + "b\rafter\r");
    const std::string spa = f.Part(0x1DA);
    // Two character positions of 4 bytes and one 26-byte anchor. The anchor starts with the
    // shape's id, followed by the rectangle as left, top, right and bottom.
    ASSERT_EQ(spa.size(), 8u + 26);
    EXPECT_EQ(Cps(spa, 2), (std::vector<uint32_t>{1, U32(spa, 4)}));
    EXPECT_GE(U32(spa, 4), 9u);
    EXPECT_EQ(U32(spa, 8), 0x402u);
    EXPECT_EQ(U32(spa, 12), 100u);
    EXPECT_EQ(U32(spa, 16), 200u);
    EXPECT_EQ(U32(spa, 20), 700u);
    EXPECT_EQ(U32(spa, 24), 500u);
    EXPECT_EQ((U16(spa, 28) >> 5) & 0xF, 2);  // wrap type
    EXPECT_EQ(f.Fib(0x1E6), 0u) << "no header shapes";
    const std::string dgg = f.Part(0x22A);
    std::vector<TRec> records;
    ListRecords(dgg, 0, dgg.size(), records, true);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].Type, 0xF000);
    const std::vector<TRec> fdgg = RecordsOfType(records, 0xF006);
    ASSERT_EQ(fdgg.size(), 1u);
    EXPECT_EQ(Hex(dgg.substr(fdgg[0].At + 8, fdgg[0].Length)),
              "00 10 00 00 02 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00 03 00 00 00");
    // The picture went to WordDocument; its store entry points there.
    const std::vector<TRec> fbse = RecordsOfType(records, 0xF007);
    ASSERT_EQ(fbse.size(), 1u);
    // Only the 36 bytes of the entry itself: here the picture is not embedded as it is for inline
    // pictures, and the entry gives the place in WordDocument where it lies.
    EXPECT_EQ(fbse[0].Length, 36u);
    EXPECT_EQ(U32(dgg, fbse[0].At + 8 + 20), picture.size() + 25);
    EXPECT_EQ(U32(dgg, fbse[0].At + 8 + 24), 1u);  // cRef
    const uint32_t delay = U32(dgg, fbse[0].At + 8 + 28);
    EXPECT_EQ(U16(f.Main, delay + 2), 0xF01E);
    EXPECT_EQ(U32(f.Main, delay + 4), picture.size() + 17);
    EXPECT_TRUE(f.Main.substr(delay + 25, picture.size()) == picture);
    // The drawing: the byte 0, its last spid, the group, the shape and the background.
    EXPECT_EQ(dgg[records[0].At + 8 + records[0].Length], '\0');
    const std::vector<TRec> fdg = RecordsOfType(records, 0xF008);
    ASSERT_EQ(fdg.size(), 1u);
    EXPECT_EQ(fdg[0].Instance(), 1);
    // The drawing's last id sits 4 bytes into the record's data, after the 8-byte header. The ids
    // of the body's drawing start at 0x400, with the group, the background and then the shapes.
    EXPECT_EQ(U32(dgg, fdg[0].At + 12), 0x402u);
    std::vector<uint32_t> spids;
    for (const TRec& r : RecordsOfType(records, 0xF00A)) spids.push_back(U32(dgg, r.At + 8));
    EXPECT_EQ(spids, (std::vector<uint32_t>{0x400, 0x402, 0x401}));
    // Our reader places it again.
    std::unique_ptr<TDoc> back = LoadBlock(bytes);
    ASSERT_TRUE(back);
    std::vector<TShape*> read = ShapesOf(*back);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->Props.WrapType, 2);
    EXPECT_EQ(read[0]->Props.Rect.left, 100);
    EXPECT_EQ(read[0]->Props.Rect.bottom, 500);
    ASSERT_TRUE(read[0]->Picture);
    EXPECT_TRUE(read[0]->Picture->ReadData() == picture);
  }
  {
    SCOPED_TRACE("a floating picture in a header and one in the body");
    std::unique_ptr<TDoc> doc = BuildDoc("section 0 " + page + " slots=-,#0,-,-,-,-\n" +
                                         "par 0 \"body\"" + FloatingShape(1, "jpeg 20x20 wrap=3 rect=0,0,300,300") +
                                         "{containerbreak}\n"
                                         "par 1 story=3 {field< #0 kind 5}\"Head\"" +
                                         FloatingShape(2, "png 10x10 wrap=3 rect=0,0,150,150") +
                                         "{containerbreak}{field> #0 kind 5}\n");
    const std::string bytes = SaveDoc(*doc);
    TWritten f(bytes);
    const std::string hdr = f.Part(0x1E2), mom = f.Part(0x1DA);
    ASSERT_EQ(hdr.size(), 8u + 26);
    ASSERT_EQ(mom.size(), 8u + 26);
    // The four letters of the header's text come before the shape, and the body's characters are
    // not counted.
    EXPECT_EQ(U32(hdr, 0), 4u) << "counted from the header story";
    // The headers have a drawing of their own with ids from 0x800. Its first shape is 0x801, one
    // less than in the body, where the background takes the id after the group.
    EXPECT_EQ(U32(hdr, 8), 0x801u);
    EXPECT_EQ(U32(mom, 8), 0x402u);
    const std::string dgg = f.Part(0x22A);
    std::vector<TRec> records;
    ListRecords(dgg, 0, dgg.size(), records, true);
    const std::vector<TRec> fdgg = RecordsOfType(records, 0xF006);
    ASSERT_EQ(fdgg.size(), 1u);
    EXPECT_EQ(Hex(dgg.substr(fdgg[0].At + 8, fdgg[0].Length)),
              "00 10 00 00 03 00 00 00 04 00 00 00 02 00 00 00 02 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00");
    // Two drawings, the header's after the byte 1.
    std::vector<TRec> drawings = RecordsOfType(records, 0xF002);
    ASSERT_EQ(drawings.size(), 2u);
    EXPECT_EQ(dgg[drawings[1].At - 1], '\1');
    std::unique_ptr<TDoc> back = LoadBlock(bytes);
    ASSERT_TRUE(back);
    std::vector<TShape*> read = ShapesOf(*back);
    ASSERT_EQ(read.size(), 2u);
    int floating = 0, inHeader = 0;
    for (TShape* s : read) {
      // Adds up the true answers. Layer 3 is the header story, so one of the two shapes must have
      // come back into it.
      floating += s->IsFloating();
      inHeader += s->Layer == 3;
    }
    EXPECT_EQ(floating, 2);
    EXPECT_EQ(inHeader, 1);
  }
  {
    SCOPED_TRACE("more floating shapes than a drawing holds");
    std::string text = "\"many\"";
    // A drawing has the 1024 ids from 0x400 to 0x7FF. The group and the background take two, which
    // leaves 1022 shapes. The remaining 78 of 1100 are written as inline pictures, so none is lost
    // when the file is read again.
    for (int i = 0; i < 1100; ++i) text += FloatingShape(i, "png 2x2 wrap=2 rect=0,0,30,30");
    std::unique_ptr<TDoc> doc = BuildPars({text});
    const std::string bytes = SaveDoc(*doc);
    TWritten f(bytes);
    const std::string body = TextOf(f);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\x08'), 1022);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\x01'), 78);
    EXPECT_EQ(f.Part(0x1DA).size(), 4u * 1023 + 26 * 1022);
    std::vector<uint32_t> spids;
    const std::string dgg = f.Part(0x22A);
    std::vector<TRec> records;
    ListRecords(dgg, 0, dgg.size(), records, true);
    for (const TRec& r : RecordsOfType(records, 0xF00A)) spids.push_back(U32(dgg, r.At + 8));
    EXPECT_EQ(*std::max_element(spids.begin(), spids.end()), 0x7FFu) << "no id of the headers' drawing";
    std::unique_ptr<TDoc> back = LoadBlock(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(ShapesOf(*back).size(), 1100u);
  }
}

// Bullet pictures have no place in the text, so the writer adds them as hidden characters before
// the last paragraph mark and marks them with a bookmark. The document itself must be unchanged
// after the save.
TEST(WordWriterPictures, PictureBulletsGoInsideTheirBookmark) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "list 0 single=0 id=0\n"
      "level 0 style=23 text=\"\u2022\" picture png 16x16 par{FirstIndent=-360 LeftIndent=720}\n"
      "level 1 style=23 text=\"o\" picture png 12x12 par{FirstIndent=-360 LeftIndent=1440}\n"
      "par 0 format{List=#0 ListLevel=0} \"one\"{containerbreak}\n"
      "par 1 format{List=#0 ListLevel=1} \"two\"{containerbreak}\n");
  const std::string before = DumpDocument(*doc);
  const std::string bytes = SaveDoc(*doc);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(DumpDocument(*doc), before);
  TWritten f(bytes);
  EXPECT_EQ(TextOf(f), "one\rtwo\x01\x01\r");
  const std::string names = f.Part(kFibSttbfBkmk);
  std::string name;
  // Skips the 6-byte header and the length word, and takes the low byte of each character, which
  // is enough for a name in ASCII.
  for (size_t i = 8; i + 1 < names.size(); i += 2) name += static_cast<char>(names[i]);
  EXPECT_EQ(name, "_PictureBullets");
  const std::string starts = f.Part(kFibPlcfBkf), ends = f.Part(kFibPlcfBkl);
  // The two paragraphs have 4 and 3 characters before the pictures, so the bookmark covers 7 to 9.
  EXPECT_EQ(U32(starts, 0), 7u);
  EXPECT_EQ(U32(ends, 0), 9u);
  // Both pictures are hidden; the levels name them by index.
  int hidden = 0;
  for (const TRun& run : RunsOf(f, false))
    if (run.End - run.Start == 1 && Holds(run.Grpprl, "03 6A")) hidden += Holds(run.Grpprl, "3C 08 01");
  EXPECT_EQ(hidden, 2);
  const std::string lst = f.Part(0x2E2);
  // Looks for the second level's picture, index 1. Index 0 would prove nothing, because a level
  // without a picture has 0 there as well.
  EXPECT_NE(Hex(lst).find("87 68 01 00 00 00 88 48 01 00"), std::string::npos);
  std::unique_ptr<TDoc> back = LoadBlock(bytes);
  ASSERT_TRUE(back);
}

TEST(WordWriterPictures, AMissingPictureFileFailsTheSaveAndKeepsTheOldFile) {
  TScratch scratch;
  // One inline and one floating picture, because their bytes are copied at different places: the
  // first into Data and the second into WordDocument.
  for (const char* text : {R"("p"{shape png 8x8})", "\"p\"{field< #0 kind 7 shape png 8x8 wrap=2 rect=0,0,120,120}{field> #0 kind 7}"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<TDoc> doc = BuildPars({text, R"("after")"});
    TDocGraphic& picture = *ShapesOf(*doc)[0]->Picture;
    ::close(picture.FileHandle);
    // With the handle gone the writer has to open the picture's file again, and that fails. This
    // is the way a picture that can no longer be read is brought about.
    picture.FileHandle = -1;
    const std::string path = scratch.Put("old.doc", "old");
    doc->FileName = Utf8ToWide(path);
    std::vector<std::string> shown;
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
      shown.push_back(text);
      return static_cast<int>(mrOk);
    });
    TDocSavingOptions o;
    o.Format = dfDoc;
    doc->SetRangeToMainPart(o.Range);
    bool failed = false;
    try {
      failed = doc->WriteFile(o);
    } catch (const std::exception&) {
      // A returned failure and an exception are both accepted. What matters is that the old file
      // keeps its content and that the user sees exactly one message, which names the picture's
      // file.
      failed = true;
    }
    SetMessageDlgHook(nullptr);
    EXPECT_TRUE(failed);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Cannot open file"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find(WideToUtf8(picture.FileName)), std::string::npos) << shown[0];
  }
}

// LibreOffice opens our .doc with an inline PNG and SVG, a floating JPEG, a rule and a picture in
// the header: its text has our words, its .fodt the pictures (the header's in the header), its
// PDF each picture at its pixel size.
TEST(WordWriterEndToEnd, PicturesAsLibreOfficeReadsThem) {
  REQUIRE_TOOL("soffice");
  TScratch scratch;
  const std::string page = "page=12240x15840 margins=1440,1440,1440,1440 columns=1";
  std::unique_ptr<TDoc> doc = BuildDoc("section 0 " + page + " slots=-,#0,-,-,-,-\n" +
                                       "par 0 \"Inline picture \"{shape png 40x20}\" here\"{containerbreak}\n"
                                       "par 1 \"Floating picture\"" +
                                       FloatingShape(1, "jpeg 30x30 wrap=2 rect=0,0,450,450") + "{containerbreak}\n" +
                                       "par 2 \"Vector picture \"{shape svg 24x12}{containerbreak}\n"
                                       "par 3 {shape rule props=917:30}{containerbreak}\n"
                                       "par 4 \"Closing words\"{containerbreak}\n"
                                       "par 5 story=3 {field< #0 kind 5}\"Header words \"{shape png 16x8}"
                                       "{containerbreak}{field> #0 kind 5}\n");
  const std::string ours = scratch.Put("pictures.doc", SaveDoc(*doc));
  // A failed save would have put an empty file here, and LibreOffice's result would then say
  // nothing about the pictures.
  ASSERT_GT(std::filesystem::file_size(ours), 0u);
  ASSERT_TRUE(ConvertWithLibreOffice("docw-pictures-fodt", {ours}, "fodt", scratch.Path));
  ASSERT_TRUE(ConvertWithLibreOffice("docw-pictures-text", {ours}, "txt:Text (encoded):UTF8", scratch.Path));
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string text = read(scratch.Path + "/pictures.txt");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const std::vector<std::string> words = Words(text);
  for (const char* w : {"Inline", "here", "Floating", "Vector", "Closing", "words"})
    EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w << ": " << text;
  const std::string fodt = read(scratch.Path + "/pictures.fodt");
  // Counts the places where the text starts within the given part of the file. The limits allow a
  // search inside the header element alone.
  auto count = [&](const std::string& what, size_t from = 0, size_t to = std::string::npos) {
    size_t n = 0;
    for (size_t at = fodt.find(what, from); at != std::string::npos && at < to; at = fodt.find(what, at + 1)) ++n;
    return n;
  };
  // Four pictures with their data: the PNG, the JPEG, the SVG's rendering and the header's.
  EXPECT_GE(count("<draw:image"), 4u) << fodt.substr(0, 4000);
  EXPECT_GE(count("<office:binary-data>"), 4u);
  const size_t header = fodt.find("<style:header>");
  ASSERT_NE(header, std::string::npos);
  EXPECT_GE(count("<draw:image", header, fodt.find("</style:header>", header)), 1u) << "the header's picture";
  // The floating picture is anchored to its paragraph, not placed as a character.
  EXPECT_NE(fodt.find("text:anchor-type=\"paragraph\""), std::string::npos);
  if (HaveTool("pdfimages") || RunningUnderCI()) {
    ASSERT_TRUE(ConvertWithLibreOffice("docw-pictures-pdf", {ours}, "pdf", scratch.Path));
    std::string list;
    ASSERT_TRUE(RunTool({"pdfimages", "-list", scratch.Path + "/pictures.pdf"}, 60, &list));
    std::multiset<std::pair<int32_t, int32_t>> sizes;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string page, num, type;
      int32_t w = 0, h = 0;
      // The list's heading lines have no numbers in the size columns, so reading them fails and
      // they are skipped. Masks are accepted as well as images, since a transparent picture is
      // listed as both.
      if (fields >> page >> num >> type >> w >> h && (type == "image" || type == "smask")) sizes.insert({w, h});
    }
    // The vector picture is left out because its pixel size depends on how it was rendered.
    for (const auto& size : {std::pair{40, 20}, std::pair{30, 30}, std::pair{16, 8}})
      EXPECT_TRUE(sizes.count(size)) << size.first << "x" << size.second << "\n" << list;
  }
}

// A round trip over the .doc fixtures (LibreOffice's, with a drawing among them): read, written by
// us and read again gives the same paragraphs and the same pictures with the same bytes. (Style
// and list details our reader fills in differently on the second reading are left to the text
// and property tests.)
TEST(WordWriterEndToEnd, FixturesRoundTripWithTheirPictures) {
  for (const auto& entry : std::filesystem::directory_iterator(ZEX_TEST_DATA "/files/seeds/doc")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::unique_ptr<TDoc> first = LoadBlock(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(first);
    const std::string bytes = SaveDoc(*first);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<TDoc> second = LoadBlock(bytes);
    ASSERT_TRUE(second);
    // The body's paragraphs.
    ASSERT_EQ(second->StoryCounts[0], first->StoryCounts[0]);
    for (int32_t p = 0; p < first->StoryCounts[0]; ++p) EXPECT_EQ(second->Par(p)->Length, first->Par(p)->Length) << p;
    const std::vector<TShape*> a = ShapesOf(*first), b = ShapesOf(*second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(a[i]->Picture && b[i]->Picture);
      EXPECT_EQ(b[i]->Props.WrapType, a[i]->Props.WrapType);
      EXPECT_EQ(b[i]->Props.Rect.left, a[i]->Props.Rect.left);
      EXPECT_EQ(b[i]->Props.Rect.bottom, a[i]->Props.Rect.bottom);
      EXPECT_EQ(b[i]->ScaledWidth(), a[i]->ScaledWidth());
      // The stored bytes are compared for PNG and JPEG only; for pictures of other kinds the test
      // is limited to size, place and wrapping.
      if (a[i]->Picture->Kind == pkPNG || a[i]->Picture->Kind == pkJPEG) {
        EXPECT_TRUE(b[i]->Picture->ReadData() == a[i]->Picture->ReadData());
      }
    }
  }
}

// ---- Tables of 1 to 63 cells, vertically merged cells and cells of several paragraphs, saved by
// our writer and compared cell by cell with what our reader reads back, with LibreOffice's reading
// and with the words our text writer gives.

namespace {

// A word that names its place: table t, row r, cell c, paragraph p, word w.
std::string PlaceWord(int t, int r, int c, int p, int w) {
  return "t" + std::to_string(t) + "r" + std::to_string(r) + "c" + std::to_string(c) + "p" + std::to_string(p) + "w" +
         std::to_string(w);
}

// Tables of 1 to 63 cells between body paragraphs, three rows each: every fourth has its first
// cell merged down the rows, every third has cells of two paragraphs.
std::string TablesDump() {
  std::string dump;
  int index = 0;
  // Numbers the paragraphs itself, so the lines can be added in any branch without a gap in the
  // numbering.
  auto par = [&](const std::string& text) { dump += "par " + std::to_string(index++) + " " + text + "\n"; };
  for (int t = 1; t <= 63; ++t) {
    par("\"Before table " + std::to_string(t) + " body text\"{containerbreak}");
    // The width is divided in whole twips and the edges are multiples of it, so the last edge may
    // fall a little short of 9360: 63 cells of 148 end at 9324.
    const int width = 9360 / t;
    std::string edges;
    for (int c = 0; c < t; ++c) edges += (c ? "," : "") + std::to_string(width * (c + 1));
    const bool merged = t % 4 == 0 && t > 1;
    const bool twoPars = t % 3 == 0;
    for (int r = 0; r < 3; ++r) {
      std::string merge;
      // Only the first column is merged: 1 starts the merge in the first row and 2 continues it in
      // the two rows below. For t = 4 the lists are 1,0,0,0 and 2,0,0,0.
      for (int c = 0; c < t; ++c) merge += std::string(c ? "," : "") + (merged && c == 0 ? (r == 0 ? "1" : "2") : "0");
      for (int c = 0; c < t; ++c) {
        // A covered cell still needs its cell mark, or the row would have one cell fewer than it
        // has edges.
        if (merged && c == 0 && r > 0) {
          par("{cell}");
          continue;
        }
        // A paragraph that ends with an ordinary break must say that it is in the table, since no
        // cell mark shows it. Every second cell gets one, so cells with one and two paragraphs
        // stand side by side.
        if (twoPars && c % 2 == 0)
          par("format{InTable=1} \"" + PlaceWord(t, r, c, 0, 0) + " " + PlaceWord(t, r, c, 0, 1) + "\"{containerbreak}");
        par("\"" + PlaceWord(t, r, c, 1, 0) + " " + PlaceWord(t, r, c, 1, 1) + "\"{cell}");
      }
      par("{row left=0 edges=" + edges + (merged ? " merge=" + merge : "") + "}");
    }
  }
  par("\"The end\"{containerbreak}");
  return dump;
}

// The tables of a document as fodt_cells.py prints LibreOffice's: a line per table, row and cell
// (its words), "covered" for a cell merged into the one above.
std::string ModelCells(TDoc& doc) {
  std::string out;
  std::string cell;
  const int32_t body = std::min(doc.StoryCounts[0], doc.ParCount());
  for (int32_t p = 0; p < body; ++p) {
    TPar& par = *doc.Par(p);
    // A paragraph counts as part of a table in three ways: as a row end, by ending a cell, or by
    // its attribute when it is an earlier paragraph of a cell.
    const bool rowEnd = doc.IsRowEndPar(p);
    const bool inTable = rowEnd || doc.EndsCell(p) || ParAttr(par, TParFormat::InTable, 0) != 0;
    if (!inTable) continue;
    if (p == doc.GetTableFirstPar(p)) out += "table\n";
    if (p == doc.GetRowFirstPar(p)) out += "row\n";
    if (rowEnd) continue;
    std::string text;
    {
      TPlainText t(par);
      // The length includes the paragraph's mark, which is not part of the words. The maximum
      // keeps a length of 0 from turning into a huge size.
      text = WideToUtf8(WideString(t.Text, static_cast<size_t>(std::max(0, par.Length - 1))));
    }
    // Words are gathered over all paragraphs of a cell and written out only when the cell ends, so
    // a cell of two paragraphs gives one line.
    for (const std::string& w : Words(text)) cell += " " + w;
    if (!doc.EndsCell(p)) continue;
    out += doc.IsMergedCellContinuation(p) ? std::string("covered") : "cell" + cell;
    out += "\n";
    cell.clear();
  }
  return out;
}

// LibreOffice's UTF-8 text without the byte-order mark it begins with.
std::string WithoutMark(std::string text) {
  // Comparing the first three bytes is also fine for a shorter text, which then simply does not
  // match.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

}  // namespace

TEST(WordWriterEndToEnd, LibreOfficeReadsEveryCellOfOurTables) {
  REQUIRE_TOOL("soffice");
  TScratch scratch;
  std::unique_ptr<TDoc> doc = BuildDoc(TablesDump());
  // Taken from the built document and not from a file, so our reader and LibreOffice are both
  // measured against what was meant, and an error they share cannot hide.
  const std::string expected = ModelCells(*doc);
  const std::string bytes = SaveDoc(*doc);
  ASSERT_FALSE(bytes.empty());
  const std::string ours = scratch.Put("tables.doc", bytes);

  // Our reader reads back the cells we wrote.
  std::unique_ptr<TDoc> back = LoadBlock(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(ModelCells(*back), expected);

  ASSERT_TRUE(ConvertWithLibreOffice("doctables-fodt", {ours}, "fodt", scratch.Path));
  ASSERT_TRUE(ConvertWithLibreOffice("doctables-text", {ours}, "txt:Text (encoded):UTF8", scratch.Path));
  std::string theirs;
  ASSERT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/formats/fodt_cells.py", scratch.Path + "/tables.fodt"}, 60, &theirs))
      << theirs;
  // The script prints the same lines as ModelCells, so one comparison covers the number of tables,
  // rows and cells, the merged cells and each cell's words. A change to the format of either must
  // be made in both.
  EXPECT_EQ(theirs, expected);

  // LibreOffice's text has the words of our text writer, in the same order.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string out;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", ours, scratch.Path + "/ours.txt", "--to", "txt", "--encoding", "0"}, 120,
                      &out))
      << out;
  EXPECT_EQ(Words(WithoutMark(read(scratch.Path + "/tables.txt"))), Words(read(scratch.Path + "/ours.txt")));
}
