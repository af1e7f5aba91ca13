// The enabling rules: the cached facts about the command target's selection, the two standard
// refusals and one enabler per command group.
#include <algorithm>
#include <vector>

#include "commands/Command.h"
#include "commands/FindCommands.h"
#include "commands/StandIns.h"
#include "docwindow/ClipLibPanel.h"
#include "docwindow/Clipboard.h"
#include "document/LanguageLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "files/Templates.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "panels/BookmarkPanels.h"
#include "panels/DocMap.h"
#include "panels/SavedSearches.h"
#include "panels/SectionPanel.h"
#include "panels/SelPanel.h"
#include "foundation/DocBarOptions.h"
#include "foundation/Containers.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Application.h"

namespace {

// Marks a fact not yet computed; computed facts are stored as 0 or 1.
constexpr uint8_t kFactUnknown = 255;
constexpr int32_t kBrowsePages = 4;  // the browse object Page (4230 + 4)
// Read only while a refresh runs. Values written outside one are never used, since the next
// refresh wipes the array first.
uint8_t facts[10] = {kFactUnknown, kFactUnknown, kFactUnknown, kFactUnknown, kFactUnknown,
                     kFactUnknown, kFactUnknown, kFactUnknown, kFactUnknown, kFactUnknown};
bool refreshRunning = false;
// Grows by one with each refresh, so the rules that cache a costly answer can tell one pass from
// the next.
int32_t refreshPasses = 0;
int32_t factComputations = 0;
uint8_t clipboardTableKind = 255;

TDoc* Target() { return ActiveDocument(); }
bool BrushOn() { return MouseToolMode() == 2; }
// The list of selected objects may be null, which counts as none.
bool HasObjects(const TDoc& d) { return d.SelectedObjects && d.SelectedObjects->Count > 0; }
bool PrintLayout(const TDoc& d) { return d.ViewKind == 0; }
bool IsCollector(const TDoc& d) { return d.Flag(dsClipboardCollector); }
int32_t OpenCount() { return static_cast<int32_t>(OpenDocumentList().size()); }

// Computes one fact afresh. Callers go through GetSelectionState, which checks the target and the
// fact's number and caches the answer during a refresh.
bool ComputeFact(TDoc& d, int fact) {
  const TCompoundFragment& sel = *d.Selection;
  switch (fact) {
    case 0:
      // One range that cuts through a field is enough; the ranges of a multiple selection are
      // looked at in turn.
      for (int32_t i = 0; i < sel.Count(); ++i)
        if (d.RangeCutsFieldParagraphs(*sel.Ranges(i), false, nullptr)) return true;
      return false;
    case 1:
      for (int32_t i = 0; i < sel.Count(); ++i) {
        const TTextRange& r = *sel.Ranges(i);
        // The range's last paragraph is included even when the selection ends at its very start.
        // The second bound guards against an end past the last paragraph.
        for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < d.ParCount(); ++p)
          if (d.Par(p)->Flags & pfHasBreak) return true;
      }
      return false;
    case 2: return d.SelectionInNotes();
    case 3: {
      TFoundWord w;
      // This fact looks at the caret alone, whatever is selected.
      d.GetWordAt(d.Caret, w);
      return w.Length > 0;
    }
    case 4: return d.SelectionIsOnlyRowMarks();
    case 5: return d.SelectionCoversNoteEnd();
    case 6: return d.SelectionIsContiguous();
    case 7: return d.SelectionSpansNotes();
    case 8: return d.SelectionOnRowEnd();
    case 9: return d.SelectionWithinOneTable();
    default: return false;
  }
}

// The rule names of the tables: D a target, T a target and no selected objects, TH also not in a
// header or footer, TN also not in the notes.
bool T() { return Target() && !RefuseForSelectedObjects(); }
bool TH() { return T() && !RefuseInHeaderFooter(); }
bool TN() { return TH() && (!GetSelectionState(2) || Refuse(23)); }
// Copy-like rules: a text selection that is not only row-end marks, or selected objects.
bool CopyRule(TDoc& d) {
  // A text selection decides alone: if it holds only row-end marks the answer is reason 8, even
  // when objects are selected too. Objects count only when no text is selected.
  if (d.HasSelection()) return !GetSelectionState(4) || Refuse(8);
  return HasObjects(d) || Refuse(7);
}
// A single range passes without fact 6 being computed. Several ranges must join into one.
bool MultipleJoins(TDoc& d) { return d.Selection->Count() <= 1 || GetSelectionState(6) || Refuse(11); }
bool SpansParagraphs(TDoc& d) {
  TTextRange extent;
  // The extent spans the whole selection, so two ranges in different paragraphs count as spanning
  // paragraphs.
  d.Selection->GetExtent(extent);
  return extent.Start.Pos.Par != extent.End.Pos.Par || Refuse(12);
}
// True as soon as one paragraph of one range lies in a table; the selection need not be a table
// selection.
bool SelectionHoldsTable(TDoc& d) {
  const TCompoundFragment& sel = *d.Selection;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TTextRange& r = *sel.Ranges(i);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < d.ParCount(); ++p)
      if (d.IsTablePar(p)) return true;
  }
  return false;
}
bool FirstParInNotes(TDoc& d) {
  // Judges by the first paragraph of the selection only.
  TTextRange extent;
  d.Selection->GetExtent(extent);
  return d.IsNoteStoryPar(extent.Start.Pos.Par);
}
bool HasBookmarks(TDoc& d) {
  // The list may be null; that reads as no bookmarks.
  TStringList* list = d.GetBookmarkList();
  return list && list->Count() > 0;
}

// The paragraphs of the selection, or the caret's paragraph.
std::vector<int32_t> SelectedParagraphs(TDoc& d) {
  std::vector<int32_t> pars;
  if (!d.HasSelection()) {
    // Keeps the index valid when the caret points outside the paragraphs. The document must hold
    // at least one paragraph for the bounds to make sense.
    pars.push_back(std::clamp(d.Caret.Pos.Par, 0, d.ParCount() - 1));
    return pars;
  }
  for (int32_t i = 0; i < d.Selection->Count(); ++i) {
    const TTextRange& r = *d.Selection->Ranges(i);
    // Paragraphs come in the order of the ranges, and a paragraph that two ranges touch appears
    // twice. A caller that searches the result must sort it first.
    for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < d.ParCount(); ++p) pars.push_back(p);
  }
  return pars;
}

// 0 when the paragraph is no heading with sub-paragraphs (the paragraphs after it down to the
// next heading of its level or above), else 1 expanded, 2 collapsed.
int HeadingFoldState(const TDoc& d, int32_t p) {
  // The last paragraph has nothing after it that could be folded.
  if (p < 0 || p + 1 >= d.ParCount()) return 0;
  const TParFormat& f = d.Par(p)->Format;
  const int32_t level = f.Get(TParFormat::OutlineLevel);
  // Outline levels 0-8 are headings. A heading at the end of its story must not take the first
  // paragraph of the next story for its own text.
  if (level < 0 || level >= 9 || d.GetStoryOfPar(p) != d.GetStoryOfPar(p + 1)) return 0;
  const int32_t next = d.Par(p + 1)->Format.Get(TParFormat::OutlineLevel);
  // A heading of level 1 followed by one of level 1 or 0 has nothing beneath it. Followed by level
  // 2, or by a paragraph that is no heading, it can be folded.
  if (next >= 0 && next <= level) return 0;
  return f.Get(TParFormat::Collapsed) > 0 ? 2 : 1;
}

// The indexes of the selected table rows (the caret's row without a selection), ascending and
// never empty; the table's rows must have been numbered (GetTableRows).
std::vector<int32_t> SelectedRowIndexes(const TDoc& d, int32_t par) {
  std::vector<int32_t> rows;
  // The row index is written by GetTableRows, so a caller must have run that for this table
  // before.
  if (d.HasSelection())
    for (const TTableRow* row : d.GetSelectedRows()) rows.push_back(row->RowIndex);
  if (rows.empty())
    if (const TTableRow* row = d.GetTableRow(par)) rows.push_back(row->RowIndex);
  // Row 0 stands in when neither the selection nor the caret gives a row, so callers may use
  // front() and back() without a test.
  if (rows.empty()) rows.push_back(0);
  std::sort(rows.begin(), rows.end());
  // Drops repeated rows; it works only on the sorted list.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool HasLockedRanges(const TDoc& d) {
  // The field list may be null, so the test sits in the loop condition.
  for (int32_t i = 0; d.FieldList && i < d.FieldList->Count; ++i)
    if (d.FieldList->Get<TField>(i)->Kind == fkLockedRange) return true;
  return false;
}
bool SelectionMatchesLockedRange(const TDoc& d) {
  for (int32_t i = 0; d.FieldList && i < d.FieldList->Count; ++i) {
    const TField* f = d.FieldList->Get<TField>(i);
    TTextRange locked;
    // Fields of other kinds are passed over, and so are those whose range cannot be had.
    if (f->Kind != fkLockedRange || !d.CopyFieldRange(f, locked)) continue;
    for (int32_t k = 0; k < d.Selection->Count(); ++k)
      if (SameTextRange(*d.Selection->Ranges(k), locked)) return true;
  }
  return false;
}

// Some selected hyperlink shows a text other than its address, which converting would put there.
bool SelectedLinkHidesItsAddress(TDoc& d) {
  const TList& links = *d.SelectionObjects[solHyperlinks];
  for (int32_t i = 0; i < links.Count; ++i) {
    const TField* link = links.Get<TField>(i);
    const WideString address = GetHyperlinkAddress(link->Code);
    TTextRange r;
    // A link with no address, without a range or with no text on show is skipped, as there is
    // nothing to compare.
    if (address.empty() || !d.CopyFieldRange(link, r) || IsTextRangeEmpty(r)) continue;
    WideString text;
    d.GetRangeText(r, tcPlain, text);
    // The comparison is exact, so a difference in letter case alone counts as another text.
    if (text != address) return true;
  }
  return false;
}

// Whether the list numbers of the selection can still shrink or grow: the model's own resizing
// run without changing anything. The same selection is asked four times a refresh: once per
// refresh is enough.
bool ListNumberSizeCanChange(TDoc& d, bool grow) {
  // The answers are kept with the document and pass they were found for; a change of either makes
  // them stale.
  static const TDoc* seenDoc = nullptr;
  static int32_t seenPass = -1;
  static uint8_t canShrink = 0, canGrow = 0;
  // Outside a refresh the pass is -1, and the answers are then computed anew each time, since
  // nothing tells whether the selection has changed.
  if (SelectionFactsRefreshPass() < 0 || seenDoc != &d || seenPass != SelectionFactsRefreshPass()) {
    // Both directions are tried together, so the four size commands 9370-9373 cost two trial runs
    // per refresh.
    d.ChangeListNumberSize(0, 0, &canShrink, false);
    d.ChangeListNumberSize(1, 0, &canGrow, false);
    seenDoc = &d;
    seenPass = SelectionFactsRefreshPass();
  }
  return grow ? canGrow != 0 : canShrink != 0;
}

// The list of the lists panel's highlighted entry, and how the selection relates to it: every
// selected paragraph in it already, every one of its paragraphs selected.
TAutoList* HighlightedList() { return FormatNeighbours().HighlightedList; }
bool SelectionAlreadyInList(TDoc& d, const TAutoList* list) {
  // Without a selection the caret's paragraph decides. One paragraph of another list, or of none,
  // makes the answer false.
  for (int32_t p : SelectedParagraphs(d))
    if (ListOfFormat(d.Par(p)->Format) != list) return false;
  return true;
}
bool WholeListSelected(TDoc& d, const TAutoList* list) {
  // A caret without a selection never counts as the whole list.
  if (!d.HasSelection()) return false;
  std::vector<int32_t> selected = SelectedParagraphs(d);
  // The binary search below needs order, which the ranges of a multiple selection need not come
  // in.
  std::sort(selected.begin(), selected.end());
  for (int32_t p = 0; p < d.ParCount(); ++p)
    if (ListOfFormat(d.Par(p)->Format) == list && !std::binary_search(selected.begin(), selected.end(), p)) return false;
  return true;
}

// Back goes to the link history's current place and the ones before it, Forward to those after
// it; a place whose link was deleted is passed over.
bool LinkHistoryLeadsOn(const TDoc& d, bool forward) {
  const int32_t count = static_cast<int32_t>(d.LinkHistory.size());
  // With five places and index 2, Back looks at places 0-2 and Forward at 3-4. The min keeps an
  // index past the end from reading outside the history.
  const int32_t from = forward ? d.LinkHistoryIndex + 1 : 0, to = forward ? count : std::min(d.LinkHistoryIndex + 1, count);
  for (int32_t i = std::max(0, from); i < to; ++i)
    if (d.IsFieldInDocument(d.LinkHistory[static_cast<size_t>(i)])) return true;
  return false;
}

// The Vezedu Zodu as the clipboard manager holds it once loaded; before that, only its file.
const TClippyBank* LoadedCollector() {
  // A null answer means only that the collector is not loaded; its file may still exist, which
  // CollectorExists checks.
  const TClipboardManager& cm = TClipboardManager::Instance();
  return cm.HasClippyBank() ? cm.ClippyBank.get() : nullptr;
}
bool CollectorExists() { return LoadedCollector() || FileExists(GetClippyBankFileName()); }

// The paste rule of 3360, 3380-3384 and 3400.
bool PasteRule(TDoc& d, TCommandId id) {
  // Asked before the clipboard is touched, so a selection of row-end marks never opens it.
  if (GetSelectionState(4)) return Refuse(8);
  uint32_t& flags = CommandStateFlags();
  // The clipboard is opened only while this flag is set. Later queries use the pasteable flag and
  // table kind found then.
  if (flags & kCmdClipboardUnexamined) {
    TClipboardManager& cm = TClipboardManager::Instance();
    // Every open is paired with a close, also when reading the clipboard throws.
    struct TCloser {
      TClipboardManager& m;
      ~TCloser() { m.Close(); }
    } closer{cm};
    cm.Open(0);
    // Cleared first, so that an earlier yes cannot outlive clipboard contents that no longer
    // paste.
    flags &= ~kCmdClipboardPasteable;
    if (cm.CanPaste()) flags |= kCmdClipboardPasteable;
    clipboardTableKind = 255;
    // When the clipboard did not open, the unexamined flag stays set. The requested update then
    // makes a later query try again.
    if (cm.IsOpen) {
      flags &= ~kCmdClipboardUnexamined;
      const TClipTransferInfo info = cm.GetTransferInfo();
      // The table kind counts only with bit 2 of the flags; otherwise 255, no table, stands.
      if (info.Flags & 2) clipboardTableKind = info.TableKind;
    } else {
      RequestUIUpdate();
    }
  }
  const TClipboardManager& cm = TClipboardManager::Instance();
  // A data object or a history item being pasted is enough to paste, even when the clipboard
  // itself offers nothing.
  if (!(flags & kCmdClipboardPasteable) && !cm.DataObject && !cm.PastingHistoryItem) return Refuse(9);
  if (id >= 3381 && id <= 3384) {
    // These table pastes need table data, a bare caret and a caret within one table. They are
    // refused without a reason.
    if (clipboardTableKind == 255 || d.HasSelection() || !GetSelectionState(9)) return false;
    // For table kinds other than 1 and 3, 3382 is offered only in the last row: if the paragraph
    // after the caret's row belongs to the same table, it is refused.
    if (id == 3382 && clipboardTableKind != 1 && clipboardTableKind != 3) {
      // The table under the caret must have no row after the caret's row.
      TTextRange row;
      d.GetRowRange(d.Caret.Pos.Par, row);
      const int32_t next = row.End.Pos.Par + 1;
      if (next < d.ParCount() && d.IsTablePar(next) && d.InSameTable(d.Caret.Pos.Par, next)) return false;
    }
  }
  return true;
}

// Outside full screen nothing is held back. In full screen each caller passes the bit of its own
// bar, and a cleared bit gives reason 25.
bool FullScreenAllows(int bit) { return !FullScreenMode() || (ViewOptions.FS_GUI & bit) || Refuse(25); }

// The table of contents at the caret or in the selection, else the first one of the main text.
// Updating only its page numbers needs the page references it was built with.
bool TocHoldsPageReferences(TDoc& d) {
  TField* toc = nullptr;
  // A table of contents in the selection's context list goes before the search of the main text.
  if (const TList* tocs = d.SelectionObjects[solTocFields]; tocs && tocs->Count > 0) toc = tocs->Get<TField>(0);
  if (!toc) {
    TTextRange main;
    d.SetRangeToMainPart(main);
    for (TField* f : d.GetFieldsAt(main))
      if (f->Kind == fkField && f->Type == ftTableOfContents) {
        toc = f;
        break;
      }
  }
  TTextRange range;
  if (!toc || !d.CopyFieldRange(toc, range)) return false;
  for (TField* f : d.GetFieldsAt(range))
    if (f->Kind == fkField && f->Type == ftPageRef && IsPosInRange(f->Range.Start.Pos, range)) return true;
  return false;
}

// Whether some style puts its paragraphs into the list at the level.
bool StyleGivesListLevel(const TDoc& d, const TAutoList* list, int32_t level) {
  // Both list and level must agree. For a style that names the list but no level, asking about
  // level 0 gives true and level 1 false.
  for (int32_t i = 0; i < d.Styles->StyleCount(); ++i) {
    const TParFormat& f = d.Styles->StyleAt(i)->ParFormat;
    // A style that names no level puts its paragraphs at the first one.
    const int32_t own = IsParAttrUndefined(f, TParFormat::ListLevel) ? 0 : f.Get(TParFormat::ListLevel);
    if (ListOfFormat(f) == list && own == level) return true;
  }
  return false;
}

}  // namespace

// ----- Selection facts and standard refusals -----------------------------------------------------

bool GetSelectionState(int fact) {
  TDoc* d = Target();
  // A missing target or a number outside 0-9 answers false, so a rule that refuses when a fact
  // holds lets such a case through.
  if (!d || fact < 0 || fact > 9) return false;
  if (refreshRunning && facts[fact] != kFactUnknown) return facts[fact] != 0;
  ++factComputations;
  const bool value = ComputeFact(*d, fact);
  facts[fact] = value ? 1 : 0;
  return value;
}

// Must run before the rules of a refresh are asked. Until EndSelectionFactsRefresh the facts are
// not checked against the selection again, so it must not change in between.
void BeginSelectionFactsRefresh() {
  std::fill(std::begin(facts), std::end(facts), kFactUnknown);
  refreshRunning = true;
  ++refreshPasses;
}
// The first refresh is pass 1. Caches start with pass -1, so they never match before a refresh has
// filled them.
int32_t SelectionFactsRefreshPass() { return refreshRunning ? refreshPasses : -1; }
void EndSelectionFactsRefresh() { refreshRunning = false; }
int32_t SelectionFactComputations() { return factComputations; }

// True means refused, the opposite of Refuse, so callers write "!RefuseForSelectedObjects()" or
// return false on it.
bool RefuseForSelectedObjects() {
  TDoc* d = Target();
  if (d && HasObjects(*d)) {
    SetDisableReason(104);
    return true;
  }
  return false;
}

// True means refused, as with RefuseForSelectedObjects; reason 22 is then already written.
bool RefuseInHeaderFooter() {
  TDoc* d = Target();
  if (d && d->ActiveHeaderFooter) {
    SetDisableReason(22);
    return true;
  }
  return false;
}

uint8_t& ClipboardTableKind() { return clipboardTableKind; }

// Asks the group's rule alone: the customising, read-only and preview tests of the full verdict
// are not applied. The reason goes to the current nesting level.
bool IsRangeCommandEnabled(TCommandId id) {
  SetDisableReason(0);
  switch (CommandGroupOf(id)) {
    case cgFile: return IsFileCommandEnabled(id);
    case cgEdit: return IsEditCommandEnabled(id);
    case cgView: return IsViewCommandEnabled(id);
    case cgParagraph: return IsParagraphCommandEnabled(id);
    case cgFont: return IsFontCommandEnabled(id);
    case cgObject: return IsObjectCommandEnabled(id);
    case cgWindow: return IsWindowCommandEnabled(id);
    case cgHelp: return IsHelpCommandEnabled(id);
    case cgComboBox: return IsComboCommandEnabled(id);
    default: return true;
  }
}

TList* DeletableDocuments(bool all) {
  // The list passes to the caller even when it is empty and must go back through ReleaseList.
  TList* list = AcquireList();
  std::vector<TDoc*> docs;
  if (all) {
    docs = OpenDocumentList();
  } else if (TDoc* d = Target()) {
    docs.push_back(d);
  }
  for (TDoc* d : docs) {
    // A document qualifies only when it has a file of its own that may be changed: it was saved
    // before, has a name, is not read-only and is not the collector.
    if (d->Flag(dsNeverSaved) || d->FileName.empty() || d->IsReadOnly() || IsCollector(*d)) continue;
    if (!d->SourceFileName.empty() && d->SourceFileName != d->FileName) continue;  // a copy of another file
    // Asked last, as the file may have vanished from the disk since it was opened.
    if (!FileExists(d->FileName)) continue;
    list->Add(d);
  }
  return list;
}

// ----- File commands ------------------------------------------------------------------------------

bool IsFileCommandEnabled(TCommandId id) {
  TDoc* d = Target();
  switch (id) {
    case 100: case 105: case 120: case 122: case 123: case 125: case 233: case 340: case 343: case 345:
    case 346: case 351: case 352: case 620: case 660: case 1200: case 1245: case 1250: case 1270:
    case 1302: case 1310: case 1311: case 1312:
      return true;
    case 121: return d && (!IsCollector(*d) || Refuse(17));
    case 170:
    case 1429: {
      TList* list = DeletableDocuments(id == 1429);
      // The count is read before the list is released; afterwards the list is no longer this
      // rule's to read.
      const bool any = list->Count > 0;
      ReleaseList(list);
      return any || Refuse(109);
    }
    // Reason 1 when the target has nothing to save; 220 below asks the same of all open documents.
    case 180: return d && (d->NeedsSaving() || Refuse(1));
    case 220:
      for (TDoc* o : OpenDocumentList())
        if (o->NeedsSaving()) return true;
      return Refuse(2);
    // Refused while a modal window is open.
    case 360: return Application().ModalStack.empty();
    case 702: case 704: case 705: case 800: case 850: case 860: case 863: case 870: case 880: case 890:
      return T();
    case 706: return d && (!BrushOn() || Refuse(21));
    case 810:
    case 1600:
      return false;
    case 811: return d && SpellCheckerExists(d->TypingFormat.Language);
    // T() comes first because the target may be null and the rest reads through it. While a check
    // is still running, one misspelling found so far is enough.
    case 816:
      // Some word of the document is marked misspelled.
      return T() && (d->SpellState == ssMisspelled || (d->SpellState == ssChecking && d->SpellHasMisspelled) ||
                     Refuse(75));
    case 828: return (GeneralOptions.SCFlags & 0x80) != 0;
    case 845: return T() && (!d->PreviewMode || Refuse(24));
    case 864: {
      if (!T()) return false;
      if (!d->HasSelection()) return Refuse(7);
      TCharFormat cf;
      TTextRange extent;
      d->Selection->GetExtent(extent);
      d->GetRangesCharFormat(d->Selection, extent, cf);
      // 0x80000000 is the value of an attribute that differs within the selection, so a selection
      // in more than one language is refused with 76.
      return cf.Language != static_cast<int32_t>(0x80000000u) || Refuse(76);
    }
    case 1260:
      if (!d) return false;
      // An open project is enough by itself: neither the collector nor a document that was never
      // saved is then refused.
      if (DocumentProjectOpen()) return true;
      if (IsCollector(*d)) return Refuse(17);
      return !d->Flag(dsNeverSaved) || Refuse(73);
    case 1313: case 1314: case 1315: case 1316: return DocumentProjectOpen();
    case 1400: return d && d->EditingTime != 0;
    case 1401:
      // Statistics of documents already closed are enough, so this can be enabled with no document
      // open. Otherwise one open document with editing time is needed.
      if (ClosedDocumentStatisticsExist()) return true;
      for (TDoc* open : OpenDocumentList())
        if (open->EditingTime != 0) return true;
      return false;
    case 1420: return OpenCount() > 1;
    case 1421: case 1422: case 1423: case 1424: case 1425: case 1426: case 1427: case 1428: case 1430:
      return SelectedDocuments().size() > 1;
    default:
      // These ranges work without a document; the remaining file commands need a target.
      if ((id >= 640 && id <= 647) || (id >= 1000 && id <= 1099) || (id >= 1500 && id <= 1506)) return true;
      return d != nullptr;
  }
}

// ----- Edit commands ------------------------------------------------------------------------------

bool IsEditCommandEnabled(TCommandId id) {
  TCommandNeighbours& n = CommandNeighbours();
  // These ids are answered before the target is asked for, so they work with no document open.
  switch (id) {
    case 3370: case 3485: case 3486: case 3682: case 4227: case 4548: case 5105: case 5215:
      return true;
    case 3460: {
      const TClippyBank* collector = LoadedCollector();
      // Looks at the loaded collector only. One that exists merely as a file gives reason 18 here.
      return (collector && collector->HasContent()) || Refuse(18);
    }
    case 5205: case 5210: case 5212: case 5213:
      return ClipLibPanelHasSelection() || Refuse(72);
    default:
      if (id >= 4230 && id <= 4242) return true;
      break;
  }
  TDoc* dp = Target();
  if (!dp) return false;
  // From here on a target exists, so the rules below use the reference without a test.
  TDoc& d = *dp;
  const bool sel = d.HasSelection();
  switch (id) {
    case 3002: case 3022: case 3080: case 3081: case 3082: case 3083: case 3810: return TN();
    case 3805: return TN() && (PrintLayout(d) || Refuse(3));
    case 3200: case 3640: case 3641: case 3740: return true;
    case 3340: case 3420: case 3680: case 5250: return CopyRule(d);
    case 3360: case 3380: case 3381: case 3382: case 3383: case 3384: case 3400: return PasteRule(d, id);
    case 3440:
    case 3445:
      // Tested before the copy rule, so in the collector reason 17 shows even when nothing is
      // selected.
      if (IsCollector(d)) return Refuse(17);
      return CopyRule(d);
    case 3480:
      if (IsCollector(d)) return Refuse(17);
      if (!CollectorExists()) return Refuse(18);
      // Only a loaded collector can be seen to be empty. When it exists merely as a file, that is
      // taken as enough.
      if (const TClippyBank* collector = LoadedCollector(); collector && !collector->HasContent()) return Refuse(18);
      if (GetSelectionState(4)) return Refuse(8);
      return T();
    case 3500:
      if (!T()) return false;
      if (!sel) return Refuse(7);
      // A note's last mark in the selection blocks this command with reason 14, before row-end
      // marks are looked at.
      if (GetSelectionState(5)) return Refuse(14);
      return !GetSelectionState(4) || Refuse(8);
    // The brush is tested before the objects, so reason 21 wins over 104.
    case 3510: return (!BrushOn() || Refuse(21)) && T();
    case 3511:
      if (BrushOn()) return Refuse(21);
      if (!FontFormatCopied() && !ParFormatCopied()) return Refuse(74);
      return T();
    case 3595: {
      if (!TH()) return false;
      if (SelectionHoldsTable(d)) return Refuse(13);
      if (FirstParInNotes(d)) return Refuse(23);
      // An existing drop cap is enough; the test of the first character below is for a paragraph
      // that has none.
      if (d.SelectionObjects[solDropCaps]->Count > 0) return true;
      TTextRange extent;
      d.Selection->GetExtent(extent);
      TPar& par = *d.Par(extent.Start.Pos.Par);
      TPlainText text(par);
      // The paragraph must be longer than one character and begin with a character above the space
      // (32). One that starts with a blank or a tab is refused with 107.
      return (par.Length > 1 && text.Text[0] >= 33) || Refuse(107);
    }
    case 3669:
      // The find window's and the find panel's lists are the stored histories.
      return !ConfigLinks().FindHistory.empty() || !ConfigLinks().ReplaceHistory.empty();
    case 3670: return !(ConfigLinks().FindTextFlags & kFindWildcards);
    case 3678: {
      // A search to save: a text to find or formats to look for.
      const auto& h = ConfigLinks().FindHistory;
      return (!h.empty() && !h.front().empty()) || !FindFormat().IsEmpty();
    }
    case 3679: return !SavedSearches().empty();
    case 3700: {
      TList* list = AcquireList();
      d.CollectSelectedObjects(list, nullptr, 1);
      // The count is taken before the list goes back to the pool.
      const bool any = list->Count > 0;
      ReleaseList(list);
      return any;
    }
    case 3840: case 3880: return d.UndoOperation() || Refuse(5);
    case 3860: case 3900: return d.RedoOperation() || Refuse(6);
    case 3920:
      if (!sel) return Refuse(7);
      // Both helpers write their own reason (11 or 12), so a plain false is enough here.
      if (!MultipleJoins(d) || !SpansParagraphs(d)) return false;
      // Table paragraphs are allowed only when the whole selection stays within one table; a mix
      // of table and other text is refused.
      if (SelectionHoldsTable(d) && !GetSelectionState(9)) return Refuse(13);
      if (GetSelectionState(7)) return Refuse(32);
      return T();
    case 3925: return MultipleJoins(d) && T();
    case 3930:
    case 3931:
      if (!sel) return Refuse(7);
      // Sorting would tear a folded heading from the text hidden under it.
      for (int32_t p : SelectedParagraphs(d))
        if (ParAttr(*d.Par(p), TParFormat::Collapsed, 0) > 0) return Refuse(103);
      if (!MultipleJoins(d) || !SpansParagraphs(d)) return false;
      // Stricter than 3920: a table paragraph refuses the command even when the selection lies
      // within one table.
      if (SelectionHoldsTable(d)) return Refuse(13);
      if (FirstParInNotes(d)) return Refuse(23);
      if (GetSelectionState(0)) return Refuse(15);
      if (GetSelectionState(1)) return Refuse(16);
      return T();
    case 3980: case 4000: case 4020: case 4025: case 4030: case 4035:
      if (!T()) return false;
      // With bit 0x80 of the edit options set, a word at the caret stands in for a selection.
      return sel || ((EditOptions.Flags & 0x80) && GetSelectionState(3)) || Refuse(7);
    // Pages can be browsed only where there are pages.
    case 4225: case 4226: return PrintLayout(d) || GeneralOptions.NavObjType != kBrowsePages;
    case 4510: case 4511: return TH() && (HasBookmarks(d) || Refuse(60));
    case 4530: case 4532: case 4533: case 4534: case 4535: case 4536: case 4538:
      if (!HasBookmarks(d)) return Refuse(60);
      // Refuse answers false, so "!Refuse(7)" is true: it writes the reason and lets the condition
      // hold. 4536 thus needs a target without selected objects and a text selection.
      if (id == 4536 && (!T() || (!sel && !Refuse(7)))) return false;
      // 4530, 4532 and 4536 need exactly one selected bookmark: two give 91, none gives 99. 4533
      // takes one or more, and the others only need the document to have a bookmark.
      if ((id == 4530 || id == 4532 || id == 4536) && SelectedBookmarkCount() > 1) return Refuse(91);
      if ((id == 4530 || id == 4532 || id == 4533 || id == 4536) && SelectedBookmarkCount() < 1) return Refuse(99);
      return true;
    case 4531: case 4537: case 4600: case 5295: case 5300: case 5301: case 5303:
      if (GetSelectionState(8)) return Refuse(8);
      if (!TH()) return false;
      // Each pair has one more restriction: 4531 and 4537 may not span notes, and 4600 and 5295
      // may not lie in the notes.
      if ((id == 4531 || id == 4537) && GetSelectionState(7)) return Refuse(32);
      if ((id == 4600 || id == 5295) && GetSelectionState(2)) return Refuse(23);
      return true;
    case 4540: return !GetSelectionState(7) || Refuse(32);
    // The second argument picks the direction: 4546 asks for places back, 4547 for places forward.
    case 4546: case 4547: return LinkHistoryLeadsOn(d, id == 4547) || Refuse(28);
    case 5050: case 5051: case 5052: case 5074: return TH();
    case 5200: return T() && (n.ClipCurrent || ClipLibPanelHasSelection() || Refuse(72));
    // Without a selection the command is still offered when the document holds a locked range.
    case 5350: return TH() && (sel || HasLockedRanges(d) || Refuse(7));
    default:
      // An id not answered above goes on to the second switch, which reads the context lists.
      break;
  }
  // Rows that read the context lists of the selection (hyperlinks, notes, tables of contents
  // and indexes at the caret or in the selection).
  auto count = [&d](int list) { return d.SelectionObjects[list]->Count; };
  auto hasFieldType = [&d](uint8_t type) {
    TFieldTypeSet types;
    types.Add(type);
    return d.HasFieldOfTypesInScope(types, nullptr);
  };
  switch (id) {
    // Exactly one link: none and several both give reason 30.
    case 4541: return count(solHyperlinks) == 1 || Refuse(30);
    case 4545: case 4550: case 4555: case 4560: case 4565: return count(solHyperlinks) > 0;
    case 4561: return SelectedLinkHidesItsAddress(d) || Refuse(31);
    case 4601: case 4620: case 4630: case 4640: case 4645: case 4650: case 4655:
      if (!hasFieldType(ftTableOfContents)) return Refuse(94);
      if (id == 4630 && !TocHoldsPageReferences(d)) return Refuse(54);
      // The table must be there for all these ids; 4601 and 4620 are refused in the notes besides.
      return !((id == 4601 || id == 4620) && GetSelectionState(2)) || Refuse(23);
    case 5058: case 5063: case 5080: case 5085:
      // Endnotes must be absent as well, so a selection holding both kinds is refused here with 77
      // and by the endnote commands with 78.
      return (count(solFootnotes) > 0 && count(solEndnotes) == 0) || Refuse(77);
    case 5057: case 5064: case 5081: case 5086:
      return (count(solEndnotes) > 0 && count(solFootnotes) == 0) || Refuse(78);
    case 5059: case 5062: return count(solAllNotes) > 0 || Refuse(79);
    // The reason tells the two failures apart: no footnote gives 77, several give 32.
    case 5075: return count(solFootnotes) == 1 || Refuse(count(solFootnotes) == 0 ? 77 : 32);
    case 5076: return count(solEndnotes) == 1 || Refuse(count(solEndnotes) == 0 ? 78 : 32);
    case 5305: case 5310: case 5315: case 5316: case 5320:
      if (d.GetIndexEntryFields()->Count == 0) return Refuse(92);
      // Only 5305 and 5320 mind more than one selected entry; the others act on several.
      return !((id == 5305 || id == 5320) && SelectedIndexEntryCount() > 1) || Refuse(93);
    case 5330: case 5331: case 5332: case 5333: case 5334: case 5335:
      if (!hasFieldType(ftIndex)) return Refuse(95);
      return !((id == 5330 || id == 5331) && GetSelectionState(2)) || Refuse(23);
    case 5351: {
      if (!HasLockedRanges(d)) return Refuse(96);
      if (!T()) return false;
      if (!sel) return Refuse(7);
      // A selection that equals a locked range is refused with 98; one that only overlaps it is
      // not.
      return !SelectionMatchesLockedRange(d) || Refuse(98);
    }
    case 5352: case 5353: case 5354: case 5355:
      if (id == 5355 && RefuseInHeaderFooter()) return false;
      if (!HasLockedRanges(d)) return Refuse(96);
      // Locked ranges in the document are not enough: at least one must be highlighted, or the
      // reason is 97.
      return HighlightedLockedFragments().size() > 0 || Refuse(97);
    case 5810: case 5811: {
      // The items of this list are paragraph indexes, not pointers to objects.
      const TList& headings = *d.SelectionObjects[solHeadings];
      // 5810 needs one expanded heading among them (state 1), 5811 one collapsed heading (state
      // 2).
      for (int32_t i = 0; i < headings.Count; ++i)
        if (HeadingFoldState(d, static_cast<int32_t>(headings[i])) == (id == 5810 ? 1 : 2)) return true;
      return false;
    }
    case 5812: case 5813: {
      // The whole document is looked at once per refresh, for both commands.
      static const TDoc* seenDoc = nullptr;
      static int32_t seenPass = -1;
      static bool expanded = false, collapsed = false;
      // The stored answers hold for one document and one refresh. Outside a refresh the pass is -1
      // and the walk is repeated.
      if (SelectionFactsRefreshPass() < 0 || seenDoc != &d || seenPass != SelectionFactsRefreshPass()) {
        expanded = collapsed = false;
        // Stays within the first story and stops once an expanded and a collapsed heading have
        // both turned up, as nothing more can change either answer.
        for (int32_t p = 0; p < d.StoryCounts[0] && p < d.ParCount() && !(expanded && collapsed); ++p) {
          const int state = HeadingFoldState(d, p);
          expanded |= state == 1;
          collapsed |= state == 2;
        }
        seenDoc = &d;
        seenPass = SelectionFactsRefreshPass();
      }
      return id == 5812 ? expanded : collapsed;
    }
    // Edit ids without a rule of their own need a target and no selected objects.
    default: return T();
  }
}

// ----- View commands ------------------------------------------------------------------------------

bool IsViewCommandEnabled(TCommandId id) {
  TDoc* dp = Target();
  TCommandNeighbours& n = CommandNeighbours();
  // Worked out for each id before the switch, so in the preview the slot already holds 24. A rule
  // that refuses with a reason of its own overwrites it.
  const bool noPreview = dp && (!dp->PreviewMode || Refuse(24));
  switch (id) {
    case 6000: return dp && noPreview;
    case 6020: return dp && noPreview && (PrintLayout(*dp) || Refuse(3));
    case 6060:
    case 6065:
      if (!dp) return false;
      // View kind 2 is refused before the full-screen bit is asked, so 26 wins over 25.
      if (dp->ViewKind == 2) return Refuse(26);
      if (!FullScreenAllows(4)) return false;
      return id == 6060 || PrintLayout(*dp) || Refuse(3);
    case 6070: case 6071: case 6072: return !FullScreenMode() || (ViewOptions.FS_GUI & 2);
    case 6075: case 6076: case 6077:
      // A nested query: it runs one level deeper, so a reason it writes does not land in this
      // command's slot.
      return ViewOptions.Toolbars[0] != 0 && IsCommandEnabled(6071) && ViewOptions.Toolbars[1] == 0;
    case 6078: case 6079: return ViewOptions.Toolbars[0] != 0 && IsCommandEnabled(6071);
    case 6080:
      if (!dp || !FullScreenAllows(8)) return false;
      if (dp->FitMode == 1 || dp->FitMode == 2 || dp->ViewKind == 2) return false;
      // At an ordinary percentage the bar is of use only when the pages are wider than the window.
      return dp->FitMode != 0 || (dp->Form && dp->ExtentX > dp->Form->ClientWidth());
    case 6081: return dp && FullScreenAllows(8);
    case 6100:
      if (!dp) return false;
      // With this flag set, the document bar needs at least two open documents.
      if ((ViewOptions.Flags & 0x100) && OpenCount() < 2) return false;
      // At position 0 the full-screen bit is not asked.
      return ViewOptions.DocBar[1] == 0 || FullScreenAllows(32);
    case 6140: return (!FullScreenMode() || (ViewOptions.FS_GUI & 64)) && !NotificationPending();
    case 6170: case 6172: case 6173: return dp && (PrintLayout(*dp) || Refuse(3));
    case 6171: return dp && (dp->ViewKind != 2 || Refuse(26));
    case 6400: case 6501: case 6502: case 7000: case 8121: case 8140: case 8141: case 8142: case 8143:
    case 6505: case 6506: case 6507:
      return true;
    case 6500: return dp && noPreview && FullScreenAllows(16);
    case 6511: return ViewOptions.ControlBoard[1] == 2;
    case 6550: case 6551: return dp && DocumentMapRowCount() > 0 && ViewOptions.DocMapLvls > 0;
    case 6570: case 6571: case 6575: case 6580: case 6581: case 6582: case 6583: {
      if (!DocumentMapShown()) return false;
      // The map shows the levels 1 to DocMapLvls + 1.
      if (DocumentMapRowCount() == 0) {
        // An empty map is explained by the levels it shows: none gives 55, one gives 56, more give
        // 57.
        const int32_t levels = ViewOptions.DocMapLvls;
        return Refuse(levels <= 0 ? 55 : levels == 1 ? 56 : 57);
      }
      int32_t top = 0, deepest = 0;
      DocumentMapSelectedLevels(top, deepest);
      // The topmost selected level is already 1, so it cannot go higher.
      if (id == 6582 && top == 1) return Refuse(58);
      // With DocMapLvls at 3 the map shows levels 1-4, so a selected entry of level 4 cannot go
      // lower.
      if (id == 6583 && deepest >= ViewOptions.DocMapLvls + 1) return Refuse(59);
      return true;
    }
    case 8050:
      if (!dp) return false;
      if (!dp->HasSelection() && !HasObjects(*dp)) return Refuse(7);
      // Refused with 10 when all that is selected is already in view.
      return !dp->AllSelectedItemsVisible() || Refuse(10);
    case 8100: case 8101: case 8102: case 8120: return dp && noPreview;
    case 8110: return dp && noPreview && (PrintLayout(*dp) || Refuse(3));
    case 8122: return dp && (dp->IsSpotlightOn() || Refuse(100));
    case 8139: return n.AutoColorModeAvailable;
    default:
      if (id >= 6420 && id <= 6479) return true;
      // The ids 6126-6130 are left out and drop to the last line, which asks only for a target.
      if (id >= 6120 && id <= 6135 && (id <= 6125 || id >= 6131)) {
        if (!dp) return false;
        if ((ViewOptions.Flags & 0x100) && OpenCount() < 2) return false;
        if (!ViewOptions.DocBar[0]) return false;
        if (ViewOptions.DocBar[1] != 0 && !FullScreenAllows(32)) return false;
        const uint8_t pos = ViewOptions.DocBar[1];
        // 6133 belongs to positions 3 and 4, 6134 and 6135 to 1 and 2; the other ids fit each
        // position.
        if (id == 6133) return pos == 3 || pos == 4;
        // Centring is for one row of buttons, which the bar lays out only at the top or bottom.
        if (id == 6134) return DocBarRows() == 1 && (pos == 1 || pos == 2);
        if (id == 6135) return pos == 1 || pos == 2;
        return true;
      }
      if (id >= 7300 && id <= 8000) {
        if (!dp) return false;
        // These ids work only while a header or footer is being edited; 7340 must be able to
        // toggle as well.
        if (!dp->ActiveHeaderFooter) return Refuse(89);
        return id != 7340 || dp->CanToggleSameAsPrevious() || Refuse(29);
      }
      if (id >= 8126 && id <= 8133) return dp && (dp->SplitOn || Refuse(102));
      return dp != nullptr;
  }
}

// ----- Paragraph commands -------------------------------------------------------------------------

bool IsParagraphCommandEnabled(TCommandId id) {
  TDoc* dp = Target();
  if (!dp) return false;
  TCommandNeighbours& n = CommandNeighbours();
  // These ids do not mind selected objects: they ask about the highlighted list or style, or have
  // no rule beyond those here.
  const bool always = id == 9330 || id == 9334 || id == 9335 || id == 9601 || id == 9610 || id == 9620 || id == 9625;
  if (!always && RefuseForSelectedObjects()) return false;
  // 9600 and 9625 are let through even when the selection is on row ends.
  if (id != 9600 && id != 9625 && GetSelectionState(8)) return Refuse(8);
  switch (id) {
    case 9020: case 9100: case 9120: case 9140: case 9160: case 9170: case 9235: case 9240: case 9243:
    case 9246: case 9250: case 9251: case 9255: case 9256: case 9260: case 9280: case 9300: case 9315:
    case 9320: case 9321: case 9322:
      return !BrushOn() || Refuse(21);
    case 9310: {
      if (BrushOn()) return Refuse(21);
      TParFormat pf;
      TTextRange extent;
      dp->Selection->GetExtent(extent);
      dp->GetRangesParFormat(dp->Selection, extent, pf);
      // An undefined style means that the selected paragraphs differ in style, which gives reason
      // 108.
      return !IsParAttrUndefined(pf, TParFormat::Style) || Refuse(108);
    }
    case 9040:
      if (BrushOn()) return Refuse(21);
      return ParFormatCopied() || Refuse(20);
    case 9330: case 9331: case 9333: case 9334: case 9335: {
      TAutoList* list = HighlightedList();
      if (!n.ListsPanelExists || !list) return Refuse(67);
      // 9333 is refused when the whole list is selected already, and 9331 below when the selected
      // paragraphs are all in the list.
      if (id == 9333 && WholeListSelected(*dp, list)) return Refuse(68);
      return id != 9331 || !SelectionAlreadyInList(*dp, list) || Refuse(69);
    }
    case 9332: return n.ListsPanelExists;
    case 9601: case 9609: case 9610: case 9615: case 9620: {
      const int32_t style = FormatNeighbours().HighlightedStyle;
      // The highlighted number may name no style; the command is then refused without a reason.
      if (!dp->Styles->StyleAt(style)) return false;
      if (id == 9610 && style == 0) return Refuse(66);  // "Normal", which every style list keeps
      if (id == 9620) {
        // Goes through all paragraphs of the document, since one use of the style is enough to
        // enable the command.
        for (int32_t p = 0; p < dp->ParCount(); ++p)
          if (dp->Par(p)->Format.Get(TParFormat::Style) == style) return true;
        return Refuse(65);
      }
      return true;
    }
    case 9370: case 9371: case 9372: case 9373: {
      // Bullet and number sizes stop at the model's smallest and largest size.
      static constexpr uint8_t kReason[] = {34, 36, 35, 37};
      return ListNumberSizeCanChange(*dp, id % 2 != 0) || Refuse(kReason[id - 9370]);
    }
    case 9340: case 9341: case 9342: case 9343: {
      // Some selected list paragraph can move a level up (levels count from 0) or down.
      const bool up = id == 9340 || id == 9342;
      bool anyList = false;
      // The reason when no list paragraph has room to move; it becomes 40 below when one has room
      // but no style gives the next level.
      uint8_t reason = up ? 38 : 39;
      for (int32_t p : SelectedParagraphs(*dp)) {
        const TParFormat& f = dp->Par(p)->Format;
        if (f.Get(TParFormat::List) <= 0) continue;
        anyList = true;
        const int32_t level = f.Get(TParFormat::ListLevel);
        // A level of 0 cannot go up and one of 8 cannot go down; such a paragraph is passed over,
        // as another may still move.
        if (!(up ? level > 0 : level < 8)) continue;
        // A list that styles control takes its levels from them: a level no style gives is out
        // of reach.
        const TAutoList* list = ListOfFormat(f);
        // For a list that styles use, moving down from level 2 needs a style that gives level 3.
        // Other lists move freely.
        if (!dp->StyleUsesList(list) || StyleGivesListLevel(*dp, list, up ? level - 1 : level + 1)) return true;
        reason = 40;
      }
      // With no list paragraph selected the answer is a plain false, with no reason.
      return anyList ? Refuse(reason) : false;
    }
    case 9530: case 9531: case 9532: {
      TParFormat pf;
      TTextRange extent;
      dp->Selection->GetExtent(extent);
      // Without a selection the extent shrinks to the caret and no ranges are passed, so the
      // format is read at the caret.
      if (!dp->HasSelection()) extent.Start = extent.End = dp->Caret;
      dp->GetRangesParFormat(dp->HasSelection() ? dp->Selection : nullptr, extent, pf);
      const TAutoList* list = dp->CurrentList();
      // The level is looked up in the list just below, so a missing list or a level that differs
      // must be turned away first.
      if (!list || IsParAttrUndefined(pf, TParFormat::ListLevel)) return Refuse(87);
      const TListLevel& level = list->Level(pf.Get(TParFormat::ListLevel));
      if (!IsBulletNumberStyle(static_cast<uint8_t>(level.NumberStyle))) return Refuse(87);
      return id != 9532 || level.Picture || Refuse(41);
    }
    case 9350: case 9351: case 9380: case 9381: case 9560: case 9561: case 9562: case 9563: case 9564:
    case 9565: {
      TParFormat pf;
      TTextRange extent;
      dp->Selection->GetExtent(extent);
      if (!dp->HasSelection()) extent.Start = extent.End = dp->Caret;
      dp->GetRangesParFormat(dp->HasSelection() ? dp->Selection : nullptr, extent, pf);
      const int32_t list = pf.Get(TParFormat::List);
      // The first value stands for paragraphs of different lists and 0 or less for no list; both
      // give 88.
      if (list == static_cast<int32_t>(0x80000000u) || list <= 0) return Refuse(88);
      // These two are refused for a list that styles use.
      if ((id == 9350 || id == 9351) && dp->StyleUsesList(ListOfFormat(pf))) return Refuse(42);
      if ((id == 9564 || id == 9565) && IsParAttrUndefined(pf, TParFormat::ListLevel)) return Refuse(33);
      if (id == 9350 || id == 9351) {
        // A new list starts only after items of this list; a list resumes only another one
        // that came before.
        for (int32_t p = std::min(extent.Start.Pos.Par, dp->ParCount()) - 1; p >= 0; --p) {
          const int32_t other = dp->Par(p)->Format.Get(TParFormat::List);
          if (other <= 0) continue;
          // With list 5 selected and list 7 found before it, 9351 is enabled at once while 9350
          // goes on looking for an earlier item of list 5.
          if ((id == 9350) == (other == list)) return true;
        }
        return Refuse(id == 9350 ? 43 : 44);
      }
      return true;
    }
    default: return true;
  }
}

// ----- Font commands ------------------------------------------------------------------------------

bool IsFontCommandEnabled(TCommandId id) {
  // Answered before the target is asked for, so it works without a document.
  if (id == 12600) return true;
  if (!T()) return false;
  if (GetSelectionState(8)) return Refuse(8);
  switch (id) {
    case 12020: case 12220: case 12240: case 12260: case 12280: case 12300: case 12320: case 12340:
    case 12360: case 12380: case 12400:
      return !BrushOn() || Refuse(21);
    case 12040:
      if (BrushOn()) return Refuse(21);
      return FontFormatCopied() || Refuse(19);
    case 12310: {
      TDoc& d = *Target();
      if (!PrintLayout(d)) return Refuse(3);
      // Only a count of exactly 1 is refused; 0 passes as well as 2 or more.
      return d.CompletedPageCount != 1 || Refuse(4);
    }
    default: return true;
  }
}

// ----- Object commands ----------------------------------------------------------------------------

bool IsObjectCommandEnabled(TCommandId id) {
  TCommandNeighbours& n = CommandNeighbours();
  switch (id) {
    // These ids are answered before a target is asked for, so they work without a document.
    case 15800: return !BrushOn() || Refuse(21);
    case 15810: case 15820: case 15835:
      if (BrushOn()) return Refuse(21);
      if (n.FormatPaletteEntries == 0) return Refuse(70);
      // Only 15835 minds selected objects.
      return id != 15835 || !RefuseForSelectedObjects();
    case 15825:
      if (BrushOn()) return Refuse(21);
      return !n.DefaultPaletteLoaded || Refuse(71);
    case 15830: return n.FormatPaletteEntries > 0 || Refuse(70);
    case 16119: return true;
    default: break;
  }
  TDoc* dp = Target();
  if (!dp) return false;
  TDoc& d = *dp;
  // The picture commands: 15000 and 15045-15105, except 15048, 15094 and 15058-15080, which go on
  // to the switch below.
  if ((id >= 15000 && id <= 15105 && (id == 15000 || id >= 15045)) && id != 15048 && id != 15094 &&
      !(id >= 15058 && id <= 15080)) {
    TList* list = AcquireList();
    d.CollectSelectedObjects(list, nullptr, 1);
    const int32_t pictures = list->Count;
    ReleaseList(list);
    // Without a picture all of them are refused with 83, before the rules of single ids.
    if (pictures == 0) return Refuse(83);
    if (id >= 15050 && id <= 15057) {
      // Reducing to 2, 4 ... 256 colours needs a picture of more colours than that.
      const int32_t colors = 2 << (id - 15050);
      TList* shapes = AcquireList();
      d.CollectSelectedObjects(shapes, nullptr, 1);
      bool more = false;
      for (int32_t i = 0; i < shapes->Count && !more; ++i) {
        TShape* shape = shapes->Get<TShape>(i);
        // One picture with strictly more colours is enough: a 16-colour picture does not enable
        // 15053 but does enable 15052.
        more = shape->Picture && shape->Picture->GetColorCount() > colors;
      }
      ReleaseList(shapes);
      return more || Refuse(85);
    }
    if (id == 15088 && pictures > 1) return Refuse(105);
    const bool layering = (id >= 15090 && id <= 15093) || id == 15095 || id == 15096;
    if (layering || id == 15089) {
      // Layering and anchoring need a picture that floats; resetting needs points of its own.
      TList* shapes = AcquireList();
      d.CollectSelectedObjects(shapes, nullptr, 1);
      bool found = false;
      for (int32_t i = 0; i < shapes->Count && !found; ++i) {
        const TShapeProps& props = shapes->Get<TShape>(i)->Props;
        // One suitable picture among those selected is enough to enable the command.
        found = layering ? props.WrapType != 0 : props.HasCustomWrapPolygon();
      }
      ReleaseList(shapes);
      return found || Refuse(layering ? 84 : 106);
    }
    return true;
  }
  switch (id) {
    case 15500: return !dp->ActiveHeaderFooter || Refuse(22);
    case 15600: case 15670: return TH();
    case 15660: case 15661: case 15675: return HighlightedSectionIndex(d) >= 0 || Refuse(62);
    case 15662: case 15663: case 15664: {
      // A document without a section list counts as one section.
      const int32_t sections = d.Sections ? d.Sections->Count : 1;
      if (sections < 2) return Refuse(61);
      const int32_t highlighted = HighlightedSectionIndex(d);
      if (highlighted < 0) return Refuse(62);
      // The first section has none before it, and below the last has none after it. 15664 needs
      // only two sections and a highlighted one.
      if (id == 15662 && highlighted == 0) return Refuse(63);
      return id != 15663 || highlighted + 1 < sections || Refuse(64);
    }
    case 15900:
      if (!T()) return false;
      // A selection is judged by all its paragraphs; without one, the caret's paragraph decides.
      if (d.HasSelection()) return !SelectionHoldsTable(d) || Refuse(13);
      return !d.IsTablePar(d.Caret.Pos.Par) || Refuse(13);
    case 15910: case 15911: case 15920: case 15921: case 15930: case 15940: case 15950: case 15951:
    case 15952: case 15953: case 15954: case 16000: case 16160: case 16170: case 16112:
      return T() && (GetSelectionState(9) || Refuse(82));
    case 16100: return !d.PreviewMode || Refuse(24);
    case 16110: {
      if (!T()) return false;
      if (!d.RangesCoverTableCells(*d.Selection)) return Refuse(45);
      // The cells must make one block: every row of it the same columns.
      int32_t left = 0, right = 0, firstRow = 0, lastRow = 0;
      uint8_t reason = 0;
      // The model may name its own reason for cells that make no block; 45 is used when it leaves
      // 0.
      return d.GetMergeBlock(left, right, firstRow, lastRow, reason) || Refuse(reason ? reason : 45);
    }
    case 16111: case 16150: case 16180: case 16120: case 16121: case 16122: case 16123: case 16124:
    case 16125: case 16126: case 16127: case 16128:
      if (!T()) return false;
      // Selection kinds 1 and 2 are enough for 16150, so they pass before the one-table test.
      if (id == 16150 && (d.GetTableSelectionKind() == 1 || d.GetTableSelectionKind() == 2)) return true;
      if (!GetSelectionState(9)) return Refuse(82);
      // A bare caret in the table is enough; a selection must cover table cells.
      return !d.HasSelection() || d.RangesCoverTableCells(*d.Selection) || Refuse(8);
    case 16113: case 16155: case 16190: {
      if (!T()) return false;
      if (!GetSelectionState(9)) return Refuse(82);
      std::vector<TTableRow*> table;
      TTextRange range;
      const int32_t par = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos.Par : d.Caret.Pos.Par;
      // Also numbers the rows, which SelectedRowIndexes needs, so it must run first.
      d.GetTableRows(par, range, &table);
      if (id == 16113) {
        // Needs a second row to work with; one row gives 49.
        if (table.size() < 2) return Refuse(49);
        for (const TTableRow* row : table)
          for (int32_t c = 0; c < row->Format.CellCount; ++c)
            if (row->Format.Cells[c].MergeFirst || row->Format.Cells[c].MergeContinue) return Refuse(111);
        return true;
      }
      const std::vector<int32_t> rows = SelectedRowIndexes(d, par);
      if (id == 16155) {
        // Rows 2, 3 and 5 span four places but are three rows, so the gap is found and refused
        // with 47.
        if (rows.back() - rows.front() + 1 != static_cast<int32_t>(rows.size())) return Refuse(47);
        if (rows.size() < 2) return Refuse(48);
        return table.size() > 1 || Refuse(49);
      }
      // The rows must start at 0 and have no gap: 0, 1, 2 pass as 2 + 1 = 3, while 0 and 2 fail as
      // 2 + 1 is not 2.
      return (rows.front() == 0 && rows.back() + 1 == static_cast<int32_t>(rows.size())) || Refuse(90);
    }
    case 16156: {
      if (!T()) return false;
      if (!GetSelectionState(9)) return Refuse(82);
      std::vector<TTableRow*> table;
      TTextRange range;
      const std::vector<int32_t> pars = SelectedParagraphs(d);
      d.GetTableRows(pars.front(), range, &table);
      // With no rows found there is no first row to compare with below.
      if (table.empty()) return Refuse(82);
      // Cells merged down the rows keep their columns only when every row has the same edges.
      bool mergedDown = false;
      for (const TTableRow* row : table)
        for (int32_t c = 0; c < row->Format.CellCount; ++c)
          mergedDown = mergedDown || row->Format.Cells[c].MergeFirst || row->Format.Cells[c].MergeContinue;
      if (mergedDown) {
        // The first row is the measure: another number of cells gives 51, and a right edge that is
        // not nearly equal gives 52.
        const TRowFormat& first = table.front()->Format;
        for (const TTableRow* row : table) {
          if (row->Format.CellCount != first.CellCount) return Refuse(51);
          for (int32_t c = 0; c < first.CellCount; ++c)
            if (!TwipsNearlyEqual(row->Format.Cells[c].RightEdge, first.Cells[c].RightEdge)) return Refuse(52);
        }
      }
      // A table with at most one cell in each row has no second column, which gives 53.
      if (std::all_of(table.begin(), table.end(), [](const TTableRow* r) { return r->Format.CellCount <= 1; }))
        return Refuse(53);
      // The selection must reach into a second column.
      int32_t column = -1;
      // Paragraphs in cells 0, 0 and 1 give true at the third. Paragraphs outside the table are
      // passed over.
      for (int32_t p : pars) {
        if (!d.IsTablePar(p)) continue;
        const int32_t c = d.GetCellIndex(p);
        if (column >= 0 && c != column) return true;
        column = c;
      }
      return Refuse(50);
    }
    case 17000: case 17001: case 17002: return T() && (!GetSelectionState(8) || Refuse(8));
    default:
      if ((id >= 15640 && id <= 15643) || (id >= 15650 && id <= 15653)) {
        if (!T()) return false;
        // These ids need a break within the selection (fact 1), or the reason is 86.
        return GetSelectionState(1) || Refuse(86);
      }
      return true;
  }
}

// ----- Window, help and combo-box commands --------------------------------------------------------

bool IsWindowCommandEnabled(TCommandId id) {
  TDoc* dp = Target();
  const std::vector<TDoc*>& docs = OpenDocumentList();
  switch (id) {
    case 90060:
      // One document that has no window, or whose window is not in state 1, is enough.
      for (TDoc* d : docs)
        if (!d->Form || d->Form->WindowState != 1) return true;
      return Refuse(80);
    case 90080:
      for (TDoc* d : docs)
        if (d->Form && (d->Form->StateFlags & dfMinimizedByMinimizeAll)) return true;
      return Refuse(81);
    case 90400:
      if (docs.size() >= 2) return true;
      // Reason 27 is given only when one document is open; with none the answer is a plain false.
      return docs.empty() ? false : Refuse(27);
    default:
      // The id tells how many documents must be open: 90105 needs one and 90113 needs nine.
      if (id >= 90105 && id <= 90113) return static_cast<int32_t>(docs.size()) >= id - 90104 || Refuse(101);
      // The ids stand for window states 0-2, and the state the window already has is refused.
      if (id >= 90160 && id <= 90162) return dp && dp->Form && dp->Form->WindowState != id - 90160;
      return dp != nullptr;
  }
}

bool IsHelpCommandEnabled(TCommandId) { return true; }

bool IsComboCommandEnabled(TCommandId id) {
  // Ids below 203000, and those from 218000 up, pass without a document.
  if (id < 203000 || id >= 218000) return true;
  if (!Target()) return false;
  // This block needs a target but does not mind selected objects.
  if (id >= 206000 && id <= 208999) return true;
  if (RefuseForSelectedObjects()) return false;
  // Only 209000-214999 mind row ends; 215000-217999 pass once no objects are selected.
  if (id >= 209000 && id <= 214999) {
    if (GetSelectionState(8)) return Refuse(8);
    if (id == 209150 && BrushOn()) return Refuse(21);
  }
  return true;
}
