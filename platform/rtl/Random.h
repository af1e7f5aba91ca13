// Random numbers: the system's random source for anything that must not be guessed.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills buf from getrandom(); raises Exception when the system source fails.
void SecureRandomBytes(void* buf, size_t len);
uint32_t SecureRandom32();
