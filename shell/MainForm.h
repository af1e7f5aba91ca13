// The main window: an MDI frame whose document area holds the document windows, framed by the
// menu bar, the command-bar band, the document bar, the Control Boards and the status bar. It
// owns the program's file dialogs, lays the bars out by the settings, the full-screen state and
// the document's context, handles the messages of the session, the desktop and the clipboard, and
// runs the timers of the program's background work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/SessionPortal.h"
#include "shell/DriveWatch.h"
#include "shell/Instance.h"
#include "shell/MainLayout.h"
#include "shell/MainTimers.h"

class TCommandBarBand;
class TControlBoard;
class TDoc;
class TDocBar;
class TExOpenDialog;
class TExSaveDialog;
class TMainMenu;
class TMenuItem;
class TPopupMenu;
class TStatusBar;

// The message the program block posts once the start-up is done.
constexpr uint32_t WM_STARTUPDONE = WM_USER + 1020;
// The timers of the main window.
enum : uint32_t {
  kHousekeepingTimer = 1,    // 100 ms
  kCacheTrimTimer = 2,       // 10,000 ms
  kLanguageCheckTimer = 9,   // 10 ms, armed only while there is work
  kAnimationTimer = 10,      // 300 ms, armed only while a document is checked
  kPanningTimer = 11,        // 16 ms, armed only while a document window pans
  kDeferredCallTimer = 12,   // 150 ms, armed only while a call waits
  kDocBarActivationTimer = 13,
};

// Set at start-up, cleared when the start-up-finished message arrives: timers and handlers do no
// work before.
extern bool StartupInProgress;

class TMainForm2 : public TForm {
 public:
  TMainForm2();
  ~TMainForm2() override;
  const char* ClassName() const override { return "TMainForm2"; }
  std::vector<std::string> FormClassChain() const override { return {"TMainForm2"}; }

  // The ten file dialogs.
  TExOpenDialog* OpenDocDlg = nullptr;
  TExOpenDialog* OpenPicDlg = nullptr;
  TExSaveDialog* SaveAsDlg = nullptr;
  TExSaveDialog* SavePicDlg = nullptr;
  TExSaveDialog* SaveAsZipDlg = nullptr;
  TExSaveDialog* SaveAsWebDlg = nullptr;
  TExSaveDialog* SaveAsEbookDlg = nullptr;
  TExSaveDialog* SaveAsPDFDlg = nullptr;
  TExOpenDialog* OpenDocProjectDlg = nullptr;
  TExSaveDialog* SaveDocProjectDlg = nullptr;

  TMainMenu* Menu() const { return menu_.get(); }
  TCommandBarBand* Band() const { return band_; }
  TDocBar* DocBar() const { return docBar_; }
  TStatusBar* StatusBar() const { return statusBar_; }
  TControlBoard* Board() const { return board_; }
  TControlBoard* SecondBoard() const { return secondBoard_; }
  // The board that holds a window (the keyboard's, say), or nil.
  TControlBoard* BoardHolding(TWindow* w) const;
  // The pop-up menus of the band, the document bar and the status bar (made on first use).
  TPopupMenu* BandMenu = nullptr;
  TPopupMenu* DocBarMenu = nullptr;
  TPopupMenu* StatusBarMenu = nullptr;

  // The layout: the state it is computed from, the last result, and the placing of every bar.
  TMainLayoutInput LayoutInput() const;
  const TMainLayout& Layout() const { return layout_; }
  void ArrangeBars();
  // The boards the layout shows refresh their current panel; a hidden board gives the keyboard
  // back to the document.
  void UpdateControlBoards();
  // While held (the holds nest), ArrangeBars only notes that a layout is due; the last release
  // lays the bars out once.
  void HoldLayout() { ++layoutHold_; }
  void ReleaseLayout();
  // Layout passes run, for tests.
  int32_t LayoutPasses = 0;
  // The document area in client coordinates.
  TRect DocumentArea() const { return layout_.DocumentArea; }
  // The interface refresh: the bars, the caption and the layout.
  void RefreshInterface();
  // The program title, the project's name while one is open, and " - [caption]" of a maximised
  // document window.
  void UpdateMainWindowCaption();
  // The title bar follows the dark palette of the interface colours.
  void ApplyDarkTitleBar();
  // After the interface colours changed: the bars take the new bar background and scheme and
  // repaint with the title bar and the open documents.
  void ApplyInterfaceColors();
  // Full screen on or off (command 7000).
  void SetFullScreen(bool on);
  // Customisation of the toolbars shows every bar.
  bool Customizing = false;
  // The band's mask and current bar for the active document.
  void UpdateCommandBars();
  // What the toolbars and the band ask of the main window and the command layer.
  void InstallBandLinks();
  // The Window menu's open documents and the other sections between their markers.
  void RebuildMenuSections(TMenuItem* menu);

  // The background work.
  THousekeeping Housekeeping;
  // The drive the program runs from (watched only when it is removable): when its mount goes,
  // the program closes and writes nothing.
  TDriveWatch DriveWatch;
  // The mark other copies find this window by: its socket, started by the program block.
  TInstanceMark InstanceMark;
  // The desktop's session end: the query holds the logout while a document is modified, the end
  // is WM_ENDSESSION.
  TSessionPortal SessionPortal;
  void StartSessionPortal();
  void SessionQueryEnd();
  void CheckProgramDrive();
  void TimerTick(uint32_t id);
  // A tool window of this window (the Go To window) is active: set while it has the activation.
  bool ToolWindowActive = false;
  void SetToolWindowActive(bool active);
  // Work that a later tick calls (timer 12).
  void SetDeferredCall(std::function<void()> call);
  // Panning of a document window (timer 11 runs while it lasts).
  void SetPanning(bool on);
  bool Panning() const { return panning_; }
  // The spelling indicator's animation frame (0 to 5), stepped by timer 10.
  uint8_t SpellFrame = 0;
  // Arms the timers that run only while they have work: timer 10 while the active document is
  // checked with as-you-type spelling on, timer 9 while the writing-target panel blinks.
  void ArmWorkTimers();
  // The document bar asks for a document to be activated after a while (timer 13); nullptr drops
  // the request.
  void ActivateLater(TDoc* doc, uint32_t ms = 1000);
  TDoc* PendingActivation() const { return pendingActivation_; }

  void SetBounds(int left, int top, int width, int height) override;
  // The floating windows of the lower layers place themselves in the work area of the main
  // window's monitor: its origin on the screen.
  void UpdateWorkspaceOffset();

  // The window at the stored placement ("MainWndPlacement"), and the placement stored back.
  void ApplyPlacement();
  void StorePlacement() const;

  bool CloseQuery() override;
  // The session ends: safe copies of the modified documents, the settings once, and every
  // document closed without questions.
  void EndSession();

  // How often the timers ran, for tests and the idle figure.
  int32_t TimerTicks[14] = {};

 protected:
  void Resized() override;
  void VisibleChanged() override;

 private:
  void SetUpDialogs();
  void HandleMenuClick(TMenuItem* item);
  void HandleDrop(TMessage& m);
  void StartTimers();
  bool TimersMayRun() const;

  std::unique_ptr<TMainMenu> menu_;
  TCommandBarBand* band_ = nullptr;
  TDocBar* docBar_ = nullptr;
  TStatusBar* statusBar_ = nullptr;
  TControlBoard* board_ = nullptr;
  TControlBoard* secondBoard_ = nullptr;
  TMainLayout layout_;
  std::function<void()> deferredCall_;
  TDoc* pendingActivation_ = nullptr;
  bool spellTimer_ = false, blinkTimer_ = false;
  void SpellAnimationTick();
  void TargetBlinkTick();
  bool panning_ = false;
  // The maximised geometry of full screen with the panels kept, worked out once each time full
  // screen is entered.
  bool maxInfoCached_ = false;
  TRect maxInfo_;
  bool arranging_ = false;
  int32_t layoutHold_ = 0;
  bool layoutDue_ = false;
  bool closing_ = false;
  bool timersStarted_ = false;
};

// The main window while it exists.
TMainForm2* MainForm();
// Makes the main window (its description read and its creation run).
std::unique_ptr<TForm> CreateMainForm();
// Moves a window so that it is centred over the reference window and its bottom edge lies n
// status-bar heights above the reference's bottom edge.
void PlaceWindowAbove(TWindow* window, TWindow* reference, int n);
// Closes the main window (the program ends) unless a close is under way; a refused close drops
// the program to run at exit and the skipping of the settings save.
void CloseMainWindow();
// Hides the floating tool windows (the symbol window) before a view or dialog takes their place.
void HideFloatingWindows();
// A menu item's command: 360 (Exit) closes the main window, every other id goes to the command
// layer.
void RunMenuCommand(int id);
