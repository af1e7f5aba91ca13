/*
 * Writes texts, numbers and destinations in PDF syntax and records drawing calls. Each drawing
 * method of the recorder fills one TPdfCall and appends it to Calls, which therefore keeps drawing
 * order. Of picks out one kind, and ClipDepth follows pushes and pops.
 */
#include "document/PdfTarget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

std::string PdfTextString(WideStringView text) {
  // A text that begins with U+00FF U+00FE would read back as UTF-16, so it is written so.
  bool wide = text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE;
  for (const char16_t c : text) wide = wide || c >= 0x100;
  std::string out;
  if (!wide) {
    for (const char16_t c : text) out.push_back(static_cast<char>(c));
    return out;
  }
  out = "\xFE\xFF";
  // High byte first: U+20AC becomes 20 AC.
  for (const char16_t c : text) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

std::string PdfNumber(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == 0) return "0";
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  // 595.276 has exponent 2 and gets 12 decimals, 15 digits in all. From exponent 14 up there are
  // none.
  const int decimals = std::clamp(14 - exponent, 0, 20);
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  std::string s(buffer, r.ptr);
  // Without a point the zeros are part of the value, as in 1000000000000000, and must stay.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative number such as -1e-30 rounds to zero but keeps its sign.
  if (s == "-0") s = "0";
  return s;
}

std::string PdfDestination(int32_t pageObject, double y) {
  return "[" + std::to_string(pageObject) + " 0 R /XYZ null " + PdfNumber(y) + " 0]";
}

// The pointers lead into Calls and can dangle once another call is recorded.
std::vector<const TPdfCall*> TRecordingPdfTarget::Of(TPdfCallKind kind) const {
  std::vector<const TPdfCall*> out;
  for (const TPdfCall& c : Calls)
    if (c.Kind == kind) out.push_back(&c);
  return out;
}

void TRecordingPdfTarget::TextOut(const TCharFormat& format, int32_t count, const char16_t* text, int32_t x,
                                  int32_t baselineY) {
  TPdfCall c;
  c.Kind = pcText;
  c.Format = format;
  if (text && count > 0) c.Text.assign(text, static_cast<size_t>(count));
  c.X = x;
  c.Y = baselineY;
  // Copied, because the drawing refills the widths before each run.
  c.GlyphWidths = GlyphWidths;
  Calls.push_back(std::move(c));
}

void TRecordingPdfTarget::FillRect(const TRect& r, TColor color) {
  TPdfCall c;
  c.Kind = pcFill;
  c.Rect = r;
  c.Color = color;
  Calls.push_back(std::move(c));
}

void TRecordingPdfTarget::Wave(int32_t x1, int32_t x2, TColor color, int32_t thickness, int32_t amplitude,
                               int32_t period, int32_t y) {
  TPdfCall c;
  c.Kind = pcWave;
  c.X = x1;
  c.X2 = x2;
  c.Y = y;
  c.Color = color;
  c.Thickness = thickness;
  c.Amplitude = amplitude;
  c.Period = period;
  Calls.push_back(std::move(c));
}

void TRecordingPdfTarget::PushClipRect(const TRect& r) {
  TPdfCall c;
  c.Kind = pcPushClip;
  c.Rect = r;
  Calls.push_back(std::move(c));
  ++ClipDepth;
}

void TRecordingPdfTarget::PopClip() {
  TPdfCall c;
  c.Kind = pcPopClip;
  Calls.push_back(std::move(c));
  --ClipDepth;
}

void TRecordingPdfTarget::DrawPicture(const TRect& r, TDocGraphic& picture) {
  TPdfCall c;
  c.Kind = pcPicture;
  c.Rect = r;
  // Only the address is kept, so the picture must outlive the record's use.
  c.Picture = &picture;
  Calls.push_back(std::move(c));
}
