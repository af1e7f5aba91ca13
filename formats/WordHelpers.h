// Small shared pieces of the Word binary format: the Office drawing record tree the writer builds,
// the DTTM date conversions, the page-number format maps, and the defaults the reader starts its
// section and character records from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Containers.h"
#include "platform/rtl/DateTime.h"

// One Office drawing record: an 8-byte header (verInstance, recType, recLen), its own content
// bytes, then its child records, each complete with its header. The record owns its children.
class TEscherRecord {
 public:
  TEscherRecord(uint16_t verInstance, uint16_t recType) : VerInstance(verInstance), RecType(recType) {}
  TEscherRecord(const TEscherRecord&) = delete;
  TEscherRecord& operator=(const TEscherRecord&) = delete;

  uint16_t VerInstance;  // version in bits 0-3, instance in bits 4-15
  uint16_t RecType;
  uint32_t RecLen = 0;  // set when the record is written
  TMemory Data;         // the record's own content, before its children
  std::vector<std::unique_ptr<TEscherRecord>> Children;

  TEscherRecord& AddChild(uint16_t verInstance, uint16_t recType);
  // Appends a 6-byte property (id, value); the record becomes a version 3 property table whose
  // instance counts its properties.
  void AddProperty(uint16_t id, uint32_t value);
  // Header, data and every child, recursively.
  uint64_t TotalSize() const;
  // Appends the record and its children; each record's RecLen becomes its size less the header.
  void WriteTo(TMemory& out);
};

// DTTM: minutes in bits 0-5, hours 6-10, day 11-15, month 16-19, year - 1900 in 20-28, day of
// week 29-31. 0 gives 0; a date that does not exist gives the current date and time.
TDateTime DttmToDateTime(uint32_t dttm);
// 0, and a value that is no date, give 0; the day of week is left 0.
uint32_t DateTimeToDttm(TDateTime dt);

// Word's page-number formats (nfc) and the model's page-number styles.
int32_t MapNfcToPageNumberStyle(int32_t nfc);
int32_t MapPageNumberStyleToNfc(uint8_t style);

// The section record the Word binary reader fills from a section's properties, in twips where a
// length; undefined note settings (kUndefined32) take the document's values.
struct TWordSectionProps {
  int32_t Orientation = 1;  // 1 portrait
  int32_t PageWidth = 12240, PageHeight = 15840;
  int32_t LeftMargin = 1800, RightMargin = 1800, TopMargin = 1440, BottomMargin = 1440;
  int32_t HeaderDistance = 720, FooterDistance = 720;
  int32_t TitlePage = 0;
  int32_t BreakKind = 2;    // new page
  int32_t ColumnCount = 0;  // taken as one column
  int32_t EvenlySpaced = 1;
  int32_t ColumnSpacing = 720;
  int32_t LineBetween = 0;
  int32_t PageNumberFormat = 0;
  int32_t PageNumberStart = 1;
  int32_t PageNumberRestart = 0;
  int32_t FootnotePosition = kUndefined32, FootnoteNumberFormat = kUndefined32, FootnoteStart = kUndefined32,
          FootnoteRestart = kUndefined32;
  int32_t EndnotePosition = kUndefined32, EndnoteNumberFormat = kUndefined32, EndnoteStart = kUndefined32,
          EndnoteRestart = kUndefined32;
  int32_t EndnotesPerSection = 1;
  int32_t LineNumberRestart = 0, LineNumberIncrement = 0, LineNumberDistance = 0, LineNumberStart = 0;
  int32_t HeaderFooterFlags = 0;  // Word 6: which headers and footers the section has
};
inline constexpr TWordSectionProps kWordSectionDefaults{};

// The twelve values the Word binary reader keeps beside a run's character format.
struct TWordCharExtras {
  int32_t Special = 0;           // fSpec
  int32_t Symbol = 0;            // font number low 16 bits, character high 16 bits
  int32_t Object = 0;            // fObj
  int32_t DataFlag = 0;          // fData
  int32_t Ole2 = 0;              // fOle2
  int32_t PictureLocation = -1;  // fcPic; -1 none
  int32_t ObjectLocation = 0;
  int32_t Unused = 0;
  int32_t Deleted = 0;           // deleted revision
  int32_t EastAsianFont = -1;    // font map entry; -1 none
  int32_t FontHint = 0;          // idctHint
  int32_t FontCharSet = 0;
};
inline constexpr TWordCharExtras kWordCharExtrasDefaults{};
