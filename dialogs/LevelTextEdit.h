// The one-line editor of a list level's number text: literal characters mixed with placeholders
// (the units 0..8 for the numbers of levels 1..9), each placeholder shown as its sample number on
// its level's colour and edited as one indivisible item.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"

// The background of a placeholder of a level (0..8); the level-number box uses it too.
TColor LevelPlaceholderColor(int32_t level);

class TLevelTextEdit : public TControl {
 public:
  explicit TLevelTextEdit(TComponent* owner);
  const char* ClassName() const override { return "TLevelTextEdit"; }
  bool WantsChars() const override { return true; }
  static constexpr int32_t kMaxItems = 255;

  // One item per code unit; the caret goes to the start.
  void SetText(const WideString& text);
  WideString Text() const { return WideString(items_.begin(), items_.end()); }
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  int32_t FirstVisible() const { return first_; }
  int32_t CaretPos() const { return caret_; }
  // Moves the caret (kept within the items) and scrolls it into view.
  void SetCaretPos(int32_t pos);
  // Measures every item, then takes the first visible item, moved so that it is an item (or 0),
  // not after the caret, and the caret is not past the last visible item; repaints and places the
  // caret.
  void Recalc(int32_t firstVisible);
  // How many items from the first visible one fit within the client width less 6 (at least one
  // when there are any).
  int32_t VisibleCount() const;
  // The caret's left edge in client pixels.
  int32_t CaretX() const;
  int32_t ItemWidth(int32_t index) const { return widths_[static_cast<size_t>(index)]; }

  // The display text and background of a placeholder unit (0..8); unset: the level's number on
  // its level colour.
  std::function<void(char16_t unit, WideString& text, TColor& color)> OnPlaceholder;
  // After every edit of the items (never after a caret move).
  TNotifyEvent OnChange;

  void Paint(TCanvas& c) override;

 private:
  void PlaceholderLook(char16_t unit, WideString& text, TColor& color) const;
  void Edited();
  void Insert(char16_t unit);
  void Paste();
  void Beep();
  void PlaceCaret();
  std::vector<char16_t> items_;
  std::vector<int32_t> widths_;
  int32_t first_ = 0;
  int32_t caret_ = 0;
};
