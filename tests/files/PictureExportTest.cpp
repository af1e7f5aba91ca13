// Picture export and the clip library: the conversion table of SavePictureToFile (pixels judged by
// Pillow, metafiles by LibreOffice and poppler), the names of exported pictures, and saving
// pictures and text to the clip library with its refusals and remembered folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/ClipLibrary.h"
#include "files/PictureExport.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/ServicesStandIn.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "shell/StatusTexts.h"
#include "tests/files/ReadBytes.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestFolders.h"

namespace {

bool Exists(const std::string& path) { return SysPathExists(path); }

// The system's Python, where python3-pil installs Pillow.
const char* const kPython = "/usr/bin/python3";
bool HavePillow() { return RunTool({kPython, "-c", "import PIL"}, 60); }

#define REQUIRE_PILLOW()                                            \
  do {                                                              \
    if (!HavePillow()) {                                            \
      if (RunningUnderCI()) FAIL() << "python3-pil is missing";     \
      GTEST_SKIP() << "python3-pil is missing";                     \
    }                                                               \
  } while (0)

class PictureExportTest : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::string> messages;
  std::vector<TFileDialogRequest> dialogs;
  // Answers of the file dialog, in order: a name (relative to the proposed folder, or absolute)
  // and a type index; an empty name cancels.
  std::vector<std::pair<std::string, int>> answers;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-picexport-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrOk);
    });
    SetFileDialogHook([this](TFileDialogRequest& r) {
      dialogs.push_back(r);
      if (answers.empty()) return false;
      auto [name, type] = answers.front();
      answers.erase(answers.begin());
      if (name.empty()) return false;
      r.Path = name;
      if (type >= 0) r.FilterIndex = type;
      return true;
    });
    PictureExportState() = TPictureExportState();
    PictureExportState().Folder = Utf8ToWide(root);
    GeneralOptions.SavePicTmplt = Msg(SImg);
    GeneralOptions.OSDlgData[3] = 3;
    SetClipLibraryFolderForTest(Utf8ToWide(root + "Clips"));
    ClipLibraryOptions = TClipLibraryOptions();
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    SetClipLibraryFolderForTest(WideString());
    ClipLibraryOptions = TClipLibraryOptions();
    PictureExportState() = TPictureExportState();
    GeneralOptions.SavePicTmplt = Msg(SImg);
    SysRemoveTree(root);
  }

  // Pillow's view of an image file: "W H MAXDIFF MEANDIFF" against the raw RGB pixels of ref.
  std::string CompareWithPillow(const std::string& image, TBitmap& ref) {
    std::string raw;
    for (int32_t y = 0; y < ref.Height(); ++y)
      for (int32_t x = 0; x < ref.Width(); ++x) {
        TColor c = ref.GetPixel(x, y);
        raw += static_cast<char>(GetRValue(c));
        raw += static_cast<char>(GetGValue(c));
        raw += static_cast<char>(GetBValue(c));
      }
    const std::string rawPath = image + ".raw";
    WriteFileAtomic(rawPath, raw.data(), raw.size());
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "ref = open(sys.argv[2], 'rb').read()\n"
        "data = im.tobytes()\n"
        "d = [abs(a - b) for a, b in zip(data, ref)] if len(data) == len(ref) else [255]\n"
        "print(im.size[0], im.size[1], max(d), sum(d) / len(d))\n";
    std::string out;
    if (!RunTool({kPython, "-c", script, image, rawPath}, 60, &out)) return "failed: " + out;
    return out;
  }
};

struct TSaveCase {
  const char* kind;  // the picture
  int32_t format;    // asked for
  enum { Copy, Pixels, Nothing } expect;
  int maxDiff;       // Pixels: the largest channel difference allowed
};

TEST_F(PictureExportTest, SavePictureToFileCopiesSameKindsAndConvertsTheRest) {
  const TSaveCase cases[] = {
      {"jpeg", pffJpeg, TSaveCase::Copy, 0},    {"png", pffPng, TSaveCase::Copy, 0},
      {"svg", pffSvg, TSaveCase::Copy, 0},      {"png", pffSvg, TSaveCase::Nothing, 0},
      {"emf", pffEmf, TSaveCase::Copy, 0},      {"png", pffBmp, TSaveCase::Pixels, 0},
      {"png", pffGif, TSaveCase::Pixels, 0},    {"jpeg", pffPng, TSaveCase::Pixels, 0},
      {"emf", pffPng, TSaveCase::Pixels, 0},    {"svg", pffPng, TSaveCase::Pixels, 0},
      {"png", pffJpeg, TSaveCase::Pixels, 40},  {"emf", pffBmp, TSaveCase::Pixels, 0},
  };
  REQUIRE_PILLOW();
  int n = 0;
  for (const TSaveCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " as " + PictureFileExtension(c.format));
    auto doc = BuildPars({std::string("\"a\"{shape ") + c.kind + " 40x20}\"b\""});
    TShape* shape = doc->GetInlineObjectAt(0, 1);
    ASSERT_TRUE(shape && shape->Picture);
    const std::string path = root + "out" + std::to_string(n++) + PictureFileExtension(c.format);
    const bool written = SavePictureToFile(*shape, Utf8ToWide(path), c.format);
    if (c.expect == TSaveCase::Nothing) {
      EXPECT_FALSE(written);
      EXPECT_FALSE(Exists(path));
      continue;
    }
    ASSERT_TRUE(written);
    if (c.expect == TSaveCase::Copy) {
      EXPECT_EQ(ReadBytes(path), shape->Picture->ReadData());
      continue;
    }
    std::unique_ptr<TBitmap> ref = shape->Picture->RenderBitmap();
    const std::string judged = CompareWithPillow(path, *ref);
    SCOPED_TRACE(judged);
    std::istringstream out(judged);
    int w = 0, h = 0, maxDiff = 999;
    double mean = 999;
    out >> w >> h >> maxDiff >> mean;
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    if (c.format == pffJpeg) {
      EXPECT_LT(mean, 6.0);  // within the tolerance of lossy compression
    } else {
      EXPECT_LE(maxDiff, c.maxDiff);
    }
  }
  // Every file is new and complete: no leftovers of the safe writes beside them.
  const std::string listing = SortedFolderEntries(root);
  EXPECT_NE(listing.find(".png"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

TEST_F(PictureExportTest, JpegSidesAreCappedAndMetafilesCarryTheirSize) {
  REQUIRE_PILLOW();
  auto doc = BuildPars({R"("a"{shape png 4200x30}"b"{shape png 40x20}"c")"});
  TShape* wide = doc->GetInlineObjectAt(0, 1);
  TShape* small = doc->GetInlineObjectAt(0, 3);
  const std::string jpg = root + "wide.jpg";
  ASSERT_TRUE(SavePictureToFile(*wide, Utf8ToWide(jpg), pffJpeg));
  std::string out;
  ASSERT_TRUE(RunTool({kPython, "-c", "import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).size)", jpg}, 60,
                      &out));
  int w = 0, h = 0;
  std::istringstream(out) >> w >> h;
  EXPECT_EQ(w, 4000);
  EXPECT_GE(h, 28);
  EXPECT_LE(h, 30);

  for (int32_t format : {pffEmf, pffWmf}) {
    const std::string path = root + "small" + PictureFileExtension(format);
    ASSERT_TRUE(SavePictureToFile(*small, Utf8ToWide(path), format));
    const std::string bytes = ReadBytes(path);
    TMetafileInfo info = ParseMetafileHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(info.Kind, format == pffEmf ? mkEnhanced : mkWindowsPlaceable);
    EXPECT_EQ(info.Width, 40);
    EXPECT_EQ(info.Height, 20);
  }
}

// Our metafiles, embedded in RTF as a reader of that format expects them, are shown by
// LibreOffice as one picture of the size they carry.
TEST_F(PictureExportTest, LibreOfficeShowsOurMetafilesInRtf) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdfimages");
  auto doc = BuildPars({R"("a"{shape png 40x20}"b")"});
  TShape* shape = doc->GetInlineObjectAt(0, 1);
  std::vector<std::string> rtfs;
  for (int32_t format : {pffEmf, pffWmf}) {
    const std::string pic = root + "pic" + PictureFileExtension(format);
    ASSERT_TRUE(SavePictureToFile(*shape, Utf8ToWide(pic), format));
    std::string bytes = ReadBytes(pic);
    // RTF carries a Windows metafile without its placeable header.
    if (format == pffWmf) bytes.erase(0, 22);
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
      hex += digits[static_cast<uint8_t>(bytes[i]) >> 4];
      hex += digits[static_cast<uint8_t>(bytes[i]) & 15];
      if (i % 64 == 63) hex += '\n';
    }
    const std::string kind = format == pffEmf ? "\\emfblip" : "\\wmetafile8";
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Before {\\pict" + kind +
                            "\\picw1058\\pich529\\picwgoal600\\pichgoal300\n" + hex + "} after.\\par}";
    const std::string rtfPath = root + "pic" + std::string(PictureFileExtension(format)).substr(1) + ".rtf";
    WriteFileAtomic(rtfPath, rtf.data(), rtf.size());
    rtfs.push_back(rtfPath);
  }
  ASSERT_TRUE(ConvertWithLibreOffice("picexport", rtfs, "pdf", root));
  for (const std::string& rtf : rtfs) {
    const std::string pdf = rtf.substr(0, rtf.size() - 4) + ".pdf";
    std::string list;
    ASSERT_TRUE(RunTool({"pdfimages", "-list", pdf}, 60, &list)) << pdf;
    // Two header lines, then one line an image: "page num type width height ...".
    std::istringstream lines(list);
    std::string line;
    std::vector<std::pair<int, int>> images;
    int skip = 2;
    while (std::getline(lines, line)) {
      if (skip-- > 0) continue;
      std::istringstream f(line);
      int page = 0, num = 0, w = 0, h = 0;
      std::string type;
      if (f >> page >> num >> type >> w >> h) images.emplace_back(w, h);
    }
    ASSERT_EQ(images.size(), 1u) << rtf << "\n" << list;
    EXPECT_EQ(images[0], std::make_pair(40, 20)) << rtf;
  }
}

TEST_F(PictureExportTest, ExportedNamesFollowTheFirstChosenName) {
  auto doc = BuildPars({R"("a"{shape png 8x8}{shape png 9x9}{shape jpeg 10x10}"b")"});
  WriteFileAtomic(root + "Photo08.jpg", "x", 1);  // taken: skipped
  doc->SelectRange(0, 1, 0, 4, 0);
  answers = {{"Photo07.jpg", pffJpeg}};
  InstallStatusDisplay();
  const int32_t begun = ProgressDisplay().Runs;
  ExportSelectedPictures(*doc);
  EXPECT_EQ(ProgressDisplay().Runs, begun + 1);  // several pictures: one progress
  EXPECT_FALSE(ProgressDisplay().Shown);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filters.size(), 6u);  // no SVG for pictures that are not all SVG
  EXPECT_EQ(dialogs[0].FileName, "Img001.png");
  EXPECT_TRUE(Exists(root + "Photo07.jpg"));
  EXPECT_EQ(ReadBytes(root + "Photo08.jpg"), "x");
  EXPECT_TRUE(Exists(root + "Photo09.jpg"));
  EXPECT_TRUE(Exists(root + "Photo10.jpg"));
  // The third picture was a JPEG: a byte copy.
  EXPECT_EQ(ReadBytes(root + "Photo10.jpg"), doc->GetInlineObjectAt(0, 3)->Picture->ReadData());
  EXPECT_EQ(GeneralOptions.SavePicTmplt, "Photo%s%s");

  // A name without digits: one picture goes back to the default pattern; several restart the
  // counter at 1 with the name as the pattern.
  doc->SelectRange(0, 1, 0, 2, 0);
  answers = {{"Holiday", pffPng}};
  ExportSelectedPictures(*doc);
  EXPECT_TRUE(Exists(root + "Holiday.png"));
  EXPECT_EQ(GeneralOptions.SavePicTmplt, "Img%s%s");
  doc->SelectRange(0, 1, 0, 3, 0);
  answers = {{"Beach 50%.png", pffPng}};
  ExportSelectedPictures(*doc);
  EXPECT_TRUE(Exists(root + "Beach 50%.png"));
  // The typed "%" is a character, not a format; the digit count stays the one learnt last.
  EXPECT_TRUE(Exists(root + "Beach 50%02.png"));
  // Cancel writes nothing.
  answers = {{"", -1}};
  ExportSelectedPictures(*doc);
  EXPECT_EQ(dialogs.size(), 4u);
}

TEST_F(PictureExportTest, SvgIsOfferedOnlyWhenEveryPictureIsSvg) {
  auto doc = BuildPars({R"("a"{shape svg 8x8}{shape png 8x8}"b")"});
  doc->SelectRange(0, 1, 0, 2, 0);
  answers = {{"Only", pffSvg}};
  ExportSelectedPictures(*doc);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filters.size(), 7u);
  EXPECT_TRUE(Exists(root + "Only.svg"));
  // The same type chosen for a picture that is no SVG becomes PNG.
  doc->SelectRange(0, 2, 0, 3, 0);
  PictureExportState().Type = 7;
  answers = {{"Plain", -1}};
  ExportSelectedPictures(*doc);
  EXPECT_EQ(dialogs[1].Filters.size(), 6u);
  EXPECT_EQ(dialogs[1].FileName.substr(dialogs[1].FileName.size() - 4), ".png");
  EXPECT_TRUE(Exists(root + "Plain.png"));
  EXPECT_FALSE(Exists(root + "Plain.svg"));
}

TEST_F(PictureExportTest, ClipLibraryRefusesOutsidePathsAndRemembersSubfolders) {
  auto doc = BuildPars({R"("a"{shape png 8x8}"b")", R"("  -- First sentence here. Second one.")"});
  const std::string clips = root + "Clips/";
  // A picture: a path outside the library is refused and the dialog runs again.
  doc->SelectRange(0, 1, 0, 2, 0);
  PendingUIMarks().ClipLibraryChanged = 0;
  answers = {{root + "outside.png", pffPng}, {clips + "Images/Mine/pic.png", pffPng}};
  ASSERT_TRUE(SysForceDirectories(clips + "Images/Mine"));
  AddSelectionToClipLibrary(*doc);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].Title, "Add To Clip Library");
  EXPECT_EQ(dialogs[0].Folder, clips + "Images/");
  EXPECT_EQ(dialogs[0].FileName, "Clip 1.png");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Clips must be saved to"), std::string::npos);
  EXPECT_FALSE(Exists(root + "outside.png"));
  EXPECT_TRUE(Exists(clips + "Images/Mine/pic.png"));
  EXPECT_TRUE(Exists(clips + "Tables"));
  EXPECT_EQ(ClipLibraryOptions.AddGraphicClip_RecentFolder, u"Images/Mine");
  EXPECT_EQ(ClipLibraryOptions.RecentClip, Utf8ToWide(clips + "Images/Mine/pic.png"));
  EXPECT_EQ(PendingUIMarks().ClipLibraryChanged, 1);
  // The next picture clip starts in the remembered subfolder, with the next free name there.
  answers = {{"", -1}};
  AddSelectionToClipLibrary(*doc);
  EXPECT_EQ(dialogs[2].Folder, clips + "Images/Mine/");
  EXPECT_EQ(dialogs[2].FileName, "Clip 1.png");

  // Text: the first sentence of the selection, from its first word character.
  doc->SelectRange(1, 0, 1, 30, 0);
  ASSERT_TRUE(SysForceDirectories(clips + "Tables/Quick"));
  answers = {{clips + "Tables/Quick/Words.rtf", 0}};
  AddSelectionToClipLibrary(*doc);
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[3].FileName, "First sentence here..rtf");
  const std::string rtf = ReadBytes(clips + "Tables/Quick/Words.rtf");
  EXPECT_NE(rtf.find("First sentence here"), std::string::npos);
  EXPECT_EQ(rtf.find("{shape"), std::string::npos);
  EXPECT_EQ(ClipLibraryOptions.AddTextClip_RecentFolder, u"Tables/Quick");
  EXPECT_TRUE(doc->FileName.empty() || doc->FileName != Utf8ToWide(clips + "Tables/Quick/Words.rtf"));
  // A subfolder that is gone is forgotten.
  SysRemoveTree(clips + "Tables/Quick");
  answers = {{"", -1}};
  AddSelectionToClipLibrary(*doc);
  EXPECT_EQ(dialogs[4].Folder, clips);
}

TEST_F(PictureExportTest, ClipNamesAndSubfolders) {
  const std::string clips = root + "Clips/";
  ASSERT_TRUE(SysForceDirectories(clips + "Images"));
  WriteFileAtomic(clips + "Images/Clip 1.png", "x", 1);
  EXPECT_EQ(FreeClipName(Utf8ToWide(clips + "Images"), u".png"), u"Clip 2.png");
  EXPECT_EQ(FreeClipName(Utf8ToWide(clips + "Images"), u".gif"), u"Clip 1.gif");
  EXPECT_EQ(ClipSubfolder(Utf8ToWide(clips + "Images/a/b/x.png")), u"Images/a/b");
  EXPECT_EQ(ClipSubfolder(Utf8ToWide(clips + "x.png")), u"");
  EXPECT_EQ(ClipSubfolder(Utf8ToWide(root + "Clips2/x.png")), u"");  // not inside: only a common prefix
  EXPECT_FALSE(IsInClipLibrary(Utf8ToWide(clips + "../x.png")));
  EXPECT_TRUE(IsInClipLibrary(Utf8ToWide(clips + "Images/../x.png")));

  auto doc = BuildPars({R"("Well, a/b: long sentence that goes on and on for more than fifty characters. Next.")"});
  doc->SelectRange(0, 0, 0, 80, 0);
  const WideString name = ClipNameFromSelection(*doc);
  EXPECT_EQ(name, u"Well, a b  long sentence that goes on and on for m");
  doc->SelectRange(0, 6, 0, 12, 0);  // ends inside the sentence
  EXPECT_EQ(ClipNameFromSelection(*doc), u"a b  l");
}

}  // namespace
