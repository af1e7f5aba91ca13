/*
 * Lets the user pick a colour from a pop-up palette that stands in for a combo box's list.
 * Dropping the combo box rebuilds the buttons of TColorPal from ColorPalette and the selected
 * colour, places and shows TColorPalForm, and posts a message that closes the real list. A click
 * sets SelectedColor and fires OnChange, through which the combo box hides the pop-up, repaints
 * and tells its own listener. The selected colour is stored in TColorPal alone; the combo box
 * reads it from there. Colours carry a flag byte above their 24 bits, so they are compared whole
 * and masked for drawing.
 */
#include "controls/ColorPal.h"

#include <algorithm>

#include "controls/EditColPal.h"
#include "controls/PopupWindows.h"
#include "document/Managers.h"
#include "foundation/ColorModes.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/Bytes.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr TColor kShadow = 0x808080;
constexpr int32_t kMargin = 7;
// Posted by the combo box to itself: the list that dropped closes again.
constexpr uint32_t kCloseListMessage = WM_USER + 0x190;

// Colours are drawn without their flag byte.
TColor Rgb(uint32_t color) { return color & 0xFFFFFF; }

// Text over a colour stays readable: white over dark colours, the text colour elsewhere.
TColor ReadableTextColor(uint32_t background) {
  // Without a swatch the text stands on the plain background.
  if (background == kNoSwatchColor) return Theme::kText;
  const uint32_t c = Rgb(background);
  // Weighted brightness from 0 to 255, with red in the low byte. Pure red gives 299 * 255 / 1000 =
  // 76 and gets white text; pure green gives 149 and gets the normal text colour.
  const int luma = (299 * static_cast<int>(c & 0xFF) + 587 * static_cast<int>((c >> 8) & 0xFF) +
                    114 * static_cast<int>((c >> 16) & 0xFF)) / 1000;
  return luma < 128 ? 0xFFFFFF : Theme::kText;
}

// The caption with the hot key of the colour for the palettes of 704 and 705.
WideString WithHotKey(int32_t kind, uint32_t color, const WideString& caption) {
  // Calling an empty std::function would throw, so the hook is tested before it is used.
  if ((kind != 704 && kind != 705) || !ColorHotKeyCaption()) return caption;
  return ColorHotKeyCaption()(kind, color, caption);
}

}  // namespace

// Returns the hook by reference, so it is installed by assignment; the local static exists from
// the first call on.
std::function<WideString(int32_t command, uint32_t color, const WideString& caption)>& ColorHotKeyCaption() {
  static std::function<WideString(int32_t, uint32_t, const WideString&)> hook;
  return hook;
}

int32_t PaletteCellSize() { return ScaleByGuiFont(20); }

// ---- TColorPalButton

TColorPalButton::TColorPalButton(TComponent* owner, bool entry, uint32_t color, uint32_t displayColor)
    : TSpeedButton(owner), entry_(entry), display_(displayColor) {
  Tag = static_cast<intptr_t>(color);
  // The buttons of a palette form one group, where pressing one raises the others. AllowAllUp
  // permits none to be down, as when the selected colour is kMixedColor and no entry stands for
  // it.
  GroupIndex = 1;
  AllowAllUp = true;
  Color = Theme::kWindow;
}

void TColorPalButton::Paint(TCanvas& c) {
  const TRect r = ClientRect();
  c.FillRectColor(r, Down() ? Theme::kButtonPressed : Color);
  if (Down()) FrameRectColor(c, r, Theme::kAccent);
  if (entry_) {
    const TRect frame{2, 2, r.right - 2, r.bottom - 2};
    FrameRectColor(c, frame, kShadow);
    // The fill starts a pixel inside the frame. With kNoSwatchColor the button's own background
    // remains.
    if (display_ != kNoSwatchColor) c.FillRectColor({3, 3, r.right - 3, r.bottom - 3}, Rgb(display_));
    PrepareFont(c);
    const WideString text = StripAccelerator(Caption());
    DrawTextAt(c, (r.Width() - c.TextWidth(text)) / 2, (r.Height() - UiLineHeight(c)) / 2, text,
               ReadableTextColor(display_));
    return;
  }
  const uint32_t color = ButtonColor();
  if (color == kNoSwatchColor) return;
  // The square is 6 pixels smaller than the shorter side, but at least 4: a 20 by 20 cell gets a
  // square of 14, from 3 to 17.
  const int32_t s = std::max(4, std::min(r.Width(), r.Height()) - 6);
  const TRect sq{(r.Width() - s) / 2, (r.Height() - s) / 2, (r.Width() - s) / 2 + s, (r.Height() - s) / 2 + s};
  c.FillRectColor(sq, Rgb(color));
  FrameRectColor(c, sq, kShadow);
}

void TColorPalAddButton::Paint(TCanvas& c) {
  TSpeedButton::Paint(c);
  // A small triangle pointing up: the colour goes up into the grid.
  const TRect r = ClientRect();
  // Row i is 2 * i + 1 pixels wide around the centre. A button 20 high gets h = 5 and top = 7, so
  // the rows widen from 1 to 9 pixels downwards.
  const int32_t h = std::max(3, r.Height() / 4), cx = r.Width() / 2, top = (r.Height() - h) / 2;
  for (int32_t i = 0; i < h; ++i) c.FillRectColor({cx - i, top + i, cx + i + 1, top + i + 1}, Theme::kText);
}

// ---- TColorPal

TColorPal::TColorPal(TComponent* owner) : TControl(owner) {
  Color = Theme::kWindow;
  Entries[0].Shown = true;
  Entries[0].Caption = MsgW(856);
}

// Deletes the buttons and creates them again, so pointers taken from EntryButtons(),
// SwatchButtons() or the other accessors are invalid afterwards.
void TColorPal::Rebuild() {
  // The first palette colour is "automatic" and gets no swatch in the grid. The min keeps the
  // start within an empty palette.
  std::vector<uint32_t> colors(ColorPalette.begin() + std::min<size_t>(1, ColorPalette.size()), ColorPalette.end());
  bool entryColor = false;
  for (const TColorPalEntry& e : Entries) entryColor = entryColor || (e.Shown && e.Color == SelectedColor);
  // The custom row appears when the selected colour is a definite one that neither a shown entry
  // nor the grid offers.
  customRow_ = SelectedColor != kMixedColor && !entryColor &&
               std::find(colors.begin(), colors.end(), SelectedColor) == colors.end();
  const int32_t cell = PaletteCellSize();
  // Rounds up to full rows of eight: 40 colours take 5 rows, 41 take 6.
  const int32_t rows = static_cast<int32_t>((colors.size() + 7) / 8);
  const int32_t custom = customRow_ ? 1 : 0;
  int32_t shown = 0;
  for (const TColorPalEntry& e : Entries) shown += e.Shown ? 1 : 0;
  const int32_t width = 8 * cell + 2 * kMargin;
  // Must add up to the steps of y below. With a cell of 20, five rows, one entry and no custom row
  // it is 100 + 24 + 20 + 18 = 162: 6 above, 6 before the bottom buttons and 6 after them.
  const int32_t height = (rows + custom) * cell + shown * (cell + 4) + (2 * cell / 3) * custom + cell + 18;
  // Appended after rows was computed, so it does not count as part of the grid, and last, so that
  // swatches_.back() is its button.
  if (customRow_) colors.push_back(SelectedColor);

  // The old buttons go first; the pop-up's owner keeps only the new ones.
  for (TColorPalButton* b : entryButtons_) delete b;
  for (TColorPalButton* b : swatches_) delete b;
  entryButtons_.clear();
  swatches_.clear();
  delete customLabel_;
  delete addButton_;
  delete moreButton_;
  delete customizeButton_;
  // The custom row may not be built again, so its pointers must not keep the deleted controls.
  customLabel_ = nullptr;
  addButton_ = moreButton_ = customizeButton_ = nullptr;

  SetBounds(Left(), Top(), width, height);
  int32_t y = 6;
  for (const TColorPalEntry& e : Entries) {
    if (!e.Shown) continue;
    auto* b = new TColorPalButton(this, true, e.Color, e.DisplayColor);
    b->SetParent(this);
    // Only the first entry takes a hot key in its caption.
    b->SetCaption(&e == &Entries[0] ? WithHotKey(PaletteKind, e.Color, e.Caption) : e.Caption);
    b->SetBounds(kMargin, y, 8 * cell, cell + 4);
    const uint32_t color = e.Color;
    b->OnClick = [this, color](TObject*) { ChooseColor(color); };
    entryButtons_.push_back(b);
    y += cell + 4;
  }
  const size_t gridCount = colors.size() - (customRow_ ? 1 : 0);
  for (size_t i = 0; i < colors.size(); ++i) {
    auto* b = new TColorPalButton(this, false, colors[i], colors[i]);
    b->SetParent(this);
    b->Hint = WithHotKey(PaletteKind, colors[i], GetColorName(static_cast<int32_t>(colors[i])));
    // Colour 10 goes to column 2 of row 1. The custom colour gets its place in its own row further
    // down.
    if (i < gridCount) b->SetBounds(kMargin + static_cast<int32_t>(i % 8) * cell, y + static_cast<int32_t>(i / 8) * cell, cell, cell);
    const uint32_t color = colors[i];
    b->OnClick = [this, color](TObject*) { ChooseColor(color); };
    swatches_.push_back(b);
  }
  y += rows * cell;
  if (customRow_) {
    lineTop_ = y + cell / 3;
    y += 2 * cell / 3;
    customLabel_ = new TLabel(this);
    customLabel_->SetParent(this);
    customLabel_->SetCaption(MsgW(858));
    customLabel_->SetBounds(kMargin, y + (cell - UiLineHeight(MeasureCanvas())) / 2, 6 * cell, cell);
    swatches_.back()->SetBounds(kMargin + 6 * cell, y, cell, cell);
    addButton_ = new TColorPalAddButton(this);
    addButton_->SetParent(this);
    addButton_->Hint = MsgW(859);
    addButton_->SetBounds(kMargin + 7 * cell, y, cell, cell);
    addButton_->OnClick = [this](TObject*) { AddCustomColor(); };
    y += cell;
  }
  y += 6;
  moreButton_ = new TSpeedButton(this);
  moreButton_->SetParent(this);
  moreButton_->Flat = false;
  moreButton_->SetCaption(MsgW(860));
  // The two buttons share the whole width (their captions need more than the grid's half).
  const int32_t half = (width - 6 - 2) / 2;
  // Leaves 3 pixels at either side and 2 between the buttons: a width of 174 gives two halves of
  // 83, at 3 and at 88.
  moreButton_->SetBounds(3, y, half, cell);
  moreButton_->OnClick = [this](TObject*) { MoreColors(); };
  customizeButton_ = new TSpeedButton(this);
  customizeButton_->SetParent(this);
  customizeButton_->Flat = false;
  customizeButton_->SetCaption(MsgW(861));
  customizeButton_->SetBounds(width - 3 - half, y, half, cell);
  customizeButton_->OnClick = [this](TObject*) { Customize(); };
  UpdateSelection();
  Invalidate();
  // The pop-up form takes its own size from this event, so it must come after SetBounds.
  if (OnLayoutChanged) OnLayoutChanged(this);
}

void TColorPal::UpdateSelection() {
  for (TColorPalButton* b : entryButtons_) b->SetDown(b->ButtonColor() == SelectedColor);
  for (TColorPalButton* b : swatches_) b->SetDown(b->ButtonColor() == SelectedColor);
  // Two buttons of one colour (an entry and a swatch) are both down: SetDown of one raised the
  // other through the group, so the entries are set again.
  for (TColorPalButton* b : entryButtons_)
    if (b->ButtonColor() == SelectedColor) b->SetDown(true);
}

void TColorPal::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  if (customRow_) DrawLine(c, kMargin, lineTop_, Width() - kMargin - 1, lineTop_, kShadow);
}

// Does not rebuild, so a custom row stays until the next Rebuild. SelectedColor is set before
// OnChange because listeners read it from the palette.
void TColorPal::ChooseColor(uint32_t color) {
  SelectedColor = color;
  UpdateSelection();
  if (OnChange) OnChange(this);
}

// Once the colour is in ColorPalette, Rebuild finds it in the grid and the custom row goes away.
void TColorPal::AddCustomColor() {
  if (!customRow_) return;
  ColorPalette.push_back(SelectedColor);
  Rebuild();
  if (OnPaletteEdited) OnPaletteEdited(this);
}

void TColorPal::MoreColors() {
  TColorDialogRequest request;
  // The global MoreColors holds the colour last confirmed in the dialog; the member function of
  // the same name hides it, hence the scope operator.
  request.Color = static_cast<uint32_t>(::MoreColors) & 0xFFFFFF;
  // The sixteen custom colours are stored as little-endian 32-bit values, four bytes apart.
  for (size_t i = 0; i < 16; ++i) request.CustomColors[i] = GetLE32(CustomColors + 4 * i);
  const bool ok = ExecuteColorDialog(request);
  if (ok) {
    ::MoreColors = static_cast<int32_t>(request.Color);
    for (size_t i = 0; i < 16; ++i) PutLE32(CustomColors + 4 * i, request.CustomColors[i]);
  }
  // The pop-up closes on Cancel too; only OK goes on to change the selection.
  if (OnCloseRequest) OnCloseRequest(this);
  if (!ok) return;
  // Set before Rebuild, which decides from it whether the custom row is needed.
  SelectedColor = request.Color;
  Rebuild();
  if (OnChange) OnChange(this);
  if (OwnerCombo) OwnerCombo->Invalidate();
}

void TColorPal::Customize() {
  const bool changed = ExecuteEditColorPalette();
  // A chosen colour that the edit removed from the palette now moves to the custom row.
  Rebuild();
  if (OnCloseRequest) OnCloseRequest(this);
  if (changed && OnPaletteEdited) OnPaletteEdited(this);
}

// ---- TColorPalForm

TColorPalForm::TColorPalForm(TComponent* owner) : TForm(owner, wkPopup) {
  CenterOnScreen = false;
  Color = Theme::kWindow;
  pal_ = new TColorPal(this);
  pal_->SetParent(this);
  // The size here is provisional. Rebuild sets the real one, and the form follows with one pixel
  // more on each side for its frame.
  pal_->SetBounds(1, 1, 10, 10);
  pal_->OnLayoutChanged = [this](TObject*) { SetBounds(Left(), Top(), pal_->Width() + 2, pal_->Height() + 2); };
  SetHandler(CM_POPUPDISMISS, [this](TMessage&) { Hide(); });
}

// The left and top limits are applied last, so they win when the pop-up is larger than the work
// area. Under a field from 500 to 520, a pop-up 162 high would end at 682; with a work area ending
// at 600 it goes to 500 - 162 = 338.
void TColorPalForm::PlaceAt(int x, int y, const TRect* exclude) {
  TRect work = Application().Host() ? Application().Host()->WorkArea() : PrimaryScreenRect();
  if (x + Width() > work.right) x = work.right - Width();
  if (x < work.left) x = work.left;
  if (y + Height() > work.bottom) y = (exclude ? exclude->top : work.bottom) - Height();
  if (y < work.top) y = work.top;
  SetBounds(x, y, Width(), Height());
}

void TColorPalForm::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  FrameRectColor(c, ClientRect(), kShadow);
}

// ---- TColorPalComboBox

TColorPalComboBox::TColorPalComboBox(TComponent* owner) : TComboBox(owner) {
  SetStyle(csOwnerDrawFixed);
  form_ = new TColorPalForm(this);
  form_->OwnerCombo = this;
  Palette()->OwnerCombo = this;
  // The combo box takes the palette's OnChange for itself, so users of the combo box listen to its
  // own OnChange, which fires with the pop-up already hidden.
  Palette()->OnChange = [this](TObject*) {
    form_->Hide();
    Invalidate();
    if (OnChange) OnChange(this);
  };
  // A close request follows a dialog opened from the palette, so the focus is put back on the
  // combo box.
  Palette()->OnCloseRequest = [this](TObject*) {
    form_->Hide();
    if (CanFocus()) SetFocus();
  };
  OnDrawItem = [this](TObject*, TCanvas& c, int, const TRect& r, bool) { DrawFace(c, r); };
  SetHandler(kCloseListMessage, [this](TMessage&) { SetDroppedDown(false); });
}

// Neither fires OnChange nor touches the buttons; these catch up when the next drop rebuilds them.
void TColorPalComboBox::SetSelectedColor(uint32_t color) {
  Palette()->SelectedColor = color;
  Invalidate();
}

void TColorPalComboBox::DrawFace(TCanvas& c, const TRect& rect) {
  c.FillRectColor(rect, Theme::kFieldBack);
  const TColorPal& pal = *Palette();
  const uint32_t color = pal.SelectedColor;
  const TColorPalEntry* entry = nullptr;
  for (const TColorPalEntry& e : pal.Entries)
    if (!entry && e.Shown && e.Color == color) entry = &e;
  // A mixed selection leaves the face blank, without a focus rectangle, unless the first entry
  // stands for it.
  if (color == kMixedColor && !(pal.Entries[0].Shown && pal.Entries[0].Color == kMixedColor)) return;
  const TRect r{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (entry) {
    if (entry->DisplayColor != kNoSwatchColor) {
      c.FillRectColor(r, Rgb(entry->DisplayColor));
      FrameRectColor(c, r, kShadow);
    }
    PrepareFont(c);
    DrawTextAt(c, r.left + 7, r.top + (r.Height() - UiLineHeight(c)) / 2, StripAccelerator(entry->Caption),
               ReadableTextColor(entry->DisplayColor));
  } else if (color != kNoSwatchColor) {
    const TRect sq{r.left, r.top, r.left + r.Height(), r.bottom};
    c.FillRectColor(sq, Rgb(color));
    FrameRectColor(c, sq, kShadow);
  }
  // The open pop-up counts as focus, so the face looks active while the palette is shown.
  if (Focused() || form_->Visible()) c.InvertFocusRect(rect);
}

void TColorPalComboBox::DoDropDown() {
  TComboBox::DoDropDown();
  // The screen origin in client coordinates is the negated position of the combo box: at (100,
  // 200) it reads (-100, -200).
  const TPoint o = ScreenToClient({0, 0});
  // Rebuild sets the pop-up's size, which PlaceAt needs to keep it inside the work area.
  Palette()->Rebuild();
  const TRect self{-o.x, -o.y, -o.x + Width(), -o.y + Height()};
  form_->PlaceAt(self.left, self.bottom, &self);
  // The former value is put back rather than false, so an outer caller that had set it keeps its
  // setting.
  const bool keep = KeepCaptionsActive();
  KeepCaptionsActive() = true;
  form_->Show();
  KeepCaptionsActive() = keep;
  // The palette stands in for the list, which closes as soon as it opened.
  Post(kCloseListMessage);
}
