// Random list operations mixed with paragraph inserts and deletes on built documents with a
// table: after every step the labels equal those of a naive counter kept here, and undoing
// everything gives back the starting document byte for byte, its lists included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/Lists.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/ListTestSupport.h"

namespace {

// The labels by counting: per list the current number of each level (none before its first
// item or after a restart) and whether a deeper item came since, which makes the first item of
// a level its second.
std::vector<WideString> CountedLabels(TDoc& doc) {
  // The counter state of one list. Number counts only while Has is set, and DeeperSince is read
  // only while Has is not, so neither needs clearing when the other takes over.
  struct TCount {
    bool Has[9] = {};
    int32_t Number[9] = {};
    bool DeeperSince[9] = {};
  };
  std::vector<std::pair<const TAutoList*, TCount>> counts;
  std::vector<WideString> labels;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    const TAutoList* list = ListOfFormat(par.Format);
    // These paragraphs get an empty label and leave the counters untouched, so the next real item
    // goes on as if they were not there. The empty entry keeps the result aligned with the
    // paragraph numbers.
    if (!list || par.Length == 0 || doc.IsMergedCellContinuation(p)) {
      labels.emplace_back();
      continue;
    }
    TCount* c = nullptr;
    for (auto& [l, count] : counts)
      if (l == list) c = &count;
    // The pointer is taken after the vector has grown and is used for this paragraph only; a later
    // emplace_back may move the elements.
    if (!c) c = &counts.emplace_back(list, TCount{}).second;
    int32_t level = par.Format.Get(TParFormat::ListLevel);
    if (list->SingleLevel || level == kUndefined32) level = 0;
    const TListLevel& L = list->Levels[level];
    // An example for the second branch: with levels 1, 1, 0 and a start of 1, the level-0 item
    // finds no number but a deeper item before it, and gets 1 + 1 = 2.
    const int32_t number = c->Has[level] ? c->Number[level] + 1 : L.Start + (c->DeeperSince[level] ? 1 : 0);

    WideString text;
    for (char16_t ch : L.NumberText) {
      // Characters 0 to 8 in the number text stand for the number of that level; larger ones are
      // copied as they are.
      if (ch > 8) {
        text += ch;
        continue;
      }
      const TListLevel& K = list->Levels[ch];
      // Another level shows its current number, or its start value when it has had no item yet. A
      // first item at level 1 therefore reads "1.1." although nothing stands at level 0.
      int32_t value = ch == level ? number : c->Has[ch] ? c->Number[ch] : K.Start;
      int32_t style = K.NumberStyle;
      // Legal numbering turns styles into plain decimal, so "I" at level 0 shows as "1" in a
      // level-1 label. Style 22 is exempt, and so are the styles from 23 to 254 when they belong
      // to another level.
      if (L.Legal && style != 22 && (ch == level || style < 23 || style == 255)) style = 0;
      text += FormatListNumber(&doc, doc.Par(p), value, style);
    }
    if (L.Follow == 0) text += u'\t';
    if (L.Follow == 1) text += u' ';
    labels.push_back(text);

    c->Has[level] = true;
    c->Number[level] = number;
    // The two loops run after the label is built, since they prepare the counters for later
    // paragraphs. Shallower levels learn that a deeper item came; deeper ones forget their number
    // and start again, unless their NoRestart is set.
    for (int k = 0; k < level; ++k) c->DeeperSince[k] = true;
    for (int k = level + 1; k < 9; ++k) {
      if (list->Levels[k].NoRestart) continue;
      c->Has[k] = false;
      c->DeeperSince[k] = false;
    }
  }
  return labels;
}

std::vector<WideString> ShownLabels(TDoc& doc) {
  std::vector<WideString> labels;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    // Null and empty labels both give an empty string, matching the empty entries of
    // CountedLabels, so the two vectors can be compared index by index.
    const TPar* label = doc.Par(p)->Label;
    if (!label || label->Length == 0) {
      labels.emplace_back();
      continue;
    }
    TPlainText plain(*const_cast<TPar*>(label));
    labels.emplace_back(plain.Text, static_cast<size_t>(label->Length));
  }
  return labels;
}

// Writes the dump line of level k with random settings. The text names the levels from 0 to k, as
// "\x00.\x01.\x02" for k = 2, so that labels depend on the counters of the shallower levels too.
std::string RandomLevel(std::mt19937& rng, int k) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int styles[] = {0, 0, 1, 2, 3, 4, 22, 23};
  std::string text;
  for (int j = 0; j <= k; ++j) text += "\\x0" + std::to_string(j) + (j < k ? "." : "");
  const int style = styles[pick(8)];
  if (style == 23) text = "o";
  // The start is 1 in two draws of three and otherwise 0 to 29, which reaches zero and doubled
  // letters. The indent grows by 360 a level, to 1440 at level 3.
  return "level " + std::to_string(k) + " start=" + std::to_string(pick(3) ? 1 : pick(30)) + " style=" +
         std::to_string(style) + " text=\"" + text + "\" follow=" + std::to_string(pick(3)) +
         " norestart=" + std::to_string(pick(4) == 0) + " legal=" + std::to_string(pick(5) == 0) +
         " par{FirstIndent=-360 LeftIndent=" + std::to_string(360 * (k + 1)) + "}\n";
}

// Describes two lists, one with four levels written out and one single-level, and the paragraphs
// around and in a table. The counter p is shared by the calls of par, so the paragraph numbers run
// on without gaps.
std::string RandomDocument(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string dump = "list 0 single=0\n";
  for (int k = 0; k < 4; ++k) dump += RandomLevel(rng, k);
  dump += "list 1 single=1\n" + RandomLevel(rng, 0);
  int p = 0;
  auto par = [&](const std::string& format, const std::string& text) {
    dump += "par " + std::to_string(p++) + (format.empty() ? "" : " format{" + format + "}") + " " + text + "\n";
  };
  auto item = [&] {
    // One paragraph in four is plain. The level is drawn up to 3 for the single-level list as
    // well, where it must be treated as 0.
    int l = pick(4);
    return l == 0 ? std::string() : "List=#" + std::to_string(pick(2)) + " ListLevel=" + std::to_string(pick(4));
  };
  // Two of the texts begin like typed labels, so applying a list meets text that it may have to
  // remove.
  const char* words[] = {"\"alpha\"", "\"be\"", "\"1. typed\"", "\"*\"{tab}\"star\"", "\"gamma delta\""};
  // The limit is drawn again before each pass, so the loop gives at least 4 and at most 7
  // paragraphs: at i = 7 even the largest draw, 4 + 3, ends it.
  for (int i = 0; i < 4 + pick(4); ++i) par(item(), std::string(words[pick(5)]) + "{containerbreak}");
  // A table of two rows of two cells whose first column is merged vertically.
  par(item(), "\"a\"{cell}");
  par(item(), "\"b\"{cell}");
  par("", "{row merge=1,0}");
  // This cell lies under "a" and continues it, so it shows no label and is not counted even when
  // it is a list item.
  par(item(), "\"c\"{cell}");
  par(item(), "\"d\"{cell}");
  par("", "{row merge=2,0}");
  for (int i = 0; i < 3 + pick(4); ++i) par(item(), std::string(words[pick(5)]) + "{containerbreak}");
  return dump;
}

}  // namespace

TEST(ListsProperty, LabelsMatchANaiveCounterAndUndoRestoresEverything) {
  // The seeds are fixed, and the trace below names seed, step and kind, so a failing step can be
  // found again.
  for (uint32_t seed : {20u, 2026u, 31337u, 7u}) {
    std::mt19937 rng(seed);
    // The bound is raised to at least 1 because a remainder by zero is undefined; an empty range
    // then gives 0.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto doc = BuildDoc(RandomDocument(rng), true);
    const int32_t startLists = doc->ListOfLists->Count;
    const std::string start = ModelState(*doc);
    auto selectPars = [&] {
      int32_t a = pick(doc->ParCount()), b = std::min(doc->ParCount() - 1, a + pick(4));
      // Selects up to four paragraphs, cut off at the document's last one. The end offset is at
      // least 1, so a paragraph holding only its end is still selected.
      doc->SelectRange(a, 0, b, std::max(1, doc->ParLength(b) - 1), 0);
      return a;
    };
    for (int step = 0; step < 120; ++step) {
      const int what = pick(9);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " kind " + std::to_string(what));
      const int32_t first = selectPars();
      TAutoList* some = doc->ListOfLists->Get<TAutoList>(pick(doc->ListOfLists->Count));
      switch (what) {
        case 0:  // apply
        case 1:  // continue a list
          doc->DoOperation1(okApplyList, Arg(some));
          break;
        case 2:
          doc->DoOperation0(okRemoveListFormat);
          break;
        case 3:  // restart: a new list like the paragraph's own
          // A first paragraph outside any list has nothing to restart, and the step then changes
          // nothing.
          if (TAutoList* own = ListOfFormat(doc->Par(first)->Format)) doc->DoOperation1(okApplyListAsNew, Arg(own));
          break;
        case 4: {  // change the level
          const TParFormat level = ParChange(TParFormat::ListLevel, pick(4));
          // The level is either set directly or moved by a step of kind 6 or 7, so both ways of
          // changing it have to leave the same numbering behind.
          if (pick(2))
            doc->DoOperation3(okFormatParagraphs, Arg(doc->Selection), 0, Arg(&level));
          else
            doc->DoOperation4(okStepParagraphs, Arg(doc->Selection), 0, 6 + pick(2), 0);
          break;
        }
        case 5: {  // change the definition
          TAutoList definition;
          // The operation gets an edited copy, not the document's own list; changing the list
          // directly would leave nothing to undo.
          definition.Assign(*some);
          TListLevel& l = definition.Levels[pick(4)];
          l.Start = pick(5);
          l.NoRestart = static_cast<uint8_t>(pick(2));
          l.Legal = static_cast<uint8_t>(pick(2));
          l.NumberStyle = pick(5);
          doc->DoOperation2(okChangeListDefinition, Arg(some), Arg(&definition));
          break;
        }
        case 6: {  // a new paragraph
          PlaceCaret(*doc, first, pick(doc->ParLength(first)));
          // With "x" in front the paragraph is not empty when it is ended, while a bare "\r" in an
          // empty item can end the list instead.
          WideString enter = pick(2) ? u"\r" : u"x\r";
          doc->DoOperation1(okInsertString, Arg(&enter));
          break;
        }
        default: {  // delete across paragraphs
          TTextPos s{first, pick(doc->ParLength(first))};
          const int32_t last = std::min(doc->ParCount() - 1, first + pick(3));
          // The end may lie behind the paragraph's own end mark, so a deletion can join
          // paragraphs. Within a single paragraph the drawn end can come before the start, and the
          // two are then exchanged.
          TTextPos e{last, pick(doc->ParLength(last) + 1)};
          if (CompareTextPos(e, s) < 0) std::swap(s, e);
          doc->Selection->Reset();
          doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
          break;
        }
      }
      // An operation has to finish with the numbering done; a pending flag would mean that the
      // labels read next are out of date.
      ASSERT_FALSE(doc->Flag(dsRenumberLists));
      const std::vector<WideString> shown = ShownLabels(*doc), counted = CountedLabels(*doc);
      ASSERT_EQ(shown.size(), counted.size());
      for (size_t p = 0; p < shown.size(); ++p)
        ASSERT_EQ(WideToUtf8(shown[p]), WideToUtf8(counted[p])) << "par " << p << "\n" << DumpDocument(*doc);
    }
    // Guards against a run in which most steps did nothing and the comparisons proved little.
    EXPECT_GT(doc->History->Count, 60);
    doc->UndoAll();
    // Lists the operations added stay with the document, used by nothing.
    for (int32_t i = startLists; i < doc->ListOfLists->Count; ++i) {
      const TAutoList* added = doc->ListOfLists->Get<TAutoList>(i);
      EXPECT_FALSE(doc->StyleUsesList(added));
      for (int32_t p = 0; p < doc->ParCount(); ++p) ASSERT_NE(ListOfFormat(doc->Par(p)->Format), added);
    }
    // Lists from startLists on are cut from the dump first, because undo leaves them in the
    // document; the remaining text must match byte for byte.
    EXPECT_TRUE(WithoutListsFrom(ModelState(*doc), startLists) == start) << "seed " << seed;
    doc->RenumberLists();
    const std::vector<WideString> shown = ShownLabels(*doc), counted = CountedLabels(*doc);
    EXPECT_TRUE(shown == counted);
  }
}
