// The combo boxes of the toolbars: zoom, style, outline level, font and font size. Each follows
// the active document on every interface refresh, hands a typed or chosen value to its command,
// and the font, size and style lists can show a preview of the entry under the pointer (the
// painter is shared with the font and style boxes of dialogs).
#pragma once

#include <cstdint>
#include <functional>

#include "controls/AdvCombo.h"
#include "document/CharFormat.h"
#include "platform/rtl/Types.h"

class TCommandBar;
class TDoc;

constexpr int32_t kZoomCombo = 206100, kStyleCombo = 209050, kOutlineCombo = 209150, kFontCombo = 212100,
                  kSizeCombo = 212200;

class TCommandBarComboBox : public TAdvComboBox {
 public:
  explicit TCommandBarComboBox(TComponent* owner);
  const char* ClassName() const override { return "TCommandBarComboBox"; }
  // The index of its item in the bar's command list.
  int32_t ListIndex = 0;
  // Built while its toolbar was customized: a single caption entry, no commands.
  bool Customizing = false;
  // The item preview beside the open list (none without previews); owned by the combo box.
  TComboBoxHint* Preview = nullptr;
  int32_t Command() const { return static_cast<int32_t>(Tag); }
  // Enter commits and Esc goes back to the document, unless the open list takes them.
  bool HandleKey(uint16_t vk, bool alt = false) override;

 protected:
  void DoDropDown() override;
};

// Creates the combo box of a command on a bar at the layout's place (x, y: the item's cell
// before its margin); width is the combo width of the bar's toolbar.
TCommandBarComboBox* CreateToolbarCombo(TCommandBar& bar, int32_t id, int32_t listIndex, int32_t x, int32_t y,
                                        int32_t width, bool customizing);
// Brings the list and the text in line with the active document (a focused box keeps its text).
void UpdateToolbarCombo(TCommandBarComboBox& combo);
// Runs the box's command with its text or chosen entry; bad numbers warn and apply nothing. The
// focus then goes back to the document window either way.
void CommitToolbarCombo(TCommandBarComboBox& combo);
// Enter (13) commits, Esc (27) gives the focus back to the document window: true when taken.
bool ToolbarComboKeyPress(TCommandBarComboBox& combo, char16_t key);

// The character format the previews draw with: the selection's, or the Format Brush's while
// formats are being picked up.
TCharFormat GetPreviewCharFormat();
// The canvas font of a format: its face and size (limited to what a preview can show), bold,
// italic and underline, and its colour (the palette's text colour when automatic), made to stand
// out from the background.
void ApplyPreviewFont(TCanvas& canvas, const TCharFormat& format, TColor background);
// Paints the preview of the entry under the pointer (or, for a font box, of the typed name).
void DrawFontStylePreview(TComboBoxHint& hint, TCanvas& canvas);

// The size box's reading of a text: half-points, or 0 with the warning's message id (1346 not a
// number, 1347 out of range) in error. separator is the locale's decimal separator.
struct TComboNumber {
  int32_t Value = 0;
  int32_t Error = 0;
};
TComboNumber ReadFontSizeText(const WideString& text, char16_t separator);
// The zoom box's reading of a typed text: the percentage.
TComboNumber ReadZoomText(const WideString& text);
// A size in half-points as the size list shows it ("10", "10.5").
WideString FontSizeText(int32_t halfPoints);
// The number of zoom entries for a view mode: 9 percentages and the fit kinds it offers.
int32_t ZoomItemCount(uint8_t viewMode);

// Test seam: called between laying out and drawing the style preview (tests throw from it).
std::function<void(TDoc& hidden)>& StylePreviewProbe();

// Fills the command bars' combo links (creation and refresh); done at start-up.
void InstallToolbarCombos();
void UninstallToolbarCombos();
