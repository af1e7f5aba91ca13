/*
 * Two modal dialogs edit page settings, each around a plain record: the page record in one, its
 * line numbering block in the other. A control's event enters ControlChange, which reads that
 * control into the record and then refills the controls from it, so the record and not the screen
 * holds the truth. The flag filling_ turns such events away while the code itself fills controls.
 * Prepare must run after the form is loaded and before it is shown, and ConfirmOK may keep the
 * dialog open by resetting ModalResult. The caller's data changes only after OK, while the last
 * page shown and the copied settings live in function statics that outlast each dialog.
 */
#include "dialogs/PageFormat.h"

#include <algorithm>
#include <memory>

#include "controls/ValEdit.h"
#include "dialogs/FormParts.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "files/Templates.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "layout/PrinterPaper.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

using FormParts::Need;

namespace {

// Undefined has two marks: this one for lengths and numbers, and the byte below for flags,
// orientation and the restart kind.
constexpr int32_t kUndef = kUndefined32;
constexpr uint8_t kUndefByte = 0x80;
// Lengths reach 22 inches; the paper is at least an inch each way.
constexpr int32_t kMaxLength = 31680;
constexpr int32_t kMinPaper = 1440;
// The question that asks about margins outside the printable area.
constexpr uint8_t kMarginQuestion = 18;

// The hooks are statics inside functions, so they are built on first use, whichever code asks
// first.
TPageFormatFormHook& FormHook() {
  static TPageFormatFormHook hook;
  return hook;
}
TPageMinMarginsHook& MinMarginsHook() {
  static TPageMinMarginsHook hook;
  return hook;
}

// The limits are converted because the edit counts in hundredths of a unit while the record keeps
// twips.
void SetLengthRange(TValEdit& edit, int32_t minTwips) {
  edit.SetSepDigits(2);
  edit.SetUnitTail();
  edit.Min = TwipsToUnits100(minTwips);
  edit.Max = TwipsToUnits100(kMaxLength);
}

// On false, twips is left unset, so callers must not use it. An empty field counts as not valid.
bool ValidLength(const TValEdit* edit, int32_t& twips) {
  int32_t v;
  if (edit->Text().empty() || !edit->GetValidValue(v)) return false;
  twips = Units100ToTwips(v);
  return true;
}

void ShowLength(TValEdit* edit, int32_t twips) {
  if (twips == kUndef)
    edit->SetUndefined(true);
  else
    edit->SetLengthValue(twips);
}

// 0x80 has to be tested before the plain truth test, or an undefined flag would show as checked.
// ByteOf is the way back and yields just 0, 1 or 0x80.
TCheckBoxState StateOf(uint8_t b) { return b == kUndefByte ? cbGrayed : b ? cbChecked : cbUnchecked; }
uint8_t ByteOf(const TCheckBox* box) {
  return box->State() == cbGrayed ? kUndefByte : box->State() == cbChecked ? 1 : 0;
}

// A page with a centred "A" in a grey frame: 26 by 32 pixels upright, 32 by 26 lying.
void PaintOrientation(TPaintBox& box, TCanvas& c, bool landscape) {
  const TRect r = box.ClientRect();
  c.FillRectColor(r, Theme::kWindow);
  const int w = landscape ? 32 : 26, h = landscape ? 26 : 32;
  // Half the spare room goes on each side: in a box 40 wide the upright page starts (40 - 26) / 2
  // = 7 pixels in.
  const int x = r.left + (r.Width() - w) / 2, y = r.top + (r.Height() - h) / 2;
  const TRect page{x, y, x + w, y + h};
  c.FillRectColor(page, clWhite);
  c.Brush.Color = 0x808080;
  c.FrameRect(page);
  SetUiFont(c, 14, true);
  c.FontColor = Theme::kText;
  c.BkMode = bkTransparent;
  TRect text = page;
  c.DrawText(u"A", text, dtCenter | dtVCenter | dtSingleLine);
}

// Whether any section has a header or footer.
bool HasHeadersOrFooters(TDoc* doc) {
  // Without a document the answer is no, so CheckMargins then leaves the header and footer
  // distances out.
  if (!doc || !doc->Sections) return false;
  for (int32_t i = 0; i < doc->Sections->Count; ++i) {
    const TSection* s = doc->Sections->Get<TSection>(i);
    for (TField* slot : s->HeaderFooter)
      if (slot) return true;
  }
  return false;
}

}  // namespace

// The restart kind is a byte in the page record, so its 0x80 is widened to the 32-bit mark here.
// The dialog can then test all four fields against one value.
TLineNumbering LineNumberingOf(const TPageParams& page) {
  TLineNumbering n;
  n.Interval = page.LineNumberInterval;
  n.Distance = page.LineNumberDistance;
  n.Start = page.LineNumberStart;
  n.Restart = page.LineNumberRestartKind() == kUndefByte ? kUndef : page.LineNumberRestartKind();
  return n;
}

// Reverses LineNumberingOf. The 32-bit mark must become 0x80 again before the cast, since its low
// byte is 0 and would read as restart kind 0.
void SetLineNumbering(TPageParams& page, const TLineNumbering& n) {
  page.LineNumberInterval = n.Interval;
  page.LineNumberDistance = n.Distance;
  page.LineNumberStart = n.Start;
  page.SetLineNumberRestartKind(n.Restart == kUndef ? kUndefByte : static_cast<uint8_t>(n.Restart));
}

int32_t& PageFormatLastPage() {
  static int32_t page = 0;
  return page;
}

// A Width of 0 stands for "nothing copied yet"; both the state of the Paste button and the paste
// itself test it.
TPageParams& CopiedPageParams() {
  static TPageParams copied{};
  return copied;
}

void SetPageMinMarginsHook(TPageMinMarginsHook hook) { MinMarginsHook() = std::move(hook); }
void SetPageFormatFormHook(TPageFormatFormHook hook) { FormHook() = std::move(hook); }

// ---- TLineNumForm

TLineNumForm::TLineNumForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

// The control pointers are null until this has run, so nothing that touches them may be called
// earlier.
void TLineNumForm::Loaded() {
  TStdDlgForm::Loaded();
  EnableChkBx = Need<TCheckBox>(*this, "EnableChkBx");
  StartEdt = Need<TValEdit>(*this, "StartEdt");
  DistEdt = Need<TValEdit>(*this, "DistEdt");
  ModEdt = Need<TValEdit>(*this, "ModEdt");
  PageBtn = Need<TRadioButton>(*this, "PageBtn");
  SectBtn = Need<TRadioButton>(*this, "SectBtn");
  ContBtn = Need<TRadioButton>(*this, "ContBtn");
}

// Ranges and the parser are set before the first fill, and filling_, true from construction, is
// cleared last so that the setup does not count as user input.
void TLineNumForm::Prepare(const TLineNumbering& numbering) {
  Numbering = numbering;
  for (TValEdit* e : {StartEdt, ModEdt}) {
    e->SetSepDigits(0);
    e->Min = 1;
  }
  StartEdt->Max = 32767;
  ModEdt->Max = 100;
  SetLengthRange(*DistEdt, 0);
  // "Auto" reads as 0 and 0 shows as "Auto".
  DistEdt->OnParseText = [](const WideString& text, int32_t& value) {
    // Any other text returns false, so only the automatic word is turned into 0 here.
    if (!IsAutoText(text)) return false;
    value = 0;
    return true;
  };
  // The grey state is offered only if the interval came in undefined; otherwise a click could
  // produce a state the block never had.
  EnableChkBx->AllowGrayed = numbering.Interval == kUndef;
  UpdateControls();
  filling_ = false;
}

// The old value of filling_ is put back at the end instead of false, because Prepare calls this
// while its own filling is still going on. The edit passed as changed is skipped so that text
// being typed is not rewritten.
void TLineNumForm::UpdateControls(TObject* changed) {
  const bool was = filling_;
  filling_ = true;
  const int32_t step = Numbering.Interval;
  EnableChkBx->SetState(step == kUndef ? cbGrayed : step ? cbChecked : cbUnchecked);
  if (changed != StartEdt) {
    // The clamp affects the display only: a stored start of 0 shows as 1, yet the block keeps 0
    // until the user edits the field.
    if (Numbering.Start == kUndef)
      StartEdt->SetUndefined(true);
    else
      StartEdt->SetValue(std::clamp(Numbering.Start, 1, 32767));
  }
  if (changed != ModEdt) {
    // With numbering off the step of 0 shows as 1 in a disabled field, and Interval itself stays
    // 0.
    if (step == kUndef)
      ModEdt->SetUndefined(true);
    else
      ModEdt->SetValue(std::clamp(step, 1, 100));
  }
  if (changed != DistEdt) {
    if (Numbering.Distance == kUndef) {
      DistEdt->SetUndefined(true);
    } else if (Numbering.Distance == 0) {
      // The number is set first and the word after it, so "Auto" is what remains in view for a
      // distance of 0.
      DistEdt->SetValue(0);
      if (DistEdt->Text() != MsgW(SAuto)) DistEdt->SetText(MsgW(SAuto));
    } else {
      DistEdt->SetLengthValue(Numbering.Distance);
    }
  }
  // An undefined restart kind equals none of 0, 1 and 2, so no button is checked.
  PageBtn->SetChecked(Numbering.Restart == 0);
  SectBtn->SetChecked(Numbering.Restart == 1);
  ContBtn->SetChecked(Numbering.Restart == 2);
  // An undefined interval is not 0, so the fields stay enabled and the user can give it a value.
  const bool on = step != 0;
  for (TControl* c : std::initializer_list<TControl*>{StartEdt, DistEdt, ModEdt, PageBtn, SectBtn, ContBtn})
    c->SetEnabled(on);
  filling_ = was;
}

void TLineNumForm::ControlChange(TObject* sender) {
  if (filling_) return;
  int32_t v;
  if (sender == EnableChkBx) {
    const TCheckBoxState s = EnableChkBx->State();
    // Checking the box starts at every line: an interval of 5 switched off and on again comes back
    // as 1.
    Numbering.Interval = s == cbGrayed ? kUndef : s == cbChecked ? 1 : 0;
  } else if (sender == StartEdt) {
    // An emptied field means undefined, while text that is not a valid number leaves the last good
    // value in place.
    if (StartEdt->Text().empty())
      Numbering.Start = kUndef;
    else if (StartEdt->GetValidValue(v))
      Numbering.Start = v;
  } else if (sender == ModEdt) {
    // This field and the check box share Interval, so emptying it also turns the box grey on the
    // refresh below.
    if (ModEdt->Text().empty())
      Numbering.Interval = kUndef;
    else if (ModEdt->GetValidValue(v))
      Numbering.Interval = v;
  } else if (sender == DistEdt) {
    if (DistEdt->GetValidValue(v)) Numbering.Distance = Units100ToTwips(v);
  } else if (sender == PageBtn || sender == SectBtn || sender == ContBtn) {
    Numbering.Restart = sender == PageBtn ? 0 : sender == SectBtn ? 1 : 2;
  }
  UpdateControls(sender);
}

// The base class goes first, and its ModalResult decides whether there is anything to check. With
// numbering off the edits are disabled and their contents do not matter, so they are not
// validated.
void TLineNumForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk || Numbering.Interval == 0) return;
  for (TValEdit* e : {StartEdt, DistEdt, ModEdt})
    if (!e->Validate()) {
      // Resetting the result keeps the dialog open at the first field that fails.
      ModalResult = mrNone;
      return;
    }
}

// The dialog works on its own copy, so the caller's block is untouched unless OK is chosen.
bool ExecuteLineNumForm(TLineNumbering& numbering) {
  InstallFormLoader();
  std::unique_ptr<TLineNumForm> form = CreateForm<TLineNumForm>();
  form->SetHelpId(207100);
  form->Prepare(numbering);
  if (form->ShowModal() != mrOk) return false;
  numbering = form->Numbering;
  return true;
}

// ---- TPageFormatForm

TPageFormatForm::TPageFormatForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  // Changing the page alters no setting, so it bypasses ControlChange and only moves the preview.
  RegisterMethod("PageChange", [this](TObject*) { PlacePreview(); });
}

void TPageFormatForm::Loaded() {
  TStdDlgForm::Loaded();
  PageCtrl = Need<TPageControl>(*this, "PageCtrl");
  WEdt = Need<TValEdit>(*this, "WEdt");
  HEdt = Need<TValEdit>(*this, "HEdt");
  LMEdt = Need<TValEdit>(*this, "LMEdt");
  RMEdt = Need<TValEdit>(*this, "RMEdt");
  TMEdt = Need<TValEdit>(*this, "TMEdt");
  BMEdt = Need<TValEdit>(*this, "BMEdt");
  HMEdt = Need<TValEdit>(*this, "HMEdt");
  FMEdt = Need<TValEdit>(*this, "FMEdt");
  LMLbl = Need<TLabel>(*this, "LMLbl");
  RMLbl = Need<TLabel>(*this, "RMLbl");
  MirrorBx = Need<TCheckBox>(*this, "MirrorBx");
  OEBx = Need<TCheckBox>(*this, "OEBx");
  FPBx = Need<TCheckBox>(*this, "FPBx");
  SEBx = Need<TCheckBox>(*this, "SEBx");
  SizeBx = Need<TComboBox>(*this, "SizeBx");
  ApplyToCmbBx = Need<TComboBox>(*this, "ApplyToCmbBx");
  PortBtn = Need<TRadioButton>(*this, "PortBtn");
  LandBtn = Need<TRadioButton>(*this, "LandBtn");
  PortImg = Need<TPaintBox>(*this, "PortImg");
  LandImg = Need<TPaintBox>(*this, "LandImg");
  PreviewBox = Need<TPaintBox>(*this, "PreviewBox");
  LineNumBtn = Need<TButton>(*this, "LineNumBtn");
  DefBtn = Need<TButton>(*this, "DefBtn");
  CopyBtn = Need<TButton>(*this, "CopyBtn");
  PasteBtn = Need<TButton>(*this, "PasteBtn");
  // The paint handlers ask for the canvas each time and draw nothing when there is none.
  PortImg->OnPaint = [this](TObject*) {
    if (TCanvas* c = PortImg->Canvas()) PaintOrientation(*PortImg, *c, false);
  };
  LandImg->OnPaint = [this](TObject*) {
    if (TCanvas* c = LandImg->Canvas()) PaintOrientation(*LandImg, *c, true);
  };
  PreviewBox->OnPaint = [this](TObject*) {
    if (TCanvas* c = PreviewBox->Canvas()) PaintPreview(*c);
  };
}

// The order matters: lists and ranges first, then the grey states, then the values, and filling_
// is cleared at the very end. Until then ControlChange ignores whatever the setup triggers.
void TPageFormatForm::Prepare(TDoc* doc, const TPageParams& page, uint8_t applyTo) {
  Doc = doc;
  Page = page;
  ApplyTo = applyTo;
  SizeBx->ClearItems();
  // Each entry carries its row number as data, which ReadControl later uses to index PaperSizes.
  for (int row = 0; row < kCustomPaperRow; ++row) SizeBx->AddItem(Utf8ToWide(PaperSizeName(row, false)), row);
  SetLengthRange(*WEdt, kMinPaper);
  SetLengthRange(*HEdt, kMinPaper);
  for (TValEdit* e : {LMEdt, RMEdt, TMEdt, BMEdt, HMEdt, FMEdt}) SetLengthRange(*e, 0);

  // The apply-to list: whole document, this section or the selected sections, unless the caller
  // narrows it to one.
  ApplyToCmbBx->ClearItems();
  const uint32_t flags = CommandStateFlags();
  // This flag is tested first, so it wins when both are set. Either one overrides the apply-to
  // value passed in.
  if (flags & 0x200) {
    ApplyToCmbBx->AddItem(MsgW(SThisSection), 3);
    ApplyTo = 3;
  } else if ((flags & 0x400) || !doc) {
    ApplyToCmbBx->AddItem(MsgW(SWholeDocument), 0);
    ApplyTo = 0;
  } else {
    TStringList list;
    // Bit n of the mask asks for choice n, so bits 0, 3 and 4 give 1 + 8 + 16 = 25.
    const int32_t def = doc->FillApplyToChoices(&list, (1u << 0) | (1u << 3) | (1u << 4));
    for (int i = 0; i < list.Count(); ++i) {
      const intptr_t v = list.GetObject(i);
      if (v == 0 || v == 3 || v == 4) ApplyToCmbBx->AddItem(list[i], v);
    }
    // A requested choice that is not in the list gives way to the document's default, or to 0 when
    // that is negative.
    if (ApplyToCmbBx->IndexOfData(ApplyTo) < 0) ApplyTo = static_cast<uint8_t>(std::max(def, 0));
  }
  ApplyToCmbBx->SetItemIndex(std::max(0, ApplyToCmbBx->IndexOfData(ApplyTo)));
  // The list is disabled when there is nothing to choose: a single entry, or a choice fixed by the
  // flags.
  ApplyToCmbBx->SetEnabled(ApplyToCmbBx->Count() > 1 && !(flags & 0x600));

  AllowGrayedFromRecord();
  // The remembered index is clamped so that it always names an existing page.
  PageCtrl->SetActivePageIndex(std::clamp(PageFormatLastPage(), 0, PageCtrl->PageCount() - 1));
  UpdateControls();
  PlacePreview();
  filling_ = false;
}

// The apply-to list is not part of the page record and ReadControl ignores it, so its selection is
// read here once the dialog ends. With nothing selected, the value settled in Prepare stands.
uint8_t TPageFormatForm::ChosenApplyTo() const {
  const int i = ApplyToCmbBx->ItemIndex();
  return i < 0 ? ApplyTo : static_cast<uint8_t>(ApplyToCmbBx->ItemData(i));
}

// Must run whenever Page is replaced as a whole, as in Prepare and on Paste. It is not repeated
// after single edits, so a box that began undefined can be clicked back to grey.
void TPageFormatForm::AllowGrayedFromRecord() {
  MirrorBx->AllowGrayed = Page.MirrorMargins == kUndefByte;
  OEBx->AllowGrayed = Page.FacingPages == kUndefByte;
  FPBx->AllowGrayed = Page.TitlePage == kUndefByte;
  SEBx->AllowGrayed = Page.EndnotesAtDocEnd == kUndefByte;
}

// The preview stands on the page shown, so it moves with every page change.
void TPageFormatForm::PlacePreview() {
  // The box's parent is what moves, taking everything in it along.
  TWindow* group = PreviewBox->Parent();
  if (!group || !PageCtrl->ActivePage()) return;
  if (group->Parent() != PageCtrl->ActivePage()) {
    const TRect r = group->BoundsRect();
    group->SetParent(PageCtrl->ActivePage());
    // The group sits 12 pixels from the right edge and 8 from the top: in a control 500 wide, a
    // group of 180 starts at 500 - 180 - 12 = 308.
    group->SetBounds(PageCtrl->Width() - r.Width() - 12, 8, r.Width(), r.Height());
  }
  // Stored on each page change, so the page is remembered even if the dialog is cancelled.
  PageFormatLastPage() = PageCtrl->ActivePageIndex();
}

void TPageFormatForm::UpdateControls(TObject* changed) {
  const bool was = filling_;
  filling_ = true;
  // ReadControl has a matching table of edits and fields; a new length needs an entry in both.
  const std::pair<TValEdit*, int32_t> lengths[] = {
      {WEdt, Page.Width},          {HEdt, Page.Height},         {LMEdt, Page.MarginLeft},
      {RMEdt, Page.MarginRight},   {TMEdt, Page.MarginTop},     {BMEdt, Page.MarginBottom},
      {HMEdt, Page.HeaderDistance}, {FMEdt, Page.FooterDistance}};
  for (const auto& [edit, twips] : lengths)
    if (edit != changed) ShowLength(edit, twips);
  // Undefined mirroring keeps the left and right captions; only a definite 1 switches them to
  // inside and outside.
  const bool mirrored = Page.MirrorMargins == 1;
  LMLbl->SetCaption(MsgW(mirrored ? SInside : SLeft514));
  RMLbl->SetCaption(MsgW(mirrored ? SOutside : SRight516));
  MirrorBx->SetState(StateOf(Page.MirrorMargins));
  OEBx->SetState(StateOf(Page.FacingPages));
  FPBx->SetState(StateOf(Page.TitlePage));
  SEBx->SetState(StateOf(Page.EndnotesAtDocEnd));

  // The size list: "custom" only while the size is none of the standard ones.
  const bool hasCustom = SizeBx->Count() > kCustomPaperRow;
  // With either dimension undefined no size can be named, so the list returns to the standard rows
  // with none selected.
  if (Page.Width == kUndef || Page.Height == kUndef) {
    if (hasCustom) SizeBx->ClearItems();
    if (SizeBx->Count() == 0)
      for (int row = 0; row < kCustomPaperRow; ++row) SizeBx->AddItem(Utf8ToWide(PaperSizeName(row, false)), row);
    SizeBx->SetItemIndex(-1);
  } else {
    const int row = FindPaperSize(Page.Width, Page.Height, 0, kCustomPaperRow);
    // The standard rows fill indexes 0 to kCustomPaperRow - 1, so this one number is the "not
    // found" result, the index of the extra entry and its data.
    if (row == kCustomPaperRow) {
      if (!hasCustom) SizeBx->AddItem(MsgW(SCustom), kCustomPaperRow);
      SizeBx->SetItemIndex(kCustomPaperRow);
    } else {
      if (hasCustom) {
        // Rebuilt without the last entry: the list offers no removal of one entry.
        SizeBx->ClearItems();
        for (int r = 0; r < kCustomPaperRow; ++r) SizeBx->AddItem(Utf8ToWide(PaperSizeName(r, false)), r);
      }
      SizeBx->SetItemIndex(row);
    }
  }

  // An undefined orientation checks neither button, but the upright picture is still shown.
  PortBtn->SetChecked(Page.Landscape == 0);
  LandBtn->SetChecked(Page.Landscape == 1);
  PortImg->SetVisible(Page.Landscape != 1);
  LandImg->SetVisible(Page.Landscape == 1);
  const TPageParams& copied = CopiedPageParams();
  PasteBtn->SetEnabled(copied.Width != 0);
  PreviewBox->Invalidate();
  filling_ = was;
}

// The sender is passed on so that a length being typed is left alone. For buttons, boxes and lists
// no edit matches, so all the lengths are refreshed.
void TPageFormatForm::ControlChange(TObject* sender) {
  if (filling_) return;
  ReadControl(sender);
  UpdateControls(sender);
}

void TPageFormatForm::ReadControl(TObject* sender) {
  int32_t twips;
  const std::pair<TValEdit*, int32_t*> lengths[] = {
      {WEdt, &Page.Width},          {HEdt, &Page.Height},         {LMEdt, &Page.MarginLeft},
      {RMEdt, &Page.MarginRight},   {TMEdt, &Page.MarginTop},     {BMEdt, &Page.MarginBottom},
      {HMEdt, &Page.HeaderDistance}, {FMEdt, &Page.FooterDistance}};
  for (const auto& [edit, field] : lengths)
    if (sender == edit) {
      // Text that is not valid yet leaves the last good length in the record, so the preview goes
      // on drawing from usable numbers.
      if (ValidLength(edit, twips)) *field = twips;
      return;
    }
  if (sender == MirrorBx) {
    Page.MirrorMargins = ByteOf(MirrorBx);
  } else if (sender == OEBx) {
    Page.FacingPages = ByteOf(OEBx);
  } else if (sender == FPBx) {
    Page.TitlePage = ByteOf(FPBx);
  } else if (sender == SEBx) {
    Page.EndnotesAtDocEnd = ByteOf(SEBx);
  } else if (sender == SizeBx) {
    const int i = SizeBx->ItemIndex();
    const int row = i < 0 ? kCustomPaperRow : static_cast<int>(SizeBx->ItemData(i));
    // Choosing "custom", or nothing, keeps the present size.
    if (row >= kCustomPaperRow) return;
    int32_t w = PaperSizes[row].Width, h = PaperSizes[row].Height;
    if (Page.Landscape == kUndefByte) Page.Landscape = w > h ? 1 : 0;
    // In landscape a row of 12240 by 15840 is stored as 15840 by 12240.
    if (Page.Landscape == 1) std::swap(w, h);
    Page.Width = w;
    Page.Height = h;
  } else if (sender == PortBtn || sender == LandBtn) {
    const uint8_t want = sender == LandBtn ? 1 : 0;
    // Without this return, an event from the button already chosen would turn the page a second
    // time.
    if (Page.Landscape == want) return;
    // The page turns only when its shape agrees with the orientation it had.
    if (Page.Landscape != kUndefByte && Page.Width != kUndef && Page.Height != kUndef) {
      // A portrait page of 12240 by 15840 becomes 15840 by 12240 when set to landscape. One marked
      // portrait but already wider than high, or a square one, keeps its size and only the flag
      // changes.
      const bool agrees = Page.Landscape == 0 ? Page.Width < Page.Height : Page.Width > Page.Height;
      if (agrees) std::swap(Page.Width, Page.Height);
    }
    Page.Landscape = want;
  } else if (sender == LineNumBtn) {
    // The sub-dialog edits a separate block, so cancelling it leaves the page as it was.
    TLineNumbering n = LineNumberingOf(Page);
    if (ExecuteLineNumForm(n)) SetLineNumbering(Page, n);
  } else if (sender == CopyBtn) {
    // Validation comes first because a field with bad text would otherwise copy the older value
    // still in the record.
    if (ValidateValueEdits()) CopiedPageParams() = Page;
  } else if (sender == PasteBtn) {
    if (CopiedPageParams().Width == 0) return;
    Page = CopiedPageParams();
    // The pasted flags may be undefined where the old ones were not, so the grey states are worked
    // out again before ControlChange refreshes the boxes.
    AllowGrayedFromRecord();
  } else if (sender == DefBtn) {
    MakeDefault();
  }
}

void TPageFormatForm::PaintPreview(TCanvas& c) {
  const TRect r = PreviewBox->ClientRect();
  c.FillRectColor(r, Theme::kButtonFace);
  DrawPagePreview(c, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, Page, ppFrame, 0, nullptr, nullptr);
}

void TPageFormatForm::MakeDefault() {
  if (!ValidateValueEdits()) return;
  const TPageParams page = Page;
  ApplyToDefaultTemplate(Msg(SDoYouWantTheCurrent), [&page](TDoc* doc) {
    // FormatSections takes a pointer to a record it could alter, so it gets a copy and the
    // captured one stays constant.
    TPageParams p = page;
    doc->FormatSections(0, nullptr, &p, 0, 0);
  });
}

bool TPageFormatForm::CheckMargins() {
  TRect min;
  if (MinMarginsHook()) {
    min = MinMarginsHook()(Page);
  } else {
    TMinMarginsKey key;
    key.Width = Page.Width;
    key.Height = Page.Height;
    // An undefined orientation is looked up as upright.
    key.Landscape = Page.Landscape == 1;
    min = GetMinMargins(nullptr, key);
  }
  // Header and footer distances count only if some section has a header or footer to print.
  const bool headers = HasHeadersOrFooters(Doc);
  struct Check {
    int32_t* Field;
    int32_t Min;
  };
  // The entries point into Page, so one list serves both the test and the correction below.
  std::vector<Check> checks = {{&Page.MarginLeft, min.left},
                               {&Page.MarginTop, min.top},
                               {&Page.MarginRight, min.right},
                               {&Page.MarginBottom, min.bottom}};
  if (headers) {
    checks.push_back({&Page.HeaderDistance, min.top});
    checks.push_back({&Page.FooterDistance, min.bottom});
  }
  bool fits = true;
  // Undefined fields pass, as there is no value to compare.
  for (const Check& c : checks) fits &= *c.Field == kUndef || *c.Field >= c.Min;
  if (fits) return true;
  // The first page is brought up before the question is asked, and the preview is moved there with
  // it.
  PageCtrl->SetActivePageIndex(0);
  PlacePreview();
  const int answer = ShowMessageDlgById(Msg(SOneOrMoreMarginsAre), mkConfirmation, kMarginQuestion);
  // "No" accepts the margins as they are and lets the dialog close.
  if (answer == mrNo) return true;
  // "Yes" raises only what is too small: with a minimum of 360, a margin of 200 becomes 360 and
  // one of 1440 stays. The result is still false, so the user sees the new values and confirms
  // again. Any other answer changes nothing and also keeps the dialog open.
  if (answer == mrYes) {
    for (const Check& c : checks)
      if (*c.Field != kUndef) *c.Field = std::max(*c.Field, c.Min);
    UpdateControls();
  }
  return false;
}

void TPageFormatForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  // The margin question comes up only when all fields are valid, since it judges the record and
  // not the text on screen.
  if (!ValidateValueEdits() || !CheckMargins()) ModalResult = mrNone;
}

bool ExecutePageFormatForm(TDoc* doc, TPageParams& page, uint8_t& applyTo) {
  if (FormHook()) {
    // The hook works on copies, so when it returns false the caller's record and choice are
    // unchanged, just as after Cancel.
    TPageParams edited = page;
    uint8_t choice = applyTo;
    if (!FormHook()(doc, edited, choice)) return false;
    page = edited;
    applyTo = choice;
    return true;
  }
  InstallFormLoader();
  std::unique_ptr<TPageFormatForm> form = CreateForm<TPageFormatForm>();
  form->SetHelpId(4000);
  form->Prepare(doc, page, applyTo);
  if (form->ShowModal() != mrOk) return false;
  page = form->Page;
  applyTo = form->ChosenApplyTo();
  PageFormatLastPage() = form->PageCtrl->ActivePageIndex();
  return true;
}
