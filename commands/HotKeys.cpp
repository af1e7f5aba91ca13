/*
 * Keeps the tables that tie key codes to commands, fonts, sizes, colours and symbols, and turns
 * key presses into actions. A default table from a resource is overlaid by a packed string of
 * per-command overrides; the other shortcuts are text lines parsed at each lookup. Hooks set at
 * the end bring window messages in, and these meet in TranslateKey, which joins chords in
 * PendingKey and passes the code to ExecuteHotKey. KeyFlags carries state from a system key press
 * to the character message after it. LoadFromSettings and SaveToSettings move the overrides and
 * lines between the manager and the configuration.
 */
#include "commands/HotKeys.h"

#include <cstring>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/StandIns.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "docwindow/DocForm.h"
#include "docwindow/HotKeyRoad.h"
#include "files/Dispatcher.h"
#include "files/Encryption.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/Messages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

// Copies the bytes instead of casting the pointer, so any position in a packed string can be read
// whatever its alignment.
uint32_t GetU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutU32(std::string& s, size_t at, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.insert(at, b, 4);
}

// The same limit holds when records are checked and when they are written, so a record made by
// SetCommandHotKeys passes ValidatedOverrides on the next load.
constexpr uint32_t kMaxOverrideKeys = 64;

// Splits a list line at TAB characters.
std::vector<WideStringView> Fields(WideStringView line) {
  // The parts are views into the caller's line, which must outlive them. An empty line gives one
  // empty part, and "a TAB" gives "a" and an empty part, so callers test the number of parts
  // before indexing.
  std::vector<WideStringView> r;
  for (;;) {
    const size_t tab = line.find(u'\t');
    r.push_back(line.substr(0, tab));
    if (tab == WideStringView::npos) return r;
    line = line.substr(tab + 1);
  }
}

// A decimal number (the key codes are unsigned 32-bit values); false for anything else.
bool ParseNumber(WideStringView s, int64_t& v) {
  // Eleven characters hold a minus sign and ten digits, enough for any 32-bit value, and keep the
  // int64_t sum from overflowing. After a false return v may hold the digits read so far, as 12
  // for "12x".
  if (s.empty() || s.size() > 11) return false;
  bool neg = s[0] == u'-';
  if (neg) s.remove_prefix(1);
  if (s.empty()) return false;
  v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (neg) v = -v;
  return true;
}

// Takes both LF and CRLF line ends and drops empty lines, so "a CRLF CRLF b" gives two lines.
std::vector<WideString> SplitLines(const WideString& text) {
  std::vector<WideString> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    WideString line = text.substr(start, nl == WideString::npos ? WideString::npos : nl - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    if (nl == WideString::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The character that an OEM key types on the common layout, for keys the name table lacks.
char16_t OemKeyChar(uint8_t vk) {
  switch (vk) {
    case 0x3D: return u'=';
    case VK_OEM_1: return u';';
    case VK_OEM_PLUS: return u'=';
    case VK_OEM_COMMA: return u',';
    case VK_OEM_MINUS: return u'-';
    case VK_OEM_PERIOD: return u'.';
    case VK_OEM_2: return u'/';
    case VK_OEM_3: return u'`';
    case VK_OEM_4: return u'[';
    case VK_OEM_5: return u'\\';
    case VK_OEM_6: return u']';
    case VK_OEM_7: return u'\'';
    case VK_OEM_102: return u'<';
    default: return 0;
  }
}

// The name of one key without modifiers; empty for a key without a name.
WideString KeyName(uint8_t vk) {
  switch (vk) {
    case 8: return MsgW(170);
    case 9: return MsgW(171);
    case VK_CLEAR: return FormatMsgW(188, {WideString(u"5")});
    case 13: return MsgW(173);
    case 0x13: return MsgW(189);
    case 0x1B: return MsgW(172);
    case 0x2D: return MsgW(183);
    case 0x2E: return MsgW(184);
    case 0x6A: return u"*";
    case 0x6B: return u"+";
    case 0x6D: return u"-";
    case 0x6F: return u"/";
    default: break;
  }
  // Nine neighbouring keys share a run of nine messages: 0x25 gives 174 + 5 = 179.
  if (vk >= 0x20 && vk <= 0x28) return MsgW(174 + (vk - 0x20));
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return WideString(1, char16_t(vk));
  if (vk >= 0x60 && vk <= 0x69) return WideString(1, char16_t(u'0' + vk - 0x60));
  // 0x70 gives F1 and 0x87 gives F24.
  if (vk >= 0x70 && vk <= 0x87) return FormatW(u"F%d", {int32_t(vk - 0x6F)});
  if (char16_t c = OemKeyChar(vk)) return WideString(1, c);
  return {};
}

WideString OneKeyText(uint8_t shift, uint8_t vk) {
  WideString name = KeyName(vk);
  if (name.empty()) return {};
  if (vk >= 0x60 && vk <= 0x6F && vk != VK_CLEAR) name = FormatMsgW(188, {name});
  // Each prefix goes in front of the text built so far, so with all three bits set the text reads
  // bit 4, bit 2, bit 1, then the key.
  if (shift & 1) name = MsgW(185) + name;
  if (shift & 2) name = MsgW(187) + name;
  if (shift & 4) name = MsgW(186) + name;
  return name;
}

}  // namespace

// Rebuilds the packed string from its whole records: command id, key count n, then n keys, each 4
// bytes, with 4 zero bytes closing the string. The lookups trust n without checking it, so text
// from outside has to pass through here first.
std::string ValidatedOverrides(std::string_view blob) {
  std::string out;
  size_t pos = 0;
  // The size test comes first because size() - 4 would wrap round on a shorter string. The last 4
  // bytes are kept out of the records: a 20-byte string has room for one record of two keys (8 + 4
  // * 2 = 16).
  while (blob.size() >= 4 && pos + 8 <= blob.size() - 4) {
    const uint32_t n = GetU32(blob.data() + pos + 4);
    // The first record with a bad count ends the copy, since the start of the next one can't be
    // known; the records before it are kept.
    if (n > kMaxOverrideKeys || pos + 8 + 4 * size_t(n) > blob.size() - 4) break;
    out.append(blob.data() + pos, 8 + 4 * size_t(n));
    pos += 8 + 4 * size_t(n);
  }
  out.append(4, '\0');
  return out;
}

THotKeyManager::THotKeyManager() {
  if (TResource r = FindResource("HOTKEYTABLE", "HOTKEYTABLE")) {
    // The table is used in place, not copied, so the resource data must stay valid as long as the
    // manager.
    table_ = static_cast<const uint8_t*>(r.Data);
    count_ = static_cast<int32_t>(r.Size / 8);
  }
  // Four zero bytes are the empty form of the overrides: the loops over records find no room for
  // one and stop.
  Overrides.assign(4, '\0');
}

// The manager is made at first use and never deleted, so it can still be reached while other
// static objects are destroyed at exit.
THotKeyManager& HotKeyManager() {
  static THotKeyManager* manager = new THotKeyManager();
  return *manager;
}

// The table holds all the keys first and then all the commands, not pairs. With 100 rows, row 5
// has its key at byte 20 and its command at byte 4 * 105 = 420.
THotKeyCode THotKeyManager::DefaultKey(int32_t row) const { return GetU32(table_ + 4 * size_t(row)); }
TCommandId THotKeyManager::DefaultCommand(int32_t row) const {
  return static_cast<TCommandId>(GetU32(table_ + 4 * (size_t(count_) + size_t(row))));
}

// Returns the byte offset of the command's record in Overrides, not its number, or -1 when the
// command has no record and so uses its default keys.
int32_t THotKeyManager::FindOverride(TCommandId id) const {
  size_t pos = 0;
  while (Overrides.size() >= 4 && pos + 8 <= Overrides.size() - 4) {
    const uint32_t n = GetU32(Overrides.data() + pos + 4);
    if (static_cast<TCommandId>(GetU32(Overrides.data() + pos)) == id) return static_cast<int32_t>(pos);
    pos += 8 + 4 * size_t(n);
  }
  return -1;
}

// Overrides are searched before the default table, so a key the user gave to a command hides the
// same key in the table. Returns -1 for a key without a command; 0 is a possible command id here,
// so callers must compare with -1.
TCommandId THotKeyManager::FindCommandOfHotKey(THotKeyCode key) const {
  size_t pos = 0;
  while (Overrides.size() >= 4 && pos + 8 <= Overrides.size() - 4) {
    const uint32_t n = GetU32(Overrides.data() + pos + 4);
    for (uint32_t i = 0; i < n; ++i)
      if (GetU32(Overrides.data() + pos + 8 + 4 * i) == key)
        return static_cast<TCommandId>(GetU32(Overrides.data() + pos));
    pos += 8 + 4 * size_t(n);
  }
  for (int32_t row = count_ - 1; row >= 0; --row) {
    if (DefaultKey(row) != key) continue;
    const TCommandId c = DefaultCommand(row);
    // An override of the command may have dropped this default key.
    for (THotKeyCode k : GetCommandHotKeys(c))
      if (k == key) return c;
    // The search ends at the last table row with this key, even when its command has lost the key;
    // earlier rows with the same key aren't tried.
    return -1;
  }
  return -1;
}

// An override replaces the default keys as a whole. A record with no keys therefore means a
// command without any key, which differs from having no record.
THotKeyList THotKeyManager::GetCommandHotKeys(TCommandId id) const {
  const int32_t at = FindOverride(id);
  if (at < 0) return GetDefaultCommandHotKeys(id);
  THotKeyList keys;
  const uint32_t n = GetU32(Overrides.data() + at + 4);
  for (uint32_t i = 0; i < n; ++i) keys.push_back(GetU32(Overrides.data() + at + 8 + 4 * i));
  return keys;
}

// A binary search, so the table's rows must be in ascending order of command id. It may land on
// any of several rows for one command, hence the step back to the first; the keys come out in
// table order.
THotKeyList THotKeyManager::GetDefaultCommandHotKeys(TCommandId id) const {
  THotKeyList keys;
  int32_t low = 0, high = count_ - 1, hit = -1;
  while (low <= high) {
    const int32_t mid = (low + high) / 2;
    const TCommandId c = DefaultCommand(mid);
    if (c == id) {
      hit = mid;
      break;
    }
    if (c < id) low = mid + 1;
    else high = mid - 1;
  }
  if (hit < 0) return keys;
  while (hit > 0 && DefaultCommand(hit - 1) == id) --hit;
  for (int32_t row = hit; row < count_ && DefaultCommand(row) == id; ++row) keys.push_back(DefaultKey(row));
  return keys;
}

// The keys of the first three table rows are the ones that start a chord, whatever the overrides
// say, so the order of these rows matters. Zero is refused because it stands for no pending key.
bool THotKeyManager::IsChordPrefix(THotKeyCode key) const {
  if (key == 0) return false;
  for (int32_t row = 0; row < 3 && row < count_; ++row)
    if (DefaultKey(row) == key) return true;
  return false;
}

bool IsReservedHotKey(THotKeyCode key) {
  const uint8_t shift = HotKeyShift(key), vk = HotKeyKey(key);
  // Esc and the paging and arrow keys are reserved unless Alt is held.
  if (!(shift & 2) && (vk == 0x1B || (vk >= 0x21 && vk <= 0x28))) return true;
  THotKeyCode k = key;
  // A chord is also judged by its second key under the first key's modifiers: 0x734B04 becomes
  // 0x7304, which is in the list below, so it is reserved.
  if (HotKeySecond(key)) k = MakeHotKey(shift, HotKeySecond(key));
  return k == 0x7901 || k == 0x7504 || k == 0x7304 || k == 0x2002 || k == 0x7302;
}

WideString HotKeyCodeText(THotKeyCode key) {
  WideString first = OneKeyText(HotKeyShift(key), HotKeyKey(key));
  if (!HotKeySecond(key) || first.empty()) return first;
  // The second key is written without modifiers because the code has no place for them.
  return FormatW(u"%s, %s", {first, OneKeyText(0, HotKeySecond(key))});
}

WideString CaptionWithHotKey(const WideString& caption, THotKeyCode key) {
  const WideString text = key ? HotKeyToText(key) : WideString();
  if (text.empty()) return caption;
  if (caption.empty()) return text;
  return FormatW(u"%s (%s)", {caption, text});
}

WideString THotKeyManager::MenuCaptionWithHotKey(TCommandId id, const WideString& caption) const {
  const THotKeyList keys = GetCommandHotKeys(id);
  if (keys.empty()) return caption;
  // The first key in the list is the one menus show, so the order kept by AddCommandHotKey and
  // SetCommandHotKeys is visible to the user.
  const WideString text = HotKeyToText(keys.front());
  return text.empty() ? caption : caption + u"\t" + text;
}

// ----- Editing the overrides

void THotKeyManager::DeleteOverride(TCommandId id) {
  const int32_t at = FindOverride(id);
  if (at < 0) return;
  const uint32_t n = GetU32(Overrides.data() + at + 4);
  Overrides.erase(size_t(at), 8 + 4 * size_t(n));
}

// The old record goes first, so a command has one record at most. An empty list still writes a
// record, which takes the default keys away; DeleteOverride is what brings them back.
void THotKeyManager::SetCommandHotKeys(TCommandId id, const THotKeyList& keys) {
  DeleteOverride(id);
  const size_t n = std::min<size_t>(keys.size(), kMaxOverrideKeys);
  // Each value is inserted at the front, so they are written backwards: keys from last to first,
  // then the count, then the id. The newest record thus stands first, and FindCommandOfHotKey
  // meets it first if two records hold the same key.
  for (size_t i = n; i-- > 0;) PutU32(Overrides, 0, keys[i]);
  PutU32(Overrides, 0, static_cast<uint32_t>(n));
  PutU32(Overrides, 0, static_cast<uint32_t>(id));
}

// Starts from the keys now in force, so a command on its defaults gets them copied into its
// override along with the new key.
void THotKeyManager::AddCommandHotKey(TCommandId id, THotKeyCode key) {
  THotKeyList keys = GetCommandHotKeys(id);
  keys.push_back(key);
  SetCommandHotKeys(id, keys);
}

void THotKeyManager::RemoveCommandHotKey(TCommandId id, THotKeyCode key) {
  THotKeyList keys = GetCommandHotKeys(id);
  // One occurrence goes, the last one. The list is written back even when the key wasn't in it,
  // which fixes the present keys as an override.
  for (size_t i = keys.size(); i-- > 0;)
    if (keys[i] == key) {
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  SetCommandHotKeys(id, keys);
}

// Kind 0 stores a font name, 1 a size, 2 a font colour and 3 a highlight colour, each followed by
// a TAB and the key in decimal. Size 12 on key 0x4204 becomes "12", TAB, "16900".
void THotKeyManager::AddComplexCmdHotKey(int32_t kind, const TComplexParam& param, THotKeyCode key) {
  if (kind < 0 || kind > 3) return;
  WideString line = kind == 0 ? param.Text : IntToStrW(param.Number);
  line += FormatW(u"\t%d", {int64_t(key)});
  ComplexCmdHotKeys[kind].push_back(line);
}

// ----- Complex commands and symbols

int32_t THotKeyManager::FindComplexCmdHotKey(THotKeyCode key, int32_t& kind, TComplexParam& param) const {
  for (int32_t k = 0; k < 4; ++k) {
    const auto& list = ComplexCmdHotKeys[k];
    // Lines are read from the end, so the newest line wins when a key appears twice. The result is
    // the index within the list of the returned kind; on -1 the output parameters are untouched.
    for (size_t i = list.size(); i-- > 0;) {
      const auto f = Fields(list[i]);
      int64_t v = 0, number = 0;
      if (f.size() < 2 || !ParseNumber(f[1], v) || static_cast<uint32_t>(v) != key) continue;
      if (k > 0 && !ParseNumber(f[0], number)) continue;
      kind = k;
      param.Text = WideString(f[0]);
      param.Number = static_cast<int32_t>(number);
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t THotKeyManager::FindComplexCmdHotKeyByValue(int32_t kind, const TComplexParam& param, THotKeyCode& key) const {
  if (kind < 0 || kind > 3) return -1;
  const auto& list = ComplexCmdHotKeys[kind];
  for (size_t i = list.size(); i-- > 0;) {
    const auto f = Fields(list[i]);
    int64_t v = 0, number = 0;
    if (f.size() < 2 || !ParseNumber(f[1], v)) continue;
    const bool match = kind == 0 ? f[0] == param.Text : ParseNumber(f[0], number) && number == param.Number;
    if (!match) continue;
    key = static_cast<THotKeyCode>(v);
    return static_cast<int32_t>(i);
  }
  return -1;
}

// A symbol line has exactly three parts: font name, character code and key. Lines of another shape
// are passed over here and stay in the list.
int32_t THotKeyManager::FindSymbolHotKey(const WideString& font, int32_t ch, THotKeyCode& key) const {
  for (size_t i = SymbolHotKeys.size(); i-- > 0;) {
    const auto f = Fields(SymbolHotKeys[i]);
    int64_t c = 0, k = 0;
    if (f.size() != 3 || f[0] != font || !ParseNumber(f[1], c) || c != ch || !ParseNumber(f[2], k)) continue;
    key = static_cast<THotKeyCode>(k);
    return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t THotKeyManager::FindSymbolByHotKey(THotKeyCode key, int32_t& ch, WideString& font) const {
  for (size_t i = SymbolHotKeys.size(); i-- > 0;) {
    const auto f = Fields(SymbolHotKeys[i]);
    int64_t c = 0, k = 0;
    if (f.size() != 3 || !ParseNumber(f[1], c) || !ParseNumber(f[2], k) || static_cast<uint32_t>(k) != key) continue;
    ch = static_cast<int32_t>(c);
    font = WideString(f[0]);
    return static_cast<int32_t>(i);
  }
  return -1;
}

// Appends to the list without clearing it. The keys come in the order of the passes below, plain
// function keys first and chords last.
void THotKeyManager::CollectFreeHotKeys(THotKeyList& list, bool withChords) const {
  auto consider = [&](THotKeyCode k) {
    int32_t kind = 0, ch = 0;
    TComplexParam p;
    WideString font;
    if (IsReservedHotKey(k) || FindCommandOfHotKey(k) != -1 || FindComplexCmdHotKey(k, kind, p) != -1 ||
        FindSymbolByHotKey(k, ch, font) != -1)
      return;
    list.push_back(k);
  };
  auto pass = [&](uint8_t shift, bool chord) {
    // Chords are offered with the key 0x4B (K) as their first part.
    auto make = [&](uint8_t vk) { return chord ? MakeHotKey(shift, 0x4B, vk) : MakeHotKey(shift, vk); };
    // Without a chord, letters are offered for Ctrl, Ctrl+Shift, Alt+Shift and all three together,
    // and digits for Ctrl alone. Other modifier sets, such as Ctrl+Alt (6), give just F1 to F12.
    if (chord || shift == 4 || shift == 5 || shift == 3 || shift == 7)
      for (uint8_t c = 'A'; c <= 'Z'; ++c) consider(make(c));
    if (chord || shift == 4)
      for (uint8_t c = '0'; c <= '9'; ++c) consider(make(c));
    for (uint8_t f = 0x70; f <= 0x7B; ++f) consider(make(f));
  };
  for (uint8_t shift : {0, 4, 1, 5, 6, 3, 7}) pass(shift, false);
  if (withChords)
    for (uint8_t shift : {4, 5, 3}) pass(shift, true);
}

// ----- Running keys

bool THotKeyManager::CheckKeyCommand(TCommandId id, std::string& message) {
  // Set before the test, so a disabled command counts as tried too and SysChar doesn't look up the
  // same press again.
  KeyFlags |= kKeyActionTried;
  if (IsCommandEnabled(id)) return true;
  switch (id) {
    case 140: case 180: case 220: case 3840: case 3860: case 4225: case 4226:
      // These commands are refused without a message; the others leave one that ExecuteHotKey
      // shows.
      return false;
    default:
      break;
  }
  const WideString reason = GetDisabledReasonText();
  const WideString caption = GetCommandCaption(id, 2);
  message = caption.empty() ? WideToUtf8(FormatMsgW(1646, {reason})) : WideToUtf8(FormatMsgW(1645, {caption, reason}));
  return false;
}

namespace {
// Ctrl with a digit jumps to the numbered place of fast navigation when it is set.
bool GoToPlace(int32_t n) {
  // Slots are brought up to date before one is read. A slot without a document returns false, and
  // the digit key then goes on to the ordinary lookup.
  ValidateSelectionSlots();
  const TFastNavSlot* slot = GetFastNavSlot(n);
  if (!slot || !slot->Doc) return false;
  GoToSelectionSlot(n);
  return true;
}
}  // namespace

// Tries the owners of a key in a fixed order: hint help, numbered places, commands, then with an
// active document styles, symbols and the font, size and colour lines. True means the key is used
// up, which includes a key whose command is disabled.
bool THotKeyManager::ExecuteHotKey(THotKeyCode key) {
  bool result = false;
  std::string message;
  THotKeyNeighbours& n = HotKeyNeighbours();
  if (key == 0) {
  } else if (HintHelpId() != 0 && key == 0x7000) {
    if (TFormEx::ShowHelpTopic) TFormEx::ShowHelpTopic(HintHelpId());
    result = true;
  } else if (HotKeyShift(key) == 4 && HotKeyKey(key) >= '0' && HotKeyKey(key) <= '9' && !HotKeySecond(key) &&
             GoToPlace(HotKeyKey(key) - '0')) {
    result = true;
  } else {
    KeyFlags |= kKeyTranslating;
    const TCommandId c = FindCommandOfHotKey(key);
    if (c != -1) {
      // Command 0 runs nothing, yet its key still counts as handled.
      if (CheckKeyCommand(c, message) && c != 0) ExecuteCommand(c);
      result = true;
    } else if (TDoc* doc = ActiveDocument(); doc && (!n.AcceptsTyping || n.AcceptsTyping())) {
      // These owners act on a document, so they are tried when one is active and the AcceptsTyping
      // hook, if set, agrees.
      int32_t kind = 0;
      TComplexParam param;
      const int32_t style = doc->Styles ? doc->Styles->IndexOfShortcut(key) : -1;
      if (style != -1) {
        if (CheckKeyCommand(209050, message)) doc->DoOperation2(9, style, 1);
        result = true;
      } else if (!SymbolHotKeys.empty()) {
        // Symbol lines: damaged ones are dropped on the way.
        for (size_t i = SymbolHotKeys.size(); i-- > 0;) {
          const auto f = Fields(SymbolHotKeys[i]);
          int64_t c = 0, k = 0;
          if (f.size() != 3 || f[0].empty() || !ParseNumber(f[1], c) || c < 32 || c > 65535 || !ParseNumber(f[2], k)) {
            // Going down from the end keeps the remaining indexes right after an erase. The loop
            // stops at the matching line, so damaged lines before that one stay until a later key
            // passes them.
            SymbolHotKeys.erase(SymbolHotKeys.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
          }
          if (static_cast<uint32_t>(k) != key) continue;
          if (CheckKeyCommand(3580, message)) {
            // The operation gets the address of a WideString, so the view into the list has to be
            // copied into one that lives through the call.
            const WideString name(f[0]);
            doc->DoOperation2(46, static_cast<TOpArg>(c), reinterpret_cast<TOpArg>(&name));
          }
          result = true;
          break;
        }
      }
      if (!result && FindComplexCmdHotKey(key, kind, param) >= 0) {
        if (kind == 0) {
          // The font command takes a font handle; the shortcut names its font, checked as a name
          // typed into the font box is.
          int32_t font = kUndefined32;
          if (CheckKeyCommand(212100, message) && !param.Text.empty() && ValidateFontName(font, param.Text))
            ExecuteCommandWithParam(212100, &font);
        } else if (kind == 1) {
          if (CheckKeyCommand(212200, message)) ExecuteCommandWithParam(212200, &param.Number);
        } else {
          // The colour is stored before any command is checked, so the option changes even if the
          // command is disabled. If the mouse tool for that colour is already on, the colour is
          // applied to a selection, if there is one; otherwise the pick command runs.
          const bool font = kind == 2;
          (font ? GeneralOptions.FontCol : GeneralOptions.HiliteCol) = static_cast<uint32_t>(param.Number);
          const TCommandId apply = font ? 12520 : 12500, pick = font ? 705 : 704;
          if (MouseToolMode() == (font ? 5 : 4)) {
            if (CheckKeyCommand(apply, message) && doc->HasSelection()) ExecuteCommand(apply);
          } else if (CheckKeyCommand(pick, message)) {
            ExecuteCommand(pick);
          }
        }
        result = true;
      }
      // The Format Palette has no entries yet. A complete chord is consumed even unassigned.
      if (!result && HotKeySecond(key)) result = true;
      MarkCommandTime();
    }
    KeyFlags &= ~kKeyTranslating;
  }
  // The message waits until here so that the box opens after kKeyTranslating is cleared.
  if (!message.empty()) ShowMessageDlgById(message, 2, 43);
  return result;
}

bool THotKeyManager::TranslateKey(uint8_t shift, uint16_t key) {
  // Shift, Ctrl and Alt by themselves are ignored without touching PendingKey, so pressing one
  // between the two keys of a chord doesn't break it. Keys with the right Alt are left to ordinary
  // typing.
  if ((key >= 16 && key <= 18) || Application().KeyDown(VK_RMENU)) return false;
  if (shift != 2 && key == VK_CLEAR) key = 0x65;
  // The second key of a chord goes into bits 16 to 23 and its modifiers are dropped. If 0x4B04 is
  // pending as a prefix, C (0x43) makes 0x434B04, with or without Ctrl still held.
  if (IsChordPrefix(PendingKey)) PendingKey |= uint32_t(key & 0xFF) << 16;
  else PendingKey = MakeHotKey(shift & 7, static_cast<uint8_t>(key));
  const bool result = ExecuteHotKey(PendingKey);
  // A prefix stays pending for the next key; anything else, a complete chord included, clears the
  // state whether or not it ran something.
  if (!IsChordPrefix(PendingKey)) PendingKey = 0;
  return result;
}

bool THotKeyManager::KeyDown(uint16_t key, uint8_t shift) {
  EncryptionManager().AddEntropy(static_cast<uint8_t>(key));
  // Esc leaves here before translation, so in full screen it can't run a shortcut or end a chord.
  if (key == VK_ESCAPE && FullScreenMode()) {
    ExecuteCommand(7000);
    return true;
  }
  return TranslateKey(shift, key);
}

bool THotKeyManager::SysKeyDown(uint16_t key, uint8_t shift) {
  EncryptionManager().AddEntropy(static_cast<uint8_t>(key));
  // Starts a new press: SysChar, coming after it, tells by this flag whether the key has already
  // been tried.
  KeyFlags &= ~kKeyActionTried;
  // Despite the name, Ctrl isn't tested: Ctrl+Alt counts as well, and Shift rules it out.
  const bool altAlone = (shift & 2) && !(shift & 1);
  // Keypad digits arrive as such only with Num Lock on.
  const bool numPadDigit = key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9;
  // Windows makes a character of its own from Alt and keypad digits. This marks that character to
  // be swallowed, also for the navigation codes the keypad sends with Num Lock off. Each system
  // key press sets the flag anew, so a mark doesn't outlast the next one.
  SuppressNextChar = altAlone && (numPadDigit || key == VK_CLEAR || (key >= 0x21 && key <= 0x28) || key == VK_INSERT);
  if (key == 'X') {
    AltDigitsActive = false;
    // The tried flag is still clear here, so a character message after this press can still look
    // the key up through SysChar.
    if (!ActiveDocument() || !altAlone) return false;
    // A command that owns Alt+X (0x5802) comes before the built-in code conversion.
    if (FindCommandOfHotKey(0x5802) == -1) {
      // No command check runs on this path, so the flag is set by hand to keep SysChar from
      // handling the X again.
      KeyFlags |= kKeyActionTried;
      THotKeyNeighbours& n = HotKeyNeighbours();
      ++n.HexCodeCalls;
      n.LastHexCode = "X";
      if (n.ToggleHexCode) n.ToggleHexCode("X");
      return true;
    }
    return TranslateKey(shift, key);
  }
  if (numPadDigit && ActiveDocument() && altAlone) {
    // The first digit starts a fresh code. Keypad 9, 6, 0 with Alt held collects "960", which
    // SysKeyUp hands on when Alt is released.
    if (!AltDigitsActive) {
      AltDigits.clear();
      AltDigitsActive = true;
    }
    AltDigits += static_cast<char>('0' + key - VK_NUMPAD0);
    return true;
  }
  // Any other system key drops the digits collected so far, modifiers included, as this comes
  // before the test for them.
  AltDigitsActive = false;
  if (key >= 16 && key <= 18) return false;
  return TranslateKey(shift, key);
}

bool THotKeyManager::SysKeyUp(uint16_t key) {
  if (key == VK_MENU) {
    if (AltDigitsActive) {
      THotKeyNeighbours& n = HotKeyNeighbours();
      ++n.HexCodeCalls;
      n.LastHexCode = AltDigits;
      if (n.ToggleHexCode) n.ToggleHexCode(AltDigits);
    }
    AltDigitsActive = false;
    return false;
  }
  // While digits are being collected, the release of a key other than Alt is reported as handled.
  return AltDigitsActive;
}

bool THotKeyManager::SysChar(char16_t ch, uint8_t shift) {
  EncryptionManager().AddEntropy(static_cast<uint8_t>(ch));
  // Without this a shortcut found in SysKeyDown would run a second time for the same press.
  if (KeyFlags & kKeyActionTried) return false;
  uint16_t v = ch;
  // The key of a lower-case letter is its upper-case virtual key on the common layouts.
  if (ch >= u'a' && ch <= u'z') v = static_cast<uint16_t>(ch - 32);
  else if (ch > u'z') return false;
  return TranslateKey(shift, v);
}

// ----- Application-wide keys

void THotKeyManager::RegisterGlobalHotKeys(const std::vector<TCommandId>& ids) {
  // The new list replaces the old one instead of adding to it.
  UnregisterGlobalHotKeys();
  for (TCommandId id : ids) {
    const THotKeyList keys = GetCommandHotKeys(id);
    if (keys.empty()) continue;
    // A command is registered by its first key, and the mask cuts off the second key of a chord:
    // 0x434B04 becomes 0x4B04. RegisteredHotKeyOf compares codes without a second key, so both
    // sides match.
    registered_.push_back({id, keys.front() & 0xFFFF});
    RegisteredHotKeys.push_back(id);
  }
}

void THotKeyManager::UnregisterGlobalHotKeys() {
  registered_.clear();
  RegisteredHotKeys.clear();
}

void THotKeyManager::RegisterEscHotKey() {
  if (EscHotKeyRegistered) return;
  registered_.push_back({kEscHotKeyId, MakeHotKey(0, VK_ESCAPE)});
  EscHotKeyRegistered = true;
}

void THotKeyManager::UnregisterEscHotKey() {
  if (!EscHotKeyRegistered) return;
  // Removes by id, so the entries of commands stay registered.
  std::erase_if(registered_, [](const auto& r) { return r.first == kEscHotKeyId; });
  EscHotKeyRegistered = false;
}

// Returns the command id, kEscHotKeyId for Esc, or 0 when nothing matches. If two entries share a
// key, the one registered first wins.
int32_t THotKeyManager::RegisteredHotKeyOf(uint8_t shift, uint16_t key) const {
  const THotKeyCode k = MakeHotKey(shift & 7, static_cast<uint8_t>(key));
  for (const auto& [id, code] : registered_)
    if (code == k) return id;
  return 0;
}

// ----- Settings

void THotKeyManager::LoadFromSettings() {
  TConfigLinks& l = ConfigLinks();
  // Stored overrides are checked before use, because the lookups rely on their counts. If none
  // were saved, the empty form leaves every command on its default keys.
  Overrides = l.HotKeyOverridesPresent ? ValidatedOverrides(l.HotKeyOverrides) : std::string(4, '\0');
  for (int i = 0; i < 4; ++i) ComplexCmdHotKeys[i] = SplitLines(l.ComplexCmdHotKeys[i]);
  SymbolHotKeys = SplitLines(l.SymbolHotKeys);
  FavSymbols = SplitLines(l.FavSymbols);
}

void THotKeyManager::SaveToSettings() const {
  TConfigLinks& l = ConfigLinks();
  l.HotKeyOverrides = Overrides;
  // Set even when there are no overrides, so the next load takes the stored string.
  l.HotKeyOverridesPresent = true;
  for (int i = 0; i < 4; ++i) l.ComplexCmdHotKeys[i] = JoinLines(ComplexCmdHotKeys[i]);
  l.SymbolHotKeys = JoinLines(SymbolHotKeys);
  l.FavSymbols = JoinLines(FavSymbols);
}

void InstallHotKeyRoad() {
  THotKeyRoad& road = HotKeyRoad();
  road.TranslateKey = [](uint8_t shift, uint16_t vk) { return HotKeyManager().TranslateKey(shift, vk); };
  road.SysKeyDown = [](uint16_t vk, uint8_t shift) { return HotKeyManager().SysKeyDown(vk, shift); };
  road.SysKeyUp = [](uint16_t vk) { return HotKeyManager().SysKeyUp(vk); };
  road.SysChar = [](char16_t ch, uint8_t shift) { return HotKeyManager().SysChar(ch, shift); };
  road.TakeSuppressedChar = [] {
    THotKeyManager& keys = HotKeyManager();
    const bool suppressed = keys.SuppressNextChar;
    // Reading clears the mark, so one mark swallows one character at most.
    keys.SuppressNextChar = false;
    return suppressed;
  };
  road.CollectingAltCode = [] { return HotKeyManager().AltDigitsActive; };
  road.KeyActionTried = [] { return (HotKeyManager().KeyFlags & THotKeyManager::kKeyActionTried) != 0; };
  road.ClearPendingKey = [] { HotKeyManager().PendingKey = 0; };
  road.HintHelpShowing = [] { return HintHelpId() != 0; };
  road.SetEscHotKey = [](bool on) {
    if (on)
      HotKeyManager().RegisterEscHotKey();
    else
      HotKeyManager().UnregisterEscHotKey();
  };
  // The manager's Alt codes and Alt+X reach the active document's window.
  THotKeyNeighbours& n = HotKeyNeighbours();
  n.ToggleHexCode = [](const std::string& code) {
    TDocForm* form = ActiveDocForm();
    if (!form) return false;
    form->ToggleHexCode(Utf8ToWide(code));
    return true;
  };
  n.AcceptsTyping = [] {
    TDocForm* form = ActiveDocForm();
    // With no document window the answer is true, so this hook by itself doesn't hold a key back.
    return !form || form->AcceptsTyping();
  };
}
