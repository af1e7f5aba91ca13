// What the settings apply to documents and windows: the view records of the document views, the
// palette of a document, the refresh after the Options dialog, the envelope styles, and the view
// flag taken from the active document before the settings are written.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ConfigMan.h"

class TDoc;

// The preview view record (5 bytes) of ConfigMan() for a document in print preview, else the view
// record.
const uint8_t* ViewModeRecordFor(const TDoc* doc);
// Copies the four view switches of a record into the view state and, when the record's mouse
// mode differs from the current one, runs the command of that mode. Installed as the settings'
// step after loading.
void ApplyViewRecord(const uint8_t* record);
// Takes the split orientation of the active document into [View] "Flags" bit 12. Installed as the
// settings' step before saving.
void TakeViewFlagFromActiveDocument();
// Applies the document's view record with ApplyViewRecord.
void ApplyDocViewMode(const TDoc* doc);
// Makes the printing palette current for a document in print preview, else the screen palette.
void SelectPaletteForDocument(const TDoc* doc);
// After the Options dialog: interface colours, recent lists, main window, captions, toolbars,
// find and replace histories, spell checker.
void ApplyChangedSettings();
// A new document without a window whose style list holds the two envelope styles, from the RTF
// text of [Envelopes] "AddrFont" or, when that does not give both styles, from the built-in one
// (which then becomes the value of "AddrFont").
std::unique_ptr<TDoc> EnvelopeAddressFont();
