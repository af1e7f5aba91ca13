// Read then lay out: the bytes loaded as a document file (format detection picks the reader) and
// the document laid out as showing, printing or exporting it does. Damaged input may end in the
// program's exceptions or refusals; a document that loads has a body paragraph, and its layout
// ends: it completes within the pages asked for, or every page it built places text of the body
// or the notes (a blank page of the wrong parity aside, never two in a row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/Document.h"
#include "files/DocLoad.h"
#include "foundation/Containers.h"
#include "fuzz/FuzzSupport.h"
#include "layout/Boxes.h"
#include "platform/rtl/Strings.h"

// The pages laid out: enough for every structure to meet a page end, few enough to stay quick.
inline constexpr int32_t kFuzzLayoutPages = 40;

inline void FuzzReadThenLayOut(const uint8_t* data, size_t size) {
  FuzzScratch();
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  std::unique_ptr<TDoc> doc = LoadDocumentWithoutWindow(Utf8ToWide(file.Path()));
  if (!doc) return;
  FuzzCheck(doc->StoryCounts[0] >= 1 && doc->StoryCounts[0] <= doc->ParCount(), "a read document has a body paragraph");
  doc->Paginate(0, kFuzzLayoutPages);
  FuzzCheck(doc->Pages && doc->Pages->Count >= 1, "a laid-out document has a page");
  FuzzCheck(doc->FormattingComplete || doc->Pages->Count > kFuzzLayoutPages, "a layout stops only when done or at the pages asked for");
  bool emptyBefore = false;
  for (int32_t i = 0; i < doc->Pages->Count; ++i) {
    TList* lines = doc->Pages->Get<TPage>(i)->CollectLines(AreaSet({0, 1, 2}));
    const bool empty = lines->Count == 0;
    ReleaseList(lines);
    FuzzCheck(!(empty && emptyBefore), "no two pages in a row place nothing");
    emptyBefore = empty;
  }
}
