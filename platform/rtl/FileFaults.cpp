/*
 * Keeps one process-wide set of armed faults and decides for each checked file call whether it
 * fails. Arming stores the faults, clears the counters and records the calling thread; Check then
 * counts that thread's calls and gives back an errno or a short-read length. One mutex guards the
 * state, while gArmed lets unarmed calls skip it.
 */
#include "platform/rtl/FileFaults.h"

#include <mutex>
#include <thread>
#include <vector>

namespace file_faults_detail {
std::atomic<bool> gArmed{false};
}  // namespace file_faults_detail

namespace {

struct TFaultState {
  std::mutex lock;
  std::vector<TFileFault> faults;
  int counts[foOpCount] = {};
  int fired = 0;
  std::thread::id thread;
};

TFaultState& State() {
  static TFaultState s;
  return s;
}

}  // namespace

void ArmFileFaults(std::initializer_list<TFileFault> faults) {
  TFaultState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.faults.assign(faults.begin(), faults.end());
  for (int& c : s.counts) c = 0;
  s.fired = 0;
  s.thread = std::this_thread::get_id();
  file_faults_detail::gArmed.store(true, std::memory_order_relaxed);
}

void DisarmFileFaults() {
  TFaultState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  file_faults_detail::gArmed.store(false, std::memory_order_relaxed);
  // The counters are kept, so they can still be read after disarming.
  s.faults.clear();
}

int FileOpCount(TFileOp op) {
  TFaultState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return op < foOpCount ? s.counts[op] : 0;
}

int FileFaultsFired() {
  TFaultState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.fired;
}

int file_faults_detail::Check(TFileOp op, int64_t* shortBytes) {
  int saved = errno;
  TFaultState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // Restored so that the hook's own locking leaves the caller's errno unchanged.
  errno = saved;
  if (!gArmed.load(std::memory_order_relaxed) || std::this_thread::get_id() != s.thread) return 0;
  int n = ++s.counts[op];
  for (const TFileFault& f : s.faults) {
    // With Nth 3, Repeat matches calls 3, 4, 5 and on; otherwise only call 3. The first match in
    // the list wins.
    if (f.Op != op || (f.Repeat ? n < f.Nth : n != f.Nth)) continue;
    ++s.fired;
    if (f.ShortRead && op == foRead) {
      if (shortBytes) *shortBytes = f.ShortBytes;
      return 0;
    }
    return f.Error ? f.Error : EIO;
  }
  return 0;
}

ssize_t FaultReadSlow(int fd, void* buffer, size_t count) {
  int64_t shortBytes = -1;
  if (int err = file_faults_detail::Check(foRead, &shortBytes)) {
    errno = err;
    return -1;
  }
  // This can only shorten the request; ShortBytes 0 looks like end of file.
  if (shortBytes >= 0 && static_cast<size_t>(shortBytes) < count) count = static_cast<size_t>(shortBytes);
  return ::read(fd, buffer, count);
}
