// The mouse tools, the spelling and hyphenation switches and the restart of Factory settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ToolCommands.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

class ToolCommands : public ::testing::Test {
 protected:
  std::unique_ptr<TDoc> doc;
  std::vector<std::string> messages;
  int answer = mrNo;
  uint32_t editFlags = 0;
  int32_t spellFlags = 0;

  void SetUp() override {
    doc = BuildPars({R"({Bold=1}"bold words")", R"("second")"}, true);
    PushActiveDocument(doc.get());
    MouseToolMode() = 0;
    FormatBrush() = TFormatBrush{};
    editFlags = EditOptions.Flags;
    spellFlags = GeneralOptions.SCFlags;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    MouseToolMode() = 0;
    FormatBrush() = TFormatBrush{};
    EditOptions.Flags = editFlags;
    GeneralOptions.SCFlags = spellFlags;
    SetMessageDlgHook(nullptr);
  }
  int32_t Runs() const { return CommandManager()->ExecutorRuns; }
};

TEST_F(ToolCommands, TheSameToolTwiceSwitchesItOff) {
  for (TCommandId id : {701, 702, 703, 704, 705, 706}) {
    SCOPED_TRACE(id);
    ExecuteCommand(id);
    EXPECT_EQ(MouseToolMode(), id - 700);
    EXPECT_EQ(doc->ViewModes[2], id - 700);
    ExecuteCommand(id);
    EXPECT_EQ(MouseToolMode(), 0);
  }
  ExecuteCommand(703);
  ExecuteCommand(701);
  EXPECT_EQ(MouseToolMode(), 1);
  ExecuteCommand(700);
  EXPECT_EQ(MouseToolMode(), 0);
}

TEST_F(ToolCommands, HighlightWithASelectionColoursItAtOnceAndLeavesNoTool) {
  for (TCommandId id : {704, 705}) {
    SCOPED_TRACE(id);
    doc->SelectRange(0, 0, 0, 4, 0);
    const int32_t runs = Runs();
    ExecuteCommand(id);
    EXPECT_EQ(MouseToolMode(), 0);
    // The tool's command and the font group's colour command ran, one undo step with its caption.
    EXPECT_EQ(Runs() - runs, 2);
    ASSERT_NE(doc->UndoOperation(), nullptr);
    EXPECT_EQ(doc->UndoOperation()->Caption, id == 704 ? 11 : 12);
  }
}

TEST_F(ToolCommands, TheBrushCapturesTheFormatAndLosesAColourToHighlightOrFontColor) {
  // A selection inside one paragraph: the characters' format, no paragraph format.
  doc->SelectRange(0, 0, 0, 4, 0);
  ExecuteCommand(702);
  ASSERT_EQ(MouseToolMode(), 2);
  EXPECT_EQ(FormatBrush().CharFormat.Bold, 1);
  EXPECT_TRUE(IsParFormatUndefined(FormatBrush().ParFormat));
  // Highlight and Font color strip their colour from the brush; the brush stays on.
  FormatBrush().CharFormat.Color = 0xFF;
  FormatBrush().CharFormat.BackColor = 0xFF00;
  ExecuteCommand(704);
  EXPECT_EQ(MouseToolMode(), 2);
  EXPECT_EQ(FormatBrush().CharFormat.BackColor, kUndefined);
  EXPECT_EQ(FormatBrush().CharFormat.Color, 0xFF);
  ExecuteCommand(705);
  EXPECT_EQ(FormatBrush().CharFormat.Color, kUndefined);
  ExecuteCommand(705);  // already undefined: nothing happens
  EXPECT_EQ(MouseToolMode(), 2);
  ExecuteCommand(702);
  EXPECT_EQ(MouseToolMode(), 0);
  // A selection across a paragraph end takes the paragraph format too.
  doc->SelectRange(0, 0, 1, 2, 0);
  ExecuteCommand(702);
  EXPECT_FALSE(IsParFormatUndefined(FormatBrush().ParFormat));
}

TEST_F(ToolCommands, ApplyingTheToolToANewSelection) {
  MouseToolMode() = 4;
  const int32_t runs = Runs();
  ApplyMouseToolToSelection();  // no selection: nothing
  EXPECT_EQ(Runs(), runs);
  doc->SelectRange(0, 0, 0, 4, 0);
  ApplyMouseToolToSelection();
  EXPECT_EQ(Runs() - runs, 1);
  ASSERT_NE(doc->UndoOperation(), nullptr);
  EXPECT_EQ(doc->UndoOperation()->Caption, 11);
}

TEST_F(ToolCommands, SpellcheckAsYouTypeAndZozozEriz) {
  // On with Zozoz Eriz on: No keeps both switches and asks for no refresh.
  GeneralOptions.SCFlags |= 0x80;
  EditOptions.Flags |= 1u << 12;
  ClearUIUpdateRequest();
  answer = mrNo;
  ExecuteCommand(825);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(GeneralOptions.SCFlags & 0x80, 0);
  EXPECT_NE(EditOptions.Flags & (1u << 12), 0u);
  EXPECT_FALSE(UIUpdateRequested());
  // Yes switches both off and remembers why; switching spelling on again offers Zozoz Eriz back.
  answer = mrYes;
  ExecuteCommand(825);
  EXPECT_EQ(GeneralOptions.SCFlags & 0x80, 0);
  EXPECT_EQ(EditOptions.Flags & (3u << 12), 2u << 12);
  ExecuteCommand(825);
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_NE(GeneralOptions.SCFlags & 0x80, 0);
  EXPECT_EQ(EditOptions.Flags & (3u << 12), 1u << 12);
  // 828 flips only the underline switch.
  const int32_t before = GeneralOptions.SCFlags;
  ExecuteCommand(828);
  EXPECT_EQ(GeneralOptions.SCFlags ^ before, 0x100);
}

TEST_F(ToolCommands, AutomaticHyphenationFlipsOnlyItsBit) {
  doc->HyphenationOptions[0] = 0x7A;
  doc->HyphenationOptions[1] = 3;
  doc->HyphenationOptions[2] = 250;
  ExecuteCommand(875);
  EXPECT_EQ(doc->HyphenationOptions[0], 0x7Bu);
  EXPECT_EQ(doc->HyphenationOptions[1], 3u);
  EXPECT_EQ(doc->HyphenationOptions[2], 250u);
  doc->Undo(false);
  EXPECT_EQ(doc->HyphenationOptions[0], 0x7Au);
}

TEST_F(ToolCommands, PageOrientationTurnsForTheCaretSectionOrTheSelectedOnes) {
  auto three = BuildPars({R"("one"{section})", R"("two"{section})", R"("three")"}, true);
  PushActiveDocument(three.get());
  auto landscape = [&](int s) { return three->Sections->Get<TSection>(s)->Page.Landscape; };
  // The caret in the second section: that section alone (choice 3).
  three->SetCaret(1, 1, 0, 0);
  ExecuteCommand(265);
  EXPECT_EQ(landscape(0), 0);
  EXPECT_EQ(landscape(1), 1);
  EXPECT_EQ(landscape(2), 0);
  // A selection across the first two sections: both (choice 4) take the caret page's turned state.
  three->SelectRange(0, 1, 1, 2, 0);
  const uint8_t turned = three->GetPageSetupSection(three->Caret.Pos.Par)->Page.Landscape == 1 ? 0 : 1;
  ExecuteCommand(265);
  EXPECT_EQ(landscape(0), turned);
  EXPECT_EQ(landscape(1), turned);
  EXPECT_EQ(landscape(2), 0);
  PopActiveDocument();
}

TEST_F(ToolCommands, PageSettingsOfSectionsThatDifferAreUndefined) {
  auto two = BuildPars({R"("one"{section})", R"("two")"}, true);
  PushActiveDocument(two.get());
  two->Sections->Get<TSection>(1)->Page.Width = 16000;
  TPageParams shown{};
  bool ok = false;
  FileCommandHost().PageFormat = [&](TDoc&, uint8_t& applyTo, void* params) {
    shown = *static_cast<TPageParams*>(params);
    static_cast<TPageParams*>(params)->Height = 20000;
    applyTo = 0;
    return ok;
  };
  // The caret: the first section's settings as they are; Cancel changes nothing.
  two->SetCaret(0, 1, 0, 0);
  ExecuteCommand(260);
  EXPECT_EQ(shown.Width, 12240);
  EXPECT_EQ(two->Sections->Get<TSection>(1)->Page.Width, 16000);
  ok = true;
  // Across both sections: the width differs and is undefined; the applied record sets the height
  // of both and keeps each width.
  two->SelectRange(0, 1, 1, 2, 0);
  ExecuteCommand(260);
  EXPECT_EQ(shown.Width, kUndefined);
  EXPECT_EQ(shown.Height, 15840);
  EXPECT_EQ(two->Sections->Get<TSection>(0)->Page.Width, 12240);
  EXPECT_EQ(two->Sections->Get<TSection>(1)->Page.Width, 16000);
  EXPECT_EQ(two->Sections->Get<TSection>(0)->Page.Height, 20000);
  EXPECT_EQ(two->Sections->Get<TSection>(1)->Page.Height, 20000);
  FileCommandHost() = TFileCommandHost{};
  PopActiveDocument();
}

TEST_F(ToolCommands, FactorySettingsRestartsWithTheSettingsPathAsOneArgument) {
  const std::vector<std::string> args = FactorySettingsRestartArguments(u"/home/a b/\"q\" zex.ini");
  EXPECT_EQ(args, (std::vector<std::string>{"-dls", "-sfn", "/home/a b/\"q\" zex.ini"}));
}


// The proofing commands on a scripted current checker: "bold" in the first paragraph, marked
// through the spelling "bould".
class ProofingCommands : public ToolCommands {
 protected:
  std::vector<std::string> calls;
  bool dictionary = false;
  void SetUp() override {
    ToolCommands::SetUp();
    TProofingHost& h = ProofingHost();
    h = TProofingHost{};
    h.CurrentChecker = [](TCurrentChecker& c) {
      c.Word = u"bold";
      c.MarkedAs = u"bould";
      c.Range = TextRange(0, 0, 0, 4);
      c.Language = 0x409;
      return true;
    };
    auto record = [this](const char* what) {
      return [this, what](int32_t, const WideString& w) { calls.push_back(std::string(what) + " " + WideToUtf8(w)); };
    };
    h.IgnoreWord = record("ignore");
    h.AddToCustomDictionary = record("add");
    h.EditCustomDictionary = record("edit");
    h.AutocorrectOptions = record("autocorrect");
    h.ClearIgnoredWords = [this](int32_t) { calls.push_back("clear"); };
    h.QueueDictionaryDownload = [this](int32_t) { calls.push_back("download"); };
    h.HasCustomDictionary = [this](int32_t) { return dictionary; };
    h.CreateCustomDictionary = [this](int32_t) {
      calls.push_back("create");
      return dictionary = true;
    };
  }
  void TearDown() override {
    ProofingHost() = TProofingHost{};
    FileCommandHost() = TFileCommandHost{};
    ToolCommands::TearDown();
  }
};

TEST_F(ProofingCommands, EachIdActsOnTheCurrentWord) {
  struct Case {
    TCommandId id;
    bool hasDictionary;
    int answer;
    std::vector<std::string> calls;
    size_t questions;
  } cases[] = {
      {811, false, mrNo, {"download"}, 0},
      {813, false, mrNo, {"ignore bould"}, 0},
      {814, false, mrNo, {"clear"}, 0},
      {819, false, mrNo, {"autocorrect bold"}, 0},
      // Without a custom dictionary the user is offered one first; No does nothing.
      {816, false, mrNo, {}, 1},
      {816, false, mrYes, {"create", "add bould"}, 1},
      {817, false, mrYes, {"create", "edit bold"}, 1},
      {816, true, mrNo, {"add bould"}, 0},
      {817, true, mrNo, {"edit bold"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.hasDictionary << " " << c.answer);
    calls.clear();
    messages.clear();
    dictionary = c.hasDictionary;
    answer = c.answer;
    EXPECT_TRUE(ExecuteToolCommand(c.id));
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(messages.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(messages[0], "No custom dictionary is currently available for this language (English (United States)). "
                             "Would you like to create one?");
    }
  }
  // No current checker: nothing is asked or done.
  ProofingHost().CurrentChecker = nullptr;
  calls.clear();
  messages.clear();
  for (TCommandId id : {811, 813, 814, 816, 817, 819, 822}) ExecuteToolCommand(id);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProofingCommands, TheSpellingDialogFromAWordSelectsItAndRunsAgainWhenAsked) {
  struct Run {
    int32_t selStart, selEnd;
    bool fromWord;
  };
  std::vector<Run> runs;
  bool again = true;
  FileCommandHost().ToolDialog = [&](const std::string& name) {
    EXPECT_EQ(name, "TSpellcheckForm");
    const TTextRange& r = *doc->Selection->Ranges(0);
    runs.push_back({r.Start.Pos.Offset, r.End.Pos.Offset, (CommandStateFlags() & 0x10) != 0});
    ProofingHost().RunAgain = again;
    again = false;
    return false;
  };
  ExecuteToolCommand(822);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].selStart, 0);
  EXPECT_EQ(runs[0].selEnd, 4);
  EXPECT_TRUE(runs[0].fromWord);
  EXPECT_FALSE(runs[1].fromWord);
  EXPECT_EQ(CommandStateFlags() & 0x10, 0u);
  EXPECT_EQ(doc->Caret.Pos.Par, 0);
  EXPECT_EQ(doc->Caret.Pos.Offset, 4);
  // Without the run-again bit the dialog runs once.
  runs.clear();
  ExecuteToolCommand(822);
  EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
