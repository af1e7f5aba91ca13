// The key box of the shortcut dialogs: a read-only edit that shows the key pressed in it instead
// of typed characters, including the two keys of a chord. A key is coded as the hot-key manager
// codes it: the modifiers in bits 0-7 (1 Shift, 2 Alt, 4 Ctrl), the key in bits 8-15, a chord's
// second key in bits 16-23, 0 for none. The texts and the chord rule are the manager's, which
// installs them in HotKeyBoxRules().
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Controls.h"

struct THotKeyBoxRules {
  // The text of a key; the text of modifiers held alone ("Ctrl+Shift+").
  std::function<WideString(uint32_t key)> KeyText;
  std::function<WideString(uint8_t modifiers)> ModifiersText;
  // Whether a key starts a chord.
  std::function<bool(uint32_t key)> IsChordPrefix;
  // What a new box shows for no key.
  std::function<WideString()> NoKeyText;
};
THotKeyBoxRules& HotKeyBoxRules();

class THotKey : public TEdit {
 public:
  explicit THotKey(TComponent* owner);
  const char* ClassName() const override { return "THotKey"; }
  bool WantsChars() const override { return false; }

  // Caps Lock, Esc, Num Lock and Scroll Lock give no key; the box ends waiting for a second key.
  void SetHotKey(uint32_t key);
  uint32_t HotKey() const { return key_; }
  bool Waiting() const { return waiting_; }
  bool AllowChords = true;
  WideString NoKeyText;
  // The key changed (OnChange of the edit fires as well, with the text).
  TNotifyEvent OnHotKeyChange;

 private:
  void KeyPressed(uint16_t vk, uint8_t modifiers);
  void KeyReleased(uint8_t modifiers);
  void ShowText(const WideString& text);
  void Changed();
  uint32_t key_ = 0;
  bool waiting_ = false;
};
