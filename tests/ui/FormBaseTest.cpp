// The form base classes, dialog buttons, the list chooser, dialog templates and the service
// bitmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "foundation/MessageDialogs.h"
#include "foundation/LangPacks.h"
#include "tests/support/ScratchHome.h"
#include "platform/host/headless/Driver.h"
#include "controls/ValEdit.h"
#include "foundation/FormBase.h"
#include "foundation/MessageDlgs.h"

namespace {

class TRefusingDlg : public TStdDlgForm {
 public:
  TRefusingDlg() : TStdDlgForm(nullptr) { SetBounds(0, 0, 300, 200); }
  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    auto* b = dynamic_cast<TDlgButton*>(sender);
    if (b && b->Kind == dbCancel) {
      ++cancelRuns;
      if (refuse) ModalResult = mrNone;
    }
    if (!b) ++otherRuns;
  }
  bool refuse = true;
  int cancelRuns = 0, otherRuns = 0;
};

class FormBaseTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
};

TEST_F(FormBaseTest, EscapeAndCloseBoxFollowTheCancelButton) {
  for (bool closeBox : {false, true}) {
    TRefusingDlg dlg;
    auto close = [closeBox](THeadlessDriver& d, TWindow* modal) {
      if (closeBox)
        d.CloseBox(modal);
      else
        d.PressKey(VK_ESCAPE);
    };
    driver.AddStep(close);
    driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
      // The Cancel handler refused: the dialog is still open.
      EXPECT_EQ(modal, &dlg);
      EXPECT_TRUE(dlg.Visible());
      EXPECT_EQ(dlg.cancelRuns, 1);
      dlg.refuse = false;
      if (closeBox) dlg.DlgButtons()->LastPressed = dbNone;  // as if OK had been pressed meanwhile
      close(d, modal);
    });
    EXPECT_EQ(dlg.ShowModal(), mrCancel) << closeBox;
    EXPECT_EQ(dlg.cancelRuns, 2) << closeBox;
  }
  // OK runs the confirmation with the modal result OK.
  TRefusingDlg dlg;
  driver.AnswerWithButton("OK");
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_EQ(dlg.DlgButtons()->LastPressed, dbOK);
}

TEST_F(FormBaseTest, DialogButtonsSitAtTheBottomRightInKindOrder) {
  TRefusingDlg dlg;
  TDlgButtons* row = dlg.DlgButtons();
  ASSERT_TRUE(row->Button(dbOK) && row->Button(dbCancel));
  EXPECT_EQ(row->Button(dbApply), nullptr);
  EXPECT_EQ(row->Button(dbOK)->BoundsRect(), Bounds(300 - 8 - 2 * 74 - 6, 200 - 8 - 22, 74, 22));
  EXPECT_EQ(row->Button(dbCancel)->BoundsRect(), Bounds(300 - 8 - 74, 200 - 8 - 22, 74, 22));
  row->ButtonSet = 7;
  row->Rebuild();
  EXPECT_EQ(row->Button(dbApply)->Left(), 300 - 8 - 2 * 74 - 6);
  EXPECT_EQ(row->Button(dbOK)->Left(), 300 - 8 - 3 * 74 - 2 * 6);
  EXPECT_EQ(row->Button(dbOK)->Caption(), u"OK");
  EXPECT_EQ(row->Button(dbApply)->Caption(), u"Apply");
  dlg.SetBounds(0, 0, 400, 250);  // the row follows the form's size
  EXPECT_EQ(row->Button(dbCancel)->Left(), 400 - 8 - 74);
}

TEST_F(FormBaseTest, HelpOpensOnlyWithAHelpId) {
  std::vector<int> topics;
  TFormEx::ShowHelpTopic = [&](int id) { topics.push_back(id); };
  TFormEx form(nullptr);
  form.Show();
  EXPECT_FALSE(form.HelpButton());
  EXPECT_TRUE(form.HideKeyboardCues);
  driver.PressKey(VK_F1);
  driver.Pump();
  EXPECT_TRUE(topics.empty());
  EXPECT_FALSE(form.HideKeyboardCues);
  form.SetHelpId(4711);
  EXPECT_TRUE(form.HelpButton());
  driver.PressKey(VK_F1);
  form.Perform(WM_SYSCOMMAND, SC_CONTEXTHELP | 2);
  driver.Pump();
  EXPECT_EQ(topics, (std::vector<int>{4711, 4711}));
  TFormEx::ShowHelpTopic = nullptr;
}

TEST_F(FormBaseTest, PopupStayOnTopHidesWhenDeactivated) {
  TForm main(nullptr);
  main.Show();
  TPopupStayOnTopForm pop(nullptr);
  pop.Show();
  EXPECT_EQ(Application().ActiveWindow(), &pop);
  main.SetFocus();
  Application().ActivateWindow(&main);
  EXPECT_FALSE(pop.Visible());
  pop.Show();
  pop.Perform(WM_CANCELMODE);
  EXPECT_FALSE(pop.Visible());
}

TEST_F(FormBaseTest, ChooseFromListReturnsTheChosenIndex) {
  std::vector<WideString> items = {u"/home/a/one.rtf", u"/home/a/two.rtf", u"/home/a/three.rtf"};
  driver.AddStep([](THeadlessDriver& d, TWindow* modal) {
    auto* list = dynamic_cast<TListBox*>(d.FindControl("ListBx"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->Focused());
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_GE(list->Width(), 300);
    EXPECT_GE(list->Height(), 15 * list->ItemHeight());
    EXPECT_EQ(dynamic_cast<TForm*>(modal)->Caption(), u"Choose a document");
    d.PressKey(VK_DOWN);
    d.PressKey(VK_RETURN);
  });
  EXPECT_EQ(ChooseFromList(u"Choose a document", items, 1, 0), 2);
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_EQ(ChooseFromList(u"Choose", items, 0, 0), -1);
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    auto* list = dynamic_cast<TListBox*>(d.FindControl("ListBx"));
    // A double click on the first row; the handler is bound by name in the form description.
    d.MouseDown(list, 10, 3);
    d.MouseUp(list, 10, 3);
    d.MouseDown(list, 10, 3, WM_LBUTTONDBLCLK);
    d.MouseUp(list, 10, 3);
  });
  EXPECT_EQ(ChooseFromList(u"Choose", items, 2, 0), 0);
}

TEST_F(FormBaseTest, DialogTemplateTextsParseOrAreRejectedWhole) {
  const char* good =
      "; a comment\n"
      "\"Find, then replace\", 200, 120\n"
      "  \"&Name:\", 7, 9, 40, 8, $50000000, 0, 1001, $82\n"
      "\"\", 50, 7, 140, 12, 1350631552, 0, 1002, $81\n";
  auto t = ParseDialogTemplateText(good);
  ASSERT_TRUE(t);
  const std::vector<uint8_t>& b = *t;
  EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24, 0x90C820C4u);
  EXPECT_EQ(b[8], 2);                  // two controls
  EXPECT_EQ(b[14] | b[15] << 8, 200);  // width
  EXPECT_EQ(b[16] | b[17] << 8, 120);  // height
  EXPECT_EQ(b[22], 'F');               // caption after menu and class
  const char* bad[] = {
      "Find, 200, 120\n\"a\", 1, 2, 3, 4, 5, 0, 1, $80\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n",       // unquoted
      "\"Find\", 200, 120\n\"a\", 1, 2, 3, 4, 5, 0, 1\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n",        // 8 fields
      "\"Find\", 200, 120\n\"a\", 1, 2, 3, 4, 5, 0, -1, $80\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n",  // -1
      "\"Find\", 200, 120\n\"a\", 1, 2, 3, 4, 5, 0, 1, $80\n",                                    // too short
      "\"Find\", 200\n\"a\", 1, 2, 3, 4, 5, 0, 1, $80\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n",        // header
      "\"Find\", 200, x\n\"a\", 1, 2, 3, 4, 5, 0, 1, $80\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseDialogTemplateText(text)) << text;

  // The font placeholder: point size set, face inserted with a terminator only when even.
  for (WideStringView face : {WideStringView(u"Sans"), WideStringView(u"Serif")}) {
    std::vector<uint8_t> tmpl = *t;
    size_t before = tmpl.size();
    ASSERT_TRUE(ReplaceDialogFontPlaceholder(tmpl, face, 9));
    size_t added = face.size() * 2 + (face.size() % 2 == 0 ? 2 : 0);
    EXPECT_EQ(tmpl.size(), before - 6 + added);
    EXPECT_EQ(tmpl[22 + 2 * 19], 9);  // the point size, after the caption "Find, then replace" and its NUL
  }
}

class DialogTemplatePackTest : public ScratchHome {};

TEST_F(DialogTemplatePackTest, DialogTemplateComesFromThePackWhenItParses) {
  std::filesystem::path dir = LangPackTestFolder();
  std::filesystem::create_directories(dir / "Dialogs");
  LangTestMode = true;
  std::ofstream(dir / "Dialogs" / "_PageSetup.txt")
      << "\"Seite\", 100, 50\n\"a\", 1, 2, 3, 4, 5, 0, 1, $80\n\"b\", 1, 2, 3, 4, 5, 0, 2, $80\n";
  auto t = LoadDialogTemplate("PageSetup");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)[22], 'S');
  // The placeholder became the interface face.
  std::u16string face;
  for (size_t i = 22 + 2 * 6 + 2; i + 1 < t->size() && ((*t)[i] | (*t)[i + 1]); i += 2)
    face += static_cast<char16_t>((*t)[i] | (*t)[i + 1] << 8);
  EXPECT_EQ(face, u"Liberation Sans");
  // A file that does not parse falls back to the built-in template, and there is none of that name.
  std::ofstream(dir / "Dialogs" / "_PageSetup.txt") << "Seite, 100, 50\n";
  EXPECT_FALSE(LoadDialogTemplate("PageSetup"));
  LangTestMode = false;
}

TEST_F(FormBaseTest, ValidateValueEditsStopsAtTheFirstRefusal) {
  TFormEx form(nullptr);
  form.Show();
  TValEdit* edits[3];
  for (TValEdit*& e : edits) {
    e = new TValEdit(&form);
    e->Loaded();
  }
  std::vector<std::string> shown;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown.push_back(text);
    return mrOk;
  });
  EXPECT_TRUE(form.ValidateValueEdits());
  edits[1]->SetText(u"bad");
  edits[2]->SetText(u"500");
  EXPECT_FALSE(form.ValidateValueEdits());
  ASSERT_EQ(shown.size(), 1u);  // the visit ended at the first refusal
  EXPECT_EQ(shown[0], "The specified number is invalid.");
  EXPECT_TRUE(edits[1]->Focused());
  // An undefined edit passes; the next one is out of range.
  edits[1]->SetUndefined(true);
  EXPECT_FALSE(form.ValidateValueEdits());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "The number must be between 0 and 1.");
  EXPECT_TRUE(edits[2]->Focused());
  SetMessageDlgHook(nullptr);
}

class TOkDialog : public TStdDlgForm {
 public:
  explicit TOkDialog(TComponent* owner) : TStdDlgForm(owner) {}
};

TEST_F(FormBaseTest, ExecuteDialogTellsWhetherOkClosedIt) {
  driver.AnswerWithKey(VK_RETURN);
  EXPECT_TRUE(ExecuteDialog<TOkDialog>());
  driver.AnswerWithButton("Cancel");
  EXPECT_FALSE(ExecuteDialog<TOkDialog>());
}

TEST_F(FormBaseTest, ServiceBitmapFillsFramesAndDashes) {
  TServiceBitmap bmp;
  EXPECT_EQ(bmp.Width, 1280 + 32);
  bmp.Width = 40;
  bmp.Height = 20;
  bmp.SetSize();
  bmp.FillArea(5, 5, 5, 10, 0x0000FF);  // right = left: nothing
  EXPECT_EQ(bmp.GetPixel(5, 5), 0u);
  bmp.FrameRect(3, 3, 4, 4, 0x00FF00);  // a 1 x 1 frame is one pixel
  EXPECT_EQ(bmp.GetPixel(3, 3), 0x00FF00u);
  EXPECT_EQ(bmp.GetPixel(4, 3), 0u);
  EXPECT_EQ(bmp.Bits()[(3 * 40 + 3) * 4 + 1], 0xFF);  // blue, green, red byte order
  bmp.ClipLeft = 10;
  bmp.FillBox(0, 0, 20, 2, 0xFF0000);
  EXPECT_EQ(bmp.GetPixel(9, 0), 0u);
  EXPECT_EQ(bmp.GetPixel(10, 0), 0xFF0000u);
  bmp.ResetClip();
  bmp.SetPixel(100, 100, 0xFFFFFF);  // outside: ignored
  // Style 3 (on, off, off, on, off, off, off, off) at 200 %: 2-pixel steps, 2 pixels thick.
  bmp.PixelSize = 2;
  bmp.DashedLineH(0, 10, 32, 3, 0x123456);
  std::string row, below;
  for (int x = 0; x < 32; ++x) {
    row += bmp.GetPixel(x, 10) == 0x123456 ? '#' : '.';
    below += bmp.GetPixel(x, 11) == 0x123456 ? '#' : '.';
  }
  EXPECT_EQ(row, "##....##........##....##........");
  EXPECT_EQ(below, row);
  EXPECT_NE(bmp.GetPixel(0, 12), 0x123456u);
  bmp.DashedLineV(38, 0, 6, 0, 0xABCDEF);
  EXPECT_EQ(bmp.GetPixel(38, 1), 0xABCDEFu);
  EXPECT_EQ(bmp.GetPixel(39, 1), 0xABCDEFu);
  EXPECT_EQ(bmp.GetPixel(39, 2), 0u);
  EXPECT_EQ(bmp.GetPixel(38, 4), 0xABCDEFu);
}

// The first window to paint sizes the bitmap to itself; larger windows grow it, smaller ones
// leave it. Pixels read before any drawing are blank.
TEST_F(FormBaseTest, ServiceBitmapFitsThePaintingWindow) {
  TServiceBitmap bmp;
  EXPECT_EQ(bmp.GetPixel(10, 10), 0u);
  struct Step {
    int width, height, wantWidth, wantHeight;
  } steps[] = {{100, 50, 132, 82}, {20, 20, 132, 82}, {200, 10, 232, 82}, {0, -5, 232, 82}};
  for (const Step& s : steps) {
    bmp.FitWindow(s.width, s.height);
    EXPECT_EQ(bmp.Width, s.wantWidth) << s.width << "x" << s.height;
    EXPECT_EQ(bmp.Height, s.wantHeight) << s.width << "x" << s.height;
    EXPECT_EQ(bmp.ClipRight, bmp.Width);
  }
  bmp.FillArea(0, 0, bmp.Width, bmp.Height, 0x0000FF);
  EXPECT_EQ(bmp.GetPixel(bmp.Width - 1, bmp.Height - 1), 0x0000FFu);
  bmp.FitWindow(300, 10);  // grown: blank again
  EXPECT_EQ(bmp.GetPixel(5, 5), 0u);
}

// The canvas and the direct fills work on the same pixels, with one origin and one clip.
TEST_F(FormBaseTest, ServiceBitmapCanvasSharesPixelsOriginAndClip) {
  TServiceBitmap bmp;
  bmp.Width = 50;
  bmp.Height = 30;
  bmp.SetSize();
  bmp.FillArea(0, 0, 10, 10, 0x0000FF);
  TCanvas& canvas = bmp.Canvas();
  EXPECT_EQ(canvas.GetPixel(5, 5), 0x0000FFu);  // a direct fill seen by the canvas
  canvas.FillRectColor({10, 0, 20, 10}, 0x00FF00);
  EXPECT_EQ(bmp.GetPixel(15, 5), 0x00FF00u);  // canvas drawing seen by the direct reads
  bmp.FillArea(12, 2, 14, 4, 0xFF0000);  // and a direct fill over it after the drawing
  EXPECT_EQ(canvas.GetPixel(13, 3), 0xFF0000u);

  // Origin (5, 6) and clip rectangle (20, 10)-(40, 25): both paths move and cut alike.
  bmp.SetOrigin(5, 6);
  bmp.SetClipRect({20, 10, 40, 25});
  bmp.FillRect({10, 0, 40, 40}, 0x111111);
  TCanvas& moved = bmp.Canvas();
  EXPECT_EQ(&moved, &canvas);
  moved.FillRectColor({30, 10, 60, 40}, 0x222222);
  for (auto [x, y, want] : std::initializer_list<std::tuple<int, int, uint32_t>>{
           {20, 10, 0x111111}, {34, 15, 0x111111}, {35, 16, 0x222222}, {39, 24, 0x222222}, {19, 10, 0},
           {20, 9, 0}, {19, 5, 0x00FF00}, {40, 20, 0}, {30, 25, 0}}) {
    EXPECT_EQ(bmp.GetPixel(x, y), want) << x << "," << y;
  }
  bmp.ResetClip();
  bmp.SetOrigin(0, 0);
  bmp.Canvas().FillRectColor({45, 25, 50, 30}, 0x333333);
  EXPECT_EQ(bmp.GetPixel(49, 29), 0x333333u);
  EXPECT_TRUE(bmp.OwnsCanvas(canvas));
  TBitmap other(2, 2, pf32bit);
  EXPECT_FALSE(bmp.OwnsCanvas(other.Canvas()));
}

}  // namespace
