/*
 * Forwards command requests to the function table, giving a neutral answer where an entry is null,
 * and keeps the process-wide command state beside it. Requests to run a command pass through
 * RecordExecutedCommand before the table is consulted.
 */
#include "document/CommandLinks.h"

#include <algorithm>

namespace {
TCommandLinks links;
TCommandId lastCommand = 0;
int32_t commandCount = 0;
uint32_t stateFlags = kCmdClipboardUnexamined | kCmdReadFavorites;
uint8_t mouseTool = 0;
}  // namespace

TCommandLinks& CommandLinks() { return links; }

std::u16string HotKeyToText(uint32_t key) { return links.HotKeyText ? links.HotKeyText(key) : std::u16string(); }

void ExecuteCommand(TCommandId id) {
  // Recorded before the call, so when the command itself runs another one, the inner id is the
  // last recorded.
  RecordExecutedCommand(id);
  if (links.Execute) links.Execute(id);
}
void ExecuteCommandWithParam(TCommandId id, void* param) {
  RecordExecutedCommand(id);
  if (links.ExecuteWithParam) links.ExecuteWithParam(id, param);
}
bool IsCommandEnabled(TCommandId id) { return links.IsEnabled && links.IsEnabled(id); }
int32_t GetCommandState(TCommandId id) { return links.GetState ? links.GetState(id) : 0; }
std::u16string CommandCaptionText(TCommandId id) { return links.Caption ? links.Caption(id) : std::u16string(); }
void NoteCommandTime() {
  if (links.MarkTime) links.MarkTime();
}
TDoc* ActiveDocument() { return links.Active ? links.Active() : nullptr; }
void PushActiveDocument(TDoc* doc) {
  if (links.Push) links.Push(doc);
}
void PopActiveDocument() {
  if (links.Pop) links.Pop();
}

uint32_t& CommandStateFlags() { return stateFlags; }
uint8_t& MouseToolMode() { return mouseTool; }

TCommandId LastExecutedCommand() { return lastCommand; }
int32_t ExecutedCommandCount() { return commandCount; }
void RecordExecutedCommand(TCommandId id) {
  lastCommand = id;
  ++commandCount;
}
// Clears only the record of requests; the state flags and the mouse tool keep their values.
void ResetExecutedCommands() {
  lastCommand = 0;
  commandCount = 0;
}

void ExecuteZoomCommand(TDoc& doc, int32_t percent, uint8_t kind) {
  TZoomCommandParams params;
  // Clamped before narrowing: 70000 becomes 32767, where a bare cast would wrap to 4464.
  params.Percent = static_cast<int16_t>(std::clamp(percent, -32768, 32767));
  params.Kind = kind;
  // The target must be pushed before the command runs; the scope pops it on return.
  TCommandTargetScope scope(&doc);
  ExecuteCommandWithParam(206100, &params);
}
