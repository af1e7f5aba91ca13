/*
 * Runs the dialog that customizes the toolbars while the band shows each change at once.
 * Initialize copies the settings, ControlChange writes a changed control into the active settings,
 * ApplyToolbarSettings rebuilds the band from them and UpdateControls brings the dialog in line
 * again. FormClose puts the copies back unless the dialog was accepted. What happens on the band
 * itself arrives as a pending toolbar id or flag, which IdleUpdate works off later.
 */
#include "panels/ControlBoard.h"
#include "shell/CustomizeToolbars.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "commands/HotKeys.h"
#include "commands/Menus.h"
#include "commands/ToolbarCustomizing.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "controls/ValEdit.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Resources.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/StandIns.h"

namespace {

constexpr uint32_t kComboCommands[] = {206100, 209050, 209150, 212100, 212200};
constexpr int32_t kFirstContextToolbar = 10, kLastContextToolbar = 29;
constexpr int32_t kSBarFile = 1444;       // the toolbar names follow in id order
constexpr int32_t kSClassicToolbars = 1481;
constexpr int32_t kSDoYouWantToRestore = 569;

// Owns the form. A closed form stays here until FreeClosedCustomizeToolbarsDialog runs or the
// dialog is opened anew.
std::unique_ptr<TCustomizeToolbarsForm>& Holder() {
  static std::unique_ptr<TCustomizeToolbarsForm> form;
  return form;
}
// Points at the form in Holder while the dialog is open, without owning it; FormClose sets it to
// null, while the form itself still exists.
TCustomizeToolbarsForm* gOpen = nullptr;

// Needs an existing toolbar manager. The settings it returns depend on the style, so a reference
// must be fetched again after the style changes, as ControlChange does.
TToolbarSettings& Current() { return ToolbarManager()->ActiveSettings(); }
bool Classic() { return ViewOptions.Toolbars[1] == 1; }
// The tool bands stand at a side (never in the classic style).
bool BandAtSide() { return BandSide(CurrentBarSettings()) != 0; }

// The flag every layer reads while the toolbars are customised.
void SetCustomizingFlag(bool on) {
  // The state is kept in three places; setting them together keeps the layers that read them in
  // agreement.
  ToolbarCustomizeFlag() = on ? 1 : 0;
  CustomizingToolbars() = on;
  if (TMainForm2* form = MainForm()) form->Customizing = on;
}

WideString ToolbarName(int32_t id) {
  WideString name = id == kClassicToolbar && Classic() ? MsgW(kSClassicToolbars) : MsgW(kSBarFile + id);
  // A line break in a name would not suit the one-line entries of the list and the combo box.
  std::replace(name.begin(), name.end(), u'\r', u' ');
  return name;
}

// Reads lines of the form "id: command command", skipping empty lines and those that start with a
// semicolon. A line "3: 100 200" gives toolbar 3 these two commands, and a second line for the
// same id adds to them.
std::array<std::vector<uint32_t>, kToolbarCount> ReadCommandTables() {
  std::array<std::vector<uint32_t>, kToolbarCount> tables;
  std::array<bool, kToolbarCount> given{};
  const TResource res = FindResource("TXT", "TOOLBARCOMMANDS");
  std::istringstream in{std::string(res.Text())};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const int32_t id = std::atoi(line.c_str());
    if (id < 0 || id >= kToolbarCount) continue;
    std::istringstream commands(line.substr(colon + 1));
    uint32_t command = 0;
    while (commands >> command) tables[id].push_back(command);
    // Marks the toolbar as listed even when no command follows the colon, so an intentionally
    // empty list is not replaced by the default one below.
    given[id] = true;
  }
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if (!given[id]) tables[id] = DefaultCommandList(id);
  return tables;
}

bool Contains(const std::vector<uint32_t>& list, uint32_t command) {
  return std::find(list.begin(), list.end(), command) != list.end();
}

// The bars of the band that hold a toolbar's buttons: the toolbar and its extension's bar.
void SetDragging(TCommandBar* bar, bool on) {
  for (TCommandBar* b : {bar, bar ? bar->ExtensionBar : nullptr}) {
    if (!b) continue;
    // Only buttons whose state differs are changed and repainted, so calling this again with the
    // same value leaves them alone.
    for (TWindow* c : b->Children())
      if (auto* button = dynamic_cast<TCommandBarButton*>(c); button && button->DragAutomatic != on) {
        button->DragAutomatic = on;
        button->Invalidate();
      }
    b->Invalidate();
  }
}

// Marks the buttons of the selected toolbar as the ones that drag (every other toolbar's not).
void MarkSelectedToolbar(int32_t selected) {
  TCommandBarBand* band = CommandBarBand();
  if (!band) return;
  // Passing -1 matches no toolbar and so takes the mark off all of them. The same happens for any
  // selection once the customizing flag is off.
  for (TCommandBar* bar : band->Bars)
    if (bar) SetDragging(bar, bar->Customizable && bar->ToolbarId() == selected && ToolbarCustomizeFlag());
}

// The work area of the monitor that shows the main window.
TRect MainWorkArea() {
  const TSystemMetrics& m = InterfaceMetrics();
  TRect area = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  // With one monitor the host's work area is the one.
  if (m.Monitors.size() < 2) return area;
  if (TWindow* w = Application().MainForm()) {
    // The monitor that holds the window's centre counts, so a window across two monitors goes to
    // one of them. If the centre lies on no monitor, the host's work area stays.
    const int32_t cx = w->Left() + w->Width() / 2, cy = w->Top() + w->Height() / 2;
    for (const TMonitorMetrics& mm : m.Monitors)
      if (mm.Bounds.Contains(cx, cy)) area = mm.WorkArea;
  }
  return area;
}

}  // namespace

TRect MaximizeMainWindow() {
  TMainForm2* form = MainForm();
  if (!form) return {};
  // Must be read before SetBounds changes the window; the caller keeps it for RestoreMainWindow.
  // Without a main window an empty rectangle is returned instead, which RestoreMainWindow ignores.
  const TRect bounds{form->Left(), form->Top(), form->Left() + form->Width(), form->Top() + form->Height()};
  const TRect work = MainWorkArea();
  form->SetBounds(work.left, work.top, work.Width(), work.Height());
  return bounds;
}

void RestoreMainWindow(const TRect& bounds) {
  if (TMainForm2* form = MainForm(); form && bounds.right > bounds.left)
    form->SetBounds(bounds.left, bounds.top, bounds.Width(), bounds.Height());
}

// The tables are read at the first call and then kept, so the returned reference stays valid while
// the program runs. An id out of range gets a shared empty list.
const std::vector<uint32_t>& FullCommandTable(int32_t id) {
  static const std::array<std::vector<uint32_t>, kToolbarCount> tables = ReadCommandTables();
  static const std::vector<uint32_t> none;
  return id >= 0 && id < kToolbarCount ? tables[id] : none;
}

bool IsToolbarComboCommand(uint32_t command) {
  return std::find(std::begin(kComboCommands), std::end(kComboCommands), command) != std::end(kComboCommands);
}

// Offers what the category has and the toolbar does not yet hold. If the category lists 100, 200,
// 200 and 300 and the toolbar holds 100, the result is 200 and 300, provided they can be shown,
// then the separator and the row break. Without a toolbar manager the list is empty and lacks even
// those two.
std::vector<int32_t> AvailableCommands(int32_t toolbar, int32_t category) {
  std::vector<int32_t> out;
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return out;
  const TToolbarSettings& s = manager->ActiveSettings();
  const std::vector<uint32_t> on =
      toolbar >= 0 && toolbar < kToolbarCount && s.CommandLists[toolbar] ? *s.CommandLists[toolbar]
                                                                          : GetDefaultToolbarCommands(toolbar, s.Kind == 1);
  std::vector<uint32_t> added;
  for (uint32_t command : FullCommandTable(category)) {
    if (command == 0 || Contains(on, command) || Contains(added, command)) continue;
    // A command with neither an image nor a combo box would have nothing to show on a toolbar.
    if (ToolbarImageIndex(command) <= 0 && !IsToolbarComboCommand(command)) continue;
    added.push_back(command);
    out.push_back(static_cast<int32_t>(command));
  }
  // These two are added without a look at the toolbar's list, since a toolbar may hold several of
  // each.
  out.push_back(static_cast<int32_t>(kSeparatorCommand));
  out.push_back(static_cast<int32_t>(kRowBreakCommand));
  return out;
}

bool IsToolbarEnabled(int32_t id) {
  // The document bar is not part of the toolbar settings: it counts as enabled when it is shown
  // and its position is 0, which means embedded in the band.
  if (id == kDocumentBar) return ViewOptions.DocBar[0] != 0 && ViewOptions.DocBar[1] == 0;
  if (id == kClassicToolbar && Classic()) return true;
  return ToolbarManager() && !Current().IsDisabled(id);
}

// Returns the ids in ascending order, and UpdateControls fills the list box in the same order.
// ListIds therefore translates a row of the box into a toolbar id.
std::vector<int32_t> ListedToolbars() {
  std::vector<int32_t> ids;
  const bool context = ToolbarManager() && Current().CustomizeContext;
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    bool listed = Classic() ? (id == kClassicToolbar || id == kDocumentBar) : (id <= 9 || id == kHelpToolbar || id == kDocumentBar);
    if (context && id >= kFirstContextToolbar && id <= kLastContextToolbar) listed = true;
    if (listed) ids.push_back(id);
  }
  return ids;
}

// Brings the whole interface in line with the active settings; it is called after each change and
// once more on closing. The images are loaded first, because the boards and toolbars are laid out
// for their size. Marks and borders come last, because the refresh has replaced the buttons that
// carried them.
void ApplyToolbarSettings() {
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  TCommandBarBand* band = CommandBarBand();
  TMainForm2* form = MainForm();
  if (band) band->StopAllHints();
  // Holds back painting during the rebuild. The UnlockUpdate below must be reached, so no return
  // may be put in between.
  if (form) form->LockUpdate();
  const TToolbarSettings& s = manager->ActiveSettings();
  LoadToolbarImages(s.CompactSpacing, s.ButtonSize);
  if (band) {
    band->HideExtensions();
    // The toolbars are made again for the new images, sizes and lists.
    band->BarsCreated = false;
  }
  if (form) {
    // The boards lay out for the new button size; the main window's layout then gives them
    // their widths.
    for (TControlBoard* board : {form->Board(), form->SecondBoard()})
      if (board) board->UpdateLayout();
    form->ApplyDarkTitleBar();
    form->RefreshInterface();
  }
  UpdateUI();
  if (form) {
    form->UnlockUpdate();
    form->Invalidate();
  }
  if (band) band->Invalidate();
  // Rebuilt toolbars start without the customizing marks and borders.
  if (ToolbarCustomizeFlag()) {
    MarkSelectedToolbar(SelectedToolbarId());
    UpdateSizingBorders(SelectedToolbarId());
  }
}

// ---- The dialog

TCustomizeToolbarsForm::TCustomizeToolbarsForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  OnClose = [this](TObject*) { FormClose(); };
  SetHelpId(38000);
}

TCustomizeToolbarsForm::~TCustomizeToolbarsForm() {
  // A form destroyed while still open goes through the normal closing, which undoes changes that
  // were not accepted and removes the band links that point to it.
  if (!Closed) FormClose();
  if (gOpen == this) gOpen = nullptr;
}

TCustomizeToolbarsForm* CustomizeToolbarsForm() { return gOpen; }

// One dialog exists at a time: a second call brings the open one to the front, so its saved
// settings are not replaced by half-edited ones. It returns false only when there is no toolbar
// manager.
bool ShowCustomizeToolbarsDialog() {
  if (gOpen) {
    gOpen->Show();
    Application().ActivateWindow(gOpen);
    return true;
  }
  if (!ToolbarManager()) return false;
  // The old form must be gone before the new one is set up, as its closing could otherwise clear
  // the flags and links the new one has just set.
  Holder().reset();
  Holder() = CreateForm<TCustomizeToolbarsForm>();
  TCustomizeToolbarsForm& f = *Holder();
  // Set before Initialize, so that code running during the setup already finds the dialog.
  gOpen = &f;
  f.Initialize();
  f.Show();
  return true;
}

// Kept apart from FormClose, which runs inside the form's own close event, where the form must not
// be deleted.
void FreeClosedCustomizeToolbarsDialog() {
  if (Holder() && Holder()->Closed) Holder().reset();
}

void TCustomizeToolbarsForm::Initialize() {
  BandBtn = Find<TRadioButton>("BandBtn");
  ClassicBtn = Find<TRadioButton>("ClassicBtn");
  EnabledListBox = Find<TCheckListBox>("EnabledListBox");
  CustomizeContextChkBx = Find<TCheckBox>("CustomizeContextChkBx");
  BtnSizeCmbBx = Find<TComboBox>("BtnSizeCmbBx");
  RowLbl = Find<TLabel>("RowLbl");
  RowEdt = Find<TUpDownEdit>("RowEdt");
  BrightnessTrackBar = Find<TTrackBar>("BrightnessTrackBar");
  MoreBtn = Find<TSpeedButton>("MoreBtn");
  const char* info[5] = {"G", "InfoLbl2", "InfoLbl3", "InfoLbl4", "InfoLbl5"};
  for (int i = 0; i < 5; ++i) InfoLbl[i] = Find<TLabel>(info[i]);
  CatLbl = Find<TLabel>("CatLbl");
  CatCmbBx = Find<TComboBox>("CatCmbBx");
  CmdLbl = Find<TLabel>("CmdLbl");
  DefBtn = Find<TControl>("DefBtn");

  // The main window's pop-ups go; it covers its monitor's work area while the dialog is open.
  if (TCommandBarBand* band = CommandBarBand()) band->HideExtensions();
  HideFloatingWindows();
  savedBounds_ = MaximizeMainWindow();
  TToolbarManager* manager = ToolbarManager();
  // Both styles are copied, because the user can switch between them in the dialog and edit each.
  // The copies must be taken before the first change, since closing without OK returns to them.
  savedBands_ = std::make_unique<TToolbarSettings>();
  savedBands_->Assign(manager->ToolBands);
  savedClassic_ = std::make_unique<TToolbarSettings>();
  savedClassic_->Assign(manager->Classic);
  savedStyle_ = ViewOptions.Toolbars[1];
  savedDocBarShown_ = ViewOptions.DocBar[0];
  savedDocBarPosition_ = ViewOptions.DocBar[1];
  SetCustomizingFlag(true);
  SelectedToolbarId() = -1;
  PendingToolbarId() = -1;

  CatCmbBx->ClearItems();
  // Toolbars 7 to 9 are left out as categories, so from there on the row no longer equals the id:
  // row 7 holds toolbar 10. The id is therefore stored with the item and read back through
  // ItemData.
  for (int32_t id = 0; id <= kHelpToolbar; ++id)
    if (id < 7 || id > 9) CatCmbBx->AddItem(ToolbarName(id), id);
  CatCmbBx->SetItemIndex(0);
  RowEdt->Min = 1;
  RowEdt->Max = 5;
  BrightnessTrackBar->Max = 4;

  OptionsMenu = new TPopupMenu(this);
  LoadCustomMenu(OptionsMenu, "TBAROPT");
  for (int i = 0; i < OptionsMenu->Items()->Count(); ++i)
    OptionsMenu->Items()->Items(i)->OnClick = [this](TObject* sender) { ControlChange(sender); };

  // The instruction lines keep one line each at their own width. In a wide interface font they
  // run past the dialog's right edge: the dialog grows to hold the longest, and the controls at
  // its right edge move along.
  int32_t instructionsRight = 0;
  for (TLabel* label : InfoLbl)
    if (label) instructionsRight = std::max(instructionsRight, label->BoundsRect().right);
  // Keeps the distance the description leaves at the right edge. At a width of 620 with the button
  // ending at 610 the margin is 10; an instruction ending at 630 then needs 630 + 10 - 620 = 20
  // more.
  const int32_t margin = Width() - MoreBtn->BoundsRect().right;
  const int32_t grow = std::max(0, instructionsRight + margin - Width());
  if (grow > 0) {
    SetClientSize(Width() + grow, Height());
    for (TWindow* w : std::initializer_list<TWindow*>{MoreBtn, CatLbl, CatCmbBx})
      w->SetBounds(w->Left() + grow, w->Top(), w->Width(), w->Height());
  }

  // The same for the labels before the button size, the rows and the brightness: their controls
  // move right of the longest label, which they would cover.
  int32_t labelsRight = 0;
  for (const char* name : {"BtnSizeLbl", "RowLbl", "BrightnessLbl"})
    if (TLabel* label = Find<TLabel>(name)) labelsRight = std::max(labelsRight, label->BoundsRect().right);
  // Measured from the leftmost control, with a gap of 2. Labels ending at 100 and controls
  // starting at 90 and 88 give 100 + 2 - 88 = 14; all the controls move by that amount and keep
  // their alignment.
  const int32_t shift = std::max(0, labelsRight + 2 - std::min(BtnSizeCmbBx->Left(), BrightnessTrackBar->Left()));
  if (shift > 0)
    for (TWindow* w : std::initializer_list<TWindow*>{BtnSizeCmbBx, RowEdt, BrightnessTrackBar})
      w->SetBounds(w->Left() + shift, w->Top(), w->Width(), w->Height());

  CommandsBar = new TCommandBar(this);
  CommandsBar->SetName("CommandsBar");
  CommandsBar->SetParent(this);
  // In the form's own units, as the controls of the description stand.
  CommandsBar->SetBounds(207, 225, 402 + grow, 223);
  CommandsBar->Borders = 1 | 2 | 4 | 8;
  InstallAvailableListDrag(*CommandsBar);
  // These links hold a pointer to the form, so FormClose has to clear them before the form is
  // freed.
  BandLinks().IsAvailableList = [this](const TWindow* w) { return w && w == CommandsBar; };
  BandLinks().CustomizeChanged = [this] { RefreshPending = true; };
  BandLinks().SetToolbarRows = SetToolbarRows;

  UpdateControls();
  const TRect work = MainWorkArea();
  SetBounds(work.left + (work.Width() - Width()) / 2, work.bottom - Height(), Width(), Height());
  ApplyToolbarSettings();
  // Set last: until then ControlChange ignores the events that filling the controls sets off.
  ready_ = true;
}

void TCustomizeToolbarsForm::FillCommandsBar(int32_t toolbar, int32_t category) {
  CommandsBar->TooltipMode = Current().TooltipMode;
  CommandsBar->Background = ToolbarColors().Background;
  const std::vector<int32_t> list = AvailableCommands(toolbar, category);
  // The buttons name their commands, but for the Help category; a list whose captions would run
  // past the bar's bottom shows its images alone, so that every command can be reached.
  CommandsBar->ShowCaptions = category != kHelpToolbar;
  CommandsBar->BuildButtons(list, 0, toolbar, CommandsBar->Width(), 0, kBuildCustomizingList | kBuildNoResize);
  const TToolbarMetrics& tm = ToolbarMetrics();
  // With buttons of 24 and margin 2, eight rows need 8 * 26 + 2 = 210 and fit a height of 223,
  // while nine need 236 and lose their captions.
  if (CommandsBar->ShowCaptions && CommandsBar->RowCount * (tm.ButtonExtent + tm.Margin) + tm.Margin > CommandsBar->Height()) {
    CommandsBar->ShowCaptions = false;
    CommandsBar->BuildButtons(list, 0, toolbar, CommandsBar->Width(), 0, kBuildCustomizingList | kBuildNoResize);
  }
  // The handlers belong to the buttons, which have just been made anew, so they are installed
  // after the last build.
  InstallAvailableListDrag(*CommandsBar);
}

void TCustomizeToolbarsForm::UpdateControls() {
  // Setting the controls can call ControlChange, which would write the values back and start over.
  // The former value is restored at the end, not simply true, because Initialize calls this before
  // the dialog is ready.
  const bool wasReady = ready_;
  ready_ = false;
  TToolbarSettings& s = Current();
  (Classic() ? ClassicBtn : BandBtn)->SetChecked(true);

  const std::vector<int32_t> ids = ListedToolbars();
  // The list is filled again only when ids or check marks differ. Comparing the sizes first keeps
  // the loop below from asking for a row that does not exist.
  bool differs = ids != ListIds || EnabledListBox->Items.size() != ids.size();
  for (size_t i = 0; !differs && i < ids.size(); ++i)
    differs = EnabledListBox->Checked(static_cast<int>(i)) != IsToolbarEnabled(ids[i]);
  if (differs) {
    const int oldIndex = EnabledListBox->ItemIndex();
    const int top = EnabledListBox->TopIndex;
    EnabledListBox->Items.clear();
    ListIds = ids;
    for (int32_t id : ids) EnabledListBox->Items.push_back(ToolbarName(id));
    int firstChecked = -1;
    for (size_t i = 0; i < ids.size(); ++i) {
      const bool on = IsToolbarEnabled(ids[i]);
      EnabledListBox->SetChecked(static_cast<int>(i), on);
      if (on && firstChecked < 0) firstChecked = static_cast<int>(i);
    }
    const int count = static_cast<int>(ids.size());
    // Keeps the old row where possible: row 12 in a list shrunk to 12 entries becomes row 11.
    // Without an old row the first checked toolbar is taken, or else the first row.
    int index = 0;
    if (oldIndex >= 0)
      index = std::min(oldIndex, count - 1);
    else if (firstChecked >= 0)
      index = firstChecked;
    EnabledListBox->SetItemIndex(index);
    EnabledListBox->SetTopIndex(top);
    EnabledListBox->Invalidate();
  }

  const int sel = EnabledListBox->ItemIndex();
  int32_t selected = -1;
  // A toolbar that is not checked is not on the band, so it counts as no selection and its
  // commands are not offered.
  if (sel >= 0 && sel < static_cast<int>(ListIds.size()) && EnabledListBox->Checked(sel)) {
    selected = ListIds[static_cast<size_t>(sel)];
    // The Help toolbar stands at the band's far end at the top, where it is not edited.
    if (selected == kHelpToolbar && !BandAtSide()) selected = -1;
  }
  // Must be set before the toolbars are marked below, since the band code reads the selection from
  // here.
  SelectedToolbarId() = selected;

  InfoLbl[1]->SetEnabled(selected >= 0);
  for (int i = 2; i < 5; ++i) InfoLbl[i]->SetEnabled(selected >= 0 && selected != kDocumentBar);
  if (selected < 0) {
    CatLbl->Hide();
    CatCmbBx->Hide();
    CmdLbl->Hide();
    CommandsBar->Hide();
  } else {
    int32_t category = selected;
    // Toolbars 7 to 9 can take commands from the category chosen in the combo box; the others are
    // offered only those of their own table.
    const bool custom = selected >= 7 && selected <= 9;
    CatLbl->SetVisible(custom);
    CatCmbBx->SetVisible(custom);
    if (custom) {
      if (CatCmbBx->ItemIndex() < 0) CatCmbBx->SetItemIndex(0);
      category = static_cast<int32_t>(CatCmbBx->ItemData(CatCmbBx->ItemIndex()));
    }
    CmdLbl->Show();
    FillCommandsBar(selected, category);
    CommandsBar->Show();
  }
  MarkSelectedToolbar(selected);
  UpdateSizingBorders(selected);

  CustomizeContextChkBx->SetChecked(s.CustomizeContext);
  BtnSizeCmbBx->SetItemIndex(s.ButtonSize);
  RowLbl->SetEnabled(!BandAtSide());
  RowEdt->SetEnabled(!BandAtSide());
  RowEdt->SetValue(s.CommandRows);
  BrightnessTrackBar->SetPosition(s.IconBrightness);
  UpdateMenuCommands(OptionsMenu->Items());
  DefBtn->SetEnabled(s.Modified);
  ready_ = wasReady;
}

// Scrolls the band only when the toolbar is not visible yet. The request takes effect if the
// toolbar is in the band's current mask and lapses otherwise.
void TCustomizeToolbarsForm::ShowOnBand(int32_t id) {
  TCommandBarBand* band = CommandBarBand();
  if (!band || id < 0 || id >= kToolbarCount) return;
  TCommandBar* bar = band->Bars[id];
  if (bar && bar->Visible()) return;
  band->BringIntoView = id;
  band->LayoutBars(false);
}

// One handler serves all the controls: the branch for the sender writes its setting, then the
// common end applies it. The flag changed says whether the dialog's own controls are refreshed
// too. The row count and the brightness leave it false, so the control in use is not set again
// under the user's hand.
void TCustomizeToolbarsForm::ControlChange(TObject* sender) {
  if (!ready_ || Closed) return;
  TToolbarSettings* s = &Current();
  bool changed = false;
  if (sender == BandBtn || sender == ClassicBtn) {
    // The radio button being switched off can report a change as well; only the one now checked
    // acts.
    if (!static_cast<TRadioButton*>(sender)->Checked()) return;
    ViewOptions.Toolbars[1] = sender == ClassicBtn ? 1 : 0;
    // The style decides which settings are active, so the pointer taken above now refers to the
    // other set.
    s = &Current();
    changed = true;
  } else if (sender == EnabledListBox) {
    for (size_t i = 0; i < ListIds.size() && i < EnabledListBox->Items.size(); ++i) {
      const int32_t id = ListIds[i];
      const bool checked = EnabledListBox->Checked(static_cast<int>(i));
      if (id == kDocumentBar) {
        if (checked) {
          ViewOptions.DocBar[0] = 1;
          ViewOptions.DocBar[1] = 0;
        } else if (IsToolbarEnabled(kDocumentBar)) {
          // Back to where it stood at the opening; it was embedded then: hidden.
          if (savedDocBarPosition_ == 0)
            ViewOptions.DocBar[0] = 0;
          else
            ViewOptions.DocBar[1] = savedDocBarPosition_;
        }
        continue;
      }
      auto& disabled = s->DisabledToolbars;
      const bool was = std::find(disabled.begin(), disabled.end(), id) != disabled.end();
      // Removing the id before it may be added again keeps it in the list at most once, however
      // often this runs. Modified is set only when the state really flips, as the loop visits
      // every row on each click.
      std::erase(disabled, id);
      if (!checked && !(id == kClassicToolbar && Classic())) {
        disabled.push_back(id);
        if (!was) s->Modified = true;
      } else if (was) {
        s->Modified = true;
      }
    }
    const int sel = EnabledListBox->ItemIndex();
    if (sel >= 0 && sel < static_cast<int>(ListIds.size())) ShowOnBand(ListIds[static_cast<size_t>(sel)]);
    changed = true;
  } else if (sender == CustomizeContextChkBx) {
    s->CustomizeContext = CustomizeContextChkBx->Checked();
    s->Modified = true;
    changed = true;
  } else if (sender == CatCmbBx) {
    changed = true;
  } else if (sender == BtnSizeCmbBx) {
    s->ButtonSize = static_cast<uint8_t>(std::max(0, BtnSizeCmbBx->ItemIndex()));
    s->Modified = true;
    changed = true;
  } else if (sender == RowEdt) {
    int32_t rows = 0;
    // A number that is incomplete or out of range while being typed leaves the setting and the
    // band as they are.
    if (!RowEdt->GetValidValue(rows)) return;
    s->CommandRows = static_cast<uint8_t>(rows);
    s->Modified = true;
  } else if (sender == BrightnessTrackBar) {
    s->IconBrightness = static_cast<uint8_t>(BrightnessTrackBar->Position());
    s->Modified = true;
    CommandsBar->Invalidate();
  } else if (sender == MoreBtn) {
    const TPoint o = MoreBtn->ScreenToClient({0, 0});
    OptionsMenu->Popup(-o.x, -o.y + MoreBtn->Height());
    // Nothing has changed yet; a chosen menu item comes back here as a sender of its own.
    return;
  } else if (sender == DefBtn) {
    if (!AskYesNo(Msg(kSDoYouWantToRestore))) return;
    s->Reset();
    // The document bar's place lies outside the toolbar settings, so Reset does not cover it and
    // it returns to its state at the opening.
    ViewOptions.DocBar[0] = savedDocBarShown_;
    ViewOptions.DocBar[1] = savedDocBarPosition_;
    changed = true;
  } else if (auto* item = dynamic_cast<TMenuItem*>(sender)) {
    const int id = item->Command();
    if (id == 1500) {
      s->CompactSpacing = !s->CompactSpacing;
      // A set band width still holds every toolbar shown on the band at the new spacing.
      if (s->SideBandWidth != 0)
        if (TCommandBarBand* band = CommandBarBand())
          for (int32_t bar = 0; bar < kToolbarCount; ++bar)
            if ((band->VisibleBars >> bar) & 1u) s->SideBandWidth = std::max(s->SideBandWidth, MinToolbarWidth(*s, bar));
    } else if (id == 1501) {
      s->ToolbarNames = !s->ToolbarNames;
    } else if (id >= 1502 && id <= 1504) {
      // The three items stand for modes 0 to 2, so 1503 gives mode 1.
      s->TooltipMode = static_cast<uint8_t>(id - 1502);
    } else if (id == 1505 || id == 1506) {
      s->ShowPreviews = !s->ShowPreviews;
    } else {
      return;
    }
    s->Modified = true;
    changed = true;
  } else {
    return;
  }
  // Done here as well because UpdateControls, which also sets it, is skipped when changed is
  // false.
  DefBtn->SetEnabled(Current().Modified);
  ApplyToolbarSettings();
  if (changed) UpdateControls();
}

// Only the OK button sets Accepted; any other button closes without it, and FormClose then undoes
// the changes. An invalid row count keeps the dialog open.
void TCustomizeToolbarsForm::ConfirmOK(TObject* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (button && button->Kind == dbOK) {
    if (!RowEdt->Validate()) {
      ModalResult = mrNone;
      return;
    }
    Accepted = true;
  }
  Close();
}

// Ends customizing exactly once, whether it is reached through the close event or the destructor.
// The settings are put back before ApplyToolbarSettings, so that the band is rebuilt from the
// final state.
void TCustomizeToolbarsForm::FormClose() {
  if (Closed) return;
  Closed = true;
  ready_ = false;
  // Cleared before the toolbars are applied, since ApplyToolbarSettings would otherwise put the
  // marks and borders back on.
  SetCustomizingFlag(false);
  if (!Accepted && savedBands_ && savedClassic_) {
    if (TToolbarManager* manager = ToolbarManager()) {
      manager->ToolBands.Assign(*savedBands_);
      manager->Classic.Assign(*savedClassic_);
    }
    ViewOptions.Toolbars[1] = savedStyle_;
    ViewOptions.DocBar[0] = savedDocBarShown_;
    ViewOptions.DocBar[1] = savedDocBarPosition_;
  }
  SelectedToolbarId() = -1;
  PendingToolbarId() = -1;
  // The links refer to this form and must not be called once it is gone; with SetToolbarRows
  // unset, the band goes back to handling dragged rows itself.
  BandLinks().IsAvailableList = nullptr;
  BandLinks().CustomizeChanged = nullptr;
  BandLinks().SetToolbarRows = nullptr;
  ApplyToolbarSettings();
  MarkSelectedToolbar(-1);
  UpdateSizingBorders(-1);
  savedBands_.reset();
  savedClassic_.reset();
  RestoreMainWindow(savedBounds_);
  if (gOpen == this) gOpen = nullptr;
}

// Carries out what the band requested while it was still handling its own mouse messages. The
// delay matters for a drop: rebuilding at once would delete the button being dragged before its
// drag has ended.
void TCustomizeToolbarsForm::IdleUpdate() {
  if (Closed) return;
  const int32_t pending = PendingToolbarId();
  if (pending >= 0 && pending != SelectedToolbarId()) {
    const auto at = std::find(ListIds.begin(), ListIds.end(), pending);
    if (at != ListIds.end()) {
      EnabledListBox->SetItemIndex(static_cast<int>(at - ListIds.begin()));
      // Takes the same path as a click in the list box, so the toolbar is also brought into view
      // and its commands are offered.
      ControlChange(EnabledListBox);
    }
  }
  // Dropped even when the toolbar is not in the list, or it would be looked up again at each idle
  // step.
  PendingToolbarId() = -1;
  if (RebuildBordersPending) {
    RebuildBordersPending = false;
    UpdateSizingBorders(SelectedToolbarId());
  }
  if (RefreshPending) {
    // Cleared before the work starts, so a request raised during the rebuild is kept for the next
    // idle step.
    RefreshPending = false;
    ApplyToolbarSettings();
    UpdateControls();
  }
}

void TCustomizeToolbarsForm::DialogKey(TMessage& m) {
  // F1 over an advanced tooltip that names a help topic opens that topic, not the dialog's.
  if (m.WParam == VK_F1 && HintHelpTopic() != 0 && HintHelpDeadline() != 0) {
    HotKeyManager().TranslateKey(static_cast<uint8_t>(Application().ShiftState()), VK_F1);
    // Marks the key as handled, so the dialog's own help does not open as well.
    m.Result = 1;
    return;
  }
  TStdDlgForm::DialogKey(m);
}
