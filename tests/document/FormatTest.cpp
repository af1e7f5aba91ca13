// Character and paragraph formats: interning, merging, attribute access by index, borders,
// page parameters, columns and near-equal lengths.
#include <gtest/gtest.h>

#include "document/Document.h"
#include "files/rtf/RtfFormatWords.h"

// Exercises the character and paragraph format records together with the tables that share them.
// Most tests start from a built-in default or undefined record, change a few attributes, run one
// operation and read the result back by attribute index. An undefined attribute means "not set
// here", and the merge operations are built around it: they fill it, skip it or produce it. The
// intern tables outlive a single test, so expectations on them are relative to numbers and sizes
// read during the test. The later tests cover page clamping, column geometry and the tolerance
// used when comparing lengths.
TEST(CharFormat, InterningSharesEqualRecordsByBytes) {
  TCharFormat a = DefaultCharFormat;
  a.Size = 333;  // unique to this test
  int32_t n1 = InternCharFormat(a);
  // The number is a byte offset into the table, not a record count, so it is a multiple of the
  // 92-byte record size.
  EXPECT_EQ(n1 % 92, 0);
  EXPECT_EQ(InternCharFormat(a), n1);
  // The size is read after the first record is stored, so a new record must start exactly at this
  // offset and grow the table by one record.
  int32_t tableSize = CharFormatTable().Size;
  TCharFormat b = a;
  // One differing attribute is enough to make a new record. The later lookup of the same bytes
  // must find it again instead of appending another.
  b.Color = 0x0000FF;
  int32_t n2 = InternCharFormat(b);
  EXPECT_EQ(n2, tableSize);
  EXPECT_EQ(CharFormatTable().Size, tableSize + 92);
  EXPECT_TRUE(SameCharFormat(GetInternedCharFormat(n2), b));
  EXPECT_EQ(InternCharFormat(b), n2);
  // A number outside the table reads as the default format rather than beyond it.
  EXPECT_TRUE(SameCharFormat(GetInternedCharFormat(CharFormatTable().Size), DefaultCharFormat));
}

TEST(CharFormat, BuiltInRecords) {
  EXPECT_EQ(DefaultCharFormat.Size, 24);
  EXPECT_EQ(DefaultCharFormat.CharStyle, -1);
  EXPECT_EQ(DefaultCharFormat.Scale, 100);
  EXPECT_EQ(DefaultCharFormat.Color, kAutoColor);
  EXPECT_TRUE(IsCharFormatUndefined(UndefinedCharFormat));
  // The writer base leaves font and size undefined but gives other attributes real values, so it
  // is neither the default record nor the undefined one.
  EXPECT_EQ(WriterBaseCharFormat.Font, kUndefined32);
  EXPECT_EQ(WriterBaseCharFormat.Size, kUndefined32);
  EXPECT_EQ(WriterBaseCharFormat.BackColor, kAutoColor);
  EXPECT_EQ(WriterBaseCharFormat.Bold, 0);
  EXPECT_FALSE(HasUndefinedCharAttr(DefaultCharFormat));
}

TEST(CharFormat, MergeOperations) {
  TCharFormat f = UndefinedCharFormat;
  // With nothing defined at the start, every attribute has to come from the default record.
  FillUndefinedCharAttrs(f, DefaultCharFormat);
  EXPECT_TRUE(SameCharFormat(f, DefaultCharFormat));

  TCharFormat bold = DefaultCharFormat, plain = DefaultCharFormat;
  bold.Bold = 1;
  TCharFormat common = bold;
  // This keeps what two formats have in common. Bold is 1 on one side only and becomes undefined,
  // while the attributes that agree keep their value.
  MarkDifferingCharAttrs(common, plain);
  EXPECT_EQ(common.Bold, kUndefined32);
  for (int i = 0; i < kCharAttrCount; ++i)
    if (i != caBold) {
      EXPECT_EQ(common.Get(i), plain.Get(i)) << CharAttrNames[i];
    }

  TCharFormat self = bold;
  // The opposite of the previous merge: equal attributes become undefined and only differences
  // stay. A format compared with its own copy therefore ends up fully undefined.
  ClearEqualCharAttrs(self, bold);
  EXPECT_TRUE(IsCharFormatUndefined(self));

  TCharFormat partial = UndefinedCharFormat;
  partial.Italic = 1;
  TCharFormat applied = bold;
  // Only the defined attributes of the second record are copied. Its Bold is undefined, so the 1
  // already in the target must survive.
  OverlayCharFormat(applied, partial);
  EXPECT_EQ(applied.Italic, 1);
  EXPECT_EQ(applied.Bold, 1);
}

TEST(CharFormat, AppendCodesAgainstBase) {
  TMemory text;
  TCharFormat f = UndefinedCharFormat;
  f.Bold = 1;
  f.Size = 28;
  // Without a base, each defined attribute is written as one 9-byte code. Two defined attributes
  // give 18 bytes, and the second code starts at offset 9.
  AppendCharFormatCodes(text, f, nullptr);
  ASSERT_EQ(text.Size, 18);
  EXPECT_EQ(InlineCodeKind(text, 0), caSize);  // index order
  EXPECT_EQ(InlineCodeValue(text, 0), 28);
  EXPECT_EQ(InlineCodeKind(text, 9), caBold);
  TMemory none;
  // With a base, attributes equal to it are left out, so a format written against itself adds
  // nothing.
  AppendCharFormatCodes(none, DefaultCharFormat, &DefaultCharFormat);
  EXPECT_EQ(none.Size, 0);
  TMemory all;
  AppendCharFormatCodes(all, DefaultCharFormat, nullptr);
  EXPECT_EQ(all.Size, 23 * 9);
}

TEST(CharFormat, RtfControlWords) {
  struct Case {
    int index;
    int32_t value;
    const char* rtf;
  } cases[] = {
      {caRaise, 3, "\\up6"},
      {caRaise, -2, "\\dn4"},
      {caSpacing, 20, "\\expnd4\\expndtw20"},
      {caBold, 1, "\\b"},
      {caBold, 0, "\\b0"},
      {caUnderline, 3, "\\uldb"},
      {caUnderline, 128, "\\ul"},
      {caUnderline, 43, "\\ululdbwave"},
      {caVertPos, 2, "\\sub"},
      {caVertPos, 0, "\\nosupersub"},
      {caEngrave, 1, "\\impr"},
      {caRaise, INT32_MIN + 1, "\\dn4294967294"},
  };
  for (const Case& c : cases) EXPECT_EQ(CharAttrToRtf(c.index, c.value), c.rtf) << CharAttrNames[c.index];
}

// Runs each attribute through its packed storage. The rows follow each other without a gap from
// offset 0 to 40, so widening one attribute moves all those behind it. TabTable at 25 and List at
// 27 do not lie on multiples of their widths.
TEST(ParFormat, AttributeAccessWithTheUndefinedValueOfEachWidth) {
  EXPECT_EQ(sizeof(TParFormat), 40u);
  // index, width, offset, default
  struct Row {
    int index, size, offset;
    int32_t def;
  } rows[] = {
      {TParFormat::FirstIndent, 2, 0, 0},
      {TParFormat::LeftIndent, 2, 2, 0},
      {TParFormat::LineSpacing, 2, 4, 240},
      {TParFormat::LineSpacingRule, 2, 6, 1},
      {TParFormat::RightIndent, 2, 8, 0},
      {TParFormat::Alignment, 1, 10, 0},
      {TParFormat::KeepWithNext, 1, 11, 0},
      {TParFormat::KeepTogether, 1, 12, 0},
      {TParFormat::PageBreakBefore, 1, 13, 0},
      {TParFormat::WidowControl, 1, 14, 0},
      {TParFormat::NoHyphenation, 1, 15, 0},
      {TParFormat::SpaceBefore, 2, 16, 0},
      {TParFormat::SpaceAfter, 2, 18, 0},
      {TParFormat::ContextualSpacing, 1, 20, 0},
      {TParFormat::NoLineNumbers, 1, 21, 0},
      {TParFormat::Style, 2, 22, 0},
      {TParFormat::OutlineLevel, 1, 24, 9},
      {TParFormat::TabTable, 2, 25, 0},
      {TParFormat::List, 4, 27, 0},
      {TParFormat::ListLevel, 1, 31, 0},
      {TParFormat::InTable, 1, 32, 0},
      {TParFormat::Collapsed, 1, 33, 0},
      {TParFormat::Borders, 2, 34, 0},
      {TParFormat::Shading, 4, 36, static_cast<int32_t>(0xFF000000u)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(ParAttrNames[r.index]);
    EXPECT_EQ(ParAttrSize[r.index], r.size);
    EXPECT_EQ(ParAttrOffset[r.index], r.offset);
    EXPECT_EQ(GetParAttr(DefaultParFormat, r.index), r.def);
    // Whatever the stored width, undefined reads as the one value kUndefined32. A one-byte 0x80 is
    // thus reported as undefined and not as -128, which that width cannot hold as a defined value.
    EXPECT_EQ(GetParAttr(UndefinedParFormat, r.index), kUndefined32);
    TParFormat f = DefaultParFormat;
    SetParAttr(f, r.index, kUndefined32);
    EXPECT_TRUE(IsParAttrUndefined(f, r.index));
    // The stored undefined value is the width's own: 0x80, 0x8000 or 0x80000000.
    uint32_t raw = 0;
    // The bytes are joined lowest first: a two-byte attribute holding 0x00, 0x80 gives 0x8000.
    for (int i = 0; i < r.size; ++i) raw |= static_cast<uint32_t>(f.Bytes[r.offset + i]) << (8 * i);
    EXPECT_EQ(raw, r.size == 1 ? 0x80u : r.size == 2 ? 0x8000u : 0x80000000u);
    SetParAttr(f, r.index, -5);  // defined values read back sign-extended
    EXPECT_EQ(GetParAttr(f, r.index), -5);
    // Writing one attribute leaves every other byte alone.
    TParFormat g = DefaultParFormat;
    SetParAttr(g, r.index, 1);
    for (int i = 0; i < 40; ++i)
      if (i < r.offset || i >= r.offset + r.size) {
        EXPECT_EQ(g.Bytes[i], DefaultParFormat.Bytes[i]);
      }
  }
  TParFormat f = DefaultParFormat;
  SetParAttr(f, TParFormat::FirstIndent, -360);
  EXPECT_EQ(GetParAttr(f, TParFormat::FirstIndent), -360);
  EXPECT_TRUE(IsParFormatUndefined(UndefinedParFormat));
  EXPECT_EQ(GetParAttr(TableParFormat, TParFormat::InTable), 1);
  EXPECT_EQ(GetParAttr(WriterBaseParFormat, TParFormat::Alignment), kUndefined32);
  EXPECT_EQ(GetParAttr(WriterBaseParFormat2, TParFormat::WidowControl), 1);
  EXPECT_EQ(GetParAttr(WriterBaseParFormat2, TParFormat::OutlineLevel), 9);
}

TEST(ParFormat, Merges) {
  TParFormat a = DefaultParFormat, b = DefaultParFormat;
  SetParAttr(a, TParFormat::LeftIndent, 720);
  SetParAttr(b, TParFormat::LeftIndent, 360);
  // LeftIndent differs, so the first record keeps its own 720 and not the 360 it was compared
  // with. The other attributes are equal and become undefined.
  ClearEqualParAttrs(a, b);
  EXPECT_EQ(GetParAttr(a, TParFormat::LeftIndent), 720);
  EXPECT_TRUE(IsParAttrUndefined(a, TParFormat::FirstIndent));
  EXPECT_TRUE(IsParAttrUndefined(a, TParFormat::LineSpacing));
  EXPECT_TRUE(IsParAttrUndefined(a, TParFormat::Shading));

  TParFormat c = DefaultParFormat;
  SetParAttr(c, TParFormat::Alignment, 2);
  // Here the differing attribute becomes undefined and the equal ones, such as the outline level
  // 9, stay.
  MarkDifferingParAttrs(c, DefaultParFormat);
  EXPECT_TRUE(IsParAttrUndefined(c, TParFormat::Alignment));
  EXPECT_EQ(GetParAttr(c, TParFormat::OutlineLevel), 9);

  TParFormat u = UndefinedParFormat;
  FillUndefinedParAttrs(u, DefaultParFormat);
  EXPECT_TRUE(SameParFormat(u, DefaultParFormat));
  TParFormat partial = UndefinedParFormat;
  // The value has a different byte in each of the four positions, so a shortened or misplaced
  // write would show.
  SetParAttr(partial, TParFormat::List, 0x12345678);
  TParFormat d = DefaultParFormat;
  OverlayParFormat(d, partial);
  EXPECT_EQ(GetParAttr(d, TParFormat::List), 0x12345678);
  EXPECT_EQ(GetParAttr(d, TParFormat::LineSpacing), 240);
}

TEST(ParFormat, BordersAreInternedByNumber) {
  TBorders empty;
  ClearBorders(empty);
  // Number 0 stands for no borders, which matches the default 0 of the Borders attribute.
  EXPECT_EQ(InternBorders(empty), 0);
  TBorders b;
  ClearBorders(b);
  for (int s = bsLeft; s <= bsBetween; ++s) {
    b.Sides[s].Style = 1;
    b.Sides[s].Width = 15;
    // 620 is the upper limit for spacing, so normalising this record leaves it unchanged and it
    // can be compared with the clamped one below.
    b.Sides[s].Spacing = 620;
  }
  int32_t n = InternBorders(b);
  EXPECT_GT(n, 0);
  TBorders wide = b;
  wide.Sides[bsTop].Spacing = 700;    // clamps to 620: the same record
  wide.Sides[bsBetween].Spacing = 5;  // the between side takes the top's spacing
  // Clamping and copying the top spacing must happen before the lookup, otherwise the two
  // spellings of one border would get separate numbers.
  EXPECT_EQ(InternBorders(wide), n);
  TBorders stored = GetBorders(n);
  EXPECT_EQ(stored.Sides[bsTop].Spacing, 620);
  EXPECT_EQ(stored.Sides[bsBetween].Spacing, 620);

  TBorderSide none1, none2;
  none2.Width = 40;
  // Neither side has been given a style, so the width of 40 on one of them does not make them
  // differ.
  EXPECT_TRUE(SameBorderSide(none1, none2, 0));
  TBorderSide s1, s2;
  s1.Style = s2.Style = 1;
  s1.Spacing = 80;
  // The third argument takes part in the spacing comparison. Only s1 was given a spacing, 80, and
  // the sides match for 80 but not for 81.
  EXPECT_TRUE(SameBorderSide(s1, s2, 80));
  EXPECT_FALSE(SameBorderSide(s1, s2, 81));
  EXPECT_STREQ(BorderStyleRtfWord(4), "brdrs");
  EXPECT_STREQ(BorderStyleRtfWord(23), "brdrdashdotstr");
  EXPECT_STREQ(BorderStyleRtfWord(255), "brdrnone");
}

TEST(ParFormat, PageParameters) {
  TPageParams p;
  SetDefaultPageParams(p);
  EXPECT_EQ(p.Width, 12240);
  EXPECT_EQ(p.TextWidth, 9360);
  EXPECT_EQ(p.LineNumberStart, 1);
  struct Case {
    // Member pointers let a row name both the field to set and the field to check.
    int32_t TPageParams::*field;
    int32_t value;
    int32_t TPageParams::*check;
    int32_t expect;
  } cases[] = {
      {&TPageParams::Width, 1000, &TPageParams::Width, 1440},
      {&TPageParams::Width, 40000, &TPageParams::Width, 31680},
      {&TPageParams::MarginLeft, 12200, &TPageParams::MarginLeft, 12060},
      {&TPageParams::MarginLeft, -5, &TPageParams::MarginLeft, 0},
      {&TPageParams::MarginRight, 20000, &TPageParams::MarginRight, 12240 - 180 - 1440},
      {&TPageParams::HeaderDistance, 10000, &TPageParams::HeaderDistance, 6336},
      {&TPageParams::FooterDistance, -1, &TPageParams::FooterDistance, 0},
  };
  for (const Case& c : cases) {
    TPageParams q;
    // Each case starts from fresh defaults, so one clamp cannot influence the next. The left
    // margin is limited to the width less 180, 12240 - 180 = 12060. The right margin must also
    // leave room for the left one, 12240 - 180 - 1440 = 10620.
    SetDefaultPageParams(q);
    q.*c.field = c.value;
    ClampPageParams(q);
    EXPECT_EQ(q.*c.check, c.expect);
  }
  TPageParams u;
  ClearPageParams(u);
  EXPECT_EQ(u.Width, kUndefined32);
  // The byte-wide fields use their own undefined value, 0x80, while the 32-bit ones, reserved
  // fields included, use kUndefined32.
  EXPECT_EQ(u.Landscape, 0x80);
  EXPECT_EQ(u.TitlePage, 0x80);
  EXPECT_EQ(u.Reserved2[3], kUndefined32);
  EXPECT_EQ(u.LineNumberRestartKind(), 0x80);
}

TEST(ParFormat, ColumnGeometry) {
  TPageParams page;
  SetDefaultPageParams(page);
  TColumnSettings cols;
  cols.Count = 3;
  cols.EqualWidths = 1;
  cols.Spacing = 720;
  TColumnGeometry g;
  // Column indexes start at 0, so this is the middle one. The width is (9360 - 2 * 720) / 3 = 2640
  // and the left edge 2640 + 720 = 3360. The zone reaches half the spacing, 360, to either side:
  // 3000 to 6360.
  GetColumnGeometry(cols, page, 1, g);
  EXPECT_EQ(g.Width, 2640);
  EXPECT_EQ(g.Spacing, 720);
  EXPECT_EQ(g.Left, 3360);
  EXPECT_EQ(g.ZoneLeft, 3000);
  EXPECT_EQ(g.ZoneRight, 6360);

  // Counts a file may hold that would divide by zero or read past the column records.
  for (int32_t count : {0, -3, 1, 65, 1000}) {
    cols.Count = count;
    GetColumnGeometry(cols, page, 0, g);
    EXPECT_GE(g.Width, 0) << count;
    // No result is checked here; the call only has to return. With a count of 1000 the index 70 is
    // below the count, so the count alone is no bound for reading the column records.
    GetColumnGeometry(cols, page, 70, g);
  }
  cols.Count = 1;
  // A single column has no neighbour, so its zone is the text width itself and the spacing of 720
  // plays no part.
  GetColumnGeometry(cols, page, 0, g);
  EXPECT_EQ(g.Width, 9360);
  EXPECT_EQ(g.ZoneLeft, 0);
  EXPECT_EQ(g.ZoneRight, 9360);

  cols.Count = 2;
  cols.EqualWidths = 0;
  cols.Columns[0].Width = 3000;
  cols.Columns[0].SpacingAfter = 400;
  cols.Columns[1].Width = 5000;
  // With separate widths the left edge is 3000 + 400 = 3400, and the zone begins half of that gap
  // earlier, at 3200. Nothing follows the last column, so its zone ends at its own edge, 3400 +
  // 5000 = 8400, and not at the text width.
  GetColumnGeometry(cols, page, 1, g);
  EXPECT_EQ(g.Left, 3400);
  EXPECT_EQ(g.ZoneLeft, 3200);
  EXPECT_EQ(g.ZoneRight, 8400);
}

TEST(ParFormat, NearlyEqualLengths) {
  EXPECT_TRUE(TwipsNearlyEqual(1440, 1443));
  EXPECT_FALSE(TwipsNearlyEqual(1440, 1444));
  // Differences up to 3 count as zero; larger ones come back whole, as first minus second, so 1450
  // and 1440 give 10 and not the part above the tolerance.
  EXPECT_EQ(TwipsDiffOver4(1440, 1443), 0);
  EXPECT_EQ(TwipsDiffOver4(1450, 1440), 10);
  TList lengths;
  lengths.Add(static_cast<TListItem>(1000));
  lengths.Add(static_cast<TListItem>(1002));
  lengths.Add(static_cast<TListItem>(3000));
  // 1000 and 1002 are equally near to 1001, and the later, larger entry is expected. A value with
  // no near neighbour, such as 2000, comes back unchanged.
  EXPECT_EQ(SnapToNearbyValue(1001, lengths), 1002);
  EXPECT_EQ(SnapToNearbyValue(2000, lengths), 2000);
}
