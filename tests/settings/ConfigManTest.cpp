/*
 * Checks how settings files are read, clamped, converted and written back, and what happens when a
 * file cannot be opened, read or saved. Most tests pass text to LoadText, which puts it in a
 * scratch file, opens that through a command line switch and loads it into the global option
 * records. They then look at those globals, or at the bytes that SavedText makes from them. The
 * state is shared by the whole process, so LoadText resets it first, and tests that install hooks
 * or switches of their own remove them at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <zlib.h>

#include "controls/ToolbarLayouts.h"
#include "foundation/CommandLine.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Streams.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class ConfigManTest : public ScratchHome {
 protected:
  // The toolbar layouts load and save themselves through the manager.
  void SetUp() override {
    ScratchHome::SetUp();
    CreateToolbarManager();
  }
  void TearDown() override {
    FreeToolbarManager();
    ScratchHome::TearDown();
  }
  std::string Data(const std::string& name) { return std::string(ZEX_TEST_DATA) + "/settings/" + name; }
  // Loads a file as the settings file (or the defaults when empty).
  void LoadText(const std::string& bytes) {
    // The reset comes before the load, so a key missing from the text shows its default and not
    // the value left by an earlier LoadText in the same test.
    ResetSettings();
    GeneralOptions.UsrName = u"tester";
    std::string path = root + "in.ini";
    WriteFileAtomic(path, bytes.data(), bytes.size());
    ResetCommandLine();
    // Empty text does not stand for an empty settings file: it selects the defaults, and the file
    // just written is not named by a switch.
    if (bytes.empty())
      SetSwitch(swDefaultSettings);
    else
      SetSwitch(swSettingsFile, W(path));
    OpenSettings();
    // Load works on what OpenSettings has opened, so the switches can be cleared between the two
    // calls.
    ResetCommandLine();
    ConfigMan()->Load();
  }
  std::string SavedText() {
    TIniFile out(W(root + "out.ini"), TIniFile::imWrite);
    ConfigMan()->SaveTo(out, DynamicOptions);
    std::string bytes = out.FileBytes();
    out.Save();
    return bytes;
  }
  // The golden files name the scratch data folder as @DATA@.
  std::string Golden(const std::string& name) {
    std::string text = ReadFileToString(Data(name));
    std::string data = WideToUtf8(GetDataFolder(dfkUserData));
    // 6 is the length of @DATA@. The search restarts at the beginning after each replacement, so
    // the folder's path must not contain the marker itself, or the loop would not end.
    for (size_t p; (p = text.find("@DATA@")) != std::string::npos;) text.replace(p, 6, data);
    return text;
  }
};

TEST_F(ConfigManTest, DefaultsGolden) {
  LoadText("");
  // Set after the load, so that the saved text holds these two values whatever the load left in
  // them.
  GeneralOptions.UsrName = u"tester";
  GeneralOptions.Measurements = 0;
  EXPECT_EQ(SavedText(), Golden("defaults.ini"));
}

TEST_F(ConfigManTest, EveryKeyRoundTripIsIdempotent) {
  std::string golden = Golden("allkeys.ini");
  LoadText(golden);
  std::string first = SavedText();
  // RunCount counts the runs; everything else comes back as it was read.
  std::string expected = golden;
  size_t p = expected.find("RunCount=41");
  ASSERT_NE(p, std::string::npos);
  // The golden file holds 41 and the load raises it, so the first save writes 42 and the second,
  // after another load, 43. Both texts have 11 characters.
  expected.replace(p, 11, "RunCount=42");
  EXPECT_EQ(first, expected);
  LoadText(first);
  std::string second = SavedText();
  // A missing "RunCount=43" fails here too: find gives npos, and replace throws out_of_range for
  // it.
  second.replace(second.find("RunCount=43"), 11, "RunCount=42");
  EXPECT_EQ(second, first);
}

TEST_F(ConfigManTest, LoadSaveLoadSaveGivesTheSameFile) {
  // The run counter goes up with every load; everything else must settle after one save.
  auto withoutRunCount = [](std::string text) {
    size_t p = text.find("RunCount=");
    // Removes the line with its line feed. If the text ended without one, npos + 1 would wrap to 0
    // and the count 0 - p would be huge, so erase would stop at the end of the text.
    if (p != std::string::npos) text.erase(p, text.find('\n', p) + 1 - p);
    return text;
  };
  const std::string data = WideToUtf8(GetDataFolder(dfkUserData));
  // The default folder is stored as an empty entry, so an empty Paths line and one naming the data
  // folder save alike. Bars around empty entries are kept, since they hold the positions of the
  // others.
  struct Case {
    std::string text;
    const char* paths;  // the Paths line of the first save, or null for none
  } cases[] = {
      {"[LoadSave]\r\nPaths=\r\n", "Paths=\r\n"},  // one entry, the default folder
      {"[LoadSave]\r\nPaths=" + data + "\r\n", "Paths=\r\n"},
      {"[LoadSave]\r\nPaths=||\r\n", "Paths=||\r\n"},
      {"[LoadSave]\r\nPaths=/srv/a/||\r\n", "Paths=/srv/a/||\r\n"},
      {"[LoadSave]\r\nPaths=|||/srv/b/\r\n", "Paths=|||/srv/b/\r\n"},
      {"[LoadSave]\r\nFlags=1\r\n", nullptr},
      {"[LoadSave\r\nPaths=/srv/c/\r\n", nullptr},  // no header: the line is not in [LoadSave]
  };
  for (const Case& c : cases) {
    LoadText(c.text);
    std::string first = SavedText();
    size_t at = first.find("\r\nPaths=");
    // Skips the leading line break and keeps the closing one, to match the expected strings. For
    // "\r\nPaths=\r\n" at 0 the line feed is at 9, and 9 - 0 - 1 = 8 characters are taken.
    std::string line = at == std::string::npos ? "" : first.substr(at + 2, first.find('\n', at + 2) - at - 1);
    EXPECT_EQ(line, c.paths ? c.paths : "") << c.text;
    LoadText(first);
    EXPECT_EQ(withoutRunCount(SavedText()), withoutRunCount(first)) << c.text;
  }
}

TEST_F(ConfigManTest, ClampsAndDefaults) {
  // Each row loads a file with one key and reads one number back, so packed values are folded by
  // the getter. SCUL 99999999 is 0x5F5E0FF and is cut to 0x4FFFFFF, that is style 4 and colour
  // 0xFFFFFF: 4 * 16777216 + 16777215 = 83886079. For FontSizes, 1024 means one size, of 24. The
  // preview's Ctrls 67305985 is 0x04030201: byte 2 keeps its 3, byte 3 turns from 4 into 1, giving
  // 31. BookletSize goes down to a multiple of four and stays within 4 to 64.
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
    std::function<int64_t()> get;
    int64_t want;
  } cases[] = {
      {"General", "Histories", "50", [] { return GeneralOptions.Histories; }, 30},
      {"General", "Histories", "abc", [] { return GeneralOptions.Histories; }, 10},
      {"General", "InsSymbol_Char", "10", [] { return GeneralOptions.InsSymbol_Char; }, 32},
      {"General", "SCUL", "99999999", [] { return GeneralOptions.SCULStyle * 16777216LL + GeneralOptions.SCULColor; },
       83886079},
      {"General", "FontSizes",
       "0100000018000000180000"
       "00b80b0000",
       [] { return GeneralOptions.FontSizes.size() * 1000 + GeneralOptions.FontSizes[0]; }, 1024},
      {"General", "SaveSelAsFmt", "ODT", [] { return GeneralOptions.SaveSelAsFmt; }, 0},
      {"General", "SaveSelAsFmt", "DOCX", [] { return GeneralOptions.SaveSelAsFmt; }, 2},
      {"General", "ODlgData", "16909060", [] { return GeneralOptions.ODlgData[1]; }, 0},
      {"General", "SCFlags", "0", [] { return GeneralOptions.SCFlags; }, 0x20},
      {"General", "TblData", "4210752", [] { return GeneralOptions.TblData[2] * 100 + GeneralOptions.TblData[0]; },
       105},
      {"DefDocTemplates", "DefDocFmt", "ODT", [] { return DynamicOptions.DefDocTemplates->DefDocFmt; }, 0},
      {"Print", "BookletSize", "30", [] { return PrintOptions.BookletSize; }, 28},
      {"Print", "BookletSize", "100", [] { return PrintOptions.BookletSize; }, 64},
      {"Print", "BookletSize", "2", [] { return PrintOptions.BookletSize; }, 4},
      {"Edit", "ClipFmts", "15", [] { return EditOptions.ClipFmts; }, 0},
      {"Edit", "ClipFmts", "7", [] { return EditOptions.ClipFmts; }, 7},
      {"View", "DefZoom", "5", [] { return ViewOptions.DefZoom; }, 0},
      {"View", "DefZoom", "-3", [] { return ViewOptions.DefZoom; }, -3},
      {"View", "DefZoom", "-9", [] { return ViewOptions.DefZoom; }, -4},
      {"View", "SpotlightH", "12", [] { return ViewOptions.SpotlightH; }, 0},
      {"View", "PageGapBand", "1", [] { return ViewOptions.PageGapBand; }, 1},
      {"View", "PageGapBand", "5", [] { return ViewOptions.PageGapBand; }, 1},
      {"View", "DisCBTabs", "2047", [] { return ViewOptions.DisCBTabs; }, 2046},
      {"View", "SBarPanels3", "0", [] { return ViewOptions.SBarPanels3; }, 1 << 20},
      {"Preview", "Ctrls", "67305985",
       [] { return ConfigMan()->PreviewViewRecord[2] * 10 + ConfigMan()->PreviewViewRecord[3]; }, 31},
      {"Envelopes", "DA_Top", "100", [] { return EnvelopeOptions.DA_Top; }, 4000},
      {"LoadSave", "kindlegen_cmdline", "", [] { return LoadSaveOptions.KindlegenCmdline == "\"%1\"" ? 1 : 0; }, 1},
      {"LoadSave", "TxtEncoding", "-7", [] { return LoadSaveOptions.TxtEncoding; }, -1},
      {"OverusedWords", "SentSize", "1", [] { return OverusedSentSize; }, 2},
      {"Autocorrect", "FileExts", "", [] { return static_cast<int64_t>(AutocorrectFileExts.size()); }, 0},
  };
  for (const auto& c : cases) {
    LoadText(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    EXPECT_EQ(c.get(), c.want) << c.section << " " << c.key << "=" << c.stored;
  }
  LoadText("");
  // With the defaults the built-in extensions apply. The last row above shows the difference: a
  // FileExts key that is present but empty gives an empty list.
  EXPECT_EQ(AutocorrectFileExts.size(), 35u);
  EXPECT_EQ(GeneralOptions.FontSizes.size(), 16u);
}

TEST_F(ConfigManTest, FindHistoryIsCut) {
  std::string text = "[FindReplace]\r\nFindCount=40\r\n";
  for (int i = 0; i < 40; ++i) text += "F" + std::to_string(i) + "=w" + std::to_string(i) + "\r\n";
  // A second, empty F3 must neither remove an entry nor move the cut: 30 entries remain, w0 to
  // w29.
  text += "F3=\r\n";
  LoadText(text);
  EXPECT_EQ(ConfigLinks().FindHistory.size(), 30u);
  EXPECT_EQ(ConfigLinks().FindHistory.back(), u"w29");
}

TEST_F(ConfigManTest, ControlBoardPanels) {
  // First pane's panel switched off: the highest enabled panel takes its place; the second
  // pane loses the switched-off and the first pane's panels.
  LoadText("[View]\r\nControlBoard=513\r\nCBTab=196611\r\nDisCBTabs=1032\r\nCBTabs2=28\r\n");
  // CBTab 196611 is 0x30003, panel 3 in both panes, with the first pane in the low word. DisCBTabs
  // 1032 switches off panels 3 and 10, so the first pane moves to 9. CBTabs2 28 has bits 2, 3 and
  // 4; without bit 3 it is 0x14, and the second pane moves to 4.
  EXPECT_EQ(ViewOptions.CBTab & 0xFFFF, 9u);
  EXPECT_EQ(ViewOptions.CBTabs2, 0x14u);
  EXPECT_EQ(ViewOptions.CBTab >> 16, 4u);
  LoadText("[View]\r\nControlBoard=513\r\nCBTab=0\r\nCBTabs2=1\r\n");
  // The second pane's only panel is 0, which the first pane already shows. Nothing is left for it,
  // so its ControlBoard byte becomes 0.
  EXPECT_EQ(ViewOptions.ControlBoard[1], 0);
}

TEST_F(ConfigManTest, MainWindowPlacementPerScreen) {
  LoadText("[MainWnd]\r\nState=1\r\nx_1920x1080=10\r\ny_1920x1080=20\r\ncx_1920x1080=800\r\ncy_1920x1080=600\r\n");
  EXPECT_EQ(MainWndPlacement.State, 0);
  EXPECT_EQ(MainWndPlacement.X, 10);
  TScopedMetrics metrics;
  metrics.SetScreen(1280, 1024);
  LoadText("[MainWnd]\r\nx_1920x1080=10\r\ny_1920x1080=20\r\ncx_1920x1080=800\r\ncy_1920x1080=600\r\n");
  // The keys carry the screen size, and none is stored for 1280x1024. The default placement is
  // used instead: X is 1280 / 6 = 213 and CX is 5120 / 6 = 853.
  EXPECT_EQ(MainWndPlacement.X, 1280 / 6);
  EXPECT_EQ(MainWndPlacement.CX, 4 * 1280 / 6);
  // Stored on a monitor that is gone.
  LoadText("[MainWnd]\r\nx_1280x1024=3000\r\ny_1280x1024=20\r\ncx_1280x1024=800\r\ncy_1280x1024=600\r\n");
  // Here the keys match the screen, but x = 3000 lies beyond its width of 1280, so the default
  // placement replaces them.
  EXPECT_EQ(MainWndPlacement.X, 1280 / 6);
}

TEST_F(ConfigManTest, PerDocumentRecords) {
  WideString dir = GetDataFolder(dfkUserData);
  std::string a = WideToUtf8(dir) + "Texts/a.rtf", b = WideToUtf8(dir) + "Texts/b.rtf";
  SysForceDirectories(WideToUtf8(dir) + "Texts");
  WriteFileAtomic(a, "x", 1);
  WriteFileAtomic(b, "x", 1);
  int32_t today = DateToDayCount(Now());
  // Builds a 12-byte record with the day count in bytes 8 to 10, lowest byte first; the other
  // bytes stay zero.
  auto rec = [](int32_t day) {
    std::string r(12, '\0');
    r[8] = static_cast<char>(day & 0xFF);
    r[9] = static_cast<char>((day >> 8) & 0xFF);
    r[10] = static_cast<char>((day >> 16) & 0xFF);
    return r;
  };
  TDocRecordList list;
  list.Items = {{W(a), rec(today - 180)}, {W(b), rec(today - 181)}, {u"/gone.rtf", rec(today)}};
  std::string stream = EncodeDocRecords(list, true);
  TDocRecordList back;
  ASSERT_TRUE(DecodeDocRecords(stream, back, true));
  ASSERT_EQ(back.Items.size(), 3u);
  // Sorted by the stored form: "%" paths of the data folder first.
  EXPECT_EQ(back.Items[0].first, W(a));
  EXPECT_EQ(back.Items[1].first, W(b));
  EXPECT_EQ(back.Items[2].first, u"/gone.rtf");
  // The save drops the entry 181 days old and the missing file.
  ResetSettings();
  WritingData = list;
  std::string text = SavedText();
  LoadText(text);
  // LoadText resets the globals, so what WritingData holds now came through the saved text. An age
  // of 180 days is still kept.
  ASSERT_EQ(WritingData.Items.size(), 1u);
  EXPECT_EQ(WritingData.Items[0].first, W(a));
  TDocRecordList damaged;
  EXPECT_FALSE(DecodeDocRecords("not zlib", damaged, false));
}

TEST_F(ConfigManTest, ColorModes) {
  // The dark colour is raised and the light one lowered by 0x30 in each channel: 0x20 + 0x30 =
  // 0x50, 0xFF - 0x30 = 0xCF.
  EXPECT_EQ(MainBackgroundOf(0x202020), 0x505050u);
  EXPECT_EQ(MainBackgroundOf(0xFFFFFF), 0xCFCFCFu);
  LoadText("[ColorScheme]\r\nColPal=?\r\n");
  EXPECT_EQ(ColorPalette.size(), 1u);
  EXPECT_NE(SavedText().find("ColPal=?"), std::string::npos);
  LoadText("[ColorScheme]\r\nColPal=000000004f4f\r\n");
  EXPECT_EQ(ColorPalette.size(), 73u);
  EXPECT_EQ(ColorPalette[2], 0x4F4F2Fu);
  LoadText("");
  EXPECT_EQ(SavedText().find("[ColorScheme]"), std::string::npos);
  // Only the first custom colour set, to black.
  std::fill(std::begin(CustomColors), std::end(CustomColors), 0xFF);
  CustomColors[0] = CustomColors[1] = CustomColors[2] = CustomColors[3] = 0;
  // The dark mode given "Standard" (no role set).
  ColorModes()[1].Scheme->Clear();
  std::string text = SavedText();
  EXPECT_NE(text.find("ColDlg_CustCols=00000000"), std::string::npos);
  // A cleared scheme is written as a key with no value, because leaving the key out means the
  // default scheme. Mode 0 is unchanged and gets no key, and mode 2 reads back as its default
  // below.
  EXPECT_NE(text.find("Mode1CS=\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Mode0CS"), std::string::npos);
  LoadText(text);
  EXPECT_EQ(ColorModes()[1].Scheme->ToHex(), "");
  EXPECT_EQ(CustomColors[4], 0xFF);
  EXPECT_EQ(CustomColors[0], 0);
  EXPECT_TRUE(SameColorSchemes(*ColorModes()[2].Scheme, *DefaultColorModes()[2].Scheme));
  // Following the desktop's theme.
  setenv("GTK_THEME", "Adwaita:dark", 1);
  LoadText("[ColorScheme]\r\nColorMode=256\r\n");
  // 256 is bit 8 alone, which makes the desktop's theme decide. 258 below also has mode 2 in the
  // low byte, yet the light theme still gives mode 0.
  EXPECT_EQ(CurrentColorModeIndex(), 1);
  EXPECT_EQ(MainWindowBackground, 0x505050u);
  setenv("GTK_THEME", "Adwaita", 1);
  LoadText("[ColorScheme]\r\nColorMode=258\r\n");
  EXPECT_EQ(CurrentColorModeIndex(), 0);
  unsetenv("GTK_THEME");
  TStringList names;
  auto schemes = BuildColorSchemeList(&names);
  EXPECT_EQ(names.Count(), 17);
  EXPECT_EQ(names[8], u"Sleepwalker's Fantasy");
  EXPECT_EQ(schemes[9]->ToHex(), BuiltInSchemeHex(9));
}

TEST_F(ConfigManTest, FailedSaveIsReportedOnce) {
  int reports = 0;
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) { return ++reports, mrOk; });
  // The dictionaries write their settings after the program's settings were written, only then.
  int dictionarySaves = 0;
  ConfigLinks().SaveSpellcheckSettings = [&] { ++dictionarySaves; };
  ResetCommandLine();
  SetSwitch(swSettingsFile, W(root + "missing-folder/s.ini"));
  OpenSettings();
  EXPECT_EQ(reports, 1);  // "Cannot open file"
  ConfigMan()->Load();
  EXPECT_FALSE(SaveSettings(false));
  EXPECT_FALSE(SaveSettings(false));
  // The failed open gave the first report. Two failed saves add only one more, though both return
  // false.
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(dictionarySaves, 0);
  // The new path takes effect without another OpenSettings, since SaveSettings looks at the
  // switches when it is called.
  SetSwitch(swSettingsFile, W(root + "s.ini"));
  EXPECT_TRUE(SaveSettings(false));
  EXPECT_EQ(dictionarySaves, 1);
  SetSwitch(swDontSaveSettings);
  // The file from the save before is removed, so that its absence afterwards proves that nothing
  // was written. SaveSettings still returns true, because not saving was asked for.
  std::remove((root + "s.ini").c_str());
  EXPECT_TRUE(SaveSettings(false));
  EXPECT_FALSE(SysPathExists(root + "s.ini"));
  EXPECT_EQ(dictionarySaves, 1);
  // Both hooks refer to local variables of this test, so they must be gone before it returns.
  ConfigLinks().SaveSpellcheckSettings = nullptr;
  SetMessageDlgHook(nullptr);
  ResetCommandLine();
}

TEST_F(ConfigManTest, OverusedWordsData) {
  LoadText("");
  TOverusedWordsLanguage* en = GetOverusedWordsLanguage(0x0409);
  // Languages are kept by their primary id, the low ten bits: 0x0409 gives 9, so any English
  // variant shares one entry.
  EXPECT_EQ(en->LangId, 9);
  EXPECT_EQ(en->Lists[2], u"a,a\r\na,an\r\nan,an\r\nas,as\r\nof,of\r\nthe,the\r\nto,to");
  // Untouched built-in data is not stored.
  EXPECT_EQ(SavedText().find("CustomData"), std::string::npos);
  en->Lists[0] = u"very\r\nreally";
  GetOverusedWordsLanguage(0x0407)->Lists[3] = u"sehr";
  // This language is only asked for and not changed, so it is not stored, and the reload finds two
  // languages.
  GetOverusedWordsLanguage(0x040C);
  std::string text = SavedText();
  LoadText(text);
  ASSERT_EQ(OverusedWordsLanguages().size(), 2u);
  EXPECT_EQ(GetOverusedWordsLanguage(9)->Lists[0], u"very\r\nreally");
  EXPECT_EQ(GetOverusedWordsLanguage(7)->Lists[3], u"sehr");
  EXPECT_EQ(GetOverusedWordsLanguage(7)->Lists[2], u"");
}

// The record is the language number, then four lists, each a four-byte length and its bytes. The
// first list has four bytes, and the twelve zeros are the lengths of three empty ones. The
// explicit sizes are needed because the literals contain zero bytes, where a plain string
// constructor would stop.
TEST_F(ConfigManTest, OldOverusedWordsDataIsConverted) {
  // One Russian record (language 0x19) written in its ANSI code page by an old version.
  std::string raw = std::string("\x19\0\0\0", 4) + std::string("\x04\0\0\0\xEE\xF7\xE5\xED", 8) + std::string(12, '\0');
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  // compressBound gives the worst case; compress2 has put the real length into len, and the unused
  // tail must not reach the hex text.
  z.resize(len);
  std::string hex;
  for (unsigned char c : z) hex += IntToHex(c, 2);
  LoadText("[General]\r\nLastRunVer=40000000\r\n[OverusedWords]\r\nCustomData=" + hex + "\r\n");
  EXPECT_EQ(GetOverusedWordsLanguage(0x0419)->Lists[0], u"\u043E\u0447\u0435\u043D");
  // Written back in UTF-8.
  LoadText(SavedText());
  // The saved text must not be taken for old data again, or the word would be converted a second
  // time.
  EXPECT_EQ(GetOverusedWordsLanguage(0x19)->Lists[0], u"\u043E\u0447\u0435\u043D");
}

TEST_F(ConfigManTest, UnreadableSettingsFileIsNotReplaced) {
  std::string path = root + "locked.ini";
  WriteFileAtomic(path, "[General]\r\nHistories=20", 23);
  int reports = 0;
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) { return ++reports, mrOk; });
  ResetCommandLine();
  SetSwitch(swSettingsFile, W(path));
  {
    // Another holder denies reading.
    TFileStream holder(path, fmOpenReadWrite | fmShareExclusive);
    // The holder lives only inside this block. Its end releases the file, which the reads after
    // the block depend on.
    OpenSettings();
    ConfigMan()->Load();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(GeneralOptions.Histories, 10);
    // The defaults are in force because the file could not be read. Saving them would overwrite
    // the user's 20 with 10, so the save must refuse.
    EXPECT_FALSE(SaveSettings(true));
  }
  EXPECT_EQ(ReadFileToString(path), "[General]\r\nHistories=20");
  // Only a new open that succeeds makes saving possible again.
  OpenSettings();
  ConfigMan()->Load();
  EXPECT_EQ(GeneralOptions.Histories, 20);
  EXPECT_TRUE(SaveSettings(false));
  SetMessageDlgHook(nullptr);
  ResetCommandLine();
}

TEST_F(ConfigManTest, KilledSaveLeavesOldOrNewFile) {
  std::string path = root + "Quorvale.ini";
  LoadText("");
  WideString bodyA(20000, u'a'), bodyB(30000, u'b');
  // The two bodies differ in length and letter, so a mixture of both, or a file cut short, equals
  // neither a nor b.
  GeneralOptions.BFR = bodyA;
  std::string a = SavedText();
  GeneralOptions.BFR = bodyB;
  std::string b = SavedText();
  WriteFileAtomic(path, a.data(), a.size());
  for (int round = 0; round < 12; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never leaves this loop, so it cannot return into the test runner; only the kill
      // ends it. It starts with the other body than the file holds at first.
      for (int i = 0;; ++i) {
        GeneralOptions.BFR = i % 2 ? bodyA : bodyB;
        ConfigMan()->Save(DynamicOptions, W(path));
      }
    }
    // The wait grows from 2000 to 18500 microseconds over the rounds, so that the kill hits the
    // save at different points. SIGKILL cannot be caught, so the child does no cleanup.
    usleep(2000 + round * 1500);
    kill(pid, SIGKILL);
    // Waits until the child is really gone, so that the file no longer changes while it is read.
    waitpid(pid, nullptr, 0);
    std::string now = ReadFileToString(path);
    ASSERT_TRUE(now == a || now == b) << "round " << round << " size " << now.size();
    TIniFile ini(W(path), TIniFile::imRead);
    ini.OpenSection("OverusedWords");
    EXPECT_EQ(ini.ReadInteger("Flags", 0), 0x5B);
  }
}

}  // namespace

namespace {

// The value of a key in a section of settings file bytes ("" when absent).
std::string KeyValue(const std::string& bytes, const std::string& section, const std::string& key) {
  const size_t start = bytes.find("[" + section + "]");
  if (start == std::string::npos) return "";
  // The section ends before the next header, so a key of the same name in a later section is not
  // found.
  const size_t end = bytes.find("\r\n[", start + 1);
  const std::string body = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The line break in front makes the name match as a whole: "Flags" does not match inside
  // "SCFlags".
  const size_t at = body.find("\r\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 3;
  // The last key of a section has no line break left in body. The search then gives npos, and
  // substr takes everything up to the end.
  return body.substr(from, body.find("\r\n", from) - from);
}

TEST_F(ConfigManTest, HeldSettingsAreSavedWithTheirValuesFromBefore) {
  LoadText("");
  LoadSaveOptions.AutoSave = 7;
  GeneralOptions.SCFlags = 0x01F0;
  EditOptions.PrefCurPos = 1;
  EditOptions.Flags |= 1u << 12;
  DynamicOptions.ViewMode = 2;
  DynamicOptions.NewDocIndex = 4;
  // The snapshot is taken while the lasting values are in force, and must be, since these are the
  // values that a held save writes.
  const THeldSettings before = CurrentHeldSettings();
  const std::string path = root + "held.ini";
  auto saved = [&] {
    ConfigMan()->Save(DynamicOptions, W(path));
    return ReadFileToString(path);
  };
  const std::string plain = saved();
  HeldSettings() = before;
  // The temporary values of a running wizard.
  LoadSaveOptions.AutoSave = 0;
  GeneralOptions.SCFlags &= ~0x80;
  EditOptions.PrefCurPos = 3;
  EditOptions.Flags &= ~(1u << 12);
  DynamicOptions.ViewMode = 0;
  DynamicOptions.NewDocIndex = 11;
  const std::string held = saved();
  // Ends the hold, so that the last save of this test writes the temporary values.
  HeldSettings().reset();
  struct Key {
    const char* Section;
    const char* Name;
  } keys[] = {{"LoadSave", "AutoSave"}, {"General", "SCFlags"}, {"Edit", "PrefCurPos"},
              {"Edit", "Flags"},        {"NewDocParams", "ViewMode"}, {"NewDocParams", "NewDoc_Index"}};
  // Checked key by key first, so that a failure names the setting; the comparison of the whole
  // files then covers the rest.
  for (const Key& k : keys) EXPECT_EQ(KeyValue(held, k.Section, k.Name), KeyValue(plain, k.Section, k.Name)) << k.Name;
  EXPECT_EQ(held, plain);
  // The temporary values are in force again after the save.
  EXPECT_EQ(LoadSaveOptions.AutoSave, 0);
  EXPECT_EQ(DynamicOptions.NewDocIndex, 11);
  EXPECT_EQ(EditOptions.Flags & (1u << 12), 0u);
  // Without the hold the temporary values are written.
  EXPECT_NE(saved(), plain);
}

TEST_F(ConfigManTest, SettingsWrittenToMemoryReadBackUnchanged) {
  LoadText(Golden("allkeys.ini"));
  TIniFile out(u"", TIniFile::imWrite);
  ConfigMan()->SaveTo(out, DynamicOptions);
  const std::string bytes = out.FileBytes();
  std::unique_ptr<TIniFile> in = TIniFile::FromBytes(bytes);
  // Unlike the manager's Load, this does not raise RunCount, so the bytes can be compared without
  // adjusting the counter.
  ReloadSettingsFrom(*in);
  TIniFile again(u"", TIniFile::imWrite);
  ConfigMan()->SaveTo(again, DynamicOptions);
  EXPECT_EQ(again.FileBytes(), bytes);
}

}  // namespace
