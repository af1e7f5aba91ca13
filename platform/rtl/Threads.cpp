/*
 * Runs worker threads and passes calls from them to the main thread through one locked queue.
 * QueueOnMainThread adds a call and wakes the main loop, CheckSynchronize runs what is queued, and
 * Synchronize also waits for its call to finish. SetMainThread has to run before other threads ask
 * IsMainThread.
 */
#include "platform/rtl/Threads.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {
std::thread::id g_mainThread = std::this_thread::get_id();

struct MainQueue {
  std::mutex lock;
  std::deque<std::function<void()>> calls;
  std::function<void()> wake;
};
MainQueue& Queue() {
  static MainQueue* q = new MainQueue;
  return *q;
}
}  // namespace

void SetMainThread() { g_mainThread = std::this_thread::get_id(); }
bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

void SetMainThreadWakeUp(std::function<void()> wake) {
  std::lock_guard<std::mutex> guard(Queue().lock);
  Queue().wake = std::move(wake);
}

void QueueOnMainThread(std::function<void()> fn) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> guard(Queue().lock);
    Queue().calls.push_back(std::move(fn));
    wake = Queue().wake;
  }
  // Called after the lock is released, so the wake function may itself use the queue.
  if (wake) wake();
}

bool CheckSynchronize() {
  bool any = false;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> guard(Queue().lock);
      if (Queue().calls.empty()) break;
      fn = std::move(Queue().calls.front());
      Queue().calls.pop_front();
    }
    // Runs unlocked, so fn may queue further calls; this same loop runs them.
    fn();
    any = true;
  }
  return any;
}

TThread::~TThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TThread::Start() {
  // Start must not be called again before WaitFor, since assigning over a joinable std::thread
  // ends the program.
  thread_ = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      // A worker's failure is reported through its own status fields; nothing escapes a thread.
    }
    finished_ = true;
  });
}

void TThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TThread::Synchronize(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  QueueOnMainThread([&] {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    // Notifying under the lock keeps the waiter from returning and destroying cv during the call.
    std::lock_guard<std::mutex> guard(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> lk(m);
  cv.wait(lk, [&] { return done; });
  if (error) std::rethrow_exception(error);
}
