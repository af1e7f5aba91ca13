/*
 * Exercises the command layer through its global queries: may an id run, which numeric reason goes
 * with a refusal, which checked state it shows (0 off, 1 on, 2 mixed) and what running it changes.
 * Documents are built from short text descriptions and pushed on the command-target stack, because
 * the queries take no document and look at the top of that stack, or at the active document behind
 * it. Much of what the rules read is global (options, tool mode, clipboard, panel state), so each
 * test starts from reset values and puts back what it changed. Larger tests are tables of cases
 * that set up a state, ask once and compare both verdict and reason; the last test swaps the
 * fixture for a scratch home folder because its rules also look at a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/FindCommands.h"
#include "commands/NoteFieldCommands.h"
#include "commands/StandIns.h"
#include "commands/ToolbarCustomizing.h"
#include "document/FormatBrush.h"
#include "docwindow/Clipboard.h"
#include "document/DocFormBase.h"
#include "document/Shapes.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "files/Dispatcher.h"
#include "files/Templates.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "panels/DocMap.h"
#include "panels/SavedSearches.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

namespace {

// A table of two cells, a paragraph of plain and bold text, one of heavy-wave underlined text and
// a picture of three colours.
std::unique_ptr<TDoc> TableDoc() {
  // The tests address these paragraphs by index: 0 and 1 are the cells, 2 the row-end mark, 3
  // "plain bold", 4 "last", 5 the underlined text and 6 the picture. In paragraph 3 the bold run
  // covers offsets 6 to 10, so a selection of 0 to 5 is plain and one of 0 to 10 is mixed.
  return BuildPars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("plain "{Bold=1}"bold")", R"("last")",
                    R"({Underline=27}"wavy")", R"({shape png 40x20})"},
                   true);
}

// The table-driven tests call SetUp and TearDown themselves for each row, in addition to the
// framework's own calls. Both therefore have to bear being run twice in a row.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommandNeighbours();
    ToolbarCustomizeFlag() = 0;
    MouseToolMode() = 0;
    // The whole word is assigned, not just one bit added: other state bits left by an earlier test
    // go, and the first paste query has to examine the clipboard.
    CommandStateFlags() = kCmdClipboardUnexamined;
    FontFormatCopied() = ParFormatCopied() = false;
    FormatBrush() = TFormatBrush{};
    // Saved here and written back by TearDown, so a test may change view options without restoring
    // them. The other option records are not covered; tests that change those keep their own
    // copies.
    view_ = ViewOptions;
    // With no active document behind the stack, an empty stack or a null target means that there
    // is no document at all.
    SetActiveDoc(nullptr);
    ClipboardClear();
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    // The test's own documents leave the open list first, so that the loop below closes just those
    // a command created. The list open_ itself keeps its pointers; a caller that destroys the
    // documents before the next TearDown has to clear it.
    for (TDoc* d : open_) UnregisterOpenDoc(d);
    // Documents that a command made (New runs for id 100) close with the test.
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    SetActiveDoc(nullptr);
    ForgetSavedSearches();
    ViewOptions = view_;
    FullScreenMode() = false;
    ResetViewSwitches();
    ToolbarCustomizeFlag() = 0;
    MouseToolMode() = 0;
    FormatBrush() = TFormatBrush{};
    // The scripted clipboard is a local of its test and no longer exists here, so it is detached
    // before ClipboardClear could reach it.
    SetClipboardBackend(nullptr);
    ClipboardClear();
  }
  // Takes ownership and makes the document the command target. Popping the target later does not
  // destroy it: docs_ keeps it until the vector is cleared or the fixture ends, so the returned
  // pointer stays usable after a pop.
  TDoc* Target(std::unique_ptr<TDoc> doc) {
    docs_.push_back(std::move(doc));
    PushActiveDocument(docs_.back().get());
    return docs_.back().get();
  }
  // Puts a document on the open list without owning it; the caller keeps it alive for as long as
  // it is registered.
  void Open(TDoc* doc) {
    RegisterOpenDoc(doc);
    open_.push_back(doc);
  }
  // Owns the documents; open_ below only borrows, and may also hold documents that are locals of a
  // test.
  std::vector<std::unique_ptr<TDoc>> docs_;
  std::vector<TDoc*> open_;
  TViewOptions view_;
};

// One answer of the enabling rules. Reason 0 is ambiguous by design: an enabled command has it,
// and so does a command refused without an explanation, so tests compare both fields.
struct TVerdict {
  bool enabled;
  int reason;
};
// The reason belongs to the latest query, so it is fetched straight after it. For an enabled
// command 0 is filled in here without consulting DisabledReason.
TVerdict Ask(TCommandId id) {
  const bool on = IsCommandEnabled(id);
  return {on, on ? 0 : DisabledReason()};
}

// Each row gives an id, its group, whether it is enabled and whether executing it reaches an
// executor. The ids sit on both sides of the group borders, such as 2999 and 3000 or 217999 and
// 218000. Being enabled does not imply an executor: 99 and 95000 are enabled and run none.
TEST_F(Commands, GroupsAtTheirBoundariesAndTheExecutorsTheyReach) {
  Target(TableDoc());
  struct Case {
    TCommandId id;
    TCommandGroup group;
    bool enabled;
    bool executor;
  } cases[] = {
      {99, cgNone, true, false},          {100, cgFile, true, true},         {2999, cgFile, true, true},
      {3000, cgEdit, true, true},         {149999, cgNone, true, false},     {150099, cgToolbarItem, true, false},
      {150100, cgToolbarItem, false, false}, {150101, cgToolbarItem, false, false},
      {150102, cgToolbarItem, true, false}, {199999, cgToolbarItem, true, false},
      {200000, cgComboBox, true, false},  {202999, cgComboBox, true, false}, {203000, cgComboBox, true, false},
      {217999, cgComboBox, true, false},  {218000, cgNone, true, false},     {95000, cgNone, true, false},
      {209050, cgComboBox, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CommandGroupOf(c.id), c.group);
    EXPECT_EQ(IsCommandEnabled(c.id), c.enabled);
    // The counter runs on through the whole program, so the difference around one call is what
    // counts: 1 when an executor ran, 0 when not.
    const int32_t runs = CommandManager()->ExecutorRuns;
    ExecuteCommand(c.id);
    EXPECT_EQ(CommandManager()->ExecutorRuns - runs, c.executor ? 1 : 0);
    // Queries raise a nesting level while they run. A value other than 0 here would mean that a
    // query or an execution left it raised for the next one.
    EXPECT_EQ(DisableReasonLevel(), 0);
  }
  // A combo-box id runs only with a parameter, through its 3000-id block.
  CommandManager()->LastParameterBlock = 0;
  ExecuteCommand(209050);
  EXPECT_EQ(CommandManager()->LastParameterBlock, 0);
  WideString style = u"Normal";
  ExecuteCommandWithParam(209050, &style);
  // Blocks are counted from 200000 in steps of 3000: 209050 lies 9050 above it, which is 3 whole
  // blocks, so the block is 200000 + 3 * 3000 = 209000.
  EXPECT_EQ(CommandManager()->LastParameterBlock, 209000);
  ExecuteCommandWithParam(3340, &style);  // not a parameterised command
  // The field is not reset before this call, so the old 209000 shows that 3340 did not pass
  // through the parameter path.
  EXPECT_EQ(CommandManager()->LastParameterBlock, 209000);
}

TEST_F(Commands, ExecutingStampsTheTimeAndRunsTheStandInEffects) {
  TDoc* doc = Target(TableDoc());
  ExecuteCommand(95000);
  // Id 95000 has no executor and still counts as activity: the idle time starts again at the call,
  // so zero milliseconds have passed but a minute has not.
  EXPECT_TRUE(CommandIdleFor(0));
  EXPECT_FALSE(CommandIdleFor(60 * 1000));
  ExecuteCommand(704);
  // Running 704 switches the mouse tool to 4, and running it again while 4 is on goes back to 0.
  EXPECT_EQ(MouseToolMode(), 4);
  ExecuteCommand(704);
  EXPECT_EQ(MouseToolMode(), 0);
  const uint32_t flags = ViewOptions.Flags;
  ExecuteCommand(6000);
  // The XOR with the starting flags leaves just the bits that changed, so an extra bit touched by
  // the command would fail the test too. The later checks compare with the same start and
  // therefore add up.
  EXPECT_EQ(ViewOptions.Flags ^ flags, 0x40u);
  ExecuteCommand(8110);
  EXPECT_EQ(ViewOptions.Flags ^ flags, 0x40u | kViewWhiteSpaceHidden);
  // Refused in Print Preview: nothing changes.
  doc->PreviewMode = 1;
  ExecuteCommand(6000);
  EXPECT_EQ(ViewOptions.Flags ^ flags, 0x40u | kViewWhiteSpaceHidden);
  doc->PreviewMode = 0;
}

// The flag refuses editing ids with reason 110 but leaves others, such as 3340 and 6000, as they
// were. The table holds ids of both kinds.
TEST_F(Commands, ReadOnlyDocumentsTurnTheListedIdsAround) {
  TDoc* doc = Target(TableDoc());
  doc->SelectRange(3, 0, 3, 5, 0);
  // Shows that the selection alone satisfies 3420, so that its refusal in the table below can only
  // come from the read-only flag.
  ASSERT_TRUE(IsCommandEnabled(3420));
  doc->SetFlag(dsReadOnly, true);
  struct Case {
    TCommandId id;
    bool enabled;
    int reason;
  } cases[] = {{3740, true, 0}, {3420, false, 110}, {800, false, 110}, {120, true, 0}, {3340, true, 0},
               {9000, false, 110}, {9020, true, 0}, {6000, true, 0}, {702, false, 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
  }
  // Without a document the rule does not apply.
  PushActiveDocument(nullptr);
  // The null target hides the read-only document beneath it, and SetUp left no active document to
  // fall back on.
  EXPECT_TRUE(IsCommandEnabled(120));
  // Just the reason is compared: it must not be 110. Whether 800 is enabled without a document is
  // left open here.
  EXPECT_EQ(Ask(800).reason, 0);
  PopActiveDocument();
  doc->SetFlag(dsReadOnly, false);
}

// Preview refusals carry reason 24. Id 180 is the exception in the table: it is refused with 1,
// the reason of an unmodified document, so the preview is not what stops it.
TEST_F(Commands, PrintPreviewRefusesWhatWouldEditTheDocument) {
  TDoc* doc = Target(TableDoc());
  doc->SelectRange(3, 0, 3, 5, 0);
  doc->PreviewMode = 1;
  // Edits wait for the preview to close; reading, selecting and leaving the preview do not, nor
  // the commands outside the editing ranges that a read-only document refuses.
  struct Case {
    TCommandId id;
    bool enabled;
    int reason;
  } cases[] = {{3000, false, 24}, {3220, false, 24}, {3420, false, 24},  {9000, false, 24}, {212200, false, 24},
               {3340, true, 0},   {3740, true, 0},   {9020, true, 0},    {290, true, 0},    {260, true, 0},
               {180, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
  }
  doc->PreviewMode = 0;
  // Same selection, preview closed: the refusal depended on PreviewMode alone and nothing of it
  // was kept.
  EXPECT_TRUE(IsCommandEnabled(3420));
}

TEST_F(Commands, CustomisingTheToolbarsDisablesAllButTheToolbarOptions) {
  TDoc* doc = Target(TableDoc());
  // An unmodified document would refuse 180 anyway, with reason 1; marking it modified makes the
  // refusal further down attributable to the customising flag.
  doc->SetModified(true);
  ASSERT_TRUE(IsCommandEnabled(180));
  ToolbarCustomizeFlag() = 1;
  EXPECT_TRUE(IsCommandEnabled(1503));
  EXPECT_FALSE(IsCommandEnabled(180));
  // The refusal during customising takes an early way out, and this checks that it too leaves the
  // nesting level at 0.
  EXPECT_EQ(DisableReasonLevel(), 0);
  TMainMenu menu(nullptr);
  TMenuItem* save = menu.Items()->Add(u"Save", 180);
  const int32_t runs = CommandManager()->ExecutorRuns;
  // A menu click has to obey the same refusal as a direct query; the unchanged executor count
  // shows that it stopped before the command.
  CommandManager()->OnClick(save);
  EXPECT_EQ(CommandManager()->ExecutorRuns, runs);
  ToolbarCustomizeFlag() = 0;
}

// Both menu items carry id 704, which toggles. The click from the pop-up menu turns the tool on
// and the click from the main menu turns it off again, so both are seen to run the command.
TEST_F(Commands, APopUpMenuClickRunsWithBitSixOnlyWhileItRuns) {
  Target(TableDoc());
  TPopupMenu popup(nullptr);
  TMainMenu menu(nullptr);
  TMenuItem* fromPopup = popup.Items()->Add(u"Highlight", 704);
  TMenuItem* fromMenu = menu.Items()->Add(u"Highlight", 704);
  CommandManager()->OnClick(fromPopup);
  EXPECT_EQ(MouseToolMode(), 4);
  // Read after OnClick has returned: the mark must not stay behind, or the next command would look
  // as if it came from a pop-up menu too.
  EXPECT_FALSE(CommandStateFlags() & kCmdFromPopupMenu);
  CommandManager()->OnClick(fromMenu);
  EXPECT_EQ(MouseToolMode(), 0);
}

// A clipboard whose reading runs code of the test.
class TScriptedClipboard : public TClipboardBackend {
 public:
  // Has to be set before anything reads the clipboard, because Formats calls it unconditionally
  // and an empty std::function throws std::bad_function_call.
  std::function<std::vector<std::string>()> OnFormats;
  void SetData(const TClipItems&) override {}
  bool GetData(const std::string&, std::string&) override { return false; }
  std::vector<std::string> Formats() override { return OnFormats(); }
  // Constant, so the number by itself signals no change of content; a test that wants another
  // examination sets kCmdClipboardUnexamined.
  uint32_t SequenceNumber() override { return 1; }
};

// A rule can end up asking about another command, or throw, in the middle of a query. The reasons
// are kept per nesting level, and both situations must bring the level back to where it was.
TEST_F(Commands, NestedQueriesAndThrowingRulesLeaveTheReasonsInOrder) {
  Target(TableDoc());
  TScriptedClipboard clipboard;
  SetClipboardBackend(&clipboard);
  // The paste rule reads the clipboard, and the clipboard asks about Undo, which is refused: the
  // outer verdict keeps its own reason.
  clipboard.OnFormats = [] {
    // Undo is refused here because the document has no history. That inner reason must not show up
    // as the reason of the paste query that is still running.
    EXPECT_FALSE(IsCommandEnabled(3840));
    return std::vector<std::string>{kMimeText};
  };
  EXPECT_TRUE(IsCommandEnabled(3360));
  EXPECT_EQ(DisabledReason(), 0);
  EXPECT_EQ(DisableReasonLevel(), 0);
  // A rule that throws leaves the level at 0 and the clipboard closed.
  CommandStateFlags() |= kCmdClipboardUnexamined;
  clipboard.OnFormats = []() -> std::vector<std::string> { throw std::runtime_error("clipboard"); };
  // The exception has to reach the caller, but the level and the open clipboard must be unwound on
  // the way. Otherwise later queries would nest one level too deep and find the clipboard held.
  EXPECT_THROW(IsCommandEnabled(3360), std::runtime_error);
  EXPECT_EQ(DisableReasonLevel(), 0);
  EXPECT_FALSE(TClipboardManager::Instance().IsOpen);
  clipboard.OnFormats = [] { return std::vector<std::string>{}; };
  // The flag is not set again before this query. It must not repeat the enabled verdict of the
  // first examination: the format list is now empty, which gives reason 9.
  const TVerdict v = Ask(3360);
  EXPECT_FALSE(v.enabled);
  EXPECT_EQ(v.reason, 9);
}

// Overrides stack up on top of the active document without changing it. Pops have to uncover the
// earlier targets in reverse order.
TEST_F(Commands, TheCommandTargetStack) {
  auto a = TableDoc(), b = TableDoc();
  Open(a.get());
  SetActiveDoc(a.get());
  EXPECT_EQ(ActiveDocument(), a.get());
  // Only the first document was opened; one that is not on the open list can still be the command
  // target.
  PushActiveDocument(b.get());
  EXPECT_EQ(ActiveDocument(), b.get());
  PushActiveDocument(nullptr);
  EXPECT_EQ(ActiveDocument(), a.get());  // no override: the active document
  PopActiveDocument();
  EXPECT_EQ(ActiveDocument(), b.get());
  PopActiveDocument();
  EXPECT_EQ(ActiveDocument(), a.get());
  // A pop without a push changes nothing.
  PopActiveDocument();
  EXPECT_EQ(ActiveDocument(), a.get());
  // The surplus pop must leave the depth at 0. A negative depth would swallow the next push and
  // the new target would not count.
  EXPECT_EQ(CommandTargetDepth(), 0);
  SetActiveDoc(nullptr);
}

// A row of the two big rule tables: a state to set up, the command to ask about and the expected
// answer.
struct TFixtureCase {
  const char* name;
  std::function<void(TDoc*)> setUp;  // nullptr document: no target
  // When false, EnablingRules still builds the document and hands it to setUp, but does not push
  // it, so the rules find no target. The test over RulesDoc pushes its document in any case and
  // does not read this field.
  bool withDoc;
  TCommandId id;
  bool enabled;
  int reason;
};

// Mostly one rule per row, each on a fresh TableDoc. Pairs of rows differ in one condition, so
// that an unrelated refusal cannot pass for the expected one.
TEST_F(Commands, EnablingRules) {
  // Paragraph 2 consists of the row-end mark alone, so there is a selection but nothing in it that
  // could be copied: reason 8 instead of the 7 for no selection.
  auto selectRowEnd = [](TDoc* d) { d->SelectRange(2, 0, 2, 1, 0); };
  auto selectOnePar = [](TDoc* d) { d->SelectRange(3, 0, 3, 5, 0); };
  // The rules only count the selected objects.
  auto pictureSelected = [](TDoc* d) { d->SelectedObjects->Add(d); };
  // Selects the picture as the content of paragraph 6. This is needed where the rule looks into
  // the picture; the lambda above only makes the number of selected objects differ from 0.
  auto selectPicture = [](TDoc* d) { d->SelectRange(6, 0, 6, 1, 0); };
  auto fullScreen = [](TDoc*) {
    FullScreenMode() = true;
    // 0xFF & ~4 is 0xFB, so one element is switched off for the full screen. It is the ruler: 6060
    // is refused with 25, while the status bar's 6140 stays enabled.
    ViewOptions.FS_GUI = 0xFF & ~4;
  };
  auto nothing = [](TDoc*) {};
  // The colour rows turn on the picture's three colours: reducing to 16 or 4 would take nothing
  // away and is refused, reducing to 2 is allowed. Rows with enabled false and reason 0 are
  // refusals that give no explanation.
  const TFixtureCase cases[] = {
      {"no document: new", nothing, false, 100, true, 0},
      {"no document: save", nothing, false, 180, false, 0},
      {"no document: find", nothing, false, 3640, false, 0},
      {"no document: clip", nothing, false, 5205, false, 72},
      {"no document: exit", nothing, false, 360, true, 0},
      {"row-end marks: copy", selectRowEnd, true, 3340, false, 8},
      {"one paragraph: copy", selectOnePar, true, 3340, true, 0},
      {"nothing selected: copy", nothing, true, 3340, false, 7},
      {"picture: copy", pictureSelected, true, 3340, true, 0},
      {"picture: uppercase", pictureSelected, true, 3980, false, 104},
      {"join in one paragraph", selectOnePar, true, 3920, false, 12},
      {"empty clipboard: paste", nothing, true, 3360, false, 9},
      {"undo without history", nothing, true, 3840, false, 5},
      {"save unmodified", nothing, true, 180, false, 1},
      {"text width in wrap view", [](TDoc* d) { d->ViewKind = 2; }, true, 6171, false, 26},
      {"text width in draft", [](TDoc* d) { d->ViewKind = 1; }, true, 6171, true, 0},
      {"page width in draft", [](TDoc* d) { d->ViewKind = 1; }, true, 6170, false, 3},
      {"two pages in draft", [](TDoc* d) { d->ViewKind = 1; }, true, 6173, false, 3},
      {"ruler in full screen", fullScreen, true, 6060, false, 25},
      {"status bar in full screen", fullScreen, true, 6140, true, 0},
      {"side by side, one document", [this](TDoc* d) { Open(d); }, true, 90400, false, 27},
      {"side by side, none", nothing, false, 90400, false, 0},
      {"paste font format, nothing copied", nothing, true, 12040, false, 19},
      {"paste font format, brush on", [](TDoc*) { MouseToolMode() = 2; FontFormatCopied() = true; }, true, 12040,
       false, 21},
      {"16 colours of a three-colour picture", selectPicture, true, 15053, false, 85},
      {"4 colours of a three-colour picture", selectPicture, true, 15051, false, 85},
      {"2 colours of a three-colour picture", selectPicture, true, 15050, true, 0},
      {"no picture: 2 colours", selectOnePar, true, 15050, false, 83},
      {"close split when not split", nothing, true, 8127, false, 102},
      {"close spotlight when off", nothing, true, 8122, false, 100},
      {"header commands outside headers", nothing, true, 7340, false, 89},
      {"insert table in a table", [](TDoc* d) { d->SetCaret(0, 0, 0, -1); }, true, 15900, false, 13},
      {"insert rows outside tables", selectOnePar, true, 15910, false, 82},
      {"format palette empty", nothing, false, 15810, false, 70},
  };
  for (const TFixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each row the reset globals of a test of its own. Before the first row this repeats the
    // framework's call, which is harmless because nothing was changed in between.
    SetUp();
    // The previous row's document is destroyed only now, after TearDown has taken it off the
    // target stack and the open list.
    docs_.clear();
    auto doc = TableDoc();
    TDoc* d = doc.get();
    docs_.push_back(std::move(doc));
    // The document belongs to docs_ either way; leaving out the push is what makes a "no document"
    // row.
    if (c.withDoc) PushActiveDocument(d);
    c.setUp(d);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
    // Some rows put the document itself into its own list of selected objects as a mere
    // placeholder. It is taken out again before the cleanup, where something might treat the entry
    // as a shape.
    d->SelectedObjects->Clear();
    TearDown();
    // TearDown unregisters the documents but keeps the pointers. Without this the next row's
    // TearDown would go through a document that docs_.clear() has already destroyed.
    open_.clear();
  }
}

// Two sections. Paragraphs: 0 a link that shows its own text, 1 a link that shows its address,
// 2-3 list 0 (numbers at the largest size), 4 list 1 (numbers at the smallest size), 5 a picture
// in line. Styles: 1 is used, 2 is not.
std::unique_ptr<TDoc> RulesDoc() {
  // The {section} at the end of paragraph 3 closes section 0, so paragraphs 4 and 5 form section
  // 1, the last one. The sizes 144 and 8 in the list levels are the upper and lower limits the
  // grow and shrink rules are tried against.
  return BuildDoc(R"doc(section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1
section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=1
list 0 single=0 id=0
level 0 text="\x00." char{Size=144}
list 1 single=0 id=1
level 0 text="\x00." char{Size=8}
style 0 "Normal" id=0 base=-1 next=0
style 1 "Quote" id=-1 base=0 next=1
style 2 "Unused" id=-1 base=0 next=2
par 0 format{Style=1} "see "{field< #0 kind 0 type 88 "HYPERLINK \"http://a.com\""}"a"{field> #0 kind 0 type 88}{containerbreak}
par 1 {field< #1 kind 0 type 88 "HYPERLINK \"http://b.com\""}"http://b.com"{field> #1 kind 0 type 88}{containerbreak}
par 2 format{List=#0 ListLevel=0} "one"{containerbreak}
par 3 format{List=#0 ListLevel=0} "two"{section}
par 4 format{List=#1 ListLevel=0} "three"{containerbreak}
par 5 {shape png 40x20}{containerbreak}
)doc",
                  true);
}

// Gives the document's own shape, not a copy, so changes to its Props are seen by the rules;
// nullptr when the selection holds none. The pointer is read before the borrowed list goes back,
// as the list may not be used after ReleaseList.
TShape* SelectedPicture(TDoc* d) {
  TList* list = AcquireList();
  d->CollectSelectedObjects(list, nullptr, 1);
  TShape* shape = list->Count ? list->Get<TShape>(0) : nullptr;
  ReleaseList(list);
  return shape;
}

// The lambdas below are factories: each returns the function that sets up one row. They capture
// their arguments by value because the rows run later, in the loop.
TEST_F(Commands, RulesOfLinksPanelsListSizesPicturesAndSections) {
  // Rows change options such as the browse object and the saved searches. TearDown does not
  // restore these, so the loop writes this copy back after each row.
  const TGeneralOptions general = GeneralOptions;
  auto caret = [](int32_t par) { return [par](TDoc* d) { d->SetCaret(par, 1, 0, -1); }; };
  auto select = [](int32_t from, int32_t fromOffset, int32_t to, int32_t toOffset) {
    return [=](TDoc* d) { d->SelectRange(from, fromOffset, to, toOffset, 0); };
  };
  // The map shown over made-up headings of the rules document: the first at the shallowest
  // selected level (1-9), the second at the deepest, the others unselected at the top level.
  std::unique_ptr<TDocMap> shownMap;
  // The map is held outside the lambda and captured by reference, since it has to outlive the
  // set-up call and still exist when the rule is asked.
  auto map = [&shownMap](int32_t levels, int32_t headings, int32_t top, int32_t deepest) {
    return [=, &shownMap](TDoc* d) {
      // Counts from 0: a value of 3 shows levels 1 to 4, as the row names say.
      ViewOptions.DocMapLvls = levels;
      auto items = std::make_unique<TDocMapItems>();
      for (int32_t i = 0; i < headings; ++i) {
        auto item = std::make_unique<TDocMapItem>();
        item->ParIndex = i;
        item->Par = d->Par(i);
        const bool first = i == 0 && top > 0, second = i == 1 && deepest > 0;
        // The arguments count levels from 1, with 0 for "none selected", while the items count
        // from 0. For map(2, 5, 1, 3) the first heading gets level 0 and the second level 2, which
        // is the deepest the map shows, so demoting is refused with 59; with 2 as the last
        // argument it gets level 1 and may still move down.
        item->Level = first ? top - 1 : second ? deepest - 1 : 0;
        item->SetSelected(first || second);
        items->Items.push_back(std::move(item));
      }
      d->MapItems = std::move(items);
      // The made-up headings have to count as current. The document has no headings of its own, so
      // a rebuilt outline would not contain them.
      d->OutlineChanged = 0;
      shownMap = std::make_unique<TDocMap>(nullptr);
      shownMap->Doc = d;
      shownMap->Items = d->MapItems.get();
      // Rows holds indexes into the items; here each heading has its own row, as in a map with
      // nothing folded.
      for (int32_t i = 0; i < headings; ++i) shownMap->Rows.push_back(i);
    };
  };
  // Sets the highlighted list, with -1 for none, and then the caret or selection. Highlighting
  // list 0 with the caret in paragraph 2 means the paragraph's own list, which is refused with 69;
  // with the caret in paragraph 4, which is in list 1, the same command is enabled.
  auto listPanel = [](int32_t list, std::function<void(TDoc*)> then) {
    return [=](TDoc* d) {
      CommandNeighbours().ListsPanelExists = true;
      FormatNeighbours().HighlightedList = list >= 0 ? d->ListOfLists->Get<TAutoList>(list) : nullptr;
      then(d);
    };
  };
  auto style = [](int32_t index) { return [=](TDoc*) { FormatNeighbours().HighlightedStyle = index; }; };
  auto section = [](int32_t index) { return [=](TDoc* d) { d->SectionPanelSection = index; }; };
  // Wrap type 0 is a picture in line, 2 and 4 are floating ones. With ownPoints false the polygon
  // is left alone, which for type 4 stands for the default wrap points and leaves nothing to
  // reset.
  auto picture = [](uint8_t wrap, bool ownPoints) {
    return [=](TDoc* d) {
      d->SelectRange(5, 0, 5, 1, 0);
      TShape* shape = SelectedPicture(d);
      // An ASSERT inside a lambda leaves just the lambda. The row would go on to ask its question
      // and fail there as well.
      ASSERT_NE(shape, nullptr);
      shape->Props.WrapType = wrap;
      if (ownPoints) shape->Props.WrapPolygon = {{0, 0}, {21600, 0}, {0, 21600}};
    };
  };
  auto docBar = [](uint8_t position, uint8_t rows) {
    return [=](TDoc*) {
      ViewOptions.Flags &= ~0x100u;  // shown for one document too
      ViewOptions.DocBar[0] = 1;
      ViewOptions.DocBar[1] = position;
      ViewOptions.DocBar[2] = rows;
    };
  };
  // View 1 is the draft and 0 the print layout; object 4 is pages and 0 finds. Pages can only be
  // browsed where the view has pages, finds in the draft too.
  auto browse = [](uint8_t view, int32_t object) {
    return [=](TDoc* d) {
      d->ViewKind = view;
      GeneralOptions.NavObjType = object;
    };
  };
  // Limits are tried from both sides: numbers at size 144 may shrink but not grow, those at size 8
  // the reverse, and the first and last section can each merge in one direction only.
  const TFixtureCase cases[] = {
      {"link showing its text", select(0, 4, 0, 5), true, 4561, true, 0},
      {"link showing its address", select(1, 0, 1, 5), true, 4561, false, 31},
      {"browse pages in draft", browse(1, 4), true, 4226, false, 0},
      {"browse pages in print layout", browse(0, 4), true, 4225, true, 0},
      {"browse finds in draft", browse(1, 0), true, 4225, true, 0},
      {"no saved searches", [](TDoc*) { SavedSearches().clear(); }, true, 3679, false, 0},
      {"saved searches", [](TDoc*) { SavedSearches() = {TSavedSearch{u"x"}}; }, true, 3679, true, 0},
      {"a damaged saved-search setting",
       [](TDoc*) {
         // With no list in memory the rule has to go to the setting. The text "x" yields no
         // searches, so the command is refused just as with an empty list.
         ForgetSavedSearches();
         GeneralOptions.SavedSearches = "x";
       },
       true, 3679, false, 0},
      {"map of level 1 without headings", map(0, 0, 0, 0), true, 6570, false, 55},
      {"map of levels 1-2 without headings", map(1, 0, 0, 0), true, 6580, false, 56},
      {"map of levels 1-4 without headings", map(3, 0, 0, 0), true, 6583, false, 57},
      {"promote a level-1 heading", map(3, 5, 1, 2), true, 6582, false, 58},
      {"promote level-2 headings", map(3, 5, 2, 2), true, 6582, true, 0},
      {"demote the deepest level shown", map(2, 5, 1, 3), true, 6583, false, 59},
      {"demote above the deepest level", map(2, 5, 1, 2), true, 6583, true, 0},
      {"no list highlighted", listPanel(-1, caret(2)), true, 9330, false, 67},
      {"include in its own list", listPanel(0, caret(2)), true, 9331, false, 69},
      {"include in another list", listPanel(0, caret(4)), true, 9331, true, 0},
      {"new list of the whole list", listPanel(0, select(2, 0, 3, 2)), true, 9333, false, 68},
      {"new list of part of it", listPanel(0, select(2, 0, 2, 2)), true, 9333, true, 0},
      {"no style highlighted", style(-1), true, 9601, false, 0},
      {"delete the default style", style(0), true, 9610, false, 66},
      {"delete another style", style(1), true, 9610, true, 0},
      {"select an unused style", style(2), true, 9620, false, 65},
      {"select a used style", style(1), true, 9620, true, 0},
      {"shrink the largest numbers", caret(2), true, 9372, true, 0},
      {"grow the largest bullets", caret(2), true, 9371, false, 36},
      {"grow the largest numbers", caret(2), true, 9373, false, 37},
      {"shrink the smallest bullets", caret(4), true, 9370, false, 34},
      {"shrink the smallest numbers", caret(4), true, 9372, false, 35},
      {"grow the smallest numbers", caret(4), true, 9373, true, 0},
      {"bring forward a picture in line", picture(0, false), true, 15090, false, 84},
      {"fix an in-line picture on the page", picture(0, false), true, 15096, false, 84},
      {"bring forward a floating picture", picture(2, false), true, 15090, true, 0},
      {"reset default wrap points", picture(4, false), true, 15089, false, 106},
      {"reset own wrap points", picture(4, true), true, 15089, true, 0},
      {"edit the wrap points of one picture", picture(0, false), true, 15088, true, 0},
      {"merge without a highlighted section", section(-1), true, 15662, false, 62},
      {"merge the first with the previous", section(0), true, 15662, false, 63},
      {"merge the first with the next", section(0), true, 15663, true, 0},
      {"merge the last with the next", section(1), true, 15663, false, 64},
      {"merge the last with the previous", section(1), true, 15662, true, 0},
      {"delete a section", section(1), true, 15664, true, 0},
      {"centred buttons in one row at the top", docBar(1, 1), true, 6134, true, 0},
      {"centred buttons in two rows", docBar(2, 2), true, 6134, false, 0},
      {"centred buttons at the left", docBar(3, 1), true, 6134, false, 0},
  };
  for (const TFixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The highlighted list points into the previous row's document, so it is let go before
    // docs_.clear() destroys that document.
    ResetFormatNeighbours();
    docs_.clear();
    TDoc* d = Target(RulesDoc());
    c.setUp(d);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
    // The text is asked for without naming a command: it describes the latest refusal and has to
    // be read before another query. For this reason it must contain the name of the highlighted
    // style.
    if (c.reason == 65) {
      EXPECT_NE(WideToUtf8(GetDisabledReasonText()).find("\"Unused\""), std::string::npos);
    }
    TearDown();
    // After TearDown, so that the next row starts from the original options whatever this one or
    // the cleanup did to them.
    GeneralOptions = general;
  }
  ResetFormatNeighbours();
  // With one section there is nothing to merge or delete.
  Target(TableDoc())->SectionPanelSection = 0;
  EXPECT_EQ(Ask(15664).reason, 61);
}

// Opening is enabled as soon as the selection touches a link. Editing needs exactly one, so no
// link and two links are refused with the same reason 30.
TEST_F(Commands, HyperlinkRulesReadTheLinksAtTheCaretOrInTheSelection) {
  TDoc* doc = Target(BuildPars({R"("see "{field< #0 kind 0 type 88 "HYPERLINK \"http://a.com\""}"a"{field> #0 kind 0 type 88}" and "{field< #1 kind 0 type 88 "HYPERLINK \"http://b.com\""}"b"{field> #1 kind 0 type 88})"}, true));
  struct Case {
    int32_t start, end;
    bool open, edit;
    int editReason;
  } cases[] = {{0, 2, false, false, 30}, {0, 0, false, false, 30}, {4, 6, true, true, 0}, {0, 20, true, false, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start * 100 + c.end);
    // Equal ends stand for a caret. A selection's end is cut to ParLength(0) - 1, which lets the
    // table name 20 for "up to the end" without knowing the exact length.
    if (c.start == c.end)
      doc->SetCaret(0, c.start, 0, -1);
    else
      doc->SelectRange(0, c.start, 0, std::min(c.end, doc->ParLength(0) - 1), 0);
    EXPECT_EQ(IsCommandEnabled(4545), c.open);
    const TVerdict v = Ask(4541);
    EXPECT_EQ(v.enabled, c.edit);
    EXPECT_EQ(v.reason, c.editReason);
  }
  // No note selected.
  EXPECT_EQ(Ask(5063).reason, 77);
  EXPECT_EQ(Ask(5064).reason, 78);
  EXPECT_EQ(Ask(5062).reason, 79);
  EXPECT_EQ(Ask(4640).reason, 94);
  EXPECT_EQ(Ask(5332).reason, 95);
  // Back and Forward while the link history leads that way (-1: enabled).
  ASSERT_EQ(doc->FieldList->Count, 2);
  // The history is filled by hand with the document's two fields. Index -1 is the place before the
  // first entry and 1 the last entry, so Back fails at -1 and Forward at 1, both with reason 28.
  doc->LinkHistory = {doc->FieldList->Get<TField>(0), doc->FieldList->Get<TField>(1)};
  const struct {
    int32_t index;
    int back, forward;
  } places[] = {{-1, 28, -1}, {0, -1, -1}, {1, -1, 28}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.index);
    doc->LinkHistoryIndex = p.index;
    for (const auto& [id, reason] : {std::pair{4546, p.back}, std::pair{4547, p.forward}}) {
      const TVerdict v = Ask(id);
      EXPECT_EQ(v.enabled, reason < 0) << id;
      // In the table -1 means enabled; max turns it into the 0 that Ask reports for an enabled
      // command.
      EXPECT_EQ(v.reason, std::max(reason, 0)) << id;
    }
  }
  doc->LinkHistory.clear();
  doc->LinkHistoryIndex = -1;
}

// Fit modes 1 and 2 refuse the bar even for pages twice as wide as the window, and mode 3 offers
// it even with extent 0. In mode 0 the extent decides and must exceed the window: window + 100 is
// enough, exactly the window width is not.
TEST_F(Commands, TheHorizontalScrollBarIsOfferedWhenThePagesCanBeWiderThanTheWindow) {
  TDoc* doc = Target(TableDoc());
  ASSERT_NE(doc->Form, nullptr);
  // The widths in the table are derived from the real client width, so the test does not depend on
  // how large the window happens to be.
  const int32_t window = doc->Form->ClientWidth();
  const struct {
    uint8_t fit;
    int32_t extent;
    bool enabled;
  } cases[] = {{1, window * 2, false}, {2, window * 2, false}, {3, 0, true}, {0, window + 100, true}, {0, window, false}};
  for (const auto& c : cases) {
    doc->FitMode = c.fit;
    doc->ExtentX = c.extent;
    EXPECT_EQ(IsCommandEnabled(6080), c.enabled) << int(c.fit) << " " << c.extent;
  }
  doc->FitMode = 0;
}

// First a document without locked text, then one whose "cd" is enclosed in a field of kind 6,
// which is what marks a locked range here.
TEST_F(Commands, LockedSelections) {
  Target(TableDoc());
  EXPECT_EQ(Ask(5351).reason, 96);
  EXPECT_EQ(Ask(5350).reason, 7);
  EXPECT_EQ(GetCommandState(5350), 0);
  PopActiveDocument();
  TDoc* doc = Target(BuildPars({R"("ab"{field< #0 kind 6}"cd"{field> #0 kind 6}"ef")"}, true));
  EXPECT_EQ(GetCommandState(5350), 1);
  EXPECT_TRUE(IsCommandEnabled(5350));
  TTextRange locked;
  // The exact range comes from the field itself, because the offsets of its marks should not be
  // counted by hand. Selecting this range gives 98 for 5351, while selecting the "a" outside it is
  // allowed.
  ASSERT_TRUE(doc->CopyFieldRange(doc->FieldList->Get<TField>(0), locked));
  doc->SelectRange(locked.Start.Pos.Par, locked.Start.Pos.Offset, locked.End.Pos.Par, locked.End.Pos.Offset, 0);
  EXPECT_EQ(Ask(5351).reason, 98);
  doc->SelectRange(0, 0, 0, 1, 0);
  EXPECT_TRUE(IsCommandEnabled(5351));
  EXPECT_EQ(Ask(5352).reason, 97);  // no fragment chosen in the Control Board
}

TEST_F(Commands, ListLevelCommandsNeedAListItemThatCanMove) {
  // Paragraphs 0 and 1 stand at levels 0 and 8, the two ends of a list's nine levels: the first
  // cannot move up (38), the other cannot move down (39). Level 1 has bullet style 23 and is used
  // by paragraph 3, paragraph 2 is in no list.
  TDoc* doc = Target(BuildDoc("list 0 single=0 id=0\n"
                              "level 0 text=\"\\x00.\"\n"
                              "par 0 format{List=#0 ListLevel=0} \"top\"{containerbreak}\n"
                              "par 1 format{List=#0 ListLevel=8} \"deepest\"{containerbreak}\n"
                              "level 1 style=23 text=\"\\x00\"\n"
                              "par 2 \"plain\"{containerbreak}\n"
                              "par 3 format{List=#0 ListLevel=1} \"bullet\"{containerbreak}\n",
                              true));
  struct Case {
    int32_t par;
    TCommandId id;
    bool enabled;
    int reason;
  } cases[] = {{0, 9340, false, 38}, {0, 9341, true, 0},  {1, 9340, true, 0},   {1, 9341, false, 39},
               {2, 9340, false, 0},  {0, 9380, true, 0},  {2, 9380, false, 88}, {2, 9564, false, 88},
               {3, 9530, true, 0},   {0, 9530, false, 87}, {3, 9532, false, 41}};
  for (const Case& c : cases) {
    // Paragraph and id in one number: 39532 in a failure message would be ambiguous, but 3 *
    // 100000 + 9532 = 309532 reads as paragraph 3, id 9532.
    SCOPED_TRACE(c.par * 100000 + c.id);
    doc->SetCaret(c.par, 1, 0, -1);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
  }
  // Bullets, numbering and the outline list as checked states.
  doc->SetCaret(3, 1, 0, -1);
  EXPECT_EQ(GetCommandState(9320), 1);
  EXPECT_EQ(GetCommandState(9321), 0);
  EXPECT_EQ(GetCommandState(9322), 1);
  doc->SetCaret(0, 1, 0, -1);
  EXPECT_EQ(GetCommandState(9320), 0);
  EXPECT_EQ(GetCommandState(9321), 1);
  doc->SetCaret(2, 1, 0, -1);
  EXPECT_EQ(GetCommandState(9321), 0);
  // Items of two levels: neither bullets nor numbering is the whole truth.
  doc->SelectRange(0, 0, 1, 2, 0);
  EXPECT_EQ(GetCommandState(9320), 2);
  EXPECT_EQ(GetCommandState(9321), 2);
}

// What counts is the level the paragraph would move to, not the one it has. Paragraph 0 may go to
// level 1 because a style gives that level; paragraph 1 would need level 2, which no style gives,
// and is refused with 40.
TEST_F(Commands, StyleControlledListsKeepTheirLevelsAndTheirNumbering) {
  // List 0 is given by a style at levels 0 and 1 only; list 1 by no style.
  TDoc* doc = Target(BuildDoc("list 0 single=0 id=0\n"
                              "level 0 text=\"\\x00.\"\n"
                              "list 1 single=0 id=1\n"
                              "level 0 text=\"\\x00.\"\n"
                              "style 0 \"Normal\" id=0 base=-1 next=0\n"
                              "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#0 ListLevel=0}\n"
                              "style 2 \"Listed 2\" id=-1 base=0 next=2 par{List=#0 ListLevel=1}\n"
                              "par 0 format{Style=1 List=#0 ListLevel=0} \"one\"{containerbreak}\n"
                              "par 1 format{Style=2 List=#0 ListLevel=1} \"two\"{containerbreak}\n"
                              "par 2 format{List=#1 ListLevel=0} \"free\"{containerbreak}\n"
                              "par 3 format{List=#1 ListLevel=1} \"free two\"{containerbreak}\n",
                              true));
  const struct {
    int32_t par;
    TCommandId id;
    bool enabled;
    int reason;
  } cases[] = {
      {0, 9341, true, 0},   // level 1 has its style
      {1, 9341, false, 40}, {1, 9343, false, 40},  // no style gives level 2
      {1, 9340, true, 0},   {1, 9342, true, 0},
      {0, 9350, false, 42}, {1, 9351, false, 42},  // the styles own the numbering
      {3, 9341, true, 0},   {3, 9350, true, 0},    // a list of no style moves and restarts freely
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.par * 100000 + c.id);
    doc->SetCaret(c.par, 1, 0, -1);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
  }
}

// The command looks for a page-reference field (type 37) nested in the contents field (type 13).
// The second document's table has only text inside and is refused with 54.
TEST_F(Commands, PageNumbersOnlyNeedPageReferencesInTheTableOfContents) {
  // One table of contents with a page reference, and one of the same document without any.
  const struct {
    const char* toc;
    bool enabled;
    int reason;
  } cases[] = {
      {R"({field< #0 kind 0 type 13 "TOC \\o"}"Intro "{field< #1 kind 0 type 37 "PAGEREF _Toc1"}"1"{field> #1 kind 0 type 37}{field> #0 kind 0 type 13})",
       true, 0},
      {R"({field< #0 kind 0 type 13 "TOC \\o \\n"}"Intro"{field> #0 kind 0 type 13})", false, 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toc);
    Target(BuildPars({c.toc, R"("body")"}, true));
    const TVerdict v = Ask(4630);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
    EXPECT_TRUE(IsCommandEnabled(4640));  // the rest of the table's commands do not care
    // Each case pushes its own document, so the pop keeps the stack from growing. The document
    // itself stays alive in docs_.
    PopActiveDocument();
  }
}

TEST_F(Commands, ShowMoreSelectionsOnlyWhileASelectedItemIsOutOfSight) {
  std::string text;
  // 150 lines are far more than a window 500 high can show, so there is room for selections out of
  // sight.
  for (int i = 0; i < 150; ++i) text += "par " + std::to_string(i) + " \"line\"{containerbreak}\n";
  TDoc* doc = Target(BuildDoc(text, true));
  ASSERT_NE(doc->Form, nullptr);
  // Fixed bounds make "in sight" independent of the default window size. The controls are arranged
  // by hand so that the text area follows the new bounds before anything is measured.
  doc->Form->SetBounds(0, 0, 800, 500);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->ScrollY = 0;
  EXPECT_EQ(Ask(8050).reason, 7);  // nothing selected
  doc->SelectRange(1, 0, 1, 4, 0);
  EXPECT_EQ(Ask(8050).reason, 10);  // in sight already
  // A second range far below the window.
  TTextRange far = TextRange(140, 0, 140, 4);
  // Adds a separate range and keeps the first, so one item is in sight and one is not; a single
  // hidden item is enough to enable the command.
  doc->Selection->AddRangeRec(far);
  EXPECT_TRUE(IsCommandEnabled(8050));
  ExecuteCommand(8050);  // brings the hidden one into sight
  EXPECT_GT(doc->ScrollY, 0);
  EXPECT_TRUE(doc->IsRangeVisible(far));
}

TEST_F(Commands, ShowMoreSelectionsTakesTheNearestItemBelowTheWindowAndSelectedShapes) {
  std::string text;
  for (int i = 0; i < 150; ++i) {
    const std::string shape = i == 120 ? "{field< #0 kind 7 shape png 40x20 wrap=2 z=0}{field> #0 kind 7}" : "";
    text += "par " + std::to_string(i) + " " + shape + "\"line\"{containerbreak}\n";
  }
  TDoc* doc = Target(BuildDoc(text, true));
  ASSERT_NE(doc->Form, nullptr);
  doc->Form->SetBounds(0, 0, 800, 500);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  // One range in sight, one far below and one nearer, selected in that order: the nearer first.
  doc->ScrollY = 0;
  doc->SelectRange(1, 0, 1, 4, 0);
  const TTextRange far = TextRange(140, 0, 140, 4), near = TextRange(70, 0, 70, 4);
  doc->Selection->AddRangeRec(far);
  // Added last but lying at paragraph 70, before the range at 140. If the command took the items
  // in the order of selection, it would scroll to the far one.
  doc->Selection->AddRangeRec(near);
  ExecuteCommand(8050);
  EXPECT_TRUE(doc->IsRangeVisible(near));
  EXPECT_FALSE(doc->IsRangeVisible(far));
  // A floating shape alone: out of sight it may be shown, and showing it brings it into sight.
  doc->Selection->Reset();
  // The ranges are dropped and the caret goes back to the top, so the shape anchored in paragraph
  // 120 is the only selected item left.
  doc->SetCaret(0, 0, 0, -1);
  doc->ScrollY = 0;
  ASSERT_EQ(doc->Graphics->Count, 1);
  doc->SelectedObjects->Clear();
  doc->SelectedObjects->Add(doc->Graphics->Get<TShape>(0));
  EXPECT_TRUE(IsCommandEnabled(8050));
  ExecuteCommand(8050);
  EXPECT_GT(doc->ScrollY, 0);
  EXPECT_TRUE(doc->AllSelectedItemsVisible());
  // Once the shape is in sight there is nothing more to show, and the refusal has the same reason
  // 10 as for text.
  EXPECT_EQ(Ask(8050).reason, 10);
  doc->SelectedObjects->Clear();
  // A range in sight that runs on below the window: most of a window further down.
  doc->SelectRange(5, 0, 100, 2, 0);
  // Set after the selection was made, so that the distance scrolled is measured from exactly 0.
  doc->ScrollY = 0;
  doc->ScrollToNextSelectedItem();
  // 90 % of the text area, the scroll bars left out.
  EXPECT_EQ(doc->ScrollY, PercentOf(doc->GetViewRect().Height(), 90));
  // One whose start lies above the window: back up to its start.
  doc->SelectRange(5, 0, 25, 2, 0);
  doc->ScrollY = 400;
  // Preconditions of the last case: at this scroll position the end of the range is visible and
  // its start is not. Without them the final check could pass without any scrolling.
  ASSERT_TRUE(doc->IsRangeVisible(TextRange(25, 0, 25, 1)));
  ASSERT_FALSE(doc->IsRangeVisible(TextRange(5, 0, 5, 1)));
  doc->ScrollToNextSelectedItem();
  EXPECT_TRUE(doc->IsRangeVisible(TextRange(5, 0, 5, 1)));
}

TEST_F(Commands, CollapseAndExpandNeedHeadingsInTheOtherState) {
  TDoc* doc = Target(BuildDoc("par 0 format{OutlineLevel=0 Collapsed=1} \"Folded\"{containerbreak}\n"
                              "par 1 \"body\"{containerbreak}\n"
                              "par 2 format{OutlineLevel=0} \"Open\"{containerbreak}\n"
                              "par 3 \"body\"{containerbreak}\n"
                              "par 4 format{OutlineLevel=0} \"Empty\"{containerbreak}\n"
                              "par 5 format{OutlineLevel=0} \"Last\"{containerbreak}\n",
                              true));
  // The document holds an open heading and a folded one, each with text below it, so both of these
  // commands have something to act on.
  EXPECT_TRUE(IsCommandEnabled(5812));
  EXPECT_TRUE(IsCommandEnabled(5813));
  // Paragraph 2 is open and can only collapse, paragraph 0 is folded and can only expand.
  // Paragraph 4 is followed directly by another heading, so it has nothing to fold, and paragraph
  // 3 is no heading.
  const struct {
    int32_t par;
    bool collapse, expand;
  } cases[] = {{2, true, false}, {0, false, true}, {4, false, false}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.par);
    doc->SetCaret(c.par, 1, 0, -1);
    EXPECT_EQ(IsCommandEnabled(5810), c.collapse);
    EXPECT_EQ(IsCommandEnabled(5811), c.expand);
  }
}

// The verdict and reason of a command for selections from one paragraph's start to the next
// paragraph's first character (the same paragraph: the caret there).
struct TSelectionCase {
  int32_t startPar, endPar;
  TCommandId id;
  bool enabled;
  int reason;
};
void ExpectSelectionVerdicts(TDoc& doc, std::initializer_list<TSelectionCase> cases) {
  for (const TSelectionCase& c : cases) {
    // Both paragraphs and the id in one number: start 0, end 2 and id 16155 give 216155; start and
    // end 6 give 6616155.
    SCOPED_TRACE(c.startPar * 1000000 + c.endPar * 100000 + c.id);
    // Ranges of the previous case would otherwise still be there when only the caret is set.
    doc.Selection->Reset();
    if (c.startPar == c.endPar)
      doc.SetCaret(c.startPar, 0, 0, -1);
    else
      doc.SelectRange(c.startPar, 0, c.endPar, 1, 0);
    const TVerdict v = Ask(c.id);
    EXPECT_EQ(v.enabled, c.enabled);
    EXPECT_EQ(v.reason, c.reason);
  }
}

TEST_F(Commands, TableRowCommandsReadTheRowsOfTheSelection) {
  TDoc* one = Target(TableDoc());
  one->SetCaret(0, 0, 0, -1);
  // The table has a single row, which 16113 refuses with 49; in the three-row table below the same
  // caret position is accepted.
  EXPECT_EQ(Ask(16113).reason, 49);
  PopActiveDocument();
  TDoc* doc = Target(BuildPars({R"("r1"{cell})", R"({row})", R"("r2"{cell})", R"({row})", R"("r3"{cell})", R"({row})",
                                R"("after")"},
                               true));
  // Paragraphs 0, 2 and 4 are the cells and 1, 3 and 5 the row ends. For 16190 the selection has
  // to take in the first row: row 2 alone gives 90, rows 1 and 2 together are fine. 16155 wants
  // more than one row (48), and outside a table it gives 82.
  ExpectSelectionVerdicts(*doc, {{0, 0, 16113, true, 0}, {0, 0, 16190, true, 0}, {2, 2, 16190, false, 90},
                                 {0, 2, 16190, true, 0}, {0, 0, 16155, false, 48}, {0, 2, 16155, true, 0},
                                 {6, 6, 16155, false, 82}});
}

// Distribute columns evenly needs a second column in the selection and cells that keep their
// columns, Merge cells several cells of a block; Sort refuses a selection that holds a folded heading.
TEST_F(Commands, DistributeColumnsAndSortReadTheirSelection) {
  TDoc* doc = Target(BuildPars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("c"{cell})", R"("d"{cell})", R"({row})",
                                R"("after")"},
                               true));
  // Selecting from paragraph 0 to 3 runs from cell "a" to the cell "c" below it: two cells but
  // still one column, so 16156 is refused with 50 just as for a single cell.
  ExpectSelectionVerdicts(*doc, {{0, 0, 16156, false, 50}, {0, 1, 16156, true, 0}, {3, 4, 16156, true, 0},
                                 {0, 3, 16156, false, 50}, {6, 6, 16156, false, 82},
                                 // Merge cells: two cells of a row are a block; one cell is none.
                                 {0, 1, 16110, true, 0}, {3, 3, 16110, false, 45}});
  PopActiveDocument();
  TDoc* single = Target(BuildPars({R"("a"{cell})", R"({row})", R"("b"{cell})", R"({row})"}, true));
  single->SelectRange(0, 0, 2, 1, 0);
  // Here the table itself has only one column, so a wider selection would not help; the reason is
  // 53 instead of 50.
  EXPECT_EQ(Ask(16156).reason, 53);
  PopActiveDocument();

  TDoc* text = Target(BuildDoc("par 0 \"b\"{containerbreak}\n"
                               "par 1 \"a\"{containerbreak}\n"
                               "par 2 format{OutlineLevel=0 Collapsed=1} \"Folded\"{containerbreak}\n"
                               "par 3 \"hidden\"{containerbreak}\n",
                               true));
  // The selection reaches into paragraph 2, the folded heading. The next one stops in paragraph 1
  // and may be sorted.
  text->SelectRange(1, 0, 2, 2, 0);
  EXPECT_EQ(Ask(3930).reason, 103);
  text->SelectRange(0, 0, 1, 1, 0);
  const TVerdict v = Ask(3931);
  EXPECT_TRUE(v.enabled) << int(v.reason);
}

TEST_F(Commands, ActivateDocumentNeedsThatManyOpenDocuments) {
  std::vector<std::unique_ptr<TDoc>> docs;
  for (int i = 0; i < 4; ++i) {
    docs.push_back(TableDoc());
    Open(docs.back().get());
  }
  // With four documents open 90108 is the last id that has a document; 90109 would need a fifth.
  EXPECT_TRUE(IsCommandEnabled(90108));
  const TVerdict v = Ask(90109);
  EXPECT_FALSE(v.enabled);
  EXPECT_EQ(v.reason, 101);
  EXPECT_TRUE(IsCommandEnabled(90400));
  // The documents are locals and die with the test body, before TearDown runs. They leave the open
  // list while they still exist, and open_ is emptied so that TearDown does not go through them
  // again.
  for (auto& d : docs) UnregisterOpenDoc(d.get());
  open_.clear();
}

// Between Begin and End the facts about the selection are computed once and shared by the queries.
// Outside that bracket each query computes them anew, because the selection may have changed.
TEST_F(Commands, SelectionFactsAreCachedOnlyDuringTheRefresh) {
  TDoc* doc = Target(TableDoc());
  doc->SelectRange(3, 0, 3, 5, 0);
  int32_t before = SelectionFactComputations();
  BeginSelectionFactsRefresh();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(GetSelectionState(4));
    IsCommandEnabled(3340);
    IsCommandEnabled(3420);
  }
  // Nine queries of three kinds were made, and the counter rose by one.
  EXPECT_EQ(SelectionFactComputations() - before, 1);
  EndSelectionFactsRefresh();
  before = SelectionFactComputations();
  GetSelectionState(4);
  GetSelectionState(4);
  // The same question twice outside the refresh costs two computations, which shows that End
  // really dropped the cached facts.
  EXPECT_EQ(SelectionFactComputations() - before, 2);
  // Outside the refresh a changed selection is seen at once.
  doc->SelectRange(2, 0, 2, 1, 0);
  // The selection is now the row-end mark of paragraph 2. A result kept from the earlier text
  // selection would still say false.
  EXPECT_TRUE(GetSelectionState(4));
}

TEST_F(Commands, TheClipboardIsExaminedOncePerChangeAndAgainAfterItWasBusy) {
  Target(TableDoc());
  TClipboardManager& cm = TClipboardManager::Instance();
  ClipboardSetText(u"pasteable");
  int32_t opens = cm.OpenCount;
  EXPECT_TRUE(IsCommandEnabled(3360));
  EXPECT_TRUE(IsCommandEnabled(3400));
  // Two different paste commands were asked and the clipboard was opened once: the second used the
  // result of the first.
  EXPECT_EQ(cm.OpenCount - opens, 1);
  // A change of the clipboard: examined again, now empty.
  ClipboardClear();
  CommandStateFlags() |= kCmdClipboardUnexamined;
  EXPECT_FALSE(IsCommandEnabled(3360));
  EXPECT_EQ(cm.OpenCount - opens, 2);
  // Held by another program: the examination asks for a refresh and runs again next time.
  ClipboardSetText(u"again");
  CommandStateFlags() |= kCmdClipboardUnexamined;
  // Makes the next attempt to open the clipboard fail, and only that one.
  cm.BusyOpens = 1;
  // Clears earlier requests, so the one checked below must come from the failed examination.
  ClearUIUpdateRequest();
  IsCommandEnabled(3360);
  EXPECT_TRUE(CommandStateFlags() & kCmdClipboardUnexamined);
  EXPECT_TRUE(UIUpdateRequested());
  EXPECT_TRUE(IsCommandEnabled(3360));
  // Two opens from before, the failed one and the successful retry: attempts are counted, not
  // successes. The flag is cleared only by the examination that succeeded.
  EXPECT_EQ(cm.OpenCount - opens, 4);
  EXPECT_FALSE(CommandStateFlags() & kCmdClipboardUnexamined);
  // A drop may paste whatever the clipboard holds.
  ClipboardClear();
  CommandStateFlags() |= kCmdClipboardUnexamined;
  const TClipItems dropped = {{kMimeText, "dropped"}};
  cm.DataObject = &dropped;
  EXPECT_TRUE(IsCommandEnabled(3360));
  // The object is a local of this test, so the manager must let go of it before it goes out of
  // scope.
  cm.DataObject = nullptr;
}

TEST_F(Commands, CheckedStates) {
  // No document: the default character format.
  EXPECT_EQ(GetCommandState(12120), 0);
  TDoc* doc = Target(TableDoc());
  doc->SelectRange(3, 0, 3, 10, 0);  // "plain bold": partly bold
  EXPECT_EQ(GetCommandState(12120), 2);
  doc->SelectRange(3, 6, 3, 10, 0);
  EXPECT_EQ(GetCommandState(12120), 1);
  doc->SelectRange(3, 0, 3, 5, 0);
  EXPECT_EQ(GetCommandState(12120), 0);
  // Format Brush on: the brush's format, not the selection's; Copy is no format command.
  MouseToolMode() = 2;
  FormatBrush().CharFormat.Bold = 1;
  // The selection is still the plain text, which gave 0 a moment ago; the 1 comes from the brush's
  // own format while tool 2 is on.
  EXPECT_EQ(GetCommandState(12120), 1);
  EXPECT_TRUE(IsFormatBrushCommand(12120));
  EXPECT_FALSE(IsFormatBrushCommand(3340));
  EXPECT_EQ(GetCommandState(702), 1);
  MouseToolMode() = 0;
  EXPECT_EQ(GetCommandState(12120), 0);
  EXPECT_EQ(GetCommandState(700), 1);
  // Underline kinds.
  EXPECT_EQ(UnderlineKindOfCommand(12169), 27);
  EXPECT_EQ(UnderlineKindOfCommand(12164), 7);
  doc->SelectRange(5, 0, 5, 4, 0);
  EXPECT_EQ(GetCommandState(12169), 1);
  EXPECT_EQ(GetCommandState(12160), 0);
  // Zoom 100% is no fit kind, even at 100 %.
  doc->Zoom = 100;
  doc->FitMode = 1;
  // The zoom is 100 in both halves. With fit mode 1 the checked command is 6170, and only with
  // mode 0 does 6174 take over.
  EXPECT_EQ(GetCommandState(6174), 0);
  EXPECT_EQ(GetCommandState(6170), 1);
  doc->FitMode = 0;
  EXPECT_EQ(GetCommandState(6174), 1);
  // The scroll bars from the view setting.
  const struct {
    uint8_t setting;
    int horizontal, vertical;
  } bars[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  for (const auto& b : bars) {
    // Bit 0 is the horizontal bar and bit 1 the vertical one, so 2 gives 0 and 1. TearDown resets
    // the switches.
    ViewSwitches()[2] = b.setting;
    EXPECT_EQ(GetCommandState(6080), b.horizontal);
    EXPECT_EQ(GetCommandState(6081), b.vertical);
  }
}

TEST_F(Commands, OptionCommandsShowTheStateTheyJustSwitched) {
  // TearDown restores the view options only, so the other settings switched here are copied first
  // and written back by hand at the end.
  const TGeneralOptions general = GeneralOptions;
  const TEditOptions edit = EditOptions;
  const uint8_t collects = ClippyBankCollects;
  const bool synchronized = SideBySide().Synchronized;
  const uint8_t find = ConfigLinks().FindTextFlags;
  // Without this a wildcard search left on in the settings would make 3670 unavailable, and its
  // switch would have no effect.
  ConfigLinks().FindTextFlags = 0;
  TDoc* doc = Target(TableDoc());
  // Each switch runs twice: the checked state follows it both ways.
  const auto switchTwice = [](TCommandId id) {
    SCOPED_TRACE(id);
    const int32_t before = GetCommandState(id);
    // A mixed state has no opposite: 1 - 2 would give -1 as the expected value.
    ASSERT_NE(before, 2);
    ExecuteCommand(id);
    EXPECT_EQ(GetCommandState(id), 1 - before);
    ExecuteCommand(id);
    EXPECT_EQ(GetCommandState(id), before);
  };
  const uint16_t autocorrect = AutocorrectFlags;
  const uint8_t bullets = AutoBulletOptions;
  for (TCommandId id : {861, 862, 865, 875, 1601, 1602, 1603, 1604, 1605, 3485, 3486, 3670, 3671, 3672, 3673, 3675, 5801,
                        5802, 5803, 6020, 6140, 6141, 6510, 6586, 6587, 90401})
    switchTwice(id);
  // The AutoCorrect options are the settings' own bits.
  const struct {
    TCommandId id;
    std::function<uint32_t()> word;
    uint32_t bit;
  } options[] = {
      {861, [] { return GeneralOptions.FlagsDOn; }, 0x20000},
      {862, [] { return GeneralOptions.FlagsDOn; }, 0x40000},
      {865, [] { return uint32_t(AutocorrectFlags); }, 0x400},
      {1601, [] { return uint32_t(AutoBulletOptions); }, 1},
      {1605, [] { return uint32_t(AutoBulletOptions); }, 0x10},
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.id);
    const uint32_t before = o.word();
    ExecuteCommand(o.id);
    // The switch must change the one named bit and no other in its settings word. It runs only
    // once here, so the words are restored below.
    EXPECT_EQ(o.word() ^ before, o.bit);
    EXPECT_EQ(GetCommandState(o.id), (o.word() & o.bit) ? 1 : 0);
  }
  AutocorrectFlags = autocorrect;
  AutoBulletOptions = bullets;
  // The pane options while split, hiding the text while in a header.
  doc->SplitOn = true;
  switchTwice(8131);
  switchTwice(8132);
  doc->SplitOn = false;
  doc->SetCaret(0, 0, 0, -1);  // in the table's only row
  switchTwice(16190);
  doc->EditHeaderFooter(true, -1, nullptr);
  switchTwice(7300);
  // The second run has to bring the body text back, not merely change what the command shows.
  EXPECT_EQ(doc->HideBodyText, 0);
  // The Vezedu Zodu is checked while its window shows.
  auto collector = TableDoc();
  collector->SetFlag(dsClipboardCollector, true);
  Open(collector.get());
  ASSERT_NE(collector->Form, nullptr);
  collector->Form->Hide();
  EXPECT_EQ(GetCommandState(6400), 0);
  collector->Form->Show();
  EXPECT_EQ(GetCommandState(6400), 1);
  // The collector is a local and is gone before TearDown runs. Open put it at the end of open_, so
  // pop_back removes just this entry.
  UnregisterOpenDoc(collector.get());
  open_.pop_back();
  // Whole words are neither offered nor checked in a wildcard search.
  ConfigLinks().FindTextFlags = kFindWholeWords | kFindWildcards;
  // The whole-word bit is still set. The wildcard bit overrides it in what the user sees but does
  // not erase it.
  EXPECT_EQ(GetCommandState(3670), 0);
  EXPECT_FALSE(IsCommandEnabled(3670));
  EXPECT_EQ(GetCommandState(3672), 1);
  ConfigLinks().FindTextFlags = find;
  // Highlighting instances and hover previews are on while their "off" bit is clear.
  EditOptions.Flags &= ~(kInstancesOff | kInstancesOff << 3);
  EXPECT_EQ(GetCommandState(5800), 1);
  EXPECT_EQ(GetCommandState(5803), 1);
  // Sort orders and the side-by-side arrangement are pairs: one of each is checked.
  const struct {
    TCommandId first, second;
    std::function<void(bool)> set;
  } pairs[] = {
      {4534, 4535, [](bool on) { GeneralOptions.Flags = on ? GeneralOptions.Flags | kSortBookmarksByName : GeneralOptions.Flags & ~kSortBookmarksByName; }},
      {5315, 5316, [](bool on) { GeneralOptions.Flags = on ? GeneralOptions.Flags | kSortIndexAlphabetically : GeneralOptions.Flags & ~kSortIndexAlphabetically; }},
      {90402, 90403, [](bool on) { SideBySide().Stacked = on; }},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.first);
    // Both values are set explicitly, so the result does not depend on the user's settings.
    // Exactly one command of the pair must be checked each time.
    for (bool on : {true, false}) {
      p.set(on);
      EXPECT_EQ(GetCommandState(p.first), on ? 1 : 0);
      EXPECT_EQ(GetCommandState(p.second), on ? 0 : 1);
    }
  }
  GeneralOptions = general;
  EditOptions = edit;
  ClippyBankCollects = collects;
  SideBySide().Synchronized = synchronized;
  SideBySide().Stacked = false;
}

// Runs the enabling and state rules of all ids from 0 to 220000, unassigned ones included, on five
// situations: a caret, text, table cells, a read-only document and a header. It checks no
// verdicts, only that the rules get through and leave the nesting level at 0.
TEST_F(Commands, EveryIdRunsCleanOnEveryFixture) {
  std::vector<std::function<void(TDoc*)>> fixtures = {
      [](TDoc*) {},
      [](TDoc* d) { d->SelectRange(3, 0, 4, 2, 0); },
      [](TDoc* d) { d->SelectRange(0, 0, 1, 1, 0); },
      [](TDoc* d) {
        d->SelectRange(3, 0, 3, 5, 0);
        d->SetFlag(dsReadOnly, true);
      },
      [](TDoc* d) { d->EditHeaderFooter(true, -1, nullptr); },
  };
  for (size_t f = 0; f < fixtures.size(); ++f) {
    SCOPED_TRACE(f);
    auto doc = TableDoc();
    PushActiveDocument(doc.get());
    fixtures[f](doc.get());
    // Nothing changes the selection during the loop, so the facts can be computed once for the
    // 220001 ids instead of again for each query.
    BeginSelectionFactsRefresh();
    for (TCommandId id = 0; id <= 220000; ++id) {
      IsCommandEnabled(id);
      GetCommandState(id);
    }
    EndSelectionFactsRefresh();
    EXPECT_EQ(DisableReasonLevel(), 0);
    // The document is a local of the loop body, so it has to leave the target stack before the
    // round ends.
    PopActiveDocument();
  }
}


// The Vezedu Zodu's commands look at the collector the clipboard manager holds, or before it is
// loaded at its file; a scratch home has none of either to begin with.
class CollectorRules : public ScratchHome {};

// This fixture does not reset the command globals, so the test pushes and pops its targets itself
// and resets the collector at both ends.
TEST_F(CollectorRules, EmptyingAndPastingNeedTheCollectorsContent) {
  TClipboardManager& cm = TClipboardManager::Instance();
  cm.ClippyBank.reset();
  auto doc = TableDoc();
  PushActiveDocument(doc.get());
  // Takes the expected reasons for appending, emptying and pasting in this order, with -1 for
  // enabled.
  const auto verdicts = [](int append, int empty, int paste) {
    for (const auto& [id, reason] : {std::pair{3440, append}, std::pair{3460, empty}, std::pair{3480, paste}}) {
      SCOPED_TRACE(id);
      const TVerdict v = Ask(id);
      EXPECT_EQ(v.enabled, reason < 0);
      EXPECT_EQ(v.reason, reason < 0 ? 0 : reason);
    }
  };
  // Appending needs a selection to take from; with it that command is enabled in the first four
  // situations whatever the collector holds.
  doc->SelectRange(3, 0, 3, 5, 0);
  {
    SCOPED_TRACE("neither loaded nor on disk");
    verdicts(-1, 18, 18);
  }
  cm.ClippyBank = std::make_unique<TClippyBank>(nullptr);  // from the built-in template
  {
    SCOPED_TRACE("loaded and empty");
    verdicts(-1, 18, 18);
  }
  cm.ClippyBank.reset();
  // The folder must exist before the file can be written, and a scratch home starts without it.
  ASSERT_TRUE(ForceDirectories(TemplateFilePath()));
  ASSERT_TRUE(TryWriteFileAtomic(WideToUtf8(GetClippyBankFileName()), "{\\rtf1 kept}"));
  {
    SCOPED_TRACE("on disk, not loaded");
    // Pasting is content with the file, as the collector can be loaded from it when needed.
    // Emptying is refused until the collector is loaded and has content.
    verdicts(-1, 18, -1);
  }
  cm.ClippyBank = std::make_unique<TClippyBank>(nullptr);  // from its file
  {
    SCOPED_TRACE("loaded with content");
    verdicts(-1, -1, -1);
  }
  // The collector itself neither appends to nor pastes from itself.
  PushActiveDocument(cm.ClippyBank->Doc);
  cm.ClippyBank->Doc->SetFlag(dsClipboardCollector, true);
  // With text selected, appending cannot be refused for want of a selection, so the 17 comes from
  // the target being the collector itself.
  cm.ClippyBank->Doc->SelectRange(0, 0, 0, 2, 0);
  verdicts(17, -1, 17);
  PopActiveDocument();
  PopActiveDocument();
  // Destroyed only after both pops, because its document was a command target until then.
  cm.ClippyBank.reset();
}

}  // namespace
