/*
 * Edit fields for a 32-bit whole number shown as a decimal with a unit tail, a Roman numeral,
 * letters or note symbols. FormatValue and ParseText convert between value_ and the text; typing
 * passes through Change, which keeps the last acceptable number in value_, while SetValue goes the
 * other way through Reformat. The tracking_ flag is switched off while code sets the text, so that
 * it is not taken for typing, and undefined_ marks a field left blank on purpose. The up-down
 * variant adds a sibling button and keys that step the value.
 */
#include "controls/ValEdit.h"

#include <algorithm>
#include <cstdlib>

#include "document/FieldCodes.h"
#include "document/Lists.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"

namespace {

constexpr char16_t kNoteSymbols[] = u"*\u2020\u2021\u00A7";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A whole 32-bit number: optional spaces, an optional sign and digits, nothing else.
bool ReadInt32(WideStringView s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - u'0');
    // Stops before v can overflow, yet lets 2147483648 through, which is valid with a minus sign;
    // the check after the loop refuses it without one.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// One character repeated: its index in set (from 1) and the count; false otherwise.
bool RepeatedChar(const WideString& s, WideStringView set, int64_t& index, int64_t& count) {
  if (s.empty()) return false;
  size_t at = set.find(s[0]);
  if (at == WideStringView::npos) return false;
  for (char16_t c : s)
    if (c != s[0]) return false;
  index = static_cast<int64_t>(at) + 1;
  count = static_cast<int64_t>(s.size());
  return true;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// ---- TValEdit

TValEdit::TValEdit(TComponent* owner) : TEdit(owner) { SetBounds(Left(), Top(), 70, Height()); }

void TValEdit::SetSepDigits(int32_t digits) {
  // The upper limit also keeps the power of ten in TUpDownEdit::WndProc within 32 bits.
  sepDigits_ = std::clamp<int32_t>(digits, 0, 9);
  Reformat();
}

void TValEdit::SetTailString(const WideString& tail) {
  // The tail is shown with its spaces but searched for without them, so a tail of \" cm\" is
  // recognised in both \"12 cm\" and \"12cm\".
  tail_ = tail;
  size_t b = tail.find_first_not_of(u' ');
  size_t e = tail.find_last_not_of(u' ');
  tailKey_ = b == WideString::npos ? WideString() : tail.substr(b, e - b + 1);
  Reformat();
}

// Relies on the unit names being consecutive messages from 918, in the order of the measurement
// units.
void TValEdit::SetUnitTail() { SetTailString(MsgW(918 + static_cast<int>(CurrentMeasurementUnit()))); }

void TValEdit::SetKind(int32_t kind) {
  kind_ = kind;
  Reformat();
}

// The value is a whole count of the smallest decimal place: with two digits 150 is shown as 1.5.
// The tail is added to plain numbers, not to the list styles.
WideString TValEdit::FormatValue(int32_t value) const {
  switch (kind_) {
    case vkSymbol:
      return FormatNumberByStyle(value, 9);
    case vkUpperRoman:
    case vkLowerRoman:
    case vkUpperLetter:
    case vkLowerLetter:
    case vkTwoDigits:
      return FormatListNumber(nullptr, nullptr, value, kind_);
    default:
      break;
  }
  // Widened first, because the lowest 32-bit value has no positive 32-bit counterpart.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  WideString digits = Utf8ToWide(std::to_string(magnitude));
  // Zeros in front guarantee a digit before the separator: with two digits 5 becomes 005 and then
  // 0.05. Trailing zeros are removed only as far as the separator, so 1000 becomes 10.00 and then
  // 10.
  if (sepDigits_ > 0) {
    while (digits.size() <= static_cast<size_t>(sepDigits_)) digits.insert(digits.begin(), u'0');
    digits.insert(digits.size() - sepDigits_, 1, LocaleDecimalSeparator());
    while (digits.back() == u'0') digits.pop_back();
    if (digits.back() == LocaleDecimalSeparator()) digits.pop_back();
  }
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits + tail_;
}

bool TValEdit::ParseNumber(WideString s, int32_t& value) const {
  if (!tailKey_.empty())
    if (size_t at = s.find(tailKey_); at != WideString::npos) s.erase(at, tailKey_.size());
  while (!s.empty() && s.back() == u' ') s.pop_back();
  // The handler gets the text without its tail and has the first say; if it declines, the normal
  // reading follows.
  if (OnParseText) {
    int32_t v = 0;
    if (OnParseText(s, v)) return value = v, true;
  }
  // Without this test a lone minus sign would be padded with zeros below and read as 0.
  if (std::none_of(s.begin(), s.end(), IsDigit)) return false;
  // Removes the separator so that the digits form the stored whole number. With two digits 12
  // becomes 1200, 1.5 becomes 150 and 1.239 becomes 123. The locale's separator is looked for
  // first, then a comma, then a point.
  if (sepDigits_ >= 1) {
    size_t sep = s.find(LocaleDecimalSeparator());
    if (sep == WideString::npos) sep = s.find(u',');
    if (sep == WideString::npos) sep = s.find(u'.');
    if (sep == WideString::npos) {
      s.append(sepDigits_, u'0');
    } else {
      if (sep == 0 || (sep == 1 && s[0] == u'-')) s.insert(sep++, 1, u'0');
      WideString fraction = s.substr(sep + 1);
      fraction.resize(sepDigits_, u'0');  // cut, not rounded
      s = s.substr(0, sep) + fraction;
    }
  }
  return ReadInt32(s, value);
}

// Leaves value untouched when it returns false. Kinds without a case of their own, two-digit
// numbers among them, are read as plain numbers.
bool TValEdit::ParseText(const WideString& text, int32_t& value) const {
  int64_t index = 0, count = 0;
  switch (kind_) {
    case vkSymbol:
      if (!RepeatedChar(text, kNoteSymbols, index, count)) return false;
      // Four symbols make one round, so two daggers give (2 - 1) * 4 + 2 = 6. The sum is made in
      // 64 bits, so a very long text is refused instead of wrapping.
      if (!FitsInt32((count - 1) * 4 + index)) return false;
      return value = static_cast<int32_t>((count - 1) * 4 + index), true;
    case vkUpperRoman:
    case vkLowerRoman: {
      // 0 is the fallback for text that is no Roman numeral, so it counts as a failure.
      // Upper-casing first accepts either case for both Roman kinds.
      int32_t v = RomanToInt(WideToUtf8(UpperCaseW(text)), 0);
      if (v == 0) return false;
      return value = v, true;
    }
    case vkUpperLetter:
    case vkLowerLetter:
      // Letters repeat after Z: BB is 2 + 26 = 28, while AB and Aa are refused. Either case is
      // accepted for both kinds.
      if (!RepeatedChar(text, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", index, count) &&
          !RepeatedChar(text, u"abcdefghijklmnopqrstuvwxyz", index, count))
        return false;
      if (!FitsInt32(index + (count - 1) * 26)) return false;
      return value = static_cast<int32_t>(index + (count - 1) * 26), true;
    default:
      return ParseNumber(text, value);
  }
}

// Judges the text, not value_, which may still hold an earlier number.
bool TValEdit::IsValueValid() const {
  int32_t v;
  if (!ParseText(Text(), v)) return false;
  return !RangeCheck || (v >= Min && v <= Max);
}

bool TValEdit::GetValidValue(int32_t& value) const {
  if (!IsValueValid()) return false;
  return ParseText(Text(), value);
}

bool TValEdit::Validate() {
  if (IsValueValid()) return true;
  FocusControlOnPage(this);
  int32_t v;
  // Reads the text again to choose the message: a number that can be read here must be out of
  // range.
  if (ParseText(Text(), v))
    ShowWarning(FormatMsg(STheNumberMustBeBetween, {WideToUtf8(FormatValue(Min)), WideToUtf8(FormatValue(Max))}));
  else
    ShowWarning(Msg(STheSpecifiedNumberIsInvalid));
  return false;
}

bool TValEdit::CheckOnConfirm() { return undefined_ || Validate(); }

int32_t TValEdit::GetLengthValue() const { return Units100ToTwips(value_); }

void TValEdit::SetLengthValue(int32_t twips) { SetValue(TwipsToUnits100(twips)); }

void TValEdit::SetValue(int32_t v) {
  // An out-of-range value is dropped without an event, and the old one stays.
  if (RangeCheck && (v < Min || v > Max)) return;
  int32_t shown;
  // If the text already reads as v it is left as typed, so 1.50 is not rewritten as 1.5, and no
  // event is raised.
  if (!undefined_ && ParseText(Text(), shown) && shown == v) return;
  value_ = v;
  undefined_ = false;
  // The change this makes is this call's own: one OnValChange below.
  bool keep = tracking_;
  tracking_ = false;
  Reformat();
  tracking_ = keep;
  if (OnValChange) OnValChange(this);
}

// value_ survives, so ending the undefined state shows the earlier number again. Tracking is off
// because Change would otherwise clear undefined_ as soon as the text is emptied.
void TValEdit::SetUndefined(bool undefined) {
  undefined_ = undefined;
  bool keep = tracking_;
  tracking_ = false;
  if (undefined)
    SetText(WideString());
  else
    Reformat();
  tracking_ = keep;
}

void TValEdit::Reformat() {
  if (Reading || undefined_) return;
  SetText(FormatValue(value_));
}

// While the text is unreadable or out of range value_ keeps the last good number, but OnValChange
// is still raised, so handlers should check IsValueValid.
void TValEdit::Change() {
  if (tracking_) {
    undefined_ = false;
    int32_t v;
    if (ParseText(Text(), v) && (!RangeCheck || (v >= Min && v <= Max))) value_ = v;
    if (OnValChange) OnValChange(this);
  }
  TEdit::Change();
}

void TValEdit::Loaded() {
  TEdit::Loaded();
  tracking_ = !undefined_;
  Reformat();
  tracking_ = true;
}

// Value and Kind are stored without a range check or reformatting, so they may arrive in any
// order; Loaded makes the text once at the end.
bool TValEdit::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvInt) {
    int32_t n = static_cast<int32_t>(std::clamp<int64_t>(v.Int, INT32_MIN, INT32_MAX));
    if (name == "Max") return Max = n, true;
    if (name == "Min") return Min = n, true;
    if (name == "SepDigits") return SetSepDigits(n), true;
    if (name == "Value") return value_ = n, true;
    if (name == "Kind") return kind_ = n, true;
  }
  if (name == "TailString" && v.Kind == TPropValue::pvString) return SetTailString(v.AsText()), true;
  if (name == "RangeCheck" && v.Kind == TPropValue::pvBool) return RangeCheck = v.Int != 0, true;
  return TEdit::SetProperty(name, v);
}

bool TValEdit::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnValChange") return OnValChange = std::move(handler), true;
  return TEdit::SetEvent(name, std::move(handler));
}

bool IsAutoText(const WideString& text) { return UpperCaseW(text) == UpperCaseW(MsgW(SAuto)); }

// ---- TUpDownEdit

TUpDownEdit::TUpDownEdit(TComponent* owner) : TValEdit(owner) {
  button_ = new TUpDown(this);
  button_->OnArrow = [this](TObject*, bool up) { Step(up ? increment_ : -increment_); };
  SetHandler(WM_ENABLE, [this](TMessage&) { button_->SetEnabled(Enabled()); });
  PlaceButton();
}

// Moves from a multiple of the step: from 17 a step of 5 gives 17 - 2 + 5 = 20. A step of 0 counts
// as 1, which also avoids a division by zero. The result is held between Min and Max even without
// RangeCheck, and OnStep follows even if the value did not change.
void TUpDownEdit::Step(int32_t delta) {
  int64_t d = delta == 0 ? 1 : delta;
  int64_t magnitude = d < 0 ? -d : d;
  int64_t v = Value();
  int64_t next = std::clamp<int64_t>(v - v % magnitude + d, Min, std::max(Min, Max));
  bool plus = !Text().empty() && Text()[0] == u'+';
  SetTracking(false);
  SetValue(static_cast<int32_t>(next));
  if (plus && (Text().empty() || Text()[0] != u'+')) SetText(u"+" + Text());
  SetTracking(true);
  if (OnStep) OnStep(this);
}

void TUpDownEdit::WndProc(TMessage& m) {
  if (m.Msg == WM_KEYDOWN || m.Msg == CM_DIALOGKEY) {
    // One whole unit as shown: with two decimal digits Page Up adds 100, so 1.5 goes to 2.
    int32_t unit = 1;
    for (int i = 0; i < SepDigits(); ++i) unit *= 10;
    int32_t delta = m.WParam == VK_PRIOR  ? unit
                    : m.WParam == VK_NEXT ? -unit
                    : m.WParam == VK_UP   ? increment_
                    : m.WParam == VK_DOWN ? -increment_
                                          : 0;
    if (delta != 0) {
      // The dialog does not see these keys; they come back as key-down messages.
      if (m.Msg == WM_KEYDOWN) Step(delta);
      return;
    }
  }
  TValEdit::WndProc(m);
}

// The button is a sibling in the same parent, one pixel to the right, so it does not follow the
// edit by itself: position, visibility and enabled state are copied here. The edit has no parent
// at construction, hence the repeated check.
void TUpDownEdit::PlaceButton() {
  if (!button_) return;
  if (Parent() && button_->Parent() != Parent()) button_->SetParent(Parent());
  button_->SetBounds(Left() + Width() + 1, Top(), button_->Width(), Height());
  button_->SetVisible(Visible());
  button_->SetEnabled(Enabled());
}

void TUpDownEdit::SetBounds(int left, int top, int width, int height) {
  TValEdit::SetBounds(left, top, width, height);
  PlaceButton();
}

void TUpDownEdit::VisibleChanged() {
  TValEdit::VisibleChanged();
  if (button_) button_->SetVisible(Visible());
}

void TUpDownEdit::Loaded() {
  TValEdit::Loaded();
  PlaceButton();
}

bool TUpDownEdit::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Increment" && v.Kind == TPropValue::pvInt)
    return SetIncrement(static_cast<int32_t>(std::clamp<int64_t>(v.Int, 1, INT32_MAX))), true;
  return TValEdit::SetProperty(name, v);
}

bool TUpDownEdit::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnStep") return OnStep = std::move(handler), true;
  return TValEdit::SetEvent(name, std::move(handler));
}
