#include "commands/Captions.h"

#include <string_view>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Resources.h"

namespace {

std::string_view CommandsData() {
  static const std::string_view data = [] {
    TResource r = FindResource("COMMANDS", "COMMANDS");
    return r ? r.Text() : std::string_view();
  }();
  return data;
}

WideString Lowered(WideString s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

}  // namespace

int32_t& HintHelpId() {
  static int32_t id = 0;
  return id;
}

WideString HotKeyTextOfCommand(TCommandId id) {
  switch (id) {
    case 212100: id = 12060; break;
    case 212200: id = 12080; break;
    case 209050: id = 9060; break;
    case 206100: id = 6160; break;
    case 291: id = 290; break;
    case 7410: id = 7200; break;
    default: break;
  }
  const THotKeyList keys = HotKeyManager().GetCommandHotKeys(id);
  return keys.empty() ? WideString() : HotKeyToText(keys.front());
}

WideString GetCommandCaption(TCommandId id, uint8_t flags) {
  if (id == 4537) id = 4531;
  if (id == 5301) id = 5300;
  WideString text;
  if (id == 660) {
    text = MsgW(IsPortableCopy() ? 2694 : 2693);
  } else if (id == 4225 || id == 4226) {
    // The browse object's name is the caption of its item in the browse-object menu.
    const int32_t kind = GeneralOptions.NavObjType;
    if (kind >= 0 && kind <= 12 && !CommandsData().empty())
      text = FormatMsgW(id == 4225 ? 2691 : 2692, {Lowered(GetIdString(CommandsData(), 4230 + kind, idtCommands))});
  } else if (id > 0 && !CommandsData().empty()) {
    text = GetIdString(CommandsData(), static_cast<uint32_t>(id), idtCommands);
  }
  if (text.empty()) return (flags & 2) ? WideString() : MsgW(2241);
  if (flags & 1) {
    const WideString key = HotKeyTextOfCommand(id);
    if (!key.empty()) text = FormatW(u"%s (%s)", {text, key});
  }
  return text;
}

WideString GetDisabledReasonText() {
  const TDisableReason reason = DisabledReason();
  // Codes 57 and 59 name the deepest heading level of the document map.
  if (reason == 57 || reason == 59) return FormatMsgW(DisableReasonMessageId(reason), {int32_t(ViewOptions.DocMapLvls + 1)});
  return MsgW(DisableReasonMessageId(reason));
}
