/*
 * Runs the clip library panel: a folder tree, the clips of the selected folder, and an optional
 * preview below them. Refresh brings the library up to date, rebuilds the tree or refills the list
 * as the change requires, and ends in Synchronise, which turns the list's selection into
 * ClipLibraryOptions.RecentClip. The insert by drag, the viewer and the preview all work from that
 * one setting. Previews are not drawn at once: a stale mark in PendingUIMarks is set, and
 * ClipLibPreviewIdle draws later. While Ready is false, the tree and check box handlers ignore
 * changes the panel makes itself.
 */
#include "docwindow/ClipLibPanel.h"

#include <algorithm>
#include <cstdlib>

#include "controls/CommandBar.h"
#include "controls/TreeView.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "docwindow/Clipboard.h"
#include "files/ClipLibrary.h"
#include "files/PictureFileLoad.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "files/Dispatcher.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr TCommandId kInsertClipCommand = 5200;
constexpr TCommandId kDeleteClipCommand = 5205;
constexpr int32_t kThumbnailsFlag = 0x1;  // ClipLib Flags: thumbnails in picture folders
constexpr int32_t kPreviewFlag = 0x2;     // ClipLib Flags: the preview area shown
constexpr uint32_t kDragTextOption = 0x1;  // Edit Flags: drag and drop
constexpr int kDragStartSound = 10000;
constexpr int kNoneMsg = 195;
constexpr int kPreviewMsg = 198;
constexpr int kFoldersMsg = 1852;
constexpr int kClipsMsg = 1853;
constexpr int kThumbnailsMsg = 1854;
constexpr int kShowPreviewMsg = 1855;

// Null while there is no panel: the constructor sets it and the destructor clears it. The pointer
// does not own the panel.
TClipLibPanel*& ThePanel() {
  static TClipLibPanel* panel = nullptr;
  return panel;
}

// The panel's gaps and heights grow with the interface font.
int32_t Scaled(int32_t v) { return ScaleByGuiFont(v); }

// A bit of the ClipLib Flags setting, as a check box shows it.
void SetClipFlag(int32_t bit, bool on) {
  ClipLibraryOptions.Flags = on ? (ClipLibraryOptions.Flags | bit) : (ClipLibraryOptions.Flags & ~bit);
}

// The box of what was painted on the white page: the rows and columns holding another colour.
TRect ContentBox(TBitmap& b) {
  // The box starts inside out (left at the width, right at 0), so the first coloured pixel sets
  // all four sides. Right and bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
  TRect box{b.Width(), b.Height(), 0, 0};
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      if ((b.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
  // No coloured pixel was found, so the sides are still inside out; callers get an empty box with
  // width and height 0.
  if (box.left >= box.right) return {0, 0, 0, 0};
  return box;
}

}  // namespace

// ----- The list -----------------------------------------------------------------------------------

TClipListBox::TClipListBox(TComponent* owner, TClipLibPanel& panel) : TNonFlickListBox(owner), panel_(panel) {
  // The list's double click runs the command held in Tag, so changing Tag changes what a double
  // click does.
  Tag = kInsertClipCommand;
  SetHandler(CN_KEYDOWN, [](TMessage& m) {
    if (m.WParam == VK_DELETE) {
      ExecuteCommand(kDeleteClipCommand);
      m.Result = 1;
    }
  });
}

// The cases only add to the inherited behaviour: every message still goes on to the base class at
// the end.
void TClipListBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      // Kept in the list's own coordinates; MouseMoved measures the drag distance from here. The
      // words are read as signed because a captured mouse can report positions left of or above
      // the list.
      panel_.MouseDownPoint = {LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
      // The list follows the mouse while the button is held, so that a drag that leaves it at
      // once still starts.
      Application().SetCapture(this);
      break;
    case WM_LBUTTONUP:
      // Released only when the list still holds the capture, so that another control's capture is
      // left alone.
      if (Application().Capture() == this) Application().ReleaseCapture();
      break;
    case WM_RBUTTONDOWN: {
      const int i = ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
      // A folder without clips still has one row, the "(None)" text, so a valid index alone does
      // not mean that a clip was hit.
      if (i >= 0 && panel_.FolderHasClips()) {
        SetItemIndex(i);
        RequestUIUpdate();
      }
      break;
    }
    case WM_MOUSEMOVE:
      MouseMoved(m);
      break;
    default:
      break;
  }
  TNonFlickListBox::WndProc(m);
}

// Either starts a drag and returns, or brings the hint up to date for the item under the mouse.
void TClipListBox::MouseMoved(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  const TSystemMetrics& sm = InterfaceMetrics();
  const TShiftState shift = Application().ShiftState();
  // Either axis is enough. With a DragWidth of 4, a press at x = 10 becomes a drag at x = 14 or x
  // = 6, even with no vertical movement.
  const bool moved = std::abs(p.x - panel_.MouseDownPoint.x) >= sm.DragWidth ||
                     std::abs(p.y - panel_.MouseDownPoint.y) >= sm.DragHeight;
  if ((m.WParam & MK_LBUTTON) && !(shift & (ssShift | ssCtrl | ssAlt)) && (EditOptions.Flags & kDragTextOption) &&
      moved && panel_.FolderHasClips() && !DragInProgress()) {
    RequestUIUpdate();
    // The drop inserts RecentClip: it becomes the clip pressed on now, not at the next refresh.
    panel_.Synchronise();
    PlayEventSound(kDragStartSound);
    // The capture taken on the press is given back before the drag begins, as the drag follows the
    // mouse itself until it ends.
    if (Application().Capture() == this) Application().ReleaseCapture();
    // Both objects live on the stack for the length of the DoDragDrop call. The data object
    // carries no clip content, which is why Synchronise has to set RecentClip first.
    TClipLib_OLEDragDrop_IDataObject data;
    TClipLib_OLEDragDrop_IDropSource source;
    uint32_t effect = DROPEFFECT_NONE;
    ::DoDragDrop(data, source, DROPEFFECT_COPY, effect);
    return;
  }
  // The hint of the item under the mouse.
  WideString hint;
  const int i = ItemAt(p);
  TClipLibFolder* folder = panel_.SelectedFolder();
  // The index is checked against the folder's files as well, because the "(None)" row has no file
  // behind it.
  if (i >= 0 && folder && panel_.FolderHasClips() && i < folder->Files.Count()) {
    const WideString path = folder->Path + folder->Files[i];
    hint = ClipDisplayName(path);
    if (panel_.ThumbnailsActive) {
      // For a picture the hint is its name and size, and it stays empty while the cache has no
      // preview of it. Other clips among the thumbnails keep their plain name, which the cell does
      // not show.
      if (IsPictureFileName(path)) hint = InlinePreviewCache().GetPictureHint(path);
    } else {
      TCanvas& mc = MeasureCanvas();
      SetUiFont(mc, FontPixels);
      // The room DrawItem uses before the name: a margin, a 16-pixel icon and a second margin.
      // With a margin of 4 this is 24, so in a row 150 wide a name gets a hint once it is wider
      // than 126 pixels; shorter names are readable in the row itself.
      const int32_t iconRoom = 2 * panel_.BoardMargin + 16;
      if (mc.TextWidth(hint) <= ItemRect(i).Width() - iconRoom) hint.clear();
    }
  }
  // The mouse sends many moves over one item; only a changed text cancels the hint, so a hint on
  // show is not disturbed by small movements.
  if (hint != panel_.hint_) {
    panel_.hint_ = hint;
    Hint = hint;
    CancelHint();
  }
}

// ----- The preview area -----------------------------------------------------------------------------

TClipPreviewArea::TClipPreviewArea(TComponent* owner) : TControl(owner) {
  Color = Theme::kButtonFace;
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    // A release outside the area is no click, as with a button.
    if (ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam))) Click();
  });
  SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) {
    if (!Picture) return;
    // The wheel amount is signed; without the 16-bit cast a turn towards the user could be read as
    // a large positive number.
    const int delta = static_cast<int16_t>(HiWordSigned(static_cast<intptr_t>(m.WParam)));
    // Zero when the picture is lower than the area, so the clamp below has a valid range and the
    // picture stays at the top.
    const int32_t maxY = std::max(0, Picture->Height() - Height());
    // One notch is 120 and moves 3 lines of 16 pixels. A delta of -240 gives -2 notches, so
    // ScrollY grows by 96, up to maxY.
    ScrollY = std::clamp(ScrollY - delta / 120 * 3 * 16, 0, maxY);
    Invalidate();
  });
}

// Takes ownership of the picture. Scrolling starts again at the top left, since the old offset
// could lie beyond the end of the new picture.
void TClipPreviewArea::SetPicture(std::unique_ptr<TBitmap> picture) {
  Picture = std::move(picture);
  ScrollX = ScrollY = 0;
  Invalidate();
}

void TClipPreviewArea::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  // The offsets are negated: scrolling down by 48 draws the picture 48 pixels higher.
  if (Picture) c.Draw(-ScrollX, -ScrollY, *Picture);
}

// ----- The panel ------------------------------------------------------------------------------------

TClipLibPanel::TClipLibPanel(TComponent* owner) : TControl(owner) {
  Color = BoardBackground;
  FoldersLabel = new TNonDlgLabel(this);
  FoldersLabel->SetParent(this);
  FoldersLabel->SetCaption(MsgW(kFoldersMsg));
  Tree = new TTreeView(this);
  Tree->SetParent(this);
  Tree->OnChange = [this](TObject*) { SelectionChanged(); };
  Tree->OnActivate = [this](TObject*) {
    // A double click opens or closes the node.
    if (TTreeNode* n = Tree->Root().FindById(Tree->SelectedId()); n && !n->Children.empty()) {
      n->Collapsed = !n->Collapsed;
      Tree->Rebuild();
      Tree->Invalidate();
    }
  };
  ClipsLabel = new TNonDlgLabel(this);
  ClipsLabel->SetParent(this);
  ClipsLabel->SetCaption(MsgW(kClipsMsg));
  ThumbnailsBox = new TColorCheckBox(this);
  ThumbnailsBox->SetParent(this);
  ThumbnailsBox->SetCaption(MsgW(kThumbnailsMsg));
  ThumbnailsBox->OnClick = [this](TObject*) { ThumbnailsClicked(); };
  List = new TClipListBox(this, *this);
  List->SetParent(this);
  List->OwnerDraw = true;
  List->OnDrawItem = [this](TListBox&, TCanvas& c, int index, const TRect& r, uint8_t state) {
    DrawItem(c, index, r, state);
  };
  // A click only asks for an interface refresh; RecentClip is taken from the list's selection in
  // Synchronise.
  List->OnClick = [](TObject*) { RequestUIUpdate(); };
  List->OnDblClick = [this](TObject*) {
    if (FolderHasClips()) ExecuteCommand(static_cast<TCommandId>(List->Tag));
  };
  BottomPanel = new TPanel(this);
  BottomPanel->SetParent(this);
  BottomPanel->BevelOuter = TPanel::bvNone;
  PreviewBox = new TColorCheckBox(this);
  PreviewBox->SetParent(BottomPanel);
  PreviewBox->SetCaption(MsgW(kShowPreviewMsg));
  PreviewBox->OnClick = [this](TObject*) { PreviewBoxClicked(); };
  PreviewButton = new TCommandBarButton(this);
  PreviewButton->SetParent(BottomPanel);
  PreviewButton->SetCaption(MsgW(kPreviewMsg));
  PreviewButton->OnClick = [this](TObject*) { PreviewClicked(); };
  PreviewArea = new TClipPreviewArea(this);
  PreviewArea->SetParent(BottomPanel);
  PreviewArea->OnClick = [this](TObject*) { PreviewClicked(); };
  // ThumbnailsBox is missing here on purpose of the layout: RefillList shows it only for picture
  // folders that have clips.
  for (TWindow* w : std::initializer_list<TWindow*>{FoldersLabel, Tree, ClipsLabel, List, BottomPanel, PreviewBox,
                                                    PreviewButton, PreviewArea})
    w->Show();
  // The library's folder for the clip commands is the one shown here.
  SetClipCurrentFolderSource([this] { return CurrentFolder; });
  // This hook and its two neighbours capture the panel, so the destructor has to remove all three.
  SetShowNewClipHook([this](const WideString& path) { ShowClip(path); });
  // With PreviewPath empty, the next Synchronise finds that the clip differs from it and marks the
  // preview stale, so the changed file is drawn again although the selection is the same.
  InlinePreviewCache().OnDropped = [this](const WideString& path) {
    if (path == PreviewPath) PreviewPath.clear();
  };
  ThePanel() = this;
  Ready = true;
}

// The library and its preview cache outlive the panel. A hook left installed would call into a
// destroyed object.
TClipLibPanel::~TClipLibPanel() {
  if (ThePanel() == this) ThePanel() = nullptr;
  SetClipCurrentFolderSource(nullptr);
  SetShowNewClipHook(nullptr);
  InlinePreviewCache().OnDropped = nullptr;
  IconCache.Clear();
}

void TClipLibPanel::Resized() {
  // Nothing is arranged before the first Refresh has set LaidOut, nor while no document is active.
  if (LaidOut && GetActiveDoc()) ArrangeControls(Width(), Height());
}

TClipLibPanel* ClipLibPanel() { return ThePanel(); }

void RefreshClipLibPanel() {
  if (TClipLibPanel* p = ThePanel()) p->Refresh();
}

// The list is disabled while it shows only "(None)", so the Enabled test keeps that row from
// counting as a clip. RecentClip can lag behind the list until Synchronise has run, hence the test
// of both.
bool ClipLibPanelHasSelection() {
  const TClipLibPanel* p = ThePanel();
  return p && p->Showing() && p->List->Enabled() && p->List->ItemIndex() >= 0 &&
         !ClipLibraryOptions.RecentClip.empty();
}

void ClipLibPreviewIdle() {
  TClipLibPanel* p = ThePanel();
  // Without a panel or a tree the mark stays set, and the preview is drawn once there is something
  // to show.
  if (!p || !PendingUIMarks().ClipPreviewStale || p->Tree->Root().Children.empty()) return;
  // Cleared before the drawing, so a mark set while drawing survives for the next idle call.
  // Several changes between two idle calls cost one drawing.
  PendingUIMarks().ClipPreviewStale = 0;
  p->UpdatePreview();
}

// A node's id is its index in nodes_, as RebuildTree gave it out. No selection (-1) or an id past
// the end gives null.
TClipLibFolder* TClipLibPanel::FolderOfNode(int32_t id) const {
  return id >= 0 && static_cast<size_t>(id) < nodes_.size() ? nodes_[static_cast<size_t>(id)] : nullptr;
}

TClipLibFolder* TClipLibPanel::SelectedFolder() { return FolderOfNode(Tree->SelectedId()); }

bool TClipLibPanel::FolderHasClips() const {
  const TClipLibFolder* f = FolderOfNode(Tree->SelectedId());
  return f && f->Files.Count() > 0;
}

// Brings tree, list and selection in line with the library. result follows Rescan: 0 leaves tree
// and list alone, 1 refills the list, 2 also rebuilds the tree.
void TClipLibPanel::Refresh() {
  LaidOut = true;
  TClipLibrary& lib = ClipLibrary();
  int result = 0;
  if (PendingUIMarks().ClipLibraryChanged || !lib.Root) result = lib.Rescan();
  // A requested reload rebuilds the tree whatever Rescan answered. The second test covers a
  // library that was already read before this panel had any nodes.
  if (PendingUIMarks().ClipTreeReload || (result == 0 && nodes_.empty())) {
    result = 2;
    PendingUIMarks().ClipTreeReload = 0;
  }
  // Selecting a node below would otherwise run SelectionChanged, which refills the list and
  // selects its first clip instead of the recent one.
  Ready = false;
  if (result == 1 || result == 2) {
    // Result 1 keeps the folder objects, so the nodes stay valid; only a new tree is rebuilt.
    if (result == 2) RebuildTree();
    // The folder of the recent clip is opened again. If the clip is unset or its folder is gone,
    // the root is taken, which is node 0.
    TClipLibFolder* folder = lib.Root->FindByPath(FolderOfPath(ClipLibraryOptions.RecentClip));
    if (!folder) folder = lib.Root.get();
    int32_t id = 0;
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i] == folder) id = static_cast<int32_t>(i);
    Tree->SetSelectedId(id);
    // All nodes below the root are built closed, so the parents must be opened for the selected
    // one to be seen.
    if (TTreeNode* n = Tree->Root().FindById(id)) n->ExpandParents();
    Tree->Rebuild();
    Tree->ScrollIntoView(id);
    Tree->Invalidate();
    CurrentFolder = folder->Path;
  }
  if (result != 0) {
    RefillList();
    if (FolderHasClips()) {
      const WideString name = FileNameOfPath(ClipLibraryOptions.RecentClip);
      const TClipLibFolder* f = SelectedFolder();
      // If the recent clip no longer exists, -1 remains, no item is selected, and Synchronise
      // below empties RecentClip.
      int index = -1;
      for (int i = 0; i < f->Files.Count(); ++i)
        if (SameTextW(f->Files[i], name)) index = i;
      List->SetItemIndex(index);
    }
  }
  Ready = true;
  PendingUIMarks().ClipLibraryChanged = 0;
  // Called for result 0 too, so a selection changed by the user reaches RecentClip even when the
  // library is unchanged.
  Synchronise();
}

// Selects the folder in the tree and fills the list from it. False, with the selection unchanged,
// when the path is not in the library's tree.
bool TClipLibPanel::ShowFolder(const WideString& path) {
  if (nodes_.empty()) Refresh();
  TClipLibFolder* folder = ClipLibrary().Root ? ClipLibrary().Root->FindByPath(path) : nullptr;
  const auto it = std::find(nodes_.begin(), nodes_.end(), folder);
  if (!folder || it == nodes_.end()) return false;
  const auto id = static_cast<int32_t>(it - nodes_.begin());
  Tree->SetSelectedId(id);
  if (TTreeNode* n = Tree->Root().FindById(id)) n->ExpandParents();
  Tree->Rebuild();
  Tree->ScrollIntoView(id);
  Tree->Invalidate();
  // Called directly, so the list follows even if setting the id raised no event. If it did, the
  // second call ends at once because CurrentFolder already matches.
  SelectionChanged();
  Synchronise();
  return true;
}

bool TClipLibPanel::ShowClip(const WideString& path) {
  // Set before Refresh to force a new reading of the disk; a clip just written would not be in the
  // file lists yet.
  PendingUIMarks().ClipLibraryChanged = 1;
  Refresh();
  if (!ShowFolder(FolderOfPath(path))) return false;
  const TClipLibFolder* f = SelectedFolder();
  const WideString name = FileNameOfPath(path);
  // When the file is not found in the folder, the selection stays as Refresh and ShowFolder left
  // it. The result true therefore says that the folder is shown.
  for (int i = 0; f && i < f->Files.Count(); ++i)
    if (SameTextW(f->Files[i], name)) List->SetItemIndex(i);
  Synchronise();
  return true;
}

// Carries the list's selection over to RecentClip and updates what depends on it. Without a
// selected clip RecentClip becomes empty, which leads to the "(None)" preview.
void TClipLibPanel::Synchronise() {
  const TClipLibFolder* f = SelectedFolder();
  WideString clip;
  if (f && FolderHasClips() && List->ItemIndex() >= 0 && List->ItemIndex() < f->Files.Count())
    clip = CurrentFolder + f->Files[List->ItemIndex()];
  ClipLibraryOptions.RecentClip = clip;
  // PreviewPath is the clip last given to the preview, so an unchanged selection causes no new
  // drawing.
  if (clip != PreviewPath) PendingUIMarks().ClipPreviewStale = 1;
  {
    const bool saved = Ready;
    Ready = false;  // setting the box is no click of the user
    PreviewBox->SetChecked((ClipLibraryOptions.Flags & kPreviewFlag) != 0);
    Ready = saved;
  }
  PreviewButton->SetVisible(FolderHasClips());
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::RebuildTree() {
  // Part of the layout key in ArrangeControls: a new tree can have the same selected id and size
  // as the old one and must still be arranged.
  ++TreeBuilds;
  TTreeNode& root = Tree->Root();
  root.Children.clear();
  // nodes_ points into the library's folder objects without owning them. It is emptied together
  // with the tree nodes, as after a new tree from Rescan the old pointers are invalid.
  nodes_.clear();
  TClipLibFolder* lib = ClipLibrary().Root.get();
  if (!lib) return;
  // Depth first: a node per folder, the library's own open, all deeper ones closed.
  auto add = [this](auto& self, TTreeNode& parent, TClipLibFolder& folder, bool open) -> void {
    // The id is taken before the push, so it equals the folder's index: the root is 0, its first
    // sub-folder 1, and that one's first sub-folder 2.
    const int32_t id = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(&folder);
    TTreeNode* node = parent.Add(folder.Name, id);
    node->Collapsed = !open;
    for (auto& sub : folder.Folders) self(self, *node, *sub, false);
  };
  add(add, root, *lib, true);
  Tree->SetSelectedId(0);
  CurrentFolder = lib->Path;
}

void TClipLibPanel::SelectionChanged() {
  TClipLibFolder* f = SelectedFolder();
  // Ignores changes made by the panel and a selection of the folder already shown, so the chosen
  // clip is not lost by clicking the same folder again.
  if (!Ready || !f || f->Path == CurrentFolder) return;
  Ready = false;
  CurrentFolder = f->Path;
  RefillList();
  if (FolderHasClips()) List->SetItemIndex(0);
  RequestUIUpdate();
  ArrangeControls(Width(), Height());
  Ready = true;
}

// Fills the list from the selected folder and leaves no item selected; callers choose the item
// afterwards.
void TClipLibPanel::RefillList() {
  const TClipLibFolder* f = SelectedFolder();
  const bool hasClips = f && f->Files.Count() > 0;
  const bool pictureFolder = f && (f->IsUnderImages() || f->IsUnderSymbols());
  const bool symbols = f && f->IsUnderSymbols();
  ThumbnailsBox->SetVisible(pictureFolder && hasClips);
  {
    const bool saved = Ready;
    // The old value is put back instead of true, because the callers have already set Ready to
    // false and need it to stay so.
    Ready = false;
    ThumbnailsBox->SetChecked((ClipLibraryOptions.Flags & kThumbnailsFlag) != 0);
    Ready = saved;
  }
  // Reads the visibility set just above, so the order matters: the setting alone does not bring
  // thumbnails to folders outside Images and Symbols.
  ThumbnailsActive = ThumbnailsBox->Visible() && (ClipLibraryOptions.Flags & kThumbnailsFlag);
  // For a 40-pixel preview the row is 42 high, or 34 under Symbols, before scaling with the font.
  if (ThumbnailsActive)
    List->SetItemHeight(Scaled(ClipPreviewSize() - (symbols ? 8 : 0) + 2));
  else
    List->SetItemHeight(0);
  List->Items.clear();
  if (hasClips) {
    for (int i = 0; i < f->Files.Count(); ++i) List->Items.push_back(f->Files[i]);
    List->SetEnabled(true);
    List->FontColor = BoardText;
  } else {
    // This row is no clip. Code that needs a clip must ask FolderHasClips and not the number of
    // items.
    List->Items.push_back(MsgW(kNoneMsg));
    List->SetEnabled(false);
    List->FontColor = Theme::kDisabledText;
  }
  List->SetItemIndex(-1);
  List->SetTopIndex(0);
  List->Invalidate();
}

// Draws a row in one of two ways: a centred preview in a cell, or an icon with the name. The
// "(None)" row passes through here too, with clip false.
void TClipLibPanel::DrawItem(TCanvas& c, int index, const TRect& r, uint8_t state) {
  const TClipLibFolder* f = SelectedFolder();
  const bool clip = f && FolderHasClips() && index < f->Files.Count();
  if (ThumbnailsActive) {
    c.FillRectColor(r, List->EffectiveBackground());
    if (state & odSelected) {
      c.Brush.Color = clBlack;
      c.FrameRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    }
    if (!clip) return;
    TBitmap* preview = InlinePreviewCache().GetPreview(f->Path + f->Files[index], f);
    if (!preview) return;
    c.SaveState();
    // Keeps the preview inside the selection frame, which is drawn one pixel in from the edge.
    c.IntersectClipRect({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
    // The offset may be negative: a 40-pixel preview in a 34-pixel symbol row starts 3 pixels
    // above it, and the clipping cuts off the surplus on both sides.
    c.Draw(r.left + (r.Width() - preview->Width()) / 2, r.top + (r.Height() - preview->Height()) / 2, *preview);
    c.RestoreState();
    return;
  }
  const bool selected = (state & odSelected) && clip;
  c.FillRectColor(r, selected ? Theme::kSelection : BoardBackground);
  SetUiFont(c, List->FontPixels);
  c.FontColor = selected ? Theme::kSelectionText : List->FontColor;
  c.BkMode = bkTransparent;
  // Measured on a fixed text, so names with and without descenders sit at the same height in their
  // rows.
  const int32_t th = c.TextHeight(u"Ag");
  if (!clip) {
    c.TextOut(r.left + BoardMargin, r.top + (r.Height() - th) / 2, List->Items[static_cast<size_t>(index)]);
    return;
  }
  const WideString path = f->Path + f->Files[index];
  int32_t x = r.left + BoardMargin;
  // Without an icon the name simply starts further left.
  if (TBitmap* icon = IconCache.GetIcon(path)) {
    c.Draw(x, r.top + (r.Height() - icon->Height()) / 2, *icon);
    x += icon->Width();
  }
  x += BoardMargin;
  // The name is shortened to the room left of the row's last pixel; MouseMoved offers the full
  // name as a hint.
  c.TextOut(x, r.top + (r.Height() - th) / 2, CutToWidth(c, ClipDisplayName(path), r.right - 1 - x, u"\u2026"));
}

void TClipLibPanel::ThumbnailsClicked() {
  if (!Ready) return;
  SetClipFlag(kThumbnailsFlag, ThumbnailsBox->Checked());
  // RefillList clears the selection. The files are the same before and after, so the old index
  // still names the same clip.
  const int index = List->ItemIndex();
  Ready = false;
  RefillList();
  List->SetItemIndex(index);
  Ready = true;
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::PreviewBoxClicked() {
  if (!Ready) return;
  SetClipFlag(kPreviewFlag, PreviewBox->Checked());
  // Marked here because switching the area on leaves RecentClip equal to PreviewPath, and
  // Synchronise would see nothing to draw.
  PendingUIMarks().ClipPreviewStale = 1;
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::PreviewClicked() {
  if (!(ClipLibraryOptions.Flags & kPreviewFlag)) {
    ClipLibraryOptions.Flags |= kPreviewFlag;
    UpdatePreview();
    ClipLibraryOptions.Flags &= ~kPreviewFlag;
  }
  // ClearPreview resets PreviewShown, so the viewer does not open while the area shows "(None)".
  if (PreviewShown) ShowClipViewer(ClipLibraryOptions.RecentClip);
}

void TClipLibPanel::ClearPreview() {
  // The area can have no height while the preview is off; the bitmap still gets at least one pixel
  // each way.
  const int32_t w = std::max(1, PreviewArea->Width()), h = std::max(1, PreviewArea->Height());
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  TCanvas& c = b->Canvas();
  c.FillRectColor({0, 0, w, h}, Theme::kButtonFace);
  SetUiFont(c, FontPixels);
  c.FontColor = Theme::kText;
  c.BkMode = bkTransparent;
  TRect all{0, 0, w, h};
  c.DrawText(MsgW(kNoneMsg), all, dtSingleLine | dtCenter | dtVCenter);
  PreviewArea->SetPicture(std::move(b));
  PreviewShown = false;
}

void TClipLibPanel::UpdatePreview() {
  // Nothing is read or rendered while the area cannot be seen. ArrangeControls sets the stale mark
  // again when the area gets a new size or place.
  if (PreviewArea->Height() <= 0 || !BottomPanel->Visible() || !(ClipLibraryOptions.Flags & kPreviewFlag)) return;
  const WideString path = ClipLibraryOptions.RecentClip;
  // Noted before loading, so a clip that fails is not tried again at each Synchronise, only when
  // the selection or the file changes.
  PreviewPath = path;
  if (path.empty()) {
    ClearPreview();
    return;
  }
  const int32_t aw = PreviewArea->Width(), ah = PreviewArea->Height();
  const TClipLibFolder* folder = ClipLibrary().Root ? ClipLibrary().Root->FindByPath(FolderOfPath(path)) : nullptr;
  try {
    if (IsPictureFileName(path)) {
      std::unique_ptr<TGraphic> picture = LoadPictureFile(path, true);
      if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) {
        ClearPreview();
        return;
      }
      auto b = std::make_unique<TBitmap>(aw, ah, pf24bit);
      b->Canvas().FillRectColor({0, 0, aw, ah}, Theme::kFieldBack);
      const int32_t w = picture->GetWidth(), h = picture->GetHeight();
      // Small pictures are drawn directly and unscaled at 96 dpi, with at least one pixel free on
      // each side. In an area 200 wide, a picture 100 wide starts at 50.
      if (w <= aw - 2 && h <= ah - 2 && ScreenPixelsPerInch() == 96) {
        picture->Draw(b->Canvas(), TRect{(aw - w) / 2, (ah - h) / 2, (aw - w) / 2 + w, (ah - h) / 2 + h});
      } else {
        TBitmap natural(w, h, pf24bit);
        // Gives transparent parts of the picture a defined colour before the stretch mixes
        // neighbouring pixels.
        natural.Canvas().FillRectColor({0, 0, w, h}, clWhite);
        picture->Draw(natural.Canvas(), TRect{0, 0, w, h});
        std::unique_ptr<TBitmap> step;
        TBitmap* source = &natural;
        if (ScreenPixelsPerInch() != 96) {
          // Brings the picture to its size on this screen first: at 144 dpi, 100 pixels become
          // 150.
          step = HalftoneStretch(natural, w * ScreenPixelsPerInch() / 96, h * ScreenPixelsPerInch() / 96);
          source = step.get();
        }
        // One percentage serves both sides, so the proportions stay. In an area of 200 x 96, a 400
        // x 300 picture has 198 x 94 pixels of room: 49 and 31 percent, so 31 is used and gives
        // 124 x 93.
        const int32_t p = FitPercent(aw - 2, ah - 2, source->Width(), source->Height());
        std::unique_ptr<TBitmap> fitted =
            HalftoneStretch(*source, source->Width() * p / 100, source->Height() * p / 100);
        b->Canvas().Draw((aw - fitted->Width()) / 2, (ah - fitted->Height()) / 2, *fitted);
      }
      PreviewArea->SetPicture(std::move(b));
    } else if (folder && (folder->IsUnderImages() || folder->IsUnderSymbols())) {
      // Clips in picture folders that are no picture files show the same square preview as in the
      // list, not a laid-out page.
      auto b = std::make_unique<TBitmap>(aw, ah, pf24bit);
      b->Canvas().FillRectColor({0, 0, aw, ah}, Theme::kFieldBack);
      if (TBitmap* preview = InlinePreviewCache().GetPreview(path, folder))
        b->Canvas().Draw((aw - preview->Width()) / 2, (ah - preview->Height()) / 2, *preview);
      PreviewArea->SetPicture(std::move(b));
    } else {
      RenderDocument(path, folder);
      if (!PreviewShown && PreviewArea->Picture == nullptr) return;
    }
  } catch (const std::exception&) {
    // A clip that cannot be read or drawn shows "(None)"; the panel goes on.
    ClearPreview();
    return;
  }
  PreviewShown = PreviewArea->Picture != nullptr;
}

// Paints the clip as a document, cuts the page down to what is on it, and places that in an image
// at least as large as the visible area.
void TClipLibPanel::RenderDocument(const WideString& path, const TClipLibFolder* folder) {
  TDocPreviewer previewer;
  if (!previewer.Load(path, 7) || !previewer.Doc) {
    ClearPreview();
    PreviewArea->Picture.reset();
    return;
  }
  previewer.Doc->UpdateAllFields(nullptr, nullptr);
  const int32_t aw = PreviewArea->Width(), ah = PreviewArea->Height();
  const int32_t sbw = InterfaceMetrics().ScrollBarWidth, sbh = InterfaceMetrics().ScrollBarHeight;
  const bool tables = folder && folder->IsUnder(u"Tables");
  std::unique_ptr<TBitmap> painted;
  if (tables) {
    // Laid out at the width the area shows, so the tables break as they will be seen.
    const TRect screen = InterfaceMetrics().Monitors.front().Bounds;
    // Leaves 4 pixels of border and the width of a scroll bar: an area of 200 with a 17-pixel bar
    // gives 179. The lower limit of 8 keeps the bitmap valid in a very narrow panel.
    painted = std::make_unique<TBitmap>(std::max(8, aw - 4 - sbw), std::max(8, screen.Height()), pf32bit);
    previewer.Paint(*painted, true);
  } else {
    painted = std::make_unique<TBitmap>(1, 1, pf32bit);
    previewer.Paint(*painted, false);
  }
  TRect box = ContentBox(*painted);
  // Tables keep the whole width they were laid out at; only the blank rows above and below are cut
  // off.
  if (tables && box.right > box.left) box = {0, box.top, painted->Width(), box.bottom};
  const int32_t cw = box.Width(), ch = box.Height();
  const bool scrollsV = ch > ah - 4, scrollsH = cw > aw - 4;
  // The image fills the area or grows with the content. In an area of 200 x 96 with a 17-pixel
  // bar, content of 150 x 300 needs vertical scrolling, so the image is 179 wide and 300 high.
  const int32_t iw = std::max(cw, aw - 4 - (scrollsV ? sbw : 0));
  const int32_t ih = std::max(ch, ah - 4 - (scrollsH ? sbh : 0));
  auto image = std::make_unique<TBitmap>(std::max(1, iw), std::max(1, ih), pf24bit);
  image->Canvas().FillRectColor({0, 0, image->Width(), image->Height()}, GetPaletteColor(3));
  if (cw > 0 && ch > 0) {
    // The free space beside the content on the page decides its side in the preview. Margins of 40
    // and 42 differ by no more than 3, so it is centred; 100 on the left and 10 on the right puts
    // it at the right edge; otherwise it stays left.
    const int32_t freeLeft = box.left, freeRight = painted->Width() - box.right;
    int32_t x = 0;
    if (std::abs(freeLeft - freeRight) <= 3)
      x = (iw - cw) / 2;
    else if (freeRight < freeLeft)
      x = iw - cw;
    image->Canvas().CopyRect({x, 0, x + cw, ch}, painted->Canvas(), box);
  }
  PreviewArea->SetPicture(std::move(image));
}

// Stacks the controls from the top: folders label, tree, clips row, list, with the preview panel
// at the bottom edge. The list gets the height that remains.
void TClipLibPanel::ArrangeControls(int32_t width, int32_t height) {
  const TClipLibFolder* f = SelectedFolder();
  // Every interface refresh comes here: the same state keeps the same layout.
  const std::vector<intptr_t> key{width, height, TreeBuilds, Tree->SelectedId(), Tree->Height(),
                                  ThumbnailsActive, ClipLibraryOptions.Flags, ThumbnailsBox->Visible(),
                                  reinterpret_cast<intptr_t>(f), static_cast<intptr_t>(List->Items.size())};
  // Whatever the layout depends on must be part of the key; a value missing there would change
  // without any effect on the screen.
  if (key == arranged_) return;
  arranged_ = key;
  const int32_t gap = Scaled(3);
  const bool symbols = f && f->IsUnderSymbols();
  int32_t y = 0;
  FoldersLabel->SetBounds(0, y, FoldersLabel->Width(), FoldersLabel->Height());
  y += FoldersLabel->Height() + gap;
  // The tree takes up to 26 percent of the panel, 130 pixels of 500, but may always have 20 scaled
  // pixels.
  Tree->MaxHeight = std::max(Scaled(20), height * 26 / 100);
  Tree->SetBounds(0, y, width, Tree->Height());
  // Done before the height is read again, so that the clips row is placed below the tree as it now
  // stands.
  Tree->Rebuild();
  y += Tree->Height() + gap;
  const int32_t labelRow = std::max(ClipsLabel->Height(), ThumbnailsBox->Visible() ? ThumbnailsBox->Height() : 0);
  const int32_t listTop = y + labelRow + gap;
  int32_t room = height - listTop;
  // The preview panel needs enough height left for a usable list. With folders in the tree it also
  // needs a clip folder outside Symbols and the thumbnails setting switched on.
  const bool showBottom =
      room >= Scaled(190) && (Tree->Root().Children.empty() ||
                              (FolderHasClips() && !symbols && (ClipLibraryOptions.Flags & kThumbnailsFlag)));
  BottomPanel->SetVisible(showBottom);
  if (showBottom) {
    const bool previewOn = ClipLibraryOptions.Flags & kPreviewFlag;
    // 117 is the button row of 21 plus a preview area of 96; without the preview only the button
    // row remains.
    const int32_t bh = previewOn ? Scaled(117) : Scaled(21);
    room -= bh + Scaled(5);
    BottomPanel->SetBounds(0, height - bh, width, bh);
    const int32_t buttonRow = Scaled(21);
    PreviewBox->SetBounds(0, (buttonRow - PreviewBox->Height()) / 2, PreviewBox->Width(), PreviewBox->Height());
    const int32_t bw = Scaled(60);
    PreviewButton->SetBounds(width - bw, 0, bw, buttonRow);
    PreviewArea->SetVisible(previewOn);
    const int32_t areaH = previewOn ? Scaled(117) - buttonRow : 0;
    const int32_t layout[4] = {0, buttonRow, width, areaH};
    PreviewArea->SetBounds(0, buttonRow, width, areaH);
    // The preview is rendered to the exact size of the area, so a changed layout makes the old one
    // useless. An equal layout keeps it and saves the rendering.
    if (!std::equal(std::begin(layout), std::end(layout), std::begin(previewLayout_))) {
      std::copy(std::begin(layout), std::end(layout), std::begin(previewLayout_));
      PendingUIMarks().ClipPreviewStale = 1;
    }
  }
  ClipsLabel->SetBounds(0, y, ClipsLabel->Width(), ClipsLabel->Height());
  ThumbnailsBox->SetBounds(width - ThumbnailsBox->Width(), y, ThumbnailsBox->Width(), ThumbnailsBox->Height());
  // In a very low panel the room can become negative; the list then gets height 0.
  List->SetBounds(0, listTop, width, std::max(0, room));
  if (ThumbnailsActive) {
    const int32_t cell = Scaled(symbols ? 35 : 50);
    // Rounds to the nearest number of columns: with cells of 50, a width of 320 gives 6 and 330
    // gives 7. Even the narrowest panel keeps one column.
    List->Columns = std::max(1, (width + cell / 2) / cell);
    List->BackgroundColor = symbols ? 0xFF000000u : 0xFFFFFFu;
  } else {
    List->Columns = 0;
    List->BackgroundColor = BoardBackground;
  }
  List->Color = List->EffectiveBackground();
  List->Invalidate();
  Invalidate();
}

// Sets the colours directly, because they are no part of the layout key and ArrangeControls would
// return without applying them.
void TClipLibPanel::ApplyColors() {
  Color = BoardBackground;
  for (TControl* c : std::initializer_list<TControl*>{FoldersLabel, ClipsLabel, ThumbnailsBox, PreviewBox})
    c->FontColor = BoardText;
  Tree->Color = BoardBackground;
  // A disabled list shows "(None)" and keeps its grey text; in the same way, thumbnails keep the
  // background chosen in ArrangeControls.
  if (List->Enabled()) List->FontColor = BoardText;
  if (!ThumbnailsActive) List->BackgroundColor = BoardBackground;
  List->Color = List->EffectiveBackground();
  Invalidate();
}

// ----- The drag --------------------------------------------------------------------------------------

namespace {
// The one record of a clip's drag.
const std::vector<TFormatEtc>& ClipLibFormatEtcs() {
  static const std::vector<TFormatEtc> list{{ClipFmtClipLibrary, 1, -1, TYMED_HGLOBAL}};
  return list;
}
}  // namespace

std::vector<TDragFormat> TClipLib_OLEDragDrop_IDataObject::Formats() {
  return {{ClipFormatMime(ClipFmtClipLibrary), TYMED_HGLOBAL}};
}

// Succeeds with empty data: the format alone tells the target that a clip is dropped, and which
// one is read from RecentClip.
bool TClipLib_OLEDragDrop_IDataObject::GetData(const TDragFormat& format, std::string& data) {
  if (format.Mime != ClipFormatMime(ClipFmtClipLibrary)) return false;
  data.clear();
  return true;
}

// The format id alone decides; the other fields of the request are not compared.
int32_t TClipLib_OLEDragDrop_IDataObject::QueryGetData(const TFormatEtc& format) const {
  return format.cfFormat == ClipFmtClipLibrary ? kS_OK : kDV_E_FORMATETC;
}

int32_t TClipLib_OLEDragDrop_IDataObject::EnumFormatEtc(
    uint32_t direction, std::unique_ptr<TClipLib_OLEDragDrop_IEnumFormatEtc>& out) const {
  // Emptied first, so a caller never keeps an old enumerator after a refusal. Only direction 1,
  // reading data from the source, is supported.
  out.reset();
  if (direction != 1) return kE_NOTIMPL;
  out = std::make_unique<TClipLib_OLEDragDrop_IEnumFormatEtc>();
  return kS_OK;
}

const std::vector<TFormatEtc>& TClipLib_OLEDragDrop_IEnumFormatEtc::Formats() { return ClipLibFormatEtcs(); }

// Escape is tested first, so it cancels even if the button was let go at the same moment.
// Otherwise the drag lasts as long as the left button is down, and its release drops.
TDragAnswer TClipLib_OLEDragDrop_IDropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  if (escapePressed) return dragCancel;
  return (keyState & MK_LBUTTON) ? dragContinue : dragDrop;
}
