/*
 * Runs a modal dialog that edits a working copy of the colour palette and writes it back only on
 * OK. The copy lives in Colors, and the list box holds the matching names, so an edit has to
 * change both at the same index. The form's buttons reach the edit methods through handlers
 * registered by name in the constructor, and Loaded then finds the list and hooks up its drawing.
 * Most edits end in Select, which moves the selection, repaints and sets the button states. The
 * automatic colour is kept out of the list and put back in front on OK.
 */
#include "controls/EditColPal.h"

#include <algorithm>

#include "document/Managers.h"
#include "foundation/ColorModes.h"
#include "foundation/FormLoading.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kItemHeight = 18;

// The up and down buttons draw their arrows as shapes: no symbol font is at hand.
class TColorArrowButton : public TButton {
 public:
  explicit TColorArrowButton(TComponent* owner) : TButton(owner) {}
  const char* ClassName() const override { return "TColorArrowButton"; }
  bool Up = true;
  void Paint(TCanvas& c) override {
    TButton::Paint(c);
    const TColor color = Enabled() ? Theme::kText : Theme::kDisabledText;
    // A button 20 high gives h = 5 and top = 7: the rows are 1, 3, 5, 7 and 9 pixels wide, with
    // the tip at row 7 for up and at row 11 for down.
    const int h = std::max(3, Height() / 4), cx = Width() / 2, top = (Height() - h) / 2;
    for (int i = 0; i < h; ++i) {
      const int row = Up ? top + i : top + h - 1 - i;
      c.FillRectColor({cx - i, row, cx + i + 1, row + 1}, color);
    }
  }
};

void RegisterArrowButton() {
  // The static initialiser runs once per process, so opening the editor again does not register
  // the class twice.
  static const bool done = [] {
    RegisterComponentClass("TColorArrowButton", [](TComponent* o) -> TComponent* { return new TColorArrowButton(o); });
    return true;
  }();
  (void)done;
}

// The colour dialog over the dialog's custom colours; false when cancelled.
bool PickColor(uint32_t& color) {
  TColorDialogRequest request;
  // Only the low three bytes go to the dialog. On cancel neither the caller's colour nor
  // CustomColors has been touched.
  request.Color = color & 0xFFFFFF;
  for (size_t i = 0; i < 16; ++i) request.CustomColors[i] = GetLE32(CustomColors + 4 * i);
  if (!ExecuteColorDialog(request)) return false;
  for (size_t i = 0; i < 16; ++i) PutLE32(CustomColors + 4 * i, request.CustomColors[i]);
  color = request.Color;
  return true;
}

}  // namespace

TEditColPalForm::TEditColPalForm() : TStdDlgForm(nullptr) {
  RegisterArrowButton();
  RegisterMethod("BClick", [this](TObject*) { NewColor(); });
  RegisterMethod("EditBtnClick", [this](TObject*) { ChangeColor(); });
  RegisterMethod("DelBtnClick", [this](TObject*) { DeleteColor(); });
  RegisterMethod("UpBtnClick", [this](TObject*) { MoveColor(-1); });
  RegisterMethod("DownBtnClick", [this](TObject*) { MoveColor(1); });
  RegisterMethod("RestoreBtnClick", [this](TObject*) { RestoreDefault(); });
}

void TEditColPalForm::Loaded() {
  TStdDlgForm::Loaded();
  list_ = Find<TListBox>("LstBx");
  if (!list_) return;
  // Up is true by default, so only the down button has to be switched.
  if (auto* down = Find<TColorArrowButton>("DownBtn")) down->Up = false;
  list_->SetItemHeight(kItemHeight);
  list_->OwnerDraw = true;
  list_->OnDrawItem = [this](TListBox& l, TCanvas& c, int index, const TRect& r, uint8_t state) {
    const bool selected = (state & odSelected) != 0;
    c.FillRectColor(r, selected ? Theme::kSelection : Theme::kFieldBack);
    // Only Colors is checked here, yet Items is indexed below: the two must have the same length.
    if (index < 0 || index >= static_cast<int>(Colors.size())) return;
    const uint32_t color = Colors[static_cast<size_t>(index)];
    // In a row 18 high the square is 16 pixels a side with a pixel free above and below, and the
    // name starts at left + 24.
    const int s = r.Height() - 2;
    const TRect sq{r.left + 1, r.top + 1, r.left + 1 + s, r.top + 1 + s};
    c.FillRectColor(sq, color == kAutomaticColor ? 0 : color & 0xFFFFFF);
    FrameRectColor(c, sq, 0);
    SetUiFont(c, l.FontPixels, false);
    DrawTextAt(c, sq.right + 7, r.top + (r.Height() - UiLineHeight(c)) / 2, l.Items[static_cast<size_t>(index)],
               selected ? Theme::kSelectionText : Theme::kText);
  };
  list_->OnClick = [this](TObject*) { UpdateButtons(); };
}

// Needs the list found by Loaded. An empty palette leaves index -1, no selection.
void TEditColPalForm::SetColors(const std::vector<uint32_t>& colors) {
  Colors = colors;
  list_->Items.clear();
  for (uint32_t c : Colors) list_->Items.push_back(GetColorName(static_cast<int32_t>(c)));
  Select(Colors.empty() ? -1 : 0);
}

void TEditColPalForm::Select(int index) {
  list_->SetItemIndex(index);
  list_->Invalidate();
  UpdateButtons();
}

// With three colours, row 0 can only move down and row 2 only up; index -1 turns both arrows off.
void TEditColPalForm::UpdateButtons() {
  const int i = list_->ItemIndex();
  const int n = static_cast<int>(Colors.size());
  auto enable = [this](const char* name, bool on) {
    if (auto* b = Find<TButton>(name)) b->SetEnabled(on);
  };
  enable("EditBtn", n > 0);
  enable("DelBtn", n > 0);
  enable("UpBtn", i > 0);
  enable("DownBtn", i >= 0 && i < n - 1);
}

void TEditColPalForm::NewColor() {
  uint32_t color = 0;
  if (!PickColor(color)) return;
  const auto it = std::find(Colors.begin(), Colors.end(), color);
  // A colour already in the list is not added again: its row is selected instead.
  if (it != Colors.end()) return Select(static_cast<int>(it - Colors.begin()));
  Colors.push_back(color);
  list_->Items.push_back(GetColorName(static_cast<int32_t>(color)));
  Select(static_cast<int>(Colors.size()) - 1);
}

void TEditColPalForm::ChangeColor() {
  const int i = list_->ItemIndex();
  if (i < 0 || i >= static_cast<int>(Colors.size())) return;
  uint32_t color = Colors[static_cast<size_t>(i)];
  if (!PickColor(color)) return;
  Colors[static_cast<size_t>(i)] = color;
  list_->Items[static_cast<size_t>(i)] = GetColorName(static_cast<int32_t>(color));
  // The row keeps its place and the count stays the same, so the button states need no update.
  list_->Invalidate();
}

void TEditColPalForm::DeleteColor() {
  const int i = list_->ItemIndex();
  if (i < 0 || i >= static_cast<int>(Colors.size())) return;
  Colors.erase(Colors.begin() + i);
  list_->Items.erase(list_->Items.begin() + i);
  // The selection stays at the same index, or moves to the new last row: deleting row 2 of three
  // selects 1, and deleting the only row gives -1.
  Select(std::min(i, static_cast<int>(Colors.size()) - 1));
}

void TEditColPalForm::MoveColor(int delta) {
  const int i = list_->ItemIndex(), j = i + delta;
  // i is checked apart from j, since with no selection a move down would give a valid j of 0.
  if (i < 0 || j < 0 || j >= static_cast<int>(Colors.size())) return;
  std::swap(Colors[static_cast<size_t>(i)], Colors[static_cast<size_t>(j)]);
  std::swap(list_->Items[static_cast<size_t>(i)], list_->Items[static_cast<size_t>(j)]);
  Select(j);
}

void TEditColPalForm::RestoreDefault() { SetColors(BuiltInPalette()); }

bool ExecuteEditColorPalette() {
  InstallFormLoader();
  std::unique_ptr<TEditColPalForm> f = CreateForm<TEditColPalForm>();
  if (!f->List()) throw Exception("The palette editor has no list");
  // The first entry is skipped as the automatic one; std::min keeps the start iterator within an
  // empty palette.
  f->SetColors(std::vector<uint32_t>(ColorPalette.begin() + std::min<size_t>(1, ColorPalette.size()), ColorPalette.end()));
  f->ActiveControl = f->List();
  // Cancelling leaves ColorPalette alone, but custom colours accepted in the colour dialog have
  // already been stored.
  if (f->ShowModal() != mrOk) return false;
  ColorPalette.assign(1, kAutomaticColor);
  ColorPalette.insert(ColorPalette.end(), f->Colors.begin(), f->Colors.end());
  return true;
}
