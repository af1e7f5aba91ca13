/*
 * Runs the main window headless inside a scratch home to learn which points to click and what the
 * wanted button looks like, then corrects the last point against a real picture.
 * LayOutBandDropDown builds the program's global state, opens a small document, records clicks and
 * pixels, and takes the state down again. AlignOnScreen slides those pixels over the screen
 * picture, so it needs the result of the first.
 */
#include "tests/support/BandOnScreen.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/SharedObjects.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Paths.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// A button with a drop-down is two children with the same command, told apart by IsArrowPart. The
// first match among the direct children wins; null when there is none.
TCommandBarButton* FindButton(TCommandBar* bar, int32_t command, bool arrow) {
  for (TWindow* c : bar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->IsArrowPart == arrow && b->Command() == command)
      return b;
  return nullptr;
}

}  // namespace

TBandDropDown LayOutBandDropDown(const std::string& home, int width, int height, int32_t toolbar,
                                 int32_t command) {
  TBandDropDown out;
  SysForceDirectories(home);
  THeadlessDriver driver;
  const char* saved = getenv("HOME");
  // Copied, because the pointer from getenv may no longer be valid after setenv.
  const std::string savedHome = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  ResetPathState();
  ResetSettings();
  {
    TScopedMetrics metrics;
    metrics.SetResolution(96);
    // As the program block makes them before the window.
    CreateSharedObjects();
    ComputeToolbarScheme();
    InitCommandBars();
    CreateToolbarManager();
    const TToolbarSettings& bars = ToolbarManager()->ActiveSettings();
    LoadToolbarImages(bars.CompactSpacing, bars.ButtonSize);
    std::unique_ptr<TForm> form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, width, height);
    form->Show();
    // A document of its own: the program holds its document open.
    const std::string document = home + "/layout.rtf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // OpenPath gets its name.
    std::ofstream(document) << "{\\rtf1\\ansi A plain document.\\par}";
    if (GetDocDispatcher().OpenPath(Utf8ToWide(document))) {
      UpdateUI();
      driver.AdvanceClock(1000, 100);
      TCommandBarBand* band = static_cast<TMainForm2*>(form.get())->Band();
      auto centre = [](const TWindow* w) { return w->ClientToTopLevel({w->Width() / 2, w->Height() / 2}); };
      // Each pass notes the scroll button's centre before clicking it. A toolbar that shows after
      // two clicks gives right, right, then the arrow; the limit of kToolbarCount passes ends the
      // search for one that stays hidden.
      for (int i = 0; band && !band->Bars[toolbar]->Visible() && i < kToolbarCount; ++i) {
        TCommandBarButton* right = band->ScrollButtons[1];
        out.Clicks.push_back(centre(right));
        if (right->OnClick) right->OnClick(right);
      }
      TCommandBarButton* arrow = band && band->Bars[toolbar]->Visible() ? FindButton(band->Bars[toolbar], command, true) : nullptr;
      TCommandBarButton* face = arrow ? FindButton(band->Bars[toolbar], command, false) : nullptr;
      if (arrow && face) {
        out.Clicks.push_back(centre(arrow));
        const TPoint at = face->ClientToTopLevel({0, 0});
        out.Button = TRect(at.x, at.y, at.x + face->Width(), at.y + face->Height());
        form->Invalidate();
        const TBitmap& picture = *form->Buffer();
        // Right and bottom are exclusive, and AlignOnScreen indexes by this row order: in a button
        // 23 wide, x 2 of row 1 is element 25.
        for (int y = out.Button.top; y < out.Button.bottom; ++y)
          for (int x = out.Button.left; x < out.Button.right; ++x) out.Pixels.push_back(picture.GetPixel(x, y) & 0xFFFFFF);
      } else {
        out.Clicks.clear();
      }
    }
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    // The application lets go of the form before it is destroyed; the images, the manager and the
    // shared objects go after the window, in reverse of their making.
    Application().SetMainForm(nullptr);
    form.reset();
    FreeToolbarImages();
    FreeToolbarManager();
    FreeSharedObjects();
    StartupInProgress = true;
  }
  setenv("HOME", savedHome.c_str(), 1);
  ResetPathState();
  return out;
}

bool AlignOnScreen(TBandDropDown& dropDown, const TBitmap& screen, int reach) {
  if (dropDown.Clicks.empty() || dropDown.Pixels.empty()) return false;
  const TRect& b = dropDown.Button;
  const int w = b.Width(), h = b.Height();
  auto channel = [](uint32_t c, int s) { return static_cast<int>((c >> s) & 0xFF); };
  long long best = std::numeric_limits<long long>::max();
  int bestDx = 0, bestDy = 0;
  // Vertically only a quarter of reach is tried: a reach of 40 covers 40 pixels sideways and 10 up
  // or down.
  for (int dy = -reach / 4; dy <= reach / 4; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      // Places where the button would stick out of the picture are skipped; when all are, best
      // keeps its maximum and the limit below refuses it.
      if (b.left + dx < 0 || b.top + dy < 0 || b.right + dx > screen.Width() || b.bottom + dy > screen.Height()) continue;
      long long sum = 0;
      for (int y = 0; y < h && sum < best; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t p = dropDown.Pixels[static_cast<size_t>(y) * w + x];
          const uint32_t q = screen.GetPixel(b.left + dx + x, b.top + dy + y);
          for (int s = 0; s < 24; s += 8) sum += std::abs(channel(p, s) - channel(q, s));
        }
      // Ties go to the nearer place.
      if (sum < best || (sum == best && std::abs(dx) + std::abs(dy) < std::abs(bestDx) + std::abs(bestDy))) {
        best = sum;
        bestDx = dx;
        bestDy = dy;
      }
    }
  // A match leaves on average less than a tenth of the full channel range per pixel.
  if (best > static_cast<long long>(w) * h * 3 * 25) return false;
  dropDown.Clicks.back().x += bestDx;
  dropDown.Clicks.back().y += bestDy;
  return true;
}
