// The hot-key manager: every keyboard shortcut of the program. It holds the built-in table of
// shortcuts (the HOTKEYTABLE resource), the user's overrides of it, the user's shortcuts for
// fonts, sizes, colours and symbols, and the key chord in progress, and turns a key press into a
// command or one of those actions. Definitions: commands/HotKeys.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

// Modifiers in bits 0-7 (1 Shift, 2 Alt, 4 Ctrl), the key in bits 8-15, a chord's second key in
// bits 16-23. 0 is no shortcut.
using THotKeyCode = uint32_t;
using THotKeyList = std::vector<THotKeyCode>;

constexpr THotKeyCode MakeHotKey(uint8_t shift, uint8_t key, uint8_t second = 0) {
  return shift | (uint32_t(key) << 8) | (uint32_t(second) << 16);
}
constexpr uint8_t HotKeyShift(THotKeyCode k) { return k & 0xFF; }
constexpr uint8_t HotKeyKey(THotKeyCode k) { return (k >> 8) & 0xFF; }
constexpr uint8_t HotKeySecond(THotKeyCode k) { return (k >> 16) & 0xFF; }

// The hot-key id of Esc while long work runs.
constexpr int32_t kEscHotKeyId = 50;

// The parameter of a complex-command shortcut: a font name (kind 0) or a number (kinds 1-3).
struct TComplexParam {
  WideString Text;
  int32_t Number = 0;
};

class THotKeyManager {
 public:
  THotKeyManager();

  // The built-in table, in place over the resource.
  int32_t DefaultCount() const { return count_; }
  THotKeyCode DefaultKey(int32_t row) const;
  TCommandId DefaultCommand(int32_t row) const;

  std::vector<TCommandId> RegisteredHotKeys;
  // The key being translated, or the chord prefix waiting for its second key.
  THotKeyCode PendingKey = 0;
  // The override blob: records of command id, N and N keys (little-endian), then four zero bytes.
  std::string Overrides;
  std::vector<WideString> ComplexCmdHotKeys[4];
  std::vector<WideString> SymbolHotKeys;
  std::vector<WideString> FavSymbols;
  // Bit 0: an action was looked up for this key (the next system character is ignored); bit 1:
  // a key, not a menu or the mouse, is running a command.
  uint8_t KeyFlags = 0;
  static constexpr uint8_t kKeyActionTried = 1, kKeyTranslating = 2;
  bool SuppressNextChar = false;
  bool AltDigitsActive = false;
  bool EscHotKeyRegistered = false;
  std::string AltDigits;
  uint32_t CtrlTapTick = 0;
  uint32_t CtrlTapCount = 0;

  // Key entry points; each answers whether the key was consumed.
  bool TranslateKey(uint8_t shift, uint16_t key);
  bool ExecuteHotKey(THotKeyCode key);
  bool KeyDown(uint16_t key, uint8_t shift);
  bool SysKeyDown(uint16_t key, uint8_t shift);
  bool SysKeyUp(uint16_t key);
  bool SysChar(char16_t ch, uint8_t shift);

  // Lookups.
  TCommandId FindCommandOfHotKey(THotKeyCode key) const;
  THotKeyList GetCommandHotKeys(TCommandId id) const;
  THotKeyList GetDefaultCommandHotKeys(TCommandId id) const;
  bool IsChordPrefix(THotKeyCode key) const;
  int32_t FindComplexCmdHotKey(THotKeyCode key, int32_t& kind, TComplexParam& param) const;
  int32_t FindComplexCmdHotKeyByValue(int32_t kind, const TComplexParam& param, THotKeyCode& key) const;
  int32_t FindSymbolHotKey(const WideString& font, int32_t ch, THotKeyCode& key) const;
  int32_t FindSymbolByHotKey(THotKeyCode key, int32_t& ch, WideString& font) const;
  void CollectFreeHotKeys(THotKeyList& list, bool withChords) const;

  // Editing the overrides.
  void SetCommandHotKeys(TCommandId id, const THotKeyList& keys);
  void AddCommandHotKey(TCommandId id, THotKeyCode key);
  void RemoveCommandHotKey(TCommandId id, THotKeyCode key);
  void DeleteOverride(TCommandId id);
  void AddComplexCmdHotKey(int32_t kind, const TComplexParam& param, THotKeyCode key);

  // The text of a menu item's caption with the first key of its command after a TAB.
  WideString MenuCaptionWithHotKey(TCommandId id, const WideString& caption) const;

  // Application-wide keys: acted on while the program has the keyboard, before a key reaches
  // the focused window; each posts WM_HOTKEY with its id to the main window.
  void RegisterGlobalHotKeys(const std::vector<TCommandId>& ids = {845});
  void UnregisterGlobalHotKeys();
  void RegisterEscHotKey();
  void UnregisterEscHotKey();
  // The id of the registered hot key of a key press, or 0.
  int32_t RegisteredHotKeyOf(uint8_t shift, uint16_t key) const;

  // Settings: the overrides and lists from the settings bridge (the blob checked record by
  // record), and back before the settings are written.
  void LoadFromSettings();
  void SaveToSettings() const;

 private:
  const uint8_t* table_ = nullptr;
  int32_t count_ = 0;
  std::vector<std::pair<int32_t, THotKeyCode>> registered_;
  // The offset of the first record of the command, or -1.
  int32_t FindOverride(TCommandId id) const;
  bool CheckKeyCommand(TCommandId id, std::string& message);
};
THotKeyManager& HotKeyManager();

// The override blob as it may stand: whole records of at most 64 keys, then four zero bytes. A
// damaged blob keeps its whole records up to the first bad one.
std::string ValidatedOverrides(std::string_view blob);

// Keys that may not be given to anything (caret keys, Esc, the window keys).
bool IsReservedHotKey(THotKeyCode key);
// The text of a key ("Ctrl+K, C"); layers below reach it as HotKeyToText (document/CommandLinks.h).
WideString HotKeyCodeText(THotKeyCode key);
// "caption (key)", or either alone.
WideString CaptionWithHotKey(const WideString& caption, THotKeyCode key);

// Gives the document window its road to the manager (TranslateKey and the system keys) and the
// manager the window's hexadecimal toggle; the command layer does it when it installs itself.
void InstallHotKeyRoad();
