// The paragraph commands: formats of the selected paragraphs, the Format Brush, and the list
// commands with the gallery and the list dialog scripted.
#include <functional>

#include "commands/Command.h"
#include "dialogs/ListGallery.h"
#include "dialogs/ParFormat.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/UiConsts.h"
#include "tests/commands/FormatCommandsSupport.h"

namespace {

using PF = TParFormat;

// Builds a fresh two-paragraph document per case, runs one command over both paragraphs and checks
// the resulting attributes, the operation count and the events played. Some commands toggle, so
// the starting format decides the outcome: 9240 takes a SpaceBefore of 240 to 0, but raises 120 to
// 240. The left indent commands move by 360, from 360 to 720 or from 720 back to 360.
TEST_F(FormatCommands, ParagraphCommandsFormatTheParagraphsInOneStep) {
  struct Case {
    const char* name;
    const char* format;  // of both paragraphs
    TCommandId id;
    // Attribute and value pairs expected on both paragraphs after the command; attributes left out
    // here are not checked.
    std::vector<std::pair<int, int32_t>> want;
    // The one event number the command must play, or 0 when it must play nothing.
    int event;
  } cases[] = {
      {"left", "Alignment=1", 9080, {{PF::Alignment, 0}}, 4000},
      {"centred", "", 9081, {{PF::Alignment, 1}}, 4001},
      {"right", "", 9082, {{PF::Alignment, 2}}, 4002},
      {"justified", "", 9083, {{PF::Alignment, 3}}, 4003},
      {"first-line indent from a hanging one", "FirstIndent=-360 LeftIndent=360", 9170, {{PF::FirstIndent, 720}}, 0},
      {"first-line indent removed", "FirstIndent=720", 9170, {{PF::FirstIndent, 0}}, 0},
      {"space before removed", "SpaceBefore=240", 9240, {{PF::SpaceBefore, 0}}, 0},
      {"space before added", "SpaceBefore=120", 9240, {{PF::SpaceBefore, 240}}, 0},
      {"space after added", "", 9243, {{PF::SpaceAfter, 240}}, 0},
      {"space after removed", "SpaceAfter=240", 9243, {{PF::SpaceAfter, 0}}, 0},
      {"space around added", "SpaceBefore=240", 9246, {{PF::SpaceBefore, 240}, {PF::SpaceAfter, 240}}, 0},
      {"space around removed", "SpaceBefore=240 SpaceAfter=240", 9246, {{PF::SpaceBefore, 0}, {PF::SpaceAfter, 0}}, 0},
      {"single spacing", "LineSpacing=480 LineSpacingRule=1", 9180, {{PF::LineSpacing, 240}, {PF::LineSpacingRule, 1}},
       0},
      {"1.5 spacing", "", 9200, {{PF::LineSpacing, 360}, {PF::LineSpacingRule, 1}}, 0},
      {"double spacing", "", 9220, {{PF::LineSpacing, 480}, {PF::LineSpacingRule, 1}}, 0},
      {"keep with next on", "", 9270, {{PF::KeepWithNext, 1}}, 0},
      {"keep together off", "KeepTogether=1", 9271, {{PF::KeepTogether, 0}}, 0},
      {"page break before", "", 9272, {{PF::PageBreakBefore, 1}}, 0},
      {"widow control off", "WidowControl=1", 9273, {{PF::WidowControl, 0}}, 0},
      {"no space between same styles", "", 9274, {{PF::ContextualSpacing, 1}}, 0},
      {"left indent a quarter inch in", "LeftIndent=360", 9100, {{PF::LeftIndent, 720}}, 0},
      {"left indent out", "LeftIndent=720", 9120, {{PF::LeftIndent, 360}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string format = std::string("format{") + c.format + "}";
    TDoc* d = Target("par 0 " + format + " \"one\"{containerbreak}\npar 1 " + format + " \"two\"{containerbreak}\n");
    // The selection runs from the middle of the first paragraph to the middle of the second, so a
    // command has to format whole paragraphs even where they are partly selected.
    d->SelectRange(0, 1, 1, 1, 0);
    // Cleared after the document is built, so that the comparison below sees the events of this
    // command alone.
    played.clear();
    // Taken after the setup, so that building and selecting do not count towards the operations
    // checked below.
    const uint32_t serial = d->GetLastOperationSerial();
    ExecuteCommand(c.id);
    for (auto [attr, value] : c.want) {
      EXPECT_EQ(ParAttr(d, 0, attr), value) << ParAttrNames[attr];
      EXPECT_EQ(ParAttr(d, 1, attr), value) << ParAttrNames[attr];
    }
    // Two paragraphs, and in some cases two attributes, must still add up to a single operation,
    // so that one undo takes the command back.
    EXPECT_EQ(d->CountOperationsSince(serial), 1);
    if (c.event)
      EXPECT_EQ(played, std::vector<int>{c.event});
    else
      EXPECT_TRUE(played.empty());
    PopActiveDocument();
  }
}

// With the brush active, alignment and spacing commands write to the brush's own paragraph format
// and leave the document alone. Giving the same command twice takes the attribute out again: 9081
// sets Alignment to 1, then back to undefined.
TEST_F(FormatCommands, TheFormatBrushTakesAlignmentAndSpacing) {
  TDoc* d = Target({R"("abc")"});
  // Has to come before the commands: the mode decides whether they reach the brush or the
  // paragraph.
  MouseToolMode() = 2;
  ExecuteCommand(9081);
  EXPECT_EQ(FormatBrush().ParFormat.Get(PF::Alignment), 1);
  ExecuteCommand(9081);
  EXPECT_EQ(FormatBrush().ParFormat.Get(PF::Alignment), kUndefined32);
  ExecuteCommand(9200);
  ExecuteCommand(9200);
  EXPECT_EQ(FormatBrush().ParFormat.Get(PF::LineSpacing), kUndefined32);
  // The paragraph never received the centring that went to the brush.
  EXPECT_EQ(ParAttr(d, 0, PF::Alignment), 0);
}

// A gallery of a bullet list and a numbered list, and a document whose lists and paragraphs the
// cases choose.
class ListCommands : public FormatCommands {
 protected:
  // The base fixture is set up first, then the two lists are filled and entered in the gallery.
  // The numbered list stands before the bulleted one, yet default entry 0 must find the bullets
  // for the bullet command, so a default entry counts within its kind and not over the whole
  // gallery.
  void SetUp() override {
    FormatCommands::SetUp();
    bullets.SingleLevel = numbers.SingleLevel = 1;
    bullets.Levels[0].NumberStyle = 23;
    bullets.Levels[0].NumberText = u"\x2022";
    // The character of value 0 stands for the number of level 0. The length is given because a
    // plain literal would end at that character and lose the full stop.
    numbers.Levels[0].NumberText = WideString(u"\x00.", 2);
    // The gallery holds plain pointers to the fixture's members, so it must be emptied before they
    // are destroyed.
    ListGalleryLists() = {&numbers, &bullets};
  }
  // Undoes what the cases changed before the base fixture goes. The hooks must be reset because
  // some of them capture local variables of a test by reference, which are gone once the test
  // returns.
  void TearDown() override {
    ListGalleryLists().clear();
    for (int kind = 0; kind < 3; ++kind) ListGalleryDefault(kind) = 0;
    SetListFormHook(nullptr);
    SetMessageDlgHook(nullptr);
    FormatCommands::TearDown();
  }
  // Gives null for a paragraph without a list, which the tests use to see that numbering was
  // removed.
  static TAutoList* ListOf(TDoc* d, int32_t par) { return ListOfFormat(d->Par(par)->Format); }
  TAutoList bullets, numbers;
};

// Shared start of the test documents: list #0 is a bullet list and list #1 a numbered one.
// Paragraphs and styles refer to them as List=#0 and List=#1.
constexpr const char* kLists =
    "list 0 single=1 id=0\nlevel 0 style=23 text=\"-\"\n"
    "list 1 single=1 id=1\nlevel 0 style=0 text=\"\\x00.\"\n";

// The bullet command looks at the paragraph's present list: bullets are switched off, while no
// list or a numbered one is replaced by the gallery's default bullets. With a default entry of -1
// there is nothing to put in place, so a numbered paragraph just loses its list.
TEST_F(ListCommands, BulletsToggleAndReplaceNumbering) {
  struct Case {
    const char* name;
    const char* par;
    int32_t galleryDefault;
    bool bulleted;  // afterwards
    int event;
  } cases[] = {
      {"plain paragraph gets bullets", "", 0, true, 4100},
      {"numbered paragraph gets the default bullets", "List=#1", 0, true, 4100},
      {"bulleted paragraph loses them", "List=#0", 0, false, 0},
      {"no default bullets: the list goes", "List=#1", -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListGalleryDefault(0) = c.galleryDefault;
    TDoc* d = Target(std::string(kLists) + "par 0 format{" + c.par + "} \"one\"{containerbreak}\n");
    played.clear();
    ExecuteCommand(9320);
    TAutoList* list = ListOf(d, 0);
    EXPECT_EQ(list != nullptr, c.bulleted);
    if (list) {
      // Being in a list is not enough: the numbered paragraph would pass the check above even if
      // the command had done nothing.
      EXPECT_TRUE(list->IsLevelBullet(0));
    }
    // Event 4100 goes with bullets being set; taking a list away plays nothing.
    EXPECT_EQ(played, c.event ? std::vector<int>{c.event} : std::vector<int>{});
    PopActiveDocument();
  }
}

// The paragraph has the style "Listed", whose own format names list #1, so the list belongs to the
// style. The command must then ask, naming the style, and the answer No must leave the document as
// it was.
TEST_F(ListCommands, AStyleControlledListIsAnsweredAndStays) {
  TDoc* d = Target(std::string(kLists) + "style 0 \"Normal\" id=0 base=-1 next=0\n"
                                         "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#1}\n"
                                         "par 0 format{Style=1 List=#1} \"one\"{containerbreak}\n");
  std::string asked;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    asked = text;
    return static_cast<int>(mrNo);
  });
  // A dump of the whole document, so that a change to a list or a style would show as well as one
  // to the paragraph.
  const std::string before = DumpDocument(*d);
  ExecuteCommand(9370);
  EXPECT_NE(asked.find("style-controlled"), std::string::npos) << asked;
  EXPECT_NE(asked.find("\"Listed\""), std::string::npos) << asked;
  EXPECT_EQ(DumpDocument(*d), before);
}

// Three items of one list are split at the second and joined again. Lists are compared by pointer,
// since two lists of the same look are still different lists to the document.
TEST_F(ListCommands, StartNewListAndResumeThePreviousOne) {
  TDoc* d = Target(std::string(kLists) +
                   "par 0 format{List=#1} \"a\"{containerbreak}\n"
                   "par 1 format{List=#1} \"b\"{containerbreak}\n"
                   "par 2 format{List=#1} \"c\"{containerbreak}\n");
  TAutoList* first = ListOf(d, 0);
  // A new list needs earlier items of its list; resuming needs another list before.
  struct Case {
    int32_t par;
    TCommandId id;
    bool enabled;
    // The reason number expected after a refusal: 43 when no earlier item of the list exists, 44
    // when there is no other list before to resume.
    int reason;
  } cases[] = {{0, 9350, false, 43}, {0, 9351, false, 44}, {1, 9350, true, 0}, {1, 9351, false, 44}};
  for (const Case& c : cases) {
    d->SelectRange(c.par, 0, c.par, 1, 0);
    EXPECT_EQ(IsCommandEnabled(c.id), c.enabled) << c.par << " " << c.id;
    // The reason is asked for right after the refusal it belongs to; for an enabled command it has
    // no meaning here.
    if (!c.enabled) {
      EXPECT_EQ(DisabledReason(), c.reason) << c.par << " " << c.id;
    }
  }
  d->SelectRange(1, 0, 1, 1, 0);
  ExecuteCommand(9350);
  EXPECT_EQ(ListOf(d, 0), first);
  TAutoList* restarted = ListOf(d, 1);
  EXPECT_NE(restarted, first);
  EXPECT_EQ(ListOf(d, 2), restarted) << "the following items of the list go with it";
  // The split itself makes this possible: the first paragraph's list is now a different list
  // standing before this one.
  EXPECT_TRUE(IsCommandEnabled(9351));
  ExecuteCommand(9351);
  EXPECT_EQ(ListOf(d, 1), first);
  EXPECT_EQ(ListOf(d, 2), first);
}

// Paragraphs 2 and 3 make up the first cell, both in the list; paragraphs 4 and 5 make up the
// second, where only the last one is. Selecting the list from paragraph 0 must give three ranges,
// and the cell's end mark belongs to a range only when the whole cell is listed.
TEST_F(ListCommands, SelectListKeepsACellEndOnlyForAWholeCell) {
  TDoc* d = Target(std::string(kLists) +
                   "par 0 format{List=#1} \"a\"{containerbreak}\n"
                   "par 1 \"b\"{containerbreak}\n"
                   "par 2 format{List=#1 InTable=1} \"x\"{containerbreak}\n"
                   "par 3 format{List=#1} \"y\"{cell}\n"
                   "par 4 format{InTable=1} \"z\"{containerbreak}\n"
                   "par 5 format{List=#1} \"w\"{cell}\n"
                   "par 6 {row}\n");
  d->SelectRange(0, 0, 0, 0, 0);
  ExecuteCommand(9562);
  ASSERT_EQ(d->Selection->Count(), 3);
  const TTextRange* r = d->Selection->Ranges(0);
  EXPECT_EQ(r->Start.Pos.Par, 0);
  EXPECT_EQ(r->End.Pos.Par, 0);
  r = d->Selection->Ranges(1);
  EXPECT_EQ(r->Start.Pos.Par, 2);
  EXPECT_EQ(r->End.Pos.Par, 3);
  // The text "y" takes offsets 0 to 1 and the cell mark 1 to 2, so an end at 2 includes the mark.
  EXPECT_EQ(r->End.Pos.Offset, 2) << "the whole cell matches: its end mark is taken";
  r = d->Selection->Ranges(2);
  EXPECT_EQ(r->Start.Pos.Par, 5);
  EXPECT_EQ(r->End.Pos.Offset, 1) << "a cell with an unlisted paragraph: the range stops before the mark";
}

// The hook plays the list dialog: it gets the list through a reference, edits it and answers OK or
// Cancel. After Cancel the definition must not show the edit; after OK it must, as one undoable
// operation.
TEST_F(ListCommands, TheListDialogsCancelLeavesTheDefinition) {
  TDoc* d = Target(std::string(kLists) + "par 0 format{List=#1 FirstIndent=-300 LeftIndent=600} \"a\"{containerbreak}\n");
  TAutoList* list = ListOf(d, 0);
  const std::string before = DumpList(*list, 1);
  // Static so that the hook can write to it without a capture.
  static int32_t indentSeen;
  SetListFormHook([](const WideString&, TAutoList*& l, uint8_t&, TDoc*, uint8_t, TList*) {
    // The definition in this document sets no indent; the 600 comes from the paragraph and is put
    // in the level's format for the dialog.
    indentSeen = l->Levels[0].ParFormat.Get(PF::LeftIndent);
    l->Levels[0].NumberText = u"changed";
    return false;
  });
  ExecuteCommand(9315);
  EXPECT_EQ(indentSeen, 600) << "the dialog sees the paragraphs' indents";
  EXPECT_EQ(DumpList(*list, 1), before);
  // On OK with the list edited in place, one operation changes the definition and undoes.
  SetListFormHook([](const WideString&, TAutoList*& l, uint8_t&, TDoc*, uint8_t, TList*) {
    // Three characters: the opening bracket, the place of the level's number and the closing
    // bracket.
    l->Levels[0].NumberText = WideString(u"(\x00)", 3);
    return true;
  });
  ExecuteCommand(9315);
  EXPECT_EQ(list->Levels[0].NumberText, WideString(u"(\x00)", 3));
  d->Undo(false);
  EXPECT_EQ(list->Levels[0].NumberText, WideString(u"\x00.", 2));
}

// These commands take their list from the panel's highlight instead of from the selected
// paragraphs. A highlighted list owned by a style is refused with a message; another one is
// applied to the selection or edited in place.
TEST_F(ListCommands, TheListPanelsCommandsWorkOnItsHighlightedList) {
  TDoc* d = Target(std::string(kLists) + "style 0 \"Normal\" id=0 base=-1 next=0\n"
                                         "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#0}\n"
                                         "par 0 format{List=#1 FirstIndent=-360 LeftIndent=1080} \"a\"{containerbreak}\n"
                                         "par 1 \"b\"{containerbreak}\n");
  // List #0 is the one the style "Listed" names, so it is the style-controlled list here.
  TAutoList* styled = d->ListOfLists->Get<TAutoList>(0);
  TAutoList* numbered = d->ListOfLists->Get<TAutoList>(1);
  std::vector<std::string> asked;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    asked.push_back(text);
    return static_cast<int>(mrOk);
  });
  // A style-controlled list cannot take the selection.
  CommandNeighbours().ListsPanelExists = true;
  d->SelectRange(1, 0, 1, 1, 0);
  FormatNeighbours().HighlightedList = styled;
  ExecuteCommand(9331);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("style-controlled list"), std::string::npos);
  EXPECT_EQ(ListOf(d, 1), nullptr);
  // Another list takes it.
  FormatNeighbours().HighlightedList = numbered;
  ExecuteCommand(9331);
  EXPECT_EQ(ListOf(d, 1), numbered);
  // Editing the highlighted list shows its paragraphs' common indents and changes it in one step.
  static int32_t seenLeft;
  static WideString seenCaption;
  SetListFormHook([](const WideString& caption, TAutoList*& l, uint8_t&, TDoc*, uint8_t, TList*) {
    seenCaption = caption;
    seenLeft = l->Levels[0].ParFormat.Get(PF::LeftIndent);
    l->Levels[0].NumberText = WideString(u"\x00)", 2);
    return true;
  });
  ExecuteCommand(9334);
  EXPECT_EQ(seenCaption, u"Edit List Format");
  EXPECT_EQ(seenLeft, 1080);
  EXPECT_EQ(numbered->Levels[0].NumberText, WideString(u"\x00)", 2));
  // One undo brings the old number text back, so the dialog's edit was recorded as a single
  // operation.
  d->Undo(false);
  EXPECT_EQ(numbered->Levels[0].NumberText, WideString(u"\x00.", 2));
}

// Copies the picture of the paragraph's bullet, both as RTF and as PNG, without touching the
// document or leaving another one as the command target.
TEST_F(ListCommands, TheBulletPictureGoesToTheClipboardAlone) {
  TDoc* d = Target(std::string(kLists) +
                   "list 2 single=1 id=2\nlevel 0 style=23 text=\"o\" picture png 12x8\n"
                   "par 0 format{List=#2} \"one\"{containerbreak}\n");
  // Data left by an earlier copy could otherwise satisfy the checks below.
  ClipboardClear();
  ASSERT_TRUE(IsCommandEnabled(9532));
  const std::string before = DumpDocument(*d);
  ExecuteCommand(9532);
  std::string rtf, png;
  ASSERT_TRUE(ClipboardGetData("text/rtf", rtf)) << "formats offered: " << ClipboardFormats().size();
  EXPECT_NE(rtf.find("\\pict"), std::string::npos);
  // The goal sizes are in twips, at 15 to the pixel: 12 pixels give 180 and 8 give 120.
  EXPECT_NE(rtf.find("\\picwgoal180\\pichgoal120"), std::string::npos) << rtf.substr(rtf.find("\\pict"), 200);
  EXPECT_EQ(rtf.find("one"), std::string::npos) << "only the picture, not the paragraph's text";
  EXPECT_TRUE(ClipboardGetData("image/png", png));
  EXPECT_EQ(DumpDocument(*d), before) << "the document keeps its selection and text";
  EXPECT_EQ(ActiveDocument(), d) << "the command target is the document again";
  // A bulleted level without a picture refuses the command.
  Target(std::string(kLists) + "par 0 format{List=#0} \"one\"{containerbreak}\n");
  EXPECT_FALSE(IsCommandEnabled(9532));
}

// Alignment and spacing travel with a copied paragraph format, while the outline level stays
// behind. The second half scripts the paragraph dialog, starting from the format just pasted.
TEST_F(FormatCommands, CopyAndPasteParagraphFormatLeaveStyleAndListBehind) {
  TDoc* d = Target("par 0 format{Alignment=2 SpaceBefore=120 OutlineLevel=1} \"one\"{containerbreak}\n"
                   "par 1 \"two\"{containerbreak}\n");
  d->SelectRange(0, 0, 0, 1, 0);
  ExecuteCommand(9020);
  EXPECT_TRUE(ParFormatCopied());
  d->SelectRange(1, 0, 1, 1, 0);
  ExecuteCommand(9040);
  EXPECT_EQ(ParAttr(d, 1, PF::Alignment), 2);
  EXPECT_EQ(ParAttr(d, 1, PF::SpaceBefore), 120);
  EXPECT_NE(ParAttr(d, 1, PF::OutlineLevel), 1);
  // The paragraph dialog sees the current format and flag 0; its answer is applied.
  int flagsSeen = -1, helpSeen = 0;
  // The hook captures local variables by reference, so it is taken away again at the end of the
  // test.
  SetParFormatFormHook([&](PF& f, uint8_t flags, int help) {
    flagsSeen = flags;
    helpSeen = help;
    EXPECT_EQ(f.Get(PF::Alignment), 2);
    f.Set(PF::Alignment, 3);
    return true;
  });
  ExecuteCommand(9000);
  EXPECT_EQ(flagsSeen, 0);
  EXPECT_EQ(helpSeen, 10000);
  EXPECT_EQ(ParAttr(d, 1, PF::Alignment), 3);
  SetParFormatFormHook(nullptr);
}

}  // namespace

namespace {

// The gallery as the program loads it, with the settings' stored gallery and default entries
// put back afterwards.
class ListGallery : public FormatCommands {
 protected:
  // The settings are saved before anything is changed. Freeing the gallery and emptying its stored
  // text makes the next load start from nothing and use the built-in lists, unless a test stores a
  // gallery first.
  void SetUp() override {
    FormatCommands::SetUp();
    saved_ = GeneralOptions;
    FreeListGallery();
    GeneralOptions.ListGallery.clear();
    for (int kind = 0; kind < 3; ++kind) ListGalleryDefault(kind) = 0;
  }
  void TearDown() override {
    FreeListGallery();
    GeneralOptions = saved_;
    FormatCommands::TearDown();
  }
  // The list ids in gallery order, so that one comparison checks both the contents and their
  // sequence.
  static std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const TAutoList* l : ListGalleryLists()) ids.push_back(l->ListId);
    return ids;
  }
  // An unknown font gives an empty name, so the comparison fails cleanly instead of reading
  // through a null pointer.
  static WideString FontName(const TListLevel& level) {
    const TRegFont* font = FontOfHandle(level.CharFormat.Get(caFont));
    return font ? font->FaceName : WideString();
  }

 private:
  TGeneralOptions saved_;
};

// A bulleted and a numbered list, and an outline unless left out, as a user's stored gallery
// holds them.
std::string StoredGallery(bool outline) {
  // In a level text the first byte is the length and \'00 marks the number of level 0: \'02\'00]
  // is two characters, the number and a bracket. Both lists are marked simple, with a single
  // level.
  std::string lists =
      "{\\list\\listsimple1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01*;}\\fi-360\\li720}\\listid7}"
      "{\\list\\listsimple1{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00];}\\fi-360\\li720}\\listid8}";
  // Paragraphs in RTF name a list through its override, so each list id gets one, numbered from
  // \ls1.
  std::string overrides =
      "{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8\\listoverridecount0\\ls2}";
  if (outline) {
    // The outline has no \listsimple1 and has two levels, which sets it apart from the
    // single-level lists.
    lists += "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01.;}}\\listid9}";
    overrides += "{\\listoverride\\listid9\\listoverridecount0\\ls3}";
  }
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable" + lists + "}{\\*\\listoverridetable" + overrides +
         "}\\pard\\par}";
}

}  // namespace

// Kinds must not go down along the gallery: 8 bulleted lists, then 7 numbered ones, then 5
// outlines. The ids need not rise, as 65555 stands fifth, among the bullets.
TEST_F(ListGallery, TheBuiltInGalleryHoldsTheTwentyListsInKindOrder) {
  LoadListGallery(0);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{65536, 65537, 65538, 65539, 65555, 65540, 65541, 65542, 65543, 65544,
                                         65545, 65546, 65547, 65548, 65549, 65550, 65551, 65552, 65553, 65554}));
  ASSERT_EQ(ListGalleryLists().size(), 20u);
  int kinds[3] = {0, 0, 0};
  int lastKind = 0;
  for (const TAutoList* l : ListGalleryLists()) {
    EXPECT_GE(l->GetListKind(), lastKind) << l->ListId;
    lastKind = l->GetListKind();
    ++kinds[lastKind];
  }
  EXPECT_EQ(kinds[0], 8);
  EXPECT_EQ(kinds[1], 7);
  EXPECT_EQ(kinds[2], 5);
  EXPECT_EQ(GeneralOptions.Flags & 0x200u, 0u) << "the built-in gallery is not the user's own";

  // The first index is the place in the whole gallery. Index 10 is the third numbered list, after
  // 8 bullets, and index 16 the second outline, after 15 others.
  auto level = [](size_t list, int32_t l) -> const TListLevel& { return ListGalleryLists()[list]->Levels[l]; };
  // The first bullet: a Symbol bullet hanging a quarter inch before text at half an inch, a tab after it.
  EXPECT_EQ(level(0, 0).NumberStyle, 23);
  EXPECT_EQ(level(0, 0).NumberText, WideString(1, u'\xB7'));
  EXPECT_EQ(FontName(level(0, 0)), u"Symbol");
  EXPECT_EQ(level(0, 0).ParFormat.Get(PF::FirstIndent), -360);
  EXPECT_EQ(level(0, 0).ParFormat.Get(PF::LeftIndent), 720);
  EXPECT_EQ(level(0, 0).Follow, 0);
  EXPECT_EQ(FontName(level(2, 0)), u"Wingdings");
  // Upper Roman numbers, right-aligned, "I."
  EXPECT_EQ(level(10, 0).NumberStyle, 1);
  EXPECT_EQ(level(10, 0).Alignment, 2);
  EXPECT_EQ(level(10, 0).NumberText, WideString(u"\x00.", 2));
  // The legal outline: "1.1.1." at its third level; "Article I." and "Section 01.1" in the fourth.
  EXPECT_EQ(level(16, 2).NumberText, WideString(u"\x00.\x01.\x02.", 6));
  // The hanging indent puts the number at 1224 - 504 = 720 twips, half an inch in.
  EXPECT_EQ(level(16, 2).ParFormat.Get(PF::FirstIndent), -504);
  EXPECT_EQ(level(16, 2).ParFormat.Get(PF::LeftIndent), 1224);
  // The length counts the placeholder: eight characters for "Article " with its space, one for the
  // number and one for the full stop.
  EXPECT_EQ(level(18, 0).NumberText, WideString(u"Article \x00.", 10));
  EXPECT_EQ(level(18, 1).NumberText, WideString(u"Section \x00.\x01", 11));
  EXPECT_EQ(level(18, 1).NumberStyle, 22);
  EXPECT_EQ(level(18, 1).Legal, 1);
  EXPECT_EQ(level(19, 8).ParFormat.Get(PF::LeftIndent), 5760);
}

// The three buttons have consecutive ids, so the id less 9320 is the kind: 0 bullets, 1 numbers, 2
// outlines. The default entry counts within the kind: entry 3 of the numbers is 65546, the fourth
// from 65543. An entry past the end, such as 99, falls back to the first list of the kind.
TEST_F(ListGallery, TheButtonsApplyTheDefaultListOfTheirKind) {
  struct Case {
    const char* name;
    TCommandId id;
    int32_t defaultEntry;
    int32_t listId;
  } cases[] = {
      {"bullets", 9320, 0, 65536},
      {"numbering", 9321, 0, 65543},
      {"the fourth numbered list by the settings", 9321, 3, 65546},
      {"an outline", 9322, 1, 65551},
      {"an entry past the gallery's end", 9320, 99, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the command load the gallery itself. With no stored gallery that load keeps the
    // default entry set next.
    FreeListGallery();
    ListGalleryDefault(c.id - 9320) = c.defaultEntry;
    TDoc* d = Target({R"("one")"});
    ExecuteCommand(c.id);
    TAutoList* list = ListOfFormat(d->Par(0)->Format);
    ASSERT_NE(list, nullptr);
    const TAutoList* expected = nullptr;
    for (const TAutoList* g : ListGalleryLists())
      if (g->ListId == c.listId) expected = g;
    ASSERT_NE(expected, nullptr);
    // The document's list must match the gallery's in content yet be a separate object, so that
    // editing it cannot change the gallery.
    EXPECT_TRUE(list->SameAs(*expected, 0));
    EXPECT_NE(list, expected) << "the document holds its own copy";
    PopActiveDocument();
    ListGalleryDefault(c.id - 9320) = 0;
  }
}

// A stored gallery is taken when it has bullets, numbers and an outline, and flag 0x200 then marks
// it as the user's own. Otherwise the twenty built-in lists are loaded, the flag is cleared and
// the default entries return to 0, since they counted places in the gallery given up.
TEST_F(ListGallery, TheStoredGalleryIsUsedWhenItHoldsEveryKind) {
  GeneralOptions.ListGallery = StoredGallery(true);
  LoadListGallery(0);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(GeneralOptions.Flags & 0x200u, 0x200u);
  // The reset flag passes it over.
  FreeListGallery();
  LoadListGallery(1);
  EXPECT_EQ(ListGalleryLists().size(), 20u);

  // Without an outline it gives way to the built-in gallery, whose default entries start over.
  struct Case {
    const char* name;
    std::string stored;
  } cases[] = {
      {"no outline", StoredGallery(false)},
      {"no RTF", "gallery"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeListGallery();
    GeneralOptions.ListGallery = c.stored;
    // The flag and the default entry are given values that differ from the expected ones, so the
    // checks below prove that the load reset them.
    GeneralOptions.Flags |= 0x200;
    ListGalleryDefault(1) = 5;
    LoadListGallery(0);
    EXPECT_EQ(ListGalleryLists().size(), 20u);
    EXPECT_EQ(ListGalleryDefault(1), 0);
    EXPECT_EQ(GeneralOptions.Flags & 0x200u, 0u);
  }
}
