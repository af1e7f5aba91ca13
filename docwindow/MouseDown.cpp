// The left button's press in the document window: by the mouse tool, the click count, the keys
// and what lies under the point, it selects text or starts the drag that the moves carry on.
#include <algorithm>
#include <cstdlib>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/MouseInput.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

// Handles a left press in three stages: WMLButtonDown prepares the document and picks the tool, a
// chain of Press functions tries what lies under the point, and PressText or the table zone
// methods change the selection. What a later drag needs is left in StateFlags, SelectUnit, the
// document's Anchor and Mouse, with the mouse captured. Presses that extend a selection first call
// SaveSelectionBase and then build on SavedSelections[0].
constexpr int kClickSound = 13000;
constexpr int kLinkClickSound = 10140;
constexpr TCommandId kOpenLinkCommand = 202500;
// The editing option that lets selected text be dragged.
constexpr uint32_t kDragTextOption = 0x1;

bool ToolPressIsSilent() {
  const uint8_t tool = MouseToolMode();
  return tool == 2 || tool == 4 || tool == 5;
}

// The laid-out line under a hit: its first offset and its length (length -1: none).
void HitLine(TDoc& d, const THitTestRec& hit, int32_t& start, int32_t& length) {
  start = 0;
  length = -1;
  TLine* line = d.GetLine(hit.Pos.Pos.Par, hit.Pos.Line);
  if (!line) return;
  start = line->PosStart;
  length = line->PosCount;
}

}  // namespace

// The move must exceed the system distance on one axis: with a DragWidth of 4, four pixels
// sideways are still a click and five are a drag.
bool LeftDragDistance(TPoint from, TPoint to) {
  const TSystemMetrics& m = InterfaceMetrics();
  return std::abs(to.x - from.x) > m.DragWidth || std::abs(to.y - from.y) > m.DragHeight;
}

// Cuts r out of every range it overlaps, so one range may become two: offsets 2 to 10 without 4 to
// 6 leave 2 to 4 and 6 to 10. The loop runs backwards because deleting and inserting at i then
// leaves the lower indices, still to be visited, unchanged.
void TakeOutRange(TDoc& doc, TCompoundFragment& f, const TTextRange& r) {
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    const TTextRange s = *f.Ranges(i);
    // Ranges that merely touch r at an end do not overlap it and stay whole.
    if (CompareTextPos(s.End.Pos, r.Start.Pos) <= 0 || CompareTextPos(r.End.Pos, s.Start.Pos) <= 0) continue;
    const bool keepBefore = CompareTextPos(s.Start.Pos, r.Start.Pos) < 0;
    const bool keepAfter = CompareTextPos(r.End.Pos, s.End.Pos) < 0;
    f.DeleteRange(i);
    // Both pieces go in at index i, the later one first, so that the earlier one pushes it back
    // and document order is kept.
    if (keepAfter) f.InsertRange(i, TTextRange{r.End, s.End});
    if (keepBefore) {
      TTextRange before{s.Start, r.Start};
      // A piece ending at offset 0 of a later paragraph is pulled back to the end of the paragraph
      // before, so it does not reach into the paragraph where the cut begins.
      if (before.End.Pos.Offset == 0 && before.End.Pos.Par > s.Start.Pos.Par)
        doc.SetPosAtParEnd(before.End.Pos.Par - 1, before.End.Pos);
      f.InsertRange(i, before);
    }
  }
}

// Mouse messages carry no Alt state, so bit 2 is never set here; Ctrl with Shift gives 5. Code
// that needs Alt has to ask for the key itself.
uint8_t ShiftOfKeys(uint32_t keys) {
  uint8_t shift = 0;
  if (keys & MK_SHIFT) shift |= 1;
  if (keys & MK_CONTROL) shift |= 4;
  return shift;
}

// A time of 0 means no double click is remembered. The unsigned subtraction stays right when the
// tick count wraps round to 0.
bool IsTripleClick(const TMouseInput& mouse, uint32_t now) {
  return mouse.LastDoubleClickTime != 0 &&
         now - mouse.LastDoubleClickTime <= static_cast<uint32_t>(InterfaceMetrics().DoubleClickTime);
}

// Capture and the Esc hot key go together: a drag begun here has to end through ReleaseMouse,
// which undoes both.
void TDocForm::CaptureMouse() {
  Application().SetCapture(this);
  SetEscHotKey(true);
}

void TDocForm::ReleaseMouse() {
  if (Application().Capture() == this) Application().ReleaseCapture();
  // Esc is given back even when the capture has already gone to another control.
  SetEscHotKey(false);
}

void TDocForm::WMLButtonDown(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  ClearPendingHotKey();
  HideTypingPopups();
  TDocFormBase::WndProc(m);
  if (CustomizingToolbars() || !AcceptsTyping()) return;
  TDoc& d = *Doc;
  d.LastCaretMove = 0;
  // These two flags stay on for the whole press and are taken off by PopFlags(2) at the end, so a
  // case of the switch must leave by break and not by return.
  d.PushTwoFlags(dsCaretMoving, dsKeepViewOther);
  d.ResetSearchStart();
  // This flag covers the focus change alone.
  d.PushFlag(dsKeepView);
  SetFocus();
  d.PopFlag();
  Mouse.ButtonDownScreenPos = Application().CursorPos();
  const bool triple = IsTripleClick(Mouse, GetTickCount());
  // INT32_MIN stands for no paragraph; this and the zeroed span drop what an earlier drag left
  // behind.
  WordExtendPar.Pos.Par = INT32_MIN;
  SelectionSpanX[0] = SelectionSpanX[1] = 0;

  switch (MouseToolMode()) {
    case 1:
      StartHandScroll(x, y);
      SetEscHotKey(true);
      break;
    case 3:
      ZoomAt(x, y, true, true, ShiftOfKeys(keys));
      break;
    case 6: {
      // Picking a format needs the Format Palette, which is not built yet: the tool ends
      // without adding anything.
      ExecuteCommand(700);
      break;
    }
    default: {
      THitTestRec hit;
      HitTest(*this, x, y, hit);
      // Each function returns true when it has taken the press, so the order of the calls is their
      // priority and PressText gets what none of them wanted. Inline handles are tried only for a
      // plain left press, without Ctrl or Shift.
      if (!PressWrapPoint(*this, keys, x, y, hit) && !PressAnchorMarker(*this, hit) && !PressShape(*this, keys, x, y, hit) &&
          !PressTableMarker(*this, hit) && !PressTableDrag(*this, keys, x, y, hit) &&
          !(keys == MK_LBUTTON && PressInlineHandle(*this, x, y, hit)))
        PressText(keys, x, y, hit, triple);
    }
  }
  d.PopFlags(2);
  // Where the press left the caret is a place the user may want to go back to.
  d.RememberEditPos(d.Caret);
}

// The branches run from the special to the general, and the first match wins. The key tests are
// exact: Ctrl with Shift is neither ctrlOnly nor shiftOnly and goes on to the plain branches.
void TDocForm::PressText(uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit, bool triple) {
  TDoc& d = *Doc;
  const bool ctrlOnly = keys == (MK_LBUTTON | MK_CONTROL);
  const bool shiftOnly = keys == (MK_LBUTTON | MK_SHIFT);
  const bool alt = IsKeyDown(VK_MENU);
  const bool zone = (hit.InCellZone || hit.InColumnZone || hit.InRowZone) && hit.CellBox;
  if (zone && keys == MK_LBUTTON && !alt) {
    PressTableZone(hit, triple);
    return;
  }
  if (zone && keys == (MK_LBUTTON | MK_CONTROL)) {
    if (!ToolPressIsSilent()) PlayEventSound(kClickSound);
    AddTableZone(hit, triple);
    return;
  }
  if (hit.Pos.Pos.Par == INT32_MIN || d.IsParInactive(hit.Pos.Pos.Par)) return;

  // An Alt+click starts a block selection.
  if (alt && keys == MK_LBUTTON && !d.ActiveHeaderFooter) {
    d.MoveCaretTo(hit.Pos, 4);
    BlockSel = TBlockSel{};
    // Start and current point begin equal, so ApplyBlockSelection returns at once until the
    // pointer reaches another position or x.
    BlockSel.Start = BlockSel.Current = hit.Pos;
    BlockSel.StartX = BlockSel.CurrentX = hit.LineX;
    StateFlags |= dfBlockSelecting;
    CaptureMouse();
    return;
  }

  if (!ToolPressIsSilent()) PlayEventSound(kClickSound);
  const bool inSelection = hit.OnSelection != 0;
  const bool hasSelection = d.HasSelection();
  const bool shapesSelected = d.SelectedObjects && d.SelectedObjects->Count > 0;
  // A link is looked for only when nothing is selected; with a selection, a press on a link is
  // treated as one on ordinary text.
  TField* linkField = hasSelection ? nullptr : LinkFieldAt(hit.Pos.Pos);
  int32_t lineStart = 0, lineLength = -1;
  HitLine(d, hit, lineStart, lineLength);
  const bool onObject = hit.OnInlineObject && hit.InlineObject && !hit.InMargin;
  // Takes the object's single character. Flags are 4 where SaveSelectionBase has just kept the old
  // ranges and 0 where the new selection replaces them.
  const auto selectObject = [&](uint8_t flags) {
    d.SelectInPar(hit.CharPos.Pos.Par, hit.CharPos.Pos.Offset, 1, flags);
    MoveCaretVisibly(d.Anchor);
  };

  // Ctrl on a link field is left out here, so that it reaches the plain branch below, which
  // records the link press.
  if (ctrlOnly && !linkField && !inSelection && !hit.OnListNumber) {
    if (!hit.InMargin) {
      if (!hasSelection && !shapesSelected) {
        if (hit.OnLink) {
          // A web or e-mail address in the text opens with Ctrl+click.
          d.MoveCaretTo(hit.Pos, 0);
          PlayEventSound(kLinkClickSound);
          WideString address;
          d.GetSpanText(hit.Link, 0, address);
          ExecuteCommandWithParam(kOpenLinkCommand, &address);
        } else {
          TTextRange sentence{};
          d.GetSentenceAt(hit.Pos, sentence);
          d.SelectRangeRec(sentence, 0);
          // The anchor goes to the sentence's start and the caret to its end, and the drag then
          // extends by sentences.
          d.Anchor = d.Selection->Active()->Start;
          MoveCaretVisibly(d.Selection->Active()->End);
          SelectUnit = suSentences;
          StateFlags |= dfMouseSelecting;
          CaptureMouse();
        }
      } else {
        // Another range joins the selection: the drag adds it to the saved ones; a picture in
        // the text joins as its one character.
        d.PushFlag(dsKeepSelectedShapes);
        d.SaveSelectionBase();
        if (onObject) {
          selectObject(4);
        } else {
          d.MoveCaretTo(hit.Pos, 0);
          SelectUnit = suChars;
          d.Anchor = d.Caret;
          Mouse.PressHitPos = hit.Pos;
          StateFlags |= dfMouseSelecting;
          CaptureMouse();
        }
        d.PopFlag();
      }
    } else if (!hasSelection && !shapesSelected) {
      d.SelectAll();
      MoveCaretVisibly(d.Anchor);
      Perform(WM_CANCELMODE);
    } else if (lineLength >= 0) {
      d.PushFlag(dsKeepSelectedShapes);
      d.SaveSelectionBase();
      d.SelectInPar(hit.Pos.Pos.Par, lineStart, lineLength, 4);
      d.Anchor = TLinePos{TTextPos{hit.Pos.Pos.Par, lineStart}, hit.Pos.Page, hit.Pos.Line};
      MoveCaretVisibly(d.Anchor);
      StateFlags |= dfMouseSelecting;
      SelectUnit = suLines;
      CaptureMouse();
      d.PopFlag();
    }
  } else if (ctrlOnly && inSelection && triple) {
    d.SaveSelectionBase();
    d.SelectInPar(hit.Pos.Pos.Par, 0, 0x7FFFFFFF, 4);
    d.Anchor = TLinePos{TTextPos{hit.Pos.Pos.Par, 0}, hit.Pos.Page, 0};
    MoveCaretVisibly(d.Anchor);
    StateFlags |= dfMouseSelecting;
    SelectUnit = suParagraphs;
    CaptureMouse();
  } else if (ctrlOnly && inSelection && hit.CellBox && d.IsTablePar(hit.Pos.Pos.Par)) {
    // Ctrl+click on a selected cell takes the cell out of the selection.
    TTextRange cell{};
    d.GetCellRange(hit.Pos.Pos.Par, cell);
    d.SaveSelectionBase();
    // The cut is made in the saved ranges and the selection is then set from them, so both agree
    // before the selection is normalised.
    TakeOutRange(d, *d.SavedSelections[0], cell);
    d.Selection->Assign(*d.SavedSelections[0]);
    d.NormalizeSelection();
    d.SelectionChanged();
    d.Paint(0, nullptr);
    RequestUIUpdate();
    // If the cell was all that was selected, no active range is left to take a start from, and the
    // anchor falls back to the clicked position.
    d.Anchor = d.HasSelection() ? d.Selection->Active()->Start : hit.Pos;
    MoveCaretVisibly(d.Anchor);
  } else if (shiftOnly) {
    TTextRange scope{};
    d.GetEditScope(scope);
    // A Shift+click outside the paragraphs of the current edit scope is ignored, so a selection
    // cannot be stretched across its border.
    if (hit.Pos.Pos.Par >= scope.Start.Pos.Par && hit.Pos.Pos.Par <= scope.End.Pos.Par) {
      // With a selection the old anchor stays and only the other end moves; without one the
      // extension starts at the caret.
      if (!hasSelection) d.Anchor = d.Caret;
      ExtendSelectionTo(hit.Pos);
    }
  } else if (!hit.InMargin && !hit.OnListNumber) {
    if (linkField) {
      // Nothing is opened yet: the press and its point are only recorded, and the code below still
      // places the caret and starts a selection.
      StateFlags |= dfLinkPressed;
      Mouse.LinkPressPoint = TPoint{x, y};
    }
    if (!inSelection && onObject) {
      // A picture in the text is taken whole, as the one character it is, ready for its handles.
      selectObject(0);
      d.ScrollToRect(hit.InlineRect, 0, false);
    } else if (!inSelection) {
      d.MoveCaretTo(hit.Pos, 4);
      StateFlags |= dfMouseSelecting;
      SelectUnit = suChars;
      d.Anchor = d.Caret;
      Mouse.PressHitPos = hit.Pos;
      CaptureMouse();
    } else if (triple) {
      d.SelectInPar(hit.Pos.Pos.Par, 0, 0x7FFFFFFF, 0);
      d.Anchor = TLinePos{TTextPos{hit.Pos.Pos.Par, 0}, hit.Pos.Page, 0};
      MoveCaretVisibly(d.Anchor);
      StateFlags |= dfMouseSelecting;
      SelectUnit = suParagraphs;
      CaptureMouse();
    } else {
      const bool ctrl = keys & MK_CONTROL;
      d.PushFlagOr(dsKeepSelectedShapes, ctrl);
      // With the option off, only a single range gives way to placing the caret; a selection of
      // several ranges still goes on to the drag branch.
      if (!(EditOptions.Flags & kDragTextOption) && d.HasSingleRangeSelection()) {
        // Without dragging of text a click simply places the caret.
        d.MoveCaretTo(hit.Pos, 4);
      } else {
        // This only prepares a drag: the selection stays, and the starting point is kept in screen
        // coordinates. Ctrl marks a copy from the outset; without it the press is marked as a
        // click in the selection.
        StateFlags |= dfDropTargetActive;
        StateFlags &= ~dfDragStatusShown;
        Mouse.DragOriginScreenPos = Application().CursorPos();
        StateFlags |= ctrl ? dfDragDropCopy : dfClickInSelection;
        d.MoveCaretTo(hit.Pos, 0);
      }
      d.PopFlag();
      CaptureMouse();
    }
  } else if (hit.OnFoldButton) {
    d.ToggleFold(hit.Pos);
  } else if (hit.OnListNumber && MouseToolMode() == 0) {
    // A list number selects its item; Ctrl adds items to the ones chosen by their numbers or
    // takes one out again; a triple click takes the whole list.
    int32_t ctrlPar = INT32_MIN;
    // ctrlPar names the item to add or take out, and INT32_MIN means a fresh choice. Ctrl counts
    // only while a list number selection exists; in the other cases such a selection is dropped
    // first.
    if (!triple && ctrlOnly && d.ListNumberSelection)
      ctrlPar = hit.Pos.Pos.Par;
    else if (d.ListNumberSelection)
      d.DropSelection(0);
    SelectListItems(hit.Pos, triple ? 3 : 1, ctrlPar);
  } else if (triple) {
    d.SelectAll();
    MoveCaretVisibly(d.Anchor);
  } else if (lineLength >= 0) {
    // A click in the selection margin selects the line beside it.
    d.SelectInPar(hit.Pos.Pos.Par, lineStart, lineLength, 0);
    d.Anchor = TLinePos{TTextPos{hit.Pos.Pos.Par, lineStart}, hit.Pos.Page, hit.Pos.Line};
    MoveCaretVisibly(d.Anchor);
    StateFlags |= dfMouseSelecting;
    SelectUnit = suLines;
    CaptureMouse();
  }
  // The column and page rectangle kept for vertical key moves belong to the old caret position, so
  // they are dropped.
  GoalX = INT32_MIN;
  PageKeyRect = TRect{};
}

// Replaces the selection with a column, cell or row, the column zone winning over the cell zone
// and the row being what remains. A triple click takes the whole document from a column or row
// zone and the table from a cell zone; both return before the capture, so no drag follows them.
void TDocForm::PressTableZone(const THitTestRec& hit, bool triple) {
  TDoc& d = *Doc;
  const int32_t par = hit.CellBox->CellRange.Start.Pos.Par;
  if (triple && (hit.InColumnZone || hit.InRowZone)) {
    d.SelectAll();
    d.Anchor = d.Selection->Active()->Start;
    MoveCaretVisibly(d.Anchor);
    return;
  }
  if (hit.InColumnZone) {
    SelectColumns(par, par, false);
    SelectUnit = suColumns;
  } else if (hit.InCellZone && triple) {
    TTextRange table{};
    d.GetTableRange(par, table);
    // The flag is pushed for this one selection call and popped straight after it.
    d.PushFlag(dsNoRectCells);
    d.SelectRange(table.Start.Pos.Par, 0, table.End.Pos.Par, 0x7FFFFFFF, 0);
    d.PopFlag();
    d.Anchor = table.Start;
    MoveCaretVisibly(d.Anchor);
    return;
  } else if (hit.InCellZone) {
    TTextRange cell{};
    d.GetCellRange(par, cell);
    d.SelectRangeRec(cell, 0);
    SelectUnit = suCells;
  } else {
    TTextRange row{};
    d.GetRowRange(par, row);
    d.SelectRangeRec(row, 0);
    SelectUnit = suRows;
  }
  d.Anchor = d.Selection->Active()->Start;
  // The pressed cell's first paragraph is kept as the drag's starting cell.
  Mouse.PressCellPar = par;
  MoveCaretVisibly(d.Anchor);
  StateFlags |= dfMouseSelecting;
  CaptureMouse();
  GoalX = INT32_MIN;
  PageKeyRect = TRect{};
}

// Works as a toggle on the saved selection: a range that is not yet selected joins it, and one
// that already lies inside a saved range is cut out.
void TDocForm::AddTableZone(const THitTestRec& hit, bool triple) {
  TDoc& d = *Doc;
  const int32_t par = hit.CellBox->CellRange.Start.Pos.Par;
  d.SaveSelectionBase();
  TPooledFragment added;
  // The count must be 0 here, because a count still at 0 further down means that r itself is the
  // range to add.
  added->SetCount(0);
  TTextRange r{};
  if (hit.InCellZone && triple) {
    d.GetTableRange(par, r);
  } else if (hit.InColumnZone) {
    int32_t l, rr;
    d.GetCellBounds(par, l, rr);
    d.GetTableRange(par, r);
    TPooledFragment cells(d.GetCellsInColumns(r, kNotPlaced, l, rr, 0));
    added->Assign(*cells);
    SelectUnit = suColumns;
  } else if (hit.InCellZone) {
    d.GetCellRange(par, r);
    SelectUnit = suCells;
  } else {
    d.GetRowRange(par, r);
    SelectUnit = suRows;
  }
  if (added->Count() == 0) added->InsertRange(0, r);
  TCompoundFragment& saved = *d.SavedSelections[0];
  // Only an addition of one range can come out again, and one saved range must cover it whole: two
  // neighbours that cover it together do not count. A column of several ranges is therefore added.
  bool inside = added->Count() == 1 && !IsFragmentEmpty(&saved);
  if (inside) {
    inside = false;
    for (int32_t i = 0; i < saved.Count() && !inside; ++i)
      inside = CompareTextPos(saved.Ranges(i)->Start.Pos, r.Start.Pos) <= 0 &&
               CompareTextPos(r.End.Pos, saved.Ranges(i)->End.Pos) <= 0;
  }
  if (inside) {
    // A range already selected comes out again.
    TakeOutRange(d, saved, r);
    d.Selection->Assign(saved);
  } else {
    d.Selection->Assign(*added);
    if (!IsFragmentEmpty(&saved)) d.Selection->AppendRanges(saved);
    // Only an addition starts a drag; after a range was taken out the mouse is not captured.
    StateFlags |= dfMouseSelecting;
    CaptureMouse();
  }
  d.NormalizeSelection();
  d.SelectionChanged();
  d.Paint(0, nullptr);
  RequestUIUpdate();
  d.Anchor = d.HasSelection() ? d.Selection->Active()->Start : hit.Pos;
  Mouse.PressCellPar = par;
  MoveCaretVisibly(d.Anchor);
}

// The two paragraphs may come in either order, as the span runs from the smaller left edge to the
// larger right one: cells at 200 to 300 and 0 to 100 give 0 to 300. The table is looked up from
// parA alone, so parB has to lie in the same one. If no cells are found the selection stays as it
// was.
void TDocForm::SelectColumns(int32_t parA, int32_t parB, bool keepSaved) {
  TDoc& d = *Doc;
  int32_t l1, r1, l2, r2;
  d.GetCellBounds(parA, l1, r1);
  d.GetCellBounds(parB, l2, r2);
  TTextRange table{};
  d.GetTableRange(parA, table);
  TCompoundFragment* cells = d.GetCellsInColumns(table, kNotPlaced, std::min(l1, l2), std::max(r1, r2), 0);
  if (!IsFragmentEmpty(cells)) {
    if (keepSaved && !IsFragmentEmpty(d.SavedSelections[0])) {
      d.Selection->Assign(*d.SavedSelections[0]);
      d.Selection->AppendRanges(*cells);
    } else {
      d.Selection->Assign(*cells);
    }
    d.NormalizeSelection();
    d.SelectionChanged();
    d.Paint(0, nullptr);
    RequestUIUpdate();
  }
  // The fragment is released on every path, as the selection was filled by Assign or AppendRanges
  // and did not take it over.
  ReleaseFragment(cells);
}

// Starts at the field found for the position and follows OpenAtStart until a field counts as a
// link. A hyperlink field always does; a page or note reference does only if parsing its code sets
// the hyperlink flag, and otherwise the search goes on, so such a reference can still lead to a
// hyperlink field further along the chain.
TField* TDocForm::LinkFieldAt(const TTextPos& pos) const {
  if (!Doc) return nullptr;
  TField* f = Doc->FindFieldAt(pos, nullptr, nullptr, 255, 0);
  for (; f; f = f->OpenAtStart) {
    if (f->Kind != fkField) continue;
    if (f->Type == ftHyperlink) return f;
    if (f->Type == ftPageRef || f->Type == ftNoteRef) {
      bool hyperlink = false;
      WideString name;
      if (f->Type == ftPageRef)
        ParsePageRefField(f->Code, &hyperlink, nullptr, name);
      else
        ParseNoteRefField(f->Code, &hyperlink, nullptr, name);
      if (hyperlink) return f;
    }
  }
  return nullptr;
}
