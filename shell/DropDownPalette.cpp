// The document colour palette of the four colour commands' buttons.
#include <vector>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "controls/ColorPal.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "platform/ui/Application.h"
#include "shell/DropDowns.h"

namespace {

// The Format Brush edits its stored format in place of the selection.
bool FormatEditing() { return MouseToolMode() == 2; }

// An undefined value in a format means it carries no single colour, which the palette knows as
// kMixedColor.
uint32_t StoredColor(int32_t value) { return value == kUndefined32 ? kMixedColor : static_cast<uint32_t>(value); }

// The order is strict: equal positions are not before each other, and the overlap test below
// relies on that.
bool Before(const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

// The common shading of the cells the selection (or the caret) takes in.
uint32_t SelectedCellsShading(TDoc& d) {
  TTextRange table;
  std::vector<TTableRow*> rows;
  d.GetSelectionTableRows(table, &rows);
  uint32_t result = kMixedColor;
  bool first = true;
  // Rows are recognised by their end paragraph only, so the first paragraph of the current row is
  // carried along and moves past each row end, also when no row object is found there.
  int32_t rowFirst = table.Start.Pos.Par;
  for (int32_t p = table.Start.Pos.Par; p <= table.End.Pos.Par && p < d.ParCount(); ++p) {
    if (!d.IsRowEndPar(p)) continue;
    const int32_t firstPar = rowFirst;
    rowFirst = p + 1;
    const TTableRow* row = d.GetTableRow(p);
    if (!row) continue;
    for (int32_t c = 0; c < row->Format.CellCount; ++c) {
      TTextRange cell;
      d.GetCellRangeByIndex(firstPar, c, cell);
      bool hit = false;
      if (!d.HasSelection()) {
        // With only a caret, whole paragraphs are compared and both the first and the last
        // paragraph of the cell count.
        hit = d.Caret.Pos.Par >= cell.Start.Pos.Par && d.Caret.Pos.Par <= cell.End.Pos.Par;
      } else {
        for (int32_t r = 0; r < d.Selection->Count() && !hit; ++r) {
          const TTextRange& s = *d.Selection->Ranges(r);
          // Two ranges overlap when each starts before the other ends. A selection that ends
          // exactly where a cell starts does not take that cell in.
          hit = Before(s.Start.Pos, cell.End.Pos) && Before(cell.Start.Pos, s.End.Pos);
        }
      }
      if (!hit) continue;
      const uint32_t shading = row->Format.Cells[c].Shading;
      // The first cell hit sets the colour and the first different one ends the search. When no
      // cell is hit, the result stays kMixedColor.
      if (first) {
        result = shading;
        first = false;
      } else if (shading != result) {
        return kMixedColor;
      }
    }
  }
  return result;
}

}  // namespace

// On false the colour is left untouched, so the caller has to go by the return value. Any command
// other than 705 reads the highlight.
bool StoredFormatColor(int32_t command, uint32_t& color) {
  if (!FormatEditing()) return false;
  color = StoredColor(command == 705 ? FormatBrush().CharFormat.Color : FormatBrush().CharFormat.BackColor);
  return true;
}

uint32_t CurrentCommandColor(int32_t command) {
  switch (command) {
    case 704: return GeneralOptions.HiliteCol;
    case 705: return FormatEditing() ? StoredColor(FormatBrush().CharFormat.Color) : GeneralOptions.FontCol;
    case 12150: {
      TCharFormat cf;
      TParFormat pf;
      // The call fills both formats, though only the underline colour of the character format is
      // used here.
      CommandFormats(12150, cf, pf);
      return cf.UnderlineColor == kUndefined32 ? kMixedColor : static_cast<uint32_t>(cf.UnderlineColor);
    }
    case 16180:
      if (TDoc* d = ActiveDocument()) return SelectedCellsShading(*d);
      return kMixedColor;
    default: return kMixedColor;
  }
}

// The form is made once and reused for all colour commands. Its handlers read paletteCommand_ when
// a colour is picked, not when they are set up, so the command has to be stored before the palette
// shows.
void TDropDownMenus::PreparePalette(int32_t command) {
  if (!palette_) {
    palette_ = new TColorPalForm(owner_);
    palette_->Palette()->OnChange = [this](TObject*) {
      // Hiding comes first, so the colour is applied with the palette already gone; the loop in
      // ShowPalette ends once this handler has returned.
      palette_->Hide();
      PaletteColorChosen(paletteCommand_, palette_->Palette()->SelectedColor);
    };
    palette_->Palette()->OnCloseRequest = [this](TObject*) { palette_->Hide(); };
  }
  paletteCommand_ = command;
  TColorPal& pal = *palette_->Palette();
  TColorPalEntry& automatic = pal.Entries[0];
  automatic.Color = kAutomaticColor;
  automatic.Shown = true;
  const bool none = command == 704 || command == 16180;
  automatic.Caption = MsgW(none ? 195 : 856);
  // "(None)" shows no swatch; "Auto" shows the automatic text colour.
  automatic.DisplayColor = none ? kNoSwatchColor : 0;
  // Only 704 and 705 pass their own number as the kind; underline colour and cell shading share
  // kind 0.
  pal.PaletteKind = command == 704 || command == 705 ? command : 0;
  pal.SelectedColor = CurrentCommandColor(command);
  // Rebuild comes last, after the first entry, the kind and the selected colour have been set for
  // this command.
  pal.Rebuild();
}

// This does not return until the palette has closed, so code after a call runs with the choice
// already made or dropped. PaletteShown() is true for all that time.
void TDropDownMenus::ShowPalette(int32_t command, const TRect& button) {
  PreparePalette(command);
  palette_->PlaceAt(button.left, button.bottom, &button);
  paletteShown_ = true;
  // The handle is taken up front so that the loop can look the window up by it; Visible() is asked
  // only after the window was found, and the loop also ends when the application terminates.
  const uint32_t handle = palette_->Handle();
  palette_->Show();
  // A message loop of its own runs while the palette shows; the other windows stay enabled so
  // that a click on them closes it.
  while (Application().FindWindowByHandle(handle) && palette_->Visible() && !Application().Terminated())
    Application().HandleMessage();
  paletteShown_ = false;
}

void TDropDownMenus::PaletteColorChosen(int32_t command, uint32_t color) {
  TDoc* d = ActiveDocument();
  // Only the three character colours go into the stored format. Cell shading has no place there,
  // so 16180 goes on to the document even while the Format Brush is editing.
  if (FormatEditing() && (command == 12150 || command == 704 || command == 705)) {
    TCharFormat& stored = FormatBrush().CharFormat;
    const int32_t c = static_cast<int32_t>(color);
    if (command == 12150) {
      stored.UnderlineColor = c;
      // A colour alone would not show: the stored format gets a single underline when it has none.
      if ((stored.Underline == 0 || stored.Underline == kUndefined32) && color != kAutomaticColor) stored.Underline = 1;
    } else {
      (command == 705 ? stored.Color : stored.BackColor) = c;
    }
    RefreshCommandControls();
    return;
  }
  switch (command) {
    case 12150: {
      uint32_t c = color;
      ExecuteCommandWithParam(212500, &c);
      // At a bare caret the format is read back after the colour was set, and a single underline
      // is added if there is none. With a selection only the colour is applied.
      if (d && !d->HasSelection()) {
        TCharFormat cf;
        TParFormat pf;
        CommandFormats(12150, cf, pf);
        if (cf.Underline == 0) {
          int32_t single = 1;
          ExecuteCommandWithParam(212400, &single);
        }
      }
      break;
    }
    case 16180: {
      uint32_t c = color;
      ExecuteCommandWithParam(215100, &c);
      break;
    }
    case 704:
    case 705: {
      // The colour first becomes the current one for its button and the controls are refreshed;
      // only then is it applied, so the commands below find the new value in the options.
      const bool font = command == 705;
      (font ? GeneralOptions.FontCol : GeneralOptions.HiliteCol) = color;
      RefreshCommandControls();
      // If the mouse tool of this colour is already on (5 for font, 4 for highlight), the button's
      // command is not run again. The colour goes to the selection if there is one; otherwise it
      // is just kept for the tool.
      if (MouseToolMode() == (font ? 5 : 4)) {
        if (d && d->HasSelection()) ExecuteCommand(font ? 12520 : 12500);
      } else {
        ExecuteCommand(command);
      }
      break;
    }
    default: break;
  }
}
