// Colour schemes and names, tab tables and effective tabs, keyboard layouts, languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "foundation/Settings.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"

namespace {

// A settings store in memory, keyed "section/key".
class TMapStore : public TSettingsStorage {
 public:
  // Public, so that a test can inspect what was saved and alter or erase entries before loading
  // again.
  std::map<std::string, std::string> Values;
  std::string Section;
  // Reads and writes put the remembered name in front of their key, so a section has to be opened
  // before them. Opening one does not create an entry.
  void OpenSection(const std::string& name) override { Section = name; }
  std::string ReadString(const std::string& key, const std::string& def) override {
    auto it = Values.find(Section + "/" + key);
    return it == Values.end() ? def : it->second;
  }
  // Missing or non-numeric text gives the default, and so does a number outside the range, which
  // is not clamped: with a range of 0 to 1, a stored "2" yields the default.
  int32_t ReadIntegerInRange(const std::string& key, int32_t min, int32_t max, int32_t def) override {
    int32_t v = StrToIntDef(ReadString(key, ""), def);
    return v < min || v > max ? def : v;
  }
  bool ReadBool(const std::string& key, bool def) override { return ReadIntegerInRange(key, 0, 1, def) != 0; }
  // Stored as "1" or "0", the two texts that ReadBool accepts.
  void WriteBool(const std::string& key, bool value) override { WriteInteger(key, value); }
  void WriteInteger(const std::string& key, int32_t value) override {
    Values[Section + "/" + key] = std::to_string(value);
  }
  void WriteString(const std::string& key, const std::string& value) override { Values[Section + "/" + key] = value; }
};

}  // namespace

TEST(Colors, NamedColorTable) {
  ASSERT_EQ(kNamedColorCount, 139);
  // Strictly rising values mean the table is sorted by colour and holds no colour twice.
  for (int i = 1; i < kNamedColorCount; ++i) EXPECT_LT(NamedColors[i - 1].Color, NamedColors[i].Color) << i;
  // Red is the lowest byte of a colour value. 0x998878 therefore splits into red 0x78, green 0x88
  // and blue 0x99, written as 120,136,153. A colour without a table entry gets this RGB form as
  // its name.
  struct Case {
    int32_t color;
    const char16_t* name;
  } cases[] = {{0x0000FF, u"Red"},
               {0x000000, u"Black"},
               {0xFFFFFF, u"White"},
               {0x00008B, u"Dark Red"},
               {0x998878, u"RGB(120,136,153)"},
               {0x3399, u"RGB(153,51,0)"},
               {0x808000, u"Teal"},
               {0x993366, u"Rebecca Purple"},
               {0xD30094, u"Dark Violet"},
               {kAutoColor, u"Auto"}};
  for (const Case& c : cases) EXPECT_EQ(GetColorName(c.color), c.name) << c.color;
}

TEST(Colors, SchemesAndPalettes) {
  TColorScheme s;
  // The text stops after the last role that is set, so a fresh scheme gives an empty string.
  EXPECT_EQ(s.ToHex(), "");
  s.Roles[0] = 0x112233;
  s.Roles[1] = 0x0A0B0C;
  std::string hex = s.ToHex();
  // Each role takes eight hex digits, and the unset roles at the end are left out.
  EXPECT_EQ(hex, "00112233000A0B0C");
  TColorScheme t;
  t.FromHex(hex);
  EXPECT_EQ(t.Roles[0], 0x112233);
  EXPECT_EQ(t.Roles[1], 0x0A0B0C);
  EXPECT_EQ(t.Roles[2], -1);
  t.Roles[4] = 5;
  // Setting role 4 puts roles 2 and 3 in the middle of the text, where they must be written to
  // keep positions right. They start at digit 2 * 8 = 16 and appear as FFFFFFFF, the bits of -1.
  EXPECT_EQ(t.ToHex().substr(16, 16), "FFFFFFFFFFFFFFFF");
  t.FromHex("0000000112");  // a partial group is not read
  EXPECT_EQ(t.Roles[0], 1);
  // Role 1 held a colour before this call, so reading a shorter text must also reset the roles it
  // does not mention.
  EXPECT_EQ(t.Roles[1], -1);
  EXPECT_EQ(GetSchemeColor(t, 14), GetSchemeColor(t, 3));
  EXPECT_EQ(GetSchemeColor(t, 13), 0x0000FF);

  ColorManager()->CurrentScheme.Roles[3] = 0x202020;
  // The palettes are built from the current scheme, so the changed role is expected to show after
  // this call. The scheme belongs to the shared manager and the change outlasts this test.
  RefreshPalettes();
  EXPECT_EQ(GetPaletteColor(3), 0x202020);
  EXPECT_EQ(GetPaletteColor(3 + 128), 0x202020);
  // Printing uses other colours for the same indexes: entry 3 turns white whatever the scheme
  // says. The switch is global, so the screen palette has to be selected again afterwards.
  UsePrintPalette();
  EXPECT_EQ(GetPaletteColor(3), 0xFFFFFF);
  EXPECT_EQ(GetPaletteColor(1), 0xF1CDA8);
  EXPECT_EQ(GetPaletteColor(14), 0);
  UseScreenPalette();
  EXPECT_EQ(GetPaletteColor(3), 0x202020);

  TPaletteColor pc;
  pc.SetColor(7);
  EXPECT_EQ(pc.GetBrush().Color, 7);
  // Changing the colour must drop the brush made for the old one, or later painting would still
  // use colour 7.
  pc.SetColor(8);
  EXPECT_FALSE(pc.HasBrush());
}

TEST(Tabs, PackingAndTables) {
  int32_t pos, align, leader;
  UnpackTabStop(PackTabStop(10, tabRight, tlDots), pos, align, leader);
  // Packing raises the position of 10 to 15, while alignment and leader come back as given.
  EXPECT_EQ(pos, 15);
  EXPECT_EQ(align, tabRight);
  EXPECT_EQ(leader, tlDots);
  TTabTable t;
  for (int i = 0; i < 60; ++i) t.AddTabStop(100 + i * 100, tabLeft, tlNone);
  // The table holds at most 50 stops; the last ten additions are dropped.
  EXPECT_EQ(t.Count, 50);
  TTabTable u;
  u.AddTabStop(2000, tabCenter, 0);
  u.AddTabStop(1000, tabBar, 0);
  u.AddTabStop(2000, tabCenter, 0);  // the same word once
  u.AddTabStop(500, tabLeft, 0);
  EXPECT_EQ(u.Count, 3);
  EXPECT_EQ(u.IndexOfPos(1000), 1);
  EXPECT_EQ(u.NextTabStop(600) & 0xFFFFFF, 2000u);  // table order, bar tabs skipped
  // The low 24 bits of a stop word are its position, and all of them set is the answer when no
  // stop lies further on.
  EXPECT_EQ(u.NextTabStop(5000), 0xFFFFFFu);
  u.Sort();
  EXPECT_EQ(u.Stop(0) & 0xFFFFFF, 500u);
  u.RemovePos(1000);
  EXPECT_FALSE(u.Contains(1000));

  TTabManager* m = TabManager();
  TTabTable empty;
  // Number 0 is the table without stops, so a real table gets 1 or more, and equal contents share
  // one number.
  EXPECT_EQ(m->Intern(empty), 0);
  int32_t a = m->Intern(u);
  EXPECT_GE(a, 1);
  TTabTable same;
  same.Assign(u);
  EXPECT_EQ(m->Intern(same), a);
}

TEST(Tabs, EffectiveTabs) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TPar& par = *doc->Par(0);
  TTabManager* m = TabManager();
  // Default stops lie on multiples of the interval and begin after the last explicit stop: with
  // 1000 set, 720 is dropped and 1440 comes next. The right indent shortens the range, so 31680 -
  // 1680 = 30000 leaves 41 * 720 = 29520 as the last stop.
  struct Case {
    std::vector<int32_t> explicitStops;
    int32_t right, interval;
    std::vector<int32_t> first;  // the first stops expected
    int32_t last;
  } cases[] = {
      {{}, 0, 720, {720, 1440, 2160}, 31680}, {{1000}, 0, 720, {1000, 1440, 2160}, 31680},
      {{}, 1680, 720, {720}, 29520},          {{}, 0, 0, {720, 1440}, 31680},  // an interval of 0 counts as 720
      {{}, 0, -50, {720, 1440}, 31680},       {{}, 0, 10000, {10000, 20000, 30000}, 30000},
      {{}, 31000, 720, {720}, 720},  // at least one default stop
  };
  for (const Case& c : cases) {
    TTabTable t;
    for (int32_t p : c.explicitStops) t.AddTabStop(p, tabLeft, 0);
    par.Format.Set(TParFormat::TabTable, m->Intern(t));
    par.Format.Set(TParFormat::RightIndent, c.right);
    // Several cases share the empty tab table and differ only in indent or interval, so a result
    // kept from the case before would fail here.
    doc->DefaultTabInterval = c.interval;
    const TTabTable& e = m->GetEffectiveTabs(par);
    ASSERT_GE(e.Count, static_cast<int32_t>(c.first.size()));
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(static_cast<int32_t>(e.Stop(static_cast<int32_t>(i)) & 0xFFFFFF), c.first[i]);
    EXPECT_EQ(static_cast<int32_t>(e.Stop(e.Count - 1) & 0xFFFFFF), c.last) << c.right << " " << c.interval;
  }
}

TEST(Keyboard, LayoutsAndKeyMapping) {
  setenv("XKB_DEFAULT_LAYOUT", "us,de,ru", 1);
  TLayoutManager* m = LayoutManager();
  // The environment variable is read on a refresh, so each change to it needs this call before the
  // list can be checked.
  m->Refresh();
  ASSERT_EQ(m->Count, 3);
  // The low 16 bits of a layout hold its language identifier, here German.
  EXPECT_EQ(m->Layout(1) & 0xFFFF, 0x0407u);
  EXPECT_EQ(m->IndexOfLanguage(0x0419), 2);
  // Japanese is not among the three layouts, so the lookup falls back to the current one and not
  // to -1.
  EXPECT_EQ(m->IndexOfLanguage(0x0411), m->CurrentIndex);
  // The key of "y" on a US keyboard gives "z" on a German one; "q" gives Cyrillic "й".
  EXPECT_EQ(CharInOtherLayout(u'y', m->Layout(0), m->Layout(1)), u'z');
  EXPECT_EQ(CharInOtherLayout(u'Y', m->Layout(0), m->Layout(1)), u'Z');
  EXPECT_EQ(CharInOtherLayout(u'q', m->Layout(0), m->Layout(2)), u'\u0439');
  EXPECT_EQ(CharInOtherLayout(u'\u0439', m->Layout(2), m->Layout(0)), u'q');
  EXPECT_EQ(CharInOtherLayout(u'\u4E00', m->Layout(0), m->Layout(1)), u'\u4E00');  // no key for it
  // An unknown source layout gives no key to look up, so the character is returned as it came.
  EXPECT_EQ(CharInOtherLayout(u'a', 0xDEAD, m->Layout(1)), u'a');

  setenv("XKB_DEFAULT_LAYOUT", "../../etc/passwd,us", 1);  // names that are not plain are left out
  m->Refresh();
  EXPECT_EQ(m->Count, 1);
  unsetenv("XKB_DEFAULT_LAYOUT");
}

TEST(Languages, NamesHistoryAndOptions) {
  TLangManager* m = LangManager();
  EXPECT_GT(m->Languages().Count(), 50);
  EXPECT_GE(m->Languages().IndexOfObject(0x0409), 0);
  EXPECT_GE(m->Languages().IndexOfObject(0x0476), 0);
  for (int32_t i = 1; i < m->Languages().Count(); ++i)  // each language once
    EXPECT_NE(m->Languages()[i], m->Languages()[i - 1]) << m->Languages().GetObject(i);
  EXPECT_EQ(m->LanguageName(0x0476), u"Latin");
  EXPECT_NE(m->LanguageName(0x0407).find(u"German"), WideString::npos);
  ASSERT_GE(m->History.Count, 1);
  // This expects the shared manager's history to be untouched, so no earlier test in the same
  // process may add to it.
  EXPECT_EQ(m->History[0], 0x0409);  // no saved history: the default language

  for (int32_t lang : {0x407, 0x40C, 0x410, 0x413, 0x415, 0x416, 0x419, 0x41D, 0x405}) m->AddToHistory(lang);
  // Nine additions to the initial 0x409 make ten, and the limit is eight. The newest stands first,
  // so 0x409 and 0x407 fall off the end.
  EXPECT_EQ(m->History.Count, 8);
  EXPECT_EQ(m->History[0], 0x405);
  EXPECT_EQ(m->History[7], 0x40C);  // the oldest ones dropped
  m->AddToHistory(0x419);
  // A language already in the history moves to the front and is not added twice, which keeps the
  // count at 8.
  EXPECT_EQ(m->History[0], 0x419);
  EXPECT_EQ(m->History.Count, 8);
  m->AddToHistory(1024);  // the neutral language is never stored
  EXPECT_EQ(m->History[0], 0x419);

  TMapStore store;
  m->SaveHistory(store);
  EXPECT_EQ(store.Values["LangHistory/Count"], "8");
  // Entries are saved as decimal numbers under letters, with A for the most recent one.
  EXPECT_EQ(store.Values["LangHistory/A"], std::to_string(0x419));
  TLangManager copy;
  copy.LoadHistory(&store);
  EXPECT_TRUE(copy.History.Equals(m->History));
  store.Values["LangHistory/Count"] = "2";
  store.Values.erase("LangHistory/B");  // a missing entry reads as the default language
  // Loading replaces the eight entries already there. The stored count decides how many are read,
  // so the entries from C on are ignored although they are still in the store.
  copy.LoadHistory(&store);
  ASSERT_EQ(copy.History.Count, 2);
  EXPECT_EQ(copy.History[0], 0x419);
  EXPECT_EQ(copy.History[1], 0x409);

  TStringList list;
  m->FillLanguageList(list, true, 0x0C0A);
  // The eight history entries come first, most recent at the top, and the neutral language 1024
  // follows them at index 8.
  EXPECT_EQ(list.GetObject(0), 0x419);
  EXPECT_EQ(list.GetObject(8), 1024);
  // The lookup takes the primary language, without sub-language bits: 0x0C is French and 0x0A is
  // Spanish. A language without options of its own gives -1.
  EXPECT_EQ(IndexOfLangSpecificFlags(0x0C), 0);
  EXPECT_EQ(IndexOfLangSpecificFlags(0x0A), 1);
  EXPECT_EQ(IndexOfLangSpecificFlags(0x07), -1);
  EXPECT_EQ(LangSpecificFlags[0].OptionCount, 3);
  EXPECT_STREQ(LangSpecificFlags[1].Captions[1],
               "Replace ! and ? at the beginning of sentences with \xC2\xA1 and \xC2\xBF");
}

TEST(Languages, DrawLanguageItem) {
  TBitmap bmp(200, 20);
  TCanvas canvas(bmp);
  // A white background makes every other colour found later a trace of the drawing, and turns
  // black when inverted.
  canvas.FillRectColor(TRect{0, 0, 200, 20}, clWhite);
  LangManager()->DrawLanguageItem(0x0409, canvas, true, TRect{0, 0, 200, 20});
  // The separator is the bottom row inverted; the name leaves dark pixels above it.
  for (int x = 0; x < 200; x += 37) EXPECT_EQ(canvas.GetPixel(x, 19), clBlack) << x;
  int dark = 0;
  // Row 19 is left out because the separator alone would add 200 dark pixels and hide a missing
  // name.
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 200; ++x) dark += canvas.GetPixel(x, y) != clWhite;
  // The limit is kept low because the exact number of pixels depends on the font that draws the
  // name.
  EXPECT_GT(dark, 20);
}
