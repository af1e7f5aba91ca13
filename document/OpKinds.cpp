// TDoc.DoOperation: the single entry through which everything changes a document. Opens an
// operation, runs the editing method of the kind with its caption and arguments, closes,
// finishes and commits it, and runs the kind's follow-ups chained to it.
#include <algorithm>
#include <vector>

#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"

namespace {

template <class T>
T* Ref(TOpArg a) {
  return reinterpret_cast<T*>(a);
}

// One call of DoOperation: its arguments, and what the editing method leaves for the steps that
// follow it.
struct TOpCall {
  TOpArg A1, A2, A3, A4, A5;
  bool Result = true;              // the method's answer, where it gives one
  TCharFormat RememberedFormat{};  // the typing format before a symbol was inserted
  TField* Inserted = nullptr;      // the field an insertion made
  std::vector<WideString> Bookmarks;  // bookmarks that may go with a removed table of contents
  // The index entries an index was generated from, with their pages, and whether the view was
  // switched to the page view for it.
  std::vector<std::pair<TField*, int32_t>> IndexEntries;
  bool TemporaryView = false;
};
using TOpStep = void (*)(TDoc& doc, TOpCall& call);

// What a kind changes about the run.
enum : uint8_t {
  kfTextInput = 1,  // the method runs as text input (TDoc::TextInput)
  kfKeepView = 2,   // finishing keeps the view where it is in caret-scrolling mode 3
};

// The caption of a kind from the message table; kCaptionFromArgs where OperationKindCaption
// chooses it from the arguments.
constexpr uint8_t Cap(int messageId) { return static_cast<uint8_t>(messageId - SOpCaptionOperation); }
constexpr uint8_t kCaptionFromArgs = 255;

// ----- Editing methods that need more than a call ---------------------------------------------

void RunInsertTextBlock(TDoc& d, TOpCall& c) {
  d.UpdateInsertionFormat(d.Caret, 0);
  d.InsertTextBlockOp(Ref<TMemory>(c.A1), static_cast<uint32_t>(c.A2), static_cast<int32_t>(c.A3));
}

void RunInsertString(TDoc& d, TOpCall& c) {
  d.UpdateInsertionFormat(d.Caret, 0);
  d.InsertStringOp(Ref<const WideString>(c.A1), static_cast<uint32_t>(c.A2));
}

// The paste code finds the document it pastes into through PastingDocument.
void RunPaste(TDoc& d, TOpCall& c) {
  PastingDocument = &d;
  TFlagScope pasting(d, dsPasting);
  try {
    d.Paste(c.A1);
  } catch (...) {
    PastingDocument = nullptr;
    throw;
  }
  PastingDocument = nullptr;
}

void RunPasteClippyBank(TDoc& d, TOpCall&) {
  TFlagScope f(d, dsNoOvertype);
  d.PasteClippyBank();
}

// Without a start position the replacement happens at the start of the document.
void RunReplaceText(TDoc& d, TOpCall& c) {
  TFlagScope f(d, dsCellWiseDelete);
  TTextPos zero{};
  const TTextPos* s = Ref<const TTextPos>(c.A2);
  const TTextPos* e = Ref<const TTextPos>(c.A3);
  if (!s) s = e = &zero;
  d.ReplaceText(Ref<TCompoundFragment>(c.A1), s, e, static_cast<uint32_t>(c.A4));
}

void RunReplaceRangeText(TDoc& d, TOpCall& c) {
  const WideString* text = Ref<const WideString>(c.A4);
  d.ReplaceRangeText(*Ref<const TTextPos>(c.A1), *Ref<const TTextPos>(c.A2), static_cast<uint32_t>(c.A3),
                     text ? WideStringView(*text) : WideStringView());
}

void RunMoveOrCopyRange(TDoc& d, TOpCall& c) {
  d.MoveOrCopyRange(Ref<TCompoundFragment>(c.A1), Ref<const TTextPos>(c.A2), static_cast<uint32_t>(c.A3),
                    Ref<const TTextPos>(c.A4), Ref<const TTextPos>(c.A5));
}

// Moved paragraphs may carry note marks: the note texts follow their new order.
void RunMoveParagraphs(TDoc& d, TOpCall& c) {
  d.MoveParagraphs(c.A1);
  d.OrderNoteTexts();
}

// A case or layout change paints as it goes.
void RunChangeCaseOrLayout(TDoc& d, TOpCall& c) {
  d.PaintDeferred = 0;
  d.ChangeCaseOrLayout(c.A1, c.A2, static_cast<uint8_t>(c.A3), c.A4, c.A5);
}

void RunAutoCorrectAtChar(TDoc& d, TOpCall& c) {
  const char16_t* ch = Ref<const char16_t>(c.A1);
  d.AutoCorrectAtChar(ch ? *ch : u'\0', c.A2);
}

void RunChangeListNumberSize(TDoc& d, TOpCall& c) {
  uint8_t r = 0;
  d.ChangeListNumberSize(static_cast<uint8_t>(c.A1), c.A2, &r, true);
}

void RunInsertSymbol(TDoc& d, TOpCall& c) {
  c.RememberedFormat = d.TypingFormat;
  d.InsertSymbol(c.A1, c.A2);
}

// A bookmark of the name gives way to the new one, which takes its place.
void RunInsertBookmark(TDoc& d, TOpCall& c) {
  const auto* name = Ref<const WideString>(c.A1);
  TField* existing = name ? d.FindBookmark(*name) : nullptr;
  if (existing) d.RemoveField(existing);
  d.InsertBookmarks(c.A1, existing);
}

// A bookmark renamed to the name of another replaces it.
void RunEditField(TDoc& d, TOpCall& c) {
  auto* field = Ref<TField>(c.A1);
  const auto* name = Ref<const WideString>(c.A2);
  if (field && name && field->Kind == fkBookmark)
    if (TField* other = d.FindBookmark(*name); other && other != field) d.RemoveField(other);
  d.EditField(c.A1, c.A2);
}

// New links over the selection replace the ones there.
void RunInsertHyperlink(TDoc& d, TOpCall& c) {
  d.RefreshSelectionObjectLists(255);
  TList& links = *d.SelectionObjects[solHyperlinks];
  for (int32_t i = links.Count - 1; i >= 0; --i) d.RemoveField(links.Get<TField>(i));
  d.InsertHyperlink(c.A1, c.A2);
}

// The bookmarks the table's entries lead to, and those starting with it, may go too (asked after).
void RunRemoveTocField(TDoc& d, TOpCall& c) {
  c.Bookmarks = d.BookmarksOfFirstSelectedToc();
  d.RemoveTocField();
}

// The index entries in the order of their records, each with the page that holds it, after all
// pages are laid out.
std::vector<std::pair<TField*, int32_t>> IndexEntryPages(TDoc& d) {
  d.FormatAllPages();
  TList* list = d.GetIndexEntryFields();
  std::vector<std::pair<TField*, int32_t>> out;
  for (int32_t i = 0; i < list->Count; ++i) out.emplace_back(list->Get<TField>(i), 0);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [f, page] : out) {
    TLinePos at{};
    at.Pos = f->Range.Start.Pos;
    d.MakeVisible(at, 0);
    page = at.Page;
  }
  return out;
}

// Runs of kind 80 in the command under way: inserting an index moves the pages of the entries
// it lists, so it is generated again while they move, but at most this many times in all, so
// that a layout that swings between two states cannot hold the program; the last result stays.
constexpr int kMaxIndexRuns = 3;
int indexRuns = 0;
// The entries and pages the latest run generated from.
std::vector<std::pair<TField*, int32_t>> lastIndexEntries;

// An index is generated in the page view from the entries with their pages.
void RunInsertIndex(TDoc& d, TOpCall& c) {
  if (d.ViewKind != 0) {
    d.BeginTemporaryView(0, false);
    c.TemporaryView = true;
  }
  c.IndexEntries = IndexEntryPages(d);
  lastIndexEntries = c.IndexEntries;
  TList entries;
  for (const auto& e : c.IndexEntries) entries.Add(e.first);
  d.InsertIndex(c.A1, &entries);
}

// The first run checks the pages after each run and runs again, chained, while they moved.
void RegenerateIndexIfPagesMoved(TDoc& d, TOpCall& c) {
  if (indexRuns > 1) return;
  std::vector<std::pair<TField*, int32_t>> used = c.IndexEntries;
  while (IndexEntryPages(d) != used && indexRuns < kMaxIndexRuns) {
    TLinePos caret = d.Caret;
    if (caret.Pos.Par > 0) caret.Pos = TTextPos{caret.Pos.Par - 1, std::max(0, d.ParLength(caret.Pos.Par - 1) - 1)};
    d.Caret = caret;
    d.Selection->Reset();
    d.CaptionOverride = Cap(SOpCaptionIndex);
    d.DoOperation1(okInsertIndex, c.A1);
    d.MarkOperationChained();
    used = lastIndexEntries;
  }
  if (c.TemporaryView) d.EndTemporaryView(true);
  d.Repaint();
}

// ----- Follow-ups: operations chained to the committed one ------------------------------------

void InvalidateSpellingAfter(TDoc& d, TOpCall&) { d.InvalidateSpelling(); }

// A new field shows its result at once; the caret ends after it.
void UpdateInsertedField(TDoc& d, TOpCall& c) {
  if (!c.Inserted) return;
  TTextRange range;
  if (!d.CopyFieldRange(c.Inserted, range)) return;
  TFieldTypeSet types;
  types.Add(static_cast<uint8_t>(c.A1));
  d.CaptionOverride = Cap(SOpCaptionInsertField);
  d.DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
  d.MarkOperationChained();
  if (d.CopyFieldRange(c.Inserted, range)) {
    if (TOperation* last = d.UndoOperation()) last->CaretAfter = range.End;
    d.Caret = range.End;
    d.MoveCaretTo(d.Caret, 0);
  }
}

// The symbol takes the format typed before it; the automatic format options stay out.
void FormatSymbolAsTyped(TDoc& d, TOpCall& c) {
  uint32_t saved = EditOptions.Flags;
  EditOptions.Flags &= ~0x80u;
  d.CaptionOverride = Cap(SOpCaptionInsertSymbol);
  try {
    d.DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(d.Selection), 0, reinterpret_cast<TOpArg>(&c.RememberedFormat),
                   0);
  } catch (...) {
    EditOptions.Flags = saved;
    throw;
  }
  EditOptions.Flags = saved;
  d.MarkOperationChained();
}

// The page references of a table of contents just inserted get their pages: the table is the TOC
// field just before the caret.
void UpdateTocPageReferences(TDoc& d, TOpCall&) {
  TTextPos at = d.Caret.Pos;
  if (at.Offset > 0)
    --at.Offset;
  else if (at.Par > 0)
    at = TTextPos{at.Par - 1, std::max(0, d.ParLength(at.Par - 1) - 1)};
  TTextRange table;
  {
    TFlagScope justAfter(d, dsFieldEndInclusive);
    if (!d.FindFieldOfTypeAt(at, ftTableOfContents, &table)) return;
  }
  TField* last = nullptr;
  for (TField* f : d.GetFieldsAt(table))
    if (f->Kind == fkField && f->Type == ftPageRef && IsPosInRange(f->Range.Start.Pos, table)) last = f;
  if (!last) return;
  bool hyperlink = false, position = false;
  WideString name;
  ParsePageRefField(last->Code, &hyperlink, &position, name);
  TTextRange mark;
  if (TField* bookmark = d.FindBookmark(name); bookmark && d.CopyFieldRange(bookmark, mark)) {
    TLinePos end{};
    end.Pos = TTextPos{mark.End.Pos.Par, std::max(0, d.ParLength(mark.End.Pos.Par) - 1)};
    d.MakeVisible(end, 0);
  }
  TFieldTypeSet types;
  types.Add(ftPageRef);
  d.CaptionOverride = Cap(SOpCaptionTableOfContents);
  d.DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&table), reinterpret_cast<TOpArg>(&types));
  d.MarkOperationChained();
}

// The page-number fields of the section that holds the selection or the caret.
void UpdatePageNumberFields(TDoc& d, TOpCall&) {
  int32_t par = IsFragmentEmpty(d.Selection) ? d.Caret.Pos.Par : d.Selection->Ranges(0)->Start.Pos.Par;
  TTextRange range;
  d.SectionRangeOfPar(par, range);
  TFieldTypeSet types;
  for (uint8_t t : {33, 37, 122, 123, 124}) types.Add(t);
  d.CaptionOverride = Cap(SOpCaptionPageNumbers);
  d.DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
  d.MarkOperationChained();
}

// ----- After the operation is closed, whether it recorded anything or not ---------------------

// A format given to the caret alone shows in the caret and the bars.
void RefreshCaretAfterFormat(TDoc& d, TOpCall&) {
  if (d.Flag(dsExplicitCaretFormat) && d.Form) {
    d.Form->UpdateCaret();
    RequestUIUpdate();
  }
}

void ReportShrinkFailure(TDoc& d, TOpCall& c) {
  if (c.Result) return;
  d.Paint(0, nullptr);
  ShowInfo(Msg(SCannotShrinkPageCount));
}

void SelectDuplicatesAfterSort(TDoc& d, TOpCall& c) {
  if (c.Result) d.SelectDuplicateParagraphs(static_cast<int32_t>(c.A1), static_cast<int32_t>(c.A2));
}

// The bookmarks of a removed table of contents go when the user agrees.
void OfferTocBookmarks(TDoc& d, TOpCall& c) {
  if (c.Bookmarks.empty() || ShowMessageDlgById(Msg(SRemovingTableOfContents), mkConfirmation, 12) != mrYes) return;
  for (const WideString& name : c.Bookmarks) {
    d.CaptionOverride = Cap(SOpCaptionRemoveFields);
    d.DoOperation1(okRemoveBookmark, reinterpret_cast<TOpArg>(&name));
    d.MarkOperationChained();
  }
}

// Split cells share their row's height evenly.
void DistributeRowsAfterSplit(TDoc& d, TOpCall&) {
  d.CaptionOverride = Cap(SOpCaptionFormatTable);
  d.DoOperation0(okDistributeRowsEvenly);
  d.MarkOperationChained();
}

// ----- The kinds ------------------------------------------------------------------------------

struct TOpKindRow {
  TOperationKind Kind;
  uint8_t Caption;
  uint8_t Flags;
  TOpStep Run;
  TOpStep FollowUp = nullptr;  // chained to the operation after it is committed
  TOpStep After = nullptr;     // after the operation is closed
};

// One row per kind, in kind order.
constexpr TOpKindRow kOpKinds[] = {
    {okChangePageSettings, Cap(SOpCaptionChangePageSettings), kfKeepView,
     [](TDoc& d, TOpCall& c) { d.ChangePageSettings(Ref<const TPageParams>(c.A1), Ref<const TTextRange>(c.A2)); }, nullptr, RefreshCaretAfterFormat},
    {okFormatParagraphs, Cap(SOpCaptionFormatParagraph), 0,
     [](TDoc& d, TOpCall& c) {
       d.FormatParagraphs(Ref<const TCompoundFragment>(c.A1), Ref<const TTextRange>(c.A2), Ref<const TParFormat>(c.A3));
     }, nullptr, RefreshCaretAfterFormat},
    {okFormatFont, Cap(SOpCaptionFontFormat), 0,
     [](TDoc& d, TOpCall& c) {
       d.FormatFont(Ref<const TCompoundFragment>(c.A1), Ref<const TTextRange>(c.A2), Ref<const TCharFormat>(c.A3),
                    static_cast<uint8_t>(c.A4));
     }, InvalidateSpellingAfter,
     RefreshCaretAfterFormat},
    {okGrowShrinkAttr, Cap(SOpCaptionFontFormat), 0,
     [](TDoc& d, TOpCall& c) {
       d.GrowShrinkAttr(d.Selection, nullptr, static_cast<int32_t>(c.A1), static_cast<int32_t>(c.A2));
     },
     nullptr, RefreshCaretAfterFormat},
    {okApplyFormatBrush, Cap(SOpCaptionFormatBrush), 0, [](TDoc& d, TOpCall&) { d.ApplyFormatBrush(); }},
    {okShrinkOnePage, Cap(SOpCaptionShrinkPageCount), kfKeepView,
     [](TDoc& d, TOpCall& c) { c.Result = d.ShrinkOnePage(); }, nullptr, ReportShrinkFailure},
    {okFormatTabs, Cap(SOpCaptionFormatTabs), 0, [](TDoc& d, TOpCall& c) { d.FormatTabs(c.A1, c.A2); }},
    {okReapplyStyles, kCaptionFromArgs, 0,
     [](TDoc& d, TOpCall& c) {
       d.ReapplyStyles(Ref<const TCompoundFragment>(c.A1), Ref<const TTextRange>(c.A2), static_cast<uint8_t>(c.A3));
     }, nullptr,
     RefreshCaretAfterFormat},
    {okStepParagraphs, kCaptionFromArgs, 0,
     [](TDoc& d, TOpCall& c) {
       d.StepParagraphs(Ref<const TCompoundFragment>(c.A1), Ref<const TTextRange>(c.A2), static_cast<uint8_t>(c.A3),
                        static_cast<int32_t>(c.A4));
     }},
    {okApplyStyle, Cap(SOpCaptionApplyStyle), 0,
     [](TDoc& d, TOpCall& c) {
       d.ApplyStyle(d.Selection, nullptr, static_cast<int32_t>(c.A1), static_cast<uint8_t>(c.A2), nullptr, nullptr);
     }},
    {okFormatStyleList, kCaptionFromArgs, 0,
     [](TDoc& d, TOpCall& c) { d.FormatStyleList(d.Selection, nullptr, Ref<TFormatStyleListInfo>(c.A1)); }},
    {okUpdateStyle, Cap(SOpCaptionUpdateStyle), kfKeepView, [](TDoc& d, TOpCall& c) { d.UpdateStyle(static_cast<int32_t>(c.A1), true); }},
    {okInsertTextBlock, Cap(SOpCaptionTextInput), kfTextInput, RunInsertTextBlock},
    {okInsertString, Cap(SOpCaptionTextInput), kfTextInput, RunInsertString},
    {okPaste, Cap(SOpCaptionPaste), kfTextInput, RunPaste},
    {okPasteClippyBank, Cap(SOpCaptionPaste), kfTextInput, RunPasteClippyBank},
    {okReplaceText, Cap(SOpCaptionDeleteText), kfTextInput, RunReplaceText},
    {okReplaceRangeText, Cap(SOpCaptionTextInput), kfTextInput, RunReplaceRangeText},
    {okMoveOrCopyRange, Cap(SOpCaptionPaste), kfTextInput, RunMoveOrCopyRange},
    {okJoinParagraphs, Cap(SOpCaptionJoinParagraphs), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.JoinParagraphs(c.A1, c.A2); }},
    {okSplitParagraphs, Cap(SOpCaptionSplitParagraphs), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.SplitParagraphs(c.A1, c.A2); }},
    {okSortParagraphs, Cap(SOpCaptionSortParagraphs), 0,
     [](TDoc& d, TOpCall& c) {
       c.Result = d.SortParagraphs(static_cast<int32_t>(c.A1), static_cast<int32_t>(c.A2), static_cast<uint8_t>(c.A3));
     },
     nullptr, SelectDuplicatesAfterSort},
    {okMoveParagraphs, Cap(SOpCaptionMoveParagraphs), 0, RunMoveParagraphs},
    {okChangeCaseOrLayout, kCaptionFromArgs, 0, RunChangeCaseOrLayout},
    {okChangeDefaultLanguage, Cap(SOpCaptionChangeDefaultLanguage), 0,
     [](TDoc& d, TOpCall& c) { d.ChangeDefaultLanguage(static_cast<int32_t>(c.A1)); }, InvalidateSpellingAfter, nullptr},
    {okAutoCorrectAtChar, Cap(SOpCaptionAutocorrect), 0, RunAutoCorrectAtChar},
    {okAutoCorrectRange, Cap(SOpCaptionAutocorrect), 0,
     [](TDoc& d, TOpCall& c) { d.AutoCorrectRange(c.A1, static_cast<uint8_t>(c.A2)); }},
    {okSetSectionFormat, Cap(SOpCaptionFormatSections), 0, [](TDoc& d, TOpCall& c) { d.SetSectionFormat(c.A1, c.A2); }},
    {okInsertBookmark, Cap(SOpCaptionFormatBookmarks), 0, RunInsertBookmark},
    {okRemoveBookmark, Cap(SOpCaptionFormatBookmarks), 0, [](TDoc& d, TOpCall& c) { d.RemoveBookmarkNamed(c.A1); }},
    {okMarkIndexEntry, Cap(SOpCaptionIndex), 0, [](TDoc& d, TOpCall& c) { d.MarkIndexEntry(c.A1); }},
    {okMarkAllIndexEntries, Cap(SOpCaptionIndex), 0, [](TDoc& d, TOpCall& c) { d.MarkAllIndexEntries(c.A1, c.A2); }},
    {okEditField, Cap(SOpCaptionOperation), 0, RunEditField},
    {okRemoveHyperlinkAtCaret, Cap(SOpCaptionFormatHyperlinks), 0,
     [](TDoc& d, TOpCall&) { d.RemoveHyperlinkAtCaret(); }},
    {okRemoveSelectedHyperlinks, Cap(SOpCaptionDeactivateHyperlinks), 0,
     [](TDoc& d, TOpCall&) { d.RemoveSelectedHyperlinks(); }},
    {okInsertHyperlink, Cap(SOpCaptionFormatHyperlinks), 0, RunInsertHyperlink},
    {okShowHyperlinkAddresses, Cap(SOpCaptionFormatHyperlinks), 0,
     [](TDoc& d, TOpCall&) { d.ShowHyperlinkAddresses(); }},
    {okInsertTableOfContents, Cap(SOpCaptionTableOfContents), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertTableOfContents(c.A1); }, UpdateTocPageReferences, nullptr},
    {okRemoveTocField, Cap(SOpCaptionRemoveFields), 0, RunRemoveTocField, nullptr, OfferTocBookmarks},
    {okInsertFieldRecord, Cap(SOpCaptionInsertField), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertFieldRecord(c.A1); }},
    {okInsertField, Cap(SOpCaptionInsertField), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertField(static_cast<uint8_t>(c.A1), c.A2, &c.Inserted); }, UpdateInsertedField,
     nullptr},
    {okUpdateFields, Cap(SOpCaptionUpdateFields), 0, [](TDoc& d, TOpCall& c) { d.UpdateFields(c.A1, c.A2, c.A3); }},
    {okRemoveFields, Cap(SOpCaptionRemoveFields), 0, [](TDoc& d, TOpCall& c) { d.RemoveFieldList(c.A1); }},
    {okChangeSectionBreak, Cap(SOpCaptionChangeSectionBreak), 0,
     [](TDoc& d, TOpCall& c) { d.ChangeSectionBreak(c.A1, static_cast<uint8_t>(c.A2)); }},
    {okToggleSameAsPrevious, Cap(SOpCaptionSameAsPrevious), 0, [](TDoc& d, TOpCall&) { d.ToggleSameAsPrevious(); }},
    {okRemoveSectionBreak, Cap(SOpCaptionFormatSections), 0,
     [](TDoc& d, TOpCall& c) { d.RemoveSectionBreak(c.A1, c.A2); }},
    {okInsertSymbol, Cap(SOpCaptionInsertSymbol), kfTextInput, RunInsertSymbol, FormatSymbolAsTyped, nullptr},
    {okSetPageNumbering, Cap(SOpCaptionPageNumbers), 0, [](TDoc& d, TOpCall& c) { d.SetPageNumbering(c.A1); },
     UpdatePageNumberFields, nullptr},
    {okInsertEnvelope, Cap(SOpCaptionEnvelope), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertEnvelope(c.A1, c.A2, static_cast<uint8_t>(c.A3)); }},
    {okSetHyphenationOptions, Cap(SOpCaptionHyphenation), 0,
     [](TDoc& d, TOpCall& c) { d.SetHyphenationOptions(c.A1); }},
    {okChangeFieldTypes, Cap(SOpCaptionUpdateFields), 0,
     [](TDoc& d, TOpCall& c) { d.ChangeFieldTypes(c.A1, static_cast<uint8_t>(c.A2), c.A3); }},
    {okApplyList, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall& c) { d.ApplyList(c.A1); }},
    {okRemoveListFormat, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall&) { d.RemoveListFormat(); }},
    {okDeleteList, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall& c) { d.DeleteList(c.A1); }},
    {okApplyListAsNew, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall& c) { d.ApplyListAsNew(c.A1); }},
    {okConvertListToText, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall& c) { d.ConvertListToText(c.A1); }},
    {okReducePictureColors, Cap(SOpCaptionFormatPicture), 0,
     [](TDoc& d, TOpCall& c) { d.ReducePictureColors(static_cast<uint8_t>(c.A1)); }},
    {okChangeListNumberSize, Cap(SOpCaptionLists), 0, RunChangeListNumberSize},
    {okChangeListDefinition, Cap(SOpCaptionLists), 0, [](TDoc& d, TOpCall& c) { d.ChangeListDefinition(c.A1, c.A2); }},
    {okInsertNote, Cap(SOpCaptionFootnotesEndnotes), kfTextInput, [](TDoc& d, TOpCall& c) { d.InsertNote(c.A1); }},
    {okConvertNotes, Cap(SOpCaptionFootnotesEndnotes), 0, [](TDoc& d, TOpCall& c) { d.ConvertNotes(c.A1); }},
    {okInsertTable, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertTable(c.A1, c.A2, c.A3, 0); }},
    {okGoToNextCell, Cap(SOpCaptionFormatTable), 0, [](TDoc& d, TOpCall&) { d.GoToNextCell(d.Caret.Pos.Par); }},
    {okFormatRows, Cap(SOpCaptionFormatTable), 0, [](TDoc& d, TOpCall& c) { d.FormatRows(c.A1); }},
    {okMergeCells, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.MergeCells(); }},
    {okSplitCells, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.SplitCells(); }, nullptr,
     DistributeRowsAfterSplit},
    {okSplitTable, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.SplitTable(); }},
    {okDeleteCells, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.DeleteCells(static_cast<uint8_t>(c.A1)); }},
    {okDistributeRowsEvenly, Cap(SOpCaptionFormatTable), 0, [](TDoc& d, TOpCall&) { d.DistributeRowsEvenly(); }},
    {okDistributeColumnsEvenly, Cap(SOpCaptionFormatTable), 0, [](TDoc& d, TOpCall&) { d.DistributeColumnsEvenly(); }},
    {okApplyTableEdit, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.ApplyTableEdit(); }},
    {okInsertRowsAbove, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.InsertRows(true); }},
    {okInsertRowsBelow, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.InsertRows(false); }},
    {okInsertColumnsLeft, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall&) { d.InsertColumns(true, 0, 0); }},
    {okInsertColumnsRight, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall&) { d.InsertColumns(false, 0, 0); }},
    {okInsertCells, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.InsertCells(static_cast<uint8_t>(c.A1)); }},
    {okAlignTableWithTableAbove, Cap(SOpCaptionAutocorrect), 0,
     [](TDoc& d, TOpCall& c) { d.AlignTableWithTableAbove(c.A1); }},
    {okConvertTableToText, Cap(SOpCaptionFormatTable), kfTextInput, [](TDoc& d, TOpCall&) { d.ConvertTableToText(); }},
    {okConvertTextToTable, Cap(SOpCaptionFormatTable), kfTextInput,
     [](TDoc& d, TOpCall& c) { d.ConvertTextToTable(c.A1, c.A2, c.A3); }},
    {okChangeDocProps, Cap(SOpCaptionChangeDocumentProperties), 0, [](TDoc& d, TOpCall& c) { d.ChangeDocProps(c.A1); }},
    {okInsertIndex, Cap(SOpCaptionIndex), 0, RunInsertIndex, nullptr, RegenerateIndexIfPagesMoved},
    {okLockUnlockSelection, Cap(SOpCaptionLockUnlockSelection), 0,
     [](TDoc& d, TOpCall& c) { d.LockUnlockSelection(c.A1); }},
    {okSetNoteSeparators, Cap(SOpCaptionFormatSections), 0,
     [](TDoc& d, TOpCall& c) { d.SetNoteSeparators(static_cast<uint8_t>(c.A1)); }},
    {okBeginMultiRangeTyping, Cap(SOpCaptionOperation), 0, [](TDoc& d, TOpCall&) { d.BeginMultiRangeTyping(); }},
    {okSetFastNavMarks, Cap(SOpCaptionOperation), 0, [](TDoc& d, TOpCall& c) { d.SetFastNavMarks(c.A1); }},
    {okFormatShapes, Cap(SOpCaptionFormatPicture), 0,
     [](TDoc& d, TOpCall& c) { d.FormatShapes(c.A1, static_cast<uint8_t>(c.A2), c.A3); }},
    {okFormatDropCaps, Cap(SOpCaptionDropCaps), 0, [](TDoc& d, TOpCall& c) { d.FormatDropCaps(c.A1, c.A2, c.A3); }},
    {okSortTableRows, Cap(SOpCaptionFormatTable), 0, [](TDoc& d, TOpCall&) { d.SortTableRows(); }},
};

constexpr bool KindsInOrder() {
  for (size_t i = 0; i < std::size(kOpKinds); ++i)
    if (kOpKinds[i].Kind != i || !kOpKinds[i].Run) return false;
  return std::size(kOpKinds) == kLastOperationKind + 1;
}
static_assert(KindsInOrder(), "one row per operation kind, in kind order");

}  // namespace

TDoc* PastingDocument = nullptr;

uint8_t OperationKindCaption(uint8_t kind, TOpArg a1, TOpArg a3) {
  if (kind > kLastOperationKind) return 0;
  switch (kind) {
    case okReapplyStyles:
      return a3 == 0 ? Cap(SOpCaptionFormatParagraph) : Cap(SOpCaptionFontFormat);
    case okStepParagraphs:
      return (static_cast<uint8_t>(a3) == 6 || static_cast<uint8_t>(a3) == 7) ? Cap(SOpCaptionLists)
                                                                              : Cap(SOpCaptionFormatParagraph);
    case okFormatStyleList:
      // When the information's style list holds a style; the style code fills the record.
      return a1 && StyleListInfoHasStyles(a1) ? Cap(SOpCaptionFormatDocumentStyles) : Cap(SOpCaptionApplyStyle);
    case okChangeCaseOrLayout:
      // One caption per change, from the keyboard-layout conversion on.
      return static_cast<uint8_t>(Cap(SOpCaptionConvertBetweenKeyboardLayouts) + static_cast<uint8_t>(a3));
    default:
      return kOpKinds[kind].Caption;
  }
}

void TDoc::SectionRangeOfPar(int32_t par, TTextRange& range) const {
  int32_t first = 0, last = std::max(0, StoryCounts[0] - 1);
  for (int32_t i = 0; i < Sections->Count; ++i) {
    const TSection* s = Sections->Get<TSection>(i);
    if (s->FirstPar <= par) {
      first = s->FirstPar;
      last = i + 1 < Sections->Count ? Sections->Get<TSection>(i + 1)->FirstPar - 1 : std::max(0, StoryCounts[0] - 1);
    }
  }
  last = std::clamp(last, first, ParCount() - 1);
  range = TextRange(first, 0, last, std::max(0, ParLength(last) - 1));
}

void TDoc::SelectDuplicateParagraphs(int32_t first, int32_t last) {
  auto plain = [&](int32_t i) {
    TPar& p = *Par(i);
    TPlainText t(p);
    return WideString(t.Text, static_cast<size_t>(p.Length));
  };
  std::vector<int32_t> dups;
  for (int32_t i = std::max(first + 1, 1); i <= last && i < ParCount(); ++i)
    if (ParLength(i) == ParLength(i - 1) && plain(i) == plain(i - 1)) dups.push_back(i);
  if (dups.empty()) return;
  if (ShowMessageDlgById(Msg(STheCurrentSelectionIncludesSeveral), mkConfirmation, 36) != mrYes) return;
  Caret.Pos = TTextPos{dups.front(), 0};
  Selection->SetCount(static_cast<int32_t>(dups.size()));
  for (size_t k = 0; k < dups.size(); ++k) {
    TTextRange r;
    SetRangeToPar(dups[k], r);
    *Selection->Ranges(static_cast<int32_t>(k)) = r;
  }
  NormalizeSelection();
  SelectionChanged();
  RequestUIUpdate();
  Paint(0, nullptr);
}

void TDoc::DoOperation(uint8_t kind, TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4, TOpArg a5) {
  const TOpKindRow* row = kind <= kLastOperationKind ? &kOpKinds[kind] : nullptr;
  TOpCall call{a1, a2, a3, a4, a5};
  // The runs of an index generation are counted from the first, which resets the count.
  const bool firstIndexRun = kind == okInsertIndex && indexRuns == 0;
  struct TIndexRunScope {
    bool First;
    ~TIndexRunScope() {
      if (First) indexRuns = 0;
    }
  } indexRunScope{firstIndexRun};
  if (kind == okInsertIndex) ++indexRuns;
  {
    TOperationGuard guard(*this);
    bool keepView = false;
    InDispatcher = 1;
    PaintDeferred = 1;
    CommittedInSequence = 0;
    CaretRefreshRequest = 0;
    if (!Flag(dsKeepFindState)) SetFlag(dsFindState, false);
    // An edit makes the place left by a fast-navigation jump stale. (Internal copy or move
    // transfers, which keep it, do not exist yet.)
    ForgetJumpOrigin();
    RestoreSavedScroll(false);
    TOperation* op = BeginOperation(0);
    guard.Hold(op);
    // What the method does not set stays: the caret and the selection as they are.
    StoreSelectionInPostActions();

    if (row) {
      op->Caption = OperationKindCaption(kind, a1, a3);
      keepView = (row->Flags & kfKeepView) != 0;
      if (row->Flags & kfTextInput) TextInput = 1;
      row->Run(*this, call);
    }

    PopOperation();
    TextInput = 0;
    if (PaneCacheResetRequest) PaneCacheResetRequest = 0;  // the window's pane caches (none yet)
    CommittedInSequence = op->Count > 0 ? 1 : 0;
    guard.Release();
    if (op->Count == 0 || !Form) {
      // Nothing recorded, or a document without a window: the changes stay, unrecorded.
      delete op;
      GetPostActions().Reset();
    } else {
      op->RestoreActiveField();
      PushFlagOr(dsKeepView, keepView);
      try {
        FinishOperation();
      } catch (...) {
        PopFlag();
        CommitOperation(op);  // the change is applied: it stays undoable
        throw;
      }
      PopFlag();
      if (CaptionOverride < 255) {
        op->Caption = CaptionOverride;
        CaptionOverride = 255;
      }
      CommitOperation(op);
      SetFlag(dsChangedSinceSpellPass, false);
      if (row && row->FollowUp) row->FollowUp(*this, call);
      CommittedInSequence = 1;
    }
  }
  // The paint the finishing held back, now that the operation is closed.
  RunDeferredPaint();
  if (row && row->After) row->After(*this, call);
  if (CaretRefreshRequest && Form && Form->CaretShown) Form->UpdateCaret();
}
