#include "commands/HotKeyDialogs.h"

#include <memory>
#include <string>

#include "commands/Captions.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HotKeyBox.h"

namespace {

void RegisterKeyBox() {
  RegisterComponentClass("THotKey", [](TComponent* o) -> TComponent* { return new THotKey(o); });
}

class TChooseHotKeyForm : public TStdDlgForm {
 public:
  TChooseHotKeyForm() : TStdDlgForm(nullptr) {
    RegisterMethod("LstBxDblClick", [this](TObject* sender) {
      ModalResult = mrOk;
      ConfirmOK(sender);
    });
  }
  const char* ClassName() const override { return "TChooseHotKeyForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TChooseHotKeyForm"}; }
};

class THotKeyForm : public TStdDlgForm {
 public:
  THotKeyForm() : TStdDlgForm(nullptr) {
    RegisterMethod("ChooseBtnClick", [this](TObject*) {
      THotKeyCode key = Box()->HotKey();
      if (ChooseHotKey(key, Box()->AllowChords)) Box()->SetHotKey(key);
    });
    RegisterMethod("ClearBtnClick", [this](TObject*) { Box()->SetHotKey(0); });
  }
  const char* ClassName() const override { return "THotKeyForm"; }
  std::vector<std::string> FormClassChain() const override { return {"THotKeyForm"}; }
  THotKey* Box() { return Find<THotKey>("HotKey"); }
  THotKeyCode OpenedWith = 0;
  WideString Receiver;

  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult != mrOk) return;
    const THotKeyCode key = Box()->HotKey();
    if (!key || key == OpenedWith) return;
    if (IsReservedHotKey(key)) {
      ShowInfo(FormatMsg(STheHotKeyIsReserved, {WideToUtf8(Box()->Text())}));
      ModalResult = mrNone;
      return;
    }
    if (!TakeKeyFromOwner(key, Receiver)) ModalResult = mrNone;
  }
};

// The size of a size line as the font-size list shows it ("10.5" for 21 half-points).
WideString SizeText(int32_t halfPoints) {
  std::string s = std::to_string(halfPoints / 2);
  if (halfPoints % 2) s += ".5";
  return Utf8ToWide(s);
}

}  // namespace

bool ChooseHotKey(THotKeyCode& key, bool withChords) {
  InstallFormLoader();
  RegisterKeyBox();
  std::unique_ptr<TChooseHotKeyForm> f = CreateForm<TChooseHotKeyForm>();
  TListBox* list = f->Find<TListBox>("LstBx");
  if (!list) return false;
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, withChords);
  for (THotKeyCode k : free) list->Items.push_back(HotKeyCodeText(k));
  list->SetItemIndex(free.empty() ? -1 : 0);
  f->ActiveControl = list;
  if (f->ShowModal() != mrOk) return false;
  const int index = list->ItemIndex();
  if (index < 0 || index >= static_cast<int>(free.size())) return false;
  key = free[static_cast<size_t>(index)];
  return true;
}

bool ExecuteHotKeyForm(THotKeyCode& key, const WideString& name, bool allowChords) {
  InstallFormLoader();
  RegisterKeyBox();
  std::unique_ptr<THotKeyForm> f = CreateForm<THotKeyForm>();
  THotKey* box = f->Box();
  if (!box) return false;
  f->OpenedWith = key;
  f->Receiver = name;
  box->AllowChords = allowChords;
  box->SetHotKey(key);
  f->ActiveControl = box;
  if (f->ShowModal() != mrOk) return false;
  key = box->HotKey();
  return true;
}

bool TakeKeyFromOwner(THotKeyCode key, const WideString& receiver) {
  THotKeyManager& m = HotKeyManager();
  WideString owner;
  std::function<void()> takeAway;
  int32_t kind = 0;
  TComplexParam param;
  int32_t ch = 0;
  WideString font;
  if (const TCommandId id = m.FindCommandOfHotKey(key); id > 0) {
    owner = GetCommandCaption(id, 2);
    takeAway = [&m, id, key] { m.RemoveCommandHotKey(id, key); };
  } else if (const int32_t line = m.FindComplexCmdHotKey(key, kind, param); line >= 0) {
    TValueCommand value;
    value.Name = param.Text;
    value.Size = SizeText(param.Number);
    value.Color = param.Number;
    owner = ValueCommandCaption(static_cast<uint8_t>(kind), value);
    takeAway = [&m, kind, line] {
      auto& lines = m.ComplexCmdHotKeys[kind];
      lines.erase(lines.begin() + line);
    };
  } else if (const int32_t symbol = m.FindSymbolByHotKey(key, ch, font); symbol >= 0) {
    owner = FormatMsgW(SSymbol, {WideToUtf8(font), ch});
    takeAway = [&m, symbol] { m.SymbolHotKeys.erase(m.SymbolHotKeys.begin() + symbol); };
  } else {
    return true;
  }
  const std::string question = FormatMsg(STheHotKeyIsAlreadyAssigned,
                                         {WideToUtf8(HotKeyCodeText(key)), WideToUtf8(owner), WideToUtf8(receiver)});
  if (ShowMessageDlg(question, mkConfirmation, mbYes | mbNo) != mrYes) return false;
  takeAway();
  return true;
}
