// The link box under the GTK host on a private X server, with input through the X server: over a
// link the link underlines and the hand shows, a click reports it, and the held arrow of its
// scroll bar scrolls. The pictures before and after hovering are kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/HyperBox.h"
#include "platform/ui/Forms.h"
#include "tests/support/GtkInProcess.h"

TEST(GtkHyperBox, LinksUnderlineShowTheHandClickAndTheBarScrolls) {
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  TForm form(nullptr);
  form.SetBounds(60, 40, 360, 200);
  auto* box = new THyperBox(&form);
  box->SetBounds(10, 10, 300, 120);
  box->HandOnLinks = true;
  box->VisibleLines = 5;
  WideString text = u"Go to " + MakeHyperBoxLink(5, u"the first link") + u" now.";
  for (int i = 0; i < 20; ++i) text += u"\rline";
  box->Text = text;
  std::vector<int> clicks;
  box->OnLinkClick = [&](THyperBox&, THyperBoxHLink& l, TPoint, bool) { clicks.push_back(l.Id); };
  box->Show();
  form.Show();
  box->BreakLines();
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the form never showed";
  ASSERT_TRUE(box->ScrollBar().Visible());

  // Where the link lies on the first line.
  int y = box->TopMargin + box->GetLineHeight() / 2, x = -1;
  for (int i = 0; i < box->Width() && x < 0; ++i)
    if (box->LinkAt(i, y)) x = i + 10;
  ASSERT_GE(x, 0);

  MoveTo(*host, box, 2, box->Height() - 3);
  Settle(*host, 300);
  TBitmap before, after;
  ASSERT_TRUE(host->Screenshot(form.BoundsRect(), before));
  MoveTo(*host, box, x, y);
  ASSERT_TRUE(PumpUntil(*host, [&] { return box->HotLink() != nullptr; })) << "no hover through the display";
  EXPECT_EQ(box->Cursor, crHandPoint);
  Settle(*host, 300);
  ASSERT_TRUE(host->Screenshot(form.BoundsRect(), after));
  EXPECT_TRUE(before.Canvas().SaveToPngFile(::testing::TempDir() + "/hyperbox-before.png"));
  EXPECT_TRUE(after.Canvas().SaveToPngFile(::testing::TempDir() + "/hyperbox-hover.png"));
  // The hover changes pixels on the link's line only (colour and underline).
  int changedOnLine = 0, changedElsewhere = 0;
  TPoint origin = box->ClientToTopLevel({0, 0});
  for (int py = 0; py < before.Height(); ++py)
    for (int px = 0; px < before.Width(); ++px)
      if (before.GetPixel(px, py) != after.GetPixel(px, py)) {
        bool onLine = py >= origin.y + box->TopMargin && py < origin.y + box->TopMargin + box->GetLineHeight();
        (onLine ? changedOnLine : changedElsewhere)++;
      }
  EXPECT_GT(changedOnLine, 10);
  EXPECT_EQ(changedElsewhere, 0);

  host->InjectButton(1, true);
  host->InjectButton(1, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return !clicks.empty(); })) << "the click never came";
  EXPECT_EQ(clicks, std::vector<int>{5});

  // The scroll bar's second arrow held for a second: one step at once, then repeats.
  TScrollBarEx& bar = box->ScrollBar();
  TRect arrow = bar.PartRect(TScrollBarEx::sbSecondArrow);
  MoveTo(*host, &bar, (arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
  Settle(*host, 100);
  host->InjectButton(1, true);
  host->Flush();
  Settle(*host, 1000);
  host->InjectButton(1, false);
  Settle(*host, 200);
  EXPECT_GE(box->TopLine(), 3);
}
