// The standard controls, drawn by ourselves in the light theme: button, label, check box, list
// box, image, panel and edit. Captions mark their accelerator with "&" ("&&" is a plain "&").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

class TForm;

class TControl : public TWindow {
 public:
  explicit TControl(TComponent* owner, TWindowKind kind = wkChild);
  const char* ClassName() const override { return "TControl"; }

  const WideString& Caption() const { return caption_; }
  virtual void SetCaption(const WideString& caption);
  WideString Hint;
  uint32_t Color;
  int FontPixels = InterfaceMetrics().InterfaceFont.Pixels;
  bool FontBold = false;
  // The colour captions and texts are drawn in while the control is enabled ("Font.Color").
  uint32_t FontColor = Theme::kText;

  TNotifyEvent OnClick;
  // The control got the focus (after its own handling of it).
  TNotifyEvent OnEnter;
  virtual void Click();
  // The caption's accelerator was typed: focuses the control when it takes the focus and clicks
  // it. False when the control ignored it (the character then goes on).
  virtual bool AcceleratorPressed();
  TForm* ParentForm();
  void WndProc(TMessage& m) override;

  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  void PrepareFont(TCanvas& c) { SetUiFont(c, FontPixels, FontBold); }
  // False while the form hides focus rectangles and accelerator marks.
  bool ShowCues();
  // A release of the left button inside the control clicks it.
  void ClickOnRelease();
  // Text-field behaviour: a caret of the font's height while the control has the focus, placed by
  // placeCaret, and a repaint when the focus comes or goes.
  void ShowCaretWhileFocused(std::function<void()> placeCaret);
  // Check-box behaviour: the mouse captured on press clicks on release inside, Space clicks, and
  // the focus repaints.
  void ClickLikeCheckBox();
  uint32_t TextColor() const;
  // Overwrites the caption's characters with zeros and empties it (password boxes).
  void WipeCaption();

 private:
  WideString caption_;
};

// True while the focused control is a hot-key field: accelerators of captions then stay away.
bool HotKeyFieldFocused();

// Caption helpers: the text without accelerator marks, and the index of the marked character.
WideString StripAccelerator(WideStringView caption, size_t* accelIndex = nullptr);
char16_t AcceleratorChar(WideStringView caption);
// Splits text into lines no wider than maxWidth (CR, LF and CR LF break lines; tabs expand to
// eight spaces' width; a word longer than the line is broken inside).
std::vector<WideString> WrapText(TCanvas& canvas, WideStringView text, int maxWidth);
// The text cut at its end and followed by the ellipsis until it fits the width (as it is when
// it fits).
WideString CutToWidth(TCanvas& canvas, const WideString& text, int32_t width, WideStringView ellipsis);
// A small canvas for measuring text outside painting.
TCanvas& MeasureCanvas();

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);
  const char* ClassName() const override { return "TButton"; }
  bool Default = false;  // Enter presses it
  bool Cancel = false;   // Escape presses it
  int ModalResult = mrNone;
  void Click() override;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool Pressed() const { return pressed_ && hot_; }

 private:
  bool pressed_ = false, hot_ = false;
};

// Caption alignment (the form texts name them taLeftJustify, taRightJustify and taCenter).
enum TLabelAlignment : uint8_t { laLeft = 0, laRight = 1, laCentre = 2 };

// A caption that sizes itself to its text (AutoSize) and passes its accelerator on to the
// control it names.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  const char* ClassName() const override { return "TLabel"; }
  bool WordWrap = false;
  bool ShowAccelChar = true;  // false: "&" is shown as it stands
  // The control its accelerator (and a click) focuses; named in the description. Reads as nil
  // once that control is gone.
  TWindow* FocusControl() const;
  void SetFocusControl(TWindow* w);
  TLabelAlignment Alignment() const { return alignment_; }
  void SetAlignment(TLabelAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // Fits the label to its caption while AutoSize is on: the text plus the small spacing each way;
  // a word-wrapped label keeps its width and fits its height. An empty caption changes nothing.
  void AdjustBounds();
  void SetCaption(const WideString& caption) override;
  void Click() override;
  bool AcceleratorPressed() override;
  void Loaded() override;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  // The text as shown and its lines at the label's width.
  WideString DisplayText() const;
  std::vector<WideString> Lines(TCanvas& c) const;

 private:
  std::string focusControlName_;
  TWindow* focusControl_ = nullptr;
  uint32_t focusHandle_ = 0;
  TLabelAlignment alignment_ = laLeft;
  bool autoSize_ = true;
};

// A label that shows "&" as text.
class TNonDlgLabel : public TLabel {
 public:
  explicit TNonDlgLabel(TComponent* owner) : TLabel(owner) { ShowAccelChar = false; }
  const char* ClassName() const override { return "TNonDlgLabel"; }
};

// What check boxes and radio buttons share: they size themselves to their caption (the check
// mark's width, three border widths and the text; two border heights and the text height).
class TCheckRadBox : public TControl {
 public:
  explicit TCheckRadBox(TComponent* owner);
  const char* ClassName() const override { return "TCheckRadBox"; }
  // After loading, on a font change and on a caption change; never while being read.
  void AdjustSize();
  void SetCaption(const WideString& caption) override;
  void Loaded() override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool AcceleratorPressed() override;

 protected:
  // The mark (drawn by the subclass) at the left, the caption after it.
  void PaintCaption(TCanvas& c);
  void Resized() override { Invalidate(); }
};

enum TCheckBoxState : uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

class TCheckBox : public TCheckRadBox {
 public:
  explicit TCheckBox(TComponent* owner);
  const char* ClassName() const override { return "TCheckBox"; }
  bool AllowGrayed = false;
  TCheckBoxState State() const { return state_; }
  // A change repaints and clicks (the OnClick event).
  void SetState(TCheckBoxState state);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
  void Check() { SetChecked(true); }
  // 0, 1, or 0x80000000 for grey; setting 0x80000000 greys, 0 clears, anything else checks.
  uint32_t GetCheckedValue() const;
  void SetCheckedValue(uint32_t value);
  // Unchecked to grey (when allowed) or checked; checked to unchecked; grey to checked.
  void Toggle();
  void Click() override;  // the user's click: toggles
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 private:
  TCheckBoxState state_ = cbUnchecked;
};

// The same check box under the name the coloured captions are kept by.
class TColorCheckBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  const char* ClassName() const override { return "TColorCheckBox"; }
};

// The state an owner-drawn list item is drawn in.
enum TOwnerDrawState : uint8_t { odSelected = 1, odFocused = 2 };

class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);
  const char* ClassName() const override { return "TListBox"; }
  std::vector<WideString> Items;
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The font's height and a little room, unless set (0 goes back to that).
  int ItemHeight() const { return itemHeight_ > 0 ? itemHeight_ : FontPixels + 4; }
  void SetItemHeight(int height);
  // The first item shown. Set it through SetTopIndex, which keeps it in range and reports it.
  int TopIndex = 0;
  void SetTopIndex(int index);
  // 0 or 1: one column; more: the items flow down the columns side by side, each the client
  // width divided by the count.
  int Columns = 0;
  // Items wider than a list of one column: the width they take (0: the list's own), and how far
  // they are scrolled sideways, kept within what the inner width leaves to scroll.
  int ScrollWidth = 0;
  int ScrollX() const { return scrollX_; }
  void SetScrollX(int x);
  // Room over the list's bottom and right edges that its scroll bars take: no row stands under
  // the bottom one, and the right one narrows the inner width that the items scroll past.
  int BottomReserve = 0, RightReserve = 0;
  // Items fit into the client area: rows of one column, times the columns.
  int RowsPerColumn() const;
  int VisibleItemCount() const;
  // The rectangle of an item (empty when it is not shown) and the item under a point (-1).
  TRect ItemRect(int index) const;
  int ItemAt(TPoint p) const;
  // Owner drawing: with OwnerDraw each shown item is drawn by OnDrawItem, clipped to its
  // rectangle, in the state of TOwnerDrawState bits.
  bool OwnerDraw = false;
  std::function<void(TListBox& list, TCanvas& canvas, int index, const TRect& rect, uint8_t state)> OnDrawItem;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnTopIndexChange;  // the top index changed, by the user or in code
  // Typed characters select the next item that starts with them (ignoring case); characters
  // typed within two seconds of each other add up to one prefix.
  bool IncrementalSearch = false;
  bool WantsChars() const override { return IncrementalSearch; }
  // After every paint of the list.
  std::function<void(TListBox& list)> OnAfterPaint;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  // Fills the background before the items paint; itemsBottom is below the last item shown.
  virtual void EraseBackground(TCanvas& c, int itemsBottom);

 private:
  void MakeVisible(int index);
  void SearchTyped(char16_t c);
  int itemIndex_ = -1;
  int itemHeight_ = 0;
  int scrollX_ = 0;
  WideString typed_;
  uint64_t typedAt_ = 0;
};

// The check-box mark of our theme in a box, in a state; flat (a plain frame and no fill of the
// accent) while it is hot or pressed inside formatted text.
void PaintCheckMark(TCanvas& c, const TRect& box, TCheckBoxState state, bool flat = false);

// Shows a picture kept as 0x00BBGGRR pixels, or one of the message icons (1 warning, 2 error,
// 3 information, 4 question).
class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  const char* ClassName() const override { return "TImage"; }
  int Icon = 0;
  int PictureWidth = 0, PictureHeight = 0;
  std::vector<uint32_t> Pixels;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
};

class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* owner);
  const char* ClassName() const override { return "TPanel"; }
  enum TBevel : uint8_t { bvNone, bvLowered, bvRaised } BevelOuter = bvRaised;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  const char* ClassName() const override { return "TEdit"; }
  bool WantsChars() const override { return true; }
  const WideString& Text() const { return Caption(); }
  void SetText(const WideString& text);
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSel(int start, int length);
  int MaxLength = 0;  // 0 = no limit
  bool ReadOnly = false;
  // A password edit shows this character for each one typed (0: the text itself).
  char16_t PasswordChar = 0;
  WideString DisplayText() const;
  // Empties the box, overwriting the characters first; a password box also overwrites the text it
  // replaces on every change.
  void WipeText();
  TNotifyEvent OnChange;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  // The text changed (by the user or in code): OnChange.
  virtual void Change();

 private:
  void InsertText(WideStringView s);
  void UpdateCaret();
  int selStart_ = 0, selLength_ = 0;
};

// Makes the reader able to create the standard controls by class name.
void RegisterStandardControls();
