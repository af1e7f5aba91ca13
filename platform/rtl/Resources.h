// Built-in resources compiled into the program from resources/<type>/<name>. Types and names are
// matched without regard to ASCII case. Every resource is followed by a NUL byte in memory, so a
// text resource can be read as a C string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct TResourceEntry {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  size_t Size;
};

// Defined by the generated resource table linked into each program.
extern const TResourceEntry ZexResourceTable[];
extern const size_t ZexResourceCount;

struct TResource {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  explicit operator bool() const { return Data != nullptr; }
  std::string_view Text() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

TResource FindResource(std::string_view type, std::string_view name);
// The names of every resource of a type, in ascending order.
std::vector<std::string_view> ResourceNames(std::string_view type);
