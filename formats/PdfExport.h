// Export of a document to PDF: the document laid out for export, every page painted into the PDF
// document, the fonts written and the file saved; and the same run collecting the characters of
// an eBook's font files.
#pragma once

#include <functional>

#include "formats/PdfDoc.h"
#include "platform/rtl/Types.h"

class TDoc;

// Writes the document as a PDF file. With options.SubsetFonts only the font files of the eBook
// pass are written (fileName is unused). What the export changes in the document and its view is
// restored on every path, exceptions included. The password is wiped from options when it ends.
bool ExportPDF(TDoc& doc, const WideString& fileName, TPDFDoc_Options& options);

// The eBook writer's font pass: the characters the document uses written as one font file per
// face into request.Folder, with request.FontMap naming them.
bool ExportPdfFontCollection(TDoc& doc, TPDFDoc_Options_GenerateSubsettedFonts& request);

// Where the time of the last export went, in seconds (for the benchmark).
struct TPdfExportTimes {
  double Layout = 0, Painting = 0, Fonts = 0, Writing = 0;
};
TPdfExportTimes& LastPdfExportTimes();

// Called before each page is painted (tests make it raise); empty normally.
std::function<void(int32_t page)>& PdfExportPageHook();

// The folder named in the warning when no font file is installed.
extern const char* const kSystemFontsFolder;
