#include "platform/ui/HotKeyBox.h"

#include "platform/ui/UiConsts.h"

namespace {

constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

bool IsModifierKey(uint16_t vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

uint8_t ModifierBit(uint16_t vk) {
  return vk == VK_SHIFT ? kShift : vk == VK_MENU ? kAlt : vk == VK_CONTROL ? kCtrl : 0;
}

// The modifiers held with a key message, as they were when the key was pressed or released (the
// message may be handled after later keys changed the keyboard state); a modifier's own message
// counts it held on its press and released on its release.
uint8_t ModifiersOf(const TMessage& m, bool down) {
  const uint32_t data = static_cast<uint32_t>(m.LParam);
  uint8_t held = ((data & KF_SHIFTDOWN_BIT) ? kShift : 0) | ((data & KF_ALTDOWN_BIT) ? kAlt : 0) |
                 ((data & KF_CTRLDOWN_BIT) ? kCtrl : 0);
  const uint8_t own = ModifierBit(static_cast<uint16_t>(m.WParam));
  return down ? held | own : held & ~own;
}

// Whether the key with these modifiers types a printable character (which the box leaves to
// typing): letters, digits, the space bar, the punctuation keys and the keypad's characters,
// without Ctrl or Alt.
bool TypesPrintable(uint16_t vk, uint8_t modifiers) {
  if (modifiers & (kCtrl | kAlt)) return false;
  return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE ||
         (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE && vk != 0x6C) || (vk >= VK_OEM_1 && vk <= 0xC0) ||
         (vk >= 0xDB && vk <= VK_OEM_7) || vk == VK_OEM_102;
}

WideString TextOf(uint32_t key) {
  const THotKeyBoxRules& r = HotKeyBoxRules();
  return r.KeyText ? r.KeyText(key) : WideString();
}

}  // namespace

THotKeyBoxRules& HotKeyBoxRules() {
  static THotKeyBoxRules rules;
  return rules;
}

THotKey::THotKey(TComponent* owner) : TEdit(owner) {
  ReadOnly = true;
  TabStop = true;
  if (HotKeyBoxRules().NoKeyText) NoKeyText = HotKeyBoxRules().NoKeyText();
  SetText(NoKeyText);
  auto down = [this](TMessage& m) {
    KeyPressed(static_cast<uint16_t>(m.WParam), ModifiersOf(m, true));
    m.Result = 1;  // every key is the box's, Tab and Enter included
  };
  SetHandler(CN_KEYDOWN, down);
  SetHandler(CN_SYSKEYDOWN, down);
  auto up = [this](TMessage& m) {
    if (IsModifierKey(static_cast<uint16_t>(m.WParam))) KeyReleased(ModifiersOf(m, false));
    m.Result = 1;
  };
  SetHandler(CN_KEYUP, up);
  SetHandler(static_cast<uint32_t>(CN_BASE) + WM_SYSKEYUP, up);
  // Characters are never typed into the box, and Alt with a letter presses no other control.
  auto swallow = [](TMessage& m) { m.Result = 1; };
  SetHandler(CN_CHAR, swallow);
  SetHandler(CN_SYSCHAR, swallow);
  SetHandler(WM_KILLFOCUS, [this](TMessage& m) {
    if (waiting_) {
      waiting_ = false;
      key_ = 0;
      Changed();
    }
    if (!key_) ShowText(NoKeyText);
    DefaultHandler(m);
  });
}

void THotKey::SetHotKey(uint32_t key) {
  const uint16_t vk = (key >> 8) & 0xFF;
  if (vk == VK_CAPITAL || vk == VK_ESCAPE || vk == VK_NUMLOCK || vk == VK_SCROLL) key = 0;
  key_ = key;
  waiting_ = false;
  ShowText(key ? TextOf(key) : NoKeyText);
  Changed();
}

void THotKey::KeyPressed(uint16_t vk, uint8_t modifiers) {
  if (vk == VK_CLEAR && modifiers != kAlt) vk = VK_NUMPAD0 + 5;
  if (IsModifierKey(vk)) {
    if (waiting_) return;
    key_ = 0;
    const THotKeyBoxRules& r = HotKeyBoxRules();
    ShowText(r.ModifiersText ? r.ModifiersText(modifiers) : WideString());
    Changed();
    return;
  }
  if (waiting_) {
    key_ |= static_cast<uint32_t>(vk & 0xFF) << 16;
    waiting_ = false;
    ShowText(TextOf(key_));
    Changed();
    return;
  }
  const bool ctrlSpace = vk == VK_SPACE && modifiers == kCtrl;
  if (TypesPrintable(vk, modifiers) && !ctrlSpace) return;
  const uint32_t key = modifiers | (static_cast<uint32_t>(vk & 0xFF) << 8);
  const THotKeyBoxRules& r = HotKeyBoxRules();
  if (r.IsChordPrefix && r.IsChordPrefix(key)) {
    if (!AllowChords) {
      SetHotKey(0);
      return;
    }
    key_ = key;
    waiting_ = true;
    ShowText(TextOf(key) + u", ");
    return;
  }
  SetHotKey(key);
}

void THotKey::KeyReleased(uint8_t modifiers) {
  if (key_ || waiting_) return;
  const THotKeyBoxRules& r = HotKeyBoxRules();
  ShowText(modifiers && r.ModifiersText ? r.ModifiersText(modifiers) : NoKeyText);
}

void THotKey::ShowText(const WideString& text) {
  if (text != Text()) SetText(text);
}

void THotKey::Changed() {
  if (OnHotKeyChange) OnHotKeyChange(this);
}
