/*
 * Builds and serialises trees of Office drawing records, and converts packed dates and page-number
 * codes to and from the model's values. A tree is assembled first with AddChild and AddProperty;
 * WriteTo then walks it depth first and fills in each length once the content behind it is known.
 * The date and page-number functions keep no state and come in pairs, one for each direction.
 */
#include "formats/WordHelpers.h"

#include <cmath>
#include <cstring>

TEscherRecord& TEscherRecord::AddChild(uint16_t verInstance, uint16_t recType) {
  // Children are held by pointer, so the returned reference stays good when the vector grows.
  Children.push_back(std::make_unique<TEscherRecord>(verInstance, recType));
  return *Children.back();
}

void TEscherRecord::AddProperty(uint16_t id, uint32_t value) {
  uint8_t* p = Data.AppendSpace(6);
  p[0] = static_cast<uint8_t>(id);
  p[1] = static_cast<uint8_t>(id >> 8);
  for (int i = 0; i < 4; i++) p[2 + i] = static_cast<uint8_t>(value >> (8 * i));
  // Counts the property in the instance bits: 0x0003 becomes 0x0013 after the first call and
  // 0x0023 after the second.
  VerInstance = static_cast<uint16_t>((((VerInstance >> 4) + 1) << 4) | 3);
}

uint64_t TEscherRecord::TotalSize() const {
  uint64_t size = 8 + static_cast<uint64_t>(Data.Size);
  for (const auto& c : Children) size += c->TotalSize();
  return size;
}

void TEscherRecord::WriteTo(TMemory& out) {
  // The header goes first with its length patched once the content is out: one pass over the tree.
  const int32_t start = out.Size;
  out.AppendTwoWords(VerInstance, RecType);
  out.AppendInt(0);
  out.AppendMemory(Data);
  for (const auto& c : Children) c->WriteTo(out);
  // Measured from start, because out may already hold earlier records.
  RecLen = static_cast<uint32_t>(out.Size - start - 8);
  for (int i = 0; i < 4; i++) out.Data[start + 4 + i] = static_cast<uint8_t>(RecLen >> (8 * i));
}

TDateTime DttmToDateTime(uint32_t dttm) {
  if (dttm == 0) return 0;
  const int minutes = dttm & 0x3F;
  const int hours = (dttm >> 6) & 0x1F;
  const int day = (dttm >> 11) & 0x1F;
  const int month = (dttm >> 16) & 0x0F;
  const int year = static_cast<int>((dttm >> 20) & 0x1FF) + 1900;
  TDateTime date;
  // Day 0 or month 13 can be packed but is no date, so it ends here.
  if (!TryEncodeDate(year, month, day, date)) return Now();
  return date + (hours * 60 + minutes) / 1440.0;
}

uint32_t DateTimeToDttm(TDateTime dt) {
  // Beyond the years 1 to 9999 a value is no date.
  if (dt == 0 || !std::isfinite(dt) || dt < -693593 || dt >= 2958466) return 0;
  const TSystemTime t = DecodeDateTime(dt);
  return (static_cast<uint32_t>(t.Year - 1900) << 20) + (static_cast<uint32_t>(t.Month) << 16) +
         (static_cast<uint32_t>(t.Day) << 11) + (static_cast<uint32_t>(t.Hour) << 6) + static_cast<uint32_t>(t.Minute);
}

int32_t MapNfcToPageNumberStyle(int32_t nfc) {
  switch (nfc) {
    case 1: return 4;  // upper roman
    case 2: return 3;  // lower roman
    case 3: return 2;  // upper letter
    case 4: return 1;  // lower letter
    default: return 0;
  }
}

int32_t MapPageNumberStyleToNfc(uint8_t style) {
  switch (style) {
    case 4: return 1;
    case 3: return 2;
    case 2: return 3;
    case 1: return 4;
    default: return 0;
  }
}
