/*
 * Runs the column dialog and applies its result to the document's sections. One working format,
 * read from the selection by Prepare, holds the whole state; the controls, the five pattern boxes
 * and the page preview are views of it. A control event goes through ControlChange, which reads
 * that control into the format and then refreshes the others, with a flag that stops the refresh
 * from being taken for input. Values that differ across the selected sections stay marked as mixed
 * until the user sets them. Loaded must have bound the controls before Prepare fills them, and
 * FormatToApply tidies a copy once the dialog was confirmed.
 */
#include "dialogs/Columns.h"

#include <algorithm>
#include <memory>

#include "controls/ValEdit.h"
#include "dialogs/FormParts.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

using FormParts::Need;

namespace {

constexpr int32_t kUndef = kUndefined32;
// The spacing of the patterns and of columns that have none yet.
constexpr int32_t kDefaultSpacing = 720;
// The patterns' height at 96 DPI.
constexpr int kPresetHeight = 36;

// A function-local static is built on first use, so the hook can be set during static
// initialization of another unit. While it is empty, the real dialog runs.
TColumnEditFormHook& Hook() {
  static TColumnEditFormHook hook;
  return hook;
}

// A negative value counts as mixed as well as the undefined mark, so callers can treat what passes
// as a usable count, width or flag.
bool Mixed(int32_t v) { return v == kUndef || v < 0; }

TColumnSettings EqualColumns(int32_t count) {
  TColumnSettings c;
  c.Count = count;
  c.EqualWidths = 1;
  c.Spacing = kDefaultSpacing;
  return c;
}

}  // namespace

void SetColumnEditFormHook(TColumnEditFormHook hook) { Hook() = std::move(hook); }

TColumnEditForm::TColumnEditForm() : TFormEx(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  // The pattern must be in Format before Confirm validates and closes, hence the change handler is
  // called first.
  RegisterMethod("PresetDblClick", [this](TObject* sender) {
    ControlChange(sender);
    Confirm();
  });
  RegisterMethod("OKBtnClick", [this](TObject*) { Confirm(); });
}

void TColumnEditForm::Loaded() {
  TFormEx::Loaded();
  static const char* const presetNames[kPresets] = {"Preset1Bx", "Preset2Bx", "Preset3Bx", "PresetLBx", "PresetRBx"};
  for (int i = 0; i < kPresets; ++i) {
    TListBox* box = Need<TListBox>(*this, presetNames[i]);
    PresetBx[i] = box;
    // The box holds a single empty item so that there is one row for the owner drawing to fill
    // with the pattern.
    box->Items = {WideString()};
    box->OwnerDraw = true;
    box->SetItemHeight(kPresetHeight - 4);
    box->OnDrawItem = [this, i](TListBox&, TCanvas& c, int, const TRect& r, uint8_t) { PaintPreset(i, c, r); };
  }
  ColCountEdt = Need<TUpDownEdit>(*this, "ColCountEdt");
  LineBetweenChkBx = Need<TCheckBox>(*this, "LineBetweenChkBx");
  EqualWidthChkBx = Need<TCheckBox>(*this, "EqualWidthChkBx");
  static const char* const lbl[kRows] = {"Col1Lbl", "Col2Lbl", "Col3Lbl"};
  static const char* const wid[kRows] = {"Col1WidthEdt", "Col2WidthEdt", "Col3WidthEdt"};
  static const char* const spc[kRows] = {"Col1SpacingEdt", "Col2SpacingEdt", "Col3SpacingEdt"};
  for (int r = 0; r < kRows; ++r) {
    ColLbl[r] = Need<TLabel>(*this, lbl[r]);
    WidthEdt[r] = Need<TValEdit>(*this, wid[r]);
    SpacingEdt[r] = Need<TValEdit>(*this, spc[r]);
  }
  ColHdrLbl = Need<TLabel>(*this, "ColHdrLbl");
  WidthHdrLbl = Need<TLabel>(*this, "WidthHdrLbl");
  SpacingHdrLbl = Need<TLabel>(*this, "SpacingHdrLbl");
  ScrlBar = Need<TScrollBar>(*this, "ScrlBar");
  ApplyToCmbBx = Need<TComboBox>(*this, "ApplyToCmbBx");
  PreviewImg = Need<TPaintBox>(*this, "PreviewImg");
  OKBtn = Need<TButton>(*this, "OKBtn");
  CancelBtn = Need<TButton>(*this, "CancelBtn");
  PreviewImg->OnPaint = [this](TObject*) {
    if (TCanvas* c = PreviewImg->Canvas()) PaintPreview(*c);
  };
}

void TColumnEditForm::Prepare(TDoc* doc) {
  Doc = doc;
  doc->GetSelectedSectionFormat(Format.Columns);
  // The break kind is not this dialog's: every section keeps its own.
  Format.BreakKind = 0xFF;
  doc->GetCaretPageParams(Page);
  // Margins wider than the page give a text width of 0 instead of a negative one.
  Page.TextWidth = std::max(0, Page.Width - Page.MarginLeft - Page.MarginRight);
  const int32_t tw = Page.TextWidth;
  for (int i = 0; i < 3; ++i) Presets[i] = EqualColumns(i + 1);
  for (int i = 3; i < kPresets; ++i) {
    TColumnSettings& p = Presets[i];
    p = EqualColumns(2);
    p.EqualWidths = 0;
    // The two uneven patterns split the room left by the spacing 1 to 2. With a text width of 9360
    // twips, 8640 remain, so narrow is 2880 and wide is 5760; index 3 puts the narrow column
    // first, index 4 the wide one.
    const int32_t narrow = (tw - kDefaultSpacing) / 3, wide = 2 * (tw - kDefaultSpacing) / 3;
    p.Columns[0].Width = i == 3 ? narrow : wide;
    p.Columns[0].SpacingAfter = kDefaultSpacing;
    p.Columns[1].Width = i == 3 ? wide : narrow;
  }
  // The grey state is offered only when the sections differ at the start: the user can then go
  // back to leaving each section's line alone, but cannot bring in a mixed state where there was
  // none.
  lineMayGray_ = Mixed(Format.Columns.LineBetween);
  LineBetweenChkBx->AllowGrayed = lineMayGray_;

  ColCountEdt->Min = 1;
  ColCountEdt->Max = kMaxColumns;
  ColCountEdt->SetSepDigits(0);
  ColCountEdt->SetIncrement(1);
  for (int r = 0; r < kRows; ++r)
    for (TValEdit* e : {WidthEdt[r], SpacingEdt[r]}) {
      e->SetSepDigits(2);
      e->SetUnitTail();
      e->Min = 0;
      // The fields count in hundredths of the display unit while Format holds twips, so the limit
      // is converted here and input is converted back in ReadControl.
      e->Max = TwipsToUnits100(tw);
    }

  ApplyToCmbBx->ClearItems();
  if (CommandStateFlags() & 0x200) {
    ApplyToCmbBx->AddItem(MsgW(SThisSection), 3);
    // With this flag there is just one choice, so the box is locked; its data value 3 is still
    // what ChosenApplyTo returns.
    ApplyToCmbBx->SetEnabled(false);
    ApplyToCmbBx->SetItemIndex(0);
  } else {
    TStringList list;
    const int32_t def = doc->FillApplyToChoices(&list, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4));
    for (int i = 0; i < list.Count(); ++i) {
      const intptr_t v = list.GetObject(i);
      if (v == 0 || v == 2 || v == 3 || v == 4) ApplyToCmbBx->AddItem(list[i], v);
    }
    // A default that is negative or was filtered out above falls back to the first entry.
    ApplyToCmbBx->SetItemIndex(std::max(0, ApplyToCmbBx->IndexOfData(std::max(def, 0))));
  }
  UpdateControls();
  // UpdateControls puts the flag back as it found it, so this line is what lets ControlChange act
  // on events from now on.
  filling_ = false;
  ActiveControl = ColCountEdt;
}

uint8_t TColumnEditForm::ChosenApplyTo() const {
  const int i = ApplyToCmbBx->ItemIndex();
  return i < 0 ? 0 : static_cast<uint8_t>(ApplyToCmbBx->ItemData(i));
}

// The column shown in the first row. With 5 columns and three rows the scroll position is held
// within 0 to 2; equal columns always start at 0, since only the first row can be edited then.
int32_t TColumnEditForm::FirstShown() const {
  const TColumnSettings& c = Format.Columns;
  if (Mixed(c.Count) || c.Count <= kRows || c.EqualWidths == 1) return 0;
  return std::clamp(ScrlBar->Position(), 0, c.Count - kRows);
}

// Finds the pattern Format equals, or -1. The line between columns is ignored, and so is the
// spacing after the last column, which has no meaning. A mixed count or mixed equal-width flag
// matches no pattern.
int TColumnEditForm::MatchingPreset() const {
  const TColumnSettings& c = Format.Columns;
  for (int i = 0; i < kPresets; ++i) {
    const TColumnSettings& p = Presets[i];
    if (c.Count != p.Count || c.EqualWidths != p.EqualWidths) continue;
    if (p.EqualWidths) {
      if (c.Spacing == p.Spacing) return i;
      continue;
    }
    bool same = true;
    for (int32_t k = 0; k < p.Count && same; ++k)
      same = c.Columns[k].Width == p.Columns[k].Width &&
             (k == p.Count - 1 || c.Columns[k].SpacingAfter == p.Columns[k].SpacingAfter);
    if (same) return i;
  }
  return -1;
}

// Writes Format into the controls, except into the edit that was just changed: rewriting that one
// would disturb the text being typed. The old flag value is restored at the end, so a call made
// while filling is already on does not switch it off.
void TColumnEditForm::UpdateControls(TObject* changed) {
  const bool was = filling_;
  filling_ = true;
  const TColumnSettings& c = Format.Columns;
  const bool mixedCount = Mixed(c.Count);
  // A mixed count becomes 0, which hides every row yet keeps the two check boxes, as they are
  // hidden only for exactly one column.
  const int32_t n = mixedCount ? 0 : std::clamp(c.Count, 1, kMaxColumns);
  const bool equal = c.EqualWidths == 1;
  if (changed != ColCountEdt) {
    if (mixedCount)
      ColCountEdt->SetUndefined(true);
    else
      ColCountEdt->SetValue(n);
  }
  LineBetweenChkBx->SetState(Mixed(c.LineBetween) ? cbGrayed : c.LineBetween ? cbChecked : cbUnchecked);
  EqualWidthChkBx->SetState(Mixed(c.EqualWidths) ? cbGrayed : equal ? cbChecked : cbUnchecked);
  LineBetweenChkBx->SetVisible(n != 1);
  EqualWidthChkBx->SetVisible(n != 1);

  for (TControl* h : std::initializer_list<TControl*>{ColHdrLbl, WidthHdrLbl, SpacingHdrLbl})
    h->SetVisible(!mixedCount);
  ScrlBar->SetVisible(!mixedCount && n > kRows);
  ScrlBar->SetEnabled(!equal);
  if (n > kRows) {
    const int32_t pos = FirstShown();
    ScrlBar->SetParams(pos, 0, n - kRows);
  }
  // Read again after SetParams, because the rows must follow the position the scroll bar has now.
  const int32_t first = FirstShown();
  // A copy whose mixed fields read as the defaults, for the geometry.
  TColumnSettings shown = c;
  if (Mixed(shown.Spacing)) shown.Spacing = kDefaultSpacing;
  if (Mixed(shown.EqualWidths)) shown.EqualWidths = 1;
  shown.Count = std::max<int32_t>(n, 1);
  for (int r = 0; r < kRows; ++r) {
    const int32_t col = first + r;
    const bool visible = !mixedCount && col < n;
    ColLbl[r]->SetVisible(visible);
    WidthEdt[r]->SetVisible(visible);
    SpacingEdt[r]->SetVisible(visible && col < n - 1);
    if (!visible) continue;
    ColLbl[r]->SetCaption(Utf8ToWide(std::to_string(col + 1) + ":"));
    // A single column always fills the text width, so its width is locked. Equal columns share one
    // width and one spacing, edited in the first row only.
    const bool widthOn = n > 1 && (r == 0 || !equal);
    const bool spacingOn = r == 0 || !equal;
    WidthEdt[r]->SetEnabled(widthOn);
    SpacingEdt[r]->SetEnabled(spacingOn);
    WidthEdt[r]->Color = widthOn ? Theme::kFieldBack : Theme::kButtonFace;
    SpacingEdt[r]->Color = spacingOn ? Theme::kFieldBack : Theme::kButtonFace;
    TColumnGeometry g;
    GetColumnGeometry(shown, Page, col, g);
    if (changed != WidthEdt[r]) WidthEdt[r]->SetLengthValue(n == 1 ? Page.TextWidth : g.Width);
    if (changed != SpacingEdt[r] && col < n - 1) SpacingEdt[r]->SetLengthValue(g.Spacing);
    WidthEdt[r]->Invalidate();
    SpacingEdt[r]->Invalidate();
  }
  for (TListBox* box : PresetBx) box->Invalidate();
  PreviewImg->Invalidate();
  filling_ = was;
}

// Patterns say nothing about the line between columns, so the current setting, mixed or not, is
// carried over the assignment.
void TColumnEditForm::ApplyPreset(int index) {
  const int32_t line = Format.Columns.LineBetween;
  Format.Columns = Presets[index];
  Format.Columns.LineBetween = line;
}

// Gives the columns from the given index on the width and spacing they would have if all were
// equal; earlier columns keep the user's values. The sum may then exceed the text width, which
// FormatToApply settles through FitColumnWidths.
void TColumnEditForm::FillNewColumns(int32_t from) {
  TColumnSettings& c = Format.Columns;
  TColumnSettings eq = EqualColumns(c.Count);
  if (!Mixed(c.Spacing)) eq.Spacing = c.Spacing;
  for (int32_t k = std::max(from, 0); k < c.Count; ++k) {
    TColumnGeometry g;
    GetColumnGeometry(eq, Page, k, g);
    c.Columns[k].Width = g.Width;
    c.Columns[k].SpacingAfter = k < c.Count - 1 ? g.Spacing : 0;
  }
}

void TColumnEditForm::ControlChange(TObject* sender) {
  if (filling_) return;
  ReadControl(sender);
  UpdateControls(sender);
}

void TColumnEditForm::ReadControl(TObject* sender) {
  TColumnSettings& c = Format.Columns;
  for (int i = 0; i < kPresets; ++i)
    if (sender == PresetBx[i]) {
      ApplyPreset(i);
      return;
    }
  int32_t v;
  if (sender == ColCountEdt) {
    if (ColCountEdt->Text().empty() || !ColCountEdt->GetValidValue(v)) return;
    // A mixed count counts as 0 columns before, so all of them are filled. Going from 2 to 4 fills
    // only the third and fourth; a lower count leaves the widths as they are.
    const int32_t before = Mixed(c.Count) ? 0 : c.Count;
    if (v == 1) {
      ApplyPreset(0);
      return;
    }
    c.Count = v;
    if (Mixed(c.EqualWidths)) c.EqualWidths = 1;
    if (Mixed(c.Spacing)) c.Spacing = kDefaultSpacing;
    if (v > before) FillNewColumns(before);
  } else if (sender == LineBetweenChkBx) {
    const TCheckBoxState s = LineBetweenChkBx->State();
    c.LineBetween = s == cbGrayed ? kUndef : s == cbChecked ? 1 : 0;
  } else if (sender == EqualWidthChkBx) {
    if (EqualWidthChkBx->State() == cbGrayed) return;
    c.EqualWidths = EqualWidthChkBx->Checked() ? 1 : 0;
    // Switching either way refills every column, so unequal columns start out from the equal
    // layout.
    if (!Mixed(c.Count)) FillNewColumns(0);
  } else {
    // A sender that matches no row, such as the scroll bar, changes nothing in Format; the refresh
    // that follows still moves the rows to the new position.
    const int32_t n = Mixed(c.Count) ? 0 : c.Count;
    for (int r = 0; r < kRows; ++r) {
      const int32_t col = FirstShown() + r;
      if (sender == WidthEdt[r]) {
        if (WidthEdt[r]->Text().empty() || !WidthEdt[r]->GetValidValue(v)) return;
        const int32_t w = Units100ToTwips(v);
        if (c.EqualWidths == 1) {
          // Equal columns store no width, so a typed width is turned into spacing. With 9360
          // twips, 3 columns and a width of 2640, 1440 remain over 2 gaps, giving 720. Widths that
          // overfill the page give 0.
          if (n > 1) c.Spacing = std::max<int32_t>(0, TextWidth() - n * w) / (n - 1);
        } else {
          c.Columns[col].Width = w;
        }
        return;
      }
      if (sender == SpacingEdt[r]) {
        if (SpacingEdt[r]->Text().empty() || !SpacingEdt[r]->GetValidValue(v)) return;
        const int32_t s = Units100ToTwips(v);
        if (c.EqualWidths == 1)
          c.Spacing = s;
        else
          c.Columns[col].SpacingAfter = s;
        return;
      }
    }
  }
}

void TColumnEditForm::PaintPreset(int index, TCanvas& c, const TRect& rect) {
  c.FillRectColor(rect, clWhite);
  const bool current = MatchingPreset() == index;
  TRect inner{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
  const TColumnSettings& p = Presets[index];
  // At least 1, as it is the divisor below. A column starting at 3600 of 9360 twips in a box 52
  // pixels wide begins at pixel 20; the 64-bit product keeps the scaling from overflowing.
  const int32_t tw = std::max<int32_t>(1, TextWidth());
  TPageParams page = Page;
  page.TextWidth = tw;
  for (int32_t k = 0; k < p.Count; ++k) {
    TColumnGeometry g;
    GetColumnGeometry(p, page, k, g);
    const int x0 = inner.left + static_cast<int>(int64_t{g.Left} * inner.Width() / tw);
    const int x1 = inner.left + static_cast<int>(int64_t{g.Left + g.Width} * inner.Width() / tw);
    for (int y = inner.top + 1; y + 1 < inner.bottom; y += 3) c.FillRectColor({x0, y, std::max(x0 + 1, x1), y + 1}, 0xA0A0A0);
  }
  c.Brush.Color = current ? Theme::kSelection : Theme::kBorder;
  c.FrameRect(rect);
  if (current) c.FrameRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
}

void TColumnEditForm::PaintPreview(TCanvas& c) {
  const TRect r = PreviewImg->ClientRect();
  c.FillRectColor(r, Theme::kButtonFace);
  // Mixed fields are replaced in a copy, so drawing never turns a mixed value in Format into a
  // real one.
  TColumnSettings cols = Format.Columns;
  if (Mixed(cols.Count)) cols.Count = 1;
  if (Mixed(cols.EqualWidths)) cols.EqualWidths = 1;
  if (Mixed(cols.Spacing)) cols.Spacing = kDefaultSpacing;
  if (Mixed(cols.LineBetween)) cols.LineBetween = 0;
  DrawPagePreview(c, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, Page, ppFrame, 0, nullptr, &cols);
}

// Checks the count and the rows in view, which are the only ones with text; the other columns'
// values are already in Format. An empty count is accepted while the count is mixed.
bool TColumnEditForm::ValidateForm() {
  const TColumnSettings& c = Format.Columns;
  // A count left mixed keeps every section's own.
  if (!(Mixed(c.Count) && ColCountEdt->Text().empty()) && !ColCountEdt->Validate()) return false;
  if (Mixed(c.Count)) return true;
  const int32_t first = FirstShown();
  for (int r = 0; r < kRows; ++r) {
    const int32_t col = first + r;
    if (col >= c.Count) break;
    if (!WidthEdt[r]->Validate()) return false;
    if (col < c.Count - 1 && !SpacingEdt[r]->Validate()) return false;
  }
  return true;
}

// Works on a copy, leaving the dialog's own format as typed. Equal, single or mixed columns pass
// through without fitting.
TSectFormat TColumnEditForm::FormatToApply() const {
  TSectFormat f = Format;
  TColumnSettings& c = f.Columns;
  if (!Mixed(c.Count) && c.Count > 1 && c.EqualWidths == 0) {
    FitColumnWidths(c, Page);
    // Widths that are all 0 have nothing to scale from: the columns share the room equally.
    bool allZero = true;
    for (int32_t k = 0; k < c.Count; ++k) allZero &= c.Columns[k].Width == 0;
    if (allZero) {
      int64_t spacings = 0;
      for (int32_t k = 0; k + 1 < c.Count; ++k) spacings += c.Columns[k].SpacingAfter;
      // With 9360 twips and three zero-width columns spaced 720 apart, the room is 7920 and each
      // column gets 2640. The last column's spacing is not counted, and a remainder of the
      // division is dropped.
      const int64_t room = std::max<int64_t>(0, int64_t{Page.TextWidth} - spacings);
      for (int32_t k = 0; k < c.Count; ++k) c.Columns[k].Width = static_cast<int32_t>(room / c.Count);
    }
  }
  f.BreakKind = 0xFF;
  return f;
}

void TColumnEditForm::Confirm() {
  // When validation fails, ModalResult stays unset and the dialog remains open.
  if (!ValidateForm()) return;
  ModalResult = mrOk;
}

// Returns true only when the format was applied, or whatever the hook answers; no document or a
// cancelled dialog gives false.
bool ExecuteColumnEditForm(TDoc* doc) {
  if (!doc) return false;
  if (Hook()) return Hook()(doc);
  InstallFormLoader();
  std::unique_ptr<TColumnEditForm> form = CreateForm<TColumnEditForm>();
  form->SetHelpId(15100);
  form->Prepare(doc);
  if (form->ShowModal() != mrOk) return false;
  // Both results are taken out before the form is destroyed, which happens before the document is
  // touched.
  TSectFormat f = form->FormatToApply();
  const uint8_t applyTo = form->ChosenApplyTo();
  form.reset();
  if (doc->ViewKind != 0) {
    // Columns show in page view; the switch is not the user's choice of a default view.
    const bool remember = RememberViewKind;
    RememberViewKind = false;
    doc->SetViewKind(0);
    RememberViewKind = remember;
  }
  doc->FormatSections(applyTo, nullptr, &f, 1, 0);
  return true;
}
