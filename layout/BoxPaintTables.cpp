// Collapsed table borders: every border line of a table box is drawn once, by the strongest of the
// cells that claim it. The claims are kept as segments chained per line coordinate; where a new
// claim overlaps a weaker one it takes that part over, and gaps are filled with new segments.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "layout/BoxPaintInternal.h"
#include "layout/Boxes.h"
#include "layout/TableLayout.h"
#include "platform/gfx/Canvas.h"

using namespace boxpaint;

namespace {

constexpr int32_t kNoStyle = 255;
constexpr int32_t kUndefinedStyle = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kAutomatic = 0xFF000000u;
constexpr int32_t kNone = -1;

struct TBorderSegment {
  uint8_t Direction = 0;  // 0 horizontal, 1 vertical
  TBorderSide Border;
  int32_t Next = kNone;
  int32_t Coordinate = 0;
  int32_t From = 0;
  int32_t To = 0;
};

struct TChain {
  uint8_t Direction;
  int32_t Coordinate;
  int32_t Head;
};

// The segments of one paint. A cell's claims can be split into many segments by its neighbours,
// so the buffer grows with every append instead of being sized by an estimate; it is kept
// between paints and only grows.
class TSegmentBuffer {
 public:
  void Reset() {
    segments_.clear();
    chains_.clear();
  }
  int32_t Append(const TBorderSegment& s) {
    segments_.push_back(s);
    return static_cast<int32_t>(segments_.size()) - 1;
  }
  TBorderSegment& operator[](int32_t i) { return segments_.at(static_cast<size_t>(i)); }
  int32_t Count() const { return static_cast<int32_t>(segments_.size()); }
  int32_t& Head(uint8_t direction, int32_t coordinate) {
    for (TChain& c : chains_)
      if (c.Direction == direction && c.Coordinate == coordinate) return c.Head;
    chains_.push_back({direction, coordinate, kNone});
    return chains_.back().Head;
  }
  std::vector<TChain>& Chains() { return chains_; }

 private:
  std::vector<TBorderSegment> segments_;
  std::vector<TChain> chains_;
};

TSegmentBuffer& Segments() {
  static TSegmentBuffer buffer;
  return buffer;
}

bool SameSide(const TBorderSide& a, const TBorderSide& b) {
  return a.Width == b.Width && a.Style == b.Style && a.Color == b.Color;
}

class TBorderPainter {
 public:
  TBorderPainter(TTableBox& table, TCanvas& dc, int32_t x, int32_t y)
      : doc_(*table.Doc), table_(table), dc_(dc), x_(x), y_(y), screen_(OnScreen(doc_)) {
    inactive_ = doc_.IsParInactive(table.TableId);
    borderColor_ = screen_ && !doc_.PreviewMode && inactive_ ? static_cast<TColor>(ContrastToBackground(0xC0C0C0))
                                                            : static_cast<TColor>(GetPaletteColor(0));
    gridlines_ = (screen_ && !doc_.PreviewMode && (ViewOptions.Flags & kViewGridlines)) || doc_.ForceGridlines;
    gridColor_ = static_cast<TColor>(ContrastToBackground(0x808080));
  }

  void Run() {
    TSegmentBuffer& buffer = Segments();
    buffer.Reset();
    const bool pageView = doc_.ViewKind == 0;
    for (int32_t i = table_.ChildCount() - 1; i >= 0; --i) {
      TBox* child = table_.Child(i);
      if (child->Kind != bkCell || (child->Flags & (bfHidden | bfRowEnd))) continue;
      const TCellBox& cell = static_cast<const TCellBox&>(*child);
      if (!cell.CellRec) continue;
      const TBorderSide* b = cell.CellRec->Borders;
      const TRect& p = cell.PixelBounds;
      const int32_t wl = PlaceWidth(b[0], 1), wt = PlaceWidth(b[1], 0), wr = PlaceWidth(b[2], 1),
                    wb = PlaceWidth(b[3], 0);
      AddBorderSegment(b[0], 1, p.left, p.top, p.bottom, wt, wb);
      AddBorderSegment(b[2], 1, p.right, p.top, p.bottom, wt, wb);
      if (pageView || ((cell.Flags & bfCellStart) && (!(cell.Flags & bfFirstRow) || (table_.Flags & bfTableStart))))
        AddBorderSegment(b[1], 0, p.top, p.left, p.right, wl, wr);
      if (pageView || (cell.Flags & bfCellComplete)) AddBorderSegment(b[3], 0, p.bottom, p.left, p.right, wl, wr);
    }
    MergeChains();
    std::vector<int32_t> order;
    for (const TChain& c : buffer.Chains())
      for (int32_t s = c.Head; s != kNone; s = buffer[s].Next) order.push_back(s);
    // Weakest first, so that the stronger borders are drawn over where bands overlap. The
    // comparison is not a strict order for every pair of styles; a stable merge sort stays
    // within the range whatever it answers.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return CompareBorderSides(buffer[a].Border, buffer[b].Border) < 0;
    });
    for (int32_t s : order) {
      const TBorderSegment seg = buffer[s];
      if (seg.From < seg.To) Draw(seg);
    }
  }

 private:
  // The width (pixels) a border has for placing the ends of the lines it meets.
  int32_t PlaceWidth(const TBorderSide& side, uint8_t direction) const {
    if (side.Style == kNoStyle || side.Style == kUndefinedStyle) return 0;
    return std::max(1, direction ? doc_.TwipsToPixelsX(side.Width) : doc_.TwipsToPixelsY(side.Width));
  }

  int32_t InsertAfter(int32_t& head, int32_t prev, const TBorderSegment& s) {
    TSegmentBuffer& buffer = Segments();
    const int32_t n = buffer.Append(s);
    if (prev == kNone) {
      buffer[n].Next = head;
      head = n;
    } else {
      buffer[n].Next = buffer[prev].Next;
      buffer[prev].Next = n;
    }
    return n;
  }

  void AddBorderSegment(const TBorderSide& border, uint8_t direction, int32_t coordinate, int32_t from, int32_t to,
                        int32_t startWidth, int32_t endWidth) {
    if (border.Style == kNoStyle && !gridlines_) return;
    const int32_t w = PlaceWidth(border, direction);
    const int32_t start = from - std::min(w, startWidth) / 2;
    const int32_t end = to + (std::min(w, endWidth) + 1) / 2;
    if (start >= end) return;
    TSegmentBuffer& buffer = Segments();
    int32_t& head = buffer.Head(direction, coordinate);
    TBorderSegment fresh;
    fresh.Direction = direction;
    fresh.Border = border;
    fresh.Coordinate = coordinate;
    int32_t prev = kNone, i = head, cur = start;
    const auto piece = [&](int32_t a, int32_t b) {
      TBorderSegment s = fresh;
      s.From = a;
      s.To = b;
      return s;
    };
    while (i != kNone && cur < end) {
      const TBorderSegment g = buffer[i];
      if (g.To <= cur) {
        prev = i;
        i = g.Next;
        continue;
      }
      if (g.From >= end) break;
      if (g.From > cur) {
        // The gap before the existing segment.
        prev = InsertAfter(head, prev, piece(cur, g.From));
        cur = g.From;
        continue;
      }
      const int32_t overlapEnd = std::min(g.To, end);
      if (CompareBorderSides(border, g.Border) > 0) {
        // The new border takes [cur, overlapEnd) over; what is left of the old one stays.
        int32_t at = i;
        if (g.From < cur) {
          buffer[i].To = cur;
          at = InsertAfter(head, i, piece(cur, overlapEnd));
        } else {
          buffer[i].Border = border;
          buffer[i].To = overlapEnd;
        }
        if (g.To > overlapEnd) {
          TBorderSegment rest = g;
          rest.From = overlapEnd;
          at = InsertAfter(head, at, rest);
        }
        prev = at;
        i = buffer[prev].Next;
        cur = overlapEnd;
      } else {
        prev = i;
        i = g.Next;
        cur = overlapEnd;
      }
    }
    if (cur < end) InsertAfter(head, prev, piece(cur, end));
  }

  void MergeChains() {
    TSegmentBuffer& buffer = Segments();
    for (const TChain& c : buffer.Chains()) {
      int32_t s = c.Head;
      while (s != kNone) {
        const int32_t n = buffer[s].Next;
        if (n != kNone && buffer[s].To == buffer[n].From && SameSide(buffer[s].Border, buffer[n].Border) &&
            CompareBorderSides(buffer[s].Border, buffer[n].Border) == 0) {
          buffer[s].To = buffer[n].To;
          buffer[s].Next = buffer[n].Next;
          buffer[n].From = buffer[n].To;  // out of the chain; never drawn
          continue;
        }
        s = n;
      }
    }
  }

  TColor FillColor(const TBorderSide& side) const {
    if ((static_cast<uint32_t>(side.Color) & kAutomatic) || (screen_ && inactive_)) return borderColor_;
    return static_cast<TColor>(side.Color);
  }

  void Draw(const TBorderSegment& seg) {
    const bool vertical = seg.Direction == 1;
    const TRect& px = table_.PixelBounds;
    const int32_t across = vertical ? px.Width() : px.Height();
    const int32_t along = vertical ? px.Height() : px.Width();
    int32_t w = 0;
    if (seg.Border.Style == kUndefinedStyle)
      w = 0;
    else if (seg.Border.Style == kNoStyle)
      w = std::max(1, vertical ? doc_.TwipsToPixelsX(10) : doc_.TwipsToPixelsY(10));
    else
      w = std::max(1, vertical ? doc_.TwipsToPixelsX(seg.Border.Width) : doc_.TwipsToPixelsY(seg.Border.Width));
    // In the draft views the page's hidden top is cut from the pixels the boxes stand in.
    int32_t limit = across;
    if (!vertical && doc_.ViewKind != 0 && table_.Page) limit -= doc_.TwipsToPixelsY(table_.Page->HiddenTop);
    int32_t start = seg.Coordinate - w / 2;
    if (start + w > limit) start = limit - w;
    if (start < 0) start = 0;
    const int32_t from = std::max(seg.From, 0), to = std::min(seg.To, along);
    if (from >= to) return;
    const auto band = [&](int32_t a0, int32_t a1, int32_t c0, int32_t c1) {
      return vertical ? TRect{x_ + c0, y_ + a0, x_ + c1, y_ + a1} : TRect{x_ + a0, y_ + c0, x_ + a1, y_ + c1};
    };
    if (seg.Border.Style == kNoStyle) {
      const int32_t mid = start + w / 2;
      if (vertical)
        DottedV(doc_, dc_, x_ + mid, y_ + from, y_ + to, gridColor_);
      else
        DottedH(doc_, dc_, x_ + from, y_ + mid, x_ + to, gridColor_);
      return;
    }
    if (seg.Border.Style == kUndefinedStyle) {
      if (screen_) return;
      // A soft grey band of nine lines, lighter away from the coordinate.
      for (int32_t k = -4; k <= 4; ++k) {
        const int32_t v = 228 + 6 * std::abs(k);
        const TColor grey = static_cast<TColor>(ContrastToBackground(v | (v << 8) | (v << 16)));
        const int32_t c = std::clamp(seg.Coordinate + k, 0, std::max(across - 1, 0));
        if (to - from > 2) Fill(doc_, dc_, band(from + 1, to - 1, c, c + 1), grey);
      }
      return;
    }
    Fill(doc_, dc_, band(from, to, start, start + w), FillColor(seg.Border));
  }

  TDoc& doc_;
  TTableBox& table_;
  TCanvas& dc_;
  int32_t x_, y_;
  bool screen_;
  bool inactive_ = false;
  bool gridlines_ = false;
  TColor borderColor_ = 0;
  TColor gridColor_ = 0;
};

}  // namespace

namespace boxpaint {

void PaintTableBorders(TTableBox& table, TCanvas& dc, int32_t x, int32_t y) { TBorderPainter(table, dc, x, y).Run(); }

}  // namespace boxpaint
