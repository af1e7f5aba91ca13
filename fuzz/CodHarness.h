// The entry of the encrypted-document load, shared by the fuzz target and the smoke test: the
// bytes are loaded as a file with a fixed password, through format detection, the password step,
// the chunked decryption and the RTF reader. Key derivation runs at the lowest limits (the
// harness writes them into the header, so that a run spends its time on the stream and the
// reader; stored limits are tested on their own). Damage may only end in a failed load; a load
// that succeeds has its paragraphs. Seeds are encrypted with the same password by the program's
// own stream writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/ParList.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

inline constexpr char kFuzzCodPassword[] = "fuzz password";

inline std::string FuzzCodSealedPassword() {
  return EncryptionManager().EncryptPassword(TSecretBytes(kFuzzCodPassword, sizeof kFuzzCodPassword - 1));
}

// An encrypted file of payload, written the way the save routine writes one.
inline std::string FuzzCodFile(const std::string& payload) {
  FuzzScratch();
  EncryptionManager().WriteLimits = MinimumCodLimits();
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  SetDocPassword(*doc, FuzzCodSealedPassword());
  const std::string path = FuzzScratch() + "seed.cod";
  FuzzCheck(WriteEncryptedBytes(*doc, path, reinterpret_cast<const uint8_t*>(payload.data()), payload.size()),
            "a seed is written");
  return ReadFileToString(path);
}

inline std::vector<std::string> CodSeeds() {
  std::string big = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}";
  while (big.size() < 70000) big += "\\pard\\fi360 Several words of a paragraph {\\b in bold} and \\'e9\\u8364?\\par\n";
  big += "}";
  return {FuzzCodFile("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Hello {\\b world}\\par}"), FuzzCodFile(""),
          FuzzCodFile(big)};
}

inline void FuzzCod(const uint8_t* data, size_t size) {
  FuzzScratch();
  // Nobody types a password: a wrong one ends the load.
  SetPasswordDialogHook([](bool, TSecretBytes&) { return false; });
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= kCodMemAt + 4) {
    const TCodLimits low = MinimumCodLimits();
    PutLE32(bytes.data() + kCodOpsAt, low.OpsLimit);
    PutLE32(bytes.data() + kCodMemAt, low.MemLimitKiB);
  }
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(bytes.data(), bytes.size());
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  SetDocPassword(*doc, FuzzCodSealedPassword());
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(file.Path());
  try {
    if (doc->Load(options)) FuzzCheck(doc->Paragraphs->Count >= 1, "a loaded document has a paragraph");
  } catch (const EAbort&) {
  }
}
