#include "platform/rtl/Random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/rtl/Exceptions.h"

void SecureRandomBytes(void* buf, size_t len) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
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
