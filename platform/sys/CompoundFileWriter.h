// Writes compound files (structured storage, version 3: 512-byte sectors) into memory: streams
// in the root storage, those below 4,096 bytes in the mini stream, the allocation tables with
// master-table sectors when the table outgrows the header, and a balanced red-black directory
// tree. Also builds the bytes of a property-set stream (the summary information streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TCompoundFileWriter {
 public:
  // Adds (or replaces) a stream of the root storage.
  void AddStream(const WideString& name, std::string bytes);
  bool HasStream(const WideString& name) const;
  // The whole file.
  std::string Serialize() const;

 private:
  struct TStream {
    WideString Name;
    std::string Bytes;
  };
  std::vector<TStream> streams_;
};

// One property of a property set: VT_I2 (2), VT_I4 (3) or VT_LPSTR (30, the bytes without the
// terminating zero).
struct TPropertyToWrite {
  uint32_t Id = 0;
  uint16_t Type = 0;
  int32_t Int = 0;
  std::string Text;
};
// A property-set stream with one section of the format id (also written as the class id),
// the properties in the order given. A text (type 30) is the bytes of the set's code page
// (property 1): UTF-16LE bytes when that is 1200.
std::string BuildPropertySetStream(const uint8_t formatId[16], const std::vector<TPropertyToWrite>& props);
