// The pointer on a private X server as the user sees it, the mouse moved through the server over
// a document window: the X server's own picture of the pointer (XFixes) changes over a link, and
// over a table's borders it is exactly our picture of that border with its hot spot.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <memory>
#include <string>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

bool SamePicture(const TCursorPicture& a, const TCursorPicture& b) {
  return a.Width == b.Width && a.Height == b.Height && a.HotX == b.HotX && a.HotY == b.HotY && a.Pixels == b.Pixels;
}

// A cell box's corner in the window's client pixels.
TPoint CellCorner(TDocForm& form, TPoint inCell, bool right, bool bottom) {
  THitTestRec hit;
  HitTest(form, inCell.x, inCell.y, hit);
  EXPECT_NE(hit.CellBox, nullptr);
  if (!hit.CellBox) return TPoint{};
  const TPoint o = hit.CellBox->GetDocOrigin();
  return form.DocToClient(o.x + (right ? hit.CellBox->PixelBounds.Width() : 0),
                          o.y + (bottom ? hit.CellBox->PixelBounds.Height() : 0));
}

}  // namespace

TEST(PointerGtk, TheServersPointerChangesOverALinkAndIsOurPictureOverTableBorders) {
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  const std::string display = xvfb.Display();
  auto built = BuildPars({R"("plain text before the link")", R"("a link here")", R"("a1"{cell})", R"("b1"{cell})",
                          R"({row})", R"("a2"{cell})", R"("b2"{cell})", R"({row})", R"("after")"});
  TField* link = TField::CreateType(ftHyperlink);
  link->Code = BuildHyperlinkField(u"https://example.org/", u"", u"");
  built->InsertFieldCodes(link, {1, 0}, {1, 6});
  auto doc = ShowInDocWindow(std::move(built), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
  TDocForm& form = *DocFormOf(doc.get());
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";

  // Moves the pointer through the server and waits until the window chose the pointer and the
  // server shows a picture; the picture then.
  auto pointerAt = [&](TPoint client, int want, TCursorPicture& shown) {
    MoveTo(*host, &form, client.x, client.y);
    const bool chosen = PumpUntil(
        *host, [&] { return form.Cursor == CursorFromNumber(want); }, 10);
    EXPECT_TRUE(chosen) << "pointer " << want << " not chosen; the window has " << form.Cursor;
    Settle(*host, 100);
    return ScreenPointerPicture(display, shown);
  };

  // Links follow Ctrl+click: the hand shows over a link only while Ctrl is held.
  const uint32_t savedEditFlags = EditOptions.Flags;
  EditOptions.Flags |= 0x8000u;
  TCursorPicture text, linkWithoutCtrl, hand, column, row;
  const TPoint onText = CharPoint(*doc, 0, 3);
  ASSERT_TRUE(pointerAt(onText, 9, text)) << "the X server gives no pointer picture (XFixes)";
  ASSERT_TRUE(pointerAt(CharPoint(*doc, 1, 2), 9, linkWithoutCtrl));
  EXPECT_TRUE(SamePicture(text, linkWithoutCtrl));
  host->InjectKey(VK_CONTROL, true);
  ASSERT_TRUE(pointerAt(CharPoint(*doc, 1, 3), 8, hand));
  host->InjectKey(VK_CONTROL, false);
  EditOptions.Flags = savedEditFlags;
  EXPECT_FALSE(SamePicture(text, hand)) << "the pointer over the link looks as over plain text";

  // A column border and a row's bottom border: our pictures 55 and 54 as they are.
  const TPoint inCell = CharPoint(*doc, 2, 1);
  const TPoint border = CellCorner(form, inCell, true, false);
  ASSERT_TRUE(pointerAt(TPoint{border.x, border.y + 8}, 55, column));
  const TPoint bottom = CellCorner(form, inCell, false, true);
  ASSERT_TRUE(pointerAt(TPoint{bottom.x + 10, bottom.y}, 54, row));
  for (auto [number, shown] : {std::pair{55, &column}, std::pair{54, &row}}) {
    TCursorPicture ours;
    ASSERT_TRUE(OwnCursorPicture(number, ours));
    EXPECT_TRUE(SamePicture(*shown, ours)) << "pointer " << number << " on the screen is " << shown->Width << "x"
                                           << shown->Height << " hot spot " << shown->HotX << "," << shown->HotY;
  }
  // Back over plain text: the text pointer again.
  TCursorPicture again;
  ASSERT_TRUE(pointerAt(onText, 9, again));
  EXPECT_TRUE(SamePicture(again, text));
  CloseDocWindow(doc);
  host->Flush();
}
