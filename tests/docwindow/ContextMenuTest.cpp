// The right and middle buttons of the document window: the context menu chosen by what lies
// under the click, the spell-check menu, the mouse tools' right clicks and the middle-button pan.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/LastEdits.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "commands/ItemHandlers.h"
#include "docwindow/ContextMenus.h"
#include "docwindow/DocForm.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "language/SpellcheckManager.h"
#include "layout/Boxes.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/UiConsts.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/DocText.h"
#include "tests/support/DocBuilder.h"

namespace {

// Sends mouse and key messages to a document form on the headless driver and records which menu
// would have opened. The fixture replaces the menu tracker and the command links, so a menu
// arrives as a line of text in menus and a command as a number in this list. A test builds a
// document, hands it to Show for layout, clicks at a character's position and compares the
// recorded line with the menus it expects. Expected lines are mostly put together from the single
// context menus themselves, so they follow the menu definitions.
std::vector<TCommandId> executed;

// A menu as a line: commands in order, "|" for a separator, "[...]" around a submenu's items,
// run-time items by their caption in quotes.
std::string Describe(const TMenuItem& root) {
  std::string out;
  for (int i = 0; i < root.Count(); ++i) {
    const TMenuItem& item = *root.Items(i);
    // Hidden items are skipped, so the line shows what a user would see.
    if (!item.Visible) continue;
    if (!out.empty()) out += ' ';
    if (item.IsLine())
      out += '|';
    else if (item.Command() > 0)
      out += std::to_string(item.Command());
    else
      out += '"' + WideToUtf8(item.Caption) + '"';
    // A submenu is glued to its parent without a blank: a parent captioned Add with one item Work
    // reads "Add"["Work"].
    if (item.Count() > 0) out += "[" + Describe(item) + "]";
  }
  return out;
}

class ContextMenus : public OpenLinkTest {
 protected:
  void SetUp() override {
    OpenLinkTest::SetUp();
    CreateSharedDrawingObjects();
    InstallDocWindow();
    // Everything shared that a test may change is copied before the replacements below are put in.
    savedLinks_ = CommandLinks();
    savedGeneral_ = GeneralOptions.SCFlags;
    savedColH_ = EditOptions.ColH;
    savedChecker_ = static_cast<TSpellcheckStandIn&>(SpellcheckManager());
    executed.clear();
    CommandLinks().Execute = [](TCommandId id) {
      executed.push_back(id);
      // Command 700 turns the mouse tool off here as well, because the hand tool's right click
      // counts on that before it opens the menu.
      if (id == 700) MouseToolMode() = 0;
    };
    CommandLinks().ExecuteWithParam = [](TCommandId id, void*) { executed.push_back(id); };
    // With every command enabled, the state of the document can't change which items are offered.
    CommandLinks().IsEnabled = [](TCommandId) { return true; };
    MouseToolMode() = 0;
    ResetContextMenus();
    // Takes the place of showing a menu: it notes the items, the point and the area to keep clear,
    // then returns without waiting.
    ContextMenuServices().Track = [this](TPopupMenu& menu, int x, int y, const TRect* exclude) {
      menus.push_back(Describe(*menu.Items()));
      at = TPoint{x, y};
      // No area given is noted as an empty rectangle.
      excluded = exclude ? *exclude : TRect{};
      if (choose) {
        TMenuItem* item = choose(menu);
        // Clicking the item runs its handler as a user's choice would; a null from choose stands
        // for a menu closed without one.
        if (item) item->Click();
      }
      return 0;
    };
  }
  void TearDown() override {
    // The key state belongs to the application, so a modifier left down would carry over into the
    // next test.
    for (uint16_t vk : {VK_SHIFT, VK_CONTROL}) Application().SetKeyDown(vk, false);
    // The document leaves the list of open documents before it is destroyed, so the list never
    // holds a dead pointer.
    if (doc) UnregisterOpenDoc(doc.get());
    doc.reset();
    MouseToolMode() = 0;
    CommandLinks() = savedLinks_;
    GeneralOptions.SCFlags = savedGeneral_;
    EditOptions.ColH = savedColH_;
    static_cast<TSpellcheckStandIn&>(SpellcheckManager()) = savedChecker_;
    // The tracker captured this fixture and must not outlive it.
    ContextMenuServices() = TContextMenuServices{};
    ResetContextMenus();
    SetDocFormFactory(nullptr);
    OpenLinkTest::TearDown();
  }
  // Takes over the document; a second call in the same test replaces the one before.
  void Show(std::unique_ptr<TDoc> built) {
    doc = std::move(built);
    form = DocFormOf(doc.get());
    ASSERT_NE(form, nullptr);
    // Sizes come first, then zoom, then layout: the positions that At and the clicks use are right
    // only once the pages have been formatted and arranged for this window.
    form->Parent()->SetBounds(0, 0, 800, 600);
    form->SetBounds(0, 0, 800, 600);
    form->ArrangeControls(form->ClientRect());
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    form->Parent()->Show();
    RegisterOpenDoc(doc.get());
    driver.Pump();
  }
  TPoint At(int32_t par, int32_t offset) {
    // Computed from the layout of the moment, so a point has to be taken again after zooming or
    // scrolling.
    return CharPoint(*doc, par, offset, 2);
  }
  void RightClick(TPoint p, uint32_t keys = MK_RBUTTON) {
    // The cursor is moved as well as the position being put in the messages, so that both agree
    // for code that asks for either.
    driver.MouseMove(form, p.x, p.y);
    form->Perform(WM_RBUTTONDOWN, keys, MakeLParam(p.x, p.y));
    // A release is reported with its own button no longer in the key state.
    form->Perform(WM_RBUTTONUP, keys & ~MK_RBUTTON, MakeLParam(p.x, p.y));
    driver.Pump();
  }
  // The menu set's names, as the last combined menu was made from it.
  std::string Selected() {
    // Reads the first selected range only, which is enough for the single selections tested here.
    if (!doc->HasSelection()) return "";
    WideString text;
    doc->GetText(*doc->Selection->Ranges(0), 0, text);
    return WideToUtf8(text);
  }
  // The commands of a context menu as they are in the merged menu.
  static std::string Of(int index) { return Describe(*ContextMenu(index)->Items()); }

  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
  std::vector<std::string> menus;
  // Point and area of the last menu; the test of the keyboard menu compares them in screen
  // coordinates.
  TPoint at{};
  TRect excluded{};
  // Left empty by default, in which case a menu is recorded and nothing in it is clicked.
  std::function<TMenuItem*(TPopupMenu&)> choose;

 private:
  TCommandLinks savedLinks_;
  int32_t savedGeneral_ = 0, savedColH_ = 0;
  TSpellcheckStandIn savedChecker_;
};

// The item of a menu tree with a caption.
TMenuItem* ItemCaptioned(TMenuItem* root, const WideString& caption) {
  // Searches depth first, testing an item before its submenu, so the first match in reading order
  // wins. The caption must match exactly, including any "&".
  for (int i = 0; i < root->Count(); ++i) {
    if (root->Items(i)->Caption == caption) return root->Items(i);
    if (TMenuItem* inner = ItemCaptioned(root->Items(i), caption)) return inner;
  }
  return nullptr;
}

TEST_F(ContextMenus, TheMergedMenuJoinsFieldLinkAndContentsWithoutSeparators) {
  Show(BuildPars({R"("plain words")"}, true));
  const std::string clip = Of(cmClipboard), fmt = Of(cmTextFormat), field = Of(cmField), link = Of(cmHyperlink),
                    toc = Of(cmToc), index = Of(cmIndex), heading = Of(cmHeading);
  // Field, hyperlink and contents menus run on after one another, while any other neighbours get a
  // separator. The fourth set shows both: clipboard, separator, the three joined, separator,
  // index. An empty set opens nothing.
  struct {
    uint16_t set;
    std::string menu;
  } cases[] = {
      {0, ""},
      {MenuBit(cmClipboard) | MenuBit(cmTextFormat), clip + " | " + fmt},
      {MenuBit(cmField) | MenuBit(cmHyperlink), field + " " + link},
      {MenuBit(cmClipboard) | MenuBit(cmField) | MenuBit(cmHyperlink) | MenuBit(cmToc) | MenuBit(cmIndex),
       clip + " | " + field + " " + link + " " + toc + " | " + index},
      {MenuBit(cmHyperlink) | MenuBit(cmToc), link + " " + toc},
      {MenuBit(cmToc) | MenuBit(cmHeading), toc + " | " + heading},
  };
  for (const auto& c : cases) {
    menus.clear();
    // Called directly with a set of bits, so what lies under the point plays no part.
    form->ShowContextMenus(TPoint{10, 10}, c.set);
    EXPECT_EQ(menus.empty() ? "" : menus.back(), c.menu) << c.set;
  }
}

TEST_F(ContextMenus, TheRightClickChoosesTheMenusByWhatLiesUnderIt) {
  EditOptions.ColH = 0;
  Show(BuildDoc(
      "list 0 single=1\n"
      "level 0 style=23 text=\"*\"\n"
      "list 1 single=1\n"
      "level 0 style=0 text=\"\\x00.\"\n"
      "par 0 \"plain words here\"{containerbreak}\n"
      "par 1 \"go \"{field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example/\\\"\"}\"site\"{field> #0 kind 0 type 88}\" "
      "now\"{containerbreak}\n"
      "par 2 format{OutlineLevel=0} \"Heading\"{containerbreak}\n"
      "par 3 format{List=#0} \"bullet item\"{containerbreak}\n"
      "par 4 format{List=#1} \"number item\"{containerbreak}\n"
      "par 5 \"a1\"{cell}\n"
      "par 6 {row}\n",
      true));
  const std::string clip = Of(cmClipboard), fmt = Of(cmTextFormat);
  // The extra bit is the menu expected besides the clipboard and formatting menus. No case has
  // more than one, which the building of the expected line below relies on.
  struct {
    const char* name;
    int32_t par, offset;
    uint16_t extra;
  } cases[] = {
      {"plain text", 0, 3, 0},
      {"hyperlink", 1, 5, MenuBit(cmHyperlink)},
      {"heading", 2, 2, MenuBit(cmHeading)},
      {"bulleted list", 3, 2, MenuBit(cmBulletList)},
      {"numbered list", 4, 2, MenuBit(cmNumberList)},
      {"table", 5, 1, MenuBit(cmTable)},
  };
  for (const auto& c : cases) {
    menus.clear();
    // Selects "here" in the first paragraph, away from each click, so that every case also shows
    // the selection being dropped and the caret moving.
    doc->SelectRange(0, 12, 0, 16, 0);
    RightClick(At(c.par, c.offset));
    ASSERT_EQ(menus.size(), 1u) << c.name;
    EXPECT_FALSE(doc->HasSelection()) << c.name;
    EXPECT_EQ(doc->Caret.Pos.Par, c.par) << c.name;
    EXPECT_EQ(form->RightClickPos.Pos.Par, c.par) << c.name;
    std::string expected = clip + " | " + fmt;
    for (int i = 0; i < kContextMenuCount; ++i)
      if (c.extra & MenuBit(static_cast<uint8_t>(i))) {
        // Between the clipboard and the formatting menus by index, else after them.
        const std::string part = Of(i);
        // Menus numbered below the formatting menu go before it; the others follow it.
        if (i < cmTextFormat)
          expected = clip + " | " + part + " | " + fmt;
        else if (i == cmHyperlink)
          expected = clip + " | " + fmt + " | " + part;
        else
          expected += " | " + part;
      }
    EXPECT_EQ(menus[0], expected) << c.name;
  }
  // With fold buttons off the heading menu has nothing to offer.
  EditOptions.ColH = 2;
  menus.clear();
  RightClick(At(2, 2));
  EXPECT_EQ(menus.at(0), clip + " | " + fmt);
  // Inside a selection the selection stays.
  doc->SelectRange(0, 0, 0, 10, 0);
  // Offset 3 lies within 0 to 10, so this click must leave both the selection and its text alone.
  RightClick(At(0, 3));
  EXPECT_EQ(Selected(), "plain word");
}

// The menu key and Shift+F10 open the menu at the caret and keep it clear of the caret's line; a
// caret outside the selection first goes into the first selected range, which stays selected.
TEST_F(ContextMenus, TheKeyboardOpensTheMenuAtTheCaretClearOfItsLine) {
  Show(BuildPars({"\"plain words here\"", "\"a second line\""}, true));
  // Keys go to the focused control, so without this the form would never see them.
  Application().SetFocus(form);
  ASSERT_TRUE(form->Focused());
  enum { kNone, kForward, kBackward, kTwoRanges };
  struct Case {
    const char* what;
    uint16_t vk;
    TShiftState shift;
    int select;
    int32_t offset;  // the caret in the first paragraph when the menu opens
    bool opens;
  };
  const Case cases[] = {
      {"menu key", VK_APPS, 0, kNone, 7, true},
      {"Shift+F10", VK_F10, ssShift, kNone, 7, true},
      {"caret at the selection's end", VK_APPS, 0, kForward, 10, true},
      {"caret at the selection's start", VK_F10, ssShift, kBackward, 6, true},
      {"caret in the second range", VK_APPS, 0, kTwoRanges, 10, true},
      {"F10 alone", VK_F10, 0, kNone, 7, false},
      {"Ctrl+Shift+F10", VK_F10, ssShift | ssCtrl, kNone, 7, false},
  };
  for (const Case& c : cases) {
    switch (c.select) {
      case kNone:
        doc->SetCaret(0, 7, 4, 0);
        break;
      case kForward:
        doc->SelectRange(0, 6, 0, 11, 0);
        // The end of the range 6 to 11 is just outside it, so the caret is expected to step back
        // to 10, the last position within.
        doc->Caret = TLinePos{TTextPos{0, 11}, 0, 0};
        break;
      case kBackward:
        doc->SelectRange(0, 11, 0, 6, 0);
        // Selected backwards, the caret is at 6, which already belongs to the range, and it stays
        // there.
        doc->Caret = TLinePos{TTextPos{0, 6}, 0, 0};
        break;
      case kTwoRanges:
        doc->SelectRange(0, 6, 0, 11, 0);
        doc->Selection->AddRangeRec(TTextRange{TLinePos{TTextPos{1, 2}, 0, 0}, TLinePos{TTextPos{1, 8}, 0, 0}});
        // The caret starts in the second paragraph, at the end of the second range. The menu has
        // to bring it back to offset 10 in the first one, with the selection kept.
        doc->Caret = TLinePos{TTextPos{1, 8}, 0, 0};
        break;
    }
    menus.clear();
    // Cleared so that values from the case before can't satisfy the checks below.
    excluded = TRect{};
    driver.PressKey(c.vk, c.shift);
    driver.Pump();
    // F10 alone and with Ctrl must open nothing; just Shift+F10 and the menu key do.
    ASSERT_EQ(menus.size(), c.opens ? 1u : 0u) << c.what;
    EXPECT_EQ(doc->Caret.Pos.Par, 0) << c.what;
    EXPECT_EQ(doc->Caret.Pos.Offset, c.offset) << c.what;
    EXPECT_EQ(doc->HasSelection(), c.select != kNone) << c.what;
    // The flag and the parameters belong to one menu and must be gone once it has closed, or a
    // later mouse click would find them still set.
    EXPECT_EQ(form->StateFlags & dfKeyboardContextMenu, 0u) << c.what;
    EXPECT_EQ(form->ContextMenuParams, nullptr) << c.what;
    if (!c.opens) continue;
    // The caret's line across the whole window, on the screen; the menu's point lies on it.
    const TPoint caret = doc->CaretWindowPos();
    const TPoint line = form->ClientToScreenPoint(TPoint{0, caret.y});
    // As wide as the form and as high as the caret, so that the menu can be placed above or below
    // the line without covering it.
    EXPECT_EQ(excluded, (TRect{line.x, line.y, line.x + form->Width(), line.y + doc->CaretHeight})) << c.what;
    EXPECT_GE(at.y, excluded.top) << c.what;
    EXPECT_LT(at.y, excluded.bottom) << c.what;
    // The caret's drawing offset is taken off again and one pixel added, which puts the menu just
    // right of the true position.
    EXPECT_EQ(at.x, form->ClientToScreenPoint(TPoint{caret.x - doc->CaretXAdjust + 1, 0}).x) << c.what;
  }
}

TEST_F(ContextMenus, ARightClickShowsOneMenuAndPutsTheCaretOnTheFieldUnderIt) {
  Show(BuildPars({R"("go "{field< #0 kind 0 type 27 "NUMWORDS"}"12345"{field> #0 kind 0 type 27}" now")"}, true));
  // Starts the caret away from the field, so that the 6 below can only come from the click.
  doc->SetCaret(0, 0, 0, 0);
  TPoint p = At(0, 6);
  p.x += 3;  // right of the character's middle: the nearest boundary is the next one
  RightClick(p);
  ASSERT_EQ(menus.size(), 1u);
  // Rounding to the nearest boundary would give 7; a right click takes the start of the character
  // that was hit.
  EXPECT_EQ(doc->Caret.Pos.Offset, 6);
  EXPECT_NE(menus[0].find(" | " + Of(cmField)), std::string::npos) << menus[0];
  // A selection elsewhere goes, and still one menu opens.
  menus.clear();
  doc->SelectRange(0, 0, 0, 2, 0);
  RightClick(p);
  EXPECT_EQ(menus.size(), 1u);
  EXPECT_FALSE(doc->HasSelection());
  EXPECT_EQ(doc->Caret.Pos.Offset, 6);
}

TEST_F(ContextMenus, TheSpellMenuFollowsTheWord) {
  // A run of clipboard menu commands that must not turn up in the spelling menu.
  const std::string clipboardItems = "| 3420 3340 3360 3200";
  TSpellcheckManager& checker = SpellcheckManager();
  // Each entry is a wrong word with its suggestions; "zqx" has none, which leads to a different
  // start of the menu.
  checker.Misspellings = {{u"teh", {u"the", u"R&D"}}, {u"zqx", {}}};
  checker.UserDictionaries = {u"/home/u/Custom.dic"};
  // The language list is built from this history, so languages used by earlier tests are cleared
  // out.
  LangManager()->History.Clear();
  // A menu is compared by its start. "R&D" shows as "R&&D" because a single "&" in a caption would
  // mark a shortcut letter. In the doubled case offset 7 falls in the second "the", which runs
  // from 6 to 8.
  struct {
    const char* name;
    const char* text;
    int32_t offset;
    const char* startsWith;
    std::vector<int32_t> noChecker;
  } cases[] = {
      {"suggestions", "a teh b", 3, "\"the\" \"R&&D\" | 813 814 816 817 |", {}},
      {"no suggestions", "a zqx b", 3, "810 | 813 814 816", {}},
      {"doubled", "a the the b", 7, "840 813 814 816", {}},
      {"no checker", "a word b", 3, "811 |", {0x409}},
  };
  for (const auto& c : cases) {
    menus.clear();
    // Words in a language listed here have no checker, even though the manager itself is present.
    checker.LanguagesWithoutChecker = c.noChecker;
    Show(BuildPars({"\"" + std::string(c.text) + "\""}, true));
    RightClick(At(0, c.offset));
    ASSERT_EQ(menus.size(), 1u) << c.name;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(menus[0].rfind(c.startsWith, 0), 0u) << c.name << ": " << menus[0];
    EXPECT_EQ(menus[0].find(clipboardItems), std::string::npos) << c.name;
    // Only a misspelled word offers suggestions and languages.
    const bool languages = menus[0].find("\"English") != std::string::npos;
    // The case without a checker offers languages too; the doubled word is the one that does not.
    EXPECT_EQ(languages, std::string(c.name) != "doubled") << c.name;
  }
  // With spelling marks off the combined menu opens instead.
  GeneralOptions.SCFlags &= ~0x100;
  menus.clear();
  Show(BuildPars({R"("a teh b")"}, true));
  RightClick(At(0, 3));
  EXPECT_EQ(menus.at(0), Of(cmClipboard) + " | " + Of(cmTextFormat));
}

TEST_F(ContextMenus, TheSpellMenuListsDictionariesLanguagesAndTheLinkCommands) {
  TSpellcheckManager& checker = SpellcheckManager();
  checker.Misspellings = {{u"teh", {u"the"}}};
  // Dictionaries are listed by file name without folder or extension, and an "&" in the name is
  // doubled for the menu.
  checker.UserDictionaries = {u"/d/My&Words.dic", u"/d/Work.dic"};
  checker.Language = 0x407;
  LangManager()->History.Clear();
  // Seven recent languages, one more than the menu shows; the last, Russian (0x419), has to fall
  // off.
  for (int32_t lang : {0x409, 0x40C, 0x410, 0x40A, 0x413, 0x416, 0x419}) LangManager()->History.Add(static_cast<TListItem>(lang));
  Show(BuildPars({R"("go "{field< #0 kind 0 type 88 "HYPERLINK \"http://a.example/\""}"teh"{field> #0 kind 0 type 88}" now")"}, true));
  RightClick(At(0, 4));
  ASSERT_EQ(menus.size(), 1u);
  const std::string& m = menus[0];
  EXPECT_NE(m.find("\"&Add to Dictionary\"[\"My&&Words\" \"Work\"]"), std::string::npos) << m;
  EXPECT_NE(m.find("\"&Edit Dictionary\"[\"My&&Words\" \"Work\"]"), std::string::npos) << m;
  // Six recent languages, then the word's own, then the placeholder.
  const size_t lang = m.find("[\"English");
  ASSERT_NE(lang, std::string::npos) << m;
  const std::string list = m.substr(lang, m.find(" | 12440", lang) - lang);
  // Every caption has two quotes, so 14 quotes are seven languages: the six recent ones and German
  // (0x407), the word's own.
  EXPECT_EQ(std::count(list.begin(), list.end(), '"'), 2 * 7) << list;
  EXPECT_NE(list.find("German"), std::string::npos) << list;
  EXPECT_EQ(list.find("Russian"), std::string::npos) << list;
  // The link's commands after one separator.
  EXPECT_NE(m.find("| " + Of(cmHyperlink)), std::string::npos) << m;
  // The link's commands close the menu, with nothing after them.
  EXPECT_EQ(m.substr(m.size() - Of(cmHyperlink).size()), Of(cmHyperlink));
}

TEST_F(ContextMenus, ChoosingASuggestionReplacesTheWord) {
  SpellcheckManager().Misspellings = {{u"teh", {u"the"}}};
  // Without the handlers a click on the suggestion would have nothing to carry out the
  // replacement.
  InstallItemHandlers();
  Show(BuildPars({R"("say teh word")"}, true));
  // Static because the handler below captures nothing; TearDown puts the old links back before the
  // base fixture is taken down.
  static TDoc* target;
  target = doc.get();
  CommandLinks().Active = [] { return target; };
  choose = [](TPopupMenu& menu) { return ItemCaptioned(menu.Items(), u"the"); };
  RightClick(At(0, 5));
  WideString text;
  // The suggestion is as long as the wrong word, so the sentence still ends at offset 12.
  doc->GetText(TTextRange{TLinePos{TTextPos{0, 0}, 0, 0}, TLinePos{TTextPos{0, 12}, 0, 0}}, 0, text);
  EXPECT_EQ(WideToUtf8(text), "say the word");
}

TEST_F(ContextMenus, TheMouseToolsRightClicks) {
  Show(BuildPars({R"("plain words")"}, true));
  doc->SetZoom(100);
  // In this mode the right button belongs to the tool: a press and release run one command and no
  // menu follows.
  MouseToolMode() = 3;
  RightClick(At(0, 2));
  EXPECT_EQ(executed.size(), 1u);  // the zoom around the point
  EXPECT_TRUE(menus.empty());
  // Windows sends this message in place of a second press, so the tool has to answer it as well.
  form->Perform(WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(At(0, 2).x, At(0, 2).y));
  EXPECT_EQ(executed.size(), 2u);
  // The hand switches itself off and the menu opens.
  executed.clear();
  MouseToolMode() = 1;
  RightClick(At(0, 2));
  // Only the command that ends the tool has run; the fixture's handler then set the mode to 0,
  // which lets the menu open.
  EXPECT_EQ(executed, std::vector<TCommandId>{700});
  EXPECT_EQ(menus.size(), 1u);
  // A right release ends a left drag selection.
  MouseToolMode() = 0;
  const TPoint p = At(0, 1);
  driver.MouseMove(form, p.x, p.y);
  driver.MouseDown(form, p.x, p.y, WM_LBUTTONDOWN);
  driver.Pump();
  ASSERT_TRUE(form->StateFlags & dfMouseSelecting);
  // The left button is still reported as held, so it is the right release, not a left one, that
  // ends the selecting.
  form->Perform(WM_RBUTTONUP, MK_LBUTTON, MakeLParam(p.x, p.y));
  EXPECT_EQ(form->StateFlags & kDocCancelMask, 0u);
  // Lets go of the left button, so that the driver is not left with it down.
  driver.MouseUp(form, p.x, p.y);
}

TEST_F(ContextMenus, TheMiddleButtonPansByTheDistanceFromItsPress) {
  std::vector<std::string> parts;
  // Eighty lines at 400 percent make the document larger than the window, so there is room to
  // scroll both ways.
  for (int i = 0; i < 80; ++i) parts.push_back("\"line " + std::to_string(i) + " with some words to fill the width\"");
  std::unique_ptr<TDoc> built;
  {
    std::string dump;
    for (size_t i = 0; i < parts.size(); ++i) dump += "par " + std::to_string(i) + " " + parts[i] + "{containerbreak}\n";
    built = BuildDoc(dump, true);
  }
  Show(std::move(built));
  doc->SetZoom(400);
  // The change of zoom after Show makes the earlier layout stale, so formatting and arranging are
  // repeated.
  doc->FormatAllPages();
  doc->ArrangePages();
  bool timer = false;
  // Only notes whether the timer is wanted; the test makes each step itself and so does not depend
  // on time.
  ContextMenuServices().PanTimer = [&timer](bool on) { timer = on; };
  const TPoint origin{300, 300};
  form->Perform(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(origin.x, origin.y));
  ASSERT_TRUE(form->StateFlags & dfMiddlePanning);
  EXPECT_TRUE(timer);
  EXPECT_EQ(Application().Capture(), form);
  const TPoint screen = form->ClientToScreenPoint(origin);
  // Moves away from the top left corner, since a step to the left or up would otherwise be stopped
  // at zero.
  doc->ScrollTo(TPoint{40, 400});
  struct {
    // The results fit one pixel for each full 20 of distance, cut towards zero and taken
    // separately for each axis: 39 gives 1, 40 gives 2, -41 gives -2 and -60 gives -3, while 16
    // and 17 give nothing.
    int32_t dx, dy, moveX, moveY;
  } cases[] = {{16, -16, 0, 0}, {40, 0, 2, 0}, {39, 0, 1, 0}, {0, 40, 0, 2}, {-41, -60, -2, -3}, {17, 0, 0, 0}};
  for (const auto& c : cases) {
    // Distances count from the place of the press, not from the last position, so the cases don't
    // add up.
    driver.MouseMove(form, origin.x + c.dx, origin.y + c.dy);
    // The step takes no position as an argument, so the cursor must really have moved for the
    // result to mean anything.
    ASSERT_EQ(Application().CursorPos().x, screen.x + c.dx);
    const TPoint before{doc->ScrollX, doc->ScrollY};
    MiddleButtonPanStep(*form);
    EXPECT_EQ(doc->ScrollX - before.x, c.moveX) << c.dx << "," << c.dy;
    EXPECT_EQ(doc->ScrollY - before.y, c.moveY) << c.dx << "," << c.dy;
  }
  form->Perform(WM_MBUTTONUP, 0, MakeLParam(origin.x, origin.y));
  EXPECT_FALSE(form->StateFlags & dfMiddlePanning);
  EXPECT_NE(Application().Capture(), form);
  // With no pan under way, a step must leave the timer off.
  MiddleButtonPanStep();
  EXPECT_FALSE(timer);
}

}  // namespace

namespace {

class Tips : public ContextMenus {
 protected:
  // The tip at a client point: its text ("-" for no tip) and re-show time.
  std::pair<std::string, uint32_t> TipAt(TPoint p) {
    // The cursor is moved and the hint message handed straight to the form, so no hover delay is
    // needed. A result other than 0 means no tip and gives "-", which differs from a tip with
    // empty text.
    driver.MouseMove(form, p.x, p.y);
    THintInfo info;
    TMessage m{CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info), 0};
    form->CMHintShow(m);
    return {m.Result ? "-" : WideToUtf8(info.HintStr), info.ReshowTimeout};
  }
};

TEST_F(Tips, LinksAndNotesTellWhereTheyLead) {
  // The fixture's own TearDown restores ColH and SCFlags but not these flags, so the test saves
  // them itself.
  const uint32_t savedFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x8000u;
  // Makes the bookmarked paragraph much longer than its first sentence; the expected tip stops at
  // that sentence's full stop.
  std::string longPar(150, 'w');
  std::string note;
  // Builds a note of 20 paragraphs with 100 equal letters each, from "a" to "t", far more than a
  // tip will hold. The note's field opens in the first and closes in the last.
  for (int i = 0; i < 20; ++i) note += "par " + std::to_string(i + 7) + " story=1 " + (i == 0 ? "{field< #6 kind 2 link=#4}" : "") +
                                       "\"" + std::string(100, char('a' + i)) + "\"" +
                                       (i == 19 ? "{containerbreak}{field> #6 kind 2 link=#4}\n" : "{containerbreak}\n");
  Show(BuildDoc(
      "par 0 {field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example/\\\" \\\\o \\\"Own tip\\\"\"}\"tipped\"{field> #0 kind 0 type 88}\" \""
      "{field< #1 kind 0 type 88 \"HYPERLINK \\\"http://b.example/\\\" \\\\l \\\"part\\\"\"}\"located\"{field> #1 kind 0 type 88}{containerbreak}\n"
      "par 1 {field< #2 kind 0 type 88 \"HYPERLINK \\\\l \\\"target\\\"\"}\"inside\"{field> #2 kind 0 type 88}\" \""
      "{field< #3 kind 0 type 88 \"HYPERLINK \\\\l \\\"nowhere\\\"\"}\"lost\"{field> #3 kind 0 type 88}{containerbreak}\n"
      "par 2 \"Note here\"{field< #4 kind 3 flags=1 link=#6}{notemark}{field> #4 kind 3 flags=1 link=#6}\" plain\"{containerbreak}\n"
      "par 3 {field< #5 kind 1 \"target\"}\"Target sentence. " + longPar + "\"{field> #5 kind 1}{containerbreak}\n"
      "par 4 \"x\"{containerbreak}\n"
      "par 5 \"y\"{containerbreak}\n"
      "par 6 \"z\"{containerbreak}\n" + note,
      true));
  std::string noteTip;
  for (int i = 0; i < 17; ++i) noteTip += (i ? "\r" : "") + std::string(100, char('a' + i));
  // A paragraph and its break take 101 characters, so the cut at 1024 keeps ten of them and 14
  // letters of the eleventh before the dots.
  noteTip = noteTip.substr(0, 1024) + "...";
  // A link's own tip comes first. Otherwise an address is shown with its location after "#", a
  // link within the document shows the text at its bookmark, and an unknown bookmark shows just
  // its name after "#".
  struct {
    const char* name;
    int32_t par, offset;
    std::string tip;
    uint32_t reshow;
  } cases[] = {
      {"own tooltip", 0, 2, "Own tip", 50},
      {"target and location", 0, 9, "http://b.example/#part", 50},
      {"bookmark in the document", 1, 2, "Target sentence.", 50},
      {"unknown bookmark", 1, 9, "#nowhere", 50},
      {"note mark", 2, 9, noteTip, 50},
      {"plain text", 2, 12, "-", 0},
  };
  for (const auto& c : cases) {
    const auto [tip, reshow] = TipAt(At(c.par, c.offset));
    EXPECT_EQ(tip, c.tip) << c.name;
    EXPECT_EQ(reshow, c.reshow) << c.name;
  }
  // Links that follow Ctrl+click say so; none while text is selected; none with a tool.
  EditOptions.Flags |= 0x8000u;
  EXPECT_EQ(TipAt(At(0, 2)).first, "Own tip\r\rUse Ctrl+Click to follow hyperlink");
  doc->SelectRange(4, 0, 4, 1, 0);
  // An empty text, not "-": over a link the message is still answered, merely with nothing to
  // show.
  EXPECT_EQ(TipAt(At(0, 2)).first, "");
  doc->DropSelection(0);
  MouseToolMode() = 3;
  EXPECT_EQ(TipAt(At(0, 2)).first, "");
  EditOptions.Flags = savedFlags;
}

TEST_F(ContextMenus, ARightClickOnAFloatingShapeMakesItTheOnlySelectedShape) {
  Show(BuildPars({R"("Words"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 rect=2880,1440,4320,2880}{field> #0 kind 7})"
                  R"({field< #1 kind 7 shape png 96x96 wrap=3 z=1 rect=5760,1440,7200,2880}{field> #1 kind 7}" more")",
                  R"("second paragraph")"},
                 true));
  TShape* shapes[2] = {doc->Graphics->Get<TShape>(0), doc->Graphics->Get<TShape>(1)};
  // The shape's rectangle is relative to its page, so the page's position is added before
  // converting to a point in the window.
  auto centre = [&](TShape* s) {
    TPage* page = doc->Pages->Get<TPage>(s->AnchorPage);
    TRect px;
    s->GetPixelRect(px);
    return form->DocToClient(page->PixelBounds.left + (px.left + px.right) / 2,
                             page->PixelBounds.top + (px.top + px.bottom) / 2);
  };
  const std::string pictureMenu = Of(cmClipboard) + " | " + Of(cmPicture);
  // Starts with the other shape and some text selected, so the click has to replace both.
  doc->SelectedObjects->Add(shapes[1]);
  doc->SelectRange(1, 0, 1, 6, 0);
  // Not selected: it becomes the one selected shape and the text selection goes; selected: it stays.
  for (const char* pass : {"not selected", "selected"}) {
    menus.clear();
    RightClick(centre(shapes[0]));
    ASSERT_EQ(menus.size(), 1u) << pass;
    EXPECT_EQ(menus[0], pictureMenu) << pass;
    ASSERT_EQ(doc->SelectedObjects->Count, 1) << pass;
    EXPECT_EQ(doc->SelectedObjects->Get<TShape>(0), shapes[0]) << pass;
    EXPECT_FALSE(doc->HasSelection()) << pass;
  }
}

TEST_F(ContextMenus, ARightPressEndsAHoverHighlightClosesBandPopUpsAndRemembersThePlace) {
  Show(BuildPars({R"("plain words here")", R"("second one")"}, true));
  int closed = 0;
  BandServices().ClosePopups = [&closed] { ++closed; };
  // Emptied first, so that a position found at the end was put there by this click.
  ClearLastEditPositions();
  TPooledFragment hover;
  hover->SetRange(TextRange(1, 0, 1, 6));
  doc->SetHoverHighlight(*hover, false);
  // Makes sure there is a highlight to end; otherwise the check after the click would prove
  // nothing.
  ASSERT_NE(doc->HoverState, 0);
  RightClick(At(0, 6));
  // The handler refers to a local counter and the fixture does not reset it, so it is removed
  // here.
  BandServices().ClosePopups = nullptr;
  EXPECT_EQ(doc->HoverState, 0);
  EXPECT_GE(closed, 1);
  ASSERT_EQ(menus.size(), 1u);
  bool remembered = false;
  // An entry counts if it names this document by its serial number and holds the place where the
  // click put the caret.
  for (const TLastEditEntry& e : LastEditPositions)
    remembered |= e.DocSerial == doc->Serial && e.Pos.Pos.Par == 0 && e.Pos.Pos.Offset == doc->Caret.Pos.Offset;
  EXPECT_TRUE(remembered);
  ClearLastEditPositions();
}

}  // namespace
