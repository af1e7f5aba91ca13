// The bullets and numbering dialog and the list gallery: the gallery's first load, its changes kept
// across a settings save and a reload, the dialog's edits as scenario tables, its flags, the
// gallery commands, and golden pictures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/ListBoxEx.h"
#include "controls/ValEdit.h"
#include "dialogs/LevelTextEdit.h"
#include "dialogs/ListForm.h"
#include "dialogs/ListGallery.h"
#include "dialogs/Symbols.h"
#include "document/DialogLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "controls/AdvCombo.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScriptedDialog.h"

namespace {

// The bit of GeneralOptions.Flags that says the gallery has been changed. SaveAndReload stores the
// gallery text only while it is set, and a case clears it, together with the stored text, to start
// from the built-in lists.
constexpr uint32_t kCustomized = 0x200;

// A scratch clip library whose bullet folder holds three pictures, a fresh gallery and general
// settings, and the message boxes answered by script.
class ListGalleryHome : public ::testing::Test {
 protected:
  // The settings are copied before the first change to them. The pictures and the folder setting
  // must be in place before a gallery is loaded, because the load reads the bullet folder; the
  // fixture itself loads nothing and leaves that to the test or the derived fixture.
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    RegisterListBoxEx();
    savedGeneral_ = GeneralOptions;
    // Inches: the lengths of the cases are exact in hundredths of the unit.
    GeneralOptions.Measurements = muInch;
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/zex-lstgal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const std::string bullets = root_ + "/Clip Library/Images/Bullets/";
    ASSERT_TRUE(SysForceDirectories(bullets));
    // Each temporary stream closes at the end of its statement, so the files are complete before a
    // gallery load reads them. Three files are what makes the bulleted lists number 11 and not 8.
    for (const char* name : {"a.png", "b.png", "c.png"})
      std::ofstream(bullets + name, std::ios::binary) << MakeTestPicture("png", 16, 16);
    SetClipLibraryFolderForTest(Utf8ToWide(root_ + "/Clip Library/"));
    // The gallery and its settings are shared by the whole process, so whatever an earlier test
    // left is dropped: the loaded lists, the stored text, the flag and the three default indexes.
    FreeListGallery();
    GeneralOptions.ListGallery.clear();
    GeneralOptions.Flags &= ~kCustomized;
    for (int k = 0; k < 3; ++k) ListGalleryDefault(k) = 0;
    // Answer is read when a box is shown, not when the hook is set, so a test can switch between
    // mrYes and mrNo from one command to the next.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      Messages.push_back(text);
      return Answer;
    });
  }
  // The message hook captures this fixture and so must go before the fixture does. The settings
  // are put back last, so they end as SetUp found them whatever the calls before it do to them.
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    FreeListGallery();
    SetClipLibraryFolderForTest(WideString());
    SysRemoveTree(root_);
    GeneralOptions = savedGeneral_;
  }
  // What the settings would store, then a fresh gallery loaded from it.
  void SaveAndReload() {
    // The text has to be taken while the lists still exist, so this comes before FreeListGallery.
    // With the flag clear the stored text stays as it was.
    if (GeneralOptions.Flags & kCustomized) GeneralOptions.ListGallery = ListGalleryText();
    FreeListGallery();
    LoadListGallery(0);
  }
  // Each gallery list as its kind and first level's text and style, in gallery order.
  static std::vector<std::string> Describe() {
    std::vector<std::string> out;
    for (TAutoList* l : ListGalleryLists()) {
      std::string s = std::to_string(l->GetListKind()) + ":" + std::to_string(l->Levels[0].NumberStyle) + ":";
      // Units 0 to 8 stand for level numbers and are written as digits; other units are cut to
      // seven bits to keep the string plain. A list of kind 1 with style 4 and the text {0, ']'}
      // reads "1:4:0]", and a bullet U+2022 becomes 0x22, a double quote.
      for (char16_t c : l->Levels[0].NumberText) s += c < 9 ? '0' + c : static_cast<char>(c & 0x7F);
      if (l->Levels[0].Picture) s += ":picture";
      out.push_back(s);
    }
    return out;
  }
  // Returns copies, because ListGalleryDefault gives access to the stored index itself; a vector
  // taken before a reload still holds the old values after it.
  static std::vector<int32_t> Defaults() { return {ListGalleryDefault(0), ListGalleryDefault(1), ListGalleryDefault(2)}; }

  // Declared in the base class ahead of the other members, so it is built first and outlives the
  // document that the derived fixture holds.
  THeadlessDriver driver;
  // Texts collect in the order shown and are not cleared between commands; a test that counts them
  // a second time has to clear the vector first.
  std::vector<std::string> Messages;
  int Answer = mrYes;

 private:
  TGeneralOptions savedGeneral_;
  std::string root_;
};

// ---- The gallery

TEST_F(ListGalleryHome, FirstRunHoldsTheBuiltInListsAndOneBulletPerPicture) {
  LoadListGallery(0);
  const std::vector<TAutoList*>& lists = ListGalleryLists();
  // 23 is 11 bulleted lists (8 built in and 3 from the pictures), 7 numbered ones and 5 outlines.
  // The index limits 11 and 18 in the loop follow from these counts and move if a picture is added
  // to the folder.
  ASSERT_EQ(lists.size(), 23u);
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lists[i]->Levels[0].Picture != nullptr, i >= 8 && i < 11);
    EXPECT_EQ(lists[i]->GetListKind(), i < 11 ? 0 : i < 18 ? 1 : 2);
  }
  // The pictures' lists follow the eighth list, their numbers moved left to make room.
  EXPECT_EQ(lists[7]->ListId, 65542);
  const TListLevel& picture = lists[8]->Levels[0];
  // The first-line indent is negative, and its size must exceed the picture's width by at least 5
  // percent; multiplying by 100 and 105 keeps the test in whole numbers. A 16 pixel picture is 16
  // * 15 = 240 wide, so the indent must reach at least 252.
  EXPECT_GE(-picture.ParFormat.Get(TParFormat::FirstIndent) * 100, picture.Picture->Props.NaturalWidth * 105);
  EXPECT_EQ(picture.Picture->Props.NaturalWidth, 16 * 15);
  // The gallery document's own list table must have the same order as the gallery, so a picture's
  // list is inserted there at 8 and not appended.
  EXPECT_EQ(ListGalleryDocument()->ListOfLists->IndexOf(lists[8]), 8);
  // Lists made from the pictures do not count as a change, so nothing would be stored for them.
  EXPECT_FALSE(ListGalleryCustomized());
}

TEST_F(ListGalleryHome, ChangesSurviveASaveAndAReload) {
  struct Case {
    const char* Name;
    std::function<void()> Change;
  };
  const Case cases[] = {
      {"add",
       [] {
         auto* l = CreateAutoList();
         l->SingleLevel = 1;
         l->Levels[0].NumberStyle = 4;
         // The braces build the string unit by unit. A literal such as u"\0]" would end at its
         // first unit, because 0 is both the placeholder of the first level and the terminator.
         l->Levels[0].NumberText = std::u16string{0, u']'};
         AddToListGallery(l);
       }},
      {"edit",
       [] {
         ListGalleryKindLists(2)[1]->Levels[3].NumberText = std::u16string{u'<', 3, u'>'};
         // Writing straight into a level goes past the gallery's functions, so the flag has to be
         // raised by hand; without it SaveAndReload would store nothing and the edit would be
         // lost.
         MarkListGalleryCustomized();
       }},
      {"delete", [] { EXPECT_TRUE(DeleteFromListGallery(ListGalleryKindLists(1)[2])); }},
      {"move", [] {
         // The first numbered list is the default here, so the exchange also moves the default
         // index from 0 to 1, and the comparison of the defaults covers that too.
         const auto k = ListGalleryKindLists(1);
         ExchangeListGalleryEntries(k[0], k[1]);
       }},
      {"default", [] { ListGalleryDefault(2) = 3; MarkListGalleryCustomized(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case before has left its changes in the gallery, the stored text, the flag and the
    // defaults; all four are reset so that every case changes the same first-run gallery.
    FreeListGallery();
    GeneralOptions.ListGallery.clear();
    GeneralOptions.Flags &= ~kCustomized;
    for (int k = 0; k < 3; ++k) ListGalleryDefault(k) = 0;
    LoadListGallery(0);
    c.Change();
    EXPECT_TRUE(ListGalleryCustomized());
    // Taken as text after the change and before the save: the reload frees these list objects and
    // builds new ones, so pointers could not be compared.
    const std::vector<std::string> before = Describe();
    const std::vector<int32_t> defaults = Defaults();
    SaveAndReload();
    EXPECT_TRUE(ListGalleryCustomized());
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(Defaults(), defaults);
  }
}

TEST_F(ListGalleryHome, DefaultsFollowTheirListsAndCannotBeDeleted) {
  LoadListGallery(0);
  // The vector is a snapshot of pointers. numbered[2] goes on naming the same list after it moves,
  // while a new call to ListGalleryKindLists would give the new order.
  std::vector<TAutoList*> numbered = ListGalleryKindLists(1);
  ListGalleryDefault(1) = 2;
  EXPECT_FALSE(DeleteFromListGallery(numbered[2]));
  // Moving the default keeps it the default; deleting a list before it keeps it too.
  ExchangeListGalleryEntries(numbered[2], numbered[3]);
  // The default index goes from 2 to 3 with the exchange and back to 2 when the list at position 0
  // is deleted, while the list it points to stays the same.
  EXPECT_EQ(ListGalleryDefault(1), 3);
  EXPECT_EQ(ListGalleryDefaultList(1), numbered[2]);
  EXPECT_TRUE(DeleteFromListGallery(numbered[0]));
  EXPECT_EQ(ListGalleryDefaultList(1), numbered[2]);
  EXPECT_EQ(ListGalleryDefault(1), 2);
}

TEST_F(ListGalleryHome, AnUnreadableStoredGalleryFallsBackWithTheFlagClear) {
  // Three ways for a stored text to fail: RTF that breaks off, complete RTF that holds text but no
  // lists, and text that is no RTF.
  for (const char* stored : {"{\\rtf1 not a gallery", "{\\rtf1\\ansi Only text\\par}", "garbage"}) {
    SCOPED_TRACE(stored);
    FreeListGallery();
    GeneralOptions.ListGallery = stored;
    // The flag is raised so that the load tries the stored text. The default of 5 belongs to the
    // rejected gallery and has to fall back to 0 with it.
    GeneralOptions.Flags |= kCustomized;
    ListGalleryDefault(0) = 5;
    LoadListGallery(0);
    EXPECT_EQ(ListGalleryLists().size(), 23u);
    EXPECT_FALSE(ListGalleryCustomized());
    EXPECT_EQ(ListGalleryDefault(0), 0);
  }
}

// ---- The dialog

// A form prepared as ExecuteListForm prepares it, without running it.
class ListFormScenario : public ListGalleryHome {
 protected:
  void SetUp() override {
    ListGalleryHome::SetUp();
    LoadListGallery(0);
    doc = BuildPars({R"("one")", R"("two")"});
  }
  // The form is prepared but not run, so a test can call its handlers directly and look at its
  // fields between the steps. When no options are given it gets the fixture's member, which
  // outlives the returned form.
  std::unique_ptr<TListForm> Open(TAutoList* list, uint8_t flags, uint8_t level = 0,
                                  TGenerateListPreviewOptions* options = nullptr) {
    std::unique_ptr<TListForm> f = CreateForm<TListForm>();
    f->Prepare(list, level, doc.get(), u"List", flags, options ? options : &options_, nullptr);
    return f;
  }
  // Selects by the value stored with the entry and not by its row, so 255 finds "(None)" wherever
  // it stands. ControlChange then hands the box to the form, which carries the choice into the
  // current level.
  static void Choose(TListForm& f, TComboBox* box, intptr_t data) {
    box->SetItemIndex(box->IndexOfData(data));
    f.ControlChange(box);
  }
  // Sets the length in twips, 1440 to the inch. The cases use quarter inches such as 360, 720 and
  // 1080, which the fixture's inch setting shows as 0.25, 0.50 and 0.75 without rounding.
  static void SetLength(TListForm& f, TValEdit* e, int32_t twips) {
    e->SetLengthValue(twips);
    f.ControlChange(e);
  }
  std::unique_ptr<TDoc> doc;
  TGenerateListPreviewOptions options_;
};

// Builds nine levels, each showing the numbers of all levels down to its own. Level index 1 has
// the text {0 . 1 .}, the left indent 720 + 360 = 1080 and the first-line indent -360, so its
// number stands at 720; the edit cases below count on these values. Every call makes a new list,
// which lets a test compare its own with an untouched one.
std::unique_ptr<TAutoList> OutlineL1L2() {
  std::unique_ptr<TAutoList> l(CreateAutoList());
  for (int k = 0; k < 9; ++k) {
    l->Levels[k].NumberText.clear();
    for (int j = 0; j <= k; ++j) l->Levels[k].NumberText += std::u16string{static_cast<char16_t>(j), u'.'};
    l->Levels[k].ParFormat.Set(TParFormat::LeftIndent, 720 + 360 * k);
    l->Levels[k].ParFormat.Set(TParFormat::FirstIndent, -360);
  }
  return l;
}

TEST_F(ListFormScenario, MixedMarkerShowsItsTextAndATabStartsFromTheKindsDefault) {
  // The marker stands in place of a list pointer and means that there is no single list to show,
  // so no tab is selected and the panel takes the place of the level controls.
  auto f = Open(kMixedListMarker, lfGalleryHalf | lfNoListValid | lfApplyScope);
  EXPECT_TRUE(f->NoListPanel->Visible());
  EXPECT_TRUE(f->NoListLbl[1]->Visible());
  EXPECT_FALSE(f->NoListLbl[0]->Visible());
  EXPECT_EQ(f->TabCtrl1->TabIndex(), -1);
  EXPECT_FALSE(f->ApplyCmbBx->Visible());
  // The scope was asked for, but Prepare drops the flag again, as there is no one list to apply.
  EXPECT_EQ(f->Flags & lfApplyScope, 0);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    f->TabCtrl1->SetTabIndex(kind);
    f->TabCtrl1Change();
    ASSERT_TRUE(f->HasSingleList());
    // Choosing a tab leaves the mixed state and makes the default of that kind the current list,
    // compared here by content.
    EXPECT_TRUE(f->Current->SameAs(*ListGalleryDefaultList(kind), 0));
    EXPECT_FALSE(f->NoListPanel->Visible());
  }
}

TEST_F(ListFormScenario, NumberedLevelEditsFollowTheirRules) {
  struct Case {
    const char* Name;
    std::function<void(TListForm&)> Act;
    std::function<void(TListForm&)> Check;
  };
  const Case cases[] = {
      {"bullet and back restores the level",
       [](TListForm& f) {
         f.CurLevel().Start = 7;
         f.CurLevel().Alignment = 2;
         // The numbered level is changed just before the switch, so going back must restore the
         // level as it was at that moment, with start 7 and alignment 2, and not a fresh numbered
         // level.
         f.BulLvlRadBtn->SetChecked(true);
         f.ControlChange(f.BulLvlRadBtn);
         EXPECT_TRUE(f.BulLvlPanel->Visible());
         f.NumLvlRadBtn->SetChecked(true);
         f.ControlChange(f.NumLvlRadBtn);
       },
       [](TListForm& f) {
         EXPECT_EQ(f.CurLevel().Start, 7);
         EXPECT_EQ(f.CurLevel().Alignment, 2);
         EXPECT_EQ(f.CurLevel().NumberText, (std::u16string{0, u'.', 1, u'.'}));
         EXPECT_TRUE(f.NumLvlPanel->Visible());
       }},
      {"(None) at level 2 removes only its placeholder",
       [](TListForm& f) { Choose(f, f.NumStyleCmbBx, 255); },
       [](TListForm& f) {
         // The text was {0 . 1 .}. Taking out unit 1 leaves both full stops and the number of the
         // upper level, and with no number of its own the level has nothing to start at.
         EXPECT_EQ(f.CurLevel().NumberText, (std::u16string{0, u'.', u'.'}));
         EXPECT_FALSE(f.StartAtUpDnEdt->Enabled());
       }},
      {"deleting the placeholder gives (None), inserting it gives 1, 2, 3",
       [](TListForm& f) {
         f.LevelText->SetText(std::u16string{0, u'.', u'.'});
         // Without its own placeholder the level can show no number, so the form turns the style
         // to 255 by itself.
         f.LevelTextChanged();
         EXPECT_EQ(f.CurLevel().NumberStyle, 255);
         EXPECT_EQ(f.NumStyleCmbBx->ItemData(f.NumStyleCmbBx->ItemIndex()), 255);
         EXPECT_FALSE(f.StartAtUpDnEdt->Enabled());
         // Position 2 lies between the two full stops of {0 . .}. Inserting unit 1 there gives {0
         // . 1 .} and leaves the caret behind it at 3.
         f.LevelText->SetCaretPos(2);
         f.InsertLevelNumber(1);
       },
       [](TListForm& f) {
         EXPECT_EQ(f.CurLevel().NumberText, (std::u16string{0, u'.', 1, u'.'}));
         EXPECT_EQ(f.CurLevel().NumberStyle, 0);
         EXPECT_TRUE(f.StartAtUpDnEdt->Enabled());
         EXPECT_EQ(f.LevelText->CaretPos(), 3);
       }},
      {"inserting a placeholder already there moves it",
       [](TListForm& f) {
         // Position 4 is the end of {0 . 1 .}. A level's number may stand in the text once, so
         // unit 0 leaves the front and the result is {. 1 . 0}, not a text with two zeros.
         f.LevelText->SetCaretPos(4);
         f.InsertLevelNumber(0);
       },
       [](TListForm& f) { EXPECT_EQ(f.CurLevel().NumberText, (std::u16string{u'.', 1, u'.', 0})); }},
      {"legal numbering disables the style box",
       [](TListForm& f) {
         f.LegalNumChkBx->SetChecked(true);
         f.ControlChange(f.LegalNumChkBx);
       },
       [](TListForm& f) {
         EXPECT_EQ(f.CurLevel().Legal, 1);
         EXPECT_FALSE(f.NumStyleCmbBx->Enabled());
       }},
      {"start 0 with upper roman shows and stores 1",
       [](TListForm& f) {
         // Roman numerals have no zero. Choosing the style therefore raises the stored start to 1
         // and also the lowest value the field accepts, so that zero cannot be typed again.
         f.CurLevel().Start = 0;
         Choose(f, f.NumStyleCmbBx, 1);
       },
       [](TListForm& f) {
         EXPECT_EQ(f.CurLevel().Start, 1);
         EXPECT_EQ(f.StartAtUpDnEdt->Text(), u"I");
         EXPECT_EQ(f.StartAtUpDnEdt->Min, 1);
       }},
      {"the text indent keeps the number in place",
       [](TListForm& f) { SetLength(f, f.IndentParTextUpDnEdt, 1440); },
       [](TListForm& f) {
         // The number stands at left plus first-line indent, 1080 - 360 = 720. With the text moved
         // to 1440 the first-line indent becomes 720 - 1440 = -720.
         EXPECT_EQ(f.CurLevel().ParFormat.Get(TParFormat::LeftIndent), 1440);
         EXPECT_EQ(f.CurLevel().ParFormat.Get(TParFormat::FirstIndent), -720);  // the number stays at 720
       }},
      {"the number position keeps the text in place",
       [](TListForm& f) { SetLength(f, f.NumAlignUpDnEdt, 360); },
       [](TListForm& f) {
         // The text stays at 1080, so moving the number to 360 gives a first-line indent of 360 -
         // 1080 = -720.
         EXPECT_EQ(f.CurLevel().ParFormat.Get(TParFormat::LeftIndent), 1080);
         EXPECT_EQ(f.CurLevel().ParFormat.Get(TParFormat::FirstIndent), -720);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new list and a new form for each case, since the edits would otherwise carry over. The
    // form opens at level index 1, the second level, whose text and indents the cases start from.
    std::unique_ptr<TAutoList> list = OutlineL1L2();
    auto f = Open(list.get(), lfGalleryHalf, 1);
    ASSERT_EQ(f->Level, 1);
    ASSERT_TRUE(f->NumLvlPanel->Visible());
    c.Act(*f);
    c.Check(*f);
    // The caller's list is never touched.
    EXPECT_TRUE(list->SameAs(*OutlineL1L2(), 0));
  }
}

TEST_F(ListFormScenario, BulletIndentsKeepTheBulletOrTheText) {
  std::unique_ptr<TAutoList> list(CloneAutoList(*ListGalleryKindLists(0)[0]));
  auto f = Open(list.get(), lfGalleryHalf);
  ASSERT_TRUE(f->BulLvlPanel->Visible());
  SetLength(*f, f->IndentTextUpDnEdt, 1080);  // was li 720, fi -360: the bullet stays at 360
  EXPECT_EQ(f->CurLevel().ParFormat.Get(TParFormat::FirstIndent), -720);
  SetLength(*f, f->IndentBulUpDnEdt, 0);  // the text stays at 1080
  EXPECT_EQ(f->CurLevel().ParFormat.Get(TParFormat::LeftIndent), 1080);
  EXPECT_EQ(f->CurLevel().ParFormat.Get(TParFormat::FirstIndent), -1080);
}

TEST_F(ListFormScenario, FlagsShapeTheForm) {
  std::unique_ptr<TAutoList> numbered(CloneAutoList(*ListGalleryKindLists(1)[0]));
  {
    // Without the lower half the form is shorter and the gallery hidden.
    auto full = Open(numbered.get(), lfGalleryHalf);
    auto f = Open(numbered.get(), 0);
    EXPECT_LT(f->ClientRect().Height(), full->ClientRect().Height());
    EXPECT_FALSE(f->TabCtrl2->Visible());
    EXPECT_TRUE(full->TabCtrl2->Visible());
  }
  {
    // The entry for no list comes first.
    auto f = Open(numbered.get(), lfGalleryHalf | lfNoListValid);
    ASSERT_FALSE(f->BoxLists.empty());
    EXPECT_EQ(f->BoxLists[0], nullptr);
    // One more than the numbered lists of the gallery, for the null entry at the front; a box
    // index is therefore one higher than the list's place among its kind when lfNoListValid is
    // set.
    EXPECT_EQ(f->BoxLists.size(), 1 + ListGalleryKindLists(1).size());
  }
  {
    // A fixed kind keeps its tab only.
    auto f = Open(numbered.get(), lfGalleryHalf | lfFixedKind);
    EXPECT_EQ(f->TabCtrl1->Tabs().size(), 1u);
    // The list is of kind 1, yet its tab has index 0 because it is the sole tab left. With
    // lfFixedKind a tab index can't be read as a kind.
    EXPECT_EQ(f->TabCtrl1->TabIndex(), 0);
  }
  {
    // The scope box: disabled at entry 0 when a style uses the list.
    TAutoList* docList = doc->AddList(CloneAutoList(*numbered));
    // A format refers to a list by its handle, so the list has to be in the document before a
    // style can use it.
    doc->Styles->StyleAt(0)->ParFormat.Set(TParFormat::List, static_cast<int32_t>(docList->Handle));
    auto f = Open(docList, lfGalleryHalf | lfApplyScope);
    EXPECT_TRUE(f->ApplyCmbBx->Visible());
    EXPECT_FALSE(f->ApplyCmbBx->Enabled());
    EXPECT_EQ(f->ApplyCmbBx->ItemIndex(), 0);
    // Takes the list off the style again, so the next block tests the selection alone.
    doc->Styles->StyleAt(0)->ParFormat.Set(TParFormat::List, 0);
  }
  {
    // Disabled at entry 1 when the selection covers the list.
    TAutoList* docList = doc->AddList(CloneAutoList(*numbered));
    // Both paragraphs get the list and both are selected, so the selection and the list cover the
    // same text and a choice of scope would make no difference.
    for (int32_t p = 0; p < doc->ParCount(); ++p) doc->Par(p)->Format.Set(TParFormat::List, static_cast<int32_t>(docList->Handle));
    doc->SelectAll();
    auto f = Open(docList, lfGalleryHalf | lfApplyScope);
    EXPECT_FALSE(f->ApplyCmbBx->Enabled());
    EXPECT_EQ(f->ApplyCmbBx->ItemIndex(), 1);
  }
}

TEST_F(ListFormScenario, GalleryCommandsChangeTheGalleryAndRenameCancel) {
  std::unique_ptr<TAutoList> numbered(CloneAutoList(*ListGalleryKindLists(1)[0]));
  auto f = Open(numbered.get(), lfGalleryHalf);
  TDlgButton* cancel = f->DlgButtons()->Button(dbCancel);
  const WideString cancelCaption = cancel->Caption();
  EXPECT_FALSE(f->GalleryCommandEnabled(9508));
  // An equal list asks 1908; No adds nothing.
  Answer = mrNo;
  const size_t count = ListGalleryLists().size();
  f->RunGalleryCommand(9500);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("identical formatting"), std::string::npos);
  EXPECT_EQ(ListGalleryLists().size(), count);
  EXPECT_EQ(cancel->Caption(), cancelCaption);
  // Yes adds it after the numbered lists.
  Answer = mrYes;
  f->RunGalleryCommand(9500);
  EXPECT_EQ(ListGalleryLists().size(), count + 1);
  // The 7 built-in numbered lists and the added one; the bulleted lists and outlines keep their
  // counts.
  EXPECT_EQ(ListGalleryKindLists(1).size(), 8u);
  EXPECT_EQ(cancel->Caption(), u"Close");
  // This command was disabled before the gallery differed from its first state and becomes
  // available with the first change.
  EXPECT_TRUE(f->GalleryCommandEnabled(9508));
  // Deleting the default gives 1906 and keeps it.
  f->LstBx->SetItemIndex(0);
  Messages.clear();
  f->RunGalleryCommand(9504);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("default simple numbered list"), std::string::npos);
  EXPECT_EQ(ListGalleryKindLists(1).size(), 8u);
  // Moving right, then setting the default, then loading the highlighted entry.
  f->RunGalleryCommand(9506);
  EXPECT_EQ(f->LstBx->ItemIndex(), 1);
  EXPECT_EQ(ListGalleryDefault(1), 1);
  f->LstBx->SetItemIndex(3);
  f->RunGalleryCommand(9507);
  EXPECT_EQ(ListGalleryDefault(1), 3);
  f->RunGalleryCommand(9501);
  EXPECT_TRUE(f->Current->SameAs(*ListGalleryKindLists(1)[3], 0));
  // The changes stay after Cancel: they are the gallery's.
  f.reset();
  EXPECT_EQ(ListGalleryKindLists(1).size(), 8u);
  EXPECT_TRUE(ListGalleryCustomized());
}

TEST_F(ListFormScenario, AddingAndEditingGalleryListsRunNestedDialogsOnTheGalleryDocument) {
  std::unique_ptr<TAutoList> numbered(CloneAutoList(*ListGalleryKindLists(1)[0]));
  auto f = Open(numbered.get(), lfGalleryHalf);
  const size_t count = ListGalleryKindLists(1).size();
  struct Seen {
    // The starting values are ones the checks below would reject, so a nested dialog that never
    // opened cannot pass for one that was looked at.
    uint8_t Flags = 0xFF;
    WideString Caption;
    size_t Tabs = 0;
    bool GalleryHalf = true, OnDefault = false, OnGalleryDocument = false;
  };
  // Queues two steps, one that notes the state of the nested form and may pick a style, and one
  // that presses the button. Both must be queued before the command runs, because the command
  // returns only after the nested dialog has closed. A negative style picks nothing.
  auto nested = [&](Seen& seen, TAutoList* startsAs, intptr_t style, const char* button) {
    driver.AddStep(ActOn<TListForm>([&seen, startsAs, style](TListForm& n) {
      seen.Flags = n.Flags;
      seen.Caption = n.Caption();
      seen.Tabs = n.TabCtrl1->Tabs().size();
      seen.GalleryHalf = n.TabCtrl2->Visible();
      seen.OnDefault = n.HasSingleList() && n.Current->SameAs(*startsAs, 0);
      seen.OnGalleryDocument = n.Doc == ListGalleryDocument();
      if (style >= 0) Choose(n, n.NumStyleCmbBx, style);
    }));
    driver.AddStep(PressButton(button));
  };
  // 9502 with a current list: a copy of its kind's default, that kind's tab only, no lower half;
  // OK adds the result to the gallery.
  Seen added;
  nested(added, ListGalleryDefaultList(1), 4, "OK");
  f->RunGalleryCommand(9502);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(added.Flags, lfFixedKind);
  EXPECT_EQ(added.Caption, u"New List Format");
  EXPECT_EQ(added.Tabs, 1u);
  EXPECT_FALSE(added.GalleryHalf);
  EXPECT_TRUE(added.OnDefault);
  EXPECT_TRUE(added.OnGalleryDocument);
  ASSERT_EQ(ListGalleryKindLists(1).size(), count + 1);
  EXPECT_EQ(ListGalleryKindLists(1).back()->Levels[0].NumberStyle, 4);
  // 9503 on the highlighted entry: Cancel leaves it, OK changes it in place.
  f->LstBx->SetItemIndex(2);
  TAutoList* entry = f->HighlightedEntry();
  ASSERT_NE(entry, nullptr);
  // OK changes the entry itself, so its old levels are kept in a clone to compare with.
  const std::unique_ptr<TAutoList> before(CloneAutoList(*entry));
  // Cancel comes first because it must leave the entry equal to the clone; the OK round can then
  // start from the same levels.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Seen edited;
    nested(edited, before.get(), 2, ok ? "OK" : "Cancel");
    f->RunGalleryCommand(9503);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_EQ(edited.Caption, u"Edit List Format");
    EXPECT_EQ(edited.Flags, lfFixedKind);
    EXPECT_TRUE(edited.OnDefault) << "the nested dialog starts on the entry's levels";
    EXPECT_EQ(entry->SameAs(*before, 0), !ok);
    EXPECT_EQ(ListGalleryKindLists(1).size(), count + 1);
  }
  EXPECT_EQ(entry->Levels[0].NumberStyle, 2);
  // Without a current list 9502 starts from the bulleted default with every tab and no lower half.
  auto none = Open(nullptr, lfGalleryHalf | lfNoListValid);
  Seen fresh;
  nested(fresh, ListGalleryDefaultList(0), -1, "Cancel");
  none->RunGalleryCommand(9502);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(fresh.Flags, 0);
  EXPECT_EQ(fresh.Tabs, 3u);
  EXPECT_FALSE(fresh.GalleryHalf);
  EXPECT_TRUE(fresh.OnDefault);
  EXPECT_EQ(ListGalleryKindLists(0).size(), 11u);
}

// A style's list dialog: the lower half's second tab lists the lists other styles use; 9520
// associates the edited style with the highlighted one (message 1909 names the style), 9521
// dissociates it again.
TEST_F(ListFormScenario, TheStyleControlledTabAssociatesAndDissociates) {
  std::unique_ptr<TAutoList> outline = OutlineL1L2();
  TAutoList* used = doc->AddList(CloneAutoList(*outline));
  TStyle* other = doc->Styles->AddNewStyle();
  other->Name = other->DisplayName = u"Other";
  other->ParFormat.Set(TParFormat::List, static_cast<int32_t>(used->Handle));
  TStyle* edited = doc->Styles->AddNewStyle();
  edited->Name = edited->DisplayName = u"Edited";
  TGenerateListPreviewOptions options;
  options.Style = edited;
  options.StyleList = doc->Styles.get();
  // A new style goes to the end of the list, so the edited one, added last, has the highest index.
  options.StyleIndex = doc->Styles->StyleCount() - 1;
  auto f = Open(nullptr, lfGalleryHalf | lfNoListValid, 0, &options);
  ASSERT_EQ(f->TabCtrl2->Tabs().size(), 2u);
  EXPECT_EQ(f->TabCtrl2->TabIndex(), 0);
  EXPECT_FALSE(f->GalleryCommandEnabled(9521));
  f->TabCtrl2->SetTabIndex(1);
  f->ControlChange(f->TabCtrl2);
  // The second tab shows the document's lists themselves, not gallery entries, and this is the one
  // list that another style uses.
  ASSERT_EQ(f->BoxLists, (std::vector<TAutoList*>{used}));
  EXPECT_FALSE(f->GalleryCommandEnabled(9500));
  EXPECT_FALSE(f->GalleryCommandEnabled(9520)) << "nothing highlighted yet";
  f->LstBx->SetItemIndex(0);
  ASSERT_TRUE(f->GalleryCommandEnabled(9520));
  f->RunGalleryCommand(9520);
  EXPECT_EQ(f->Associated, used);
  ASSERT_TRUE(f->HasSingleList());
  EXPECT_TRUE(f->Current->SameAs(*used, 0));
  EXPECT_NE(f->Current, used) << "the dialog edits its working copy";
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("A word of caution"), std::string::npos);
  EXPECT_NE(Messages[0].find("\"Edited\""), std::string::npos);
  EXPECT_FALSE(f->GalleryCommandEnabled(9520)) << "the highlighted list is the associated one";
  ASSERT_TRUE(f->GalleryCommandEnabled(9521));
  f->RunGalleryCommand(9521);
  EXPECT_EQ(f->Associated, nullptr);
  EXPECT_EQ(f->TabCtrl2->TabIndex(), 0);
  EXPECT_FALSE(f->GalleryCommandEnabled(9521));
}

// The style operation runs the dialog on the document's lists as clones: a level edited there and
// OK make one undo step, which Undo takes back whole.
TEST_F(ListFormScenario, TheStyleOperationIsOneUndoStep) {
  doc = BuildPars({R"("one")"}, true);
  // The document reaches the dialog through this link. It is global, so it is cleared again after
  // the run.
  DialogLinks().ListForm = ExecuteListFormDialog;
  std::unique_ptr<TAutoList> outline = OutlineL1L2();
  TAutoList* used = doc->AddList(CloneAutoList(*outline));
  TStyle* style = doc->Styles->AddNewStyle();
  style->Name = style->DisplayName = u"Listed";
  style->ParFormat.Set(TParFormat::List, static_cast<int32_t>(used->Handle));
  style->ParFormat.Set(TParFormat::ListLevel, 1);
  const int32_t index = doc->Styles->StyleCount() - 1;
  // The dialog must open at the level the style uses, index 1, and the new number style goes into
  // that level. The steps are queued first because EditStyleListFormat returns only when the
  // dialog has closed.
  driver.AddStep(ActOn<TListForm>([](TListForm& f) {
    ASSERT_TRUE(f.HasSingleList());
    EXPECT_EQ(f.Level, 1);
    Choose(f, f.NumStyleCmbBx, 4);
  }));
  driver.AddStep(PressButton("OK"));
  doc->EditStyleListFormat(index);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  DialogLinks().ListForm = nullptr;
  // Style and list are looked up again by index after the edit and after Undo, because neither
  // operation promises to keep the earlier objects.
  const TStyle* after = doc->Styles->StyleAt(index);
  TAutoList* now = ListOfFormat(after->ParFormat);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->Levels[1].NumberStyle, 4);
  doc->Undo(false);
  const TStyle* undone = doc->Styles->StyleAt(index);
  TAutoList* back = ListOfFormat(undone->ParFormat);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->SameAs(*outline, 0)) << "one Undo takes the whole edit back";
  EXPECT_EQ(undone->ParFormat.Get(TParFormat::ListLevel), 1);
}

// The bullet buttons: "Symbol..." takes the picker's character and font, "Picture..." a picture
// file as a shape of the target document and remembers the file; Cancel, and a file that is no
// picture, change nothing.
TEST_F(ListFormScenario, SymbolAndPictureButtonsChooseTheBullet) {
  std::unique_ptr<TAutoList> bulleted(CloneAutoList(*ListGalleryKindLists(0)[0]));
  auto f = Open(bulleted.get(), lfGalleryHalf);
  TButton* symbol = f->Find<TButton>("BulSymbolBtn");
  TButton* picture = f->Find<TButton>("BulPicBtn");
  ASSERT_TRUE(symbol && picture);
  int32_t answer = 0;
  // One hook serves both clicks: answer is captured by reference, 0 acts as Cancel and any other
  // value is the chosen character. It is removed below before the local variable goes out of
  // scope.
  SetInsertSymbolFormHook([&answer](WideString& font, int32_t, const std::vector<uint32_t>*, uint8_t) {
    if (answer) font = u"DejaVu Sans";
    return answer;
  });
  const std::unique_ptr<TAutoList> start(CloneAutoList(*f->Current));
  symbol->Click();
  EXPECT_TRUE(f->Current->SameAs(*start, 0)) << "Cancel in the picker";
  answer = 0x2605;
  symbol->Click();
  EXPECT_EQ(f->Current->Levels[0].NumberText, u"\u2605");
  const TRegFont* font = FontOfHandle(f->Current->Levels[0].CharFormat.Font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FaceName, u"DejaVu Sans");
  SetInsertSymbolFormHook(nullptr);

  char tmpl[] = "/tmp/zex-bulpic-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/star.png", std::ios::binary) << MakeTestPicture("png", 12, 12);
  std::ofstream(dir + "/broken.png", std::ios::binary) << "not a picture";
  std::string chosen;
  // An empty path plays Cancel. The dialog must also ask for pictures, which is checked at every
  // click.
  SetFileDialogHook([&chosen](TFileDialogRequest& r) {
    EXPECT_TRUE(r.PictureDialog);
    if (chosen.empty()) return false;
    r.Path = chosen;
    return true;
  });
  GeneralOptions.LastBulPic.clear();
  // Counted before the three clicks, so a total of one more at the end also shows that Cancel and
  // the broken file left no shape behind.
  const int32_t shapes = doc->Graphics->Count;
  picture->Click();
  EXPECT_EQ(f->Current->Levels[0].Picture, nullptr) << "Cancel in the file dialog";
  chosen = dir + "/broken.png";
  picture->Click();
  EXPECT_EQ(f->Current->Levels[0].Picture, nullptr) << "a file that is no picture";
  chosen = dir + "/star.png";
  picture->Click();
  ASSERT_NE(f->Current->Levels[0].Picture, nullptr);
  EXPECT_EQ(doc->Graphics->Count, shapes + 1) << "the shape belongs to the target document";
  EXPECT_EQ(GeneralOptions.LastBulPic, Utf8ToWide(chosen));
  SetFileDialogHook(nullptr);
  SysRemoveTree(dir);
}

TEST_F(ListFormScenario, OkHandsOverANewListAndCancelLeavesTheCallersRecords) {
  std::unique_ptr<TAutoList> list = OutlineL1L2();
  TAutoList* const given = list.get();
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // The list and the level are passed in and may come back changed. The start values 3 and 7
    // differ from what the steps choose, so an unwanted write on Cancel would show; scope keeps
    // its 7 after OK as well, because lfApplyScope is not passed.
    TAutoList* chosen = given;
    uint8_t level = 3, scope = 7;
    const std::vector<TDialogStep> steps = {
        ActOn<TListForm>([](TListForm& f) {
          f.LvlLstBx->SetItemIndex(2);
          f.ControlChange(f.LvlLstBx);
          Choose(f, f.NumStyleCmbBx, 4);
        }),
        PressButton(ok ? "OK" : "Cancel")};
    for (const TDialogStep& s : steps) driver.AddStep(s);
    const bool result = ExecuteListFormDialog(u"List", chosen, level, doc.get(), lfGalleryHalf, &options_, nullptr, &scope);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_EQ(result, ok);
    EXPECT_EQ(scope, 7);
    if (!ok) {
      EXPECT_EQ(chosen, given);
      EXPECT_EQ(level, 3);
      continue;
    }
    ASSERT_NE(chosen, given);
    // After OK the caller owns the new list, so it is taken into a unique_ptr at once and freed
    // even when a later check fails.
    std::unique_ptr<TAutoList> owned(chosen);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(owned->Levels[2].NumberStyle, 4);
    EXPECT_TRUE(given->SameAs(*OutlineL1L2(), 0));
  }
}

TEST_F(ListFormScenario, DialogAndGalleryRowMatchTheirGoldenPictures) {
  std::unique_ptr<TAutoList> list = OutlineL1L2();
  auto f = Open(list.get(), lfGalleryHalf | lfApplyScope, 1);
  f->Show();
  // The pump lets the form paint; the buffer is read only after that.
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/list-form-outline.png"));
  f->Hide();
  // A row of the gallery's bulleted cells, the second highlighted, the first the default.
  std::unique_ptr<TAutoList> bulleted(CloneAutoList(*ListGalleryKindLists(0)[0]));
  auto bullets = Open(bulleted.get(), lfGalleryHalf);
  TBitmap row(4 * 120, 170, pf32bit);
  // The cells are drawn side by side, each 120 by 170, on a row painted white first, so the
  // picture does not depend on what a new bitmap holds.
  row.Canvas().FillRectColor({0, 0, 4 * 120, 170}, 0xFFFFFF);
  for (int i = 0; i < 4; ++i) bullets->DrawGalleryCell(row.Canvas(), i, {i * 120, 0, (i + 1) * 120, 170}, i == 1 ? odSelected : 0);
  EXPECT_TRUE(MatchesGoldenPicture(row, "dialogs/list-gallery-row.png"));
}

}  // namespace

namespace {

// One paragraph in each built-in gallery list (two in an outline: levels 1 and 2), written as RTF
// and read by LibreOffice: its text shows the labels it numbers.
TEST_F(ListGalleryHome, LibreOfficeNumbersTheBuiltInListsAsExpected) {
  REQUIRE_TOOL("soffice");
  GeneralOptions.Flags &= ~kCustomized;
  // A folder that does not exist adds no picture lists, so just the built-in ones are judged.
  SetClipLibraryFolderForTest(u"/nonexistent/");
  LoadListGallery(1);
  int32_t pars = 0;
  // This count has to follow the same rule as the loop that assigns the lists below, one paragraph
  // for a single-level list and two for an outline; otherwise p would run onto the closing plain
  // paragraph or stop short of it.
  for (TAutoList* g : ListGalleryLists()) pars += g->SingleLevel ? 1 : 2;
  std::string dump;
  for (int32_t i = 0; i < pars; ++i) dump += "par " + std::to_string(i) + " \"Item\"{containerbreak}\n";
  // LibreOffice reads the list level of a document's last paragraph as 0 whatever the file says:
  // a closing plain paragraph lets the last outline's second level be judged too.
  dump += "par " + std::to_string(pars) + " \"End\"{containerbreak}\n";
  std::unique_ptr<TDoc> doc = BuildDoc(dump);
  int32_t p = 0;
  for (TAutoList* g : ListGalleryLists()) {
    // The document gets a clone, so the gallery keeps its own list, and the paragraphs use the
    // handle of the list now in the document.
    TAutoList* list = doc->AddList(CloneAutoList(*g));
    for (int32_t level = 0; level < (g->SingleLevel ? 1 : 2); ++level, ++p) {
      doc->Par(p)->Format.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
      doc->Par(p)->Format.Set(TParFormat::ListLevel, level);
    }
  }
  char tmpl[] = "/tmp/zex-lstgal-lo-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The temporary stream closes here, so the whole file is on disk before the converter opens it.
  std::ofstream(dir + "/gallery.rtf", std::ios::binary) << DocumentRtf(*doc);
  ASSERT_TRUE(ConvertWithLibreOffice("lstgal", {dir + "/gallery.rtf"}, "txt:Text (encoded):UTF8", dir));
  std::ifstream in(dir + "/gallery.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SysRemoveTree(dir);
  // LibreOffice's RTF import leaves out legal numbering: its "Section" label keeps level 1 in
  // roman numerals, so only the level's own number is judged.
  for (const char* label : {"1.", "1)", "I.", "A.", "a)", "a.", "i.", "1.1.", "Article I.", "Section ", ".01 Item",
                            "I. Item\n        A. Item"})
    EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;
}

}  // namespace
