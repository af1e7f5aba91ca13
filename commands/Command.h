// The command manager: command ids sorted into groups by range, the verdict of each id (enabled,
// or refused with a reason), its checked state, the document commands act on, and the executors
// that run the groups' handlers. Code below the command layer reaches it through the hook table
// of document/CommandLinks.h, which InstallCommandLayer fills.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

class TDoc;
class TList;
struct TCharFormat;
struct TParFormat;

enum TCommandGroup : uint8_t {
  cgNone,
  cgFile,
  cgEdit,
  cgView,
  cgParagraph,
  cgFont,
  cgObject,
  cgWindow,
  cgHelp,
  cgToolbarItem,
  cgComboBox,
};
TCommandGroup CommandGroupOf(TCommandId id);

// Why a command is refused: code c is message 1535 + c (codes 0-109), 2500 (110) or 2502 (111).
using TDisableReason = uint8_t;
constexpr TDisableReason kReasonReadOnly = 110;
constexpr TDisableReason kReasonPrintPreview = 24;
int32_t DisableReasonMessageId(TDisableReason reason);

class TCommandManager : public TObject {
 public:
  // The COMMANDS and COMMANDHINTS tables, bound on the first caption or hint request.
  const void* CommandsTable = nullptr;
  const void* CommandHintsTable = nullptr;
  // How often a group executor ran, and the parameter block last handed a parameter (tests).
  int32_t ExecutorRuns = 0;
  TCommandId LastParameterBlock = 0;

  // The enabled test, then the executor of the id's group; the time is stamped either way.
  void Execute(TCommandId id);
  // The same for the parameterised commands: the handler of the id's 3000-id block.
  void ExecuteWithParam(TCommandId id, void* param);
  // The click of a menu item or command-bar button: its Tag is the id. An item of a pop-up menu
  // runs with CommandStateFlags bit 6 set.
  void OnClick(TObject* sender);
  // While the toolbars are customised, a pressed bar (or a control on one) is handed to the
  // customising dialog.
  void PickBarForCustomizing(TObject* control);

  void ExecuteFileCommand(TCommandId id);
  void ExecuteEditCommand(TCommandId id);
  void ExecuteViewCommand(TCommandId id);
  void ExecuteParagraphCommand(TCommandId id);
  void ExecuteFontCommand(TCommandId id);
  void ExecuteObjectCommand(TCommandId id);
  void ExecuteWindowCommand(TCommandId id);
  void ExecuteHelpCommand(TCommandId id);

  // The handlers of the parameter blocks (200000-202999, 203000-205999 and so on).
  void RunLinkCommand(TCommandId id, void* param);
  void RunNavigationCommand(TCommandId id, void* param);
  void ApplyZoomCommand(TCommandId id, void* param);
  void RunStyleCommand(TCommandId id, void* param);
  void ApplyFontCommand(TCommandId id, void* param);
  void RunTableParamCommand(TCommandId id, void* param);
};
TCommandManager* CommandManager();

// Fills the hook table below the command layer; runs when the program loads, and again is harmless.
void InstallCommandLayer();
// Fills the command bars' links (captions, hints, clicks); InstallCommandLayer runs it.
void InstallCommandBarLinks();

// The reason of the outermost IsCommandEnabled query that refused (level 1), and the nesting
// level now (0 at rest).
TDisableReason DisabledReason();
int32_t DisableReasonLevel();
// Writes a reason at the current level; Refuse also answers false for the enabler's return.
void SetDisableReason(TDisableReason reason);
bool Refuse(TDisableReason reason);

// The depth of the command-target stack (pushes not yet popped).
int32_t CommandTargetDepth();
// Leaves header and footer editing of the command target (command 7200) when it is on.
void LeaveHeaderFooter();
void MarkCommandTime();
bool CommandIdleFor(uint32_t ms);

bool IsInReadOnlyInversionList(TCommandId id);
bool IsFormatBrushCommand(TCommandId id);
bool InFormatBrushCommands(TCommandId id);

// ----- Enabling rules ---------------------------------------------------------------------------

// Ten facts about the command target's selection (0 crosses a field or bookmark boundary, 1 holds
// a break, 2 lies in the notes, 3 a word at the caret, 4 only row-end marks, 5 takes in a note's
// last mark, 6 a multiple selection joins into one range, 7 spans notes, 8 on row ends, 9 within
// one table). Cached while the main window's full refresh runs, computed afresh otherwise.
bool GetSelectionState(int fact);
void BeginSelectionFactsRefresh();
void EndSelectionFactsRefresh();
// The number of the refresh now running (counted from 0), -1 outside a refresh.
int32_t SelectionFactsRefreshPass();
// How many facts were computed (tests).
int32_t SelectionFactComputations();

bool RefuseForSelectedObjects();
bool RefuseInHeaderFooter();

bool IsFileCommandEnabled(TCommandId id);
bool IsEditCommandEnabled(TCommandId id);
bool IsViewCommandEnabled(TCommandId id);
bool IsParagraphCommandEnabled(TCommandId id);
bool IsFontCommandEnabled(TCommandId id);
bool IsObjectCommandEnabled(TCommandId id);
bool IsWindowCommandEnabled(TCommandId id);
bool IsHelpCommandEnabled(TCommandId id);
bool IsComboCommandEnabled(TCommandId id);
// The reason reset to 0, then the group's rule.
bool IsRangeCommandEnabled(TCommandId id);

// The documents whose file may be deleted: all open ones, or only the command target. A pooled
// list the caller releases.
TList* DeletableDocuments(bool all);

// The clipboard's table kind (255: no table), set when the clipboard is examined.
uint8_t& ClipboardTableKind();
// Whether Copy font format and Copy paragraph format left a format to paste: FontFormatCopied
// and ParFormatCopied, beside the copied records (document/ParFormat.h).

// ----- Checked states ---------------------------------------------------------------------------

int32_t CommandState(TCommandId id);
// The character and paragraph format a format command reads: the Format Brush's, the defaults
// when no text is the target, else the selection's (an attribute that differs is undefined).
void CommandFormats(TCommandId id, TCharFormat& cf, TParFormat& pf);
int32_t UnderlineKindOfCommand(TCommandId id);
