// The character map: a grid of one font's characters (or of favourite symbols, each in its own
// font) with a vertical scroll bar, chosen by mouse or keyboard; and the large preview that shows
// the chosen character magnified over the grid while the user moves the selection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Fonts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

class TCharMap;
class TScrollBar;
class TSymbolLargePreviewForm;

// What a map reports to: the form that shows it.
class TCharMapHost {
 public:
  virtual ~TCharMapHost() = default;
  // The map's selection moved to another code or font (the code edit, the subset box).
  virtual void CharMapCodeChanged(TCharMap& map) = 0;
  // The buttons and the hot-key row follow the maps.
  virtual void CharMapStateChanged() = 0;
  // Whether the form's code is this map's selection (it then shows it in the highlight colours).
  virtual bool IsCurrentCharMap(const TCharMap& map) const = 0;
  // The map was pressed or focused while it holds characters: the form's last used map.
  virtual void CharMapUsed(TCharMap& map) = 0;
  // The map's characters were loaded again (the subset box).
  virtual void CharMapLoaded(TCharMap& map) = 0;
  // The map took the focus: the code edit, the hot-key row and the other map follow.
  virtual void CharMapFocused(TCharMap& map) = 0;
  // The preview the maps drive (nil: none).
  virtual TSymbolLargePreviewForm* LargePreview() = 0;
  // A code as the form writes codes (decimal, or four hexadecimal digits).
  virtual WideString CodeText(uint32_t code) const = 0;
};

constexpr int32_t kNoHintIndex = static_cast<int32_t>(0x80000000u);

class TCharMap : public TControl {
 public:
  explicit TCharMap(TComponent* owner);
  ~TCharMap() override;
  const char* ClassName() const override { return "TCharMap"; }

  TCharMapHost* Host = nullptr;
  // Favourites: every item has a font of its own.
  bool PerItemFonts = false;
  WideString FontName;
  std::vector<uint32_t> Codes;
  std::vector<WideString> Fonts;  // per-item maps only
  // The character list came from the font's Unicode character table.
  bool HasUnicodeTable = false;
  // Codes a caller shows in place of the font's characters.
  std::optional<std::vector<uint32_t>> FixedCodes;

  int32_t Columns = 16, Rows = 5, VisibleRows = 5, TopRow = 0;
  int32_t CellWidth = 30, CellHeight = 30;
  uint32_t SelectedCode = 0;
  int32_t SelectedIndex = 0;
  WideString SelectedFont;
  bool ShowPreview = false;
  bool Dragging = false;
  uint64_t LastPressTick = 0;
  TScrollBar* ScrollBar = nullptr;
  // The text heights of "A" in the cell font and the large font.
  int32_t CellCharHeight = 0, LargeCharHeight = 0;
  // How often the cells were painted (tests check that a move paints only two rows).
  int32_t PaintedCells = 0;

  // The cell font (16 points) and the large one (27 points) of a face.
  static TLogFont CellFont(const WideString& face);
  static TLogFont LargeFont(const WideString& face);

  // Makes both fonts of FontName, loads its characters (or the fixed codes), and selects the
  // code that was selected when the new list holds it, else the first.
  void UpdateFonts();
  // Selects a code (the first when the list lacks it) in a font (per-item maps), keeping the
  // hint index's row (kNoHintIndex: none) and the selected row in view.
  void SelectChar(uint32_t code, const WideString& font, int32_t hintIndex, bool showPreview);
  // Selects an item by index (clamped), with its own font in per-item maps.
  void SelectIndex(int32_t index, int32_t hintIndex, bool showPreview);
  // Rows after the list changed, and the scroll bar with them.
  void RecomputeRows();
  // The index under a point of the client area: -1 beyond the list, unless the nearest existing
  // cell among the visible rows is asked for.
  int32_t CellAt(TPoint p, bool nearest) const;
  TRect CellRect(int32_t index) const;
  // The item's font: its own in per-item maps, else the map's.
  const WideString& ItemFont(int32_t index) const;
  // The drag scrolling the main window's periodic call runs while the map has the focus.
  void DragScrollStep();
  // Places and shows, or hides, the large preview.
  void UpdateLargePreview();
  void SetTopRow(int32_t row);
  // The size the grid takes: columns and rows of cells, the frame and the scroll bar.
  void SizeToGrid();
  bool Empty() const { return Codes.empty(); }
  // The first index of a code, or -1 (a font's codes are sorted; a caller's list may not be).
  int32_t IndexOf(uint32_t code) const;
  bool Holds(uint32_t code) const { return IndexOf(code) >= 0; }

  TNotifyEvent OnDblClick;
  void Paint(TCanvas& c) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 protected:
  void Resized() override;

 private:
  void PaintCell(TCanvas& c, int32_t index, int32_t column, int32_t visibleRow);
  void InvalidateRow(int32_t row);
  void KeyDown(uint16_t key);
  void Press(TPoint p);
  void EndDrag();
  bool settingScroll_ = false;
};

// The magnified character over the map: a pop-up that never takes the focus, 5/3 of a cell each
// way, passing the mouse on to the focused map.
class TSymbolLargePreviewForm : public TForm {
 public:
  TSymbolLargePreviewForm();
  const char* ClassName() const override { return "TSymbolLargePreviewForm"; }
  // The character shown and its face (at 27 points).
  uint32_t Code = 0;
  WideString FontName;
  // The map whose cell it covers.
  TCharMap* Map = nullptr;
  void SetCellSize(int32_t cellWidth, int32_t cellHeight);
  void Paint(TCanvas& c) override;

 private:
  void PassMouse(TMessage& m);
};

// Makes the form reader able to create a TCharMap by class name.
void RegisterCharMapClass();
