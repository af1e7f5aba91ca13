// The window layer on the headless host: messages, the loop, timers, focus, capture, keys,
// modal and MDI windows, cursors, the caret and painting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless/Driver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().OnIdle = [this]() {
      if (log.empty() || log.back() != "idle") log.push_back("idle");
    };
  }
  void TearDown() override { Application().OnIdle = nullptr; }
  THeadlessDriver driver;
  std::vector<std::string> log;
};

TEST_F(WindowTest, QueueTimersAndIdleRunInOrderUnderTheFakeClock) {
  TForm a(nullptr), b(nullptr);
  a.Show();
  b.Show();
  driver.Pump();
  log.clear();
  bool posted = false;
  for (TForm* f : {&a, &b}) {
    std::string name = f == &a ? "A" : "B";
    f->SetHandler(WM_TIMER, [this, name, &a, &posted](TMessage& m) {
      log.push_back(name + ":t" + std::to_string(m.WParam));
      if (m.WParam == 2 && !posted) {
        posted = true;
        a.Post(WM_USER + 2);  // handled before the next timer
      }
    });
    f->SetHandler(WM_USER + 1, [this](TMessage&) { log.push_back("user1"); });
    f->SetHandler(WM_USER + 2, [this](TMessage&) { log.push_back("user2"); });
  }
  a.SetTimer(1, 100);
  a.SetTimer(2, 30);
  b.SetTimer(3, 50);
  a.SetTimer(4, 50);
  a.Post(WM_USER + 1);
  driver.AdvanceClock(100, 10);
  std::vector<std::string> expected = {"user1", "idle", "A:t2", "user2", "idle", "B:t3", "A:t4", "idle",
                                       "A:t2",  "idle", "A:t2", "idle",  "A:t1", "B:t3", "A:t4", "idle"};
  EXPECT_EQ(log, expected);
  // A timer that fell far behind fires once, not once per missed interval.
  log.clear();
  a.KillTimer(4);
  driver.AdvanceClock(1000, 1000);
  EXPECT_EQ(log, (std::vector<std::string>{"idle", "A:t2", "B:t3", "A:t1", "idle"}));
}

TEST_F(WindowTest, SendIsSynchronousAndReentrantPostWaitsAndDiesWithItsWindow) {
  TForm a(nullptr);
  auto b = std::make_unique<TForm>(nullptr);
  a.SetHandler(WM_USER, [&](TMessage& m) {
    log.push_back("a" + std::to_string(m.WParam));
    if (m.WParam < 2) m.Result = 10 + b->Perform(WM_USER, m.WParam + 1);
  });
  b->SetHandler(WM_USER, [&](TMessage& m) {
    log.push_back("b" + std::to_string(m.WParam));
    m.Result = 100 + a.Perform(WM_USER, m.WParam + 1);
  });
  EXPECT_EQ(a.Perform(WM_USER, 0), 110);
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "b1", "a2"}));
  log.clear();
  b->Post(WM_USER, 5);
  a.Post(WM_USER, 7);
  EXPECT_TRUE(log.empty());
  b.reset();  // the queued message of a destroyed window is dropped
  driver.Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"a7", "idle"}));
}

TEST_F(WindowTest, KeyNotificationComesFirstAndDialogKeysMoveFocus) {
  TForm form(nullptr);
  auto* e1 = new TEdit(&form);
  auto* e2 = new TEdit(&form);
  e1->TabOrder = 0;
  e2->TabOrder = 1;
  e2->SetBounds(0, 30, 100, 23);
  form.Show();
  driver.Pump();
  EXPECT_TRUE(e1->Focused());
  uint32_t seenData = 0;
  e1->SetHandler(CN_KEYDOWN, [&](TMessage& m) {
    seenData = static_cast<uint32_t>(m.LParam);
    if (m.WParam == 'X') m.Result = 1;  // handled: goes no further
  });
  e1->SetHandler(WM_KEYDOWN, [&](TMessage& m) { log.push_back("down" + std::to_string(m.WParam)); });
  log.clear();
  driver.PressKey('X');
  driver.PressKey('Y', ssCtrl);
  driver.Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"down17", "down89", "idle"}));
  driver.KeyDown('Z');
  driver.KeyDown('Z');  // auto-repeat sets bit 30 of the key data
  driver.KeyUp('Z');
  driver.Pump();
  EXPECT_NE(seenData & KF_REPEAT_BIT, 0u);
  driver.TypeText(u"hi");
  driver.PressKey(VK_TAB);
  driver.TypeText(u"yo");
  driver.PressKey(VK_TAB, ssShift);
  driver.PressKey(VK_BACK);
  driver.Pump();
  EXPECT_EQ(e1->Text(), u"h");
  EXPECT_EQ(e2->Text(), u"yo");
  EXPECT_TRUE(e1->Focused());
  EXPECT_EQ(Application().Caret().Owner, e1);
  EXPECT_TRUE(Application().Caret().Visible());
}

TEST_F(WindowTest, PopupsNeverTakeFocusAndCaptureKeepsTheMouse) {
  TForm main(nullptr);
  auto* edit = new TEdit(&main);
  main.Show();
  TForm popup(nullptr, wkPopup);
  auto* popBtn = new TButton(&popup);
  int popClicks = 0;
  popBtn->OnClick = [&](TObject*) { ++popClicks; };
  popup.Show();
  driver.Pump();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(Application().ActiveWindow(), &main);
  driver.Click(popBtn);
  popBtn->SetFocus();
  driver.Pump();
  EXPECT_EQ(popClicks, 1);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(Application().ActiveWindow(), &main);

  auto* btn = new TButton(&main);
  btn->SetBounds(10, 50, 80, 24);
  int clicks = 0;
  btn->OnClick = [&](TObject*) { ++clicks; };
  driver.MouseDown(btn, 5, 5);
  driver.Pump();
  EXPECT_EQ(Application().Capture(), btn);
  EXPECT_TRUE(btn->Focused());
  driver.MouseMove(&main, 300, 200);  // outside: the button still gets it
  driver.Pump();
  EXPECT_FALSE(btn->Pressed());
  driver.MouseUp(&main, 300, 200);
  driver.Pump();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Application().Capture(), nullptr);
  driver.Click(btn);
  driver.Pump();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, APopupThatLetsItsControlsFocusTakesKeysWithoutActivating) {
  TForm main(nullptr);
  auto* edit = new TEdit(&main);
  main.Show();
  TForm popup(nullptr, wkPopup);
  popup.FocusableChildren = true;
  auto* box = new TEdit(&popup);
  box->SetBounds(0, 0, 80, 20);
  popup.Show();
  driver.Pump();
  ASSERT_TRUE(edit->Focused());
  // A click focuses the control under it and activates nothing.
  box->TabStop = true;
  driver.Click(box);
  driver.Pump();
  EXPECT_TRUE(box->Focused());
  EXPECT_EQ(Application().ActiveWindow(), &main);
  EXPECT_FALSE(popup.CanFocus());
  // Typed keys go to the pop-up's control, not to the active window's.
  driver.TypeText(u"12");
  driver.Pump();
  EXPECT_EQ(box->Text(), u"12");
  EXPECT_EQ(edit->Text(), u"");
  // Moving inside the pop-up keeps the way back; hiding it gives the focus back.
  auto* other = new TEdit(&popup);
  other->SetBounds(0, 30, 80, 20);
  other->SetFocus();
  popup.Hide();
  EXPECT_TRUE(edit->Focused());
  // Destroying the focused control inside the pop-up does the same.
  popup.Show();
  box->SetFocus();
  delete box;
  EXPECT_TRUE(edit->Focused());
  // The way back is not kept once the focus went elsewhere.
  other->SetFocus();
  edit->SetFocus();
  popup.Hide();
  EXPECT_TRUE(edit->Focused());
  driver.MouseMove(&main, 300, 200);  // the pointer's shape back to the default for later tests
}

TEST_F(WindowTest, CursorsByNumber) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  auto* btn = new TButton(&form);
  btn->SetBounds(0, 40, 75, 23);
  btn->Cursor = crHandPoint;
  form.Show();
  driver.MouseMove(edit, 3, 3);
  EXPECT_EQ(driver.CursorShape, crIBeam);
  driver.MouseMove(btn, 3, 3);
  EXPECT_EQ(driver.CursorShape, crHandPoint);
  Application().ScreenCursor = crWait;
  driver.MouseMove(edit, 4, 4);
  EXPECT_EQ(driver.CursorShape, crWait);
  Application().ScreenCursor = crDefault;
  driver.MouseMove(&form, 200, 200);
  EXPECT_EQ(driver.CursorShape, crDefault);
  driver.Pump();
}

class TModalTestForm : public TForm {
 public:
  TModalTestForm() : TForm(nullptr) {
    ok = new TButton(this);
    ok->SetName("OkBtn");
    ok->SetCaption(u"&OK");
    ok->ModalResult = mrOk;
    ok->Default = true;
    cancel = new TButton(this);
    cancel->SetName("CancelBtn");
    cancel->SetCaption(u"Cancel");
    cancel->ModalResult = mrCancel;
    cancel->Cancel = true;
    cancel->SetBounds(90, 0, 75, 23);
  }
  TButton* ok;
  TButton* cancel;
};

TEST_F(WindowTest, ModalWindowsRunTheirOwnLoop) {
  TForm owner(nullptr);
  owner.Show();
  TModalTestForm dlg;
  driver.AnswerWithButton("OK");
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_FALSE(dlg.Visible());
  EXPECT_TRUE(owner.Enabled());
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  driver.AnswerWithKey(VK_RETURN);
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  driver.AnswerWithCloseBox();
  EXPECT_EQ(dlg.ShowModal(), mrCancel);

  // A modal window opened from a modal window; the owner is disabled meanwhile.
  TModalTestForm inner;
  int innerResult = -1;
  dlg.ok->OnClick = [&](TObject*) { innerResult = inner.ShowModal(); };
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    EXPECT_EQ(modal, &dlg);
    EXPECT_FALSE(owner.Enabled());
    d.ClickButton("OkBtn");
  });
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    EXPECT_EQ(modal, &inner);
    d.ClickButton("Cancel");
  });
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_EQ(innerResult, mrCancel);

  // A loop that would wait for ever ends with an exception and leaves everything restored.
  EXPECT_THROW(dlg.ShowModal(), EHeadlessStall);
  EXPECT_TRUE(Application().ModalStack.empty());
  EXPECT_TRUE(owner.Enabled());
  EXPECT_FALSE(dlg.Visible());
}

TEST_F(WindowTest, WindowsDestroyedWhileADialogRunsAreLeftAloneWhenItCloses) {
  // The owner was active with a control focused; both it and another disabled window go away
  // while the dialog runs.
  auto owner = std::make_unique<TForm>(nullptr);
  auto* edit = new TEdit(owner.get());
  auto other = std::make_unique<TForm>(nullptr);
  TForm kept(nullptr);
  kept.Show();
  other->Show();
  owner->Show();
  edit->SetFocus();
  driver.Pump();
  ASSERT_EQ(Application().ActiveWindow(), owner.get());
  TModalTestForm dlg;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_FALSE(kept.Enabled());
    EXPECT_FALSE(other->Enabled());
    other.reset();
    owner.reset();
    d.ClickButton("OkBtn");
  });
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_TRUE(kept.Enabled());
  EXPECT_TRUE(Application().ModalStack.empty());
}

TEST_F(WindowTest, AWindowDestroyedByTheHandlingOfAMessageIsNotTouchedAfterwards) {
  using TVictim = std::unique_ptr<TForm>;
  struct Case {
    const char* what;
    // Shows the windows, makes some handling destroy the victim and sets it off.
    std::function<void(THeadlessDriver&, TVictim& victim, TForm& other)> run;
  } cases[] = {
      {"its own paint",
       [](THeadlessDriver& d, TVictim& victim, TForm& other) {
         other.Show();
         victim->Show();
         victim->SetHandler(WM_PAINT, [&](TMessage&) { victim.reset(); });
         d.Pump();
       }},
      {"its key notification",
       [](THeadlessDriver& d, TVictim& victim, TForm& other) {
         other.Show();
         victim->Show();
         d.Pump();
         victim->SetHandler(CN_KEYDOWN, [&](TMessage&) { victim.reset(); });
         d.PressKey('A');
         d.Pump();
       }},
      {"the window it takes activation from, on a click",
       [](THeadlessDriver& d, TVictim& victim, TForm& other) {
         victim->Show();
         other.Show();
         d.Pump();
         other.SetHandler(WM_ACTIVATE, [&](TMessage& m) {
           if (m.WParam == WA_INACTIVE) victim.reset();
         });
         d.MouseDown(victim.get(), 5, 5);
         Application().SetKeyDown(VK_LBUTTON, false);
         d.Pump();
       }},
      {"the window it takes activation from, on focusing a control",
       [](THeadlessDriver& d, TVictim& victim, TForm& other) {
         auto* edit = new TEdit(victim.get());
         new TEdit(&other);
         victim->Show();
         other.Show();  // its edit takes the focus
         d.Pump();
         other.SetHandler(WM_ACTIVATE, [&](TMessage& m) {
           if (m.WParam == WA_INACTIVE) victim.reset();
         });
         edit->SetFocus();
         d.Pump();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm other(nullptr);
    TVictim victim = std::make_unique<TForm>(nullptr);
    uint32_t handle = victim->Handle();
    c.run(driver, victim, other);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(Application().FindWindowByHandle(handle), nullptr);
    // The loop goes on with the windows that are left.
    other.Color = 0x00FF00;
    other.Invalidate();
    driver.Pump();
    EXPECT_EQ(other.Buffer()->GetPixel(other.Width() - 2, other.Height() - 2), 0x00FF00u);
  }
}

TEST_F(WindowTest, MdiChildrenActivateByFocusAndCycle) {
  TForm frame(nullptr);
  frame.IsMdiFrame = true;
  frame.SetBounds(0, 0, 600, 400);
  TForm c1(&frame, wkMdiChild), c2(&frame, wkMdiChild);
  auto* e1 = new TEdit(&c1);
  auto* e2 = new TEdit(&c2);
  std::vector<std::string> activations;
  for (TForm* c : {&c1, &c2})
    c->SetHandler(WM_MDIACTIVATE, [&, c](TMessage& m) {
      activations.push_back(std::string(c == &c1 ? "c1" : "c2") +
                            (m.LParam == static_cast<intptr_t>(c->Handle()) ? "+" : "-"));
    });
  frame.Show();
  c1.Show();
  c2.Show();
  EXPECT_EQ(frame.ActiveMdiChild(), &c2);
  EXPECT_EQ(frame.MdiChildren().size(), 2u);
  e1->SetFocus();
  EXPECT_EQ(frame.ActiveMdiChild(), &c1);
  EXPECT_EQ(c1.TopLevelWindow(), &frame);
  frame.NextMdiChild(true);
  EXPECT_EQ(frame.ActiveMdiChild(), &c2);
  EXPECT_TRUE(e2->Focused());
  EXPECT_EQ(activations, (std::vector<std::string>{"c1+", "c1-", "c2+", "c2-", "c1+", "c1-", "c2+"}));
}

TEST_F(WindowTest, InvalidatedWindowsPaintWhenTheQueueIsEmpty) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* pnl = new TPanel(&form);
  pnl->SetBounds(10, 10, 50, 40);
  pnl->BevelOuter = TPanel::bvNone;
  pnl->Color = 0x0000FF;
  int paints = 0;
  form.SetHandler(WM_PAINT, [&](TMessage& m) {
    ++paints;
    form.DefaultHandler(m);
  });
  form.Show();
  driver.Pump();
  EXPECT_EQ(paints, 1);
  TBitmap* b = form.Buffer();
  EXPECT_EQ(b->GetPixel(12, 12), 0x0000FFu);
  EXPECT_EQ(b->GetPixel(5, 5), Theme::kWindow);
  pnl->Color = 0x00FF00;
  pnl->Invalidate();
  pnl->Invalidate();
  EXPECT_EQ(paints, 1);
  driver.Pump();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(form.Buffer()->GetPixel(59, 49), 0x00FF00u);
  // Any window can be saved as a picture: a child gives its own part.
  std::string png = std::string(ZEX_BINARY_DIR) + "/test_output/window_child.png";
  std::filesystem::create_directories(std::string(ZEX_BINARY_DIR) + "/test_output");
  ASSERT_TRUE(driver.SavePng(pnl, png));
  std::ifstream in(png, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(data.size(), 24u);
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
           (uint32_t(uint8_t(data[at + 2])) << 8) | uint8_t(data[at + 3]);
  };
  EXPECT_EQ(be32(16), 50u);  // the IHDR width and height
  EXPECT_EQ(be32(20), 40u);
}

TEST_F(WindowTest, CaretIsDrawnInvertedWhereItStands) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 60);
  form.Show();
  driver.Pump();
  Application().CreateCaret(&form, 2, 10);
  Application().SetCaretPos(20, 5);
  EXPECT_EQ(form.Buffer()->GetPixel(20, 5), Theme::kWindow);  // created hidden
  Application().ShowCaret(&form);
  driver.Pump();
  EXPECT_EQ(form.Buffer()->GetPixel(20, 5), 0xFFFFFFu ^ Theme::kWindow);
  EXPECT_EQ(form.Buffer()->GetPixel(22, 5), Theme::kWindow);
  Application().SetCaretPos(40, 5);
  driver.Pump();
  EXPECT_EQ(form.Buffer()->GetPixel(20, 5), Theme::kWindow);
  EXPECT_EQ(form.Buffer()->GetPixel(41, 14), 0xFFFFFFu ^ Theme::kWindow);
  Application().DestroyCaret();
  driver.Pump();
  EXPECT_EQ(form.Buffer()->GetPixel(41, 14), Theme::kWindow);
}

// A child that places the caret while it paints, as a document window does after an edit.
class TCaretPlacingPanel : public TPanel {
 public:
  using TPanel::TPanel;
  TPoint CaretAt{20, 5};
  void Paint(TCanvas& canvas) override {
    TPanel::Paint(canvas);
    Application().SetCaretPos(CaretAt.x, CaretAt.y);
  }
};

TEST_F(WindowTest, CaretPlacedDuringAPaintIsDrawnWhereItStands) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 80);
  auto* pnl = new TCaretPlacingPanel(&form);
  pnl->SetBounds(0, 20, 100, 60);
  pnl->BevelOuter = TPanel::bvNone;
  pnl->Color = clWhite;
  form.Show();
  driver.Pump();
  Application().CreateCaret(pnl, 2, 10);
  Application().SetCaretPos(20, 5);
  Application().ShowCaret(pnl);
  driver.Pump();
  TBitmap* b = form.Buffer();
  EXPECT_EQ(b->GetPixel(20, 25), clBlack);
  // The panel's next paint moves the caret down a line: it shows there alone.
  pnl->CaretAt = {20, 15};
  pnl->Invalidate();
  driver.Pump();
  EXPECT_EQ(Application().Caret().Pos, (TPoint{20, 15}));
  EXPECT_EQ(b->GetPixel(20, 35), clBlack);
  EXPECT_EQ(b->GetPixel(21, 44), clBlack);
  EXPECT_EQ(b->GetPixel(20, 25), clWhite);
  EXPECT_EQ(b->GetPixel(20, 55), clWhite);  // not moved a second time by the panel's place
  // Hidden, it leaves the panel's own pixels everywhere.
  Application().HideCaret(pnl);
  for (int y = 20; y < 80; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(b->GetPixel(x, y), clWhite) << x << "," << y;
  Application().DestroyCaret();
}

// A form that paints a fixed pattern and records the regions it was asked to paint.
class TPatternForm : public TForm {
 public:
  TPatternForm() : TForm(nullptr) {}
  std::vector<TRegion> Painted;
  void Paint(TCanvas& canvas) override {
    Painted.push_back(PaintRegion());
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) canvas.SetPixel(x, y, RGBColor(x * 3 % 256, y * 5 % 256, (x + y) % 256));
  }
};

// A form that draws a line, a filled square and a word in logical pixels, with a child button.
class TDenseForm : public TForm {
 public:
  TDenseForm() : TForm(nullptr) {}
  void Paint(TCanvas& canvas) override {
    canvas.FillRectColor(ClientRect(), clWhite);
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(10, 5);
    canvas.LineTo(50, 5);
    canvas.FillRectColor(TRect{20, 20, 24, 24}, RGBColor(255, 0, 0));
    canvas.FontColor = clBlack;
    canvas.TextOut(10, 40, u"Wide");
  }
};

// The darkest pixels' bounding box in device pixels.
TRect DarkBounds(TBitmap& b, const TRect& within) {
  TRect r{within.right, within.bottom, within.left, within.top};
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x)
      if ((b.GetPixel(x, y) & 0xFF) < 96 && ((b.GetPixel(x, y) >> 8) & 0xFF) < 96) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

TEST_F(WindowTest, DenseScreenDoublesTheBufferAndDrawsAtDoubledPositions) {
  TDenseForm normal, dense;
  for (TDenseForm* f : {&normal, &dense}) f->SetBounds(0, 0, 120, 80);
  normal.Show();
  driver.Pump();
  TBitmap* one = normal.Buffer();
  ASSERT_EQ(one->Width(), 120);
  const TRect text1 = DarkBounds(*one, TRect{0, 30, 120, 80});
  normal.Hide();

  driver.SetScaleFactor(2);
  dense.Show();
  driver.Pump();
  TBitmap* two = dense.Buffer();
  // The window keeps its logical size; its buffer holds twice the pixels each way.
  EXPECT_EQ(dense.Width(), 120);
  EXPECT_EQ(two->Width(), 240);
  EXPECT_EQ(two->Height(), 160);
  // The line from (10, 5) to (50, 5) covers device rows 10 and 11 from x 20 to 99.
  EXPECT_EQ(DarkBounds(*two, TRect{0, 0, 240, 30}), (TRect{20, 10, 100, 12}));
  EXPECT_EQ(two->GetPixel(40, 41), RGBColor(255, 0, 0));
  EXPECT_EQ(two->GetPixel(47, 47), RGBColor(255, 0, 0));
  EXPECT_EQ(two->GetPixel(48, 48), clWhite);
  // The word lands at twice its place and size, drawn at the full density (not enlarged).
  const TRect text2 = DarkBounds(*two, TRect{0, 60, 240, 160});
  ASSERT_FALSE(text1.IsEmpty());
  EXPECT_NEAR(text2.left, text1.left * 2, 2);
  EXPECT_NEAR(text2.top, text1.top * 2, 2);
  EXPECT_NEAR(text2.right, text1.right * 2, 3);
  EXPECT_NEAR(text2.bottom, text1.bottom * 2, 3);
  // The caret's picture covers two device pixels for each of its logical ones.
  Application().CreateCaret(&dense, 1, 2, {});
  Application().SetCaretPos(60, 30);
  Application().ShowCaret(&dense);
  EXPECT_EQ(two->GetPixel(120, 60), clBlack);
  EXPECT_EQ(two->GetPixel(121, 63), clBlack);
  EXPECT_EQ(two->GetPixel(122, 60), clWhite);
  EXPECT_EQ(two->GetPixel(120, 64), clWhite);
  Application().DestroyCaret();
  dense.Hide();
  driver.SetScaleFactor(1);
}

TEST_F(WindowTest, CaretPictureIsXoredAndBlinksOnTheClock) {
  TPatternForm form;
  form.SetBounds(0, 0, 60, 40);
  form.Show();
  driver.Pump();
  std::vector<TColor> before;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) before.push_back(form.Buffer()->GetPixel(x, y));
  auto old = [&](int x, int y) { return before[size_t(y) * 60 + size_t(x)]; };
  auto same = [&](int x, int y) { return form.Buffer()->GetPixel(x, y) == old(x, y); };
  // A 3 x 2 picture with a different mask per pixel.
  std::vector<uint32_t> bits = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF, 0x0F0F0F};
  TScopedMetrics metrics;
  metrics.Change([](TSystemMetrics& m) { m.CaretBlinkTime = 500; });
  Application().CreateCaret(&form, 3, 2, bits);
  Application().SetCaretPos(10, 7);
  Application().ShowCaret(&form);
  for (int k = 0; k < 6; ++k) {
    const int x = 10 + k % 3, y = 7 + k / 3;
    TColor b = old(x, y);
    uint32_t m = bits[k];
    EXPECT_EQ(form.Buffer()->GetPixel(x, y), b ^ RGBColor((m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF)) << k;
  }
  EXPECT_TRUE(same(13, 7));
  // The blink takes it off and puts it back: every pixel as it was while it is off.
  driver.AdvanceClock(500);
  EXPECT_FALSE(Application().Caret().BlinkOn);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(same(10 + k % 3, 7 + k / 3)) << k;
  driver.AdvanceClock(500);
  EXPECT_TRUE(Application().Caret().BlinkOn);
  EXPECT_FALSE(same(10, 7));
  // A paint under the caret keeps it on top; hiding it restores the freshly painted pixels.
  form.InvalidateRect(Bounds(0, 0, 20, 20));
  driver.Pump();
  EXPECT_FALSE(same(10, 7));
  Application().HideCaret(&form);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_TRUE(same(x, y)) << x << "," << y;
  driver.AdvanceClock(2000);  // a hidden caret does not blink back
  EXPECT_TRUE(same(10, 7));
  Application().DestroyCaret();
}

TEST_F(WindowTest, InvalidAreaIsARegionAndScrollingMovesPixels) {
  TPatternForm form;
  form.SetBounds(0, 0, 100, 80);
  form.Show();
  driver.Pump();
  form.Painted.clear();
  form.InvalidateRect(Bounds(0, 0, 10, 10));
  form.InvalidateRect(Bounds(50, 50, 10, 10));
  TRegion expected(Bounds(0, 0, 10, 10));
  expected.AddRect(Bounds(50, 50, 10, 10));
  EXPECT_EQ(form.InvalidRegion(), expected);
  driver.Pump();
  ASSERT_EQ(form.Painted.size(), 1u);
  EXPECT_EQ(form.Painted[0], expected);  // two rectangles, not their bounding box
  EXPECT_TRUE(form.PaintRegion() == TRegion(form.ClientRect()));

  // Scrolling up by 15 pixels: the pixels move, the uncovered strip at the bottom is repainted.
  TColor moved = form.Buffer()->GetPixel(30, 40);
  form.Painted.clear();
  EXPECT_TRUE(form.ScrollPixels(form.ClientRect(), 0, -15));
  EXPECT_EQ(form.InvalidRegion(), TRegion(Bounds(0, 65, 100, 15)));
  form.Painted.clear();
  EXPECT_EQ(form.Buffer()->GetPixel(30, 25), moved);
  ASSERT_EQ(form.Painted.size(), 1u);  // the uncovered strip alone
  EXPECT_EQ(form.Painted[0], TRegion(Bounds(0, 65, 100, 15)));
  // Pixels that wait for a paint are not moved: the part is painted instead.
  form.InvalidateRect(Bounds(0, 0, 5, 5));
  EXPECT_FALSE(form.ScrollPixels(form.ClientRect(), 0, 5));
  EXPECT_EQ(form.InvalidRegion(), TRegion(form.ClientRect()));
}

TEST_F(WindowTest, AChildsUpdatePaintsItsOwnPartAndLeavesTheRestWaiting) {
  TPatternForm form;
  form.SetBounds(0, 0, 100, 80);
  TPanel* child = new TPanel(&form);
  child->SetParent(&form);
  child->SetBounds(10, 60, 50, 20);
  form.Show();
  driver.Pump();
  form.Painted.clear();
  form.InvalidateRect(Bounds(0, 0, 30, 10));  // elsewhere in the window
  child->Invalidate();
  child->Update();
  ASSERT_EQ(form.Painted.size(), 1u);
  EXPECT_EQ(form.Painted[0], TRegion(Bounds(10, 60, 50, 20)));
  EXPECT_EQ(form.InvalidRegion(), TRegion(Bounds(0, 0, 30, 10)));
  // The window's own Update paints what waits anywhere in it.
  form.Update();
  EXPECT_TRUE(form.InvalidRegion().IsEmpty());
  ASSERT_EQ(form.Painted.size(), 2u);
  EXPECT_EQ(form.Painted[1], TRegion(Bounds(0, 0, 30, 10)));
}

}  // namespace
