// The About box: the program's picture, its title and version, and what it is built with.
#pragma once

#include <string>

#include "foundation/FormBase.h"

class TLabel;

// "a.b.c.d" of a version number a x 10,000,000 + b x 100,000 + c x 1,000 + d.
std::string VersionNumberText(int64_t number);
// The About box's text: the title and version, the makers and credits, and "Portable copy" at
// the end in a portable copy.
std::string AboutText();

class TAboutForm : public TFormEx {
 public:
  explicit TAboutForm(TComponent* owner);
  const char* ClassName() const override { return "TAboutForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TAboutForm"}; }
  void Paint(TCanvas& c) override;
  // Where the picture goes: the dialog margin from the top left, at its size scaled by the
  // interface font.
  TRect PictureRect() const;
};

// Shows the About box modally.
void ShowAboutBox();
