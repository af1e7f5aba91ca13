/*
 * Creates the toolbars' combo boxes, refreshes them from the active document and turns what the
 * user types or picks into commands. InstallToolbarCombos hooks creation and refresh into the
 * command bars, so it has to run before a bar asks for a box. A list entry carries its value as
 * item data, which the commit, refresh and preview code reads back. Picking an entry or pressing
 * Enter leads to CommitToolbarCombo, which checks the text, runs the command and returns the focus
 * to the document. Text being typed is left alone by a refresh while the box has the keyboard.
 */
#include "shell/ToolbarCombos.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarCustomizing.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/DocFormBase.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "layout/Lines.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyData.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

// ZoomItemCount has the length of this table built into its numbers; change both together, or
// RefreshZoom finds a wrong count and refills the list at each refresh.
constexpr int32_t kZoomPercents[9] = {500, 250, 200, 150, 100, 75, 50, 25, 10};
// The smallest int32 marks an attribute without a single value, as in a mixed selection. Test for
// it before using a value as a number, a flag or a handle.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);
// The largest size a preview draws, in half-points.
constexpr int32_t kPreviewMaxSize = 72;

bool BrushOn() { return MouseToolMode() == 2; }

// The focus may sit on the box itself or on its inner edit control, which can be absent, so both
// are asked.
bool HasKeyboard(const TCommandBarComboBox& c) {
  return c.Focused() || (c.EditControl() && c.EditControl()->Focused());
}

void FocusDocument() {
  if (TDoc* d = ActiveDocument(); d && d->Form && d->Form->CanFocus()) d->Form->SetFocus();
}

// The keys a toolbar box keeps for itself: every key without Ctrl or Alt but the function keys
// (typing, Backspace, Delete, Tab, the arrows, Home, End), F4 and Alt with an arrow (its list),
// and with Ctrl the keys of editing text, which the document has too (select all, the clipboard,
// undo and redo, word moves and deletes); the box does nothing with those it has no use for.
bool BoxTakesKey(uint16_t vk, TShiftState shift) {
  const bool ctrl = shift & ssCtrl, alt = shift & ssAlt;
  // Tested ahead of the general Alt rule below, which would otherwise pass Alt+Up and Alt+Down on.
  if (vk == VK_F4 || (alt && !ctrl && (vk == VK_UP || vk == VK_DOWN))) return true;
  if (alt) return false;
  if (ctrl) {
    switch (vk) {
      case 'A':
      case 'C':
      case 'V':
      case 'X':
      case 'Y':
      case 'Z':
      case VK_INSERT:
      case VK_BACK:
      case VK_DELETE:
      case VK_LEFT:
      case VK_RIGHT:
      case VK_HOME:
      case VK_END:
        return true;
      default:
        return false;
    }
  }
  return vk < VK_F1 || vk > VK_F24;
}

WideString StyleName(const TStyle& s) { return s.DisplayName.empty() ? s.Name : s.DisplayName; }

// A decimal digit string into a saturated 64-bit value (false for none).
bool ReadDigits(const WideString& s, size_t& i, int64_t& out) {
  const size_t start = i;
  out = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    // Once the value reaches 2^40, further digits are consumed but not added. The result therefore
    // stays below 1.1e13, and multiplying it by 10 in ReadFontSizeText cannot overflow 64 bits.
    if (out < (int64_t{1} << 40)) out = out * 10 + (s[i] - u'0');
    ++i;
  }
  return i > start;
}

WideString Trimmed(const WideString& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == u' ' || text[a] == u'\t')) ++a;
  while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t')) --b;
  return text.substr(a, b - a);
}

void Warn(const TComboNumber& n, const char* low, const char* high) {
  if (n.Error == STheNumberMustBeBetween)
    ShowWarning(FormatMsg(STheNumberMustBeBetween, {std::string(low), std::string(high)}));
  else
    ShowWarning(Msg(STheSpecifiedNumberIsInvalid));
}

// ----- Filling the lists

void FillZoomItems(TCommandBarComboBox& c, uint8_t viewMode) {
  c.ClearItems();
  for (int32_t p : kZoomPercents) c.AddItem(FormatW(u"%d%%", {p}), p);
  // A percentage is stored as itself and a fit kind above the low 16 bits, so one integer holds
  // either: 150 means 150%, 0x20000 means kind 2. CommitZoom takes the two apart again.
  for (int32_t kind = 1; kind <= 4; ++kind) {
    // Mode 0 offers all four kinds, mode 1 just kind 2, other modes none. The captions rely on
    // four consecutive message ids starting at SPageWidth.
    if (viewMode == 0 || (viewMode == 1 && kind == 2))
      c.AddItem(MsgW(SPageWidth + kind - 1), static_cast<intptr_t>(kind) << 16);
  }
}

// Compares position by position, because an entry's data is its style index: a renamed or
// reordered style calls for a refill even when the count is unchanged.
bool StyleItemsDiffer(const TCommandBarComboBox& c, const TStyleList& styles) {
  if (c.Count() != styles.StyleCount()) return true;
  for (int32_t i = 0; i < styles.StyleCount(); ++i)
    if (c.Items()[static_cast<size_t>(i)] != StyleName(*styles.StyleAt(i))) return true;
  return false;
}

void FillStyleItems(TCommandBarComboBox& c, const TStyleList& styles) {
  c.ClearItems();
  for (int32_t i = 0; i < styles.StyleCount(); ++i) c.AddItem(StyleName(*styles.StyleAt(i)), i);
}

void FillOutlineItems(TCommandBarComboBox& c) {
  c.ClearItems();
  // Levels 1 to 9 are stored as 0 to 8, which leaves 9 for body text. RefreshOutline finds the
  // entry by this value.
  c.AddItem(MsgW(SBodyText), 9);
  for (int32_t level = 1; level <= 9; ++level) c.AddItem(FormatMsgW(SLevel, {level}), level - 1);
}

void FillFontItems(TCommandBarComboBox& c) {
  c.ClearItems();
  TStringList names;
  FillFontNameList(names);
  for (int i = 0; i < names.Count(); ++i) c.AddItem(names[i], names.GetObject(i));
}

void FillSizeItems(TCommandBarComboBox& c) {
  c.ClearItems();
  for (int32_t hp : GeneralOptions.FontSizes) c.AddItem(FontSizeText(hp), hp);
}

void AttachPreview(TCommandBarComboBox& c, int32_t width, int32_t height) {
  c.Preview = new TComboBoxHint(&c, &c, &DrawFontStylePreview, width, height);
}

// The sample a font preview shows: the selected text, else the name with its shortcut.
WideString FontSample(const WideString& name) {
  if (TDoc* d = ActiveDocument(); d && d->HasSelection() && d->Selection && d->Selection->Count() > 0) {
    const TTextRange& r = *d->Selection->Ranges(0);
    // The first range serves as the sample if it is not empty and lies within one paragraph; it is
    // cut to 64 characters. Nothing but spaces and tabs falls through to the name.
    if (r.Start.Pos.Par == r.End.Pos.Par && r.End.Pos.Offset > r.Start.Pos.Offset) {
      WideString text;
      const int32_t n = std::min(r.End.Pos.Offset - r.Start.Pos.Offset, 64);
      d->GetSpanText(TTextSpan{n, 0, r.Start.Pos.Par, r.Start.Pos.Offset}, tcPlain, text);
      if (!Trimmed(text).empty()) return text;
    }
  }
  // The shortcut is looked up by the command's parameter: the first argument 0 goes with a font
  // name in Text, the 1 in SizeSample with half-points in Number.
  TComplexParam param;
  param.Text = name;
  THotKeyCode key = 0;
  if (HotKeyManager().FindComplexCmdHotKeyByValue(0, param, key) >= 0) return CaptionWithHotKey(name, key);
  return name;
}

WideString SizeSample(int32_t halfPoints) {
  const WideString text = FontSizeText(halfPoints);
  TComplexParam param;
  param.Number = halfPoints;
  THotKeyCode key = 0;
  if (HotKeyManager().FindComplexCmdHotKeyByValue(1, param, key) >= 0) return CaptionWithHotKey(text, key);
  return text;
}

// The registry's entry of a name, without adding one for a name typed into the box.
TRegFont* RegisteredFont(const WideString& name) {
  TStringList& registry = FontRegistry();
  int index = -1;
  // Null for a name the registry lacks; DrawFontPreview then writes that name in the default face.
  return registry.Find(name, index) ? reinterpret_cast<TRegFont*>(registry.GetObject(index)) : nullptr;
}

// The preview window's width follows its text, within a limit.
void FitPreviewWidth(TComboBoxHint& hint, int32_t textWidth) {
  // This runs while the preview is being painted, so the bounds are touched only when the width
  // really changes.
  const int32_t want = std::clamp(textWidth + Scale(16), Scale(60), Scale(600));
  if (want != hint.Width()) hint.SetBounds(hint.Left(), hint.Top(), want, hint.Height());
}

// Lends a document's style list to the hidden preview document and takes it back on every path:
// an exception between the two must not leave the user's styles owned by a freed document.
class TStyleLoan {
 public:
  // During the loan the user's document holds the hidden document's former list, so code in
  // between must not look for the user's styles there.
  TStyleLoan(TDoc& owner, TDoc& borrower) : owner_(owner), borrower_(borrower) {
    std::swap(owner_.Styles, borrower_.Styles);
    if (borrower_.Styles) borrower_.Styles->OwnerDoc = &borrower_;
  }
  // Both lists change hands again, so both back pointers are set. This also runs while an
  // exception unwinds, and both documents must still exist.
  ~TStyleLoan() {
    std::swap(owner_.Styles, borrower_.Styles);
    if (owner_.Styles) owner_.Styles->OwnerDoc = &owner_;
    if (borrower_.Styles) borrower_.Styles->OwnerDoc = &borrower_;
  }
  // A copy would swap the lists once more when destroyed and undo the return.
  TStyleLoan(const TStyleLoan&) = delete;
  TStyleLoan& operator=(const TStyleLoan&) = delete;

 private:
  TDoc& owner_;
  TDoc& borrower_;
};

void DrawStylePreview(TComboBoxHint& hint, TCanvas& canvas, TDoc& doc, int32_t index) {
  const TRect area = hint.ClientRect();
  canvas.FillRectColor(area, static_cast<TColor>(GetPaletteColor(3)));
  const TStyle* style = doc.Styles ? doc.Styles->StyleAt(index) : nullptr;
  if (!style) return;
  // The caption is finished before the loan starts, while the list still belongs to the document.
  WideString text = StyleName(*style);
  if (style->Shortcut) text = CaptionWithHotKey(text, style->Shortcut);
  std::unique_ptr<TDoc> hidden(CreateDocWithoutWindow());
  // Declared after hidden and therefore destroyed before it: the styles are back with their owner
  // by the time the hidden document is freed.
  TStyleLoan loan(doc, *hidden);
  hidden->InsertString(text, TTextPos{0, 0}, 0);
  hidden->SelectAll();
  // The style is applied by its index, which fits the hidden document because it now holds the
  // same list.
  hidden->DoOperation2(okApplyStyle, index, 1);
  TPar* par = hidden->Par(0);
  // Wide enough for one line: the preview shows the first line, clipped at the window's edge.
  BreakIntoLines(*par, 0, std::max(1, area.Width()) * 15 * 4, nullptr);
  if (StylePreviewProbe()) StylePreviewProbe()(*hidden);
  TLine* line = par->LineCount() > 0 ? par->GetLine(0) : nullptr;
  if (!line) return;
  const int32_t height = line->GetPixelHeight();
  line->Draw(canvas, Scale(4), std::max(0, (area.Height() - height) / 2), 7);
}

void DrawFontPreview(TComboBoxHint& hint, TCanvas& canvas, TRegFont* font, const WideString& name) {
  const TColor back = static_cast<TColor>(GetPaletteColor(3));
  canvas.FillRectColor(hint.ClientRect(), back);
  TCharFormat cf = GetPreviewCharFormat();
  WideString text;
  if (!font || !(font->Installed || font->InCollection) || font->IsSymbol()) {
    // A face that cannot show its own name is shown by its name in the default face.
    cf = DefaultCharFormat;
    // In half-points, so the name appears at 12 points whatever size the selection has.
    cf.Size = 24;
    ApplyPreviewFont(canvas, cf, back);
    // Has to follow ApplyPreviewFont, which sets the text colour too and would replace this one.
    canvas.FontColor = static_cast<TColor>(ContrastToGivenBackground(0x808080, static_cast<int32_t>(back)));
    text = name;
  } else {
    // Only the face is exchanged; size, bold, italic, underline and colour still come from the
    // current format.
    cf.Font = FontHandle(font);
    ApplyPreviewFont(canvas, cf, back);
    text = hint.Sample.empty() ? FontSample(name) : hint.Sample;
  }
  const TPoint extent = canvas.TextExtent(text);
  // The window is resized before the text is placed, because the centring below uses its new
  // width.
  FitPreviewWidth(hint, extent.x);
  canvas.BkMode = bkTransparent;
  canvas.TextOut((hint.Width() - extent.x) / 2, (hint.Height() - extent.y) / 2, text);
}

void DrawSizePreview(TComboBoxHint& hint, TCanvas& canvas, int32_t halfPoints) {
  const TColor back = static_cast<TColor>(GetPaletteColor(3));
  canvas.FillRectColor(hint.ClientRect(), back);
  TCharFormat cf = GetPreviewCharFormat();
  // A large size is drawn at 72 half-points (36 points), while the text still gives the real
  // number.
  cf.Size = std::min(halfPoints, kPreviewMaxSize);
  ApplyPreviewFont(canvas, cf, back);
  const WideString text = SizeSample(halfPoints);
  const TPoint extent = canvas.TextExtent(text);
  FitPreviewWidth(hint, extent.x);
  canvas.BkMode = bkTransparent;
  canvas.TextOut(Scale(4), (hint.Height() - extent.y) / 2, text);
}

// ----- Refresh

void RefreshZoom(TCommandBarComboBox& c, TDoc* d) {
  const uint8_t mode = d ? d->ViewKind : 2;
  // The count tells which kind of view the list was filled for, since 13, 10 and 9 entries differ;
  // an unchanged view costs no refill. Without a document, mode 2 leaves just the percentages.
  if (c.Count() != ZoomItemCount(mode)) FillZoomItems(c, mode);
  if (!HasKeyboard(c)) c.SetText(d ? FormatW(u"%d%%", {d->Zoom}) : WideString());
}

void RefreshStyle(TCommandBarComboBox& c, TDoc* d) {
  if (d && d->Styles) {
    if (StyleItemsDiffer(c, *d->Styles)) {
      // The list is closed first, so that its entries are not exchanged while it is open.
      c.SetDroppedDown(false);
      FillStyleItems(c, *d->Styles);
    }
  } else if (c.Count() > 0) {
    c.SetDroppedDown(false);
    c.ClearItems();
  }
  // The entries above are brought up to date even while the user types; from here on it is the
  // text that would be overwritten.
  if (HasKeyboard(c)) return;
  WideString text;
  if (d && d->Styles && !GetSelectionState(8)) {
    TCharFormat cf;
    TParFormat pf;
    CommandFormats(kStyleCombo, cf, pf);
    if (const TStyle* s = d->Styles->StyleAt(pf.Get(TParFormat::Style))) text = StyleName(*s);
  }
  c.SetText(text);
}

void RefreshOutline(TCommandBarComboBox& c) {
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(kOutlineCombo, cf, pf);
  const int32_t level = pf.Get(TParFormat::OutlineLevel);
  // Looked up by value because positions are shifted: level value 0 stands at position 1, after
  // body text. Mixed levels select nothing.
  c.SetItemIndex(level == kUndef ? -1 : c.IndexOfData(level));
}

void RefreshFont(TCommandBarComboBox& c) {
  if (HasKeyboard(c)) return;
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(kFontCombo, cf, pf);
  // A selection with several fonts has no handle to look up, and the box is then left blank.
  const TRegFont* f = cf.Font == kUndef ? nullptr : FontOfHandle(cf.Font);
  c.SetText(f ? f->FaceName : WideString());
}

void RefreshSize(TCommandBarComboBox& c) {
  if (HasKeyboard(c)) return;
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(kSizeCombo, cf, pf);
  c.SetText(cf.Size == kUndef || cf.Size <= 0 ? WideString() : FontSizeText(cf.Size));
}

// ----- Commit

void CommitSize(const TCommandBarComboBox& c) {
  const WideString text = Trimmed(c.Text());
  // An empty box has three outcomes. With the brush on, kUndef is passed as the size; over mixed
  // sizes nothing happens; over a single size the empty text goes on to the reader and brings the
  // invalid-number warning.
  if (text.empty()) {
    if (BrushOn()) {
      int32_t none = kUndef;
      ExecuteCommandWithParam(kSizeCombo, &none);
      return;
    }
    TCharFormat cf;
    TParFormat pf;
    CommandFormats(kSizeCombo, cf, pf);
    if (cf.Size == kUndef) return;  // a mixed selection keeps its sizes
  }
  const TComboNumber n = ReadFontSizeText(text, LocaleDecimalSeparator());
  // The limits are shown in points and match the reader's range of 2 to 2000 half-points.
  if (n.Error) return Warn(n, "1", "1000");
  int32_t halfPoints = n.Value;
  ExecuteCommandWithParam(kSizeCombo, &halfPoints);
}

void CommitZoom(const TCommandBarComboBox& c) {
  const int i = c.ItemIndex();
  TZoomCommandParams p;
  // The selected entry counts only while the text still equals it; text typed over a picked entry
  // must be read as a number instead. For an entry with data 0x20000 the split gives Percent 0 and
  // Kind 2, for 150 it gives Percent 150 and Kind 0.
  if (i >= 0 && c.Items()[static_cast<size_t>(i)] == c.Text()) {
    const intptr_t data = c.ItemData(i);
    p.Percent = static_cast<int16_t>(data & 0xFFFF);
    p.Kind = static_cast<uint8_t>((data >> 16) & 0xFFFF);
  } else {
    const TComboNumber n = ReadZoomText(c.Text());
    if (n.Error) return Warn(n, "10", "500");
    p.Percent = static_cast<int16_t>(n.Value);
  }
  ExecuteCommandWithParam(kZoomCombo, &p);
}

void CommitFont(const TCommandBarComboBox& c) {
  const WideString name = Trimmed(c.Text());
  // The command takes the font by its handle; an unknown name asks before it is used.
  int32_t font = kUndef;
  // Clearing the box applies nothing unless the brush is on, when handle 0 is passed. For any
  // other text ValidateFontName supplies the handle, and a false from it ends the commit without a
  // command.
  if (name.empty()) {
    if (!BrushOn()) return;
    font = 0;
  } else if (!ValidateFontName(font, name)) {
    return;
  }
  ExecuteCommandWithParam(kFontCombo, &font);
}

}  // namespace

// ----- Numbers

TComboNumber ReadFontSizeText(const WideString& raw, char16_t separator) {
  // Works in tenths of a point to avoid floating point: "10.5" gives whole 10 and fraction 5, so
  // 105 tenths, and divided by 5 that is 21 half-points.
  const WideString text = Trimmed(raw);
  TComboNumber out;
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == u'-';
  if (negative) ++i;
  int64_t whole = 0, fraction = 0;
  const bool hasWhole = ReadDigits(text, i, whole);
  bool hasFraction = false;
  // Comma and point are both accepted besides the locale's own separator.
  if (i < text.size() && (text[i] == separator || text[i] == u',' || text[i] == u'.')) {
    ++i;
    const size_t start = i;
    int64_t digits = 0;
    // The digits are read to move i past them; their combined value is not used.
    hasFraction = ReadDigits(text, i, digits);
    // One decimal place counts; further digits are dropped.
    if (hasFraction) fraction = text[start] - u'0';
  }
  // Either side of the separator may be missing, so "12." reads as 12 and ".5" is a number, though
  // too small. Anything left over, as in "12pt", makes the text invalid.
  if ((!hasWhole && !hasFraction) || i != text.size()) {
    out.Error = STheSpecifiedNumberIsInvalid;
    return out;
  }
  int64_t tenths = whole * 10 + fraction;
  if (negative) tenths = -tenths;
  // Zero is reported as an invalid number, while a negative size passes on to the range error.
  if (tenths == 0) {
    out.Error = STheSpecifiedNumberIsInvalid;
    return out;
  }
  // Checked before the cast, since a long digit string could otherwise wrap around into the
  // permitted range.
  if (tenths > INT32_MAX || tenths < INT32_MIN) {
    out.Error = STheNumberMustBeBetween;
    return out;
  }
  const int32_t halfPoints = MulDiv(static_cast<int32_t>(tenths), 1, 5);
  if (halfPoints < 2 || halfPoints > 2000) {
    out.Error = STheNumberMustBeBetween;
    return out;
  }
  out.Value = halfPoints;
  return out;
}

// Spaces and percent signs are dropped wherever they stand, so "1 50 %" reads as 150. Fractions
// are refused: in "99.5" the digits end at the point and text is left over. Zero counts as
// invalid, -50 as out of range.
TComboNumber ReadZoomText(const WideString& raw) {
  WideString text;
  for (char16_t ch : raw)
    if (ch != u' ' && ch != u'%') text += ch;
  TComboNumber out;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  int64_t value = 0;
  if (!ReadDigits(text, i, value) || i != text.size() || value == 0) {
    out.Error = STheSpecifiedNumberIsInvalid;
    return out;
  }
  if (negative) value = -value;
  if (value < 10 || value > 500) {
    out.Error = STheNumberMustBeBetween;
    return out;
  }
  out.Value = static_cast<int32_t>(value);
  return out;
}

// 21 gives 10 with a remainder of 1 and becomes "10.5" where the separator is a point; 20 becomes
// "10". ReadFontSizeText turns the text back into the same value.
WideString FontSizeText(int32_t halfPoints) {
  WideString text = FormatW(u"%d", {halfPoints / 2});
  if (halfPoints % 2) {
    text += LocaleDecimalSeparator();
    text += u'5';
  }
  return text;
}

// Must agree with what FillZoomItems adds: 9 + 4 in mode 0, 9 + 1 in mode 1, 9 otherwise.
int32_t ZoomItemCount(uint8_t viewMode) { return viewMode == 0 ? 13 : viewMode == 1 ? 10 : 9; }

std::function<void(TDoc&)>& StylePreviewProbe() {
  // Allocated on first use and not freed, so its lifetime does not depend on the order in which
  // statics are destroyed.
  static auto* probe = new std::function<void(TDoc&)>();
  return *probe;
}

// ----- The combo box

TCommandBarComboBox::TCommandBarComboBox(TComponent* owner) : TAdvComboBox(owner) {
  SetHandler(CM_MOUSEENTER, [this](TMessage&) {
    if (MenuModeActive() || DroppedDown()) return;
    if (auto* bar = dynamic_cast<TCommandBar*>(Parent())) bar->StartHintTracking(this);
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    if (MenuModeActive()) return;
    if (auto* bar = dynamic_cast<TCommandBar*>(Parent())) bar->StopHintTracking();
  });
  // Keys go to the box that has the keyboard. Enter applies its value and Esc gives the keyboard
  // back to the document (an open list takes them first); the keys the box types, edits and
  // moves with stay in it. Only Ctrl and Alt keys a box has no use for (Ctrl+S, Alt with a menu's
  // letter) and the function keys go on to the main window's shortcuts: none of the document's
  // own keys reach the document meanwhile.
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    const uint16_t vk = static_cast<uint16_t>(m.WParam);
    const TShiftState shift = KeyDataShift(m.LParam);
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
      // While toolbars are customized, Enter and Esc belong to the box only if its list is open;
      // otherwise they fall through to the default handler.
      if (DroppedDown() || !Customizing) {
        m.Result = HandleKey(vk) ? 1 : 0;
        return;
      }
    } else if (vk == VK_UP || vk == VK_DOWN || (!Customizing && BoxTakesKey(vk, shift))) {
      return;  // left to the box's own key handling
    }
    DefaultHandler(m);
  });
}

void TCommandBarComboBox::DoDropDown() {
  if (auto* bar = dynamic_cast<TCommandBar*>(Parent())) {
    // The mouse-enter handler ignores a box whose list is open, but tracking that began earlier
    // has to be ended here.
    bar->StopHintTracking();
    // In an extension the box takes the keyboard before its list opens; the main window stays
    // active.
    if (bar->IsExtension && !HasKeyboard(*this)) SetFocus();
  }
  TAdvComboBox::DoDropDown();
}

// Plain Enter and Esc on a closed list are taken here; with Alt, an open list or customizing, the
// base class decides. The cast works because VK_RETURN and VK_ESCAPE equal the characters 13 and
// 27.
bool TCommandBarComboBox::HandleKey(uint16_t vk, bool alt) {
  if (!alt && !DroppedDown() && !Customizing && (vk == VK_RETURN || vk == VK_ESCAPE))
    return ToolbarComboKeyPress(*this, static_cast<char16_t>(vk));
  return TAdvComboBox::HandleKey(vk, alt);
}

TCommandBarComboBox* CreateToolbarCombo(TCommandBar& bar, int32_t id, int32_t listIndex, int32_t x, int32_t y,
                                        int32_t width, bool customizing) {
  const TToolbarMetrics& tm = ToolbarMetrics();
  auto* c = new TCommandBarComboBox(&bar);
  c->SetParent(&bar);
  c->Customizing = customizing;
  const TCommandBarLinks& links = CommandBarLinks();
  const WideString caption = links.Caption ? links.Caption(id, bar.TooltipMode == 0) : WideString();
  c->SetCaption(caption);
  c->Hint = caption;
  ApplyPanelColors(*c);
  c->SetStyle(customizing ? csDropDownList : id == kOutlineCombo ? csOwnerDrawFixed : csDropDown);
  // Read after the style is set, and kept as it is; the box is centred on the button extent
  // instead. With an extent of 26 and a height of 22 it moves down by 2.
  const int32_t height = c->Height();
  c->SetBounds(x + tm.Margin, y + (tm.ButtonExtent - height) / 2, width, height);
  c->ListIndex = listIndex;
  // Command() and the preview painter both learn from Tag which box they deal with.
  c->Tag = id;
  // While the toolbars are customized, entering a box of another toolbar picks that toolbar.
  if (bar.Customizable || bar.IsExtension) c->OnEnter = [](TObject* sender) { PickToolbarForCustomizing(sender); };
  if (customizing) {
    c->AddItem(links.Caption ? links.Caption(id, false) : WideString());
    c->SetItemIndex(0);
  } else {
    // The handler belongs to the box it captures, so the plain pointer is valid for as long as the
    // handler exists.
    c->OnSelect = [c](TObject*) { CommitToolbarCombo(*c); };
    // Previews are on when there is no toolbar manager to ask.
    const bool previews = !ToolbarManager() || ToolbarManager()->ActiveSettings().ShowPreviews;
    TDoc* d = ActiveDocument();
    switch (id) {
      case kZoomCombo: FillZoomItems(*c, d ? d->ViewKind : 2); break;
      case kStyleCombo:
        if (d && d->Styles) FillStyleItems(*c, *d->Styles);
        if (previews) AttachPreview(*c, Scale(200), Scale(30));
        break;
      case kOutlineCombo:
        FillOutlineItems(*c);
        c->OnDrawItem = [c](TObject*, TCanvas& canvas, int index, const TRect& rect, bool selected) {
          canvas.FillRectColor(rect, static_cast<TColor>(GetPaletteColor(selected ? 13 : 3)));
          canvas.BkMode = bkTransparent;
          // An index outside the list, such as -1 for no selection, leaves just the painted
          // background.
          if (index >= 0 && index < c->Count())
            canvas.TextOut(rect.left + Scale(2), rect.top, c->Items()[static_cast<size_t>(index)]);
        };
        break;
      case kFontCombo:
        FillFontItems(*c);
        if (previews) AttachPreview(*c, Scale(230), Scale(50));
        break;
      case kSizeCombo: {
        FillSizeItems(*c);
        const int32_t rows = std::min<int32_t>(tm.ButtonExtent, c->Count());
        const int32_t row = c->ItemHeight > 0 ? c->ItemHeight : Scale(16);
        if (previews) AttachPreview(*c, Scale(120), rows * row + 2 * InterfaceMetrics().FrameWidth);
        break;
      }
      default: break;
    }
  }
  c->Show();
  return c;
}

void UpdateToolbarCombo(TCommandBarComboBox& c) {
  // A box being customized shows its caption as its one entry, which a refresh would replace.
  if (c.Customizing) return;
  TDoc* d = ActiveDocument();
  switch (c.Command()) {
    case kZoomCombo: RefreshZoom(c, d); break;
    case kStyleCombo: RefreshStyle(c, d); break;
    case kOutlineCombo: RefreshOutline(c); break;
    case kFontCombo: RefreshFont(c); break;
    case kSizeCombo: RefreshSize(c); break;
    default: break;
  }
}

void CommitToolbarCombo(TCommandBarComboBox& c) {
  switch (c.Command()) {
    case kFontCombo: CommitFont(c); break;
    case kSizeCombo: CommitSize(c); break;
    case kZoomCombo: CommitZoom(c); break;
    case kStyleCombo: {
      // The style goes to the command by name rather than by index, so a typed name that is not in
      // the list gets there too.
      WideString name = c.Text();
      ExecuteCommandWithParam(kStyleCombo, &name);
      break;
    }
    case kOutlineCombo:
      // Without a selected entry there is no level to pass, and no command runs.
      if (c.ItemIndex() >= 0) {
        int32_t level = static_cast<int32_t>(c.ItemData(c.ItemIndex()));
        ExecuteCommandWithParam(kOutlineCombo, &level);
      }
      break;
    default: break;
  }
  // Reached after refused input as well, because the commit functions simply return. Once the box
  // has lost the keyboard, the requested refresh can replace the rejected text with the document's
  // value.
  FocusDocument();
  RequestUIUpdate();
}

bool ToolbarComboKeyPress(TCommandBarComboBox& c, char16_t key) {
  if (key == 13) {
    CommitToolbarCombo(c);
    return true;
  }
  // Esc runs no command. The typed text is replaced at the next refresh, when the box no longer
  // has the keyboard.
  if (key == 27) {
    FocusDocument();
    return true;
  }
  return false;
}

// ----- Previews

TCharFormat GetPreviewCharFormat() {
  // The result may hold kUndef for attributes that differ within the selection; ApplyPreviewFont
  // supplies the fallbacks.
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(kFontCombo, cf, pf);
  return cf;
}

void ApplyPreviewFont(TCanvas& canvas, const TCharFormat& f, TColor background) {
  TLogFont lf;
  const TRegFont* font = f.Font == kUndef ? nullptr : FontOfHandle(f.Font);
  lf.FaceName = font ? font->FaceName : canvas.Font.FaceName;
  // An unknown size falls back to 20 half-points, which is 10 points.
  const int32_t size = f.Size == kUndef || f.Size <= 0 ? 20 : std::min(f.Size, kPreviewMaxSize);
  // An inch has 144 half-points, so 24 of them at 96 pixels per inch give 16 pixels. The minus
  // sign asks for character height rather than cell height, as in a Win32 LOGFONT.
  lf.Height = -MulDiv(size, ScreenPixelsPerInch(), 144);
  // kUndef is not zero, so without the explicit test a mixed selection would show as bold; italic
  // and underline below need it for the same reason.
  lf.Weight = f.Bold != kUndef && f.Bold ? 700 : 400;
  lf.Italic = f.Italic != kUndef && f.Italic;
  lf.Underline = f.Underline != kUndef && f.Underline;
  canvas.Font = lf;
  const int32_t color = f.Color == kUndef || f.Color == kAutoColor ? GetPaletteColor(0) : f.Color;
  canvas.FontColor = static_cast<TColor>(ContrastToGivenBackground(color, static_cast<int32_t>(background)));
}

void DrawFontStylePreview(TComboBoxHint& hint, TCanvas& canvas) {
  // A pending refresh runs first, so that the list and the formats match the document before an
  // index is used.
  UpdateUIIfRequested();
  TComboBox* combo = hint.Combo();
  const int index = hint.ShownIndex();
  const int32_t id = static_cast<int32_t>(combo->Tag);
  const bool hovered = index >= 0 && index < combo->Count();
  if (id == kStyleCombo) {
    TDoc* d = ActiveDocument();
    if (hovered && d) DrawStylePreview(hint, canvas, *d, static_cast<int32_t>(combo->ItemData(index)));
  } else if (id == kFontCombo) {
    // With no entry under the pointer, the font box previews the typed name; the other boxes then
    // draw nothing.
    const WideString name = hovered ? combo->Items()[static_cast<size_t>(index)] : Trimmed(combo->Text());
    if (name.empty()) return;
    DrawFontPreview(hint, canvas, RegisteredFont(name), name);
  } else if (hovered) {
    DrawSizePreview(hint, canvas, static_cast<int32_t>(combo->ItemData(index)));
  }
}

// ----- Start-up

void InstallToolbarCombos() {
  FontStylePreviewPainter() = &DrawFontStylePreview;
  TCommandBarLinks& l = CommandBarLinks();
  l.CreateCombo = [](TCommandBar& bar, int32_t id, int32_t listIndex, int32_t x, int32_t y, int32_t width,
                     bool customizing) -> TControl* {
    return CreateToolbarCombo(bar, id, listIndex, x, y, width, customizing);
  };
  // Controls of another class are ignored, and so are calls that do not ask for the contents to be
  // refreshed.
  l.UpdateCombo = [](TControl* control, bool refreshContents) {
    if (auto* c = dynamic_cast<TCommandBarComboBox*>(control); c && refreshContents) UpdateToolbarCombo(*c);
  };
}

// Clears the three hooks that InstallToolbarCombos set, so none of them points here afterwards.
void UninstallToolbarCombos() {
  FontStylePreviewPainter() = nullptr;
  CommandBarLinks().CreateCombo = nullptr;
  CommandBarLinks().UpdateCombo = nullptr;
}
