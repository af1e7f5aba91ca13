/*
 * Builds small container files from signatures and elements and checks how they are indexed,
 * searched and refused. Opening a TDataPlugin checks the signature and the outer chain of
 * elements, and a chain nested in an element's data is indexed by a second TDPElementList built
 * over that element's data range. Damaged input is made by changing the length field at the start
 * of an element, and refusals are checked through the messages they show. The last test covers how
 * stored file paths are mapped to the data folder.
 */
#include <gtest/gtest.h>

#include "foundation/ElementFiles.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

namespace {
constexpr uint32_t kSig = 0xAFE54C04;
// Gives the path test a home of its own because its expected values go through DataPath; the other
// tests use full paths in a temporary folder.
class ElementFilesHome : public ScratchHome {};
}  // namespace

TEST(ElementFiles, IndexesChainsAndFindsElements) {
  TTempDir t;
  std::string nested = ContainerElement("EVENT", "START") + ContainerElement("WAVE", "wavedata");
  WriteFile(t / "a.qsn", ContainerSignature(kSig) + ContainerElement("SOUND", nested, 7) +
                             ContainerElement("OTHER", "first") + ContainerElement("OTHER", "second") +
                             ContainerElement("", ""));
  TDataPlugin p;
  ASSERT_TRUE(p.Open(t / "a.qsn", kSig));
  // An element with no name and no data still counts: SOUND, two OTHER and the empty one make 4,
  // and Items(3) is the empty one.
  ASSERT_EQ(p.Elements->Count(), 4);
  TDPElement* sound = p.Elements->FindElement("SOUND");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->Kind, 7);
  EXPECT_EQ(sound->DataSize(), static_cast<int64_t>(nested.size()));
  EXPECT_EQ(p.Elements->FindElement("sound"), nullptr);  // names compare byte for byte
  // Of two elements with the same name the first in file order is found, and a missing name reads
  // as empty text instead of failing.
  EXPECT_EQ(p.Elements->ReadElementText("OTHER"), "first");
  EXPECT_EQ(p.Elements->ReadElementText("MISSING"), "");
  EXPECT_EQ(p.Elements->Items(3)->DataSize(), 0);

  // The nested chain has no signature, so indexing starts right at the element's data; DataEnd
  // keeps the list from running on into OTHER.
  TDPElementList inner(sound->DataStart, &p, sound->DataEnd);
  EXPECT_EQ(inner.Count(), 2);
  EXPECT_EQ(inner.ReadElementText("EVENT"), "START");
  EXPECT_EQ(inner.ReadElementText("WAVE"), "wavedata");
}

TEST(ElementFiles, ChecksSignatureAndSizes) {
  TTempDir t;
  std::string good = ContainerElement("A", "1234");
  std::string shortHeader = good;
  PutLE32(shortHeader.data(), 1);  // shorter than its own kind, name length and name
  std::string overrun = good;
  PutLE32(overrun.data(), GetLE32(overrun.data()) + 1);
  std::string huge = good;
  // In 32-bit arithmetic this length would wrap: 4 + 0xFFFFFFFF gives 3, an end position that
  // seems to fit in the file.
  PutLE32(huge.data(), 0xFFFFFFFFu);
  // The outer element is well formed; just its content claims one byte more than the parent holds.
  std::string nestedBad = ContainerElement("SOUND", overrun);
  struct TCase {
    const char* what;
    std::string bytes;
    bool valid;
    // Compared only when valid is true; the 0 in the refused cases is a filler.
    int count;
  } cases[] = {
      {"signature only", ContainerSignature(kSig), true, 0},
      {"last element ends at the end", ContainerSignature(kSig) + good + good, true, 2},
      {"last element one byte past the end", ContainerSignature(kSig) + good + overrun, false, 0},
      {"length near 4 GB", ContainerSignature(kSig) + huge, false, 0},
      {"element shorter than its header", ContainerSignature(kSig) + shortHeader, false, 0},
      {"cut inside a header", ContainerSignature(kSig) + good.substr(0, 5), false, 0},
      {"wrong signature", ContainerSignature(kSig + 1) + good, false, 0},
      {"shorter than a signature", "\x04\x4C", false, 0},
      {"bad nested chain is not looked at by Open", ContainerSignature(kSig) + nestedBad, true, 1},
  };
  for (auto& c : cases) {
    WriteFile(t / "c.qsn", c.bytes);
    TMessageLog log;
    TDataPlugin p;
    EXPECT_EQ(p.Open(t / "c.qsn", kSig), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(p.Elements->Count(), c.count) << c.what;
      EXPECT_EQ(log.Texts.size(), 0u) << c.what;
    } else {
      // Comparing the whole list demands exactly one message for each refused file, so reporting a
      // refusal twice fails as well.
      EXPECT_EQ(log.Texts, std::vector<std::string>{"File \"" + (t / "c.qsn") + "\" is not a valid data plugin."})
          << c.what;
    }
  }
  // The nested chain that overruns its parent is refused when it is indexed.
  WriteFile(t / "n.qsn", ContainerSignature(kSig) + nestedBad);
  TDataPlugin p;
  ASSERT_TRUE(p.Open(t / "n.qsn", kSig));
  TDPElement* e = p.Elements->Items(0);
  EXPECT_THROW(TDPElementList list(e->DataStart, &p, e->DataEnd), Exception);

  TMessageLog log;
  TDataPlugin missing;
  EXPECT_FALSE(missing.Open(t / "none.qsn", kSig));
  EXPECT_EQ(log.Last(), "Cannot open file \"" + (t / "none.qsn") + "\".");
}

// An existing full path is kept. When the file is gone, its bare name is looked for in the data
// folder, as gone/Old.qsn becomes DataPath("Old.qsn"). The test creates no such file there, so a
// returned path does not prove that the file exists.
TEST_F(ElementFilesHome, ResolvesStoredPaths) {
  TTempDir t;
  WriteFile(t / "x/Mine.qsn", "");
  EXPECT_EQ(ResolveDataFilePath(t / "x/Mine.qsn"), t / "x/Mine.qsn");
  EXPECT_EQ(ResolveDataFilePath(t / "gone/Old.qsn"), DataPath("Old.qsn"));
  EXPECT_EQ(ResolveDataFilePath("Standard.qsn"), DataPath("Standard.qsn"));
}
