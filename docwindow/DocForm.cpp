// The document window.
#include "docwindow/DocForm.h"

#include <algorithm>

#include "docwindow/DocDragDrop.h"
#include "docwindow/Ruler.h"
#include "docwindow/Scrolling.h"

#include "controls/FileTypeGlyph.h"
#include "controls/FileTypeIcon.h"

#include "document/Document.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SaveCommands.h"
#include "files/StandIns.h"
#include "foundation/CaptionLink.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "foundation/Containers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiConsts.h"

namespace {

TSaveQuestion& SaveQuestion() {
  static TSaveQuestion ask;
  return ask;
}

// The offsets of the last cascaded window, shared by all document windows.
TCascadeOffsets& Cascade() {
  static TCascadeOffsets offsets;
  return offsets;
}

// Posted to a window whose close button agreed: closes its document after the close is over.
constexpr uint32_t kDocCloseMessage = WM_USER + 0x3D0;

// The caption of an operation that adds the missing header and footer containers.
constexpr uint8_t kHeaderFooterCaption = SOpCaptionHeaderAndFooter - SOpCaptionOperation;

TDocFormBase* MakeDocForm(TDoc* doc, TComponent* owner) {
  auto* form = new TDocForm(doc, owner);
  // A child of the main window is cascaded below the one made before it.
  auto* frame = dynamic_cast<TForm*>(owner);
  // The hint facility asks controls with a hint, and the window's frame is the control around it:
  // the frame hands the question of the link and note tips to the window.
  if (frame) {
    frame->Hint = u" ";
    frame->SetHandler(CM_HINTSHOW, [form](TMessage& m) { form->CMHintShow(m); });
    frame->OnCloseQuery = [form](TObject*, bool& canClose) { canClose = form->FormCloseQuery(); };
    frame->OnClose = [form](TObject*) { form->FormClose(); };
    frame->SetHandler(WM_MDIACTIVATE, [form](TMessage& m) { form->WMMDIActivate(m); });
  }
  auto* mainForm = frame ? dynamic_cast<TForm*>(frame->Parent()) : nullptr;
  if (mainForm && mainForm->IsMdiFrame) {
    // The window's record follows what the user does with the frame.
    // The frames of the windows the start-up opens wait for its end, which paints the whole
    // main window again.
    frame->SetHandler(WM_NCPAINT, [frame](TMessage& m) {
      if (m.LParam && !(DocOpenFlags() & kDocOpenStartup)) PaintMdiDecoration(*frame, *reinterpret_cast<TCanvas*>(m.LParam));
    });
    frame->SetHandler(WM_WINDOWPOSCHANGED, [form, frame](TMessage&) {
      const TWindowPlacement p = GetWindowPlacement(*frame);
      form->Placement = p.NormalRect;
      form->WindowState = p.State;
    });
    const TRect area = MainClientRect();
    const bool onlyChild = mainForm->MdiChildren().size() <= 1;
    const TRect r = CascadePlacement(area.Width(), area.Height(), onlyChild,
                                     GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE), Cascade());
    SetWindowPlacement(*frame, TWindowPlacement{mdiNormal, r});
    form->Placement = r;
  }
  return form;
}

}  // namespace

TDocForm::TDocForm(TDoc* doc, TComponent* owner) : TDocFormBase(doc, owner) {
  MinFrameSize = kMinDocWindowSize;
  InstallScrollBars(*this);
  InstallRulers(*this);
  InstallDocDropTarget(*this);
}

bool TDocForm::AcceptsTyping() const { return !Application().Terminated() && Doc && Doc->Form == this; }

bool TDocForm::CaretMayShow() const {
  if (!Doc || !Focused()) return false;
  if (Doc->HasSelection()) return false;
  if (Doc->SelectedObjects && Doc->SelectedObjects->Count > 0) return false;
  if (Doc->Flag(dsPreviewDocument)) return false;
  if (Doc->IsBusyLenient()) return false;
  return Doc->TypingFeedbackState <= 3;
}

bool TDocForm::MarkCaretShowPending() {
  StateFlags &= ~dfCaretShowPending;
  const bool may = CaretMayShow();
  if (may) StateFlags |= dfCaretShowPending;
  return may;
}

void TDocForm::ShowCaretNow() {
  if (CustomizingToolbars()) return;
  Application().ShowCaret(this);
  StateFlags = (StateFlags & ~dfCaretShowPending) | dfCaretShown;
  CaretShown = true;
}

void TDocForm::HideCaret() {
  if (!CaretShown) return;
  Application().HideCaret(this);
  CaretShown = false;
  StateFlags &= ~dfCaretShown;
}

void TDocForm::UpdateCaret() {
  if (!AcceptsTyping()) return;
  TApplication& app = Application();
  const bool focused = Focused();
  if (focused) {
    HideCaret();
    if (app.Caret().Owner == this) app.DestroyCaret();
  }
  Doc->UpdateTypingFormat();
  if (focused) app.CreateCaret(this, Doc->CaretWidth, Doc->CaretHeight, Doc->CaretBits);
  Doc->UpdateCaretCoords();
  if (focused) {
    Doc->PlaceSystemCaret();
    MarkCaretShowPending();
  }
}

TPoint TDocForm::ClientToDoc(int32_t x, int32_t y) const {
  const int32_t sx = Doc ? Doc->ScrollX : 0, sy = Doc ? Doc->ScrollY : 0;
  return TPoint{x - TextRect.left + sx, y - TextRect.top + sy};
}

TPoint TDocForm::DocToClient(int32_t x, int32_t y) const {
  const int32_t sx = Doc ? Doc->ScrollX : 0, sy = Doc ? Doc->ScrollY : 0;
  return TPoint{x - sx + TextRect.left, y - sy + TextRect.top};
}

bool TDocForm::PtInTextRect(TPoint p) const {
  return p.x >= TextRect.left && p.x < TextRect.right && p.y >= TextRect.top && p.y < TextRect.bottom;
}

bool TDocForm::FormCloseQuery() {
  if (CustomizingToolbars()) return false;
  if (!Doc || !Doc->Modified || Doc->SpecialDoc) return true;
  // A history whose only step made the header and footer containers, or whose only step since
  // the save changed nothing of the text, leaves nothing worth asking about.
  if (Doc->History && Doc->History->Count == 1 && Doc->HistoryIndex == 0) {
    auto* op = Doc->History->Get<TOperation>(0);
    if (op && op->Caption == kHeaderFooterCaption) return true;
  }
  if (Doc->History && Doc->HistoryIndex == Doc->SavePoint + 1 && Doc->HistoryIndex >= 0 &&
      Doc->HistoryIndex < Doc->History->Count) {
    auto* op = Doc->History->Get<TOperation>(Doc->HistoryIndex);
    if (op && op->LeavesTextUnchanged()) return true;
  }
  // The window asked about comes to the front, so that the question is seen with its document
  // (closing the main window asks every document in turn).
  Doc->Activate();
  WideString name;
  Doc->GetFileName(name);
  int answer;
  if (SaveQuestion()) {
    answer = SaveQuestion()(name);
  } else {
    const int r = ShowMessageDlg(FormatMsg(SDocumentHasBeenModifiedSave, {name}), mkConfirmation, mbYes | mbNo | mbCancel);
    answer = r == mrYes ? 1 : r == mrNo ? 2 : 0;
  }
  if (answer == 2) return true;
  if (answer != 1) return false;
  // Closes only when the save went through.
  return Doc->Save() == srSaved;
}

void TDocForm::FormClose() {
  // The frame hides itself after this; the document goes when the message is over.
  Application().PostMessage(this, kDocCloseMessage);
}

void TDocForm::UpdateWindowIcon() {
  TForm* frame = DocFormFrame(this);
  if (!AcceptsTyping() || !frame) return;
  WideString name;
  Doc->GetFileName(name);
  if (LowerExtension(name).empty()) name += Utf8ToWide(DocFormatExtension(Doc->Format));
  std::shared_ptr<TBitmap> icon = FileTypeIcon(name, 16 * ScreenPixelsPerInch() / 96, WindowIconBackground());
  if (icon == WindowIcon) return;
  SetCaptionIcon(*frame, icon.get());
  // The icon shown before goes only now that the frame no longer shows it.
  WindowIcon = std::move(icon);
}

void TDocForm::CancelMode() {
  // A cancelled mouse mode stops scrolling by itself and leaves no drawing behind.
  TDoc& d = *Doc;
  const uint32_t state = StateFlags;
  const bool dragging = d.IsBusyLenient();
  KillTimer(kAutoScrollTimer);
  EraseDragFeedback();
  // A shape move that chose another anchor, or a moved anchor marker, lays out again now.
  if (((state & dfMovingShapes) && ShapeDragAnchorPar >= 0) || (state & dfDraggingShapeAnchor)) d.ScheduleUpdate(0);
  if (ShapeDragPage >= 0) {
    // The candidate anchor the view showed goes with the drag.
    ShapeDragPage = ShapeDragAnchorPar = -1;
    d.Paint(0, nullptr);
  }
  for (TWindow* ruler : Rulers)
    if (ruler) ruler->Perform(WM_CANCELMODE);
  SetStatusMessage(WideString());
  EndHandScroll();
  StateFlags &= ~kDocCancelMask;
  // An ended drag selection keeps what it selected; the anchor follows it.
  if (state & dfMouseSelecting) {
    if (!d.HasSelection())
      d.Anchor = d.Caret;
    else
      d.Anchor = CompareTextPos(d.Caret.Pos, d.Selection->Active()->Start.Pos) == 0 ? d.Selection->Active()->End
                                                                                       : d.Selection->Active()->Start;
  }
  if (d.SavedSelections[0]) d.SavedSelections[0]->Reset();
  ReleaseMouse();
  if (dragging) UpdateCaret();
  HideTypingPopups();
}

void TDocForm::WMMDIActivate(TMessage& m) {
  TForm* frame = DocFormFrame(this);
  const uint32_t activated = static_cast<uint32_t>(m.LParam);
  if (AcceptsTyping()) {
    // A hover effect belongs to the window being left.
    if (TDoc* active = GetActiveDoc()) active->EndHoverHighlight(0);
    if (frame && activated == frame->Handle()) {
      SetStatusMessage(WideString());
      RequestUIUpdate();
    }
  }
  if (activated == 0) {
    SetActiveDoc(nullptr);
    return;
  }
  const std::vector<TDoc*>& docs = OpenDocumentList();
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    TDoc* doc = *it;
    TForm* docFrame = doc->Form ? DocFormFrame(doc->Form) : nullptr;
    if (docFrame && docFrame->Handle() == activated && doc->Form->Doc == doc) {
      SetActiveDoc(doc);
      return;
    }
  }
  // The window of a document still being opened: its opening makes it the active one.
  if (auto* w = dynamic_cast<TForm*>(Application().FindWindowByHandle(activated)))
    for (TWindow* c : w->Children())
      if (auto* f = dynamic_cast<TDocFormBase*>(c); f && f->Doc) return;
  SetActiveDoc(nullptr);
}

void TDocForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case kDocCloseMessage:
      if (AcceptsTyping()) {
        PlayEventSound(2040);
        // Frees this window: nothing of it may be touched after the call.
        GetDocDispatcher().CloseDoc(Doc, false);
      }
      return;
    case WM_SETFOCUS:
      TDocFormBase::WndProc(m);
      if (AcceptsTyping()) {
        if (CaretMayShow()) UpdateCaret();
        RequestUIUpdate();
      }
      return;
    case WM_KILLFOCUS: {
      TDocFormBase::WndProc(m);
      HideCaret();
      TApplication& app = Application();
      if (app.Caret().Owner == this) app.DestroyCaret();
      if (!(StateFlags & dfSystemDragging)) StateFlags &= ~kDocFocusLossMask;
      StateFlags &= ~dfCaretShowPending;
      // A drag does not outlive the focus: the mouse and the drawn feedback go back.
      if (app.Capture() == this) ReleaseMouse();
      EraseDragFeedback();
      HideTypingPopups();
      return;
    }
    case CN_KEYDOWN:
      CNKeyDown(m);
      return;
    case CN_CHAR:
      CNChar(m);
      return;
    case WM_KEYDOWN:
      WMKeyDown(m);
      return;
    case WM_CONTEXTMENU:
      TDocFormBase::WndProc(m);
      if (m.Result == 0) {
        WMContextMenu();
        m.Result = 1;
      }
      return;
    case WM_KEYUP:
      WMKeyUp(m);
      return;
    case WM_DEADCHAR:
      WMDeadChar(m);
      return;
    case WM_SYSKEYDOWN:
      WMSysKeyDown(m);
      if (m.Result == 0) TDocFormBase::WndProc(m);
      return;
    case WM_SYSKEYUP:
      WMSysKeyUp(m);
      if (m.Result == 0) TDocFormBase::WndProc(m);
      return;
    case WM_SYSCHAR:
      WMSysChar(m);
      if (m.Result == 0) TDocFormBase::WndProc(m);
      return;
    case WM_IME_STARTCOMPOSITION:
      // The composition shows in the text: no window of the input method, only its candidates.
      PlaceCompositionWindow();
      return;
    case WM_IME_COMPOSITION:
      WMImeComposition(m);
      return;
    case WM_IME_ENDCOMPOSITION:
      WMImeEndComposition(m);
      return;
    case WM_MOUSEWHEEL:
      WMMouseWheelMessage(m);
      return;
    case WM_CANCELMODE:
      if (AcceptsTyping()) CancelMode();
      TDocFormBase::WndProc(m);
      return;
    case WM_CAPTURECHANGED:
      // The capture taken away (Esc among others) ends the drag it served.
      TDocFormBase::WndProc(m);
      if (StateFlags & kDocCancelMask) Perform(WM_CANCELMODE);
      return;
    case WM_LBUTTONDOWN:
      WMLButtonDown(m);
      return;
    case WM_LBUTTONDBLCLK:
      WMLButtonDblClk(m);
      return;
    case WM_MOUSEMOVE:
      TrackTipTarget(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
      WMMouseMove(m);
      return;
    case WM_LBUTTONUP:
      WMLButtonUp(m);
      return;
    case CM_HINTSHOW:
      CMHintShow(m);
      return;
    case WM_RBUTTONDOWN:
      WMRButtonDown(m);
      return;
    case WM_RBUTTONUP:
      WMRButtonUp(m);
      return;
    case WM_RBUTTONDBLCLK:
      WMRButtonDblClk(m);
      return;
    case WM_MBUTTONDOWN:
      WMMButtonDown(m);
      return;
    case WM_MBUTTONUP:
      WMMButtonUp(m);
      return;
    case WM_TIMER:
      if (m.WParam == kAutoScrollTimer) {
        WMTimer(m);
        return;
      }
      TDocFormBase::WndProc(m);
      return;
    default:
      TDocFormBase::WndProc(m);
  }
}

TDocForm* ActiveDocForm() { return DocFormOf(GetActiveDoc()); }

TDocForm* DocFormOf(TDoc* doc) { return doc ? dynamic_cast<TDocForm*>(doc->Form) : nullptr; }

void SetSaveQuestion(TSaveQuestion ask) { SaveQuestion() = std::move(ask); }

bool& CustomizingToolbars() {
  static bool customizing = false;
  return customizing;
}

TColor& WindowIconBackground() {
  static TColor color = Theme::kWindow;
  return color;
}

TRect CascadePlacement(int32_t areaWidth, int32_t areaHeight, bool onlyChild, int32_t step, TCascadeOffsets& offsets) {
  if (onlyChild) {
    offsets = TCascadeOffsets{};
  } else {
    offsets.X += step;
    offsets.Y += step;
  }
  if (2 * kMinDocWindowSize + offsets.X >= areaWidth || 2 * kMinDocWindowSize + offsets.Y >= areaHeight)
    offsets = TCascadeOffsets{};
  return TRect{offsets.X + 6, offsets.Y + 6, areaWidth - 12, areaHeight - 12};
}

void InstallDocWindow() {
  SetDocFormFactory(&MakeDocForm);
  ActiveDocKeyRepeating() = [] {
    TDocForm* form = ActiveDocForm();
    return form && form->KeyDownCount > 1;
  };
  DocIconLink() = [](TDoc* doc) {
    if (TDocForm* form = DocFormOf(doc)) form->UpdateWindowIcon();
  };
  SetDocWindowCloseQueryHook([](TDoc* doc) {
    TDocForm* form = DocFormOf(doc);
    return form ? form->FormCloseQuery() : !doc->Modified;
  });
}

void ServeDocWindowRequests(TDoc* doc) {
  TDocForm* form = DocFormOf(doc);
  if (form && doc == GetActiveDoc() && form->AcceptsTyping() && (form->StateFlags & dfCaretShowPending))
    form->ShowCaretNow();
}
