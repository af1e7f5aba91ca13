// Menus from resources and language packs, id-string tables, and menus shown on the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/Managers.h"
#include "foundation/JpegImage.h"
#include "foundation/LangPacks.h"
#include "foundation/PngImage.h"
#include "foundation/MenuResources.h"
#include "foundation/ResourceFormats.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "tests/support/ScratchHome.h"

namespace {

// The items of a level as "caption~id" lines, sub-items indented by one blank per level.
void Dump(TMenuItem* item, std::string& out, int level = 0) {
  // Each item's line comes before those of its sub-items, so comparing the text checks order and
  // nesting as well as captions and ids. The level only sets the number of leading blanks.
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* it = item->Items(i);
    out += std::string(level, ' ') + WideToUtf8(it->Caption) + "~" + std::to_string(it->Command()) + "\n";
    Dump(it, out, level + 1);
  }
}

// Each call loads into a fresh menu, so a pack file written between two calls can show in the
// second. An exception from loading passes through to the caller, which the test of an unknown
// name relies on.
std::string DumpMenu(const std::string& name) {
  TPopupMenu m(nullptr);
  LoadCustomMenu(&m, name);
  std::string out;
  Dump(m.Items(), out);
  return out;
}

}  // namespace

TEST(MenuStream, TextTranslatesToTheByteStream) {
  std::string s;
  ASSERT_TRUE(MenuTextToStream("; comment\nA~1\n B~2\n   C~3\nD ; no id\n\nE ~ 12 \n", s));
  std::string expect;
  // An item in the stream is one length byte, the caption's bytes and the id as four bytes, lowest
  // first. "A~1" becomes 01 41 01 00 00 00. The comment line and the empty line of the source add
  // nothing.
  auto item = [&](const std::string& c, uint32_t id) {
    expect += static_cast<char>(c.size());
    expect += c;
    uint8_t b[4];
    PutLE32(b, id);
    expect.append(reinterpret_cast<char*>(b), 4);
  };
  item("A", 1);
  expect += '\xFE';
  item("B", 2);
  expect += '\xFE';  // deeper by two blanks: still one level
  item("C", 3);
  expect += std::string(3, '\xFF');  // three blanks less: three levels closed
  item("D", 0);                      // blanks before a comment are no part of the caption
  // The caption runs right up to the tilde, so "E ~ 12 " keeps the blank after E, while the blanks
  // around the number are dropped.
  item("E ", 12);
  EXPECT_EQ(s, expect);
  // In turn: an id that is no number, an empty caption, neither caption nor id, and an id beyond
  // 32 bits (99999999999 against a top value of 4294967295).
  for (const char* bad : {"Open ~ x\n", "~5\n", " ~\n", "A~99999999999\n"})
    EXPECT_FALSE(MenuTextToStream(bad, s)) << bad;
  // The length prefix is a single byte, so a caption can have at most 255 bytes; 256 must be
  // refused, as the prefix could not hold it.
  EXPECT_FALSE(MenuTextToStream(std::string(256, 'x') + "~1\n", s));
}

TEST(MenuStream, DamagedStreamsAreSilentAborts) {
  TMenuItem root;
  // The length byte promises five characters and only two follow. The literal is split after \x05
  // because a and b are hex digits and would otherwise be read as part of the escape.
  EXPECT_THROW(BuildMenuFromStream(&root, std::string("\x05"
                                                      "ab",
                                                      3)),
               EAbort);
  // A marker that opens a sub-level needs an item before it to hold the sub-items; as the first
  // byte it has none.
  EXPECT_THROW(BuildMenuFromStream(&root, std::string("\xFE", 1)), EAbort);
  // A 255 at the top level ends the stream.
  root.Clear();
  // The length is given because the ids contain zero bytes, at which a plain C string would end. X
  // takes six bytes, the 255 follows, and the well-formed item Y after it must not appear.
  BuildMenuFromStream(&root, std::string("\x01X\x07\0\0\0\xFF\x01Y\x08\0\0\0", 14));
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(root.Items(0)->Command(), 7);
}

TEST(MenuResources, BuiltInMenusReadAsWritten) {
  EXPECT_EQ(DumpMenu("PASTEOPTIONS"),
            "Paste As &Environment~3380\nPaste As New &Rows~3381\nPaste As New Colu&mns~3382\nPaste &Cells~3383\n"
            "Paste As Cell Co&ntents~3384\nPaste &Special...~3400\n");
  std::string symbol = DumpMenu("SYMBOL");
  EXPECT_NE(symbol.find("Section Break~0\n Continuous~3080\n Next Page~3081\n"), std::string::npos);
  EXPECT_NE(symbol.find("Copyright (\xC2\xA9)~3004\n"), std::string::npos);
  std::string pic = DumpMenu("PICLAYOUT");
  // A separator may carry an id of its own. 150204 is above 65535, so ids must not be narrowed to
  // 16 bits on their way from the resource to the item.
  EXPECT_EQ(pic.substr(0, 8), "-~150204");
  EXPECT_NE(pic.find("&Position~150206\n ?~15097\n"), std::string::npos);
  // An unknown name raises an exception; it does not give an empty menu.
  EXPECT_THROW(DumpMenu("NOSUCHMENU"), EResNotFound);
  // Every built-in menu reads without error and has items.
  std::vector<std::string_view> names = ResourceNames("_MENU");
  // The lower bound keeps the loop below from passing on an empty list of names.
  EXPECT_GE(names.size(), 50u);
  for (std::string_view n : names) EXPECT_FALSE(DumpMenu(std::string(n)).empty()) << n;
  EXPECT_EQ(DumpMenu("VRULER"), "Pa&ge Settings...~260\n-~0\n&Hide Ruler~6065\n");
}

TEST(MenuResources, NamedMenusFillTheirItemsInTheMainMenu) {
  TMainMenu m(nullptr);
  LoadCustomMenu(&m, "MAIN");
  // The item with this command gets its sub-items from the separate PASTEOPTIONS menu. That is why
  // the count and the last id below match the six lines the previous test reads from that menu.
  TMenuItem* paste = FindMenuItemByCommand(&m, kPasteOptionsCommand);
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste->Caption, u"Pa&ste Options");
  ASSERT_EQ(paste->Count(), 6);
  EXPECT_EQ(paste->Items(5)->Command(), 3400);
  TMenuItem* cells = FindMenuItemByCommand(&m, kCellAlignmentCommand);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->Caption, u"Cell Alignment");
  ASSERT_EQ(cells->Count(), 9);
  EXPECT_EQ(cells->Items(1)->Command(), 16123);
  // Depth first, last items first: 3360 is found in the Edit menu; a missing id gives null.
  EXPECT_EQ(FindMenuItemByCommand(&m, 3360)->Parent()->Caption, u"&Edit");
  EXPECT_EQ(FindMenuItemByCommand(&m, 424242), nullptr);
}

TEST(MenuResources, NamedMenusInsideNamedMenusKeepOnlyTheirOwnItems) {
  // A pack's menu text may nest an item that opens a named menu under another such item: the
  // outer named menu replaces the stream's sub-items, the inner item among them.
  auto indent = [](const std::string& text, int level) {
    std::string r;
    // The loop ends when no further line break is found, so text after the last one would be
    // dropped. Dump ends each line with a break, so nothing is lost here.
    for (size_t p = 0, nl; (nl = text.find('\n', p)) != std::string::npos; p = nl + 1)
      r += std::string(level, ' ') + text.substr(p, nl + 1 - p);
    return r;
  };
  // The expected sub-items are read through the same loader instead of being written out, so the
  // cases below check only the nesting and not the wording of the two menus.
  const std::string paste = DumpMenu("PASTEOPTIONS"), cells = DumpMenu("CELLALIGN");
  // In the last case P sits under A and holds C, which holds x. P takes the items of PASTEOPTIONS,
  // and C and x vanish. They must still be read past with their level markers, or B would not land
  // back under A.
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"P~3370\n C~16119\n", "Pa&ste Options~3370\n" + indent(paste, 1)},
      {"C~16119\n P~3370\n  C~16119\n", "Cell Alignment~16119\n" + indent(cells, 1)},
      {"A~1\n P~3370\n  C~16119\n   x~5\n B~2\n", "A~1\n Pa&ste Options~3370\n" + indent(paste, 2) + " B~2\n"},
  };
  for (const auto& c : cases) {
    std::string stream;
    ASSERT_TRUE(MenuTextToStream(c.text, stream)) << c.text;
    // A bare item serves as the root here; building from a stream needs no menu object around it.
    TMenuItem root;
    BuildMenuFromStream(&root, stream);
    std::string got;
    Dump(&root, got);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(MenuResources, FindByCommandPrefersLaterAndDeeperItems) {
  TMenuItem root;
  TMenuItem* a = root.Add(u"a", 5);
  TMenuItem* b = root.Add(u"b", 0);
  TMenuItem* inner = b->Add(u"inner", 5);
  // The search starts at the last item and looks into its sub-items, so inner, under b, is met
  // before a although both have id 5.
  EXPECT_EQ(FindMenuItemByCommand(&root, 5), inner);
  // With inner gone, b itself has id 0 and does not match, so the search goes on to a.
  b->Delete(0);
  EXPECT_EQ(FindMenuItemByCommand(&root, 5), a);
}

class PackMenuTest : public ScratchHome {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    ScratchHome::SetUp();
    // The folder is asked for only after the base class has set up the scratch home, so the pack
    // files of a test are written once that home is in place.
    dir = LangPackTestFolder();
    std::filesystem::create_directories(dir / "Menus");
    // The test mode is a global switch, so TearDown has to turn it off again. The id tables are
    // reset at both ends so that entries from one test's files do not answer in the next.
    LangTestMode = true;
    ResetPackIdTables();
  }
  void TearDown() override {
    LangTestMode = false;
    ResetPackIdTables();
    ScratchHome::TearDown();
  }
};

TEST_F(PackMenuTest, PackMenuTextReplacesCaptionsAndABadFileIsIgnored) {
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the menu is read. The literal is broken after \x9F because the following b is a hex
  // digit.
  std::ofstream(dir / "Menus" / "CASE.txt") << "; Deutsch\n&Gro\xC3\x9F"
                                               "buchstaben~3980\n&Kleinbuchstaben ~ 4000\n";
  EXPECT_EQ(DumpMenu("CASE"),
            "&Gro\xC3\x9F"
            "buchstaben~3980\n&Kleinbuchstaben ~4000\n");
  // A translated PASTEOPTIONS reaches the main menu's Paste Options item too.
  std::ofstream(dir / "Menus" / "PASTEOPTIONS.txt") << "&Einf\xC3\xBCgen~3380\n";
  // The pack's PASTEOPTIONS has a single line, so the item in the main menu holds one sub-item
  // instead of the built-in six: a pack file replaces the whole list and is not merged into it.
  TMainMenu m(nullptr);
  LoadCustomMenu(&m, "MAIN");
  TMenuItem* paste = FindMenuItemByCommand(&m, kPasteOptionsCommand);
  ASSERT_EQ(paste->Count(), 1);
  EXPECT_EQ(paste->Items(0)->Caption, u"&Einf\u00FCgen");
  // One bad line rejects the file: the built-in menu is used.
  std::ofstream(dir / "Menus" / "CASE.txt") << "&Gross~3980\nOpen ~ x\n";
  // The first line of the file is valid on its own, yet it is not used either: a file counts as a
  // whole or not at all. The sixteen characters compared are exactly the first built-in line with
  // its line break.
  EXPECT_EQ(DumpMenu("CASE").substr(0, 16), "&Uppercase~3980\n");
}

TEST(IdStrings, BuiltInTablesAnswerByBinarySearch) {
  std::string_view events = IdStringResource("EVENTS");
  // The table begins with its number of entries as four bytes, lowest first. The same 68 comes
  // back below as the size of the full list.
  EXPECT_EQ(GetLE32(events.data()), 68u);
  EXPECT_EQ(GetIdString(events, 200, idtNone), u"Program start");
  EXPECT_EQ(GetIdString(events, 15000, idtNone), u"Writing target reached");
  // Here and in the next two lines the id lies between two entries, below the first and above the
  // last. Each of these misses gives an empty string.
  EXPECT_EQ(GetIdString(events, 210, idtNone), u"");  // between two stored ids
  EXPECT_EQ(GetIdString(events, 0, idtNone), u"");
  EXPECT_EQ(GetIdString(events, 99999, idtNone), u"");
  EXPECT_EQ(GetIdString(IdStringResource("HELPINDEX"), 24550, idtNone), u"_general_settings*#Measurements");
  EXPECT_EQ(GetIdString(IdStringResource("COMMANDS"), 3380, idtNone), u"Paste as environment");
  TStringList all;
  GetAllIdStrings(events, all, idtNone);
  ASSERT_EQ(all.Count(), 68);
  // The list carries each id as the object beside its text. The entries come in ascending id
  // order, from 200 up to 15000, as a binary search needs them.
  EXPECT_EQ(all.GetObject(0), 200);
  EXPECT_EQ(all[67], u"Writing target reached");
  // Damaged data: a count larger than the data gives nothing, never a read past the end.
  std::string bad = std::string(events.substr(0, 8));
  // The eight bytes still claim 68 entries but hold only four bytes after the count. The lookup
  // has to compare the count with the size of the data before it reads an entry.
  EXPECT_EQ(GetIdString(bad, 200, idtNone), u"");
}

TEST(IdStrings, SourceFormErrors) {
  std::string t;
  // The source lists 5 before 3 and both are found. The conversion therefore has to sort by id,
  // since the lookup depends on that order.
  EXPECT_TRUE(IdStringSourceToTable("# c\n5\tfive\n3\tthree\n", t));
  EXPECT_EQ(GetIdString(t, 3, idtNone), u"three");
  EXPECT_EQ(GetIdString(t, 5, idtNone), u"five");
  // Two lines with the same id are refused; neither the first nor the last wins.
  EXPECT_FALSE(IdStringSourceToTable("5\ta\n5\tb\n", t));
  EXPECT_FALSE(IdStringSourceToTable("x\ta\n", t));
  // The longest text accepted is 1023 characters; this line and the next stand on either side of
  // that limit.
  EXPECT_FALSE(IdStringSourceToTable("7\t" + std::string(1024, 'a') + "\n", t));
  EXPECT_TRUE(IdStringSourceToTable("7\t" + std::string(1023, 'a') + "\n", t));
}

TEST_F(PackMenuTest, PackIdTablesComeFirstAndABadLineEmptiesThem) {
  // The comment line and the line without a tilde are skipped and do no harm to the rest. In the
  // last entry the comment and the blank before it are cut from the text.
  std::ofstream(dir / "Events.txt") << "; events\n200 ~ Programmstart\nno tilde here\n220~Programmende ; end\n";
  std::string_view events = IdStringResource("EVENTS");
  EXPECT_EQ(GetIdString(events, 200, idtEvents), u"Programmstart");
  EXPECT_EQ(GetIdString(events, 220, idtEvents), u"Programmende");
  // Id 400 is not in the pack's file, so the built-in text answers. Fallback works for each id by
  // itself, and idtNone below leaves the pack out altogether.
  EXPECT_EQ(GetIdString(events, 400, idtEvents), u"Drop of a toolbar menu");
  EXPECT_EQ(GetIdString(events, 200, idtNone), u"Program start");
  TStringList all;
  GetAllIdStrings(events, all, idtEvents);
  EXPECT_EQ(all[0], u"Programmstart");
  for (const char* bad : {"x ~ text\n", "12 ~   \n", "99999999999 ~ a\n"})
    EXPECT_TRUE(ParsePackIdTable(std::string("1 ~ a\n") + bad).Ids.empty()) << bad;
}

// ---- Menus on the headless host

class MenuWindowTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
};

TEST_F(MenuWindowTest, PopupMenuKeysAndClicksChooseCommands) {
  TPopupMenu m(nullptr);
  LoadCustomMenu(&m, "CASE");
  int clicked = 0;
  m.OnItemClick = [&](TMenuItem* it) { clicked = it->Command(); };
  int inits = 0;
  m.OnInitPopup = [&](TMenu*, TMenuItem*) { ++inits; };
  // Down twice selects the second item, Enter chooses it.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    // Nothing is selected when the popup opens, so the first Down goes to the first item and only
    // the second Down reaches 4000.
    d.PressKey(VK_DOWN);
    d.PressKey(VK_DOWN);
    d.PressKey(VK_RETURN);
  });
  // Popup returns only when the menu has closed, with the chosen command or 0 if it was dismissed.
  // The input therefore has to be queued before the call, here and in the other tests.
  EXPECT_EQ(m.Popup(100, 100), 4000);
  EXPECT_EQ(clicked, 4000);
  EXPECT_EQ(inits, 1);
  // An accelerator letter chooses its item; Escape dismisses.
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.TypeText(u"h"); });
  EXPECT_EQ(m.Popup(100, 100), 4030);
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_EQ(m.Popup(100, 100), 0);
  EXPECT_FALSE(MenuIsOpen());
  // A click on an item chooses it; the window stays on the work area.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    TWindow* w = OpenMenuWindows().front();
    EXPECT_LE(w->BoundsRect().right, 1280);
    // The height 35 is the 2-pixel frame, the first row of 22 and half of the second row, so the
    // pointer is in the middle of the second item.
    d.MouseMove(w, 40, 2 + 22 + 11);
    d.MouseDown(w, 40, 2 + 22 + 11);
    d.MouseUp(w, 40, 2 + 22 + 11);
  });
  // Opening at 1270 leaves ten pixels up to the right edge at 1280, so the window has to move left
  // for the bound checked in the step to hold.
  EXPECT_EQ(m.Popup(1270, 100), 4000);
}

TEST_F(MenuWindowTest, PopupCopyTurnsMissingItemsIntoSeparators) {
  TPopupMenu source(nullptr);
  LoadCustomMenu(&source, "SELECT");
  // A null between two items becomes a separator line, while the nulls at the end add nothing. The
  // window is therefore 2 x 22 + 9 + 4 = 57 pixels high.
  TMenuItem* items[5] = {source.Items()->Items(0), nullptr, source.Items()->Items(2), nullptr, nullptr};
  size_t lines = 0;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    TWindow* w = OpenMenuWindows().front();
    // Two items and one separator: 2 x 22 + 9 pixels of items and the frame.
    lines = static_cast<size_t>(w->Height());
    d.PressKey(VK_UP);
    d.PressKey(VK_RETURN);
  });
  EXPECT_EQ(ShowPopupMenuCopy(10, 10, nullptr, items, 4), 3780);
  EXPECT_EQ(lines, 2u * 22 + 9 + 2 + 2);
  // The source menu is left as it was.
  EXPECT_EQ(source.Items()->Count(), 6);
}

TEST_F(MenuWindowTest, MainMenuBarOpensDropDownsAndMovesBetweenThem) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  TMainMenu menu(&form);
  LoadCustomMenu(&menu, "MAIN");
  menu.AttachTo(&form);
  form.Show();
  driver.Pump();
  int chosen = 0;
  menu.OnItemClick = [&](TMenuItem* it) { chosen = it->Command(); };
  // Click File, move right to Edit with the keyboard, choose its first item.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    d.PressKey(VK_RIGHT);
    d.PressKey(VK_RETURN);
  });
  // The bar's item is measured after the form was shown and pumped. The click then opens the
  // drop-down, and the step queued above supplies the keys while it is open.
  TRect r = menu.Bar()->ItemRect(0);
  driver.MouseDown(menu.Bar(), r.left + 3, 5);
  driver.MouseUp(menu.Bar(), r.left + 3, 5);
  driver.Pump();
  EXPECT_EQ(chosen, 3840);
  // Once the drop-down has closed, no item of the bar may stay highlighted.
  EXPECT_EQ(menu.Bar()->HotIndex, -1);
}

TEST(PictureResources, PicturesLoadFromResourcesAndMissingOnesRaise) {
  TPNGImage cat;
  LoadPNGResource("CAT", cat);
  EXPECT_EQ(cat.Width(), 160);
  EXPECT_EQ(cat.Height(), 200);
  TPNGImage none;
  EXPECT_THROW(LoadPNGResource("NOSUCHPICTURE", none), EResNotFound);
  TJPEGImage jpeg;
  EXPECT_THROW(LoadJPEGResource("NOSUCHPICTURE", jpeg), EResNotFound);
}

TEST(SharedGlyphs, CellsAreCutAndTheKeyColourReplaced) {
  // Glyphs 0 to 22 are 16 pixels wide and end at 23 x 16 = 368. From 23 on they are 21 wide, and
  // this strip has room for three of them, 23 to 25, which makes 26 the first missing one.
  TBitmap strip(368 + 21 * 3, 16);
  strip.Canvas().FillRectColor(Bounds(0, 0, strip.Width(), 16), 0x112233);
  strip.SetPixel(16 * 2 + 1, 1, 0x008080);  // olive in glyph 2
  strip.SetPixel(368, 0, 0x008080);         // the first pixel of glyph 23
  strip.SetPixel(368 + 20, 15, 0x445566);   // the last pixel of glyph 23
  auto g2 = CutSharedGlyph(strip, 2, 0x0000FF, 96);
  ASSERT_TRUE(g2);
  EXPECT_EQ(g2->Width(), 16);
  EXPECT_EQ(g2->GetPixel(1, 1), 0x0000FFu);
  EXPECT_EQ(g2->GetPixel(0, 0), 0x112233u);
  auto g23 = CutSharedGlyph(strip, 23, 0x00FF00, 96);
  ASSERT_TRUE(g23);
  EXPECT_EQ(g23->Width(), 21);
  EXPECT_EQ(g23->GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(g23->GetPixel(20, 15), 0x445566u);
  EXPECT_FALSE(CutSharedGlyph(strip, 26, 0, 96));  // beyond the strip
  // At 144 dpi sizes grow by 144 / 96 = 1.5. The height 16 becomes 24, and the width 21 becomes
  // 31.5, cut to 31.
  auto big = CutSharedGlyph(strip, 23, 0, 144);
  EXPECT_EQ(big->Width(), 31);
  EXPECT_EQ(big->Height(), 24);
}

TEST_F(MenuWindowTest, KeyboardOpensTheBarWithTheFirstItemSelected) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  TMainMenu menu(&form);
  LoadCustomMenu(&menu, "MAIN");
  menu.AttachTo(&form);
  form.Show();
  int chosen = 0;
  menu.OnItemClick = [&](TMenuItem* it) { chosen = it->Command(); };
  driver.AnswerWithKey(VK_RETURN);
  // The call returns after the drop-down has closed, so the key is queued first. Enter without an
  // arrow key already chooses 3840, which shows that the first item was selected on opening.
  EXPECT_TRUE(menu.KeyboardOpen(0, u'e'));  // Alt+E: the Edit menu
  EXPECT_EQ(chosen, 3840);
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    d.PressKey(VK_DOWN);
    d.PressKey(VK_RETURN);
  });
  EXPECT_TRUE(menu.KeyboardOpen(VK_F10, 0));  // F10: the File menu
  EXPECT_EQ(chosen, 105);
  // No title in the bar answers to q, so the call reports false and opens nothing; no key is
  // queued that could close a menu.
  EXPECT_FALSE(menu.KeyboardOpen(0, u'q'));
}

TEST(Illustrations, WrappingAndPositionPicturesFollowTheirLayouts) {
  TColor window = GetPaletteColor(3), line = GetPaletteColor(8), frame = GetPaletteColor(6);
  // The checks below tell text lines from bare background by colour alone, so they would mean
  // nothing if the palette gave both the same value.
  ASSERT_NE(window, line);
  auto s1 = DrawWrapIllustration(1);
  EXPECT_EQ(s1->GetPixel(50, 25 + 37 * 3 + 7), line);   // left piece
  EXPECT_EQ(s1->GetPixel(350, 25 + 37 * 3 + 7), line);  // right piece
  EXPECT_NE(s1->GetPixel(100, 25 + 37 * 3 + 7), line);  // the gap around the picture
  auto s0 = DrawWrapIllustration(0);
  EXPECT_EQ(s0->GetPixel(230, 25 + 37 * 7 + 7), line);
  EXPECT_EQ(s0->GetPixel(100, 25 + 37 * 7 + 7), window);
  // Behind the text (5) the lines cross the picture; in front (6) the picture covers them.
  auto s5 = DrawWrapIllustration(5), s6 = DrawWrapIllustration(6);
  // The same point is read in both pictures. In 5 it has the line colour; in 6 it is neither line
  // nor background, so it must belong to the picture.
  EXPECT_EQ(s5->GetPixel(200, 140), line);
  EXPECT_NE(s6->GetPixel(200, 140), line);
  EXPECT_NE(s6->GetPixel(200, 140), window);
  // Position 0: the picture at the top left, its surroundings cleared of lines.
  auto p0 = DrawPositionIllustration(0);
  EXPECT_EQ(p0->GetPixel(270, 75 + 57 * 4 + 5), window);
  EXPECT_EQ(p0->GetPixel(400, 75 + 57 * 4 + 5), line);
  EXPECT_FALSE(DrawWrapIllustration(7));
  EXPECT_FALSE(GetPositionIllustration(9));
  // This returns a plain pointer to a bitmap that is kept, as the repeated call below shows. The
  // caller must not delete it, nor use it after FreeIllustrations.
  TBitmap* small = GetPositionIllustration(4);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->Width(), 40);
  EXPECT_EQ(small->Height(), 56);
  EXPECT_EQ(small->GetPixel(0, 0), frame);
  EXPECT_EQ(small->GetPixel(39, 55), frame);
  EXPECT_EQ(GetPositionIllustration(4), small);  // kept
  EXPECT_EQ(GetWrapIllustration(2)->Width(), 36);
  FreeIllustrations();
}

TEST_F(MenuWindowTest, OwnerDrawnItemsChecksAndImagesPaint) {
  TPopupMenu m(nullptr);
  TImageList images(16, 16);
  auto red = std::make_unique<TBitmap>(16, 16);
  red->Canvas().FillRectColor(Bounds(0, 0, 16, 16), 0x0000FF);
  images.Add(std::move(red));
  m.Images = &images;
  TMenuItem* pic = m.Items()->Add(u"&Picture", 1);
  pic->ImageIndex = 0;
  TMenuItem* check = m.Items()->Add(u"&Checked", 2);
  check->Checked = true;
  TMenuItem* own = m.Items()->Add(u"?", 16120);
  int draws = 0;
  // The measured height sets the row's height: the window is 2 + 22 + 22 + 40 + 2 = 88 pixels
  // high, and the third row starts at 46, so the sample at 66 lies in its middle.
  own->OnMeasureItem = [](TMenuItem*, TCanvas&, int& w, int& h) {
    w = 30;
    h = 40;
  };
  own->OnDrawItem = [&](TMenuItem*, TCanvas& c, const TRect& r, bool) {
    ++draws;
    c.FillRectColor(r, 0x00FF00);
  };
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    TWindow* w = OpenMenuWindows().front();
    EXPECT_EQ(w->Height(), 2 + 22 + 22 + 40 + 2);
    TBitmap* b = w->Buffer();
    EXPECT_EQ(b->GetPixel(2 + 14, 2 + 11), 0x0000FFu);  // the image in the gutter
    EXPECT_EQ(b->GetPixel(10, 2 + 44 + 20), 0x00FF00u);  // the owner-drawn item
    EXPECT_GE(draws, 1);
    // A check mark is drawn in the second item's gutter.
    bool marked = false;
    // Rows 24 to 45 are the second item. The scan stops before x 30 to stay in the gutter, so that
    // the text of the caption does not pass for a check mark.
    for (int y = 24; y < 46; ++y)
      for (int x = 2; x < 30; ++x) marked |= b->GetPixel(x, y) == Theme::kText;
    EXPECT_TRUE(marked);
    d.PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(m.Popup(50, 50), 0);
}
