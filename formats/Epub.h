// EPUB export: the document written as an EPUB 2 book. The body is divided into chapter files at
// its headings, page breaks and (optionally) a size limit, the notes go into notes files, and the
// formatting becomes one style sheet of tag rules and numbered classes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;
class TShape;
struct TCharFormat;
struct TParFormat;
struct TBorderSide;

// The book's metadata, in the order of the eBook dialog's fields.
enum TEbookMetaField : int {
  emTitle,
  emAuthor,
  emSubject,
  emDescription,
  emPublisher,
  emIdentifier,
  emCoverage,
  emRights,
  emPrice,
  emDate,
  emCustom,
  emFieldCount
};
struct TEbookMetadata {
  WideString Fields[emFieldCount];
};

// The switches of the eBook dialog, read from the settings by EbookOptionsFromSettings.
struct TEbookOptions {
  bool LimitSize = true;           // chapter files of at most about 250,000 bytes
  bool ManualLists = false;        // lists written as text with their numbers
  bool ContinuousNotes = false;    // notes numbered through the whole book
  bool CurlyBrackets = false;      // note references as {n}
  bool SaveMargins = false;        // an @page rule with the eBook margins
  int32_t FontSave = 1;            // 0 fonts not named, 1 named, 2 embedded
  std::vector<WideString> NeverEmbed;
};
TEbookOptions EbookOptionsFromSettings();

// What one pass wrote.
struct TEpubPassResult {
  int32_t Limit = 0;
  int32_t ForcedSplits = 0;
  int64_t TotalBytes = 0;
  int64_t LargestBytes = 0;
};

// Writes the document as an EPUB book at path. The document is left exactly as it was on every
// path. Raises an Exception with a message when the book cannot be written (bad custom metadata,
// a file or the archive that cannot be written); no partial book is then left at path.
void SaveAsEbook(TDoc& doc, const WideString& path, const TEbookMetadata& meta, const TEbookOptions& options);

// A picture big enough to be a book's cover: sized to the text area, or at least 3 inches each
// way as shown.
bool IsCoverSizedPicture(const TShape& shape);

// ---- MOBI conversion by an outside converter (LoadSave kindlegen_program, else ebook-convert
// on PATH) with the parameter template kindlegen_cmdline: "%1" is the book, "%2" the MOBI file
// beside it. Waits for the converter; raises an Exception with a message when there is none,
// it cannot start or it fails (the EPUB book stays in every case).
void ConvertToMobi(const WideString& epubPath);
// The template split into arguments at blanks, double quotes grouping (and removed).
std::vector<std::string> SplitConverterTemplate(const std::string& parameters);
// The converter's argument vector; ebook-convert gets the MOBI path appended when the template
// names none.
std::vector<std::string> MobiConverterArgv(const std::string& program, const std::string& parameters,
                                           const std::string& epubPath, const std::string& mobiPath);
// The converter that runs: the setting, else ebook-convert when found; empty for none.
std::string MobiConverterProgram();

// ---- Remembered metadata (the EbookMeta setting) and the dialog's date check.
// The tagged fields of a record, empty fields left out.
std::string EbookMetaToBytes(const TEbookMetadata& meta);
// False (meta unchanged) for truncated or malformed bytes.
bool EbookMetaFromBytes(std::string_view data, TEbookMetadata& meta);
// The record remembered under a document key (its path, or an untitled document's name).
bool RecallEbookMeta(const WideString& key, TEbookMetadata& meta);
void RememberEbookMeta(const WideString& key, const TEbookMetadata& meta);
// Empty, or YYYY, YYYY-MM or YYYY-MM-DD with a year 1-9999, month 1-12 and day 1-31.
bool IsValidEbookDate(const WideString& date);

// A picture the eBook dialog offers as the cover: the inline pictures of cover size in the body
// outside tables (at most 16), the chosen one marked: the "_ebook_cover" bookmark's picture
// (added when it is not among them), none for an empty bookmark, else the first.
struct TCoverCandidate {
  bool Chosen = false;
  TShape* Shape = nullptr;
  int32_t Par = 0;
  int32_t Offset = 0;
};
std::vector<TCoverCandidate> CollectCoverCandidates(TDoc& doc);

// Installs the batch conversion's eBook target (files/forms/BatchConversion.h).
void InstallEbookExportServices();

// The passes of the last export (tests and the benchmark).
const std::vector<TEpubPassResult>& LastEbookPasses();
// Called after each file of a pass is written into the work folder, with its package path (tests
// make it raise to fail an export midway); empty normally.
std::function<void(const std::string& name)>& EpubFileWrittenHook();

// ---- Conversions shared by the writer's parts (exposed for the tests).

// twips / (base x 10) with at most three decimals: "0", ".3em", "-.15em".
std::string TwipsToEm(int32_t twips, int32_t baseHalfPoints);
// The sorting form of an author's name ("La Fontaine, Jean de"); "Anonymous" stays.
WideString AuthorFileAs(const WideString& author);
// "name:style colour;" of one border side (the width is not written).
std::string BorderSideCss(const TBorderSide& side, const char* name);
// One "border" declaration when the four sides are equal, else one per side.
std::string BordersCss(const TBorderSide& left, const TBorderSide& right, const TBorderSide& top,
                       const TBorderSide& bottom);
std::string PaddingCss(int32_t left, int32_t right, int32_t top, int32_t bottom);
// The declarations of a paragraph format's defined attributes, lengths in em of base.
std::string ParFormatToCss(const TParFormat& f, int32_t baseHalfPoints);
// The declarations of a character format's defined attributes. lineHeight (240 = single) is
// written when not kUndefined; in percent mode the size is a percentage of 11 points, else em of
// contextSize.
std::string CharFormatToCss(const TCharFormat& f, int32_t lineHeight, bool percent, int32_t contextSize);
// Trailing semicolons removed, then the index of an equal string, or of the string appended.
int32_t CssClassIndex(std::vector<std::string>& classes, std::string declarations);
// The colour a run's text is written in: its own, or for automatic colour black, made white
// enough to read on a dark background (kAutoColor for none).
uint32_t EbookTextColor(int32_t color, int32_t background);
// The two-letter code of a primary language number ("en" when unknown).
const char* EbookLanguageCode(int32_t primaryLanguage);
// The title of a first chapter without a heading, in the book's primary language.
WideString TitlePageLabel(int32_t primaryLanguage);
