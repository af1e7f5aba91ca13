// The RTF writer's body: the first section's properties, the note separators, the paragraphs of
// the range with section breaks, table rows, fields, bookmarks, notes, drop caps, pictures and
// shapes.
//
// Stand-ins until the body is built: the paragraphs of the range are written with their text and
// formatting; sections, tables, fields, notes, pictures and shapes write nothing.
#include <algorithm>

#include "document/Document.h"
#include "files/DocSave.h"
#include "files/RtfWriter.h"

void TRtfWriter::WriteBody() {
  ResetFormats();
  const TTextRange& r = Ctx.Options.Range;
  int32_t first = r.Start.Pos.Par, last = std::min(r.End.Pos.Par, Doc->ParCount() - 1);
  for (int32_t p = first; p <= last; ++p) {
    int32_t start = p == first ? r.Start.Pos.Offset : 0;
    int32_t end = p == last ? r.End.Pos.Offset : -1;
    WriteParagraph(p, start, end);
    ++Ctx.ParCounter;
    Ctx.UpdateSaveProgress();
  }
}

void TRtfWriter::WriteSectionProps(TSection*) {}
void TRtfWriter::WriteSectionBreakKind(TSection*) {}
void TRtfWriter::WriteHeaderFooter(TField*, int32_t) {}
void TRtfWriter::WriteFieldCode(uint8_t, TField*, int32_t, int32_t) {}
void TRtfWriter::WriteNote() { State.Flags &= static_cast<uint8_t>(~wfNotePending); }
void TRtfWriter::WritePicture(TShape*) {}
void TRtfWriter::WriteShape(TShape*, int32_t) {}
void TRtfWriter::WriteSectionBreak(TSection*, int32_t, int32_t) {}
void TRtfWriter::WriteCellEnd(int32_t, int32_t) {}
void TRtfWriter::WriteRowEnd(int32_t, int32_t) {}
void TRtfWriter::WriteInlineShape(TShape*, int32_t, int32_t) {}
bool TRtfWriter::WriteDropCap(int32_t) { return false; }
void TRtfWriter::WriteTableRowDef(int32_t) {}
