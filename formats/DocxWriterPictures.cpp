// The .docx writer's pictures, shapes and horizontal rules.
#include "document/Document.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "files/DocFormat.h"
#include "platform/rtl/Exceptions.h"

void TDocxWriter::WriteShape(TShape*, TXML&) {
  throw Exception(FormatMsg(SDocxContentNotWritableYet, {TFormatArg(Msg(SRichTextFormat + dfDocx))}));
}
