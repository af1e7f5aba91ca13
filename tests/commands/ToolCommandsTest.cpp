// The mouse tools, the spelling and hyphenation switches and the restart of Factory settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/HotKeys.h"
#include "commands/ToolCommands.h"
#include "dialogs/PageFormat.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/UiConsts.h"
#include "platform/ui/Window.h"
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

// Cells picked up by the brush: per touched row, the row's format with the selected cells only.
TEST_F(ToolCommands, TheBrushKeepsTheSelectedCellsOfEachRow) {
  std::unique_ptr<TDoc> d = BuildPars({R"("a1"{cell})", R"("b1"{cell})", R"("c1"{cell})", R"({row})", R"("a2"{cell})",
                                       R"("b2"{cell})", R"("c2"{cell})", R"({row})", R"("after")"},
                                      true);
  // Each cell's shading tells it apart: 0x10 * row + cell.
  for (int32_t rowEnd : {3, 7})
    for (int32_t c = 0; c < 3; ++c) d->GetTableRow(rowEnd)->Format.Cells[c].Shading = 0x10u * (rowEnd / 4) + c;
  d->GetTableRow(3)->Format.Height = 500;
  PushActiveDocument(d.get());
  // The second and third cells of both rows.
  d->Selection->SetRange(TextRange(1, 0, 1, 3));
  for (int32_t p : {2, 5, 6}) d->Selection->AddRangeRec(TextRange(p, 0, p, 3));
  ExecuteCommand(702);
  const TFormatBrush& brush = FormatBrush();
  EXPECT_EQ(brush.Kind, d->GetTableSelectionKind());
  ASSERT_EQ(brush.Rows.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(brush.Rows[r].CellCount, 2);
    EXPECT_EQ(brush.Rows[r].Cells[0].Shading, 0x10u * r + 1);
    EXPECT_EQ(brush.Rows[r].Cells[1].Shading, 0x10u * r + 2);
  }
  EXPECT_EQ(brush.Rows[0].Height, 500);  // the row's own format goes with its cells
  ExecuteCommand(702);
  // Text outside any table carries no rows.
  d->SelectRange(8, 0, 8, 3, 0);
  ExecuteCommand(702);
  EXPECT_EQ(FormatBrush().Kind, 0);
  EXPECT_TRUE(FormatBrush().Rows.empty());
  ExecuteCommand(702);
  PopActiveDocument();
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
  SetPageFormatFormHook([&](TDoc*, TPageParams& params, uint8_t& applyTo) {
    shown = params;
    params.Height = 20000;
    applyTo = 0;
    return ok;
  });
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
  SetPageFormatFormHook(nullptr);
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

namespace {

// The first paragraph's text without its end mark.
std::string FirstParText(TDoc& d) {
  WideString text;
  d.GetText(TextRange(0, 0, 0, d.ParLength(0) - 1), 0, text);
  return WideToUtf8(text);
}

TEST_F(ProofingCommands, DeletingADoubledWordRemovesTheCheckersWord) {
  ExecuteToolCommand(840);
  EXPECT_EQ(FirstParText(*doc), " words");
  EXPECT_FALSE(doc->HasSelection());
}

// Adding selected texts to a Zozoz Eriz list whose spellchecker knows "paris" only as "Paris".
TEST_F(ProofingCommands, AddingToZozozErizStoresEachTextInItsForm) {
  const std::string a63(63, 'a');
  struct Case {
    std::vector<std::string> pars;  // one range per paragraph, the whole paragraph
    std::vector<TZozozErizEntry> before;
    std::vector<std::pair<std::string, int32_t>> after;
    std::string message;
  } cases[] = {
      {{"walk"}, {}, {{"walk", 0}}, ""},
      {{"Walk"}, {}, {{"walk", 0}}, ""},          // known with its lowercase form first
      {{"Zyx Qwv"}, {}, {{"zyx qwv", 0}}, ""},    // unknown
      {{"Paris"}, {}, {{"Paris", 0}}, ""},        // known only capitalised
      {{"  " + a63}, {}, {{a63, 0}}, ""},         // leading spaces do not count
      {{"  " + a63 + "b"}, {}, {}, "The string that you want to add to Zozoz Eriz is overlong. The maximum allowed is 63 characters."},
      // An entry found ignoring case takes the spelling with fewer capitals and counts one more use.
      {{"walk"}, {{u"WALK", 2}}, {{"walk", 3}}, ""},
      {{"WALK"}, {{u"walk", 2}}, {{"walk", 3}}, ""},
      // Ranges are visited from the last: an overlong first range stops after the others.
      {{a63 + "b", "walk", "Paris"}, {}, {{"Paris", 0}, {"walk", 0}}, "The string that you want to add to Zozoz Eriz is overlong. The maximum allowed is 63 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pars.front());
    std::vector<std::string> quoted;
    for (const std::string& p : c.pars) quoted.push_back("\"" + p + "\"");
    std::unique_ptr<TDoc> d = c.pars.size() == 1 ? BuildPars({quoted[0]}, true)
                                                 : BuildPars({quoted[0], quoted[1], quoted[2]}, true);
    d->LanguageOverride = 0x409;
    d->Selection->SetRange(TextRange(0, 0, 0, d->ParLength(0) - 1));
    for (int32_t p = 1; p < static_cast<int32_t>(c.pars.size()); ++p)
      d->Selection->AddRangeRec(TextRange(p, 0, p, d->ParLength(p) - 1));
    PushActiveDocument(d.get());
    TZozozErizList list;
    list.Entries = c.before;
    ProofingHost().ZozozErizList = [&](int32_t language) { return language == 0x409 ? &list : nullptr; };
    ProofingHost().Morphology = [](int32_t, const WideString& lower, std::vector<WideString>& forms) {
      if (lower == u"paris") forms = {u"Paris"};
      else if (lower == u"walk") forms = {u"walk", u"walks", u"walked"};
      else return false;
      return true;
    };
    messages.clear();
    ExecuteToolCommand(864);
    PopActiveDocument();
    std::vector<std::pair<std::string, int32_t>> got;
    for (const TZozozErizEntry& e : list.Entries) got.emplace_back(WideToUtf8(e.Text), e.Uses);
    EXPECT_EQ(got, c.after);
    EXPECT_EQ(list.Modified, !c.after.empty());
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST_F(ProofingCommands, ZozozErizWithoutASpellcheckerTellsWhy) {
  struct Case {
    int32_t language;
    std::string message;
  } cases[] = {
      {0x407, "Zozoz Eriz is not available for the \"German (Germany)\" language because you do not have a spellchecker "
              "for this language. Please install a spellchecker for \"German (Germany)\" first."},
      {0x400, "Zozoz Eriz is not available for text fragments marked with the \"<none>\" language."},
  };
  bool edited = false;
  ProofingHost().ZozozErizList = [](int32_t) { return nullptr; };
  ProofingHost().EditZozozErizList = [&](TZozozErizList&, const WideString&, const WideString&) { return edited = true; };
  for (const Case& c : cases) {
    for (TCommandId id : {863, 864}) {
      SCOPED_TRACE(::testing::Message() << id << " " << c.language);
      doc->LanguageOverride = c.language;
      messages.clear();
      ExecuteToolCommand(id);
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
  }
  EXPECT_FALSE(edited);
}

TEST_F(ProofingCommands, TheZozozErizEditorKeepsOrRestoresItsSettings) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    doc->LanguageOverride = 0x409;
    EditOptions.Flags = (1u << 12) | (1u << 13);
    EditOptions.SuggAddedLength = 2;
    TZozozErizList list;
    list.Entries = {{u"walk", 1}};
    list.Option = 1;
    ProofingHost().ZozozErizList = [&](int32_t) { return &list; };
    std::string caption, label;
    ProofingHost().EditZozozErizList = [&](TZozozErizList& l, const WideString& cap, const WideString& lab) {
      caption = WideToUtf8(cap);
      label = WideToUtf8(lab);
      // The user switches Zozoz Eriz off, keeps password-protected documents out, changes the
      // length and the checker's option, and adds a word.
      EditOptions.Flags = (EditOptions.Flags & ~(1u << 12)) | (1u << 14);
      EditOptions.SuggAddedLength = 5;
      l.Option = 0;
      l.Entries.push_back({u"run", 0});
      return ok;
    };
    ExecuteToolCommand(863);
    EXPECT_EQ(caption, "Zozoz Eriz - English (United States)");
    EXPECT_EQ(label, "Typed &words and phrases:");
    if (ok) {
      EXPECT_EQ(EditOptions.Flags, 1u << 14);  // bit 13 cleared, the user's choices kept
      EXPECT_EQ(EditOptions.SuggAddedLength, 5);
      EXPECT_EQ(list.Option, 0);
      EXPECT_EQ(list.Entries.size(), 2u);
      EXPECT_TRUE(list.Modified);
    } else {
      EXPECT_EQ(EditOptions.Flags, (1u << 12) | (1u << 13));
      EXPECT_EQ(EditOptions.SuggAddedLength, 2);
      EXPECT_EQ(list.Option, 1);
      EXPECT_EQ(list.Entries.size(), 1u);
      EXPECT_FALSE(list.Modified);
    }
  }
}

TEST_F(ProofingCommands, TheThesaurusReplacementTakesTheWordsCasing) {
  struct Case {
    std::string par;
    int32_t selStart, selEnd;  // equal: the caret there, no selection
    std::string replacement;
    std::string asked, result;
  } cases[] = {
      {"bold words", 0, 4, "brave", "bold", "brave words"},
      {"BOLD words", 0, 4, "brave", "BOLD", "BRAVE words"},
      {"Bold words", 0, 4, "brave", "Bold", "Brave words"},
      {"Bold words", 0, 4, "McBrave", "Bold", "McBrave words"},
      // The caret inside a word takes the whole word.
      {"say Bold words", 6, 6, "brave", "Bold", "say Brave words"},
      // A selection that is not one whole word is no word: the replacement goes in its place.
      {"bold words", 1, 4, "x", "", "bx words"},
      // The spellchecker's word at the caret (here the first five characters) comes first; the
      // typographic apostrophe is asked as a plain one and comes back.
      {"don\u2019t go", 2, 2, "won't", "don't", "won\u2019t go"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.par + " " + c.replacement);
    std::unique_ptr<TDoc> d = BuildPars({"\"" + c.par + "\""}, true);
    if (c.selStart == c.selEnd) d->SetCaret(0, c.selStart, 0, 0);
    else d->SelectRange(0, c.selStart, 0, c.selEnd, 0);
    PushActiveDocument(d.get());
    std::string asked = "-";
    ProofingHost().WordAtCaret = [&](TDoc&, TTextRange& w) {
      w = TextRange(0, 0, 0, 5);
      return c.par.starts_with("don");
    };
    ProofingHost().Thesaurus = [&](const WideString& word, int32_t) {
      asked = WideToUtf8(word);
      return Utf8ToWide(c.replacement);
    };
    ExecuteToolCommand(880);
    PopActiveDocument();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(FirstParText(*d), c.result);
  }
}

TEST_F(ProofingCommands, TheHyphenationDialogsResultDecides) {
  doc->HyphenationOptions[0] = 1;
  doc->HyphenationOptions[1] = 360;
  doc->HyphenationOptions[2] = 3;
  for (int32_t result : {2, 1, 0}) {
    SCOPED_TRACE(result);
    std::vector<uint32_t> hyphenated;
    ProofingHost().Hyphenation = [&](uint32_t (&o)[3], int32_t) {
      o[1] = 720;
      return result;
    };
    ProofingHost().HyphenateNow = [&](TDoc&, const uint32_t (&o)[3]) { hyphenated.assign(o, o + 3); };
    ExecuteToolCommand(870);
    EXPECT_EQ(doc->HyphenationOptions[1], result == 0 ? 720u : 360u);
    EXPECT_EQ(hyphenated, (result == 1 ? std::vector<uint32_t>{1, 720, 3} : std::vector<uint32_t>{}));
  }
}

}  // namespace

namespace {

TEST_F(ProofingCommands, ShowNextMisspellingRequestsTheIdlePassWithItsKeyAloneRegistered) {
  THotKeyManager& keys = HotKeyManager();
  const THotKeyList saved = keys.GetCommandHotKeys(845);
  keys.SetCommandHotKeys(845, {MakeHotKey(0, VK_F7)});
  keys.SetCommandHotKeys(200, {MakeHotKey(4, 'S')});
  bool pending = false;
  ProofingHost().NextMisspellingRequest = [&]() -> bool& { return pending; };
  keys.RegisterGlobalHotKeys({845, 200});
  ExecuteToolCommand(845);
  EXPECT_TRUE(pending);
  EXPECT_EQ(keys.RegisteredHotKeys, std::vector<TCommandId>{845});
  // A request already standing is left alone: the registration is not touched again.
  keys.RegisterGlobalHotKeys({845, 200});
  ExecuteToolCommand(845);
  EXPECT_EQ(keys.RegisteredHotKeys, (std::vector<TCommandId>{845, 200}));
  keys.UnregisterGlobalHotKeys();
  keys.DeleteOverride(200);
  keys.SetCommandHotKeys(845, saved);
}

}  // namespace

namespace {

// The pointer resting over the document's window takes the tool's shape without a mouse move,
// and loses it when the tool is switched off.
TEST_F(ToolCommands, ThePointerOverTheWindowFollowsTheTool) {
  CreateSharedDrawingObjects();
  InstallDocWindow();
  std::unique_ptr<TDoc> d = BuildPars({R"("pointer")"}, true);
  PushActiveDocument(d.get());
  TWindow& form = *d->Form;
  TWindow* top = &form;
  while (top->Parent()) top = top->Parent();
  top->Show();
  const TPoint origin = form.ClientToTopLevel(TPoint{0, 0});
  Application().MouseInput(top, WM_MOUSEMOVE, origin.x + 60, origin.y + 40);
  // The Magnifying Glass and Zoza Zuve have their own pointers wherever they are.
  ExecuteCommand(703);
  EXPECT_EQ(form.Cursor, CursorFromNumber(20));
  ExecuteCommand(701);
  EXPECT_EQ(form.Cursor, CursorFromNumber(18));
  ExecuteCommand(701);
  EXPECT_NE(form.Cursor, CursorFromNumber(18));
  EXPECT_NE(form.Cursor, CursorFromNumber(20));
  // Away from the window nothing is sent to it.
  Application().MouseInput(top, WM_MOUSEMOVE, origin.x - 5, origin.y - 5);
  const int before = form.Cursor;
  ExecuteCommand(703);
  EXPECT_EQ(form.Cursor, before);
  ExecuteCommand(703);
  PopActiveDocument();
  top->Hide();
  SetDocFormFactory(nullptr);
}

}  // namespace

namespace {

// The edit group's after-effects reach every open document.
TEST_F(ToolCommands, EveryOpenDocumentForgetsItsLastBookmarkIndexEntryAndMatchHighlight) {
  std::vector<std::unique_ptr<TDoc>> docs;
  for (int i = 0; i < 2; ++i) {
    docs.push_back(BuildPars({R"("text")"}, true));
    RegisterOpenDoc(docs.back().get());
  }
  struct Case {
    TCommandId id;
    int32_t bookmark, indexEntry, match;  // after, from 2, 3 and -2
  } cases[] = {
      {4534, -3, 3, -2}, {4535, -3, 3, -2}, {5315, 2, -4, -2}, {5316, 2, -4, -2}, {5800, 2, 3, -1}, {5801, 2, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (auto& d : docs) {
      d->LastBookmark = 2;
      d->LastIndexEntry = 3;
      d->MatchState = -2;
    }
    NotifyAllDocuments(c.id);
    for (auto& d : docs) {
      EXPECT_EQ(d->LastBookmark, c.bookmark);
      EXPECT_EQ(d->LastIndexEntry, c.indexEntry);
      EXPECT_EQ(d->MatchState, c.match);
    }
  }
  for (auto& d : docs) UnregisterOpenDoc(d.get());
}

}  // namespace
