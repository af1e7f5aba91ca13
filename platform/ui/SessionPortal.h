// The end of the desktop session as the desktop portal announces it: the session is about to end
// (a program may hold the logout while it has unsaved work) and then ends. Signals arrive through
// GLib's default main context, which the display host's loop runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TSessionPortal {
 public:
  struct TEvents {
    std::function<void()> QueryEnd;
    std::function<void()> Ending;
  };
  TSessionPortal();
  ~TSessionPortal();
  TSessionPortal(const TSessionPortal&) = delete;
  TSessionPortal& operator=(const TSessionPortal&) = delete;

  // Asks the portal to report the session's state. False without a session bus (none is
  // started for us) or when the portal cannot be asked.
  bool Start(TEvents events);
  void Stop();
  bool Started() const;
  // Holds the logout with a reason shown to the user, until released; both do nothing twice.
  void HoldLogout(const std::string& reason);
  void ReleaseLogout();
  bool HoldingLogout() const;
  // Tells the portal that the query of the session's end was answered.
  void QueryEndResponse();

  struct TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
};
