#include "shell/MainForm.h"

#include <algorithm>

#include "commands/FileCommands.h"
#include "commands/HistoryMenus.h"
#include "commands/ObjectCommands.h"
#include "commands/ViewCommands.h"
#include "docwindow/Clipboard.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "foundation/BandServices.h"
#include "controls/PopupWindows.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/Document.h"
#include "dialogs/FileDialogs.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/Projects.h"
#include "foundation/ColorModes.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "foundation/TextSettings.h"
#include "foundation/UserActivity.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/ClipboardViewers.h"
#include "platform/ui/Application.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MinMaxInfo.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigLinks.h"
#include "dialogs/Symbols.h"
#include "foundation/InterfaceLink.h"
#include "shell/BarContext.h"
#include "shell/DropDowns.h"
#include "shell/Favorites.h"
#include "shell/IdleWork.h"
#include "shell/MainMenu.h"
#include "shell/Personalize.h"
#include "commands/HotKeys.h"
#include "commands/Menus.h"
#include "shell/ProgramBlock.h"
#include "shell/DocBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "panels/ControlBoard.h"
#include "panels/FindPanel.h"
#include "panels/FindWindow.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "foundation/Download.h"
#include "foundation/NotificationStore.h"
#include "shell/StatusTexts.h"
#include "shell/UIRefresh.h"
#include "shell/ToolbarCombos.h"

bool StartupInProgress = true;

namespace {

TMainForm2* gMainForm = nullptr;

constexpr int kExitCommand = 360;
// The smallest size the user may give the main window.
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;
// The menu sections: start and end markers, and the commands of the Window menu's documents.
// Device removal as the drive watch reports it.
constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
constexpr intptr_t kDeviceKindHandle = 6;

// The seven document formats of the filters: their message and extension.
struct TFormatEntry {
  int Message;
  const char* Extension;
  bool Writable;
};
constexpr TFormatEntry kFormats[] = {{689, "rtf", true},  {690, "doc", true},  {691, "docx", true}, {692, "odt", false},
                                     {693, "cod", true},  {694, "wri", false}, {695, "txt", true}};

std::string FormatFilterEntry(const TFormatEntry& f) {
  return std::string(Msg(f.Message)) + " (*." + f.Extension + ")|*." + f.Extension + "|";
}

// Messages that count as the user's input for the activity mark.
bool IsUserInput(uint32_t msg) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_COMMAND:
      return true;
    default:
      return false;
  }
}

constexpr const char* kUnsavedDocumentsReason = "documents with unsaved changes are open";

bool AnyDocumentNeedsSaving() {
  for (TDoc* doc : OpenDocumentList())
    if (!doc->SpecialDoc && doc->NeedsSaving()) return true;
  return false;
}

WideString FileNameOnly(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

WideString WithoutExtension(const WideString& name) {
  const size_t dot = name.rfind(u'.');
  return dot == WideString::npos || dot == 0 ? name : name.substr(0, dot);
}

// Buttons and boxes paint their own pixels from the colours: each is told to paint again.
void InvalidateTree(TWindow* w) {
  w->Invalidate();
  for (TWindow* child : w->Children()) InvalidateTree(child);
}

}  // namespace

TMainForm2* MainForm() { return gMainForm; }

TControlBoard* TMainForm2::BoardHolding(TWindow* w) const {
  for (; w; w = w->Parent())
    if (w == board_ || w == secondBoard_) return static_cast<TControlBoard*>(w);
  return nullptr;
}

TMainForm2::TMainForm2() : TForm(nullptr) {
  gMainForm = this;
  IsMdiFrame = true;
  CenterOnScreen = false;
  RegisterFileDialogComponents();
  SetCaption(MsgW(SProgramName));
  Color = MainWindowBackground ? MainWindowBackground : Theme::kWindow;

  band_ = new TCommandBarBand(this);
  InstallBandLinks();
  CreateSharedPopupMenus(this);
  InstallToolbarCombos();
  docBar_ = new TDocBar(this);
  statusBar_ = new TStatusBar(this);
  MainStatusBarProgress() = statusBar_;
  menu_ = std::make_unique<TMainMenu>(this);
  CreateMainMenus(*this);
  menu_->OnItemClick = [this](TMenuItem* item) { HandleMenuClick(item); };
  menu_->OnInitPopup = [this](TMenu*, TMenuItem* parent) {
    if (!parent) return;
    UpdateMenuCommands(parent);
    RebuildMenuSections(parent);
  };
  // F10 and Alt with a menu's letter open the menu bar from the keyboard.
  KeyPreview = true;
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
    const bool letter = (shift & ssAlt) && !(shift & ssCtrl) && key >= 'A' && key <= 'Z';
    if ((key == VK_F10 && !shift) || letter)
      if (layout_.MenuShown && menu_->KeyboardOpen(key == VK_F10 ? VK_F10 : 0, letter ? static_cast<char16_t>(key) : 0)) {
        key = 0;
        return;
      }
    // In a Control Board's panel Enter and Delete are the panel's own, never a shortcut that
    // would act on the document; Delete then hands the keyboard back to the document.
    if ((key == VK_RETURN || key == VK_DELETE) && !(shift & (ssShift | ssAlt | ssCtrl)))
      if (TControlBoard* board = BoardHolding(Application().Focused())) {
        if (key == VK_DELETE) board->Post(WM_KEYUP, VK_DELETE);
        return;
      }
    // Every other key goes through the program's shortcuts.
    THotKeyManager& keys = HotKeyManager();
    if (key != 0 && ((shift & ssAlt) ? keys.SysKeyDown(key, shift) : keys.KeyDown(key, shift))) key = 0;
  };

  board_ = new TControlBoard(this, 0);
  board_->SetName("ControlBoard");
  secondBoard_ = new TControlBoard(this, 1);
  secondBoard_->SetName("SecondControlBoard");
  // Quick Personalization frames the board it talks about at the board's size.
  for (TControlBoard* board : {board_, secondBoard_}) board->OnResize = [](TControlBoard&) { PersonalizeBoardResized(); };
  for (TWindow* w : std::initializer_list<TWindow*>{band_, docBar_, statusBar_, board_, secondBoard_}) w->Hide();

  SetHandler(WM_TIMER, [this](TMessage& m) { TimerTick(static_cast<uint32_t>(m.WParam)); });
  SetHandler(WM_QUERYENDSESSION, [this](TMessage& m) { m.Result = CloseQuery() ? 1 : 0; });
  SetHandler(WM_ENDSESSION, [this](TMessage& m) {
    if (!m.WParam) return;
    EndSession();
    Application().Terminate();
  });
  SetHandler(WM_DROPFILES, [this](TMessage& m) { HandleDrop(m); });
  SetHandler(WM_GETMINMAXINFO, [this](TMessage& m) {
    auto* info = reinterpret_cast<TMinMaxInfo*>(m.LParam);
    if (!info) return;
    info->MinTrackSize = {kMinimumWidth, kMinimumHeight};
    // Full screen that keeps the panels is a maximised window over the work area of its monitor;
    // the menu bar it hides is not laid out and the window has no frame, so nothing is moved.
    if (!FullScreenMode() || !(ViewOptions.FS_GUI & fsKeepPanels)) return;
    if (!maxInfoCached_) {
      TUiHost* host = Application().Host();
      maxInfo_ = host ? host->WorkArea() : TRect{0, 0, 1280, 1024};
      maxInfoCached_ = true;
    }
    info->MaxPosition = {maxInfo_.left, maxInfo_.top};
    info->MaxSize = {maxInfo_.Width(), maxInfo_.Height()};
  });
  SetHandler(WM_STARTUPDONE, [this](TMessage&) {
    StartupInProgress = false;
    Invalidate();
    RequestUIUpdate();
    // A run that only prints never shows the window, and is asked nothing.
    if (Visible() && PersonalizationOfferDue()) OfferPersonalization();
  });
  // F10 and Alt with a letter that the focused window (a document's) left unhandled come as the
  // keyboard's menu command.
  SetHandler(WM_SYSCOMMAND, [this](TMessage& m) {
    if ((m.WParam & 0xFFF0) == SC_KEYMENU) {
      const auto accel = static_cast<char16_t>(m.LParam);
      if (layout_.MenuShown && menu_->KeyboardOpen(accel ? 0 : VK_F10, accel)) m.Result = 1;
    } else if ((m.WParam & 0xFFF0) == SC_CLOSE) {
      Close();
    }
  });
  // Activated with nothing of its own focused, the main window hands the keyboard to the active
  // document's window.
  SetHandler(WM_ACTIVATE, [this](TMessage& m) {
    if (m.WParam == WA_INACTIVE) return;
    TWindow* focused = Application().Focused();
    if (focused && focused != this && IsAncestorOf(focused)) return;
    if (TDoc* doc = GetActiveDoc(); doc && doc->Form && doc->Form->CanFocus()) doc->Form->SetFocus();
  });
  SetHandler(WM_ACTIVATEAPP, [](TMessage& m) {
    THotKeyManager& keys = HotKeyManager();
    if (m.WParam) {
      CommandStateWord() |= kStateReadFavorites;
      RequestUIUpdate();
      keys.RegisterGlobalHotKeys();
    } else if (!Application().Terminated()) {
      keys.PendingKey = 0;
      keys.UnregisterGlobalHotKeys();
    }
  });
  auto refreshLook = [this](TMessage&) {
    Color = MainWindowBackground ? MainWindowBackground : Theme::kWindow;
    Invalidate();
    RequestUIUpdate();
  };
  SetHandler(WM_SYSCOLORCHANGE, refreshLook);
  SetHandler(WM_THEMECHANGED, refreshLook);
  SetHandler(WM_SETTINGCHANGE, [this, refreshLook](TMessage& m) {
    IdleWork().SettingsChanged = true;
    UpdateWorkspaceOffset();
    refreshLook(m);
  });
  SetHandler(WM_FONTCHANGE, [](TMessage&) {
    RelayoutAllDocs();
    ReloadSymbolFontList();
    RequestUIUpdate();
  });
  SetHandler(WM_DRAWCLIPBOARD, [](TMessage&) {
    if (Application().Terminated()) return;
    CommandClipboardFlags() |= 1;
    ++IdleWork().ClipboardChanged;
    // The open clipboard viewers (the Paste Special dialog) come after the main window.
    NotifyClipboardViewers();
    MarkUserActivity();
    RequestUIUpdate();
  });
  SetHandler(WM_HOTKEY, [](TMessage& m) {
    const int32_t id = static_cast<int32_t>(m.WParam);
    THotKeyManager& keys = HotKeyManager();
    if (id != kEscHotKeyId) {
      ExecuteCommand(id);
      return;
    }
    if (CommandStateWord() & kStateLongOperation) {
      CommandStateWord() |= kStateCancel;
    } else if (Application().Capture()) {
      Application().ReleaseCapture();
    }
    keys.UnregisterEscHotKey();
  });
  SetHandler(WM_DEVICECHANGE, [this](TMessage& m) {
    if (ClosingForDriveRemoval || m.LParam != kDeviceKindHandle || m.WParam != kDeviceRemoveComplete) return;
    ClosingForDriveRemoval = true;
    ProgramDriveRemoved = true;
    Close();
  });
  OnClose = [](TObject*) {
    // The collector is saved, and the clipboard's content outlives the program or goes.
    ClipboardManager().Finish();
    Application().Terminate();
  };
  OnCreate = [this](TObject*) { SetUpDialogs(); };

  TApplication& app = Application();
  app.OnIdle = [] { IdleWork().Run(); };
  app.OnException = [](const std::exception& e) { AppException(e); };
  app.OnMessage = [](TWindow* w, TMessage& m) {
    if (IsUserInput(m.Msg)) MarkUserActivity();
    AppMessage(w, m);
    // The application-wide hot keys (Esc during long work among them) act before the focused
    // window sees the key.
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN)
      if (const int32_t id = HotKeyManager().RegisteredHotKeyOf(Application().ShiftState(), static_cast<uint16_t>(m.WParam))) {
        if (TMainForm2* f = MainForm()) f->Perform(WM_HOTKEY, id);
        return true;
      }
    return false;
  };
  SetMainDocumentArea([this] { return layout_.DocumentArea; });
  SetHandler(CM_MDIAREA, [this](TMessage& m) {
    if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = layout_.DocumentArea;
  });
  InstallDocWindow();
  InstallClipboard();
  IdleWork().DocumentRequests = ServeDocWindowRequests;
  CreateHoverPreviewList();
  IdleWork().HoverPreviewStep = HoverPreviewStep;
  IdleWork().FindPanelIdle = [] { FindPanelIdleStep(); };
  IdleWork().DocBarIdleStep = [this] { docBar_->DropStaleHover(); };
  IdleWork().CustomizeIdleStep = [] {
    if (TCustomizeToolbarsForm* dialog = CustomizeToolbarsForm()) dialog->IdleUpdate();
  };
  ConfigLinks().RefreshToolbars = ApplyToolbarSettings;
  InterfaceLink().Refresh = RunUpdateUI;
  InstallStatusDisplay();
  OnGuiColorsApplied = [this] {
    ApplyInterfaceColors();
    RefreshThemedPanels();
  };
  // The rulers' markers and ticks follow the screen's resolution, once for the run.
  TRuler::InitMetrics(ScreenPixelsPerInch());
  ConfigLinks().RefreshMainWindow = [this] {
    RefreshInterface();
    ReloadSymbolFontList();
    RequestUIUpdate();
  };
  ConfigLinks().RefreshDocCaptions = [] { UpdateDocCaptions(nullptr); };
  DocCaptionLink() = [](TDoc* doc) { UpdateDocCaptions(doc); };
  FileCommandHost().CloseMainWindow = CloseMainWindow;
  FileCommandHost().UpdateMainCaption = [this] { UpdateMainWindowCaption(); };
  // The full-screen command has switched the state byte and hidden the document windows; the
  // frame follows.
  ViewCommandHost().FullScreenFrame = [this](bool enter) {
    const bool wanted = FullScreenMode();
    FullScreenMode() = !enter;
    SetFullScreen(enter);
    FullScreenMode() = wanted;
  };
  ViewCommandHost().RepaintMainWindow = [this] { Invalidate(); };
  ViewCommandHost().LayoutBoard = [this](int board) { (board == 0 ? board_ : secondBoard_)->UpdateLayout(); };
  ViewCommandHost().ShowPanel = [this](int board, int panel) { (board == 0 ? board_ : secondBoard_)->SelectPanel(panel); };
  BoardHost().Board = [this](int board) { return board == 0 ? board_ : secondBoard_; };
  BoardHost().Relayout = [this] { ArrangeBars(); };
  BoardHost().StartingUp = [] { return StartupInProgress; };
  ViewCommandHost().RepaintPanel = [this](int board) { InvalidateTree(board == 0 ? board_ : secondBoard_); };
  FileCommandHost().RepaintDocBar = [this] { docBar_->Refresh(); };
  UpdateWorkspaceOffset();
  FloatingPlacement() = [this](TWindow* window, int n) { PlaceWindowAbove(window, this, n); };
  MainWindowHooks().ToolWindowActive = [this](bool active) { SetToolWindowActive(active); };
  Housekeeping.Start();
  Housekeeping.MainWindowEnabled = [this] { return IsEnabledInTree() && Application().ModalStack.empty(); };
}

void TMainForm2::InstallBandLinks() {
  TCommandBarLinks& l = CommandBarLinks();
  l.BandAutoHidden = [this] { return layout_.BandShown && ToolbarsAutoHide(CurrentBarSettings(), FullScreenMode(), Customizing); };
  TBandLinks& b = BandLinks();
  b.AutoHide = [this] { return ToolbarsAutoHide(CurrentBarSettings(), FullScreenMode(), Customizing); };
  b.ShowAutoHidden = [this] {
    band_->Show();
    RunUpdateUI();
  };
  b.DocumentBusy = [] { return GetActiveDoc() && GetActiveDoc()->IsBusy(); };
  b.MainDisabled = [this] { return !Enabled() || !Application().ModalStack.empty(); };
  b.Counts = [](int32_t id) {
    TDoc* doc = GetActiveDoc();
    return doc ? DocumentToolbarCounts(*doc, id) : TToolbarCounts{};
  };
  TBandServices& services = BandServices();
  services.InvokeCommand = [this](int32_t id) { return band_->InvokeCommand(id); };
  services.HideExtensions = [this] { band_->HideExtensions(); };
  services.StopAllHints = [this] { band_->StopAllHints(); };
  services.Repaint = [this] { band_->Invalidate(); };
  services.ClosePopups = [this] { band_->CloseDropDowns(); };
  // The drop-down-only commands open their button's menu on the band.
  auto dropDown = [this](TCommandId id) { band_->InvokeCommand(id); };
  ViewCommandHost().DropDownButtonMenu = dropDown;
  ObjectCommandHost().DropDownButtonMenu = dropDown;
  ViewCommandHost().HideExtensions = [this] { band_->HideExtensions(); };
  ViewCommandHost().BandVisible = [this] { return band_->Visible(); };
  ViewCommandHost().FocusZoomCombo = [this] { return band_->InvokeCommand(kZoomCombo); };
}

TMainForm2::~TMainForm2() {
  MainWindowHooks().ToolWindowActive = nullptr;
  MainWindowHooks().ToolWindowIsActive = false;
  // The dialog edits this window's toolbars: it closes (as cancelled) before they go.
  if (TCustomizeToolbarsForm* dialog = CustomizeToolbarsForm()) dialog->Close();
  FreeClosedCustomizeToolbarsDialog();
  BandLinks() = TBandLinks{};
  BandServices() = TBandServices{};
  ViewCommandHost().DropDownButtonMenu = nullptr;
  ObjectCommandHost().DropDownButtonMenu = nullptr;
  ViewCommandHost().HideExtensions = nullptr;
  ViewCommandHost().BandVisible = nullptr;
  ViewCommandHost().FocusZoomCombo = nullptr;
  CommandBarLinks().BandAutoHidden = nullptr;
  MainStatusBarProgress() = nullptr;
  InstanceMark.Stop();
  TApplication& app = Application();
  app.OnIdle = nullptr;
  app.OnMessage = nullptr;
  app.OnException = nullptr;
  app.KillTimers(this);
  IdleWork().HoverPreviewStep = nullptr;
  IdleWork().DocBarIdleStep = nullptr;
  IdleWork().CustomizeIdleStep = nullptr;
  ConfigLinks().RefreshToolbars = nullptr;
  OnGuiColorsApplied = nullptr;
  FreeHoverPreviewList();
  SetMainDocumentArea(nullptr);
  InterfaceLink().Refresh = nullptr;
  ConfigLinks().RefreshMainWindow = nullptr;
  ConfigLinks().RefreshDocCaptions = nullptr;
  DocCaptionLink() = nullptr;
  FileCommandHost().CloseMainWindow = nullptr;
  FileCommandHost().RepaintDocBar = nullptr;
  FileCommandHost().UpdateMainCaption = nullptr;
  ViewCommandHost().FullScreenFrame = nullptr;
  ViewCommandHost().RepaintMainWindow = nullptr;
  ViewCommandHost().LayoutBoard = nullptr;
  ViewCommandHost().ShowPanel = nullptr;
  BoardHost() = TBoardHost{};
  ViewCommandHost().RepaintPanel = nullptr;
  FloatingPlacement() = nullptr;
  FreeSharedPopupMenus();
  UninstallToolbarCombos();
  DragAcceptFiles(Handle(), false);
  if (gMainForm == this) gMainForm = nullptr;
  // The document windows sit in the form as MDI children: they are not its components, and the
  // documents that own them close before the form goes.
}

void TMainForm2::SetUpDialogs() {
  OpenDocDlg = Find<TExOpenDialog>("OpenDocDlg");
  OpenPicDlg = Find<TExOpenDialog>("OpenPicDlg");
  SaveAsDlg = Find<TExSaveDialog>("SaveAsDlg");
  SavePicDlg = Find<TExSaveDialog>("SavePicDlg");
  SaveAsZipDlg = Find<TExSaveDialog>("SaveAsZipDlg");
  SaveAsWebDlg = Find<TExSaveDialog>("SaveAsWebDlg");
  SaveAsEbookDlg = Find<TExSaveDialog>("SaveAsEbookDlg");
  SaveAsPDFDlg = Find<TExSaveDialog>("SaveAsPDFDlg");
  OpenDocProjectDlg = Find<TExOpenDialog>("OpenDocProjectDlg");
  SaveDocProjectDlg = Find<TExSaveDialog>("SaveDocProjectDlg");
  std::string open, save;
  for (const TFormatEntry& f : kFormats) {
    open += FormatFilterEntry(f);
    if (f.Writable) save += FormatFilterEntry(f);
  }
  if (!save.empty()) save.pop_back();
  if (OpenDocDlg) {
    OpenDocDlg->Filter = open + Msg(696);
    OpenDocDlg->MultiSelect = true;
  }
  if (OpenPicDlg) {
    OpenPicDlg->PictureDialog = true;
    OpenPicDlg->MultiSelect = true;
    OpenPicDlg->Filter = kPictureFilter;
  }
  if (SaveAsDlg) SaveAsDlg->Filter = save;
  if (SavePicDlg) SavePicDlg->PictureDialog = true;
  for (TExSaveDialog* d : {SaveAsZipDlg, SaveAsWebDlg, SaveAsEbookDlg, SaveAsPDFDlg, SaveDocProjectDlg})
    if (d) d->PreviewEnabled = false;
  if (OpenDocProjectDlg) {
    OpenDocProjectDlg->PreviewEnabled = false;
    OpenDocProjectDlg->MultiSelect = true;
  }
}

void TMainForm2::HandleMenuClick(TMenuItem* item) { RunMenuCommand(item->Command()); }

void RunMenuCommand(int id) {
  MarkUserActivity();
  if (id == kExitCommand) {
    CloseMainWindow();
  } else if (id != 0) {
    ExecuteCommand(id);
  }
}

void TMainForm2::HandleDrop(TMessage& m) {
  const uint32_t drop = static_cast<uint32_t>(m.WParam);
  std::vector<WideString> files = DroppedFiles(drop);
  DragFinish(drop);
  if (files.empty()) return;
  MarkUserActivity();
  OpenDroppedFiles(files, 0);
  RequestUIUpdate();
}

TMainLayoutInput TMainForm2::LayoutInput() const {
  TMainLayoutInput in;
  in.ClientWidth = Width();
  in.ClientHeight = Height();
  in.FullScreen = FullScreenMode();
  in.Customizing = Customizing;
  in.OpenDocuments = static_cast<int32_t>(OpenDocumentList().size());
  in.MenuHeight = TMainMenu::BarHeight;
  in.BandRowsHeight = band_->RowsHeight;
  in.BandSideWidth = band_->SideWidth;
  in.DocBarTabHeight = docBar_->Metrics.TabHeight;
  in.DocBarMargins = docBar_->Metrics.Edge + docBar_->Metrics.Grip;
  in.DocBarVertical = IsVerticalDocBar();
  in.StatusHeight = statusBar_->Height();
  in.NotificationsNeedStatus = NotificationState().BlinkCount != 0 || OpenNotificationWindows() > 0;
  for (int board : {0, 1}) in.BoardHasPanel[board] = BoardHasTabs(board);
  in.PrintPreview = GetActiveDoc() && GetActiveDoc()->PreviewMode;
  const TBarSettings s = CurrentBarSettings();
  if (ToolbarsAutoHide(s, in.FullScreen, in.Customizing)) {
    TAutoHideState a;
    a.StartingUp = StartupInProgress;
    a.AppInactive = Application().ActiveWindow() != this;
    a.ModalDialog = !Application().ModalStack.empty();
    a.DocumentBusy = GetActiveDoc() && GetActiveDoc()->IsBusy();
    a.Client = ClientRect();
    a.Side = BandSide(s);
    a.BandDepth = a.Side == 0 ? band_->RowsHeight : band_->SideWidth;
    a.FullScreenMenuShown = in.FullScreen && (s.FS_GUI & fsMenuBar);
    a.MenuHeight = in.MenuHeight;
    a.BandRect = band_->Visible() ? band_->BoundsRect() : TRect{};
    a.MenuRect = layout_.MenuOverlays ? layout_.Menu : TRect{};
    // A menu of the menu bar the band brought along keeps both.
    a.DropDownOpen = band_->DropDownOpen || (layout_.MenuOverlays && MenuIsOpen());
    a.Mouse = Visible() ? ScreenToClient(Application().CursorPos()) : TPoint{-1, -1};
    in.BandAutoHidden = ShouldHideToolbars(a);
  }
  return in;
}

void TMainForm2::ReleaseLayout() {
  if (layoutHold_ > 0 && --layoutHold_ == 0 && layoutDue_) ArrangeBars();
}

void TMainForm2::UpdateControlBoards() {
  NoteFindPanelShown();
  const std::pair<TControlBoard*, bool> boards[] = {{board_, layout_.BoardShown}, {secondBoard_, layout_.SecondBoardShown}};
  for (const auto& [board, shown] : boards) {
    if (!board) continue;
    if (shown && board->Visible()) {
      board->RefreshCurrentPanel();
      continue;
    }
    for (TWindow* w = Application().Focused(); w; w = w->Parent())
      if (w == board) {
        if (TDoc* d = GetActiveDoc(); d && d->Form) d->Form->SetFocus();
        break;
      }
  }
}

void TMainForm2::ArrangeBars() {
  if (layoutHold_ > 0) {
    layoutDue_ = true;
    return;
  }
  if (arranging_) return;
  layoutDue_ = false;
  ++LayoutPasses;
  arranging_ = true;
  const TBarSettings s = CurrentBarSettings();
  layout_ = ArrangeMainWindow(s, LayoutInput());
  auto place = [](TWindow* w, bool shown, const TRect& r) {
    if (shown) w->SetBounds(r.left, r.top, r.Width(), r.Height());
    w->SetVisible(shown);
  };
  if (TWindow* bar = menu_->Bar()) place(bar, layout_.MenuShown, layout_.Menu);
  place(band_, layout_.BandShown, layout_.Band);
  if (!layout_.DocBarInBand && docBar_->Parent() != this) docBar_->SetParent(this);
  place(docBar_, layout_.DocBarShown && !layout_.DocBarInBand, layout_.DocBar);
  if (layout_.DocBarInBand && band_->Visible()) {
    // Embedded: the bar fills its toolbar (or, before the toolbars exist, the band) less a margin
    // on each side.
    TWindow* host = band_->BarsCreated ? static_cast<TWindow*>(band_->DocumentBarHost()) : band_;
    const int32_t margin = docBar_->Metrics.Edge;
    docBar_->SetParent(host);
    docBar_->SetBounds(margin, 0, std::max(0, host->Width() - 2 * margin), host->Height());
    docBar_->Show();
  }
  place(statusBar_, layout_.StatusShown, layout_.Status);
  place(board_, layout_.BoardShown, layout_.Board);
  place(secondBoard_, layout_.SecondBoardShown, layout_.SecondBoard);
  // A board that comes into view shows its current panel.
  if (!StartupInProgress) UpdateControlBoards();
  // Maximised document windows fill the new area; the others keep their place in it.
  MdiAreaChanged(*this);
  // The bars lie above the documents.
  if (band_->Visible() && layout_.BandOverlays) {
    band_->SetParent(nullptr);
    band_->SetParent(this);
  }
  if (TWindow* bar = menu_->Bar(); bar && layout_.MenuOverlays) {
    bar->SetParent(nullptr);
    bar->SetParent(this);
  }
  arranging_ = false;
}

void TMainForm2::UpdateCommandBars() {
  TBarContext c;
  const TBarSettings s = CurrentBarSettings();
  c.Classic = s.Toolbars[1] == 1;
  c.Customizing = Customizing;
  c.ProjectOpen = OpenDocProject() != nullptr;
  c.DocBarEmbeddedShown = layout_.DocBarInBand;
  TDoc* doc = GetActiveDoc();
  c.HasDocument = doc != nullptr;
  if (doc && !Customizing) ReadDocumentBarContext(*doc, c);
  bool rebuild = !band_->BarsCreated || band_->RebuildPending || band_->BuiltForOtherMetrics();
  if (TToolbarManager* manager = ToolbarManager()) {
    const TToolbarSettings& layout = manager->ActiveSettings();
    for (int32_t id : layout.DisabledToolbars)
      if (id >= 0 && id < kToolbarCount) c.LayoutHidden |= 1u << id;
    c.LayoutShowsContextual = layout.CustomizeContext;
    // The bars read the layout's side, style and options; a change builds them again.
    TCommandBarOptions& o = CommandBarOptions();
    const TCommandBarOptions before = o;
    o.BandSide = BandSide(s);
    o.Classic = c.Classic;
    o.ToolbarNames = layout.ToolbarNames;
    o.IconBrightness = layout.IconBrightness;
    rebuild = rebuild || o.BandSide != before.BandSide || o.Classic != before.Classic ||
              o.ToolbarNames != before.ToolbarNames || o.IconBrightness != before.IconBrightness;
  }
  if (rebuild) band_->BuildBars();
  const uint32_t mask = CommandBarMask(c);
  const bool changed = mask != band_->CurrentMask;
  if (changed) {
    const int32_t bar = NewCurrentBar(band_->CurrentMask, mask);
    if (bar >= 0) band_->CurrentBar = bar;
    band_->CurrentMask = mask;
  }
  if (rebuild || changed) {
    // The band's length may follow from the new rows before the toolbars are placed on it.
    if (rebuild) ArrangeBars();
    band_->LayoutBars(false);
  }
  band_->UpdateButtonStates();
  band_->RefreshCategoryHints();
  band_->Invalidate();
}

void TMainForm2::UpdateMainWindowCaption() {
  WideString title = MsgW(SProgramName);
  if (const auto& project = OpenDocProject())
    title = FormatMsgW(SMainTitleProject, {title, WithoutExtension(FileNameOnly(project->Path))});
  // A maximised document window shows its caption in the main window's title.
  if (TForm* child = ActiveMdiChild(); child && !child->Caption().empty()) title += u" - [" + child->Caption() + u"]";
  if (title != Caption()) SetCaption(title);
}

void TMainForm2::RefreshInterface() {
  if (Application().Terminated()) return;
  UpdateCommandBars();
  ArrangeBars();
  UpdateMainWindowCaption();
}

void TMainForm2::SetFullScreen(bool on) {
  if (FullScreenMode() == on) return;
  FullScreenMode() = on;
  if (on) maxInfoCached_ = false;
  if (TUiHost* host = Application().Host()) host->SetFullScreen(this, on, (ViewOptions.FS_GUI & fsKeepPanels) != 0);
  ArrangeBars();
  RequestUIUpdate();
}

void TMainForm2::Resized() {
  ArrangeBars();
}

void TMainForm2::SetBounds(int left, int top, int width, int height) {
  // The band's drop-downs and extensions stand at screen places: a move closes them.
  if (band_ && (left != Left() || top != Top())) band_->CloseDropDowns();
  TForm::SetBounds(left, top, width, height);
  UpdateWorkspaceOffset();
}

void TMainForm2::UpdateWorkspaceOffset() {
  TUiHost* host = Application().Host();
  const TRect work = host ? host->WorkArea() : TRect{};
  TextSettings().WorkspaceOffsetX = work.left;
  TextSettings().WorkspaceOffsetY = work.top;
}

void TMainForm2::ApplyPlacement() {
  TUiHost* host = Application().Host();
  const TRect work = host ? host->WorkArea() : TRect{0, 0, 1280, 1024};
  const TMainWndPlacement& p = MainWndPlacement;
  if (p.State == 2 || p.CX < 200 || p.CY < 150) {
    // Maximised, or never placed: the work area.
    SetBounds(work.left, work.top, work.Width(), work.Height());
    return;
  }
  // A stored place off the screen comes back onto it.
  const int width = std::min(p.CX, work.Width()), height = std::min(p.CY, work.Height());
  const int left = std::clamp(p.X, work.left, std::max(work.left, work.right - width));
  const int top = std::clamp(p.Y, work.top, std::max(work.top, work.bottom - height));
  SetBounds(left, top, width, height);
}

void TMainForm2::StorePlacement() const {
  TUiHost* host = Application().Host();
  const TRect work = host ? host->WorkArea() : TRect{0, 0, 1280, 1024};
  if (FullScreenMode()) return;
  TMainWndPlacement& p = MainWndPlacement;
  p.State = Width() >= work.Width() && Height() >= work.Height() ? 2 : 0;
  p.X = Left();
  p.Y = Top();
  p.CX = Width();
  p.CY = Height();
}

void TMainForm2::VisibleChanged() {
  TForm::VisibleChanged();
  if (!Visible()) return;
  // The window exists on the screen: it takes dropped files when the setting says so and its
  // timers start.
  DragAcceptFiles(Handle(), (EditOptions.Flags & 1) != 0);
  if (TUiHost* host = Application().Host()) {
    host->SetMinimumSize(this, kMinimumWidth, kMinimumHeight);
    ApplyDarkTitleBar();
  }
  StartTimers();
  if (!SessionPortal.Started()) StartSessionPortal();
  if (!DriveWatch.Active()) DriveWatch.Start("/proc/self/mountinfo", WideToUtf8(CommandLineProgramPath), true);
  ArrangeBars();
  UpdateMainWindowCaption();
}

void TMainForm2::CheckProgramDrive() {
  if (!DriveWatch.Active() || !DriveWatch.Gone()) return;
  DriveWatch.Stop();
  Perform(WM_DEVICECHANGE, kDeviceRemoveComplete, kDeviceKindHandle);
}

void TMainForm2::ApplyDarkTitleBar() {
  // Interface colour 1 is the dark palette.
  if (TUiHost* host = Application().Host()) host->SetDarkDecorations(this, ColorModeBytes[0] == 1);
}


void TMainForm2::ApplyInterfaceColors() {
  ComputeToolbarScheme();
  const TColor background = ToolbarColors().Background;
  if (band_) {
    // An open extension shows the old colours; it opens again in the new ones.
    band_->HideExtensions();
    band_->Color = background;
    for (TCommandBar* bar : band_->Bars)
      if (bar) bar->Background = background;
    InvalidateTree(band_);
  }
  if (docBar_) {
    docBar_->Color = background;
    InvalidateTree(docBar_);
  }
  if (statusBar_) statusBar_->Invalidate();
  for (TControlBoard* board : {board_, secondBoard_})
    if (board) {
      board->UpdateLayout();
      InvalidateTree(board);
    }
  ApplyDarkTitleBar();
  Invalidate();
  for (TDoc* doc : OpenDocumentList())
    if (doc->Form) doc->Repaint();
}

void TMainForm2::StartTimers() {
  if (timersStarted_) return;
  timersStarted_ = true;
  SetTimer(kHousekeepingTimer, 100);
  SetTimer(kCacheTrimTimer, 10000);
}

bool TMainForm2::TimersMayRun() const {
  return !Application().Terminated() && !StartupInProgress && !ErrorRecoveryActive &&
         !(CommandStateWord() & kStateLongOperation);
}

void TMainForm2::SetToolWindowActive(bool active) {
  if (ToolWindowActive == active) return;
  ToolWindowActive = active;
  MainWindowHooks().ToolWindowIsActive = active;
  // The document window shows its caret and selection as if it had the focus meanwhile.
  if (TDocForm* form = ActiveDocForm()) form->Invalidate();
  RequestUIUpdate();
}

void TMainForm2::TimerTick(uint32_t id) {
  if (id < 14) ++TimerTicks[id];
  if (!TimersMayRun()) return;
  switch (id) {
    case kHousekeepingTimer:
      Housekeeping.Tick();
      RunPeriodicCall();
      statusBar_->RepeatTick100(GetTickCount());
      if (MainWindowHooks().TimerTick) MainWindowHooks().TimerTick();
      StepNotificationBlink(GetTickCount());
      RefreshBoardsIfDue(GetTickCount());
      if (SessionPortal.HoldingLogout() && !AnyDocumentNeedsSaving()) SessionPortal.ReleaseLogout();
      break;
    case kCacheTrimTimer:
      if (Housekeeping.CacheTrim()) Perform(WM_FONTCHANGE);
      CheckProgramDrive();
      break;
    case kPanningTimer:
      if (!panning_)
        KillTimer(kPanningTimer);
      else
        MiddleButtonPanStep();
      break;
    case kDeferredCallTimer: {
      KillTimer(kDeferredCallTimer);
      if (auto call = std::exchange(deferredCall_, nullptr)) call();
      break;
    }
    case kLanguageCheckTimer:
      TargetBlinkTick();
      break;
    case kAnimationTimer:
      SpellAnimationTick();
      break;
    case kDocBarActivationTimer: {
      KillTimer(kDocBarActivationTimer);
      if (TDoc* doc = std::exchange(pendingActivation_, nullptr); doc && IsDocumentOpen(doc)) {
        SuspendSounds();
        doc->Activate();
        ResumeSounds();
      }
      UpdateUI();
      break;
    }
    default:
      break;
  }
}

void TMainForm2::SetDeferredCall(std::function<void()> call) {
  deferredCall_ = std::move(call);
  if (deferredCall_)
    SetTimer(kDeferredCallTimer, 150);
  else
    KillTimer(kDeferredCallTimer);
}

namespace {

bool AsYouTypeSpelling() { return (GeneralOptions.SCFlags & 0x80) != 0; }

// The writing-target panel blinks while the active document's target has no start yet.
bool TargetBlinkWanted(const TMainForm2& form) {
  TDoc* doc = GetActiveDoc();
  return doc && doc->WritingTargetRef == 0x7FFFFFFF && (ViewOptions.SBarPanels3 & (1u << 13)) &&
         form.StatusBar()->Visible();
}

// The background spelling pass of the active document has work for timer 9.
bool SpellingPassWanted() {
  TDoc* doc = GetActiveDoc();
  return doc && AsYouTypeSpelling() && doc->SpellState == ssChecking && !doc->IsReadOnly();
}

bool SpellAnimationWanted() {
  TDoc* doc = GetActiveDoc();
  return doc && AsYouTypeSpelling() && doc->SpellState == ssChecking;
}

constexpr uint32_t kSpellAnimationMs = 300, kTargetBlinkMs = 500, kSpellingSliceMs = 10;

}  // namespace

void TMainForm2::ArmWorkTimers() {
  if (!timersStarted_) return;
  if (SpellAnimationWanted() && !spellTimer_) {
    spellTimer_ = true;
    SetTimer(kAnimationTimer, kSpellAnimationMs);
  }
  if ((TargetBlinkWanted(*this) || SpellingPassWanted()) && !blinkTimer_) {
    blinkTimer_ = true;
    statusBar_->TargetBlinkTick = GetTickCount();
    SetTimer(kLanguageCheckTimer, SpellingPassWanted() ? kSpellingSliceMs : kTargetBlinkMs);
  }
}

void TMainForm2::SpellAnimationTick() {
  // With nothing being checked the timer stops and the frame rests.
  if (!SpellAnimationWanted()) {
    KillTimer(kAnimationTimer);
    spellTimer_ = false;
    SpellFrame = 0;
    RequestUIUpdate();
    return;
  }
  SpellFrame = static_cast<uint8_t>((SpellFrame + 1) % 6);
  RequestUIUpdate();
}

void TMainForm2::TargetBlinkTick() {
  // The slice stops its own timer first, so that slices never pile up; it is re-armed for 10 ms
  // while the spelling pass has work, else only while the blink goes on, for the time to the next
  // blink.
  KillTimer(kLanguageCheckTimer);
  blinkTimer_ = false;
  const bool more = LanguageCheckSlice(GetActiveDoc(), Housekeeping.MainWindowEnabled(),
                                       GetActiveDoc() && GetActiveDoc()->PreviewMode, Housekeeping.Memory());
  if (more) {
    blinkTimer_ = true;
    SetTimer(kLanguageCheckTimer, kSpellingSliceMs);
  }
  if (!TargetBlinkWanted(*this)) {
    statusBar_->TargetBlinkPhase = 0;
    return;
  }
  const uint32_t now = GetTickCount();
  const uint32_t since = now - statusBar_->TargetBlinkTick;
  if (since >= kTargetBlinkMs) {
    statusBar_->TargetBlinkTick = now;
    statusBar_->TargetBlinkPhase ^= 1;
    statusBar_->Invalidate();
  }
  if (more) return;
  blinkTimer_ = true;
  SetTimer(kLanguageCheckTimer, since >= kTargetBlinkMs ? kTargetBlinkMs : kTargetBlinkMs - since);
}

void TMainForm2::ActivateLater(TDoc* doc, uint32_t ms) {
  KillTimer(kDocBarActivationTimer);
  pendingActivation_ = doc;
  if (doc) SetTimer(kDocBarActivationTimer, std::max<uint32_t>(1, ms));
}

void TMainForm2::SetPanning(bool on) {
  panning_ = on;
  if (on)
    SetTimer(kPanningTimer, 16);
  else
    KillTimer(kPanningTimer);
}

void TMainForm2::StartSessionPortal() {
  SessionPortal.Start({[this] { SessionQueryEnd(); },
                       [this] { Application().PostMessage(this, WM_ENDSESSION, 1); }});
}

void TMainForm2::SessionQueryEnd() {
  // The close query without its questions: it would refuse, or ask about a modified document.
  if (Customizing || AnyDocumentNeedsSaving()) {
    if (TUiHost* host = Application().Host(); host && Visible()) host->WindowShown(this, true);
    SessionPortal.HoldLogout(WideToUtf8(MsgW(SProgramName)) + ": " + kUnsavedDocumentsReason);
  }
  SessionPortal.QueryEndResponse();
}

bool TMainForm2::CloseQuery() {
  if (ClosingForDriveRemoval) return true;
  if (Customizing) return false;
  // Every document window's question comes first: a Cancel there keeps the program as it was.
  if (!TForm::CloseQuery()) return false;
  if (const auto& project = OpenDocProject())
    if (!SaveDocProject(*project, project->Path)) return false;
  if (FullScreenMode()) SetFullScreen(false);
  return true;
}

void TMainForm2::EndSession() {
  // No question was answered: every modified document keeps its state in a safe copy that the
  // next start offers for recovery, before the documents close without questions.
  for (TDoc* doc : OpenDocumentList()) {
    if (doc->SpecialDoc || !doc->NeedsSaving()) continue;
    doc->SafeCopyDue = 1;
    doc->WriteSafeCopy();
    if (doc->HasSafeCopy) {
      // The document lets go of its copy without deleting it.
      doc->SafeCopyHandle.reset();
      doc->SafeCopyName.clear();
      doc->HasSafeCopy = 0;
    }
  }
  if (!ProgramDriveRemoved) {
    SaveSettings(false);
    SkipSettingsSaveAtExit = true;
  }
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
}

void TMainForm2::RebuildMenuSections(TMenuItem* menu) { RebuildDynamicMenuRuns(menu); }

std::unique_ptr<TForm> CreateMainForm() {
  auto form = std::make_unique<TMainForm2>();
  form->LoadForm();
  return form;
}

void PlaceWindowAbove(TWindow* window, TWindow* reference, int n) {
  if (!window || !reference) return;
  const int statusHeight = MainForm() ? MainForm()->StatusBar()->Height() : 22;
  const TRect r = reference->BoundsRect();
  const int left = r.left + (r.Width() - window->Width()) / 2;
  const int top = r.bottom - n * statusHeight - window->Height();
  window->SetBounds(left, top, window->Width(), window->Height());
}

void CloseMainWindow() {
  TMainForm2* form = MainForm();
  if (!form || MainWindowClosing) return;
  MainWindowClosing = true;
  form->Close();
  MainWindowClosing = false;
  if (!Application().Terminated()) {
    // The close was refused: nothing is started at exit and the settings are saved as usual.
    ClearPendingProgram();
    SkipSettingsSaveAtExit = false;
  }
}

void HideFloatingWindows() {
  HideSymbolWindow();
  if (TFindReplaceForm* w = FindReplaceForm()) w->Hide();
}
