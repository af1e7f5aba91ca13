// The find pattern compiler over typed texts: a first byte of options (bit 0 wildcards, bit 1
// whole words, bit 2 a paragraph format searched for), then "Find what" and "Replace with" as
// UTF-8, split at the first zero byte. The entry compiles "Find what" and, after a success,
// "Replace with", and checks the shape of the token trees: counts in order, sets with an exact
// flag per range, groups that are tokens of the pattern, references to groups that exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "panels/FindPattern.h"
#include "platform/rtl/Strings.h"

inline void FuzzCheckTokens(const TToken& sequence, int depth) {
  for (const auto& t : sequence.Tokens) {
    FuzzCheck(t->MinCount >= 0 && t->MinCount <= t->MaxCount, "repeat counts are in order");
    FuzzCheck(t->Ranges.size() == t->RangeExact.size(), "every range has its exact flag");
    for (uint32_t r : t->Ranges) FuzzCheck((r & 0xFFFF) <= (r >> 16), "a range runs upwards");
    if (t->Kind == tkSet || t->Kind == tkNotSet) FuzzCheck(!t->Ranges.empty(), "a set has items");
    if (t->Kind == tkSequence) {
      FuzzCheck(depth == 0, "groups do not nest");
      FuzzCheckTokens(*t, depth + 1);
    }
  }
}

inline void FuzzFindPattern(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t options = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = rest.find('\0');
  const WideString find = Utf8ToWide(rest.substr(0, zero));
  const WideString replace = zero == std::string::npos ? WideString() : Utf8ToWide(rest.substr(zero + 1));
  const bool wildcards = options & 1;

  if (!CompileFindWhat(find, wildcards, options & 2, options & 4)) {
    FuzzCheck(!PatternFailureMessage(pfFindWhat).empty(), "a refused pattern has a message");
    return;
  }
  const TToken& pattern = FindPattern();
  FuzzCheckTokens(pattern, 0);
  const int32_t count = static_cast<int32_t>(pattern.Tokens.size());
  FuzzCheck(pattern.TargetFirst == kNoTarget || (pattern.TargetFirst >= 0 && pattern.TargetFirst <= count),
            "the found part starts at a token");
  FuzzCheck(pattern.TargetEnd == kNoTarget || (pattern.TargetFirst <= pattern.TargetEnd && pattern.TargetEnd <= count),
            "the found part ends after its start");
  for (const TToken* g : pattern.Groups) {
    bool owned = false;
    for (const auto& t : pattern.Tokens) owned |= t.get() == g;
    FuzzCheck(owned && g->Kind == tkSequence, "a group is a token of the pattern");
  }
  (void)DumpPattern(pattern);

  if (!CompileReplaceWith(replace, wildcards)) {
    FuzzCheck(!PatternFailureMessage(pfReplaceWith).empty(), "a refused replacement has a message");
    return;
  }
  for (const auto& t : ReplacePattern().Tokens) {
    FuzzCheck(t->Kind == tkChar || t->Kind == tkSet || t->Kind == tkGroupRef, "a replacement is characters and references");
    FuzzCheck(!(t->Kind == tkChar && t->Code == fcFoundText), "the found text is a reference");
    if (t->Kind == tkGroupRef) {
      FuzzCheck(t->GroupIndex >= -1 && t->GroupIndex < static_cast<int32_t>(pattern.Groups.size()),
                "a reference names a group");
      FuzzCheck(t->GroupIndex < 0 ? pattern.CaptureNeeded : pattern.Groups[t->GroupIndex]->CaptureNeeded,
                "a referenced group is captured");
    }
  }
  (void)DumpPattern(ReplacePattern());
}

// Seeds: plain text with caret codes, wildcard patterns with every construct, the contexts with a
// replacement that puts a group back, and refused texts.
inline std::vector<std::string> FindPatternSeeds() {
  auto seed = [](uint8_t options, const std::string& find, const std::string& replace) {
    return std::string(1, static_cast<char>(options)) + find + std::string(1, '\0') + replace;
  };
  return {seed(0, "^p^t^^word^u8212^0169", "^&^c"),
          seed(2, "word", "other"),
          seed(1, "<(a)*b{2,5}[!0-9^w]?@>", "\\1-x"),
          seed(1, "x|(y)(z)|w", "\\2\\1"),
          seed(5, "", "^p"),
          seed(1, "[a-z]{0,0}", ""),
          seed(1, "(<?){2,}\\1<<>", "\\9")};
}
