/*
 * Drives the hot-key manager with key presses and compares the command, message, help topic or
 * override bytes that come out. Key codes carry the modifiers in the low byte (1 Shift, 2 Alt, 4
 * Ctrl) and the virtual key above it, so 0x5304 is Ctrl+S; a chord puts its second key above those
 * 16 bits. Presses go through TranslateKey or SysKeyDown, while edits of a command's keys land in
 * the Overrides blob, which is consulted before the built-in table. The command layer, the message
 * hook and the stack of active documents are global, so the fixture sets them up and clears them
 * around each test. The last test checks the captions that show these keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "foundation/FormBase.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/HexText.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

// Packs one override record as the blob stores it: command id, number of keys, then the keys, each
// as four bytes in the machine's own byte order. Record(180, {0x5304}) is therefore 12 bytes long.
std::string Record(uint32_t id, std::vector<uint32_t> keys) {
  std::string r;
  auto put = [&](uint32_t v) { r.append(reinterpret_cast<const char*>(&v), 4); };
  put(id);
  put(static_cast<uint32_t>(keys.size()));
  for (uint32_t k : keys) put(k);
  return r;
}
// Read as a command id, four zero bytes give 0, which closes the blob. A blob without overrides is
// these four bytes alone.
const std::string kEnd(4, '\0');

// Gives each test a manager without overrides and a message hook that records texts instead of
// opening dialogs.
class HotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    keys_.Overrides = kEnd;
    HotKeyNeighbours() = THotKeyNeighbours{};
    HintHelpId() = 0;
    // The hook captures this fixture, so TearDown has to remove it before the object goes away.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages_.push_back(text);
      return 0;
    });
    ResetExecutedCommands();
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    while (CommandTargetDepth() > 0) PopActiveDocument();
  }
  TDoc* WithDocument() {
    // The stack gets a bare pointer while doc_ keeps ownership. Pop the earlier document before
    // calling this again, because the assignment destroys it.
    doc_ = BuildPars({R"("some text")"}, true);
    PushActiveDocument(doc_.get());
    return doc_.get();
  }
  // Runs a key and answers which command it handed on (0: none).
  TCommandId Run(uint8_t shift, uint16_t key) {
    // Without the reset, a key that runs nothing would report the command of the key before it.
    ResetExecutedCommands();
    keys_.TranslateKey(shift, key);
    return ExecutedCommandCount() ? LastExecutedCommand() : 0;
  }
  THotKeyManager keys_;
  std::unique_ptr<TDoc> doc_;
  std::vector<std::string> messages_;
};

// Rows are ordered by command, and a command may own several keys, so neighbouring rows may be
// equal but may not fall. The first three rows are chord prefixes, stored under command 0.
TEST_F(HotKeys, TheBuiltInTableIsSortedUniqueAndEveryRowFindsItsCommand) {
  ASSERT_EQ(keys_.DefaultCount(), 169);
  std::set<THotKeyCode> seen;
  for (int32_t row = 0; row < keys_.DefaultCount(); ++row) {
    SCOPED_TRACE(row);
    const THotKeyCode k = keys_.DefaultKey(row);
    EXPECT_TRUE(seen.insert(k).second);
    if (row > 0) {
      EXPECT_LE(keys_.DefaultCommand(row - 1), keys_.DefaultCommand(row));
    }
    EXPECT_EQ(keys_.FindCommandOfHotKey(k), keys_.DefaultCommand(row));
    EXPECT_EQ(keys_.IsChordPrefix(k), row < 3);
    EXPECT_EQ(keys_.DefaultCommand(row) == 0, row < 3);
  }
  // The order of the list matters as well as its content, since menus show one key out of it.
  EXPECT_EQ(keys_.GetDefaultCommandHotKeys(180), (THotKeyList{0x5304, 0x7100}));
  EXPECT_EQ(keys_.GetDefaultCommandHotKeys(3860), (THotKeyList{0x5904, 0x5A05, 0x0803}));
  EXPECT_TRUE(keys_.GetDefaultCommandHotKeys(181).empty());
  // An unknown key gives -1, which keeps it apart from the 0 of a chord prefix.
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x7300), -1);
}

// An override lists all keys of its command and hides that command's default rows completely.
// Removing one key therefore has to write down the ones that stay.
TEST_F(HotKeys, OverridesReplaceTheDefaultsOfTheirCommand) {
  keys_.RemoveCommandHotKey(180, 0x7100);  // F2 no longer saves
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x7100), -1);
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x5304), 180);
  // Command 180 starts with 0x5304 and 0x7100; with 0x7100 taken away, the record names 0x5304
  // only.
  EXPECT_EQ(keys_.Overrides, Record(180, {0x5304}) + kEnd);
  keys_.DeleteOverride(180);
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x7100), 180);
  EXPECT_EQ(keys_.Overrides, kEnd);

  // An empty list is still an override: a record with a count of 0 leaves the command without
  // keys, whereas deleting the record would bring the defaults back.
  keys_.SetCommandHotKeys(3740, {});
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x4104), -1);
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x6504), -1);
  EXPECT_TRUE(keys_.GetCommandHotKeys(3740).empty());

  // An override wins over a default row of another command, and the newest record comes first.
  keys_.AddCommandHotKey(12140, 0x4204);  // Ctrl+B for Italic as well
  EXPECT_EQ(keys_.FindCommandOfHotKey(0x4204), 12140);
  // The first edit starts from the default key 0x4904 and appends the new one, so both end up in
  // the record.
  EXPECT_EQ(keys_.GetCommandHotKeys(12140), (THotKeyList{0x4904, 0x4204}));
  // Two keys make a record of 4 + 4 + 2 * 4 = 16 bytes, and it stands before the older one of
  // command 3740.
  EXPECT_EQ(keys_.Overrides.substr(0, 16), Record(12140, {0x4904, 0x4204}));
}

// Checking keeps the records up to the first bad one and always ends the result with the
// terminator. A count of 0x7FFFFFFF or of 65 keys rejects its record, and a record of two keys cut
// to 12 bytes holds only one of them and goes too. Without a terminator, the last record is lost
// even though its own bytes are complete.
TEST_F(HotKeys, TheOverrideBlobIsCheckedRecordByRecord) {
  const std::string good = Record(180, {0x5304}) + Record(3740, {});
  struct Case {
    const char* what;
    std::string blob, kept;
  } cases[] = {
      {"whole", good + kEnd, good + kEnd},
      {"empty", "", kEnd},
      {"end only", kEnd, kEnd},
      {"huge count", Record(180, {}).substr(0, 4) + std::string("\xff\xff\xff\x7f", 4) + kEnd, kEnd},
      {"65 keys", Record(180, std::vector<uint32_t>(65, 0x5304)) + kEnd, kEnd},
      {"truncated", good + Record(200, {0x7B00, 0x7B01}).substr(0, 12), good + kEnd},
      {"no end", good, Record(180, {0x5304}) + kEnd},
      {"three bytes", "abc", kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidatedOverrides(c.blob), c.kept);
  }
  // Loading goes through the same check, and an absent value is four zero bytes written back as
  // eight zero digits.
  TConfigLinks saved = ConfigLinks();
  ConfigLinks().HotKeyOverridesPresent = true;
  // Nine bytes hold the id, the count and a single byte of the key, so this record must vanish on
  // loading.
  ConfigLinks().HotKeyOverrides = good + Record(200, {1}).substr(0, 9);
  keys_.LoadFromSettings();
  EXPECT_EQ(keys_.Overrides, good + kEnd);
  ConfigLinks().HotKeyOverridesPresent = false;
  ConfigLinks().HotKeyOverrides.clear();
  keys_.LoadFromSettings();
  keys_.SaveToSettings();
  EXPECT_EQ(BytesToHex(ConfigLinks().HotKeyOverrides.data(), static_cast<int32_t>(ConfigLinks().HotKeyOverrides.size())), "00000000");
  // These links are shared by the whole program, so the copy taken above is put back for later
  // tests.
  ConfigLinks() = saved;
}

TEST_F(HotKeys, KeysAndChordsRunTheirCommands) {
  WithDocument();
  // Ctrl+A and Ctrl with keypad 5 are two keys of the same command.
  EXPECT_EQ(Run(ssCtrl, 'A'), 3740);
  EXPECT_EQ(Run(ssCtrl, VK_NUMPAD0 + 5), 3740);
  // Save of an unchanged document is refused without a word.
  EXPECT_EQ(Run(ssCtrl, 'S'), 0);
  EXPECT_EQ(Run(0, VK_F2), 0);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Run(ssCtrl, 'K'), 0);  // the prefix waits
  EXPECT_EQ(keys_.PendingKey, 0x4B04u);
  EXPECT_EQ(Run(ssShift, VK_SHIFT), 0);  // a modifier alone keeps it pending
  // The second key of a chord counts with or without Ctrl: Ctrl+K, Ctrl+P and Ctrl+K, P both run
  // 3800.
  EXPECT_EQ(Run(ssCtrl, 'P'), 3800);
  EXPECT_EQ(keys_.PendingKey, 0u);
  EXPECT_EQ(Run(ssCtrl, 'K'), 0);
  EXPECT_EQ(Run(0, 'P'), 3800);
  // An unassigned chord is swallowed with a document.
  EXPECT_EQ(Run(ssCtrl, 'K'), 0);
  EXPECT_TRUE(keys_.TranslateKey(0, VK_F12));
  EXPECT_EQ(ExecutedCommandCount(), 0);
  EXPECT_EQ(keys_.PendingKey, 0u);
  // Keypad 5 without Num Lock: with Ctrl Select all, with Alt the centring command.
  EXPECT_EQ(Run(ssCtrl, VK_CLEAR), 3740);
  EXPECT_EQ(Run(ssAlt, VK_CLEAR), 4220);
  // Keys without an action are left alone.
  EXPECT_FALSE(keys_.TranslateKey(ssCtrl | ssAlt, 'Q'));
  // F1 over a command's hint opens its help topic.
  HintHelpId() = 200000;
  std::vector<int> topics;
  // The lambda refers to a local vector, so the static hook is cleared straight after the key
  // press.
  TFormEx::ShowHelpTopic = [&](int id) { topics.push_back(id); };
  EXPECT_EQ(Run(0, VK_F1), 0);
  TFormEx::ShowHelpTopic = nullptr;
  EXPECT_EQ(topics, std::vector<int>{200000});
}

// A key whose command is disabled still counts as handled. Bold explains itself in a message,
// while Ctrl+Z stays silent.
TEST_F(HotKeys, ADisabledCommandSaysWhyUnlessItIsOneOfTheSilentOnes) {
  // No document: Bold is unavailable.
  EXPECT_TRUE(keys_.TranslateKey(ssCtrl, 'B'));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], WideToUtf8(FormatMsgW(1645, {WideString(u"Bold"), GetDisabledReasonText()})));
  EXPECT_NE(messages_[0].find("\"Bold\""), std::string::npos);
  messages_.clear();
  EXPECT_TRUE(keys_.TranslateKey(ssCtrl, 'Z'));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(HotKeys, AltWithKeypadDigitsAndAltXToggleCharacterCodes) {
  WithDocument();
  // Each digit pressed with Alt held is collected, and nothing is handed over yet.
  EXPECT_TRUE(keys_.SysKeyDown(VK_NUMPAD0 + 2, ssAlt));
  EXPECT_TRUE(keys_.SuppressNextChar);
  EXPECT_TRUE(keys_.SysKeyDown(VK_NUMPAD0 + 3, ssAlt));
  EXPECT_TRUE(keys_.SysKeyDown(VK_NUMPAD0 + 4, ssAlt));
  EXPECT_TRUE(keys_.SysKeyUp(VK_NUMPAD0 + 4));
  // Releasing Alt ends the entry: the digits 2, 3 and 4 go out as the one code "234".
  keys_.SysKeyUp(VK_MENU);
  EXPECT_EQ(HotKeyNeighbours().LastHexCode, "234");
  EXPECT_FALSE(keys_.AltDigitsActive);

  EXPECT_TRUE(keys_.SysKeyDown('X', ssAlt));
  EXPECT_EQ(HotKeyNeighbours().LastHexCode, "X");
  // The digits made the first call and Alt+X the second. The count must stay at 2 below, where
  // Alt+X belongs to a command.
  EXPECT_EQ(HotKeyNeighbours().HexCodeCalls, 2);
  // A command that owns Alt+X runs in its place.
  keys_.SetCommandHotKeys(3740, {0x5802});
  ResetExecutedCommands();
  EXPECT_TRUE(keys_.SysKeyDown('X', ssAlt));
  EXPECT_EQ(LastExecutedCommand(), 3740);
  EXPECT_EQ(HotKeyNeighbours().HexCodeCalls, 2);
}

// Keypad keys are marked as such, so 0x6D04 and the minus of the main keyboard in 0xBD05 read
// differently. A code without a nameable key, such as 0x0003 with modifiers only, gives an empty
// text.
TEST_F(HotKeys, KeyTexts) {
  struct Case {
    THotKeyCode key;
    const char16_t* text;
  } cases[] = {
      {0x7407, u"Ctrl+Alt+Shift+F5"}, {0x434B04, u"Ctrl+K, C"}, {0x6D04, u"Ctrl+- (NumPad)"},
      {0x0C00, u"5 (NumPad)"},        {0x6504, u"Ctrl+5 (NumPad)"}, {0xBD05, u"Ctrl+Shift+-"},
      {0x2603, u"Alt+Shift+Up"},       {0x0800, u"BkSp"},            {0x2E4B04, u"Ctrl+K, Del"},
      {0xFF04, u""},                   {0x0003, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(HotKeyToText(c.key), WideString(c.text));
  }
  EXPECT_EQ(CaptionWithHotKey(u"Save", 0x5304), u"Save (Ctrl+S)");
  EXPECT_EQ(CaptionWithHotKey(u"", 0x5304), u"Ctrl+S");
  EXPECT_EQ(CaptionWithHotKey(u"Save", 0), u"Save");
  // Menus take the key after a tab and show just the first of the command's keys, Ctrl+S but not
  // F2. A command without keys keeps its caption unchanged.
  EXPECT_EQ(keys_.MenuCaptionWithHotKey(180, u"&Save"), u"&Save\tCtrl+S");
  EXPECT_EQ(keys_.MenuCaptionWithHotKey(181, u"&Other"), u"&Other");
}

// Reserved keys include Esc, Ctrl+Home, Shift+F10, Alt+F4 and Alt+Space. A chord can be reserved
// through its second key, as Ctrl+K, F6 is, while F4 alone remains assignable.
TEST_F(HotKeys, ReservedAndFreeKeys) {
  struct Case {
    THotKeyCode key;
    bool reserved;
  } cases[] = {{0x1B00, true},  {0x2404, true},   {0x7901, true},  {0x7302, true}, {0x2002, true},
               {0x2402, false}, {0x754B04, true}, {0x4104, false}, {0x7300, false}};
  for (const Case& c : cases) EXPECT_EQ(IsReservedHotKey(c.key), c.reserved) << c.key;

  THotKeyList free;
  keys_.CollectFreeHotKeys(free, false);
  // The lambda holds the list by reference, so it looks into whatever the latest collection left
  // there.
  auto has = [&](THotKeyCode k) { return std::find(free.begin(), free.end(), k) != free.end(); };
  EXPECT_FALSE(has(0x5304));  // Ctrl+S
  EXPECT_FALSE(has(0x3104));  // Ctrl+1
  EXPECT_FALSE(has(0x4101));  // Shift+A: Shift with letters is never offered
  EXPECT_FALSE(has(0x4106));  // Ctrl+Alt+A
  EXPECT_TRUE(has(0x3304));   // Ctrl+3
  EXPECT_TRUE(has(0x7300));   // F4
  EXPECT_FALSE(has(0x424B04));
  // The second pass asks for chords too, and only then may Ctrl+K, B be offered.
  free.clear();
  keys_.CollectFreeHotKeys(free, true);
  EXPECT_TRUE(has(0x424B04));   // Ctrl+K, B
  EXPECT_FALSE(has(0x434B04));  // Ctrl+K, C duplicates
  // A symbol or value shortcut takes its key.
  keys_.SymbolHotKeys.push_back(u"Symbol\t169\t" + IntToStrW(0x3304));
  free.clear();
  keys_.CollectFreeHotKeys(free, false);
  EXPECT_FALSE(has(0x3304));
}

TEST_F(HotKeys, SymbolAndValueShortcuts) {
  WithDocument();
  // A line holds font, character code and key in decimal, split by tabs: 0x3304 is 13060, giving
  // "Symbol\t169\t13060". The others fail on such things as missing tabs, an empty font name or a
  // key that is no number.
  keys_.SymbolHotKeys = {u"Symbol\t169\t" + IntToStrW(0x3304), u"bad line", u"\t65\t1", u"Arial\t20\t5",
                         u"Arial\t70\tx"};
  EXPECT_TRUE(keys_.TranslateKey(ssCtrl, '3'));
  // The damaged lines were dropped on the way.
  EXPECT_EQ(keys_.SymbolHotKeys, (std::vector<WideString>{u"Symbol\t169\t" + IntToStrW(0x3304)}));
  int32_t ch = 0;
  WideString font;
  EXPECT_EQ(keys_.FindSymbolByHotKey(0x3304, ch, font), 0);
  EXPECT_EQ(ch, 169);
  EXPECT_EQ(font, u"Symbol");

  // Kind 0 carries a text, here a font name, and kind 1 a number.
  keys_.AddComplexCmdHotKey(0, {u"Arial", 0}, 0x3404);
  keys_.AddComplexCmdHotKey(1, {u"", 14}, 0x3604);
  int32_t kind = -1;
  TComplexParam p;
  // The result is a position within the kind's own list, so both shortcuts are found at 0 and only
  // the kind tells them apart.
  EXPECT_EQ(keys_.FindComplexCmdHotKey(0x3604, kind, p), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(p.Number, 14);
  THotKeyCode k = 0;
  EXPECT_EQ(keys_.FindComplexCmdHotKeyByValue(0, {u"Arial", 0}, k), 0);
  EXPECT_EQ(k, 0x3404u);
  ResetExecutedCommands();
  EXPECT_TRUE(keys_.TranslateKey(ssCtrl, '6'));
  EXPECT_EQ(LastExecutedCommand(), 212200);
}

// A font shortcut hands the font command a font handle for its name: a name the system lacks is
// used only when the user says so, as one typed into the font box.
TEST_F(HotKeys, AFontShortcutAppliesItsFontByName) {
  const WideString name = u"Zex Shortcut Face";
  struct Case {
    const char* what;
    int answer;
    bool applied;
  };
  for (const Case& c : {Case{"declined", mrNo, false}, Case{"used anyway", mrYes, true}}) {
    SCOPED_TRACE(c.what);
    TDoc* d = WithDocument();
    // Covers "some" and leaves " text" outside, so offset 6 can show that the font did not spread.
    d->SelectRange(0, 0, 0, 4, 0);
    const int32_t before = d->GetCharAttr(0, 1, caFont);
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
      messages_.push_back(text);
      return c.answer;
    });
    messages_.clear();
    // The manager lives through both rounds, and the shortcut of the first would otherwise still
    // be listed in the second.
    for (auto& lines : keys_.ComplexCmdHotKeys) lines.clear();
    keys_.AddComplexCmdHotKey(0, {name, 0}, 0x3404);
    EXPECT_TRUE(keys_.TranslateKey(ssCtrl, '4'));
    EXPECT_EQ(messages_.size(), 1u) << "the missing font is asked about";
    const TRegFont* font = FontOfHandle(d->GetCharAttr(0, 1, caFont));
    if (c.applied) {
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->FaceName, name);
      EXPECT_EQ(d->GetCharAttr(0, 6, caFont), before) << "the text after the selection keeps its font";
    } else {
      EXPECT_EQ(d->GetCharAttr(0, 1, caFont), before);
    }
    // The next round replaces doc_, so its pointer has to leave the stack first.
    PopActiveDocument();
  }
}

}  // namespace

namespace {

// The second argument picks the form: 1 adds the key, and 2 gives an empty text for an unknown id
// where the plain form says "Unknown command".
TEST(Captions, CaptionsOfCommands) {
  InstallCommandLayer();
  EXPECT_EQ(GetCommandCaption(99999), u"Unknown command");
  EXPECT_EQ(GetCommandCaption(99999, 2), u"");
  EXPECT_EQ(GetCommandCaption(180), u"Save document");
  EXPECT_EQ(GetCommandCaption(180, 1), u"Save document (Ctrl+S)");
  EXPECT_EQ(GetCommandCaption(4537), GetCommandCaption(4531));
  // The captions of 4225 and 4226 depend on this global setting, so its value is kept and put
  // back.
  const int32_t nav = GeneralOptions.NavObjType;
  GeneralOptions.NavObjType = 2;
  EXPECT_EQ(GetCommandCaption(4226), u"Next heading");
  EXPECT_EQ(GetCommandCaption(4225), u"Previous heading");
  GeneralOptions.NavObjType = nav;
  EXPECT_EQ(HotKeyTextOfCommand(212100), u"Ctrl+Shift+F");  // the key of the list box it opens
  // The style description names its key through the hook below the command layer.
  EXPECT_EQ(HotKeyToText(0x4B05), u"Ctrl+Shift+K");
}

}  // namespace
