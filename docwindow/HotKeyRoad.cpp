// The hot-key manager's entries for the document window (see HotKeyRoad.h).
#include "docwindow/HotKeyRoad.h"

// Gives the document window null-checked calls into a table of function pointers held in one
// function-local static, created on first use, so any file can fill or read it whatever the order
// of static initialisation. Each wrapper copies its pointer and calls it only when it is set;
// otherwise the bool ones answer false and the void ones do nothing.
THotKeyRoad& HotKeyRoad() {
  static THotKeyRoad road;
  return road;
}

bool TranslateKey(uint8_t shift, uint16_t vk) {
  const auto f = HotKeyRoad().TranslateKey;
  return f && f(shift, vk);
}

bool HotKeySysKeyDown(uint16_t vk, uint8_t shift) {
  const auto f = HotKeyRoad().SysKeyDown;
  return f && f(vk, shift);
}

bool HotKeySysKeyUp(uint16_t vk) {
  const auto f = HotKeyRoad().SysKeyUp;
  return f && f(vk);
}

bool HotKeySysChar(char16_t ch, uint8_t shift) {
  const auto f = HotKeyRoad().SysChar;
  return f && f(ch, shift);
}

bool TakeSuppressedChar() {
  const auto f = HotKeyRoad().TakeSuppressedChar;
  return f && f();
}

bool HotKeyCollectingAltCode() {
  const auto f = HotKeyRoad().CollectingAltCode;
  return f && f();
}

bool HotKeyActionTried() {
  const auto f = HotKeyRoad().KeyActionTried;
  return f && f();
}

void ClearPendingHotKey() {
  if (const auto f = HotKeyRoad().ClearPendingKey) f();
}

void SetEscHotKey(bool on) {
  if (const auto f = HotKeyRoad().SetEscHotKey) f(on);
}

bool HintHelpShowing() {
  const auto f = HotKeyRoad().HintHelpShowing;
  return f && f();
}
