// What the active document's selection means for the command bars: the context that brings the
// contextual toolbars onto the band, and the counts their captions show.
#pragma once

#include <cstdint>

class TDoc;
struct TBarContext;
struct TToolbarCounts;

// Fills the document's facts of the context (header or footer editing, the list, table, pictures,
// lines, notes, links, fields and drop caps at the selection, and the views it is in). The
// selection's object lists are refreshed on the way.
void ReadDocumentBarContext(TDoc& doc, TBarContext& c);

// The counts the caption of toolbar id reads (only those it shows are counted).
TToolbarCounts DocumentToolbarCounts(TDoc& doc, int32_t id);
