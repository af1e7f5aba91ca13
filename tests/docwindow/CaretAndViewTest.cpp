// The caret after keys, clicks and typing in a document window: where Enter leaves it after a
// heading, the format typed text takes after the caret moved, the line it stands on after typing
// in a wrapped paragraph, the view following it on key moves, and the page it reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/LongDocument.h"

namespace {

// A letter as word processors write it: a heading (in a bookmark, blue, 16 pt, bold) whose style
// is followed by "Text Body", then three body paragraphs long enough to wrap.
std::string LetterDump() {
  const std::string body =
      "\"Dear reader, these words fill a paragraph of the letter long enough to wrap over more than one "
      "line of the page in a window of this width, and on over a third line as well to be sure of it, with a "
      "fourth line after that for the keys that go up and down in it.\"";
  return "style 0 \"Normal\" id=0 base=-1 next=0\n"
         "style 1 \"Heading 1\" id=1 base=0 next=2 char{Bold=1 Size=32 Color=0xC0504F}\n"
         "style 2 \"Text Body\" id=-1 base=0 next=2\n"
         "par 0 format{Style=1} {field< #0 kind 1 \"top\"}{Bold=1}{Size=32}{Color=0xC0504F}\"A Letter Heading\""
         "{field> #0 kind 1}{containerbreak}\n"
         "par 1 format{Style=2} " +
         body +
         "{containerbreak}\n"
         "par 2 format{Style=2} " +
         body +
         "{containerbreak}\n"
         "par 3 format{Style=2} {field< #1 kind 1 \"end\"}" +
         body + "{field> #1 kind 1}{containerbreak}\n";
}

// The attributes that tell the heading's text from the body's.
void ExpectLook(const TCharFormat& got, const TCharFormat& want, const char* what) {
  EXPECT_EQ(got.Bold, want.Bold) << what;
  EXPECT_EQ(got.Size, want.Size) << what;
  EXPECT_EQ(got.Color, want.Color) << what;
}

class CaretAndView : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    // Enter and the clipboard keys run their commands.
    savedLinks_ = CommandLinks();
    InstallCommandLayer();
  }
  void TearDown() override {
    target_.reset();
    CommandLinks() = savedLinks_;
    SetActiveDoc(nullptr);
    if (doc && doc->Form) doc->Form->Parent()->Hide();
    SetDocFormFactory(nullptr);
  }
  // A recording document made while the document window is installed has that window.
  void Show(std::unique_ptr<TDoc> built, int32_t width = 800, int32_t height = 500) {
    if (doc && doc->Form) doc->Form->Parent()->Hide();
    target_.reset();
    doc = std::move(built);
    form = DocFormOf(doc.get());
    ASSERT_NE(form, nullptr);
    form->Parent()->SetBounds(0, 0, width, height);
    form->SetBounds(0, 0, width, height);
    form->ArrangeControls(form->ClientRect());
    form->Parent()->Show();
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    Application().SetFocus(form);
    target_ = std::make_unique<TCommandTargetScope>(doc.get());
    driver.Pump();
  }
  void Key(uint16_t vk, TShiftState shift = 0) {
    driver.PressKey(vk, shift);
    driver.Pump();
  }
  void Keys(uint16_t vk, int times) {
    for (int i = 0; i < times; ++i) Key(vk);
  }
  // Characters as key presses make them: the key down, the character, the key up.
  void Type(std::u16string_view text) {
    for (char16_t ch : text) {
      const uint16_t vk = ch >= 'a' && ch <= 'z' ? ch - 32 : (ch >= 'A' && ch <= 'Z') || ch == ' ' ? ch : 0x41;
      Application().KeyInput(WM_KEYDOWN, vk);
      Application().CharInput(ch);
      Application().KeyInput(WM_KEYUP, vk);
      driver.Pump();
    }
  }
  void Click(int32_t par, int32_t offset) {
    const TPoint p = CharPoint(*doc, par, offset);
    driver.MouseMove(form, p.x, p.y);
    driver.MouseDown(form, p.x, p.y);
    driver.MouseUp(form, p.x, p.y);
    driver.Pump();
  }
  std::u16string ParText(int32_t par) {
    WideString s;
    doc->GetText(TextRange(par, 0, par, doc->ParLength(par) - 1), 0, s);
    return std::u16string(s);
  }
  // Where the text holds this word: its paragraph and offset.
  TTextPos Find(std::u16string_view word) {
    for (int32_t p = 0; p < doc->ParCount(); ++p)
      if (const size_t at = ParText(p).find(word); at != std::u16string::npos)
        return TTextPos{p, static_cast<int32_t>(at)};
    return TTextPos{-1, -1};
  }
  // The format of the first character of a word in the text.
  TCharFormat FormatOf(std::u16string_view word) {
    const TTextPos at = Find(word);
    TCharFormat f;
    doc->GetCharFormat(at.Par, at.Offset + 1, f);
    return f;
  }
  TCharFormat FormatAt(int32_t par, int32_t offset) {
    TCharFormat f;
    doc->GetCharFormat(par, offset, f);
    return f;
  }
  int32_t StyleOf(int32_t par) { return doc->Par(par)->Format.Get(TParFormat::Style); }
  // The line of the caret's paragraph that holds the caret's offset where the line hint does not
  // matter (inside the line, not at its start).
  TLine* CaretLine() { return doc->CaretLine(); }
  // A line's top and bottom in view pixels.
  int32_t LineTop(const TLine& line) {
    const TBox* box = line.Box;
    return box->ToDocCoords(box->PixelInsets.left, box->PixelInsets.top).y + doc->TwipsToPixelsY(line.Top);
  }
  int32_t LineBottom(const TLine& line) { return LineTop(line) + line.GetPixelHeight(); }
  // The page whose boxes hold the caret's line.
  int32_t PageOfCaretLine() {
    TLine* line = CaretLine();
    return line && line->Box && line->Box->Page ? line->Box->Page->PageIndex : -1;
  }

  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;

 private:
  TCommandLinks savedLinks_;
  std::unique_ptr<TCommandTargetScope> target_;
};

// Enter at the end of a paragraph whose style names the next one puts the caret into the new
// paragraph, as in a paragraph whose style follows itself.
TEST_F(CaretAndView, EnterAtTheEndOfAHeadingLeavesTheCaretInTheNewParagraph) {
  struct Case {
    const char* what;
    int32_t par;
    int32_t nextStyle;
  } cases[] = {{"the heading, followed by Text Body", 0, 2}, {"a Text Body paragraph", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(BuildDoc(LetterDump(), true));
    const std::u16string before = ParText(c.par);
    // At the paragraph's end: from the next one's start, Left.
    Click(c.par + 1, 0);
    Key(VK_LEFT);
    ASSERT_EQ(doc->Caret.Pos, (TTextPos{c.par, doc->ParLength(c.par) - 1}));
    Key(VK_RETURN);
    EXPECT_EQ(doc->Caret.Pos, (TTextPos{c.par + 1, 0}));
    Type(u"Body");
    EXPECT_EQ(ParText(c.par), before);
    EXPECT_EQ(ParText(c.par + 1), u"Body");
    EXPECT_EQ(StyleOf(c.par + 1), c.nextStyle);
    // The word has the body text's format, not the heading's.
    ExpectLook(FormatOf(u"Body"), FormatAt(2, 3), "the word after Enter");
    EXPECT_EQ(doc->Caret.Pos, (TTextPos{c.par + 1, 4}));
  }
}

// The typing format comes from the text where the caret now stands, after every kind of caret
// move, never from the paragraph the caret came from.
TEST_F(CaretAndView, EveryCaretMoveTakesTheTypingFormatFromTheTextAtTheCaret) {
  Show(BuildDoc(LetterDump(), true));
  const TCharFormat heading = FormatAt(0, 3), body = FormatAt(2, 3);
  ASSERT_EQ(heading.Bold, 1);
  ASSERT_EQ(heading.Size, 32);
  ASSERT_NE(body.Bold, 1);
  ASSERT_NE(body.Size, 32);
  struct Case {
    const char* what;
    std::function<void()> move;
    bool inHeading;
    std::u16string typed;
  };
  const Case cases[] = {
      {"a click into the second paragraph", [&] { Click(2, 10); }, false, u"Qclick"},
      {"Ctrl+Home", [&] { Key(VK_HOME, ssCtrl); }, true, u"Qhome"},
      {"Ctrl+End at the end of the last one (after a bookmark's end)", [&] { Key(VK_END, ssCtrl); }, false, u"Qend"},
      {"Ctrl+Home again", [&] { Key(VK_HOME, ssCtrl); }, true, u"Qagain"},
      {"Down into the first body paragraph", [&] { Key(VK_DOWN); }, false, u"Qdown"},
      {"Up back into the heading", [&] { Keys(VK_UP, 3); }, true, u"Qup"},
      {"Right from the heading's end", [&] { Key(VK_END), Key(VK_RIGHT); }, false, u"Qright"},
      {"Left back to the heading's end", [&] { Key(VK_HOME), Key(VK_LEFT); }, true, u"Qleft"},
      {"Go To the last paragraph's bookmark", [&] { doc->GoToBookmark(u"end", false, nullptr); }, false, u"Qgoend"},
      {"Go To the heading's bookmark", [&] { doc->GoToBookmark(u"top", false, nullptr); }, true, u"Qgotop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    const TCharFormat& want = c.inHeading ? heading : body;
    ExpectLook(doc->TypingFormat, want, "the typing format");
    Type(c.typed);
    ExpectLook(FormatOf(c.typed), want, "the typed word");
  }
}

// After typing in a wrapped paragraph the caret stands on the line the typing put it on: drawn
// there, and Home, Shift+Home and Up start from that line.
TEST_F(CaretAndView, TypingInAWrappedParagraphLeavesTheCaretOnItsLine) {
  struct Case {
    const char* what;
    uint16_t vk;
    TShiftState shift;
  } cases[] = {{"Home", VK_HOME, 0}, {"Shift+Home", VK_HOME, ssShift}, {"Up", VK_UP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(BuildDoc(LetterDump(), true));
    Key(VK_END, ssCtrl);
    Type(u"x");
    TPar& par = *doc->Par(3);
    const int32_t last = par.LineCount() - 1;
    ASSERT_GE(last, 2) << "the paragraph does not wrap";
    EXPECT_EQ(doc->Caret.Line, last);
    ASSERT_NE(CaretLine(), nullptr);
    // Drawn on the last line.
    TLine& line = *par.GetLine(last);
    EXPECT_GE(doc->CaretY, LineTop(line) - 2);
    EXPECT_LT(doc->CaretY, LineBottom(line));
    const TTextPos caret = doc->Caret.Pos;
    Key(c.vk, c.shift);
    if (c.vk == VK_UP) {
      EXPECT_EQ(doc->Caret.Pos.Par, 3);
      EXPECT_EQ(doc->Caret.Line, last - 1);
    } else {
      EXPECT_EQ(doc->Caret.Pos, (TTextPos{3, line.PosStart}));
      if (c.shift) {
        ASSERT_TRUE(doc->HasSelection());
        EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, (TTextPos{3, line.PosStart}));
        EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, caret);
      }
    }
  }
}

// The line a move put the caret on at a soft line break stays its line: End on the first line
// stands at that line's end, and Home goes back to its start, not the next line's.
TEST_F(CaretAndView, HomeAndEndKeepTheLineTheCaretStandsOn) {
  Show(BuildDoc(LetterDump(), true));
  Click(1, 3);
  Key(VK_END);
  TPar& par = *doc->Par(1);
  EXPECT_EQ(doc->Caret.Line, 0);
  EXPECT_EQ(doc->Caret.Pos.Offset, par.GetLine(1)->PosStart);
  Key(VK_HOME);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));
  Key(VK_END);
  Key(VK_HOME, ssShift);
  ASSERT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, (TTextPos{1, 0}));
}

// Every caret move by key brings the caret into view, and a move lays out no more than it needs.
TEST_F(CaretAndView, KeyMovesBringTheCaretIntoView) {
  Show(BuildDoc(LongDocumentDump(GenerateLongText(16)), true), 800, 600);
  ASSERT_GT(doc->Pages->Count, 10);
  struct Case {
    const char* what;
    std::function<void()> keys;
    int top;  // the view is at the document's top afterwards (1), is not (0), either (-1)
  } cases[] = {
      {"Ctrl+End", [&] { Key(VK_END, ssCtrl); }, 0},
      {"Ctrl+Home from the end", [&] { Key(VK_HOME, ssCtrl); }, 1},
      {"forty Down", [&] { Keys(VK_DOWN, 40); }, 0},
      {"forty Up", [&] { Keys(VK_UP, 40); }, -1},
      {"Ctrl+End, then Up three times and Home", [&] { Key(VK_END, ssCtrl), Keys(VK_UP, 3), Key(VK_HOME); }, 0},
  };
  const int32_t relayouts = doc->RelayoutCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.keys();
    EXPECT_TRUE(doc->IsCaretZoneVisible()) << "caret at y " << doc->CaretY << ", view from " << doc->ScrollY;
    if (c.top >= 0) {
      EXPECT_EQ(doc->ScrollY == 0, c.top == 1) << doc->ScrollY;
    }
    EXPECT_EQ(doc->Caret.Page, PageOfCaretLine());
  }
  EXPECT_EQ(doc->RelayoutCount, relayouts) << "a caret move laid the whole document out again";
}

// The caret's page follows typing and other edits, as the status bar shows it.
TEST_F(CaretAndView, TheCaretsPageFollowsTypingAndEdits) {
  Show(BuildDoc(LongDocumentDump(GenerateLongText(16)), true), 800, 600);
  Key(VK_END, ssCtrl);
  const int32_t last = doc->Pages->Count - 1;
  ASSERT_EQ(doc->Caret.Page, last);
  Type(u"x");
  EXPECT_EQ(doc->Caret.Page, last);
  Key(VK_RETURN);
  EXPECT_EQ(doc->Caret.Page, PageOfCaretLine());
  EXPECT_GE(doc->Caret.Page, last);
  Type(u"yz");
  EXPECT_EQ(doc->Caret.Page, PageOfCaretLine());
  // A paragraph of several lines typed on the first page: the page stays the first.
  Key(VK_HOME, ssCtrl);
  Key(VK_DOWN);
  Type(u"abc");
  EXPECT_EQ(doc->Caret.Page, 0);
  EXPECT_EQ(doc->Caret.Page, PageOfCaretLine());
}

}  // namespace
