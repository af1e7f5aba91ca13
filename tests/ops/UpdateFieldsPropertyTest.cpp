// Property: in random documents with random fields of the updatable types (the clock held still),
// updating every field reaches a fixed point (a second update records nothing), and undoing the
// update gives back every previous result byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Words.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixedLayout.h"

namespace {

TDateTime StillNow() { return 46000.25; }

std::string Bytes(TDoc& doc) {
  std::string s;
  for (int i = 0; i < doc.ParCount(); ++i)
    s.append(reinterpret_cast<const char*>(doc.Par(i)->Text.Data), static_cast<size_t>(doc.Par(i)->Text.Size)) += '|';
  return s;
}

}  // namespace

TEST(UpdateFieldsProperty, UpdatesReachAFixedPointAndUndoRestoresEveryResult) {
  EnsureCharClasses();
  SetNowSource(&StillNow);
  // Types whose results do not feed back into what they show: the statistics fields count the
  // results themselves, and a style reference copies a paragraph whose field results the same
  // pass is about to change, so those settle only in a second update and are left out.
  const struct {
    int Type;
    const char* Code;
  } kinds[] = {{15, "TITLE"},          {17, "AUTHOR \\\\* Upper"}, {20, "LASTSAVEDBY"},   {26, "NUMPAGES \\\\* roman"},
               {29, "FILENAME \\\\p"}, {31, "DATE \\\\@ \\\"d MMMM yyyy\\\""}, {32, "TIME"},
               {33, "PAGE \\\\* ALPHABETIC"}, {37, "PAGEREF B1 \\\\p"}, {37, "PAGEREF Missing"}, {65, "SECTION"},
               {66, "SECTIONPAGES"}, {10, "STYLEREF Absent"}, {72, "NOTEREF B1"},
               {69, "FILESIZE \\\\k"}, {21, "CREATEDATE"}};
  const char* olds[] = {"", "x", "12", "old result", "?"};
  std::mt19937 rng(2112);
  for (int round = 0; round < 60; ++round) {
    std::string dump;
    int fields = 0;
    const int pars = 1 + static_cast<int>(rng() % 7);
    for (int p = 0; p < pars; ++p) {
      dump += "par " + std::to_string(p) + " \"w" + std::to_string(p) + " \"";
      if (p == 0) dump += "{field< #99 kind 1 \"B1\"}\"mark\"{field> #99 kind 1 \"B1\"}";
      for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
        const auto& kind = kinds[rng() % std::size(kinds)];
        std::string head = "#" + std::to_string(fields++) + " kind 0 type " + std::to_string(kind.Type);
        dump += "{field< " + head + " \"" + kind.Code + "\"}\"" + olds[rng() % std::size(olds)] + "\"{field> " + head +
                "}\" \"";
      }
      dump += "{containerbreak}\n";
    }
    auto doc = BuildDoc(dump, true);
    UseFixedLayout(*doc, 1000, 1 + static_cast<int32_t>(rng() % 3));
    doc->DocProps.Title = u"A title";
    doc->DocProps.Author = u"Ann";
    doc->FileName = u"/nowhere/doc.zex";
    const std::string before = Bytes(*doc);
    doc->UpdateAllFields(nullptr, nullptr);
    const int32_t index = doc->HistoryIndex;
    const std::string after = Bytes(*doc);
    doc->UpdateAllFields(nullptr, nullptr);
    ASSERT_EQ(doc->HistoryIndex, index) << "round " << round << "\n" << dump;
    ASSERT_EQ(Bytes(*doc), after) << "round " << round;
    if (index >= 0) {
      doc->Undo(true);
      ASSERT_EQ(Bytes(*doc), before) << "round " << round << "\n" << dump;
      doc->Redo();
      ASSERT_EQ(Bytes(*doc), after) << "round " << round;
    }
  }
  SetNowSource(nullptr);
}
