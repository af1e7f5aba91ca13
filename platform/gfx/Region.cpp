/*
 * Does set algebra on pixel regions stored as rectangles in horizontal bands. Combine cuts both
 * operands at their top and bottom edges, turns each strip into x spans, merges those under the
 * operator and passes them to BandWriter, which glues matching neighbour strips back together.
 * FromPolygon feeds the same writer one pixel row at a time. Strips must reach the writer from top
 * to bottom, because the resulting order is what lets the lookups stop early.
 */
#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>

TRect IntersectRects(const TRect& a, const TRect& b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs produce crossed edges, for example x ranges 0..5 and 8..10 give 8..5, so such
  // results collapse to the zero rectangle.
  if (r.IsEmpty()) return TRect{};
  return r;
}

TRect UnionRects(const TRect& a, const TRect& b) {
  // An empty operand is ignored; otherwise its coordinates would stretch the bounding box.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

namespace {

// Half-open run of pixels: x1 itself is outside.
struct Span {
  int32_t x0, x1;
  bool operator==(const Span&) const = default;
};

// The x spans of a banded rectangle list that cover the whole band [y0, y1).
void SpansInBand(const std::vector<TRect>& rects, int32_t y0, int32_t y1, std::vector<Span>& out) {
  out.clear();
  for (const TRect& r : rects) {
    // The list is sorted by top, so no later rectangle can reach this band.
    if (r.top >= y1) break;
    // Combine cuts at every edge of the lists it reads, so a rectangle either covers the whole
    // band or misses it.
    if (r.top <= y0 && r.bottom >= y1) out.push_back({r.left, r.right});
  }
}

bool Inside(bool a, bool b, TRegionCombine op) {
  switch (op) {
    case rcAnd:
      return a && b;
    case rcOr:
      return a || b;
    case rcXor:
      return a != b;
    case rcDiff:
      return a && !b;
    case rcCopy:
      return a;
  }
  return false;
}

// Cuts the row at every span end and tests each piece once. With a = [0,10) and b = [5,15) the
// cuts are 0, 5, 10, 15; rcXor keeps [0,5) and [10,15), while rcOr keeps all three pieces, joined
// into [0,15).
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, TRegionCombine op, std::vector<Span>& out) {
  out.clear();
  std::vector<int32_t> xs;
  xs.reserve((a.size() + b.size()) * 2);
  for (const Span& s : a) {
    xs.push_back(s.x0);
    xs.push_back(s.x1);
  }
  for (const Span& s : b) {
    xs.push_back(s.x0);
    xs.push_back(s.x1);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  // Both inputs are sorted and disjoint, so these indexes only move forward.
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    int32_t x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].x1 <= x0) ++ia;
    while (ib < b.size() && b[ib].x1 <= x0) ++ib;
    // No span starts or ends inside a piece, so testing its left end decides all of it.
    bool inA = ia < a.size() && a[ia].x0 <= x0;
    bool inB = ib < b.size() && b[ib].x0 <= x0;
    if (!Inside(inA, inB, op)) continue;
    if (!out.empty() && out.back().x1 == x0)
      out.back().x1 = x1;
    else
      out.push_back({x0, x1});
  }
}

// Builds the banded list from bands of spans, joining equal neighbouring bands.
class BandWriter {
 public:
  explicit BandWriter(std::vector<TRect>& out) : out_(out) {}
  // An empty strip leaves lastBottom_ alone, so the gap keeps the strips around it from being
  // joined.
  void Add(int32_t y0, int32_t y1, const std::vector<Span>& spans) {
    if (spans.empty()) return;
    if (lastBottom_ == y0 && spans == lastSpans_) {
      // The previous band's rectangles are the last spans.size() entries, so growing them
      // downwards replaces adding new ones.
      for (size_t i = out_.size() - spans.size(); i < out_.size(); ++i) out_[i].bottom = y1;
    } else {
      for (const Span& s : spans) out_.push_back({s.x0, y0, s.x1, y1});
      lastSpans_ = spans;
    }
    lastBottom_ = y1;
  }

 private:
  std::vector<TRect>& out_;
  std::vector<Span> lastSpans_;
  int32_t lastBottom_ = INT32_MIN;
};

}  // namespace

TRegion::TRegion(const TRect& r) {
  if (!r.IsEmpty()) rects_.push_back(r);
}

TRect TRegion::Bounds() const {
  // UnionRects skips this empty start value, and an empty region returns it unchanged.
  TRect b{};
  for (const TRect& r : rects_) b = UnionRects(b, r);
  return b;
}

bool TRegion::Contains(int32_t x, int32_t y) const {
  for (const TRect& r : rects_) {
    if (r.top > y) break;
    if (r.Contains(x, y)) return true;
  }
  return false;
}

bool TRegion::Intersects(const TRect& rect) const {
  for (const TRect& r : rects_)
    if (!IntersectRects(r, rect).IsEmpty()) return true;
  return false;
}

void TRegion::Offset(int32_t dx, int32_t dy) {
  for (TRect& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

void TRegion::Combine(const TRegion& a, const TRegion& b, TRegionCombine op) {
  std::vector<int32_t> ys;
  for (const TRect& r : a.rects_) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  if (op != rcCopy)
    for (const TRect& r : b.rects_) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // The result is built apart and swapped in last, since a or b may be this very region.
  std::vector<TRect> out;
  BandWriter writer(out);
  std::vector<Span> sa, sb, sr;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    SpansInBand(a.rects_, ys[i], ys[i + 1], sa);
    if (op == rcCopy)
      sb.clear();
    else
      SpansInBand(b.rects_, ys[i], ys[i + 1], sb);
    CombineSpans(sa, sb, op, sr);
    writer.Add(ys[i], ys[i + 1], sr);
  }
  rects_.swap(out);
}

TRegion TRegion::FromPolygon(const TPoint* points, int count, TPolyFillMode mode) {
  TRegion result;
  if (count < 3) return result;
  int32_t minY = points[0].y, maxY = points[0].y;
  for (int i = 1; i < count; ++i) {
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> crossings;
  std::vector<Span> spans;
  BandWriter writer(result.rects_);
  for (int32_t y = minY; y < maxY; ++y) {
    // Rows are sampled at pixel centres. Vertices have whole coordinates, so the sample line never
    // passes through one and horizontal edges can be skipped.
    double sy = y + 0.5;
    crossings.clear();
    for (int i = 0; i < count; ++i) {
      const TPoint& p = points[i];
      const TPoint& q = points[(i + 1) % count];
      if (p.y == q.y) continue;
      bool down = q.y > p.y;
      double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
      if (sy < y0 || sy >= y1) continue;
      // An edge from (0,0) to (10,4) sampled at 1.5 crosses at x = 3.75.
      double x = p.x + (sy - p.y) * (double(q.x) - p.x) / (double(q.y) - p.y);
      crossings.push_back({x, down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    spans.clear();
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size() || i < crossings.size(); ++i) {
      winding += crossings[i].dir;
      // Winding counts edge directions and fills while the sum is not zero; the alternate rule
      // fills after every second crossing, starting with the first.
      bool inside = mode == pfmWinding ? winding != 0 : (i % 2) == 0;
      if (!inside || i + 1 >= crossings.size()) continue;
      // Pixels whose centres lie between the two crossings.
      int32_t x0 = static_cast<int32_t>(std::ceil(crossings[i].x - 0.5));
      // A crossing at 3.75 rounds to pixel 4, the first whose centre (4.5) lies beyond it. Both
      // ends round alike, which makes the right end exclusive.
      int32_t x1 = static_cast<int32_t>(std::ceil(crossings[i + 1].x - 0.5));
      if (x1 <= x0) continue;
      // Under the winding rule an inner crossing can split a filled run; touching pieces are
      // joined here.
      if (!spans.empty() && spans.back().x1 >= x0)
        spans.back().x1 = std::max(spans.back().x1, x1);
      else
        spans.push_back({x0, x1});
    }
    writer.Add(y, y + 1, spans);
  }
  return result;
}
