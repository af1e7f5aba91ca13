// Stand-ins: the least behaviour of subsystems the document model calls before they exist
// (layout, the document window, the shell, the document dispatcher, the side panels, message
// dialogs, the language tools). Each is called through the name its
// subsystem will give it and is replaced by that subsystem. Definitions: document/StandIns.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TCanvas;
class TDoc;
class TList;
class TPar;
struct TCharFormat;
struct TParFormat;

// ----- Layout -----------------------------------------------------------------------------------

// One laid-out line of a paragraph (pooled). Layout adds its boxes and positions.
struct TLine {
  int32_t Start = 0;   // first text position
  int32_t Length = 0;  // number of positions
  int32_t Height = 0;
  int32_t Page = -1;  // the page that holds it; -1 while not placed
};
TLine* AcquireLine();
void ReleaseLine(TLine* line);
int32_t LinePoolCount();
// Empties the line pool and the box pools.
void TrimLayoutPools();
// TPar::ClearLines (declared with the paragraph) returns a paragraph's lines to the pool; laying
// it out again is layout's and does not happen here.

// ----- Document window --------------------------------------------------------------------------

class TDocForm : public TObject {
 public:
  explicit TDocForm(TDoc* doc) : Doc(doc) {}
  TDoc* Doc;
  uint32_t StateFlags = 0;
  bool RulerDragging[2] = {false, false};
  int32_t KeyDownCount = 0;
  bool CaretShown = false;
  void HideCaret() { CaretShown = false; }
  void UpdateCaret() {}
  void UpdateRulers() {}
};
TDocForm* CreateDocForm(TDoc* doc);
// Destroys the window, or detaches it so that the window layer closes it.
void ReleaseDocForm(TDocForm* form, bool destroyNow);
void RefreshAllDocWindows();

// The system's window text and window background colours.
int32_t SystemWindowTextColor();
int32_t SystemWindowColor();

// ----- Shell and document dispatcher ------------------------------------------------------------

// The program is ending (documents skip freeing what the process end frees).
bool ProgramEnding();
void SetProgramEnding(bool ending);
// Forgets the active document when it is this one.
void ForgetActiveDocument(TDoc* doc);
// One of the documents the dispatcher has open.
bool IsDocumentOpen(TDoc* doc);

// ----- Side panels, dialogs and keys ------------------------------------------------------------

// The readable description of a partial format ("Font: Arial; Bold" ...); options bit 0 marks a
// style without a base.
WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options);
// The text of a keyboard shortcut ("Ctrl+Shift+A").
WideString ShortcutToText(uint32_t key);

// ----- Drawing layer ----------------------------------------------------------------------------

// Makes a font file available to this process only (a portable copy's own fonts), and takes it
// back; the font layer adds these to its font configuration.
bool AddPrivateFontFile(const std::string& path);
void RemovePrivateFontFile(const std::string& path);

// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t language);
// Draws shared glyph number index at (x, y) in its own colours; returns its width.
int32_t DrawSharedGlyph(TCanvas& canvas, int32_t index, int32_t x, int32_t y);
// Message boxes stay away while this counter is above 0 (raised around spell-checker queries).
void RaiseMessageSuppression();
void LowerMessageSuppression();
// Adds the language ids of the installed spell checkers to the list.
void AddSpellCheckerLanguages(TList& languages);
