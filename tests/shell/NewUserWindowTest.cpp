// What a new user meets in the main window, without a display: keys typed into the toolbar's
// size and font boxes stay in the boxes (Enter applies the value, Esc gives the keyboard back, and
// no key of the document's own reaches the document meanwhile); closing the main window asks each
// modified document's question and Cancel keeps everything; the document left when another one
// closes is the active one and takes the keys; a Control Board switched off takes no room
// from the documents, and a document opened into the empty main window fills it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/ToolbarLayouts.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiConsts.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "panels/ControlBoard.h"
#include "shell/StandIns.h"
#include "shell/ToolbarCombos.h"
#include "shell/UIRefresh.h"
#include "tests/shell/MainWindowOnTheClock.h"
#include "tests/support/DocText.h"

namespace {

constexpr const char* kLetter =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Dear harbour master\\par Three boats came in.\\par}";
constexpr const char* kLetterText = "Dear harbour master|Three boats came in.";

// The answers of the save question, in the order the documents are asked; the names asked about.
struct TSaveAnswers {
  std::vector<int> Answers;  // 1 Yes, 2 No, 0 Cancel
  std::vector<std::string> Asked;
};

class NewUserWindow : public MainWindowOnTheClock {
 protected:
  void TearDown() override {
    SetSaveQuestion(nullptr);
    MainWindowOnTheClock::TearDown();
  }
  TDoc* Open(const std::string& name, const char* rtf = kLetter) {
    GetDocDispatcher().OpenPath(Utf8ToWide(Put(name, rtf)));
    driver->Pump();
    return OpenDocumentList().empty() ? nullptr : OpenDocumentList().back();
  }
  void AnswerSaveQuestions(TSaveAnswers& a) {
    SetSaveQuestion([&a](const WideString& name) {
      const std::string n = WideToUtf8(name);
      a.Asked.push_back(n.substr(n.rfind('/') + 1));
      return a.Asked.size() <= a.Answers.size() ? a.Answers[a.Asked.size() - 1] : 0;
    });
  }
  // The edit of the box that has the keyboard (none when the keyboard is elsewhere).
  static TEdit* BoxEdit(int32_t box) {
    auto* edit = dynamic_cast<TEdit*>(Application().Focused());
    auto* combo = edit ? dynamic_cast<TCommandBarComboBox*>(edit->Parent()) : nullptr;
    return combo && combo->Command() == box ? edit : nullptr;
  }
};

// The letter open under the toolbars the settings make at start-up.
class NewUserWindowBoxes : public NewUserWindow {
 protected:
  TDoc* doc = nullptr;
  void SetUp() override {
    NewUserWindow::SetUp();
    CreateToolbarManager();
    Main()->Band()->RequestRebuild();
    doc = Open("letter.rtf");
    ASSERT_NE(doc, nullptr);
    RunUpdateUI();
    driver->Pump();
  }
  void TearDown() override {
    FreeToolbarManager();
    NewUserWindow::TearDown();
  }
};

// The size box takes the keyboard with its text selected (as a click and Ctrl+A leave it): End,
// two Backspaces and "20" edit the box alone, Enter applies 20 pt to the selected word and gives the
// keyboard back to the document. In the font box Ctrl+A, Backspace and Delete edit the box and
// Esc leaves the document as it was; Ctrl+S from a box still runs Save.
TEST_F(NewUserWindowBoxes, KeysTypedIntoTheSizeAndFontBoxesEditTheBoxes) {
  doc->SelectRange(0, 5, 0, 12, 0);  // "harbour"
  RunUpdateUI();

  ExecuteCommand(12080);  // to the size box
  TEdit* size = BoxEdit(kSizeCombo);
  ASSERT_NE(size, nullptr) << "the size box does not have the keyboard";
  EXPECT_EQ(WideToUtf8(size->Text()), "12");
  driver->PressKey(VK_END);
  driver->PressKey(VK_BACK);
  driver->PressKey(VK_BACK);
  driver->TypeText(u"20");
  driver->Pump();
  EXPECT_EQ(WideToUtf8(size->Text()), "20");
  EXPECT_EQ(BodyText(*doc), kLetterText);
  EXPECT_FALSE(doc->Modified);
  driver->PressKey(VK_RETURN);
  driver->Pump();
  EXPECT_EQ(BodyText(*doc), kLetterText) << "Enter reached the document";
  EXPECT_EQ(doc->GetCharAttr(0, 5 + 1, caSize), 40);
  EXPECT_EQ(doc->GetCharAttr(0, 11 + 1, caSize), 40);
  EXPECT_EQ(doc->GetCharAttr(0, 0 + 1, caSize), 24);
  EXPECT_EQ(Application().Focused(), doc->Form) << "Enter did not give the keyboard back";

  ExecuteCommand(12060);  // to the font box
  TEdit* font = BoxEdit(kFontCombo);
  ASSERT_NE(font, nullptr) << "the font box does not have the keyboard";
  font->SetSel(0, 0);
  driver->PressKey('A', ssCtrl);
  driver->Pump();
  EXPECT_EQ(font->SelLength(), static_cast<int>(font->Text().size())) << "Ctrl+A did not select the box's text";
  driver->PressKey(VK_BACK);
  driver->TypeText(u"Courier");
  driver->PressKey(VK_HOME);
  driver->PressKey(VK_DELETE);
  driver->Pump();
  EXPECT_EQ(WideToUtf8(font->Text()), "ourier");
  EXPECT_EQ(BodyText(*doc), kLetterText);
  driver->PressKey(VK_ESCAPE);
  driver->Pump();
  EXPECT_EQ(Application().Focused(), doc->Form) << "Esc did not give the keyboard back";
  EXPECT_EQ(BodyText(*doc), kLetterText);
  EXPECT_EQ(doc->GetCharAttr(0, 5 + 1, caSize), 40);

  // The shortcuts that are not the document's own still work from a box.
  ExecuteCommand(12080);
  ASSERT_NE(BoxEdit(kSizeCombo), nullptr);
  ResetExecutedCommands();
  driver->PressKey('S', ssCtrl);
  driver->Pump();
  EXPECT_EQ(LastExecutedCommand(), 180) << "Ctrl+S in the size box ran no Save";
  EXPECT_EQ(BodyText(*doc), kLetterText);
}

// Each key a box edits or moves with, pressed in the size box, leaves the document's text and
// selection alone and the keyboard in the box.
TEST_F(NewUserWindowBoxes, TheDocumentsOwnKeysDoNotReachItFromTheSizeBox) {
  struct TKey {
    const char* Name;
    uint16_t Vk;
    TShiftState Shift;
  };
  const TKey keys[] = {
      {"Backspace", VK_BACK, 0},         {"Delete", VK_DELETE, 0},        {"Tab", VK_TAB, 0},
      {"Insert", VK_INSERT, 0},          {"Home", VK_HOME, 0},            {"Left", VK_LEFT, 0},
      {"Shift+Home", VK_HOME, ssShift},  {"Ctrl+A", 'A', ssCtrl},         {"Ctrl+C", 'C', ssCtrl},
      {"Ctrl+X", 'X', ssCtrl},           {"Ctrl+V", 'V', ssCtrl},         {"Ctrl+Z", 'Z', ssCtrl},
      {"Ctrl+Y", 'Y', ssCtrl},           {"Ctrl+Backspace", VK_BACK, ssCtrl}, {"Ctrl+Delete", VK_DELETE, ssCtrl},
      {"Shift+Delete", VK_DELETE, ssShift}, {"Shift+Insert", VK_INSERT, ssShift}, {"Ctrl+Right", VK_RIGHT, ssCtrl},
  };
  // Something the document's Ctrl+V would paste, Ctrl+Z undo and Ctrl+Y redo.
  ClipboardSetText(u"pasted");
  doc->SelectRange(1, 0, 1, 5, 0);  // "Three"
  ExecuteCommand(12120);            // bold: a step to undo
  driver->Pump();
  const std::string bodyBefore = BodyText(*doc);
  for (const TKey& k : keys) {
    SCOPED_TRACE(k.Name);
    doc->SelectRange(1, 0, 1, 5, 0);
    ExecuteCommand(12080);
    TEdit* size = BoxEdit(kSizeCombo);
    ASSERT_NE(size, nullptr);
    const int undoSteps = doc->HistoryIndex;
    driver->PressKey(k.Vk, k.Shift);
    driver->Pump();
    EXPECT_EQ(BodyText(*doc), bodyBefore);
    EXPECT_EQ(doc->HistoryIndex, undoSteps);
    EXPECT_TRUE(doc->HasSelection());
    EXPECT_EQ(BoxEdit(kSizeCombo), size) << "the box lost the keyboard";
  }
}

// File > Exit and the main window's close box ask every modified document, the active one first:
// Cancel on any keeps the program running with all its documents as they were; No to each ends it.
TEST_F(NewUserWindow, ClosingTheMainWindowAsksEachModifiedDocument) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  TDoc* c = Open("c.rtf");
  ASSERT_TRUE(a && b && c);
  for (TDoc* d : {a, c}) {
    d->InsertString(u"typed ", TextPos(0, 0), 0);
    d->SetModified(true);
  }
  ASSERT_EQ(GetActiveDoc(), c);
  TSaveAnswers answers{{2, 0}};
  AnswerSaveQuestions(answers);
  ExecuteCommand(360);  // File > Exit
  driver->Pump();
  EXPECT_EQ(answers.Asked, (std::vector<std::string>{"c.rtf", "a.rtf"}));
  EXPECT_FALSE(Application().Terminated()) << "Cancel did not keep the program running";
  ASSERT_EQ(OpenDocumentList().size(), 3u);
  EXPECT_TRUE(a->Modified);
  EXPECT_TRUE(c->Modified);
  EXPECT_EQ(BodyText(*a).substr(0, 6), "typed ");

  answers = TSaveAnswers{{2, 2}};
  driver->CloseBox(form.get());
  driver->Pump();
  EXPECT_EQ(answers.Asked.size(), 2u);
  EXPECT_TRUE(Application().Terminated()) << "No to each did not end the program";
}

// Ctrl+W on a modified new document answered No, and the close box of a window: the document
// left is the active one, its window has the keyboard and takes typing.
TEST_F(NewUserWindow, TheDocumentLeftWhenAnotherClosesIsActiveAndTakesTheKeys) {
  for (const bool byKeys : {true, false}) {
    SCOPED_TRACE(byKeys ? "Ctrl+W" : "close box");
    TDoc* letter = Open(byKeys ? "keys.rtf" : "box.rtf");
    ASSERT_NE(letter, nullptr);
    ExecuteCommand(100);  // Ctrl+N
    driver->Pump();
    TDoc* fresh = GetActiveDoc();
    ASSERT_NE(fresh, letter);
    ASSERT_NE(fresh, nullptr);
    driver->TypeText(u"x");
    driver->Pump();
    ASSERT_TRUE(fresh->Modified);
    TSaveAnswers answers{{2}};
    AnswerSaveQuestions(answers);
    if (byKeys) {
      driver->PressKey('W', ssCtrl);
    } else {
      TForm* frame = DocFormFrame(fresh->Form);
      ASSERT_NE(frame, nullptr);
      frame->Close();
    }
    driver->Pump();
    ASSERT_EQ(answers.Asked.size(), 1u);
    ASSERT_EQ(OpenDocumentList().size(), 1u);
    EXPECT_EQ(GetActiveDoc(), letter);
    ASSERT_NE(letter->Form, nullptr);
    EXPECT_EQ(Main()->ActiveMdiChild(), DocFormFrame(letter->Form));
    EXPECT_EQ(Application().Focused(), letter->Form);
    driver->TypeText(u"z");
    driver->Pump();
    EXPECT_EQ(BodyText(*letter).substr(0, 5), "zDear");
    GetDocDispatcher().CloseDoc(letter, true);
    SetSaveQuestion(nullptr);
  }
}

// The default settings show the Control Board at the side the settings give, and the letter's
// window, maximised as the settings ask, fills the rest of the document area. Switched off, the
// board gives its room back to the window.
TEST_F(NewUserWindow, TheBoardSwitchedOffTakesNoRoomFromTheDocuments) {
  ASSERT_EQ(ViewOptions.ControlBoard[0], 1);
  TDoc* doc = Open("letter.rtf");
  ASSERT_NE(doc, nullptr);
  ViewOptions.ControlBoard[0] = 0;
  RunUpdateUI();
  driver->Pump();
  TForm* frame = DocFormFrame(doc->Form);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(Main()->Board()->Visible());
  const TRect area = Main()->DocumentArea();
  EXPECT_EQ(area.right, Main()->ClientRect().right);
  EXPECT_EQ(doc->Form->WindowState, 2);
  EXPECT_EQ(frame->BoundsRect(), area);

  // The board at the side the settings give, the window beside it.
  ViewOptions.ControlBoard[0] = 1;
  for (const uint8_t side : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(side == 0 ? "left" : "right");
    ViewOptions.ControlBoard[1] = side;
    RunUpdateUI();
    driver->Pump();
    TWindow* board = Main()->Board();
    ASSERT_TRUE(board->Visible());
    const TRect withBoard = Main()->DocumentArea();
    EXPECT_EQ(withBoard.Width(), area.Width() - board->Width());
    if (side == 0)
      EXPECT_EQ(withBoard.left, board->BoundsRect().right);
    else
      EXPECT_EQ(withBoard.right, board->BoundsRect().left);
    EXPECT_EQ(frame->BoundsRect(), withBoard);
  }
  ViewOptions.ControlBoard[0] = 0;
  ViewOptions.ControlBoard[1] = 0;
  RunUpdateUI();
  driver->Pump();
  EXPECT_FALSE(Main()->Board()->Visible());
  EXPECT_EQ(frame->BoundsRect(), area);
  ViewOptions.ControlBoard[0] = 1;
}

}  // namespace
