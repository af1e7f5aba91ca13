// One keystroke in the generated document of about 400 pages shown in an 800 x 600 headless
// window at 100 %: from TDoc::DoOperation to the last copy to the window. Prints the median and
// the 99th percentile of wall and thread CPU time for a key that keeps the paragraph's line count
// and one that adds a line (Enter), near the start, the middle and the end, with the pages built,
// lines drawn and pixels filled per key; then Enter and Backspace as the keys run them, through
// their edit commands (3000 and 3220) from the command manager on, and a letter typed through the
// document window, from its key messages to the repainted pixels. Never fails.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchKeys.h"
#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"
#include "docwindow/DocForm.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/LongDocument.h"

namespace {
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

}  // namespace

int main() {
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  InstallCommandLayer();
  InstallDocWindow();
  // ZEX_BENCH_RULERS=1 shows both rulers, which refresh on every caret move and scroll.
  if (std::getenv("ZEX_BENCH_RULERS")) ViewSwitches()[0] = ViewSwitches()[1] = 1;
  auto doc = BuildLongDocument(400);
  TWindow* frame = ShowInWindow(*doc, 800, 600);
  std::printf("%d pages, %d paragraphs\n", doc->Pages->Count, doc->ParCount());

  const int32_t body = doc->StoryCounts[0];
  const struct {
    const char* Name;
    int32_t Par;
  } places[] = {{"start", 2}, {"middle", body / 2}, {"end", body - 40}};
  const int kKeys = 200;
  const WideString letter = u"m", enter = u"\r";
  TKeyFigures::PrintHeader();
  for (const auto& place : places) {
    // Typing a letter and taking it back: the line count stays.
    int32_t par = ShowPlace(*doc, place.Par);
    TKeyFigures same, added;
    for (int k = 0; k < kKeys; ++k) {
      const bool back = k % 2 == 1;
      TTextPos s{par, 100}, e{par, 101};
      same.Start();
      if (back)
        doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
      else
        doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&letter));
      same.Stop();
      if (back) doc->SetCaret(par, 100, 0, 0);
    }
    // Enter adds a line (a paragraph); the join afterwards is not timed.
    for (int k = 0; k < kKeys / 4; ++k) {
      par = ShowPlace(*doc, place.Par);
      added.Start();
      doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
      added.Stop();
      TTextPos s{par, 100}, e{par + 1, 0};
      doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
    }
    // The Enter and Backspace keys' commands: a paragraph added, then joined again.
    TKeyFigures enterKey, backspaceKey;
    {
      TCommandTargetScope target(doc.get());
      for (int k = 0; k < kKeys / 4; ++k) {
        ShowPlace(*doc, place.Par);
        enterKey.Start();
        ExecuteCommand(3000);
        enterKey.Stop();
        backspaceKey.Start();
        ExecuteCommand(3220);
        backspaceKey.Stop();
      }
    }
    // A letter typed through the window: its key-down, character and key-up, handled and
    // painted; taking it back is not timed.
    TApplication& app = Application();
    TKeyFigures typed;
    par = ShowPlace(*doc, place.Par);
    app.SetFocus(doc->Form);
    driver.Pump();
    for (int k = 0; k < kKeys / 2; ++k) {
      typed.Start();
      app.KeyInput(WM_KEYDOWN, 'M');
      app.CharInput(u'm');
      app.KeyInput(WM_KEYUP, 'M');
      driver.Pump();
      typed.Stop();
      TTextPos s{par, 100}, e{par, 101};
      doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
      doc->SetCaret(par, 100, 0, 0);
      driver.Pump();
    }
    same.Print((std::string(place.Name) + ": key keeps the lines").c_str());
    typed.Print((std::string(place.Name) + ": typed, key to pixels").c_str());
    added.Print((std::string(place.Name) + ": Enter").c_str());
    enterKey.Print((std::string(place.Name) + ": Enter command").c_str());
    backspaceKey.Print((std::string(place.Name) + ": Backspace command").c_str());
  }
  UnregisterOpenDoc(doc.get());
  frame->Hide();
  return 0;
}
