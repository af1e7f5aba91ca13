#include "platform/gfx/SvgRenderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/gfx/Canvas.h"

namespace {

RsvgHandle* AsHandle(void* p) { return static_cast<RsvgHandle*>(p); }

bool PlainLength(gboolean has, const RsvgLength& length, double& value) {
  if (!has || length.unit != RSVG_UNIT_PX) return false;
  value = length.length;
  return true;
}

}  // namespace

TSvgDocument::~TSvgDocument() {
  if (handle_) g_object_unref(AsHandle(handle_));
}

std::unique_ptr<TSvgDocument> TSvgDocument::Parse(const uint8_t* data, size_t size) {
  if (!data || size == 0) return nullptr;
  GError* error = nullptr;
  // Local data only: external references are not followed without a base file.
  RsvgHandle* handle = rsvg_handle_new_from_data(data, size, &error);
  if (!handle) {
    if (error) g_error_free(error);
    return nullptr;
  }
  std::unique_ptr<TSvgDocument> doc(new TSvgDocument());
  doc->handle_ = handle;
  return doc;
}

bool TSvgDocument::RootWidth(double& value) const {
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewBox{};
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
  if (rect.IsEmpty() || width <= 0 || height <= 0) return;
  auto* cr = static_cast<cairo_t*>(canvas.BeginCairo());
  if (!cr) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_translate(cr, rect.left, rect.top);
  cairo_scale(cr, rect.Width() / width, rect.Height() / height);
  RsvgRectangle viewport{0, 0, width, height};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(AsHandle(handle_), cr, &viewport, &error) && error) g_error_free(error);
  canvas.EndCairo(cr);
}

bool SvgRendererAvailable() { return true; }
