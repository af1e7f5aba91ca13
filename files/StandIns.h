// Stand-ins of the document-files subsystem: the readers and services the load routine calls
// before they exist. Each does the least its callers need, never claims work it did not do, and
// is deleted by the work that builds the real thing. Definitions: files/StandIns.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"

class TDoc;
struct TDocReadContext;

// The HTML reader is declared in files/Readers.h; its stand-in reads nothing and returns false,
// so such a load fails with "Error opening document".

// The File Conversion dialog: the text encoding of a plain-text file to open or to save, shown
// with a preview of its bytes. The stand-in shows nothing and accepts what was proposed (true,
// Encoding and LineBreaks unchanged); tests answer through the hook with a code or Cancel (false).
struct TTextConvRequest {
  bool Opening = false;  // the reader passes false, as the dialog's callers do when reading
  const uint8_t* Preview = nullptr;
  size_t PreviewLength = 0;
  int32_t Encoding = -1;   // in: proposed; out: chosen (a text-encoding code)
  int32_t LineBreaks = 0;  // saving: the line-end code proposed and chosen
  int32_t Font = 0;        // the font to preview with (a font handle)
};
bool ExecuteTextConvForm(TTextConvRequest& request);
using TTextConvFormHook = std::function<bool(TTextConvRequest& request)>;
void SetTextConvFormHook(TTextConvFormHook hook);

// ----- RTF reader: destinations that no part reads. Their groups are skipped, so that such files
// read as their text.
enum TRtfStandInAction : uint8_t {
  rsaNone,        // the word is ignored
  rsaSkipGroup,   // the destination's group is skipped
  rsaParseGroup,  // the destination's group is read as ordinary text
};
TRtfStandInAction RtfStandInDestination(int32_t keyword);

// ===== Save commands (files/SaveCommands.cpp) =====
// The clipboard's holder document, into which a selection of several ranges or of table cells is
// copied to be written on its own (the caller deletes it). The clipboard code installs it at
// start-up; without it there is none (nil) and such a selection is not saved (the save commands
// say that it cannot be saved yet).
TDoc* MakeSelectionHolder(TDoc& doc);
void SetSelectionHolderHook(TDoc* (*hook)(TDoc& doc));
// The writing statistics, told after each successful save: they do not exist yet; the stand-in
// only counts the saves it was told of.
void NoteSavedForWritingStatistics(TDoc& doc);
int32_t& WritingStatisticsSaves();
// The document window's close query, which offers to save changes: it does not exist yet. The
// stand-in asks nothing: a document without changes may close, a modified one refuses (so that no
// change is lost unasked); tests answer through the hook.
bool DocWindowCloseQuery(TDoc* doc);
using TDocWindowCloseQueryHook = std::function<bool(TDoc* doc)>;
void SetDocWindowCloseQueryHook(TDocWindowCloseQueryHook hook);

// ===== Batch conversion (files/forms/BatchConversion.cpp) =====
// Whether batch conversion can write a target format code (the combo's codes: 0 RTF, 1 Word
// binary, 2 Office Open XML, 4 encrypted, 6 plain text, -1 eBook, -2 PDF). PDF and eBooks are
// written once their exports are installed (BatchPdfExport, BatchEbookExport); until then those
// targets are refused before anything is converted.
bool BatchTargetWritable(int32_t code);
