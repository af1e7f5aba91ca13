/*
 * Passes refresh, progress and status calls on to the callbacks held in one shared link object,
 * and drops a call whose callback is unset. A refresh request is only a flag that the idle pass
 * tests later. A separate single slot holds the periodic call together with its owner.
 */
#include "foundation/InterfaceLink.h"

#include "foundation/CaptionLink.h"

namespace {
bool requested = false;
int32_t lock = 0;
}  // namespace

TInterfaceLink& InterfaceLink() {
  static TInterfaceLink link;
  return link;
}

void RequestUIUpdate() { requested = true; }
bool UIUpdateRequested() { return requested; }
void ClearUIUpdateRequest() { requested = false; }
// Handed out by reference so that holders can raise and lower it; UpdateUI itself does not test
// it.
int32_t& UIRefreshLock() { return lock; }

void UpdateUI() {
  if (InterfaceLink().Refresh) InterfaceLink().Refresh();
}

void BeginProgress(int64_t total, const WideString& caption) {
  if (InterfaceLink().Progress.Begin) InterfaceLink().Progress.Begin(total, caption);
}
void SetProgress(int64_t position) {
  if (InterfaceLink().Progress.Set) InterfaceLink().Progress.Set(position);
}
void EndProgress(bool showFull) {
  if (InterfaceLink().Progress.End) InterfaceLink().Progress.End(showFull);
}
void SuspendProgress() {
  if (InterfaceLink().Progress.Suspend) InterfaceLink().Progress.Suspend();
}
void ResumeProgress() {
  if (InterfaceLink().Progress.Resume) InterfaceLink().Progress.Resume();
}
void SetStatusMessage(const WideString& text) {
  if (InterfaceLink().StatusMessage) InterfaceLink().StatusMessage(text);
}

void UpdateUIIfRequested() {
  // The flag is not lowered here, so without an installed refresh the request stays pending.
  if (requested) UpdateUI();
}

std::function<void(TDoc*)>& DocCaptionLink() {
  static std::function<void(TDoc*)> link;
  return link;
}

std::function<void(TDoc*)>& DocIconLink() {
  static std::function<void(TDoc*)> link;
  return link;
}

namespace {
struct TPeriodicCall {
  const void* Owner = nullptr;
  std::function<void()> Call;
};
TPeriodicCall& PeriodicCall() {
  static TPeriodicCall call;
  return call;
}
}  // namespace

void SetPeriodicCall(const void* owner, std::function<void()> call) { PeriodicCall() = {owner, std::move(call)}; }

void ClearPeriodicCall(const void* owner) {
  // An owner whose call was since replaced must not remove its successor's.
  if (PeriodicCall().Owner == owner) PeriodicCall() = {};
}

void RunPeriodicCall() {
  // A copy: the call may clear or replace itself.
  if (std::function<void()> call = PeriodicCall().Call) call();
}

// An empty slot has a null owner, which a null argument would otherwise match.
bool PeriodicCallOwnedBy(const void* owner) { return owner && PeriodicCall().Owner == owner; }
