// The installed TrueType and OpenType font files by family and style, the character map of a
// selected font, and font subsets for embedding (PDF files and eBook font files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TCanvas;

// One face of a font file as a family uses it. ServedStyle is the style the entry stands for,
// RealStyle the style of the face in the file (bit 0 bold, bit 1 italic); they differ for the
// entries that complete a family to its four styles.
struct TFontFileEntry {
  WideString PostScriptName;  // at most 123 characters; empty when the font has none
  int32_t ServedStyle = 0;
  int32_t RealStyle = 0;
  int32_t CollectionIndex = 0;  // the face's index in a collection file, 0 for a single font
  // False for fonts with CFF outlines ("OTTO"): they cannot be embedded as TrueType fonts.
  bool TrueTypeOutlines = true;
};

struct TFontFile {
  std::string Path;
  TFontFileEntry Entry;
};

struct TFamilyName {
  WideString Name;
  int32_t File = 0;  // index in FontFiles
};

struct TFontLists {
  // Sorted by name without regard to case; a family has one entry per face and completed style.
  std::vector<TFamilyName> FamilyNames;
  std::vector<TFontFile> FontFiles;
  bool Available() const { return !FamilyNames.empty(); }
  // The first entry of the family, or -1; its entries follow it.
  int32_t FindFamily(WideStringView name) const;
  // The font file entry that serves the family in the style (0..3), or null.
  const TFontFile* FindStyle(WideStringView family, int32_t style) const;
};

// The installed font files (fontconfig's list) read into the lists, sorted and completed.
void BuildFontFileLists(TFontLists& lists);
// The same for the given files; files that are no font, or cannot be read, are skipped.
void BuildFontFileListsFrom(const std::vector<std::string>& paths, TFontLists& lists);
void FreeFontFileList(TFontLists& lists);

// Reading a font file through a window onto its bytes, so that a file on disk and bytes in
// memory are read the same way, each read checked against the size.
class TFontSource {
 public:
  virtual ~TFontSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads count bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
};

class TMemoryFontSource : public TFontSource {
 public:
  TMemoryFontSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Reads every font of the file (each face of a collection, the last first) into the lists,
// unsorted. False when the bytes are no TrueType, OpenType or collection file.
bool ReadFontFile(const std::string& path, const TFontSource& source, TFontLists& lists);
// Reads the names and style of the font whose offset table starts at offsetTable and has
// numTables tables, adding one family entry and one file entry per family name. False when the
// font has no usable family name or its tables do not fit the file.
bool ReadFontNames(const std::string& path, const TFontSource& source, uint64_t offsetTable, int32_t collectionIndex,
                   int32_t numTables, TFontLists& lists);
// Sorts the family names and completes every family to the four styles.
void CompleteFontStyles(TFontLists& lists);

// The code points the selected font of the canvas maps, ascending, and when glyphs is given the
// glyph of each. found (when given) tells whether a usable subtable was there.
void ReadFontCmap(TCanvas& canvas, std::vector<uint32_t>& chars, std::vector<uint32_t>* glyphs, bool allowFormat12,
                  bool* found);

// The same over the bytes of a "cmap" table.
void ReadFontCmapTable(const uint8_t* table, size_t size, std::vector<uint32_t>& chars, std::vector<uint32_t>* glyphs,
                       bool allowFormat12, bool* found);

// The tables a PDF font file keeps.
extern const char* const FontTablesForPDF[10];

// The font to embed for the glyphs: the face cut to them with every glyph at its old id and, with
// pdfTables, only FontTablesForPDF kept. When it cannot be cut the whole face is embedded: the
// whole file, or for a collection the face's own tables. False when the file cannot be read.
bool MakeFontSubset(const std::string& path, const std::vector<uint32_t>& glyphs, int32_t collectionIndex,
                    std::vector<uint8_t>& out, bool pdfTables);
// The same over font bytes in memory.
bool MakeFontSubsetFrom(const uint8_t* data, size_t size, const std::vector<uint32_t>& glyphs, int32_t collectionIndex,
                        std::vector<uint8_t>& out, bool pdfTables);
// A font built from the tables of the offset table at dirOffset whose tags are in tags (all
// tables when tags is null), each at a multiple of 4. False when the directory does not fit.
bool CopyFontTables(const uint8_t* data, size_t size, uint64_t dirOffset, const char* const* tags, int32_t tagCount,
                    std::vector<uint8_t>& out);
