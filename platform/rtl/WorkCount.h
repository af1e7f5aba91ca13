// Counters of the steps taken by loops whose length a file controls (style names compared, base
// chains walked, paragraph bytes walked, list items moved, look-ups made, boxes recorded, fields
// looked at). Tests read them to check that the work of a load, a layout or a dump grows in
// proportion to its input; nothing in the program reads them.
#pragma once

#include <atomic>
#include <cstdint>

enum class TWork : uint8_t {
  FieldIndexRebuilds,  // whole-document rebuilds of the field index
  StyleNameSteps,      // style names compared or hashed while making them unique
  StyleChainSteps,     // steps along based-on chains
  ParWalkSteps,        // paragraph items passed on the way to a position
  SortedInsertMoves,   // items moved aside by inserts into sorted string lists
  ListLookupSteps,     // list definitions and lists looked at to find one by its id
  TabTableSteps,       // interned tab tables compared with a new one
  SnapshotRecords,     // boxes recorded by layout snapshots of a page
  FieldNumberSteps,    // fields looked at to find a field's number in a dump
  Count
};

inline std::atomic<uint64_t>& WorkCounter(TWork kind) {
  static std::atomic<uint64_t> counters[static_cast<int>(TWork::Count)];
  return counters[static_cast<int>(kind)];
}

inline void CountWork(TWork kind, uint64_t steps = 1) { WorkCounter(kind).fetch_add(steps, std::memory_order_relaxed); }

inline uint64_t WorkDone(TWork kind) { return WorkCounter(kind).load(std::memory_order_relaxed); }
