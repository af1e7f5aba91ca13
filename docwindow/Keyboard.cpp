// The key-down road of the document window: what the window handles itself, what goes to the
// hot keys and the commands, and what key-ups, dead keys and system keys do.
#include <algorithm>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "docwindow/DocForm.h"
#include "docwindow/FastNav.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/MouseInput.h"
#include "docwindow/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

// Process-wide: the 31-bit tick of the latest key notification.
uint32_t gLastKeyTick = 0;

// The window's process-wide Ctrl-tap count for the fast navigation pop-up: the tick of the latest
// lone Ctrl release and how many came in a row.
uint32_t gCtrlTapTick = 0;
int32_t gCtrlTapCount = 0;

constexpr uint32_t kListKeysFlag = 0x400;
constexpr uint32_t kEnterSelectsMatches = 0x40000;
constexpr TCommandId kPromoteListItem = 9340, kDemoteListItem = 9341;

// Arrow keys on selected shapes: the step in twips, the larger one once a key has been held this
// long, and the sizes a key resize keeps within.
constexpr int32_t kNudgeStep = 20, kNudgeFastStep = 160;
constexpr uint32_t kNudgeFastAfterMs = 2000;
constexpr int32_t kKeyResizeMin = 360, kKeyResizeMax = 31680;

bool IsNavigationKey(uint16_t vk) { return vk >= VK_PRIOR && vk <= VK_DOWN; }
bool IsModifierKey(uint16_t vk) { return vk >= VK_SHIFT && vk <= VK_MENU; }

uint8_t ShiftFromKeyData(intptr_t keyData) {
  const uint32_t d = static_cast<uint32_t>(keyData);
  uint8_t s = 0;
  if (d & KF_SHIFTDOWN_BIT) s |= ssShift;
  if (d & KF_ALTDOWN_BIT) s |= ssAlt;
  if (d & KF_CTRLDOWN_BIT) s |= ssCtrl;
  return s;
}

bool LongOperationRuns() { return (CommandStateFlags() & kCmdLongOperation) != 0; }


}  // namespace

// Ends what a navigation key or a mouse press ends: typing over several ranges and an open composition.
void CancelPendingInput(TDoc& d) {
  if (d.OvertypeMulSel) d.DeactivateOvertypeMulSel();
  if (d.Composition) {
    if (TUiHost* host = Application().Host()) host->CancelComposition();
    d.CancelComposition();
  }
}

void TDocForm::CNKeyDown(TMessage& m) {
  if (LongOperationRuns()) return;
  // A key without Alt makes a character of its own: the manager's wish to swallow the character
  // of an earlier Alt key, which made none here (Alt with an arrow), must not take this one.
  TakeSuppressedChar();
  const uint16_t vk = static_cast<uint16_t>(m.WParam);
  const uint8_t shift = ShiftFromKeyData(m.LParam);
  if (CustomizingToolbars()) {
    // While the toolbars are customised F1 opens the help of the command whose hint shows.
    if (vk == VK_F1 && HintHelpShowing()) m.Result = TranslateKey(shift, vk) ? 1 : 0;
    return;
  }
  if (!AcceptsTyping()) return;
  TDoc& d = *Doc;
  const bool repeat = (static_cast<uint32_t>(m.LParam) & KF_REPEAT_BIT) != 0;
  const bool nav = IsNavigationKey(vk);

  if (nav) CancelPendingInput(d);
  if (!IsModifierKey(vk)) {
    d.LastCaretMove = 0;
    ++KeyDownCount;
    if (d.HoverState != 0) d.EndHoverHighlight(0);
  }
  d.ResetSearchStart();
  const uint32_t tick = GetTickCount() & 0x7FFFFFFFu;
  if (tick != gLastKeyTick) gLastKeyTick = tick;
  if (!(shift & ssAlt) && (vk == VK_PRIOR || vk == VK_NEXT || (vk >= VK_LEFT && vk <= VK_DOWN)))
    d.ForgetEditPos(d.Caret);
  LastKeyCode = vk;
  if (!IsModifierKey(vk)) gCtrlTapTick = 0, gCtrlTapCount = 0;

  // The window's own keys before the hot keys.
  const bool noSelection = !d.HasSelection();
  const bool plainOrShift = (shift & ~ssShift) == 0;
  auto writable = [&] { return !d.CheckReadOnly(); };
  bool handled = false;
  if (d.PreviewMode) {
    // The preview changes nothing: its keys go to the hot keys, which refuse the editing commands.
  } else if (vk == VK_RETURN && noSelection && d.IsTablePar(d.Caret.Pos.Par) && d.IsRowEndPar(d.Caret.Pos.Par)) {
    // Enter on a row's end marker adds a row after it.
    if (writable()) d.DoOperation0(okInsertRowsBelow);
    handled = true;
  } else if (vk == VK_RETURN && (EditOptions.Flags & kEnterSelectsMatches) && d.MatchState == -2 &&
             d.MatchCount() > 1) {
    d.SelectAllMatches();
    handled = true;
  } else if (vk == VK_TAB && plainOrShift && noSelection && d.SelectedObjects && d.SelectedObjects->Count > 0) {
    CycleSelectedShapes(!(shift & ssShift));
    handled = true;
  } else if (vk >= VK_LEFT && vk <= VK_DOWN && plainOrShift && noSelection && d.SelectedObjects &&
             d.SelectedObjects->Count > 0) {
    if (writable()) NudgeSelectedShapes(vk, (shift & ssShift) != 0);
    handled = true;
  } else if (vk == VK_TAB && plainOrShift && d.IsTablePar(d.Caret.Pos.Par) && !d.IsRowEndPar(d.Caret.Pos.Par)) {
    if (writable()) {
      if (shift & ssShift)
        d.GoToPrevCell(d.Caret.Pos.Par);
      else
        d.DoOperation0(okGoToNextCell);
    }
    handled = true;
  } else if ((EditOptions.Flags & kListKeysFlag) && noSelection && d.Caret.Pos.Offset == 0 &&
             ((vk == VK_BACK && IsCommandEnabled(kPromoteListItem)) ||
              (vk == VK_TAB && (IsCommandEnabled(kPromoteListItem) || IsCommandEnabled(kDemoteListItem))))) {
    ExecuteCommand(vk == VK_BACK ? kPromoteListItem : kDemoteListItem);
    handled = true;
  } else if (vk == VK_BACK && noSelection && d.Caret.Pos.Offset == 0 && shift == 0 &&
             d.Par(d.Caret.Pos.Par)->Format.Get(TParFormat::List) > 0) {
    // Backspace at a list item's start takes the paragraph out of the list.
    if (d.ConfirmStyleListOverride() && writable()) d.DoOperation0(okRemoveListFormat);
    handled = true;
  }
  if (handled) {
    m.Result = 1;
  } else if (DeadCharPending == 0) {
    // The key's command may close the document, and this window goes with it.
    const uint32_t handle = Handle();
    m.Result = TranslateKey(shift, vk) ? 1 : 0;
    if (Application().FindWindowByHandle(handle) != this) return;
  } else if (vk == VK_RETURN) {
    // A dead key waits for its character: Enter runs at its key-up, after the character came.
    DeferredEnter = 1;
    DeferredEnterShift = shift;
  }
  if (m.Result != 0) {
    StateFlags &= ~dfExtendingSelection;
    if (vk != VK_PRIOR && vk != VK_NEXT) PageKeyRect = TRect{};
    if (!IsModifierKey(vk) && !((vk == VK_PRIOR || vk == VK_NEXT || vk == VK_UP || vk == VK_DOWN) && !(shift & ssAlt)))
      ClearGoalColumn();
    return;
  }

  if (nav && (shift & ssShift))
    StateFlags |= dfExtendingSelection;
  else
    StateFlags &= ~dfExtendingSelection;
  if ((vk == VK_PRIOR || vk == VK_NEXT || vk == VK_UP || vk == VK_DOWN) && !(shift & ssAlt)) {
    EnsureGoalColumn();
  } else if (!IsModifierKey(vk)) {
    ClearGoalColumn();
    PageKeyRect = TRect{};
  }
  if ((vk == VK_CAPITAL || vk == VK_NUMLOCK) && !repeat) {
    if (TypingSoundEnabled()) PlayKeySound(vk == VK_CAPITAL ? 12420 : 12430);
    StateFlags |= vk == VK_CAPITAL ? dfCapsLockDown : dfNumLockDown;
  }
  if (nav) {
    NavigationKey(vk, shift);
    m.Result = 1;
  }
  if (vk != VK_PRIOR && vk != VK_NEXT) PageKeyRect = TRect{};
  StateFlags &= ~dfExtendingSelection;
  if (nav) HideTypingPopups();
}

void TDocForm::WMKeyDown(TMessage& m) {
  if (LongOperationRuns()) return;
  const uint16_t vk = static_cast<uint16_t>(m.WParam);
  if (vk == VK_CONTROL && (StateFlags & (dfMouseSelecting | dfOleDragging))) StateFlags |= dfDragDropCopy;
  if (vk == VK_ESCAPE && Doc) {
    // The Esc cascade: a mode of the window, then an open composition, then the selection.
    if (StateFlags & dfEscConsumedByHotKey) {
      StateFlags &= ~dfEscConsumedByHotKey;
    } else if (StateFlags & kDocCancelMask) {
      StateFlags &= ~kDocCancelMask;
    } else if (Doc->PreviewMode) {
      // Esc leaves the preview; the window may be another document's by the time it returns.
      ExecuteCommand(290);
      m.Result = 1;
      return;
    } else if (Doc->Composition) {
      CancelPendingInput(*Doc);
    } else if (Doc->SelectedObjects && Doc->SelectedObjects->Count > 0) {
      Doc->SelectedObjects->Clear();
      Doc->ScheduleUpdate(0);
    } else if (Doc->HasSelection()) {
      Doc->MoveCaretByKey(Doc->Caret, 1, VK_ESCAPE);
    }
    m.Result = 1;
  }
}

void TDocForm::WMKeyUp(TMessage& m) {
  if (LongOperationRuns()) return;
  const uint16_t vk = static_cast<uint16_t>(m.WParam);
  const bool loneCtrl = vk == VK_CONTROL && KeyDownCount == 0;
  KeyDownCount = 0;
  NudgeStartTick = 0;
  // Alt released after keypad digits: the manager types the collected code.
  if (HotKeyCollectingAltCode() && HotKeySysKeyUp(vk)) m.Result = 1;
  if (DeferredEnter) {
    DeferredEnter = 0;
    const uint32_t handle = Handle();
    TranslateKey(DeferredEnterShift, VK_RETURN);
    if (Application().FindWindowByHandle(handle) != this) return;
  }
  if (vk == VK_CONTROL) {
    StateFlags &= ~dfDragDropCopy;
    if (!loneCtrl) return;
    // Three quick Ctrl taps open the fast navigation pop-up.
    const uint32_t now = GetTickCount();
    if (gCtrlTapTick != 0 && now - gCtrlTapTick <= static_cast<uint32_t>(SystemMetrics().DoubleClickTime))
      ++gCtrlTapCount;
    else
      gCtrlTapCount = 1;
    gCtrlTapTick = now;
    if (gCtrlTapCount >= 3) {
      gCtrlTapCount = 0;
      gCtrlTapTick = 0;
      ShowFastNavigationPopup();
    }
  }
}

void TDocForm::WMDeadChar(TMessage& m) { DeadCharPending = static_cast<int32_t>(m.WParam); }

void TDocForm::WMSysKeyDown(TMessage& m) {
  if (LongOperationRuns()) return;
  if (HotKeySysKeyDown(static_cast<uint16_t>(m.WParam), ShiftFromKeyData(m.LParam))) m.Result = 1;
}

void TDocForm::WMSysKeyUp(TMessage& m) {
  if (LongOperationRuns()) return;
  if (HotKeySysKeyUp(static_cast<uint16_t>(m.WParam))) m.Result = 1;
}

void TDocForm::WMSysChar(TMessage& m) {
  if (LongOperationRuns()) return;
  const uint8_t shift = static_cast<uint8_t>(Application().ShiftState() & 7);
  // A character whose key already found an action (Alt+X) goes no further, not to the menu bar.
  if (HotKeySysChar(static_cast<char16_t>(m.WParam), shift) || HotKeyActionTried()) m.Result = 1;
}

void TDocForm::NudgeSelectedShapes(uint16_t vk, bool resize) {
  TDoc& d = *Doc;
  const uint32_t now = GetTickCount();
  if (NudgeStartTick == 0) NudgeStartTick = now == 0 ? 1 : now;
  const int32_t step = now - NudgeStartTick > kNudgeFastAfterMs ? kNudgeFastStep : kNudgeStep;
  const bool horizontal = vk == VK_LEFT || vk == VK_RIGHT;
  const int32_t sign = vk == VK_LEFT || vk == VK_UP ? -1 : 1;
  TList* shapes = AcquireList();
  TFormatShapesRequest request;
  for (int32_t i = 0; i < d.SelectedObjects->Count; ++i) {
    TShape* s = d.SelectedObjects->Get<TShape>(i);
    if (!s || s->IsDeleted() || !s->IsFloating()) continue;
    TShapeProps props = s->Props;
    const TRect& was = s->Current;
    if (resize) {
      // Left and Down shrink, Right and Up grow, the width in proportion to the height.
      const int32_t dh = vk == VK_RIGHT || vk == VK_UP ? step : -step;
      const int32_t h = was.Height() + dh;
      const int32_t w = was.Height() > 0 ? was.Width() + MulDiv(dh, was.Width(), was.Height()) : was.Width();
      if (w < kKeyResizeMin || w > kKeyResizeMax || h < kKeyResizeMin || h > kKeyResizeMax) continue;
      props = ShapePropsAtRect(*s, TRect{was.left, was.top, was.left + w, was.top + h});
    } else if (d.ViewKind == 0) {
      const int32_t dx = horizontal ? sign * step : 0, dy = horizontal ? 0 : sign * step;
      props = ShapePropsAtRect(*s, TRect{was.left + dx, was.top + dy, was.right + dx, was.bottom + dy});
      if (horizontal && props.GetProp(spPosH) != 0) continue;
      if (!horizontal && props.GetProp(spPosV) != 0) continue;
    } else {
      // The draft views show no page: Left and Right step the alignment (left, centre, right).
      if (!horizontal) continue;
      const int32_t align = props.GetProp(spPosH);
      if (align < 1 || align > 3 || align + sign < 1 || align + sign > 3) continue;
      props.SetProp(spPosH, align + sign);
    }
    if (props.IsEqual(s->Props)) continue;
    shapes->Add(s);
    request.Props.push_back(std::move(props));
  }
  if (shapes->Count > 0) {
    // The shapes stay selected while the operation puts the caret at their anchor.
    TFlagScope keep(d, dsKeepSelectedShapes);
    d.DoOperation3(okFormatShapes, reinterpret_cast<TOpArg>(shapes), 0, reinterpret_cast<TOpArg>(&request));
  }
  ReleaseList(shapes);
}

void TDocForm::CycleSelectedShapes(bool forward) {
  TDoc& d = *Doc;
  TShape* current = d.SelectedObjects->Get<TShape>(0);
  d.FormatAllPages();
  if (!d.Pages || d.Pages->Count == 0) return;
  TTextRange scope;
  d.GetTextScope(scope);
  // A page's shapes anchored in the text scope, by top, left and z-order (the other way back).
  auto candidates = [&](int32_t pageIndex) {
    std::vector<TShape*> v;
    TPage* page = d.Pages->Get<TPage>(pageIndex);
    for (int32_t i = 0; page && page->Shapes && i < page->Shapes->Count; ++i) {
      TShape* s = page->Shapes->Get<TShape>(i);
      int32_t par = 0, offset = 0;
      if (s && s->AnchorPos(par, offset) && par >= scope.Start.Pos.Par && par <= scope.End.Pos.Par) v.push_back(s);
    }
    std::stable_sort(v.begin(), v.end(), [](const TShape* a, const TShape* b) {
      if (a->Current.top != b->Current.top) return a->Current.top < b->Current.top;
      if (a->Current.left != b->Current.left) return a->Current.left < b->Current.left;
      return a->Props.ZOrder < b->Props.ZOrder;
    });
    if (!forward) std::reverse(v.begin(), v.end());
    return v;
  };
  const int32_t pages = d.Pages->Count;
  int32_t currentPage = -1;
  std::vector<TShape*> onPage;
  for (int32_t p = 0; p < pages && currentPage < 0; ++p) {
    onPage = candidates(p);
    if (std::find(onPage.begin(), onPage.end(), current) != onPage.end()) currentPage = p;
  }
  if (currentPage < 0) return;
  TShape* found = nullptr;
  const auto at = std::find(onPage.begin(), onPage.end(), current);
  if (at + 1 != onPage.end()) found = *(at + 1);
  // The other pages in turn, round the document; not while a header or footer is edited.
  for (int32_t k = 1; !found && !d.ActiveHeaderFooter && k < pages; ++k) {
    const std::vector<TShape*> other = candidates(((forward ? currentPage + k : currentPage - k) % pages + pages) % pages);
    if (!other.empty()) found = other.front();
  }
  if (!found && onPage.front() != current) found = onPage.front();
  if (!found) return;
  int32_t par = 0, offset = 0;
  if (found->AnchorPos(par, offset) && par != d.Caret.Pos.Par) {
    TLinePos to{};
    to.Pos = TTextPos{par, offset};
    d.MoveCaretTo(to, 0);
    d.Anchor = d.Caret;
  }
  d.SelectedObjects->Clear();
  d.SelectedObjects->Add(found);
  TLinePos shown{};
  shown.Pos = TTextPos{par, offset};
  d.ShowPos(shown);
  d.ScheduleUpdate(0);
  RequestUIUpdate();
}
