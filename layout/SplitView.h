// Split view: one document window showing two panes of the same document. Only the active
// pane is live; the other is a picture painted by switching the document to its view state and
// back (TDoc::PaintOtherPane, layout/SplitView.cpp).
#pragma once

#include <cstdint>

struct TPoint;
struct TRect;
class TBitmap;
class TCanvas;
class TDoc;

// Set while a document's view state is temporarily the other pane's (painting and caret code
// can tell it from a real change).
bool SplitPanesSwitching();

// Multiplies the three colour bytes of every pixel of a rectangle by 5/6.
void DimPixels(TBitmap& bitmap, const TRect& rect);

// Draws the inactive pane's picture (and the pane's background beyond it) into a canvas whose
// (0, 0) is the given point of the document window's client area.
void PaintInactivePane(TDoc& doc, TCanvas& canvas, TPoint origin);
// Draws the inactive pane's picture and the bar between the panes into the document window.
void PaintSplitPanes(TDoc& doc, TCanvas& window);

// Tests set it to act (or fail) right after the other pane was painted into its picture, while
// the document still shows that pane's view state.
extern void (*OtherPanePaintedHook)(TDoc& doc);
