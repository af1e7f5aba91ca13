/*
 * Lets the user edit one character format in a modal dialog, with a live preview, and hands the
 * result back only on OK. ExecuteFontFormatForm creates the form, Prepare loads the format into
 * it, and each control event then runs through ControlChange: ReadControl writes the control into
 * Format, and UpdateControls shows Format in the other controls and repaints the preview. Format
 * is the one source of truth, except that a typed font name waits in FontName until ValidateForm
 * turns it into a font handle. An attribute equal to kUndef has no value, shown as a blank edit or
 * a grayed box. The ready_ and filling_ flags keep changes made by the code from being read back
 * as the user's.
 */
#include "dialogs/FontFormat.h"

#include <algorithm>
#include <cmath>

#include "controls/ColorPal.h"
#include "controls/ValEdit.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"
#include "files/Templates.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Utils.h"
#include "layout/Lines.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Theme.h"
#include "platform/ui/StdControls.h"

namespace {

// The smallest 32-bit integer marks an undefined attribute. It has to be tested for before any
// arithmetic: multiplying it or taking its absolute value would overflow.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);
constexpr int32_t kWhite = 0xFFFFFF;
// The width the preview's one paragraph is laid out in: it never breaks.
constexpr int32_t kPreviewPageWidth = 31680;
// The underscores and spaces on each side of the sample.
constexpr size_t kPreviewFiller = 10;
// A selection longer than this shows only its start in the preview.
constexpr size_t kPreviewSampleLimit = 256;

// An empty hook tests false, and ExecuteFontFormatForm then shows the real dialog.
TFontFormatFormHook& Hook() {
  static TFontFormatFormHook hook;
  return hook;
}

// Half of a value, rounded to the nearest whole number (half away from zero).
int32_t FifthRounded(int32_t value) { return static_cast<int32_t>(std::lround(value / 5.0)); }

// The sign of a signed amount as the "Normal" / "Expanded" / "Compressed" lists show it.
int SignIndex(int32_t value) {
  // The result is a row of the list: -20 gives 2, 0 gives 0, and an undefined amount gives -1,
  // which leaves no row chosen.
  if (value == kUndef) return -1;
  return value == 0 ? 0 : value > 0 ? 1 : 2;
}

// Writes a size held in half points as points: 24 becomes "12" and 21 becomes "10.5".
WideString HalfPointsText(int32_t halfPoints) {
  WideString s = IntToStrW(halfPoints / 2);
  if (halfPoints % 2) s += u".5";
  return s;
}

// The registry's entry of a name, without adding one.
TRegFont* RegisteredFont(const WideString& name) {
  // The registry keeps each font's record in the object slot beside its name, hence the cast. Null
  // means that the name is not registered, which ValidateForm checks for.
  TStringList& registry = FontRegistry();
  int index = -1;
  return registry.Find(name, index) ? reinterpret_cast<TRegFont*>(registry.GetObject(index)) : nullptr;
}

// Strips no-break spaces as well as plain ones. Text made only of spaces comes back empty, which
// lets PreviewLine move on to its next candidate.
WideString TrimSpaces(const WideString& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\u00A0')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\u00A0')) --e;
  return s.substr(b, e - b);
}

// The active document's selected text, up to its first paragraph end and a length limit.
WideString SelectedSample() {
  // With no document or nothing selected the result is empty, and PreviewLine falls back to the
  // font name.
  TDoc* doc = ActiveDocument();
  if (!doc || !doc->HasSelection() || IsFragmentEmpty(doc->Selection)) return {};
  TTextRange range = *doc->Selection->Ranges(0);
  // A selection that runs over several paragraphs is cut at the end of its first one before the
  // text is fetched, so a large selection is not copied just for a sample.
  if (range.End.Pos.Par != range.Start.Pos.Par)
    range.End.Pos = TTextPos{range.Start.Pos.Par, doc->ParLength(range.Start.Pos.Par)};
  WideString text;
  doc->GetText(range, 0, text);
  // Without a line end the search gives npos, the largest size_t, so the minimum is the limit of
  // 256. A line end at position 40 cuts the text to 40 characters.
  const size_t cut = std::min(text.find_first_of(u"\r\n"), kPreviewSampleLimit);
  if (cut < text.size()) text.resize(cut);
  return text;
}

}  // namespace

// Sample text that takes precedence over the selection in the preview. It has to be set before
// ExecuteFontFormatForm runs, and that call clears it on the way out.
WideString& FontFormatPreviewText() {
  static WideString text;
  return text;
}

// The page in front at the last OK, kept for as long as the program runs. Prepare clamps it to the
// pages that exist.
int32_t& FontFormatLastPage() {
  static int32_t page = 0;
  return page;
}

// Passing an empty function brings the real dialog back.
void SetFontFormatFormHook(TFontFormatFormHook hook) { Hook() = std::move(hook); }

// Registers the event handlers under their names. ControlChange serves the edits, lists, boxes and
// buttons alike and tells them apart by the sender.
TFontFormatForm::TFontFormatForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("TabChange", [this](TObject* sender) { TabChange(sender); });
  // A double click on a font or a size confirms the dialog as OK does.
  RegisterMethod("ListDblClick", [this](TObject* sender) { ConfirmOK(sender); });
  RegisterMethod("PreviewImgPaint", [this](TObject*) {
    if (PreviewImg && PreviewImg->Canvas()) DrawPreview(*PreviewImg->Canvas(), PreviewImg->Width(), PreviewImg->Height());
  });
}

TFontFormatForm::~TFontFormatForm() = default;

// Looks up each control by name and throws if one is missing, so the other methods can use the
// pointers without testing them.
void TFontFormatForm::Loaded() {
  TStdDlgForm::Loaded();
  PageCtrl = Find<TPageControl>("PageCtrl");
  FontTabSheet = Find<TTabSheet>("FontTabSheet");
  SpacingTabSheet = Find<TTabSheet>("SpacingTabSheet");
  FontEdt = Find<TEdit>("FontEdt");
  FontLstBx = Find<TListBox>("FontLstBx");
  FontSizeEdt = Find<TValEdit>("FontSizeEdt");
  FontSizeLstBx = Find<TListBox>("FontSizeLstBx");
  ColorCmbBx = Find<TColorPalComboBox>("ColorCmbBx");
  HiliteCmbBx = Find<TColorPalComboBox>("HiliteCmbBx");
  UStyleCmbBx = Find<TComboBox>("UStyleCmbBx");
  UColorCmbBx = Find<TColorPalComboBox>("UColorCmbBx");
  BChkBx = Find<TCheckBox>("BChkBx");
  IChkBx = Find<TCheckBox>("IChkBx");
  StrikeChkBx = Find<TCheckBox>("StrikeChkBx");
  DblStrikeChkBx = Find<TCheckBox>("DblStrikeChkBx");
  SupChkBx = Find<TCheckBox>("SupChkBx");
  SubChkBx = Find<TCheckBox>("SubChkBx");
  SmallCapsChkBx = Find<TCheckBox>("SmallCapsChkBx");
  AllCapsChkBx = Find<TCheckBox>("AllCapsChkBx");
  ShadChkBx = Find<TCheckBox>("ShadChkBx");
  OutlChkBx = Find<TCheckBox>("OutlChkBx");
  EmbossChkBx = Find<TCheckBox>("EmbossChkBx");
  EngraveChkBx = Find<TCheckBox>("EngraveChkBx");
  KernChkBx = Find<TCheckBox>("KernChkBx");
  CharScaleUpDnEdt = Find<TUpDownEdit>("CharScaleUpDnEdt");
  IntervalTypeCmbBx = Find<TComboBox>("IntervalTypeCmbBx");
  IntervalValUpDnEdt = Find<TUpDownEdit>("IntervalValUpDnEdt");
  LocatTypeCmbBx = Find<TComboBox>("LocatTypeCmbBx");
  LocatValUpDnEdt = Find<TUpDownEdit>("LocatValUpDnEdt");
  KernEdt = Find<TUpDownEdit>("KernEdt");
  PreviewImg = Find<TPaintBox>("PreviewImg");
  DefBtn = Find<TButton>("DefBtn");
  CopyBtn = Find<TButton>("CopyBtn");
  PasteBtn = Find<TButton>("PasteBtn");
  for (TCheckBox* box : CheckBoxes())
    if (!box) throw Exception("The font format dialog lacks a check box");
  if (!PageCtrl || !FontTabSheet || !SpacingTabSheet || !FontEdt || !FontLstBx || !FontSizeEdt || !FontSizeLstBx ||
      !ColorCmbBx || !HiliteCmbBx || !UStyleCmbBx || !UColorCmbBx || !CharScaleUpDnEdt || !IntervalTypeCmbBx ||
      !IntervalValUpDnEdt || !LocatTypeCmbBx || !LocatValUpDnEdt || !KernEdt || !PreviewImg || !DefBtn || !CopyBtn ||
      !PasteBtn)
    throw Exception("The font format dialog lacks a control");
  UndefMenu = new TPopupMenu(this);
  // The single "Clear" item reports to ControlChange like a control does. ReadControl recognizes
  // it by its type and takes the control to clear from UndefMenuControl.
  TMenuItem* clear = UndefMenu->Items()->Add(MsgW(SClearValue));
  clear->OnClick = [this](TObject* sender) { ControlChange(sender); };
}

// The check boxes that are handled in loops, each with its attribute number in Tag. A new box has
// to be listed here, or Loaded will not check for it, Prepare will not set its grayed state and
// UpdateControls will not refresh it.
std::vector<TCheckBox*> TFontFormatForm::CheckBoxes() const {
  return {BChkBx,         IChkBx,         StrikeChkBx, DblStrikeChkBx, SupChkBx,  SubChkBx,    SmallCapsChkBx,
          AllCapsChkBx,   ShadChkBx,      OutlChkBx,   EmbossChkBx,    EngraveChkBx, KernChkBx};
}

// Fills the dialog from a format and must run after Loaded and before the form is shown. The lists
// and palettes are filled first, then UpdateControls selects the values in them, and ready_ is set
// last so that none of this counts as input.
void TFontFormatForm::Prepare(const TCharFormat& format, uint8_t flags, int helpId) {
  Format = format;
  Flags = flags;
  SetHelpId(helpId);
  // An undefined font gives an empty name, and ValidateForm accepts an empty name only while the
  // handle is undefined too.
  const TRegFont* font = Format.Font != kUndef ? FontOfHandle(Format.Font) : nullptr;
  FontName = font ? font->FaceName : WideString();

  TStringList names;
  FillFontNameList(names);
  FontLstBx->Items.clear();
  for (int i = 0; i < names.Count(); ++i) FontLstBx->Items.push_back(names[i]);
  // SizeData runs parallel to the rows of the size list: row i shows SizeData[i] as points, and
  // both reading and selecting a size rely on the matching index.
  SizeData = GeneralOptions.FontSizes;
  FontSizeLstBx->Items.clear();
  for (int32_t size : SizeData) FontSizeLstBx->Items.push_back(HalfPointsText(size));

  CharScaleUpDnEdt->SetTailString(u"%");
  IntervalValUpDnEdt->SetTailString(MsgW(SUnitSuffixPt));
  LocatValUpDnEdt->SetTailString(MsgW(SUnitSuffixPt));

  // The mask keeps the 24 colour bits. Each palette's first entry is replaced with the automatic
  // choice, drawn in the colour it stands for at present, and Rebuild below follows these changes.
  const uint32_t text = static_cast<uint32_t>(GetPaletteColor(0)) & 0xFFFFFF;
  TColorPal& colors = *ColorCmbBx->Palette();
  colors.Entries[0] = TColorPalEntry{kAutomaticColor, text, MsgW(SAuto), true};
  TColorPal& hilite = *HiliteCmbBx->Palette();
  hilite.Entries[0] = TColorPalEntry{kAutomaticColor, static_cast<uint32_t>(GetPaletteColor(3)) & 0xFFFFFF, MsgW(SNone), true};
  // This entry carries a marker instead of a real colour, so it gets no swatch, and DrawPreview
  // replaces it with automatic before formatting.
  if (flags & ffAnyHighlight)
    hilite.Entries[1] = TColorPalEntry{static_cast<uint32_t>(kAnyHighlight), kNoSwatchColor, MsgW(SAnyHighlight), true};
  TColorPal& underline = *UColorCmbBx->Palette();
  underline.Entries[0] = TColorPalEntry{kAutomaticColor, text, MsgW(SAuto), true};
  for (TColorPal* pal : {&colors, &hilite, &underline}) pal->Rebuild();
  HiliteCmbBx->SetEnabled(!(flags & ffNoHighlight));

  UStyleCmbBx->ClearItems();
  // The rows have no caption. Each carries its underline kind as item data, which the draw handler
  // turns into a sample line and ReadControl stores in the format.
  for (int32_t kind : UnderlineKinds) UStyleCmbBx->AddItem(WideString(), kind);
  UStyleCmbBx->OnDrawItem = [this](TObject*, TCanvas& c, int index, const TRect& r, bool selected) {
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    // The background is painted before this test, so an index of -1, with no kind chosen, still
    // gets a clean empty field.
    if (index < 0 || index >= UStyleCmbBx->Count()) return;
    c.FontColor = selected ? Theme::kSelectionText : Theme::kText;
    DrawUnderlineSample(c, r, static_cast<int32_t>(UStyleCmbBx->ItemData(index)), false);
  };

  // A box may return to gray in mixed mode or when its attribute arrived undefined. This is
  // settled once from the incoming format, so such a box can still go back to undefined after it
  // has been clicked.
  for (TCheckBox* box : CheckBoxes())
    box->AllowGrayed = (flags & ffMixed) || Format.Get(static_cast<int>(box->Tag)) == kUndef;

  if (flags & ffMixed) {
    // The value controls offer "Clear" on the right button and the menu key.
    for (TControl* c : std::initializer_list<TControl*>{FontEdt, FontLstBx, FontSizeEdt, FontSizeLstBx, ColorCmbBx,
                                                        HiliteCmbBx, UStyleCmbBx, UColorCmbBx, CharScaleUpDnEdt,
                                                        IntervalTypeCmbBx, IntervalValUpDnEdt, LocatTypeCmbBx,
                                                        LocatValUpDnEdt, KernEdt}) {
      // The mouse position is relative to the control. It is converted to the form's coordinates,
      // and the form's own position is added to place the menu.
      c->SetHandler(WM_RBUTTONUP, [this, c](TMessage& m) {
        const TPoint at = c->ClientToTopLevel(TPoint{LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
        PopupUndefMenu(c, Left() + at.x, Top() + at.y);
      });
      // Opened from the keyboard there is no useful mouse position, so the menu appears at the
      // control's lower left corner.
      c->SetHandler(WM_CONTEXTMENU, [this, c](TMessage& m) {
        const TPoint at = c->ClientToTopLevel(TPoint{0, c->Height()});
        PopupUndefMenu(c, Left() + at.x, Top() + at.y);
        m.Result = 1;
      });
    }
  }

  PageCtrl->SetActivePageIndex(std::clamp<int32_t>(FontFormatLastPage(), 0, PageCtrl->PageCount() - 1));
  // Called directly so that the preview sits on the page chosen above even if selecting it raised
  // no event.
  TabChange(PageCtrl);
  UpdateControls();
  ActiveControl = PageCtrl->ActivePage() == FontTabSheet ? static_cast<TWindow*>(FontEdt) : CharScaleUpDnEdt;
  // From here on ControlChange acts on events.
  ready_ = true;
}

void TFontFormatForm::PopupUndefMenu(TControl* control, int x, int y) {
  // Has to be set before the menu opens, because the click handler receives only the menu item and
  // finds the control to clear here.
  UndefMenuControl = control;
  UndefMenu->Popup(x, y);
}

// Moves the one preview box to the page in front and gives it the same bounds there. Nothing
// happens when it is on that page already, so it can be called freely after anything that may
// switch pages.
void TFontFormatForm::TabChange(TObject*) {
  // The preview stays in view below the controls of whichever page is in front.
  TTabSheet* page = PageCtrl->ActivePage();
  if (page && PreviewImg->Parent() != page) {
    const TRect r = PreviewImg->BoundsRect();
    PreviewImg->SetParent(page);
    PreviewImg->SetBounds(r.left, r.top, r.Width(), r.Height());
    PreviewImg->Invalidate();
  }
}

void TFontFormatForm::ControlChange(TObject* sender) {
  // Drops events raised while Prepare fills the dialog or UpdateControls sets values. Without
  // this, each value set by the code would be read back and start another round of updates.
  if (!ready_ || filling_) return;
  ReadControl(sender);
  // The sender is passed on so that an edit being typed in is not rewritten.
  if (sender != DefBtn) UpdateControls(sender);
}

// Stores the box's state under the attribute in its Tag, then settles the attributes that exclude
// it. Only Format changes here; the other boxes follow when UpdateControls runs.
void TFontFormatForm::ReadCheckBox(TCheckBox* box) {
  TCharFormat& f = Format;
  int32_t v = box->State() == cbGrayed ? kUndef : box->State() == cbChecked ? 1 : 0;
  // This box stands for the value 2 where the others use 1, and UpdateControls compares with 2
  // when it shows the box.
  if (box == SubChkBx && v == 1) v = 2;
  const int attr = static_cast<int>(box->Tag);
  f.Set(attr, v);
  const bool checked = box->State() == cbChecked;
  if (box == StrikeChkBx || box == DblStrikeChkBx) {
    const int other = box == StrikeChkBx ? caDoubleStrike : caStrike;
    // Clears the other strike style only if it is on; an undefined one stays undefined.
    if (checked && f.Get(other) == 1) f.Set(other, 0);
  } else if (box == SmallCapsChkBx || box == AllCapsChkBx) {
    // Checking one capitals style sets the other to 0 even if it was undefined. In mixed mode,
    // unchecking or graying one gives the other the same state.
    const int other = box == SmallCapsChkBx ? caCaps : caSmallCaps;
    if (checked)
      f.Set(other, 0);
    else if (Flags & ffMixed)
      f.Set(other, v);
  } else if (box == ShadChkBx || box == OutlChkBx) {
    // Shadow and outline exclude emboss and engrave, even when just unchecked; only the grayed
    // state leaves the other pair alone. White is what embossing put in place of automatic, so it
    // is taken back here.
    if (v != kUndef) f.Emboss = f.Engrave = 0;
    if (checked && f.Color == kWhite) f.Color = kAutoColor;
  } else if (box == EmbossChkBx || box == EngraveChkBx) {
    if (v != kUndef) {
      f.Shadow = f.Outline = 0;
      (box == EmbossChkBx ? f.Engrave : f.Emboss) = 0;
    }
    // Raised or sunken letters show in white on the page; plain ones go back to automatic.
    if (checked && f.Color == kAutoColor)
      f.Color = kWhite;
    else if (!checked && f.Color == kWhite)
      f.Color = kAutoColor;
  } else if (box == KernChkBx) {
    // Kerning holds an amount rather than 0 or 1, so this replaces the value set at the top: the
    // current size when checked, or 20 if the size is undefined, then 0 when unchecked and
    // undefined when grayed.
    f.Kerning = checked ? (f.Size != kUndef ? f.Size : 20) : v;
  }
}

// Writes the one control that sent the event into Format, or carries out the button's action. A
// sender that matches no branch changes nothing.
void TFontFormatForm::ReadControl(TObject* sender) {
  TCharFormat& f = Format;
  const bool mixed = Flags & ffMixed;
  // A number edit is read while it holds a valid number in its range; empty in mixed mode leaves
  // the attribute undefined.
  auto readEdit = [&](TValEdit* edit, int attr, int32_t (*convert)(int32_t)) {
    if (mixed && edit->Text().empty()) {
      f.Set(attr, kUndef);
      return;
    }
    // Invalid or out-of-range text leaves the attribute at its last good value. Edits with a
    // factor of five are rounded to a whole unit: 125 gives a size of 25, that is 12.5 pt, and 123
    // gives 24.6, also rounded to 25.
    int32_t v = 0;
    if (edit->GetValidValue(v) && v >= edit->Min && v <= edit->Max) f.Set(attr, convert(v));
  };
  auto same = [](int32_t v) { return v; };
  if (sender == FontEdt) {
    // Only the name is taken while the user types, since a half-typed name matches no font.
    // ValidateForm finds the handle later; a click in the list below sets both at once.
    FontName = FontEdt->Text();
    if (mixed && FontName.empty()) f.Font = kUndef;
  } else if (sender == FontLstBx) {
    const int i = FontLstBx->ItemIndex();
    if (i >= 0 && i < static_cast<int>(FontLstBx->Items.size())) {
      FontName = FontLstBx->Items[i];
      f.Font = FontHandle(FindInstalledFont(FontName, DEFAULT_CHARSET));
    }
  } else if (sender == FontSizeLstBx) {
    const int i = FontSizeLstBx->ItemIndex();
    if (i >= 0 && i < static_cast<int>(SizeData.size())) f.Size = SizeData[i];
  } else if (sender == FontSizeEdt) {
    readEdit(FontSizeEdt, caSize, FifthRounded);
  } else if (sender == CharScaleUpDnEdt) {
    readEdit(CharScaleUpDnEdt, caScale, same);
  } else if (sender == IntervalValUpDnEdt) {
    readEdit(IntervalValUpDnEdt, caSpacing, FifthRounded);
  } else if (sender == LocatValUpDnEdt) {
    readEdit(LocatValUpDnEdt, caRaise, same);
  } else if (sender == KernEdt) {
    readEdit(KernEdt, caKerning, FifthRounded);
  } else if (sender == ColorCmbBx) {
    f.Color = static_cast<int32_t>(ColorCmbBx->SelectedColor());
  } else if (sender == HiliteCmbBx) {
    f.BackColor = static_cast<int32_t>(HiliteCmbBx->SelectedColor());
  } else if (sender == UColorCmbBx) {
    f.UnderlineColor = static_cast<int32_t>(UColorCmbBx->SelectedColor());
  } else if (sender == UStyleCmbBx) {
    const int i = UStyleCmbBx->ItemIndex();
    if (i >= 0) f.Underline = static_cast<int32_t>(UStyleCmbBx->ItemData(i));
  } else if (sender == IntervalTypeCmbBx || sender == LocatTypeCmbBx) {
    const bool spacing = sender == IntervalTypeCmbBx;
    int32_t& value = spacing ? f.Spacing : f.Raise;
    const int i = static_cast<TComboBox*>(sender)->ItemIndex();
    // Row 0 is normal, row 1 positive and row 2 negative. The amount survives a change of
    // direction: a spacing of 40 becomes -40 when row 2 is chosen.
    if (i == 0) {
      value = 0;
    } else if (i > 0) {
      // A new direction starts from 1 pt of spacing or 3 pt of raise.
      int32_t amount = value == kUndef || value == 0 ? (spacing ? 20 : 3) : std::abs(value);
      value = i == 2 ? -amount : amount;
    }
  } else if (auto* box = dynamic_cast<TCheckBox*>(sender)) {
    ReadCheckBox(box);
  } else if (dynamic_cast<TMenuItem*>(sender)) {
    if (UndefMenuControl) {
      f.Set(static_cast<int>(UndefMenuControl->Tag), kUndef);
      // The name has to go together with the handle. Otherwise ValidateForm would turn the
      // remaining name into a font again.
      if (UndefMenuControl->Tag == caFont) FontName.clear();
    }
  } else if (sender == CopyBtn) {
    // Validation comes first because it brings Format.Font up to date with a typed name; a format
    // that fails it is not copied.
    if (ValidateForm()) {
      SetCopiedCharFormat(f);
      FontFormatCopied() = true;
      RequestUIUpdate();
    }
  } else if (sender == PasteBtn) {
    if (const TCharFormat* copied = CopiedCharFormat()) {
      // Replaces the whole format, so the font name has to be derived again from the new handle.
      f = *copied;
      const TRegFont* font = f.Font != kUndef ? FontOfHandle(f.Font) : nullptr;
      FontName = font ? font->FaceName : WideString();
    }
  } else if (sender == DefBtn) {
    MakeDefault();
  }
}

// Shows Format in the controls, leaving alone the edit given as changed. The previous filling_
// value is put back at the end, so a nested call does not lift the guard of the outer one.
void TFontFormatForm::UpdateControls(TObject* changed) {
  const bool wasFilling = filling_;
  filling_ = true;
  const TCharFormat& f = Format;
  const bool mixed = Flags & ffMixed;
  if (changed != FontEdt && FontEdt->Text() != FontName) FontEdt->SetText(FontName);
  int fontIndex = -1;
  // Letter case is ignored in the match. An empty or partly typed name finds nothing and clears
  // the list's selection.
  for (size_t i = 0; i < FontLstBx->Items.size() && !FontName.empty(); ++i)
    if (SameTextW(FontLstBx->Items[i], FontName)) {
      fontIndex = static_cast<int>(i);
      break;
    }
  FontLstBx->SetItemIndex(fontIndex);

  // An edit shows its value times a factor, or nothing (undefined, or a zero it leaves blank).
  auto showEdit = [&](TValEdit* edit, int32_t value, int32_t factor, bool blankZero) {
    // Rewriting the edit in use would disturb typing: 123 is stored as 25 and would turn into 125
    // under the cursor.
    if (edit == changed) return;
    if (value == kUndef || (blankZero && value == 0))
      edit->SetUndefined(true);
    else
      edit->SetValue(value * factor);
  };
  // The factor undoes the division made in ReadControl: a size of 24 is shown from the edit value
  // 120.
  showEdit(FontSizeEdt, f.Size, 5, false);
  auto size = std::find(SizeData.begin(), SizeData.end(), f.Size);
  FontSizeLstBx->SetItemIndex(size == SizeData.end() ? -1 : static_cast<int>(size - SizeData.begin()));

  ColorCmbBx->SetSelectedColor(static_cast<uint32_t>(f.Color));
  HiliteCmbBx->SetSelectedColor(static_cast<uint32_t>(f.BackColor));
  // The underline's "Auto" is drawn in the text's colour.
  const bool ownColor = f.Color != kUndef && f.Color != kAutoColor;
  // Only the colour drawn for the entry changes; the value it selects remains automatic.
  UColorCmbBx->Palette()->Entries[0].DisplayColor =
      static_cast<uint32_t>(ownColor ? f.Color : GetPaletteColor(0)) & 0xFFFFFF;
  UColorCmbBx->SetSelectedColor(static_cast<uint32_t>(f.UnderlineColor));
  // An undefined underline is not zero, so it keeps the colour box enabled as well.
  UColorCmbBx->SetEnabled(f.Underline != 0 || mixed);
  UStyleCmbBx->SetItemIndex(f.Underline == kUndef ? -1 : UnderlineKindIndex(f.Underline));

  for (TCheckBox* box : CheckBoxes()) {
    // Kerning is an amount, so comparing it with 1 would be wrong. Its box is set further down,
    // checked for any defined value but zero.
    if (box == KernChkBx) continue;
    const int32_t v = f.Get(static_cast<int>(box->Tag));
    const int32_t on = box == SubChkBx ? 2 : 1;
    box->SetState(v == kUndef ? cbGrayed : v == on ? cbChecked : cbUnchecked);
  }
  showEdit(CharScaleUpDnEdt, f.Scale, 1, false);
  IntervalTypeCmbBx->SetItemIndex(SignIndex(f.Spacing));
  showEdit(IntervalValUpDnEdt, f.Spacing, 5, true);
  LocatTypeCmbBx->SetItemIndex(SignIndex(f.Raise));
  showEdit(LocatValUpDnEdt, f.Raise, 1, true);
  showEdit(KernEdt, f.Kerning, 5, true);
  KernChkBx->SetState(f.Kerning == kUndef ? cbGrayed : f.Kerning == 0 ? cbUnchecked : cbChecked);
  PasteBtn->SetEnabled(CopiedCharFormat() != nullptr);
  filling_ = wasFilling;
  PreviewImg->Invalidate();
}

// Checks the font name and the number edits and brings Format.Font into line with FontName. On
// false the focus has been directed to the problem where this method does so, and TabChange brings
// the preview along if the page in front changed.
bool TFontFormatForm::ValidateForm() {
  if (FontName.empty()) {
    // An empty name is accepted only when the font is undefined as well.
    if (Format.Font != kUndef) {
      FocusControlOnPage(FontEdt);
      TabChange(PageCtrl);
      return false;
    }
  } else {
    const TRegFont* known = RegisteredFont(FontName);
    // The font edit is brought to the front before ValidateFontName deals with a name that is
    // unregistered or not available. That call alone decides whether the name passes.
    if (!known || !(known->Installed || known->InCollection)) {
      FocusControlOnPage(FontEdt);
      TabChange(PageCtrl);
    }
    // Works on a copy, so a refused name leaves Format.Font as it was.
    int32_t font = Format.Font;
    if (!ValidateFontName(font, FontName)) return false;
    Format.Font = font;
  }
  const bool valid = ValidateValueEdits();
  if (!valid) TabChange(PageCtrl);
  return valid;
}

void TFontFormatForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // Withdrawing the result keeps the dialog open when the input does not pass.
  if (ModalResult == mrOk && !ValidateForm()) ModalResult = mrNone;
}

// Applies the format to the text of the default template. The language is cleared first, so the
// template's own is not overwritten by one that came in with the caller's format.
void TFontFormatForm::MakeDefault() {
  if (!ValidateForm()) return;
  Format.Language = kUndef;
  const TCharFormat format = Format;
  ApplyToDefaultTemplate(Msg(SDoYouWantTheCurrent239), [&format](TDoc* doc) {
    // The last paragraph of the first story, kept within the document: a count of 3 gives index 2,
    // and a count of 0 gives 0 instead of -1.
    const int32_t last = std::clamp(doc->StoryCounts[0] - 1, 0, doc->ParCount() - 1);
    TTextRange range = TextRange(0, 0, last, doc->ParLength(last));
    TCharFormat f = format;
    doc->DoOperation4(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&f), 0);
  });
}

WideString TFontFormatForm::PreviewLine() const {
  WideString sample = TrimSpaces(FontFormatPreviewText());
  if (sample.empty()) sample = TrimSpaces(SelectedSample());
  if (sample.empty()) sample = TrimSpaces(FontName);
  if (sample.empty()) sample = MsgW(SPreview);
  // Seven underscores and three spaces make the ten characters of kPreviewFiller on each side.
  // DrawPreview uses that constant to format only the sample, so the two have to change together.
  WideString line = u"_______   " + sample + u"   _______";
  // The line never breaks.
  std::replace(line.begin(), line.end(), u' ', u'\u00A0');
  return line;
}

// Lays the line out in a scratch document, so the preview goes through the same formatting
// operation and line drawing as real text. The document is discarded after each paint.
void TFontFormatForm::DrawPreview(TCanvas& canvas, int32_t width, int32_t height) {
  ++PreviewDraws;
  const TRect all{0, 0, width, height};
  canvas.FillRectColor(all, static_cast<TColor>(GetPaletteColor(3)));
  const WideString line = PreviewLine();
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->InsertString(line, TTextPos{0, 0}, 0);
  TCharFormat f = Format;
  // The caller's character styles and languages mean nothing in the scratch document.
  f.CharStyle = kUndef;
  f.Language = kUndef;
  if (f.BackColor == kAnyHighlight) f.BackColor = kAutoColor;
  if (!IsCharFormatUndefined(f)) {
    // The filler keeps the default look for comparison. With "Arial" the line has 25 characters
    // and the format covers positions 10 to 15.
    TTextRange range = TextRange(0, static_cast<int32_t>(kPreviewFiller), 0,
                                 static_cast<int32_t>(line.size() - kPreviewFiller));
    doc->DoOperation4(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&f), 0);
  }
  TPar* par = doc->Par(0);
  BreakIntoLines(*par, 0, kPreviewPageWidth, nullptr);
  if (TLine* l = par->LineCount() > 0 ? par->GetLine(0) : nullptr) {
    // Centres the text by its measured width and allows for a first character that does not start
    // at zero. With a width of 400, text 300 wide and a start of 10, the line is drawn at 40 and
    // its text begins at 50.
    const int32_t w = l->CharPixelX(l->PosCount) - l->CharPixelX(0);
    l->Draw(canvas, (width - w) / 2 - l->CharPixelX(0), (height - l->GetPixelHeight()) / 2, 7);
  }
  FrameRectColor(canvas, all, static_cast<TColor>(GetPaletteColor(4)));
}

// Returns true with the edited format on OK; on any other end the caller's format is untouched.
// The language always comes back undefined on success, as the dialog has no control for it.
bool ExecuteFontFormatForm(TCharFormat& format, uint8_t flags, int helpId) {
  // The sample lives for this one call, whatever its end.
  struct TSampleScope {
    ~TSampleScope() { FontFormatPreviewText().clear(); }
  } sampleScope;
  if (Hook()) {
    // The hook works on a copy, so changes it made before returning false are dropped.
    TCharFormat edited = format;
    if (!Hook()(edited, flags, helpId)) return false;
    format = edited;
    format.Language = kUndef;
    return true;
  }
  InstallFormLoader();
  std::unique_ptr<TFontFormatForm> form = CreateForm<TFontFormatForm>();
  form->Prepare(format, flags, helpId);
  if (form->ShowModal() != mrOk) return false;
  format = form->Format;
  format.Language = kUndef;
  // Remembered only on OK; a cancelled dialog does not change the page that opens next time.
  FontFormatLastPage() = form->PageCtrl->ActivePageIndex();
  return true;
}
