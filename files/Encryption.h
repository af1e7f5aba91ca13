// The encrypted document format (".cod") and TEncryptionManager.
//
// Layout of a file:
//   0   10  signature
//   10   1  format version (1)
//   11   1  key derivation (1: Argon2id)
//   12   4  operations limit, little-endian
//   16   4  memory limit in KiB, little-endian
//   20  16  salt
//   36  24  nonce of the key wrap
//   60  48  the 32-byte file key sealed with XChaCha20-Poly1305 under the password's key;
//           bytes 0..35 are the associated data
//   108 24  header of the secret stream keyed with the file key
//   132  .. the RTF body in chunks of 65,536 plain bytes (17 more on disk); the last one is
//           shorter, possibly empty, and tagged final.
//
// Passwords in the clear live only in guarded memory (TSecretBytes) and are wiped after use; a
// password kept for later (TDoc.Password, the remembered passwords, the hand-over record) is
// sealed with a key of the running process. Every read and every write has its own stream state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Types.h"

class TDoc;
class TFileStream;
struct TDocReadContext;
struct TDocWriteContext;

constexpr int32_t kCodHeaderSize = 132;
constexpr int32_t kCodChunkSize = 65536;
constexpr int32_t kCodChunkOverhead = 17;
constexpr int32_t kCodMinFileSize = kCodHeaderSize + kCodChunkOverhead;
constexpr uint8_t kCodVersion = 1;
constexpr uint8_t kCodArgon2id = 1;
// Header field offsets.
constexpr int32_t kCodVersionAt = 10, kCodKdfAt = 11, kCodOpsAt = 12, kCodMemAt = 16, kCodSaltAt = 20,
                  kCodNonceAt = 36, kCodSealedKeyAt = 60, kCodStreamHeaderAt = 108;
constexpr int32_t kCodSaltSize = 16, kCodNonceSize = 24, kCodSealedKeySize = 48, kCodStreamHeaderSize = 24;
// The shortest and longest password the dialogs take.
constexpr int32_t kMinPasswordLength = 8;
constexpr int32_t kMaxPasswordLength = 64;

// The cost of the key derivation: operations and memory (KiB).
struct TCodLimits {
  uint32_t OpsLimit = 3;
  uint32_t MemLimitKiB = 65536;
  bool operator==(const TCodLimits&) const = default;
};
// What new files get, and the cheapest a file may ask for (tests and fuzzing write with it).
TCodLimits DefaultCodLimits();
TCodLimits MinimumCodLimits();
// Whether a reader accepts stored limits: between the library's minimum and its sensitive limits.
bool CodLimitsInBounds(const TCodLimits& limits);

// Bytes in guarded memory (sodium_malloc): wiped and freed when dropped.
class TSecretBytes {
 public:
  TSecretBytes() = default;
  explicit TSecretBytes(size_t size);
  TSecretBytes(const void* data, size_t size);
  ~TSecretBytes();
  TSecretBytes(TSecretBytes&& other) noexcept;
  TSecretBytes& operator=(TSecretBytes&& other) noexcept;
  TSecretBytes(const TSecretBytes&) = delete;
  TSecretBytes& operator=(const TSecretBytes&) = delete;
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  void Clear();
  bool Equals(const TSecretBytes& other) const;

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
// The UTF-8 bytes of a text, converted straight into guarded memory.
TSecretBytes SecretFromWide(WideStringView text);
// The text of UTF-8 bytes (for filling a password box).
WideString WideFromSecret(const TSecretBytes& bytes);

// The key derived from a password, with the salt and limits it was derived with; kept with its
// document (TDoc::CodKey) so that later writes need no new derivation. Guarded memory, wiped when
// the document drops it.
class TCodKey;
struct TCodKeyInfo {
  uint8_t Salt[kCodSaltSize];
  TCodLimits Limits;
};

// The secret-stream state of one read or one write, in guarded memory.
class TCodStream {
 public:
  TCodStream();
  ~TCodStream();
  TCodStream(const TCodStream&) = delete;
  TCodStream& operator=(const TCodStream&) = delete;
  void* State() { return state_; }

 private:
  void* state_;
};

enum TCodOpenResult : uint8_t {
  corOpened,         // the password is right; the stream is set up
  corWrongPassword,  // the file key does not unseal (also damage to salt, nonce, key or limits)
  corDamaged,        // not a file of ours: version, derivation id or limits out of bounds
  corNoMemory,       // the derivation could not get its memory
};

class TEncryptionManager {
 public:
  // The limits new files are written with. A parameter of the manager, not a setting: tests and
  // fuzzing lower it so that they stay fast.
  TCodLimits WriteLimits = DefaultCodLimits();

  // Input events once fed an entropy pool; the system's generator needs none.
  void AddEntropy(uint8_t value) {}

  // A password sealed with the key of this process (a random nonce each time), and back; an empty
  // password gives an empty string. A sealed form that does not open gives an empty password.
  std::string EncryptPassword(const TSecretBytes& plain) const;
  TSecretBytes DecryptPassword(const std::string& sealed) const;

  // Derives the key of a password (nil when the memory cannot be had).
  std::shared_ptr<TCodKey> DeriveKey(const TSecretBytes& password, const uint8_t salt[kCodSaltSize],
                                     const TCodLimits& limits) const;
  // A new salt and the key for it, with WriteLimits.
  std::shared_ptr<TCodKey> DeriveNewKey(const TSecretBytes& password) const;
  // Whether a kept key was derived from this password (a keyed digest is kept with it).
  bool KeyMatches(const TCodKey& key, const TSecretBytes& password) const;
  static const TCodKeyInfo& KeyInfo(const TCodKey& key);

  // Fills the header for a new write: new nonce and file key, sealed under the key, and the
  // stream set up for pushing.
  void CreateHeader(uint8_t header[kCodHeaderSize], const TCodKey& key, TCodStream& stream) const;
  // Checks the header's fields (corDamaged when out of bounds; nothing is allocated then).
  static TCodOpenResult CheckHeader(const uint8_t header[kCodHeaderSize], TCodKeyInfo& info);
  // Unseals the file key with the key and sets the stream up for pulling.
  TCodOpenResult OpenHeader(const uint8_t header[kCodHeaderSize], const TCodKey& key, TCodStream& stream) const;

  // One chunk: out gets count + 17 bytes.
  static void Encrypt(TCodStream& stream, const uint8_t* plain, size_t count, bool final, uint8_t* out);
  // One chunk of count bytes (at least 17): out gets count - 17 bytes; false when it fails
  // authentication. final tells whether it was tagged final.
  static bool Decrypt(TCodStream& stream, const uint8_t* in, size_t count, uint8_t* out, bool& final);

 private:
  friend TEncryptionManager& EncryptionManager();
  TEncryptionManager();
  ~TEncryptionManager();
  uint8_t* sessionKey_ = nullptr;  // guarded
};

// The manager, created on first use.
TEncryptionManager& EncryptionManager();

// ---- Passwords kept in memory: sealed, for the running process only.
// The remembered passwords of the dialogs (used while the ReuseEncPass bits say so).
std::string& RememberedOpeningPassword();
std::string& RememberedSavingPassword();
// The password hand-over record: commands that reopen a file they just wrote fill it, so that the
// reopened file needs no second prompt; the command clears it when it ends.
struct TPasswordHandOver {
  WideString FileName;
  std::string Password;  // sealed
};
TPasswordHandOver& PasswordHandOver();
void ClearPasswordHandOver();

// Sets a document's password (sealed); a new password drops the key kept with the document.
void SetDocPassword(TDoc& doc, std::string sealed);

// ---- Writing.
// Runs the body of a write (the writer) and flushes its output, framed as an encrypted file when
// the write makes one (format 4 to a file, not as HTML): the document's key is derived or reused
// and the plain header written first, and after the last flush the rest goes out tagged final.
// Every encrypted file starts here. False (nothing written) when the document of an encrypted
// file has no password or the output is not a file, and when the body returns false.
bool WriteFramedOutput(TDocWriteContext& ctx, const std::function<bool()>& body);
// WriteFramedOutput's first step: derives or reuses the document's key, writes the plain header
// through the output primitives and sets up the write's stream. False (nothing written) when the
// document has no password or the output is not a file. Does nothing when the write already has
// its header.
bool WriteCodHeader(TDocWriteContext& ctx);
// FlushOutput's part for format 4: bytes after the header go to the chunker, which writes a
// chunk whenever it holds 65,536 bytes.
void EncryptOutputBytes(TDocWriteContext& ctx, const uint8_t* data, int32_t count);
// Writes bytes that are already a document's body (RTF) as an encrypted file with the
// document's password, through the output primitives with a flush after every `flush` bytes, and
// puts the file in place safely. False when the document has no password.
bool WriteEncryptedBytes(TDoc& doc, const std::string& path, const uint8_t* data, size_t size, size_t flush = 65536);

// ---- Reading.
// The stream state of a read; the load makes one before it restarts the input window.
struct TCodReader;
std::shared_ptr<TCodReader> MakeCodReader();
// Called by the refill: the first time the password step (AskCodPassword); then one chunk,
// decrypted into dest (room for 65,536 bytes). -1 on a read error (the caller reports it); damage
// shows its message and raises the silent abort. final is set at the chunk tagged final.
int64_t ReadCodInput(TDocReadContext& ctx, uint8_t* dest, bool& final);
// After the reader: reads and checks the chunks it left unread. False (after the message) when
// the rest is damaged or data follows the final chunk.
bool FinishCodInput(TDocReadContext& ctx);
// File offset of the read (progress).
int64_t CodFilePosition(const TDocReadContext& ctx);

// The password test: reads the header of the file, derives the key of the sealed password and
// unseals the file key. On corOpened the key and the stream are set up.
TCodOpenResult TestCodPassword(TFileStream& file, int64_t fileSize, const WideString& path, const std::string& storedPassword,
                               std::shared_ptr<TCodKey>& key, TCodStream& stream);
// The password step of a load: takes the document's password, the hand-over record's or the
// remembered one, asks when needed, and tests it. Raises the silent abort when the user gives up
// or the file is damaged (after the message).
void AskCodPassword(TDocReadContext& ctx);

// ---- The dialogs (files/forms/EncPswdForOpening.cpp, files/forms/EncPswdForSaving.cpp).
bool AskOpeningPassword(TSecretBytes& password);
bool AskSavingPassword(TSecretBytes& password);
// Tests and tools answer the dialogs without showing them: saving tells which one asks.
using TPasswordDialogHook = std::function<bool(bool saving, TSecretBytes& password)>;
void SetPasswordDialogHook(TPasswordDialogHook hook);
TPasswordDialogHook& PasswordDialogHook();
