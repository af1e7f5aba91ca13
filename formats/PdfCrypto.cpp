/*
 * Puts nettle's MD5, RC4 and AES-128 behind plain buffer calls. RC4 alone keeps state: RC4SetKey
 * fills one context shared by the whole process, RC4Crypt works on a copy of it and RC4Free drops
 * it, so setting a key and using it must not interleave between threads.
 */
#include "formats/PdfCrypto.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>

#include <cstring>
#include <memory>

#include "platform/rtl/Exceptions.h"

namespace {

std::unique_ptr<arcfour_ctx> rc4;

// Gives aes128_encrypt the untyped context pointer that cbc_encrypt expects of its cipher
// callback.
void Aes128Encrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}

}  // namespace

void MD5(const uint8_t* data, uint32_t length, uint8_t digest[16]) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, length, data);
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
}

void RC4SetKey(const uint8_t* key, int32_t keyLength) {
  if (keyLength < ARCFOUR_MIN_KEY_SIZE || keyLength > ARCFOUR_MAX_KEY_SIZE) throw Exception("RC4 key length out of range");
  if (!rc4) rc4 = std::make_unique<arcfour_ctx>();
  arcfour_set_key(rc4.get(), static_cast<size_t>(keyLength), key);
}

void RC4Crypt(uint8_t* data, size_t length) {
  if (!rc4) throw Exception("RC4 key not set");
  // A copy of the scheduled state: the key stream restarts with every call.
  arcfour_ctx stream = *rc4;
  arcfour_crypt(&stream, length, data, data);
}

void RC4Free() { rc4.reset(); }

void AESEncryptCBC(uint8_t* buffer, int32_t blockCount, const uint8_t key[16]) {
  if (blockCount < 1) throw Exception("AES buffer without its vector");
  aes128_ctx ctx;
  aes128_set_encrypt_key(&ctx, key);
  uint8_t iv[AES_BLOCK_SIZE];
  // cbc_encrypt overwrites the vector it is given, so it gets a copy and the buffer's first block
  // stays intact.
  memcpy(iv, buffer, AES_BLOCK_SIZE);
  const size_t length = static_cast<size_t>(blockCount - 1) * AES_BLOCK_SIZE;
  if (length > 0)
    cbc_encrypt(&ctx, Aes128Encrypt, AES_BLOCK_SIZE, iv, length,
                buffer + AES_BLOCK_SIZE, buffer + AES_BLOCK_SIZE);
}
