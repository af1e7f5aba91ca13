/*
 * Builds the line of markup that stands for one match: the text before it, the match and the text
 * after it are read from the document, mapped, trimmed, cut and joined between markup codes.
 * Mapping comes first, so the document's own control codes are gone before CR and the markup codes
 * are added. Nothing is kept between calls.
 */
#include "panels/FindResults.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Par.h"

namespace {

constexpr char16_t kNonBreakingHyphenCode = 12;
constexpr char16_t kOptionalHyphenCode = 15;
constexpr char16_t kDim = 0x0F;
constexpr char16_t kBold = 0x0C;
const WideString kCutBefore = u"\u00a0...\u00a0";
const WideString kCutAfter = u" ... ";

// The text of part of a paragraph (without its mark).
WideString ParText(TDoc& d, int32_t par, int32_t from, int32_t to) {
  // ParLength counts the mark, hence the 1 taken off. The clamps let callers pass ParLength itself
  // as the end.
  const int32_t length = std::max(0, d.ParLength(par) - 1);
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  TPlainText plain(*d.Par(par));
  return WideString(plain.Text + from, plain.Text + to);
}

WideString Trimmed(const WideString& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

// Keeps the end of a text: its last characters from a word start on.
WideString CutBeginning(const WideString& s) {
  if (static_cast<int32_t>(s.size()) <= kResultPartLength) return s;
  size_t from = s.size() - static_cast<size_t>(kResultPartLength);
  // With 40 characters the hard cut is at 8; a space at 11 moves it to 12, the start of the next
  // word. A space that is the last character is ignored, since nothing would remain after it.
  const size_t space = s.find_first_of(u" \r", from);
  if (space != WideString::npos && space + 1 < s.size()) from = space + 1;
  return kCutBefore + s.substr(from);
}

// Keeps the beginning of a text up to a word end.
WideString CutEnd(const WideString& s) {
  if (static_cast<int32_t>(s.size()) <= kResultPartLength) return s;
  size_t to = static_cast<size_t>(kResultPartLength);
  // The search includes index 32, so a word that ends exactly at the limit is kept whole.
  const size_t space = s.find_last_of(u" \r", to);
  if (space != WideString::npos && space > 0) to = space;
  return Trimmed(s.substr(0, to)) + kCutAfter;
}

}  // namespace

WideString PlainDisplayText(WideStringView text) {
  WideString out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x20)
      out += c;
    else if (c == kNonBreakingHyphenCode)
      out += u'\u2011';
    else if (c != kOptionalHyphenCode)
      out += u' ';
  }
  return out;
}

WideString ResultDisplayText(TDoc& d, const TTextRange& target) {
  const int32_t last = d.ParCount() - 1;
  TTextPos start = target.Start.Pos, end = target.End.Pos;
  start.Par = std::clamp(start.Par, 0, last);
  end.Par = std::clamp(end.Par, start.Par, last);
  const int32_t story = d.GetStoryOfPar(start.Par);

  WideString before = Trimmed(PlainDisplayText(ParText(d, start.Par, 0, start.Offset)));
  if (start.Offset <= 0 && start.Par > 0 && d.GetStoryOfPar(start.Par - 1) == story)
    before = Trimmed(PlainDisplayText(ParText(d, start.Par - 1, 0, d.ParLength(start.Par - 1)))) + u"\r";

  WideString match;
  for (int32_t p = start.Par; p <= end.Par; ++p) {
    if (p > start.Par) match += u'\r';
    match += PlainDisplayText(
        ParText(d, p, p == start.Par ? start.Offset : 0, p == end.Par ? end.Offset : d.ParLength(p)));
  }

  const int32_t endLength = std::max(0, d.ParLength(end.Par) - 1);
  WideString after = Trimmed(PlainDisplayText(ParText(d, end.Par, end.Offset, endLength)));
  if (end.Offset >= endLength && end.Par < last && d.GetStoryOfPar(end.Par + 1) == story)
    after = u"\r" + Trimmed(PlainDisplayText(ParText(d, end.Par + 1, 0, d.ParLength(end.Par + 1))));

  WideString out;
  // The codes go in pairs: the first turns dimming or bold on, the next of the same kind turns it
  // off.
  out += kDim;
  out += CutBeginning(before);
  out += kDim;
  out += kBold;
  out += CutEnd(match);
  out += kBold;
  out += kDim;
  out += CutEnd(after);
  out += kDim;
  return out;
}
