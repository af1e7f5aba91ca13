/*
 * Builds small pop-up menus, lets the menu code bind or refresh them, and compares the items with
 * what the command target calls for. Most tests make a document from a text dump, push it as the
 * active document, select something and refresh, after which caption, visibility, check mark and
 * default state are read from the items. Global options, the recent lists and the hooks of the
 * neighbouring parts also feed the result, so tests that change them have to restore them. The
 * last test covers accelerator letters, which depend only on the captions.
 */
#include <gtest/gtest.h>

#include <memory>

#include "commands/Command.h"
#include "commands/Menus.h"
#include "commands/StandIns.h"
#include "commands/ToolCommands.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Settings.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ObjectDocs.h"

namespace {

// Installs the command layer and hands out the active document. View options are copied and put
// back, because tests switch bits in them.
class MenuBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    view_ = ViewOptions;
    // The automatic colour mode starts off, whatever settings an earlier test loaded.
    ColorModeBytes[1] = 0;
  }
  void TearDown() override {
    ViewOptions = view_;
    // Some tests fill this list or swap the neighbouring hooks, and leftovers would make items
    // visible in later tests.
    GeneralOptions.BFR.clear();
    ResetCommandNeighbours();
    while (CommandTargetDepth() > 0) PopActiveDocument();
  }
  // Takes ownership and pushes a bare pointer. A test that loops over documents must pop the
  // earlier one before calling again, since the assignment destroys it.
  TDoc* Target(std::unique_ptr<TDoc> doc) {
    doc_ = std::move(doc);
    PushActiveDocument(doc_.get());
    return doc_.get();
  }
  TViewOptions view_;
  std::unique_ptr<TDoc> doc_;
};

// Binding gives a handler only to items that have a command id and no handler yet. The submenu,
// which has no id, stays without one, and the item with its own handler never reaches the command
// manager.
TEST_F(MenuBinding, ItemsRunTheirCommandsAndKeepTheirOwnHandlers) {
  TPopupMenu menu(nullptr);
  TMenuItem* sub = menu.Items()->Add(u"&View");
  TMenuItem* marks = sub->Add(u"&New", 100);
  int own = 0;
  TMenuItem* mine = menu.Items()->Add(u"&Mine", 120);
  mine->OnClick = [&](TObject*) { ++own; };
  BindMenuCommands(&menu);
  EXPECT_FALSE(sub->OnClick);
  ASSERT_TRUE(marks->OnClick);
  // The manager is shared between tests, so runs are counted from here rather than from zero.
  const int32_t runs = CommandManager()->ExecutorRuns;
  marks->Click();
  EXPECT_EQ(CommandManager()->ExecutorRuns, runs + 1);
  mine->Click();
  EXPECT_EQ(CommandManager()->ExecutorRuns, runs + 1);
  EXPECT_EQ(own, 1);
}

// A refresh rewrites an item from its command's state: "Undo typing\tCtrl+Z" becomes "&Undo", with
// the key kept apart in ShortCutText. Save gets its key although its caption never named one.
TEST_F(MenuBinding, RefreshGivesStatesCaptionsAndKeys) {
  TPopupMenu popup(nullptr);
  TMenuItem* ruler = popup.Items()->Add(u"Horizontal &Ruler", 6060);
  TMenuItem* undo = popup.Items()->Add(u"Undo typing\tCtrl+Z", 3840);
  TMenuItem* save = popup.Items()->Add(u"&Save", 180);
  TMenuItem* hidden = popup.Items()->Add(u"Placeholder", 1250);
  ViewOptions.Flags |= 0x1;  // whatever the ruler's state, a pop-up never shows it checked
  ruler->Checked = true;
  UpdateMenuCommands(popup.Items());
  EXPECT_FALSE(ruler->Checked);
  EXPECT_EQ(undo->Caption, u"&Undo");  // nothing to undo without a document
  EXPECT_FALSE(undo->Enabled);
  EXPECT_EQ(undo->ShortCutText, u"Ctrl+Z");
  EXPECT_EQ(save->ShortCutText, u"Ctrl+S");
  EXPECT_FALSE(hidden->Visible);
  // Nothing changed: no level is rebuilt.
  EXPECT_EQ(UpdateMenuCommands(popup.Items()), 0);
}

// Items whose visibility, check mark or default follow the state of the command target.
TEST_F(MenuBinding, StateRulesOfItems) {
  TPopupMenu popup(nullptr);
  auto add = [&](int id) { return popup.Items()->Add(u"Item", id); };
  TMenuItem* prevBookmark = add(4510);
  TMenuItem* batch = add(3681);
  TMenuItem* autoColor = add(8139);
  TMenuItem* spacing = add(9246);
  TMenuItem* nextPage = add(15651);
  TMenuItem* continuous = add(15650);
  TMenuItem* newRtf = add(1000);
  TMenuItem* clip = add(5200);
  struct Case {
    TMenuItem* item;
    bool visible, checked, isDefault;
  };
  // Refreshes the whole menu once and then compares the rows, so each call sees the state left by
  // the lines before it.
  auto check = [&](std::initializer_list<Case> cases) {
    UpdateMenuCommands(popup.Items());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item->Command());
      EXPECT_EQ(c.item->Visible, c.visible);
      EXPECT_EQ(c.item->Checked, c.checked);
      EXPECT_EQ(c.item->Default, c.isDefault);
    }
  };
  // Without a document: no bookmarks, no batch list, no automatic colour mode.
  check({{prevBookmark, false, false, false},
         {batch, false, false, false},
         {autoColor, false, false, false},
         {spacing, true, false, false},
         {nextPage, true, false, false},
         {continuous, true, false, false},
         {newRtf, true, false, true},
         {clip, true, false, true}});

  // Space before only: the both-ways item hides; a selection in the paragraph of a next-page break
  // checks its type.
  TDoc* doc = Target(BuildPars({R"(format{SpaceBefore=240}"one"{section})", R"("two")"}, true));
  // The selection lies within the paragraph that ends in the section break, and that break decides
  // which of the two break types is checked.
  doc->SelectRange(0, 0, 0, 2, 0);
  // One non-empty list is enough to show the batch item; TearDown empties it again.
  GeneralOptions.BFR = u"a\tb";
  CommandNeighbours().AutoColorModeAvailable = true;
  // The document has no bookmarks, so the bookmark item stays hidden even now that there is a
  // target.
  check({{prevBookmark, false, false, false},
         {batch, true, false, false},
         {autoColor, true, false, false},
         {spacing, false, false, false},
         {nextPage, true, true, false},
         {continuous, true, false, false}});
}

// Nine items form a grid of three rows and three columns, and the one that matches both alignments
// of the selected cells is checked.
TEST_F(MenuBinding, CellAlignmentItemsFollowTheSelectedCells) {
  TDoc* doc = Target(BuildPars(
      {R"(format{Alignment=1}"a"{cell})", R"(format{Alignment=1}"b"{cell})", R"({row})", R"("after")"}, true));
  // Both cells get the same vertical alignment first, so the selection has one clear answer.
  TTableRow* row = doc->GetTableRow(0);
  ASSERT_NE(row, nullptr);
  row->Format.Cells[0].VertAlign = 2;
  row->Format.Cells[1].VertAlign = 2;
  int32_t vertical = 0, horizontal = 0;
  doc->SetCaret(0, 0, 0, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  EXPECT_EQ(vertical, 2);
  EXPECT_EQ(horizontal, 1);

  TPopupMenu popup(nullptr);
  std::vector<TMenuItem*> items;
  // The ids run row by row: vertical 2 and horizontal 1 give 2 * 3 + 1 = 7, which is id 16127.
  for (int id = 16120; id <= 16128; ++id) items.push_back(popup.Items()->Add(u"?", id));
  UpdateMenuCommands(popup.Items());
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(items[i]->Checked, i == 7) << i;  // bottom row, centre column
    EXPECT_EQ(items[i]->Caption, u"");
  }
  // Cells that differ leave the vertical alignment undefined; outside a table both are -1.
  row->Format.Cells[1].VertAlign = 0;
  doc->SelectRange(0, 0, 1, 1, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  // The lowest 32-bit value means that the cells disagree, which is a different answer from the -1
  // for no table at all. The horizontal alignment is judged separately and is still 1 here.
  EXPECT_EQ(vertical, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(horizontal, 1);
  // The selection has to go before the caret moves to the paragraph after the table.
  doc->DropSelection(0);
  doc->SetCaret(3, 0, 0, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  EXPECT_EQ(vertical, -1);
  EXPECT_EQ(horizontal, -1);
}

// Documents for the captions that follow the selection.
const char* const kTwoFootnotes =
    "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3}\"b\""
    "{field< #1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3}\"c\"{containerbreak}\n"
    "par 1 story=1 {field< #2 kind 2 link=#0}{notemark}\" One.\"{containerbreak}{field> #2 kind 2}\n"
    "par 2 story=1 {field< #3 kind 2 link=#1}{notemark}\" Two.\"{containerbreak}{field> #3 kind 2}\n";
// Dumps a one-paragraph list in which only the single flag varies, as that flag decides between
// the "List" and "Outline List" captions. The doubled backslash passes \x00 on as text for the
// dump reader.
std::string ListDoc(bool single) {
  return std::string("list 0 single=") + (single ? "1" : "0") +
         " id=0\nlevel 0 style=23 text=\"\\x00.\"\npar 0 format{List=#0 ListLevel=0} \"item\"{containerbreak}\n";
}
// Numbers the paragraphs and closes each with a container break, except those ending in a cell or
// row mark, which already have their end. The texts "a"{cell} and "b" become par 0 "a"{cell} and
// par 1 "b"{containerbreak}.
std::string Pars(std::initializer_list<std::string> pars) {
  std::string d;
  int i = 0;
  for (const std::string& t : pars) {
    const bool ended = t.ends_with("{cell}") || t.ends_with("{row}");
    d += "par " + std::to_string(i++) + " " + t + (ended ? "" : "{containerbreak}") + "\n";
  }
  return d;
}

// The caption an item of the id gets in a pop-up menu for the document's selection.
WideString RefreshedCaption(int id) {
  // A new menu for each call, so that no caption from an earlier refresh can pass for the expected
  // one.
  TPopupMenu popup(nullptr);
  TMenuItem* item = popup.Items()->Add(u"?", id);
  std::vector<TMenuItem*> changed;
  // Refreshes the item directly; the list of changed items is required by the call but not looked
  // at.
  UpdateMenuItems(item, changed, true);
  return item->Caption;
}

// Each row selects something in its own document and lists captions expected for it. A count
// appears in brackets from two objects on, and the singular or plural follows the same number. The
// joint notes item is an exception, as it always shows both counts, even (0).
TEST_F(MenuBinding, CaptionsFollowTheSelection) {
  struct Check {
    int id;
    const char16_t* caption;
  };
  struct Case {
    const char* name;
    std::string dump;
    int32_t p0, o0, p1, o1;  // the selection; p1 < 0: the caret at p0, o0
    std::vector<Check> checks;
  };
  // Paragraphs 0 and 1 are the cells of the first row and 2 is its end mark; 3, 4 and 5 repeat
  // this for the second row. Selecting from 0 to 2 is thus a whole row, and from 0 to the end of 3
  // the first column.
  const std::string table = Pars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("c"{cell})", R"("d"{cell})",
                                   R"({row})", R"("after")"});
  // Offsets count characters and objects but not field marks. In "a", note, "b", note, "c" the
  // range 0 to 2 holds one note and 0 to 4 both. With p1 below zero only the caret is placed.
  const Case cases[] = {
      {"one footnote", kTwoFootnotes, 0, 0, 0, 2,
       {{5063, u"&Delete Footnote"}, {5080, u"&Select Footnote Reference"}, {5085, u"Se&lect Footnote"},
        {5058, u"&Convert To Endnote"}, {150224, u"&Footnote"}, {150226, u"&Footnotes (1) && Endnotes (0)"}}},
      {"two footnotes", kTwoFootnotes, 0, 0, 0, 4,
       {{5063, u"&Delete Footnotes"}, {5080, u"&Select Footnote References"}, {5085, u"Se&lect Footnotes"},
        {5058, u"&Convert To Endnotes"}, {150224, u"&Footnotes (2)"}}},
      {"at a reference", kTwoFootnotes, 0, 1, -1, 0, {{5075, u"&Go To Footnote"}}},
      {"inside the note", kTwoFootnotes, 1, 3, -1, 0, {{5075, u"&Go To Footnote Reference"}}},
      {"an endnote", kEndnoteDoc, 0, 0, 0, 3,
       {{5057, u"&Convert To Footnote"}, {5064, u"&Delete Endnote"}, {5086, u"Selec&t Endnote"},
        {150225, u"&Endnote"}, {150226, u"&Footnotes (0) && Endnotes (1)"}}},
      {"inside an endnote", kEndnoteDoc, 1, 3, -1, 0, {{5076, u"&Go To Endnote Reference"}}},
      {"space before", Pars({R"(format{SpaceBefore=240}"one")"}), 0, 1, -1, 0,
       {{9240, u"Remove Spacing &Before"}, {9243, u"Add Spacing &After"}, {9246, u"Add &Spacing Before && After"}}},
      {"space on both sides", Pars({R"(format{SpaceAfter=240 SpaceBefore=240}"one")"}), 0, 1, -1, 0,
       {{9240, u"Remove Spacing &Before"}, {9243, u"Remove Spacing &After"},
        {9246, u"Remove &Spacing Before && After"}}},
      {"two drop caps", kDropCapsDoc, 0, 0, 1, 2, {{150202, u"Drop Caps (2)"}}},
      {"one drop cap", kDropCapsDoc, 0, 0, 0, 2, {{150202, u"Drop Cap"}}},
      {"a single-level list", ListDoc(true), 0, 1, -1, 0, {{150210, u"Bulleted &List"}, {150211, u"Numbered &List"}}},
      {"a multi-level list", ListDoc(false), 0, 1, -1, 0,
       {{150210, u"Bulleted Outline &List"}, {150211, u"Numbered Outline &List"}}},
      {"two pictures", Pars({R"("a"{shape png 4x4}"b"{shape png 4x4}"c")"}), 0, 0, 0, 5,
       {{150200, u"Pic&tures (2)"}, {150201, u"Horizon&tal Line"}}},
      {"two links", Pars({R"({field< #0 kind 0 type 88 "HYPERLINK \"http://a.example\""}"one"{field> #0 kind 0 type 88}" ")"
                          R"({field< #1 kind 0 type 88 "HYPERLINK \"http://b.example\""}"two"{field> #1 kind 0 type 88})"}),
       0, 0, 0, 7, {{150222, u"&Hyperlinks (2)"}}},
      {"two headings", Pars({R"(format{OutlineLevel=0}"One")", R"(format{OutlineLevel=1}"Two")", R"("body")"}), 0, 0, 2,
       2, {{150350, u"Headings (2)"}}},
      {"one heading", Pars({R"(format{OutlineLevel=0}"One")", R"("body")"}), 0, 0, 0, 2, {{150350, u"Heading"}}},
      {"a cell", table, 0, 0, -1, 0, {{16150, u"Delete Cells..."}}},
      {"a whole row", table, 0, 0, 2, 0, {{16150, u"Delete Rows"}}},
      {"a whole column", table, 0, 0, 3, 1, {{16150, u"Delete Columns"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dump is parsed anew for every row, so no selection or cached object list carries over.
    TDoc* doc = Target(BuildDoc(c.dump));
    if (c.p1 < 0)
      doc->SetCaret(c.p0, c.o0, 0, 0);
    else
      doc->SelectRange(c.p0, c.o0, c.p1, c.o1, 0);
    for (const Check& k : c.checks) EXPECT_EQ(RefreshedCaption(k.id), WideString(k.caption)) << k.id;
    // Target replaces the document in the next round, so the old one must be off the stack by
    // then.
    PopActiveDocument();
  }
}

// The caption names the field kind and the target of the first field, leaving out switches such as
// \h. An ampersand in the target is doubled so that the menu shows it instead of taking it for an
// accelerator mark. Two fields of the kind add "(2)".
TEST_F(MenuBinding, FieldSubmenuNamesTheKindAndTargetAndUpdateShowsForUpdatableKinds) {
  struct Case {
    int type;
    std::string pars;
    const char16_t* caption;
    bool update;
  } cases[] = {
      {3, R"("x"{field< #0 kind 0 type 3 "REF chapter \\h"}"1"{field> #0 kind 0 type 3}"y")", u"&Field (REF - \"chapter\")",
       false},
      {37, R"({field< #0 kind 0 type 37 "PAGEREF \"a&b\""}"1"{field> #0 kind 0 type 37}" ")"
           R"({field< #1 kind 0 type 37 "PAGEREF c"}"2"{field> #1 kind 0 type 37})",
       u"&Fields (PAGEREF - \"a&&b\") (2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TDoc* doc = Target(BuildPars({c.pars}));
    doc->SelectRange(0, 0, 0, 4, 0);
    // Marks the cached object lists as stale; otherwise the next line might keep lists that were
    // not made for this field kind.
    doc->SelectionObjectsValid = false;
    doc->RefreshSelectionObjectLists(static_cast<uint8_t>(c.type));  // the fields of the clicked kind
    EXPECT_EQ(RefreshedCaption(150220), WideString(c.caption));
    TPopupMenu popup(nullptr);
    TMenuItem* update = popup.Items()->Add(u"&Update", 4900);
    std::vector<TMenuItem*> changed;
    UpdateMenuItems(update, changed, true);
    // Of the two kinds tried, only PAGEREF offers the update item.
    EXPECT_EQ(update->Visible, c.update);
    PopActiveDocument();
  }
}

// These items depend on global state instead of a selection, so the test refreshes once with
// everything absent and again after supplying it. It uses only checks that let it carry on, so the
// restoring lines at the end run even when one fails.
TEST_F(MenuBinding, CaptionsAndVisibilityWithoutADocument) {
  TPopupMenu popup(nullptr);
  TMenuItem* sideBySide = popup.Items()->Add(u"?", 90400);
  TMenuItem* documents = popup.Items()->Add(u"?", 150340);
  TMenuItem* docBar = popup.Items()->Add(u"?", 646);
  TMenuItem* languages = popup.Items()->Add(u"?", 12600);
  TMenuItem* ignored = popup.Items()->Add(u"?", 814);
  TMenuItem* cells = popup.Items()->Add(u"?", 16150);
  TMenuItem* clippings = popup.Items()->Add(u"?", 6400);
  TMenuItem* noChecker = popup.Items()->Add(u"?", 811);
  TMenuItem* pictureHistory = popup.Items()->Add(u"?", 350);
  TMenuItem* pictureLine = popup.Items()->Add(u"-", 150315);  // a separator that goes with them
  // Moving the list out leaves a null entry, which counts as no recent pictures. The item and its
  // separator must then hide together.
  std::unique_ptr<TFileList> savedPictures = std::move(RecentLists[5]);
  ViewOptions.DocBar[1] = 2;
  std::vector<TMenuItem*> changed;
  UpdateMenuItems(popup.Items(), changed, true);
  EXPECT_EQ(sideBySide->Caption, u"View Side by Side With ...");
  EXPECT_EQ(documents->Caption, u"Se&lected Documents (0)");
  EXPECT_EQ(cells->Caption, u"Delete Cells...");
  EXPECT_EQ(clippings->Caption, u"&Show");
  EXPECT_FALSE(pictureHistory->Visible);  // no picture inserted lately
  EXPECT_FALSE(pictureLine->Visible);
  EXPECT_FALSE(docBar->Visible);
  EXPECT_FALSE(ignored->Visible);  // no spell checker, nothing ignored
  // Another test may already have used a language, so the expectation follows the real history.
  const bool hadHistory = LangManager()->History.Count > 0;
  EXPECT_EQ(languages->Visible, hadHistory);

  // The bar in the toolbars, a language used and a checker with ignored words show the items.
  ViewOptions.DocBar[1] = 0;
  // The language is added only to an empty history, and the end of the test clears it under the
  // same condition, so entries from elsewhere survive.
  if (!hadHistory) LangManager()->AddToHistory(1033);
  RecentLists[5] = std::make_unique<TFileList>(5);
  RecentLists[5]->Add(u"/tmp/a.png");
  // Stands in for a spell checker that works in language 1033; the ignored-words item needs this
  // and the hook that reports such words.
  ProofingHost().CurrentChecker = [](TCurrentChecker& c) {
    c.Language = 1033;
    return true;
  };
  ProofingHost().HasIgnoredWords = [](int32_t language) { return language == 1033; };
  UpdateMenuItems(popup.Items(), changed, true);
  EXPECT_TRUE(docBar->Visible);
  EXPECT_TRUE(languages->Visible);
  EXPECT_TRUE(ignored->Visible);
  EXPECT_TRUE(pictureHistory->Visible);
  EXPECT_TRUE(pictureLine->Visible);
  EXPECT_EQ(pictureLine->Caption, u"-");
  // Puts the original list back and frees the one made for this test.
  RecentLists[5] = std::move(savedPictures);
  // Disabled, the spell checker item keeps its own text, naming the word's language.
  EXPECT_FALSE(noChecker->Enabled);
  EXPECT_EQ(noChecker->Caption, u"< no spellchecker for " + GetLanguageName(1033) + u" >");
  EXPECT_FALSE(GetLanguageName(1033).empty());
  // The collector's switch reads its window: none is shown without documents.
  UpdateMenuItems(popup.Items(), changed, true);
  EXPECT_EQ(clippings->Caption, u"&Show");
  // The hooks are global, and an empty one again means that there is no checker.
  ProofingHost().CurrentChecker = nullptr;
  ProofingHost().HasIgnoredWords = nullptr;
  if (!hadHistory) LangManager()->History.Clear();
}

// The accelerator is the character after a single ampersand, in upper case. A doubled ampersand is
// plain text and a trailing one marks nothing, so both give 0.
TEST_F(MenuBinding, AcceleratorsDoNotClash) {
  struct Case {
    std::u16string caption;
    char16_t accel;
  } cases[] = {{u"&Copy", u'C'}, {u"Cu&t", u'T'}, {u"A&&B", 0}, {u"&", 0}, {u"x&y", u'Y'}, {u"none", 0}};
  for (const Case& c : cases) EXPECT_EQ(AccelCharOf(c.caption), c.accel);

  TPopupMenu menu(nullptr);
  TMenuItem* copy = menu.Items()->Add(u"&Copy", 3340);
  TMenuItem* cut = menu.Items()->Add(u"&Cut", 3420);
  TMenuItem* close = menu.Items()->Add(u"&Close && Go\tCtrl+W", 140);
  TMenuItem* other = menu.Items()->Add(u"&Paste", 3360);
  // Items are served from top to bottom. Copy takes C, so Cut moves on to its next letter, U, and
  // Close to L, while Paste keeps P, which is still free. The doubled ampersand and the key after
  // the tab remain as they were.
  AssignMenuAccelerators(menu.Items());
  EXPECT_EQ(copy->Caption, u"&Copy");
  EXPECT_EQ(cut->Caption, u"C&ut");
  EXPECT_EQ(close->Caption, u"C&lose && Go\tCtrl+W");
  EXPECT_EQ(other->Caption, u"&Paste");
}

}  // namespace
