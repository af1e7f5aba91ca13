// What the settings apply to documents and windows: view records, palettes, the refresh after the
// Options dialog, the envelope styles and the view flag taken from the active document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/ConfigApply.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/ColorModes.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "tests/support/ScratchHome.h"

namespace {

// Starts each test with no active document, no counted commands, mouse mode 0 and reset view
// switches, since this state is global and would carry over from the test before.
class ConfigApplyTest : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    ResetExecutedCommands();
    MouseToolMode() = 0;
    ResetViewSwitches();
    SetActiveDoc(nullptr);
  }
  void TearDown() override {
    SetActiveDoc(nullptr);
    ScratchHome::TearDown();
  }
  static std::vector<uint8_t> Switches() { return {ViewSwitches(), ViewSwitches() + 4}; }
};

TEST_F(ConfigApplyTest, ViewRecordFollowsThePreviewFlag) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  EXPECT_EQ(ViewModeRecordFor(nullptr), ConfigMan()->ViewRecord);
  EXPECT_EQ(ViewModeRecordFor(doc.get()), ConfigMan()->ViewRecord);
  doc->PreviewMode = 1;
  EXPECT_EQ(ViewModeRecordFor(doc.get()), ConfigMan()->PreviewViewRecord);

  // The preview record's defaults: switches 0 0 2 1 and mouse mode 3 (command 703).
  ApplyDocViewMode(doc.get());
  EXPECT_EQ(Switches(), (std::vector<uint8_t>{0, 0, 2, 1}));
  EXPECT_EQ(LastExecutedCommand(), 703);
  EXPECT_EQ(MouseToolMode(), 3);
  // Back out of preview: the view record returns to the normal mouse mode.
  doc->PreviewMode = 0;
  // Mouse mode 3 is still set from the preview, so the view record's mode 0 counts as a change and
  // runs command 700 + 0.
  ApplyDocViewMode(doc.get());
  EXPECT_EQ(Switches(), (std::vector<uint8_t>{0, 0, 3, 1}));
  EXPECT_EQ(LastExecutedCommand(), 700);
  EXPECT_EQ(MouseToolMode(), 0);
}

TEST_F(ConfigApplyTest, ApplyViewRecordRunsACommandOnlyForAnotherMouseMode) {
  struct Case {
    uint8_t startMode;
    // Bytes 0 to 3 are the view switches and byte 4 is the mouse mode.
    uint8_t record[5];
    int32_t commands;  // commands run by the apply
    uint8_t endMode;
  } cases[] = {
      {0, {1, 1, 0, 0, 0}, 0, 0},  // same mode: switches only
      {0, {0, 1, 2, 1, 4}, 1, 4},  // another mode: its command
      {5, {1, 0, 3, 0, 5}, 0, 5},
      {5, {1, 0, 3, 0, 0}, 1, 0},  // back to the normal mode: command 700
  };
  // The mouse tools act on a document.
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TCommandTargetScope target(doc.get());
  for (const Case& c : cases) {
    ResetExecutedCommands();
    MouseToolMode() = 0;
    // Command 700 + n sets mouse mode n, here 705 for mode 5; start mode 0 is already in force.
    if (c.startMode) ExecuteCommand(700 + c.startMode);
    // Read after the setup command, so that only commands run by the apply are counted: with start
    // mode 5 and record mode 5 the difference is 0.
    int32_t before = ExecutedCommandCount();
    ApplyViewRecord(c.record);
    SCOPED_TRACE(int(c.record[4]));
    EXPECT_EQ(Switches(), (std::vector<uint8_t>(c.record, c.record + 4)));
    EXPECT_EQ(ExecutedCommandCount() - before, c.commands);
    EXPECT_EQ(MouseToolMode(), c.endMode);
  }
}

TEST_F(ConfigApplyTest, LoadingTheViewSectionAppliesTheViewRecord) {
  const std::string text = "[View]\r\nCtrls=131329\r\n";  // 0x20101: b0 1, b1 1, b2 2, b3 0
  WriteFileAtomic(root + "in.ini", text.data(), text.size());
  TIniFile ini(W(root + "in.ini"), TIniFile::imRead);
  ConfigMan()->LoadFrom(ini);
  EXPECT_EQ(Switches(), (std::vector<uint8_t>{1, 1, 2, 0}));
  EXPECT_EQ(ExecutedCommandCount(), 0);  // the view record's mouse mode is the normal one
}

TEST_F(ConfigApplyTest, PreviewDocumentsDrawWithThePrintingPalette) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TColorManager* m = ColorManager();
  int32_t screen = m->ScreenPalette->Entries[1].Color, print = m->GetPrintPalette()->Entries[1].Color;
  // If both palettes gave entry 1 the same colour, the loop below could not tell which one is
  // selected.
  ASSERT_NE(screen, print);
  for (uint8_t preview : {1, 0, 1}) {
    doc->PreviewMode = preview;
    SelectPaletteForDocument(doc.get());
    EXPECT_EQ(GetPaletteColor(1), preview ? print : screen);
  }
  // The last pass leaves the printing palette selected, so the screen palette is put back.
  UseScreenPalette();
}

TEST_F(ConfigApplyTest, ChangedSettingsRefreshEverythingAndTrimTheHistories) {
  std::vector<std::string> calls;
  TConfigLinks& l = ConfigLinks();
  l.RefreshMainWindow = [&] { calls.push_back("main"); };
  l.RefreshDocCaptions = [&] { calls.push_back("captions"); };
  l.RefreshToolbars = [&] { calls.push_back("toolbars"); };
  // Records the length of the find history at the moment of the call; "spelling 2" below therefore
  // shows that the histories are trimmed before the spell checker takes the settings.
  l.SpellcheckerTakeSettings = [&] { calls.push_back("spelling " + std::to_string(l.FindHistory.size())); };
  l.FindHistory = {u"a", u"b", u"c", u"d"};
  l.ReplaceHistory = {u"x"};
  for (const char16_t* p : {u"/a.rtf", u"/b.rtf", u"/c.rtf", u"/d.rtf"}) RecentLists[2]->Insert(0, p);
  // The limit holds for each history by itself: four find entries keep the first two, the single
  // replace entry stays, and the four recent files drop to two.
  GeneralOptions.Histories = 2;
  ColorModeBytes[0] = 1;  // the dark mode, chosen in the dialog

  ApplyChangedSettings();
  EXPECT_EQ(calls, (std::vector<std::string>{"main", "captions", "toolbars", "spelling 2"}));
  EXPECT_EQ(l.FindHistory, (std::vector<WideString>{u"a", u"b"}));
  EXPECT_EQ(l.ReplaceHistory.size(), 1u);
  EXPECT_EQ(RecentLists[2]->Count(), 2);
  EXPECT_EQ(MainWindowBackground, 0x505050u);  // RGB(80, 80, 80) of the dark interface colour

  GeneralOptions.Histories = 0;
  ApplyChangedSettings();
  EXPECT_TRUE(l.FindHistory.empty());
  EXPECT_EQ(RecentLists[2]->Count(), 0);
}

// A setting is used only as a whole: it must be RTF with balanced braces and hold both envelope
// styles. Otherwise the built-in text replaces it, in the setting as well as in the document.
TEST_F(ConfigApplyTest, EnvelopeStylesComeFromTheSettingOrTheBuiltInText) {
  TResource r = FindResource("RTF", "ENVADDRFNT");
  ASSERT_TRUE(r);
  const std::string builtIn(r.Text());
  // Its sizes of 28 and 18 differ from the built-in 24 and 20, so the size alone tells which text
  // a document came from.
  const std::string own =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Verdana;}}"
      "{\\stylesheet{\\f0\\fs20 Normal;}{\\s5\\sbasedon0\\snext5\\f1\\fs28\\b Envelope Address;}"
      "{\\s6\\sbasedon0\\snext6\\f0\\fs18\\i Envelope Return;}}\\pard\\par}";
  // In the "damaged" row two groups are never closed, and in "unbalanced close" the second brace
  // after \rtf1 closes a group that was not opened. Both rows hold the two style names, so the
  // names alone are not enough.
  struct Case {
    const char* what;
    std::string addrFont;
    bool kept;  // the setting's own styles are used
  } cases[] = {
      {"empty", "", false},
      {"not RTF", "Envelope Address; Envelope Return;", false},
      {"own styles", own, true},
      {"return style missing", "{\\rtf1{\\stylesheet{Normal;}{\\s5 Envelope Address;}}}", false},
      {"damaged", "{\\rtf1{\\stylesheet{\\s5 Envelope Address;}{\\s6 Envelope Return;}", false},
      {"unbalanced close", "{\\rtf1}}{\\stylesheet{\\s5 Envelope Address;}{\\s6 Envelope Return;}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvelopeOptions.AddrFont = c.addrFont;
    std::unique_ptr<TDoc> doc(EnvelopeAddressFont());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Form, nullptr);
    EXPECT_EQ(EnvelopeOptions.AddrFont, c.kept ? c.addrFont : builtIn);
    // The own text numbers its styles 5 and 6, yet they are found under the built-in ids 36 and
    // 37, so the numbers in the text do not decide the id.
    TStyle* address = doc->Styles->StyleAt(doc->Styles->IndexOfBuiltinId(36));
    TStyle* ret = doc->Styles->StyleAt(doc->Styles->IndexOfBuiltinId(37));
    ASSERT_NE(address, nullptr);
    ASSERT_NE(ret, nullptr);
    TCharFormat cf;
    address->GetFormats(&cf, nullptr, 0);
    TRegFont* font = FontOfHandle(cf.Font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FaceName, c.kept ? u"Verdana" : u"Arial");
    EXPECT_EQ(cf.Size, c.kept ? 28 : 24);
    EXPECT_EQ(cf.Bold, c.kept ? 1 : DefaultCharFormat.Bold);
    ret->GetFormats(&cf, nullptr, 0);
    EXPECT_EQ(cf.Size, c.kept ? 18 : 20);
    EXPECT_EQ(doc->Styles->StyleAt(address->BasedOn)->BuiltinId, 0);
  }
}

TEST_F(ConfigApplyTest, TheSplitOrientationOfTheActiveDocumentBecomesViewFlagBit12) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  const uint32_t bit = 1u << 12;
  // The orientation changes bit 12 alone: 0 turns 0x1001 into 1, and 1 turns 0 into 0x1000.
  struct Case {
    bool active, split;
    uint8_t orientation;
    uint32_t flagsBefore, flagsAfter;
  } cases[] = {
      {false, false, 0, bit, bit},  // no active document
      {true, false, 0, bit, bit},   // never split: the flag stays
      {true, true, 0, bit | 1, 1},
      {true, true, 1, 0, bit},
  };
  for (const Case& c : cases) {
    // The rows share one document, and those with split false need the value it was created with,
    // so they must stand before the rows that set an orientation.
    if (c.split) doc->SplitOrientation = static_cast<int8_t>(c.orientation);
    SetActiveDoc(c.active ? doc.get() : nullptr);
    ViewOptions.Flags = c.flagsBefore;
    TakeViewFlagFromActiveDocument();
    EXPECT_EQ(ViewOptions.Flags, c.flagsAfter);
  }

  // Saving takes the flag before [View] is written.
  ViewOptions.Flags = 0;
  // With the flags at 0 here, a bit 12 in the saved file can only have been taken from the
  // document during the save.
  doc->SplitOrientation = 1;
  SetActiveDoc(doc.get());
  std::string path = root + "out.ini";
  ConfigMan()->Save(DynamicOptions, W(path));
  TIniFile saved(W(path), TIniFile::imRead);
  saved.OpenSection("View");
  EXPECT_EQ(saved.ReadInteger("Flags", 0) & bit, bit);
}

}  // namespace
