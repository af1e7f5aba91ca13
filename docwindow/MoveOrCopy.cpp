// Operation kind 18: a range (or several) moved or copied to another place of the same document,
// by way of RTF so that formatting, tables, notes and fields travel as they do on the clipboard.
// The whole move is one operation, so one undo restores both ends.
#include <memory>
#include <string>

#include "docwindow/Clipboard.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Fragment.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "files/DocSave.h"
#include "files/SaveStandIns.h"
#include "foundation/Containers.h"

namespace {

constexpr uint32_t kMoveFlag = 0x2000;
constexpr uint32_t kSmartSpacing = 0x40;
// ReplaceText's flags that the call hands on to the deletion of a moved source.
constexpr uint32_t kDeletionFlags = 0x40 | 0x80 | 0x100;
// The drop marker of CommandStateFlags and the internal-transfer bit.
constexpr uint32_t kDropMarker = 2;
constexpr uint32_t kInternalTransfer = 0x1000;
constexpr uint32_t kHiddenBookmark = 2;

// The process-wide state of one internal write, restored on every way out.
struct TTransferScope {
  bool oldMode = ClipboardCopyMode();
  uint8_t oldKind = ClipboardTableSelectionKind();
  uint32_t oldState = CommandStateFlags();
  TTransferScope(uint8_t tableKind) {
    ClipboardCopyMode() = true;
    ClipboardTableSelectionKind() = tableKind;
    CommandStateFlags() |= kInternalTransfer;
    ++InternalTransferDepth;
  }
  ~TTransferScope() {
    --InternalTransferDepth;
    ClipboardCopyMode() = oldMode;
    ClipboardTableSelectionKind() = oldKind;
    CommandStateFlags() = oldState;
  }
};

// A hidden bookmark at a place, so that the place follows the text through a deletion.
TField* MarkPlace(TDoc& doc, const TTextPos& at) {
  TField* f = TField::CreateKind(fkBookmark);
  f->Code = WideString(1, u'\x01');
  f->Flags = kHiddenBookmark;
  RecordFieldCodes(doc, f, 3, true, at, at, 0x7FFFFFFF, 0x7FFFFFFF);
  return f;
}

// Where the bookmark stands now; the bookmark goes (its removal is recorded with the rest).
TTextPos TakePlace(TDoc& doc, TField* f, const TTextPos& fallback) {
  TTextRange r{};
  if (!doc.CopyFieldRange(f, r)) return fallback;
  RecordFieldCodes(doc, f, 3, false, r.Start.Pos, r.End.Pos, 0x7FFFFFFF, 0x7FFFFFFF);
  return r.Start.Pos;
}

}  // namespace

void TDoc::MoveOrCopyRange(TCompoundFragment* ranges, const TTextPos* sourceStart, uint32_t flags,
                           const TTextPos* target, const TTextPos* sourceEnd) {
  if (!target) return;
  TPooledFragment source(ranges ? CloneFragment(*ranges) : AcquireFragment());
  if (!ranges) {
    if (!sourceStart || !sourceEnd) return;
    source->SetSingleRange(*sourceStart, *sourceEnd);
  }
  source->Normalize();
  for (int32_t i = source->Count() - 1; i >= 0; --i)
    if (IsTextRangeEmpty(*source->Ranges(i)) && source->Count() > 1) source->DeleteRange(i);
  if (IsFragmentEmpty(source.Get())) return;
  // Places outside the text are refused as a whole.
  auto valid = [&](const TTextPos& p, bool afterMark) {
    return p.Par >= 0 && p.Par < ParCount() && p.Offset >= 0 && p.Offset <= ParLength(p.Par) - (afterMark ? 0 : 1);
  };
  if (!valid(*target, false)) return;
  for (int32_t i = 0; i < source->Count(); ++i)
    if (!valid(source->Ranges(i)->Start.Pos, false) || !valid(source->Ranges(i)->End.Pos, true)) return;
  const bool move = flags & kMoveFlag;
  // A move onto a place inside its own source changes nothing.
  if (move && IsPosInFragmentInclusive(*target, *source)) return;

  // The table kind goes with a source that is the selection itself over table cells.
  const bool isSelection = Selection && SameFragments(*source, *Selection);
  const uint8_t tableKind = isSelection && RangesCoverTableCells(*source) ? GetTableSelectionKind() : 0;

  std::string rtf;
  {
    TTransferScope transfer(tableKind);
    if (source->Count() > 1) {
      // Several ranges become one piece in a hidden holder first.
      TClippyBank holder(this);
      holder.AddRanges(*this, source.Get());
      if (!holder.WriteContent(rtf)) return;
    } else if (!WriteRangeRtf(*this, *source->Ranges(0), rtf)) {
      return;
    }
  }
  if (rtf.empty()) return;

  TTextPos at = *target;
  if (move) {
    TField* mark = MarkPlace(*this, at);
    if (tableKind >= 1 && tableKind <= 3) {
      DeleteCells(tableKind);
    } else {
      TFlagScope cellWise(*this, dsCellWiseDelete);
      ReplaceText(source.Get(), nullptr, nullptr, flags & kDeletionFlags);
    }
    at = TakePlace(*this, mark, at);
  }

  // The paste goes to the place, not over the selection.
  Selection->Reset();
  Caret.Pos = at;
  TPasteRequest request;
  request.Source = 2;
  request.Mode = kStandardPasteMode;
  request.Memory = &rtf;
  // Spaces are adjusted only where the caller found whole words.
  if (!(flags & kSmartSpacing)) request.Extra |= 2;
  const uint32_t oldState = CommandStateFlags();
  if (flags & kDropMarker) CommandStateFlags() |= kDropMarker;
  struct TRestore {
    uint32_t s;
    ~TRestore() { CommandStateFlags() = s; }
  } restore{oldState};
  Paste(reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}
