// The identity of a file on disk, kept apart from the streams so that the document can hold one
// without the stream headers.
#pragma once

#include <cstdint>

// What the save commands compare before the next save to tell whether someone else changed the
// file: the device and inode it lives in, its size and its modification time.
struct TFileIdentity {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1;
  int64_t ModifiedNs = 0;  // since the epoch
  bool operator==(const TFileIdentity&) const = default;
};
// False when fd cannot be examined.
bool FileIdentityOf(int fd, TFileIdentity& out);
