// The right and middle buttons of the document window: the context menu of the clicked place,
// the mouse tools' right clicks, and the middle-button pan.
#include <algorithm>
#include <cstdlib>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "docwindow/ContextMenus.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/MouseInput.h"
#include "files/Encryption.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "language/SpellcheckManager.h"
#include "layout/Boxes.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr TCommandId kToolOffCommand = 700;
constexpr TCommandId kSectionBreakCommand = 15650;
// A handler that moved the caret or the selection handles its message once more; more runs than
// this would mean the move did not take, and the menu is shown as things are.
constexpr int32_t kMaxRightPressRuns = 3;
// The pan: offsets up to this many pixels stand still; beyond, the view moves by offset / 20 a tick.
constexpr int32_t kPanDeadZone = 16;
constexpr int32_t kPanDivisor = 20;

}  // namespace

void TDocForm::WMRButtonDown(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  ClearPendingHotKey();
  HideTypingPopups();
  if (rightPressDepth_ == 0) TDocFormBase::WndProc(m);
  if (CustomizingToolbars() || !AcceptsTyping()) return;
  TDoc& d = *Doc;
  d.LastCaretMove = 0;
  CancelPendingInput(d);
  d.PushTwoFlags(dsCaretMoving, dsKeepViewOther);
  CloseBandPopups();
  d.ResetSearchStart();
  if (d.HoverState != 0) d.EndHoverHighlight(0);
  d.FlushPendingSpellcheck(true);

  bool again = false;
  switch (MouseToolMode()) {
    case 3:
      ZoomAt(x, y, true, false, ShiftOfKeys(keys));
      break;
    case 6:
      ExecuteCommand(kToolOffCommand);
      break;
    case 1:
      if (d.PreviewMode) {
        StartHandScroll(x, y);
        break;
      }
      [[fallthrough]];
    default:
      Perform(WM_CANCELMODE);
      if (MouseToolMode() == 1) ExecuteCommand(kToolOffCommand);
      RightPressMenu(m, x, y, again);
  }
  // The place the menu acts on counts as a recent place (not when the next run shows the menu).
  if (!again) d.RememberEditPos(d.Caret);
  d.PopFlags(2);
  if (again) {
    // The caret or the selection moved to the clicked thing: the menu is built for it now.
    ++rightPressDepth_;
    WMRButtonDown(m);
    --rightPressDepth_;
    return;
  }
}

void TDocForm::RightPressMenu(TMessage& m, int32_t x, int32_t y, bool& again) {
  TDoc& d = *Doc;
  const bool mayRunAgain = rightPressDepth_ < kMaxRightPressRuns;
  d.PushFlag(dsKeepView);
  SetFocus();
  d.PopFlag();
  THitTestRec hit;
  HitTest(*this, x, y, hit);
  if (hit.Pos.Pos.Par == INT32_MIN || d.IsParInactive(hit.Pos.Pos.Par)) {
    // A right click on another header or footer while editing them moves the editing there.
    if (hit.Pos.Pos.Par != INT32_MIN && hit.Box && hit.Box->Area == 3 && d.ActiveHeaderFooter && mayRunAgain)
      if (TField* container = d.ContainerOfPar(hit.Pos.Pos.Par); container && container != d.ActiveHeaderFooter) {
        d.SetHeaderFooterMode(container, hit.Pos.Page);
        again = !d.IsParInactive(hit.Pos.Pos.Par);
      }
    return;
  }
  RightClickPos = hit.Pos;
  TLinePos pos = hit.Pos;
  // The field under the point; a hyperlink has menus of its own.
  TField* field = d.FindFieldAt(hit.CharPos.Pos, nullptr, nullptr, 255, fkField);
  while (field && (field->Kind != fkField || field->Type == ftHyperlink)) field = field->OpenAtStart;
  if (field && field->Type != ftSymbol) {
    // The field commands act on the field under the point.
    if (d.HasSelection() && !d.IsPosSelected(hit.CharPos.Pos)) {
      d.SetCaretToPosEnd(hit.CharPos, 4);
      again = mayRunAgain;
      return;
    }
    if (CompareTextPos(d.Caret.Pos, hit.CharPos.Pos) != 0) {
      d.SetCaretToPosEnd(hit.CharPos, 0);
      if (CompareTextPos(d.Caret.Pos, hit.CharPos.Pos) == 0 && mayRunAgain) {
        again = true;
        return;
      }
    }
    pos = hit.CharPos;
  }
  const uint8_t fieldType = field ? field->Type : 255;
  uint16_t set = ContextMenuKinds(fieldType);

  // A floating shape over the text is what the click is on, as for the left button.
  TShape* floating = hit.ShapeHandle ? hit.HandleShape : hit.Shape;
  TShape* object = !floating && hit.InLineH && hit.InLineV
                       ? d.GetInlineObjectAt(hit.CharPos.Pos.Par, hit.CharPos.Pos.Offset)
                       : nullptr;
  const bool shapesSelected = d.SelectedObjects && d.SelectedObjects->Count > 0;
  const bool floatingSelected = floating && shapesSelected && d.SelectedObjects->IndexOf(floating) >= 0;
  // The menu key brought the caret into the selection so that the menu acts on what is selected:
  // the selection is what the press is on, not a place to move the caret to.
  const bool onSelection =
      hit.OnSelection || ((StateFlags & dfKeyboardContextMenu) && d.HasSelection() && d.IsPosSelected(d.Caret.Pos));
  if ((StateFlags & dfKeyboardContextMenu) && !d.HasSelection() && shapesSelected) {
    set |= MenuBit(cmPicture);
  } else if (onSelection || floatingSelected) {
    if (((object && !object->IsHorizontalRule()) || floating) && d.CollectSelectedObjects(nullptr, nullptr, 1) > 0) {
      set |= MenuBit(cmPicture);
    } else if (object && object->IsHorizontalRule() && d.CollectSelectedObjects(nullptr, nullptr, 2) > 0) {
      set |= MenuBit(cmHorizontalLine);
    } else if (SelectionIsMisspelledWord()) {
      ShowSpellMenu(pos);
      set = 0;
    } else {
      set |= MenuBit(cmTextFormat);
    }
  } else if (object) {
    const TTextRange own{hit.CharPos, TLinePos{TTextPos{hit.CharPos.Pos.Par, hit.CharPos.Pos.Offset + 1}, 0, 0}};
    const bool selectedAlready = d.Selection->Count() == 1 && SameTextRange(*d.Selection->Ranges(0), own) &&
                                 CompareTextPos(d.Caret.Pos, d.Anchor.Pos) == 0;
    if (!selectedAlready && mayRunAgain) {
      d.SelectInPar(hit.CharPos.Pos.Par, hit.CharPos.Pos.Offset, 1, 0);
      MoveCaretVisibly(d.Anchor);
      again = true;
      return;
    }
    set |= object->IsHorizontalRule() ? MenuBit(cmHorizontalLine) : MenuBit(cmPicture);
  } else if (floating && d.SelectedObjects) {
    SelectOnlyShape(*floating);
    set |= MenuBit(cmPicture);
  } else {
    if ((d.HasSelection() || CompareTextPos(d.Caret.Pos, pos.Pos) != 0) && mayRunAgain) {
      d.MoveCaretTo(pos, 4);
      if (CompareTextPos(d.Caret.Pos, pos.Pos) == 0) {
        again = true;
        return;
      }
      set = ContextMenuKinds(fieldType);
    }
    bool spelled = false;
    if (!d.PreviewMode && (GeneralOptions.SCFlags & 0x80) && (GeneralOptions.SCFlags & 0x100) &&
        (!IsCommandEnabled(kSectionBreakCommand) ||
         (!d.HasSelection() && hit.CharPos.Pos.Offset < d.ParLength(hit.CharPos.Pos.Par) - 1))) {
      TSpellcheckManager& checker = SpellcheckManager();
      checker.CheckWordAtCaret(d);
      const TSpellWord& w = checker.Word;
      if (w.Length > 0 && (w.Misspelled || w.NoChecker) && w.Language != 1024 && w.Pos.Par == d.Caret.Pos.Par &&
          w.Pos.Offset <= d.Caret.Pos.Offset && d.Caret.Pos.Offset <= w.Pos.Offset + w.Length) {
        UpdateUIIfRequested();
        ShowSpellMenu(pos);
        set = 0;
        spelled = true;
      }
    }
    if (!spelled) set |= MenuBit(cmTextFormat);
  }
  (void)m;
  if (set == 0) return;
  if (d.CurrentList()) {
    TPar* first = d.GetSelStartPar();
    const int32_t level = first ? first->Format.Get(TParFormat::ListLevel) : 0;
    set |= d.CurrentList()->IsLevelBullet(level) ? MenuBit(cmBulletList) : MenuBit(cmNumberList);
  }
  if (d.SelectionWithinOneTable()) set |= MenuBit(cmTable);
  if (!d.HasSelection()) ShowCaretNow();
  UpdateUIIfRequested();
  ShowContextMenus(ClientToScreenPoint(TPoint{x, y}), set);
}

void TDocForm::SelectOnlyShape(TShape& shape) {
  TDoc& d = *Doc;
  d.SelectedObjects->Clear();
  d.SelectedObjects->Add(&shape);
  {
    TFlagScope quiet(d, dsNoSelectionRepaint);
    TFlagScope keep(d, dsKeepSelectedShapes);
    d.DropSelection(0);
  }
  RequestUIUpdate();
  // Editing another shape's wrap outline ends; the shape's own goes on while its text wraps
  // round its outline.
  if (d.PointEditShape && d.PointEditShape != &shape) d.PointEditShape = nullptr;
  if (d.PointEditShape) {
    const int32_t wrap = d.PointEditShape->GetWrapType();
    if (wrap != 4 && wrap != 5) d.PointEditShape = nullptr;
  }
  d.ScheduleUpdate(0);
  d.Repaint();
}

void TDocForm::WMRButtonUp(TMessage& m) {
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  ClearPendingHotKey();
  // The menu came from the press; the release only ends a mouse mode that started meanwhile.
  if (AcceptsTyping() && Doc->IsBusy()) Perform(WM_CANCELMODE);
}

void TDocForm::WMRButtonDblClk(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  TDocFormBase::WndProc(m);
  // The second press of a quick double click comes as this message: it zooms out once more.
  if (AcceptsTyping() && MouseToolMode() == 3) ZoomAt(x, y, true, false, ShiftOfKeys(keys));
}

void TDocForm::WMContextMenu() {
  if (CustomizingToolbars() || !AcceptsTyping()) return;
  TDoc& d = *Doc;
  if (d.HasSelection() && !d.IsPosSelected(d.Caret.Pos)) {
    const TTextRange first = *d.Selection->Ranges(0);
    d.SetCaret(first.End.Pos.Par, std::max(0, first.End.Pos.Offset - 1), 8, 0);
  }
  d.UpdateTypingFormat();
  d.UpdateCaretCoords();
  const TPoint caret = d.CaretWindowPos();
  const TPoint topLeft = ClientToScreenPoint(TPoint{0, caret.y});
  const TPoint bottomRight = ClientToScreenPoint(TPoint{Width(), caret.y + d.CaretHeight});
  ContextMenuExclude = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ContextMenuParams = &ContextMenuExclude;
  StateFlags |= dfKeyboardContextMenu;
  const int32_t x = caret.x - d.CaretXAdjust + 1;
  const int32_t y = caret.y + std::max(1, d.CaretHeight / 2);
  Perform(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(x, y));
  StateFlags &= ~dfKeyboardContextMenu;
  ContextMenuParams = nullptr;
}

void TDocForm::WMMButtonDown(TMessage& m) {
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  ClearPendingHotKey();
  Perform(WM_CANCELMODE);
  SetFocus();
  HideCaret();
  StateFlags |= dfMiddlePanning;
  PanOrigin = TPoint{x, y};
  CaptureMouse();
  ShowPanOrigin();
  if (ContextMenuServices().PanTimer) ContextMenuServices().PanTimer(true);
  // The pan pointer shows at once, without waiting for the mouse to move.
  const TPoint cursor = ScreenToClient(Application().CursorPos());
  Perform(WM_MOUSEMOVE, MK_MBUTTON, MakeLParam(cursor.x, cursor.y));
  TDocFormBase::WndProc(m);
}

void TDocForm::WMMButtonUp(TMessage&) {
  MarkCaretShowPending();
  Perform(WM_CANCELMODE);
}

void MiddleButtonPanStep(TDocForm& form) {
  if (!(form.StateFlags & dfMiddlePanning) || !form.Doc) return;
  TDoc& d = *form.Doc;
  const TPoint origin = form.ClientToScreenPoint(form.PanOrigin);
  const TPoint cursor = Application().CursorPos();
  const int32_t dx = cursor.x - origin.x, dy = cursor.y - origin.y;
  TPoint to{d.ScrollX, d.ScrollY};
  if (std::abs(dx) > kPanDeadZone) to.x += dx / kPanDivisor;
  if (std::abs(dy) > kPanDeadZone) to.y += dy / kPanDivisor;
  d.ClampScrollPos(to);
  if (to.x != d.ScrollX || to.y != d.ScrollY) {
    form.HidePanOrigin();
    d.ScrollTo(to);
  }
  form.ShowPanOrigin();
}

void MiddleButtonPanStep() {
  TDocForm* form = ActiveDocForm();
  if (form && (form->StateFlags & dfMiddlePanning)) {
    MiddleButtonPanStep(*form);
  } else if (ContextMenuServices().PanTimer) {
    ContextMenuServices().PanTimer(false);
  }
}
