// The rest of the standard controls that dialogs are built of, in the same theme as Controls.h:
// radio button, group box, combo box (drop-down list and editable), page control with its
// sheets, multi-line edit and paint box. The password edit is a TEdit with a PasswordChar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

// Radio buttons that share a parent are one group: checking one clears the others, also across
// visual groups of that parent. The tab stop follows the checked state.
class TRadioButton : public TCheckRadBox {
 public:
  explicit TRadioButton(TComponent* owner);
  const char* ClassName() const override { return "TRadioButton"; }
  bool Checked() const { return checked_; }
  // Checks (clearing the other buttons of the group, then the click event) or clears the button.
  void SetChecked(bool checked);
  void Check() { SetChecked(true); }
  void Click() override;  // the user's click: checks
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  // The radio buttons of the group, in tab order.
  std::vector<TRadioButton*> Group();

 private:
  bool checked_ = false;
};

// The same radio button under the name the coloured captions are kept by.
class TColorRadioButton : public TRadioButton {
 public:
  using TRadioButton::TRadioButton;
  const char* ClassName() const override { return "TColorRadioButton"; }
};

// A frame with a caption round a group of controls (its children).
class TGroupBox : public TControl {
 public:
  explicit TGroupBox(TComponent* owner);
  const char* ClassName() const override { return "TGroupBox"; }
  void Paint(TCanvas& c) override;
};

class TComboEdit;
class TComboList;

enum TComboStyle : uint8_t {
  csDropDown,         // an edit with a list to choose from
  csDropDownList,     // only the entries of the list
  csOwnerDrawFixed,   // a drop-down list whose entries OnDrawItem paints, all of one height
};

// Paints one entry of an owner-drawn combo box (index -1: the box's face with nothing chosen).
using TDrawComboItemEvent =
    std::function<void(TObject* sender, TCanvas& canvas, int index, const TRect& rect, bool selected)>;

class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;
  const char* ClassName() const override { return "TComboBox"; }

  TComboStyle Style() const { return style_; }
  void SetStyle(TComboStyle style);

  // The entries, each with a number of the caller's (item data).
  const std::vector<WideString>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  void AddItem(const WideString& text, intptr_t data = 0);
  void ClearItems();
  intptr_t ItemData(int index) const;
  int IndexOfData(intptr_t data) const;  // -1 when absent

  // The selected entry (-1 none). Setting it in code raises no event.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The text shown: the selected entry, or what was typed in an editable combo box.
  WideString Text() const;
  void SetText(const WideString& text);
  int MaxLength = 0;  // editable combo box; 0 = no limit
  // The editable style's edit (nil for a drop-down list).
  TEdit* EditControl() const;

  // The list below the box (above it when the screen has no room below): a pop-up window of its
  // own, so that it may reach past the edges of the box's window.
  int DropDownCount = 8;  // rows shown at most
  bool DroppedDown() const;
  void SetDroppedDown(bool down);
  // The list's rectangle on the screen (where it stands, or would stand when dropped).
  TRect DroppedRect() const;
  // The entry highlighted in the open list (-1 while it is closed).
  int HighlightIndex() const;
  void SetHighlightIndex(int index);
  // The owner-drawn style's row height.
  int ItemHeight = 0;  // 0: the font's

  // OnChange: the text or the selection changed by the user. OnSelect: an entry was chosen.
  // OnHighlight: the open list's highlight moved (nothing is chosen by that).
  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp, OnHighlight;
  TDrawComboItemEvent OnDrawItem;

  bool CanFocus() const override;
  // A drop-down list takes typed letters to find its entries.
  bool WantsChars() const override { return style_ != csDropDown; }
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  void Loaded() override;

  // The user chose an entry (from the list or with the keys): selects it and raises the events.
  void ChooseItem(int index);
  // The key handling the combo box shares with its edit; true when the key was taken.
  virtual bool HandleKey(uint16_t vk, bool alt = false);

 protected:
  void Resized() override;
  // Run just before the list opens and just after it closed (the events by default).
  virtual void DoDropDown();
  virtual void DoCloseUp();

 private:
  friend class TComboList;
  friend class TComboEdit;
  void PlaceEdit();
  // Closes the list as the focus leaves the box.
  void LeaveList();
  TComboStyle style_ = csDropDown;
  std::vector<WideString> items_;
  std::vector<intptr_t> data_;
  int itemIndex_ = -1;
  WideString text_;
  TComboEdit* edit_ = nullptr;
  TComboList* list_ = nullptr;
};

class TPageControl;

// One page of a page control: its controls are the sheet's children.
class TTabSheet : public TControl {
 public:
  explicit TTabSheet(TComponent* owner);
  const char* ClassName() const override { return "TTabSheet"; }
  bool TabVisible = true;
  TPageControl* PageControl() const;
  int PageIndex() const;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
};

// Tabs along the top; the active sheet fills the rest. Without visible tabs (a wizard) the
// sheets fill the whole control.
class TPageControl : public TControl {
 public:
  explicit TPageControl(TComponent* owner);
  const char* ClassName() const override { return "TPageControl"; }
  // The sheets, in order.
  std::vector<TTabSheet*> Pages() const;
  int PageCount() const { return static_cast<int>(Pages().size()); }
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* sheet);  // in code: no events
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // Ctrl+Tab and a click on a tab: OnChanging may refuse (allow = false), then OnChange.
  std::function<void(TObject* sender, bool& allow)> OnChanging;
  TNotifyEvent OnChange;
  void SelectNextPage(bool forward);
  int TabHeight() const;
  // The tab rectangles of the visible tabs, in the control's coordinates.
  TRect TabRect(const TTabSheet* sheet) const;
  TRect SheetRect() const;

  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  void Loaded() override;
  void PlaceSheets();

 protected:
  void Resized() override { PlaceSheets(); }

 private:
  bool UserSelect(TTabSheet* sheet);
  TTabSheet* active_ = nullptr;
  std::string activeName_;  // named in the description before the sheets exist
};

// A row of tabs without pages: the owner shows what the chosen tab stands for. TabIndex -1:
// no tab chosen.
class TTabControl : public TControl {
 public:
  explicit TTabControl(TComponent* owner);
  const char* ClassName() const override { return "TTabControl"; }
  const std::vector<WideString>& Tabs() const { return tabs_; }
  void SetTabs(std::vector<WideString> tabs);
  void DeleteTab(int index);
  int TabIndex() const { return index_; }
  void SetTabIndex(int index);  // in code: no events
  // A click on a tab or the arrow keys: OnChange after the index changed.
  TNotifyEvent OnChange;
  int TabHeight() const;
  TRect TabRect(int index) const;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 private:
  void UserSelect(int index);
  std::vector<WideString> tabs_;
  int index_ = -1;
};

// A multi-line edit. Lines end with CR LF in Text(); each line is kept without its end.
class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* owner);
  const char* ClassName() const override { return "TMemo"; }
  bool WantsChars() const override { return true; }

  WideString Text() const;  // lines joined by CR LF
  void SetText(WideStringView text);
  const std::vector<WideString>& Lines() const { return lines_; }
  void SetLines(std::vector<WideString> lines);
  // Positions count characters with two for each line end, as Text() holds them.
  int SelStart() const;
  int SelLength() const;
  void SetSel(int start, int length);
  int MaxLength = 0;  // characters without line ends; 0 = no limit
  bool ReadOnly = false;
  bool WordWrap = true;
  bool WantReturns = true;  // false: Enter is the form's (the default button)
  bool WantTabs = false;
  int TopRow = 0;  // first shown row
  TNotifyEvent OnChange;

  int RowHeight() const { return FontPixels + 3; }
  int VisibleRows() const;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  void Resized() override { rowsValid_ = false; }

 private:
  struct TPos {
    int Line = 0, Col = 0;
    bool operator==(const TPos&) const = default;
    bool operator<(const TPos& o) const { return Line < o.Line || (Line == o.Line && Col < o.Col); }
  };
  // A shown row: a piece of a line.
  struct TRow {
    int Line, Start, Length;
  };
  int Offset(TPos p) const;
  TPos PosOf(int offset) const;
  void Insert(WideStringView s);
  void MoveCaret(TPos p, bool extend);
  void BuildRows();
  int RowOf(TPos p);
  int XOf(TPos p);
  TPos PosAtRowX(int row, int x);
  TPos PosAtPoint(int x, int y);
  void MakeCaretVisible();
  void UpdateCaret();
  std::vector<WideString> lines_{WideString()};
  TPos anchor_, caret_;
  std::vector<TRow> rows_;
  bool rowsValid_ = false;
  bool selecting_ = false;
  int wantedX_ = -1;  // the column kept while moving up and down
};

// Paints through its OnPaint event, with the canvas of the paint at hand.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* owner);
  const char* ClassName() const override { return "TPaintBox"; }
  TNotifyEvent OnPaint;
  // The canvas of the paint in progress (nil outside OnPaint).
  TCanvas* Canvas() const { return canvas_; }
  void Paint(TCanvas& c) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 private:
  TCanvas* canvas_ = nullptr;
};

// Registers the controls above with the component reader.
void RegisterMoreStandardControls();
