// A short read-only text with simple formatting in the colours of a tooltip: command hints and
// the notes of message dialogs. Its caret mark-up ("^" and one letter) switches bold, italic,
// underline and colours or ends the line; the viewer wraps at word boundaries and can narrow
// itself to the smallest width that keeps its line count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Controls.h"

// The formatting state: colour index 0 the tooltip text colour, 1 red, 2 blue, 3 green,
// 4 cornflower blue, 5 crimson.
struct TRVState {
  bool Bold = false, Italic = false, Underline = false;
  uint8_t Color = 0;
};

struct TRVLine {
  TRVState State;      // at its start
  int32_t Start = 0;   // index of its first character
  int32_t Length = 0;  // characters, codes included
  int32_t Width = 0;   // pixels
};

class TRichViewer : public TControl {
 public:
  explicit TRichViewer(TComponent* owner);
  const char* ClassName() const override { return "TRichViewer"; }
  // The text as laid out, after the no-break adjustments.
  const WideString& Text() const { return text_; }
  void SetText(const WideString& text);
  // Narrows the viewer to the smallest width not below minimumWidth that gives no more lines
  // than it has now.
  void ShrinkToFit(int32_t minimumWidth);
  const std::vector<TRVLine>& Lines() const { return lines_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t Margin() const { return margin_; }
  // The height the lines take with the margins.
  int32_t ContentHeight() const;
  static TColor ColorOf(uint8_t index);
  void Paint(TCanvas& c) override;

 protected:
  void Resized() override;

 private:
  void Layout();
  void SetFont(TCanvas& c, const TRVState& s);

  WideString text_;
  int32_t margin_;
  int32_t lineHeight_ = 0;
  std::vector<TRVLine> lines_;
};

// The text with the no-break spaces the viewer puts in: after an article when englishInterface,
// and before characters that must not begin a line.
WideString PrepareViewerText(const WideString& text, bool englishInterface);
