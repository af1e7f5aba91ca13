// The symbol window's character map with the real fonts: switched to a font of several thousand
// characters (its characters read and its first paint), and the selection moved one cell (the key
// and the repaint of the rows it touched). Prints figures; never fails.
#include <chrono>
#include <cstdio>

#include "bench/NoLeakChecks.h"
#include "dialogs/CharMap.h"
#include "dialogs/Symbols.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  // The font libraries keep their caches for the process.
  TNoLeakChecks noLeakChecks;
  THeadlessDriver driver;
  ShowSymbolWindow();
  TInsertSymbolForm* w = SymbolWindow();
  if (!w) return 1;
  driver.Pump();
  TCharMap* map = w->CharMap;
  const char16_t* fonts[] = {u"Liberation Serif", u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans"};
  for (const char16_t* font : fonts) {
    const auto t0 = Clock::now();
    w->SelectFontAndChar(font, 65);
    driver.Pump();
    printf("Map switched to %s (%zu characters) and painted: %.2f ms\n", WideToUtf8(font).c_str(), map->Codes.size(),
           Ms(t0));
  }
  map->SetFocus();
  constexpr int kMoves = 200;
  map->PaintedCells = 0;
  const auto t1 = Clock::now();
  for (int i = 0; i < kMoves; ++i) {
    map->Perform(WM_KEYDOWN, (i / 20) % 2 ? VK_LEFT : VK_RIGHT);
    driver.Pump();
  }
  printf("Selection moved one cell and repainted (%d moves, %.1f cells painted each): %.3f ms\n", kMoves,
         static_cast<double>(map->PaintedCells) / kMoves, Ms(t1) / kMoves);
  FreeSymbolWindow();
  return 0;
}
