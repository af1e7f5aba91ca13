// The program block: brings every subsystem up in a fixed order, decides between the uninstall
// run, the hand-over to a running copy and a normal start, makes the main window, runs the
// message loop and takes everything down again in a fixed order.
//
// Every step is a named slot. An empty slot does nothing; a subsystem fills its own slot when it
// has set-up work, and tests put recording fakes in them. The subsystems' own set-up is the two
// procedure tables: 26 start-up procedures run in order, 11 shut-down procedures run last to
// first, between taking and giving back the instance lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/InstanceLock.h"
#include "platform/ui/SystemMetrics.h"

class TForm;

struct TProgramSlot {
  std::string Name;
  std::function<void()> Run;
};

// Set by the main window when the drive of the program goes away: nothing is written at exit.
extern bool ProgramDriveRemoved;
// The program closes because its drive is being removed or was removed.
extern bool ClosingForDriveRemoval;

// Takes a metric to the interface scale (InterfaceScale, 100 to 150 percent): at a scale above
// cap (when cap is not 0) it is scaled to cap percent. At 100 % nothing changes.
void ScaleMetric(int32_t& value, int32_t cap = 0);

// The system metrics taken to the interface scale: the scroll-bar, menu-check and drag sizes, the
// caption, status and message fonts and the caret width in full, the menu font to at most 120 %,
// the menu bar to at most 125 %.
TSystemMetrics ScaleSystemMetrics(TSystemMetrics m);
// Scales the display's metrics and makes them the interface metrics the program runs with.
void ApplySystemMetrics(const TSystemMetrics& m);

class TProgramBlock {
 public:
  // The slots filled with the program's own work.
  explicit TProgramBlock(std::vector<std::string> arguments = {});
  ~TProgramBlock();
  TProgramBlock(const TProgramBlock&) = delete;
  TProgramBlock& operator=(const TProgramBlock&) = delete;

  // The argument vector (element 0 the program), parsed by InitPlatform.
  std::vector<std::string> Arguments;

  std::vector<TProgramSlot> StartupProcedures;   // 26, in table order
  std::vector<TProgramSlot> ShutdownProcedures;  // 11, in table order (run last to first)
  // The steps of the run, start-up then shut-down, and the instance lock.
  std::vector<TProgramSlot> Steps;

  // The slot of a name in any table; throws when there is none.
  TProgramSlot& Slot(const std::string& name);
  // Every slot, for tests that record them all.
  std::vector<TProgramSlot*> AllSlots();

  // The instance lock, then the start-up procedures in order.
  void InitializeSubsystems();
  // The shut-down procedures from the last to the first, then the instance lock is given back.
  void FinalizeSubsystems();

  // The whole run: the exit status of the process.
  int Run();

  // Whether another copy ran when this one took the instance lock.
  bool AnotherCopyRunning() const { return anotherCopy_; }
  // The main window while it exists.
  TForm* MainForm() const { return mainForm_.get(); }
  // Whether this run needs a window: all but the printing runs that ask nothing.
  static bool RunNeedsWindow();

 private:
  void Call(const std::string& name);
  void FillSlots();
  void MakeMainForm();
  void FreeObjects();
  void WatchEndingSignals();
  int exitStatus_ = 0;
  bool anotherCopy_ = false;
  bool signalsWatched_ = false;
  bool mainMinimized_ = false;
  TInstanceLock lock_;
  std::unique_ptr<TForm> mainForm_;
};

// The program block of the running process (none outside zex).
TProgramBlock* CurrentProgramBlock();
