// A small self-drawn pop-up list from which the user picks one string with the keyboard or the
// mouse: the quick way to a bookmark of the active document. Picking calls the caller back with
// the item's index and closes the list; a long list scrolls between two rows of buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Strings.h"

class TBitmap;

// The button actions: to the first row, a page up, a row up, a row down, a page down, to the
// last row; kNoBrowseButton when none is pressed.
enum : int32_t { kNoBrowseButton = 6 };

class TBrowseStrListForm : public TPopupStayOnTopForm {
 public:
  TBrowseStrListForm(const std::vector<WideString>& items, std::function<void(int32_t)> callback);
  ~TBrowseStrListForm() override;
  const char* ClassName() const override { return "TBrowseStrListForm"; }

  std::vector<WideString> Items;
  std::function<void(int32_t index)> OnSelect;
  int32_t ItemHeight = 0, VisibleRows = 0, TopIndex = 0, Selected = 0;
  TRect ListRect{};
  TRect Buttons[6] = {};
  int32_t PressedButton = kNoBrowseButton;
  bool MouseIsDown = false;
  int32_t RepeatCount = 0;
  // The buttons are shown: the list is longer than the rows.
  bool Scrolling = false;
  // The button glyphs in the text colour over the disabled ones in grey (a strip of six squares
  // each).
  std::unique_ptr<TBitmap> Glyphs;
  WideString Typed;

  // Selects an index (limited to the items), bringing it into view at the nearer edge.
  void SelectIndex(int32_t index);
  // Moves the top row by a button's action, keeping the selection.
  void ScrollBy(int32_t action);
  // Whether an action could move the list now.
  bool CanScroll(int32_t action) const;
  // The row under a point of the client area (-1 outside the list), the button under it
  // (kNoBrowseButton outside them).
  int32_t RowAt(TPoint p) const;
  int32_t ButtonAt(TPoint p) const;
  // Where the caret stands in the selected row: after the part of its text typed so far.
  TPoint CaretPlace();
  // Calls back with the selection and closes.
  void Choose();
  // Hides the list, remembering its top row and selection with their texts.
  void CloseList();
  // Input as the messages deliver it.
  void KeyDown(uint16_t key);
  void CharTyped(char16_t ch);
  void MouseDownAt(TPoint p);
  void MouseMoveAt(TPoint p);
  void MouseUpAt(TPoint p);
  void TimerTick();
  void Wheel(int32_t delta, bool ctrl);
  void Paint(TCanvas& c) override;

 private:
  void PlaceCaret();
  void InvalidateRow(int32_t index);
  bool closed_ = false;
  bool hasLastMove_ = false;
  TPoint lastMove_{};
};

// Shows the list over the main window's centre (at == nullptr) or at a screen point, kept on the
// work area; nothing for an empty list. A list already open is closed first.
void ShowBrowseStrList(const std::vector<WideString>& items, const TPoint* at, std::function<void(int32_t)> callback);
// The list while it is open, else nil.
TBrowseStrListForm* BrowseStrList();
// Whether a list is open.
bool BrowseStrListOpen();
// Frees the last list (shut-down and tests).
void FreeBrowseStrList();
// The beeps of letters that start no item, for tests.
int32_t& BrowseStrListBeeps();
