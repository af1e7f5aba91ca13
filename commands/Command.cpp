/*
 * Decides for a numeric command id whether it may run and which handler runs it, and hands both
 * services to lower layers through the CommandLinks table, filled by a static object at load.
 * Execute and ExecuteWithParam first close typing pop-ups, then ask for the verdict, then dispatch
 * by id range and stamp the time. The verdict runs the group's rule and lays the read-only and
 * preview restrictions over it, leaving the reason of a refusal in a slot of its own nesting
 * level. Commands act on the pushed override document, or on the active one when there is none.
 */
#include "commands/Command.h"

#include "commands/Captions.h"
#include "commands/DocBarCommands.h"
#include "commands/FileCommands.h"
#include "commands/HotKeyDialogs.h"
#include "commands/HotKeys.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "commands/StandIns.h"
#include "commands/ToolbarCustomizing.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace {

// Ids that a read-only document turns around: outside the editing ranges they are refused,
// inside them they stay enabled. Ascending, searched by binary search.
constexpr TCommandId kReadOnlyInversionList[] = {
    240,   260,   265,   702,   704,   705,   800,   822,   840,   845,   850,   860,   870,   875,
    880,   890,   3340,  3440,  3460,  3485,  3486,  3510,  3640,  3641,  3645,  3669,  3670,  3671,
    3672,  3673,  3675,  3676,  3678,  3679,  3680,  3682,  3700,  3720,  3740,  3745,  3760,  3780,
    3785,  3800,  3805,  3810,  3820,  4220,  4225,  4226,  4500,  4510,  4511,  4530,  4534,  4535,
    4538,  4545,  4546,  4547,  4548,  4550,  4555,  4640,  4645,  4910,  4915,  5065,  5066,  5067,
    5068,  5069,  5070,  5075,  5076,  5080,  5081,  5085,  5086,  5105,  5205,  5210,  5212,  5213,
    5215,  5250,  5260,  5315,  5316,  5320,  5332,  5333,  5800,  5801,  5802,  5803,  5810,  5811,
    5812,  5813,  6570,  6571,  6575,  6582,  6583,  7340,  9020,  9330,  9532,  9562,  9563,  9564,
    9565,  9620,  12020, 12600, 15660, 15661, 15675, 15800, 15810, 15811, 15812, 15813, 15814, 15820,
    15825, 15830, 15950, 15951, 15952, 15953, 15954, 16000, 16100, 17000, 17001, 17002, 203600};
// The count is pinned, so an id cannot be added or dropped without this number being changed as
// well.
static_assert(std::size(kReadOnlyInversionList) == 139);

// Ids that act on the Format Brush's formats while the brush is on.
constexpr TCommandId kFormatBrushCommands[] = {
    702,   704,   705,   9000,  9080,  9081,  9082,  9083,  9180,  9200,  9220,   9270,   9271,   9272,  9273,
    9274,  9285,  12000, 12120, 12140, 12150, 12160, 12161, 12162, 12163, 12164,  12165,  12166,  12167, 12168,
    12169, 12170, 12171, 12180, 12200, 12210, 12215, 12285, 12520, 209050, 212100, 212200, 212400, 212500};
static_assert(std::size(kFormatBrushCommands) == 44);

// Demands strictly ascending ids, so a duplicate fails as well as a wrong order. The binary
// searches below would miss ids in an unsorted table.
template <size_t N>
constexpr bool Sorted(const TCommandId (&a)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (a[i - 1] >= a[i]) return false;
  return true;
}
static_assert(Sorted(kReadOnlyInversionList) && Sorted(kFormatBrushCommands));

// The reason of each nesting level of IsCommandEnabled; level 0 is unused, level 1 the
// outermost query's. Deeper nesting than the array holds shares its last slot.
constexpr int kReasonLevels = 32;
// A slot keeps its value after its query ends. That is how DisabledReason can still read slot 1
// once the level is back at 0.
TDisableReason reasons[kReasonLevels] = {};
int32_t reasonLevel = 0;

// Null means no override: commands then act on the active document.
TDoc* targetOverride = nullptr;
// Holds the overrides that pushes replaced, nulls included, so nested pushes unwind one by one.
std::vector<TDoc*> targetStack;
uint32_t lastCommandTick = 0;

// The clamp keeps deep nesting inside the array: level 40 writes slot 31.
TDisableReason& ReasonSlot() { return reasons[std::clamp(reasonLevel, 0, kReasonLevels - 1)]; }

// Restores what a command query or run changes, also when an enabler or handler throws.
class TReasonLevelScope {
 public:
  TReasonLevelScope() { ++reasonLevel; }
  ~TReasonLevelScope() { --reasonLevel; }
  TReasonLevelScope(const TReasonLevelScope&) = delete;
  TReasonLevelScope& operator=(const TReasonLevelScope&) = delete;
};

// Sets the flag for a pop-up item and clears it on leaving in either case, so it does not outlive
// the click it belongs to.
class TPopupFlagScope {
 public:
  explicit TPopupFlagScope(bool popup) {
    if (popup) CommandStateFlags() |= kCmdFromPopupMenu;
  }
  ~TPopupFlagScope() { CommandStateFlags() &= ~kCmdFromPopupMenu; }
  TPopupFlagScope(const TPopupFlagScope&) = delete;
  TPopupFlagScope& operator=(const TPopupFlagScope&) = delete;
};

// Covers the edit, paragraph, font and object groups and the combo-box blocks that belong to them.
// File and view ids lie outside, so a read-only document refuses those only when the inversion
// list names them.
bool InEditingRange(TCommandId id) {
  return (id >= 3000 && id <= 5999) || (id >= 9000 && id <= 17999) || (id >= 203000 && id <= 205999) ||
         (id >= 209000 && id <= 217999);
}

// Ids from 200000 up go to the combo rule before the group is looked at. Below that, an id that
// belongs to no group is allowed.
bool GroupRule(TCommandId id) {
  if (id >= 200000) return IsComboCommandEnabled(id);
  switch (CommandGroupOf(id)) {
    case cgFile: return IsFileCommandEnabled(id);
    case cgEdit: return IsEditCommandEnabled(id);
    case cgView: return IsViewCommandEnabled(id);
    case cgParagraph: return IsParagraphCommandEnabled(id);
    case cgFont: return IsFontCommandEnabled(id);
    case cgObject: return IsObjectCommandEnabled(id);
    case cgWindow: return IsWindowCommandEnabled(id);
    case cgHelp: return IsHelpCommandEnabled(id);
    case cgToolbarItem: return id != 150100 && id != 150101;
    default: return true;
  }
}

void ExecuteHook(TCommandId id) { CommandManager()->Execute(id); }
void ExecuteWithParamHook(TCommandId id, void* param) { CommandManager()->ExecuteWithParam(id, param); }
TDoc* ActiveHook() { return targetOverride ? targetOverride : GetActiveDoc(); }
void PushHook(TDoc* doc) {
  targetStack.push_back(targetOverride);
  targetOverride = doc;
}
// A pop without a push leaves the target alone rather than reading past the stack.
void PopHook() {
  if (targetStack.empty()) return;
  targetOverride = targetStack.back();
  targetStack.pop_back();
}

// The customising test returns before the nesting level rises, so it leaves the stored reasons as
// they were.
bool CommandEnabledVerdict(TCommandId id) {
  if (ToolbarCustomizeFlag() && (id < 1500 || id > 1506)) return false;
  TReasonLevelScope level;
  TDoc* doc = ActiveDocument();
  // The context lists of the selection (TDoc::RefreshSelectionObjectLists) are its cached
  // analysis: brought up to date here, nothing to do while they are current.
  if (doc) doc->RefreshSelectionObjectLists(255);
  // Cleared before the rule runs, because many rules answer a plain false. Without this the reason
  // of an earlier query would be shown for them.
  ReasonSlot() = 0;
  bool verdict = GroupRule(id);
  // Refused when exactly one of the two tests holds. 3360 is in the range but not in the list:
  // refused. 3340 is in both: it stays. 702 is only in the list: refused. 100 is in neither: it
  // stays.
  if (verdict && doc && doc->IsReadOnly() && InEditingRange(id) != IsInReadOnlyInversionList(id)) {
    ReasonSlot() = kReasonReadOnly;
    verdict = false;
  }
  // The preview shows the document as it prints: what would edit it waits until the preview
  // closes, what only reads, selects or finds stays (the ids a read-only document keeps).
  if (verdict && doc && doc->PreviewMode && InEditingRange(id) && !IsInReadOnlyInversionList(id)) {
    // Unlike the read-only test, this one leaves ids outside the editing range alone, even those
    // the list names.
    ReasonSlot() = kReasonPrintPreview;
    verdict = false;
  }
  return verdict;
}

// The layer installs itself when the program loads, before any code below it runs a command.
struct TInstaller {
  // The object is defined after the state above, and objects of one file are initialised in order
  // of definition, so the target stack exists before the hooks are handed out.
  TInstaller() { InstallCommandLayer(); }
} installer;

}  // namespace

// Each test relies on the ones before it, so the order matters. The gaps between blocks give
// cgNone: 93000 is past the window block and below 100000.
TCommandGroup CommandGroupOf(TCommandId id) {
  if (id < 100) return cgNone;
  if (id <= 2999) return cgFile;
  if (id <= 5999) return cgEdit;
  if (id <= 8999) return cgView;
  if (id <= 11999) return cgParagraph;
  if (id <= 14999) return cgFont;
  if (id <= 17999) return cgObject;
  if (id < 90000) return cgNone;
  if (id <= 92999) return cgWindow;
  if (id < 100000) return cgNone;
  if (id <= 102999) return cgHelp;
  if (id < 150000) return cgNone;
  if (id <= 199999) return cgToolbarItem;
  if (id <= 217999) return cgComboBox;
  return cgNone;
}

// Reason 24 gives message 1559 and 110 gives 2500. Each code above 110 shares 2502.
int32_t DisableReasonMessageId(TDisableReason reason) {
  if (reason <= 109) return 1535 + reason;
  return reason == 110 ? 2500 : 2502;
}

// Built on first use, so it can be asked for while other static objects are still being
// initialised.
TCommandManager* CommandManager() {
  static TCommandManager manager;
  return &manager;
}

void InstallCommandLayer() {
  TCommandLinks& l = CommandLinks();
  l.Execute = ExecuteHook;
  l.ExecuteWithParam = ExecuteWithParamHook;
  l.IsEnabled = CommandEnabledVerdict;
  l.GetState = CommandState;
  l.Active = ActiveHook;
  l.Push = PushHook;
  l.Pop = PopHook;
  l.HotKeyText = HotKeyCodeText;
  l.Caption = [](TCommandId id) { return GetCommandCaption(id); };
  l.MarkTime = MarkCommandTime;
  // The hot-key lambdas call HotKeyManager when they are used, not when they are installed.
  l.FavouriteSymbols = [] { return &HotKeyManager().FavSymbols; };
  l.SymbolHotKeys = [] { return &HotKeyManager().SymbolHotKeys; };
  l.FindSymbolHotKey = [](const std::u16string& font, int32_t ch, uint32_t& key) {
    return HotKeyManager().FindSymbolHotKey(font, ch, key);
  };
  // A command without a hot key answers 0.
  l.FirstHotKey = [](TCommandId id) -> uint32_t {
    const THotKeyList keys = HotKeyManager().GetCommandHotKeys(id);
    return keys.empty() ? 0 : keys.front();
  };
  l.AskHotKey = [](uint32_t& key, const std::u16string& name, bool allowChords) {
    return ExecuteHotKeyForm(key, name, allowChords);
  };
  // The settings writer asks whether the Vezedu Zodu is shown.
  ConfigLinks().GetCommandState = [](int id) { return static_cast<int>(GetCommandState(id)); };
  InstallCommandBarLinks();
  InstallHotKeyRoad();
}

// Pop-ups and the hover highlight go even when the id is then refused. Ids of the combo-box blocks
// do nothing here, since their handlers need the parameter that ExecuteWithParam passes.
void TCommandManager::Execute(TCommandId id) {
  HideTypingPopups();
  if (TDoc* doc = ActiveDocument()) doc->EndHoverHighlight(0);
  if (IsCommandEnabled(id)) {
    if (CommandGroupOf(id) != cgNone && CommandGroupOf(id) != cgToolbarItem && CommandGroupOf(id) != cgComboBox)
      ++ExecutorRuns;
    switch (CommandGroupOf(id)) {
      case cgFile: ExecuteFileCommand(id); break;
      case cgEdit: ExecuteEditCommand(id); break;
      case cgView: ExecuteViewCommand(id); break;
      case cgParagraph: ExecuteParagraphCommand(id); break;
      case cgFont: ExecuteFontCommand(id); break;
      case cgObject: ExecuteObjectCommand(id); break;
      case cgWindow: ExecuteWindowCommand(id); break;
      case cgHelp: ExecuteHelpCommand(id); break;
      default: break;
    }
  }
  // Stamped after the handler returns, so idle time counts from the end of a command, not from its
  // start.
  MarkCommandTime();
}

void TCommandManager::ExecuteWithParam(TCommandId id, void* param) {
  HideTypingPopups();
  if (TDoc* doc = ActiveDocument()) doc->EndHoverHighlight(0);
  if (id >= 200000 && id <= 217999 && IsCommandEnabled(id)) {
    // Rounds the id down to the start of its 3000-id block: 209150 is 9150 past 200000, the
    // remainder is 150, and the block is 209000. The range test above leaves 215000 as the one
    // block for the default branch.
    LastParameterBlock = id - (id - 200000) % 3000;
    switch (LastParameterBlock) {
      case 200000: RunLinkCommand(id, param); break;
      case 203000: RunNavigationCommand(id, param); break;
      case 206000: ApplyZoomCommand(id, param); break;
      case 209000: RunStyleCommand(id, param); break;
      case 212000: ApplyFontCommand(id, param); break;
      default: RunTableParamCommand(id, param); break;
    }
  }
  MarkCommandTime();
}

void TCommandManager::OnClick(TObject* sender) {
  auto* component = dynamic_cast<TComponent*>(sender);
  if (!component) return;
  // The click still goes on to Execute while customising, where the verdict lets only 1500-1506
  // through.
  if (ToolbarCustomizeFlag()) PickBarForCustomizing(sender);
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const TMenu* menu = item ? item->ParentMenu() : nullptr;
  // An item without a parent menu counts as a pop-up item too. A sender that is no menu item, such
  // as a bar button, does not.
  TPopupFlagScope popup(item && !(menu && menu->IsMainMenu()));
  Execute(static_cast<TCommandId>(component->Tag));
}

void TCommandManager::PickBarForCustomizing(TObject* control) {
  if (!ToolbarCustomizeFlag()) return;
  PickToolbarForCustomizing(control);
}

// The executors have files of their own (commands/FileCommands.cpp, ...,
// commands/WindowCommands.cpp).

TDisableReason DisabledReason() { return reasons[1]; }
int32_t DisableReasonLevel() { return reasonLevel; }
// Writes at the level of the query now running, so a rule that asks about another command keeps
// its own reason.
void SetDisableReason(TDisableReason reason) { ReasonSlot() = reason; }
// Made for rules of the form "test || Refuse(n)": the reason is written only when the test fails,
// and the false becomes the rule's answer.
bool Refuse(TDisableReason reason) {
  ReasonSlot() = reason;
  return false;
}

int32_t CommandTargetDepth() { return static_cast<int32_t>(targetStack.size()); }

void LeaveHeaderFooter() {
  TDoc* doc = ActiveDocument();
  if (doc && doc->ActiveHeaderFooter) ExecuteCommand(7200);
}

void MarkCommandTime() { lastCommandTick = GetTickCount(); }
// The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
// gives 32. Until a first command is stamped, the time counts from tick 0.
bool CommandIdleFor(uint32_t ms) { return GetTickCount() - lastCommandTick >= ms; }

bool IsInReadOnlyInversionList(TCommandId id) {
  return std::binary_search(std::begin(kReadOnlyInversionList), std::end(kReadOnlyInversionList), id);
}
bool InFormatBrushCommands(TCommandId id) {
  return std::binary_search(std::begin(kFormatBrushCommands), std::end(kFormatBrushCommands), id);
}
bool IsFormatBrushCommand(TCommandId id) { return MouseToolMode() == 2 && InFormatBrushCommands(id); }
