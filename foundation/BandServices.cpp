/*
 * Keeps the installed callbacks in one function-local static table and forwards a call only when
 * its slot is filled, because calling an empty std::function throws std::bad_function_call.
 */
#include "foundation/BandServices.h"

TBandServices& BandServices() {
  static TBandServices services;
  return services;
}

bool InvokeBandCommand(int32_t id) { return BandServices().InvokeCommand && BandServices().InvokeCommand(id); }

void HideBandExtensions() {
  if (BandServices().HideExtensions) BandServices().HideExtensions();
}

void StopBandHints() {
  if (BandServices().StopAllHints) BandServices().StopAllHints();
}

void RepaintBand() {
  if (BandServices().Repaint) BandServices().Repaint();
}

void CloseBandPopups() {
  if (BandServices().ClosePopups) BandServices().ClosePopups();
}
