// The font commands on a selection, on the Format Brush, and through the hot-key manager.
#include <functional>

#include "commands/HotKeys.h"
#include "dialogs/FontFormat.h"
#include "dialogs/ListHelpers.h"
#include "dialogs/ParFormat.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "controls/CommandBar.h"
#include "document/Fragment.h"
#include "files/Dispatcher.h"
#include "panels/FindWindow.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/commands/FormatCommandsSupport.h"

namespace {

// Each case builds its own document, selects its three characters, runs one command and judges the
// result by the character attributes, the number of operations recorded, the sounds heard and the
// text dump after a redo. Several cases start from a rival attribute, which the command must take
// away in the same step.
TEST_F(FormatCommands, FontCommandsChangeTheSelectionInOneStep) {
  struct Case {
    const char* name;
    const char* text;  // one paragraph; the first three characters are selected
    TCommandId id;
    std::function<void(TDoc*)> check;
    int event;
  } cases[] = {
      {"bold on partly bold text", R"("a"{Bold=1}"bc")", 12120,
       [](TDoc* d) {
         // The text starts as bold "a" and plain "bc". A mixed selection is made bold throughout,
         // so all three characters must read 1; flipping each one by itself would leave the first
         // at 0.
         for (int i = 0; i < 3; ++i) EXPECT_EQ(CharAttr(d, 0, i, caBold), 1) << i;
       },
       4200},
      {"bold off", R"({Bold=1}"abc")", 12120, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 1, caBold), 0); }, 4200},
      {"italic", R"("abc")", 12140, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 2, caItalic), 1); }, 4220},
      {"small caps over all caps", R"({Caps=1}"abc")", 12210,
       [](TDoc* d) {
         // Small caps and all caps exclude each other, though they are two separate attributes.
         // The text starts with Caps=1, so checking the new attribute alone would miss a command
         // that left both set.
         EXPECT_EQ(CharAttr(d, 0, 0, caSmallCaps), 1);
         EXPECT_EQ(CharAttr(d, 0, 0, caCaps), 0);
       },
       0},
      {"all caps over small caps", R"({SmallCaps=1}"abc")", 12215,
       [](TDoc* d) {
         EXPECT_EQ(CharAttr(d, 0, 0, caSmallCaps), 0);
         EXPECT_EQ(CharAttr(d, 0, 0, caCaps), 1);
       },
       0},
      {"double strikeout over strikeout", R"({Strike=1}"abc")", 12171,
       [](TDoc* d) {
         EXPECT_EQ(CharAttr(d, 0, 0, caStrike), 0);
         EXPECT_EQ(CharAttr(d, 0, 0, caDoubleStrike), 1);
       },
       0},
      {"strikeout over double strikeout", R"({DoubleStrike=1}"abc")", 12170,
       [](TDoc* d) {
         EXPECT_EQ(CharAttr(d, 0, 0, caStrike), 1);
         EXPECT_EQ(CharAttr(d, 0, 0, caDoubleStrike), 0);
       },
       0},
      {"shadow over emboss", R"({Emboss=1}"abc")", 12285,
       [](TDoc* d) {
         EXPECT_EQ(CharAttr(d, 0, 0, caShadow), 1);
         EXPECT_EQ(CharAttr(d, 0, 0, caEmboss), 0);
       },
       0},
      {"shadow over engrave", R"({Engrave=1}"abc")", 12285,
       [](TDoc* d) {
         EXPECT_EQ(CharAttr(d, 0, 0, caShadow), 1);
         EXPECT_EQ(CharAttr(d, 0, 0, caEngrave), 0);
       },
       0},
      {"single underline replaces double", R"({Underline=3}"abc")", 12160,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caUnderline), 1); }, 4240},
      {"single underline removed", R"({Underline=1}"abc")", 12160,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caUnderline), 0); }, 4240},
      {"wave underline on plain text", R"("abc")", 12166,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caUnderline), UnderlineKindOfCommand(12166)); }, 4240},
      {"superscript", R"("abc")", 12180, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caVertPos), 1); }, 0},
      {"subscript over superscript", R"({VertPos=1}"abc")", 12200,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caVertPos), 2); }, 0},
      {"subscript off", R"({VertPos=2}"abc")", 12200, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caVertPos), 0); },
       0},
      {"grow by a point", R"({Size=24}"abc")", 12240, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caSize), 26); }, 0},
      {"shrink by a point", R"({Size=24}"abc")", 12220, [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caSize), 22); },
       0},
      {"grow to the next predefined size", R"({Size=23}"abc")", 12280,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caSize), 24); }, 0},
      {"shrink to the next predefined size", R"({Size=23}"abc")", 12260,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caSize), 22); }, 0},
      {"expand", R"("abc")", 12360, [](TDoc* d) { EXPECT_GT(CharAttr(d, 0, 0, caSpacing), 0); }, 0},
      {"compress", R"("abc")", 12340, [](TDoc* d) { EXPECT_LT(CharAttr(d, 0, 0, caSpacing), 0); }, 0},
      {"raise", R"("abc")", 12380, [](TDoc* d) { EXPECT_GT(CharAttr(d, 0, 0, caRaise), 0); }, 0},
      {"lower", R"("abc")", 12400, [](TDoc* d) { EXPECT_LT(CharAttr(d, 0, 0, caRaise), 0); }, 0},
      {"highlight", R"("abc")", 12500,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caBackColor), static_cast<int32_t>(GeneralOptions.HiliteCol)); }, 0},
      {"highlight back to none", R"({BackColor=0x00FFFF}"abc")", 12500,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caBackColor), kAutoColor); }, 0},
      {"font colour", R"("abc")", 12520,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caColor), static_cast<int32_t>(GeneralOptions.FontCol)); }, 0},
      {"font colour back to automatic", R"({Color=0x0000FF}"abc")", 12520,
       [](TDoc* d) { EXPECT_EQ(CharAttr(d, 0, 0, caColor), kAutoColor); }, 0},
  };
  // The two colour commands toggle with these options: plain text takes the option's colour, and
  // text that already has it goes back to kAutoColor. The two "back to" cases carry the same
  // literals, so a value changed here has to be changed there too.
  GeneralOptions.HiliteCol = 0x00FFFF;
  GeneralOptions.FontCol = 0x0000FF;
  const std::vector<int32_t> sizes = GeneralOptions.FontSizes;
  // Sizes are in half points. From 23, which is not in the list, growing finds 24 and shrinking
  // finds 22. The commands that step by a point ignore the list: 24 becomes 26, although 26 is not
  // in it.
  GeneralOptions.FontSizes = {16, 20, 22, 24, 28};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDoc* d = Target({c.text});
    d->SelectRange(0, 0, 0, 3, 0);
    played.clear();
    const uint32_t serial = d->GetLastOperationSerial();
    ExecuteCommand(c.id);
    c.check(d);
    // One operation even where two attributes change, as with caps and small caps; otherwise one
    // undo would take back only half of the command.
    EXPECT_EQ(d->CountOperationsSince(serial), 1);
    if (c.event)
      EXPECT_EQ(played, std::vector<int>{c.event});
    else
      EXPECT_TRUE(played.empty());
    // The step undoes as one.
    const std::string after = Text(d, 0);
    d->Undo(false);
    EXPECT_EQ(Text(d, 0), Text(docs.back().get(), 0));
    d->Redo();
    EXPECT_EQ(Text(d, 0), after);
    PopActiveDocument();
  }
  GeneralOptions.FontSizes = sizes;
}

// The language command gets its value from a dialog, replaced here by a hook: the hook's return
// value stands for OK or Cancel, and the reference it is given carries the choice back.
TEST_F(FormatCommands, LanguageRunsItsDialogAndNamesTheStep) {
  TDoc* d = Target({R"("abc")"});
  d->SelectRange(0, 0, 0, 3, 0);
  // Cancelled: nothing changes.
  const uint32_t serial = d->GetLastOperationSerial();
  SetChooseLangFormHook([](int32_t&, uint32_t, const WideString&, int32_t) { return false; });
  ExecuteCommand(12440);
  EXPECT_EQ(d->CountOperationsSince(serial), 0);
  WideString caption;
  int help = 0;
  SetChooseLangFormHook([&](int32_t& language, uint32_t, const WideString& c, int32_t h) {
    caption = c;
    help = h;
    language = 0x040C;
    return true;
  });
  ExecuteCommand(12440);
  EXPECT_EQ(caption, u"Language");
  EXPECT_EQ(help, 16000);
  EXPECT_EQ(CharAttr(d, 0, 1, caLanguage), 0x040C);
  ASSERT_NE(d->UndoOperation(), nullptr);
  EXPECT_EQ(d->UndoOperation()->Caption, 38);
  // The hook refers to the local caption and help, so it must not outlive them.
  SetChooseLangFormHook(nullptr);
}

// With the brush as target, a toggle command moves one field of its CharFormat through the states
// unset, 1 and 0. kUndefined32 means that the brush does not carry the attribute, which differs
// from carrying 0. The superscript lines below show the full round: unset, 1, 0, unset.
TEST_F(FormatCommands, TheFormatBrushTakesFontCommandsAndTheDocumentStays) {
  TDoc* d = Target({R"("abc")"});
  d->SelectRange(0, 0, 0, 3, 0);
  const std::string before = Text(d, 0);
  // Mode 2 sends the font commands to FormatBrush() and not to the text, although the text stays
  // selected; TearDown sets the mode back to 0.
  MouseToolMode() = 2;
  FormatBrush().CharFormat.Bold = 0;
  FormatBrush().PaletteEntry = u"Heading";
  ExecuteCommand(12120);
  EXPECT_EQ(FormatBrush().CharFormat.Bold, kUndefined32) << "a brush carrying bold 0 stops carrying it";
  ExecuteCommand(12120);
  EXPECT_EQ(FormatBrush().CharFormat.Bold, 1);
  // All caps on the brush carries small caps 0, which small caps then stops carrying.
  ExecuteCommand(12215);
  EXPECT_EQ(FormatBrush().CharFormat.SmallCaps, 0);
  ExecuteCommand(12210);
  EXPECT_EQ(FormatBrush().CharFormat.SmallCaps, kUndefined32);
  ExecuteCommand(12210);
  EXPECT_EQ(FormatBrush().CharFormat.SmallCaps, 1);
  EXPECT_EQ(FormatBrush().CharFormat.Caps, 0);
  ExecuteCommand(12162);
  EXPECT_EQ(FormatBrush().CharFormat.Underline, 3);
  ExecuteCommand(12180);
  EXPECT_EQ(FormatBrush().CharFormat.VertPos, 1);
  ExecuteCommand(12180);
  EXPECT_EQ(FormatBrush().CharFormat.VertPos, 0);
  ExecuteCommand(12180);
  EXPECT_EQ(FormatBrush().CharFormat.VertPos, kUndefined32);
  EXPECT_EQ(FormatBrush().PaletteEntry, u"") << "a brush changed by a command stands for no palette entry";
  EXPECT_EQ(Text(d, 0), before);
  // Not a brush command: the document changes.
  ExecuteCommand(12500);
  EXPECT_NE(Text(d, 0), before);
}

// The first two characters are bold and italic, the last two neither. The copy command takes the
// format of "ab", and the paste command gives it to "cd".
TEST_F(FormatCommands, CopyAndPasteFontFormat) {
  TDoc* d = Target({R"({Bold=1}{Italic=1}"ab"{Bold=0}{Italic=0}"cd")"});
  d->SelectRange(0, 0, 0, 2, 0);
  ExecuteCommand(12020);
  EXPECT_TRUE(FontFormatCopied());
  EXPECT_EQ(FormatNeighbours().FormatCopyRefreshes, 1);
  d->SelectRange(0, 2, 0, 4, 0);
  ExecuteCommand(12040);
  EXPECT_EQ(CharAttr(d, 0, 3, caBold), 1);
  EXPECT_EQ(CharAttr(d, 0, 3, caItalic), 1);
}

// The road of a key: the hot-key manager finds the command of Ctrl+B, Ctrl+I and Ctrl+E, the
// command manager tests and runs it, and the checked state follows the selection's format.
TEST_F(FormatCommands, HotKeysFormatTheSelectionAndTheCheckedStatesFollow) {
  TDoc* d = Target({R"("some text")"});
  // Only "some" is selected, offsets 0 to 3; offset 5, the first letter of "text", later shows
  // that bold stopped at the selection.
  d->SelectRange(0, 0, 0, 4, 0);
  THotKeyManager& keys = HotKeyManager();
  EXPECT_EQ(GetCommandState(12120), 0);
  EXPECT_TRUE(keys.TranslateKey(ssCtrl, 'B'));
  EXPECT_EQ(CharAttr(d, 0, 0, caBold), 1);
  EXPECT_EQ(CharAttr(d, 0, 5, caBold), 0);
  EXPECT_EQ(GetCommandState(12120), 1);
  EXPECT_TRUE(keys.TranslateKey(ssCtrl, 'I'));
  EXPECT_EQ(CharAttr(d, 0, 3, caItalic), 1);
  EXPECT_EQ(GetCommandState(12140), 1);
  EXPECT_EQ(GetCommandState(9081), 0);
  EXPECT_TRUE(keys.TranslateKey(ssCtrl, 'E'));
  EXPECT_EQ(ParAttr(d, 0, TParFormat::Alignment), 1);
  EXPECT_EQ(GetCommandState(9081), 1);
  EXPECT_TRUE(keys.TranslateKey(ssCtrl, 'B'));
  EXPECT_EQ(CharAttr(d, 0, 0, caBold), 0);
  EXPECT_EQ(GetCommandState(12120), 0);
}

}  // namespace

// Four kinds of criterion (font, paragraph, style, language) are edited, each for the find side
// (0) and the replace side (1). Hooks answer the dialogs; the results show in the search formats,
// the button hints and the document's highlights.
TEST_F(FormatCommands, FindCriteriaCommandsEditTheFindAndReplaceSides) {
  ResetSearchFormats();
  TDoc* d = Target({R"("abc")"});
  const uint32_t serial = d->GetLastOperationSerial();
  TFormatNeighbours& n = FormatNeighbours();
  int fontFlags = -1;
  SetFontFormatFormHook([&](TCharFormat& f, uint8_t flags, int) {
    fontFlags = flags;
    f.Bold = 1;
    f.Language = 0x0407;  // the dialog's language is not the criterion's
    return true;
  });
  SetParFormatFormHook([](TParFormat& p, uint8_t, int help) {
    p.Set(TParFormat::Alignment, 2);
    // Accepts only when called with help number 10000; with another one the dialog counts as
    // cancelled and the alignment checks below fail.
    return help == 10000;
  });
  // The replace side's 0 is looked up with StyleAt(0) in the final checks, while the find side's
  // -1 has to leave the style name empty.
  n.ChooseFindStyle = [](int32_t& style, bool replace) {
    style = replace ? 0 : -1;  // the find side's choice is no style
    return true;
  };
  SetChooseLangFormHook([](int32_t& language, uint32_t, const WideString&, int32_t) {
    language = 0x040C;
    return true;
  });
  struct Case {
    int32_t Id;
    int Side;
  };
  // The find window shows each criterion in its format button's hint.
  TFindReplaceForm* w = CreateFindReplaceForm();
  RegisterOpenDoc(d);
  // Puts two highlighted characters back. The fragment is acquired once and then only given its
  // range again, since a find-side command empties it.
  auto highlight = [d] {
    if (!d->FindHighlights) d->FindHighlights = AcquireFragmentWithRange(TextRange(0, 0, 0, 2));
    d->FindHighlights->SetRange(TextRange(0, 0, 0, 2));
  };
  // For each kind the find side runs before the replace side, so the last font call is 12002,
  // whose flags are checked after the loop. The language commands come after the font ones, which
  // lets the final language check see their value.
  for (const Case c : {Case{12001, 0}, Case{12002, 1}, Case{9001, 0}, Case{9002, 1}, Case{9301, 0}, Case{9302, 1},
                       Case{12441, 0}, Case{12442, 1}}) {
    SCOPED_TRACE(c.Id);
    highlight();
    // The kind is the button's column, found by dropping the last digit of the id: 12001 gives
    // 1200 and kind 0, 9002 gives 900 and kind 1, 9301 gives 930 and kind 2, and 12441 falls
    // through to 3.
    const int kind = c.Id / 10 == 1200 ? 0 : c.Id / 10 == 900 ? 1 : c.Id / 10 == 930 ? 2 : 3;
    ExecuteCommand(c.Id);
    // The find side's highlights go when what it looks for changed.
    EXPECT_EQ(IsFragmentEmpty(d->FindHighlights), c.Side == 0);
    const WideString hint = w->FormatBtns[static_cast<size_t>(c.Side)][static_cast<size_t>(kind)]->Hint;
    // The find side's style was chosen as none, so its hint is the one that may still contain "No
    // ".
    if (c.Id != 9301) {
      EXPECT_EQ(hint.find(u"No "), WideString::npos) << WideToUtf8(hint);
    }
  }
  EXPECT_EQ(WideToUtf8(w->FormatBtns[1][3]->Hint), "Mark found text with the \"French (France)\" language");
  UnregisterOpenDoc(d);
  EXPECT_EQ(fontFlags, 1);  // the replace side's, run last
  for (int side : {0, 1}) {
    const TSearchFormat& f = side ? ReplaceFormat() : FindFormat();
    EXPECT_EQ(f.Char.Bold, 1);
    // The language is its own command's, not the font dialog's.
    EXPECT_EQ(f.Char.Language, 0x040C);
    EXPECT_EQ(f.Par.Get(TParFormat::Alignment), 2);
    // The chosen style by its display name.
    EXPECT_EQ(f.Style, side ? d->Styles->StyleAt(0)->DisplayName : WideString());
  }
  // The document is no part of it.
  EXPECT_EQ(d->CountOperationsSince(serial), 0);
  // Cancelled: the criterion stays, nothing is cleared.
  SetFontFormatFormHook([](TCharFormat&, uint8_t, int) { return false; });
  RegisterOpenDoc(d);
  highlight();
  ExecuteCommand(12001);
  EXPECT_FALSE(IsFragmentEmpty(d->FindHighlights));
  UnregisterOpenDoc(d);
  EXPECT_EQ(FindFormat().Char.Bold, 1);
  ResetSearchFormats();
  SetFontFormatFormHook(nullptr);
  SetParFormatFormHook(nullptr);
  SetChooseLangFormHook(nullptr);
}
