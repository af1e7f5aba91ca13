// The object layer of PDF export: a PDF 1.7 file as numbered objects (catalog, information, page
// tree, pages, content streams, XMP metadata, the PDF/A output intent, outline and link
// annotations), serialised with one compressed object stream and a cross-reference stream, and
// optionally encrypted by the standard security handler (AES-128, revision 4).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/PdfTarget.h"
#include "formats/FontLists.h"
#include "platform/rtl/Types.h"

class TDoc;

// Options flags.
enum : uint8_t {
  pdoPdfA = 1,      // PDF/A-3B: no encryption, XMP identification and the sRGB output intent
  pdoOutline = 2,   // bookmarks from the headings
  pdoOpenAfter = 4, // read by the caller only
};

struct TPDFDoc_Options_GenerateSubsettedFonts {
  // One entry per document font name (name and style digit) with the number of its font file.
  std::vector<std::pair<WideString, int32_t>> FontMap;
  WideString Folder;                  // receives the font files; ends with a path separator
  std::vector<WideString> Excluded;   // face names that are not embedded
};

struct TPDFDoc_Options {
  uint8_t Flags = 0;
  std::string Password;  // empty: no encryption; one byte per character
  WideString Title, Subject, Author, Keywords;
  TPDFDoc_Options_GenerateSubsettedFonts* SubsetFonts = nullptr;  // the eBook font pass only
};

// Object flags.
enum : uint8_t {
  pofRaw = 1,            // Dict written as it is, without << >>, and no stream
  pofLength1 = 2,        // /Length1 with the uncompressed length (font files)
  pofUncompressed = 4,   // the stream is stored as it is
  pofNeverEncrypted = 8,
  pofMember = 16,        // member of the object stream
  pofObjectStream = 32,  // the object stream itself
};

class TPDFDoc;
class TFontHandle;

class TPDFObject {
 public:
  TPDFObject(TPDFDoc* doc, int32_t number, uint8_t flags) : Doc(doc), Number(number), Flags(flags) {}
  virtual ~TPDFObject() = default;

  TPDFDoc* Doc;
  int32_t Number;
  uint8_t Flags;
  int64_t Offset = 0;  // after saving: the obj line's file offset, or the index in the object stream
  std::string Dict;    // the dictionary without its outer brackets
  std::unique_ptr<std::string> Data;  // the stream; none until StreamData
  std::unique_ptr<std::string> Packed;  // the stream compressed ahead of writing, when it was
  // The object stream's members.
  int32_t StreamCount = 0;
  std::string StreamOffsets;
  // Pages only.
  int32_t Height = 0;  // points
  TPDFObject* Resources = nullptr;
  TPDFObject* Content = nullptr;
  std::vector<TPDFObject*> Fonts, Images, Annots;

  void AddName(std::string_view name);
  void OpenDict(std::string_view name);
  void CloseDict();
  void AddNameValue(std::string_view key, std::string_view value);
  void AddInteger(std::string_view key, int64_t n);
  void AddRef(std::string_view key, int32_t object);
  void AddArray(std::string_view key, std::string_view text);
  // An explicit destination on a page (index from 0) at y pixels from the page's top.
  void AddDest(std::string_view key, int32_t pageIndex, int32_t y);
  // A literal string, encrypted when the object is.
  void AddString(std::string_view key, std::string_view bytes);

  std::string& StreamData();
  bool IsEncrypted() const;
  void ObjectKey(uint8_t key[16]) const;
  // Appends the object (its obj line unless a member) to out.
  void WriteTo(std::string& out);
};

// The character map and metrics of one face of a font file, read from the file's own tables so
// that glyph ids and widths are those of the bytes embedded. Shared by the fonts of one entry.
struct TPDFFontFileData {
  bool Read = false;
  std::vector<uint32_t> Chars, Glyphs;  // ascending code points and their glyph ids
  std::vector<uint16_t> Advances;       // per glyph id, font units
  int32_t UnitsPerEm = 1000;
  int32_t Ascent = 0, Descent = 0, CapHeight = 0, AvgWidth = 0;  // font units; Descent positive
  int32_t BBox[4] = {0, 0, 0, 0};
  double ItalicAngle = 0;
  // Filled on reading the file, for the lookups of every character drawn: the glyph of each code
  // point below U+10000 and the advance of each glyph in thousandths. Empty: looked up in the
  // lists above.
  std::vector<uint16_t> BmpGlyphs;
  std::vector<int32_t> Thousandths;
  // The glyph of a code point, 0 when the font has none.
  uint32_t GlyphOf(uint32_t cp) const {
    return cp < BmpGlyphs.size() ? BmpGlyphs[cp] : SearchGlyph(cp);
  }
  uint32_t SearchGlyph(uint32_t cp) const;
  // The advance of a glyph in thousandths of the em.
  int32_t Width(uint32_t glyph) const {
    return glyph < Thousandths.size() ? Thousandths[glyph] : UnitsWidth(glyph);
  }
  int32_t UnitsWidth(uint32_t glyph) const;
  int32_t ToThousandths(int32_t units) const;
  // Makes BmpGlyphs and Thousandths from the lists.
  void BuildLookups();
};

// One face and style used by text runs: the Type0 font dictionary of the file.
class TPDFFont : public TPDFObject {
 public:
  using TPDFObject::TPDFObject;
  WideString FaceName;
  std::string SubsetName;
  bool Symbol = false;
  int32_t Style = 0;      // wanted: bit 0 bold, bit 1 italic
  int32_t FileStyle = 0;  // of the chosen file
  int32_t FileEntry = 0;  // index in FontLists.FontFiles
  int32_t CollectionIndex = 0;
  int32_t Group = 0;
  std::set<uint32_t> UsedChars;
  std::vector<uint64_t> UsedBmp;  // a bit per code point below U+10000 in UsedChars
  std::vector<WideString> DocNames;
  TPDFFontFileData* File = nullptr;
};

class TPDFDoc {
 public:
  // Builds the fixed objects of a file of pageCount pages (at least one). source may be null.
  TPDFDoc(TDoc* source, int32_t pageCount, const TPDFDoc_Options& options);
  static std::unique_ptr<TPDFDoc> Create(TDoc* source, int32_t pageCount, const TPDFDoc_Options& options) {
    return std::make_unique<TPDFDoc>(source, pageCount, options);
  }
  ~TPDFDoc();
  TPDFDoc(const TPDFDoc&) = delete;
  TPDFDoc& operator=(const TPDFDoc&) = delete;

  std::vector<std::unique_ptr<TPDFObject>> Objects;  // index = object number; 0 is a placeholder
  uint8_t FileID[16] = {};
  uint8_t FileKey[16] = {};
  uint8_t OwnerEntry[32] = {}, UserEntry[32] = {};
  int32_t PageCount = 0;
  TFontLists FontLists;
  TDoc* SourceDoc = nullptr;
  TPDFDoc_Options Options;
  TPDFObject* CurrentPage = nullptr;
  // Layout pixels per inch of the painting: the divisor of every conversion to points.
  int32_t Resolution = 96;
  std::vector<TPdfOutlineTitle> Headings;
  std::vector<TPdfOutlineTarget> HeadingDests;

  // Fonts in creation order, the image objects, and the font data of each file entry used.
  std::vector<TPDFFont*> Fonts;
  std::vector<TPDFObject*> ImageObjects;
  std::vector<std::pair<TPDFObject*, TPDFObject*>> MaskedImages;  // the image and its soft mask
  // Keyed by the file's path, a carriage return and the collection index.
  std::map<std::string, std::unique_ptr<TPDFFontFileData>> FileData;
  std::vector<std::string> SubsetBaseNames, SubsetTags;
  // The advance of each UTF-16 unit of the next text run, thousandths of the font size.
  std::vector<double> Advances;

  bool FontsAvailable() const { return FontLists.Available(); }
  TPDFObject* Object(int32_t number) const { return Objects[number].get(); }
  TPDFObject* Catalog() const { return Object(1); }
  TPDFObject* Info() const { return Object(2); }
  TPDFObject* Page(int32_t index) const { return Object(4 + index); }
  TPDFObject* NewObject(bool inObjectStream);

  double ToPoints(int32_t v) const { return v * 72.0 / (Resolution > 0 ? Resolution : 96); }
  // Pixels from the top of the page to points up from its bottom.
  double ToPointsY(const TPDFObject& page, int32_t v) const { return page.Height - ToPoints(v); }

  // A link annotation of the current page. A PDF/A file links to a file by its file: address,
  // since PDF/A forbids launching.
  TPDFObject* AddLinkAnnotation(const TPdfLinkAnnotation& link);
  // The outline of the headings (with pdoOutline and at least one heading).
  void WriteOutline();

  // Fonts (PdfFonts.cpp). The font of a run drawn with the face in the style; records the
  // characters and the document font name. Null only when no font file is usable at all.
  TPDFFont* FontForRun(const WideString& face, bool symbol, int32_t style, const WideString& docName,
                       const char16_t* text, int32_t count);
  std::string MakeSubsetName(const std::string& baseName);
  // FontForRun's lookup of the font, without recording characters.
  TPDFFont* FindRunFont(const WideString& face, bool symbol, int32_t style, const WideString& docName);
  // Cuts the subsets and writes every font object; then the outline. Once, after the last page.
  // False when a font file could not be read.
  bool WriteFonts();

  // Page content (PdfContent.cpp), appended to CurrentPage's content stream.
  std::string& PageContent() { return CurrentPage->Content->StreamData(); }
  void EnsureLineStart();
  void SaveState();
  void RestoreState();
  void AddRectPath(const TRect& r);
  void FillRect(const TRect& r, TColor color);
  void PushClipRect(const TRect& r);
  void PopClip() { RestoreState(); }
  void DrawWavyLine(int32_t x1, int32_t x2, int32_t y, int32_t step, int32_t amplitude, int32_t lineWidth,
                    TColor color);
  // A JPEG file's bytes drawn into the rectangle; identical files share one image object.
  void DrawJpeg(const TRect& r, std::string&& jpeg, int32_t width, int32_t height, bool grey);
  // Pixels (R, G, B bytes) with their alpha as a soft mask; identical pictures share the objects.
  void DrawMaskedImage(const TRect& r, std::string&& rgb, std::string&& alpha, int32_t width, int32_t height);
  // A run at x with its baseline at y: emPixels is the font's em in drawing pixels, Advances
  // hold the layout's advances.
  void DrawTextRun(const WideString& face, bool symbol, int32_t style, const WideString& docName, double emPixels,
                   int32_t scale, TColor color, const char16_t* text, int32_t count, int32_t x, int32_t y);

  // Writes the file, once; false after the error message when it cannot be created. A write or
  // rename failure raises and leaves any file of that name as it was.
  bool SaveToFile(const WideString& fileName);

 private:
  void PlaceImage(const TRect& r, TPDFObject* image);
  // Compresses the streams of the objects written outside the object stream, several at once.
  void PackStreams();
  int32_t WriteOutlineLevel(TPDFObject* parent, int32_t level, size_t& heading);
  void EncryptBlocks(TPDFObject& object, std::string& data) const;
  bool saved_ = false;
  // The font of the last run and what it was asked for with: runs of one face follow each other.
  struct TLastRunFont {
    WideString Face, DocName;
    bool Symbol = false;
    int32_t Style = -1;
    TPDFFont* Font = nullptr;
  } lastRunFont_;
  friend class TPDFObject;
};

// The face names tried, in order, when a run's face has no usable font file.
extern const char* const PDFFallbackFaces[9];
// The widths array entries after "0 [1000]" for parallel glyph and width lists.
std::string PdfWidthsRuns(const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& widths);
// The operator that sets the fill (or stroke) colour.
std::string PDFColorOperator(TColor color, bool stroke);

// The bytes of a literal string between its parentheses.
std::string PdfLiteralString(std::string_view bytes);

// The standard security handler, revision 4.
void PdfPadPassword(std::string_view password, uint8_t out[32]);
void PdfOwnerEntry(std::string_view ownerPassword, std::string_view userPassword, uint8_t out[32]);
void PdfFileKey(std::string_view userPassword, const uint8_t owner[32], int32_t permissions, const uint8_t fileId[16],
                uint8_t key[16]);
void PdfUserEntry(const uint8_t fileKey[16], const uint8_t fileId[16], uint8_t out[32]);
constexpr int32_t kPdfPermissions = -1060;
