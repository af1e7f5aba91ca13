// The rendering state a document keeps: the fill rule every drawing step uses, the selection
// layers and the regions collected while painting.
#include <algorithm>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/PanelLinks.h"
#include "document/PdfTarget.h"
#include "foundation/MenuResources.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Canvas.h"
#include "foundation/FormBase.h"

void TDoc::FillRectDevice(TCanvas& dc, const TRect& r, TColor color) {
  if (PdfTarget) {
    PdfTarget->FillRect(r, color);
    return;
  }
  // Only drawing aimed at the service bitmap itself may write its rows: galleries and previews
  // draw documents that are not printing onto canvases of their own.
  TServiceBitmap* service = SharedServiceBitmap();
  if (!Printing && service && service->OwnsCanvas(dc)) {
    service->FillRect(r, color);
    return;
  }
  dc.FillRectColor(r, color);
}

bool TDoc::EnterSelectionLayer(int layer) {
  // The find panel's results: shown over the occurrences, which then stand aside.
  const bool results = !PreviewMode && !IsFragmentEmpty(FindHighlights) && PanelLinks().FindResultsShown &&
                       PanelLinks().FindResultsShown(*this);
  if (layer == 3) {
    if (!results) return false;
    LayerSavedSelection = Selection;
    Selection = FindHighlights;
    std::swap(SelectionRegion[0], SelectionRegion[3]);
    SelectionLayer = 3;
    return true;
  }
  if (layer == 2) {
    if (results) return false;
    if (MatchState != -2 || PreviewMode || MatchCount() <= 1 || !Selection || Selection->Count() != 1) return false;
    LayerSavedSelection = Selection;
    Selection = MatchRanges.get();
    std::swap(SelectionRegion[0], SelectionRegion[2]);
    SelectionLayer = 2;
    return true;
  }
  // The highlight list (layer 1) is not painted until that feature exists.
  if (layer != 0) return false;
  SelectionLayer = 0;
  return true;
}

void TDoc::LeaveSelectionLayer() {
  if (SelectionLayer == 2 || SelectionLayer == 3) {
    Selection = LayerSavedSelection;
    LayerSavedSelection = nullptr;
    std::swap(SelectionRegion[0], SelectionRegion[SelectionLayer]);
  }
  SelectionLayer = -1;
}

namespace {
// A rectangle in drawing coordinates as service-bitmap pixels cut to its clip rectangle.
TRect ToServicePixels(const TRect& r) {
  TServiceBitmap* service = SharedServiceBitmap();
  if (!service) return r;
  TRect out{r.left + service->Origin.x, r.top + service->Origin.y, r.right + service->Origin.x,
            r.bottom + service->Origin.y};
  const TRect clip = service->ClipRect();
  out.left = std::max(out.left, clip.left);
  out.top = std::max(out.top, clip.top);
  out.right = std::min(out.right, clip.right);
  out.bottom = std::min(out.bottom, clip.bottom);
  return out;
}
}  // namespace

void TDoc::AddSelectionRect(const TRect& r) {
  TRect grown = r;
  // The framed steps of the hover highlight widen the selection it shows.
  if (SelectionLayer <= 0 && IsHoverFramed()) {
    const int32_t w = ScreenSize(ssHighlightFrame);
    grown = TRect{r.left - w, r.top - w, r.right + w, r.bottom + w};
  }
  const TRect cut = ToServicePixels(grown);
  if (cut.IsEmpty()) return;
  SelectionRegion[0].AddRect(cut);
}

void TDoc::AddDirtyRect(const TRect& r) {
  if (!DirtyRegion) return;
  const TRect cut = ToServicePixels(r);
  if (!cut.IsEmpty()) DirtyRegion->AddRect(cut);
}
