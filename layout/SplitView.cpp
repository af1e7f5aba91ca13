// Split view: the panes of a document window, swapping them, and painting the inactive pane into
// its picture by switching the document to the pane's view state and back.
#include "layout/SplitView.h"

#include <algorithm>
#include <memory>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/DocView.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/rtl/MathUtil.h"
#include "foundation/FormBase.h"

void (*OtherPanePaintedHook)(TDoc& doc) = nullptr;

namespace {

constexpr uint32_t kDimInactivePane = 0x2000;
constexpr uint32_t kFollowLinksIntoNextPane = 0x4000;
constexpr uint32_t kSplitSideBySide = 0x1000;
// The view flags of the window's own layers (formatting marks and the like), left out of the
// inactive pane's picture.
constexpr uint32_t kWindowLayerFlags = 0x1F;

bool switching = false;

}  // namespace

void TDoc::TPaneBitmapFree::operator()(TServiceBitmap* b) const { delete b; }

bool SplitPanesSwitching() { return switching; }

void DimPixels(TBitmap& bitmap, const TRect& rect) {
  const TRect r = IntersectRects(rect, TRect{0, 0, bitmap.Width(), bitmap.Height()});
  if (r.IsEmpty()) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t p = row[x];
      row[x] = (p & 0xFF000000u) | (((p >> 16) & 0xFF) * 5 / 6) << 16 | (((p >> 8) & 0xFF) * 5 / 6) << 8 |
               ((p & 0xFF) * 5 / 6);
    }
  }
  bitmap.SurfaceChanged();
}

void PaintInactivePane(TDoc& doc, TCanvas& canvas, TPoint origin) {
  if (!doc.SplitOn || !doc.Form) return;
  const TRect area = OffsetRect(doc.Form->PaneTextArea(doc.SplitActiveSide ^ 1), -origin.x, -origin.y);
  const TRect pane = OffsetRect(doc.Form->PaneRects[(doc.SplitActiveSide ^ 1) & 1], -origin.x, -origin.y);
  TRegion rest(pane);
  if (doc.PaneBitmap) {
    // The picture is at the pane's place of its last paint; a pane that grew since shows the
    // background beyond it until the next paint.
    TServiceBitmap& picture = *doc.PaneBitmap;
    const TRect shown =
        IntersectRects(area, TRect{area.left, area.top, area.left + picture.Width, area.top + picture.Height});
    picture.SetOrigin(0, 0);
    picture.ResetClip();
    canvas.CopyRect(shown, picture.Canvas(), OffsetRect(shown, -area.left, -area.top));
    rest.SubtractRect(shown);
  }
  if (!rest.IsEmpty()) canvas.FillRegion(rest, GetPaletteColor(5));
}

void PaintSplitPanes(TDoc& doc, TCanvas& window) {
  if (!doc.SplitOn || !doc.Form) return;
  window.FillRectColor(doc.Form->ResizerRect, GetPaletteColor(4));
  PaintInactivePane(doc, window, TPoint{0, 0});
}

namespace {

// Re-arranges the window's controls for the current split state and the pages for the view.
void Rearrange(TDoc& doc) {
  if (doc.Form) doc.Form->ArrangeControls(doc.Form->ClientRect());
  doc.ArrangePages();
}

void TakeLiveState(TDoc& doc, TSplitView_PaneData& rec) {
  rec.Assign(*doc.Selection);
  rec.Caret = doc.Caret;
  rec.ScrollX = doc.ScrollX;
  rec.ScrollY = doc.ScrollY;
  rec.Zoom = doc.Zoom;
  rec.ZoomMode = doc.FitMode;
  rec.ViewMode = doc.ViewKind;
}

// The view state of a pane, made the document's: view mode, zoom, pagination, selection and
// caret (unless kept), scroll position. A caret or selection that no longer lies in the body or
// the notes (the paragraphs went, or it was in a header or footer) gives way to the live caret.
void ApplyPaneState(TDoc& doc, TSplitView_PaneData& rec, bool selection) {
  if (doc.ViewKind != rec.ViewMode) {
    // The remembered view mode is the user's choice, not a pane's.
    const bool remember = RememberViewKind;
    RememberViewKind = false;
    try {
      doc.SetViewKind(rec.ViewMode);
    } catch (...) {
      RememberViewKind = remember;
      throw;
    }
    RememberViewKind = remember;
  }
  if (doc.Zoom != rec.Zoom || doc.FitMode != rec.ZoomMode) {
    doc.FitMode = rec.ZoomMode;
    doc.SetZoom(rec.Zoom);
  }
  {
    TFlagScope paint(doc, dsPaintingEnabled, false);
    if (doc.ViewKind == 2) {
      doc.DraftWidthValid = 0;
      doc.ClearAllLines();
      doc.FreePages();
    }
    doc.FormatAllPages();
  }
  if (selection) {
    const int32_t lastPar = std::min(doc.ParCount() - 1, doc.GetStoryLastPar(2));
    auto inside = [&](const TTextPos& p) { return p.Par >= 0 && p.Par <= lastPar; };
    if (!inside(rec.Caret.Pos)) rec.Caret = doc.Caret;
    bool rangesInside = true;
    for (int32_t i = 0; i < rec.Count(); ++i)
      rangesInside = rangesInside && inside(rec.Ranges(i)->Start.Pos) && inside(rec.Ranges(i)->End.Pos);
    doc.Selection->Assign(rec);
    if (!rangesInside || IsFragmentEmpty(doc.Selection)) {
      doc.Selection->Reset();
    } else {
      doc.NormalizeSelection();
    }
    doc.SelectionChanged();
    doc.SetCaret(rec.Caret.Pos.Par, rec.Caret.Pos.Offset, 0, rec.Caret.Line);
  }
  doc.ScrollTo(TPoint{rec.ScrollX, rec.ScrollY});
}

// What switching the document's view state holds for its length: the switching flag, the state
// flags that keep painting and scrolling quiet, the window's update lock. Each is given back at
// the end, also when the switch fails.
class TPaneSwitch {
 public:
  explicit TPaneSwitch(TDoc& doc) : doc_(doc), depth_(doc.FlagStackSize), suppressed_(doc.PaintSuppressed) {
    switching = true;
    doc.PushClearFlag(dsPaintingEnabled);
    doc.PushFlag(dsScrollWithoutPaint);
    doc.PushFlag(dsRelayingOut);
    doc.PushFlag(dsKeepView);
    doc.PaintSuppressed = 1;
    if (doc.Form) doc.Form->LockUpdate();
  }
  ~TPaneSwitch() {
    if (doc_.Form) doc_.Form->UnlockUpdate();
    doc_.PaintSuppressed = suppressed_;
    while (doc_.FlagStackSize > depth_) doc_.PopFlag();
    switching = false;
  }
  TPaneSwitch(const TPaneSwitch&) = delete;
  TPaneSwitch& operator=(const TPaneSwitch&) = delete;

 private:
  TDoc& doc_;
  int32_t depth_;
  uint8_t suppressed_;
};

// Clears the window's own layers from the view flags for a scope.
class TViewFlagsScope {
 public:
  explicit TViewFlagsScope(uint32_t clear) : saved_(ViewOptions.Flags) { ViewOptions.Flags &= ~clear; }
  ~TViewFlagsScope() { ViewOptions.Flags = saved_; }
  TViewFlagsScope(const TViewFlagsScope&) = delete;
  TViewFlagsScope& operator=(const TViewFlagsScope&) = delete;

 private:
  uint32_t saved_;
};

void LeaveHeaderFooter(TDoc& doc) {
  if (doc.ActiveHeaderFooter) doc.EditHeaderFooter(false, doc.HeaderFooterPage, nullptr);
}

}  // namespace

void TDoc::ToggleSplitView() {
  if (FullScreenMode()) ExecuteCommand(290);
  LeaveHeaderFooter(*this);
  SplitOn = SplitOn ? 0 : 1;
  SplitOrientation = (ViewOptions.Flags & kSplitSideBySide) ? 1 : 0;
  if (!SplitPane) SplitPane = std::make_unique<TSplitView_PaneData>();
  Rearrange(*this);
  if (SplitOn) {
    TakeLiveState(*this, *SplitPane);
    SplitPane->ScrollX = 0;
    PaintOtherPane();
  } else {
    PaneBitmap.reset();
    if (ViewKind == 2) {
      // Wrapped to the window, the text takes the whole window's width again.
      TFlagScope paint(*this, dsPaintingEnabled, false);
      TFlagScope quiet(*this, dsScrollWithoutPaint);
      DraftWidthValid = 0;
      ClearAllLines();
      FreePages();
      FormatAllPages();
      SetCaret(Caret.Pos.Par, Caret.Pos.Offset, 0, Caret.Line);
    }
  }
  if (Form) Form->Invalidate();
}

void TDoc::SwapSplitSides() {
  SplitPosition = 10000 - SplitPosition;
  SplitActiveSide ^= 1;
  Rearrange(*this);
  if (Form) Form->Invalidate();
}

void TDoc::SwapSplitPanes(bool keepSelection) {
  if (!SplitOn || !SplitPane) return;
  LeaveHeaderFooter(*this);
  {
    TPaneSwitch hold(*this);
    auto fresh = std::make_unique<TSplitView_PaneData>();
    TakeLiveState(*this, *fresh);
    std::unique_ptr<TSplitView_PaneData> old = std::move(SplitPane);
    SplitPane = std::move(fresh);
    SplitActiveSide ^= 1;
    Rearrange(*this);
    ApplyPaneState(*this, *old, !keepSelection);
    Rearrange(*this);
  }
  if (Form) Form->Invalidate();
  PaintOtherPane();
  RequestUIUpdate();
}

void TDoc::SyncSplitPanes() {
  if (SplitOn && (ViewOptions.Flags & kFollowLinksIntoNextPane)) SwapSplitPanes(false);
}

void TDoc::PaintOtherPane() {
  // Cleared first: a paint that fails is not retried by every idle pass.
  PanePaintPending = 0;
  if (!SplitOn || !Form || !SplitPane || switching) return;
  LeaveHeaderFooter(*this);
  {
    TPaneSwitch hold(*this);
    TSplitView_PaneData live;
    TakeLiveState(*this, live);
    const uint8_t side = SplitActiveSide;
    auto restore = [&] {
      SplitActiveSide = side;
      Rearrange(*this);
      ApplyPaneState(*this, live, true);
    };
    SplitActiveSide ^= 1;
    try {
      Rearrange(*this);
      ApplyPaneState(*this, *SplitPane, true);
      TakeLiveState(*this, *SplitPane);
      Rearrange(*this);
      const TRect area = Form->TextRect;
      if (!PaneBitmap) PaneBitmap.reset(new TServiceBitmap());
      TServiceBitmap& picture = *PaneBitmap;
      picture.SetDeviceScale(Application().DeviceScale());  // as sharp as the live pane
      if (picture.Width != std::max(area.Width(), 1) || picture.Height != std::max(area.Height(), 1)) {
        picture.Width = area.Width();
        picture.Height = area.Height();
        picture.SetSize();
      }
      picture.ResetClip();
      picture.SetOrigin(-area.left, -area.top);
      {
        TViewFlagsScope layers(kWindowLayerFlags);
        PaintWindow(picture.Canvas(), TRegion(area));
        if (OtherPanePaintedHook) OtherPanePaintedHook(*this);
      }
      picture.SetOrigin(0, 0);
    } catch (...) {
      restore();
      throw;
    }
    restore();
    if (ViewOptions.Flags & kDimInactivePane) {
      TBitmap& pixels = PaneBitmap->Bitmap();  // device pixels
      DimPixels(pixels, TRect{0, 0, pixels.Width(), pixels.Height()});
    }
  }
  Form->InvalidateRect(Form->PaneTextArea(SplitActiveSide ^ 1));
  if (Form->Focused()) PlaceSystemCaret();
}
