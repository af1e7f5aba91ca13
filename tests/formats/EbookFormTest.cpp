// The Save as eBook dialogs on the headless host: the fields proposed and remembered, the checks
// on OK, the cover choice as one undoable step, Cancel taking option changes back, the preview in
// the desktop's reader, the page margins and the fonts never embedded; and the command itself,
// whose book the EPUB checker judges.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "platform/rtl/StringList.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/ParFormat.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "formats/EbookForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

void CharClassesInit();

namespace {

const char* const kEpubCheckJar = "/usr/share/java/epubcheck.jar";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool BookHas(const std::string& book, const std::string& name) {
  std::string list;
  RunTool({"unzip", "-Z1", book}, 60, &list);
  return ("\n" + list).find("\n" + name + "\n") != std::string::npos;
}

std::string BookEntry(const std::string& book, const std::string& name) {
  std::string data;
  RunTool({"unzip", "-p", book, name}, 60, &data);
  return data;
}

class EbookFormTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
  std::vector<std::string> messages;
  int reply = mrOk;  // the answer to every message
  std::string root;  // with "/"
  std::string oldPath;
  TLoadSaveOptions savedLoadSave;
  TGeneralOptions savedGeneral;
  std::vector<std::pair<WideString, std::string>> savedMeta;
  std::vector<TFileDialogRequest> asked;
  std::string saveAnswer, openAnswer;

  static void SetUpTestSuite() { CharClassesInit(); }
  void SetUp() override {
    InstallFormLoader();
    InstallCommandLayer();
    savedLoadSave = LoadSaveOptions;
    savedGeneral = GeneralOptions;
    savedMeta = EbookMeta.Items;
    EbookMeta.Items.clear();
    LoadSaveOptions.Ebook_LastSavedDoc.clear();
    LoadSaveOptions.KindlegenProgram.clear();
    char tmpl[] = "/tmp/zex-ebookform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    // A launcher that records what it opens, and no MOBI converter on the path.
    std::filesystem::create_directories(root + "bin");
    std::ofstream(root + "bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << root << "opened'\n";
    chmod((root + "bin/xdg-open").c_str(), 0755);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (root + "bin:/usr/bin:/bin").c_str(), 1);
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return reply;
    });
    SetFileDialogHook([this](TFileDialogRequest& r) {
      asked.push_back(r);
      const std::string& answer = r.Save ? saveAnswer : openAnswer;
      if (answer.empty()) return false;
      r.Path = answer;
      return true;
    });
  }
  void TearDown() override {
    LoadSaveOptions = savedLoadSave;
    GeneralOptions = savedGeneral;
    EbookMeta.Items = savedMeta;
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
    if (!HasFailure()) std::filesystem::remove_all(root);
  }
  // A picture file of the document model's own making: the PNG of a shape of a built document.
  std::string WritePictureFile(const std::string& name) {
    auto pic = BuildDoc("par 0 {shape png 300x200}{containerbreak}\n");
    TShape* shape = pic->GetInlineObjectAt(0, 0);
    EXPECT_NE(shape, nullptr);
    const std::string path = root + name;
    std::ofstream(path, std::ios::binary) << shape->Picture->ReadData();
    return path;
  }
};


const char* const kTwoPictures =
    "par 0 {shape png 400x300}{containerbreak}\n"
    "par 1 {shape jpeg 300x300}{containerbreak}\n"
    "par 2 \"The story begins.\"{containerbreak}\n";

TEST_F(EbookFormTest, FieldsAreProposedOrRememberedAndCheckedOnOK) {
  auto doc = BuildPars({R"("text")"});
  doc->DocProps.Subject = u"Birds";
  GeneralOptions.UsrName = u"Ann Writer";
  // The publisher and rights come from the book saved last.
  TEbookMetadata last;
  last.Fields[emTitle] = u"Older";
  last.Fields[emPublisher] = u"Small Press";
  last.Fields[emRights] = u"All rights reserved";
  last.Fields[emPrice] = u"9";
  RememberEbookMeta(u"/docs/older.rtf", last);
  LoadSaveOptions.Ebook_LastSavedDoc = u"/docs/older.rtf";
  std::unique_ptr<TEbookForm> f = CreateForm<TEbookForm>();
  f->Setup(*doc, u"/out/My Book.epub");
  auto field = [&](int i) { return f->FieldEdits[i]->Text(); };
  EXPECT_EQ(field(emTitle), u"My Book");
  EXPECT_EQ(field(emAuthor), u"Ann Writer");
  EXPECT_EQ(field(emSubject), u"Birds");
  EXPECT_EQ(field(emPublisher), u"Small Press");
  EXPECT_EQ(field(emRights), u"All rights reserved");
  EXPECT_TRUE(field(emPrice).empty());
  EXPECT_EQ(field(emDate).size(), 10u);
  EXPECT_TRUE(IsValidEbookDate(field(emDate)));
  EXPECT_EQ(f->DlgButtons()->Button(dbOK)->Caption(), Utf8ToWide(Msg(SSave)));

  // OK checks the title, the date and the custom metadata; the dialog stays open on a fault.
  f->Show();
  TButton* ok = f->DlgButtons()->Button(dbOK);
  const struct {
    const char16_t *Title, *Date, *Custom;
    bool Accepted;
    int Message;  // 0: none
    const char* Focus;
  } cases[] = {
      {u"T", u"2024", u"", true, 0, nullptr},
      {u"T", u"2024-05", u"<meta name=\"a\" content=\"b\"/>", true, 0, nullptr},
      {u"", u"2024", u"", false, 0, "TitleEdt"},
      {u"T", u"2024-13", u"", false, SPublicationDateMustBeIn, "DateEdt"},
      {u"T", u"2024-05-32", u"", false, SPublicationDateMustBeIn, "DateEdt"},
      {u"T", u"", u"<meta name=\"a\">", false, SCustomMetadataNotWellFormed, "CustomDataMemo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    messages.clear();
    f->FieldEdits[emTitle]->SetText(c.Title);
    f->FieldEdits[emDate]->SetText(c.Date);
    f->CustomDataMemo->SetText(c.Custom);
    f->ModalResult = mrOk;
    f->ConfirmOK(ok);
    EXPECT_EQ(f->ModalResult, c.Accepted ? mrOk : mrNone);
    if (c.Message) {
      EXPECT_EQ(messages, std::vector<std::string>{Msg(c.Message)});
    } else {
      EXPECT_TRUE(messages.empty());
    }
    if (c.Focus) {
      EXPECT_TRUE(f->Find<TControl>(c.Focus)->Focused());
    }
  }
  // The date is stored as it was typed.
  f->FieldEdits[emDate]->SetText(u"2024");
  TEbookMetadata stored;
  f->StoreEbookFields(stored);
  EXPECT_EQ(stored.Fields[emDate], u"2024");

  // A document with remembered metadata gets it back, empty fields included.
  TEbookMetadata mine;
  mine.Fields[emTitle] = u"Remembered";
  RememberEbookMeta(doc->FileName.empty() ? WideString(u"x") : doc->FileName, mine);
  doc->FileName = u"/docs/mine.rtf";
  RememberEbookMeta(u"/docs/mine.rtf", mine);
  std::unique_ptr<TEbookForm> g = CreateForm<TEbookForm>();
  g->Setup(*doc, u"/out/Other.epub");
  EXPECT_EQ(g->FieldEdits[emTitle]->Text(), u"Remembered");
  EXPECT_TRUE(g->FieldEdits[emSubject]->Text().empty());
  EXPECT_TRUE(g->FieldEdits[emDate]->Text().empty());
}

TEST_F(EbookFormTest, CoverChoiceIsOneUndoableStep) {
  auto doc = BuildDoc(kTwoPictures, true);
  std::unique_ptr<TEbookForm> f = CreateForm<TEbookForm>();
  f->Setup(*doc, u"/out/b.epub");
  // "(None)", the two pictures and "Load from file"; the first picture is chosen.
  ASSERT_EQ(f->Covers.size(), 4u);
  ASSERT_EQ(f->CoverCmbBx->Count(), 4);
  EXPECT_EQ(f->CoverCmbBx->ItemIndex(), 1);
  EXPECT_EQ(f->CoverCmbBx->Items()[3], Utf8ToWide(Msg(SLoadFromFile)));
  for (int i : {1, 2}) {
    ASSERT_NE(f->Covers[i].Thumbnail, nullptr);
    EXPECT_EQ(f->Covers[i].Thumbnail->Width(), f->ItemHeight);
  }
  // The chosen entry again: nothing to do.
  EXPECT_FALSE(f->ApplyCoverChoice());

  auto coverMark = [&]() -> std::string {
    TField* mark = doc->FindBookmark(u"_ebook_cover");
    if (!mark) return "none";
    return std::to_string(mark->Range.Start.Pos.Par) + ":" + std::to_string(mark->Range.Start.Pos.Offset) + "-" +
           std::to_string(mark->Range.End.Pos.Offset);
  };
  f->CoverCmbBx->ChooseItem(2);
  EXPECT_TRUE(f->ApplyCoverChoice());
  EXPECT_EQ(coverMark(), "1:0-1");
  f->CoverCmbBx->ChooseItem(0);
  EXPECT_TRUE(f->ApplyCoverChoice());
  EXPECT_EQ(coverMark(), "0:0-0");
  // Removing the old bookmark and setting the new one are undone together.
  doc->Undo(false);
  EXPECT_EQ(coverMark(), "1:0-1");
  doc->Undo(false);
  EXPECT_EQ(coverMark(), "none");

  // A picture file: loaded through the picture dialog, offered before "Load from file", and made
  // a new centred first paragraph that one undo takes away again.
  openAnswer = WritePictureFile("cover.png");
  f->CoverCmbBx->ChooseItem(3);
  ASSERT_EQ(f->Covers.size(), 5u);
  EXPECT_EQ(f->Covers[3].Kind, TAvailableCover::ckFile);
  EXPECT_EQ(f->CoverCmbBx->ItemIndex(), 3);
  ASSERT_NE(f->Covers[3].Thumbnail, nullptr);
  const int32_t shapes = doc->Graphics->Count;
  const int32_t pars = doc->ParCount();
  EXPECT_TRUE(f->ApplyCoverChoice());
  ASSERT_EQ(doc->ParCount(), pars + 1);
  TShape* cover = doc->GetInlineObjectAt(0, 0);
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(IsCoverSizedPicture(*cover));
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 1);
  EXPECT_EQ(doc->Graphics->Count, shapes + 1);
  doc->Undo(false);
  EXPECT_EQ(doc->ParCount(), pars);
  // A second file replaces the file entry.
  openAnswer = WritePictureFile("other.png");
  f->CoverCmbBx->ChooseItem(4);
  EXPECT_EQ(f->Covers.size(), 5u);
  EXPECT_EQ(WideToUtf8(f->Covers[3].FileName), openAnswer);
  // A picture dialog cancelled: the entry selected before stays.
  const std::string second = openAnswer;
  f->CoverCmbBx->ChooseItem(2);
  openAnswer.clear();
  f->CoverCmbBx->ChooseItem(4);
  EXPECT_EQ(f->CoverCmbBx->ItemIndex(), 2);
  EXPECT_EQ(f->Covers.size(), 5u);
  openAnswer = second;
  f->CoverCmbBx->ChooseItem(3);
  // A file that vanished is refused on OK with its name.
  std::filesystem::remove(openAnswer);
  messages.clear();
  EXPECT_FALSE(f->ValidateEbookForm());
  EXPECT_EQ(messages, std::vector<std::string>{FormatMsg(SCannotOpenFile, {Utf8ToWide(openAnswer)})});
}

TEST_F(EbookFormTest, CancelTakesOptionChangesBackAndNoneExportsNoCover) {
  auto doc = BuildDoc(kTwoPictures, true);
  doc->FileName = Utf8ToWide(root + "story.rtf");
  TCommandTargetScope target(doc.get());
  GeneralOptions.FlagsDOn &= ~0x4000u;
  LoadSaveOptions.EbookFntSave = 1;
  // Cancel after ticking the size limit and choosing embedded fonts.
  saveAnswer = root + "story.epub";
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    auto* limit = dynamic_cast<TCheckBox*>(d.FindControl("Limit300ChkBx"));
    EXPECT_FALSE(limit->Checked());
    limit->Click();
    auto* fonts = dynamic_cast<TComboBox*>(d.FindControl("FntCmbBx"));
    EXPECT_FALSE(d.FindControl("EmbedExBtn")->Enabled());
    fonts->ChooseItem(2);
    EXPECT_TRUE(d.FindControl("EmbedExBtn")->Enabled());
    d.ClickButton("Cancel");
  });
  ExecuteCommand(231);
  EXPECT_EQ(GeneralOptions.FlagsDOn & 0x4000u, 0u);
  EXPECT_EQ(LoadSaveOptions.EbookFntSave, 1);
  EXPECT_FALSE(std::filesystem::exists(saveAnswer));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileName, "story.epub");
  EXPECT_EQ(asked[0].Title, Msg(SSaveDocumentAsEbook));

  // "(None)" for a book that starts with a big picture: no cover; the fields are remembered.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    dynamic_cast<TComboBox*>(d.FindControl("CoverCmbBx"))->ChooseItem(0);
    dynamic_cast<TEdit*>(d.FindControl("TitleEdt"))->SetText(u"The Story");
    d.ClickButton("Save");
  });
  messages.clear();
  ExecuteCommand(231);
  ASSERT_TRUE(std::filesystem::exists(saveAnswer)) << testing::PrintToString(messages);
  // Without a converter the user is told how to get MOBI books; the book stays.
  EXPECT_EQ(messages, std::vector<std::string>{Msg(SNoMobiConverter)});
  REQUIRE_TOOL("unzip");
  const std::string opf = BookEntry(saveAnswer, "Ops/content.opf");
  EXPECT_NE(opf.find("The Story"), std::string::npos) << opf;
  EXPECT_EQ(opf.find("name=\"cover\""), std::string::npos) << opf;
  EXPECT_FALSE(BookHas(saveAnswer, "Ops/images/cover.jpg"));
  TEbookMetadata remembered;
  ASSERT_TRUE(RecallEbookMeta(doc->FileName, remembered));
  EXPECT_EQ(remembered.Fields[emTitle], u"The Story");
  EXPECT_EQ(LoadSaveOptions.Ebook_LastSavedDoc, doc->FileName);

  // Again with the second picture as the cover: the book's cover is that JPEG picture, and the
  // EPUB checker accepts the book.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(dynamic_cast<TEdit*>(d.FindControl("TitleEdt"))->Text(), u"The Story");
    auto* covers = dynamic_cast<TComboBox*>(d.FindControl("CoverCmbBx"));
    EXPECT_EQ(covers->ItemIndex(), 0);  // the book has no cover now
    covers->ChooseItem(2);
    d.ClickButton("Save");
  });
  reply = mrYes;  // the book written just now may be replaced
  messages.clear();
  ExecuteCommand(231);
  EXPECT_EQ(messages.size(), 2u) << testing::PrintToString(messages);  // the question, then no converter
  EXPECT_TRUE(BookHas(saveAnswer, "Ops/images/cover.jpg"));
  REQUIRE_TOOL("java");
  if (!std::filesystem::exists(kEpubCheckJar)) {
    if (RunningUnderCI()) FAIL() << kEpubCheckJar << " is missing";
    GTEST_SKIP() << "epubcheck is missing";
  }
  std::string report;
  EXPECT_TRUE(RunTool({"java", "-cp", kEpubCheckJar, ZEX_SOURCE_DIR "/tests/formats/EpubCheckBatch.java", saveAnswer},
                      300, &report))
      << report;
  EXPECT_NE(report.find("RESULT " + saveAnswer + " ok"), std::string::npos) << report;
}

TEST_F(EbookFormTest, PreviewOpensATemporaryBookAndLeavesTheDocumentAlone) {
  auto doc = BuildDoc(kTwoPictures, true);
  std::unique_ptr<TEbookForm> f = CreateForm<TEbookForm>();
  f->Setup(*doc, u"/out/b.epub");
  const uint32_t serial = doc->GetLastOperationSerial();
  f->CoverCmbBx->ChooseItem(2);
  f->PreviewBtn->Click();
  WaitForSpawnedPrograms();
  const std::string opened = ReadFile(root + "opened");
  ASSERT_FALSE(opened.empty()) << testing::PrintToString(messages);
  const std::string book = opened.substr(0, opened.find('\n'));
  EXPECT_EQ(book.substr(book.size() - 5), ".epub");
  EXPECT_TRUE(std::filesystem::exists(book));
  EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
  // The cover change was made for the preview and taken back, without a redo left behind.
  EXPECT_EQ(doc->FindBookmark(u"_ebook_cover"), nullptr);
  EXPECT_EQ(doc->GetLastOperationSerial(), serial);
  // No reader: message 1833.
  setenv("PATH", "/nonexistent", 1);
  f->PreviewBtn->Click();
  EXPECT_EQ(messages, std::vector<std::string>{Msg(SThereIsNoEPUBReader)});
}

TEST_F(EbookFormTest, MarginsAndFontsNeverEmbedded) {
  SetDecimalSeparatorForTest(u',');
  LoadSaveOptions.EbookMarg[0] = "0.5";
  LoadSaveOptions.EbookMargUnit = 2;
  // A negative number keeps the dialog open; then the values are stored with periods.
  driver.AddStep([this](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(dynamic_cast<TEdit*>(d.FindControl("LeftEdt"))->Text(), u"0,5");
    EXPECT_EQ(dynamic_cast<TComboBox*>(d.FindControl("UnitCmbBx"))->ItemIndex(), 2);
    dynamic_cast<TEdit*>(d.FindControl("TopEdt"))->SetText(u"-1");
    d.ClickButton("OK");
  });
  driver.AddStep([this](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(messages, std::vector<std::string>{Msg(STheSpecifiedNumberIsInvalid)});
    dynamic_cast<TEdit*>(d.FindControl("TopEdt"))->SetText(u"1,25");
    dynamic_cast<TComboBox*>(d.FindControl("UnitCmbBx"))->ChooseItem(3);
    d.ClickButton("OK");
  });
  EXPECT_TRUE(EditEbookMargins());
  SetDecimalSeparatorForTest(u'.');
  EXPECT_EQ(LoadSaveOptions.EbookMarg[2], "1.25");
  EXPECT_EQ(LoadSaveOptions.EbookMargUnit, 3);
  for (const char16_t* text : {u"0", u"2.5", u".5", u"3,"}) EXPECT_TRUE(ValidateMarginEdit(text)) << WideToUtf8(text);
  for (const char16_t* text : {u"", u"-1", u"1e3", u"1.2.3", u"x", u"."}) EXPECT_FALSE(ValidateMarginEdit(text)) << WideToUtf8(text);

  // The installed fonts, those never embedded ticked; OK stores the ticked ones.
  TStringList names;
  FillFontNameList(names);
  if (names.Count() < 2) GTEST_SKIP() << "fewer than two fonts installed";
  const WideString a = names.Get(0), b = names.Get(1);
  LoadSaveOptions.EbookFntEmbedEx = a;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    auto* list = dynamic_cast<TCheckListBox*>(d.FindControl("FontsChkLstBx"));
    ASSERT_EQ(static_cast<int>(list->Items.size()), names.Count());
    EXPECT_TRUE(list->Checked(0));
    EXPECT_FALSE(list->Checked(1));
    list->SetChecked(1, true);
    d.ClickButton("OK");
  });
  EXPECT_TRUE(EditEbookEmbedExceptions());
  EXPECT_EQ(LoadSaveOptions.EbookFntEmbedEx, a + u"||" + b);
}

}  // namespace
