/*
 * Builds and runs the bar of document tabs: one button per open document, laid out at an edge of
 * the window or embedded in the toolbar band. Refresh compares a signature of the documents and
 * options with the one the tabs were built from; a difference leads to Rebuild, then MakeTabs,
 * then Layout, while an equal signature only updates the states. In the band, documents that do
 * not fit go to a second TDocBar, the overflow bar, and the two point at each other through
 * LinkedBar. Tabs forward their mouse messages to the bar, which does the selecting, the hover
 * close button and the dragging. Tabs hold plain document pointers, so IsDocumentOpen is asked
 * before a stored one is used.
 */
#include "shell/DocBar.h"

#include <algorithm>
#include <cmath>

#include "controls/BlinkFrame.h"
#include "controls/CommandBar.h"
#include "controls/FileTypeGlyph.h"
#include "controls/FileTypeIcon.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/InterfaceLink.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "shell/DocBarDrop.h"
#include "shell/MainForm.h"

namespace {

// The program's own cursors of a tab drag: moving and removing.
constexpr int kMoveCursor = 11;
constexpr int kRemoveCursor = 40;
constexpr int32_t kCloseCommand = 140;
constexpr int32_t kSaveCommand = 180;
constexpr int32_t kMoreWindowsCommand = 90100;

// Takes what follows the last slash; a path without a slash comes back whole, and one that ends in
// a slash gives an empty name.
WideString FileNamePart(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

// Asks for the cursor's position now rather than that of a message, so it also serves where no
// mouse message is at hand. A window that is not showing never contains the cursor.
bool PointIn(const TWindow* w) {
  if (!w->Showing()) return false;
  const TPoint p = w->ScreenToClient(Application().CursorPos());
  return w->ClientRect().Contains(p.x, p.y);
}

// The text cut to fit the width, with an ellipsis.
WideString Shortened(TCanvas& c, const WideString& text, int32_t width) {
  if (c.TextWidth(text) <= width) return text;
  const WideString dots = u"\u2026";
  // The longest prefix that fits with the ellipsis, found by halving.
  size_t lo = 0, hi = text.size();
  // Rounding mid up makes the loop end when hi is lo + 1. With 10 characters of which 6 fit: mid 5
  // fits, 8 does not, 6 fits, 7 does not, and lo stays at 6.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (c.TextWidth(text.substr(0, mid) + dots) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // When not even one character fits beside the ellipsis the result is empty, not a lone ellipsis.
  return lo == 0 ? WideString() : text.substr(0, lo) + dots;
}

// In the band the bar has its toolbar's rows: the command rows when the band is at the top, the
// document bar toolbar's own rows on a side band. Before the toolbars exist the bar's height says.
int32_t EmbeddedRows(const TDocBar& bar) {
  if (TToolbarManager* manager = ToolbarManager()) {
    if (CommandBarOptions().BandSide != 0) return std::max(1, SideToolbarRows(kDocumentBar));
    return std::max<int32_t>(1, manager->ActiveSettings().CommandRows);
  }
  // A bar 50 high with tabs of 24 gives 2 rows; a bar lower than one tab still counts as 1, so
  // callers never multiply by zero.
  return std::max(1, bar.Height() / bar.Metrics.TabHeight);
}

}  // namespace

// ---- The tab

TDocBarButton::TDocBarButton(TDocBar* bar) : TCommandBarButton(bar), Bar(bar) {
  SetParent(bar);
  DrawFrame = true;
  OnPaintImage = [this](TCommandBarButton&, TCanvas& c, const TRect&) {
    if (!Rotated) {
      PaintFace(c, ClientRect());
      return;
    }
    // Painted lying and copied turned a quarter anticlockwise: the lying (x, y) lands on
    // (y, length - 1 - x).
    const int32_t len = Height(), depth = Width();
    // With a length of 100 and a depth of 20, the lying corner (0, 0) lands on (0, 99), at the
    // bottom left, so the caption reads upwards. The white fill gives the face a background before
    // the transparent text is drawn.
    TBitmap lying(len, depth, pf32bit);
    lying.Canvas().FillRectColor({0, 0, len, depth}, 0xFFFFFF);
    PaintFace(lying.Canvas(), {0, 0, len, depth});
    for (int32_t y = 0; y < depth; ++y)
      for (int32_t x = 0; x < len; ++x) c.SetPixel(y, len - 1 - x, lying.GetPixel(x, y));
  };
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { LeftDown(m); });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { MouseMoved(m); });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) { LeftUp(m); });
  // The save command is passed no document, so the tab's own one is made active first.
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage&) {
    if (Doc && IsDocumentOpen(Doc) && DocBarOption(kDocBarDoubleClickSaves)) {
      Doc->Activate();
      ExecuteCommand(kSaveCommand);
    }
  });
  SetHandler(WM_RBUTTONDOWN, [this](TMessage&) {
    // A right press during a drag only lets the mouse go.
    if (Dragging && Application().Capture() == this) Application().ReleaseCapture();
  });
  SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    if (Dragging) return;
    // The tab is clicked before the menu opens, so that its document is the active one when a
    // command is picked.
    Click();
    if (Bar->PopupMenu) {
      const TPoint p = Application().CursorPos();
      Bar->PopupMenu->Popup(p.x, p.y);
    }
  });
  // Shared by both ways of losing the mouse. DragCancel erases the insertion marker, which is
  // drawn by inversion and would otherwise stay on the screen.
  auto cancel = [this](TMessage&) {
    if (Dragging) Bar->DragCancel(this);
    Pressed = false;
    Invalidate();
  };
  SetHandler(WM_CANCELMODE, cancel);
  SetHandler(WM_CAPTURECHANGED, cancel);
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    Hot = false;
    Invalidate();
    // The close button lies on top of the tab, so moving onto it also leaves the tab. Without the
    // PointIn test the button would vanish as the mouse reached it.
    if (Bar->HoverTab == this && !Dragging && !PointIn(Bar->CloseButton)) Bar->HideCloseButton();
  });
}

TDocBarButton::~TDocBarButton() {
  // The bar must not keep a pointer to a tab that is gone, as HideCloseButton and ShowCloseButton
  // both use HoverTab.
  if (Bar->HoverTab == this) Bar->HoverTab = nullptr;
}

// Measures again only when the tab's length has changed, since finding the cut takes several text
// measurements. Pass force after a change of text or font at the same length. The length is the
// height for a rotated tab, so Rotated has to be set before the call.
void TDocBarButton::FitCaption(bool force) {
  const int32_t length = Rotated ? Height() : Width();
  if (!force && length == fittedLength_) return;
  fittedLength_ = length;
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, FontPixels);
  ShownCaption = Shortened(c, TabCaption, std::max(0, length - Bar->Metrics.CaptionRoom));
}

void TDocBarButton::PaintFace(TCanvas& c, const TRect& r) {
  const int32_t h = r.Height();
  const int32_t size = ScaledPixels(15);  // 16 at 96 pixels per inch
  // The margin centres the icon in the height. With a height of 24 and an icon of 16 it is 4: the
  // icon covers 4 to 19 and the text starts at 24, while a read-only checkerboard reaches half a
  // margin further, from 2 to 21.
  const int32_t m = std::max(0, (h - size) / 2);
  int32_t textLeft = r.left;
  // A closed document's tab may paint once more before the bar is rebuilt.
  TDoc* doc = Doc && IsDocumentOpen(Doc) ? Doc : nullptr;
  if (doc) {
    if (doc->IsReadOnly()) {
      // The read-only document's icon area as a checkerboard of two greens.
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left + m / 2; x < r.left + m + size + m / 2 && x < r.right; ++x)
          c.SetPixel(x, y, ((x + y) & 1) ? 0x98FB98 : 0x355E3B);
    }
    if (Icon) c.CopyRect({r.left + m, r.top + m, r.left + m + size, r.top + m + size}, Icon->Canvas(),
                         {0, 0, Icon->Width(), Icon->Height()});
    textLeft = r.left + 2 * m + size;
  }
  SetUiFont(c, FontPixels);
  c.BkMode = bkTransparent;
  c.FontColor = doc && doc->Modified ? 0x0000FF : 0x000000;
  const TPoint ext = c.TextExtent(ShownCaption);
  // A tab with a document pointer starts its text at the left, after the icon; a button without
  // one has it centred.
  const int32_t x = Doc ? textLeft : r.left + (r.Width() - ext.x) / 2;
  c.TextOut(x, r.top + (h - ext.y) / 2, ShownCaption);
}

void TDocBarButton::LeftDown(TMessage& m) {
  DownPoint = {LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  // While the toolbars are being customized the press goes to the customizing hook. Pressed stays
  // false and no capture is taken, so neither a drag nor a click can follow.
  if (CommandBarLinks().Customizing && CommandBarLinks().Customizing()) {
    if (CommandBarLinks().Click) CommandBarLinks().Click(this);
    return;
  }
  Pressed = true;
  Application().SetCapture(this);
  Invalidate();
}

void TDocBarButton::MouseMoved(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  // Messages carry coordinates relative to the tab, while the bar's drag methods expect them
  // relative to the bar.
  const TPoint inBar{p.x + Left(), p.y + Top()};
  const bool customizing = CommandBarLinks().Customizing && CommandBarLinks().Customizing();
  if (Dragging) {
    Bar->DragMove(this, inBar);
    return;
  }
  if (Doc && !customizing && Pressed && Application().Capture() == this) {
    const TSystemMetrics& sm = InterfaceMetrics();
    // A drag starts once either direction reaches the system's drag distance. With a distance of
    // 4, a move of 3 by 3 is still a click and one of 4 by 0 is a drag.
    if (std::abs(p.x - DownPoint.x) >= sm.DragWidth || std::abs(p.y - DownPoint.y) >= sm.DragHeight) {
      Dragging = true;
      // The close button goes before the drag begins, so that it does not stay behind over a tab
      // that is on the move.
      Bar->HideCloseButton();
      Bar->DragMove(this, inBar);
      return;
    }
  }
  if (!customizing && Bar->HoverTab != this) Bar->ShowCloseButton(this);
}

void TDocBarButton::LeftUp(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  if (Dragging) {
    Bar->DragEnd(this, {p.x + Left(), p.y + Top()});
    return;
  }
  const bool captured = Application().Capture() == this;
  const bool inside = ClientRect().Contains(p.x, p.y);
  // Letting the capture go clears Pressed (the capture-changed handling).
  const bool wasPressed = std::exchange(Pressed, false);
  if (captured) Application().ReleaseCapture();
  Invalidate();
  // A click counts only if the press began on this tab, the capture was held until now and the
  // mouse is still inside. Moving off the tab before letting go therefore abandons it.
  if (!captured || !wasPressed || !inside) return;
  const bool shift = (m.WParam & MK_SHIFT) != 0, ctrl = (m.WParam & MK_CONTROL) != 0;
  if (shift || ctrl) {
    Bar->SelectWithClick(this, shift, ctrl);
    return;
  }
  Click();
}

// ---- The bar

TDocBar::TDocBar(TComponent* owner) : TControl(owner), Metrics(ScaledDocBarMetrics()), edge_(*this, esTop) {
  SetName("DocBar");
  Color = ToolbarColors().Background;
  SetBounds(0, 0, Metrics.MinSideWidth, Metrics.TabHeight);
  auto scrollButton = [this](int32_t direction) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->DrawFrame = false;
    b->OnClick = [this, direction](TObject*) { Scroll(direction); };
    b->Hide();
    return b;
  };
  ScrollBackButton = scrollButton(-1);
  ScrollForwardButton = scrollButton(1);
  CloseButton = new TCommandBarButton(this);
  CloseButton->SetParent(this);
  CloseButton->DrawFrame = false;
  CloseButton->Hint = u"Close";
  CloseButton->SetCaption(u"Close");
  CloseButton->OnPaintImage = [](TCommandBarButton& b, TCanvas& c, const TRect&) {
    // The close glyph: a cross in the middle of the button.
    const int32_t s = std::min(b.Width(), b.Height()) / 3, cx = b.Width() / 2, cy = b.Height() / 2;
    c.Pen.Color = 0x404040;
    for (int32_t d = 0; d < 2; ++d) {
      c.MoveTo(cx - s + d, cy - s);
      c.LineTo(cx + s + d, cy + s);
      c.MoveTo(cx - s + d, cy + s - 1);
      c.LineTo(cx + s + d, cy - s - 1);
    }
  };
  CloseButton->OnClick = [this](TObject*) {
    // HideCloseButton clears HoverTab, so the tab has to be remembered first.
    TDocBarButton* tab = HoverTab;
    HideCloseButton();
    if (!tab || !tab->Doc || !IsDocumentOpen(tab->Doc)) return;
    // The close command takes no document and needs the tab's one to be active when it runs.
    if (tab->Doc != GetActiveDoc()) tab->Doc->Activate();
    ExecuteCommand(kCloseCommand);
  };
  CloseButton->Hide();
  edge_.Grip = Metrics.Grip;
  ApplySettings();
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { edge_.MouseDown({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    edge_.MouseMove({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
    // Catches a mouse that has come from a tab onto the bare bar, where the close button would
    // otherwise stay.
    if (HoverTab && !PointIn(HoverTab) && !PointIn(CloseButton)) HideCloseButton();
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) { edge_.MouseUp(); });
  SetHandler(WM_RBUTTONDOWN, [this](TMessage&) { edge_.Cancel(); });
  SetHandler(WM_CANCELMODE, [this](TMessage&) { edge_.Cancel(); });
  SetHandler(WM_CAPTURECHANGED, [this](TMessage&) { edge_.Cancel(); });
  SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    if (!PopupMenu) return;
    const TPoint p = Application().CursorPos();
    PopupMenu->Popup(p.x, p.y);
  });
  DropTarget = std::make_unique<TDocBar_OLEDragDrop_IDropTarget>(*this);
}

TDocBar::~TDocBar() {
  DropTarget.reset();
  // Either bar can be destroyed first; the survivor must lose its pointer to this one.
  if (LinkedBar) LinkedBar->LinkedBar = nullptr;
  // Cleared before the tabs go, so that nothing run by their deletion finds a half-destroyed hover
  // tab.
  HoverTab = nullptr;
  for (TDocBarButton* b : Buttons) delete b;
  Buttons.clear();
}

// A text that differs whenever the tabs have to be built again: the flags that shape them, the
// position, and each document's address, path and SpecialDoc in list order. Moving a document
// changes it, but a change of the modified or active state does not; those are left to painting
// and ShowStates.
std::string TDocBar::Signature() const {
  std::string s;
  s += std::to_string(ViewOptions.Flags & (kDocBarExtensions | kDocBarSorted | kDocBarHorizontal)) + ";";
  s += std::to_string(GetDocBarPosition()) + ";";
  for (TDoc* d : OpenDocumentList()) {
    s += std::to_string(reinterpret_cast<uintptr_t>(d)) + ":" + WideToUtf8(d->FileName) + ":";
    s += std::to_string(d->SpecialDoc) + ";";
  }
  return s;
}

// Sets the draggable edge for the current position. The edge is the one facing away from the
// window's border, so a bar at the top is dragged by its bottom. A side bar with one tab per line
// is sized in pixels, the others in rows.
void TDocBar::ApplySettings() {
  position_ = GetDocBarPosition();
  switch (position_) {
    case dbpTop: edge_.Side = esBottom; break;
    case dbpBottom: edge_.Side = esTop; break;
    case dbpLeft: edge_.Side = esRight; break;
    case dbpRight: edge_.Side = esLeft; break;
    default: break;
  }
  edge_.Enabled = position_ != dbpEmbedded;
  if ((position_ == dbpLeft || position_ == dbpRight) && !IsVerticalDocBar()) {
    // One tab per line: the splitter stores the width.
    edge_.OnSizing = nullptr;
    edge_.Minimum = Metrics.MinSideWidth;
    edge_.Maximum = std::max(Metrics.MinSideWidth, PrimaryScreenRect().Width() / 3);
    edge_.OnSized = [](int32_t width) {
      // An unchanged width ends here, which spares a refresh of the whole interface after a mere
      // click on the edge.
      if (width == ViewOptions.DocBarWidth) return;
      ViewOptions.DocBarWidth = width;
      if (TMainForm2* f = MainForm()) f->RefreshInterface();
    };
    return;
  }
  // Rows: the distance from the outer edge, less the grip, in whole tab heights.
  edge_.OnSizing = [this](int32_t proposed) {
    // With a grip of 4 and tabs of 22, a drag to 80 gives 76 / 22 = 3.45, so 3 rows, and one to 81
    // gives 3.5, which rounds up to 4. A drag to 200 gives 9 and is held at 5.
    const double rows = static_cast<double>(proposed - Metrics.Grip) / Metrics.TabHeight;
    return std::clamp(static_cast<int32_t>(std::lround(rows)), 1, 5);
  };
  edge_.Minimum = 1;
  edge_.Maximum = 5;
  edge_.OnSized = [](int32_t rows) {
    if (rows == DocBarRows()) return;
    ViewOptions.DocBar[2] = static_cast<uint8_t>(rows);
    if (TMainForm2* f = MainForm()) f->RefreshInterface();
    RequestUIUpdate();
  };
}

// Makes the tabs anew and, in the band, shares them between this bar and the overflow bar. Sorting
// comes first, because the tabs, the split and the signature all follow the order of the document
// list. ApplySettings comes before the first test of position_, which it sets.
void TDocBar::Rebuild() {
  ++RebuildCount;
  if (DocBarOption(kDocBarSorted)) SortOpenDocumentsByName();
  ApplySettings();
  const std::vector<TDoc*>& docs = OpenDocumentList();
  if (position_ != dbpEmbedded || IsOverflowBar) {
    MakeTabs(docs);
    // Outside the band every document has its tab here, so the overflow bar has nothing to show.
    if (LinkedBar && !IsOverflowBar) LinkedBar->Hide();
    return;
  }
  // In the band: the tabs that fit its rows here, the rest on the overflow bar below the band.
  const int32_t columns = std::max(1, Width() / Metrics.EmbeddedLength);
  const int32_t rows = EmbeddedRows(*this);
  const size_t fit = std::min(docs.size(), static_cast<size_t>(columns * rows));
  MakeTabs(std::vector<TDoc*>(docs.begin(), docs.begin() + static_cast<std::ptrdiff_t>(fit)));
  if (fit == docs.size()) {
    if (LinkedBar) {
      LinkedBar->MakeTabs({});
      LinkedBar->SetBounds(LinkedBar->Left(), LinkedBar->Top(), LinkedBar->Width(), 0);
      LinkedBar->Hide();
    }
    return;
  }
  TWindow* top = TopLevelWindow();
  // Made on first need and kept for later rebuilds. The link goes both ways, so methods that pass
  // a call on to LinkedBar test IsOverflowBar first to keep it from coming back.
  if (!LinkedBar) {
    LinkedBar = new TDocBar(top);
    LinkedBar->SetName("OverflowDocBar");
    LinkedBar->IsOverflowBar = true;
    LinkedBar->LinkedBar = this;
    LinkedBar->PopupMenu = PopupMenu;
  }
  TDocBar* overflow = LinkedBar;
  overflow->SetParent(top);
  overflow->ApplySettings();
  // Just below the band that holds this bar, as wide as the window.
  const TPoint below = ClientToTopLevel({0, 0});
  // A bar inside another control goes below that parent's bottom edge, and one directly on the
  // window below its own.
  const int32_t y = Parent() && Parent() != top ? Parent()->ClientToTopLevel({0, Parent()->Height()}).y : below.y + Height();
  // The width has to be in place before MakeTabs, because Layout does nothing while the width is
  // zero.
  overflow->SetBounds(0, y, top->Width(), overflow->Height());
  overflow->MakeTabs(std::vector<TDoc*>(docs.begin() + static_cast<std::ptrdiff_t>(fit), docs.end()));
  overflow->Show();
}

// Replaces all tabs by new ones for the given documents, so no pointer to an earlier tab of this
// bar may be kept across the call. Painting is locked meanwhile if the bar is on the screen.
void TDocBar::MakeTabs(const std::vector<TDoc*>& docs) {
  const bool showing = Showing();
  if (showing) LockUpdate();
  // Has to come before the deletion, since it still invalidates the hover tab.
  HideCloseButton();
  HoverTab = nullptr;
  for (TDocBarButton* b : Buttons) delete b;
  Buttons.clear();
  const bool extensions = DocBarOption(kDocBarExtensions);
  const bool rotated = IsVerticalDocBar();
  for (TDoc* d : docs) {
    auto* tab = new TDocBarButton(this);
    WideString name = FileNamePart(d->FileName);
    if (!extensions) {
      const size_t dot = name.rfind(u'.');
      // Only the last extension goes: "notes.tar.gz" becomes "notes.tar". A name whose only dot
      // comes first, such as ".profile", stays whole.
      if (dot != WideString::npos && dot > 0) name.resize(dot);
    }
    tab->TabCaption = name;
    tab->SetCaption(d->FileName);
    tab->Doc = d;
    tab->FileName = d->FileName;
    tab->Rotated = rotated;
    tab->Icon = IconFor(d->FileName);
    tab->OnClick = [d](TObject*) {
      // The pointer is only compared with the open documents until it is known to be one of them,
      // so a tab left over from a closed document does nothing.
      if (IsDocumentOpen(d)) d->Activate();
    };
    Buttons.push_back(tab);
  }
  // The signature covers all open documents, not just those given here, so that Refresh also
  // notices a change among the tabs on the other bar.
  builtFrom_ = Signature();
  ActiveIndex = -1;
  for (size_t i = 0; i < Buttons.size(); ++i)
    if (Buttons[i]->Doc == GetActiveDoc()) ActiveIndex = static_cast<int32_t>(i);
  Layout(true);
  if (showing) UnlockUpdate();
  Invalidate();
}

std::shared_ptr<TBitmap> TDocBar::IconFor(const WideString& path) {
  // The icon source keeps its icons; a theme changed since gives the new picture.
  return IconCache[LowerExtension(path)] = FileTypeIcon(path, ScaledPixels(15));
}

void TDocBar::RefreshTabIcon(TDocBarButton* tab) {
  if (!tab) return;
  tab->Icon = IconFor(tab->FileName);
  tab->Invalidate();
}

// Collects the measurements, lets LayoutDocBar compute the rectangles and applies them to the tabs
// and the scroll buttons. inLayout_ stops a second run from inside, as PlaceMoreButton may resize
// the bar and Resized calls back here. The test of CloseButton covers resizes during construction.
// An overflow bar may start with no height, since its height is worked out here.
void TDocBar::Layout(bool keepActiveVisible) {
  if (Width() <= 0 || (Height() <= 0 && !IsOverflowBar) || inLayout_ || !CloseButton) return;
  inLayout_ = true;
  TDocBarLayoutInput in;
  in.Position = position_;
  in.Rows = position_ != dbpEmbedded ? DocBarRows() : IsOverflowBar ? 5 : EmbeddedRows(*this);
  in.Vertical = IsVerticalDocBar();
  in.Centred = DocBarOption(kDocBarCentred);
  in.Width = Width();
  in.Height = Height();
  in.Count = static_cast<int32_t>(Buttons.size());
  in.ActiveIndex = ActiveIndex;
  in.FirstVisible = FirstVisible;
  in.KeepActiveVisible = keepActiveVisible;
  in.Metrics = Metrics;
  Placed = LayoutDocBar(in);
  Columns = Placed.Columns;
  EmptyRows = Placed.EmptyRows;
  // The layout may move the first visible tab, for instance to keep the active one in view, so its
  // answer becomes the starting point of the next scroll.
  FirstVisible = Placed.FirstVisible;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    TDocBarButton* b = Buttons[i];
    const TRect& r = Placed.Tabs[i];
    // An empty rectangle means the tab is scrolled out or has no place.
    if (r.IsEmpty()) {
      b->Hide();
      continue;
    }
    b->SetBounds(r.left, r.top, r.Width(), r.Height());
    // Bounds and rotation are set before FitCaption, which takes the tab's length from both.
    b->Rotated = Placed.Rotated;
    b->SetState(static_cast<int32_t>(i) == ActiveIndex ? 1 : 0);
    b->FitCaption(false);
    b->Show();
  }
  auto placeScroll = [](TCommandBarButton* b, bool shown, const TRect& r, bool enabled) {
    if (shown) b->SetBounds(r.left, r.top, r.Width(), r.Height());
    b->SetEnabled(enabled);
    b->SetVisible(shown);
  };
  const bool sideways = Placed.Rotated || Placed.OnePerLine;
  ScrollBackButton->ImageKey = sideways ? 151122 : 151120;
  ScrollForwardButton->ImageKey = sideways ? 151123 : 151121;
  placeScroll(ScrollBackButton, Placed.Scrolling, Placed.Back, Placed.BackEnabled);
  placeScroll(ScrollForwardButton, Placed.Scrolling, Placed.Forward, Placed.ForwardEnabled);
  if (IsOverflowBar) PlaceMoreButton();
  if (HoverTab && !HoverTab->Visible()) HideCloseButton();
  inLayout_ = false;
}

void TDocBar::PlaceMoreButton() {
  // "More..." takes the place after the last tab that fits when the two bars together still hold
  // fewer tabs than there are documents.
  const int32_t capacity = 5 * Placed.Columns;
  const bool needed = static_cast<int32_t>(Buttons.size()) >= capacity;
  if (needed && !MoreButton) {
    MoreButton = new TCommandBarButton(this);
    MoreButton->SetParent(this);
    MoreButton->SetCaption(u"More...");
    MoreButton->Tag = kMoreWindowsCommand;
    MoreButton->OnPaintImage = [](TCommandBarButton& b, TCanvas& c, const TRect&) {
      SetUiFont(c, b.FontPixels);
      c.BkMode = bkTransparent;
      c.FontColor = 0x000000;
      const WideString text = b.Caption();
      const TPoint ext = c.TextExtent(text);
      c.TextOut((b.Width() - ext.x) / 2, (b.Height() - ext.y) / 2, text);
    };
    MoreButton->OnClick = [](TObject*) { ExecuteCommand(kMoreWindowsCommand); };
  }
  // Rounds up to whole rows: 13 tabs in 6 columns need (13 + 5) / 6 = 3. An empty bar still counts
  // as one row.
  int32_t rows = std::max(1, (static_cast<int32_t>(Buttons.size()) + Placed.Columns - 1) / Placed.Columns);
  if (needed) {
    // The last slot of the fifth row holds the button instead of a tab.
    const int32_t slot = capacity - 1;
    // With 6 columns the capacity is 30 and the slot 29, which is the sixth column of the fifth
    // row. The tabs from there on are hidden, as the button covers their place.
    for (size_t i = static_cast<size_t>(slot); i < Buttons.size(); ++i) Buttons[i]->Hide();
    const int32_t x = Metrics.Edge + (slot % Placed.Columns) * Placed.TabLength;
    MoreButton->SetBounds(x, (slot / Placed.Columns) * Metrics.TabHeight, Placed.TabLength, Metrics.TabHeight);
    MoreButton->Show();
    rows = 5;
  } else if (MoreButton) {
    MoreButton->Hide();
  }
  // Resizing only on a difference avoids needless resize handling.
  if (Height() != rows * Metrics.TabHeight) SetBounds(Left(), Top(), Width(), rows * Metrics.TabHeight);
}

void TDocBar::VisibleChanged() {
  // The overflow bar comes and goes with the bar in the band.
  if (IsOverflowBar || !LinkedBar) return;
  LinkedBar->SetVisible(Visible() && position_ == dbpEmbedded && !LinkedBar->Buttons.empty());
}

void TDocBar::Resized() {
  // In the band the width decides which documents get a tab here.
  if (position_ == dbpEmbedded && !IsOverflowBar && !builtFrom_.empty()) {
    // Before the first build builtFrom_ is empty and a resize only lays out; after that the new
    // width may move the split between the two bars, so the tabs are built again.
    Rebuild();
    return;
  }
  Layout(false);
  Invalidate();
}

// Takes the document's place among this bar's own tabs. The index is -1 when the document is null
// or has its tab on the other bar, and then no tab here looks active.
void TDocBar::SetActive(TDoc* doc) {
  int32_t index = -1;
  for (size_t i = 0; i < Buttons.size(); ++i)
    if (Buttons[i]->Doc == doc) index = static_cast<int32_t>(i);
  if (index == ActiveIndex) return;
  ActiveIndex = index;
  Layout(true);
}

// Searches this bar and then, from the band's bar only, the overflow bar. The result lasts until
// the next rebuild.
TDocBarButton* TDocBar::TabOfDoc(TDoc* doc) const {
  if (!doc) return nullptr;
  for (TDocBarButton* b : Buttons)
    if (b->Doc == doc) return b;
  if (LinkedBar && !IsOverflowBar)
    for (TDocBarButton* b : LinkedBar->Buttons)
      if (b->Doc == doc) return b;
  return nullptr;
}

void TDocBar::Refresh() {
  // A new document, name, order or option changes the signature; the rebuild sorts then.
  if (Signature() != builtFrom_ || GetDocBarPosition() != position_) Rebuild();
  // Needed even without a rebuild, because the active document and the selection are not part of
  // the signature.
  ShowStates();
  if (LinkedBar && !IsOverflowBar && LinkedBar->Visible()) LinkedBar->ShowStates();
}

void TDocBar::ShowStates() {
  SetActive(GetActiveDoc());
  // Tabs of selected documents look mixed; a selection of one is no selection.
  const std::vector<TDoc*>& selected = SelectedDocuments();
  for (size_t i = 0; i < Buttons.size(); ++i) {
    TDocBarButton* b = Buttons[i];
    // The active tab keeps its active look even when it is among the selected ones.
    const bool marked = selected.size() > 1 && std::find(selected.begin(), selected.end(), b->Doc) != selected.end();
    b->SetState(static_cast<int32_t>(i) == ActiveIndex ? 1 : marked ? 2 : 0);
  }
}

void TDocBar::Scroll(int32_t direction) {
  const int32_t n = static_cast<int32_t>(Buttons.size());
  int32_t page = Columns;
  if (position_ == dbpTop || position_ == dbpBottom || IsVerticalDocBar()) page *= DocBarRows();
  if (Placed.OnePerLine) page = std::max(1, Placed.Shown);
  // Moves by a page less one tab, so that one tab stays in view for orientation. With 6 columns
  // and 2 rows a page is 12 and a step 11; with 30 tabs the first visible goes 0, 11 and then 18
  // rather than 22, which fills the last page.
  FirstVisible = std::clamp(FirstVisible + direction * std::max(1, page - 1), 0, std::max(0, n - page));
  Layout(false);
  Invalidate();
}

// Works on a copy of the selection and sets it as a whole at the end. Shift adds the range from
// the active document to the tab and takes precedence over Ctrl, which toggles the one document.
void TDocBar::SelectWithClick(TDocBarButton* tab, bool shift, bool ctrl) {
  std::vector<TDoc*> selected = SelectedDocuments();
  const std::vector<TDoc*>& docs = OpenDocumentList();
  auto indexOf = [&docs](TDoc* d) {
    return static_cast<int32_t>(std::find(docs.begin(), docs.end(), d) - docs.begin());
  };
  auto add = [&selected](TDoc* d) {
    if (d && std::find(selected.begin(), selected.end(), d) == selected.end()) selected.push_back(d);
  };
  if (shift) {
    const int32_t from = GetActiveDoc() ? indexOf(GetActiveDoc()) : indexOf(tab->Doc);
    const int32_t to = indexOf(tab->Doc);
    const int32_t n = static_cast<int32_t>(docs.size());
    // With the active document at 2 and the tab at 5, documents 2 to 5 are added, in either
    // direction. indexOf gives the list's size for an unknown document, hence the test against n.
    for (int32_t i = std::min(from, to); i <= std::max(from, to) && i < n; ++i) add(docs[static_cast<size_t>(i)]);
  } else if (ctrl) {
    // The active document counts as selected from the start, so the first Ctrl click on another
    // tab gives a selection of two.
    if (selected.empty()) add(GetActiveDoc());
    const auto it = std::find(selected.begin(), selected.end(), tab->Doc);
    if (it == selected.end())
      selected.push_back(tab->Doc);
    else
      selected.erase(it);
  }
  if (selected.size() == 1) selected.clear();
  SetSelectedDocuments(selected);
  Refresh();
  RequestUIUpdate();
}

void TDocBar::ShowCloseButton(TDocBarButton* tab) {
  if (HoverTab && HoverTab != tab) HoverTab->Invalidate();
  HoverTab = tab;
  // Two thirds of the tab's shorter side, with equal gaps: a tab 24 high gets a button of 16 with
  // 4 above and below.
  const int32_t s = std::min(tab->Width(), tab->Height()) * 2 / 3;
  const int32_t gap = (std::min(tab->Width(), tab->Height()) - s) / 2;
  if (tab->Rotated)
    CloseButton->SetBounds(tab->Left() + gap, tab->Top() + tab->Height() - s - gap, s, s);
  else
    CloseButton->SetBounds(tab->Left() + tab->Width() - s - gap, tab->Top() + gap, s, s);
  // In front of the tab: the last child paints last.
  CloseButton->SetParent(nullptr);
  CloseButton->SetParent(this);
  CloseButton->Show();
}

void TDocBar::HideCloseButton() {
  if (HoverTab) HoverTab->Invalidate();
  HoverTab = nullptr;
  CloseButton->Hide();
}

// Checks the hover without waiting for a mouse message. Only the band's bar passes the call on;
// otherwise the two linked bars would call each other without end.
void TDocBar::DropStaleHover() {
  if (HoverTab && !PointIn(HoverTab) && !PointIn(CloseButton)) HideCloseButton();
  if (LinkedBar && !IsOverflowBar) LinkedBar->DropStaleHover();
}

void TDocBar::Paint(TCanvas& c) {
  const TRect r = ClientRect();
  // The bar takes the bars' background of the interface colours, as the band and the status bar
  // do, so that a change of colour mode reaches it at the next paint.
  c.FillRectColor(r, ToolbarColors().Background);
  if (position_ == dbpEmbedded) return PaintBlinkFrame(c, r, bfDocBar);
  const TColor line = Theme::kBorder;
  auto lineAt = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { c.FillRectColor({x0, y0, x1, y1}, line); };
  if (Left() > 0) lineAt(0, 0, 1, r.bottom);
  switch (position_) {
    case dbpTop: lineAt(0, r.bottom - 1, r.right, r.bottom); break;
    case dbpBottom: lineAt(0, 0, r.right, 1); break;
    case dbpLeft: lineAt(r.right - 1, 0, r.right, r.bottom); break;
    case dbpRight: lineAt(0, 0, 1, r.bottom); break;
    default: break;
  }
  PaintBlinkFrame(c, r, bfDocBar);
}

// ---- Dragging a tab

TDocBarDropPosition TDocBar::DropPositionAt(int32_t x, int32_t y, bool lookIntoLinkedBar) {
  TDocBarDropPosition pos;
  const TRect client = ClientRect();
  const std::vector<TDoc*>& docs = OpenDocumentList();
  auto docIndex = [&docs](TDoc* d) { return static_cast<int32_t>(std::find(docs.begin(), docs.end(), d) - docs.begin()); };
  const int32_t marker = ScaledPixels(2);
  if (client.Contains(x, y)) {
    const bool alongY = Placed.Rotated || Placed.OnePerLine;
    const int32_t along = alongY ? y : x, across = alongY ? x : y;
    // The line under the point: the shown tabs whose cross extent holds it (the nearest line when
    // the point is in a margin).
    int32_t bestLine = -1, bestDistance = 1 << 30;
    for (TDocBarButton* b : Buttons) {
      if (!b->Visible()) continue;
      const int32_t lo = alongY ? b->Left() : b->Top(), hi = lo + (alongY ? b->Width() : b->Height());
      // Zero inside the line, otherwise the distance in pixels to its nearer edge.
      const int32_t d = across < lo ? lo - across : across >= hi ? across - hi + 1 : 0;
      if (Placed.OnePerLine) {
        bestLine = 0;
        break;
      }
      if (d < bestDistance) bestDistance = d, bestLine = lo;
    }
    if (bestLine >= 0) {
      TDocBarButton* last = nullptr;
      int32_t lastIndex = -1;
      bool first = true;
      for (size_t i = 0; i < Buttons.size(); ++i) {
        TDocBarButton* b = Buttons[i];
        if (!b->Visible()) continue;
        if (!Placed.OnePerLine && (alongY ? b->Left() : b->Top()) != bestLine) continue;
        const int32_t start = alongY ? b->Top() : b->Left();
        const int32_t length = alongY ? b->Height() : b->Width();
        // The drop goes before the first tab whose middle lies beyond the point. For a tab from
        // 100 to 180 the middle is 140: at 130 the drop goes before it, at 150 the next tab is
        // tried.
        if (start + length / 2 > along) {
          pos.TabIndex = static_cast<int32_t>(i);
          pos.DocIndex = docIndex(b->Doc);
          // Before the first tab of a line the marker is moved inwards, so that it is not cut off
          // at the bar's edge.
          const int32_t edgeAt = start + (first ? marker : 0);
          pos.MarkerX = alongY ? b->Left() : edgeAt;
          pos.MarkerY = alongY ? edgeAt : b->Top();
          break;
        }
        first = false;
        last = b;
        lastIndex = static_cast<int32_t>(i);
      }
      // Past the middle of the line's last tab the drop goes after it, and the marker stays just
      // inside that tab's end.
      if (pos.TabIndex < 0 && last) {
        pos.TabIndex = lastIndex + 1;
        pos.DocIndex = docIndex(last->Doc) + 1;
        const int32_t edgeAt = (alongY ? last->Top() + last->Height() : last->Left() + last->Width()) - marker;
        pos.MarkerX = alongY ? last->Left() : edgeAt;
        pos.MarkerY = alongY ? edgeAt : last->Top();
      }
      if (pos.TabIndex >= 0) pos.TargetBar = this;
    }
  } else if (lookIntoLinkedBar && LinkedBar && LinkedBar->Showing()) {
    const TPoint screen{x, y};
    const TPoint mine = ScreenToClient({0, 0});
    const TPoint theirs = LinkedBar->ScreenToClient({0, 0});
    (void)screen;
    // The two conversions of the screen's origin give the offset between the bars. With this bar
    // at (100, 50) and the other at (0, 80), the point (10, 35) becomes (110, 5). Passing false
    // keeps the other bar from looking back into this one.
    pos = LinkedBar->DropPositionAt(x - mine.x + theirs.x, y - mine.y + theirs.y, false);
  }
  if (pos.TabIndex < 0) {
    pos.TabIndex = -1;
    pos.TargetBar = nullptr;
    const TSystemMetrics& sm = InterfaceMetrics();
    // A margin of twice the drag distance around the bar is neutral: letting go there neither
    // moves nor closes, so a slight slip off the bar does not cost the document.
    TRect near = client;
    near.left -= 2 * sm.DragWidth;
    near.right += 2 * sm.DragWidth;
    near.top -= 2 * sm.DragHeight;
    near.bottom += 2 * sm.DragHeight;
    bool close = !near.Contains(x, y);
    // In the band the overflow bar has the same neutral margin, and the point must be outside both
    // for the document to be closed.
    if (close && position_ == dbpEmbedded && LinkedBar && LinkedBar->Showing()) {
      const TPoint mine = ScreenToClient({0, 0});
      const TPoint theirs = LinkedBar->ScreenToClient({0, 0});
      TRect linked = LinkedBar->ClientRect();
      linked.left -= 2 * sm.DragWidth;
      linked.right += 2 * sm.DragWidth;
      linked.top -= 2 * sm.DragHeight;
      linked.bottom += 2 * sm.DragHeight;
      close = !linked.Contains(x - mine.x + theirs.x, y - mine.y + theirs.y);
    }
    pos.CloseOnRelease = close;
  }
  return pos;
}

void TDocBar::DrawMarker() {
  const int32_t w = ScaledPixels(1), serif = ScaledPixels(5);
  const bool alongY = Placed.Rotated || Placed.OnePerLine;
  const int32_t depth = alongY ? (Buttons.empty() ? 0 : Placed.OnePerLine ? Placed.TabLength : Metrics.TabHeight)
                               : Metrics.TabHeight;
  const int32_t x = MarkerAt.x, y = MarkerAt.y;
  // The stem and the two serifs overlap. Joined in one region, each pixel is inverted once;
  // inverted one by one, the overlaps would be turned back.
  TRegion region;
  if (!alongY) {
    region.AddRect(TRect{x - w / 2, y, x - w / 2 + w, y + depth});
    region.AddRect(TRect{x - serif / 2, y, x - serif / 2 + serif, y + w});
    region.AddRect(TRect{x - serif / 2, y + depth - w, x - serif / 2 + serif, y + depth});
  } else {
    region.AddRect(TRect{x, y - w / 2, x + depth, y - w / 2 + w});
    region.AddRect(TRect{x, y - serif / 2, x + w, y - serif / 2 + serif});
    region.AddRect(TRect{x + depth - w, y - serif / 2, x + depth, y - serif / 2 + serif});
  }
  const bool drawn = DrawOnPixels([&](TCanvas& c) {
    c.InvertRegion(region);
    return region.Bounds();
  });
  if (!drawn) Invalidate();
}

void TDocBar::EraseMarkers() {
  // Inverted again, the marker's pixels are as they were.
  for (TDocBar* bar : {this, LinkedBar})
    if (bar && bar->MarkerShown) {
      bar->DrawMarker();
      // The flag keeps inversion in pairs: a second erase without it would draw the marker instead
      // of removing it.
      bar->MarkerShown = false;
    }
}

void TDocBar::DragMove(TDocBarButton* tab, TPoint p) {
  const TDocBarDropPosition pos = DropPositionAt(p.x, p.y, true);
  // The former marker goes before a new one is drawn, while MarkerAt still holds the place it was
  // drawn at.
  EraseMarkers();
  int cursor = crNo;
  if (pos.TabIndex < 0) {
    if (pos.CloseOnRelease) cursor = kRemoveCursor;
  } else {
    const int32_t own = static_cast<int32_t>(std::find(OpenDocumentList().begin(), OpenDocumentList().end(), tab->Doc) -
                                             OpenDocumentList().begin());
    // Dropping a document before itself or before its successor changes nothing: for the one at 3
    // these are 3 and 4. A sorted bar has no order of its own to change. In these cases no marker
    // appears and the cursor shows that a drop is refused.
    if (!DocBarOption(kDocBarSorted) && pos.DocIndex != own && pos.DocIndex != own + 1) {
      TDocBar* target = pos.TargetBar;
      target->MarkerAt = {pos.MarkerX, pos.MarkerY};
      target->DrawMarker();
      target->MarkerShown = true;
      cursor = kMoveCursor;
    }
  }
  if (tab->Cursor != cursor) {
    tab->Cursor = cursor;
    Application().RefreshCursor(tab);
  }
}

void TDocBar::DragEnd(TDocBarButton* tab, TPoint p) {
  // Letting the capture go already cancels the drag through the tab's handler, so the rest works
  // from the point passed in, not from the drag state.
  if (Application().Capture() == tab) Application().ReleaseCapture();
  const TDocBarDropPosition pos = DropPositionAt(p.x, p.y, true);
  DragCancel(tab);
  TDoc* doc = tab->Doc;
  if (!doc || !IsDocumentOpen(doc)) return;
  if (pos.TabIndex < 0) {
    if (pos.CloseOnRelease) {
      doc->Activate();
      ExecuteCommand(kCloseCommand);
    }
    return;
  }
  const std::vector<TDoc*>& docs = OpenDocumentList();
  const int32_t own = static_cast<int32_t>(std::find(docs.begin(), docs.end(), doc) - docs.begin());
  if (DocBarOption(kDocBarSorted) || pos.DocIndex == own || pos.DocIndex == own + 1) return;
  int32_t docIndex = pos.DocIndex, tabIndex = pos.TabIndex;
  // The places were counted with the dragged document still in the list. Moving the one at 1 to
  // before 4 means index 3 once it has been taken out.
  if (docIndex > own) {
    --docIndex;
    --tabIndex;
  }
  MoveOpenDocument(doc, docIndex);
  if (position_ == dbpEmbedded || pos.TargetBar != this) {
    // The move may change which documents belong on which bar, so the signature is cleared and the
    // next Refresh builds both again.
    builtFrom_.clear();
  } else {
    const auto it = std::find(Buttons.begin(), Buttons.end(), tab);
    if (it != Buttons.end()) {
      Buttons.erase(it);
      tabIndex = std::clamp<int32_t>(tabIndex, 0, static_cast<int32_t>(Buttons.size()));
      Buttons.insert(Buttons.begin() + tabIndex, tab);
    }
    // The tab object itself has been moved, so taking the signature of the new order keeps Refresh
    // from building the tabs again for nothing.
    builtFrom_ = Signature();
    // The active index may come out the same as before although another tab is there now, and
    // SetActive would then return early; -1 makes it lay out again.
    ActiveIndex = -1;
    SetActive(GetActiveDoc());
    Layout(false);
  }
  UpdateUI();
}

// Returns the tab to rest after a drag, whether finished or abandoned. It may run twice for one
// drag, by the loss of the capture and from DragEnd; the second run finds no marker left to erase.
void TDocBar::DragCancel(TDocBarButton* tab) {
  EraseMarkers();
  tab->Dragging = false;
  tab->Pressed = false;
  tab->Cursor = crDefault;
  Application().RefreshCursor(tab);
  Invalidate();
  if (LinkedBar) LinkedBar->Invalidate();
}

// ---- The main window's bar

void UpdateDocBar() {
  // Does nothing while there is no main window or it has no document bar.
  TMainForm2* form = MainForm();
  if (!form || !form->DocBar()) return;
  TDocBar* bar = form->DocBar();
  bar->Refresh();
}
