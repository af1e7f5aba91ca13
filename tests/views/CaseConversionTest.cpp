// The six conversions of the case-and-layout operation: ranges, the word or sentence at the
// caret, paragraph marks kept out, formatting and fields kept, two keyboard layouts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "document/CaseConversion.h"
#include "document/DocDump.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Languages.h"
#include "tests/views/ViewsFixture.h"

namespace {

// Runs the conversion as the command layer does: operation kind 23.
void Convert(TDoc& doc, TCompoundFragment* ranges, const TTextRange* range, uint8_t mode, uint32_t flags,
             const TLayoutConversion* layout) {
  doc.DoOperation(okChangeCaseOrLayout, reinterpret_cast<TOpArg>(ranges), reinterpret_cast<TOpArg>(range), mode, flags,
                  reinterpret_cast<TOpArg>(layout));
}

std::string ParText(TDoc& doc, int32_t par) {
  WideString s;
  doc.GetSpanText(TTextSpan{doc.ParLength(par) - 1, 0, par, 0}, 0, s);
  return Utf8(s);
}

}  // namespace

TEST(CaseConversion, SixModes) {
  struct Case {
    const char16_t* text;
    uint8_t mode;
    int32_t from, to;  // the range; from < 0: the caret at -from - 1 and no selection
    const char* result;
  } cases[] = {
      {u"aB1 cD", ccUpper, 0, 6, "AB1 CD"},
      {u"aB1 cD", ccLower, 0, 6, "ab1 cd"},
      {u"aB1", ccInvert, 0, 3, "Ab1"},
      {u"hello NEW york", ccSentence, 0, 14, "Hello NEW york"},
      {u"HELLO WORLD", ccSentence, 0, 11, "Hello world"},
      {u"the NASA report", ccHeading, 0, 15, "The NASA Report"},
      {u"THE NASA REPORT", ccHeading, 0, 15, "The Nasa Report"},
      {u"one two. three four.", ccSentence, 0, 20, "One two. Three four."},
      {u"alpha beta gamma", ccUpper, -9, 0, "alpha BETA gamma"},                        // the word at the caret
      {u"one two. three four. five", ccSentence, -12, 0, "one two. Three four. five"},  // its sentence
      {u"x (abc) y", ccUpper, 3, 6, "x (ABC) y"},
      {u"stra\u00DFe \u00E9t\u00E9", ccUpper, 0, 11, "STRA\u00DFE \u00C9T\u00C9"},  // one unit at a time
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc({c.text}, true);
    if (c.from < 0) {
      doc->Caret = At(0, -c.from - 1);
      Convert(*doc, doc->Selection, nullptr, c.mode, kCaseKeepSelection, nullptr);
      EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, -c.from - 1})) << Utf8(c.text);
    } else {
      doc->Selection->SetSingleRange(TTextPos{0, c.from}, TTextPos{0, c.to});
      Convert(*doc, doc->Selection, nullptr, c.mode, kCaseKeepSelection, nullptr);
      EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, (TTextPos{0, c.to}));  // the same text stays selected
    }
    EXPECT_EQ(ParText(*doc, 0), c.result) << Utf8(c.text) << " mode " << int(c.mode);
  }
}

TEST(CaseConversion, MarksFormatsAndFieldsStay) {
  auto doc = MakeDoc({u"one", u"two"}, true);
  TParFormat centred = DefaultParFormat;
  centred.Set(TParFormat::Alignment, 1);
  doc->Par(0)->Format = centred;
  // Bold "n", a field around "w".
  TPar* p0 = doc->Par(0);
  p0->Text.SetSize(0);
  p0->Length = 0;
  p0->AppendText(u"o");
  p0->AppendCode(caBold, 1);
  p0->AppendText(u"n");
  p0->AppendCode(caBold, 0);
  p0->AppendText(u"e");
  p0->AppendCode(icSpecialChar, 2);
  TPar* p1 = doc->Par(1);
  p1->Text.SetSize(0);
  p1->Length = 0;
  p1->AppendText(u"t");
  TField* f = TField::CreateType(ftHyperlink);
  doc->Fields->Add(f);
  p1->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  p1->AppendText(u"w");
  p1->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
  p1->AppendText(u"o");
  p1->AppendCode(icSpecialChar, 2);
  std::string before = DumpDocument(*doc);
  // A selection that ends at offset 0 of a further paragraph: the marks stay out.
  doc->Selection->SetSingleRange(TTextPos{0, 0}, TTextPos{1, doc->ParLength(1)});
  Convert(*doc, doc->Selection, nullptr, ccUpper, kCaseKeepSelection, nullptr);
  std::string after = DumpDocument(*doc);
  EXPECT_EQ(ParText(*doc, 0), "ONE");
  EXPECT_EQ(ParText(*doc, 1), "TWO");
  EXPECT_EQ(doc->ParCount(), 2);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 1);
  // Only the letters changed: the dumps agree once upper-cased.
  std::string upper = before;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  std::string afterUpper = after;
  for (char& ch : afterUpper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(afterUpper, upper);

  auto marks = MakeDoc({u"ab", u"cd"}, true);
  TTextRange r = TextRange(0, 0, 1, 0);  // offset 0 of the next paragraph
  Convert(*marks, nullptr, &r, ccUpper, 0, nullptr);
  EXPECT_EQ(ParText(*marks, 0), "AB");
  EXPECT_EQ(ParText(*marks, 1), "cd");
}

TEST(CaseConversion, ElisionLanguagesSplitAtApostrophes) {
  auto doc = MakeDoc({u"l'homme d'affaires"}, true);
  InsertInlineCode(doc->Par(0)->Text, 0, caLanguage, 0x040C);
  doc->Par(0)->TextChanged();
  TTextRange r = TextRange(0, 0, 0, 18);
  Convert(*doc, nullptr, &r, ccHeading, 0, nullptr);
  EXPECT_EQ(ParText(*doc, 0), "L'Homme D'Affaires");
  auto en = MakeDoc({u"don't stop"}, true);
  r = TextRange(0, 0, 0, 10);
  Convert(*en, nullptr, &r, ccHeading, 0, nullptr);
  EXPECT_EQ(ParText(*en, 0), "Don't Stop");
}

TEST(CaseConversion, KeyboardLayouts) {
  TLayoutManager* m = LayoutManager();
  std::string shown;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown = text;
    return 1;
  });
  setenv("XKB_DEFAULT_LAYOUT", "us", 1);
  auto one = MakeDoc({u"zy"}, true);
  TTextRange r = TextRange(0, 0, 0, 2);
  Convert(*one, nullptr, &r, ccLayout, 0, nullptr);
  EXPECT_EQ(
      shown,
      "The \"convert between keyboard layouts\" operation requires at least two keyboard layouts to be installed.");
  EXPECT_EQ(ParText(*one, 0), "zy");

  setenv("XKB_DEFAULT_LAYOUT", "us,de", 1);
  m->Refresh();
  EXPECT_EQ(KeyboardCodePage(), 1252);
  // Typed on the German layout while the US one was meant, and back.
  struct Case {
    int32_t current;
    const char16_t* text;
    const char* result;
    uint32_t language;
  } cases[] = {
      {0, u"Zy;'", "Yz\u00F6\u00E4", 0x0407},  // current US: the target is the other layout
      {1, u"Yz\u00F6\u00E4", "Zy;'", 0x0409},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc({c.text}, true);
    m->CurrentIndex = c.current;
    TTextRange all = TextRange(0, 0, 0, 4);
    // Refresh reads the configured list again; the current layout is set after it.
    setenv("XKB_DEFAULT_LAYOUT", "us,de", 1);
    TLayoutConversion given{2, c.current, 1 - c.current};
    Convert(*doc, nullptr, &all, ccLayout, 0, &given);
    EXPECT_EQ(ParText(*doc, 0), c.result);
    EXPECT_EQ(m->CurrentIndex, 1 - c.current);  // the keyboard switched to the target
    TPar* p = doc->Par(0);
    // The text takes the target's language (no code where it is the default language).
    bool isDefault = static_cast<int32_t>(c.language) == DefaultCharFormat.Language;
    EXPECT_EQ(DumpParText(*p).find("Language=" + std::to_string(c.language)) != std::string::npos, !isDefault)
        << DumpParText(*p);
  }
  // Kind 0: with two layouts the target is the other one, whichever is current.
  ActivateKeyboardLayout(m->Layout(0));
  auto toggled = MakeDoc({u"zy"}, true);
  TTextRange two = TextRange(0, 0, 0, 2);
  Convert(*toggled, nullptr, &two, ccLayout, 0, nullptr);
  EXPECT_EQ(ParText(*toggled, 0), "yz");
  EXPECT_EQ(ActiveKeyboardLayout(), m->Layout(1));
  Convert(*toggled, nullptr, &two, ccLayout, 0, nullptr);
  EXPECT_EQ(ParText(*toggled, 0), "zy");
  EXPECT_EQ(ActiveKeyboardLayout(), m->Layout(0));
  toggled->Undo(false);
  EXPECT_EQ(ParText(*toggled, 0), "yz");  // the text comes back, the keyboard stays

  // Kind 1 asks; a cancelled choice changes nothing.
  SetChooseKeyLayoutHook([](int32_t&, int32_t&) { return false; });
  auto asked = MakeDoc({u"zy"}, true);
  TLayoutConversion ask{1, 0, 0};
  TTextRange both = TextRange(0, 0, 0, 2);
  Convert(*asked, nullptr, &both, ccLayout, 0, &ask);
  EXPECT_EQ(ParText(*asked, 0), "zy");
  SetChooseKeyLayoutHook(nullptr);
  m->CurrentIndex = 1;
  EXPECT_EQ(KeyboardCodePage(), 1252);
  setenv("XKB_DEFAULT_LAYOUT", "us,ru", 1);
  m->Refresh();
  m->CurrentIndex = 1;
  EXPECT_EQ(KeyboardCodePage(), 1251);
  unsetenv("XKB_DEFAULT_LAYOUT");
  m->Refresh();
  SetMessageDlgHook(nullptr);
}

TEST(CaseConversion, DefaultLanguageNeedsAnOperation) {
  auto doc = MakeDoc({u"x"}, true);
  doc->ChangeDefaultLanguage(0x0407);
  EXPECT_EQ(doc->DefaultLanguage, INT32_MIN);  // outside an operation nothing changes
  doc->DoOperation1(okChangeDefaultLanguage, 0x0407);
  EXPECT_EQ(doc->DefaultLanguage, 0x0407);
  int32_t history = doc->HistoryIndex;
  doc->DoOperation1(okChangeDefaultLanguage, 0x0407);  // already in effect: nothing recorded
  EXPECT_EQ(doc->HistoryIndex, history);
  doc->Undo(false);
  EXPECT_EQ(doc->DefaultLanguage, INT32_MIN);
  doc->Redo();
  EXPECT_EQ(doc->DefaultLanguage, 0x0407);
}

TEST(CaseConversion, OneUndoStepTakesItBack) {
  auto doc = MakeDoc({u"Mixed Case text", u"second line"}, true);
  std::string before = DumpDocument(*doc);
  TTextRange r = TextRange(0, 2, 1, 4);
  Convert(*doc, nullptr, &r, ccUpper, 0, nullptr);
  EXPECT_EQ(ParText(*doc, 0), "MiXED CASE TEXT");
  EXPECT_EQ(ParText(*doc, 1), "SECOnd line");
  EXPECT_EQ(doc->ParCount(), 2);
  doc->Undo(false);
  EXPECT_EQ(DumpDocument(*doc), before);
  doc->Redo();
  EXPECT_EQ(ParText(*doc, 1), "SECOnd line");
}
