// The command-bar band's services as the layers below the shell reach them: a command that lives
// on the band used as if its control were (a combo box focused, a drop-down-only button's menu
// opened), the extension windows hidden, the advanced tooltips stopped, the band drawn again. The shell installs them
// with its main window; before that they do nothing and InvokeBandCommand answers false.
#pragma once

#include <cstdint>
#include <functional>

struct TBandServices {
  std::function<bool(int32_t id)> InvokeCommand;
  std::function<void()> HideExtensions;
  std::function<void()> StopAllHints;
  // Closes a toolbar's open drop-down or extension.
  std::function<void()> ClosePopups;
  // Draws the band again (captions, hot keys or palette entries changed).
  std::function<void()> Repaint;
};
TBandServices& BandServices();

bool InvokeBandCommand(int32_t id);
void HideBandExtensions();
void StopBandHints();
void RepaintBand();
void CloseBandPopups();
