// The document formats dialog and the document properties dialog on the headless host.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/DocFormat.h"
#include "files/forms/DocProperties.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "tests/support/ScratchHome.h"

namespace {

// Each test queues a step on the driver before it calls a function that runs a modal dialog. The
// step plays the user while that call is still blocking, and the checks after the call look at
// what the dialog handed back. Messages land in a vector, so no message box waits for an answer.
class DocDialogs : public ScratchHome {
 protected:
  THeadlessDriver driver;
  // Ends with a path separator, because file names are appended to it directly.
  std::string folder;  // the templates folder
  std::vector<std::string> messages;

  void SetUp() override {
    ScratchHome::SetUp();
    // Installed before the templates folder is made, so a message from that step would be recorded
    // too.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrOk);
    });
    folder = WideToUtf8(TemplateFilePath());
    ASSERT_TRUE(EnsureTemplatesFolder());
    // Three one-character files. The first two are names the format slots use by default, and
    // Letter.txt is there only for the chooser to pick. Missing.rtf is deliberately not among
    // them.
    for (const char* n : {"Normal.rtf", "Plain.rtf", "Letter.txt"}) std::ofstream(folder + n) << "x";
  }
  void TearDown() override {
    // Both hooks are global and hold references into the fixture or the running test, so they must
    // be gone before those objects are destroyed.
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    ScratchHome::TearDown();
  }
  template <class T>
  T* Ctl(const char* name) {
    // A control that is absent and one of another type both give null here. EXPECT is used because
    // the fatal ASSERT macros need a function that returns void.
    auto* c = dynamic_cast<T*>(driver.FindControl(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Selects a list entry as a click does.
  void Choose(int index) {
    // The index counts from zero, so Choose(4) picks the fifth format, Plain Text.
    auto* list = Ctl<TListBox>("LstBx");
    list->SetItemIndex(index);
    list->Click();
  }
};

TEST_F(DocDialogs, FormatsDialogListsTheWritableFormatsAndEditsTheirSlots) {
  TDefDocTemplates rec;
  rec.DefDocFmt = dfDocx;
  // Slot 1 belongs to MS Word DOC. The other four slots keep their defaults, which the final
  // comparison relies on.
  rec.Templates[1] = u"Missing.rtf";
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    auto* form = dynamic_cast<TDocFmtAssocForm*>(modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->HelpId(), 2500);
    auto* list = Ctl<TListBox>("LstBx");
    EXPECT_EQ(list->Items, (std::vector<WideString>{u"Rich Text Format", u"MS Word DOC", u"MS Word DOCX",
                                                    u"Encrypted Document", u"Plain Text"}));
    // The dialog opens on slot 0 whatever the default format is; that format shows only in the
    // combo box.
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(Ctl<TEdit>("TemplEdt")->Text(), u"Normal.rtf");
    auto* combo = Ctl<TComboBox>("CmbBx");
    EXPECT_EQ(combo->Count(), 5);
    EXPECT_EQ(combo->Text(), u"MS Word DOCX");
    // Slot 1 already names a file that does not exist, yet opening the dialog reports nothing: the
    // file is looked for when its entry is selected.
    EXPECT_TRUE(messages.empty());
    // A missing template is named with its full path; the dialog goes on.
    Choose(1);
    EXPECT_EQ(Ctl<TEdit>("TemplEdt")->Text(), u"Missing.rtf");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatMsg(SCannotOpenFile, {Utf8ToWide(folder + "Missing.rtf")}));
    // "Plain Text" is the fifth slot; the chooser gives it a new name.
    Choose(4);
    EXPECT_EQ(Ctl<TEdit>("TemplEdt")->Text(), u"Plain.rtf");
    // Stands in for the file chooser. It first checks that the chooser starts at the current
    // template's full path, then picks another file in the same folder, of which the box shows
    // just the name.
    SetFileDialogHook([&](TFileDialogRequest& r) {
      EXPECT_EQ(r.FileName, folder + "Plain.rtf");
      r.Path = folder + "Letter.txt";
      return true;
    });
    d.ClickButton("Change Template...");
    d.Pump();
    EXPECT_EQ(Ctl<TEdit>("TemplEdt")->Text(), u"Letter.txt");
    // The combo box has the same order as the list, so entry 4 is Plain Text and comes back as
    // dfTxt.
    combo->ChooseItem(4);
    d.ClickButton("OK");
  });
  ASSERT_TRUE(EditDocFormatsAndTemplates(rec));
  EXPECT_EQ(rec.DefDocFmt, dfTxt);
  // Only the last slot was edited. The missing name in slot 1 survives OK, since the message warns
  // without clearing the slot.
  const WideString expected[5] = {u"Normal.rtf", u"Missing.rtf", u"Normal.rtf", u"Normal.rtf", u"Letter.txt"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec.Templates[i], expected[i]) << i;
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DocDialogs, FormatsDialogCancelAndCancelledChooserChangeNothing) {
  TDefDocTemplates rec;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    Choose(2);
    // Returning false is the user's cancel in the chooser; the dialog behind it stays open and
    // keeps the old name.
    SetFileDialogHook([](TFileDialogRequest&) { return false; });
    d.ClickButton("Change Template...");
    d.Pump();
    EXPECT_EQ(Ctl<TEdit>("TemplEdt")->Text(), u"Normal.rtf");
    // This time the chooser succeeds, so there is a real edit for the dialog's own Cancel to throw
    // away.
    SetFileDialogHook([&](TFileDialogRequest& r) {
      r.Path = folder + "Letter.txt";
      return true;
    });
    d.ClickButton("Change Template...");
    d.Pump();
    Ctl<TComboBox>("CmbBx")->ChooseItem(3);
    d.ClickButton("Cancel");
  });
  EXPECT_FALSE(EditDocFormatsAndTemplates(rec));
  // The record passed in was never changed from its defaults, so a newly built one serves as the
  // expected value.
  TDefDocTemplates fresh;
  EXPECT_EQ(rec.DefDocFmt, fresh.DefDocFmt);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec.Templates[i], fresh.Templates[i]) << i;
}

TEST_F(DocDialogs, PropertiesGoInAndComeOutInOrder) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // A reference into the document, so the later checks read its current properties, while the copy
  // taken below stays as it was.
  TDocProps& p = doc->DocProps;
  p.Title = u"T";
  p.Subject = u"S";
  p.Author = u"A";
  p.Manager = u"M";
  p.Company = u"C";
  p.Category = u"G";
  p.Keywords = u"K";
  p.Comments = u"line 1\r\nline 2";
  const TDocProps before = p;
  // The two arrays run in parallel: names[i] is the box that must show in[i]. The values all
  // differ, so two swapped properties would be noticed.
  const char* names[7] = {"TitleEdt", "SubjEdt", "AuthorEdt", "ManagerEdt", "CompanyEdt", "CategoryEdt", "KeywordsEdt"};
  const WideString in[7] = {u"T", u"S", u"A", u"M", u"C", u"G", u"K"};
  // Cancel after editing every box changes nothing.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(Ctl<TEdit>(names[i])->Text(), in[i]) << names[i];
      Ctl<TEdit>(names[i])->SetText(u"changed");
    }
    // The CR LF pair in the comments property divides the memo's text into two lines.
    EXPECT_EQ(Ctl<TMemo>("CommentMemo")->Lines(), (std::vector<WideString>{u"line 1", u"line 2"}));
    Ctl<TMemo>("CommentMemo")->SetText(u"changed");
    d.ClickButton("Cancel");
  });
  EXPECT_FALSE(EditDocProperties(doc.get()));
  EXPECT_EQ(p, before);
  // OK reads all eight back, each into its own property.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    // Each box gets its own new text, for example "new T" for the title, so a value read back into
    // the wrong property fails one of the checks below.
    for (int i = 0; i < 7; ++i) Ctl<TEdit>(names[i])->SetText(u"new " + in[i]);
    Ctl<TMemo>("CommentMemo")->SetText(u"one\r\ntwo");
    d.ClickButton("OK");
  });
  ASSERT_TRUE(EditDocProperties(doc.get()));
  EXPECT_EQ(p.Title, u"new T");
  EXPECT_EQ(p.Subject, u"new S");
  EXPECT_EQ(p.Author, u"new A");
  EXPECT_EQ(p.Manager, u"new M");
  EXPECT_EQ(p.Company, u"new C");
  EXPECT_EQ(p.Category, u"new G");
  EXPECT_EQ(p.Keywords, u"new K");
  EXPECT_EQ(p.Comments, u"one\r\ntwo");
}

}  // namespace
