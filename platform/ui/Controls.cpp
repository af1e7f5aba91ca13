/*
 * Implements the base control and the standard controls built on it: button, label, check box,
 * list box, image, panel and edit box. Message handlers installed at construction change a
 * control's state and ask for a repaint, and Paint later draws from that state. SetProperty and
 * SetEvent take form values by name and pass names they do not handle to the parent class. Labels
 * and check boxes size themselves to their captions on a shared measuring canvas, but wait for
 * Loaded while a form is being read. The controls can be created by name once
 * RegisterStandardControls has run.
 */
#include "platform/ui/Controls.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/KeyData.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"

namespace {

bool IsPropInt(const TPropValue& v) { return v.Kind == TPropValue::pvInt; }

// Form texts come from language packs, so their numbers are brought into a sane range before
// any arithmetic on them: positions and sizes to more than any screen shows, font numbers to
// far more than the pixel sizes a control accepts.
constexpr int64_t kMaxFormCoord = 8192;
constexpr int64_t kMaxFontNumber = 1000;
// Clamping in 64 bits before the cast keeps the narrowing exact: 5000000000 becomes 8192, where a
// bare cast would keep only its low 32 bits.
int FormCoord(int64_t v) { return static_cast<int>(std::clamp(v, -kMaxFormCoord, kMaxFormCoord)); }
// Sizes also have a floor of 0, so a width of -5 becomes 0.
int FormExtent(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxFormCoord)); }
int FontNumber(int64_t v) { return static_cast<int>(std::clamp(v, -kMaxFontNumber, kMaxFontNumber)); }

// Centres one line of text in r without cutting it, so a text wider than r starts to the left of
// it. With r 75 wide and the text 41 wide, x is r.left + 17.
void CenterText(TCanvas& c, const TRect& r, WideStringView caption, uint32_t color, bool accel = true,
                bool underline = true) {
  size_t ai = WideString::npos;
  WideString text = accel ? StripAccelerator(caption, &ai) : WideString(caption);
  int w = c.TextWidth(text);
  int x = r.left + (r.Width() - w) / 2;
  int y = r.top + (r.Height() - UiLineHeight(c)) / 2;
  DrawTextAt(c, x, y, text, color);
  if (ai != WideString::npos && underline) UnderlineCharAt(c, x, y, text, ai, color);
}

}  // namespace

// Drops the marking ampersands and reports where, in the stripped text, the first marked character
// stands. "&Save && E&xit" gives "Save & Exit" with index 0: a doubled ampersand yields a literal
// one and does not count as a mark. A single ampersand at the very end is kept as text. Without a
// mark the index is npos.
WideString StripAccelerator(WideStringView caption, size_t* accelIndex) {
  WideString out;
  if (accelIndex) *accelIndex = WideString::npos;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != u'&' && accelIndex && *accelIndex == WideString::npos) *accelIndex = out.size();
    }
    out += caption[i];
  }
  return out;
}

// Returns 0 when the caption has no mark. Only a to z are folded to upper case, so "&open" gives
// O, while other letters come back as they are.
char16_t AcceleratorChar(WideStringView caption) {
  size_t i = WideString::npos;
  WideString s = StripAccelerator(caption, &i);
  if (i == WideString::npos) return 0;
  char16_t ch = s[i];
  return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
}

// One canvas is shared by all callers, so its font is whatever was set last; set the font before
// measuring on it.
TCanvas& MeasureCanvas() {
  static TBitmap bitmap(4, 4);
  return bitmap.Canvas();
}

// Takes characters off the end until the rest fits together with the ellipsis. If even the
// ellipsis is too wide, the loop stops at an empty text and the ellipsis alone is returned.
WideString CutToWidth(TCanvas& canvas, const WideString& text, int32_t width, WideStringView ellipsis) {
  if (canvas.TextWidth(text) <= width) return text;
  WideString cut = text;
  while (!cut.empty() && canvas.TextWidth(cut + WideString(ellipsis)) > width) cut.pop_back();
  return cut + WideString(ellipsis);
}

// Splits the text into paragraphs at CR, LF or CRLF and wraps each one by itself; a maxWidth of 0
// or less turns wrapping off. The result has at least one line: an empty text gives one empty
// line, and a text ending in a line break gives an empty last line.
std::vector<WideString> WrapText(TCanvas& c, WideStringView text, int maxWidth) {
  std::vector<WideString> lines;
  // Tabs expand to the width of eight spaces, as plain text.
  WideString expanded;
  for (char16_t ch : text) {
    if (ch == u'\t')
      expanded += u"        ";
    else
      expanded += ch;
  }
  size_t i = 0;
  while (i <= expanded.size()) {
    size_t end = i;
    while (end < expanded.size() && expanded[end] != u'\r' && expanded[end] != u'\n') ++end;
    WideStringView para(expanded.data() + i, end - i);
    // Greedy wrapping at spaces; a no-break space keeps its neighbours together. The spaces
    // before a word stay as they are (a line indented with spaces keeps its indent), except at a
    // wrap, where they go.
    WideString line;
    size_t p = 0;
    while (p < para.size()) {
      size_t wordStart = p;
      while (wordStart < para.size() && para[wordStart] == u' ') ++wordStart;
      size_t wordEnd = wordStart;
      while (wordEnd < para.size() && para[wordEnd] != u' ') ++wordEnd;
      if (wordStart == para.size()) break;  // spaces at the end show nothing
      WideString word(para.substr(wordStart, wordEnd - wordStart));
      WideString candidate = line + WideString(para.substr(p, wordEnd - p));
      // An empty line takes its word whatever the width, so a word that is too wide goes on to the
      // splitting loop below instead of leaving an empty line before it.
      if (maxWidth <= 0 || c.TextWidth(candidate) <= maxWidth || line.empty()) {
        line = candidate;
      } else {
        lines.push_back(line);
        line = word;
      }
      // A word wider than the line is broken inside.
      while (maxWidth > 0 && line.size() > 1 && c.TextWidth(line) > maxWidth) {
        // Looks for the longest prefix that fits, but keeps at least one character, so each pass
        // shortens the line and the loop ends even when a single character is wider than maxWidth.
        size_t n = line.size() - 1;
        while (n > 1 && c.TextWidth(WideStringView(line).substr(0, n)) > maxWidth) --n;
        lines.push_back(line.substr(0, n));
        line.erase(0, n);
      }
      p = wordEnd;
    }
    lines.push_back(line);
    if (end >= expanded.size()) break;
    // Steps over the LF of a CRLF pair, which would otherwise count as a second break and add an
    // empty line.
    if (expanded[end] == u'\r' && end + 1 < expanded.size() && expanded[end + 1] == u'\n') ++end;
    i = end + 1;
  }
  return lines;
}

// ---- TControl

TControl::TControl(TComponent* owner, TWindowKind kind) : TWindow(owner, kind), Color(Theme::kWindow) {
  // A parent given as owner is the usual case for controls created in code.
  if (kind == wkChild)
    if (auto* w = dynamic_cast<TWindow*>(owner)) SetParent(w);
}

// An unchanged caption returns before the repaint; the label and check box versions make the same
// test, so they resize only on a real change.
void TControl::SetCaption(const WideString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Invalidate();
}

// Overwrites the characters before dropping them, since clear only resets the length and leaves
// them in the buffer. explicit_bzero is used because a compiler may remove a plain memset whose
// result nobody reads.
void TControl::WipeCaption() {
  if (!caption_.empty()) explicit_bzero(caption_.data(), caption_.size() * sizeof(char16_t));
  caption_.clear();
  Invalidate();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// Takes the focus only when the control is a tab stop, then clicks whether or not the focus moved.
bool TControl::AcceleratorPressed() {
  if (TabStop && CanFocus()) Application().SetFocus(this);
  Click();
  return true;
}

// Compares the class name, so no definition of that class is needed here. Labels and check boxes
// ask this first and decline their accelerator while such a field has the focus.
bool HotKeyFieldFocused() {
  TWindow* f = Application().Focused();
  return f && std::string_view(f->ClassName()) == "THotKey";
}

// OnEnter runs after the base class has handled WM_SETFOCUS, not before.
void TControl::WndProc(TMessage& m) {
  TWindow::WndProc(m);
  if (m.Msg == WM_SETFOCUS && OnEnter) OnEnter(this);
}

// The search starts with the control itself. It ends in null when no form is among the parents, so
// callers must test the result.
TForm* TControl::ParentForm() {
  for (TWindow* w = this; w; w = w->Parent())
    if (auto* f = dynamic_cast<TForm*>(w)) return f;
  return nullptr;
}

// The order in the focus handler matters: the caret has to be created before placeCaret runs,
// because TEdit::UpdateCaret returns at once unless its control owns the caret.
void TControl::ShowCaretWhileFocused(std::function<void()> placeCaret) {
  SetHandler(WM_SETFOCUS, [this, placeCaret = std::move(placeCaret)](TMessage&) {
    Application().CreateCaret(this, 1, FontPixels + 2);
    placeCaret();
    Application().ShowCaret(this);
    Invalidate();
  });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) {
    // Destroys the caret only while it still belongs to this control, so one already taken over by
    // another control stays.
    if (Application().Caret().Owner == this) Application().DestroyCaret();
    Invalidate();
  });
}

// A release inside the control is enough for a click; no press is recorded and no capture is
// taken. Controls that must pair press and release use ClickLikeCheckBox or their own handlers.
void TControl::ClickOnRelease() {
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    if (ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam))) Click();
  });
}

// A mouse click needs both halves: the press takes the capture, and the release counts only if
// this control still holds it and the pointer is inside. Sliding off before letting go therefore
// cancels the click.
void TControl::ClickLikeCheckBox() {
  // A press focuses the control even when it is no tab stop (an unchecked radio button).
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) {
    if (!Focused() && CanFocus()) SetFocus();
    Application().SetCapture(this);
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    bool captured = Application().Capture() == this;
    // Released before Click, so that code run by the click starts with the mouse free.
    if (captured) Application().ReleaseCapture();
    if (captured && ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam))) Click();
  });
  SetHandler(WM_KEYUP, [this](TMessage& m) {
    if (m.WParam == VK_SPACE) Click();
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

// A control without a parent form shows its cues.
bool TControl::ShowCues() {
  TForm* f = ParentForm();
  return !f || !f->HideKeyboardCues;
}

uint32_t TControl::TextColor() const { return IsEnabledInTree() ? FontColor : Theme::kDisabledText; }

namespace {
// Colour values of form texts: a number, or one of the named colours forms use.
bool ReadColor(const TPropValue& v, uint32_t& out) {
  // Colours hold red in the low byte, as clRed at 0x0000FF shows. The mask drops everything above
  // the three colour bytes of a number.
  if (v.Kind == TPropValue::pvInt) return out = static_cast<uint32_t>(v.Int) & 0xFFFFFF, true;
  if (v.Kind != TPropValue::pvIdent) return false;
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"clBlack", 0x000000},      {"clMaroon", 0x000080}, {"clGreen", 0x008000},  {"clOlive", 0x008080},
      {"clNavy", 0x800000},       {"clPurple", 0x800080}, {"clTeal", 0x808000},   {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},    {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
      {"clWindowText", Theme::kText}, {"clBtnText", Theme::kText}, {"clGrayText", Theme::kDisabledText},
      {"clWindow", Theme::kFieldBack}, {"clBtnFace", Theme::kWindow}, {"clInfoBk", Theme::kTooltipBack},
      {"clInfoText", Theme::kTooltipText}};
  // An unknown name leaves out untouched, so the control keeps the colour it had.
  for (const auto& [name, color] : kNames)
    if (v.Str == name) return out = color, true;
  return false;
}
}  // namespace

// The names are grouped by the kind of value they need, so a known name with another kind of
// value, such as Visible with a number, finds no match here and goes on to the parent class.
bool TControl::SetProperty(std::string_view name, const TPropValue& v) {
  if (IsPropInt(v)) {
    int n = static_cast<int>(v.Int);
    // Each bound is set alone with the other three read back, so the four may arrive in any order.
    if (name == "Left") return SetBounds(FormCoord(v.Int), Top(), Width(), Height()), true;
    if (name == "Top") return SetBounds(Left(), FormCoord(v.Int), Width(), Height()), true;
    if (name == "Width" || name == "ClientWidth") return SetBounds(Left(), Top(), FormExtent(v.Int), Height()), true;
    if (name == "Height" || name == "ClientHeight") return SetBounds(Left(), Top(), Width(), FormExtent(v.Int)), true;
    if (name == "TabOrder") return TabOrder = n, true;
    if (name == "Cursor") return Cursor = n, true;
    // Font sizes: points at 96 pixels per inch, or a negative pixel height.
    if (name == "Font.Size") return FontPixels = std::clamp(FontNumber(v.Int) * 96 / 72, 6, 200), true;
    // A Font.Size of 9 gives 9 * 96 / 72 = 12 pixels, and a Font.Height of -12 gives the same 12.
    // Both are held between 6 and 200.
    if (name == "Font.Height") return FontPixels = std::clamp(std::abs(FontNumber(v.Int)), 6, 200), true;
  }
  if (name == "Color") return ReadColor(v, Color);
  if (name == "Font.Color") return ReadColor(v, FontColor);
  if (v.Kind == TPropValue::pvString) {
    if (name == "Caption" || name == "Text") return SetCaption(v.AsText()), true;
    if (name == "Hint") return Hint = v.AsText(), true;
  }
  if (v.Kind == TPropValue::pvBool) {
    if (name == "Visible") return SetVisible(v.Int != 0), true;
    if (name == "Enabled") return SetEnabled(v.Int != 0), true;
    if (name == "TabStop") return TabStop = v.Int != 0, true;
  }
  // The set replaces the earlier style: without fsBold among its items bold goes off. Other styles
  // are accepted but not kept.
  if (v.Kind == TPropValue::pvSet && name == "Font.Style") {
    FontBold = false;
    for (const TPropValue& item : v.Items) FontBold |= item.Str == "fsBold";
    return true;
  }
  return TWindow::SetProperty(name, v);
}

bool TControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnClick") return OnClick = std::move(handler), true;
  if (name == "OnEnter") return OnEnter = std::move(handler), true;
  return TWindow::SetEvent(name, std::move(handler));
}

// ---- TButton

TButton::TButton(TComponent* owner) : TControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 75, 23);
  // pressed_ says that the press began on this button and hot_ that the pointer is over it. The
  // capture keeps moves and the release coming here after the pointer has left.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) {
    pressed_ = hot_ = true;
    Application().SetCapture(this);
    Invalidate();
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    bool in = ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    // Repaints only when the pointer crosses the edge, not on each move.
    if (in != hot_) {
      hot_ = in;
      Invalidate();
    }
  });
  SetHandler(CM_MOUSEENTER, [this](TMessage&) { hot_ = true, Invalidate(); });
  // Without a press, leaving clears hot_. During a press hot_ keeps its value, because the move
  // handler sets it from the real position.
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) { hot_ = pressed_ && hot_, Invalidate(); });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    // Kept in a local because pressed_ is cleared before Click: a handler that runs for long then
    // finds the button up and the capture released.
    bool wasPressed = pressed_;
    pressed_ = false;
    if (Application().Capture() == this) Application().ReleaseCapture();
    Invalidate();
    if (wasPressed && ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam))) Click();
  });
  SetHandler(WM_KEYUP, [this](TMessage& m) {
    if (m.WParam == VK_SPACE) Click();
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    // A focused button takes Enter itself.
    if (m.WParam == VK_RETURN) {
      Click();
      m.Result = 1;
      return;
    }
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

// The form's result is set before OnClick runs, so a handler sees it and can still change it.
// Mouse, space and Enter all come through here.
void TButton::Click() {
  if (ModalResult != mrNone)
    if (TForm* f = ParentForm()) f->ModalResult = ModalResult;
  TControl::Click();
}

void TButton::Paint(TCanvas& c) {
  TRect r = ClientRect();
  bool focused = Focused();
  // Pressed wins over hot, and hot over the plain face.
  uint32_t face = Pressed() ? Theme::kButtonPressed : (hot_ ? Theme::kButtonHot : Theme::kButtonFace);
  c.FillRectColor(r, face);
  // Being the default, having the focus or lying under the pointer each give the accent frame. The
  // second, inner frame marks the default button, and a focused one while cues are shown.
  bool accent = (Default && !focused) || focused || hot_;
  FrameRectColor(c, r, accent ? Theme::kAccent : Theme::kBorder);
  if ((focused && ShowCues()) || Default)
    FrameRectColor(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Theme::kAccent);
  PrepareFont(c);
  CenterText(c, r, Caption(), TextColor(), true, ShowCues());
}

bool TButton::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvBool) {
    if (name == "Default") return Default = v.Int != 0, true;
    if (name == "Cancel") return Cancel = v.Int != 0, true;
  }
  if (name == "ModalResult" && IsPropInt(v)) return ModalResult = static_cast<int>(v.Int), true;
  if (name == "ModalResult" && v.Kind == TPropValue::pvIdent) {
    // The position in this table is the value that is stored, so mrCancel gives 2. The order must
    // follow the numbering of the mr constants, and the loop's bound of 11 must follow the length
    // of the table.
    static const char* const kNames[] = {"mrNone", "mrOk", "mrCancel", "mrAbort",   "mrRetry",   "mrIgnore",
                                         "mrYes",  "mrNo", "mrAll",    "mrNoToAll", "mrYesToAll"};
    for (int i = 0; i < 11; ++i)
      if (v.Str == kNames[i]) return ModalResult = i, true;
    return false;
  }
  return TControl::SetProperty(name, v);
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 65, 15);
  ClickOnRelease();
}

// The stored pointer is only compared until the handle lookup gives back the same window, so a
// freed control is never touched through it.
TWindow* TLabel::FocusControl() const {
  // The control may have been freed since: the handle tells.
  if (!focusControl_ || Application().FindWindowByHandle(focusHandle_) != focusControl_) return nullptr;
  return focusControl_;
}

// The handle has to be read now, while the window is alive, for the later check in FocusControl. A
// null window stores 0 and removes the link.
void TLabel::SetFocusControl(TWindow* w) {
  focusControl_ = w;
  focusHandle_ = w ? w->Handle() : 0;
}

void TLabel::SetAlignment(TLabelAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}

// Turning it on resizes at once, unless the form is still being read; turning it off leaves the
// present bounds.
void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on) AdjustBounds();
}

// A wrapping label keeps its width and fits only its height; any other takes the width of its
// widest line as well. An empty caption leaves the bounds alone. So does reading a form, after
// which Loaded calls this again.
void TLabel::AdjustBounds() {
  if (!autoSize_ || Reading || Caption().empty()) return;
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, FontPixels, FontBold);
  int spacing = InterfaceMetrics().SmallSpacing;
  if (WordWrap) {
    int lines = static_cast<int>(Lines(m).size());
    SetBounds(Left(), Top(), Width(), lines * UiLineHeight(m) + spacing);
  } else {
    // A width of 0 turns wrapping off, so the text splits only at its own line breaks.
    std::vector<WideString> lines = WrapText(m, DisplayText(), 0);
    int w = 0;
    for (const WideString& line : lines) w = std::max(w, m.TextWidth(line));
    w += spacing;
    // A right-aligned label keeps its right edge where the form put it.
    int left = alignment_ == laRight ? Left() + Width() - w : Left();
    // A right-aligned label at Left 10 and Width 100 that now needs 60 moves to Left 50, so it
    // ends at 110 as before.
    SetBounds(left, Top(), w, static_cast<int>(lines.size()) * UiLineHeight(m) + spacing);
  }
  Invalidate();
}

void TLabel::SetCaption(const WideString& caption) {
  if (caption == Caption()) return;
  TControl::SetCaption(caption);
  AdjustBounds();
}

void TLabel::Click() {
  if (TWindow* f = FocusControl(); f && f->CanFocus()) f->SetFocus();
  TControl::Click();
}

// Hands the focus to the linked control and drops the list if that is a combo box. OnClick is
// called directly because this class's Click would set the focus a second time. While a hot key
// field has the focus it returns false and does nothing.
bool TLabel::AcceleratorPressed() {
  if (HotKeyFieldFocused()) return false;
  TWindow* f = FocusControl();
  if (f && f->CanFocus()) {
    f->SetFocus();
    if (auto* combo = dynamic_cast<TComboBox*>(f)) combo->SetDroppedDown(true);
  }
  if (OnClick) OnClick(this);
  return true;
}

// The linked control may come after the label in the form, so its name is looked up only now,
// among the components of the same owner. A name that is not found, or is no window, leaves the
// label without a link.
void TLabel::Loaded() {
  TControl::Loaded();
  if (!focusControlName_.empty() && Owner()) SetFocusControl(Owner()->Find<TWindow>(focusControlName_));
  focusControlName_.clear();
  AdjustBounds();
}

WideString TLabel::DisplayText() const { return ShowAccelChar ? StripAccelerator(Caption()) : Caption(); }

// Sets the font itself because the breaks depend on measured widths; AdjustBounds and Paint both
// call this, so a wrapped label is measured and drawn with the same lines.
std::vector<WideString> TLabel::Lines(TCanvas& c) const {
  SetUiFont(c, FontPixels, FontBold);
  return WrapText(c, DisplayText(), WordWrap ? Width() : 0);
}

void TLabel::Paint(TCanvas& c) {
  PrepareFont(c);
  size_t ai = WideString::npos;
  // Called for the accelerator's index only; the text to draw comes from Lines.
  if (ShowAccelChar) StripAccelerator(Caption(), &ai);
  int y = 0, lh = UiLineHeight(c);
  bool first = true;
  for (const WideString& line : Lines(c)) {
    int w = c.TextWidth(line);
    int x = alignment_ == laRight ? Width() - w : alignment_ == laCentre ? (Width() - w) / 2 : 0;
    DrawTextAt(c, x, y, line, TextColor());
    // The index counts from the start of the whole text, not of a line, so only the first line is
    // tested against it.
    if (first && ai != WideString::npos && ai < line.size() && ShowCues())
      UnderlineCharAt(c, x, y, line, ai, TextColor());
    first = false;
    y += lh;
  }
}

bool TLabel::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvBool) {
    if (name == "WordWrap") return WordWrap = v.Int != 0, true;
    if (name == "ShowAccelChar") return ShowAccelChar = v.Int != 0, true;
    if (name == "AutoSize") return SetAutoSize(v.Int != 0), true;
    // Accepted without effect, so the name does not count as unknown.
    if (name == "Transparent") return true;
  }
  if (name == "Alignment" && v.Kind == TPropValue::pvIdent) {
    if (v.Str == "taLeftJustify") return SetAlignment(laLeft), true;
    if (v.Str == "taRightJustify") return SetAlignment(laRight), true;
    if (v.Str == "taCenter") return SetAlignment(laCentre), true;
    return false;
  }
  // Only the name is kept here; Loaded turns it into a window.
  if (name == "FocusControl" && v.Kind == TPropValue::pvIdent) return focusControlName_ = v.Str, true;
  return TControl::SetProperty(name, v);
}

// ---- TCheckRadBox

TCheckRadBox::TCheckRadBox(TComponent* owner) : TControl(owner) { ClickLikeCheckBox(); }

// Fits the control to its caption. It does nothing while a form is being read, since caption and
// font may still change; Loaded calls it at the end.
void TCheckRadBox::AdjustSize() {
  if (Reading) return;
  const TSystemMetrics m = InterfaceMetrics();
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, FontPixels, FontBold);
  WideString text = StripAccelerator(Caption());
  // A caption of several lines (broken at CR) fits its widest line and all its lines.
  int tw = 0, lines = 0;
  // The break comes before the increment, so lines ends as the number of CRs, one less than the
  // number of lines. "a\rb" leaves it at 1, and the height below adds the missing one.
  for (size_t start = 0;; ++lines) {
    const size_t end = text.find(u'\r', start);
    const WideStringView line = WideStringView(text).substr(start, end == WideString::npos ? WideString::npos : end - start);
    if (!line.empty()) tw = std::max(tw, c.TextWidth(line));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  // The three frame widths are the gap before the text, which PaintCaption leaves too. With a
  // frame of 2, a mark of 13 and text 50 wide the width is 6 + 13 + 50 = 69; an empty caption
  // needs only the 13.
  int w = (text.empty() ? 0 : 3 * m.FrameWidth) + m.CheckBoxWidth + tw;
  SetBounds(Left(), Top(), w, 2 * m.FrameWidth + (lines + 1) * UiLineHeight(c));
}

void TCheckRadBox::SetCaption(const WideString& caption) {
  if (caption == Caption()) return;
  TControl::SetCaption(caption);
  AdjustSize();
}

void TCheckRadBox::Loaded() {
  TControl::Loaded();
  AdjustSize();
}

bool TCheckRadBox::SetProperty(std::string_view name, const TPropValue& v) {
  // The caption's own alignment and word wrapping are not kept: the control fits its caption.
  if (name == "Alignment" || name == "WordWrap") return true;
  return TControl::SetProperty(name, v);
}

// Clicks only if the control really has the focus after asking for it, so one that cannot be
// focused keeps its state.
bool TCheckRadBox::AcceleratorPressed() {
  if (HotKeyFieldFocused()) return false;
  if (CanFocus()) Application().SetFocus(this);
  if (Focused()) Click();
  return true;
}

void TCheckRadBox::PaintCaption(TCanvas& c) {
  const TSystemMetrics m = InterfaceMetrics();
  PrepareFont(c);
  size_t ai = WideString::npos;
  WideString text = StripAccelerator(Caption(), &ai);
  // A caption of several lines (broken at CR) stands as one block centred beside the mark.
  std::vector<WideString> lines;
  // Splits at the same CRs as AdjustSize, so the drawn lines match the measured size. An empty
  // caption gives one empty line.
  for (size_t start = 0;;) {
    const size_t end = text.find(u'\r', start);
    lines.push_back(text.substr(start, end == WideString::npos ? WideString::npos : end - start));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  const int lineHeight = UiLineHeight(c);
  const int x = m.CheckBoxWidth + 3 * m.FrameWidth;
  // Three lines of 15 pixels in a height of 49 start at (49 - 45) / 2 = 2.
  const int top = (Height() - lineHeight * static_cast<int>(lines.size())) / 2;
  int widest = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = top + static_cast<int>(i) * lineHeight;
    DrawTextAt(c, x, y, lines[i], TextColor());
    // ai counts through the whole text, so it is tested against this line's range and then made
    // relative to the line. In "ab\rcd" with the mark on d, ai is 4 and the second line starts at
    // 3, so its character 1 is underlined.
    if (ai != WideString::npos && ShowCues() && ai >= lineStart && ai < lineStart + lines[i].size())
      UnderlineCharAt(c, x, y, lines[i], ai - lineStart, TextColor());
    widest = std::max(widest, c.TextWidth(lines[i]));
    // The extra 1 stands for the CR, which belongs to no line.
    lineStart += lines[i].size() + 1;
  }
  // The focus frame goes round the caption, not the mark, and stops at the control's right edge.
  if (Focused() && ShowCues() && !text.empty())
    FrameRectColor(c,
                   {x - 2, top - 1, std::min(Width(), x + widest + 2),
                    top + lineHeight * static_cast<int>(lines.size()) + 1},
                   Theme::kAccent);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TCheckRadBox(owner) {
  TabStop = true;
  SetBounds(0, 0, 97, 17);
}

// OnClick fires on each change of state, whether it comes from the user, from code or from
// SetProperty; setting the present state does nothing. The base class's Click is called by name
// because this class's own Click would toggle the box again.
void TCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  state_ = state;
  Invalidate();
  TControl::Click();
}

uint32_t TCheckBox::GetCheckedValue() const {
  return state_ == cbGrayed ? 0x80000000u : state_ == cbChecked ? 1u : 0u;
}

// Values other than 0 and 0x80000000 count as checked, so setting 5 reads back as 1.
void TCheckBox::SetCheckedValue(uint32_t value) {
  SetState(value == 0x80000000u ? cbGrayed : value == 0 ? cbUnchecked : cbChecked);
}

// With AllowGrayed the cycle is unchecked, grayed, checked and back. Without it toggling never
// reaches grayed, but a box set to grayed by code still moves on to checked.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(AllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

// Mouse, space and accelerator arrive here through the base class. The click only changes the
// state, and SetState then fires OnClick, so a handler sees the new state.
void TCheckBox::Click() { Toggle(); }

// A flat box is not filled, and its mark takes the colour of the state. Otherwise a checked or
// grayed box is filled with that colour and the mark is white.
void PaintCheckMark(TCanvas& c, const TRect& b, TCheckBoxState state, bool flat) {
  bool filled = state != cbUnchecked && !flat;
  uint32_t fill = state == cbGrayed ? Theme::kDisabledText : Theme::kAccent;
  c.FillRectColor(b, filled ? fill : Theme::kFieldBack);
  FrameRectColor(c, b, filled || flat ? fill : Theme::kBorder);
  uint32_t mark = filled ? 0xFFFFFF : fill;
  if (state == cbChecked) {
    // A check mark of two strokes.
    for (int t = 0; t < 2; ++t) {
      // The second pass draws both strokes one pixel lower, which makes them two pixels thick.
      // Their offsets are fixed from the box's corner and do not grow with it.
      DrawLine(c, b.left + 3, b.top + 6 + t, b.left + 5, b.top + 8 + t, mark);
      DrawLine(c, b.left + 5, b.top + 8 + t, b.left + 9, b.top + 4 + t, mark);
    }
  } else if (state == cbGrayed) {
    c.FillRectColor(Bounds(b.left + 3, b.top + 5, b.Width() - 6, 3), mark);
  }
}

void TCheckBox::Paint(TCanvas& c) {
  // The box stops at 13 pixels even when the metric is larger, because the check mark's strokes
  // have a fixed size.
  int box = std::min(InterfaceMetrics().CheckBoxWidth, 13), top = (Height() - box) / 2;
  PaintCheckMark(c, Bounds(0, top, box, box), state_);
  PaintCaption(c);
}

bool TCheckBox::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvBool) {
    if (name == "Checked") return SetChecked(v.Int != 0), true;
    if (name == "AllowGrayed") return AllowGrayed = v.Int != 0, true;
  }
  if (name == "State" && v.Kind == TPropValue::pvIdent) {
    if (v.Str == "cbUnchecked") return SetState(cbUnchecked), true;
    if (v.Str == "cbChecked") return SetState(cbChecked), true;
    if (v.Str == "cbGrayed") return SetState(cbGrayed), true;
    return false;
  }
  return TCheckRadBox::SetProperty(name, v);
}

// ---- TListBox

TListBox::TListBox(TComponent* owner) : TControl(owner) {
  TabStop = true;
  Color = Theme::kFieldBack;
  SetBounds(0, 0, 121, 97);
  // The halves are read as signed numbers, so a point left of or above the list is negative and
  // ItemAt rejects it.
  auto indexAt = [this](intptr_t lp) { return ItemAt({LoWordSigned(lp), HiWordSigned(lp)}); };
  SetHandler(WM_LBUTTONDOWN, [this, indexAt](TMessage& m) {
    int i = indexAt(m.LParam);
    if (i >= 0) {
      // SetItemIndex does not call OnClick, so Click has to follow it. A press on the item already
      // selected still clicks, while the keys below click only on a change.
      SetItemIndex(i);
      Click();
    }
  });
  SetHandler(WM_LBUTTONDBLCLK, [this, indexAt](TMessage& m) {
    if (indexAt(m.LParam) >= 0 && OnDblClick) OnDblClick(this);
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    int n = static_cast<int>(Items.size());
    if (n == 0) return;
    // One row less than fits, so a row of the old page stays in sight, and at least 1, so that a
    // very low list still moves. With Height 97 and rows of 13 pixels this is 95 / 13 - 1 = 6.
    int page = std::max(1, (Height() - 2) / ItemHeight() - 1);
    // With nothing selected this is -1, and both Up and Down then lead to item 0.
    int i = itemIndex_;
    switch (m.WParam) {
      case VK_UP:
        i = std::max(0, i - 1);
        break;
      case VK_DOWN:
        i = std::min(n - 1, i + 1);
        break;
      case VK_HOME:
        i = 0;
        break;
      case VK_END:
        i = n - 1;
        break;
      case VK_PRIOR:
        i = std::max(0, i - page);
        break;
      case VK_NEXT:
        i = std::min(n - 1, i + page);
        break;
      case VK_LEFT:
      case VK_RIGHT:
        // Items wider than the list scroll sideways.
        SetScrollX(scrollX_ + (m.WParam == VK_LEFT ? -1 : 1) * ItemHeight());
        return;
      default:
        return;
    }
    if (i != itemIndex_) {
      SetItemIndex(i);
      Click();
    }
  });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    // Codes below 32 are control characters, such as Backspace and Enter, and must not get into
    // the search prefix.
    if (IncrementalSearch && m.WParam >= 32) SearchTyped(static_cast<char16_t>(m.WParam));
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    // The arrows move inside the list; everything else is the form's.
    if (m.WParam >= VK_PRIOR && m.WParam <= VK_DOWN) return;
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

// Collects typed characters into a prefix and selects an item that starts with it. A pause of more
// than two seconds begins a new prefix. Until then the prefix keeps growing, even when no item
// matches.
void TListBox::SearchTyped(char16_t c) {
  const uint64_t now = GetTickCount64();
  if (now - typedAt_ > 2000) typed_.clear();
  typedAt_ = now;
  typed_ += c;
  const int n = static_cast<int>(Items.size());
  if (n == 0) return;
  // Folds ASCII letters only; tolower is not defined for values beyond a byte, so larger
  // characters are compared as they are.
  auto fold = [](char16_t ch) { return ch < 128 ? static_cast<char16_t>(std::tolower(ch)) : ch; };
  auto starts = [&](const WideString& item) {
    if (item.size() < typed_.size()) return false;
    for (size_t k = 0; k < typed_.size(); ++k)
      if (fold(item[k]) != fold(typed_[k])) return false;
    return true;
  };
  // A longer prefix may stay on the current item; a first character moves on past it.
  const int from = itemIndex_ < 0 ? 0 : (typed_.size() > 1 ? itemIndex_ : itemIndex_ + 1);
  // Goes once round the list, wrapping at its end. With 5 items and item 3 selected, a first
  // character tries 4, 0, 1, 2 and at last 3 itself.
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    if (starts(Items[static_cast<size_t>(i)])) {
      // A match on the selected item ends the search without a click.
      if (i != itemIndex_) {
        SetItemIndex(i);
        Click();
      }
      return;
    }
  }
}

// An index outside the list means no selection and is stored as -1. A new selection is scrolled
// into view; reporting it through Click is left to the caller.
void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(Items.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (index >= 0) MakeVisible(index);
  Invalidate();
}

void TListBox::SetItemHeight(int height) {
  if (height == itemHeight_) return;
  itemHeight_ = std::max(0, height);
  Invalidate();
}

void TListBox::SetScrollX(int x) {
  // The limit is the part of the content that does not fit inside the frame. With ScrollWidth 300,
  // Width 121 and no RightReserve it is 300 - 119 = 181; content that fits gives a limit of 0.
  x = std::clamp(x, 0, std::max(0, ScrollWidth - (Width() - 2 - RightReserve)));
  if (x == scrollX_) return;
  scrollX_ = x;
  Invalidate();
}

// Never below 1, even for a list lower than one row, because ItemRect divides by it.
int TListBox::RowsPerColumn() const { return std::max(1, (Height() - 2 - BottomReserve) / ItemHeight()); }

int TListBox::VisibleItemCount() const { return RowsPerColumn() * std::max(1, Columns); }

void TListBox::SetTopIndex(int index) {
  int n = static_cast<int>(Items.size());
  // The outer max is applied last, so an empty list, where n - 1 is -1, ends at 0.
  index = std::max(0, std::min(index, n - 1));
  // Stops a handler of OnTopIndexChange that sets the same index again from firing the event once
  // more.
  if (index == TopIndex) return;
  TopIndex = index;
  Invalidate();
  if (OnTopIndexChange) OnTopIndexChange(this);
}

// Items fill a column from top to bottom before the next one begins. With 7 rows, 2 columns and
// TopIndex 3, item 12 has k = 9 and stands in column 1, row 2, both counted from 0. An item that
// is not in view gets a default rectangle.
TRect TListBox::ItemRect(int index) const {
  int k = index - TopIndex;
  if (index < 0 || index >= static_cast<int>(Items.size()) || k < 0 || k >= VisibleItemCount()) return {};
  int rows = RowsPerColumn(), cols = std::max(1, Columns), ih = ItemHeight();
  int colWidth = (Width() - 2) / cols;
  int col = k / rows, row = k % rows;
  int left = 1 + col * colWidth;
  // A single column is as wide as ScrollWidth asks for and moves left by scrollX_. With several
  // columns the scroll position is not applied.
  if (cols == 1) return {left - scrollX_, 1 + row * ih, std::max(Width() - 1, 1 + ScrollWidth) - scrollX_, 1 + (row + 1) * ih};
  return {left, 1 + row * ih, left + colWidth, 1 + (row + 1) * ih};
}

// The inverse of ItemRect: row 2 of column 1 with 7 rows and TopIndex 3 gives 3 + 7 + 2 = 12. The
// result is -1 on the frame, below the last whole row and past the last item.
int TListBox::ItemAt(TPoint p) const {
  if (p.x < 1 || p.y < 1 || p.x >= Width() - 1) return -1;
  int rows = RowsPerColumn(), cols = std::max(1, Columns);
  int row = (p.y - 1) / ItemHeight();
  // The column width is rounded down, so a strip may be left at the right; a point there gives col
  // equal to cols and is rejected below. The floor of 1 prevents a division by zero in a very
  // narrow list.
  int col = cols == 1 ? 0 : (p.x - 1) / std::max(1, (Width() - 2) / cols);
  if (row >= rows || col >= cols) return -1;
  int i = TopIndex + col * rows + row;
  return i < static_cast<int>(Items.size()) ? i : -1;
}

// Scrolls no further than needed. With 7 items shown from the top, item 9 makes TopIndex 9 - 7 + 1
// = 3 and so becomes the last one in view.
void TListBox::MakeVisible(int index) {
  int shown = VisibleItemCount();
  if (index < TopIndex) SetTopIndex(index);
  if (index >= TopIndex + shown) SetTopIndex(index - shown + 1);
}

void TListBox::EraseBackground(TCanvas& c, int) { c.FillRectColor(ClientRect(), Color); }

void TListBox::Paint(TCanvas& c) {
  TRect r = ClientRect();
  int n = static_cast<int>(Items.size());
  // This falls to 0 or below if Items has shrunk past TopIndex; the loop then draws nothing.
  int shown = std::min(n - TopIndex, VisibleItemCount());
  int itemsBottom = 1 + std::max(0, std::min(shown, RowsPerColumn())) * ItemHeight();
  EraseBackground(c, itemsBottom);
  FrameRectColor(c, r, Focused() ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  int ih = ItemHeight();
  int saved = c.SaveState();
  // Keeps rows that are scrolled sideways from drawing over the frame.
  c.IntersectClipRect({1, 1, r.right - 1, r.bottom - 1});
  for (int i = TopIndex; i < TopIndex + shown; ++i) {
    TRect ir = ItemRect(i);
    bool sel = i == itemIndex_;
    if (OwnerDraw && OnDrawItem) {
      // Clips the handler to its own item, then restores, so the next item starts from the list's
      // clip again.
      int inner = c.SaveState();
      c.IntersectClipRect(ir);
      OnDrawItem(*this, c, i, ir, static_cast<uint8_t>((sel ? odSelected : 0) | (sel && Focused() ? odFocused : 0)));
      c.RestoreState(inner);
      // The list draws neither selection nor text for such an item; the handler learns the state
      // from odSelected and odFocused.
      continue;
    }
    if (sel) c.FillRectColor(ir, Theme::kSelection);
    DrawTextAt(c, ir.left + 3, ir.top + (ih - UiLineHeight(c)) / 2, Items[i], sel ? Theme::kSelectionText : TextColor());
  }
  c.RestoreState(saved);
  // Called after the clip is restored, so the handler is not confined to the inside of the frame.
  if (OnAfterPaint) OnAfterPaint(*this);
}

bool TListBox::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Items.Strings" && v.Kind == TPropValue::pvList) {
    Items.clear();
    for (const TPropValue& item : v.Items) Items.push_back(item.AsText());
    return true;
  }
  // SetItemIndex turns an index past the present items into -1, so ItemIndex takes effect only if
  // Items.Strings was read before it.
  if (name == "ItemIndex" && IsPropInt(v)) return SetItemIndex(static_cast<int>(v.Int)), true;
  if (name == "ItemHeight" && IsPropInt(v)) return SetItemHeight(FormExtent(v.Int)), true;
  if (name == "Columns" && IsPropInt(v)) return Columns = static_cast<int>(std::clamp<int64_t>(v.Int, 0, 64)), true;
  return TControl::SetProperty(name, v);
}

bool TListBox::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnDblClick") return OnDblClick = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// ---- TImage

TImage::TImage(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 32, 32);
  ClickOnRelease();
}

// Stored pixels win over the icon and are drawn one by one at their own size, without stretching.
// Otherwise Icon 1 to 4 picks one of the built-in signs, scaled to the shorter side of the
// control.
void TImage::Paint(TCanvas& c) {
  // The size test protects the indexing in the loop: a picture 4 wide and 3 high needs 12 values,
  // its last pixel being at 2 * 4 + 3 = 11. A shorter buffer falls through to the icon.
  if (!Pixels.empty() && PictureWidth > 0 && PictureHeight > 0 &&
      Pixels.size() >= static_cast<size_t>(PictureWidth) * PictureHeight) {
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x) c.FillRectColor(Bounds(x, y, 1, 1), Pixels[y * PictureWidth + x]);
    return;
  }
  // Keeps Icon - 1 inside the two tables of four entries; other values draw nothing.
  if (Icon < 1 || Icon > 4) return;
  int s = std::min(Width(), Height());
  TRect r = Bounds(0, 0, s, s);
  static const uint32_t kColors[] = {0x00B4F0, 0x2323D2, 0xD77800, 0xD77800};
  static const char16_t* const kGlyphs[] = {u"!", u"\u00D7", u"i", u"?"};
  uint32_t color = kColors[Icon - 1];
  if (Icon == 1) {
    // The warning triangle, drawn row by row.
    for (int y = 0; y < s; ++y) {
      int half = (y * s) / (2 * s) + y / 2;
      half = std::min(half, s / 2);
      c.FillRectColor({s / 2 - half, y, s / 2 + half + 1, y + 1}, color);
    }
  } else {
    FillEllipseColor(c, r, color);
  }
  SetUiFont(c, s * 2 / 3, true);
  // The triangle is narrow at the top, so its sign is centred in the area below the first fifth.
  CenterText(c, Icon == 1 ? TRect{0, s / 5, s, s} : r, kGlyphs[Icon - 1], Icon == 1 ? 0x202020 : 0xFFFFFF, false);
}

bool TImage::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Icon" && IsPropInt(v)) return Icon = static_cast<int>(v.Int), true;
  if (v.Kind == TPropValue::pvBool && (name == "Center" || name == "Stretch" || name == "Transparent")) return true;
  return TControl::SetProperty(name, v);
}

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  if (BevelOuter != bvNone) FrameRectColor(c, r, BevelOuter == bvRaised ? Theme::kSeparator : Theme::kBorder);
  if (!Caption().empty()) {
    PrepareFont(c);
    CenterText(c, r, Caption(), TextColor());
  }
}

// An unknown bevel name returns false and keeps the present bevel.
bool TPanel::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "BevelOuter" && v.Kind == TPropValue::pvIdent) {
    if (v.Str == "bvNone") return BevelOuter = bvNone, true;
    if (v.Str == "bvLowered") return BevelOuter = bvLowered, true;
    if (v.Str == "bvRaised") return BevelOuter = bvRaised, true;
    return false;
  }
  return TControl::SetProperty(name, v);
}

// ---- TEdit

namespace {
// The keys an edit box uses itself.
bool EditTakesKey(uint16_t vk, TShiftState shift) {
  // Keys that are not listed, such as Tab, Enter, Escape and the up and down arrows, go on to the
  // default handling.
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_BACK:
    case VK_DELETE:
    case VK_INSERT:
      return true;
    case 'A':
    case 'C':
    case 'V':
    case 'X':
      // Many keyboard layouts report AltGr as Ctrl with Alt and use it to type characters, so that
      // pair is not taken as a shortcut.
      return (shift & ssCtrl) && !(shift & ssAlt);
    default:
      return false;
  }
}

// Where Ctrl with an arrow goes from a position: past the blanks, then past the word.
int WordBoundary(const WideString& text, int pos, bool forward) {
  const int n = static_cast<int>(text.size());
  auto blank = [&](int i) { return text[static_cast<size_t>(i)] == u' ' || text[static_cast<size_t>(i)] == u'\t'; };
  // Forward, the word is passed first and then the blanks, so the caret lands at the start of the
  // next word. In "one two" position 0 goes to 4, and backwards 7 goes to 4 and 4 goes to 0.
  if (forward) {
    while (pos < n && !blank(pos)) ++pos;
    while (pos < n && blank(pos)) ++pos;
  } else {
    while (pos > 0 && blank(pos - 1)) --pos;
    while (pos > 0 && !blank(pos - 1)) --pos;
  }
  return pos;
}
}  // namespace

// The selection is a start and a length that is never negative, with the caret at its end. Typing,
// deleting and pasting all end in InsertText, which replaces the selection, so the handlers only
// have to choose what is selected first.
TEdit::TEdit(TComponent* owner) : TControl(owner) {
  TabStop = true;
  Color = Theme::kFieldBack;
  Cursor = crIBeam;
  SetBounds(0, 0, 121, 23);
  ShowCaretWhileFocused([this] { UpdateCaret(); });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    char16_t ch = static_cast<char16_t>(m.WParam);
    if (ch == 8) {  // Backspace
      if (ReadOnly) return;
      // With nothing selected, the character before the caret is selected so that the empty
      // insertion removes it. At position 0 there is none, and the text stays as it is.
      if (selLength_ == 0 && selStart_ > 0) SetSel(selStart_ - 1, 1);
      InsertText(u"");
    } else if (ch >= 0x20 && !ReadOnly) {
      InsertText(WideStringView(&ch, 1));
    }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    const WideString& text = Text();
    int n = static_cast<int>(text.size());
    const TShiftState state = KeyDataShift(m.LParam);
    const bool shift = state & ssShift, ctrl = (state & ssCtrl) && !(state & ssAlt);
    int anchor = selStart_, caret = selStart_ + selLength_;
    // The clipboard keys; a password is never copied out of its box.
    const bool copy = ctrl && (m.WParam == 'C' || m.WParam == VK_INSERT);
    // Besides Ctrl with X, C and V the older pairs work: Shift with Delete cuts, Ctrl with Insert
    // copies and Shift with Insert pastes.
    const bool cut = (ctrl && m.WParam == 'X') || (shift && !ctrl && m.WParam == VK_DELETE);
    const bool paste = (ctrl && m.WParam == 'V') || (shift && !ctrl && m.WParam == VK_INSERT);
    if (copy || cut) {
      if (selLength_ > 0 && !PasswordChar) ClipboardSetText(text.substr(selStart_, selLength_));
      // A read-only box copies on a cut but keeps its text. The return below comes in either case,
      // so Shift with Delete never goes on to the plain Delete further down.
      if (cut && selLength_ > 0 && !ReadOnly && !PasswordChar) InsertText(u"");
      return;
    }
    if (paste) {
      if (ReadOnly) return;
      // Without a line break the search below gives npos, which min turns into the size, because
      // erase throws when its start lies past the end.
      WideString pasted = ClipboardGetText();
      // One line: the text up to its first line break.
      pasted.erase(std::min(pasted.find_first_of(u"\r\n"), pasted.size()));
      InsertText(pasted);
      return;
    }
    if (ctrl && m.WParam == 'A') {
      SetSel(0, n);
      return;
    }
    switch (m.WParam) {
      case VK_LEFT:
        caret = ctrl ? WordBoundary(text, caret, false) : std::max(0, caret - 1);
        break;
      case VK_RIGHT:
        caret = ctrl ? WordBoundary(text, caret, true) : std::min(n, caret + 1);
        break;
      case VK_HOME:
        caret = 0;
        break;
      case VK_END:
        caret = n;
        break;
      case VK_DELETE:
        if (!ReadOnly) {
          // With nothing selected, Delete first selects what follows: one character, or with Ctrl
          // everything up to the next word.
          if (selLength_ == 0 && selStart_ < n)
            SetSel(selStart_, ctrl ? WordBoundary(text, selStart_, true) - selStart_ : 1);
          InsertText(u"");
        }
        return;
      case VK_BACK:
        // Backspace alone types its character; with Ctrl it takes the word before the caret.
        if (ctrl && !ReadOnly) {
          // The length passed here is zero or negative, and SetSel turns it round. In "one two"
          // with the caret at 7 the boundary is 4, so SetSel(7, -3) selects 4 to 7.
          if (selLength_ == 0) SetSel(selStart_, WordBoundary(text, selStart_, false) - selStart_);
          InsertText(u"");
        }
        return;
      default:
        return;
    }
    if (shift)
      SetSel(anchor, caret - anchor);
    else
      SetSel(caret, 0);
  });
  // The keys the box edits with stay in it: a window further up never takes them for its own
  // shortcuts (the main window's document keys above all).
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (EditTakesKey(static_cast<uint16_t>(m.WParam), KeyDataShift(m.LParam))) return;
    DefaultHandler(m);
  });
}

// The mask has as many characters as the text, so selection and caret positions fit both.
WideString TEdit::DisplayText() const {
  return PasswordChar ? WideString(Text().size(), PasswordChar) : Text();
}

namespace {
// Does for a local copy what WipeCaption does for the caption: the characters are overwritten
// before the length is reset.
void WipeString(WideString& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size() * sizeof(char16_t));
  s.clear();
}
}  // namespace

// Unlike SetText with an empty text, this does not call Change, so OnChange handlers do not run.
void TEdit::WipeText() {
  WipeCaption();
  selStart_ = selLength_ = 0;
  UpdateCaret();
}

// Cuts a text longer than MaxLength, whereas InsertText refuses it whole. Setting the text already
// present leaves the selection alone and fires no OnChange.
void TEdit::SetText(const WideString& text) {
  WideString t = MaxLength > 0 && static_cast<int>(text.size()) > MaxLength ? text.substr(0, MaxLength) : text;
  if (t == Text()) {
    if (PasswordChar) WipeString(t);
    return;
  }
  // The old password is overwritten before the new one is assigned, since an assignment may move
  // to another buffer and leave the old characters in memory.
  if (PasswordChar) WipeCaption();
  SetCaption(t);
  if (PasswordChar) WipeString(t);
  selStart_ = std::min(selStart_, static_cast<int>(t.size()));
  selLength_ = 0;
  UpdateCaret();
  Change();
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

// Both ends are clamped to the text, so callers may ask for too much: on a text of 7 characters
// SetSel(5, 10) gives start 5 and length 2. A backward SetSel(5, -3) gives start 2 and length 3.
void TEdit::SetSel(int start, int length) {
  int n = static_cast<int>(Text().size());
  start = std::clamp(start, 0, n);
  length = std::clamp(start + length, 0, n) - start;
  // A negative length selects backwards; keep the range normalised with the caret at its end.
  selStart_ = length < 0 ? start + length : start;
  selLength_ = length < 0 ? -length : length;
  UpdateCaret();
  Invalidate();
}

// Replaces the selection with s; with an empty selection this inserts at the caret, and with an
// empty s it deletes. A result longer than MaxLength is refused whole, leaving text and selection
// unchanged.
void TEdit::InsertText(WideStringView s) {
  WideString t = Text();
  t.replace(selStart_, selLength_, s);
  if (MaxLength > 0 && static_cast<int>(t.size()) > MaxLength) {
    // The local copy holds the password too, so it is wiped on this way out as well as after the
    // normal assignment.
    if (PasswordChar) WipeString(t);
    return;
  }
  // The caret goes behind the new text: 2 characters put in at position 3 leave it at 5.
  int pos = selStart_ + static_cast<int>(s.size());
  if (PasswordChar) WipeCaption();
  SetCaption(t);
  if (PasswordChar) WipeString(t);
  selStart_ = pos;
  selLength_ = 0;
  UpdateCaret();
  // Comes last, so a handler finds the new text, selection and caret in place.
  Change();
}

void TEdit::UpdateCaret() {
  if (Application().Caret().Owner != this) return;
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, FontPixels, FontBold);
  // The 4 is the left margin that Paint uses too. Measuring the display text rather than the real
  // one places the caret correctly behind mask characters.
  int x = 4 + m.TextWidth(WideStringView(DisplayText()).substr(0, selStart_ + selLength_));
  // The caret is FontPixels + 2 high, and this centres it: with Height 23 and a font of 12 pixels,
  // y is 9 / 2 = 4. For a long text it stops at the right edge.
  Application().SetCaretPos(std::min(x, Width() - 2), (Height() - FontPixels - 2) / 2);
}

void TEdit::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, Focused() ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  int y = (Height() - UiLineHeight(c)) / 2;
  const WideString t = DisplayText();
  // The selection shows only while the box has the focus; the range itself is kept.
  if (selLength_ > 0 && Focused()) {
    int x0 = 4 + c.TextWidth(WideStringView(t).substr(0, selStart_));
    int x1 = 4 + c.TextWidth(WideStringView(t).substr(0, selStart_ + selLength_));
    c.FillRectColor({x0, y, x1, y + UiLineHeight(c)}, Theme::kSelection);
  }
  DrawTextAt(c, 4, y, t, TextColor());
}

bool TEdit::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "MaxLength" && IsPropInt(v)) return MaxLength = static_cast<int>(v.Int), true;
  if (name == "ReadOnly" && v.Kind == TPropValue::pvBool) return ReadOnly = v.Int != 0, true;
  // Only the first character of the value is used, and an empty value turns masking off.
  if (name == "PasswordChar" && v.Kind == TPropValue::pvString) {
    WideString ch = v.AsText();
    PasswordChar = ch.empty() ? 0 : ch[0];
    Invalidate();
    return true;
  }
  return TControl::SetProperty(name, v);
}

bool TEdit::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// Has to run before a form that names these classes is read. The lambdas capture nothing, so they
// convert to the plain function pointers of TComponentFactory. Each new control enters its owner's
// list, which then frees it, so a caller that passes an owner must not hold the returned pointer
// as its own.
void RegisterStandardControls() {
  RegisterComponentClass("TButton", [](TComponent* o) -> TComponent* { return new TButton(o); });
  RegisterComponentClass("TLabel", [](TComponent* o) -> TComponent* { return new TLabel(o); });
  RegisterComponentClass("TCheckBox", [](TComponent* o) -> TComponent* { return new TCheckBox(o); });
  RegisterComponentClass("TColorCheckBox", [](TComponent* o) -> TComponent* { return new TColorCheckBox(o); });
  RegisterComponentClass("TNonDlgLabel", [](TComponent* o) -> TComponent* { return new TNonDlgLabel(o); });
  RegisterComponentClass("TListBox", [](TComponent* o) -> TComponent* { return new TListBox(o); });
  RegisterComponentClass("TImage", [](TComponent* o) -> TComponent* { return new TImage(o); });
  RegisterComponentClass("TPanel", [](TComponent* o) -> TComponent* { return new TPanel(o); });
  RegisterComponentClass("TEdit", [](TComponent* o) -> TComponent* { return new TEdit(o); });
  RegisterMoreStandardControls();
  RegisterExtendedControls();
}
