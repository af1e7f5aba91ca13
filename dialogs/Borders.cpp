/*
 * Runs the paragraph borders dialog and its small spacing dialog. Prepare loads a border set and a
 * shading into the form; clicks on the preview, the presets and the popup menu then change the
 * set, mostly through ApplyBorders, which redraws the preview. DrawPreview lays out a sample table
 * in a temporary document and derives from it the mouse zones that ZoneAt tests, so hit testing
 * depends on the last drawing. The copied borders are shared by all forms for the life of the
 * program. Results reach the caller's variables only after the dialog is confirmed.
 */
#include "dialogs/Borders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "controls/ValEdit.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/Tables.h"
#include "foundation/FormLoading.h"
#include "foundation/FormatPieces.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {

// Marks a side whose value is not known. It is negative as an int32_t, so tests of the form Style
// >= 0 leave such sides out.
constexpr int32_t kUndefStyle = static_cast<int32_t>(0x80000000u);
constexpr int32_t kAuto = static_cast<int32_t>(0xFF000000u);
// Not negative, so "no border" counts as a known value that can be copied and pasted like a line.
constexpr int32_t kNoStyle = 255;
// A press held longer than this picks a border up.
constexpr uint64_t kPickUpMs = 1000;
// The sample table's width in twips and the zones' thickness in pixels.
constexpr int32_t kTableWidth = 5000;
// Odd, so that a zone has the same number of pixels on both sides of its edge: 4 + 1 + 4.
constexpr int32_t kZoneThickness = 9;
// The captions of the width list (message ids, in the order of the widths).
constexpr int kWidthCaptions[9] = {SPt, SPt2367, SPt2368, SPt2369, SPt2370, SPt2371, SPt2372, SPt2373, SPt2374};
// The preset pictures, in the order of the buttons.
constexpr const char* kPresetPictures[4] = {"BRDNONE", "BRDINSIDE", "BRDOUTSIDE", "BRDALL"};
constexpr int kPresetHints[4] = {SRemoveAllBorders, SSetInsideBorders, SSetOutsideBorders, SSetAllBorders};
// The remove and set masks of the presets.
constexpr uint8_t kPresetMasks[4][2] = {{0x1F, 0}, {0x0F, 0x10}, {0x10, 0x0F}, {0, 0x1F}};

// A static inside a function is built on first use, so a hook may be set during the start-up of
// other units.
TBorderFormHook& Hook() {
  static TBorderFormHook hook;
  return hook;
}

// Leaves out 0, kNoStyle and the negative values, both undefined and never copied.
bool HasLine(const TBorderSide& s) { return s.Style >= 1 && s.Style <= 254; }


// A side as a cell edge of the sample: none unless it has a line.
TBorderSide CellEdge(const TBorderSide& s) {
  // Just width, style and colour carry over, the other fields being zero. An undefined side
  // therefore looks like one without a line in the sample.
  return HasLine(s) ? TBorderSide{s.Width, s.Style, s.Color, 0, {0, 0, 0}} : TBorderSide{0, kNoStyle, kAuto, 0, {0, 0, 0}};
}

// The table box of a laid-out box tree.
TTableBox* FindTableBox(TBox* box) {
  // The null test covers an empty root as well as empty children, so callers need no check of
  // their own.
  if (!box) return nullptr;
  if (box->Kind == bkTable) return static_cast<TTableBox*>(box);
  for (int32_t i = 0; i < box->ChildCount(); ++i)
    if (TTableBox* t = FindTableBox(box->Child(i))) return t;
  return nullptr;
}

// One channel tinted towards the highlight.
uint32_t Tint(uint32_t pixel, uint32_t highlight, int shift) {
  // Works on one 8-bit channel in place: the result is shifted back, so the three channels can be
  // joined with a bitwise or.
  const int p = (pixel >> shift) & 0xFF, h = (highlight >> shift) & 0xFF;
  return static_cast<uint32_t>(std::max(0, h - 2 * (255 - p) / 3)) << shift;
}

}  // namespace

// Filling with 0xFF makes each Style -1, which reads as "nothing copied" and keeps both paste
// items disabled until the first copy. The object is never deleted, so it stays valid until the
// program ends.
TBorders& CopiedBorders() {
  static TBorders* copied = [] {
    auto* b = new TBorders;
    std::memset(static_cast<void*>(b), 0xFF, sizeof *b);
    return b;
  }();
  return *copied;
}

// Tells how to read CopiedBorders: true for a whole set in its own places, false for a single
// border held in Sides[0].
bool& CopiedAllBorders() {
  static bool all = false;
  return all;
}

// An empty hook brings the built-in dialog back, because ExecuteBorderForm tests it before the
// call.
void SetBorderFormHook(TBorderFormHook hook) { Hook() = std::move(hook); }

// ---- TBorderForm

TBorderForm::TBorderForm() : TStdDlgForm(nullptr) {
  // Nothing to do when a tool changes: width and colour are read from the lists at the moment a
  // border is applied.
  RegisterMethod("ToolChange", [this](TObject*) {});
  RegisterMethod("ShadingChange", [this](TObject*) {
    Shading = ShadingCmbBox->SelectedColor();
    DrawPreview();
  });
  RegisterMethod("SpaceBtnClick", [this](TObject*) { EditSpacing(); });
  RegisterMethod("PaintBoxPaint", [this](TObject*) {
    if (PaintBox && PaintBox->Canvas()) PaintPreview(*PaintBox->Canvas());
  });
}

TBorderForm::~TBorderForm() = default;

// Throws when a control is missing, which lets the rest of the form use these pointers without
// tests.
void TBorderForm::Loaded() {
  TStdDlgForm::Loaded();
  BorderWidthCmbBx = Find<TComboBox>("BorderWidthCmbBx");
  BorderColorCmbBx = Find<TColorPalComboBox>("BorderColorCmbBx");
  ShadingCmbBox = Find<TColorPalComboBox>("ShadingCmbBox");
  PaintBox = Find<TPaintBox>("PaintBox");
  SpaceBtn = Find<TButton>("SpaceBtn");
  if (!BorderWidthCmbBx || !BorderColorCmbBx || !ShadingCmbBox || !PaintBox || !SpaceBtn)
    throw Exception("The borders dialog lacks a control");
}

// Call once per form, after Loaded: each call adds four more buttons and a new popup menu. The
// order inside matters too, since the lists are filled before SelectTools searches them, and the
// first preview needs the borders and shading in place.
void TBorderForm::Prepare(int32_t bordersIndex, uint32_t shading, bool mixed) {
  Mixed = mixed;
  Shading = shading;
  if (bordersIndex != kUndefinedBorders) {
    Borders = GetBorders(bordersIndex);
  } else {
    // ClearBorders gives the other fields a defined state, then each style is marked unknown.
    ClearBorders(Borders);
    for (TBorderSide& s : Borders.Sides) s.Style = kUndefStyle;
  }

  BorderWidthCmbBx->ClearItems();
  for (size_t i = 0; i < std::size(BorderToolWidths); ++i)
    BorderWidthCmbBx->AddItem(MsgW(kWidthCaptions[i]), BorderToolWidths[i]);
  // Captures the form rather than the list, so the handler reads BorderWidthCmbBx afresh at each
  // drawing.
  BorderWidthCmbBx->OnDrawItem = [this](TObject*, TCanvas& c, int index, const TRect& r, bool selected) {
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    if (index < 0 || index >= BorderWidthCmbBx->Count()) return;
    const TColor ink = selected ? Theme::kSelectionText : Theme::kText;
    c.FontColor = ink;
    c.BkMode = bkTransparent;
    const int32_t pad = ScaledPixels(1);
    const WideString caption = BorderWidthCmbBx->Items()[index];
    c.TextOut(r.left + pad, r.top + (r.Height() - c.TextHeight(caption)) / 2, caption);
    // The bar starts right of the widest caption.
    int32_t widest = 0;
    for (int i = 0; i < BorderWidthCmbBx->Count(); ++i) widest = std::max(widest, c.TextWidth(BorderWidthCmbBx->Items()[i]));
    const int32_t thick = std::max<int32_t>(1, std::lround(BorderWidthCmbBx->ItemData(index) * Scale(96) / 1440.0));
    const int32_t left = r.left + 2 * pad + widest + ScaledPixels(5);
    const int32_t top = r.top + (r.Height() - thick) / 2;
    if (left < r.right - pad) c.FillRectColor(TRect{left, top, r.right - pad, top + thick}, ink);
  };

  // The first palette entry of each list is replaced: "automatic" is shown in the text colour for
  // borders and as "none" in the window colour for shading. The mask keeps the 24 colour bits.
  const uint32_t text = static_cast<uint32_t>(GetPaletteColor(0)) & 0xFFFFFF;
  TColorPal& colors = *BorderColorCmbBx->Palette();
  colors.Entries[0] = TColorPalEntry{kAutomaticColor, text, MsgW(SAuto), true};
  colors.Rebuild();
  TColorPal& shades = *ShadingCmbBox->Palette();
  shades.Entries[0] = TColorPalEntry{kAutomaticColor, static_cast<uint32_t>(GetPaletteColor(3)) & 0xFFFFFF, MsgW(SNone), true};
  shades.Rebuild();

  // The left side stands for the set when choosing the first tools; without a usable left line
  // they start at 10 twips and the automatic colour.
  const TBorderSide& left = Borders.Sides[bsLeft];
  if (left.Style == kUndefStyle || left.Style == kNoStyle)
    SelectTools(10, kAutomaticColor);
  else
    SelectTools(left.Width, static_cast<uint32_t>(left.Color));
  // SelectTools leaves the list alone when no entry has the width. A border of 25 twips matches
  // none, so the second entry, 10 twips, is chosen.
  if (BorderWidthCmbBx->ItemIndex() < 0) BorderWidthCmbBx->SetItemIndex(1);

  // The presets: flat picture buttons under the preview.
  for (int i = 0; i < 4; ++i) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->DrawFrame = false;
    b->Hint = MsgW(kPresetHints[i]);
    std::shared_ptr<TBitmap> picture(LoadPngResource(kPresetPictures[i], pf32bit));
    b->OnPaintImage = [picture](TCommandBarButton&, TCanvas& canvas, const TRect& cell) {
      if (!picture) return;
      const int32_t w = picture->Width(), h = picture->Height();
      const int32_t x = cell.left + (cell.Width() - w) / 2, y = cell.top + (cell.Height() - h) / 2;
      canvas.CopyRect(TRect{x, y, x + w, y + h}, picture->Canvas(), TRect{0, 0, w, h});
    };
    b->OnClick = [this, i](TObject*) { Preset(i); };
    PresetButtons.push_back(b);
  }
  PlacePresetButtons();

  PopupMenu = new TPopupMenu(this);
  CopyItem = PopupMenu->Items()->Add(MsgW(SCopyBorder));
  CopyAllItem = PopupMenu->Items()->Add(MsgW(SCopyAllBorders));
  PopupMenu->Items()->Add(u"-");
  PasteItem = PopupMenu->Items()->Add(MsgW(SPasteBorder));
  PasteAllItem = PopupMenu->Items()->Add(MsgW(SPasteAllBorders));
  CopyItem->OnClick = [this](TObject*) { CopyBorder(); };
  CopyAllItem->OnClick = [this](TObject*) { CopyAllBorders(); };
  PasteItem->OnClick = [this](TObject*) { PasteBorder(); };
  PasteAllItem->OnClick = [this](TObject*) { PasteAllBorders(); };

  // The preview's mouse: the press time, the click on release, the menu on the right button, the
  // hot zone and its hint as the mouse moves.
  PaintBox->Hint = u" ";
  PaintBox->SetHandler(WM_LBUTTONDOWN, [this](TMessage&) { PressTick = GetTickCount64(); });
  // The zone is worked out again at the release point, so a press that is dragged acts on the side
  // where the button comes up. The time since the press tells a click from a long hold.
  PaintBox->SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    SetHotZone(ZoneAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam)));
    if (HotZone != kNoBorderZone) ClickZone(HotZone, GetTickCount64() - PressTick);
  });
  // The hot zone is set before the menu opens, because both the enabled states and the menu
  // commands go by it.
  PaintBox->SetHandler(WM_RBUTTONUP, [this](TMessage& m) {
    SetHotZone(ZoneAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam)));
    UpdatePopupItems();
    const TPoint at = Application().CursorPos();
    PopupMenu->Popup(at.x, at.y);
  });
  PaintBox->SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { SetHotZone(ZoneAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam))); });
  PaintBox->SetHandler(CM_MOUSELEAVE, [this](TMessage&) { SetHotZone(kNoBorderZone); });
  // The blank hint above is a placeholder that makes the control eligible for hints; the real text
  // is supplied here for the current zone. A nonzero result stops the hint from showing.
  PaintBox->SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    info->HintStr = ZoneHint();
    m.Result = info->HintStr.empty() ? 1 : 0;
  });

  ShadingCmbBox->SetSelectedColor(Shading);
  UpdateSpaceBtn();
  DrawPreview();
  ActiveControl = BorderWidthCmbBx;
}

void TBorderForm::PlacePresetButtons() {
  const int32_t side = Scale(25);
  const int32_t gap = 2 * side;
  const int32_t total = 4 * side + 3 * (gap - side);
  // Positions come from the preview's present bounds, so this has to run again if the preview
  // moves. With a side of 25, a box at left 10 and 275 wide puts the buttons at 60, 110, 160 and
  // 210.
  const TRect box = PaintBox->BoundsRect();
  int32_t x = box.left + (box.Width() - total) / 2;
  for (TCommandBarButton* b : PresetButtons) {
    b->ImageWidth = b->ImageHeight = side - 2;
    b->SetBounds(x, box.bottom + Scale(6), side, side);
    x += gap;
  }
}

// An unlisted width keeps the current selection, while the colour is set in any case.
void TBorderForm::SelectTools(int32_t width, uint32_t color) {
  for (int i = 0; i < BorderWidthCmbBx->Count(); ++i)
    if (BorderWidthCmbBx->ItemData(i) == width) BorderWidthCmbBx->SetItemIndex(i);
  BorderColorCmbBx->SetSelectedColor(color);
}

int32_t TBorderForm::ToolWidth() const {
  const int i = BorderWidthCmbBx->ItemIndex();
  // Falls back to 10 twips when the list has no selection.
  return i >= 0 ? static_cast<int32_t>(BorderWidthCmbBx->ItemData(i)) : 10;
}

uint32_t TBorderForm::ToolColor() const { return BorderColorCmbBx->SelectedColor(); }

// Spacing can be edited when the left side is known and at least one side has a border. The left
// side serves here, as in ExecuteBorderForm, as the sign of an undefined set.
void TBorderForm::UpdateSpaceBtn() {
  bool any = false;
  for (const TBorderSide& s : Borders.Sides) any = any || (s.Style >= 0 && s.Style != kNoStyle);
  SpaceBtn->SetEnabled(Borders.Sides[bsLeft].Style != kUndefStyle && any);
}

// Bit n of each mask stands for Sides[n], and sides in neither mask keep their values. Removal
// runs before setting, so a side in both ends up set. Spacing is left untouched either way.
void TBorderForm::ApplyBorders(uint8_t remove, uint8_t set, bool fromCopy) {
  const TBorders& copy = CopiedBorders();
  for (int side = 4; side >= 0; --side) {
    const uint8_t bit = static_cast<uint8_t>(1u << side);
    if (!((remove | set) & bit)) continue;
    TBorderSide& s = Borders.Sides[side];
    if (remove & bit) {
      s.Width = 0, s.Style = kNoStyle, s.Color = kAuto;
    }
    if (!(set & bit)) continue;
    if (!fromCopy) {
      // A border drawn with the tools gets style 1, the value ClickZone looks for when a second
      // click should remove it.
      s.Width = ToolWidth(), s.Style = 1, s.Color = static_cast<int32_t>(ToolColor());
    } else if (const TBorderSide& c = copy.Sides[side]; c.Style == kNoStyle) {
      // A copied "no border" is applied as a removal, whereas a copied side with a negative style
      // falls through both branches and changes nothing.
      s.Width = 0, s.Style = kNoStyle, s.Color = kAuto;
    } else if (c.Style >= 0) {
      s.Width = c.Width, s.Style = c.Style, s.Color = c.Color;
    }
  }
  UpdateSpaceBtn();
  DrawPreview();
}

// A short click toggles: a side that already matches the tools is cleared, another known side
// takes the tools' line. With the 10-twip tool, a 10-twip side of the same colour and style 1 goes
// away, and a 30-twip one becomes 10. On an undefined side the click sets all five. A hold of more
// than 1000 ms on a line changes no border and loads the tools from it.
void TBorderForm::ClickZone(uint8_t zone, uint64_t held) {
  if (zone > 4) return;
  const TBorderSide& s = Borders.Sides[zone];
  if (held > kPickUpMs && HasLine(s)) {
    SelectTools(s.Width, static_cast<uint32_t>(s.Color));
    return;
  }
  const uint8_t bit = static_cast<uint8_t>(1u << zone);
  if (s.Style == 1 && s.Width == ToolWidth() && static_cast<uint32_t>(s.Color) == ToolColor())
    ApplyBorders(bit, 0, false);
  else if (s.Style != kUndefStyle)
    ApplyBorders(0, bit, false);
  else
    ApplyBorders(0, 0x1F, false);
}

uint8_t TBorderForm::ZoneAt(int32_t x, int32_t y) const {
  // The current zone is tried first, grown by one pixel on each side, so that small movements
  // along its edge do not make the highlight flicker.
  if (HotZone < 5) {
    TRect grown = Zones[HotZone];
    grown.left -= 1, grown.top -= 1, grown.right += 1, grown.bottom += 1;
    if (grown.Contains(x, y)) return HotZone;
  }
  for (uint8_t i = 0; i < 5; ++i)
    if (Zones[i].Contains(x, y)) return i;
  return kNoBorderZone;
}

void TBorderForm::SetHotZone(uint8_t zone) {
  // Mouse moves arrive constantly and a redraw lays out a whole document, so an unchanged zone
  // must stop here.
  if (zone == HotZone) return;
  HotZone = zone;
  // The hint follows the zone: the next rest of the mouse asks for the new one.
  CancelHint();
  DrawPreview();
}

WideString TBorderForm::ZoneHint() const {
  if (HotZone > 4) return {};
  const TBorderSide& s = Borders.Sides[HotZone];
  if (s.Style == kUndefStyle) return MsgW(Mixed ? SNoBorderSpecified : SMixOfDifferentBorderTypes);
  // The undefined style is negative as well, so its own test has to come before this one.
  if (s.Style == kNoStyle || s.Style < 0) return MsgW(SNoBorder2358);
  std::string width;
  BorderWidthText(s.Width, width);
  return FormatMsgW(SColor, {width, GetColorName(s.Color)});
}

void TBorderForm::UpdatePopupItems() {
  const TBorders& copy = CopiedBorders();
  const bool hot = HotZone < 5;
  // Style 255 passes, so "no border" can be copied and later pasted to remove a line.
  CopyItem->Enabled = hot && Borders.Sides[HotZone].Style >= 0;
  CopyAllItem->Enabled = true;
  // The two paste items exclude each other: CopiedAllBorders decides which one can be enabled.
  PasteItem->Enabled = !CopiedAllBorders() && hot && copy.Sides[0].Style >= 0;
  bool anyCopied = false;
  for (const TBorderSide& s : copy.Sides) anyCopied = anyCopied || s.Style >= 0;
  PasteAllItem->Enabled = CopiedAllBorders() && anyCopied;
}

void TBorderForm::CopyBorder() {
  if (HotZone > 4) return;
  // A single border goes to Sides[0] whichever side it came from. The other copied sides keep old
  // values, which the flag below puts out of use.
  CopiedBorders().Sides[0] = Borders.Sides[HotZone];
  CopiedAllBorders() = false;
}

void TBorderForm::CopyAllBorders() {
  CopiedBorders() = Borders;
  CopiedAllBorders() = true;
}

void TBorderForm::PasteBorder() {
  if (HotZone > 4) return;
  TBorders& copy = CopiedBorders();
  // ApplyBorders reads the copy at the index of the side it changes, so the border is first put
  // there. For zone 2 that is Sides[2] with mask 0x04. Sides[0] stays as it was, so the same
  // border can be pasted again elsewhere.
  copy.Sides[HotZone] = copy.Sides[0];
  ApplyBorders(0, static_cast<uint8_t>(1u << HotZone), true);
}

// All five sides are offered, but those copied without a known style leave the present ones alone.
void TBorderForm::PasteAllBorders() { ApplyBorders(0, 0x1F, true); }

// The two masks of each preset together cover 0x1F, so a preset leaves no side undefined. Index 1
// removes 0x0F, the four outer sides, and sets 0x10, the line between.
void TBorderForm::Preset(int index) {
  if (index < 0 || index > 3) return;
  ApplyBorders(kPresetMasks[index][0], kPresetMasks[index][1], false);
}

void TBorderForm::EditSpacing() {
  int32_t spacings[4];
  for (int i = 0; i < 4; ++i) spacings[i] = Borders.Sides[i].Spacing;
  if (!ExecuteBorderSpaceForm(spacings)) return;
  for (int i = 0; i < 4; ++i) Borders.Sides[i].Spacing = spacings[i];
  // The dialog has four edits for five sides, so the line between paragraphs takes the top
  // spacing.
  Borders.Sides[bsBetween].Spacing = spacings[bsTop];
  DrawPreview();
}

void TBorderForm::DrawPreview() {
  // At least one pixel each way, so a collapsed control still gets a valid bitmap; the bitmap is
  // kept while the size stays the same.
  const int32_t w = std::max(1, PaintBox->Width()), h = std::max(1, PaintBox->Height());
  if (!Picture || Picture->Width() != w || Picture->Height() != h) Picture = std::make_unique<TBitmap>(w, h, pf32bit);
  TCanvas& canvas = Picture->Canvas();
  const TRect all{0, 0, w, h};
  canvas.FillRectColor(all, static_cast<TColor>(GetPaletteColor(3)));

  // The sample: a centred table of two rows of one cell, the "between" side on the rows' common
  // edge, both cells shaded.
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  std::vector<TRowFormat> rows(2);
  const TBorderSide* s = Borders.Sides;
  // Both rows name the "between" side on their common edge, the first as its bottom and the second
  // as its top, so the two cells agree on that line.
  for (int r = 0; r < 2; ++r) {
    TRowFormat& row = rows[r];
    row.Alignment = 1;
    row.PreferredWidth = 0;
    TTableCell cell;
    cell.RightEdge = kTableWidth;
    cell.Shading = Shading;
    cell.Borders[0] = CellEdge(s[bsLeft]);
    cell.Borders[1] = CellEdge(r == 0 ? s[bsTop] : s[bsBetween]);
    cell.Borders[2] = CellEdge(s[bsRight]);
    cell.Borders[3] = CellEdge(r == 0 ? s[bsBetween] : s[bsBottom]);
    (void)row.AddCell(cell);
  }
  // The vector is passed by address and must stay alive during the call.
  doc->DoOperation4(okInsertTable, 2, 1, reinterpret_cast<TOpArg>(&rows), 0);
  // Walks from the last paragraph to the first, so an insertion cannot shift the indexes still to
  // be visited.
  for (int32_t p = doc->ParCount() - 1; p >= 0; --p)
    if (doc->IsTablePar(p) && doc->EndsCell(p)) doc->InsertString(u"    \u00B6", TTextPos{p, 0}, 0);
  doc->SetFlag(dsOffScreen, true);
  doc->Form = CreateDocForm(doc.get());
  doc->SetFlag(dsHasWindow, true);
  doc->SetFlag(dsOffScreenPrepared, true);
  doc->ViewKind = 2;  // wrapped to the picture: the table centres in it
  doc->Form->SetExtent(w, h);
  doc->ScrollX = doc->ScrollY = 0;
  doc->FitMode = 0;
  doc->SetZoom(100);
  doc->ArrangePages();
  doc->Paginate(0, 0);
  doc->PaintFirstPageOnly = 1;
  // Gridlines would stand for the sides the sample leaves without a line.
  doc->PreviewMode = 1;

  // Where layout put the table; it is painted centred in the picture.
  TRect table{(w - TwipsToPixels(kTableWidth)) / 2, 0, (w + TwipsToPixels(kTableWidth)) / 2, h / 2};
  if (doc->Pages && doc->Pages->Count > 0)
    if (TTableBox* t = FindTableBox(doc->Pages->Get<TBox>(0))) {
      const TPoint origin = t->OffsetToAncestor(t->TablePixelRect.left, t->TablePixelRect.top, nullptr);
      table = TRect{origin.x - doc->ScrollX, origin.y - doc->ScrollY, origin.x - doc->ScrollX + t->TablePixelRect.Width(),
                    origin.y - doc->ScrollY + t->TablePixelRect.Height()};
    }
  // Layout gives the table its own vertical place; dy moves it to the middle, and the same shift
  // is applied to the rectangle below so that the zones match what is seen.
  const int32_t dy = (h - table.Height()) / 2 - table.top;
  TBitmap sheet(w, h, pf32bit);
  sheet.Canvas().FillRectColor(all, static_cast<TColor>(GetPaletteColor(3)));
  sheet.Canvas().BkMode = bkTransparent;
  doc->Paint(0, nullptr, &sheet.Canvas());
  const int32_t from = std::max(0, -dy), to = std::min(h, h - dy);
  if (from < to) canvas.CopyRect(TRect{0, from + dy, w, to + dy}, sheet.Canvas(), TRect{0, from, w, to});
  table.top += dy, table.bottom += dy;
  // With half 4, a left edge at x 50 gives a zone from 46 up to but not including 55, which is 9
  // pixels. The top, bottom and middle zones start and end where the side zones stop, so the
  // corners belong to left and right.
  const int32_t half = kZoneThickness / 2, mid = (table.top + table.bottom) / 2;
  Zones[bsLeft] = {table.left - half, table.top - half, table.left + half + 1, table.bottom + half + 1};
  Zones[bsRight] = {table.right - half, table.top - half, table.right + half + 1, table.bottom + half + 1};
  Zones[bsTop] = {table.left + half + 1, table.top - half, table.right - half, table.top + half + 1};
  Zones[bsBottom] = {table.left + half + 1, table.bottom - half, table.right - half, table.bottom + half + 1};
  Zones[bsBetween] = {table.left + half + 1, mid - half, table.right - half, mid + half + 1};
  doc.reset();

  // Runs after the zones are renewed, so the tint falls on the edge at its new place.
  if (HotZone < 5) {
    const uint32_t hi = static_cast<uint32_t>(GetPaletteColor(1)) & 0xFFFFFF;
    const TRect z = Zones[HotZone];
    for (int32_t y = std::max(0, z.top); y < std::min(h, z.bottom); ++y)
      for (int32_t x = std::max(0, z.left); x < std::min(w, z.right); ++x) {
        const uint32_t p = static_cast<uint32_t>(Picture->GetPixel(x, y)) & 0xFFFFFF;
        Picture->SetPixel(x, y, static_cast<TColor>(Tint(p, hi, 0) | Tint(p, hi, 8) | Tint(p, hi, 16)));
      }
  }
  // Drawn last, so the tint of a zone cannot cover the outline.
  FrameRectColor(canvas, all, static_cast<TColor>(0x808080));
  PaintBox->Invalidate();
}

void TBorderForm::PaintPreview(TCanvas& canvas) {
  // Painting just copies the finished picture; a paint request before the first DrawPreview has
  // nothing to show.
  if (!Picture) return;
  canvas.CopyRect(TRect{0, 0, Picture->Width(), Picture->Height()}, Picture->Canvas(),
                  TRect{0, 0, Picture->Width(), Picture->Height()});
}

// Answers true only when there is something to apply, and the built-in dialog leaves both
// arguments as they were otherwise. A hook replaces the whole dialog, its answer included.
bool ExecuteBorderForm(int32_t& bordersIndex, uint32_t& shading, bool mixed) {
  if (Hook()) return Hook()(bordersIndex, shading, mixed);
  InstallFormLoader();
  std::unique_ptr<TBorderForm> form = CreateForm<TBorderForm>();
  form->SetHelpId(226100);
  form->Prepare(bordersIndex, shading, mixed);
  if (form->ShowModal() != mrOk) return false;
  const uint32_t chosen = form->ShadingCmbBox->SelectedColor();
  // Here bordersIndex stays unchanged even on success, so the caller's paragraphs can keep their
  // differing borders while the shading is set.
  if (form->Borders.Sides[bsLeft].Style == kUndefStyle) {
    // Borders left undefined: only a shading is an answer.
    if (chosen == kMixedColor) return false;
    shading = chosen;
    return true;
  }
  bordersIndex = InternBorders(form->Borders);
  shading = chosen;
  return true;
}

// ---- TBorderSpaceForm

TBorderSpaceForm::TBorderSpaceForm() : TStdDlgForm(nullptr) {}

void TBorderSpaceForm::Loaded() {
  TStdDlgForm::Loaded();
  // The order has to match Sides[0] to Sides[3], because the spacings are passed by index.
  const char* names[4] = {"LEdt", "TEdt", "REdt", "BEdt"};
  for (int i = 0; i < 4; ++i) {
    Edits[i] = Find<TUpDownEdit>(names[i]);
    if (!Edits[i]) throw Exception("The border spacing dialog lacks an edit");
  }
  ActiveControl = Edits[0];
}

void TBorderSpaceForm::ConfirmOK(TObject* sender) {
  // The base class decides first; a result other than mrOk needs no check of the edits.
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  for (TUpDownEdit* e : Edits)
    if (!e->Validate()) {
      // Clearing the result keeps the dialog open. The loop stops at the first bad edit, which
      // Validate has focused and reported.
      ModalResult = mrNone;
      return;
    }
}

bool ExecuteBorderSpaceForm(int32_t spacings[4]) {
  InstallFormLoader();
  std::unique_ptr<TBorderSpaceForm> form = CreateForm<TBorderSpaceForm>();
  form->SetHelpId(226100);
  // One unit of spacing is 5 in the edits, so a spacing of 4 is loaded as 20.
  for (int i = 0; i < 4; ++i) form->Edits[i]->SetValue(spacings[i] * 5);
  if (form->ShowModal() != mrOk) return false;
  for (int i = 0; i < 4; ++i) {
    int32_t v = 0;
    // Rounds to the nearest unit: 22 gives 4.4 and becomes 4, 23 gives 4.6 and becomes 5. An edit
    // without a valid value leaves its spacing as it was.
    if (form->Edits[i]->GetValidValue(v)) spacings[i] = static_cast<int32_t>(std::lround(v / 5.0));
  }
  return true;
}
