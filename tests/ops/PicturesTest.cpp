// Document pictures: their data files and who owns them, memory files of encrypted documents, the
// picture-memory limit and the automatic wrap contour.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

std::set<std::string> TempFolderEntries() {
  std::set<std::string> out;
  const std::string folder = WideToUtf8(GetTempFolder());
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

bool Exists(const WideString& path) { return access(WideToUtf8(path).c_str(), F_OK) == 0; }

// A shape of the document holding a PNG of the size, in the document's shape list.
TShape* AddPngShape(TDoc& doc, int32_t w, int32_t h) {
  auto* shape = new TShape(&doc);
  AttachTestPicture(*shape, "png", w, h);
  doc.AddShape(shape);
  return shape;
}

void DrawOnce(TShape& shape) {
  TBitmap target(50, 50, pf24bit);
  TPictureDrawParams p;
  p.Canvas = &target.Canvas();
  p.Target = TRect{0, 0, 50, 50};
  shape.Picture->Draw(p);
}

// Registers a document as open for the memory policy's walk over the open documents.
struct TOpenDoc {
  explicit TOpenDoc(TDoc* d) : doc(d) { RegisterOpenDoc(d); }
  ~TOpenDoc() { UnregisterOpenDoc(doc); }
  TDoc* doc;
};

}  // namespace

TEST(Pictures, MemoryStaysNearTheLimitAndUnloadedPicturesReloadTheSamePixels) {
  auto doc = BuildPars({R"("a")"});
  TOpenDoc open(doc.get());
  const int64_t base = PictureMemoryUsed();
  std::vector<TShape*> shapes;
  for (int i = 0; i < 5; ++i) shapes.push_back(AddPngShape(*doc, 100, 100));  // 30,000 bytes loaded
  std::vector<TColor> pixels;
  for (TShape* s : shapes) pixels.push_back(s->Picture->GetBitmap()->GetPixel(10, 10));
  const int64_t one = 100 * 100 * 3;
  EXPECT_EQ(PictureMemoryUsed() - base, 5 * one);
  for (TShape* s : shapes) s->Picture->SetUnloaded(true);
  EXPECT_EQ(PictureMemoryUsed(), base);
  // From now on pictures load by being drawn.
  SetPictureMemoryLimitForTest(base + 2 * one + one / 2);
  // The first three are drawn often; the last two once each.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3; ++i) {
      DrawOnce(*shapes[static_cast<size_t>(i)]);
      EXPECT_LE(PictureMemoryUsed(), PictureMemoryLimit() + one);
    }
  for (int i = 3; i < 5; ++i) {
    DrawOnce(*shapes[static_cast<size_t>(i)]);
    EXPECT_LE(PictureMemoryUsed(), PictureMemoryLimit() + one);
  }
  int loaded = 0;
  for (TShape* s : shapes) loaded += s->Picture->Unloaded ? 0 : 1;
  EXPECT_LE(loaded, 3);
  // Drawing an unloaded picture reads it again from its file.
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i]->Picture->Unloaded) continue;
    DrawOnce(*shapes[i]);
    EXPECT_EQ(shapes[i]->Picture->GetBitmap()->GetPixel(10, 10), pixels[i]);
  }
  SetPictureMemoryLimitForTest(0);
  doc.reset();
  EXPECT_EQ(PictureMemoryUsed(), base);
}

TEST(Pictures, OnlyTheProgramsOwnFilesAreDeleted) {
  // The user's file, taken as it stands (flag 8 of inserting a picture raises the dispatcher bit).
  const std::string userPath = WideToUtf8(GetTempFolder()) + "user-picture.png";
  const std::string bytes = MakeTestPicture("png", 8, 8);
  WriteFileAtomic(userPath, bytes.data(), bytes.size());
  WideString own;
  // Other test programs share the temporary folder and may reuse the name once it is free, so
  // the file itself is watched through a descriptor: its link count drops to 0 when deleted.
  int ownFd = -1;
  {
    auto doc = BuildPars({R"("a"{shape}"b")", R"("c"{shape png 4x4}"d")"}, true);
    TShape* user = doc->GetInlineObjectAt(0, 1);
    TShape* mine = doc->GetInlineObjectAt(1, 1);
    own = mine->Picture->FileName;
    ownFd = open(WideToUtf8(own).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ownFd, 0);
    EXPECT_TRUE(mine->Picture->OwnsFile);
    DocOpenFlags() |= kDispatcherKeepPictureFile;
    const WideString path = Utf8ToWide(userPath);
    user->Picture->AssignFile(&path, nullptr, false, 0);
    DocOpenFlags() &= static_cast<uint16_t>(~kDispatcherKeepPictureFile);
    user->Picture->Kind = pkPNG;
    EXPECT_FALSE(user->Picture->OwnsFile);
    EXPECT_EQ(user->Picture->FileName, path);
    // Delete the text holding it, undo, redo, and let the history go: the shape goes.
    const TTextPos s{0, 0}, e{0, 2};
    doc->DoOperation(okReplaceText, 0, Arg(&s), Arg(&e), 0, 0);
    EXPECT_TRUE(user->IsDeleted());
    doc->Undo(true);
    EXPECT_FALSE(user->IsDeleted());
    doc->Redo();
    const int32_t shapes = doc->Graphics->Count;
    doc->ClearUndoHistory();
    EXPECT_EQ(doc->Graphics->Count, shapes - 1);
    EXPECT_TRUE(Exists(own));
  }
  EXPECT_EQ(ReadFileToString(userPath), bytes);
  struct stat st {};
  ASSERT_EQ(fstat(ownFd, &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  close(ownFd);
  unlink(userPath.c_str());
}

TEST(Pictures, RunningCopiesSharingTheTemporaryFolderEachGetTheirOwnFiles) {
  // Copies forked from here count temporary names from the same number, so they race for
  // every name: each picture must still get a file of its own.
  GetTempFolder();
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 6; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) status = 3;  // set off together when the gate closes
      try {
        for (int i = 0; i < 60; ++i) {
          auto doc = BuildPars({R"("a"{shape png 4x4}"b")"}, true);
          if (!doc->GetInlineObjectAt(0, 1)->Picture->OwnsFile) status = 2;
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(Pictures, EncryptedDocumentsKeepTheirPicturesInMemory) {
  auto doc = BuildPars({R"("a")"});
  doc->Format = 4;
  // Other tests may use the temporary folder meanwhile: what counts is that no file there holds
  // this picture (of a size no other test uses).
  const std::string bytes = MakeTestPicture("png", 7, 5);
  auto onDisk = [&] {
    const std::string folder = WideToUtf8(GetTempFolder());
    for (const std::string& name : TempFolderEntries()) {
      if (name == "." || name == "..") continue;
      try {
        if (ReadFileToString(folder + name) == bytes) return true;
      } catch (const std::exception&) {
        // A folder, or a file gone meanwhile.
      }
    }
    return false;
  };
  TShape* shape = AddPngShape(*doc, 7, 5);
  EXPECT_TRUE(shape->Picture->InMemory);
  EXPECT_FALSE(onDisk());
  // Readable by its descriptor and by its path while the document is open; a copy stays in memory.
  EXPECT_EQ(shape->Picture->ReadData(), bytes);
  EXPECT_EQ(ReadFileToString(WideToUtf8(shape->Picture->FileName)), bytes);
  TShape* copy = doc->CopyShape(shape);
  EXPECT_TRUE(copy->Picture->InMemory);
  EXPECT_EQ(copy->Picture->GetBitmap()->GetPixel(0, 0), RGBColor(255, 0, 0));
  EXPECT_FALSE(onDisk());
}

TEST(Pictures, UnreadableDataLeavesThePictureAsItWas) {
  auto doc = BuildPars({R"("a"{shape png 4x4}"b")"});
  TShape* shape = doc->GetInlineObjectAt(0, 1);
  const WideString file = shape->Picture->FileName;
  const WideString missing = u"/nonexistent/zex-picture.png";
  EXPECT_ANY_THROW(shape->Picture->AssignFile(&missing, nullptr, false, 0));
  EXPECT_ANY_THROW(shape->Picture->AssignFile(&missing, nullptr, true, 0));
  EXPECT_EQ(shape->Picture->FileName, file);
  // Damaged bytes raise the silent abort when loaded, and the picture stays unloaded.
  const std::string junk = "\x89PNG\r\n\x1a\n-broken-";
  shape->Picture->AssignBytes(reinterpret_cast<const uint8_t*>(junk.data()), junk.size());
  EXPECT_THROW(shape->Picture->SetUnloaded(false), EAbort);
  EXPECT_TRUE(shape->Picture->Unloaded);
}

TEST(Pictures, WrapContour) {
  TBitmap white(80, 60, pf24bit);
  EXPECT_EQ(TDocGraphic::ComputeWrapContour(white), DefaultWrapPolygon());
  // A black disc of radius 40 centred in a 100 x 100 picture.
  TBitmap disc(100, 100, pf24bit);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if ((x - 49.5) * (x - 49.5) + (y - 49.5) * (y - 49.5) <= 40.0 * 40.0) disc.SetPixel(x, y, clBlack);
  std::vector<TPoint> contour = TDocGraphic::ComputeWrapContour(disc);
  ASSERT_GE(contour.size(), 8u);
  for (const TPoint& p : contour) {
    ASSERT_GE(p.x, 0);
    ASSERT_LE(p.x, kWrapPolygonSpan);
    const double x = p.x * 100.0 / kWrapPolygonSpan - 50, y = p.y * 100.0 / kWrapPolygonSpan - 50;
    EXPECT_NEAR(std::hypot(x, y), 40.0, 2.0) << p.x << "," << p.y;
  }
}

TEST(Pictures, MetafilePicturesAndMetafileCopies) {
  auto doc = BuildPars({R"("a"{shape emf 40x20}{shape png 30x10}"b")"});
  TShape* emf = doc->GetInlineObjectAt(0, 1);
  TShape* png = doc->GetInlineObjectAt(0, 2);
  ASSERT_EQ(emf->Picture->Kind, pkMetafile);
  EXPECT_EQ(emf->Picture->NaturalPixelSize(), (TPoint{40, 20}));
  std::unique_ptr<TBitmap> shown = emf->Picture->RenderBitmap();
  EXPECT_EQ(shown->GetPixel(5, 5), RGBColor(255, 0, 0));
  EXPECT_EQ(shown->GetPixel(25, 5), clWhite);
  EXPECT_EQ(emf->Picture->GetColorCount(), 3);
  // A metafile's copy is its own bytes; an image's is the image wrapped at its pixel size.
  const std::string own = emf->Picture->ReadData();
  EXPECT_EQ(emf->Picture->CreateMetafileCopy(), std::vector<uint8_t>(own.begin(), own.end()));
  std::vector<uint8_t> wrapped = png->Picture->CreateMetafileCopy();
  TMetafileInfo info = ParseMetafileHeader(wrapped.data(), wrapped.size());
  EXPECT_EQ(info.Kind, mkEnhanced);
  EXPECT_EQ((TPoint{info.Width, info.Height}), (TPoint{30, 10}));
  std::unique_ptr<TBitmap> back = TMetafile::FromBytes(wrapped.data(), wrapped.size())->Render();
  EXPECT_EQ(back->GetPixel(2, 2), RGBColor(255, 0, 0));
  EXPECT_EQ(back->GetPixel(28, 8), RGBColor(0, 0, 255));
  png->Picture->EnsureMetafileData();
  EXPECT_EQ(png->Picture->MetafileBytes, wrapped);
  // Windows metafiles: an image and an enhanced metafile are wrapped at their pixel size; a
  // Windows metafile keeps its records and loses its placeable header.
  for (TShape* shape : {png, emf}) {
    std::vector<uint8_t> wmf = shape->Picture->CreateWindowsMetafileCopy();
    EXPECT_EQ(ParseMetafileHeader(wmf.data(), wmf.size()).Kind, mkWindows);
    std::unique_ptr<TBitmap> shownWmf = TMetafile::FromBytes(wmf.data(), wmf.size())->Render(30, 10);
    EXPECT_EQ(shownWmf->GetPixel(2, 2), RGBColor(255, 0, 0));
  }
  std::vector<uint8_t> placeable = WriteBitmapWindowsMetafile(*png->Picture->RenderBitmap(), true);
  png->Picture->AssignBytes(placeable.data(), placeable.size());
  png->Picture->Kind = DetectPictureKind(placeable.data(), placeable.size());
  ASSERT_EQ(png->Picture->Kind, pkMetafile);
  EXPECT_EQ(png->Picture->CreateWindowsMetafileCopy(), std::vector<uint8_t>(placeable.begin() + 22, placeable.end()));
  // A damaged metafile: no natural size of its own (1440 a side) and a silent abort when loaded.
  std::string damaged = own.substr(0, own.size() / 2);
  emf->Picture->AssignBytes(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
  EXPECT_EQ(emf->Picture->NaturalPixelSize(), (TPoint{1440, 1440}));
  EXPECT_THROW(emf->Picture->SetUnloaded(false), EAbort);
  TShapeProps props = emf->Props;
  props.Rect = TRect{0, 0, 2160, 2160};
  props.SetFloating(*emf, false);
  EXPECT_EQ(props.NaturalWidth, 1440 * 15);
  EXPECT_EQ(props.ScaleX, 10);
}

TEST(Pictures, DrawingRulesPicturesPlaceholdersAndSelectionMarks) {
  auto doc = BuildPars({R"("a"{shape rule}{shape png 40x40}"b")"});
  TShape* rule = doc->GetInlineObjectAt(0, 1);
  TShape* picture = doc->GetInlineObjectAt(0, 2);
  TBitmap target(60, 60, pf24bit);
  TPictureDrawParams p;
  p.Canvas = &target.Canvas();
  p.Target = TRect{10, 10, 50, 50};
  rule->Props.SetProp(spFillColor, static_cast<int32_t>(RGBColor(0, 0, 255)));
  rule->Draw(p);
  EXPECT_EQ(target.GetPixel(30, 30), RGBColor(0, 0, 255));
  for (uint8_t flags : {0, 2}) {
    target.Canvas().FillRectColor(TRect{0, 0, 60, 60}, clWhite);
    p.Flags = flags;
    picture->Draw(p);
    EXPECT_EQ(target.GetPixel(15, 15), RGBColor(255, 0, 0)) << int(flags);
    EXPECT_EQ(target.GetPixel(45, 45), RGBColor(0, 0, 255)) << int(flags);
  }
  EXPECT_EQ(picture->Picture->UseCount, 2);
  ASSERT_NE(picture->Picture->DisplayBitmap, nullptr);
  EXPECT_EQ(picture->Picture->DisplayBitmap->Width(), 40);
  // Placeholders: a grey frame instead of the picture, which is not counted as drawn.
  target.Canvas().FillRectColor(TRect{0, 0, 60, 60}, clWhite);
  p.Placeholders = true;
  picture->Draw(p);
  EXPECT_EQ(target.GetPixel(10, 30), RGBColor(128, 128, 128));
  EXPECT_EQ(target.GetPixel(15, 15), clWhite);
  EXPECT_EQ(picture->Picture->UseCount, 2);
  // Selected: a black frame and handles at the corners and edge midpoints.
  target.Canvas().FillRectColor(TRect{0, 0, 60, 60}, clWhite);
  p.Placeholders = false;
  p.State = 1;
  picture->Draw(p);
  EXPECT_EQ(target.GetPixel(7, 7), clBlack);
  EXPECT_EQ(target.GetPixel(30, 8), clBlack);
  EXPECT_EQ(target.GetPixel(30, 30), clWhite);
}
