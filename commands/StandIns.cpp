/*
 * Keeps the answers and callbacks that command code consults in place of dialogs, panels and
 * windows. Each accessor returns one function-local static record, built on first use and shared
 * by its callers, so a value set through the reference is seen by later calls. The dialog wrappers
 * test their callback before calling it.
 */
#include "commands/StandIns.h"

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "files/Projects.h"

bool DocumentProjectOpen() { return OpenDocProject() != nullptr; }
bool ClosedDocumentStatisticsExist() { return false; }

TCommandNeighbours& CommandNeighbours() {
  static TCommandNeighbours neighbours;
  return neighbours;
}
// Assigning over the record also drops its callbacks, while references to it stay valid.
void ResetCommandNeighbours() { CommandNeighbours() = TCommandNeighbours{}; }

bool EditingWrapPoints(const TDoc&) { return false; }

THotKeyNeighbours& HotKeyNeighbours() {
  static THotKeyNeighbours neighbours;
  return neighbours;
}

TFormatNeighbours& FormatNeighbours() {
  static TFormatNeighbours neighbours;
  return neighbours;
}
void ResetFormatNeighbours() { FormatNeighbours() = TFormatNeighbours{}; }
TEditDialogs& EditDialogs() {
  static TEditDialogs dialogs;
  return dialogs;
}

int32_t ChooseDateTimeFormat(int32_t& language) {
  return EditDialogs().ChooseDateTimeFormat ? EditDialogs().ChooseDateTimeFormat(language) : -1;
}


TInsertDialogs& InsertDialogs() {
  static TInsertDialogs dialogs;
  return dialogs;
}
bool RunFieldDialog(int32_t& type, WideString& code) {
  return InsertDialogs().FieldForm && InsertDialogs().FieldForm(type, code);
}
bool RunInsertFileDialog(WideString& path) {
  return InsertDialogs().InsertFileForm && InsertDialogs().InsertFileForm(path);
}
// Only the last press is kept; page and direction overwrite the earlier ones.
void PressOverusedWordsButton(int32_t page, bool next) {
  InsertDialogs().OverusedPage = page;
  InsertDialogs().OverusedButton = next ? 1 : -1;
}

TReferenceNeighbours& ReferenceNeighbours() {
  static TReferenceNeighbours neighbours;
  return neighbours;
}
