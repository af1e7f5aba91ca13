// The edit commands run through the command manager on a recording document: breaks, deletes
// with their undo bits and sounds, the clipboard rows with a clipboard that refuses, undo and redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/Calculator.h"
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/StandIns.h"
#include "dialogs/GoTo.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/Symbols.h"
#include "document/DocDump.h"
#include "document/StandIns.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/InlineCodes.h"
#include "foundation/BandServices.h"
#include "foundation/CharSets.h"
#include "document/Operations.h"
#include "document/CommandLinks.h"
#include "document/Shapes.h"
#include "commands/InsertBrowseCommands.h"
#include "controls/ScrollBarEx.h"
#include "docwindow/DocForm.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/FileDialogs.h"
#include "tests/support/LongDocument.h"
#include "controls/PopupWindows.h"
#include "files/ClipLibrary.h"
#include "foundation/Paths.h"
#include "platform/ui/SystemMetrics.h"
#include "docwindow/Clipboard.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "tests/support/DocBuilder.h"

namespace {

// A desktop clipboard that will not take our content.
class TRefusingClipboard : public TClipboardBackend {
 public:
  void SetData(const TClipItems&) override {}
  bool GetData(const std::string&, std::string&) override { return false; }
  std::vector<std::string> Formats() override { return {}; }
  uint32_t SequenceNumber() override { return 1; }
  bool LastSetAccepted() override { return false; }
};

class EditCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommandNeighbours();
    CharClassesInit();
    CommandStateFlags() = kCmdClipboardUnexamined;
    SetActiveDoc(nullptr);
    ClipboardClear();
    edit_ = EditOptions.Flags;
    autocorrect_ = AutocorrectFlags;
    AutocorrectFlags &= ~1;  // AutoCorrect has its own tests
    SoundProbe().Played = [this](int e) { played.push_back(e); };
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetActiveDoc(nullptr);
    SetClipboardBackend(nullptr);
    ClipboardClear();
    EditOptions.Flags = edit_;
    AutocorrectFlags = autocorrect_;
    SoundProbe() = TSoundProbe{};
    SetMessageDlgHook(nullptr);
  }
  TDoc& Make(std::initializer_list<std::string_view> pars) {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    doc = BuildPars(pars, true);
    PushActiveDocument(doc.get());
    return *doc;
  }
  void CaretAt(int32_t par, int32_t offset) {
    doc->DropSelection(0);
    doc->SetCaret(par, offset, 0, -1);
  }
  void Select(int32_t p0, int32_t o0, int32_t p1, int32_t o1) { doc->SelectRange(p0, o0, p1, o1, 0); }
  std::u16string Text() {
    std::u16string all;
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      if (p) all += u'|';
      for (int32_t o = 0; o + 1 < doc->ParLength(p); ++o) {
        const char16_t c = doc->CharAt(p, o);
        all += c == scLineBreak ? u'\v' : c == scPageBreak ? u'\f' : c == scColumnBreak ? u'\x0F' : c;
      }
    }
    return all;
  }
  // The selection as "par,offset-par,offset" (first range), or "-" without one.
  std::string Selected() {
    if (!doc->HasSelection()) return "-";
    const TTextRange& r = *doc->Selection->Ranges(0);
    return std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + "-" +
           std::to_string(r.End.Pos.Par) + "," + std::to_string(r.End.Pos.Offset);
  }
  uint8_t LastFlags() { return doc->History->Get<TOperation>(doc->History->Count - 1)->Flags; }
  void UndoAll() {
    while (doc->UndoOperation()) ExecuteCommand(3840);
  }
  std::unique_ptr<TDoc> doc;
  std::vector<int> played;
  std::vector<std::string> messages;
  uint32_t edit_ = 0;
  uint16_t autocorrect_ = 0;
};

TEST_F(EditCommands, BreaksGiveTheirTextAndOneUndoStep) {
  struct TCase {
    TCommandId Id;
    int32_t Offset;
    std::u16string After;
  };
  const TCase cases[] = {
      {3000, 2, u"ab|cd"},
      {3001, 2, u"ab\vcd"},
      {3003, 2, u"ab\tcd"},
      {3011, 0, u"\u2014abcd"},
      // A page break mid-paragraph: a paragraph end, the break and a paragraph end.
      {3002, 2, u"ab|\f|cd"},
      // At offset 0 only the break and a paragraph end.
      {3002, 0, u"\f|abcd"},
      // A column break mid-paragraph: a paragraph end and the break.
      {3022, 2, u"ab|\x0F" u"cd"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    Make({R"("abcd")"});
    const std::string before = DumpDocument(*doc);
    CaretAt(0, c.Offset);
    ExecuteCommand(c.Id);
    EXPECT_EQ(Text(), c.After);
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
    EXPECT_EQ(doc->UndoOperation(), nullptr);
  }
}

TEST_F(EditCommands, DeletesMarkTheirUndoBitsAndSound) {
  struct TCase {
    TCommandId Id;
    int32_t Par, Offset;
    std::u16string After;
    uint8_t Bits;
  };
  const TCase cases[] = {
      {3200, 0, 0, u"b c\vd|e", ofWordChar | ofDeletion},
      {3200, 0, 2, u"abc\vd|e", ofSeparator | ofDeletion},
      {3220, 0, 5, u"ab cd|e", ofSeparator | ofDeletion},  // over the line break
      {3220, 1, 0, u"ab c\vde", ofDeletion},               // at offset 0: the paragraphs join
      {3220, 0, 1, u"b c\vd|e", ofWordChar | ofDeletion},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Id << " at " << c.Par << "," << c.Offset);
    Make({"\"ab c\"{linebreak}\"d\"", R"("e")"});
    const std::string before = DumpDocument(*doc);
    CaretAt(c.Par, c.Offset);
    played.clear();
    ExecuteCommand(c.Id);
    EXPECT_EQ(Text(), c.After);
    EXPECT_EQ(LastFlags() & (ofWordChar | ofSeparator | ofDeletion), c.Bits);
    EXPECT_EQ(played, std::vector<int>{2300});
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
}

TEST_F(EditCommands, DeleteAtTheEndAndBackspaceAtTheStartChangeNothing) {
  Make({R"("ab")"});
  CaretAt(0, 2);
  ExecuteCommand(3200);
  EXPECT_EQ(Text(), u"ab");
  EXPECT_EQ(played, std::vector<int>{2300});
  EXPECT_EQ(doc->UndoOperation(), nullptr);
  played.clear();
  CaretAt(0, 0);
  ExecuteCommand(3220);
  EXPECT_EQ(Text(), u"ab");
  EXPECT_TRUE(played.empty());
}

TEST_F(EditCommands, WordAndLineDeletes) {
  struct TCase {
    TCommandId Id;
    int32_t Offset;
    std::u16string After;
  };
  const TCase cases[] = {
      {3240, 11, u"alpha gamma"},    // Ctrl+Backspace after "beta "
      {3240, 8, u"alpha ta gamma"},  // inside "beta": back to its start
      {3260, 6, u"alpha gamma"},     // Ctrl+Delete at "beta"
      {3260, 16, u"alpha beta gamma"},  // at the end: nothing
      {3300, 6, u"beta gamma"},      // to the line's start
      {3320, 6, u"alpha"},           // to the line's end, the mark stays (whole words: the space too)
      {3280, 3, u""},                // the whole line
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Id << " at " << c.Offset);
    Make({R"("alpha beta gamma")"});
    doc->FormatAllPages();
    CaretAt(0, c.Offset);
    ExecuteCommand(c.Id);
    EXPECT_EQ(Text(), c.After);
  }
}

TEST_F(EditCommands, ASelectionIsDeletedAsOneStep) {
  Make({R"("one two")", R"("three")"});
  const std::string before = DumpDocument(*doc);
  Select(0, 2, 1, 2);
  ExecuteCommand(3220);
  EXPECT_EQ(Text(), u"onree");
  Select(0, 0, 0, 2);
  ExecuteCommand(3200);
  EXPECT_EQ(Text(), u"ree");
  UndoAll();
  EXPECT_EQ(DumpDocument(*doc), before);
}

// Enter at the end of a list item carries the item's character format to the new item, though
// the paragraph mark is plain.
TEST_F(EditCommands, EnterInAListItemCarriesItsFormat) {
  for (bool list : {true, false}) {
    doc = BuildDoc(std::string("list 0 single=0 id=0\n"
                               "level 0 text=\"\\x00.\"\n"
                               "par 0 ") +
                       (list ? "format{List=#0 ListLevel=0} " : "") + "{Bold=1}\"item\"{Bold=0}{containerbreak}\n",
                   true);
    PushActiveDocument(doc.get());
    CaretAt(0, 4);
    ExecuteCommand(3000);
    const WideString x = u"x";
    doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&x));
    EXPECT_EQ(doc->GetCharAttr(1, 1, caBold) == 1, list) << list;
    // One undo takes the typed letter, one more the Enter with what it carried.
    ExecuteCommand(3840);
    ExecuteCommand(3840);
    EXPECT_EQ(doc->ParCount(), 1) << list;
    PopActiveDocument();
  }
}

TEST_F(EditCommands, TheLastMarkOfANoteStays) {
  doc = BuildDoc(
      "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"b\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" Note.\"{containerbreak}{field> #1 kind 2}\n",
      true);
  PushActiveDocument(doc.get());
  const std::string before = DumpDocument(*doc);
  const int32_t end = doc->ParLength(1) - 1;
  CaretAt(1, end);
  ExecuteCommand(3200);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("cannot be deleted"), std::string::npos);
  EXPECT_EQ(DumpDocument(*doc), before);
}

TEST_F(EditCommands, CopyAndCutKeepTheSelectionWhenTheClipboardRefuses) {
  Make({R"("cut me")"});
  Select(0, 0, 0, 3);
  ExecuteCommand(3340);
  EXPECT_TRUE(LastCopyAccepted());
  EXPECT_EQ(played, std::vector<int>{2320});
  EXPECT_EQ(ClipboardGetText(), u"cut");

  TRefusingClipboard refusing;
  SetClipboardBackend(&refusing);
  played.clear();
  ExecuteCommand(3340);
  EXPECT_FALSE(LastCopyAccepted());
  ExecuteCommand(3420);
  EXPECT_EQ(Text(), u"cut me");
  EXPECT_TRUE(doc->HasSelection());
  // The message box sounds its own event; no copy, cut or deletion sound.
  for (int e : {2300, 2320, 2360}) EXPECT_EQ(std::count(played.begin(), played.end(), e), 0);
  EXPECT_EQ(messages.size(), 2u);

  SetClipboardBackend(nullptr);
  played.clear();
  ExecuteCommand(3420);
  EXPECT_EQ(Text(), u" me");
  EXPECT_EQ(played, (std::vector<int>{2300, 2360}));
  CaretAt(0, 3);
  played.clear();
  ExecuteCommand(3360);
  EXPECT_EQ(Text(), u" me cut");  // the paste's smart spacing
  EXPECT_EQ(played, std::vector<int>{2340});
}

TEST_F(EditCommands, CutOfWholeRowsDeletesTheRowsAndInsideACellTheText) {
  Make({R"("a1"{cell})", R"("b1"{cell})", R"({row})", R"("a2"{cell})", R"("b2"{cell})", R"({row})", R"("after")"});
  const std::string before = DumpDocument(*doc);
  Select(0, 0, 2, doc->ParLength(2));
  ASSERT_NE(doc->GetTableSelectionKind(), 0);
  ExecuteCommand(3420);
  EXPECT_EQ(doc->ParCount(), 4);
  EXPECT_EQ(Text().substr(0, 2), u"a2");
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
  Select(0, 0, 0, 1);
  ExecuteCommand(3420);
  EXPECT_EQ(doc->ParCount(), 7);
  EXPECT_EQ(Text().substr(0, 1), u"1");
}

TEST_F(EditCommands, UndoRedoAndSelectAll) {
  Make({R"("abc")"});
  CaretAt(0, 3);
  ExecuteCommand(3000);
  ExecuteCommand(3001);
  played.clear();
  ExecuteCommand(3880);
  EXPECT_EQ(Text(), u"abc");
  ExecuteCommand(3900);
  EXPECT_EQ(Text(), u"abc|\v");
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), u"abc|");
  ExecuteCommand(3860);
  EXPECT_EQ(played, (std::vector<int>{2540, 2560, 2540, 2560}));
  ExecuteCommand(3740);
  TTextRange all;
  doc->Selection->GetExtent(all);
  EXPECT_EQ(all.Start.Pos, (TTextPos{0, 0}));
  EXPECT_EQ(all.End.Pos.Par, 1);
}

TEST_F(EditCommands, DuplicateSelectionCopiesNextToItselfAsOneUndoStep) {
  struct TCase {
    int32_t P0, O0, P1, O1;
    std::u16string After;
    TTextRange Copy;  // the selection afterwards
  };
  const TCase cases[] = {
      {0, 0, 0, 2, u"abab cd|two", TextRange(0, 2, 0, 4)},
      // A whole paragraph with its mark: the copy is a paragraph of its own after it.
      {0, 0, 0, 6, u"ab cd|ab cd|two", TextRange(1, 0, 1, 6)},
      // The whole last paragraph, with or without its mark: no empty paragraph left over.
      {1, 0, 1, 4, u"ab cd|two|two", TextRange(2, 0, 2, 3)},
      {1, 0, 1, 3, u"ab cd|two|two", TextRange(2, 0, 2, 3)},
      {0, 3, 1, 1, u"ab cd|tcd|two", TextRange(1, 1, 2, 1)},
  };
  EditOptions.Flags &= ~0x20u;  // no smart spacing around the copy
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.P0 << "," << c.O0 << " to " << c.P1 << "," << c.O1);
    Make({R"("ab cd")", R"("two")"});
    const std::string before = DumpDocument(*doc);
    Select(c.P0, c.O0, c.P1, c.O1);
    ExecuteCommand(3500);
    EXPECT_EQ(Text(), c.After);
    ASSERT_TRUE(doc->HasSelection());
    const TTextRange& r = *doc->Selection->Ranges(0);
    EXPECT_EQ(r.Start.Pos, c.Copy.Start.Pos);
    EXPECT_EQ(r.End.Pos.Par, c.Copy.End.Pos.Par);
    EXPECT_EQ(r.End.Pos.Offset, c.Copy.End.Pos.Offset);
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
    EXPECT_EQ(doc->UndoOperation(), nullptr) << "one undo step";
  }
}

TEST_F(EditCommands, PasteAsCancelledDoesNothing) {
  Make({R"("abc")"});
  ClipboardSetText(u"x");
  CaretAt(0, 1);
  SetPasteAsFormHook([](TPasteAsFormat&) { return false; });
  ExecuteCommand(3400);
  EXPECT_EQ(Text(), u"abc");
  SetPasteAsFormHook([](TPasteAsFormat& f) { return f = psfText, true; });
  ExecuteCommand(3400);
  SetPasteAsFormHook(nullptr);
  EXPECT_EQ(Text(), u"a x bc");
}

}  // namespace

namespace {

// The calculator's texts one by one: the handed-out text, or the error and where it points.
TEST(Calculator, ExpressionsAsPeopleWriteThem) {
  CharClassesInit();
  struct TCase {
    std::u16string Text;
    std::u16string Result;
  };
  const TCase cases[] = {
      {u"2+3*4", u"14"},
      {u"2(3+4)", u"14"},
      {u"(1+2)(3+4)", u"21"},
      {u"8:2", u"4"},
      {u"3\u00B74", u"12"},
      {u"/4", u"0.25"},
      {u"10-2-3", u"5"},
      {u"1,5+1.5", u"3"},
      {u"1e3", u"1000"},
      {u"1.5E-3*2", u"0.003"},
      {u"5 dollars * 3", u"$15"},
      {u"3 EUR", u"3 EUR"},
      {u"\u20AC2,50+1", u"3.50 \u20AC"},
      {u"usd 4", u"USD4"},
      {u"10%", u"10"},
      {u"200+10%", u"220"},
      {u"200-10%", u"180"},
      {u"200*10%", u"20"},  // a percentage factor is its hundredth
      {u"-(-(2))", u"2"},
      {u"7.5", u"7.5"},
      {u"12345678901", u"1.23457E+010"},
      {u"-0.5*3", u"-1.5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(WideToUtf8(c.Text)));
    const TCalcOutcome r = EvaluateCalcText(c.Text);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(CalcResultText(r.Value, r.TwoDecimals, r.Currencies), c.Result);
  }
}

TEST(Calculator, ErrorsAndWhereTheyPoint) {
  CharClassesInit();
  const std::u16string longNumber = u"1.2" + std::u16string(70, u'2') + u".5";
  struct TCase {
    std::u16string Text;
    std::string Error;
    int32_t Pos, Len;
  };
  const TCase cases[] = {
      {u"1/0", "division by zero", 3, 0},
      {u"(1+2", "closing bracket \")\" expected", 4, 0},
      {u"2^3", "invalid number \"2^3\"", 0, 3},
      {u"5 e3", "invalid number \"e3\"", 2, 2},
      {u"1,234.50", "invalid number \"1.234.50\"", 0, 8},
      {u"5+", "expression expected", 2, 0},
      {u"   ", "expression expected", 3, 0},
      {longNumber, "invalid number \"1.2" + std::string(61, '2') + "...\"", 0, 75},
      {std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')'), "expression too complex", 0, 200001},
      {std::u16string(100000, u'-') + u"1", "expression too complex", 0, 100001},
      {u"1e4000*1e4000", "overflow", 0, 13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.size() < 80 ? std::string(WideToUtf8(c.Text)) : "long text");
    const TCalcOutcome r = EvaluateCalcText(c.Text);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(r.ErrorPos, c.Pos);
    EXPECT_EQ(r.ErrorLen, c.Len);
  }
  // An empty span counts as 0 in a selection of several ranges.
  EXPECT_TRUE(EvaluateCalcText(u"  ", true).Ok);
}

TEST_F(EditCommands, CalculateSumsTheSelectionOntoTheClipboardOrTheText) {
  Make({R"("1")", R"("2")", R"("3")"});
  Select(0, 0, 2, 1);
  ExecuteCommand(4120);
  EXPECT_EQ(ClipboardGetText(), u"6");
  EXPECT_EQ(played, std::vector<int>{2660});

  // The result typed over the selection.
  const uint32_t flags = GeneralOptions.FlagsDOff;
  GeneralOptions.FlagsDOff |= 0x10;
  Select(0, 0, 2, 1);
  ExecuteCommand(4120);
  GeneralOptions.FlagsDOff = flags;
  EXPECT_EQ(Text(), u"6");

  // A failing span selects its error and hands nothing out.
  Make({R"("x 1/0 y")"});
  ClipboardSetText(u"kept");
  played.clear();
  Select(0, 2, 0, 5);
  ExecuteCommand(4120);
  ASSERT_EQ(messages.size(), 1u) << std::string(WideToUtf8(ClipboardGetText()));
  EXPECT_EQ(messages[0], "Calculation error: division by zero.");
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 5}));
  EXPECT_EQ(ClipboardGetText(), u"kept");
  EXPECT_EQ(std::count(played.begin(), played.end(), 2660), 0);

  // A sum that overflows is reported over the span that broke it.
  Make({R"("9e4931")", R"("9e4931")"});
  messages.clear();
  Select(0, 0, 1, 6);
  ExecuteCommand(4120);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Calculation error: overflow.");
  EXPECT_EQ(ClipboardGetText(), u"kept");

  // A clipboard that refuses: a message, no sound.
  Make({R"("2+2")"});
  TRefusingClipboard refusing;
  SetClipboardBackend(&refusing);
  messages.clear();
  played.clear();
  Select(0, 0, 0, 3);
  ExecuteCommand(4120);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::count(played.begin(), played.end(), 2660), 0);
}

TEST_F(EditCommands, CalculateWithoutASelectionDetectsTheExpressionAroundTheCaret) {
  Make({R"("The total is 12*3 items")"});
  CaretAt(0, 15);
  SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return mrYes;
  });
  ExecuteCommand(4120);
  ASSERT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, (TTextPos{0, 13}));
  EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, (TTextPos{0, 17}));
  EXPECT_EQ(std::count(played.begin(), played.end(), 2660), 0);  // only found, not computed
  ExecuteCommand(4120);
  EXPECT_EQ(ClipboardGetText(), u"36");

  Make({R"("No numbers here")"});
  CaretAt(0, 3);
  messages.clear();
  ExecuteCommand(4120);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("could not detect"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(EditCommands, CycleThroughCaseFollowsTheCapitals) {
  struct TCase {
    const char* Text;
    std::u16string After;
  };
  const TCase cases[] = {{R"("word")", u"Word"}, {R"("WORD")", u"word"}, {R"("Word")", u"WORD"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Make({c.Text});
    CaretAt(0, 2);
    ExecuteCommand(4035);
    EXPECT_EQ(Text(), c.After);
  }
  // A selection over paragraphs: all of its text decides (the capitals of the second paragraph
  // make it a mix, which turns to capitals).
  Make({R"("word")", R"("WORD")"});
  Select(0, 0, 1, 4);
  ExecuteCommand(4035);
  EXPECT_EQ(Text(), u"WORD|WORD");
}

TEST_F(EditCommands, ParagraphCommandsSortMoveAndSelect) {
  Make({R"("b")", R"("c")", R"("a")"});
  const std::string before = DumpDocument(*doc);
  Select(0, 0, 2, 1);
  ExecuteCommand(3931);
  EXPECT_EQ(Text(), u"c|b|a");
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);

  CaretAt(1, 0);
  ExecuteCommand(3935);
  EXPECT_EQ(Text(), u"c|b|a");

  // A paragraph holding a bookmark stays where it is.
  doc = BuildDoc(
      "par 0 story=0 \"one\"{containerbreak}\n"
      "par 1 story=0 {field< #0 kind 1 \"mark\"}\"two\"{field> #0 kind 1}{containerbreak}\n",
      true);
  PopActiveDocument();
  PushActiveDocument(doc.get());
  CaretAt(1, 1);
  ExecuteCommand(3935);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "This operation cannot be applied to the current selection because of the contained bookmarks or fields.");

  Make({R"("One two. Three four.")", R"("next")"});
  CaretAt(0, 10);
  ExecuteCommand(3760);
  TTextRange r = *doc->Selection->Ranges(0);
  EXPECT_EQ(r.Start.Pos, (TTextPos{0, 9}));
  EXPECT_EQ(r.End.Pos.Offset, 14);
  ExecuteCommand(3800);
  r = *doc->Selection->Ranges(0);
  EXPECT_EQ(r.Start.Pos, (TTextPos{0, 0}));
  EXPECT_EQ(r.End.Pos.Par, 0);
}

TEST_F(EditCommands, OverwriteBrowseTypeAndPageFields) {
  Make({R"("abc")"});
  const uint8_t overwrite = OvertypeMode;
  ExecuteCommand(3720);
  EXPECT_NE(OvertypeMode, overwrite);
  EXPECT_EQ(played, std::vector<int>{2520});
  ExecuteCommand(3720);
  EXPECT_EQ(OvertypeMode, overwrite);

  const int32_t nav = GeneralOptions.NavObjType;
  ExecuteCommand(4242);
  EXPECT_EQ(GeneralOptions.NavObjType, 12);
  GeneralOptions.NavObjType = nav;

  CaretAt(0, 3);
  const int32_t fields = doc->Fields->Count;
  ExecuteCommand(3570);
  EXPECT_EQ(doc->Fields->Count, fields + 1);
}

}  // namespace

namespace {

TEST_F(EditCommands, BreaksAndDeletesAroundTables) {
  // Enter at the very start of a table splits it there: an empty paragraph comes before the
  // table, nothing is typed into it, and one undo gives the document back.
  Make({R"("a1"{cell})", R"({row})", R"("a2"{cell})", R"({row})"});
  const std::u16string cells = Text();
  doc->FormatAllPages();  // layout fits the rows to the page first
  const std::string whole = DumpDocument(*doc);
  CaretAt(0, 0);
  ExecuteCommand(3000);
  EXPECT_EQ(Text(), u"|" + cells);
  EXPECT_FALSE(doc->IsTablePar(0));
  EXPECT_TRUE(doc->IsTablePar(1));
  EXPECT_TRUE(doc->InSameTable(1, doc->ParCount() - 1));
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), whole);
  EXPECT_EQ(doc->UndoOperation(), nullptr);

  // A page break in a table's second row splits the table first; one undo takes both back.
  Make({R"("a1"{cell})", R"({row})", R"("a2"{cell})", R"({row})", R"("after")"});
  const std::u16string before = Text();
  CaretAt(2, 1);
  ExecuteCommand(3002);
  EXPECT_NE(Text(), before);
  EXPECT_FALSE(doc->InSameTable(0, doc->ParCount() - 3));
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(doc->InSameTable(0, 2));
  EXPECT_EQ(doc->UndoOperation(), nullptr);

  // Deleting the empty paragraph between two tables makes them one; the join request that
  // AutoCorrect's switch honours runs on the result without harm.
  for (bool join : {false, true}) {
    SCOPED_TRACE(join);
    Make({R"("a1"{cell})", R"({row})", R"("")", R"("b1"{cell})", R"({row edges=4000})", R"("after")"});
    AutocorrectFlags = join ? (AutocorrectFlags | 0x800) : (AutocorrectFlags & ~0x800);
    ASSERT_FALSE(doc->InSameTable(0, 3));
    CaretAt(2, 0);
    ExecuteCommand(3200);
    ASSERT_TRUE(doc->IsTablePar(2));
    EXPECT_TRUE(doc->InSameTable(0, 2));
    EXPECT_EQ(doc->ParCount(), 5);
  }
}

}  // namespace

namespace {

// Browsing next and previous by each kind of object over one fixture.
TEST_F(EditCommands, BrowseToTheNextAndPreviousObject) {
  doc = BuildDoc(
      "par 0 story=0 \"intro\"{containerbreak}\n"
      "par 1 story=0 {field< #0 kind 1 \"mark\"}\"bm\"{field> #0 kind 1}\" \"{field< #1 kind 0 type 88 \"HYPERLINK \\\"http://a.com\\\"\"}\"link\"{field> #1 kind 0}{containerbreak}\n"
      "par 2 story=0 \"a\"{cell}\n"
      "par 3 story=0 {row}\n"
      "par 4 story=0 \"end\"{containerbreak}\n",
      true);
  PushActiveDocument(doc.get());
  const int32_t nav = GeneralOptions.NavObjType;
  struct TCase {
    TCommandId Type;
    int32_t Par;
  };
  const TCase cases[] = {{4236, 1}, {4235, 1}, {4237, 1}, {4242, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    CaretAt(0, 0);
    ExecuteCommand(c.Type);
    ExecuteCommand(4226);
    const TTextPos at = doc->HasSelection() ? doc->Selection->Ranges(0)->Start.Pos : doc->Caret.Pos;
    EXPECT_EQ(at.Par, c.Par);
    // Back again from the end: the same object.
    CaretAt(4, 2);
    ExecuteCommand(4225);
    const TTextPos back = doc->HasSelection() ? doc->Selection->Ranges(0)->Start.Pos : doc->Caret.Pos;
    EXPECT_EQ(back.Par, c.Par);
  }
  // Nothing of the kind: the caret stays.
  CaretAt(4, 1);
  ExecuteCommand(4242);
  ExecuteCommand(4226);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{4, 1}));
  GeneralOptions.NavObjType = nav;
}

}  // namespace

namespace {

TEST_F(EditCommands, CutToTheCollectorSoundsTheAppendAndTheCutOnly) {
  Make({R"("keep gone")"});
  ClipboardManager().ForgetClippyBank();
  Select(0, 5, 0, 9);
  ExecuteCommand(3445);
  EXPECT_EQ(Text(), u"keep ");
  EXPECT_EQ(played, (std::vector<int>{2380, 2385}));
  ASSERT_TRUE(ClipboardManager().HasClippyBank());
  TDoc& collector = *ClipboardManager().GetClippyBank()->Doc;
  WideString held;
  collector.GetText(TextRange(0, 0, 0, collector.ParLength(0) - 1), 0, held);
  EXPECT_EQ(held, u"gone");
  ClipboardManager().ForgetClippyBank();
}

}  // namespace

namespace {

TDateTime FixedNow() {
  TDateTime day = 0;
  TryEncodeDate(2024, 3, 9, day);
  return day + 0.5;
}

TEST_F(EditCommands, DatesInTheSelectionsLanguageAsTextOrField) {
  SetNowSource(FixedNow);
  Make({R"({Language=1036}"le ")"});
  CaretAt(0, 3);
  ExecuteCommand(3540);
  EXPECT_EQ(Text(), u"le 09/03/2024");
  EXPECT_EQ(played, std::vector<int>{2460});

  EditDialogs().DateTimeAsField = true;
  EditDialogs().DateTimeNumbering = 1;
  Make({R"({Language=1036}"le ")"});
  CaretAt(0, 3);
  ExecuteCommand(3540);
  EditDialogs().DateTimeAsField = false;
  EditDialogs().DateTimeNumbering = 0;
  ASSERT_EQ(doc->Fields->Count, 1);
  EXPECT_EQ(std::string(WideToUtf8(doc->Fields->Get<TField>(0)->Code)), "DATE \\@ \"dd/MM/yyyy\" \\* Upper");
  EXPECT_EQ(Text().substr(3), u"09/03/2024");

  // With only a caret the caret's language counts, not the language where the document starts.
  Make({R"({Language=1033}"Date: ")", R"({Language=1036}"le ")"});
  CaretAt(1, 3);
  ExecuteCommand(3540);
  EXPECT_EQ(Text(), u"Date: |le 09/03/2024");
  EXPECT_EQ(doc->GetCharAttr(1, 5, caLanguage), 1036);
  SetNowSource(nullptr);
}

// The format list's commands: one numbering for dates and times, the time ones making TIME fields.
TEST_F(EditCommands, TheFormatListInsertsEachFormatAsTextOrField) {
  SetNowSource(FixedNow);
  struct TCase {
    TCommandId Id;
    const char16_t* Text;
    const char* Field;
  };
  const TCase cases[] = {
      {4260, u"09/03/2024", "DATE"},
      {4262, u"12:00", "TIME"},
      {4263, u"12:00:00", "TIME"},
  };
  for (const TCase& c : cases) {
    for (bool field : {false, true}) {
      EditDialogs().DateTimeAsField = field;
      Make({R"({Language=1036}"le ")"});
      CaretAt(0, 3);
      played.clear();
      ExecuteCommand(c.Id);
      EXPECT_EQ(Text().substr(3), c.Text) << c.Id;
      EXPECT_EQ(played, std::vector<int>{2460}) << c.Id;
      ASSERT_EQ(doc->Fields->Count, field ? 1 : 0) << c.Id;
      if (field) {
        EXPECT_EQ(std::string(WideToUtf8(doc->Fields->Get<TField>(0)->Code)).substr(0, 4), c.Field) << c.Id;
      }
      EXPECT_EQ(doc->DateTimeLanguage, 1036);
    }
  }
  EditDialogs().DateTimeAsField = false;
  // A number the language has no format for inserts nothing.
  Make({R"({Language=1036}"le ")"});
  CaretAt(0, 3);
  ExecuteCommand(4299);
  EXPECT_EQ(Text(), u"le ");
  // Spaces become non-breaking where the language's options ask for it (the long date has some).
  NonBreakingSpaceLanguages() = {1036};
  ExecuteCommand(4261);
  NonBreakingSpaceLanguages().clear();
  const WideString date = Text().substr(3);
  EXPECT_EQ(date.find(u' '), WideString::npos);
  EXPECT_NE(date.find(char16_t(scNoBreakSpace)), WideString::npos) << WideToUtf8(date);
  SetNowSource(nullptr);
}

// Insert date & time: the dialog opens on the last date's language and may change it; the text
// then takes the dialog's language. Cancel inserts nothing.
TEST_F(EditCommands, TheDateDialogChoosesFormatAndLanguage) {
  SetNowSource(FixedNow);
  static std::vector<int32_t> opened;
  static int32_t answer;
  opened.clear();
  EditDialogs().ChooseDateTimeFormat = [](int32_t& language) {
    opened.push_back(language);
    if (answer >= 0) language = 1031;
    return answer;
  };
  Make({R"({Language=1036}"le ")"});
  CaretAt(0, 3);
  answer = -1;
  played.clear();
  ExecuteCommand(3520);
  EXPECT_EQ(Text(), u"le ");
  EXPECT_TRUE(played.empty());
  answer = 0;
  ExecuteCommand(3520);
  EXPECT_EQ(Text(), u"le 09.03.24");
  EXPECT_EQ(doc->GetCharAttr(0, 4, caLanguage), 1031);
  EXPECT_EQ(doc->GetCharAttr(0, 1, caLanguage), 1036);
  EXPECT_EQ(doc->DateTimeLanguage, 1031);
  ExecuteCommand(3520);
  EXPECT_EQ(opened, (std::vector<int32_t>{1036, 1036, 1031}));
  EditDialogs().ChooseDateTimeFormat = nullptr;
  SetNowSource(nullptr);
}

// A date field from the field dialog takes the selection's language (here the document's
// language override), not the typing format's (the French text at the caret).
TEST_F(EditCommands, ADateFieldTakesTheSelectionsLanguage) {
  SetNowSource(FixedNow);
  Make({R"({Language=1036}"le day")"});
  CaretAt(0, 3);
  doc->LanguageOverride = 2057;
  struct TCase {
    int32_t Type;
    int32_t Language;  // of the inserted result
  };
  for (const TCase c : {TCase{31, 2057}, TCase{32, 2057}}) {
    static int32_t type;
    type = c.Type;
    InsertDialogs().FieldForm = [](int32_t& t, WideString& code) {
      t = type;
      code = u"";
      return true;
    };
    doc->KeyboardLanguage = 1033;
    ExecuteCommand(3630);
    InsertDialogs().FieldForm = nullptr;
    ASSERT_EQ(doc->Fields->Count, 1);
    EXPECT_EQ(doc->KeyboardLanguage, 1033);  // the layout language comes back
    EXPECT_FALSE(doc->Flag(dsTypingLanguageFromLayout));
    EXPECT_EQ(doc->GetCharAttr(0, 4, caLanguage), c.Language) << c.Type;
    ExecuteCommand(3840);
    EXPECT_EQ(Text(), u"le day");
  }
  doc->LanguageOverride = INT32_MIN;
  SetNowSource(nullptr);
}

}  // namespace

namespace {

TEST_F(EditCommands, SelectTheSentenceLineAndSection) {
  Make({R"("One two. Three four.")", R"("next")"});
  doc->FormatAllPages();
  struct TCase {
    TCommandId Id;
    TTextPos Start, End;
  };
  const TCase cases[] = {
      {3785, {0, 9}, {0, 20}},
      {3780, {0, 0}, {0, 21}},
      {3810, {0, 0}, {1, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    CaretAt(0, 12);
    ExecuteCommand(c.Id);
    ASSERT_TRUE(doc->HasSelection());
    EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, c.Start);
    EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, c.End);
  }
}

}  // namespace

namespace {

// The selection commands end with the mouse tool: with Highlight chosen, the word selected by
// 3760 and the page selected by 3805 are highlighted.
TEST_F(EditCommands, SelectionCommandsApplyTheMouseToolAfter) {
  Make({R"("alpha beta"{pagebreak})", R"("gamma")"});
  doc->FormatAllPages();
  // The caret's page: the second one holds "gamma" alone.
  CaretAt(1, 2);
  ExecuteCommand(3805);
  EXPECT_EQ(Selected(), "1,0-1,6");
  // The highlighter marks what the command selected (and lets the selection go, as its clicks do).
  const uint8_t tool = MouseToolMode();
  MouseToolMode() = 4;
  CaretAt(0, 7);
  ExecuteCommand(3760);
  TCharFormat f;
  doc->GetCharFormat(0, 8, f);
  const int32_t highlight = f.BackColor;
  doc->GetCharFormat(0, 3, f);
  EXPECT_NE(highlight, f.BackColor);
  CaretAt(1, 2);
  ExecuteCommand(3805);
  doc->GetCharFormat(1, 3, f);
  EXPECT_EQ(f.BackColor, highlight);
  MouseToolMode() = tool;
}

TEST_F(EditCommands, BrowseByPageAndGraphic) {
  const int32_t nav = GeneralOptions.NavObjType;
  Make({R"("one"{pagebreak})", R"("two"{pagebreak})", R"("three")"});
  doc->FormatAllPages();
  ExecuteCommand(4234);
  CaretAt(0, 1);
  ExecuteCommand(4226);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));
  ExecuteCommand(4226);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{2, 0}));
  ExecuteCommand(4226);  // no page after the last
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{2, 0}));
  ExecuteCommand(4225);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));

  doc = BuildDoc(
      "par 0 story=0 \"a\"{shape png 40x20}\"b\"{containerbreak}\n"
      "par 1 story=0 \"c\"{containerbreak}\n"
      "par 2 story=0 \"d\"{field< #0 kind 7 shape png 40x40 wrap=2 z=1}{field> #0 kind 7}\"e\"{containerbreak}\n",
      true);
  while (CommandTargetDepth() > 0) PopActiveDocument();
  PushActiveDocument(doc.get());
  ExecuteCommand(4231);
  CaretAt(0, 0);
  ExecuteCommand(4226);
  EXPECT_EQ(Selected(), "0,1-0,2");  // the inline picture
  ExecuteCommand(4226);
  EXPECT_EQ(Selected(), "-");
  EXPECT_EQ(doc->Caret.Pos.Par, 2);  // the floating one's anchor
  ExecuteCommand(4225);
  EXPECT_EQ(Selected(), "0,1-0,2");

  // The overused-words pages press the window's buttons.
  ExecuteCommand(4241);
  ExecuteCommand(4225);
  EXPECT_EQ(InsertDialogs().OverusedPage, 1);
  EXPECT_EQ(InsertDialogs().OverusedButton, -1);
  GeneralOptions.NavObjType = nav;
}

TEST_F(EditCommands, DialogCommandsChangeNothingWhenCancelled) {
  Make({R"("word")"});
  const std::string before = DumpDocument(*doc);
  CaretAt(0, 0);
  std::vector<int32_t> invoked;
  BandServices().InvokeCommand = [&](int32_t id) { return invoked.push_back(id), true; };
  SetDropCapFormHook([](TDropCapOptions&) { return false; });
  for (TCommandId id : {3580, 3595, 3630, 4500, 4040}) ExecuteCommand(id);
  SetDropCapFormHook(nullptr);
  BandServices().InvokeCommand = nullptr;
  EXPECT_EQ(DumpDocument(*doc), before);
  ASSERT_NE(SymbolWindow(), nullptr);
  EXPECT_TRUE(SymbolWindow()->Visible());
  FreeSymbolWindow();
  ASSERT_NE(GoToForm(), nullptr);
  EXPECT_TRUE(GoToForm()->Visible());
  FreeGoToForm();
  EXPECT_EQ(invoked, (std::vector<int32_t>{4040}));  // its menu drops from the band

  // The field dialog's field goes in as one undo step; the drop cap with the dialog's settings.
  InsertDialogs().FieldForm = [](int32_t& type, WideString& code) {
    type = 33;
    code = u"";
    return true;
  };
  ExecuteCommand(3630);
  InsertDialogs().FieldForm = nullptr;
  EXPECT_NE(DumpDocument(*doc), before);
  EXPECT_NE(DumpDocument(*doc).find("field<"), std::string::npos);
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);

  // The insert-file dialog's file is read in at the caret as one undo step.
  const std::string file = testing::TempDir() + "insert81.rtf";
  {
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("{\\rtf1\\ansi {\\b bold} text}", f);
    fclose(f);
  }
  ExecuteCommand(3620);  // cancelled
  EXPECT_EQ(DumpDocument(*doc), before);
  InsertDialogs().InsertFileForm = [&file](WideString& path) {
    path = Utf8ToWide(file);
    return true;
  };
  CaretAt(0, 2);
  ExecuteCommand(3620);
  InsertDialogs().InsertFileForm = nullptr;
  EXPECT_NE(Text().find(u"bold text"), std::u16string::npos) << WideToUtf8(Text());
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
  CaretAt(0, 0);

  SetDropCapFormHook([](TDropCapOptions& o) {
    o.Position = 1;
    o.Lines = 3;
    return true;
  });
  ExecuteCommand(3595);
  SetDropCapFormHook(nullptr);
  EXPECT_NE(DumpDocument(*doc).find("kind 8"), std::string::npos);
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
}

TEST_F(EditCommands, HorizontalLineIsARuleInItsOwnParagraph) {
  Make({R"("abcd")"});
  const std::string before = DumpDocument(*doc);
  CaretAt(0, 2);
  ExecuteCommand(3590);
  int32_t rules = 0, rulePar = -1;
  for (int32_t p = 0; p < doc->ParCount(); ++p)
    for (int32_t o = 0; o < doc->ParLength(p); ++o)
      if (TShape* s = doc->GetInlineObjectAt(p, o); s && s->IsHorizontalRule()) {
        ++rules;
        rulePar = p;
      }
  EXPECT_EQ(rules, 1);
  EXPECT_EQ(rulePar, 1);
  EXPECT_EQ(doc->ParLength(1), 2) << "the rule and its paragraph mark";
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
}

}  // namespace

namespace {

// 4227 shows the browse-object tool window inside the work area; choosing a kind hides it.
// Clip art opens the picture dialog in the clip library's picture folder, made when missing.
TEST_F(EditCommands, BrowseObjectWindowAndClipArt) {
  Make({R"("a")"});
  const int32_t nav = GeneralOptions.NavObjType;
  ExecuteCommand(4227);
  TFloatingToolbar* tool = BrowseObjectWindow();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->Visible());
  const TRect work = InterfaceMetrics().Monitors.front().WorkArea;
  EXPECT_GE(tool->BoundsRect().left, work.left);
  EXPECT_LE(tool->BoundsRect().bottom, work.bottom);
  ExecuteCommand(4232);
  EXPECT_FALSE(tool->Visible());
  EXPECT_EQ(GeneralOptions.NavObjType, 2);
  ExecuteCommand(4227);
  EXPECT_EQ(BrowseObjectWindow(), tool) << "one window for the process";
  ExecuteCommand(4234);
  GeneralOptions.NavObjType = nav;

  const std::string home = testing::TempDir() + "cliplib81/";
  SetClipLibraryFolderForTest(Utf8ToWide(home));
  WideString asked;
  SetFileDialogHook([&asked](TFileDialogRequest& r) {
    asked = Utf8ToWide(r.Folder);
    return false;
  });
  ExecuteCommand(3605);
  SetFileDialogHook(nullptr);
  SetClipLibraryFolderForTest(WideString());
  EXPECT_EQ(WideToUtf8(asked), home + "Images");
  EXPECT_TRUE(DirectoryExists(Utf8ToWide(home + "Images")));
  EXPECT_EQ(Text(), u"a");
}

}  // namespace

namespace {

// In a document window: 4220 centres the view horizontally and keeps its vertical place; the
// browse-object tool window opens to the left of the middle browse button.
TEST(EditCommandsInAWindow, CentreTheViewAndPlaceTheBrowseObjectWindow) {
  CreateSharedDrawingObjects();
  InstallDocWindow();
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc = BuildLongDocument(3);
  ShowInWindow(*doc, 320, 500);
  driver.Pump();
  PushActiveDocument(doc.get());
  doc->ScrollTo(TPoint{0, 300});
  const int32_t y = doc->ScrollY;
  ASSERT_GT(doc->ExtentX, doc->Form->ClientWidth());
  ExecuteCommand(4220);
  EXPECT_EQ(doc->ScrollX, (doc->ExtentX - doc->Form->ClientWidth()) / 2);
  EXPECT_EQ(doc->ScrollY, y);

  TDocForm* form = DocFormOf(doc.get());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->VertBar && form->VertBar->PartVisible(TScrollBarEx::sbBrowseMiddle));
  ExecuteCommand(4227);
  TFloatingToolbar* tool = BrowseObjectWindow();
  ASSERT_NE(tool, nullptr);
  const TPoint origin = form->VertBar->ScreenToClient({0, 0});
  const TRect button = form->VertBar->PartRect(TScrollBarEx::sbBrowseMiddle);
  const TRect work = InterfaceMetrics().Monitors.front().WorkArea;
  if (button.left - origin.x - tool->Width() >= work.left) {
    EXPECT_EQ(tool->BoundsRect().right, button.left - origin.x);
  }
  EXPECT_GE(tool->BoundsRect().left, work.left);
  ExecuteCommand(4234);
  EXPECT_FALSE(tool->Visible());
  while (CommandTargetDepth() > 0) PopActiveDocument();
  UnregisterOpenDoc(doc.get());
}

}  // namespace

namespace {

uint64_t gTick = 0;
uint64_t TestTick() { return gTick; }

// Every edit command counts editing time: a second for the first, the gap since the last edit
// when it is at most 30 s, else a second again.
TEST_F(EditCommands, EditCommandsCountEditingTime) {
  Make({R"("ab")"});
  CaretAt(0, 1);
  SetTickSource(&TestTick);
  struct TCase {
    uint64_t Tick;
    TCommandId Id;
    int64_t Added;
  };
  const TCase cases[] = {{70000, 3000, 1000}, {70400, 3220, 400}, {100400, 3840, 30000}, {130401, 3860, 1000}};
  int64_t total = doc->EditingTime;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    gTick = c.Tick;
    ExecuteCommand(c.Id);
    total += c.Added;
    EXPECT_EQ(doc->EditingTime, total);
  }
  SetTickSource(nullptr);
}

// Deleting the whole story leaves one clean paragraph: the Normal style again and no bookmark
// left in it. A deletion short of the whole keeps both. One undo gives everything back.
TEST_F(EditCommands, DeletingEverythingLeavesACleanParagraph) {
  const std::string fixture =
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1}\n"
      "par 0 story=0 format{Style=1} {Bold=1}\"Title\"{containerbreak}\n"
      "par 1 story=0 format{Style=1} {Bold=1}{field< #0 kind 1 \"kept\"}\"more\"{field> #0 kind 1}{containerbreak}\n";
  struct TCase {
    const char* What;
    TCommandId Id;
    int32_t P0, O0, P1, O1;  // the selection, or a caret when it is empty
    bool Clean;
  };
  const TCase cases[] = {
      {"select all, Delete", 3200, 0, 0, 1, 5, true},
      {"select all, Backspace", 3220, 0, 0, 1, 5, true},
      {"select all, Cut", 3420, 0, 0, 1, 5, true},
      {"all but the last letter", 3200, 0, 0, 1, 3, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    doc = BuildDoc(fixture, true);
    while (CommandTargetDepth() > 0) PopActiveDocument();
    PushActiveDocument(doc.get());
    const std::string before = DumpDocument(*doc);
    if (c.Id == 3420) ExecuteCommand(3740);
    else Select(c.P0, c.O0, c.P1, c.O1);
    ExecuteCommand(c.Id);
    const int32_t last = doc->ParCount() - 1;
    EXPECT_EQ(doc->Par(last)->Format.Get(TParFormat::Style), c.Clean ? 0 : 1);
    int32_t bookmarks = 0;
    for (int32_t i = 0; i < doc->Fields->Count; ++i) bookmarks += doc->Fields->Get<TField>(i)->Kind == fkBookmark;
    EXPECT_EQ(bookmarks, c.Clean ? 0 : 1);
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
  // Delete in a story that is one empty paragraph clears its style too.
  doc = BuildDoc("style 0 \"Normal\" id=0 base=-1 next=0\nstyle 1 \"Heading 1\" id=1 base=0 next=0\n"
                 "par 0 story=0 format{Style=1} {containerbreak}\n",
                 true);
  while (CommandTargetDepth() > 0) PopActiveDocument();
  PushActiveDocument(doc.get());
  CaretAt(0, 0);
  ExecuteCommand(3200);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 0);
}

// Browsing by heading, section, footnote and endnote, forward from the start and back from the end.
TEST_F(EditCommands, BrowseByHeadingSectionAndNotes) {
  doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0\n"
      "par 0 story=0 \"intro\"{containerbreak}\n"
      "par 1 story=0 format{Style=1} \"Head\"{containerbreak}\n"
      "par 2 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\"b\"{section}\n"
      "par 3 story=0 \"c\"{field< #2 kind 3 flags=1 link=#3}{notemark}{field> #2 kind 3 flags=1 link=#3}{containerbreak}\n"
      "par 4 story=0 \"end\"{containerbreak}\n"
      "par 5 story=1 {field< #1 kind 2 link=#0}\"x\"{containerbreak}{field> #1 kind 2 link=#0}\n"
      "par 6 story=2 {field< #3 kind 2 endnote link=#2}\"y\"{containerbreak}{field> #3 kind 2 endnote link=#2}\n",
      true);
  PushActiveDocument(doc.get());
  const int32_t nav = GeneralOptions.NavObjType;
  struct TCase {
    TCommandId Type;
    TTextPos At;
  };
  const TCase cases[] = {{4232, {1, 0}}, {4233, {3, 0}}, {4238, {2, 1}}, {4239, {3, 1}}};
  auto where = [this] { return doc->HasSelection() ? doc->Selection->Ranges(0)->Start.Pos : doc->Caret.Pos; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    ExecuteCommand(c.Type);
    CaretAt(0, 0);
    ExecuteCommand(4226);
    EXPECT_EQ(where(), c.At);
    CaretAt(4, 2);
    ExecuteCommand(4225);
    EXPECT_EQ(where(), c.At);
  }
  GeneralOptions.NavObjType = nav;
}

}  // namespace

namespace {

// Copy all formatting takes the paragraph's and the characters' formats; pasting them gives the
// target both, and one undo takes both back.
TEST_F(EditCommands, PastingAllFormattingIsOneUndoStep) {
  Make({R"(format{Alignment=1} {Bold=1}"source")", R"("target")"});
  const std::string before = DumpDocument(*doc);
  Select(0, 1, 0, 3);
  ExecuteCommand(3510);
  Select(1, 0, 1, 6);
  const int32_t steps = doc->History->Count;
  ExecuteCommand(3511);
  EXPECT_EQ(doc->GetCharAttr(1, 2, caBold), 1);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Alignment), 1);
  ASSERT_EQ(doc->History->Count, steps + 2);
  EXPECT_EQ(doc->History->Get<TOperation>(steps)->Caption, 14);
  EXPECT_EQ(doc->History->Get<TOperation>(steps + 1)->Caption, 14);
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
}

}  // namespace
