/*
 * Puts up a pop-up list of strings, lets the user pick one by keyboard, mouse or wheel, and hands
 * its index to a callback. The constructor works out the rows and buttons once and routes window
 * messages to the input methods; these act on TopIndex and Selected through SelectIndex, ScrollBy
 * and Wheel, which redraw and move the caret. CloseList stores both values with their texts for
 * the next opening, and Choose closes before it calls back. Since the open flag, the timer hook
 * and the remembered position are shared by successive lists, an old list must be destroyed before
 * a new one is constructed.
 */
#include "dialogs/BrowseStringList.h"

#include <algorithm>

#include "foundation/PngImage.h"
#include "foundation/ShellHelpers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

// Paint draws two pixels of edge lines within this width; the third stays in the button face
// colour.
constexpr int32_t kFrame = 3;
// Kept free on both sides of an item's text. The constructor adds 40 to the text width, which
// covers twice this indent with 6 pixels to spare.
constexpr int32_t kTextIndent = 17;
constexpr int32_t kWheelDelta = 120;
constexpr int32_t kWheelRows = 3;
constexpr int32_t kGlyphCount = 6;
constexpr TColor kShadow = 0xA0A0A0;
constexpr TColor kDarkShadow = 0x696969;

// Owns the last list shown, closed or not. A closed list stays here until the next opening or
// FreeBrowseStrList, so the pointer alone does not tell whether a list is open; OpenFlag does.
std::unique_ptr<TBrowseStrListForm>& Current() {
  static std::unique_ptr<TBrowseStrListForm> list;
  return list;
}
bool& OpenFlag() {
  static bool open = false;
  return open;
}

// What the next opening starts from: the top row and the selection with their items' texts.
struct TRemembered {
  // The -1 defaults fail the constructor's range checks, so a first opening starts at row 0.
  int32_t Top = -1;
  WideString TopText;
  int32_t Selected = -1;
  WideString SelectedText;
};
TRemembered& Remembered() {
  static TRemembered r;
  return r;
}

int UiFontPixels() { return InterfaceMetrics().InterfaceFont.Pixels; }

// An empty prefix matches any text, so a caller that cares must look at the prefix length itself.
bool StartsWithNoCase(const WideString& text, const WideString& prefix) {
  return text.size() >= prefix.size() && UpperCaseW(text.substr(0, prefix.size())) == UpperCaseW(prefix);
}

// The text cut to a width with an ellipsis at its end.
WideString FitWithEllipsis(TCanvas& c, const WideString& text, int32_t width) {
  if (c.TextWidth(text) <= width) return text;
  // Binary search for the longest prefix that fits together with the ellipsis. The length lo is
  // known to fit, or is 0, and nothing above hi does. The midpoint is rounded up so that lo = mid
  // moves on: with lo 3 and hi 4, rounding down would give 3 again and never end. If not even one
  // character fits, the ellipsis alone is returned.
  size_t lo = 0, hi = text.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (c.TextWidth(text.substr(0, mid) + u"\u2026") <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return text.substr(0, lo) + u"\u2026";
}

TRect ScreenArea() {
  // Without a host the layout falls back to a fixed area.
  return Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
}

// The glyph strip recoloured: white becomes the background, the rest the text colour in the upper
// half and the grey text colour in the lower (the disabled buttons).
std::unique_ptr<TBitmap> MakeGlyphs(TColor back, TColor text, TColor grey) {
  std::unique_ptr<TBitmap> strip = LoadPngResource("NAVBTNS", pf24bit);
  // Without the picture the list still works: Paint draws the buttons without glyphs.
  if (!strip) return nullptr;
  const int32_t w = strip->Width(), h = strip->Height();
  auto out = std::make_unique<TBitmap>(w, h * 2, pf24bit);
  TCanvas& src = strip->Canvas();
  TCanvas& dst = out->Canvas();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The mask drops the top byte, so only the colour itself decides what counts as white.
      const bool white = (src.GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
      dst.SetPixel(x, y, white ? back : text);
      dst.SetPixel(x, y + h, white ? back : grey);
    }
  return out;
}

}  // namespace

TBrowseStrListForm::TBrowseStrListForm(const std::vector<WideString>& items, std::function<void(int32_t)> callback)
    : TPopupStayOnTopForm(nullptr), Items(items), OnSelect(std::move(callback)) {
  // From here the shared flag and the timer hook belong to this list, and the hook holds its this
  // pointer. CloseList must take both back before the object goes.
  OpenFlag() = true;
  MainWindowHooks().TimerTick = [this] { TimerTick(); };
  Glyphs = MakeGlyphs(Theme::kFieldBack, Theme::kText, Theme::kDisabledText);

  // Sizes from the items' texts.
  TBitmap measure(1, 1, pf24bit);
  TCanvas& c = measure.Canvas();
  SetUiFont(c, UiFontPixels());
  const TRect screen = ScreenArea();
  int32_t textHeight = 0, textWidth = 0;
  for (const WideString& s : Items) {
    // An empty item is measured as a space so that it still has a row height.
    const TPoint e = c.TextExtent(s.empty() ? WideString(u" ") : s);
    textHeight = std::max(textHeight, e.y);
    textWidth = std::max(textWidth, e.x);
  }
  // Three pixels above and below the text; CaretPlace and the caret's height rely on the same 6.
  ItemHeight = textHeight + 6;
  const int32_t width = std::min(textWidth, screen.Width() * 2 / 3) + 40;
  const int32_t count = static_cast<int32_t>(Items.size());
  const int32_t limit = screen.Height() * 3 / 4;
  // The list scrolls when its rows and frame need more than three quarters of the screen height.
  // The two rows taken off below make room for the buttons. With a screen 1024 high and rows of
  // 20, the limit is 768; 100 items need 2006, so (768 - 6) / 20 - 2 = 36 rows are shown and the
  // window comes to 766.
  Scrolling = count * ItemHeight + 6 > limit;
  VisibleRows = Scrolling ? std::max(1, (limit - 6) / ItemHeight - 2) : count;
  const int32_t buttonRows = Scrolling ? 1 : 0;
  ListRect = {kFrame, kFrame + buttonRows * ItemHeight, kFrame + width,
              kFrame + (buttonRows + VisibleRows) * ItemHeight};
  if (Scrolling) {
    // Three buttons in each row: the upward ones above the list, the downward ones below.
    for (int32_t b = 0; b < kGlyphCount; ++b) {
      const int32_t col = b % 3;
      const int32_t top = b < 3 ? kFrame : ListRect.bottom;
      // Both edges come from the same division, so neighbouring buttons meet without a gap: a
      // width of 100 is split at 33 and 66.
      Buttons[b] = {kFrame + width * col / 3, top, kFrame + width * (col + 1) / 3, top + ItemHeight};
    }
  }
  const int32_t clientHeight = ListRect.bottom + buttonRows * ItemHeight + kFrame;
  SetBounds(0, 0, width + 2 * kFrame, clientHeight);

  // The remembered rows, where their items are still what they were.
  const TRemembered& r = Remembered();
  // The text is compared as well as the index, because the items may have changed since the last
  // closing. The clamp keeps the last page full if the list has become shorter or shows more rows.
  if (r.Top >= 0 && r.Top < count && Items[static_cast<size_t>(r.Top)] == r.TopText)
    TopIndex = std::clamp(r.Top, 0, std::max(0, count - VisibleRows));
  if (r.Selected >= 0 && r.Selected < count && Items[static_cast<size_t>(r.Selected)] == r.SelectedText)
    Selected = r.Selected;
  else
    Selected = TopIndex;
  // ScrollBy and Wheel can leave the selection out of view, and that state is remembered too. The
  // selection then becomes the top row as far as the end allows: with 100 items and 36 rows,
  // selection 50 gives top 50, but selection 90 gives top 64.
  if (Selected < TopIndex || Selected >= TopIndex + VisibleRows) TopIndex = std::clamp(Selected, 0, std::max(0, count - VisibleRows));

  // Paint covers the whole client area, so erasing first would only flicker.
  SetHandler(WM_ERASEBKGND, [](TMessage& m) { m.Result = 1; });
  SetHandler(WM_ACTIVATE, [this](TMessage& m) {
    // The low word holds the activation state. Losing the activation, as by a click in another
    // window, closes the list without a choice.
    if ((m.WParam & 0xFFFF) == WA_INACTIVE) CloseList();
  });
  SetHandler(WM_CANCELMODE, [this](TMessage&) { CloseList(); });
  SetHandler(WM_SETFOCUS, [this](TMessage&) {
    Application().CreateCaret(this, 1, std::max(1, ItemHeight - 6));
    PlaceCaret();
    Application().ShowCaret(this);
  });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) {
    // The caret may already belong to another window, which must keep it.
    if (Application().Caret().Owner == this) Application().DestroyCaret();
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) { KeyDown(static_cast<uint16_t>(m.WParam)); });
  SetHandler(WM_CHAR, [this](TMessage& m) { CharTyped(static_cast<char16_t>(m.WParam)); });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { MouseDownAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  // The second press of a quick pair arrives as a double click; treating it as a press keeps fast
  // clicking on a scroll button from losing every other step.
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage& m) { MouseDownAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { MouseMoveAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) { MouseUpAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) {
    Wheel(HiWordSigned(static_cast<intptr_t>(m.WParam)), (m.WParam & MK_CONTROL) != 0);
  });
}

TBrowseStrListForm::~TBrowseStrListForm() { CloseList(); }

void TBrowseStrListForm::CloseList() {
  // Hiding the window can deactivate it and bring control back here, and the destructor calls this
  // again. Only the first call may act: a later one could clear the flag and the timer hook of a
  // newer list.
  if (closed_) return;
  closed_ = true;
  TRemembered& r = Remembered();
  const int32_t count = static_cast<int32_t>(Items.size());
  r.Top = TopIndex;
  r.TopText = TopIndex < count ? Items[static_cast<size_t>(TopIndex)] : WideString();
  r.Selected = Selected;
  r.SelectedText = Selected < count ? Items[static_cast<size_t>(Selected)] : WideString();
  if (Application().Caret().Owner == this) Application().DestroyCaret();
  if (Application().Capture() == this) Application().ReleaseCapture();
  MainWindowHooks().TimerTick = nullptr;
  OpenFlag() = false;
  Hide();
}

void TBrowseStrListForm::Choose() {
  const int32_t index = Selected;
  // The callback may open the list again: this one is closed before.
  std::function<void(int32_t)> callback = OnSelect;
  // Opening a new list from the callback destroys this object, so the index and the callback are
  // held in locals, and no member is touched once the callback has been called.
  CloseList();
  if (callback && index >= 0 && index < static_cast<int32_t>(Items.size())) callback(index);
}

void TBrowseStrListForm::InvalidateRow(int32_t index) {
  const int32_t row = index - TopIndex;
  if (row < 0 || row >= VisibleRows) return;
  InvalidateRect({ListRect.left, ListRect.top + row * ItemHeight, ListRect.right, ListRect.top + (row + 1) * ItemHeight});
}

void TBrowseStrListForm::SelectIndex(int32_t index) {
  const int32_t count = static_cast<int32_t>(Items.size());
  if (count == 0) return;
  // Callers may pass any number: a step above the first item or a page beyond the last ends on the
  // nearest item.
  index = std::clamp(index, 0, count - 1);
  if (index == Selected) return;
  const int32_t old = Selected;
  Selected = index;
  if (Selected < TopIndex || Selected >= TopIndex + VisibleRows) {
    // Scrolls just far enough: with 10 rows from top 0, selecting index 10 makes the top 1. All
    // rows move then, so the whole window is redrawn; otherwise only the old and new rows are.
    TopIndex = Selected < TopIndex ? Selected : Selected - VisibleRows + 1;
    Invalidate();
  } else {
    InvalidateRow(old);
    InvalidateRow(Selected);
  }
  // Comes last because the caret's place depends on the new TopIndex and Selected.
  PlaceCaret();
}

bool TBrowseStrListForm::CanScroll(int32_t action) const {
  const int32_t count = static_cast<int32_t>(Items.size());
  return action <= 2 ? TopIndex > 0 : TopIndex + VisibleRows < count;
}

void TBrowseStrListForm::ScrollBy(int32_t action) {
  const int32_t count = static_cast<int32_t>(Items.size());
  // A page is one row less than what is visible, so one row stays in sight as a landmark.
  const int32_t page = std::max(1, VisibleRows - 1);
  int32_t top = TopIndex;
  switch (action) {
    case 0: top = 0; break;
    case 1: top -= page; break;
    case 2: top -= 1; break;
    case 3: top += 1; break;
    case 4: top += page; break;
    // Overshoots on purpose; the clamp below turns it into the last full page, top 64 for 100
    // items and 36 rows.
    case 5: top = count; break;
    default: return;
  }
  top = std::clamp(top, 0, std::max(0, count - VisibleRows));
  if (top == TopIndex) return;
  TopIndex = top;
  Invalidate();
  PlaceCaret();
}

int32_t TBrowseStrListForm::RowAt(TPoint p) const {
  if (p.x < ListRect.left || p.x >= ListRect.right || p.y < ListRect.top || p.y >= ListRect.bottom) return -1;
  const int32_t index = TopIndex + (p.y - ListRect.top) / ItemHeight;
  return index < static_cast<int32_t>(Items.size()) ? index : -1;
}

int32_t TBrowseStrListForm::ButtonAt(TPoint p) const {
  if (!Scrolling) return kNoBrowseButton;
  for (int32_t b = 0; b < kGlyphCount; ++b)
    if (p.x >= Buttons[b].left && p.x < Buttons[b].right && p.y >= Buttons[b].top && p.y < Buttons[b].bottom) return b;
  return kNoBrowseButton;
}

TPoint TBrowseStrListForm::CaretPlace() {
  const int32_t row = Selected - TopIndex;
  // A selection scrolled out of view sends the caret outside the client area instead of destroying
  // it, so it returns when the row does.
  if (row < 0 || row >= VisibleRows || Selected >= static_cast<int32_t>(Items.size())) return {-100, -100};
  TBitmap measure(1, 1, pf24bit);
  TCanvas& c = measure.Canvas();
  SetUiFont(c, UiFontPixels());
  const WideString& item = Items[static_cast<size_t>(Selected)];
  // Typed survives moves by arrow keys or mouse. If the selected item does not begin with it, the
  // caret stands at the start of the text.
  const size_t typed = StartsWithNoCase(item, Typed) ? Typed.size() : 0;
  // Measured on the item's own letters, not on Typed, since capitals and small letters differ in
  // width. The font must be the one Paint uses.
  const int32_t x = ListRect.left + kTextIndent + (typed ? c.TextWidth(item.substr(0, typed)) : 0);
  return {x, ListRect.top + row * ItemHeight + 3};
}

void TBrowseStrListForm::PlaceCaret() {
  if (Application().Caret().Owner != this) return;
  const TPoint p = CaretPlace();
  Application().SetCaretPos(p.x, p.y);
}

void TBrowseStrListForm::KeyDown(uint16_t key) {
  const int32_t page = std::max(1, VisibleRows - 1);
  switch (key) {
    // The list may be gone when Choose returns, so nothing may follow it here.
    case VK_RETURN: Choose(); return;
    case VK_ESCAPE: CloseList(); return;
    case VK_UP: SelectIndex(Selected - 1); break;
    case VK_DOWN: SelectIndex(Selected + 1); break;
    case VK_PRIOR: SelectIndex(Selected - page); break;
    case VK_NEXT: SelectIndex(Selected + page); break;
    case VK_HOME: SelectIndex(0); break;
    case VK_END: SelectIndex(static_cast<int32_t>(Items.size()) - 1); break;
    default: return;
  }
}

void TBrowseStrListForm::CharTyped(char16_t ch) {
  // Enter, Escape and Backspace also arrive as characters and must not become part of the search
  // text.
  if (ch < 32) return;
  Typed += ch;
  const int32_t count = static_cast<int32_t>(Items.size());
  int32_t first = -1;
  for (int32_t i = 0; i < count && first < 0; ++i)
    if (StartsWithNoCase(Items[static_cast<size_t>(i)], Typed)) first = i;
  if (first < 0) {
    // A miss drops the whole search text, not just the last letter, so the next letter starts a
    // new search.
    Typed.clear();
    ++BrowseStrListBeeps();
    PlaySystemSound(0);
    PlaceCaret();
    return;
  }
  // A selection that still matches is kept even if an earlier item matches too. With Alpha, Beta
  // and Bravo, typing b selects Beta and then r moves on to Bravo.
  if (Selected < count && StartsWithNoCase(Items[static_cast<size_t>(Selected)], Typed))
    PlaceCaret();
  else
    SelectIndex(first);
}

void TBrowseStrListForm::MouseDownAt(TPoint p) {
  MouseIsDown = true;
  RepeatCount = 0;
  const int32_t row = RowAt(p);
  if (row >= 0) {
    SelectIndex(row);
  } else {
    PressedButton = ButtonAt(p);
    if (PressedButton != kNoBrowseButton) InvalidateRect(Buttons[PressedButton]);
  }
  // With the capture the release arrives here even when the pointer has left the window.
  Application().SetCapture(this);
}

void TBrowseStrListForm::MouseMoveAt(TPoint p) {
  // A move reported where the pointer already was (after a wheel step) is no choice of a row.
  const bool moved = !hasLastMove_ || p.x != lastMove_.x || p.y != lastMove_.y;
  hasLastMove_ = true;
  lastMove_ = p;
  // While a button is held, dragging over the rows selects nothing. Otherwise the selection
  // follows the pointer even with no mouse button down.
  if (!moved || PressedButton != kNoBrowseButton) return;
  const int32_t row = RowAt(p);
  if (row >= 0) SelectIndex(row);
}

void TBrowseStrListForm::MouseUpAt(TPoint p) {
  if (Application().Capture() == this) Application().ReleaseCapture();
  // The press state is copied and reset before anything is done with it, because Choose may end
  // with this object destroyed.
  const int32_t pressed = PressedButton;
  const int32_t repeated = RepeatCount;
  const bool wasDown = MouseIsDown;
  PressedButton = kNoBrowseButton;
  RepeatCount = 0;
  MouseIsDown = false;
  if (pressed != kNoBrowseButton) InvalidateRect(Buttons[pressed]);
  // A release without a press in this list, such as the end of the click that opened it, picks
  // nothing.
  if (!wasDown) return;
  if (pressed == kNoBrowseButton) {
    if (RowAt(p) >= 0) Choose();
    return;
  }
  // Leaving the button before the release cancels the click.
  if (ButtonAt(p) != pressed) return;
  // A row button that repeated while held has done its work.
  if ((pressed == 2 || pressed == 3) && repeated >= 2) return;
  ScrollBy(pressed);
}

void TBrowseStrListForm::TimerTick() {
  if (!MouseIsDown || (PressedButton != 2 && PressedButton != 3)) return;
  // A pointer at rest sends no messages, so its position is asked for. Off the button the
  // repeating pauses, and the count is kept.
  const TPoint p = ScreenToClient(Application().CursorPos());
  if (ButtonAt(p) != PressedButton) return;
  ++RepeatCount;
  // The first tick only counts, which delays the repeat. Held for three ticks, the button moves
  // two rows and the release adds none; released after one tick, it moves its single row in
  // MouseUpAt.
  if (RepeatCount >= 2) ScrollBy(PressedButton);
}

void TBrowseStrListForm::Wheel(int32_t delta, bool ctrl) {
  if (!Scrolling) return;
  // Whole notches only: a smaller delta is dropped, not saved up. A delta of 240 gives 2 steps,
  // which moves the top up by 6 rows, or by two pages with Ctrl.
  const int32_t steps = delta / kWheelDelta;
  if (steps == 0) return;
  const int32_t count = static_cast<int32_t>(Items.size());
  const int32_t rows = ctrl ? std::max(1, VisibleRows - 1) : kWheelRows;
  const int32_t top = std::clamp(TopIndex - steps * rows, 0, std::max(0, count - VisibleRows));
  if (top == TopIndex) return;
  TopIndex = top;
  Invalidate();
  PlaceCaret();
}

void TBrowseStrListForm::Paint(TCanvas& c) {
  const int32_t w = Width(), h = Height();
  // The raised frame: button face and window outside, shadow and dark shadow inside the lower
  // right edges.
  c.FillRectColor({0, 0, w, h}, Theme::kButtonFace);
  c.FillRectColor({0, 0, w, 1}, Theme::kButtonFace);
  c.FillRectColor({1, 1, w - 1, 2}, Theme::kFieldBack);
  c.FillRectColor({1, 1, 2, h - 1}, Theme::kFieldBack);
  c.FillRectColor({0, h - 1, w, h}, kDarkShadow);
  c.FillRectColor({w - 1, 0, w, h}, kDarkShadow);
  c.FillRectColor({1, h - 2, w - 1, h - 1}, kShadow);
  c.FillRectColor({w - 2, 1, w - 1, h - 1}, kShadow);
  SetUiFont(c, UiFontPixels());
  if (Scrolling) {
    // The glyphs are squares, so half the height of the doubled strip is also the width of each.
    const int32_t glyph = Glyphs ? Glyphs->Height() / 2 : 0;
    for (int32_t b = 0; b < kGlyphCount; ++b) {
      const TRect& r = Buttons[b];
      const bool pressed = PressedButton == b && MouseIsDown;
      c.FillRectColor(r, pressed ? Theme::kButtonPressed : Theme::kFieldBack);
      if (!Glyphs) continue;
      const bool enabled = CanScroll(b);
      const int32_t x = r.left + (r.Width() - glyph) / 2, y = r.top + (r.Height() - glyph) / 2;
      // The button's number picks the column, and the lower half holds the look for a button that
      // cannot scroll now.
      const TRect source{b * glyph, enabled ? 0 : glyph, (b + 1) * glyph, enabled ? glyph : 2 * glyph};
      c.CopyRect({x, y, x + glyph, y + glyph}, Glyphs->Canvas(), source);
    }
  }
  const int32_t count = static_cast<int32_t>(Items.size());
  for (int32_t row = 0; row < VisibleRows; ++row) {
    const int32_t index = TopIndex + row;
    const TRect r{ListRect.left, ListRect.top + row * ItemHeight, ListRect.right, ListRect.top + (row + 1) * ItemHeight};
    const bool selected = index == Selected;
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    if (index >= count) continue;
    c.FontColor = selected ? Theme::kSelectionText : Theme::kText;
    c.BkMode = bkTransparent;
    const WideString text = FitWithEllipsis(c, Items[static_cast<size_t>(index)], r.Width() - 2 * kTextIndent);
    c.TextOut(r.left + kTextIndent, r.top + (r.Height() - c.TextHeight(text.empty() ? WideString(u" ") : text)) / 2, text);
  }
}

// ---- The list

void ShowBrowseStrList(const std::vector<WideString>& items, const TPoint* at, std::function<void(int32_t)> callback) {
  if (items.empty()) return;
  // Must come before the construction: the old list's destructor stores its position, which the
  // new constructor reads, and clears the flag and the hook that the new constructor sets.
  FreeBrowseStrList();
  auto list = std::make_unique<TBrowseStrListForm>(items, std::move(callback));
  const TRect wa = ScreenArea();
  int32_t left, top;
  if (!at) {
    const TWindow* main = Application().MainForm();
    const TRect m = main ? main->BoundsRect() : wa;
    left = m.left + (m.Width() - list->Width()) / 2;
    top = m.top + (m.Height() - list->Height()) / 2;
  } else {
    left = at->x;
    top = at->y;
  }
  // Moved left or up so that the whole list stays on the work area.
  left = std::max(wa.left, std::min(left, wa.right - list->Width()));
  // The outer maximum wins, so a list larger than the work area keeps its top left corner visible.
  // A list 766 high asked for at 500 on an area 1024 high moves up to 258.
  top = std::max(wa.top, std::min(top, wa.bottom - list->Height()));
  list->SetBounds(left, top, list->Width(), list->Height());
  TBrowseStrListForm* shown = list.get();
  // The owner takes the list before it is shown, so BrowseStrList already finds it while the
  // messages of showing and focusing run.
  Current() = std::move(list);
  shown->Show();
  if (Application().Host()) Application().Host()->SetKeepAbove(shown, Application().MainForm());
  shown->SetFocus();
}

TBrowseStrListForm* BrowseStrList() {
  TBrowseStrListForm* list = Current().get();
  return list && OpenFlag() ? list : nullptr;
}

bool BrowseStrListOpen() { return OpenFlag(); }

// A list still open is closed by its destructor, without a call back.
void FreeBrowseStrList() { Current().reset(); }

int32_t& BrowseStrListBeeps() {
  static int32_t beeps = 0;
  return beeps;
}
