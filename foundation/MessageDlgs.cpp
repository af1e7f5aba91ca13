/*
 * Builds and runs the message box described by one process-wide request record, places the
 * standard button row of dialogs, and turns dialog templates written as text into binary ones.
 * ExecuteMessageDlg either returns the remembered answer of a switched-off question or has
 * CreateMessageDlg build a form from the request and shows it modally. A button's index, 0 to 10,
 * ties the parts together: it is the bit in the request's button set, the position in the button
 * tables and the low seven bits of a remembered answer. Dialog templates come from the language
 * pack if its text parses, else from the resources, and the interface font is filled in last.
 */
#include "foundation/MessageDlgs.h"

#include <algorithm>

#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/LangPacks.h"
#include "foundation/Units.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"

// One record serves every box, so a message opened from within another overwrites its text, kind
// and buttons. Being a local static, it is constructed on first use, whatever the start-up order
// of other files.
TMessageDlgRequest& MessageDlgRequest() {
  static TMessageDlgRequest request;
  return request;
}

// Read while a box is being built, where it doubles the button width from 83 to 166 pixels; a box
// already open keeps its size.
bool WideMessageDlgButtons = false;

// These tables and kButtonNames run in parallel and must keep the same order: index 1 is No, with
// caption 151 and result 7. Remembered answers store the index, so reordering would change what
// saved settings mean.
const uint16_t kDlgButtonCaptionIds[11] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160};
const uint8_t kDlgButtonResults[11] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};

namespace {
const char* const kButtonNames[11] = {"YesBtn",    "NoBtn",  "OKBtn",      "CancelBtn",   "AbortBtn", "RetryBtn",
                                      "IgnoreBtn", "AllBtn", "NoToAllBtn", "YesToAllBtn", "HelpBtn"};
// Positions in the button tables, not modal results: Yes is 0 here but 6 as a result.
enum : int { kYes = 0, kNo = 1, kOK = 2, kCancel = 3, kRetry = 5 };
constexpr int kMargin = 12, kIconSize = 32, kButtonHeight = 23, kButtonGap = 8;

// A space before "!", ":" or "?" becomes a no-break space, so the mark never wraps alone.
WideString PrepareText(const WideString& text) {
  WideString s = text;
  // Comparing i + 1 with the size keeps the look-ahead inside the text and also copes with an
  // empty text, where size() - 1 would wrap round.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == u' ' && (s[i + 1] == u'!' || s[i + 1] == u':' || s[i + 1] == u'?')) s[i] = u'\u00A0';
  return s;
}

// The interface font for dialog templates.
constexpr char16_t kInterfaceFace[] = u"Liberation Sans";
constexpr int kInterfaceFontPoints = 9;
}  // namespace

// Numbers outside 0 to 127, such as the 255 of an unnumbered message, count as enabled, so those
// messages are shown. From 49 to 127 the option byte reads as 0, which also means enabled.
bool IsQuestionEnabled(int n) { return n < 0 || n > 127 || (OptionalMessageByte(n) & 0x80) == 0; }

// ---- TMessageDlgForm

TMessageDlgForm::TMessageDlgForm() : TFormEx(nullptr) {}

// The flag holds only while the base class handles the key, since that is when Esc can click a
// button and reach ButtonClick. The reset object clears it even if an exception passes.
void TMessageDlgForm::DialogKey(TMessage& m) {
  // A button that Esc presses is not a chosen answer: it never switches the question off.
  escaping_ = m.WParam == VK_ESCAPE;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{escaping_};
  TFormEx::DialogKey(m);
}

// Runs from the OnClick of each button. With the box ticked it stores 0x80 plus the index, so No
// gives 0x81, which ExecuteMessageDlg later turns back into index 1 and result 7. Cancel and Esc
// store nothing.
void TMessageDlgForm::ButtonClick(int index) {
  if (!DontAskChk || !DontAskChk->Checked() || index == kCancel || escaping_ || Question > 127) return;
  if (kDlgButtonResults[index] == 0) return;  // Help answers nothing
  OptionalMessageByte(Question) = static_cast<uint8_t>(0x80 | index);
  // The notice uses the same request record. Left with the number of the question just switched
  // off, it would be answered from the remembered byte and not appear, so the number is set aside
  // and put back on both ways out.
  TMessageDlgRequest& req = MessageDlgRequest();
  uint8_t savedQuestion = req.Question;
  req.Question = 255;  // the notice itself is not optional
  try {
    ShowMessageDlg(Msg(314), mkInformation, mbOK);
  } catch (...) {
    req.Question = savedQuestion;
    throw;
  }
  req.Question = savedQuestion;
}

// Shows or hides the default-answer hint by growing or shrinking the form. A box with only OK has
// no hint and keeps its size.
void TMessageDlgForm::CheckClick() {
  if (!DefaultAnswerLbl) return;
  bool show = DontAskChk->Checked();
  // Without this test a second call in the same state would add or subtract the extra height
  // again.
  if (show == DefaultAnswerLbl->Visible()) return;
  DefaultAnswerLbl->SetVisible(show);
  SeparatorPnl->SetVisible(show);
  int h = show ? Height() + extraHeight_ : Height() - extraHeight_;
  int top = Top();
  TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  // With the work area ending at 1024, a form at top 900 growing to height 200 moves up to 824. A
  // form taller than the work area starts at its top edge.
  if (top + h > wa.bottom) top = std::max(wa.top, wa.bottom - h);  // the form stays in the work area
  SetBounds(Left(), top, Width(), h);
}

// Lays the box out from its contents: the button order and text are measured first, then the
// client size follows, then the buttons are placed. The controls are created with the form as
// their owner.
std::unique_ptr<TMessageDlgForm> CreateMessageDlg() {
  TMessageDlgRequest& req = MessageDlgRequest();
  auto f = std::make_unique<TMessageDlgForm>();
  TMessageDlgForm* form = f.get();
  form->SetName("MessageDlgForm");
  // A custom caption serves one box only; it is cleared here so that the next box gets the caption
  // of its kind again.
  if (!req.Caption.empty()) {
    form->SetCaption(req.Caption);
    req.Caption.clear();
  } else if (req.Kind <= 3) {
    form->SetCaption(MsgW(145 + req.Kind));
  } else {
    form->SetCaption(MsgW(SProgramName));
  }
  TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  int buttonWidth = WideMessageDlgButtons ? 166 : 83;
  std::vector<int> order;
  // Buttons stand in index order, except that LastButton moves to the end: Yes, No and Cancel with
  // LastButton 0 become No, Cancel, Yes. A LastButton outside the set, such as 255, changes
  // nothing.
  for (int i = 0; i < 11; ++i)
    if ((req.Buttons & (1u << i)) && i != req.LastButton) order.push_back(i);
  if (req.LastButton < 11 && (req.Buttons & (1u << req.LastButton))) order.push_back(req.LastButton);
  if (order.empty()) order.push_back(kOK);  // a message always has a way out
  int rowWidth = static_cast<int>(order.size()) * buttonWidth + (static_cast<int>(order.size()) - 1) * kButtonGap;

  // The text, wrapped at 450 pixels or the screen width.
  TLabel* text = new TLabel(form);
  text->SetName("TextLbl");
  text->WordWrap = true;
  text->SetCaption(PrepareText(Utf8ToWide(req.Text)));
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, text->FontPixels, false);
  int wrap = std::min(450, wa.Width());
  int textWidth = 0;
  std::vector<WideString> lines = WrapText(mc, text->DisplayText(), wrap);
  // The box follows the longest wrapped line, so a short message gets a narrow box and not the
  // full wrap width.
  for (const WideString& l : lines) textWidth = std::max(textWidth, mc.TextWidth(l));
  int textHeight = static_cast<int>(lines.size()) * UiLineHeight(mc);
  form->TextLbl = text;

  int textLeft = kMargin;
  if (req.Kind <= 3) {
    TImage* icon = new TImage(form);
    icon->SetName("IconImg");
    icon->Icon = req.Kind == 0 ? 1 : req.Kind == 1 ? 2 : req.Kind == 2 ? 3 : 4;
    icon->SetBounds(kMargin, kMargin, kIconSize, kIconSize);
    form->IconImg = icon;
    textLeft = kMargin + kIconSize + kMargin;
  }
  // The taller of text and icon sets the height, and a shorter text is centred beside the icon: a
  // 15 pixel line next to the 32 pixel icon starts at 12 + 8 = 20.
  int blockHeight = std::max(textHeight, form->IconImg ? kIconSize : 0);
  text->SetBounds(textLeft, kMargin + std::max(0, (blockHeight - textHeight) / 2), textWidth + 1, textHeight);

  // The check box of an optional question.
  int checkWidth = 0;
  form->Question = req.Question;
  if (req.Question <= 127) {
    TCheckBox* chk = new TCheckBox(form);
    chk->SetName("DontAskChk");
    chk->SetCaption(MsgW(req.Buttons == mbOK ? 312 : 311));
    checkWidth = 13 + 5 + mc.TextWidth(StripAccelerator(chk->Caption())) + 4;
    form->DontAskChk = chk;
  }
  int rowLeftPart = form->DontAskChk ? checkWidth + 16 : 0;
  // Wide enough for both the text and the button row. With an icon, 200 pixels of text, two normal
  // buttons and no check box: max(56 + 200, 12 + 174) + 12 = 268.
  int clientWidth = std::max(textLeft + textWidth, kMargin + rowLeftPart + rowWidth) + kMargin;
  int buttonsTop = kMargin + blockHeight + 16;
  int clientHeight = buttonsTop + kButtonHeight + kMargin;

  if (form->DontAskChk) {
    form->DontAskChk->SetBounds(kMargin, buttonsTop + (kButtonHeight - 17) / 2, checkWidth, 17);
    form->DontAskChk->OnClick = [form](TObject*) { form->CheckClick(); };
    if (req.Buttons != mbOK) {
      // What the answer will be, shown below the buttons while the box is ticked.
      TPanel* sep = new TPanel(form);
      sep->SetName("SeparatorPnl");
      sep->BevelOuter = TPanel::bvNone;
      sep->Color = Theme::kSeparator;
      // The separator and the hint lie below the form's bottom edge and start hidden; CheckClick
      // uncovers them by adding extraHeight_.
      sep->SetBounds(kMargin, clientHeight, clientWidth - 2 * kMargin, 1);
      sep->Hide();
      auto* hint = new TRichViewer(form);
      hint->SetName("DefaultAnswerLbl");
      // The width has to be set before the text can be measured; the second SetBounds then applies
      // the resulting height.
      hint->SetBounds(kMargin, clientHeight + 8, clientWidth - 2 * kMargin, 0);
      hint->SetText(MsgW(313));
      hint->SetBounds(kMargin, clientHeight + 8, clientWidth - 2 * kMargin, hint->ContentHeight());
      hint->Hide();
      form->SeparatorPnl = sep;
      form->DefaultAnswerLbl = hint;
      form->extraHeight_ = 8 + hint->Height() + kMargin;
    }
  }

  // Default and Esc buttons.
  auto has = [&](int i) { return (req.Buttons & (1u << i)) != 0 || (order.size() == 1 && order[0] == i); };
  // The requested default counts only if that button is present. Otherwise the order is OK, Yes,
  // Retry, Cancel, then the first in the row, so a No and Ignore box falls back to No.
  int def = req.DefaultButton < 11 && has(req.DefaultButton) ? req.DefaultButton
            : has(kOK)                                       ? kOK
            : has(kYes)                                      ? kYes
            : has(kRetry)                                    ? kRetry
            : has(kCancel)                                   ? kCancel
                                                             : order.front();
  // Esc presses the mildest button there is; -1 marks no button, as in a set without Cancel, No
  // and OK.
  int esc = has(kCancel) ? kCancel : has(kNo) ? kNo : has(kOK) ? kOK : -1;

  // Not negative, because clientWidth already allows for the row. Beside a check box the buttons
  // start a quarter of this spare width further right; without one the row is centred.
  int free = clientWidth - 2 * kMargin - rowLeftPart - rowWidth;
  int x = form->DontAskChk ? kMargin + rowLeftPart + free / 4 : (clientWidth - rowWidth) / 2;
  for (int i : order) {
    TButton* b = new TButton(form);
    b->SetName(kButtonNames[i]);
    // A caption id of 0 in the request means the standard caption for that button.
    b->SetCaption(MsgW(req.ButtonCaptionIds[i] ? req.ButtonCaptionIds[i] : kDlgButtonCaptionIds[i]));
    b->ModalResult = kDlgButtonResults[i];
    b->Tag = i;
    b->Default = i == def;
    b->Cancel = i == esc;
    b->SetBounds(x, buttonsTop, buttonWidth, kButtonHeight);
    b->OnClick = [form, i](TObject*) { form->ButtonClick(i); };
    form->Buttons[i] = b;
    if (i == def) form->ActiveControl = b;
    x += buttonWidth + kButtonGap;
  }
  form->SetBounds(0, 0, clientWidth, clientHeight);
  return f;
}

// Default and last button apply to one message only, so the reset object sets them back to 255 on
// each way out, including the early return of a remembered answer and an exception.
int ExecuteMessageDlg() {
  TMessageDlgRequest& req = MessageDlgRequest();
  struct TReset {
    TMessageDlgRequest& r;
    ~TReset() { r.DefaultButton = r.LastButton = 255; }
  } reset{req};
  // Copied because the notice shown by ButtonClick overwrites the request's buttons with OK while
  // this box is still running, and the test after ShowModal needs the original set.
  uint16_t buttons = req.Buttons;
  if (req.Question <= 127 && !IsQuestionEnabled(req.Question)) {
    int index = OptionalMessageByte(req.Question) & 0x7F;
    if (index < 11) return kDlgButtonResults[index];
    // A remembered answer that names no button: ask again.
  }
  std::unique_ptr<TMessageDlgForm> form = CreateMessageDlg();
  int result = form->ShowModal();
  // A box can end with Cancel without offering that button. The caller then gets No if it was
  // offered, else OK: a Yes/No box returns 7.
  if (result == mrCancel && !(buttons & mbCancel)) result = (buttons & mbNo) ? mrNo : mrOk;
  return result;
}

// ---- TDlgButtons

TDlgButtons::TDlgButtons(TForm* owner) : TComponent(owner), form_(owner) { SetName("DlgButtons"); }

// The sizes are scaled in place, so each further call scales the already scaled values again.
void TDlgButtons::ScaleButtons() {
  for (int* v : {&ButtonWidth, &ButtonHeight, &RightMargin, &BottomMargin, &Gap}) *v = ScaleByGuiFont(*v);
  Rebuild();
}

// Existing buttons are deleted first, so this can be called again after ButtonSet changes. A null
// slot marks a button that is not in the set, and Place skips it.
void TDlgButtons::Rebuild() {
  for (TDlgButton*& b : buttons_) {
    delete b;
    b = nullptr;
  }
  static const uint16_t kCaptions[3] = {152, 139, 153};
  static const char* const kNames[3] = {"OKBtn", "ApplyBtn", "CancelBtn"};
  for (int k = 0; k < 3; ++k) {
    if (!(ButtonSet & (1u << k))) continue;
    auto* b = new TDlgButton(form_, static_cast<TDlgButtonKind>(k));
    b->SetName(kNames[k]);
    b->SetCaption(MsgW(kCaptions[k]));
    // OK and Apply both give mrOk, so the modal result does not tell them apart; LastPressed does.
    b->ModalResult = k == dbCancel ? mrCancel : mrOk;
    b->Default = k == dbOK;
    b->Cancel = k == dbCancel;
    b->TabOrder = 1000 + k;
    b->OnClick = [this, k](TObject* sender) {
      // Set before the handler runs, so that the handler can already ask which button was pressed.
      LastPressed = static_cast<uint8_t>(k);
      if (OnClick) OnClick(sender);
    };
    buttons_[k] = b;
  }
  Place();
}

// Lines the buttons up from the right edge using the form's current size, so it has to run again
// after a resize. With width 400, margin 10, three buttons of 80 and gap 6, the left edges are
// 138, 224 and 310.
void TDlgButtons::Place() {
  int n = 0;
  for (TDlgButton* b : buttons_) n += b != nullptr;
  int k = 0;
  for (TDlgButton* b : buttons_) {
    if (!b) continue;
    ++k;
    int left = form_->Width() - RightMargin - (n - k + 1) * ButtonWidth - (n - k) * Gap;
    b->SetBounds(left, form_->Height() - BottomMargin - ButtonHeight, ButtonWidth, ButtonHeight);
  }
}

// ---- Dialog templates

namespace {

// Reads a decimal number, or a hexadecimal one after "$", with an optional minus. Empty fields,
// stray characters and values beyond 32 bits fail, and so does -1.
bool ParseTemplateInt(const std::string& field, int32_t& value) {
  std::string f = Trim(field);
  if (f.empty()) return false;
  int64_t v = 0;
  bool neg = false;
  size_t i = 0;
  if (f[0] == '-') neg = true, i = 1;
  if (i < f.size() && f[i] == '$') {
    if (++i >= f.size()) return false;
    for (; i < f.size(); ++i) {
      char c = f[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      // Testing before the multiplication keeps v far below the 64-bit limit however many digits
      // follow.
      if (d < 0 || v > 0xFFFFFFFFLL) return false;
      v = v * 16 + d;
    }
    if (v > 0xFFFFFFFFLL) return false;
    // Eight-digit style values keep their bits but turn negative as signed numbers. $FFFFFFFF
    // becomes -1 and is therefore refused at the end.
    v = static_cast<int32_t>(static_cast<uint32_t>(v));
  } else {
    if (i >= f.size()) return false;
    for (; i < f.size(); ++i) {
      if (f[i] < '0' || f[i] > '9' || v > 0x7FFFFFFFLL) return false;
      v = v * 10 + (f[i] - '0');
    }
    // 2147483648 passes only with a minus, as the lowest 32-bit value.
    if (v > 0x80000000LL || (!neg && v > 0x7FFFFFFFLL)) return false;
  }
  value = static_cast<int32_t>(neg ? -v : v);
  return value != -1;  // -1 is not allowed
}

// Splits at commas outside double quotes. The first field must be quoted; its quotes go.
bool SplitTemplateLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    // The quote is also kept in the field; only the first field is stripped later. A line "Yes,
    // now",8,10 gives three fields, the first being Yes, now without its quotes.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (quoted) return false;
  fields.push_back(cur);
  std::string first = Trim(fields[0]);
  if (first.size() < 2 || first.front() != '"' || first.back() != '"') return false;
  fields[0] = first.substr(1, first.size() - 2);
  return true;
}

// Low byte first, and higher bits are dropped: a coordinate of -5 is stored as FB FF.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutText(std::vector<uint8_t>& b, WideStringView s) {
  for (char16_t c : s) Put16(b, c);
  Put16(b, 0);
}

}  // namespace

// The first record holds title, width and height; each later one describes a control in nine
// fields. One bad line rejects the whole text, so the caller can fall back to the built-in
// template. The result has the layout of a Windows dialog template.
std::optional<std::vector<uint8_t>> ParseDialogTemplateText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  // The equals sign lets a last line without a line break be read; pos then passes the end and
  // stops the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> fields;
    if (!SplitTemplateLine(line, fields)) return std::nullopt;
    records.push_back(std::move(fields));
  }
  if (records.size() < 3 || records[0].size() != 3) return std::nullopt;
  int32_t w, h;
  if (!ParseTemplateInt(records[0][1], w) || !ParseTemplateInt(records[0][2], h)) return std::nullopt;
  std::vector<uint8_t> b;
  Put32(b, 0x90C820C4);  // style
  Put32(b, 0);           // extended style
  // The number of controls, which leaves out the title record.
  Put16(b, static_cast<uint32_t>(records.size() - 1));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, static_cast<uint32_t>(w));
  Put16(b, static_cast<uint32_t>(h));
  Put16(b, 0);  // no menu
  Put16(b, 0);  // the default class
  PutText(b, Utf8ToWide(records[0][0]));
  // Point size and face are placeholders: ReplaceDialogFontPlaceholder finds the "%F" and
  // overwrites the unit just before it, so the two must stay adjacent.
  Put16(b, 8);
  PutText(b, u"%F");
  Put16(b, 0);  // padding
  for (size_t i = 1; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.size() != 9) return std::nullopt;
    int32_t v[8];
    for (int k = 0; k < 8; ++k)
      if (!ParseTemplateInt(r[k + 1], v[k])) return std::nullopt;
    while (b.size() % 4) b.push_back(0);
    // Each control record has to start at a multiple of four bytes, hence the zero fill before it.
    // The styles come first here although the text lists the position first.
    Put32(b, static_cast<uint32_t>(v[4]));                              // style
    Put32(b, static_cast<uint32_t>(v[5]));                              // extended style
    for (int k = 0; k < 4; ++k) Put16(b, static_cast<uint32_t>(v[k]));  // x, y, width, height
    Put16(b, static_cast<uint32_t>(v[6]));                              // control id
    // 0xFFFF announces that the next unit is a class atom and not the first letter of a class
    // name.
    Put16(b, 0xFFFF);
    Put16(b, static_cast<uint32_t>(v[7]));  // class atom
    PutText(b, Utf8ToWide(r[0]));
    Put16(b, 0);  // no creation data
  }
  return b;
}

// Searches in 16-bit steps and replaces the first match only. Starting at 2 guarantees a unit for
// the point size before the match, and the i + 5 bound keeps the six bytes to be erased inside the
// data.
bool ReplaceDialogFontPlaceholder(std::vector<uint8_t>& t, WideStringView face, int points) {
  for (size_t i = 2; i + 5 < t.size(); i += 2) {
    if (t[i] != '%' || t[i + 1] != 0 || t[i + 2] != 'F' || t[i + 3] != 0) continue;
    t[i - 2] = static_cast<uint8_t>(points & 0xFF);
    t[i - 1] = static_cast<uint8_t>((points >> 8) & 0xFF);
    std::vector<uint8_t> name;
    for (char16_t c : face) Put16(name, c);
    // The three erased units must give way to an odd number, so that the length changes by a
    // multiple of four bytes. The 15 letters of "Liberation Sans" go in alone, 30 bytes for 6, and
    // the old padding unit ends the name; a face of 6 letters gets a zero added.
    if (face.size() % 2 == 0) Put16(name, 0);  // with the padding unit after it, the next control stays aligned
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(i + 6));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), name.begin(), name.end());
    return true;
  }
  return false;
}

// Returns nothing only when the pack gives no usable template and the resource is absent too.
std::optional<std::vector<uint8_t>> LoadDialogTemplate(const std::string& name) {
  std::optional<std::vector<uint8_t>> t;
  std::string path;
  if (ExtractPackFile("Dialogs\\_" + name + ".txt", path)) {
    try {
      TFileStream f(path, fmOpenRead | fmShareDenyWrite);
      std::string data(static_cast<size_t>(f.GetSize()), '\0');
      if (!data.empty()) f.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
      t = ParseDialogTemplateText(data);
    } catch (const Exception&) {
      // A pack file that cannot be read is treated like one that does not parse: the built-in
      // template takes its place.
      t.reset();
    }
  }
  if (!t) {
    TResource res = FindResource("DIALOGS", name);
    if (!res) return std::nullopt;
    // Copied out of the resource because filling in the font changes the bytes and their number.
    t = std::vector<uint8_t>(res.Data, res.Data + res.Size);
  }
  // The result is ignored on purpose: a template without the placeholder keeps the font it names.
  ReplaceDialogFontPlaceholder(*t, kInterfaceFace, kInterfaceFontPoints);
  return t;
}
