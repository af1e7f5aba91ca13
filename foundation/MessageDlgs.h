// The message dialog, the standard row of dialog buttons and dialog templates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "foundation/RichViewer.h"

// The message the next message dialog shows; filled by the message functions (ShowMessageDlg
// and its wrappers) before they call ExecuteMessageDlg.
struct TMessageDlgRequest {
  std::string Text;      // UTF-8
  uint8_t Kind = 2;      // 0 warning, 1 error, 2 information, 3 confirmation, 4+ no icon
  uint16_t Buttons = 4;  // bits 0-10: Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to All, Yes to All, Help
  uint8_t DefaultButton = 255;  // button index; 255 = automatic; reset after each dialog
  uint8_t LastButton = 255;     // button index placed last in the row; reset after each dialog
  WideString Caption;           // for the next dialog only; empty = by kind
  uint8_t Question = 255;       // optional question 0-127; 255 = none
  // Message ids of captions in place of the standard ones, per button index; 0 = standard.
  // Whoever sets them clears them after the dialog.
  uint16_t ButtonCaptionIds[11] = {};
};
TMessageDlgRequest& MessageDlgRequest();
// Doubles the width of the message dialog's buttons (for long captions).
extern bool WideMessageDlgButtons;

// Per button index 0-10: caption message id and modal result.
extern const uint16_t kDlgButtonCaptionIds[11];
extern const uint8_t kDlgButtonResults[11];

bool IsQuestionEnabled(int n);
class TMessageDlgForm;
std::unique_ptr<TMessageDlgForm> CreateMessageDlg();
// Shows the requested message and returns the modal result (see the request above).
int ExecuteMessageDlg();

class TMessageDlgForm : public TFormEx {
 public:
  TMessageDlgForm();
  const char* ClassName() const override { return "TMessageDlgForm"; }
  TLabel* TextLbl = nullptr;
  TImage* IconImg = nullptr;
  TCheckBox* DontAskChk = nullptr;
  TRichViewer* DefaultAnswerLbl = nullptr;  // shown while the check box is ticked
  TPanel* SeparatorPnl = nullptr;
  TButton* Buttons[11] = {};
  int Question = 255;

 protected:
  void DialogKey(TMessage& m) override;

 private:
  friend std::unique_ptr<TMessageDlgForm> CreateMessageDlg();
  void ButtonClick(int index);
  void CheckClick();
  bool escaping_ = false;
  int extraHeight_ = 0;
};

// Dialog buttons: OK, Apply and Cancel at the bottom right of a standard dialog.
enum TDlgButtonKind : uint8_t { dbOK = 0, dbApply = 1, dbCancel = 2, dbNone = 255 };

class TDlgButton : public TButton {
 public:
  TDlgButton(TComponent* owner, TDlgButtonKind kind) : TButton(owner), Kind(kind) {}
  const char* ClassName() const override { return "TDlgButton"; }
  TDlgButtonKind Kind;
};

class TDlgButtons : public TComponent {
 public:
  explicit TDlgButtons(TForm* owner);
  const char* ClassName() const override { return "TDlgButtons"; }
  int ButtonWidth = 74, ButtonHeight = 22, RightMargin = 8, BottomMargin = 8, Gap = 6;
  uint8_t ButtonSet = 5;  // bit 0 OK, bit 1 Apply, bit 2 Cancel
  TNotifyEvent OnClick;
  uint8_t LastPressed = dbNone;
  TDlgButton* Button(TDlgButtonKind kind) const { return kind <= dbCancel ? buttons_[kind] : nullptr; }
  void ScaleButtons();
  void Rebuild();
  void Place();  // right-aligned on the form's bottom edge, in kind order

 private:
  TForm* form_;
  TDlgButton* buttons_[3] = {};
};

// Dialog templates of the system dialogs that the program extends, as the bytes of an in-memory
// dialog template. A language pack's "Dialogs\_<name>.txt" replaces the built-in one (resource
// type DIALOGS) when it parses; the "%F" placeholder becomes the interface font.
std::optional<std::vector<uint8_t>> LoadDialogTemplate(const std::string& name);
// The parts of LoadDialogTemplate, for their own use and for tests.
std::optional<std::vector<uint8_t>> ParseDialogTemplateText(std::string_view text);
bool ReplaceDialogFontPlaceholder(std::vector<uint8_t>& tmpl, WideStringView face, int points);
