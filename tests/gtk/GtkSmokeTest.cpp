// The GTK host under a private X server: a window with a menu bar and a button is shown, a menu
// and a message dialog are opened with input injected through the server, and the screen
// pictures are compared with the headless rendering of the same windows; the clipboard is read
// back through the server in each format offered.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"

namespace {

// The window under test: a menu bar from the built-in menus, a line of text and a button that
// shows a message.
struct TTestWindow {
  TForm Form{nullptr};
  TMainMenu Menu{&Form};
  TButton* Button;
  TTestWindow() {
    Form.SetCaption(u"Smoke");
    Form.SetBounds(40, 30, 420, 240);
    TMenuItem* file = Menu.Items()->Add(u"&File");
    LoadSubMenuFromResource(file, "NEW");
    TMenuItem* help = Menu.Items()->Add(u"&Help");
    LoadSubMenuFromResource(help, "HELP");
    Menu.AttachTo(&Form);
    auto* label = new TLabel(&Form);
    label->SetCaption(u"A window of ours on the display.");
    label->SetBounds(16, 40, 300, 18);
    Button = new TButton(&Form);
    Button->SetCaption(u"&Message");
    Button->SetBounds(16, 80, 100, 26);
    Button->OnClick = [](TObject*) { ShowMessageDlg("Hello from the smoke test.", mkInformation, mbOK); };
    Form.Show();
  }
  TPoint BarItemCentre() {
    TRect r = Menu.Bar()->ItemRect(0);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

struct TPictures {
  std::unique_ptr<TBitmap> Form, Popup, Dialog;
  TRect PopupRect, DialogRect, FormRect;
};

std::unique_ptr<TBitmap> CopyOf(TWindow* w) {
  w->TopLevelWindow()->Invalidate();
  TBitmap* b = w->Buffer();
  auto copy = std::make_unique<TBitmap>();
  copy->AssignBitmap(*b);
  copy->SetPixelFormat(pf24bit);
  return copy;
}

void ExpectSame(const char* what, TBitmap& screen, TBitmap& headless) {
  ASSERT_EQ(screen.Width(), headless.Width()) << what;
  ASSERT_EQ(screen.Height(), headless.Height()) << what;
  double share = DifferentShare(screen, {0, 0, screen.Width(), screen.Height()}, headless,
                                {0, 0, headless.Width(), headless.Height()});
  if (share > 0.01) {
    std::string dir = ::testing::TempDir();
    screen.Canvas().SaveToPngFile(dir + "/" + what + "-screen.png");
    headless.Canvas().SaveToPngFile(dir + "/" + what + "-headless.png");
  }
  EXPECT_LE(share, 0.01) << what << ": pictures kept in " << ::testing::TempDir();
}

TWindow* ModalForm() {
  auto& stack = Application().ModalStack;
  return !stack.empty() && dynamic_cast<TForm*>(stack.back()) ? stack.back() : nullptr;
}

// The sample document in a document window of 640 x 480 at 100 %, a few words selected.
std::unique_ptr<TDoc> SampleDocWindow() {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/render/sample.txt");
  std::ostringstream text;
  text << in.rdbuf();
  auto doc = BuildDoc(text.str());
  CreateSharedDrawingObjects();
  doc->Form = CreateDocForm(doc.get());
  TWindow* top = doc->Form->TopLevelWindow();
  top->SetBounds(40, 30, 640, 480);
  doc->Form->SetBounds(0, 0, 640, 480);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->SetZoom(100);
  doc->FreePages();
  doc->FormatAllPages();
  doc->ArrangePages();
  doc->SelectRange(0, 2, 0, 20, 0);
  top->Show();
  return doc;
}

void CloseDocWindow(TDoc& doc) {
  doc.Form->TopLevelWindow()->Hide();
  ReleaseDocForm(doc.Form, true);
  doc.Form = nullptr;
}

}  // namespace

TEST(GtkSmoke, DocumentWindowOnTheDisplayMatchesTheHeadlessPicture) {
  TXvfb xvfb;
  std::unique_ptr<TBitmap> screen = std::make_unique<TBitmap>();
  TRect workArea;
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::string why;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    workArea = host->WorkArea();
    auto doc = SampleDocWindow();
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    ASSERT_TRUE(host->Screenshot(doc->Form->TopLevelWindow()->BoundsRect(), *screen));
    CloseDocWindow(*doc);
    host->Flush();
  }
  THeadlessDriver d;
  d.SetWorkArea(workArea);
  auto doc = SampleDocWindow();
  d.Pump();
  std::unique_ptr<TBitmap> headless = CopyOf(doc->Form);
  // The display shows the text, not an empty window.
  int64_t dark = 0;
  for (int y = 0; y < screen->Height(); ++y)
    for (int x = 0; x < screen->Width(); ++x) dark += (screen->GetPixel(x, y) & 0xFF) < 64;
  EXPECT_GT(dark, 500);
  ExpectSame("document", *screen, *headless);

  // The headless window with the focus: the selection and the caret, kept for a look.
  Application().SetFocus(doc->Form);
  doc->SetCaret(2, 5, 0, 0);
  doc->SelectRange(0, 2, 0, 20, 0);
  d.Pump();
  EXPECT_TRUE(doc->Form->TopLevelWindow()->SavePng(::testing::TempDir() + "/document-window.png"));
  Application().DestroyCaret();
  CloseDocWindow(*doc);
}

TEST(GtkSmoke, MenuAndMessageDialogOnTheDisplayMatchTheHeadlessPictures) {
  TXvfb xvfb;
  TPictures screen, headless;
  TRect workArea;
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::string why;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    workArea = host->WorkArea();
    TTestWindow win;
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";

    // While the menu or the dialog runs its own loop, the host asks us before it waits.
    enum { kMenu, kDialog, kDone } phase = kMenu;
    bool sentDismiss = false;
    host->BeforeWait = [&] {
      if (!host->AllWindowsDrawn()) return;
      if (phase == kMenu && MenuIsOpen() && !sentDismiss) {
        TWindow* popup = OpenMenuWindows().front();
        screen.PopupRect = popup->BoundsRect();
        screen.Popup = std::make_unique<TBitmap>();
        screen.Form = std::make_unique<TBitmap>();
        ASSERT_TRUE(host->Screenshot(screen.PopupRect, *screen.Popup));
        ASSERT_TRUE(host->Screenshot(win.Form.BoundsRect(), *screen.Form));
        sentDismiss = true;
        // A press outside the menu dismisses it.
        ClickAt(*host, win.Form.Left() + 380, win.Form.Top() + 200);
      } else if (phase == kDialog && ModalForm() && !sentDismiss) {
        TWindow* dlg = ModalForm();
        screen.DialogRect = dlg->BoundsRect();
        screen.Dialog = std::make_unique<TBitmap>();
        ASSERT_TRUE(host->Screenshot(screen.DialogRect, *screen.Dialog));
        sentDismiss = true;
        TWindow* ok = nullptr;
        for (TWindow* c : dlg->Children())
          if (auto* b = dynamic_cast<TButton*>(c); b && b->Visible() && b->ModalResult == mrOk) ok = b;
        ASSERT_NE(ok, nullptr);
        // Enter presses the default button; the pointer rests on the dialog, which has the keys.
        host->InjectMouseMove(dlg->Left() + 10, dlg->Top() + 10);
        host->InjectKey(VK_RETURN, true);
        host->InjectKey(VK_RETURN, false);
      }
    };

    TPoint bar = win.Menu.Bar()->ClientToTopLevel(win.BarItemCentre());
    ClickAt(*host, win.Form.Left() + bar.x, win.Form.Top() + bar.y);
    ASSERT_TRUE(PumpUntil(*host, [&] { return sentDismiss && !MenuIsOpen(); })) << "the menu did not open and close";

    phase = kDialog;
    sentDismiss = false;
    TPoint b = win.Button->ClientToTopLevel({win.Button->Width() / 2, win.Button->Height() / 2});
    ClickAt(*host, win.Form.Left() + b.x, win.Form.Top() + b.y);
    ASSERT_TRUE(PumpUntil(*host, [&] { return sentDismiss && !ModalForm(); })) << "the dialog did not open and close";
    phase = kDone;
    host->BeforeWait = nullptr;

    // Keys typed on the display become characters in an edit through the input method.
    auto* edit = new TEdit(&win.Form);
    edit->SetBounds(200, 80, 150, 23);
    TPoint e = edit->ClientToTopLevel({10, 10});
    ClickAt(*host, win.Form.Left() + e.x, win.Form.Top() + e.y);
    ASSERT_TRUE(PumpUntil(*host, [&] { return edit->Focused(); })) << "the edit did not take the focus";
    auto press = [&](uint16_t vk) {
      host->InjectKey(vk, true);
      host->InjectKey(vk, false);
    };
    host->InjectKey(VK_SHIFT, true);
    press('H');
    host->InjectKey(VK_SHIFT, false);
    press('I');
    press('2');
    press(VK_BACK);
    // Every key went to the server before this point; a short while handles all of them.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    PumpUntil(*host, [&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_EQ(WideToUtf8(edit->Text()), "Hi");

    // The clipboard goes through the display server in every format we offer.
    ClipboardSetData({{kMimeText, "gr\xC3\xBC\xC3\x9F"}, {kMimeRtf, "{\\rtf1 x}"}, {kMimeZex, std::string("\0\1", 2)}});
    std::string got;
    EXPECT_TRUE(host->RequestClipboard("UTF8_STRING", got));
    EXPECT_EQ(got, "gr\xC3\xBC\xC3\x9F");
    EXPECT_TRUE(host->RequestClipboard(kMimeText, got));
    EXPECT_EQ(got, "gr\xC3\xBC\xC3\x9F");
    EXPECT_TRUE(host->RequestClipboard(kMimeRtf, got));
    EXPECT_EQ(got, "{\\rtf1 x}");
    EXPECT_TRUE(host->RequestClipboard(kMimeZex, got));
    EXPECT_EQ(got, std::string("\0\1", 2));
    EXPECT_FALSE(host->RequestClipboard(kMimeHtml, got));
    EXPECT_EQ(ClipboardGetText(), u"gr\u00FC\u00DF");
    ClipboardClear();
    EXPECT_FALSE(host->RequestClipboard(kMimeRtf, got));
    win.Form.Hide();
    host->Flush();
  }
  ASSERT_TRUE(screen.Popup && screen.Dialog);

  // The same windows on the headless host, in the same states.
  {
    THeadlessDriver d;
    d.SetWorkArea(workArea);
    TTestWindow win;
    d.Pump();
    d.AddStep([&](THeadlessDriver& drv, TWindow*) {
      TWindow* popup = OpenMenuWindows().front();
      headless.PopupRect = popup->BoundsRect();
      headless.Popup = CopyOf(popup);
      headless.Form = CopyOf(&win.Form);
      headless.FormRect = win.Form.BoundsRect();
      drv.MouseDown(&win.Form, 380, 200);
      drv.MouseUp(&win.Form, 380, 200);
    });
    TPoint p = win.BarItemCentre();
    d.MouseMove(win.Menu.Bar(), p.x, p.y);
    d.MouseDown(win.Menu.Bar(), p.x, p.y);
    d.MouseUp(win.Menu.Bar(), p.x, p.y);
    d.Pump();
    d.AddStep([&](THeadlessDriver& drv, TWindow* modal) {
      headless.DialogRect = modal->BoundsRect();
      headless.Dialog = CopyOf(modal);
      drv.ClickButton("OK");
    });
    d.Click(win.Button);
    d.Pump();
    win.Form.Hide();
  }
  ASSERT_TRUE(headless.Popup && headless.Dialog);
  EXPECT_EQ(screen.PopupRect, headless.PopupRect);
  EXPECT_EQ(screen.DialogRect, headless.DialogRect);
  // On the screen the open menu lies over the form.
  TRect over = OffsetRect(headless.PopupRect, -headless.FormRect.left, -headless.FormRect.top);
  headless.Form->Canvas().CopyRect(over, headless.Popup->Canvas(),
                                   Bounds(0, 0, headless.Popup->Width(), headless.Popup->Height()));
  ExpectSame("form", *screen.Form, *headless.Form);
  ExpectSame("menu", *screen.Popup, *headless.Popup);
  ExpectSame("dialog", *screen.Dialog, *headless.Dialog);
}
