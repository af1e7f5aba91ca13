// The hot-key manager as the document window reaches it. The manager belongs to the command
// layer, above this one, which fills these entries when it installs itself; while an entry is
// empty the key is left unhandled.
#pragma once

#include <cstdint>

struct THotKeyRoad {
  // Runs the command bound to the key (shift: 1 Shift, 2 Alt, 4 Ctrl), or holds the first key of
  // a chord; true when the key was consumed.
  bool (*TranslateKey)(uint8_t shift, uint16_t vk) = nullptr;
  // The system keys: Alt-based hot keys, Alt with keypad digits, the hexadecimal toggle.
  bool (*SysKeyDown)(uint16_t vk, uint8_t shift) = nullptr;
  bool (*SysKeyUp)(uint16_t vk) = nullptr;
  bool (*SysChar)(char16_t ch, uint8_t shift) = nullptr;
  // Answers, and clears, the manager's wish that the next character is not typed (it composed
  // that character itself).
  bool (*TakeSuppressedChar)() = nullptr;
  // Whether the manager collects the digits of an Alt code now.
  bool (*CollectingAltCode)() = nullptr;
  // Whether an action was looked up for the current system key: its character goes no further.
  bool (*KeyActionTried)() = nullptr;
  // A mouse press ends a chord in progress; a mouse drag lets Esc end it from anywhere.
  void (*ClearPendingKey)() = nullptr;
  void (*SetEscHotKey)(bool on) = nullptr;
  // Whether a command hint with a help topic shows (F1 then opens that topic).
  bool (*HintHelpShowing)() = nullptr;
};
THotKeyRoad& HotKeyRoad();

// The entries, each answering false when the command layer has not filled it.
bool TranslateKey(uint8_t shift, uint16_t vk);
bool HotKeySysKeyDown(uint16_t vk, uint8_t shift);
bool HotKeySysKeyUp(uint16_t vk);
bool HotKeySysChar(char16_t ch, uint8_t shift);
bool TakeSuppressedChar();
bool HotKeyCollectingAltCode();
bool HotKeyActionTried();
void ClearPendingHotKey();
void SetEscHotKey(bool on);
bool HintHelpShowing();
