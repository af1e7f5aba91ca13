// The table-formats document: the rows of its first table give new tables their look.
#include <cstring>
#include <memory>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "files/DocLoad.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "layout/StandIns.h"
#include "layout/TableLayout.h"

static_assert(kCellFormatBytes == sizeof(TParFormat) + sizeof(TCharFormat));

std::vector<TRowFormat> LoadTableFormatRows(TMemory* cellFormats) {
  std::vector<TRowFormat> out;
  if (cellFormats) cellFormats->SetSize(0);
  const WideString path = GetDefaultTablePath();
  // An open document of that path is read as it is; otherwise the file is loaded into a
  // document of its own, freed when done. A missing or unreadable file gives no rows (a missing
  // one without an error message: most users never make one).
  TDoc* doc = FindDocByPath(path);
  std::unique_ptr<TDoc> loaded;
  if (!doc && FileExists(path)) {
    loaded = LoadDocumentWithoutWindow(path);
    doc = loaded.get();
  }
  if (!doc) return out;
  int32_t first = -1;
  for (int32_t p = 0; p < doc->ParCount() && first < 0; ++p)
    if (doc->IsTablePar(p)) first = doc->GetTableFirstPar(p);
  if (first < 0) return out;
  TTextRange table;
  std::vector<TTableRow*> rows;
  doc->GetTableRows(first, table, &rows);
  int32_t rowFirst = first;
  for (const TTableRow* row : rows) {
    out.push_back(row->Format);
    TRowFormat& f = out.back();
    for (int32_t c = 0; c < kMaxRowCells; ++c) f.Cells[c].ParFormat = nullptr, f.Cells[c].CharFormat = nullptr;
    if (cellFormats) {
      const int32_t rowEnd = doc->GetRowEndPar(rowFirst);
      int32_t cellFirst = rowFirst;
      for (int32_t c = 0; c < f.CellCount; ++c) {
        // A row with fewer cell paragraphs than cells repeats its last cell's formats.
        const int32_t p = std::min(cellFirst, std::max(rowFirst, rowEnd - 1));
        TCharFormat cf;
        doc->GetCharFormat(p, 0, cf);
        uint8_t* at = cellFormats->AppendSpace(kCellFormatBytes);
        memcpy(at, &doc->Par(p)->Format, sizeof(TParFormat));
        memcpy(at + sizeof(TParFormat), &cf, sizeof(TCharFormat));
        if (cellFirst < rowEnd) cellFirst = doc->GetCellLastPar(cellFirst) + 1;
      }
    }
    rowFirst = doc->GetRowEndPar(rowFirst) + 1;
  }
  return out;
}

std::vector<TRowFormat> LoadDefaultTableTemplate(TMemory& formats) {
  std::vector<TRowFormat> rows = LoadTableFormatRows(&formats);
  size_t k = 0;
  for (TRowFormat& f : rows)
    for (int32_t c = 0; c < f.CellCount; ++c, ++k) {
      if ((k + 1) * kCellFormatBytes > static_cast<size_t>(formats.Size)) break;
      const uint8_t* at = formats.Data + k * kCellFormatBytes;
      f.Cells[c].ParFormat = reinterpret_cast<const TParFormat*>(at);
      f.Cells[c].CharFormat = reinterpret_cast<const TCharFormat*>(at + sizeof(TParFormat));
    }
  return rows;
}
