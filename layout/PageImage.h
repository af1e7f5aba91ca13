// A laid-out page painted into an image of its own, as a printer would get it: the print palette,
// the paper colour under everything and none of the window's layers.
#pragma once

#include <memory>

class TBitmap;
class TPage;

// An image of the page's pixel size at the document's zoom (32-bit).
std::unique_ptr<TBitmap> PaintPageImage(TPage& page);
