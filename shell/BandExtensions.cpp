// The extension windows of the band's toolbars (the rows beyond the configured number), their show
// and hide timing, and the caption window that names the toolbar under a shown extension.
#include <algorithm>
#include <memory>

#include "controls/ToolbarMetrics.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/CommandBarBand.h"

namespace {

// The holder itself is never freed, so the window is not destroyed among the static objects at
// exit; FreeCategoryHintWindow is what destroys it.
std::unique_ptr<TCommandBarCatHintWindow>& CaptionHolder() {
  static auto* holder = new std::unique_ptr<TCommandBarCatHintWindow>();
  return *holder;
}

TRect ScreenRectOf(const TWindow* w) {
  // The screen's origin in client coordinates is the window's position negated: (-300, -200) means
  // the window is at 300, 200.
  const TPoint o = w->ScreenToClient({0, 0});
  return {-o.x, -o.y, -o.x + w->Width(), -o.y + w->Height()};
}

// A missing or hidden window never holds the cursor. A positive inset shrinks the rectangle on all
// four sides.
bool CursorIn(const TWindow* w, int32_t inset = 0) {
  if (!w || !w->Showing()) return false;
  TRect r = ScreenRectOf(w);
  r = {r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
  const TPoint p = Application().CursorPos();
  return r.Contains(p.x, p.y);
}

// Picks the monitor that holds the centre of the main form. With no main form, or a centre on none
// of the monitors, the first one counts.
TRect MainWorkArea() {
  const std::vector<TMonitorMetrics>& ms = InterfaceMetrics().Monitors;
  if (ms.empty()) return TMonitorMetrics{}.WorkArea;
  if (TWindow* main = Application().MainForm()) {
    const TRect r = main->BoundsRect();
    for (const TMonitorMetrics& m : ms)
      if (m.Bounds.Contains((r.left + r.right) / 2, (r.top + r.bottom) / 2)) return m.WorkArea;
  }
  return ms.front().WorkArea;
}

bool Customizing() { return CommandBarLinks().Customizing && CommandBarLinks().Customizing(); }
int32_t SelectedToolbar() { return CommandBarLinks().SelectedToolbar ? CommandBarLinks().SelectedToolbar() : -1; }
bool ClassicMain(const TCommandBar& bar) {
  return CommandBarOptions().Classic && bar.ToolbarId() == kClassicToolbar;
}
// The main toolbar of the classic layout never shows its name, whatever the option says.
bool NamesShown(const TCommandBar& bar) { return CommandBarOptions().ToolbarNames && !ClassicMain(bar); }

// A menu opened from this toolbar holds the menu mode: its dropped combo box has the focus, or the
// open-menu button is one of its own or of its extension.
bool MenuOfBar(const TCommandBar& bar) {
  TWindow* focused = Application().Focused();
  if (focused && CommandBarLinks().ComboDropped && CommandBarLinks().ComboDropped() &&
      (bar.IsAncestorOf(focused) || (bar.Extension && bar.Extension->IsAncestorOf(focused))))
    return true;
  TCommandBarButton* open = OpenMenuButton();
  return open && (open->Parent() == &bar || (bar.ExtensionBar && open->Parent() == bar.ExtensionBar));
}

// Gives at least one line, even for an empty text. Measuring and painting both split the text
// here, so the measured height fits what is drawn.
std::vector<WideString> CaptionLines(const WideString& text) {
  std::vector<WideString> lines(1);
  for (char16_t ch : text) {
    if (ch == u'\r' || ch == u'\n')
      lines.emplace_back();
    else
      lines.back() += ch;
  }
  return lines;
}

// The size of the caption text on the interface font.
TPoint CaptionTextSize(const WideString& text, int32_t maxWidth) {
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, InterfaceMetrics().InterfaceFont.Pixels, false);
  int32_t w = 0, n = 0;
  for (const WideString& line : CaptionLines(text))
    for (const WideString& part : WrapText(m, line, std::max(1, maxWidth))) {
      w = std::max(w, m.TextWidth(part));
      ++n;
    }
  // The width of the widest wrapped part, and the height of the parts together.
  return {w, n * UiLineHeight(m)};
}

// Puts the one shared caption window under the bar's extension, which must exist and already have
// its final bounds. The window is taken over from another toolbar if that one had it.
void PlaceCaptionWindow(TCommandBar& bar) {
  TCommandBarCatHintWindow* w = CategoryHintWindow(true);
  if (w->Bar && w->Bar != &bar) w->Hide();
  w->Bar = &bar;
  w->Text = ToolbarCaption(bar.ToolbarId());
  const TRect ext = ScreenRectOf(bar.Extension);
  const TRect work = MainWorkArea();
  const int32_t pad = Scale(4);
  const TPoint size = CaptionTextSize(w->Text, work.right - ext.left);
  // At least as wide as the extension, so that the two line up as one block.
  int32_t width = std::max(size.x + 2 * pad, ext.Width());
  const int32_t height = size.y + 2 * pad;
  int32_t left = ext.left;
  if (left + width > work.right) left = work.right - width;
  // Comes after the right-edge correction: a caption wider than the work area keeps its left end
  // visible.
  if (left < work.left) left = work.left;
  w->TextRect = {pad, pad, width - pad, height - pad};
  w->SetBounds(left, ext.bottom, width, height);
  w->PopupMenu = CommandBarBand() ? CommandBarBand()->PopupMenu : nullptr;
  w->Invalidate();
  w->Show();
}

}  // namespace

// ----- The caption window

TCommandBarCatHintWindow::TCommandBarCatHintWindow(TComponent* owner) : TControl(owner, wkPopup) {
  SetName("CommandBarCatHintWindow");
  Color = 0xF0F0F0;
  // A click on it counts as a click on its toolbar.
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    if (Bar) Bar->Perform(WM_LBUTTONDOWN, m.WParam, m.LParam);
  });
  SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    if (!PopupMenu) return;
    const TPoint p = Application().CursorPos();
    PopupMenu->Popup(p.x, p.y);
  });
}

void TCommandBarCatHintWindow::Paint(TCanvas& c) {
  const int32_t w = Width(), h = Height(), one = ScaledPixels(0);
  c.FillRectColor(ClientRect(), 0xF0F0F0);
  const TColor grey = 0x808080;
  c.FillRectColor({0, 0, one, h}, grey);
  c.FillRectColor({w - one, 0, w, h}, grey);
  c.FillRectColor({0, h - one, w, h}, grey);
  // The top edge is drawn only for a side band whose extension has no items; with items the
  // caption joins on to the extension above it.
  if (Bar && CommandBarOptions().BandSide != 0 && (!Bar->ExtensionBar || Bar->ExtensionBar->Children().empty()))
    c.FillRectColor({0, 0, w, one}, grey);
  SetUiFont(c, InterfaceMetrics().InterfaceFont.Pixels, false);
  c.BkMode = bkTransparent;
  c.FontColor = 0;
  // The same padding as in PlaceCaptionWindow, which sized the window for it.
  int32_t y = Scale(4);
  const int32_t lh = UiLineHeight(c);
  for (const WideString& line : CaptionLines(Text))
    for (const WideString& part : WrapText(c, line, std::max(1, TextRect.Width()))) {
      c.TextOut((w - c.TextWidth(part)) / 2, y, part);
      y += lh;
    }
}

// Without create the result is null until a caption has first been needed, so callers have to
// check it.
TCommandBarCatHintWindow* CategoryHintWindow(bool create) {
  auto& holder = CaptionHolder();
  if (!holder && create) holder = std::make_unique<TCommandBarCatHintWindow>(nullptr);
  return holder.get();
}

void FreeCategoryHintWindow() { CaptionHolder().reset(); }

// ----- Captions

WideString ToolbarCaptionText(int32_t id, const TToolbarCounts& n) {
  // The counted captions start at two: toolbar 20 with 3 pictures shows the count, with 1 it falls
  // through to its plain name.
  auto counted = [](int32_t msg, int32_t count) { return FormatMsgW(msg, {count}); };
  switch (id) {
    case 11: if (n.Hyperlinks >= 2) return counted(SHyperlinks, n.Hyperlinks); break;
    case 20: if (n.Pictures >= 2) return counted(SPicturesCount, n.Pictures); break;
    case 21: if (n.Lines >= 2) return counted(SHorizontalLinesCount, n.Lines); break;
    case 22: if (n.Footnotes >= 2) return counted(SFootnotesCount, n.Footnotes); break;
    case 23: if (n.Endnotes >= 2) return counted(SEndnotesCount, n.Endnotes); break;
    case 24: if (n.NotesCounted) return FormatMsgW(SFootnotesEndnotesCount, {n.Footnotes, n.Endnotes}); break;
    case 28: if (n.DropCaps >= 2) return counted(SDropCapsCount, n.DropCaps); break;
    case 16: if (n.MultiLevel) return MsgW(SBulletedOutlineList); break;
    case 17: if (n.MultiLevel) return MsgW(SNumberedOutlineList); break;
    default: break;
  }
  // The names are consecutive messages from SBarFile on, so their order must match the toolbar
  // ids.
  return MsgW(SBarFile + id);
}

WideString ToolbarCaption(int32_t id) {
  if (id < 0 || id >= kToolbarCount) return {};
  // The plain name is used while customizing or without a document, when there is nothing to
  // count.
  if (Customizing() || !ActiveDocument() || !BandLinks().Counts) return MsgW(SBarFile + id);
  return ToolbarCaptionText(id, BandLinks().Counts(id));
}

// ----- Extensions

void ShowExtension(TCommandBar& bar) {
  if (!bar.HasExtension || bar.ExtensionShown || !bar.Extension || !bar.ExtensionBar) return;
  // The others are closed first, which keeps one extension open at a time and frees the shared
  // caption window.
  if (TCommandBarBand* band = CommandBarBand())
    for (TCommandBar* other : band->Bars)
      if (other && other != &bar) HideExtension(*other);
  bar.ExtensionShown = true;
  const uint8_t side = CommandBarOptions().BandSide;
  const bool names = NamesShown(bar);
  TCommandBar& inner = *bar.ExtensionBar;
  inner.AltSide = bar.AltSide;
  const int32_t one = ScaledPixels(0);
  if (side == 0) bar.InvalidateRect({0, bar.Height() - one, bar.Width(), bar.Height()});
  int32_t width = side == 0 ? bar.Width() : inner.Width();
  // An extension without items serves only to carry the caption, so its width comes from the text.
  if (side != 0 && inner.Children().empty() && names)
    width = CaptionTextSize(ToolbarCaption(bar.ToolbarId()), MainWorkArea().Width()).x + 50;
  const TRect r = ScreenRectOf(&bar);
  const TRect work = MainWorkArea();
  const int32_t height = inner.Height();
  int32_t x = r.left, y = r.bottom;
  if (side != 0) {
    // Overlaps the toolbar by one pixel. On the left side of a toolbar at 500, a width of 120
    // gives x = 381 and a right edge at 501.
    x = side == 1 ? r.right - 1 : r.left - (width - 1);
    // The top limit is applied last, so an extension taller than the work area starts at its top.
    y = std::max(work.top, std::min(r.top, work.bottom - height));
  }
  inner.SetBounds(0, 0, width, height);
  bar.Extension->SetBounds(x, y, width, height);
  bar.Extension->Invalidate();
  bar.Extension->Show();
  for (TWindow* c : inner.Children())
    if (!dynamic_cast<TCommandBarButton*>(c)) c->Show();
  if (names) {
    // Only now, since the caption is placed by the extension's bounds on screen.
    PlaceCaptionWindow(bar);
  } else if (TCommandBarCatHintWindow* w = CategoryHintWindow(); w && w->Bar == &bar) {
    w->Hide();
  }
  // Both times start from nothing, so an old leave time can't close the extension at once.
  bar.ExtensionHoverStart = bar.ExtensionLeaveStart = 0;
  bar.WatchExtension();
}

// Does nothing when the extension is not shown, so callers needn't ask first. The caption goes
// along only if it belongs to this toolbar.
void HideExtension(TCommandBar& bar) {
  if (!bar.ExtensionShown) return;
  if (TCommandBarCatHintWindow* w = CategoryHintWindow(); w && w->Bar == &bar) {
    w->Hide();
    w->Bar = nullptr;
  }
  if (bar.Extension) bar.Extension->Hide();
  bar.ExtensionShown = false;
  const int32_t one = ScaledPixels(0);
  bar.InvalidateRect({0, bar.Height() - one, bar.Width(), bar.Height()});
  bar.StopHintTracking();
  bar.ExtensionHoverStart = bar.ExtensionLeaveStart = 0;
}

// Decides on each call whether the extension opens, stays or closes: it opens after more than 500
// units of now with the cursor on the toolbar and closes after more than 200 away from it. The
// start times live in the bar, where 0 means not running.
void TrackExtension(TCommandBar& bar, uint32_t now) {
  const TBandLinks& links = BandLinks();
  const bool mainDisabled = links.MainDisabled && links.MainDisabled();
  if (!bar.Showing() || mainDisabled || !ApplicationActive()) {
    HideExtension(bar);
    return;
  }
  // While customizing, the selected toolbar's extension stays open without any timing, so that
  // items can be dragged to and from it.
  if (Customizing()) {
    if (bar.ToolbarId() != SelectedToolbar()) {
      HideExtension(bar);
    } else if (!bar.ExtensionShown) {
      ShowExtension(bar);
    }
    return;
  }
  const bool ownMenu = MenuModeActive() && MenuOfBar(bar);
  TCommandBarCatHintWindow* caption = CategoryHintWindow();
  // The caption and a menu opened from the toolbar count as part of it, so moving there doesn't
  // close the extension.
  const bool resting = CursorIn(&bar) || (bar.ExtensionShown && CursorIn(bar.Extension)) ||
                       (bar.ExtensionShown && NamesShown(bar) && caption && caption->Bar == &bar && CursorIn(caption)) ||
                       ownMenu;
  const bool otherMenu = MenuModeActive() && !ownMenu;
  // At least 1, because a start time of 0 would read as not running.
  const uint32_t stamp = std::max<uint32_t>(1, now);
  if (resting) {
    bar.ExtensionLeaveStart = 0;
    // Opening needs the cursor inside the margin, while the outermost edge is enough to keep an
    // open extension.
    if (!bar.ExtensionShown && CursorIn(&bar, ToolbarMetrics().Margin)) {
      if (bar.ExtensionHoverStart == 0) {
        bar.ExtensionHoverStart = stamp;
      } else if (now - bar.ExtensionHoverStart > 500 && !otherMenu && !Application().Capture() &&
                 !(links.DocumentBusy && links.DocumentBusy())) {
        // A capture, another menu or a busy document only delays this: the start time is kept, so
        // the extension opens on the first call after they end.
        ShowExtension(bar);
      }
    }
    return;
  }
  if (!bar.ExtensionShown) {
    bar.ExtensionHoverStart = 0;
    return;
  }
  TWindow* focused = Application().Focused();
  // A mouse capture or a focus inside the extension holds it open, even with the cursor elsewhere.
  if (Application().Capture() || (focused && bar.Extension->IsAncestorOf(focused))) return;
  if (otherMenu) {
    // Another toolbar's menu closes it at once, without the leave time.
    HideExtension(bar);
    return;
  }
  if (bar.ExtensionLeaveStart == 0) {
    // Leaving at 1000 sets the start; a call at 1200 still keeps the extension, one at 1201 hides
    // it.
    bar.ExtensionLeaveStart = stamp;
  } else if (now - bar.ExtensionLeaveStart > 200) {
    HideExtension(bar);
  }
}

void TCommandBarBand::RefreshCategoryHints() {
  TCommandBarCatHintWindow* w = CategoryHintWindow();
  if (!CommandBarOptions().ToolbarNames || !w || !w->Bar) return;
  // Runs on every refresh: nothing moves unless the caption changed.
  const WideString text = ToolbarCaption(w->Bar->ToolbarId());
  if (text == w->Text) return;
  w->Text = text;
  for (TCommandBar* bar : Bars)
    if (bar && bar->ExtensionShown) {
      // Hidden and shown again because the width and place depend on the caption; showing it also
      // gives the caption window back its Bar, which hiding cleared.
      HideExtension(*bar);
      ShowExtension(*bar);
      if (bar->Extension) bar->Extension->Invalidate();
    }
}
