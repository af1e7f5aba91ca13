// Safe copies and timed backups: what the main window's housekeeping tick does for the open
// documents. A safe copy ("~Qvl" + number + ".qad" in the temporary folder) holds the unsaved state
// of a document for recovery after a crash; each one is written to a new file that replaces the
// previous copy only when complete, so a failed write keeps the previous one.
#pragma once

#include <cstdint>

class TDoc;

// One housekeeping tick (the main window's timer calls it every 100 ms): marks safe copies due
// after the AutoSave minutes (GetTickCount64) and writes them, and makes the timed backups of the
// documents due for one (Now()).
void SaveHousekeepingTick();
// Forgets when each document's last safe copy was due (tests).
void ResetSaveHousekeeping();
