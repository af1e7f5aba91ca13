#include "files/StandIns.h"

#include <cstdio>
#include <utility>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "files/RtfWords.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"

// ---- Readers not built yet: they read nothing.

bool ReadWordBinary(TDocReadContext&) { return false; }
bool ReadOoxml(TDocReadContext&) { return false; }
bool ReadOpenDocument(TDocReadContext&) { return false; }
bool ReadWrite(TDocReadContext&) { return false; }
bool ReadHtml(TDocReadContext&) { return false; }

// ---- The File Conversion dialog: accepts the proposed encoding, or lets a test answer.

namespace {
TTextConvFormHook& TextConvFormHook() {
  static TTextConvFormHook hook;
  return hook;
}
}  // namespace

void SetTextConvFormHook(TTextConvFormHook hook) { TextConvFormHook() = std::move(hook); }

bool ExecuteTextConvForm(TTextConvRequest& request) {
  if (TextConvFormHook()) return TextConvFormHook()(request);
  return true;
}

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

// ----- RTF reader: destinations and words of the structures not read yet -------------------------

TRtfStandInAction RtfStandInDestination(int32_t keyword) {
  switch (keyword) {
    case kwField:
    case kwFldrslt:
      return rsaParseGroup;
    default:
      // Pictures, shapes, notes, headers and footers, bookmarks, index entries, field
      // instructions: skipped.
      return rsaSkipGroup;
  }
}

TRtfStandInAction RtfStandInWord(int32_t keyword) {
  switch (keyword) {
    case kwCell:
    case kwRow:
      return rsaParagraphEnd;
    case kwCellx:
      return rsaClearBorderTargets;
    default:
      // \intbl, \trowd ... : ignored.
      return rsaNone;
  }
}
