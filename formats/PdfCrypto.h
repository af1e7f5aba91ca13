// The routines encrypted PDF files need: the MD5 digest, RC4 and AES-128 in CBC mode. The PDF
// writer derives keys, pads data and supplies vectors; these only compute.
//
// MD5 and RC4 are broken as security measures; they are here because the PDF standard security
// handler is built on them and readers expect them.
#pragma once

#include <cstddef>
#include <cstdint>

// The MD5 digest of the data (the standard byte order of a digest).
void MD5(const uint8_t* data, uint32_t length, uint8_t digest[16]);

// Sets the RC4 key in force (1 to 256 bytes).
void RC4SetKey(const uint8_t* key, int32_t keyLength);
// XORs the data in place with the key stream of the key in force, from the stream's first byte:
// every call starts afresh, so a buffer is encrypted in one call. Raises when no key is set.
void RC4Crypt(uint8_t* data, size_t length);
// Forgets the key; the next RC4SetKey sets one anew.
void RC4Free();

// Encrypts in place: the buffer holds blockCount blocks of 16 bytes, the first of them the
// initialisation vector, which stays as it is; blocks 2.. are encrypted in CBC mode under the
// 16-byte key. Nothing is padded. blockCount below 1 raises.
void AESEncryptCBC(uint8_t* buffer, int32_t blockCount, const uint8_t key[16]);
