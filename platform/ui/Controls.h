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

  TNotifyEvent OnClick;
  // The control got the focus (after its own handling of it).
  TNotifyEvent OnEnter;
  virtual void Click();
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

// Caption helpers: the text without accelerator marks, and the index of the marked character.
WideString StripAccelerator(WideStringView caption, size_t* accelIndex = nullptr);
char16_t AcceleratorChar(WideStringView caption);
// Splits text into lines no wider than maxWidth (CR, LF and CR LF break lines; tabs expand to
// eight spaces' width; a word longer than the line is broken inside).
std::vector<WideString> WrapText(TCanvas& canvas, WideStringView text, int maxWidth);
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

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  const char* ClassName() const override { return "TLabel"; }
  bool WordWrap = false;
  bool ShowAccelChar = true;  // false: "&" is shown as it stands
  // The control its accelerator (and a click) focuses; named in the description.
  TWindow* FocusControl = nullptr;
  void Click() override;
  void Loaded() override;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  // The text as shown and its lines at the label's width.
  WideString DisplayText() const;
  std::vector<WideString> Lines(TCanvas& c) const;

 private:
  std::string focusControlName_;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner);
  const char* ClassName() const override { return "TCheckBox"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  void Click() override;  // toggles, then the click event
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 private:
  bool checked_ = false;
};

class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);
  const char* ClassName() const override { return "TListBox"; }
  std::vector<WideString> Items;
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int ItemHeight() const { return FontPixels + 4; }
  int TopIndex = 0;
  TNotifyEvent OnDblClick;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 private:
  void MakeVisible(int index);
  int itemIndex_ = -1;
};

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

 private:
  void InsertText(WideStringView s);
  void UpdateCaret();
  int selStart_ = 0, selLength_ = 0;
};

// Makes the reader able to create the standard controls by class name.
void RegisterStandardControls();
