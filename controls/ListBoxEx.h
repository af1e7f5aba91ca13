// List boxes with the program's own scroll bar in place of a native one, so that lists follow
// the interface colours; TNonFlickListBox also erases only below its items, which paint their
// own background.
#pragma once

#include "controls/ScrollBarEx.h"
#include "platform/ui/Controls.h"

class TListBoxEx : public TListBox {
 public:
  explicit TListBoxEx(TComponent* owner);
  const char* ClassName() const override { return "TListBoxEx"; }
  TScrollBarEx& ScrollBar() { return *bar_; }
  // The bar along the bottom while the items are wider than the list (ScrollWidth).
  TScrollBarEx& HorizontalScrollBar() { return *across_; }
  // Fewer items fit than the list holds.
  bool HasHiddenItems() const;
  // Shows, places and sets the scroll bars for the list, or hides them (run after every paint).
  // A list of several columns scrolls sideways by columns with the bar along the bottom.
  void UpdateScrollBar();

 protected:
  void VisibleChanged() override;

 private:
  void UpdateColumnScrollBar();
  TScrollBarEx* bar_;
  TScrollBarEx* across_;
};
// Makes the form reader able to create a TListBoxEx by its class name.
void RegisterListBoxEx();

class TNonFlickListBox : public TListBoxEx {
 public:
  explicit TNonFlickListBox(TComponent* owner) : TListBoxEx(owner) {}
  const char* ClassName() const override { return "TNonFlickListBox"; }
  // 0x80000000: the system window colour; 0xFF000000: entry 3 of the current colour palette;
  // anything else a colour.
  uint32_t BackgroundColor = 0x80000000;
  uint32_t EffectiveBackground() const;

 protected:
  void EraseBackground(TCanvas& c, int itemsBottom) override;
};
