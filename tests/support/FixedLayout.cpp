/*
 * Breaks paragraphs into lines and puts the body's lines on pages by arithmetic on font sizes,
 * with no fonts measured. Queries about a position or a page first run LayOut, which returns at
 * once when nothing is invalid and otherwise places the whole body again from page 0. Invalidate
 * lowers a mark that LayOut sets back to INT32_MAX; together with each paragraph's pfLaidOut flag
 * it tells whether work is due. Page sections and first pages are kept from the last layout.
 */
#include "tests/support/FixedLayout.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/StandIns.h"
#include "layout/Boxes.h"
#include "platform/rtl/Bytes.h"

namespace {

// The height of a line of 12-point text, and the width of one character of it, in units of
// half-points: what one character cell of the fixed metrics holds.
constexpr int32_t kLineTwipsPerHalfPoint = 10;
// A reference line is 24 x 10 = 240 twips high. With CharsPerLine 10 a line's capacity is 240,
// which ten characters of size 24 or twenty of size 12 fill.
constexpr int32_t kReferenceSize = 24;

// The pages lines are placed on: made on first use and kept for the whole process, so that a
// line never refers to a page that is gone.
TPage* FixedPage(int32_t index) {
  static auto* pages = new std::vector<std::unique_ptr<TPage>>();
  while (static_cast<int32_t>(pages->size()) <= index) {
    pages->push_back(std::make_unique<TPage>());
    pages->back()->PageIndex = static_cast<int32_t>(pages->size()) - 1;
  }
  return (*pages)[static_cast<size_t>(index)].get();
}

}  // namespace

// Walks the paragraph's bytes: a non-zero 16-bit unit is a character, a zero one starts an inline
// code of kInlineCodeSize bytes with its kind at byte 2 and its value at byte 3. Codes that stand
// for objects take a position like a character, while format codes take none.
void TFixedLayout::BreakLines(TDoc& doc, TPar& par, int32_t) {
  par.ClearLines(0, 0);
  if (!par.Lines) par.Lines = AcquireList();
  const int32_t capacity = std::max(1, CharsPerLine) * kReferenceSize;
  int32_t size = DefaultCharFormat.Size;
  int32_t pos = 0, lineStart = 0, used = 0, tallest = 0;
  auto endLine = [&](int32_t end) {
    TLine* line = NewLine(par);
    line->PosStart = lineStart;
    line->PosCount = end - lineStart;
    // In an empty paragraph nothing was placed and tallest is 0, so the current size gives the
    // line its height.
    line->Height = std::max(tallest, size) * kLineTwipsPerHalfPoint;
    line->Box = nullptr;
    par.Lines->Add(reinterpret_cast<TListItem>(line));
    lineStart = end;
    used = 0;
    tallest = 0;
  };
  auto place = [&](bool breaksLine) {
    int32_t w = std::max(1, size);
    // The test of used lets a character wider than the whole line stand on a line of its own
    // instead of leaving an empty line before it.
    if (used > 0 && used + w > capacity) endLine(pos);
    used += w;
    tallest = std::max(tallest, w);
    ++pos;
    if (breaksLine) endLine(pos);
  };
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + 2 <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      place(false);
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > t.Size) break;
    uint8_t kind = t.Data[b + 2];
    int32_t value = GetLE32s(t.Data + b + 3);
    // A size code applies to what follows it; an undefined value keeps the size in force.
    if (kind == caSize && value != kUndefined32) size = value;
    if (IsObjectCodeKind(kind)) {
      bool breaks = kind == icSpecialChar && (value == scLineBreak || value == scPageBreak || value == scColumnBreak);
      // A break in the paragraph's last position leaves its line to the call after the loop.
      place(breaks && pos + 1 < par.Length);
    }
    b += kInlineCodeSize;
  }
  // Closes the last, partly filled line, and gives a paragraph without content its one empty line.
  if (pos > lineStart || par.LineCount() == 0) endLine(pos);
  par.Flags |= pfLaidOut;
}

// Answers from the last layout's pages: a paragraph that began on page 3 gives 2, one on page 0
// gives 0, and one with no page, or unknown to that layout, gives -1. A paragraph number out of
// range marks nothing.
int32_t TFixedLayout::Invalidate(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return -1;
  firstInvalid_ = std::min(firstInvalid_, par);
  // From the page before the paragraph's.
  const int32_t page = par < static_cast<int32_t>(firstPages_.size()) ? firstPages_[static_cast<size_t>(par)] : -1;
  return page > 0 ? page - 1 : page;
}

// A paragraph whose flag was cleared without a call of Invalidate is found too, if it comes before
// the mark. INT32_MAX means that nothing is invalid.
int32_t TFixedLayout::FirstInvalidPar(const TDoc& doc) const {
  int32_t first = firstInvalid_;
  for (int32_t i = 0; i < std::min(first, doc.ParCount()); ++i)
    if (!(doc.Par(i)->Flags & pfLaidOut)) return i;
  return first;
}

void TFixedLayout::LayOut(TDoc& doc) {
  if (FirstInvalidPar(doc) == INT32_MAX && !pageSections_.empty()) return;
  pageSections_.clear();
  firstPages_.assign(static_cast<size_t>(doc.ParCount()), -1);
  const int32_t capacity = std::max(1, LinesPerPage) * kReferenceSize * kLineTwipsPerHalfPoint;
  const int32_t body = std::min(doc.StoryCounts[0], doc.ParCount());
  int32_t page = 0, used = 0;
  bool newPage = false;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    if (!(par.Flags & pfLaidOut)) BreakLines(doc, par, 0);
    if (p >= body) continue;  // notes, headers and footers stay off the pages here
    if (pageSections_.empty()) pageSections_.push_back(doc.GetParSection(p));
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      TLine* line = par.GetLine(i);
      // A line higher than the page still gets placed, since a page with nothing on it accepts it.
      // A pending break takes effect when another line comes, so a page break at the end of the
      // body adds no empty page.
      if (newPage || (used > 0 && used + line->Height > capacity)) {
        ++page;
        used = 0;
        newPage = false;
        pageSections_.push_back(doc.GetParSection(p));
      }
      line->Box = FixedPage(page);
      if (i == 0) firstPages_[static_cast<size_t>(p)] = page;
      used += line->Height;
      if (line->PosCount > 0 && par.CharAt(line->PosStart + line->PosCount - 1) == scPageBreak) newPage = true;
    }
    if (TSection* ended = par.GetEndObject(); ended && ended->BreakKind != 0) newPage = true;
  }
  // A body without lines still counts as one page, and SectionOfPage needs an entry to clamp to.
  if (pageSections_.empty()) pageSections_.push_back(doc.Sections->Get<TSection>(0));
  firstInvalid_ = INT32_MAX;
}

// The call is counted even when LayOut finds nothing to do; firstPage is recorded but does not
// limit the layout.
void TFixedLayout::Paginate(TDoc& doc, int32_t firstPage, int32_t) {
  ++PaginateCalls;
  LastPaginateFrom = firstPage;
  LayOut(doc);
}

void TFixedLayout::FormatAllPages(TDoc& doc) { LayOut(doc); }

int32_t TFixedLayout::PageCount(const TDoc&) const { return std::max<int32_t>(1, static_cast<int32_t>(pageSections_.size())); }

int32_t TFixedLayout::PageOfPos(TDoc& doc, const TTextPos& pos) {
  LayOut(doc);
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return 0;
  TPar& par = *doc.Par(pos.Par);
  int32_t page = 0;
  // The last line starting at or before the offset decides the page. Lines outside the body have
  // no box, so their positions answer page 0.
  for (int32_t i = 0; i < par.LineCount() && par.GetLine(i)->PosStart <= pos.Offset; ++i)
    if (TBox* box = par.GetLine(i)->Box) page = box->Page->PageIndex;
  return std::max(0, page);
}

TSection* TFixedLayout::SectionOfPage(TDoc& doc, int32_t page) {
  LayOut(doc);
  return pageSections_[static_cast<size_t>(std::clamp<int32_t>(page, 0, static_cast<int32_t>(pageSections_.size()) - 1))];
}

int32_t TFixedLayout::LabelWidth(TDoc&, TPar&, int32_t positions) { return std::max(0, positions) * LabelCharWidth; }

TFixedLayout& UseFixedLayout(TDoc& doc, int32_t charsPerLine, int32_t linesPerPage) {
  auto layout = std::make_unique<TFixedLayout>(charsPerLine, linesPerPage);
  // Taken before the move, which hands over the pointer and leaves the object in place.
  TFixedLayout& ref = *layout;
  doc.SetLayout(std::move(layout));
  return ref;
}

// Rows are matched by address, so an entry serves just the row object it was made for. Without a
// match out stays untouched.
bool TFixedLayout::MeasureTableRow(TDoc&, const TTableRow& row, bool, TRowMeasure& out) {
  for (const auto& [r, m] : RowMeasures)
    if (r == &row) {
      out = m;
      return true;
    }
  return false;
}
