#include "commands/StandIns.h"

#include "files/Projects.h"

uint8_t& ToolbarCustomizeFlag() {
  static uint8_t flag = 0;
  return flag;
}
void PickToolbarForCustomizing(TObject*) {}
bool NotificationPending() { return false; }
bool DocumentProjectOpen() { return OpenDocProject() != nullptr; }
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
