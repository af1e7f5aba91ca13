// Random paragraph splits and joins on a structured document, several to an operation with no
// query between them: the section ranges and field positions that the edits keep up to date
// equal those worked out from scratch, after the edits and again after undoing them all.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "tests/support/LongDocument.h"

namespace {

std::string Ranges(TDoc& d) {
  std::string out;
  for (int32_t i = 0; i < d.Sections->Count; ++i) {
    const TSection* s = d.Sections->Get<TSection>(i);
    out += "s" + std::to_string(s->FirstPar) + "-" + std::to_string(s->LastPar) + " ";
  }
  for (int32_t i = 0; i < d.FieldList->Count; ++i) {
    TTextRange r;
    if (!d.CopyFieldRange(d.FieldList->Get<TField>(i), r)) continue;
    out += "f" + std::to_string(r.Start.Pos.Par) + ":" + std::to_string(r.Start.Pos.Offset) + "-" +
           std::to_string(r.End.Pos.Par) + ":" + std::to_string(r.End.Pos.Offset) + " ";
  }
  return out;
}

// What the document keeps, then what it works out from nothing.
void ExpectKeptEqualsRebuilt(TDoc& d, const std::string& when) {
  d.UpdateSectionRanges();
  d.UpdateFieldIndex();
  const std::string kept = Ranges(d);
  d.SetFlag(dsSectionRangesStale, true);
  d.UpdateSectionRanges();
  d.FieldsChanged();
  d.UpdateFieldIndex();
  EXPECT_EQ(kept, Ranges(d)) << when;
}

}  // namespace

TEST(EditIndexes, SplitsAndJoinsKeepSectionsAndFieldsWhereTheyAre) {
  auto doc = BuildStructuredLongDocument(12, 26, "Liberation Serif", true);
  TDoc& d = *doc;
  ASSERT_GT(d.Sections->Count, 1) << "a section break to move";
  std::mt19937 rng(11);
  const WideString inserts[] = {u"\r", u"x\ry", u"\r\r\r", u"ab"};
  int undoSteps = 0;
  for (int round = 0; round < 40; ++round) {
    TOperation* op = d.BeginOperation(0);
    // A few edits before anything asks where things are.
    for (int k = 0; k < 4; ++k) {
      const int32_t body = d.StoryCounts[0];
      const int32_t p = static_cast<int32_t>(rng() % static_cast<uint32_t>(body - 1));
      if (d.IsTablePar(p) || d.IsTablePar(p + 1) || d.IsTablePar(p + 2)) continue;
      const int32_t len = d.ParLength(p);
      if (rng() % 2) {
        const TTextPos at{p, static_cast<int32_t>(rng() % static_cast<uint32_t>(len))};
        d.ReplaceRangeText(at, at, 0, inserts[rng() % 4]);
      } else if (p + 2 < body) {
        // From inside p to inside a later paragraph: the marks between go.
        const int32_t last = p + 1 + static_cast<int32_t>(rng() % 2);
        const TTextPos from{p, static_cast<int32_t>(rng() % static_cast<uint32_t>(len))};
        const TTextPos to{last, static_cast<int32_t>(rng() % static_cast<uint32_t>(d.ParLength(last)))};
        d.ReplaceRangeText(from, to, 0, u"");
      }
    }
    d.PopOperation();
    d.FinishOperation();
    d.CommitOperation(op);
    ++undoSteps;
    if (round % 5 == 4) ExpectKeptEqualsRebuilt(d, "round " + std::to_string(round));
  }
  ExpectKeptEqualsRebuilt(d, "after the edits");
  for (int i = 0; i < undoSteps; ++i) d.Undo(true);
  ExpectKeptEqualsRebuilt(d, "undone");
}
