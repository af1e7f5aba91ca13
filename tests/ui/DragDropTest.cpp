// Drag and drop on the headless host: drags between windows of the process run by a script,
// drags from a fake outside program, and dropped files reaching windows that accept them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/Driver.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Forms.h"

namespace {

// Logs every call; takes the effect it is told to.
class TLogTarget : public TDropTarget {
 public:
  // On entry effect holds what the source allows; on return it holds this target's answer. The
  // formats are logged in the order the data object lists them.
  void DragEnter(TDataObject& data, uint32_t keys, TPoint p, uint32_t& effect) override {
    std::string names;
    for (const TDragFormat& f : data.Formats()) names += f.Mime + ";";
    Log.push_back("enter " + names + " " + Where(p));
    effect = Answer(keys, effect);
  }
  void DragOver(uint32_t keys, TPoint p, uint32_t& effect) override {
    Log.push_back("over " + Where(p));
    effect = Answer(keys, effect);
  }
  void DragLeave() override { Log.push_back("leave"); }
  void Drop(TDataObject& data, uint32_t keys, TPoint p, uint32_t& effect) override {
    std::string text;
    data.GetData({kMimeText, TYMED_HGLOBAL}, text);
    Log.push_back("drop " + text + " " + Where(p));
    effect = Answer(keys, effect);
  }
  // Points arrive in screen coordinates: (110, 20) in window b, which starts at x = 300, is logged
  // as "410,20".
  static std::string Where(TPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  // Move is the default answer. Ctrl, or a source that does not allow moving, turns it into copy,
  // and Refuse overrides both.
  uint32_t Answer(uint32_t keys, uint32_t allowed) const {
    if (Refuse) return DROPEFFECT_NONE;
    return (keys & MK_CONTROL) || !(allowed & DROPEFFECT_MOVE) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  }
  std::vector<std::string> Log;
  bool Refuse = false;
};

// Goes on while the left button is held; gives up on Esc or over its own window.
class TTestSource : public TDropSource {
 public:
  // The order of the checks matters: Esc and the source's own window cancel even if the button has
  // just been released, and only then does a released button mean a drop.
  TDragAnswer QueryContinueDrag(bool escape, uint32_t keys) override {
    ++Queries;
    if (escape) return dragCancel;
    if (Own) {
      TPoint local;
      const TPoint c = Application().CursorPos();
      // CursorPos is in screen coordinates, so it is converted before being compared with the
      // window's size.
      local = Own->ScreenToClient(c);
      if (local.x >= 0 && local.y >= 0 && local.x < Own->Width() && local.y < Own->Height()) return dragCancel;
    }
    return (keys & MK_LBUTTON) ? dragContinue : dragDrop;
  }
  bool GiveFeedback(uint32_t effect) override {
    Feedback.push_back(effect);
    return true;
  }
  // While this is null, the own-window check is skipped and only Esc or the button ends the drag.
  TWindow* Own = nullptr;
  int Queries = 0;
  std::vector<uint32_t> Feedback;
};

// Two forms stand side by side, and only the panel inside b is a registered target. It covers x
// 100 to 179 and y 10 to 89 of b, so a test picks target or no target by the point it uses.
class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.SetBounds(0, 0, 200, 100);
    b.SetBounds(300, 0, 200, 100);
    panel = new TPanel(&b);
    panel->SetBounds(100, 10, 80, 80);
    a.Show();
    b.Show();
    RegisterDragDrop(panel, &target);
    driver.Pump();
  }
  // Must run before the members go: target is declared after the forms and so is destroyed before
  // them, while the registration still refers to it.
  void TearDown() override { RevokeDragDrop(panel); }
  THeadlessDriver driver;
  TForm a{nullptr}, b{nullptr};
  TPanel* panel = nullptr;
  TLogTarget target;
  TItemsDataObject data{{{kMimeText, "moved text"}, {kMimeRtf, "{\\rtf1 moved text}"}}};
};

TEST_F(DragDropTest, AScriptedDragBetweenWindowsEntersMovesAndDrops) {
  TTestSource source;
  driver.MouseMove(&a, 50, 50);
  driver.MouseDown(&a, 50, 50);
  // Steps are queued before DoDragDrop because that call does not return until the drag ends; they
  // run from inside it, in this order.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(&b, 20, 20); });  // no target there
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(&b, 110, 20); });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseMove(&b, 120, 30); });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) { d.MouseUp(&b, 120, 30); });
  // 99 is no valid effect, so the later check proves that the call wrote its result.
  uint32_t effect = 99;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect), dragDrop);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  // Only the first and last entries are compared, so the number of "over" calls in between is left
  // open.
  ASSERT_GE(target.Log.size(), 2u);
  EXPECT_EQ(target.Log.front(), "enter text/plain;charset=utf-8;text/rtf; 410,20");
  EXPECT_EQ(target.Log.back(), "drop moved text 420,30");
  // The drag is over and the source heard what the target would take.
  EXPECT_FALSE(DragInProgress());
  // The drag passes over places without a target first, so the first feedback is "none"; the last
  // is the panel's answer.
  EXPECT_EQ(source.Feedback.front(), DROPEFFECT_NONE);
  EXPECT_EQ(source.Feedback.back(), DROPEFFECT_MOVE);
}

TEST_F(DragDropTest, CancelsEndTheDragWithALeaveAndNoEffect) {
  struct TCase {
    const char* name;
    bool escape;  // else the pointer goes back over the source's window
  };
  for (const TCase& c : {TCase{"escape", true}, TCase{"back over its window", false}}) {
    SCOPED_TRACE(c.name);
    target.Log.clear();
    TTestSource source;
    // The drag starts on the panel in b, yet a is named as the source's window, so the pointer can
    // enter the target first and then cancel by moving to a.
    source.Own = &a;
    driver.MouseMove(&b, 110, 20);
    driver.MouseDown(&b, 110, 20);
    driver.AddStep([&](THeadlessDriver& d, TWindow*) {
      if (c.escape)
        d.KeyDown(VK_ESCAPE);
      else
        d.MouseMove(&a, 10, 10);
    });
    uint32_t effect = 99;
    EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect), dragCancel);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    ASSERT_FALSE(target.Log.empty());
    EXPECT_EQ(target.Log.back(), "leave");
    // Key and button are released so that the next case does not start with either held down.
    driver.KeyUp(VK_ESCAPE);
    driver.MouseUp(&a, 10, 10);
    driver.Pump();
  }
}

// The source answers "drop" when the button goes up, but the target's last effect was "none", so
// the target gets a leave and the call reports a cancel.
TEST_F(DragDropTest, ARefusingTargetGetsNoDropAndOneDragAtATime) {
  target.Refuse = true;
  TTestSource source;
  driver.MouseMove(&b, 110, 20);
  driver.MouseDown(&b, 110, 20);
  uint32_t inner = 99;
  TTestSource second;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    // Called while the outer drag is still running: it returns at once with no effect and never
    // asks its own source, which the zero in Queries confirms.
    EXPECT_EQ(DoDragDrop(data, second, DROPEFFECT_COPY, inner), dragCancel);
    // Ends the outer drag, so it has to follow the nested call.
    d.MouseUp(&b, 110, 20);
  });
  uint32_t effect = 99;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, effect), dragCancel);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(inner, DROPEFFECT_NONE);
  EXPECT_EQ(second.Queries, 0);
  EXPECT_EQ(target.Log.back(), "leave");
}

TEST_F(DragDropTest, OutsideDragsReachTargetsAndFileWindows) {
  // Keys and allowed effects reach the target.
  struct TCase {
    uint32_t keys, allowed, effect;
  };
  // Allowed 3 is copy and move together (1 | 2). The rows cover the default move, Ctrl forcing
  // copy, and a source that allows only copy.
  for (const TCase& c : {TCase{0, 3, DROPEFFECT_MOVE}, TCase{MK_CONTROL, 3, DROPEFFECT_COPY},
                         TCase{0, DROPEFFECT_COPY, DROPEFFECT_COPY}}) {
    EXPECT_EQ(driver.OutsideDragOver(panel, 5, 5, data, c.keys | MK_LBUTTON, c.allowed), c.effect);
    // Leaving after each row makes the next one start with a fresh enter.
    driver.OutsideDragLeave();
  }
  target.Log.clear();
  EXPECT_EQ(driver.OutsideDrop(panel, 5, 6, data, 0, 3), DROPEFFECT_MOVE);  // a drop with no motion enters
  EXPECT_EQ(target.Log, (std::vector<std::string>{"enter text/plain;charset=utf-8;text/rtf; 405,16", "over 405,16",
                                                  "drop moved text 405,16"}));
  // A window that accepts files takes local files as WM_DROPFILES, and nothing else.
  std::vector<WideString> got;
  // The message carries a drop handle in WParam; the names are read before DragFinish releases it.
  a.SetHandler(WM_DROPFILES, [&](TMessage& m) {
    got = DroppedFiles(static_cast<uint32_t>(m.WParam));
    DragFinish(static_cast<uint32_t>(m.WParam));
  });
  // A mixed list: the file address is decoded ("%20" becomes a space) and the web address is left
  // out of the result.
  TItemsDataObject files{{{kMimeUriList, "file:///tmp/a%20b.rtf\r\nhttp://example.com/x\r\n"}}};
  TItemsDataObject web{{{kMimeUriList, "http://example.com/x\r\n"}}};
  EXPECT_EQ(driver.OutsideDragOver(&a, 5, 5, files, 0, 3), DROPEFFECT_NONE);  // not accepting yet
  DragAcceptFiles(a.Handle(), true);
  EXPECT_EQ(driver.OutsideDragOver(&a, 5, 5, data, 0, 3), DROPEFFECT_NONE);  // no files on offer
  EXPECT_EQ(driver.OutsideDragOver(&a, 5, 5, files, 0, 3), DROPEFFECT_COPY);
  EXPECT_EQ(driver.OutsideDrop(&a, 5, 5, web, 0, 3), DROPEFFECT_NONE);
  EXPECT_EQ(driver.OutsideDrop(&a, 5, 5, files, 0, 3), DROPEFFECT_COPY);
  // The queue is pumped before got is read, so a message still waiting there is handled first.
  driver.Pump();
  EXPECT_EQ(got, (std::vector<WideString>{u"/tmp/a b.rtf"}));
  DragAcceptFiles(a.Handle(), false);
  // A target revoked while a drag is over it is forgotten without a leave.
  target.Log.clear();
  driver.OutsideDragOver(panel, 5, 5, data, 0, 3);
  RevokeDragDrop(panel);
  driver.OutsideDragLeave();
  // The two entries are the enter and the over from before the revoke; the later leave adds none.
  EXPECT_EQ(target.Log.size(), 2u);
  // Registered again so that TearDown finds the registration it revokes.
  RegisterDragDrop(panel, &target);
}

}  // namespace
