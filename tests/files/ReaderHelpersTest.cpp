// What the readers build with: field codes in their canonical spelling, fields opened in the
// current paragraph, styles with their cycles cut and toggles resolved.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "platform/rtl/Strings.h"

class TStringList;
void CharClassesInit();
extern TStringList* FieldTypeNames;

namespace {

struct TReadFixture {
  std::unique_ptr<TDoc> Doc{CreateDocWithoutWindow()};
  TDocReadContext Ctx;
  TReadFixture() {
    if (!FieldTypeNames) CharClassesInit();
    Ctx.Doc = Doc.get();
    Ctx.CurPar = Doc->Par(0);
  }
};

}  // namespace

TEST(ReaderHelpers, FieldCodesGetTheirCanonicalSpelling) {
  struct Case {
    const char* code;
    const char* keyword;
    const char* want;
  } cases[] = {
      {"pageref Intro \\* mergeformat", "PAGEREF", "PAGEREF Intro \\* MERGEFORMAT"},
      {" Hyperlink \"x\"", "HYPERLINK", " HYPERLINK \"x\""},
      // Inside quotes the word is text, not a switch.
      {"ref \"mergeformat\" \\* Mergeformat", "REF", "REF \"mergeformat\" \\* MERGEFORMAT"},
      {"page \\* alphabetic", "PAGE", "PAGE \\* alphabetic"},
      {"page \\* ALPHABETIC", "PAGE", "PAGE \\* ALPHABETIC"},
      {"page \\* Alphabetic", "PAGE", "PAGE \\* alphabetic"},
      {"page \\* arabic \\* firstcap", "PAGE", "PAGE \\* Arabic \\* FirstCap"},
      // Words of other languages take the English word.
      {"page \\* FUSIONFORMAT", "PAGE", "PAGE \\* MERGEFORMAT"},
      // Unknown words and a type without keyword stay.
      {"xyz \\* mergeformatx", "?", "xyz \\* mergeformatx"},
      {"xyz \\* caps", nullptr, "xyz \\* Caps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TReadFixture f;
    WideString code = Utf8ToWide(c.code);
    CanonicalizeFieldCode(code, c.keyword);
    EXPECT_EQ(WideToUtf8(code), c.want);
  }
}

TEST(ReaderHelpers, FieldsOpenInTheCurrentParagraph) {
  TReadFixture f;
  AppendChar(f.Ctx, u'a');
  TField* link = BeginFieldFromCode(f.Ctx, u"  hyperlink \x0b\"http://x\"\x01\t\\l a ", 0xFF, false);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Type, 88);
  EXPECT_EQ(WideToUtf8(link->Code), "HYPERLINK \"http://x\"\t\\l a");
  EXPECT_EQ(link->Range.Start.Pos.Offset, 1);
  EXPECT_FALSE(ParStartsWithFieldStart(f.Ctx, link));
  EXPECT_EQ(BeginFieldFromCode(f.Ctx, u"nosuchfield x", 0xFF, false), nullptr);
  EXPECT_EQ(BeginFieldFromCode(f.Ctx, u" \x01 ", 0xFF, false), nullptr);
  // Index entries and contents fields are suppressed on request, or for a paste document.
  EXPECT_EQ(BeginField(f.Ctx, 4, u"XE \"a\"", true), nullptr);
  f.Doc->SuppressIndexFields = 1;
  EXPECT_EQ(BeginField(f.Ctx, 13, u"TOC", false), nullptr);
  TField* shape = BeginField(f.Ctx, 95, u"shape", false);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(WideToUtf8(shape->Code), "SHAPE");
  EXPECT_EQ(f.Ctx.FieldsToRemove->Count, 1);
  EXPECT_EQ(f.Ctx.OpenFields->Count, 2);
  CloseOpenFields(f.Ctx);
  EXPECT_EQ(f.Ctx.OpenFields->Count, 0);
  // Start codes of both, then the end codes innermost first.
  const TMemory& text = f.Ctx.CurPar->Text;
  const int32_t last = text.Size - kInlineCodeSize;
  EXPECT_EQ(InlineCodeKind(text, last), icFieldEnd);
  EXPECT_EQ(InlineCodeValue(text, last), static_cast<int32_t>(link->Handle));
  EXPECT_EQ(InlineCodeValue(text, last - kInlineCodeSize), static_cast<int32_t>(shape->Handle));

  TReadFixture g;
  g.Ctx.CurPar->AppendCode(caBold, 1);
  TField* first = BeginField(g.Ctx, 3, u"REF a", false);
  EXPECT_TRUE(ParStartsWithFieldStart(g.Ctx, first));
}

TEST(ReaderHelpers, ResolveStylesCutsCyclesAndResolvesToggles) {
  TReadFixture f;
  TStyleList& styles = *f.Doc->Styles;
  while (styles.Count > 0) styles.DeleteStyle(styles.Count - 1);
  auto add = [&](const char16_t* name, int32_t basedOn, int32_t bold, int32_t keep) {
    TStyle* s = styles.AddNewStyle();
    s->Name = name;
    s->BasedOn = basedOn;
    s->CharFormat = UndefinedCharFormat;
    s->ParFormat = UndefinedParFormat;
    if (bold != kUndefined32) s->CharFormat.Bold = bold;
    if (keep != kUndefined32) s->ParFormat.Set(TParFormat::KeepWithNext, keep);
    return s;
  };
  const int32_t u = kUndefined32;
  TStyle* a = add(u"A", 1, u, u);
  TStyle* b = add(u"B", 0, u, u);                 // A and B based on each other
  TStyle* bold = add(u"Bold", -1, 1, 1);          // 2
  TStyle* toggled = add(u"Toggled", 2, 129, 127); // opposite of its base: not bold, no keep
  TStyle* deep = add(u"Deep", 3, 129, 127);       // opposite of the resolved base again
  TStyle* orphan = add(u"Orphan", -1, 129, 127);  // against the file's defaults
  TStyle* odd = add(u"Odd", -1, 5, 9);            // other values of 2 or more: undefined
  TStyle* dup = add(u"A", -1, 0, u);              // a name used twice gets a new one

  TParFormat defPar = DefaultParFormat;
  defPar.Set(TParFormat::KeepWithNext, 1);
  TCharFormat defChar = DefaultCharFormat;
  defChar.Bold = 1;
  ResolveStyles(f.Ctx, defPar, defChar);

  EXPECT_TRUE((a->BasedOn == -1) != (b->BasedOn == -1)) << "exactly one link of the cycle is cut";
  EXPECT_EQ(bold->CharFormat.Bold, 1);
  EXPECT_EQ(toggled->CharFormat.Bold, 0);
  EXPECT_EQ(toggled->ParFormat.Get(TParFormat::KeepWithNext), 0);
  EXPECT_EQ(deep->CharFormat.Bold, 1);
  EXPECT_EQ(deep->ParFormat.Get(TParFormat::KeepWithNext), 1);
  EXPECT_EQ(orphan->CharFormat.Bold, 0);
  EXPECT_EQ(orphan->ParFormat.Get(TParFormat::KeepWithNext), 0);
  EXPECT_EQ(odd->CharFormat.Bold, kUndefined32);
  EXPECT_TRUE(IsParAttrUndefined(odd->ParFormat, TParFormat::KeepWithNext));
  EXPECT_NE(WideToUtf8(dup->Name), "A");

  // With defaults that are off, the orphan's toggles turn them on.
  TReadFixture g;
  TStyleList& s2 = *g.Doc->Styles;
  while (s2.Count > 0) s2.DeleteStyle(s2.Count - 1);
  TStyle* lone = s2.AddNewStyle();
  lone->Name = u"Lone";
  lone->BasedOn = -1;
  lone->CharFormat = UndefinedCharFormat;
  lone->CharFormat.Italic = 129;
  lone->ParFormat = UndefinedParFormat;
  lone->ParFormat.Set(TParFormat::PageBreakBefore, MapToggleValue(129));
  ResolveStyles(g.Ctx, DefaultParFormat, DefaultCharFormat);
  EXPECT_EQ(lone->CharFormat.Italic, 1);
  EXPECT_EQ(lone->ParFormat.Get(TParFormat::PageBreakBefore), 1);
}

TEST(ReaderHelpers, SmallHelpers) {
  EXPECT_EQ(MapToggleValue(129), 127);
  EXPECT_EQ(MapToggleValue(1), 1);
  TTableCell cell;
  InitTableCell(cell);
  EXPECT_EQ(cell.RightEdge, kNotPlaced);
  EXPECT_EQ(cell.LeftPadding, kNotPlaced);
  EXPECT_EQ(cell.Borders[2].Color, static_cast<int32_t>(0xFF000000u));
  EXPECT_EQ(cell.Borders[2].Width, 0);
  EXPECT_EQ(cell.PatternColor, 0x80000000u);
}
