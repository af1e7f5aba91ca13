// The matcher over documents: what each kind of pattern finds (a table of texts, patterns and
// options to the found ranges), backward searches with their limit, and two judges: ICU's regular
// expressions on random patterns over random text, and the matcher without its failure memo.
#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <random>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "foundation/CharSets.h"
#include "panels/FindPattern.h"
#include "panels/PanelHooks.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

std::string Pos(const TTextPos& p) { return std::to_string(p.Par) + ":" + std::to_string(p.Offset); }

// Every match forward from the start, as "par:offset-par:offset" separated by spaces.
std::string FindAll(TDoc& d, const std::u16string& find, bool wildcards, bool exact, const TSearchCriteria* criteria = nullptr) {
  if (!CompileFindWhat(find, wildcards, false, false)) return "error: " + WideToUtf8(PatternError());
  std::string out;
  TSearchRequest rq;
  rq.Doc = &d;
  rq.Exact = exact;
  rq.Criteria = criteria;
  TSearchResult r;
  while (FindMatchFrom(rq, r)) {
    if (!out.empty()) out += ' ';
    out += Pos(r.Target.Start.Pos) + "-" + Pos(r.Target.End.Pos);
    rq.Start = r.Target.End.Pos;
  }
  return out;
}

struct TMatchCase {
  std::vector<std::string> pars;  // paragraph texts in the document builder's form
  const char16_t* find;
  bool wildcards, exact;
  const char* found;
};

class SearchEngine : public ::testing::Test {
 protected:
  void SetUp() override { CharClassesInit(); }
  static std::unique_ptr<TDoc> Doc(const std::vector<std::string>& pars) {
    std::string dump;
    for (size_t i = 0; i < pars.size(); ++i) {
      std::string line = pars[i];
      if (line.find("{cell}") == std::string::npos && line.find("{row}") == std::string::npos)
        line += "{containerbreak}";
      dump += "par " + std::to_string(i) + " " + line + "\n";
    }
    return BuildDoc(dump);
  }
};

TEST_F(SearchEngine, MatchingTable) {
  const TMatchCase cases[] = {
      // Case and accents count only with exact matching.
      {{R"("Café CAFE cafe")"}, u"cafe", false, false, "0:0-0:4 0:5-0:9 0:10-0:14"},
      {{R"("Café CAFE cafe")"}, u"cafe", false, true, "0:10-0:14"},
      // A space finds a no-break space; the caret code and the numeric form only that.
      {{R"("a b"{nbsp}"c")"}, u"a b", false, false, "0:0-0:3"},
      {{R"("a b"{nbsp}"c")"}, u" ", false, false, "0:1-0:2 0:3-0:4"},
      {{R"("a b"{nbsp}"c")"}, u"^s", false, false, "0:3-0:4"},
      {{R"("a b"{nbsp}"c")"}, u"^u160", false, false, "0:3-0:4"},
      // A hyphen finds every dash; optional hyphens are passed over unless searched for.
      {{R"("a-b"{nbhyphen}"c–d—e")"}, u"-", false, false, "0:1-0:2 0:3-0:4 0:5-0:6 0:7-0:8"},
      {{R"("ab"{opthyphen}"cd")"}, u"bc", false, false, "0:1-0:4"},
      {{R"("ab"{opthyphen}"cd")"}, u"b^-c", false, false, "0:1-0:4"},
      // A straight double quote finds curly ones but not an apostrophe; an apostrophe finds both.
      {{R"("\"x“y’z'")"}, u"\"", false, false, "0:0-0:1 0:2-0:3"},
      {{R"("\"x“y’z'")"}, u"'", false, false, "0:4-0:5 0:6-0:7"},
      // Paragraph marks, but never a cell's end, and no match enters a table from outside.
      {{R"("ab")", R"("cd")"}, u"^p", false, false, "0:2-0:3 1:2-1:3"},
      {{R"("ab")", R"("cd")"}, u"b^pc", false, false, "0:1-1:1"},
      {{R"("ab")", R"("cd"{cell})", R"(""{row})"}, u"b^pc", false, false, ""},
      {{R"("ab"{cell})", R"(""{row})"}, u"?", true, false, "0:0-0:1 0:1-0:2"},
      // Context parts select the middle.
      {{R"("xabcx")"}, u"a|b|c", true, false, "0:2-0:3"},
      // Word boundaries and a paragraph's start.
      {{R"("abcd abc")"}, u"<abc>", true, false, "0:5-0:8"},
      {{R"("Ab Ab")", R"("Ab")"}, u"<<A", true, false, "0:0-0:1 1:0-1:1"},
      // An overall empty match is none.
      {{R"("bbb")"}, u"a{0,1}", true, false, ""},
      // Lazy and greedy repeats, sets and groups.
      {{R"("xaaay")"}, u"xa@", true, false, "0:0-0:2"},
      {{R"("xaaay")"}, u"xa{1,}", true, false, "0:0-0:4"},
      {{R"("x12y7")"}, u"[0-9]{1,}", true, false, "0:1-0:3 0:4-0:5"},
      {{R"("abab abba")"}, u"(ab)\\1", true, false, "0:0-0:4"},
      // A negated set takes the paragraph mark too.
      {{R"("a1b2")"}, u"[!0-9]", true, true, "0:0-0:1 0:2-0:3 0:4-0:5"},
      // A leading "*" takes at most one character at the start.
      {{R"("xyz")"}, u"*z", true, false, "0:1-0:3"},
  };
  for (const TMatchCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.find) + " over " + c.pars.front());
    auto d = Doc(c.pars);
    EXPECT_EQ(FindAll(*d, c.find, c.wildcards, c.exact), c.found);
  }
}

TEST_F(SearchEngine, CriteriaApplyToTheTargetAlone) {
  auto d = Doc({R"("xabcx abc")"});
  TSearchCriteria only;  // only offset 2 qualifies
  only.Char = [](int32_t, int32_t offset) { return offset == 2; };
  EXPECT_EQ(FindAll(*d, u"a|b|c", true, false, &only), "0:2-0:3");
  EXPECT_EQ(FindAll(*d, u"abc", true, false, &only), "");
}

// "^f" finds the marks of footnotes, "^e" those of endnotes, "^2" both: in the main text by the
// note a mark links to, in a note story (the note's own number mark) by the story.
TEST_F(SearchEngine, NoteMarksByTheirKindInEveryStory) {
  const std::string dump =
      "par 0 \"a\"{field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3 flags=1 link=#2}\"b\""
      "{field< #1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3 flags=1 link=#3}{containerbreak}\n"
      "par 1 story=1 {field< #2 kind 2 link=#0}{notemark}\"x\"{containerbreak}{field> #2 kind 2 link=#0}\n"
      "par 2 story=2 {field< #3 kind 2 endnote link=#1}{notemark}\"y\"{containerbreak}{field> #3 kind 2 endnote link=#1}\n";
  auto d = BuildDoc(dump);
  EXPECT_EQ(FindAll(*d, u"^f", false, false), "0:1-0:2 1:0-1:1");
  EXPECT_EQ(FindAll(*d, u"^e", false, false), "0:3-0:4 2:0-2:1");
  EXPECT_EQ(FindAll(*d, u"^2", false, false), "0:1-0:2 0:3-0:4 1:0-1:1 2:0-2:1");
}

// Nothing is found in the paragraphs a collapsed heading hides, nor does a match run into them.
TEST_F(SearchEngine, CollapsedHeadingsHideTheirText) {
  const std::string dump =
      "par 0 format{OutlineLevel=0 Collapsed=1} \"cat\"{containerbreak}\n"
      "par 1 \"cat\"{containerbreak}\n"
      "par 2 format{OutlineLevel=0} \"cat\"{containerbreak}\n";
  auto d = BuildDoc(dump, true);
  EXPECT_EQ(FindAll(*d, u"cat", false, false), "0:0-0:3 2:0-2:3");
  EXPECT_EQ(FindAll(*d, u"t^pc", false, false), "");
  d->Par(0)->Format.Set(TParFormat::Collapsed, 0);
  d->FoldsStale = 1;
  EXPECT_EQ(FindAll(*d, u"cat", false, false), "0:0-0:3 1:0-1:3 2:0-2:3");
}

TEST_F(SearchEngine, BackwardStaysBeforeItsLimit) {
  auto d = Doc({R"("ab ab ab")", R"("ab")"});
  ASSERT_TRUE(CompileFindWhat(u"ab", false, false, false));
  TSearchRequest rq;
  rq.Doc = d.get();
  rq.Backward = true;
  rq.Start = rq.Limit = TTextPos{0, 7};  // inside the third "ab"
  TSearchResult r;
  ASSERT_TRUE(FindMatchFrom(rq, r));
  EXPECT_EQ(Pos(r.Target.Start.Pos), "0:3");
  rq.Start = rq.Limit = TTextPos{1, 3};
  ASSERT_TRUE(FindMatchFrom(rq, r));
  EXPECT_EQ(Pos(r.Target.Start.Pos), "1:0");
}

// A deadline stops the loop as it goes on to another paragraph (never inside the one it began
// in); the search goes on from where it stopped, in either direction, and finds what a search
// without one finds.
TEST_F(SearchEngine, ADeadlineStopsAtAParagraphAndTheSearchGoesOnFromThere) {
  auto d = Doc({R"("a")", R"("b")", R"("c")", R"("d")", R"("xyz")", R"("e")"});
  ASSERT_TRUE(CompileFindWhat(u"xyz", false, false, false));
  uint32_t now = 1000;
  SetSearchTickSource([&] { return now += 10; });  // each look at the clock takes 10 ms
  struct TCase {
    bool backward;
    TTextPos start;
    const char* stops;  // where each slice stopped, then the match
  } cases[] = {
      {false, {0, 0}, "1:0 2:0 3:0 4:0 found 4:0"},
      {true, {5, 2}, "4:4 found 4:0"},
  };
  for (const TCase& c : cases) {
    TSearchRequest rq;
    rq.Doc = d.get();
    rq.Backward = c.backward;
    rq.Start = c.start;
    std::string stops;
    TSearchResult r;
    for (int slice = 0; slice < 10; ++slice) {
      rq.Deadline = now + 5;  // over once the clock is next looked at
      if (FindMatchFrom(rq, r)) {
        stops += "found " + Pos(r.Target.Start.Pos);
        break;
      }
      ASSERT_TRUE(r.OutOfTime) << stops;
      stops += Pos(r.Next) + " ";
      rq.Start = r.Next;
    }
    EXPECT_EQ(stops, c.stops);
  }
  // No deadline: one call to the end, whatever the clock says.
  TSearchRequest rq;
  rq.Doc = d.get();
  TSearchResult r;
  ASSERT_TRUE(FindMatchFrom(rq, r));
  EXPECT_FALSE(r.OutOfTime);
  SetSearchTickSource(nullptr);
}

// Random wildcard patterns and the same pattern as an ICU expression.
struct TRandomPattern {
  std::u16string ours, icu;
};

TRandomPattern RandomPattern(std::mt19937& rng, int depth = 0) {
  const char16_t letters[] = u"abc";
  TRandomPattern p;
  const int n = 1 + rng() % 4;
  bool afterBoundary = false;  // two boundaries in a row are refused or pointless
  for (int i = 0; i < n; ++i) {
    int kind = rng() % 10;
    if (afterBoundary && kind == 8) kind = 0;
    afterBoundary = kind == 8;
    TRandomPattern atom;
    bool repeatable = true;
    if (kind <= 3) {
      const char16_t c = letters[rng() % 3];
      atom = {std::u16string(1, c), std::u16string(1, c)};
    } else if (kind == 4) {
      atom = {u"?", u"."};
    } else if (kind == 5 && (i > 0 || depth > 0)) {
      atom = {u"*", u".*?"};
      repeatable = false;
    } else if (kind == 6) {
      atom = rng() % 2 ? TRandomPattern{u"[a-b]", u"[a-b]"} : TRandomPattern{u"[!a ]", u"[^a ]"};
    } else if (kind == 7 && depth == 0) {
      const TRandomPattern inner = RandomPattern(rng, 1);
      atom = {u"(" + inner.ours + u")", u"(" + inner.icu + u")"};
      repeatable = false;  // a group of any-characters alone stays lazy under a repeat count
    } else if (kind == 8) {
      // Boundaries over our separators: here a space, a full stop and the paragraph mark.
      if (rng() % 2)
        atom = {u"<", u"(?<![a-c])(?=[a-c])"};
      else
        atom = {u">", u"(?<=[a-c])(?![a-c])"};
      repeatable = false;
    } else {
      const char16_t c = letters[rng() % 3];
      atom = {std::u16string(1, c), std::u16string(1, c)};
    }
    if (repeatable && rng() % 3 == 0) {
      const int r = rng() % 3;
      if (r == 0 && !(i == 0 && depth == 0 && atom.ours == u"?")) {
        atom.ours += u"@";
        atom.icu = u"(?:" + atom.icu + u")+?";
      } else if (r == 1) {
        atom.ours += u"{1,2}";
        atom.icu = u"(?:" + atom.icu + u"){1,2}";
      } else if (!(i == 0 && depth == 0 && atom.ours == u"?")) {
        // An open count makes a repeat greedy, except on an any-character.
        const bool lazy = atom.ours == u"?";
        atom.ours += u"{2,}";
        atom.icu = u"(?:" + atom.icu + (lazy ? u"){2,}?" : u"){2,}");
      }
    }
    p.ours += atom.ours;
    p.icu += atom.icu;
  }
  return p;
}

std::string RandomText(std::mt19937& rng, int length) {
  const char chars[] = "abc. ";
  std::string s;
  for (int i = 0; i < length; ++i) s += chars[rng() % 5];
  return s;
}

TEST_F(SearchEngine, AgreesWithIcuFromEveryStart) {
  std::mt19937 rng(140);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(rng, 12 + rng() % 10);
    const TRandomPattern p = RandomPattern(rng);
    auto d = Doc({"\"" + text + "\""});
    ASSERT_TRUE(CompileFindWhat(p.ours, true, false, false)) << WideToUtf8(p.ours) << WideToUtf8(PatternError());
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
    subject.append(static_cast<UChar>(2));  // the paragraph mark
    icu::RegexMatcher m(icu::UnicodeString(reinterpret_cast<const UChar*>(p.icu.data()), p.icu.size()), subject,
                        UREGEX_DOTALL, status);
    ASSERT_TRUE(U_SUCCESS(status)) << WideToUtf8(p.icu);
    m.useTransparentBounds(true);
    for (int32_t start = 0; start < subject.length(); ++start) {
      SCOPED_TRACE(WideToUtf8(p.ours) + " over \"" + text + "\" from " + std::to_string(start));
      m.region(start, subject.length(), status);
      const bool icuHit = m.lookingAt(status);
      const int32_t icuEnd = icuHit ? m.end(status) : -1;
      if (icuHit && icuEnd == start) continue;  // ours takes no empty match, ICU does
      TSearchRequest rq;
      rq.Doc = d.get();
      rq.Exact = true;
      rq.Start = TTextPos{0, start};
      TSearchResult r;
      const bool hit = FindMatchFrom(rq, r) && r.Whole.Start.Pos.Offset == start;
      ASSERT_EQ(hit, icuHit);
      if (hit) {
        EXPECT_EQ(r.Whole.End.Pos.Offset, icuEnd);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST_F(SearchEngine, TheFailureMemoChangesNoResult) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> pars;
    for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i) pars.push_back("\"" + RandomText(rng, 5 + rng() % 15) + "\"");
    const TRandomPattern p = RandomPattern(rng);
    auto d = Doc(pars);
    ASSERT_TRUE(CompileFindWhat(p.ours, true, false, false)) << WideToUtf8(p.ours);
    SearchFailureMemo() = false;
    const std::string plain = FindAll(*d, p.ours, true, false);
    SearchFailureMemo() = true;
    EXPECT_EQ(FindAll(*d, p.ours, true, false), plain) << WideToUtf8(p.ours) << " over " << pars.front();
  }
}

}  // namespace

namespace {

// The match highlight's search: whole words case-blind, on a pattern of its own, so a find
// action's compiled pattern and flags stay as they were; while a find action runs the slices
// wait.
TEST_F(SearchEngine, OccurrenceHighlightingLeavesTheFindActionsPatternAlone) {
  auto d = Doc({R"("cat Cat cats cat.")"});
  ASSERT_TRUE(CompileFindWhat(u"x*z", true, false, false));
  const std::string before = DumpPattern(FindPattern());
  IgnoreOptionalHyphens = false;
  TCompoundFragment out;
  HighlightOccurrencesInPar(*d, 0, u"cat", out);
  std::string found;
  for (int32_t i = 0; i < out.Count(); ++i)
    found += Pos(out.Ranges(i)->Start.Pos) + "-" + Pos(out.Ranges(i)->End.Pos) + " ";
  EXPECT_EQ(found, "0:0-0:3 0:4-0:7 0:13-0:16 ");
  EXPECT_EQ(DumpPattern(FindPattern()), before);
  EXPECT_FALSE(IgnoreOptionalHyphens);

  InstallPanelHooks();
  d->MatchText = u"cat";
  d->MatchState = 0;
  CommandStateFlags() |= kCmdLongOperation;
  EXPECT_FALSE(d->RunMatchSearchSlice());
  EXPECT_EQ(d->MatchState, 0);
  CommandStateFlags() &= ~kCmdLongOperation;
  EXPECT_TRUE(d->RunMatchSearchSlice());
  EXPECT_EQ(d->MatchCount(), 3);
}

}  // namespace
