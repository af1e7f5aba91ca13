// The document colour palette: its default colours, the pop-up's size and custom row, choosing,
// "More Colors...", the combo box's face, the colour dialog's custom row and the palette editor.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/ColorPal.h"
#include "controls/EditColPal.h"
#include "document/Managers.h"
#include "foundation/ColorModes.h"
#include "foundation/Settings.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Bytes.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace {

// Exercises the process-wide ColorPalette and the controls that read and change it: the pop-up
// TColorPal, the combo box around it and the palette editor. Fixture tests start from
// ResetColorSettings and a shown form, act through clicks or direct calls, then read back
// geometry, button states, pixels or the globals. The colour dialog is answered at once by a hook,
// so nothing waits for a user. Colours are numbers with red in the low byte, and the first palette
// entry stands for the automatic colour, so swatch n belongs to palette entry n + 1.
constexpr uint32_t kRed = 0x0000FF;

// Keeps what was written; reads give the defaults.
class TRecordingStore : public TSettingsStorage {
 public:
  // Keyed by setting name, and a later write replaces the earlier one, so one store can take
  // several saves in a row.
  std::map<std::string, std::string> Written;
  void WriteString(const std::string& key, const std::string& value) override { Written[key] = value; }
  void WriteInteger(const std::string& key, int32_t value) override { Written[key] = std::to_string(value); }
  void WriteBool(const std::string& key, bool value) override { Written[key] = value ? "1" : "0"; }
};

class ColorPalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The palette and the remembered colours are globals, so an earlier test's edits would
    // otherwise show up in the sizes checked here.
    ResetColorSettings();
    form.SetBounds(100, 100, 400, 300);
    form.Show();
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference; clearing the hook keeps a later
    // dialog from calling into variables that no longer exist.
    SetColorDialogHook(nullptr);
    ResetColorSettings();
  }
  // Declared before the form so that it is built first and destroyed last: the form needs its
  // platform driver for its whole life.
  THeadlessDriver driver;
  TForm form{nullptr};
};

TEST_F(ColorPalTest, TheDefaultPaletteIsNineRowsOfEight) {
  // The first and last colour of each row, red in the low byte.
  const uint32_t ends[9][2] = {{0x000000, 0xD3D3D3}, {0x006400, 0x00FF00}, {0x800000, 0xFFFFE0},
                               {0x82004B, 0xFAE6E6}, {0x8515C7, 0x00A5FF}, {0x00008B, 0x7AA0FF},
                               {0x000080, 0xDCF8FF}, {0x6BB7BD, 0xE0FFFF}, {0xE1E4FF, 0xFFFFFF}};
  const std::vector<uint32_t>& p = BuiltInPalette();
  ASSERT_EQ(p.size(), 72u);
  for (size_t row = 0; row < 9; ++row) {
    // Row r, counted from 0, covers the indexes 8r to 8r + 7; for row 4 these are 32 and 39.
    EXPECT_EQ(p[row * 8], ends[row][0]) << "row " << row + 1;
    EXPECT_EQ(p[row * 8 + 7], ends[row][1]) << "row " << row + 1;
  }
  // 73 is the automatic entry plus the 72 built-in colours, which do not contain it.
  ASSERT_EQ(ColorPalette.size(), 73u);
  EXPECT_EQ(ColorPalette[0], kAutomaticColor);
  // The default palette is not written; an edited one is.
  TRecordingStore store;
  SaveColorSettings(store);
  EXPECT_EQ(store.Written.count("ColPal"), 0u);
  ColorPalette.pop_back();
  SaveColorSettings(store);
  // Removing one of 73 entries leaves the automatic one and 71 colours. The saved text has 8
  // characters a colour and leaves the automatic entry out: 71 * 8 = 568.
  EXPECT_EQ(store.Written["ColPal"].size(), 71u * 8);
}

TEST_F(ColorPalTest, RebuildSizesThePaletteAndShowsTheCustomRowForAColourOutsideIt) {
  const int32_t cell = PaletteCellSize();
  struct TCase {
    const char* What;
    size_t Colors;
    uint32_t Selected;
    bool SecondEntry;
    bool Custom;
  } cases[] = {
      {"default, automatic chosen", 72, kAutomaticColor, false, false},
      {"default, red chosen", 72, kRed, false, false},
      {"default, a colour outside", 72, 0x123456, false, true},
      {"mixed selection", 72, kMixedColor, false, false},
      {"ten colours and two entries", 10, 0x123456, true, true},
      {"empty palette", 0, 0x123456, false, true},
  };
  for (const TCase& c : cases) {
    // Each case builds its palette anew: the automatic entry, then the first Colors built-in ones.
    // With 0 colours just the automatic entry is left.
    ColorPalette.assign(1, kAutomaticColor);
    ColorPalette.insert(ColorPalette.end(), BuiltInPalette().begin(), BuiltInPalette().begin() + c.Colors);
    TColorPal pal(&form);
    pal.SetParent(&form);
    // The last value decides whether the second entry is shown; a hidden entry must get no button
    // and take no height.
    pal.Entries[1] = {0xFE000000, 0xFE000000, u"Other", c.SecondEntry};
    pal.SelectedColor = c.Selected;
    pal.Rebuild();
    // Rounds up to whole rows of eight: 72 colours give 79 / 8 = 9, ten give 17 / 8 = 2 and none
    // give 7 / 8 = 0.
    const int32_t rows = static_cast<int32_t>((c.Colors + 7) / 8), custom = c.Custom ? 1 : 0;
    const int32_t shown = c.SecondEntry ? 2 : 1;
    EXPECT_EQ(pal.CustomRowShown(), c.Custom) << c.What;
    EXPECT_EQ(pal.Width(), 8 * cell + 14) << c.What;
    // With a cell of 18, for example, the default palette needs 9 * 18 + 22 + 18 + 18 = 220. The
    // custom row adds a cell and two thirds of one for its line, 30 more.
    EXPECT_EQ(pal.Height(), (rows + custom) * cell + shown * (cell + 4) + (2 * cell / 3) * custom + cell + 18) << c.What;
    EXPECT_EQ(pal.SwatchButtons().size(), c.Colors + custom) << c.What;
    EXPECT_EQ(pal.EntryButtons().size(), static_cast<size_t>(shown)) << c.What;
    EXPECT_EQ(pal.AddButton() != nullptr, c.Custom) << c.What;
    // Exactly the buttons of the chosen colour are down.
    int down = 0;
    for (TColorPalButton* b : pal.SwatchButtons()) down += b->Down() ? 1 : 0;
    for (TColorPalButton* b : pal.EntryButtons()) down += b->Down() ? 1 : 0;
    // A mixed selection matches no button. Otherwise one button is down: an entry for automatic, a
    // swatch for red, or the custom row's swatch for a colour outside the palette.
    EXPECT_EQ(down, c.Selected == kMixedColor ? 0 : 1) << c.What;
  }
}

TEST_F(ColorPalTest, TheCustomColourIsAddedWithOneClickAndAClickChoosesAColour) {
  TColorPal pal(&form);
  pal.SetParent(&form);
  pal.SelectedColor = 0x123456;
  int edited = 0, changed = 0, layouts = 0;
  pal.OnPaletteEdited = [&](TObject*) { ++edited; };
  pal.OnChange = [&](TObject*) { ++changed; };
  // Installed before Rebuild, so a notification from that first layout counts towards the total of
  // 2 checked after the click.
  pal.OnLayoutChanged = [&](TObject*) { ++layouts; };
  pal.Rebuild();
  ASSERT_TRUE(pal.CustomRowShown());
  const int32_t withRow = pal.Height();
  pal.AddButton()->Click();
  EXPECT_EQ(edited, 1);
  ASSERT_EQ(ColorPalette.size(), 74u);
  EXPECT_EQ(ColorPalette.back(), 0x123456u);
  EXPECT_FALSE(pal.CustomRowShown());
  // 73 colours take a tenth row; the custom row and its line are gone.
  const int32_t cell = PaletteCellSize();
  // Before the click there were nine rows and the custom row, now (73 + 7) / 8 = 10 rows. The
  // number of cells is the same, so just the line's two thirds of a cell go.
  EXPECT_EQ(pal.Height(), withRow - (2 * cell / 3));
  EXPECT_TRUE(pal.SwatchButtons().back()->Down());
  EXPECT_EQ(layouts, 2);
  // A swatch click chooses its colour and only it stays down.
  TColorPalButton* red = pal.SwatchButtons()[43];
  // Guards the index: 43 is the fourth swatch of the sixth row, since 5 * 8 + 3 = 43. The pointer
  // is used again after two more clicks, so choosing a colour must not recreate the swatches.
  ASSERT_EQ(red->ButtonColor(), kRed);
  red->Click();
  EXPECT_EQ(pal.SelectedColor, kRed);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(pal.SwatchButtons().back()->Down());
  pal.EntryButtons()[0]->Click();
  EXPECT_EQ(pal.SelectedColor, kAutomaticColor);
  EXPECT_FALSE(red->Down());
}

TEST_F(ColorPalTest, MoreColorsAsksTheDialogFromTheRememberedColour) {
  MoreColors = 0x00FF00;
  // CustomColors is a byte array of little-endian 32-bit values: the first colour is in bytes 0 to
  // 3, the second starts at byte 4.
  PutLE32(CustomColors, 0x111111);
  TColorPal pal(&form);
  pal.SetParent(&form);
  pal.Rebuild();
  int closes = 0, changes = 0;
  pal.OnCloseRequest = [&](TObject*) { ++closes; };
  pal.OnChange = [&](TObject*) { ++changes; };
  TColorDialogRequest seen;
  bool answer = false;
  // The answer is captured by reference, so one hook serves for Cancel and then OK. It copies the
  // request before changing it, and it changes the colour even when cancelling, which shows that a
  // cancelled colour is ignored.
  SetColorDialogHook([&](TColorDialogRequest& r) {
    seen = r;
    r.Color = 0x222222;
    return answer;
  });
  // Cancel only closes.
  pal.MoreColorsButton()->Click();
  EXPECT_EQ(seen.Color, 0x00FF00u);
  EXPECT_EQ(seen.CustomColors[0], 0x111111u);
  EXPECT_EQ(seen.CustomColors[1], kNoCustomColor);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(pal.SelectedColor, kAutomaticColor);
  EXPECT_EQ(MoreColors, 0x00FF00);
  // OK remembers the colour, chooses it and puts it first among the custom colours.
  answer = true;
  pal.MoreColorsButton()->Click();
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pal.SelectedColor, 0x222222u);
  EXPECT_EQ(MoreColors, 0x222222);
  // 0x222222 is not among the palette's colours, so choosing it brings up the custom row.
  EXPECT_TRUE(pal.CustomRowShown());
  EXPECT_EQ(GetLE32(CustomColors), 0x222222u);
  EXPECT_EQ(GetLE32(CustomColors + 4), 0x111111u);
}

TEST(ColorDialogTest, AChosenColourGoesFirstAmongTheCustomColoursOnce) {
  TColorDialogRequest r;
  // Sixteen different values, 1 to 16, so that a shift by one place can be told from a replaced
  // slot.
  for (uint32_t i = 0; i < 16; ++i) r.CustomColors[i] = i + 1;
  // Nobody to answer: cancelled, nothing changes.
  EXPECT_FALSE(ExecuteColorDialog(r));
  SetColorDialogHook([](TColorDialogRequest& q) {
    q.Color = 0xFF000077;  // the flag byte is dropped
    return true;
  });
  // The new colour takes slot 0 and the others move up one: 1 goes to slot 1 and 15 to slot 15.
  ASSERT_TRUE(ExecuteColorDialog(r));
  EXPECT_EQ(r.Color, 0x77u);
  EXPECT_EQ(r.CustomColors[0], 0x77u);
  EXPECT_EQ(r.CustomColors[1], 1u);
  EXPECT_EQ(r.CustomColors[15], 15u);  // 16, the oldest, dropped
  // The same colour is chosen again. If it were inserted a second time, slot 1 would hold 0x77
  // instead of 1.
  ASSERT_TRUE(ExecuteColorDialog(r));
  EXPECT_EQ(r.CustomColors[1], 1u);  // already there: unchanged
  // This test runs without the fixture, so no TearDown clears the hook for it.
  SetColorDialogHook(nullptr);
}

// The face of a combo box in a given state: whether anything but the background was drawn.
bool FaceShowsSomething(TColorPalComboBox& combo) {
  // Tests change the palette's Entries directly, and such an assignment asks for no repaint, so
  // the face is invalidated before its pixels are read.
  combo.Invalidate();
  TBitmap* b = combo.TopLevelWindow()->Buffer();
  // The picture belongs to the top-level window, so points of the combo must be moved by its
  // position there.
  const TPoint o = combo.ClientToTopLevel({0, 0});
  // Leaves out 3 pixels along the edges and 24 at the right. For a combo of 120 by 22 it looks at
  // x from 3 to 95 and y from 3 to 18.
  for (int y = 3; y < combo.Height() - 3; ++y)
    for (int x = 3; x < combo.Width() - 24; ++x)
      if (b->GetPixel(o.x + x, o.y + y) != 0xFFFFFF) return true;
  return false;
}

TEST_F(ColorPalTest, AMixedSelectionShowsAnEmptyComboUnlessTheEntryStandsForIt) {
  auto* combo = new TColorPalComboBox(&form);
  combo->SetParent(&form);
  combo->SetBounds(10, 10, 120, 22);
  combo->SetSelectedColor(kRed);
  EXPECT_TRUE(FaceShowsSomething(*combo));
  combo->SetSelectedColor(kMixedColor);
  EXPECT_FALSE(FaceShowsSomething(*combo));
  // The entry's first value is the mixed selection, so the entry now stands for it and the face
  // has something to draw.
  combo->Palette()->Entries[0] = {kMixedColor, 0xFE000000, u"(Mixed)", true};
  EXPECT_TRUE(FaceShowsSomething(*combo));
  combo->SetSelectedColor(0xFE000000);
  combo->Palette()->Entries[0].Shown = false;
  // The selection equals the hidden entry's second value, but a hidden entry gives the face
  // nothing to show.
  EXPECT_FALSE(FaceShowsSomething(*combo));
}

TEST_F(ColorPalTest, TheComboDropsThePaletteAndAChoiceClosesIt) {
  auto* combo = new TColorPalComboBox(&form);
  combo->SetParent(&form);
  combo->SetBounds(10, 10, 120, 22);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->SetDroppedDown(true);
  driver.Pump();
  TColorPalForm* popup = combo->PopupForm();
  ASSERT_TRUE(popup->Visible());
  // The palette is a form of its own, and DroppedDown() stays false while it is open; ask
  // PopupForm() whether it is visible.
  EXPECT_FALSE(combo->DroppedDown());
  // Under the combo's bottom-left corner.
  EXPECT_EQ(popup->Left(), 110);
  // The form is at 100, 100 and the combo at 10, 10 with a height of 22: left 100 + 10 = 110, top
  // 100 + 10 + 22 = 132.
  EXPECT_EQ(popup->Top(), 132);
  combo->Palette()->SwatchButtons()[43]->Click();
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(combo->SelectedColor(), kRed);
  EXPECT_EQ(changes, 1);
  // A click elsewhere closes it without a choice.
  combo->SetDroppedDown(true);
  driver.Pump();
  // The pointer from the first drop is used again, so closing must hide the pop-up form and not
  // free it.
  ASSERT_TRUE(popup->Visible());
  driver.MouseDown(&form, 300, 200);
  driver.MouseUp(&form, 300, 200);
  driver.Pump();
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(changes, 1);
}

class EditColPalTest : public ColorPalTest {
 protected:
  // The editor is created without being run modally, so tests can call its methods directly and
  // look at it between the calls.
  std::unique_ptr<TEditColPalForm> Editor(std::vector<uint32_t> colors) {
    auto f = CreateForm<TEditColPalForm>();
    f->SetColors(colors);
    return f;
  }
  static bool Enabled(TEditColPalForm& f, const char* name) { return f.Find<TControl>(name)->Enabled(); }
  // The selection and the four buttons' states as one text: "1 EDUd" (capitals enabled).
  static std::string State(TEditColPalForm& f) {
    // The position of a letter matters, because D serves for both Delete and Down. An empty list
    // gives "-1 edud".
    std::string s = std::to_string(f.List()->ItemIndex()) + " ";
    s += Enabled(f, "EditBtn") ? 'E' : 'e';
    s += Enabled(f, "DelBtn") ? 'D' : 'd';
    s += Enabled(f, "UpBtn") ? 'U' : 'u';
    s += Enabled(f, "DownBtn") ? 'D' : 'd';
    return s;
  }
};

TEST_F(EditColPalTest, EditsTheListAndKeepsTheButtonsInStep) {
  auto f = Editor({1, 2, 3});
  // SetColors selects the first item, which cannot move up.
  EXPECT_EQ(State(*f), "0 EDuD");
  EXPECT_EQ(f->List()->Items.size(), 3u);
  // New: a colour already listed is selected, another is appended.
  uint32_t answer = 3;
  SetColorDialogHook([&](TColorDialogRequest& r) {
    r.Color = answer;
    return true;
  });
  f->NewColor();
  EXPECT_EQ(State(*f), "2 EDUd");
  EXPECT_EQ(f->Colors.size(), 3u);
  answer = 4;
  f->NewColor();
  EXPECT_EQ(f->Colors, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(State(*f), "3 EDUd");
  // Change replaces the selected colour and its name, starting from it.
  uint32_t started = 0;
  SetColorDialogHook([&](TColorDialogRequest& r) {
    started = r.Color;
    r.Color = kRed;
    return true;
  });
  f->ChangeColor();
  EXPECT_EQ(started, 4u);
  EXPECT_EQ(f->Colors.back(), kRed);
  EXPECT_EQ(f->List()->Items.back(), GetColorName(static_cast<int32_t>(kRed)));
  // Up and down follow the item.
  f->MoveColor(-1);
  EXPECT_EQ(f->Colors, (std::vector<uint32_t>{1, 2, kRed, 3}));
  EXPECT_EQ(State(*f), "2 EDUD");
  f->MoveColor(1);
  EXPECT_EQ(f->Colors, (std::vector<uint32_t>{1, 2, 3, kRed}));
  // Delete: the last item moves the selection up; the first keeps it at 0; none when empty.
  f->DeleteColor();
  // The selection was on index 3, the last. With three colours left it falls back to index 2,
  // which cannot move down.
  EXPECT_EQ(State(*f), "2 EDUd");
  f->List()->SetItemIndex(0);
  f->DeleteColor();
  EXPECT_EQ(f->Colors, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(State(*f), "0 EDuD");
  f->DeleteColor();
  f->DeleteColor();
  EXPECT_EQ(State(*f), "-1 edud");
  f->DeleteColor();  // nothing to delete
  EXPECT_TRUE(f->Colors.empty());
}

TEST_F(EditColPalTest, OkReplacesThePaletteAndRestoredDefaultsAreNotWritten) {
  ColorPalette.resize(5);
  // Queued before the editor opens, because ExecuteEditColorPalette does not return until the form
  // is closed; the step runs while it is modal and closes it.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    auto* f = dynamic_cast<TEditColPalForm*>(Application().ModalStack.back());
    ASSERT_NE(f, nullptr);
    // The palette was cut to five entries. The editor lists four, as the automatic entry is not
    // offered for editing.
    EXPECT_EQ(f->Colors.size(), 4u);
    f->RestoreDefault();
    EXPECT_EQ(f->List()->ItemIndex(), 0);
    d.ClickButton("OK");
  });
  EXPECT_TRUE(ExecuteEditColorPalette());
  EXPECT_EQ(ColorPalette.size(), 73u);
  TRecordingStore store;
  SaveColorSettings(store);
  EXPECT_EQ(store.Written.count("ColPal"), 0u);
  // Cancel leaves the palette as it was.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    auto* f = dynamic_cast<TEditColPalForm*>(Application().ModalStack.back());
    // Deletes from the editor's own list, so Cancel has a change to discard.
    f->DeleteColor();
    d.ClickButton("Cancel");
  });
  EXPECT_FALSE(ExecuteEditColorPalette());
  EXPECT_EQ(ColorPalette.size(), 73u);
}

}  // namespace
