// The frame and caption of MDI children on the headless host: zones, moving and sizing by the
// mouse, the three states, the placement and activation by a click on the caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/MinMaxInfo.h"

namespace {

// The children live below a 40-pixel band of the frame.
const TRect kArea{0, 40, 800, 600};

class MdiChild : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.IsMdiFrame = true;
    frame.SetBounds(0, 0, 800, 600);
    frame.SetHandler(CM_MDIAREA, [](TMessage& m) { *reinterpret_cast<TRect*>(m.LParam) = kArea; });
    frame.Show();
    for (TForm* c : {&c1, &c2}) {
      c->SetHandler(WM_WINDOWPOSCHANGING, [this](TMessage&) { log.push_back("changing"); });
      c->SetHandler(WM_WINDOWPOSCHANGED, [this](TMessage&) { log.push_back("changed"); });
      c->SetHandler(WM_GETMINMAXINFO, [](TMessage& m) {
        reinterpret_cast<TMinMaxInfo*>(m.LParam)->MinTrackSize = TPoint{100, 100};
      });
    }
    SetWindowPlacement(c1, {mdiNormal, TRect{10, 10, 310, 210}});
    SetWindowPlacement(c2, {mdiNormal, TRect{100, 100, 400, 300}});
    c1.Show();
    c2.Show();
    driver.Pump();
    log.clear();
  }
  // A press, a move and a release of the left button, in the frame's coordinates.
  void Drag(TPoint from, TPoint to) {
    driver.MouseDown(&frame, from.x, from.y);
    driver.Pump();
    driver.MouseMove(&frame, to.x, to.y);
    driver.Pump();
    driver.MouseUp(&frame, to.x, to.y);
    driver.Pump();
  }
  void ClickAt(TForm& child, TPoint p) { Drag({child.Left() + p.x, child.Top() + p.y}, {child.Left() + p.x, child.Top() + p.y}); }
  static TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  THeadlessDriver driver;
  TForm frame{nullptr};
  TForm c1{&frame, wkMdiChild}, c2{&frame, wkMdiChild};
  std::vector<std::string> log;
};

TEST_F(MdiChild, DecorationSizesAndZones) {
  // The frame's border on every side, the caption band above the client part.
  TRect r{0, 0, 100, 100};
  AdjustWindowRect(r, kMdiChildStyle, false);
  EXPECT_EQ(r, (TRect{-4, -27, 104, 104}));
  EXPECT_EQ(c1.BoundsRect(), (TRect{10, 50, 310, 250}));
  EXPECT_EQ(MdiChildClientRect(c1), (TRect{4, 27, 296, 196}));
  struct Case {
    TPoint p;
    int32_t zone;
  };
  const Case cases[] = {
      {{150, 1}, HTTOP},          {{30, 1}, HTTOP},           {{1, 1}, HTTOPLEFT},      {{10, 1}, HTTOPLEFT},
      {{1, 100}, HTLEFT},         {{299, 100}, HTRIGHT},      {{296, 10}, HTTOPRIGHT},  {{150, 199}, HTBOTTOM},
      {{299, 199}, HTBOTTOMRIGHT}, {{1, 190}, HTBOTTOMLEFT},  {{100, 15}, HTCAPTION},   {{10, 15}, HTCAPTION},
      {{284, 15}, HTCLOSE},       {{263, 15}, HTMAXBUTTON},   {{242, 15}, HTMINBUTTON}, {{150, 100}, HTCLIENT},
      {{300, 100}, HTNOWHERE},    {{-1, 50}, HTNOWHERE},
  };
  for (const Case& c : cases) EXPECT_EQ(MdiChildHitTest(c1, c.p), c.zone) << c.p.x << "," << c.p.y;
  // An icon makes its corner of the caption the icon's zone.
  TBitmap icon(16, 16);
  SetCaptionIcon(c1, &icon);
  EXPECT_EQ(MdiChildHitTest(c1, {10, 15}), HTSYSMENU);
  SetCaptionIcon(c1, nullptr);
  // A maximised child is not sized by its border.
  SetMdiChildState(c1, mdiMaximized);
  EXPECT_EQ(MdiChildHitTest(c1, {1, 100}), HTBORDER);
  EXPECT_EQ(MdiChildHitTest(c1, {c1.Width() - 10, 15}), HTCLOSE);
}

TEST_F(MdiChild, TheMouseMovesByTheCaptionAndSizesByTheEdges) {
  struct Case {
    const char* what;
    TPoint from;  // in c1's coordinates
    TPoint by;
    TRect expected;  // c1's bounds afterwards
  };
  const Case cases[] = {
      {"caption", {100, 15}, {50, 30}, {60, 80, 360, 280}},
      {"caption above the area", {100, 15}, {0, -100}, {10, 40, 310, 240}},
      {"right edge", {299, 100}, {40, 0}, {10, 50, 350, 250}},
      {"left edge", {1, 100}, {40, 5}, {50, 50, 310, 250}},
      {"left edge past the least width", {1, 100}, {290, 0}, {210, 50, 310, 250}},
      {"bottom edge past the least height", {150, 199}, {0, -150}, {10, 50, 310, 150}},
      {"top left corner", {1, 1}, {-5, -7}, {5, 43, 310, 250}},
      {"bottom right corner", {299, 199}, {11, 13}, {10, 50, 321, 263}},
      {"client part", {150, 100}, {30, 30}, {10, 50, 310, 250}},
  };
  for (const Case& c : cases) {
    SetWindowPlacement(c1, {mdiNormal, TRect{10, 10, 310, 210}});
    log.clear();
    const TPoint from{c1.Left() + c.from.x, c1.Top() + c.from.y};
    Drag(from, {from.x + c.by.x, from.y + c.by.y});
    EXPECT_EQ(c1.BoundsRect(), c.expected) << c.what;
    // The placement follows, relative to the area.
    EXPECT_EQ(GetWindowPlacement(c1).NormalRect, OffsetRect(c.expected, -kArea.left, -kArea.top)) << c.what;
    if (c.expected != TRect{10, 50, 310, 250}) {
      EXPECT_EQ(log, (std::vector<std::string>{"changing", "changed"})) << c.what;
    }
    EXPECT_EQ(Application().Capture(), nullptr) << c.what;
  }
  // A handler of WM_WINDOWPOSCHANGING has the last word.
  c1.SetHandler(WM_WINDOWPOSCHANGING, [](TMessage& m) { reinterpret_cast<TWindowPos*>(m.LParam)->X = 77; });
  SetWindowPlacement(c1, {mdiNormal, TRect{10, 10, 310, 210}});
  EXPECT_EQ(c1.Left(), 77);
}

TEST_F(MdiChild, StatesAndPlacement) {
  const TRect normal{10, 50, 310, 250};
  // Minimised: the caption alone at the bottom of the area, side by side.
  SetMdiChildState(c1, mdiMinimized);
  EXPECT_EQ(c1.BoundsRect(), (TRect{0, 569, 160, 600}));
  EXPECT_TRUE(MdiChildClientRect(c1).IsEmpty());
  EXPECT_EQ(GetWindowPlacement(c1).State, mdiMinimized);
  EXPECT_EQ(GetWindowPlacement(c1).NormalRect, (TRect{10, 10, 310, 210}));
  c2.Perform(WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_EQ(c2.BoundsRect(), (TRect{160, 569, 320, 600}));
  c2.Perform(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(c2.BoundsRect(), (TRect{100, 140, 400, 340}));
  // Maximised: the whole area; the area's change takes it along.
  c1.Perform(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_EQ(c1.BoundsRect(), kArea);
  EXPECT_EQ(GetWindowPlacement(c1).NormalRect, (TRect{10, 10, 310, 210}));
  const TRect smaller{0, 60, 700, 500};
  frame.SetHandler(CM_MDIAREA, [&](TMessage& m) { *reinterpret_cast<TRect*>(m.LParam) = smaller; });
  MdiAreaChanged(frame);
  EXPECT_EQ(c1.BoundsRect(), smaller);
  EXPECT_EQ(c2.BoundsRect(), (TRect{100, 160, 400, 360}));  // a normal child moves with the area
  // A smaller area takes in what would stick out of it, down to the least size.
  const TRect low{0, 60, 380, 300};
  frame.SetHandler(CM_MDIAREA, [&](TMessage& m) { *reinterpret_cast<TRect*>(m.LParam) = low; });
  MdiAreaChanged(frame);
  EXPECT_EQ(c2.BoundsRect(), (TRect{100, 160, 380, 300}));
  EXPECT_EQ(GetWindowPlacement(c2).NormalRect, (TRect{100, 100, 380, 240}));
  frame.SetHandler(CM_MDIAREA, [](TMessage& m) { *reinterpret_cast<TRect*>(m.LParam) = kArea; });
  MdiAreaChanged(frame);
  EXPECT_EQ(c2.BoundsRect(), (TRect{100, 140, 380, 280}));
  // A restore from minimised goes back to maximised when it was minimised from there.
  SetMdiChildState(c1, mdiMinimized);
  EXPECT_EQ(RestoredState(c1), mdiMaximized);
  c1.Perform(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(c1.BoundsRect(), kArea);
  c1.Perform(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(c1.BoundsRect(), normal);
  // A placement given while maximised keeps its normal rectangle for the restore.
  SetWindowPlacement(c1, {mdiMaximized, TRect{20, 20, 220, 220}});
  EXPECT_EQ(c1.BoundsRect(), kArea);
  SetMdiChildState(c1, mdiNormal);
  EXPECT_EQ(c1.BoundsRect(), (TRect{20, 60, 220, 260}));
}

TEST_F(MdiChild, CaptionButtonsAndDoubleClick) {
  struct Step {
    const char* what;
    int32_t button;  // 0: double click on the caption
    TRect expected;
  };
  const Step steps[] = {
      {"maximise", HTMAXBUTTON, kArea},
      {"restore by the same button", HTMAXBUTTON, {10, 50, 310, 250}},
      {"double click maximises", 0, kArea},
      {"double click restores", 0, {10, 50, 310, 250}},
      {"minimise", HTMINBUTTON, {0, 569, 160, 600}},
      {"the first button restores a minimised child", HTMINBUTTON, {10, 50, 310, 250}},
  };
  for (const Step& s : steps) {
    if (s.button) {
      ClickAt(c1, Centre(CaptionPartRect(c1, s.button)));
    } else {
      const TPoint p{c1.Left() + 100, c1.Top() + 15};
      driver.MouseDown(&frame, p.x, p.y);
      driver.MouseUp(&frame, p.x, p.y);
      driver.MouseDown(&frame, p.x, p.y, WM_LBUTTONDBLCLK);
      driver.MouseUp(&frame, p.x, p.y);
      driver.Pump();
    }
    EXPECT_EQ(c1.BoundsRect(), s.expected) << s.what;
  }
  // A press on a button that is released away from it does nothing.
  const TPoint max = Centre(CaptionPartRect(c1, HTMAXBUTTON));
  Drag({c1.Left() + max.x, c1.Top() + max.y}, {c1.Left() + max.x - 60, c1.Top() + max.y});
  EXPECT_EQ(MdiChildState(c1), mdiNormal);
  // The close button asks the close question.
  int asked = 0;
  bool agree = false;
  c1.OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = agree;
  };
  ClickAt(c1, Centre(CaptionPartRect(c1, HTCLOSE)));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(c1.Visible());
  agree = true;
  ClickAt(c1, Centre(CaptionPartRect(c1, HTCLOSE)));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(c1.Visible());
}

TEST_F(MdiChild, APressOnTheCaptionOrFrameActivatesTheChild) {
  std::vector<std::string> activations;
  for (TForm* c : {&c1, &c2})
    c->SetHandler(WM_MDIACTIVATE, [&, c](TMessage& m) {
      if (m.LParam == static_cast<intptr_t>(c->Handle())) activations.push_back(c == &c1 ? "c1" : "c2");
    });
  ASSERT_EQ(frame.ActiveMdiChild(), &c2);
  // c1's caption left of where c2 covers it, then c2's bottom border, then c1's left border.
  ClickAt(c1, {50, 15});
  EXPECT_EQ(frame.ActiveMdiChild(), &c1);
  ClickAt(c2, {250, 198});
  EXPECT_EQ(frame.ActiveMdiChild(), &c2);
  ClickAt(c1, {1, 60});
  EXPECT_EQ(frame.ActiveMdiChild(), &c1);
  EXPECT_EQ(activations, (std::vector<std::string>{"c1", "c2", "c1"}));
  // The active child's caption is drawn in the active colours.
  TBitmap* b = frame.Buffer();
  EXPECT_NE(b->GetPixel(c1.Left() + 150, c1.Top() + 5), b->GetPixel(c2.Left() + 220, c2.Top() + 5));
}

}  // namespace
