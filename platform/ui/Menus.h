// Menus: trees of menu items with command ids, a main menu shown as a bar at the top of a form,
// and pop-up menus. Open menus are pop-up windows of ours, drawn in the light theme; while a
// menu is open it takes the mouse (capture) and the keyboard until an item is chosen or the menu
// is dismissed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Controls.h"

class TMenu;
class TMenuItem;
class TForm;

// Images of menu items, by index; every image has the list's size.
class TImageList : public TObject {
 public:
  TImageList(int width, int height) : Width(width), Height(height) {}
  int Width, Height;
  int Count() const { return static_cast<int>(images_.size()); }
  int Add(std::unique_ptr<TBitmap> image);
  TBitmap* Get(int index) const;
  void Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const;

 private:
  std::vector<std::unique_ptr<TBitmap>> images_;
};

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };

// Owner drawing: the measure event may change the proposed size; the draw event paints the whole
// item rectangle.
using TMenuMeasureEvent = std::function<void(TMenuItem* item, TCanvas& canvas, int& width, int& height)>;
using TMenuDrawEvent = std::function<void(TMenuItem* item, TCanvas& canvas, const TRect& rect, bool selected)>;

class TMenuItem : public TComponent {
 public:
  TMenuItem();
  ~TMenuItem() override;
  const char* ClassName() const override { return "TMenuItem"; }

  // "-" is a separator; "&" marks the accelerator ("&&" a plain "&").
  WideString Caption;
  // The command id is the item's tag.
  int Command() const { return static_cast<int>(Tag); }
  void SetCommand(int id) { Tag = id; }
  bool Checked = false;
  bool RadioItem = false;
  bool Enabled = true;
  bool Visible = true;
  bool Default = false;  // drawn bold
  TMenuBreak Break = mbNone;
  int ImageIndex = -1;
  WideString ShortCutText;  // shown right-aligned
  WideString Hint;
  TNotifyEvent OnClick;
  TMenuMeasureEvent OnMeasureItem;
  TMenuDrawEvent OnDrawItem;

  bool IsLine() const { return Caption == u"-"; }
  // Runs the click event (the item's, else its menu's OnItemClick).
  void Click();

  // Sub-items. The item owns them.
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_[index].get(); }
  TMenuItem* Parent() const { return parent_; }
  TMenu* ParentMenu() const;
  TMenuItem* Add(std::unique_ptr<TMenuItem> item);
  TMenuItem* Add(const WideString& caption, int command = 0);  // a new item appended
  TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
  std::unique_ptr<TMenuItem> Extract(int index);
  void Delete(int index);
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  // A deep copy: caption, command, flags, image, shortcut, events and sub-items.
  std::unique_ptr<TMenuItem> Copy() const;

 private:
  friend class TMenu;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item only
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  const char* ClassName() const override { return "TMenu"; }
  // The invisible root item whose sub-items are the menu's items.
  TMenuItem* Items() const { return root_.get(); }
  TImageList* Images = nullptr;
  // Every item is measured and drawn through its owner-draw events when it has them.
  bool OwnerDraw = false;
  // Before a level opens (parent is the root for the first level of a pop-up menu): the command
  // layer brings states and captions up to date here.
  std::function<void(TMenu* menu, TMenuItem* parent)> OnInitPopup;
  // Items without a click event of their own report here.
  std::function<void(TMenuItem* item)> OnItemClick;
  virtual bool IsMainMenu() const { return false; }

 private:
  std::unique_ptr<TMenuItem> root_;
};

// A menu shown as a bar across the top of a form.
class TMenuBar;
class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* owner);
  const char* ClassName() const override { return "TMainMenu"; }
  bool IsMainMenu() const override { return true; }
  // Places the bar at the top of the form (height BarHeight) and keeps it the form's width.
  void AttachTo(TForm* form);
  TMenuBar* Bar() const { return bar_; }
  static constexpr int BarHeight = 20;
  // Opens the drop-down of a top-level item as a click on the bar would; returns the command
  // chosen (0 when none).
  int OpenItem(int index, bool selectFirst = false);
  // Keyboard entry to the bar, for the form's key handling: F10 opens the first item, Alt with an
  // item's accelerator letter opens that item; the first sub-item is selected. False when the key
  // is not the menu's.
  bool KeyboardOpen(uint16_t vk, char16_t accel);
  // Repaints the bar after items changed.
  void Changed();

 private:
  TMenuBar* bar_ = nullptr;
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner);
  const char* ClassName() const override { return "TPopupMenu"; }
  TNotifyEvent OnPopup;
  // Shows the menu with its top left corner at the screen point (moved to stay on the work area
  // and off the exclusion rectangle), tracks it until it closes, runs the chosen item's click
  // and returns its command id (0 when dismissed).
  int Popup(int x, int y, const TRect* exclude = nullptr);
};

class TMenuBar : public TControl {
 public:
  TMenuBar(TComponent* owner, TMainMenu* menu);
  const char* ClassName() const override { return "TMenuBar"; }
  void Paint(TCanvas& c) override;
  // The bar item under a point in the bar's coordinates; -1 when none.
  int ItemAt(int x, int y);
  TRect ItemRect(int index);
  int HotIndex = -1;
  TMainMenu* Menu() const { return menu_; }

 private:
  TMainMenu* menu_;
};

// The menu being tracked at the moment, if any (one at a time).
bool MenuIsOpen();
// Closes an open menu as Escape on every level would.
void CancelOpenMenu();
// The pop-up windows of the open menu, outermost first (for tests and the hosts).
std::vector<TWindow*> OpenMenuWindows();
