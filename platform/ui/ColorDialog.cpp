/*
 * Runs the colour dialog by handing a copy of the request to one process-wide hook and writing the
 * copy back only when the hook accepts.
 */
#include "platform/ui/ColorDialog.h"

#include <algorithm>
#include <utility>

namespace {

TColorDialogHook& Hook() {
  static TColorDialogHook hook;
  return hook;
}

}  // namespace

void SetColorDialogHook(TColorDialogHook hook) { Hook() = std::move(hook); }

void AddCustomColor(std::array<uint32_t, 16>& colors, uint32_t color) {
  color &= 0xFFFFFF;
  if (std::find(colors.begin(), colors.end(), color) != colors.end()) return;
  // Shifts slots 0 to 14 up by one, so the value in slot 15 is lost.
  std::move_backward(colors.begin(), colors.end() - 1, colors.end());
  colors[0] = color;
}

bool ExecuteColorDialog(TColorDialogRequest& request) {
  if (!Hook()) return false;
  TColorDialogRequest answer = request;
  if (!Hook()(answer)) return false;
  answer.Color &= 0xFFFFFF;
  AddCustomColor(answer.CustomColors, answer.Color);
  request = std::move(answer);
  return true;
}
