// The expression calculator (see Calculator.h). Terms are split at "+" and "-", factors at "*",
// "/", ":", the middle dot and implicit multiplication; an atom is a percentage, a bracket or a
// number text with currency words. Every step's result is checked: an overflow is reported, never
// handed out, and nesting too deep for the recursion is refused before it can exhaust the stack.
#include "commands/Calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "commands/Command.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/NumberWords.h"
#include "document/Operations.h"
#include "docwindow/Clipboard.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kSoundCalculate = 2660;
constexpr char16_t kMiddleDot = 0x00B7;

// The calculator's own abort: the message and the erroneous part are in the evaluator.
struct TCalcAbort {};

bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(char16_t c) {
  const char16_t u = c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c;
  return u >= 'A' && u <= 'Z';
}
bool IsFactorOp(char16_t c) { return c == '*' || c == '/' || c == ':' || c == kMiddleDot; }

// Evaluates one span by recursive descent. Expression cuts its text at the top-level signs first,
// then at the factor operators, and passes each piece back to itself, so a sum binds loosest; what
// cannot be cut is a percentage, a bracket or an atom for Number. Raise leaves through TCalcAbort,
// and Evaluate then reads the error fields, whose positions count from the start of the span.
class TEvaluator {
 public:
  explicit TEvaluator(bool severalRanges) : several_(severalRanges) {}
  std::vector<int> Currencies;
  bool TwoDecimals = false;
  int32_t ErrorPos = 0, ErrorLen = 0;
  std::string ErrorMessage;
  int32_t SpanLength = 0;

  // `o` is the offset of `t` within the span and moves along with each cut, which keeps error
  // positions right at any depth. `percent` is set only when the whole piece is a percentage, and
  // the value is then the figure before the sign, so "10%" gives 10 and the caller decides what it
  // is a share of. `empty` means that nothing but currency words stood there.
  long double Expression(WideStringView t, int32_t o, bool& empty, bool& percent) {
    // The guard's destructor lowers the depth on return and on a throw alike, so sibling pieces do
    // not add up: only real nesting counts against kCalcMaxDepth.
    struct TDepth {
      int32_t& D;
      explicit TDepth(int32_t& d) : D(d) { ++D; }
      ~TDepth() { --D; }
    } depth(depth_);
    empty = percent = false;
    if (depth_ > kCalcMaxDepth) Raise(Msg(SCalcTooComplex), 0, SpanLength);
    const size_t untrimmed = t.size();
    size_t lead = 0;
    while (lead < t.size() && t[lead] == ' ') ++lead;
    size_t end = t.size();
    while (end > lead && t[end - 1] == ' ') --end;
    if (lead == end) {
      if (several_) return 0;
      Raise(Msg(SCalcExpressionExpected), o + static_cast<int32_t>(untrimmed), 0);
    }
    t = t.substr(lead, end - lead);
    o += static_cast<int32_t>(lead);
    const size_t n = t.size();

    char16_t op = ' ';
    size_t idx = ScanTerm(t, op);
    // A leading sign also enters this branch, though nothing follows the term: "-5" has idx 2 and
    // op "-", so 5 is evaluated and then negated.
    if (idx < n || op != ' ') {
      const size_t from = op != ' ' ? 1 : 0;
      bool e, p;
      long double acc = Expression(t.substr(from, idx - from), o + static_cast<int32_t>(from), e, p);
      if (op == '-') acc = -acc;
      for (size_t pos = idx; pos < n;) {
        WideStringView rest = t.substr(pos);
        char16_t termOp = ' ';
        const size_t next = ScanTerm(rest, termOp);
        long double v = Expression(rest.substr(1, next - 1), o + static_cast<int32_t>(pos) + 1, e, p);
        // After a sign, a percentage is a share of the running total: in "200+10%" v is 10,
        // becomes 200*10*0.01 = 20, and the sum is 220.
        if (p) v = Checked(acc * v * 0.01L);
        if (termOp == '-') v = -v;
        acc = Checked(acc + v);
        pos += std::max<size_t>(next, 1);
      }
      return acc;
    }

    idx = ScanFactor(t, op);
    if (idx < n || op != ' ') {
      const size_t from = op != ' ' ? 1 : 0;
      bool e, p;
      long double acc = Expression(t.substr(from, idx - from), o + static_cast<int32_t>(from), e, p);
      // A piece made only of currency words is neutral here: "5 dollars * 3" is cut into 5,
      // "dollars" and 3, which gives 5*1*3 = 15.
      if (e) acc = 1;
      if (op == '/' || op == ':') {
        if (acc == 0) Raise(Msg(SCalcDivisionByZero), o + static_cast<int32_t>(idx), 0);
        acc = Checked(1 / acc);
      }
      for (size_t pos = idx; pos < n;) {
        WideStringView rest = t.substr(pos);
        char16_t factorOp = ' ';
        const size_t next = ScanFactor(rest, factorOp);
        // No operator in `factorOp` means implicit multiplication, where the piece begins at its
        // first character: "2(3+4)" leaves "(3+4)", so f is 7 and the product 14.
        const size_t skip = factorOp != ' ' ? 1 : 0;
        long double f = Expression(rest.substr(skip, next - skip), o + static_cast<int32_t>(pos + skip), e, p);
        if (e) f = 1;
        // A percentage after a multiplicative operator is its hundredth: 200*10% is 20.
        if (p) f = Checked(f * 0.01L);
        if (factorOp == '/' || factorOp == ':') {
          if (f == 0) Raise(Msg(SCalcDivisionByZero), o + static_cast<int32_t>(pos + next), 0);
          acc = Checked(acc / f);
        } else {
          acc = Checked(acc * f);
        }
        pos += std::max<size_t>(next, 1);
      }
      return acc;
    }

    if (t.back() == '%') {
      percent = true;
      bool e, p;
      return Expression(t.substr(0, n - 1), o, e, p);
    }
    if (t.front() == '(') {
      // The scanners do not cut inside an open bracket, so an unclosed one arrives here with all
      // the text after it.
      if (t.back() != ')') Raise(Msg(SCalcClosingBracketExpected), o + static_cast<int32_t>(n), 0);
      bool e, p;
      return Expression(t.substr(1, n - 2), o + 1, e, p);
    }
    return Number(t, o, empty);
  }

 private:
  bool several_;
  int32_t depth_ = 0;

  [[noreturn]] void Raise(const std::string& message, int32_t pos, int32_t len) {
    ErrorMessage = message;
    ErrorPos = pos;
    ErrorLen = len;
    throw TCalcAbort{};
  }
  long double Checked(long double v) {
    if (!std::isfinite(v)) Raise(Msg(SCalcOverflow), 0, SpanLength);
    return v;
  }

  // Returns the index of the first sign outside brackets that follows an operand, or the text's
  // size if there is none. A sign before the first operand goes into `op` instead and does not end
  // the scan.
  static size_t ScanTerm(WideStringView t, char16_t& op) {
    int depth = 0;
    bool seen = false;
    op = ' ';
    for (size_t i = 0; i < t.size(); ++i) {
      const char16_t c = t[i];
      if (c == ' ') continue;
      if (c == '+' || c == '-') {
        if (!seen) {
          op = c;
          continue;
        }
        // The sign of an exponent belongs to the number: in "1E+5" the "+" stands between "1E" and
        // a digit and is passed over.
        const bool exponent = i >= 2 && (t[i - 1] == 'E' || t[i - 1] == 'e') && IsDigit(t[i - 2]) && i + 1 < t.size() &&
                              IsDigit(t[i + 1]);
        if (depth <= 0 && !exponent) return i;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      seen = true;
    }
    return t.size();
  }

  // Like ScanTerm, but it also stops where two factors touch without an operator. `p` is the last
  // character that was not a space, so "2 (3)" is cut like "2(3)". Two digits with a space between
  // are not cut: "1 000" stays one atom, which ParseDecimal refuses.
  static size_t ScanFactor(WideStringView t, char16_t& op) {
    int depth = 0;
    bool seen = false;
    char16_t p = 0;
    op = ' ';
    for (size_t i = 0; i < t.size(); ++i) {
      const char16_t c = t[i];
      if (c == ' ') continue;
      if (IsFactorOp(c)) {
        if (!seen) {
          op = c;
          continue;
        }
        if (depth <= 0) return i;
      } else if (depth <= 0 && seen) {
        if (c == '(' && (p == ')' || IsDigit(p))) return i;
        if (p == ')' && (IsDigit(c) || IsLetter(c))) return i;
        if (IsDigit(p) && IsLetter(c)) {
          const bool exponent = (c == 'E' || c == 'e') && t[i - 1] == p && i + 1 < t.size() &&
                                (t[i + 1] == '+' || t[i + 1] == '-' || IsDigit(t[i + 1]));
          if (!exponent) return i;
        }
        if (IsLetter(p) && t[i - 1] == ' ' && (IsDigit(c) || IsLetter(c))) return i;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      seen = true;
      p = c;
    }
    return t.size();
  }

  long double Number(WideStringView atom, int32_t o, bool& empty) {
    WideString s(atom);
    auto lower = [](WideString v) {
      for (char16_t& c : v)
        if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
      return v;
    };
    for (int k = 0; k < kCurrencyWordCount; ++k) {
      const WideString word = CurrencyWord(k);
      // An empty word would be found at position 0 forever, so it has to be skipped.
      if (word.empty()) continue;
      // Lowering changes ASCII letters one for one, so a position found in the lowered copy is
      // valid in `s`. Each occurrence is removed and recorded, and words with lower indices go
      // first.
      for (size_t at; (at = lower(s).find(word)) != WideString::npos;) {
        s.erase(at, word.size());
        Currencies.push_back(k);
      }
    }
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    if (a == b) {
      empty = true;
      return 0;
    }
    // Parsed with "." whatever the user's separator; shown with the user's separator.
    std::string text;
    bool valid = true;
    for (size_t i = a; i < b; ++i) {
      const char16_t c = s[i];
      if (c > 0x7F) valid = false;
      // Both separators become ".", so "1,5" is 1.5, while "1,234.5" ends up with two dots and is
      // refused.
      text += c == ',' ? '.' : static_cast<char>(c > 0x7F ? '?' : c);
    }
    long double value = 0;
    if (!valid || !ParseDecimal(text, value)) {
      std::string shown = LocalizeDecimalSeparator(WideToUtf8(s));
      const WideString wide = Utf8ToWide(shown);
      if (wide.size() > 64) shown = WideToUtf8(wide.substr(0, 64)) + "...";
      Raise(FormatMsg(SCalcInvalidNumber, {shown}), o, static_cast<int32_t>(atom.size()));
    }
    // Third character from the end: "1.50" asks for two decimals in the result, "1.5" does not.
    // The flag stays set for the whole span.
    if (text.size() > 3 && text[text.size() - 3] == '.') TwoDecimals = true;
    return value;
  }

  // Optional sign, digits with at most one ".", an optional exponent; nothing else.
  static bool ParseDecimal(const std::string& text, long double& out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t body = i;
    int digits = 0, dots = 0;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i)
      text[i] == '.' ? ++dots : ++digits;
    if (digits == 0 || dots > 1) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      const size_t expStart = i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (i == expStart) return false;
    }
    if (i != text.size()) return false;
    // std::from_chars accepts no leading "+", so parsing starts behind the sign, which is applied
    // afterwards. A value out of range is refused as an invalid number.
    const char* first = text.data() + body;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return false;
    if (text[0] == '-') out = -out;
    return true;
  }
};

// Evaluates one span; its error is reported unless the evaluation is silent.
TCalcOutcome Evaluate(WideStringView text, bool several) {
  TEvaluator ev(several);
  ev.SpanLength = static_cast<int32_t>(text.size());
  TCalcOutcome r;
  try {
    bool empty, percent;
    r.Value = ev.Expression(text, 0, empty, percent);
    r.Ok = true;
  } catch (const TCalcAbort&) {
    r.Error = ev.ErrorMessage;
    r.ErrorPos = ev.ErrorPos;
    r.ErrorLen = ev.ErrorLen;
  } catch (...) {
    r.Error = Msg(SCalcUnknownError);
    r.ErrorPos = 0;
    r.ErrorLen = ev.SpanLength;
  }
  r.TwoDecimals = ev.TwoDecimals;
  r.Currencies = std::move(ev.Currencies);
  return r;
}

void ShowCalcError(TDoc& d, int32_t par, int32_t spanStart, const TCalcOutcome& r) {
  if (r.ErrorLen > 0)
    d.SelectInPar(par, spanStart + r.ErrorPos, r.ErrorLen, 0);
  else
    d.SetCaret(par, spanStart + r.ErrorPos, 0, -1);
  d.EnsureCaretVisible(0);
  ShowErrorFmtW(Msg(SCalculationError), Utf8ToWide(r.Error));
}

WideString SpanText(TDoc& d, int32_t par, int32_t start, int32_t end) {
  TTextRange r;
  MakeParTextRange(par, start, end, r);
  WideString text;
  d.GetText(r, 33, text);
  return text;
}

// Selects the longest expression in up to 64 characters around the caret.
bool DetectExpression(TDoc& d) {
  const int32_t par = d.Caret.Pos.Par;
  const int32_t c = d.Caret.Pos.Offset;
  const int32_t n = d.ParLength(par);
  // The paragraph's last character is left out. Room unused on one side goes to the other: with c
  // = 100 and n = 111, `after` is 10 and `before` grows from 32 to 54.
  int32_t before = std::min(32, c), after = std::min(32, n - c - 1);
  if (before == 32 && after < 32) before = std::min(64 - after, c);
  if (after == 32 && before < 32) after = std::min(64 - before, n - c - 1);
  if (before + after < 1) return false;
  const WideString window = SpanText(d, par, c - before, c + after);
  int32_t bestS = 0, bestE = 0;
  bool found = false;
  // Tries each span that contains or touches the caret, up to 33*33 - 1 = 1088 evaluations with 32
  // characters on both sides. Failures are dropped silently.
  for (int32_t i = before; i >= 0; --i)
    for (int32_t j = 0; j <= after; ++j) {
      if (i == 0 && j == 0) continue;
      const int32_t from = before - i, to = before + j;
      if (to > static_cast<int32_t>(window.size())) continue;
      if (!Evaluate(WideStringView(window).substr(from, to - from), false).Ok) continue;
      // A leading divide sign evaluates as a reciprocal, so ": 5" succeeds; dropping it selects
      // just "5".
      int32_t s = from, e = to;
      while (s < e && (window[s] == ' ' || window[s] == '/' || window[s] == ':')) ++s;
      while (e > s && window[e - 1] == ' ') --e;
      if (!found || e - s > bestE - bestS) {
        bestS = s;
        bestE = e;
        found = true;
      }
    }
  if (!found) return false;
  d.SelectRange(par, c - before + bestS, par, c - before + bestE, 0);
  d.EnsureCaretVisible(0);
  return true;
}

// Hands the result out; false (with a message) when the clipboard did not take it.
bool HandOut(TDoc& d, const WideString& result) {
  if (GeneralOptions.FlagsDOff & 0x10) {
    d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&result));
    return true;
  }
  TClipboardManager& m = ClipboardManager();
  // Cleared first, so that the test at the end cannot read the outcome of an earlier copy.
  m.LastFlushAccepted = false;
  m.CopyText(result, false);
  if (m.IsOpen) {
    // "ZEX Data": the copy is not made of whole words.
    ClipboardPut(m, ClipFmtPrivate, std::string("\x04\x00", 2));
    m.Close();
  }
  if (!m.LastFlushAccepted) ShowError(Msg(SClipboardNotAvailable));
  return m.LastFlushAccepted;
}

}  // namespace

TCalcOutcome EvaluateCalcText(WideStringView text, bool severalRanges) { return Evaluate(text, severalRanges); }

WideString CalcResultText(long double sum, bool twoDecimals, const std::vector<int>& currencies) {
  char buf[128];
  std::string s;
  if (std::fabs(sum) < 1e10L) {
    std::snprintf(buf, sizeof buf, "%.6Lf", sum);
    s = buf;
    // With two decimals at most four of the six zeros go: 12.5 gives "12.50", otherwise "12.5".
    // Stripping stops at the point, so 100 first becomes "100." and then loses only the point.
    int strip = twoDecimals ? 4 : 100;
    while (strip-- > 0 && !s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && !IsDigit(static_cast<char16_t>(s.back())) && s.back() != '-') s.pop_back();
  } else {
    std::snprintf(buf, sizeof buf, "%.5LE", sum);
    s = buf;
    const size_t e = s.find('E');
    if (e != std::string::npos && e + 2 <= s.size()) {
      std::string digits = s.substr(e + 2);
      while (digits.size() < 3) digits.insert(digits.begin(), '0');
      s = s.substr(0, e + 2) + digits;
    }
  }
  WideString r = Utf8ToWide(LocalizeDecimalSeparator(s));
  auto has = [&](std::initializer_list<int> ks) {
    for (int k : ks)
      if (std::find(currencies.begin(), currencies.end(), k) != currencies.end()) return true;
    return false;
  };
  // The order of these tests decides, not the order in the text, and nothing is converted: words 8
  // and 5 together give the " EUR" of word 5.
  if (has({0, 1, 6})) return u"$" + r;
  if (has({4})) return u"USD" + r;
  if (has({5})) return r + u" EUR";
  if (has({2, 3, 7})) return r + u" \u20AC";
  if (has({8})) return u"\u00A3" + r;
  if (has({9})) return r + u"\u00A5";
  return r;
}

void Calculate(TDoc& d) {
  if (!d.HasSelection()) {
    // A found expression is only selected; the command has to run again to calculate it.
    if (ShowMessageDlgById(Msg(SCalcNoExpressionSelected), mkConfirmation, 28) == mrYes && !DetectExpression(d))
      ShowInfo(Msg(SCalcNothingDetected));
    return;
  }
  long double sum = 0;
  bool twoDecimals = false;
  std::vector<int> currencies;
  const bool several = d.Selection->Count() > 1;
  for (int32_t i = 0; i < d.Selection->Count(); ++i) {
    const TTextRange range = *d.Selection->Ranges(i);
    for (int32_t p = range.Start.Pos.Par; p <= range.End.Pos.Par; ++p) {
      int32_t s = 0, e = 0;
      d.RangeSpanInPar(range, p, s, e);
      // Leaves the paragraph's last character out; a paragraph with nothing else is then skipped
      // rather than reported as a missing expression.
      if (e == d.ParLength(p)) --e;
      if (e <= s) continue;
      TCalcOutcome r = Evaluate(SpanText(d, p, s, e), several);
      if (r.Ok && !std::isfinite(sum + r.Value)) {
        r.Ok = false;
        r.Error = Msg(SCalcOverflow);
        r.ErrorPos = 0;
        r.ErrorLen = e - s;
      }
      if (!r.Ok) {
        ShowCalcError(d, p, s, r);
        return;
      }
      // Each paragraph is an expression of its own: "2*3" above "4" gives 10. The first error ends
      // the command before anything is handed out.
      sum += r.Value;
      twoDecimals = twoDecimals || r.TwoDecimals;
      currencies.insert(currencies.end(), r.Currencies.begin(), r.Currencies.end());
    }
  }
  if (HandOut(d, CalcResultText(sum, twoDecimals, currencies))) {
    PlayEventSound(kSoundCalculate);
    RequestUIUpdate();
  }
}
