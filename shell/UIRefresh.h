// How the main window's interface follows the program's state: the one refresh that every change
// asks for (RequestUIUpdate) and the idle pass runs, the document windows' captions, the pointer
// shape after a busy time and the caret marker.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TCanvas;
class TDoc;
class TObject;
struct TRect;

// The refresh: the menu's states, the view mode, the command bars, the rulers, the Control
// Boards, the status texts and the document bar, with the main window's layout held until the
// end (one layout pass). It returns at once while it runs, while the program ends, while a
// failed document is recovered, while the lock or the hold byte is set, and while the active
// document is busy. The main window installs it as the interface link's refresh.
void RunUpdateUI();
bool UIRefreshRunning();
// Refreshes run to their end, for tests and the benchmark.
int32_t UIRefreshCount();

// The main window's notice bytes: the pointer-refresh byte (the next idle pass sets the pointer
// shape again) and the refresh-hold byte (while set the full refresh is skipped).
uint8_t& PointerRefreshByte();
uint8_t& RefreshHoldByte();
// Sets the pointer shape of the document window under the pointer by sending it a mouse move;
// within 50 ms of a command it only raises the pointer-refresh byte for the idle pass.
void RefreshMousePointer();

// The busy cursor for the screen, until the idle pass finds the document idle again.
void ShowBusyCursor();
bool& BusyCursorShown();

// A document window's caption: the shortened file name, marked as a copy, read-only or restored.
WideString DocCaptionText(const TDoc& doc, const WideString& shortenedName);
// Whether a document was restored from a safe copy (it keeps that copy as its own).
bool IsRestoredDoc(const TDoc& doc);
// The caption of one document window, or of every one when doc is null; asks for a refresh.
void UpdateDocCaptions(TDoc* doc);

// The caret marker of the active document: drawn with an exclusive-or (so that drawing it twice
// restores every pixel) and erased again; the window's marker-shown flag follows.
void ShowCaretMarker();
void HideCaretMarker();
bool CaretMarkerShown();

// Draws one entry of an own-drawn list of strings (a combo box's entries; index -1: the text the
// box shows): the control's font and colours, the selection's colours when selected, the text
// inside the rectangle narrowed by one scaled pixel at the left and the right.
void DrawListEntry(TObject* sender, TCanvas& canvas, int index, const TRect& rect, bool selected);
