// The parameterised commands: zoom, styles, tabs, outline levels, fonts, cell shading, pictures
// and favourites.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/ParamCommands.h"
#include "dialogs/TabStops.h"
#include "document/Styles.h"
#include "document/Lists.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/UiConsts.h"
#include "tests/commands/FormatCommandsSupport.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TestFolders.h"

namespace {

using PF = TParFormat;

// The percent is narrowed to 16 bits before the command sees it, so test values must fit an
// int16_t; 700 does, which leaves the clamping to the command. Kind 0 asks for a plain percentage,
// and kind 1 is passed below to get FitMode 1.
void Zoom(int32_t percent, uint8_t kind = 0) {
  TZoomCommandParams p;
  p.Percent = static_cast<int16_t>(percent);
  p.Kind = kind;
  ExecuteCommandWithParam(206100, &p);
}

// The limits are 10 and 500, and a request beyond them lands on the nearer one instead of being
// refused.
TEST_F(FormatCommands, ZoomIsClampedAndSteppedWithinItsBounds) {
  TDoc* d = Target({R"("abc")"});
  Zoom(700);
  EXPECT_EQ(d->Zoom, 500);
  Zoom(5);
  EXPECT_EQ(d->Zoom, 10);
  // With kind 1 the percent of 0 is no zoom request. The plain 120 that follows must both set the
  // zoom and take the document out of the fit mode.
  Zoom(0, 1);
  EXPECT_EQ(d->FitMode, 1);
  Zoom(120);
  EXPECT_EQ(d->FitMode, 0);
  EXPECT_EQ(d->Zoom, 120);
  struct Step {
    int32_t from;
    uint8_t enlarge;
    int32_t step;
    int32_t to;
  } steps[] = {{120, 1, 10, 130}, {495, 1, 10, 500}, {15, 0, 10, 10}, {10, 0, 10, 10}, {500, 1, 25, 500}};
  for (const Step& s : steps) {
    // Each case sets its own start, so no row depends on the one before. 495 + 10 = 505 stops at
    // 500, 15 - 10 = 5 stops at 10, and a zoom already at a limit stays there.
    d->SetZoom(s.from);
    TZoomAtParams p;
    p.ZoomIn = s.enlarge;
    p.Step = s.step;
    ExecuteCommandWithParam(206200, &p);
    EXPECT_EQ(d->Zoom, s.to) << s.from;
  }
}

TEST_F(FormatCommands, SynchronizedSideBySideZoomsBothAndRemembersIt) {
  TDoc* a = Target({R"("a")"});
  docs.push_back(BuildPars({R"("b")"}, true));
  TDoc* b = docs.back().get();
  // The pair's state and the remembered zoom are global and are put back by hand at the end. Keep
  // the checks in between as EXPECT: a failing ASSERT would return before the restore and leave
  // pointers to this test's documents behind.
  const TSideBySideState saved = SideBySide();
  const int32_t zoom = GeneralOptions.SideBySide_Zoom, kind = GeneralOptions.SideBySide_ZoomKind;
  SideBySide().Docs[0] = a;
  SideBySide().Docs[1] = b;
  SideBySide().Synchronized = true;
  DocOpenFlags() |= kDocOpenSideBySide;
  Zoom(150);
  EXPECT_EQ(a->Zoom, 150);
  EXPECT_EQ(b->Zoom, 150);
  EXPECT_EQ(GeneralOptions.SideBySide_Zoom, 150);
  EXPECT_EQ(GeneralOptions.SideBySide_ZoomKind, 0);
  EXPECT_TRUE(DocOpenFlags() & kDocOpenSideBySide);
  // Not synchronized: only the target, though the zoom is still remembered for the pair.
  SideBySide().Synchronized = false;
  Zoom(80);
  EXPECT_EQ(a->Zoom, 80);
  EXPECT_EQ(b->Zoom, 150);
  EXPECT_EQ(GeneralOptions.SideBySide_Zoom, 80);
  // The complement is computed at least as wide as int, so the cast brings the mask back to 16
  // bits.
  DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenSideBySide);
  SideBySide() = saved;
  GeneralOptions.SideBySide_Zoom = zoom;
  GeneralOptions.SideBySide_ZoomKind = kind;
}

// Replaces the message box with a scripted answer and keeps the texts of the questions, so a test
// can check both what was asked and that nothing was.
class StyleCommands : public FormatCommands {
 protected:
  // The hook captures this fixture, so it has to go before the fixture does, even when a test ends
  // early on an ASSERT.
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    FormatCommands::TearDown();
  }
  // A later call replaces the answer but keeps the questions already recorded; clear the list
  // before checking that none was asked.
  void Answer(int answer) {
    SetMessageDlgHook([this, answer](const std::string& text, uint8_t, uint16_t) {
      asked.push_back(text);
      return answer;
    });
  }
  std::vector<std::string> asked;
};

TEST_F(StyleCommands, AnUnknownStyleNameIsOfferedAsANewStyle) {
  const std::string doc =
      "list 0 single=1 id=0\nlevel 0 style=23 text=\"-\"\n"
      "par 0 format{List=#0 LeftIndent=720} {Bold=1}\"one\"{containerbreak}\n"
      "par 1 format{List=#0} \"two\"{containerbreak}\n";
  TDoc* d = Target(doc);
  d->SelectRange(0, 0, 0, 3, 0);
  const std::string before = DumpDocument(*d);
  WideString name = u"Boxed";
  // Answering No must leave the whole document dump as it was, not just the selected paragraph.
  Answer(mrNo);
  ExecuteCommandWithParam(209050, &name);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("\"Boxed\""), std::string::npos);
  EXPECT_EQ(DumpDocument(*d), before);

  Answer(mrYes);
  ExecuteCommandWithParam(209050, &name);
  const int32_t index = d->Styles->IndexOfName(name);
  // ASSERT, because a negative index must not reach StyleAt. The new style is then expected to
  // carry the selection's own formatting: bold from the characters and the 720 indent from
  // paragraph 0.
  ASSERT_GE(index, 0);
  const TStyle* style = d->Styles->StyleAt(index);
  EXPECT_EQ(style->CharFormat.Bold, 1);
  EXPECT_EQ(style->ParFormat.Get(PF::LeftIndent), 720);
  TAutoList* own = ListOfFormat(style->ParFormat);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, ListOfFormat(d->Par(1)->Format)) << "the list that paragraph 1 shares is copied for the style";
  EXPECT_EQ(d->Par(0)->Format.Get(PF::Style), index);
  // A known name is applied without a question.
  asked.clear();
  d->SelectRange(1, 0, 1, 3, 0);
  ExecuteCommandWithParam(209050, &name);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(d->Par(1)->Format.Get(PF::Style), index);
  // An empty name gives the focus to the combo box.
  WideString empty;
  int32_t invoked = 0;
  // The comma expression stores the id and then returns true. The lambda refers to a local, so it
  // is cleared right after the command.
  BandServices().InvokeCommand = [&](int32_t id) { return invoked = id, true; };
  ExecuteCommandWithParam(209050, &empty);
  BandServices().InvokeCommand = nullptr;
  EXPECT_EQ(invoked, 209050);
}

TEST_F(FormatCommands, TabsDialogAppliesItsWidthAndOutlineLevelsTheirHeadings) {
  TDoc* d = Target({R"("one")", R"("two")"});
  d->SelectRange(0, 0, 1, 2, 0);
  int32_t preselected = 0;
  // Stands in for the dialog: writing the width and returning true is the user confirming 360.
  SetEditTabsFormHook([&](int32_t& width, int32_t& table, int32_t preselect) {
    preselected = preselect;
    EXPECT_EQ(table, 0);
    width = 360;
    return true;
  });
  ExecuteCommand(9280);
  SetEditTabsFormHook(nullptr);
  EXPECT_EQ(preselected, -1);
  EXPECT_EQ(d->DefaultTabInterval, 360);
  d->Undo(false);
  EXPECT_EQ(d->DefaultTabInterval, 720);

  // Taken after the undo above, so only the outline commands are counted. Both selected paragraphs
  // must change in a single operation.
  const uint32_t serial = d->GetLastOperationSerial();
  int32_t level = 0;
  ExecuteCommandWithParam(209150, &level);
  EXPECT_EQ(d->CountOperationsSince(serial), 1);
  for (int32_t p : {0, 1}) EXPECT_EQ(ParAttr(d, p, PF::OutlineLevel), 0) << p;
  // Already at the level: nothing to do, no step.
  ExecuteCommandWithParam(209150, &level);
  EXPECT_EQ(d->CountOperationsSince(serial), 1);
}

TEST_F(FormatCommands, FontBlockSetsSizeAndUnderlineWithAndWithoutTheBrush) {
  TDoc* d = Target({R"({Size=24}"abc")"});
  // The end offset is exclusive: offsets 0 and 1 get size 30, while the character at offset 2
  // keeps 24.
  d->SelectRange(0, 0, 0, 2, 0);
  int32_t size = 30;
  ExecuteCommandWithParam(212200, &size);
  EXPECT_EQ(CharAttr(d, 0, 0, caSize), 30);
  EXPECT_EQ(CharAttr(d, 0, 2, caSize), 24);
  // From here mouse tool mode 2 is on, and the commands write to the format brush instead of the
  // selection. The text is compared with this copy at the end to show that it stayed untouched.
  const std::string before = Text(d, 0);
  MouseToolMode() = 2;
  size = 40;
  ExecuteCommandWithParam(212200, &size);
  EXPECT_EQ(FormatBrush().CharFormat.Size, 40);
  int32_t underline = 3;
  ExecuteCommandWithParam(212400, &underline);
  EXPECT_EQ(FormatBrush().CharFormat.Underline, 3);
  // -1 clears the brush's underline to undefined instead of being stored as a value.
  underline = -1;
  ExecuteCommandWithParam(212400, &underline);
  EXPECT_EQ(FormatBrush().CharFormat.Underline, kUndefined32);
  // A font choice: the text's own font is taken, none (0) and a handle of no font are not.
  int32_t font = CharAttr(d, 0, 0, caFont);
  ASSERT_GT(font, 0);
  ExecuteCommandWithParam(212100, &font);
  EXPECT_EQ(FormatBrush().CharFormat.Font, font);
  // The 0 has to displace the valid font set just above; the second value then starts from
  // undefined and must not be stored.
  for (int32_t bad : {0, 0x7FFFFFF0}) {
    ExecuteCommandWithParam(212100, &bad);
    EXPECT_EQ(FormatBrush().CharFormat.Font, kUndefined32) << bad;
  }
  EXPECT_EQ(Text(d, 0), before);
}

TEST_F(FormatCommands, CellShadingTakesOnlyTheTouchedCells) {
  TDoc* d = Target({R"("a"{cell})", R"("b"{cell})", R"("c"{cell})", R"({row})", R"("d"{cell})", R"("e"{cell})",
                    R"("f"{cell})", R"({row})"});
  d->SelectRange(1, 0, 2, 1, 0);  // the second and third cells of row 1
  uint32_t color = 0x00FF00;
  ExecuteCommandWithParam(215100, &color);
  // Rows are looked up by the paragraph that ends them: cells are paragraphs 0 to 2 and 4 to 6,
  // row ends 3 and 7. 0xFF000000 is what an unshaded cell holds.
  const TRowFormat& first = d->GetTableRow(3)->Format;
  const TRowFormat& second = d->GetTableRow(7)->Format;
  EXPECT_EQ(first.Cells[0].Shading, 0xFF000000u);
  EXPECT_EQ(first.Cells[1].Shading, color);
  EXPECT_EQ(first.Cells[2].Shading, color);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(second.Cells[c].Shading, 0xFF000000u) << c;
  d->Undo(false);
  // Fetched again instead of read through the earlier reference, so the check does not rely on
  // undo keeping the same row object.
  EXPECT_EQ(d->GetTableRow(3)->Format.Cells[1].Shading, 0xFF000000u);
  // A caret shades its own cell.
  d->Selection->Reset();
  // Paragraph 5 is "e", the second cell of the second row. The selection is reset first so that
  // the caret alone decides.
  d->Caret.Pos = TTextPos{5, 0};
  ExecuteCommandWithParam(215100, &color);
  EXPECT_EQ(d->GetTableRow(7)->Format.Cells[1].Shading, color);
  EXPECT_EQ(d->GetTableRow(7)->Format.Cells[0].Shading, 0xFF000000u);
}

TEST_F(FormatCommands, ChosenPicturesAreInsertedOneOperationEach) {
  TDoc* d = Target({R"("ab")"});
  d->SelectRange(0, 1, 0, 1, 0);
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string dir = "/tmp/zex-pictures-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::vector<WideString> files;
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir + "/p" + std::to_string(i) + ".png";
    // The temporary stream closes at the end of this statement, so the picture is complete on disk
    // before the command reads it.
    std::ofstream(path, std::ios::binary) << MakeTestPicture("png", 10 + i, 10);
    files.push_back(Utf8ToWide(path));
  }
  // A value no folder has, so the comparison below also fails if the dialog hook never ran.
  WideString folderSeen = u"unset";
  SetFileDialogHook([&](TFileDialogRequest& r) {
    folderSeen = Utf8ToWide(r.Folder);
    EXPECT_TRUE(r.PictureDialog && r.MultiSelect && !r.Save);
    for (const WideString& f : files) r.Paths.push_back(WideToUtf8(f));
    return true;
  });
  const uint32_t serial = d->GetLastOperationSerial();
  WideString folder = Utf8ToWide(dir);
  ExecuteCommandWithParam(204500, &folder);
  EXPECT_EQ(folderSeen, folder);
  EXPECT_EQ(d->CountOperationsSince(serial), 3);
  EXPECT_EQ(d->Graphics->Count, 3);
  // Cancelled: nothing.
  SetFileDialogHook([](TFileDialogRequest&) { return false; });
  ExecuteCommandWithParam(204500, nullptr);
  SetFileDialogHook(nullptr);
  EXPECT_EQ(d->CountOperationsSince(serial), 3);
  std::filesystem::remove_all(dir);
}

class FavoriteCommands : public ScratchHome {
 protected:
  // The test's hook writes to a local vector that no longer exists by now, so it must be removed
  // before anything else can show a message.
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    ScratchHome::TearDown();
  }
};

TEST_F(FavoriteCommands, AFavoriteIsALinkInTheFavoritesFolderAndItsNameStaysThere) {
  std::vector<std::string> errors;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    errors.push_back(text);
    return static_cast<int>(mrOk);
  });
  // Cleared first, so finding the flag set afterwards proves that the command set it.
  CommandStateFlags() &= ~kCmdReadFavorites;
  // No name is given, so the link takes the target's file name without its extension: Report.rtf
  // becomes Report.desktop.
  TFavoriteParams fav;
  fav.Target = W(root + "docs/Report.rtf");
  ExecuteCommandWithParam(200600, &fav);
  const std::string folder = WideToUtf8(FavoritesFolder());
  EXPECT_EQ(SortedFolderEntries(folder), "Report.desktop ");
  EXPECT_EQ(ResolveShortcut(FavoritesFolder() + u"Report.desktop"), fav.Target);
  EXPECT_TRUE(CommandStateFlags() & kCmdReadFavorites);
  EXPECT_TRUE(errors.empty());
  // Names that would leave the folder or are no file names are refused with a message.
  for (const char16_t* bad : {u"..", u".", u"../escape", u"a/b"}) {
    fav.Name = bad;
    errors.clear();
    ExecuteCommandWithParam(200600, &fav);
    EXPECT_EQ(errors.size(), 1u) << WideToUtf8(bad);
  }
  EXPECT_EQ(SortedFolderEntries(folder), "Report.desktop ");
  // Searching for the bare word also catches a link written with an extension added.
  EXPECT_EQ(SortedFolderEntries(root + "home/.local/share").find("escape"), std::string::npos);
}

}  // namespace
