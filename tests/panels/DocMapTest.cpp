// The document map on the headless host: the heading list and its current item, the rows and
// scroll bars, the map's commands, and the drags that move headings or change their levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ScrollBarEx.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/HeadingList.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "foundation/ConfigMan.h"
#include "panels/DocMap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Drives a document map inside a form on the headless host and compares its rows, its heading list
// and the document text with short strings. A test describes a document as a list of lines, builds
// it with Outline and mostly hands it to Open, which makes it the active document and puts a map
// on the form. Input then goes in as mouse messages at points computed from row positions, or as
// numbered commands that act on the active document. The fixture owns the document while the
// active-document stack holds a raw pointer, so a test that swaps documents pops the old one
// first. Changes to the global view and general options last only for one test.
const char* kStyles =
    "style 0 \"Normal\" id=0 base=-1 next=0\n"
    "style 1 \"Heading 1\" id=1 base=0 next=0 par{OutlineLevel=0}\n"
    "style 2 \"Heading 2\" id=2 base=0 next=0 par{OutlineLevel=1}\n"
    "style 3 \"Heading 3\" id=3 base=0 next=0 par{OutlineLevel=2}\n";

// "H2 text" lines are headings of that level, other lines body text.
std::unique_ptr<TDoc> Outline(std::initializer_list<std::string> lines) {
  std::string dump = kStyles;
  int i = 0;
  for (const std::string& l : lines) {
    std::string format, text = l;
    // The prefix must be two characters long or be followed by a space: "H2" gives an empty level
    // 1 heading, "H2 A" gives "A", and "H2x" stays body text. Levels are zero-based, while the
    // style index is one higher.
    if (l.size() >= 2 && l[0] == 'H' && l[1] >= '1' && l[1] <= '9' && (l.size() == 2 || l[2] == ' ')) {
      const int level = l[1] - '1';
      format = " format{Style=" + std::to_string(level + 1) + " OutlineLevel=" + std::to_string(level) + "}";
      text = l.size() > 3 ? l.substr(3) : "";
    }
    dump += "par " + std::to_string(i++) + format + " \"" + text + "\"{containerbreak}\n";
  }
  return BuildDoc(dump, true);
}

// Writes each item as its zero-based level and text, so an H2 without text reads "1:". This covers
// the whole list, including items that folds or the level limit keep out of the map's rows.
std::string ItemsText(const TDocMapItems& items) {
  std::string out;
  for (const auto& item : items.Items) out += (out.empty() ? "" : "|") + std::to_string(item->Level) + ":" + WideToUtf8(item->Text);
  return out;
}

std::string ParsText(TDoc& d) {
  std::string out;
  for (int32_t p = 0; p <= d.GetStoryLastPar(0); ++p) {
    WideString t;
    d.GetParDisplayText(p, t);
    // The separator depends on the index and not on the output so far, so an empty first paragraph
    // still gets its bar. A trailing bar in an expected string stands for an empty last paragraph.
    out += (p ? "|" : "") + WideToUtf8(t);
  }
  return out;
}

class DocMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ViewOptions;
    savedGeneral_ = GeneralOptions;
    // Levels count from 0, so 8 lets H1 to H9 through; tests that need a limit lower it
    // themselves.
    ViewOptions.DocMapLvls = 8;
    form.SetBounds(0, 0, 400, 400);
    form.Show();
  }
  void TearDown() override {
    // The map goes first, while its document and form still exist; the document is then popped
    // before the fixture's members are destroyed.
    delete map;
    if (doc) PopActiveDocument();
    ViewOptions = saved_;
    GeneralOptions = savedGeneral_;
  }
  TDocMap& Open(std::unique_ptr<TDoc> d, int32_t width = 200, int32_t height = 300) {
    // This assignment frees the document held before. On a second call in one test, the old map
    // must already be deleted and the old document popped, or the stack would keep a dangling
    // pointer.
    doc = std::move(d);
    PushActiveDocument(doc.get());
    map = new TDocMap(&form);
    map->SetParent(&form);
    map->SetBounds(0, 0, width, height);
    map->Show();
    map->Update();
    return *map;
  }
  // The map's rows as "level:text", the selected ones marked with "*", the current one with ">".
  std::string Rows() const {
    std::string out;
    // Rows holds indexes into Items, so a row number and an item number differ as soon as a fold
    // or the level limit hides a heading.
    for (int32_t i : map->Rows) {
      const TDocMapItem& item = (*map->Items)[i];
      out += (out.empty() ? "" : "|") + std::string(i == map->Items->Current ? ">" : "") +
             (item.Selected() ? "*" : "") + WideToUtf8(item.Text);
    }
    return out;
  }
  // A point on a row's text and on its fold button.
  TPoint OnText(int row) const {
    const TDocMapItem& item = (*map->Items)[map->Rows[static_cast<size_t>(row)]];
    // Item tops count from the start of the list; taking off the scrolled rows turns them into
    // client coordinates, and half a row height aims at the middle of the row.
    return {item.Left + 3, item.Top - map->Items->TopRow * map->RowHeight + map->RowHeight / 2};
  }
  TPoint OnFold(int row) const {
    const TDocMapItem& item = (*map->Items)[map->Rows[static_cast<size_t>(row)]];
    return {item.Left - 6, item.Top - map->Items->TopRow * map->RowHeight + map->RowHeight / 2};
  }
  // The key state in wParam is always 0; Click sets modifier keys through the application instead.
  void Press(uint32_t msg, TPoint p) { map->Perform(msg, 0, MakeLParam(p.x, p.y)); }
  void Click(int row, bool ctrl = false, bool shift = false) {
    Application().SetKeyDown(VK_CONTROL, ctrl);
    Application().SetKeyDown(VK_SHIFT, shift);
    Press(WM_LBUTTONDOWN, OnText(row));
    // The point is worked out again for the release, so it still lies on the same row if the press
    // scrolled the map. The keys are let go afterwards so that later input starts without
    // modifiers.
    Press(WM_LBUTTONUP, OnText(row));
    Application().SetKeyDown(VK_CONTROL, false);
    Application().SetKeyDown(VK_SHIFT, false);
  }
  // Members are destroyed in reverse order, so the driver, declared first, outlives the form and
  // the document.
  THeadlessDriver driver;
  TForm form{nullptr};
  TScopedMetrics metrics;
  std::unique_ptr<TDoc> doc;
  TDocMap* map = nullptr;

 private:
  TViewOptions saved_;
  TGeneralOptions savedGeneral_;
};

TEST_F(DocMapTest, TheHeadingListIsRebuiltOnlyWhenTheOutlineChanged) {
  auto d = Outline({"H1 Intro", "body", "H2", "H3 Deep", "H1 End"});
  ASSERT_TRUE(RebuildHeadingList(*d));
  EXPECT_EQ(ItemsText(*d->MapItems), "0:Intro|1:|2:Deep|0:End");
  TDocMapItems* first = d->MapItems.get();
  // A value the rebuilt list can only have if it was carried over, checked again after the heading
  // is edited.
  first->TopRow = 2;
  // Nothing changed: the list stays, even when asked again with the flag set.
  EXPECT_FALSE(RebuildHeadingList(*d));
  d->OutlineChanged = 1;
  EXPECT_FALSE(RebuildHeadingList(*d));
  // Comparing pointers proves that the very same list was kept, not an equal copy; the flag is
  // cleared all the same.
  EXPECT_EQ(d->MapItems.get(), first);
  EXPECT_EQ(d->OutlineChanged, 0);
  // Typing into a heading changes its text: a new list that keeps the top row.
  d->SetCaret(0, 5, 0, -1);
  // The caret is at offset 5, the end of "Intro", so the insertion makes "Intro!".
  WideString bang = u"!";
  d->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&bang));
  ASSERT_TRUE(d->OutlineChanged);
  EXPECT_TRUE(RebuildHeadingList(*d));
  EXPECT_EQ(ItemsText(*d->MapItems), "0:Intro!|1:|2:Deep|0:End");
  EXPECT_EQ(d->MapItems->TopRow, 2);
}

TEST_F(DocMapTest, CurrentItemForTheCaret) {
  // The items are A (paragraph 1, level 1), B (paragraph 2, level 2) and C (paragraph 4, level 0).
  // From paragraph 3 the nearest heading above is B; with levels limited to 1 it is A, and with 0
  // neither shows, so the result is -1.
  auto d = Outline({"body", "H2 A", "H3 B", "body", "H1 C", "body"});
  RebuildHeadingList(*d);
  const TDocMapItems& items = *d->MapItems;
  struct Case {
    int32_t par, levels, want;
  } cases[] = {
      {0, 8, 0},   // above the first heading: the first one, when shown
      {0, 0, -1},  // ... and not when hidden
      {3, 8, 1},  {3, 1, 0}, {3, 0, -1}, {5, 0, 2}, {4, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CurrentMapItem(items, c.par, c.levels), c.want) << c.par << "/" << c.levels;
  TDocMapItems none;
  EXPECT_EQ(CurrentMapItem(none, 3, 8), -1);
}

TEST_F(DocMapTest, RowsFollowFoldsAndTheLevelsShown) {
  TDocMap& m = Open(Outline({"H1 A", "H2 B", "H3 C", "body", "H2 D", "H1 E", ""}));
  doc->SetCaret(2, 0, 0, -1);
  m.Update();
  EXPECT_EQ(Rows(), "A|B|>*C|D|E");
  // Collapsing the heading that hides the caret's heading makes it current.
  Press(WM_LBUTTONDOWN, OnFold(0));
  // B, C and D disappear under A, and the current mark climbs from C to A, the nearest row still
  // showing.
  Press(WM_LBUTTONUP, OnFold(0));
  EXPECT_EQ(Rows(), ">*A|E");
  // The textless heading, the levels shown, and the map's own folds over the text.
  doc->SetCaret(6, 0, 0, -1);
  // Opens all folds again, so that the level limit set next is the only thing hiding C.
  ExecuteCommand(6550);
  m.Update();
  ViewOptions.DocMapLvls = 1;
  m.DropItems();
  m.Update();
  EXPECT_EQ(Rows(), "A|B|D|>*E");
  const TDocMapItem& b = (*m.Items)[1];
  EXPECT_EQ(b.Left, m.TextX(1));
  // An empty heading shows its message.
  auto empty = Outline({"H1", "body"});
  PopActiveDocument();
  doc = std::move(empty);
  PushActiveDocument(doc.get());
  m.Update();
  EXPECT_EQ(WideToUtf8(m.RowsText()), "_textless heading_");
}

TEST_F(DocMapTest, ScrollBarsShowForTheClientSize) {
  TDocMap& m = Open(Outline({"H1 Alpha", "H2 A rather long heading of the second level", "H1 B", "H1 C", "H1 D"}));
  const int32_t rowH = m.RowHeight;
  struct Case {
    int32_t width, height;
    bool horizontal, vertical;
  } cases[] = {
      {600, 400, false, false},
      {600, 3 * rowH, false, true},
      {120, 400, true, false},
      {120, 3 * rowH, true, true},
  };
  for (const Case& c : cases) {
    m.SetBounds(0, 0, c.width, c.height);
    // The bars are checked after an explicit rebuild at the new size, keeping the current item.
    m.Rebuild(m.Items->Current);
    EXPECT_EQ(m.HorzShown, c.horizontal) << c.width << "x" << c.height;
    EXPECT_EQ(m.VertShown, c.vertical) << c.width << "x" << c.height;
    EXPECT_EQ(m.VertBar->Visible(), c.vertical);
    if (c.vertical) {
      // Five headings give rows 0 to 4, so the maximum is the index of the last row, not the row
      // count.
      EXPECT_EQ(m.VertBar->Max, 4);
      EXPECT_EQ(m.VertBar->PageSize, m.PageRows());
    }
    if (c.horizontal) {
      EXPECT_EQ(m.HorzBar->Max, m.Widest);
    }
  }
  // The current row is kept in view.
  doc->SetCaret(4, 0, 0, -1);
  m.Update();
  EXPECT_GE(4, m.Items->TopRow);
  // The last and smallest size is still in force here, so row 4 shows only if the map scrolled.
  // The lower bound of 1 still demands one visible row when no full row fits.
  EXPECT_LT(4, m.Items->TopRow + std::max(1, m.PageRows()));
}

TEST_F(DocMapTest, CommandsActOnTheSelectedHeadings) {
  struct Case {
    const char* name;
    std::vector<int> ctrlClicks;  // rows added to the first one clicked
    int32_t command;
    bool enabled;
    const char* pars;  // after the command ("" when it is disabled)
  } cases[] = {
      {"promote at level 0", {}, 6582, false, ""},
      {"promote a second level", {1}, 6582, true, "A|B|b|C|c|D"},
      {"demote past the levels shown", {2}, 6583, false, ""},
      {"delete a heading", {1}, 6570, true, "A|b|C|c|D"},
      {"delete two with their body", {1, 2}, 6571, true, "A|D"},
      {"convert to body text", {3}, 6575, true, "A|B|b|C|c|D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete map;
    map = nullptr;
    if (doc) PopActiveDocument();
    // Levels 0 to 2 show, which puts C on the deepest one: that is why demoting it is disabled.
    ViewOptions.DocMapLvls = 2;
    TDocMap& m = Open(Outline({"H1 A", "H2 B", "b", "H3 C", "c", "H1 D"}));
    Click(0);
    if (!c.ctrlClicks.empty()) {
      // The first entry is a plain click and replaces the selection of row 0; only the later ones
      // are added with Ctrl. {1, 2} therefore selects B and C but not A.
      Click(c.ctrlClicks[0]);
      for (size_t i = 1; i < c.ctrlClicks.size(); ++i) Click(c.ctrlClicks[i], true);
    }
    EXPECT_EQ(IsCommandEnabled(c.command), c.enabled);
    if (!c.enabled) continue;
    const std::string before = ParsText(*doc);
    // Counted after the clicks, so the difference is the command's alone. For promoting and
    // converting, the paragraph texts stay equal and this count is what shows that something
    // happened.
    const int32_t undoSteps = doc->History->Count;
    ExecuteCommand(c.command);
    EXPECT_EQ(ParsText(*doc), c.pars);
    EXPECT_EQ(doc->History->Count, undoSteps + 1);
    doc->Undo(false);
    EXPECT_EQ(ParsText(*doc), before);
    (void)m;
  }
}

TEST_F(DocMapTest, LevelsChangeAsOneStep) {
  TDocMap& m = Open(Outline({"H1 A", "H2 B", "H2 C", "H1 D"}));
  Click(1);
  Click(2, true);
  ExecuteCommand(6582);
  m.Update();
  EXPECT_EQ(ItemsText(*doc->MapItems), "0:A|0:B|0:C|0:D");
  doc->Undo(false);
  m.Update();
  EXPECT_EQ(ItemsText(*doc->MapItems), "0:A|1:B|1:C|0:D");
  // Convert to body text takes both out of the map.
  ExecuteCommand(6575);
  // No new clicks were needed: B and C were still selected after the undo, so the command took
  // both.
  m.Update();
  EXPECT_EQ(ItemsText(*doc->MapItems), "0:A|0:D");
}

TEST_F(DocMapTest, SelectingWithBodyMergesAdjacentRanges) {
  TDocMap& m = Open(Outline({"H1 A", "a", "H1 B", "b", "H1 C", "c"}));
  Click(0);
  Click(1, true);
  TCompoundFragment ranges;
  m.SelectedRange(true, ranges);
  // With their bodies, A covers paragraphs 0 to 2 and B covers 2 to 4; they touch and become one
  // range from 0 to 4. Without bodies, paragraph 1 lies between the headings and two ranges
  // remain.
  ASSERT_EQ(ranges.Count(), 1);
  EXPECT_EQ(ranges.Ranges(0)->Start.Pos, TextPos(0, 0));
  EXPECT_EQ(ranges.Ranges(0)->End.Pos, TextPos(4, 0));
  m.SelectedRange(false, ranges);
  EXPECT_EQ(ranges.Count(), 2);
  ExecuteCommand(6581);
  ASSERT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Count(), 1);
  EXPECT_EQ(doc->Caret.Pos, TextPos(0, 0));
}

TEST_F(DocMapTest, ClicksSelectAndExpandAllCollapseAll) {
  TDocMap& m = Open(Outline({"H1 A", "H2 B", "H2 C", "H1 D", "H2 E"}));
  Click(1);
  EXPECT_EQ(Rows(), "A|>*B|C|D|E");
  EXPECT_EQ(doc->Caret.Pos, TextPos(1, 0));
  Click(3, true);
  EXPECT_EQ(Rows(), "A|*B|C|>*D|E");
  // A second Ctrl click takes D out of the selection but leaves it current, so the Shift click
  // that follows extends from D to E and keeps B.
  Click(3, true);
  EXPECT_EQ(Rows(), "A|*B|C|>D|E");
  Click(4, false, true);
  EXPECT_EQ(Rows(), "A|*B|C|*D|>*E");
  ExecuteCommand(6551);
  m.Update();
  // E was current and is now hidden under D, so D takes over. B loses its selection with the
  // collapse and does not get it back when everything is expanded.
  EXPECT_EQ(Rows(), "A|>*D");
  ExecuteCommand(6550);
  EXPECT_EQ(Rows(), "A|B|C|>*D|E");
  // A double click folds.
  Press(WM_LBUTTONDBLCLK, OnText(0));
  EXPECT_EQ(Rows(), "A|>*D|E");
}

TEST_F(DocMapTest, TheMapGoesToTheClipboardAsTabbedRows) {
  TDocMap& m = Open(Outline({"H1 A", "H2 B", "H3 C", "body"}));
  (void)m;
  ExecuteCommand(6585);
  // One tab per level, a line break between rows but none after the last, and no body text.
  EXPECT_EQ(WideToUtf8(ClipboardGetText()), "A\r\n\tB\r\n\t\tC");
  delete map;
  map = nullptr;
  PopActiveDocument();
  Open(Outline({"body only"}));
  ExecuteCommand(6585);
  EXPECT_EQ(WideToUtf8(ClipboardGetText()), "<No heading in document>");
}

TEST_F(DocMapTest, TheMapMatchesItsGoldenPicture) {
  // Three levels with a fold collapsed, two headings selected, a textless one and a row too long
  // for the map (the horizontal bar).
  TDocMap& m = Open(Outline({"H1 Introduction", "H2 Scope", "H3 Details", "H2", "H1 Background", "H2 History", "H1 A heading "
                             "much longer than the map is wide"}),
                    180, 200);
  Click(1);
  Click(3, true);
  // Row 4 is "Background"; folding it hides "History".
  Press(WM_LBUTTONDOWN, OnFold(4));
  Press(WM_LBUTTONUP, OnFold(4));
  // Lets the host handle pending work before the form's buffer is read.
  driver.Pump();
  TBitmap* window = form.Buffer();
  ASSERT_NE(window, nullptr);
  TBitmap picture;
  picture.SetSize(m.Width(), m.Height());
  // Copies only the map's rectangle, so the rest of the form has no part in the comparison.
  picture.Canvas().CopyRect({0, 0, m.Width(), m.Height()}, window->Canvas(), m.BoundsRect());
  EXPECT_TRUE(MatchesGoldenPicture(picture, "panels/document-map.png"));
}

// ---------------------------------------------------------------------------------------------
// Drags

class DocMapDragTest : public DocMapTest {
 protected:
  void Drag(int row, TPoint to) {
    const TPoint from = OnText(row);
    Press(WM_LBUTTONDOWN, from);
    // A halfway move comes first, so the map sees the pointer travel before it reaches the target.
    Press(WM_MOUSEMOVE, {from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2});
    Press(WM_MOUSEMOVE, to);
    Press(WM_LBUTTONUP, to);
  }
  // One pixel inside the top edge of the row, for a map that is not scrolled. With three rows, row
  // 3 is the space just below the last one.
  TPoint RowTop(int row) const { return {20, TDocMap::kMargin + row * map->RowHeight + 1}; }
};

TEST_F(DocMapDragTest, AVerticalDropMovesHeadingsWithTheirBody) {
  struct Case {
    const char* name;
    std::vector<int> selected;
    int dropRow;
    const char* pars;
  } cases[] = {
      {"one block up", {2}, 0, "C|c|A|a|B|b|"},
      {"two blocks up", {1, 2}, 0, "B|b|C|c|A|a|"},
      {"a drop inside the dragged blocks", {0, 1}, 1, "A|a|B|b|C|c|"},
      {"past the last row", {0}, 3, "B|b|C|c|A|a|"},
      {"two blocks past the last row", {0, 1}, 3, "C|c|A|a|B|b|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete map;
    map = nullptr;
    if (doc) PopActiveDocument();
    TDocMap& m = Open(Outline({"H1 A", "a", "H1 B", "b", "H1 C", "c", ""}));
    Click(c.selected[0]);
    for (size_t i = 1; i < c.selected.size(); ++i) Click(c.selected[i], true);
    const std::string before = ParsText(*doc);
    const int32_t steps = doc->History->Count;
    // The press is on a row already selected and without Ctrl, and it must keep the whole
    // selection; otherwise the cases with two blocks would move only one.
    Drag(c.selected[0], RowTop(c.dropRow));
    EXPECT_EQ(ParsText(*doc), c.pars);
    // Dropping blocks inside themselves leaves the text as it was, so there is no step to undo in
    // that case.
    if (ParsText(*doc) != before) {
      EXPECT_EQ(doc->History->Count, steps + 1);
      doc->Undo(false);
      EXPECT_EQ(ParsText(*doc), before);
    }
    (void)m;
  }
}

TEST_F(DocMapDragTest, ASidewaysDragChangesLevelsInOneStep) {
  TDocMap& m = Open(Outline({"H1 A", "H2 B", "H2 C", "H1 D"}));
  Click(1);
  Click(2, true);
  const TPoint from = OnText(1);
  Press(WM_LBUTTONDOWN, from);
  // One indent to the right means one level deeper: B and C go from level 1 to 2, which the hint,
  // counting from 1, calls "Level 3".
  Press(WM_MOUSEMOVE, {from.x + m.Indent, from.y});
  EXPECT_TRUE(m.Dragging);
  EXPECT_EQ(m.DragDirection, 1);
  // Both share a level: the hint names the new one.
  EXPECT_TRUE(m.OneLevel);
  EXPECT_TRUE(m.LevelHint->Visible());
  EXPECT_EQ(WideToUtf8(m.LevelHint->Text), "Level 3");
  // Far past the deepest level shown: kept within it.
  ViewOptions.DocMapLvls = 2;
  // Five indents would lead to level 6, but the limit of 2 holds the hint and the later drop at
  // level 2.
  Press(WM_MOUSEMOVE, {from.x + 5 * m.Indent, from.y});
  EXPECT_EQ(WideToUtf8(m.LevelHint->Text), "Level 3");
  const int32_t steps = doc->History->Count;
  Press(WM_LBUTTONUP, {from.x + 5 * m.Indent, from.y});
  m.Update();
  EXPECT_EQ(ItemsText(*doc->MapItems), "0:A|2:B|2:C|0:D");
  EXPECT_EQ(doc->History->Count, steps + 1);
  doc->Undo(false);
  m.Update();
  EXPECT_EQ(ItemsText(*doc->MapItems), "0:A|1:B|1:C|0:D");
  // Two levels: no hint.
  Click(0);
  Click(1, true);
  // A and B have levels 0 and 1, so no single new level could be named.
  const TPoint a = OnText(0);
  Press(WM_LBUTTONDOWN, a);
  Press(WM_MOUSEMOVE, {a.x + m.Indent, a.y});
  EXPECT_FALSE(m.OneLevel);
  EXPECT_FALSE(m.LevelHint->Visible());
  // The capture lost: the drag is dropped without effect, and the release after it ignored.
  const int32_t before = doc->History->Count;
  map->Perform(WM_CANCELMODE);
  EXPECT_FALSE(m.Dragging);
  Press(WM_LBUTTONUP, {a.x + m.Indent, a.y});
  EXPECT_EQ(doc->History->Count, before);
  // With one level shown no sideways drag starts.
  ViewOptions.DocMapLvls = 0;
  // The new limit takes effect on the rows through a fresh list; only A and D remain, and row 0 is
  // A.
  m.DropItems();
  m.Update();
  const TPoint d = OnText(0);
  Press(WM_LBUTTONDOWN, d);
  Press(WM_MOUSEMOVE, {d.x + m.Indent, d.y});
  EXPECT_FALSE(m.Dragging);
  Press(WM_LBUTTONUP, {d.x + m.Indent, d.y});
}

}  // namespace
