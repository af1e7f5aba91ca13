/*
 * Runs small modal dialogs, each a form class with an Execute function around it. The Execute
 * function installs the form loader, creates the form, copies the caller's values in, shows it and
 * writes results back only on OK; where a hook is set, the hook answers instead and no form is
 * built. Loaded binds the controls by name, so it must have run before Prepare or any other method
 * touches them. Handlers guarded by ready_ ignore the events that filling the controls raises. The
 * zoom dialog works differently: it changes the active document while open and puts the saved zoom
 * back unless OK closes it.
 */
#include "dialogs/SmallDialogs.h"

#include <algorithm>
#include <memory>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/FormParts.h"
#include "dialogs/SettingsDialogs.h"
#include "document/CommandLinks.h"
#include "document/Fonts.h"
#include "document/FieldCodes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/ClipboardViewers.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {

// In twips, 1440 to the inch, so this is 22 inches.
constexpr int32_t kMaxDropCapDistance = 31680;

}  // namespace

// ---- TDropCapForm

void SetDropCapFormHook(TDropCapFormHook hook) { FormParts::HookOf<TDropCapFormHook>() = std::move(hook); }

TDropCapForm::TDropCapForm() : TStdDlgForm(nullptr) {}

// The index into both name arrays is also the position value (0 none, 1 dropped, 2 in the margin),
// so the arrays must keep this order. Tag carries the value to DrawPosition, and the click
// handlers capture it.
void TDropCapForm::Loaded() {
  TStdDlgForm::Loaded();
  const char* names[3] = {"NoneBox", "DroppedBox", "MarginBox"};
  const char* labels[3] = {"NoneLbl", "DroppedLbl", "MarginLbl"};
  for (int i = 0; i < 3; ++i) {
    TListBox* box = FormParts::Need<TListBox>(*this, names[i]);
    box->Tag = i;
    // One empty item gives the list a single row, which is stretched to nearly the box's height
    // and serves as the picture's drawing area.
    box->Items = {WideString()};
    box->OwnerDraw = true;
    box->SetItemHeight(box->Height() - 2);
    box->OnDrawItem = [this](TListBox& list, TCanvas& c, int, const TRect& r, uint8_t) { DrawPosition(list, c, r); };
    box->OnClick = [this, i](TObject*) { ChoosePosition(static_cast<uint8_t>(i)); };
    box->OnDblClick = [this, i](TObject*) {
      // The position is set before OK is pressed, because closing the dialog reads it from
      // Options.
      ChoosePosition(static_cast<uint8_t>(i));
      FormParts::PressOK(*this);
    };
    PosBoxes[i] = box;
    // The three captions are taken as consecutive message numbers starting at SNone2448, in
    // position order.
    FormParts::Need<TLabel>(*this, labels[i])->SetCaption(MsgW(SNone2448 + i));
  }
  LineEdt = FormParts::Need<TUpDownEdit>(*this, "LineEdt");
  DistEdt = FormParts::Need<TUpDownEdit>(*this, "DistEdt");
  FntBx = FormParts::Need<TAdvComboBox>(*this, "FntBx");
}

// Draws one position's picture, scaled to the row. With a height of 60 the lines are 10 apart and
// 3 thick, and the capital gets a size of 36 (60 * 11 / 18), or 10 when there is no drop cap. The
// lower bounds keep very small rows drawable.
void TDropCapForm::DrawPosition(TListBox& box, TCanvas& c, const TRect& r) {
  const int position = static_cast<int>(box.Tag);
  c.FillRectColor(r, 0xFFFFFF);
  const int h = r.Height();
  const int lineGap = std::max(2, h / 6);
  const int lineH = std::max(1, lineGap / 3);
  const int capH = position == 0 ? h / 6 : h * 11 / 18;
  SetUiFont(c, std::max(6, capH), true);
  c.FontColor = 0x000000;
  c.BkMode = bkTransparent;
  // Measured after the font is set, since the lines beside the capital are indented by this width.
  const int capW = c.TextWidth(u"A");
  const int margin = std::max(3, r.Width() / 10);
  int capX = r.left + margin, capY = r.top + 2;
  if (position == 2) capX = r.left + 2;
  // Five grey lines of text; the capital stands in the first (none), beside the first three
  // (dropped) or left of them all (in the margin).
  for (int line = 0; line < 5; ++line) {
    const int y = r.top + 3 + line * lineGap;
    int left = r.left + margin;
    if (position == 0 && line == 0) left += capW + 2;
    if (position == 1 && line < 3) left += capW + 2;
    c.FillRectColor({left, y, r.right - margin, y + lineH}, 0xA0A0A0);
  }
  // Without a drop cap the capital belongs to the first line of text, so it starts half its size
  // above that line's top instead of hanging down from it.
  if (position == 0) capY = r.top + 3 - capH / 2;
  c.TextOut(capX, capY, u"A");
  // The chosen position is marked with a frame two pixels thick, made of two nested rectangles.
  if (position == Options.Position) {
    FrameRectColor(c, r, Theme::kAccent);
    FrameRectColor(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Theme::kAccent);
  }
}

// Fills the controls from the record. Values the edits cannot show become undefined, and Result
// then hands back the record's own value for them, so a "keep" survives OK untouched.
void TDropCapForm::Prepare(const TDropCapOptions& options) {
  Options = options;
  LineEdt->SetSepDigits(0);
  LineEdt->Min = 1;
  LineEdt->Max = 10;
  LineEdt->SetIncrement(1);
  if (Options.Lines == kDropCapKeep || Options.Lines < 1 || Options.Lines > 10)
    LineEdt->SetUndefined(true);
  else
    LineEdt->SetValue(Options.Lines);
  DistEdt->SetSepDigits(2);
  DistEdt->Min = 0;
  // The record holds twips while the edit works in the display unit, so the limit is converted
  // here and the value goes through SetLengthValue and GetLengthValue.
  DistEdt->Max = TwipsToUnits100(kMaxDropCapDistance);
  DistEdt->SetUnitTail();
  if (Options.Distance < 0 || Options.Distance > kMaxDropCapDistance)
    DistEdt->SetUndefined(true);
  else
    DistEdt->SetLengthValue(Options.Distance);

  TStringList names;
  FillFontNameList(names);
  FntBx->ClearItems();
  FntBx->AddItem(MsgW(SCurrentFont));
  for (int i = 0; i < names.Count(); ++i) FntBx->AddItem(names[i]);
  // Entry 0 stands for the paragraph's own font, so the search starts at 1. An empty name, or one
  // missing from the list, leaves entry 0 selected, which Result returns as an empty name.
  int selected = 0;
  for (int i = 1; i < FntBx->Count(); ++i)
    if (!Options.FontName.empty() && FntBx->Items()[static_cast<size_t>(i)] == Options.FontName) selected = i;
  FntBx->SetItemIndex(selected);
  // The toolbars' font preview, and as many rows as fit into a third of the screen.
  FntBx->Tag = 212100;
  const int itemHeight = std::max(16, FntBx->Height() - 6);
  // Without a host a 1280 x 1024 screen is assumed. With rows 16 high that gives 1024 / 3 / 16 =
  // 21 rows; the count never falls below 8.
  const TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  FntBx->DropDownCount = std::max(8, work.Height() / 3 / itemHeight);
  if (FontStylePreviewPainter()) new TComboBoxHint(this, FntBx, FontStylePreviewPainter(), 230, 50);
  UpdateEnabled();
}

// All three boxes are redrawn, because the one that was chosen before has to lose its frame.
void TDropCapForm::ChoosePosition(uint8_t position) {
  Options.Position = position;
  for (TListBox* box : PosBoxes) box->Invalidate();
  UpdateEnabled();
}

// Disabling does not clear the edits: their values return when a position is chosen again, and
// Result reads them even for position 0.
void TDropCapForm::UpdateEnabled() {
  const bool on = Options.Position != 0;
  LineEdt->SetEnabled(on);
  DistEdt->SetEnabled(on);
  FntBx->SetEnabled(on);
}

// The base class decides first, and its refusal stands. An invalid number then turns OK into
// mrNone, which keeps the dialog open; the distance is checked only once the lines have passed.
void TDropCapForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  if (!LineEdt->CheckOnConfirm() || !DistEdt->CheckOnConfirm()) ModalResult = mrNone;
}

// Starts from the record and replaces only what is defined in the edits.
TDropCapOptions TDropCapForm::Result() const {
  TDropCapOptions out = Options;
  if (!LineEdt->Undefined()) out.Lines = static_cast<uint8_t>(LineEdt->Value());
  if (!DistEdt->Undefined()) out.Distance = DistEdt->GetLengthValue();
  const int i = FntBx->ItemIndex();
  out.FontName = i > 0 ? FntBx->Items()[static_cast<size_t>(i)] : WideString();
  return out;
}

bool ExecuteDropCapForm(TDropCapOptions& options) {
  if (FormParts::HookOf<TDropCapFormHook>()) return FormParts::HookOf<TDropCapFormHook>()(options);
  InstallFormLoader();
  std::unique_ptr<TDropCapForm> form = CreateForm<TDropCapForm>();
  form->SetHelpId(219500);
  form->Prepare(options);
  if (form->ShowModal() != mrOk) return false;
  options = form->Result();
  return true;
}

// ---- TPageNumForm

void SetPageNumFormHook(TPageNumFormHook hook) { FormParts::HookOf<TPageNumFormHook>() = std::move(hook); }

TPageNumForm::TPageNumForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("FormatBtnClick", [this](TObject*) { FormatClick(); });
}

void TPageNumForm::Loaded() {
  TStdDlgForm::Loaded();
  PosCmbBx = FormParts::Need<TComboBox>(*this, "PosCmbBx");
  AlignCmbBx = FormParts::Need<TComboBox>(*this, "AlignCmbBx");
  FirstPageChkBx = FormParts::Need<TCheckBox>(*this, "FirstPageChkBx");
  PreviewBox = FormParts::Need<TPaintBox>(*this, "PreviewBox");
  FormatBtn = FormParts::Need<TButton>(*this, "FormatBtn");
  PreviewBox->OnPaint = [this](TObject*) {
    if (TCanvas* c = PreviewBox->Canvas()) PaintPreview(*c);
  };
}

// Only the list indexes are capped; Choice keeps the caller's values until a control changes.
// ready_ is set last so that filling the controls does not write half-filled values back into
// Choice.
void TPageNumForm::Prepare(const TPageNumChoice& choice) {
  Choice = choice;
  PosCmbBx->SetItemIndex(std::min<int>(Choice.Position, 1));
  AlignCmbBx->SetItemIndex(std::min<int>(Choice.Alignment, 4));
  FirstPageChkBx->SetChecked(Choice.FirstPage != 0);
  ready_ = true;
}

void TPageNumForm::ControlChange(TObject*) {
  if (!ready_) return;
  // An empty selection has index -1 and counts as entry 0.
  Choice.Position = static_cast<uint8_t>(std::max(0, PosCmbBx->ItemIndex()));
  Choice.Alignment = static_cast<uint8_t>(std::max(0, AlignCmbBx->ItemIndex()));
  Choice.FirstPage = FirstPageChkBx->Checked() ? 1 : 0;
  PreviewBox->Invalidate();
}

// Works on a local copy of the page parameters, so the document itself is not touched by the
// preview.
void TPageNumForm::PaintPreview(TCanvas& c) {
  const TRect r = PreviewBox->ClientRect();
  c.FillRectColor(r, Theme::kButtonFace);
  TPageParams page{};
  if (TDoc* d = ActiveDocument()) {
    d->GetCaretPageParams(page);
  } else {
    // With no document a Letter page is drawn: 8.5 x 11 inches in twips, margins of one inch, and
    // header and footer at half an inch.
    page.Width = 12240;
    page.Height = 15840;
    page.MarginLeft = page.MarginRight = page.MarginTop = page.MarginBottom = 1440;
    page.HeaderDistance = page.FooterDistance = 720;
  }
  // Inside and outside only differ on facing pages.
  if (Choice.Alignment >= 3) page.MirrorMargins = 1;
  TPageNumberMark mark;
  mark.Footer = Choice.Position;
  mark.Position = Choice.Alignment;
  DrawPagePreview(c, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, page, ppFrame, 0, &mark, nullptr);
}

// The format command takes effect on the document at once, and cancelling this dialog does not
// take it back. Whether it did anything is read from the undo history: the count and the index are
// both compared, as a step can move one without the other.
void TPageNumForm::FormatClick() {
  TDoc* d = ActiveDocument();
  const int32_t before = d && d->History ? d->History->Count : 0;
  const int32_t index = d ? d->HistoryIndex : 0;
  ExecuteCommand(15700);
  // The active document is asked for again, so the pointer from before the command is not relied
  // on.
  d = ActiveDocument();
  if (d && d->History && (d->History->Count != before || d->HistoryIndex != index))
    if (TDlgButton* cancel = DlgButtons() ? DlgButtons()->Button(dbCancel) : nullptr) cancel->SetCaption(MsgW(SCloseButton));
  PreviewBox->Invalidate();
}

bool ExecutePageNumForm(TPageNumChoice& choice) {
  if (FormParts::HookOf<TPageNumFormHook>()) return FormParts::HookOf<TPageNumFormHook>()(choice);
  InstallFormLoader();
  std::unique_ptr<TPageNumForm> form = CreateForm<TPageNumForm>();
  form->SetHelpId(21000);
  form->Prepare(choice);
  if (form->ShowModal() != mrOk) return false;
  choice = form->Choice;
  return true;
}

// ---- TPgnFmtForm

void SetPgnFmtFormHook(TPgnFmtFormHook hook) { FormParts::HookOf<TPgnFmtFormHook>() = std::move(hook); }

// Format 0, for example, gives "1, 2, 3, 4, 5, 6, 7, ...".
WideString PageNumberFormatSample(int32_t format) {
  WideString text;
  for (int32_t n = 1; n <= 7; ++n) text += FormatNumber(n, static_cast<uint8_t>(format)) + u", ";
  return text + u"...";
}

TPgnFmtForm::TPgnFmtForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

void TPgnFmtForm::Loaded() {
  TStdDlgForm::Loaded();
  CmbBx = FormParts::Need<TComboBox>(*this, "CmbBx");
  ContBtn = FormParts::Need<TRadioButton>(*this, "ContBtn");
  RestartBtn = FormParts::Need<TRadioButton>(*this, "RestartBtn");
  InitNumUpDnEdt = FormParts::Need<TUpDownEdit>(*this, "InitNumUpDnEdt");
}

// A format outside 0..4 is pulled into range, so it differs from the caller's value and is written
// back on OK. List positions equal format numbers, which is why the items are added in ascending
// order. A negative start means continuing, shown as an undefined number.
void TPgnFmtForm::Prepare(int32_t format, int32_t start) {
  Format = std::clamp<int32_t>(format, 0, 4);
  Start = start;
  CmbBx->ClearItems();
  for (int32_t f = 0; f <= 4; ++f) CmbBx->AddItem(PageNumberFormatSample(f), f);
  CmbBx->SetItemIndex(Format);
  InitNumUpDnEdt->SetIncrement(1);
  if (Start < 0) {
    ContBtn->SetChecked(true);
    InitNumUpDnEdt->SetUndefined(true);
  } else {
    RestartBtn->SetChecked(true);
    InitNumUpDnEdt->SetValue(Start);
  }
  ready_ = true;
}

void TPgnFmtForm::ControlChange(TObject* sender) {
  if (!ready_) return;
  // The branches below set other controls, whose change events would come back in here. Clearing
  // ready_ for the duration stops that; it must be set again on the way out.
  ready_ = false;
  if (sender == CmbBx) {
    Format = std::max(0, CmbBx->ItemIndex());
  } else if (sender == ContBtn && ContBtn->Checked()) {
    Start = -1;
    InitNumUpDnEdt->SetUndefined(true);
  } else if (sender == RestartBtn && RestartBtn->Checked()) {
    // Only a continuing numbering gets the default of 1; a start number that is already there is
    // kept.
    if (Start < 0) {
      Start = 1;
      InitNumUpDnEdt->SetValue(1);
    }
    InitNumUpDnEdt->SetFocus();
  } else if (sender == InitNumUpDnEdt && !InitNumUpDnEdt->Text().empty()) {
    // Typing a number restarts the numbering there; the edit keeps what was typed.
    int32_t typed = 0;
    if (!RestartBtn->Checked()) RestartBtn->SetChecked(true);
    if (InitNumUpDnEdt->GetValidValue(typed)) Start = typed;
  }
  ready_ = true;
}

bool ExecutePgnFmtForm(int32_t& format, int32_t& start) {
  if (FormParts::HookOf<TPgnFmtFormHook>()) return FormParts::HookOf<TPgnFmtFormHook>()(format, start);
  InstallFormLoader();
  std::unique_ptr<TPgnFmtForm> form = CreateForm<TPgnFmtForm>();
  form->Prepare(format, start);
  if (form->ShowModal() != mrOk) return false;
  if (form->Format != format || form->Start != start) {
    format = form->Format;
    start = form->Start;
  }
  return true;
}

// ---- TPasteAsForm

void SetPasteAsFormHook(TPasteAsFormHook hook) { FormParts::HookOf<TPasteAsFormHook>() = std::move(hook); }

// Handed out by reference to a static, so an assignment lasts for the run of the program. The
// initial -1 equals no format, and the first opening therefore selects the first entry.
int32_t& LastPasteAsFormat() {
  static int32_t last = -1;
  return last;
}

// Several clipboard names can stand for one format: "UTF8_STRING" and "text/plain" together still
// give a single psfText. The flags remove such duplicates and put the result in enum order,
// whatever order the clipboard reports. The array needs one slot for each enum value.
std::vector<TPasteAsFormat> OfferedPasteFormats() {
  bool offered[6] = {};
  for (const std::string& mime : ClipboardFormats()) {
    if (mime == kMimeText || mime == "UTF8_STRING" || mime == "text/plain") offered[psfText] = true;
    if (mime == kMimeRtf || mime == "application/rtf") offered[psfRtf] = true;
    if (mime == kMimeHtml) offered[psfHtml] = true;
    if (mime == "image/x-emf" || mime == "image/x-wmf") offered[psfMetafile] = true;
    if (mime == kMimePng || mime == "image/bmp") offered[psfBitmap] = true;
    if (mime == kMimeUriList) offered[psfFiles] = true;
  }
  std::vector<TPasteAsFormat> out;
  for (int32_t f = psfText; f <= psfFiles; ++f)
    if (offered[f]) out.push_back(static_cast<TPasteAsFormat>(f));
  return out;
}

TPasteAsForm::TPasteAsForm() : TStdDlgForm(nullptr) {
  RegisterMethod("LstBxDblClick", [this](TObject*) {
    // A double click with nothing selected must not confirm the dialog.
    if (LstBx->ItemIndex() >= 0) FormParts::PressOK(*this);
  });
  // Every change of the clipboard's content reaches the open dialog.
  SetHandler(WM_DRAWCLIPBOARD, [this](TMessage&) { Rebuild(); });
}

// Takes the form off the viewer list even if it is destroyed without being hidden first, so that
// no clipboard message goes to a dead form.
TPasteAsForm::~TPasteAsForm() { LeaveClipboardViewers(this); }

void TPasteAsForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = FormParts::Need<TListBox>(*this, "LstBx");
}

// The form listens to the clipboard only while it is visible; ExecutePasteAsForm fills the list
// itself before showing it.
void TPasteAsForm::VisibleChanged() {
  TStdDlgForm::VisibleChanged();
  if (Visible())
    JoinClipboardViewers(this);
  else
    LeaveClipboardViewers(this);
}

// Falls back to plain text when nothing is selected, so callers that care check for a selection or
// an empty list first.
TPasteAsFormat TPasteAsForm::Chosen() const {
  const int i = LstBx->ItemIndex();
  return i >= 0 && i < static_cast<int>(Formats.size()) ? Formats[i] : psfText;
}

void TPasteAsForm::Rebuild() {
  // Must be read before Formats is replaced, since Chosen looks the list index up in the old
  // formats. If HTML is chosen from text, RTF, HTML and the clipboard then offers only text and
  // HTML, the selection moves from index 2 to 1. If the chosen format is gone, the first entry is
  // selected.
  const int32_t keep = LstBx->ItemIndex() >= 0 ? Chosen() : LastPasteAsFormat();
  Formats = OfferedPasteFormats();
  LstBx->Items.clear();
  int select = Formats.empty() ? -1 : 0;
  for (size_t i = 0; i < Formats.size(); ++i) {
    // The item captions are consecutive messages in enum order, starting at SPlainText905.
    LstBx->Items.push_back(MsgW(SPlainText905 + Formats[i]));
    if (Formats[i] == keep) select = static_cast<int>(i);
  }
  LstBx->SetItemIndex(select);
  LstBx->Invalidate();
  // With nothing to paste OK is disabled; a later clipboard change enables it again through the
  // same line.
  if (TDlgButton* ok = DlgButtons() ? DlgButtons()->Button(dbOK) : nullptr) ok->SetEnabled(!Formats.empty());
}

bool ExecutePasteAsForm(TPasteAsFormat& format) {
  if (FormParts::HookOf<TPasteAsFormHook>()) return FormParts::HookOf<TPasteAsFormHook>()(format);
  InstallFormLoader();
  std::unique_ptr<TPasteAsForm> form = CreateForm<TPasteAsForm>();
  form->Rebuild();
  if (form->ShowModal() != mrOk || form->Formats.empty()) return false;
  format = form->Chosen();
  // Remembered only after OK in the real dialog; a hook's answer does not change it.
  LastPasteAsFormat() = format;
  return true;
}

// ---- TScaleFontForm

void SetScaleFontFormHook(TScaleFontFormHook hook) { FormParts::HookOf<TScaleFontFormHook>() = std::move(hook); }

TScaleFontForm::TScaleFontForm() : TStdDlgForm(nullptr) {}

void TScaleFontForm::Loaded() {
  TStdDlgForm::Loaded();
  Edt = FormParts::Need<TUpDownEdit>(*this, "Edt");
}

// The incoming percent is not read: the dialog opens with the stored setting, limited to 1..1000.
bool ExecuteScaleFontForm(int32_t& percent) {
  if (FormParts::HookOf<TScaleFontFormHook>()) return FormParts::HookOf<TScaleFontFormHook>()(percent);
  InstallFormLoader();
  std::unique_ptr<TScaleFontForm> form = CreateForm<TScaleFontForm>();
  form->SetHelpId(17000);
  form->Edt->SetTailString(u"%");
  form->Edt->SetValue(std::clamp<int32_t>(GeneralOptions.FntScale, 1, 1000));
  form->ActiveControl = form->Edt;
  if (form->ShowModal() != mrOk) return false;
  GeneralOptions.FntScale = form->Edt->Value();
  // Scaling to 100 % changes nothing, so the caller is told there is nothing to do, though the
  // setting has already been stored.
  if (GeneralOptions.FntScale == 100) return false;
  percent = GeneralOptions.FntScale;
  return true;
}

// ---- TZoomForm

namespace {

// The order carries meaning: indexes 0 to 2 pair with kZoomPercents, and 3 to 6 are the fit modes
// 1 to 4 (index - 2). Refresh and ControlChange both rely on it.
constexpr const char* kZoomNames[] = {"Btn200", "BTn100", "Btn75", "BtnPage", "BtnText", "BtnWhole", "BtnTwo"};
constexpr int32_t kZoomPercents[] = {200, 100, 75};

}  // namespace

// The hook slot is found by the function type alone, so another hook of type void() kept through
// HookOf would share this one.
void SetZoomFormHook(std::function<void()> hook) { FormParts::HookOf<std::function<void()>>() = std::move(hook); }

TZoomForm::TZoomForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("DefaultBtnClick", [this](TObject*) { DefaultClick(); });
}

void TZoomForm::Loaded() {
  TStdDlgForm::Loaded();
  Edt = FormParts::Need<TValEdit>(*this, "Edt");
  DefaultBtn = FormParts::Need<TButton>(*this, "DefaultBtn");
  Buttons.clear();
  for (size_t i = 0; i < std::size(kZoomNames); ++i) {
    auto* b = FormParts::Need<TRadioButton>(*this, kZoomNames[i]);
    b->Tag = static_cast<intptr_t>(i);
    Buttons.push_back(b);
  }
}

// Mode 0 is a plain percentage, other modes fit the page. The limits also keep the number within
// the 16 bits of the command's parameter.
void TZoomForm::Apply(int32_t percent, uint8_t mode) {
  TZoomCommandParams params;
  params.Percent = static_cast<int16_t>(std::clamp<int32_t>(percent, 10, 500));
  params.Kind = mode;
  ExecuteCommandWithParam(206100, &params);
}

// The document's zoom is saved before any control can change it, since ExecuteZoomForm restores
// from these two fields.
void TZoomForm::Prepare() {
  if (TDoc* d = ActiveDocument()) {
    SavedPercent = d->Zoom;
    SavedMode = d->FitMode;
  }
  Edt->SetTailString(u"%");
  Refresh();
  ready_ = true;
}

void TZoomForm::Refresh() {
  // The old state is put back at the end instead of plain true, because Prepare calls this before
  // the dialog is ready and ControlChange calls it afterwards.
  const bool was = ready_;
  ready_ = false;
  TDoc* d = ActiveDocument();
  const int32_t percent = d ? d->Zoom : SavedPercent;
  const uint8_t mode = d ? d->FitMode : SavedMode;
  const uint8_t view = d ? d->ViewKind : 0;
  // While the user is typing, the edit is left alone; otherwise the number would be rewritten
  // under the caret.
  if (!Edt->Focused()) Edt->SetValue(std::clamp<int32_t>(percent, 10, 500));
  for (size_t i = 0; i < Buttons.size(); ++i) {
    TRadioButton* b = Buttons[i];
    const bool fit = i >= 3;
    const uint8_t fitMode = static_cast<uint8_t>(i - 2);
    // Outside page view only the text width fits, and only in the draft view that keeps pages'
    // widths.
    b->SetEnabled(!fit || view == 0 || (view == 1 && fitMode == 2));
    // A percentage button is checked only in mode 0. If fitting the page width happens to give 100
    // %, the page width button is checked and the 100 % button is not.
    const bool checked = fit ? mode == fitMode : mode == 0 && percent == kZoomPercents[i];
    if (b->Checked() != checked) b->SetChecked(checked);
  }
  ready_ = was;
}

// Applies a change to the document at once, then lets the controls follow what the document made
// of it. Text that is not a valid number returns early and leaves both as they are.
void TZoomForm::ControlChange(TObject* sender) {
  if (!ready_) return;
  if (sender == Edt) {
    int32_t typed = 0;
    if (!Edt->GetValidValue(typed)) return;
    Apply(typed, 0);
  } else if (auto* b = dynamic_cast<TRadioButton*>(sender)) {
    // The button that loses its check may report a change too; only the newly checked one may run
    // the command.
    if (!b->Checked()) return;
    const size_t i = static_cast<size_t>(b->Tag);
    // A fit mode is sent with the document's current percentage, so index 4, text width, becomes
    // mode 2 at the present zoom.
    if (i < 3)
      Apply(kZoomPercents[i], 0);
    else
      Apply(ActiveDocument() ? ActiveDocument()->Zoom : 100, static_cast<uint8_t>(i - 2));
  }
  Refresh();
}

// The default is stored as soon as its own dialog is confirmed, and cancelling the zoom dialog
// afterwards does not take it back.
void TZoomForm::DefaultClick() {
  int32_t value = ViewOptions.DefZoom;
  if (ExecuteDefZoomForm(value)) ViewOptions.DefZoom = value;
}

void ExecuteZoomForm() {
  if (FormParts::HookOf<std::function<void()>>()) return FormParts::HookOf<std::function<void()>>()();
  if (!ActiveDocument()) return;
  InstallFormLoader();
  std::unique_ptr<TZoomForm> form = CreateForm<TZoomForm>();
  form->SetHelpId(215100);
  form->Prepare();
  // On OK the document already has the chosen zoom, so there is nothing left to apply. Every other
  // way of closing restores the percentage and the mode together.
  if (form->ShowModal() != mrOk) TZoomForm::Apply(form->SavedPercent, form->SavedMode);
}

// ---- TChangeSysFolderForm

TChangeSysFolderForm::TChangeSysFolderForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

// The array index is the action value, so the buttons must be bound in this order.
void TChangeSysFolderForm::Loaded() {
  TStdDlgForm::Loaded();
  RadBtns[0] = FormParts::Need<TRadioButton>(*this, "RadBtn1");
  RadBtns[1] = FormParts::Need<TRadioButton>(*this, "RadBtn2");
  RadBtns[2] = FormParts::Need<TRadioButton>(*this, "RadBtn3");
  OverwriteChkBx = FormParts::Need<TCheckBox>(*this, "OverwriteChkBx");
}

// An action above 2 selects the last button. The handler is called directly so that the overwrite
// box has the right state from the start, whether or not checking the button raised an event.
void TChangeSysFolderForm::Prepare(uint8_t action) {
  RadBtns[std::min<uint8_t>(action, 2)]->SetChecked(true);
  ControlChange(nullptr);
}

uint8_t TChangeSysFolderForm::Action() const {
  for (uint8_t i = 0; i < 3; ++i)
    if (RadBtns[i]->Checked()) return i;
  return 0;
}

// Overwriting has a meaning only when files are copied or moved, not when they are ignored.
void TChangeSysFolderForm::ControlChange(TObject*) { OverwriteChkBx->SetEnabled(Action() != 0); }

bool ExecuteChangeSysFolderForm(uint8_t& action, bool& overwrite, const WideString& caption) {
  InstallFormLoader();
  std::unique_ptr<TChangeSysFolderForm> form = CreateForm<TChangeSysFolderForm>();
  form->SetCaption(caption);
  form->Prepare(action);
  if (form->ShowModal() != mrOk) return false;
  action = form->Action();
  // Disabling the box does not untick it. If the user ticks it for copying and then switches to
  // ignoring, the action test still makes this false.
  overwrite = action != 0 && form->OverwriteChkBx->Checked();
  return true;
}
