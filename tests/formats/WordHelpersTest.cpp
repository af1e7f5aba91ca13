// Office drawing records, DTTM dates and the page-number format maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "formats/WordHelpers.h"

namespace {

// Checks the helpers shared by Word's binary formats: building Office drawing records, converting
// packed DTTM dates to and from day counts, and mapping page-number formats. The record tests
// build a tree, write it into a TMemory and compare sizes or raw bytes; lengths are read after
// WriteTo has run over the tree. The date test swaps in a fixed clock, because dates that cannot
// be decoded become the current time, and takes the clock out again before it checks the opposite
// conversion.
std::vector<uint8_t> Bytes(const TMemory& m) { return std::vector<uint8_t>(m.Data, m.Data + m.Size); }

}  // namespace

TEST(EscherRecords, SizesAndInstances) {
  TEscherRecord table(0x0003, 0xF00B);
  // A property takes 6 bytes, a 16-bit id and a 32-bit value, so three give the length 18, and the
  // 8-byte header makes 26 bytes in the stream. The property count also becomes the instance in
  // the upper 12 bits: 3 << 4 | 3 = 0x0033.
  for (uint16_t id = 1; id <= 3; id++) table.AddProperty(id, id);
  TMemory out;
  table.WriteTo(out);
  EXPECT_EQ(table.VerInstance, 0x0033);  // instance 3, version 3
  EXPECT_EQ(table.RecLen, 18u);
  EXPECT_EQ(out.Size, 26);

  TEscherRecord container(0x000F, 0xF004);
  container.AddChild(0x0000, 0xF00A);
  container.AddChild(0x0000, 0xF00A);
  // Two empty children are 8 bytes of header each, so the container holds 16 and takes 24 with its
  // own header.
  EXPECT_EQ(container.TotalSize(), 24u);
  TMemory out2;
  container.WriteTo(out2);
  EXPECT_EQ(container.RecLen, 16u);
  EXPECT_EQ(container.Children[1]->RecLen, 0u);
}

// A small tree against bytes worked out by hand.
TEST(EscherRecords, TreeBytes) {
  TEscherRecord root(0x000F, 0xF004);
  root.AddChild(0x0003, 0xF00B).AddProperty(0x0004, 0x12345678);
  TEscherRecord& sp = root.AddChild(0x0002, 0xF00A);
  sp.Data.AppendTwoInts(0x401, 0xA00);
  TMemory out;
  out.AppendByte(0xEE);  // records are appended to what is there
  root.WriteTo(out);
  const std::vector<uint8_t> expected = {
      0xEE,
      0x0F, 0x00, 0x04, 0xF0, 0x1E, 0x00, 0x00, 0x00,                                      // container, 30 bytes
      0x13, 0x00, 0x0B, 0xF0, 0x06, 0x00, 0x00, 0x00, 0x04, 0x00, 0x78, 0x56, 0x34, 0x12,  // one property
      0x02, 0x00, 0x0A, 0xF0, 0x08, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
  };
  EXPECT_EQ(Bytes(out), expected);
  EXPECT_EQ(root.TotalSize(), 38u);
}

namespace {
TDateTime FixedNow() { return 45000.5; }
}  // namespace

TEST(WordDates, DttmConversions) {
  SetNowSource(FixedNow);
  // Years count from 1900 and start at bit 20, so 124 is 2024; the fields below are month, day,
  // hour and minute.
  const uint32_t march15 = (124u << 20) | (3u << 16) | (15u << 11) | (13u << 6) | 45u;
  TDateTime expected;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 15, expected));
  expected += (13 * 60 + 45) / 1440.0;
  struct {
    uint32_t dttm;
    TDateTime dt;
  } cases[] = {
      {0, 0},
      {march15, expected},
      {march15 | (5u << 29), expected},      // the day of week is not read
      {(124u << 20) | (15u << 11), 45000.5},  // month 0: now
      {(123u << 20) | (2u << 16) | (29u << 11), 45000.5},  // 29 February 2023: now
  };
  for (const auto& c : cases) EXPECT_NEAR(DttmToDateTime(c.dttm), c.dt, 1e-9) << std::hex << c.dttm;
  SetNowSource(nullptr);

  EXPECT_EQ(DateTimeToDttm(0), 0u);
  EXPECT_EQ(DateTimeToDttm(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(DateTimeToDttm(std::numeric_limits<double>::infinity()), 0u);
  EXPECT_EQ(DateTimeToDttm(1e300), 0u);
  EXPECT_EQ(DateTimeToDttm(expected), march15);
  // The round trip keeps the date and time to the minute and clears the day of week.
  EXPECT_EQ(DateTimeToDttm(DttmToDateTime(march15 | (5u << 29))), march15);
}

TEST(WordHelpers, PageNumberMapsAndDefaults) {
  const int32_t styles[] = {0, 4, 3, 2, 1, 0, 0};
  for (int32_t nfc = 0; nfc < 7; nfc++) {
    EXPECT_EQ(MapNfcToPageNumberStyle(nfc), styles[nfc]) << nfc;
    // Style 0 is the answer for 0, 5 and 6 alike, so only the nonzero styles can be mapped back to
    // the number they came from.
    if (styles[nfc]) {
      EXPECT_EQ(MapPageNumberStyleToNfc(static_cast<uint8_t>(styles[nfc])), nfc);
    }
  }
  EXPECT_EQ(MapNfcToPageNumberStyle(-1), 0);
  EXPECT_EQ(MapPageNumberStyleToNfc(0), 0);
  EXPECT_EQ(MapPageNumberStyleToNfc(5), 0);
  static_assert(kWordSectionDefaults.PageWidth == 12240 && kWordSectionDefaults.BreakKind == 2);
  EXPECT_EQ(kWordSectionDefaults.FootnoteStart, kUndefined32);
  EXPECT_EQ(kWordSectionDefaults.EndnotesPerSection, 1);
  EXPECT_EQ(kWordCharExtrasDefaults.PictureLocation, -1);
  EXPECT_EQ(kWordCharExtrasDefaults.EastAsianFont, -1);
  EXPECT_EQ(kWordCharExtrasDefaults.Special, 0);
}
