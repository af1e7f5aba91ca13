// The Go To window on a laid-out document of several pages, two sections, a footnote, a table and
// a bookmark: jumps by number, by signed steps and one at a time, the buttons and the list as they
// follow the target and the view, and its picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ValEdit.h"
#include "dialogs/GoTo.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/Messages.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"

namespace {

const std::string kFont = R"({Font="Liberation Serif"}{Size=24}{Language=1033})";

std::string Par(int i, const std::string& text, const std::string& format = "", const std::string& end = "{containerbreak}",
                int story = 0) {
  return "par " + std::to_string(i) + " story=" + std::to_string(story) +
         (format.empty() ? "" : " format{" + format + "}") + " " + kFont + text + end + "\n";
}

// Pages: 1 "alpha"; 2 "beta" (a footnote mark) and an empty paragraph; 3 "gamma", a table of two
// cells and "delta", which ends the first section; 4 "eps"; 5 "zeta" (the bookmark "Mark");
// 6 "eta"; 7 "theta".
std::string FixtureDump() {
  const std::string page = "page=12240x15840 margins=1440,1440,1440,1440 columns=1";
  return "section 0 " + page + "\n" + "section 1 " + page + " break=1\n" +  //
         Par(0, "\"alpha\"") +
         Par(1, "\"beta\"{field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3 flags=1 link=#2}",
             "PageBreakBefore=1") +
         Par(2, "") +  //
         Par(3, "\"gamma\"", "PageBreakBefore=1") +  //
         Par(4, "\"c1\"", "", "{cell}") + Par(5, "\"c2\"", "", "{cell}") + "par 6 story=0 {row}\n" +
         Par(7, "\"delta\"", "", "{section}") +  //
         Par(8, "\"eps\"") +
         Par(9, "{field< #1 kind 1 \"Mark\"}\"zeta\"{field> #1 kind 1 \"Mark\"}", "PageBreakBefore=1") +
         Par(10, "\"eta\"", "PageBreakBefore=1") + Par(11, "\"theta\"", "PageBreakBefore=1") +
         "par 12 story=1 {field< #2 kind 2 link=#0}" + kFont + "\"note\"{containerbreak}{field> #2 kind 2 link=#0}\n";
}

int32_t PageOfCaret(TDoc& d) {
  for (int32_t i = 0; i < d.Pages->Count; ++i) {
    TList* lines = d.Pages->Get<TPage>(i)->CollectLines(AreaSet({0}));
    bool found = false;
    for (int32_t k = 0; k < lines->Count && !found; ++k) {
      const TLine* line = lines->Get<TLine>(k);
      found = line->Par && line->Par->GetIndex() == d.Caret.Pos.Par && line->PosStart <= d.Caret.Pos.Offset &&
              d.Caret.Pos.Offset <= line->PosStart + line->PosCount;
    }
    ReleaseList(lines);
    if (found) return i + 1;
  }
  return 0;
}

class GoTo : public ::testing::Test {
 protected:
  void SetUp() override {
    flags_ = GeneralOptions.Flags;
    doc = BuildDoc(FixtureDump(), true);
    doc->FormatAllPages();
    PushActiveDocument(doc.get());
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
    ShowGoToForm();
    form = GoToForm();
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    FreeGoToForm();
    SetMessageDlgHook(nullptr);
    PopActiveDocument();
    GeneralOptions.Flags = flags_;
  }
  void Caret(int32_t par, int32_t offset = 0) {
    doc->DropSelection(0);
    doc->SetCaret(par, offset, 0, 0);
  }
  void Type(const char16_t* text) { form->NumUpDnEdt->SetText(text); }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TGoToForm* form = nullptr;
  std::vector<std::string> messages;
  uint32_t flags_ = 0;
};

TEST_F(GoTo, TheFixtureHasTheShapeTheCasesAssume) {
  // A window just made shows an empty field, so that what is typed is the whole number.
  EXPECT_EQ(form->NumUpDnEdt->Text(), u"");
  EXPECT_EQ(doc->Pages->Count, 7);
  EXPECT_EQ(CountGoToItems(*doc, gtSection).Count, 2);
  EXPECT_EQ(CountGoToItems(*doc, gtFootnote).Count, 1);
  EXPECT_EQ(CountGoToItems(*doc, gtTable).Count, 1);
  EXPECT_EQ(CountGoToItems(*doc, gtBookmark).Count, 1);
  // Counted paragraphs leave the empty one and the row end out; the count is one past them.
  EXPECT_EQ(CountGoToItems(*doc, gtParagraph).Count, 11);
}

TEST_F(GoTo, JumpsByNumberStepAndNext) {
  struct TCase {
    const char* name;
    uint8_t target;
    int32_t caretPar;
    const char16_t* typed;
    int clicks;
    int32_t page;           // the caret's page afterwards (1-based); 0: not checked
    int32_t par;            // the caret's paragraph afterwards; -1: not checked
    const char16_t* after;  // the field afterwards
  } cases[] = {
      {"+3 twice moves six pages and keeps its sign", gtPage, 0, u"+3", 2, 7, 11, u"+3"},
      {"-100 on page 5 goes to page 1", gtPage, 9, u"-100", 1, 1, 0, u"-100"},
      {"an empty field goes to the next page", gtPage, 0, u"", 1, 2, 1, u""},
      {"a page by number", gtPage, 11, u"4", 1, 4, 8, u"4"},
      {"next section", gtSection, 0, u"", 1, 4, 8, u""},
      {"a section by number", gtSection, 10, u"1", 1, 1, 0, u"1"},
      {"paragraph 3 skips the empty one", gtParagraph, 0, u"3", 1, 3, 3, u"3"},
      {"a paragraph past the end goes to the last one", gtParagraph, 0, u"11", 1, 7, 11, u"11"},
      {"the footnote's mark", gtFootnote, 0, u"", 1, 2, 1, u""},
      {"the table's first paragraph", gtTable, 0, u"1", 1, 3, 4, u"1"},
      {"line 1 is the first laid-out line", gtLine, 10, u"1", 1, 1, 0, u"1"},
      {"-1 from a line goes one line up", gtLine, 3, u"-1", 1, 2, 2, u"-1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Caret(c.caretPar);
    form->SelectKind(c.target);
    Type(c.typed);
    for (int i = 0; i < c.clicks; ++i) form->GoToBtn->Click();
    if (c.page) {
      EXPECT_EQ(PageOfCaret(*doc), c.page);
    }
    if (c.par >= 0) {
      EXPECT_EQ(doc->Caret.Pos.Par, c.par);
    }
    EXPECT_EQ(form->NumUpDnEdt->Text(), WideString(c.after));
    EXPECT_EQ(messages, std::vector<std::string>{});
    messages.clear();
  }
  // Line 1 is the start of the first line.
  EXPECT_EQ(doc->Caret.Pos.Offset, 0);
}

TEST_F(GoTo, AnInvalidNumberShowsTheRangeAndNothingMoves) {
  struct TCase {
    const char16_t* typed;
    const char* message;
  } cases[] = {
      {u"8", "The number must be between 1 and 7."},
      {u"0", "The number must be between 1 and 7."},
      {u"+x", "The specified number is invalid."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.typed));
    messages.clear();
    Caret(3);
    form->SelectKind(gtPage);
    Type(c.typed);
    form->GoToBtn->Click();
    EXPECT_EQ(doc->Caret.Pos.Par, 3);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(form->NumUpDnEdt->Text(), WideString(c.typed));
  }
}

TEST_F(GoTo, PreviousAndNextFollowTheCurrentItem) {
  Caret(0);
  form->SelectKind(gtPage);
  EXPECT_FALSE(form->PrevBtn->Enabled());  // from the first item
  EXPECT_TRUE(form->GoToBtn->Enabled());
  EXPECT_EQ(form->GoToBtn->Caption(), MsgW(SNext));
  Type(u"2");
  EXPECT_EQ(form->GoToBtn->Caption(), MsgW(SGo));
  EXPECT_FALSE(form->PrevBtn->Enabled());
  Type(u"");
  Caret(8);
  form->Refresh();
  ASSERT_TRUE(form->PrevBtn->Enabled());
  form->PrevBtn->Click();
  EXPECT_EQ(PageOfCaret(*doc), 3);
  EXPECT_EQ(doc->Caret.Pos.Par, 3);
  // On the last page Next has nowhere to go.
  Caret(11);
  form->Refresh();
  EXPECT_FALSE(form->GoToBtn->Enabled());
}

TEST_F(GoTo, TheWindowFollowsTheTargetAndTheView) {
  // Without endnotes: "&Next", disabled.
  form->SelectKind(gtEndnote);
  EXPECT_EQ(form->GoToBtn->Caption(), MsgW(SNext));
  EXPECT_FALSE(form->GoToBtn->Enabled());
  EXPECT_EQ(form->NumLbl->Caption(), MsgW(SEnterEndnoteNumber));
  // Another target empties the field.
  form->SelectKind(gtLine);
  Type(u"12");
  form->GoToLstBx->SetItemIndex(1);
  form->GoToLstBx->Click();
  EXPECT_EQ(form->Target, gtSection);
  EXPECT_EQ(form->NumUpDnEdt->Text(), u"");
  // Outside page view there is no "Page"; it comes back at the top.
  doc->ViewKind = 1;
  form->SelectKind(gtPage);
  EXPECT_EQ(form->GoToLstBx->Items.front(), MsgW(SSection));
  EXPECT_EQ(form->Target, gtSection);
  doc->ViewKind = 0;
  form->Refresh();
  EXPECT_EQ(form->GoToLstBx->Items.front(), MsgW(SPage1766));
  EXPECT_EQ(form->GoToLstBx->Items.size(), 8u);
  // Bookmarks: the name box and the sort buttons; the sort choice is the setting.
  form->SelectKind(gtBookmark);
  EXPECT_TRUE(form->NameCmbBx->Visible());
  EXPECT_TRUE(form->SortByNameRadBtn->Visible());
  EXPECT_FALSE(form->NumUpDnEdt->Visible());
  EXPECT_FALSE(form->PrevBtn->Enabled());
  EXPECT_EQ(form->GoToBtn->Caption(), MsgW(SGo));
  EXPECT_EQ(form->NameCmbBx->Text(), u"Mark");
  const bool byName = GeneralOptions.Flags & 0x20000;
  (byName ? form->SortByLocatRadBtn : form->SortByNameRadBtn)->Click();
  EXPECT_EQ((GeneralOptions.Flags & 0x20000) != 0, !byName);
  Caret(0);
  form->GoToBtn->Click();
  EXPECT_EQ(doc->Caret.Pos.Par, 9);
  form->SelectKind(gtPage);
  EXPECT_FALSE(form->NameCmbBx->Visible());
  EXPECT_TRUE(form->NumUpDnEdt->Visible());
}

TEST_F(GoTo, TheToolWindowFlagFollowsTheActivation) {
  std::vector<bool> calls;
  MainWindowHooks().ToolWindowActive = [&](bool active) { calls.push_back(active); };
  form->Perform(WM_ACTIVATE, WA_ACTIVE);
  form->Perform(WM_ACTIVATE, WA_INACTIVE);
  MainWindowHooks().ToolWindowActive = nullptr;
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST_F(GoTo, HeaderEditingIsLeftFirst) {
  ResetExecutedCommands();
  std::unique_ptr<TField> header(TField::CreateKind(fkHeaderFooter));
  doc->ActiveHeaderFooter = header.get();
  ShowGoToForm();
  doc->ActiveHeaderFooter = nullptr;
  EXPECT_EQ(LastExecutedCommand(), 7200);
}

TEST_F(GoTo, Picture) {
  Caret(3);
  form->SelectKind(gtPage);
  Type(u"+2");
  TBitmap* picture = form->Buffer();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*picture, "dialogs/goto-window.png"));
}

}  // namespace
