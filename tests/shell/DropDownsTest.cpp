// The toolbar drop-downs: the colour palette of the four colour commands and the menus a button
// opens by its command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "foundation/BandServices.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "shell/DropDowns.h"
#include "tests/shell/DropDownFixture.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr uint32_t kRed = 0x0000FF;

class DropDownsTest : public DropDownFixture {
 protected:
  // The format of the characters in [start, end) of the first paragraph.
  TCharFormat FormatOf(int32_t start, int32_t end) {
    doc->SelectRange(0, start, 0, end, 0);
    TCharFormat cf;
    TParFormat pf;
    CommandFormats(12520, cf, pf);
    return cf;
  }
  // Opens the drop-down of a command as its button would, with a step that acts in the palette.
  void OpenWith(int32_t command, std::function<void(TColorPal&)> act) {
    driver.AddStep([this, act](THeadlessDriver&, TWindow*) {
      TColorPalForm* f = DropDownMenus()->PaletteForm();
      ASSERT_TRUE(f && f->Visible());
      EXPECT_TRUE(DropDownMenus()->PaletteShown());
      act(*f->Palette());
    });
    DropDownMenus()->FillingCommand = command;
    TPopupMenu* menu = DropDownMenus()->MenuOf(command);
    EXPECT_EQ(menu->Popup(100, 100), 0);
    EXPECT_FALSE(DropDownMenus()->PaletteShown());
    EXPECT_EQ(menu->Items()->Count(), 0);
    // What the step's input left queued (a key's release) goes now, not to a later test's dialog.
    driver.Pump();
  }
};

TEST_F(DropDownsTest, EachColourCommandGetsItsEntryAndCurrentColour) {
  GeneralOptions.HiliteCol = 0x00FF00;
  GeneralOptions.FontCol = kAutomaticColor;
  doc->SelectRange(0, 0, 0, 3, 0);
  struct TCase {
    int32_t Command;
    int Caption;
    uint32_t Selected;
    int32_t Kind;
  } cases[] = {
      {704, 195, 0x00FF00, 704},
      {705, 856, kAutomaticColor, 705},
      {12150, 856, kAutomaticColor, 0},  // plain text: the underline colour is automatic
      {16180, 195, kMixedColor, 0},      // no table: no cell gives a shading
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    DropDownMenus()->PreparePalette(c.Command);
    TColorPal& pal = *DropDownMenus()->PaletteForm()->Palette();
    EXPECT_EQ(pal.Entries[0].Caption, MsgW(c.Caption));
    EXPECT_EQ(pal.Entries[0].Color, kAutomaticColor);
    EXPECT_EQ(pal.SelectedColor, c.Selected);
    EXPECT_EQ(pal.PaletteKind, c.Kind);
  }
  EXPECT_EQ(CurrentCommandColor(1), kMixedColor);
}

TEST_F(DropDownsTest, ARedSwatchColoursTheSelectedWord) {
  doc->SelectRange(0, 4, 0, 7, 0);
  OpenWith(705, [](TColorPal& pal) { pal.SwatchButtons()[43]->Click(); });
  EXPECT_EQ(GeneralOptions.FontCol, kRed);
  EXPECT_EQ(FormatOf(4, 7).Color, static_cast<int32_t>(kRed));
  EXPECT_NE(FormatOf(0, 3).Color, static_cast<int32_t>(kRed));
  // A key outside closes the palette without a choice.
  doc->SelectRange(0, 0, 0, 3, 0);
  OpenWith(705, [this](TColorPal&) { driver.PressKey(VK_ESCAPE); });
  EXPECT_NE(FormatOf(0, 3).Color, static_cast<int32_t>(kRed));
}

TEST_F(DropDownsTest, AnUnderlineColourAtTheCaretAlsoAsksForASingleUnderline) {
  doc->SelectRange(0, 4, 0, 4, 0);
  ResetExecutedCommands();
  OpenWith(12150, [](TColorPal& pal) { pal.SwatchButtons()[43]->Click(); });
  // The colour, then a single underline for text without one.
  EXPECT_EQ(ExecutedCommandCount(), 2);
  EXPECT_EQ(LastExecutedCommand(), 212400);
  // With a selection only the colour is set.
  doc->SelectRange(0, 0, 0, 3, 0);
  ResetExecutedCommands();
  OpenWith(12150, [](TColorPal& pal) { pal.SwatchButtons()[43]->Click(); });
  EXPECT_EQ(ExecutedCommandCount(), 1);
  EXPECT_EQ(LastExecutedCommand(), 212500);
  EXPECT_EQ(FormatOf(0, 3).UnderlineColor, static_cast<int32_t>(kRed));
}

TEST_F(DropDownsTest, ACommandWithoutAMenuShowsEmpty) {
  struct TCase {
    int32_t Command;
    int Message;
  } cases[] = {{3960, 442}, {3620, 443}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    DropDownMenus()->FillingCommand = c.Command;
    DropDownMenus()->FillDropDown(DropDownMenus()->SharedMenu);
    TMenuItem* items = DropDownMenus()->SharedMenu->Items();
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Items(0)->Caption, MsgW(c.Message));
    EXPECT_FALSE(items->Items(0)->Enabled);
  }
}

// While the Format Brush edits its stored format, the palettes show and set that format's colours
// and run no command on the selection; a colour alone gives the stored format a single underline.
TEST_F(DropDownsTest, TheFormatBrushEditsItsStoredFormatInsteadOfTheSelection) {
  const TFormatBrush saved = FormatBrush();
  doc->SelectRange(0, 0, 0, 3, 0);
  MouseToolMode() = 2;
  struct TCase {
    int32_t Command;
    int32_t Underline;       // the stored kind before
    bool Automatic;          // the entry rather than red
    int32_t UnderlineAfter;  // the stored kind after
  } cases[] = {
      {705, kUndefined32, false, kUndefined32},
      {704, kUndefined32, false, kUndefined32},
      {12150, kUndefined32, false, 1},
      {12150, 0, true, 0},  // automatic: no underline is asked for
      {12150, 3, false, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Command << " " << c.Underline);
    FormatBrush().CharFormat = UndefinedCharFormat;
    FormatBrush().CharFormat.Color = 0x00FF00;
    FormatBrush().CharFormat.Underline = c.Underline;
    if (c.Command == 705) {
      DropDownMenus()->PreparePalette(705);
      EXPECT_EQ(DropDownMenus()->PaletteForm()->Palette()->SelectedColor, 0x00FF00u);
    }
    const uint32_t font = GeneralOptions.FontCol, highlight = GeneralOptions.HiliteCol;
    ResetExecutedCommands();
    OpenWith(c.Command, [&c](TColorPal& pal) {
      if (c.Automatic)
        pal.EntryButtons()[0]->Click();
      else
        pal.SwatchButtons()[43]->Click();
    });
    const int32_t chosen = c.Automatic ? static_cast<int32_t>(kAutomaticColor) : static_cast<int32_t>(kRed);
    const TCharFormat& stored = FormatBrush().CharFormat;
    EXPECT_EQ(ExecutedCommandCount(), 0);
    EXPECT_EQ(GeneralOptions.FontCol, font);
    EXPECT_EQ(GeneralOptions.HiliteCol, highlight);
    switch (c.Command) {
      case 705: EXPECT_EQ(stored.Color, chosen); break;
      case 704: EXPECT_EQ(stored.BackColor, chosen); break;
      default: EXPECT_EQ(stored.UnderlineColor, chosen); break;
    }
    EXPECT_EQ(stored.Underline, c.UnderlineAfter);
  }
  // The colour bars of the two buttons show the stored colours.
  FormatBrush().CharFormat.Color = static_cast<int32_t>(kRed);
  TColor bar = 0;
  ASSERT_TRUE(CommandBarLinks().FormatEditingColor);
  EXPECT_TRUE(CommandBarLinks().FormatEditingColor(705, bar));
  EXPECT_EQ(bar, kRed);
  EXPECT_TRUE(CommandBarLinks().FormatEditingColor(704, bar));
  EXPECT_EQ(bar, kMixedColor);  // the stored format carries no highlight
  // The underline menu checks the stored kind (3), not the selection's (none).
  DropDownMenus()->FillingCommand = 12160;
  DropDownMenus()->FillDropDown(DropDownMenus()->UnderlineMenu);
  TMenuItem* kinds = DropDownMenus()->UnderlineMenu->Items();
  ASSERT_EQ(kinds->Count(), 18);
  EXPECT_TRUE(kinds->Items(3)->Checked);
  EXPECT_FALSE(kinds->Items(0)->Checked);
  MouseToolMode() = 0;
  EXPECT_FALSE(CommandBarLinks().FormatEditingColor(705, bar));
  EXPECT_NE(FormatOf(0, 3).Color, static_cast<int32_t>(kRed));
  FormatBrush() = saved;
}

// The palettes of Highlight and Font color show the user's hot key of a colour after its name,
// and after the automatic entry's caption; other palettes and other colours show none.
TEST_F(DropDownsTest, ColourHotKeysFollowTheirCaptions) {
  THotKeyManager& keys = HotKeyManager();
  const THotKeyCode redKey = MakeHotKey(5, 'R'), autoKey = MakeHotKey(5, 'A');
  TComplexParam red, automatic;
  red.Number = static_cast<int32_t>(kRed);
  automatic.Number = static_cast<int32_t>(kAutomaticColor);
  keys.AddComplexCmdHotKey(2, red, redKey);
  keys.AddComplexCmdHotKey(2, automatic, autoKey);
  const WideString redName = GetColorName(static_cast<int32_t>(kRed));
  struct TCase {
    int32_t Command;
    WideString Entry, RedHint;
  } cases[] = {
      {705, CaptionWithHotKey(MsgW(856), autoKey), CaptionWithHotKey(redName, redKey)},
      {704, MsgW(195), redName},  // the keys are the font colour's
      {12150, MsgW(856), redName},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    DropDownMenus()->PreparePalette(c.Command);
    TColorPal& pal = *DropDownMenus()->PaletteForm()->Palette();
    EXPECT_EQ(pal.EntryButtons()[0]->Caption(), c.Entry);
    EXPECT_EQ(pal.SwatchButtons()[43]->Hint, c.RedHint);
    EXPECT_EQ(pal.SwatchButtons()[0]->Hint, GetColorName(static_cast<int32_t>(pal.SwatchButtons()[0]->ButtonColor())));
  }
  for (auto& list : keys.ComplexCmdHotKeys) list.clear();
}

// A palette closes the band's extensions behind it.
TEST_F(DropDownsTest, TheExtensionsCloseAfterThePalette) {
  int hidden = 0;
  BandServices().HideExtensions = [&hidden] { ++hidden; };
  OpenWith(705, [this](TColorPal&) { driver.PressKey(VK_ESCAPE); });
  EXPECT_EQ(hidden, 1);
  BandServices().HideExtensions = nullptr;
}

}  // namespace

