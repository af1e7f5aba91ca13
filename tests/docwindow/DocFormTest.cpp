// The document window: cascade placement, the caret's show rules and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controls/FileTypeIcon.h"
#include "docwindow/DocForm.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SaveCommands.h"
#include "files/StandIns.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

TEST(DocWindowCascade, StartsAtSixStepsByFramePlusCaptionAndWrapsWhenTooLittleRemains) {
  TCascadeOffsets offsets;
  // The first child: at (6, 6), 12 pixels short of the area's edges.
  EXPECT_EQ(CascadePlacement(800, 600, true, 24, offsets), (TRect{6, 6, 788, 588}));
  struct Case {
    int32_t width, height;
    TRect expected;
  };
  const Case cases[] = {
      {800, 600, {30, 30, 788, 588}},
      {800, 600, {54, 54, 788, 588}},
      // 200 + 72 >= 270: back to the start.
      {270, 600, {6, 6, 258, 588}},
      {800, 600, {30, 30, 788, 588}},
      {800, 240, {6, 6, 788, 228}},  // 200 + 48 >= 240: the height alone restarts it
  };
  for (const Case& c : cases)
    EXPECT_EQ(CascadePlacement(c.width, c.height, false, 24, offsets), c.expected) << c.width << "x" << c.height;
  // A window alone in the area starts again.
  EXPECT_EQ(CascadePlacement(800, 600, true, 24, offsets), (TRect{6, 6, 788, 588}));
}

class DocWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
  }
  void TearDown() override {
    SetDocFormFactory(nullptr);
    SetDocWindowCloseQueryHook(nullptr);
    SetSaveQuestion(nullptr);
    CustomizingToolbars() = false;
  }
  std::unique_ptr<TDoc> Shown(std::initializer_list<std::string_view> pars) {
    auto doc = BuildPars(pars);
    doc->Form = CreateDocForm(doc.get());
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->Form->Parent()->Show();
    doc->FormatAllPages();
    doc->ArrangePages();
    return doc;
  }
  THeadlessDriver driver;
};

TEST_F(DocWindow, NewDocumentsGetTheDocumentWindow) {
  auto doc = Shown({"\"abc\""});
  TDocForm* form = DocFormOf(doc.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GoalX, INT32_MIN);
  EXPECT_TRUE(form->AcceptsTyping());
  // Client and document pixels go through the text area's origin and the scroll position.
  doc->ScrollY = 40;
  const TPoint d = form->ClientToDoc(form->TextRect.left + 10, form->TextRect.top + 5);
  EXPECT_EQ(d, (TPoint{10, 45}));
  EXPECT_EQ(form->DocToClient(d.x, d.y), (TPoint{form->TextRect.left + 10, form->TextRect.top + 5}));
  EXPECT_TRUE(form->PtInTextRect(TPoint{form->TextRect.left, form->TextRect.top}));
  EXPECT_FALSE(form->PtInTextRect(TPoint{form->TextRect.right, form->TextRect.top}));
  // Sized to 50 x 50, the window's form stays 100 x 100.
  TForm* frame = DocFormFrame(form);
  ASSERT_NE(frame, nullptr);
  frame->SetBounds(10, 10, 50, 50);
  EXPECT_EQ(frame->Width(), 100);
  EXPECT_EQ(frame->Height(), 100);
  doc->Form->Parent()->Hide();
}

TEST_F(DocWindow, CaretShowsOnlyWhenFocusedWithoutSelectionOrDragAndAtTheNextIdlePass) {
  auto doc = Shown({"\"abc def\""});
  TDocForm* form = DocFormOf(doc.get());
  ASSERT_NE(form, nullptr);
  SetActiveDoc(doc.get());
  EXPECT_FALSE(form->CaretMayShow());  // not focused
  Application().SetFocus(form);
  ASSERT_TRUE(form->Focused());
  struct Case {
    const char* what;
    bool select;
    uint32_t flags;
    bool may;
    bool preview = false;
    uint8_t typing = 0;
  };
  const Case cases[] = {
      {"plain", false, 0, true},
      {"selection", true, 0, false},
      {"block selecting", false, dfBlockSelecting, false},
      {"line drag", false, dfLineDragging, false},
      {"caret marker only", false, dfCaretMarkerDrawn, true},
      {"drawn as a preview", false, 0, false, true},
      {"typing settled", false, 0, true, false, 3},
      {"typing not settled", false, 0, false, false, 4},
  };
  for (const Case& c : cases) {
    if (c.select)
      doc->SelectRange(0, 0, 0, 3, 0);
    else
      doc->SetCaret(0, 1, 4, 0);
    form->StateFlags = c.flags;
    doc->SetFlag(dsPreviewDocument, c.preview);
    doc->TypingFeedbackState = c.typing;
    EXPECT_EQ(form->CaretMayShow(), c.may) << c.what;
  }
  form->StateFlags = 0;
  doc->SetFlag(dsPreviewDocument, false);
  doc->TypingFeedbackState = 0;

  // A collapsed selection marks the caret; the idle request step shows it.
  doc->SetCaret(0, 2, 4, 0);
  form->HideCaret();
  form->UpdateCaret();
  EXPECT_TRUE(form->StateFlags & dfCaretShowPending);
  EXPECT_FALSE(form->CaretShown);
  ServeDocWindowRequests(doc.get());
  EXPECT_TRUE(form->CaretShown);
  EXPECT_FALSE(form->StateFlags & dfCaretShowPending);
  EXPECT_TRUE(Application().Caret().Visible());

  // A paint hides the caret while it draws; the next idle pass shows it again.
  form->Invalidate();
  form->Update();
  EXPECT_FALSE(Application().Caret().Visible());
  ServeDocWindowRequests(doc.get());
  EXPECT_TRUE(Application().Caret().Visible());

  // With a selection nothing is marked, and hiding twice is harmless.
  doc->SelectRange(0, 0, 0, 3, 0);
  form->UpdateCaret();
  EXPECT_FALSE(form->StateFlags & dfCaretShowPending);
  form->HideCaret();
  form->HideCaret();
  EXPECT_FALSE(form->CaretShown);
  SetActiveDoc(nullptr);
  Application().DestroyCaret();
  doc->Form->Parent()->Hide();
}

TEST_F(DocWindow, AWindowWhoseDocumentWentDoesNothing) {
  auto doc = Shown({"\"abc\""});
  TDocForm* form = DocFormOf(doc.get());
  ASSERT_NE(form, nullptr);
  TDoc* saved = form->Doc;
  form->Doc = nullptr;
  EXPECT_FALSE(form->AcceptsTyping());
  form->UpdateCaret();  // no document: nothing happens
  form->SetBounds(0, 0, 300, 200);
  Application().SetFocus(form);
  EXPECT_FALSE(form->CaretShown);
  // Paint, timer, menu and mode messages leave the document and the window's state alone.
  const int32_t scrollY = saved->ScrollY;
  form->StateFlags = dfMouseSelecting;
  form->Invalidate();
  driver.Pump();
  form->Perform(WM_TIMER, 3);
  form->Perform(WM_CONTEXTMENU, form->Handle(), -1);
  Application().SetFocus(nullptr);
  EXPECT_EQ(saved->ScrollY, scrollY);
  EXPECT_EQ(form->StateFlags & dfKeyboardContextMenu, 0u);
  EXPECT_FALSE(form->CaretShown);
  form->StateFlags = 0;
  form->Doc = saved;
  doc->Form->Parent()->Hide();
}

TEST_F(DocWindow, CloseQuestionFollowsTheAnswer) {
  struct Case {
    const char* what;
    bool modified;
    int answer;  // 0 Cancel, 1 Yes, 2 No, -1 not asked
    bool customizing;
    bool closes;
  };
  const Case cases[] = {
      {"unmodified", false, -1, false, true},
      {"No", true, 2, false, true},
      {"Cancel", true, 0, false, false},
      {"customising", true, -1, true, false},
  };
  for (const Case& c : cases) {
    auto doc = Shown({"\"abc\""});
    ASSERT_NE(DocFormOf(doc.get()), nullptr);
    doc->Modified = c.modified;
    CustomizingToolbars() = c.customizing;
    int asked = 0;
    SetSaveQuestion([&](const WideString&) {
      ++asked;
      return c.answer;
    });
    EXPECT_EQ(DocWindowCloseQuery(doc.get()), c.closes) << c.what;
    EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0) << c.what;
    CustomizingToolbars() = false;
    doc->Modified = 0;
    doc->Form->Parent()->Hide();
  }
}

TEST_F(DocWindow, YesClosesOnlyWhenTheSaveWentThrough) {
  const std::filesystem::path dir = std::filesystem::path(ZEX_BINARY_DIR) / "docwindow-test";
  std::filesystem::create_directories(dir / "tmp");
  // A document in the temporary folder is saved through Save As; the build folder may lie in /tmp.
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  for (const bool good : {true, false}) {
    auto doc = Shown({"\"abc\""});
    const std::filesystem::path file = good ? dir / "saved.rtf" : dir / "missing" / "folder" / "saved.rtf";
    doc->FileName = WideString(file.u16string());
    doc->Modified = 1;
    SetSaveQuestion([](const WideString&) { return 1; });
    SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrOk); });
    EXPECT_EQ(DocWindowCloseQuery(doc.get()), good) << file;
    if (good) {
      EXPECT_TRUE(std::filesystem::exists(file));
    }
    doc->Modified = 0;
    doc->Form->Parent()->Hide();
  }
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  SetMessageDlgHook(nullptr);
  std::filesystem::remove_all(dir);
}

// The window's own close button: the question decides, and an agreed close closes the document
// once the closing message is over (the window is never freed inside its own handler).
TEST_F(DocWindow, TheCloseButtonClosesTheDocumentByTheAnswer) {
  struct Case {
    const char* what;
    bool modified;
    int answer;  // 0 Cancel, 1 Yes, 2 No
    bool closes;
  };
  const Case cases[] = {
      {"unmodified", false, 0, true},
      {"No", true, 2, true},
      {"Cancel", true, 0, false},
  };
  for (const Case& c : cases) {
    TDoc* doc = Shown({"\"abc\""}).release();
    RegisterOpenDoc(doc);
    doc->Modified = c.modified;
    SetSaveQuestion([&](const WideString&) { return c.answer; });
    TForm* frame = DocFormFrame(doc->Form);
    ASSERT_NE(frame, nullptr);
    Application().SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Still there while the close message runs.
    EXPECT_TRUE(IsDocumentOpen(doc)) << c.what;
    Application().ProcessMessages();
    EXPECT_EQ(IsDocumentOpen(doc), !c.closes) << c.what;
    if (!c.closes) {
      EXPECT_TRUE(frame->Visible()) << c.what;
      doc->Modified = 0;
      GetDocDispatcher().CloseDoc(doc, true);
    }
  }
}

// Two documents in windows inside a main window of 900 x 700, the second one active.
class DocWindowsInMain : public DocWindow {
 protected:
  void SetUp() override {
    DocWindow::SetUp();
    main.IsMdiFrame = true;
    main.SetBounds(0, 0, 900, 700);
    SetMainDocumentArea([] { return TRect{0, 0, 900, 700}; });
    oldMain = Application().MainForm();
    Application().SetMainForm(&main);
    main.Show();
    for (TDoc*& doc : docs) {
      doc = BuildPars({"\"abc\""}).release();
      RegisterOpenDoc(doc);
      doc->Form = CreateDocForm(doc);
      doc->Form->Show();
    }
    frames[0] = DocFormFrame(docs[0]->Form);
    frames[1] = DocFormFrame(docs[1]->Form);
    ASSERT_TRUE(frames[0] && frames[1]);
  }
  void TearDown() override {
    for (TDoc* doc : docs)
      if (IsDocumentOpen(doc)) GetDocDispatcher().CloseDoc(doc, true);
    Application().ProcessMessages();
    Application().SetMainForm(oldMain);
    SetMainDocumentArea(nullptr);
    DocWindow::TearDown();
  }
  TForm main{nullptr};
  TWindow* oldMain = nullptr;
  TDoc* docs[2] = {};
  TForm* frames[2] = {};
};

// The frame's icon shows the document's file type and follows its name through Save As and a
// rename; a name without an extension shows the format the document is saved in.
TEST_F(DocWindowsInMain, TheWindowIconFollowsTheFileType) {
  const std::filesystem::path dir = std::filesystem::path(ZEX_BINARY_DIR) / "docwindow-icon-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const int32_t txtEncoding = LoadSaveOptions.TxtEncoding;
  LoadSaveOptions.TxtEncoding = 0;  // no question about the text's encoding
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrYes); });
  struct TChoice {
    std::filesystem::path path;
    int32_t format;
    bool rename;
  } choice{};
  SetFileDialogHook([&](TFileDialogRequest& r) {
    r.Path = choice.path.string();
    r.FilterIndex = FormatToFilterIndex(choice.format);
    r.Rename = choice.rename;
    return true;
  });
  TDoc* doc = docs[0];
  TForm* frame = DocFormFrame(doc->Form);
  ASSERT_NE(frame, nullptr);
  const int32_t size = 16 * ScreenPixelsPerInch() / 96;
  auto iconOf = [&](const char16_t* name) { return FileTypeIcon(name, size, WindowIconBackground()).get(); };

  doc->FileName = u"Doc01";
  RefreshDocCaption(doc);
  EXPECT_EQ(CaptionIcon(*frame), iconOf(u"x.rtf")) << "a new document shows its format's type";
  doc->FileName = WideString((dir / "notes.rtf").u16string());
  RefreshDocCaption(doc);
  TBitmap* rtf = CaptionIcon(*frame);
  EXPECT_EQ(rtf, iconOf(u"x.rtf"));

  struct Case {
    const char* what;
    const char* name;
    int32_t format;
    bool rename;
    const char16_t* shows;
  };
  const Case cases[] = {
      {"save as plain text", "notes.txt", dfTxt, false, u"x.txt"},
      {"save as RTF again", "notes.rtf", dfRtf, false, u"x.rtf"},
      {"renamed", "renamed.doc", dfRtf, true, u"x.doc"},
  };
  for (const Case& c : cases) {
    choice = {dir / c.name, c.format, c.rename};
    doc->Modified = !c.rename;  // a rename moves an unchanged file
    ASSERT_EQ(doc->SaveAs(WideString(), true), srSaved) << c.what;
    EXPECT_EQ(doc->FileName, WideString((dir / c.name).u16string())) << c.what;
    EXPECT_EQ(CaptionIcon(*frame), iconOf(c.shows)) << c.what;
    ASSERT_NE(CaptionIcon(*frame), nullptr);
  }
  // The icons of the types differ (the headless host draws its page glyphs).
  EXPECT_NE(iconOf(u"x.txt")->GetPixel(size / 2, size / 2 + 1), rtf->GetPixel(size / 2, size / 2 + 1));

  SetFileDialogHook(nullptr);
  SetMessageDlgHook(nullptr);
  LoadSaveOptions.TxtEncoding = txtEncoding;
  doc->Modified = 0;
  doc->Form->Parent()->Hide();
  std::filesystem::remove_all(dir);
}

// Activating another child of the main window makes its document the active one.
TEST_F(DocWindowsInMain, ActivatingAChildWindowActivatesItsDocument) {
  EXPECT_EQ(frames[1]->Parent(), &main);
  EXPECT_EQ(GetActiveDoc(), docs[1]);
  for (int i : {0, 1, 0}) {
    main.ActivateMdiChild(frames[i]);
    EXPECT_EQ(main.ActiveMdiChild(), frames[i]);
    EXPECT_EQ(GetActiveDoc(), docs[i]) << i;
  }
  // A child that holds no document's window leaves no active document.
  TForm other(&main, wkMdiChild);
  other.Show();
  EXPECT_EQ(GetActiveDoc(), nullptr);
}

// A click on another window's caption makes its document the active one and gives it the
// keyboard; its close button asks the close question.
TEST_F(DocWindowsInMain, TheCaptionActivatesAndItsCloseButtonAsks) {
  // Cascaded, each window inside its frame's border and below its caption.
  EXPECT_EQ(GetWindowPlacement(*frames[1]).NormalRect.left - GetWindowPlacement(*frames[0]).NormalRect.left,
            GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE));
  EXPECT_EQ(docs[0]->Form->BoundsRect(), MdiChildClientRect(*frames[0]));
  EXPECT_EQ(docs[0]->Form->Placement, GetWindowPlacement(*frames[0]).NormalRect);
  ASSERT_EQ(GetActiveDoc(), docs[1]);
  auto click = [&](TForm* frame, TPoint p) {
    driver.MouseDown(frame, p.x, p.y);
    driver.MouseUp(frame, p.x, p.y);
    driver.Pump();
  };
  click(frames[0], {40, 12});
  EXPECT_EQ(main.ActiveMdiChild(), frames[0]);
  EXPECT_EQ(GetActiveDoc(), docs[0]);
  EXPECT_TRUE(docs[0]->Form->Focused());
  // The window's record follows the frame's state.
  frames[0]->Perform(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_EQ(docs[0]->Form->WindowState, mdiMaximized);
  frames[0]->Perform(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(docs[0]->Form->WindowState, mdiNormal);
  // Cancel keeps the document; No closes it.
  docs[0]->Modified = 1;
  int asked = 0, answer = 0;
  SetSaveQuestion([&](const WideString&) {
    ++asked;
    return answer;
  });
  const TRect close = CaptionPartRect(*frames[0], HTCLOSE);
  click(frames[0], {close.left + 4, close.top + 4});
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsDocumentOpen(docs[0]));
  answer = 2;
  click(frames[0], {close.left + 4, close.top + 4});
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(IsDocumentOpen(docs[0]));
  EXPECT_EQ(GetActiveDoc(), docs[1]);
}

// A minimised window shows its caption only; the restore gives the window back its place.
TEST_F(DocWindowsInMain, AMinimisedWindowComesBackWhole) {
  const TRect inner = docs[1]->Form->BoundsRect();
  const TRect minimise = CaptionPartRect(*frames[1], HTMINBUTTON);
  driver.MouseDown(frames[1], minimise.left + 4, minimise.top + 4);
  driver.MouseUp(frames[1], minimise.left + 4, minimise.top + 4);
  driver.Pump();
  EXPECT_EQ(docs[1]->Form->WindowState, mdiMinimized);
  EXPECT_EQ(frames[1]->Height(), GetSystemMetrics(SM_CYMINIMIZED));
  EXPECT_FALSE(docs[1]->Form->Visible());
  // The caption's double click restores it.
  const TPoint caption{frames[1]->Left() + 20, frames[1]->Top() + 12};
  driver.MouseDown(&main, caption.x, caption.y, WM_LBUTTONDBLCLK);
  driver.MouseUp(&main, caption.x, caption.y);
  driver.Pump();
  EXPECT_EQ(docs[1]->Form->WindowState, mdiNormal);
  EXPECT_TRUE(docs[1]->Form->Visible());
  EXPECT_EQ(docs[1]->Form->BoundsRect(), inner);
}

// A cancelled mode ends every drag state, keeps the selection and leaves no capture behind.
TEST_F(DocWindow, CancelModeEndsTheDragAndKeepsTheSelection) {
  auto doc = Shown({"\"abc def\""});
  TDocForm* form = DocFormOf(doc.get());
  ASSERT_NE(form, nullptr);
  doc->SelectRange(0, 0, 0, 3, 0);
  form->CaptureMouse();
  form->StateFlags = dfMouseSelecting | dfClickInSelection | dfCaretShown;
  const int32_t popups = form->TypingPopupsHidden;
  form->Perform(WM_CANCELMODE);
  EXPECT_EQ(form->StateFlags & kDocCancelMask, 0u);
  EXPECT_TRUE(form->StateFlags & dfCaretShown);  // not a mode: kept
  EXPECT_NE(Application().Capture(), form);
  EXPECT_TRUE(doc->HasSelection());
  EXPECT_EQ(form->TypingPopupsHidden, popups + 1);
  // The focus loss ends the same drag states and takes the capture back.
  form->CaptureMouse();
  form->StateFlags = dfMouseSelecting | dfLineDragging;
  Application().SetFocus(form);
  Application().SetFocus(nullptr);
  EXPECT_EQ(form->StateFlags & kDocFocusLossMask, 0u);
  EXPECT_NE(Application().Capture(), form);
  doc->Form->Parent()->Hide();
}

}  // namespace
