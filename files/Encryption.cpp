/*
 * Encrypts documents on their way to the file and decrypts them on the way back, using libsodium.
 * Argon2id turns password and salt into a key, which seals a random file key in the header; the
 * file key drives a stream of chunks ending in a final one. Saving goes through WriteFramedOutput:
 * WriteCodHeader, the writer's output through EncryptOutputBytes, then FinishCodOutput. Loading
 * starts in ReadCodInput, whose first call has AskCodPassword open the header through
 * TestCodPassword. The document keeps its password sealed, and the derived key in CodKey so that a
 * later save can skip the derivation.
 */
#include "files/Encryption.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "document/Document.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "files/FormatDetection.h"
#include "files/ReadContext.h"
#include "foundation/Containers.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// These tie the file layout to the library's sizes. A sealed key, for example, is the 32-byte file
// key plus a 16-byte tag, 48 bytes in all. The last check keeps the stream header as the final
// field of the header.
static_assert(kCodSealedKeySize == crypto_secretstream_xchacha20poly1305_KEYBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kCodNonceSize == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kCodStreamHeaderSize == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(kCodChunkOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kCodSaltSize == crypto_pwhash_SALTBYTES);
static_assert(kCodStreamHeaderAt + kCodStreamHeaderSize == kCodHeaderSize);

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kAssociatedSize = kCodNonceAt;  // the header up to the nonce

// Low byte first on any platform, as Get32 reads it: 65536 is stored as 00 00 01 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The library must be set up before its first use, which may come before the manager exists
// (a dialog's password); set-up is idempotent.
void EnsureSodium() {
  // sodium_init returns 0 the first time, 1 when already set up and -1 on failure, so both 0 and 1
  // pass. The static keeps the outcome for later calls.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw Exception("The cryptography library cannot be initialised");
}

// The memory does not arrive zeroed, so the caller must fill it before reading. It has to go back
// through GuardedFree, not free or delete.
void* GuardedAlloc(size_t size) {
  EnsureSodium();
  void* p = sodium_malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

// The size must be the one allocated, since that many bytes are wiped. Null is accepted, which
// lets Clear run on an empty or moved-from object.
void GuardedFree(void* p, size_t size) {
  if (!p) return;
  sodium_memzero(p, size);
  sodium_free(p);
}

// Reads exactly count bytes (fewer only at the end of the file); -1 on an error.
int64_t ReadFully(TFileStream& file, uint8_t* into, int64_t count) {
  int64_t done = 0;
  // One Read may deliver less than asked, so reading goes on until the count is reached or the
  // file ends.
  while (done < count) {
    int64_t n = file.Read(into + done, count - done);
    if (n < 0 || file.LastError() != 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Limits

TCodLimits DefaultCodLimits() { return TCodLimits{3, 65536}; }

TCodLimits MinimumCodLimits() {
  // The library counts memory in bytes, the header in KiB: the minimum of 8192 bytes becomes 8.
  return TCodLimits{static_cast<uint32_t>(crypto_pwhash_argon2id_OPSLIMIT_MIN),
                    static_cast<uint32_t>(crypto_pwhash_argon2id_MEMLIMIT_MIN / 1024)};
}

// The limits may come from a file's header, before the password is known. The upper bounds stop a
// header from demanding more time or memory than the library's SENSITIVE preset. The default of 3
// passes and 65536 KiB lies inside.
bool CodLimitsInBounds(const TCodLimits& limits) {
  const TCodLimits low = MinimumCodLimits();
  return limits.OpsLimit >= low.OpsLimit && limits.OpsLimit <= crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE &&
         limits.MemLimitKiB >= low.MemLimitKiB && limits.MemLimitKiB <= crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE / 1024;
}

// ---------------------------------------------------------------------------------------------
// Guarded bytes

TSecretBytes::TSecretBytes(size_t size) : size_(size) {
  // Size 0 allocates nothing and leaves the pointer null; the other methods rely on size_ being 0
  // in that case.
  if (size_) data_ = static_cast<uint8_t*>(GuardedAlloc(size_));
}

TSecretBytes::TSecretBytes(const void* data, size_t size) : TSecretBytes(size) {
  if (size_) memcpy(data_, data, size_);
}

TSecretBytes::~TSecretBytes() { Clear(); }

// The source is left empty, so one object alone wipes and frees the block.
TSecretBytes::TSecretBytes(TSecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

TSecretBytes& TSecretBytes::operator=(TSecretBytes&& other) noexcept {
  if (this != &other) {
    // Wipes the old contents first; the swap then leaves the source empty, not holding the former
    // secret.
    Clear();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  return *this;
}

void TSecretBytes::Clear() {
  GuardedFree(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

// sodium_memcmp takes the same time wherever the bytes differ. The lengths must agree before it is
// called, and two empty secrets are equal without touching their null pointers.
bool TSecretBytes::Equals(const TSecretBytes& other) const {
  return size_ == other.size_ && (size_ == 0 || sodium_memcmp(data_, other.data_, size_) == 0);
}

TSecretBytes SecretFromWide(WideStringView text) {
  // Two passes, so that no plain copy is made outside guarded memory.
  auto codePointAt = [&](size_t& i) -> uint32_t {
    char16_t c = text[i++];
    // Advances i by two for a surrogate pair and by one otherwise. D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
      return 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i++] - 0xDC00);
    // A surrogate without its partner becomes U+FFFD, so that the result is valid UTF-8.
    if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
    return c;
  };
  auto length = [](uint32_t cp) -> size_t { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; };
  size_t n = 0;
  // The count must match what the second pass writes, because the block is exactly n bytes. Both
  // passes use codePointAt and length, so a change to either reaches both.
  for (size_t i = 0; i < text.size();) n += length(codePointAt(i));
  TSecretBytes out(n);
  uint8_t* p = out.Data();
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = codePointAt(i);
    // U+00E9 takes two bytes: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    switch (length(cp)) {
      case 1:
        *p++ = static_cast<uint8_t>(cp);
        break;
      case 2:
        *p++ = static_cast<uint8_t>(0xC0 | cp >> 6);
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
      case 3:
        *p++ = static_cast<uint8_t>(0xE0 | cp >> 12);
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
      default:
        *p++ = static_cast<uint8_t>(0xF0 | cp >> 18);
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
    }
  }
  return out;
}

WideString WideFromSecret(const TSecretBytes& bytes) {
  return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
}

// ---------------------------------------------------------------------------------------------
// Keys and stream states

class TCodKey {
 public:
  // One guarded block of 64 bytes: the derived key in the first 32, the password's fingerprint in
  // the last 32, wiped together. Info keeps the salt and limits that led to the key, which
  // CreateHeader writes out. Copying is off because two owners would free the same block.
  TCodKey() : secret_(static_cast<uint8_t*>(GuardedAlloc(2 * kKeySize))) {}
  ~TCodKey() { GuardedFree(secret_, 2 * kKeySize); }
  TCodKey(const TCodKey&) = delete;
  TCodKey& operator=(const TCodKey&) = delete;
  uint8_t* Key() const { return secret_; }
  uint8_t* Fingerprint() const { return secret_ + kKeySize; }
  TCodKeyInfo Info{};

 private:
  uint8_t* secret_;
};

// The state contains the stream's key, hence the guarded memory. It is not usable until
// CreateHeader or OpenHeader has initialised it.
TCodStream::TCodStream() : state_(GuardedAlloc(sizeof(crypto_secretstream_xchacha20poly1305_state))) {}

TCodStream::~TCodStream() { GuardedFree(state_, sizeof(crypto_secretstream_xchacha20poly1305_state)); }

namespace {
crypto_secretstream_xchacha20poly1305_state* StateOf(TCodStream& s) {
  return static_cast<crypto_secretstream_xchacha20poly1305_state*>(s.State());
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TEncryptionManager

TEncryptionManager& EncryptionManager() {
  static TEncryptionManager manager;
  return manager;
}

TEncryptionManager::TEncryptionManager() {
  EnsureSodium();
  // The sealing key of kept passwords and the key of the password digests: random for each run.
  sessionKey_ = static_cast<uint8_t*>(GuardedAlloc(2 * kKeySize));
  // The first 32 bytes seal passwords, the last 32 key the fingerprints. Strings sealed in one run
  // cannot be opened in another.
  randombytes_buf(sessionKey_, 2 * kKeySize);
}

TEncryptionManager::~TEncryptionManager() { GuardedFree(sessionKey_, 2 * kKeySize); }

// The result is nonce, tag and ciphertext in that order: a 10-byte password gives 24 + 16 + 10 =
// 50 bytes. An empty password gives an empty string, which the callers read as no password.
// Because the nonce is random, sealing the same password twice gives different strings.
std::string TEncryptionManager::EncryptPassword(const TSecretBytes& plain) const {
  if (plain.Empty()) return std::string();
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.Size(), '\0');
  auto* out = reinterpret_cast<uint8_t*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, plain.Data(), plain.Size(), out, sessionKey_);
  return sealed;
}

// Gives an empty secret when the string is too short, was altered or was sealed under another
// session key; callers treat that like having no password.
TSecretBytes TEncryptionManager::DecryptPassword(const std::string& sealed) const {
  constexpr size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (sealed.size() <= kOverhead) return TSecretBytes();
  const auto* in = reinterpret_cast<const uint8_t*>(sealed.data());
  TSecretBytes plain(sealed.size() - kOverhead);
  if (crypto_secretbox_open_easy(plain.Data(), in + crypto_secretbox_NONCEBYTES, sealed.size() - crypto_secretbox_NONCEBYTES, in,
                                 sessionKey_) != 0)
    return TSecretBytes();
  return plain;
}

// Returns null when the limits are out of bounds or the derivation fails, typically for lack of
// memory. This is the slow step, by design of Argon2id.
std::shared_ptr<TCodKey> TEncryptionManager::DeriveKey(const TSecretBytes& password, const uint8_t salt[kCodSaltSize],
                                                       const TCodLimits& limits) const {
  if (!CodLimitsInBounds(limits)) return nullptr;
  auto key = std::make_shared<TCodKey>();
  static const char kEmpty = 0;
  // An empty secret has a null pointer, so a real address is passed along with the length 0.
  const char* pw = password.Empty() ? &kEmpty : reinterpret_cast<const char*>(password.Data());
  if (crypto_pwhash(key->Key(), kKeySize, pw, password.Size(), salt, limits.OpsLimit,
                    static_cast<size_t>(limits.MemLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return nullptr;
  // A fast keyed hash of the password, with which KeyMatches can recognise the password later
  // without repeating the derivation.
  crypto_generichash(key->Fingerprint(), kKeySize, password.Data(), password.Size(), sessionKey_ + kKeySize, kKeySize);
  memcpy(key->Info.Salt, salt, kCodSaltSize);
  key->Info.Limits = limits;
  return key;
}

std::shared_ptr<TCodKey> TEncryptionManager::DeriveNewKey(const TSecretBytes& password) const {
  uint8_t salt[kCodSaltSize];
  // A fresh salt makes the key differ for each derivation, even with the same password and limits.
  randombytes_buf(salt, sizeof salt);
  return DeriveKey(password, salt, WriteLimits);
}

// Tells whether the key came from this password. It says nothing about the limits used, which
// WriteCodHeader compares on its own.
bool TEncryptionManager::KeyMatches(const TCodKey& key, const TSecretBytes& password) const {
  uint8_t digest[kKeySize];
  crypto_generichash(digest, kKeySize, password.Data(), password.Size(), sessionKey_ + kKeySize, kKeySize);
  bool same = sodium_memcmp(digest, key.Fingerprint(), kKeySize) == 0;
  sodium_memzero(digest, sizeof digest);
  return same;
}

const TCodKeyInfo& TEncryptionManager::KeyInfo(const TCodKey& key) { return key.Info; }

// The order matters: signature, version, limits and salt must be in place before the sealing,
// which authenticates them as associated data. The nonce and the file key are drawn anew for each
// header, so saving again under a kept CodKey still encrypts under a different file key.
void TEncryptionManager::CreateHeader(uint8_t header[kCodHeaderSize], const TCodKey& key, TCodStream& stream) const {
  memcpy(header, kEncryptedSignature, sizeof kEncryptedSignature);
  header[kCodVersionAt] = kCodVersion;
  header[kCodKdfAt] = kCodArgon2id;
  Put32(header + kCodOpsAt, key.Info.Limits.OpsLimit);
  Put32(header + kCodMemAt, key.Info.Limits.MemLimitKiB);
  memcpy(header + kCodSaltAt, key.Info.Salt, kCodSaltSize);
  randombytes_buf(header + kCodNonceAt, kCodNonceSize);
  TSecretBytes fileKey(crypto_secretstream_xchacha20poly1305_KEYBYTES);
  crypto_secretstream_xchacha20poly1305_keygen(fileKey.Data());
  unsigned long long sealedLength = 0;
  // The fields before the nonce stay readable but are bound to the seal: changing the limits or
  // the salt makes OpenHeader fail.
  crypto_aead_xchacha20poly1305_ietf_encrypt(header + kCodSealedKeyAt, &sealedLength, fileKey.Data(), fileKey.Size(), header,
                                             kAssociatedSize, nullptr, header + kCodNonceAt, key.Key());
  crypto_secretstream_xchacha20poly1305_init_push(StateOf(stream), header + kCodStreamHeaderAt, fileKey.Data());
}

// Checks the form without a password, so corOpened here means just that the fields are acceptable.
// The info is complete for that result alone.
TCodOpenResult TEncryptionManager::CheckHeader(const uint8_t header[kCodHeaderSize], TCodKeyInfo& info) {
  if (memcmp(header, kEncryptedSignature, sizeof kEncryptedSignature) != 0) return corDamaged;
  if (header[kCodVersionAt] != kCodVersion || header[kCodKdfAt] != kCodArgon2id) return corDamaged;
  info.Limits.OpsLimit = Get32(header + kCodOpsAt);
  info.Limits.MemLimitKiB = Get32(header + kCodMemAt);
  if (!CodLimitsInBounds(info.Limits)) return corDamaged;
  memcpy(info.Salt, header + kCodSaltAt, kCodSaltSize);
  return corOpened;
}

// A failed seal is reported as a wrong password, since an altered header cannot be told from one.
// The stream is ready for Decrypt when the result is corOpened.
TCodOpenResult TEncryptionManager::OpenHeader(const uint8_t header[kCodHeaderSize], const TCodKey& key, TCodStream& stream) const {
  TSecretBytes fileKey(crypto_secretstream_xchacha20poly1305_KEYBYTES);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(fileKey.Data(), &length, nullptr, header + kCodSealedKeyAt, kCodSealedKeySize,
                                                 header, kAssociatedSize, header + kCodNonceAt, key.Key()) != 0)
    return corWrongPassword;
  if (crypto_secretstream_xchacha20poly1305_init_pull(StateOf(stream), header + kCodStreamHeaderAt, fileKey.Data()) != 0)
    return corDamaged;
  return corOpened;
}

// The output needs room for count + kCodChunkOverhead bytes. Each call moves the stream state on,
// so chunks must be encrypted in the order in which they are written.
void TEncryptionManager::Encrypt(TCodStream& stream, const uint8_t* plain, size_t count, bool final, uint8_t* out) {
  crypto_secretstream_xchacha20poly1305_push(StateOf(stream), out, nullptr, plain, count, nullptr, 0,
                                             final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                   : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
}

// A chunk that was altered, moved or follows a missing one fails to authenticate, because the
// stream state ties it to its predecessors. Chunks shorter than the overhead are refused before
// the library sees them.
bool TEncryptionManager::Decrypt(TCodStream& stream, const uint8_t* in, size_t count, uint8_t* out, bool& final) {
  final = false;
  if (count < static_cast<size_t>(kCodChunkOverhead)) return false;
  unsigned char tag = 0;
  if (crypto_secretstream_xchacha20poly1305_pull(StateOf(stream), out, nullptr, &tag, in, count, nullptr, 0) != 0) return false;
  // The writer tags chunks as messages and the last one as final, nothing else.
  if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
    final = true;
    return true;
  }
  return tag == crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
}

// ---------------------------------------------------------------------------------------------
// Passwords kept in memory

std::string& RememberedOpeningPassword() {
  // Holds the sealed form made by EncryptPassword, not the readable password: AskCodPassword
  // passes it straight to SetDocPassword.
  static std::string password;
  return password;
}

std::string& RememberedSavingPassword() {
  static std::string password;
  return password;
}

TPasswordHandOver& PasswordHandOver() {
  static TPasswordHandOver record;
  return record;
}

void ClearPasswordHandOver() {
  PasswordHandOver().FileName.clear();
  PasswordHandOver().Password.clear();
}

// The derived key belongs to the password, so a different sealed string drops it. Copying the same
// string keeps it. Typing the same password again yields another string because of its nonce, so
// the key is dropped then too. The comparison has to come before the move.
void SetDocPassword(TDoc& doc, std::string sealed) {
  if (sealed != doc.Password) doc.CodKey.reset();
  doc.Password = std::move(sealed);
}

TPasswordDialogHook& PasswordDialogHook() {
  static TPasswordDialogHook hook;
  return hook;
}

void SetPasswordDialogHook(TPasswordDialogHook hook) { PasswordDialogHook() = std::move(hook); }

// ---------------------------------------------------------------------------------------------
// Writing

struct TCodWriter {
  TCodStream Stream;
  std::vector<uint8_t> Plain;   // the chunk being filled
  std::vector<uint8_t> Cipher;  // one chunk as written
  int32_t HeaderPending = kCodHeaderSize;  // header bytes still to go out in the clear
  // Set once the final chunk is out; EncryptOutputBytes then refuses further bytes, which a reader
  // would reject after the final chunk.
  bool Finished = false;
  // Cipher holds exactly one full chunk with its overhead, and Plain does not grow past
  // kCodChunkSize, so neither buffer is reallocated while writing.
  TCodWriter() : Cipher(kCodChunkSize + kCodChunkOverhead) { Plain.reserve(kCodChunkSize); }
};

namespace {

// Progress caption over the key derivation; the save's own progress waits meanwhile.
class TDerivationProgress {
 public:
  // The outer progress is suspended before this one begins and resumed after it ends. The
  // destructor keeps that order when the derivation throws.
  explicit TDerivationProgress(bool show) : show_(show) {
    if (!show_) return;
    SuspendProgress();
    BeginProgress(1, MsgW(SInitializingEncryption));
  }
  ~TDerivationProgress() {
    if (!show_) return;
    EndProgress();
    ResumeProgress();
  }

 private:
  bool show_;
};

// Writes through WriteOut, not WriteBytes: OutBuffer holds plain bytes waiting for encryption, and
// ciphertext put there would be encrypted again. The count may not exceed kCodChunkSize, the room
// in Cipher.
void PushChunk(TDocWriteContext& ctx, TCodWriter& w, const uint8_t* plain, size_t count, bool final) {
  TEncryptionManager::Encrypt(w.Stream, plain, count, final, w.Cipher.data());
  ctx.WriteOut(w.Cipher.data(), static_cast<int32_t>(count + kCodChunkOverhead));
}

}  // namespace

// Prepares the key and puts the header first in the output. A second call finds ctx.Cod set and
// does nothing. False makes the save fail; a key that cannot be derived shows its own message and
// raises EAbort.
bool WriteCodHeader(TDocWriteContext& ctx) {
  if (ctx.Cod) return true;
  // The header opens the file: nothing may have gone before it, and memory targets are not files.
  if (ctx.Options.ToMemory || !ctx.File || ctx.Flushed != 0 || ctx.Pending() != 0) return false;
  TDoc& doc = *ctx.Doc;
  TEncryptionManager& m = EncryptionManager();
  TSecretBytes password = m.DecryptPassword(doc.Password);
  if (password.Empty()) return false;
  std::shared_ptr<TCodKey> key = doc.CodKey;
  // The kept key is reused if it came from the same password and with the limits now used for
  // writing. A document opened from a file with other limits therefore gets a new key at its next
  // save.
  if (!key || !m.KeyMatches(*key, password) || key->Info.Limits != m.WriteLimits) {
    {
      // The inner block closes this progress display before an error message can appear.
      TDerivationProgress progress(!ctx.Quiet && BatchConversionLevel() == 0 && FileProgressAllowed());
      key = m.DeriveNewKey(password);
    }
    if (!key) {
      ShowErrorFmtW(Msg(SNotEnoughMemoryForKey), doc.FileName);
      throw EAbort();
    }
    doc.CodKey = key;
  }
  auto writer = std::make_shared<TCodWriter>();
  uint8_t header[kCodHeaderSize];
  m.CreateHeader(header, *key, writer->Stream);
  // The state must be attached before output is flushed, because EncryptOutputBytes throws without
  // it. The header itself travels through OutBuffer like other output, and HeaderPending lets it
  // pass unencrypted.
  ctx.Cod = writer;
  ctx.WriteBytes(header, kCodHeaderSize);
  return true;
}

void EncryptOutputBytes(TDocWriteContext& ctx, const uint8_t* data, int32_t count) {
  // Nothing is ever written to an encrypted file in the clear but its header.
  if (!ctx.Cod || ctx.Cod->Finished) throw Exception("Encrypted output without its header");
  TCodWriter& w = *ctx.Cod;
  if (w.HeaderPending > 0) {
    // The header may arrive together with document text or in several pieces: just the part still
    // pending goes out as it is, and the rest is treated as text.
    int32_t clear = std::min(w.HeaderPending, count);
    ctx.WriteOut(data, clear);
    w.HeaderPending -= clear;
    data += clear;
    count -= clear;
  }
  while (count > 0) {
    // Whole chunks are encrypted straight from the caller's buffer when nothing is waiting.
    // Otherwise the waiting chunk is filled first: with 10 bytes held and kCodChunkSize + 5
    // arriving, kCodChunkSize - 10 complete the chunk and 15 wait. Chunk borders thus depend on
    // the number of bytes, not on how they were flushed.
    if (w.Plain.empty() && count >= kCodChunkSize) {
      PushChunk(ctx, w, data, kCodChunkSize, false);
      data += kCodChunkSize;
      count -= kCodChunkSize;
      continue;
    }
    int32_t take = std::min<int32_t>(count, kCodChunkSize - static_cast<int32_t>(w.Plain.size()));
    w.Plain.insert(w.Plain.end(), data, data + take);
    data += take;
    count -= take;
    if (static_cast<int32_t>(w.Plain.size()) == kCodChunkSize) {
      PushChunk(ctx, w, w.Plain.data(), w.Plain.size(), false);
      w.Plain.clear();
    }
  }
}

namespace {

// Writes what is left as the final chunk. Full chunks have already gone out as messages, so this
// one is shorter than kCodChunkSize, and empty when the text was an exact multiple of it. It is
// written even then, because readers take a missing final chunk for a cut file.
void FinishCodOutput(TDocWriteContext& ctx) {
  if (!ctx.Cod || ctx.Cod->Finished) return;
  TCodWriter& w = *ctx.Cod;
  if (w.HeaderPending > 0) throw Exception("Encrypted output without its header");
  PushChunk(ctx, w, w.Plain.data(), w.Plain.size(), true);
  w.Plain.clear();
  w.Finished = true;
}

}  // namespace

bool WriteFramedOutput(TDocWriteContext& ctx, const std::function<bool()>& body) {
  const TDocSavingOptions& o = ctx.Options;
  const bool encrypted = !o.ToMemory && !(o.Flags & sfHtml) && o.Format == dfCod;
  // A retry after a failed Commit comes here again and needs a new header and stream for its new
  // file.
  ctx.Cod.reset();
  if (encrypted && !WriteCodHeader(ctx)) return false;
  // A writer that gives up gets no final chunk, so what it wrote would not read as a complete
  // document.
  if (!body()) return false;
  // The held bytes must pass through EncryptOutputBytes before the stream is closed.
  ctx.FlushOutput();
  if (encrypted) FinishCodOutput(ctx);
  return true;
}

// Encrypts ready-made bytes into a file under the document's password, without running a format
// writer. The document must have a password, otherwise WriteCodHeader refuses and the result is
// false.
bool WriteEncryptedBytes(TDoc& doc, const std::string& path, const uint8_t* data, size_t size, size_t flush) {
  TDocWriteContext ctx;
  ctx.Doc = &doc;
  ctx.Options.Format = dfCod;
  ctx.Quiet = true;
  TPooledMemory buffer;
  ctx.OutBuffer = buffer.Get();
  // The buffer belongs to the pool object, so the context lets go of it before the pool takes it
  // back.
  struct TDetach {
    TDocWriteContext& c;
    ~TDetach() { c.OutBuffer = nullptr; }
  } detach{ctx};
  TAtomicFileStream file(path);
  ctx.File = &file;
  // A step of 0 would keep the loop below from advancing.
  flush = std::max<size_t>(flush, 1);
  const bool written = WriteFramedOutput(ctx, [&] {
    for (size_t at = 0; at < size; at += flush) {
      ctx.WriteBytes(data + at, static_cast<int32_t>(std::min(flush, size - at)));
      ctx.FlushOutput();
    }
    return true;
  });
  if (!written) {
    // Gives up the new file, so the one at the path is not replaced.
    file.Discard();
    return false;
  }
  file.Commit();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct TCodReader {
  TCodStream Stream;
  std::vector<uint8_t> Cipher;
  bool Opened = false;
  bool Final = false;
  // Where the next chunk starts, in bytes of the encrypted file. ReadCodInput works out from it
  // how much is left.
  int64_t FilePos = 0;
  TCodReader() : Cipher(kCodChunkSize + kCodChunkOverhead) {}
};

std::shared_ptr<TCodReader> MakeCodReader() {
  EncryptionManager();
  return std::make_shared<TCodReader>();
}

int64_t CodFilePosition(const TDocReadContext& ctx) { return ctx.Cod ? ctx.Cod->FilePos : 0; }

namespace {

[[noreturn]] void FailDamaged(TDocReadContext& ctx) {
  // Sets ReaderReportedError along with the message, to record that the user has already been
  // told.
  ShowErrorFmtW(Msg(SEncryptedDocumentIsDamaged), ctx.Options ? ctx.Options->Path : ctx.OpenedPath);
  ctx.Doc->ReaderReportedError = 1;
  throw EAbort();
}

}  // namespace

// Decrypts the next chunk into dest, which needs room for kCodChunkSize bytes, and returns its
// plain length. The result is -1 for a read error and 0 once the final chunk has been delivered.
// An empty final chunk also returns 0, so callers should go by the final flag.
int64_t ReadCodInput(TDocReadContext& ctx, uint8_t* dest, bool& final) {
  TCodReader& r = *ctx.Cod;
  if (!r.Opened) {
    AskCodPassword(ctx);
    r.Opened = true;
    r.FilePos = kCodHeaderSize;
  }
  final = r.Final;
  if (r.Final) return 0;
  TFileStream* file = ctx.Doc->FileHandle.get();
  if (!file) return -1;
  // The last chunk takes what remains: 20 bytes left give 20 - 17 = 3 bytes of text.
  int64_t want = std::min<int64_t>(kCodChunkSize + kCodChunkOverhead, ctx.FileSize - r.FilePos);
  // The final chunk is missing: the file was cut.
  if (want < kCodChunkOverhead) FailDamaged(ctx);
  int64_t got = ReadFully(*file, r.Cipher.data(), want);
  if (got < 0) return -1;
  // Fewer bytes than the known file size promised means that the file has become shorter.
  if (got != want) FailDamaged(ctx);
  r.FilePos += got;
  bool isFinal = false;
  if (!TEncryptionManager::Decrypt(r.Stream, r.Cipher.data(), static_cast<size_t>(got), dest, isFinal)) FailDamaged(ctx);
  // Only the final chunk may be short, and nothing may follow it.
  if (!isFinal && got != kCodChunkSize + kCodChunkOverhead) FailDamaged(ctx);
  if (isFinal && r.FilePos != ctx.FileSize) FailDamaged(ctx);
  r.Final = final = isFinal;
  return got - kCodChunkOverhead;
}

// Reads on to the final chunk when the parser stopped before it, so that damage or a cut in the
// unread remainder is still found. The text is thrown away. Unencrypted input and input already
// read to its end pass at once.
bool FinishCodInput(TDocReadContext& ctx) {
  if (!ctx.Cod || ctx.Cod->Final) return true;
  std::vector<uint8_t> scratch(kCodChunkSize);
  try {
    bool final = false;
    while (!final) {
      if (ReadCodInput(ctx, scratch.data(), final) < 0) {
        ShowErrorFmtW(Msg(SErrorReadingFile), ctx.OpenedPath);
        ctx.Doc->ReaderReportedError = 1;
        return false;
      }
    }
  } catch (const EAbort&) {
    return false;
  }
  return true;
}

// Checks from cheap to costly: size, header form, the presence of a password, and the slow
// derivation last. The key is handed out for corOpened alone. The file position is put back, so a
// caller that wants to read on must seek itself.
TCodOpenResult TestCodPassword(TFileStream& file, int64_t fileSize, const WideString& path, const std::string& storedPassword,
                               std::shared_ptr<TCodKey>& key, TCodStream& stream) {
  TEncryptionManager& m = EncryptionManager();
  if (fileSize < kCodMinFileSize) return corDamaged;
  uint8_t header[kCodHeaderSize];
  int64_t was = file.Seek(0, soCurrent);
  file.Seek(0, soBeginning);
  int64_t got = ReadFully(file, header, kCodHeaderSize);
  file.Seek(was, soBeginning);
  if (got < 0) {
    ShowErrorFmtW(Msg(SErrorReadingFile), path);
    throw EAbort();
  }
  if (got != kCodHeaderSize) return corDamaged;
  TCodKeyInfo info;
  // Limits out of bounds are refused before anything is allocated for them.
  if (TEncryptionManager::CheckHeader(header, info) != corOpened) return corDamaged;
  TSecretBytes password = m.DecryptPassword(storedPassword);
  if (password.Empty()) return corWrongPassword;
  std::shared_ptr<TCodKey> derived = m.DeriveKey(password, info.Salt, info.Limits);
  if (!derived) return corNoMemory;
  TCodOpenResult result = m.OpenHeader(header, *derived, stream);
  if (result == corOpened) key = std::move(derived);
  return result;
}

void AskCodPassword(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  const WideString& path = ctx.Options->Path;
  TCodReader& r = *ctx.Cod;
  bool remembered = false;
  // A password already set on the document is tried first. Otherwise one handed over for exactly
  // this path has precedence over the remembered one.
  if (doc.Password.empty()) {
    const TPasswordHandOver& handOver = PasswordHandOver();
    if (!handOver.FileName.empty() && handOver.FileName == path && !handOver.Password.empty()) {
      SetDocPassword(doc, handOver.Password);
      remembered = true;
    } else if ((LoadSaveOptions.ReuseEncPass & 1) && !RememberedOpeningPassword().empty()) {
      SetDocPassword(doc, RememberedOpeningPassword());
      remembered = true;
    }
  }
  for (;;) {
    if (doc.Password.empty()) {
      // A quiet load (a preview) never asks: without a known password it reads nothing.
      if (QuietLoads()) throw EAbort();
      TSecretBytes typed;
      if (!AskOpeningPassword(typed)) throw EAbort();
      SetDocPassword(doc, EncryptionManager().EncryptPassword(typed));
      remembered = false;
      // An empty entry seals to an empty string, so the question is simply put again.
      if (doc.Password.empty()) continue;
    }
    std::shared_ptr<TCodKey> key;
    switch (TestCodPassword(*doc.FileHandle, ctx.FileSize, ctx.OpenedPath, doc.Password, key, r.Stream)) {
      case corOpened:
        // Kept for the next save, which can then reuse it without a derivation.
        doc.CodKey = std::move(key);
        // TestCodPassword restored the earlier position, while ReadCodInput expects the first
        // chunk, right after the header.
        doc.FileHandle->Seek(kCodHeaderSize, soBeginning);
        return;
      case corDamaged:
        ShowErrorFmtW(Msg(SEncryptedDocumentIsDamaged), path);
        throw EAbort();
      case corNoMemory:
        ShowErrorFmtW(Msg(SNotEnoughMemoryForKey), path);
        throw EAbort();
      case corWrongPassword:
        break;
    }
    // A remembered password that fails is dropped without the question.
    if (!remembered && ShowMessageDlg(Msg(SIncorrectPasswordWouldYouLike), mkConfirmation, mbYes | mbNo) != mrYes) throw EAbort();
    // With the password cleared, the next round asks the user for one.
    SetDocPassword(doc, std::string());
    remembered = false;
  }
}
