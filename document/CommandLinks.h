// The command layer as the layers below it call it. Documents, layout, files and the document
// window run commands and ask about them, but the command layer sits above them all: it fills
// this table when it starts (commands/Command.cpp). Until then a command runs nothing, is
// disabled and unchecked, and no document is the command target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDoc;

// A command id: above 0 a command; 0 no command; negative ids tag history-submenu entries.
using TCommandId = int32_t;

struct TCommandLinks {
  void (*Execute)(TCommandId id) = nullptr;
  void (*ExecuteWithParam)(TCommandId id, void* param) = nullptr;
  bool (*IsEnabled)(TCommandId id) = nullptr;
  int32_t (*GetState)(TCommandId id) = nullptr;
  TDoc* (*Active)() = nullptr;
  void (*Push)(TDoc* doc) = nullptr;
  void (*Pop)() = nullptr;
  // The text of a keyboard shortcut as the hot-key manager writes it.
  std::u16string (*HotKeyText)(uint32_t key) = nullptr;
  // The command's caption as menus show it, and the mark of the user's latest command activity.
  std::u16string (*Caption)(TCommandId id) = nullptr;
  void (*MarkTime)() = nullptr;
  // The symbol window's lines that the hot-key manager keeps: favourite symbols ("font\tcode")
  // and symbol hot keys ("font\tcode\tkey"); the key of a font's code (the line's index, -1 when
  // none); and the dialog that asks for a key (true on OK, 0 for none).
  std::vector<std::u16string>* (*FavouriteSymbols)() = nullptr;
  std::vector<std::u16string>* (*SymbolHotKeys)() = nullptr;
  int32_t (*FindSymbolHotKey)(const std::u16string& font, int32_t ch, uint32_t& key) = nullptr;
  bool (*AskHotKey)(uint32_t& key, const std::u16string& name, bool allowChords) = nullptr;
  // The first key of a command (0: none).
  uint32_t (*FirstHotKey)(TCommandId id) = nullptr;
};
TCommandLinks& CommandLinks();

// Runs a command on the command target; a disabled or unknown id runs nothing.
void ExecuteCommand(TCommandId id);
// Runs a parameterised command (a toolbar combo box's action) with its parameter record.
void ExecuteCommandWithParam(TCommandId id, void* param);
bool IsCommandEnabled(TCommandId id);
// The text of a keyboard shortcut ("Ctrl+Shift+A"); empty until the command layer is installed.
std::u16string HotKeyToText(uint32_t key);
// 0 unchecked, 1 checked, 2 mixed.
int32_t GetCommandState(TCommandId id);
// The caption of a command (empty until the command layer is installed).
std::u16string CommandCaptionText(TCommandId id);
// Marks now as the time of the user's latest command activity (scrolling counts).
void NoteCommandTime();
// The document commands act on: the pushed override, else the active document.
TDoc* ActiveDocument();
void PushActiveDocument(TDoc* doc);
void PopActiveDocument();

// The flag set the command layer shares with its callers (bit 0 the clipboard is not yet
// examined, 5 the favourites are read again, 6 a pop-up menu item runs, 14 a long operation
// runs, 15 the user asked to cancel it, 22 the clipboard holds something a paste can take).
uint32_t& CommandStateFlags();
constexpr uint32_t kCmdClipboardUnexamined = 0x1;
constexpr uint32_t kCmdReadFavorites = 0x20;
constexpr uint32_t kCmdFromPopupMenu = 0x40;
constexpr uint32_t kCmdLongOperation = 0x4000;
constexpr uint32_t kCmdCancelRequested = 0x8000;
constexpr uint32_t kCmdClipboardPasteable = 0x400000;
// The process-wide mouse tool: 0 none, 1 the hand, 2 Format Brush, 3 the magnifying glass,
// 4 highlight, 5 font colour, 6 pick a format.
uint8_t& MouseToolMode();

// Every id handed to ExecuteCommand or ExecuteCommandWithParam, run or refused, is recorded:
// tests read what code below the command layer asked for.
TCommandId LastExecutedCommand();
int32_t ExecutedCommandCount();
void RecordExecutedCommand(TCommandId id);
void ResetExecutedCommands();

// Makes a document the command target for a scope: code that runs a command for one particular
// document whatever window is active.
class TCommandTargetScope {
 public:
  explicit TCommandTargetScope(TDoc* doc) { PushActiveDocument(doc); }
  ~TCommandTargetScope() { PopActiveDocument(); }
  TCommandTargetScope(const TCommandTargetScope&) = delete;
  TCommandTargetScope& operator=(const TCommandTargetScope&) = delete;
};

// The parameter of the zoom command (206100): a percentage (kind 0) or a fit kind (1 page width,
// 2 text width, 3 whole page, 4 two pages).
struct TZoomCommandParams {
  int16_t Percent = 100;
  uint8_t Kind = 0;
};
// The parameter of the zoom step around a point (206200), which Ctrl+wheel and the magnifying
// glass fill.
constexpr int32_t kZoomAtCommand = 206200;
struct TZoomAtParams {
  uint8_t ZoomIn = 0;  // 1 enlarge, 0 shrink
  int32_t X = 0, Y = 0;  // the point relative to the text area's top-left
  int32_t Page = -1;     // the page under the point, -1 none
  int32_t PageX = 0, PageY = 0;  // view pixels, relative to that page when there is one
  int32_t Step = 25;     // percent
  TDoc* Doc = nullptr;
};
// The zoom command with the document as the command target: a fit kind when kind is not 0, else
// the percentage (clamped to 10..500).
void ExecuteZoomCommand(TDoc& doc, int32_t percent, uint8_t kind);
