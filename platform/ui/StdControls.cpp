/*
 * Implements the radio button, group box, combo box, page control, tab control, memo and paint box
 * on top of TControl. Constructors install message handlers, which lead to the same state changes
 * that code can make directly; user actions mostly go through a separate method that also raises
 * the events. Property readers accept values by name and return whether they were taken, and
 * Loaded settles what depends on other components. The combo box shares its state with an inner
 * edit and a pop-up list, while the memo keeps its text as lines and derives the wrapped rows from
 * them when needed.
 */
#include "platform/ui/StdControls.h"

#include <algorithm>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"

namespace {

constexpr int kRadioSize = 13;
constexpr int kArrowWidth = 17;  // the drop button of a combo box

// The words are read as signed, because during a mouse capture the pointer can be left of or above
// the control, where coordinates are negative.
TPoint MousePoint(intptr_t lp) { return {LoWordSigned(lp), HiWordSigned(lp)}; }

// Draws a caption with its accelerator mark at x, y.
void DrawCaption(TCanvas& c, int x, int y, WideStringView caption, uint32_t color, bool cues) {
  size_t ai = WideString::npos;
  WideString text = StripAccelerator(caption, &ai);
  DrawTextAt(c, x, y, text, color);
  if (ai != WideString::npos && cues) UnderlineCharAt(c, x, y, text, ai, color);
}

// A small downward triangle centred in r.
void DrawDropArrow(TCanvas& c, const TRect& r, uint32_t color) {
  int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2 - 1;
  // Four rows, each one pixel shorter at both ends: 7, 5, 3 and 1 pixels wide.
  for (int i = 0; i < 4; ++i) c.FillRectColor({cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, color);
}

// The first control that takes the focus inside w, in tab order.
TWindow* FirstTabStop(TWindow* w) {
  if (!w) return nullptr;
  // A copy is sorted, so the order of the children themselves stays as it is. The stable sort
  // leaves children with equal TabOrder in that order.
  std::vector<TWindow*> kids(w->Children().begin(), w->Children().end());
  std::stable_sort(kids.begin(), kids.end(), [](TWindow* a, TWindow* b) { return a->TabOrder < b->TabOrder; });
  for (TWindow* c : kids) {
    if (c->IsTopLevel()) continue;
    if (c->TabStop && c->CanFocus()) return c;
    // A control that is no stop itself may still hold one, as the editable combo box does with its
    // edit, so the search goes down before it goes on.
    if (TWindow* inner = FirstTabStop(c)) return inner;
  }
  return nullptr;
}

// Leaves out untouched when the value is not a list; the callers then refuse the property and keep
// their old entries.
bool ReadItemList(const TPropValue& v, std::vector<WideString>& out) {
  if (v.Kind != TPropValue::pvList) return false;
  out.clear();
  for (const TPropValue& item : v.Items) out.push_back(item.AsText());
  return true;
}

}  // namespace

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TCheckRadBox(owner) {
  SetBounds(0, 0, 113, 17);
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    // The arrows move to the next button of the group and choose it.
    int step = m.WParam == VK_DOWN || m.WParam == VK_RIGHT ? 1 : m.WParam == VK_UP || m.WParam == VK_LEFT ? -1 : 0;
    if (!step) return;
    std::vector<TRadioButton*> g = Group();
    auto it = std::find(g.begin(), g.end(), this);
    if (it == g.end()) return;
    int n = static_cast<int>(g.size()), i = static_cast<int>(it - g.begin());
    for (int k = 1; k < n; ++k) {
      // Adding n * k keeps the index from going negative. With three buttons, i = 0 and step = -1,
      // k = 1 gives (0 - 1 + 3) % 3 = 2 and k = 2 gives 1. Buttons that cannot take the focus are
      // passed over, and k stops before it comes back to this one.
      TRadioButton* next = g[(i + step * k + n * k) % n];
      if (next->CanFocus()) {
        next->SetFocus();
        next->Click();
        return;
      }
    }
  });
  // The arrow codes run without a gap from VK_LEFT to VK_DOWN. They are kept from the default
  // handling here, since the key handler above uses them inside the group.
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (m.WParam >= VK_LEFT && m.WParam <= VK_DOWN) return;
    DefaultHandler(m);
  });
}

// The group is formed by the radio buttons directly under the same parent, in tab order. It is
// gathered anew at each call, so added or removed buttons need no bookkeeping.
std::vector<TRadioButton*> TRadioButton::Group() {
  std::vector<TRadioButton*> g;
  if (!Parent()) return {this};
  for (TWindow* w : Parent()->Children())
    if (auto* r = dynamic_cast<TRadioButton*>(w)) g.push_back(r);
  std::stable_sort(g.begin(), g.end(), [](TRadioButton* a, TRadioButton* b) { return a->TabOrder < b->TabOrder; });
  return g;
}

// Checking one button unchecks the others through this same method. The recursion ends there,
// because unchecking does not touch the group. The inherited Click comes last, so its handlers
// already see a single checked button, and it also runs when code sets the state.
void TRadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // The checked button is the group's tab stop, so Tab enters the group there and the arrows move
  // within it.
  TabStop = checked;
  if (checked) {
    for (TRadioButton* r : Group())
      if (r != this) r->SetChecked(false);
    TControl::Click();
  }
  Invalidate();
}

void TRadioButton::Click() { SetChecked(true); }

void TRadioButton::Paint(TCanvas& c) {
  int top = (Height() - kRadioSize) / 2;
  TRect b = Bounds(0, top, kRadioSize, kRadioSize);
  bool enabled = IsEnabledInTree();
  // Three nested discs: 13 pixels for the border, 11 for the field and, when checked, 5 for the
  // dot.
  FillEllipseColor(c, b, checked_ && enabled ? Theme::kAccent : Theme::kBorder);
  FillEllipseColor(c, {b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, Theme::kFieldBack);
  if (checked_) FillEllipseColor(c, {b.left + 4, b.top + 4, b.right - 4, b.bottom - 4}, enabled ? Theme::kAccent : Theme::kDisabledText);
  PaintCaption(c);
}

bool TRadioButton::SetProperty(std::string_view name, const TPropValue& v) {
  // The comma form, used by the property and event methods here, carries out the setting and then
  // reports the name as accepted.
  if (name == "Checked" && v.Kind == TPropValue::pvBool) return SetChecked(v.Int != 0), true;
  return TCheckRadBox::SetProperty(name, v);
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 105); }

void TGroupBox::Paint(TCanvas& c) {
  PrepareFont(c);
  int lh = UiLineHeight(c);
  c.FillRectColor(ClientRect(), Color);
  // The frame starts half a text line down, so that the caption stands across its top edge. With a
  // line height of 15 the edge is at y = 7.
  FrameRectColor(c, {0, lh / 2, Width(), Height()}, Theme::kBorder);
  if (!Caption().empty()) {
    int w = c.TextWidth(StripAccelerator(Caption()));
    // Clears the frame behind the caption, with a small gap on both sides: a text 50 pixels wide
    // clears from 6 to 62.
    c.FillRectColor({6, 0, 8 + w + 4, lh}, Color);
    DrawCaption(c, 8, 0, Caption(), TextColor(), ShowCues());
  }
}

// ---- TComboBox: the edit and the list

class TComboEdit : public TEdit {
 public:
  TComboEdit(TComboBox* combo) : TEdit(combo), combo_(combo) { SetName(""); }
  const char* ClassName() const override { return "TComboEdit"; }
  // The combo box sees keys before the edit does. What HandleKey does not use, such as Home and
  // End, goes on to the edit as usual.
  void WndProc(TMessage& m) override {
    if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) &&
        combo_->HandleKey(static_cast<uint16_t>(m.WParam), m.Msg == WM_SYSKEYDOWN))
      return;
    // While the list is open, Enter and Escape act on it and are reported as handled through
    // Result. Up and Down are just kept from the edit's own handling and stay unhandled.
    if (m.Msg == CM_DIALOGKEY && combo_->DroppedDown() &&
        (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE || m.WParam == VK_UP || m.WParam == VK_DOWN)) {
      if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) combo_->HandleKey(static_cast<uint16_t>(m.WParam));
      m.Result = m.WParam == VK_RETURN || m.WParam == VK_ESCAPE;
      return;
    }
    if (m.Msg == CM_DIALOGKEY && (m.WParam == VK_UP || m.WParam == VK_DOWN)) return;
    // When the edit loses the focus the list must close as well; this happens before the edit does
    // its own work for the message.
    if (m.Msg == WM_KILLFOCUS) combo_->LeaveList();
    TEdit::WndProc(m);
  }

 private:
  TComboBox* combo_;
};

// The dropped list: a pop-up window on the screen, over every other window. It never takes the
// focus; the combo box keeps it and drives the list with its keys.
class TComboList : public TControl {
 public:
  explicit TComboList(TComboBox* combo) : TControl(combo, wkPopup), combo_(combo) {
    Color = Theme::kFieldBack;
    SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
      const int i = IndexAt(MousePoint(m.LParam).y);
      // Movement within the highlighted row changes nothing, so a highlight set by the keys keeps
      // its Keyed mark until the pointer reaches another row.
      if (i < 0 || i == hot_) return;
      SetHot(i);
      Keyed = false;
    });
    SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
      // The row is worked out before the list closes. OnCloseUp therefore comes first, then
      // OnChange and OnSelect from ChooseItem.
      int i = IndexAt(MousePoint(m.LParam).y);
      if (i < 0) return;
      // Choosing hides the list; the list itself stays alive for the next drop.
      combo_->SetDroppedDown(false);
      combo_->ChooseItem(i);
    });
  }
  const char* ClassName() const override { return "TComboList"; }
  bool CanFocus() const override { return false; }
  // At least one row, so an empty list still has a height. DroppedRect uses the same count for the
  // window's size, and the two must agree.
  int Rows() const { return std::max(1, std::min(combo_->DropDownCount, combo_->Count())); }
  // A height of zero means that it follows the font. DroppedRect repeats this formula, so change
  // both together.
  int ItemHeight() const { return combo_->ItemHeight > 0 ? combo_->ItemHeight : combo_->FontPixels + 5; }
  // The first pixel row is the border. With Top = 2 and rows of 17 pixels, y = 20 gives 2 + 19 /
  // 17 = 3. Returns -1 on the top border and below the last entry.
  int IndexAt(int y) const {
    if (y < 1) return -1;
    int i = Top + (y - 1) / ItemHeight();
    return i < combo_->Count() ? i : -1;
  }
  int Hot() const { return hot_; }
  // Moves the highlight and scrolls just far enough to show it: with 8 rows and Top = 0, entry 10
  // makes Top 3. Invalid and unchanged indexes are ignored, so OnHighlight reports real moves, and
  // it stays silent while the list is hidden.
  void SetHot(int i) {
    if (i < 0 || i >= combo_->Count() || i == hot_) return;
    hot_ = i;
    if (hot_ < Top) Top = hot_;
    if (hot_ >= Top + Rows()) Top = hot_ - Rows() + 1;
    Invalidate();
    if (Visible() && combo_->OnHighlight) combo_->OnHighlight(combo_);
  }
  // Clears the highlight without an event, so that the next SetHot is not ignored as a repeat of
  // the old index.
  void ResetHot() { hot_ = -1; }
  void Paint(TCanvas& c) override {
    TRect r = ClientRect();
    c.FillRectColor(r, Color);
    FrameRectColor(c, r, Theme::kAccent);
    PrepareFont(c);
    int ih = ItemHeight();
    for (int i = Top, y = 1; i < combo_->Count() && i < Top + Rows(); ++i, y += ih) {
      bool sel = i == hot_;
      TRect row{1, y, r.right - 1, y + ih};
      if (sel) c.FillRectColor(row, Theme::kSelection);
      if (combo_->Style() == csOwnerDrawFixed && combo_->OnDrawItem) {
        // The handler draws with the shared canvas. Clipping keeps it inside its row, and
        // restoring the state keeps its changes from the rows that follow.
        int saved = c.SaveState();
        c.IntersectClipRect(row);
        combo_->OnDrawItem(combo_, c, i, row, sel);
        c.RestoreState(saved);
        continue;
      }
      DrawTextAt(c, 4, y + (ih - UiLineHeight(c)) / 2, combo_->Items()[i], sel ? Theme::kSelectionText : Theme::kText);
    }
  }
  int Top = 0;
  // The highlight was last moved by the keys: leaving the box chooses it.
  bool Keyed = false;

 private:
  TComboBox* combo_;
  int hot_ = -1;
};

// ---- TComboBox

namespace {

// The letters typed into a list box part, for the prefix they make while typed quickly.
constexpr uint64_t kTypeAheadMs = 1000;
// One record serves all combo boxes, as a person types into one at a time. Owner is compared but
// not dereferenced, so it may outlive the box it names.
struct TTypeAhead {
  const void* Owner = nullptr;
  WideString Prefix;
  uint64_t Last = 0;
};
TTypeAhead& TypeAhead() {
  static TTypeAhead typed;
  return typed;
}

}  // namespace

TComboBox::TComboBox(TComponent* owner) : TControl(owner) {
  Color = Theme::kFieldBack;
  SetBounds(0, 0, 145, 21);
  SetStyle(csDropDown);
  // With a width of 145 the button of the editable style starts at x = 128; clicks left of it are
  // not handled here.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    // The drop button of the editable style, anywhere on a drop-down list.
    if (style_ != csDropDown || MousePoint(m.LParam).x >= Width() - kArrowWidth) {
      if (edit_) edit_->SetFocus();
      SetDroppedDown(!DroppedDown());
    }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) { HandleKey(static_cast<uint16_t>(m.WParam)); });
  SetHandler(WM_SYSKEYDOWN, [this](TMessage& m) { HandleKey(static_cast<uint16_t>(m.WParam), true); });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    // Letters typed one soon after the other make a prefix: the first entry from the current one
    // on that starts with it is chosen. A single letter, or the same letter again, goes on to the
    // next entry that starts with it.
    char16_t ch = static_cast<char16_t>(m.WParam);
    if (ch < 0x20 || items_.empty()) return;
    TTypeAhead& typed = TypeAhead();
    const uint64_t now = GetTickCount64();
    const WideString letter = UpperCaseW(WideString(1, ch));
    // Another box or a pause of more than a second starts a new prefix.
    if (typed.Owner != this || now - typed.Last > kTypeAheadMs) typed.Prefix.clear();
    typed.Owner = this;
    typed.Last = now;
    // True when the prefix consists solely of the letter just typed. Typing B twice thus leaves
    // the prefix at "B" and steps on, instead of looking for "BB".
    const bool sameLetter = !typed.Prefix.empty() && typed.Prefix.find_first_not_of(letter[0]) == WideString::npos;
    typed.Prefix = sameLetter ? letter : typed.Prefix + letter;
    const int n = Count();
    int current = DroppedDown() ? list_->Hot() : itemIndex_;
    // A longer prefix may still fit the current entry, so the search starts there; a single letter
    // starts one further on.
    int first = typed.Prefix.size() > 1 ? 0 : 1;
    // Without a current entry the search starts at index 0: -1 + 1.
    if (current < 0) {
      current = -1;
      first = 1;
    }
    // Goes through the n entries once, wrapping at the end. With n = 5, current = 3 and first = 1
    // the order is 4, 0, 1, 2, 3, so the current entry comes last.
    for (int k = first; k < first + n; ++k) {
      const int i = (current + k + n) % n;
      if (items_[i].size() >= typed.Prefix.size() &&
          UpperCaseW(items_[i].substr(0, typed.Prefix.size())) == typed.Prefix) {
        // An open list just moves its highlight, and Keyed lets LeaveList choose it later. A
        // closed box chooses at once, but not when the entry is already chosen, which would raise
        // OnSelect again.
        if (DroppedDown()) {
          list_->SetHot(i);
          list_->Keyed = true;
        } else if (i != itemIndex_)
          ChooseItem(i);
        return;
      }
    }
  });
  // The same rules as in TComboEdit, for the styles in which the box itself has the focus.
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (m.WParam == VK_UP || m.WParam == VK_DOWN) return;
    if (DroppedDown() && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) {
      HandleKey(static_cast<uint16_t>(m.WParam));
      m.Result = 1;
      return;
    }
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) {
    if (edit_)
      edit_->SetFocus();
    else
      Invalidate();
  });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) {
    // For the styles without an edit; the editable one closes its list from the edit's own
    // message.
    LeaveList();
    Invalidate();
  });
}

TComboBox::~TComboBox() = default;

// Creates the inner edit for the editable style and deletes it for the others. The pointer edit_
// is non-null exactly in the editable style, and other methods rely on this to tell the styles
// apart. The text carries over through text_.
void TComboBox::SetStyle(TComboStyle style) {
  style_ = style;
  if (style == csDropDown && !edit_) {
    edit_ = new TComboEdit(this);
    edit_->SetParent(this);
    edit_->SetVisible(true);
    edit_->SetText(text_);
    // Runs when the user edits the text. The index is set directly, because SetItemIndex would
    // write the text back into the edit and select it during typing.
    edit_->OnChange = [this](TObject*) {
      text_ = edit_->Text();
      int match = -1;
      for (int i = 0; i < Count() && match < 0; ++i)
        if (SameTextW(items_[i], text_)) match = i;
      itemIndex_ = match;
      if (OnChange) OnChange(this);
    };
    PlaceEdit();
  } else if (style != csDropDown && edit_) {
    delete edit_;
    edit_ = nullptr;
  }
  // In the editable style the edit takes the focus, so the box itself is no tab stop.
  TabStop = style != csDropDown;
  Invalidate();
}

bool TComboBox::CanFocus() const { return TControl::CanFocus(); }

TEdit* TComboBox::EditControl() const { return edit_; }

void TComboBox::PlaceEdit() {
  if (edit_) edit_->SetBounds(0, 0, std::max(0, Width() - kArrowWidth), Height());
}

void TComboBox::Resized() { PlaceEdit(); }

// Entries and their data are parallel arrays of the same length; add to and clear both together.
void TComboBox::AddItem(const WideString& text, intptr_t data) {
  items_.push_back(text);
  data_.push_back(data);
}

// The list closes first, because its highlight is an index into the entries, and closing raises
// OnCloseUp. The editable style keeps what was typed.
void TComboBox::ClearItems() {
  SetDroppedDown(false);
  items_.clear();
  data_.clear();
  itemIndex_ = -1;
  if (style_ != csDropDown) text_.clear();
  Invalidate();
}

// Returns 0 for an index outside the list, which looks the same as a stored 0.
intptr_t TComboBox::ItemData(int index) const {
  return index >= 0 && index < Count() ? data_[index] : 0;
}

int TComboBox::IndexOfData(intptr_t data) const {
  for (int i = 0; i < Count(); ++i)
    if (data_[i] == data) return i;
  return -1;
}

// Selects without raising the box's OnChange or OnSelect. An index outside the list becomes -1,
// which empties the text of a drop-down list but leaves that of the editable style.
void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  itemIndex_ = index;
  text_ = index >= 0 ? items_[index] : (style_ != csDropDown ? WideString() : text_);
  if (edit_) {
    // The handler is taken out while the edit is written, so that the write is not mistaken for
    // typing, and is put back afterwards.
    TNotifyEvent keep = std::move(edit_->OnChange);
    edit_->OnChange = nullptr;
    edit_->SetText(text_);
    edit_->SetSel(0, static_cast<int>(text_.size()));
    edit_->OnChange = std::move(keep);
  }
  Invalidate();
}

WideString TComboBox::Text() const { return edit_ ? edit_->Text() : text_; }

// A drop-down list looks for an entry with exactly this text and otherwise selects nothing. The
// editable style takes whatever text it is given and sets the index to go with it.
void TComboBox::SetText(const WideString& text) {
  if (style_ != csDropDown) {
    // A drop-down list shows only its entries.
    for (int i = 0; i < Count(); ++i)
      if (items_[i] == text) return SetItemIndex(i);
    return SetItemIndex(-1);
  }
  // Zero means no limit; with MaxLength = 3, "abcd" becomes "abc".
  text_ = MaxLength > 0 && static_cast<int>(text.size()) > MaxLength ? text.substr(0, MaxLength) : text;
  itemIndex_ = -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[i] == text_) itemIndex_ = i;
  if (edit_) {
    TNotifyEvent keep = std::move(edit_->OnChange);
    edit_->OnChange = nullptr;
    edit_->SetText(text_);
    edit_->OnChange = std::move(keep);
  }
}

// The path for the user's choices. OnChange needs a new index or a text that differs from the
// entry, for example after typing; OnSelect comes for every valid choice, also of the same entry.
void TComboBox::ChooseItem(int index) {
  if (index < 0 || index >= Count()) return;
  bool changed = index != itemIndex_ || Text() != items_[index];
  SetItemIndex(index);
  if (changed && OnChange) OnChange(this);
  if (OnSelect) OnSelect(this);
}

// The list window is made at the first drop and afterwards just hidden, so its visibility is the
// state.
bool TComboBox::DroppedDown() const { return list_ && list_->Visible(); }

int TComboBox::HighlightIndex() const { return DroppedDown() ? list_->Hot() : -1; }

void TComboBox::SetHighlightIndex(int index) {
  if (DroppedDown()) list_->SetHot(index);
}

// The list's place on the screen, below the box and as wide as it. The height is the rows plus two
// border pixels: 8 rows at 13 font pixels make 8 * 18 + 2 = 146.
TRect TComboBox::DroppedRect() const {
  const TWindow* top = const_cast<TComboBox*>(this)->TopLevelWindow();
  int rows = std::max(1, std::min(DropDownCount, Count()));
  int h = rows * (ItemHeight > 0 ? ItemHeight : FontPixels + 5) + 2;
  TPoint p = ClientToTopLevel({0, Height()});
  if (top) p = {p.x + top->Left(), p.y + top->Top()};
  // Above the box when the screen has no room below.
  TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  // Suppose the box ends at y = 1000 and is 21 high, the list is 146 high and the screen ends at
  // 1024. The list would reach 1146, so it moves up to 833 and ends at 979, the top of the box.
  // Without room above either, it stays below.
  if (p.y + h > work.bottom && p.y - Height() - h >= work.top) p.y -= Height() + h;
  return {p.x, p.y, p.x + Width(), p.y + h};
}

void TComboBox::DoDropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::DoCloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TComboBox::SetDroppedDown(bool down) {
  // A repeated request is ignored, so an open list is not set up again and OnCloseUp is not raised
  // for a closed one.
  if (down == DroppedDown()) return;
  TWindow* top = TopLevelWindow();
  if (down) {
    if (!top || top == this || !Showing()) return;
    // Raised before the list is sized, so a handler can still fill in or change the entries.
    DoDropDown();
    if (!list_) list_ = new TComboList(this);
    list_->FontPixels = FontPixels;
    TRect r = DroppedRect();
    list_->SetBounds(r.left, r.top, r.Width(), r.Height());
    list_->Top = 0;
    list_->Keyed = false;
    // The list is still hidden here, so SetHot scrolls to the current entry without an event. The
    // highlight is then reported once after the list is shown; an empty list has none to report.
    list_->ResetHot();
    list_->SetHot(std::max(itemIndex_, 0));
    list_->SetVisible(true);
    if (list_->Hot() >= 0 && OnHighlight) OnHighlight(this);
  } else {
    // Hidden before the event, so that OnCloseUp handlers find DroppedDown false.
    list_->SetVisible(false);
    DoCloseUp();
  }
  Invalidate();
}

void TComboBox::LeaveList() {
  if (!DroppedDown()) return;
  // The entry the keys went to is the user's choice, also when the focus leaves (another
  // control's key); one the pointer only passed over is not.
  const int hot = list_->Keyed ? list_->Hot() : -1;
  SetDroppedDown(false);
  if (hot >= 0) ChooseItem(hot);
}

// Handles a key for both the box and its edit, and returns whether it was used. F4, or Alt with Up
// or Down, opens and closes the list. With the list open the keys move the highlight; with it
// closed they choose entries at once.
bool TComboBox::HandleKey(uint16_t vk, bool alt) {
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    SetDroppedDown(!DroppedDown());
    return true;
  }
  if (DroppedDown()) {
    int n = Count(), hot = list_->Hot();
    // Stops at both ends of the list and marks the highlight as keyed, so that LeaveList chooses
    // it if the focus goes.
    auto move = [&](int i) {
      list_->SetHot(std::clamp(i, 0, n - 1));
      list_->Keyed = true;
      return true;
    };
    switch (vk) {
      case VK_UP:
        return move(hot - 1);
      case VK_DOWN:
        return move(hot + 1);
      case VK_PRIOR:
        return move(hot - list_->Rows());
      case VK_NEXT:
        return move(hot + list_->Rows());
      case VK_HOME:
      case VK_END:
        if (edit_) return false;  // the edit's own keys
        return move(vk == VK_HOME ? 0 : n - 1);
      case VK_RETURN:
        // The entry was read before closing. With nothing highlighted it is -1, which ChooseItem
        // ignores.
        SetDroppedDown(false);
        ChooseItem(hot);
        return true;
      case VK_ESCAPE:
        SetDroppedDown(false);
        return true;
      default:
        return false;
    }
  }
  int n = Count();
  if (n == 0) return false;
  // Without a selection this is -1, and both Up and Down then lead to entry 0.
  int i = itemIndex_;
  switch (vk) {
    case VK_UP:
      i = std::max(0, i - 1);
      break;
    case VK_DOWN:
      i = std::min(n - 1, i + 1);
      break;
    case VK_HOME:
    case VK_END:
      if (edit_) return false;  // the edit's own keys
      i = vk == VK_HOME ? 0 : n - 1;
      break;
    default:
      return false;
  }
  ChooseItem(i);
  return true;
}

void TComboBox::Paint(TCanvas& c) {
  TRect r = ClientRect();
  bool focused = Focused() || (edit_ && edit_->Focused());
  c.FillRectColor(r, style_ != csDropDown ? Theme::kButtonFace : Color);
  FrameRectColor(c, r, focused || DroppedDown() ? Theme::kAccent : Theme::kBorder);
  DrawDropArrow(c, {r.right - kArrowWidth, 0, r.right, r.bottom}, TextColor());
  // The edit paints its own area; what follows is for the styles without one.
  if (edit_) return;
  PrepareFont(c);
  int y = (Height() - UiLineHeight(c)) / 2;
  if (focused && !DroppedDown() && ShowCues())
    c.FillRectColor({2, 2, r.right - kArrowWidth, r.bottom - 2}, Theme::kSelection);
  int saved = c.SaveState();
  // Keeps long texts and owner drawing off the frame and the drop button.
  c.IntersectClipRect({1, 1, r.right - kArrowWidth, r.bottom - 1});
  bool selected = focused && !DroppedDown() && ShowCues();
  if (style_ == csOwnerDrawFixed && OnDrawItem)
    OnDrawItem(this, c, itemIndex_, {2, 2, r.right - kArrowWidth, r.bottom - 2}, selected);
  else
    DrawTextAt(c, 4, y, text_, selected ? Theme::kSelectionText : TextColor());
  c.RestoreState(saved);
}

bool TComboBox::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Style" && v.Kind == TPropValue::pvIdent) {
    if (v.Str == "csDropDown") return SetStyle(csDropDown), true;
    if (v.Str == "csDropDownList") return SetStyle(csDropDownList), true;
    if (v.Str == "csOwnerDrawFixed") return SetStyle(csOwnerDrawFixed), true;
    return false;
  }
  if (name == "Items.Strings") {
    std::vector<WideString> items;
    if (!ReadItemList(v, items)) return false;
    // Cleared once the new entries have been read successfully, so a value of the wrong kind
    // leaves the old ones in place.
    ClearItems();
    for (WideString& s : items) AddItem(s);
    return true;
  }
  if (v.Kind == TPropValue::pvInt) {
    if (name == "ItemIndex") return SetItemIndex(static_cast<int>(v.Int)), true;
    if (name == "DropDownCount") return DropDownCount = std::clamp(static_cast<int>(v.Int), 1, 50), true;
    if (name == "ItemHeight") return ItemHeight = std::clamp(static_cast<int>(v.Int), 0, 200), true;
    if (name == "MaxLength") {
      MaxLength = std::max(0, static_cast<int>(v.Int));
      if (edit_) edit_->MaxLength = MaxLength;
      return true;
    }
  }
  if (name == "Text" && v.Kind == TPropValue::pvString) return SetText(v.AsText()), true;
  // Accepted so that loading goes on, but without effect here.
  if (name == "Sorted" || name == "AutoComplete") return true;
  return TControl::SetProperty(name, v);
}

bool TComboBox::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  if (name == "OnSelect") return OnSelect = std::move(handler), true;
  if (name == "OnDropDown") return OnDropDown = std::move(handler), true;
  if (name == "OnCloseUp") return OnCloseUp = std::move(handler), true;
  if (name == "OnHighlight") return OnHighlight = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// The size and enabled state may have been set after the edit was created, so the edit is brought
// into line once loading is done.
void TComboBox::Loaded() {
  TControl::Loaded();
  PlaceEdit();
  if (edit_) {
    edit_->TabOrder = 0;
    edit_->SetEnabled(Enabled());
  }
}

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TControl(owner) { SetVisible(false); }

TPageControl* TTabSheet::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

// Counts sheets with hidden tabs too, as SetActivePageIndex does, so the two numbers match. It is
// -1 outside a page control.
int TTabSheet::PageIndex() const {
  TPageControl* pc = PageControl();
  if (!pc) return -1;
  std::vector<TTabSheet*> pages = pc->Pages();
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

bool TTabSheet::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "TabVisible" && v.Kind == TPropValue::pvBool) return TabVisible = v.Int != 0, true;
  // The sheet belongs to the page control it is read into.
  if (name == "PageControl" || name == "ImageIndex") return true;
  return TControl::SetProperty(name, v);
}

// ---- TPageControl

TPageControl::TPageControl(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 289, 193);
  TabStop = true;
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p = MousePoint(m.LParam);
    for (TTabSheet* s : Pages())
      if (s->TabVisible && TabRect(s).Contains(p.x, p.y)) {
        UserSelect(s);
        return;
      }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    if (m.WParam == VK_LEFT || m.WParam == VK_RIGHT) SelectNextPage(m.WParam == VK_RIGHT);
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (m.WParam == VK_LEFT || m.WParam == VK_RIGHT) return;
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

// Gathered from the children at each call, so the order of the children is the page order.
std::vector<TTabSheet*> TPageControl::Pages() const {
  std::vector<TTabSheet*> pages;
  for (TWindow* w : Children())
    if (auto* s = dynamic_cast<TTabSheet*>(w)) pages.push_back(s);
  return pages;
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

// An index out of range passes null, and PlaceSheets then falls back to the first sheet.
void TPageControl::SetActivePageIndex(int index) {
  std::vector<TTabSheet*> pages = Pages();
  SetActivePage(index >= 0 && index < static_cast<int>(pages.size()) ? pages[index] : nullptr);
}

// Switches without asking OnChanging or raising OnChange; UserSelect adds both. A sheet of another
// page control is refused.
void TPageControl::SetActivePage(TTabSheet* sheet) {
  if (sheet && sheet->PageControl() != this) return;
  TTabSheet* old = active_;
  active_ = sheet;
  // The focus does not stay on a control of a sheet that goes away.
  TWindow* focused = Application().Focused();
  // Worked out before PlaceSheets hides the old sheet, while the focus is still where the user
  // left it.
  bool refocus = old && old != sheet && focused && old->IsAncestorOf(focused);
  PlaceSheets();
  if (refocus) {
    // The page control itself is preferred. If it cannot take the focus, the first tab stop inside
    // the new sheet does.
    TWindow* target = CanFocus() ? this : FirstTabStop(sheet);
    if (target) target->SetFocus();
  }
  Invalidate();
}

// Zero when no sheet shows a tab. Painting, the sheet area and TabStop take this as the sign that
// there is no tab strip.
int TPageControl::TabHeight() const {
  for (TTabSheet* s : Pages())
    if (s->TabVisible) return FontPixels + 10;
  return 0;
}

// Adds up the widths of the visible tabs from x = 2, with 16 pixels of padding for each. Captions
// of 40 and 30 pixels give 2 to 58 and 58 to 104. A sheet without a visible tab gets an empty
// rectangle.
TRect TPageControl::TabRect(const TTabSheet* sheet) const {
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, FontPixels, FontBold);
  int x = 2, h = TabHeight();
  for (TTabSheet* s : Pages()) {
    if (!s->TabVisible) continue;
    int w = mc.TextWidth(StripAccelerator(s->Caption())) + 16;
    if (s == sheet) return {x, 0, x + w, h};
    x += w;
  }
  return {};
}

TRect TPageControl::SheetRect() const {
  int th = TabHeight();
  if (th == 0) return ClientRect();
  // A margin of 4 pixels inside the frame; the lower bounds keep the size from going negative in a
  // very small control.
  return {4, th + 4, std::max(4, Width() - 4), std::max(th + 4, Height() - 4)};
}

// Restores the rule that active_ is one of this control's own sheets, or null when there are none.
// All sheets get the same place, and the active one alone is shown.
void TPageControl::PlaceSheets() {
  std::vector<TTabSheet*> pages = Pages();
  if (!active_ || active_->PageControl() != this) active_ = pages.empty() ? nullptr : pages.front();
  TRect r = SheetRect();
  for (TTabSheet* s : pages) {
    s->SetBounds(r.left, r.top, r.Width(), r.Height());
    s->SetVisible(s == active_);
  }
  // Recomputed at each call, so a TabStop set from outside does not last.
  TabStop = TabHeight() > 0;
}

// The path for clicks and arrow keys. OnChanging can refuse by clearing allow, in which case
// nothing has changed yet; OnChange follows a completed switch.
bool TPageControl::UserSelect(TTabSheet* sheet) {
  if (!sheet || sheet == active_) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(sheet);
  if (OnChange) OnChange(this);
  return true;
}

void TPageControl::SelectNextPage(bool forward) {
  std::vector<TTabSheet*> pages;
  for (TTabSheet* s : Pages())
    if (s->TabVisible) pages.push_back(s);
  if (pages.size() < 2) return;
  auto it = std::find(pages.begin(), pages.end(), active_);
  size_t i = it == pages.end() ? 0 : static_cast<size_t>(it - pages.begin());
  // Backward is a step of size - 1, which avoids a negative index: with three tabs, 0 goes to (0 +
  // 2) % 3 = 2. An active sheet without a tab counts as position 0.
  i = (i + (forward ? 1 : pages.size() - 1)) % pages.size();
  UserSelect(pages[i]);
}

void TPageControl::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  int th = TabHeight();
  if (th == 0) return;
  FrameRectColor(c, {0, th - 1, Width(), Height()}, Theme::kBorder);
  PrepareFont(c);
  for (TTabSheet* s : Pages()) {
    if (!s->TabVisible) continue;
    TRect t = TabRect(s);
    bool on = s == active_;
    // The active tab is drawn two pixels wider on both sides and two higher, so that it stands in
    // front of its neighbours.
    TRect box = on ? TRect{t.left - 2, 0, t.right + 2, th} : TRect{t.left, 2, t.right, th - 1};
    c.FillRectColor(box, on ? Color : Theme::kButtonFace);
    FrameRectColor(c, {box.left, box.top, box.right, box.bottom + (on ? 0 : 1)}, Theme::kBorder);
    // Wipes the frame line under the active tab, which joins it to the page.
    if (on) c.FillRectColor({box.left + 1, th - 1, box.right - 1, th}, Color);
    int y = (th - UiLineHeight(c)) / 2 + (on ? 0 : 1);
    DrawCaption(c, t.left + 8, y, s->Caption(), s->IsEnabledInTree() ? TextColor() : Theme::kDisabledText, ShowCues());
    if (on && Focused() && ShowCues()) FrameRectColor(c, {t.left + 3, 3, t.right - 3, th - 3}, Theme::kAccent);
  }
}

bool TPageControl::SetProperty(std::string_view name, const TPropValue& v) {
  // Just the name is kept, because the sheet may not have been read yet. Loaded looks it up.
  if (v.Kind == TPropValue::pvIdent && name == "ActivePage") return activeName_ = v.Str, true;
  if (name == "TabIndex" && v.Kind == TPropValue::pvInt) return true;  // follows ActivePage
  return TControl::SetProperty(name, v);
}

bool TPageControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

void TPageControl::Loaded() {
  TControl::Loaded();
  TTabSheet* named = nullptr;
  if (!activeName_.empty() && Owner()) named = Owner()->Find<TTabSheet>(activeName_);
  activeName_.clear();
  // Set directly, so loading moves no focus. PlaceSheets then checks that the named sheet really
  // belongs to this control.
  if (named) active_ = named;
  PlaceSheets();
}

// ---- TTabControl

TTabControl::TTabControl(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 289, 193);
  TabStop = true;
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p = MousePoint(m.LParam);
    for (int i = 0; i < static_cast<int>(tabs_.size()); ++i)
      if (TabRect(i).Contains(p.x, p.y)) {
        if (CanFocus()) SetFocus();
        UserSelect(i);
        return;
      }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    const int n = static_cast<int>(tabs_.size());
    if (n < 2 || (m.WParam != VK_LEFT && m.WParam != VK_RIGHT)) return;
    // Without a selection either arrow goes to the first tab. Otherwise it wraps: with four tabs,
    // Left from 0 gives (0 + 3) % 4 = 3.
    const int i = index_ < 0 ? 0 : (index_ + (m.WParam == VK_RIGHT ? 1 : n - 1)) % n;
    UserSelect(i);
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (m.WParam == VK_LEFT || m.WParam == VK_RIGHT) return;
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

// The selection keeps its index while that still exists; otherwise it goes to the first tab, or to
// -1 without tabs. OnChange is not raised.
void TTabControl::SetTabs(std::vector<WideString> tabs) {
  tabs_ = std::move(tabs);
  if (index_ >= static_cast<int>(tabs_.size())) index_ = tabs_.empty() ? -1 : 0;
  Invalidate();
}

void TTabControl::DeleteTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  tabs_.erase(tabs_.begin() + index);
  // Keeps the same tab selected when one before it goes: with index_ = 3, deleting tab 1 gives 2.
  // If the selected tab itself goes, its successor takes the index, or the one before it when it
  // was the last.
  if (index_ > index || index_ >= static_cast<int>(tabs_.size())) --index_;
  if (index_ < 0 && !tabs_.empty()) index_ = 0;
  Invalidate();
}

void TTabControl::SetTabIndex(int index) {
  index_ = index >= 0 && index < static_cast<int>(tabs_.size()) ? index : -1;
  Invalidate();
}

// The path for clicks and arrow keys. SetTabIndex alone raises no event, so code can select
// without calling its own handler.
void TTabControl::UserSelect(int index) {
  if (index == index_) return;
  SetTabIndex(index);
  if (OnChange) OnChange(this);
}

int TTabControl::TabHeight() const { return tabs_.empty() ? 0 : FontPixels + 10; }

// The same layout as in TPageControl, computed from captions alone, as there are no sheets here.
TRect TTabControl::TabRect(int index) const {
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, FontPixels, FontBold);
  int x = 2;
  const int h = TabHeight();
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const int w = mc.TextWidth(StripAccelerator(tabs_[static_cast<size_t>(i)])) + 16;
    if (i == index) return {x, 0, x + w, h};
    x += w;
  }
  return {};
}

void TTabControl::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  const int th = TabHeight();
  if (th == 0) return;
  FrameRectColor(c, {0, th - 1, Width(), Height()}, Theme::kBorder);
  PrepareFont(c);
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const TRect t = TabRect(i);
    const bool on = i == index_;
    TRect box = on ? TRect{t.left - 2, 0, t.right + 2, th} : TRect{t.left, 2, t.right, th - 1};
    c.FillRectColor(box, on ? Color : Theme::kButtonFace);
    FrameRectColor(c, {box.left, box.top, box.right, box.bottom + (on ? 0 : 1)}, Theme::kBorder);
    if (on) c.FillRectColor({box.left + 1, th - 1, box.right - 1, th}, Color);
    const int y = (th - UiLineHeight(c)) / 2 + (on ? 0 : 1);
    DrawCaption(c, t.left + 8, y, tabs_[static_cast<size_t>(i)], IsEnabledInTree() ? TextColor() : Theme::kDisabledText,
                ShowCues());
    if (on && Focused() && ShowCues()) FrameRectColor(c, {t.left + 3, 3, t.right - 3, th - 3}, Theme::kAccent);
  }
}

bool TTabControl::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Tabs.Strings") {
    std::vector<WideString> tabs;
    if (!ReadItemList(v, tabs)) return false;
    SetTabs(std::move(tabs));
    return true;
  }
  // The range is checked against the tabs present at this moment, so the tabs must be set before
  // the index.
  if (name == "TabIndex" && v.Kind == TPropValue::pvInt) return SetTabIndex(static_cast<int>(v.Int)), true;
  return TControl::SetProperty(name, v);
}

bool TTabControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// ---- TMemo

TMemo::TMemo(TComponent* owner) : TControl(owner) {
  TabStop = true;
  Color = Theme::kFieldBack;
  Cursor = crIBeam;
  SetBounds(0, 0, 185, 89);
  ShowCaretWhileFocused([this] { UpdateCaret(); });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    char16_t ch = static_cast<char16_t>(m.WParam);
    if (ReadOnly) return;
    if (ch == 8) {
      // Without a selection, Backspace selects the character before the caret, or the line end
      // when the caret is at column 0. Inserting nothing then deletes it, which joins the two
      // lines.
      if (anchor_ == caret_) {
        if (caret_.Col > 0)
          anchor_.Col = caret_.Col - 1;
        else if (caret_.Line > 0)
          anchor_ = {caret_.Line - 1, static_cast<int>(lines_[caret_.Line - 1].size())};
      }
      Insert(u"");
    } else if (ch == 13) {
      if (WantReturns) Insert(u"\n");
    } else if (ch == 9) {
      if (WantTabs) Insert(u"\t");
    } else if (ch >= 0x20) {
      Insert(WideStringView(&ch, 1));
    }
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    bool shift = Application().ShiftState() & ssShift;
    bool ctrl = Application().ShiftState() & ssCtrl;
    BuildRows();
    TPos p = caret_;
    int row = RowOf(caret_);
    // Vertical moves aim for the x where they began, so passing through a short row does not pull
    // the caret to the left.
    int x = wantedX_ >= 0 ? wantedX_ : XOf(caret_);
    bool vertical = false;
    switch (m.WParam) {
      case VK_LEFT:
        if (p.Col > 0)
          --p.Col;
        else if (p.Line > 0)
          p = {p.Line - 1, static_cast<int>(lines_[p.Line - 1].size())};
        break;
      case VK_RIGHT:
        if (p.Col < static_cast<int>(lines_[p.Line].size()))
          ++p.Col;
        else if (p.Line + 1 < static_cast<int>(lines_.size()))
          p = {p.Line + 1, 0};
        break;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: {
        // A page is one row less than the view, so that one row stays as context: 6 visible rows
        // move by 5.
        int step = m.WParam == VK_UP ? -1 : m.WParam == VK_DOWN ? 1 : (m.WParam == VK_PRIOR ? -1 : 1) * std::max(1, VisibleRows() - 1);
        p = PosAtRowX(std::clamp(row + step, 0, static_cast<int>(rows_.size()) - 1), x);
        vertical = true;
        break;
      }
      case VK_HOME:
        // Home goes to the start of the wrapped row, not of the line; with Ctrl it goes to the
        // start of the text.
        p = ctrl ? TPos{} : TPos{p.Line, rows_[row].Start};
        break;
      case VK_END:
        if (ctrl)
          p = {static_cast<int>(lines_.size()) - 1, static_cast<int>(lines_.back().size())};
        else
          p = {p.Line, rows_[row].Start + rows_[row].Length};
        break;
      case VK_DELETE:
        if (ReadOnly) return;
        if (anchor_ == caret_) {
          if (caret_.Col < static_cast<int>(lines_[caret_.Line].size()))
            anchor_.Col = caret_.Col + 1;
          else if (caret_.Line + 1 < static_cast<int>(lines_.size()))
            anchor_ = {caret_.Line + 1, 0};
        }
        Insert(u"");
        // Insert has already placed the caret, so the move below is skipped.
        return;
      default:
        return;
    }
    MoveCaret(p, shift);
    // Set after the move: vertical keys keep the target x, other keys forget it.
    wantedX_ = vertical ? x : -1;
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    uint16_t k = static_cast<uint16_t>(m.WParam);
    // Page Up to Down covers the paging keys, End, Home and the arrows, whose codes follow one
    // another. Enter and Tab are kept just when the memo takes them as text.
    if ((k >= VK_PRIOR && k <= VK_DOWN) || (k == VK_RETURN && WantReturns) || (k == VK_TAB && WantTabs)) return;
    DefaultHandler(m);
  });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint pt = MousePoint(m.LParam);
    MoveCaret(PosAtPoint(pt.x, pt.y), Application().ShiftState() & ssShift);
    selecting_ = true;
    // With the capture the selection keeps following the pointer when it leaves the memo.
    Application().SetCapture(this);
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    if (!selecting_) return;
    TPoint pt = MousePoint(m.LParam);
    MoveCaret(PosAtPoint(pt.x, pt.y), true);
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) {
    selecting_ = false;
    if (Application().Capture() == this) Application().ReleaseCapture();
  });
  SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) {
    BuildRows();
    int delta = HiWordSigned(static_cast<intptr_t>(m.WParam));
    int maxTop = std::max(0, static_cast<int>(rows_.size()) - VisibleRows());
    // One usual wheel notch of 120 scrolls three rows. The caret's place in the text stays as it
    // is, so it may scroll out of view.
    TopRow = std::clamp(TopRow - delta / 40, 0, maxTop);
    UpdateCaret();
    Invalidate();
  });
}

// Line ends become two characters, which is also how Offset and PosOf count them; the three must
// agree.
WideString TMemo::Text() const {
  WideString t;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) t += u"\r\n";
    t += lines_[i];
  }
  return t;
}

void TMemo::SetText(WideStringView text) {
  std::vector<WideString> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t ch = text[i];
    if (ch == u'\r' || ch == u'\n') {
      // A CR LF pair is one line end, and a lone CR or LF also counts as one: "a\r\nb\n" gives
      // "a", "b" and an empty line.
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += ch;
    }
  }
  SetLines(std::move(lines));
}

void TMemo::SetLines(std::vector<WideString> lines) {
  // There is at least one line at all times, and the rest of the memo indexes lines_ without
  // checking.
  if (lines.empty()) lines.emplace_back();
  lines_ = std::move(lines);
  anchor_ = caret_ = {};
  TopRow = 0;
  rowsValid_ = false;
  UpdateCaret();
  Invalidate();
  if (OnChange) OnChange(this);
}

int TMemo::Offset(TPos p) const {
  int o = 0;
  for (int i = 0; i < p.Line; ++i) o += static_cast<int>(lines_[i].size()) + 2;
  return o + p.Col;
}

TMemo::TPos TMemo::PosOf(int offset) const {
  offset = std::max(0, offset);
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    int n = static_cast<int>(lines_[i].size());
    if (offset <= n || i + 1 == static_cast<int>(lines_.size())) return {i, std::min(offset, n)};
    offset -= n + 2;
    if (offset < 0) return {i, n};  // inside a line end
  }
  return {};
}

// The anchor may lie on either side of the caret, so the smaller of the two is the start.
int TMemo::SelStart() const { return Offset(std::min(anchor_, caret_)); }
int TMemo::SelLength() const { return Offset(std::max(anchor_, caret_)) - SelStart(); }

void TMemo::SetSel(int start, int length) {
  anchor_ = PosOf(start);
  caret_ = PosOf(start + std::max(0, length));
  wantedX_ = -1;
  MakeCaretVisible();
  Invalidate();
}

// Replaces the selection with s; typing, deleting and new lines come through here. Line ends in s
// must be plain "\n", because other characters are stored as text.
void TMemo::Insert(WideStringView s) {
  TPos a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  int total = 0;
  for (const WideString& l : lines_) total += static_cast<int>(l.size());
  // Offsets count two for a line end, but MaxLength does not count line ends, so they are taken
  // out again.
  int removed = Offset(b) - Offset(a) - 2 * (b.Line - a.Line);
  int added = static_cast<int>(std::count_if(s.begin(), s.end(), [](char16_t c) { return c != u'\n'; }));
  // Text that would pass the limit is refused as a whole. Deletions and bare line ends add nothing
  // and go through. With a limit of 5, total 4, removed 1 and added 2 just fits.
  if (MaxLength > 0 && total - removed + added > MaxLength && added > 0) return;
  WideString tail = lines_[b.Line].substr(b.Col);
  WideString head = lines_[a.Line].substr(0, a.Col);
  std::vector<WideString> pieces(1, head);
  for (char16_t ch : s) {
    if (ch == u'\n')
      pieces.emplace_back();
    else
      pieces.back() += ch;
  }
  // Taken before the tail is added, so the caret lands behind the inserted text. Splitting "abcd"
  // at column 2 gives "ab" and "cd" with the caret at column 0 of the second.
  TPos end{a.Line + static_cast<int>(pieces.size()) - 1, static_cast<int>(pieces.back().size())};
  pieces.back() += tail;
  lines_.erase(lines_.begin() + a.Line, lines_.begin() + b.Line + 1);
  lines_.insert(lines_.begin() + a.Line, pieces.begin(), pieces.end());
  anchor_ = caret_ = end;
  wantedX_ = -1;
  // Must come before MakeCaretVisible, which rebuilds the rows from the changed lines.
  rowsValid_ = false;
  MakeCaretVisible();
  Invalidate();
  if (OnChange) OnChange(this);
}

// Without extend the anchor follows and the selection collapses. The position is taken as it is,
// so callers must pass one that exists.
void TMemo::MoveCaret(TPos p, bool extend) {
  caret_ = p;
  if (!extend) anchor_ = p;
  MakeCaretVisible();
  Invalidate();
}

// Splits the lines into display rows and keeps them until rowsValid_ is cleared, so whatever
// changes the text or the wrapping must clear it. Rows follow the order of the lines, and even an
// empty line gets one.
void TMemo::BuildRows() {
  if (rowsValid_) return;
  rows_.clear();
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, FontPixels, FontBold);
  int width = Width() - 8;
  for (int li = 0; li < static_cast<int>(lines_.size()); ++li) {
    const WideString& l = lines_[li];
    int start = 0, n = static_cast<int>(l.size());
    if (!WordWrap || width <= 0) {
      rows_.push_back({li, 0, n});
      continue;
    }
    do {
      // The longest piece that fits, broken after a blank when there is one.
      int end = start;
      while (end < n && mc.TextWidth(WideStringView(l).substr(start, end - start + 1)) <= width) ++end;
      if (end < n) {
        // Goes back to just behind the last blank. If 8 characters of "hello world" fit, the break
        // moves from 8 to 6, giving the rows "hello " and "world".
        int brk = end;
        while (brk > start && l[brk - 1] != u' ') --brk;
        // A word too long for the width is cut where it stops fitting. At least one character is
        // taken, or a very narrow memo would loop forever.
        end = brk > start ? brk : std::max(end, start + 1);
      }
      rows_.push_back({li, start, end - start});
      start = end;
    } while (start < n);
  }
  rowsValid_ = true;
}

int TMemo::RowOf(TPos p) {
  BuildRows();
  int found = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (rows_[i].Line < p.Line) continue;
    if (rows_[i].Line > p.Line) break;
    // The last row that starts at or before the column wins, so a position exactly at a wrap
    // belongs to the following row.
    if (rows_[i].Start <= p.Col) found = i;
  }
  return found;
}

int TMemo::XOf(TPos p) {
  BuildRows();
  const TRow& r = rows_[RowOf(p)];
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, FontPixels, FontBold);
  return 4 + mc.TextWidth(WideStringView(lines_[p.Line]).substr(r.Start, p.Col - r.Start));
}

// Finds the place between characters nearest to x: a character is passed once x reaches the middle
// of it.
TMemo::TPos TMemo::PosAtRowX(int row, int x) {
  BuildRows();
  const TRow& r = rows_[std::clamp(row, 0, static_cast<int>(rows_.size()) - 1)];
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, FontPixels, FontBold);
  WideStringView line(lines_[r.Line]);
  int best = r.Start;
  for (int k = 0; k <= r.Length; ++k) {
    int cx = 4 + mc.TextWidth(line.substr(r.Start, k));
    int prev = k ? 4 + mc.TextWidth(line.substr(r.Start, k - 1)) : cx;
    if (x >= (prev + cx) / 2) best = r.Start + k;
  }
  // A wrapped row ends before its break: the caret stays on the row.
  bool wrapped = row + 1 < static_cast<int>(rows_.size()) && rows_[row + 1].Line == r.Line;
  // RowOf would count the end of a wrapped row to the next one. Stepping back over the trailing
  // blank keeps the caret here: for "hello " column 6 becomes 5.
  if (wrapped && best == r.Start + r.Length && r.Length > 0) best = r.Start + r.Length - (line[r.Start + r.Length - 1] == u' ' ? 1 : 0);
  return {r.Line, best};
}

TMemo::TPos TMemo::PosAtPoint(int x, int y) {
  BuildRows();
  // Points above the text count as the first visible row. With TopRow = 3 and rows of 16 pixels, y
  // = 40 gives 3 + 38 / 16 = 5.
  int row = TopRow + std::max(0, (y - 2)) / RowHeight();
  return PosAtRowX(std::min(row, static_cast<int>(rows_.size()) - 1), x);
}

int TMemo::VisibleRows() const { return std::max(1, (Height() - 4) / RowHeight()); }

// Scrolls by the least amount that brings the caret's row into view.
void TMemo::MakeCaretVisible() {
  int row = RowOf(caret_);
  if (row < TopRow) TopRow = row;
  if (row >= TopRow + VisibleRows()) TopRow = row - VisibleRows() + 1;
  UpdateCaret();
}

void TMemo::UpdateCaret() {
  // The application has one shared caret; while another control owns it, this memo must not move
  // it.
  if (Application().Caret().Owner != this) return;
  int row = RowOf(caret_);
  Application().SetCaretPos(std::min(XOf(caret_), Width() - 2), 2 + (row - TopRow) * RowHeight());
}

void TMemo::Paint(TCanvas& c) {
  BuildRows();
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, Focused() ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  int saved = c.SaveState();
  c.IntersectClipRect({1, 1, r.right - 1, r.bottom - 1});
  TPos a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  int rh = RowHeight();
  for (int i = TopRow, y = 2; i < static_cast<int>(rows_.size()) && y < r.bottom; ++i, y += rh) {
    const TRow& row = rows_[i];
    WideStringView line(lines_[row.Line]);
    WideStringView text = line.substr(row.Start, row.Length);
    if (Focused() && !(a == b)) {
      TPos rs{row.Line, row.Start}, re{row.Line, row.Start + row.Length};
      // The part of the selection that lies within this row.
      TPos s = std::max(a, rs), e = std::min(b, re);
      // The second case is a row without selected characters whose line end is selected, such as
      // an empty line inside the selection; it still gets a narrow mark.
      if (s < e || (s == e && b.Line > row.Line && e == re && a < re)) {
        int x0 = 4 + c.TextWidth(line.substr(row.Start, s.Col - row.Start));
        int x1 = 4 + c.TextWidth(line.substr(row.Start, e.Col - row.Start));
        if (b.Line > row.Line && e == re) x1 += 4;  // the line end is selected too
        c.FillRectColor({x0, y, x1, y + rh}, Theme::kSelection);
      }
    }
    DrawTextAt(c, 4, y, text, TextColor());
  }
  // A thin bar shows where the rows in view stand among all of them.
  int total = static_cast<int>(rows_.size()), shown = VisibleRows();
  if (total > shown) {
    int track = r.Height() - 4;
    // With 100 rows, 10 in view, TopRow = 50 and a track of 96 the bar starts at 2 + 48 = 50 and
    // is 9 high. It gets no shorter than 8, so it stays visible in long texts.
    int top = 2 + track * TopRow / total, h = std::max(8, track * shown / total);
    c.FillRectColor({r.right - 5, top, r.right - 2, std::min(top + h, r.bottom - 2)}, Theme::kBorder);
  }
  c.RestoreState(saved);
}

bool TMemo::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Lines.Strings") {
    std::vector<WideString> lines;
    if (!ReadItemList(v, lines)) return false;
    return SetLines(std::move(lines)), true;
  }
  if (name == "Text" && v.Kind == TPropValue::pvString) return SetText(v.AsText()), true;
  if (v.Kind == TPropValue::pvBool) {
    if (name == "ReadOnly") return ReadOnly = v.Int != 0, true;
    // The rows depend on the wrapping, so they must be built again.
    if (name == "WordWrap") return WordWrap = v.Int != 0, rowsValid_ = false, true;
    if (name == "WantReturns") return WantReturns = v.Int != 0, true;
    if (name == "WantTabs") return WantTabs = v.Int != 0, true;
  }
  if (name == "MaxLength" && v.Kind == TPropValue::pvInt) return MaxLength = std::max(0, static_cast<int>(v.Int)), true;
  // An identifier is accepted but not stored; the memo draws its own position bar.
  if (name == "ScrollBars") return v.Kind == TPropValue::pvIdent;
  return TControl::SetProperty(name, v);
}

bool TMemo::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// ---- TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 105, 105);
  ClickOnRelease();
}

void TPaintBox::Paint(TCanvas& c) {
  if (!OnPaint) return;
  // The canvas belongs to this one paint. The guard clears the pointer on the way out, even if the
  // handler throws, so that it is not left pointing at a canvas that is gone.
  struct TReset {
    TCanvas*& p;
    ~TReset() { p = nullptr; }
  } reset{canvas_};
  canvas_ = &c;
  PrepareFont(c);
  OnPaint(this);
}

bool TPaintBox::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnPaint") return OnPaint = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// Lets these classes be created by name. Each factory passes on the owner it is given, so a new
// control class needs an entry here too.
void RegisterMoreStandardControls() {
  RegisterComponentClass("TRadioButton", [](TComponent* o) -> TComponent* { return new TRadioButton(o); });
  RegisterComponentClass("TColorRadioButton", [](TComponent* o) -> TComponent* { return new TColorRadioButton(o); });
  RegisterComponentClass("TGroupBox", [](TComponent* o) -> TComponent* { return new TGroupBox(o); });
  RegisterComponentClass("TComboBox", [](TComponent* o) -> TComponent* { return new TComboBox(o); });
  RegisterComponentClass("TTabSheet", [](TComponent* o) -> TComponent* { return new TTabSheet(o); });
  RegisterComponentClass("TPageControl", [](TComponent* o) -> TComponent* { return new TPageControl(o); });
  RegisterComponentClass("TTabControl", [](TComponent* o) -> TComponent* { return new TTabControl(o); });
  RegisterComponentClass("TMemo", [](TComponent* o) -> TComponent* { return new TMemo(o); });
  RegisterComponentClass("TPaintBox", [](TComponent* o) -> TComponent* { return new TPaintBox(o); });
}
