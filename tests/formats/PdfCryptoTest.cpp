// The cipher routines of encrypted PDF files against published vectors, and AES-CBC against
// openssl over random buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/PdfCrypto.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/OutsideTools.h"

namespace {

// Checks MD5, RC4 and AES-128-CBC by turning hex vectors into bytes, running the routine and
// comparing the result as hex. MD5 is a single call, while RC4 keeps its key between calls:
// RC4SetKey has to come before RC4Crypt, and RC4Free ends the key's use. AES works in place on a
// buffer whose first block is the vector, so the last test gives openssl the same key, vector and
// data and compares the blocks after the vector.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::vector<uint8_t> FromHex(const std::string& s) {
  std::vector<uint8_t> v;
  // Takes two digits at a time, so "0a1" gives the single byte 0a and the odd digit at the end is
  // dropped.
  for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return v;
}

}  // namespace

TEST(PdfCrypto, Md5TestSuite) {
  struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    uint8_t digest[16];
    MD5(reinterpret_cast<const uint8_t*>(c.text.data()), static_cast<uint32_t>(c.text.size()), digest);
    EXPECT_EQ(Hex(digest, 16), c.digest) << c.text;
  }
}

TEST(PdfCrypto, Rc4Vectors) {
  // Key streams of RFC 6229 at several offsets: encrypting zeros shows the stream.
  struct {
    std::string key;
    std::vector<std::pair<size_t, const char*>> stream;
  } cases[] = {
      {"0102030405",
       {{0, "b2396305f03dc027ccc3524a0a1118a8"}, {16, "6982944f18fc82d589c403a47a0d0919"},
        {240, "28cb1132c96ce286421dcaadb8b69eae"}, {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"}}},
      {"0102030405060708090a0b0c0d0e0f10", {{0, "9ac7cc9a609d1ef7b2932899cde41b97"}}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> key = FromHex(c.key);
    RC4SetKey(key.data(), static_cast<int32_t>(key.size()));
    // The highest offset in the table is 256 and 16 bytes are compared there, so 272 bytes are
    // needed. A larger offset in the table needs a longer buffer.
    std::vector<uint8_t> zeros(272, 0);
    RC4Crypt(zeros.data(), zeros.size());
    for (const auto& [offset, hex] : c.stream) EXPECT_EQ(Hex(zeros.data() + offset, 16), hex) << c.key << " " << offset;
  }
  // Every call starts the stream afresh: two calls after one key give the bytes back.
  const std::string plain = "Attack at dawn";
  RC4SetKey(reinterpret_cast<const uint8_t*>("Secret"), 6);
  std::vector<uint8_t> buf(plain.begin(), plain.end());
  RC4Crypt(buf.data(), buf.size());
  EXPECT_EQ(Hex(buf.data(), buf.size()), "45a01f645fc35b383552544b9bf5");
  RC4Crypt(buf.data(), buf.size());
  EXPECT_EQ(std::string(buf.begin(), buf.end()), plain);
  RC4Free();
  // RC4Free has dropped the key, and encrypting without one has to throw rather than run on stale
  // state.
  EXPECT_THROW(RC4Crypt(buf.data(), buf.size()), Exception);
  EXPECT_THROW(RC4SetKey(buf.data(), 0), Exception);
  // buf holds only 14 bytes, so the length has to be refused before any key byte is read.
  EXPECT_THROW(RC4SetKey(buf.data(), 257), Exception);
}

TEST(PdfCrypto, AesFips197AndVector) {
  struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    // A zero vector, then one block: plain AES-128 of the block.
    std::vector<uint8_t> buf(16, 0);
    const std::vector<uint8_t> plain = FromHex(c.plain), key = FromHex(c.key);
    buf.insert(buf.end(), plain.begin(), plain.end());
    // The count is in blocks and includes the vector: 2 means the vector and one block of data.
    AESEncryptCBC(buf.data(), 2, key.data());
    EXPECT_EQ(Hex(buf.data(), 16), std::string(32, '0'));
    EXPECT_EQ(Hex(buf.data() + 16, 16), c.cipher);
  }
  // The vector alone stays as it is.
  std::vector<uint8_t> iv(16);
  for (size_t i = 0; i < 16; i++) iv[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = iv;
  // The temporary key vector lives until the end of the full expression, so its pointer stays
  // valid during the call.
  AESEncryptCBC(iv.data(), 1, FromHex(cases[0].key).data());
  EXPECT_EQ(iv, before);
  EXPECT_THROW(AESEncryptCBC(iv.data(), 0, FromHex(cases[0].key).data()), Exception);
}

TEST(PdfCrypto, AesCbcAgreesWithOpenssl) {
  REQUIRE_TOOL("openssl");
  char tmpl[] = "/tmp/zex-aes-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  // The fixed seed gives the same keys, lengths and buffers in each run, so a failing round can be
  // repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE(round);
    const int32_t blocks = 1 + static_cast<int32_t>(random() % 40);
    // One block more than the data, because the vector takes the first 16 bytes.
    std::vector<uint8_t> key(16), buf(size_t(16) * size_t(blocks + 1));
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : buf) b = static_cast<uint8_t>(random());
    {
      // The inner scope closes the stream, so the data is on disk before openssl opens it. The
      // vector is skipped here and goes in through -iv.
      std::ofstream out(folder + "/plain", std::ios::binary);
      out.write(reinterpret_cast<const char*>(buf.data()) + 16, std::streamsize(buf.size() - 16));
    }
    std::string output;
    // The data is whole blocks already. Without -nopad openssl would append a padding block and
    // the two results would differ in length.
    ASSERT_TRUE(RunTool({"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", Hex(key.data(), 16), "-iv",
                         Hex(buf.data(), 16), "-in", folder + "/plain", "-out", folder + "/cipher"},
                        60, &output))
        << output;
    std::ifstream in(folder + "/cipher", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> iv(buf.begin(), buf.begin() + 16);
    // Runs after the plain data was written and the vector copied, since the call overwrites the
    // buffer with the cipher text.
    AESEncryptCBC(buf.data(), blocks + 1, key.data());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 16), iv);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()) + 16, buf.size() - 16), expected);
  }
  RunTool({"rm", "-rf", folder}, 10);
}
