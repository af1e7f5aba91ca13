/*
 * Builds and runs the side boards, each a header, a bar of tabs, one visible panel and a bar of
 * that panel's commands. A single table describes the panels by index, and its functions create,
 * find, update and colour them, so the board code needs few special cases. Which panel a board
 * shows, which board a panel belongs to and how wide each board is all live in ViewOptions as
 * packed values. A resize runs UpdateLayout, which ends in SelectPanel; that stores the choice,
 * builds the command bar, shows the container and has RefreshCurrentPanel create or adopt the
 * panel before updating it. Changes noted from elsewhere reach the visible boards through a
 * delayed refresh.
 */
#include "panels/ControlBoard.h"

#include <algorithm>

#include "controls/CommandBar.h"
#include "controls/BlinkFrame.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "docwindow/ClipLibPanel.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormBase.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "panels/BookmarkPanels.h"
#include "panels/DocMap.h"
#include "panels/SectionPanel.h"
#include "panels/FindPanel.h"
#include "panels/SelPanel.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ResizeEdge.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kTitleMessage = 632;     // "Control Board"
constexpr int kSettingsMessage = 633;  // "Control Board settings"
constexpr int kCloseMessage = 135;     // "Close"
constexpr int kHelpCommand = 100000;
constexpr int kHelpTopic = 222100;
constexpr int kSettingsGlyph = 1000000025, kHelpGlyph = 1000000035, kCloseGlyph = 1000000027;

int32_t ButtonSize() { return ToolbarMetrics().ButtonExtent; }
int32_t ButtonSpacing() { return ToolbarMetrics().Margin; }
int32_t LineWidth() { return Scale(1); }
int32_t HeaderMargin() { return Scale(4); }
// The monitor of the main window: the primary one.
TRect MonitorWorkArea() {
  const TSystemMetrics& m = InterfaceMetrics();
  return m.Monitors.empty() ? TRect{0, 0, 1920, 1080} : m.Monitors.front().WorkArea;
}
// The widest a board may be. The floor of 1 keeps the limit positive even for an empty work area.
int32_t HalfMonitor() { return std::max<int32_t>(1, MonitorWorkArea().Width() / 2); }

void InvalidateAll(TWindow* w) {
  w->Invalidate();
  for (TWindow* child : w->Children()) InvalidateAll(child);
}

// CBTab holds both boards' current panels, the first board's in the low 16 bits and the second's
// in the high 16. With 0x00030009 the first board has panel 9 and the second panel 3. The value is
// not checked here, so callers test it before using it as an index.
int BoardPanelSetting(int board) {
  return static_cast<int>(board == 0 ? ViewOptions.CBTab & 0xFFFF : ViewOptions.CBTab >> 16);
}
// Replaces one half of CBTab and keeps the other: storing panel 5 for the second board turns
// 0x00030009 into 0x00050009.
void SetBoardPanelSetting(int board, int panel) {
  const uint32_t v = static_cast<uint32_t>(panel) & 0xFFFF;
  ViewOptions.CBTab = board == 0 ? (ViewOptions.CBTab & 0xFFFF0000u) | v : (ViewOptions.CBTab & 0xFFFF) | (v << 16);
}
// A set bit in DisCBTabs switches the panel off. The range test comes first, so an index read from
// the settings cannot cause a shift by a wrong amount.
bool PanelEnabled(int panel) { return panel >= 0 && panel < 11 && !((ViewOptions.DisCBTabs >> panel) & 1u); }
// A set bit in CBTabs2 puts the panel on the second board; a panel number of 16 or more counts as
// the first board's. The panel must not be negative, since only the upper end is tested before the
// shift.
int BoardNumberOfPanel(int panel) { return panel < 16 && ((ViewOptions.CBTabs2 >> panel) & 1u) ? 1 : 0; }

// Screen coordinates of a window's client origin.
TPoint ScreenOrigin(const TWindow* w) {
  // Screen point (0, 0) seen from a window whose client area starts at (300, 200) is (-300, -200),
  // so negating both parts gives the origin.
  const TPoint o = w->ScreenToClient({0, 0});
  return {-o.x, -o.y};
}

// A one-pixel line of the board, in the theme's line colour.
class TBoardLine : public TControl {
 public:
  explicit TBoardLine(TComponent* owner) : TControl(owner) {}
  const char* ClassName() const override { return "TBevel"; }
  void Paint(TCanvas& c) override { c.FillRectColor(ClientRect(), Color); }
};

// A panel's container: filled with the panel colour.
class TBoardContainer : public TControl {
 public:
  explicit TBoardContainer(TComponent* owner) : TControl(owner) {}
  const char* ClassName() const override { return "TPanel"; }
  void Paint(TCanvas& c) override { c.FillRectColor(ClientRect(), Color); }
  // Whatever panel is parented here fills the container, so the board only has to size its
  // containers.
  void Resized() override {
    for (TWindow* child : Children()) child->SetBounds(0, 0, Width(), Height());
  }
};

// Built once, on the first call, and shared by both boards. Entries start out empty: a panel
// without a Create function keeps its tab and commands, but EnsureCurrentPanel leaves its
// container empty. Unused command slots stay 0, which BoardPanelCommandCount takes as the end of
// the list.
std::array<TBoardPanel, TControlBoard::kPanelCount>& PanelTable() {
  static std::array<TBoardPanel, TControlBoard::kPanelCount> table = [] {
    std::array<TBoardPanel, TControlBoard::kPanelCount> t{};
    t[0].Commands = {6582, 6583, 6570, 6571, 6575, 6580, 6581};
    t[1].Commands = {4537, 4532, 4533, 4536, 4534, 4535, 4530};
    t[2].Commands = {5301, 5305, 5310, 5303, 5315, 5316, 5320};
    t[3].Commands = {15670, 15664, 15662, 15663, 15661};
    t[4].Commands = {9600, 9601, 9610, 9609, 9625, 9615, 9620};
    t[5].Commands = {9332, 9333, 9334, 9335, 9331, 9330};
    t[6].Commands = {17000, 17001, 17002, 17005};
    t[7].Commands = {5350, 5351, 5352, 5353, 5354, 5355};
    t[9].Commands = {15800, 706, 15810, 15820, 15835, 15830, 15825};
    t[10].Commands = {5200, 5210, 5212, 5205, 5213, 5250, 5215};

    TBoardPanel& map = t[0];
    // An existing map is handed back instead of making a second one, as Instance and the board
    // expect one panel for the program.
    map.Create = [](TComponent* owner) -> TControl* { return DocumentMap() ? DocumentMap() : new TDocMap(owner); };
    map.Instance = []() -> TControl* { return DocumentMap(); };
    map.Update = [](TControl* p) { static_cast<TDocMap*>(p)->Update(); };
    map.FontsAndColors = [](TControl* p, TControlBoard& board) {
      p->Color = board.Color;
      p->Invalidate();
    };
    map.RefreshColors = [](TControl* p) { p->Invalidate(); };
    // Fills in what the bookmark and index panels share. The casts to TNamesPanel hold because
    // both panel classes derive from it; only the functions that make and find the panel differ.
    auto names = [](TBoardPanel& panel, auto make, auto instance) {
      panel.Hosted = true;
      panel.Create = make;
      panel.Instance = instance;
      panel.Update = [](TControl* p) { static_cast<TNamesPanel*>(p)->Update(); };
      panel.FontsAndColors = [](TControl* p, TControlBoard& board) {
        auto* list = static_cast<TNamesPanel*>(p);
        list->Color = board.Color;
        list->BackgroundColor = board.Color;
        list->Invalidate();
      };
      panel.RefreshColors = [](TControl* p) { p->Invalidate(); };
    };
    names(
        t[1], [](TComponent* owner) -> TControl* { return BookmarkPanel() ? BookmarkPanel() : new TBookmarkPanel(owner); },
        []() -> TControl* { return BookmarkPanel(); });
    names(
        t[2], [](TComponent* owner) -> TControl* { return IndexPanel() ? IndexPanel() : new TIndexPanel(owner); },
        []() -> TControl* { return IndexPanel(); });
    TBoardPanel& sections = t[3];
    // Makes a new panel on each call, so it relies on EnsureCurrentPanel asking for the existing
    // instance first.
    sections.Create = [](TComponent* owner) -> TControl* { return new TSectionPanel(owner); };
    sections.Instance = []() -> TControl* { return SectionPanel(); };
    sections.Update = [](TControl* p) { static_cast<TSectionPanel*>(p)->Update(); };
    sections.FontsAndColors = [](TControl* p, TControlBoard&) { static_cast<TSectionPanel*>(p)->DropDescription(); };

    TBoardPanel& sel = t[kSelectionPanel];
    sel.Hosted = true;
    sel.Create = [](TComponent* owner) -> TControl* { return new TSelPanel(owner); };
    sel.Instance = []() -> TControl* { return SelectionPanel(); };
    sel.Update = [](TControl* p) { static_cast<TSelPanel*>(p)->Update(); };
    sel.FontsAndColors = [](TControl* p, TControlBoard&) { static_cast<TSelPanel*>(p)->UpdateColors(); };

    TBoardPanel& find = t[kFindPanel];
    find.Hosted = true;
    find.Create = [](TComponent* owner) -> TControl* { return FindPanel() ? FindPanel() : new TFindPanel(owner); };
    find.Instance = []() -> TControl* { return FindPanel(); };
    find.Update = [](TControl* p) { static_cast<TFindPanel*>(p)->UpdatePanel(); };

    TBoardPanel& clips = t[TControlBoard::kClipLibraryPanel];
    clips.RequestsUIUpdate = true;
    clips.Create = [](TComponent* owner) -> TControl* {
      // One panel for the program; it may exist already (the library's own commands make it).
      return ClipLibPanel() ? ClipLibPanel() : new TClipLibPanel(owner);
    };
    clips.Instance = []() -> TControl* { return ClipLibPanel(); };
    clips.Update = [](TControl* p) {
      auto* panel = static_cast<TClipLibPanel*>(p);
      panel->Refresh();
      if (panel->SelectedFolder()) panel->UpdatePreview();
    };
    // The library panel keeps the board's background, text colour and margin in fields of its own,
    // so they are set before ApplyColors is called.
    clips.FontsAndColors = [](TControl* p, TControlBoard& board) {
      auto* panel = static_cast<TClipLibPanel*>(p);
      panel->BoardBackground = board.Color;
      panel->BoardText = SchemeColors().Text;
      panel->BoardMargin = TControlBoard::Margin();
      panel->ApplyColors();
    };
    clips.RefreshColors = [](TControl* p) {
      auto* panel = static_cast<TClipLibPanel*>(p);
      if (panel->SelectedFolder()) panel->UpdatePreview();
      InvalidateAll(panel);
    };
    return t;
  }();
  return table;
}

}  // namespace

// The index is not checked here: callers must pass 0 to kPanelCount - 1. The reference is to the
// shared table, so a change made through it affects both boards.
TBoardPanel& BoardPanel(int index) { return PanelTable()[static_cast<size_t>(index)]; }

// Ties a menu to the command layer. Items without a positive command are left as they are, and the
// enabled and checked states are asked for again whenever a menu or submenu is about to open, so
// they need no upkeep in between.
void RunMenuByCommands(TPopupMenu& menu) {
  menu.OnItemClick = [](TMenuItem* item) {
    if (item->Command() > 0) ExecuteCommand(static_cast<TCommandId>(item->Command()));
  };
  menu.OnInitPopup = [](TMenu*, TMenuItem* parent) {
    for (int i = 0; parent && i < parent->Count(); ++i) {
      TMenuItem* item = parent->Items(i);
      if (item->Command() <= 0) continue;
      item->Enabled = IsCommandEnabled(static_cast<TCommandId>(item->Command()));
      item->Checked = GetCommandState(static_cast<TCommandId>(item->Command())) != 0;
    }
  };
}

// Counts up to the first 0, so the five commands of panel 3 give 5. A 0 placed between two
// commands would hide those after it.
int BoardPanelCommandCount(int index) {
  const auto& c = BoardPanel(index).Commands;
  return static_cast<int>(std::find(c.begin(), c.end(), 0) - c.begin());
}

TBoardHost& BoardHost() {
  static TBoardHost host;
  return host;
}

// Room for seven buttons with a space before, between and after them: with buttons of 24 and
// spaces of 4 this is 7 * 28 + 4 = 200.
int32_t ControlBoardMinWidth() { return 7 * (ButtonSize() + ButtonSpacing()) + ButtonSpacing(); }

// The settings keep only the width beyond the minimum, packed like CBTab with the first board in
// the low half. The monitor limit is applied last, so on a very narrow monitor the result can be
// less than ControlBoardMinWidth.
int32_t ControlBoardWidth(int board) {
  const uint32_t cx = static_cast<uint32_t>(ViewOptions.CB_cx);
  const int32_t extra = static_cast<int32_t>(board == 0 ? cx & 0xFFFF : cx >> 16);
  return std::min(HalfMonitor(), ControlBoardMinWidth() + extra);
}

// Finds the fewest rows that hold the tabs, then evens them out. For 11 tabs, width 200, buttons
// of 24 and spaces of 4, 196 / 28 gives 7 per row and so 2 rows; spread over 2 rows that becomes 6
// per row and a bar of 6 * 28 + 4 = 172. At least one tab goes in a row however narrow the board,
// and no tabs give 0 rows.
TTabRows ComputeTabRows(int count, int32_t width, int32_t buttonSize, int32_t spacing) {
  TTabRows r;
  r.PerRow = std::max<int32_t>(1, (width - spacing) / (buttonSize + spacing));
  r.Rows = count > 0 ? (count + r.PerRow - 1) / r.PerRow : 0;
  if (r.Rows > 0) r.PerRow = (count + r.Rows - 1) / r.Rows;
  r.BarWidth = (buttonSize + spacing) * r.PerRow + spacing;
  return r;
}

// Null until the host has supplied its Board function, and whenever that function returns null, so
// callers must test the result.
TControlBoard* ControlBoard() { return BoardHost().Board ? BoardHost().Board(0) : nullptr; }

// There is a second board only while the placement setting is 2; with any other value this is
// null, even for panels whose CBTabs2 bit is set.
TControlBoard* SecondControlBoard() {
  return ViewOptions.ControlBoard[1] == 2 && BoardHost().Board ? BoardHost().Board(1) : nullptr;
}

TControlBoard* BoardOfPanel(int panel) { return BoardNumberOfPanel(panel) ? SecondControlBoard() : ControlBoard(); }

namespace {
uint32_t& BoardChangeTick() {
  static uint32_t tick = 0;
  return tick;
}
bool& BoardChangePending() {
  static bool pending = false;
  return pending;
}
}  // namespace

// Each new change restarts the wait, so a run of quick changes leads to one refresh after the last
// of them.
void NoteBoardChange(uint32_t tick) {
  BoardChangeTick() = tick;
  BoardChangePending() = true;
}

void RefreshBoardsIfDue(uint32_t now) {
  // The signed difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000300
  // it is 1024, which is past the one-second wait.
  if (!BoardChangePending() || static_cast<int32_t>(now - BoardChangeTick()) < 1000) return;
  // Cleared before the refresh, so that a change noted while the panels update is kept for the
  // next round.
  BoardChangePending() = false;
  for (TControlBoard* board : {ControlBoard(), SecondControlBoard()})
    if (board && board->Visible()) board->RefreshCurrentPanel();
}

// Works from the containers really shown and not from the stored setting, so it has to run after
// the containers have been switched.
void NoteFindPanelShown() {
  bool shown = false;
  for (TControlBoard* board : {ControlBoard(), SecondControlBoard()})
    if (board && board->Visible() && board->ShownPanel() == kFindPanel) shown = true;
  FindPanelState().Shown = shown;
}

bool BoardHasTabs(int board) {
  for (int i = 0; i < TControlBoard::kPanelCount; ++i)
    if (PanelEnabled(i) && BoardNumberOfPanel(i) == board) return true;
  return false;
}

// The clip library preview comes before the test for a board, so it is redrawn even when no board
// is shown. Beyond that, only the current panel of each board is refreshed.
void RefreshThemedPanels() {
  if (TClipLibPanel* clips = ClipLibPanel(); clips && clips->SelectedFolder()) clips->UpdatePreview();
  if (!ViewOptions.ControlBoard[0] || !ControlBoard()) return;
  for (TControlBoard* board : {SecondControlBoard(), ControlBoard()}) {
    if (!board) continue;
    const int panel = board->CurrentPanel();
    // The panels whose lists draw themselves in the theme's colours.
    if (panel != 4 && panel != 5 && panel != kFormatPalettePanel && panel != TControlBoard::kClipLibraryPanel)
      continue;
    const TBoardPanel& p = BoardPanel(panel);
    // The control is null while the panel has not been made yet; it takes the current colours when
    // it is created.
    if (TControl* c = p.Control(); c && p.RefreshColors) p.RefreshColors(c);
  }
}

// Darkens the toolbar background to 97 percent, channel by channel, rounding down: 0xF0F0F0
// becomes 0xE8E8E8, as 240 * 97 / 100 is 232. Each channel goes back to its own byte. A dark theme
// gets a fixed grey instead.
uint32_t PanelBandColor() {
  const uint32_t base = ToolbarColors().Base;
  if (IsDarkColour(base)) return 0x606060;
  const uint32_t back = ToolbarColors().Background;
  const uint32_t r = (back & 0xFF) * 97 / 100, g = ((back >> 8) & 0xFF) * 97 / 100, b = ((back >> 16) & 0xFF) * 97 / 100;
  return r | (g << 8) | (b << 16);
}

// Selection wins over the disabled state: a selected row of a disabled list still gets the
// selection colours.
void SetPanelItemColors(TListBox& list, bool selected, uint32_t& text, uint32_t& back) {
  if (selected) {
    text = Theme::kSelectionText;
    back = SchemeColors().Selection;
    return;
  }
  text = list.Enabled() ? SchemeColors().Text : SchemeColors().GrayText;
  back = list.Color;
}

// Draws one row and highlights the type-ahead text if the row starts with it, ignoring case. The
// length test is needed because a row shorter than the typed text cannot match. Clip and drawing
// mode are restored at the end, so the caller's canvas is unchanged.
void DrawPanelItemText(TCanvas& c, const TRect& r, const WideString& text, const WideString& typed) {
  const int32_t x = r.left + Scale(2), y = r.top + Scale(1);
  const int depth = c.SaveState();
  c.IntersectClipRect(r);
  c.BkMode = bkTransparent;
  c.TextOut(x, y, text);
  if (!typed.empty() && text.size() >= typed.size() && SameTextW(WideStringView(text).substr(0, typed.size()), typed)) {
    // Our own pixels are inverted, so that the typed part shows highlighted in any colours.
    const int32_t w = c.TextWidth(text.substr(0, typed.size()));
    // Leaves a thin gap above and below: at scale 1, a row 16 high is inverted from 1 to 15.
    c.InvertRect({x, y, x + w, y + r.Height() - 2});
  }
  c.RestoreState(depth);
}


// ---------------------------------------------------------------------------------------------
// The board

TControlBoard::TControlBoard(TComponent* owner, int index) : TControl(owner), Index(index) {
  Color = ToolbarColors().Background;
  Menu = new TPopupMenu(this);
  LoadCustomMenu(Menu, "CBOARD");
  if (Index == 1) {
    // The second board's panel items: 6450-6479.
    std::function<void(TMenuItem*)> shift = [&shift](TMenuItem* item) {
      // Walks the submenus too. The shifted numbers, such as 6420 becoming 6450, lie outside the
      // tested range, so a repeated walk would not move them again. The lambda refers to itself by
      // reference and must therefore not outlive this block.
      for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (sub->Command() >= 6420 && sub->Command() <= 6449) sub->SetCommand(sub->Command() + 30);
        shift(sub);
      }
    };
    shift(Menu->Items());
  }
  RunMenuByCommands(*Menu);
  Title = new TNonDlgLabel(this);
  Title->FontBold = true;
  Title->SetParent(this);
  Title->SetCaption(MsgW(kTitleMessage));
  Title->SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    const TPoint p = Application().CursorPos();
    Menu->Popup(p.x, p.y);
  });
  Title->SetBounds(Margin(), Scale(2), Title->Width(), Title->Height());

  // The command is kept in Tag, where the close button's handler reads it. The settings button has
  // 0 because ButtonClick recognises it by its pointer.
  auto header = [this](int glyph, const WideString& caption, int command) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->ImageKey = glyph;
    b->Tag = command;
    b->SetCaption(caption);
    b->Hint = caption;
    b->SetBounds(0, 0, ButtonSize(), ButtonSize());
    return b;
  };
  SettingsButton = header(kSettingsGlyph, MsgW(kSettingsMessage), 0);
  HelpButton = header(kHelpGlyph, CommandBarLinks().Caption ? CommandBarLinks().Caption(kHelpCommand, false) : u"Help",
                      kHelpCommand);
  CloseButton = header(kCloseGlyph, MsgW(kCloseMessage), Index == 0 ? 6501 : 6502);
  SettingsButton->OnClick = [this](TObject* sender) { ButtonClick(sender); };
  HelpButton->OnClick = [this](TObject* sender) { ButtonClick(sender); };
  CloseButton->OnClick = [](TObject* sender) {
    ExecuteCommand(static_cast<TCommandId>(static_cast<TComponent*>(sender)->Tag));
  };

  TabBar = new TCommandBar(this);
  TabBar->SetParent(this);
  BottomBar = new TCommandBar(this);
  BottomBar->SetParent(this);
  for (TControl*& line : Lines) {
    line = new TBoardLine(this);
    line->SetParent(this);
  }
  for (TControl*& container : Containers) {
    container = new TBoardContainer(this);
    container->SetParent(this);
    container->Color = Color;
    // Containers start hidden because SelectPanel does nothing for one that is already visible;
    // otherwise the first selection would never build its panel.
    container->Hide();
  }
  // Delete released over the board goes back to the document.
  SetHandler(WM_KEYUP, [this](TMessage& m) {
    // With no active document or no form, the key falls through to the default handling.
    if (m.WParam == 46 && ActiveDocument() && ActiveDocument()->Form) {
      ActiveDocument()->Form->SetFocus();
      m.Result = 0;
      return;
    }
    DefaultHandler(m);
  });
  // Must exist before the UpdateLayout call below, which sets its side and its limits without a
  // null test.
  edge_ = std::make_unique<TResizeEdge>(*this, Index == 0 && ViewOptions.ControlBoard[1] != 1 ? esRight : esLeft);
  edge_->OnSized = [this](int32_t size) { SizeByUser(size); };
  UpdateLayout();
}

// The child list is copied first, because detaching a child while walking the container's own list
// could upset the loop.
TControlBoard::~TControlBoard() {
  // The process-wide panels outlive the board that shows them.
  for (TControl* container : Containers)
    for (TWindow* child : std::vector<TWindow*>(container->Children())) child->SetParent(nullptr);
}

int TControlBoard::CurrentPanel() const { return BoardPanelSetting(Index); }

// Placement 1 puts the board on the right, 2 puts only the second one there, and any other value
// means the left.
bool TControlBoard::OnRightSide() const {
  const uint8_t placement = ViewOptions.ControlBoard[1];
  return placement == 1 || (placement == 2 && Index == 1);
}

// The panel really on screen, or -1 when none is. It can differ from CurrentPanel, for instance
// when the stored panel is disabled and SelectPanel has refused it.
int TControlBoard::ShownPanel() const {
  for (int i = 0; i < kPanelCount; ++i)
    if (Containers[i]->Visible()) return i;
  return -1;
}

// The library panel can sit in the other board or outside both, so it is returned only while its
// parent is this board's container.
TClipLibPanel* TControlBoard::ClipPanel() const {
  TClipLibPanel* p = ClipLibPanel();
  return p && p->Parent() == Containers[kClipLibraryPanel] ? p : nullptr;
}

int32_t TControlBoard::Margin() { return Scale(5); }

int32_t TControlBoard::StoredExtra() const {
  const uint32_t cx = static_cast<uint32_t>(ViewOptions.CB_cx);
  return static_cast<int32_t>(Index == 0 ? cx & 0xFFFF : cx >> 16);
}

// The reverse of ControlBoardWidth: with a minimum of 200, a width of 260 is stored as 60, and
// anything narrower than the minimum as 0. The mask keeps a large value from spilling into the
// other board's half.
void TControlBoard::StoreWidth(int32_t width) {
  const uint32_t extra = static_cast<uint32_t>(std::max(width - ControlBoardMinWidth(), 0)) & 0xFFFF;
  uint32_t cx = static_cast<uint32_t>(ViewOptions.CB_cx);
  cx = Index == 0 ? (cx & 0xFFFF0000u) | extra : (cx & 0xFFFF) | (extra << 16);
  ViewOptions.CB_cx = static_cast<int32_t>(cx);
}

// The width is stored before the bounds change, because UpdateLayout reads it back through
// ControlBoardWidth; the other way round, a layout would still use the old width.
void TControlBoard::SizeByUser(int32_t width) {
  StoreWidth(width);
  SetBounds(Left(), Top(), width, Height());
  if (BoardHost().Relayout) BoardHost().Relayout();
}

// The null test covers messages that arrive while the constructor has not yet made the edge.
void TControlBoard::WndProc(TMessage& m) {
  // The inner edge is the grip that sizes the board.
  if (edge_ && edge_->MouseMessage(m)) return;
  TControl::WndProc(m);
}

void TControlBoard::Resized() {
  UpdateLayout();
  if (OnResize) OnResize(*this);
}

// Places everything from the top down and can be run as often as needed. The order matters: the
// title's room depends on the buttons, the tab bar on the close button, and the containers on the
// line under the tabs.
void TControlBoard::UpdateLayout() {
  if (Application().Terminated() || Width() <= 0 || Height() <= 0) return;
  const int32_t E = ButtonSize(), M = ButtonSpacing(), line = LineWidth();
  // A stored width beyond half the monitor is taken from the width the board has.
  if (ControlBoardMinWidth() + StoredExtra() > HalfMonitor()) StoreWidth(Width());
  // Never wider than the stored width, and never narrower than the minimum unless the monitor
  // limit is. With a minimum of 200 and a stored width of 260, a board of 230 is laid out at 230
  // and one of 150 at 200, so its controls run past the edge instead of being squeezed.
  const int32_t w = std::min(ControlBoardWidth(Index), std::max(Width(), ControlBoardMinWidth()));

  Color = ToolbarColors().Background;
  // The line starts one pixel outside and is two wider, so its ends fall beyond the laid-out
  // width.
  Lines[0]->SetBounds(-1, 0, w + 2, line);
  Title->FontColor = SchemeColors().Text;
  const int32_t hm = HeaderMargin();
  // The header buttons are placed from right to left, each from the left edge of the one before,
  // so this order has to stay.
  CloseButton->SetBounds(w - CloseButton->Width() - hm, hm, E, E);
  HelpButton->SetBounds(CloseButton->Left() - CloseButton->Width() - hm, hm, E, E);
  SettingsButton->SetBounds(HelpButton->Left() - CloseButton->Width() - hm, hm, E, E);
  // The title ends before the buttons: a wide interface font cuts it short rather than under them.
  Title->AdjustBounds();
  const int32_t titleRoom = SettingsButton->Left() - hm - Title->Left();
  if (Title->Width() > titleRoom) Title->SetBounds(Title->Left(), Title->Top(), std::max(0, titleRoom), Title->Height());

  std::vector<int32_t> tabs;
  for (int i = 0; i < kPanelCount; ++i)
    if (PanelEnabled(i) && BoardNumberOfPanel(i) == Index) tabs.push_back(kFirstPanelCommand + i);
  const TTabRows rows = ComputeTabRows(static_cast<int>(tabs.size()), w, E, M);
  // The buttons are laid out in the evened-out width, which is what makes them wrap as
  // ComputeTabRows planned. The bar is widened afterwards, and the rows are then centred in it.
  TabBar->BuildButtons(tabs, 0, 0, rows.BarWidth, 0, kBuildFlush);
  for (TControl* container : Containers) container->Color = Color;
  TabBar->SetBounds(OnRightSide() ? M : 0, CloseButton->BoundsRect().bottom + Margin(), w - M, TabBar->Height());
  // Each row of tabs is centred in the bar.
  std::vector<TCommandBarButton*> buttons;
  for (TWindow* child : TabBar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(child)) {
      b->OnClick = [this](TObject* sender) { ButtonClick(sender); };
      buttons.push_back(b);
    }
  // Buttons with the same top form a row, so the distinct tops stand for the rows.
  std::vector<int32_t> tops;
  for (TCommandBarButton* b : buttons)
    if (std::find(tops.begin(), tops.end(), b->Top()) == tops.end()) tops.push_back(b->Top());
  std::sort(tops.begin(), tops.end());
  for (int32_t top : tops) {
    int32_t L = 0x7FFFFFFF, R = -0x7FFFFFFF;
    for (TCommandBarButton* b : buttons)
      if (b->Top() == top) {
        L = std::min(L, b->Left());
        R = std::max(R, b->Left() + b->Width());
      }
    // Equal space on both sides: in a bar of 195, a row from 4 to 88 moves by (195 - 88 - 4) / 2 =
    // 51 and leaves 55 on the left and 56 on the right.
    const int32_t dx = (TabBar->Width() - R - L) / 2;
    for (TCommandBarButton* b : buttons)
      if (b->Top() == top) {
        b->SetBounds(b->Left() + dx, b->Top(), b->Width(), b->Height());
        // HomeLeft follows the move, so it does not keep the position from before the centring.
        b->HomeLeft = b->Left();
      }
  }
  Lines[1]->SetBounds(-1, TabBar->BoundsRect().bottom, w + 2, line);
  // The grip is on the edge facing the document, and is set on each layout because the placement
  // setting can change while the board exists.
  edge_->Side = OnRightSide() ? esLeft : esRight;
  edge_->Minimum = ControlBoardMinWidth();
  edge_->Maximum = HalfMonitor();
  for (TControl* l : Lines) l->Color = SchemeColors().GrayLine;

  for (int i = 0; i < kPanelCount; ++i) {
    TBoardPanel& p = BoardPanel(i);
    TControl* c = p.Control();
    // Both boards share one set of panels, so only a panel that sits in this board's own container
    // takes its colours.
    if (c && p.FontsAndColors && c->Parent() == Containers[i]) p.FontsAndColors(c, *this);
  }
  const int32_t top = Lines[1]->BoundsRect().bottom + Margin();
  // The command bar's button and margins plus two line widths, one for the separator and one left
  // free above it. Panels without commands use the full height instead.
  const int32_t barRoom = E + 2 * M + 2 * line;
  for (int i = kPanelCount - 1; i >= 0; --i) {
    const int32_t bottom = BoardPanelCommandCount(i) > 0 ? Height() - barRoom : Height();
    Containers[i]->SetBounds(Margin(), top, std::max(0, w - 2 * Margin()), std::max(0, bottom - top));
  }
  const int32_t barTop = Height() - (E + 2 * M);
  BottomBar->SetBounds(0, barTop, BottomBar->Width(), BottomBar->Height());
  Lines[2]->SetBounds(-1, barTop - line, w + 2, line);
  // Shows the stored panel on the first layout. On later ones its container is already visible and
  // the call returns at once, so resizing does not rebuild the panel.
  SelectPanel(CurrentPanel());
  Invalidate();
}

// Ignores a panel that is out of range, disabled or already shown. The setting is stored first
// because BuildCommandBar and RefreshCurrentPanel both read the panel from it, not from an
// argument.
void TControlBoard::SelectPanel(int panel) {
  if (panel < 0 || panel >= kPanelCount || !PanelEnabled(panel) || Containers[panel]->Visible()) return;
  SetBoardPanelSetting(Index, panel);
  if (panel != kFormatPalettePanel && MouseToolMode() == 6) ExecuteCommand(700);
  BuildCommandBar();
  for (int i = 0; i < kPanelCount; ++i) {
    if (i == panel)
      Containers[i]->Show();
    else
      Containers[i]->Hide();
  }
  RefreshCurrentPanel();
  NoteFindPanelShown();
  if (TDoc* d = ActiveDocument()) d->AdvanceHoverHighlight();
}

// A stored panel number beyond the table counts as having no commands. Then the old buttons stay
// in the bar, and the bar and its separator are only hidden.
void TControlBoard::BuildCommandBar() {
  const int current = CurrentPanel();
  const int count = current < kPanelCount ? BoardPanelCommandCount(current) : 0;
  if (count > 0) {
    const auto& c = BoardPanel(current).Commands;
    BottomBar->BuildButtons(std::vector<int32_t>(c.begin(), c.begin() + count), 0, 0, ControlBoardMinWidth(), 1,
                            kBuildFlush);
    BottomBar->SetBounds(BottomBar->Left(), BottomBar->Top(), BottomBar->Width() - ButtonSpacing(), BottomBar->Height());
  }
  BottomBar->SetVisible(count > 0);
  Lines[2]->SetVisible(count > 0);
}

// Marks the current tab, makes sure the panel is in its container, then updates it. Ready is off
// meanwhile. Nothing happens while the board has no height or the program is starting, so another
// call must follow for the panel to appear.
void TControlBoard::RefreshCurrentPanel() {
  if (Height() <= 0 || (BoardHost().StartingUp && BoardHost().StartingUp())) return;
  Ready = false;
  const int current = CurrentPanel();
  for (TWindow* child : TabBar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(child))
      b->SetState(b->Command() - kFirstPanelCommand == current ? 1 : 0);
  EnsureCurrentPanel();
  TControl* panel = current < kPanelCount ? BoardPanel(current).Control() : nullptr;
  if (panel && BoardPanel(current).Update) BoardPanel(current).Update(panel);
  ++Refreshes;
  // The bar's commands act on the panel's current item: without the panel there is none to ask
  // about.
  if (panel) BottomBar->UpdateButtonStates();
  Ready = true;
}

// Makes the current panel on first use, or takes it over from wherever it is parented. A panel
// already in this container is left alone, so calling this on each refresh costs little.
void TControlBoard::EnsureCurrentPanel() {
  const int current = CurrentPanel();
  if (current >= kPanelCount) return;
  TBoardPanel& p = BoardPanel(current);
  if (!p.Create) return;  // not built yet: its container stays empty
  TControl* container = Containers[current];
  TControl* c = p.Control();
  const bool made = !c;
  if (made) {
    // The board's owner also owns the panel, not the board itself, so the panel can outlive the
    // board as the destructor expects.
    c = p.Create(Owner());
    // Hosted is set right after creation, before the panel gets a parent or its first update.
    if (auto* sel = dynamic_cast<TSelPanel*>(c)) sel->Hosted = p.Hosted;
    if (auto* names = dynamic_cast<TNamesPanel*>(c)) names->Hosted = p.Hosted;
  }
  if (c->Parent() == container) return;
  // New, or from the other board.
  c->SetParent(container);
  c->SetBounds(0, 0, container->Width(), container->Height());
  c->Show();
  if (p.FontsAndColors) p.FontsAndColors(c, *this);
  // Asked for only when the panel was just made, not when it moves between boards.
  if (made && p.RequestsUIUpdate) RequestUIUpdate();
}

// Serves the settings, help and tab buttons, so the sender must be a TCommandBarButton. Any button
// other than the first two is taken for a tab, whose command minus kFirstPanelCommand is the panel
// index. Focus then returns to the document, so typing continues there.
void TControlBoard::ButtonClick(TObject* sender) {
  auto* b = static_cast<TCommandBarButton*>(sender);
  if (b == SettingsButton) {
    const TPoint o = ScreenOrigin(b);
    Menu->Popup(o.x, o.y + b->Height());
  } else if (b == HelpButton) {
    if (TFormEx::ShowHelpTopic) TFormEx::ShowHelpTopic(kHelpTopic);
  } else {
    SelectPanel(b->Command() - kFirstPanelCommand);
    if (TDoc* d = ActiveDocument(); d && d->Form) d->Form->SetFocus();
  }
}

void TControlBoard::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  PaintBlinkFrame(c, ClientRect(), bfControlBoard);
}

// ---------------------------------------------------------------------------------------------
// The hint of a list item that does not fit

TListBoxHintWindow::TListBoxHintWindow(TComponent* owner) : THintWindow(owner) {
  Color = Theme::kTooltipBack;
  FontColor = Theme::kTooltipText;
}

// Puts the hint right over the row under the mouse. With the list at (100, 200), first visible row
// 10, row height 16 and scale 1, row 12 gives top 200 + 2 * 16 - 1 = 231 and left 97. The border
// of 1 and the text inset of 4 then bring the text to 102, where DrawPanelItemText starts it. The
// list arrives through data; without one the rectangle is empty.
TRect TListBoxHintWindow::CalcHintRect(int, const WideString& text, void* data) {
  List = static_cast<TListBox*>(data);
  if (!List) return {};
  const int32_t B = 1;  // our hint windows have a one-pixel border
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, List->FontPixels, List->FontBold);
  const int32_t h = List->ItemHeight() + 2 * B;
  const int32_t width = c.TextWidth(text) + 2 * Scale(4) + 2 * B;
  const TPoint origin = ScreenOrigin(List);
  const TPoint mouse = List->ScreenToClient(Application().CursorPos());
  const int item = List->ItemAt(mouse);
  // When no row is under the mouse, the maximum falls back to the first visible row.
  const int32_t top = origin.y + (std::max(item, List->TopIndex) - List->TopIndex) * List->ItemHeight() - B;
  const int32_t left = origin.x - B - (Scale(4) - Scale(2));
  TRect r{left, top, left + width, top + h};
  // A hint running past the right edge of the work area moves left by the excess and keeps its
  // width, so a very long text can start beyond the left edge.
  const int32_t overshoot = r.right - MonitorWorkArea().right;
  if (overshoot > 0) r = {r.left - overshoot, r.top, r.right - overshoot, r.bottom};
  return r;
}

void TListBoxHintWindow::ActivateHint(const TRect& r, const WideString& text, void* data) {
  Text = text;
  // Without data, the list remembered by CalcHintRect stays in use.
  if (data) List = static_cast<TListBox*>(data);
  THintWindow::ActivateHint(r, text, data);
  Invalidate();
}

void TListBoxHintWindow::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  // The same font as in CalcHintRect, so the text fits the width measured there.
  if (List) SetUiFont(c, List->FontPixels, List->FontBold);
  c.FontColor = FontColor;
  c.BkMode = bkTransparent;
  c.TextOut(Scale(4), Scale(1), Text);
}
