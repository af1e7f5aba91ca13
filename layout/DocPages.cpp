// The document's members that read the laid-out pages: the page ranges of the sections and the
// envelope pages at the end.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Styles.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"

void TDoc::UpdateSectionPageRanges(TSection* section) {
  for (int32_t i = 0; i < Sections->Count; ++i) {
    TSection* s = Sections->Get<TSection>(i);
    if (section && s != section) continue;
    s->FirstPage = 0x7FFFFFFF;
    s->LastPage = INT32_MIN;
  }
  // Each page widens the ranges of the sections whose body paragraphs it shows (a page without
  // body text: its own section's).
  auto widen = [&](TSection* s, int32_t page) {
    if (!s || (section && s != section)) return;
    s->FirstPage = std::min(s->FirstPage, page);
    s->LastPage = std::max(s->LastPage, page);
  };
  const int32_t pages = Pages ? Pages->Count : 0;
  for (int32_t i = 0; i < pages; ++i) {
    TPage& page = *Pages->Get<TPage>(i);
    const TLine* first = page.FindFirstLine(AreaSet({0}));
    const TLine* last = page.FindLastLine(AreaSet({0}));
    if (!first || !last || !first->Par || !last->Par) {
      widen(page.Section, i);
      continue;
    }
    const int32_t from = Sections->IndexOf(GetParSection(first->Par->GetIndex()));
    const int32_t to = Sections->IndexOf(GetParSection(last->Par->GetIndex()));
    for (int32_t k = std::max(0, from); k <= to; ++k) widen(Sections->Get<TSection>(k), i);
  }
}

int32_t TDoc::CountEnvelopePages() {
  const int32_t pages = PageCount();
  if (pages <= 0) return 0;
  std::vector<bool> envelope(static_cast<size_t>(pages), false);
  for (int32_t p = 0; p < StoryCounts[0]; ++p) {
    const TStyle* style = Par(p)->GetStyle();
    if (!style || (style->BuiltinId != kEnvelopeAddressId && style->BuiltinId != kEnvelopeReturnId)) continue;
    for (int32_t i = 0; i < Par(p)->LineCount(); ++i) {
      const TBox* box = Par(p)->GetLine(i)->Box;
      int32_t page = box && box->Page ? box->Page->PageIndex : -1;
      if (page >= 0 && page < pages) envelope[static_cast<size_t>(page)] = true;
    }
  }
  int32_t n = 0;
  while (n < pages && envelope[static_cast<size_t>(pages - 1 - n)]) ++n;
  return n;
}
