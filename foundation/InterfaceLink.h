// The main window's interface refresh and status display as the layers below the shell reach
// them. Every change asks for a refresh (RequestUIUpdate); the idle pass runs it once. The shell
// installs the refresh itself and the status display when its main window is made; before that
// (and in programs without one) a refresh and a status message do nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"

// Asks for one interface refresh on the next idle pass.
void RequestUIUpdate();
// Runs the refresh at once (it returns at once while one runs or the lock is held).
void UpdateUI();
// Runs the refresh when one was asked for.
void UpdateUIIfRequested();
// Whether a refresh was asked for and not yet run; the refresh clears it.
bool UIUpdateRequested();
void ClearUIUpdateRequest();
// While above 0 the refresh does nothing (the document model holds it around some operations).
int32_t& UIRefreshLock();

// The status bar's progress display: a total and a caption, the position, the end (shown full
// first when asked), and the suspend and resume around a nested progress (a load inside a load).
void BeginProgress(int64_t total, const WideString& caption);
// Over a file's size with the file's name as caption; also lowers the stop request.
void BeginProgressForFile(int64_t total, int32_t format, const WideString& fileName);
void SetProgress(int64_t position);
void EndProgress(bool showFull = false);
void SuspendProgress();
void ResumeProgress();
// The status bar's message panel (empty: the panels again).
void SetStatusMessage(const WideString& text);

// The main window's periodic call: its 100 ms timer runs one callback, which a control registers
// for a while (the character map's drag scrolling while it has the focus). Only the owner that set
// it clears it.
void SetPeriodicCall(const void* owner, std::function<void()> call);
void ClearPeriodicCall(const void* owner);
void RunPeriodicCall();
bool PeriodicCallOwnedBy(const void* owner);

// What the shell installs.
struct TInterfaceLink {
  // The refresh (UpdateUI).
  std::function<void()> Refresh;
  // The status bar's message panel.
  std::function<void(const WideString&)> StatusMessage;
  struct TProgress {
    std::function<void(int64_t, const WideString&)> Begin;
    std::function<void(int64_t, int32_t, const WideString&)> BeginForFile;
    std::function<void(int64_t)> Set;
    std::function<void(bool)> End;
    std::function<void()> Suspend, Resume;
  } Progress;
};
TInterfaceLink& InterfaceLink();
