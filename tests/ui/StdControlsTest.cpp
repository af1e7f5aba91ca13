// Radio buttons, group boxes, combo boxes, page controls, memos, paint boxes and password edits:
// read from a form description and driven by the headless host.
#include <gtest/gtest.h>

#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/FormText.h"
#include "platform/ui/Forms.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"

namespace {

const char* const kForm = R"(object CtlForm: TCtlForm
  ClientWidth = 360
  ClientHeight = 260
  object Grp: TGroupBox
    Left = 8
    Top = 8
    Width = 160
    Height = 80
    Caption = 'Range'
    object AllRad: TRadioButton
      Left = 8
      Top = 18
      Caption = '&All'
      Checked = True
      TabOrder = 0
    end
    object SomeRad: TRadioButton
      Left = 8
      Top = 38
      Caption = 'S&ome'
      TabOrder = 1
      OnClick = SomeRadClick
    end
  end
  object FilterLbl: TLabel
    Left = 180
    Top = 8
    Caption = 'F&ilter:'
    FocusControl = FilterCmb
  end
  object FilterCmb: TComboBox
    Left = 180
    Top = 24
    Style = csDropDownList
    Items.Strings = (
      'Apple'
      'Banana'
      'Cherry')
    ItemIndex = 1
    OnSelect = FilterCmbSelect
  end
  object NameCmb: TComboBox
    Left = 180
    Top = 52
    Text = 'Ba'
    Items.Strings = (
      'Apple'
      'Banana')
    OnChange = NameCmbChange
  end
  object Pages: TPageControl
    Left = 8
    Top = 96
    Width = 200
    Height = 100
    ActivePage = SecondSht
    object FirstSht: TTabSheet
      Caption = 'First'
      object NotesMem: TMemo
        Left = 4
        Top = 4
        Width = 150
        Height = 60
        Lines.Strings = (
          'one'
          'two')
      end
    end
    object SecondSht: TTabSheet
      Caption = 'Second'
      object PassEdt: TEdit
        Left = 4
        Top = 4
        PasswordChar = '*'
      end
    end
  end
  object Box: TPaintBox
    Left = 220
    Top = 100
    Width = 40
    Height = 40
    OnPaint = BoxPaint
  end
end
)";

class TCtlForm : public TForm {
 public:
  TCtlForm() : TForm(nullptr) {
    RegisterMethod("SomeRadClick", [this](TObject*) { ++someClicks; });
    RegisterMethod("FilterCmbSelect", [this](TObject*) { ++selects; });
    RegisterMethod("NameCmbChange", [this](TObject*) { ++nameChanges; });
    RegisterMethod("BoxPaint", [this](TObject* sender) {
      auto* box = static_cast<TPaintBox*>(sender);
      ASSERT_TRUE(box->Canvas());
      box->Canvas()->FillRectColor(box->ClientRect(), 0x0000FF);
      ++paints;
    });
    std::string s(kFormSignature);
    EXPECT_TRUE(ConvertFormText(kForm, s));
    for (TComponent* c : ReadComponentStream(s, this, false)) c->Loaded();
  }
  template <class T>
  T* Get(const char* name) {
    T* c = Find<T>(name);
    EXPECT_TRUE(c) << name;
    return c;
  }
  int someClicks = 0, selects = 0, nameChanges = 0, paints = 0;
};

class StdControlsTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
};

TEST_F(StdControlsTest, RadioButtonsOfOneParentFormAGroup) {
  TCtlForm f;
  f.Show();
  auto* all = f.Get<TRadioButton>("AllRad");
  auto* some = f.Get<TRadioButton>("SomeRad");
  EXPECT_EQ(all->Parent(), f.Get<TGroupBox>("Grp"));
  EXPECT_TRUE(all->Checked());
  driver.Click(some);
  driver.Pump();
  EXPECT_TRUE(some->Checked());
  EXPECT_FALSE(all->Checked());
  EXPECT_EQ(f.someClicks, 1);
  // The arrows move through the group and choose; the accelerator chooses too.
  driver.PressKey(VK_UP);
  driver.Pump();
  EXPECT_TRUE(all->Checked() && all->Focused());
  driver.PressKey('O', ssAlt);
  driver.Pump();
  EXPECT_TRUE(some->Checked());
  EXPECT_EQ(f.someClicks, 2);
  // Setting in code raises no click.
  all->SetChecked(true);
  EXPECT_FALSE(some->Checked());
  EXPECT_EQ(f.someClicks, 2);
}

TEST_F(StdControlsTest, DropDownListChoosesByKeyMouseAndLetter) {
  TCtlForm f;
  f.Show();
  auto* cmb = f.Get<TComboBox>("FilterCmb");
  EXPECT_EQ(cmb->Style(), csDropDownList);
  EXPECT_EQ(cmb->Text(), u"Banana");
  // The label's accelerator focuses the combo box and drops its list; Escape keeps the entry.
  driver.PressKey('I', ssAlt);
  driver.Pump();
  ASSERT_TRUE(cmb->Focused());
  EXPECT_TRUE(cmb->DroppedDown());
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_EQ(cmb->ItemIndex(), 1);
  driver.PressKey(VK_DOWN);
  driver.Pump();
  EXPECT_EQ(cmb->ItemIndex(), 2);
  EXPECT_EQ(f.selects, 1);
  // F4 drops the list; the arrows move in it; Enter chooses and closes it.
  driver.PressKey(VK_F4);
  driver.Pump();
  ASSERT_TRUE(cmb->DroppedDown());
  driver.PressKey(VK_UP);
  driver.PressKey(VK_UP);
  driver.Pump();
  EXPECT_EQ(cmb->ItemIndex(), 2);  // not chosen yet
  driver.PressKey(VK_RETURN);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_EQ(cmb->ItemIndex(), 0);
  EXPECT_EQ(f.selects, 2);
  // A click drops the list, a pop-up window on the screen below the box; a click on a row
  // chooses it.
  driver.Click(cmb);
  driver.Pump();
  ASSERT_TRUE(cmb->DroppedDown());
  TWindow* list = Application().TopLevelWindows().back();
  EXPECT_EQ(list->Kind(), wkPopup);
  EXPECT_EQ(list->Top(), f.Top() + cmb->Top() + cmb->Height());
  EXPECT_EQ(list->BoundsRect(), cmb->DroppedRect());
  driver.MouseDown(list, 20, 1 + cmb->FontPixels + 5 + 3);
  driver.MouseUp(list, 20, 1 + cmb->FontPixels + 5 + 3);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_EQ(cmb->Text(), u"Banana");
  EXPECT_EQ(f.selects, 3);
  // A typed letter chooses the next entry starting with it; Escape closes without choosing.
  driver.TypeText(u"c");
  driver.Pump();
  EXPECT_EQ(cmb->Text(), u"Cherry");
  driver.PressKey(VK_F4);
  driver.PressKey(VK_UP);
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_EQ(cmb->Text(), u"Cherry");
  // Item data and a list refilled in code.
  cmb->ClearItems();
  cmb->AddItem(u"2 pages", 1);
  cmb->AddItem(u"4 pages", 2);
  cmb->SetItemIndex(cmb->IndexOfData(2));
  EXPECT_EQ(cmb->Text(), u"4 pages");
  EXPECT_EQ(cmb->IndexOfData(5), -1);
}

// In the dropped list Home and End go to the first and last rows; the row the keys went to is
// chosen when another control's key takes the focus, a row the pointer only passed over is not.
TEST_F(StdControlsTest, DroppedListKeepsTheKeysChoiceWhenTheFocusLeaves) {
  TCtlForm f;
  f.Show();
  auto* cmb = f.Get<TComboBox>("FilterCmb");
  auto* some = f.Get<TRadioButton>("SomeRad");
  const int last = cmb->Count() - 1;
  driver.PressKey('I', ssAlt);
  driver.PressKey(VK_END);
  driver.Pump();
  ASSERT_TRUE(cmb->DroppedDown());
  EXPECT_EQ(cmb->HighlightIndex(), last);
  driver.PressKey(VK_HOME);
  driver.Pump();
  EXPECT_EQ(cmb->HighlightIndex(), 0);
  driver.PressKey('O', ssAlt);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_TRUE(some->Focused());
  EXPECT_EQ(cmb->ItemIndex(), 0);
  EXPECT_EQ(f.selects, 1);

  driver.PressKey('I', ssAlt);
  driver.Pump();
  ASSERT_TRUE(cmb->DroppedDown());
  TWindow* list = Application().TopLevelWindows().back();
  driver.MouseMove(list, 20, 1 + 2 * (cmb->FontPixels + 5) + 3);
  driver.Pump();
  EXPECT_EQ(cmb->HighlightIndex(), 2);
  driver.PressKey('O', ssAlt);
  driver.Pump();
  EXPECT_FALSE(cmb->DroppedDown());
  EXPECT_EQ(cmb->ItemIndex(), 0);
  EXPECT_EQ(f.selects, 1);
}

// Letters typed quickly one after the other make a prefix that finds the first entry from the
// current one on; the same letter again goes on to the next entry starting with it; after a pause
// a letter starts a new prefix. With the list dropped the keys move its highlight only.
TEST_F(StdControlsTest, TypedLettersFindEntriesByTheirBeginning) {
  TCtlForm f;
  f.Show();
  auto* cmb = f.Get<TComboBox>("FilterCmb");
  cmb->ClearItems();
  for (const char16_t* name : {u"Lato", u"Liberation Mono", u"Liberation Sans", u"Liberation Serif", u"Linux Libertine",
                               u"Times", u"liberation sans narrow"})
    cmb->AddItem(name);
  cmb->SetItemIndex(5);
  cmb->SetFocus();
  struct TStep {
    uint64_t PauseMs;  // before the letters
    const char16_t* Typed;
    const char16_t* Chosen;
  } steps[] = {
      {2000, u"liberation m", u"Liberation Mono"},
      {2000, u"l", u"Liberation Sans"},   // the next entry starting with L
      {0, u"l", u"Liberation Serif"},     // the same letter again
      {2000, u"lin", u"Linux Libertine"},
      {2000, u"liberation se", u"Liberation Serif"},
      {0, u"x", u"Liberation Serif"},     // no entry starts with the longer prefix
      {2000, u"LIBERATION SANS N", u"liberation sans narrow"},
      {2000, u"t", u"Times"},
  };
  for (const TStep& step : steps) {
    driver.AdvanceClock(step.PauseMs, step.PauseMs ? 100 : 1);
    driver.TypeText(step.Typed);
    driver.Pump();
    EXPECT_EQ(cmb->Text(), step.Chosen) << WideToUtf8(step.Typed);
  }
  driver.PressKey(VK_F4);
  driver.AdvanceClock(2000, 100);
  driver.TypeText(u"liberation m");
  driver.Pump();
  EXPECT_EQ(cmb->Text(), u"Times") << "nothing is chosen while the list is dropped";
  EXPECT_EQ(cmb->HighlightIndex(), 1);
  driver.PressKey(VK_RETURN);
  driver.Pump();
  EXPECT_EQ(cmb->Text(), u"Liberation Mono");
}

TEST_F(StdControlsTest, EditableComboTakesTypedTextAndEntries) {
  TCtlForm f;
  f.Show();
  auto* cmb = f.Get<TComboBox>("NameCmb");
  ASSERT_TRUE(cmb->EditControl());
  EXPECT_EQ(cmb->Text(), u"Ba");
  EXPECT_EQ(cmb->ItemIndex(), -1);
  cmb->SetFocus();
  EXPECT_TRUE(cmb->EditControl()->Focused());
  cmb->EditControl()->SetSel(2, 0);
  driver.TypeText(u"nana");
  driver.Pump();
  EXPECT_EQ(cmb->Text(), u"Banana");
  EXPECT_EQ(cmb->ItemIndex(), 1);  // typed text that names an entry selects it
  EXPECT_EQ(f.nameChanges, 4);
  driver.PressKey(VK_UP);
  driver.Pump();
  EXPECT_EQ(cmb->Text(), u"Apple");
  EXPECT_EQ(f.nameChanges, 5);
  // Moving the focus away closes a dropped list.
  driver.PressKey(VK_DOWN, ssAlt);
  driver.Pump();
  EXPECT_TRUE(cmb->DroppedDown());
  f.Get<TRadioButton>("AllRad")->SetFocus();
  EXPECT_FALSE(cmb->DroppedDown());
}

TEST_F(StdControlsTest, PageControlShowsOneSheetAndSwitchesByTabAndKeys) {
  TCtlForm f;
  f.Show();
  auto* pages = f.Get<TPageControl>("Pages");
  auto* first = f.Get<TTabSheet>("FirstSht");
  auto* second = f.Get<TTabSheet>("SecondSht");
  EXPECT_EQ(pages->ActivePage(), second);
  EXPECT_FALSE(first->Visible());
  EXPECT_TRUE(second->Visible());
  EXPECT_EQ(second->BoundsRect(), pages->SheetRect());
  bool allow = false;
  int changes = 0;
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  pages->OnChange = [&](TObject*) { ++changes; };
  TRect tab = pages->TabRect(first);
  driver.MouseDown(pages, tab.left + 4, tab.top + 4);
  driver.MouseUp(pages, tab.left + 4, tab.top + 4);
  driver.Pump();
  EXPECT_EQ(pages->ActivePage(), second);  // refused
  allow = true;
  driver.MouseDown(pages, tab.left + 4, tab.top + 4);
  driver.Pump();
  EXPECT_EQ(pages->ActivePage(), first);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f.Get<TMemo>("NotesMem")->Showing());
  driver.PressKey(VK_RIGHT);
  driver.Pump();
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  // A focused control on a sheet that goes away gives the focus back to the tabs.
  f.Get<TEdit>("PassEdt")->SetFocus();
  pages->SetActivePageIndex(0);
  EXPECT_TRUE(pages->Focused());
  // Without visible tabs the sheets fill the control and it takes no focus.
  first->TabVisible = second->TabVisible = false;
  pages->PlaceSheets();
  EXPECT_EQ(pages->TabHeight(), 0);
  EXPECT_EQ(first->BoundsRect(), pages->ClientRect());
  EXPECT_FALSE(pages->TabStop);
}

TEST_F(StdControlsTest, MemoEditsLinesWithSelectionAndWrapping) {
  TCtlForm f;
  f.Show();
  f.Get<TPageControl>("Pages")->SetActivePageIndex(0);
  auto* memo = f.Get<TMemo>("NotesMem");
  EXPECT_EQ(memo->Text(), u"one\r\ntwo");
  memo->SetFocus();
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  driver.PressKey(VK_END);
  driver.PressKey(VK_RETURN);  // a new line, not the form's default button
  driver.TypeText(u"1.5");
  driver.PressKey(VK_DOWN);
  driver.PressKey(VK_BACK);  // the caret kept its column: the end of "two"
  driver.Pump();
  EXPECT_EQ(memo->Text(), u"one\r\n1.5\r\ntw");
  EXPECT_EQ(changes, 5);
  // Offsets count line ends as two characters; a selection across lines is replaced whole.
  memo->SetSel(2, 6);  // "e\r\n1.5"
  driver.TypeText(u"!");
  driver.Pump();
  EXPECT_EQ(memo->Text(), u"on!\r\ntw");
  EXPECT_EQ(memo->SelStart(), 3);
  driver.KeyDown(VK_SHIFT);
  driver.PressKey(VK_DOWN);
  driver.Pump();
  driver.KeyUp(VK_SHIFT);
  EXPECT_EQ(memo->SelLength(), 4);
  driver.PressKey(VK_DELETE);
  driver.Pump();
  EXPECT_EQ(memo->Text(), u"on!");
  // Long lines wrap at blanks inside the width; rows, not lines, scroll.
  memo->SetText(u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
  memo->SetSel(0, 0);
  driver.PressKey(VK_DOWN);
  driver.Pump();
  EXPECT_GT(memo->SelStart(), 5);
  EXPECT_LT(memo->SelStart(), 40);
  memo->WordWrap = false;
  memo->SetText(memo->Text());
  driver.PressKey(VK_DOWN);
  driver.Pump();
  EXPECT_EQ(memo->SelStart(), 0);  // one row only
  memo->ReadOnly = true;
  driver.TypeText(u"x");
  driver.Pump();
  EXPECT_EQ(memo->Text().substr(0, 5), u"alpha");
}

TEST_F(StdControlsTest, PasswordEditShowsNoCharactersAndPaintBoxPaints) {
  TCtlForm f;
  f.Show();
  auto* pass = f.Get<TEdit>("PassEdt");
  EXPECT_EQ(pass->PasswordChar, u'*');
  pass->SetFocus();
  driver.TypeText(u"Secret");
  driver.Pump();
  EXPECT_EQ(pass->Text(), u"Secret");
  EXPECT_EQ(pass->DisplayText(), u"******");
  // The painted field is the same with any other text of the same length.
  TBitmap* buf = f.Buffer();
  TPoint o = pass->ClientToTopLevel({0, 0});
  auto fieldPixels = [&] {
    std::vector<uint32_t> px;
    TBitmap* b = f.Buffer();
    for (int y = 2; y < pass->Height() - 2; ++y)
      for (int x = 2; x < pass->Width() - 2; ++x) px.push_back(b->GetPixel(o.x + x, o.y + y));
    return px;
  };
  ASSERT_TRUE(buf);
  std::vector<uint32_t> secret = fieldPixels();
  pass->SetText(u"wwwwww");
  pass->SetSel(6, 0);
  EXPECT_EQ(fieldPixels(), secret);
  auto* box = f.Get<TPaintBox>("Box");
  TPoint b = box->ClientToTopLevel({0, 0});
  EXPECT_EQ(f.Buffer()->GetPixel(b.x + 20, b.y + 20), 0x0000FFu);
  EXPECT_GE(f.paints, 1);
  EXPECT_EQ(box->Canvas(), nullptr);
}

// A scroll box read from a description: bars only on the sides its children overflow, the bars
// and the wheel moving the children together, the range shrinking with the children.
TEST_F(StdControlsTest, ScrollBoxScrollsItsChildren) {
  const char* text = R"(object BoxForm: TForm
  ClientWidth = 300
  ClientHeight = 200
  object Scroller: TScrollBox
    Left = 0
    Top = 0
    Width = 200
    Height = 100
    object Tall: TPanel
      Left = 10
      Top = 10
      Width = 150
      Height = 400
    end
  end
end
)";
  TForm f(nullptr);
  std::string stream(kFormSignature);
  ASSERT_TRUE(ConvertFormText(text, stream));
  for (TComponent* c : ReadComponentStream(stream, &f, false)) c->Loaded();
  auto* box = f.Find<TScrollBox>("Scroller");
  auto* tall = f.Find<TPanel>("Tall");
  ASSERT_TRUE(box && tall);
  f.Show();
  box->Realign();
  EXPECT_TRUE(box->VertBar()->Visible());
  EXPECT_FALSE(box->HorzBar()->Visible());
  EXPECT_EQ(box->VertBar()->Max(), 410 - 100);
  box->VertBar()->SetPosition(50);
  EXPECT_EQ(box->ScrollY(), 50);
  EXPECT_EQ(tall->Top(), 10 - 50);
  // A notch down scrolls three increments; past the end stays at the end.
  box->Perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(box->ScrollY(), 50 + 3 * box->VertIncrement);
  box->ScrollTo(0, 10000);
  EXPECT_EQ(box->ScrollY(), 310);
  EXPECT_EQ(tall->Top(), 10 - 310);
  // Wider than the box: both bars, each view shortened by the other bar.
  tall->SetBounds(tall->Left(), tall->Top(), 300, 400);
  box->Realign();
  const int bar = InterfaceMetrics().ScrollBarWidth;
  EXPECT_TRUE(box->HorzBar()->Visible());
  EXPECT_EQ(box->HorzBar()->Max(), 310 - (200 - bar));
  EXPECT_EQ(box->VertBar()->Max(), 410 - (100 - bar));
  // Children that fit again: no bars, back at the top.
  tall->SetBounds(10, 10 - box->ScrollY(), 50, 50);
  box->Realign();
  EXPECT_FALSE(box->VertBar()->Visible());
  EXPECT_FALSE(box->HorzBar()->Visible());
  EXPECT_EQ(box->ScrollY(), 0);
  EXPECT_EQ(tall->Top(), 10);
}

// Text drawn in lines (labels, hints, the scroll tip) keeps its spaces as it stands: an indent of
// spaces and a run of them between words; only the spaces at a wrap go.
TEST(WrapTextSpaces, KeptAsTheyStandButAtAWrap) {
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, 12);
  const int narrow = mc.TextWidth(u"one two");
  struct Case {
    const char* name;
    WideString text;
    int width;
    std::vector<WideString> lines;
  } cases[] = {
      {"an indent of spaces", u"       Section", 0, {u"       Section"}},
      {"indented lines of a tip", u"Page 9\r       Heading\r              Sub", 0,
       {u"Page 9", u"       Heading", u"              Sub"}},
      {"a run of spaces between words", u"a   b", 0, {u"a   b"}},
      {"the spaces at a wrap go", u"one two   three", narrow, {u"one two", u"three"}},
      {"spaces at the end show nothing", u"word   ", 0, {u"word"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(mc, c.text, c.width), c.lines) << c.name;
}

}  // namespace
