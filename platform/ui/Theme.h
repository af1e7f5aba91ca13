// The one light theme that every control of ours is drawn in. Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace Theme {
inline constexpr uint32_t kWindow = 0xF0F0F0;  // form and panel background
inline constexpr uint32_t kText = 0x202020;    // text
inline constexpr uint32_t kDisabledText = 0xA0A0A0;
inline constexpr uint32_t kFieldBack = 0xFFFFFF;  // edits and lists
inline constexpr uint32_t kBorder = 0xADADAD;     // control frames
inline constexpr uint32_t kButtonFace = 0xE1E1E1;
inline constexpr uint32_t kButtonHot = 0xFBF1E5;
inline constexpr uint32_t kButtonPressed = 0xF7E4CC;
inline constexpr uint32_t kAccent = 0xD77800;     // default button frame, focus, check marks
inline constexpr uint32_t kSelection = 0xD77800;  // selected list item
inline constexpr uint32_t kSelectionText = 0xFFFFFF;
inline constexpr uint32_t kSeparator = 0xDFDFDF;
inline constexpr uint32_t kTooltipBack = 0xE1FFFF;  // hint windows
inline constexpr uint32_t kTooltipText = 0x000000;
}  // namespace Theme
