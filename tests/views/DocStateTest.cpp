// Document state queries, the search start, the navigation memory and the sort orders.
#include <gtest/gtest.h>

#include "document/DocState.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/DateTime.h"
#include "tests/views/ViewsFixture.h"

// Puts small in-memory documents into a chosen state through their flags and fields, then checks
// what the document's queries and the list comparators answer. Much of that state lives outside
// the document: the UI update request, the message hook, the general options, the active document,
// the find panel and the document used for sorting. A test that changes one of the last five puts
// it back before it ends, so the next test does not inherit it. The sorting test feeds its lists
// in the wrong order, so an unsorted list would fail.
TEST(DocState, ModifiedSavingAndReadOnly) {
  auto doc = MakeDoc({u"x"});
  // The request is shared state, so it is cleared first; the two checks below then see only what
  // SetModified raised.
  ClearUIUpdateRequest();
  doc->SetModified(0);
  EXPECT_FALSE(UIUpdateRequested());  // no change, no update
  doc->SetModified(1);
  EXPECT_TRUE(UIUpdateRequested());
  EXPECT_TRUE(doc->NeedsSaving());
  doc->SetModified(0);
  EXPECT_FALSE(doc->NeedsSaving());
  doc->SetFlag(dsNeverSaved, true);  // never saved
  // The modified mark was just set to 0, so the never-saved flag alone is enough to ask for
  // saving.
  EXPECT_TRUE(doc->NeedsSaving());
  EXPECT_FALSE(doc->IsTemplate());
  doc->SetFlag(dsNeverSaved, false);

  std::string shown;
  // Takes the place of the message box and answers 1. The lambda holds the local string by
  // reference, so the hook has to be removed before this test returns.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown = text;
    return 1;
  });
  EXPECT_FALSE(doc->CheckReadOnly());
  doc->SetFlag(dsReadOnly, true);
  EXPECT_TRUE(doc->CheckReadOnly());
  EXPECT_EQ(shown, "This command is currently unavailable because the active document was opened as read-only.");
  uint32_t old = GeneralOptions.FlagsDOff;
  GeneralOptions.FlagsDOff |= 1u << 18;  // read-only documents may be edited
  // The document's read-only flag is still set here; the option bit alone turns the answer around.
  // The whole option word is saved and put back.
  EXPECT_FALSE(doc->IsReadOnly());
  GeneralOptions.FlagsDOff = old;
  SetMessageDlgHook(nullptr);

  doc->FileName = u"/tmp/a.rtf";
  WideString name;
  doc->GetFileName(name);
  EXPECT_EQ(name, u"/tmp/a.rtf");
  // FileName still holds /tmp/a.rtf, but the collector flag takes precedence over it in
  // GetFileName.
  doc->SetFlag(dsClipboardCollector, true);
  doc->GetFileName(name);
  EXPECT_EQ(name, GetClippyBankFileName());
  EXPECT_FALSE(doc->UsesDirectWrite());
}

TEST(DocState, SearchStartAndNavigationMemory) {
  auto doc = MakeDoc({u"abc", u"def"});
  doc->Caret = At(0, 1);
  doc->SetSearchStartIfUnset();
  // The caret moves between the two calls, so a start of (0, 1) can only come from the first one.
  doc->Caret = At(1, 2);
  doc->SetSearchStartIfUnset();  // already set: the first place stays
  EXPECT_EQ(doc->SearchStart->Ranges(0)->Start.Pos, (TTextPos{0, 1}));
  doc->ResetSearchStart();
  doc->SetSearchStartIfUnset();
  EXPECT_EQ(doc->SearchStart->Ranges(0)->Start.Pos, (TTextPos{1, 2}));

  TField* mark = TField::CreateKind(fkBookmark);
  doc->Fields->Add(mark);
  doc->LastBookmark = 4;
  doc->SetLastBookmark(mark);
  // A given index n is turned into -n - 1, so 4 becomes -5. The extra one lets index 0 be marked
  // too: it becomes -1 below.
  EXPECT_EQ(doc->LastBookmark, -5);
  doc->SetLastBookmark(nullptr);
  EXPECT_EQ(doc->LastBookmark, -5);  // a negative index is not changed again
  // Passing null did not clear the field remembered by the earlier call.
  EXPECT_EQ(doc->LastBookmarkField, mark);
  doc->LastIndexEntry = 0;
  doc->SetLastIndexEntry(mark);
  EXPECT_EQ(doc->LastIndexEntry, -1);

  // A navigation command's own caret moves keep the memory; any other move forgets it.
  doc->NavigationWord = 7;
  {
    // The flag holds only inside these braces. The move after the block runs without it and so
    // clears the remembered fields and the word.
    TFlagScope navigating(*doc, dsKeepNavigation);
    doc->MoveCaretTo(At(0, 0), 0);
  }
  EXPECT_EQ(doc->LastBookmarkField, mark);
  doc->MoveCaretTo(At(0, 2), 0);
  EXPECT_EQ(doc->LastBookmarkField, nullptr);
  EXPECT_EQ(doc->LastIndexEntryField, nullptr);
  EXPECT_EQ(doc->NavigationWord, 0);
  EXPECT_EQ(doc->LastBookmark, -5);  // the index stays as a hint
}

TEST(DocState, FindHighlightRefresh) {
  auto doc = MakeDoc({u"abc"});
  SetActiveDoc(doc.get());
  TFindPanelState& panel = FindPanelState();
  panel = TFindPanelState{true, true, true, 0};
  // A pending refresh is not enough by itself: there must also be a highlight fragment to refresh,
  // which is added after the first check.
  doc->FindHighlightPending = 1;
  EXPECT_FALSE(doc->FindHighlightsNeedRefresh());  // no highlights yet
  doc->FindHighlights = AcquireFragmentWithRange(TextRange(0, 0, 0, 2));
  EXPECT_TRUE(doc->FindHighlightsNeedRefresh());
  doc->UpdatePending = 0;
  // Read before the call, so it is a lower bound: with 5000 here the deadline is at least 5100,
  // and later if the clock advances in between. The mask keeps the value within a non-negative
  // int32_t.
  const int32_t before = static_cast<int32_t>(GetTickCount() & 0x7FFFFFFF);
  doc->RefreshFindHighlights();
  EXPECT_EQ(doc->UpdatePending, 1);
  EXPECT_GE(doc->UpdateDeadline, before + 100);  // an update in 100 ms
  EXPECT_EQ(doc->FindHighlightPending, 0);
  EXPECT_FALSE(doc->FindHighlightsNeedRefresh());
  // The refresh cleared this, so it is raised again; otherwise the next check would be false for
  // that reason and not because of the active document.
  doc->FindHighlightPending = 1;
  SetActiveDoc(nullptr);
  EXPECT_FALSE(doc->FindHighlightsNeedRefresh());  // scope 0 and not the active document
  // With scope 2 the refresh is wanted even though no document is active.
  panel.Scope = 2;
  EXPECT_TRUE(doc->FindHighlightsNeedRefresh());
  // Preview mode overrules the rest: the pending mark, the highlights and scope 2 are all still in
  // place.
  doc->PreviewMode = 1;
  EXPECT_FALSE(doc->FindHighlightsNeedRefresh());
  doc->PreviewMode = 0;
  panel = TFindPanelState{};
}

TEST(DocState, SortOrders) {
  TIndexSortContext c;
  c.Language = 0x0409;
  // A colon separates the levels of an entry. The comparator takes positions in this list, not
  // strings, which is why the sort below moves indices.
  c.Texts = {u"Banana", u"Apple:pie", u"Apple", u"Apple:core", u"apple:Core", u"Apple:Core", u"a-b", u"ab"};
  // Punctuation counts (string sort), a lower-case first level sorts before the same one in
  // capitals, and fewer levels sort first.
  std::vector<int32_t> idx(c.Texts.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int32_t>(i);
  std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) { return CompareIndexEntryTexts(&c, a, b) < 0; });
  std::vector<std::string> sorted;
  for (int32_t i : idx) sorted.push_back(Utf8(c.Texts[i]));
  // "apple:Core" comes before the shorter "Apple" because the case of the first level is weighed
  // before the number of levels. Among the entries under "Apple", the one without a second level
  // leads, then core, Core and pie.
  EXPECT_EQ(sorted, (std::vector<std::string>{"a-b", "ab", "apple:Core", "Apple", "Apple:core", "Apple:Core",
                                              "Apple:pie", "Banana"}));
  // A later level that differs in case only compares by the case rules of that level.
  EXPECT_NE(CompareIndexEntryTexts(&c, 3, 5), 0);
  // An entry must compare equal to itself, or std::stable_sort has no valid ordering to work with.
  EXPECT_EQ(CompareIndexEntryTexts(&c, 2, 2), 0);

  auto doc = MakeDoc({u"a", u"b", u"c"});
  TList sections;
  TSection s1(doc.get()), s2(doc.get()), s3(doc.get());
  // Added as 9, 0, 4 and expected as 0, 4, 9. Checking both ends is enough, since only one place
  // is left for the third section.
  s1.FirstPar = 9;
  s2.FirstPar = 0;
  s3.FirstPar = 4;
  sections.Add(reinterpret_cast<TListItem>(&s1));
  sections.Add(reinterpret_cast<TListItem>(&s2));
  sections.Add(reinterpret_cast<TListItem>(&s3));
  sections.Sort(CompareSectionsByFirstPar);
  EXPECT_EQ(sections.Get<TSection>(0), &s2);
  EXPECT_EQ(sections.Get<TSection>(2), &s1);

  // The first field is 0 in all three records, so the order can come only from the second. The -5
  // shows that the comparison is signed: read as unsigned it would sort last.
  struct Rec {
    int32_t a, b;
  } r1{0, 30}, r2{0, -5}, r3{0, 7};
  TList recs;
  for (Rec* r : {&r1, &r2, &r3}) recs.Add(reinterpret_cast<TListItem>(r));
  recs.Sort(CompareBySecondWord);
  EXPECT_EQ(recs.Get<Rec>(0), &r2);
  EXPECT_EQ(recs.Get<Rec>(2), &r1);

  // A header shape with z-order 9 goes before a body shape with z-order 1.
  TShape body, header, body0;
  body.Props.ZOrder = 1;
  header.Layer = 3;
  header.Props.ZOrder = 9;
  body0.Props.ZOrder = 0;
  TList shapes;
  for (TShape* sh : {&body, &header, &body0}) shapes.Add(reinterpret_cast<TListItem>(sh));
  shapes.Sort(CompareShapesByZOrder);
  // The header has the highest z-order and still leads, so the layer is compared first; z-order
  // then puts body0 before body.
  EXPECT_EQ(shapes.Get<TShape>(0), &header);
  EXPECT_EQ(shapes.Get<TShape>(1), &body0);
  EXPECT_EQ(shapes.Get<TShape>(2), &body);

  // Note marks by the start of their bodies.
  TField* body1 = TField::CreateKind(fkNoteBody);
  TField* body2 = TField::CreateKind(fkNoteBody);
  doc->Fields->Add(body1);
  doc->Fields->Add(body2);
  // The first body starts in paragraph 2 and the second in paragraph 1, so the marks, added as m1
  // and m2, have to change places.
  InsertInlineCode(doc->Par(2)->Text, 0, icFieldStart, static_cast<int32_t>(body1->Handle));
  InsertInlineCode(doc->Par(1)->Text, 0, icFieldStart, static_cast<int32_t>(body2->Handle));
  TField* m1 = TField::CreateKind(fkNoteMark);
  TField* m2 = TField::CreateKind(fkNoteMark);
  doc->Fields->Add(m1);
  doc->Fields->Add(m2);
  m1->LinkedField = body1;
  m2->LinkedField = body2;
  TList marks;
  marks.Add(reinterpret_cast<TListItem>(m1));
  marks.Add(reinterpret_cast<TListItem>(m2));
  // A comparator receives only the two items, so it gets the document holding the note bodies from
  // this global. It must be set before the sort and is cleared right after, so that it does not
  // outlive the document.
  SortDocument = doc.get();
  marks.Sort(CompareNoteMarksByBody);
  SortDocument = nullptr;
  EXPECT_EQ(marks.Get<TField>(0), m2);
}
