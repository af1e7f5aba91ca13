#include "platform/rtl/Handles.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/rtl/Exceptions.h"

namespace {

// Slots live in fixed chunks that never move, so readers need no lock.
constexpr uint32_t kChunkBits = 16;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1u << 15;  // up to 2^31 handles
// Released slots wait in a queue and are reused only once this many are waiting, so that a
// stale handle is unlikely to name a newly registered object.
constexpr size_t kReuseDelay = 4096;

// Builds with assertions keep the kind each slot was registered as and check it on every read.
#ifndef NDEBUG
constexpr bool kCheckKinds = true;
#else
constexpr bool kCheckKinds = false;
#endif

struct Chunk {
  std::atomic<void*> slots[kChunkSize];
  std::atomic<THandleKind> kinds[kCheckKinds ? kChunkSize : 1];
};

struct Table {
  std::atomic<Chunk*> chunks[kMaxChunks] = {};
  std::mutex lock;
  uint32_t next = 1;  // handle 0 is never given
  std::deque<uint32_t> released;
  std::atomic<uint32_t> live{0};
  ~Table() {
    for (auto& c : chunks) delete c.load();
  }
};

Table& TheTable() {
  static Table* table = new Table;  // lives to the end of the process; objects may outlive statics
  return *table;
}

Chunk* ChunkOf(Table& t, uint32_t handle, bool create) {
  uint32_t chunk = handle >> kChunkBits;
  if (chunk >= kMaxChunks) return nullptr;
  Chunk* c = t.chunks[chunk].load(std::memory_order_acquire);
  if (!c) {
    if (!create) return nullptr;
    c = new Chunk();
    for (auto& s : c->slots) s.store(nullptr, std::memory_order_relaxed);
    for (auto& k : c->kinds) k.store(nullptr, std::memory_order_relaxed);
    t.chunks[chunk].store(c, std::memory_order_release);
  }
  return c;
}

std::atomic<void*>* Slot(Table& t, uint32_t handle, bool create) {
  Chunk* c = ChunkOf(t, handle, create);
  return c ? &c->slots[handle & (kChunkSize - 1)] : nullptr;
}

}  // namespace

THandle32 RegisterHandle(void* object, THandleKind kind) {
  if (!object) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t h;
  if (t.released.size() > kReuseDelay) {
    h = t.released.front();
    t.released.pop_front();
  } else {
    if (t.next >= kMaxChunks * kChunkSize) {
      if (t.released.empty()) throw EOutOfMemory();
      h = t.released.front();
      t.released.pop_front();
    } else {
      h = t.next++;
    }
  }
  Chunk* c = ChunkOf(t, h, true);
  if constexpr (kCheckKinds) c->kinds[h & (kChunkSize - 1)].store(kind, std::memory_order_relaxed);
  c->slots[h & (kChunkSize - 1)].store(object, std::memory_order_release);
  t.live.fetch_add(1, std::memory_order_relaxed);
  return h;
}

void ReleaseHandle(THandle32 handle) {
  if (handle == 0) return;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::atomic<void*>* s = Slot(t, handle, false);
  if (!s || !s->load(std::memory_order_relaxed)) return;
  s->store(nullptr, std::memory_order_release);
  t.released.push_back(handle);
  t.live.fetch_sub(1, std::memory_order_relaxed);
}

void* HandleObject(THandle32 handle) {
  if (handle == 0) return nullptr;
  std::atomic<void*>* s = Slot(TheTable(), handle, false);
  return s ? s->load(std::memory_order_acquire) : nullptr;
}

void* HandleObjectOfKind(THandle32 handle, THandleKind kind) {
  if (handle == 0) return nullptr;
  Chunk* c = ChunkOf(TheTable(), handle, false);
  if (!c) return nullptr;
  void* object = c->slots[handle & (kChunkSize - 1)].load(std::memory_order_acquire);
  if constexpr (kCheckKinds) {
    if (object && c->kinds[handle & (kChunkSize - 1)].load(std::memory_order_relaxed) != kind) {
      fprintf(stderr, "zex: handle %u is read as another kind of object than it was registered as\n", handle);
      abort();
    }
  }
  return object;
}

uint32_t LiveHandleCount() { return TheTable().live.load(); }
