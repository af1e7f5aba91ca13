// Check boxes, radio buttons and labels sizing themselves and keeping accelerators away from
// hot-key fields; the program's combo box with its preview; hints on the fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "controls/AdvCombo.h"
#include "tests/support/ControlsForm.h"
#include "platform/ui/ExtControls.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemMetrics.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// A control of the hot-key field's class, as the accelerators see it.
class THotKey : public TEdit {
 public:
  using TEdit::TEdit;
  // The accelerator handling goes by the class name, so an edit that reports this name is treated
  // as a hot-key field.
  const char* ClassName() const override { return "THotKey"; }
};

class ChoiceControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint test works out screen positions from this origin of 100, 100.
    form.SetBounds(100, 100, 400, 300);
    form.Show();
  }
  // The hook is a static member and would otherwise stay set for the tests that follow.
  void TearDown() override { TAdvComboBox::PlaySound = nullptr; }
  TScopedMetrics metrics_;
  // The measuring canvas is shared, so the font is set before each measurement; otherwise the
  // result would depend on whoever used it last.
  int LineHeight(int pixels = 12) {
    TCanvas& m = MeasureCanvas();
    SetUiFont(m, pixels);
    return UiLineHeight(m);
  }
  int TextWidth(WideStringView s) {
    TCanvas& m = MeasureCanvas();
    SetUiFont(m, 12);
    return m.TextWidth(s);
  }
  // Declared before the form, so the driver exists when the form is created and is destroyed after
  // it.
  THeadlessDriver driver;
  TForm form{nullptr};
};

TEST_F(ChoiceControlsTest, CheckBoxesFitTheirCaptionAndCycleThroughTheirStates) {
  const TSystemMetrics m = InterfaceMetrics();
  auto* box = new TCheckBox(&form);
  box->SetCaption(u"x");  // a change, so that the empty caption below is one too
  box->SetCaption(u"");
  EXPECT_EQ(box->Width(), m.CheckBoxWidth);
  EXPECT_EQ(box->Height(), 2 * m.FrameWidth + LineHeight());
  box->SetCaption(u"&Bold");
  // The ampersand only marks the accelerator and takes no room, so the width is that of "Bold"
  // plus the box and three frame widths.
  EXPECT_EQ(box->Width(), 3 * m.FrameWidth + m.CheckBoxWidth + TextWidth(u"Bold"));
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  // The value 0x80000000 stands for the grey state. Any other value that is not 0 counts as
  // checked and reads back as 1, as the 7 below shows.
  box->SetCheckedValue(0x80000000u);
  EXPECT_EQ(box->State(), cbGrayed);
  EXPECT_EQ(box->GetCheckedValue(), 0x80000000u);
  box->SetCheckedValue(7);
  EXPECT_EQ(box->GetCheckedValue(), 1u);
  box->SetCheckedValue(0);
  // Setting the state from code also calls OnClick: once each for grey, checked and unchecked.
  EXPECT_EQ(clicks, 3);
  // Toggling: without grey unchecked and checked alternate; with it grey comes between.
  for (bool grey : {false, true}) {
    box->AllowGrayed = grey;
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 3; ++i) {
      box->Toggle();
      seen.push_back(box->State());
    }
    std::vector<TCheckBoxState> expected =
        grey ? std::vector{cbGrayed, cbChecked, cbUnchecked} : std::vector{cbChecked, cbUnchecked, cbChecked};
    EXPECT_EQ(seen, expected) << grey;
    // Each pass has to start from unchecked. The second one leaves AllowGrayed on, which is why
    // the user's click below leads to grey rather than checked.
    box->SetState(cbUnchecked);
  }
  // The user's click toggles.
  driver.Click(box);
  driver.Pump();
  EXPECT_EQ(box->State(), cbGrayed);
}

TEST_F(ChoiceControlsTest, RadioButtonsOfOnePanelAreOneGroupAcrossItsVisualGroups) {
  auto* panel = new TPanel(&form);
  panel->SetBounds(0, 0, 300, 200);
  auto* bevel = new TBevel(panel);  // a visual divider, no group of its own
  bevel->SetBounds(0, 60, 300, 2);
  TRadioButton* r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = new TRadioButton(panel);
    r[i]->SetBounds(8, 10 + i * 40, 100, 17);
  }
  auto* elsewhere = new TRadioButton(&form);
  // This button belongs to the form, not the panel. It is checked first, so the checks inside the
  // panel would have a chance to clear it if the groups were mixed up.
  elsewhere->Check();
  int clicks = 0;
  r[2]->OnClick = [&](TObject*) { ++clicks; };
  r[0]->Check();
  r[1]->Check();
  EXPECT_FALSE(r[0]->Checked());
  r[2]->Check();
  EXPECT_FALSE(r[0]->Checked() || r[1]->Checked());
  EXPECT_TRUE(elsewhere->Checked());
  EXPECT_EQ(clicks, 1);
  // The tab stop follows the check.
  EXPECT_TRUE(r[2]->TabStop);
  EXPECT_FALSE(r[0]->TabStop || r[1]->TabStop);
}

TEST_F(ChoiceControlsTest, AcceleratorsStayAwayFromHotKeyFields) {
  auto* hotKey = new THotKey(&form);
  auto* edit = new TEdit(&form);
  auto* box = new TCheckBox(&form);
  box->SetCaption(u"&Bold");
  auto* radio = new TRadioButton(&form);
  radio->SetCaption(u"&Italic");
  radio->SetBounds(0, 100, 100, 17);
  auto* label = new TLabel(&form);
  label->SetCaption(u"&Size:");
  label->SetFocusControl(edit);
  for (uint16_t key : {'B', 'I', 'S'}) {
    // The focus is set again for each key, so that one accelerator that took it away would not
    // hide the result of the next.
    hotKey->SetFocus();
    driver.PressKey(key, ssAlt);
    driver.Pump();
    EXPECT_TRUE(hotKey->Focused()) << char(key);
  }
  EXPECT_FALSE(box->Checked() || radio->Checked());
  // The same keys now go to an ordinary edit, which shows that the controls do react and that it
  // was the hot-key field that held them back.
  edit->SetFocus();
  driver.PressKey('B', ssAlt);
  driver.PressKey('I', ssAlt);
  driver.Pump();
  EXPECT_TRUE(box->Checked());
  // The radio button's accelerator also moves the focus to it, so the edit has lost the focus
  // before Alt+S gives it back through the label.
  EXPECT_TRUE(radio->Checked() && radio->Focused());
  driver.PressKey('S', ssAlt);
  driver.Pump();
  EXPECT_TRUE(edit->Focused());
}

TEST_F(ChoiceControlsTest, LabelsFitTheirCaption) {
  const int spacing = InterfaceMetrics().SmallSpacing;
  auto* label = new TLabel(&form);
  label->SetCaption(u"Save && &Close");
  // The doubled ampersand shows as one and the single one is not drawn, so the measured text is
  // "Save & Close".
  EXPECT_EQ(label->Width(), TextWidth(u"Save & Close") + spacing);
  EXPECT_EQ(label->Height(), LineHeight() + spacing);
  // An empty caption keeps the size; a word-wrapped label keeps its width and fits its height.
  label->SetCaption(u"");
  EXPECT_EQ(label->Width(), TextWidth(u"Save & Close") + spacing);
  label->WordWrap = true;
  // The width has room for two words and one pixel more, so the four words below break into two
  // lines.
  label->SetBounds(0, 0, TextWidth(u"word word") + 1, 10);
  label->SetCaption(u"word word word word");
  EXPECT_EQ(label->Width(), TextWidth(u"word word") + 1);
  EXPECT_EQ(label->Height(), 2 * LineHeight() + spacing);
  // Switched off, the size stays as set.
  auto* fixed = new TLabel(&form);
  fixed->SetAutoSize(false);
  fixed->SetBounds(0, 0, 200, 40);
  fixed->SetCaption(u"Short");
  EXPECT_EQ(fixed->Width(), 200);
  // A right-aligned label keeps its right edge.
  auto* right = new TLabel(&form);
  right->SetAutoSize(false);
  right->SetCaption(u"Total:");
  // The right edge is set to 100 + 200 = 300 while automatic sizing is off. Turning it on then
  // shrinks the label, and the left edge has to move to keep the 300.
  right->SetBounds(100, 0, 200, 20);
  right->SetAlignment(laRight);
  right->SetAutoSize(true);
  EXPECT_EQ(right->Left() + right->Width(), 300);
  EXPECT_EQ(right->Width(), TextWidth(u"Total:") + spacing);
  // The non-dialog label shows (and measures) ampersands.
  auto* plain = new TNonDlgLabel(&form);
  plain->SetCaption(u"A&B");
  EXPECT_EQ(plain->Width(), TextWidth(u"A&B") + spacing);
}

TEST_F(ChoiceControlsTest, AdvComboOpensOnArrowsAndChoosesOnlyOnConfirm) {
  // Static, so that the lambda below can reach it without a capture. It outlives the test, hence
  // the separate reset to 0.
  static int sounds;
  sounds = 0;
  // The comparison adds 1 for event 410 and 0 for any other.
  TAdvComboBox::PlaySound = [](int event) { sounds += event == 410; };
  auto* combo = new TAdvComboBox(&form);
  combo->SetStyle(csDropDownList);
  for (const char16_t* s : {u"Arial", u"Courier", u"Times"}) combo->AddItem(s);
  combo->SetItemIndex(0);
  int changes = 0, highlights = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->OnHighlight = [&](TObject*) { ++highlights; };
  combo->SetFocus();
  // The first arrow only opens the list. The two after it move the highlight from 0 to 2, while
  // the chosen item stays at 0 until Enter.
  driver.PressKey(VK_DOWN);
  driver.Pump();
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(sounds, 1);
  driver.PressKey(VK_DOWN);
  driver.PressKey(VK_DOWN);
  driver.Pump();
  EXPECT_EQ(combo->HighlightIndex(), 2);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_GE(highlights, 2);
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(changes, 0);
  // Up opens the list again, which is the second sound, Down moves the highlight to 1 and Enter
  // chooses it. The whole sequence makes a single change.
  driver.PressKey(VK_UP);
  driver.PressKey(VK_DOWN);
  driver.PressKey(VK_RETURN);
  driver.Pump();
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sounds, 2);
}

TEST_F(ChoiceControlsTest, ComboBoxHintStandsBesideTheListAndFollowsTheHighlight) {
  TMonitorMetrics monitor;
  // One monitor of 800 by 600 fixes the edge at which the hint has to change sides.
  monitor.Bounds = monitor.WorkArea = {0, 0, 800, 600};
  metrics_.Change([monitor](TSystemMetrics& m) { m.Monitors = {monitor}; });
  auto* combo = new TAdvComboBox(&form);
  combo->SetStyle(csDropDownList);
  for (const char16_t* s : {u"Arial", u"Courier", u"Times"}) combo->AddItem(s);
  combo->SetBounds(10, 10, 145, 21);
  std::vector<int> painted;
  int closeUps = 0;
  // Set before the hint is created. The hint also has to learn that the list closes, and it must
  // not push this handler out.
  combo->OnCloseUp = [&](TObject*) { ++closeUps; };
  auto* hint = new TComboBoxHint(&form, combo, [&](TComboBoxHint& h, TCanvas&) { painted.push_back(h.ShownIndex()); },
                                 230, 50);
  combo->SetDroppedDown(true);
  driver.Pump();
  ASSERT_TRUE(hint->Visible());
  TRect list = combo->DroppedRect();
  EXPECT_EQ(hint->BoundsRect(), (TRect{list.right, list.top, list.right + 230, list.top + 50}));
  // Drops the painting from the opening, so that the list holds just the two highlight changes.
  painted.clear();
  combo->SetHighlightIndex(1);
  // Pumping after each change lets the hint paint for it; without this, two changes could end in
  // one painting.
  driver.Pump();
  combo->SetHighlightIndex(2);
  driver.Pump();
  EXPECT_EQ(painted, (std::vector<int>{1, 2}));
  combo->SetDroppedDown(false);
  EXPECT_FALSE(hint->Visible());
  EXPECT_EQ(closeUps, 1);  // the combo's own close-up still runs
  // Near the monitor's right edge the hint goes left of the list.
  form.SetBounds(560, 100, 220, 200);
  combo->SetDroppedDown(true);
  list = combo->DroppedRect();
  EXPECT_EQ(hint->Left(), list.left - 230);
  combo->SetDroppedDown(false);
}

class THintedButton : public TButton {
 public:
  using TButton::TButton;
  std::function<intptr_t(THintInfo&)> OnAsk;
  int asked = 0;
  // The question is answered here and not passed on to the button. A result of 0 lets the hint
  // appear and any other value refuses it. LParam carries the address of the hint's data, so OnAsk
  // can change the position and the times in place.
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_HINTSHOW) {
      ++asked;
      m.Result = OnAsk ? OnAsk(*reinterpret_cast<THintInfo*>(m.LParam)) : 0;
      return;
    }
    TButton::WndProc(m);
  }
};

TEST_F(ChoiceControlsTest, HintsComeAfterThePauseAndGoAfterTheHidePause) {
  auto* button = new THintedButton(&form);
  button->SetBounds(20, 20, 75, 23);
  // The part before the bar is the short hint shown beside the mouse; the rest does not appear in
  // it.
  button->Hint = u"Saves the file|Long help";
  driver.MouseMove(button, 5, 5);
  driver.Pump();
  // Stops one millisecond short of the pause. The next step of 2 goes past it, so the two checks
  // enclose the moment the hint appears.
  driver.AdvanceClock(HintSettings().HintPause - 1);
  EXPECT_FALSE(ShownHint());
  driver.AdvanceClock(2);
  ASSERT_TRUE(ShownHint());
  EXPECT_EQ(ShownHint()->Caption(), u"Saves the file");
  // Below the mouse: form at 100, button at 20, mouse at 5.
  EXPECT_EQ(ShownHint()->Left(), 125);
  EXPECT_EQ(ShownHint()->Top(), 125 + 20);
  driver.AdvanceClock(HintSettings().HintHidePause + 1);
  EXPECT_FALSE(ShownHint());
  EXPECT_EQ(button->asked, 1);

  // A control that answers non-zero gets no hint; one may move it and be asked again.
  auto* other = new THintedButton(&form);
  other->SetBounds(200, 20, 75, 23);
  other->Hint = u"Other";
  other->OnAsk = [](THintInfo&) -> intptr_t { return 1; };
  driver.MouseMove(other, 5, 5);
  driver.Pump();
  driver.AdvanceClock(HintSettings().HintPause + 1);
  EXPECT_FALSE(ShownHint());
  EXPECT_EQ(other->asked, 1);
  other->OnAsk = [](THintInfo& info) -> intptr_t {
    info.HintPos = {300, 400};
    info.ReshowTimeout = 100;
    info.HideTimeout = 0;
    return 0;
  };
  // Ends the round that was refused, so that the mouse movement below starts a new wait and the
  // button is asked with its new answer.
  CancelHint();
  driver.MouseMove(other, 6, 5);
  driver.Pump();
  driver.AdvanceClock(HintSettings().HintPause + 1);
  ASSERT_TRUE(ShownHint());
  EXPECT_EQ(ShownHint()->Left(), 300);
  EXPECT_EQ(ShownHint()->Top(), 400);
  int asked = other->asked;
  // One millisecond more than the ReshowTimeout of 100 set in the answer, so the control is asked
  // exactly once more.
  driver.AdvanceClock(101);
  EXPECT_EQ(other->asked, asked + 1);
  // A click hides it.
  driver.MouseDown(other, 6, 5);
  driver.Pump();
  EXPECT_FALSE(ShownHint());
  driver.MouseUp(other, 6, 5);
  driver.Pump();
}

}  // namespace

namespace {

TEST_F(ChoiceControlsTest, ControlsFormReadsEveryControlAndPlacesThemWithoutOverlap) {
  TControlsForm f;
  f.SetBounds(0, 0, 460, 300);
  f.Show();
  driver.Pump();
  for (const char* name : {"FontCmb", "SizeEdt", "IndentEdt", "BoldChk", "MixedChk", "RedChk", "UpRad", "DownRad",
                           "BlueRad", "PlainLbl", "TopBvl", "ZoomBar", "ZoomTrk", "ItemsLst", "LeftBtn", "RightBtn",
                           "LoadBar", "LowCombo", "UiColorCmb"})
    EXPECT_TRUE(f.FindComponent(name)) << name;
  EXPECT_EQ(f.Find<TCheckBox>("MixedChk")->GetCheckedValue(), 0x80000000u);
  EXPECT_EQ(f.Find<TValEdit>("IndentEdt")->Value(), 1250);
  EXPECT_EQ(f.Find<TNonDlgLabel>("PlainLbl")->DisplayText(), u"Tom & Jerry");
  // The red part is in the lowest byte of a colour, so 0x0000FF is red.
  EXPECT_EQ(f.Find<TCheckBox>("RedChk")->FontColor, 0x0000FFu);
  // The up-down button stands between its edit and the next control.
  TRect button = f.SizeEdit->Button()->BoundsRect();
  // The extra 1 is the one-pixel gap between the edit and its button.
  EXPECT_EQ(button.left, f.SizeEdit->Left() + f.SizeEdit->Width() + 1);
  EXPECT_LE(button.right, f.Find<TValEdit>("IndentEdt")->Left());
  // Auto-sized captions stay inside the group box.
  auto* group = f.Find<TGroupBox>("OptionsGrp");
  // A child's Left is measured from the group box, so its right edge is compared with the box's
  // width alone.
  for (TWindow* c : group->Children()) EXPECT_LE(c->Left() + c->Width(), group->Width()) << c->Name();
  EXPECT_TRUE(f.SavePng(::testing::TempDir() + "/controls-form-headless.png"));
}

}  // namespace
