// The table paste modes: rows and cells into tables, text spread over cells, and a paste into
// each range of a selection; each one undo step.
#include <gtest/gtest.h>

#include <functional>
#include <cctype>
#include <string>
#include <vector>

#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"

namespace {

// The body as text: cells end with ']', rows with '#', paragraphs are joined with '|'.
std::string Text(TDoc& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.StoryCounts[0]; ++i) {
    if (i) out += '|';
    if (doc.IsRowEndPar(i)) {
      out += '#';
      continue;
    }
    TPlainText plain(*doc.Par(i));
    for (const char16_t* c = plain.Text; *c; ++c) {
      if (*c == 4) out += ']';
      else if (*c >= 0x20 || *c == '\t') out += WideToUtf8(WideString(1, *c));
    }
  }
  return out;
}

// The row width the writer gives is the one layout last found, whatever the undo did: left out.
std::string Rtf(TDoc& doc) {
  std::string out = DocumentRtf(doc);
  for (size_t at; (at = out.find("\\trwWidth")) != std::string::npos;) {
    size_t end = at + 9;
    while (end < out.size() && isdigit(static_cast<unsigned char>(out[end]))) ++end;
    out.erase(at, end - at);
  }
  return out;
}

// An RTF table of rows of cells 1000 twips wide each (widths given override).
std::string RtfTable(const std::vector<std::vector<std::string>>& rows, int32_t width = 1000) {
  std::string s = "{\\rtf1\\ansi ";
  for (const auto& row : rows) {
    s += "\\trowd";
    for (size_t c = 0; c < row.size(); ++c) s += "\\cellx" + std::to_string(width * static_cast<int32_t>(c + 1));
    s += " ";
    for (const auto& cell : row) s += "\\intbl " + cell + "\\cell ";
    s += "\\row ";
  }
  return s + "}";
}

std::string TableDump(int32_t rows, int32_t cols, const std::string& after = "after") {
  std::string dump;
  int32_t par = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c)
      dump += "par " + std::to_string(par++) + " \"" + std::string(1, char('a' + r)) + std::to_string(c) + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row}\n";
  }
  dump += "par " + std::to_string(par) + " \"" + after + "\"{containerbreak}\n";
  return dump;
}

struct TCase {
  const char* Name;
  std::string Dump;
  std::function<void(TDoc&)> Select;
  std::string Pasted;  // RTF
  int32_t Mode;
  std::string Expected;
  bool Message = false;
};

void Caret(TDoc& d, int32_t par, int32_t offset) {
  d.Selection->Reset();
  d.Caret = TLinePos{};
  d.Caret.Pos = TTextPos{par, offset};
}

void Ranges(TDoc& d, std::vector<TTextRange> ranges) {
  d.Selection->Reset();
  d.Selection->SetRange(ranges[0]);
  for (size_t i = 1; i < ranges.size(); ++i) d.Selection->AddRangeRec(ranges[i]);
  d.Caret = TLinePos{};
  d.Caret.Pos = ranges.back().End.Pos;
}

TEST(PasteModes, TableAndRangeModesChangeTheTargetInOneUndoStep) {
  const std::vector<TCase> cases = {
      {"cells 2x3 at the second cell of a 1x3 table: a row and a cell are added", TableDump(1, 3),
       [](TDoc& d) { Caret(d, 1, 0); }, RtfTable({{"p", "q", "r"}, {"s", "t", "u"}}), 3383,
       "a0]|p]|q]|r]|#|]|s]|t]|u]|#|after"},
      {"cells into a table long enough", TableDump(2, 2), [](TDoc& d) { Caret(d, 0, 1); },
       RtfTable({{"p"}, {"s"}}), 3383, "p]|a1]|#|s]|b1]|#|after"},
      {"cells beyond the column limit change nothing", TableDump(1, 30), [](TDoc& d) { Caret(d, 29, 0); },
       RtfTable({std::vector<std::string>(40, "x")}, 100), 3383, "", true},
      {"columns go before the caret's column, rows added for a longer pasted table", TableDump(1, 2),
       [](TDoc& d) { Caret(d, 1, 0); }, RtfTable({{"p"}, {"s"}}), 3382, "a0]|p]|a1]|#|]|s]|]|#|after"},
      {"columns at the end of a row", TableDump(1, 2), [](TDoc& d) { Caret(d, 2, 0); },
       RtfTable({{"p", "q"}}), 3382, "a0]|a1]|p]|q]|#|after"},
      {"40 columns into a 30-column table change nothing", TableDump(1, 30), [](TDoc& d) { Caret(d, 0, 0); },
       RtfTable({std::vector<std::string>(40, "x")}, 100), 3382, "", true},
      {"a table pasted at a caret in a cell comes as new rows", TableDump(2, 2), [](TDoc& d) { Caret(d, 3, 1); },
       RtfTable({{"p", "q"}}), 3360, "a0]|a1]|#|p]|q]|#|b0]|b1]|#|after"},
      {"text pasted at a caret in a cell stays in the cell", TableDump(1, 2), [](TDoc& d) { Caret(d, 1, 1); },
       "{\\rtf1\\ansi x}", 3360, "a0]|ax1]|#|after"},
      {"cell contents: a pasted table becomes text in the cell", TableDump(1, 2), [](TDoc& d) { Caret(d, 1, 0); },
       RtfTable({{"p", "q"}}), 3384, "a0]|p|q|a1]|#|after"},
      {"cell contents at the caret keep a selection's text", TableDump(1, 2),
       [](TDoc& d) {
         Ranges(d, {TextRange(1, 0, 1, 1)});
         d.Caret.Pos = TTextPos{1, 1};
       },
       "{\\rtf1\\ansi x}", 3384, "a0]|ax1]|#|after"},
      {"rows go before the caret's row", TableDump(2, 2), [](TDoc& d) { Caret(d, 3, 0); },
       RtfTable({{"p", "q"}}), 3381, "a0]|a1]|#|p]|q]|#|b0]|b1]|#|after"},
      {"one cell over four selected cells", TableDump(2, 2),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 4, 2)}); }, RtfTable({{"z"}}), 3360,
       "z]|z]|#|z]|z]|#|after"},
      {"two cells over three selected cells, used again from the first", TableDump(1, 3),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 2, 2)}); }, RtfTable({{"y", "z"}}), 3360,
       "y]|z]|y]|#|after"},
      {"three tab-separated words over three cells", TableDump(1, 3),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 2, 2)}); }, "{\\rtf1\\ansi one\\tab two\\tab three}", 3360,
       "one]|two]|three]|#|after"},
      {"text and a table over three cells: each pasted cell fills a cell of its own", TableDump(1, 3),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 2, 2)}); },
       "{\\rtf1\\ansi x\\par \\trowd\\cellx1000\\cellx2000 \\intbl p\\cell \\intbl q\\cell \\row }", 3360,
       "x]|p]|q]|#|after"},
      {"lines over cells, cyclically", TableDump(2, 2),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 4, 2)}); }, "{\\rtf1\\ansi one\\par two}", 3360,
       "one]|two]|#|one]|two]|#|after"},
      {"a word over three ranges", "par 0 \"one two three\"{containerbreak}\n",
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 0, 3), TextRange(0, 4, 0, 7), TextRange(0, 8, 0, 13)}); },
       "{\\rtf1\\ansi abc}", 3360, "abc abc abc"},
      {"two lines into each of two cells", TableDump(1, 2),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 0, 2), TextRange(1, 0, 1, 2)}); }, "{\\rtf1\\ansi x\\par y}", 3360,
       "x|y]|x|y]|#|after"},
      {"a closed paragraph into the ends of two cells", TableDump(1, 2),
       [](TDoc& d) { Ranges(d, {TextRange(0, 1, 0, 2), TextRange(1, 1, 1, 2)}); }, "{\\rtf1\\ansi x\\par}", 3360,
       "ax]|ax]|#|after"},
      {"a word over parts of two cells", TableDump(1, 2),
       [](TDoc& d) { Ranges(d, {TextRange(0, 0, 0, 1), TextRange(1, 1, 1, 2)}); }, "{\\rtf1\\ansi w}", 3360,
       "w0]|aw]|#|after"},
  };
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;  // no spaces added around pasted words
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> messages;
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return 1;
    });
    auto doc = BuildDoc(c.Dump, true);
    c.Select(*doc);
    const std::string before = Rtf(*doc);
    const std::string beforeText = Text(*doc);
    const int32_t history = doc->HistoryIndex;
    TPasteRequest request;
    request.Source = 2;
    request.Mode = c.Mode;
    request.Memory = &c.Pasted;
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    SetMessageDlgHook(nullptr);
    if (c.Message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "This operation would exceed the maximum number of columns in a table row.");
      EXPECT_EQ(Text(*doc), beforeText);
      EXPECT_EQ(Rtf(*doc), before);
      continue;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Text(*doc), c.Expected);
    // Whatever went into the table stays inside it.
    int32_t lastRowEnd = -1;
    for (int32_t i = 0; i < doc->StoryCounts[0]; ++i)
      if (doc->IsRowEndPar(i)) lastRowEnd = i;
    for (int32_t i = 0; i < lastRowEnd; ++i) EXPECT_TRUE(doc->IsTablePar(i)) << "paragraph " << i;
    EXPECT_EQ(doc->HistoryIndex, history + 1) << "one undo step";
    doc->Undo(false);
    EXPECT_EQ(Rtf(*doc), before);
  }
  EditOptions.Flags = editFlags;
}

TEST(PasteModes, AnAppendedCellIsAsWideAsThePastedCellItReceives) {
  auto doc = BuildDoc(TableDump(1, 3), true);
  Caret(*doc, 1, 0);
  // Pasted cells 500, 700 and 900 twips wide.
  const std::string rtf =
      "{\\rtf1\\ansi \\trowd\\cellx500\\cellx1200\\cellx2100 \\intbl p\\cell \\intbl q\\cell \\intbl r\\cell \\row }";
  TPasteRequest request;
  request.Source = 2;
  request.Mode = 3383;
  request.Memory = &rtf;
  doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  const TTableRow* row = doc->GetTableRow(doc->GetRowEndPar(0));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->Format.CellCount, 4);
  // The table's own cells keep their edges; the new one follows the last.
  EXPECT_EQ(row->Format.Cells[2].RightEdge - row->Format.Cells[1].RightEdge, 1440);
  EXPECT_EQ(row->Format.Cells[3].RightEdge - row->Format.Cells[2].RightEdge, 900);
}

// Plain text from another program spreads over selected cells as formatted text does.
TEST(PasteModes, PlainTabSeparatedTextFillsSelectedCells) {
  auto doc = BuildDoc(TableDump(1, 3), true);
  Ranges(*doc, {TextRange(0, 0, 2, 2)});
  ClipboardSetData({{kMimeText, "one\ttwo\tthree"}});
  TPasteRequest request;
  doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  EXPECT_EQ(Text(*doc), "one]|two]|three]|#|after");
  ClipboardClear();
}

// Plain text from the clipboard goes in with the format of the place it lands in and the language
// the clipboard gives; without one it keeps the language there.
TEST(PasteModes, PlainTextTakesTheFormatThereAndTheClipboardsLanguage) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;
  const std::string german("\x07\x04\x00\x00", 4);
  // The middle cell is bold, its neighbours are not; the caret ends in the last cell.
  const std::string table = "par 0 \"a0\"{cell}\npar 1 {Bold=1}\"a1\"{cell}\npar 2 \"a2\"{cell}\npar 3 {row}\n"
                            "par 4 \"after\"{containerbreak}\n";
  const struct {
    const char* Name;
    std::string Dump;
    std::vector<TTextRange> Selected;  // empty: the caret at the first position of Expected
    std::string Locale;
    std::string Expected;
    std::vector<TTextPos> Words;  // a character of each pasted word
    std::vector<int32_t> Bold;
    int32_t Language;  // 0: the one the paragraph had
  } cases[] = {
      {"at a caret", "par 0 \"ab\"{containerbreak}\n", {}, german, "aone|twob", {{0, 1}, {1, 0}}, {0, 0}, 0x407},
      {"over cells", table, {TextRange(0, 0, 2, 2)}, german, "one]|two]|three]|#|after", {{0, 0}, {1, 0}, {2, 0}},
       {0, 1, 0}, 0x407},
      {"over cells, no language given", table, {TextRange(0, 0, 2, 2)}, "", "one]|two]|three]|#|after",
       {{0, 0}, {1, 0}, {2, 0}}, {0, 1, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(c.Dump, true);
    if (c.Selected.empty())
      Caret(*doc, 0, 1);
    else
      Ranges(*doc, c.Selected);
    const int32_t own = doc->GetCharAttr(0, 1, caLanguage);
    TClipItems items{{kMimeText, c.Selected.empty() ? "one\ntwo" : "one\ttwo\tthree"}};
    if (!c.Locale.empty()) items.emplace_back(kMimeLocale, c.Locale);
    ClipboardSetData(items);
    TPasteRequest request;
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    EXPECT_EQ(Text(*doc), c.Expected);
    for (size_t i = 0; i < c.Words.size(); ++i) {
      SCOPED_TRACE(i);
      TCharFormat f;
      doc->GetCharFormat(c.Words[i].Par, c.Words[i].Offset + 1, f);
      EXPECT_EQ(f.Bold > 0 ? 1 : 0, c.Bold[i]);
      EXPECT_EQ(f.Language, c.Language ? c.Language : own);
    }
  }
  ClipboardClear();
  EditOptions.Flags = editFlags;
}

// An inserted clip blends into the cells a whole table of it goes over (its size gives way to the
// cells'); text spread over cells keeps its own size, whatever clip it came from.
TEST(PasteModes, AClipBlendsIntoCellsItReplacesButTextSpreadOverCellsKeepsItsFormat) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;
  const struct {
    const char* Name;
    std::string Pasted;
    std::string Expected;
    bool KeepsSize;
  } cases[] = {
      {"a table over two cells", "{\\rtf1\\ansi \\trowd\\cellx1000 \\intbl\\fs40 z\\cell \\row }",
       "z]|z]|a2]|#|after", false},
      {"words over two cells", "{\\rtf1\\ansi \\fs40 one\\tab two}", "one]|two]|a2]|#|after", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(TableDump(1, 3), true);
    const int32_t cellSize = doc->GetCharAttr(2, 1, caSize);
    Ranges(*doc, {TextRange(0, 0, 1, 2)});
    TPasteRequest request;
    request.Source = 2;
    request.Memory = &c.Pasted;
    {
      TFlagScope clip(*doc, dsInsertingClip);
      doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    }
    EXPECT_EQ(Text(*doc), c.Expected);
    for (int32_t cell : {0, 1}) EXPECT_EQ(doc->GetCharAttr(cell, 1, caSize), c.KeepsSize ? 40 : cellSize) << cell;
  }
  EditOptions.Flags = editFlags;
}

// A clip with a leading space pasted after a space: space adjustment takes out both, and the
// clip starts where the first was, so its first character blends in too. Ctrl held keeps the clip's own formats; a clip of tables keeps
// its font.
TEST(PasteModes, AClipBlendsFromItsFirstCharacterUnlessCtrlIsHeld) {
  const uint32_t editFlags = EditOptions.Flags;
  const uint16_t dispatcherFlags = DocOpenFlags();
  const struct {
    const char* Name;
    uint32_t Edit;         // space adjustment on or off
    uint16_t Dispatcher;   // Ctrl held, a clip of tables
    std::string Expected;
    bool ClipFont, ClipSize;  // of every inserted character
  } cases[] = {
      {"space taken out", 0x20, 0, "ab, c", false, false},
      {"no space adjustment", 0, 0, "ab  , c", false, false},
      {"Ctrl held", 0x20, kDispatcherClipCtrl, "ab, c", true, true},
      {"a clip of tables", 0x20, kDispatcherTablesClip, "ab, c", true, false},
  };
  const std::string clip = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f1\\fs40  , c}";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildPars({R"("ab ")"}, true);
    const int32_t placeFont = doc->GetCharAttr(0, 1, caFont), placeSize = doc->GetCharAttr(0, 1, caSize);
    Caret(*doc, 0, 3);
    EditOptions.Flags = (editFlags & ~0x20u) | c.Edit;
    DocOpenFlags() = static_cast<uint16_t>(dispatcherFlags | c.Dispatcher);
    TPasteRequest request;
    request.Source = 2;
    request.Memory = &clip;
    {
      TFlagScope inserting(*doc, dsInsertingClip);
      doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    }
    DocOpenFlags() = dispatcherFlags;
    ASSERT_EQ(Text(*doc), c.Expected);
    const int32_t first = c.Expected.find(','), last = static_cast<int32_t>(c.Expected.size());
    for (int32_t i = first; i < last; ++i) {
      if (c.Expected[static_cast<size_t>(i)] == ' ') continue;
      // Offsets count from 1 for the character before them.
      EXPECT_EQ(doc->GetCharAttr(0, i + 1, caFont) != placeFont, c.ClipFont) << i;
      EXPECT_EQ(doc->GetCharAttr(0, i + 1, caSize), c.ClipSize ? 40 : placeSize) << i;
    }
  }
  EditOptions.Flags = editFlags;
}

// A pasted list item right after a list like its own continues that list: it is numbered on.
TEST(PasteModes, APastedListItemContinuesTheListBeforeIt) {
  const std::string list = "list 0 single=1\nlevel 0 text=\"\\x00.\" par{FirstIndent=-360 LeftIndent=360}\n";
  auto source = BuildDoc(list + "par 0 format{List=#0} \"c\"{containerbreak}\n", true);
  const std::string rtf = DocumentRtf(*source);
  auto doc = BuildDoc(list + "par 0 format{List=#0} \"a\"{containerbreak}\npar 1 format{List=#0} \"b\"{containerbreak}\n"
                             "par 2 \"end\"{containerbreak}\n",
                      true);
  Caret(*doc, 2, 0);
  TPasteRequest request;
  request.Source = 2;
  request.Memory = &rtf;
  doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  ASSERT_EQ(Text(*doc), "a|b|c|end");
  EXPECT_EQ(ListOfFormat(doc->Par(2)->Format), ListOfFormat(doc->Par(0)->Format));
  if (doc->Flag(dsRenumberLists)) doc->RenumberLists();
  ASSERT_NE(doc->Par(2)->Label, nullptr);
  TPlainText label(*doc->Par(2)->Label);
  EXPECT_EQ(WideToUtf8(WideString(label.Text, static_cast<size_t>(doc->Par(2)->Label->Length))).substr(0, 2), "3.");
  EXPECT_EQ(doc->PastedLists->Count, 0);
}

// Whole rows copied here and pasted over whole selected rows replace them, whatever their shape;
// other table selections or content of unknown kind take the pasted cells cell by cell.
TEST(PasteModes, RowsReplaceSelectedRowsThatEndARow) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;
  const std::string pasted = RtfTable({{"p", "q", "r"}});
  const struct {
    const char* Name;
    TTextRange Selected;
    std::string Transfer;  // the clipboard's own bytes: flags, table kind
    std::string Expected;
  } cases[] = {
      {"two whole rows", TextRange(0, 0, 4, 3), std::string("\x02\x02", 2), "p]|q]|r]|#|c0]|c1]|#|after"},
      {"the table's last rows", TextRange(3, 0, 7, 3), std::string("\x02\x02", 2), "a0]|a1]|#|p]|q]|r]|#|after"},
      {"rows of unknown kind", TextRange(0, 0, 4, 3), "", "p]|q]|#|r]|p]|#|c0]|c1]|#|after"},
      {"one cell", TextRange(0, 0, 0, 3), std::string("\x02\x02", 2), "p]|a1]|#|b0]|b1]|#|c0]|c1]|#|after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(TableDump(3, 2), true);
    Ranges(*doc, {c.Selected});
    TClipItems items{{kMimeRtf, pasted}};
    if (!c.Transfer.empty()) items.emplace_back(kMimeZex, c.Transfer);
    ClipboardSetData(items);
    const std::string before = Rtf(*doc);
    TPasteRequest request;
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    EXPECT_EQ(Text(*doc), c.Expected);
    doc->Undo(false);
    EXPECT_EQ(Rtf(*doc), before);
  }
  ClipboardClear();
  EditOptions.Flags = editFlags;
}

// Floating shapes with nothing else go in as they are, whatever mode the target or the copy
// would choose for text: a shape copied with a block, pasted into a table cell, or alone.
TEST(PasteModes, OnlyFloatingShapesArePastedAsTheyAre) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;
  std::string hex;
  for (unsigned char b : MakeTestPicture("png", 20, 10)) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  const std::string shape = "{\\rtf1 {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000\\shpwr0"
                            "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + hex + "}}}}}}";
  const struct {
    const char* Name;
    std::string Dump;
    TTextPos At;
    std::string Transfer;
  } cases[] = {
      {"copied with a block", "par 0 \"abcdefgh\"{containerbreak}\n", {0, 5}, std::string("\x05\x00", 2)},
      {"at a caret in a cell", TableDump(1, 2), {1, 1}, ""},
      {"plain", "par 0 \"abcdefgh\"{containerbreak}\n", {0, 5}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(c.Dump, true);
    Caret(*doc, c.At.Par, c.At.Offset);
    TClipItems items{{kMimeRtf, shape}};
    if (!c.Transfer.empty()) items.emplace_back(kMimeZex, c.Transfer);
    ClipboardSetData(items);
    const std::string text = Text(*doc);
    const int32_t shapes = doc->Graphics ? doc->Graphics->Count : 0;
    TPasteRequest request;
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    EXPECT_EQ(Text(*doc), text);
    ASSERT_NE(doc->Graphics, nullptr);
    EXPECT_EQ(doc->Graphics->Count, shapes + 1);
  }
  ClipboardClear();
  EditOptions.Flags = editFlags;
}

// A vertical block copied here goes in line by line at the column it is pasted at; where the
// story ends first, paragraphs are added.
TEST(PasteModes, ABlockGoesInLineByLineAtTheSameColumn) {
  const uint32_t editFlags = EditOptions.Flags;
  EditOptions.Flags &= ~0x20u;
  struct TBlockCase {
    const char* Name;
    std::vector<std::string> Pars;
    TTextPos At;
    std::string Expected;
    bool Folded = false;  // the first paragraph a folded heading over the second
  } cases[] = {
      // Lines of the same characters, so that the same column is the same offset.
      {"into the paragraphs below", {"abcdefgh", "abcdefgh", "abcdefgh"}, {0, 5}, "abcdeXXfgh|abcdeYYfgh|abcdeZZfgh"},
      {"at another column", {"abcdefgh", "abcdefgh", "abcdefgh"}, {0, 2}, "abXXcdefgh|abYYcdefgh|abZZcdefgh"},
      {"the story ends in the second paragraph", {"abcdefgh", "abcdefgh"}, {0, 5}, "abcdeXXfgh|abcdeYYfgh|ZZ"},
      {"at the document's end", {"abcdefgh"}, {0, 5}, "abcdeXXfgh|YY|ZZ"},
      {"into a folded paragraph, which is shown", {"abcdefgh", "abcdefgh", "abcdefgh"}, {0, 5},
       "abcdeXXfgh|abcdeYYfgh|abcdeZZfgh", true},
  };
  for (const TBlockCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string dump;
    for (size_t i = 0; i < c.Pars.size(); ++i)
      dump += "par " + std::to_string(i) + " \"" + c.Pars[i] + "\"" + (i + 1 == c.Pars.size() ? "{containerbreak}" : "") + "\n";
    auto doc = BuildDoc(dump, true);
    if (c.Folded) {
      for (int32_t p : {0, 2}) doc->Par(p)->Format.Set(TParFormat::OutlineLevel, 0);
      doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);
      doc->FoldsStale = 1;
      int32_t first = -1, last = -1;
      ASSERT_TRUE(doc->FindFold(1, first, last));
    }
    Caret(*doc, c.At.Par, c.At.Offset);
    ClipboardSetData({{kMimeRtf, "{\\rtf1\\ansi XX\\par YY\\par ZZ}"}, {kMimeZex, std::string("\x05\x00", 2)}});
    const std::string before = Rtf(*doc), beforeText = Text(*doc);
    const int32_t history = doc->HistoryIndex;
    TPasteRequest request;
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    EXPECT_EQ(Text(*doc), c.Expected);
    EXPECT_EQ(doc->HistoryIndex, history + 1) << "one undo step";
    doc->Undo(false);
    if (c.Folded) {
      // The heading opened stays open: the undo gives the text back, not the view.
      EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Collapsed), 0u);
      EXPECT_EQ(Text(*doc), beforeText);
    } else {
      EXPECT_EQ(Rtf(*doc), before);
    }
  }
  ClipboardClear();
  EditOptions.Flags = editFlags;
}

}  // namespace
