// The left button and mouse moves in the document window, driven through the headless host:
// clicks, drag selections by their units, dragging text, links and the mouse tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "dialogs/Symbols.h"
#include "docwindow/StandIns.h"
#include "files/PlainText.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/UiConsts.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/DocText.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

std::vector<TCommandId> executed;

class Mouse : public OpenLinkTest {
 protected:
  void SetUp() override {
    OpenLinkTest::SetUp();
    CreateSharedDrawingObjects();
    InstallDocWindow();
    savedFlags_ = EditOptions.Flags;
    savedLinks_ = CommandLinks();
    executed.clear();
    CommandLinks().Execute = [](TCommandId id) { executed.push_back(id); };
    CommandLinks().ExecuteWithParam = [](TCommandId id, void*) { executed.push_back(id); };
    SoundProbe().Played = [this](int event) { sounds.push_back(event); };
    MouseToolMode() = 0;
    // Links follow a plain click; extension goes by characters.
    EditOptions.Flags &= ~0x8010u;
  }
  void TearDown() override {
    for (uint16_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON}) Application().SetKeyDown(vk, false);
    if (doc) UnregisterOpenDoc(doc.get());
    doc.reset();
    MouseToolMode() = 0;
    EditOptions.Flags = savedFlags_;
    CommandLinks() = savedLinks_;
    SoundProbe().Played = nullptr;
    SetDocFormFactory(nullptr);
    OpenLinkTest::TearDown();
  }
  void Open(std::initializer_list<std::string_view> pars) {
    doc = BuildPars(pars, true);
    Show();
  }
  void Show(int32_t height = 600) {
    form = DocFormOf(doc.get());
    ASSERT_NE(form, nullptr);
    TWindow* frame = form->Parent();
    frame->SetBounds(0, 0, 800, height);
    form->SetBounds(0, 0, 800, height);
    form->ArrangeControls(form->ClientRect());
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    frame->Show();
    RegisterOpenDoc(doc.get());
    driver.Pump();
  }
  // The client point of a text position: on the left edge of its character, mid-line.
  TPoint At(int32_t par, int32_t offset) {
    return CharPoint(*doc, par, offset);
  }
  // A point of the box of the cell holding a paragraph, from its top-left corner (client pixels;
  // dx may be negative).
  TPoint InCell(int32_t par, int32_t dx, int32_t dy) {
    const TPoint at = At(par, 0);
    THitTestRec hit;
    HitTest(*form, at.x, at.y, hit);
    EXPECT_NE(hit.CellBox, nullptr) << par;
    if (!hit.CellBox) return at;
    const TPoint o = hit.CellBox->GetDocOrigin();
    const TPoint c = form->DocToClient(o.x, o.y);
    return TPoint{c.x + dx, c.y + dy};
  }
  // Left of a paragraph's first line, in the selection margin.
  TPoint Margin(int32_t par) {
    TPoint p = At(par, 0);
    p.x -= 30;
    return p;
  }
  void Keys(bool shift, bool ctrl, bool alt = false) {
    Application().SetKeyDown(VK_SHIFT, shift);
    Application().SetKeyDown(VK_CONTROL, ctrl);
    Application().SetKeyDown(VK_MENU, alt);
  }
  void Press(TPoint p, uint32_t msg = WM_LBUTTONDOWN) {
    driver.MouseMove(form, p.x, p.y);
    driver.MouseDown(form, p.x, p.y, msg);
    driver.Pump();
  }
  void MoveTo(TPoint p) {
    driver.MouseMove(form, p.x, p.y);
    driver.Pump();
  }
  void Release(TPoint p) {
    driver.MouseUp(form, p.x, p.y);
    driver.Pump();
  }
  void Click(TPoint p) {
    Press(p);
    Release(p);
  }
  void Drag(TPoint from, TPoint to) {
    Press(from);
    MoveTo(to);
    Release(to);
  }
  void DoubleClick(TPoint p) {
    Click(p);
    driver.AdvanceClock(50);
    Press(p, WM_LBUTTONDBLCLK);
    Release(p);
  }
  // The selected text, ranges joined by "|"; "" when nothing is selected.
  std::string Selected() {
    if (!doc->HasSelection()) return "";
    std::string out;
    // Character by character: a paragraph mark shows as "/".
    for (int32_t i = 0; i < doc->Selection->Count(); ++i) {
      const TTextRange& r = *doc->Selection->Ranges(i);
      WideString text;
      for (int32_t par = r.Start.Pos.Par; par <= r.End.Pos.Par; ++par) {
        const int32_t from = par == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
        const int32_t to = par == r.End.Pos.Par ? r.End.Pos.Offset : doc->ParLength(par);
        for (int32_t k = from; k < std::min(to, doc->ParLength(par)); ++k) {
          const char16_t c = doc->Par(par)->CharAt(k);
          text += c < 32 ? u'/' : c;
        }
      }
      if (i) out += "|";
      out += WideToUtf8(text);
    }
    return out;
  }
  std::string Text() {
    std::string out;
    for (int32_t i = 0; i < doc->StoryCounts[0]; ++i) {
      TPlainText plain(*doc->Par(i));
      WideString text(plain.Text);
      while (!text.empty() && (text.back() == u'\x02' || text.back() == u'\r')) text.pop_back();
      if (i) out += '|';
      out += WideToUtf8(text);
    }
    return out;
  }
  // No mouse activity, no capture, no Esc hot key left behind.
  void ExpectIdle() {
    EXPECT_EQ(form->StateFlags & kDocCancelMask, 0u);
    EXPECT_NE(Application().Capture(), form);
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
  std::vector<int> sounds;

 private:
  uint32_t savedFlags_ = 0;
  TCommandLinks savedLinks_;
};

const std::initializer_list<std::string_view> kTwoPars = {R"("One sentence here. Second sentence there. Third one.")",
                                                          R"("alpha beta gamma delta")", R"("last paragraph")"};

// A 2 x 2 table between two paragraphs.
const std::initializer_list<std::string_view> kTwoByTwoTable = {
    R"("before")", R"("a1"{cell})", R"("b1"{cell})", R"({row})", R"("a2"{cell})", R"("b2"{cell})", R"({row})",
    R"("after")"};

TEST_F(Mouse, AClickPlacesTheCaretHoldsTheMouseUntilReleaseAndClicks) {
  Open(kTwoPars);
  Press(At(1, 6));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 6}));
  EXPECT_EQ(Application().Capture(), form);
  EXPECT_TRUE(form->StateFlags & dfMouseSelecting);
  Release(At(1, 6));
  EXPECT_EQ(Selected(), "");
  ExpectIdle();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 13000), 1);
  // The tools that apply on release press without the click sound.
  for (uint8_t tool : {2, 4, 5}) {
    sounds.clear();
    MouseToolMode() = tool;
    Click(At(1, 2));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 13000), 0) << int(tool);
  }
}

TEST_F(Mouse, DragSelectionByUnits) {
  Open(kTwoPars);
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string selected;
  } cases[] = {
      {"characters", [&] { Drag(At(1, 2), At(1, 8)); }, "pha be"},
      {"characters backwards", [&] { Drag(At(1, 8), At(1, 2)); }, "pha be"},
      {"back over the press point",
       [&] {
         Press(At(1, 2));
         MoveTo(At(1, 8));
         MoveTo(At(1, 2));
         Release(At(1, 2));
       },
       ""},
      {"across paragraphs", [&] { Drag(At(1, 17), At(2, 4)); }, "delta/last"},
      {"words after a double click",
       [&] {
         Click(At(1, 7));
         driver.AdvanceClock(50);
         Press(At(1, 7), WM_LBUTTONDBLCLK);
         MoveTo(At(1, 14));
         Release(At(1, 14));
       },
       "beta gamma"},
      {"sentences after Ctrl+click",
       [&] {
         Keys(false, true);
         Press(At(0, 22));
         MoveTo(At(0, 44));
         Release(At(0, 44));
         Keys(false, false);
       },
       "Second sentence there. Third one."},
      {"a line from the margin", [&] { Click(Margin(1)); }, "alpha beta gamma delta/"},
      {"lines from the margin upwards", [&] { Drag(Margin(2), At(1, 3)); }, "alpha beta gamma delta/last paragraph/"},
  };
  for (const Case& c : cases) {
    doc->DropSelection(0);
    driver.AdvanceClock(2000);  // no triple click from the case before
    c.run();
    EXPECT_EQ(Selected(), c.selected) << c.name;
    ExpectIdle();
  }
}

TEST_F(Mouse, DoubleAndTripleClicks) {
  Open(kTwoPars);
  DoubleClick(At(1, 7));
  EXPECT_EQ(Selected(), "beta");
  // A press within the double-click time is a triple click, even a little way off.
  driver.AdvanceClock(100);
  TPoint near = At(1, 7);
  near.x += 3;
  Click(near);
  EXPECT_EQ(Selected(), "alpha beta gamma delta/");
  // Not after the mouse left the drag distance around the double click.
  driver.AdvanceClock(1000);
  DoubleClick(At(1, 7));
  MoveTo(At(1, 16));
  driver.AdvanceClock(50);
  Click(At(1, 8));
  EXPECT_EQ(Selected(), "");
  // Nor after the double-click time.
  driver.AdvanceClock(1000);
  DoubleClick(At(1, 7));
  driver.AdvanceClock(600);
  Click(At(1, 8));
  EXPECT_EQ(Selected(), "");
  // In the margin a triple click selects everything.
  driver.AdvanceClock(1000);
  DoubleClick(Margin(1));
  driver.AdvanceClock(50);
  Click(Margin(1));
  EXPECT_EQ(Selected(), "One sentence here. Second sentence there. Third one./alpha beta gamma delta/last paragraph/");
  ExpectIdle();
}

TEST_F(Mouse, ShiftClickExtendsAndCtrlClickAddsRanges) {
  Open(kTwoPars);
  Click(At(1, 6));
  Keys(true, false);
  Click(At(1, 16));
  EXPECT_EQ(Selected(), "beta gamma");
  Keys(false, true);
  Drag(At(2, 0), At(2, 4));
  EXPECT_EQ(Selected(), "beta gamma|last");
  // Ctrl+click without drag on one range of several takes it out.
  Click(At(1, 8));
  EXPECT_EQ(Selected(), "last");
  Keys(false, false);
  ExpectIdle();
}

TEST_F(Mouse, AClickInsideTheSelection) {
  Open(kTwoPars);
  // Without drag and drop of text a click in a one-range selection collapses it there.
  EditOptions.Flags &= ~1u;
  doc->SelectRange(1, 0, 1, 16, 0);
  Press(At(1, 8));
  EXPECT_EQ(Selected(), "");
  EXPECT_FALSE(form->StateFlags & dfDropTargetActive);
  Release(At(1, 8));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 8}));
  // With it, the press arms the drag; a release without movement leaves the caret there.
  EditOptions.Flags |= 1u;
  doc->SelectRange(1, 0, 1, 16, 0);
  Press(At(1, 8));
  EXPECT_TRUE(form->StateFlags & dfDropTargetActive);
  EXPECT_TRUE(form->StateFlags & dfClickInSelection);
  Release(At(1, 8));
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 8}));
  ExpectIdle();
}

TEST_F(Mouse, DraggedTextMovesOrCopiesInOneUndoStep) {
  EditOptions.Flags |= 1u;
  EditOptions.Flags &= ~0x30u;  // no word snapping, no smart spaces
  struct Case {
    const char* name;
    bool ctrl;
    int32_t dropPar, dropOffset;
    std::string text;
  } cases[] = {
      {"move to the next paragraph", false, 2, 5,
       "One sentence here. Second sentence there. Third one.|alpha  gamma delta|last betaparagraph"},
      {"copy to the first paragraph", true, 0, 3,
       "Onebeta sentence here. Second sentence there. Third one.|alpha beta gamma delta|last paragraph"},
      {"move onto itself", false, 1, 8,
       "One sentence here. Second sentence there. Third one.|alpha beta gamma delta|last paragraph"},
      {"move to its own end", false, 1, 10,
       "One sentence here. Second sentence there. Third one.|alpha beta gamma delta|last paragraph"},
  };
  for (const Case& c : cases) {
    Open(kTwoPars);
    const std::string before = Text();
    const int32_t history = doc->HistoryIndex;
    doc->SelectRange(1, 6, 1, 10, 0);
    Keys(false, c.ctrl);
    Press(At(1, 7));
    MoveTo(At(c.dropPar, c.dropOffset));
    Release(At(c.dropPar, c.dropOffset));
    Keys(false, false);
    EXPECT_EQ(Text(), c.text) << c.name;
    ExpectIdle();
    if (c.text != before) {
      EXPECT_EQ(doc->HistoryIndex, history + 1) << c.name;
      doc->Undo(false);
      EXPECT_EQ(Text(), before) << c.name;
    } else {
      EXPECT_EQ(doc->HistoryIndex, history) << c.name;
      EXPECT_EQ(Selected(), "") << c.name;
    }
    UnregisterOpenDoc(doc.get());
    doc.reset();
  }
}

TEST_F(Mouse, TheDropMarkerSnapsToTheNearerWordEnd) {
  EditOptions.Flags |= 0x11u;
  Open({R"("alpha beta gamma")", R"("abcdefg hij")"});
  doc->SelectRange(0, 6, 0, 10, 0);  // "beta"
  // "abcdefg" has seven letters: its middle is at 3.
  struct {
    int32_t offset, caret;
  } cases[] = {{1, 0}, {2, 0}, {3, 7}, {6, 7}};
  for (auto c : cases) {
    Press(At(0, 7));
    MoveTo(At(1, c.offset));
    EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, c.caret})) << c.offset;
    EXPECT_TRUE(form->StateFlags & dfCaretMarkerDrawn);
    EXPECT_EQ(form->Cursor, CursorFromNumber(11));
    form->Perform(WM_CANCELMODE);
    Release(At(1, c.offset));
    EXPECT_EQ(Text(), "alpha beta gamma|abcdefg hij");
  }
  ExpectIdle();
}

TEST_F(Mouse, LinksFollowOnlyWithoutMovement) {
  doc = BuildPars({R"("see the site now")", R"("second")"}, true);
  TField* f = TField::CreateType(ftHyperlink);
  f->Code = BuildHyperlinkField(u"https://example.org/page", u"", u"");
  doc->InsertFieldCodes(f, {0, 4}, {0, 8});
  Show();
  TTextRange r{};
  ASSERT_TRUE(doc->CopyFieldRange(f, r));
  const int32_t inside = r.Start.Pos.Offset + 2;
  Click(At(0, inside));
  EXPECT_EQ(Launches(), "[https://example.org/page]\n");
  // The mouse moved between press and release: nothing opens.
  Press(At(0, inside));
  TPoint p = At(0, inside);
  p.x += 1;
  MoveTo(p);
  Release(p);
  EXPECT_EQ(Launches(), "");
  // With links following only Ctrl+click, a plain click does not follow.
  EditOptions.Flags |= 0x8000u;
  Click(At(0, inside));
  EXPECT_EQ(Launches(), "");
  ExpectIdle();
}

TEST_F(Mouse, ToolsApplyOnceOnRelease) {
  Open(kTwoPars);
  struct {
    uint8_t tool;
    TCommandId command;
    std::string selectedAfter;
  } cases[] = {{2, 15550, "beta"}, {4, 12500, ""}, {5, 12520, ""}};
  for (auto c : cases) {
    executed.clear();
    doc->DropSelection(0);
    MouseToolMode() = c.tool;
    driver.AdvanceClock(2000);
    Drag(At(1, 6), At(1, 10));
    EXPECT_EQ(executed, std::vector<TCommandId>{c.command}) << int(c.tool);
    EXPECT_EQ(Selected(), c.selectedAfter) << int(c.tool);
  }
  // The magnifying glass zooms; its press selects nothing.
  executed.clear();
  MouseToolMode() = 3;
  Click(At(1, 6));
  EXPECT_EQ(executed, std::vector<TCommandId>{kZoomAtCommand});
  ExpectIdle();
}

TEST_F(Mouse, PointerShapes) {
  doc = BuildPars({R"("plain "{Italic=1}"slanted")", R"("second")"}, true);
  TField* f = TField::CreateType(ftHyperlink);
  f->Code = BuildHyperlinkField(u"https://example.org/", u"", u"");
  doc->InsertFieldCodes(f, {1, 0}, {1, 6});
  Show();
  doc->SelectRange(0, 0, 0, 3, 0);
  const uint32_t savedFlagsDOn = GeneralOptions.FlagsDOn;
  GeneralOptions.FlagsDOn |= 0x2000u;
  struct {
    const char* name;
    TPoint at;
    uint8_t tool;
    int32_t pointer;
  } cases[] = {
      {"text", At(0, 4), 0, 9},         {"italic text", At(0, 8), 0, 10},
      {"selection", At(0, 1), 0, 1},    {"margin", Margin(0), 0, 12},
      {"brush text", At(0, 4), 2, 14},  {"highlight margin", Margin(0), 4, 24},
      {"colour text", At(0, 4), 5, 25}, {"hand", At(0, 4), 1, 18},
      {"magnifier", At(0, 4), 3, 20},   {"beside the page", TPoint{2, 2}, 0, 1},
  };
  for (auto c : cases) {
    MouseToolMode() = c.tool;
    MoveTo(c.at);
    EXPECT_EQ(form->Cursor, CursorFromNumber(c.pointer)) << c.name;
  }
  MouseToolMode() = 0;
  doc->DropSelection(0);
  MoveTo(At(1, 2));
  EXPECT_EQ(form->Cursor, CursorFromNumber(8)) << "link";
  GeneralOptions.FlagsDOn = savedFlagsDOn;
}

TEST_F(Mouse, EscOrALostCaptureEndsTheDrag) {
  Open(kTwoPars);
  Press(At(1, 2));
  EXPECT_EQ(Application().Capture(), form);
  Application().ReleaseCapture();
  driver.Pump();
  ExpectIdle();
  Release(At(1, 2));
  ExpectIdle();
}

// Random presses, moves and releases with random keys and tools over random documents: nothing
// crashes, and after every release no mouse mode or capture is left, every selected range lies
// inside the document and the anchor stays in the caret's story.
TEST_F(Mouse, RandomSequencesLeaveNoModeAndValidRanges) {
  EditOptions.Flags |= 1u;
  std::mt19937 rng(84);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int round = 0; round < 6; ++round) {
    if (round % 2 == 0) {
      doc = BuildStructuredLongDocument(2, 100 + round, "Liberation Serif", true);
    } else {
      // With a floating and an inline picture and a table, whose handles and borders drag too.
      doc = BuildPars({R"("Short one. Then two words. And more here.")", R"("x")", R"("")",
                       R"("a "{Italic=1}"b c"{Bold=1}" d e")",
                       R"("p"{field< #0 kind 7 shape png 64x64 wrap=2 z=0 rect=1440,0,2880,1440}{field> #0 kind 7})"
                       R"(" q"{shape png 32x32}" r")",
                       R"("c1"{cell})", R"("c2"{cell})", R"({row})", R"("d1"{cell})", R"("d2"{cell})", R"({row})",
                       R"("end")"},
                      true);
    }
    Show();
    const std::string original = Text();
    const uint32_t toolChoices[] = {0, 0, 0, 0, 2, 4, 5};
    for (int step = 0; step < 150; ++step) {
      std::string trail;
      auto note = [&](const std::string& what) {
        trail += what + " sel=" + Selected().substr(0, 30) + " caret=" + std::to_string(doc->Caret.Pos.Par) + "," +
                 std::to_string(doc->Caret.Pos.Offset) + " flags=" + std::to_string(form->StateFlags) + "; ";
      };
      MouseToolMode() = static_cast<uint8_t>(toolChoices[pick(7)]);
      if (pick(4) == 0) EditOptions.Flags ^= 0x10u;
      const TPoint start{pick(820) - 10, pick(620) - 10};
      Keys(pick(5) == 0, pick(4) == 0, pick(8) == 0);
      const bool dbl = pick(5) == 0;
      note("before tool=" + std::to_string(MouseToolMode()) + " keys=" + std::to_string(Application().ShiftState()));
      Press(start, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
      note(std::string(dbl ? "dbl" : "press"));
      const int moves = pick(4);
      TPoint p = start;
      for (int k = 0; k < moves; ++k) {
        p = TPoint{p.x + pick(200) - 100, p.y + pick(160) - 80};
        if (pick(6) == 0) Keys(false, pick(2) == 0);
        MoveTo(p);
        note("move");
        if (pick(4) == 0) driver.AdvanceClock(40);  // auto-scroll steps
      }
      Release(p);
      note("release");
      Keys(false, false);
      driver.AdvanceClock(pick(700));
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " + trail);
      ExpectIdle();
      ASSERT_FALSE(form->StateFlags & dfCaretMarkerDrawn);
      const int32_t count = doc->ParCount();
      for (int32_t i = 0; i < doc->Selection->Count(); ++i) {
        const TTextRange& r = *doc->Selection->Ranges(i);
        for (const TTextPos& q : {r.Start.Pos, r.End.Pos}) {
          ASSERT_TRUE(q.Par >= 0 && q.Par < count) << q.Par;
          ASSERT_TRUE(q.Offset >= 0 && q.Offset <= doc->ParLength(q.Par)) << q.Par << "," << q.Offset;
        }
      }
      ASSERT_EQ(doc->GetStoryOfPar(doc->Anchor.Pos.Par), doc->GetStoryOfPar(doc->Caret.Pos.Par));
    }
    // Every drop was one undo step: undoing them all gives the text back.
    MouseToolMode() = 0;
    doc->UndoAll();
    EXPECT_EQ(Text(), original) << round;
    UnregisterOpenDoc(doc.get());
    doc.reset();
  }
}

// A 2 x 2 table: its selection strips select cells, columns and rows, and drags in them widen
// by their unit.
TEST_F(Mouse, TableZones) {
  Open(kTwoByTwoTable);
  struct {
    const char* name;
    TPoint at;
    bool triple;
    std::string selected;
    int32_t pointer;
  } cases[] = {
      {"cell", InCell(4, 3, 8), false, "a2/", 46},
      {"column", InCell(2, 10, 3), false, "b1/|b2/", 50},
      {"row", InCell(4, -8, 8), false, "a2/b2//", 12},
      {"cell, triple click", InCell(4, 3, 8), true, "a1/b1//a2/b2//", 46},
  };
  for (const auto& c : cases) {
    doc->DropSelection(0);
    driver.AdvanceClock(2000);
    MoveTo(c.at);
    EXPECT_EQ(form->Cursor, CursorFromNumber(c.pointer)) << c.name;
    if (c.triple) {
      Click(c.at);
      driver.AdvanceClock(50);
      Press(c.at, WM_LBUTTONDBLCLK);
      Release(c.at);
      driver.AdvanceClock(50);
    }
    Click(c.at);
    EXPECT_EQ(Selected(), c.selected) << c.name;
    ExpectIdle();
  }
  // A drag along the column strip takes in every column between.
  driver.AdvanceClock(2000);
  doc->DropSelection(0);
  Drag(InCell(1, 10, 3), InCell(2, 10, 3));
  EXPECT_EQ(Selected(), "a1/b1/|a2/b2/");
  // Ctrl+click in a cell's strip adds the cell, and takes it out again; Ctrl+click on a selected
  // cell's text takes that cell out.
  driver.AdvanceClock(2000);
  Click(InCell(1, 3, 8));
  Keys(false, true);
  driver.AdvanceClock(2000);
  Click(InCell(5, 3, 8));
  EXPECT_EQ(Selected(), "a1/|b2/");
  driver.AdvanceClock(2000);
  Click(InCell(1, 3, 8));
  EXPECT_EQ(Selected(), "b2/");
  driver.AdvanceClock(2000);
  Click(InCell(4, 3, 8));
  EXPECT_EQ(Selected(), "a2/b2/");  // neighbouring cells make one range
  driver.AdvanceClock(2000);
  Click(At(5, 1));
  EXPECT_EQ(Selected(), "a2/");
  Keys(false, false);
  ExpectIdle();
  // A drag down the cell strip goes on by cells: the cells of the column between.
  driver.AdvanceClock(2000);
  doc->DropSelection(0);
  Drag(InCell(1, 3, 8), InCell(4, 3, 8));
  EXPECT_EQ(Selected(), "a1/|a2/");
  ExpectIdle();
}

// A web address in the text opens with Ctrl+click only while nothing is selected; with a
// selection the click adds a range there.
TEST_F(Mouse, CtrlClickOnAWebAddress) {
  Open({R"("visit www.example.org today")", R"("other words")"});
  Keys(false, true);
  Click(At(0, 10));
  EXPECT_EQ(executed, std::vector<TCommandId>{202500});
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 10140), 1);
  executed.clear();
  doc->SelectRange(1, 0, 1, 5, 0);
  Drag(At(0, 10), At(0, 14));
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(Selected(), "exam|other");
  Keys(false, false);
  ExpectIdle();
}

// Dragged text that holds a note's last paragraph mark goes nowhere (message 2174), nor does text
// holding a note mark dropped into a note (message 2175); the document stays as it was.
TEST_F(Mouse, NoteDropsAreRefused) {
  EditOptions.Flags |= 1u;
  EditOptions.Flags &= ~0x30u;
  doc = BuildDoc(
      "par 0 \"Body \"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\" text "
      "here\"{containerbreak}\n"
      "par 1 \"Second paragraph\"{containerbreak}\n"
      "par 2 story=1 {field< #1 kind 2 link=#0}\"Note words.\"{containerbreak}{field> #1 kind 2 link=#0}\n",
      true);
  Show(1300);  // the whole page, with its note at the bottom
  const std::string before = Text();
  const int32_t history = doc->HistoryIndex;
  struct {
    const char* name;
    int32_t par, from, to;
    TPoint press, drop;
    const char* message;
  } cases[] = {
      {"a note's last mark", 2, 1, doc->ParLength(2), At(2, 3), At(1, 3),
       "This operation is not possible when the selection includes the last paragraph mark of a footnote/endnote."},
      {"a note mark into a note", 0, 0, doc->ParLength(0) - 1, At(0, 2), At(2, 4),
       "This operation is not possible on footnotes/endnotes."},
  };
  for (const auto& c : cases) {
    messages.clear();
    doc->SelectRange(c.par, c.from, c.par, c.to, 0);
    driver.AdvanceClock(2000);
    Press(c.press);
    MoveTo(c.drop);
    Release(c.drop);
    EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(Text(), before) << c.name;
    EXPECT_EQ(doc->HistoryIndex, history) << c.name;
    ExpectIdle();
  }
}

}  // namespace

// Two floating pictures of one inch (1440 twips) beside each other, over text that does not wrap
// around them.
const std::initializer_list<std::string_view> kTwoShapes = {
    R"("Words"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 rect=2880,1440,4320,2880}{field> #0 kind 7})"
    R"({field< #1 kind 7 shape png 96x96 wrap=3 z=1 rect=5760,1440,7200,2880}{field> #1 kind 7}" and more words")",
    R"("second paragraph")"};

class MouseShapes : public Mouse {
 protected:
  void SetUp() override {
    Mouse::SetUp();
    Open(kTwoShapes);
    for (int32_t i = 0; i < doc->Graphics->Count; ++i) shapes.push_back(doc->Graphics->Get<TShape>(i));
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_GE(shapes[0]->AnchorPage, 0);
  }
  void TearDown() override {
    Application().SetKeyDown(VK_MENU, false);
    Mouse::TearDown();
  }
  // A shape's rectangle in client pixels.
  TRect ClientRect(TShape* s) {
    TPage* page = doc->Pages->Get<TPage>(s->AnchorPage);
    TRect px;
    s->GetPixelRect(px);
    const TPoint a = form->DocToClient(page->PixelBounds.left + px.left, page->PixelBounds.top + px.top);
    return TRect{a.x, a.y, a.x + px.Width(), a.y + px.Height()};
  }
  TPoint Centre(TShape* s) {
    const TRect r = ClientRect(s);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The middle of a resize handle (1 top-left ... 8 bottom-right).
  TPoint HandlePoint(TShape* s, int handle) {
    const TRect r = ClientRect(s);
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int32_t xs[] = {0, r.left, cx, r.right, r.left, r.right, r.left, cx, r.right};
    const int32_t ys[] = {0, r.top, r.top, r.top, cy, cy, r.bottom, r.bottom, r.bottom};
    return TPoint{xs[handle], ys[handle]};
  }
  std::vector<TShape*> Selection() {
    std::vector<TShape*> out;
    for (int32_t i = 0; i < doc->SelectedObjects->Count; ++i) out.push_back(doc->SelectedObjects->Get<TShape>(i));
    return out;
  }
  // A drag in steps, so that the drag distance is left before the end point is reached.
  void DragBy(TPoint from, int32_t dx, int32_t dy) {
    Press(from);
    MoveTo(TPoint{from.x + dx / 2, from.y + dy / 2});
    MoveTo(TPoint{from.x + dx, from.y + dy});
    Release(TPoint{from.x + dx, from.y + dy});
  }
  std::vector<TShape*> shapes;
};

TEST_F(MouseShapes, ClicksSelectAndToggleShapes) {
  const std::string text = Text();
  const int32_t history = doc->HistoryIndex;
  struct Case {
    int shape;
    bool ctrl, shift;
    std::vector<int> selected;
  } cases[] = {
      {0, false, false, {0}},   // a plain click selects the shape alone
      {1, true, false, {0, 1}},  // Ctrl adds another
      {0, false, true, {1}},    // Shift takes a selected one out again
      {0, false, false, {0}},   // a plain click on an unselected one makes it the only one
      {0, false, false, {0}},   // and again keeps it
  };
  for (const Case& c : cases) {
    Keys(c.shift, c.ctrl);
    const TPoint at = Centre(shapes[static_cast<size_t>(c.shape)]);
    const uint32_t keys = MK_LBUTTON | (c.ctrl ? uint32_t{MK_CONTROL} : 0u) | (c.shift ? uint32_t{MK_SHIFT} : 0u);
    driver.MouseMove(form, at.x, at.y);
    form->Perform(WM_LBUTTONDOWN, keys, MakeLParam(at.x, at.y));
    form->Perform(WM_LBUTTONUP, keys & ~MK_LBUTTON, MakeLParam(at.x, at.y));
    driver.Pump();
    std::vector<TShape*> want;
    for (int i : c.selected) want.push_back(shapes[static_cast<size_t>(i)]);
    EXPECT_EQ(Selection(), want) << c.shape << c.ctrl << c.shift;
    EXPECT_EQ(Selected(), "");
    ExpectIdle();
  }
  Keys(false, false);
  // A click selects; it neither moves the shape nor makes an operation.
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(doc->HistoryIndex, history);
  // A click on text drops the shapes.
  Click(At(1, 3));
  EXPECT_TRUE(Selection().empty());
}

// The anchor marker of the selected shape dragged to another paragraph re-anchors the shape, which
// stays where it is; a press alone keeps the shape selected and changes nothing.
TEST_F(MouseShapes, TheAnchorMarkerDraggedReanchorsTheShapeInPlace) {
  const int32_t history = doc->HistoryIndex;
  // (Finding a text position's point moves the caret, which drops selected shapes: first.)
  const TPoint target = At(1, 3);
  Click(Centre(shapes[0]));
  ASSERT_EQ(Selection(), std::vector<TShape*>{shapes[0]});
  const TRect place = shapes[0]->Current;
  TPage& page = *doc->Pages->Get<TPage>(shapes[0]->AnchorPage);
  ASSERT_TRUE(page.GetAnchorMarkerRect());
  const TRect m = doc->AnchorMarkerRect;
  const TPoint marker = form->DocToClient((m.left + m.right) / 2, (m.top + m.bottom) / 2);
  MoveTo(marker);
  EXPECT_EQ(form->Cursor, CursorFromNumber(58));

  // Pressed and released without a move: still selected, nothing changed.
  driver.AdvanceClock(2000);
  Press(marker);
  EXPECT_EQ(Selection(), std::vector<TShape*>{shapes[0]});
  Release(marker);
  ExpectIdle();
  EXPECT_EQ(doc->HistoryIndex, history);
  EXPECT_EQ(Selection(), std::vector<TShape*>{shapes[0]});

  // Dragged to the second paragraph: the view shows the candidate, the release re-anchors.
  driver.AdvanceClock(2000);
  Press(marker);
  MoveTo(TPoint{(marker.x + target.x) / 2, (marker.y + target.y) / 2});
  MoveTo(target);
  EXPECT_EQ(form->Cursor, CursorFromNumber(60));
  EXPECT_EQ(form->ShapeDragAnchorPar, 1);
  Release(target);
  ExpectIdle();
  EXPECT_EQ(form->ShapeDragPage, -1);
  int32_t par = -1, offset = -1;
  ASSERT_TRUE(shapes[0]->AnchorPos(par, offset));
  EXPECT_EQ(par, 1);
  EXPECT_EQ(offset, 0);
  doc->FormatAllPages();
  EXPECT_EQ(shapes[0]->Current, place);
  EXPECT_EQ(Selection(), std::vector<TShape*>{shapes[0]});
  EXPECT_EQ(doc->HistoryIndex, history + 1);
  // The other shape keeps its anchor.
  ASSERT_TRUE(shapes[1]->AnchorPos(par, offset));
  EXPECT_EQ(par, 0);
  doc->Undo(false);
  doc->FormatAllPages();
  ASSERT_TRUE(shapes[0]->AnchorPos(par, offset));
  EXPECT_EQ(par, 0);
  EXPECT_EQ(shapes[0]->Current, place);
}

TEST_F(MouseShapes, PointersOverShapesAndHandles) {
  Click(Centre(shapes[0]));
  const struct {
    int handle;  // 0: the shape's middle
    int32_t pointer;
  } cases[] = {{0, 58}, {1, 4}, {2, 3}, {3, 2}, {4, 5}, {5, 5}, {6, 2}, {7, 3}, {8, 4}};
  for (const auto& c : cases) {
    MoveTo(c.handle ? HandlePoint(shapes[0], c.handle) : Centre(shapes[0]));
    EXPECT_EQ(form->Cursor, CursorFromNumber(c.pointer)) << c.handle;
  }
  // The other shape, not selected, shows no handles.
  const TPoint corner = HandlePoint(shapes[1], 8);
  MoveTo(TPoint{corner.x - 2, corner.y - 2});
  EXPECT_EQ(form->Cursor, CursorFromNumber(58));
}

TEST_F(MouseShapes, DragsMoveAndResizeInOneUndoStep) {
  // Alt switches snapping off, so the changes are the pixels' twips exactly (15 at 96 DPI, 100 %).
  const int32_t tw = doc->PixelsToTwipsY(1);
  ASSERT_GT(tw, 0);
  const TRect rect0 = shapes[0]->Props.Rect, other = shapes[1]->Props.Rect;
  const int32_t history = doc->HistoryIndex;
  struct Case {
    const char* name;
    int handle;  // 0: a move by the shape's middle
    int32_t dx, dy;
    TRect want;  // the offsets afterwards, from the first ones
  } cases[] = {
      {"move", 0, 37, 23, {rect0.left + 37 * tw, rect0.top + 23 * tw, rect0.right + 37 * tw, rect0.bottom + 23 * tw}},
      {"right edge", 5, 31, 40, {rect0.left, rect0.top, rect0.right + 31 * tw, rect0.bottom}},
      {"top edge", 2, 50, -21, {rect0.left, rect0.top - 21 * tw, rect0.right, rect0.bottom}},
      {"top-left corner", 1, 13, 17, {rect0.left + 13 * tw, rect0.top + 17 * tw, rect0.right, rect0.bottom}},
      // Far past the opposite corner: the shape stays 72 twips on each side.
      {"shrunk", 8, -400, -400, {rect0.left, rect0.top, rect0.left + 72, rect0.top + 72}},
  };
  for (const Case& c : cases) {
    Keys(false, false);
    Click(Centre(shapes[0]));
    ASSERT_EQ(Selection(), std::vector<TShape*>{shapes[0]}) << c.name;
    Keys(false, false, true);
    DragBy(c.handle ? HandlePoint(shapes[0], c.handle) : Centre(shapes[0]), c.dx, c.dy);
    ExpectIdle();
    EXPECT_EQ(shapes[0]->Props.Rect, c.want) << c.name;
    EXPECT_EQ(shapes[1]->Props.Rect, other) << c.name;
    EXPECT_FALSE(form->ShapeMove.Drawn || form->ShapeResize.Drawn) << c.name;
    // One step undoes it.
    ASSERT_EQ(doc->HistoryIndex, history + 1) << c.name;
    doc->Undo(false);
    doc->FormatAllPages();
    EXPECT_EQ(shapes[0]->Props.Rect, rect0) << c.name;
    EXPECT_EQ(doc->HistoryIndex, history) << c.name;
  }
  // Within the drag distance nothing moves.
  Keys(false, false);
  Click(Centre(shapes[0]));
  DragBy(Centre(shapes[0]), 1, 1);
  EXPECT_EQ(shapes[0]->Props.Rect, rect0);
  EXPECT_EQ(doc->HistoryIndex, history);
}

TEST_F(MouseShapes, SelectedShapesMoveTogetherAndSnapWithoutAlt) {
  Click(Centre(shapes[0]));
  Keys(false, true);
  const TPoint at = Centre(shapes[1]);
  form->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MakeLParam(at.x, at.y));
  form->Perform(WM_LBUTTONUP, MK_CONTROL, MakeLParam(at.x, at.y));
  Keys(false, false);
  ASSERT_EQ(Selection().size(), 2u);
  const TRect a = shapes[0]->Props.Rect, b = shapes[1]->Props.Rect;
  DragBy(Centre(shapes[0]), 41, 0);
  const int32_t moved = shapes[0]->Props.Rect.left - a.left;
  EXPECT_NE(moved, 0);
  // Snapped to the grid or an edge, not the raw distance.
  EXPECT_NE(moved, 41 * doc->PixelsToTwipsY(1));
  EXPECT_EQ(shapes[1]->Props.Rect.left - b.left, moved);
  EXPECT_EQ(shapes[0]->Props.Rect.top, a.top);
  doc->Undo(false);
  EXPECT_EQ(shapes[0]->Props.Rect, a);
  EXPECT_EQ(shapes[1]->Props.Rect, b);
}

TEST_F(Mouse, AnAlignedShapeMovedStaysWhereItWasDropped) {
  // Centred and at the top of the margin: the move gives it offsets from the page instead.
  Open({R"("Words"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 props=911:2,913:1}{field> #0 kind 7}" more")",
        R"("second")"});
  TShape* s = doc->Graphics->Get<TShape>(0);
  ASSERT_GE(s->AnchorPage, 0);
  const TRect was = s->Current;
  TPage* page = doc->Pages->Get<TPage>(s->AnchorPage);
  TRect px;
  s->GetPixelRect(px);
  const TPoint c = form->DocToClient(page->PixelBounds.left + (px.left + px.right) / 2,
                                     page->PixelBounds.top + (px.top + px.bottom) / 2);
  Click(c);
  Keys(false, false, true);
  Press(c);
  MoveTo(TPoint{c.x - 20, c.y + 10});
  MoveTo(TPoint{c.x - 40, c.y + 30});
  Release(TPoint{c.x - 40, c.y + 30});
  Keys(false, false);
  doc->FormatAllPages();
  const int32_t tw = doc->PixelsToTwipsY(1);
  EXPECT_EQ(s->Current.left, was.left - 40 * tw);
  EXPECT_EQ(s->Current.top, was.top + 30 * tw);
  EXPECT_EQ(s->Current.Width(), was.Width());
}

// Three rows of three one-inch cells.
const std::initializer_list<std::string_view> kGrid = {
    R"("before")",          R"("a1"{cell})", R"("b1"{cell})", R"("c1"{cell})", R"({row})", R"("a2"{cell})",
    R"("b2"{cell})",        R"("c2"{cell})", R"({row})",      R"("a3"{cell})", R"("b3"{cell})", R"("c3"{cell})",
    R"({row})",             R"("after")"};

class MouseTables : public Mouse {
 protected:
  void SetUp() override {
    Mouse::SetUp();
    Open(kGrid);
    TTextRange range{};
    doc->GetTableRows(1, range, &rows);
    ASSERT_EQ(rows.size(), 3u);
    tw = doc->PixelsToTwipsY(1);
  }
  void TearDown() override {
    Application().SetKeyDown(VK_MENU, false);
    Mouse::TearDown();
  }
  TCellBox* CellAt(int32_t par) {
    const TPoint at = At(par, 0);
    THitTestRec hit;
    HitTest(*form, at.x, at.y, hit);
    return hit.CellBox;
  }
  // A cell box's corner in client pixels.
  TPoint CellCorner(int32_t par, bool right, bool bottom) {
    TCellBox* c = CellAt(par);
    EXPECT_NE(c, nullptr) << par;
    if (!c) return TPoint{};
    const TPoint o = c->GetDocOrigin();
    return form->DocToClient(o.x + (right ? c->PixelBounds.Width() : 0), o.y + (bottom ? c->PixelBounds.Height() : 0));
  }
  static TPoint Offset(TPoint p, int32_t dx, int32_t dy) { return TPoint{p.x + dx, p.y + dy}; }
  std::vector<int32_t> EdgesOf(int row) {
    const TRowFormat& f = rows[static_cast<size_t>(row)]->Format;
    std::vector<int32_t> e{f.LeftEdge};
    for (int32_t i = 0; i < f.CellCount; ++i) e.push_back(f.Cells[i].RightEdge);
    return e;
  }
  void DragBy(TPoint from, int32_t dx, int32_t dy, bool shift, bool ctrl) {
    Keys(shift, ctrl, true);
    const uint32_t mods = (shift ? uint32_t{MK_SHIFT} : 0u) | (ctrl ? uint32_t{MK_CONTROL} : 0u);
    driver.MouseMove(form, from.x, from.y);
    form->Perform(WM_LBUTTONDOWN, MK_LBUTTON | mods, MakeLParam(from.x, from.y));
    for (int k = 1; k <= 2; ++k) {
      const TPoint p{from.x + dx * k / 2, from.y + dy * k / 2};
      form->Perform(WM_MOUSEMOVE, MK_LBUTTON | mods, MakeLParam(p.x, p.y));
    }
    form->Perform(WM_LBUTTONUP, mods, MakeLParam(from.x + dx, from.y + dy));
    driver.Pump();
    Keys(false, false);
  }
  std::vector<TTableRow*> rows;
  int32_t tw = 15;
};

TEST_F(MouseTables, ColumnBordersMoveByTheKeysMode) {
  const int32_t history = doc->HistoryIndex;
  const std::vector<int32_t> start = EdgesOf(0);
  ASSERT_EQ(start.size(), 4u);
  const int32_t w = start[1], d = 30 * tw;  // a cell's width; the drag of 30 pixels
  ASSERT_EQ(start, (std::vector<int32_t>{0, w, 2 * w, 3 * w}));
  struct Case {
    const char* name;
    bool shift, ctrl;
    int32_t dx;  // pixels
    std::vector<int32_t> edges;  // of every row afterwards
  } cases[] = {
      // Only the two cells beside the border change.
      {"plain", false, false, 30, {0, w + d, 2 * w, 3 * w}},
      // Held short of the next border by 180 twips.
      {"plain past the next border", false, false, w / tw + 50, {0, 2 * w - 180, 2 * w, 3 * w}},
      // The cells on the right move along: the table widens.
      {"Shift", true, false, 30, {0, w + d, 2 * w + d, 3 * w + d}},
      // The outer edges stay; the cells on the right are rescaled.
      {"Ctrl", false, true, 30, {0, w + d, 3 * w - w * (2 * w - d) / (2 * w), 3 * w}},
  };
  for (const Case& c : cases) {
    DragBy(Offset(CellCorner(1, true, false), 0, 10), c.dx, 0, c.shift, c.ctrl);
    ExpectIdle();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(EdgesOf(r), c.edges) << c.name << " row " << r;
    ASSERT_EQ(doc->HistoryIndex, history + 1) << c.name;
    doc->Undo(false);
    doc->FormatAllPages();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(EdgesOf(r), start) << c.name;
  }
  // The table's left edge, plainly dragged to the right, narrows the first cells.
  DragBy(Offset(CellCorner(1, false, false), 0, 10), 20, 0, false, false);
  EXPECT_EQ(EdgesOf(1), (std::vector<int32_t>{20 * tw, w, 2 * w, 3 * w}));
}

TEST_F(MouseTables, RowBordersHandlesAndPointers) {
  const int32_t history = doc->HistoryIndex;
  const int32_t w = EdgesOf(0)[1];
  // Pointers: a column border, a row's bottom border, the move handle of the hovered table.
  const TPoint border = Offset(CellCorner(1, true, false), 0, 10);
  MoveTo(border);
  EXPECT_EQ(form->Cursor, CursorFromNumber(55));
  const TPoint bottom = Offset(CellCorner(6, false, true), 10, 0);
  MoveTo(bottom);
  EXPECT_EQ(form->Cursor, CursorFromNumber(54));
  ASSERT_NE(form->HoveredTableBox, nullptr);
  TTableBox* table = form->HoveredTableBox;
  const TPoint to = table->GetDocOrigin();
  const TRect& mv = table->MoveHandleRect;
  const TPoint handle = form->DocToClient(to.x + (mv.left + mv.right) / 2, to.y + (mv.top + mv.bottom) / 2);
  MoveTo(handle);
  EXPECT_EQ(form->Cursor, CursorFromNumber(56));
  EXPECT_EQ(form->HoveredTableBox, table);

  // The move handle moves every row sideways and leaves it left-aligned.
  DragBy(handle, 20, 15, false, false);
  ExpectIdle();
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(EdgesOf(r), (std::vector<int32_t>{20 * tw, w + 20 * tw, 2 * w + 20 * tw, 3 * w + 20 * tw})) << r;
    EXPECT_EQ(rows[static_cast<size_t>(r)]->Format.Alignment, 0);
  }
  ASSERT_EQ(doc->HistoryIndex, history + 1);
  doc->Undo(false);
  doc->FormatAllPages();
  // A press on the handle without a move makes no operation.
  MoveTo(Offset(CellCorner(2, false, false), 10, 10));
  MoveTo(handle);
  DragBy(handle, 0, 0, false, false);
  EXPECT_EQ(doc->HistoryIndex, history);
  EXPECT_EQ(EdgesOf(0), (std::vector<int32_t>{0, w, 2 * w, 3 * w}));

  // The bottom border of an automatic row dragged down makes it at least that high.
  TCellBox* cell = CellAt(6);
  ASSERT_NE(cell, nullptr);
  const int32_t h = cell->PixelBounds.Height();
  ASSERT_EQ(rows[1]->Format.Height, 0);
  DragBy(Offset(CellCorner(6, false, true), 10, 0), 0, 20, false, false);
  ExpectIdle();
  EXPECT_EQ(rows[1]->Format.Height, doc->PixelsToTwipsY(h + 20));
  EXPECT_EQ(rows[0]->Format.Height, 0);
  EXPECT_EQ(rows[2]->Format.Height, 0);
}

TEST_F(MouseTables, TheResizeHandleScalesTheWidthAndKeepsAutomaticHeights) {
  const std::vector<int32_t> start = EdgesOf(0);
  MoveTo(Offset(CellCorner(12 - 1, false, false), 10, 10));
  TTableBox* table = form->HoveredTableBox;
  ASSERT_NE(table, nullptr);
  const TPoint to = table->GetDocOrigin();
  const TRect& rs = table->ResizeHandleRect;
  const TPoint handle = form->DocToClient(to.x + (rs.left + rs.right) / 2, to.y + (rs.top + rs.bottom) / 2);
  MoveTo(handle);
  EXPECT_EQ(form->Cursor, CursorFromNumber(4));
  const int32_t widthPx = table->TablePixelRect.Width();
  DragBy(handle, 40, 20, false, false);
  ExpectIdle();
  // Across, every edge is scaled from the left edge; the rows take their heights from their text
  // (0), so nothing gives a factor down and they stay so.
  const double factor = double(doc->PixelsToTwipsY(widthPx + 40)) / start[3];
  for (int r = 0; r < 3; ++r) {
    const std::vector<int32_t> e = EdgesOf(r);
    for (size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], start[k] * factor, 1) << r << " " << k;
    EXPECT_EQ(rows[static_cast<size_t>(r)]->Format.Height, 0);
  }
}

TEST_F(Mouse, AltDragSelectsABlock) {
  // Equal lines, so that their characters stand at the same x.
  Open({R"("abcdef")", R"("abcdef")", R"("abcdef")", R"("ab")"});
  struct Case {
    const char* name;
    int32_t fromPar, fromOffset, toPar, toOffset;
    std::string selected;
    std::vector<int32_t> gaps;  // per empty line, the ranges before it
  } cases[] = {
      {"down and right", 0, 1, 2, 4, "bcd|bcd|bcd", {}},
      {"up and left", 2, 5, 1, 2, "cde|cde", {}},
      // A short line gives nothing where the block passes it by; its mark never joins.
      {"past a short line", 1, 3, 3, 2, "c|c", {2}},
      {"one column", 0, 2, 2, 2, "", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    doc->DropSelection(0);
    Keys(false, false, true);
    Press(At(c.fromPar, c.fromOffset));
    EXPECT_TRUE(form->StateFlags & dfBlockSelecting) << c.name;
    MoveTo(At(c.toPar, c.toOffset));
    Release(At(c.toPar, c.toOffset));
    Keys(false, false);
    EXPECT_EQ(Selected(), c.selected) << c.name;
    EXPECT_EQ(doc->Selection->IsBlock, c.selected.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(form->BlockGaps, c.gaps) << c.name;
    EXPECT_EQ(form->SelectionSpanX[0] != form->SelectionSpanX[1], c.fromOffset != c.toOffset) << c.name;
    ExpectIdle();
  }
}

TEST_F(Mouse, InlinePicturesResizeByTheirHandlesWithinTheirLimits) {
  // A picture of 24 pixels (360 twips) square in the text.
  Open({R"("ab"{shape png 24x24}"cd")", R"("second")"});
  TShape* shape = doc->GetInlineObjectAt(0, 2);
  ASSERT_NE(shape, nullptr);
  const int32_t history = doc->HistoryIndex;
  struct Case {
    const char* name;
    int handle;  // 2 the top, 5 the right edge, 8 the bottom-right corner
    int32_t dx, dy;
    int32_t scaleX, scaleY;
  } cases[] = {
      {"wider", 5, 12, 0, 150, 100},
      {"far smaller", 5, -200, 0, 5, 100},
      {"far larger", 8, 600, 500, 1000, 1000},
      {"lower from the top", 2, 0, 6, 100, 75},
  };
  const int32_t width0 = At(0, 3).x - At(0, 2).x, below0 = At(1, 0).y;
  for (const Case& c : cases) {
    doc->SelectRange(0, 2, 0, 3, 0);
    ASSERT_TRUE(doc->IsSingleObjectSelected());
    // The handle is found by the pointer it shows, down the picture's right edge (its middle for
    // the top handle).
    const int32_t left = At(0, 2).x - 1, right = At(0, 3).x - 1, y0 = At(0, 3).y;
    TPoint handle{c.handle == 2 ? (left + right) / 2 : right - 2, 0};
    const int32_t want = c.handle == 5 ? 5 : c.handle == 2 ? 3 : 4;
    bool found = false;
    for (int32_t y = y0 - 40; y < y0 + 40 && !found; ++y) {
      MoveTo(TPoint{handle.x, y});
      found = form->Cursor == CursorFromNumber(want);
      handle.y = y + 1;
    }
    ASSERT_TRUE(found) << c.name;
    Press(handle);
    EXPECT_TRUE(form->StateFlags & dfResizingInlineObject) << c.name;
    MoveTo(TPoint{handle.x + c.dx, handle.y + c.dy});
    Release(TPoint{handle.x + c.dx, handle.y + c.dy});
    ExpectIdle();
    EXPECT_EQ(shape->Props.ScaleX, c.scaleX) << c.name;
    EXPECT_EQ(shape->Props.ScaleY, c.scaleY) << c.name;
    ASSERT_EQ(doc->HistoryIndex, history + 1) << c.name;
    // The line is laid out again at once: the text after the picture moves by its new width,
    // and the paragraph below by its new height.
    EXPECT_NEAR(At(0, 3).x - At(0, 2).x, width0 * c.scaleX / 100, 1) << c.name;
    if (c.scaleY > 100) {
      EXPECT_GE(At(1, 0).y - below0, width0 * (c.scaleY - 100) / 100 - 1) << c.name;
    }
    doc->Undo(false);
    doc->FormatAllPages();
    EXPECT_EQ(shape->Props.ScaleX, 100) << c.name;
    EXPECT_EQ(At(0, 3).x - At(0, 2).x, width0) << c.name;
    EXPECT_EQ(At(1, 0).y, below0) << c.name;
  }
}

TEST_F(MouseShapes, WrapOutlineVerticesAreMovedAddedAndDeleted) {
  TShape* s = shapes[0];
  TShapeProps tight = s->Props;
  tight.WrapType = 4;
  Click(Centre(s));
  {
    TList* list = AcquireList();
    list->Add(s);
    TFormatShapesRequest request;
    request.Props.push_back(tight);
    doc->DoOperation3(okFormatShapes, reinterpret_cast<TOpArg>(list), 0, reinterpret_cast<TOpArg>(&request));
    ReleaseList(list);
  }
  doc->FormatAllPages();
  doc->SelectedObjects->Clear();
  doc->SelectedObjects->Add(s);
  doc->PointEditShape = s;
  // The outline's points in client pixels (the default square: top-right, bottom-right,
  // bottom-left, top-left).
  auto vertex = [&](int i) {
    const std::vector<TPoint> poly = s->GetWrapPolygonOnPage();
    TPage* page = doc->Pages->Get<TPage>(s->AnchorPage);
    return form->DocToClient(page->PixelBounds.left + poly[static_cast<size_t>(i)].x,
                             page->PixelBounds.top + poly[static_cast<size_t>(i)].y);
  };
  auto ctrlClick = [&](TPoint p) {
    Keys(false, true);
    driver.MouseMove(form, p.x, p.y);
    form->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MakeLParam(p.x, p.y));
    form->Perform(WM_LBUTTONUP, MK_CONTROL, MakeLParam(p.x, p.y));
    Keys(false, false);
  };
  MoveTo(vertex(1));
  EXPECT_EQ(form->Cursor, CursorFromNumber(63));
  // Dragging a vertex moves it.
  const TPoint v1 = vertex(1);
  Drag(v1, TPoint{v1.x - 10, v1.y - 10});
  ExpectIdle();
  ASSERT_EQ(s->Props.WrapPolygon.size(), 4u);
  EXPECT_LT(s->Props.WrapPolygon[1].x, kWrapPolygonSpan);
  EXPECT_LT(s->Props.WrapPolygon[1].y, kWrapPolygonSpan);
  // Dragging an edge (the left side) puts a new vertex in it, where the drag ends.
  const TPoint a = vertex(2), b = vertex(3);
  const TPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  MoveTo(mid);
  EXPECT_EQ(form->Cursor, CursorFromNumber(61));
  Drag(mid, TPoint{mid.x, mid.y + 5});
  ASSERT_EQ(s->Props.WrapPolygon.size(), 5u);
  EXPECT_GT(s->Props.WrapPolygon[3].y, kWrapPolygonSpan / 2);
  EXPECT_LT(std::abs(s->Props.WrapPolygon[3].x), kWrapPolygonSpan / 20);
  // Ctrl+click deletes vertices down to three, and no further.
  for (size_t want : {4u, 3u, 3u}) {
    ctrlClick(vertex(0));
    EXPECT_EQ(s->Props.WrapPolygon.size(), want);
  }
  doc->PointEditShape = nullptr;
}

TEST_F(MouseTables, CtrlWithSelectedCellsRescalesOnlyThoseAndSelectedRowsAloneMove) {
  const std::vector<int32_t> start = EdgesOf(0);
  const int32_t w = start[1], d = 30 * tw;
  TTextRange table{};
  doc->GetTableRange(1, table);
  struct Case {
    const char* name;
    int32_t firstRow, lastRow;  // the rows whose third cell is selected
    bool ctrl;
    std::vector<std::vector<int32_t>> edges;
  } cases[] = {
      // Ctrl: the left side has no selected cell, so all of it grows; on the right only the
      // selected third cell gives way.
      {"third column", 0, 2, true, {{0, w + d, 2 * w + d, 3 * w}, {0, w + d, 2 * w + d, 3 * w}, {0, w + d, 2 * w + d, 3 * w}}},
      // Only the selected rows take part in the drag.
      {"two rows", 1, 2, false, {{0, w, 2 * w, 3 * w}, {0, w + d, 2 * w, 3 * w}, {0, w + d, 2 * w, 3 * w}}},
  };
  for (const Case& c : cases) {
    TCompoundFragment* cells = doc->GetCellsInColumns(table, kNotPlaced, 2 * w + 10, 3 * w, 0);
    ASSERT_EQ(cells->Count(), 3) << c.name;
    doc->Selection->SetSingleRange(cells->Ranges(c.firstRow)->Start.Pos, cells->Ranges(c.firstRow)->End.Pos);
    for (int32_t r = c.firstRow + 1; r <= c.lastRow; ++r) doc->Selection->AddRangeRec(*cells->Ranges(r));
    ReleaseFragment(cells);
    doc->SelectionChanged();
    DragBy(Offset(CellCorner(1 + 4 * c.lastRow, true, false), 0, 10), 30, 0, false, c.ctrl);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(EdgesOf(r), c.edges[static_cast<size_t>(r)]) << c.name << " row " << r;
    doc->Undo(false);
    doc->FormatAllPages();
  }
}

// Double clicks by what lies under them: what ends up selected, which commands ran and what the
// symbol window was asked to show.
// The paragraph's text without its marks.
std::string ParText(TDoc& doc, int32_t par) {
  TPlainText plain(*doc.Par(par));
  std::string out;
  for (char16_t c : WideString(plain.Text))
    if (c >= 32) out += static_cast<char>(c);
  return out;
}

TEST_F(MouseTables, InsertionMarkersLieBesideRowStartsAndOnColumnEdgesAtTheTop) {
  const int32_t wPx = doc->TwipsToPixelsX(EdgesOf(0)[1]);
  const TPoint rowTop = CellCorner(5, false, false);     // the second row's first cell
  const TPoint tableTop = CellCorner(1, false, false);
  const TPoint lastBottom = CellCorner(9, false, true);  // the last row's first cell
  MoveTo(Offset(CellCorner(6, false, false), 10, 10));
  ASSERT_NE(form->HoveredTableBox, nullptr);
  struct Case {
    const char* name;
    TPoint p;
    uint8_t kind;
    TTableRow* row;
    int32_t edge;
    TPoint boundary;  // the row's corner or the edge's top, where the marker's square sits
  } cases[] = {
      {"the second row's start", Offset(rowTop, -1, 0), 1, rows[1], 0, rowTop},
      {"2 pixels left, 3 below", Offset(rowTop, -2, 3), 1, rows[1], 0, rowTop},
      {"4 pixels below the boundary", Offset(rowTop, -1, 4), 0, nullptr, 0, {}},
      {"3 pixels left of the cells", Offset(rowTop, -3, 0), 0, nullptr, 0, {}},
      {"the first row's start", Offset(tableTop, -1, 1), 1, rows[0], 0, tableTop},
      {"below the last row", Offset(lastBottom, -1, -2), 1, nullptr, 0, lastBottom},
      {"the first column edge", Offset(tableTop, wPx + 2, 1), 2, nullptr, EdgesOf(0)[1], Offset(tableTop, wPx, 0)},
      {"the table's right edge", Offset(tableTop, 3 * wPx - 3, -2), 2, nullptr, EdgesOf(0)[3],
       Offset(tableTop, 3 * wPx, 0)},
      {"the top between edges", Offset(tableTop, wPx / 2, 0), 0, nullptr, 0, {}},
      {"inside a cell", Offset(rowTop, 10, 10), 0, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    form->HoveredTableMarker = TTableMarker{};
    THitTestRec hit;
    HitTest(*form, c.p.x, c.p.y, hit);
    const TTableMarker& m = hit.TableMarker;
    ASSERT_EQ(m.Kind, c.kind) << c.name;
    if (!c.kind) continue;
    EXPECT_EQ(m.TablePar, 1) << c.name;
    EXPECT_EQ(m.Row, c.row) << c.name;
    EXPECT_EQ(m.Edge, c.edge) << c.name;
    const TPoint b = form->ClientToDoc(c.boundary.x, c.boundary.y);
    EXPECT_EQ(m.Rect.Width(), 20) << c.name;
    EXPECT_EQ(m.Rect.Height(), 20) << c.name;
    if (c.kind == 1) {
      // Left of the cells, centred on the row's top.
      EXPECT_EQ(m.Rect.right, b.x) << c.name;
      EXPECT_EQ(m.Rect.top, b.y - 10) << c.name;
    } else {
      // Above the table, centred on the edge (within a pixel of rounding).
      EXPECT_EQ(m.Rect.bottom, b.y) << c.name;
      EXPECT_NEAR(m.Rect.left, b.x - 10, 1) << c.name;
    }
  }

  // The marker the view shows stays under the mouse while it is on its square, with the arrow.
  MoveTo(Offset(rowTop, -1, 0));
  EXPECT_EQ(form->HoveredTableMarker.Kind, 1);
  EXPECT_EQ(form->Cursor, CursorFromNumber(1));
  MoveTo(Offset(rowTop, -15, 6));
  EXPECT_EQ(form->HoveredTableMarker.Kind, 1);
  EXPECT_EQ(form->HoveredTableMarker.Row, rows[1]);
  MoveTo(Offset(rowTop, -15, 30));
  EXPECT_EQ(form->HoveredTableMarker.Kind, 0);
}

TEST_F(MouseTables, AMarkerClickAddsARowOrAColumnInOneUndoStep) {
  const std::string before = Text();
  const int32_t history = doc->HistoryIndex;
  const std::vector<int32_t> edges = EdgesOf(0);
  const int32_t wPx = doc->TwipsToPixelsX(edges[1]);
  const TPoint rowTop = CellCorner(5, false, false);
  const TPoint tableTop = CellCorner(1, false, false);
  const TPoint lastBottom = CellCorner(9, false, true);
  struct Case {
    const char* name;
    TPoint p;
    size_t rows;
    int32_t cells;     // in every row afterwards
    int32_t emptyPar;  // a paragraph of the new row, and where "a2" and "after" are then
    int32_t a2, after;
  } cases[] = {
      {"a row before the second", Offset(rowTop, -1, 0), 4, 3, 5, 9, 17},
      {"a row after the last", Offset(lastBottom, -1, 0), 4, 3, 13, 5, 17},
      {"a column at the first edge", Offset(tableTop, wPx, 0), 3, 4, -1, 6, 16},
  };
  for (const Case& c : cases) {
    MoveTo(Offset(CellCorner(6, false, false), 10, 10));
    Click(c.p);
    ExpectIdle();
    std::vector<TTableRow*> now;
    TTextRange range{};
    doc->GetTableRows(1, range, &now);
    ASSERT_EQ(now.size(), c.rows) << c.name;
    for (TTableRow* row : now) EXPECT_EQ(row->Format.CellCount, c.cells) << c.name;
    if (c.emptyPar >= 0) {
      EXPECT_EQ(ParText(*doc, c.emptyPar), "") << c.name;
    }
    EXPECT_EQ(ParText(*doc, c.a2), "a2") << c.name;
    EXPECT_EQ(ParText(*doc, c.after), "after") << c.name;
    EXPECT_EQ(doc->HistoryIndex, history + 1) << c.name;
    doc->Undo(false);
    doc->FormatAllPages();
    EXPECT_EQ(Text(), before) << c.name;
    EXPECT_EQ(EdgesOf(0), edges) << c.name;
  }

  // A double click adds one with each click; a read-only document gets none.
  MoveTo(Offset(CellCorner(6, false, false), 10, 10));
  driver.AdvanceClock(2000);
  DoubleClick(Offset(rowTop, -1, 0));
  std::vector<TTableRow*> now;
  TTextRange range{};
  doc->GetTableRows(1, range, &now);
  EXPECT_EQ(now.size(), 5u);
  EXPECT_EQ(doc->HistoryIndex, history + 2);
  doc->Undo(false);
  doc->Undo(false);
  doc->FormatAllPages();
  EXPECT_EQ(Text(), before);
  doc->SetFlag(dsReadOnly, true);
  messages.clear();
  MoveTo(Offset(CellCorner(6, false, false), 10, 10));
  driver.AdvanceClock(2000);
  DoubleClick(Offset(CellCorner(5, false, false), -1, 0));
  doc->SetFlag(dsReadOnly, false);
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(doc->HistoryIndex, history);
  EXPECT_EQ(messages.size(), 2u);
  ExpectIdle();
}

// A row of 63 cells takes no column from a marker: the message says so and nothing changes.
TEST_F(Mouse, AColumnMarkerIsRefusedWhenARowIsFull) {
  std::string dump = "par 0 \"before\"{containerbreak}\n", edges;
  for (int i = 1; i <= 63; ++i) {
    dump += "par " + std::to_string(i) + " \"x\"{cell}\n";
    edges += (i > 1 ? "," : "") + std::to_string(150 * i);
  }
  dump += "par 64 {row edges=" + edges + "}\npar 65 \"after\"{containerbreak}\n";
  doc = BuildDoc(dump, true);
  Show();
  const std::string before = Text();
  const int32_t history = doc->HistoryIndex;
  const TPoint first = At(1, 0);
  THitTestRec hit;
  HitTest(*form, first.x, first.y, hit);
  ASSERT_NE(hit.CellBox, nullptr);
  const TPoint o = hit.CellBox->GetDocOrigin();
  const TPoint top = form->DocToClient(o.x + hit.CellBox->PixelBounds.Width(), o.y);
  MoveTo(TPoint{top.x, top.y + 8});
  Click(top);
  EXPECT_EQ(messages, std::vector<std::string>{"This operation would exceed the maximum number of columns in a table row."});
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(doc->HistoryIndex, history);
  ExpectIdle();
}

// A heading over a list of two levels, numbered "1." and "a)".
const char* const kHeadingAndList =
    "list 0 single=0\n"
    "level 0 text=\"\\x00.\" follow=1\n"
    "level 1 style=4 text=\"\\x01)\" follow=1\n"
    "par 0 format{OutlineLevel=0} \"Heading\"{containerbreak}\n"
    "par 1 format{List=#0 ListLevel=0 LeftIndent=720} \"one\"{containerbreak}\n"
    "par 2 format{List=#0 ListLevel=1 LeftIndent=1440} \"one a\"{containerbreak}\n"
    "par 3 format{List=#0 ListLevel=0 LeftIndent=720} \"two\"{containerbreak}\n"
    "par 4 \"plain\"{containerbreak}\n";

class MouseMargin : public Mouse {
 protected:
  void SetUp() override {
    Mouse::SetUp();
    doc = BuildDoc(kHeadingAndList, true);
    Show();
  }
  // A point left of a paragraph's text by dx pixels, mid-line.
  TPoint Left(int32_t par, int32_t dx) {
    const TPoint p = At(par, 0);
    return TPoint{p.x - dx, p.y};
  }
  int32_t NumberWidth(int32_t par) { return doc->GetLine(par, 0)->ListNumberPixelWidth(); }
  // The middle of the heading's fold button.
  TPoint FoldButton() {
    TLine* line = doc->GetLine(0, 0);
    return Left(0, line->CharPixelX(0) - line->FoldButtonPixelX() - 4);
  }
  bool Collapsed() { return ParAttr(*doc->Par(0), TParFormat::Collapsed, 0) > 0; }
  void ClickWith(TPoint p, bool ctrl) {
    driver.AdvanceClock(2000);
    Keys(false, ctrl);
    Click(p);
    Keys(false, false);
  }
};

TEST_F(MouseMargin, ListNumbersAndFoldButtonsUnderThePoint) {
  ASSERT_GT(NumberWidth(1), 6);
  struct Case {
    const char* name;
    TPoint p;
    uint8_t number, fold, margin;
    int32_t pointer;
  } cases[] = {
      {"the number beside the text", Left(1, 2), 1, 0, 0, 42},
      {"the number's left end", Left(1, NumberWidth(1) - 2), 1, 0, 1, 42},
      {"left of the number", Left(1, NumberWidth(1) + 2), 0, 0, 1, 12},
      {"the second level's number", Left(2, 2), 1, 0, 0, 42},
      {"a paragraph without a number", Left(4, 20), 0, 0, 1, 12},
      {"the heading's fold button", FoldButton(), 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    THitTestRec hit;
    HitTest(*form, c.p.x, c.p.y, hit);
    EXPECT_EQ(hit.OnListNumber, c.number) << c.name;
    EXPECT_EQ(hit.OnFoldButton, c.fold) << c.name;
    EXPECT_EQ(hit.InMargin, c.margin) << c.name;
    EXPECT_EQ(hit.InLineH, 0) << c.name;
    MoveTo(c.p);
    EXPECT_EQ(form->Cursor, CursorFromNumber(c.pointer)) << c.name;
  }
  // With fold buttons switched off there is none to hit.
  const uint8_t colH = EditOptions.ColH;
  EditOptions.ColH = 2;
  const TPoint button = FoldButton();
  THitTestRec hit;
  HitTest(*form, button.x, button.y, hit);
  EditOptions.ColH = colH;
  EXPECT_EQ(hit.OnFoldButton, 0);
}

TEST_F(MouseMargin, ListNumbersSelectWholeItems) {
  struct Step {
    const char* name;
    int32_t par;
    int clicks;  // 1, 2 (double) or 3 (triple)
    bool ctrl;
    const char* selected;
    uint8_t byNumbers;
  } steps[] = {
      {"a click takes its item", 3, 1, false, "two/", 1},
      {"Ctrl adds another", 1, 1, true, "one/|two/", 1},
      {"Ctrl takes a chosen one out", 3, 1, true, "one/", 1},
      {"Ctrl on the last one leaves nothing", 1, 1, true, "", 0},
      {"a click on another after Ctrl", 2, 1, false, "one a/", 1},
      {"a double click takes the level", 3, 2, false, "one/|two/", 1},
      {"a double click on the second level", 2, 2, false, "one a/", 1},
      {"a triple click takes the list", 1, 3, false, "one/one a/two/", 1},
  };
  for (const Step& s : steps) {
    driver.AdvanceClock(2000);
    Keys(false, s.ctrl);
    const TPoint p = Left(s.par, 2);
    if (s.clicks == 1) {
      Click(p);
    } else {
      DoubleClick(p);
      if (s.clicks == 3) {
        driver.AdvanceClock(50);
        Click(p);
      }
    }
    Keys(false, false);
    EXPECT_EQ(Selected(), s.selected) << s.name;
    EXPECT_EQ(doc->ListNumberSelection, s.byNumbers) << s.name;
    ExpectIdle();
  }
  // A click in the text ends the selection by numbers.
  ClickWith(At(4, 2), false);
  EXPECT_EQ(doc->ListNumberSelection, 0);
  EXPECT_EQ(Selected(), "");
}

TEST_F(MouseMargin, TheFoldButtonFoldsAndUnfoldsTheHeading) {
  const int32_t history = doc->HistoryIndex;
  ASSERT_FALSE(Collapsed());
  MoveTo(At(0, 2));
  EXPECT_EQ(form->HoveredPar, 0);
  ClickWith(FoldButton(), false);
  EXPECT_TRUE(Collapsed());
  EXPECT_EQ(Selected(), "");
  // The button stays where it was; the paragraphs below are hidden.
  doc->FormatAllPages();
  EXPECT_TRUE(doc->IsParHidden(1));
  ClickWith(FoldButton(), false);
  EXPECT_FALSE(Collapsed());
  // A double click toggles with each of its clicks.
  driver.AdvanceClock(2000);
  DoubleClick(FoldButton());
  EXPECT_FALSE(Collapsed());
  EXPECT_EQ(doc->HistoryIndex, history);
  ExpectIdle();
}

class DoubleClicks : public Mouse {
 protected:
  void SetUp() override {
    Mouse::SetUp();
    FreeSymbolWindow();
  }
  void TearDown() override {
    FreeSymbolWindow();
    Mouse::TearDown();
  }
  void DoubleClickWith(TPoint p, bool ctrl) {
    driver.AdvanceClock(2000);
    Keys(false, ctrl);
    DoubleClick(p);
    Keys(false, false);
  }
  // A client point of a document pixel point of a page.
  TPoint OnPage(int32_t page, int32_t x, int32_t y) {
    const TRect r = doc->Pages->Get<TPage>(page)->PixelBounds;
    return form->DocToClient(r.left + x, r.top + y);
  }
};

TEST_F(DoubleClicks, TextSelectsWordsCharactersAndParagraphs) {
  Open(kTwoPars);
  TPoint space = At(1, 5);
  space.x += 1;
  struct {
    const char* name;
    TPoint at;
    bool ctrl;
    const char* before;  // selected first: "alpha" or nothing
    std::string selected;
    uint8_t unit;
  } cases[] = {
      {"a word", At(1, 7), false, "", "beta", suWords},
      {"a space between words", space, false, "", " ", suWords},
      {"Ctrl adds the word", At(1, 12), true, "alpha", "alpha|gamma", suWords},
      {"the margin takes the paragraph", Margin(1), false, "", "alpha beta gamma delta/", suParagraphs},
      {"Ctrl in the margin adds the paragraph", Margin(2), true, "alpha", "alpha|last paragraph/", suParagraphs},
  };
  for (const auto& c : cases) {
    doc->DropSelection(0);
    if (*c.before) doc->SelectRange(1, 0, 1, 5, 0);
    driver.AdvanceClock(2000);
    Keys(false, c.ctrl);
    Click(c.at);
    driver.AdvanceClock(50);
    Press(c.at, WM_LBUTTONDBLCLK);
    EXPECT_EQ(form->SelectUnit, c.unit) << c.name;
    EXPECT_NE(form->StateFlags & dfMouseSelecting, 0u) << c.name;
    Release(c.at);
    Keys(false, false);
    EXPECT_EQ(Selected(), c.selected) << c.name;
    ExpectIdle();
  }
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), evMouseDoubleClick), sounds.end());
}

TEST_F(DoubleClicks, ToolsOnlyStampTheTimeSoAThirdClickIsATripleClick) {
  Open(kTwoPars);
  for (uint8_t tool : {1, 6}) {
    doc->DropSelection(0);
    driver.AdvanceClock(2000);
    form->Mouse.LastDoubleClickTime = 0;
    MouseToolMode() = tool;
    form->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(At(1, 7).x, At(1, 7).y));
    Release(At(1, 7));
    EXPECT_EQ(Selected(), "") << int(tool);
    EXPECT_TRUE(IsTripleClick(form->Mouse, GetTickCount())) << int(tool);
    MouseToolMode() = 0;
    form->Perform(WM_CANCELMODE);
  }
}

TEST_F(DoubleClicks, ObjectsOpenTheirFormatUnlessTheDocumentIsReadOnly) {
  Open({R"("ab"{shape png 24x24}"cd")", R"("second")"});
  struct {
    const char* name;
    bool readOnly;
    std::vector<TCommandId> commands;
  } cases[] = {
      {"writable", false, {15000}},
      {"read-only", true, {}},
  };
  for (const auto& c : cases) {
    doc->DropSelection(0);
    doc->SetFlag(dsReadOnly, c.readOnly);
    executed.clear();
    messages.clear();
    DoubleClickWith(At(0, 2), false);
    EXPECT_EQ(executed, c.commands) << c.name;
    EXPECT_EQ(doc->Selection->Count(), 1) << c.name;
    if (doc->HasSelection()) {
      const TTextRange& r = *doc->Selection->Ranges(0);
      EXPECT_EQ(r.Start.Pos.Offset, 2) << c.name;
      EXPECT_EQ(r.End.Pos.Offset, 3) << c.name;
    }
    ExpectIdle();
  }
  doc->SetFlag(dsReadOnly, false);
}

TEST_F(DoubleClicks, AFloatingShapeOpensThePictureFormat) {
  Open(kTwoShapes);
  TShape* shape = doc->Graphics->Get<TShape>(0);
  TPage* page = doc->Pages->Get<TPage>(shape->AnchorPage);
  TRect px;
  shape->GetPixelRect(px);
  const TPoint at = form->DocToClient(page->PixelBounds.left + (px.left + px.right) / 2,
                                      page->PixelBounds.top + (px.top + px.bottom) / 2);
  executed.clear();
  DoubleClickWith(at, false);
  EXPECT_EQ(executed, std::vector<TCommandId>{15000});
  ExpectIdle();
}

TEST_F(DoubleClicks, ASymbolGoesToTheSymbolWindowAndNotesJumpBetweenMarkAndNumber) {
  doc = BuildDoc(
      "par 0 \"Sym \"{field< #2 kind 0 type 57 \"SYMBOL 65 \\\\f \\\"NoSuchFace\\\"\"}\"A\"{field> #2 kind 0 type 57}"
      "\" and \"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\" text\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{field< #3 kind 4}{notemark}{field> #3 kind 4}\" Note words.\""
      "{containerbreak}{field> #1 kind 2 link=#0}\n",
      true);
  Show(1300);
  const int32_t mark = static_cast<int32_t>(std::string("Sym A and ").size());
  // The symbol: selected and shown with the default symbol font for a font not installed.
  DoubleClickWith(At(0, 4), false);
  ASSERT_NE(SymbolWindow(), nullptr);
  EXPECT_TRUE(SymbolWindow()->Visible());
  EXPECT_EQ(SymbolWindow()->CharMap->SelectedCode, 65u);
  EXPECT_EQ(Selected(), "A");
  SymbolWindow()->Hide();
  ExpectIdle();
  // With Ctrl it is a word like any other.
  DoubleClickWith(At(0, 4), true);
  EXPECT_FALSE(SymbolWindow()->Visible());
  // The mark in the text leads to the note, the note's number back after the mark.
  doc->DropSelection(0);
  DoubleClickWith(At(0, mark), false);
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  EXPECT_FALSE(doc->HasSelection());
  DoubleClickWith(At(1, 0), false);
  EXPECT_EQ(doc->Caret.Pos.Par, 0);
  EXPECT_EQ(doc->Caret.Pos.Offset, mark + 1);
  ExpectIdle();
}

TEST_F(DoubleClicks, OutsideThePagesPageSettingsAndInTheGapTheWhiteSpace) {
  std::string dump;
  for (int i = 0; i < 80; ++i) dump += "par " + std::to_string(i) + R"( "a body paragraph that fills the pages"{containerbreak})" + "\n";
  doc = BuildDoc(dump, true);
  Show();
  doc->SetZoom(40);
  doc->FormatAllPages();
  doc->ArrangePages();
  ASSERT_GE(doc->Pages->Count, 2);
  const TRect first = doc->Pages->Get<TPage>(0)->PixelBounds;
  // Left of the first page (at this zoom the pages stand side by side).
  const TPoint beside = form->DocToClient(first.left - 20, first.top + 40);
  const TPoint gap = OnPage(1, 40, -2);
  struct {
    const char* name;
    TPoint at;
    bool readOnly;
    std::vector<TCommandId> commands;
  } cases[] = {
      {"beside the pages", beside, false, {260}},
      {"beside the pages, read-only", beside, true, {}},
      {"the gap between pages", gap, false, {8110}},
      {"the gap between pages, read-only", gap, true, {8110}},
  };
  for (const auto& c : cases) {
    doc->SetFlag(dsReadOnly, c.readOnly);
    executed.clear();
    DoubleClickWith(c.at, false);
    EXPECT_EQ(executed, c.commands) << c.name;
    ExpectIdle();
  }
  doc->SetFlag(dsReadOnly, false);
}

TEST_F(DoubleClicks, AHeaderStartsHeaderEditingAndTheBodyEndsIt) {
  Open(kTwoPars);
  // The containers exist once header editing ran.
  doc->EditHeaderFooter(true, -1, nullptr);
  doc->EditHeaderFooter(false, -1, nullptr);
  doc->FormatAllPages();
  TPage* page = doc->Pages->Get<TPage>(0);
  ASSERT_NE(page->HeaderBox, nullptr);
  const TPoint o = page->HeaderBox->GetDocOrigin();
  const TPoint header = form->DocToClient(page->PixelBounds.left + o.x + 4, page->PixelBounds.top + o.y + 4);
  // A body selection does not go along into the header, nor the anchor.
  doc->SelectRange(1, 0, 1, 5, 0);
  DoubleClickWith(header, false);
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  EXPECT_EQ(doc->ContainerOfPar(page->HeaderPar), doc->ActiveHeaderFooter);
  EXPECT_FALSE(doc->HasSelection());
  EXPECT_EQ(doc->GetStoryOfPar(doc->Anchor.Pos.Par), 3);
  doc->FormatAllPages();
  DoubleClickWith(At(1, 7), false);
  EXPECT_EQ(doc->ActiveHeaderFooter, nullptr);
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  ExpectIdle();
}

TEST_F(DoubleClicks, TableStripsTakeTheRowOrTheTable) {
  Open(kTwoByTwoTable);
  struct {
    const char* name;
    TPoint at;
    std::string selected;
  } cases[] = {
      {"the cell strip takes the row", InCell(4, 3, 8), "a2/b2//"},
      {"the row strip takes the table", InCell(4, -8, 8), "a1/b1//a2/b2//"},
  };
  for (const auto& c : cases) {
    doc->DropSelection(0);
    DoubleClickWith(c.at, false);
    EXPECT_EQ(Selected(), c.selected) << c.name;
    ExpectIdle();
  }
}

namespace {

// The text of a header or footer container, paragraphs joined by "|".
std::string PartText(TDoc& doc, const TField* container) {
  int32_t first = 0, last = -1;
  if (!container || !doc.ContainerParRange(container, first, last)) return "?";
  std::string out;
  for (int32_t p = first; p <= last; ++p) {
    TPlainText plain(*doc.Par(p));
    std::string text;
    for (char16_t c : WideString(plain.Text))
      if (c >= 32) text += static_cast<char>(c);
    out += (p > first ? "|" : "") + text;
  }
  return out;
}

}  // namespace

// A page without a header or footer: a double click in its top or bottom margin, whatever the
// zoom, edits the part of the page's kind, made for it, and typing goes there, not into the body.
TEST_F(DoubleClicks, AMarginWithoutAPartEditsANewHeaderOrFooterAndLeavesTheBodyAlone) {
  struct {
    const char* name;
    const char* settings;
    int32_t zoom;
    bool bottom;
    int slot;
  } cases[] = {
      {"the top margin", "", 100, false, hfOddHeader},
      {"the top margin at 50 %", "", 50, false, hfOddHeader},
      {"the bottom margin", "", 100, true, hfOddFooter},
      {"the top margin of a title page", " titlepage=1", 100, false, hfFirstHeader},
  };
  for (const auto& c : cases) {
    if (doc) UnregisterOpenDoc(doc.get());
    doc = BuildDoc(std::string("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1") + c.settings +
                       "\npar 0 \"The report\"{containerbreak}\npar 1 \"The orchard grows apples.\"{containerbreak}\n",
                   true);
    Show(1300);
    doc->SetZoom(c.zoom);
    doc->FormatAllPages();
    doc->ArrangePages();
    driver.Pump();
    const std::string body = Text();
    const TRect page = doc->Pages->Get<TPage>(0)->PixelBounds;
    // Three quarters of an inch from the edge: between the part's distance and the text.
    const int32_t margin = doc->TwipsToPixelsY(1080);
    DoubleClickWith(OnPage(0, page.Width() / 2, c.bottom ? page.Height() - margin : margin), false);
    ASSERT_NE(doc->ActiveHeaderFooter, nullptr) << c.name;
    EXPECT_EQ(doc->ActiveHeaderFooter, doc->Sections->Get<TSection>(0)->HeaderFooter[c.slot]) << c.name;
    EXPECT_FALSE(doc->HasSelection()) << c.name;
    driver.TypeText(u"My part");
    driver.Pump();
    EXPECT_EQ(PartText(*doc, doc->ActiveHeaderFooter), "My part") << c.name;
    EXPECT_EQ(Text(), body) << c.name;
    ExpectIdle();
  }
  // From the title page's header, the bottom margin goes over to its footer.
  const TRect page = doc->Pages->Get<TPage>(0)->PixelBounds;
  DoubleClickWith(OnPage(0, page.Width() / 2, page.Height() - doc->TwipsToPixelsY(1080)), false);
  EXPECT_EQ(doc->ActiveHeaderFooter, doc->Sections->Get<TSection>(0)->HeaderFooter[hfFirstFooter]);
  ExpectIdle();
}

// A header entered and left by double clicks is drawn where it stands, once: while it is edited
// its text shows, and after it the rows of the header and of the first body line are as before.
TEST_F(DoubleClicks, EnteringAndLeavingAHeaderDrawsItOnceInItsPlace) {
  doc = BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#0,-,-,-,-\n"
      "par 0 \"The report heading\"{containerbreak}\n"
      "par 1 \"The orchard grows apples.\"{containerbreak}\n"
      "par 2 \"The last paragraph.\"{containerbreak}\n"
      "par 3 story=3 {field< #0 kind 5}\"Orchard header HHHH\"{containerbreak}{field> #0 kind 5}\n",
      true);
  Show();
  TPage* page = doc->Pages->Get<TPage>(0);
  ASSERT_NE(page->HeaderBox, nullptr);
  // The rows of the window from the page's top edge down to the middle of the second body line
  // that hold dark pixels on the page.
  const TPoint topLeft = form->ClientToTopLevel(OnPage(0, 0, 0));
  const int32_t bottom = form->ClientToTopLevel(At(1, 0)).y;
  auto darkRows = [&] {
    driver.Pump();
    TBitmap& b = *form->TopLevelWindow()->Buffer();
    std::vector<int32_t> rows;
    const int32_t right = std::min(b.Width(), topLeft.x + page->PixelBounds.Width());
    for (int32_t y = std::max(0, topLeft.y); y < std::min(bottom, b.Height()); ++y)
      for (int32_t x = std::max(0, topLeft.x); x < right; ++x)
        if ((b.GetPixel(x, y) & 0xFF) < 100) {
          rows.push_back(y - topLeft.y);
          break;
        }
    return rows;
  };
  const std::vector<int32_t> before = darkRows();
  const TPoint o = page->HeaderBox->GetDocOrigin();
  const int32_t headerTop = doc->TwipsToPixelsY(page->HeaderBox->Bounds.top);
  const int32_t headerBottom = doc->TwipsToPixelsY(page->HeaderBox->Bounds.bottom);
  std::vector<int32_t> headerRows;
  for (int32_t y : before)
    if (y >= headerTop && y < headerBottom) headerRows.push_back(y);
  ASSERT_FALSE(headerRows.empty());
  DoubleClickWith(form->DocToClient(page->PixelBounds.left + o.x + 4, page->PixelBounds.top + o.y + 4), false);
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  const std::vector<int32_t> editing = darkRows();
  std::vector<int32_t> missing;
  for (int32_t y : headerRows)
    if (std::find(editing.begin(), editing.end(), y) == editing.end()) missing.push_back(y);
  EXPECT_TRUE(missing.empty()) << "rows of the edited header left blank: " << testing::PrintToString(missing);
  DoubleClickWith(At(2, 6), false);
  ASSERT_EQ(doc->ActiveHeaderFooter, nullptr);
  EXPECT_EQ(darkRows(), before);
}

namespace {

// A click on a picture in the text selects the picture, handles and all, and starts no drag;
// Ctrl+click adds it to the selection. A click beside it places the caret.
TEST_F(Mouse, AClickOnAPictureInTheTextSelectsIt) {
  Open({R"("ab"{shape png 24x24}"cd")", R"("second")"});
  const TPoint left = At(0, 2), right = At(0, 3);
  const TPoint middle{(left.x + right.x) / 2, left.y};
  Click(middle);
  EXPECT_TRUE(doc->IsSingleObjectSelected());
  EXPECT_EQ(Selected(), "/");
  ExpectIdle();
  // Its handles now answer the mouse: the bottom-right corner's pointer shows there.
  bool handle = false;
  for (int32_t y = left.y - 40; y < left.y + 40 && !handle; ++y) {
    MoveTo(TPoint{right.x - 3, y});
    handle = form->Cursor == CursorFromNumber(4);
  }
  EXPECT_TRUE(handle);
  // A press on the picture and a move select no text.
  Click(At(1, 2));
  Press(middle);
  MoveTo(TPoint{middle.x + 60, middle.y + 30});
  Release(TPoint{middle.x + 60, middle.y + 30});
  EXPECT_EQ(Selected(), "/");
  ExpectIdle();
  // Ctrl+click adds the picture to a selection made elsewhere.
  doc->SelectRange(1, 0, 1, 3, 0);
  Keys(false, true);
  driver.MouseMove(form, middle.x, middle.y);
  form->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MakeLParam(middle.x, middle.y));
  form->Perform(WM_LBUTTONUP, MK_CONTROL, MakeLParam(middle.x, middle.y));
  Keys(false, false);
  EXPECT_EQ(Selected(), "/|sec");
  ExpectIdle();
  // Beside the picture, on a letter, the caret goes where it was clicked.
  Click(At(0, 1));
  EXPECT_FALSE(doc->HasSelection());
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 1}));
}

}  // namespace
