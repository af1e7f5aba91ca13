// Drop caps: which paragraphs get one, keeping one through an edit at the paragraph start,
// removing one an edit made invalid, and the size search checked against glyph boxes measured
// independently from the font files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Fonts.h"
#include "foundation/Units.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/TableOpsSupport.h"

namespace {

std::unique_ptr<TDoc> OnePar(const char* text) {
  return BuildDoc(std::string("par 0 \"") + text + "\"{containerbreak}\npar 1 \"next\"{containerbreak}\n", true);
}

void ApplyAtCaret(TDoc& doc, int32_t par, uint8_t lines = 3) {
  PlaceCaret(doc, par, 0);
  TDropCapOptions options;
  options.Lines = lines;
  doc.DoOperation3(okFormatDropCaps, 0, 1, Arg(&options));
}

int32_t CapLength(TDoc& doc, int32_t par) {
  TField* cap = doc.GetParDropCap(par);
  TTextRange r;
  if (!cap || !doc.CopyFieldRange(cap, r)) return 0;
  return r.End.Pos.Offset;
}

void Replace(TDoc& doc, TTextPos s, TTextPos e, const char16_t* text) {
  WideString t = text;
  doc.DoOperation4(okReplaceRangeText, Arg(&s), Arg(&e), 0, Arg(&t));
}

}  // namespace

TEST(DropCaps, WhichParagraphsGetOne) {
  auto doc = OnePar(" leading space");
  const int32_t history = doc->History->Count;
  ApplyAtCaret(*doc, 0);
  EXPECT_EQ(doc->GetParDropCap(0), nullptr);
  EXPECT_EQ(doc->History->Count, history);

  auto ok = OnePar("Hello world");
  ApplyAtCaret(*ok, 0, 2);
  TField* cap = ok->GetParDropCap(0);
  ASSERT_NE(cap, nullptr);
  ASSERT_TRUE(cap->DropCap);
  EXPECT_EQ(cap->DropCap->Lines, 2);
  EXPECT_LT(cap->DropCap->Raise, 0);
  EXPECT_EQ(CapLength(*ok, 0), 1);
  EXPECT_GT(CharFormatOf(*ok, 0, 0).Size, CharFormatOf(*ok, 0, 1).Size);
  ok->Undo(true);
  EXPECT_EQ(ok->GetParDropCap(0), nullptr);
  ok->Redo();
  EXPECT_NE(ok->GetParDropCap(0), nullptr);
  // Removing it gives the capital the format of the text after it.
  ok->DoOperation3(okFormatDropCaps, 0, 0, 0);
  EXPECT_EQ(ok->GetParDropCap(0), nullptr);
  EXPECT_EQ(CharFormatOf(*ok, 0, 0).Size, CharFormatOf(*ok, 0, 1).Size);
}

TEST(DropCaps, EditsKeepOrRemoveIt) {
  // Replacing the capital keeps the drop cap, with its record, over the new one.
  auto doc = OnePar("Hello world");
  ApplyAtCaret(*doc, 0);
  const TDropCap record = *doc->GetParDropCap(0)->DropCap;
  const int32_t size = CharFormatOf(*doc, 0, 0).Size;
  Replace(*doc, TTextPos{0, 0}, TTextPos{0, 1}, u"J");
  EXPECT_EQ(ParPlain(*doc, 0), "Jello world");
  ASSERT_NE(doc->GetParDropCap(0), nullptr);
  EXPECT_EQ(*doc->GetParDropCap(0)->DropCap, record);
  EXPECT_EQ(CapLength(*doc, 0), 1);
  EXPECT_EQ(CharFormatOf(*doc, 0, 0).Size, size);
  EXPECT_EQ(doc->DropCapEdit, nullptr);

  // A drop cap that would cover the whole paragraph goes with the next edit.
  auto two = OnePar("Ab");
  ApplyAtCaret(*two, 0);
  ASSERT_NE(two->GetParDropCap(0), nullptr);
  Replace(*two, TTextPos{0, 1}, TTextPos{0, 2}, u"");
  EXPECT_EQ(ParPlain(*two, 0), "A");
  EXPECT_EQ(two->GetParDropCap(0), nullptr);
}

// The size search on real fonts: the capital's black box at the size found stays below the
// target, and one half-point more reaches it. The boxes are measured again from the font files
// by fontTools, in one Python process.
TEST(DropCaps, SizeSearchMatchesIndependentBoxes) {
  const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0) {
    if (ci) FAIL() << "python3-fonttools is missing";
    GTEST_SKIP() << "python3-fonttools is missing";
  }
  struct Request {
    std::string font, path;
    int lines;
    TDropCapSize found;
  };
  std::vector<Request> requests;
  for (const char* face : {"Liberation Serif", "DejaVu Serif"}) {
    for (int lines : {2, 3, 4}) {
      TCharFormat f = DefaultCharFormat;
      f.Font = FontHandle(FindInstalledFont(Utf8ToWide(face), 0));
      f.Size = 24;
      f.Bold = 0;
      f.Italic = 0;
      TLogFont log;
      log.FaceName = Utf8ToWide(face);
      log.Height = HalfPointsToFontHeight(16 * 24);
      std::string path = GetFont(log)->FilePath();
      ASSERT_NE(WideToUtf8(GetFont(log)->FamilyName()).find(face), std::string::npos) << face << " is not installed";
      TDropCapSize s = MeasureDropCap({f}, 240, true, lines, f, u"H");
      ASSERT_TRUE(s.Found) << face << " " << lines;
      requests.push_back({face, path, lines, s});
    }
  }
  // Heights of the "H" black box at the size found and one half-point more.
  std::string script = "/tmp/zex-dropcap-boxes.py";
  {
    std::ofstream out(script);
    out << "import sys\nfrom fontTools.ttLib import TTFont\n"
           "for line in sys.stdin:\n"
           "    path, em1, em2 = line.split('\\t')\n"
           "    f = TTFont(path)\n"
           "    g = f.getGlyphSet()\n"
           "    name = f.getBestCmap()[ord('H')]\n"
           "    glyf = f['glyf'][name]\n"
           "    upm = f['head'].unitsPerEm\n"
           "    h = glyf.yMax - glyf.yMin\n"
           "    print(h * float(em1) / upm, h * float(em2) / upm)\n";
  }
  std::string input;
  for (const Request& r : requests) {
    input += r.path + "\t" + std::to_string(-HalfPointsToFontHeight(16 * r.found.Size)) + "\t" +
             std::to_string(-HalfPointsToFontHeight(16 * (r.found.Size + 1))) + "\n";
  }
  std::string inputFile = "/tmp/zex-dropcap-boxes.txt";
  std::ofstream(inputFile) << input;
  FILE* p = popen(("/usr/bin/python3 " + script + " < " + inputFile).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) output += buf;
  ASSERT_EQ(pclose(p), 0) << output;
  std::istringstream lines(output);
  for (const Request& r : requests) {
    double at = 0, next = 0;
    ASSERT_TRUE(lines >> at >> next) << output;
    // One pixel of the 16-times font either way for the rounding of the box.
    EXPECT_LT(at, r.found.Target + 1.0) << r.font << " " << r.lines;
    EXPECT_GE(next, r.found.Target - 1.0) << r.font << " " << r.lines;
    EXPECT_NEAR(r.found.A + r.found.B, at, 1.5) << r.font << " " << r.lines;
  }
}

TEST(DropCaps, BuiltOnesKeepTheirRecords) {
  // Drop caps made by the builder, with their records, survive an edit after the capital.
  const char* capped = R"({field< #0 kind 8 dropcap=1,2,0,-100}"A"{field> #0 kind 8 dropcap=1,2,0,-100}"bc")";
  struct Case {
    const char* name;
    std::string dump;
    int32_t par;
    bool kept;
  } cases[] = {
      {"body", std::string("par 0 ") + capped + "{containerbreak}\npar 1 \"x\"{containerbreak}\n", 0, true},
      {"last paragraph", std::string("par 0 ") + capped + "{containerbreak}\n", 0, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TDoc> doc;
    try {
      doc = BuildDoc(c.dump, true);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what() << "\n" << c.dump;
      continue;
    }
    ASSERT_NE(doc->GetParDropCap(c.par), nullptr) << c.name;
    EXPECT_EQ(doc->GetParDropCap(c.par)->DropCap->Raise, -100) << c.name;
    EXPECT_NE(DumpDocument(*doc).find("dropcap=1,2,0,-100"), std::string::npos) << c.name;
    Replace(*doc, TTextPos{c.par, 2}, TTextPos{c.par, 3}, u"d");
    EXPECT_EQ(doc->GetParDropCap(c.par) != nullptr, c.kept) << c.name;
  }
}
