// Random section operations on built documents: section breaks of every kind inserted, changed
// and removed, columns, page settings, page numbering, note options, headers linked and unlinked
// and text deleted across breaks. After every step the sections cover the body and every header
// and footer slot names a container of story 3; undoing everything gives the start back byte for
// byte, and redoing everything the end.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/ops/SectionTestSupport.h"

namespace {

// Three sections cover paragraphs 0-2, 3-5 and 6-7. The first fills slots 1 and 3, the second only
// slot 1 and the last none, so later sections start out showing containers of earlier ones.
std::unique_ptr<TDoc> StartDocument() {
  std::string dump = SectionLine(0, "slots=-,#0,-,#1,-,-") + SectionLine(1, "break=0 slots=-,#2,-,-,-,-") + SectionLine(2);
  const char* texts[] = {"alpha beta", "gamma", "delta epsilon", "zeta", "eta theta", "iota", "kappa lambda", "mu"};
  int par = 0;
  for (const char* t : texts) {
    std::string end = par == 2 || par == 5 ? "{section}" : "{containerbreak}";
    dump += "par " + std::to_string(par++) + " \"" + t + "\"" + end + "\n";
  }
  // par is 8 after the loop, so the containers take paragraphs 8 to 10, behind the body. Their
  // field numbers must match the # numbers in the slots above.
  dump += ContainerLine(par++, 0, "Head one");
  dump += ContainerLine(par++, 1, "Foot one");
  dump += ContainerLine(par++, 2, "Head two");
  auto doc = BuildDoc(dump, true);
  UseFixedLayout(*doc, 12, 6);
  return doc;
}

// The sections cover the body in order, each but the last ending with its break; every slot is
// empty or a container of story 3. Empty when all holds, else what does not.
std::string CheckSections(TDoc& doc) {
  // The ranges read below, and by the next random step, are current only because they are
  // refreshed here.
  doc.UpdateSectionRanges();
  const int32_t body = doc.StoryCounts[0];
  const int32_t n = doc.Sections->Count;
  int32_t next = 0, breaks = 0;
  // Each paragraph whose last character is a section mark adds one. The last section ends without
  // a mark, so n sections need n - 1.
  for (int32_t p = 0; p < body; ++p) breaks += doc.Par(p)->GetLastChar() == 0x0003;
  if (breaks != n - 1) return "breaks " + std::to_string(breaks) + " for " + std::to_string(n) + " sections";
  for (int32_t i = 0; i < n; ++i) {
    TSection* s = Sec(doc, i);
    // next is the paragraph the section must start at, which rules out gaps and overlaps. For the
    // start document it goes 0, 3, 6 and ends at 8, the body's count.
    if (s->FirstPar != next || s->LastPar < s->FirstPar) return "section " + std::to_string(i) + " range";
    if (i + 1 < n && doc.Par(s->LastPar)->GetEndObject() != s) return "section " + std::to_string(i) + " break";
    next = s->LastPar + 1;
    for (TField* f : s->HeaderFooter) {
      TTextRange r;
      if (f && (f->Kind != fkHeaderFooter || !doc.CopyFieldRange(f, r) || doc.GetStoryOfPar(r.Start.Pos.Par) != 3 ||
                doc.GetStoryOfPar(r.End.Pos.Par) != 3))
        return "section " + std::to_string(i) + " slot";
    }
  }
  if (next != body) return "the sections end at " + std::to_string(next) + " of " + std::to_string(body);
  return "";
}

// The container a slot shows on a section's pages: its own or the nearest earlier one's.
TField* ShownContainer(TDoc& doc, TSection* s, int slot) {
  // In the start document slot 3 of the last section is empty, and so is the second's, so the walk
  // ends at the first section's "Foot one". Null means that no section up to the first fills the
  // slot.
  while (s) {
    if (s->HeaderFooter[slot]) return s->HeaderFooter[slot];
    // The paragraph before a section's first one belongs to the section before it.
    s = s->FirstPar > 0 && doc.Sections->IndexOf(s) > 0 ? doc.GetPageSetupSection(s->FirstPar - 1) : nullptr;
  }
  return nullptr;
}

TEST(SectionsProperty, RandomSectionOperationsUndoAndRedoExactly) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Both bounds are inclusive, and lo must not exceed hi. The sequence for a seed repeats with
    // the same standard library; another library's distribution may draw other numbers.
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto doc = StartDocument();
    ASSERT_EQ(CheckSections(*doc), "");
    const std::string start = SectionState(*doc);
    // A draw that does not apply uses up its step through continue. The document is unchanged
    // then, so the check after the switch can be skipped.
    for (int step = 0; step < 24; ++step) {
      const int32_t body = doc->StoryCounts[0];
      const int32_t p = pick(0, body - 1);
      const int32_t offset = pick(0, std::max(0, doc->ParLength(p) - 1));
      const int kind = pick(0, 9);
      std::string what;
      switch (kind) {
        case 0: {
          const char16_t k = static_cast<char16_t>(std::vector<int>{0, 1, 2, 3, 9}[pick(0, 4)]);
          // 0x000C, 0 and a kind form a section break within the string. Because of the zero unit
          // the length 5 is passed explicitly.
          const char16_t text[] = {u'x', 0x000C, 0, k, u'y'};
          WideString s(text, 5);
          PlaceCaret(*doc, p, offset);
          doc->DoOperation1(okInsertString, Arg(&s));
          what = "insert break";
          break;
        }
        case 1: {
          // The last section has no break to change, so at least two are needed; with one, the
          // draw below would be from 0 to -1.
          if (doc->Sections->Count < 2) continue;
          TSection* s = Sec(*doc, pick(0, doc->Sections->Count - 2));
          doc->DoOperation2(okChangeSectionBreak, s->LastPar, pick(0, 3));
          what = "change break";
          break;
        }
        case 2: {
          if (doc->Sections->Count < 2) continue;
          int32_t i = pick(0, doc->Sections->Count - 2);
          TSection* a = Sec(*doc, i);
          TSection* b = Sec(*doc, i + 1);
          // The two draws are independent, so the arguments can be the neighbours in either order
          // or the same section twice.
          doc->DoOperation2(okRemoveSectionBreak, Arg(pick(0, 1) ? a : b), Arg(pick(0, 1) ? a : b));
          what = "remove break";
          break;
        }
        case 3: {
          TSectFormat f;
          // kUndefined32, and 0xFF for the break kind, leave a setting out of the request, so
          // requests range from nearly empty to complete.
          f.Columns.Count = pick(0, 3) ? pick(1, 4) : kUndefined32;
          f.Columns.EqualWidths = std::vector<int32_t>{-1, 0, 1, kUndefined32}[pick(0, 3)];
          f.Columns.Spacing = pick(0, 1) ? pick(0, 900) : kUndefined32;
          f.Columns.LineBetween = pick(0, 1) ? pick(0, 1) : kUndefined32;
          f.BreakKind = pick(0, 1) ? 0xFF : static_cast<uint8_t>(pick(0, 3));
          TTextRange r = TextRange(p, 0, pick(p, body - 1), 0);
          doc->DoOperation2(okSetSectionFormat, Arg(&r), Arg(&f));
          what = "columns";
          break;
        }
        case 4: {
          TPageParams page;
          ClearPageParams(page);
          page.Width = pick(8000, 16000);
          page.TitlePage = static_cast<uint8_t>(pick(0, 1));
          TTextRange r = TextRange(p, 0, pick(p, body - 1), 0);
          doc->DoOperation2(okChangePageSettings, Arg(&page), Arg(&r));
          what = "page settings";
          break;
        }
        case 5: {
          TPageNumbering numbering{static_cast<uint8_t>(pick(0, 4)), pick(-1, 9)};
          PlaceCaret(*doc, p, offset);
          doc->DoOperation1(okSetPageNumbering, Arg(&numbering));
          what = "page numbering";
          break;
        }
        case 6: {
          TNoteOptions notes[2] = {TNoteOptions{pick(0, 1), pick(0, 4), pick(1, 3), static_cast<uint8_t>(pick(0, 2))},
                                   TNoteOptions{pick(2, 3), pick(0, 4), pick(1, 3), static_cast<uint8_t>(pick(0, 1))}};
          PlaceCaret(*doc, p, offset);
          // 3 applies the options to the caret's section and 0 to the whole document; the 2 tells
          // that the settings are a pair of note options.
          doc->FormatSections(pick(0, 1) ? 3 : 0, nullptr, notes, 2, 0);
          what = "note options";
          break;
        }
        case 7: {
          int32_t page = pick(0, doc->PageCount() - 1);
          TSection* s = doc->GetSectionOfPage(page);
          // The container may belong to an earlier section, in which case the toggle gives this
          // one a copy; if it is the section's own, the toggle drops it.
          TField* shown = ShownContainer(*doc, s, pick(0, 1) ? 1 : 3);
          if (!shown) continue;
          doc->ActiveHeaderFooter = shown;
          doc->HeaderFooterPage = page;
          doc->DoOperation0(okToggleSameAsPrevious);
          // The toggle leaves a container active. Later steps may delete its text, so none is kept
          // across steps.
          doc->ActiveHeaderFooter = nullptr;
          what = "same as previous";
          break;
        }
        case 8: {
          int32_t q = pick(p, std::min(body - 1, p + 3));
          TTextPos s{p, offset}, e{q, pick(0, doc->ParLength(q))};
          // Within one paragraph the drawn end can lie at or before the start; such empty or
          // reversed ranges are skipped.
          if (CompareTextPos(e, s) <= 0) continue;
          doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
          what = "delete";
          break;
        }
        default: {
          TPageParams page;
          ClearPageParams(page);
          page.Height = pick(10000, 17000);
          PlaceCaret(*doc, p, offset);
          TTextRange r = TextRange(p, offset, pick(p, body - 1), 1);
          bool selected = pick(0, 1);
          // 2 applies the page settings to the given range, and 1 from the caret on, without a
          // range.
          doc->FormatSections(selected ? 2 : 1, selected ? &r : nullptr, &page, 0, 0);
          what = "page settings from here";
          break;
        }
      }
      ASSERT_EQ(CheckSections(*doc), "") << "step " << step << ": " << what;
    }
    const std::string end = SectionState(*doc);
    doc->UndoAll();
    ASSERT_EQ(CheckSections(*doc), "");
    // The states hold raw bytes, so they are compared as a plain condition and a failure prints
    // the readable dump instead.
    EXPECT_TRUE(SectionState(*doc) == start) << DumpDocument(*doc);
    doc->RedoAll();
    EXPECT_TRUE(SectionState(*doc) == end) << DumpDocument(*doc);
  }
}

}  // namespace
