// Save as web page on the headless host: the page and its picture folder, the names of the
// pictures, the clipboard mode, the dialog's validation, preview and browser preview, and what a
// cancelled export leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ColorPal.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "files/DocSave.h"
#include "files/NewDocs.h"
#include "files/ReadContext.h"
#include "files/forms/WebPage.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Utils.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"
#include "tests/files/ReadBytes.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace fs = std::filesystem;

namespace {

// Writes two lowercase digits per byte, the form in which RTF carries picture data; byte 0x89
// becomes "89". The loop variable is unsigned so that bytes from 0x80 up do not give a negative
// index.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

// The search moves on by one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Lists one level only, with a subfolder appearing as a plain name. The iterator's order is
// unspecified, so the names are sorted before tests compare them.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A picture bullet shown by two paragraphs of one list level, an inline PNG and an inline JPEG.
const std::string kBullet = MakeTestPicture("png", 12, 12);
// The three pictures differ in size, 12x12, 40x20 and 30x30, so the width and height in an img tag
// tell which one it shows.
const std::string kInlinePng = MakeTestPicture("png", 40, 20);
const std::string kInlineJpeg = MakeTestPicture("jpeg", 30, 30);

// Builds three paragraphs. The first two use list 1, whose level takes picture 0 of the list
// pictures as its bullet; the first also holds the PNG. The third, at index 2, is outside the list
// and holds the JPEG between "Plain " and " end". The first paragraph's text has characters that
// HTML must escape.
std::string PicturesRtf() {
  return "{\\rtf1\\ansi{\\*\\listpicture{\\pict\\pngblip " + Hex(kBullet) +
         "}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23\\levelpicture0{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
         "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
         "\\pard\\ls1 Fish & <chips> {\\pict\\pngblip " +
         Hex(kInlinePng) + "}\\par\\pard\\ls1 Second bullet\\par\\pard Plain {\\pict\\jpegblip " + Hex(kInlineJpeg) +
         "} end\\par}";
}

// Drives SaveDocAsWebPage from end to end. The file dialog hook answers where the page goes, then
// a queued step acts in the form, and after the call the tests read the files on disk. A test
// therefore sets the answer and queues its step before saving; with an empty answer the save ends
// before the form is shown.
class WebPageTest : public OpenLinkTest {
 protected:
  THeadlessDriver driver;
  std::vector<TFileDialogRequest> dialogs;
  // Hides the base class's member of the same name. That one answers message boxes and is reached
  // as OpenLinkTest::answer.
  std::string answer;  // the save dialog's answer; empty: Cancel

  void SetUp() override {
    OpenLinkTest::SetUp();
    // The start-up registers the program's own controls that the dialog's form names.
    RegisterShellControls();
    SetFileDialogHook([this](TFileDialogRequest& r) {
      // Recorded before the answer is filled in, so a test sees what the program proposed, and
      // cancelled dialogs count as well.
      dialogs.push_back(r);
      if (answer.empty()) return false;
      r.Path = answer;
      return true;
    });
  }
  void TearDown() override {
    SetFileDialogHook(nullptr);
    // The mode is global; left on, it would make the saves of the next test skip their dialogs.
    ClipboardCopyMode() = false;
    DeleteBrowserPreviewFolder();
    OpenLinkTest::TearDown();
  }

  std::unique_ptr<TDoc> Load(const std::string& rtf, const std::string& name = "Report.rtf") {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    TDocOpeningOptions options;
    // The source is the caller's string itself, given by pointer and length, and it stays alive
    // through the Load call below.
    InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
    EXPECT_TRUE(doc->Load(options));
    // Set after loading, since a document read from memory has no file. The proposed page name
    // comes from it: Report.rtf gives Report.htm.
    doc->FileName = Utf8ToWide(files + "/" + name);
    return doc;
  }
  template <class T>
  T* Ctl(const char* name) {
    auto* c = dynamic_cast<T*>(driver.FindControl(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Queues a step that accepts or cancels the form untouched. Each save that gets as far as the
  // form needs a step of its own.
  void AnswerForm(const char* button) {
    driver.AddStep([button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); });
  }
};

TEST_F(WebPageTest, PageWithSeparateFolderKeepsWhatItDidNotWrite) {
  // An earlier export's folder with files of the user's beside an old picture.
  const std::string folder = files + "/Report_files/";
  // The folder gets one file that looks like an earlier export's picture, Img000001.png, and
  // several that must survive: a text file, a picture in a subfolder and a name without the six
  // digits.
  fs::create_directories(folder + "sub");
  std::ofstream(folder + "notes.txt") << "keep";
  std::ofstream(folder + "sub/Img000005.png") << "keep";
  std::ofstream(folder + "Img000001.png") << "old";
  std::ofstream(folder + "Img1.gif") << "keep";
  std::ofstream(root + "/outside.png") << "outside";
  // The link has a name the export would come to by itself. Writing to it would overwrite the file
  // outside the folder.
  ASSERT_EQ(symlink((root + "/outside.png").c_str(), (folder + "Img000003.jpg").c_str()), 0);

  std::unique_ptr<TDoc> doc = Load(PicturesRtf());
  answer = files + "/Report.htm";
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    auto* form = dynamic_cast<TSaveAsWebForm*>(modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->HelpId(), 3100);
    EXPECT_TRUE(Ctl<TCheckBox>("SepFldrChkBx")->Checked());
    EXPECT_EQ(Ctl<TEdit>("PictEdit")->Text(), u"(None)");
    EXPECT_FALSE(Ctl<TButton>("ClearPictBtn")->Enabled());
    // No document title: the page's comes from the first words.
    EXPECT_EQ(Ctl<TEdit>("TitleEdt")->Text(), FileNameFromFirstWords(doc.get(), WideString(), true));
    EXPECT_FALSE(Ctl<TEdit>("TitleEdt")->Text().empty());
    // Title and author hold an ampersand, angle brackets and quotes, to be looked for in escaped
    // form in the page.
    Ctl<TEdit>("TitleEdt")->SetText(u"Fish & <chips>");
    Ctl<TEdit>("AuthorEdt")->SetText(u"Ann \"A\" Author");
    d.ClickButton("Save");
  });
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(driver.PendingSteps(), 0u);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].Save);
  EXPECT_EQ(dialogs[0].FileName, files + "/Report.htm");

  // The bullet once, then the pictures in text order; the link's name is passed over.
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"Img000001.png", "Img000002.png", "Img000003.jpg",
                                                      "Img000004.jpg", "Img1.gif", "notes.txt", "sub"}));
  // The old picture's name is used again for the bullet and the PNG takes 2. The JPEG would be 3,
  // but the link holds that name, so it becomes 4.
  EXPECT_EQ(ReadBytes(folder + "Img000001.png"), kBullet);
  EXPECT_EQ(ReadBytes(folder + "Img000002.png"), kInlinePng);
  EXPECT_EQ(ReadBytes(folder + "Img000004.jpg"), kInlineJpeg);
  EXPECT_EQ(ReadBytes(folder + "notes.txt"), "keep");
  EXPECT_EQ(ReadBytes(folder + "sub/Img000005.png"), "keep");
  EXPECT_TRUE(fs::is_symlink(folder + "Img000003.jpg"));
  EXPECT_EQ(ReadBytes(root + "/outside.png"), "outside");

  const std::string page = ReadBytes(files + "/Report.htm");
  // Both list paragraphs refer to the same file: the bullet is written once and shown twice.
  EXPECT_EQ(Count(page, "<img alt=\"\" src=\"Report_files/Img000001.png\" width=\"12\" height=\"12\">"), 2u);
  // The bullet is part of the paragraph's own content, an image followed by a non-breaking space,
  // not an HTML list item.
  EXPECT_NE(page.find("<p><img alt=\"\" src=\"Report_files/Img000001.png\" width=\"12\" height=\"12\">&nbsp;"), std::string::npos)
      << page;
  EXPECT_NE(page.find("&nbsp;Fish &amp; &lt;chips&gt; <img alt=\"\" src=\"Report_files/Img000002.png\" width=\"40\" "
                      "height=\"20\"></p>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<p>Plain <img alt=\"\" src=\"Report_files/Img000004.jpg\" width=\"30\" height=\"30\"> end</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<title>Fish &amp; &lt;chips&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"Author\" content=\"Ann &quot;A&quot; Author\">"), std::string::npos);
  EXPECT_EQ(page.find("background"), std::string::npos);
  // The document stores the author as typed; escaping is done only in the page.
  EXPECT_EQ(doc->SaveAsWeb_Info.Author, u"Ann \"A\" Author");
  // The document keeps its own name.
  EXPECT_EQ(doc->FileName, Utf8ToWide(files + "/Report.rtf"));

  // Without a separate folder the pictures go beside the page, under names still free there.
  SaveAsWebOptions.SepFldr = false;
  // Beside the page a file with a picture's name may be the user's own. Unlike in the separate
  // folder above, it is not replaced, and the bullet moves on to number 2.
  std::ofstream(files + "/Img000001.png") << "mine";
  answer = files + "/Flat.htm";
  AnswerForm("Save");
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(ReadBytes(files + "/Img000001.png"), "mine");
  EXPECT_EQ(ReadBytes(files + "/Img000002.png"), kBullet);
  EXPECT_NE(ReadBytes(files + "/Flat.htm").find("<img alt=\"\" src=\"Img000002.png\""), std::string::npos);
  EXPECT_FALSE(fs::exists(files + "/Flat_files"));

  // A picture folder that is a link: nothing behind it is deleted.
  SaveAsWebOptions.SepFldr = true;
  fs::create_directories(root + "/elsewhere");
  std::ofstream(root + "/elsewhere/Img000001.png") << "theirs";
  // The page's picture folder now leads to a folder elsewhere. The export still writes through the
  // link, but it leaves the Img000001.png it finds there and starts at number 2.
  ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (files + "/Linked_files").c_str()), 0);
  answer = files + "/Linked.htm";
  AnswerForm("Save");
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(ReadBytes(root + "/elsewhere/Img000001.png"), "theirs");
  EXPECT_EQ(ReadBytes(root + "/elsewhere/Img000002.png"), kBullet);
}

TEST_F(WebPageTest, BackgroundColourAndPicture) {
  std::unique_ptr<TDoc> doc = Load("{\\rtf1 Text\\par}");
  const std::string tile = root + "/tile.gif.png";
  std::ofstream(tile, std::ios::binary) << kBullet;
  // Red is in the lowest byte of the colour value, so 0x0000FF is written to the page as red.
  SaveAsWebOptions.BkClr = 0x0000FF;
  SaveAsWebOptions.BkImg = Utf8ToWide(tile);
  answer = files + "/My page.htm";
  AnswerForm("Save");
  SaveDocAsWebPage(doc.get());
  const std::string page = ReadBytes(files + "/My page.htm");
  // The space in the folder name is percent-encoded in the page's reference, while the folder on
  // disk keeps it. The text has no pictures, so the background takes number 1.
  EXPECT_NE(page.find("<body bgcolor=red background=\"My%20page_files/Img000001.png\">"),
            std::string::npos)
      << page;
  EXPECT_EQ(ReadBytes(files + "/My page_files/Img000001.png"), kBullet);
}

TEST_F(WebPageTest, ClipboardModeShowsNothingAndWritesNoBackground) {
  std::unique_ptr<TDoc> doc = Load(PicturesRtf());
  // A background colour and an existing picture are set on purpose, to show that a copy leaves
  // them out even when they could be used.
  SaveAsWebOptions.BkClr = 0x00FF00;
  SaveAsWebOptions.BkImg = Utf8ToWide(root + "/tile.png");
  std::ofstream(root + "/tile.png", std::ios::binary) << kBullet;
  const TDoc::TSaveAsWeb_Info info = doc->SaveAsWeb_Info;
  ClipboardCopyMode() = true;
  // The tick count becomes part of the picture names, so it is fixed here: tick 4242 and picture 1
  // give Img4242000001.
  driver.SetTick(4242);
  SaveDocAsWebPage(doc.get());
  // In this mode there is neither a save dialog nor a form, which is why no step was queued.
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(driver.ModalCount, 0);
  const std::string clip = WideToUtf8(GetTempFolder()) + "~QvlClip/";
  const std::string page = ReadBytes(clip + "clip.htm");
  EXPECT_EQ(page.find("background"), std::string::npos);
  // A copy's pictures are named by their full paths.
  EXPECT_NE(page.find("<img alt=\"\" src=\"file://" + clip + "clip_files/Img4242000001.png\""), std::string::npos) << page;
  EXPECT_EQ(ReadBytes(clip + "clip_files/Img4242000001.png"), kBullet);
  // The numbers run over all kinds of picture: bullet 1, PNG 2, JPEG 3.
  EXPECT_EQ(ReadBytes(clip + "clip_files/Img4242000003.jpg"), kInlineJpeg);
  // The settings keep their background, the document its web-page information.
  EXPECT_EQ(SaveAsWebOptions.BkClr, 0x00FF00u);
  EXPECT_EQ(SaveAsWebOptions.BkImg, Utf8ToWide(root + "/tile.png"));
  EXPECT_EQ(doc->SaveAsWeb_Info, info);
  // A selection: only its paragraphs and pictures.
  doc->SelectRange(2, 0, 2, 7, 0);  // "Plain " and the picture
  // "Plain " takes six positions and the picture one, so the selection ends at 7, before " end".
  // The JPEG is now the only picture and gets number 1, and the pictures of the full copy are gone
  // from the folder.
  SaveDocAsWebPage(doc.get());
  const std::string part = ReadBytes(clip + "clip.htm");
  EXPECT_NE(part.find("<p>Plain <img alt=\"\" src=\"file://" + clip + "clip_files/Img4242000001.jpg\" width=\"30\" height=\"30\"></p>"),
            std::string::npos)
      << part;
  EXPECT_EQ(part.find("Fish"), std::string::npos);
  EXPECT_EQ(Entries(clip + "clip_files"), std::vector<std::string>{"Img4242000001.jpg"});
  // The next copy starts from an empty working folder.
  std::ofstream(clip + "stale.txt") << "x";
  // The selection is still in place; what matters here is that a file left in the working folder
  // does not outlast the next copy.
  SaveDocAsWebPage(doc.get());
  EXPECT_FALSE(fs::exists(clip + "stale.txt"));
  EXPECT_TRUE(fs::exists(clip + "clip.htm"));
}

TEST_F(WebPageTest, MissingBackgroundKeepsTheFormOpen) {
  std::unique_ptr<TDoc> doc = Load("{\\rtf1 Text\\par}");
  const std::string missing = root + "/gone.png";
  SaveAsWebOptions.BkImg = Utf8ToWide(missing);
  answer = files + "/Report.htm";
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    // Clear depends on a name being set, not on the file being there.
    EXPECT_TRUE(Ctl<TButton>("ClearPictBtn")->Enabled());
    EXPECT_EQ(Ctl<TEdit>("PictEdit")->Text(), Utf8ToWide(missing));
    d.ClickButton("Save");
    // After the pump the click has been dealt with: the form is still up, the message names the
    // file, the focus is on the field to correct, and nothing has been written.
    d.Pump();
    EXPECT_TRUE(modal->Visible());
    EXPECT_EQ(messages, std::vector<std::string>{FormatMsg(SCannotOpenFile, {Utf8ToWide(missing)})});
    EXPECT_TRUE(Ctl<TEdit>("PictEdit")->Focused());
    EXPECT_FALSE(fs::exists(files + "/Report.htm"));
    // Browse gives it an existing picture; Clear takes it away again.
    const std::string chosen = root + "/chosen.png";
    std::ofstream(chosen, std::ios::binary) << kBullet;
    // The same hook serves the Browse dialog, so its answer is pointed at the picture for that
    // click.
    answer = chosen;
    d.ClickButton("Browse...");
    d.Pump();
    // Browse starts from the name now in the field, although no such file exists, and asks for a
    // file to open, not to save.
    EXPECT_EQ(dialogs.back().FileName, missing);
    EXPECT_FALSE(dialogs.back().Save);
    // The form writes to the global options at once, before Save is clicked.
    EXPECT_EQ(SaveAsWebOptions.BkImg, Utf8ToWide(chosen));
    d.ClickButton("Clear");
    d.Pump();
    EXPECT_TRUE(SaveAsWebOptions.BkImg.empty());
    EXPECT_EQ(Ctl<TEdit>("PictEdit")->Text(), u"(None)");
    answer = files + "/Report.htm";
    d.ClickButton("Save");
  });
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_TRUE(fs::exists(files + "/Report.htm"));
}

TEST_F(WebPageTest, CancelChangesNothingAndTheDocumentGetsItsFoldsAndNotesBack) {
  std::unique_ptr<TDoc> doc = Load(
      "{\\rtf1\\pard\\outlinelevel0 Heading\\par\\pard Body{\\footnote\\pard Note}\\par\\pard More\\par}");
  // Makes sure that the document really has note text; without it the checks on moved notes would
  // prove nothing.
  ASSERT_GT(doc->StoryCounts[1], 0);
  doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);
  TSection* section = doc->Sections->Get<TSection>(0);
  // Both locations differ from 0, the value the footnotes have during the export, so a location
  // that was not put back would show.
  section->FootnoteOptions.Location = 1;
  section->EndnoteOptions.Location = 3;
  const TSaveAsWebOptions options = SaveAsWebOptions;
  const TDoc::TSaveAsWeb_Info info = doc->SaveAsWeb_Info;
  // The state that must hold after a cancel: the heading folded, the notes in their places, no
  // file or folder made, and the options and web information as they were. It is checked after a
  // cancel in either dialog.
  auto unchanged = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(ParAttr(*doc->Par(0), TParFormat::Collapsed, 0), 1);
    EXPECT_EQ(section->FootnoteOptions.Location, 1);
    EXPECT_EQ(section->EndnoteOptions.Location, 3);
    EXPECT_TRUE(doc->FoldsStale);
    EXPECT_EQ(Entries(files), std::vector<std::string>{});
    EXPECT_EQ(SaveAsWebOptions.SepFldr, options.SepFldr);
    EXPECT_EQ(SaveAsWebOptions.BkClr, options.BkClr);
    EXPECT_EQ(doc->SaveAsWeb_Info, info);
  };
  // Cancel in the save dialog: the headings were expanded and the notes moved for the layout only.
  const int32_t relayouts = doc->RelayoutCount;
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(dialogs.size(), 1u);
  // The document is prepared before the save dialog appears, so even a cancel there costs two
  // layouts, one for the export and one for going back.
  EXPECT_EQ(doc->RelayoutCount, relayouts + 2);
  unchanged("save dialog");
  // Cancel in the form after changing its settings (and a browser preview that stored the edits).
  answer = files + "/Report.htm";
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(ParAttr(*doc->Par(0), TParFormat::Collapsed, 0), 0);  // expanded meanwhile
    EXPECT_EQ(section->FootnoteOptions.Location, 0);
    // The click changes the global option while the form is open, so Cancel has to put the old
    // value back.
    d.Click(Ctl<TCheckBox>("SepFldrChkBx"));
    d.Pump();
    EXPECT_FALSE(SaveAsWebOptions.SepFldr);
    auto* colors = Ctl<TColorPalComboBox>("BkColorCmbBx");
    EXPECT_EQ(colors->SelectedColor(), options.BkClr);
    // The swatches are rebuilt before one is clicked. Which one is of no importance as long as its
    // colour differs from the current one, as the check after the click confirms.
    colors->Palette()->Rebuild();
    colors->Palette()->SwatchButtons()[3]->Click();
    EXPECT_NE(SaveAsWebOptions.BkClr, options.BkClr);
    Ctl<TEdit>("TitleEdt")->SetText(u"Changed");
    d.ClickButton("Cancel");
  });
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(driver.PendingSteps(), 0u);
  unchanged("form");
  // The page written with Save: the folds and notes are back afterwards too.
  AnswerForm("Save");
  SaveDocAsWebPage(doc.get());
  EXPECT_EQ(ParAttr(*doc->Par(0), TParFormat::Collapsed, 0), 1);
  EXPECT_EQ(section->FootnoteOptions.Location, 1);
  const std::string page = ReadBytes(files + "/Report.htm");
  // The heading is in the page though it is collapsed in the document. The note's text is there
  // too, right after a closing anchor.
  EXPECT_NE(page.find("<p>Heading</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("</a>Note</p>"), std::string::npos) << page;
  // A title the user saved, even an empty one, is kept (the page written just now may be replaced).
  doc->SaveAsWeb_Info.Title.clear();
  // The page exists now, so the save asks whether to replace it; without a yes the form would not
  // come up.
  OpenLinkTest::answer = mrYes;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    // The empty title counts as the user's choice, so the first words of the document are not
    // proposed again.
    EXPECT_EQ(Ctl<TEdit>("TitleEdt")->Text(), u"");
    d.ClickButton("Cancel");
  });
  SaveDocAsWebPage(doc.get());
}

TEST_F(WebPageTest, PictureFolderThatCannotBeMadeEndsTheSaveAndKeepsTheOldPage) {
  std::unique_ptr<TDoc> doc = Load(PicturesRtf());
  std::ofstream(files + "/Report.htm") << "old page";
  // A plain file with the picture folder's name makes it impossible to create the folder.
  std::ofstream(files + "/Report_files") << "a file in the folder's place";
  answer = files + "/Report.htm";
  OpenLinkTest::answer = mrYes;  // the old page may be replaced
  AnswerForm("Save");
  // The failure reaches the caller as EAbort, after the message that names the folder. Of the two
  // messages, the first is the question about replacing the page.
  EXPECT_THROW(SaveDocAsWebPage(doc.get()), EAbort);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("already exists"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find(files + "/Report_files/"), std::string::npos) << messages[1];
  // The old page is unharmed even though its replacement was agreed to: a failed picture folder
  // ends the save before the page is touched.
  EXPECT_EQ(ReadBytes(files + "/Report.htm"), "old page");
  EXPECT_EQ(ReadBytes(files + "/Report_files"), "a file in the folder's place");
  EXPECT_EQ(Entries(files), (std::vector<std::string>{"Report.htm", "Report_files"}));
}

TEST_F(WebPageTest, BrowserPreviewWritesAFreshPrivateFolderEachTime) {
  std::unique_ptr<TDoc> doc = Load(PicturesRtf());
  answer = files + "/Report.htm";
  std::vector<std::string> folders;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    // Both previews run while the same form is open, and the folder is noted after each, since the
    // next preview replaces it.
    for (int i = 0; i < 2; ++i) {
      d.ClickButton("Preview in Browser...");
      d.Pump();
      folders.push_back(WideToUtf8(BrowserPreviewFolder()));
      // A mark in the folder: the next preview starts from a new one.
      if (i == 0) std::ofstream(folders[0] + "mark") << "x";
    }
    d.ClickButton("Cancel");
  });
  SaveDocAsWebPage(doc.get());
  ASSERT_EQ(folders.size(), 2u);
  const std::string temp = WideToUtf8(GetTempFolder());
  // Compares only the start of the path: the temp folder plus the four characters of "~Qvl". The
  // rest of the name is left open.
  for (const std::string& f : folders) EXPECT_EQ(f.compare(0, temp.size() + 4, temp + "~Qvl"), 0) << f;
  // This holds whether or not the second preview uses the first one's folder name again.
  EXPECT_FALSE(fs::exists(folders[1] + "mark"));
  EXPECT_TRUE(fs::exists(folders[1] + "Report.htm"));
  EXPECT_TRUE(fs::exists(folders[1] + "Report_files/Img000002.png"));
  // The recording launcher notes one bracketed line per launch, so this checks the number of
  // launches, their order and the page each one opened.
  EXPECT_EQ(Launches(), "[" + folders[0] + "Report.htm]\n[" + folders[1] + "Report.htm]\n");
  EXPECT_TRUE(messages.empty());
  // Cancelled: no page where the user asked for one; the preview stored the edits only for the
  // dialog's time.
  EXPECT_FALSE(fs::exists(files + "/Report.htm"));
  // The document had no web information before, so a newly built value is what it must have after
  // the cancel.
  EXPECT_EQ(doc->SaveAsWeb_Info, TDoc::TSaveAsWeb_Info());
  DeleteBrowserPreviewFolder();
  EXPECT_FALSE(fs::exists(folders[1]));
}

// The preview says "Preview" six times in a colour that stands out from the background colour, or
// in the window-text colour over a tiled picture.
TEST_F(WebPageTest, PreviewPaintsSixContrastingWords) {
  // The form is created directly and never run as a dialog; Init paints the preview again from the
  // current options.
  std::unique_ptr<TDoc> doc = Load("{\\rtf1 Text\\par}");
  auto form = CreateForm<TSaveAsWebForm>(doc.get());
  // The rows holding ink, in bands: one band per word.
  auto bands = [](TBitmap& b, TColor ink) {
    // Counts the changes from a row without ink to a row with it. Ink in rows 5 to 9 and 14 to 18
    // gives 2. The outermost pixels are left out because the frame is drawn in the same ink and
    // would join all the rows into one band.
    int n = 0;
    bool inBand = false;
    for (int y = 1; y < b.Height() - 1; ++y) {
      bool any = false;
      for (int x = 1; x < b.Width() - 1 && !any; ++x) any = b.GetPixel(x, y) == ink;
      if (any && !inBand) ++n;
      inBand = any;
    }
    return n;
  };
  // Pairs an option value with the colour the preview should paint. With no background chosen that
  // is the normal field colour; the other three stand for themselves, black and white being the
  // extremes for contrast.
  struct {
    uint32_t color;
    TColor back;
  } cases[] = {{kNoWebBackground, Theme::kFieldBack}, {0x800000, 0x800000}, {0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    SaveAsWebOptions.BkClr = c.color;
    form->Init();
    TBitmap& b = *form->Preview;
    // Works out the expected ink from the theme's text colour and the background, so the check
    // follows the theme. The contrast itself is checked separately on the next line.
    const TColor ink = EnsureColorContrast(Theme::kText, c.back, 32);
    EXPECT_GE(ContrastRatio100(ink, c.back), 350);
    EXPECT_EQ(b.GetPixel(0, 0), ink);  // the frame
    // A point near the bottom edge, inside the frame and clear of the words, where the plain
    // background shows.
    EXPECT_EQ(b.GetPixel(b.Width() / 2, b.Height() - 3), c.back);
    EXPECT_EQ(bands(b, ink), 6);
    if (c.color == 0x800000) {
      form->Show();
      EXPECT_TRUE(form->SavePng(std::string(ZEX_BINARY_DIR) + "/web-page-form-colour.png"));
    }
  }
  // A tiled picture: repeated from the top-left corner at its own size.
  const std::string tile = root + "/tile.png";
  std::ofstream(tile, std::ios::binary) << kBullet;
  // A dark colour is set along with the picture. The words are still expected in the plain text
  // colour, so the picture takes precedence over it.
  SaveAsWebOptions.BkClr = 0x800000;
  SaveAsWebOptions.BkImg = Utf8ToWide(tile);
  form->Init();
  TBitmap& b = *form->Preview;
  // The tile is 12 pixels square, so a pixel must equal the one at its coordinates modulo 12. In a
  // preview 100 wide, x = 97 is compared with x = 1.
  EXPECT_EQ(b.GetPixel(b.Width() - 3, b.Height() - 3), b.GetPixel((b.Width() - 3) % 12, (b.Height() - 3) % 12));
  // x = 13 is the second column of the second tile, since 13 - 12 = 1.
  EXPECT_EQ(b.GetPixel(13, b.Height() - 3), 0x0000FFu);  // the red block of the second tile
  EXPECT_EQ(bands(b, Theme::kText), 6);
  const std::string out = std::string(ZEX_BINARY_DIR) + "/web-page-form.png";
  EXPECT_TRUE(form->SavePng(out));
}

TEST_F(WebPageTest, LibreOfficeReadsTheWordsOfThePage) {
  REQUIRE_TOOL("soffice");
  std::unique_ptr<TDoc> doc = Load(PicturesRtf());
  // The page is judged here by another program's reading of it, not by its markup.
  answer = files + "/Report.htm";
  AnswerForm("Save");
  SaveDocAsWebPage(doc.get());
  const std::string out = root + "/txt";
  fs::create_directories(out);
  ASSERT_TRUE(ConvertWithLibreOffice("webpage", {files + "/Report.htm"}, "txt:Text (encoded):UTF8", out));
  const std::string text = ReadBytes(out + "/Report.txt");
  // The first phrase is looked for with its plain ampersand and angle brackets, so it is found
  // only if the reader turned the page's escapes back into the original characters.
  for (const char* word : {"Fish & <chips>", "Second bullet", "Plain", "end"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
}

}  // namespace
