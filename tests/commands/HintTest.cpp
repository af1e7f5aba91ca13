/*
 * Checks the hint text that a command shows and the captions behind it. A hint is joined from
 * parts: the bold caption with its key, then a help text, what the command would act on or why it
 * is unavailable, and a pointer to F1. The tests therefore mostly compare the start or the end of
 * the string, or look for one part in it. The outcome depends on global state, namely the target
 * document and its selection, the mouse tool mode, the edit options and the clipboard, which the
 * fixture brings to a known start for the hint tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/StandIns.h"
#include "commands/ToolbarCustomizing.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "tests/support/DocBuilder.h"

namespace {

// The size test comes first because the subtraction is unsigned: a tail longer than s would wrap
// round to a huge position and compare would throw.
bool EndsWith(const WideString& s, const WideString& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool Has(const WideString& s, const WideString& part) { return s.find(part) != WideString::npos; }

class Hints : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    ToolbarCustomizeFlag() = 0;
    MouseToolMode() = 0;
    FormatBrush() = TFormatBrush{};
    CommandStateFlags() = kCmdClipboardUnexamined;
    ClipboardClear();
    edit_ = EditOptions;
  }
  // The document is popped off the target stack here, while doc_ still owns it; members are
  // destroyed only after TearDown.
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    EditOptions = edit_;
    MouseToolMode() = 0;
    ClipboardClear();
  }
  // A paragraph of plain and bold text.
  TDoc* Target() {
    doc_ = BuildPars({R"("plain "{Bold=1}"bold")"}, true);
    PushActiveDocument(doc_.get());
    return doc_.get();
  }
  std::unique_ptr<TDoc> doc_;
  TEditOptions edit_;
};

TEST_F(Hints, TheHintNamesCaptionKeyTextAndHelp) {
  const WideString hint = GetCommandHint(100);
  EXPECT_EQ(hint.rfind(u"^bCreate a new document^d     ^b^CCtrl+N^d^p^p", 0), 0u) << WideToUtf8(hint);
  EXPECT_FALSE(Has(hint, u"#200000"));
  EXPECT_TRUE(EndsWith(hint, u"^p^pPress ^bF1^d for more details.")) << WideToUtf8(hint);
  // The help number is left behind by the latest GetCommandHint call, so it is read before another
  // hint is asked for.
  EXPECT_EQ(HintHelpId(), 200000);
  // A command without a hint text or help topic: the caption alone, and the help id cleared.
  EXPECT_EQ(GetCommandHint(3760),
            u"^bSelect current word^d     ^b^CCtrl+K, T^d^p^p^DThis command is currently unavailable because there is "
            u"no active document.^A");
  EXPECT_EQ(HintHelpId(), 0);
  // While the toolbars are customised no reason is given.
  ToolbarCustomizeFlag() = 1;
  EXPECT_FALSE(Has(GetCommandHint(3760), u"^D"));
}

TEST_F(Hints, ADisabledPasteSaysTheClipboardHasNothingToPaste) {
  Target();
  const WideString hint = GetCommandHint(3360);
  EXPECT_TRUE(EndsWith(hint, u"^p^p^D" + FormatMsgW(1646, {MsgW(1535 + 9)}) + u"^A")) << WideToUtf8(hint);
}

TEST_F(Hints, FormatCommandsSayWhatTheyActOnAndWhenTheSelectionIsMixed) {
  TDoc* doc = Target();
  struct Case {
    TCommandId id;
    bool select;         // the whole paragraph (plain and bold) is selected
    uint32_t editFlags;  // 0x80: format the word at the caret
    int32_t target, mixed;
  } cases[] = {
      {12120, true, 0, 1493, 1506},   // bold differs across the selection
      {12140, true, 0, 1493, 0},      // italic does not
      {12120, false, 0x80, 1495, 0},  // the word at the caret
      {12120, false, 0, 1497, 0},     // nothing to apply to
      {9080, true, 0, 1494, 0},      {9080, false, 0, 1496, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.select)
      doc->SelectRange(0, 0, 0, doc->ParLength(0) - 1, 0);
    else
      doc->SelectRange(0, 1, 0, 1, 0);
    // Bit 0x80 is cleared from the saved flags and then set only if the case has it, so one case
    // cannot leak into the next.
    EditOptions.Flags = (edit_.Flags & ~0x80u) | c.editFlags;
    const WideString hint = GetCommandHint(c.id);
    EXPECT_TRUE(Has(hint, u"^p^p" + MsgW(c.target))) << WideToUtf8(hint);
    // A mixed selection adds one more message after the target message. Where mixed is 0, the hint
    // must end with the target message, which shows that nothing was added.
    if (c.mixed)
      EXPECT_TRUE(EndsWith(hint, u"^p^p" + MsgW(c.mixed))) << WideToUtf8(hint);
    else
      EXPECT_TRUE(EndsWith(hint, MsgW(c.target))) << WideToUtf8(hint);
  }
  // The Highlight mode explains itself.
  MouseToolMode() = 4;
  EXPECT_TRUE(EndsWith(GetCommandHint(704), MsgW(1524)));
}

TEST(CommandCaptions, ClipboardAndValueCaptions) {
  InstallCommandLayer();
  const std::pair<TCommandId, const char16_t*> clip[] = {{3200, u"&Delete"},
                                                         {3340, u"&Copy"},
                                                         {3381, u"Paste As New Rows"},
                                                         {3382, u"Paste As New Columns"},
                                                         {3383, u"Paste Cells"},
                                                         {3420, u"C&ut"},
                                                         {3360, u"&Paste"},
                                                         {3380, u"&Paste"}};
  for (const auto& [id, caption] : clip) EXPECT_EQ(ClipboardCommandCaption(id), caption) << id;
  EXPECT_EQ(TablePasteCommand(), 3360);  // no table paste without a document

  TValueCommand v;
  v.Name = u"Arial";
  v.Size = u"10.5";
  EXPECT_EQ(ValueCommandCaption(0, v), u"Font (Arial)");
  EXPECT_EQ(ValueCommandCaption(1, v), u"Font size (10.5 pt)");
  v.Color = kAutoColor;
  EXPECT_EQ(ValueCommandCaption(2, v), u"Font color (Auto)");
  // The same kAutoColor has another name as a highlight: "(None)", whose own brackets stand inside
  // those of the caption.
  EXPECT_EQ(ValueCommandCaption(3, v), u"Highlight color ((None))");
  v.Color = 0x0000FF;
  EXPECT_EQ(ValueCommandCaption(2, v), u"Font color (" + GetColorName(0x0000FF) + u")");
}

TEST(CommandCaptions, CategoriesListCommandsWithCaptions) {
  InstallCommandLayer();
  const int sizes[kCommandCategoryCount] = {45, 66, 42, 42, 50, 53, 24, 0, 0, 0, 3, 7, 7, 6, 6,  9,
                                            12, 11, 6,  15, 11, 3,  6,  6, 7, 4, 2, 4, 3, 2, 10, 0};
  for (int k = 0; k < kCommandCategoryCount; ++k) {
    EXPECT_EQ(static_cast<int>(CommandCategory(k).size()), sizes[k]) << k;
    for (TCommandId id : CommandCategory(k)) EXPECT_FALSE(GetCommandCaption(id, 2).empty()) << id;
  }
  // 703 stands in categories 5 and 29: listed once, with its caption.
  TStringList list;
  AddCategoryCommands(list, (1u << 29) | (1u << 5));
  // Category 5 has 53 commands and category 29 has 2; with 703 in both, 53 + 2 - 1 = 54. Command
  // 291 then comes last, at index 53, after all of category 5.
  EXPECT_EQ(list.Count(), 54);
  EXPECT_EQ(list.IndexOfObject(291), 53);
  EXPECT_EQ(list[list.IndexOfObject(703)], u"Magnifying Glass");
  const std::pair<uint8_t, uint8_t> positions[] = {{1, 0}, {13, 12}, {28, 13}, {14, 14}, {27, 31}, {0, 255}, {33, 255}};
  // 255 is the answer for a category without a position, here 0 and 33. The cast makes the failure
  // message print a number and not a character.
  for (const auto& [category, position] : positions) EXPECT_EQ(CategoryPosition(category), position) << int(category);
}

}  // namespace
