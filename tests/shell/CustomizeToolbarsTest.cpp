// The Customize Toolbars dialog on the real main window: the enabled list per style, the document
// bar's line, the selection rules, Cancel and OK after many edits, Restore Default, the row count's
// check, the sizing borders, and the commands it offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/ToolbarCustomizing.h"
#include "controls/AdvCombo.h"
#include "controls/CommandBar.h"
#include "controls/GUIColorPal.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "controls/ValEdit.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDlgs.h"
#include "foundation/UserActivity.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlDrag.h"
#include "platform/ui/Cursors.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ResizeEdge.h"
#include "platform/ui/StdControls.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "shell/MainForm.h"
#include "tests/support/ScratchHome.h"

namespace {

class CustomizeToolbars : public ScratchHome {
 protected:
  std::unique_ptr<THeadlessDriver> driver;
  std::unique_ptr<TForm> form;
  TCustomizeToolbarsForm* dlg = nullptr;
  std::vector<std::string> messages;
  int answer = mrYes;

  TMainForm2* Main() { return static_cast<TMainForm2*>(form.get()); }
  TCommandBarBand* Band() { return Main()->Band(); }
  TToolbarSettings& Settings() { return ToolbarManager()->ActiveSettings(); }

  void SetUp() override {
    ScratchHome::SetUp();
    driver = std::make_unique<THeadlessDriver>(1000000);
    driver->SetWorkArea({0, 0, 1200, 900});
    ResetUserActivity();
    InstallCommandLayer();
    RegisterShellControls();
    CreateToolbarManager();
    LoadToolbarImages(true, 1);
    ViewOptions.DocBar[0] = 1;
    ViewOptions.DocBar[1] = 0;
    form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    if (TCustomizeToolbarsForm* open = CustomizeToolbarsForm()) open->Close();
    FreeClosedCustomizeToolbarsDialog();
    SetMessageDlgHook(nullptr);
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    Application().SetMainForm(nullptr);
    form.reset();
    StartupInProgress = true;
    FreeToolbarManager();
    driver.reset();
    Application().ResetTerminated();
    ScratchHome::TearDown();
  }

  void Open() {
    ASSERT_TRUE(ShowCustomizeToolbarsDialog());
    dlg = CustomizeToolbarsForm();
    ASSERT_NE(dlg, nullptr);
  }
  int Line(int32_t id) {
    const auto at = std::find(dlg->ListIds.begin(), dlg->ListIds.end(), id);
    return at == dlg->ListIds.end() ? -1 : static_cast<int>(at - dlg->ListIds.begin());
  }
  bool Checked(int32_t id) { return Line(id) >= 0 && dlg->EnabledListBox->Checked(Line(id)); }
  void Select(int32_t id) {
    ASSERT_GE(Line(id), 0) << id;
    dlg->EnabledListBox->SetItemIndex(Line(id));
    dlg->ControlChange(dlg->EnabledListBox);
  }
  void Check(int32_t id, bool on) {
    ASSERT_GE(Line(id), 0) << id;
    dlg->EnabledListBox->SetItemIndex(Line(id));
    dlg->EnabledListBox->SetChecked(Line(id), on);
    dlg->ControlChange(dlg->EnabledListBox);
  }
  void MenuOption(int id) {
    TMenuItem* item = nullptr;
    for (int i = 0; i < dlg->OptionsMenu->Items()->Count(); ++i)
      if (dlg->OptionsMenu->Items()->Items(i)->Command() == id) item = dlg->OptionsMenu->Items()->Items(i);
    ASSERT_NE(item, nullptr) << id;
    dlg->ControlChange(item);
  }
  void PressDialogButton(TDlgButtonKind kind) { dlg->DlgButtons()->Button(kind)->Click(); }
  std::vector<int32_t> Listed() { return dlg->ListIds; }
};

TEST_F(CustomizeToolbars, TheEnabledListPerStyle) {
  struct Case {
    const char* name;
    uint8_t style;
    bool context;
    std::vector<int32_t> listed;
  };
  std::vector<int32_t> bands = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 31};
  std::vector<int32_t> bandsWithContext;
  for (int32_t id = 0; id < 32; ++id) bandsWithContext.push_back(id);
  std::vector<int32_t> classicWithContext = {7};
  for (int32_t id = 10; id <= 29; ++id) classicWithContext.push_back(id);
  classicWithContext.push_back(31);
  const Case cases[] = {
      {"tool bands", 0, false, bands},
      {"tool bands with the context toolbars", 0, true, bandsWithContext},
      {"classic toolbars", 1, false, {7, 31}},
      {"classic toolbars with the context toolbars", 1, true, classicWithContext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewOptions.Toolbars[1] = c.style;
    Settings().CustomizeContext = c.context;
    Open();
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_EQ(dlg->ClassicBtn->Checked(), c.style == 1);
    if (c.style == 1) {
      // "Classic toolbars" stays checked: unchecking it disables nothing.
      EXPECT_EQ(WideToUtf8(dlg->EnabledListBox->Items[0]), "Classic toolbars");
      Check(7, false);
      EXPECT_TRUE(Checked(7));
      EXPECT_FALSE(Settings().IsDisabled(7));
    } else {
      Check(3, false);
      EXPECT_TRUE(Settings().IsDisabled(3));
      EXPECT_TRUE(Settings().Modified);
      Check(3, true);
      EXPECT_FALSE(Settings().IsDisabled(3));
    }
    PressDialogButton(dbCancel);
    EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
  }
}

TEST_F(CustomizeToolbars, UncheckingTheDocumentBarGoesBackToWhereItStood) {
  struct Case {
    const char* name;
    uint8_t position;
    uint8_t shownAfter, positionAfter;
  };
  const Case cases[] = {
      {"embedded at the opening: hidden", 0, 0, 0},
      {"docked at the left at the opening: back there", 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewOptions.DocBar[0] = 1;
    ViewOptions.DocBar[1] = c.position;
    Open();
    EXPECT_EQ(Checked(31), c.position == 0);
    Check(31, true);
    EXPECT_EQ(ViewOptions.DocBar[0], 1);
    EXPECT_EQ(ViewOptions.DocBar[1], 0) << "checked: embedded in the toolbars";
    Check(31, false);
    EXPECT_EQ(ViewOptions.DocBar[0], c.shownAfter);
    EXPECT_EQ(ViewOptions.DocBar[1], c.positionAfter);
    PressDialogButton(dbOK);
  }
}

TEST_F(CustomizeToolbars, SelectionRulesAndAClickOnAToolbar) {
  // At the top the Help toolbar is listed but cannot be customized.
  Open();
  EXPECT_EQ(SelectedToolbarId(), 0) << "the first checked line";
  EXPECT_TRUE(dlg->CommandsBar->Visible());
  Select(kHelpToolbar);
  EXPECT_EQ(SelectedToolbarId(), -1);
  EXPECT_FALSE(dlg->CommandsBar->Visible());
  EXPECT_FALSE(dlg->InfoLbl[1]->Enabled());
  // The document bar: the sizing line applies, the dragging lines do not.
  Select(31);
  EXPECT_EQ(SelectedToolbarId(), 31);
  EXPECT_TRUE(dlg->InfoLbl[1]->Enabled());
  EXPECT_FALSE(dlg->InfoLbl[2]->Enabled());
  // A custom toolbar (switched on first) offers the commands of the chosen category.
  Check(8, true);
  EXPECT_TRUE(dlg->CatCmbBx->Visible());
  dlg->CatCmbBx->SetItemIndex(dlg->CatCmbBx->IndexOfData(4));
  dlg->ControlChange(dlg->CatCmbBx);
  std::vector<int32_t> offered;
  for (TWindow* c : dlg->CommandsBar->Children()) offered.push_back(static_cast<int32_t>(c->Tag));
  EXPECT_NE(std::find(offered.begin(), offered.end(), 3580), offered.end()) << "Insert's Symbol";
  Select(0);
  EXPECT_FALSE(dlg->CatCmbBx->Visible());

  // A click on a button of the Edit toolbar selects its line on the next idle pass.
  TCommandBar* edit = Band()->Bars[1];
  ASSERT_TRUE(edit->Visible());
  TCommandBarButton* button = nullptr;
  for (TWindow* c : edit->Children())
    if ((button = dynamic_cast<TCommandBarButton*>(c))) break;
  ASSERT_NE(button, nullptr);
  driver->MouseMove(button, 4, 4);
  driver->MouseDown(button, 4, 4);
  driver->MouseUp(button, 4, 4);
  driver->Pump();
  EXPECT_EQ(SelectedToolbarId(), 1);
  EXPECT_EQ(dlg->EnabledListBox->ItemIndex(), Line(1));
  EXPECT_EQ(PendingToolbarId(), -1);
  // Entering a combo box of the Font toolbar asks for that toolbar.
  TControl* fontBox = nullptr;
  for (TWindow* c : Band()->Bars[2]->Children())
    if (c->Tag == 212100) fontBox = static_cast<TControl*>(c);
  ASSERT_NE(fontBox, nullptr);
  Application().SetFocus(fontBox);
  EXPECT_EQ(PendingToolbarId(), 2);
  // The pending toolbar waits for the idle pass.
  PendingToolbarId() = 3;
  EXPECT_EQ(SelectedToolbarId(), 1);
  dlg->IdleUpdate();
  EXPECT_EQ(SelectedToolbarId(), 3);
  EXPECT_EQ(dlg->EnabledListBox->ItemIndex(), Line(3));
  PressDialogButton(dbCancel);

  // At a side the Help toolbar can be customized.
  ViewOptions.Toolbars[2] = 1;
  Open();
  Select(kHelpToolbar);
  EXPECT_EQ(SelectedToolbarId(), kHelpToolbar);
  EXPECT_FALSE(dlg->RowEdt->Enabled()) << "the rows are set on the toolbars at a side";
}

TEST_F(CustomizeToolbars, CancelRestoresEverythingAndOKKeepsIt) {
  // The classic layout changed once before, so that both stored layouts are in play.
  ToolbarManager()->Classic.CommandRows = 2;
  ToolbarManager()->Classic.Modified = true;
  ViewOptions.DocBar[1] = 4;
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "OK" : "Cancel");
    const std::string bands = ToolbarManager()->ToolBands.SaveToBytes();
    const std::string classic = ToolbarManager()->Classic.SaveToBytes();
    const uint8_t style = ViewOptions.Toolbars[1];
    const uint8_t docBar[2] = {ViewOptions.DocBar[0], ViewOptions.DocBar[1]};
    Open();
    // A long series of edits in both styles.
    dlg->BtnSizeCmbBx->SetItemIndex(2);
    dlg->ControlChange(dlg->BtnSizeCmbBx);
    dlg->RowEdt->SetText(u"2");
    dlg->ControlChange(dlg->RowEdt);
    dlg->BrightnessTrackBar->SetPosition(3);
    dlg->ControlChange(dlg->BrightnessTrackBar);
    for (int id : {1500, 1501, 1503, 1505}) MenuOption(id);
    Check(5, false);
    Check(31, true);
    Select(0);
    SetToolbarRows(0, 4);
    ASSERT_NE(ToolbarSizingBorder(0), nullptr);
    ToolbarSizingBorder(0)->OnSizeSet(ToolbarWidth(0) + 40);
    EditableCommandList(0).push_back(3580);
    Select(2);
    if (TResizeEdge* font = ComboSizingBorder(2, 212100)) font->OnSizeSet(200);
    dlg->ClassicBtn->SetChecked(true);
    dlg->ControlChange(dlg->ClassicBtn);
    EXPECT_EQ(ViewOptions.Toolbars[1], 1);
    MenuOption(1502);
    Select(7);
    EditableCommandList(7).erase(EditableCommandList(7).begin());
    dlg->CustomizeContextChkBx->SetChecked(true);
    dlg->ControlChange(dlg->CustomizeContextChkBx);
    EXPECT_NE(ToolbarManager()->ToolBands.SaveToBytes(), bands);
    EXPECT_NE(ToolbarManager()->Classic.SaveToBytes(), classic);
    PressDialogButton(confirm ? dbOK : dbCancel);
    EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
    EXPECT_EQ(ToolbarCustomizeFlag(), 0);
    EXPECT_FALSE(Main()->Customizing);
    if (!confirm) {
      EXPECT_EQ(ToolbarManager()->ToolBands.SaveToBytes(), bands);
      EXPECT_EQ(ToolbarManager()->Classic.SaveToBytes(), classic);
      EXPECT_EQ(ViewOptions.Toolbars[1], style);
      EXPECT_EQ(ViewOptions.DocBar[0], docBar[0]);
      EXPECT_EQ(ViewOptions.DocBar[1], docBar[1]);
    } else {
      EXPECT_NE(ToolbarManager()->ToolBands.SaveToBytes(), bands);
      EXPECT_NE(ToolbarManager()->Classic.SaveToBytes(), classic);
      EXPECT_EQ(ViewOptions.Toolbars[1], 1);
      EXPECT_EQ(ViewOptions.DocBar[1], 0);
      EXPECT_EQ(ToolbarManager()->Classic.TooltipMode, 0);
      EXPECT_EQ(ToolbarManager()->ToolBands.ButtonSize, 2);
    }
  }
}

TEST_F(CustomizeToolbars, RestoreDefaultAndTheRowCheck) {
  ViewOptions.DocBar[1] = 2;
  Open();
  Check(31, true);
  Settings().ToolbarWidths[0] = 400;
  MenuOption(1501);
  ASSERT_TRUE(Settings().Modified);
  EXPECT_TRUE(dlg->DefBtn->Enabled());
  const std::string edited = Settings().SaveToBytes();
  answer = mrNo;
  dlg->ControlChange(dlg->DefBtn);
  EXPECT_EQ(messages.back(), "Do you want to restore the original toolbar settings of Quorvale?");
  EXPECT_EQ(Settings().SaveToBytes(), edited);
  EXPECT_EQ(ViewOptions.DocBar[1], 0);
  answer = mrYes;
  dlg->ControlChange(dlg->DefBtn);
  TToolbarSettings defaults;
  defaults.Reset();
  EXPECT_EQ(Settings().SaveToBytes(), defaults.SaveToBytes());
  EXPECT_EQ(Settings().ToolbarWidths[0], 0);
  EXPECT_FALSE(dlg->DefBtn->Enabled());
  EXPECT_EQ(ViewOptions.DocBar[1], 2) << "the document bar back where it stood";

  // A row count out of range is not stored, and OK shows the range and keeps the dialog.
  const uint8_t rows = Settings().CommandRows;
  messages.clear();
  dlg->RowEdt->SetText(u"9");
  dlg->ControlChange(dlg->RowEdt);
  EXPECT_EQ(Settings().CommandRows, rows);
  PressDialogButton(dbOK);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find('5'), std::string::npos) << messages[0];
  EXPECT_EQ(CustomizeToolbarsForm(), dlg);
  EXPECT_FALSE(dlg->Accepted);
  dlg->RowEdt->SetText(u"4");
  dlg->ControlChange(dlg->RowEdt);
  PressDialogButton(dbOK);
  EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
  EXPECT_EQ(Settings().CommandRows, 4);
}

TEST_F(CustomizeToolbars, SizingBorders) {
  Open();
  Select(0);
  TToolbarSettings& s = Settings();
  TResizeEdge* edge = ToolbarSizingBorder(0);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->Minimum, MinToolbarWidth(s, 0));
  EXPECT_EQ(edge->Maximum, MainMonitorWidth());
  EXPECT_EQ(ToolbarSizingBorder(1), nullptr) << "only the selected toolbar has one";

  // Dragged with the mouse: the label names the size, the release stores it.
  TCommandBar* file = Band()->Bars[0];
  const int32_t width = file->Width();
  const int32_t y = file->Height() / 2;
  // The last pixel is the next toolbar's: they share their edge line.
  driver->MouseMove(file, width - 2, y);
  driver->MouseDown(file, width - 2, y);
  driver->Pump();
  EXPECT_TRUE(edge->Sizing());
  driver->MouseMove(file, width - 42, y);
  driver->Pump();
  ASSERT_NE(edge->LabelWindow(), nullptr);
  EXPECT_EQ(WideToUtf8(edge->LabelWindow()->Caption()), std::to_string(width - 40) + " pixels");
  driver->MouseUp(file, width - 42, y);
  driver->Pump();
  EXPECT_EQ(s.ToolbarWidths[0], width - 40);
  EXPECT_TRUE(s.Modified);

  struct Case {
    const char* name;
    int32_t size;
    int32_t stored;
  };
  const int32_t def = DefaultToolbarWidth(s, 0);
  const Case cases[] = {
      {"a width of its own", def + 30, def + 30},
      {"the default width clears the stored one", def, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolbarSizingBorder(0)->OnSizeSet(c.size);
    EXPECT_EQ(s.ToolbarWidths[0], c.stored);
  }
  s.ToolbarWidths[0] = def + 10;
  ToolbarSizingBorder(0)->OnReset();
  EXPECT_EQ(s.ToolbarWidths[0], 0);

  // A combo box's width: stored per toolbar and command; 0 removes the record.
  Select(2);
  TResizeEdge* font = ComboSizingBorder(2, 212100);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Minimum, 2 * InterfaceMetrics().ScrollBarWidth);
  font->OnSizeSet(180);
  EXPECT_EQ(ComboWidth(s, 2, 212100), 180);
  EXPECT_EQ(s.ComboWidths.size(), 1u);
  ComboSizingBorder(2, 212100)->OnReset();
  EXPECT_TRUE(s.ComboWidths.empty());
  PressDialogButton(dbCancel);

  // At a side: one width for the band, between the widest minimal width and a third of the
  // main window.
  ViewOptions.Toolbars[2] = 1;
  Open();
  Select(0);
  TResizeEdge* band = ToolbarSizingBorder(0);
  ASSERT_NE(band, nullptr);
  int32_t widest = 0;
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if ((Band()->VisibleBars >> id) & 1u) widest = std::max(widest, MinToolbarWidth(Settings(), id));
  EXPECT_EQ(band->Minimum, widest);
  EXPECT_EQ(band->Maximum, Main()->Width() / 3);
  band->OnSizeSet(band->Maximum);
  EXPECT_EQ(Settings().SideBandWidth, Main()->Width() / 3);
  // Compact spacing off and on again raises a set band width to every toolbar's minimal width.
  Settings().SideBandWidth = 10;
  MenuOption(1500);
  int32_t needed = 0;
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if ((Band()->VisibleBars >> id) & 1u) needed = std::max(needed, MinToolbarWidth(Settings(), id));
  EXPECT_GE(Settings().SideBandWidth, needed);
  EXPECT_GT(Settings().SideBandWidth, 10);
  // The bottom edge's rows, and the reset to the default rows.
  SetToolbarRows(0, 2);
  EXPECT_EQ(Settings().ToolbarRows[0], 2);
  SetToolbarRows(0, 0);
  EXPECT_EQ(Settings().ToolbarRows[0], 0);
}

TEST_F(CustomizeToolbars, TheInstructionLinesFitTheDialog) {
  Open();
  // Each line at the width its text needs, inside the dialog, and the controls at the right edge
  // keep their margin to it.
  const int32_t margin = dlg->Width() - dlg->MoreBtn->BoundsRect().right;
  EXPECT_GT(margin, 0);
  for (TLabel* label : dlg->InfoLbl) {
    ASSERT_NE(label, nullptr);
    TCanvas& measure = MeasureCanvas();
    SetUiFont(measure, label->FontPixels, label->FontBold);
    SCOPED_TRACE(WideToUtf8(label->Caption()));
    EXPECT_GE(label->Width(), measure.TextWidth(label->DisplayText()));
    EXPECT_LE(label->BoundsRect().right, dlg->Width() - margin);
  }
  EXPECT_EQ(dlg->CatCmbBx->BoundsRect().right, dlg->Width() - margin);
  EXPECT_EQ(dlg->CommandsBar->BoundsRect().right, dlg->Width() - margin);
  // No control covers the label before it.
  const std::pair<const char*, TWindow*> pairs[] = {
      {"BtnSizeLbl", dlg->BtnSizeCmbBx}, {"RowLbl", dlg->RowEdt}, {"BrightnessLbl", dlg->BrightnessTrackBar}};
  for (const auto& [name, control] : pairs) {
    TLabel* label = dlg->Find<TLabel>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_LE(label->BoundsRect().right, control->Left()) << name;
  }
}

TEST_F(CustomizeToolbars, AvailableCommands) {
  Open();
  Select(0);
  const std::vector<int32_t> offered = AvailableCommands(0, 0);
  ASSERT_GE(offered.size(), 2u);
  EXPECT_EQ(offered[offered.size() - 2], static_cast<int32_t>(kSeparatorCommand));
  EXPECT_EQ(offered.back(), static_cast<int32_t>(kRowBreakCommand));
  for (int32_t command : offered)
    EXPECT_EQ(std::count(Settings().Commands(0).begin(), Settings().Commands(0).end(), static_cast<uint32_t>(command)),
              0)
        << command;
  // Taking a command off the toolbar offers it; putting it on withdraws it.
  EditableCommandList(0).erase(std::remove(EditableCommandList(0).begin(), EditableCommandList(0).end(), 180u),
                               EditableCommandList(0).end());
  std::vector<int32_t> now = AvailableCommands(0, 0);
  EXPECT_NE(std::find(now.begin(), now.end(), 180), now.end());
  EditableCommandList(0).push_back(360);
  now = AvailableCommands(0, 0);
  EXPECT_EQ(std::find(now.begin(), now.end(), 360), now.end());
}

// The Document Bar embedded in its toolbar: the toolbar's sizing border stays where the mouse
// reaches it (no tab of the bar covers its grip), and dragging it sizes the toolbar.
TEST_F(CustomizeToolbars, TheEmbeddedDocumentBarsBorderIsReachable) {
  for (int i = 0; i < 3; ++i) NewEmptyDocument();
  Open();
  Select(kDocumentBar);
  ASSERT_EQ(SelectedToolbarId(), kDocumentBar);
  TCommandBar* host = Band()->Bars[kDocumentBar];
  ASSERT_TRUE(host && host->Showing());
  ASSERT_FALSE(host->Children().empty()) << "the document bar is embedded";
  TResizeEdge* edge = ToolbarSizingBorder(kDocumentBar);
  ASSERT_NE(edge, nullptr);
  const TRect grip = edge->GripRect();
  ASSERT_GT(grip.Width(), 0);
  const TPoint at{(grip.left + grip.right) / 2, host->Height() / 2};
  const TPoint origin = host->ScreenToClient({0, 0});
  const TPoint screen{at.x - origin.x, at.y - origin.y};
  EXPECT_EQ(WindowAtScreen(screen), host) << "a child covers the grip";
  const int32_t width = host->Width();
  driver->MouseMove(host, at.x, at.y);
  driver->MouseDown(host, at.x, at.y);
  driver->Pump();
  EXPECT_TRUE(edge->Sizing());
  driver->MouseMove(host, at.x + 30, at.y);
  driver->Pump();
  driver->MouseUp(host, at.x + 30, at.y);
  driver->Pump();
  EXPECT_EQ(Settings().ToolbarWidths[kDocumentBar], width + 30);
}

// The available commands name themselves beside their images, but for the Help category; a list
// whose captions would not fit shows images alone. Whatever the category, every item lies inside
// the commands bar.
TEST_F(CustomizeToolbars, AvailableCommandsShowTheirCaptionsWhereTheyFit) {
  Open();
  Check(8, true);
  ASSERT_TRUE(dlg->CatCmbBx->Visible());
  const int32_t E = ToolbarMetrics().ButtonExtent;
  int withCaptions = 0;
  for (int i = 0; i < dlg->CatCmbBx->Count(); ++i) {
    dlg->CatCmbBx->SetItemIndex(i);
    dlg->ControlChange(dlg->CatCmbBx);
    const int32_t category = static_cast<int32_t>(dlg->CatCmbBx->ItemData(i));
    SCOPED_TRACE(category);
    TCommandBar* list = dlg->CommandsBar;
    ASSERT_FALSE(list->Children().empty());
    if (category == kHelpToolbar) {
      EXPECT_FALSE(list->ShowCaptions);
    }
    if (category == 21) {
      EXPECT_TRUE(list->ShowCaptions) << "three commands fit with their captions";
    }
    withCaptions += list->ShowCaptions;
    for (TWindow* c : list->Children()) {
      const TRect r = c->BoundsRect();
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= list->Width() && r.bottom <= list->Height()) << c->Tag;
      if (auto* b = dynamic_cast<TCommandBarButton*>(c)) {
        EXPECT_EQ(b->ShowCaption, list->ShowCaptions) << c->Tag;
        if (b->ShowCaption) {
          EXPECT_GT(b->Width(), E) << c->Tag;
        }
      }
    }
  }
  EXPECT_GT(withCaptions, 5);
}

// A combo box of the available commands is dragged onto the toolbar as its buttons are: a press
// never drops its list, the drag shows the move cursor over the toolbar, and the box lands where
// it is let go; the list then no longer offers it.
TEST_F(CustomizeToolbars, AComboBoxOfTheAvailableListIsDraggedOntoTheToolbar) {
  std::vector<uint32_t>& paragraph = EditableCommandList(3);
  paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), 209050u), paragraph.end());
  Open();
  Select(3);
  auto* box = dynamic_cast<TComboBox*>(
      [&]() -> TWindow* {
        for (TWindow* c : dlg->CommandsBar->Children())
          if (c->Tag == 209050) return c;
        return nullptr;
      }());
  ASSERT_NE(box, nullptr) << "the style box is not offered";
  TCommandBar* bar = Band()->Bars[3];
  ASSERT_TRUE(bar && bar->Showing());
  TWindow* first = nullptr;
  for (TWindow* c : bar->Children())
    if (dynamic_cast<TCommandBarButton*>(c)) {
      first = c;
      break;
    }
  ASSERT_NE(first, nullptr);
  const uint32_t firstCommand = static_cast<uint32_t>(first->Tag);
  driver->MouseMove(box, 5, 5);
  driver->MouseDown(box, 5, 5);
  driver->Pump();
  EXPECT_FALSE(box->DroppedDown());
  const TPoint over{first->Left() + 2, first->Top() + first->Height() / 2};
  driver->MouseMove(bar, over.x + 6, over.y);
  driver->Pump();
  driver->MouseMove(bar, over.x, over.y);
  driver->Pump();
  ASSERT_TRUE(ControlDragActive());
  EXPECT_EQ(driver->CursorShape, kMoveCursor);
  driver->MouseUp(bar, over.x, over.y);
  driver->Pump();
  EXPECT_FALSE(ControlDragActive());
  const std::vector<uint32_t>& now = Settings().Commands(3);
  const auto at = std::find(now.begin(), now.end(), 209050u);
  ASSERT_NE(at, now.end()) << "the box was not put on the toolbar";
  ASSERT_NE(at + 1, now.end());
  EXPECT_EQ(*(at + 1), firstCommand) << "it goes before the button it was let go on";
  dlg->IdleUpdate();
  const std::vector<int32_t> offered = AvailableCommands(3, 3);
  EXPECT_EQ(std::find(offered.begin(), offered.end(), 209050), offered.end());
}

// A dark interface colour applied to the toolbars reaches every bar of the band and of its
// extensions, not only the band behind them (the bars kept the colour they were made with).
TEST_F(CustomizeToolbars, ADarkInterfaceColourReachesEveryBar) {
  const TColor light = ToolbarColors().Background;
  CurrentColorMode().InterfaceColor = kGuiDarkSwatches[0];
  ApplyGuiColors();
  ApplyToolbarSettings();
  const TColor dark = ToolbarColors().Background;
  ASSERT_NE(dark, light);
  int bars = 0;
  for (TCommandBar* bar : Band()->Bars) {
    if (!bar) continue;
    ++bars;
    EXPECT_EQ(bar->Background, dark) << bar->ToolbarId();
    if (bar->ExtensionBar) {
      EXPECT_EQ(bar->ExtensionBar->Background, dark) << bar->ToolbarId();
    }
  }
  EXPECT_GT(bars, 8);
  EXPECT_EQ(Band()->Color, dark);
  ResetColorSettings();
  ApplyGuiColors();
}

TEST(ToolbarCommandTables, EveryCommandHasAPictureOrIsAComboBox) {
  LoadToolbarImages(true, 1);
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    const std::vector<uint32_t>& table = FullCommandTable(id);
    // Each table starts with the toolbar's default list.
    const std::vector<uint32_t>& defaults = DefaultCommandList(id);
    ASSERT_GE(table.size(), defaults.size()) << id;
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), table.begin())) << id;
    for (uint32_t command : table)
      EXPECT_TRUE(ToolbarImageIndex(command) > 0 || IsToolbarComboCommand(command))
          << "toolbar " << id << " command " << command;
  }
  // The menus' commands are in: Exit in File, the Hot Keys page in Help.
  const auto has = [](int32_t id, uint32_t command) {
    const std::vector<uint32_t>& t = FullCommandTable(id);
    return std::find(t.begin(), t.end(), command) != t.end();
  };
  EXPECT_TRUE(has(0, 360));
  EXPECT_TRUE(has(30, 100070));
  EXPECT_FALSE(has(1, 3370)) << "an item that only holds a sub-menu";
}

TEST(ToolbarLayoutChoice, TheStyleChoosesTheLayoutWhereverTheBandStands) {
  CreateToolbarManager();
  struct Case {
    uint8_t style, side;
    bool classic;
  };
  const Case cases[] = {{0, 0, false}, {0, 1, false}, {0, 2, false}, {1, 0, true}, {1, 2, true}};
  for (const Case& c : cases) {
    ViewOptions.Toolbars[1] = c.style;
    ViewOptions.Toolbars[2] = c.side;
    EXPECT_EQ(&ToolbarManager()->ActiveSettings(), c.classic ? &ToolbarManager()->Classic : &ToolbarManager()->ToolBands)
        << int(c.style) << " " << int(c.side);
  }
  ViewOptions.Toolbars[1] = 0;
  ViewOptions.Toolbars[2] = 0;
  FreeToolbarManager();
}

}  // namespace
