/*
 * Edits a short row of items, one code unit each, where units below 32 are drawn as coloured
 * placeholders. The key, mouse and paste handlers change items_ and caret_, and widths_ is kept at
 * the same length. Recalc then measures the items, scrolls so that the caret shows and repaints,
 * while Paint draws from the stored widths. OnChange is raised only by Edited, so SetText and
 * caret moves are silent and an owner can load text without hearing its own change.
 */
#include "dialogs/LevelTextEdit.h"

#include <algorithm>
#include <string>

#include "foundation/ShellHelpers.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyData.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiConsts.h"

namespace {

// Left of the first item and right of the last one, in pixels.
constexpr int32_t kMargin = 3;

}  // namespace

TColor LevelPlaceholderColor(int32_t level) {
  static constexpr TColor kColors[9] = {0xC0C0C0, 0x00FFFF, 0x00FF00, 0xFF80FF, 0xFF99CC,
                                        0xFFCC99, 0x00A6FF, 0x00CC99, 0x99CCFF};
  // PlaceholderLook passes whatever unit lies below 32, so the clamp gives units 9 to 31 the last
  // colour instead of reading past the table.
  return kColors[std::clamp(level, 0, 8)];
}

TLevelTextEdit::TLevelTextEdit(TComponent* owner) : TControl(owner) {
  TabStop = true;
  Color = Theme::kFieldBack;
  Cursor = crIBeam;
  SetBounds(0, 0, 121, 23);
  ShowCaretWhileFocused([this] { PlaceCaret(); });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    const auto ch = static_cast<char16_t>(m.WParam);
    // 8 is the backspace character. Other characters below 32 are ignored, so a placeholder cannot
    // be typed; it arrives through SetText.
    if (ch == 8) {
      if (items_.empty() || caret_ == 0) return Beep();
      items_.erase(items_.begin() + (caret_ - 1));
      widths_.erase(widths_.begin() + (caret_ - 1));
      --caret_;
      Edited();
    } else if (ch >= 32) {
      if (ItemCount() >= kMaxItems) return Beep();
      Insert(ch);
      Edited();
    }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    const TShiftState state = KeyDataShift(m.LParam);
    // AltGr arrives as Ctrl plus Alt, so Ctrl counts only without Alt and characters typed with
    // AltGr do not trigger a paste.
    const bool shift = state & ssShift, ctrl = (state & ssCtrl) && !(state & ssAlt);
    if ((shift && !ctrl && m.WParam == VK_INSERT) || (ctrl && m.WParam == 'V')) return Paste();
    switch (m.WParam) {
      case VK_LEFT:
        if (caret_ > 0) SetCaretPos(caret_ - 1);
        break;
      case VK_RIGHT:
        if (caret_ < ItemCount()) SetCaretPos(caret_ + 1);
        break;
      case VK_HOME:
        SetCaretPos(0);
        break;
      case VK_END:
        SetCaretPos(ItemCount());
        break;
      case VK_DELETE:
        if (items_.empty() || caret_ >= ItemCount()) return Beep();
        // Delete takes the item after the caret, so the caret index stays; backspace takes the one
        // before it and has to step back.
        items_.erase(items_.begin() + caret_);
        widths_.erase(widths_.begin() + caret_);
        Edited();
        break;
      default:
        break;
    }
  });
  // The arrows and Home/End stay here rather than moving the focus.
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    // The range also holds Page Up and Page Down, which are swallowed here as well.
    if (m.WParam >= VK_PRIOR && m.WParam <= VK_DOWN) return;
    DefaultHandler(m);
  });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    const int32_t x = LoWordSigned(m.LParam);
    // The walk starts at the first visible item. With an item 10 wide at left 3, x = 9 lies beyond
    // the middle at 8 and puts the caret after it; x = 8 leaves it before.
    int32_t pos = first_, left = kMargin;
    // An item is passed when the pointer lies beyond its middle.
    while (pos < ItemCount() && x > left + widths_[static_cast<size_t>(pos)] / 2) left += widths_[static_cast<size_t>(pos++)];
    caret_ = pos;
    if (!Focused() && CanFocus()) SetFocus();
    Recalc(first_);
  });
}

void TLevelTextEdit::PlaceholderLook(char16_t unit, WideString& text, TColor& color) const {
  color = LevelPlaceholderColor(unit);
  // Unit 0 shows as "1". The defaults are set first, so OnPlaceholder may replace the text, the
  // colour or both.
  text = std::u16string(1, static_cast<char16_t>(u'1' + unit));
  if (OnPlaceholder) OnPlaceholder(unit, text, color);
}

void TLevelTextEdit::SetText(const WideString& text) {
  items_.assign(text.begin(), text.begin() + std::min<size_t>(text.size(), kMaxItems));
  widths_.assign(items_.size(), 0);
  caret_ = 0;
  Recalc(0);
}

void TLevelTextEdit::SetCaretPos(int32_t pos) {
  caret_ = std::clamp(pos, 0, ItemCount());
  Recalc(first_);
}

void TLevelTextEdit::Recalc(int32_t firstVisible) {
  TCanvas& m = MeasureCanvas();
  // Measured with the control's own font settings, because Paint and CaretX rely on these widths.
  SetUiFont(m, FontPixels, FontBold);
  widths_.resize(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    WideString text(1, items_[i]);
    if (items_[i] < 32) {
      TColor color;
      PlaceholderLook(items_[i], text, color);
    }
    widths_[i] = text.empty() ? 0 : m.TextWidth(text);
  }
  first_ = std::clamp(firstVisible, 0, std::max(0, ItemCount() - 1));
  // Scrolls back when the caret lies left of the view; the loop below scrolls forward one item at
  // a time, since VisibleCount depends on first_.
  first_ = std::min(first_, caret_);
  while (first_ < caret_ && caret_ > first_ + VisibleCount()) ++first_;
  Invalidate();
  PlaceCaret();
}

int32_t TLevelTextEdit::VisibleCount() const {
  const int32_t room = ClientRect().Width() - 2 * kMargin;
  int32_t n = 0, sum = 0;
  for (int32_t i = first_; i < ItemCount(); ++i) {
    sum += widths_[static_cast<size_t>(i)];
    // The first item counts even when it is wider than the room, so the answer is 0 only when
    // there are no items.
    if (sum > room && n > 0) break;
    ++n;
  }
  return n;
}

int32_t TLevelTextEdit::CaretX() const {
  int32_t x = kMargin;
  for (int32_t i = first_; i < caret_ && i < ItemCount(); ++i) x += widths_[static_cast<size_t>(i)];
  return x;
}

void TLevelTextEdit::PlaceCaret() {
  // The application has one caret; while another control owns it, it must not be moved from here.
  if (Application().Caret().Owner != this) return;
  Application().SetCaretPos(CaretX(), (Height() - Application().Caret().Height) / 2);
}

void TLevelTextEdit::Edited() {
  Recalc(first_);
  if (OnChange) OnChange(this);
}

void TLevelTextEdit::Insert(char16_t unit) {
  items_.insert(items_.begin() + caret_, unit);
  // The width is a placeholder value until Edited calls Recalc, so callers must finish with
  // Edited.
  widths_.insert(widths_.begin() + caret_, 0);
  ++caret_;
}

void TLevelTextEdit::Paste() {
  WideString text = ClipboardGetText();
  if (text.empty()) return;
  text.resize(std::min<size_t>(text.size(), kMaxItems));
  bool inserted = false;
  for (char16_t ch : text) {
    // Stops at the first control character, so "ab", a line break and "cd" paste only "ab". This
    // also keeps placeholder units out of pasted text.
    if (ch < 32 || ItemCount() >= kMaxItems) break;
    Insert(ch);
    inserted = true;
  }
  // One notification for the whole paste rather than one per character.
  if (inserted) Edited();
}

void TLevelTextEdit::Beep() { PlaySystemSound(0); }

void TLevelTextEdit::Paint(TCanvas& c) {
  const TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, Focused() ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  const int32_t lineHeight = UiLineHeight(c);
  const int32_t y = (Height() - lineHeight) / 2;
  int32_t x = kMargin;
  for (int32_t i = first_; i < ItemCount(); ++i) {
    const int32_t w = widths_[static_cast<size_t>(i)];
    if (x + w > r.right - kMargin) break;
    const char16_t unit = items_[static_cast<size_t>(i)];
    if (unit < 32) {
      WideString text;
      TColor color;
      PlaceholderLook(unit, text, color);
      c.FillRectColor({x, y, x + w, y + lineHeight}, color);
      DrawTextAt(c, x, y, text, TextColor());
    } else {
      DrawTextAt(c, x, y, WideString(1, unit), TextColor());
    }
    x += w;
  }
}
