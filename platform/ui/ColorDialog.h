// The colour dialog: the user picks one colour, starting from a given one, with a row of custom
// colours that the dialog keeps between runs. The display host shows its own colour chooser;
// without a display (and in tests) a hook answers. A dialog with nobody to answer it counts as
// cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// A custom-colour slot that holds no colour.
constexpr uint32_t kNoCustomColor = 0xFFFFFFFF;

struct TColorDialogRequest {
  std::string Title;
  // In: the colour shown first; out: the chosen one (red in the low byte).
  uint32_t Color = 0;
  // The custom colours, the newest first; out: with the chosen colour first when it was not
  // among them (the oldest drops).
  std::array<uint32_t, 16> CustomColors;
  TColorDialogRequest() { CustomColors.fill(kNoCustomColor); }
};

// Runs the dialog; false when cancelled (the request is then unchanged).
bool ExecuteColorDialog(TColorDialogRequest& request);

// Who answers the dialog: the display host at start-up, tests with scripted answers. The hook
// sets Color and answers true for OK; the custom row is brought up to date afterwards.
using TColorDialogHook = std::function<bool(TColorDialogRequest& request)>;
void SetColorDialogHook(TColorDialogHook hook);

// Puts a chosen colour first in the custom row unless it is there already.
void AddCustomColor(std::array<uint32_t, 16>& colors, uint32_t color);
