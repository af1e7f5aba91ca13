// Loads whose memory runs out part-way. This program's own allocation functions refuse every
// block from a given size on while a test asks them to, as a machine short of memory refuses a
// large block: the load then stops with the message that says so, and leaves nothing out
// without a word. (They live in a program of their own so that no other test runs with them.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "foundation/Dialogs.h"
#include "foundation/HexText.h"
#include "platform/ui/UiConsts.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

std::atomic<size_t> gRefuseFrom{0};  // 0: every block is given

bool Refused(size_t size) {
  const size_t from = gRefuseFrom.load(std::memory_order_relaxed);
  return from != 0 && size >= from;
}

// Blocks of at least `from` bytes are refused while it lives.
class TRefuseLargeBlocks {
 public:
  explicit TRefuseLargeBlocks(size_t from) { gRefuseFrom = from; }
  ~TRefuseLargeBlocks() { gRefuseFrom = 0; }
  TRefuseLargeBlocks(const TRefuseLargeBlocks&) = delete;
  TRefuseLargeBlocks& operator=(const TRefuseLargeBlocks&) = delete;
};

}  // namespace

// The allocation functions of this program: malloc and free, which the address checker still
// watches, with the refusal in front. (gcc takes the free in operator delete for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (!Refused(size))
    if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Refused(size) ? nullptr : std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

std::string Hex(const std::string& bytes) {
  std::string out(bytes.size() * 2, '0');
  BytesToHexText(reinterpret_cast<const uint8_t*>(bytes.data()), out.data(), static_cast<int32_t>(bytes.size()));
  return out;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class LoadWithoutMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) -> int {
      messages_.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override { SetMessageDlgHook(nullptr); }
  std::vector<std::string> messages_;
};

// A picture whose pixels cannot get their memory is no damaged picture to drop: the load stops
// with "not enough memory", and with the memory there the same file loads with its picture.
TEST_F(LoadWithoutMemory, APictureWithoutItsMemoryStopsTheLoadWithAMessage) {
  // Some 9 MB of pixels, a few kilobytes in the file.
  const std::string rtf = "{\\rtf1 before{\\pict\\pngblip " + Hex(MakeTestPicture("png", 2000, 1500)) + "}after\\par}";
  std::unique_ptr<TDoc> doc;
  {
    TRefuseLargeBlocks refuse(size_t{4} << 20);
    EXPECT_NO_THROW(doc = LoadRtfMemory(rtf));
  }
  EXPECT_EQ(doc, nullptr) << (doc ? DumpDocument(*doc) : "");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(Lower(messages_[0]).find("not enough memory"), std::string::npos) << messages_[0];

  messages_.clear();
  doc = LoadRtfMemory(rtf);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(DumpDocument(*doc).find("{shape png 2000x1500"), std::string::npos) << DumpDocument(*doc);
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
