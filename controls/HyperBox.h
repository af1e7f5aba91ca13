// A box for short formatted texts with clickable links. Its text carries a mark-up of control
// characters (1 to 23) that switch bold, colours, indents and alignment, insert boxes, check
// boxes, glyphs and colour swatches, and delimit links; the box breaks it into lines for its
// width, paints it with its own scroll bar when needed and reports links under the mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ScrollBarEx.h"
#include "platform/ui/Controls.h"

struct THintInfo;

// Mark-up codes.
namespace HB {
inline constexpr char16_t kLink = 1, kHeader = 2, kHeaderEnd = 3, kTarget = 4, kPlainLink = 5, kBox = 6,
                          kFilledBox = 7, kCheck = 8, kChecked = 9, kBoxRoom = 11, kBold = 12, kLineEnd = 13,
                          kColor = 14, kDim = 15, kLineBack = 16, kSeparator = 17, kGlyph = 18, kSwatch = 19,
                          kIndent1 = 20, kIndent2 = 21, kCentre = 22, kRight = 23;
// Layout constants in screen pixels.
inline constexpr int32_t kBoxWidth = 9, kCheckWidth = 13, kLeftMargin = 8, kFirstIndent = 12, kSecondIndent = 22;
}  // namespace HB

struct THyperBoxHLink {
  bool Plain = false;     // opened with code 5: shown and found like text, never reported
  int32_t Start = 0;      // index of the opening code in the text
  int32_t End = 0;        // index of the closing code (the text's length when unclosed)
  int32_t Id = 0;
  int32_t SecondId = 0;
  std::string Target;
};

// The formatting state at a point of the text.
struct THBState {
  bool Bold = false, Indent1 = false, Indent2 = false, Centred = false, RightAligned = false;
  TColor Text = 0, Back = 0;
};

struct THBLine {
  int32_t Start = 0;  // index of its first character
  int32_t Count = 0;  // positions in the line
  int32_t Width = 0;  // pixels
  THBState State;     // at its start
  std::vector<int32_t> Widths;  // per position, 0 for codes
};

class THyperBox : public TControl {
 public:
  explicit THyperBox(TComponent* owner);
  ~THyperBox() override;
  const char* ClassName() const override { return "THyperBox"; }

  WideString Text;
  int32_t TopMargin;
  TColor BackColor, TextColor = 0x000000, LinkColor = 0xFF0000, HotLinkColor = 0x0000FF, DimColor = 0xA0A0A0;
  bool StyleLinks = true;
  bool ShowBorder = true, FlatBorder = false;
  bool InvertDarkGlyphs = false;
  bool AllowDrag = false;
  bool LayoutOnly = false;  // only breaks lines; the owner paints them
  bool HandOnLinks = false;
  int32_t LeftOffset = 0;
  int32_t VisibleLines = 0x7FFFFFFF;

  std::function<void(THyperBox& box, THyperBoxHLink& link, TPoint p, bool dbl)> OnLinkClick;
  std::function<int(int32_t id)> OnGetLinkCursor;
  std::function<void(THyperBoxHLink& link, TColor& color)> OnGetLinkColor;
  std::function<void(THintInfo& hint, int32_t id, int32_t secondId)> OnLinkHint;
  std::function<void()> OnHoverChange;
  std::function<void(THyperBox& box, int& cursor)> OnDragOver;
  std::function<void(THyperBox& box)> OnEndDrag;
  // The drag timer moved the top line (the tree view follows with its bar).
  std::function<void(THyperBox& box)> OnTopLineScrolled;

  // Breaks Text into lines and links for width pixels (0: the box's own width), with
  // topLine (none: the box's own) as the number of the first visible line; updates the scroll
  // bar and repaints.
  void BreakLines(int32_t width = 0, int32_t* topLine = nullptr);
  int32_t GetLineHeight();
  void ApplyThemeColors();
  THyperBoxHLink* LinkAt(int32_t x, int32_t y);
  THyperBoxHLink* LinkAtPosition(int32_t position);
  void PaintLine(const THBLine& line, TCanvas& c, int32_t x, int32_t y);
  void Paint(TCanvas& c) override;

  const std::vector<THBLine>& Lines() const { return lines_; }
  const std::vector<std::unique_ptr<THyperBoxHLink>>& Links() const { return links_; }
  int32_t TopLine() const { return *topLine_; }
  void SetTopLine(int32_t line);
  int32_t WidestLine() const { return widest_; }
  int32_t BreakWidth() const { return breakWidth_; }
  THyperBoxHLink* HotLink() const { return hot_; }
  THyperBoxHLink* PressedLink() const { return pressed_; }
  TScrollBarEx& ScrollBar() { return *bar_; }
  // Sizes of the items (glyph cells come from the shared strip).
  static int32_t GlyphWidth(int32_t index);
  static int32_t SwatchSize();

 protected:
  void Resized() override {}

 private:
  void BreakFor(int32_t width);
  void MakeLinks();
  void UpdateHot(TPoint p);
  int32_t LineX(const THBLine& line) const;
  void PrepareFont(TCanvas& c, bool bold, bool underline);
  void StopDrag();

  TScrollBarEx* bar_;
  std::vector<std::unique_ptr<THyperBoxHLink>> links_;
  int32_t ownTopLine_ = 0;
  int32_t textHeight_ = 0;
  int32_t breakWidth_ = 0;
  TPoint down_;
  TPoint mouse_{-1, -1};
  int32_t* topLine_;
  std::vector<THBLine> lines_;
  WideString laid_;  // the text the lines were made for (Text may change before the next break)
  int32_t lineHeight_ = 0;
  int32_t widest_ = 0;
  THyperBoxHLink* hot_ = nullptr;
  THyperBoxHLink* pressed_ = nullptr;
  bool dragging_ = false, scrollSync_ = false, timerRunning_ = false;
};

// Link mark-up: code 1, code 2, the id (and ":" and the second id), code 3, the text, code 1.
WideString MakeHyperBoxLink(int32_t id, WideStringView text);
WideString MakeHyperBoxLink2(int32_t id, int32_t secondId, WideStringView text);
// A decimal number of a mark-up group: digits only and within 32 bits, else the fallback.
int64_t ParseMarkupNumber(WideStringView digits, int64_t fallback);
// Outside text (a document's font name, a downloaded description) without code points 1 to 23,
// so that it shows as text and never becomes mark-up such as a forged link.
WideString StripHyperBoxCodes(WideStringView text);
