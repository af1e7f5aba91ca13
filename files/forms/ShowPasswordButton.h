// The show-password button of the password dialogs.
#pragma once

#include "platform/ui/Controls.h"

// The show-password button of the password dialogs is a command-bar button, and command bars do
// not exist yet: this is a standard push button that keeps a down state (framed while down), with
// the command-bar button's hint and its command id in Tag. A click toggles the state and then runs
// the click event. It has no image and takes no part in any command bar.
class TShowPasswordButton : public TButton {
 public:
  explicit TShowPasswordButton(TComponent* owner);
  const char* ClassName() const override { return "TShowPasswordButton"; }
  bool Down = false;
  void Click() override;
  void Paint(TCanvas& c) override;
};
