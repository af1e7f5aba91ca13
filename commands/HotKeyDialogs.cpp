#include "commands/HotKeyDialogs.h"

#include <algorithm>
#include <memory>
#include <string>

#include "commands/Captions.h"
#include "commands/FileCommands.h"
#include "docwindow/Clipboard.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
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

class TAssignedHotKeysForm : public TFormEx {
 public:
  TAssignedHotKeysForm() : TFormEx(nullptr) {
    RegisterMethod("CopyBtnClick", [this](TObject*) { ClipboardManager().CopyText(AssignedHotKeysText(Lines), true); });
  }
  const char* ClassName() const override { return "TAssignedHotKeysForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TAssignedHotKeysForm"}; }
  std::vector<TAssignedHotKeyLine> Lines;
};

// The size of a size line as the font-size list shows it ("10.5" for 21 half-points).
WideString SizeText(int32_t halfPoints) {
  std::string s = std::to_string(halfPoints / 2);
  if (halfPoints % 2) s += ".5";
  return Utf8ToWide(s);
}

// A whole number of at most ten digits, with an optional minus sign; false for anything else (the
// lines come from the settings file).
bool ParseWhole(const WideString& s, int64_t& out) {
  size_t i = !s.empty() && s[0] == u'-' ? 1 : 0;
  if (i >= s.size() || s.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
  }
  out = !s.empty() && s[0] == u'-' ? -v : v;
  return true;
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

std::vector<TAssignedHotKeyLine> AssignedHotKeyLines() {
  THotKeyManager& m = HotKeyManager();
  std::vector<TAssignedHotKeyLine> lines;
  auto add = [&lines](THotKeyCode key, const WideString& name, bool userMade) {
    WideString text = HotKeyCodeText(key) + u"\t" + name;
    for (const TAssignedHotKeyLine& l : lines)
      if (l.Text == text) return;
    lines.push_back({std::move(text), userMade});
  };
  for (int c = 0; c < kCommandCategoryCount; ++c)
    for (TCommandId id : CommandCategory(c)) {
      const THotKeyList keys = m.GetCommandHotKeys(id);
      const THotKeyList defaults = m.GetDefaultCommandHotKeys(id);
      for (size_t i = keys.size(); i-- > 0;) {
        const bool own = std::find(defaults.begin(), defaults.end(), keys[i]) == defaults.end();
        add(keys[i], GetCommandCaption(id, 2), own);
      }
    }
  for (int kind = 0; kind < 4; ++kind)
    for (const WideString& line : m.ComplexCmdHotKeys[kind]) {
      // A line is the value, a TAB and the key code.
      const size_t tab = line.find(u'\t');
      if (tab == WideString::npos) continue;
      const WideString valueText = line.substr(0, tab);
      int64_t key = 0, number = 0;
      if (!ParseWhole(line.substr(tab + 1), key) || (kind > 0 && !ParseWhole(valueText, number))) continue;
      TValueCommand value;
      value.Name = valueText;
      value.Size = SizeText(static_cast<int32_t>(number));
      value.Color = static_cast<int32_t>(number);
      add(static_cast<THotKeyCode>(key), ValueCommandCaption(static_cast<uint8_t>(kind), value), true);
    }
  for (size_t i = 0; i < m.SymbolHotKeys.size(); ++i) {
    // A line is the font, the character code and the key code, TAB-separated.
    const WideString& line = m.SymbolHotKeys[i];
    const size_t last = line.rfind(u'\t');
    int64_t key = 0;
    if (last == WideString::npos || !ParseWhole(line.substr(last + 1), key)) continue;
    int32_t ch = 0;
    WideString font;
    if (m.FindSymbolByHotKey(static_cast<THotKeyCode>(key), ch, font) < 0) continue;
    add(static_cast<THotKeyCode>(key), FormatMsgW(SSymbol, {WideToUtf8(font), ch}), true);
  }
  std::sort(lines.begin(), lines.end(),
            [](const TAssignedHotKeyLine& a, const TAssignedHotKeyLine& b) { return a.Text < b.Text; });
  return lines;
}

WideString AssignedHotKeysText(const std::vector<TAssignedHotKeyLine>& lines) {
  WideString text;
  for (const TAssignedHotKeyLine& l : lines) text += l.Text + u"\r\n";
  return text;
}

void ShowAssignedHotKeys() {
  InstallFormLoader();
  std::unique_ptr<TAssignedHotKeysForm> f = CreateForm<TAssignedHotKeysForm>();
  TListBox* list = f->Find<TListBox>("LstBx");
  if (!list) return;
  f->Lines = AssignedHotKeyLines();
  for (const TAssignedHotKeyLine& l : f->Lines) list->Items.push_back(l.Text);
  list->SetItemIndex(f->Lines.empty() ? -1 : 0);
  f->ActiveControl = list;
  f->ShowModal();
}

void ShowHotKeysDialog() {
  THotKeyManager& m = HotKeyManager();
  m.UnregisterGlobalHotKeys();
  const std::string overrides = m.Overrides;
  std::vector<WideString> complex[4];
  for (int i = 0; i < 4; ++i) complex[i] = m.ComplexCmdHotKeys[i];
  // The global keys are registered again whatever the dialog did.
  struct TReregister {
    ~TReregister() { HotKeyManager().RegisterGlobalHotKeys({845}); }
  } reregister;
  const bool ok = FileCommandHost().ToolDialog && FileCommandHost().ToolDialog("THotKeysForm");
  if (ok) {
    RequestUIUpdate();
    return;
  }
  m.Overrides = overrides;
  for (int i = 0; i < 4; ++i) m.ComplexCmdHotKeys[i] = complex[i];
}
