// Stand-ins of the document-files subsystem: the readers and services the load routine calls
// before they exist. Each does the least its callers need, never claims work it did not do, and
// is deleted by the work that builds the real thing. Definitions: files/StandIns.cpp.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TDoc;
struct TDocReadContext;

// The readers of RTF, Word binary, Office Open XML, OpenDocument, Windows Write and HTML, and
// (until the plain-text reader lands) plain text, are declared in files/Readers.h; their
// stand-ins read nothing and return false, so such a load fails with "Error opening document".
// SniffFormat's stand-in knows only RTF's signature; every other format fails its test.
// The password step of the encrypted format fails (the document cannot be decrypted yet).

// The template page set-up of Write, plain-text and HTML files: no template document yet (nil),
// so the load keeps the document's own page settings and styles.
TDoc* GetFormatTemplateDoc(int32_t format);

// The post-load fix-ups (picture bullets, marker bookmarks, bookmark names, styles, lists,
// picture links, note references, shapes, tables): not built; the document stays as the reader
// left it.
void RunPostLoadFixups(TDocReadContext& ctx);

// The default name of an untitled document: "Doc%.2d" and the format's extension in the user's
// documents folder, the first that no open document has. The configured numbering and folder
// come with new documents.
WideString MakeDefaultDocName(TDoc* doc);
