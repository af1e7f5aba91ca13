// The key box of the shortcut dialogs takes its texts and chord rule from the hot-key manager.
#include "commands/HotKeys.h"
#include "foundation/Messages.h"
#include "platform/ui/HotKeyBox.h"

namespace {

void InstallHotKeyBoxRules() {
  THotKeyBoxRules& r = HotKeyBoxRules();
  r.KeyText = [](uint32_t key) { return HotKeyCodeText(key); };
  r.ModifiersText = [](uint8_t modifiers) {
    WideString text;
    if (modifiers & 4) text += MsgW(SCtrl);
    if (modifiers & 1) text += MsgW(SShift);
    if (modifiers & 2) text += MsgW(SAlt);
    return text;
  };
  r.IsChordPrefix = [](uint32_t key) { return HotKeyManager().IsChordPrefix(key); };
  r.NoKeyText = [] { return MsgW(SNone); };
}

// Installed when the program loads, before any dialog makes a box.
struct TInstaller {
  TInstaller() { InstallHotKeyBoxRules(); }
} installer;

}  // namespace
