// Loads whose size a file controls (SHAPE fields, styles, based-on chains, notes, fonts, lists,
// paragraphs with tab stops of their own), and the writing of long based-on chains, cost in
// proportion to their input: the work counters of the steps that once grew with the square of the
// count grow about as the count does. Work is counted, never timed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "fuzz/LargeInputs.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"
#include "tests/files/rtf/RtfTestSupport.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"

namespace {

// Steps that happen a fixed number of times per load, or a number that grows as the count does.
enum TGrowth { kFixed, kLinear };

struct TScalingCase {
  TLargeRtf Kind;
  TWork Counter;
  TGrowth Growth;
};

// The counted work of loading the input with count items.
uint64_t WorkOfLoad(TLargeRtf kind, TWork counter, int count, int salt) {
  std::string rtf = LargeRtf(kind, count);
  if (kind == TLargeRtf::Fonts) {
    // Names no earlier load registered (the font registry lives for the whole run).
    for (size_t at = rtf.find(" Face"); at != std::string::npos; at = rtf.find(" Face", at + 1))
      rtf.insert(at + 5, "Z" + std::to_string(salt) + "_");
  }
  if (kind == TLargeRtf::TabStops) {
    // Stops no earlier load interned (the tab tables live for the whole run too).
    const std::string right = "\\tqr\\tx26000", salted = "\\tqr\\tx" + std::to_string(26000 + 10 * salt);
    for (size_t at = rtf.find(right); at != std::string::npos; at = rtf.find(right, at + 1)) rtf.replace(at, right.size(), salted);
  }
  const uint64_t before = WorkDone(counter);
  std::unique_ptr<TDoc> doc = LoadRtf(rtf);
  EXPECT_NE(doc, nullptr);
  return WorkDone(counter) - before;
}

TEST(LoadScaling, WorkGrowsWithTheCount) {
  const TScalingCase cases[] = {
      {TLargeRtf::ShapeFields, TWork::FieldIndexRebuilds, kFixed},
      {TLargeRtf::Styles, TWork::StyleNameSteps, kLinear},
      {TLargeRtf::BasedOnChain, TWork::StyleChainSteps, kLinear},
      {TLargeRtf::Footnotes, TWork::ParWalkSteps, kLinear},
      {TLargeRtf::Fonts, TWork::SortedInsertMoves, kFixed},
      {TLargeRtf::Lists, TWork::ListLookupSteps, kLinear},
      {TLargeRtf::TabStops, TWork::TabTableSteps, kLinear},
  };
  constexpr int kSmall = 100, kLarge = 800;
  int salt = 0;
  for (const TScalingCase& c : cases) {
    const uint64_t small = WorkOfLoad(c.Kind, c.Counter, kSmall, ++salt);
    const uint64_t large = WorkOfLoad(c.Kind, c.Counter, kLarge, ++salt);
    // 8 times the items: the same fixed work, or about 8 times the work (64 times when it grows
    // with the square), with room for the fixed part of a load.
    const uint64_t bound = c.Growth == kFixed ? small + 8 : 12 * small + 64;
    EXPECT_LE(large, bound) << kLargeRtfKinds[static_cast<int>(c.Kind)].Name << ": " << small << " then " << large;
  }
}

// Writing RTF describes each style in full, its formats through its based-on chain: a chain of
// 8 times the styles costs about 8 times the steps along it, not 64 times.
TEST(WriteScaling, StyleSheetOfAChainGrowsWithTheCount) {
  auto workOfWrite = [](int count) -> uint64_t {
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::BasedOnChain, count));
    EXPECT_NE(doc, nullptr);
    if (!doc) return 0;
    const uint64_t before = WorkDone(TWork::StyleChainSteps);
    const std::string rtf = WriteRtfToString(*doc, {});
    const uint64_t work = WorkDone(TWork::StyleChainSteps) - before;
    EXPECT_NE(rtf.find(" s" + std::to_string(count) + ";}"), std::string::npos) << count;
    return work;
  };
  const uint64_t small = workOfWrite(100), large = workOfWrite(800);
  EXPECT_GT(small, 0u);
  EXPECT_LE(large, 12 * small + 64) << small << " then " << large;
}

// The dump numbers every field it shows (notes are a mark and a body field, each naming the other):
// 8 times the notes, about 8 times the fields looked at.
TEST(DumpScaling, NumberingTheFieldsGrowsWithTheCount) {
  auto workOfDump = [](int count) -> uint64_t {
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::Footnotes, count));
    EXPECT_NE(doc, nullptr);
    if (!doc) return 0;
    const uint64_t before = WorkDone(TWork::FieldNumberSteps);
    const std::string dump = DumpDocument(*doc);
    const uint64_t work = WorkDone(TWork::FieldNumberSteps) - before;
    const int32_t fields = doc->FieldList->Count;
    EXPECT_GE(fields, 2 * count);
    EXPECT_NE(dump.find(" link=#" + std::to_string(fields - 1)), std::string::npos) << count;
    EXPECT_EQ(dump.find("#?"), std::string::npos) << count;
    return work;
  };
  const uint64_t small = workOfDump(100), large = workOfDump(800);
  EXPECT_GT(small, 0u);
  EXPECT_LE(large, 12 * small + 64) << small << " then " << large;
}

// What the faster paths make is what the file says.
TEST(LoadScaling, LargeInputsReadRight) {
  {
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::ShapeFields, 50));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Fields->Count, 0);  // SHAPE fields go, their results stay
    EXPECT_EQ(DumpLines(*doc, "par").find("SHAPE"), std::string::npos);
    EXPECT_NE(DumpLines(*doc, "par").find("xxxxx"), std::string::npos);
  }
  {
    // Every style keeps its distinct name; repeated names become unique ones.
    std::unique_ptr<TDoc> doc = LoadRtf("{\\rtf1{\\stylesheet{\\s1 A;}{\\s2 a;}{\\s3 B;}{\\s4 b;}{\\s5 ;}}x\\par}");
    ASSERT_NE(doc, nullptr);
    TStyleList& styles = *doc->Styles;
    for (int32_t i = 0; i < styles.Count; ++i) {
      for (int32_t j = 0; j < i; ++j) {
        EXPECT_FALSE(SameTextW(styles.StyleAt(i)->Name, styles.StyleAt(j)->Name));
      }
    }
    EXPECT_GE(styles.IndexOfStyleName(u"A"), 0);
    EXPECT_GE(styles.IndexOfStyleName(u"B"), 0);
  }
  {
    // A chain keeps every link and each style's own attributes.
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::BasedOnChain, 6));
    ASSERT_NE(doc, nullptr);
    TStyleList& styles = *doc->Styles;
    int32_t before = styles.IndexOfStyleName(u"Normal");
    for (int n = 1; n <= 6; ++n) {
      const int32_t i = styles.IndexOfStyleName(u"s" + Utf8ToWide(std::to_string(n)));
      ASSERT_GE(i, 0) << n;
      EXPECT_EQ(styles.StyleAt(i)->BasedOn, before) << n;
      EXPECT_TRUE(styles.StyleAt(i)->CharFormat.Get(caBold)) << n;
      before = i;
    }
  }
  {
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::Lists, 30));
    ASSERT_NE(doc, nullptr);
    EXPECT_GE(doc->ListOfLists->Count, 30);
  }
  {
    // Each paragraph keeps its own stops; the same stops read again share their table.
    std::unique_ptr<TDoc> doc = LoadRtf(LargeRtf(TLargeRtf::TabStops, 30));
    std::unique_ptr<TDoc> again = LoadRtf(LargeRtf(TLargeRtf::TabStops, 30));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(again, nullptr);
    for (int32_t p = 0; p < 30; ++p) {
      const int32_t index = doc->Par(p)->Format.Get(TParFormat::TabTable);
      const TTabTable* tabs = TabManager()->Table(index);
      ASSERT_NE(tabs, nullptr) << p;
      ASSERT_EQ(tabs->Count, 2) << p;
      int32_t position, alignment, leader;
      UnpackTabStop(tabs->Stop(0), position, alignment, leader);
      EXPECT_EQ(position, 101 + p);
      EXPECT_EQ(alignment, tabLeft);
      UnpackTabStop(tabs->Stop(1), position, alignment, leader);
      EXPECT_EQ(position, 26000);
      EXPECT_EQ(alignment, tabRight);
      EXPECT_EQ(again->Par(p)->Format.Get(TParFormat::TabTable), index) << p;
      if (p > 0) {
        EXPECT_NE(doc->Par(p - 1)->Format.Get(TParFormat::TabTable), index) << p;
      }
    }
  }
}

}  // namespace
