// The matcher works in continuation style: each token, asked to match at a place, calls the rest
// of the pattern with every way it can end, in its preferred order (greedy longest first, lazy
// shortest first), so back-tracking is the return path. Repeats of one character are walked in a
// loop rather than by recursion, so a "*" over a long paragraph costs no stack.
#include "panels/SearchEngine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "dialogs/FontFormat.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/CommandLinks.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "panels/FindPattern.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

// ----- Comparison

// Case folding and base letters for the whole BMP, built once: no locale call per position.
struct TFoldTables {
  std::unique_ptr<char16_t[]> Lower{new char16_t[0x10000]};
  std::unique_ptr<char16_t[]> Base{new char16_t[0x10000]};
  TFoldTables() {
    for (uint32_t c = 0; c < 0x10000; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      Lower[c] = (c >= 0xD800 && c < 0xE000) ? ch : CharLowerW(ch);
      char16_t base = ch;
      if (c >= 0xC0 && (c < 0xD800 || c >= 0xE000)) {
        const char16_t one[1] = {ch};
        const WideString folded = FoldToBaseLetters(WideStringView(one, 1));
        if (!folded.empty()) base = folded[0];
      }
      Base[c] = (base >= 0xD800 && base < 0xE000) ? base : CharLowerW(base);
    }
  }
};
const TFoldTables& Folds() {
  static const TFoldTables tables;
  return tables;
}

bool IsWhite(char16_t c) {
  return c == 0x0B || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF || c == 11;
}
bool IsNoBreak(char16_t c) { return c == 11 || c == 0xA0 || c == 0x202F || c == 0xFEFF; }
bool IsDash(char16_t c) {
  return c == 12 || c == 15 || c == 0x2D || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x2014 || c == 0x2015;
}
bool IsApostropheChar(char16_t c) { return c == 0x27 || c == 0x60 || c == 0xB4 || c == 0x2018 || c == 0x2019; }
bool IsQuote(char16_t c) {
  return c == 0x22 || c == 0x27 || c == 0x60 || c == 0xAB || c == 0xBB || c == 0x2018 || c == 0x2019 || c == 0x201C ||
         c == 0x201D || c == 0x201E;
}
constexpr int32_t kFootnoteStory = 1, kEndnoteStory = 2;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ----- The matcher

// A paragraph's text as the matcher sees it; its last position is its mark (code 2 unless it
// ends a section, a cell or a row).
void BuildSearchText(TDoc& d, int32_t par, std::u16string& out) {
  TPar& p = *d.Par(par);
  {
    TPlainText plain(p);
    out.assign(plain.Text, plain.Text + p.Length);
  }
  if (!out.empty() && out.back() != 3 && out.back() != 4 && out.back() != 5) out.back() = 2;
}

// A borrowed callable: the continuations live on the caller's stack for the call's length.
class TCont {
 public:
  template <typename F>
  TCont(const F& f) : obj_(&f), call_([](const void* o, TTextPos p) { return (*static_cast<const F*>(o))(p); }) {}
  bool operator()(TTextPos p) const { return call_(obj_, p); }

 private:
  const void* obj_;
  bool (*call_)(const void*, TTextPos);
};

std::vector<TTextRange> lastGroups;
bool failureMemo = true;

// A place, and whether the attempt began in an earlier paragraph (a table may not be entered).
uint64_t Key(const TTextPos& p, bool crossed) {
  return static_cast<uint64_t>(static_cast<uint32_t>(p.Par)) << 32 | static_cast<uint32_t>(p.Offset) |
         (crossed ? 0x80000000u : 0u);
}

class TMatcher {
 public:
  TMatcher(const TSearchRequest& rq, TToken& pattern) : rq_(rq), d_(*rq.Doc), pattern_(pattern) {
    lastPar_ = std::min(rq.LastPar, d_.ParCount() - 1);
    memo_ = failureMemo && !HasGroupRef(pattern) && pattern.TargetFirst == kNoTarget && pattern.TargetEnd == kNoTarget;
    if (!rq.Cache || rq.Cache->Folds != 0) {
      const TList* folds = d_.FoldList();
      folds_ = folds && folds->Count > 0;
      if (rq.Cache) rq.Cache->Folds = folds_ ? 1 : 0;
    }
  }

  const std::u16string& Text(int32_t par) {
    if (par == textPar_ && lastText_) return *lastText_;
    if (rq_.Cache) {
      lastText_ = &rq_.Cache->Text(d_, par);
    } else {
      TSlot* hit = nullptr;
      for (TSlot& s : slots_)
        if (s.Par == par) hit = &s;
      if (!hit) {
        hit = &slots_[next_++ % slots_.size()];
        hit->Par = par;
        BuildSearchText(d_, par, hit->Text);
      }
      lastText_ = &hit->Text;
    }
    textPar_ = par;
    return *lastText_;
  }
  char16_t CharAt(const TTextPos& p) {
    const std::u16string& t = Text(p.Par);
    return p.Offset >= 0 && p.Offset < static_cast<int32_t>(t.size()) ? t[p.Offset] : 0;
  }
  int32_t Length(int32_t par) { return static_cast<int32_t>(Text(par).size()); }

  // Moves a place past a paragraph's end to the next paragraph's start; false when there is no
  // next paragraph the match may run into.
  bool Normalize(TTextPos& p) {
    while (p.Offset >= Length(p.Par)) {
      if (p.Par + 1 > lastPar_ || d_.StoryOfPar(p.Par + 1) != story_) return false;
      p = TTextPos{p.Par + 1, 0};
    }
    return true;
  }

  bool Separator(const TTextPos& p) {
    if (p.Offset < 0 || p.Offset >= Length(p.Par)) return true;
    const char16_t c = CharAt(p);
    if (c < 0x20) return true;
    if (IsApostropheChar(c)) {
      // An apostrophe splits words only where elision is the rule.
      TCharFormat f;
      d_.GetCharFormat(p.Par, p.Offset + 1, f);
      return IsElisionLanguage(f.Language);
    }
    return IsWordSeparator(c) != 0;
  }

  bool ParOk(int32_t par) {
    if (!rq_.Criteria || !rq_.Criteria->Par) return true;
    if (par != parOkFor_) {
      parOkFor_ = par;
      parOk_ = rq_.Criteria->Par(par);
    }
    return parOk_;
  }

  // One character of a leaf token at p; the place after it, or false.
  bool MatchLeaf(const TToken& t, TTextPos p, bool context, TTextPos& after) {
    if (!Normalize(p)) return false;
    if (IgnoreOptionalHyphens)
      while (CharAt(p) == fcOptionalHyphen) {
        ++p.Offset;
        if (!Normalize(p)) return false;
      }
    if (rq_.Backward && CompareTextPos(p, rq_.Limit) >= 0) return false;
    const char16_t c = CharAt(p);
    if (c == 4 || c == 5) return false;
    // No match enters a table from outside.
    if (p.Offset == 0 && p.Par > start_.Par && d_.IsTablePar(p.Par) && !d_.IsTablePar(p.Par - 1)) return false;
    if (!context && rq_.Criteria) {
      if (!ParOk(p.Par)) return false;
      if (rq_.Criteria->Char && !rq_.Criteria->Char(p.Par, p.Offset)) return false;
    }
    bool hit = false;
    if (t.Kind == tkChar) {
      hit = CodeMatches(t.Code, c, rq_.Exact || t.ExactChar, p);
    } else {
      for (size_t i = 0; i < t.Ranges.size() && !hit; ++i) {
        const uint32_t lo = t.Ranges[i] & 0xFFFF, hi = t.Ranges[i] >> 16;
        const bool exact = rq_.Exact || (i < t.RangeExact.size() && t.RangeExact[i]);
        if (lo <= c && c <= hi) hit = true;
        for (uint32_t code = lo; code <= hi && !hit && hi - lo < 64; ++code)
          hit = CodeMatches(static_cast<uint16_t>(code), c, exact, p);
        // A wide range compares its ends' base letters instead of every member.
        if (!hit && hi - lo >= 64 && !exact) {
          const char16_t b = Folds().Base[c];
          hit = lo <= b && b <= hi;
        }
      }
      if (t.Kind == tkNotSet) hit = !hit;
    }
    if (!hit) return false;
    after = TTextPos{p.Par, p.Offset + 1};
    // Nothing is found in a collapsed part: the place after the character must be visible.
    return !Hidden(after.Offset < Length(after.Par) || after.Par + 1 >= d_.ParCount() ? after.Par : after.Par + 1);
  }

  // Whether a collapsed heading hides a paragraph; the folds are brought up to date once per
  // search.
  bool Hidden(int32_t par) {
    if (!folds_) return false;
    if (par != hiddenFor_) {
      hiddenFor_ = par;
      int32_t first = -1, last = -1;
      hidden_ = d_.FindFold(par, first, last);
    }
    return hidden_;
  }

  // A footnote mark code finds a note mark of a footnote, an endnote mark code one of an endnote:
  // in a note story (its number mark) by the story, elsewhere by the note its mark links to.
  bool CodeMatches(uint16_t code, char16_t c, bool exact, const TTextPos& at) {
    if (code != fcFootnoteMark && code != fcEndnoteMark) return SearchCharMatches(code, c, exact);
    if (c != fcNoteMark) return false;
    const bool endnote = code == fcEndnoteMark;
    const int32_t story = d_.StoryOfPar(at.Par);
    if (story == kFootnoteStory || story == kEndnoteStory) return (story == kEndnoteStory) == endnote;
    TTextRange r;
    if (const TField* mark = d_.FindFieldOfKindAt(at, fkNoteMark, &r))
      if (const TField* body = mark->LinkedField) return (body->NoteFlag == 1) == endnote;
    return !endnote;
  }

  bool ZeroWidth(const TToken& t, TTextPos p) {
    if (p.Offset >= Length(p.Par)) Normalize(p);
    if (t.Kind == tkParStart) return p.Offset == 0;
    const bool before = Separator(TTextPos{p.Par, p.Offset - 1});
    const bool here = Separator(p);
    if (t.Kind == tkWordStart) return before && !here;
    return p.Offset > 0 && !before && here;
  }

  // The referenced group's text again at p.
  bool MatchRef(const TToken& t, TTextPos p, TTextPos& after) {
    TTextRange r{};
    if (t.GroupIndex < 0) {
      r.Start.Pos = start_;
      r.End.Pos = p;
    } else {
      const TToken* g = pattern_.Groups[t.GroupIndex];
      r.Start.Pos = g->MatchStart;
      r.End.Pos = g->MatchEnd;
    }
    TTextPos a = r.Start.Pos, b = p;
    while (CompareTextPos(a, r.End.Pos) < 0) {
      if (a.Offset >= Length(a.Par)) {
        a = TTextPos{a.Par + 1, 0};
        continue;
      }
      if (!Normalize(b)) return false;
      if (rq_.Backward && CompareTextPos(b, rq_.Limit) >= 0) return false;
      const char16_t x = CharAt(a), y = CharAt(b);
      if (x != y && (rq_.Exact || Folds().Lower[x] != Folds().Lower[y])) return false;
      if (rq_.Criteria && !Context(t) && ((!ParOk(b.Par)) || (rq_.Criteria->Char && !rq_.Criteria->Char(b.Par, b.Offset))))
        return false;
      ++a.Offset;
      ++b.Offset;
    }
    after = b;
    return true;
  }

  bool Context(const TToken&) const { return inContext_; }

  // Occurrences of a token from p, each way handed to k.
  bool MatchToken(TToken& t, int32_t topIndex, TTextPos p, TCont k) {
    if (t.Kind == tkWordStart || t.Kind == tkWordEnd || t.Kind == tkParStart) {
      if (rq_.Backward && t.Kind != tkWordEnd && CompareTextPos(p, rq_.Limit) >= 0) return false;
      return ZeroWidth(t, p) && k(p);
    }
    if (t.Kind == tkSequence) return RepeatGroup(t, 0, p, k);
    if (t.Kind == tkGroupRef) {
      TTextPos after;
      return MatchRef(t, p, after) && k(after);
    }
    // One character at a time, in a loop: the places after 0, 1, 2... occurrences.
    int32_t cap = t.MaxCount;
    // A leading run of any characters takes at most one at the attempt's start: every later
    // start is tried by the loop anyway.
    if (topIndex == 0 && !BuiltInPattern && t.Kind == tkChar && t.Code == fcAnyChar && t.MaxCount == kUnboundedCount)
      cap = 1;
    const bool memo = memo_ && topIndex > 0 && cap == kUnboundedCount;
    if (memo && failed_.size() <= static_cast<size_t>(topIndex)) failed_.resize(pattern_.Tokens.size());
    auto known = [&](const TTextPos& e) { return memo && failed_[topIndex].count(Key(e, e.Par != start_.Par)) > 0; };
    auto remember = [&](const TTextPos& e) {
      if (memo && !(e == start_)) failed_[topIndex].insert(Key(e, e.Par != start_.Par));
    };
    const bool context = inContext_;
    if (!t.Greedy) {
      std::vector<TTextPos> seen;
      TTextPos q = p;
      for (int32_t n = 0;; ++n) {
        if (n >= t.MinCount) {
          if (known(q)) break;
          if (k(q)) return true;
          if (memo) seen.push_back(q);
        }
        if (n >= cap) break;
        TTextPos next;
        inContext_ = context;
        if (!MatchLeaf(t, q, context, next)) break;
        q = next;
      }
      for (const TTextPos& e : seen) remember(e);
      return false;
    }
    std::vector<TTextPos> ends{p};
    TTextPos q = p;
    for (int32_t n = 0; n < cap; ++n) {
      if (n >= t.MinCount && n > 0 && known(q)) {
        ends.pop_back();
        break;
      }
      TTextPos next;
      if (!MatchLeaf(t, q, context, next)) break;
      q = next;
      ends.push_back(q);
    }
    for (int32_t n = static_cast<int32_t>(ends.size()) - 1; n >= t.MinCount; --n) {
      inContext_ = context;
      if (k(ends[n])) return true;
    }
    for (int32_t n = t.MinCount; n < static_cast<int32_t>(ends.size()); ++n) remember(ends[n]);
    return false;
  }

  // A bracketed group, count occurrences matched so far.
  bool RepeatGroup(TToken& g, int32_t count, TTextPos p, TCont k) {
    const TTextPos savedStart = g.MatchStart, savedEnd = g.MatchEnd;
    auto more = [&](TTextPos q) {
      if (q == p && count >= g.MinCount) return false;  // an empty occurrence adds nothing
      const TTextPos s = g.MatchStart, e = g.MatchEnd;
      g.MatchStart = p;
      g.MatchEnd = q;
      if (RepeatGroup(g, count + 1, q, k)) return true;
      g.MatchStart = s;
      g.MatchEnd = e;
      return false;
    };
    bool ok = false;
    if (g.Greedy) {
      ok = (count < g.MaxCount && Sequence(g, 0, p, -1, TCont(more))) || (count >= g.MinCount && k(p));
    } else {
      ok = (count >= g.MinCount && k(p)) || (count < g.MaxCount && Sequence(g, 0, p, -1, TCont(more)));
    }
    if (!ok) {
      g.MatchStart = savedStart;
      g.MatchEnd = savedEnd;
    }
    return ok;
  }

  // Tokens i.. of a sequence from p; top is true for the pattern itself.
  bool Sequence(TToken& seq, size_t i, TTextPos p, int32_t topIndexBase, TCont k) {
    if (i == seq.Tokens.size()) return k(p);
    const bool top = topIndexBase >= 0;
    const int32_t index = static_cast<int32_t>(i);
    if (top) {
      tokenStart_[i] = p;
      inContext_ = (seq.TargetFirst != kNoTarget && index < seq.TargetFirst) ||
                   (seq.TargetEnd != kNoTarget && index >= seq.TargetEnd);
    }
    const bool context = inContext_;
    auto rest = [&](TTextPos q) {
      inContext_ = context;
      return Sequence(seq, i + 1, q, topIndexBase, k);
    };
    return MatchToken(*seq.Tokens[i], top ? index : -1, p, TCont(rest));
  }

  // One attempt at a start place.
  bool Attempt(const TTextPos& start, TSearchResult& out) {
    start_ = start;
    story_ = d_.StoryOfPar(start.Par);
    tokenStart_.assign(pattern_.Tokens.size() + 1, start);
    auto finish = [&](TTextPos end) {
      if (end == start_) return false;  // an empty match is none
      TTextPos ts = pattern_.TargetFirst == kNoTarget ? start_ : tokenStart_[pattern_.TargetFirst];
      TTextPos te = pattern_.TargetEnd == kNoTarget ? end : tokenStart_[pattern_.TargetEnd];
      if (IgnoreOptionalHyphens) {
        while (CompareTextPos(ts, te) < 0 && ts.Offset < Length(ts.Par) && CharAt(ts) == fcOptionalHyphen) ++ts.Offset;
        while (CompareTextPos(ts, te) < 0 && te.Offset > 0 && CharAt(TTextPos{te.Par, te.Offset - 1}) == fcOptionalHyphen)
          --te.Offset;
      }
      if (te.Offset == 0 && te.Par > ts.Par) te = TTextPos{te.Par - 1, Length(te.Par - 1)};
      if (ts.Offset >= Length(ts.Par) && ts.Par < te.Par) ts = TTextPos{ts.Par + 1, 0};
      if (CompareTextPos(ts, te) >= 0) return false;
      out.Target.Start.Pos = ts;
      out.Target.End.Pos = te;
      out.Whole.Start.Pos = start_;
      out.Whole.End.Pos = end;
      return true;
    };
    inContext_ = false;
    return Sequence(pattern_, 0, start, 0, TCont(finish));
  }

  // A first token that needs one character: most starts fail on it without an attempt.
  bool CannotStartAt(const TTextPos& p) {
    if (pattern_.Tokens.empty()) return true;
    const TToken& t = *pattern_.Tokens[0];
    if (t.Kind != tkChar || t.MinCount < 1) return false;
    const char16_t c = CharAt(p);
    if (c == fcOptionalHyphen) return false;
    return !CodeMatches(t.Code, c, rq_.Exact || t.ExactChar, p);
  }

  void Groups() {
    lastGroups.clear();
    for (const TToken* g : pattern_.Groups) {
      TTextRange r{};
      r.Start.Pos = g->MatchStart;
      r.End.Pos = g->MatchEnd;
      lastGroups.push_back(r);
    }
  }

  void ClearGroups() {
    for (TToken* g : pattern_.Groups) g->MatchStart = g->MatchEnd = TTextPos{};
  }

 private:
  static bool HasGroupRef(const TToken& t) {
    if (t.Kind == tkGroupRef) return true;
    for (const auto& c : t.Tokens)
      if (HasGroupRef(*c)) return true;
    return false;
  }
  struct TSlot {
    int32_t Par = -1;
    std::u16string Text;
  };
  const TSearchRequest& rq_;
  TDoc& d_;
  TToken& pattern_;
  int32_t lastPar_ = 0;
  int32_t story_ = 0;
  const std::u16string* lastText_ = nullptr;
  int32_t textPar_ = -1;
  TTextPos start_;
  bool inContext_ = false;
  bool memo_ = false;
  // Per top-level token: the places from which the rest of the pattern is known to fail.
  std::vector<std::unordered_set<uint64_t>> failed_;
  std::vector<TTextPos> tokenStart_;
  std::array<TSlot, 4> slots_;
  size_t next_ = 0;
  int32_t parOkFor_ = -1;
  bool parOk_ = true;
  bool folds_ = false;
  int32_t hiddenFor_ = -1;
  bool hidden_ = false;
};

}  // namespace

bool SearchCharMatches(uint16_t code, char16_t c, bool exact) {
  if (IsAsciiLetter(static_cast<char16_t>(code)) && IsAsciiLetter(c))
    return exact ? code == c : (code | 0x20) == (c | 0x20);
  switch (code) {
    case fcAnyChar: return true;
    case fcAnyDigit: return c >= u'0' && c <= u'9';
    case fcAnyLetter: return IsCharAlphaW(c);
    case fcAnyUpper: return Folds().Lower[c] != c;
    case fcAnyLower: return CharUpperW(c) != c;
    default: break;
  }
  const char16_t k = static_cast<char16_t>(code);
  if (IsNoBreak(k)) return exact ? k == c || (IsNoBreak(c) && k == 11 && c == 0xA0) || (k == 0xA0 && c == 11) : IsNoBreak(c);
  if (exact || k == c) return k == c;
  if (IsWhite(k)) return IsWhite(c);
  if (IsDash(k)) return IsDash(c);
  if (IsApostropheChar(k)) return IsApostropheChar(c);
  if (IsQuote(k)) return IsQuote(c) && !IsApostropheChar(c);
  if (k < 0x20 || c < 0x20) return false;
  return Folds().Base[k] == Folds().Base[c];
}

bool FindMatchFrom(const TSearchRequest& rq, TSearchResult& result) {
  TDoc& d = *rq.Doc;
  TToken& pattern = rq.Pattern ? const_cast<TToken&>(*rq.Pattern) : FindPattern();
  result = TSearchResult{};
  result.Next = rq.Start;
  if (pattern.Tokens.empty() || d.ParCount() == 0) return false;
  TMatcher m(rq, pattern);
  const int32_t first = std::max(0, rq.FirstPar), last = std::min(rq.LastPar, d.ParCount() - 1);
  auto tryAt = [&](int32_t par, int32_t offset) {
    const TTextPos at{par, offset};
    if (m.CannotStartAt(at)) return false;
    m.ClearGroups();
    if (!m.Attempt(at, result)) return false;
    m.Groups();
    result.Found = true;
    result.Next = result.Target.End.Pos;
    d.LastWholeMatch = result.Whole;
    return true;
  };
  // Past the deadline the search stops on its way into another paragraph: a caller that works in
  // slices goes on from there.
  auto outOfTime = [&](int32_t par, const TTextPos& next) {
    if (!rq.Deadline || par == rq.Start.Par || static_cast<int32_t>(SearchTicks() - rq.Deadline) < 0) return false;
    result.Next = next;
    result.OutOfTime = true;
    return true;
  };
  if (!rq.Backward) {
    for (int32_t par = std::max(rq.Start.Par, first); par <= last; ++par) {
      if (outOfTime(par, TTextPos{par, 0})) return false;
      if (rq.Poll && rq.Poll(par)) {
        result.Next = TTextPos{par, 0};
        return false;
      }
      const int32_t len = m.Length(par);
      for (int32_t o = par == rq.Start.Par ? std::max(0, rq.Start.Offset) : 0; o < len; ++o)
        if (tryAt(par, o)) return true;
    }
    result.Next = TTextPos{last, m.Length(last)};
    return false;
  }
  for (int32_t par = std::min(rq.Start.Par, last); par >= first; --par) {
    if (outOfTime(par, TTextPos{par, m.Length(par)})) return false;
    if (rq.Poll && rq.Poll(par)) {
      result.Next = TTextPos{par, 0};
      return false;
    }
    const int32_t len = m.Length(par);
    for (int32_t o = std::min(par == rq.Start.Par ? rq.Start.Offset - 1 : len - 1, len - 1); o >= 0; --o)
      if (tryAt(par, o)) return true;
  }
  result.Next = TTextPos{first, 0};
  return false;
}

const std::u16string& TSearchCache::Text(TDoc& d, int32_t par) {
  auto [it, added] = texts_.try_emplace(par);
  if (added) BuildSearchText(d, par, it->second);
  return it->second;
}

void TSearchCache::Patch(int32_t par, int32_t start, int32_t end, const WideString& inserted, int32_t newLength) {
  auto it = texts_.find(par);
  if (it == texts_.end()) return;
  std::u16string& t = it->second;
  WideString codes;
  for (char16_t c : inserted) {
    if (c == u'\r' || c == u'\n' || c == 0x0C) {
      // Breaks may make paragraphs or sections: the texts are built again.
      texts_.clear();
      return;
    }
    const int sc = SpecialCharKind(c);
    codes += sc ? static_cast<char16_t>(sc) : c;
  }
  if (start < 0 || end < start || end > static_cast<int32_t>(t.size()) ||
      static_cast<int32_t>(t.size()) - (end - start) + static_cast<int32_t>(codes.size()) != newLength) {
    texts_.erase(it);
    return;
  }
  t.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), codes);
}

const std::vector<TTextRange>& LastMatchGroups() { return lastGroups; }

bool& SearchFailureMemo() { return failureMemo; }

WideString SearchRangeText(TDoc& d, const TTextRange& r) {
  WideString out;
  TTextPos a = r.Start.Pos;
  while (CompareTextPos(a, r.End.Pos) < 0 && a.Par < d.ParCount()) {
    if (a.Offset >= d.ParLength(a.Par)) {
      a = TTextPos{a.Par + 1, 0};
      continue;
    }
    const char16_t c = d.CharAt(a.Par, a.Offset);
    ++a.Offset;
    // The codes of special characters as the characters that insert them again.
    switch (c) {
      case 2: out += u'\x0D'; break;
      case 3: case 4: case 5: case 10: case 16: break;  // breaks and objects a text cannot carry
      case 6: out += u'\x0F'; break;
      case 11: out += u'\xA0'; break;
      case 12: out += u'\x2011'; break;
      case 15: out += u'\xAD'; break;
      default: out += c; break;
    }
  }
  return out;
}

WideString ReplacementText(TDoc& d, const TToken& replacement, const TTextRange& target, const WideString& clipboard) {
  WideString out;
  for (const auto& t : replacement.Tokens) {
    if (t->Kind == tkGroupRef) {
      if (t->GroupIndex < 0) {
        out += SearchRangeText(d, target);
      } else if (t->GroupIndex < static_cast<int32_t>(lastGroups.size())) {
        out += SearchRangeText(d, lastGroups[t->GroupIndex]);
      }
      continue;
    }
    if (t->Kind != tkChar) continue;
    switch (t->Code) {
      case fcParagraphMark: out += u'\x0D'; break;
      case fcFoundText: out += SearchRangeText(d, target); break;
      case fcClipboard: out += clipboard; break;
      case fcColumnBreak: out += u'\x0F'; break;
      case fcLineBreak: out += u'\x0B'; break;
      case fcPageBreak: out += u'\x0C'; break;
      case fcNoBreakSpace: out += u'\xA0'; break;
      case fcNonBreakingHyphen: out += u'\x2011'; break;
      case fcOptionalHyphen: out += u'\xAD'; break;
      default: out += static_cast<char16_t>(t->Code); break;
    }
  }
  return out;
}

void HighlightOccurrencesInPar(TDoc& d, int32_t par, const WideString& text, TCompoundFragment& out) {
  if (par < 0 || par >= d.ParCount() || text.empty()) return;
  // A pattern of its own, and the compiler's flags put back: a find action's compiled pattern
  // and its flags are left as they were.
  static TToken pattern;
  const bool ignore = IgnoreOptionalHyphens, builtIn = BuiltInPattern;
  const WideString error = PatternError();
  int32_t pos = 1;
  const bool ok = CompileSearchPattern(pattern, text, pos, false, pfFindWhat, 0);
  PatternError() = error;
  if (!ok || pattern.Tokens.empty()) {
    IgnoreOptionalHyphens = ignore;
    BuiltInPattern = builtIn;
    return;
  }
  const bool wordStart = IsCharAlphaNumericW(text.front()), wordEnd = IsCharAlphaNumericW(text.back());
  auto separatorAt = [&](int32_t offset) {
    return offset < 0 || offset >= d.ParLength(par) - 1 || IsWordSeparator(d.CharAt(par, offset)) != 0;
  };
  TSearchRequest rq;
  rq.Doc = &d;
  rq.Pattern = &pattern;
  rq.Start = TTextPos{par, 0};
  rq.FirstPar = rq.LastPar = par;
  TSearchResult r;
  while (FindMatchFrom(rq, r) && r.Target.Start.Pos.Par == par) {
    const TTextPos s = r.Target.Start.Pos, e = r.Target.End.Pos;
    if (e.Par == par && (!wordStart || separatorAt(s.Offset - 1)) && (!wordEnd || separatorAt(e.Offset)))
      out.AddRangeRec(r.Target);
    rq.Start = e.Par == par ? e : TTextPos{par, d.ParLength(par)};
  }
  IgnoreOptionalHyphens = ignore;
  BuiltInPattern = builtIn;
}

// ----- A running action

namespace {

uint32_t queueInterval = 1000;

bool IsInputMessage(uint32_t msg) {
  return (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL) ||
         msg == WM_SYSCOMMAND;
}

// What was posted to the windows while the action ran, for them at its end.
std::vector<std::pair<uint32_t, TMessage>> deferred;

// Of the queue only Esc acts: the other input is dropped, as the windows take none while the
// search runs, and what else came (paints and timers included) waits for the end of the action,
// so that nothing edits, lays out or searches the document under it.
void LookAtQueue() {
  TApplication& app = Application();
  auto previous = app.OnMessage;
  app.OnMessage = [](TWindow* w, TMessage& m) {
    if (!IsInputMessage(m.Msg))
      deferred.emplace_back(w->Handle(), m);
    else if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE)
      CommandStateFlags() |= kCmdCancelRequested;
    return true;
  };
  struct TRestore {
    TApplication& App;
    decltype(previous)& Previous;
    ~TRestore() { App.OnMessage = Previous; }
  } restore{app, previous};
  for (int i = 0; i < 256 && app.ProcessMessage(); ++i) {
  }
}

}  // namespace

TSearchRun* TSearchRun::current = nullptr;

TSearchRun::TSearchRun() : outer_(current) {
  current = this;
  if (!outer_) CommandStateFlags() = (CommandStateFlags() | kCmdLongOperation) & ~kCmdCancelRequested;
  lastLook_ = SearchTicks();
}

TSearchRun::~TSearchRun() {
  if (progress_) EndProgress();
  current = outer_;
  if (outer_) return;
  CommandStateFlags() &= ~(kCmdLongOperation | kCmdCancelRequested);
  // What came in for the windows meanwhile is theirs now, in its order.
  TApplication& app = Application();
  for (const auto& [handle, m] : deferred)
    if (TWindow* w = app.FindWindowByHandle(handle)) app.PostMessage(w, m.Msg, m.WParam, m.LParam);
  deferred.clear();
}

bool TSearchRun::Cancelled() { return CommandStateFlags() & kCmdCancelRequested; }

void TSearchRun::ShowProgress(int32_t first, int32_t last, bool backward) {
  if (progress_ || last - first + 1 <= 100) return;
  first_ = first;
  last_ = last;
  backward_ = backward;
  BeginProgress(last - first + 1, MsgW(SSearchingPressEscToCancel));
  progress_ = true;
}

bool TSearchRun::Poll(int32_t par) {
  if (progress_ && par != shownPar_) {
    shownPar_ = par;
    SetProgress(std::max(0, backward_ ? last_ - par : par - first_));
  }
  const uint32_t now = SearchTicks();
  if (now - lastLook_ >= queueInterval) {
    lastLook_ = now;
    LookAtQueue();
  }
  return Cancelled();
}

bool PollSearch(int32_t par) { return TSearchRun::current && TSearchRun::current->Poll(par); }

uint32_t& FindQueueInterval() { return queueInterval; }

namespace {
std::function<uint32_t()> tickSource;
}  // namespace

uint32_t SearchTicks() { return tickSource ? tickSource() : GetTickCount(); }
void SetSearchTickSource(std::function<uint32_t()> source) { tickSource = std::move(source); }

TDocBusyScope::TDocBusyScope(TDoc& d) { BeginDocBusy(&d); }
TDocBusyScope::~TDocBusyScope() { EndDocBusy(); }

// ----- The searched and the put formats

TSearchFormat& FindFormat() {
  static TSearchFormat f;
  return f;
}
TSearchFormat& ReplaceFormat() {
  static TSearchFormat f;
  return f;
}
void ResetSearchFormats() { FindFormat() = ReplaceFormat() = TSearchFormat{}; }

bool MakeFindFormatCriteria(TDoc& d, TSearchCriteria& out) {
  out = TSearchCriteria{};
  const TSearchFormat& f = FindFormat();
  if (f.IsEmpty()) return false;
  if (f.HasParagraphPart()) {
    TParFormat want = f.Par;
    // The style by its display name; a name the document lacks matches no paragraph.
    int32_t style = -2;
    if (!f.Style.empty()) style = d.Styles->IndexOfDisplayName(f.Style);
    out.Par = [&d, want, style, named = !f.Style.empty()](int32_t par) {
      const TParFormat& have = d.Par(par)->Format;
      for (int i = kParAttrCount - 1; i >= 0; --i) {
        if (IsParAttrUndefined(want, i)) continue;
        int32_t a = GetParAttr(want, i), b = GetParAttr(have, i);
        // Indents as the rulers show them, in the measurement unit.
        if (i == TParFormat::FirstIndent || i == TParFormat::LeftIndent || i == TParFormat::RightIndent) {
          a = TwipsToUnits100(a);
          b = TwipsToUnits100(b);
        }
        if (a != b) return false;
      }
      return !named || GetParAttr(have, TParFormat::Style) == style;
    };
  }
  if (!IsCharFormatUndefined(f.Char)) {
    // One cursor over the paragraph's formats: the format is asked again only where it may change.
    struct TCursor {
      int32_t Par = -1, Offset = -1;
      bool Ok = true;
    };
    auto cursor = std::make_shared<TCursor>();
    const TCharFormat want = f.Char;
    out.Char = [&d, want, cursor](int32_t par, int32_t offset) {
      if (cursor->Par == par && cursor->Offset == offset) return cursor->Ok;
      TCharFormat have;
      d.GetCharFormat(par, offset + 1, have);  // the format of the character after the place
      bool ok = true;
      for (int i = kCharAttrCount - 1; i >= 0 && ok; --i) {
        const int32_t v = want.Get(i);
        if (v == kUndefined32) continue;
        if (i == caBackColor && v == kAnyHighlight)
          ok = have.BackColor != static_cast<int32_t>(0xFF000000);
        else
          ok = v == have.Get(i);
      }
      cursor->Par = par;
      cursor->Offset = offset;
      cursor->Ok = ok;
      return ok;
    };
  }
  return true;
}
