// SVG documents drawn through librsvg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/GfxTypes.h"

class TCanvas;

class TSvgDocument {
 public:
  ~TSvgDocument();
  TSvgDocument(const TSvgDocument&) = delete;
  TSvgDocument& operator=(const TSvgDocument&) = delete;

  // None when the renderer rejects the text.
  static std::unique_ptr<TSvgDocument> Parse(const uint8_t* data, size_t size);
  // The root element's width and height when given as plain numbers (or pixels).
  bool RootWidth(double& value) const;
  bool RootHeight(double& value) const;
  // Draws the document, laid out at width x height, scaled into the rectangle.
  void Render(TCanvas& canvas, const TRect& rect, double width, double height) const;

 private:
  TSvgDocument() = default;
  void* handle_ = nullptr;  // RsvgHandle*
};

// The document with every font size bounded, as Parse reads it: the renderer's text layout stops
// the program on absurd sizes.
std::string BoundSvgFontSizes(std::string svg);

// True when SVG documents can be drawn on this system.
bool SvgRendererAvailable();
