// TDoc.DoOperation: the single entry through which everything changes a document. Opens an
// operation, runs the editing method of the kind with its caption and arguments, closes,
// finishes and commits it, and runs the kind's follow-ups chained to it.
#include <algorithm>
#include <vector>

#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Caption of each kind; 255 where the row chooses it from its arguments.
const uint8_t kKindCaptions[kLastOperationKind + 1] = {
    1,  5,   9,  9,  10, 4,  6,  255, 255, 7,  255, 27, 15, 15, 13, 13, 20, 15, 13, 24, 25, 26,
    58, 255, 39, 40, 40, 41, 42, 42,  63,  63, 0,   43, 44, 43, 43, 45, 47, 46, 46, 48, 47, 49,
    51, 41,  16, 52, 53, 56, 48, 57,  57,  57, 57,  57, 35, 57, 57, 59, 59, 61, 61, 61, 61, 61,
    61, 61,  61, 61, 61, 61, 61, 61,  61,  61, 40,  61, 61, 62, 63, 64, 41, 0,  0,  35, 67, 61,
};

bool IsTextInputKind(uint8_t kind) {
  switch (kind) {
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 37:
    case 39:
    case 40:
    case 46:
    case 48:
    case 59:
    case 61:
    case 64:
    case 65:
    case 66:
    case 67:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 77:
    case 78:
      return true;
    default:
      return false;
  }
}

bool IsKeepViewKind(uint8_t kind) { return kind == 0 || kind == 5 || kind == 11; }

template <class T>
T* Ref(TOpArg a) {
  return reinterpret_cast<T*>(a);
}

}  // namespace

TDoc* PastingDocument = nullptr;

uint8_t OperationKindCaption(uint8_t kind, TOpArg a1, TOpArg a3) {
  if (kind > kLastOperationKind) return 0;
  switch (kind) {
    case okReapplyStyles:
      return a3 == 0 ? 5 : 9;
    case okStepParagraphs:
      return (static_cast<uint8_t>(a3) == 6 || static_cast<uint8_t>(a3) == 7) ? 57 : 5;
    case okFormatStyleList:
      // 8 when the information's style list holds a style; the style code fills the record.
      return a1 && StyleListInfoHasStyles(a1) ? 8 : 7;
    case okChangeCaseOrLayout:
      return static_cast<uint8_t>(28 + static_cast<uint8_t>(a3));
    default:
      return kKindCaptions[kind];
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
  bool result = true;
  TCharFormat rememberedFormat{};
  TField* inserted = nullptr;
  std::vector<WideString> tocBookmarks;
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

    if (kind <= kLastOperationKind) {
      op->Caption = OperationKindCaption(kind, a1, a3);
      keepView = IsKeepViewKind(kind);
      if (IsTextInputKind(kind)) TextInput = 1;
      TCompoundFragment* sel = Selection;
      switch (kind) {
        case okChangePageSettings:
          ChangePageSettings(a1, a2);
          break;
        case okFormatParagraphs:
          FormatParagraphs(a1, a2, a3);
          break;
        case okFormatFont:
          FormatFont(a1, a2, a3, static_cast<uint8_t>(a4));
          break;
        case okGrowShrinkAttr:
          GrowShrinkAttr(sel, nullptr, static_cast<int32_t>(a1), static_cast<int32_t>(a2));
          break;
        case okApplyFormatBrush:
          ApplyFormatBrush();
          break;
        case okShrinkOnePage:
          result = ShrinkOnePage();
          break;
        case okFormatTabs:
          FormatTabs(a1, a2);
          break;
        case okReapplyStyles:
          ReapplyStyles(a1, a2, static_cast<uint8_t>(a3));
          break;
        case okStepParagraphs:
          StepParagraphs(a1, a2, static_cast<uint8_t>(a3), a4);
          break;
        case okApplyStyle:
          ApplyStyle(sel, nullptr, a1, static_cast<uint8_t>(a2), 0, 0);
          break;
        case okFormatStyleList:
          FormatStyleList(sel, nullptr, a1);
          break;
        case okUpdateStyle:
          UpdateStyle(a1, true);
          break;
        case okInsertTextBlock:
          UpdateInsertionFormat(Caret.Pos);
          InsertTextBlockOp(Ref<TMemory>(a1), static_cast<uint32_t>(a2), static_cast<int32_t>(a3));
          break;
        case okInsertString:
          UpdateInsertionFormat(Caret.Pos);
          InsertStringOp(Ref<const WideString>(a1), static_cast<uint32_t>(a2));
          break;
        case okPaste: {
          PastingDocument = this;
          TFlagScope pasting(*this, dsPasting);
          try {
            Paste(a1);
          } catch (...) {
            PastingDocument = nullptr;
            throw;
          }
          PastingDocument = nullptr;
          break;
        }
        case okPasteClippyBank: {
          TFlagScope f(*this, dsNoOvertype);
          PasteClippyBank();
          break;
        }
        case okReplaceText: {
          TFlagScope f(*this, dsCellWiseDelete);
          TTextPos zero{};
          const TTextPos* s = Ref<const TTextPos>(a2);
          const TTextPos* e = Ref<const TTextPos>(a3);
          if (!s) s = e = &zero;
          ReplaceText(Ref<TCompoundFragment>(a1), s, e, static_cast<uint32_t>(a4));
          break;
        }
        case okReplaceRangeText: {
          const WideString* text = Ref<const WideString>(a4);
          ReplaceRangeText(*Ref<const TTextPos>(a1), *Ref<const TTextPos>(a2), static_cast<uint32_t>(a3),
                           text ? WideStringView(*text) : WideStringView());
          break;
        }
        case okMoveOrCopyRange:
          MoveOrCopyRange(Ref<TCompoundFragment>(a1), Ref<const TTextPos>(a2), static_cast<uint32_t>(a3),
                          Ref<const TTextPos>(a4), Ref<const TTextPos>(a5));
          break;
        case okJoinParagraphs:
          JoinParagraphs(a1, a2);
          break;
        case okSplitParagraphs:
          SplitParagraphs(a1, a2);
          break;
        case okSortParagraphs:
          result = SortParagraphs(static_cast<int32_t>(a1), static_cast<int32_t>(a2), static_cast<uint8_t>(a3));
          break;
        case okMoveParagraphs:
          MoveParagraphs(a1);
          OrderNoteTexts();
          break;
        case okChangeCaseOrLayout:
          PaintDeferred = 0;
          ChangeCaseOrLayout(a1, a2, static_cast<uint8_t>(a3), a4, a5);
          break;
        case okChangeDefaultLanguage:
          ChangeDefaultLanguage(static_cast<int32_t>(a1));
          break;
        case okAutoCorrectAtChar: {
          const char16_t* c = Ref<const char16_t>(a1);
          AutoCorrectAtChar(c ? *c : u'\0', a2);
          break;
        }
        case okAutoCorrectRange:
          AutoCorrectRange(a1, static_cast<uint8_t>(a2));
          break;
        case okSetSectionFormat:
          SetSectionFormat(a1, a2);
          break;
        case okInsertBookmark: {
          // A bookmark of the name gives way to the new one.
          const auto* name = Ref<const WideString>(a1);
          TField* existing = name ? FindBookmark(*name) : nullptr;
          if (existing) RemoveField(existing);
          InsertBookmarks(a1, existing);
          break;
        }
        case okRemoveBookmark:
          RemoveBookmarkNamed(a1);
          break;
        case okMarkIndexEntry:
          MarkIndexEntry(a1);
          break;
        case okMarkAllIndexEntries:
          MarkAllIndexEntries(a1, a2);
          break;
        case okEditField: {
          // A bookmark renamed to the name of another replaces it.
          auto* field = Ref<TField>(a1);
          const auto* name = Ref<const WideString>(a2);
          if (field && name && field->Kind == fkBookmark)
            if (TField* other = FindBookmark(*name); other && other != field) RemoveField(other);
          EditField(a1, a2);
          break;
        }
        case okRemoveHyperlinkAtCaret:
          RemoveHyperlinkAtCaret();
          break;
        case okRemoveSelectedHyperlinks:
          RemoveSelectedHyperlinks();
          break;
        case okInsertHyperlink: {
          // New links over the selection replace the ones there.
          RefreshSelectionObjectLists(255);
          TList& links = *SelectionObjects[solHyperlinks];
          for (int32_t i = links.Count - 1; i >= 0; --i) RemoveField(links.Get<TField>(i));
          InsertHyperlink(a1, a2);
          break;
        }
        case okShowHyperlinkAddresses:
          ShowHyperlinkAddresses();
          break;
        case okInsertTableOfContents:
          InsertTableOfContents(a1);
          break;
        case okRemoveTocField:
          // The bookmarks its entries point to, and those starting with it, may go too (asked after).
          tocBookmarks = BookmarksOfFirstSelectedToc();
          RemoveTocField();
          break;
        case okInsertFieldRecord:
          InsertFieldRecord(a1);
          break;
        case okInsertField:
          InsertField(static_cast<uint8_t>(a1), a2, &inserted);
          break;
        case okUpdateFields:
          UpdateFields(a1, a2, a3);
          break;
        case okRemoveFields:
          RemoveFieldList(a1);
          break;
        case okChangeSectionBreak:
          ChangeSectionBreak(a1, static_cast<uint8_t>(a2));
          break;
        case okToggleSameAsPrevious:
          ToggleSameAsPrevious();
          break;
        case okRemoveSectionBreak:
          RemoveSectionBreak(a1, a2);
          break;
        case okInsertSymbol:
          rememberedFormat = TypingFormat;
          InsertSymbol(a1, a2);
          break;
        case okSetPageNumbering:
          SetPageNumbering(a1);
          break;
        case okInsertEnvelope:
          InsertEnvelope(a1, a2, static_cast<uint8_t>(a3));
          break;
        case okSetHyphenationOptions:
          SetHyphenationOptions(a1);
          break;
        case okChangeFieldTypes:
          ChangeFieldTypes(a1, static_cast<uint8_t>(a2), a3);
          break;
        case okApplyList:
          ApplyList(a1);
          break;
        case okRemoveListFormat:
          RemoveListFormat();
          break;
        case okDeleteList:
          DeleteList(a1);
          break;
        case okApplyListAsNew:
          ApplyListAsNew(a1);
          break;
        case okConvertListToText:
          ConvertListToText(a1);
          break;
        case okReducePictureColors:
          ReducePictureColors(static_cast<uint8_t>(a1));
          break;
        case okChangeListNumberSize: {
          uint8_t r = 0;
          ChangeListNumberSize(static_cast<uint8_t>(a1), a2, &r, true);
          break;
        }
        case okChangeListDefinition:
          ChangeListDefinition(a1, a2);
          break;
        case okInsertNote:
          InsertNote(a1);
          break;
        case okConvertNotes:
          ConvertNotes(a1);
          break;
        case okInsertTable:
          InsertTable(a1, a2, a3, 0);
          break;
        case okGoToNextCell:
          GoToNextCell(Caret.Pos.Par);
          break;
        case okFormatRows:
          FormatRows(a1);
          break;
        case okMergeCells:
          MergeCells();
          break;
        case okSplitCells:
          SplitCells();
          break;
        case okSplitTable:
          SplitTable();
          break;
        case okDeleteCells:
          DeleteCells(static_cast<uint8_t>(a1));
          break;
        case okDistributeRowsEvenly:
          DistributeRowsEvenly();
          break;
        case okDistributeColumnsEvenly:
          DistributeColumnsEvenly();
          break;
        case okApplyTableEdit:
          ApplyTableEdit();
          break;
        case okInsertRowsAbove:
          InsertRows(true);
          break;
        case okInsertRowsBelow:
          InsertRows(false);
          break;
        case okInsertColumnsLeft:
          InsertColumns(true, 0, 0);
          break;
        case okInsertColumnsRight:
          InsertColumns(false, 0, 0);
          break;
        case okInsertCells:
          InsertCells(static_cast<uint8_t>(a1));
          break;
        case okAlignTableWithTableAbove:
          AlignTableWithTableAbove(a1);
          break;
        case okConvertTableToText:
          ConvertTableToText();
          break;
        case okConvertTextToTable:
          ConvertTextToTable(a1, a2, a3);
          break;
        case okChangeDocProps:
          ChangeDocProps(a1);
          break;
        case okInsertIndex:
          InsertIndex(a1, nullptr);
          break;
        case okLockUnlockSelection:
          LockUnlockSelection(a1);
          break;
        case okSetNoteSeparators:
          SetNoteSeparators(static_cast<uint8_t>(a1));
          break;
        case okBeginMultiRangeTyping:
          BeginMultiRangeTyping();
          break;
        case okSetFastNavMarks:
          SetFastNavMarks(a1);
          break;
        case okFormatShapes:
          FormatShapes(a1, static_cast<uint8_t>(a2), a3);
          break;
        case okFormatDropCaps:
          FormatDropCaps(a1, a2, a3);
          break;
        case okSortTableRows:
          SortTableRows();
          break;
        default:
          break;
      }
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
      // Follow-ups, chained to this operation.
      switch (kind) {
        case okFormatFont:
        case okChangeDefaultLanguage:
          RestartSpellCheck();
          break;
        case okInsertField:
          if (inserted) {
            TTextRange range;
            if (CopyFieldRange(inserted, range)) {
              TFieldTypeSet types;
              types.Add(static_cast<uint8_t>(a1));
              CaptionOverride = 46;
              DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
              MarkOperationChained();
              if (CopyFieldRange(inserted, range)) {
                if (TOperation* last = UndoOperation()) last->CaretAfter = range.End;
                Caret = range.End;
                MoveCaretTo(Caret, 0);
              }
            }
          }
          break;
        case okInsertSymbol: {
          // The symbol takes the format typed before it; the automatic format options stay out.
          uint32_t saved = EditOptions.Flags;
          EditOptions.Flags &= ~0x80u;
          CaptionOverride = 16;
          try {
            DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(Selection), reinterpret_cast<TOpArg>(&rememberedFormat),
                         0, 0);
          } catch (...) {
            EditOptions.Flags = saved;
            throw;
          }
          EditOptions.Flags = saved;
          MarkOperationChained();
          break;
        }
        case okSetPageNumbering: {
          // The page-number fields of the section that holds the selection or the caret.
          int32_t par = IsFragmentEmpty(Selection) ? Caret.Pos.Par : Selection->Ranges(0)->Start.Pos.Par;
          TTextRange range;
          SectionRangeOfPar(par, range);
          TFieldTypeSet types;
          for (uint8_t t : {33, 37, 122, 123, 124}) types.Add(t);
          CaptionOverride = 52;
          DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
          MarkOperationChained();
          break;
        }
        default:
          // Kind 37 updates the page references of the new table of contents through the field
          // index and field codes, which run it when they are built.
          break;
      }
      CommittedInSequence = 1;
    }
  }
  // Post-steps, after the operation is closed.
  switch (kind) {
    case okChangePageSettings:
    case okFormatParagraphs:
    case okFormatFont:
    case okGrowShrinkAttr:
    case okReapplyStyles:
      if (Flag(dsExplicitCaretFormat) && Form) {
        Form->UpdateCaret();
        RequestUIUpdate();
      }
      break;
    case okShrinkOnePage:
      if (!result) {
        Paint(0, nullptr);
        ShowInfo(Msg(SCannotShrinkPageCount));
      }
      break;
    case okSortParagraphs:
      if (result) SelectDuplicateParagraphs(static_cast<int32_t>(a1), static_cast<int32_t>(a2));
      break;
    case okSplitCells:
      CaptionOverride = 61;
      DoOperation0(okDistributeRowsEvenly);
      MarkOperationChained();
      break;
    case okRemoveTocField:
      if (tocBookmarks.empty() || ShowMessageDlgById(Msg(SRemovingTableOfContents), mkConfirmation, 12) != mrYes) break;
      for (const WideString& name : tocBookmarks) {
        CaptionOverride = 47;
        DoOperation1(okRemoveBookmark, reinterpret_cast<TOpArg>(&name));
        MarkOperationChained();
      }
      break;
    default:
      break;
  }
  if (CaretRefreshRequest && Form && Form->CaretShown) Form->UpdateCaret();
}
