// The print dialog: the destination and its medium, the page ranges, odd or even pages, reverse
// order, two-sided printing with the options of each printer, booklets with cut lines, pages per
// sheet side, the actual paper size, copies and collate. The print job runs with its choices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/TwoSidePrnOptions.h"
#include "platform/rtl/Types.h"
#include "platform/sys/Printing.h"

class TWindow;
class TComboBox;

// ----- Page ranges ------------------------------------------------------------------------------

// Reads page numbers and ranges ("1, 3; 7-9") from the first 1,024 characters of text: blanks are
// dropped, "," and ";" separate the items, "a-b" is a range. Numbers saturate, so one past
// pageCount is invalid and never wraps. Fills pairs with 0-based (first, last) and answers true;
// false when any item is no number, lies outside 1..pageCount or runs backwards. Text without
// items is valid and gives no pairs.
bool ParsePageRanges(WideStringView text, int32_t pageCount, std::vector<int32_t>& pairs);

// ----- Two-sided options of each printer ("PrnDuplexInfoEx") ------------------------------------

// The flat list of printer names, each followed by its three-character code.
std::vector<std::string> SplitPrinterDuplexInfo(const std::string& setting);  // "||" separates
std::string JoinPrinterDuplexInfo(const std::vector<std::string>& list);
// A missing or short code, or a character out of range, reads as "0".
TDuplexInfo DecodeDuplexCode(std::string_view code);
std::string EncodeDuplexCode(const TDuplexInfo& info);
// The printer's options; false when the printer has none yet (info is then zero).
bool FindPrinterDuplexInfo(const std::vector<std::string>& list, const std::string& printer, TDuplexInfo& info);
// Puts the printer and its code at the front, dropping an older pair of the same printer.
void StorePrinterDuplexInfo(std::vector<std::string>& list, const std::string& printer, const TDuplexInfo& info);

// ----- The dialog -------------------------------------------------------------------------------

// What the dialog needs of the document.
struct TPrintDialogInput {
  int32_t PageCount = 1;          // the document's pages, envelope pages included
  int32_t EnvelopePageCount = 0;  // pages at the end that belong to attached envelopes
  int32_t CurrentPage = 0;        // 0-based
  bool HasSelection = false;
  int32_t FirstPageWidth = 0;     // the first section's paper, twips
  int32_t FirstPageHeight = 0;
  WideString DocumentName;        // proposes the PDF file name
  // Print mode from the command line with the switch that suppresses the dialog: OK at once.
  bool AcceptAtOnce = false;
  // The destination to choose (a printer named on the command line); empty for the one of the
  // last accepted dialog, else the default.
  std::string Destination;
};

enum TPrintRangeKind : uint8_t { prAllPages, prCurrentPage, prSelection, prPageRanges };

// The choices of an accepted dialog. The dialog also stores the settings it keeps: the "Print"
// flags, "PrnDuplexInfoEx" and "BookletSize" (PrintOptions) and the driver settings
// (PrintDriverSettings).
struct TPrintChoices {
  TPrintDriverSettings Settings;  // destination, medium, copies (1 on the record; see below)
  std::string OutputFile;         // "Print to PDF": the file to write (UTF-8 path)
  TPrintRangeKind Range = prAllPages;
  std::vector<int32_t> PageRanges;  // 0-based (first, last) pairs; empty for a selection
  TDuplexInfo DuplexInfo;           // the printer's options when two-sided, else zero
  bool TwoSided = false;
  bool Collate = false;
  bool CutLines = false;
  uint8_t PrintFilter = 0;  // 0 all, 1 odd, 2 even pages
  bool ReversePageOrder = false;
  bool PrintBooklets = false;
  int32_t BookletSize = 2147483647;  // 4..64, or 2147483647 for "Max"
  uint8_t PagesPerSheetIndex = 0;    // 0-5: 1, 2, 4, 6, 8, 16 pages per side
  int32_t ActualPaperIndex = 0;      // 0 the page's own size, else a row of PaperSizes + 1
  int32_t CopiesRequested = 1;
  // The user's settings while a mode forced them (booklets force two-sided printing on, several
  // pages per side force collate on): the job puts them back afterwards.
  bool SavedTwoSided = false;
  bool SavedCollate = false;
};

// Shows the print dialog modally (the other windows are disabled meanwhile). True on OK with
// the choices filled.
bool ShowPrintDialog(const TPrintDialogInput& input, TPrintChoices& choices);
// The choices the dialog opens with, taken as if OK were pressed at once, without showing it (a
// print run from the command line that asks nothing). False when they cannot be taken (the
// destination asked for does not exist); the reason has been shown.
bool TakeOpeningPrintChoices(const TPrintDialogInput& input, TPrintChoices& choices);
// The PDF file the dialog proposes for a document: beside the document, with its name and
// ".pdf"; in the home folder for a document without a folder.
WideString ProposedPdfPath(const WideString& documentName);

// The pages per sheet side of an index (1, 2, 4, 6, 8, 16).
int32_t PagesPerSheetOfIndex(int index);

// While the dialog is open: the control with a control number of the dialog's table (nil when
// the dialog is closed or has no such control), and the collate box's periodic update (enabled
// with one page per side and at least two pages, unless the pages-per-sheet list is open).
TWindow* PrintDlgItem(int id);
void UpdateCollateState();

// Chooses the file that "Print to PDF" writes, starting from `path`; false when cancelled. Set by
// the file dialogs; without it the dialog offers a chooser of its own.
extern bool (*ChoosePdfOutputFile)(WideString& path);
