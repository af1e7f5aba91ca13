/*
 * Shows and edits the shortcut keys of commands, of values such as fonts and colours, and of
 * symbols and Format Palette entries. The dialogs work directly on the shared hot-key manager and
 * the palette's key list. Before a key is given to a new owner, TakeKeyFromOwner finds who has it
 * and asks. The large dialog writes each change to the manager at once, so ShowHotKeysDialog keeps
 * a copy of the command and value keys and puts it back unless the dialog ends with OK. The dialog
 * for a single key only hands the key back, and its caller has to store it.
 */
#include "commands/HotKeyDialogs.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "commands/Captions.h"
#include "commands/FileCommands.h"
#include "commands/StandIns.h"
#include "controls/ListBoxEx.h"
#include "controls/ToolbarImages.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "docwindow/Clipboard.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HotKeyBox.h"

namespace {

// Must run before a form that holds these controls is created, because the loader makes them by
// their registered class names.
void RegisterKeyBox() {
  RegisterComponentClass("THotKey", [](TComponent* o) -> TComponent* { return new THotKey(o); });
  RegisterListBoxEx();
}

// The list of free keys. A double click on one answers like OK: the result is set and the
// confirming step is run.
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

// Asks for one key. ExecuteHotKeyForm has to set OpenedWith and Receiver before the dialog is
// shown: the first lets an unchanged key pass without questions, the second is named as the new
// owner when the key is already in use.
class THotKeyForm : public TStdDlgForm {
 public:
  THotKeyForm() : TStdDlgForm(nullptr) {
    RegisterMethod("ChooseBtnClick", [this](TObject*) {
      THotKeyCode key = Box()->HotKey();
      // The chooser offers chords only where the box accepts them. On cancel the box keeps its
      // key.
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
    // The base class goes first because it may turn the result into something other than OK, and
    // then nothing more is to be checked.
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult != mrOk) return;
    const THotKeyCode key = Box()->HotKey();
    // No key at all, or the one the dialog opened with, can't collide with another owner.
    if (!key || key == OpenedWith) return;
    if (IsReservedHotKey(key)) {
      ShowInfo(FormatMsg(STheHotKeyIsReserved, {WideToUtf8(Box()->Text())}));
      // Clearing the result keeps the dialog open, so that another key can be entered.
      ModalResult = mrNone;
      return;
    }
    // The former owner loses the key here, before the caller has stored it for the new one.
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
  // Serves both the Copy button and the drawing of the list, so it must live as long as the form.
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
  // A lone "-" is rejected because no digit follows it. Ten digits make at most 9999999999, which
  // fits in 64 bits without overflow.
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

// The Format Palette entry (from the second on) that has the key; -1 for none.
int32_t FormatPaletteEntryOfKey(THotKeyCode key) {
  const auto& palette = HotKeyNeighbours().FormatPaletteKeys;
  for (size_t i = 1; i < palette.size(); ++i)
    if (palette[i].Key == key) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

// Lets the user pick one of the free keys. key is written only when the result is true.
bool ChooseHotKey(THotKeyCode& key, bool withChords) {
  InstallFormLoader();
  RegisterKeyBox();
  std::unique_ptr<TChooseHotKeyForm> f = CreateForm<TChooseHotKeyForm>();
  TListBox* list = f->Find<TListBox>("LstBx");
  if (!list) return false;
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, withChords);
  // The rows are added in the order of free, so the selected row is also the index of the key.
  for (THotKeyCode k : free) list->Items.push_back(HotKeyCodeText(k));
  list->SetItemIndex(free.empty() ? -1 : 0);
  f->ActiveControl = list;
  if (f->ShowModal() != mrOk) return false;
  const int index = list->ItemIndex();
  if (index < 0 || index >= static_cast<int>(free.size())) return false;
  key = free[static_cast<size_t>(index)];
  return true;
}

// On true the key may also be 0, when the user cleared the box. On false key is unchanged.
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

// True means that the key is free for the receiver, either because nobody had it or because the
// user agreed to take it away. The owners are searched in turn, commands, values, palette entries,
// then symbols, and only the first one found loses the key. How to remove it is kept in takeAway
// until the question has been answered, so a No changes nothing.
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
    // The line is remembered by its position, so the lines mustn't change between the search and
    // the answer.
    takeAway = [&m, kind, line] {
      auto& lines = m.ComplexCmdHotKeys[kind];
      lines.erase(lines.begin() + line);
    };
  } else if (const int32_t entry = FormatPaletteEntryOfKey(key); entry > 0) {
    owner = FormatMsgW(SFormatPaletteItem, {HotKeyNeighbours().FormatPaletteKeys[static_cast<size_t>(entry)].Name});
    // The palette entry itself stays; only its key is set to 0, which means none.
    takeAway = [entry] { HotKeyNeighbours().FormatPaletteKeys[static_cast<size_t>(entry)].Key = 0; };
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

// Collects the keys from the same four sources as TakeKeyFromOwner, each as the key's text, a TAB
// and the owner's name. The draw code and the copied text rely on this form.
std::vector<TAssignedHotKeyLine> AssignedHotKeyLines() {
  THotKeyManager& m = HotKeyManager();
  std::vector<TAssignedHotKeyLine> lines;
  auto add = [&lines](THotKeyCode key, const WideString& name, bool userMade) {
    WideString text = HotKeyCodeText(key) + u"\t" + name;
    // A command can stand in more than one category, so a line with the same text is added only
    // once.
    for (const TAssignedHotKeyLine& l : lines)
      if (l.Text == text) return;
    lines.push_back({std::move(text), userMade});
  };
  for (int c = 0; c < kCommandCategoryCount; ++c)
    for (TCommandId id : CommandCategory(c)) {
      const THotKeyList keys = m.GetCommandHotKeys(id);
      const THotKeyList defaults = m.GetDefaultCommandHotKeys(id);
      // Counts down with an unsigned index: the test comes before the decrement, so an empty list
      // ends at once instead of wrapping round.
      for (size_t i = keys.size(); i-- > 0;) {
        // A key that isn't among the command's defaults was given by the user, and the list shows
        // it in bold.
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
      // Kind 0 holds a font name, so only the other kinds need a number before the TAB. A line
      // that can't be read is skipped.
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
    // The font and the character come from the manager's own search by key, not from this line.
    if (m.FindSymbolByHotKey(static_cast<THotKeyCode>(key), ch, font) < 0) continue;
    add(static_cast<THotKeyCode>(key), FormatMsgW(SSymbol, {WideToUtf8(font), ch}), true);
  }
  const auto& palette = HotKeyNeighbours().FormatPaletteKeys;
  for (size_t i = 1; i < palette.size(); ++i)
    if (palette[i].Key) add(palette[i].Key, FormatMsgW(SFormatPaletteItem, {palette[i].Name}), true);
  // The text begins with the key, so the list is ordered by key and not by command.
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
  // Filled before the rows, which are made from it one for one. The draw handler below holds a
  // pointer to this member.
  f->Lines = AssignedHotKeyLines();
  for (const TAssignedHotKeyLine& l : f->Lines) list->Items.push_back(l.Text);
  // The key at a small margin, the name under the "Commands:" label, the user's keys in bold.
  const TControl* label = f->Find<TControl>("CmdLbl");
  // Both positions are relative to the dialog: a label at 160 and a list at 8 put the names at
  // 152. The minimum of 40 keeps some room for the key, and 150 serves when the label is missing.
  const int nameLeft = label ? std::max(label->Left() - list->Left(), 40) : 150;
  list->SetItemHeight(15);
  list->OwnerDraw = true;
  list->OnDrawItem = [lines = &f->Lines, nameLeft](TListBox& l, TCanvas& c, int index, const TRect& r, uint8_t state) {
    if (index < 0 || index >= static_cast<int>(lines->size())) return;
    const TAssignedHotKeyLine& line = (*lines)[static_cast<size_t>(index)];
    const bool selected = state & odSelected;
    c.FillRectColor(r, selected ? Theme::kSelection : l.Color);
    c.Font.Weight = line.UserMade ? 700 : 400;
    c.FontColor = selected ? Theme::kSelectionText : Theme::kText;
    c.BkMode = bkTransparent;
    c.TextAlign = taLeft | taTop;
    const size_t tab = line.Text.find(u'\t');
    const int y = r.top + (r.Height() - c.TextHeight(u"Ag")) / 2;
    // If there is no TAB, tab is npos and this draws the whole text.
    c.TextOut(r.left + 3, y, WideStringView(line.Text).substr(0, tab));
    if (tab != WideString::npos) c.TextOut(r.left + nameLeft, y, WideStringView(line.Text).substr(tab + 1));
  };
  list->SetItemIndex(f->Lines.empty() ? -1 : 0);
  f->ActiveControl = list;
  f->ShowModal();
}

namespace {

// The category codes of the Hot Keys dialog: the command categories, "All Commands", and the four
// kinds of keys that carry a value (fonts, font sizes, font colours, highlight colours).
constexpr int kAllCommands = 32;
// These categories get no row in the dialog.
constexpr int kCustomFirst = 7, kCustomLast = 9;
constexpr int kCategoryFirstMsg = 1444;
// Commands from this id on are left out of the command list.
constexpr TCommandId kFirstUnlistedId = 200000;

// The list of the categories and of the commands draw their items themselves.
void UseOwnDrawing(TListBox* list, std::function<void(TCanvas&, int, const TRect&, bool)> draw) {
  // Prepares the background and the colours of an item and leaves only its content to draw. The
  // row index is passed on unchecked, so draw has to deal with one out of range itself.
  list->OwnerDraw = true;
  list->OnDrawItem = [draw = std::move(draw)](TListBox& l, TCanvas& c, int index, const TRect& r, uint8_t state) {
    const bool selected = state & odSelected;
    c.FillRectColor(r, selected ? Theme::kSelection : l.Color);
    c.FontColor = selected ? Theme::kSelectionText : l.IsEnabledInTree() ? Theme::kText : Theme::kDisabledText;
    c.BkMode = bkTransparent;
    c.TextAlign = taLeft | taTop;
    draw(c, index, r, selected);
  };
}

// A text vertically centred in an item's rectangle from x on.
void ItemText(TCanvas& c, int x, const TRect& r, const WideString& text) {
  // The height is taken from a fixed sample instead of the text, so rows with and without
  // descenders sit at the same level.
  c.TextOut(x, r.top + (r.Height() - c.TextHeight(u"Ag")) / 2, text);
}

// Categories on one side, their commands or values on the other, and the keys of the selected one.
// Three vectors run parallel to list rows and must change together with them: codes_ to the
// categories, Commands to the commands, assignedKeys_ to the assigned keys. A category code from 0
// up stands for commands, a negative one for a kind of value. After a change to the manager,
// CmdLstBxClick reads the keys again so that the lists and buttons agree with it.
class THotKeysForm : public TStdDlgForm {
 public:
  // An item of the command list: its text and its object (the command id, the size in
  // half-points, the colour; unused for a font).
  struct TItem {
    WideString Text;
    int64_t Object = 0;
  };
  std::vector<TItem> Commands;
  int AllCommandsIndex = -1;

  THotKeysForm() : TStdDlgForm(nullptr) {
    RegisterMethod("CatLstBxClick", [this](TObject*) { CatLstBxClick(); });
    RegisterMethod("CmdLstBxClick", [this](TObject*) { CmdLstBxClick(); });
    RegisterMethod("RmvBtnClick", [this](TObject*) { RmvBtnClick(); });
    RegisterMethod("ChooseBtnClick", [this](TObject*) {
      THotKeyCode key = 0;
      if (ChooseHotKey(key, true)) Box()->SetHotKey(key);
    });
    RegisterMethod("AssignBtnClick", [this](TObject*) { AssignBtnClick(); });
    RegisterMethod("RestoreBtnClick", [this](TObject*) {
      Restore();
      CmdLstBxClick();
    });
    RegisterMethod("RestoreAllBtnClick", [this](TObject*) { RestoreAll(); });
    RegisterMethod("ShowAllBtnClick", [](TObject*) { ShowAssignedHotKeys(); });
  }
  const char* ClassName() const override { return "THotKeysForm"; }
  std::vector<std::string> FormClassChain() const override { return {"THotKeysForm"}; }

  TListBox* List(const char* name) const { return Find<TListBox>(name); }
  THotKey* Box() const { return Find<THotKey>("HotKey"); }
  TButton* Button(const char* name) const { return Find<TButton>(name); }
  // The other methods use these controls without testing for null, so Open and the dialog may run
  // only after this returned true.
  bool Complete() const {
    for (const char* name : {"CatLstBx", "CmdLstBx", "AssignedLstBx", "OriginalLstBx"})
      if (!List(name)) return false;
    for (const char* name : {"RmvBtn", "ChooseBtn", "AssignBtn", "RestoreBtn"})
      if (!Button(name)) return false;
    return Box() != nullptr;
  }

  // The categories, the first one selected with its commands.
  void Open() {
    TListBox* cats = List("CatLstBx");
    // Codes 0 to 30 without 7 to 9 make 28 rows, 0 to 27. "All Commands" therefore gets row 28,
    // and the value kinds follow with the codes -1 to -4.
    for (int code = 0; code <= 30; ++code) {
      if (code >= kCustomFirst && code <= kCustomLast) continue;
      WideString name = MsgW(kCategoryFirstMsg + code);
      // A name may hold a line break, but a row shows one line.
      std::replace(name.begin(), name.end(), u'\r', u' ');
      AddCategory(name, code);
    }
    AllCommandsIndex = static_cast<int>(codes_.size());
    AddCategory(MsgW(SAllCommands), kAllCommands);
    for (int kind = 0; kind < 4; ++kind) AddCategory(MsgW(SFonts + kind), -1 - kind);
    UseOwnDrawing(cats, [this](TCanvas& c, int index, const TRect& r, bool) {
      // A thin line above "All Commands" sets it off from the single categories.
      if (index == AllCommandsIndex) c.FillRectColor({r.left + 2, r.top, r.right - 2, r.top + 1}, Theme::kBorder);
      ItemText(c, r.left + 3, r, List("CatLstBx")->Items[static_cast<size_t>(index)]);
    });
    UseOwnDrawing(List("CmdLstBx"), [this](TCanvas& c, int index, const TRect& r, bool selected) {
      DrawCommandItem(c, index, r, selected);
    });
    TListBox* commands = List("CmdLstBx");
    commands->SetHandler(WM_MOUSEMOVE, [this, commands](TMessage& m) {
      // An item wider than the list shows whole as the list's hint.
      const int i = commands->ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
      TCanvas& measure = MeasureCanvas();
      SetUiFont(measure, commands->FontPixels, false);
      // i is -1 when the mouse is over no item, so it is tested before Commands is indexed. The
      // width counts the space left of the text and 4 pixels after it.
      const bool wide = i >= 0 && measure.TextWidth(Commands[static_cast<size_t>(i)].Text) + TextLeft() + 4 > commands->Width();
      commands->Hint = wide ? Commands[static_cast<size_t>(i)].Text : WideString();
      // This handler takes the place of the list's own, so the message is passed on to keep the
      // normal mouse behaviour.
      commands->DefaultHandler(m);
    });
    Box()->NoKeyText.clear();
    Box()->SetHotKey(0);
    Box()->OnHotKeyChange = [this](TObject*) { UpdateAssignButton(); };
    // The row is set first because CatLstBxClick reads it to decide which commands to show.
    cats->SetItemIndex(0);
    CatLstBxClick();
    ActiveControl = cats;
  }

  int Code() const {
    const int i = List("CatLstBx")->ItemIndex();
    // Without a selected row the first category's code, 0, is the answer.
    return i >= 0 && i < static_cast<int>(codes_.size()) ? codes_[static_cast<size_t>(i)] : 0;
  }
  bool ValueItem() const { return Code() < 0; }
  // Turns the codes -1 to -4 into the kinds 0 to 3. Meaningful only while ValueItem is true.
  int32_t Kind() const { return -1 - Code(); }
  // The selected item of the command list, or null.
  const TItem* Selected() const {
    const int i = List("CmdLstBx")->ItemIndex();
    return i >= 0 && i < static_cast<int>(Commands.size()) ? &Commands[static_cast<size_t>(i)] : nullptr;
  }
  // A font is looked up by its name, a size or a colour by its number, so only the matching field
  // is filled.
  TComplexParam Param(const TItem& item) const {
    TComplexParam p;
    if (Kind() == 0) p.Text = item.Text;
    else p.Number = static_cast<int32_t>(item.Object);
    return p;
  }
  // The name the messages give the selected item.
  WideString Caption(const TItem& item) const {
    if (!ValueItem()) return GetCommandCaption(static_cast<TCommandId>(item.Object), 2);
    TValueCommand value;
    value.Name = item.Text;
    value.Size = SizeText(static_cast<int32_t>(item.Object));
    value.Color = static_cast<int32_t>(item.Object);
    return ValueCommandCaption(static_cast<uint8_t>(Kind()), value);
  }
  // A command can have several keys, a value at most one. The result is empty if there is none.
  THotKeyList Keys(const TItem& item) const {
    THotKeyManager& m = HotKeyManager();
    if (!ValueItem()) return m.GetCommandHotKeys(static_cast<TCommandId>(item.Object));
    THotKeyCode key = 0;
    if (m.FindComplexCmdHotKeyByValue(Kind(), Param(item), key) >= 0 && key) return {key};
    return {};
  }

  void CatLstBxClick() {
    TListBox* list = List("CmdLstBx");
    // Repainting is held back until rows, scroll range and selection fit together again.
    list->LockUpdate();
    // Must come before the rows are filled, which are copies of the texts in Commands.
    FillCommands();
    list->Items.clear();
    for (const TItem& item : Commands) list->Items.push_back(item.Text);
    // Names wider than the column scroll sideways.
    TCanvas& measure = MeasureCanvas();
    SetUiFont(measure, list->FontPixels, false);
    int widest = 0;
    for (const TItem& item : Commands) widest = std::max(widest, measure.TextWidth(item.Text));
    // With a picture in front and a longest name of 200 pixels this is 24 + 200 + 4 = 228.
    list->ScrollWidth = Commands.empty() ? 0 : TextLeft() + widest + 4;
    list->SetScrollX(0);
    list->TopIndex = 0;
    list->SetItemIndex(Commands.empty() ? -1 : 0);
    list->SetEnabled(!Commands.empty());
    list->Invalidate();
    list->UnlockUpdate();
    // The selected command is a different one now, so its keys and the buttons have to follow.
    CmdLstBxClick();
  }

  void CmdLstBxClick() {
    TListBox* assigned = List("AssignedLstBx");
    TListBox* original = List("OriginalLstBx");
    const TItem* item = Selected();
    // Read before the rows are cleared. After a removal the same row is selected again if it still
    // exists, otherwise the first: with two of three keys left, row 2 falls back to row 0.
    const int keep = assigned->ItemIndex();
    assigned->Items.clear();
    original->Items.clear();
    assigned->Invalidate();
    original->Invalidate();
    assignedKeys_.clear();
    if (!item) {
      assigned->Items.push_back(MsgW(SNone));
      original->Items.push_back(MsgW(SNone));
      assigned->SetItemIndex(-1);
      // An empty category leaves nothing to give a key to, so everything that works on an item is
      // disabled.
      for (TControl* c : std::initializer_list<TControl*>{assigned, Button("RmvBtn"), Box(), Button("ChooseBtn"),
                                                          Button("RestoreBtn")})
        Enable(c, false);
      Box()->SetHotKey(0);
      UpdateAssignButton();
      return;
    }
    const THotKeyList keys = Keys(*item);
    // A value has no original keys. With an empty list here, the Restore button is enabled as soon
    // as the value has a key.
    const THotKeyList defaults = ValueItem() ? THotKeyList() : HotKeyManager().GetDefaultCommandHotKeys(static_cast<TCommandId>(item->Object));
    for (THotKeyCode k : keys) {
      assigned->Items.push_back(HotKeyCodeText(k));
      assignedKeys_.push_back(k);
    }
    Enable(assigned, !keys.empty());
    Enable(Button("RmvBtn"), !keys.empty());
    assigned->SetItemIndex(keys.empty() ? -1 : keep >= 0 && keep < static_cast<int>(keys.size()) ? keep : 0);
    Enable(Box(), true);
    Enable(Button("ChooseBtn"), true);
    for (THotKeyCode k : defaults) original->Items.push_back(HotKeyCodeText(k));
    Enable(Button("RestoreBtn"), keys != defaults);
    Box()->SetHotKey(0);
    UpdateAssignButton();
  }

  // Assigning is possible only with a selected item and a finished key that the item doesn't have
  // yet. ConfirmOK reads the button's state as the sign of a key that was entered but not
  // assigned.
  void UpdateAssignButton() {
    const TItem* item = Selected();
    const THotKeyCode key = Box()->HotKey();
    bool can = item && key && !Box()->Waiting();
    if (can) {
      const THotKeyList keys = Keys(*item);
      can = std::find(keys.begin(), keys.end(), key) == keys.end();
    }
    Button("AssignBtn")->SetEnabled(can);
  }

  // The tests that can refuse the key come before TakeKeyFromOwner, so that no other owner loses a
  // key that is then not assigned.
  void AssignBtnClick() {
    const TItem* item = Selected();
    const THotKeyCode key = Box()->HotKey();
    if (!item || !key) return;
    const WideString caption = Caption(*item);
    THotKeyManager& m = HotKeyManager();
    // A global command can't have a key of two parts. The message lists up to three default keys
    // from the manager's table, one per line.
    if (HotKeySecond(key) && !ValueItem() && IsGlobalCommand(static_cast<TCommandId>(item->Object))) {
      WideString prefixes;
      for (int32_t row = 0; row < 3 && row < m.DefaultCount(); ++row)
        prefixes += (row ? u"\r" : u"") + HotKeyCodeText(m.DefaultKey(row));
      ShowInfo(FormatMsg(STheCommandCannotBeAssociated, {caption, prefixes}));
      Box()->SetFocus();
      return;
    }
    if (IsReservedHotKey(key)) {
      ShowInfo(FormatMsg(STheHotKeyIsReserved, {Box()->Text()}));
      return;
    }
    if (!TakeKeyFromOwner(key, caption)) return;
    if (!ValueItem()) {
      m.AddCommandHotKey(static_cast<TCommandId>(item->Object), key);
    } else {
      // The old line goes first, so a value keeps a single key; a command, by contrast, collects
      // them.
      DeleteValueLine(*item);
      m.AddComplexCmdHotKey(Kind(), Param(*item), key);
    }
    CmdLstBxClick();
    Box()->SetFocus();
  }

  void RmvBtnClick() {
    const TItem* item = Selected();
    if (!item) return;
    // A value has just one key, so the selected row of the assigned list doesn't matter. For a
    // command it picks the key to remove.
    if (ValueItem()) {
      DeleteValueLine(*item);
    } else {
      const int line = List("AssignedLstBx")->ItemIndex();
      if (line < 0 || line >= static_cast<int>(assignedKeys_.size())) return;
      HotKeyManager().RemoveCommandHotKey(static_cast<TCommandId>(item->Object), assignedKeys_[static_cast<size_t>(line)]);
    }
    CmdLstBxClick();
  }

  // The selected item's original keys back; a key of them another command has now is taken from
  // it.
  void Restore() {
    const TItem* item = Selected();
    if (!item) return;
    if (ValueItem()) {
      // Having no original keys, a value is restored by losing the one it has.
      DeleteValueLine(*item);
      return;
    }
    THotKeyManager& m = HotKeyManager();
    const TCommandId id = static_cast<TCommandId>(item->Object);
    const THotKeyList defaults = m.GetDefaultCommandHotKeys(id);
    // Only command owners are asked for here, and without a question to the user. The command
    // itself is left out, as its own keys are reset by the next step.
    for (size_t i = defaults.size(); i-- > 0;)
      if (const TCommandId owner = m.FindCommandOfHotKey(defaults[i]); owner > 0 && owner != id)
        m.RemoveCommandHotKey(owner, defaults[i]);
    // Without an override the command is back on its default keys.
    m.DeleteOverride(id);
  }

  // Every command's original keys, and no key for fonts, sizes and colours (the keys of symbols
  // and of the Format Palette stay).
  void RestoreAll() {
    if (ShowMessageDlg(Msg(SDoYouWantToRestoreTheOriginal), mkConfirmation, mbYes | mbNo) != mrYes) return;
    THotKeyManager& m = HotKeyManager();
    m.Overrides.assign(4, '\0');
    // This takes effect in the manager at once, but closing the dialog without OK still brings the
    // old lines back from the copy in ShowHotKeysDialog.
    for (auto& lines : m.ComplexCmdHotKeys) lines.clear();
    CmdLstBxClick();
  }

  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    // An enabled Assign button means that the box holds a key which would be lost on closing. The
    // user is asked first, and a No keeps the dialog open.
    if (ModalResult != mrOk || !Button("AssignBtn")->Enabled()) return;
    const TItem* item = Selected();
    const std::string question =
        FormatMsg(SAreYouSureThatYouWantToClose, {Box()->Text(), item ? item->Text : WideString()});
    if (ShowMessageDlg(question, mkConfirmation, mbYes | mbNo) != mrYes) ModalResult = mrNone;
  }

 private:
  std::vector<int> codes_;
  THotKeyList assignedKeys_;
  std::map<TCommandId, std::unique_ptr<TBitmap>> glyphs_;

  void AddCategory(const WideString& name, int code) {
    List("CatLstBx")->Items.push_back(name);
    codes_.push_back(code);
  }
  // Lists and the key box take the face colour while disabled; buttons keep theirs.
  static void Enable(TControl* c, bool enabled) {
    c->SetEnabled(enabled);
    // A button returns here, before the colour is touched.
    if (dynamic_cast<TButton*>(c)) return;
    c->Color = enabled ? Theme::kFieldBack : Theme::kWindow;
    c->Invalidate();
  }
  // The same id that ShowHotKeysDialog registers again as a global key when it ends.
  static bool IsGlobalCommand(TCommandId id) { return id == 845; }
  void DeleteValueLine(const TItem& item) {
    THotKeyCode key = 0;
    const int32_t line = HotKeyManager().FindComplexCmdHotKeyByValue(Kind(), Param(item), key);
    auto& lines = HotKeyManager().ComplexCmdHotKeys[Kind()];
    // A value without a key gives a negative line, and then nothing is deleted.
    if (line >= 0 && line < static_cast<int32_t>(lines.size())) lines.erase(lines.begin() + line);
  }

  void FillCommands() {
    Commands.clear();
    const int code = Code();
    if (code >= 0) {
      TStringList list;
      // A category is passed as one bit: code 5 becomes 32. "All Commands" has the code 32, which
      // can't be shifted in 32 bits, so it gets a mask with the bits 0 to 30 set.
      AddCategoryCommands(list, code == kAllCommands ? 0x7FFFFFFFu : 1u << code);
      for (int i = 0; i < list.Count(); ++i)
        if (list.GetObject(i) < kFirstUnlistedId) Commands.push_back({list[i], list.GetObject(i)});
      // The collected commands are sorted by name; a single category keeps the order in which it
      // was delivered.
      if (code == kAllCommands)
        std::stable_sort(Commands.begin(), Commands.end(), [](const TItem& a, const TItem& b) { return a.Text < b.Text; });
      return;
    }
    switch (Kind()) {
      case 0: {
        TStringList fonts;
        FillFontNameList(fonts);
        for (int i = 0; i < fonts.Count(); ++i) Commands.push_back({fonts[i], 0});
        break;
      }
      case 1:
        // The text shows points while the object keeps half-points: 21 is shown as 10.5 with the
        // unit behind it.
        for (int32_t size : GeneralOptions.FontSizes) Commands.push_back({SizeText(size) + MsgW(SUnitSuffixPt), size});
        break;
      default: {
        // The first row is the automatic colour, named differently for text and highlight. The
        // palette follows from its second entry on.
        Commands.push_back({MsgW(Kind() == 2 ? SAuto : SNone), static_cast<int64_t>(kAutomaticColor)});
        for (size_t i = 1; i < ColorPalette.size(); ++i)
          Commands.push_back({GetColorName(static_cast<int32_t>(ColorPalette[i])), static_cast<int64_t>(ColorPalette[i])});
      }
    }
  }

  // Where the text of a command item starts: after the toolbar picture or the colour swatch.
  int TextLeft() const { return Code() >= 0 || Kind() >= 2 ? 24 : 3; }

  void DrawCommandItem(TCanvas& c, int index, const TRect& r, bool selected) {
    if (index < 0 || index >= static_cast<int>(Commands.size())) return;
    const TItem& item = Commands[static_cast<size_t>(index)];
    // The square shrinks with the row: a height of 15 gives 13, which leaves one pixel above and
    // below.
    const int side = std::min(16, r.Height() - 2);
    const TRect box{r.left + 3, r.top + (r.Height() - side) / 2, r.left + 3 + side, r.top + (r.Height() + side) / 2};
    if (Code() >= 0) {
      if (TBitmap* glyph = Glyph(static_cast<TCommandId>(item.Object))) {
        // A white ground keeps the picture looking the same on a selected row.
        c.FillRectColor(box, 0xFFFFFF);
        c.StretchDraw(box, *glyph);
      }
    } else if (Kind() >= 2) {
      const uint32_t color = static_cast<uint32_t>(item.Object);
      // The automatic value is no real colour, so it is shown as black for text and white for
      // highlight. Other values are cut to their 24 colour bits.
      c.FillRectColor(box, color == kAutomaticColor ? (Kind() == 2 ? 0x000000 : 0xFFFFFF) : color & 0xFFFFFF);
      FrameRectColor(c, box, selected ? Theme::kSelectionText : Theme::kBorder);
    } else if (Kind() == 0) {
      // A font's name in that font.
      c.Font.FaceName = item.Text;
    }
    ItemText(c, r.left + TextLeft(), r, item.Text);
  }

  TBitmap* Glyph(TCommandId id) {
    // try_emplace adds an entry only at the first request for an id. A null result is kept as
    // well, so a command without a picture isn't looked up at each repaint.
    auto [it, added] = glyphs_.try_emplace(id);
    if (added) it->second = CreateToolbarGlyph(static_cast<uint32_t>(id));
    return it->second.get();
  }
};

}  // namespace

void ShowHotKeysDialog() {
  THotKeyManager& m = HotKeyManager();
  m.UnregisterGlobalHotKeys();
  // Together with the copies of the four value lists, this is the state that comes back when the
  // dialog doesn't end with OK.
  const std::string overrides = m.Overrides;
  std::vector<WideString> complex[4];
  for (int i = 0; i < 4; ++i) complex[i] = m.ComplexCmdHotKeys[i];
  // The global keys are registered again whatever the dialog did.
  struct TReregister {
    // Runs as the function returns, after any restoring below, so the keys registered are those
    // that finally apply.
    ~TReregister() { HotKeyManager().RegisterGlobalHotKeys({845}); }
  } reregister;
  InstallFormLoader();
  RegisterKeyBox();
  bool ok = false;
  {
    std::unique_ptr<THotKeysForm> f = CreateForm<THotKeysForm>();
    // If a control is missing the dialog isn't shown, ok stays false, and the copies are put back
    // unchanged.
    if (f->Complete()) {
      f->Open();
      ok = f->ShowModal() == mrOk;
    }
  }
  if (ok) {
    RequestUIUpdate();
    return;
  }
  m.Overrides = overrides;
  for (int i = 0; i < 4; ++i) m.ComplexCmdHotKeys[i] = complex[i];
}
