// Number fields of the dialogs: TValEdit holds an integer value shown with a fixed number of
// decimal digits and a unit, reads the user's text back in the same forms and keeps the value
// within a range; TUpDownEdit adds the up-down button and keyboard steps. TScrollBar95 is the
// scroll bar with a page size.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/FormBase.h"
#include "platform/ui/ExtControls.h"

// How a TValEdit shows its value.
enum TValEditKind : int32_t {
  vkNumber = 0,
  vkUpperRoman = 1,
  vkLowerRoman = 2,
  vkUpperLetter = 3,
  vkLowerLetter = 4,
  vkSymbol = 9,      // footnote symbols: *, †, ‡, §, **, ...
  vkTwoDigits = 22,  // a number with at least two digits
};

class TValEdit : public TEdit, public TValidatingEdit {
 public:
  explicit TValEdit(TComponent* owner);
  const char* ClassName() const override { return "TValEdit"; }

  int32_t Max = 100, Min = 0;
  int32_t SepDigits() const { return sepDigits_; }
  void SetSepDigits(int32_t digits);
  const WideString& TailString() const { return tail_; }
  void SetTailString(const WideString& tail);
  // The current measurement unit's text (" cm", the inch sign, " pt", " pi", " mm").
  void SetUnitTail();
  int32_t Kind() const { return kind_; }
  void SetKind(int32_t kind);
  bool RangeCheck = true;

  int32_t Value() const { return value_; }
  // Ignored outside Min..Max (with the range check on) and when the text already reads as v.
  void SetValue(int32_t v);
  // Sets value only when the text is valid.
  bool GetValidValue(int32_t& value) const;
  // Lengths: the value is in hundredths of the measurement unit.
  int32_t GetLengthValue() const;
  void SetLengthValue(int32_t twips);
  bool Undefined() const { return undefined_; }
  // An undefined edit shows nothing (a selection of mixed values).
  void SetUndefined(bool undefined);
  bool Tracking() const { return tracking_; }

  TNotifyEvent OnValChange;
  // Tried before the number parser: true when it read the text into value.
  std::function<bool(const WideString& text, int32_t& value)> OnParseText;

  WideString FormatValue(int32_t value) const;
  // The text as a value; false when the text is not one.
  bool ParseText(const WideString& text, int32_t& value) const;
  bool IsValueValid() const;
  // Valid: true. Otherwise focuses the edit, reports the range (message 1347) or the format
  // (message 1346) and answers false.
  bool Validate();
  // The check of confirming dialogs: an undefined edit passes.
  bool CheckOnConfirm() override;

  void Loaded() override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  void Change() override;
  void Reformat();
  void SetTracking(bool on) { tracking_ = on; }

 private:
  bool ParseNumber(WideString s, int32_t& value) const;
  int32_t sepDigits_ = 2;
  WideString tail_, tailKey_;
  bool undefined_ = false, tracking_ = false;
  int32_t value_ = 0;
  int32_t kind_ = vkNumber;
};

// True when the text is the word "Auto" (message 688) in any case.
bool IsAutoText(const WideString& text);

class TUpDownEdit : public TValEdit {
 public:
  explicit TUpDownEdit(TComponent* owner);
  const char* ClassName() const override { return "TUpDownEdit"; }
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t increment) { increment_ = std::max<int32_t>(1, increment); }
  TNotifyEvent OnStep;
  TUpDown* Button() const { return button_; }
  // Moves to the next multiple of |delta| in its direction, within Min..Max.
  void Step(int32_t delta);
  void SetBounds(int left, int top, int width, int height) override;
  void Loaded() override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  // Page Up and Down step one whole unit, Up and Down the increment.
  void WndProc(TMessage& m) override;

 protected:
  void VisibleChanged() override;

 private:
  void PlaceButton();
  TUpDown* button_;
  int32_t increment_ = 10;
};

// The scroll bar (32-bit already) with a page size set in one call.
class TScrollBar95 : public TScrollBar {
 public:
  using TScrollBar::TScrollBar;
  const char* ClassName() const override { return "TScrollBar95"; }
  void SetPageSize(int32_t page) { SetPage(page); }
};
