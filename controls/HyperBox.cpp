/*
 * Lays out, paints and hit-tests text that carries control codes for links, colours, bold,
 * indents, boxes and glyphs. BreakLines drives the layout and must run again after a change of
 * Text or width: BreakFor cuts Text into lines with one width per character, a copy goes to laid_,
 * and MakeLinks builds the links. Paint and PaintLine replay the codes from the state saved with a
 * line, while LinkAt walks the same widths to find the link at a point. The mouse handlers keep
 * hot_ and pressed_, plain pointers into links_, so both are reset whenever the links are rebuilt.
 * The scroll position lives behind topLine_, which may point to a caller's variable.
 */
#include "controls/HyperBox.h"

#include <algorithm>
#include <unordered_map>

#include "controls/SchemeColors.h"
#include "foundation/ColorReduce.h"
#include "foundation/MenuResources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/TextMeasure.h"

using namespace HB;

namespace {

constexpr uint32_t kDragTimer = 1;

// The index of the code that closes a group opened at i, or the text's length when none does:
// an unclosed group ends with the text.
int32_t GroupEnd(const WideString& t, int32_t i, char16_t code) {
  // The search starts after i because several groups open and close with the same code.
  size_t e = t.find(code, static_cast<size_t>(i) + 1);
  return e == WideString::npos ? static_cast<int32_t>(t.size()) : static_cast<int32_t>(e);
}

// The characters strictly between the two codes. With an unclosed group, end is the text's length
// and the view runs to the end of the text; it is empty when the opening code is the last
// character.
WideStringView GroupText(const WideString& t, int32_t open, int32_t end) {
  return WideStringView(t).substr(open + 1, end - open - 1);
}

// The mask turns a negative number into its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
TColor ParseColor(WideStringView digits, TColor fallback) {
  return static_cast<TColor>(ParseMarkupNumber(digits, fallback) & 0xFFFFFFFF);
}

// ParseMarkupNumber also accepts unsigned 32-bit values, so the upper range is cut here:
// 3000000000 gives 0, as does unreadable text.
int32_t ParseId(WideStringView digits) {
  int64_t v = ParseMarkupNumber(digits, 0);
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

int32_t IndentOf(const THBState& s) { return s.Indent1 ? kFirstIndent : s.Indent2 ? kSecondIndent : 0; }

// Text characters: drawn by the font (codes below 32 never are).
bool IsText(char16_t ch) { return ch >= 32; }

}  // namespace

// Reads decimal digits with an optional minus. Empty input, a lone minus, any other character or
// more than 10 digits (leading zeros count) gives the fallback. The limit of 10 digits keeps the
// int64 sum from overflowing; 4294967295 is accepted and 4294967296 is not.
int64_t ParseMarkupNumber(WideStringView digits, int64_t fallback) {
  size_t i = 0;
  bool negative = !digits.empty() && digits[0] == u'-';
  if (negative) i = 1;
  if (i >= digits.size() || digits.size() - i > 10) return fallback;
  int64_t v = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < u'0' || digits[i] > u'9') return fallback;
    v = v * 10 + (digits[i] - u'0');
  }
  if (negative) v = -v;
  // Within 32 bits, signed or unsigned.
  if (v < INT32_MIN || v > 0xFFFFFFFFLL) return fallback;
  return v;
}

// Builds the form MakeLinks reads back: link code, header with the id, text, link code. A link
// code inside text would close the link early, because links do not nest.
WideString MakeHyperBoxLink(int32_t id, WideStringView text) {
  WideString s{kLink, kHeader};
  s += Utf8ToWide(std::to_string(id));
  s += kHeaderEnd;
  s += text;
  s += kLink;
  return s;
}

WideString StripHyperBoxCodes(WideStringView text) {
  WideString out;
  out.reserve(text.size());
  // Drops only the codes 1 to 23; a zero character and the codes 24 to 31 stay. The digits inside
  // a group stay too, since only the codes around them go.
  for (char16_t c : text)
    if (c < 1 || c > 23) out += c;
  return out;
}

WideString MakeHyperBoxLink2(int32_t id, int32_t secondId, WideStringView text) {
  WideString s{kLink, kHeader};
  // MakeLinks splits the header at the first colon, so "12:7" gives Id 12 and SecondId 7.
  s += Utf8ToWide(std::to_string(id) + ":" + std::to_string(secondId));
  s += kHeaderEnd;
  s += text;
  s += kLink;
  return s;
}

int32_t THyperBox::GlyphWidth(int32_t index) {
  if (index < 0) return 0;
  return (index < 23 ? 16 : 21) * ScreenPixelsPerInch() / 96;
}

int32_t THyperBox::SwatchSize() { return 16 * ScreenPixelsPerInch() / 96; }

THyperBox::THyperBox(TComponent* owner)
    : TControl(owner),
      TopMargin(InterfaceMetrics().SmallSpacing),
      BackColor(ToolbarColors().Background),
      topLine_(&ownTopLine_) {
  Color = BackColor;
  // Hints are the links': the control asks for one wherever the mouse rests.
  Hint = u"|";
  bar_ = new TScrollBarEx(this, true);
  bar_->Hide();
  // Runs for the user's scrolling only: scrollSync_ is set wherever the code moves the bar itself,
  // so that such a move does not write the top line a second time.
  bar_->OnChange = [this](TScrollBarEx& b) {
    if (scrollSync_) return;
    int32_t most = std::max(0, static_cast<int32_t>(lines_.size()) - VisibleLines);
    int32_t top = std::clamp(b.Position, 0, most);
    if (top != *topLine_) {
      *topLine_ = top;
      Invalidate();
    }
  };
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
    mouse_ = p;
    UpdateHot(p);
    if (pressed_ && AllowDrag && OnDragOver) {
      const TSystemMetrics& sm = InterfaceMetrics();
      // The drag begins only once the mouse has left the system's drag rectangle around the press
      // point; until then the movement still counts as part of a click.
      if (!dragging_ && (std::abs(p.x - down_.x) > sm.DragWidth || std::abs(p.y - down_.y) > sm.DragHeight)) {
        // A link dragged without a click first gets its click, so the handler can act on it before
        // the drag. That handler may lay the text out again and replace the links, hence the fresh
        // lookup at the press point; if no link is there now, no drag starts.
        if (!pressed_->Plain && OnLinkClick) OnLinkClick(*this, *pressed_, p, false);
        pressed_ = LinkAt(down_.x, down_.y);
        if (pressed_) {
          dragging_ = true;
          timerRunning_ = true;
          // The timer scrolls the text while the mouse is held above or below the control, where
          // no further mouse moves need arrive.
          SetTimer(kDragTimer, 200);
        }
      }
      if (dragging_) {
        int cursor = crDefault;
        OnDragOver(*this, cursor);
        Cursor = cursor;
        return;
      }
    }
    // A pressed link decides the cursor even while the mouse is over something else.
    THyperBoxHLink* over = pressed_ ? pressed_ : hot_;
    int cursor = crDefault;
    if (over && !over->Plain && (HandOnLinks || OnGetLinkCursor))
      cursor = OnGetLinkCursor ? OnGetLinkCursor(over->Id) : crHandPoint;
    Cursor = cursor;
  });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
    mouse_ = p;
    UpdateHot(p);
    pressed_ = hot_;
    down_ = p;
    // With the capture, moves and the release reach this control also from outside its bounds,
    // which the drag scrolling relies on.
    Application().SetCapture(this);
    Invalidate();
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
    if (Application().Capture() == this) Application().ReleaseCapture();
    mouse_ = p;
    UpdateHot(p);
    THyperBoxHLink* pressed = pressed_;
    // Cleared before the callbacks run, so that they find no press in progress. A click counts
    // only when the button is released over the link where it went down.
    pressed_ = nullptr;
    if (dragging_) {
      StopDrag();
    } else if (pressed && hot_ == pressed && !pressed->Plain && OnLinkClick) {
      OnLinkClick(*this, *pressed, p, false);
    }
    // The click or drag handler may have changed the layout, so the link under the mouse is looked
    // up again.
    UpdateHot(mouse_);
    Invalidate();
  });
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage& m) {
    TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
    UpdateHot(p);
    // Without a pressed link, the button release that follows a double click does not send a
    // single click as well.
    pressed_ = nullptr;
    if (hot_ && !hot_->Plain && OnLinkClick) OnLinkClick(*this, *hot_, p, true);
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam != kDragTimer || !dragging_) return;
    int32_t h = std::max(1, GetLineHeight());
    int32_t top = *topLine_, most = std::max(0, static_cast<int32_t>(lines_.size()) - VisibleLines);
    if (mouse_.y < 0 && top > 0)
      top = std::max(0, top - std::max(1, -mouse_.y / h));
    else if (mouse_.y >= Height() && top < most)
      top = std::min(most, top + std::max(1, (mouse_.y - Height()) / h));
    if (top == *topLine_) return;
    *topLine_ = top;
    scrollSync_ = true;
    bar_->SetPosition(top);
    scrollSync_ = false;
    Invalidate();
    if (OnTopLineScrolled) OnTopLineScrolled(*this);
  });
  // Abandons a press or drag without a click; unlike StopDrag, it does not call OnEndDrag.
  SetHandler(WM_CANCELMODE, [this](TMessage&) {
    if (timerRunning_) KillTimer(kDragTimer);
    timerRunning_ = dragging_ = false;
    pressed_ = hot_ = nullptr;
    Invalidate();
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    // A negative x tells BreakLines that the mouse is outside, so it marks no link as hot.
    mouse_ = {-1, -1};
    hot_ = nullptr;
    if (OnHoverChange) OnHoverChange();
    Invalidate();
  });
  SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    info->HintStr.clear();
    info->ReshowTimeout = 0;
    // A result of 1 cancels the hint. It becomes 0 only when the mouse is over a link that is not
    // plain and OnLinkHint has supplied a text.
    m.Result = 1;
    THyperBoxHLink* link = LinkAt(info->CursorPos.x, info->CursorPos.y);
    if (!link || link->Plain || !OnLinkHint) return;
    OnLinkHint(*info, link->Id, link->SecondId);
    if (info->HintStr.empty()) return;
    info->ReshowTimeout = 300;
    info->HintData = link;
    m.Result = 0;
  });
}

THyperBox::~THyperBox() {
  if (timerRunning_) KillTimer(kDragTimer);
}

// The flags are cleared before OnEndDrag is called, so its handler already sees the drag as
// finished.
void THyperBox::StopDrag() {
  if (timerRunning_) KillTimer(kDragTimer);
  timerRunning_ = dragging_ = false;
  if (OnEndDrag) OnEndDrag(*this);
}

// Lines already broken hold the colours they were laid out with in their states, so the new text
// colours reach them only after another BreakLines.
void THyperBox::ApplyThemeColors() {
  const TSchemeColors& s = SchemeColors();
  BackColor = ToolbarColors().Background;
  TextColor = s.Text;
  LinkColor = s.BlueAccent;
  HotLinkColor = s.RedAccent;
  DimColor = s.GrayText;
}

void THyperBox::PrepareFont(TCanvas& c, bool bold, bool underline) {
  SetUiFont(c, FontPixels, bold);
  c.Font.Underline = underline;
}

int32_t THyperBox::GetLineHeight() {
  // Zero means not measured yet. The measuring also sets textHeight_, which PaintLine needs to
  // centre text in the line.
  if (lineHeight_ == 0) {
    TCanvas& c = MeasureCanvas();
    PrepareFont(c, false, false);
    textHeight_ = TextMeasure().TextHeight(c);
    lineHeight_ = std::max(1, textHeight_);
  }
  return lineHeight_;
}

// Only negative values are corrected here; BreakLines applies the upper limit. Paint draws no
// lines when the position is past the end.
void THyperBox::SetTopLine(int32_t line) {
  *topLine_ = std::max(0, line);
  scrollSync_ = true;
  bar_->SetPosition(*topLine_);
  scrollSync_ = false;
  Invalidate();
}

// Cuts Text into lines no wider than width where it can. Widths gets one entry per character,
// codes included with width 0, so entry k belongs to the character at Start + k; LinkAt and
// PaintLine depend on that. The state s runs on across lines, so bold or a colour lasts until its
// code changes it. Empty text gives no lines.
void THyperBox::BreakFor(int32_t width) {
  lines_.clear();
  const int32_t n = static_cast<int32_t>(Text.size());
  const TSystemMetrics& sm = InterfaceMetrics();
  TCanvas& c = MeasureCanvas();
  TTextMeasure& measure = TextMeasure();
  // Widths of characters, per weight, measured once per pass.
  std::unordered_map<uint32_t, int32_t> cache;
  auto charWidth = [&](WideStringView ch, bool bold) {
    // The key is unique: the first unit and the bold bit fill bits 0 to 16, and a low surrogate
    // goes above them. Only its top bit is shifted out, and that is 1 in every low surrogate.
    uint32_t key = (static_cast<uint32_t>(ch[0]) << 1 | bold) ^ (ch.size() > 1 ? static_cast<uint32_t>(ch[1]) << 17 : 0);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    PrepareFont(c, bold, false);
    int32_t w = measure.TextWidth(c, ch);
    cache.emplace(key, w);
    return w;
  };
  THBState s;
  s.Text = TextColor;
  s.Back = BackColor;
  int32_t p = 0;
  while (p < n) {
    THBLine line;
    line.Start = p;
    line.State = s;
    int32_t used = IndentOf(s);
    bool content = false, placed = false;
    // The last place where the line may end, with the state, width and entry count reached there.
    // Returning to it must restore all four, as the codes after it are read again on the next line
    // and a bold code would otherwise toggle twice.
    struct {
      int32_t pos = -1;
      THBState state;
      int32_t used = 0;
      size_t count = 0;
    } breakPoint;
    auto zeros = [&](int32_t from, int32_t to) {  // positions from..to (to exclusive), width 0
      for (int32_t k = from; k < to; ++k) line.Widths.push_back(0);
    };
    bool ended = false;
    while (p < n && !ended) {
      char16_t ch = Text[p];
      switch (ch) {
        case kLink:
        case kPlainLink:
          // A link code counts as content, so alignment, indent or line background codes after it
          // no longer change the line it is in.
          zeros(p, p + 1), ++p;
          content = true;
          break;
        case kHeader:
        case kTarget: {
          int32_t e = GroupEnd(Text, p, ch == kHeader ? kHeaderEnd : kTarget);
          int32_t stop = std::min(n, e + 1);
          zeros(p, stop), p = stop;
          break;
        }
        case kColor:
        case kLineBack: {
          int32_t e = GroupEnd(Text, p, ch);
          WideStringView digits = GroupText(Text, p, e);
          if (ch == kColor) {
            s.Text = ParseColor(digits, TextColor);
          } else {
            s.Back = ParseColor(digits, BackColor);
            // Paint fills the whole line with the background saved in its state, so a background
            // code colours the line it stands in only when it comes before any content.
            if (!content) line.State.Back = s.Back;
          }
          int32_t stop = std::min(n, e + 1);
          zeros(p, stop), p = stop;
          break;
        }
        case kBold:
          s.Bold = !s.Bold;
          zeros(p, p + 1), ++p;
          break;
        case kDim:
          // Switching dim off returns to TextColor, not to a colour set before it.
          s.Text = s.Text == DimColor ? TextColor : DimColor;
          zeros(p, p + 1), ++p;
          break;
        case kIndent1:
        case kIndent2:
        case kCentre:
        case kRight: {
          bool& flag = ch == kIndent1 ? s.Indent1 : ch == kIndent2 ? s.Indent2 : ch == kCentre ? s.Centred : s.RightAligned;
          flag = !flag;
          if (!content) {
            // Indent and alignment hold for the whole line and PaintLine does not replay them, so
            // they go into the line's start state. Bold and the text colour are put back because
            // PaintLine does replay their codes; keeping the new values would apply a bold toggle
            // twice.
            bool bold = line.State.Bold;
            TColor text = line.State.Text, back = line.State.Back;
            line.State = s;
            line.State.Bold = bold, line.State.Text = text, line.State.Back = back;
            used = IndentOf(line.State);
          }
          zeros(p, p + 1), ++p;
          break;
        }
        case kLineEnd:
          zeros(p, p + 1), ++p;
          ended = true;
          break;
        case kSeparator:
          // After other content the separator is left unread and begins the next line, where it is
          // taken alone; so it has a line to itself and the loop still advances.
          if (!content) zeros(p, p + 1), ++p;
          ended = true;
          break;
        case u' ': {
          // A space never wraps: it may pass the width and stays at the end of its line, with the
          // break point after it.
          int32_t w = charWidth(u" ", s.Bold);
          line.Widths.push_back(w);
          used += w;
          ++p;
          content = placed = true;
          breakPoint = {p, s, used, line.Widths.size()};
          break;
        }
        default: {
          int32_t len = 1, w = 0;
          // Boxes, check marks, glyphs and swatches are placed and wrapped like characters, with
          // their spacing included in the width.
          if (ch == kBox || ch == kFilledBox || ch == kBoxRoom) {
            w = kBoxWidth + sm.SmallSpacing;
          } else if (ch == kCheck || ch == kChecked) {
            w = kCheckWidth + sm.CheckBoxSpacing;
          } else if (ch == kGlyph || ch == kSwatch) {
            int32_t e = GroupEnd(Text, p, ch);
            len = std::min(n, e + 1) - p;
            if (ch == kGlyph)
              w = GlyphWidth(static_cast<int32_t>(ParseMarkupNumber(GroupText(Text, p, e), -1)));
            else
              w = SwatchSize();
          } else if (!IsText(ch)) {
            // A code without a meaning here: kept, never shown.
            zeros(p, p + 1), ++p;
            break;
          } else {
            // A surrogate pair is measured and placed as one character, so a line never ends
            // between its halves.
            if (ch >= 0xD800 && ch <= 0xDBFF && p + 1 < n && Text[p + 1] >= 0xDC00 && Text[p + 1] <= 0xDFFF) len = 2;
            w = ch == 0xA0 ? charWidth(u" ", s.Bold) : charWidth(WideStringView(Text).substr(p, len), s.Bold);
          }
          // With characters 10 wide and a width of 50, "aaa bbb" has a break point at position 4
          // with 40 used. The first b reaches 50 and fits, the second would reach 60, so the
          // entries are cut from 5 to 4 and the next line starts at "bbb".
          if (used + w > width) {
            if (breakPoint.pos > line.Start) {
              // Back to the last break point: the rest goes to the next line.
              line.Widths.resize(breakPoint.count);
              s = breakPoint.state;
              used = breakPoint.used;
              p = breakPoint.pos;
              ended = true;
              break;
            }
            // Without a break point the word is split before this character, which the next line
            // takes up.
            if (placed) {
              ended = true;
              break;
            }
            // Wider than an empty line: it stands alone, clipped when painted.
          }
          line.Widths.push_back(w);
          // The whole width sits on the first character of a pair or group; the others get 0 to
          // keep one entry per character.
          for (int32_t k = 1; k < len; ++k) line.Widths.push_back(0);
          used += w;
          p += len;
          content = placed = true;
          if (len == 1 && BreaksAfter(ch)) breakPoint = {p, s, used, line.Widths.size()};
          break;
        }
      }
    }
    line.Count = static_cast<int32_t>(line.Widths.size());
    line.Width = used;
    lines_.push_back(std::move(line));
  }
  breakWidth_ = width;
}

// Rebuilds the links from Text. Start is the opening code and End the closing one; either link
// code closes whichever link is open, so links never overlap. Pointers to the former links are
// invalid after this.
void THyperBox::MakeLinks() {
  links_.clear();
  const int32_t n = static_cast<int32_t>(Text.size());
  std::unique_ptr<THyperBoxHLink> open;
  for (int32_t i = 0; i < n; ++i) {
    char16_t ch = Text[i];
    if (ch != kLink && ch != kPlainLink) continue;
    if (open) {
      open->End = i;
      links_.push_back(std::move(open));
      continue;
    }
    open = std::make_unique<THyperBoxHLink>();
    open->Plain = ch == kPlainLink;
    open->Start = i;
    // The header counts only directly after the opening code, and the target only directly after
    // the header. Moving i to the end of each group keeps its contents from being scanned as link
    // codes.
    if (i + 1 < n && Text[i + 1] == kHeader) {
      int32_t e = GroupEnd(Text, i + 1, kHeaderEnd);
      WideStringView header = GroupText(Text, i + 1, e);
      size_t colon = header.find(u':');
      open->Id = ParseId(header.substr(0, colon));
      if (colon != WideStringView::npos) open->SecondId = ParseId(header.substr(colon + 1));
      i = e;
      if (i + 1 < n && Text[i + 1] == kTarget) {
        int32_t t = GroupEnd(Text, i + 1, kTarget);
        open->Target = WideToUtf8(GroupText(Text, i + 1, t));
        i = t;
      }
    }
  }
  if (open) {
    open->End = n;  // an unclosed link ends with the text
    links_.push_back(std::move(open));
  }
}

// Lays out Text for the width, or for the control's own width when it is 0 or less. A topLine
// passed in is kept and written through on later scrolling, so it must stay alive until another
// call replaces it; null selects the control's own.
void THyperBox::BreakLines(int32_t width, int32_t* topLine) {
  if ((pressed_ || hot_) && !LayoutOnly) Update();
  topLine_ = topLine ? topLine : &ownTopLine_;
  if (width <= 0) width = Width();
  // The pressed link is remembered by its start position, because its object is about to be
  // destroyed; after MakeLinks the link starting there becomes the pressed one, so a press
  // survives a new layout.
  int32_t pressedStart = pressed_ ? pressed_->Start : -1;
  hot_ = pressed_ = nullptr;  // the links are made again
  GetLineHeight();
  BreakFor(width - 2 * kLeftMargin);
  int32_t count = static_cast<int32_t>(lines_.size());
  if (VisibleLines >= count) {
    if (VisibleLines != 0x7FFFFFFF) *topLine_ = 0;
    if (!LayoutOnly) bar_->Hide();
  } else {
    int32_t sbw = InterfaceMetrics().ScrollBarWidth;
    // The first pass assumed no scroll bar. Now that one is needed, the lines are broken again for
    // the narrower width, which can raise their number.
    BreakFor(width - 2 * kLeftMargin - sbw);
    count = static_cast<int32_t>(lines_.size());
    *topLine_ = std::max(0, std::min(*topLine_, count - VisibleLines));
    if (!LayoutOnly) {
      // Setting up the bar must not be taken for the user's scrolling.
      scrollSync_ = true;
      bar_->Min = 0;
      bar_->Max = count - 1;
      bar_->PageSize = std::max(1, VisibleLines - 1);
      bar_->LargeChange = std::max(1, VisibleLines - 1);
      bar_->Position = *topLine_;
      bar_->SetBounds(Width() - 2 - sbw, 2, sbw, std::max(0, Height() - 4));
      bar_->Recalculate(Height() - 4);
      bar_->Show();
      bar_->Invalidate();
      scrollSync_ = false;
    }
  }
  // The lines index into this copy, so painting stays correct when Text is changed before the next
  // BreakLines.
  laid_ = Text;
  widest_ = 0;
  for (const THBLine& l : lines_) widest_ = std::max(widest_, l.Width);
  MakeLinks();
  if (pressedStart >= 0)
    for (auto& l : links_)
      if (l->Start == pressedStart) pressed_ = l.get();
  hot_ = mouse_.x >= 0 ? LinkAt(mouse_.x, mouse_.y) : nullptr;
  if (!LayoutOnly) Invalidate();
}

void THyperBox::UpdateHot(TPoint p) {
  THyperBoxHLink* hot = LinkAt(p.x, p.y);
  if (hot == hot_) return;
  hot_ = hot;
  if (OnHoverChange) OnHoverChange();
  Invalidate();
}

// Width already includes the indent, so a right-aligned line ends exactly at breakWidth_: with an
// indent of 10, a Width of 130 and a breakWidth_ of 200 the text starts at 80 and its 120 end at
// 200.
int32_t THyperBox::LineX(const THBLine& line) const {
  int32_t x = IndentOf(line.State);
  if (line.State.Centred) x += (breakWidth_ - line.Width) / 2;
  if (line.State.RightAligned) x += breakWidth_ - line.Width;
  return x;
}

THyperBoxHLink* THyperBox::LinkAtPosition(int32_t position) {
  THyperBoxHLink* found = nullptr;
  for (auto& l : links_)
    if (l->Start <= position && position < l->End) found = l.get();
  return found;
}

THyperBoxHLink* THyperBox::LinkAt(int32_t x, int32_t y) {
  int32_t h = GetLineHeight();
  if (y < TopMargin || lines_.empty()) return nullptr;
  int64_t index = (y - TopMargin) / h + static_cast<int64_t>(*topLine_);
  // Summed in 64 bits, as VisibleLines may be 0x7FFFFFFF and would overflow a 32-bit sum.
  int64_t last = std::min<int64_t>(static_cast<int64_t>(*topLine_) + VisibleLines, lines_.size());
  if (index < 0 || index >= last) return nullptr;
  const THBLine& line = lines_[index];
  int32_t cx = kLeftMargin + LineX(line);
  x -= LeftOffset;
  for (int32_t k = 0; k < line.Count; ++k) {
    int32_t w = line.Widths[k];
    // Entries of width 0 are codes and the tails of pairs or groups; they cannot be hit.
    if (w > 0 && x >= cx && x < cx + w) return LinkAtPosition(line.Start + k);
    cx += w;
  }
  return nullptr;
}

void THyperBox::PaintLine(const THBLine& line, TCanvas& c, int32_t x, int32_t y) {
  const TSystemMetrics& sm = InterfaceMetrics();
  int32_t h = GetLineHeight();
  int32_t scale = std::max(1, sm.ScaleFactor);
  // Replaying starts from the state saved at the line's start, so a line can be painted without
  // reading those before it.
  THBState s = line.State;
  x += LineX(line);
  const int32_t end = line.Start + line.Count;
  // Trailing spaces are not drawn.
  int32_t lastText = end;
  while (lastText > line.Start && (laid_[lastText - 1] == u' ')) --lastText;
  c.BkMode = bkTransparent;
  auto linkLook = [&](int32_t pos, bool& underline, TColor& color) {
    THyperBoxHLink* link = LinkAtPosition(pos);
    if (link && link->Plain) link = nullptr;
    // While a link is pressed or a drag runs, the link under the mouse is not highlighted; only
    // the pressed one is.
    bool active = link && (link == pressed_ || (link == hot_ && !pressed_ && !dragging_));
    underline = StyleLinks && active;
    color = s.Text;
    if (!link) return;
    if (StyleLinks) {
      if (active) {
        color = HotLinkColor;
      } else {
        color = LinkColor;
        if (OnGetLinkColor) OnGetLinkColor(*link, color);
      }
    } else if (active && s.Text == LinkColor) {
      color = HotLinkColor;
    }
  };
  int32_t p = line.Start;
  while (p < end) {
    char16_t ch = laid_[p];
    int32_t w = line.Widths[p - line.Start];
    if (IsText(ch)) {
      // A run of text characters in one call.
      int32_t q = p, runWidth = 0;
      WideString run;
      while (q < end && IsText(laid_[q])) {
        if (q < lastText) run += laid_[q] == 0xA0 ? u' ' : laid_[q];
        // Trailing spaces are left out of the drawn run, so no underline runs under them, but
        // their widths still count. Advancing by the stored widths keeps the painting in step with
        // LinkAt.
        runWidth += line.Widths[q - line.Start];
        ++q;
      }
      if (!run.empty()) {
        bool underline;
        TColor color;
        linkLook(p, underline, color);
        PrepareFont(c, s.Bold, underline);
        c.FontColor = color;
        c.TextOut(x, y + (h - textHeight_) / 2, run);
      }
      x += runWidth;
      p = q;
      continue;
    }
    bool linkActive = false;
    if (THyperBoxHLink* link = LinkAtPosition(p); link && !link->Plain)
      linkActive = link == pressed_ || (link == hot_ && !pressed_ && !dragging_);
    switch (ch) {
      case kBold:
        s.Bold = !s.Bold;
        break;
      case kColor:
      // A background code changes only the colour that later glyphs are drawn on; the line itself
      // is already filled by Paint.
      case kLineBack: {
        int32_t e = GroupEnd(laid_, p, ch);
        if (ch == kColor)
          s.Text = ParseColor(GroupText(laid_, p, e), TextColor);
        else
          s.Back = ParseColor(GroupText(laid_, p, e), BackColor);
        p = std::min(end, e + 1);
        continue;
      }
      case kHeader:
      case kTarget:
        p = std::min(end, GroupEnd(laid_, p, ch == kHeader ? kHeaderEnd : kTarget) + 1);
        continue;
      case kDim:
        s.Text = s.Text == DimColor ? TextColor : DimColor;
        break;
      case kBox:
      case kFilledBox: {
        int32_t top = y + (h - kBoxWidth) / 2, t = (linkActive ? 2 : 1) * scale;
        TRect b = Bounds(x, top, kBoxWidth, kBoxWidth);
        for (int32_t k = 0; k < t; ++k) FrameRectColor(c, {b.left + k, b.top + k, b.right - k, b.bottom - k}, s.Text);
        // The filling is inset by one more than the thicker frame of an active link: at scale 1
        // that frame is 2 and the inset 3, so a gap always remains.
        if (ch == kFilledBox) c.FillRectColor({b.left + 2 * scale + 1, b.top + 2 * scale + 1, b.right - 2 * scale - 1,
                                               b.bottom - 2 * scale - 1}, s.Text);
        break;
      }
      case kCheck:
      case kChecked: {
        int32_t top = y + (h - kCheckWidth) / 2;
        PaintCheckMark(c, Bounds(x, top, kCheckWidth, kCheckWidth), ch == kChecked ? cbChecked : cbUnchecked,
                       linkActive);
        break;
      }
      case kGlyph: {
        int32_t e = GroupEnd(laid_, p, kGlyph);
        int32_t index = static_cast<int32_t>(ParseMarkupNumber(GroupText(laid_, p, e), -1));
        // A negative or unreadable index draws nothing and has width 0. When no bitmap comes back
        // for a valid index, its room stays empty.
        if (index >= 0) {
          if (std::unique_ptr<TBitmap> g = GetSharedGlyph(index, s.Back)) {
            if (linkActive) LightenBitmap(*g, 4);
            int32_t gy = y + (h - g->Height()) / 2;
            c.Draw(x, gy, *g);
            if (InvertDarkGlyphs && SchemeColors().Dark) c.InvertRect(Bounds(x, gy, g->Width(), g->Height()));
          }
        }
        x += w;
        p = std::min(end, e + 1);
        continue;
      }
      case kSwatch: {
        int32_t e = GroupEnd(laid_, p, kSwatch);
        TColor color = ParseColor(GroupText(laid_, p, e), TextColor);
        int32_t size = SwatchSize();
        TRect b = Bounds(x, y + (h - size) / 2, size, size);
        c.FillRectColor(b, color & 0xFFFFFF);
        for (int32_t k = 0; k < scale; ++k) FrameRectColor(c, {b.left + k, b.top + k, b.right - k, b.bottom - k}, TextColor);
        x += w;
        p = std::min(end, e + 1);
        continue;
      }
      case kSeparator: {
        int32_t ly = y + h / 2;
        // Two strips, each scale high, across the break width; nothing else can be on this line.
        c.FillRectColor({x, ly, x + breakWidth_, ly + scale}, 0xFFC0C0);
        c.FillRectColor({x, ly + scale, x + breakWidth_, ly + 2 * scale}, 0xE0E0E0);
        return;
      }
      case kLineEnd:
        return;
      default:
        break;
    }
    x += w;
    ++p;
  }
}

void THyperBox::Paint(TCanvas& c) {
  if (LayoutOnly) return;
  TRect r = ClientRect();
  c.FillRectColor(r, BackColor);
  if (!lines_.empty()) {
    int32_t h = GetLineHeight();
    int saved = c.SaveState();
    int32_t inner = ShowBorder ? (FlatBorder ? 1 : 2) : 0;
    // Keeps lines, partly visible ones included, off the border and the scroll bar. The border is
    // drawn after the clipping is undone.
    c.IntersectClipRect({inner, inner, r.right - inner - (bar_->Visible() ? bar_->Width() : 0), r.bottom - inner});
    int64_t top = *topLine_;
    int64_t last = std::min<int64_t>(top + VisibleLines, lines_.size());
    for (int64_t i = std::max<int64_t>(top, 0); i < last; ++i) {
      int32_t y = TopMargin + static_cast<int32_t>(i - top) * h;
      if (y > r.bottom) break;
      const THBLine& line = lines_[i];
      c.FillRectColor({r.left, y, r.right, y + h}, line.State.Back);
      if (!laid_.empty()) PaintLine(line, c, kLeftMargin + LeftOffset, y);
    }
    c.RestoreState(saved);
  }
  if (ShowBorder) {
    if (FlatBorder) {
      FrameRectColor(c, r, 0x808080);
    } else {
      // The bottom and right sides are filled last, so the corners they share with the top and
      // left take the bottomRight colour.
      auto edge = [&](const TRect& e, TColor topLeft, TColor bottomRight) {
        c.FillRectColor({e.left, e.top, e.right, e.top + 1}, topLeft);
        c.FillRectColor({e.left, e.top, e.left + 1, e.bottom}, topLeft);
        c.FillRectColor({e.left, e.bottom - 1, e.right, e.bottom}, bottomRight);
        c.FillRectColor({e.right - 1, e.top, e.right, e.bottom}, bottomRight);
      };
      edge(r, 0x808080, BackColor);
      edge({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0x404040, 0xC0C0C0);
    }
  }
}
