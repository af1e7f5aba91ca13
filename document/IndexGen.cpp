// Indexes: the XE fields of the document, sorted level by level in the index's language, grouped
// by text with their pages, ranges and cross references, written as one block of paragraphs in
// the "Index n" styles (with letter headings and in columns when asked) inside an INDEX field.
#include <algorithm>
#include <vector>

#include "document/DocState.h"
#include "document/FieldCodes.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kIndexHeadingId = 33;
constexpr int32_t kErrorRed = 0x0000C0;
// Primary language numbers, the low ten bits of a Windows language identifier: 0x409 & 0x3FF is 9.
constexpr int32_t kEnglish = 9, kFrench = 12;

// Markup inside generated texts: a TAB and a digit switch an attribute.
constexpr char16_t kMark = u'\t';
// The digits work in pairs that AppendMarked reads: 0 and 1 switch bold on and back, 2 and 3
// italic, 4 and 5 the error colour.
WideString Markup(char16_t digit) { return WideString{kMark, digit}; }
// Stands for the TAB character of tabbed page numbers until the text becomes paragraph content.
constexpr char16_t kTabPlaceholder = u'\x01';

// Pages count from 0, and First equals Last for a single page. Pos is where the XE field stands
// and breaks ties in the sort.
struct TPageRecord {
  int32_t First, Last;
  TTextPos Pos;
  uint8_t Bold, Italic;
};

struct TEntry {
  WideString Text;
  TField* Field;
  int32_t Page;
};

struct TGroup {
  WideString Text;
  WideString Pages;  // with markup
};

WideString Lower(const WideString& s) { return LowerCaseW(s); }

// Drops empty levels: "a:::b:" becomes "a::b:", then "a:b:", and the trim leaves "a:b". A text of
// colons alone comes back empty, and InsertIndex skips it.
WideString CleanEntryText(WideString t) {
  for (size_t at; (at = t.find(u"::")) != WideString::npos;) t.replace(at, 2, u":");
  size_t a = t.find_first_not_of(u':'), b = t.find_last_not_of(u':');
  return a == WideString::npos ? WideString() : t.substr(a, b - a + 1);
}

// The result has at least one level, since an empty text gives one empty string; callers rely on
// this for back() and [0].
std::vector<WideString> Levels(const WideString& text) {
  std::vector<WideString> out;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(u':', start);
    out.push_back(text.substr(start, colon == WideString::npos ? WideString::npos : colon - start));
    if (colon == WideString::npos) break;
    start = colon + 1;
  }
  return out;
}

// Turns a text with markup into block content: characters, and codes for the switches.
void AppendMarked(TMemory& block, const WideString& text, const TCharFormat& style) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A mark takes the unit after it as its digit. A mark at the very end has none and goes in as
    // an ordinary character.
    if (text[i] == kMark && i + 1 < text.size()) {
      switch (text[++i]) {
        case u'0':
          AppendInlineCode(block, caBold, 1);
          break;
        case u'1':
          // Going back means the style's own value, not plain text, so a bold index style stays
          // bold after a bold page number.
          AppendInlineCode(block, caBold, style.Bold == kUndefined32 ? 0 : style.Bold);
          break;
        case u'2':
          AppendInlineCode(block, caItalic, 1);
          break;
        case u'3':
          AppendInlineCode(block, caItalic, style.Italic == kUndefined32 ? 0 : style.Italic);
          break;
        case u'4':
          AppendInlineCode(block, caColor, kErrorRed);
          break;
        default:
          AppendInlineCode(block, caColor, style.Color == kUndefined32 ? DefaultCharFormat.Color : style.Color);
          break;
      }
      continue;
    }
    if (text[i] == kTabPlaceholder)
      AppendInlineCode(block, icSpecialChar, scTab);
    else
      block.AppendWord(text[i]);
  }
}

}  // namespace

// Collects and sorts the XE fields, turns them into texts with page numbers, removes an old index,
// then inserts one block and wraps it in a new INDEX field. The page numbers are worked out before
// the document is changed, so they reflect the layout without the new index. codeArg is the
// address of a WideString with the field code; null does nothing.
void TDoc::InsertIndex(TOpArg codeArg, TList* entryList) {
  const auto* code = reinterpret_cast<const WideString*>(codeArg);
  if (!code) return;
  // Position: the first selected range or the caret; an INDEX field there is rebuilt.
  TTextPos at = IsFragmentEmpty(Selection) ? Caret.Pos : Selection->Ranges(0)->Start.Pos;
  if (at.Par < 0 || at.Par >= ParCount()) return;
  at.Offset = std::clamp(at.Offset, 0, std::max(0, ParLength(at.Par) - 1));
  TTextRange oldRange;
  TField* old;
  {
    // The caret just after an index (where a regeneration puts it) finds it too.
    TFlagScope justAfter(*this, dsFieldEndInclusive);
    old = FindFieldOfTypeAt(at, ftIndex, &oldRange);
  }
  const bool inTable = IsTablePar(at.Par);

  TIndexOptions options;
  TCharFormat here;
  // The format one position on belongs to the character after the caret. Its language serves when
  // the field names none, with 0x409 as the last resort.
  GetCharFormat(at.Par, std::min(at.Offset + 1, ParLength(at.Par)), here);
  const int32_t hereLanguage = here.Language == kUndefined32 || here.Language <= 0 ? 0x409 : here.Language;
  ParseIndexField(*code, options, 0);
  if (options.Language == 0) options.Language = hereLanguage;
  TTextRange bookmarkRange{};
  // Given and found are kept apart: a bookmark that is named but missing leaves out all entries
  // instead of lifting the limit.
  bool bookmarkGiven = !options.Bookmark.empty(), bookmarkFound = false;
  if (bookmarkGiven)
    if (TField* b = FindBookmark(options.Bookmark)) bookmarkFound = CopyFieldRange(b, bookmarkRange);

  // Collecting: entries of the index's type (and inside its bookmark).
  std::vector<TField*> fields;
  if (entryList)
    for (int32_t i = 0; i < entryList->Count; ++i) fields.push_back(entryList->Get<TField>(i));
  // Types compare without case, and "i." counts as no type, so both spellings of the main index
  // select the same entries.
  auto typeOf = [](WideString t) {
    t = Lower(t);
    return t == u"i." ? WideString() : t;
  };
  const WideString indexType = typeOf(options.EntryType);
  std::vector<TEntry> entries;
  int32_t deepest = 0;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    TField* f = *it;
    TTextRange r;
    if (!CopyFieldRange(f, r)) continue;
    TXEOptions xe;
    ParseXEField(f->Code, xe);
    if (typeOf(xe.EntryType) != indexType) continue;
    if (bookmarkGiven && (!bookmarkFound || !IsPosInRangeInclusive(r.Start.Pos, bookmarkRange))) continue;
    WideString text = CleanEntryText(xe.EntryText);
    if (text.empty()) continue;
    entries.push_back({text, f, Layout->PageOfPos(*this, r.Start.Pos)});
    // The number of colons is the depth: "a:b:c" gives 2, which later asks for three level styles.
    // A run-in index uses the first level alone, so it stays 0.
    if (!options.RunIn) deepest = std::max<int32_t>(deepest, static_cast<int32_t>(std::count(text.begin(), text.end(), u':')));
  }

  // Sorting level by level in the index's language.
  TIndexSortContext sort;
  sort.Language = static_cast<uint16_t>(options.Language & 0xFFFF);
  for (const TEntry& e : entries) sort.Texts.push_back(e.Text);
  // Sorts indexes instead of entries, because the comparison looks texts up by index in
  // sort.Texts, which must stay parallel to entries.
  std::vector<int32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return CompareIndexEntryTexts(&sort, a, b) < 0; });

  // Page numbers as shown.
  auto pageText = [&](int32_t page) {
    TSection* s = Layout->SectionOfPage(*this, page);
    return FormatNumber(DisplayedPageNumber(page + 1, s), s ? s->PageNumFormat : 0);
  };
  const int32_t primary = options.Language & 0x3FF;

  // Grouping runs of equal texts into entries with their pages and cross references.
  std::vector<TGroup> groups;
  for (size_t i = 0; i < order.size();) {
    // The run from i up to j holds neighbours with exactly the same text; it becomes one group.
    size_t j = i;
    while (j < order.size() && entries[static_cast<size_t>(order[j])].Text == entries[static_cast<size_t>(order[i])].Text) ++j;
    std::vector<TPageRecord> pages;
    std::vector<WideString> refs;
    for (size_t k = i; k < j; ++k) {
      const TEntry& e = entries[static_cast<size_t>(order[k])];
      TXEOptions xe;
      ParseXEField(e.Field->Code, xe);
      TTextRange r;
      CopyFieldRange(e.Field, r);
      if (!xe.SeeText.empty()) {
        WideString see = xe.SeeText;
        // Only the leading word is set in italics: in English "See also pears" gets an italic "See
        // ", and the rest stays as it is. Other languages leave the text unchanged.
        size_t n = primary == kEnglish && see.rfind(u"See ", 0) == 0 ? 4 : primary == kFrench && see.rfind(u"Voir ", 0) == 0 ? 5 : 0;
        if (n) see = Markup(u'2') + see.substr(0, n) + Markup(u'3') + see.substr(n);
        refs.push_back(see);
      } else if (!xe.RangeBookmark.empty()) {
        TTextRange br;
        TField* b = FindBookmark(xe.RangeBookmark);
        if (b && CopyFieldRange(b, br)) {
          pages.push_back({Layout->PageOfPos(*this, br.Start.Pos), Layout->PageOfPos(*this, br.End.Pos), r.Start.Pos, 0, 0});
        } else {
          // A missing bookmark does not stop the index; the message stands among the cross
          // references, bold and red.
          refs.push_back(Markup(u'0') + Markup(u'4') +
                         FormatMsgW(SErrorInvalidBookmarkInEntry, {xe.RangeBookmark, e.Page + 1}) + Markup(u'1') +
                         Markup(u'5'));
        }
      } else {
        pages.push_back({e.Page, e.Page, r.Start.Pos, xe.Bold, xe.Italic});
      }
    }
    // Brings equal page spans together for the duplicate check below. The position comes last, so
    // the first of several equal entries in the document decides whether the number is bold or
    // italic.
    std::stable_sort(pages.begin(), pages.end(), [](const TPageRecord& a, const TPageRecord& b) {
      if (a.First != b.First) return a.First < b.First;
      if (a.Last != b.Last) return a.Last < b.Last;
      return CompareTextPos(a.Pos, b.Pos) < 0;
    });
    WideString text;
    for (size_t k = 0; k < pages.size(); ++k) {
      // Only an identical span is dropped; a single page inside a longer range keeps its own
      // number.
      if (k > 0 && pages[k].First == pages[k - 1].First && pages[k].Last == pages[k - 1].Last) continue;
      if (!text.empty()) text += u", ";
      WideString number = pageText(pages[k].First);
      if (pages[k].Last != pages[k].First) number += u"-" + pageText(pages[k].Last);
      if (pages[k].Italic) number = Markup(u'2') + number + Markup(u'3');
      if (pages[k].Bold) number = Markup(u'0') + number + Markup(u'1');
      text += number;
    }
    // References follow the pages after a full stop, as in "4-6. See pears". Those that begin with
    // markup start with a TAB and so sort before plain ones.
    std::sort(refs.begin(), refs.end());
    for (const WideString& ref : refs) text += (text.empty() ? u"" : u". ") + ref;
    groups.push_back({entries[static_cast<size_t>(order[i])].Text, text});
    i = j;
  }

  // The old index goes.
  if (old) {
    RemoveField(old);
    // Its paragraphs go whole when the index fills them and a paragraph follows in the story.
    TTextPos s = oldRange.Start.Pos, e = oldRange.End.Pos;
    const int32_t lastPar = e.Par;
    // Moving the end to the next paragraph's start takes the last paragraph break along. The story
    // check keeps the removal from reaching into another story.
    if (s.Offset == 0 && e.Offset >= ParLength(lastPar) - 1 && lastPar + 1 < ParCount() &&
        GetStoryOfPar(lastPar + 1) == GetStoryOfPar(lastPar))
      e = TTextPos{lastPar + 1, 0};
    if (CompareTextPos(s, e) < 0) ReplaceText(nullptr, &s, &e, 0);
    at = s;
  }

  // Styles.
  const int32_t levelCount = std::min(deepest + 1, 9);
  if (!groups.empty()) {
    for (int32_t n = 1; n <= levelCount; ++n) EnsureBuiltinStyle(9 + n);
    if (options.Headings) EnsureBuiltinStyle(kIndexHeadingId);
  }
  auto styleOf = [&](int32_t depth) { return std::max(0, Styles->IndexOfBuiltinId(9 + std::min(depth + 1, 9))); };

  TPooledMemory block;
  // Must count each paragraph break put into the block: InsertTextBlock receives it, and the field
  // and caret positions are computed from it.
  int32_t breaks = 0;
  int32_t tabTable = kUndefined32;
  TSection* here0 = GetParSection(at.Par);
  const bool columns = options.Columns > 0 && !inTable && here0;
  TSection* before = nullptr;
  TSection* own = nullptr;
  if (columns) {
    // A section ends at its break, so two are needed: this one closes the text before the index
    // with the page and columns in force there, and own closes the index with the requested
    // columns.
    before = new TSection(this);
    before->Page = here0->Page;
    before->Columns = here0->Columns;
    before->BreakKind = 0;
    own = new TSection(this);
    own->Page = before->Page;
    own->BreakKind = 0;
    own->Columns.Count = options.Columns;
    own->Columns.EqualWidths = 1;
    AppendInlineCode(*block, icSectionBreak, static_cast<int32_t>(before->Handle));
    AppendParBreakWithFormat(*block, Par(at.Par)->Format);
    ++breaks;
  }
  if (!options.RunIn && options.TabbedPageNumbers) {
    int32_t width;
    const TPageParams& page = (own ? own : here0)->Page;
    int32_t textWidth = page.TextWidth > 0 ? page.TextWidth : page.Width - page.MarginLeft - page.MarginRight;
    // The right tab stands at the edge of the first column when there are several, otherwise at
    // the edge of the text.
    if (own && own->Columns.Count >= 2) {
      TColumnGeometry g;
      GetColumnGeometry(own->Columns, own->Page, 0, g);
      width = g.Width;
    } else {
      width = textWidth;
    }
    TTabTable tabs;
    tabs.AddTabStop(width, tabRight, options.Leader);
    tabTable = TabManager()->Intern(tabs);
  }
  const int32_t firstIndexPar = at.Par + breaks;
  // Appends one whole paragraph to the block. The style's set attributes are laid over the default
  // paragraph format, and character attributes become codes only where they differ from the
  // defaults. The container break and paragraph break must close it, in that order.
  auto paragraph = [&](int32_t style, const WideString& marked) {
    TCharFormat cf;
    TParFormat pf = DefaultParFormat;
    if (TStyle* s = Styles->StyleAt(style)) {
      TParFormat spf;
      s->GetFormats(&cf, &spf, sfListIndents);
      for (int a = 0; a < kParAttrCount; ++a)
        if (spf.Get(a) != kUndefined32) pf.Set(a, spf.Get(a));
      for (int a = 0; a < kCharAttrCount; ++a)
        if (cf.Get(a) != kUndefined32 && cf.Get(a) != DefaultCharFormat.Get(a)) AppendInlineCode(*block, static_cast<uint8_t>(a), cf.Get(a));
    }
    pf.Set(TParFormat::Style, style);
    // Letter headings carry no page number and get no tab stop.
    if (tabTable != kUndefined32 && style != Styles->IndexOfBuiltinId(kIndexHeadingId)) pf.Set(TParFormat::TabTable, tabTable);
    AppendMarked(*block, marked, cf);
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*block, pf);
    ++breaks;
  };

  if (groups.empty()) {
    paragraph(0, Markup(u'0') + Markup(u'4') + MsgW(SNoIndexEntriesFound) + Markup(u'1') + Markup(u'5'));
  } else if (!options.RunIn) {
    std::vector<WideString> previous;
    WideString letter;
    for (const TGroup& g : groups) {
      if (options.Headings) {
        // Folding to the base letter puts an accented initial under the same heading as the plain
        // one.
        WideString first = FoldToBaseLetters(UpperCaseW(g.Text.substr(0, 1))).substr(0, 1);
        if (first != letter) {
          letter = first;
          paragraph(Styles->IndexOfBuiltinId(kIndexHeadingId), first);
        }
      }
      std::vector<WideString> levels = Levels(g.Text);
      // Counts the leading levels already written by the previous entry, stopping before this
      // entry's last level so that it gets its own line. After "a:b", "a:c" shares 1 and writes
      // just "c".
      size_t shared = 0;
      while (shared + 1 < levels.size() && shared < previous.size() && previous[shared] == levels[shared]) ++shared;
      // Parent levels not yet written get lines without pages: "x:y" after an unrelated entry
      // writes "x", then "y".
      for (size_t d = shared; d + 1 < levels.size(); ++d) paragraph(styleOf(static_cast<int32_t>(d)), levels[d]);
      WideString sep = options.TabbedPageNumbers ? WideString() : WideString(u", ");
      WideString last = levels.back();
      if (!g.Pages.empty()) {
        last += sep;
        if (options.TabbedPageNumbers) {
          // The TAB of the page numbers is a real TAB, written as a code below.
          last += WideString(1, kTabPlaceholder);
        }
        last += g.Pages;
      }
      paragraph(styleOf(static_cast<int32_t>(levels.size()) - 1), last);
      previous = levels;
    }
  } else {
    // Run-in: one paragraph per main entry, its sub-entries after a colon and semicolons.
    for (size_t i = 0; i < groups.size();) {
      std::vector<WideString> main = Levels(groups[i].Text);
      WideString text = main[0];
      size_t j = i;
      bool firstSub = true;
      // Groups with the same first level share a paragraph. "apple" on 2, "apple:green" on 5 and
      // "apple:red" on 7 give "apple, 2: green, 5; red, 7".
      while (j < groups.size() && Levels(groups[j].Text)[0] == main[0]) {
        std::vector<WideString> levels = Levels(groups[j].Text);
        for (size_t d = 1; d < levels.size(); ++d) {
          text += firstSub ? WideString(primary == kFrench ? u" : " : u": ") : WideString(u"; ");
          firstSub = false;
          text += levels[d];
        }
        if (!groups[j].Pages.empty()) text += u", " + groups[j].Pages;
        ++j;
      }
      paragraph(styleOf(0), text);
      i = j;
    }
  }
  if (columns) {
    AppendInlineCode(*block, icSectionBreak, static_cast<int32_t>(own->Handle));
    AppendParBreakWithFormat(*block, Par(at.Par)->Format);
    ++breaks;
  }
  // Inside a paragraph, the text is split first so that the block starts at a paragraph's
  // beginning.
  if (at.Offset > 0) {
    TPooledMemory split;
    AppendInlineCode(*split, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*split, Par(at.Par)->Format);
    InsertTextBlock(*split, at, 0, 0, 1);
    at = TTextPos{at.Par + 1, 0};
  }
  // The shift is 1 when the paragraph was split and 0 otherwise, as firstIndexPar was taken before
  // the split.
  const int32_t shift = at.Par - (firstIndexPar - (columns ? 1 : 0));
  InsertTextBlock(*block, at, 0, 0, breaks);
  const int32_t first = firstIndexPar + shift;
  // Leaves out the closing section break's paragraph. With at.Par 10, columns and three index
  // paragraphs, breaks is 5 and the field spans paragraphs 11 to 13.
  const int32_t last = at.Par + breaks - 1 - (columns ? 1 : 0);
  TField* index = TField::CreateType(ftIndex);
  index->Code = *code;
  // The field codes go in after the block, since their positions exist only then.
  InsertFieldCodes(index, TTextPos{first, 0}, TTextPos{last, std::max(0, ParLength(last) - 1)});
  TPostActions& pa = GetPostActions();
  pa.Selection->Reset();
  // The caret lands after the index, where the search at the top finds the field again for a
  // rebuild.
  pa.Caret.Pos = TTextPos{std::min(at.Par + breaks, ParCount() - 1), 0};
  pa.Caret.Line = 0;
}
