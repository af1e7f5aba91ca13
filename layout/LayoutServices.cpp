// The layout services of a document: lines are broken by line filling, pages are built by
// pagination on demand; and the page requests of the document model (the background slice, the
// in-place relayout of an edited paragraph, the page of a paragraph).
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/LayoutServices.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "layout/TableLayout.h"

namespace {

constexpr int32_t kNoLimit = 0x7FFFFFFF;
// The background slice stops at this many pages.
constexpr int32_t kBackgroundPageLimit = 1000;

int32_t SectionTextWidth(TDoc& doc, TPar& par) {
  int32_t index = par.GetIndex();
  TSection* section = index >= 0 ? doc.GetParSection(index) : nullptr;
  if (!section) return 9360;
  const TPageParams& p = section->Page;
  return std::max(1, p.Width - p.MarginLeft - p.MarginRight);
}

int32_t PageCountOf(const TDoc& doc) { return doc.Pages ? doc.Pages->Count : 0; }

// Whether a change of a body paragraph can alter the page before the one its text starts on. The
// text starts after a placed line of that page: the paragraph's own first line, else the last line
// of the nearest placed paragraph before it (with none placed in between). The page before ends
// as it did unless that first line is the page's first body line (it may fit there now), or a
// keep-with-next chain that reaches the paragraph could move back with it. Tables, and anything
// not told apart this way, count as reaching back.
bool MayReachPageBefore(TDoc& doc, int32_t par, int32_t page) {
  if (doc.GetStoryOfPar(par) != 0 || doc.IsTablePar(par) || page <= 0 || page >= PageCountOf(doc)) return true;
  TPage& shown = *doc.Pages->Get<TPage>(page);
  const int32_t storyFirst = doc.GetStoryFirstPar(0);
  int32_t anchor = par;
  const TLine* line = nullptr;
  const TPar& own = *doc.Par(par);
  if (own.LineCount() > 0 && own.GetLine(0) && IsLinePlaced(doc, own.GetLine(0))) {
    line = own.GetLine(0);
    const TLine* top = FirstBodyLineOf(shown);
    if (!top || line == top) return true;
  } else {
    // The paragraph shows nowhere (new, or its lines were dropped): its text follows the nearest
    // paragraph before it that is placed to its end.
    for (anchor = par - 1; anchor >= storyFirst; --anchor) {
      const TPar& q = *doc.Par(anchor);
      if (doc.IsTablePar(anchor) || doc.IsParHidden(anchor)) return true;
      if (q.LineCount() == 0) continue;
      for (int32_t i = 0; i < q.LineCount(); ++i)
        if (!q.GetLine(i) || !q.GetLine(i)->Box) return true;
      line = q.GetLine(q.LineCount() - 1);
      break;
    }
    if (!line || !IsLinePlaced(doc, line)) return true;
  }
  if (line->Box->Page != &shown || line->Box->FindCellBox()) return true;
  for (int32_t p = std::max(storyFirst, std::min(anchor, par - 1)); p < par; ++p)
    if (doc.IsTablePar(p) || ParAttr(*doc.Par(p), TParFormat::KeepWithNext, 0) != 0) return true;
  return false;
}

// The page of a paragraph's first placed line, or of the last placed line of the paragraph before
// it in its story.
int32_t PlacedPageFrom(TDoc& doc, int32_t par, int32_t first) {
  for (int32_t p = par; p >= first; --p) {
    const TPar& q = *doc.Par(p);
    if (p == par) {
      for (int32_t i = 0; i < q.LineCount(); ++i)
        if (const TLine* line = q.GetLine(i); line && line->Box && line->Box->Page) return line->Box->Page->PageIndex;
    } else {
      for (int32_t i = q.LineCount() - 1; i >= 0; --i)
        if (const TLine* line = q.GetLine(i); line && line->Box && line->Box->Page) return line->Box->Page->PageIndex;
    }
  }
  return -1;
}

// The right limit of a paragraph's lines for the text width of its box (0: its section's).
int32_t LineWidthOf(TDoc& doc, TPar& par, int32_t width) {
  if (width == 0) width = SectionTextWidth(doc, par);
  int32_t right = par.Format.Get(TParFormat::RightIndent);
  if (right == kUndefined32 || (right < 0 && doc.ViewKind != 0)) right = 0;
  return width - right;
}

class TLayout : public TLayoutServices {
 public:
  void BreakLines(TDoc& doc, TPar& par, int32_t width) override {
    BreakIntoLines(par, 0, LineWidthOf(doc, par, width), nullptr);
    par.Flags |= pfLaidOut;
  }
  // The pages from the paragraph's become out of date, and the one before it when the change can
  // reach back there; the first of them is returned.
  int32_t Invalidate(TDoc& doc, int32_t par) override {
    const int32_t page = PageOfParagraph(doc, par);
    // Only text of the body leaves the pages after its own as they were.
    if (page >= 0 && (!doc.TextInvalidation || doc.GetStoryOfPar(par) != 0)) doc.LaterPagesKeepable = 0;
    if (page < 0) return -1;
    const int32_t from = std::max(0, page > 0 && !MayReachPageBefore(doc, par, page) ? page : page - 1);
    doc.FirstStalePage = std::min(doc.FirstStalePage, from);
    doc.FormattingComplete = 0;
    return from;
  }
  int32_t FirstInvalidPar(const TDoc& doc) const override {
    if (doc.FormattingComplete) return INT32_MAX;
    const TPlacedCursor c = FindLastPlacedLine(const_cast<TDoc&>(doc));
    if (c.Empty()) return 0;
    return c.EndsPar() ? c.Par + 1 : c.Par;
  }
  void Paginate(TDoc& doc, int32_t first, int32_t last) override { PaginateDocument(doc, first, last); }
  void FormatAllPages(TDoc& doc) override {
    if (!doc.FormattingComplete)
      PaginateDocument(doc, PageCountOf(doc), kNoLimit);
    else
      RefreshPageFields(doc);  // pages completed while an operation was open
  }
  int32_t PageCount(const TDoc& doc) const override { return std::max(1, PageCountOf(doc)); }
  int32_t PageOfPos(TDoc& doc, const TTextPos& pos) override {
    if (pos.Par < 0 || pos.Par >= doc.ParCount()) return 0;
    if (doc.GetStoryOfPar(pos.Par) == 3) return doc.ActiveHeaderFooter ? doc.HeaderFooterPage : 0;
    for (;;) {
      TPar& par = *doc.Par(pos.Par);
      if (par.LineCount() > 0) {
        const TLine* line = par.GetLine(par.LineOfOffset(pos.Offset, 0, false));
        if (line && line->Box && line->Box->Page) return line->Box->Page->PageIndex;
      }
      const int32_t count = PageCountOf(doc);
      // Not laid out yet: the page being built shows it, else the next pages are built.
      if (IsPaginating(doc) || doc.FormattingComplete) return std::max(0, count - 1);
      PaginateDocument(doc, count, count);
      if (PageCountOf(doc) == count) return std::max(0, count - 1);
    }
  }
  bool MeasureTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out) override {
    return MeasureLaidOutTableRow(doc, row, alone, out);
  }
  TSection* SectionOfPage(TDoc& doc, int32_t page) override {
    if (page >= PageCountOf(doc) && !doc.FormattingComplete && !IsPaginating(doc))
      PaginateDocument(doc, PageCountOf(doc), page);
    const int32_t count = PageCountOf(doc);
    if (count == 0) return doc.Sections->Get<TSection>(0);
    TSection* section = doc.Pages->Get<TPage>(std::clamp(page, 0, count - 1))->Section;
    return section ? section : doc.Sections->Get<TSection>(0);
  }
  // The x after the first positions of the label's first line, from the line's start.
  int32_t LabelWidth(TDoc& doc, TPar& label, int32_t positions) override {
    if (positions <= 0) return 0;
    BreakIntoLines(label, 0, 0x7FFFFFF, nullptr);
    if (label.LineCount() == 0) return 0;
    TLine* line = label.GetLine(0);
    int32_t k = std::min(positions, line->PosCount);
    return line->X(k) - line->X(0);
  }
};

// The lines of a paragraph may be swapped for new ones of the same heights in their boxes; in a
// table cell too, whose height then stays, and with it its row's.
bool CanRelayoutInPlace(TPar& par) {
  if ((par.Flags & (pfLayout10 | pfDropCap)) || ParHoldsPageOrColumnBreak(par)) return false;
  const int32_t width = par.GetLine(0)->Width;
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    const TLine* line = par.GetLine(i);
    if (!line || !line->Box || !line->Box->Lines || line->BoxIndex >= line->Box->Lines->Count ||
        line->Box->Lines->Get<TLine>(line->BoxIndex) != line)
      return false;
    if (line->FootnoteRef || line->EndnoteRef || line->Width != width) return false;
    if (line->Flags & (lfSectionBreak | lfRowContinues | lfSameRow | lfSegment | lfDropCap)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TLayoutServices> CreateLayout() { return std::make_unique<TLayout>(); }

int32_t PageOfParagraph(TDoc& doc, int32_t par) {
  if (PageCountOf(doc) == 0 || par < 0 || par >= doc.ParCount()) return -1;
  const int32_t story = doc.GetStoryOfPar(par);
  // A header or footer is laid out on every page.
  if (story == 3) return 0;
  if (story == 0) {
    // Past the last placed line nothing shows it yet.
    // Pages without a placed line: the edit took the lines of all the text (Enter in a document of
    // one paragraph), and the first page is out of date.
    const TPlacedCursor c = FindLastPlacedLine(doc);
    if (c.Empty()) return 0;
    if (par > c.Par + 1) return -1;
    // Before every placed line: the first page.
    return std::max(0, PlacedPageFrom(doc, par, doc.GetStoryFirstPar(0)));
  }
  const int32_t page = PlacedPageFrom(doc, par, doc.GetStoryFirstPar(story));
  if (page >= 0) return page;
  // A note nothing before it placed: the page of its reference.
  const TField* body = doc.OpenFieldOfKind(doc.GetStoryFirstPar(story), par, fkNoteBody, true);
  TTextRange r;
  if (body && body->LinkedField && doc.CopyFieldRange(body->LinkedField, r) && doc.GetStoryOfPar(r.Start.Pos.Par) == 0)
    return PageOfParagraph(doc, r.Start.Pos.Par);
  return -1;
}

bool TDoc::PaginateInBackground() {
  if (FormattingComplete || BackgroundStopped || ParCount() == 0) return false;
  const int32_t count = PageCountOf(*this);
  if (count >= kBackgroundPageLimit) {
    BackgroundStopped = 1;
    return false;
  }
  const int32_t ahead = ViewKind != 0 && HasVisibleShapes() ? 1 : 5;
  // No operation follows to refresh the status bar's page count.
  UIUpdateAfterLayout = 1;
  Paginate(count, count + ahead);
  return true;
}

void TDoc::InvalidateTextFrom(int32_t par, int32_t last, bool foldsCurrent) {
  // Paragraphs inserted or removed where nothing is collapsed leave the fold list empty: it
  // stays current without a walk over the document.
  if (foldsCurrent && FoldCount == 0 && !CollapsedSeen) {
    bool collapsed = false;
    for (int32_t p = std::max(par, 0); p <= std::min(last, ParCount() - 1) && !collapsed; ++p)
      collapsed = ParAttr(*Par(p), TParFormat::Collapsed, 0) != 0;
    if (collapsed)
      EditKeptFolds = 0;
    else
      FoldsBuiltFor = Paragraphs->Changes;
  }
  struct TRestore {
    uint8_t& Flag;
    const uint8_t Was;
    ~TRestore() { Flag = Was; }
  } restore{TextInvalidation, TextInvalidation};
  TextInvalidation = 1;
  InvalidateFrom(par);
}

void TDoc::RelayoutParInPlace(int32_t index) {
  if (index < 0 || index >= ParCount()) return;
  TPar& par = *Par(index);
  TPostActions& pa = GetPostActions();
  const bool marked = pa.ReformatFrom != INT32_MIN;
  const bool repaintSet = !IsTextRangeEmpty(pa.RedrawRange);
  const int32_t reformatBefore = pa.ReformatFrom;
  const bool placed = par.LineCount() > 0 && par.GetLine(0) && par.GetLine(0)->Box;
  const int32_t staleBefore = FirstStalePage;
  const uint8_t completeBefore = FormattingComplete;
  // The page the paragraph is on is marked while its lines still tell it.
  InvalidateTextFrom(index);
  if (marked || !placed || repaintSet || Flag(dsNoInvalidate) || !CanRelayoutInPlace(par)) {
    par.ClearLines(0, 0);
    return;
  }
  std::vector<TPaginatedLineInfo> infos;
  infos.reserve(static_cast<size_t>(par.LineCount()));
  bool fitted = false;
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    infos.push_back(TPaginatedLineInfo::CreateFromLine(*par.GetLine(i)));
    fitted = fitted || (par.GetLine(i)->Flags & lfFitObject);
  }
  TBox* box = infos[0].Box;
  const int32_t width = box->GetTextWidth(index);
  // A key costs what it changed: the lines are filled again only around the edit when that can
  // be told for sure.
  int32_t firstNew = 0, endNew = 0;
  const bool incremental = RebreakEditedLines(par, LineWidthOf(*this, par, width), &firstNew, &endNew);
  if (incremental)
    par.Flags |= pfLaidOut;
  else
    par.ClearLines(1, width);
  bool same = !fitted && par.LineCount() == static_cast<int32_t>(infos.size());
  for (int32_t i = 0; same && i < par.LineCount(); ++i)
    same = par.GetLine(i)->Height == infos[static_cast<size_t>(i)].Height && !(par.GetLine(i)->Flags & lfFitObject);
  if (!same) {
    // As after a complete break: no line keeps a place on the stale pages.
    if (incremental)
      for (int32_t i = 0; i < par.LineCount(); ++i) {
        TLine& line = *par.GetLine(i);
        if (line.Box && line.Box->Lines && line.BoxIndex < line.Box->Lines->Count &&
            line.Box->Lines->Get<TLine>(line.BoxIndex) == &line)
          (*line.Box->Lines)[line.BoxIndex] = 0;
        line.Box = nullptr;
        line.LineNumber = 0;
      }
    return;
  }
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    TLine& line = *par.GetLine(i);
    const TPaginatedLineInfo& info = infos[static_cast<size_t>(i)];
    info.RestoreLine(line);
    (*info.Box->Lines)[info.BoxIndex] = reinterpret_cast<TListItem>(&line);
  }
  // Only the lines filled anew show something new: the lines kept stand where they stood.
  if (incremental && endNew > firstNew) {
    const TLine& last = *par.GetLine(endNew - 1);
    pa.RedrawRange = TextRange(index, par.GetLine(firstNew)->PosStart, index,
                               endNew == par.LineCount() ? par.Length : last.PosStart + last.PosCount);
  } else {
    pa.RedrawRange = TextRange(index, 0, index, par.Length);
  }
  pa.ReformatFrom = reformatBefore;
  FirstStalePage = staleBefore;
  FormattingComplete = completeBefore;
}
