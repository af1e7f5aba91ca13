/*
 * Wraps and draws a short text whose formatting codes stay inside the stored string. SetText
 * prepares the text and runs Layout, which cuts it into line records with a start, a length, a
 * pixel width and the formatting in force at the start. Paint replays the codes of each line from
 * that stored state, so it need not look at earlier lines. Layout has to run again whenever the
 * text or the width changes, and both steps choose fonts through SetFont so that measured and
 * drawn text agree.
 */
#include "foundation/RichViewer.h"

#include <algorithm>

#include "foundation/ConfigMan.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Theme.h"

namespace {

constexpr char16_t kNbsp = 0xA0;

// PrepareViewerText asks this about the character after a space. The space itself is in the set,
// so in a run of spaces before a word only the last one remains a place to break.
bool NeverStartsLine(char16_t ch) {
  if ((ch >= 2 && ch <= 9) || ch == 11 || ch == 12 || ch == 16) return true;
  switch (ch) {
    case u' ': case u'!': case u'%': case u')': case u'*': case u'+': case u',': case u'-': case u'.':
    case u'/': case u':': case u';': case u'?': case u'@': case u']': case u'^': case u'_': case u'}':
    case u'~': case u'|': case 0xA0: case 0xB0: case 0xBB: case 0x1680: case 0x2011: case 0x201D:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return ch >= 0x2000 && ch <= 0x200B;
  }
}

// Applies a caret letter; false for a letter outside the table (skipped without effect).
bool ApplyLetter(TRVState& s, char16_t letter) {
  // Case matters: "b" toggles bold while "B" selects blue. The letter "d" resets everything, the
  // colour included.
  switch (letter) {
    case u'd': s = TRVState{}; return true;
    case u'b': s.Bold = !s.Bold; return true;
    case u'i': s.Italic = !s.Italic; return true;
    case u'u': s.Underline = !s.Underline; return true;
    case u'A': s.Color = 0; return true;
    case u'R': s.Color = 1; return true;
    case u'B': s.Color = 2; return true;
    case u'G': s.Color = 3; return true;
    case u'C': s.Color = 4; return true;
    case u'D': s.Color = 5; return true;
    default: return false;
  }
}

}  // namespace

// Each replacement swaps one character for one, so the length n stays valid and indexes match
// those of the given text.
WideString PrepareViewerText(const WideString& text, bool englishInterface) {
  WideString t = text;
  const size_t n = t.size();
  if (englishInterface) {
    static const WideStringView kArticles[] = {u"A", u"An", u"The"};
    for (size_t i = 0; i < n; ++i) {
      if (t[i] != u' ') continue;
      for (WideStringView a : kArticles) {
        // j is the place of the space after the article. In "in The end" the first space is at 2,
        // so j is 2 + 1 + 3 = 6, and that space ties "The" to "end".
        size_t j = i + 1 + a.size();
        if (j < n && t[j] == u' ' && WideStringView(t).substr(i + 1, a.size()) == a) t[j] = kNbsp;
      }
    }
  }
  for (size_t i = 0; i + 1 < n; ++i)
    if (t[i] == u' ' && NeverStartsLine(t[i + 1])) t[i] = kNbsp;
  return t;
}

TColor TRichViewer::ColorOf(uint8_t index) {
  // Blue is in the high byte and red in the low one, so 0x0000FF is red.
  static const TColor kColors[] = {Theme::kTooltipText, 0x0000FF, 0xFF0000, 0x008000, 0xED9564, 0x3C14DC};
  return index < 6 ? kColors[index] : Theme::kTooltipText;
}

// Three pixels at 96 dots per inch, rounded down when scaled: 144 gives 4.
TRichViewer::TRichViewer(TComponent* owner) : TControl(owner), margin_(std::max(1, 3 * ScreenPixelsPerInch() / 96)) {
  Color = Theme::kTooltipBack;
}

// Sets every attribute on each call, because the canvas still carries those of the run before.
void TRichViewer::SetFont(TCanvas& c, const TRVState& s) {
  const TSystemFont& f = InterfaceMetrics().StatusFont;
  c.Font.FaceName = f.Face;
  c.Font.Height = -std::max(1, f.Pixels);
  c.Font.Weight = s.Bold ? 700 : 400;
  c.Font.Italic = s.Italic;
  c.Font.Underline = s.Underline;
  c.Font.StrikeOut = false;
}

void TRichViewer::SetText(const WideString& text) {
  text_ = PrepareViewerText(text, GeneralOptions.UI_Lang.empty());
  Layout();
  Invalidate();
}

void TRichViewer::Resized() {
  if (!text_.empty()) Layout();
  Invalidate();
}

int32_t TRichViewer::ContentHeight() const {
  return static_cast<int32_t>(lines_.size()) * lineHeight_ + 2 * margin_;
}

// Fills lines greedily: it offers one word after another to tryWord and closes the line before the
// first that does not fit. The formatting state runs on from line to line, and lineHeight_ becomes
// the greatest height met in the whole text, so all lines are equally high.
void TRichViewer::Layout() {
  lines_.clear();
  lineHeight_ = 0;
  TCanvas& c = MeasureCanvas();
  TTextMeasure& m = TextMeasure();
  const WideString& t = text_;
  const int32_t n = static_cast<int32_t>(t.size());
  const int32_t avail = Width() - 2 * margin_;
  TRVState state;
  // No-break spaces are measured as plain ones, so the replacements made by PrepareViewerText do
  // not alter the widths.
  auto measure = [&](int32_t a, int32_t b) {
    WideString s = t.substr(a, b - a);
    for (char16_t& ch : s)
      if (ch == kNbsp) ch = u' ';
    return m.TextWidth(c, s);
  };
  int32_t pos = 0;
  while (pos < n) {
    TRVLine line;
    line.Start = pos;
    line.State = state;
    SetFont(c, state);
    int32_t width = 0, accepted = 0, wordStart = pos, i = pos, end = -1;
    bool endsWithSpace = false;
    // Tries the word [a, b): false when it does not fit; endLine when the line is full after it.
    auto tryWord = [&](int32_t a, int32_t b, bool space, bool& endLine) {
      SetFont(c, state);
      int32_t w = measure(a, b);
      int32_t spaceWidth = space ? m.TextWidth(c, u" ") : 0;
      int32_t v = 0;
      // Looks past any codes to the next visible character. When it directly follows the word, its
      // width v must fit as well.
      int32_t j = b;
      while (j + 1 < n && t[j] == u'^') j += 2;
      if (!space && j < n && t[j] != u'^' && t[j] != u' ') v = measure(j, j + 1);
      lineHeight_ = std::max(lineHeight_, m.TextHeight(c));
      // A trailing space may hang over the edge: with 100 available, 60 used and a word of 45 that
      // includes a space of 6, 99 fits. The first word of a line is taken however wide it is,
      // which guarantees that every line moves forward and the outer loop ends.
      if (accepted > 0 && width + w - spaceWidth + v > avail) return false;
      width += w;
      ++accepted;
      endsWithSpace = space;
      // A full line stays open when "^p" comes next, so that the code is consumed here. Closed
      // now, the line would leave the code to the next one and produce an extra empty line.
      bool followedByBreak = b + 1 < n && t[b] == u'^' && t[b + 1] == u'p';
      endLine = !(width < avail || followedByBreak);
      return true;
    };
    while (end < 0) {
      bool endLine = false;
      if (i >= n) {
        if (i > wordStart && !tryWord(wordStart, i, false, endLine)) end = wordStart;
        else end = n;
        break;
      }
      char16_t ch = t[i];
      if (ch == u'^') {
        // The word ends at the caret because the font may change there, so it has to be measured
        // before the letter is applied.
        if (i > wordStart && !tryWord(wordStart, i, false, endLine)) {
          end = wordStart;
          break;
        }
        if (i + 1 >= n) {  // a caret at the very end is dropped
          end = n;
          break;
        }
        char16_t letter = t[i + 1];
        i += 2;
        wordStart = i;
        if (letter == u'p') {
          // The break code belongs to the line it ends and is counted in its Length.
          end = i;
          break;
        }
        ApplyLetter(state, letter);
        continue;
      }
      ++i;
      bool space = ch == u' ';
      if (space || BreaksAfter(ch)) {
        TRVState before = state;
        if (!tryWord(wordStart, i, space, endLine)) {
          end = wordStart;
          state = before;
          break;
        }
        wordStart = i;
        if (endLine) end = i;
      }
    }
    // Width leaves out the closing space, though Length still counts it.
    if (endsWithSpace && end > pos && t[end - 1] == u' ') {
      SetFont(c, state);
      width -= m.TextWidth(c, u" ");
    }
    line.Length = end - pos;
    line.Width = std::max(0, width);
    lines_.push_back(line);
    // The state at the line's end: codes after the last accepted word were acted on already;
    // when the line ended before a word, nothing of it was.
    pos = end;
  }
}

// A binary search that lays the text out anew at each probe, relying on SetBounds to refresh
// lines_ before the count is read. hi is at all times a width known to keep the count, starting
// with the present one. From 50 to 200 the first probe is 125; if that needs more lines, lo
// becomes 126.
void TRichViewer::ShrinkToFit(int32_t minimumWidth) {
  const size_t count = lines_.size();
  int32_t lo = std::max(1, minimumWidth), hi = Width();
  if (lo >= hi) return;
  // The smallest width in [lo, hi] whose line count is not above count.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    SetBounds(Left(), Top(), mid, Height());
    if (lines_.size() <= count)
      hi = mid;
    else
      lo = mid + 1;
  }
  // The last probe may have been a width that was too small, so the one found is set again.
  SetBounds(Left(), Top(), hi, Height());
}

void TRichViewer::Paint(TCanvas& c) {
  if (text_.empty()) return;
  c.FillRectColor(ClientRect(), Theme::kTooltipBack);
  c.BkMode = bkTransparent;
  TTextMeasure& m = TextMeasure();
  const WideString& t = text_;
  for (size_t k = 0; k < lines_.size(); ++k) {
    const TRVLine& line = lines_[k];
    TRVState s = line.State;
    int32_t x = margin_, y = margin_ + static_cast<int32_t>(k) * lineHeight_;
    int32_t i = line.Start, end = line.Start + line.Length;
    while (i < end) {
      if (t[i] == u'^') {
        // Codes take no room on the line; they only change the state for the runs that follow.
        if (i + 1 >= end || t[i + 1] == u'p') break;
        ApplyLetter(s, t[i + 1]);
        i += 2;
        continue;
      }
      int32_t j = i;
      while (j < end && t[j] != u'^') ++j;
      // A run is the stretch up to the next code, drawn in one font and colour; its measured width
      // places the next run.
      WideString run = t.substr(i, j - i);
      SetFont(c, s);
      c.FontColor = ColorOf(s.Color);
      c.TextOut(x, y, run);
      x += m.TextWidth(c, run);
      i = j;
    }
  }
}
