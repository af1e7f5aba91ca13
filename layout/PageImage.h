// A laid-out page painted into an image of its own, as a printer would get it: the print palette,
// the paper colour under everything and none of the window's layers. On request it is painted as
// the window shows it with formatting marks instead (the screen palette, marks, character and
// field shading), still without selection, gridlines, boundaries or handles.
#pragma once

#include <memory>

class TBitmap;
class TPage;

struct TPageImageOptions {
  bool MarksShown = false;
};

// An image of the page's pixel size at the document's zoom (32-bit).
std::unique_ptr<TBitmap> PaintPageImage(TPage& page, const TPageImageOptions& options = {});
