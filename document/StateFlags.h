// The state flags of a document (TDoc::StateFlags): one named constant per flag the code reads or
// sets. A flag is switched for the length of a call with TDoc::PushFlag / PopFlag (or TFlagScope)
// and tested with TDoc::Flag. Taking TStateFlag, not an integer, keeps raw flag numbers out.
#pragma once

#include <cstdint>

enum TStateFlag : uint8_t {
  dsCreating = 0,             // the constructor is running
  dsReadOnly = 2,             // opened read-only; editing refused unless the settings allow it
  dsPreviewDocument = 5,      // drawn as a preview (printing): no caret, no field-range highlight
  dsLayingOutMarks = 7,       // layout places the hidden paragraphs of merged cells and row-end marks
  dsDeferredUpdate = 10,      // updates of the view wait; a scroll-bar move clears it
  dsCaretMoving = 11,         // a caret move is under way; the caret is not scrolled into view meanwhile
  dsWheelScrolling = 12,      // the view moves by the wheel
  dsPaintingEnabled = 13,     // held clear while layout is redone in bulk
  dsKeyNavigation = 14,       // the caret moves by an arrow, Home or End key
  dsScrollWithoutPaint = 15,  // ScrollTo stores the new position and paints nothing
  dsRelayingOut = 16,         // pages are laid out again (after an operation, a resize, an export)
  dsLayoutReset = 18,         // the whole layout is thrown away and rebuilt (page settings, export)
  dsNoSelectionRepaint = 19,
  dsKeepSelectedShapes = 20,
  dsNoScrollClamp = 21,  // ClampScrollPos leaves the position as it is
  dsNoView = 23,         // no view yet, or the view is held off while layout is rebuilt
  dsUseStoredCounts = 29,     // page, word and character fields show the counts stored before printing
  dsSectionRangesStale = 31,
  dsColumnsUnchecked = 32,
  dsNoInvalidate = 35,
  dsExplicitCaretFormat = 37,  // the caret carries a format of its own that typing keeps
  dsKeepCharFormat = 38,       // the current character format is not taken from the caret
  dsChangedSinceSpellPass = 39,
  dsFinishingOperation = 40,   // FinishOperation lays out and shows the results of an operation
  dsKeepView = 41,             // no scrolling to the caret in caret-scrolling mode 3
  dsSingleCharUndo = 42,       // one typed or deleted character is undone or redone
  dsKeepViewOther = 43,        // no scrolling to the caret in the other modes
  dsWholeTextNavigation = 44,  // navigation spans the whole text, not just the edited story
  dsUndoing = 45,              // Undo or UndoAll runs
  dsUndoRedo = 46,             // any undo or redo runs
  dsLinkedUndo = 47,           // the linked partner of an operation is undone or redone
  dsPasteLanguage = 48,        // text from the clipboard goes in: it takes the clipboard's language
  dsTypingLanguageFromLayout = 49,
  dsTypingLanguageFixed = 50,
  dsWholeWordFormat = 52,      // a format given with nothing selected goes to the word at the caret
  dsNeverSaved = 53,  // a new document that was never written still needs saving
  dsNoTables = 62,  // tables read from a file become plain paragraphs (text boxes); notes clear it
  dsHasWindow = 69,
  dsHyphenationProbe = 72,      // layout looks for a hyphenation candidate at the probed line
  dsHyphenationCandidate = 73,  // layout found one (TDoc::HyphenWord and the fields after it)
  dsCompanionFile = 75,
  dsChangedSinceAutoSave = 78,
  dsSaving = 80,  // the document is being written
  dsNoFieldCodeHandling = 82,
  dsReplacing = 83,
  dsDeleteOnePosition = 84,
  dsKeepFieldCodes = 85,  // field codes are not detached and reattached around a replacement
  dsKeepHyperlink = 86,
  dsHyperlinkTextEdit = 87,     // a hyperlink's shown text is inserted or replaced; the link stays
  dsCreatingContainers = 88,    // containers, notes or inserted blocks are made; their codes move along
  dsInsertingGroup = 89,        // an insertion carries field starts and the ends of bookmarks and XE fields
  dsMovingText = 90,            // text is moved; only note and header or footer containers move along
  dsRawCharFormat = 91,         // formats at positions leave out the adjustments around fields
  dsOnAtCreation1 = 92,         // set when a document is made; nothing built yet reads it
  dsHeaderFooterRefresh = 93,   // header and footer fields are evaluated for a painted page
  dsPuttingBackResults = 95,    // undo or redo puts recorded field results back
  dsInsertingClip = 96,         // a clip is inserted: author names come from the settings
  dsFieldEndInclusive = 99,     // field lookups also find a field at a position just after its end
  dsNoSpellCheckRestart = 101,  // RestartSpellCheck does nothing
  dsClipboardCollector = 106,   // the hidden clipboard collector document; it reports that file name
  dsNoPaint = 111,
  dsRulersPaintLater = 120,  // the rulers skipped a paint while painting was held back
  dsPaintHeldBack = 122,  // painting of the document is held back (printing): rulers paint later
  dsCheckingPaintedLine = 123,  // painting checks the spelling of a line it draws
  dsNoOvertype = 124,
  dsOnAtCreation2 = 128,  // set when a document is made; nothing built yet reads it
  dsKeepTypingFormat = 131,
  dsFindState = 132,
  dsKeepFindState = 133,
  dsNoteOrderHeld = 135,   // note texts are being inserted; their order is put right afterwards
  dsKeepNavigation = 138,  // ForgetNavigation keeps the item just visited
  dsSmartSpacing = 139,
  dsCellWiseDelete = 142,
  dsCollectTables = 143,
  dsNoRectCells = 145,
  dsNoCellRule = 147,
  dsKeepRowEndFormat = 149,  // a paragraph format goes to row-end paragraphs as given
  dsRenumberLists = 151,
  dsRepaintDue = 159,            // a caret move left a repaint to do
  dsHasFloatingShapes = 167,     // the cached answer of HasVisibleShapes
  dsFloatingShapesKnown = 168,   // that answer is valid (cleared after every operation)
  dsNoDelayedRepaint = 170,      // scrolling repaints at once
  dsPasting = 171,
  dsRepaintWholeSelection = 172,  // a selection change repaints the view, not just the ranges
  // Highlights (layout/Highlights.cpp).
  dsHoverStep = 230,         // a hover highlight step runs
  dsHoverMarksCommand = 231, // the hover switches formatting marks; ending and fading wait
  dsHoverEnding = 232,       // a hover highlight ends
  dsKeepMatchHighlight = 233,  // the match highlight survives selection changes and operations
  // Previews (layout/DocPreview.cpp).
  dsOffScreen = 234,          // a document never shown: previews and conversions
  dsOffScreenPrepared = 235,  // laid out for drawing into a bitmap: no scroll bars, layout complete
};
