// Pagination: pages are filled one after another from the last line already placed. A page gets
// its header and footer, then one body area per section that starts on it, each divided into
// columns; the body story is poured into the columns by box layout and the notes of each column
// go into its note areas. Every attempt is bracketed by a page snapshot, so a failed one is
// undone by restoring it; columns of a section that ends on the page with a continuous break are
// balanced by bisection over the body's height.
#include "layout/Paginate.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"

namespace {

constexpr int32_t kNoLimit = 0x7FFFFFFF;
// After an edit, pages past those asked for that are built while looking for one that starts
// where its old page started.
constexpr int32_t kKeepSearch = 8;
// The view flag of the settings that hides the white space between pages.
constexpr uint32_t kViewWhiteSpaceHidden = 0x8;
// A draft view's page is one strip of text this high (four times as high without shapes).
constexpr int32_t kDraftStrip = 31680;
constexpr int32_t kDraftMargin = 360;
// FillPage and FillPageBody: the section ended on the page, the page is full, shapes moved.
enum TFillResult : uint8_t { frSectionEnded = 0, frPageFull = 1, frShapesMoved = 2 };

// The document being paginated: a page request made while its pages are built (by a field
// update of a header, say) answers from the pages that exist instead of paginating again.
TDoc* paginating = nullptr;

bool NotesPending(const TPage& page) {
  return !IsFragmentEmpty(page.PendingNotes1) || !IsFragmentEmpty(page.PendingNotes2);
}

// The last line of a subtree, passing over the slots of lines an edit dropped.
TLine* LastLineIn(TBox& box) {
  if (box.Lines)
    for (int32_t i = box.Lines->Count - 1; i >= 0; --i)
      if (TLine* line = box.Lines->Get<TLine>(i)) return line;
  for (int32_t i = box.ChildCount() - 1; i >= 0; --i)
    if (TLine* line = LastLineIn(*box.Child(i))) return line;
  return nullptr;
}

bool HasAnyLine(TBox& box) { return LastLineIn(box) != nullptr; }

// The page holds a line of the body or of the notes (its header and footer do not count).
bool PlacesStoryText(TPage& page) {
  for (int32_t i = 0; i < page.ChildCount(); ++i)
    if ((page.Child(i)->Flags & bfBody) && HasAnyLine(*page.Child(i))) return true;
  return false;
}

// Where the last placed line of the body ends ({-1, -1} before any).
TTextPos EndOfCursor(const TPlacedCursor& c) {
  return c.Empty() ? TTextPos{-1, -1} : TTextPos{c.Par, c.Line->PosStart + c.Line->PosCount};
}

// The last paragraph folded under a collapsed heading (-1 when the heading is not collapsed).
int32_t FoldEnd(TDoc& doc, int32_t heading) {
  int32_t first, last;
  if (heading < 0 || !doc.FindFold(heading + 1, first, last) || first != heading + 1) return -1;
  return std::min(last, doc.GetStoryLastPar(0));
}

TPage* LastPage(TDoc& doc) { return doc.Pages && doc.Pages->Count > 0 ? doc.Pages->Get<TPage>(doc.Pages->Count - 1) : nullptr; }

// The body's last paragraph, 0 for a body that holds none (a damaged file may be read so): a
// paragraph to take the page setup from, never one to place.
int32_t LastBodyParOrZero(TDoc& doc) { return std::max(0, doc.GetStoryLastPar(0)); }

TTextPos StoryEnd(TDoc& doc) {
  const int32_t last = doc.GetStoryLastPar(0);
  return last < 0 ? TTextPos{0, 0} : TTextPos{last, doc.ParLength(last)};
}

TTextPos StartAfter(TDoc& doc, const TPlacedCursor& c);

// The body's last paragraph is placed to its end.
bool LastBodyParPlaced(TDoc& doc) {
  const int32_t last = doc.GetStoryLastPar(0);
  if (last < 0) return true;
  const TPar& par = *doc.Par(last);
  if (par.LineCount() > 0) {
    const TLine* line = par.GetLine(par.LineCount() - 1);
    if (IsLinePlaced(doc, line) && line->PosStart + line->PosCount >= par.Length) return true;
  }
  // A paragraph hidden in a fold is never placed: the fold's heading stands for it; nor are the
  // cells of a table's end that no row end closes.
  const TPlacedCursor c = FindLastPlacedLine(doc);
  if (c.Empty()) return false;
  if (c.Par >= last && c.EndsPar()) return true;
  return doc.IsTablePar(c.Par) && StartAfter(doc, c).Par > last;
}

// Left and right page margins of a section on a page (swapped on the backs of mirrored pages).
void PageMargins(const TSection& section, const TPage& page, int32_t& left, int32_t& right) {
  left = section.Page.MarginLeft;
  right = section.Page.MarginRight;
  if (section.Page.MirrorMargins && (page.PageIndex & 1)) std::swap(left, right);
}

TBox* LastBodyArea(TPage& page) {
  for (int32_t i = page.ChildCount() - 1; i >= 0; --i)
    if (page.Child(i)->Flags & bfBody) return page.Child(i);
  return nullptr;
}

TBox* ColumnArea(TBox& column, uint8_t area) {
  for (int32_t i = column.ChildCount() - 1; i >= 0; --i)
    if (column.Child(i)->Area == area) return column.Child(i);
  return nullptr;
}

int32_t ChildHeights(const TBox& box) {
  int32_t sum = 0;
  for (int32_t i = 0; i < box.ChildCount(); ++i) sum += box.Child(i)->Bounds.Height();
  return sum;
}

bool EndnotesAtSectionEnds(TDoc& doc) {
  const TSection& first = *doc.Sections->Get<TSection>(0);
  return first.EndnoteOptions.Location == 2 && !first.Page.EndnotesAtDocEnd;
}

// ----- Headers and footers -----------------------------------------------------------------------

// Lays a header or footer slot's story into a new area box of the page, for this page's fields.
void PlaceHeaderFooter(TDoc& doc, TPage& page, TSection& section, int slot) {
  const bool header = IsHeaderSlot(slot);
  // A section without a story of its own in the slot shows the nearest earlier one's.
  TSection* from = &section;
  while (!from->HeaderFooter[slot] && from->FirstPar > 0) {
    TSection* before = doc.GetPageSetupSection(from->FirstPar - 1);
    if (before == from) break;
    from = before;
  }
  TField* container = from->HeaderFooter[slot];
  TTextRange range;
  if (!container || !doc.CopyFieldRange(container, range)) return;
  {
    // Page fields change the story's text; that is no edit of the document's layout.
    TFlagScope quiet(doc, dsNoInvalidate, true);
    doc.UpdateHeaderFooterFields(page.PageIndex, range);
  }
  const TPageParams& pp = section.Page;
  TBox* box = NewBox(&page, bkBox);
  box->Area = 3;
  box->Flags = bfFlow | (header ? 0u : uint32_t{bfFromBottom});
  PageMargins(section, page, box->Insets.left, box->Insets.right);
  box->Bounds.left = 0;
  box->Bounds.right = page.Bounds.Width();
  box->MaxHeight = std::max(1, (pp.Height - pp.HeaderDistance - pp.FooterDistance) / 3);
  const int32_t top = header ? pp.HeaderDistance : pp.Height - pp.MarginBottom;
  box->Bounds.top = box->Bounds.bottom = top;
  page.Add(box);
  TTextRange rest = range;
  if (doc.HasVisibleShapes()) {
    // The story's own shapes are placed with the page's others set aside; while placing them
    // moves them, it is laid out again around them.
    EnsureList(page.Shapes);
    TList* placed = CloneList(*page.Shapes);
    page.Shapes->Clear();
    page.SaveLayoutState();
    for (int32_t guard = 0; (box->LayoutRange(rest) & lrShapesMoved) && guard < 64; ++guard) {
      page.Flags |= bfKeepShapes;
      page.RestoreLayoutState();
      page.Flags &= ~bfKeepShapes;
      rest = range;
    }
    page.DropLastLayoutState();
    page.FixShapeRects();
    for (int32_t i = 0; i < placed->Count; ++i) page.Shapes->Add(placed->Get<TShape>(i));
    ReleaseList(placed);
  } else {
    box->LayoutRange(rest);
  }
  if (header) {
    box->Bounds.bottom = std::max(box->Bounds.bottom, pp.MarginTop);
    box->AlignChildrenTop();
    page.HeaderPar = range.Start.Pos.Par;
    page.HeaderStoryFirst = doc.GetStoryFirstPar(3);
    page.HeaderBox = box;
    page.Insets.top = pp.HeaderDistance;
  } else {
    const int32_t limit = pp.Height - pp.FooterDistance;
    box->Bounds.bottom = std::max(box->Bounds.bottom, limit);
    box->AlignChildrenBottom(true);
    if (box->Bounds.bottom > limit) {
      // A footer taller than its room moves up, with the shapes placed on the page.
      const int32_t up = box->Bounds.bottom - limit;
      box->Bounds.top -= up;
      box->Bounds.bottom -= up;
      if (page.Shapes)
        for (int32_t i = 0; i < page.Shapes->Count; ++i) page.Shapes->Get<TShape>(i)->ShiftVertically(-up);
    }
    page.FooterPar = range.Start.Pos.Par;
    page.HeaderStoryFirst = doc.GetStoryFirstPar(3);
    page.FooterBox = box;
    page.Insets.bottom = pp.FooterDistance;
  }
  box->MaxHeight = box->Bounds.Height();
  page.FixShapeRects();
  // The story's lines belong to one box at a time: painting lays it out again for each page.
  box->ReleaseChildren();
}

void PlaceHeadersFooters(TDoc& doc, TPage& page) {
  TSection& section = *page.Section;
  // A section's first page is the one that shows its first paragraph.
  const TPar& first = *doc.Par(std::clamp(section.FirstPar, 0, doc.ParCount() - 1));
  const bool firstPlaced = first.LineCount() > 0 && IsLinePlaced(doc, first.GetLine(0));
  int headerSlot = hfOddHeader, footerSlot = hfOddFooter;
  if (section.Page.TitlePage && !firstPlaced) {
    headerSlot = hfFirstHeader;
    footerSlot = hfFirstFooter;
  } else if (section.Page.FacingPages && (page.PageIndex + 1) % 2 == 0) {
    headerSlot = hfEvenHeader;
    footerSlot = hfEvenFooter;
  }
  page.HeaderSlot = static_cast<int8_t>(headerSlot);
  page.FooterSlot = static_cast<int8_t>(footerSlot);
  PlaceHeaderFooter(doc, page, section, headerSlot);
  PlaceHeaderFooter(doc, page, section, footerSlot);
  if (page.Shapes && page.Shapes->Count > 0) {
    page.FixShapeRects();
    const int32_t n = page.Shapes->Count;
    auto** items = reinterpret_cast<TShape**>(page.Shapes->Items);
    std::stable_sort(items, items + n, [](const TShape* a, const TShape* b) { return a->Current.top < b->Current.top; });
    page.ShapeRectsCopy = std::make_unique<TMemory>();
    for (int32_t i = 0; i < n; ++i) {
      const TRect& r = page.Shapes->Get<TShape>(i)->Current;
      page.ShapeRectsCopy->Append(&r, sizeof r);
    }
  }
}

// ----- The body --------------------------------------------------------------------------------

// A column box of the body area: column k of count (0xFF for a single flow).
TBox* AddColumn(TDoc& doc, TPage& page, TBox& body, const TSection& section, int32_t k, int32_t count) {
  TBox* column = NewBox(&body, bkBox);
  column->Flags = bfColumn;
  const bool pageView = doc.ViewKind == 0;
  column->ColumnIndex = count > 1 && pageView ? static_cast<uint8_t>(k) : 0xFF;
  int32_t marginLeft = kDraftMargin, marginRight = kDraftMargin;
  if (pageView) PageMargins(section, page, marginLeft, marginRight);
  if (count <= 1 || !pageView) {
    column->Bounds = {0, 0, body.Bounds.Width(), 0};
    column->Insets.left = marginLeft;
    column->Insets.right = marginRight;
  } else {
    TColumnGeometry g;
    section.GetColumnGeometry(k, g);
    int32_t left = 0, right = marginLeft + g.ZoneRight;
    column->Insets.left = marginLeft;
    if (k > 0) {
      TColumnGeometry before;
      section.GetColumnGeometry(k - 1, before);
      left = body.Child(k - 1)->Bounds.right;
      right = left + (g.ZoneRight - g.ZoneLeft);
      column->Insets.left = before.Spacing / 2;
    }
    column->Insets.right = g.Spacing / 2;
    if (k == count - 1) {
      right += marginRight;
      column->Insets.right = marginRight;
    }
    column->Bounds = {left, 0, right, 0};
  }
  body.Add(column);
  return column;
}

struct TBodyFill {
  TDoc& Doc;
  TPage& Page;
  TSection* Section = nullptr;  // the section the body area shows
};

// Where the body continues after the cursor: the paragraph after a line that ends its own, else
// the rest of the line's paragraph. A table whose rows are laid out as a table starts again at
// its first paragraph while rows are missing, and is passed over once they are all placed.
TTextPos StartAfter(TDoc& doc, const TPlacedCursor& c) {
  if (c.Empty()) return TTextPos{0, 0};
  if (doc.IsTablePar(c.Par) && c.Line->Box && c.Line->Box->FindCellBox()) {
    TTextRange table;
    doc.GetTableRange(c.Par, table);
    // Cells after the table's last row end belong to no row (a damaged file) and are never placed.
    int32_t lastRow = table.End.Pos.Par;
    while (lastRow >= table.Start.Pos.Par && !doc.EndsRow(lastRow)) --lastRow;
    bool complete = true;
    // From the end: while the table goes on, its last cells are not placed yet, and each page
    // does not walk the whole table.
    for (int32_t p = lastRow; p >= table.Start.Pos.Par && complete; --p) {
      if (!doc.EndsCell(p)) continue;
      const TPar& par = *doc.Par(p);
      complete = par.LineCount() > 0 && IsLinePlaced(doc, par.GetLine(par.LineCount() - 1));
    }
    return complete ? TTextPos{table.End.Pos.Par + 1, 0} : TTextPos{table.Start.Pos.Par, 0};
  }
  if (c.EndsPar()) return TTextPos{c.Par + 1, 0};
  return TTextPos{c.Par, c.Line->PosStart + c.Line->PosCount};
}

// The first line slot of a subtree: false when it holds none; line is nil when an edit dropped
// the line of that slot.
bool FirstLineSlot(TBox& box, TLine*& line) {
  if (box.Lines && box.Lines->Count > 0) {
    line = box.Lines->Get<TLine>(0);
    return true;
  }
  for (int32_t i = 0; i < box.ChildCount(); ++i)
    if (FirstLineSlot(*box.Child(i), line)) return true;
  return false;
}

// The first line of the body story on a page: the first slot of its first column's text area
// (nil when that slot was dropped by an edit or the page has no body line).
TLine* FirstBodyLine(TPage& page) {
  for (int32_t b = 0; b < page.ChildCount(); ++b) {
    TBox& body = *page.Child(b);
    if (!(body.Flags & bfBody) || body.ChildCount() == 0) continue;
    TBox& column = *body.Child(0);
    for (int32_t a = 0; a < column.ChildCount(); ++a) {
      TBox& area = *column.Child(a);
      TLine* line = nullptr;
      if (area.Area == 0 && FirstLineSlot(area, line)) return line;
    }
    return nullptr;
  }
  return nullptr;
}

// A line slot of the subtree lost its line, or its line now stands on another page: an edit
// changed what the page shows.
bool HasDroppedLine(TBox& box) {
  if (box.Lines)
    for (int32_t i = 0; i < box.Lines->Count; ++i)
      if (const TLine* line = box.Lines->Get<TLine>(i); !line || line->Box != &box) return true;
  for (int32_t i = 0; i < box.ChildCount(); ++i)
    if (HasDroppedLine(*box.Child(i))) return true;
  return false;
}

// Every body paragraph from the page's first line to the next page's first one still has all its
// lines placed: no paragraph was inserted there (or emptied) since the page was built. Pages with
// tables are not told apart this way and count as changed.
bool BodyParsIntact(TDoc& doc, const TLine& first, TPage* following) {
  int32_t last = doc.GetStoryLastPar(0);
  if (following) {
    const TLine* next = FirstBodyLine(*following);
    if (!next) return false;
    last = next->Par->GetIndex() - (next->PosStart > 0 ? 0 : 1);
  }
  for (int32_t p = first.Par->GetIndex(); p <= last; ++p) {
    if (doc.IsTablePar(p)) return false;
    if (doc.IsParHidden(p)) continue;
    const TPar& par = *doc.Par(p);
    if (par.LineCount() == 0) return false;
    for (int32_t i = 0; i < par.LineCount(); ++i)
      if (!par.GetLine(i) || !par.GetLine(i)->Box) return false;
  }
  return true;
}

bool SameNotes(const TCompoundFragment* a, const TCompoundFragment* b) {
  if (IsFragmentEmpty(a) || IsFragmentEmpty(b)) return IsFragmentEmpty(a) && IsFragmentEmpty(b);
  return SameFragments(*a, *b);
}

// Pages from an edit on can stand as they were when nothing but body and note text changed and
// no page depends on the pages before it beyond where it starts (no floating shapes, no line
// numbers, no header or footer being edited, the same sections).
bool LaterPagesCanStand(TDoc& doc) {
  if (!doc.LaterPagesKeepable || doc.FirstStalePage == kNoLimit || doc.ActiveHeaderFooter || doc.HasVisibleShapes() ||
      !doc.Sections || doc.Sections->Count != doc.PagedSectionCount)
    return false;
  for (int32_t i = 0; i < doc.Sections->Count; ++i)
    if (doc.Sections->Get<TSection>(i)->Page.LineNumberInterval > 0) return false;
  return true;
}

// How an old page ended, kept when it is released to be built again: the note numbers running on
// and the notes carried over to the page after it.
struct TPageEnd {
  int32_t FootnoteNumber = 0, EndnoteNumber = 0;
  TCompoundFragment* Notes1 = nullptr;
  TCompoundFragment* Notes2 = nullptr;
  TPageEnd() = default;
  TPageEnd(const TPageEnd&) = delete;
  TPageEnd& operator=(const TPageEnd&) = delete;
  ~TPageEnd() { Clear(); }
  void Clear() {
    if (Notes1) ReleaseFragment(Notes1);
    if (Notes2) ReleaseFragment(Notes2);
    Notes1 = Notes2 = nullptr;
  }
  void Take(const TPage& page) {
    Clear();
    FootnoteNumber = page.FootnoteNumber;
    EndnoteNumber = page.EndnoteNumber;
    if (page.PendingNotes1) Notes1 = CloneFragment(*page.PendingNotes1);
    if (page.PendingNotes2) Notes2 = CloneFragment(*page.PendingNotes2);
  }
};

// The old page that follows the last new one starts where the next new page would (at the same
// line, shown first in its body, of the same section, so with the same page setup, with the notes
// carried over and the note numbers running on that the old page before it ended with) and holds
// every line it held, with no body paragraph inserted up to the page after it.
bool StartsAfterLastPage(TDoc& doc, const TPageEnd& replaced, TPage& old, TPage* following) {
  TPage* last = LastPage(doc);
  if (!last || last->FootnoteNumber != replaced.FootnoteNumber || last->EndnoteNumber != replaced.EndnoteNumber)
    return false;
  TLine* first = FirstBodyLine(old);
  if (!first || HasDroppedLine(old) || first->Box->Page != &old || first->Box->FindCellBox()) return false;
  const TPlacedCursor cursor = FindLastPlacedLine(doc);
  if (cursor.Empty() || cursor.Line->Box->Page != last) return false;
  const TTextPos start = StartAfter(doc, cursor);
  const int32_t par = first->Par->GetIndex();
  if (par != start.Par || first->PosStart != start.Offset || old.Section != doc.GetParSection(par) ||
      !BodyParsIntact(doc, *first, following))
    return false;
  return SameNotes(last->PendingNotes1, replaced.Notes1) && SameNotes(last->PendingNotes2, replaced.Notes2);
}

uint8_t FillPageBody(TDoc& doc, TPage& page, int32_t limit, TSection*& filled) {
  const bool pageView = doc.ViewKind == 0;
  // The body area, below an earlier section's on the page or the header.
  TBox* body = NewBox(&page, bkBox);
  body->Flags = bfBody;
  int32_t top = page.Insets.top;
  if (TBox* before = LastBodyArea(page))
    top = before->Bounds.bottom;
  else if (page.HeaderBox)
    top = page.HeaderBox->Bounds.bottom;
  body->Bounds = {0, top, page.Bounds.Width(), top};
  body->MaxHeight = limit;
  body->ColumnLineHeight = 0;
  if (page.ChildCount() > 0 && page.Child(page.ChildCount() - 1) == page.FooterBox && page.FooterBox)
    page.Insert(page.ChildCount() - 1, reinterpret_cast<TListItem>(body));
  else
    page.Add(body);

  TPlacedCursor cursor = FindLastPlacedLine(doc);
  TSection* startBreak = !cursor.Empty() && cursor.EndsPar() ? doc.Par(cursor.Par)->GetEndObject() : nullptr;
  const bool pendingAtStart = NotesPending(page);
  const int32_t lastBodyPar = LastBodyParOrZero(doc);
  bool pageBreak = false, sectionEnd = false, shapesMoved = false;
  int32_t count = 1;
  TSection* section = nullptr;
  for (int32_t k = 0; k < count; ++k) {
    if (k == 0) {
      int32_t p = cursor.Empty() ? 0 : (startBreak && !pendingAtStart ? cursor.Par + 1 : cursor.Par);
      section = doc.GetParSection(std::clamp(p, 0, lastBodyPar));
      page.Section = section;
      count = pageView ? std::clamp(section->Columns.Count, 1, kMaxColumns) : 1;
      const TNoteOptions& fo = section->FootnoteOptions;
      const TNoteOptions& eo = section->EndnoteOptions;
      TPage* holder = cursor.Empty() || !cursor.Line->Box ? nullptr : cursor.Line->Box->Page;
      if (!holder) {
        page.FootnoteNumber = fo.StartAt;
        page.EndnoteNumber = eo.StartAt;
      } else {
        page.FootnoteNumber = holder->FootnoteNumber;
        page.EndnoteNumber = holder->EndnoteNumber;
        if (pageView && ((fo.Restart == 1 && startBreak) || (fo.Restart == 2 && holder != &page)))
          page.FootnoteNumber = fo.StartAt;
        if (pageView && eo.Restart == 1 && startBreak) page.EndnoteNumber = eo.StartAt;
      }
    }
    TBox* column = AddColumn(doc, page, *body, *section, k, count);
    const bool bodyText = !startBreak || !pendingAtStart;
    // Notes carried over come first.
    LayoutNotes(*column, 1);
    if (IsFragmentEmpty(page.PendingNotes1) && (!pageView || startBreak || LastBodyParPlaced(doc)))
      LayoutNotes(*column, 2);
    if (pageView && !NotesPending(page)) {
      // An even- or odd-page break leaves a page of the wrong parity blank.
      const bool wrongParity = k == 0 && startBreak &&
                               ((startBreak->BreakKind == 2 && page.PageIndex % 2 == 0) ||
                                (startBreak->BreakKind == 3 && page.PageIndex % 2 == 1));
      if (wrongParity || pageBreak || sectionEnd) break;
    }
    if (!bodyText) continue;
    uint8_t r = 0;
    const bool laidOutNow = !LastBodyParPlaced(doc);
    if (!laidOutNow) {
      r = lrRangeDone;
    } else {
      const TPlacedCursor at = k == 0 ? cursor : FindLastPlacedLine(doc);
      TTextRange range{};
      range.Start.Pos = StartAfter(doc, at);
      range.End.Pos = doc.LayoutEnd;
      page.SaveLayoutState();
      r = column->GetAreaBox(0)->LayoutRange(range);
      if (r & lrShapesMoved) {
        page.DropLastLayoutState();
        shapesMoved = true;
        break;
      }
      if (r & lrOverflow) page.RestoreLayoutState();
      page.DropLastLayoutState();
    }
    if (r & lrPageBreak) {
      pageBreak = true;
      if (!NotesPending(page)) break;
    }
    if (r & lrSectionEnd) {
      sectionEnd = true;
      if (pageView && EndnotesAtSectionEnds(doc)) {
        CollectSectionEndnotes(page, *section);
        LayoutNotes(*column, 2);
      }
      if (!NotesPending(page)) break;
    }
    if ((r & lrRangeDone) && laidOutNow && doc.LayoutEnd == StoryEnd(doc)) {
      // The body is done: the notes that wait for its end follow it.
      if (doc.StoryCounts[1] > 0 && !pageView) CollectStoryRanges(page, 1);
      if (doc.StoryCounts[2] > 0) {
        if (!pageView || !EndnotesAtSectionEnds(doc)) {
          CollectStoryRanges(page, 2);
          if (pageView) LayoutNotes(*column, 2);
        } else {
          CollectSectionEndnotes(page, *section);
          LayoutNotes(*column, 2);
        }
      }
    }
    if (r & lrOverflow) break;
    if ((r & lrRangeDone) && !NotesPending(page)) break;
  }
  filled = section;
  if (shapesMoved) return frShapesMoved;
  // Room for the descenders of the last line of each column's last lines box.
  for (int32_t k = 0; k < body->ChildCount(); ++k) {
    TBox* column = body->Child(k);
    if (column->ChildCount() == 0) continue;
    TBox* area = column->Child(column->ChildCount() - 1);
    if (area->Area == kNoArea || area->ChildCount() == 0) continue;
    TBox* lines = area->Child(area->ChildCount() - 1);
    if (!(lines->Flags & bfText)) continue;
    if (const TLine* last = LastLineIn(*lines)) {
      int32_t granted = 0;
      area->GrowChild(lines, last->Height / 6, true, granted);
      column->LayoutWord = static_cast<int16_t>(std::clamp(granted, 0, 0x7FFF));
    }
  }
  // The section ended on the page: a continuous break lets the next section follow below.
  TSection* ended = sectionEnd ? doc.GetParSection(std::max(0, FindLastPlacedLine(doc).Par))
                               : (startBreak && pendingAtStart ? startBreak : nullptr);
  uint8_t result = frPageFull;
  if (ended && ended->BreakKind == 0 && !NotesPending(page) && HasAnyLine(*body)) {
    const TPar& last = *doc.Par(std::clamp(ended->LastPar, 0, lastBodyPar));
    const TLine* line = last.LineCount() > 0 ? last.GetLine(last.LineCount() - 1) : nullptr;
    if (!line || !(line->Flags & lfBreakBeforeMark)) result = frSectionEnded;
  }
  if (result == frSectionEnded) {
    // Footnotes at the foot of the page belong below the whole section: it is not balanced.
    const bool notesBelow = doc.StoryCounts[1] > 0 && section->FootnoteOptions.Location == 1 &&
                            HasSectionFootnoteOnPage(page, *ended);
    doc.UpdateSectionRanges();
    if (notesBelow || ended->LastPar >= doc.LayoutEnd.Par) result = frPageFull;
  }
  return result;
}

// Puts the note areas of a column after its body and stacks its children.
void ArrangeColumn(TDoc& doc, TBox& column, const TSection& section) {
  TBox* footnotes = ColumnArea(column, 1);
  TBox* endnotes = ColumnArea(column, 2);
  const bool atBottom = section.FootnoteOptions.Location == 1;
  auto toEnd = [&](TBox* area) {
    if (!area) return;
    column.Remove(area);
    column.Add(area);
  };
  bool fromBottom = false;
  if (doc.ViewKind == 0) {
    if (atBottom) {
      toEnd(endnotes);
      toEnd(footnotes);
      if (footnotes) {
        if (column.ChildCount() >= 2) {
          // The box above the footnotes takes the room between, so that they sit at the foot.
          const int32_t room = column.Bounds.Height() - column.Insets.top - column.Insets.bottom - ChildHeights(column);
          int32_t granted = 0;
          if (room > 0) column.GrowChild(column.Child(column.ChildCount() - 2), room, true, granted);
        } else {
          fromBottom = true;
        }
      }
    } else {
      toEnd(footnotes);
      toEnd(endnotes);
    }
  }
  if (fromBottom)
    column.AlignChildrenBottom(false);
  else
    column.AlignChildrenTop();
  for (int32_t i = 0; i < column.ChildCount(); ++i) column.Child(i)->AlignChildrenTop();
}

// One attempt to fill the page with the section that continues on it.
uint8_t FillPage(TDoc& doc, TPage& page) {
  const bool pageView = doc.ViewKind == 0;
  page.SaveLayoutState();
  TSection* section = nullptr;
  uint8_t r = FillPageBody(doc, page, kNoLimit, section);
  TBox* body = LastBodyArea(page);
  if (r == frSectionEnded && pageView && section && section->Columns.Count > 1 && body) {
    // The section's columns are balanced: the least body height at which the section still ends
    // on the page.
    int32_t hi = body->Bounds.Height(), lo = 1;
    page.RestoreLayoutState();
    doc.Balancing = 1;
    while (hi > lo) {
      const int32_t mid = (hi + lo) / 2;
      if (mid < 1 || mid == hi) break;
      TSection* tried = nullptr;
      if (FillPageBody(doc, page, mid, tried) == frSectionEnded)
        hi = mid;
      else
        lo = mid + 1;
      page.RestoreLayoutState();
    }
    doc.Balancing = 0;
    r = FillPageBody(doc, page, hi, section);
    body = LastBodyArea(page);
  }
  if (r == frShapesMoved) {
    page.DropLastLayoutState();
    return r;
  }
  if (!body || !HasAnyLine(*body)) {
    page.RestoreLayoutState();
    page.DropLastLayoutState();
    return r;
  }
  const int32_t inner = page.Bounds.Height() - page.Insets.top - page.Insets.bottom;
  if (r != frSectionEnded && pageView) {
    // A full page's body reaches the page's foot; with white space hidden (outside print
    // preview) only once the document is laid out.
    const bool hidden = (ViewOptions.Flags & kViewWhiteSpaceHidden) != 0;
    const int32_t room = inner - ChildHeights(page);
    int32_t granted = 0;
    if (room > 0 && (!hidden || doc.IsLayoutComplete())) page.GrowChild(body, room, true, granted);
  }
  body->MaxHeight = body->Bounds.Height();
  for (int32_t k = 0; k < body->ChildCount(); ++k) {
    TBox* column = body->Child(k);
    int32_t granted = 0;
    const int32_t grow = body->Bounds.Height() - column->Bounds.Height();
    if (grow > 0) body->GrowChild(column, grow, true, granted);
    if (section) ArrangeColumn(doc, *column, *section);
  }
  body->MaxHeight = kNoLimit;
  if (body->ChildCount() > 1 && section && section->Columns.LineBetween) {
    int32_t height = 0;
    for (int32_t k = 0; k < body->ChildCount(); ++k) {
      const TBox* column = body->Child(k);
      if (column->ChildCount() > 0)
        height = std::max(height, column->Child(column->ChildCount() - 1)->Bounds.bottom - column->LayoutWord);
    }
    body->ColumnLineHeight = static_cast<int16_t>(std::clamp(height, 0, 0x7FFF));
  }
  page.DropLastLayoutState();
  return r;
}

bool AnchorPlaced(TDoc& doc, const TShape& shape) {
  int32_t par = 0, offset = 0;
  if (!shape.AnchorPos(par, offset) || par < 0 || par >= doc.ParCount()) return true;
  TPar& p = *doc.Par(par);
  if (p.LineCount() == 0) return false;
  const TLine* line = p.GetLine(p.LineOfOffset(offset, 0, false));
  return line && line->Box;
}

// Fills the page with visible floating shapes: the page is laid out again while placing a shape
// moves the text; a shape whose anchor did not reach the page ends the page before the anchor.
void FillPageWithShapes(TDoc& doc, TPage& page) {
  EnsureList(page.AnchoredShapes);
  page.SaveLayoutState();
  TShape* pending = nullptr;
  for (int32_t guard = 0; guard < 256; ++guard) {
    const uint8_t r = FillPage(doc, page);
    if (r == frPageFull) {
      if (!pending || AnchorPlaced(doc, *pending)) break;
      int32_t par = 0, offset = 0;
      pending->AnchorPos(par, offset);
      if (offset > 0 && offset < doc.ParLength(par) - 1)
        doc.LayoutEnd = TTextPos{par, offset};
      else if (par > 0)
        doc.LayoutEnd = TTextPos{par - 1, doc.ParLength(par - 1)};
      page.AnchoredShapes->Add(pending);
      pending = nullptr;
      page.RestoreLayoutState();
      for (int32_t i = page.Shapes->Count - 1; i >= 0; --i) {
        const TShape* shape = page.Shapes->Get<TShape>(i);
        if (shape->Layer != 3 && !AnchorPlaced(doc, *shape)) page.Shapes->Delete(i);
      }
      continue;
    }
    if (r == frShapesMoved) {
      if (pending && !AnchorPlaced(doc, *pending)) page.AnchoredShapes->Add(pending);
      pending = page.Shapes && page.Shapes->Count > 0 ? page.Shapes->Get<TShape>(page.Shapes->Count - 1) : nullptr;
      page.Flags |= bfKeepShapes;
      page.RestoreLayoutState();
      page.Flags &= ~bfKeepShapes;
    }
  }
  page.DropLastLayoutState();
  ReleaseList(page.AnchoredShapes);
  page.AnchoredShapes = nullptr;
}

// Builds a new page appended to the page list.
void FillNewPage(TDoc& doc, TPage& page) {
  const TPlacedCursor cursor = FindLastPlacedLine(doc);
  const TPage* previous = page.PageIndex > 0 ? doc.Pages->Get<TPage>(page.PageIndex - 1) : nullptr;
  int32_t p = 0;
  if (!cursor.Empty()) {
    p = cursor.Par;
    if (cursor.EndsPar() && doc.Par(cursor.Par)->GetEndObject() && !(previous && NotesPending(*previous))) ++p;
  }
  TSection& section = *doc.GetPageSetupSection(std::clamp(p, 0, LastBodyParOrZero(doc)));
  page.Section = &section;
  if (doc.ViewKind == 0) {
    page.Bounds = {0, 0, section.Page.Width, section.Page.Height};
    page.Insets.top = section.Page.MarginTop;
    page.Insets.bottom = section.Page.MarginBottom;
    PlaceHeadersFooters(doc, page);
  } else {
    // A draft page is one strip as wide as the text and the margins around it.
    page.Bounds = {0, 0, doc.GetDraftTextWidth() + 2 * kDraftMargin,
                   doc.HasVisibleShapes() ? kDraftStrip : 4 * kDraftStrip};
  }
  doc.LayoutEnd = StoryEnd(doc);
  if (!doc.HasVisibleShapes()) {
    // Each call fills the page with one section; a section that ends with a continuous break
    // lets the next one follow in a new body area.
    for (int32_t guard = 0; guard <= doc.Sections->Count + 1 && FillPage(doc, page) == frSectionEnded; ++guard) {
    }
  } else {
    FillPageWithShapes(doc, page);
  }
  page.FixShapeRects();
  // A page whose body stayed empty shows no header or footer either.
  bool onlyHeaders = page.ChildCount() <= 2;
  for (int32_t i = 0; i < page.ChildCount() && onlyHeaders; ++i) onlyHeaders = page.Child(i)->Area == 3;
  if (onlyHeaders) {
    page.ReleaseChildren();
    page.HeaderPar = page.FooterPar = 0;
    page.HeaderBox = page.FooterBox = nullptr;
  }
}

// While a header or footer is edited, its paragraphs keep their own lines: pagination lays the
// story out for every page, so they are taken aside and put back afterwards.
class TEditedStoryLines {
 public:
  explicit TEditedStoryLines(TDoc& doc) : doc_(doc), field_(doc.ActiveHeaderFooter) {
    int32_t first = 0, last = -1;
    if (!field_ || !doc.ContainerParRange(field_, first, last)) {
      field_ = nullptr;
      return;
    }
    first_ = first;
    last_ = last;
    lines_.emplace(doc, first, last);
    doc.ActiveHeaderFooter = nullptr;
  }
  ~TEditedStoryLines() {
    if (!field_) return;
    lines_.reset();
    doc_.ActiveHeaderFooter = field_;
    // Laying the story out on each page rewrote its page fields: the index learns their places
    // for the range being edited.
    RefreshFieldIndexOf(doc_, first_, last_);
  }
  TEditedStoryLines(const TEditedStoryLines&) = delete;
  TEditedStoryLines& operator=(const TEditedStoryLines&) = delete;

 private:
  TDoc& doc_;
  TField* field_;
  int32_t first_ = 0, last_ = -1;
  std::optional<TParLinesAside> lines_;
};

}  // namespace

TParLinesAside::TParLinesAside(TDoc& doc, int32_t first, int32_t last) : doc_(doc), first_(first), last_(last) {
  for (int32_t p = first_; p <= last_; ++p) {
    TPar& par = *doc.Par(p);
    aside_.push_back({par.Lines, static_cast<uint16_t>(par.Flags & pfLaidOut)});
    par.Lines = nullptr;
    par.Flags &= static_cast<uint16_t>(~pfLaidOut);
  }
}

TParLinesAside::~TParLinesAside() {
  for (int32_t p = first_; p <= last_; ++p) {
    TPar& par = *doc_.Par(p);
    par.ClearLines(0, 0);
    if (par.Lines) ReleaseList(par.Lines);
    const TAside& a = aside_[static_cast<size_t>(p - first_)];
    par.Lines = a.Lines;
    par.Flags = static_cast<uint16_t>((par.Flags & ~pfLaidOut) | a.LaidOut);
  }
}

void RefreshFieldIndexOf(TDoc& doc, int32_t first, int32_t last) {
  try {
    doc.FieldPositionsChanged(first, last);
    doc.UpdateFieldIndex();
  } catch (...) {
  }
}

bool IsLinePlaced(const TDoc& doc, const TLine* line) {
  const TPage* page = line && line->Box ? line->Box->Page : nullptr;
  return page && doc.Pages && page->PageIndex >= 0 && page->PageIndex < doc.Pages->Count &&
         doc.Pages->Get<TPage>(page->PageIndex) == page;
}

bool TPlacedCursor::EndsPar() const { return Line && Line->PosStart + Line->PosCount >= Line->Par->Length; }

TPlacedCursor FindLastPlacedLine(TDoc& doc) {
  TPlacedCursor c;
  if (!doc.Pages) return c;
  for (int32_t p = doc.Pages->Count - 1; p >= 0 && !c.Line; --p) {
    TPage& page = *doc.Pages->Get<TPage>(p);
    for (int32_t b = page.ChildCount() - 1; b >= 0 && !c.Line; --b) {
      TBox& body = *page.Child(b);
      if (!(body.Flags & bfBody)) continue;
      for (int32_t k = body.ChildCount() - 1; k >= 0 && !c.Line; --k) {
        TBox& column = *body.Child(k);
        for (int32_t a = column.ChildCount() - 1; a >= 0 && !c.Line; --a)
          if (column.Child(a)->Area == 0) c.Line = LastLineIn(*column.Child(a));
      }
    }
  }
  if (!c.Line) return c;
  c.Box = c.Line->Box;
  c.Par = c.Line->Par->GetIndex();
  if (c.EndsPar()) {
    // A collapsed heading stands for the paragraphs folded under it.
    const int32_t fold = FoldEnd(doc, c.Par);
    if (fold > c.Par) c.Par = fold;
  }
  return c;
}

namespace {

void BuildPages(TDoc& doc, int32_t firstPage, int32_t lastPage) {
  if (paginating == &doc || doc.ParCount() == 0) return;
  doc.PageFieldsStale = 1;
  BeginDocBusy(&doc);
  TDoc* outer = paginating;
  paginating = &doc;
  struct TEnd {
    TDoc* Outer;
    ~TEnd() {
      paginating = Outer;
      EndDocBusy();
    }
  } end{outer};
  EnsureList(doc.Pages);
  const int32_t requested = firstPage;
  std::optional<TRepaintArea> repaint;
  {
    const bool keepLater = LaterPagesCanStand(doc);
    doc.LaterPagesKeepable = 1;
    TEditedStoryLines aside(doc);
    firstPage = std::clamp(std::min(firstPage, doc.FirstStalePage), 0, doc.Pages->Count);
    doc.FirstStalePage = kNoLimit;
    doc.GeometryStaleFrom = std::min(doc.GeometryStaleFrom, firstPage);
    // What the window shows of the pages built again, for the paint after an edit.
    if (firstPage < doc.Pages->Count) {
      if (keepLater)
        repaint.emplace(doc, firstPage);
      else
        ForgetRepaintTop();
    }
    // The pages from the first stale one are set aside and each is released as it is built again;
    // once a new page ends where an old one did, the old ones after it stand and the rest are
    // released.
    std::vector<TPage*> old;
    TPageEnd replaced;
    if (keepLater)
      for (int32_t i = firstPage; i < doc.Pages->Count; ++i) old.push_back(doc.Pages->Get<TPage>(i));
    else
      for (int32_t i = doc.Pages->Count - 1; i >= firstPage; --i) doc.Pages->Get<TBox>(i)->Release();
    doc.Pages->SetCount(firstPage);
    struct TOldPages {
      std::vector<TPage*>& Pages;
      size_t From = 0;
      ~TOldPages() {
        for (size_t i = From; i < Pages.size(); ++i)
          if (Pages[i]) Pages[i]->Release();
      }
    } oldPages{old};
    doc.FormattingComplete = 0;
    doc.BackgroundStopped = 0;
    TTextPos lastEnd = EndOfCursor(FindLastPlacedLine(doc));
    // Empty pages the earlier calls ended with count on: a caller that asks for one page at a
    // time would otherwise get empty pages without end.
    int32_t stillRun = 0;
    for (int32_t i = doc.Pages->Count - 1; i >= 0 && stillRun < 2 && !HasAnyLine(*doc.Pages->Get<TPage>(i)); --i)
      ++stillRun;
    for (;;) {
      if (doc.IsLayoutComplete()) {
        doc.FormattingComplete = 1;
        doc.TotalsPending = 0;
        if (doc.ViewKind == 0) doc.StoredPageCount = doc.Pages->Count;
        break;
      }
      // Past the pages asked for, a few more are built while old ones wait to be met.
      if (doc.Pages->Count > lastPage &&
          (static_cast<size_t>(doc.Pages->Count - firstPage) >= old.size() ||
           doc.Pages->Count - kKeepSearch > lastPage))
        break;
      if (const size_t at = static_cast<size_t>(doc.Pages->Count - firstPage); at < old.size()) {
        replaced.Take(*old[at]);
        old[at]->Release();
        old[at] = nullptr;
      }
      TPage* page = NewBox(&doc);
      page->PageIndex = doc.Pages->Count;
      page->Section = nullptr;
      const TPage* previous = LastPage(doc);
      if (previous) {
        // Notes that did not fit continue on the new page.
        if (previous->PendingNotes1) page->PendingNotes1 = CloneFragment(*previous->PendingNotes1);
        if (previous->PendingNotes2) page->PendingNotes2 = CloneFragment(*previous->PendingNotes2);
      }
      doc.Pages->Add(page);
      ++LayoutCounts().PagesBuilt;
      FillNewPage(doc, *page);
      // Every page moves the layout on: it places body text after the last line placed before
      // it, or it carries other notes on; a blank page of the wrong parity aside. Two pages in a
      // row that do neither mean that what is left cannot be placed (a damaged structure): the
      // layout ends there, without the pages at its end that place nothing, and counts as
      // complete, so that no later call builds them again.
      const TTextPos end = EndOfCursor(FindLastPlacedLine(doc));
      const bool moved = end != lastEnd || !previous || !SameNotes(previous->PendingNotes1, page->PendingNotes1) ||
                         !SameNotes(previous->PendingNotes2, page->PendingNotes2);
      lastEnd = end;
      stillRun = moved ? 0 : stillRun + 1;
      if (stillRun >= 2) {
        while (doc.Pages->Count > 1 && !PlacesStoryText(*LastPage(doc))) {
          LastPage(doc)->Release();
          doc.Pages->SetCount(doc.Pages->Count - 1);
        }
        doc.FormattingComplete = 1;
        doc.TotalsPending = 0;
        if (doc.ViewKind == 0) doc.StoredPageCount = doc.Pages->Count;
        break;
      }
      const size_t next = static_cast<size_t>(doc.Pages->Count - firstPage);
      if (next < old.size() && !old[next - 1] && !doc.IsLayoutComplete() &&
          StartsAfterLastPage(doc, replaced, *old[next], next + 1 < old.size() ? old[next + 1] : nullptr)) {
        for (size_t i = next; i < old.size(); ++i) doc.Pages->Add(old[i]);
        oldPages.From = old.size();
        if (doc.IsLayoutComplete()) {
          doc.FormattingComplete = 1;
          doc.TotalsPending = 0;
          if (doc.ViewKind == 0) doc.StoredPageCount = doc.Pages->Count;
        }
        break;
      }
    }
  }
  doc.PagedSectionCount = doc.Sections ? doc.Sections->Count : -1;
  // Pages that stood through the edit name their header and footer paragraphs as they were
  // numbered when they were built.
  const int32_t headerStory = doc.GetStoryFirstPar(3);
  for (int32_t i = 0; i < doc.Pages->Count; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    const int32_t moved = headerStory - page.HeaderStoryFirst;
    if (moved == 0 || (page.HeaderPar == 0 && page.FooterPar == 0)) continue;
    if (page.HeaderPar > 0) page.HeaderPar += moved;
    if (page.FooterPar > 0) page.FooterPar += moved;
    page.HeaderStoryFirst = headerStory;
  }
  if (doc.ActiveHeaderFooter && doc.HeaderFooterPage >= 0 && doc.HeaderFooterPage < doc.Pages->Count) {
    // Every page laid the edited header or footer out for itself; the shapes of the page it is
    // edited on belong to that page again.
    TPage& edited = *doc.Pages->Get<TPage>(doc.HeaderFooterPage);
    for (int32_t i = 0; edited.Shapes && i < edited.Shapes->Count; ++i)
      edited.Shapes->Get<TShape>(i)->AnchorPage = edited.PageIndex;
  }
  if (doc.UIUpdateAfterLayout) {
    doc.UIUpdateAfterLayout = 0;
    RequestUIUpdate();
  }
  doc.ArrangePages();
  if (repaint) repaint->Finish();
  if (doc.FormattingComplete) {
    doc.CompletedPageCount = doc.Pages->Count;
    doc.GrewPastRequest = doc.Pages->Count > requested;
  }
}

}  // namespace

void PaginateDocument(TDoc& doc, int32_t firstPage, int32_t lastPage) {
  const bool outermost = paginating != &doc;
  BuildPages(doc, firstPage, lastPage);
  if (outermost) RefreshPageFields(doc);
}

bool IsPaginating(const TDoc& doc) { return paginating == &doc; }

TLine* FirstBodyLineOf(TPage& page) { return FirstBodyLine(page); }

// ----- TDoc --------------------------------------------------------------------------------------

bool TDoc::IsLayoutComplete() {
  const TPage* last = LastPage(*this);
  return last && !NotesPending(*last) && LastBodyParPlaced(*this);
}

void TDoc::FreePages() {
  GeometryStaleFrom = 0;
  if (Pages) {
    for (int32_t i = Pages->Count - 1; i >= 0; --i) Pages->Get<TBox>(i)->Release();
    Pages->Clear();
  }
  FormattingComplete = 0;
  FirstStalePage = kNoLimit;
}

void TDoc::ClearAllLines() {
  for (int32_t i = 0; i < ParCount(); ++i) Par(i)->ClearLines(0, 0);
  // The pages name lines no more.
  FirstStalePage = 0;
  FormattingComplete = 0;
}
