// Keystrokes in a document of about 400 pages shown in an 800 x 600 window at 100 %, each timed
// from its key messages reaching the document window (key down, character, key up through the key
// road) to the repainted pixels: a letter (the line count stays), Backspace taking it back, Enter
// (a line added) and Backspace joining the paragraphs again, near the start, the middle and the
// end. Run on the generated long document and on a 400-page RTF that LibreOffice writes from the
// structured long text with its tables, in a headless window (with the pages built, lines drawn
// and pixels filled per key), then on the generated document in a window of the GTK host on a
// private X server, from the key event's arrival in the host to the paint reaching the display.
// Medians and 99th percentiles in microseconds. Prints figures; never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchKeys.h"
#include "bench/LoadBench.h"
#include "bench/NoLeakChecks.h"
#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/LongDocument.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int kUpper = 99;

// A body paragraph of several lines near the given one, shown in the window with the caret in
// the middle of its second line.
int32_t ShowPlace(TDoc& doc, int32_t near) {
  int32_t par = near;
  while (par < doc.StoryCounts[0] - 1 && (doc.ParLength(par) < 200)) ++par;
  TLinePos pos{};
  pos.Pos = TTextPos{par, 100};
  doc.ShowPos(pos);
  doc.SetCaret(par, 100, 0, 0);
  doc.Paint(0, nullptr);
  return par;
}

struct TKey {
  const char* Name;
  uint16_t Vk;
  char16_t Ch;
};
// One round at a place: each key undoes the one before, so the text ends as it began.
const TKey kRound[] = {{"letter", 'M', u'm'},
                       {"Backspace", VK_BACK, 8},
                       {"Enter", VK_RETURN, 13},
                       {"Backspace joining", VK_BACK, 8}};
constexpr size_t kRoundKeys = std::size(kRound);

struct TPlace {
  const char* Name;
  int32_t Par;
};
std::vector<TPlace> PlacesOf(TDoc& doc) {
  const int32_t body = doc.StoryCounts[0];
  return {{"start", 2}, {"middle", body / 2}, {"end", std::max(2, body - 40)}};
}

// The document's body text as a check that the rounds left it as it was.
size_t TextSize(TDoc& doc) {
  size_t n = 0;
  for (int32_t p = 0; p < doc.StoryCounts[0]; ++p) n += size_t(doc.ParLength(p)) + 1;
  return n;
}

// The keys through the headless host's key road, rounds times at each place.
void HeadlessKeys(const char* docName, TDoc& doc, THeadlessDriver& driver, int rounds) {
  TApplication& app = Application();
  // The edit keys' commands act on the active document.
  TCommandTargetScope target(&doc);
  const size_t before = TextSize(doc);
  std::printf("%s: %d pages, %d paragraphs\n", docName, doc.Pages->Count, doc.ParCount());
  for (const TPlace& place : PlacesOf(doc)) {
    ShowPlace(doc, place.Par);
    app.SetFocus(doc.Form);
    driver.Pump();
    TKeyFigures figures[kRoundKeys];
    for (int r = 0; r < rounds; ++r)
      for (size_t k = 0; k < kRoundKeys; ++k) {
        figures[k].Start();
        app.KeyInput(WM_KEYDOWN, kRound[k].Vk);
        app.CharInput(kRound[k].Ch);
        app.KeyInput(WM_KEYUP, kRound[k].Vk);
        driver.Pump();
        figures[k].Stop();
      }
    for (size_t k = 0; k < kRoundKeys; ++k)
      figures[k].Print((std::string("  ") + place.Name + ": " + kRound[k].Name).c_str(), kUpper);
  }
  if (TextSize(doc) != before) std::printf("  (the keys did not leave the text as it was)\n");
}

double Micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Runs the host's events and our messages until the condition holds or seconds pass.
bool PumpFor(TGtkHost& host, const std::function<bool()>& cond, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host.Flush();
    Application().ProcessMessages();
    usleep(50);
  }
  return true;
}

// One key pressed and released through the X server; microseconds from the press's arrival in
// the host to the window's new pixels on the display, -1 when either never came.
double KeyThroughDisplay(TGtkHost& host, TWindow* top, const TKey& key) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point arrived, shown;
  bool got = false, onScreen = false;
  host.KeyArrived = [&] {
    if (!got) arrived = Clock::now();
    got = true;
  };
  host.InjectKey(key.Vk, true);
  host.InjectKey(key.Vk, false);
  // The key's messages are handled (and the window painted) by the first pass after it arrived;
  // its pixels are on the display once the next draw of the window has gone through.
  bool ok = PumpFor(host, [&] { return got; });
  host.KeyArrived = nullptr;
  if (!ok) return -1;
  Application().ProcessMessages();
  host.WhenOnScreen(top, [&] {
    shown = Clock::now();
    onScreen = true;
  });
  if (!PumpFor(host, [&] { return onScreen; })) return -1;
  return Micros(shown - arrived);
}

void DisplayKeys(const char* docName, TDoc& doc, TGtkHost& host, TWindow* top, int rounds) {
  std::printf("%s on the display: from the key event's arrival to the paint on the display\n", docName);
  TCommandTargetScope target(&doc);
  const size_t before = TextSize(doc);
  for (const TPlace& place : PlacesOf(doc)) {
    ShowPlace(doc, place.Par);
    Application().SetFocus(doc.Form);
    PumpFor(host, [&] { return host.AllWindowsDrawn(); });
    std::vector<double> times[kRoundKeys];
    for (int r = 0; r < rounds; ++r)
      for (size_t k = 0; k < kRoundKeys; ++k)
        if (const double us = KeyThroughDisplay(host, top, kRound[k]); us >= 0) times[k].push_back(us);
    for (size_t k = 0; k < kRoundKeys; ++k) {
      const std::string name = std::string("  ") + place.Name + ": " + kRound[k].Name;
      if (times[k].empty()) {
        std::printf("%-34s no key reached the window\n", name.c_str());
        continue;
      }
      std::printf("%-34s wall %7.0f / %7.0f us  (%zu keys)\n", name.c_str(), TKeyFigures::Percentile(times[k], 50),
                  TKeyFigures::Percentile(times[k], kUpper), times[k].size());
    }
  }
  if (TextSize(doc) != before) std::printf("  (the keys did not leave the text as it was)\n");
}

void CloseWindow(TDoc& doc, TWindow* frame) {
  UnregisterOpenDoc(&doc);
  frame->Hide();
}

}  // namespace

int main() {
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  InstallCommandLayer();
  InstallDocWindow();
  // ZEX_BENCH_RULERS=1 shows both rulers, which refresh on every caret move and scroll.
  if (std::getenv("ZEX_BENCH_RULERS")) ViewSwitches()[0] = ViewSwitches()[1] = 1;
  TKeyFigures::PrintHeader(kUpper);
  // ZEX_BENCH_DISPLAY_ONLY=1 measures only the keys on the display.
  const bool displayOnly = std::getenv("ZEX_BENCH_DISPLAY_ONLY") != nullptr;
  if (!displayOnly) {
    auto doc = BuildLongDocument(400);
    TWindow* frame = ShowInWindow(*doc, 800, 600);
    HeadlessKeys("generated document", *doc, driver, 100);
    CloseWindow(*doc, frame);
  }
  if (!displayOnly) {
    loadbench::TScratch scratch("keystroke");
    const loadbench::TLibreOffice lo = loadbench::LibreOfficeIn(scratch.Path);
    const std::string rtf = loadbench::MakeLoadBenchFile(lo, scratch.Path, "rtf", "rtf");
    if (!rtf.empty()) {
      TDocOpeningOptions options;
      options.Path = Utf8ToWide(rtf);
      std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
      if (!doc->Load(options)) {
        std::printf("LibreOffice's RTF did not load\n");
      } else {
        TWindow* frame = ShowInWindow(*doc, 800, 600);
        HeadlessKeys("LibreOffice's RTF", *doc, driver, 100);
        CloseWindow(*doc, frame);
      }
    }
  }
  TXvfb xvfb;
  if (!xvfb.Start()) {
    std::printf("no X server: the keys on the display are not measured\n");
    return 0;
  }
  // The display libraries keep caches for the life of the process.
  TNoLeakChecks noLeakChecks;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (!host) {
    std::printf("no display connection: the keys on the display are not measured\n");
    return 0;
  }
  {
    auto doc = BuildLongDocument(400);
    TWindow* frame = ShowInWindow(*doc, 800, 600);
    // The pointer over the window: without a window manager the keyboard follows it.
    host->InjectMouseMove(400, 300);
    if (!PumpFor(*host, [&] { return host->AllWindowsDrawn(); }, 30))
      std::printf("the window never showed on the display\n");
    else
      DisplayKeys("generated document", *doc, *host, frame, 25);
    CloseWindow(*doc, frame);
    host->Flush();
  }
  host.reset();
  return 0;
}
