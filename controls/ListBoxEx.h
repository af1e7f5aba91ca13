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
  // Fewer items fit than the list holds.
  bool HasHiddenItems() const;
  // Shows, places and sets the scroll bar for the list, or hides it (run after every paint).
  void UpdateScrollBar();

 protected:
  void VisibleChanged() override;

 private:
  TScrollBarEx* bar_;
};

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
