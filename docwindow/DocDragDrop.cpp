/*
 * Carries drags between document windows and other programs, on both sides of the drag. On the
 * receiving side, DragEnter decides whether the offered formats can be taken, DragOver turns the
 * movement into ordinary mouse messages, and Drop runs a paste or insert command with the data
 * lent to the clipboard manager. On the sending side, DoDragDrop fills the shared format list and
 * source document, then waits in the platform's drag loop while the data object renders formats on
 * request. A drop into another window of the same process leaves its paste in DropPasteOperation,
 * which DoDragDrop links to the deletion before all three globals are cleared.
 */
#include "docwindow/DocDragDrop.h"

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/StateFlags.h"
#include "docwindow/Clipboard.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/Sounds.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

std::vector<TFormatEtc> DragFormatList;
TDoc* DragSourceDoc = nullptr;
TOperation* DropPasteOperation = nullptr;

namespace {

constexpr uint32_t kDragTextOption = 0x1;    // Edit Flags: drag and drop of text
constexpr uint32_t kDropMarkerBit = 0x2;     // CommandStateFlags: the paste goes to the drop marker
constexpr uint32_t kPasteCommand = 3360;
constexpr uint32_t kInsertClipCommand = 5200;
constexpr uint32_t kDeleteCommand = 3200;
constexpr uint8_t kMoveCaption = 21;
constexpr int kDropSound = 10020;
constexpr uint8_t kCaretDropsSelection = 4;  // MoveCaretTo: a selection goes, nothing is replaced

struct TSoundsSuspended {
  TSoundsSuspended() { SuspendSounds(); }
  ~TSoundsSuspended() { ResumeSounds(); }
};

// The dropped data object stays with the clipboard manager only for one call.
struct TOfferedToManager {
  // The manager keeps a bare pointer, so the items must be declared before this object; they are
  // then destroyed after the pointer is cleared.
  explicit TOfferedToManager(const TClipItems& items) { ClipboardManager().DataObject = &items; }
  ~TOfferedToManager() { ClipboardManager().DataObject = nullptr; }
};

// Callers take this before and after a command and compare the pointers: an unchanged pointer
// means the command added no step. An empty or absent history gives null, which differs from the
// first operation made.
TOperation* NewestOperation(TDoc& d) {
  return d.History && d.History->Count > 0 ? d.History->Get<TOperation>(d.History->Count - 1) : nullptr;
}

// Owned by the form as a component, so nobody else deletes it. The target member is built before
// the constructor body registers it and outlives the destructor body that revokes it.
class TDropTargetHolder : public TComponent {
 public:
  explicit TDropTargetHolder(TDocForm& form) : TComponent(&form), form_(form), target_(&form) {
    RegisterDragDrop(&form_, &target_);
  }
  ~TDropTargetHolder() override { RevokeDragDrop(&form_); }

 private:
  TWindow& form_;
  TDocForm_OLEDragDrop_IDropTarget target_;
};

}  // namespace

// ----- Drop target -------------------------------------------------------------------------------------

uint32_t TDocForm_OLEDragDrop_IDropTarget::EffectFor(uint32_t keyState) const {
  // Shift matters only together with Ctrl: Ctrl alone gives 8 & 12 = 8 and copies, while
  // Ctrl+Shift gives 12, fails the comparison, and moves if the source allows it.
  if (!Accepted) return DROPEFFECT_NONE;
  // Dropped files are pasted, never taken over: their source never deletes them.
  if ((keyState & (MK_SHIFT | MK_CONTROL)) == MK_CONTROL || !(AllowedEffects & DROPEFFECT_MOVE) || HasFiles)
    return DROPEFFECT_COPY;
  return DROPEFFECT_MOVE;
}

void TDocForm_OLEDragDrop_IDropTarget::NoteEffect(uint32_t effect) {
  LastEffect = effect;
  // The drag's status text reads them.
  Owner->OleDragIsClip = HasClip;
  Owner->OleDropEffectCopy = effect == DROPEFFECT_COPY;
}

void TDocForm_OLEDragDrop_IDropTarget::DragEnter(TDataObject& data, uint32_t keyState, TPoint, uint32_t& effect) {
  TDocForm& f = *Owner;
  AllowedEffects = effect;
  effect = DROPEFFECT_NONE;
  // A display's drag may pass over its own window before the source gives it up; the window's
  // own drag is left alone.
  if (FromOwnWindow()) {
    // LastEffect is set directly instead of through NoteEffect, so the status fields of the form's
    // own drag keep their values.
    Accepted = false;
    LastEffect = DROPEFFECT_NONE;
    return;
  }
  // No client point inside the window matches this, so the first DragOver does not mistake its
  // point for a repeated one.
  f.AutoScrollPoint = {-1, -1};
  if (!(EditOptions.Flags & kDragTextOption) || !f.Doc) {
    Accepted = false;
    NoteEffect(DROPEFFECT_NONE);
    return;
  }
  TDoc& d = *f.Doc;
  {
    // Entering needs only what OfferedNames reports; RenderAll is left to Drop, so passing over a
    // window does not render the content.
    const TClipItems names = OfferedNames(data);
    TOfferedToManager offered(names);
    TClipboardManager& m = ClipboardManager();
    m.Open(0);
    HasClip = m.HasFormat(ClipFmtClipLibrary);
    HasFiles = m.HasFormat(CF_HDROP);
    const bool acceptable = m.CanPaste() || HasFiles || HasClip;
    m.Close();
    // A source that allows only linking is refused here, as is a read-only document, whatever
    // formats are offered.
    Accepted = acceptable && (AllowedEffects & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) && !d.IsReadOnly();
  }
  if (Accepted) {
    {
      TSoundsSuspended quiet;
      d.Activate();
    }
    f.HideCaret();
    f.StateFlags = (f.StateFlags | dfDropTargetActive | dfOleDragging) & ~dfDragStatusShown;
    f.Mouse.DragOriginScreenPos = Application().CursorPos();
    // The flag records a marker that is on screen, so it is set only when XorMarker answers true,
    // and a marker already drawn is not toggled again.
    if (!(f.StateFlags & dfCaretMarkerDrawn) && d.XorMarker()) f.StateFlags |= dfCaretMarkerDrawn;
    effect = EffectFor(keyState);
  }
  NoteEffect(effect);
}

// The first test matters for drags from outside: with no source document, a form without a
// document would otherwise compare null with null and count as the source.
bool TDocForm_OLEDragDrop_IDropTarget::FromOwnWindow() const { return DragSourceDoc && DragSourceDoc == Owner->Doc; }

void TDocForm_OLEDragDrop_IDropTarget::DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) {
  TDocForm& f = *Owner;
  if (FromOwnWindow()) {
    effect = DROPEFFECT_NONE;
    return;
  }
  const TPoint p = f.ScreenToClient(screen);
  // Saved before the mouse message, which may overwrite both. If the point was (40, 5) with tick
  // 1000 and is (40, 5) again afterwards, tick 1000 is put back and the wait goes on; a new point
  // keeps its new tick.
  const TPoint point = f.AutoScrollPoint;
  const uint32_t tick = f.AutoScrollTick;
  // The window's mouse handling moves the caret and the drop marker and arms auto-scrolling.
  Application().SendMessage(&f, WM_MOUSEMOVE, keyState, MakeLParam(p.x, p.y));
  // Calls at one point keep arriving: they do not restart the auto-scroll time.
  if (f.AutoScrollPoint.x == point.x && f.AutoScrollPoint.y == point.y) f.AutoScrollTick = tick;
  // Worked out on each call because the user may press or release Ctrl during the drag.
  effect = EffectFor(keyState);
  NoteEffect(effect);
}

void TDocForm_OLEDragDrop_IDropTarget::DragLeave() {
  if (!FromOwnWindow()) Owner->Perform(WM_CANCELMODE);
}

void TDocForm_OLEDragDrop_IDropTarget::Drop(TDataObject& data, uint32_t keyState, TPoint, uint32_t& effect) {
  TDocForm& f = *Owner;
  // Performed at once, not posted, so the timer, drag feedback and mouse state are cleared before
  // the document changes.
  f.Perform(WM_CANCELMODE);
  const TClipItems items = RenderAll(data);
  TOfferedToManager offered(items);
  TClipboardManager& m = ClipboardManager();
  m.Open(0);
  const bool pasteable = m.CanPaste();
  m.Close();
  if (TDoc* doc = f.Doc) {
    TDoc& d = *doc;
    d.PushFlag(dsKeepView);
    // The caret stays where it is; only the selection is given up, so the paste cannot replace it.
    // The flag pushed before must be popped right after.
    d.MoveCaretTo(d.Caret, kCaretDropsSelection);
    d.PopFlag();
    // Lives until the end of this block, so the command is silent but the drop sound played after
    // it is heard.
    TSoundsSuspended quiet;
    TCommandTargetScope target(&d);
    if (pasteable) {
      const TOperation* before = NewestOperation(d);
      // The bit is shared by all commands, so it is set for this one paste and cleared straight
      // after it.
      CommandStateFlags() |= kDropMarkerBit;
      ExecuteCommand(kPasteCommand);
      CommandStateFlags() &= ~kDropMarkerBit;
      // Only a paste that made an operation is linked to the source's deletion.
      TOperation* paste = NewestOperation(d);
      if (DragSourceDoc && paste != before) DropPasteOperation = paste;
    } else {
      ExecuteCommand(kInsertClipCommand);
    }
  }
  PlayEventSound(kDropSound);
  TApplication& app = Application();
  if (TWindow* main = app.MainForm(); main && main->Visible() && main->Enabled() && app.Host())
    app.Host()->PresentWindow(main, std::string());
  effect = EffectFor(keyState);
  LastEffect = effect;
}

// ----- Data object, enumerator and drop source ---------------------------------------------------------

TDocForm_OLEDragDrop_IDataObject::TDocForm_OLEDragDrop_IDataObject(TDocForm* owner, TDoc* doc)
    : Owner(owner), Doc(owner ? owner->Doc : doc) {}

// A format without a MIME name is left out here, though QueryGetData still answers for it.
std::vector<TDragFormat> TDocForm_OLEDragDrop_IDataObject::Formats() {
  std::vector<TDragFormat> formats;
  for (const TFormatEtc& fe : DragFormatList) {
    const std::string mime = ClipFormatMime(fe.cfFormat);
    if (!mime.empty()) formats.push_back({mime, fe.tymed});
  }
  return formats;
}

int32_t TDocForm_OLEDragDrop_IDataObject::QueryGetData(const TFormatEtc& format) const {
  // Only the low 16 bits of the format number and one shared storage kind have to match; a request
  // for storage 1 | 4 matches an entry offering 1. Aspect and index are not compared.
  for (const TFormatEtc& fe : DragFormatList)
    if ((fe.cfFormat & 0xFFFF) == (format.cfFormat & 0xFFFF) && (fe.tymed & format.tymed)) return kS_OK;
  return kDV_E_FORMATETC;
}

bool TDocForm_OLEDragDrop_IDataObject::GetData(const TDragFormat& format, std::string& data) {
  const uint32_t cf = ClipFormatOfMime(format.Mime, false);
  if (!Doc || QueryGetData({cf, 1, -1, format.Storage}) != kS_OK) return false;
  TClipItems medium;
  ClipboardManager().Copy(*Doc, cf, &medium);
  // The name is derived again from the format number, so it is matched in the form ClipFormatMime
  // gives, not as the caller spelled it. The copy may yield several items; the first match is
  // moved out.
  const std::string mime = ClipFormatMime(cf);
  for (auto& [m, bytes] : medium)
    if (m == mime) {
      data = std::move(bytes);
      return true;
    }
  return false;
}

int32_t TDocForm_OLEDragDrop_IDataObject::EnumFormatEtc(
    uint32_t direction, std::unique_ptr<TDocForm_OLEDragDrop_IEnumFormatEtc>& out) const {
  // Cleared first, so a refused direction leaves the caller with null.
  out.reset();
  if (direction != 1) return kE_NOTIMPL;
  out = std::make_unique<TDocForm_OLEDragDrop_IEnumFormatEtc>();
  return kS_OK;
}

int32_t NextFormatEtcs(const std::vector<TFormatEtc>& list, int32_t& position, uint32_t count, TFormatEtc* out,
                       uint32_t* fetched) {
  // The output needs room for count records. With 2 formats, position 1 and count 3, one record is
  // written, position becomes 2, fetched is 1 and the answer is kS_FALSE. A position skipped past
  // the end yields no records.
  uint32_t n = 0;
  while (n < count && position >= 0 && static_cast<size_t>(position) < list.size())
    out[n++] = list[static_cast<size_t>(position++)];
  if (fetched) *fetched = n;
  return n == count ? kS_OK : kS_FALSE;
}

// This is the live list, not a copy: an enumerator holds only its position and finds nothing once
// the drag has cleared the list.
const std::vector<TFormatEtc>& TDocForm_OLEDragDrop_IEnumFormatEtc::Formats() { return DragFormatList; }

TDragAnswer TDocForm_OLEDragDrop_IDropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  TApplication& app = Application();
  // The window ends its drag mode once the drag is over.
  if (Owner && (escapePressed || !(keyState & MK_LBUTTON))) app.PostMessage(Owner, WM_CANCELMODE);
  // Back over its own window (or a child of it: rulers, panes): the window's own drag goes on.
  if (TWindow* under = WindowAtScreenPoint(app.CursorPos()); under && (under == Owner || under->Parent() == Owner))
    return dragCancel;
  if (escapePressed) return dragCancel;
  return (keyState & MK_LBUTTON) ? dragContinue : dragDrop;
}

// A drag from outside has a null source document and so also activates the pane. The effect is
// left as it came.
void TSVInactivePane_OLEDragDrop_IDropTarget::DragEnter(TDataObject&, uint32_t, TPoint, uint32_t&) {
  // The pane under the pointer becomes the active view; the window's own target takes the drag on.
  if (Doc && DragSourceDoc != Doc) Doc->SwapSplitPanes(false);
}

// ----- The drag out of a window ---------------------------------------------------------------------

void InstallDocDropTarget(TDocForm& form) { new TDropTargetHolder(form); }

bool DoDragDrop(TDoc& source, bool& moved, bool finishMove) {
  moved = false;
  TDocForm* form = DocFormOf(&source);
  // Refuses a second drag before the cleanup object below exists, so the running drag's globals
  // are not cleared.
  if (DragSourceDoc) return false;
  DragFormatList = {{ClipFmtRtf, 1, -1, TYMED_HGLOBAL}};
  if (source.IsSingleObjectSelected()) {
    DragFormatList.push_back({CF_ENHMETAFILE, 1, -1, TYMED_ENHMF});
    DragFormatList.push_back({CF_BITMAP, 1, -1, TYMED_GDI});
  } else {
    DragFormatList.push_back({CF_UNICODETEXT, 1, -1, TYMED_HGLOBAL});
  }
  struct TDragState {
    ~TDragState() {
      DragSourceDoc = nullptr;
      DropPasteOperation = nullptr;
      DragFormatList.clear();
    }
  } state;
  DragSourceDoc = &source;
  TDocForm_OLEDragDrop_IDataObject data(form, &source);
  TDocForm_OLEDragDrop_IDropSource dropSource(form);
  uint32_t effect = DROPEFFECT_NONE;
  // Returns only when the drag is over; a drop into a window of this process has by then set
  // DropPasteOperation.
  const bool dropped = ::DoDragDrop(data, dropSource, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect) == dragDrop;
  moved = dropped && effect == DROPEFFECT_MOVE;
  if (moved && finishMove) {
    const TOperation* before = NewestOperation(source);
    {
      TCommandTargetScope target(&source);
      // Set before the command runs, so that the deletion is made with the move caption.
      source.CaptionOverride = kMoveCaption;
      ExecuteCommand(kDeleteCommand);
    }
    TOperation* deletion = NewestOperation(source);
    // The link needs a recorded paste, a deletion that really added a step, and two different
    // documents. A drop into another program leaves no paste, so the deletion stands alone.
    if (DropPasteOperation && deletion && deletion != before && DropPasteOperation->Doc != &source) {
      TOperation::Link(deletion, DropPasteOperation);
      DropPasteOperation->Caption = kMoveCaption;
    }
  }
  return dropped;
}
