// Stand-ins of the interchange formats: the parts of readers not built yet. Each does the least
// its callers need and is deleted by the work that builds the real thing.
#include <algorithm>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TextPos.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "formats/DocxWriter.h"
#include "formats/WordWriter.h"
#include "formats/XML.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"

// ----- Word binary writer: tables, lists and pictures ------------------------------------------
// Until the writer writes picture bullets, pictures and drawn objects, a
// range that holds them is refused with a message before anything is written, so a save never
// reports success for a file with parts missing.

void RefuseWordPartsNotWritableYet(TWordDocWriter& w, const TTextRange& range) {
  TDoc& doc = w.Doc;
  std::string what;
  auto look = [&](int32_t first, int32_t last) {
    for (int32_t p = std::max(0, first); p <= last && p < doc.ParCount() && what.empty(); ++p) {
      const TPar& par = *doc.Par(p);
      if (const TAutoList* list = ListOfFormat(par.Format))
        for (int32_t l = 0; l < list->UsedLevelCount(); ++l)
          if (list->Levels[l].Picture) what = "pictures or drawn objects";
      if (par.Anchored && par.Anchored->Count > 0) what = "pictures or drawn objects";
      for (int32_t b = 0; b < par.Text.Size && what.empty();) {
        if (!IsInlineCodeAt(par.Text, b)) {
          b += 2;
          continue;
        }
        const uint8_t kind = InlineCodeKind(par.Text, b);
        if (kind == icShape) what = "pictures or drawn objects";
        if (kind == icFieldStart)
          if (const TField* f = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(par.Text, b))); f && f->Kind == fkAnchoredObject)
            what = "pictures or drawn objects";
        b += kInlineCodeSize;
      }
    }
  };
  // The save range and the stories written with it: notes, headers and footers.
  look(range.Start.Pos.Par, range.End.Pos.Par);
  if (doc.ParCount() > doc.StoryCounts[0]) look(doc.StoryCounts[0], doc.ParCount() - 1);
  if (!what.empty()) throw Exception(FormatMsg(SWordPartsNotWritableYet, {TFormatArg(Utf8ToWide(what))}));
}
