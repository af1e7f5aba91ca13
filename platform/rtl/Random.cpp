/*
 * Draws random bytes from the kernel and uses them to seed a separate, repeatable generator for
 * everyday numbers.
 */
#include "platform/rtl/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "platform/rtl/Exceptions.h"

void SecureRandomBytes(void* buf, size_t len) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal, so the loop
    // goes on until the buffer is full.
    ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("The system random source failed");
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
}

uint32_t SecureRandom32() {
  uint32_t v;
  SecureRandomBytes(&v, sizeof v);
  return v;
}

namespace {

std::mt19937& RuntimeGenerator() {
  static std::mt19937 generator(SecureRandom32());
  return generator;
}

}  // namespace

uint32_t RuntimeRandom(uint32_t range) {
  if (range == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(RuntimeGenerator());
}

// On a first call the generator is still seeded from the system source, then reseeded here; equal
// seeds repeat the sequence.
void SeedRuntimeRandom(uint32_t seed) { RuntimeGenerator().seed(seed); }
