// The fast navigation pop-up on real documents: marking and removing places with digit keys and
// clicks, the bookmarks a place makes, the buttons' looks and hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Words.h"
#include "docwindow/FastNav.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/ScratchHome.h"

namespace {

// Drives the pop-up's key, click and paint handlers directly on documents opened through the
// dispatcher, then checks the slots, bookmark fields and button state that result. A test opens
// its documents with Open, takes a pop-up from Popup, acts on it, and reads the outcome through
// Set, GetFastNavSlot or MarkNames. Slots, the list of open documents and the option flags outlive
// a single pop-up, so SetUp clears the switch-off flag and TearDown closes whatever is still open.
class FastNav : public ScratchHome {
 protected:
  std::string dir;
  // Owns the pop-ups for the whole test. Growing the vector moves the pointers, not the forms, so
  // a reference from an earlier Popup call stays valid after later ones.
  std::vector<std::unique_ptr<TFastNavForm>> shown;
  void SetUp() override {
    ScratchHome::SetUp();
    dir = Home() + "/docs/";
    SysForceDirectories(dir);
    GetDocDispatcher().OpenCounter = 0;
    EditOptions.Flags &= ~efNoFastNavigation;
  }
  void TearDown() override {
    // A test's hook may capture its locals by reference, so it must not outlive the test body.
    FastNavPopupHook = nullptr;
    shown.clear();
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    ValidateSelectionSlots();
    ScratchHome::TearDown();
  }
  // The text goes into the RTF group unescaped, so callers can pass control words such as \par. A
  // failed open is only recorded here, and callers that use the result check it for null first.
  TDoc* Open(const std::string& name, const std::string& text) {
    const std::string path = dir + name;
    const std::string rtf = "{\\rtf1 " + text + "}";
    WriteFileAtomic(path, rtf.data(), rtf.size());
    EXPECT_TRUE(GetDocDispatcher().OpenDocument(W(path), 7, 0)) << name;
    return FindDocByPath(W(path));
  }
  // A pop-up as three Ctrl taps open it; it stays for the test to press its keys.
  TFastNavForm& Popup() {
    auto form = std::make_unique<TFastNavForm>();
    // Hints reflect the slots at this moment, so places must be toggled before the pop-up that is
    // to show them is made.
    form->UpdateButtonHints();
    shown.push_back(std::move(form));
    return *shown.back();
  }
  // Takes the code of every field without filtering by kind, so the expected lists rely on test
  // texts that hold no other fields. Sorting makes the comparison independent of field order.
  static std::vector<WideString> MarkNames(TDoc& doc) {
    std::vector<WideString> names;
    for (int32_t i = 0; i < doc.Fields->Count; ++i) names.push_back(doc.Fields->Get<TField>(i)->Code);
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool Set(int32_t digit) { return GetFastNavSlot(digit)->Doc != nullptr; }
  // The handler changes the key in place: 0 comes back when it used the key, the original value
  // when it did not.
  static uint16_t Press(TFastNavForm& form, uint16_t key) {
    form.WMKeyDown(key);
    return key;
  }
};

TEST_F(FastNav, ADigitMarksTheCaretAndClosesAgainItRemovesThePlaceAndStaysOpen) {
  TDoc* doc = Open("a.rtf", "alpha beta gamma\\par second\\par");
  ASSERT_NE(doc, nullptr);
  TFastNavForm& first = Popup();
  EXPECT_EQ(Press(first, '5'), 0);
  EXPECT_EQ(first.ModalResult, mrOk);
  ASSERT_TRUE(Set(5));
  EXPECT_EQ(GetFastNavSlot(5)->Doc, doc);
  // The bookmark's number comes from the document's own count, not from the digit: slot 5 gets
  // number 1.
  EXPECT_EQ(MarkNames(*doc), std::vector<WideString>{u"__fastnav1"});
  EXPECT_EQ(doc->UndoOperation()->Caption, 66);

  TFastNavForm& second = Popup();
  // Digits 1 to 9 sit at index digit - 1, so digit 5 is Buttons[4] and Buttons[3] is the unset 4.
  EXPECT_FALSE(second.Buttons[4]->Hint.empty());
  EXPECT_TRUE(second.Buttons[3]->Hint.empty());
  EXPECT_EQ(Press(second, '5'), 0);
  EXPECT_FALSE(Set(5));
  EXPECT_EQ(second.ModalResult, mrNone);
  EXPECT_TRUE(second.Buttons[4]->Hint.empty());
  // Other keys are not the pop-up's; Esc closes it.
  EXPECT_EQ(Press(second, 'A'), 'A');
  EXPECT_EQ(second.ModalResult, mrNone);
  EXPECT_EQ(Press(second, VK_ESCAPE), 0);
  EXPECT_EQ(second.ModalResult, mrCancel);
}

TEST_F(FastNav, EachSelectedRangeGetsABookmarkNamedWithTheFirstFreeNumber) {
  TDoc* doc = Open("a.rtf", "alpha beta gamma delta\\par");
  ASSERT_NE(doc, nullptr);
  // A place marked and removed leaves its bookmark: the next place takes the next number.
  TFastNavForm& form = Popup();
  form.ButtonClick(form.Buttons[0]);
  ASSERT_TRUE(Set(1));
  Popup().TogglePlace(1);
  ASSERT_FALSE(Set(1));
  doc->Selection->SetCount(3);
  // Gives columns 0-4, 6-10 and 12-16 of the first paragraph: three separate ranges, so three
  // marks are expected.
  for (int i = 0; i < 3; ++i) {
    TTextRange& r = *doc->Selection->Ranges(i);
    r.Start.Pos = {0, 6 * i};
    r.End.Pos = {0, 6 * i + 4};
  }
  TFastNavForm& three = Popup();
  // The tenth button stands for 0.
  EXPECT_EQ(three.Buttons[9]->Tag, 0);
  three.ButtonClick(three.Buttons[9]);
  EXPECT_EQ(three.ModalResult, mrOk);
  ASSERT_TRUE(Set(0));
  EXPECT_EQ(GetFastNavSlot(0)->Marks->Count, 3);
  // Number 1 is left from the removed place, so the three ranges take 2, 3 and 4.
  EXPECT_EQ(MarkNames(*doc), (std::vector<WideString>{u"__fastnav1", u"__fastnav2", u"__fastnav3", u"__fastnav4"}));
}

TEST_F(FastNav, HintsNameTheDocumentAndThePageOrParagraph) {
  TDoc* a = Open("first.rtf", "one\\par two\\par three\\par");
  TDoc* b = Open("second.rtf", "text\\par");
  ASSERT_TRUE(a && b);
  // A place is taken from the active document, so each one is activated before its toggle.
  a->Activate();
  // Paragraph indexes start at 0, so index 2 is the "paragraph 3" of the hints.
  a->SetCaretToPos(TLinePos{{2, 1}, 0, 0}, 0);
  Popup().TogglePlace(7);
  b->Activate();
  Popup().TogglePlace(2);
  const WideString remove = MsgW(SFastNavClickToRemove);
  struct TCase {
    const char* Name;
    uint8_t View;
    bool FullPaths;
    WideString Hint7;
  };
  const TCase cases[] = {
      {"draft view", 1, false, u"first.rtf (paragraph 3)" + remove},
      {"print layout", 0, false, u"first.rtf (page 1)" + remove},
      {"full paths", 1, true, W(dir) + u"first.rtf (paragraph 3)" + remove},
  };
  const uint32_t flags = GeneralOptions.Flags;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    a->SetViewKind(c.View);
    // Bit 27 is set or cleared from the saved flags in each case, so no case depends on the one
    // before.
    GeneralOptions.Flags = c.FullPaths ? flags | (1u << 27) : flags & ~(1u << 27);
    TFastNavForm& form = Popup();
    EXPECT_EQ(form.Buttons[6]->Hint, c.Hint7);
    // "second.rtf" is exactly ten characters, so the comparison leaves out the page or paragraph
    // part, which varies with the view.
    EXPECT_EQ(form.Buttons[1]->Hint.substr(0, 10), c.FullPaths ? W(dir).substr(0, 10) : u"second.rtf");
  }
  GeneralOptions.Flags = flags;
  // A closed document's place shows as not set.
  GetDocDispatcher().CloseDoc(a, true);
  TFastNavForm& after = Popup();
  EXPECT_TRUE(after.Buttons[6]->Hint.empty());
  EXPECT_FALSE(Set(7));
  EXPECT_TRUE(Set(2));
}

TEST_F(FastNav, ButtonsAreBlueWhenSetAndYellowWhenNot) {
  TDoc* doc = Open("a.rtf", "text\\par");
  ASSERT_NE(doc, nullptr);
  Popup().TogglePlace(3);
  TFastNavForm& form = Popup();
  struct TCase {
    int Button;
    TColor Face;
  };
  // The colours hold blue in the high byte and red in the low one. Index 2 is digit 3, the one
  // place set; indexes 3 and 9 are unset.
  const TCase cases[] = {{2, 0xDEC4B0}, {3, 0xCDFAFF}, {9, 0xCDFAFF}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    TCommandBarButton& b = *form.Buttons[c.Button];
    TBitmap bitmap(b.Width(), b.Height());
    // White differs from both face colours and from black, so an unpainted pixel cannot pass
    // either check.
    bitmap.Canvas().FillRectColor({0, 0, b.Width(), b.Height()}, 0xFFFFFF);
    form.PaintButton(b, bitmap.Canvas(), {0, 0, b.Width(), b.Height()});
    EXPECT_EQ(bitmap.GetPixel(1, 1), c.Face);
    // The digit is drawn in black in the middle.
    bool black = false;
    // Scans the middle half in each direction and stops at the first pixel that is exactly 0; a
    // merely dark edge pixel does not count.
    for (int y = b.Height() / 4; y < b.Height() * 3 / 4 && !black; ++y)
      for (int x = b.Width() / 4; x < b.Width() * 3 / 4 && !black; ++x) black = bitmap.GetPixel(x, y) == 0;
    EXPECT_TRUE(black);
  }
}

TEST_F(FastNav, SwitchedOffTheTapsOpenNothing) {
  Open("a.rtf", "text\\par");
  int opened = 0;
  // The hook counts openings, so an unchanged count after the second call shows that the flag
  // stopped the pop-up.
  FastNavPopupHook = [&opened](TFastNavForm&) { ++opened; };
  ShowFastNavigationPopup();
  EXPECT_EQ(opened, 1);
  EditOptions.Flags |= efNoFastNavigation;
  ShowFastNavigationPopup();
  EXPECT_EQ(opened, 1);
  EditOptions.Flags &= ~efNoFastNavigation;
}

}  // namespace
