#include "commands/StandIns.h"

uint8_t& ToolbarCustomizeFlag() {
  static uint8_t flag = 0;
  return flag;
}
void PickToolbarForCustomizing(TObject*) {}
bool NotificationPending() { return false; }
bool DocumentProjectOpen() { return false; }
bool ClosedDocumentStatisticsExist() { return false; }

TCommandNeighbours& CommandNeighbours() {
  static TCommandNeighbours neighbours;
  return neighbours;
}
void ResetCommandNeighbours() { CommandNeighbours() = TCommandNeighbours{}; }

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
uint32_t ChoosePasteSpecialFormat() {
  return EditDialogs().ChoosePasteSpecialFormat ? EditDialogs().ChoosePasteSpecialFormat() : 0;
}
