// A hand at a window for display tests: where the pointer goes, the left button and keys, and
// what Ctrl+C put on the clipboard. One hand acts through the X server on the GTK host, the other
// on the headless host, so that the same gestures can be made on both and their outcomes compared.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/GfxTypes.h"

class TGtkHost;
class THeadlessDriver;
class TWindow;

struct THand {
  virtual ~THand() = default;
  virtual void Move(TPoint client) = 0;
  virtual void Button(bool down) = 0;
  virtual void Key(uint16_t vk, bool down) = 0;
  // Lets the window handle everything sent so far (and the time pass that a hand takes).
  virtual void Settle(int ms = 150) = 0;
  virtual std::string Clipboard() = 0;
  void Click(TPoint p);
  void Copy();
  // A drag in steps, as a hand moves.
  void Drag(TPoint from, TPoint to, int steps = 6);
};

class TDisplayHand : public THand {
 public:
  TDisplayHand(TGtkHost& host, TWindow& form) : host_(host), form_(form) {}
  void Move(TPoint p) override;
  void Button(bool down) override;
  void Key(uint16_t vk, bool down) override;
  void Settle(int ms) override;
  std::string Clipboard() override;

 private:
  TGtkHost& host_;
  TWindow& form_;
};

// The headless host tells a double click as the display host does: a second press of the button
// soon after the first and near it; a third press starts over.
class THeadlessHand : public THand {
 public:
  THeadlessHand(THeadlessDriver& driver, TWindow& form) : driver_(driver), form_(form) {}
  void Move(TPoint p) override;
  void Button(bool down) override;
  void Key(uint16_t vk, bool down) override;
  void Settle(int ms) override;
  std::string Clipboard() override;

 private:
  THeadlessDriver& driver_;
  TWindow& form_;
  TPoint at_{};
  bool pressed_ = false;
  uint64_t lastPress_ = 0;
  TPoint lastAt_{};
};
