// The left button's release in the document window: it follows a clicked link, ends the drag the
// press started and turns it into its result, one undoable operation where it changes the text.
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/MouseInput.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/ui/UiConsts.h"

namespace {

// Editing options: links follow only Ctrl+click; drops adjust the spaces around words.
constexpr uint32_t kCtrlFollowsLinks = 0x8000;
constexpr uint32_t kSmartSpacingOption = 0x20;
constexpr int kDropSound = 10020;
// The brush, highlight and font colour commands, and the captions of the last two.
constexpr TCommandId kApplyBrushCommand = 15550;
constexpr TCommandId kHighlightCommand = 12500;
constexpr TCommandId kFontColorCommand = 12520;
constexpr uint8_t kHighlightCaption = 11, kFontColorCaption = 12;

// Whether a selected range holds the last paragraph mark of a footnote or endnote.
bool HasNoteEndInSelection(TDoc& d) {
  std::vector<TField*> bodies;
  d.CollectFieldsInRanges(d.Selection, nullptr, fkNoteBody, -1, bodies);
  for (TField* body : bodies) {
    TTextRange r{};
    if (!d.CopyFieldRange(body, r)) continue;
    const int32_t last = r.End.Pos.Par;
    const TTextPos mark{last, d.ParLength(last) - 1};
    for (int32_t i = 0; i < d.Selection->Count(); ++i) {
      const TTextRange& s = *d.Selection->Ranges(i);
      if (CompareTextPos(s.Start.Pos, mark) <= 0 && CompareTextPos(mark, s.End.Pos) < 0) return true;
    }
  }
  return false;
}

// The anchor becomes the end of the active range away from the caret; with nothing selected, the
// caret itself (a dropped selection leaves its empty range at the document's start).
void ResetAnchorFromSelection(TDoc& d) {
  if (!d.HasSelection()) {
    d.Anchor = d.Caret;
    return;
  }
  const TTextRange& r = *d.Selection->Active();
  d.Anchor = CompareTextPos(d.Caret.Pos, r.Start.Pos) == 0 ? r.End : r.Start;
}

}  // namespace

bool TDocForm::SelectionHasBreaks() {
  TDoc& d = *Doc;
  for (int32_t i = 0; i < d.Selection->Count(); ++i) {
    const TTextRange& r = *d.Selection->Ranges(i);
    for (int32_t par = r.Start.Pos.Par; par <= r.End.Pos.Par && par < d.ParCount(); ++par) {
      const int32_t from = par == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
      const int32_t to = par == r.End.Pos.Par ? r.End.Pos.Offset : d.ParLength(par);
      TPar* p = d.Par(par);
      for (int32_t k = from; k < to && k < d.ParLength(par); ++k) {
        const char16_t c = p->CharAt(k);
        if (c == 3 || c == 6 || c == 8) return true;
      }
    }
  }
  std::vector<TField*> marks;
  d.CollectFieldsInRanges(d.Selection, nullptr, fkNoteMark, -1, marks);
  return !marks.empty();
}

void TDocForm::WMLButtonUp(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  ClearPendingHotKey();
  TDocFormBase::WndProc(m);
  if (CustomizingToolbars() || !AcceptsTyping()) return;
  TDoc& d = *Doc;
  THitTestRec hit;
  HitTest(*this, x, y, hit);
  const bool onText = hit.Pos.Pos.Par != INT32_MIN;

  // A link pressed and released at the very same point, with nothing moved.
  if ((StateFlags & dfLinkPressed) && onText && x == Mouse.LinkPressPoint.x && y == Mouse.LinkPressPoint.y &&
      (!(EditOptions.Flags & kCtrlFollowsLinks) || (keys & MK_CONTROL))) {
    if (TField* link = LinkFieldAt(hit.Pos.Pos)) {
      if (d.IsBusy()) Perform(WM_CANCELMODE);
      WideString name;
      if (link->Type == ftHyperlink) {
        d.FollowHyperlink(link);
      } else if (link->Type == ftPageRef) {
        ParsePageRefField(link->Code, nullptr, nullptr, name);
        d.GoToBookmark(name, false, link);
      } else if (TField* mark = link->FindNoteRefTarget(d)) {
        TTextRange r{};
        if (d.CopyFieldRange(mark, r)) {
          d.PushLinkHistory(link);
          d.SyncSplitPanes();
          d.SetCaretToPos(r.Start, 0);
          d.EnsureCaretVisible(0);
        }
      }
    }
  }

  d.PushFlag(dsKeepViewOther);
  const uint32_t s = StateFlags;
  const bool markerDrawn = s & dfCaretMarkerDrawn;
  if (StateFlags & dfClickInSelection) {
    d.DropSelection(0);
    StateFlags &= ~dfClickInSelection;
  }
  if (d.IsBusy()) Perform(WM_CANCELMODE);
  // Whatever the release ends, the mouse and the Esc key are given back.
  StateFlags &= ~dfLinkPressed;
  ReleaseMouse();

  if (s & dfDropTargetActive) {
    DropText(s, markerDrawn);
    if (onText && !markerDrawn && hit.OnSelection && d.HasSelection()) {
      // A click without drag on a selected range takes that range out.
      d.PushFlag(dsKeepSelectedShapes);
      if (d.Selection->Count() == 1) {
        d.DropSelection(0);
      } else {
        TPooledFragment old(CloneFragment(*d.Selection));
        for (int32_t i = d.Selection->Count() - 1; i >= 0; --i) {
          if (IsPosInRangeInclusive(hit.CharPos.Pos, *d.Selection->Ranges(i))) {
            d.Selection->DeleteRange(i);
            break;
          }
        }
        d.RepaintSelectionChange(old.Get());
        d.SelectionChanged();
        RequestUIUpdate();
      }
      d.PopFlag();
    }
  } else if (s & (dfMovingShapes | dfResizingShape)) {
    ApplyShapeDrag(*this, s);
  } else if (s & dfDraggingWrapPoint) {
    ApplyWrapPointDrag(*this);
  } else if (s & dfDraggingShapeAnchor) {
    ApplyAnchorDrag(*this);
  } else if (s & dfResizingInlineObject) {
    ApplyInlineResize(*this);
  } else if (s & dfLineDragging) {
    ApplyTableDrag(*this, keys);
  } else if ((s & (dfMouseSelecting | dfBlockSelecting)) && d.HasSelection()) {
    const uint8_t tool = MouseToolMode();
    if ((tool == 2 || tool == 4 || tool == 5) && !d.CheckReadOnly()) {
      if (tool == 2) {
        ExecuteCommand(kApplyBrushCommand);
      } else {
        d.CaptionOverride = tool == 4 ? kHighlightCaption : kFontColorCaption;
        ExecuteCommand(tool == 4 ? kHighlightCommand : kFontColorCommand);
        d.MoveCaretTo(d.Caret, 4);
      }
    }
  }
  ResetAnchorFromSelection(d);
  if (s & dfMouseSelecting) d.StartMatchHighlight();
  d.PopFlag();
}

void TDocForm::DropText(uint32_t s, bool markerDrawn) {
  TDoc& d = *Doc;
  if (!d.HasSelection()) return;
  const bool one = d.Selection->Count() == 1;
  const bool copy = s & dfDragDropCopy;
  const TTextRange active = *d.Selection->Active();
  TTextPos target = d.Caret.Pos;
  if (one) {
    const int32_t a = CompareTextPos(target, active.Start.Pos), b = CompareTextPos(target, active.End.Pos);
    // A move onto itself (its ends included) goes nowhere; a copy may go to either end.
    if (copy ? (a > 0 && b < 0) : (a >= 0 && b <= 0)) {
      d.PushFlag(dsKeepSelectedShapes);
      d.DropSelection(0);
      d.PopFlag();
      return;
    }
  }
  if (!markerDrawn) return;
  if (HasNoteEndInSelection(d)) {
    ShowInfo(Msg(SThisOperationIsNotPossible));
    return;
  }
  if (d.IsNoteStoryPar(target.Par) && SelectionHasBreaks()) {
    ShowInfo(Msg(SThisOperationIsNotPossible2175));
    return;
  }
  if (d.CheckReadOnly()) return;
  uint32_t options = 0x102;
  if (EditOptions.Flags & kSmartSpacingOption) {
    if (!one)
      options |= 0x80;
    else if (d.RangesAreWholeWords(*d.Selection))
      options |= 0x40;
  }
  if (!copy) options |= 0x2000;
  TTextRange source = active;
  d.DoOperation(okMoveOrCopyRange, reinterpret_cast<TOpArg>(d.Selection), reinterpret_cast<TOpArg>(&source.Start.Pos),
                options, reinterpret_cast<TOpArg>(&target), reinterpret_cast<TOpArg>(&source.End.Pos));
  if (s & dfDragStatusShown) PlayEventSound(kDropSound);
}
