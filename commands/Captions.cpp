/*
 * Builds the texts shown for commands, namely captions, hot key texts, hints and reasons for being
 * disabled, and groups command ids into categories. Captions and hint texts are looked up by id in
 * two resources that are loaded once; numbered messages supply the rest. GetCommandHint joins
 * these pieces: it starts from GetCommandCaption, adds the key and the resource text, then notes
 * that depend on the selection, the mouse tool and the command's state. It also leaves the help
 * topic in HintHelpId, which belongs to the last hint built.
 */
#include "commands/Captions.h"

#include <string_view>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "commands/ToolbarCustomizing.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/StringList.h"

namespace {

// Loaded on the first call and kept. The view outlives the local TResource, so it relies on
// resource data that stays in memory; a missing resource leaves an empty view, which callers test
// before a lookup.
std::string_view CommandsData() {
  static const std::string_view data = [] {
    TResource r = FindResource("COMMANDS", "COMMANDS");
    return r ? r.Text() : std::string_view();
  }();
  return data;
}

std::string_view CommandHintsData() {
  static const std::string_view data = [] {
    TResource r = FindResource("COMMANDHINTS", "COMMANDHINTS");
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
  // These commands show the key of another command: 212100, for example, is looked up as 12060. Of
  // several keys only the first in the list is shown, and a command without one gives an empty
  // text.
  switch (id) {
    case 212100:
      id = 12060;
      break;
    case 212200:
      id = 12080;
      break;
    case 209050:
      id = 9060;
      break;
    case 206100:
      id = 6160;
      break;
    case 291:
      id = 290;
      break;
    case 7410:
      id = 7200;
      break;
    default:
      break;
  }
  const THotKeyList keys = HotKeyManager().GetCommandHotKeys(id);
  return keys.empty() ? WideString() : HotKeyToText(keys.front());
}

// The id is replaced before the lookups, so 4537 takes both its caption and its key from 4531. In
// `flags`, 1 appends the key, and 2 returns an empty text for an unknown command instead of
// message 2241.
WideString GetCommandCaption(TCommandId id, uint8_t flags) {
  if (id == 4537) id = 4531;
  if (id == 5301) id = 5300;
  WideString text;
  if (id == 660) {
    text = MsgW(IsPortableCopy() ? 2694 : 2693);
  } else if (id == 4225 || id == 4226) {
    // The browse object's name is the caption of its item in the browse-object menu.
    const int32_t kind = GeneralOptions.NavObjType;
    // Kinds 0 to 12 map to the ids 4230 to 4242, so 3 reads the caption of 4233. Any other kind
    // leaves the text empty and takes the fallback below.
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
  // The stored level counts one lower than the one shown: a DocMapLvls of 2 is printed as 3.
  const TDisableReason reason = DisabledReason();
  // Codes 57 and 59 name the deepest heading level of the document map.
  if (reason == 57 || reason == 59)
    return FormatMsgW(DisableReasonMessageId(reason), {int32_t(ViewOptions.DocMapLvls + 1)});
  // Codes 65 and 66 name the style highlighted in the styles panel.
  if (reason == 65 || reason == 66) {
    const TDoc* doc = ActiveDocument();
    const TStyle* style = doc ? doc->Styles->StyleAt(FormatNeighbours().HighlightedStyle) : nullptr;
    return FormatMsgW(DisableReasonMessageId(reason), {style ? style->DisplayName : WideString()});
  }
  return MsgW(DisableReasonMessageId(reason));
}

namespace {

// The value a format attribute holds when the characters or paragraphs it was collected from
// disagree. The functions below compare with it, so no real attribute value may equal it.
constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

// Must agree with IsParFormatHintCommand: GetCommandHint calls AppendFormatTarget when either one
// accepts the id, and there whatever is not accepted here is handled as a paragraph command.
bool IsCharFormatHintCommand(TCommandId id) {
  switch (id) {
    case 12000:
    case 12040:
    case 12120:
    case 12140:
    case 12150:
    case 12180:
    case 12200:
    case 12210:
    case 12215:
    case 12220:
    case 12240:
    case 12285:
    case 12320:
    case 12340:
    case 12360:
    case 12380:
    case 12400:
    case 212100:
    case 212200:
      return true;
    default:
      return id >= 12160 && id <= 12171;
  }
}

bool IsParFormatHintCommand(TCommandId id) {
  switch (id) {
    case 9000:
    case 9020:
    case 9040:
    case 9100:
    case 9120:
    case 9170:
    case 9180:
    case 9200:
    case 9220:
    case 9235:
    case 9260:
    case 9285:
    case 9300:
    case 9310:
    case 209050:
      return true;
    default:
      return (id >= 9080 && id <= 9083) || (id >= 9270 && id <= 9274) || (id >= 9320 && id <= 9322);
  }
}

// The message that says the command's character attribute differs across the selection; 0 when
// it does not, or the command shows no attribute.
int32_t MixedCharMessage(TCommandId id, const TCharFormat& cf) {
  auto mixed = [](int32_t v) { return v == kUndefined; };
  // Ends at 12169, because 12170 and 12171 are in the character range too but show strike
  // attributes, handled in the switch.
  if (id >= 12160 && id <= 12169) return mixed(cf.Underline) ? 1508 : 0;
  switch (id) {
    case 212100:
      return mixed(cf.Font) ? 1504 : 0;
    case 212200:
      return mixed(cf.Size) ? 1505 : 0;
    case 12120:
      return mixed(cf.Bold) ? 1506 : 0;
    case 12140:
      return mixed(cf.Italic) ? 1507 : 0;
    case 12170:
      return mixed(cf.Strike) ? 1509 : 0;
    case 12180:
    case 12200:
      return mixed(cf.VertPos) ? 1510 : 0;
    case 12215:
      return mixed(cf.Caps) ? 1511 : 0;
    case 12210:
      return mixed(cf.SmallCaps) ? 1512 : 0;
    case 12171:
      return mixed(cf.DoubleStrike) ? 1513 : 0;
    case 12285:
      return mixed(cf.Shadow) ? 1514 : 0;
    default:
      return 0;
  }
}

int32_t MixedParMessage(TCommandId id, const TParFormat& pf) {
  auto mixed = [&pf](int attr) { return pf.Get(attr) == kUndefined; };
  if (id == 209050) return mixed(TParFormat::Style) ? 1515 : 0;
  if (id >= 9080 && id <= 9083) return mixed(TParFormat::Alignment) ? 1516 : 0;
  if (id >= 9320 && id <= 9322) return mixed(TParFormat::List) || mixed(TParFormat::ListLevel) ? 1517 : 0;
  if (id == 9180 || id == 9200 || id == 9220)
    return mixed(TParFormat::LineSpacingRule) || mixed(TParFormat::LineSpacing) ? 1518 : 0;
  // The order follows the ids 9270 to 9274 and the messages 1519 to 1523: 9272 tests
  // PageBreakBefore and gives 1521. Moving an entry would pair it with the wrong id and message.
  static constexpr int kKeeps[] = {TParFormat::KeepWithNext, TParFormat::KeepTogether, TParFormat::PageBreakBefore,
                                   TParFormat::WidowControl, TParFormat::ContextualSpacing};
  if (id >= 9270 && id <= 9274) return mixed(kKeeps[id - 9270]) ? 1519 + (id - 9270) : 0;
  return 0;
}

void AppendPar(WideString& hint, const WideString& text) {
  hint += u"^p^p";
  hint += text;
}

bool HasSelection() {
  TDoc* d = ActiveDocument();
  return d && d->HasSelection();
}

// What a format command would act on, and a note when its attribute differs across it.
void AppendFormatTarget(WideString& hint, TCommandId id) {
  const bool brush = IsFormatBrushCommand(id);
  TCharFormat cf = DefaultCharFormat;
  TParFormat pf = DefaultParFormat;
  CommandFormats(id, cf, pf);
  int32_t mixed = 0;
  if (IsCharFormatHintCommand(id)) {
    // The brush wins over a selection. Without either, bit 0x80 of the edit flags picks between
    // two messages, for character commands only.
    AppendPar(hint, MsgW(brush ? 1498 : HasSelection() ? 1493 : (EditOptions.Flags & 0x80) != 0 ? 1495 : 1497));
    mixed = MixedCharMessage(id, cf);
  } else {
    AppendPar(hint, MsgW(brush ? 1498 : HasSelection() ? 1494 : 1496));
    mixed = MixedParMessage(id, pf);
  }
  // With the brush, `mixed` serves only as a yes or no: message 1499 replaces the one for the
  // attribute.
  if (mixed != 0) AppendPar(hint, MsgW(brush ? 1499 : mixed));
}

// Highlight and Font color: what the button does in the mode the mouse tool is in.
void AppendColorTarget(WideString& hint, TCommandId id) {
  const bool highlight = id == 704;
  // In mode 2 the brush's own color is examined, not the selection's; modes 4 and 5 give one
  // message each for both commands, and only the remaining modes look at the selection.
  if (MouseToolMode() == 2) {
    AppendPar(hint, MsgW(1498));
    const int32_t color = highlight ? FormatBrush().CharFormat.BackColor : FormatBrush().CharFormat.Color;
    if (color == kUndefined)
      AppendPar(hint, MsgW(1499) + u" " + MsgW(highlight ? 1500 : 1501));
    else
      AppendPar(hint, MsgW(highlight ? 1502 : 1503));
  } else if (MouseToolMode() == 4 || MouseToolMode() == 5) {
    AppendPar(hint, MsgW(MouseToolMode() == 4 ? 1524 : 1525));
  } else {
    AppendPar(hint, MsgW(HasSelection() ? (highlight ? 1526 : 1527) : (highlight ? 1528 : 1529)));
  }
}

}  // namespace

// The pieces are appended in display order: caption and key, resource text, clipboard note, target
// or reason, help line. `id` is replaced first, so caption, key, text and state all refer to the
// same command.
WideString GetCommandHint(TCommandId id) {
  if (id == 4537) id = 4531;
  if (id == 5301) id = 5300;
  WideString hint = FormatW(u"^b%s^d", {GetCommandCaption(id)});
  if (const WideString key = HotKeyTextOfCommand(id); !key.empty()) hint += FormatW(u"     ^b^C%s^d", {key});
  // Reset on each call, or a command without a topic would keep that of the hint before it.
  HintHelpId() = 0;
  WideString text = CommandHintsData().empty()
                        ? WideString()
                        : GetIdString(CommandHintsData(), static_cast<uint32_t>(id), idtCommandHints);
  if (!text.empty()) {
    // A trailing "#digits" names the help topic. Digits not after "#" belong to the sentence.
    size_t digits = text.size();
    while (digits > 0 && text[digits - 1] >= u'0' && text[digits - 1] <= u'9') --digits;
    // A text ending in "#1234" yields topic 1234 and loses five characters. Without the "#", as in
    // a sentence ending in "page 12", the digits stay and no topic is set.
    if (digits < text.size() && digits > 0 && text[digits - 1] == u'#') {
      int32_t topic = 0;
      // The bound stops the loop once nine significant digits are read, so the largest value is
      // 999,999,999 and fits int32_t.
      for (size_t i = digits; i < text.size() && topic < 100000000; ++i) topic = topic * 10 + (text[i] - u'0');
      HintHelpId() = topic;
      text.resize(digits - 1);
    }
    if (id == 212200)
      for (char16_t& c : text)
        if (c == u'%') c = LocaleDecimalSeparator();
    AppendPar(hint, text);
  }
  if (id == 180 || id == 220) {
    TDoc* d = ActiveDocument();
    if (d && d->Flag(dsClipboardCollector))
      AppendPar(hint, LoadSaveOptions.AutoSave == 0 ? MsgW(1492) : FormatMsgW(1491, {LoadSaveOptions.AutoSave}));
  }
  if (IsCommandEnabled(id)) {
    if (IsCharFormatHintCommand(id) || IsParFormatHintCommand(id)) {
      AppendFormatTarget(hint, id);
    } else if (id == 704 || id == 705) {
      AppendColorTarget(hint, id);
    } else if (id == 702) {
      if (MouseToolMode() != 2) AppendPar(hint, MsgW(1533));
    } else if (id == 16190 && GetCommandState(16190) == 2) {
      AppendPar(hint, MsgW(1530));
    }
  } else if (ToolbarCustomizeFlag() == 0) {
    // GetDisabledReasonText gets no id and reads the shared DisabledReason(), so it belongs right
    // after the IsCommandEnabled test for this command. When ToolbarCustomizeFlag() is not 0, no
    // reason is added.
    AppendPar(hint, u"^D" + FormatMsgW(1646, {GetDisabledReasonText()}) + u"^A");
  }
  if (HintHelpId() != 0) AppendPar(hint, MsgW(1531));
  return hint;
}

WideString ClipboardCommandCaption(TCommandId id) {
  switch (id) {
    case 3200:
      return MsgW(2770);
    case 3340:
      return MsgW(2771);
    case 3381:
      return MsgW(2772);
    case 3382:
      return MsgW(2773);
    case 3383:
      return MsgW(2774);
    case 3420:
      return MsgW(2775);
    default:
      return MsgW(2776);
  }
}

// Chooses in order: 3360 if 3383 is disabled, then by the kind of table on the clipboard, then by
// selection and caret. Kind 1 with 3382 disabled is neither 2 nor 3 and so ends at 3383.
TCommandId TablePasteCommand() {
  if (!IsCommandEnabled(3383)) return 3360;
  const uint8_t kind = ClipboardTableKind();
  if (kind == 1 && IsCommandEnabled(3382)) return 3382;
  if (kind != 2 && kind != 3) return 3383;
  TDoc* d = ActiveDocument();
  if (!d) return 3383;
  if (d->HasSelection()) return 3381;
  const int32_t par = d->Caret.Pos.Par;
  const TTableRow* row = d->GetTableRow(par);
  const int32_t cell = d->GetCellIndex(par);
  // Row and index are tested before Cells is read; a missing row or an index out of range counts
  // as not merged and gives 3381.
  const bool merged = row && cell >= 0 && cell < row->Format.CellCount &&
                      (row->Format.Cells[cell].MergeFirst || row->Format.Cells[cell].MergeContinue);
  return merged ? 3383 : 3381;
}

WideString ValueCommandCaption(uint8_t kind, const TValueCommand& value) {
  switch (kind) {
    case 0:
      return FormatW(u"%s (%s)", {GetCommandCaption(212100), value.Name});
    case 1:
      return FormatMsgW(2777, {value.Size});
    case 2:
      return FormatMsgW(2778, {value.Color == kAutoColor ? MsgW(688) : GetColorName(value.Color)});
    case 3:
      return FormatMsgW(2779, {value.Color == kAutoColor ? MsgW(195) : GetColorName(value.Color)});
    default:
      return WideString();
  }
}

const std::vector<TCommandId>& CommandCategory(int entry) {
  // Built on the first call and never changed, so the returned references stay valid. A row's
  // place is its category number: the empty rows have to stay, or later categories would move. An
  // id may stand in several rows, as 1311 does in 0 and 14.
  static const std::vector<TCommandId> kCategories[kCommandCategoryCount] = {
      /* 0 */ {100, 105, 1000,  1001, 1002, 1006, 1004, 643, 120, 121, 124, 1260, 1270, 125,  15500,
               180, 200, 205,   231,  232,  230,  202,  203, 235, 220, 225, 233,  122,  123,  240,
               260, 265, 12310, 290,  280,  300,  305,  320, 325, 140, 170, 160,  1311, 1312, 360},
      /* 1 */ {3840, 3860, 3880, 3900, 3340, 3420, 3360, 3380, 3400, 3640, 3641, 3645, 3647, 3646, 3648, 4500, 3820,
               4510, 4511, 5065, 5066, 5067, 5068, 5069, 5070, 3200, 3220, 3280, 3240, 3260, 3300, 3320, 3740, 3760,
               3785, 3780, 3800, 3805, 3810, 8050, 3500, 3745, 3680, 5250, 4040, 3980, 4000, 4020, 4025, 4030, 4035,
               3920, 3925, 3930, 3931, 3936, 3935, 3720, 3960, 3940, 6400, 3440, 3445, 3480, 3460, 3485},
      /* 2 */ {212100, 12060, 212200, 12080, 12260, 12280, 12300, 12120, 12140, 12160, 12161, 12162, 12163, 12164,
               12167,  12165, 12166,  12168, 12169, 12150, 12170, 12171, 704,   705,   702,   12180, 12200, 12380,
               12400,  12215, 12210,  12285, 12360, 12340, 12240, 12220, 12020, 12040, 3510,  3511,  12320, 12000},
      /* 3 */ {209050, 9060, 9310, 9080, 9081, 9082, 9083, 9320,   9321, 9322, 9120, 9100, 9170, 9140,
               9160,   9235, 9240, 9243, 9246, 9250, 9251, 9255,   9256, 9180, 9200, 9220, 9300, 9270,
               9271,   9272, 9273, 9274, 9280, 9285, 9315, 209150, 9020, 9040, 3510, 3511, 9260, 9000},
      /* 4 */ {3580,  3000, 3001, 3002, 3003, 3007, 3025, 3026,  3027, 3008, 3009, 3010, 3011, 3012, 3014,  3015, 3016,
               3017,  3018, 3019, 3020, 3021, 3022, 3080, 3081,  3082, 3083, 3540, 3560, 3520, 3620, 3600,  3590, 3595,
               15600, 5050, 5051, 5052, 4540, 4531, 4538, 15900, 4600, 5300, 5303, 5295, 3630, 5000, 15750, 5100},
      /* 5 */ {206100, 6160,  6172,  6173,  6170,  6171,  6174,  6195,  6196,  703,   6200,  8139,  8140,  8141,
               8142,   8100,  8102,  8101,  8110,  4220,  6000,  8120,  7000,  6071,  6070,  6072,  6500,  7200,
               6060,   6065,  6020,  6080,  6081,  6100,  6140,  701,   8125,  90400, 90000, 90020, 90040, 90060,
               90080,  90100, 90105, 90106, 90107, 90108, 90109, 90110, 90111, 90112, 90113},
      /* 6 */ {800, 845, 816,  12440, 12445, 870, 875, 850, 860, 863, 864, 600,
               880, 890, 1200, 4120,  660,   620, 645, 642, 644, 641, 640, 647},
      /* 7 */ {},
      /* 8 */ {},
      /* 9 */ {},
      /* 10 */ {4546, 4547, 4548},
      /* 11 */ {4541, 4545, 4550, 4555, 4560, 4561, 4565},
      /* 12 */ {4601, 4620, 4630, 4640, 4645, 4650, 4655},
      /* 13 */ {5330, 5331, 5332, 5333, 5334, 5335},
      /* 14 */ {1311, 1312, 1313, 1314, 1315, 1316},
      /* 15 */ {7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410},
      /* 16 */ {9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532},
      /* 17 */ {9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351},
      /* 18 */ {90405, 90401, 90402, 90403, 90406, 90407},
      /* 19 */
      {16000, 15950, 16100, 16170, 16180, 16110, 16111, 15940, 16150, 16156, 16155, 16190, 16112, 16160, 16113},
      /* 20 */ {15000, 15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093, 15090, 15091},
      /* 21 */ {15110, 15115, 15120},
      /* 22 */ {5074, 5075, 5080, 5085, 5058, 5063},
      /* 23 */ {5074, 5076, 5081, 5086, 5057, 5064},
      /* 24 */ {5074, 5059, 5080, 5085, 5081, 5086, 5062},
      /* 25 */ {15640, 15641, 15642, 15643},
      /* 26 */ {8121, 8122},
      /* 27 */ {8126, 8133, 8127, 8128},
      /* 28 */ {15130, 15131, 15132},
      /* 29 */ {703, 291},
      /* 30 */ {100000, 100070, 101120, 101121, 101125, 101122, 101123, 101124, 101220, 640},
      /* 31 */ {},
  };
  static const std::vector<TCommandId> kNone;
  return entry >= 0 && entry < kCommandCategoryCount ? kCategories[entry] : kNone;
}

void AddCategoryCommands(TStringList& list, uint32_t categories) {
  for (int k = 0; k < kCommandCategoryCount; ++k) {
    if (!(categories & (1u << k))) continue;
    // An id already in the list is skipped: with mask 0x4001, categories 0 and 14, 1311 is added
    // once, at its place from category 0. Flag 2 leaves the text empty for a command without a
    // caption.
    for (TCommandId id : CommandCategory(k))
      if (list.IndexOfObject(id) < 0) list.AddObject(GetCommandCaption(id, 2), id);
  }
}

// Finds the index at which a category stands in the display order: 28 gives 13 and 14 gives 14.
// The table holds 1 to 32 once each, so the direction of the search does not matter; 0 or anything
// above 32 gives 255.
uint8_t CategoryPosition(uint8_t category) {
  static constexpr uint8_t kDisplayOrder[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 28, 14, 15,
                                                16, 17, 18, 19, 20, 29, 21, 22, 23, 24, 30, 31, 32, 25, 26, 27};
  for (int i = 31; i >= 0; --i)
    if (kDisplayOrder[i] == category) return static_cast<uint8_t>(i);
  return 255;
}
