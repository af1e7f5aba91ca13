// The parameterised commands' records and the steps that other commands and windows reuse.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

class TDoc;

// The parameter of 200600 (add a favourite): the target, the folder among the favourites (empty:
// the favourites folder itself) and the link's name (empty: the target's file name without its
// extension).
struct TFavoriteParams {
  WideString Target;
  WideString Folder;
  WideString Name;
};
// The favourites folder ("Favorites" in the user data folder), with its closing delimiter.
WideString FavoritesFolder();
// Writes the favourite's link; a name that cannot be a file name is refused with a message.
bool AddFavorite(const TFavoriteParams& favorite);

// The zoom step of 206200: the percentage moves by the step, within 10 to 500.
void StepZoom(TDoc& doc, const TZoomAtParams& params);

// The style combo box's action: the index of the named style, or of a new style made from the
// selection after the user agreed; -1 when there is none.
int32_t FindOrCreateStyle(TDoc& doc, const WideString& name);
void ApplyStyleCommand(TDoc& doc, const WideString& name);
// Gives each run of the selected paragraphs whose outline level differs the heading of the level,
// in one operation.
void ApplyOutlineLevel(TDoc& doc, int32_t level);
