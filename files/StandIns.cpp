#include "files/StandIns.h"

#include <cstdio>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"

// ---- Readers not built yet: they read nothing.

bool ReadRtf(TDocReadContext&) { return false; }
bool ReadWordBinary(TDocReadContext&) { return false; }
bool ReadOoxml(TDocReadContext&) { return false; }
bool ReadOpenDocument(TDocReadContext&) { return false; }
bool ReadWrite(TDocReadContext&) { return false; }
bool ReadHtml(TDocReadContext&) { return false; }

// ---- Format detection and the plain-text reader, until they land.

bool SniffFormat(TDocReadContext& ctx, int32_t format, int64_t fileSize) {
  if (format != dfRtf) return false;
  return fileSize >= 6 && ctx.End - ctx.Pos >= 4 && ctx.Pos[0] == '{' && ctx.Pos[1] == '\\' && ctx.Pos[2] == 'r' &&
         ctx.Pos[3] == 't';
}

bool ReadPlainText(TDocReadContext&) { return false; }

// ---- The encrypted format: no password step yet, so nothing is decrypted.

bool RunEncryptedPasswordStep(TDocReadContext&) { return false; }
void DecryptInputBytes(TDocReadContext&, uint8_t*, int32_t) {}

// ---- Templates and fix-ups.

TDoc* GetFormatTemplateDoc(int32_t) { return nullptr; }

void RunPostLoadFixups(TDocReadContext&) {}

WideString MakeDefaultDocName(TDoc* doc) {
  const WideString folder = GetDocumentsFolder();
  const std::string ext = DocFormatExtension(doc ? doc->Format : 0);
  for (int n = 1;; ++n) {
    char name[32];
    snprintf(name, sizeof name, "Doc%.2d", n);
    WideString path = folder + Utf8ToWide(name) + Utf8ToWide(ext);
    if (!FindDocByPath(path)) return path;
  }
}
