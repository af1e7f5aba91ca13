// The page fields of the body and the notes: once pagination has placed every page, each shows
// the page it lies on (numbered as its section numbers pages) and the counts of pages. Their
// results are rewritten outside the history, so that the document is not marked changed; the
// operations keep the results they saw for their undo.
#include "document/Document.h"
#include "document/StateFlags.h"
#include "foundation/Containers.h"
#include "layout/Paginate.h"

namespace {

constexpr int32_t kNoLimit = 0x7FFFFFFF;
// A result of a new width may move text to another page and change a result again: after a few
// rounds the layout stands as it is.
constexpr int kMaxRounds = 3;

TDoc* refreshing = nullptr;

bool CanRefresh(TDoc& doc) {
  // Draft views place no pages; an open operation is refreshed after, when it is finished; an
  // update or a header refresh in progress sets the results itself.
  return doc.PageFieldsStale && doc.FormattingComplete && doc.ViewKind == 0 && refreshing != &doc &&
         !IsPaginating(doc) && (!doc.OperationStack || doc.OperationStack->Count == 0) &&
         !doc.Flag(dsPuttingBackResults) && !doc.Flag(dsHeaderFooterRefresh) && doc.Fields && doc.Fields->Count > 0;
}

}  // namespace

void RefreshPageFields(TDoc& doc) {
  if (!CanRefresh(doc)) return;
  TDoc* outer = refreshing;
  refreshing = &doc;
  struct TEnd {
    TDoc* Outer;
    ~TEnd() { refreshing = Outer; }
  } end{outer};
  for (int round = 0; round < kMaxRounds; ++round) {
    doc.PageFieldsStale = 0;
    if (!doc.RefreshPageFieldResults()) break;
    // The changed results' paragraphs are laid out again, and the pages after them.
    if (!doc.FormattingComplete) PaginateDocument(doc, doc.Pages ? doc.Pages->Count : 0, kNoLimit);
    if (!doc.PageFieldsStale || !doc.FormattingComplete) break;
  }
  doc.PageFieldsStale = 0;
}
