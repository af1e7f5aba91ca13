// The symbols window and the character picker as their users meet them: codes typed in both
// bases, a code the font lacks, favourites, symbol hot keys, the picker's Cancel and code lists,
// Insert and the special characters, clips saved to the library, and the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/HotKeys.h"
#include "controls/AdvCombo.h"
#include "dialogs/CharMap.h"
#include "dialogs/Symbols.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace fs = std::filesystem;

namespace {

// One run of the character picker: the arguments it starts with and the code it hands back. Tests
// read the result from the copy in Pick's Out, so a value left untouched, such as Font after
// Cancel, can be checked too.
struct TPick {
  WideString Font;
  int32_t Initial = 0;
  // Borrowed, not copied: the vector must outlive the dialog run. Null lets the map list the
  // font's own characters instead of a given set.
  const std::vector<uint32_t>* Codes = nullptr;
  // 1 opens the picker with its font box. 2 is the form without one, where a missing code can only
  // be reported, not looked for in other fonts.
  uint8_t Mode = 1;
  int32_t Code = 0;
};

// Wraps a check on the open form into a dialog step. The cast fails if some other window is modal;
// ASSERT_NE then leaves only this step, so act never sees a null form, while the remaining steps
// and the test body still run.
TDialogStep Act(std::function<void(TInsertSymbolForm&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<TInsertSymbolForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// Only the pointer is captured, so the text must live until the step runs; string literals do.
TDialogStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

bool HasCode(const TCharMap& map, uint32_t code) {
  return std::find(map.Codes.begin(), map.Codes.end(), code) != map.Codes.end();
}

// The symbol window, the options, the command links and the message hook are all global, so this
// fixture saves or resets them around each test. A test that changes other globals, such as the
// hot key manager's lists, has to put those back itself.
class Symbols : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    RegisterCharMapClass();
    flagsDOff_ = GeneralOptions.FlagsDOff;
    // Every test starts in decimal. With the bit set, code 65 would stand in the edit as four
    // hexadecimal digits and typed numbers would be read in base 16.
    GeneralOptions.FlagsDOff &= ~kHexSymbolCodesBit;
    links_ = CommandLinks();
    // Message boxes are recorded and answered at once instead of opening. The hook reads answer at
    // the time of the call, so a test can change it between actions. It captures this fixture,
    // which is why TearDown has to remove it.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
    // A window left open would bring its font, selection and favourites along; after this, the
    // next ShowSymbolWindow builds a new one.
    FreeSymbolWindow();
  }
  void TearDown() override {
    // The window goes first, while the message hook and the command links it may call are still in
    // place.
    FreeSymbolWindow();
    SetMessageDlgHook(nullptr);
    CommandLinks() = links_;
    GeneralOptions.FlagsDOff = flagsDOff_;
    SetClipLibraryFolderForTest(WideString());
  }
  // Runs the modal picker while the steps act on it in order. The picker reports Cancel as code 0,
  // so a nonzero code doubles as the Ok of the result.
  TScriptedDialogResult<TPick> Pick(const TPick& in, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TPick>(
        driver, in,
        [](TPick& p) {
          p.Code = ExecuteInsertSymbolForm(p.Font, p.Initial, p.Codes, p.Mode);
          return p.Code != 0;
        },
        steps);
  }
  // The symbol window on a font and a code.
  TInsertSymbolForm& Window(const char16_t* font, uint32_t code) {
    // Opens the window only if needed; SelectFontAndChar then sets the state the test wants,
    // whatever the settings made it start with.
    ShowSymbolWindow();
    TInsertSymbolForm* w = SymbolWindow();
    EXPECT_NE(w, nullptr);
    w->SelectFontAndChar(font, code);
    return *w;
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  // Given to every message until changed. Tests with a yes or no question set it before they act.
  int answer = mrOk;
  uint32_t flagsDOff_ = 0;
  TCommandLinks links_;
};

TEST_F(Symbols, ACodeTypedInDecimalIsSelectedAndRewrittenInHexadecimal) {
  TPick in{u"DejaVu Sans", 65};
  const auto r = Pick(in, {Act([](TInsertSymbolForm& f) {
                             EXPECT_EQ(f.CharMap->SelectedCode, 65u);
                             EXPECT_EQ(f.CodeEdt->Text(), u"65");
                             // Changing the text is enough to move the selection; no button is
                             // needed. Read in decimal, 169 is 0xA9, whereas the same digits in
                             // hexadecimal would select 0x169, which is 361.
                             f.CodeEdt->SetText(u"169");
                             EXPECT_EQ(f.CharMap->SelectedCode, 0xA9u);
                             // The edit keeps what was typed: a selection that came from the edit
                             // must not rewrite it under the user's hands.
                             EXPECT_EQ(f.CodeEdt->Text(), u"169");
                             EXPECT_EQ(f.SubsetCmbBx->Text(), u"Latin-1");
                             // The button flips the option bit and rewrites the current code in
                             // the new base, padded to four digits: 169 becomes 00a9. The
                             // selection itself stays.
                             f.HexBtn->Click();
                             EXPECT_TRUE(HexSymbolCodes());
                             EXPECT_EQ(f.CodeEdt->Text(), u"00a9");
                             // Typed in hexadecimal now.
                             f.CodeEdt->SetText(u"20AC");
                             EXPECT_EQ(f.CharMap->SelectedCode, 0x20ACu);
                           }),
                           Press("OK")});
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Out.Code, 0x20AC);
  EXPECT_EQ(r.Out.Font, u"DejaVu Sans");
  EXPECT_TRUE(messages.empty());
}

TEST_F(Symbols, ACodeTheFontLacksAsksForAnotherFont) {
  const std::string question = FormatMsg(STheSelectedFontHasNo2446, {"9731"});
  // Messages holds the expected texts in order, and Answer is given to each of them. For 888 that
  // means Yes to the question, then the same answer to the notice that no font has it.
  struct Case {
    const char* Name;
    uint8_t Mode;
    const char16_t* Typed;
    int Answer;
    std::vector<std::string> Messages;
    bool Switched;
  } cases[] = {
      {"Yes finds a font with the snowman", 1, u"9731", mrYes, {question}, true},
      {"No keeps the font", 1, u"9731", mrNo, {question}, false},
      {"no font has it", 1, u"888", mrYes,
       {FormatMsg(STheSelectedFontHasNo2446, {"888"}), FormatMsg(SNoFontOnYourSystem, {"888"})}, false},
      {"the picker without a font box only says so", 2, u"9731", mrYes,
       {FormatMsg(STheSelectedFontHasNo, {"9731"})}, false},
      {"above 16 bits", 1, u"70000", mrYes, {Msg(STheSpecifiedNumberIsInvalid)}, false},
      {"below the space", 1, u"31", mrYes, {Msg(STheSpecifiedNumberIsInvalid)}, false},
      {"no number", 1, u"x1", mrYes, {Msg(STheSpecifiedNumberIsInvalid)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    answer = c.Answer;
    TPick in{u"Liberation Serif", 65, nullptr, c.Mode};
    const auto r = Pick(in, {Act([&c](TInsertSymbolForm& f) {
                               // The table only makes sense if this font has no snowman, 9731.
                               // With a font that has it, no question would be asked and the cases
                               // would prove nothing.
                               ASSERT_FALSE(HasCode(*f.CharMap, 9731));
                               f.CodeEdt->SetText(c.Typed);
                               f.InsertBtn->Click();
                               // Insert on a missing code never closes the picker, not even when
                               // Yes switches the font. The user sees the new font first, and the
                               // OK step that follows is what accepts it.
                               EXPECT_EQ(f.ModalResult, mrNone);
                               if (c.Switched) {
                                 // Which font is found depends on the fonts installed, so the test
                                 // asks only that it is a different one and that the font box and
                                 // the map agree on it.
                                 EXPECT_NE(f.CharMap->FontName, u"Liberation Serif");
                                 EXPECT_EQ(f.FontCmbBx->Text(), f.CharMap->FontName);
                                 EXPECT_EQ(f.CharMap->SelectedCode, 9731u);
                               } else {
                                 EXPECT_EQ(f.CharMap->FontName, u"Liberation Serif");
                               }
                             }),
                             // The typed code stands selected only after a switch; else the
                             // dialog stays until cancelled.
                             Press(c.Switched ? "OK" : "Cancel")});
    // Without a switch the last step is Cancel, which gives code 0 and so Ok false.
    EXPECT_EQ(r.Ok, c.Switched);
    EXPECT_EQ(messages, c.Messages);
    if (c.Switched) {
      EXPECT_EQ(r.Out.Code, 9731);
    }
  }
}

TEST_F(Symbols, ThePickersCancelReturnsNothingAndACodeListHidesTheFontRow) {
  TPick in{u"Liberation Serif", 65};
  auto r = Pick(in, {Press("Cancel")});
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Out.Code, 0);
  EXPECT_EQ(r.Out.Font, u"Liberation Serif");

  // Deliberately not in ascending order, to show that the map keeps the caller's order.
  const std::vector<uint32_t> bullets{0x2022, 0x25CF, 0x2013};
  TPick list{u"DejaVu Sans", 0x25CF, &bullets, 2};
  r = Pick(list, {Act([&bullets](TInsertSymbolForm& f) {
                    EXPECT_FALSE(f.FontCmbBx->Visible());
                    EXPECT_FALSE(f.FontLbl->Visible());
                    EXPECT_FALSE(f.SubsetCmbBx->Visible());
                    EXPECT_FALSE(f.FavCharMap->Visible());
                    EXPECT_FALSE(f.ClipBtn->Visible());
                    EXPECT_EQ(f.CharMap->Codes, bullets);
                    EXPECT_EQ(f.CharMap->SelectedCode, 0x25CFu);
                    // With the font row hidden, the map moves up into its place.
                    EXPECT_EQ(f.CharMap->Top(), f.FontCmbBx->Top());
                    // Right moves by position, not by code value: from 0x25CF at index 1 to index
                    // 2, which holds the smaller 0x2013.
                    f.CharMap->Perform(WM_KEYDOWN, VK_RIGHT);
                  }),
                  Press("OK")});
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Out.Code, 0x2013);
  EXPECT_EQ(r.Out.Font, u"DejaVu Sans");
}

TEST_F(Symbols, TheSubsetRowShowsOnlyForAFontsOwnUnicodeCharacters) {
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 65);
  EXPECT_TRUE(w.CharMap->HasUnicodeTable);
  EXPECT_GT(w.SubsetCmbBx->Count(), 1);
  EXPECT_TRUE(w.SubsetCmbBx->Visible());
  EXPECT_EQ(w.SubsetCmbBx->Items().front(), u"Basic Latin");
  // Choosing a subset selects its first character.
  const int greek = w.SubsetCmbBx->IndexOfData(UnicodeBlockIndex(u'\u03B1'));
  ASSERT_GE(greek, 0);
  w.SubsetCmbBx->SetItemIndex(greek);
  // The handler is called directly, as a choice by the user would call it; it is what moves the
  // selection in the map.
  w.SubsetCmbBx->OnChange(w.SubsetCmbBx);
  // Blocks are compared rather than codes, because the first character a font has in a block need
  // not be alpha.
  EXPECT_EQ(UnicodeBlockIndex(static_cast<WideChar>(w.CharMap->SelectedCode)), UnicodeBlockIndex(u'\u03B1'));
  // A character list that came from no Unicode table has no subsets to show.
  w.CharMap->HasUnicodeTable = false;
  // Synchronize works out the visibility of the controls again from the map's state, so a flag
  // changed by hand shows only after this call.
  w.Synchronize();
  EXPECT_FALSE(w.SubsetCmbBx->Visible());

  // A family whose only character table is a Macintosh one.
  const std::string font = testing::TempDir() + "zex-mac-map.ttf";
  const std::string script = testing::TempDir() + "zex-mac-map.py";
  // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
  // and closed before Python reads it. The script builds a font with one box glyph and replaces
  // its character tables with a single one of platform 1, mapping codes 65 to 90 to that box.
  std::ofstream(script) << "import sys\n"
                           "from fontTools.fontBuilder import FontBuilder\n"
                           "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
                           "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
                           "fb = FontBuilder(1000, isTTF=True)\n"
                           "fb.setupGlyphOrder(['.notdef', 'box'])\n"
                           "fb.setupCharacterMap({65: 'box'})\n"
                           "pen = TTGlyphPen(None)\n"
                           "pen.moveTo((100, 0)); pen.lineTo((100, 500)); pen.lineTo((500, 500)); pen.closePath()\n"
                           "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'box': pen.glyph()})\n"
                           "fb.setupHorizontalMetrics({'.notdef': (600, 0), 'box': (700, 100)})\n"
                           "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
                           "fb.setupNameTable({'familyName': 'Zex Mac Map', 'styleName': 'Regular'})\n"
                           "fb.setupOS2()\n"
                           "fb.setupPost()\n"
                           "table = CmapSubtable.newSubtable(6)\n"
                           "table.platformID, table.platEncID, table.language = 1, 0, 0\n"
                           "table.cmap = {c: 'box' for c in range(65, 91)}\n"
                           "fb.font['cmap'].tables = [table]\n"
                           "fb.save(sys.argv[1])\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + font).c_str()), 0) << "fontTools is needed";
  ASSERT_TRUE(AddPrivateFontFile(font));
  // The font list has to be built again before the new family can be selected by name.
  RebuildFonts();
  w.SelectFontAndChar(u"Zex Mac Map", 65);
  EXPECT_EQ(w.CharMap->FontName, u"Zex Mac Map");
  EXPECT_FALSE(w.CharMap->HasUnicodeTable);
  EXPECT_FALSE(w.SubsetCmbBx->Visible());
  EXPECT_FALSE(w.SubsetLbl->Visible());
  // The private font is process-wide. Removing it and rebuilding the list keeps it out of the
  // fonts that later tests search.
  RemovePrivateFontFile(font);
  RebuildFonts();
}

TEST_F(Symbols, FavouritesAreAddedOncePerFontAndDeletedInOrder) {
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 169);
  ASSERT_TRUE(w.FavCharMap->Empty());
  EXPECT_FALSE(w.DelFavBtn->Enabled());
  w.AddToFavBtn->Click();
  // The second click finds the same font and code in the list and adds nothing. Font and code
  // together form the key, so 169 in another font below is a new entry.
  w.AddToFavBtn->Click();
  EXPECT_EQ(w.FavouriteLines(), (std::vector<WideString>{u"DejaVu Sans\t169"}));
  w.SelectFontAndChar(u"Liberation Serif", 169);
  w.AddToFavBtn->Click();
  w.SelectFontAndChar(u"Liberation Serif", 174);
  w.AddToFavBtn->Click();
  EXPECT_EQ(w.FavouriteLines(),
            (std::vector<WideString>{u"DejaVu Sans\t169", u"Liberation Serif\t169", u"Liberation Serif\t174"}));
  // A newly added favourite becomes the selected one, here the third, at index 2.
  EXPECT_EQ(w.FavCharMap->SelectedIndex, 2);
  EXPECT_TRUE(w.DelFavBtn->Enabled());
  // Deleting the middle one selects the one after it; the last, the new last.
  w.FavCharMap->SelectIndex(1, kNoHintIndex, false);
  w.DelFavBtn->Click();
  // The index stays at 1, where Liberation Serif 174 has moved up. Deleting that one leaves a
  // single entry, so the index then falls back to 0.
  EXPECT_EQ(w.FavCharMap->SelectedIndex, 1);
  EXPECT_EQ(w.FavCharMap->SelectedFont, u"Liberation Serif");
  EXPECT_EQ(w.FavCharMap->SelectedCode, 174u);
  w.DelFavBtn->Click();
  EXPECT_EQ(w.FavouriteLines(), (std::vector<WideString>{u"DejaVu Sans\t169"}));
  EXPECT_EQ(w.FavCharMap->SelectedIndex, 0);
  w.DelFavBtn->Click();
  EXPECT_TRUE(w.FavCharMap->Empty());
  EXPECT_FALSE(w.DelFavBtn->Enabled());
  // Lines that do not hold a font and a code of 32 to 65535 are left out.
  w.LoadFavourites({u"A\t65", u"bad", u"\t65", u"B\t31", u"C\t65536", u"D\t66\textra", u"E\t1x"});
  EXPECT_EQ(w.FavouriteLines(), (std::vector<WideString>{u"A\t65"}));
}

TEST_F(Symbols, TheWindowsFontCharacterAndFavouritesReachTheSettingsAndComeBack) {
  // The fixture does not save these two settings, so the test restores them at its end.
  const WideString font = GeneralOptions.InsSymbol_Font;
  const int32_t ch = GeneralOptions.InsSymbol_Char;
  // The link hands out the live list, so the window reads its favourites from it and stores them
  // back into it.
  CommandLinks().FavouriteSymbols = [] { return &HotKeyManager().FavSymbols; };
  // Set before the window exists, because it loads its favourites when it is created.
  HotKeyManager().FavSymbols = {u"DejaVu Sans\t8364", u"broken line"};
  TInsertSymbolForm& w = Window(u"Liberation Serif", 174);
  EXPECT_EQ(w.FavouriteLines(), (std::vector<WideString>{u"DejaVu Sans\t8364"}));
  w.AddToFavBtn->Click();
  StoreSymbolWindowSettings();
  EXPECT_EQ(GeneralOptions.InsSymbol_Font, u"Liberation Serif");
  EXPECT_EQ(GeneralOptions.InsSymbol_Char, 174);
  // Storing writes the window's own list, so the broken line that was skipped on loading is now
  // gone from the settings as well.
  EXPECT_EQ(HotKeyManager().FavSymbols, (std::vector<WideString>{u"DejaVu Sans\t8364", u"Liberation Serif\t174"}));
  // A new window starts where the settings say.
  FreeSymbolWindow();
  ShowSymbolWindow();
  ASSERT_NE(SymbolWindow(), nullptr);
  EXPECT_EQ(StripAccelerator(SymbolWindow()->Caption()), u"Symbols & Characters");
  EXPECT_EQ(SymbolWindow()->CharMap->FontName, u"Liberation Serif");
  EXPECT_EQ(SymbolWindow()->CharMap->SelectedCode, 174u);
  EXPECT_EQ(SymbolWindow()->FavCharMap->Codes.size(), 2u);
  // Hiding the floating windows hides it; showing it again brings it back as it was.
  HideSymbolWindow();
  // Hiding keeps the window object, unlike FreeSymbolWindow, so SymbolWindow still returns it.
  EXPECT_FALSE(SymbolWindow()->Visible());
  ShowSymbolWindow();
  EXPECT_TRUE(SymbolWindow()->Visible());
  EXPECT_FALSE(driver.KeptAbove.empty());
  HotKeyManager().FavSymbols.clear();
  GeneralOptions.InsSymbol_Font = font;
  GeneralOptions.InsSymbol_Char = ch;
}

TEST_F(Symbols, AHotKeyIsAssignedAndKeyZeroRemovesIt) {
  HotKeyManager().SymbolHotKeys.clear();
  TCommandLinks& l = CommandLinks();
  l.SymbolHotKeys = [] { return &HotKeyManager().SymbolHotKeys; };
  l.FindSymbolHotKey = [](const std::u16string& font, int32_t ch, uint32_t& key) {
    return HotKeyManager().FindSymbolHotKey(font, ch, key);
  };
  l.HotKeyText = HotKeyCodeText;
  // Static, so the AskHotKey lambda can use both variables without capturing them. They outlive
  // the test, which is why asked is cleared before use.
  static std::vector<std::pair<WideString, uint32_t>> asked;
  static uint32_t nextKey = 0;
  asked.clear();
  // Stands in for the hot key dialog. key comes in as the present assignment and leaves as the
  // chosen one; returning true accepts it.
  l.AskHotKey = [](uint32_t& key, const std::u16string& name, bool) {
    asked.push_back({name, key});
    key = nextKey;
    return true;
  };
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 169);
  EXPECT_EQ(w.HotKeyEdt->Text(), MsgW(SNone));
  const THotKeyCode ctrlAltC = MakeHotKey(4 | 2, 'C');
  nextKey = ctrlAltC;
  w.HotKeyBtn->Click();
  // An assignment is stored as font, character code and key code, separated by tabs, with both
  // numbers in decimal.
  EXPECT_EQ(HotKeyManager().SymbolHotKeys,
            (std::vector<WideString>{u"DejaVu Sans\t169\t" + Utf8ToWide(std::to_string(ctrlAltC))}));
  EXPECT_EQ(w.HotKeyEdt->Text(), HotKeyCodeText(ctrlAltC));
  // An accepted key of 0 means no hot key: the line is removed from the list rather than stored
  // with a zero.
  nextKey = 0;
  w.HotKeyBtn->Click();
  EXPECT_TRUE(HotKeyManager().SymbolHotKeys.empty());
  EXPECT_EQ(w.HotKeyEdt->Text(), MsgW(SNone));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, u"'DejaVu Sans' symbol #169");
  // The dialog is offered the current key: 0 while none is assigned, and on the second call the
  // one just stored.
  EXPECT_EQ(asked[0].second, 0u);
  EXPECT_EQ(asked[1].second, ctrlAltC);
}

TEST_F(Symbols, InsertTypesTheSymbolInItsFontAndEachSpecialCharacterRunsItsCommand) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // Makes the document the target of the commands that Insert runs. Declared after doc, so it is
  // destroyed first and the target never outlives its document.
  TCommandTargetScope target(doc.get());
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 169);
  w.InsertBtn->Click();
  EXPECT_EQ(doc->CharAt(0, 0), u'\u00A9');
  TCharFormat f{};
  doc->GetCharFormat(0, 1, f);
  // The format holds a font handle, so it has to be resolved to a font before its name can be
  // compared.
  ASSERT_NE(FontOfHandle(f.Font), nullptr);
  EXPECT_EQ(FontOfHandle(f.Font)->FaceName, u"DejaVu Sans");
  // A double click in the map does the same.
  w.CharMap->Perform(WM_LBUTTONDBLCLK, 0, 0);
  // Only the length is checked: one character came from Insert and one from the double click.
  EXPECT_EQ(doc->ParLength(0), 2);

  w.PageCtrl->SetActivePage(w.SpecialSheet);
  // Command numbers in the order of the list's rows; adding or moving a row means changing this
  // table too.
  const int32_t expected[22] = {3011, 3012, 3008, 3009, 3007, 3025, 3026, 3027, 3004, 3005, 3006,
                                3023, 3024, 3010, 3014, 3015, 3016, 3017, 3018, 3019, 3020, 3021};
  for (int row = 0; row < 22; ++row) {
    SCOPED_TRACE(row);
    // Cleared before each action, so a row that runs nothing cannot pass on the command left by
    // the previous one.
    ResetExecutedCommands();
    w.SpecSymbLstBx->SetItemIndex(row);
    // The same button serves both pages: with the special characters page active it acts on the
    // list row, not on the map's symbol.
    w.InsertBtn->Click();
    EXPECT_EQ(LastExecutedCommand(), expected[row]);
    ResetExecutedCommands();
    w.SpecSymbLstBx->OnDblClick(w.SpecSymbLstBx);
    EXPECT_EQ(LastExecutedCommand(), expected[row]);
  }
}

TEST_F(Symbols, ClipsGoIntoTheSymbolsFolderUnderSafeNames) {
  const fs::path root = fs::path(testing::TempDir()) / "symbol-clips";
  // Files left by an earlier run would make the existence checks pass without anything being
  // saved.
  fs::remove_all(root);
  fs::create_directories(root / "Clip Library");
  SetClipLibraryFolderForTest(Utf8ToWide((root / "Clip Library").string()));
  // A special character's clip is named after its message text. Replacing that entry in the
  // message table lets the cases feed arbitrary names through the real saving path.
  const int index = FindMessageIndex(SSymQuarterEmSpace);
  ASSERT_GE(index, 0);
  const char* english = MessageTable[index];
  // File is the name expected after cleaning. In ../x the leading dot and the slash each become an
  // underscore, giving _._x.rtf. A symbol from the map is named by its font and its code padded to
  // five digits, so 169 gives #00169.
  struct Case {
    const char* Name;
    const char* PackText;  // nullptr: the character map page, DejaVu Sans 169
    const char* File;      // nullptr: nothing saved
  } cases[] = {
      {"a slash becomes _", english, "1_4 Em Space.rtf"},
      {"a pack's name cannot climb out", "../x", "_._x.rtf"},
      {"backslashes and control characters", "a\\b\tc", "a_b_c.rtf"},
      {"a name of dots is refused", "..", nullptr},
      {"the character map's symbol", nullptr, "DejaVu Sans (#00169).rtf"},
  };
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 169);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    // Emptied for each case, so a path left by the previous one cannot pass for a new save.
    ClipLibraryOptions.RecentClip.clear();
    if (c.PackText) {
      MessageTable[index] = c.PackText;
      w.PageCtrl->SetActivePage(w.SpecialSheet);
      // Row 7 is the quarter em space, the row whose message text is patched above.
      w.SpecSymbLstBx->SetItemIndex(7);
    } else {
      w.PageCtrl->SetActivePage(w.CharMapSheet);
    }
    w.ClipBtn->Click();
    // Put back right after the click, before any check, so the patched text cannot reach later
    // cases or tests.
    MessageTable[index] = english;
    if (!c.File) {
      // A refused name gives exactly one message and leaves the recent clip unset.
      EXPECT_EQ(messages.size(), 1u);
      EXPECT_TRUE(ClipLibraryOptions.RecentClip.empty());
      continue;
    }
    const fs::path file = root / "Clip Library" / "Symbols" / c.File;
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(ClipLibraryOptions.RecentClip, Utf8ToWide(file.string()));
    EXPECT_TRUE(messages.empty());
  }
  // Nothing was written outside the folder.
  size_t outside = 0;
  // The search starts at root, two levels above the Symbols folder, so a name that climbed out by
  // one or two steps would be found.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().parent_path() != root / "Clip Library" / "Symbols") ++outside;
  EXPECT_EQ(outside, 0u);
}

TEST_F(Symbols, WindowAndPickerMatchTheirGoldenPictures) {
  TInsertSymbolForm& w = Window(u"DejaVu Sans", 169);
  w.LoadFavourites({u"DejaVu Sans\t8364", u"Liberation Serif\t167"});
  w.SetBounds(100, 100, w.Width(), w.Height());
  driver.Pump();
  // A press on a cell shows the preview over it.
  const TRect cell = w.CharMap->CellRect(w.CharMap->SelectedIndex);
  // The button stays down until the picture has been taken, so the preview is captured as it looks
  // during the press.
  driver.MouseDown(w.CharMap, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  driver.Pump();
  ASSERT_TRUE(w.Preview->Visible());
  // The preview is a window with its own buffer; this further pump lets it paint before that
  // buffer is copied.
  driver.Pump();
  TBitmap shot(w.Width(), w.Height());
  const TRect all{0, 0, w.Width(), w.Height()};
  shot.Canvas().CopyRect(all, w.Buffer()->Canvas(), all);
  const TRect previewAll{0, 0, w.Preview->Width(), w.Preview->Height()};
  // Both windows are placed in the same coordinates, so subtracting the window's corner gives the
  // preview's place inside the picture. Copying it after the window puts it on top, as on screen.
  const TRect at{w.Preview->Left() - w.Left(), w.Preview->Top() - w.Top(), w.Preview->Left() - w.Left() + w.Preview->Width(),
                 w.Preview->Top() - w.Top() + w.Preview->Height()};
  shot.Canvas().CopyRect(at, w.Preview->Buffer()->Canvas(), previewAll);
  EXPECT_TRUE(MatchesGoldenPicture(shot, "dialogs/symbols-window.png"));
  driver.MouseUp(w.CharMap, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  driver.Pump();
  // Moving the window takes the preview away; resizing alone does not.
  w.SetBounds(w.Left(), w.Top(), w.Width(), w.Height() + 1);
  EXPECT_TRUE(w.Preview->Visible());
  w.SetBounds(w.Left() + 10, w.Top(), w.Width(), w.Height());
  EXPECT_FALSE(w.Preview->Visible());

  TPick in{u"Liberation Serif", 0x00A7};
  Pick(in, {Act([](TInsertSymbolForm& f) {
              // The comparison needs a painted form; without a buffer this step ends here, and the
              // Cancel step still closes the picker.
              ASSERT_NE(f.Buffer(), nullptr);
              EXPECT_TRUE(MatchesGoldenPicture(*f.Buffer(), "dialogs/symbols-picker.png"));
            }),
            Press("Cancel")});
}

}  // namespace
