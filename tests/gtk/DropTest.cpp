// Dropped files reach the innermost window that accepts them (no display needed).
#include <gtest/gtest.h>

#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Forms.h"

TEST(GtkDrops, FilesGoToTheInnermostAcceptingWindow) {
  THeadlessDriver d;
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* panel = new TPanel(&form);
  panel->SetBounds(100, 50, 100, 100);
  auto* inner = new TLabel(panel);
  inner->SetBounds(10, 10, 50, 20);
  form.Show();
  std::vector<WideString> got;
  TWindow* receiver = nullptr;
  int px = -1, py = -1;
  // The label gets no handler and is never registered for drops, so a drop over it has to climb to
  // the panel.
  for (TWindow* w : {static_cast<TWindow*>(&form), static_cast<TWindow*>(panel)})
    w->SetHandler(WM_DROPFILES, [&, w](TMessage& m) {
      receiver = w;
      got = DroppedFiles(static_cast<uint32_t>(m.WParam));
      DropPoint(static_cast<uint32_t>(m.WParam), px, py);
      // Comes last because it ends the use of the drop handle that both reads above need.
      DragFinish(static_cast<uint32_t>(m.WParam));
    });
  // Of the three entries only the two file URIs should arrive, with %20 decoded to a space.
  const std::string list = "file:///tmp/a%20b.rtf\r\nhttp://example.com/x\r\nfile:///tmp/c.txt\r\n";
  EXPECT_FALSE(DeliverFileDrop(&form, 115, 65, list));  // nobody accepts files yet
  DragAcceptFiles(form.Handle(), true);
  DragAcceptFiles(panel->Handle(), true);
  // The label covers x 110 to 160 and y 60 to 80 of the form.
  ASSERT_TRUE(DeliverFileDrop(&form, 115, 65, list));  // over the label inside the panel
  d.Pump();
  EXPECT_EQ(receiver, panel);
  EXPECT_EQ(got, (std::vector<WideString>{u"/tmp/a b.rtf", u"/tmp/c.txt"}));
  // Panel coordinates: 115 - 100 and 65 - 50; relative to the label it would be 5, 5.
  EXPECT_EQ(px, 15);
  EXPECT_EQ(py, 15);
  ASSERT_TRUE(DeliverFileDrop(&form, 20, 20, list));
  d.Pump();
  EXPECT_EQ(receiver, &form);
  // The form accepts files here, but a list without any file URI is still refused.
  EXPECT_FALSE(DeliverFileDrop(&form, 20, 20, "http://example.com/only\n"));
  DragAcceptFiles(form.Handle(), false);
  DragAcceptFiles(panel->Handle(), false);
}
