/*
 * Builds what surrounds a border sample: a list whose entries show line thickness, a centred row
 * of picture buttons, and a picture of a sample table. The table is not drawn by hand: a temporary
 * document without a window receives it, lays it out at zoom 100 and paints it, so the sample
 * comes from the document's own layout and painting. PaintSampleTable returns the table's
 * rectangle in picture pixels, from which a caller can work out the bands for HighlightBand.
 * Highlighting has to follow painting, since it tints pixels already in the picture.
 */
#include "dialogs/BorderPreview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kWidthCaptions[9] = {SPt, SPt2367, SPt2368, SPt2369, SPt2370, SPt2371, SPt2372, SPt2373, SPt2374};
constexpr const char* kPresetPictures[4] = {"BRDNONE", "BRDINSIDE", "BRDOUTSIDE", "BRDALL"};
constexpr int kPresetHints[4] = {SRemoveAllBorders, SSetInsideBorders, SSetOutsideBorders, SSetAllBorders};

// The table box of a laid-out box tree.
TTableBox* FindTableBox(TBox* box) {
  // Depth first in child order, so the first table met wins; null when the tree holds none.
  if (!box) return nullptr;
  if (box->Kind == bkTable) return static_cast<TTableBox*>(box);
  for (int32_t i = 0; i < box->ChildCount(); ++i)
    if (TTableBox* t = FindTableBox(box->Child(i))) return t;
  return nullptr;
}

// One channel tinted towards the highlight.
uint32_t Tint(uint32_t pixel, uint32_t highlight, int shift) {
  // A white pixel takes the highlight's own value, and a darker one loses two thirds of its
  // distance from white, stopping at 0. With a highlight channel of 240, a pixel at 255 gives 240
  // and one at 0 gives 240 - 170 = 70.
  const int p = (pixel >> shift) & 0xFF, h = (highlight >> shift) & 0xFF;
  return static_cast<uint32_t>(std::max(0, h - 2 * (255 - p) / 3)) << shift;
}

}  // namespace

void FillBorderWidthList(TComboBox& box) {
  box.ClearItems();
  for (size_t i = 0; i < std::size(BorderToolWidths); ++i) box.AddItem(MsgW(kWidthCaptions[i]), BorderToolWidths[i]);
  box.OnDrawItem = [&box](TObject*, TCanvas& c, int index, const TRect& r, bool selected) {
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    // Tested after the fill, so a field with no selected entry still gets its background.
    if (index < 0 || index >= box.Count()) return;
    const TColor ink = selected ? Theme::kSelectionText : Theme::kText;
    c.FontColor = ink;
    c.BkMode = bkTransparent;
    const int32_t pad = ScaledPixels(1);
    const WideString caption = box.Items()[index];
    c.TextOut(r.left + pad, r.top + (r.Height() - c.TextHeight(caption)) / 2, caption);
    // The bar starts right of the widest caption.
    int32_t widest = 0;
    for (int i = 0; i < box.Count(); ++i) widest = std::max(widest, c.TextWidth(box.Items()[i]));
    // Item data is in twips, 1440 to the inch. When Scale(96) is 96, 30 twips give 2 pixels, while
    // 5 twips give 0.33 and are raised to 1 so the thinnest line stays visible.
    const int32_t thick = std::max<int32_t>(1, std::lround(box.ItemData(index) * Scale(96) / 1440.0));
    const int32_t left = r.left + 2 * pad + widest + ScaledPixels(5);
    const int32_t top = r.top + (r.Height() - thick) / 2;
    if (left < r.right - pad) c.FillRectColor(TRect{left, top, r.right - pad, top + thick}, ink);
  };
}

std::vector<TCommandBarButton*> MakeBorderPresetButtons(TComponent* owner, TWindow* parent, const TRect& sample,
                                                        std::function<void(int)> onPreset) {
  std::vector<TCommandBarButton*> buttons;
  const int32_t side = Scale(25);
  // The step between left edges, which leaves one button's width free between neighbours. When
  // Scale(25) is 25, the row is 4 * 25 + 3 * 25 = 175 pixels wide.
  const int32_t gap = 2 * side;
  const int32_t total = 4 * side + 3 * (gap - side);
  int32_t x = sample.left + (sample.Width() - total) / 2;
  for (int i = 0; i < 4; ++i) {
    auto* b = new TCommandBarButton(owner);
    b->SetParent(parent);
    b->DrawFrame = false;
    b->Hint = MsgW(kPresetHints[i]);
    // Shared ownership, because the handler is a copyable function object and the bitmap must last
    // as long as its last copy.
    std::shared_ptr<TBitmap> picture(LoadPngResource(kPresetPictures[i], pf32bit));
    b->OnPaintImage = [picture](TCommandBarButton&, TCanvas& canvas, const TRect& cell) {
      if (!picture) return;
      const int32_t w = picture->Width(), h = picture->Height();
      const int32_t px = cell.left + (cell.Width() - w) / 2, py = cell.top + (cell.Height() - h) / 2;
      canvas.CopyRect(TRect{px, py, px + w, py + h}, picture->Canvas(), TRect{0, 0, w, h});
    };
    b->OnClick = [onPreset, i](TObject*) { onPreset(i); };
    b->ImageWidth = b->ImageHeight = side - 2;
    b->SetBounds(x, sample.bottom + Scale(6), side, side);
    x += gap;
    buttons.push_back(b);
  }
  return buttons;
}

TRect PaintSampleTable(TBitmap& picture, const std::vector<TRowFormat>& rows, int32_t columns, int32_t tableTwips,
                       const WideString& cellText) {
  const int32_t w = picture.Width(), h = picture.Height();
  const TRect all{0, 0, w, h};
  picture.Canvas().FillRectColor(all, static_cast<TColor>(GetPaletteColor(3)));
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // The operation takes the rows' address as an integer argument; this copy is writable and
  // outlives the call.
  std::vector<TRowFormat> given = rows;
  doc->DoOperation4(okInsertTable, static_cast<int32_t>(rows.size()), columns, reinterpret_cast<TOpArg>(&given), 0);
  if (!cellText.empty())
    for (int32_t p = doc->ParCount() - 1; p >= 0; --p)
      if (doc->IsTablePar(p) && doc->EndsCell(p)) doc->InsertString(cellText, TTextPos{p, 0}, 0);
  doc->SetFlag(dsOffScreen, true);
  doc->Form = CreateDocForm(doc.get());
  doc->SetFlag(dsHasWindow, true);
  doc->SetFlag(dsOffScreenPrepared, true);
  doc->ViewKind = 2;  // wrapped to the picture: the table centres in it
  doc->Form->SetExtent(w, h);
  doc->ScrollX = doc->ScrollY = 0;
  doc->FitMode = 0;
  doc->SetZoom(100);
  doc->ArrangePages();
  doc->Paginate(0, 0);
  doc->PaintFirstPageOnly = 1;
  // Gridlines would stand for the sides the sample leaves without a line.
  doc->PreviewMode = 1;

  // Where layout put the table; it is painted centred in the picture.
  TRect table{(w - TwipsToPixels(tableTwips)) / 2, 0, (w + TwipsToPixels(tableTwips)) / 2, h / 2};
  // A table box found in the first page replaces the estimate above, which is the one use of
  // tableTwips.
  if (doc->Pages && doc->Pages->Count > 0)
    if (TTableBox* t = FindTableBox(doc->Pages->Get<TBox>(0))) {
      const TPoint origin = t->OffsetToAncestor(t->TablePixelRect.left, t->TablePixelRect.top, nullptr);
      table = TRect{origin.x - doc->ScrollX, origin.y - doc->ScrollY, origin.x - doc->ScrollX + t->TablePixelRect.Width(),
                    origin.y - doc->ScrollY + t->TablePixelRect.Height()};
    }
  // The shift that centres the table vertically: with h 100, a table 40 high and its top at 10, dy
  // is 30 - 10 = 20.
  const int32_t dy = (h - table.Height()) / 2 - table.top;
  TBitmap sheet(w, h, pf32bit);
  sheet.Canvas().FillRectColor(all, static_cast<TColor>(GetPaletteColor(3)));
  sheet.Canvas().BkMode = bkTransparent;
  doc->Paint(0, nullptr, &sheet.Canvas());
  // The sheet rows that still fall inside the picture after the shift. For h 100 and dy 20, rows 0
  // to 80 land on 20 to 100; for dy -20, rows 20 to 100 land on 0 to 80. Uncovered rows keep the
  // fill made at the start.
  const int32_t from = std::max(0, -dy), to = std::min(h, h - dy);
  if (from < to) picture.Canvas().CopyRect(TRect{0, from + dy, w, to + dy}, sheet.Canvas(), TRect{0, from, w, to});
  table.top += dy, table.bottom += dy;
  return table;
}

void HighlightBand(TBitmap& picture, const TRect& band) {
  const uint32_t hi = static_cast<uint32_t>(GetPaletteColor(1)) & 0xFFFFFF;
  // The band may reach past the picture, so both loops are clipped to it; its right and bottom
  // edges are exclusive.
  for (int32_t y = std::max(0, band.top); y < std::min(picture.Height(), band.bottom); ++y)
    for (int32_t x = std::max(0, band.left); x < std::min(picture.Width(), band.right); ++x) {
      const uint32_t p = static_cast<uint32_t>(picture.GetPixel(x, y)) & 0xFFFFFF;
      picture.SetPixel(x, y, static_cast<TColor>(Tint(p, hi, 0) | Tint(p, hi, 8) | Tint(p, hi, 16)));
    }
}
