#include "layout/PrintPlan.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/Exceptions.h"

const int32_t PagesPerSheetTable[kPagesPerSheetCount] = {1, 2, 4, 6, 8, 16};

namespace {

int32_t RoundUp(int32_t value, int32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Grid candidates (columns x rows) of each pages-per-sheet index.
struct TGridCandidates {
  int Count;
  int16_t Columns[3], Rows[3];
};
const TGridCandidates GridCandidates[kPagesPerSheetCount] = {
    {1, {1}, {1}},          {2, {1, 2}, {2, 1}},       {1, {2}, {2}},
    {2, {2, 3}, {3, 2}},    {2, {2, 4}, {4, 2}},       {3, {2, 4, 8}, {8, 4, 2}},
};

// Collects steps; a unit of a pass (one slot, one side, one empty page) is repeated for copies.
class TStepWriter {
 public:
  explicit TStepWriter(const TPrintLoopOptions& o) : o_(o) {}
  std::vector<TPrintStep> Steps;

  void Add(TPrintStepKind kind, int32_t value = 0, uint8_t step = 0) { Steps.push_back({kind, value, step}); }
  // The slots of side s: P cells, those past the list are empty cells that fill the side.
  void Side(int32_t s, const std::vector<int32_t>* sides) {
    const int32_t p = o_.PagesPerSheet;
    for (int32_t i = 0; i < p; ++i) {
      const int32_t cell = s * p + i;
      Add(psSlot, sides ? (size_t(cell) < sides->size() ? (*sides)[size_t(cell)] : -1) : cell);
    }
  }
  // A pass as a list of units: collated copies repeat the whole pass, uncollated ones each unit.
  void Pass(const std::vector<std::function<void()>>& units, bool collated) {
    const int32_t copies = std::max(1, o_.Copies);
    if (collated) {
      for (int32_t c = 0; c < copies; ++c)
        for (const auto& u : units) u();
    } else {
      for (const auto& u : units)
        for (int32_t c = 0; c < copies; ++c) u();
    }
  }

 private:
  const TPrintLoopOptions& o_;
};

// The units of the two passes of manual two-sided printing over count units (slots or sides).
// The first pass's empty page keeps the sheets paired when the count is odd.
void TwoPasses(TStepWriter& w, const TPrintLoopOptions& o, int32_t count, int32_t sheets,
               const std::function<void(int32_t)>& unit, bool collated, bool cutLinesOnSecondPass) {
  const uint8_t flags = o.PrinterFlags & 3;
  std::vector<std::function<void()>> first, second;
  auto empty = [&w] { w.Add(psEmptyPage); };
  const bool odd = count % 2 != 0;
  if (flags == 3 || flags == 0) {
    if (odd) first.push_back(empty);
    for (int32_t i = count - 1; i >= 0; --i)
      if ((i % 2 == 1) == (flags == 3)) first.push_back([&unit, i] { unit(i); });
  } else {
    for (int32_t i = 0; i < count; ++i)
      if ((i % 2 == 0) == (flags == 1)) first.push_back([&unit, i] { unit(i); });
    if (odd) first.push_back(empty);
  }
  const bool secondOdd = flags == 0 || flags == 1;
  for (int32_t i = count - 1; i >= 0; --i)
    if ((i % 2 == 1) == secondOdd)
      second.push_back([&w, &unit, i, cutLinesOnSecondPass] {
        if (cutLinesOnSecondPass) w.Add(psCutLines);
        unit(i);
      });
  w.Add(psPrompt, sheets, 0);
  w.Add(psBeginJob);
  w.Pass(first, collated);
  w.Add(psEndJob);
  w.Add(psPrompt, sheets, 1);
  w.Add(psBeginJob);
  w.Pass(second, collated);
  w.Add(psEndJob);
}

}  // namespace

std::vector<int32_t> BuildPrintPageList(const std::vector<int32_t>& ranges, uint8_t filter, bool reverse) {
  std::vector<int32_t> list;
  for (size_t k = 0; k + 1 < ranges.size(); k += 2)
    for (int32_t p = ranges[k]; p <= ranges[k + 1]; ++p)
      if (filter == 0 || (filter == 1 && p % 2 == 0) || (filter == 2 && p % 2 == 1)) list.push_back(p);
  if (reverse) std::reverse(list.begin(), list.end());
  return list;
}

int32_t BookletStride(int32_t count, int32_t pagesPerSheet) {
  const int32_t pairs = std::max(1, pagesPerSheet / 2);
  const int32_t padded = RoundUp(std::max(1, count), 4);
  return std::max(4, RoundUp((padded + pairs - 1) / pairs, 4));
}

std::vector<int32_t> BuildBookletSides(int32_t count, int32_t pagesPerSheet, int32_t columns, int32_t bookletSize) {
  std::vector<int32_t> sides;
  if (count <= 0) return sides;
  const int32_t p = std::max(2, pagesPerSheet);
  // Booklets hold a multiple of 4 pages, at least 4.
  int32_t b = bookletSize;
  if (b != kBookletSizeMax) b = std::max(4, b - b % 4);
  const int32_t booklets = b == kBookletSizeMax ? 1 : (count + b - 1) / b;
  // The imposition list: for each booklet its pages in pairs from the outside in, the pairs of
  // the inner side of each sheet the other way round; slots past the list are empty cells.
  std::vector<int32_t> a;
  for (int32_t k = 0; k < booklets; ++k) {
    const int32_t base = b == kBookletSizeMax ? 0 : k * b;
    const int32_t size = k + 1 < booklets ? b : RoundUp(count - base, 4);
    for (int32_t j = 0; j < size / 2; ++j) {
      int32_t x = base + size - 1 - j, y = base + j;
      if (j % 2 == 1) std::swap(x, y);
      a.push_back(x < count ? x : -1);
      a.push_back(y < count ? y : -1);
    }
  }
  a.resize(size_t(RoundUp(static_cast<int32_t>(a.size()), 2 * p)), -1);
  const int32_t stride = BookletStride(count, p), half = p / 2;
  // Every slot of the padded list must fall on one cell, or pages would be left out.
  if (int64_t{stride} * half < static_cast<int64_t>(a.size()))
    throw Exception("The booklet imposition does not cover every page");
  auto at = [&a](int64_t index) { return index < static_cast<int64_t>(a.size()) ? a[size_t(index)] : -1; };
  const int32_t sideCount = stride / 2;
  const int32_t rowPairs = std::max(1, columns / 2);
  for (int32_t s = 0; s < sideCount; ++s)
    for (int32_t i = 0; i < half; ++i) {
      // Back sides mirror the pairs within each grid row.
      const int32_t c = s % 2 == 1 ? i - i % rowPairs + (rowPairs - 1 - i % rowPairs) : i;
      const int64_t index = 2 * int64_t{s} + int64_t{c} * stride;
      sides.push_back(at(index));
      sides.push_back(at(index + 1));
    }
  return sides;
}

std::vector<TPrintStep> BuildPrintSteps(const TPrintLoopOptions& o) {
  TStepWriter w(o);
  const int32_t n = o.Count, p = std::max(1, o.PagesPerSheet);
  const int32_t copies = std::max(1, o.Copies);
  auto slot = [&w](int32_t i) { w.Add(psSlot, i); };
  if (n <= 0) return {};
  if (!o.TwoSided || (o.Duplex && !o.Booklets)) {
    w.Add(psBeginJob);
    if (o.Collate) {
      for (int32_t c = 0; c < copies; ++c) {
        // Each collated copy is a spooler document of its own.
        if (c > 0) {
          w.Add(psEndJob);
          w.Add(psBeginJob);
        }
        for (int32_t i = 0; i < n; ++i) slot(i);
      }
    } else {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < copies; ++c) slot(i);
    }
    w.Add(psEndJob);
    return w.Steps;
  }
  if (o.Booklets) {
    const std::vector<int32_t> sides = BuildBookletSides(n, p, o.Columns, o.BookletSize);
    const int32_t sideCount = static_cast<int32_t>(sides.size()) / p;
    auto side = [&w, &sides](int32_t s) { w.Side(s, &sides); };
    if (o.Duplex) {
      w.Add(psBeginJob);
      for (int32_t c = 0; c < copies; ++c)
        for (int32_t s = 0; s < sideCount; ++s) {
          if (s % 2 == 0) w.Add(psCutLines);
          side(s);
        }
      w.Add(psEndJob);
    } else if (n == 1) {
      w.Add(psBeginJob);
      for (int32_t c = 0; c < copies; ++c) slot(0);
      w.Add(psEndJob);
    } else {
      TwoPasses(w, o, sideCount, sideCount / 2 * copies, side, true, true);
    }
    return w.Steps;
  }
  if (p == 1) {
    if (n == 1) {
      w.Add(psBeginJob);
      for (int32_t c = 0; c < copies; ++c) slot(0);
      w.Add(psEndJob);
    } else {
      TwoPasses(w, o, n, (n + 1) / 2 * copies, slot, o.Collate, false);
    }
    return w.Steps;
  }
  auto side = [&w](int32_t s) { w.Side(s, nullptr); };
  if (n <= p) {
    w.Add(psBeginJob);
    for (int32_t c = 0; c < copies; ++c) side(0);
    w.Add(psEndJob);
    return w.Steps;
  }
  const int32_t sideCount = (n + p - 1) / p;
  TwoPasses(w, o, sideCount, (n + 2 * p - 1) / (2 * p) * copies, side, o.Collate, false);
  return w.Steps;
}

TSheetGrid ChooseSheetGrid(int pagesPerSheetIndex, int32_t pageWidth, int32_t pageHeight, int32_t sheetWidth,
                           int32_t sheetHeight) {
  TSheetGrid best;
  const int index = std::clamp(pagesPerSheetIndex, 0, kPagesPerSheetCount - 1);
  if (pageWidth <= 0 || pageHeight <= 0 || sheetWidth <= 0 || sheetHeight <= 0) return best;
  const TGridCandidates& g = GridCandidates[index];
  best.Scale = -1;
  for (int orientation = 0; orientation < 2; ++orientation) {
    const bool landscape = orientation == 1;
    const double w = landscape ? std::max(sheetWidth, sheetHeight) : std::min(sheetWidth, sheetHeight);
    const double h = landscape ? std::min(sheetWidth, sheetHeight) : std::max(sheetWidth, sheetHeight);
    for (int c = 0; c < g.Count; ++c) {
      const double scale = std::min(w / pageWidth / g.Columns[c], h / pageHeight / g.Rows[c]);
      if (scale > best.Scale) best = TSheetGrid{g.Columns[c], g.Rows[c], landscape, scale};
    }
  }
  return best;
}
