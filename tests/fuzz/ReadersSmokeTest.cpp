// A short pass of every reader of outside data over its seeds and mutations of them, through the
// entries the fuzz targets under fuzz/ run for as long as one likes: damaged input must end in
// the program's exceptions or refusals, never in a crash (the sanitizers watch), and each entry's
// checks must hold (a broken check ends the test program with its text).
#include <gtest/gtest.h>

#include "fuzz/Harness.h"
#include "fuzz/Seeds.h"
#include "fuzz/Smoke.h"

TEST(ReadersFuzzSmoke, EveryReaderOverItsSeedsAndMutations) {
  struct {
    const char* kind;
    void (*entry)(const uint8_t*, size_t);
    int mutations;
  } readers[] = {
      {"zip", FuzzZip, 200},     {"settings", FuzzSettings, 60},      {"formtext", FuzzFormText, 200},
      {"menus", FuzzMenus, 300}, {"elements", FuzzElementFiles, 300}, {"format", FuzzFormat, 100},
      {"bmp", FuzzBmp, 200},     {"cod", FuzzCod, 150},       {"sfnt", FuzzSfnt, 300},
      {"html", FuzzHtml, 150},   {"css", FuzzCss, 150},           {"zlx", FuzzLexicon, 300},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.kind);
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& s : FuzzSeeds(r.kind)) seeds.emplace_back(s.begin(), s.end());
    ASSERT_FALSE(seeds.empty());
    FuzzSmokePass(seeds, r.entry, r.mutations);
  }
}

// Every seed is what its reader takes without complaint: a seed that the reader refuses would
// leave the fuzzer nothing valid to start from.
TEST(ReadersFuzzSmoke, SeedsAreValidInputs) {
  for (const std::string& s : FuzzSeeds("zip")) {
    TFuzzFile::Get().Put(s);
    TUnpackedZip zip(TFuzzFile::Get().Fd(), WideString());
    EXPECT_GT(zip.Count(), 0);
  }
  for (const std::string& s : FuzzSeeds("elements")) {
    TFuzzFile::Get().Put(s);
    TDataPlugin plugin;
    EXPECT_TRUE(plugin.Open(TFuzzFile::Get().Path(), kSoundSchemeSignature));
  }
  // Encrypted documents open with the fixed password and give their text.
  SetPasswordDialogHook([](bool, TSecretBytes&) { return false; });
  for (const std::string& s : FuzzSeeds("cod")) {
    TFuzzFile::Get().Put(s);
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->Quiet = 1;
    SetDocPassword(*doc, FuzzCodSealedPassword());
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(TFuzzFile::Get().Path());
    EXPECT_TRUE(doc->Load(options));
    EXPECT_EQ(doc->Format, dfCod);
  }
  SetPasswordDialogHook(nullptr);
  for (const std::string& s : FuzzSeeds("zlx")) EXPECT_NO_THROW(ReadPackedLexicon(s, u"seed.zlx"));
  for (const std::string& s : FuzzSeeds("bmp")) {
    TBitmap bmp;
    EXPECT_NO_THROW(bmp.LoadFromBmpBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
}
