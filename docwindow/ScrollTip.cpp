// The scroll tip: while the vertical thumb is dragged, a tip beside the bar names the page at the
// thumb and the headings the text there belongs to.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "controls/ScrollBarEx.h"
#include "docwindow/DocForm.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Hints.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr int32_t kNoTipPage = INT32_MIN;
constexpr TAreaSet kBodyArea = AreaSet({0});

int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

// The heading level of a paragraph (0-8), or -1 when its style is no heading.
int32_t HeadingLevel(TDoc& d, int32_t par) {
  if (par < 0 || par >= d.ParCount()) return -1;
  const TStyle* s = d.Par(par)->GetStyle();
  return s && s->IsHeading() ? s->BuiltinId - 1 : -1;
}

int32_t LaidOutPages(TDoc& d) { return d.Pages ? d.Pages->Count : 0; }

// The page whose vertical centre is nearest a view y.
int32_t PageNearest(TDoc& d, int32_t target) {
  const int32_t count = LaidOutPages(d);
  const int32_t step = std::max(1, d.PagesPerRow);
  int32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int32_t p = 0; p < count; p += step) {
    const TRect r = d.GetPageRect(p);
    const int64_t distance = std::llabs(int64_t{(r.top + r.bottom) / 2} - target);
    if (distance >= bestDistance) break;
    best = p;
    bestDistance = distance;
  }
  best = std::min(best, count - 1);
  while (best > 0) {
    TPage* page = d.Pages->Get<TPage>(best);
    if (page->FindFirstLine(kBodyArea)) break;
    --best;
  }
  return best;
}

}  // namespace

WideString TDocForm::ScrollTipTextAt(int32_t thumb, int32_t& pageOut) {
  pageOut = -1;
  if (!Doc || LaidOutPages(*Doc) < 2) return WideString();
  TDoc& d = *Doc;
  const int32_t target = thumb + TextRect.Height() / 2;
  const int32_t pageIndex = PageNearest(d, target);
  pageOut = pageIndex;
  TPage* page = d.Pages->Get<TPage>(pageIndex);
  const bool pageView = d.ViewKind == 0;

  // The heading: the first heading line of the page in page view; in the other views the last
  // heading line above the target; else the nearest heading before the page.
  TList* lines = page->CollectLines(kBodyArea);
  int32_t heading = -1;
  int32_t firstPar = -1;
  std::vector<int32_t> pars;
  for (int32_t i = 0; i < lines->Count; ++i) {
    TLine* line = lines->Get<TLine>(i);
    if (line->Par) pars.push_back(line->Par->GetIndex());
  }
  if (!pars.empty()) firstPar = pars.front();
  if (pageView) {
    for (int32_t par : pars)
      if (HeadingLevel(d, par) >= 0) {
        heading = par;
        break;
      }
  } else {
    for (int32_t i = lines->Count - 1; i >= 0 && heading < 0; --i) {
      TLine* line = lines->Get<TLine>(i);
      if (!line->Par || !line->Box) continue;
      const int32_t par = line->Par->GetIndex();
      if (HeadingLevel(d, par) < 0) continue;
      TBox& box = *line->Box;
      const int32_t top = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top).y + d.TwipsToPixelsY(line->Top);
      if (top < target) heading = par;
    }
  }
  ReleaseList(lines);
  if (heading < 0)
    for (int32_t par = firstPar - 1; par >= 0; --par)
      if (HeadingLevel(d, par) >= 0) {
        heading = par;
        break;
      }

  std::array<WideString, 9> slots;
  std::array<bool, 9> filled{};
  if (heading >= 0) {
    // The heading and its enclosing headings, each in the slot of its level.
    int32_t level = HeadingLevel(d, heading);
    d.GetParDisplayText(heading, slots[static_cast<size_t>(level)]);
    filled[static_cast<size_t>(level)] = true;
    int32_t last = level;
    for (int32_t par = heading - 1; par >= 0 && level > 0; --par) {
      const int32_t l = HeadingLevel(d, par);
      if (l < 0 || l >= level) continue;
      d.GetParDisplayText(par, slots[static_cast<size_t>(l)]);
      filled[static_cast<size_t>(l)] = true;
      level = l;
    }
    // The deeper headings that follow on the page, until one of a lower level.
    for (size_t i = 1; i < pars.size(); ++i) {
      const int32_t par = pars[i];
      if (par <= heading || (i > 0 && par == pars[i - 1])) continue;
      const int32_t l = HeadingLevel(d, par);
      if (l < 0) continue;
      if (l < last || last == 8) break;
      d.GetParDisplayText(par, slots[static_cast<size_t>(l)]);
      filled[static_cast<size_t>(l)] = true;
      for (int32_t k = l + 1; k < 9; ++k) filled[static_cast<size_t>(k)] = false;
      last = l;
    }
  }

  TCanvas& c = MeasureCanvas();
  // The hint window's own font.
  SetUiFont(c, InterfaceMetrics().InterfaceFont.Pixels, false);
  const TSystemMetrics& m = InterfaceMetrics();
  const int32_t screenWidth = m.Monitors.empty() ? 1920 : m.Monitors.front().Bounds.Width();
  const int32_t width = 2 * screenWidth / 5 - 6;
  WideString text;
  if (pageView) text = FormatMsgW(SPage2239, {pageIndex + 1});
  int32_t k = 0;
  for (size_t level = 0; level < slots.size(); ++level) {
    if (!filled[level]) continue;
    WideString line(static_cast<size_t>(7 * k), u' ');
    line += slots[level];
    text += u'\r';
    text += CutToWidth(c, line, width, u"...");
    ++k;
  }
  if (!text.empty() && text.front() == u'\r') text.erase(0, 1);
  return text;
}

void TDocForm::ShowScrollTip(TScrollBarEx& bar) {
  if (!Doc || LaidOutPages(*Doc) < 2) return;
  if (!(StateFlags & dfScrollTipShown)) {
    StateFlags |= dfScrollTipShown;
    ScrollTipPage = kNoTipPage;
    ScrollTipText.clear();
    delete ScrollTipWindow;
    ScrollTipWindow = new THintWindow(this);
    ScrollTipWindow->SetName("ScrollTip");
  }
  int32_t page = -1;
  // In page view the tip changes only with the page; the other views follow the headings.
  if (Doc->ViewKind == 0) {
    const int32_t target = bar.Position + TextRect.Height() / 2;
    page = PageNearest(*Doc, target);
    if (page == ScrollTipPage) return;
  }
  const WideString text = ScrollTipTextAt(bar.Position, page);
  ScrollTipPage = page;
  if (text == ScrollTipText) return;
  ScrollTipText = text;
  if (text.empty()) {
    ScrollTipWindow->Hide();
    return;
  }
  const TRect need = ScrollTipWindow->CalcHintRect(1 << 20, text, nullptr);
  ScrollTipWidth = std::max(ScrollTipWidth, need.Width() + 2);
  const int32_t height = need.Height() + 2;
  const TPoint origin = bar.ScreenToClient(TPoint{0, 0});
  const TPoint barTop{-origin.x, -origin.y};
  int32_t x = barTop.x - ScrollTipWidth;
  if (x < 0) x = 0;
  const int32_t y = barTop.y + Scaled(5);
  ScrollTipWindow->ActivateHint(TRect{x, y, x + ScrollTipWidth, y + height}, text, nullptr);
}

void TDocForm::HideScrollTip(TScrollBarEx&) {
  if (!(StateFlags & dfScrollTipShown)) return;
  delete ScrollTipWindow;
  ScrollTipWindow = nullptr;
  StateFlags &= ~dfScrollTipShown;
  ScrollTipWidth = 0;
}
