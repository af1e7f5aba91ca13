// The view executor: each command changes a view setting of the settings or of the active document
// and lets the main window refresh.
#include "commands/ViewCommands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "dialogs/SmallDialogs.h"
#include "document/ConfigApply.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "panels/DocMap.h"
#include "platform/ui/Application.h"

namespace {

// One bit for each of the eleven panels, 0 to 10. It trims the complement of a panel set back to
// real panels, and a union equal to it means that the main board has nothing left.
constexpr uint32_t kAllPanels = 0x7FF;
constexpr int kPanelCount = 11;

constexpr uint32_t kSplitSideBySide = 0x1000;
// Bits of [General] "Flags": a view mode chosen becomes the default of new rich or plain documents.
constexpr uint32_t kRememberRichViewMode = 0x10;
constexpr uint32_t kRememberPlainViewMode = 0x20;
constexpr int32_t kPlainTextFormat = 6;
// [View] "Spotlight" bits.
constexpr int32_t kSpotlightAskFirst = 0x80;
constexpr int32_t kSpotlightArrangesPages = 0x40;

constexpr int kFullScreenSound = 3020;
constexpr TStateFlag kGoingToHeader = static_cast<TStateFlag>(152);
constexpr TStateFlag kGoingToFooter = static_cast<TStateFlag>(153);

// An empty std::function throws when it is called, so the host's optional hooks go through this
// and the wrappers below, which skip an unset one.
void Call(const std::function<void()>& f) {
  if (f) f();
}

void LayoutBoard(int board) {
  if (ViewCommandHost().LayoutBoard) ViewCommandHost().LayoutBoard(board);
}
void ShowPanel(int board, int panel) {
  if (ViewCommandHost().ShowPanel) ViewCommandHost().ShowPanel(board, panel);
}
void RepaintPanel(int board) {
  if (ViewCommandHost().RepaintPanel) ViewCommandHost().RepaintPanel(board);
}

// Only counts the request; no layout happens here, so several requests within one command cost
// nothing extra at this point.
void RequestBandLayout() { ++ViewCommandHost().BandLayouts; }
// The bar rebuilds itself on the next interface update when its options or documents changed.
void RequestDocBarRebuild() {
  ++ViewCommandHost().DocBarRebuilds;
  RequestUIUpdate();
}
void RequestBandAndDocBar() {
  RequestBandLayout();
  RequestDocBarRebuild();
}

// ControlBoard[1] is the position: 0 one board on the left, 1 one board on the right, 2 a board on
// each side. ControlBoard[0] is separate and tells whether the board is shown.
bool TwoBoards() { return ViewOptions.ControlBoard[1] == 2; }

// The highest-numbered panel from 10 down that the set holds; -1 when it holds none.
int HighestPanel(uint32_t set) {
  // For the set 0x24 (panels 2 and 5) the scan stops at 5.
  for (int p = kPanelCount - 1; p >= 0; --p)
    if (set & (1u << p)) return p;
  return -1;
}

// The two current panels are kept in CBTab: the main board's in the low half, the second
// board's in the high half.
int CurrentPanel(int board) {
  // With CBTab 0x00030005 the main board is on panel 5 and the second board on panel 3.
  return static_cast<int>(board == 0 ? ViewOptions.CBTab & 0xFFFF : ViewOptions.CBTab >> 16);
}
void SetCurrentPanel(int board, int panel) {
  // The mask keeps the number within its own half, so storing one board's panel leaves the other
  // board's untouched.
  const uint32_t v = static_cast<uint32_t>(panel) & 0xFFFF;
  ViewOptions.CBTab = board == 0 ? (ViewOptions.CBTab & 0xFFFF0000u) | v : (ViewOptions.CBTab & 0xFFFF) | (v << 16);
}
// A panel is on the main board when it is neither removed (DisCBTabs) nor on the second board
// (CBTabs2). With DisCBTabs 0x001 and CBTabs2 0x700 the main board holds 0x0FE.
uint32_t MainBoardPanels() { return ~(ViewOptions.DisCBTabs | ViewOptions.CBTabs2) & kAllPanels; }

// The view-mode record of the document and the settings' own view switches take the new value.
void StoreViewSwitch(TDoc* d, int index, uint8_t value) {
  ViewSwitches()[index] = value;
  const_cast<uint8_t*>(ViewModeRecordFor(d))[index] = value;
}

// The result depends on where the panel is now: a removed one returns to the main board, one on
// the second board moves over, and one already on the main board is removed. The sets change
// before the layout, and the panel is shown only once its board has been laid out.
void ToggleMainBoardPanel(int p) {
  TViewOptions& v = ViewOptions;
  const uint32_t bit = 1u << p;
  if (v.DisCBTabs & bit) {
    v.DisCBTabs &= ~bit;
    LayoutBoard(0);
    SetCurrentPanel(0, p);
    ShowPanel(0, p);
  } else if (v.CBTabs2 & bit) {
    v.CBTabs2 &= ~bit;
    NormalizeControlBoardPanels();
    LayoutBoard(0);
    // Both boards are laid out because one lost the panel and the other gained it.
    LayoutBoard(1);
    SetCurrentPanel(0, p);
    ShowPanel(0, p);
  } else {
    v.DisCBTabs |= bit;
    NormalizeControlBoardPanels();
    LayoutBoard(0);
    RepaintPanel(0);
  }
}

// Mirror of ToggleMainBoardPanel for the second board. Its bit goes into CBTabs2 or DisCBTabs but
// not both, because the main board's set is whatever neither of them holds.
void ToggleSecondBoardPanel(int p) {
  TViewOptions& v = ViewOptions;
  const uint32_t bit = 1u << p;
  if (v.DisCBTabs & bit) {
    v.DisCBTabs &= ~bit;
    v.CBTabs2 |= bit;
    LayoutBoard(1);
    SetCurrentPanel(1, p);
    ShowPanel(1, p);
  } else if (v.CBTabs2 & bit) {
    v.DisCBTabs |= bit;
    v.CBTabs2 &= ~bit;
    NormalizeControlBoardPanels();
    LayoutBoard(1);
  } else {
    v.CBTabs2 |= bit;
    // With DisCBTabs 0x003 and CBTabs2 grown to 0x7FC the two cover 0x7FF. Clearing CBTabs2 then
    // makes the same nine panels the main board's, and position 1 puts that board on the right.
    if ((v.CBTabs2 | v.DisCBTabs) == kAllPanels) {
      // Nothing is left on the main board: the whole board moves to the right, holding p.
      v.CBTabs2 = 0;
      v.ControlBoard[1] = 1;
      SetCurrentPanel(0, p);
      LayoutBoard(0);
      ShowPanel(0, p);
      return;
    }
    // The main board has just lost p, which may have been its current panel, so the highest panel
    // it still holds becomes current before it is laid out again.
    const int current = HighestPanel(MainBoardPanels());
    if (current >= 0) SetCurrentPanel(0, current);
    LayoutBoard(0);
    RepaintPanel(0);
    LayoutBoard(1);
    SetCurrentPanel(1, p);
    ShowPanel(1, p);
  }
}

// Clearing CBTabs2 first returns the second board's panels to the main board, so positions 0 and 1
// need nothing more. Position 2 must then find panels for the second board.
void SetBoardPosition(uint8_t position) {
  TViewOptions& v = ViewOptions;
  v.ControlBoard[1] = position;
  v.CBTabs2 = 0;
  if (position == 2) {
    // Removed panels are preferred for the second board: they all come back there, and the main
    // board keeps what it had.
    if (v.DisCBTabs) {
      v.CBTabs2 = v.DisCBTabs;
      v.DisCBTabs = 0;
    } else {
      // With nothing removed, the five highest panels other than the current one move over. If
      // panel 8 is current, these are 10, 9, 7, 6 and 5, so CBTabs2 becomes 0x6E0 and the user's
      // panel stays where it was.
      const int current = CurrentPanel(0);
      int moved = 0;
      for (int p = kPanelCount - 1; p >= 0 && moved < 5; --p) {
        if (p == current) continue;
        v.CBTabs2 |= 1u << p;
        ++moved;
      }
    }
  }
  NormalizeControlBoardPanels();
  LayoutBoard(0);
  if (TwoBoards()) LayoutBoard(1);
}

// 6501 and 6502: two boards become one.
void KeepOneBoard(bool right) {
  TViewOptions& v = ViewOptions;
  // With a single board there is nothing to merge, so both commands just show or hide it through
  // 6500.
  if (!TwoBoards()) {
    ExecuteCommand(6500);
    return;
  }
  if (right) {
    v.ControlBoard[1] = 1;
    // Whatever was not on the right board becomes removed, the old main board's panels included.
    // This must be computed before CBTabs2 is cleared: 0x0F0 gives DisCBTabs 0x70F, which leaves
    // 0x0F0 as the set of the one remaining board.
    v.DisCBTabs = ~v.CBTabs2 & kAllPanels;
    v.CBTabs2 = 0;
    // A single board is read as board 0 on either side, so the right board's current panel moves
    // into the low half of CBTab.
    SetCurrentPanel(0, CurrentPanel(1));
    // The board left on the right keeps the width the user gave it there.
    const uint32_t cx = static_cast<uint32_t>(v.CB_cx);
    v.CB_cx = static_cast<int32_t>((cx & 0xFFFF0000u) | (cx >> 16));
  } else {
    v.ControlBoard[1] = 0;
    // The left board stays as it is, and the panels of the right one join the removed ones.
    v.DisCBTabs |= v.CBTabs2;
    v.CBTabs2 = 0;
  }
  NormalizeControlBoardPanels();
  LayoutBoard(0);
  if (right) ShowPanel(0, CurrentPanel(0));
}

// The panels of the two boards change sides: the main board's go to the second board, and the
// main board keeps the second board's (the panels on neither stay removed).
void SwapBoardSides() {
  // One assignment swaps both sets, as the main board's is derived. With DisCBTabs 0x400 and
  // CBTabs2 0x0F0, CBTabs2 becomes 0x30F and the main board is left with 0x0F0.
  ViewOptions.CBTabs2 = MainBoardPanels();
  // Both numbers are read before either is stored, because the two stores write to the same CBTab.
  const int main = CurrentPanel(0), second = CurrentPanel(1);
  SetCurrentPanel(0, second);
  SetCurrentPanel(1, main);
  LayoutBoard(0);
  LayoutBoard(1);
}

void ToggleControlBoard() {
  ViewOptions.ControlBoard[0] = ViewOptions.ControlBoard[0] ? 0 : 1;
  if (ViewOptions.ControlBoard[0]) return;
  // The focus may be inside the board being hidden, so the document window takes it.
  if (TDoc* d = ActiveDocument(); d && d->Form) d->Form->SetFocus();
  if (MouseToolMode() == 6) ExecuteCommand(700);
}

void SetToolbarVisibility(uint8_t visibility) {
  TViewCommandHost& h = ViewCommandHost();
  const uint8_t old = ViewOptions.Toolbars[0];
  // The old visibility is needed here, so this runs before the new one is stored. Only a change
  // from or to 2 invalidates the band, and only while it is visible.
  if ((old == 2 || visibility == 2) && h.BandVisible && h.BandVisible()) ++h.BandInvalidations;
  ViewOptions.Toolbars[0] = visibility;
  RequestDocBarRebuild();
}

void ChangeViewMode(TDoc& d, uint8_t kind) {
  if (kind != 0) d.DraftWidthValid = 0;
  {
    // The settings' bits, not the view, decide whether the mode becomes the default.
    struct TNoRemember {
      // The destructor puts the saved value back at the end of the block, even when SetViewKind
      // throws.
      bool Saved = RememberViewKind;
      TNoRemember() { RememberViewKind = false; }
      ~TNoRemember() { RememberViewKind = Saved; }
    } hold;
    d.SetViewKind(kind);
  }
  // Plain text documents have their own remember bit and their own default, so a mode chosen in
  // one kind of document leaves the other kind's default alone.
  const bool plain = d.Format == kPlainTextFormat;
  if (GeneralOptions.Flags & (plain ? kRememberPlainViewMode : kRememberRichViewMode))
    (plain ? DynamicOptions.ViewModeTXT : DynamicOptions.ViewMode) = kind;
}

void ToggleSpotlight(TDoc& d) {
  // An unset form hook counts as a refusal, just like a cancelled form: the spotlight stays as it
  // was.
  if ((ViewOptions.Spotlight & kSpotlightAskFirst) &&
      !(ViewCommandHost().SpotlightForm && ViewCommandHost().SpotlightForm()))
    return;
  // Read before ArrangePages, which may change the scroll position.
  const int32_t before = d.ScrollY;
  d.Spotlight = d.Spotlight ? 0 : 1;
  if (ViewOptions.Spotlight & kSpotlightArrangesPages) {
    d.ArrangePages();
    if (d.Spotlight) {
      d.SpotlightRecentre = 1;
    } else {
      TUiHost* host = Application().Host();
      // Switching off moves the view up by half the work area's height, but not above the top:
      // from 5000 with a height of 1000 it goes to 4500, and from 300 to 0.
      const int32_t work = host ? host->WorkArea().Height() : 0;
      TFlagScope quiet(d, dsScrollWithoutPaint);
      d.ScrollToY(std::max(0, before - work / 2));
    }
  }
  d.Repaint();
}

void SetSplitOrientation(TDoc& d, bool vertical) {
  d.SplitOrientation = vertical ? 1 : 0;
  if (d.Form) d.Form->ArrangeControls(d.Form->ClientRect());
  d.ArrangePages();
  // The orientation is remembered in the settings only when it was changed on a split that is
  // showing.
  if (!d.SplitOn) return;
  if (vertical)
    ViewOptions.Flags |= kSplitSideBySide;
  else
    ViewOptions.Flags &= ~kSplitSideBySide;
}

void SetColorMode(uint8_t mode, bool automatic) {
  ColorModeBytes[1] = automatic ? 1 : 0;
  ColorModeBytes[0] = mode;
  ApplyGuiColors();
}

void ToggleSameAsPrevious(TDoc& d) {
  // In state 1 the command runs without asking. Otherwise the user has to confirm, and any answer
  // but Yes leaves the document unchanged.
  if (GetCommandState(7340) != 1 && ShowMessageDlgById(Msg(SDoYouWantToRemove), mkConfirmation, 15) != mrYes) return;
  d.DoOperation0(44);
}

void SwitchHeaderAndFooter(TDoc& d) {
  if (!d.ActiveHeaderFooter || !d.Pages || d.HeaderFooterPage < 0 || d.HeaderFooterPage >= d.Pages->Count) return;
  TPage* page = d.Pages->Get<TPage>(d.HeaderFooterPage);
  // The active box is recognised by comparing it with the container of the page's header
  // paragraph; if they differ, it is taken for the footer.
  const bool inHeader = page->HeaderPar && d.ContainerOfPar(page->HeaderPar) == d.ActiveHeaderFooter;
  // A paragraph number of 0 means that the page has no such box, and the command then does
  // nothing.
  const int32_t par = inHeader ? page->FooterPar : page->HeaderPar;
  TField* other = par ? d.ContainerOfPar(par) : nullptr;
  if (!other) return;
  TFlagScope flag(d, inHeader ? kGoingToFooter : kGoingToHeader);
  d.SetHeaderFooterMode(other, d.HeaderFooterPage);
}

// Full screen.
struct TSavedPlacement {
  // The window may be closed while full screen is on, so this pointer must pass StillOpen before
  // it is used.
  TDocFormBase* Form;
  TRect Placement;
  uint8_t State;
};
// Placements and SideBySide are filled on entering and must last until full screen is left. Busy
// and Rearranging matter only during the switch itself, and the guard resets them.
struct TFullScreenState {
  bool Busy = false;
  std::vector<TSavedPlacement> Placements;
  std::vector<const TDocFormBase*> Rearranging;
  TDoc* SideBySide[2] = {nullptr, nullptr};
};
TFullScreenState& FS() {
  static TFullScreenState s;
  return s;
}

std::vector<TDocFormBase*> DocumentWindows() {
  std::vector<TDocFormBase*> forms;
  for (TDoc* doc : OpenDocumentList())
    if (doc->Form && !doc->Flag(dsClipboardCollector)) forms.push_back(doc->Form);
  return forms;
}

// Compares addresses without touching the form, so it can be asked about a window that has been
// closed.
bool StillOpen(const TDocFormBase* form) {
  for (TDocFormBase* f : DocumentWindows())
    if (f == form) return true;
  return false;
}

// Whatever step of the switch fails, the windows are shown again, the marks cleared and the
// full-screen byte tells the main window's real state.
class TFullScreenGuard {
 public:
  TFullScreenGuard(std::vector<TDocFormBase*> forms, bool wasOn) : forms_(std::move(forms)), wasOn_(wasOn) {}
  ~TFullScreenGuard() {
    for (TDocFormBase* f : forms_)
      if (StillOpen(f) && !f->Visible()) f->Show();
    FS().Busy = false;
    FS().Rearranging.clear();
    // Until Done is called the byte is corrected here. If entering fails before the main window
    // has switched it returns to false; if it fails after that, it stays true.
    if (!done_) FullScreenMode() = frameSwitched_ ? !wasOn_ : wasOn_;
  }
  void FrameSwitched() { frameSwitched_ = true; }
  void Done() { done_ = true; }
  TFullScreenGuard(const TFullScreenGuard&) = delete;
  TFullScreenGuard& operator=(const TFullScreenGuard&) = delete;

 private:
  std::vector<TDocFormBase*> forms_;
  bool wasOn_;
  bool frameSwitched_ = false;
  bool done_ = false;
};

}  // namespace

TViewCommandHost& ViewCommandHost() {
  static TViewCommandHost host;
  return host;
}

// A removed panel is first put back on the main board. A panel of the second board is shown there
// only while there are two boards.
void ShowControlBoardPanel(int panel) {
  const uint32_t bit = 1u << panel;
  if (ViewOptions.DisCBTabs & bit) {
    ViewOptions.DisCBTabs &= ~bit;
    LayoutBoard(0);
  }
  const int board = TwoBoards() && (ViewOptions.CBTabs2 & bit) ? 1 : 0;
  SetCurrentPanel(board, panel);
  ShowPanel(board, panel);
}

bool FullScreenBusy() { return FS().Busy; }
bool IsRearrangingWindow(const TDocFormBase* form) {
  return std::find(FS().Rearranging.begin(), FS().Rearranging.end(), form) != FS().Rearranging.end();
}

void ToggleFullScreen() {
  TViewCommandHost& h = ViewCommandHost();
  PlayEventSound(kFullScreenSound);
  Call(h.HideExtensions);
  NotifyAllDocuments(7000);
  // Copied before the byte is flipped, since the guard needs the old state if a step fails.
  const bool wasOn = FullScreenMode();
  const bool entering = !wasOn;
  FullScreenMode() = entering;
  TDoc* d = ActiveDocument();
  const bool sideBySide = SideBySide().Shown;
  const std::vector<TDocFormBase*> forms = DocumentWindows();
  // Created before the first window is hidden, so that any exit from here on shows the windows
  // again. It lives to the end of the function, and Busy stays set until then.
  TFullScreenGuard guard(forms, wasOn);
  TFullScreenState& s = FS();
  if (entering) {
    // The side-by-side pair is noted and dissolved before the placements are recorded, so what is
    // saved is the layout after that call.
    if (sideBySide) {
      s.SideBySide[0] = SideBySide().Docs[0];
      s.SideBySide[1] = SideBySide().Docs[1];
      ShowDocsSideBySide(nullptr, nullptr);
    }
    s.Placements.clear();
    for (TDocFormBase* f : forms) s.Placements.push_back({f, f->Placement, f->WindowState});
  }
  s.Busy = true;
  for (TDocFormBase* f : forms) {
    f->Hide();
    // The active document's window is left out, so IsRearrangingWindow is true only for the
    // others.
    if (!d || f != d->Form) s.Rearranging.push_back(f);
  }
  if (h.FullScreenFrame) h.FullScreenFrame(entering);
  guard.FrameSwitched();
  // A lone maximised window is shown in state 0 and set back to 2 afterwards, so that it is
  // maximised within the frame as it is after the switch.
  const bool singleMaximised = forms.size() == 1 && forms[0]->WindowState == 2;
  if (singleMaximised) forms[0]->WindowState = 0;
  for (TDocFormBase* f : forms) f->Show();
  if (singleMaximised) forms[0]->WindowState = 2;
  if (entering) {
    if (sideBySide)
      RequestUIUpdate();
    else if (d && d->Form)
      d->Form->WindowState = 2;
  } else {
    // Windows closed in the meantime are skipped, and those opened during full screen have no
    // entry and stay where they are. The state is set after the placement, so a maximised window
    // also gets its normal bounds back.
    for (const TSavedPlacement& p : s.Placements) {
      if (!StillOpen(p.Form)) continue;
      p.Form->SetPlacement(p.Placement);
      p.Form->WindowState = p.State;
    }
    if (sideBySide || s.SideBySide[0])
      RequestUIUpdate();
    else if (d)
      d->Activate();
  }
  // Mouse tool 6 is kept in full screen only if bit 0x10 of FS_GUI is set; otherwise command 700
  // runs, as it does when the control board is hidden.
  if (entering && MouseToolMode() == 6 && !(ViewOptions.FS_GUI & 0x10)) ExecuteCommand(700);
  RequestBandAndDocBar();
  UpdateUI();
  ++h.BandInvalidations;
  guard.Done();
  // Hiding the document windows took the keyboard from the active one: it gets it back, so that
  // the next key (F9, Esc) reaches the document window again.
  if (d && d->Form && d->Form->Showing() && d->Form->CanFocus() &&
      Application().ActiveWindow() == d->Form->TopLevelWindow())
    d->Form->SetFocus();
  Call(h.RepaintMainWindow);
}

void GoToNeighbourHeaderFooter(TDoc& d, bool forwards) {
  if (!d.ActiveHeaderFooter) return;
  // Later pages may not be laid out yet, and the search can only find pages that exist. Going
  // backwards, the pages before the current one are already there.
  if (forwards) d.FormatAllPages();
  if (!d.Pages) return;
  const int32_t current = d.HeaderFooterPage;
  if (current < 0 || current >= d.Pages->Count) return;
  TPage* here = d.Pages->Get<TPage>(current);
  const bool header = here->HeaderPar && d.ContainerOfPar(here->HeaderPar) == d.ActiveHeaderFooter;
  TSection* section = d.GetSectionOfPage(current);
  // Each section's first page, for the pages that may show a header of their own.
  d.UpdateSectionPageRanges(nullptr);
  // Walks page by page in the chosen direction and stops at the first page with a different box of
  // the same kind. If there is none, the current header or footer stays active.
  for (int32_t i = current + (forwards ? 1 : -1); i >= 0 && i < d.Pages->Count; i += forwards ? 1 : -1) {
    TPage* page = d.Pages->Get<TPage>(i);
    const int32_t par = header ? page->HeaderPar : page->FooterPar;
    if (!par) continue;
    TField* box = d.ContainerOfPar(par);
    if (!box) continue;
    TSection* s = d.GetSectionOfPage(i);
    // The same box in the same section is what the user is already editing, so the page offers
    // nothing new.
    if (s == section && box == d.ActiveHeaderFooter) continue;
    // Only the section's first one, two or three pages can show a header of their own.
    if (s) {
      // With both a title page and facing pages, variants is 2: in a section starting at page 4,
      // pages 4, 5 and 6 are considered and page 7 is skipped.
      const int32_t variants = (s->Page.TitlePage ? 1 : 0) + (s->Page.FacingPages ? 1 : 0);
      // 0x7FFFFFFF stands for a first page that is not known; the page itself is used instead, so
      // the distance is 0 and the page is not skipped.
      const int32_t first = s->FirstPage == 0x7FFFFFFF ? i : s->FirstPage;
      if (i - first > variants) continue;
    }
    TFlagScope flag(d, header ? kGoingToHeader : kGoingToFooter);
    d.SetHeaderFooterMode(box, i);
    return;
  }
}

void RelayoutKeepingView(TDoc& doc) {
  if (doc.ParCount() == 0) return;
  // The last visible page is the anchor: the view moves by as much as the top of this page does.
  const int32_t page = doc.Form ? doc.LastVisiblePage() : 0;
  const int32_t scroll = doc.ScrollY;
  // Must be read before FreePages discards the old layout.
  const int32_t oldTop = doc.GetPageRect(page).top;
  {
    // The flags cover the whole rebuild, so nothing is painted for the scroll until the single
    // Repaint after the block.
    TFlagScope quiet(doc, dsScrollWithoutPaint);
    TFlagScope keep(doc, dsKeepView);
    TFlagScope shapes(doc, dsKeepSelectedShapes);
    doc.ClearAllLines();
    doc.FreePages();
    // Lays out as far as the anchor page, whose new top is needed just below.
    doc.Paginate(0, page);
    doc.ArrangePages();
    // If the anchor's top moves from 4800 to 4500, a scroll position of 5000 becomes 4700, and the
    // same text stays in view. A negative result is cut to 0.
    doc.ScrollToY(std::max(0, scroll + doc.GetPageRect(page).top - oldTop));
  }
  doc.Repaint();
}

// The part of a view command that is done for one document; an id not listed here changes nothing.
void ApplyViewChange(TDoc& doc, TCommandId id) {
  if (id == 6000) {
    doc.Repaint();
  } else if (id == 7000) {
    if (doc.Form) doc.Form->ArrangeControls(doc.Form->ClientRect());
  } else if (id == 8110) {
    RelayoutKeepingView(doc);
  } else if (id == 8121) {
    doc.ArrangePages();
    doc.Repaint();
  } else if (id >= 6520 && id <= 6528) {
    RunDocumentMapCommand(static_cast<int32_t>(id));
  }
}

void TCommandManager::ExecuteViewCommand(TCommandId id) {
  TViewCommandHost& h = ViewCommandHost();
  // Null when no document is active, so the cases that need a document test it first, while those
  // that change settings run without one.
  TDoc* d = ActiveDocument();
  TViewOptions& v = ViewOptions;
  switch (id) {
    case 6000:
      v.Flags ^= kViewSpecialSymbols;
      NotifyAllDocuments(id);
      if (FindPanelState().Visible) ++h.FindPanelRefreshes;
      break;
    case 6020:
      v.Flags ^= kViewMarginBorders;
      // A maximised active window covers the others, so repainting it alone is enough.
      if (d && d->Form && d->Form->WindowState == 2)
        d->Repaint();
      else
        RefreshAllDocWindows();
      break;
    case 6060:
    case 6065: {
      const int index = id == 6060 ? 0 : 1;
      // The new value is the opposite of the settings' switch, not of the document's record, and
      // StoreViewSwitch then brings the two into line.
      StoreViewSwitch(d, index, ViewSwitches()[index] ? 0 : 1);
      RefreshAllDocWindows();
      break;
    }
    case 6070:
    case 6071:
    case 6072:
      SetToolbarVisibility(static_cast<uint8_t>(id - 6070));
      break;
    case 6075:
    case 6076:
    case 6077:
      v.Toolbars[2] = static_cast<uint8_t>(id - 6075);  // byte 2: the band's position
      RequestBandAndDocBar();
      break;
    case 6078:
    case 6079:
      v.Toolbars[1] = static_cast<uint8_t>(id - 6078);  // byte 1: the style
      Call(h.RebuildToolbars);
      break;
    case 6080:
    case 6081:
      // Switch 2 holds two independent bits, 1 for 6080 and 2 for 6081. From 3, command 6081
      // leaves 1.
      StoreViewSwitch(d, 2, ViewSwitches()[2] ^ (id == 6080 ? 1 : 2));
      RefreshAllDocWindows();
      break;
    case 6100:
      v.DocBar[0] = v.DocBar[0] ? 0 : 1;
      break;
    case 6131:
      v.Flags ^= kDocBarExtensions;
      RequestDocBarRebuild();
      break;
    case 6132:
      v.Flags ^= kDocBarSorted;
      RequestDocBarRebuild();
      ++h.DocBarContentRefreshes;
      break;
    case 6133:
      v.Flags ^= kDocBarHorizontal;
      RequestBandAndDocBar();
      break;
    case 6134:
      v.Flags ^= kDocBarCentred;
      RequestBandAndDocBar();
      break;
    case 6135:
      v.Flags ^= kDocBarMaxWidth;
      RequestBandAndDocBar();
      break;
    case 6140:
      StoreViewSwitch(d, 3, ViewSwitches()[3] ? 0 : 1);
      RequestBandAndDocBar();
      break;
    case 6141:
      v.Flags ^= kStatusBarMaxWidth;
      RequestBandAndDocBar();
      break;
    case 6160:
      // The zoom form is the fallback when the hook is unset or could not focus the combo box.
      if (!(h.FocusZoomCombo && h.FocusZoomCombo())) ExecuteCommand(6200);
      break;
    case 6170:
    case 6171:
    case 6172:
    case 6173:
    case 6174: {
      TZoomCommandParams zoom;
      if (id == 6174) {
        zoom.Percent = 100;
      } else {
        // 6170 to 6173 become kinds 1 to 4; 6174 asks for a fixed 100 percent instead.
        zoom.Kind = static_cast<uint8_t>(id - 6169);
      }
      ExecuteWithParam(206100, &zoom);
      break;
    }
    case 6195:
    case 6196:
      if (d) {
        TZoomAtParams at;
        at.ZoomIn = id == 6196 ? 1 : 0;
        at.Step = 9;
        at.Doc = d;
        if (d->Form) {
          // The zoom is centred on the middle of the text area, as a command has no mouse position
          // to offer.
          at.X = d->Form->TextRect.Width() / 2;
          at.Y = d->Form->TextRect.Height() / 2;
        }
        ExecuteWithParam(kZoomAtCommand, &at);
      }
      break;
    case 6200:
      ExecuteZoomForm();
      break;
    case 6400: {
      // The command works as a switch: a visible collector is closed, and otherwise, also when one
      // is open but hidden, the dispatcher is asked to open it.
      TDoc* collector = nullptr;
      for (TDoc* doc : OpenDocumentList())
        if (doc->Flag(dsClipboardCollector)) collector = doc;
      if (collector && collector->Form && collector->Form->Visible())
        GetDocDispatcher().CloseDoc(collector, false);
      else
        GetDocDispatcher().OpenDocument(WideString(), 7, 8);
      break;
    }
    case 6500:
      ToggleControlBoard();
      break;
    case 6501:
      KeepOneBoard(true);
      break;
    case 6502:
      KeepOneBoard(false);
      break;
    case 6505:
    case 6506:
    case 6507:
      SetBoardPosition(static_cast<uint8_t>(id - 6505));
      break;
    case 6510:
      v.Flags ^= kHoverPreviews;
      break;
    case 6511:
      SwapBoardSides();
      break;
    case 6586:
      GeneralOptions.FlagsDOn ^= 0x200000;
      RunDocumentMapCommand(static_cast<int32_t>(id));
      break;
    case 6587:
      GeneralOptions.FlagsDOff ^= 0x100000;
      RunDocumentMapCommand(static_cast<int32_t>(id));
      break;
    case 6590:
    case 6591:
      if (h.HyperBox) h.HyperBox(id);
      break;
    case 7000:
      ToggleFullScreen();
      break;
    case 7200:
      if (!d) break;
      // 8110 is a toggle, so it runs only while white space is hidden and can therefore only bring
      // it back before the header is edited.
      if (v.Flags & kViewWhiteSpaceHidden) ExecuteCommand(8110);
      d->EditHeaderFooter(!d->ActiveHeaderFooter, d->CaretPage(), nullptr);
      break;
    case 7300:
      if (!d) break;
      d->HideBodyText = d->HideBodyText ? 0 : 1;
      d->Repaint();
      break;
    case 7340:
      if (d) ToggleSameAsPrevious(*d);
      break;
    case 7350:
      if (d) SwitchHeaderAndFooter(*d);
      break;
    case 7400:
    case 7401:
      if (d) GoToNeighbourHeaderFooter(*d, id == 7401);
      break;
    case 7410:
      LeaveHeaderFooter();
      break;
    case 8050:
      if (d) d->ScrollToNextSelectedItem();
      break;
    case 8100:
      if (d) ChangeViewMode(*d, 1);
      break;
    case 8101:
      if (d) ChangeViewMode(*d, 0);
      break;
    case 8102:
      if (d) ChangeViewMode(*d, 2);
      break;
    case 8110:
      v.Flags ^= kViewWhiteSpaceHidden;
      NotifyAllDocuments(id);
      break;
    case 8120:
    case 8122:
      if (d) ToggleSpotlight(*d);
      break;
    case 8121:
      // A cancelled or unset form changes nothing, so the documents are not told to arrange their
      // pages again.
      if (h.SpotlightForm && h.SpotlightForm()) NotifyAllDocuments(id);
      break;
    case 8125:
    case 8128:
      if (d) d->ToggleSplitView();
      break;
    case 8126:
      if (d) d->SwapSplitSides();
      break;
    case 8127:
      if (h.DropDownButtonMenu) h.DropDownButtonMenu(id);
      break;
    case 8129:
    case 8130:
      if (d) SetSplitOrientation(*d, id == 8130);
      break;
    case 8131:
      v.Flags ^= kDimInactivePane;
      RefreshAllDocWindows();
      break;
    case 8132:
      v.Flags ^= kFollowLinksIntoNextPane;
      break;
    case 8133:
      if (d) d->SwapSplitPanes(false);
      break;
    case 8139:
      // Automatic mode takes the system's app theme at this moment; the second byte records that
      // the choice was not made by hand.
      SetColorMode(AppsUseDarkTheme() ? 1 : 0, true);
      break;
    case 8140:
    case 8141:
    case 8142:
      SetColorMode(static_cast<uint8_t>(id - 8140), false);
      break;
    case 8143:
      if (h.OptionsForm) h.OptionsForm(4);
      break;
    default:
      if (id >= 6120 && id <= 6125) {
        v.DocBar[1] = static_cast<uint8_t>(id - 6120);
        RequestBandAndDocBar();
      } else if (id >= 6420 && id <= 6430) {
        ToggleMainBoardPanel(static_cast<int>(id - 6420));
      } else if (id >= 6450 && id <= 6460) {
        ToggleSecondBoardPanel(static_cast<int>(id - 6450));
      } else if (id >= 6520 && id <= 6528) {
        v.DocMapLvls = static_cast<int32_t>(id - 6520);
        NotifyAllDocuments(id);
      } else if ((id >= 6550 && id <= 6551) || (id >= 6570 && id <= 6585)) {
        RunDocumentMapCommand(static_cast<int32_t>(id));
      }
      break;
  }
  // Every id ends here, even one that changed nothing, because the cases leave the switch with
  // break rather than return.
  UpdateUI();
}
