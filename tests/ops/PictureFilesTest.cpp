// Pictures from files: every loader over files made at test time, the kind told by the bytes
// before the name, damaged, truncated and huge files (nil and the message), and the flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/TableOpsSupport.h"

namespace {

// The files are made once per run in a folder of their own, removed at the end.
struct TPictureFolder {
  std::string Path;
  TPictureFolder() {
    char pattern[] = "/tmp/zex-picture-files-XXXXXX";
    const char* d = mkdtemp(pattern);
    if (!d) return;
    Path = d;
    std::string cmd = "/usr/bin/python3 '" ZEX_SOURCE_DIR "/tests/ops/picture_files.py' '" + Path + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::filesystem::remove_all(Path);
      Path.clear();
    }
  }
  ~TPictureFolder() {
    if (!Path.empty()) std::filesystem::remove_all(Path);
  }
};

const std::string& PictureDir() {
  static const TPictureFolder folder;
  return folder.Path;
}

WideString PicturePath(const std::string& name) {
  if (name.rfind("data:", 0) == 0) return Utf8ToWide(std::string(ZEX_TEST_DATA "/") + name.substr(5));
  return Utf8ToWide(PictureDir() + "/" + name);
}

std::string ErrorText(const WideString& path) { return FormatMsg(SErrorOpeningPicture, {WideToUtf8(path)}); }

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PictureDir().empty()) GTEST_SKIP() << "python3-pil is missing (scripts/install-deps.sh installs it)";
  }
};

}  // namespace

TEST_F(PictureFiles, EveryLoaderAndTheKindTheBytesTell) {
  struct Case {
    const char* file;
    uint8_t kind;
    uint8_t graphic;
    int32_t width, height;  // pixels; 0: the metafile's own size
  } cases[] = {
      {"bits1.bmp", 7, pkPNG, 7, 5},
      {"bits4.bmp", 7, pkPNG, 7, 5},
      {"bits8.bmp", 0, pkPNG, 7, 5},
      {"bits24.bmp", 7, pkPNG, 7, 5},
      {"bits32.bmp", 8, pkPNG, 7, 5},
      {"rle8.bmp", 7, pkPNG, 7, 5},
      {"pic.gif", 7, pkPNG, 7, 5},
      {"pic.png", 7, pkPNG, 7, 5},
      {"pic.jpg", 7, pkJPEG, 7, 5},
      {"pic.svg", 7, pkSVG, 40, 30},
      {"png_named.jpg", 7, pkPNG, 7, 5},  // the signature wins over the name
      {"pic.png", 3, pkPNG, 7, 5},        // the asked loader fails, the next one reads it
      {"data:gfx/seeds/metafile/written_rgb.emf", 7, pkMetafile, 0, 0},
      {"data:gfx/seeds/metafile/lo_shapes_plain.wmf", 2, pkMetafile, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = BuildPars({R"("x")"});
    TMessageCapture messages;
    const WideString path = PicturePath(c.file);
    TShape* shape = doc->ShapeFromPictureFile(path, c.kind, 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(messages.Texts.empty());
    ASSERT_NE(shape->Picture, nullptr);
    EXPECT_EQ(shape->Picture->Kind, c.graphic);
    int32_t w = c.width, h = c.height;
    if (!w) {
      std::string bytes = ReadFileToString(WideToUtf8(path));
      TPoint size = MetafileNaturalSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      w = size.x;
      h = size.y;
    }
    EXPECT_EQ(shape->Props.NaturalWidth, w * 15);
    EXPECT_EQ(shape->Props.NaturalHeight, h * 15);
    EXPECT_EQ(shape->Props.GetProp(spLockAspectRatio), 1);
    EXPECT_EQ(shape->Picture->Unloaded, 0);
    EXPECT_GE(doc->Graphics->IndexOf(shape), 0);
    // The picture draws from its own data.
    EXPECT_EQ(shape->Picture->NaturalPixelSize().x, w);
  }
}

TEST_F(PictureFiles, UnreadableFilesGiveNoShapeAndTheMessage) {
  struct Case {
    const char* file;
    uint8_t kind;
    uint8_t flags;
  } cases[] = {
      {"short.gif", 7, 0},  {"truncated.png", 7, 0}, {"damaged.jpg", 7, 0}, {"damaged.jpg", 3, 0},
      {"damaged.bmp", 0, 0}, {"huge.png", 7, 0},      {"huge.png", 7, 2},    {"zero.png", 7, 2},
      {"huge.bmp", 7, 0},   {"text.txt", 7, 0},      {"text.txt", 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags));
    auto doc = BuildPars({R"("x")"});
    const int32_t shapes = doc->Graphics->Count;
    TMessageCapture messages;
    const WideString path = PicturePath(c.file);
    EXPECT_EQ(doc->ShapeFromPictureFile(path, c.kind, c.flags), nullptr);
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], ErrorText(path));
    EXPECT_EQ(doc->Graphics->Count, shapes);
    // Flag 1: no message.
    messages.Texts.clear();
    EXPECT_EQ(doc->ShapeFromPictureFile(path, c.kind, c.flags | 1), nullptr);
    EXPECT_TRUE(messages.Texts.empty());
  }
  // A file that does not exist: nil without a message.
  auto doc = BuildPars({R"("x")"});
  TMessageCapture messages;
  EXPECT_EQ(doc->ShapeFromPictureFile(PicturePath("missing.png"), 7, 0), nullptr);
  EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(PictureFiles, FlagsKeepThePngAsItIsTheUsersFileAndTheFreeAspectRatio) {
  auto doc = BuildPars({R"("x")"});
  const WideString png = PicturePath("pic.png");
  // Flag 2: the size from the header, nothing decoded.
  TShape* kept = doc->ShapeFromPictureFile(png, 7, 2);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Picture->Kind, pkPNG);
  EXPECT_EQ(kept->Props.NaturalWidth, 7 * 15);
  EXPECT_EQ(kept->Picture->Unloaded, 1);
  // Flag 4: the aspect ratio is free.
  TShape* free = doc->ShapeFromPictureFile(png, 7, 4);
  ASSERT_NE(free, nullptr);
  EXPECT_NE(free->Props.GetProp(spLockAspectRatio), 1);
  // Flag 8: the user's file is the picture's data; without it a private copy.
  TShape* own = doc->ShapeFromPictureFile(png, 7, 8);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Picture->FileName, png);
  EXPECT_FALSE(own->Picture->OwnsFile);
  EXPECT_EQ(DocOpenFlags() & kDispatcherKeepPictureFile, 0);
  TShape* copy = doc->ShapeFromPictureFile(png, 7, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Picture->FileName, png);
  EXPECT_TRUE(copy->Picture->OwnsFile);
  // A converted bitmap has data of its own even with flag 8.
  TShape* bmp = doc->ShapeFromPictureFile(PicturePath("bits24.bmp"), 7, 8);
  ASSERT_NE(bmp, nullptr);
  EXPECT_TRUE(bmp->Picture->OwnsFile);
}

TEST_F(PictureFiles, APictureFileIsPastedAsAnInlinePictureAtTheCaret) {
  auto doc = BuildPars({R"("ab")"}, true);
  PlaceCaret(*doc, 0, 1);
  const std::string before = ModelState(*doc);
  doc->InsertPictureFile(PicturePath("pic.png"), 0);
  ASSERT_EQ(doc->ParLength(0), 4);
  TShape* shape = doc->GetInlineObjectAt(0, 1);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Props.NaturalWidth, 7 * 15);
  doc->Undo(false);
  EXPECT_EQ(ModelState(*doc), before);
  // A picture file no loader reads leaves the text as it was (other files are read as documents).
  TMessageCapture messages;
  const std::string fake = PictureDir() + "/text-named.png";
  std::ofstream(fake, std::ios::binary) << "This is not a picture at all, only some words.";
  doc->InsertPictureFile(Utf8ToWide(fake), 0);
  EXPECT_EQ(ModelState(*doc), before);
  EXPECT_EQ(messages.Texts.size(), 1u);
  // The room a picture has there: the page's text area.
  int32_t width = 0, height = 0;
  doc->GetCaretTextArea(width, height);
  const TPageParams& page = doc->Sections->Get<TSection>(0)->Page;
  EXPECT_EQ(height, page.Height - page.MarginTop - page.MarginBottom);
  EXPECT_EQ(width, page.Width - page.MarginLeft - page.MarginRight);
}

TEST(PictureKindOfFile, ExtensionsCaseBlind) {
  struct Case {
    const char16_t* name;
    int kind;
  } cases[] = {{u"a.bmp", 0}, {u"a.EMF", 1},  {u"a.wmf", 2},  {u"a.jpg", 3},     {u"b.JPEG", 3},
               {u"c.gif", 4}, {u"d.Png", 5},  {u"e.svg", 6},  {u"f.tiff", -1},   {u"noext", -1},
               {u"dir.png/file", -1}};
  for (const Case& c : cases) EXPECT_EQ(PictureKindOfFile(c.name), c.kind) << WideToUtf8(c.name);
}
