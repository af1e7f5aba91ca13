// What a pagination after an edit changed in the window: the boxes and lines of the visible pages
// from the first rebuilt one, taken before the pages are built again and after, compared in
// order. The paint that finishes the edit fills and draws the rows from the first difference
// down instead of the whole window.
#include <algorithm>
#include <climits>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"

namespace {

// The rows an edit changed, with what the window showed them in: the paint that follows the edit
// at once (before any other paint, with the view as it was) takes them.
struct TPendingRepaint {
  const TDoc* Doc = nullptr;
  TPoint Scroll;
  int32_t PaintCount = 0;
  uint32_t ViewFlags = 0;
  int32_t ViewKind = 0;
  int32_t Scale = 0;
  int32_t Top = INT32_MIN;
  bool operator==(const TPendingRepaint&) const = default;
};

// The pending record for the document's view as it is now, with no rows.
TPendingRepaint ViewNow(TDoc& doc) {
  return TPendingRepaint{&doc, TPoint{doc.ScrollX, doc.ScrollY}, doc.PaintCount, ViewOptions.Flags, doc.ViewKind,
                         doc.TwipsToPixelsX(1440000), INT32_MIN};
}

TPendingRepaint& Pending() {
  static TPendingRepaint pending;
  return pending;
}

void CollectBox(TDoc& doc, TBox& box, TPoint shift, std::vector<TShownItem>& out) {
  const TPoint o = box.ToDocCoords(0, 0);
  const TRect r{o.x + shift.x, o.y + shift.y, o.x + shift.x + box.PixelBounds.Width(),
                o.y + shift.y + box.PixelBounds.Height()};
  out.push_back({nullptr, uint64_t(box.Kind) | uint64_t(box.Flags) << 8 | uint64_t(uint32_t(box.Area)) << 40, r});
  if (box.Lines)
    for (int32_t i = 0; i < box.Lines->Count; ++i) {
      const TLine* line = box.Lines->Get<TLine>(i);
      if (!line || !line->Par) continue;
      const int32_t top = r.top + box.PixelInsets.top + doc.TwipsToPixelsY(line->Top);
      const uint64_t key = uint64_t(line->TextHash) ^ uint64_t(uint32_t(line->PosStart)) << 20 ^
                           uint64_t(uint32_t(line->PosCount)) << 40 ^ uint64_t(uint32_t(line->Par->GetIndex())) << 8;
      out.push_back({line, key, TRect{r.left, top, r.right, top + line->GetPixelHeight()}});
    }
  for (int32_t i = 0; i < box.ChildCount(); ++i) CollectBox(doc, *box.Child(i), shift, out);
}

// The boxes and lines of the visible pages from a page on, page by page in tree order.
void CollectShown(TDoc& doc, int32_t from, std::vector<TShownItem>& out) {
  out.clear();
  const TRect area = doc.Form->TextRect;
  const TPoint shift{area.left - doc.ScrollX, area.top - doc.ScrollY};
  const int32_t last = std::min(doc.LastVisiblePage(), doc.Pages->Count - 1);
  for (int32_t i = std::max(from, doc.FirstVisiblePage()); i <= last; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    out.push_back({nullptr, uint64_t(i), OffsetRect(page.PixelBounds, shift.x, shift.y)});
    for (int32_t c = 0; c < page.ChildCount(); ++c) CollectBox(doc, *page.Child(c), shift, out);
  }
}

}  // namespace

TRepaintArea::TRepaintArea(TDoc& doc, int32_t fromPage) : doc_(doc), from_(fromPage) {
  ForgetRepaintTop();
  if (!doc.Form || !doc.Pages || doc.SplitOn) return;
  CollectShown(doc, fromPage, before_);
  taken_ = true;
}

void TRepaintArea::Finish() {
  if (!taken_ || !doc_.Form || !doc_.Pages) return;
  std::vector<TShownItem> after;
  CollectShown(doc_, from_, after);
  size_t k = 0;
  while (k < before_.size() && k < after.size() && before_[k] == after[k]) ++k;
  // Nothing shown changed: the window is painted as a whole all the same (it is rare).
  if (k == before_.size() && k == after.size()) return;
  int32_t top = INT32_MAX;
  for (size_t j = k; j < before_.size(); ++j) top = std::min(top, before_[j].Rect.top);
  for (size_t j = k; j < after.size(); ++j) top = std::min(top, after[j].Rect.top);
  TPendingRepaint pending = ViewNow(doc_);
  pending.Top = top;
  Pending() = pending;
}

int32_t TakeRepaintTop(TDoc& doc) {
  TPendingRepaint p = Pending();
  ForgetRepaintTop();
  // Only for the paint of the edit itself, at the same place, with no selection to take back
  // and nothing drawn across the rows.
  const int32_t top = p.Top;
  p.Top = INT32_MIN;
  if (!(p == ViewNow(doc)) || !IsFragmentEmpty(doc.Selection) || doc.IsSpotlightOn() || doc.SplitOn) return INT32_MIN;
  return top;
}

void ForgetRepaintTop() { Pending() = TPendingRepaint{}; }
