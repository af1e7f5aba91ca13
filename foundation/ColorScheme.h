// The 15 colour roles of the interface. Only the stored form lives here until the colour manager
// of the document model takes the class over (defaults per role, palettes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TColorScheme : public TObject {
 public:
  static constexpr int kRoleCount = 15;
  int32_t Roles[kRoleCount];  // 0x00BBGGRR, or -1 = not set

  TColorScheme() { Clear(); }
  void Clear() {
    for (auto& r : Roles) r = -1;
  }
  // Roles 0 up to the last one set, 8 upper-case hex digits each (an unset one between as
  // FFFFFFFF); empty when no role is set.
  std::string ToHex() const;
  // All roles unset, then as many whole groups of 8 hex digits as the text holds (at most 15).
  void FromHex(std::string_view text);
  void Assign(const TColorScheme& other) {
    for (int i = 0; i < kRoleCount; ++i) Roles[i] = other.Roles[i];
  }
};

bool SameColorSchemes(const TColorScheme& a, const TColorScheme& b);
