// One running copy edits all documents: a copy that starts while another runs hands its
// command-line files to it and ends without a window. The running copy's main window listens on
// its instance socket (platform/sys/InstanceSocket.h); each request reaches the window on the
// interface thread as WM_INSTANCEREQUEST, and files it takes are opened later by the idle pass.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/sys/InstanceSocket.h"
#include "platform/ui/UiConsts.h"

class TWindow;

// The request to a main window: wParam the request code, lParam a pointer to the request's text
// (a std::string: a path for requests 2 and 3, an activation token for request 0).
constexpr uint32_t WM_INSTANCEREQUEST = WM_USER + 1000;

enum : uint8_t {
  irBringToFront = 0,
  irPing = 1,
  irOpenFile = 2,
  irOpenPrintClose = 3,
  irIsIconic = 4,
  irMinimize = 5,
  irQueryFlag = 6,
};

// The modes of FindInstanceWindow: 0-2 ask for irPing, 3 for irQueryFlag.
enum : int { imAny = 0, imOpen = 1, imPrint = 2, imDefaultSettings = 3 };

// The main window's mark: its socket, served through the host's descriptor watch, and its
// handler of WM_INSTANCEREQUEST. Lives as long as the main window.
class TInstanceMark {
 public:
  ~TInstanceMark() { Stop(); }
  // Listens in folder (InstanceFolder() when empty). False when the socket cannot be made; the
  // copy then runs unseen by others.
  bool Start(TWindow* main, const std::string& folder = {});
  void Stop();
  bool Active() const { return server_.Listening(); }
  // Serves the waiting connections (what the descriptor watch calls).
  int Serve();
  TInstanceServer& Server() { return server_; }

 private:
  TWindow* main_ = nullptr;
  TInstanceServer server_;
  bool watched_ = false;
};

// The main window's handler of WM_INSTANCEREQUEST: the answer.
intptr_t HandleInstanceRequest(TWindow* main, uint8_t code, const std::string& text);
// Whether a path may be queued: absolute, valid UTF-8 without NUL, an existing regular file.
bool AcceptableInstancePath(const std::string& path);

// The first running copy in folder (InstanceFolder() when empty) that answers the mode's query
// with non-zero: its socket; empty when none. Copies in skip are not asked; a copy that does not
// answer in time is added to it.
std::string FindInstanceWindow(int mode, std::set<std::string>* skip = nullptr, const std::string& folder = {});
// The running copies: the sockets that take connections, this copy's own main window included
// (what the CountInstanceWindows hook of foundation/ShellHelpers.h gives once installed).
int CountInstanceSockets();
// The factory-settings dialog's test copy: a running copy in folder (InstanceFolder() when empty)
// that was started on default settings is brought to the front; false when there is none.
bool BringTestCopyToFront(const std::string& folder = {});

// Keeps the launcher's activation token (DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN) for the
// hand-over: the display's start-up takes the first one out of the environment.
void RememberActivationToken();

// The hand-over at start-up: true when a running copy took this copy's work and this copy ends
// silently. Files handed over leave CommandLineFiles; those a copy refused stay for this copy.
// anotherCopyAtStart: whether another copy ran when this one started.
bool HandOverToRunningInstance(bool anotherCopyAtStart, const std::string& folder = {});

// The waits of the hand-over, shortened by tests: the lock's tries and the search's attempts,
// the pause between them, and the time an answer may take.
struct THandOverTiming {
  int LockTries = 51;
  int FindAttempts = 31;
  int PauseMs = 100;
  int AnswerMs = 2000;
};
THandOverTiming& HandOverTiming();
