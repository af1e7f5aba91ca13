// Stand-ins of the interchange formats: the parts of readers not built yet. Each does the least
// its callers need and is deleted by the work that builds the real thing.
#include <algorithm>

#include "document/Document.h"
#include "document/Styles.h"
#include "formats/WordBinary.h"

// ----- Word binary reader: styles, lists, sections, fields, notes, headers, bookmarks, pictures --
// Only the default style; no lists; no events (bookmarks, notes, headers and footers, text boxes),
// so only the main text is read; field codes are skipped and their results kept as text; sections
// keep the default properties; pictures and drawn objects are dropped.

void ReadWordBookmarks(TWordReader&) {}
void ReadWordNoteTables(TWordReader&) {}
void ReadWordLists(TWordReader&) {}
void ReadWordStyles(TWordReader& r) { r.Doc.Styles->EnsureDefaultStyle(); }
void ReadWordFieldTable(TWordReader&, int32_t) {}
bool WordStoryRead(TWordReader&, int32_t story) { return story == 0; }
void HandleWordEvents(TWordReader& r, int32_t) { r.NextEventCp = 0x1FFFFFFF; }

void HandleWordSpecialChar(TWordReader& r, char16_t c, int32_t) {
  const int32_t top = std::min(r.FieldDepth, 20) - 1;
  switch (c) {
    case 0x13:
      ++r.FieldDepth;
      if (r.FieldDepth <= 20) r.InFieldCode[r.FieldDepth - 1] = 1;
      break;
    case 0x14:
      if (top >= 0) r.InFieldCode[top] = 0;
      break;
    case 0x15:
      if (r.FieldDepth > 0) {
        if (top >= 0) r.InFieldCode[top] = 0;
        --r.FieldDepth;
      }
      break;
    default:
      break;
  }
}

void ApplyWordSectionProps(TWordReader&, TSection&, int32_t) {}
void AttachWordHeaders(TWordReader&) {}
void ApplyWordListSprm(TWordReader&, const TWordSprm&, TWordParProps&) {}
int32_t WordDocStyle(TWordReader&, int32_t) { return 0; }
