// Indexes: sorting in the index's language, page lists and ranges, cross references, letter
// headings, columns, entry types, the bound on regeneration while pages move, and a golden dump
// of an index over twenty entries on three levels.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FieldTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixedLayout.h"

namespace {

int fieldNumber = 0;

// An index entry (XE field) in the builder's text form; the code's quotes are escaped.
std::string XE(const std::string& code) {
  std::string quoted;
  for (char c : code) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::string head = "#" + std::to_string(fieldNumber++) + " kind 0 type XE";
  return "{field< " + head + " \"" + quoted + "\"}{field> " + head + "}";
}

// A document whose paragraphs are given in the builder's form, one a page (the layout has one
// line a page), with an empty paragraph at the end for the index.
std::unique_ptr<TDoc> Pages(std::vector<std::string> pars, const std::string& more = "") {
  EnsureCharClasses();
  std::string dump = more;
  int i = 0;
  for (const std::string& p : pars) dump += "par " + std::to_string(i++) + " " + p + "{containerbreak}\n";
  dump += "par " + std::to_string(i) + " {containerbreak}\n";
  fieldNumber = 0;
  auto doc = BuildDoc(dump, true);
  UseFixedLayout(*doc, 60, 1);
  doc->Caret.Pos = {doc->ParCount() - 1, 0};
  return doc;
}


// The paragraphs of the index (from the one the caret was in), each "style|text".
std::string IndexLines(TDoc& doc, int from) {
  std::string out;
  for (int p = from; p < doc.ParCount(); ++p) {
    const TStyle* s = doc.Styles->StyleAt(doc.Par(p)->Format.Get(TParFormat::Style));
    out += WideToUtf8(s->Name) + "|" + PlainParText(doc, p) + "\n";
  }
  return out;
}

void MakeIndex(TDoc& doc, const std::u16string& code) {
  WideString c = code;
  doc.DoOperation1(okInsertIndex, reinterpret_cast<TOpArg>(&c));
}

}  // namespace

TEST(Index, SortingPagesAndRanges) {
  auto doc = Pages({"\"z\"" + XE("XE \"Zebra\""), "\"a\"" + XE("XE \"apple\"") + XE("XE \"apple\""),
                    "\"b\"" + XE("XE \"Apple:pie\"") + XE("XE \"apple\""), "\"c\"" + XE("XE \"Apple:pie\""),
                    "\"d\"{field< #90 kind 1 \"Span\"}", "\"e\"" + XE("XE \"span\" \\r Span"), "\"f\"{field> #90 kind 1 \"Span\"}"});
  int from = doc->ParCount() - 1;
  MakeIndex(*doc, u"INDEX \\z \"1033\"");
  EXPECT_EQ(IndexLines(*doc, from),
            "Index 1|apple, 2, 3\n"
            "Index 1|Apple\n"
            "Index 2|pie, 3, 4\n"
            "Index 1|span, 5-7\n"
            "Index 1|Zebra, 1\n"
            "Normal|\n");
  TTextRange r;
  ASSERT_TRUE(doc->FindFieldOfTypeAt(TTextPos{from, 0}, ftIndex, &r));
  EXPECT_EQ(r.End.Pos.Par, from + 4);
  // One undo removes the index.
  doc->Undo(true);
  EXPECT_EQ(IndexLines(*doc, from), "Normal|\n");
}

TEST(Index, CrossReferencesAndInvalidBookmarks) {
  for (auto [language, styled] : {std::pair{u"1033", true}, {u"1031", false}}) {
    auto doc = Pages({"\"a\"" + XE("XE \"cat\" \\t \"See dog\""), "\"b\"" + XE("XE \"cat\""), "\"c\"" + XE("XE \"eel\" \\r Gone")});
    int from = doc->ParCount() - 1;
    MakeIndex(*doc, u"INDEX \\z \"" + WideString(language) + u"\"");
    EXPECT_EQ(PlainParText(*doc, from), "cat, 2. See dog");
    EXPECT_EQ(PlainParText(*doc, from + 1), "eel, Error: invalid bookmark \"Gone\" in entry on page 3!");
    std::string dump = DumpParText(*doc->Par(from));
    EXPECT_EQ(dump.find("{Italic=1}\"See \"{Italic=0}") != std::string::npos, styled) << dump;
    TCharFormat cf;
    doc->GetCharFormat(from + 1, 8, cf);
    EXPECT_EQ(cf.Bold, 1);
    EXPECT_EQ(cf.Color, 0x0000C0);
  }
  auto empty = Pages({"\"x\""});
  MakeIndex(*empty, u"INDEX");
  EXPECT_EQ(PlainParText(*empty, 1), "No index entries found.");
}

TEST(Index, HeadingsTypesAndColumns) {
  auto doc = Pages({"\"a\"" + XE("XE \"\xC3\x89" "clair\""), "\"b\"" + XE("XE \"Eel\" \\f \"i.\""), "\"c\"" + XE("XE \"fig\""),
                    "\"d\"" + XE("XE \"other\" \\f \"x\"")});
  int from = doc->ParCount() - 1;
  MakeIndex(*doc, u"INDEX \\h \"A\" \\c \"2\" \\e \"\t\"");
  // A section break before and after the index, which has two equal columns of its own.
  EXPECT_EQ(IndexLines(*doc, from),
            "Normal|\n"
            "Index Heading|E\n"
            "Index 1|\xC3\x89" "clair>1\n"
            "Index 1|Eel>2\n"
            "Index Heading|F\n"
            "Index 1|fig>3\n"
            "Normal|\n"
            "Normal|\n");
  doc->UpdateSectionRanges();
  ASSERT_EQ(doc->Sections->Count, 3);
  TSection* own = doc->GetParSection(from + 2);
  EXPECT_EQ(own->Columns.Count, 2);
  EXPECT_EQ(own->BreakKind, 0);
  EXPECT_EQ(doc->GetParSection(from)->Columns.Count, 1);
  // An index of the type "x" lists only that entry.
  auto typed = Pages({"\"a\"" + XE("XE \"one\""), "\"b\"" + XE("XE \"two\" \\f \"X\"")});
  MakeIndex(*typed, u"INDEX \\f \"x\"");
  EXPECT_EQ(PlainParText(*typed, 2), "two, 2");
  // Inside a table the column count is ignored.
  auto table = Pages({"\"a\"" + XE("XE \"one\"")});
  TParFormat inTable = UndefinedParFormat;
  inTable.Set(TParFormat::InTable, 1);
  TTextRange last = TextRange(1, 0, 1, 0);
  table->FormatParagraphs(nullptr, &last, &inTable);
  MakeIndex(*table, u"INDEX \\c \"2\"");
  EXPECT_EQ(table->Sections->Count, 1);
  EXPECT_EQ(PlainParText(*table, 1), "one, 1");
}

namespace {

// A layout whose pages move on every pass: each complete layout puts the text one page further.
// Every complete layout moves the text one page on (the pages' numbers change; the shared pages
// of the fixed layout get their numbers back when the layout goes).
class TMovingLayout : public TFixedLayout {
 public:
  TMovingLayout() : TFixedLayout(60, 1) {}
  ~TMovingLayout() override {
    for (auto& [page, index] : original_) page->PageIndex = index;
  }
  int32_t Passes = 0;
  void FormatAllPages(TDoc& doc) override {
    ++Passes;
    TFixedLayout::FormatAllPages(doc);
    for (int32_t p = 0; p < doc.ParCount(); ++p)
      for (int32_t i = 0; i < doc.Par(p)->LineCount(); ++i)
        if (TBox* box = doc.Par(p)->GetLine(i)->Box) original_.emplace(box->Page, box->Page->PageIndex);
    for (auto& [page, index] : original_) page->PageIndex = index + Passes;
  }

 private:
  std::map<TPage*, int32_t> original_;
};

}  // namespace

TEST(Index, RegenerationEndsAfterThreeRuns) {
  auto doc = Pages({"\"a\"" + XE("XE \"one\"")});
  auto layout = std::make_unique<TMovingLayout>();
  TMovingLayout& moving = *layout;
  doc->SetLayout(std::move(layout));
  int32_t index = doc->HistoryIndex;
  MakeIndex(*doc, u"INDEX");
  // Three runs, each between two complete layouts; the last result stays.
  EXPECT_EQ(moving.Passes, 6);
  int32_t run3Page = 5 + 1;  // laid out for the third run after five earlier passes
  EXPECT_EQ(PlainParText(*doc, 1), "one, " + std::to_string(run3Page));
  TTextRange r;
  int indexes = 0;
  doc->UpdateFieldIndex();
  for (int32_t i = 0; i < doc->FieldList->Count; ++i) indexes += doc->FieldList->Get<TField>(i)->Type == ftIndex;
  EXPECT_EQ(indexes, 1);
  doc->Undo(true);
  EXPECT_EQ(doc->HistoryIndex, index);
  EXPECT_EQ(PlainParText(*doc, 1), "");
  EXPECT_FALSE(doc->FindFieldOfTypeAt(TTextPos{1, 0}, ftIndex, &r));
}

TEST(Index, GoldenIndexOfTwentyEntries) {
  std::vector<std::string> pars;
  const char* entries[] = {"Tree:oak:red",  "Tree:oak:white", "Tree:pine",     "Tree:birch",  "Flower:rose",
                           "Flower:tulip",  "Flower:rose",    "Bird",          "Bird:crow",   "Bird:wren",
                           "Tree:oak:red",  "Stone",          "Stone:granite", "Flower:lily", "Tree:ash",
                           "Bird:crow",     "Water:river",    "Water:sea",     "Tree:pine",   "Ant"};
  for (size_t i = 0; i < std::size(entries); ++i)
    pars.push_back("\"p\"" + XE("XE \"" + std::string(entries[i]) + "\"" + (i % 7 == 3 ? " \\b" : "") + (i % 5 == 4 ? " \\i" : "")));
  auto doc = Pages(pars);
  int from = doc->ParCount() - 1;
  MakeIndex(*doc, u"INDEX \\h \"A\" \\z \"1033\"");
  std::string dump;
  for (int p = from; p < doc->ParCount(); ++p)
    dump += WideToUtf8(doc->Styles->StyleAt(doc->Par(p)->Format.Get(TParFormat::Style))->Name) + " " +
            DumpParText(*doc->Par(p)) + "\n";
  EXPECT_EQ(dump, R"(Index Heading {field< #20 kind 0 type 8 "INDEX \\h \"A\" \\z \"1033\""}{Font="Arial"}{Size=20}{Bold=1}"A"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Ant, "{Italic=1}"20"{Italic=0}{containerbreak}
Index Heading {Font="Arial"}{Size=20}{Bold=1}"B"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Bird, 8"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"crow, 9, 16"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"wren, "{Italic=1}"10"{Italic=0}{containerbreak}
Index Heading {Font="Arial"}{Size=20}{Bold=1}"F"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Flower"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"lily, 14"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"rose, "{Italic=1}"5"{Italic=0}", 7"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"tulip, 6"{containerbreak}
Index Heading {Font="Arial"}{Size=20}{Bold=1}"S"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Stone, 12"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"granite, 13"{containerbreak}
Index Heading {Font="Arial"}{Size=20}{Bold=1}"T"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Tree"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"ash, "{Italic=1}"15"{Italic=0}{containerbreak}
Index 2 {Font="Arial"}{Size=20}"birch, "{Bold=1}"4"{Bold=0}{containerbreak}
Index 2 {Font="Arial"}{Size=20}"oak"{containerbreak}
Index 3 {Font="Arial"}{Size=20}"red, 1, "{Bold=1}"11"{Bold=0}{containerbreak}
Index 3 {Font="Arial"}{Size=20}"white, 2"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"pine, 3, 19"{containerbreak}
Index Heading {Font="Arial"}{Size=20}{Bold=1}"W"{containerbreak}
Index 1 {Font="Arial"}{Size=20}"Water"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"river, 17"{containerbreak}
Index 2 {Font="Arial"}{Size=20}"sea, "{Bold=1}"18"{field> #20 kind 0 type 8 "INDEX \\h \"A\" \\z \"1033\""}{Bold=0}{containerbreak}
Normal {containerbreak}
)") << dump;
}
