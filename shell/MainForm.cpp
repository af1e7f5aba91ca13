#include "shell/MainForm.h"

#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Theme.h"

namespace {

constexpr char kNotBuiltYet[] = "The document window is not built yet.";
constexpr int kExitCommand = 360;

class TPlaceholderMainForm : public TForm {
 public:
  TPlaceholderMainForm() : TForm(nullptr), menu_(this) {
    SetCaption(MsgW(SProgramName));
    SetBounds(120, 100, 640, 400);
    Color = Theme::kFieldBack;
    LoadCustomMenu(&menu_, "MAIN");
    menu_.AttachTo(this);
    menu_.OnItemClick = [this](TMenuItem* item) {
      if (item->Command() == kExitCommand) Close();
    };
    // F10 and Alt with a menu's letter open the menu bar from the keyboard.
    KeyPreview = true;
    OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
      bool letter = (shift & ssAlt) && !(shift & ssCtrl) && key >= 'A' && key <= 'Z';
      if ((key == VK_F10 && !shift) || letter)
        if (menu_.KeyboardOpen(key == VK_F10 ? VK_F10 : 0, letter ? static_cast<char16_t>(key) : 0)) key = 0;
    };
    auto* text = new TLabel(this);
    text->SetCaption(Utf8ToWide(kNotBuiltYet));
    text->Color = Color;
    text->SetBounds(24, TMainMenu::BarHeight + 24, 592, 20);
    OnClose = [](TObject*) { Application().Terminate(); };
    // The session ends (an ending signal): nothing to ask, the loop ends into the shut-down.
    SetHandler(WM_ENDSESSION, [](TMessage& m) {
      if (m.WParam) Application().Terminate();
    });
  }
  const char* ClassName() const override { return "TMainForm"; }

 private:
  TMainMenu menu_;
};

}  // namespace

std::unique_ptr<TForm> CreatePlaceholderMainForm() { return std::make_unique<TPlaceholderMainForm>(); }
