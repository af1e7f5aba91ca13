// Changing the case of text in six ways and converting text typed with the wrong keyboard
// layout (TDoc::ChangeCaseOrLayout and TDoc::ChangeDefaultLanguage are declared with TDoc).
#pragma once

#include <cstdint>

// Modes of the conversion (the operation's caption is 28 + mode).
enum : uint8_t {
  ccLayout = 0,
  ccUpper = 1,
  ccLower = 2,
  ccInvert = 3,
  ccSentence = 4,
  ccHeading = 5,
};

// Flags bit 1: the selection before the conversion is selected again afterwards.
constexpr uint32_t kCaseKeepSelection = 2;

// Which two keyboard layouts mode 0 converts between.
struct TLayoutConversion {
  // 0 from the current layout to the one before it; 1 the same pair (or the pair of the
  // document's language override) proposed to the user; 2 the pair given here.
  uint8_t Kind = 0;
  int32_t FromIndex = 0;  // kind 2: index in the layout manager's list of the layout wrongly used
  int32_t ToIndex = 0;    // kind 2: index of the layout meant
};
