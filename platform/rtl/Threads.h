// Worker threads and the hand-over of calls to the main (user-interface) thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TThread {
 public:
  TThread() = default;
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  // Asks the thread to stop; Execute polls Terminated().
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  void WaitFor();

 protected:
  virtual void Execute() = 0;
  // Runs fn on the main thread and waits for it. Called from the main thread, it runs fn at once.
  static void Synchronize(const std::function<void()>& fn);

 private:
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};

// Marks the calling thread as the main thread (done once at start-up).
void SetMainThread();
bool IsMainThread();
// Queues fn to run on the main thread without waiting.
void QueueOnMainThread(std::function<void()> fn);
// Runs the calls queued for the main thread; returns whether any ran. The message loop calls it.
bool CheckSynchronize();
// Installs a function that wakes the main thread's message loop when a call is queued.
void SetMainThreadWakeUp(std::function<void()> wake);
