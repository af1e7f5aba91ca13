// Sub-operations that change a few paragraphs of a document leave the lines of the others in
// place, undone and redone alike.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Operations.h"
#include "tests/ops/NoteTestSupport.h"
#include "tests/ops/SectionTestSupport.h"
#include "tests/support/FixedLayout.h"

namespace {

void LayOutEveryPar(TDoc& doc) {
  TFixedLayout layout(20, 40);
  for (int32_t i = 0; i < doc.ParCount(); ++i) layout.BreakLines(doc, *doc.Par(i), 0);
}

// 'k' for a paragraph that kept its lines, '-' for one that lost them.
std::string KeptLines(TDoc& doc) {
  std::string s;
  for (int32_t i = 0; i < doc.ParCount(); ++i) s += doc.Par(i)->LineCount() > 0 ? 'k' : '-';
  return s;
}

std::unique_ptr<TSubOp> PageChange(TDoc& doc, int section, const TPageParams& params) {
  auto op = std::make_unique<TChgPageParamsOp>();
  op->Doc = &doc;
  op->Add(Sec(doc, section), params);
  return op;
}

}  // namespace

TEST(KeptLines, OnlyChangedParagraphsLoseTheirLines) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TDoc>()> build;
    // Records the change as one sub-operation and returns it.
    std::function<std::unique_ptr<TSubOp>(TDoc&)> change;
    const char* kept;
  } cases[] = {
      {"page settings of the middle section: its paragraphs and the header",
       [] { return ThreeSections(); },
       [](TDoc& d) {
         TPageParams wide = Sec(d, 1)->Page;
         wide.Width = 16838;
         return PageChange(d, 1, wide);
       },
       "k--k-"},
      {"page settings that are the same: only the header",
       [] { return BuildDoc(SectionLine(0, "slots=-,#0,-,-,-,-") + "par 0 \"one\"{containerbreak}\n" + ContainerLine(1, 0, "Head"), true); },
       [](TDoc& d) { return PageChange(d, 0, Sec(d, 0)->Page); },
       "k-"},
      {"mirrored margins hold for every section: everything",
       [] {
         return BuildDoc(SectionLine(0) + SectionLine(1) + "par 0 \"one\"{section}\npar 1 \"two\"{containerbreak}\n", true);
       },
       [](TDoc& d) {
         TPageParams mirrored = Sec(d, 0)->Page;
         mirrored.MirrorMargins = 1;
         return PageChange(d, 0, mirrored);
       },
       "--"},
      {"default tab interval: the paragraphs with tabs",
       [] { return BuildPars({R"("a"{tab}"b")", R"("plain")", R"("c"{tab})", R"("end")"}, true); },
       [](TDoc& d) {
         auto op = std::make_unique<TFmtTabsOp>();
         op->Doc = &d;
         op->TabInterval = 360;
         op->TabTable = kUndefined32;
         op->Executions = 1;  // no tab table to apply
         return std::unique_ptr<TSubOp>(std::move(op));
       },
       "-k-k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = c.build();
    std::unique_ptr<TSubOp> op = c.change(*doc);
    for (int pass = 0; pass < 3; ++pass) {
      LayOutEveryPar(*doc);
      op->Exchange();
      EXPECT_EQ(KeptLines(*doc), c.kept) << "pass " << pass;
    }
  }
}

// Converting a note renumbers the others: the paragraphs holding marks and the note texts are
// laid out again, the body paragraphs without notes keep their lines.
TEST(KeptLines, ConvertedNotesKeepLinesOfBodyWithoutMarks) {
  auto doc = BuildPars({R"("alpha beta")", R"("gamma")", R"("delta")"}, true);
  TField* mark = InsertNoteAt(*doc, TextRange(0, 1, 0, 1));
  InsertNoteAt(*doc, TextRange(2, 1, 2, 1), 2);
  ASSERT_NE(mark, nullptr);
  auto op = std::make_unique<TConvertNotesOp>();
  op->Doc = doc.get();
  op->Notes = AcquireList();
  op->Notes->Add(mark->LinkedField);
  for (int pass = 0; pass < 2; ++pass) {
    LayOutEveryPar(*doc);
    op->Exchange();
    EXPECT_EQ(KeptLines(*doc), "-k---") << "pass " << pass;
  }
}
