/*
 * Flips Down and requests a repaint before the base click runs, so a click handler reads the new
 * state, and draws the accent frame after the base painting so that it lies on top.
 */
#include "files/forms/ShowPasswordButton.h"

#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Theme.h"

TShowPasswordButton::TShowPasswordButton(TComponent* owner) : TButton(owner) {}

void TShowPasswordButton::Click() {
  Down = !Down;
  Invalidate();
  TButton::Click();
}

void TShowPasswordButton::Paint(TCanvas& c) {
  TButton::Paint(c);
  if (!Down) return;
  TRect r = ClientRect();
  FrameRectColor(c, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, Theme::kAccent);
}
