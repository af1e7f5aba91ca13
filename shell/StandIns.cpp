// The stand-ins of shell/StandIns.h. Each does the least the main window needs; the issue that
// builds the real thing removes it from here.
#include "shell/StandIns.h"

#include <algorithm>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Theme.h"

// ----- The bars

TCommandBarBand::TCommandBarBand(TComponent* owner) : TControl(owner) {
  SetName("CommandBarBand");
  Color = Theme::kButtonFace;
}
void TCommandBarBand::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

TDocBar::TDocBar(TComponent* owner) : TControl(owner) {
  SetName("DocBar");
  Color = Theme::kButtonFace;
}
void TDocBar::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner) {
  SetName("StatusBar");
  Color = Theme::kButtonFace;
  SetBounds(0, 0, 100, FontPixels + 1 + 2 * 3);
}

void TStatusBar::SetMessage(uint8_t kind, const WideString& text) {
  if (kind == MessageKind && text == MessageText) return;
  MessageKind = kind;
  MessageText = text;
  Invalidate();
}

int32_t TStatusBar::ProgressBlocks(int32_t pos) const {
  const int64_t range = static_cast<int64_t>(ProgressMax) - ProgressMin;
  if (range <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(pos) * 16 / range);
}

void TStatusBar::SetProgress(int32_t pos) {
  pos = std::clamp(pos, ProgressMin, std::max(ProgressMin, ProgressMax));
  if (pos == ProgressPos) return;
  const bool repaint = ProgressBlocks(pos) != ProgressBlocks(ProgressPos);
  ProgressPos = pos;
  if (repaint) Invalidate();
}

void TStatusBar::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

TControlBoard::TControlBoard(TComponent* owner) : TControl(owner) { Color = Theme::kButtonFace; }
void TControlBoard::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

// ----- The file dialogs

void RegisterShellComponents() {
  RegisterComponentClass("TExOpenDialog", [](TComponent* owner) -> TComponent* { return new TExOpenDialog(owner); });
  RegisterComponentClass("TExSaveDialog", [](TComponent* owner) -> TComponent* { return new TExSaveDialog(owner); });
}

// ----- The command layer

namespace {
int32_t menuCommandsUpdates = 0;
}  // namespace

void UpdateMenuCommands(TMenuItem*) { ++menuCommandsUpdates; }
int32_t UpdateMenuCommandsCount() { return menuCommandsUpdates; }

uint32_t& CommandStateWord() {
  static uint32_t word = 0;
  return word;
}

uint32_t& CommandClipboardFlags() {
  static uint32_t flags = 0;
  return flags;
}

THotKeyManager& THotKeyManager::Instance() {
  static THotKeyManager manager;
  return manager;
}

// ----- The spell checker

int32_t InstalledDictionaryCount() { return 0; }
void SaveUserWordLists() {}

// ----- Floating windows and Quick Personalization

void HideFloatingWindows() {}
bool OpenQuickPersonalization(bool) { return false; }
