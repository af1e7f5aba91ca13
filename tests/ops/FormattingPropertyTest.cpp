// Random formatting over random ranges of built documents: after every character-format change
// the text carries exactly the formats of a naive model that holds one full format per
// character, in normalised codes; undoing everything gives back the start byte for byte, and
// redoing everything the end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "platform/rtl/Bytes.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

using TFormats = std::vector<std::vector<TCharFormat>>;

// The format of every position, read straight from the codes.
TFormats ReadFormats(const TDoc& doc) {
  // Each paragraph gets its own list and reading starts again from DefaultCharFormat, so a format
  // still on at the end of one paragraph does not reach the next.
  TFormats out(static_cast<size_t>(doc.ParCount()));
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TMemory& t = doc.Par(p)->Text;
    TCharFormat cur = DefaultCharFormat;
    for (int32_t b = 0; b + 2 <= t.Size;) {
      // A 16-bit unit other than 0 is one character and one position. A unit of 0 starts an inline
      // code: the kind is the byte after it, the 32-bit value follows at b + 3, and the next item
      // begins kInlineCodeSize bytes on.
      if (GetLE16(t.Data + b) != 0) {
        out[static_cast<size_t>(p)].push_back(cur);
        b += 2;
        continue;
      }
      uint8_t kind = t.Data[b + 2];
      if (IsFormatCodeKind(kind)) cur.Set(kind, GetLE32s(t.Data + b + 3));
      // A format code changes the running format and takes no position; an object code takes one
      // position, with the format in force there. Offsets in the model count the same way.
      if (IsObjectCodeKind(kind)) out[static_cast<size_t>(p)].push_back(cur);
      b += kInlineCodeSize;
    }
  }
  return out;
}

// Every paragraph is in its normalised form: normalising it again changes no byte.
bool Normalised(TDoc& doc) {
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPar& p = *doc.Par(i);
    // Normalising writes into the paragraph itself, so its bytes are copied first. After a false
    // result the paragraph holds the rewritten text and not what the operation left, so the caller
    // has to stop there, as ASSERT_TRUE does.
    std::string before(reinterpret_cast<const char*>(p.Text.Data), static_cast<size_t>(p.Text.Size));
    p.TextChanged();
    CanonicalizePar(p);
    if (before != std::string(reinterpret_cast<const char*>(p.Text.Data), static_cast<size_t>(p.Text.Size)))
      return false;
  }
  return true;
}

std::string RandomDocument(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* words[] = {"alpha", "be", "gamma", "x", "delta epsilon", "zeta"};
  const char* codes[] = {"{Bold=1}", "{Bold=0}", "{Italic=1}", "{Size=28}", "{Size=20}", "{Color=0x000000FF}",
                         "{Underline=1}", "{tab}", "{BackColor=0x0000FFFF}"};
  std::string dump =
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=22}\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Size=32 Bold=1} par{SpaceBefore=240 OutlineLevel=0}\n"
      "style 2 \"Quote\" id=-1 base=0 next=2 char{Italic=1} par{LeftIndent=720}\n";
  // Three to six paragraphs of up to five items each. An item is a quoted word two times in three,
  // otherwise a code; a paragraph that draws no items holds just its break.
  int pars = 3 + pick(4);
  for (int p = 0; p < pars; ++p) {
    dump += "par " + std::to_string(p) + " ";
    int items = pick(6);
    for (int i = 0; i < items; ++i) dump += pick(3) ? std::string("\"") + words[pick(6)] + " \"" : codes[pick(9)];
    dump += "{containerbreak}\n";
  }
  return dump;
}

}  // namespace

TEST(FormattingProperty, RandomFormattingMatchesANaiveModelAndUndoesByteForByte) {
  TTabTable stops;
  stops.AddTabStop(2160, tabCenter, tlNone);
  const int32_t tabTable = TabManager()->Intern(stops);
  for (uint32_t seed : {20261215u, 7u, 4242u}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto doc = BuildDoc(RandomDocument(rng), true);
    // The model starts from what the built document really carries. From here on a character step
    // changes it by the naive rules alone.
    TFormats model = ReadFormats(*doc);
    const std::string start = ModelState(*doc);
    auto randomRange = [&] {
      // Paragraphs are put in order first. The offsets are swapped only within one paragraph,
      // since across paragraphs a smaller end offset is still a later position.
      int32_t a = pick(doc->ParCount()), b = pick(doc->ParCount());
      if (b < a) std::swap(a, b);
      int32_t oa = pick(doc->ParLength(a) + 1), ob = pick(doc->ParLength(b) + 1);
      if (a == b && ob < oa) std::swap(oa, ob);
      // Never empty: an empty range formats the word at the caret.
      if (a == b && oa == ob) {
        // The end moves one on, or at the paragraph's end the start moves one back. That can't go
        // below 0, because the closing break gives each paragraph a length of at least 1.
        if (ob < doc->ParLength(b))
          ++ob;
        else
          --oa;
      }
      return TextRange(a, oa, b, ob);
    };
    const int attrs[] = {caBold, caItalic, caSize, caColor, caUnderline, caStrike, caDoubleStrike,
                         caSmallCaps, caCaps, caEmboss, caShadow, caBackColor, caSpacing};
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      int what = pick(10);
      TTextRange r = randomRange();
      // Half of the steps are character formats, a fifth paragraph formats, and a tenth each tabs,
      // styles and page settings.
      if (what < 5) {
        TCharFormat f = UndefinedCharFormat;
        // One to three draws; an attribute drawn twice keeps its last value. Both halves of an
        // exclusive pair can be drawn, which puts the precedence below to the test.
        for (int n = 1 + pick(3); n > 0; --n) {
          int a = attrs[pick(13)];
          int32_t v = a == caSize      ? 16 + 2 * pick(10)
                      : a == caColor   ? (pick(2) ? kAutoColor : 0x00FF0000)
                      : a == caBackColor ? (pick(3) == 0 ? static_cast<int32_t>(0xFE000000u) : 0x0000FF00)
                      : a == caSpacing ? 20 * pick(3)
                                       : pick(2);
          f.Set(a, v);
        }
        FormatRange(*doc, r, f);
        // The naive model: the format's rules, then every covered character.
        TCharFormat g = f;
        // This background value means "leave the background alone", so the model turns it into an
        // undefined field, which the overlay passes over.
        if (g.BackColor == static_cast<int32_t>(0xFE000000u)) g.BackColor = kUndefined32;
        // The order decides who wins: with Strike=1 and DoubleStrike=1 this line clears the double
        // strike, and the next then finds nothing to do. In the same way small caps win over caps,
        // and shadow over emboss.
        if (g.Strike > 0) g.DoubleStrike = 0;
        if (g.DoubleStrike > 0) g.Strike = 0;
        if (g.SmallCaps > 0) g.Caps = 0;
        if (g.Caps > 0) g.SmallCaps = 0;
        if (g.Shadow > 0 || g.Outline > 0) g.Emboss = g.Engrave = 0;
        if (g.Emboss > 0) g.Shadow = g.Outline = g.Engrave = 0;
        if (g.Engrave > 0) g.Shadow = g.Outline = g.Emboss = 0;
        for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
          auto& line = model[static_cast<size_t>(p)];
          // The first paragraph is covered from the start offset, the last up to the end offset,
          // and those between from end to end.
          int32_t s = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
          int32_t e = p == r.End.Pos.Par ? r.End.Pos.Offset : static_cast<int32_t>(line.size());
          for (int32_t o = s; o < e && o < static_cast<int32_t>(line.size()); ++o) OverlayCharFormat(line[static_cast<size_t>(o)], g);
        }
        TFormats now = ReadFormats(*doc);
        ASSERT_EQ(now.size(), model.size());
        for (size_t p = 0; p < now.size(); ++p) {
          ASSERT_EQ(now[p].size(), model[p].size());
          for (size_t o = 0; o < now[p].size(); ++o) {
            ASSERT_TRUE(SameCharFormat(now[p][o], model[p][o]))
                << "par " << p << " offset " << o << ": " << DumpCharFormat(now[p][o]) << " / "
                << DumpCharFormat(model[p][o]) << "\n"
                << ParText(*doc, static_cast<int32_t>(p));
            // The same position is also read through CharFormatOf, so the lookup has to agree with
            // the model as well as the codes do.
            ASSERT_TRUE(SameCharFormat(CharFormatOf(*doc, static_cast<int32_t>(p), static_cast<int32_t>(o)), model[p][o]));
          }
        }
        ASSERT_TRUE(Normalised(*doc));
        // The model is not read again after a character step, so a difference would carry on
        // through the following character steps instead of being absorbed.
        continue;
      }
      if (what < 7) {
        TParFormat f = UndefinedParFormat;
        const int pattrs[] = {TParFormat::Alignment, TParFormat::SpaceBefore, TParFormat::SpaceAfter,
                              TParFormat::LeftIndent, TParFormat::FirstIndent, TParFormat::RightIndent,
                              TParFormat::KeepWithNext};
        for (int n = 1 + pick(2); n > 0; --n) {
          int a = pattrs[pick(7)];
          f.Set(a, a == TParFormat::Alignment || a == TParFormat::KeepWithNext ? pick(3) : 120 * pick(5) - 240);
        }
        FormatPars(*doc, r, f);
      } else if (what == 7) {
        Select(*doc, r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset);
        doc->DoOperation2(okFormatTabs, 360 * (1 + pick(3)), pick(2) ? tabTable : kUndefined32);
      } else if (what == 8) {
        Select(*doc, r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset);
        doc->DoOperation2(okApplyStyle, pick(3), pick(2));
      } else {
        TPageParams p;
        ClearPageParams(p);
        // Each field is drawn separately, so a request may also hold nothing at all.
        if (pick(2)) p.MarginLeft = 360 * pick(40);
        if (pick(2)) p.Landscape = static_cast<uint8_t>(pick(2));
        if (pick(3) == 0) p.HeaderDistance = 500 * pick(20);
        PlaceCaret(*doc, r.Start.Pos.Par, 0);
        doc->DoOperation2(okChangePageSettings, Arg(&p), 0);
      }
      // Styles and the other operations change the text in their own ways: read it again.
      model = ReadFormats(*doc);
      ASSERT_TRUE(Normalised(*doc));
    }
    const std::string end = ModelState(*doc);
    // Without any history the two comparisons below would hold for a document that nothing had
    // changed.
    ASSERT_GT(doc->History->Count, 0);
    doc->UndoAll();
    // This check doesn't end the test, so redoing is tried even when undoing went wrong, and the
    // message gives the seed instead of two whole documents.
    EXPECT_TRUE(ModelState(*doc) == start) << "seed " << seed;
    doc->RedoAll();
    EXPECT_TRUE(ModelState(*doc) == end) << "seed " << seed;
  }
}
