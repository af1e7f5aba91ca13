/*
 * Runs the modal dialog that edits one paragraph format record. ExecuteParFormatForm loads the
 * form, Prepare copies the record in, and changes in the controls, buttons and menu items then
 * enter through ControlChange. ReadControl turns the sender's state into attributes of Format and
 * UpdateControls shows the record again, so Format and not the controls holds the truth. Undefined
 * attributes travel as kUndef and appear as blank edits, unselected lists or grey boxes. The flags
 * ready_ and filling_ keep the form's own filling from being read back as input, so Prepare has to
 * run before ShowModal.
 */
#include "dialogs/ParFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "controls/ValEdit.h"
#include "dialogs/Borders.h"
#include "dialogs/TabStops.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/TextPos.h"
#include "files/Templates.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"

namespace {

using PF = TParFormat;
// Marks an attribute without a value. As the smallest int32_t it would spoil a sum, so the indent
// code tests for it before adding or negating.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);
// Indents reach 22 inches either way.
constexpr int32_t kMaxIndent = 31680;
// "Indent" or "Outdent" without a width takes half an inch.
constexpr int32_t kDefaultFirstIndent = 720;
// Automatic space before or after, in twips.
constexpr int32_t kAutoSpacing = -20;
constexpr int kFirstNone = 0, kFirstIndent = 1, kFirstOutdent = 2;

TParFormatFormHook& Hook() {
  static TParFormatFormHook hook;
  return hook;
}

// Hundredths of a point to twips: a point is 100 of the one and 20 of the other, hence the fifth.
// 1250, or 12.5 points, gives 250.
int32_t FifthRounded(int32_t value) { return static_cast<int32_t>(std::lround(value / 5.0)); }

// Twips of space before or after from the edit's hundredths of a point: anything that would be a
// fraction of a point below zero is automatic spacing.
int32_t SpacingTwips(int32_t hundredths) {
  // -50 gives -10 twips and so automatic spacing, while -2 rounds to 0 and means no space. The
  // edit's minimum of -100 gives -20, which already is kAutoSpacing.
  const int32_t twips = FifthRounded(hundredths);
  return twips >= -19 && twips <= -1 ? kAutoSpacing : twips;
}

// The edit's value when it holds a valid number in its range.
bool ValidIn(const TValEdit* edit, int32_t& value) {
  return !edit->Text().empty() && edit->GetValidValue(value) && value >= edit->Min && value <= edit->Max;
}

void SetIndentRange(TValEdit& edit, int32_t min) {
  edit.SetSepDigits(2);
  edit.SetUnitTail();
  // Only whether min is zero matters. The first line's width uses 0 because its direction comes
  // from FIBx.
  edit.Min = min == 0 ? 0 : -TwipsToUnits100(kMaxIndent);
  edit.Max = TwipsToUnits100(kMaxIndent);
}

}  // namespace

int32_t& ParFormatLastPage() {
  static int32_t page = 0;
  return page;
}

void SetParFormatFormHook(TParFormatFormHook hook) { Hook() = std::move(hook); }

TParFormatForm::TParFormatForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

void TParFormatForm::Loaded() {
  TStdDlgForm::Loaded();
  PageCtrl = Find<TPageControl>("PageCtrl");
  AlignBx = Find<TComboBox>("AlignBx");
  OutlineBx = Find<TComboBox>("OutlineBx");
  FIBx = Find<TComboBox>("FIBx");
  LSpBx = Find<TComboBox>("LSpBx");
  LIEdt = Find<TValEdit>("LIEdt");
  RIEdt = Find<TValEdit>("RIEdt");
  FIEdt = Find<TValEdit>("FIEdt");
  SBEdt = Find<TUpDownEdit>("SBEdt");
  SAEdt = Find<TUpDownEdit>("SAEdt");
  LSpEdt = Find<TUpDownEdit>("LSpEdt");
  ContextBx = Find<TCheckBox>("ContextBx");
  KWNChkBx = Find<TCheckBox>("KWNChkBx");
  IntactBx = Find<TCheckBox>("IntactBx");
  BreakBx = Find<TCheckBox>("BreakBx");
  WOBx = Find<TCheckBox>("WOBx");
  HyphBx = Find<TCheckBox>("HyphBx");
  NumBx = Find<TCheckBox>("NumBx");
  DefBtn = Find<TButton>("DefBtn");
  MoreBtn = Find<TButton>("MoreBtn");
  CopyBtn = Find<TButton>("CopyBtn");
  PasteBtn = Find<TButton>("PasteBtn");
  // The rest of the form uses these pointers without null checks, so a missing control has to stop
  // the dialog here. CheckBoxes reads the fields, which is why this follows the lookups.
  for (TCheckBox* box : CheckBoxes())
    if (!box) throw Exception("The paragraph format dialog lacks a check box");
  if (!PageCtrl || !AlignBx || !OutlineBx || !FIBx || !LSpBx || !LIEdt || !RIEdt || !FIEdt || !SBEdt || !SAEdt ||
      !LSpEdt || !DefBtn || !MoreBtn || !CopyBtn || !PasteBtn)
    throw Exception("The paragraph format dialog lacks a control");
  UndefMenu = new TPopupMenu(this);
  UndefMenu->Items()->Add(MsgW(SClearValue))->OnClick = [this](TObject* sender) { ControlChange(sender); };
  MoreMenu = new TPopupMenu(this);
  TabsItem = MoreMenu->Items()->Add(u"&Tabs...");
  BordersItem = MoreMenu->Items()->Add(u"&Borders && Shading...");
  TabsItem->OnClick = BordersItem->OnClick = [this](TObject* sender) { ControlChange(sender); };
}

std::vector<TCheckBox*> TParFormatForm::CheckBoxes() const {
  return {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx};
}

void TParFormatForm::Prepare(const TParFormat& format, uint8_t flags, int helpId) {
  // Ranges, lists and tags are set first, then the record is shown, and ready_ comes last: until
  // then ControlChange ignores events that the setup may raise.
  Format = format;
  Flags = flags;
  SetHelpId(helpId);
  const bool mixed = flags & pfMixed;
  SetIndentRange(*LIEdt, -1);
  SetIndentRange(*RIEdt, -1);
  SetIndentRange(*FIEdt, 0);
  for (TUpDownEdit* e : {SBEdt, SAEdt}) {
    e->SetSepDigits(2);
    e->Min = -100;
    e->Max = 158400;
    e->SetIncrement(100);
    e->SetTailString(MsgW(SUnitSuffixPt));
    e->OnParseText = [](const WideString& text, int32_t& value) {
      if (!IsAutoText(text)) return false;
      value = kAutoSpacing * 5;
      return true;
    };
  }
  OutlineBx->ClearItems();
  // Body text comes first but is level 9, so positions and levels differ: position 1 holds level
  // 0. ReadControl takes the level from the item data, and UpdateControls computes the same
  // mapping backwards.
  OutlineBx->AddItem(MsgW(SBodyText), 9);
  for (int level = 1; level <= 9; ++level) OutlineBx->AddItem(FormatMsgW(SLevel, {level}), level - 1);
  SetLinesMode(true);

  const std::pair<TControl*, int> tagged[] = {{AlignBx, PF::Alignment},   {OutlineBx, PF::OutlineLevel},
                                              {LIEdt, PF::LeftIndent},    {RIEdt, PF::RightIndent},
                                              {FIBx, PF::FirstIndent},    {FIEdt, PF::FirstIndent},
                                              {SBEdt, PF::SpaceBefore},   {SAEdt, PF::SpaceAfter},
                                              {LSpBx, PF::LineSpacingRule}, {LSpEdt, PF::LineSpacing}};
  for (const auto& [c, tag] : tagged) {
    // The tag ties a control to the attribute that the clear item resets. FIBx and FIEdt share one
    // because the list holds the sign and the edit the width of the same value.
    c->Tag = tag;
    if (!mixed) continue;
    c->SetHandler(WM_RBUTTONUP, [this, c = c](TMessage& m) {
      const TPoint at = c->ClientToTopLevel(TPoint{LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
      PopupUndefMenu(c, Left() + at.x, Top() + at.y);
    });
    c->SetHandler(WM_CONTEXTMENU, [this, c = c](TMessage& m) {
      const TPoint at = c->ClientToTopLevel(TPoint{0, c->Height()});
      PopupUndefMenu(c, Left() + at.x, Top() + at.y);
      m.Result = 1;
    });
  }
  // A box whose attribute is undefined needs the grey state even without pfMixed, otherwise it
  // could not show what the record holds.
  for (TCheckBox* box : CheckBoxes()) box->AllowGrayed = mixed || Format.Get(static_cast<int>(box->Tag)) == kUndef;

  PageCtrl->SetActivePageIndex(std::clamp<int32_t>(ParFormatLastPage(), 0, PageCtrl->PageCount() - 1));
  UpdateControls();
  ready_ = true;
}

void TParFormatForm::PopupUndefMenu(TControl* control, int x, int y) {
  UndefMenuControl = control;
  UndefMenu->Popup(x, y);
}

void TParFormatForm::SetLinesMode(bool lines) {
  // The same mode again leaves the edit's text as typed.
  if (modeSet_ && lines == linesMode_) return;
  // modeSet_ lets the first call take effect although linesMode_ already starts as true.
  modeSet_ = true;
  linesMode_ = lines;
  LSpEdt->SetSepDigits(2);
  if (lines) {
    // Hundredths of a line: 0.1 to 20 lines, in steps of half a line.
    LSpEdt->Min = 10, LSpEdt->Max = 2000;
    LSpEdt->SetIncrement(50);
    LSpEdt->SetTailString(WideString());
  } else {
    LSpEdt->Min = 5, LSpEdt->Max = 158400;
    LSpEdt->SetIncrement(100);
    LSpEdt->SetTailString(MsgW(SUnitSuffixPt));
  }
}

void TParFormatForm::ShowLeftIndent() {
  // Turns the stored left indent into the shown one before the first line indent changes: 720 with
  // -360 becomes 360. StoreLeftIndent then applies the new first line indent, so the shown edge
  // stays put. Two calls in a row would subtract twice.
  const int32_t left = Format.Get(PF::LeftIndent), first = Format.Get(PF::FirstIndent);
  if (left != kUndef && first != kUndef && first < 0) Format.Set(PF::LeftIndent, left + first);
}

void TParFormatForm::StoreLeftIndent() {
  const int32_t left = Format.Get(PF::LeftIndent), first = Format.Get(PF::FirstIndent);
  if (left != kUndef && first != kUndef && first < 0) Format.Set(PF::LeftIndent, left - first);
}

void TParFormatForm::ControlChange(TObject* sender) {
  if (!ready_ || filling_) return;
  ReadControl(sender);
  // The sender is handed on so that text being typed is not rewritten. DefBtn changes nothing in
  // Format and needs no refresh.
  if (sender != DefBtn) UpdateControls(sender);
}

void TParFormatForm::ReadControl(TObject* sender) {
  PF& f = Format;
  const bool mixed = Flags & pfMixed;
  int32_t v = 0;
  auto emptyMixed = [&](TValEdit* e) { return mixed && e->Text().empty(); };
  if (sender == AlignBx) {
    if (AlignBx->ItemIndex() >= 0) f.Set(PF::Alignment, AlignBx->ItemIndex());
  } else if (sender == OutlineBx) {
    const int i = OutlineBx->ItemIndex();
    if (i >= 0) f.Set(PF::OutlineLevel, static_cast<int32_t>(OutlineBx->ItemData(i)));
  } else if (sender == LIEdt) {
    // Blank text clears the attribute only when mixed values are allowed. Invalid or out-of-range
    // text leaves the last good value in the record.
    if (emptyMixed(LIEdt)) {
      f.Set(PF::LeftIndent, kUndef);
    } else if (ValidIn(LIEdt, v)) {
      const int32_t first = f.Get(PF::FirstIndent);
      // The edit shows where an outdented first line starts, so the outdent is added back: 360
      // twips typed with a first line indent of -360 stores 720.
      f.Set(PF::LeftIndent, Units100ToTwips(v) + (first != kUndef && first < 0 ? -first : 0));
    }
  } else if (sender == RIEdt) {
    if (emptyMixed(RIEdt))
      f.Set(PF::RightIndent, kUndef);
    else if (ValidIn(RIEdt, v))
      f.Set(PF::RightIndent, Units100ToTwips(v));
  } else if (sender == FIBx) {
    const int i = FIBx->ItemIndex();
    if (i < 0) return;
    ShowLeftIndent();
    // A blank, invalid or zero width falls back to half an inch; otherwise choosing an indent
    // would store 0 and the list would return to none.
    const int32_t width = ValidIn(FIEdt, v) && v != 0 ? std::abs(Units100ToTwips(v)) : kDefaultFirstIndent;
    f.Set(PF::FirstIndent, i == kFirstNone ? 0 : i == kFirstIndent ? width : -width);
    StoreLeftIndent();
  } else if (sender == FIEdt) {
    if (emptyMixed(FIEdt)) {
      ShowLeftIndent();
      f.Set(PF::FirstIndent, kUndef);
    } else if (ValidIn(FIEdt, v)) {
      ShowLeftIndent();
      const int32_t width = std::abs(Units100ToTwips(v));
      f.Set(PF::FirstIndent, FIBx->ItemIndex() == kFirstOutdent ? -width : width);
      StoreLeftIndent();
    }
  } else if (sender == SBEdt || sender == SAEdt) {
    const int attr = sender == SBEdt ? PF::SpaceBefore : PF::SpaceAfter;
    auto* e = static_cast<TValEdit*>(sender);
    if (emptyMixed(e))
      f.Set(attr, kUndef);
    else if (ValidIn(e, v))
      f.Set(attr, SpacingTwips(v));
  } else if (sender == LSpBx) {
    // Indexed by TLineSpacingEntry. With rule 1 the spacing counts 240ths of a line, so 720 is
    // three lines; with rule 0 it is twips, positive for at least and negative for exactly.
    static constexpr int32_t kSpacing[6] = {240, 360, 480, 240, -240, 720};
    static constexpr int32_t kMultiple[6] = {1, 1, 1, 0, 0, 1};
    const int i = LSpBx->ItemIndex();
    if (i >= 0 && i < 6) {
      f.Set(PF::LineSpacing, kSpacing[i]);
      f.Set(PF::LineSpacingRule, kMultiple[i]);
    }
  } else if (sender == LSpEdt) {
    if (emptyMixed(LSpEdt)) {
      f.Set(PF::LineSpacing, kUndef);
    } else if (ValidIn(LSpEdt, v)) {
      if (linesMode_) {
        f.Set(PF::LineSpacing, v * 240 / 100);
        f.Set(PF::LineSpacingRule, 1);
      } else {
        const int32_t twips = FifthRounded(v);
        f.Set(PF::LineSpacing, LSpBx->ItemIndex() == lsAtLeast ? twips : -twips);
        f.Set(PF::LineSpacingRule, 0);
      }
    }
  } else if (auto* box = dynamic_cast<TCheckBox*>(sender)) {
    f.Set(static_cast<int>(box->Tag), box->State() == cbGrayed ? kUndef : box->State() == cbChecked ? 1 : 0);
  } else if (sender == TabsItem) {
    // An undefined tab table is the smallest integer, so max turns it into 0.
    int32_t defaultTab = 0, table = std::max(0, f.Get(PF::TabTable));
    if (ExecuteEditTabsForm(defaultTab, table, -1)) f.Set(PF::TabTable, table);
  } else if (sender == BordersItem) {
    const int32_t given = f.Get(PF::Borders);
    // The border dialog has its own mark for undefined borders, translated here on the way in and
    // below on the way out.
    int32_t borders = given == kUndef ? kUndefinedBorders : given;
    uint32_t shading = static_cast<uint32_t>(f.Get(PF::Shading));
    if (ExecuteBorderForm(borders, shading, Flags & pfMixed)) {
      f.Set(PF::Borders, borders == kUndefinedBorders ? kUndef : borders);
      f.Set(PF::Shading, static_cast<int32_t>(shading));
    }
  } else if (dynamic_cast<TMenuItem*>(sender)) {
    // The tabs and borders items are menu items too, so their tests have to come before this one;
    // only the clear item gets here.
    if (!UndefMenuControl) return;
    const int tag = static_cast<int>(UndefMenuControl->Tag);
    // Keeps the shown left edge when an outdent is cleared: 720 with -360 becomes 360 with an
    // undefined first line.
    if (tag == PF::FirstIndent && FIBx->ItemIndex() == kFirstOutdent) ShowLeftIndent();
    if (tag == PF::LineSpacingRule) f.Set(PF::LineSpacing, kUndef);
    f.Set(tag, kUndef);
  } else if (sender == CopyBtn) {
    if (ValidateForm()) {
      SetCopiedParFormat(f, WideString());
      ParFormatCopied() = true;
      RequestUIUpdate();
    }
  } else if (sender == PasteBtn) {
    // Style, outline level, list, list level, table and collapsed state stay the paragraph's own;
    // the other attributes are taken from the copied format.
    if (const PF* copied = CopiedParFormat())
      for (int a = 0; a < kParAttrCount; ++a)
        if (a != PF::Style && a != PF::OutlineLevel && a != PF::List && a != PF::ListLevel && a != PF::InTable &&
            a != PF::Collapsed)
          CopyParAttr(f, a, *copied);
  } else if (sender == MoreBtn) {
    const TPoint at = MoreBtn->ClientToTopLevel(TPoint{0, MoreBtn->Height()});
    MoreMenu->Popup(Left() + at.x, Top() + at.y);
  } else if (sender == DefBtn) {
    MakeDefault();
  }
}

void TParFormatForm::UpdateControls(TObject* changed) {
  // The earlier value is put back at the end instead of false, so a nested call does not end the
  // guard of the outer one.
  const bool wasFilling = filling_;
  filling_ = true;
  const PF& f = Format;
  auto get = [&](int a) { return f.Get(a); };
  auto showLength = [&](TValEdit* e, int32_t twips, bool blankZero) {
    if (e == changed) return;
    if (twips == kUndef || (blankZero && twips == 0))
      e->SetUndefined(true);
    else
      e->SetLengthValue(twips);
  };
  AlignBx->SetItemIndex(get(PF::Alignment) == kUndef ? -1 : get(PF::Alignment));
  OutlineBx->SetEnabled(!(Flags & pfNoOutline));
  const int32_t level = get(PF::OutlineLevel);
  OutlineBx->SetItemIndex(level == 9 ? 0 : level >= 0 && level <= 8 ? level + 1 : -1);

  const int32_t left = get(PF::LeftIndent), first = get(PF::FirstIndent);
  showLength(LIEdt, left == kUndef ? kUndef : left + (first != kUndef && first < 0 ? first : 0), false);
  showLength(RIEdt, get(PF::RightIndent), false);
  FIBx->SetItemIndex(first == kUndef ? -1 : first < 0 ? kFirstOutdent : first > 0 ? kFirstIndent : kFirstNone);
  showLength(FIEdt, first == kUndef ? kUndef : std::abs(first), true);

  for (TUpDownEdit* e : {SBEdt, SAEdt}) {
    if (e == changed) continue;
    const int32_t twips = get(e == SBEdt ? PF::SpaceBefore : PF::SpaceAfter);
    if (twips == kUndef) {
      e->SetUndefined(true);
    } else if (twips == kAutoSpacing) {
      e->SetValue(kAutoSpacing * 5);
      if (e->Text() != MsgW(SAuto)) e->SetText(MsgW(SAuto));
    } else {
      e->SetValue(twips * 5);
    }
  }

  const int32_t spacing = get(PF::LineSpacing), multiple = get(PF::LineSpacingRule);
  if (spacing == kUndef || multiple == kUndef) {
    LSpBx->SetItemIndex(-1);
    SetLinesMode(true);
    if (changed != LSpEdt) LSpEdt->SetUndefined(true);
  } else if (multiple) {
    SetLinesMode(true);
    // Once multiple is chosen it stays while a number is typed: 2 gives 480 but does not jump to
    // double. A choice made in the list itself is matched anew.
    int entry = lsMultiple;
    if (LSpBx->ItemIndex() != lsMultiple || changed == LSpBx)
      entry = spacing == 240 ? lsSingle : spacing == 360 ? lsOneAndHalf : spacing == 480 ? lsDouble : lsMultiple;
    LSpBx->SetItemIndex(entry);
    if (changed != LSpEdt) {
      if (entry == lsMultiple)
        LSpEdt->SetValue(spacing * 100 / 240);
      else
        LSpEdt->SetUndefined(true);
    }
  } else {
    SetLinesMode(false);
    // The sign tells the two rules apart: -240 selects exactly and shows 1200, or 12 points.
    LSpBx->SetItemIndex(spacing > 0 ? lsAtLeast : lsExactly);
    if (changed != LSpEdt) LSpEdt->SetValue(std::abs(spacing) * 5);
  }

  for (TCheckBox* box : CheckBoxes()) {
    const int32_t v = get(static_cast<int>(box->Tag));
    box->SetState(v == kUndef ? cbGrayed : v ? cbChecked : cbUnchecked);
  }
  PasteBtn->SetEnabled(CopiedParFormat() != nullptr);
  filling_ = wasFilling;
}

bool TParFormatForm::ValidateForm() { return ValidateValueEdits(); }

void TParFormatForm::ConfirmOK(TObject* sender) {
  // The base class decides on the result first; resetting it to mrNone afterwards keeps the dialog
  // open when an edit fails validation.
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult == mrOk && !ValidateForm()) ModalResult = mrNone;
}

void TParFormatForm::MakeDefault() {
  if (!ValidateForm()) return;
  // Works on a copy, so the attributes cleared for the default stay in Format and still reach the
  // caller on OK.
  PF format = Format;
  format.Set(PF::Style, kUndef);
  format.Set(PF::InTable, kUndef);
  format.Set(PF::Collapsed, kUndef);
  ApplyToDefaultTemplate(Msg(SDoYouWantTheCurrent240), [&format](TDoc* doc) {
    const int32_t last = std::clamp(doc->StoryCounts[0] - 1, 0, doc->ParCount() - 1);
    TTextRange range = TextRange(0, 0, last, doc->ParLength(last));
    PF f = format;
    // The operation receives the addresses as plain arguments, so range and f have to live until
    // it returns.
    doc->DoOperation3(okFormatParagraphs, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&f));
  });
}

bool ExecuteParFormatForm(TParFormat& format, uint8_t flags, int helpId) {
  if (Hook()) {
    TParFormat edited = format;
    if (!Hook()(edited, flags, helpId)) return false;
    format = edited;
    return true;
  }
  InstallFormLoader();
  std::unique_ptr<TParFormatForm> form = CreateForm<TParFormatForm>();
  form->Prepare(format, flags, helpId);
  if (form->ShowModal() != mrOk) return false;
  format = form->Format;
  ParFormatLastPage() = form->PageCtrl->ActivePageIndex();
  return true;
}
