/*
 * Loads SVG text into a librsvg handle and draws it on a canvas through cairo. Parse copies the
 * input, clamps its font sizes and only then hands it to the library; the document it returns owns
 * the handle until destruction. The root size queries and Render all work from that handle, and
 * Render maps a layout size chosen by the caller onto a target rectangle.
 */
#include "platform/gfx/SvgRenderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/Canvas.h"

namespace {

RsvgHandle* AsHandle(void* p) { return static_cast<RsvgHandle*>(p); }

// Leaves value untouched when it returns false, so a caller's default survives a missing length or
// one in another unit.
bool PlainLength(gboolean has, const RsvgLength& length, double& value) {
  if (!has || length.unit != RSVG_UNIT_PX) return false;
  value = length.length;
  return true;
}

// The renderer's text layout stops the whole program on absurd font sizes (its font cannot be made
// and a measured height comes out negative), so every font size in a document is bounded before it
// is parsed. Relative sizes multiply through nesting, so they get a tighter bound.
constexpr double kMaxFontPixels = 4096;
constexpr double kMaxRelativeEms = 10;

// Pixels per unit of an absolute size; 0 for relative units (em, ex, rem, %).
double PixelsPerUnit(const std::string& unit, bool& relative) {
  relative = false;
  if (unit.empty() || unit == "px") return 1;
  // 12pt comes to 16 pixels.
  if (unit == "pt") return 96.0 / 72;
  if (unit == "pc") return 16;
  if (unit == "in") return 96;
  if (unit == "cm") return 96 / 2.54;
  if (unit == "mm") return 96 / 25.4;
  if (unit == "q") return 96 / 101.6;
  // From here on the factor converts to ems instead of pixels: 250% becomes 2.5, to be held
  // against kMaxRelativeEms.
  relative = true;
  if (unit == "%") return 0.01;
  if (unit == "ex") return 0.5;
  return 1;  // em, rem and anything unknown count as ems
}

// Scans the raw text rather than parsed XML, so it catches both the attribute form
// (font-size="...") and the style form (font-size: ...).
void BoundFontSizesInPlace(std::string& svg) {
  static const char kKey[] = "font-size";
  // Replacements happen behind the key just found, so resuming at at + 1 stays valid even when the
  // text changes length.
  for (size_t at = svg.find(kKey); at != std::string::npos; at = svg.find(kKey, at + 1)) {
    size_t p = at + sizeof kKey - 1;
    while (p < svg.size() && isspace(static_cast<unsigned char>(svg[p]))) ++p;
    if (p >= svg.size()) break;
    if (svg[p] == '=') {
      ++p;
      while (p < svg.size() && isspace(static_cast<unsigned char>(svg[p]))) ++p;
      if (p >= svg.size() || (svg[p] != '"' && svg[p] != '\'')) continue;
      ++p;
    } else if (svg[p] == ':') {
      ++p;
    } else {
      // Longer names such as font-size-adjust end up here, because neither '=' nor ':' follows the
      // key.
      continue;
    }
    while (p < svg.size() && isspace(static_cast<unsigned char>(svg[p]))) ++p;
    size_t end = p;
    while (end < svg.size() && (isdigit(static_cast<unsigned char>(svg[end])) || strchr("+-.eE", svg[end]))) ++end;
    if (end == p) continue;  // a keyword such as "large", or a function: nothing absurd to bound
    size_t unitEnd = end;
    while (unitEnd < svg.size() && (isalpha(static_cast<unsigned char>(svg[unitEnd])) || svg[unitEnd] == '%'))
      ++unitEnd;
    std::string number = svg.substr(p, end - p), unit = svg.substr(end, unitEnd - end);
    // PixelsPerUnit compares against lower-case names, so PT has to become pt first.
    for (char& c : unit) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    char* stop = nullptr;
    double value = strtod(number.c_str(), &stop);
    bool relative = false;
    double factor = PixelsPerUnit(unit, relative);
    double limit = relative ? kMaxRelativeEms : kMaxFontPixels;
    // The whole number must be consumed and finite: 1.2.3px stops early and 1e999px overflows, and
    // both are replaced by 16px.
    bool parsed = stop == number.c_str() + number.size() && std::isfinite(value);
    // 5000pt is about 6667 pixels and becomes 4096px, while 1500% is 15 ems and becomes 10em. The
    // sign is kept.
    if (parsed && std::fabs(value * factor) <= limit) continue;
    char text[40];
    if (relative)
      snprintf(text, sizeof text, "%gem", parsed ? std::copysign(limit, value) : 1.0);
    else
      snprintf(text, sizeof text, "%gpx", parsed ? std::copysign(limit, value) : 16.0);
    // Only the number and its unit are replaced; a closing quote or later declarations stay in
    // place.
    svg.replace(p, unitEnd - p, text);
  }
}

}  // namespace

std::string BoundSvgFontSizes(std::string svg) {
  BoundFontSizesInPlace(svg);
  return svg;
}

TSvgDocument::~TSvgDocument() {
  if (handle_) g_object_unref(AsHandle(handle_));
}

std::unique_ptr<TSvgDocument> TSvgDocument::Parse(const uint8_t* data, size_t size) {
  if (!data || size == 0) return nullptr;
  GError* error = nullptr;
  // Clamping may change the length, so it works on a copy and the caller's bytes stay as they are.
  std::string text(reinterpret_cast<const char*>(data), size);
  BoundFontSizesInPlace(text);
  // Local data only: external references are not followed without a base file.
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<TSvgDocument> doc(new TSvgDocument());
  doc->handle_ = handle;
  return doc;
}

bool TSvgDocument::RootWidth(double& value) const {
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewBox{};
  // The call reports all three dimensions together; only the width is used here.
  rsvg_handle_get_intrinsic_dimensions(AsHandle(handle_), &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                       &viewBox);
  return PlainLength(hasWidth, width, value);
}

bool TSvgDocument::RootHeight(double& value) const {
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(AsHandle(handle_), &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                       &viewBox);
  return PlainLength(hasHeight, height, value);
}

void TSvgDocument::Render(TCanvas& canvas, const TRect& rect, double width, double height) const {
  // Returning before BeginCairo leaves the canvas untouched, and the size check keeps the scale
  // below from dividing by zero.
  if (rect.IsEmpty() || width <= 0 || height <= 0) return;
  auto* cr = static_cast<cairo_t*>(canvas.BeginCairo());
  if (!cr) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_translate(cr, rect.left, rect.top);
  // A layout width of 200 in a rectangle 100 wide scales by 0.5. The axes scale separately, so
  // other proportions stretch the picture. Scaling comes after the translation, which therefore
  // stays in canvas units.
  cairo_scale(cr, rect.Width() / width, rect.Height() / height);
  RsvgRectangle viewport{0, 0, width, height};
  GError* error = nullptr;
  // A failed rendering is not reported to the caller; the error is freed and EndCairo still runs
  // to match BeginCairo.
  if (!rsvg_handle_render_document(AsHandle(handle_), cr, &viewport, &error) && error) g_error_free(error);
  canvas.EndCairo(cr);
}

bool SvgRendererAvailable() { return true; }
