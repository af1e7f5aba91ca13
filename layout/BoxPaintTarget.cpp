// Where box painting draws: the window's service bitmap, a printer, an image or a PDF page. Fills
// follow the document's one fill rule; dotted lines are the service bitmap's dashed lines on the
// window and a dotted pen elsewhere; the regions painting collects are the document's.
#include <algorithm>

#include "document/Document.h"
#include "document/PdfTarget.h"
#include "foundation/MenuResources.h"
#include "layout/BoxPaintInternal.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Canvas.h"
#include "foundation/FormBase.h"

namespace {

// The service bitmap when dc is its canvas and the document paints for the window.
TServiceBitmap* WindowBitmap(const TDoc& doc, const TCanvas& dc) {
  if (doc.Printing) return nullptr;
  TServiceBitmap* bitmap = SharedServiceBitmap();
  return bitmap && bitmap->OwnsCanvas(dc) ? bitmap : nullptr;
}

void DottedPenLine(TCanvas& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor color) {
  const TPen saved = dc.Pen;
  dc.Pen = TPen{color, 1, psDot};
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
  dc.Pen = saved;
}

}  // namespace

namespace boxpaint {

bool OnScreen(const TDoc& doc) { return !doc.Printing; }

int32_t FrameUnit() { return ScreenSize(ssFrameUnit); }

void Fill(TDoc& doc, TCanvas& dc, const TRect& r, TColor color) {
  if (r.IsEmpty()) return;
  doc.FillRectDevice(dc, r, color);
}

void DottedH(TDoc& doc, TCanvas& dc, int32_t x1, int32_t y, int32_t x2, TColor color, int pattern) {
  if (x2 <= x1) return;
  if (TServiceBitmap* bitmap = WindowBitmap(doc, dc))
    bitmap->DashedLineH(x1, y, x2, pattern, color);
  else
    DottedPenLine(dc, x1, y, x2, y, color);
}

void DottedV(TDoc& doc, TCanvas& dc, int32_t x, int32_t y1, int32_t y2, TColor color, int pattern) {
  if (y2 <= y1) return;
  if (TServiceBitmap* bitmap = WindowBitmap(doc, dc))
    bitmap->DashedLineV(x, y1, y2, pattern, color);
  else
    DottedPenLine(dc, x, y1, x, y2, color);
}

bool InUpdateRegion(TDoc& doc, const TRect& r) { return !doc.UpdateRegion || doc.UpdateRegion->Intersects(r); }

void AddDirty(TDoc& doc, const TRect& r) { doc.AddDirtyRect(r); }

void AddSelection(TDoc& doc, const TRect& r) { doc.AddSelectionRect(r); }

void AddShapeFrame(TDoc& doc, const TRect& r) {
  if (!r.IsEmpty()) doc.ShapeFrameRegion.AddRect(r);
}

TServiceClipScope::TServiceClipScope(TDoc& doc, TCanvas& dc, const TRect* r) {
  TServiceBitmap* bitmap = WindowBitmap(doc, dc);
  if (!bitmap) return;
  active_ = true;
  saved_ = bitmap->ClipRect();
  if (!r) {
    bitmap->ResetClip();
    return;
  }
  const TRect moved{r->left + bitmap->Origin.x, r->top + bitmap->Origin.y, r->right + bitmap->Origin.x,
                    r->bottom + bitmap->Origin.y};
  TRect cut = IntersectRects(saved_, moved);
  if (cut.IsEmpty()) cut = TRect{saved_.left, saved_.top, saved_.left, saved_.top};
  bitmap->SetClipRect(cut);
}

TServiceClipScope::~TServiceClipScope() {
  if (!active_) return;
  if (TServiceBitmap* bitmap = SharedServiceBitmap()) bitmap->SetClipRect(saved_);
}

TPdfClipScope::TPdfClipScope(TDoc& doc, const TRect* r) : doc_(doc) {
  if (!r || !doc.PdfTarget) return;
  doc.PdfTarget->PushClipRect(*r);
  pushed_ = true;
}

TPdfClipScope::~TPdfClipScope() {
  if (pushed_ && doc_.PdfTarget) doc_.PdfTarget->PopClip();
}

}  // namespace boxpaint
