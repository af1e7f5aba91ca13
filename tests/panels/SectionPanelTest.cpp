// The Sections panel: its description of sections that LibreOffice wrote (read back from RTF),
// the rules of what it shows, and what its links do to the document, with the dialogs answered
// by scripts; LibreOffice judges the saved result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "dialogs/Columns.h"
#include "dialogs/Notes.h"
#include "dialogs/PageFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "panels/ControlBoard.h"
#include "panels/SectionPanel.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// The panel's mark-up in a readable form: a link as [id|text], a check box [x] or [ ], the
// category marks + (collapsed) and - (expanded), emphasis as *, the separator as a line.
std::string Readable(const WideString& markup) {
  std::string out;
  for (size_t i = 0; i < markup.size(); ++i) {
    const char16_t c = markup[i];
    if (c == HB::kLink || c == HB::kPlainLink) {
      // The same mark opens and closes a link: followed by a header it opens one and the id runs
      // up to kHeaderEnd, on its own it closes one. So a link mark with the header "7", then "x",
      // then a bare link mark reads as "[7|x]".
      if (i + 1 < markup.size() && markup[i + 1] == HB::kHeader) {
        const size_t end = markup.find(HB::kHeaderEnd, i);
        out += (c == HB::kLink ? "[" : "{") + WideToUtf8(markup.substr(i + 2, end - i - 2)) + "|";
        // Leaves i on the header's end mark, so the loop's own increment goes on to the first
        // character of the link's text.
        i = end;
      } else {
        out += c == HB::kLink ? "]" : "}";
      }
    } else if (c == HB::kCheck) {
      // Only the inside of the box is written here and below; brackets around it come from the
      // link marks that enclose it, as in "[1|-]" for an expanded category.
      out += " ";
    } else if (c == HB::kChecked) {
      out += "x";
    } else if (c == HB::kBox) {
      out += "-";
    } else if (c == HB::kFilledBox) {
      out += "+";
    } else if (c == HB::kBold) {
      out += "*";
    } else if (c == HB::kDim) {
      out += "~";
    } else if (c == HB::kSeparator) {
      out += "----";
    } else if (c == u'\r') {
      out += "\n";
    } else {
      out += WideToUtf8(WideString(1, c));
    }
  }
  return out;
}

// A file that can't be opened gives an empty string, so a missing golden file shows up as a failed
// comparison in the test that reads it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture as LibreOffice writes it in RTF, converted once for the program.
const std::string& FixtureRtf() {
  // The static's initializer runs at the first call only, so LibreOffice starts just when a test
  // asks for the fixture and later tests reuse the path. The process id in the folder's name keeps
  // test programs that run side by side apart.
  static const std::string path = [] {
    const std::string out = std::filesystem::temp_directory_path() / ("zex-sectionpanel-" + std::to_string(getpid()));
    std::filesystem::create_directories(out);
    std::filesystem::copy_file(ZEX_TEST_DATA "/panels/sectionpanel.fodt", out + "/sectionpanel.fodt",
                               std::filesystem::copy_options::overwrite_existing);
    // The outcome isn't looked at here: without an RTF the load in LoadFixture fails, and the
    // message is given there.
    RunLibreOfficeBatch(out + "/profile",
                        {{out + "/sectionpanel.fodt", out + "/sectionpanel.rtf", "Rich Text Format", ""}});
    return out + "/sectionpanel.rtf";
  }();
  return path;
}

// Holds the one active document of a test, the texts of the messages shown and the answer they
// get. The options are program-wide, so SetUp saves them and TearDown puts them back; otherwise
// one test's units or collapsed categories would change the texts another expects.
class SectionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    general_ = GeneralOptions;
    view_ = ViewOptions;
    // Bit k of this byte stands for category k, set when expanded. Tests that look at the byte
    // mask it with 0x7F, as there are seven categories, 0 to 6.
    GeneralOptions.CBCats[0] = 0xFF;
    GeneralOptions.Measurements = muCentimetre;
    // No message waits for a user: the text is kept and the current answer returned, so a test can
    // count the questions and choose the reply before a click. The hook holds this fixture's
    // address and must be gone before the fixture is.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  // The documents leave the stack of active ones first, while they still exist; doc itself is
  // freed only with the fixture. The hooks go next, since those set by tests capture local
  // variables by reference.
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetMessageDlgHook(nullptr);
    SetPageFormatFormHook(nullptr);
    SetFootnoteFormHook(nullptr);
    SetColumnEditFormHook(nullptr);
    GeneralOptions = general_;
    ViewOptions = view_;
  }
  // Takes ownership and makes the document the one that commands act on. The assignment frees the
  // document used before, so a loop over cases calls PopActiveDocument at the end of each round,
  // before the next Use. The pages are laid out because the description tells which pages use a
  // header or footer.
  TDoc* Use(std::unique_ptr<TDoc> d) {
    doc = std::move(d);
    PushActiveDocument(doc.get());
    doc->FormatAllPages();
    return doc.get();
  }
  TDoc* LoadFixture() {
    std::unique_ptr<TDoc> d = LoadDocumentWithoutWindow(Utf8ToWide(FixtureRtf()));
    // An EXPECT, since ASSERT can't be used in a function that returns a value; the caller gets
    // null and has to stop by its own ASSERT_TRUE.
    EXPECT_TRUE(d) << "LibreOffice made no RTF of the fixture";
    return d ? Use(std::move(d)) : nullptr;
  }
  // A document of one to three sections, one paragraph each.
  static std::unique_ptr<TDoc> Sections(int count) {
    // A section ends with the paragraph that carries its break, so the last one has none. Counts
    // other than 1 and 2 give three sections.
    if (count == 1) return BuildPars({R"("one")"}, true);
    if (count == 2) return BuildPars({R"("one"{section})", R"("two")"}, true);
    return BuildPars({R"("one"{section})", R"("two"{section})", R"("three")"}, true);
  }
  TSection* Section(int i) { return doc->Sections->Get<TSection>(i); }
  // Sets what a click in the panel's list would: the section that the links act on, which need not
  // be the one with the caret.
  void Highlight(int s) { doc->SectionPanelSection = s; }
  // The mask is handed over directly, so the text doesn't depend on the categories in
  // GeneralOptions; 0x7F expands all seven.
  std::string Described(int s, uint8_t expanded = 0x7F) { return Readable(DescribeSection(*doc, s, expanded)); }

  std::unique_ptr<TDoc> doc;
  std::vector<std::string> messages;
  // A question that a test doesn't expect is declined, so it changes nothing by accident.
  int answer = mrNo;

 private:
  TGeneralOptions general_;
  TViewOptions view_;
};

// ----- The description of what LibreOffice wrote -----------------------------------------------

TEST_F(SectionPanelTest, DescribesTheSectionsLibreOfficeWrote) {
  REQUIRE_TOOL("soffice");
  ASSERT_TRUE(LoadFixture());
  ASSERT_EQ(doc->Sections->Count, 5);
  std::string all;
  // Each section is described in both units, one after the other into a single text, so one golden
  // file covers the conversions too.
  for (int unit : {muCentimetre, muInch}) {
    GeneralOptions.Measurements = unit;
    for (int s = 0; s < doc->Sections->Count; ++s)
      all += "== Section " + std::to_string(s + 1) + (unit == muInch ? " (inches)" : "") + "\n" + Described(s);
  }
  const std::string golden = ZEX_TEST_DATA "/panels/sectionpanel-described.txt";
  // With the variable set the file is written first and the comparison below then reads it back.
  // The temporary stream is closed at the end of this statement, so the text is complete by then.
  if (getenv("ZEX_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << all;
  EXPECT_EQ(all, ReadFile(golden));
}

// ----- Rules of what the panel shows ------------------------------------------------------------

TEST_F(SectionPanelTest, RulesOfTheDescription) {
  // The section counts from 0 while the texts count from 1: section 1 is described as "Section 2".
  // The strings are looked for as parts of the text, and prepare may be null.
  struct Case {
    const char* what;
    int sections;
    std::function<void(TDoc&)> prepare;
    int section;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"one section has no Breaks category", 1, nullptr, 0, {"Page Settings"}, {"Breaks"}},
      {"two sections have it", 2, nullptr, 1, {"Breaks", "[7|next page section break] before."}, {"after."}},
      {"a continuous break without footnotes",
       3,
       [](TDoc& d) {
         // A break's kind is kept by the section it ends. For section 1 the break before it is
         // thus in section 0 and the break after it in section 1; 0 means continuous.
         d.Sections->Get<TSection>(0)->BreakKind = 0;
         d.Sections->Get<TSection>(1)->BreakKind = 0;
       },
       1,
       {"[7|continuous section break] before.",
        "*Note:* The above settings are those of Section 2. Even so, the pages of Section 2 currently display with the "
        "margins and page format of [46|Section 1].",
        "The document pages of Section 2 use headers and footers of previous section"},
       {"bottom-aligned footnotes", "But Section 2 still has"}},
      {"own headers after a continuous break",
       2,
       [](TDoc& d) {
         d.Sections->Get<TSection>(0)->BreakKind = 0;
         d.EditHeaderFooter(true, 0, nullptr);
         d.EditHeaderFooter(false, -1, nullptr);
         TField* slots[6] = {};
         std::copy(std::begin(d.Sections->Get<TSection>(0)->HeaderFooter),
                   std::end(d.Sections->Get<TSection>(0)->HeaderFooter), slots);
         // The slot of the second section gets the same field pointer as the first one's. A slot
         // that isn't null counts as a header of its own, and since the continuous break keeps
         // both sections on one page, which takes the first section's header, the second's is
         // described as unused.
         d.Sections->Get<TSection>(1)->HeaderFooter[hfOddHeader] = slots[hfOddHeader];
       },
       1,
       {" But Section 2 still has its own headers/footers that aren't used by any of the document pages:\n"
        "Odd Page header. [23|View] or [25|Delete]"},
       {"Odd Page header. [23|View / Edit]"}},
      {"a custom paper size",
       1,
       [](TDoc& d) {
         // Sizes are in twentieths of a point, 1440 to the inch: 5669 / 1440 * 2.54 is 10.0 cm and
         // 8504 / 1440 * 2.54 is 15.0 cm. The height is the larger, hence portrait.
         d.Sections->Get<TSection>(0)->Page.Width = 5669;
         d.Sections->Get<TSection>(0)->Page.Height = 8504;
       },
       0,
       {"Paper format: custom, 10 x 15 cm, portrait orientation. [10|Change...]"},
       {}},
      {"line numbers and columns",
       1,
       [](TDoc& d) {
         TSection* s = d.Sections->Get<TSection>(0);
         // The distance from the text is left as it is in a new document, which the expected text
         // shows as "Auto".
         s->Page.LineNumberInterval = 5;
         s->Page.LineNumberStart = 1;
         s->Page.SetLineNumberRestartKind(lnContinuous);
         s->Columns.Count = 3;
         s->Columns.EqualWidths = 0;
         s->Columns.LineBetween = 1;
       },
       0,
       {"Start at: 1; distance from text: Auto; count by: 5; continuous numbering. [17|Change...]",
        "3 columns; columns can have different widths; line between columns. [9|Change...]"},
       {"No line numbers"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(Sections(c.sections));
    if (c.prepare) c.prepare(*doc);
    // The cases write to the sections directly, with no operation that would tell the layout. The
    // pages that Use made are dropped and laid out again, or the description would speak of the
    // old ones.
    doc->FreePages();
    doc->FormatAllPages();
    const std::string text = Described(c.section);
    for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\nin\n" << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\nin\n" << text;
    PopActiveDocument();
  }
}

TEST_F(SectionPanelTest, BottomFootnotesBeforeAContinuousBreakAreNoted) {
  REQUIRE_TOOL("soffice");
  ASSERT_TRUE(LoadFixture());
  // The first section holds a footnote at the bottom of the page; a next-page break follows it.
  const std::string note =
      "*Note:* [46|Section 1] includes bottom-aligned footnotes on its last page. To avoid mixing "
      "footnotes from different sections on the same page, Section 2 will start on a new page";
  EXPECT_EQ(Described(0).find(note), std::string::npos);
  EXPECT_EQ(Described(1).find(note), std::string::npos);
  // One break is described from both its sides: as the one after the first section and as the one
  // before the second. Both must change with this single field.
  Section(0)->BreakKind = 0;
  EXPECT_NE(Described(0).find("[8|continuous section break] after. " + note), std::string::npos) << Described(0);
  EXPECT_NE(Described(1).find("[7|continuous section break] before. " + note), std::string::npos) << Described(1);
  // The footnotes below the text: no note.
  Section(0)->FootnoteOptions.Location = 0;
  EXPECT_EQ(Described(1).find("bottom-aligned"), std::string::npos);
}

TEST_F(SectionPanelTest, ASelectionOverTwoSectionsHighlightsNone) {
  Use(BuildPars({R"("one"{section})", R"("two")"}, true));
  doc->SetCaret(1, 1, 0, -1);
  EXPECT_EQ(CaretSectionIndex(*doc), 1);
  doc->SelectRange(0, 1, 0, 2, 0);
  EXPECT_EQ(CaretSectionIndex(*doc), 0);
  // From paragraph 0 into paragraph 1, so over the section break. The index is then -1, which
  // DescribeSection takes as no section and answers with a text in place of the categories.
  doc->SelectRange(0, 1, 1, 2, 0);
  EXPECT_EQ(CaretSectionIndex(*doc), -1);
  EXPECT_EQ(Readable(DescribeSection(*doc, -1, 0x7F)), "<No section selected>");
}

TEST_F(SectionPanelTest, CollapsedCategoriesKeepTheirHeadingsAndTheMenuSetsThemAll) {
  THeadlessDriver driver;
  TForm form{nullptr};
  Use(BuildPars({R"("one")"}, true));
  TSectionPanel panel(&form);
  // The cases build on each other, each starting from the mask the one before left: 0x7F, all
  // collapsed 0x00, bit 3 turned on 0x08 and off again 0x00, all expanded 0x7F, then bit 5 turned
  // off, 0x7F ^ 0x20 = 0x5F. Their order matters.
  struct Case {
    const char* what;
    std::function<void()> act;
    uint8_t want;
  } cases[] = {
      {"Collapse All", [&] { FindMenuItemByCommand(panel.BoxMenu, 6591)->Click(); }, 0x00},
      {"one category", [&] { panel.LinkClick(3); }, 0x08},
      {"again", [&] { panel.LinkClick(3); }, 0x00},
      {"Expand All", [&] { FindMenuItemByCommand(panel.BoxMenu, 6590)->Click(); }, 0x7F},
      {"one collapsed", [&] { panel.LinkClick(5); }, 0x5F},
  };
  GeneralOptions.CBCats[0] = 0x7F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(GeneralOptions.CBCats[0] & 0x7F, c.want);
    const std::string text = Readable(panel.Box->Text);
    // Starts at 1 because category 0, the breaks, isn't shown for a document of one section.
    for (int k = 1; k < 7; ++k) {
      const std::string heading = WideToUtf8(MsgW(1941 + k));
      const bool open = (c.want >> k) & 1;
      // An open category 3 must read "[3|-]*{3|Heading:*}" and a collapsed one
      // "[3|+]*{3|Heading*}": the box and the heading are two links with the same id, and the
      // colon is there only while something follows.
      EXPECT_NE(text.find(std::string(open ? "[" : "[") + std::to_string(k) + (open ? "|-]" : "|+]") + "*{" +
                          std::to_string(k) + "|" + heading + (open ? ":" : "") + "*}"),
                std::string::npos)
          << heading << "\n"
          << text;
    }
    // The paper format belongs to category 1, so it shows only with bit 0x02 set: for 0x7F and
    // 0x5F, but not for 0x00 and 0x08.
    EXPECT_EQ(text.find("Paper format") != std::string::npos, (c.want & 0x02) != 0);
  }
}

TEST_F(SectionPanelTest, AReadOnlyDocumentOnlyExpandsAndCollapses) {
  Use(BuildPars({R"("one"{section})", R"("two")"}, true));
  doc->SetFlag(dsReadOnly, true);
  THeadlessDriver driver;
  TForm form{nullptr};
  TSectionPanel panel(&form);
  Highlight(0);
  const uint32_t serial = doc->GetLastOperationSerial();
  // The ids 0 to 6 expand and collapse the categories. They change the options and not the
  // document, so they must work here as well.
  for (int id = 0; id < 7; ++id) {
    const uint8_t before = GeneralOptions.CBCats[0];
    panel.LinkClick(id);
    EXPECT_NE(GeneralOptions.CBCats[0], before) << id;
  }
  int dialogs = 0;
  // Counts its calls and accepts, so a dialog that got through in spite of the read-only flag
  // would be noticed by the count and by the operation serial.
  SetPageFormatFormHook([&](TDoc*, TPageParams&, uint8_t&) { return ++dialogs > 0; });
  for (int id : {10, 11, 12, 13, 14, 15, 18, 21, 42, 43, 47}) {
    messages.clear();
    panel.LinkClick(id);
    EXPECT_EQ(messages.size(), 1u) << id;  // the read-only notice
  }
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(doc->GetLastOperationSerial(), serial);
  EXPECT_EQ(HighlightedSectionIndex(*doc), 0);
}

// ----- Link actions --------------------------------------------------------------------------------

class SectionLinks : public SectionPanelTest {
 protected:
  // The panel is made after the base class has installed the command layer and set the options.
  void SetUp() override {
    SectionPanelTest::SetUp();
    panel = std::make_unique<TSectionPanel>(&form);
  }
  // The panel goes first, while the document it shows is still active and the hooks are still in
  // place.
  void TearDown() override {
    panel.reset();
    SectionPanelTest::TearDown();
  }
  // The number of undo steps a click made.
  int32_t Steps(uint32_t since) { return doc->CountOperationsSince(since); }
  // Declared before the form and the panel, so it is there when they are made and is destroyed
  // after them.
  THeadlessDriver driver;
  TForm form{nullptr};
  std::unique_ptr<TSectionPanel> panel;
};

TEST_F(SectionLinks, TogglesAreOneUndoStepEach) {
  // Reads the setting a link toggles. Links 14 and 15 change bits 0 and 1 of one value of the
  // document, the others a field of the highlighted section's page settings.
  struct Case {
    int id;
    std::function<int(TDoc&)> read;
  } cases[] = {
      {12, [](TDoc& d) { return int{d.Sections->Get<TSection>(1)->Page.MirrorMargins}; }},
      {13, [](TDoc& d) { return int{d.Sections->Get<TSection>(1)->Page.EndnotesAtDocEnd}; }},
      {42, [](TDoc& d) { return int{d.Sections->Get<TSection>(1)->Page.TitlePage}; }},
      {43, [](TDoc& d) { return int{d.Sections->Get<TSection>(1)->Page.FacingPages}; }},
      {14, [](TDoc& d) { return d.NoteSeparators & 1; }},
      {15, [](TDoc& d) { return (d.NoteSeparators >> 1) & 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Use(BuildPars({R"("one"{section})", R"("two"{section})", R"("three")"}, true));
    Highlight(1);
    const int before = c.read(*doc);
    const uint32_t serial = doc->GetLastOperationSerial();
    panel->LinkClick(c.id);
    EXPECT_NE(c.read(*doc), before);
    EXPECT_EQ(Steps(serial), 1);
    // Only these two are compared with the other sections. All sections of the new document start
    // alike, so the value read before from section 1 is also what sections 0 and 2 must still
    // have.
    if (c.id == 13 || c.id == 42) {
      // A setting of one section: the others keep theirs.
      for (int s : {0, 2})
        EXPECT_EQ(c.id == 13 ? Section(s)->Page.EndnotesAtDocEnd : Section(s)->Page.TitlePage, before);
    }
    doc->Undo(true);
    EXPECT_EQ(c.read(*doc), before);
    PopActiveDocument();
  }
}

TEST_F(SectionLinks, BreakLinksPopUpTheBreakMenuAtTheRightBreak) {
  Use(BuildPars({R"("one"{section})", R"("two"{section})", R"("three")"}, true));
  // Link 7 is the break before the highlighted section 1, which ends section 0 in paragraph 0;
  // link 8 is the break after it, in paragraph 1 and kept by section 1 itself. The menu commands
  // start at 15650 with kind 0, so 15652 must leave kind 2.
  struct Case {
    int id;
    int32_t caretPar;
    const char16_t* letter;
    TCommandId choice;
    int changed;
  } cases[] = {{7, 0, u"c", 15650, 0}, {8, 1, u"e", 15652, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Highlight(1);
    std::vector<TCommandId> shown;
    // Queued before the click, because the click returns only when its menu has closed. The step
    // runs while the menu is open and chooses the item by its letter.
    driver.AddStep([&](THeadlessDriver& d, TWindow*) {
      ASSERT_FALSE(OpenMenuWindows().empty());
      d.TypeText(c.letter);
    });
    panel->LinkClick(c.id);
    EXPECT_EQ(doc->Caret.Pos.Par, c.caretPar);
    EXPECT_EQ(Section(c.changed)->BreakKind, c.choice - 15650);
  }
}

TEST_F(SectionLinks, DialogLinksActOnTheHighlightedSectionAlone) {
  Use(BuildPars({R"("one"{section})", R"("two"{section})", R"("three")"}, true));
  // The caret is put in another section than the highlighted one on purpose: were the links to
  // follow the caret, section 0 would change and the checks below would fail.
  doc->SetCaret(0, 0, 0, -1);
  Highlight(1);
  // 10 and 11: the page settings on the paper or the margins tab, for this section only.
  for (int id : {10, 11}) {
    SCOPED_TRACE(id);
    // Values that the hook can't leave behind, so the checks fail if the dialog is never asked
    // for.
    uint32_t flags = 0;
    int32_t tab = -1;
    SetPageFormatFormHook([&](TDoc*, TPageParams& page, uint8_t& applyTo) {
      flags = CommandStateFlags();
      tab = PageFormatLastPage();
      // 2010 for link 10 and 2011 for link 11, so the second round can't pass on what the first
      // one left.
      page.MarginLeft = 2000 + id;
      applyTo = 0;
      return true;
    });
    const uint32_t serial = doc->GetLastOperationSerial();
    panel->LinkClick(id);
    // The flag 0x200 is set only while the dialog is open. It has to be cleared afterwards, or
    // later commands would run under the same restriction.
    EXPECT_TRUE(flags & 0x200);
    EXPECT_FALSE(CommandStateFlags() & 0x200);
    EXPECT_EQ(tab, id == 10 ? 1 : 0);
    EXPECT_EQ(Section(1)->Page.MarginLeft, 2000 + id);
    EXPECT_NE(Section(0)->Page.MarginLeft, 2000 + id);
    EXPECT_NE(Section(2)->Page.MarginLeft, 2000 + id);
    EXPECT_EQ(Steps(serial), 1);
    // The caret went into the section.
    EXPECT_EQ(doc->GetParSection(doc->Caret.Pos.Par), Section(1));
  }
  // 44 and 45: the note settings on their page, applied to this section alone.
  for (int id : {44, 45}) {
    SCOPED_TRACE(id);
    uint8_t kind = 0;
    // Stands in for the notes dialog: it keeps the page asked for, 1 for footnotes and 2 for
    // endnotes, and changes only the matching options. The start numbers 44 and 45 tell the result
    // from the 1 that the other sections keep.
    SetFootnoteFormHook(
        [&](TDoc*, TNoteOptions& foot, TNoteOptions& end, uint8_t&, bool, bool settings, TInsertNote_Options& options) {
          EXPECT_TRUE(settings);
          kind = options.NoteKind;
          (id == 44 ? foot : end).StartAt = id;
          return nrApply;
        });
    panel->LinkClick(id);
    EXPECT_EQ(kind, id == 44 ? 1 : 2);
    EXPECT_EQ((id == 44 ? Section(1)->FootnoteOptions : Section(1)->EndnoteOptions).StartAt, id);
    EXPECT_EQ((id == 44 ? Section(0)->FootnoteOptions : Section(0)->EndnoteOptions).StartAt, 1);
    EXPECT_EQ((id == 44 ? Section(2)->FootnoteOptions : Section(2)->EndnoteOptions).StartAt, 1);
  }
  // 9: the columns dialog with the same restriction.
  uint32_t flags = 0;
  // Answers as if cancelled, so nothing is changed and only the flag is looked at; it must be
  // cleared after a cancelled dialog too.
  SetColumnEditFormHook([&](TDoc*) {
    flags = CommandStateFlags();
    return false;
  });
  panel->LinkClick(9);
  EXPECT_TRUE(flags & 0x200);
  EXPECT_FALSE(CommandStateFlags() & 0x200);
}

TEST_F(SectionLinks, HeadersAndFootersAreCreatedViewedAndDeleted) {
  Use(Sections(3));
  Highlight(0);
  // An Even Page header without odd and even pages: No changes nothing.
  const uint32_t serial = doc->GetLastOperationSerial();
  answer = mrNo;
  // The second argument is the action: 0 makes the header, 1 views it or ends the viewing, 2 makes
  // an own one from the header in use, 3 deletes it.
  panel->LinkClick(SectionLink::HeaderFooter(hfEvenHeader, 0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("odd and even pages"), std::string::npos);
  EXPECT_EQ(doc->GetLastOperationSerial(), serial);
  EXPECT_EQ(Section(0)->HeaderFooter[hfEvenHeader], nullptr);
  // Yes turns the option on and makes the header; the first section has only an odd page (page
  // 1), so the header is dropped again with a notice, and neither Undo nor Redo brings it back.
  messages.clear();
  answer = mrYes;
  panel->LinkClick(SectionLink::HeaderFooter(hfEvenHeader, 0));
  // Odd and even pages are an option of the whole document, so it is on in the third section as
  // well, though the first was highlighted.
  EXPECT_EQ(Section(0)->Page.FacingPages, 1);
  EXPECT_EQ(Section(2)->Page.FacingPages, 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("no page of the required type belongs to Section 1"), std::string::npos);
  EXPECT_EQ(Section(0)->HeaderFooter[hfEvenHeader], nullptr);
  EXPECT_EQ(doc->GetRedoOperationSerial(), 0u);
  // Counted from before the first click, so it also shows that No added no step and that the
  // dropped header left none.
  EXPECT_EQ(Steps(serial), 1);  // the option alone

  // An odd header made for page 1, copied into the third section (page 3, odd), viewed and
  // deleted there.
  panel->LinkClick(SectionLink::HeaderFooter(hfOddHeader, 0));
  TField* odd = Section(0)->HeaderFooter[hfOddHeader];
  ASSERT_NE(odd, nullptr);
  TTextRange r;
  // A header's words stand in paragraphs of their own, which the field's range leads to. The caret
  // goes to the first of them, so the insertion lands in the header and not in the main text.
  ASSERT_TRUE(doc->CopyFieldRange(odd, r));
  doc->SetCaret(r.Start.Pos.Par, 0, 0, -1);
  const WideString words = u"Head";
  doc->InsertStringOp(&words, 0);
  EXPECT_NE(Described(0).find("Odd Page header. [23|View"), std::string::npos) << Described(0);
  EXPECT_NE(Described(2).find("Section 3 has no defined individual Odd Page header. The Odd pages of Section 3 are "
                              "currently using the Odd Page header of [46|Section 1]. [24|Create own Odd Page header "
                              "for Section 3]."),
            std::string::npos)
      << Described(2);
  Highlight(2);
  panel->LinkClick(SectionLink::HeaderFooter(hfOddHeader, 2));
  TField* own = Section(2)->HeaderFooter[hfOddHeader];
  ASSERT_NE(own, nullptr) << (messages.empty() ? "" : messages.back());
  ASSERT_TRUE(doc->CopyFieldRange(own, r));
  WideString text;
  doc->GetText(r, 0, text);
  EXPECT_NE(WideToUtf8(text).find("Head"), std::string::npos);
  panel->LinkClick(SectionLink::HeaderFooter(hfOddHeader, 1));
  // The same link works as a switch: the first click opens the header for editing, the second
  // closes it.
  EXPECT_EQ(doc->ActiveHeaderFooter, own);
  panel->LinkClick(SectionLink::HeaderFooter(hfOddHeader, 1));
  EXPECT_EQ(doc->ActiveHeaderFooter, nullptr);
  const uint32_t beforeDelete = doc->GetLastOperationSerial();
  panel->LinkClick(SectionLink::HeaderFooter(hfOddHeader, 3));
  EXPECT_EQ(Section(2)->HeaderFooter[hfOddHeader], nullptr);
  EXPECT_EQ(Section(0)->HeaderFooter[hfOddHeader], odd);
  EXPECT_EQ(Steps(beforeDelete), 1);
  doc->Undo(true);
  // The pointer itself is compared: Undo brings back the very same field, not a new one with equal
  // text.
  EXPECT_EQ(Section(2)->HeaderFooter[hfOddHeader], own);
}

TEST_F(SectionLinks, AnUnusedFooterOffersAPreview) {
  Use(BuildPars({R"("one")"}, true));
  Highlight(0);
  // A first-page footer with words, then the option off: no page uses it.
  answer = mrYes;
  panel->LinkClick(SectionLink::HeaderFooter(hfFirstFooter, 0));
  TField* footer = Section(0)->HeaderFooter[hfFirstFooter];
  ASSERT_NE(footer, nullptr);
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(footer, r));
  // Ends the editing of the footer that the link began; the range read before it still gives the
  // paragraph to type into.
  doc->EditHeaderFooter(false, -1, nullptr);
  doc->SetCaret(r.Start.Pos.Par, 0, 0, -1);
  const WideString words = u"Foot words";
  doc->InsertStringOp(&words, 0);
  // Making the footer turned the option on, so this click turns it off. The footer stays in its
  // slot, but after the layout below no page shows it.
  panel->LinkClick(SectionLink::kDifferentFirst);
  doc->FormatAllPages();
  EXPECT_NE(Described(0).find("~*Note:* currently, none of the document pages use this footer.~"), std::string::npos);
  messages.clear();
  answer = mrNo;
  // The preview is a document of its own, so the number of open ones tells whether it was made:
  // the same after No, one more after Yes, with the new one last in the list.
  const size_t open = OpenDocumentList().size();
  panel->LinkClick(SectionLink::HeaderFooter(hfFirstFooter, 1));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Currently, none of the document pages use this footer."), std::string::npos);
  EXPECT_NE(messages[0].find("preview the contents of this footer in a separate window?"), std::string::npos);
  EXPECT_EQ(OpenDocumentList().size(), open);
  answer = mrYes;
  panel->LinkClick(SectionLink::HeaderFooter(hfFirstFooter, 1));
  ASSERT_EQ(OpenDocumentList().size(), open + 1);
  TDoc* preview = OpenDocumentList().back();
  WideString text;
  // The whole main text, from its start to the end of its last paragraph. The footer's words are
  // expected there, as ordinary text of the preview.
  preview->GetText(TextRange(0, 0, preview->StoryCounts[0] - 1, preview->ParLength(preview->StoryCounts[0] - 1)), 0,
                   text);
  EXPECT_NE(WideToUtf8(text).find("Foot words"), std::string::npos);
}

// ----- The panel on the board ---------------------------------------------------------------------

TEST_F(SectionPanelTest, ThePanelOnTheBoardMatchesItsGoldenPicture) {
  REQUIRE_TOOL("soffice");
  THeadlessDriver driver;
  TScopedMetrics metrics;
  // A fixed resolution and screen size, so the picture doesn't depend on the machine the test runs
  // on.
  metrics.SetResolution(96);
  metrics.SetScreen(1600, 900);
  InitCommandBars();
  CreateToolbarManager();
  // Needs the manager made just before, whose settings give the spacing and the size of the
  // buttons.
  LoadToolbarImages(ToolbarManager()->ActiveSettings().CompactSpacing, ToolbarManager()->ActiveSettings().ButtonSize);
  // Cleans up also when an ASSERT leaves the test early. Declared before the form and the board,
  // it is destroyed after both of them.
  struct TFreeBars {
    ~TFreeBars() {
      FreeToolbarManager();
      BoardHost() = TBoardHost{};
    }
  } freeBars;
  ASSERT_TRUE(LoadFixture());
  TForm form{nullptr};
  form.SetBounds(0, 0, 900, 700);
  form.Show();
  ViewOptions.ControlBoard[0] = 1;
  ViewOptions.ControlBoard[1] = 0;
  ViewOptions.DisCBTabs = ViewOptions.CBTabs2 = 0;
  // Tab 3 is the one whose container holds the Sections panel, as the check of the panel's parent
  // confirms.
  ViewOptions.CBTab = 3;
  std::unique_ptr<TControlBoard> board(new TControlBoard(&form, 0));
  BoardHost().Board = [&](int i) { return i == 0 ? board.get() : nullptr; };
  board->SetParent(&form);
  board->SetBounds(0, 0, ControlBoardMinWidth() + 60, 640);
  board->Show();
  driver.Pump();
  TSectionPanel* panel = SectionPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->Parent(), board->Containers[3]);
  // The second section highlighted, with breaks and page settings expanded.
  GeneralOptions.CBCats[0] = 0x03;
  doc->SectionPanelSection = 1;
  board->RefreshCurrentPanel();
  driver.Pump();
  EXPECT_EQ(panel->List->Items.size(), 5u);
  EXPECT_EQ(panel->List->ItemIndex(), 1);
  TBitmap* window = form.Buffer();
  ASSERT_NE(window, nullptr);
  // The container's rectangle is used for the form's picture as it stands; that holds because the
  // board is placed at 0, 0 of the form.
  const TRect r = board->Containers[3]->BoundsRect();
  TBitmap b;
  b.SetSize(r.Width(), r.Height());
  b.Canvas().CopyRect({0, 0, r.Width(), r.Height()}, window->Canvas(), r);
  EXPECT_TRUE(MatchesGoldenPicture(b, "panels/sections-panel.png"));
  board.reset();
}

// ----- LibreOffice judges the result -----------------------------------------------------------

std::string RtfOf(TDoc& doc) {
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  doc.SetRangeToMainPart(o.Range);
  // WriteFile returns something other than zero when it fails; the caller then gets an empty text.
  if (doc.WriteFile(o)) return {};
  return std::string(out.AsStringView());
}

TEST_F(SectionLinks, LibreOfficeReadsTheFirstPageHeaderAndTheMirroredPages) {
  REQUIRE_TOOL("soffice");
  Use(BuildPars({R"("one"{section})", R"("two")"}, true));
  Highlight(1);
  // The second section: a different first page (link 42) and its own first-page header with words.
  panel->LinkClick(SectionLink::kDifferentFirst);
  panel->LinkClick(SectionLink::HeaderFooter(hfFirstHeader, 0));
  TField* header = Section(1)->HeaderFooter[hfFirstHeader];
  ASSERT_NE(header, nullptr);
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(header, r));
  doc->EditHeaderFooter(false, -1, nullptr);
  doc->SetCaret(r.Start.Pos.Par, 0, 0, -1);
  const WideString words = u"Qfirst header";
  doc->InsertStringOp(&words, 0);
  std::unique_ptr<TDoc> mirrored = BuildPars({R"("one"{section})", R"("two")"}, true);
  // Put on top of the fixture's document, so the same panel now acts on this one. It is owned by
  // this test alone and has to be popped before it goes out of scope.
  PushActiveDocument(mirrored.get());
  mirrored->SectionPanelSection = 1;
  panel->LinkClick(SectionLink::kMirror);
  PopActiveDocument();

  const std::string dir = std::filesystem::temp_directory_path() / ("zex-sectionlinks-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each temporary stream is closed at the end of its statement, so both files are complete when
  // LibreOffice reads them.
  std::ofstream(dir + "/first.rtf", std::ios::binary) << RtfOf(*doc);
  std::ofstream(dir + "/mirrored.rtf", std::ios::binary) << RtfOf(*mirrored);
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo",
                                  {{dir + "/first.rtf", dir + "/first.fodt", "OpenDocument Text Flat XML", ""},
                                   {dir + "/mirrored.rtf", dir + "/mirrored.fodt", "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(
      RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", dir + "/first.fodt", "master|Qfirst header"}, 60,
              &report))
      << report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", dir + "/mirrored.fodt",
                       "page|style:page-usage=mirrored"},
                      60, &report))
      << report;
  // After a failure the folder stays, with the RTF written and what LibreOffice made of it.
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
