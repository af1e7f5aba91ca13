/*
 * Shows a modal box with a picture and a text that is put together when the form is created.
 * ShowAboutBox creates the form, its OnCreate handler fills the label, and Paint scales the
 * picture into the rectangle that PictureRect works out. The picture is loaded on first use and
 * shared by later boxes.
 */
#include "shell/About.h"

#include <memory>

#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "foundation/Units.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {
constexpr int32_t kDialogMargin = 10;

// The picture as stored; read once, it never changes.
TPNGImage& AboutPicture() {
  static std::unique_ptr<TPNGImage> picture = [] {
    auto p = std::make_unique<TPNGImage>();
    LoadPNGResource("ABOUT", *p);
    return p;
  }();
  return *picture;
}
}  // namespace

std::string VersionNumberText(int64_t n) {
  return std::to_string(n / 10000000) + "." + std::to_string(n / 100000 % 100) + "." +
         std::to_string(n / 1000 % 100) + "." + std::to_string(n % 1000);
}

std::string AboutText() {
  return FormatMsg(130, {std::string(Msg(100)), VersionNumberText(kProgramVersion),
                         std::string(IsPortableCopy() ? Msg(125) : "")});
}

TAboutForm::TAboutForm(TComponent* owner) : TFormEx(owner) {
  OnCreate = [this](TObject*) {
    if (TLabel* label = Find<TLabel>("Lbl")) label->SetCaption(Utf8ToWide(AboutText()));
    Color = Theme::kFieldBack;
  };
}

TRect TAboutForm::PictureRect() const {
  TPNGImage& p = AboutPicture();
  const int32_t margin = ScaleByGuiFont(kDialogMargin);
  return {margin, margin, margin + ScaleByGuiFont(p.GetWidth()), margin + ScaleByGuiFont(p.GetHeight())};
}

void TAboutForm::Paint(TCanvas& c) {
  TFormEx::Paint(c);
  const TRect r = PictureRect();
  // Scaled afresh for each repaint from the unscaled picture, so the size follows PictureRect and
  // no scaling loss builds up.
  std::unique_ptr<TBitmap> sized = ResizeBitmap(AboutPicture(), r.Width(), r.Height(), false);
  c.Draw(r.left, r.top, *sized);
}

void ShowAboutBox() {
  std::unique_ptr<TAboutForm> f = CreateForm<TAboutForm>(nullptr);
  f->ShowModal();
}
