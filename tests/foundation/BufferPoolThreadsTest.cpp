// The buffer pool used from several threads at once (it is also run under ThreadSanitizer): no
// buffer is ever handed to two holders, each comes with the size asked for, and every one comes
// back to the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Containers.h"

namespace {

TEST(BufferPoolThreadsTest, ThreadsNeverShareABufferAndEveryBufferComesBack) {
  ClearBufferPool();
  constexpr int kThreads = 8, kRounds = 2000, kHeld = 3;
  std::atomic<int> wrongSizes{0}, shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrongSizes, &shared] {
      uint32_t seed = 12345u + static_cast<uint32_t>(t);
      for (int r = 0; r < kRounds; ++r) {
        TMemory* held[kHeld];
        uint64_t tags[kHeld];
        for (int i = 0; i < kHeld; ++i) {
          seed = seed * 1103515245u + 12345u;
          bool sized = (seed >> 16) & 1;
          int32_t size = static_cast<int32_t>((seed >> 8) % 300000) + 8;
          held[i] = sized ? AcquireMemorySized(size) : AcquireMemory();
          if (held[i]->Size != (sized ? size : 0)) ++wrongSizes;
          held[i]->SetSize(std::max(held[i]->Size, 8));
          // A tag no other holder writes: thread, round and slot.
          tags[i] = (uint64_t(t) << 32) | uint32_t(r * kHeld + i);
          std::memcpy(held[i]->Data, &tags[i], sizeof tags[i]);
        }
        std::this_thread::yield();
        for (int i = 0; i < kHeld; ++i) {
          uint64_t tag;
          std::memcpy(&tag, held[i]->Data, sizeof tag);
          if (tag != tags[i]) ++shared;
          ReleaseMemory(held[i]);
        }
        if (r % 64 == 0) BufferPoolCount();
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrongSizes, 0);
  EXPECT_EQ(shared, 0);
  // A buffer is only made when the pool is empty, so there are never more than were held at once.
  int32_t idle = BufferPoolCount();
  EXPECT_GE(idle, kHeld);
  EXPECT_LE(idle, kThreads * kHeld);
  std::set<TMemory*> distinct;
  for (int32_t i = 0; i < idle; ++i) distinct.insert(AcquireMemory());
  EXPECT_EQ(distinct.size(), size_t(idle));
  EXPECT_EQ(BufferPoolCount(), 0);
  for (TMemory* m : distinct) ReleaseMemory(m);
  ClearBufferPool();
}

}  // namespace
