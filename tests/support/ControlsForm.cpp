/*
 * Builds a form with controls of many kinds from a description kept as text in the source. The
 * constructor converts the text to a component stream, reads that into the form itself, and then
 * looks up two of the controls by name to keep pointers to them. The names in the text and in the
 * constructor therefore have to agree.
 */
#include "tests/support/ControlsForm.h"

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/FormText.h"

namespace {

// Left and Top count from the parent, so BoldChk at 10, 20 inside OptionsGrp at 8, 70 lies at
// about 18, 90 on the form. LeftBtn and RightBtn share GroupIndex 1, which makes them exclude each
// other, and LeftBtn starts down. LowCombo begins at 268 of a client height of 300, so a list of
// its eight items has no room below it inside the form.
const char* const kControlsForm = R"(object ControlsForm: TControlsForm
  Caption = 'Controls'
  ClientWidth = 460
  ClientHeight = 300
  object NameLbl: TLabel
    Left = 8
    Top = 10
    Caption = '&Name:'
    FocusControl = FontCmb
  end
  object FontCmb: TComboBox
    Left = 70
    Top = 8
    Width = 140
    Style = csDropDownList
    Items.Strings = (
      'Arial'
      'Courier'
      'Times')
    ItemIndex = 0
  end
  object SizeLbl: TLabel
    Left = 8
    Top = 40
    Caption = '&Size:'
    FocusControl = SizeEdt
  end
  object SizeEdt: TUpDownEdit
    Left = 70
    Top = 38
    SepDigits = 0
    Increment = 1
    Min = 0
    Max = 1000
    Value = 12
  end
  object IndentEdt: TValEdit
    Left = 164
    Width = 56
    Top = 38
    TailString = ' pt'
    Value = 1250
  end
  object OptionsGrp: TGroupBox
    Left = 8
    Top = 70
    Width = 210
    Height = 110
    Caption = 'Options'
    object BoldChk: TCheckBox
      Left = 10
      Top = 20
      Caption = '&Bold'
      Checked = True
    end
    object MixedChk: TCheckBox
      Left = 10
      Top = 42
      Caption = 'Mi&xed'
      AllowGrayed = True
      State = cbGrayed
    end
    object RedChk: TColorCheckBox
      Left = 10
      Top = 64
      Caption = '&Red caption'
      Font.Color = clRed
    end
    object UpRad: TRadioButton
      Left = 110
      Top = 20
      Caption = '&Up'
      Checked = True
    end
    object DownRad: TRadioButton
      Left = 110
      Top = 42
      Caption = '&Down'
    end
    object BlueRad: TColorRadioButton
      Left = 110
      Top = 64
      Caption = 'Blu&e'
      Font.Color = clBlue
    end
  end
  object PlainLbl: TNonDlgLabel
    Left = 8
    Top = 188
    Caption = 'Tom & Jerry'
  end
  object TopBvl: TBevel
    Left = 230
    Top = 8
    Width = 2
    Height = 240
    Shape = bsLeftLine
  end
  object ZoomBar: TScrollBar95
    Left = 240
    Top = 10
    Width = 210
    Min = 0
    Max = 100000
    Position = 40000
    PageSize = 10000
  end
  object ZoomTrk: TTrackBar
    Left = 240
    Top = 34
    Width = 210
    Max = 10
    Position = 3
  end
  object ItemsLst: TCheckListBox
    Left = 240
    Top = 72
    Width = 210
    Height = 70
    Items.Strings = (
      'Headers'
      'Footers'
      'Notes')
  end
  object LeftBtn: TSpeedButton
    Left = 240
    Top = 150
    Width = 40
    Caption = 'L'
    GroupIndex = 1
    Down = True
  end
  object RightBtn: TSpeedButton
    Left = 284
    Top = 150
    Width = 40
    Caption = 'R'
    GroupIndex = 1
  end
  object LoadBar: TProgressBar
    Left = 240
    Top = 182
    Width = 210
    Position = 60
  end
  object UiColorCmb: TGUIColorPalComboBox
    Left = 240
    Top = 214
    Width = 150
  end
  object StyleLbl: TLabel
    Left = 8
    Top = 272
    Caption = 'S&tyle:'
    FocusControl = LowCombo
  end
  object LowCombo: TAdvComboBox
    Left = 70
    Top = 268
    Width = 150
    Style = csDropDownList
    DropDownCount = 8
    Items.Strings = (
      'Normal'
      'Heading 1'
      'Heading 2'
      'Heading 3'
      'Quote'
      'Caption'
      'Title'
      'Subtitle')
    ItemIndex = 0
  end
  object OkBtn: TButton
    Left = 296
    Top = 268
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object CancelBtn: TButton
    Left = 376
    Top = 268
    Caption = 'Cancel'
    Cancel = True
    ModalResult = 2
  end
end
)";

}  // namespace

TControlsForm::TControlsForm() : TForm(nullptr) {
  // Comes before the reading, which has to find a class for each type name in the text.
  RegisterShellControls();
  CenterOnScreen = false;
  std::string stream(kFormSignature);
  // A failed conversion throws out of the constructor, so the caller gets no form that lacks its
  // controls.
  if (!ConvertFormText(kControlsForm, stream)) throw EReadError("The controls form does not convert");
  // Loaded is called after the whole stream has been read, when the controls all exist, also one
  // named ahead of its place as FontCmb is by NameLbl.
  for (TComponent* c : ReadComponentStream(stream, this, false)) c->Loaded();
  SizeEdit = Find<TUpDownEdit>("SizeEdt");
  LowCombo = Find<TAdvComboBox>("LowCombo");
}
