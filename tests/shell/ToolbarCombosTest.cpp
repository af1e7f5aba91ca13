// The toolbar combo boxes: their lists and texts following the document, what a typed or chosen
// value runs, the keys, and the style preview's borrowed style list.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiConsts.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/DocBuilder.h"

namespace {

// Drives a toolbar of combo boxes against a two-paragraph document in a headless window. One
// direction is input: a text set or an entry chosen in a box is committed, and it ends either in
// the command link, which the fixture replaces with a recorder, or in a message caught by the
// dialog hook. The tests compare those two lists, so they empty them before a commit they count.
// The other direction is refresh: the selection, tool mode, view or zoom changes, the bar updates
// its states, and the boxes' texts and lists are read back. Links, hook, tool mode and active
// document are shared beyond the fixture, so teardown puts them back.
struct TRun {
  int32_t Id;
  int32_t Value;  // the int parameter, the zoom percent, or -1
  uint8_t Kind = 0;
  std::string Text;
};
// Lives outside the fixture so that the recorder, a lambda without captures, can write to it.
// SetUp empties it, because it outlasts each test.
std::vector<TRun> runs;

class ToolbarCombos : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    InstallToolbarCombos();
    InitCommandBars();
    // Copied after the command layer has installed its links and before one is replaced, so
    // TearDown restores a working set.
    saved_ = CommandLinks();
    runs.clear();
    // The commands are recorded; the selection and its formats stay the real command layer's.
    CommandLinks().ExecuteWithParam = [](TCommandId id, void* param) {
      TRun r{id, -1};
      // The parameter is an untyped pointer whose real type depends on the command: zoom
      // parameters, a wide string, or a 32-bit integer. A command passing another type needs its
      // own branch here, or the cast reads the wrong memory. The values are copied out, so a
      // record does not depend on the caller's parameter staying alive.
      if (id == kZoomCombo) {
        r.Value = static_cast<TZoomCommandParams*>(param)->Percent;
        r.Kind = static_cast<TZoomCommandParams*>(param)->Kind;
      } else if (id == kStyleCombo) {
        r.Text = WideToUtf8(*static_cast<WideString*>(param));
      } else {
        r.Value = *static_cast<int32_t*>(param);
      }
      runs.push_back(r);
    };
    // The hook captures the fixture, so it must be removed before the fixture goes away. It
    // answers 1 at once, and the text is kept for comparison.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      warnings.push_back(text);
      return 1;
    });
    form.SetBounds(0, 0, 1200, 400);
    form.Show();
    // Sizes are in half points: 24 shows as 12 and 30 as 15. The two paragraphs differ so that a
    // selection across both has no single size.
    doc = BuildPars({R"({Size=24}"one two")", R"({Size=30}"three")"});
    window = new TDocFormBase(doc.get(), &form);
    window->SetParent(&form);
    window->SetBounds(0, 200, 600, 200);
    window->Show();
    doc->Form = window;
    PushActiveDocument(doc.get());
    MouseToolMode() = 0;
    bar = new TCommandBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 1200, 40);
    bar->Show();
    Build(0);
  }
  // The order matters: documents leave the command target stack while they and their window still
  // exist, and the document drops its window pointer before the window is deleted. The bar and
  // window go here, ahead of the form and document, which are members and are destroyed later.
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    MouseToolMode() = 0;
    SetMessageDlgHook(nullptr);
    StylePreviewProbe() = nullptr;
    CommandLinks() = saved_;
    delete bar;
    doc->Form = nullptr;
    delete window;
    UninstallToolbarCombos();
  }
  void Build(uint32_t flags) {
    bar->BuildButtons({kZoomCombo, kStyleCombo, kOutlineCombo, kFontCombo, kSizeCombo}, 0, 2, 1200, 1, flags);
  }
  // Finds the box by its command among the bar's direct children and throws if there is none, so a
  // missing box ends the test with its number. Building the bar again replaces the boxes, so a
  // reference must be fetched anew afterwards.
  TCommandBarComboBox& Combo(int32_t id) {
    for (TWindow* w : bar->Children())
      if (auto* c = dynamic_cast<TCommandBarComboBox*>(w); c && c->Command() == id) return *c;
    throw std::runtime_error("no combo box " + std::to_string(id));
  }
  THeadlessDriver driver;
  TForm form{nullptr};
  std::unique_ptr<TDoc> doc;
  TDocFormBase* window = nullptr;
  TCommandBar* bar = nullptr;
  TCommandLinks saved_;
  std::vector<std::string> warnings;
};

// Builds the expected warning from the message table, so the comparison does not depend on its
// wording.
std::string Between(const char* low, const char* high) {
  return FormatMsg(STheNumberMustBeBetween, {std::string(low), std::string(high)});
}

TEST_F(ToolbarCombos, EachCommandGetsItsBoxWithItsListAtItsPlace) {
  struct Case {
    int32_t id;
    int32_t items;
    TComboStyle style;
    bool preview;
  } cases[] = {{kZoomCombo, 13, csDropDown, false},
               {kStyleCombo, doc->Styles->StyleCount(), csDropDown, true},
               {kOutlineCombo, 10, csOwnerDrawFixed, false},
               {kSizeCombo, static_cast<int32_t>(GeneralOptions.FontSizes.size()), csDropDown, true}};
  // Starts below zero so that a first box at position 0 still passes the strict comparison.
  int32_t left = -1;
  for (const Case& k : cases) {
    TCommandBarComboBox& c = Combo(k.id);
    EXPECT_EQ(c.Count(), k.items) << k.id;
    EXPECT_EQ(c.Style(), k.style) << k.id;
    EXPECT_EQ(c.Preview != nullptr, k.preview) << k.id;
    EXPECT_GT(c.Left(), left) << k.id;
    left = c.Left();
    // Each box is centred in the button height: a box 22 high in an extent of 26 would sit 2 below
    // the margin.
    EXPECT_EQ(c.Top(), ToolbarMetrics().Margin + (ToolbarMetrics().ButtonExtent - c.Height()) / 2) << k.id;
  }
  // The data is not the entry's index: the first entry carries 9, and the numbering from 0 starts
  // at the second.
  EXPECT_EQ(Combo(kOutlineCombo).ItemData(0), 9);
  EXPECT_EQ(Combo(kOutlineCombo).ItemData(1), 0);
  EXPECT_EQ(Combo(kZoomCombo).ItemData(12), 4 << 16);
  EXPECT_EQ(Combo(kFontCombo).Style(), csDropDown);
  // Building again replaces the boxes; built as a customizing list each shows only its caption.
  Build(kBuildCustomizingList);
  for (int32_t id : {kZoomCombo, kStyleCombo, kOutlineCombo, kFontCombo, kSizeCombo}) {
    TCommandBarComboBox& c = Combo(id);
    EXPECT_EQ(c.Style(), csDropDownList) << id;
    EXPECT_EQ(c.Count(), 1) << id;
    EXPECT_EQ(c.ItemIndex(), 0) << id;
    EXPECT_EQ(c.Preview, nullptr) << id;
  }
  // Combo stops at its first match, so only a count shows that no second box for a command is left
  // over.
  int boxes = 0;
  for (TWindow* w : bar->Children()) boxes += dynamic_cast<TCommandBarComboBox*>(w) != nullptr;
  EXPECT_EQ(boxes, 5);
}

TEST_F(ToolbarCombos, TypedSizesAreReadAsTenthsOfAPointAndCheckedAgainstTheirBounds) {
  const std::string invalid = Msg(STheSpecifiedNumberIsInvalid), range = Between("1", "1000");
  // Typed points become half points: 10.5 is 105 tenths, and 105 / 5 = 21. 10.55 also ends at 21,
  // since the command takes whole half points. Zero counts as invalid, while 0.3 and -4 are
  // numbers outside the bounds. 99999999999 does not fit in 32 bits and must be reported as out of
  // range, not wrapped.
  struct Case {
    const char* text;
    int32_t halfPoints;  // 0: nothing runs
    std::string warning;
  } cases[] = {{"10.5", 21, ""},          {"10,5", 21, ""},         {" 12 ", 24, ""},
               {"1000", 2000, ""},        {".5", 0, range},         {"0.3", 0, range},
               {"1000.5", 0, range},      {"99999999999", 0, range}, {"-4", 0, range},
               {"0", 0, invalid},         {"abc", 0, invalid},      {"12pt", 0, invalid},
               {"10.55", 21, ""},         {"1", 2, ""}};
  TCommandBarComboBox& c = Combo(kSizeCombo);
  for (const Case& k : cases) {
    runs.clear();
    warnings.clear();
    c.SetText(Utf8ToWide(k.text));
    // Setting the text runs nothing by itself; the commit reads it, then runs the command or
    // warns.
    CommitToolbarCombo(c);
    if (k.halfPoints) {
      ASSERT_EQ(runs.size(), 1u) << k.text;
      EXPECT_EQ(runs[0].Id, kSizeCombo) << k.text;
      EXPECT_EQ(runs[0].Value, k.halfPoints) << k.text;
      EXPECT_TRUE(warnings.empty()) << k.text;
    } else {
      EXPECT_TRUE(runs.empty()) << k.text;
      EXPECT_EQ(warnings, std::vector<std::string>{k.warning}) << k.text;
    }
    // The document takes the keyboard back after every commit, warned or not.
    EXPECT_TRUE(window->Focused()) << k.text;
    // Takes the focus away from the document window, so the next case's focus check proves a new
    // handover.
    form.SetFocus();
  }
  // The locale's own separator is read too.
  EXPECT_EQ(ReadFontSizeText(u"10;5", u';').Value, 21);
}

TEST_F(ToolbarCombos, AnEmptySizeBoxAppliesNothingOverMixedSizesAndNoSizeToTheBrush) {
  TCommandBarComboBox& c = Combo(kSizeCombo);
  struct Case {
    const char* what;
    bool mixed, brush;
    std::vector<int32_t> run;
    size_t warnings;
  } cases[] = {{"mixed selection", true, false, {}, 0},
               {"one size", false, false, {}, 1},
               {"format brush", false, true, {static_cast<int32_t>(0x80000000u)}, 0}};
  for (const Case& k : cases) {
    runs.clear();
    warnings.clear();
    if (k.mixed)
      doc->SelectRange(0, 0, 1, 3, 0);
    else
      doc->SelectRange(0, 0, 0, 3, 0);
    // The brush case uses the same selection as the one before it, so the tool mode alone accounts
    // for the different result.
    MouseToolMode() = k.brush ? 2 : 0;
    c.SetText(u"");
    CommitToolbarCombo(c);
    std::vector<int32_t> ran;
    for (const TRun& r : runs) ran.push_back(r.Value);
    EXPECT_EQ(ran, k.run) << k.what;
    EXPECT_EQ(warnings.size(), k.warnings) << k.what;
  }
}

TEST_F(ToolbarCombos, ZoomTakesAChosenEntryOrATypedPercentage) {
  TCommandBarComboBox& c = Combo(kZoomCombo);
  const std::string invalid = Msg(STheSpecifiedNumberIsInvalid), range = Between("10", "500");
  // The percent sign may stand before or after the number. 4294967396 is 2^32 + 100: cut to 32
  // bits it would pass as a valid 100, so the range check has to see the full number. An empty
  // text is always invalid here, unlike in the size box.
  struct Case {
    const char* text;
    int32_t percent;  // 0: nothing runs
    std::string warning;
  } cases[] = {{"75 %", 75, ""},   {"120", 120, ""},    {"%500", 500, ""},       {"5", 0, range},
               {"501", 0, range},  {"0", 0, invalid},   {"ten", 0, invalid},     {"4294967396", 0, range},
               {"", 0, invalid}};
  for (const Case& k : cases) {
    runs.clear();
    warnings.clear();
    c.SetText(Utf8ToWide(k.text));
    CommitToolbarCombo(c);
    if (k.percent) {
      ASSERT_EQ(runs.size(), 1u) << k.text;
      EXPECT_EQ(runs[0].Value, k.percent) << k.text;
      EXPECT_EQ(runs[0].Kind, 0) << k.text;
    } else {
      EXPECT_TRUE(runs.empty()) << k.text;
      EXPECT_EQ(warnings, std::vector<std::string>{k.warning}) << k.text;
    }
  }
  // A chosen fit kind goes with its kind.
  runs.clear();
  // Choosing an entry runs the command without a separate commit.
  c.ChooseItem(9);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Kind, 1);
}

TEST_F(ToolbarCombos, TheOtherBoxesRunTheirCommandsWithTheirValues) {
  runs.clear();
  TCommandBarComboBox& outline = Combo(kOutlineCombo);
  // Entry 3 runs with 2, because entry 1 carries 0.
  outline.ChooseItem(3);
  TCommandBarComboBox& style = Combo(kStyleCombo);
  style.SetText(u"Heading 1");
  CommitToolbarCombo(style);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Id, kOutlineCombo);
  EXPECT_EQ(runs[0].Value, 2);
  EXPECT_EQ(runs[1].Text, "Heading 1");
  // An installed font by its name: the command takes the font's handle. The favourites lead the
  // list whether installed or not (earlier tests may have left some), so the first installed
  // entry is the one typed.
  TCommandBarComboBox& font = Combo(kFontCombo);
  int installed = 0;
  // The font list's item data are pointers to font records. With no installed font the loop stops
  // at the count, and the assertion below ends the test before the list is indexed.
  while (installed < font.Count() && !reinterpret_cast<const TRegFont*>(font.ItemData(installed))->Installed)
    ++installed;
  ASSERT_LT(installed, font.Count());
  const WideString name = font.Items()[static_cast<size_t>(installed)];
  runs.clear();
  warnings.clear();
  font.SetText(name);
  CommitToolbarCombo(font);
  ASSERT_EQ(runs.size(), 1u) << WideToUtf8(name);
  EXPECT_EQ(runs[0].Value, FontHandle(FindInstalledFont(name, 1)));
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

TEST_F(ToolbarCombos, EnterCommitsAndEscGivesTheKeyboardBackToTheDocument) {
  TCommandBarComboBox& c = Combo(kSizeCombo);
  c.SetFocus();
  ASSERT_TRUE(c.EditControl() && c.EditControl()->Focused());
  // Emptied first, so that the typed characters are the whole text and do not join the size taken
  // from the document.
  c.SetText(u"");
  driver.TypeText(u"12");
  driver.Pump();
  EXPECT_EQ(WideToUtf8(c.Text()), "12");
  driver.PressKey(VK_RETURN);
  driver.Pump();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Value, 24);
  EXPECT_TRUE(window->Focused());
  c.SetFocus();
  driver.TypeText(u"9");
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  // The count is still 1: Esc left the typed 9 uncommitted.
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(window->Focused());
  // The key handler itself: other keys go on.
  EXPECT_FALSE(ToolbarComboKeyPress(c, u'a'));
}

TEST_F(ToolbarCombos, ABoxInAnExtensionIsTypedIntoWhileTheMainWindowStaysActive) {
  delete bar;
  // Stored in the fixture's member, so TearDown deletes this bar in place of the first.
  bar = new TCommandBar(&form);
  bar->SetParent(&form);
  bar->HasExtension = true;
  bar->Show();
  // One row holds the zoom box; the size box goes on to the extension.
  const int32_t zoomWidth = DefaultComboWidths()[ComboTableIndex(kZoomCombo)][1][1];
  // Wide enough for the zoom box with 10 to spare, which is too little for the size box.
  bar->BuildButtons({kZoomCombo, kSizeCombo}, 0, 2, zoomWidth + 10, 1, 0);
  ASSERT_NE(bar->ExtensionBar, nullptr);
  TCommandBarComboBox* size = nullptr;
  // Combo searches only the main bar's children, so the extension's bar is searched here.
  for (TWindow* w : bar->ExtensionBar->Children())
    if (auto* c = dynamic_cast<TCommandBarComboBox*>(w); c && c->Command() == kSizeCombo) size = c;
  ASSERT_NE(size, nullptr);
  bar->Extension->SetBounds(100, 100, bar->ExtensionBar->Width(), bar->ExtensionBar->Height());
  bar->Extension->Show();
  window->SetFocus();
  driver.Pump();
  size->SetDroppedDown(true);
  EXPECT_TRUE(size->EditControl()->Focused());
  size->SetDroppedDown(false);
  EXPECT_EQ(Application().ActiveWindow(), &form);
  // No focus call comes between closing the list and typing: the edit control must have kept the
  // keyboard.
  size->SetText(u"");
  driver.TypeText(u"12");
  driver.PressKey(VK_RETURN);
  driver.Pump();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Value, 24);
  EXPECT_TRUE(window->Focused());
  // The extension hidden while its box has the keyboard: the document gets it back.
  size->SetFocus();
  bar->Extension->Hide();
  EXPECT_TRUE(window->Focused());
}

TEST_F(ToolbarCombos, RefreshFollowsTheSelectionAndKeepsWhatIsBeingTyped) {
  TCommandBarComboBox& size = Combo(kSizeCombo);
  // The last case has its caret in 12 pt text yet expects an empty box, so with the brush active
  // the text does not come from the selection.
  struct Case {
    const char* what;
    int32_t endPar, endOffset;
    uint8_t tool;
    const char* text;
  } cases[] = {{"caret in 12 pt", 0, 0, 0, "12"},
               {"one size selected", 0, 3, 0, "12"},
               {"mixed selection", 1, 3, 0, ""},
               {"brush without a size", 0, 0, 2, ""}};
  for (const Case& k : cases) {
    doc->SelectRange(0, 0, k.endPar, k.endOffset, 0);
    MouseToolMode() = k.tool;
    bar->UpdateButtonStates();
    EXPECT_EQ(WideToUtf8(size.Text()), k.text) << k.what;
  }
  MouseToolMode() = 0;
  doc->SelectRange(1, 0, 1, 3, 0);
  bar->UpdateButtonStates();
  EXPECT_EQ(WideToUtf8(size.Text()), "15");
  // A box with the keyboard keeps its text.
  size.SetFocus();
  size.SetText(u"7");
  // The selection moves to 12 pt text, so a refresh that ignored the focus would replace the 7
  // with 12.
  doc->SelectRange(0, 0, 0, 0, 0);
  doc->UpdateTypingFormat();
  bar->UpdateButtonStates();
  EXPECT_EQ(WideToUtf8(size.Text()), "7");
  window->SetFocus();

  // The zoom list follows the view mode; the text the zoom.
  TCommandBarComboBox& zoom = Combo(kZoomCombo);
  // Mode 0 comes last, which leaves the full list of 13 in place for the checks that follow.
  for (auto [mode, count] : {std::pair{1, 10}, {2, 9}, {0, 13}}) {
    doc->ViewKind = static_cast<uint8_t>(mode);
    bar->UpdateButtonStates();
    EXPECT_EQ(zoom.Count(), count) << mode;
  }
  doc->Zoom = 75;
  bar->UpdateButtonStates();
  EXPECT_EQ(WideToUtf8(zoom.Text()), "75%");

  // The style list is built again only when the names differ: an open list stays open otherwise.
  TCommandBarComboBox& style = Combo(kStyleCombo);
  // A style is shown by its display name, or by its plain name when that is empty.
  EXPECT_EQ(WideToUtf8(style.Text()), WideToUtf8(doc->Styles->StyleAt(0)->DisplayName.empty()
                                                     ? doc->Styles->StyleAt(0)->Name
                                                     : doc->Styles->StyleAt(0)->DisplayName));
  // The open list serves as the detector: a rebuild closes it, so it stays open after a refresh
  // with unchanged names and closes once a style is added.
  style.SetDroppedDown(true);
  bar->UpdateButtonStates();
  EXPECT_TRUE(style.DroppedDown());
  TStyle* added = doc->Styles->AddNewStyle();
  added->Name = u"Boxed";
  bar->UpdateButtonStates();
  EXPECT_FALSE(style.DroppedDown());
  EXPECT_EQ(style.Count(), doc->Styles->StyleCount());
  EXPECT_EQ(WideToUtf8(style.Items().back()), "Boxed");
}

TEST_F(ToolbarCombos, TheStylePreviewDrawsTheStyleNameAndAlwaysGivesTheStylesBack) {
  TCommandBarComboBox& style = Combo(kStyleCombo);
  ASSERT_NE(style.Preview, nullptr);
  TStyleList* styles = doc->Styles.get();
  TBitmap image(200, 30, pf32bit);
  style.SetDroppedDown(true);
  // The preview draws the highlighted entry, so entry 0 is the name looked for in the recorded
  // text.
  style.SetHighlightIndex(0);
  {
    TCanvasRecording recording(image.Canvas());
    DrawFontStylePreview(*style.Preview, image.Canvas());
    EXPECT_NE(WideToUtf8(recording.Recorder.AllText()).find(WideToUtf8(style.Items()[0])), std::string::npos);
  }
  EXPECT_EQ(doc->Styles.get(), styles);
  EXPECT_EQ(styles->OwnerDoc, doc.get());
  // A failure between lending and drawing: the styles are back with their document.
  TDoc* borrower = nullptr;
  // The probe runs while the hidden document holds the styles. The very same list is lent, not a
  // copy, and its owner pointer moves with it, so both must return even when an exception leaves
  // the drawing.
  StylePreviewProbe() = [&](TDoc& hidden) {
    borrower = &hidden;
    EXPECT_EQ(hidden.Styles.get(), styles);
    EXPECT_EQ(styles->OwnerDoc, &hidden);
    throw std::runtime_error("layout failed");
  };
  EXPECT_THROW(DrawFontStylePreview(*style.Preview, image.Canvas()), std::runtime_error);
  // Shows that the probe was reached; the pointer is only compared, never followed.
  EXPECT_NE(borrower, nullptr);
  EXPECT_EQ(doc->Styles.get(), styles);
  EXPECT_EQ(styles->OwnerDoc, doc.get());
  style.SetDroppedDown(false);
}

TEST_F(ToolbarCombos, SizeTextsShowTheDecimalsTheyNeed) {
  EXPECT_EQ(WideToUtf8(FontSizeText(24)), "12");
  // 21 half points are 10.5 points, written with the locale's separator; 24 divide evenly and show
  // no decimal.
  EXPECT_EQ(FontSizeText(21), u"10" + WideString(1, LocaleDecimalSeparator()) + u"5");
  for (auto [mode, count] : {std::pair{0, 13}, {1, 10}, {2, 9}, {3, 9}}) EXPECT_EQ(ZoomItemCount(mode), count);
}

}  // namespace
