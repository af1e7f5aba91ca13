// The stand-ins of shell/StandIns.h. Each does the least the main window needs; the issue that
// builds the real thing removes it from here.
#include "shell/StandIns.h"

#include <algorithm>
#include <map>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "document/ViewState.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Theme.h"
#include "shell/MainForm.h"

// ----- The bars

namespace {

// A right click on a bar opens its pop-up menu at the pointer (the menu is read when it opens:
// the bar's field may be set after the bar is made).
void PopUpOnRightClick(TWindow& bar, TPopupMenu* const& menu) {
  bar.SetHandler(WM_RBUTTONUP, [&menu](TMessage&) {
    if (!menu) return;
    const TPoint p = Application().CursorPos();
    menu->Popup(p.x, p.y);
  });
}

}  // namespace

TCommandBarBand::TCommandBarBand(TComponent* owner) : TControl(owner) {
  SetName("CommandBarBand");
  Color = Theme::kButtonFace;
  PopUpOnRightClick(*this, PopupMenu);
}
void TCommandBarBand::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

TControlBoard::TControlBoard(TComponent* owner) : TControl(owner) { Color = Theme::kButtonFace; }
void TControlBoard::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

// ----- The file dialogs

void RegisterShellComponents() {
  RegisterComponentClass("TExOpenDialog", [](TComponent* owner) -> TComponent* { return new TExOpenDialog(owner); });
  RegisterComponentClass("TExSaveDialog", [](TComponent* owner) -> TComponent* { return new TExSaveDialog(owner); });
}

// ----- The command layer

uint32_t& CommandStateWord() { return CommandStateFlags(); }
uint32_t& CommandClipboardFlags() { return CommandStateFlags(); }


// ----- The Control Boards

void ShowControlBoards() {}

// ----- The spell checker

bool SpellcheckIdleStep() { return true; }

namespace {
std::map<const TDoc*, uint8_t>& SpellcheckStates() {
  static std::map<const TDoc*, uint8_t> states;
  return states;
}
}  // namespace

uint8_t SpellcheckState(const TDoc* doc) {
  auto& states = SpellcheckStates();
  // Entries of closed documents go, so that a new document never inherits one.
  std::erase_if(states, [](const auto& e) { return !IsDocumentOpen(const_cast<TDoc*>(e.first)); });
  const auto it = states.find(doc);
  return it == states.end() ? 1 : it->second;
}
void SetSpellcheckState(const TDoc* doc, uint8_t state) { SpellcheckStates()[doc] = state; }
int32_t InstalledDictionaryCount() { return 0; }
void SaveUserWordLists() {}

// ----- Floating windows and Quick Personalization

void HideFloatingWindows() {}
bool OpenQuickPersonalization(bool) { return false; }
bool ShowWritingTargetDialog() { return false; }
