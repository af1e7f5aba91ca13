/*
 * Works out where the bars of the main window go by carving one rectangle: it starts as the client
 * area, each docked bar cuts its strip off an edge, and what remains is the document area. The
 * order of the cuts therefore decides which bar runs the full length of an edge and which stops
 * short of another. Overlaying bars are placed without cutting. The size and length queries rerun
 * the whole arrangement, so they agree with it. The command bar masks at the end are separate bit
 * arithmetic and share no state with the layout.
 */
#include "shell/MainLayout.h"

#include <algorithm>

#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "panels/ControlBoard.h"

TBarSettings CurrentBarSettings() {
  TBarSettings s;
  std::copy(std::begin(ViewOptions.Toolbars), std::end(ViewOptions.Toolbars), s.Toolbars);
  std::copy(std::begin(ViewOptions.DocBar), std::end(ViewOptions.DocBar), s.DocBar);
  s.DocBarWidth = ViewOptions.DocBarWidth > 0 ? ViewOptions.DocBarWidth : 120;
  std::copy(std::begin(ViewOptions.ControlBoard), std::end(ViewOptions.ControlBoard), s.ControlBoard);
  // A stored side above 2 reads as 0, the left.
  s.BoardSide = ViewOptions.ControlBoard[1] <= 2 ? ViewOptions.ControlBoard[1] : 0;
  s.BoardWidth = ControlBoardWidth(0);
  s.SecondBoardWidth = ControlBoardWidth(1);
  s.FS_GUI = ViewOptions.FS_GUI;
  s.DocBarHideForOne = DocBarOption(kDocBarHideForOne);
  return s;
}

// A stored side above 2 also falls back to the top, so callers see only 0, 1 or 2.
uint8_t BandSide(const TBarSettings& s) { return s.Toolbars[1] == 1 || s.Toolbars[2] > 2 ? 0 : s.Toolbars[2]; }

bool ToolbarsAutoHide(const TBarSettings& s, bool fullScreen, bool customizing) {
  if (customizing) return false;
  if (s.Toolbars[0] == 2) return true;
  // Permanently visible bars turn into auto-hiding ones in full screen unless their FS_GUI bit
  // keeps them.
  return fullScreen && s.Toolbars[0] == 1 && !(s.FS_GUI & fsToolbars);
}

bool ShouldHideToolbars(const TAutoHideState& s) {
  if (s.Customizing) return false;
  // Tested before the mouse, so these states hide the band even under the pointer or with a
  // drop-down open.
  if (s.StartingUp || s.AppInactive || s.ModalDialog || s.DocumentBusy) return true;
  const TPoint m = s.Mouse;
  const TRect& c = s.Client;
  // The strip along the band's edge brings a hidden band back. At the top, a depth of 52 with a
  // full-screen menu of 20 makes it 72 high.
  TRect strip = c;
  if (s.Side == 1)
    strip.right = c.left + s.BandDepth;
  else if (s.Side == 2)
    strip.left = c.right - s.BandDepth;
  else
    strip.bottom = c.top + s.BandDepth + (s.FullScreenMenuShown ? s.MenuHeight : 0);
  if (strip.Contains(m.x, m.y) || s.BandRect.Contains(m.x, m.y) || s.MenuRect.Contains(m.x, m.y)) return false;
  // An open drop-down may reach outside all three rectangles, so it holds the band by itself.
  return !s.DropDownOpen;
}

namespace {

// The document bar's position with out-of-range values read as the bottom.
uint8_t DocBarPosition(const TBarSettings& s) { return s.DocBar[1] <= 4 ? s.DocBar[1] : 2; }

bool DocBarWanted(const TBarSettings& s, const TMainLayoutInput& in, bool bandShown) {
  if (!s.DocBar[0]) return false;
  if (s.DocBarHideForOne && in.OpenDocuments < 2 && !in.Customizing) return false;
  // A bar embedded in the band cannot show without it.
  if (DocBarPosition(s) == 0 && !bandShown) return false;
  return !in.FullScreen || (s.FS_GUI & fsDocBar) || in.Customizing;
}

}  // namespace

TMainLayout ArrangeMainWindow(const TBarSettings& s, const TMainLayoutInput& in) {
  TMainLayout out;
  TRect r{0, 0, std::max(0, in.ClientWidth), std::max(0, in.ClientHeight)};

  const bool autoHide = ToolbarsAutoHide(s, in.FullScreen, in.Customizing);
  out.MenuShown = !in.FullScreen || (s.FS_GUI & fsMenuBar) || in.Customizing;
  // Full screen without the menu bar: an auto-hidden band that shows brings the menu bar along
  // above it, both over the documents.
  out.MenuOverlays = !out.MenuShown && autoHide && !in.BandAutoHidden;
  if (out.MenuShown || out.MenuOverlays) {
    out.MenuShown = true;
    out.Menu = {r.left, r.top, r.right, std::min(r.bottom, r.top + in.MenuHeight)};
    if (!out.MenuOverlays) r.top = out.Menu.bottom;
  }
  // Where an overlaying band starts: below an overlaying menu bar.
  const int32_t overlayTop = out.MenuOverlays ? out.Menu.bottom : r.top;
  if (in.Customizing)
    out.BandShown = true;
  else if (autoHide)
    out.BandShown = !in.BandAutoHidden;
  else
    out.BandShown = s.Toolbars[0] == 1;
  // Reports the mode, so it is true even while the band is hidden.
  out.BandOverlays = autoHide;
  const uint8_t side = BandSide(s);

  // A notification brings the status bar back even in full screen, but not while customising.
  out.StatusShown = !in.Customizing && ((s.StatusBarShown && (!in.FullScreen || (s.FS_GUI & fsStatusBar))) ||
                                        in.NotificationsNeedStatus);
  if (out.StatusShown) {
    // Cut before the band and the document bar, so side bars end above it. With 10 pixels left and
    // a height of 22, it gets 10.
    out.Status = {r.left, std::max(r.top, r.bottom - in.StatusHeight), r.right, r.bottom};
    r.bottom = out.Status.top;
  }

  // A top band; the band of an auto-hide layout lies over what follows.
  if (out.BandShown && side == 0) {
    const int32_t top = std::max(r.top, overlayTop);
    out.Band = {r.left, top, r.right, std::min(r.bottom, top + in.BandRowsHeight)};
    if (!autoHide) r.top = out.Band.bottom;
  }

  const uint8_t pos = DocBarPosition(s);
  // Auto-hide counts as a shown band, so an embedded document bar stays wanted while the band is
  // away.
  out.DocBarShown = DocBarWanted(s, in, out.BandShown || autoHide);
  out.DocBarInBand = out.DocBarShown && pos == 0;
  // A stored row count of 0 gives one row, 9 gives five.
  const int32_t rows = std::clamp<int32_t>(s.DocBar[2], 1, 5);
  const int32_t barDepth = rows * in.DocBarTabHeight + in.DocBarMargins;
  if (out.DocBarShown && pos == 1) {
    out.DocBar = {r.left, r.top, r.right, std::min(r.bottom, r.top + barDepth)};
    r.top = out.DocBar.bottom;
  }

  // A side band comes after a top document bar, so it starts below that bar, whereas a top band
  // lies above it.
  if (out.BandShown && side != 0) {
    const int32_t w = std::min(in.BandSideWidth, r.Width());
    const int32_t top = std::max(r.top, overlayTop);
    out.Band = side == 1 ? TRect{r.left, top, r.left + w, r.bottom} : TRect{r.right - w, top, r.right, r.bottom};
    if (!autoHide) {
      if (side == 1)
        r.left = out.Band.right;
      else
        r.right = out.Band.left;
    }
  }

  // Placed after the side band, so a docked band narrows a bottom bar and pushes a side bar
  // inwards.
  if (out.DocBarShown && pos >= 2) {
    if (pos == 2) {
      out.DocBar = {r.left, std::max(r.top, r.bottom - barDepth), r.right, r.bottom};
      r.bottom = out.DocBar.top;
    } else {
      // Turned tabs stack their rows across the width; upright ones use the width from the
      // settings.
      const int32_t w = std::min(in.DocBarVertical ? barDepth : s.DocBarWidth, r.Width());
      out.DocBar = pos == 3 ? TRect{r.left, r.top, r.left + w, r.bottom} : TRect{r.right - w, r.top, r.right, r.bottom};
      if (pos == 3)
        r.left = out.DocBar.right;
      else
        r.right = out.DocBar.left;
    }
  }

  const bool boardsOn =
      s.ControlBoard[0] && !in.PrintPreview && (!in.FullScreen || (s.FS_GUI & fsControlBoard) || in.Customizing);
  const bool split = s.ControlBoard[1] == 2 || s.BoardSide == 2;
  out.BoardShown = boardsOn && in.BoardHasPanel[0];
  out.SecondBoardShown = boardsOn && split && in.BoardHasPanel[1];
  if (out.BoardShown || out.SecondBoardShown) {
    // Half the area at most for each board, so that some document stays visible.
    const int32_t cap = r.Width() / (out.BoardShown && out.SecondBoardShown ? 3 : 2);
    // The cap is taken once, before either board is cut. An area 500 wide with two boards of 220
    // gives each 166 and leaves 168; a single board keeps its 220.
    const int32_t w = std::min(s.BoardWidth, cap), w2 = std::min(s.SecondBoardWidth, cap);
    if (out.BoardShown) {
      // When split, the first board goes left and the second right.
      const bool left = s.BoardSide == 0 || split;
      out.Board = left ? TRect{r.left, r.top, r.left + w, r.bottom} : TRect{r.right - w, r.top, r.right, r.bottom};
      if (left)
        r.left = out.Board.right;
      else
        r.right = out.Board.left;
    }
    if (out.SecondBoardShown) {
      out.SecondBoard = {r.right - w2, r.top, r.right, r.bottom};
      r.right = out.SecondBoard.left;
    }
  }
  out.DocumentArea = r;
  return out;
}

TPoint GetDocumentAreaSize(const TBarSettings& s, const TMainLayoutInput& in) {
  const TRect a = ArrangeMainWindow(s, in).DocumentArea;
  return {a.Width(), a.Height()};
}

int32_t GetBandLength(const TBarSettings& s, const TMainLayoutInput& in) {
  const TMainLayout l = ArrangeMainWindow(s, in);
  int32_t h = in.ClientHeight - l.Menu.Height() - l.Status.Height();
  // A document bar at a side takes no height from the band. A client height of 800 less 20 for the
  // menu, 22 for the status bar and 26 for a top document bar gives 732.
  if (l.DocBarShown && !l.DocBarInBand && (DocBarPosition(s) == 1 || DocBarPosition(s) == 2)) h -= l.DocBar.Height();
  return std::max(0, h);
}

uint32_t CommandBarMask(const TBarContext& c) {
  // Bit 31 starts clear in both layouts and is set only for the embedded document bar.
  uint32_t mask = c.Classic ? (kContextualBars | (1u << 7)) : 0x7FFFFFFFu;
  // Without this exception the classic layout is left with bar 7 alone until the additions below.
  if (!c.Customizing || !c.LayoutShowsContextual) mask &= ~kContextualBars;
  if (c.ProjectOpen) mask |= 1u << 14;
  if (c.DocBarEmbeddedShown) mask |= 1u << 31;
  // While customising, the document's context adds nothing, so the bars do not change with the
  // cursor.
  if (c.HasDocument && !c.Customizing) {
    auto add = [&mask](bool on, int bar) {
      if (on) mask |= 1u << bar;
    };
    add(c.HeaderFooter, 15);
    add(c.ListKind == 1, 16);
    add(c.ListKind == 2, 17);
    add(c.SideBySide, 18);
    add(c.InTable, 19);
    add(c.Pictures, 20);
    add(c.HorizontalLines, 21);
    // The three note bars exclude each other: both kinds of note together select bar 24 instead of
    // 22 and 23.
    add(c.Footnotes && !c.Endnotes, 22);
    add(c.Endnotes && !c.Footnotes, 23);
    add(c.Footnotes && c.Endnotes, 24);
    add(c.SectionBreakCommand, 25);
    add(c.Spotlight, 26);
    add(c.Split, 27);
    add(c.DropCap, 28);
    add(c.PrintPreview, 29);
    add(c.BackOrForward, 10);
    add(c.Hyperlinks, 11);
    add(c.Tocs, 12);
    add(c.IndexEntries, 13);
  }
  // Applied last, so a bar the layout hides stays hidden whatever the context asked for.
  return mask & ~c.LayoutHidden;
}

int32_t NewCurrentBar(uint32_t oldMask, uint32_t newMask) {
  // Only bars that were off before count. If 15 and 19 appear together, the downward search
  // returns 19; if bars only disappear, it returns -1.
  const uint32_t added = newMask & ~oldMask;
  for (int bar = 31; bar >= 10; --bar)
    if (added & (1u << bar)) return bar;
  return -1;
}
