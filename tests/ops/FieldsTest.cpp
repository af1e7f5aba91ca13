// Fields, the field index, bookmarks, hyperlinks and the link history: lookups around nested and
// overlapping records, field codes around deletions and insertions, index entries, locked ranges,
// unique bookmark names, link formats and history, and a random walk of edits checked against a
// field index built from scratch, undone byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Words.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

// A recording document (it has a stand-in window) with one body paragraph per text.
std::unique_ptr<TDoc> MakeDoc(std::initializer_list<const char16_t*> pars) {
  EnsureCharClasses();
  // The texts go between the dump's quotes just as they are, so a text passed here must hold no
  // quote and no backslash: the dump would read them as its own syntax.
  std::string dump;
  int i = 0;
  for (const char16_t* t : pars) dump += "par " + std::to_string(i++) + " \"" + WideToUtf8(t) + "\"{containerbreak}\n";
  return BuildDoc(dump, true);
}

std::u16string Text(TDoc& doc, int par) {
  TPar& p = *doc.Par(par);
  TPlainText t(p);
  // Length counts the paragraph's mark too, so one less gives the visible text; the max keeps a
  // paragraph of length 0 from turning into a huge unsigned size.
  return std::u16string(t.Text, static_cast<size_t>(std::max(0, p.Length - 1)));
}

// The paragraphs joined by "|", each field shown as "[X" at its start code and "X]" at its end.
std::string Marked(TDoc& doc, const std::map<const TField*, char>& names) {
  std::string out;
  for (int i = 0; i < doc.ParCount(); ++i) {
    if (i) out += '|';
    const TMemory& t = doc.Par(i)->Text;
    // Text is stored as 16-bit units, low byte first. A unit other than zero is a character of two
    // bytes; a zero unit opens an inline code with its kind in the third byte, and the whole code
    // takes kInlineCodeSize bytes. The loop must step by the right one of these sizes, or it would
    // read payload bytes as text.
    for (int32_t b = 0; b + 2 <= t.Size;) {
      char16_t u = static_cast<char16_t>(t.Data[b] | (t.Data[b + 1] << 8));
      if (u != 0) {
        out += WideToUtf8(WideString(1, u));
        b += 2;
        continue;
      }
      uint8_t kind = t.Data[b + 2];
      if (IsFieldCodeKind(kind)) {
        // The four bytes after the kind are the record's handle, low byte first. Turning it back
        // into a pointer lets the names map tell records apart; a record that the caller did not
        // name shows as "?", so it cannot pass for an expected one.
        int32_t h = t.Data[b + 3] | (t.Data[b + 4] << 8) | (t.Data[b + 5] << 16) | (t.Data[b + 6] << 24);
        auto it = names.find(HandleTo<TField>(static_cast<THandle32>(h)));
        char c = it == names.end() ? '?' : it->second;
        out += kind == icFieldStart ? std::string("[") + c : std::string(1, c) + "]";
      }
      // Codes of other kinds, such as formats and paragraph marks, are stepped over without a
      // trace, so the expected strings hold characters and field codes alone.
      b += kInlineCodeSize;
    }
  }
  return out;
}

// The raw bytes include the handles inside the field codes. Equal results before an edit and after
// its undo therefore mean the same records in the same places, not just the same visible text.
std::string Bytes(TDoc& doc) {
  std::string s;
  for (int i = 0; i < doc.ParCount(); ++i)
    s.append(reinterpret_cast<const char*>(doc.Par(i)->Text.Data), static_cast<size_t>(doc.Par(i)->Text.Size)) += '|';
  return s;
}

// Puts the codes in directly, not through an operation. The tests count on this: UndoAll goes back
// to the text with these fields still in it, so a snapshot taken after the setup is what undoing
// must restore.
TField* Wrap(TDoc& doc, TField* f, TTextPos s, TTextPos e) {
  doc.InsertFieldCodes(f, s, e);
  return f;
}

TField* Link(TDoc& doc, const char16_t* code, TTextPos s, TTextPos e) {
  TField* f = TField::CreateType(ftHyperlink);
  f->Code = code;
  return Wrap(doc, f, s, e);
}

// A bookmark's name is its code: the record is created from the name and is later found by it.
TField* Bookmark(TDoc& doc, const char16_t* name, TTextPos s, TTextPos e) {
  return Wrap(doc, TField::CreateWithCode(name), s, e);
}

void Delete(TDoc& doc, TTextPos s, TTextPos e) {
  // The positions travel as addresses cast to operation arguments. They point at this function's
  // own parameters, which live until the call has returned. The zero at the end means that no text
  // takes the place of the range.
  doc.DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
}

void TypeAt(TDoc& doc, TTextPos at, const char16_t* text) {
  // The selection has to go first, because inserting a string with a range selected types over
  // that range instead of inserting at the caret.
  doc.Selection->Reset();
  doc.Caret.Pos = at;
  WideString s = text;
  doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
}

void Select(TDoc& doc, std::initializer_list<TTextRange> ranges) {
  doc.Selection->SetCount(0);
  for (const TTextRange& r : ranges) doc.Selection->AddRangeRec(r);
  // The caret goes to the start of the first range, so the list must hold at least one range.
  doc.Caret = ranges.begin()->Start;
}

// The format of the character at an offset of the first paragraph, as its codes set it.
TCharFormat FormatOf(TDoc& doc, int32_t offset) {
  TCharFormat f;
  CharFormatAtParOffset(*doc.Par(0), offset + 1, f);
  return f;
}

TTextRange RangeOf(TDoc& doc, const TField* f) {
  TTextRange r;
  // A field without a range fails the test here but does not stop it; the caller then compares
  // whatever the range holds.
  EXPECT_TRUE(doc.CopyFieldRange(f, r));
  return r;
}

std::string Span(const TTextRange& r) {
  return std::to_string(r.Start.Pos.Par) + ":" + std::to_string(r.Start.Pos.Offset) + "-" +
         std::to_string(r.End.Pos.Par) + ":" + std::to_string(r.End.Pos.Offset);
}

}  // namespace

TEST(FieldIndex, OverlappingAndNestedRecords) {
  auto doc = MakeDoc({u"abcdefghij", u"klm"});
  // The four ranges are chosen to nest and to cross: Alpha 1 to 5 and beta 3 to 8 overlap, the
  // link 2 to 3 lies within Alpha, and Delta runs over the paragraph break.
  TField* a = Bookmark(*doc, u"Alpha", {0, 1}, {0, 5});
  TField* b = Bookmark(*doc, u"beta", {0, 3}, {0, 8});
  TField* c = Link(*doc, u"HYPERLINK \"x\"", {0, 2}, {0, 3});
  TField* d = Bookmark(*doc, u"Delta", {0, 9}, {1, 2});
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->FieldList->Count, 4);
  // The list is ordered by start, not by creation: the link was made third but starts at 2, before
  // beta at 3, and so stands second.
  EXPECT_EQ(doc->FieldList->Get<TField>(0), a);
  EXPECT_EQ(doc->FieldList->Get<TField>(1), c);
  EXPECT_EQ(doc->FieldList->Get<TField>(2), b);
  EXPECT_EQ(doc->FieldList->Get<TField>(3), d);
  EXPECT_EQ(Span(RangeOf(*doc, a)), "0:1-0:5");
  EXPECT_EQ(Span(RangeOf(*doc, b)), "0:3-0:8");
  EXPECT_EQ(Span(RangeOf(*doc, d)), "0:9-1:2");
  // The innermost record still open at a start code is kept with the new record. The link ends at
  // offset 3, where beta starts, and it has closed by then, so beta sees Alpha and not the link.
  EXPECT_EQ(c->OpenAtStart, a);
  EXPECT_EQ(b->OpenAtStart, a);
  EXPECT_EQ(a->OpenAtEnd, b);  // the first to close leaves the other open
  EXPECT_EQ(b->OpenAtEnd, nullptr);
  // Offset 4 lies in both Alpha and beta, and the one that starts first is the answer. At 6 Alpha
  // has ended and beta is left; 1:1 shows that a record is also found from a later paragraph than
  // its start.
  EXPECT_EQ(doc->FindFieldOfKindAt({0, 4}, fkBookmark, nullptr), a);
  EXPECT_EQ(doc->FindFieldOfKindAt({0, 6}, fkBookmark, nullptr), b);
  EXPECT_EQ(doc->FindFieldOfKindAt({1, 1}, fkBookmark, nullptr), d);
  EXPECT_EQ(doc->FindFieldOfTypeAt({0, 2}, ftHyperlink, nullptr), c);
  // A record enclosing the place is found although an inner one ended before it.
  EXPECT_EQ(doc->FindFieldOfKindAt({0, 4}, fkBookmark, nullptr), a);
  ASSERT_EQ(doc->BookmarkNames->Count(), 3);
  EXPECT_EQ(doc->BookmarkNames->Get(1), u"beta");  // document order
  // By plain character codes "Delta" would come before "beta", since capitals have the lower
  // codes; with case set aside the order is Alpha, beta, Delta.
  EXPECT_EQ(doc->BookmarkNamesSorted->Get(1), u"beta");
  EXPECT_EQ(doc->BookmarkNamesSorted->Get(2), u"Delta");  // the locale's order, case aside
  EXPECT_TRUE(doc->HasBookmarkNamed(u"ALPHA"));
  // Case does not matter, but the whole name must match: a beginning of the name is not enough.
  EXPECT_FALSE(doc->HasBookmarkNamed(u"Alph"));
  std::vector<TField*> met;
  TTextRange around = TextRange(0, 6, 0, 7);
  // Alpha has ended at 5 and Delta starts at 9, so of the bookmarks and the link beta alone covers
  // 6 to 7.
  doc->CollectFieldsInRanges(nullptr, &around, 255, -1, met);
  EXPECT_EQ(met, std::vector<TField*>{b});
}

// The test builder reads fields, bookmarks (hidden ones too) and hyperlinks back from the dump.
TEST(FieldIndex, BuiltDocumentsKeepTheirFields) {
  // The lengths show what takes up an offset. In the first paragraph "see ", "link" and "!" make 9
  // and the mark makes 10, so field codes count for nothing; in the second "two" and the mark make
  // 4. Records are numbered in the order of their start codes, and the dump must come back
  // character for character.
  const std::string text =
      R"(document stories=2,0,0,0 paragraphs=2 sections=1 fields=4 tabinterval=720
section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1
style 0 "Normal" id=0 base=-1 next=0
par 0 story=0 length=10 {field< #0 kind 1 "Intro"}"see "{field< #1 kind 0 type 88 "HYPERLINK \"http://a.com/?q=\\\"x\\\"\" \\o \"tip\""}"link"{field> #1 kind 0 type 88 "HYPERLINK \"http://a.com/?q=\\\"x\\\"\" \\o \"tip\""}"!"{containerbreak}
par 1 story=0 length=4 "two"{field> #0 kind 1 "Intro"}{field< #2 kind 1 flags=2 "Hidden"}{field> #2 kind 1 flags=2 "Hidden"}{field< #3 kind 6}{containerbreak}{field> #3 kind 6}
)";
  auto doc = BuildDoc(text, true);
  EXPECT_EQ(DumpDocument(*doc), text);
  TField* link = doc->FindFieldOfTypeAt({0, 5}, ftHyperlink, nullptr);
  ASSERT_NE(link, nullptr);
  WideString target, location, tooltip;
  ParseHyperlinkField(link->Code, target, location, &tooltip);
  // Two layers of escaping come off here: the dump's \\\" is \" in the field's code, and that is a
  // plain quote in the address.
  EXPECT_EQ(WideToUtf8(target), "http://a.com/?q=\"x\"");
  EXPECT_EQ(tooltip, u"tip");
  EXPECT_EQ(Span(RangeOf(*doc, doc->FindBookmark(u"Intro"))), "0:0-1:3");
  EXPECT_EQ(doc->FindBookmark(u"Hidden"), nullptr);  // hidden bookmarks stay out of the names
  // The record of kind 6 is the locked range, and it encloses the paragraph's mark.
  EXPECT_EQ(doc->LockedList->Count, 1);
}

TEST(FieldIndex, CaretJustAfterAHyperlink) {
  auto doc = MakeDoc({u"see link here"});
  TField* link = Link(*doc, u"HYPERLINK \"http://a.com\"", {0, 4}, {0, 8});
  EXPECT_EQ(doc->FindFieldOfTypeAt({0, 4}, ftHyperlink, nullptr), link);
  // A hyperlink's range is half open by default: "link" takes 4 to 8, so 4 is inside and 8 is not.
  EXPECT_EQ(doc->FindFieldOfTypeAt({0, 8}, ftHyperlink, nullptr), nullptr);
  {
    // The braces keep the scope object, and with it the inclusive end, to this one lookup.
    TFlagScope after(*doc, dsFieldEndInclusive);
    EXPECT_EQ(doc->FindFieldOfTypeAt({0, 8}, ftHyperlink, nullptr), link);
  }
  doc->Selection->Reset();
  doc->Caret.Pos = {0, 8};
  doc->RefreshSelectionObjectLists(255);
  // The selection's lists count a link whose end is right at the caret, although the plain lookup
  // above does not.
  ASSERT_EQ(doc->SelectionObjects[solHyperlinks]->Count, 1);
  EXPECT_EQ(doc->SelectionObjects[solHyperlinks]->Get<TField>(0), link);
  doc->Caret.Pos = {0, 10};
  doc->RefreshSelectionObjectLists(255);  // a moved caret makes the lists anew
  EXPECT_EQ(doc->SelectionObjects[solHyperlinks]->Count, 0);
}

TEST(FieldIndex, NoteBodiesAreKindTwo) {
  // Dumps write a record's kind as a number, so the values behind these names must not shift.
  static_assert(fkNoteBody == 2 && fkNoteMark == 3 && fkNoteNumberMark == 4 && fkHeaderFooter == 5);
  auto doc = MakeDoc({u"body", u"note text"});
  // Both paragraphs were built as body text. Changing the counts by hand makes the second one a
  // story of its own, which a note's body needs.
  doc->StoryCounts[0] = 1;
  doc->StoryCounts[1] = 1;
  // The range ends at 10, past the nine characters of "note text" and the paragraph's mark.
  TField* body = Wrap(*doc, TField::CreateKind(fkNoteBody), {1, 0}, {1, 10});
  TField* mark = Wrap(*doc, TField::CreateKind(fkNoteMark), {0, 2}, {0, 2});
  // The mark in the body text and the note's body point at each other, so both sides have to be
  // set.
  mark->LinkedField = body;
  body->LinkedField = mark;
  // Kind 2 is found up to its end, inclusive.
  EXPECT_EQ(doc->FindFieldOfKindAt({1, 10}, fkNoteBody, nullptr), body);
  EXPECT_EQ(doc->OpenFieldOfKind(1, 1, fkNoteBody, true), body);
  doc->Selection->Reset();
  doc->Caret.Pos = {1, 3};
  doc->RefreshSelectionObjectLists(255);
  ASSERT_EQ(doc->SelectionObjects[solFootnotes]->Count, 1);
  EXPECT_EQ(doc->SelectionObjects[solFootnotes]->Get<TField>(0), body);
}

TEST(FieldEdits, DeletingAroundAHyperlink) {
  // The link covers 3 to 7 of "ab link cd". It stays as long as some of its text is left and goes
  // when the deletion takes all of it. Deleting 5 to 9 leaves "li" between its codes, with the end
  // code right before the "d"; deleting 1 to 5 leaves "nk", with the start code right after the
  // "a".
  struct Case {
    const char* name;
    TTextPos s, e;
    const char* marked;  // after the deletion
    bool linkStays;
  } cases[] = {
      {"from inside to after", {0, 5}, {0, 9}, "ab [LliL]d", true},
      {"exactly the link", {0, 3}, {0, 7}, "ab  cd", false},
      {"from before to inside", {0, 1}, {0, 5}, "a[LnkL] cd", true},
      {"around the link", {0, 2}, {0, 9}, "abd", false},
      {"inside", {0, 4}, {0, 6}, "ab [LlkL] cd", true},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc({u"ab link cd"});
    TField* link = Link(*doc, u"HYPERLINK \"http://a.com\"", {0, 3}, {0, 7});
    const std::string before = Bytes(*doc);
    Delete(*doc, c.s, c.e);
    EXPECT_EQ(Marked(*doc, {{link, 'L'}}), c.marked) << c.name;
    EXPECT_EQ(doc->IsFieldInDocument(link), c.linkStays) << c.name;
    doc->UndoAll();
    EXPECT_EQ(Bytes(*doc), before) << c.name;
    // The same pointer is asked about after the deletion and after the undo: undoing must bring
    // back this very record and not a copy of it.
    EXPECT_TRUE(doc->IsFieldInDocument(link)) << c.name;
    doc->RedoAll();
    EXPECT_EQ(Marked(*doc, {{link, 'L'}}), c.marked) << c.name << " (redone)";
  }
}

TEST(FieldEdits, TypingAtFieldEdges) {
  // Text typed at either edge stays outside the link: at 3 it lands before the start code, at 7
  // after the end code. Typing strictly inside makes the link longer.
  struct Case {
    const char* name;
    TTextPos at;
    const char* marked;
  } cases[] = {
      {"at the link's start", {0, 3}, "ab x[LlinkL] cd"},
      {"inside", {0, 5}, "ab [LlixnkL] cd"},
      {"just after its end", {0, 7}, "ab [LlinkL]x cd"},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc({u"ab link cd"});
    TField* link = Link(*doc, u"HYPERLINK \"http://a.com\"", {0, 3}, {0, 7});
    const std::string before = Bytes(*doc);
    TypeAt(*doc, c.at, u"x");
    EXPECT_EQ(Marked(*doc, {{link, 'L'}}), c.marked) << c.name;
    doc->UndoAll();
    EXPECT_EQ(Bytes(*doc), before) << c.name;
  }
  // An empty field at the caret stays whole, after the new text; a bookmark takes the text in.
  auto doc = MakeDoc({u"ab"});
  TField* empty = Wrap(*doc, TField::CreateType(33), {0, 1}, {0, 1});
  TField* mark = Bookmark(*doc, u"Here", {0, 2}, {0, 2});
  TypeAt(*doc, {0, 1}, u"x");
  // The x typed before has moved the bookmark from 2 to 3, so this is typing right at the empty
  // bookmark. The expected string has the y after its end code, with nothing between the two
  // codes.
  TypeAt(*doc, {0, 3}, u"y");
  EXPECT_EQ(Marked(*doc, {{empty, 'F'}, {mark, 'B'}}), "ax[FF]b[BB]y");
  // With a paragraph break the bookmark moves along whole.
  TypeAt(*doc, {0, 3}, u"\r");
  EXPECT_EQ(Marked(*doc, {{empty, 'F'}, {mark, 'B'}}), "ax[FF]b|[BB]y");
}

TEST(FieldEdits, HyperlinksWhoseTextIsTheirAddress) {
  auto doc = MakeDoc({u"go www.a.com now"});
  TField* link = Link(*doc, u"HYPERLINK \"www.a.com\"", {0, 3}, {0, 12});
  TypeAt(*doc, {0, 8}, u"x");
  EXPECT_EQ(WideToUtf8(link->Code), "HYPERLINK \"www.ax.com\"");
  Delete(*doc, {0, 3}, {0, 7});
  EXPECT_EQ(WideToUtf8(link->Code), "HYPERLINK \"ax.com\"");
  doc->UndoAll();
  // The change of the code is part of the recorded edit, so undoing restores the address along
  // with the text.
  EXPECT_EQ(WideToUtf8(link->Code), "HYPERLINK \"www.a.com\"");
  // A link whose text is something else keeps its address.
  TField* other = Link(*doc, u"HYPERLINK \"http://b.com\"", {0, 13}, {0, 16});
  TypeAt(*doc, {0, 14}, u"x");
  EXPECT_EQ(WideToUtf8(other->Code), "HYPERLINK \"http://b.com\"");
}

TEST(FieldEdits, LockingARangeTwiceAddsNothing) {
  auto doc = MakeDoc({u"one two three"});
  Select(*doc, {TextRange(0, 4, 0, 7)});
  doc->DoOperation1(okLockUnlockSelection, 0);
  // The index is brought up to date only on request, so the locked list must not be read before
  // this call.
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->LockedList->Count, 1);
  EXPECT_EQ(Span(*doc->LockedRangesNormalized->Ranges(0)), "0:4-0:7");
  int32_t history = doc->History->Count;
  Select(*doc, {TextRange(0, 4, 0, 7)});
  doc->DoOperation1(okLockUnlockSelection, 0);
  EXPECT_EQ(doc->History->Count, history);  // nothing recorded
  doc->UpdateFieldIndex();
  EXPECT_EQ(doc->LockedList->Count, 1);
  TList list;
  list.Add(doc->LockedList->Get<TField>(0));
  // Without an argument the operation works on the selection; given a list of records it unlocks
  // those.
  doc->DoOperation1(okLockUnlockSelection, reinterpret_cast<TOpArg>(&list));
  doc->UpdateFieldIndex();
  EXPECT_EQ(doc->LockedList->Count, 0);
  // With nothing locked there is still one range in the list, so its count alone does not tell
  // whether anything is locked; the range has to be tested for being empty.
  EXPECT_EQ(doc->LockedRanges->Count(), 1);  // one empty range
  EXPECT_TRUE(IsTextRangeEmpty(*doc->LockedRanges->Ranges(0)));
}

TEST(FieldEdits, MarkingAllOccurrences) {
  auto doc = MakeDoc({u"cat and cat", u"concat cat", u"the cat", u"dog"});
  TField* index = Wrap(*doc, TField::CreateType(ftIndex), {3, 0}, {3, 3});
  (void)index;
  // The two lists run in parallel: the code at an index is what marks the text at the same index.
  TStringList texts, codes;
  texts.Add(u"cat");
  codes.Add(u"XE \"cat\"");
  texts.Add(u"dog");
  codes.Add(u"XE \"dog\"");
  doc->DoOperation2(okMarkAllIndexEntries, reinterpret_cast<TOpArg>(&texts), reinterpret_cast<TOpArg>(&codes));
  TList* entries = doc->GetIndexEntryFields();
  // One in the first paragraph, none in "concat" (its first occurrence is part of a word), one
  // in "the cat", none inside the INDEX field.
  std::map<const TField*, char> names;
  for (int32_t i = 0; i < entries->Count; ++i) names[entries->Get<TField>(i)] = 'X';
  names[index] = 'I';
  EXPECT_EQ(Marked(*doc, names), "[XX]cat and cat|concat cat|the [XX]cat|[IdogI]");
  // The index panel lists them by entry when its setting asks for it, else by place.
  uint32_t saved = GeneralOptions.Flags;
  GeneralOptions.Flags |= 0x40000;
  TField* bee = Wrap(*doc, TField::CreateType(ftIndexEntry), {1, 0}, {1, 0});
  bee->Code = u"XE \"bee\"";
  // The code was given to the record after its codes had gone into the text. Declaring the fields
  // changed makes the next request build its lists anew, with "bee" read as the entry.
  doc->FieldsChanged();
  entries = doc->GetIndexEntryFields();
  ASSERT_EQ(entries->Count, 3);
  // The new entry stands in paragraph 1, between the two for "cat", so by place it would come
  // second; first means that the list is sorted by entry.
  EXPECT_EQ(entries->Get<TField>(0), bee);
  EXPECT_EQ(entries->Get<TField>(2)->Range.Start.Pos.Par, 2);  // equal entries by place
  GeneralOptions.Flags = saved;
  TFieldTypeSet types;
  types.Add(ftIndexEntry);
  TTextRange firstPar = TextRange(0, 0, 0, 3);
  EXPECT_TRUE(doc->HasFieldOfTypesInScope(types, &firstPar));
  EXPECT_TRUE(doc->HasFieldOfTypesInScope(types, nullptr));
  // Starts again from an empty set, so that page references alone are asked for and the index
  // entries no longer count.
  types = TFieldTypeSet();
  types.Add(ftPageRef);
  EXPECT_FALSE(doc->HasFieldOfTypesInScope(types, nullptr));
  // Marking again finds each place marked already.
  int32_t history = doc->History->Count;
  doc->DoOperation2(okMarkAllIndexEntries, reinterpret_cast<TOpArg>(&texts), reinterpret_cast<TOpArg>(&codes));
  EXPECT_EQ(doc->History->Count, history);
}

TEST(FieldEdits, InsertingAndEditingFields) {
  auto doc = MakeDoc({u"page "});
  doc->Caret.Pos = {0, 5};
  WideString args = u"\\* roman";
  // The second argument holds just the switches; the field's own word comes from the type, so type
  // 33 with "\* roman" gives "PAGE \* roman".
  doc->DoOperation2(okInsertField, 33, reinterpret_cast<TOpArg>(&args));
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->FieldList->Count, 1);
  TField* page = doc->FieldList->Get<TField>(0);
  EXPECT_EQ(WideToUtf8(page->Code), "PAGE \\* roman");
  // The chained update shows the page number at once.
  EXPECT_EQ(Marked(*doc, {{page, 'P'}}), "page [PiP]");
  WideString code = u"PAGE";
  doc->DoOperation2(okEditField, reinterpret_cast<TOpArg>(page), reinterpret_cast<TOpArg>(&code));
  EXPECT_EQ(page->Code, u"PAGE");
  // The edit changed a record and no text, yet it is a step of the history like others.
  doc->Undo(true);
  EXPECT_EQ(WideToUtf8(page->Code), "PAGE \\* roman");
  // A bookmark renamed to the name of another replaces it.
  TField* one = Bookmark(*doc, u"One", {0, 0}, {0, 1});
  TField* two = Bookmark(*doc, u"Two", {0, 2}, {0, 3});
  WideString name = u"One";
  doc->DoOperation2(okEditField, reinterpret_cast<TOpArg>(two), reinterpret_cast<TOpArg>(&name));
  EXPECT_FALSE(doc->IsFieldInDocument(one));
  EXPECT_EQ(doc->FindBookmark(u"One"), two);
}

TEST(FieldEdits, RemovingATableOfContentsOffersItsBookmarks) {
  for (int answer : {mrNo, mrYes}) {
    auto doc = MakeDoc({u"Intro 1", u"Body 2", u"Intro", u"Body"});
    // The table of contents spans both its lines, from 0:0 to the end of "Body 2". The link and
    // the page number lie inside it and have to go with it.
    TField* toc = Wrap(*doc, TField::CreateType(ftTableOfContents), {0, 0}, {1, 6});
    TField* entry = Link(*doc, u"HYPERLINK \\l \"_Toc1\"", {0, 0}, {0, 7});
    TField* page = Wrap(*doc, TField::CreateType(ftPageRef), {0, 6}, {0, 7});
    Bookmark(*doc, u"_Toc1", {2, 0}, {2, 5});
    Bookmark(*doc, u"TocStart", {0, 0}, {0, 0});
    Bookmark(*doc, u"Other", {3, 0}, {3, 4});
    doc->Selection->Reset();
    doc->Caret.Pos = {0, 3};
    int asked = 0;
    // Stands in for the message box and counts its calls. It holds references to locals of this
    // round of the loop, so it must be taken off before they go out of scope.
    SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) {
      ++asked;
      return answer;
    });
    doc->DoOperation0(okRemoveTocField);
    SetMessageDlgHook(nullptr);
    // One question covers all the bookmarks of the table: "_Toc1", which an entry points to, and
    // "TocStart". "Other" stays whatever the answer is.
    EXPECT_EQ(asked, 1);
    for (TField* f : {toc, entry, page}) EXPECT_FALSE(doc->IsFieldInDocument(f));
    EXPECT_EQ(doc->HasBookmarkNamed(u"_Toc1"), answer == mrNo);
    EXPECT_EQ(doc->HasBookmarkNamed(u"TocStart"), answer == mrNo);
    EXPECT_TRUE(doc->HasBookmarkNamed(u"Other"));
  }
}

TEST(Bookmarks, NamesOverSeveralRanges) {
  struct Case {
    bool taken;  // "Intro_2" names a bookmark already
    std::vector<const char*> names;
  } cases[] = {{false, {"Intro", "Intro_2", "Intro_3"}}, {true, {"Intro", "Intro_3", "Intro_4"}}};
  // The first range gets the plain name and the rest get numbers from 2 on, passing over names in
  // use: with "Intro_2" taken, the second range becomes "Intro_3".
  for (const Case& c : cases) {
    auto doc = MakeDoc({u"one two three four"});
    if (c.taken) Bookmark(*doc, u"Intro_2", {0, 17}, {0, 18});
    Bookmark(*doc, u"Intro", {0, 0}, {0, 1});  // the old one of the name gives way
    Select(*doc, {TextRange(0, 0, 0, 3), TextRange(0, 4, 0, 7), TextRange(0, 8, 0, 13)});
    WideString name = u"Intro";
    doc->DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&name));
    for (size_t i = 0; i < c.names.size(); ++i) {
      TField* f = doc->FindBookmark(Utf8ToWide(c.names[i]));
      ASSERT_NE(f, nullptr) << c.names[i];
      EXPECT_EQ(Span(RangeOf(*doc, f)), Span(*doc->Selection->Ranges(static_cast<int32_t>(i))));
    }
    // Three new bookmarks, and "Intro_2" when it was there before. The old "Intro" is not counted,
    // since the new one replaced it.
    EXPECT_EQ(doc->BookmarkNames->Count(), c.taken ? 4 : 3);
  }
}

TEST(Bookmarks, NextAndPreviousWrapAround) {
  auto doc = MakeDoc({u"aaaa bbbb cccc dddd"});
  // Made out of order, and named so that the alphabet (Alpha, Mid, Zeta) differs from the order in
  // the document (Alpha, Zeta, Mid). The starts are 0, 5 and 10.
  Bookmark(*doc, u"Zeta", {0, 5}, {0, 9});
  Bookmark(*doc, u"Alpha", {0, 0}, {0, 4});
  Bookmark(*doc, u"Mid", {0, 10}, {0, 14});
  struct Step {
    bool next;
    int32_t from, to;
  } steps[] = {{true, 2, 5}, {true, 6, 10}, {true, 12, 0}, {false, 12, 5}, {false, 7, 0}, {false, 2, 10}};
  for (const Step& s : steps) {
    doc->Selection->Reset();
    doc->Caret.Pos = {0, s.from};
    if (s.next)
      doc->GoToNextBookmark();
    else
      doc->GoToPreviousBookmark();
    EXPECT_EQ(doc->Caret.Pos.Offset, s.to) << (s.next ? "next from " : "previous from ") << s.from;
  }
  EXPECT_EQ(doc->LastBookmarkField, doc->FindBookmark(u"Mid"));
  // The list the panel shows: by name when the setting asks for it, else in document order.
  uint32_t saved = GeneralOptions.Flags;
  GeneralOptions.Flags |= 0x20000;
  EXPECT_EQ(doc->GetBookmarkList()->Get(0), u"Alpha");
  EXPECT_EQ(doc->GetBookmarkList()->Get(2), u"Zeta");
  // Cleared outright and not just restored, because the saved flags may have had this bit set.
  GeneralOptions.Flags &= ~0x20000u;
  EXPECT_EQ(doc->GetBookmarkList()->Get(1), u"Zeta");
  GeneralOptions.Flags = saved;
}

TEST(Bookmarks, UniqueNamesFromText) {
  auto doc = MakeDoc({u"2nd quarter, results! And more."});
  TTextRange r = TextRange(0, 0, 0, 21);
  WideString name = doc->MakeUniqueBookmarkName(r);
  // A name cannot start with a digit, so "_" goes in front. The comma and the space after it
  // become one "_" each, and the "!" at the end of the range leaves nothing.
  EXPECT_EQ(WideToUtf8(name), "_2nd_quarter__results");
  Select(*doc, {r});
  doc->DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&name));
  EXPECT_EQ(WideToUtf8(doc->MakeUniqueBookmarkName(r)), "_2nd_quarter__results_1");
  // Without any usable text the message's name with a number.
  auto empty = MakeDoc({u"!!"});
  EXPECT_EQ(WideToUtf8(empty->MakeUniqueBookmarkName(TextRange(0, 0, 0, 2))), "Bookmark_1");
}

TEST(Hyperlinks, InsertingAndRemovingRestoresTheLook) {
  struct Case {
    const char* name;
    int32_t start, end;
    int32_t color;  // the colour the link text gets back
  } cases[] = {
      {"in the middle: the text before", 2, 4, 0x0000FF},
      {"at the paragraph start: the text after", 0, 2, 0x00FF00},
  };
  uint32_t savedColor = EditOptions.HLinkColor;
  int32_t savedUnderline = EditOptions.HLinkULine;
  // Differs from the three colours in the text, so a colour left over from the link cannot be
  // taken for a restored one.
  EditOptions.HLinkColor = 0xFF0000;
  EditOptions.HLinkULine = 1;
  for (const Case& c : cases) {
    auto doc = MakeDoc({u""});
    TPar* p = doc->Par(0);
    // Empties the paragraph completely, mark included, so that its codes can be laid out by hand;
    // that is why a container break is appended again at the end.
    p->Text.SetSize(0);
    p->Length = 0;
    p->AppendCode(caColor, 0x0000FF);
    p->AppendText(u"ab");
    p->AppendCode(caColor, kAutoColor);
    p->AppendText(u"cd");
    p->AppendCode(caColor, 0x00FF00);
    p->AppendText(u"ef");
    p->AppendCode(icSpecialChar, scContainerBreak);
    CanonicalizePar(*p);
    if (c.start == 0) {
      // Without "ab" there is no text before the link to take the look from, so the colour of "ef"
      // after it is expected.
      Delete(*doc, {0, 0}, {0, 2});  // "cdef": the link starts the paragraph
    }
    Select(*doc, {TextRange(0, c.start, 0, c.end)});
    WideString code = BuildHyperlinkField(u"http://a.com", u"", u"");
    doc->DoOperation2(okInsertHyperlink, reinterpret_cast<TOpArg>(&code), 0);
    EXPECT_EQ(FormatOf(*doc, c.start).Color, 0xFF0000) << c.name;
    EXPECT_EQ(FormatOf(*doc, c.start).Underline, 1) << c.name;
    doc->Selection->Reset();
    doc->Caret.Pos = {0, c.start + 1};
    doc->DoOperation0(okRemoveHyperlinkAtCaret);
    // The link's text "cd" had the automatic colour of its own. What it gets back is the colour of
    // its neighbour, not the one it had before it became a link.
    EXPECT_EQ(FormatOf(*doc, c.start).Color, c.color) << c.name;
    EXPECT_EQ(FormatOf(*doc, c.start + 1).Underline, 0) << c.name;
    doc->UpdateFieldIndex();
    EXPECT_EQ(doc->FieldList->Count, 0) << c.name;
  }
  EditOptions.HLinkColor = savedColor;
  EditOptions.HLinkULine = savedUnderline;
}

TEST(Hyperlinks, InsertingWithTextAndShowingAddresses) {
  auto doc = MakeDoc({u"visit us"});
  doc->Selection->Reset();
  doc->Caret.Pos = {0, 6};
  WideString code = BuildHyperlinkField(u"http://a.com", u"", u""), text = u"here ";
  doc->DoOperation2(okInsertHyperlink, reinterpret_cast<TOpArg>(&code), reinterpret_cast<TOpArg>(&text));
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->FieldList->Count, 1);
  TField* link = doc->FieldList->Get<TField>(0);
  EXPECT_EQ(Marked(*doc, {{link, 'L'}}), "visit [Lhere L]us");
  // The five characters of "here " went in at 6, and the caret ends after them at 11.
  EXPECT_EQ(doc->Caret.Pos.Offset, 11);
  Select(*doc, {TextRange(0, 0, 0, 13)});
  doc->DoOperation0(okShowHyperlinkAddresses);
  // The address replaces the link's whole text, the trailing space included, so "us" follows it
  // directly.
  EXPECT_EQ(Marked(*doc, {{link, 'L'}}), "visit [Lhttp://a.comL]us");
  doc->UndoAll();
  EXPECT_EQ(Text(*doc, 0), u"visit us");
}

TEST(Hyperlinks, BrokenLinksAreSelectedOnYes) {
  auto doc = MakeDoc({u"one two three"});
  Bookmark(*doc, u"Here", {0, 0}, {0, 3});
  TField* good = Link(*doc, u"HYPERLINK \\l \"Here\"", {0, 0}, {0, 3});
  TField* broken = Link(*doc, u"HYPERLINK \\l \"Gone\"", {0, 4}, {0, 7});
  (void)good;
  (void)broken;
  int answer = mrNo;
  int asked = 0;
  // The hook reads the answer by reference, so changing the variable below changes what the second
  // check is told.
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) {
    ++asked;
    return answer;
  });
  doc->CheckBookmarkHyperlinks();
  EXPECT_TRUE(IsFragmentEmpty(doc->Selection));
  answer = mrYes;
  doc->CheckBookmarkHyperlinks();
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(doc->Selection->Count(), 1);
  EXPECT_EQ(Span(*doc->Selection->Ranges(0)), "0:4-0:7");
}

TEST(Hyperlinks, HistoryBackAndForwardOverVanishedEntries) {
  auto doc = MakeDoc({u"aa bb cc dd ee ff"});
  TField* b1 = Bookmark(*doc, u"B1", {0, 12}, {0, 14});
  TField* b2 = Bookmark(*doc, u"B2", {0, 15}, {0, 17});
  (void)b1;
  (void)b2;
  TField* l1 = Link(*doc, u"HYPERLINK \\l \"B1\"", {0, 0}, {0, 2});
  TField* l2 = Link(*doc, u"HYPERLINK \\l \"B2\"", {0, 3}, {0, 5});
  TField* l3 = Link(*doc, u"HYPERLINK \\l \"B1\"", {0, 6}, {0, 8});
  for (TField* l : {l1, l2, l3}) doc->FollowHyperlink(l);
  // Each followed link is pushed, and the caret goes to its bookmark: l1 and l3 lead to B1 at 12,
  // l2 to B2 at 15.
  EXPECT_EQ(doc->LinkHistory, (std::vector<TField*>{l1, l2, l3}));
  EXPECT_EQ(doc->Caret.Pos.Offset, 12);
  doc->FollowHyperlink(l3);  // the current entry is not pushed twice
  EXPECT_EQ(doc->LinkHistory.size(), 3u);
  TList list;
  list.Add(l2);
  // The removal can be undone, so l2 keeps its place in the history for now, and going back and
  // forward has to step over it.
  doc->DoOperation1(okRemoveFields, reinterpret_cast<TOpArg>(&list));
  doc->LinkHistoryBack();
  EXPECT_EQ(doc->Caret.Pos.Offset, 6);  // back to where l3 stands
  doc->LinkHistoryBack();
  EXPECT_EQ(doc->Caret.Pos.Offset, 0);  // l2 is gone: back to l1
  EXPECT_EQ(doc->LinkHistoryIndex, -1);
  doc->LinkHistoryForward();
  EXPECT_EQ(doc->Caret.Pos.Offset, 12);  // l1 followed again
  doc->LinkHistoryForward();
  EXPECT_EQ(doc->LinkHistoryIndex, 2);  // over l2 to l3
  EXPECT_EQ(doc->LinkHistory.size(), 3u);  // following from the history pushes nothing
  // A link that leaves the document for good leaves the history.
  doc->ClearUndoHistory();
  EXPECT_EQ(doc->LinkHistory, (std::vector<TField*>{l1, l3}));
  // With the undo steps gone l2 cannot return and is dropped. The entries after it move down, so
  // the index that meant l3 goes from 2 to 1.
  EXPECT_EQ(doc->LinkHistoryIndex, 1);
}

// Random edits around nested and overlapping fields: after each one the lazily kept index equals
// one built from the text, and undoing everything gives back the first bytes.
TEST(FieldIndex, RandomEditsKeepTheIndexTrue) {
  struct TEntry {
    TField* Field;
    TTextPos Start, End;
    TField *OpenAtStart, *OpenAtEnd;
    bool operator==(const TEntry&) const = default;
  };
  // Works out the expected index from the bytes alone, with a list of the records open so far.
  // Characters and object codes move the offset on; other codes do not.
  auto fromText = [](TDoc& doc) {
    std::vector<TEntry> out;
    std::vector<TField*> open;
    std::map<TField*, size_t> at;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      const TMemory& t = doc.Par(p)->Text;
      int32_t pos = 0;
      for (int32_t b = 0; b + 2 <= t.Size;) {
        if (t.Data[b] | t.Data[b + 1]) {
          ++pos;
          b += 2;
          continue;
        }
        uint8_t kind = t.Data[b + 2];
        if (IsObjectCodeKind(kind)) ++pos;
        if (IsFieldCodeKind(kind)) {
          int32_t h = t.Data[b + 3] | (t.Data[b + 4] << 8) | (t.Data[b + 5] << 16) | (t.Data[b + 6] << 24);
          TField* f = HandleTo<TField>(static_cast<THandle32>(h));
          if (kind == icFieldStart) {
            at[f] = out.size();
            out.push_back({f, {p, pos}, {p, pos}, open.empty() ? nullptr : open.back(), nullptr});
            open.push_back(f);
          } else {
            // Records may cross, so the one that closes need not be the last opened. It is
            // searched for from the back and taken out wherever it stands: with Alpha and beta
            // open, closing Alpha leaves beta as the innermost one. The next/base pair turns the
            // reverse iterator into a forward one on the same element.
            auto it = std::find(open.rbegin(), open.rend(), f);
            if (it != open.rend()) open.erase(std::next(it).base());
            out[at[f]].End = {p, pos};
            out[at[f]].OpenAtEnd = open.empty() ? nullptr : open.back();
          }
        }
        b += kInlineCodeSize;
      }
    }
    return out;
  };
  auto fromIndex = [](TDoc& doc) {
    doc.UpdateFieldIndex();
    std::vector<TEntry> out;
    for (int32_t i = 0; i < doc.FieldList->Count; ++i) {
      TField* f = doc.FieldList->Get<TField>(i);
      out.push_back({f, f->Range.Start.Pos, f->Range.End.Pos, f->OpenAtStart, f->OpenAtEnd});
    }
    return out;
  };
  // A fixed seed gives the same edits on every run, so a failing step number can be reached again.
  std::mt19937 random(77);
  auto doc = MakeDoc({u"alpha beta gamma", u"delta epsilon", u"zeta eta theta iota"});
  Bookmark(*doc, u"Outer", {0, 2}, {2, 5});
  Link(*doc, u"HYPERLINK \"http://a.com\"", {0, 6}, {1, 3});
  Bookmark(*doc, u"Cross", {1, 1}, {2, 8});
  // Taken after the three setup fields are in, since undoing everything goes back to here and not
  // to the bare text.
  const std::string start = Bytes(*doc);
  const std::string startDump = DumpDocument(*doc);
  auto randomPos = [&](TDoc& d) {
    int32_t p = static_cast<int32_t>(random() % d.ParCount());
    // The max keeps the remainder from dividing by zero.
    return TTextPos{p, static_cast<int32_t>(random() % std::max(1, d.ParLength(p)))};
  };
  auto ordered = [&](TTextPos a, TTextPos b) {
    if (CompareTextPos(b, a) < 0) std::swap(a, b);
    return TextRange(a.Par, a.Offset, b.Par, b.Offset);
  };
  // Mostly short ranges, now and then one across paragraphs.
  auto randomRange = [&](TDoc& d) {
    TTextPos a = randomPos(d);
    if (random() % 5 == 0) return ordered(a, randomPos(d));
    // At most five characters on, and no further than the paragraph's length.
    TTextPos b{a.Par, std::min(d.ParLength(a.Par), a.Offset + static_cast<int32_t>(random() % 6))};
    return ordered(a, b);
  };
  for (int step = 0; step < 300; ++step) {
    // Typing and deleting have two of the eight values each, the other four edits one each.
    int what = static_cast<int>(random() % 8);
    TTextRange r = randomRange(*doc);
    switch (what) {
      case 0:
      case 1:
        TypeAt(*doc, r.Start.Pos, random() % 4 ? u"xyz " : u"q\r");
        break;
      case 2:
      case 3:
        Delete(*doc, r.Start.Pos, r.End.Pos);
        break;
      case 4: {
        Select(*doc, {r});
        // The step number makes each name new, so no bookmark pushes out an older one of the same
        // name.
        WideString name = u"B" + IntToStrW(step);
        doc->DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&name));
        break;
      }
      case 5: {
        // No text is passed along with the link, so there must be some selected for it to cover.
        if (IsTextRangeEmpty(r)) break;
        Select(*doc, {r});
        WideString code = u"HYPERLINK \"http://b.com\"";
        doc->DoOperation2(okInsertHyperlink, reinterpret_cast<TOpArg>(&code), 0);
        break;
      }
      case 6: {
        Select(*doc, {r});
        doc->DoOperation1(okLockUnlockSelection, 0);
        break;
      }
      default: {
        doc->UpdateFieldIndex();
        // Nothing to remove, and the remainder below would divide by zero.
        if (doc->FieldList->Count == 0) break;
        TList list;
        list.Add(doc->FieldList->Get<TField>(static_cast<int32_t>(random() % doc->FieldList->Count)));
        doc->DoOperation1(okRemoveFields, reinterpret_cast<TOpArg>(&list));
        break;
      }
    }
    doc->Selection->Reset();
    std::vector<TEntry> lazy = fromIndex(*doc);
    // Two checks for each step: first the index as the edits have left it against the text, then
    // the same index after it was declared stale and built anew. The first catches an edit that
    // moved a position wrongly, the second a difference between updating and rebuilding.
    ASSERT_EQ(lazy, fromText(*doc)) << "step " << step << " (" << what << ")";
    doc->FieldsChanged();
    ASSERT_EQ(fromIndex(*doc), lazy) << "step " << step;
    // Even when an edit has taken all the text of a record, its end must not come before its
    // start.
    for (const TEntry& e : lazy) ASSERT_LE(CompareTextPos(e.Start, e.End), 0) << "step " << step;
  }
  doc->UndoAll();
  // All the recorded steps are undone in one go. The bytes prove that text and codes are back in
  // place, and the dump also covers what the records themselves hold.
  EXPECT_EQ(Bytes(*doc), start);
  EXPECT_EQ(DumpDocument(*doc), startDump);
}
