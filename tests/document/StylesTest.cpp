// Styles: the built-in names and default styles, identification, effective formats through
// based-on chains, list maintenance, imports and the mending of based-on cycles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/StyleFormats.h"
#include "document/Styles.h"
#include "foundation/Dialogs.h"

namespace {

// Builds small style lists by hand and checks how they resolve formats, mend bad links, look
// styles up, renumber and import. Links between styles are list indices with -1 for none, so the
// order of the Add calls decides what a number such as basedOn 2 means, and a link may name a
// style that is added later. Name matching goes through the shared style manager. The import test
// answers questions through a global message hook, which has to be removed again.
TStyle* Add(TStyleList& l, const char16_t* name, int32_t basedOn = -1) {
  TStyle* s = l.AddNewStyle();
  s->Name = name;
  s->DisplayName = name;
  s->BasedOn = basedOn;
  return s;
}

}  // namespace

TEST(Styles, BuiltinNames) {
  // The numbered styles sit in runs of nine, so level n has id n for headings, 9 + n for Index and
  // 18 + n for TOC. The rows take the ends of these runs, and later tests rely on the rule: TOC 3
  // is 21 and Index 2 is 11.
  struct Row {
    int id;
    const char16_t* name;
  } rows[] = {{0, u"Normal"},
              {1, u"Heading 1"},
              {9, u"Heading 9"},
              {10, u"Index 1"},
              {18, u"Index 9"},
              {19, u"TOC 1"},
              {27, u"TOC 9"},
              {28, u"Normal Indent"},
              {31, u"Header"},
              {32, u"Footer"},
              {45, u"Macro Text"},
              {65, u"Default Paragraph Font"},
              {78, u"Body Text First Indent 2"},
              {86, u"Followed Hyperlink"},
              {90, u"Plain Text"},
              {91, u"TOC Title"}};
  for (const Row& r : rows) EXPECT_EQ(WideString(BuiltinStyleNames[r.id]), r.name) << r.id;
  // Display names fall back to the canonical name until the message table has the text.
  EXPECT_FALSE(BuiltinStyleDisplayName(4).empty());
}

TEST(Styles, SharedDefaultList) {
  const TStyleList& l = *StyleManager()->DefaultStyles;
  ASSERT_EQ(l.Count, 34);
  EXPECT_EQ(l.StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(l.StyleAt(0)->BuiltinId, 0);
  EXPECT_EQ(l.StyleAt(0)->CharFormat.Size, 20);
  EXPECT_EQ(l.StyleAt(0)->CharFormat.Font, FontHandle(ArialFont));
  EXPECT_EQ(l.StyleAt(3)->Name, u"Heading 3");
  EXPECT_EQ(l.StyleAt(3)->BuiltinId, 3);
  EXPECT_EQ(l.StyleAt(3)->BasedOn, 0);
  EXPECT_EQ(l.StyleAt(3)->NextStyle, 0);
  // Levels count from 0, so Heading 3 has 2 for both the outline and the list.
  EXPECT_EQ(l.StyleAt(3)->ParFormat.Get(TParFormat::OutlineLevel), 2);
  EXPECT_EQ(l.StyleAt(3)->ParFormat.Get(TParFormat::ListLevel), 2);
  // Index and built-in id agree for the styles checked above, but the list has 34 entries while
  // ids run up to 91, so the later styles have to be found by id.
  int toc = l.IndexOfBuiltinId(91);
  ASSERT_GE(toc, 0);
  EXPECT_EQ(l.StyleAt(toc)->CharFormat.Size, 24);
  EXPECT_EQ(l.StyleAt(toc)->ParFormat.Get(TParFormat::Alignment), 1);
  EXPECT_EQ(l.StyleAt(toc)->ParFormat.Get(TParFormat::SpaceBefore), 120);
  int toc3 = l.IndexOfBuiltinId(21);
  EXPECT_EQ(l.StyleAt(toc3)->ParFormat.Get(TParFormat::LeftIndent), 480);
  EXPECT_EQ(l.StyleAt(toc3)->BasedOn, -1);
  int index2 = l.IndexOfBuiltinId(11);
  EXPECT_EQ(l.StyleAt(index2)->ParFormat.Get(TParFormat::LeftIndent), 720);
  // The negative first indent hangs the first line to the left: it starts at 720 - 240 = 480.
  EXPECT_EQ(l.StyleAt(index2)->ParFormat.Get(TParFormat::FirstIndent), -240);
  EXPECT_EQ(l.StyleAt(index2)->ParFormat.Get(TParFormat::WidowControl), 1);
  int ih = l.IndexOfBuiltinId(33);
  EXPECT_EQ(l.StyleAt(ih)->ParFormat.Get(TParFormat::SpaceAfter), 72);
  EXPECT_EQ(l.StyleAt(ih)->CharFormat.Bold, 1);
  EXPECT_EQ(l.StyleAt(l.IndexOfBuiltinId(43))->CharFormat.Size, 20);
  EXPECT_GE(l.IndexOfBuiltinId(31), 0);
  // Each style's paragraph format carries the style's own list index, which must follow every
  // renumbering; the deletion test checks the same rule.
  for (int i = 0; i < l.Count; ++i) EXPECT_EQ(l.StyleAt(i)->ParFormat.Get(TParFormat::Style), i);
}

TEST(Styles, EffectiveFormatsThroughBasedOnChains) {
  TStyleList l;
  TStyle* base = Add(l, u"Base");
  base->ParFormat.Set(TParFormat::LeftIndent, 720);
  base->ParFormat.Set(TParFormat::FirstIndent, 0);
  base->CharFormat.Bold = 1;
  base->CharFormat.Language = 0x407;
  TStyle* hanging = Add(l, u"Hanging", 0);
  // Only the first indent is set here, yet the left indent changes too: it grows from 720 to 1080,
  // so that the first line stays at 1080 - 360 = 720 and the other lines move in.
  hanging->ParFormat.Set(TParFormat::FirstIndent, -360);
  TStyle* deeper = Add(l, u"Deeper", 1);
  deeper->CharFormat.Italic = 1;
  // Laid over the inherited hang of 360 this gives 1440 + 360 = 1800, with the first line at 1440.
  deeper->ParFormat.Set(TParFormat::LeftIndent, 1440);

  // Levels that no style sets come out as 9 for the outline and 0 for the list, or stay
  // kUndefined32 with sfUndefinedBase. The language is dropped unless sfKeepLanguage is given,
  // even for style 0, which sets it itself.
  struct Case {
    int style, flags;
    int32_t left, first, bold, italic, language, outline, listLevel;
  } cases[] = {
      {1, 0, 1080, -360, 1, 0, kUndefined32, 9, 0},
      // A left indent over a hanging indent keeps the hang outside the new left indent.
      {2, 0, 1800, -360, 1, 1, kUndefined32, 9, 0},
      {2, sfKeepLanguage, 1800, -360, 1, 1, 0x407, 9, 0},
      {2, sfUndefinedBase, 1800, -360, 1, 1, kUndefined32, kUndefined32, kUndefined32},
      {0, 0, 720, 0, 1, 0, kUndefined32, 9, 0},
  };
  for (const Case& c : cases) {
    TCharFormat cf;
    TParFormat pf;
    l.StyleAt(c.style)->GetFormats(&cf, &pf, c.flags);
    SCOPED_TRACE(std::to_string(c.style) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(pf.Get(TParFormat::LeftIndent), c.left);
    EXPECT_EQ(pf.Get(TParFormat::FirstIndent), c.first);
    EXPECT_EQ(cf.Bold, c.bold);
    EXPECT_EQ(cf.Italic, c.italic);
    EXPECT_EQ(cf.Language, c.language);
    EXPECT_EQ(pf.Get(TParFormat::OutlineLevel), c.outline);
    EXPECT_EQ(pf.Get(TParFormat::ListLevel), c.listLevel);
    // The style number is that of the style asked for, not of a base laid under it.
    EXPECT_EQ(pf.Get(TParFormat::Style), c.style);
  }
  // The outline level of a base is never inherited.
  base->ParFormat.Set(TParFormat::OutlineLevel, 0);
  TParFormat pf;
  // Either format may be null when only the other is wanted; the cycle test passes null for the
  // paragraph format.
  hanging->GetFormats(nullptr, &pf, 0);
  EXPECT_EQ(pf.Get(TParFormat::OutlineLevel), 9);
  // Indents from the list level.
  TAutoList list;
  // With a single level the style's list level 4 still resolves to Levels[0]. Its indents replace
  // those of the chain without merging, so the result is 500 and not 500 + 250.
  list.SingleLevel = 1;
  list.Levels[0].ParFormat.Set(TParFormat::LeftIndent, 500);
  list.Levels[0].ParFormat.Set(TParFormat::FirstIndent, -250);
  // The format refers to the list by its handle, so list has to be alive while GetFormats runs.
  deeper->ParFormat.Set(TParFormat::List, static_cast<int32_t>(list.Handle));
  deeper->ParFormat.Set(TParFormat::ListLevel, 4);
  deeper->GetFormats(nullptr, &pf, sfListIndents);
  EXPECT_EQ(pf.Get(TParFormat::LeftIndent), 500);
  EXPECT_EQ(pf.Get(TParFormat::FirstIndent), -250);
}

// The whole list's formats at once, each style laid over its base's, are what each style's own
// walk of its chain gives: bases after their styles, branches, indents merged down a chain, a
// list, and a loop in the links that nothing mended yet (D -> E -> F -> E).
TEST(Styles, AllFormatsAtOnceMatchEachStylesChain) {
  // The indices are Normal 0, Early 1, Branch 2, Hanging 3, Root 4, Listed 5, D 6, E 7 and F 8.
  // Early thus resolves through 3, 4 and 0, and Listed through 1 first.
  TStyleList l;
  Add(l, u"Normal")->CharFormat.Language = 0x409;
  TStyle* early = Add(l, u"Early", 3);  // based on a style listed after it
  // Down this chain the left indent goes from Root's 720 to 1080 under Hanging, then to 1440 + 360
  // = 1800 here, so merging in another order would give another number.
  early->ParFormat.Set(TParFormat::LeftIndent, 1440);
  early->CharFormat.Italic = 1;
  // Branch shares its base with Early, so the result kept for Hanging must not pick up changes
  // from either of them.
  Add(l, u"Branch", 3)->ParFormat.Set(TParFormat::FirstIndent, 360);
  TStyle* hanging = Add(l, u"Hanging", 4);
  hanging->ParFormat.Set(TParFormat::FirstIndent, -360);
  // An outline level is not inherited, so this 2 must not reach Early or Branch.
  hanging->ParFormat.Set(TParFormat::OutlineLevel, 2);
  TStyle* root = Add(l, u"Root", 0);
  root->ParFormat.Set(TParFormat::LeftIndent, 720);
  root->ParFormat.Set(TParFormat::FirstIndent, 0);
  root->CharFormat.Bold = 1;
  TAutoList list;
  list.SingleLevel = 1;
  list.Levels[0].ParFormat.Set(TParFormat::LeftIndent, 500);
  Add(l, u"Listed", 1)->ParFormat.Set(TParFormat::List, static_cast<int32_t>(list.Handle));
  Add(l, u"D", 7)->CharFormat.Underline = 1;
  Add(l, u"E", 8)->ParFormat.Set(TParFormat::SpaceBefore, 120);
  Add(l, u"F", 7)->ParFormat.Set(TParFormat::LeftIndent, 240);
  TList chain;
  l.GetBasedOnChain(6, chain);
  ASSERT_EQ(chain.Count, 2);  // E, F: the walk ends before it meets E again
  EXPECT_EQ(chain[0], 7);
  EXPECT_EQ(chain[1], 8);
  // The unary plus turns the flag constants into int; without it the braced list would mix types
  // and auto could not deduce one.
  for (int flags : {0, +sfUndefinedBase, +sfKeepLanguage, +sfListIndents, sfUndefinedBase | sfListIndents}) {
    std::vector<TCharFormat> cfs;
    std::vector<TParFormat> pfs;
    GetAllStyleFormats(l, cfs, pfs, flags);
    ASSERT_EQ(cfs.size(), static_cast<size_t>(l.Count));
    ASSERT_EQ(pfs.size(), static_cast<size_t>(l.Count));
    for (int32_t i = 0; i < l.Count; ++i) {
      TCharFormat cf;
      TParFormat pf;
      l.StyleAt(i)->GetFormats(&cf, &pf, flags);
      SCOPED_TRACE("style " + std::to_string(i) + " flags " + std::to_string(flags));
      // Comparing dumps covers the attributes in one check and prints both formats as text when
      // they differ.
      EXPECT_EQ(DumpCharFormat(cfs[static_cast<size_t>(i)]), DumpCharFormat(cf));
      EXPECT_EQ(DumpParFormat(pfs[static_cast<size_t>(i)], nullptr), DumpParFormat(pf, nullptr));
    }
  }
}

TEST(Styles, BasedOnCyclesAreBrokenAndNeverHang) {
  TStyleList l;
  Add(l, u"Normal");
  TStyle* a = Add(l, u"A", 2);
  TStyle* b = Add(l, u"B", 3);
  TStyle* c = Add(l, u"C", 1);  // A -> B -> C -> A
  a->CharFormat.Bold = 1;
  c->CharFormat.Italic = 1;
  TList chain;
  l.GetBasedOnChain(1, chain);  // bounded even before mending
  // From A the walk can meet only B and C, because a chain leaves out the style it starts from.
  EXPECT_LE(chain.Count, 2);
  TCharFormat cf;
  a->GetFormats(&cf, nullptr, 0);
  EXPECT_EQ(cf.Bold, 1);
  l.BreakCycles();
  int broken = 0;
  // Normal at index 0 is skipped, as it has no base anyway. Exactly one of the three links may be
  // cut, so the other two styles keep their bases.
  for (int i = 1; i <= 3; ++i) broken += l.StyleAt(i)->BasedOn == -1;
  EXPECT_EQ(broken, 1);
  for (int i = 0; i < l.Count; ++i) {
    l.GetBasedOnChain(i, chain);
    // In a list without loops a style can have at most all the others above it, which is Count -
    // 1.
    EXPECT_LT(chain.Count, l.Count);
  }
  // Indices outside the list are mended too.
  b->BasedOn = 99;
  // A bad base becomes -1, but a bad next style becomes the style's own index, which is 2 for B.
  b->NextStyle = -7;
  Add(l, u"Self", 4);
  l.BreakCycles();
  EXPECT_EQ(b->BasedOn, -1);
  EXPECT_EQ(b->NextStyle, 2);
  EXPECT_EQ(l.StyleAt(4)->BasedOn, -1);

  // A loaded list with a cycle is mended by EnsureDefaultStyle.
  TStyleList loaded;
  Add(loaded, u"Normal");
  Add(loaded, u"X", 2);
  Add(loaded, u"Y", 1);
  loaded.EnsureDefaultStyle();
  // Which of the two links is cut is left open.
  EXPECT_TRUE(loaded.StyleAt(1)->BasedOn == -1 || loaded.StyleAt(2)->BasedOn == -1);
}

TEST(Styles, IdentifyNormaliseAndLookUp) {
  TStyleList l;
  Add(l, u"Normal");
  Add(l, u"Heading 3", 0);
  Add(l, u"My Style", 0)->Shortcut = 77;
  Add(l, u"my style", 0)->Shortcut = 77;
  Add(l, u"", 0);
  // Matching by name sets more than the id: Heading 3 also gets outline level 2, which Add never
  // gave it.
  StyleManager()->IdentifyBuiltinStyles(l);
  EXPECT_EQ(l.StyleAt(1)->BuiltinId, 3);
  EXPECT_EQ(l.StyleAt(1)->ParFormat.Get(TParFormat::OutlineLevel), 2);
  EXPECT_TRUE(l.StyleAt(1)->IsHeading());
  EXPECT_EQ(l.StyleAt(2)->BuiltinId, -1);
  EXPECT_EQ(l.StyleAt(2)->DisplayName, u"My Style");
  // Names that differ only in case count as the same. The first in list order keeps its name and
  // shortcut, the later one is renamed to the next free Style number and loses its shortcut.
  l.NormalizeNames();
  EXPECT_EQ(l.StyleAt(3)->Name, u"Style 1");
  EXPECT_EQ(l.StyleAt(3)->Shortcut, 0u);
  EXPECT_EQ(l.StyleAt(4)->Name, u"Style 2");
  EXPECT_EQ(l.IndexOfName(u"heading 3"), 1);
  EXPECT_EQ(l.IndexOfShortcut(77), 2);
  EXPECT_EQ(l.IndexOfBuiltinId(3), 1);
  EXPECT_EQ(l.MakeUniqueName(), u"Style 3");
  EXPECT_TRUE(l.StyleAt(1)->HasLowerCaseRtfName());

  l.StyleAt(2)->FileNumber = 15;
  l.StyleAt(1)->FileNumber = 3;
  EXPECT_EQ(l.FindByNumber(15), 2);
  EXPECT_EQ(l.FindByNumber(3), 1);
  // An unknown number falls back to style 0, while an unknown file id gives -1, so the two lookups
  // need different checks.
  EXPECT_EQ(l.FindByNumber(4), 0);
  l.StyleAt(4)->FileId = "s4";
  EXPECT_EQ(l.FindByFileId("s4"), 4);
  EXPECT_EQ(l.FindByFileId("none"), -1);

  TStringList names;
  l.FillNames(names);
  ASSERT_EQ(names.Count(), 5);
  // The object beside a name is the style's list index; it has to be used for the lookup, since
  // the names do not follow the list order.
  EXPECT_EQ(names.GetObject(0), 4);

  EXPECT_FALSE(l.CanBeBasedOn(2, 2));
  EXPECT_FALSE(l.CanBeBasedOn(2, 0));  // its base already
  EXPECT_FALSE(l.CanBeBasedOn(0, 2));  // derived from it
  EXPECT_TRUE(l.CanBeBasedOn(2, 1));
  // The caller owns the returned list, hence the unique_ptr. Styles 1 to 4 all have base 0, which
  // gives 4.
  std::unique_ptr<TList> derived(l.GetDerivedStyles(0, true));
  EXPECT_EQ(derived->Count, 4);
}

TEST(Styles, DeleteStyleRebasesAndRenumbers) {
  TStyleList l;
  Add(l, u"Normal");
  Add(l, u"Mid", 0);
  TStyle* leaf = Add(l, u"Leaf", 1);
  leaf->NextStyle = 1;
  TStyle* last = Add(l, u"Last", 2);
  last->NextStyle = 3;
  // Leaf moves from 2 to 1 and takes over Mid's base 0. Its next style was the deleted one and
  // becomes Leaf itself. Last moves from 3 to 2, and both its links drop by one.
  l.DeleteStyle(1);
  ASSERT_EQ(l.Count, 3);
  EXPECT_EQ(leaf->BasedOn, 0);
  EXPECT_EQ(leaf->NextStyle, 1);  // its own new index
  EXPECT_EQ(last->BasedOn, 1);
  EXPECT_EQ(last->NextStyle, 2);
  for (int i = 0; i < l.Count; ++i) EXPECT_EQ(l.StyleAt(i)->ParFormat.Get(TParFormat::Style), i);
}

TEST(Styles, ParseTocStyles) {
  TStyleList l;
  Add(l, u"Normal");
  Add(l, u"Quote");
  Add(l, u"Caption");
  Add(l, u"TOC 3");
  StyleManager()->IdentifyBuiltinStyles(l);
  TList levels;
  // The text alternates names and levels, and the result has one entry per style in the list:
  // Quote at index 1 gets 1, Caption at index 2 gets 2.
  EXPECT_TRUE(l.ParseTocStyles(u"Quote, 1, Caption, 2", levels));
  ASSERT_EQ(levels.Count, 4);
  EXPECT_EQ(levels[1], 1);
  EXPECT_EQ(levels[2], 2);
  // A name without a level fails the whole text and leaves no level behind, neither from this text
  // nor from the call before.
  EXPECT_FALSE(l.ParseTocStyles(u"Quote, 1, Caption", levels));
  EXPECT_EQ(levels[1], 0);
  // TOC 3 is in the list, but a table of contents style is refused as a source for the table. The
  // level 12 below is refused as well.
  EXPECT_FALSE(l.ParseTocStyles(u"TOC 3, 2", levels));
  EXPECT_FALSE(l.ParseTocStyles(u"Quote, 12", levels));
  EXPECT_FALSE(l.ParseTocStyles(u"", levels));
}

TEST(Styles, ImportStyles) {
  TStyleList src;
  Add(src, u"Normal");
  TStyle* base = Add(src, u"Base", 0);
  base->CharFormat.Bold = 1;
  TStyle* body = Add(src, u"Body", 1);
  body->NextStyle = 3;
  Add(src, u"After", 0);

  TStyleList dst;
  Add(dst, u"Normal");
  TStyle* existing = Add(dst, u"body", 0);
  existing->CharFormat.Italic = 1;

  // Without replacing: the existing style stays, its based-on styles are not pulled in.
  {
    TStyleList d;
    d.Assign(dst);
    TImportStylesInfo info;
    info.Source = &src;
    // Remaining holds indices into the source list, so 2 is Body, which matches the destination's
    // body regardless of case.
    info.Remaining.Add(static_cast<TListItem>(2));
    EXPECT_FALSE(d.ImportStyles(info, nullptr, false));
    EXPECT_EQ(d.Count, 2);
  }
  // Replacing on a copy, answering Cancel: the destination is unchanged.
  {
    TStyleList d;
    d.Assign(dst);
    SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return static_cast<int>(mrCancel); });
    TImportStylesInfo info;
    info.Flags = 1;
    info.Source = &src;
    info.Remaining.Add(static_cast<TListItem>(2));
    EXPECT_FALSE(d.ImportStyles(info, nullptr, true));
    EXPECT_EQ(d.Count, 2);
    EXPECT_EQ(d.StyleAt(1)->CharFormat.Italic, 1);
  }
  // Replacing on a copy, answering Yes: the style is replaced in place and its links imported.
  {
    TStyleList d;
    d.Assign(dst);
    std::vector<std::string> asked;
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) {
      asked.push_back(text);
      EXPECT_EQ(buttons, mbYes | mbNo | mbCancel | mbNoToAll | mbYesToAll);
      return static_cast<int>(mrYes);
    });
    TImportStylesInfo info;
    info.Flags = 1;
    info.Source = &src;
    info.Remaining.Add(static_cast<TListItem>(2));
    TList changed;
    EXPECT_TRUE(d.ImportStyles(info, &changed, true));
    // Only Body exists on both sides and needs a question. Base and After are new, and Normal,
    // reached through Base, is taken from the destination without asking.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Replace style \"Body\" in destination style list with corresponding style from source style list?");
    ASSERT_EQ(d.Count, 4);
    EXPECT_EQ(d.StyleAt(1)->Name, u"Body");
    // Replacing does not merge: the old style's italic is gone, not laid under the new format.
    EXPECT_EQ(d.StyleAt(1)->CharFormat.Italic, kUndefined32);
    // Index 1 is Base in the source but Body here, so the links must be translated to destination
    // indices and not copied.
    EXPECT_EQ(d.StyleAt(d.StyleAt(1)->BasedOn)->Name, u"Base");
    EXPECT_EQ(d.StyleAt(d.StyleAt(1)->NextStyle)->Name, u"After");
    // Body, Base and After were changed or added; Normal was not.
    EXPECT_EQ(changed.Count, 3);
    TCharFormat cf;
    d.StyleAt(1)->GetFormats(&cf, nullptr, 0);
    EXPECT_EQ(cf.Bold, 1);
  }
  // The last hook refers to asked, whose block has ended, so it has to go before another message
  // can call it.
  SetMessageDlgHook(nullptr);

  // A source with a based-on cycle imports without hanging and arrives mended.
  TStyleList cyclic;
  Add(cyclic, u"P", 1);
  Add(cyclic, u"Q", 0);
  TStyleList d;
  Add(d, u"Normal");
  TImportStylesInfo info;
  info.Source = &cyclic;
  // Asking for P alone brings Q along through the link, hence three styles below.
  info.Remaining.Add(static_cast<TListItem>(0));
  EXPECT_TRUE(d.ImportStyles(info, nullptr, false));
  ASSERT_EQ(d.Count, 3);
  TList chain;
  for (int i = 0; i < d.Count; ++i) {
    d.GetBasedOnChain(i, chain);
    EXPECT_LT(chain.Count, 2);
  }
}

TEST(Styles, EnsureDefaultStyle) {
  TStyleList l;
  l.EnsureDefaultStyle();
  ASSERT_EQ(l.Count, 1);
  EXPECT_EQ(l.StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(l.StyleAt(0)->CharFormat.Size, 20);

  TStyleList other;
  Add(other, u"Body");
  other.EnsureDefaultStyle();
  ASSERT_EQ(other.Count, 2);
  // Normal is appended and not put in front, so Body keeps index 0 and links to it stay right.
  EXPECT_EQ(other.StyleAt(1)->Name, u"Normal");
  EXPECT_EQ(other.StyleAt(1)->BuiltinId, 0);

  TStyleList ok;
  Add(ok, u"Normal");
  Add(ok, u"Heading 2", 0);
  ok.EnsureDefaultStyle();
  // Nothing is added when Normal is there, but the built-in ids are still filled in.
  EXPECT_EQ(ok.Count, 2);
  EXPECT_EQ(ok.StyleAt(1)->BuiltinId, 2);
}
