// The Bookmarks and Index panels on the headless host: their rows, type-ahead, renaming a
// bookmark with the links that name it, deleting bookmarks as one step, the details of index
// entries, and the bookmark picker's checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/StrEditForm.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sys/Files.h"
#include "panels/BookmarkPanels.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Builds the dump text of one bookmark: a start mark, the quoted text, and an end mark that
// repeats the same id. Bookmark(0, "Old", "target") gives {field< #0 kind 1 "Old"}"target"{field>
// #0 kind 1}. Give each field in one dump its own id, links included.
std::string Bookmark(int id, const char* name, const char* text) {
  return "{field< #" + std::to_string(id) + " kind 1 \"" + name + "\"}\"" + text + "\"{field> #" + std::to_string(id) +
         " kind 1}";
}
std::string Link(int id, const char* name, const char* text) {
  // The code is escaped twice, once for C++ and once for the dump's quoted string. The dump holds
  // HYPERLINK \\l \"old\", and the document then holds HYPERLINK \l "old", which is the form Codes
  // returns.
  const std::string code = std::string("HYPERLINK \\\\l \\\"") + name + "\\\"";
  return "{field< #" + std::to_string(id) + " kind 0 type 88 \"" + code + "\"}\"" + text + "\"{field> #" +
         std::to_string(id) + " kind 0 type 88}";
}

// Collects the codes of the hyperlink fields in the order of FieldList. The index is brought up to
// date first, so the result also holds right after a command or an undo.
std::vector<std::string> Codes(TDoc& d) {
  std::vector<std::string> out;
  d.UpdateFieldIndex();
  for (int32_t i = 0; i < d.FieldList->Count; ++i) {
    TField* f = d.FieldList->Get<TField>(i);
    if (f->Kind == fkField && f->Type == ftHyperlink) out.push_back(WideToUtf8(f->Code));
  }
  return out;
}

// Hosts both panels on one form over one active document and answers message dialogs from a
// script. A test calls Open first, then drives the panels through commands, keys or direct calls
// and compares rows, messages and history.
class NamesPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options are global and some tests change the sort flag, so TearDown puts this copy back
    // for the next test.
    saved_ = GeneralOptions;
    form.SetBounds(0, 0, 400, 400);
    form.Show();
    // Each message is recorded and answered at once: queued answers go first, in order, and when
    // the queue is empty every further question gets the value of answer.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      if (answers.empty()) return answer;
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  void TearDown() override {
    // The message hook captures this fixture, so it must be gone before the fixture is destroyed.
    SetMessageDlgHook(nullptr);
    SetStrEditFormHook(nullptr);
    // The panels go while their document is still active and their form still exists. Both
    // pointers are null if Open never ran, and deleting null does nothing.
    delete bookmarks;
    delete index;
    if (doc) PopActiveDocument();
    GeneralOptions = saved_;
  }
  // The document becomes active before the panels are created and updated. To call this twice in
  // one test, first delete both panels and pop the document: the assignment to doc destroys the
  // previous document, and the panel pointers are overwritten.
  void Open(const std::string& dump) {
    doc = BuildDoc(dump, true);
    PushActiveDocument(doc.get());
    bookmarks = new TBookmarkPanel(&form);
    bookmarks->SetParent(&form);
    bookmarks->SetBounds(0, 0, 200, 300);
    bookmarks->Show();
    bookmarks->Update();
    index = new TIndexPanel(&form);
    index->SetParent(&form);
    index->SetBounds(200, 0, 200, 300);
    index->Show();
    index->Update();
  }
  // Joins the rows with "|" and puts ">" before the highlighted one, so ">First" is a single
  // highlighted row. Without a highlight no ">" appears.
  std::string Rows(TNamesPanel& p) const {
    std::string out;
    for (size_t i = 0; i < p.Items.size(); ++i)
      out += (i ? "|" : "") + std::string(static_cast<int>(i) == p.ItemIndex() ? ">" : "") + WideToUtf8(p.Items[i]);
    return out;
  }
  // Sends one WM_CHAR for each byte, so the text must be plain ASCII.
  void Type(TNamesPanel& p, const char* text) {
    for (const char* c = text; *c; ++c) p.Perform(WM_CHAR, static_cast<uintptr_t>(*c));
  }
  THeadlessDriver driver;
  TForm form{nullptr};
  TScopedMetrics metrics;
  std::unique_ptr<TDoc> doc;
  TBookmarkPanel* bookmarks = nullptr;
  TIndexPanel* index = nullptr;
  std::vector<std::string> messages;
  // The answers to the next questions, then answer.
  std::vector<int> answers;
  int answer = mrYes;

 private:
  TGeneralOptions saved_;
};

TEST(IndexEntryDetails, JoinedInTheirOrder) {
  struct Case {
    const char16_t* code;
    const char* details;
  } cases[] = {
      {u"XE \"Apple\"", ""},
      {u"XE \"Apple\" \\b", "bold"},
      {u"XE \"Apple\" \\i", "italic"},
      {u"XE \"Apple\" \\b \\i", "bold & italic"},
      {u"XE \"Apple\" \\t \"See Fruit\" \\b", "cross-reference: \"See Fruit\", bold"},
      {u"XE \"Apple\" \\r \"Orchard\"", "page range - bookmark \"Orchard\""},
      {u"XE \"Apple\" \\f \"x\" \\t \"Pear\" \\r \"Orchard\" \\i", "id: x, cross-reference: \"Pear\", italic"},
  };
  // The last case gives both \t and \r, and the expected text has the cross-reference but no page
  // range. The order of the details is fixed and does not follow the order of the switches.
  for (const Case& c : cases) {
    // A new options object for each case keeps switches of one code from showing up in the next.
    TXEOptions o;
    ParseXEField(c.code, o);
    EXPECT_EQ(WideToUtf8(IndexEntryDetails(o)), c.details) << WideToUtf8(c.code);
  }
}

TEST_F(NamesPanelTest, EmptyDocumentsShowTheirMessageInADisabledList) {
  Open("par 0 \"plain text\"{containerbreak}\n");
  // The message is an ordinary row in Items but is not highlighted, hence no ">" and a selected
  // count of 0.
  EXPECT_EQ(Rows(*bookmarks), "<No bookmark in document>");
  EXPECT_FALSE(bookmarks->Enabled());
  EXPECT_EQ(Rows(*index), "<No index entries in document>");
  EXPECT_FALSE(index->Enabled());
  EXPECT_EQ(SelectedBookmarkCount(), 0);
  // A new bookmark enables the list.
  doc->SelectRange(0, 0, 0, 5, 0);
  WideString name = u"First";
  // The operation takes the address of the name, so the string has to live until the call returns.
  doc->DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&name));
  bookmarks->Update();
  EXPECT_TRUE(bookmarks->Enabled());
  EXPECT_EQ(Rows(*bookmarks), ">First");
  EXPECT_EQ(SelectedBookmarkCount(), 1);
}

TEST_F(NamesPanelTest, RowsOfIndexEntriesAndTheCurrentOne) {
  Open("par 0 \"a \"{field< #0 kind 0 type 4 \"XE \\\"Apple\\\" \\\\t \\\"Fruit\\\" \\\\b\"}{field> #0 kind 0 type 4}"
       "\"b \"{field< #1 kind 0 type 4 \"XE \\\"Pear\\\"\"}{field> #1 kind 0 type 4}\" c\"{containerbreak}\n");
  ASSERT_EQ(index->Items.size(), 2u);
  // A carriage return separates the entry's name from its details. An entry without switches, like
  // Pear, is the name alone.
  EXPECT_EQ(WideToUtf8(index->Items[0]), "Apple\r(cross-reference: \"Fruit\", bold)");
  EXPECT_EQ(WideToUtf8(index->Items[1]), "Pear");
}

TEST_F(NamesPanelTest, TypeAheadRestartsOnALetterNothingContinues) {
  Open("par 0 " + Bookmark(0, "Alpha", "a") + Bookmark(1, "Apex", "b") + Bookmark(2, "Beta", "c") +
       Bookmark(3, "Bold", "d") + "{containerbreak}\n");
  GeneralOptions.Flags |= 0x20000u;  // by name
  bookmarks->Update();
  bookmarks->SetItemIndex(0);
  // "a" fits Alpha on row 0, and "ap" then moves on to Apex on row 1.
  Type(*bookmarks, "ap");
  EXPECT_EQ(WideToUtf8(bookmarks->Typed), "ap");
  EXPECT_EQ(bookmarks->ItemIndex(), 1);
  // No name begins with "apo", so the prefix starts again as "o". That fits nothing either, and
  // the highlight stays where it was.
  Type(*bookmarks, "o");
  EXPECT_EQ(WideToUtf8(bookmarks->Typed), "o");
  EXPECT_EQ(bookmarks->ItemIndex(), 1);  // nothing begins with "o"
  // "ob" fits nothing, so the prefix becomes "b" and finds Beta. The next "o" extends it to "bo",
  // which finds Bold on row 3.
  Type(*bookmarks, "b");
  EXPECT_EQ(WideToUtf8(bookmarks->Typed), "b");
  EXPECT_EQ(bookmarks->ItemIndex(), 2);
  Type(*bookmarks, "o");
  EXPECT_EQ(bookmarks->ItemIndex(), 3);
  // Moving by typing also records the row's bookmark in the document, as Fields runs parallel to
  // the rows.
  EXPECT_EQ(doc->LastBookmarkField, bookmarks->Fields[3]);
  // A navigation key ends the type-ahead, so the next letter starts a new prefix.
  bookmarks->Perform(WM_KEYDOWN, VK_HOME);
  EXPECT_TRUE(bookmarks->Typed.empty());
}

TEST_F(NamesPanelTest, RenamingUpdatesTheLinksThatNamedTheBookmark) {
  for (int yes : {1, 0}) {
    SCOPED_TRACE(yes);
    // The second pass needs a fresh document, so this repeats the teardown order: panels first,
    // then the active document, which Open then replaces.
    if (doc) {
      delete bookmarks;
      delete index;
      bookmarks = nullptr;
      index = nullptr;
      PopActiveDocument();
    }
    // The first link spells the name "old" although the bookmark is "Old", so the match must
    // ignore case. The link to Other must stay unchanged in both passes.
    Open("par 0 " + Bookmark(0, "Old", "target") + "\" \"" + Link(1, "old", "one") + "\" \"" + Link(2, "Other", "two") +
         "\" \"" + Bookmark(3, "Other", "x") + "{containerbreak}\n");
    bookmarks->SetItemIndex(0);
    ASSERT_EQ(WideToUtf8(bookmarks->Rows[static_cast<size_t>(bookmarks->ItemIndex())]), "Old");
    // Stands in for the name dialog: it fills in the new name, and returning true confirms it.
    SetStrEditFormHook([](const WideString&, WideString& text) {
      text = u"Fresh";
      return true;
    });
    // The list outlives a pass, and the counts below are for this pass alone.
    messages.clear();
    // No to updating the links, then Yes to selecting the broken one.
    answers = {yes ? mrYes : mrNo};
    answer = mrYes;
    const int32_t steps = doc->History->Count;
    ExecuteCommand(4532);
    ASSERT_NE(doc->FindBookmark(u"Fresh"), nullptr);
    EXPECT_EQ(doc->FindBookmark(u"Old"), nullptr);
    ASSERT_GE(messages.size(), 1u);
    EXPECT_NE(messages[0].find("renamed was the target"), std::string::npos);
    if (yes) {
      EXPECT_EQ(Codes(*doc), (std::vector<std::string>{"HYPERLINK \\l \"Fresh\"", "HYPERLINK \\l \"Other\""}));
      EXPECT_EQ(messages.size(), 1u);
      // The rename and the link update add two history entries, yet a single Undo brings back the
      // link with its own spelling "old".
      EXPECT_EQ(doc->History->Count, steps + 2);
      doc->Undo(false);
      EXPECT_EQ(Codes(*doc), (std::vector<std::string>{"HYPERLINK \\l \"old\"", "HYPERLINK \\l \"Other\""}));
    } else {
      // The link to the old name is now broken: the check offers to select it.
      ASSERT_EQ(messages.size(), 2u);
      EXPECT_NE(messages[1].find("no longer exist"), std::string::npos);
      EXPECT_TRUE(doc->HasSelection());
    }
  }
}

TEST_F(NamesPanelTest, RenamingKeepsItsOwnNameInAnotherCase) {
  Open("par 0 " + Bookmark(0, "Intro", "a") + "{containerbreak}\n");
  bookmarks->SetItemIndex(0);
  SetStrEditFormHook([](const WideString&, WideString& text) {
    text = u"INTRO";
    return true;
  });
  ExecuteCommand(4532);
  // A name that differs from the bookmark's own only in case is not reported as taken, and with no
  // link naming it there is no question about links.
  EXPECT_TRUE(messages.empty());
  doc->UpdateFieldIndex();
  ASSERT_NE(doc->FindBookmark(u"INTRO"), nullptr);
  // The lookup ignores case, while the stored name keeps the capitals that were typed.
  EXPECT_EQ(WideToUtf8(doc->FindBookmark(u"intro")->Code), "INTRO");
}

TEST_F(NamesPanelTest, DeletingThreeBookmarksIsOneUndoStep) {
  Open("par 0 " + Bookmark(0, "A", "a") + Bookmark(1, "B", "b") + Bookmark(2, "C", "c") + Bookmark(3, "D", "d") +
       "{containerbreak}\n");
  bookmarks->SetItemIndex(1);
  // One flag per row: B, C and D are marked, and B also has the highlight.
  bookmarks->Marked = {false, true, true, true};
  EXPECT_EQ(SelectedBookmarkCount(), 3);
  const int32_t steps = doc->History->Count;
  ExecuteCommand(4533);
  doc->UpdateFieldIndex();
  EXPECT_EQ(doc->GetBookmarkList()->Count(), 1);
  // Each deletion has its own history entry, but they are grouped, so the one Undo below restores
  // all three bookmarks.
  EXPECT_EQ(doc->History->Count, steps + 3);
  // The row kept: the first unselected one before the highlighted one.
  bookmarks->Update();
  EXPECT_EQ(Rows(*bookmarks), ">A");
  doc->Undo(false);
  doc->UpdateFieldIndex();
  EXPECT_EQ(doc->GetBookmarkList()->Count(), 4);
}

TEST_F(NamesPanelTest, LinkingTheSelectionIsOneStep) {
  Open("par 0 " + Bookmark(0, "Here", "target") + "\" see \"" + Link(1, "Elsewhere", "this") + "\" end\"{containerbreak}\n");
  bookmarks->SetItemIndex(0);
  doc->UpdateFieldIndex();
  TTextRange link{};
  for (int32_t i = 0; i < doc->FieldList->Count; ++i)
    if (doc->FieldList->Get<TField>(i)->Type == ftHyperlink) doc->CopyFieldRange(doc->FieldList->Get<TField>(i), link);
  // The selection covers the whole existing link, so the command has to replace it: one link
  // remains in Codes, not one inside another.
  doc->SelectRangeRec(link, 0);
  const int32_t steps = doc->History->Count;
  ExecuteCommand(4536);
  EXPECT_EQ(Codes(*doc), std::vector<std::string>{"HYPERLINK \\l \"Here\""});
  doc->Undo(false);
  EXPECT_EQ(Codes(*doc), std::vector<std::string>{"HYPERLINK \\l \"Elsewhere\""});
  EXPECT_LE(doc->History->Count, steps + 2);
}

TEST_F(NamesPanelTest, ThePickerRefusesUnknownAndEmptyNames) {
  Open("par 0 " + Bookmark(0, "Alpha", "a") + Bookmark(1, "Beta", "b") + "{containerbreak}\n");
  InstallFormLoader();
  // This local form hides the fixture's window of the same name for the rest of the test.
  std::unique_ptr<TBookmarkForm> form = CreateForm<TBookmarkForm>();
  form->Doc = doc.get();
  form->Fill();
  EXPECT_EQ(form->NameLstBx->Items.size(), 2u);
  struct Case {
    const char16_t* typed;
    bool accepted;
    const char* message;
  } cases[] = {
      {u"Gamma", false, "The \"Gamma\" bookmark could not be found in this document."},
      {u"", false, "This value cannot be blank."},
      {u"beta", true, ""},
  };
  for (const Case& c : cases) {
    messages.clear();
    form->NameEdt->SetText(c.typed);
    // Sets the result as pressing OK would. ConfirmOK leaves it for an accepted name and changes
    // it for a refused one. "beta" is accepted for Beta, so case does not matter here either.
    form->ModalResult = mrOk;
    form->ConfirmOK(nullptr);
    EXPECT_EQ(form->ModalResult == mrOk, c.accepted) << WideToUtf8(c.typed);
    if (!c.accepted) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
    }
  }
  // Typing picks the first name it begins; clicking a name copies it.
  form->NameEdt->SetText(u"al");
  // The test calls the handlers itself after setting the text or the row.
  form->NameEdtChange();
  EXPECT_EQ(form->NameLstBx->ItemIndex(), 0);
  form->NameLstBx->SetItemIndex(1);
  form->NameLstBxClick();
  EXPECT_EQ(WideToUtf8(form->NameEdt->Text()), "Beta");
  // Sorting by location keeps the highlighted name.
  GeneralOptions.Flags |= 0x20000u;
  form->Fill();
  EXPECT_TRUE(form->NBtn->Checked());
  form->LBtn->Click();
  EXPECT_FALSE(GeneralOptions.Flags & 0x20000u);
  ASSERT_GE(form->NameLstBx->ItemIndex(), 0);
  EXPECT_EQ(WideToUtf8(form->NameLstBx->Items[static_cast<size_t>(form->NameLstBx->ItemIndex())]), "Beta");
}

TEST_F(NamesPanelTest, ThePanelsMatchTheirGoldenPictures) {
  // Bookmarks with two rows highlighted and a typed prefix; index entries with details.
  Open("par 0 " + Bookmark(0, "Alpha", "a") + Bookmark(1, "Beta", "b") + Bookmark(2, "Gamma", "c") +
       "\" \"{field< #3 kind 0 type 4 \"XE \\\"Apple\\\" \\\\b\"}{field> #3 kind 0 type 4}"
       "{field< #4 kind 0 type 4 \"XE \\\"Pear\\\" \\\\t \\\"Fruit\\\"\"}{field> #4 kind 0 type 4}{containerbreak}\n");
  GeneralOptions.Flags |= 0x20000u;  // by name
  bookmarks->Update();
  bookmarks->SetItemIndex(0);
  bookmarks->Marked = {true, false, true};
  Type(*bookmarks, "ga");
  index->SetItemIndex(1);
  // Lets pending painting finish before the window's buffer is read.
  driver.Pump();
  TBitmap* window = form.Buffer();
  ASSERT_NE(window, nullptr);
  for (TNamesPanel* p : {static_cast<TNamesPanel*>(bookmarks), static_cast<TNamesPanel*>(index)}) {
    TBitmap picture;
    picture.SetSize(p->Width(), 120);
    // Both panels sit directly on the form, so their Left and Top are already positions in its
    // buffer. The top 120 pixels of each are compared.
    picture.Canvas().CopyRect({0, 0, p->Width(), 120}, window->Canvas(), {p->Left(), p->Top(), p->Left() + p->Width(), p->Top() + 120});
    EXPECT_TRUE(MatchesGoldenPicture(picture, p == bookmarks ? "panels/bookmarks-panel.png" : "panels/index-panel.png"));
  }
}

// LibreOffice reads the renamed bookmark and the link that now names it from the RTF we save.
TEST_F(NamesPanelTest, LibreOfficeFindsTheRenamedBookmarkAndItsLink) {
  REQUIRE_TOOL("soffice");
  Open("par 0 " + Bookmark(0, "Chapter", "Chapter one") + "\" and \"" + Link(1, "Chapter", "back to it") + "{containerbreak}\n");
  bookmarks->SetItemIndex(0);
  SetStrEditFormHook([](const WideString&, WideString& text) {
    text = u"Opening";
    return true;
  });
  // Yes to updating the links; otherwise the link would still name Chapter and the check for
  // #Opening would fail.
  answer = mrYes;
  ExecuteCommand(4532);
  const std::string dir = ::testing::TempDir() + "zex-bookmark-rename";
  SysForceDirectories(dir);
  const std::string rtf = dir + "/renamed.rtf";
  doc->FileName = Utf8ToWide(rtf);
  TDocSavingOptions o;
  o.Format = dfRtf;
  doc->SetRangeToMainPart(o.Range);
  // WriteFile returns false when the file was saved.
  ASSERT_FALSE(doc->WriteFile(o));
  ASSERT_TRUE(ConvertWithLibreOffice("bookmark", {rtf}, "fodt", dir));
  std::string report;
  // The converted file must have the bookmark Opening and a link to it, and no bookmark Chapter.
  // The script's output is shown if the check fails.
  EXPECT_TRUE(RunTool({"python3", std::string(ZEX_TEST_DATA) + "/../files/check_fodt.py", dir + "/renamed.fodt",
                       "bookmark|Opening", "link|#Opening", "not|bookmark|Chapter"},
                      60, &report))
      << report;
}

TEST(BookmarkNameRules, ReservedInAnyCase) {
  for (const char16_t* name : {u"_PictureBullets", u"_picturebullets", u"_PICTUREBULLETS"})
    EXPECT_TRUE(IsReservedBookmarkName(name));
  // One letter short of the reserved name: the whole name has to match, not just its beginning.
  EXPECT_FALSE(IsReservedBookmarkName(u"_PictureBullet"));
}

}  // namespace
