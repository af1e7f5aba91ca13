// Regions: sets of pixels kept as y-banded, non-overlapping rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/GfxTypes.h"

enum TRegionCombine { rcAnd = 1, rcOr = 2, rcXor = 3, rcDiff = 4, rcCopy = 5 };
enum TPolyFillMode { pfmAlternate = 1, pfmWinding = 2 };

class TRegion {
 public:
  TRegion() = default;
  explicit TRegion(const TRect& r);
  // The pixels whose centres lie inside the polygon under the fill rule.
  static TRegion FromPolygon(const TPoint* points, int count, TPolyFillMode mode);

  bool IsEmpty() const { return rects_.empty(); }
  // Sorted by top, then left; bands never overlap.
  const std::vector<TRect>& Rects() const { return rects_; }
  TRect Bounds() const;
  bool Contains(int32_t x, int32_t y) const;
  bool Intersects(const TRect& r) const;
  void Clear() { rects_.clear(); }
  void Offset(int32_t dx, int32_t dy);

  // this = a op b; a and b may be this region.
  void Combine(const TRegion& a, const TRegion& b, TRegionCombine op);
  void Union(const TRegion& other) { Combine(*this, other, rcOr); }
  void Intersect(const TRegion& other) { Combine(*this, other, rcAnd); }
  void Subtract(const TRegion& other) { Combine(*this, other, rcDiff); }
  void AddRect(const TRect& r) { Combine(*this, TRegion(r), rcOr); }
  void SubtractRect(const TRect& r) { Combine(*this, TRegion(r), rcDiff); }

  bool operator==(const TRegion&) const = default;

 private:
  std::vector<TRect> rects_;
};
