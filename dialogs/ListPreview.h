// Pictures of lists: each row a number or bullet followed by grey bars standing for the text,
// drawn in the list dialogs, the gallery, the Lists panel and the full-size preview windows.
#pragma once

#include <cstdint>

#include "controls/PopupWindows.h"
#include "document/Lists.h"
#include "platform/gfx/Canvas.h"

class TDoc;

// The seven values the full-preview service reads, in its order: Item holds the clipped flag (low
// byte; the preview does not show the whole list), Content the full rectangle (0, 0, full width,
// full height), Offset the vertical offset of the first level shown, Extra the index of the cell
// (gallery item or panel item) the caller keeps in it.
using TListPreviewMetrics = TPreviewRecord;

// Stands for a selection over several lists.
inline TAutoList* const kMixedListMarker = reinterpret_cast<TAutoList*>(static_cast<intptr_t>(-1));
// A line count that lets the preview choose.
constexpr int32_t kAutomaticLineCount = INT32_MIN;

enum TListPreviewFlag : uint8_t {
  lpDefaultMarker = 1,  // the corner "D" of the kind's default list
  lpSingleBullet = 2,   // one bullet centred, no bars
};

// Draws the list (nil: "(No list)"; kMixedListMarker: "(None)") into rect of the canvas through an
// off-screen bitmap. level is the current level (negative: none); the metrics, when given, are
// zeroed and filled.
void DrawListPreview(TAutoList* list, int32_t level, TDoc* doc, TColor background, TListPreviewMetrics* metrics,
                     const TGenerateListPreviewOptions* options, uint8_t flags, int32_t lineCount, const TRect& rect,
                     TCanvas& canvas);

// Fills the options' style names for a preview of a list. With an edited style: every other
// style of its style list that uses the list (for the dialog's current list: the associated
// style-controlled list when there is one, else the options' style-controlled list) at its list
// level, and for the dialog's current list the edited style itself at the current level (the
// given level when the options ask for it). Without one: every style of the document that uses
// the list. Levels are 0 in a single-level list.
void CollectListPreviewStyleNames(TGenerateListPreviewOptions& options, const TAutoList& list, bool currentList,
                                  const TAutoList* associated, int32_t currentLevel, int32_t givenLevel, TDoc* doc);

// The format a level's number is drawn in: the level's own format over its base (the default
// format, the first listed paragraph's, or the named style's).
TCharFormat ListPreviewNumberFormat(const TAutoList& list, int32_t level, TDoc* doc,
                                    const TGenerateListPreviewOptions* options);

// The size of a picture bullet at a font size (half-points): 85 % of the font's pixel height
// tall with the picture's proportions, within limit (each side) keeping them; at least 2 by 2.
TPoint PictureBulletSize(const TShape& picture, int32_t halfPoints, TPoint limit);

// The full-preview service's answers for a preview box (rectangle on the screen): whether its
// metrics are clipped, and then the button's place (the bottom-right corner moved up and left),
// the preview's anchor (the box's top-left corner) and the record.
bool ListPreviewBoxHit(const TListPreviewMetrics& metrics, const TRect& boxOnScreen, TPoint& buttonPos,
                       TPoint& anchor, TListPreviewMetrics& record);
// The full preview's drawing: the whole list (automatic line count, no metrics) inside the
// window's client rectangle less its 1-pixel frame.
void DrawFullListPreview(TAutoList* list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                         uint8_t flags, const TRect& client, TCanvas& canvas);
