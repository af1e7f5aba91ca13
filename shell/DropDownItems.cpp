// Menu items drawn as pictures: the "Wrapping style" heading and the wrapping styles with their
// glyphs, the nine picture positions, and the cell alignments with their toolbar pictures.
#include <algorithm>
#include <memory>

#include "commands/Menus.h"
#include "controls/ToolbarImages.h"
#include "document/Managers.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "shell/DropDowns.h"

namespace {

// A separator with this command is the heading; the drawer tests IsLine() before it compares the
// id.
constexpr int kHeadingCommand = 150204;
constexpr int kMenuMargin = 3, kMenuPadding = 8;
// The inactive caption of our theme and its text.
constexpr TColor kHeadingBack = 0xDBCDBF, kHeadingText = 0x000000;

// Both ends are included: 15081 to 15087 is seven ids, the length of the glyph table in GlyphOf.
// Widening this range without extending that table would read past its end.
bool IsWrapItem(int id) { return id >= 15081 && id <= 15087; }
bool IsPositionItem(int id) { return id >= 15097 && id <= 15105; }
bool IsCellAlignItem(int id) { return id >= 16120 && id <= 16128; }

// The wrapping commands and their pictures run in different orders, so a table maps one to the
// other: 15083 has index 2 and takes picture 4. The positions map straight, 15097 to 0 and 15105
// to 8. Other ids, the heading among them, give null, which the callers test.
TBitmap* GlyphOf(int id) {
  static const int kWrapGlyphs[7] = {0, 1, 4, 5, 6, 2, 3};
  if (IsWrapItem(id)) return GetWrapIllustration(kWrapGlyphs[id - 15081]);
  if (IsPositionItem(id)) return GetPositionIllustration(id - 15097);
  return nullptr;
}

void SetMenuFont(TCanvas& c) { SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, false); }

}  // namespace

void DrawCommandMenuItem(TMenuItem* item, TCanvas& c, const TRect& r, bool selected) {
  const int id = item->Command();
  if (item->IsLine()) {
    if (id == kHeadingCommand) {
      c.FillRectColor(r, kHeadingBack);
      SetMenuFont(c);
      // The heading is measured at two text lines, so centring leaves half a line above and below:
      // with a 16 pixel line the row is 32 high and the text starts 8 down.
      DrawTextAt(c, r.left + kMenuPadding, r.top + (r.Height() - UiLineHeight(c)) / 2, MsgW(342), kHeadingText);
    } else {
      c.FillRectColor(r, Theme::kFieldBack);
      DrawLine(c, r.left + 2, (r.top + r.bottom) / 2, r.right - 3, (r.top + r.bottom) / 2, Theme::kSeparator);
    }
    return;
  }
  c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
  TBitmap* glyph = GlyphOf(id);
  if (!glyph) return;
  // TColor keeps red in its lowest byte, so 0x0000FF is red; the unchecked frame is light grey.
  const TColor frame = item->Checked ? 0x0000FF : 0xD3D3D3;
  // A position item is a picture without a caption, centred both ways, with the frame one pixel
  // outside it.
  if (IsPositionItem(id)) {
    const int x = r.left + (r.Width() - glyph->Width()) / 2, y = r.top + (r.Height() - glyph->Height()) / 2;
    c.Draw(x, y, *glyph);
    FrameRectColor(c, {x - 1, y - 1, x + glyph->Width() + 1, y + glyph->Height() + 1}, frame);
    return;
  }
  // The extra pixel is for the frame, whose left edge then falls exactly on the menu margin.
  const int x = r.left + kMenuMargin + 1, y = r.top + (r.Height() - glyph->Height()) / 2;
  c.Draw(x, y, *glyph);
  FrameRectColor(c, {x - 1, y - 1, x + glyph->Width() + 1, y + glyph->Height() + 1}, frame);
  SetMenuFont(c);
  DrawTextAt(c, x + glyph->Width() + kMenuPadding, r.top + (r.Height() - UiLineHeight(c)) / 2,
             StripAccelerator(item->Caption), item->Enabled ? Theme::kText : Theme::kDisabledText);
}

// The font is set before anything is measured, because the drawer writes with the same one. A
// plain separator sets only the height and leaves width as the caller passed it.
void MeasureCommandMenuItem(TMenuItem* item, TCanvas& c, int& width, int& height) {
  const int id = item->Command();
  SetMenuFont(c);
  const int text = UiLineHeight(c);
  if (IsPositionItem(id)) {
    TBitmap* glyph = GlyphOf(id);
    const int strip = InterfaceMetrics().ScrollBarHeight;
    // The margin around the picture is three scroll bar heights in total: a 40 wide picture with a
    // height of 17 gives 40 + 51 = 91. Without a picture 40 by 56 is assumed.
    width = (glyph ? glyph->Width() : 40) + 3 * strip;
    height = (glyph ? glyph->Height() : 56) + 3 * strip;
  } else if (id == kHeadingCommand) {
    height = 2 * text;
    width = c.TextWidth(MsgW(342)) + kMenuPadding;
  } else if (item->IsLine()) {
    height = kMenuPadding;
  } else {
    TBitmap* glyph = GlyphOf(id);
    height = std::max(glyph ? glyph->Height() : 0, text) + 2 * kMenuMargin;
    // The row height stands in for the picture's column, which suits roughly square pictures. A 32
    // pixel glyph gives a height of 38, so 46 is added to the text, while the drawer starts the
    // caption at 4 + 32 + 8 = 44.
    width = c.TextWidth(StripAccelerator(item->Caption)) + height + kMenuPadding;
  }
}

void MeasureCellAlignItem(TMenuItem*, TCanvas&, int& width, int& height) {
  width = InterfaceMetrics().MenuCheckWidth;
  height = ScaleByGuiFont(33);
}

void DrawCellAlignItem(TMenuItem* item, TCanvas& c, const TRect& r, bool selected) {
  c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
  // The picture is made anew for each drawing and freed on return, unlike the borrowed pointers
  // from GlyphOf.
  std::unique_ptr<TBitmap> glyph = CreateToolbarGlyph(static_cast<uint32_t>(item->Command()));
  if (!glyph) return;
  const int x = r.left + (r.Width() - glyph->Width()) / 2, y = r.top + (r.Height() - glyph->Height()) / 2;
  c.Draw(x, y, *glyph);
  if (item->Checked) {
    FrameRectColor(c, {x - 2, y - 2, x + glyph->Width() + 2, y + glyph->Height() + 2}, Theme::kAccent);
    FrameRectColor(c, {x - 3, y - 3, x + glyph->Width() + 3, y + glyph->Height() + 3}, Theme::kAccent);
  }
}

void InstallMenuItemDrawers() {
  MenuItemDrawers().Attach = [](TMenuItem* item) {
    const int id = item->Command();
    if (IsCellAlignItem(id)) {
      item->OnMeasureItem = MeasureCellAlignItem;
      item->OnDrawItem = DrawCellAlignItem;
      return;
    }
    // Items outside these groups keep the handlers they have, and the heading's command counts
    // only on a separator.
    if (!(IsWrapItem(id) || IsPositionItem(id) || (id == kHeadingCommand && item->IsLine()))) return;
    item->OnMeasureItem = MeasureCommandMenuItem;
    item->OnDrawItem = DrawCommandMenuItem;
  };
}
