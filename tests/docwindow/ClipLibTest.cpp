// The clip library store on scratch folder trees: rescans, stamps, look-ups and the caches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <fstream>
#include <string>

#include "docwindow/ClipLib.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/support/DocBuilder.h"
#include "tests/docwindow/ClipLibScratch.h"

namespace {

// Runs the clip library against real folder trees inside the scratch folder that the base fixture
// makes and removes. A typical test writes files, calls Rescan to bring the in-memory tree into
// step with the disk, then checks that tree or the preview cache that depends on it. Library,
// cache and options are shared by the whole process, and the base resets them around each test, so
// Folder has a tree to search only after a Rescan. The icon test stands apart, with a cache of its
// own and paths outside the scratch folder.
class ClipLibTest : public ClipLibScratch {
 protected:
  // Sets a file's last change to a local time of day on a given day of January 2026.
  void SetTime(const std::string& rel, int day, int hour, int minute, long nanos) {
    // Zeroing the struct leaves the month at 0, which is January; tm_year counts from 1900, so 126
    // gives 2026.
    struct tm t = {};
    t.tm_year = 126;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // With -1, mktime works out itself whether summer time applies, so the hour stays the local
    // wall-clock hour.
    t.tm_isdst = -1;
    struct timespec ts[2];
    // utimensat takes the access time first and the change time second; both get the same value.
    ts[0].tv_sec = ts[1].tv_sec = mktime(&t);
    ts[0].tv_nsec = ts[1].tv_nsec = nanos;
    ASSERT_EQ(utimensat(AT_FDCWD, (root + rel).c_str(), ts, 0), 0);
  }
  // Gives a pointer into the tree, which owns the folder. The tests hold on to one only across
  // rescans that return 0 or 1, and look folders up afresh after a 2.
  TClipLibFolder* Folder(const std::string& rel) {
    return ClipLibrary().Root->FindByPath(Utf8ToWide(root + rel));
  }
  // Lists one level, files before subfolders, with a space after each name. That is why the
  // expected strings end in a space.
  static std::string Names(const TClipLibFolder& f) {
    std::string s;
    for (int i = 0; i < f.Files.Count(); ++i) s += WideToUtf8(f.Files[i]) + " ";
    for (const auto& sub : f.Folders) s += "[" + WideToUtf8(sub->Name) + "] ";
    return s;
  }
};

// Pins the three results of Rescan: 0 for no change, 1 when only files changed, 2 when folders
// changed. The first scan starts without a tree and counts as 2.
TEST_F(ClipLibTest, RescanTellsWhatChangedAndKeepsFolderObjectsForFileChanges) {
  Write("Tables/Quick.rtf");
  Write("Text/b.txt");
  Write("Text/A.txt");
  Write("Text/.hidden");
  Write(".Secret/x.txt");
  EXPECT_EQ(ClipLibrary().Rescan(), 2);
  // "Images" is made; hidden entries are left out; names come sorted.
  EXPECT_EQ(Names(*ClipLibrary().Root), "[Images] [Tables] [Text] ");
  TClipLibFolder* text = Folder("Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Names(*text), "A.txt b.txt ");
  EXPECT_EQ(ClipLibrary().Rescan(), 0);
  EXPECT_EQ(Folder("Text"), text);

  // A rename leaves two files in the folder, so comparing counts would miss it; the names have to
  // be compared.
  ASSERT_EQ(rename((root + "Text/b.txt").c_str(), (root + "Text/c.txt").c_str()), 0);
  EXPECT_EQ(ClipLibrary().Rescan(), 1);
  EXPECT_EQ(Folder("Text"), text);  // the same object, with the new file list
  EXPECT_EQ(Names(*text), "A.txt c.txt ");

  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a folder added", [&] { SysForceDirectories(root + "Text/Sub"); }},
      {"a folder renamed", [&] { rename((root + "Text/Sub").c_str(), (root + "Text/Other").c_str()); }},
  };
  // The order matters: the second case renames the folder the first one made, and the rescan in
  // between means each case reports its own change alone.
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(ClipLibrary().Rescan(), 2) << c.what;
  }
  EXPECT_EQ(Names(*Folder("Text")), "A.txt c.txt [Other] ");
}

TEST_F(ClipLibTest, StampIsTheTimeOfDaySoAnotherDayKeepsThePreview) {
  Write("Images/pic.png", MakeTestPicture("png", 20, 20));
  SetTime("Images/pic.png", 5, 10, 30, 123000000);
  ClipLibrary().Rescan();
  const WideString pic = Utf8ToWide(root + "Images/pic.png");
  // 10:30 is 37,800 seconds, so with 123 ms the stamp is 37,800,123: milliseconds since local
  // midnight, without the date.
  EXPECT_EQ(ClipChangeStamp(pic), (10 * 3600 + 30 * 60) * 1000 + 123);
  InlinePreviewCache().GetPreview(pic, Folder("Images"));
  ASSERT_TRUE(InlinePreviewCache().Has(pic));

  // Four days later but at the same time of day, the stamp is equal, so the rescan sees no change
  // and the preview survives.
  SetTime("Images/pic.png", 9, 10, 30, 123000000);
  EXPECT_EQ(ClipLibrary().Rescan(), 0);
  EXPECT_TRUE(InlinePreviewCache().Has(pic));

  WideString dropped;
  InlinePreviewCache().OnDropped = [&](const WideString& p) { dropped = p; };
  // One millisecond more makes the stamp 37,800,124, enough for the rescan to report a file change
  // and drop the preview.
  SetTime("Images/pic.png", 9, 10, 30, 124000000);
  EXPECT_EQ(ClipLibrary().Rescan(), 1);
  EXPECT_FALSE(InlinePreviewCache().Has(pic));
  EXPECT_EQ(dropped, pic);
  // The callback writes to a local variable, so it must be gone before the test returns and the
  // cache is cleared again.
  InlinePreviewCache().OnDropped = nullptr;
}

TEST_F(ClipLibTest, FindAndCollectByName) {
  // The names place "sig" at the start in different cases, and once in the middle: "mysig.txt"
  // appears in no expected list, since the match is a prefix that ignores case.
  for (const char* f : {"Text/Signature.rtf", "Images/SIGN.png", "Text/mysig.txt", "Text/other.txt",
                        "Images/Bullets/dot.png", "Signs/x.txt"})
    Write(f);
  ClipLibrary().Rescan();
  TClipLibFolder& r = *ClipLibrary().Root;
  ASSERT_NE(ClipLibrary().BulletsFolder(), nullptr);
  EXPECT_EQ(ClipLibrary().BulletsFolder()->Name, u"Bullets");
  // Look-up by path ignores case too, and works without the closing slash.
  EXPECT_EQ(r.FindByPath(Utf8ToWide(root + "images/bullets")), ClipLibrary().BulletsFolder());
  EXPECT_EQ(r.FindByPath(Utf8ToWide(root + "Nowhere/")), nullptr);
  EXPECT_TRUE(ClipLibrary().BulletsFolder()->IsUnderImages());
  EXPECT_FALSE(r.IsUnderImages());
  EXPECT_FALSE(Folder("Text")->IsUnder(u"Tables"));

  // Mode 3 takes its folder from this clip, so "Text" is searched and the match in "Images" is
  // left out.
  ClipLibraryOptions.RecentClip = Utf8ToWide(root + "Text/other.txt");
  struct Case {
    int mode;
    std::string expected;
  } cases[] = {
      {1, "Images/SIGN.png Text/Signature.rtf "},
      {3, "Text/Signature.rtf "},  // only the current clip's folder
      {2, "Signs/ "},
  };
  for (const Case& c : cases) {
    TStringList list;
    r.CollectByName(u"sig", c.mode, list);
    std::string got;
    // Cutting off root.size() bytes relies on the list holding full paths below the root. Folders
    // found by mode 2 keep their closing slash.
    for (int i = 0; i < list.Count(); ++i) got += WideToUtf8(list[i]).substr(root.size()) + " ";
    EXPECT_EQ(got, c.expected) << "mode " << c.mode;
  }
}

TEST_F(ClipLibTest, LinkLoopsAndDeepTreesEndTheScan) {
  Write("Loop/a.txt");
  // The link leads back to its own parent; following it would give Loop/again/again without end.
  ASSERT_EQ(symlink((root + "Loop").c_str(), (root + "Loop/again").c_str()), 0);
  ASSERT_EQ(symlink((root + "Loop/a.txt").c_str(), (root + "Loop/link.txt").c_str()), 0);
  std::string deep = "Deep";
  for (int i = 0; i < 40; ++i) deep += "/d";
  SysForceDirectories(root + deep);
  EXPECT_EQ(ClipLibrary().Rescan(), 2);
  // A link to a folder is not entered; a link to a file is a clip.
  EXPECT_EQ(Names(*Folder("Loop")), "a.txt link.txt ");
  int depth = 0;
  for (TClipLibFolder* f = Folder("Deep"); f && !f->Folders.empty(); f = f->Folders[0].get()) ++depth;
  // The root and "Deep" take two of the permitted levels, which leaves the maximum less 2 below
  // "Deep". The 40 folders made must be at least that many, or the limit is never reached.
  EXPECT_EQ(depth, kClipFolderMaxDepth - 2);
}

// Whether a pixel is clearly the colour (after the smooth stretch).
bool Near(TBitmap& b, int x, int y, TColor c) {
  const TColor p = b.GetPixel(x, y);
  // The three colour bytes are compared separately; a difference of 40 still passes and 41 fails.
  for (int shift : {0, 8, 16})
    if (std::abs(int((p >> shift) & 0xFF) - int((c >> shift) & 0xFF)) > 40) return false;
  return true;
}

TEST_F(ClipLibTest, PicturePreviewsFitTheSquareWithARoomForSymbols) {
  Write("Images/wide.png", MakeTestPicture("png", 200, 100));
  Write("Symbols/wide.png", MakeTestPicture("png", 200, 100));
  Write("Images/small.png", MakeTestPicture("png", 20, 10));
  ClipLibrary().Rescan();
  const TColor red = 0x0000FF, white = 0xFFFFFF, blue = 0xFF0000;
  // The rectangle is where the picture lies in the 40x40 square. 200x100 shrinks to 40x20 with (40
  // - 20) / 2 = 10 above it; under "Symbols" it gets 30x15, and 12.5 is cut to 12.
  struct Case {
    const char* clip;
    int left, top, width, height;
  } cases[] = {
      {"Images/wide.png", 0, 10, 40, 20},
      {"Symbols/wide.png", 5, 12, 30, 15},
      {"Images/small.png", 10, 15, 20, 10},  // smaller than the room: its own size
  };
  for (const Case& c : cases) {
    const std::string rel = c.clip;
    TBitmap* b = InlinePreviewCache().GetPreview(Utf8ToWide(root + rel), Folder(rel.substr(0, rel.find('/'))));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 40);
    EXPECT_EQ(b->Height(), 40);
    // Probes just inside and just outside two corners. For the first case the rows are 11 and 8 at
    // the top, 28 and 31 at the bottom, which pins both place and size without touching the
    // blended edge.
    EXPECT_TRUE(Near(*b, c.left + 1, c.top + 1, red)) << c.clip;
    EXPECT_TRUE(Near(*b, c.left + 1, c.top - 2, white)) << c.clip;
    EXPECT_TRUE(Near(*b, c.left + c.width - 2, c.top + c.height - 2, blue)) << c.clip;
    EXPECT_TRUE(Near(*b, c.left + c.width - 2, c.top + c.height + 1, white)) << c.clip;
  }
  // A cached preview comes back unchanged.
  const WideString wide = Utf8ToWide(root + "Images/wide.png");
  // The loop has already cached this preview, so even a null folder gives the same bitmap back.
  EXPECT_EQ(InlinePreviewCache().GetPreview(wide, nullptr), InlinePreviewCache().GetPreview(wide, Folder("Images")));
  EXPECT_EQ(WideToUtf8(InlinePreviewCache().GetPictureHint(wide)), "wide\rSize: 100x200 pixels");
  EXPECT_EQ(InlinePreviewCache().GetPictureHint(Utf8ToWide(root + "Images/none.png")), u"");
}

TEST_F(ClipLibTest, TextClipsShowTheirFirstCharacterAndBadClipsStayEmpty) {
  Write("Symbols/star.rtf", R"({\rtf1\ansi{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24\b W\par})");
  Write("Symbols/broken.png", "not a picture");
  Write("Symbols/empty.rtf", R"({\rtf1\ansi\par})");
  ClipLibrary().Rescan();
  // Counts pixels whose low colour byte is dark. The loops read the bitmap directly, so a clip
  // that can't be drawn must still yield a blank one.
  auto inked = [&](const char* rel) {
    TBitmap* b = InlinePreviewCache().GetPreview(Utf8ToWide(root + rel), Folder("Symbols"));
    int dark = 0;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) dark += (b->GetPixel(x, y) & 0xFF) < 128;
    return dark;
  };
  // A lower bound rather than an exact count, because the drawn letter depends on the font at
  // hand.
  EXPECT_GT(inked("Symbols/star.rtf"), 20);
  EXPECT_EQ(inked("Symbols/broken.png"), 0);
  EXPECT_EQ(inked("Symbols/empty.rtf"), 0);
}

TEST_F(ClipLibTest, IconsAreLookedUpOncePerExtensionAndPerIcoFile) {
  // A fresh cache, so that Lookups counts from zero.
  TClipIconCache icons;
  TBitmap* rtf = icons.GetIcon(u"/l/a.rtf");
  EXPECT_EQ(icons.GetIcon(u"/l/B.RTF"), rtf);
  EXPECT_EQ(icons.GetIcon(u"/l/a.rtf"), rtf);
  icons.GetIcon(u"/l/c.png");
  EXPECT_EQ(icons.Lookups, 2);
  icons.GetIcon(u"/l/one.ico");
  icons.GetIcon(u"/l/two.ico");
  icons.GetIcon(u"/l/one.ico");
  // Icon files are cached by path, not by extension: "one" and "two" add a look-up each, and the
  // repeat of "one" adds none.
  EXPECT_EQ(icons.Lookups, 4);
}

}  // namespace
