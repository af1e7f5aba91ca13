// Appends a few million mixed records to a TMemory and a TList and compares the throughput with
// std::vector doing the same. Prints figures; never fails.
#include <chrono>
#include <cstdio>
#include <vector>

#include "foundation/Containers.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  constexpr int kRecords = 4000000;
  // Bytes: each record is a byte, a word and an int (7 bytes), as writers append them.
  auto t0 = Clock::now();
  TMemory* m = AcquireMemory();
  for (int i = 0; i < kRecords; ++i) {
    m->AppendByte(static_cast<uint8_t>(i));
    m->AppendWord(static_cast<uint16_t>(i));
    m->AppendInt(i);
  }
  double tMem = Seconds(t0);
  int32_t memSize = m->Size;
  ReleaseMemory(m);

  t0 = Clock::now();
  std::vector<uint8_t> v;
  for (int i = 0; i < kRecords; ++i) {
    v.push_back(static_cast<uint8_t>(i));
    uint16_t w = static_cast<uint16_t>(i);
    v.insert(v.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 2);
    v.insert(v.end(), reinterpret_cast<uint8_t*>(&i), reinterpret_cast<uint8_t*>(&i) + 4);
  }
  double tVec = Seconds(t0);

  t0 = Clock::now();
  TList* l = CreateList();
  for (int i = 0; i < kRecords; ++i) l->Add(static_cast<TListItem>(i));
  double tList = Seconds(t0);
  delete l;

  t0 = Clock::now();
  std::vector<intptr_t> lv;
  for (int i = 0; i < kRecords; ++i) lv.push_back(i);
  double tListVec = Seconds(t0);

  // Many short lists: the case the inline storage is for.
  t0 = Clock::now();
  for (int i = 0; i < kRecords / 4; ++i) {
    TList* s = AcquireList();
    for (int k = 0; k < 4; ++k) s->Add(k);
    ReleaseList(s);
  }
  double tShort = Seconds(t0);
  t0 = Clock::now();
  size_t sink = 0;
  for (int i = 0; i < kRecords / 4; ++i) {
    std::vector<intptr_t> s;
    for (int k = 0; k < 4; ++k) s.push_back(k);
    sink += s.size();
  }
  double tShortVec = Seconds(t0);

  std::printf("TMemory: %d records (%d bytes) in %.3f s = %.1f M records/s; std::vector %.3f s = %.1f M/s (%zu)\n",
              kRecords, memSize, tMem, kRecords / tMem / 1e6, tVec, kRecords / tVec / 1e6, v.size());
  std::printf("TList:   %d adds in %.3f s = %.1f M/s; std::vector %.3f s = %.1f M/s (%zu)\n", kRecords, tList,
              kRecords / tList / 1e6, tListVec, kRecords / tListVec / 1e6, lv.size());
  std::printf("short lists of 4 (pooled): %.3f s; std::vector: %.3f s (%zu)\n", tShort, tShortVec, sink);
  return 0;
}
