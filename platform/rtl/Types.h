// Basic types shared by every layer of zex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text is UTF-16 in memory; 8-bit text (UTF-8 or a code page) is std::string.
using WideString = std::u16string;
using WideStringView = std::u16string_view;
using WideChar = char16_t;

// The root of every object that a list may own and free through a virtual destructor.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// The value that marks an attribute, a page setting or a save point as undefined or mixed.
constexpr int32_t kUndefined32 = INT32_MIN;
