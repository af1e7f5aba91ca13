/*
 * Checks how toolbar settings get their defaults, travel through a byte string of tagged records,
 * and turn into usable widths and row counts. Most tests start from Layout, then either set fields
 * and save them or feed bytes built with Record and U32, and compare the fields that come out.
 * Defaults depend on resolution and monitor width, so the main fixture fixes both before a layout
 * is made. The last fixture sends a stored value through an ini file and the global configuration
 * and back.
 */
#include <gtest/gtest.h>

#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/HexText.h"
#include "foundation/Settings.h"
#include "platform/rtl/Streams.h"
#include "tests/support/ScopedMetrics.h"
#include "tests/support/ScratchHome.h"

namespace {

// Appends the lowest byte first, so U32(100) gives the bytes 64 00 00 00 in hexadecimal.
std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// A record is a 16-bit tag, a 16-bit length and the data, both numbers with the low byte first.
// Record(35, U32(2)) becomes 23 00 04 00 02 00 00 00. The length field limits the data to 65535
// bytes.
std::string Record(uint16_t tag, const std::string& data) {
  std::string s;
  s += static_cast<char>(tag & 0xFF);
  s += static_cast<char>(tag >> 8);
  s += static_cast<char>(data.size() & 0xFF);
  s += static_cast<char>(data.size() >> 8);
  return s + data;
}

// Kind must be set before Reset, which chooses the defaults by it. Reset also looks at the current
// monitor, so change the screen metrics before calling this, not after.
TToolbarSettings Layout(uint8_t kind) {
  TToolbarSettings s;
  s.Kind = kind;
  s.Reset();
  return s;
}

class ToolbarLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitCommandBars comes last because it scales the default width tables for the resolution
    // then in force. The pixel widths expected below hold for 96 pixels per inch only.
    metrics.SetResolution(96);
    metrics.SetScreen(1920, 1080);
    InitCommandBars();
  }
  void TearDown() override { InitCommandBars(); }
  TScopedMetrics metrics;
};

TEST_F(ToolbarLayouts, StoredNumbersSurviveTheRenumbering) {
  // The position is the toolbar id, the value the number written to the settings. Stored numbers
  // start at 1, and 28 to 32 sit in the middle of the table: id 13 is stored as 28, id 21 as 29,
  // id 31 as 27. Reordering ids must leave the stored numbers alone, or saved settings would point
  // to other toolbars.
  const uint32_t want[kToolbarCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 28, 14, 15,
                                        16, 17, 18, 19, 20, 29, 21, 22, 23, 24, 30, 31, 32, 25, 26, 27};
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    EXPECT_EQ(StoredToolbarNumber(id), want[id]) << id;
    EXPECT_EQ(ToolbarIdFromStored(want[id]), id);
  }
  // 0 and 33 lie just outside the stored range of 1 to 32 and give -1.
  EXPECT_EQ(ToolbarIdFromStored(0), -1);
  EXPECT_EQ(ToolbarIdFromStored(33), -1);
}

TEST_F(ToolbarLayouts, DefaultsOfBothKinds) {
  TToolbarSettings bands = Layout(0), classic = Layout(1);
  EXPECT_EQ(bands.IconBrightness, 1);
  EXPECT_EQ(classic.IconBrightness, 4);
  EXPECT_EQ(bands.CommandRows, 3);
  EXPECT_EQ(classic.CommandRows, 2);
  EXPECT_EQ(bands.ButtonSize, 1);  // 1920 / 96 = 20 inches
  EXPECT_EQ(classic.ButtonSize, 0);
  EXPECT_EQ(bands.DisabledToolbars, (std::vector<int32_t>{7, 8, 9}));
  EXPECT_TRUE(classic.DisabledToolbars.empty());
  EXPECT_FALSE(bands.Modified);
  EXPECT_EQ(classic.Commands(7).size(), 46u);
  EXPECT_TRUE(bands.Commands(7).empty());
  // A monitor of 13 inches or less starts with small buttons.
  metrics.SetScreen(1248, 800);  // 13 inches at 96 pixels per inch
  EXPECT_EQ(Layout(0).ButtonSize, 0);
  metrics.SetScreen(1344, 800);  // 14 inches
  EXPECT_EQ(Layout(0).ButtonSize, 1);
}

TEST_F(ToolbarLayouts, EveryFieldRoundTrips) {
  // The values set here differ from the classic defaults, such as brightness 4, two command rows
  // and button size 0. A field lost on the way would therefore show its default in b.
  TToolbarSettings a = Layout(1);
  a.CustomizeContext = true;
  a.IconBrightness = 3;
  a.CommandRows = 5;
  a.CompactSpacing = false;
  a.ButtonSize = 2;
  a.ToolbarNames = false;
  a.DisabledToolbars = {21, 3, 13};
  a.TooltipMode = 2;
  a.ShowPreviews = false;
  a.ToolbarWidths[13] = 200;
  a.ToolbarWidths[31] = 400;
  a.ToolbarRows[21] = 4;
  a.CommandLists[0] = std::vector<uint32_t>{100, kSeparatorCommand, 120, kRowBreakCommand, 180};
  // An empty list is not the same as no list: the entry is an optional, so the comparison below
  // fails if this one comes back unset.
  a.CommandLists[8] = std::vector<uint32_t>{};
  a.SideBandWidth = 220;
  // SetComboWidth takes the toolbar id, while the record holds the stored number, so id 2 appears
  // below as 3.
  SetComboWidth(a, 2, 212100, 150);
  SetComboWidth(a, 7, 209050, 90);
  TToolbarSettings b = Layout(1);
  b.LoadFromBytes(a.SaveToBytes());
  // Loading a value that is not empty sets Modified, even when the layout it describes equals the
  // defaults.
  EXPECT_TRUE(b.Modified);
  EXPECT_TRUE(b.CustomizeContext);
  EXPECT_EQ(b.IconBrightness, 3);
  EXPECT_EQ(b.CommandRows, 5);
  EXPECT_FALSE(b.CompactSpacing);
  EXPECT_EQ(b.ButtonSize, 2);
  EXPECT_FALSE(b.ToolbarNames);
  EXPECT_EQ(b.DisabledToolbars, (std::vector<int32_t>{3, 13, 21}));  // saved sorted
  EXPECT_EQ(b.TooltipMode, 2);
  EXPECT_FALSE(b.ShowPreviews);
  EXPECT_EQ(b.ToolbarWidths, a.ToolbarWidths);
  EXPECT_EQ(b.ToolbarRows, a.ToolbarRows);
  for (int32_t id = 0; id < kToolbarCount; ++id) EXPECT_EQ(b.CommandLists[id], a.CommandLists[id]) << id;
  EXPECT_EQ(b.SideBandWidth, 220);
  ASSERT_EQ(b.ComboWidths.size(), 2u);
  EXPECT_EQ(b.ComboWidths[0].ToolbarNumber, 3u);
  EXPECT_EQ(b.ComboWidths[1].Command, 209050u);
  EXPECT_EQ(b.ComboWidths[1].Width, 90);
  // Saving the loaded copy must give identical bytes, which also covers the order of the records.
  EXPECT_EQ(b.SaveToBytes(), a.SaveToBytes());
}

TEST_F(ToolbarLayouts, ValuesTooLongForOneRecordStillRoundTrip) {
  // Combo widths beyond one record's 65535 bytes are split over several records.
  TToolbarSettings a = Layout(0);
  // Each entry takes 12 bytes, so 6000 of them need 72000 bytes and cannot fit into one record.
  for (int32_t i = 0; i < 6000; ++i) a.ComboWidths.push_back({3, 212100, 40 + i % 100});
  a.CommandLists[0] = std::vector<uint32_t>(20000, 100);
  a.Modified = true;
  TToolbarSettings b = Layout(0);
  b.LoadFromBytes(a.SaveToBytes());
  EXPECT_EQ(b.ComboWidths.size(), 6000u);
  EXPECT_EQ(b.ComboWidths.back().Width, a.ComboWidths.back().Width);
  ASSERT_TRUE(b.CommandLists[0].has_value());
  // The toolbar number takes 4 bytes and each command 4 more: 4 + 16382 x 4 = 65532. One further
  // command would make 65536, above the limit of the length field.
  EXPECT_EQ(b.CommandLists[0]->size(), 16382u);  // a list keeps what one record holds
  TToolbarSettings c = Layout(0);
  c.LoadFromBytes(b.SaveToBytes());
  // The list was shortened by the first save, so from then on loading and saving must change
  // nothing.
  EXPECT_EQ(c.SaveToBytes(), b.SaveToBytes());
}

// Fixes the stored format byte for byte; a change here means that values already saved would be
// read differently. Records follow in ascending tag order. Tag 40 (28 00) has length 12 and holds
// 8, 9 and 10 for the ids 7, 8 and 9, and tag 70 (46 00) holds number 28 with width 120 for id 13.
// Row counts, side band width and combo widths are unset and leave no record.
TEST_F(ToolbarLayouts, GoldenValueOfADefaultLayoutWithOneWidthAndOneList) {
  TToolbarSettings s = Layout(0);
  s.ToolbarWidths[13] = 120;
  s.CommandLists[7] = std::vector<uint32_t>{100, kSeparatorCommand, 120};
  s.Modified = true;
  EXPECT_EQ(BytesToHex(s.SaveToBytes().data(), static_cast<int32_t>(s.SaveToBytes().size())),
            "0500040000000000"
            "0a00040001000000"
            "1400040003000000"
            "1e00040001000000"
            "2300040001000000"
            "28000c00" "08000000" "09000000" "0a000000"
            "3200040001000000"
            "3c00040001000000"
            "3e00040001000000"
            "460008001c00000078000000"
            "500010000800000064000000544a020078000000");
}

// Each value is read over fresh band defaults, so a skipped record shows up as an unchanged
// default.
TEST_F(ToolbarLayouts, RecordsTheReaderSkipsOrStopsAt) {
  // One combo entry is toolbar number, command and width, 12 bytes. A record whose length is no
  // multiple of 12 is dropped whole, not just its surplus bytes.
  const std::string combo = U32(3) + U32(212100) + U32(150);
  struct Case {
    const char* name;
    std::string value;
    std::function<void(const TToolbarSettings&)> check;
  } cases[] = {
      {"combo record of 13 bytes ignored", Record(110, combo + "x"),
       [](const TToolbarSettings& s) { EXPECT_TRUE(s.ComboWidths.empty()); }},
      {"combo record of 24 bytes adds two", Record(110, combo + U32(3) + U32(212200) + U32(40)),
       [](const TToolbarSettings& s) { EXPECT_EQ(s.ComboWidths.size(), 2u); }},
      {"truncated last record keeps the ones before",
       Record(35, U32(2)) + Record(50, U32(0)) + Record(20, U32(4)).substr(0, 6),
       [](const TToolbarSettings& s) {
         // The last record announces 4 bytes of data but only 2 follow. Reading stops there, so
         // the rows keep their default of 3 while the two earlier records count.
         EXPECT_EQ(s.ButtonSize, 2);
         EXPECT_FALSE(s.ToolbarNames);
         EXPECT_EQ(s.CommandRows, 3);
       }},
      {"width below 36 ignored, Help skipped", Record(70, U32(1) + U32(20) + U32(2) + U32(36) + U32(26) + U32(300)),
       [](const TToolbarSettings& s) {
         // 0 means that no width is stored, so the default applies. The limit itself, 36, is
         // accepted.
         EXPECT_EQ(s.ToolbarWidths[0], 0);
         EXPECT_EQ(s.ToolbarWidths[1], 36);
         EXPECT_EQ(s.ToolbarWidths[kHelpToolbar], 0);
       }},
      {"rows below 1 ignored, unknown number skipped", Record(75, U32(28) + U32(0) + U32(29) + U32(2) + U32(40) + U32(3)),
       [](const TToolbarSettings& s) {
         // Number 28 is id 13, whose 0 rows are dropped, and 29 is id 21. Number 40 belongs to no
         // toolbar.
         EXPECT_EQ(s.ToolbarRows[13], 0);
         EXPECT_EQ(s.ToolbarRows[21], 2);
       }},
      {"ids 13 and 31 stored as 28 and 27", Record(40, U32(28) + U32(27) + U32(29)),
       [](const TToolbarSettings& s) { EXPECT_EQ(s.DisabledToolbars, (std::vector<int32_t>{13, 21})); }},
      {"short one-value records skipped", Record(35, "\x02") + Record(10, "") + Record(100, "ab") + Record(50, U32(0)),
       [](const TToolbarSettings& s) {
         EXPECT_EQ(s.ButtonSize, 1);
         EXPECT_EQ(s.IconBrightness, 1);
         EXPECT_EQ(s.SideBandWidth, 0);
         EXPECT_FALSE(s.ToolbarNames);  // the reading goes on after them
       }},
      {"short command-list record skipped", Record(80, "\x01\x00") + Record(80, U32(1) + U32(100)),
       [](const TToolbarSettings& s) { EXPECT_EQ(s.CommandLists[0], (std::vector<uint32_t>{100})); }},
      {"only the first list of a toolbar is taken", Record(80, U32(8) + U32(100)) + Record(80, U32(8) + U32(120)),
       [](const TToolbarSettings& s) { EXPECT_EQ(s.CommandLists[7], (std::vector<uint32_t>{100})); }},
      {"out-of-range values give the defaults",
       Record(10, U32(5)) + Record(20, U32(0)) + Record(35, U32(7)) + Record(60, U32(9)) + Record(100, U32(10)),
       [](const TToolbarSettings& s) {
         // Brightness, rows and tooltip mode fall back to their defaults (5 gives 1, 0 gives 3, 9
         // gives 1), whereas button size and side band width move to the nearest allowed value.
         EXPECT_EQ(s.IconBrightness, 1);
         EXPECT_EQ(s.CommandRows, 3);
         EXPECT_EQ(s.ButtonSize, 2);  // clamped
         EXPECT_EQ(s.TooltipMode, 1);
         EXPECT_EQ(s.SideBandWidth, 36);  // raised to the minimum
       }},
      {"unknown tags skipped", Record(999, "zz") + Record(5, U32(1)),
       [](const TToolbarSettings& s) { EXPECT_TRUE(s.CustomizeContext); }},
      {"the document bar cannot be switched off", Record(40, U32(27)),
       [](const TToolbarSettings& s) { EXPECT_TRUE(s.DisabledToolbars.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TToolbarSettings s = Layout(0);
    s.LoadFromBytes(c.value);
    // Holds even for the cases in which no record was accepted.
    EXPECT_TRUE(s.Modified);
    c.check(s);
  }
}

TEST_F(ToolbarLayouts, AnEmptyValueKeepsTheDefaultsAndWritesNothing) {
  TIniFile out(u"/tmp/zex-unsaved-toolbars.ini", TIniFile::imWrite);  // never saved
  TToolbarSettings s = Layout(0);
  s.LoadFromBytes("");
  EXPECT_FALSE(s.Modified);
  EXPECT_EQ(s.DisabledToolbars, (std::vector<int32_t>{7, 8, 9}));
  // Unmodified settings are not written, so later changes to the defaults still reach users who
  // never customized anything.
  s.SaveToStore(out, "Toolbars");
  EXPECT_EQ(out.FileBytes().find("Toolbars"), std::string::npos);
}

TEST_F(ToolbarLayouts, WidthsAndRows) {
  TToolbarSettings s = Layout(0);  // normal buttons, compact: E 30, M 2, W 11
  struct Case {
    int32_t id, stored, width, min;
  } cases[] = {
      {0, 0, 134, 30 + 11 + 4 + 2},  // split buttons are the widest items
      {1, 0, 111, 30 + 11 + 6},
      {2, 0, 143, 93 + 6},           // the font combo box
      {3, 0, 134, 128 + 6},          // the style combo box
      {5, 0, 68, 30 + 6},
      {5, 20, 68, 36},               // kept as 0 by the reader, but here set directly: raised
      {5, 100, 100, 36},
      {8, 0, 150, 36},               // an empty list: at least E
      {31, 0, 270, 100},
      {31, 50, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    s.ToolbarWidths[c.id] = c.stored;
    EXPECT_EQ(MinToolbarWidth(s, c.id), c.min);
    EXPECT_EQ(ToolbarWidth(s, c.id), c.stored == 20 ? 36 : c.width);
    // Back to "none stored", because several cases share an id and the checks after the loop
    // expect defaults.
    s.ToolbarWidths[c.id] = 0;
  }
  // A width below the toolbar's minimum is raised when used.
  s.ToolbarWidths[2] = 60;
  EXPECT_EQ(ToolbarWidth(s, 2), 99);
  // The classic toolbar's default: 20 E + 15 W + 26 M + 2 for small compact buttons (26, 9, 2).
  TToolbarSettings c = Layout(1);
  // 520 + 135 + 52 + 2 = 709 pixels.
  EXPECT_EQ(DefaultToolbarWidth(c, 7), 20 * 26 + 15 * 9 + 26 * 2 + 2);
  EXPECT_EQ(DefaultToolbarWidth(c, 0), 118);
  // Side bands.
  EXPECT_EQ(EffectiveSideBandWidth(s), 143);
  s.SideBandWidth = 300;
  EXPECT_EQ(EffectiveSideBandWidth(s), 300);
  struct Rows {
    // A stored 0 asks for the toolbar's own default; toolbar 7 shows both, 1 by default and 4 once
    // stored.
    int32_t id, stored, want;
  } rows[] = {{0, 0, 3}, {5, 0, 2}, {7, 0, 1}, {31, 0, 2}, {7, 4, 4}};
  for (const Rows& r : rows) {
    s.ToolbarRows[r.id] = r.stored;
    EXPECT_EQ(SideToolbarRows(s, r.id), r.want) << r.id;
  }
}

TEST_F(ToolbarLayouts, ComboWidthsClampAndTakeTheNewestRecord) {
  TToolbarSettings s = Layout(0);
  struct Case {
    int32_t stored, want;
  } cases[] = {
      {0, 93},     // none stored: the default (font, normal, compact)
      {120, 120},
      {10, 34},    // at least twice the scroll-bar width (17)
      {5000, 480}, // at most a quarter of the 1920-pixel monitor
  };
  for (const Case& c : cases) {
    // Passing 0 stores nothing, it removes the width.
    SetComboWidth(s, 2, 212100, c.stored);
    EXPECT_EQ(ComboWidth(s, 2, 212100), c.want) << c.stored;
  }
  EXPECT_EQ(ComboWidth(s, 2, 12120), 0);  // not a combo box
  // Appended directly with the stored number 3 for id 2, so the pair now has several records; the
  // last one wins.
  s.ComboWidths.push_back({3, 212100, 200});
  s.ComboWidths.push_back({3, 212100, 250});
  EXPECT_EQ(ComboWidth(s, 2, 212100), 250);
  SetComboWidth(s, 2, 212100, 0);  // deletes every record of the pair
  EXPECT_TRUE(s.ComboWidths.empty());
  EXPECT_EQ(ComboWidth(s, 2, 212100), 93);
}

// The manager lives within the scratch home: created after it is set up and freed before it is
// torn down.
class ToolbarSettingsFile : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    CreateToolbarManager();
  }
  void TearDown() override {
    FreeToolbarManager();
    ScratchHome::TearDown();
  }
};

// The saved text can match only because the records stand in the order the writer uses and include
// those it writes even for default values. Numbers 3 and 19 are the ids 2 and 19, and number 8 is
// id 7.
TEST_F(ToolbarSettingsFile, AHandWrittenValueLoadsThroughTheConfigurationAndSavesUnchanged) {
  // Large buttons, toolbars Font (2) and Table (19) off, a command list for Custom 1 (7).
  const std::string layout = Record(5, U32(0)) + Record(10, U32(1)) + Record(20, U32(3)) + Record(30, U32(1)) +
                             Record(35, U32(2)) + Record(40, U32(3) + U32(19)) + Record(50, U32(1)) +
                             Record(60, U32(1)) + Record(62, U32(1)) + Record(80, U32(8) + U32(100) + U32(120));
  const std::string hex = BytesToHex(layout.data(), static_cast<int32_t>(layout.size()));
  const std::string file = "[General]\r\nToolbars=" + hex + "\r\n";
  const std::string path = root + "in.ini";
  WriteFileAtomic(path, file.data(), file.size());
  ResetCommandLine();
  // The switch tells OpenSettings which file to use. The command line is cleared before, to drop
  // earlier switches, and after, so that the path does not linger.
  SetSwitch(swSettingsFile, W(path));
  OpenSettings();
  ResetCommandLine();
  ConfigMan()->Load();

  TToolbarSettings& bands = ToolbarManager()->ToolBands;
  EXPECT_TRUE(bands.Modified);
  EXPECT_EQ(bands.ButtonSize, 2);
  EXPECT_EQ(bands.DisabledToolbars, (std::vector<int32_t>{2, 19}));
  EXPECT_EQ(bands.CommandLists[7], (std::vector<uint32_t>{100, 120}));
  // The file has no value for the classic layout, so it stays unmodified and its key must be
  // absent from the saved file too.
  EXPECT_FALSE(ToolbarManager()->Classic.Modified);

  TIniFile out(W(root + "out.ini"), TIniFile::imWrite);
  ConfigMan()->SaveTo(out, DynamicOptions);
  const std::string saved = out.FileBytes();
  EXPECT_NE(saved.find("\r\nToolbars=" + hex + "\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("ToolbarsClassic"), std::string::npos);
  // The value stands in [General].
  const size_t general = saved.find("[General]"), value = saved.find("Toolbars=");
  EXPECT_LT(general, value);
  // The next section, if there is one, must begin after the value; with no further bracket, find
  // returns npos, which also passes.
  EXPECT_EQ(saved.find('[', general + 1) > value, true);
}

}  // namespace
