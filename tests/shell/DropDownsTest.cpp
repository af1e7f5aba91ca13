// The toolbar drop-downs: the colour palette of the four colour commands and the menus a button
// opens by its command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "commands/Command.h"
#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/ParFormat.h"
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

}  // namespace

