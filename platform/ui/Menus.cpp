/*
 * Keeps a tree of menu items, lays it out as drop-down windows and runs a nested message loop
 * while a menu is open. A pop-up menu or a bar item goes through RunAndClick, whose tracker opens
 * the first level, takes focus and capture, and turns mouse and key messages into selections until
 * an item is chosen or the menu is dismissed. The chosen item is clicked only after the tracker is
 * gone and the old focus is back. A static pointer to the running tracker keeps menus to one at a
 * time and lets outside code cancel or list it.
 */
#include "platform/ui/Menus.h"

#include <algorithm>

#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Standard height of a text item; an item's OnMeasureItem handler runs after it is set.
constexpr int kItemHeight = 22;
constexpr int kLineHeight = 9;
constexpr int kGutter = 28;      // check marks and images
constexpr int kArrowWidth = 20;  // the sub-menu arrow
constexpr int kShortcutGap = 24;
constexpr uint32_t kMenuBack = 0xF9F9F9;
constexpr uint32_t kMenuHot = 0xF7E4CC;
constexpr uint32_t kMenuFrame = 0xA0A0A0;

// Disabled items count as selectable: they can be highlighted by mouse and keyboard, and Choose is
// what refuses them.
bool Selectable(const TMenuItem* it) { return it->Visible && !it->IsLine(); }

}  // namespace

// ---- TImageList

int TImageList::Add(std::unique_ptr<TBitmap> image) {
  images_.push_back(std::move(image));
  return Count() - 1;
}

// An index outside the list gives nullptr, which callers use as the test for "no image".
TBitmap* TImageList::Get(int index) const { return index >= 0 && index < Count() ? images_[index].get() : nullptr; }

// The image is drawn first and then read back from the canvas, so the washing out works on the
// pixels as they came out, background included.
void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
  TBitmap* b = Get(index);
  if (!b) return;
  canvas.Draw(x, y, *b);
  if (!enabled) {
    // Disabled images are washed out towards the menu colour.
    for (int yy = 0; yy < b->Height(); ++yy)
      for (int xx = 0; xx < b->Width(); ++xx) {
        TColor c = canvas.GetPixel(x + xx, y + yy);
        // One third of the pixel and two thirds of the menu colour, per channel: black gives (0 +
        // 2 * 249) / 3 = 166, while a pixel already in the menu colour stays 249.
        auto mix = [](uint32_t a, uint32_t b2) { return (a + 2 * b2) / 3; };
        TColor m = mix(c & 0xFF, kMenuBack & 0xFF) | (mix((c >> 8) & 0xFF, (kMenuBack >> 8) & 0xFF) << 8) |
                   (mix((c >> 16) & 0xFF, (kMenuBack >> 16) & 0xFF) << 16);
        canvas.SetPixel(x + xx, y + yy, m);
      }
  }
}

// ---- TMenuItem

TMenuItem::TMenuItem() : TComponent(nullptr) {}
TMenuItem::~TMenuItem() = default;

// Only a menu's root item has menu_ set, so the walk must reach the top; an item that is in no
// menu gives nullptr.
TMenu* TMenuItem::ParentMenu() const {
  const TMenuItem* it = this;
  while (it->parent_) it = it->parent_;
  return it->menu_;
}

// The item's own handler takes precedence; the menu's shared OnItemClick runs only when the item
// has none. Enabled is not looked at here.
void TMenuItem::Click() {
  if (OnClick) {
    OnClick(this);
    return;
  }
  if (TMenu* m = ParentMenu())
    if (m->OnItemClick) m->OnItemClick(this);
}

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) { return Insert(Count(), std::move(item)); }

TMenuItem* TMenuItem::Add(const WideString& caption, int command) {
  auto it = std::make_unique<TMenuItem>();
  it->Caption = caption;
  it->SetCommand(command);
  return Add(std::move(it));
}

// The index is clamped, so with three items 10 appends and -1 inserts at the front. The raw
// pointer is taken before the move because item is empty afterwards; the list owns the item from
// then on.
TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  index = std::clamp(index, 0, Count());
  item->parent_ = this;
  TMenuItem* raw = item.get();
  items_.insert(items_.begin() + index, std::move(item));
  return raw;
}

// A bad index throws std::out_of_range before anything changes. The item is moved out before its
// slot is erased, or the erase would destroy it; clearing parent_ cuts its way back to the menu.
std::unique_ptr<TMenuItem> TMenuItem::Extract(int index) {
  std::unique_ptr<TMenuItem> it = std::move(items_.at(index));
  items_.erase(items_.begin() + index);
  it->parent_ = nullptr;
  return it;
}

// Dropping the returned pointer destroys the item together with its sub-items.
void TMenuItem::Delete(int index) { Extract(index); }
void TMenuItem::Clear() { items_.clear(); }

// Compares by identity and looks at direct sub-items only; -1 when the item is not among them.
int TMenuItem::IndexOf(const TMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == item) return i;
  return -1;
}

// Deep copy, with no parent until it is inserted somewhere. The handlers are copied too, and Click
// passes them the copy, not the item it came from.
std::unique_ptr<TMenuItem> TMenuItem::Copy() const {
  auto c = std::make_unique<TMenuItem>();
  c->Caption = Caption;
  c->Tag = Tag;
  c->Checked = Checked;
  c->RadioItem = RadioItem;
  c->Enabled = Enabled;
  c->Visible = Visible;
  c->Default = Default;
  c->Break = Break;
  c->ImageIndex = ImageIndex;
  c->ShortCutText = ShortCutText;
  c->Hint = Hint;
  c->OnClick = OnClick;
  c->OnMeasureItem = OnMeasureItem;
  c->OnDrawItem = OnDrawItem;
  for (const auto& sub : items_) c->Add(sub->Copy());
  return c;
}

// ---- TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), root_(std::make_unique<TMenuItem>()) { root_->menu_ = this; }
TMenu::~TMenu() = default;

// ---- Measuring and drawing items

namespace {

// A visible item and its place in the menu window's client area. Hidden items get no box, so a box
// index is not an index into the parent's items.
struct TItemBox {
  TMenuItem* Item;
  TRect Rect;
};

// The font is set first because the text widths depend on it. A caption of 60 with a shortcut text
// of 40 gives 28 + 60 + 20 + 24 + 40 = 172.
void MeasureItem(TMenuItem* it, TCanvas& c, int& w, int& h) {
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, it->Default);
  if (it->IsLine()) {
    // A separator asks for no width, so it never widens its column; it is stretched with the
    // others later.
    w = 0;
    h = kLineHeight;
  } else {
    w = kGutter + c.TextWidth(StripAccelerator(it->Caption)) + kArrowWidth;
    if (!it->ShortCutText.empty()) w += kShortcutGap + c.TextWidth(it->ShortCutText);
    h = kItemHeight;
  }
  if (it->OnMeasureItem) it->OnMeasureItem(it, c, w, h);
}

// Lays the visible sub-items of parent out in columns; returns the client size.
std::vector<TItemBox> LayoutItems(TMenuItem* parent, int& width, int& height) {
  TCanvas& c = MeasureCanvas();
  std::vector<TItemBox> boxes;
  std::vector<int> colWidths;
  // y starts at 2 to leave room for the window's frame; colStart is the index of the first box in
  // the current column.
  int x = 0, y = 2, colStart = 0, colWidth = 0;
  height = 0;
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* it = parent->Items(i);
    if (!it->Visible) continue;
    int w, h;
    MeasureItem(it, c, w, h);
    // A break starts a new column before this item and is ignored on the first visible one. With
    // widths 100 and 80 so far, both boxes become 100 wide and the next column's boxes start at
    // 102.
    if (it->Break != mbNone && !boxes.empty()) {
      for (size_t k = colStart; k < boxes.size(); ++k) boxes[k].Rect.right = boxes[k].Rect.left + colWidth;
      x += colWidth;
      colStart = static_cast<int>(boxes.size());
      colWidth = 0;
      y = 2;
    }
    boxes.push_back({it, Bounds(x + 2, y, w, h)});
    colWidth = std::max(colWidth, w);
    y += h;
    height = std::max(height, y);
  }
  // The last column is closed here, as no break follows it; it is at least 60 wide, which also
  // gives an empty menu a size.
  colWidth = std::max(colWidth, 60);
  for (size_t k = colStart; k < boxes.size(); ++k) boxes[k].Rect.right = boxes[k].Rect.left + colWidth;
  // Two pixels stay free on each side: one column of 172 has boxes from 2 to 174 in a window 176
  // wide.
  width = x + colWidth + 4;
  height = std::max(height, 4) + 2;
  return boxes;
}

void DrawCheck(TCanvas& c, int cx, int cy, bool radio, uint32_t color) {
  if (radio) {
    FillEllipseColor(c, {cx - 3, cy - 3, cx + 4, cy + 4}, color);
    return;
  }
  // Three copies of the tick, each one pixel lower, make the strokes thick.
  for (int i = 0; i < 3; ++i) {
    DrawLine(c, cx - 4, cy - 1 + i, cx - 2, cy + 1 + i, color);
    DrawLine(c, cx - 2, cy + 1 + i, cx + 3, cy - 4 + i, color);
  }
}

// An OnDrawItem handler replaces everything below, including the highlight and the separator line,
// so it must paint the selected state itself.
void DrawItem(TMenuItem* it, TCanvas& c, const TRect& r, bool selected, TImageList* images) {
  if (it->OnDrawItem) {
    it->OnDrawItem(it, c, r, selected);
    return;
  }
  if (it->IsLine()) {
    int y = r.top + r.Height() / 2;
    c.FillRectColor({r.left + kGutter - 2, y, r.right - 2, y + 1}, Theme::kSeparator);
    return;
  }
  bool enabled = it->Enabled;
  if (selected) c.FillRectColor(r, kMenuHot);
  uint32_t color = enabled ? Theme::kText : Theme::kDisabledText;
  int cy = r.top + r.Height() / 2;
  // An index without an image falls through to the tick. A 16 pixel wide image in the 28 pixel
  // gutter starts 6 pixels in.
  if (images && it->ImageIndex >= 0 && images->Get(it->ImageIndex)) {
    int ix = r.left + (kGutter - images->Width) / 2, iy = r.top + (r.Height() - images->Height) / 2;
    // The image occupies the place of the tick, so a checked item shows a frame round it instead.
    if (it->Checked)
      FrameRectColor(c, {ix - 2, iy - 2, ix + images->Width + 2, iy + images->Height + 2}, Theme::kAccent);
    images->Draw(c, ix, iy, it->ImageIndex, enabled);
  } else if (it->Checked) {
    DrawCheck(c, r.left + kGutter / 2, cy, it->RadioItem, color);
  }
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, it->Default);
  // StripAccelerator sets this to the accelerator's position in the stripped text; npos means
  // there is nothing to underline.
  size_t ai = WideString::npos;
  WideString text = StripAccelerator(it->Caption, &ai);
  int ty = r.top + (r.Height() - UiLineHeight(c)) / 2;
  DrawTextAt(c, r.left + kGutter, ty, text, color);
  if (ai != WideString::npos) UnderlineCharAt(c, r.left + kGutter, ty, text, ai, color);
  if (!it->ShortCutText.empty())
    DrawTextAt(c, r.right - kArrowWidth - c.TextWidth(it->ShortCutText), ty, it->ShortCutText, color);
  if (it->Count() > 0) {
    // The sub-menu arrow: a small solid triangle.
    int ax = r.right - 12;
    // Four one-pixel columns of falling height, 7, 5, 3 and 1, all centred on cy.
    for (int i = 0; i < 4; ++i) c.FillRectColor({ax + i, cy - 3 + i, ax + i + 1, cy + 4 - i}, color);
  }
}

// One open level of a menu: a pop-up window showing the visible sub-items of an item.
class TMenuWindow : public TWindow {
 public:
  // The layout is made once, here, and the boxes hold plain pointers, so the items must stay alive
  // and in place while the window is open. Only the size is set; OpenLevel finds the position.
  TMenuWindow(TMenuItem* parent, TImageList* images) : TWindow(nullptr, wkPopup), Parent(parent), images_(images) {
    int w, h;
    boxes = LayoutItems(parent, w, h);
    SetBounds(0, 0, w, h);
  }
  const char* ClassName() const override { return "TMenuWindow"; }
  TMenuItem* Parent;
  std::vector<TItemBox> boxes;
  int Selected = -1;  // index into boxes

  void Paint(TCanvas& c) override {
    c.FillRectColor(ClientRect(), kMenuBack);
    FrameRectColor(c, ClientRect(), kMenuFrame);
    for (size_t i = 0; i < boxes.size(); ++i)
      DrawItem(boxes[i].Item, c, boxes[i].Rect, static_cast<int>(i) == Selected, images_);
  }
  // Separators are found as well, so callers check Selectable before acting on the box.
  int BoxAt(TPoint p) const {
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].Rect.Contains(p.x, p.y)) return static_cast<int>(i);
    return -1;
  }
  void Select(int i) {
    if (i == Selected) return;
    Selected = i;
    Invalidate();
  }

 private:
  TImageList* images_;
};

TPoint ScreenOrigin(TWindow* w) {
  TPoint o = w->ClientToTopLevel({0, 0});
  TWindow* top = w->TopLevelWindow();
  return {o.x + top->Left(), o.y + top->Top()};
}

// Tracks one open menu: the bar (for a main menu) and the stack of open levels.
class TMenuTracker {
 public:
  TMenuTracker(TMenu* menu, TMenuBar* bar) : menu_(menu), bar_(bar) {}
  // Closes levels still open when Run is left before its loop has started.
  ~TMenuTracker() { CloseFrom(0); }

  // Opens the first level (a pop-up menu's items, or the drop-down of a bar item) and runs the
  // loop until the menu closes. Returns the chosen item.
  TMenuItem* Run(TMenuItem* parent, TPoint at, const TRect* exclude, int barIndex, bool selectFirst = false) {
    TApplication& app = Application();
    barIndex_ = barIndex;
    if (bar_) {
      bar_->HotIndex = barIndex;
      bar_->Invalidate();
    }
    // Nothing has been taken from the application yet, so only the bar's highlight needs undoing.
    if (!OpenLevel(parent, at, exclude)) {
      if (bar_) ResetBar();
      return nullptr;
    }
    if (selectFirst) MoveSelection(Last(), 1);
    // The menu takes the mouse and, with nobody focused, the keyboard.
    TWindow* oldFocus = app.Focused();
    // The handle is kept because the focused window may be destroyed while the loop runs; Finish
    // looks it up again.
    uint32_t oldFocusHandle = oldFocus ? oldFocus->Handle() : 0;
    TWindow* oldCapture = app.Capture();
    // A window that is never shown receives all input for the menu, whichever level or bar item it
    // is meant for.
    keyTarget_ = std::make_unique<TWindow>(nullptr, wkPopup);
    InstallHandlers(keyTarget_.get());
    app.ModalStack.push_back(keyTarget_.get());
    app.SetFocus(nullptr);
    app.SetCapture(keyTarget_.get());
    Current() = this;
    // A handler run by a message may throw; focus, capture and the modal stack are put back before
    // the exception goes on.
    try {
      while (!done_ && !app.Terminated()) app.HandleMessage();
    } catch (...) {
      Finish(oldFocusHandle, oldCapture);
      throw;
    }
    Finish(oldFocusHandle, oldCapture);
    return chosen_;
  }

  // Only raises the flag: the loop ends once the message in progress has been handled.
  void Cancel() { done_ = true; }
  static TMenuTracker*& Current() {
    static TMenuTracker* t = nullptr;
    return t;
  }
  std::vector<TWindow*> Windows() const {
    std::vector<TWindow*> v;
    for (const auto& l : levels_) v.push_back(l.get());
    return v;
  }

 private:
  // Undoes what Run took. Capture is released only if the key target still has it, and before that
  // window is destroyed; the focus goes back last, when the levels are closed.
  void Finish(uint32_t oldFocusHandle, TWindow* oldCapture) {
    TApplication& app = Application();
    Current() = nullptr;
    auto& stack = app.ModalStack;
    stack.erase(std::remove(stack.begin(), stack.end(), keyTarget_.get()), stack.end());
    if (app.Capture() == keyTarget_.get()) app.ReleaseCapture();
    if (oldCapture && app.FindWindowByHandle(oldCapture->Handle())) app.SetCapture(oldCapture);
    CloseFrom(0);
    keyTarget_.reset();
    if (bar_) ResetBar();
    if (TWindow* f = oldFocusHandle ? app.FindWindowByHandle(oldFocusHandle) : nullptr) app.SetFocus(f);
  }

  void ResetBar() {
    bar_->HotIndex = -1;
    bar_->Invalidate();
  }

  // OnInitPopup runs before the visible items are counted, so it can fill the level or show and
  // hide items. Returns false, with nothing opened, when none is visible.
  bool OpenLevel(TMenuItem* parent, TPoint at, const TRect* exclude) {
    if (menu_->OnInitPopup) menu_->OnInitPopup(menu_, parent);
    bool any = false;
    for (int i = 0; i < parent->Count(); ++i) any |= parent->Items(i)->Visible;
    if (!any) return false;
    auto w = std::make_unique<TMenuWindow>(parent, menu_->Images);
    TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
    int x = at.x, y = at.y, ww = w->Width(), hh = w->Height();
    // Shifted left to fit: with a right edge of 1280, a 176 wide menu asked for at 1200 opens at
    // 1104. The left edge wins if it is wider than the work area.
    if (x + ww > work.right) x = std::max(work.left, work.right - ww);
    if (y + hh > work.bottom) y = std::max(work.top, (exclude ? exclude->top : work.bottom) - hh);
    // With an excluded rectangle from 100 to 130, a 200 high menu asked for at 110 moves to 130 if
    // 330 is still inside the work area.
    if (exclude && !IntersectRects(Bounds(x, y, ww, hh), *exclude).IsEmpty()) {
      // Below the excluded rectangle when it fits, else above it.
      y = exclude->bottom + hh <= work.bottom ? exclude->bottom : std::max(work.top, exclude->top - hh);
    }
    w->SetBounds(x, y, ww, hh);
    w->Show();
    levels_.push_back(std::move(w));
    return true;
  }

  // Keeps the first `level` windows and closes the rest from the innermost outwards; 0 closes them
  // all.
  void CloseFrom(size_t level) {
    while (levels_.size() > level) {
      levels_.back()->Hide();  // hosts take the window off the screen first
      levels_.pop_back();
    }
  }

  // The cast holds because OpenLevel puts nothing but TMenuWindow objects into levels_.
  TMenuWindow* Level(size_t i) { return i < levels_.size() ? static_cast<TMenuWindow*>(levels_[i].get()) : nullptr; }
  TMenuWindow* Last() { return levels_.empty() ? nullptr : static_cast<TMenuWindow*>(levels_.back().get()); }

  void OpenSubMenu(size_t level) {
    TMenuWindow* w = Level(level);
    if (!w || w->Selected < 0) return;
    TMenuItem* it = w->boxes[w->Selected].Item;
    if (it->Count() == 0 || !it->Enabled) return;
    // Deeper levels go first, so a sub-menu of another item never stays open beside this one; w
    // itself survives.
    CloseFrom(level + 1);
    TRect r = w->boxes[w->Selected].Rect;
    // The boxes of a level start 2 pixels down, so opening 2 higher lines the first sub-item up
    // with its parent.
    OpenLevel(it, {w->Left() + r.right, w->Top() + r.top - 2}, nullptr);
  }

  // Refusing an item leaves the menu open. An accepted one is only recorded here; its click comes
  // after the loop has ended.
  void Choose(TMenuItem* it) {
    if (!it->Enabled || it->IsLine()) return;
    if (it->Count() > 0) return;
    chosen_ = it;
    done_ = true;
  }

  // Replaces the open drop-down by another bar item's within the same loop, so capture and the
  // saved focus stay as they are. Does nothing for a pop-up menu, which has no bar.
  void SwitchBarItem(int index) {
    if (!bar_ || index == barIndex_ || index < 0) return;
    TMenuItem* top = bar_->Menu()->Items()->Items(index);
    CloseFrom(0);
    barIndex_ = index;
    bar_->HotIndex = index;
    bar_->Invalidate();
    TRect r = bar_->ItemRect(index);
    TPoint o = ScreenOrigin(bar_);
    OpenLevel(top, {o.x + r.left, o.y + r.bottom}, nullptr);
  }

  void MouseMessage(uint32_t msg, TPoint screen) {
    // The innermost level under the point wins.
    for (size_t i = levels_.size(); i-- > 0;) {
      TMenuWindow* w = Level(i);
      if (!w->BoundsRect().Contains(screen.x, screen.y)) continue;
      int b = w->BoxAt({screen.x - w->Left(), screen.y - w->Top()});
      if (msg == WM_MOUSEMOVE) {
        // Acting only on a change keeps small moves within one item from closing and reopening its
        // sub-menu.
        if (b >= 0 && b != w->Selected) {
          w->Select(b);
          CloseFrom(i + 1);
          OpenSubMenu(i);
        }
      } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) {
        // Items are chosen on release, not on press, so one can press on the bar, drag down and
        // let go over an item.
        if (b >= 0 && Selectable(w->boxes[b].Item)) Choose(w->boxes[b].Item);
      }
      return;
    }
    if (bar_ && bar_->Showing()) {
      TPoint o = ScreenOrigin(bar_);
      int bi = bar_->ItemAt(screen.x - o.x, screen.y - o.y);
      if (bi >= 0) {
        if (msg == WM_MOUSEMOVE) SwitchBarItem(bi);
        // A press on the open bar item closes the menu.
        if (msg == WM_LBUTTONDOWN && bi == barIndex_) done_ = true;
        // The release of the press that opened the drop-down ends here, which leaves the menu
        // open.
        return;
      }
    }
    // A press anywhere else dismisses the menu.
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) done_ = true;
  }

  // Steps to the next selectable box, wrapping at the ends and passing over separators. After n
  // tries it gives up, leaving the selection as it was.
  void MoveSelection(TMenuWindow* w, int dir) {
    int n = static_cast<int>(w->boxes.size());
    if (n == 0) return;
    int i = w->Selected;
    for (int k = 0; k < n; ++k) {
      // Without a selection it starts at the end it moves away from. Adding n keeps the remainder
      // positive: of 3 boxes, going up from 0 gives (0 - 1 + 3) % 3 = 2.
      i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
      if (Selectable(w->boxes[i].Item)) {
        w->Select(i);
        return;
      }
    }
  }

  // Keys act on the innermost level only.
  void KeyDown(uint16_t vk) {
    TMenuWindow* w = Last();
    if (!w) return;
    switch (vk) {
      case VK_ESCAPE:
        // Escape goes back one level at a time and ends the menu at the first.
        if (levels_.size() > 1) {
          CloseFrom(levels_.size() - 1);
        } else {
          done_ = true;
        }
        break;
      case VK_DOWN:
        MoveSelection(w, 1);
        break;
      case VK_UP:
        MoveSelection(w, -1);
        break;
      case VK_RIGHT:
        if (w->Selected >= 0 && w->boxes[w->Selected].Item->Count() > 0) {
          OpenSubMenu(levels_.size() - 1);
          // A disabled item opens nothing and Last() is still w; the test keeps the selection from
          // moving in that case.
          if (TMenuWindow* sub = Last(); sub != w) MoveSelection(sub, 1);
        } else if (bar_) {
          SwitchBarItem((barIndex_ + 1) % bar_->Menu()->Items()->Count());
          MoveSelection(Last(), 1);
        }
        break;
      case VK_LEFT:
        if (levels_.size() > 1) {
          CloseFrom(levels_.size() - 1);
        } else if (bar_) {
          int n = bar_->Menu()->Items()->Count();
          // Adding n - 1 steps back with wrapping: of 4 bar items, 0 goes to 3.
          SwitchBarItem((barIndex_ + n - 1) % n);
          MoveSelection(Last(), 1);
        }
        break;
      case VK_RETURN:
        if (w->Selected >= 0) {
          TMenuItem* it = w->boxes[w->Selected].Item;
          if (it->Count() > 0) {
            OpenSubMenu(levels_.size() - 1);
            if (TMenuWindow* sub = Last(); sub != w) MoveSelection(sub, 1);
          } else {
            Choose(it);
          }
        }
        break;
      case VK_MENU:
      case VK_F10:
        done_ = true;
        break;
      default:
        break;
    }
  }

  void CharInput(char16_t ch) {
    TMenuWindow* w = Last();
    // Control characters are dropped; Return and Escape are handled as key presses in KeyDown.
    if (!w || ch < 32) return;
    char16_t up = ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
    std::vector<int> matches;
    for (size_t i = 0; i < w->boxes.size(); ++i)
      if (Selectable(w->boxes[i].Item) && AcceleratorChar(w->boxes[i].Item->Caption) == up)
        matches.push_back(static_cast<int>(i));
    if (matches.empty()) return;
    if (matches.size() > 1) {
      // Several items share the letter: each press moves to the next of them.
      auto next = std::upper_bound(matches.begin(), matches.end(), w->Selected);
      w->Select(next == matches.end() ? matches.front() : *next);
      return;
    }
    w->Select(matches.front());
    // A single match acts like Return on it: it opens the sub-menu or chooses the item.
    KeyDown(VK_RETURN);
  }

  // The handlers capture the tracker, which owns the target window and destroys it in Finish, so
  // they do not outlive it. The WM_SYS variants make keys work with Alt held down.
  void InstallHandlers(TWindow* target) {
    auto mouse = [this](uint32_t msg) {
      return [this, msg](TMessage& m) {
        // Capture delivers coordinates in the key target's space, whose origin is the screen's.
        MouseMessage(msg, {LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
      };
    };
    for (uint32_t msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN})
      target->SetHandler(msg, mouse(msg));
    target->SetHandler(WM_KEYDOWN, [this](TMessage& m) { KeyDown(static_cast<uint16_t>(m.WParam)); });
    target->SetHandler(WM_SYSKEYDOWN, [this](TMessage& m) { KeyDown(static_cast<uint16_t>(m.WParam)); });
    target->SetHandler(WM_CHAR, [this](TMessage& m) { CharInput(static_cast<char16_t>(m.WParam)); });
    target->SetHandler(WM_SYSCHAR, [this](TMessage& m) { CharInput(static_cast<char16_t>(m.WParam)); });
    target->SetHandler(WM_CANCELMODE, [this](TMessage&) { done_ = true; });
    target->SetHandler(WM_CAPTURECHANGED, [this](TMessage&) {
      // Another window has taken the mouse, and the menu could no longer see a press outside it,
      // so it closes.
      if (Application().Capture() != keyTarget_.get()) done_ = true;
    });
  }

  TMenu* menu_;
  // nullptr for a pop-up menu; most bar handling depends on this test.
  TMenuBar* bar_;
  int barIndex_ = -1;
  // The open levels from the first to the innermost, each a sub-menu of the one before it.
  std::vector<std::unique_ptr<TWindow>> levels_;
  std::unique_ptr<TWindow> keyTarget_;
  TMenuItem* chosen_ = nullptr;
  bool done_ = false;
};

// Returns the command of the chosen item, or 0 when nothing was chosen or another menu is already
// open.
int RunAndClick(TMenu* menu, TMenuBar* bar, TMenuItem* parent, TPoint at, const TRect* exclude, int barIndex,
                bool selectFirst = false) {
  if (TMenuTracker::Current()) return 0;  // one menu at a time
  TMenuItem* chosen;
  {
    // The inner scope destroys the tracker before the click, so the item's handler can open a menu
    // of its own.
    TMenuTracker tracker(menu, bar);
    chosen = tracker.Run(parent, at, exclude, barIndex, selectFirst);
  }
  if (!chosen) return 0;
  // Read before the click, because the handler may rebuild the menu and destroy the item.
  int command = chosen->Command();
  chosen->Click();
  return command;
}

}  // namespace

bool MenuIsOpen() { return TMenuTracker::Current() != nullptr; }

void CancelOpenMenu() {
  if (TMenuTracker* t = TMenuTracker::Current()) t->Cancel();
}

// The pointers are not owned and are good only until a level closes.
std::vector<TWindow*> OpenMenuWindows() {
  TMenuTracker* t = TMenuTracker::Current();
  return t ? t->Windows() : std::vector<TWindow*>{};
}

// ---- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

int TPopupMenu::Popup(int x, int y, const TRect* exclude) {
  // Runs before the item count is tested, so the handler can fill the menu at the last moment.
  if (OnPopup) OnPopup(this);
  // A menu left without items (its pop-up event showed something else) shows nothing.
  if (Items()->Count() == 0) return 0;
  return RunAndClick(this, nullptr, Items(), {x, y}, exclude, -1);
}

// ---- TMainMenu and its bar

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

void TMainMenu::AttachTo(TForm* form) {
  // The bar is made on the first call only; later calls just size and show it again.
  if (!bar_) bar_ = new TMenuBar(form, this);  // the form owns its controls
  bar_->SetBounds(0, 0, form->Width(), BarHeight);
  bar_->Show();
}

void TMainMenu::Changed() {
  // Repainting is enough, since ItemRect works the positions out afresh on each call.
  if (bar_) bar_->Invalidate();
}

// Returns whether the key belonged to the bar, which is also true when the item found is disabled
// and nothing opens. F10 takes the first visible item, a letter the first visible one with that
// accelerator.
bool TMainMenu::KeyboardOpen(uint16_t vk, char16_t accel) {
  if (!bar_ || MenuIsOpen()) return false;
  int index = -1;
  if (vk == VK_F10) {
    for (int i = 0; i < Items()->Count() && index < 0; ++i)
      if (Items()->Items(i)->Visible) index = i;
  } else if (accel) {
    char16_t up = accel >= u'a' && accel <= u'z' ? static_cast<char16_t>(accel - 32) : accel;
    for (int i = 0; i < Items()->Count() && index < 0; ++i)
      if (Items()->Items(i)->Visible && AcceleratorChar(Items()->Items(i)->Caption) == up) index = i;
  }
  if (index < 0) return false;
  // Opened by keyboard, so the first sub-item is selected at once; the call returns after the menu
  // has closed.
  OpenItem(index, true);
  return true;
}

int TMainMenu::OpenItem(int index, bool selectFirst) {
  if (!bar_ || index < 0 || index >= Items()->Count()) return 0;
  TMenuItem* top = Items()->Items(index);
  if (!top->Enabled) return 0;
  if (top->Count() == 0) {
    // A bar item without sub-items is a command itself.
    top->Click();
    return top->Command();
  }
  TRect r = bar_->ItemRect(index);
  TPoint o = ScreenOrigin(bar_);
  return RunAndClick(this, bar_, top, {o.x + r.left, o.y + r.bottom}, nullptr, index, selectFirst);
}

TMenuBar::TMenuBar(TComponent* owner, TMainMenu* menu) : TControl(owner), menu_(menu) {
  Color = kMenuBack;
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    int i = ItemAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    if (i >= 0) menu_->OpenItem(i);
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    int i = ItemAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    if (i != HotIndex) {
      HotIndex = i;
      Invalidate();
    }
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    // While a menu is open the highlight marks its bar item and belongs to the tracker.
    if (HotIndex >= 0 && !MenuIsOpen()) {
      HotIndex = -1;
      Invalidate();
    }
  });
  // The bar follows the width of its form.
  if (auto* f = dynamic_cast<TWindow*>(owner)) SetBounds(0, 0, f->Width(), TMainMenu::BarHeight);
}

// Adds up the widths of the visible items before this one: texts of 30 and 40 give 2 to 46 and 46
// to 100. A hidden item or a bad index gives an empty rectangle.
TRect TMenuBar::ItemRect(int index) {
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels);
  int x = 2;
  TMenuItem* root = menu_->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* it = root->Items(i);
    if (!it->Visible) continue;
    // Seven pixels on each side of the text; Paint starts the caption at the same offset.
    int w = c.TextWidth(StripAccelerator(it->Caption)) + 14;
    if (i == index) return {x, 0, x + w, Height()};
    x += w;
  }
  return {};
}

// The index counts hidden items too, so it can be used directly on the menu's root.
int TMenuBar::ItemAt(int x, int y) {
  if (y < 0 || y >= Height()) return -1;
  for (int i = 0; i < menu_->Items()->Count(); ++i)
    if (menu_->Items()->Items(i)->Visible && ItemRect(i).Contains(x, y)) return i;
  return -1;
}

void TMenuBar::Paint(TCanvas& c) {
  // Catches up with a parent that was resized since the last painting.
  if (TWindow* p = Parent(); p && Width() != p->Width()) SetBounds(0, 0, p->Width(), TMainMenu::BarHeight);
  c.FillRectColor(ClientRect(), Color);
  c.FillRectColor({0, Height() - 1, Width(), Height()}, Theme::kSeparator);
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels);
  TMenuItem* root = menu_->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* it = root->Items(i);
    if (!it->Visible) continue;
    TRect r = ItemRect(i);
    if (i == HotIndex) c.FillRectColor({r.left, r.top + 1, r.right, r.bottom - 1}, kMenuHot);
    size_t ai = WideString::npos;
    WideString text = StripAccelerator(it->Caption, &ai);
    int ty = (Height() - UiLineHeight(c)) / 2;
    uint32_t color = it->Enabled ? Theme::kText : Theme::kDisabledText;
    DrawTextAt(c, r.left + 7, ty, text, color);
    // Unlike in the drop-downs, the accelerator is underlined only while keyboard cues are shown.
    if (ai != WideString::npos && ShowCues()) UnderlineCharAt(c, r.left + 7, ty, text, ai, color);
  }
}
