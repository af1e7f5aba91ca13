// Random numbers: the system's random source for anything that must not be guessed.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills buf from getrandom(); raises Exception when the system source fails.
void SecureRandomBytes(void* buf, size_t len);
uint32_t SecureRandom32();

// The runtime's random numbers for what may be guessed (pauses, animations): a generator seeded
// once from the system source, which tests seed themselves. A number from 0 to range - 1 (0 when
// range is 0).
uint32_t RuntimeRandom(uint32_t range);
void SeedRuntimeRandom(uint32_t seed);
