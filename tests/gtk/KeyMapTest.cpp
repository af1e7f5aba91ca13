// Key values of the display to our virtual keys (no display needed).
#include <gtest/gtest.h>

#include "platform/host/gtk/GtkHost.h"

TEST(GtkKeys, KeyValuesMapToVirtualKeys) {
  struct {
    unsigned keyval;
    uint16_t vk;
  } cases[] = {
      {0x061, 'A'},          {0x05A, 'Z'},        {0x037, '7'},        {0x026, '7'},  // "&" is shifted 7
      {0xFF0D, VK_RETURN},   {0xFF8D, VK_RETURN}, {0xFF1B, VK_ESCAPE}, {0xFF09, VK_TAB},
      {0xFE20, VK_TAB},      {0xFF08, VK_BACK},   {0xFFBE, VK_F1},     {0xFFC9, VK_F12},
      {0xFF51, VK_LEFT},     {0xFF54, VK_DOWN},   {0xFFFF, VK_DELETE}, {0xFFE1, VK_SHIFT},
      {0xFFE4, VK_CONTROL},  {0xFFE9, VK_MENU},   {0xFE03, VK_RMENU},  {0xFFB5, VK_NUMPAD0 + 5},
      {0x02C, VK_OEM_COMMA}, {0x05B, VK_OEM_4},   {0x0E4, 0},          {0x1000000, 0},
      {0xFF9D, VK_CLEAR},    {0x03C, VK_OEM_COMMA},  // keypad 5 without Num Lock; "less" by its key value
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromKeyval(c.keyval), c.vk) << std::hex << c.keyval;
}
