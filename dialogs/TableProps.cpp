/*
 * Edits the rows, columns, cells, borders and shading of a table on the request's copies of the
 * row formats. A control event reaches ControlChange, which parks a typed width in pending_ and
 * lets ReadControl write the other settings into the copies; UpdateControls then finds the targets
 * again from the document's selection and refills the pages and the preview. The flags ready_ and
 * filling_ keep that refill from being taken for input. A parked width must be committed before
 * other actions read or change the copies, so they begin with CommitPendingWidth. The last page,
 * the scopes and the copied borders live in statics that outlast the form.
 */
#include "dialogs/TableProps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "controls/ValEdit.h"
#include "dialogs/BorderPreview.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/FormatPieces.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kHelpId = 37630;
// 22 inches in twips (31680 / 1440): the upper bound of the length edits and, negated, the lower
// bound of the left indent.
constexpr int32_t kMaxLength = 31680;
// An eighth of an inch in twips: the least width that can be typed as a length, and the width a
// percentage change leaves to the cells it takes room from.
constexpr int32_t kMinCell = 180;
constexpr int32_t kEdgeSlack = 4;
constexpr int32_t kNoStyle = 255;
// Has a bit above the 24 colour bits, so it equals no real colour. In a cell's shading it means
// that the row's shading shows.
constexpr uint32_t kNoColor = 0xFF000000u;
// Marks a value not yet met while the cells are compared, and as the style of a copied side it
// marks one that was mixed and must not be pasted.
constexpr int32_t kUndef = static_cast<int32_t>(0x80000000u);
// A press held this long picks a side's border up instead of toggling it.
constexpr uint64_t kPickUpMs = 1001;
constexpr int kZoneBefore = 5, kZoneAfter = 4;
// Palettes shorter than this show as a grid on the shading page.
constexpr size_t kGridPaletteLimit = 50;
// Remove all, inside, outside, all: the clear and set masks.
constexpr uint8_t kPresetMasks[4][2] = {{63, 0}, {15, 48}, {48, 15}, {0, 63}};
// The scope items' data.
constexpr intptr_t kScopeCells = 0, kScopeTable = 1;

std::function<bool(TFormatRowsArgs&)>& Hook() {
  static std::function<bool(TFormatRowsArgs&)> hook;
  return hook;
}

// The scopes chosen last (-1: none yet).
int32_t& LastBorderScope() {
  static int32_t scope = -1;
  return scope;
}
int32_t& LastShadingScope() {
  static int32_t scope = -1;
  return scope;
}

// A cell stores its right edge only; its left edge is that of the cell before it, or the row's for
// the first cell.
int32_t LeftOf(const TRowFormat& row, int32_t cell) { return cell == 0 ? row.LeftEdge : row.Cells[cell - 1].RightEdge; }
int32_t WidthOf(const TRowFormat& row, int32_t cell) { return row.Cells[cell].RightEdge - LeftOf(row, cell); }
// Edges up to 3 twips apart count as the same: 1440 matches 1443 but not 1444. Rows whose edges
// differ by rounding still form one column.
bool Near(int32_t a, int32_t b) { return std::abs(a - b) < kEdgeSlack; }

// The bounds are inclusive and in the edit's current units, so the edit's range has to match the
// mode it shows. On false, value is not to be used.
bool ValidIn(const TValEdit* edit, int32_t& value) {
  return !edit->Text().empty() && edit->GetValidValue(value) && value >= edit->Min && value <= edit->Max;
}

void SetLengthRange(TValEdit& edit, int32_t min, int32_t max) {
  // The range and the values that go with it carry two decimals. A negative bound is converted by
  // its magnitude and negated afterwards.
  edit.SetSepDigits(2);
  edit.SetUnitTail();
  edit.Min = min < 0 ? -TwipsToUnits100(-min) : TwipsToUnits100(min);
  edit.Max = TwipsToUnits100(max);
}

void SetPercentRange(TValEdit& edit, int32_t min, int32_t max) {
  // Percentages are held in tenths, so 500 stands for 50.0 %.
  edit.SetSepDigits(1);
  edit.SetTailString(u"%");
  edit.Min = min;
  edit.Max = max;
}

WideString UnitName() {
  static constexpr int kNames[] = {SCentimeters, SInches, SPoints, SPicas, SMillimeters};
  // The clamp keeps a setting outside 0 to 4 from reading past the names, whose order has to
  // follow the values of Measurements.
  const int32_t unit = std::clamp<int32_t>(GeneralOptions.Measurements, 0, 4);
  return MsgW(kNames[unit]);
}

}  // namespace

int32_t& TablePropsLastPage() {
  static int32_t page = 0;
  return page;
}

// Slot 0 holds the border after a single side was copied; after all sides were copied each slot
// holds its own side. CopiedTableBordersState tells which, so the two are changed together. Being
// static, they let borders be copied from one table to another.
TBorderSide* CopiedTableBorders() {
  static TBorderSide sides[6]{};
  return sides;
}

uint8_t& CopiedTableBordersState() {
  static uint8_t state = cbNothing;
  return state;
}

void SetTablePropsFormHook(std::function<bool(TFormatRowsArgs&)> hook) { Hook() = std::move(hook); }

TTablePropsForm::TTablePropsForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("DefBtnClick", [this](TObject*) { DefBtnClick(); });
  RegisterMethod("PrevRowBtnClick", [this](TObject*) { MoveRows(-1); });
  RegisterMethod("NextRowBtnClick", [this](TObject*) { MoveRows(1); });
  RegisterMethod("PrevColBtnClick", [this](TObject*) { MoveColumns(-1); });
  RegisterMethod("NextColBtnClick", [this](TObject*) { MoveColumns(1); });
  RegisterMethod("BorderPaintBoxPaint", [this](TObject*) {
    // The preview is drawn in memory by DrawPreview and only copied here; there is none before the
    // first UpdateControls.
    if (!BorderPaintBox || !BorderPaintBox->Canvas() || !Preview) return;
    BorderPaintBox->Canvas()->CopyRect(TRect{0, 0, Preview->Width(), Preview->Height()}, Preview->Canvas(),
                                       TRect{0, 0, Preview->Width(), Preview->Height()});
  });
}

TTablePropsForm::~TTablePropsForm() = default;

void TTablePropsForm::Loaded() {
  TStdDlgForm::Loaded();
  // The control's class is taken from the type of the field, and a missing control stops the
  // loading, so the rest of the form uses these fields unchecked.
  auto need = [this](auto*& field, const char* name) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
    field = Find<T>(name);
    if (!field) throw Exception(std::string("The table properties dialog lacks ") + name);
  };
  // The controls in fours and threes: left, top, right, bottom; left, centre, right (top, centre,
  // bottom for the cells).
  const char* defMargins[4] = {"DefLMarginEdt", "DefTMarginEdt", "DefRMarginEdt", "DefBMarginEdt"};
  const char* cellMargins[4] = {"CellLMarginEdt", "CellTMarginEdt", "CellRMarginEdt", "CellBMarginEdt"};
  const char* tableAligns[3] = {"TableLAlignRadBtn", "TableCAlignRadBtn", "TableRAlignRadBtn"};
  const char* cellAligns[3] = {"CellTAlignRadBtn", "CellCAlignRadBtn", "CellBAlignRadBtn"};
  for (int i = 0; i < 4; ++i) need(DefMarginEdt[i], defMargins[i]), need(CellMarginEdt[i], cellMargins[i]);
  // The positions in these arrays are also the stored values: the index of a checked button is
  // written to Alignment or VertAlign as it stands.
  for (int i = 0; i < 3; ++i) need(TableAlignRadBtn[i], tableAligns[i]), need(CellAlignRadBtn[i], cellAligns[i]);
  need(PageCtrl, "PageCtrl");
  need(TableWidthCmbBx, "TableWidthCmbBx");
  need(TableWidthEdt, "TableWidthEdt");
  need(LeftIndentEdt, "LeftIndentEdt");
  need(PrevRowBtn, "PrevRowBtn");
  need(NextRowBtn, "NextRowBtn");
  need(RowLbl, "RowLbl");
  need(RowHeightChkBx, "RowHeightChkBx");
  need(RowHeightCmbBx, "RowHeightCmbBx");
  need(RowHeightEdt, "RowHeightEdt");
  need(CantSplitChkBx, "CantSplitChkBx");
  need(HeaderRowChkBx, "HeaderRowChkBx");
  need(PrevColBtn, "PrevColBtn");
  need(NextColBtn, "NextColBtn");
  need(ColLbl, "ColLbl");
  need(ColWidthEdt, "ColWidthEdt");
  need(ColWidthCmbBx, "ColWidthCmbBx");
  need(CellWidthEdt, "CellWidthEdt");
  need(CellWidthCmbBx, "CellWidthCmbBx");
  need(SameAsTableChkBx, "SameAsTableChkBx");
  need(BorderCmbBx, "BorderCmbBx");
  need(BorderWidthCmbBx, "BorderWidthCmbBx");
  need(BorderColorCmbBx, "BorderColorCmbBx");
  need(BorderPaintBox, "BorderPaintBox");
  need(ShadingCmbBx, "ShadingCmbBx");
  need(ShadingColorCmbBx, "ShadingColorCmbBx");
  need(DefBtn, "DefBtn");
  // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from anywhere in the dialog.
  KeyPreview = true;
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
    if (key != VK_TAB || !(shift & ssCtrl)) return;
    PageCtrl->SelectNextPage(!(shift & ssShift));
    // Clearing the key marks it as used, so that the Tab doesn't move the focus as well.
    key = 0;
  };
  for (TValEdit* e : {TableWidthEdt, LeftIndentEdt, RowHeightEdt, ColWidthEdt, CellWidthEdt})
    e->OnChange = [this](TObject* s) { ControlChange(s); };
  for (TValEdit* e : DefMarginEdt) e->OnChange = [this](TObject* s) { ControlChange(s); };
  for (TValEdit* e : CellMarginEdt) e->OnChange = [this](TObject* s) { ControlChange(s); };
}

// ---- Target sets

void TTablePropsForm::FindTargets() {
  // Works out the targets from the present selection: rows, cells and columns, as indices into the
  // request's rows and this form's column list. UpdateControls calls it on each refill, because
  // changed widths give new columns and the row and column buttons move the selection. The indices
  // serve Rows and Records() alike, so the two must stay parallel.
  TDoc& d = *doc_;
  const std::vector<TTableRow*>& rows = request_->Rows;
  auto indexOf = [&](const TTableRow* row) {
    const auto it = std::find(rows.begin(), rows.end(), row);
    return it == rows.end() ? -1 : static_cast<int32_t>(it - rows.begin());
  };
  curRows_.clear();
  for (TTableRow* row : d.GetSelectedRows())
    if (const int32_t i = indexOf(row); i >= 0) curRows_.push_back(i);
  // With no selected row in the request, the caret's row is the target, or row 0 if that isn't in
  // the request either. Later code relies on curRows_ being non-empty.
  if (curRows_.empty()) curRows_.push_back(std::max(0, indexOf(d.GetTableRow(d.GetRowEndPar(d.Caret.Pos.Par)))));
  // Sorted and without duplicates, so front and back are the first and last target rows for the
  // labels and the row buttons.
  std::sort(curRows_.begin(), curRows_.end());
  curRows_.erase(std::unique(curRows_.begin(), curRows_.end()), curRows_.end());

  selectedCells_.clear();
  for (int32_t start : d.GetSelectedCellStarts()) {
    const int32_t r = indexOf(d.GetTableRow(d.GetRowEndPar(start)));
    const int32_t c = d.GetCellIndex(start);
    if (r >= 0 && c >= 0 && c < Records()[static_cast<size_t>(r)].CellCount) selectedCells_.push_back({r, c});
  }
  // A caret on a row's end mark is in no cell; it stands for the whole table.
  const bool caretOnRowEnd = !d.HasSelection() && d.IsRowEndPar(d.Caret.Pos.Par);
  allCells_ = caretOnRowEnd || selectedCells_.empty();
  wholeTableSelected_ = caretOnRowEnd || d.GetTableSelectionKind() == 3 || (d.HasSelection() && d.SelectionIsOnlyRowMarks());
  if (allCells_) selectedCells_ = AllCells(Records());

  // A column is a distinct pair of left and right edges, not a cell index. Rows with edges
  // 0-2000-4000 and 0-4000 give three columns: 0-2000, 0-4000 and 2000-4000.
  columns_.clear();
  for (const TRowFormat& row : Records())
    for (int32_t c = 0; c < row.CellCount; ++c) {
      const std::pair<int32_t, int32_t> span{LeftOf(row, c), row.Cells[c].RightEdge};
      if (std::none_of(columns_.begin(), columns_.end(),
                       [&](const auto& s) { return Near(s.first, span.first) && Near(s.second, span.second); }))
        columns_.push_back(span);
    }
  std::sort(columns_.begin(), columns_.end());
  curCols_.clear();
  for (const TCellRef& c : selectedCells_) {
    const TRowFormat& row = Records()[static_cast<size_t>(c.Row)];
    for (size_t i = 0; i < columns_.size(); ++i)
      if (Near(columns_[i].first, LeftOf(row, c.Cell)) && Near(columns_[i].second, row.Cells[c.Cell].RightEdge) &&
          std::find(curCols_.begin(), curCols_.end(), static_cast<int32_t>(i)) == curCols_.end())
        curCols_.push_back(static_cast<int32_t>(i));
  }
  std::sort(curCols_.begin(), curCols_.end());
}

// The part of a merged cell that continues it in lower rows is left out, so alignment, margins and
// cell widths are read from and written to the other cells only.
std::vector<TCellRef> TTablePropsForm::CellPageTargets() const {
  std::vector<TCellRef> out;
  for (const TCellRef& c : selectedCells_)
    if (!Records()[static_cast<size_t>(c.Row)].Cells[c.Cell].IsContinuation()) out.push_back(c);
  return out;
}

// A box without a selected item counts as the whole table.
bool TTablePropsForm::ScopeIsWholeTable(const TComboBox* scope) const {
  const int i = scope->ItemIndex();
  return i < 0 || scope->ItemData(i) == kScopeTable;
}

std::vector<TCellRef> TTablePropsForm::ScopeTargets(const TComboBox* scope) const {
  if (ScopeIsWholeTable(scope)) return AllCells(Records());
  // Borders and shading cover a merged cell down to its last row, so here the continuing cells are
  // added, unlike in CellPageTargets.
  std::vector<TCellRef> set = selectedCells_;
  AddMergedContinuations(Records(), set);
  return set;
}

// The smallest left edge of the rows, as rows may start at different places.
int32_t TTablePropsForm::Indent() const {
  int32_t indent = INT32_MAX;
  for (const TRowFormat& r : Records()) indent = std::min(indent, r.LeftEdge);
  return indent == INT32_MAX ? 0 : indent;
}

// Measured from the common indent to the farthest right edge, over rows: 0 to 5000 and 200 to 6000
// give 6000, though neither row is that wide.
int32_t TTablePropsForm::TableWidth() const {
  const int32_t indent = Indent();
  int32_t width = 0;
  for (const TRowFormat& r : Records())
    if (r.CellCount > 0) width = std::max(width, r.Cells[r.CellCount - 1].RightEdge - indent);
  return width;
}

// ---- Opening

void TTablePropsForm::FillWidthCombo(TComboBox* box) {
  // The positions matter: ShowWidth, ReadControl and CommitPendingWidth take index 0 for percent.
  box->ClearItems();
  box->AddItem(MsgW(SPercent), 1);
  box->AddItem(UnitName(), 0);
}

// Rebuilds the list for the present selection and keeps the chosen scope by its data, not its
// position, because the item for cells is missing when the whole table is selected. A scope no
// longer offered falls back to the first item.
void TTablePropsForm::FillScope(TComboBox* scope) {
  const int32_t kept = scope->ItemIndex() >= 0 ? static_cast<int32_t>(scope->ItemData(scope->ItemIndex())) : -1;
  scope->ClearItems();
  if (!wholeTableSelected_) scope->AddItem(MsgW(doc_->HasSelection() ? SSelectedCells : SCurrentCell), kScopeCells);
  scope->AddItem(MsgW(SWholeTable), kScopeTable);
  const int i = kept < 0 ? -1 : scope->IndexOfData(kept);
  scope->SetItemIndex(i >= 0 ? i : 0);
}

// Binds the form to the document and the request, then fills it once. The order matters: the
// targets are needed for the grey states and the scopes, the scopes for the border summary in
// UpdateControls, and ready_ comes last so that nothing before it counts as input.
void TTablePropsForm::Prepare(TDoc& doc, TFormatRowsArgs& request) {
  doc_ = &doc;
  request_ = &request;
  // The first paragraph of the table, from which MoveRows and MoveColumns count the rows.
  tablePar_ = doc.GetTableFirstPar(doc.HasSelection() ? doc.Selection->Ranges(0)->Start.Pos.Par : doc.Caret.Pos.Par);
  // The row settings as they were at opening; a check box set back to grey restores them for each
  // row.
  opened_.clear();
  for (const TRowFormat& r : request.Formats) opened_.push_back({r.Height, r.KeepTogether, r.HeaderRow});
  SetHelpId(kHelpId);
  TPageParams page{};
  doc.GetCaretPageParams(page);
  textWidth_ = page.Width - page.MarginLeft - page.MarginRight;
  FindTargets();

  for (TComboBox* b : {TableWidthCmbBx, ColWidthCmbBx, CellWidthCmbBx}) FillWidthCombo(b);
  RowHeightCmbBx->ClearItems();
  RowHeightCmbBx->AddItem(MsgW(SAtLeast));
  RowHeightCmbBx->AddItem(MsgW(SExactly));
  SetLengthRange(*LeftIndentEdt, -kMaxLength, kMaxLength);
  for (TValEdit* e : DefMarginEdt) SetLengthRange(*e, 0, kMaxLength);
  for (TValEdit* e : CellMarginEdt) SetLengthRange(*e, 0, kMaxLength);
  SetLengthRange(*RowHeightEdt, 0, kMaxLength);

  // Grey states only where the rows differed when the dialog opened.
  auto differs = [&](auto field) {
    for (int32_t r : curRows_)
      if (field(Records()[static_cast<size_t>(r)]) != field(Records()[static_cast<size_t>(curRows_[0])])) return true;
    return false;
  };
  RowHeightChkBx->AllowGrayed = differs([](const TRowFormat& r) { return r.Height; });
  CantSplitChkBx->AllowGrayed = differs([](const TRowFormat& r) { return r.KeepTogether; });
  HeaderRowChkBx->AllowGrayed = differs([](const TRowFormat& r) { return r.HeaderRow; });
  // Grey is allowed at any time here, as the margins of the target cells may begin to differ while
  // the dialog is open.
  SameAsTableChkBx->AllowGrayed = true;

  FillBorderWidthList(*BorderWidthCmbBx);
  TColorPal& colors = *BorderColorCmbBx->Palette();
  colors.Entries[0] = TColorPalEntry{kNoColor, static_cast<uint32_t>(GetPaletteColor(0)) & 0xFFFFFF, MsgW(SAuto), true};
  colors.Rebuild();
  const TColorPalEntry none{kNoColor, static_cast<uint32_t>(GetPaletteColor(3)) & 0xFFFFFF, MsgW(SNone), true};
  TColorPal& shades = *ShadingColorCmbBx->Palette();
  shades.Entries[0] = none;
  shades.Rebuild();
  // A short palette fits on the page as a grid.
  if (shades.SwatchButtons().size() < kGridPaletteLimit) {
    // The grid takes the place and bounds of the box, which is hidden but still filled. Other code
    // has to test ShadingColorPal, since it stays null for a longer palette.
    ShadingColorPal = new TColorPal(this);
    ShadingColorPal->SetParent(ShadingColorCmbBx->Parent());
    ShadingColorPal->Entries[0] = none;
    ShadingColorPal->SetBounds(ShadingColorCmbBx->Left(), ShadingColorCmbBx->Top(), ShadingColorCmbBx->Width(),
                               ShadingColorCmbBx->Height());
    ShadingColorPal->Rebuild();
    // Passes the grid itself as the sender, because ReadControl tells the controls apart by
    // pointer.
    ShadingColorPal->OnChange = [this](TObject*) { ControlChange(ShadingColorPal); };
    ShadingColorCmbBx->SetVisible(false);
  }

  // Presets under the preview.
  PresetButtons = MakeBorderPresetButtons(this, BorderPaintBox->Parent(), BorderPaintBox->BoundsRect(),
                                          [this](int i) { Preset(i); });
  // A placeholder; the text comes from the CM_HINTSHOW handler, which asks for the side under the
  // mouse.
  BorderPaintBox->Hint = u" ";
  BorderPaintBox->SetHandler(WM_LBUTTONDOWN, [this](TMessage&) { pressTick_ = GetTickCount64(); });
  BorderPaintBox->SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    // The side is taken from where the button is released, and HotSide is set before the click is
    // handled so that both speak of the same side.
    SetHotSide(SideAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam)));
    if (HotSide != 255) ClickSide(HotSide, pressTick_ ? GetTickCount64() - pressTick_ : 0);
  });
  BorderMenu = new TPopupMenu(this);
  CopyItem = BorderMenu->Items()->Add(MsgW(SCopyBorder));
  CopyAllItem = BorderMenu->Items()->Add(MsgW(SCopyAllBorders));
  BorderMenu->Items()->Add(u"-");
  PasteItem = BorderMenu->Items()->Add(MsgW(SPasteBorder));
  PasteAllItem = BorderMenu->Items()->Add(MsgW(SPasteAllBorders));
  CopyItem->OnClick = [this](TObject*) { CopyBorder(); };
  CopyAllItem->OnClick = [this](TObject*) { CopyAllBorders(); };
  PasteItem->OnClick = [this](TObject*) { PasteBorder(); };
  PasteAllItem->OnClick = [this](TObject*) { PasteAllBorders(); };
  BorderPaintBox->SetHandler(WM_RBUTTONUP, [this](TMessage& m) {
    SetHotSide(SideAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam)));
    // Has to follow SetHotSide: which items are enabled depends on the side under the mouse.
    UpdatePopupItems();
    const TPoint at = Application().CursorPos();
    BorderMenu->Popup(at.x, at.y);
  });
  BorderPaintBox->SetHandler(WM_MOUSEMOVE,
                             [this](TMessage& m) { SetHotSide(SideAt(LoWordSigned(m.LParam), HiWordSigned(m.LParam))); });
  BorderPaintBox->SetHandler(CM_MOUSELEAVE, [this](TMessage&) { SetHotSide(255); });
  BorderPaintBox->SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    info->HintStr = SideHint();
    info->ReshowTimeout = 50;
    m.Result = info->HintStr.empty() ? 1 : 0;
  });

  // Whole cells selected: the scopes start at their first item.
  const bool wholeCells = doc.HasSelection() && doc.RangesCoverTableCells(*doc.Selection);
  FillScope(BorderCmbBx);
  FillScope(ShadingCmbBx);
  // Otherwise the scopes chosen last come back, if the present list offers them. It has to run
  // after FillScope, which would find nothing to keep in the empty boxes.
  if (!wholeCells) {
    if (LastBorderScope() >= 0 && BorderCmbBx->IndexOfData(LastBorderScope()) >= 0)
      BorderCmbBx->SetItemIndex(BorderCmbBx->IndexOfData(LastBorderScope()));
    if (LastShadingScope() >= 0 && ShadingCmbBx->IndexOfData(LastShadingScope()) >= 0)
      ShadingCmbBx->SetItemIndex(ShadingCmbBx->IndexOfData(LastShadingScope()));
  }

  int32_t pageIndex = std::clamp<int32_t>(TablePropsLastPage(), 0, PageCtrl->PageCount() - 1);
  // The selection may pick another page only if the remembered one is not past tpColumn; a later
  // page stays open whatever is selected.
  if (pageIndex <= tpColumn) {
    const uint8_t kind = doc.GetTableSelectionKind();
    if (kind == 1) pageIndex = tpColumn;
    if (kind == 2) pageIndex = tpRow;
  }
  PageCtrl->SetActivePageIndex(pageIndex);
  UpdateControls();
  ready_ = true;
}

// ---- Filling

void TTablePropsForm::ShowWidth(TValEdit* edit, TComboBox* mode, const std::vector<TCellRef>& cells, TObject* changed) {
  // Shows the common width of the cells, or an undefined edit where they differ by more than the
  // slack. The width and the mode are compared separately, so cells of one width but different
  // modes show the width with no mode chosen.
  int32_t width = kUndef, relative = kUndef;
  bool mixedWidth = false, mixedMode = false;
  for (const TCellRef& c : cells) {
    const TRowFormat& row = Records()[static_cast<size_t>(c.Row)];
    const int32_t w = WidthOf(row, c.Cell), rel = row.Cells[c.Cell].RelativeWidth;
    if (width == kUndef) width = w;
    else if (!Near(width, w)) mixedWidth = true;
    if (relative == kUndef) relative = rel;
    else if (relative != rel) mixedMode = true;
  }
  const bool percent = !mixedMode && relative == 1;
  if (mixedMode) mode->SetItemIndex(-1);
  else mode->SetItemIndex(percent ? 0 : 1);
  // The edit the user is typing in keeps its text; only the mode box follows the cells.
  if (edit == changed) return;
  // The range and units come before the value, as the same number means different things in the
  // two modes. A width of 2250 in a table of 9000 is set as 250, that is 25.0 %.
  if (percent)
    SetPercentRange(*edit, 10, 1000);
  else
    SetLengthRange(*edit, kMinCell, kMaxLength);
  const int32_t table = TableWidth();
  if (mixedWidth || width == kUndef || (percent && table <= 0))
    edit->SetUndefined(true);
  else if (percent)
    edit->SetValue(static_cast<int32_t>(std::lround(width * 1000.0 / table)));
  else
    edit->SetLengthValue(width);
}

// Refills the dialog from the copies. The control in changed keeps its own state, so that typing
// or a click isn't overwritten by a rounded or recomputed value.
void TTablePropsForm::UpdateControls(TObject* changed) {
  // The former flag is put back at the end rather than cleared, so a call made during another fill
  // doesn't open the way for change events.
  const bool wasFilling = filling_;
  filling_ = true;
  FindTargets();
  // The alignment and the default margins are shown from the first row; changing them writes them
  // to all rows.
  const TRowFormat& first = Records()[0];
  const int32_t table = TableWidth();

  // Table page.
  TableWidthCmbBx->SetItemIndex(IsTablePercent() ? 0 : 1);
  if (changed != TableWidthEdt) {
    if (IsTablePercent()) {
      SetPercentRange(*TableWidthEdt, 50, 2000);
      // Margins as wide as the page leave no text width to take a share of.
      if (textWidth_ <= 0)
        TableWidthEdt->SetUndefined(true);
      else
        TableWidthEdt->SetValue(static_cast<int32_t>(std::lround(table * 1000.0 / textWidth_)));
    } else {
      SetLengthRange(*TableWidthEdt, kMinCell, kMaxLength);
      TableWidthEdt->SetLengthValue(table);
    }
  }
  for (int i = 0; i < 3; ++i) TableAlignRadBtn[i]->SetChecked(first.Alignment == i);
  // An indent applies to a left-aligned table only; ValidateForm skips the edit for the others
  // too.
  LeftIndentEdt->SetEnabled(first.Alignment == 0);
  if (changed != LeftIndentEdt) LeftIndentEdt->SetLengthValue(Indent());
  const int32_t margins[4] = {first.LeftPadding, first.TopPadding, first.RightPadding, first.BottomPadding};
  for (int i = 0; i < 4; ++i)
    if (changed != DefMarginEdt[i]) DefMarginEdt[i]->SetLengthValue(margins[i]);

  // Row page.
  const bool oneRow = Records().size() < 2;
  PrevRowBtn->SetEnabled(!oneRow);
  NextRowBtn->SetEnabled(!oneRow);
  const int32_t a = curRows_.front() + 1, b = curRows_.back() + 1;
  // Tells a run from scattered rows: rows 2, 3 and 4 give 4 - 2 + 1 = 3, equal to their count, and
  // show as a range. Rows 2 and 4 give 3 against 2 and show as a number of rows.
  const bool run = b - a + 1 == static_cast<int32_t>(curRows_.size());
  RowLbl->SetCaption(curRows_.size() == 1 ? FormatMsgW(SRowN, {a})
                     : run                ? FormatMsgW(SRowsNN, {a, b})
                                          : FormatMsgW(SNRows, {static_cast<int32_t>(curRows_.size())}));
  auto common = [&](auto field, int32_t& value) {
    value = field(Records()[static_cast<size_t>(curRows_[0])]);
    for (int32_t r : curRows_)
      if (field(Records()[static_cast<size_t>(r)]) != value) return false;
    return true;
  };
  int32_t height = 0, keep = 0, header = 0;
  const bool oneHeight = common([](const TRowFormat& r) { return r.Height; }, height);
  // A height of 0 means that none is set. The sign carries the rule: positive is at least,
  // negative is exactly.
  if (changed != RowHeightChkBx) RowHeightChkBx->SetState(!oneHeight ? cbGrayed : height ? cbChecked : cbUnchecked);
  const bool heightShown = oneHeight && height != 0;
  RowHeightCmbBx->SetEnabled(heightShown);
  RowHeightEdt->SetEnabled(heightShown);
  RowHeightCmbBx->SetItemIndex(heightShown ? (height > 0 ? 0 : 1) : -1);
  if (changed != RowHeightEdt) {
    if (heightShown)
      RowHeightEdt->SetLengthValue(std::abs(height));
    else
      RowHeightEdt->SetUndefined(true);
  }
  const bool oneKeep = common([](const TRowFormat& r) { return r.KeepTogether; }, keep);
  // The box asks the opposite of the field: it is checked when KeepTogether is 0.
  if (changed != CantSplitChkBx) CantSplitChkBx->SetState(!oneKeep ? cbGrayed : keep ? cbUnchecked : cbChecked);
  const bool oneHeader = common([](const TRowFormat& r) { return r.HeaderRow; }, header);
  if (changed != HeaderRowChkBx) HeaderRowChkBx->SetState(!oneHeader ? cbGrayed : header ? cbChecked : cbUnchecked);

  // Column page.
  const bool oneColumn = columns_.size() < 2;
  PrevColBtn->SetEnabled(!oneColumn);
  NextColBtn->SetEnabled(!oneColumn);
  if (!curCols_.empty()) {
    const int32_t ca = curCols_.front() + 1, cb = curCols_.back() + 1;
    const bool colRun = cb - ca + 1 == static_cast<int32_t>(curCols_.size());
    ColLbl->SetCaption(curCols_.size() == 1 ? FormatMsgW(SColumnN, {ca})
                       : colRun             ? FormatMsgW(SColumnsNN, {ca, cb})
                                            : FormatMsgW(SNColumns, {static_cast<int32_t>(curCols_.size())}));
  }
  // The cells of the current columns, found by their edges in each row. Continuing cells of a
  // merge are left out, as on the cell page.
  std::vector<TCellRef> columnCells;
  for (size_t r = 0; r < Records().size(); ++r) {
    const TRowFormat& row = Records()[r];
    for (int32_t c = 0; c < row.CellCount; ++c)
      for (int32_t i : curCols_)
        if (!row.Cells[c].IsContinuation() && Near(columns_[static_cast<size_t>(i)].first, LeftOf(row, c)) &&
            Near(columns_[static_cast<size_t>(i)].second, row.Cells[c].RightEdge))
          columnCells.push_back({static_cast<int32_t>(r), c});
  }
  ShowWidth(ColWidthEdt, ColWidthCmbBx, columnCells, changed);

  // Cell page.
  const std::vector<TCellRef> cells = CellPageTargets();
  ShowWidth(CellWidthEdt, CellWidthCmbBx, cells, changed);
  int32_t align = kUndef;
  bool mixedAlign = false;
  int32_t margin[4] = {kUndef, kUndef, kUndef, kUndef};
  bool mixedMargin[4] = {}, allTable = true;
  for (const TCellRef& c : cells) {
    const TRowFormat& row = Records()[static_cast<size_t>(c.Row)];
    const TTableCell& cell = row.Cells[c.Cell];
    if (align == kUndef) align = cell.VertAlign;
    else if (align != cell.VertAlign) mixedAlign = true;
    const int32_t own[4] = {cell.LeftPadding, cell.TopPadding, cell.RightPadding, cell.BottomPadding};
    const int32_t row4[4] = {row.LeftPadding, row.TopPadding, row.RightPadding, row.BottomPadding};
    for (int i = 0; i < 4; ++i) {
      // A margin of kNotPlaced follows the row's default, so the value compared is the one in
      // effect. A cell that states the same number itself still counts as having its own margins.
      allTable &= own[i] == kNotPlaced;
      const int32_t v = own[i] == kNotPlaced ? row4[i] : own[i];
      if (margin[i] == kUndef) margin[i] = v;
      else if (margin[i] != v) mixedMargin[i] = true;
    }
  }
  for (int i = 0; i < 3; ++i) CellAlignRadBtn[i]->SetChecked(!mixedAlign && align == i);
  const bool anyMixed = mixedMargin[0] || mixedMargin[1] || mixedMargin[2] || mixedMargin[3];
  // Cells without margins of their own show as checked even if their rows' defaults differ; that
  // test comes before the one for mixed values.
  if (changed != SameAsTableChkBx) SameAsTableChkBx->SetState(allTable ? cbChecked : anyMixed ? cbGrayed : cbUnchecked);
  // Read from the box and not from the cells, so that the box the user has just changed decides
  // whether the margin edits open.
  const bool own = SameAsTableChkBx->State() == cbUnchecked;
  for (int i = 0; i < 4; ++i) {
    CellMarginEdt[i]->SetEnabled(own);
    if (changed == CellMarginEdt[i]) continue;
    if (!own || mixedMargin[i] || margin[i] == kUndef)
      CellMarginEdt[i]->SetUndefined(true);
    else
      CellMarginEdt[i]->SetLengthValue(margin[i]);
  }

  // Borders and shading.
  FillScope(BorderCmbBx);
  FillScope(ShadingCmbBx);
  SummarizeBorders(Records(), ScopeTargets(BorderCmbBx), Summary, SummaryMixed, SummaryPresent);
  // The border tools are set from the table only while no width is chosen. The first plain,
  // unmixed side in the order left to inside vertical gives them, and later refills leave the
  // user's choice alone.
  if (BorderWidthCmbBx->ItemIndex() < 0) {
    int32_t width = 10;
    uint32_t color = kNoColor;
    for (int s : {0, 1, 2, 3, 4, 5})
      if (SummaryPresent[s] && !SummaryMixed[s] && IsBorderLine(Summary[s])) {
        width = std::find(std::begin(BorderToolWidths), std::end(BorderToolWidths), Summary[s].Width) != std::end(BorderToolWidths)
                    ? Summary[s].Width
                    : 10;
        color = static_cast<uint32_t>(Summary[s].Color);
        break;
      }
    BorderWidthCmbBx->SetItemIndex(BorderWidthCmbBx->IndexOfData(width));
    BorderColorCmbBx->SetSelectedColor(color);
  }
  uint32_t shade = kUndef;
  bool mixedShade = false;
  for (const TCellRef& c : ScopeTargets(ShadingCmbBx)) {
    const TRowFormat& row = Records()[static_cast<size_t>(c.Row)];
    uint32_t s = row.Cells[c.Cell].Shading;
    // A cell without its own shading shows the row's, and that is the colour compared.
    if (s == kNoColor) s = row.Shading;
    if (shade == static_cast<uint32_t>(kUndef)) shade = s;
    else if (shade != s) mixedShade = true;
  }
  if (changed != ShadingColorCmbBx) ShadingColorCmbBx->SetSelectedColor(mixedShade ? kMixedColor : shade);
  if (ShadingColorPal && changed != ShadingColorPal) {
    ShadingColorPal->SelectedColor = mixedShade ? kMixedColor : shade;
    ShadingColorPal->UpdateSelection();
  }
  // The default table's own document can't be saved as the default from here.
  DefBtn->SetEnabled(doc_->FileName != GetDefaultTablePath());
  DrawPreview();
  filling_ = wasFilling;
}

// ---- Changes

void TTablePropsForm::ControlChange(TObject* sender) {
  // Events caused by filling the controls must not be written back to the copies.
  if (!ready_ || filling_) return;
  if (sender == TableWidthEdt || sender == ColWidthEdt || sender == CellWidthEdt) {
    // A width waits until another control changes: typing "1" on the way to "150" must not
    // squeeze the table.
    if (pending_ && pending_ != sender) CommitPendingWidth();
    pending_ = static_cast<TValEdit*>(sender);
    return;
  }
  // The control keeps its new state: the records are filled again only after it is read.
  CommitPendingWidth(false);
  ReadControl(sender);
  // Refilled once here, with the sender spared; that is why the commit before it was asked not to
  // refill.
  UpdateControls(sender);
}

// Applies the parked width, if any. A text that is empty, unreadable or out of range is dropped
// and the copies stay as they are; ValidateForm reports it when the dialog is confirmed.
void TTablePropsForm::CommitPendingWidth(bool refill) {
  if (!pending_ || committing_) return;
  // The refill below changes controls and may lead back here. This flag, together with clearing
  // pending_ before any work, keeps a width from being applied twice.
  committing_ = true;
  TValEdit* edit = pending_;
  pending_ = nullptr;
  int32_t v = 0;
  if (ValidIn(edit, v)) {
    if (edit == TableWidthEdt) {
      if (IsTablePercent()) {
        if (textWidth_ > 0) {
          // With a text width of 9000 and 500 typed (50.0 %) the table becomes 4500 wide and the
          // rows store 2500. PreferredWidth counts fiftieths of a percent, so 5000 is the full
          // text width.
          ScaleTable(static_cast<int32_t>(std::lround(textWidth_ * v / 1000.0)));
          for (TRowFormat& r : Records()) r.PreferredWidth = v * 5;
        }
      } else {
        ScaleTable(Units100ToTwips(v));
      }
    } else {
      const bool percent = (edit == ColWidthEdt ? ColWidthCmbBx : CellWidthCmbBx)->ItemIndex() == 0;
      std::vector<TCellRef> targets;
      if (edit == CellWidthEdt) {
        targets = CellPageTargets();
      } else {
        // Unlike the list used for display, this one takes the continuing cells of merges too, so
        // that the column keeps one edge through all its rows.
        for (size_t r = 0; r < Records().size(); ++r)
          for (int32_t c = 0; c < Records()[r].CellCount; ++c)
            for (int32_t i : curCols_)
              if (Near(columns_[static_cast<size_t>(i)].first, LeftOf(Records()[r], c)) &&
                  Near(columns_[static_cast<size_t>(i)].second, Records()[r].Cells[c].RightEdge))
                targets.push_back({static_cast<int32_t>(r), c});
      }
      ApplyCellWidth(targets, percent ? v : Units100ToTwips(v), percent);
    }
    if (refill) UpdateControls(edit);
  }
  committing_ = false;
}

// Stretches the edges about the common indent, which stays in place. With indent 100 and a width
// going from 9000 to 4500, the edge 4600 moves to 100 + 4500 * 4500 / 9000 = 2350. Equal edges get
// equal results, so the rows stay aligned.
void TTablePropsForm::ScaleTable(int32_t newWidth) {
  const int32_t old = TableWidth(), indent = Indent();
  // A table without width has nothing to scale.
  if (old <= 0 || newWidth <= 0) return;
  auto scale = [&](int32_t edge) {
    return static_cast<int32_t>(indent + std::llround(static_cast<double>(edge - indent) * newWidth / old));
  };
  for (TRowFormat& r : Records()) {
    r.LeftEdge = scale(r.LeftEdge);
    for (int32_t c = 0; c < r.CellCount; ++c)
      if (r.Cells[c].RightEdge != kNotPlaced) r.Cells[c].RightEdge = scale(r.Cells[c].RightEdge);
  }
}

// Sets the widths of the targets row by row. As a length, a target takes the value and the row
// grows or shrinks with it; as a percentage of the table, the difference is balanced against the
// row's other cells.
void TTablePropsForm::ApplyCellWidth(const std::vector<TCellRef>& targets, int32_t value, bool percent) {
  // Read before any row changes, so that each row takes its share of the same width.
  const int32_t table = TableWidth();
  for (size_t r = 0; r < Records().size(); ++r) {
    TRowFormat& row = Records()[r];
    // The flags count a cell once even if the list names it twice; a second count would inflate
    // the total below.
    std::vector<bool> target(static_cast<size_t>(row.CellCount), false);
    int32_t n = 0;
    for (const TCellRef& t : targets)
      if (t.Row == static_cast<int32_t>(r) && t.Cell < row.CellCount && !target[static_cast<size_t>(t.Cell)])
        target[static_cast<size_t>(t.Cell)] = true, ++n;
    if (n == 0) continue;
    std::vector<int32_t> width(static_cast<size_t>(row.CellCount));
    // Worked on as widths, because changing one stored right edge would also change the width of
    // the next cell.
    for (int32_t c = 0; c < row.CellCount; ++c) width[static_cast<size_t>(c)] = WidthOf(row, c);
    int32_t each = value;
    if (percent) {
      const int32_t rowWidth = row.Cells[row.CellCount - 1].RightEdge - row.LeftEdge;
      // Tenths of a percent per target: in a table of 9000, two targets at 250 get 4500 together
      // and 2250 each. The 64-bit product avoids overflow.
      int64_t total = static_cast<int64_t>(table) * n * value / 1000;
      // Leaves kMinCell for each other cell of the row: with one target among four cells in a row
      // of 9000, the target gets at most 9000 - 3 * 180 = 8460.
      total = std::min<int64_t>(total, rowWidth - int64_t{kMinCell} * (row.CellCount - n));
      each = static_cast<int32_t>(std::max<int64_t>(total / n, 0));
    }
    for (int32_t c = 0; c < row.CellCount; ++c) {
      if (!target[static_cast<size_t>(c)]) continue;
      int32_t d = each - width[static_cast<size_t>(c)];
      width[static_cast<size_t>(c)] = each;
      row.Cells[c].RelativeWidth = percent ? 1 : 0;
      // A length leaves the other cells at their widths, so nothing has to be balanced.
      if (!percent || d == 0) continue;
      if (d > 0) {
        // Taken from the following cells that are no targets, then from the preceding ones.
        auto take = [&](int32_t j) {
          // A cell gives no more than it has above kMinCell and no more than is still needed; one
          // already at or below that width gives nothing.
          const int32_t give = std::clamp(width[static_cast<size_t>(j)] - kMinCell, 0, d);
          width[static_cast<size_t>(j)] -= give;
          d -= give;
        };
        for (int32_t j = c + 1; j < row.CellCount && d > 0; ++j)
          if (!target[static_cast<size_t>(j)]) take(j);
        for (int32_t j = c - 1; j >= 0 && d > 0; --j)
          if (!target[static_cast<size_t>(j)]) take(j);
      } else {
        // Given to the first following cell that is no target, else to a preceding one.
        int32_t j = c + 1;
        while (j < row.CellCount && target[static_cast<size_t>(j)]) ++j;
        // No free cell follows, so the search turns back. If there is none before either, j ends
        // at -1 and the row simply becomes narrower.
        if (j >= row.CellCount)
          for (j = c - 1; j >= 0 && target[static_cast<size_t>(j)]; --j) {
          }
        // d is negative here, so subtracting it widens the cell.
        if (j >= 0 && j < row.CellCount) width[static_cast<size_t>(j)] -= d;
      }
    }
    // The left edge stays put and the right edges are summed up again from the widths.
    int32_t edge = row.LeftEdge;
    for (int32_t c = 0; c < row.CellCount; ++c) row.Cells[c].RightEdge = edge += width[static_cast<size_t>(c)];
  }
}

// Gives the scope's cells one colour, or none when color is kNoColor. The row's shading has to be
// dissolved for that: while it stands, a cell set to none would show the row's colour again. The
// cells outside the scope get it as their own and look as before.
void TTablePropsForm::ApplyShading(uint32_t color) {
  const std::vector<TCellRef> targets = ScopeTargets(ShadingCmbBx);
  // A shading of the whole row moves into its cells first.
  for (const TCellRef& t : targets) {
    TRowFormat& row = Records()[static_cast<size_t>(t.Row)];
    if (row.Shading == kNoColor) continue;
    for (int32_t c = 0; c < row.CellCount; ++c)
      if (row.Cells[c].Shading == kNoColor) row.Cells[c].Shading = row.Shading;
    row.Shading = kNoColor;
  }
  for (const TCellRef& t : targets) Records()[static_cast<size_t>(t.Row)].Cells[t.Cell].Shading = color;
}

// Writes the state of one control into the copies of its targets: current rows, current columns,
// cells or the whole table. It returns without a change when an edit's text is not valid. Only the
// control's own event leads here, since ControlChange ignores events during a refill.
void TTablePropsForm::ReadControl(TObject* sender) {
  int32_t v = 0;
  auto forRows = [&](auto f) {
    for (int32_t r : curRows_) f(Records()[static_cast<size_t>(r)], opened_[static_cast<size_t>(r)]);
  };
  if (sender == TableWidthCmbBx) {
    const bool percent = TableWidthCmbBx->ItemIndex() == 0;
    // A table of 4500 in a text width of 9000 gives 2500, the same fiftieths of a percent as in
    // CommitPendingWidth. Changing the mode keeps the edges as they are.
    const int32_t share = textWidth_ > 0 ? static_cast<int32_t>(std::lround(TableWidth() * 5000.0 / textWidth_)) : 0;
    // Without a text width there is no share to keep.
    if (percent && share <= 0) return;
    for (TRowFormat& r : Records()) r.PreferredWidth = percent ? share : 0;
  } else if (sender == TableAlignRadBtn[0] || sender == TableAlignRadBtn[1] || sender == TableAlignRadBtn[2]) {
    for (int i = 0; i < 3; ++i)
      if (sender == TableAlignRadBtn[i] && TableAlignRadBtn[i]->Checked())
        for (TRowFormat& r : Records()) r.Alignment = i;
  } else if (sender == LeftIndentEdt) {
    if (!ValidIn(LeftIndentEdt, v)) return;
    // The difference moves all edges alike, so the widths stay and rows that start farther in keep
    // their distance.
    const int32_t shift = Units100ToTwips(v) - Indent();
    for (TRowFormat& r : Records()) {
      r.LeftEdge += shift;
      for (int32_t c = 0; c < r.CellCount; ++c)
        if (r.Cells[c].RightEdge != kNotPlaced) r.Cells[c].RightEdge += shift;
    }
  } else if (std::find(std::begin(DefMarginEdt), std::end(DefMarginEdt), sender) != std::end(DefMarginEdt)) {
    if (!ValidIn(static_cast<TValEdit*>(sender), v)) return;
    const int32_t twips = Units100ToTwips(v);
    for (TRowFormat& r : Records()) {
      int32_t* fields[4] = {&r.LeftPadding, &r.TopPadding, &r.RightPadding, &r.BottomPadding};
      for (int i = 0; i < 4; ++i)
        if (sender == DefMarginEdt[i]) *fields[i] = twips;
    }
  } else if (sender == RowHeightChkBx) {
    const TCheckBoxState s = RowHeightChkBx->State();
    forRows([&](TRowFormat& r, const TOpenedRow& o) {
      // Grey restores the height at opening and unchecked removes it. Checked keeps the present
      // height, else takes the one at opening, else a 1 that only marks the row for the next step,
      // where it becomes 240.
      r.Height = s == cbGrayed ? o.Height : s == cbUnchecked ? 0 : r.Height ? r.Height : o.Height ? o.Height : 1;
    });
    if (s == cbChecked)
      forRows([&](TRowFormat& r, const TOpenedRow&) {
        // A height newly asked for starts at one line's worth.
        if (r.Height == 1) r.Height = 240;
      });
  } else if (sender == RowHeightCmbBx || sender == RowHeightEdt) {
    int32_t magnitude = 0;
    if (sender == RowHeightEdt && !ValidIn(RowHeightEdt, v)) return;
    const bool exactly = RowHeightCmbBx->ItemIndex() == 1;
    forRows([&](TRowFormat& r, const TOpenedRow&) {
      // Changing the rule alone keeps each row's own height and turns just its sign: 300 becomes
      // -300 for exactly. A typed height goes to all current rows.
      magnitude = sender == RowHeightEdt ? Units100ToTwips(v) : std::abs(r.Height);
      r.Height = exactly ? -magnitude : magnitude;
    });
  } else if (sender == CantSplitChkBx) {
    const TCheckBoxState s = CantSplitChkBx->State();
    forRows([&](TRowFormat& r, const TOpenedRow& o) {
      r.KeepTogether = s == cbGrayed ? o.KeepTogether : s == cbChecked ? 0 : 1;
    });
  } else if (sender == HeaderRowChkBx) {
    const TCheckBoxState s = HeaderRowChkBx->State();
    forRows([&](TRowFormat& r, const TOpenedRow& o) { r.HeaderRow = s == cbGrayed ? o.HeaderRow : s == cbChecked; });
  } else if (sender == ColWidthCmbBx || sender == CellWidthCmbBx) {
    // The mode alone: the shown width stays and is applied in the new mode.
    TValEdit* edit = sender == ColWidthCmbBx ? ColWidthEdt : CellWidthEdt;
    const bool percent = static_cast<TComboBox*>(sender)->ItemIndex() == 0;
    std::vector<TCellRef> targets = sender == CellWidthCmbBx ? CellPageTargets() : std::vector<TCellRef>{};
    if (sender == ColWidthCmbBx)
      for (size_t r = 0; r < Records().size(); ++r)
        for (int32_t c = 0; c < Records()[r].CellCount; ++c)
          for (int32_t i : curCols_)
            if (Near(columns_[static_cast<size_t>(i)].first, LeftOf(Records()[r], c)) &&
                Near(columns_[static_cast<size_t>(i)].second, Records()[r].Cells[c].RightEdge))
              targets.push_back({static_cast<int32_t>(r), c});
    for (const TCellRef& t : targets) Records()[static_cast<size_t>(t.Row)].Cells[t.Cell].RelativeWidth = percent;
    (void)edit;
  } else if (sender == CellAlignRadBtn[0] || sender == CellAlignRadBtn[1] || sender == CellAlignRadBtn[2]) {
    for (int i = 0; i < 3; ++i)
      if (sender == CellAlignRadBtn[i] && CellAlignRadBtn[i]->Checked())
        for (const TCellRef& t : CellPageTargets())
          Records()[static_cast<size_t>(t.Row)].Cells[t.Cell].VertAlign = static_cast<uint8_t>(i);
  } else if (sender == SameAsTableChkBx) {
    // Grey counts as checked here: the cells give up their own margins.
    const bool same = SameAsTableChkBx->State() != cbUnchecked;
    for (const TCellRef& t : CellPageTargets()) {
      TRowFormat& row = Records()[static_cast<size_t>(t.Row)];
      TTableCell& cell = row.Cells[t.Cell];
      // Unchecking copies the row's margins into the cell, so the table looks the same until one
      // of them is edited.
      cell.LeftPadding = same ? kNotPlaced : row.LeftPadding;
      cell.TopPadding = same ? kNotPlaced : row.TopPadding;
      cell.RightPadding = same ? kNotPlaced : row.RightPadding;
      cell.BottomPadding = same ? kNotPlaced : row.BottomPadding;
    }
  } else if (std::find(std::begin(CellMarginEdt), std::end(CellMarginEdt), sender) != std::end(CellMarginEdt)) {
    if (!ValidIn(static_cast<TValEdit*>(sender), v)) return;
    for (const TCellRef& t : CellPageTargets()) {
      TTableCell& cell = Records()[static_cast<size_t>(t.Row)].Cells[t.Cell];
      int32_t* fields[4] = {&cell.LeftPadding, &cell.TopPadding, &cell.RightPadding, &cell.BottomPadding};
      for (int i = 0; i < 4; ++i)
        if (sender == CellMarginEdt[i]) *fields[i] = Units100ToTwips(v);
    }
  } else if (sender == ShadingColorCmbBx || (sender && sender == ShadingColorPal)) {
    const uint32_t color = sender == ShadingColorPal ? ShadingColorPal->SelectedColor : ShadingColorCmbBx->SelectedColor();
    // The mixed mark is a display state; stored as a shading it would be taken for a colour.
    if (color != kMixedColor) ApplyShading(color);
  }
}

// ---- Rows and columns

void TTablePropsForm::MoveRows(int step) {
  // The parked width belongs to the targets chosen until now, so it is applied before the
  // selection moves.
  CommitPendingWidth();
  const int32_t count = static_cast<int32_t>(Records().size());
  if (count < 2) return;
  // Wraps around: of three rows, stepping back from row 0 gives (0 + 3 - 1) % 3 = 2, and stepping
  // on from row 2 gives 0. From several rows it steps from the outer one and ends on a single row.
  const int32_t row = step < 0 ? (curRows_.front() + count - 1) % count : (curRows_.back() + 1) % count;
  int32_t first = tablePar_;
  // The paragraph after a row's end mark is the first of the next row.
  for (int32_t i = 0; i < row; ++i) first = doc_->GetRowEndPar(first) + 1;
  TTextRange range;
  doc_->GetRowRange(first, range);
  doc_->SelectRangeRec(range, 0);
  doc_->ShowParEnd(first);
  // The step is a real change of the document's selection, from which the refill reads the new
  // targets.
  UpdateControls();
}

void TTablePropsForm::MoveColumns(int step) {
  // May rebuild columns_, so the count and the neighbouring column are taken afterwards.
  CommitPendingWidth();
  const int32_t count = static_cast<int32_t>(columns_.size());
  if (count < 2 || curCols_.empty()) return;
  const int32_t col = step < 0 ? (curCols_.front() + count - 1) % count : (curCols_.back() + 1) % count;
  // The cells of the column, row by row.
  const std::pair<int32_t, int32_t>& span = columns_[static_cast<size_t>(col)];
  bool first = true;
  int32_t rowFirst = tablePar_;
  for (const TRowFormat& row : Records()) {
    for (int32_t c = 0; c < row.CellCount; ++c) {
      if (!Near(LeftOf(row, c), span.first) || !Near(row.Cells[c].RightEdge, span.second)) continue;
      TTextRange cell;
      doc_->GetCellRangeByIndex(rowFirst, c, cell);
      // The first matching cell replaces the selection and the others are added to it. Rows
      // without a cell at these edges are passed over.
      if (first)
        doc_->SelectRangeRec(cell, 0);
      else
        doc_->Selection->AddRangeRec(cell);
      first = false;
    }
    rowFirst = doc_->GetRowEndPar(rowFirst) + 1;
  }
  if (!first) doc_->SelectionChanged();
  UpdateControls();
}

// ---- Borders

void TTablePropsForm::ApplyBorders(uint8_t clear, uint8_t set, bool paste) {
  // The refill in the commit also renews the targets, so it has to come before they are read.
  CommitPendingWidth();
  const int wi = BorderWidthCmbBx->ItemIndex();
  TBorderSide border{wi >= 0 ? static_cast<int32_t>(BorderWidthCmbBx->ItemData(wi)) : 10, 1,
                     static_cast<int32_t>(BorderColorCmbBx->SelectedColor()), 0, {0, 0, 0}};
  ApplyCellBorders(Records(), ScopeTargets(BorderCmbBx), clear, set, border, paste ? CopiedTableBorders() : nullptr,
                   ScopeIsWholeTable(BorderCmbBx));
  UpdateControls();
}

void TTablePropsForm::Preset(int index) { ApplyBorders(kPresetMasks[index][0], kPresetMasks[index][1], false); }

void TTablePropsForm::ClickSide(uint8_t side, uint64_t held) {
  if (side > 5) return;
  if (held >= kPickUpMs) {
    // A long press picks the side's border up as the tools.
    if (SummaryMixed[side] || !IsBorderLine(Summary[side])) return;
    // A width that the box doesn't offer leaves the width tool as it was; the colour is still
    // taken.
    const int i = BorderWidthCmbBx->IndexOfData(Summary[side].Width);
    if (i >= 0) BorderWidthCmbBx->SetItemIndex(i);
    BorderColorCmbBx->SetSelectedColor(static_cast<uint32_t>(Summary[side].Color));
    return;
  }
  const int wi = BorderWidthCmbBx->ItemIndex();
  const int32_t width = wi >= 0 ? static_cast<int32_t>(BorderWidthCmbBx->ItemData(wi)) : 10;
  const TBorderSide& s = Summary[side];
  // A click on a side that already has exactly the border of the tools removes it; on any other
  // side, mixed ones included, it puts that border on.
  const bool same = !SummaryMixed[side] && s.Style == 1 && s.Width == width &&
                    static_cast<uint32_t>(s.Color) == BorderColorCmbBx->SelectedColor();
  const uint8_t bit = static_cast<uint8_t>(1u << side);
  ApplyBorders(same ? bit : 0, same ? 0 : bit, false);
}

void TTablePropsForm::UpdatePopupItems() {
  const TBorderSide* copy = CopiedTableBorders();
  const bool over = HotSide <= 5;
  // The test of HotSide comes first, because 255 (no side) would read past the six entries.
  CopyItem->Enabled = over && !SummaryMixed[HotSide];
  CopyAllItem->Enabled = true;
  PasteItem->Enabled = over && CopiedTableBordersState() == cbOneSide;
  bool anyDefined = false;
  for (int i = 0; i < 6; ++i) anyDefined |= copy[i].Style != kUndef;
  PasteAllItem->Enabled = CopiedTableBordersState() == cbAllSides && anyDefined;
}

void TTablePropsForm::CopyBorder() {
  if (HotSide > 5 || SummaryMixed[HotSide]) return;
  CopiedTableBorders()[0] = Summary[HotSide];
  CopiedTableBordersState() = cbOneSide;
}

void TTablePropsForm::CopyAllBorders() {
  for (int i = 0; i < 6; ++i) {
    CopiedTableBorders()[i] = Summary[i];
    // Only the style is marked; the pasting code looks at nothing else to skip the side.
    if (SummaryMixed[i]) CopiedTableBorders()[i].Style = kUndef;
  }
  CopiedTableBordersState() = cbAllSides;
}

void TTablePropsForm::PasteBorder() {
  if (HotSide > 5 || CopiedTableBordersState() != cbOneSide) return;
  CommitPendingWidth();
  TBorderSide pasted[6];
  // The copy is put on all six entries, as ApplyCellBorders reads the entry of the side being set,
  // whichever side was copied.
  for (TBorderSide& side : pasted) side = CopiedTableBorders()[0];
  const uint8_t bit = static_cast<uint8_t>(1u << HotSide);
  ApplyCellBorders(Records(), ScopeTargets(BorderCmbBx), 0, bit, pasted[0], pasted, ScopeIsWholeTable(BorderCmbBx));
  UpdateControls();
}

void TTablePropsForm::PasteAllBorders() {
  if (CopiedTableBordersState() != cbAllSides) return;
  CommitPendingWidth();
  // Each copied side on its own side; mixed ones are left alone, sides copied without a border
  // are removed.
  uint8_t set = 0;
  for (int i = 0; i < 6; ++i)
    if (CopiedTableBorders()[i].Style != kUndef) set |= static_cast<uint8_t>(1u << i);
  ApplyCellBorders(Records(), ScopeTargets(BorderCmbBx), 0, set, CopiedTableBorders()[0], CopiedTableBorders(),
                   ScopeIsWholeTable(BorderCmbBx));
  UpdateControls();
}

// Gives the side whose band contains the point, or 255. The present side is tried first with a
// band one pixel wider, so that the highlight doesn't flicker at its border or where bands cross.
// Elsewhere the lower side number wins.
uint8_t TTablePropsForm::SideAt(int32_t x, int32_t y) const {
  if (HotSide <= 5) {
    TRect r = SideRects[HotSide];
    if (x >= r.left - 1 && x < r.right + 1 && y >= r.top - 1 && y < r.bottom + 1) return HotSide;
  }
  for (uint8_t i = 0; i < 6; ++i) {
    const TRect& r = SideRects[i];
    // An empty rectangle stands for an inside side the preview doesn't have and matches no point.
    if (r.right > r.left && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return 255;
}

void TTablePropsForm::SetHotSide(uint8_t side) {
  if (side == HotSide) return;
  // The preview's hovered side changes: a width typed meanwhile takes effect first.
  CommitPendingWidth();
  HotSide = side;
  DrawPreview();
}

WideString TTablePropsForm::SideHint() const {
  if (HotSide > 5) return WideString();
  if (SummaryMixed[HotSide]) return MsgW(SMixOfDifferentBorderTypes);
  const TBorderSide& s = Summary[HotSide];
  if (!IsBorderLine(s)) return MsgW(SNoBorder2358);
  std::string width;
  BorderWidthText(s.Width, width);
  return FormatMsgW(SColor, {width, GetColorName(s.Color)});
}

void TTablePropsForm::DrawPreview() {
  const int32_t w = std::max(1, BorderPaintBox->Width()), h = std::max(1, BorderPaintBox->Height());
  // The bitmap is kept between calls and made anew only when the paint box has changed its size.
  if (!Preview || Preview->Width() != w || Preview->Height() != h) Preview = std::make_unique<TBitmap>(w, h, pf32bit);
  const bool twoRows = SummaryPresent[4], twoColumns = SummaryPresent[5];
  const int32_t rowCount = twoRows ? 2 : 1, colCount = twoColumns ? 2 : 1;
  // A mixed side is drawn without a line, just like a side without a border; the hint tells them
  // apart.
  auto sideOf = [&](int i) {
    return SummaryMixed[i] || !IsBorderLine(Summary[i]) ? TBorderSide{0, kNoStyle, static_cast<int32_t>(kNoColor), 0, {0, 0, 0}}
                                                        : TBorderSide{Summary[i].Width, Summary[i].Style, Summary[i].Color, 0, {0, 0, 0}};
  };
  // The sample table: one cell, two rows, two columns or two by two, as the cells have inside
  // sides, each side from its summary.
  const int32_t tableTwips = std::max<int32_t>(720, PixelsToTwips(w) * 3 / 4);
  std::vector<TRowFormat> rows(static_cast<size_t>(rowCount));
  for (int32_t r = 0; r < rowCount; ++r) {
    TRowFormat& row = rows[static_cast<size_t>(r)];
    row.Alignment = 1;
    row.PreferredWidth = 0;
    for (int32_t c = 0; c < colCount; ++c) {
      TTableCell cell;
      cell.RightEdge = tableTwips * (c + 1) / colCount;
      // An edge between two sample cells takes the inside summary from both of its cells, an outer
      // edge its own side's. With two columns the left cell has sides 0 and 5, the right one 5 and
      // 2.
      cell.Borders[0] = sideOf(c == 0 ? 0 : 5);
      cell.Borders[2] = sideOf(c == colCount - 1 ? 2 : 5);
      cell.Borders[1] = sideOf(r == 0 ? 1 : 4);
      cell.Borders[3] = sideOf(r == rowCount - 1 ? 3 : 4);
      (void)row.AddCell(cell);
    }
  }
  const TRect table = PaintSampleTable(*Preview, rows, colCount, tableTwips, WideString());
  // Bands of nine pixels centred on each side's line.
  const int32_t midX = (table.left + table.right) / 2, midY = (table.top + table.bottom) / 2;
  // The right and bottom bounds are exclusive: a line at x = 100 gives a band from 95 up to, but
  // not including, 105.
  auto vertical = [&](int32_t x) { return TRect{x - kZoneBefore, table.top, x + kZoneAfter + 1, table.bottom}; };
  auto horizontal = [&](int32_t y) { return TRect{table.left, y - kZoneBefore, table.right, y + kZoneAfter + 1}; };
  SideRects[0] = vertical(table.left);
  SideRects[1] = horizontal(table.top);
  SideRects[2] = vertical(table.right);
  SideRects[3] = horizontal(table.bottom);
  SideRects[4] = twoRows ? horizontal(midY) : TRect{};
  SideRects[5] = twoColumns ? vertical(midX) : TRect{};
  if (HotSide <= 5) HighlightBand(*Preview, SideRects[HotSide]);
  TCanvas& canvas = Preview->Canvas();
  const TRect all{0, 0, w, h};
  FrameRectColor(canvas, all, static_cast<TColor>(0x808080));
  BorderPaintBox->Invalidate();
}

// ---- Confirming

bool TTablePropsForm::ValidateForm() {
  // Applied first, so that a width typed just before OK reaches the copies.
  CommitPendingWidth();
  // Checks the edits that are enabled and hold a text; an undefined edit stands for differing
  // values and is no error. The first invalid one is reported and the rest wait.
  std::vector<TValEdit*> edits = {TableWidthEdt, RowHeightEdt, ColWidthEdt, CellWidthEdt};
  if (Records()[0].Alignment == 0) edits.push_back(LeftIndentEdt);
  for (TValEdit* e : DefMarginEdt) edits.push_back(e);
  for (TValEdit* e : CellMarginEdt) edits.push_back(e);
  for (TValEdit* e : edits)
    if (e->Enabled() && !e->Undefined() && !e->Text().empty() && !e->IsValueValid()) {
      // The page of the edit is brought to the front before Validate reports on it.
      PageCtrl->SetActivePage(static_cast<TTabSheet*>(e->Parent()));
      return e->Validate();
    }
  return true;
}

void TTablePropsForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  if (!ValidateForm()) {
    ModalResult = mrNone;
    return;
  }
  // Remembered after a successful check only, so a cancelled dialog doesn't change where the next
  // one opens.
  TablePropsLastPage() = PageCtrl->ActivePageIndex();
  if (BorderCmbBx->ItemIndex() >= 0) LastBorderScope() = static_cast<int32_t>(BorderCmbBx->ItemData(BorderCmbBx->ItemIndex()));
  if (ShadingCmbBx->ItemIndex() >= 0)
    LastShadingScope() = static_cast<int32_t>(ShadingCmbBx->ItemData(ShadingCmbBx->ItemIndex()));
}

// Builds a new document with a table of the same rows and the paragraph and character formats of
// its cells, but no text, and saves it as the default table. Returns false if the save fails.
static bool SaveDefaultTable(TDoc& source, int32_t tablePar, const std::vector<TRowFormat>& records) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // A copy, since the merges are removed below while the dialog still needs the records as they
  // are.
  std::vector<TRowFormat> rows = records;
  int32_t columns = 1;
  for (TRowFormat& r : rows) {
    columns = std::max(columns, r.CellCount);
    for (int32_t c = 0; c < r.CellCount; ++c) r.Cells[c].MergeFirst = r.Cells[c].MergeContinue = 0;
  }
  doc->DoOperation4(okInsertTable, static_cast<int32_t>(rows.size()), columns, reinterpret_cast<TOpArg>(&rows), 0);
  // Each cell's paragraph takes the format of the first paragraph of its cell in the table, as
  // Normal text outside any list.
  int32_t from = tablePar;
  // p walks the new table, whose cells have one paragraph each, and from follows it in the source,
  // where a cell may have several.
  for (int32_t p = 0; p < doc->ParCount() && from < source.ParCount(); ++p) {
    if (!doc->IsTablePar(p)) continue;
    // At the end of a row, source cells without a partner in the new row are skipped, so that both
    // walks start the next row together.
    if (doc->IsRowEndPar(p)) {
      while (from < source.ParCount() && source.IsTablePar(from) && !source.IsRowEndPar(from)) ++from;
      ++from;
      continue;
    }
    // The source row has run out of cells: the extra cell keeps its format and from waits at the
    // row's end.
    if (!source.IsTablePar(from) || source.IsRowEndPar(from)) continue;
    TParFormat f = source.Par(from)->Format;
    f.Set(TParFormat::Style, 0);
    f.Set(TParFormat::List, 0);
    f.Set(TParFormat::ListLevel, 0);
    f.Set(TParFormat::Collapsed, 0);
    f.Set(TParFormat::InTable, 1);
    doc->Par(p)->Format = f;
    // And the character format in force where that paragraph starts.
    TCharFormat cf;
    source.GetCharFormat(from, 0, cf);
    doc->ApplyCharFormat(TextRange(p, 0, p, doc->ParLength(p)), cf);
    // Only the first paragraph of a source cell counts; the walk goes on after its last one.
    from = source.GetCellLastPar(from) + 1;
  }
  doc->Format = dfRtf;
  // Written over the old file only once the new one is whole.
  return doc->SaveToFile(GetDefaultTablePath(), 0) == srSaved;
}

// Saves the table as the dialog shows it at the moment, whether or not the dialog is confirmed
// later.
void TTablePropsForm::DefBtnClick() {
  if (!ValidateForm()) return;
  if (!AskYesNo(Msg(SDoYouWantTheCurrent2444))) return;
  const WideString path = GetDefaultTablePath();
  ForceDirectories(FolderOfPath(path));
  // After a failed save nothing is closed. The loop below runs over a copy of the list, because
  // closing a document may change the list itself.
  if (!SaveDefaultTable(*doc_, tablePar_, Records())) return;
  // An open copy of the old file is closed only now that the new one stands.
  for (TDoc* d : std::vector<TDoc*>(OpenDocumentList()))
    if (d != doc_ && d->FileName == path) GetDocDispatcher().CloseDoc(d, true);
}

bool ExecuteTablePropsForm(TDoc& doc, TFormatRowsArgs& request) {
  if (Hook()) return Hook()(request);
  // The rows and their copies are matched by index throughout the form, and the first row is read
  // without a check, so an empty or uneven request is turned down here.
  if (request.Rows.empty() || request.Formats.size() != request.Rows.size()) return false;
  InstallFormLoader();
  std::unique_ptr<TTablePropsForm> form = CreateForm<TTablePropsForm>();
  // The dialog edits the request's copies; on Cancel the caller drops them.
  form->Prepare(doc, request);
  return form->ShowModal() == mrOk;
}
