// Encrypted documents: the stream written through the output primitives and read back through the
// load routine's input window (with a reader that takes every byte it is given), the password
// step, damage of every part of a file, the properties of written files and the passwords kept in
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/FormatDetection.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/ReadBytes.h"

namespace {

// What the scripted reader saw: every byte of the input window, in order.
std::string readerBytes;
int readerRuns = 0;
// When set, the reader stops after the first window (as a reader that met its closing brace).
bool readerStopsEarly = false;

bool TakeEverything(TDocReadContext& ctx) {
  ++readerRuns;
  for (;;) {
    readerBytes.append(reinterpret_cast<const char*>(ctx.Pos), static_cast<size_t>(ctx.End - ctx.Pos));
    ctx.Pos = ctx.End;
    if (readerStopsEarly || ctx.RefillLimit == kNoRefill) return true;
    RefillInputWindow(ctx);
  }
}

TSecretBytes Secret(const std::string& s) { return TSecretBytes(s.data(), s.size()); }
std::string Sealed(const std::string& s) { return EncryptionManager().EncryptPassword(Secret(s)); }

// Words, so that runs of the text are recognisable.
std::string Words(size_t size) {
  static const char* const kWords[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf "};
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += kWords[(i * 7 + i / 3) % 7];
  s.resize(size);
  return s;
}

class EncryptionTest : public TFilesTest {
 protected:
  std::vector<int> answers;  // to questions, from the front; No when none is left
  int dialogs = 0;
  std::vector<std::string> typed;  // what the opening dialog gives, from the front; Cancel when none
  TDocReader savedReader = nullptr;

  void SetUp() override {
    TFilesTest::SetUp();
    EncryptionManager().WriteLimits = MinimumCodLimits();
    LoadSaveOptions.ReuseEncPass = 0;
    RememberedOpeningPassword().clear();
    RememberedSavingPassword().clear();
    ClearPasswordHandOver();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      messages.push_back(text);
      if (!(buttons & mbYes)) return int(mrOk);
      if (answers.empty()) return int(mrNo);
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    SetPasswordDialogHook([this](bool, TSecretBytes& password) {
      ++dialogs;
      if (typed.empty()) return false;
      password = Secret(typed.front());
      typed.erase(typed.begin());
      return true;
    });
    savedReader = ReaderEntry(dfCod);
    ReaderEntry(dfCod) = TakeEverything;
    readerBytes.clear();
    readerRuns = 0;
    readerStopsEarly = false;
  }
  void TearDown() override {
    ReaderEntry(dfCod) = savedReader;
    EncryptionManager().WriteLimits = DefaultCodLimits();
    LoadSaveOptions.ReuseEncPass = 0;
    RememberedOpeningPassword().clear();
    ClearPasswordHandOver();
    SetPasswordDialogHook(nullptr);
    TFilesTest::TearDown();
  }

  // Writes payload as an encrypted file the way the save routine does: the header, the bytes
  // through the output primitives with a flush after every `flush` bytes, the final chunk.
  void WriteCod(TDoc& doc, const std::string& path, const std::string& payload, size_t flush = 65536) {
    ASSERT_TRUE(WriteEncryptedBytes(doc, path, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), flush));
  }

  std::string WriteNew(const std::string& name, const std::string& payload, const std::string& password = "correct horse") {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    SetDocPassword(*doc, Sealed(password));
    std::string path = root + name;
    WriteCod(*doc, path, payload);
    return path;
  }

  // A quiet file load with the password (none when empty); nil when it failed.
  std::unique_ptr<TDoc> Load(const std::string& path, const std::string& password = "correct horse") {
    readerBytes.clear();
    return TFilesTest::Load(path, [&](TDoc& doc) {
      doc.Quiet = 1;
      if (!password.empty()) SetDocPassword(doc, Sealed(password));
    });
  }

  std::string Damaged(const std::string& path) { return FormatMsg(SEncryptedDocumentIsDamaged, {Utf8ToWide(path)}); }
};

TEST_F(EncryptionTest, StreamsOfEverySizeComeBackWhateverTheFlushes) {
  for (size_t size : {0, 1, 65535, 65536, 65537, 1000000}) {
    for (size_t flush : {1, 7, 4096, 65536}) {
      if (flush == 1 && size > 70000) continue;  // a million single-byte flushes teach nothing more
      SCOPED_TRACE(testing::Message() << size << " bytes, flushes of " << flush);
      const std::string payload = Words(size);
      std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
      SetDocPassword(*doc, Sealed("correct horse"));
      const std::string path = root + "s.cod";
      WriteCod(*doc, path, payload, flush);
      const std::string file = ReadBytes(path);
      // Full chunks, then a shorter final one (empty when the size is a multiple of a chunk).
      const size_t chunks = size / kCodChunkSize + 1;
      EXPECT_EQ(file.size(), kCodHeaderSize + size + chunks * kCodChunkOverhead);
      std::unique_ptr<TDoc> loaded = Load(path);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->Format, dfCod);
      EXPECT_TRUE(readerBytes == payload);
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(EncryptionTest, FilesHoldNoRunOfTheirText) {
  const std::string payload = "{\\rtf1\\ansi " + Words(200000) + "}";
  const std::string file = ReadBytes(WriteNew("t.cod", payload));
  EXPECT_EQ(file.compare(0, sizeof kEncryptedSignature, kEncryptedSignature, sizeof kEncryptedSignature), 0);
  EXPECT_EQ(file.find("{\\rtf"), std::string::npos);
  for (size_t at = 0; at + 8 <= payload.size(); at += 97)
    ASSERT_EQ(file.find(payload.substr(at, 8)), std::string::npos) << at;
}

TEST_F(EncryptionTest, TwoSavesDifferInNonceKeyAndBodyButKeepTheKeysSalt) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  SetDocPassword(*doc, Sealed("correct horse"));
  const std::string payload = Words(1000);
  WriteCod(*doc, root + "a.cod", payload);
  std::shared_ptr<TCodKey> key = doc->CodKey;
  ASSERT_TRUE(key);
  WriteCod(*doc, root + "b.cod", payload);
  // The second write needed no new derivation.
  EXPECT_EQ(doc->CodKey, key);
  const std::string a = ReadBytes(root + "a.cod"), b = ReadBytes(root + "b.cod");
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(0, kCodNonceAt), b.substr(0, kCodNonceAt));  // same salt and limits
  EXPECT_NE(a.substr(kCodNonceAt, kCodNonceSize), b.substr(kCodNonceAt, kCodNonceSize));
  EXPECT_NE(a.substr(kCodSealedKeyAt, kCodSealedKeySize), b.substr(kCodSealedKeyAt, kCodSealedKeySize));
  EXPECT_NE(a.substr(kCodStreamHeaderAt), b.substr(kCodStreamHeaderAt));
  // A new password drops the key and gets a new salt.
  SetDocPassword(*doc, Sealed("battery staple"));
  EXPECT_FALSE(doc->CodKey);
  WriteCod(*doc, root + "c.cod", payload);
  const std::string c = ReadBytes(root + "c.cod");
  EXPECT_NE(a.substr(kCodSaltAt, kCodSaltSize), c.substr(kCodSaltAt, kCodSaltSize));
  EXPECT_TRUE(Load(root + "c.cod", "battery staple"));
  // A password changed behind the setter's back is noticed by the kept key's digest.
  doc->Password = Sealed("third password");
  WriteCod(*doc, root + "d.cod", payload);
  EXPECT_TRUE(Load(root + "d.cod", "third password"));
}

TEST_F(EncryptionTest, AnOpenedDocumentKeepsTheFilesKeyForItsSaves) {
  const std::string path = WriteNew("k.cod", Words(5000));
  std::unique_ptr<TDoc> doc = Load(path);
  ASSERT_TRUE(doc && doc->CodKey);
  std::shared_ptr<TCodKey> key = doc->CodKey;
  WriteCod(*doc, root + "k2.cod", Words(10));
  EXPECT_EQ(doc->CodKey, key);
  EXPECT_EQ(ReadBytes(path).substr(kCodSaltAt, kCodSaltSize), ReadBytes(root + "k2.cod").substr(kCodSaltAt, kCodSaltSize));
}

TEST_F(EncryptionTest, NewFilesUseTheDefaultLimits) {
  EncryptionManager().WriteLimits = DefaultCodLimits();
  const std::string path = WriteNew("d.cod", Words(3000));
  const std::string file = ReadBytes(path);
  auto get32 = [&](int at) {
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
           uint32_t(uint8_t(file[at + 3])) << 24;
  };
  EXPECT_EQ(file[kCodVersionAt], 1);
  EXPECT_EQ(file[kCodKdfAt], 1);
  EXPECT_EQ(get32(kCodOpsAt), 3u);
  EXPECT_EQ(get32(kCodMemAt), 65536u);
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(readerBytes, Words(3000));
}

TEST_F(EncryptionTest, AWrongPasswordAsksAndNeverEntersTheReader) {
  const std::string path = WriteNew("w.cod", Words(100));
  // No: the load ends silently.
  EXPECT_FALSE(Load(path, "wrong password"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(SIncorrectPasswordWouldYouLike));
  EXPECT_EQ(readerRuns, 0);
  // Yes: the dialog asks again; Cancel ends the load silently.
  messages.clear();
  answers = {mrYes};
  EXPECT_FALSE(Load(path, "wrong password"));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(readerRuns, 0);
  // Yes, then the right password.
  answers = {mrYes};
  typed = {"correct horse"};
  std::unique_ptr<TDoc> doc = Load(path, "wrong password");
  ASSERT_TRUE(doc);
  EXPECT_EQ(readerBytes, Words(100));
  TSecretBytes kept = EncryptionManager().DecryptPassword(doc->Password);
  EXPECT_TRUE(kept.Equals(Secret("correct horse")));
}

TEST_F(EncryptionTest, ADocumentWithoutAPasswordAsksAndCancelLeavesItWithout) {
  const std::string path = WriteNew("n.cod", Words(100));
  EXPECT_FALSE(TFilesTest::Load(path, [](TDoc& d) { d.Quiet = 1; }));
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(messages.empty());
  typed = {"correct horse"};
  EXPECT_TRUE(Load(path, ""));
  EXPECT_EQ(dialogs, 2);
}

TEST_F(EncryptionTest, RememberedPasswordsAreTriedFirstAndDroppedSilently) {
  const std::string path = WriteNew("r.cod", Words(100));
  LoadSaveOptions.ReuseEncPass = 1;
  RememberedOpeningPassword() = Sealed("correct horse");
  EXPECT_TRUE(Load(path, ""));
  EXPECT_EQ(dialogs, 0);
  // A remembered password that fails: no question, the dialog asks.
  RememberedOpeningPassword() = Sealed("stale password");
  typed = {"correct horse"};
  EXPECT_TRUE(Load(path, ""));
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(messages.empty());
  // Bit 0 clear: the remembered password is not used.
  LoadSaveOptions.ReuseEncPass = 0;
  RememberedOpeningPassword() = Sealed("correct horse");
  EXPECT_FALSE(Load(path, ""));
  EXPECT_EQ(dialogs, 2);
  // The hand-over record of the file spares the prompt; another file's record does not.
  PasswordHandOver().FileName = Utf8ToWide(root + "other.cod");
  PasswordHandOver().Password = Sealed("correct horse");
  EXPECT_FALSE(Load(path, ""));
  EXPECT_EQ(dialogs, 3);
  PasswordHandOver().FileName = Utf8ToWide(path);
  EXPECT_TRUE(Load(path, ""));
  EXPECT_EQ(dialogs, 3);
}

TEST_F(EncryptionTest, DamageNeverGivesAPartialDocument) {
  const std::string payload = Words(3 * kCodChunkSize + 1000);  // four chunks
  const std::string path = WriteNew("x.cod", payload);
  const std::string good = ReadBytes(path);
  const size_t chunk = kCodChunkSize + kCodChunkOverhead;
  const size_t body = kCodHeaderSize;
  enum TExpect { kWrongPassword, kDamaged };
  struct {
    const char* what;
    std::function<void(std::string&)> change;
    TExpect expect;
  } cases[] = {
      {"version", [](std::string& f) { f[kCodVersionAt] = 2; }, kDamaged},
      {"derivation id", [](std::string& f) { f[kCodKdfAt] = 2; }, kDamaged},
      {"operations limit in bounds", [](std::string& f) { f[kCodOpsAt] = 2; }, kWrongPassword},
      {"memory limit in bounds", [](std::string& f) { f[kCodMemAt] ^= 16; }, kWrongPassword},
      {"operations limit out of bounds", [](std::string& f) { f[kCodOpsAt] = 0; }, kDamaged},
      {"operations limit too high", [](std::string& f) { f[kCodOpsAt] = 5; }, kDamaged},
      // 4 TiB: refused before any allocation (an attempt would report the lack of memory).
      {"memory limit out of bounds", [](std::string& f) { memset(&f[kCodMemAt], 0xFF, 4); }, kDamaged},
      {"memory limit too low", [](std::string& f) { memset(&f[kCodMemAt], 0, 4); }, kDamaged},
      {"salt", [](std::string& f) { f[kCodSaltAt + 5] ^= 1; }, kWrongPassword},
      {"nonce", [](std::string& f) { f[kCodNonceAt + 23] ^= 0x80; }, kWrongPassword},
      {"sealed key", [](std::string& f) { f[kCodSealedKeyAt] ^= 1; }, kWrongPassword},
      {"sealed key's tag", [](std::string& f) { f[kCodSealedKeyAt + 47] ^= 1; }, kWrongPassword},
      {"stream header", [](std::string& f) { f[kCodStreamHeaderAt + 3] ^= 1; }, kDamaged},
      {"first chunk", [&](std::string& f) { f[body + 10] ^= 1; }, kDamaged},
      {"first chunk's tag", [&](std::string& f) { f[body + chunk - 1] ^= 1; }, kDamaged},
      {"middle chunk", [&](std::string& f) { f[body + chunk + 500] ^= 1; }, kDamaged},
      {"final chunk", [&](std::string& f) { f[f.size() - 30] ^= 1; }, kDamaged},
      {"cut at a chunk boundary", [&](std::string& f) { f.resize(body + 2 * chunk); }, kDamaged},
      {"cut after the header", [&](std::string& f) { f.resize(body + kCodChunkOverhead); }, kDamaged},
      {"cut inside a chunk", [&](std::string& f) { f.resize(body + chunk + 100); }, kDamaged},
      {"cut inside the final chunk", [&](std::string& f) { f.resize(f.size() - 1); }, kDamaged},
      {"data after the final chunk", [](std::string& f) { f += "x"; }, kDamaged},
      {"chunks swapped", [&](std::string& f) {
         std::string first = f.substr(body, chunk);
         f.replace(body, chunk, f.substr(body + chunk, chunk));
         f.replace(body + chunk, chunk, first);
       }, kDamaged},
  };
  for (bool stopsEarly : {false, true}) {
    readerStopsEarly = stopsEarly;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (stopsEarly ? ", reader stops early" : ""));
      std::string bytes = good;
      c.change(bytes);
      const std::string damaged = Put("damaged.cod", bytes);
      messages.clear();
      readerRuns = 0;
      EXPECT_FALSE(Load(damaged));
      ASSERT_EQ(messages.size(), 1u);
      if (c.expect == kWrongPassword) {
        EXPECT_EQ(messages[0], Msg(SIncorrectPasswordWouldYouLike));
        EXPECT_EQ(readerRuns, 0);
      } else {
        EXPECT_EQ(messages[0], Damaged(damaged));
      }
    }
  }
  // The untouched file still loads whole.
  readerStopsEarly = false;
  messages.clear();
  EXPECT_TRUE(Load(path));
  EXPECT_TRUE(readerBytes == payload);
}

TEST_F(EncryptionTest, DetectionWantsTheSignatureAndRoomForHeaderAndFinalChunk) {
  std::string file = ReadBytes(WriteNew("e.cod", ""));
  ASSERT_EQ(file.size(), size_t(kCodMinFileSize));
  EXPECT_TRUE(Load(root + "e.cod"));
  // One byte short: not an encrypted document, read as text.
  file.resize(kCodMinFileSize - 1);
  std::unique_ptr<TDoc> doc = Load(Put("short.cod", file));
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->Format, dfCod);
}

TEST_F(EncryptionTest, APasswordNeedsAFileAndAPasswordToWrite) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TDocWriteContext ctx;
  ctx.Doc = doc.get();
  ctx.Options.Format = dfCod;
  TPooledMemory buffer;
  ctx.OutBuffer = buffer.Get();
  const std::string path = root + "p.cod";
  TAtomicFileStream file(path);
  ctx.File = &file;
  EXPECT_FALSE(WriteCodHeader(ctx));  // no password
  // Nothing goes out in the clear without a header.
  ctx.WriteBytes("text", 4);
  EXPECT_THROW(ctx.FlushOutput(), Exception);
  ctx.OutBuffer = nullptr;
  file.Discard();
}

TEST_F(EncryptionTest, KeptPasswordsAreSealedForThisProcess) {
  TEncryptionManager& m = EncryptionManager();
  EXPECT_TRUE(m.EncryptPassword(TSecretBytes()).empty());
  EXPECT_TRUE(m.DecryptPassword("").Empty());
  const std::string a = Sealed("p\xC3\xA4sswort"), b = Sealed("p\xC3\xA4sswort");
  EXPECT_NE(a, b);  // a new nonce each time
  EXPECT_EQ(a.find("sswort"), std::string::npos);
  EXPECT_TRUE(m.DecryptPassword(a).Equals(Secret("p\xC3\xA4sswort")));
  std::string forged = a;
  forged.back() ^= 1;
  EXPECT_TRUE(m.DecryptPassword(forged).Empty());
  EXPECT_TRUE(m.DecryptPassword("short").Empty());
  // The text of the boxes becomes UTF-8 in guarded memory, surrogate pairs included.
  TSecretBytes s = SecretFromWide(u"a\u00E4\u20AC\U0001F600");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), s.Size()), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(WideFromSecret(s), u"a\u00E4\u20AC\U0001F600");
}

}  // namespace
