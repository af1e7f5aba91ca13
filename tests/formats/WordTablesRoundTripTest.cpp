// Word binary tables as LibreOffice reads what we write: tables of 1 to 63 cells, vertically
// merged cells and cells of several paragraphs, saved by our writer and compared cell by cell with
// what our reader reads back and with the words our text writer gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/Document.h"
#include "document/Par.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"
#include "tests/support/OutsideTools.h"

namespace {

struct TScratchDir {
  std::string Path;
  TScratchDir() {
    char tmpl[] = "/tmp/zex-doctables-XXXXXX";
    if (mkdtemp(tmpl)) Path = tmpl;
  }
  ~TScratchDir() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path + "/" + name, std::ios::binary) << bytes;
    return Path + "/" + name;
  }
};

// A file's text without the byte-order mark LibreOffice's UTF-8 text begins with.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::string SaveAsDoc(TDoc& doc) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfDoc;
  doc.SetRangeToMainPart(o.Range);
  if (doc.WriteFile(o)) return std::string();
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

std::unique_ptr<TDoc> LoadDocBytes(const std::string& bytes) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDoc;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  try {
    if (!doc->Load(options)) return nullptr;
  } catch (const EAbort&) {
    return nullptr;
  }
  return doc;
}

// A word that names its place: table t, row r, cell c, paragraph p, word w.
std::string PlaceWord(int t, int r, int c, int p, int w) {
  return "t" + std::to_string(t) + "r" + std::to_string(r) + "c" + std::to_string(c) + "p" + std::to_string(p) + "w" +
         std::to_string(w);
}

// Tables of 1 to 63 cells between body paragraphs, three rows each: every fourth has its first
// cell merged down the rows, every third has cells of two paragraphs.
std::string TablesDump() {
  std::string dump;
  int index = 0;
  auto par = [&](const std::string& text) { dump += "par " + std::to_string(index++) + " " + text + "\n"; };
  for (int t = 1; t <= 63; ++t) {
    par("\"Before table " + std::to_string(t) + " body text\"{containerbreak}");
    const int width = 9360 / t;
    std::string edges;
    for (int c = 0; c < t; ++c) edges += (c ? "," : "") + std::to_string(width * (c + 1));
    const bool merged = t % 4 == 0 && t > 1;
    const bool twoPars = t % 3 == 0;
    for (int r = 0; r < 3; ++r) {
      std::string merge;
      for (int c = 0; c < t; ++c) merge += std::string(c ? "," : "") + (merged && c == 0 ? (r == 0 ? "1" : "2") : "0");
      for (int c = 0; c < t; ++c) {
        if (merged && c == 0 && r > 0) {
          par("{cell}");
          continue;
        }
        if (twoPars && c % 2 == 0)
          par("format{InTable=1} \"" + PlaceWord(t, r, c, 0, 0) + " " + PlaceWord(t, r, c, 0, 1) + "\"{containerbreak}");
        par("\"" + PlaceWord(t, r, c, 1, 0) + " " + PlaceWord(t, r, c, 1, 1) + "\"{cell}");
      }
      par("{row left=0 edges=" + edges + (merged ? " merge=" + merge : "") + "}");
    }
  }
  par("\"The end\"{containerbreak}");
  return dump;
}

// The tables of a document as fodt_cells.py prints LibreOffice's: a line per table, row and cell
// (its words), "covered" for a cell merged into the one above.
std::string ModelCells(TDoc& doc) {
  std::string out;
  std::string cell;
  const int32_t body = std::min(doc.StoryCounts[0], doc.ParCount());
  for (int32_t p = 0; p < body; ++p) {
    TPar& par = *doc.Par(p);
    const bool rowEnd = doc.IsRowEndPar(p);
    const bool inTable = rowEnd || doc.EndsCell(p) || ParAttr(par, TParFormat::InTable, 0) != 0;
    if (!inTable) continue;
    if (p == doc.GetTableFirstPar(p)) out += "table\n";
    if (p == doc.GetRowFirstPar(p)) out += "row\n";
    if (rowEnd) continue;
    std::string text;
    {
      TPlainText t(par);
      text = WideToUtf8(WideString(t.Text, static_cast<size_t>(std::max(0, par.Length - 1))));
    }
    for (const std::string& w : SplitWords(text)) cell += " " + w;
    if (!doc.EndsCell(p)) continue;
    out += doc.IsMergedCellContinuation(p) ? std::string("covered") : "cell" + cell;
    out += "\n";
    cell.clear();
  }
  return out;
}

}  // namespace

TEST(WordTablesRoundTrip, LibreOfficeReadsEveryCellWeWrite) {
  REQUIRE_TOOL("soffice");
  TScratchDir scratch;
  std::unique_ptr<TDoc> doc = BuildDoc(TablesDump());
  const std::string expected = ModelCells(*doc);
  const std::string bytes = SaveAsDoc(*doc);
  ASSERT_FALSE(bytes.empty());
  const std::string ours = scratch.Put("tables.doc", bytes);

  // Our reader reads back the cells we wrote.
  std::unique_ptr<TDoc> back = LoadDocBytes(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(ModelCells(*back), expected);

  ASSERT_TRUE(ConvertWithLibreOffice("doctables-fodt", {ours}, "fodt", scratch.Path));
  ASSERT_TRUE(ConvertWithLibreOffice("doctables-text", {ours}, "txt:Text (encoded):UTF8", scratch.Path));
  std::string theirs;
  ASSERT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/formats/fodt_cells.py", scratch.Path + "/tables.fodt"}, 60, &theirs))
      << theirs;
  EXPECT_EQ(theirs, expected);

  // LibreOffice's text has the words of our text writer, in the same order.
  std::string out;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", ours, scratch.Path + "/ours.txt", "--to", "txt", "--encoding", "0"}, 120,
                      &out))
      << out;
  EXPECT_EQ(SplitWords(ReadAll(scratch.Path + "/tables.txt")), SplitWords(ReadAll(scratch.Path + "/ours.txt")));
}
