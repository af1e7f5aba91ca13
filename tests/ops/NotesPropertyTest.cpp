// Random edits of text holding footnotes and endnotes: notes inserted (numbered or with a custom
// mark, at a place or over a selection), text typed and deleted in the body and in note texts,
// notes converted between the two kinds, paragraphs moved, sorted and joined. After every step
// each mark is linked to one note text in the story of its kind and back, the texts stand in the
// order of their marks, and the numbers follow the text order with the sections' start numbers
// and restart rules. Undoing everything gives the start back byte for byte, redoing everything
// the end.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document/Words.h"
#include "tests/ops/NoteTestSupport.h"
#include "tests/ops/SectionTestSupport.h"

namespace {

// Two sections: footnotes count on from the first section into the second, which starts them
// again at 3; endnotes in lower-case letters start again in each section.
std::unique_ptr<TDoc> StartDocument() {
  std::string dump = SectionLine(0, "endnotes=3,4,1,1") + SectionLine(1, "footnotes=1,0,3,1 endnotes=3,4,1,1");
  const char* texts[] = {"alpha beta", "gamma delta", "epsilon", "zeta eta", "theta", "iota kappa"};
  int par = 0;
  for (const char* t : texts) {
    std::string end = par == 2 ? "{section}" : "{containerbreak}";
    dump += "par " + std::to_string(par++) + " \"" + t + "\"" + end + "\n";
  }
  auto doc = BuildDoc(dump, true);
  UseFixedLayout(*doc, 12, 6);
  return doc;
}

std::string State(TDoc& doc) { return StoryDump(doc) + ModelState(doc); }

TEST(NotesProperty, RandomEditsKeepNotesLinkedOrderedAndNumbered) {
  EnsureCharClasses();
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto doc = StartDocument();
    const std::string start = State(*doc);
    std::string log;
    for (int step = 0; step < 24; ++step) {
      const int32_t body = doc->StoryCounts[0];
      const int32_t p = pick(0, body - 1);
      const int32_t offset = pick(0, std::max(0, doc->ParLength(p) - 1));
      std::vector<TField*> marks = MarksInOrder(*doc);
      std::string what;
      switch (pick(0, 9)) {
        case 0:
        case 1: {
          const uint8_t kind = static_cast<uint8_t>(pick(1, 2));
          const int custom = pick(0, 4);
          TTextRange at = TextRange(p, offset, p, offset);
          if (pick(0, 3) == 0) at.End.Pos.Offset = pick(offset, std::max(offset, doc->ParLength(p) - 1));
          InsertNoteAt(*doc, at, kind, custom == 0 ? u"*" : u"", custom == 0 && pick(0, 1) ? u"Symbol" : u"");
          what = "insert note";
          break;
        }
        case 2: {
          PlaceCaret(*doc, p, offset);
          TypeString(*doc, u"xy");
          what = "type";
          break;
        }
        case 3: {
          const int32_t q = pick(p, std::min(body - 1, p + 2));
          TTextPos s{p, offset}, e{q, pick(0, doc->ParLength(q))};
          if (CompareTextPos(e, s) <= 0) continue;
          doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
          what = "delete";
          break;
        }
        case 4: {
          if (marks.empty()) continue;
          TList bodies;
          bodies.Add(marks[static_cast<size_t>(pick(0, static_cast<int32_t>(marks.size()) - 1))]->LinkedField);
          TField* other = marks[static_cast<size_t>(pick(0, static_cast<int32_t>(marks.size()) - 1))]->LinkedField;
          if (bodies.IndexOf(other) < 0 && pick(0, 1)) bodies.Add(other);
          doc->DoOperation1(okConvertNotes, Arg(&bodies));
          what = "convert";
          break;
        }
        case 5: {
          if (pick(0, 1))
            PlaceCaret(*doc, p, offset);
          else
            Select(*doc, p, offset, std::min(body - 1, p + 1), 1);
          doc->DoOperation1(okMoveParagraphs, static_cast<TOpArg>(pick(0, 1) ? 1 : -1));
          what = "move";
          break;
        }
        case 8: {
          const int32_t q = pick(p, body - 1);
          if (q == p) continue;
          doc->DoOperation3(okSortParagraphs, p, q, pick(0, 1));
          what = "sort";
          break;
        }
        case 9: {
          const int32_t q = pick(p, std::min(body - 1, p + 3));
          if (q == p) continue;
          doc->DoOperation2(okJoinParagraphs, p, q);
          what = "join";
          break;
        }
        default: {
          // Typing into a note text, or deleting a piece of it, after its number and space.
          if (marks.empty()) continue;
          TTextRange r;
          doc->CopyFieldRange(marks[static_cast<size_t>(pick(0, static_cast<int32_t>(marks.size()) - 1))]->LinkedField, r);
          const int32_t np = r.Start.Pos.Par;
          const int32_t first = std::min(2, doc->ParLength(np) - 1), last = doc->ParLength(np) - 1;
          const int32_t at = pick(first, last);
          if (pick(0, 1) || at == last) {
            PlaceCaret(*doc, np, at);
            TypeString(*doc, u"note");
            what = "type in a note";
          } else {
            TTextPos s{np, at}, e{np, pick(at + 1, last)};
            doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
            what = "delete in a note";
          }
          break;
        }
      }
      log += std::to_string(step) + " " + what + "\n";
      ASSERT_EQ(CheckNotes(*doc), "") << log << DumpDocument(*doc);
      ASSERT_EQ(CheckFieldList(*doc), "") << log << DumpDocument(*doc);
      NumberNotes(*doc);
      ASSERT_EQ(CheckNoteNumbers(*doc), "") << log << DumpDocument(*doc);
    }
    const std::string end = State(*doc);
    doc->UndoAll();
    ASSERT_EQ(CheckNotes(*doc), "") << log;
    EXPECT_EQ(CheckFieldList(*doc), "") << log;
    EXPECT_EQ(State(*doc), start) << log;
    doc->RedoAll();
    EXPECT_EQ(CheckFieldList(*doc), "") << log;
    EXPECT_EQ(State(*doc), end) << log;
  }
}

}  // namespace
