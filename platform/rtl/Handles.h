// The process-wide handle table. Packed records (character formats, paragraph formats, inline
// codes, operation arguments) hold 32-bit references to objects; a pointer does not fit in
// 32 bits on a 64-bit system, so each such object gets a stable handle here: never 0, unique
// while the object lives, and released slots are reused as late as possible so that a stale
// handle rarely names a new object. Lookup is lock-free; registration takes a lock.
#pragma once

#include <cstdint>

using THandle32 = uint32_t;

// What a handle names, for HandleTo: one distinct address per class (HandleKind<TField>() ...).
using THandleKind = const void*;
template <class T>
struct THandleKindOf {
  static constexpr char Id = 0;
};
template <class T>
constexpr THandleKind HandleKind() {
  return &THandleKindOf<T>::Id;
}

// Registers an object and returns its handle. kind is what HandleTo reads it as; an object
// registered without one is read with HandleObject only. Raises EOutOfMemory when the table is
// full.
THandle32 RegisterHandle(void* object, THandleKind kind = nullptr);
// Releases a handle; the object is not touched. 0 and unknown handles are ignored.
void ReleaseHandle(THandle32 handle);
// The object of a handle, or nullptr for 0, a released or an unknown handle.
void* HandleObject(THandle32 handle);
// The same for a handle read as an object of that kind. Builds with assertions (the test build)
// keep each slot's kind and abort with a message when a live handle was registered as another
// kind; a wrong cast would corrupt memory silently.
void* HandleObjectOfKind(THandle32 handle, THandleKind kind);
// Number of live handles (for tests and leak checks).
uint32_t LiveHandleCount();

template <class T>
inline T* HandleTo(THandle32 handle) {
  return static_cast<T*>(HandleObjectOfKind(handle, HandleKind<T>()));
}
