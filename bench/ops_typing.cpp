// Typing, undo and paragraph look-ups on the document model alone: layout is a stand-in that
// does nothing here. Each case prints the median and the 99th percentile of one key (or one
// step). Prints figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Fragment.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/TextPos.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

const WideString kLine =
    u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
    u"et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
    u"aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse.";
const char16_t* const kSentence = u"The model types this sentence, word by word, one key at a time. ";
// Latin, Greek, Cyrillic, CJK and emoji (a surrogate pair) in turn.
const char16_t* const kMixed = u"Word \u03bb\u03cc\u03b3\u03bf\u03c2 \u0441\u043b\u043e\u0432\u043e \u6587\u5b57 \U0001F600 ";

// A document of count paragraphs of about length characters each (every third one bold).
std::unique_ptr<TDoc> MakeDoc(int count, int length) {
  std::unique_ptr<TDoc> doc(CreateDocWithWindow());
  WideString text;
  while (static_cast<int>(text.size()) < length) text += kLine;
  // Whole copies of the line can overshoot, so the text is cut to the exact length.
  text.resize(static_cast<size_t>(length));
  for (int i = 0; i < count; ++i) {
    // The new document already has paragraph 0, which is filled in place; only the later ones are
    // created and added to the list.
    TPar* p = i == 0 ? doc->Par(0) : CreatePar(doc.get());
    // Paragraphs 1, 4, 7 and so on are bold. The code goes in ahead of the text so that it applies
    // to all of it.
    if (i % 3 == 1) p->AppendCode(caBold, 1);
    p->AppendText(text);
    p->AppendCode(icSpecialChar, scContainerBreak);
    if (i) doc->Paragraphs->Add(p);
  }
  // The paragraphs went straight into the list, so the body's count is set by hand here, before
  // the paragraphs are canonicalized.
  doc->StoryCounts[0] = doc->ParCount();
  for (int i = 0; i < doc->ParCount(); ++i) CanonicalizePar(*doc->Par(i));
  return doc;
}

struct Figures {
  std::vector<double> costs;
  void Add(Clock::time_point t0) { costs.push_back(Seconds(t0) * 1e6); }
  // Sorts the costs in place, so their order in time is lost after the first call. With 200 costs,
  // 0.5 picks index 100 and 0.99 picks index 198; the clamp keeps a q of 1 inside the vector.
  double Quantile(double q) {
    if (costs.empty()) return 0;
    std::sort(costs.begin(), costs.end());
    return costs[std::min(costs.size() - 1, static_cast<size_t>(static_cast<double>(costs.size()) * q))];
  }
};

void Print(const char* what, Figures& f) {
  std::printf("  %-44s median %7.1f us   99th %8.1f us   (%zu)\n", what, f.Quantile(0.5), f.Quantile(0.99),
              f.costs.size());
}

// Types keys characters of text at the caret, one operation each; enterEvery > 0 presses Enter
// after that many characters (their costs also go to enters when given).
void Type(TDoc& doc, Figures& f, int keys, const char16_t* text, int enterEvery, Figures* enters = nullptr) {
  int ci = 0;
  for (int i = 0; i < keys; ++i) {
    // With enterEvery at 80, keys 79, 159 and so on are Enter. An Enter does not advance ci, so
    // the text goes on where it stopped, and it starts over at its terminating zero.
    char16_t c = enterEvery > 0 && i % enterEvery == enterEvery - 1 ? u'\r' : text[ci++];
    if (!text[ci]) ci = 0;
    WideString s(1, c);
    auto k0 = Clock::now();
    // The operation receives the address of the string as a plain argument, so s has to live until
    // the call returns.
    doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
    // Only a space is marked as a separator; every other character, Enter included, is marked as a
    // word character. The marking counts towards the key's cost.
    doc.MarkLastOperation(c == u' ' ? ofSeparator : ofWordChar);
    f.Add(k0);
    if (enters && c == u'\r') enters->Add(k0);
  }
}

void ParagraphLength(int length) {
  auto doc = MakeDoc(40, length);
  Figures f;
  // Ten paragraphs, 5 to 32 in steps of 3, get 200 keys each, which makes 2000 samples. None of
  // them is one of the bold paragraphs, whose indexes leave 1 when divided by 3.
  for (int p = 5; p < 35; p += 3) {
    doc->Caret.Pos = TTextPos{p, length / 2};
    Type(*doc, f, 200, kSentence, 0);
  }
  Print(("paragraph of " + std::to_string(length) + " characters").c_str(), f);
}

// rounds > 1 repeats the typing, for profiling.
void DocumentLength(int count, int rounds = 1) {
  auto doc = MakeDoc(count, 330);
  // The indexes are fixed before the typing, while each round of 1000 keys adds 12 paragraphs
  // through its Enters. With 1000 paragraphs and one round, the last place is still index 996
  // although the document has grown to 1024 by then. The count has to be at least 4, or the last
  // index is negative.
  const int places[3] = {3, count / 2, count - 4};
  const char* names[3] = {"start", "middle", "end"};
  Figures enters;
  for (int i = 0; i < 3; ++i) {
    Figures f;
    doc->Caret.Pos = TTextPos{places[i], 10};
    for (int r = 0; r < rounds; ++r) Type(*doc, f, 1000, kSentence, 80, &enters);
    Print((std::to_string(count) + " paragraphs, typing near the " + names[i]).c_str(), f);
  }
  Print((std::to_string(count) + " paragraphs, the Enter keys alone").c_str(), enters);
}

// Typing into a numbered list of 40 items near the start: each Enter in a list item numbers the
// lists again.
void NumberedList(int count) {
  auto doc = MakeDoc(count, 330);
  auto* list = new TAutoList();
  // The number text begins with a real zero character. It is built by count because a string made
  // from a literal would end at that zero.
  list->Levels[0].NumberText = WideString(1, u'\0') + u".";
  doc->AddList(list);
  // The handle is read only after AddList has taken the list in. Paragraphs 100 to 139 join it,
  // and the renumbering that follows happens before any key is timed.
  for (int p = 100; p < 140; ++p) doc->Par(p)->Format.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
  doc->RenumberLists();
  Figures f, enters;
  // The caret starts in the middle of the list, so the 25 Enters among the 1000 keys have items
  // both before and after them.
  doc->Caret.Pos = TTextPos{120, 10};
  Type(*doc, f, 1000, kSentence, 40, &enters);
  Print((std::to_string(count) + " paragraphs, typing in a numbered list").c_str(), f);
  Print((std::to_string(count) + " paragraphs, the Enter keys in the list").c_str(), enters);
}

void MixedScript() {
  // Fonts are enumerated ahead of the typing, so no key's cost includes it.
  FontManager()->EnumerateFonts();
  auto doc = MakeDoc(400, 330);
  Figures f;
  doc->Caret.Pos = TTextPos{200, 10};
  // Text goes in one UTF-16 unit at a time, so the emoji counts as two keys, each inserting half
  // of a surrogate pair.
  Type(*doc, f, 2000, kMixed, 80);
  Print("mixed scripts, system fonts", f);
}

void MultiRange() {
  auto doc = MakeDoc(4000, 330);
  // The ranges, of 3, 3 and 5 characters, have to be selected before the operation below, which
  // starts the typing from the selection.
  doc->Selection->SetCount(3);
  MakeTextRange(100, 0, 100, 3, *doc->Selection->Ranges(0));
  MakeTextRange(2000, 4, 2000, 7, *doc->Selection->Ranges(1));
  MakeTextRange(3900, 8, 3900, 13, *doc->Selection->Ranges(2));
  doc->DoOperation0(okBeginMultiRangeTyping);
  // The typing places, last first, as the document window types into them: one insertion at
  // each, chained into one undo step.
  std::vector<TTextPos> places;
  for (int32_t i = 0; i < doc->Fields->Count; ++i) {
    TTextRange r;
    if (doc->CopyFieldRange(doc->Fields->Get<TField>(i), r)) places.push_back(r.Start.Pos);
  }
  // Working from the last place to the first means an insertion cannot shift a place still to
  // come, even if two shared a paragraph.
  std::sort(places.begin(), places.end(), [](const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) > 0; });
  Figures f;
  for (int i = 0; i < 1000; ++i) {
    // The sentence is 64 characters long, so the index stays inside it; its last four characters
    // are not typed here.
    WideString s(1, kSentence[i % 60]);
    // One sample covers the insertions at all the places, because together they are one key for
    // the user.
    auto k0 = Clock::now();
    for (size_t k = 0; k < places.size(); ++k) {
      doc->Selection->Reset();
      // The places were recorded before the typing. After five keys, each has five characters in
      // front of the caret, so the sixth goes in at the recorded offset plus 5.
      doc->Caret.Pos = TTextPos{places[k].Par, places[k].Offset + doc->TypedAtPlaces};
      doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
      if (k > 0) doc->MarkOperationChained();
    }
    // Raised only once every place has its character; raised inside the loop, it would put the
    // later places one position too far.
    doc->TypedAtPlaces += 1;
    f.Add(k0);
  }
  Print("three ranges, 4000 paragraphs", f);
}

void HeaderEditing() {
  auto doc = MakeDoc(4000, 330);
  doc->Caret.Pos = TTextPos{2000, 0};
  doc->EditHeaderFooter(true, -1, nullptr);
  Figures f;
  Type(*doc, f, 1000, kSentence, 0);
  // The label tells whether the header was really entered, since otherwise the keys went somewhere
  // else and the figures mean something different.
  Print(doc->ActiveHeaderFooter ? "header being edited, 4000 paragraphs" : "header (not entered)", f);
}

void UndoRedo() {
  auto doc = MakeDoc(40, 330);
  doc->Caret.Pos = TTextPos{20, 10};
  Figures typing, undo, redo;
  Type(*doc, typing, 10000, kSentence, 0);
  Print("10000 characters into one paragraph", typing);
  auto t0 = Clock::now();
  // HistoryIndex points at the last step done and falls to -1 when nothing is left to undo. The
  // redo loop below mirrors this and stops when the index reaches the last entry of History.
  while (doc->HistoryIndex >= 0) {
    auto k0 = Clock::now();
    doc->Undo(true);
    undo.Add(k0);
  }
  double undoAll = Seconds(t0);
  t0 = Clock::now();
  while (doc->HistoryIndex + 1 < doc->History->Count) {
    auto k0 = Clock::now();
    doc->Redo();
    redo.Add(k0);
  }
  double redoAll = Seconds(t0);
  Print("undo, one step", undo);
  Print("redo, one step", redo);
  // The number of steps is the number of Undo calls the loop made, not the number of keys typed.
  std::printf("  undo of all %zu steps %.1f ms, redo %.1f ms\n", undo.costs.size(), undoAll * 1e3, redoAll * 1e3);
}

void EnterThenIndexes() {
  auto doc = MakeDoc(4000, 330);
  // Asks every paragraph for its index once before the Enter, so the timed sweep below measures
  // indexes asked for again after a split, not for the first time.
  for (int i = 0; i < doc->ParCount(); ++i) doc->Par(i)->GetIndex();
  doc->Caret.Pos = TTextPos{5, 10};
  WideString enter(1, u'\r');
  auto t0 = Clock::now();
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
  double split = Seconds(t0);
  t0 = Clock::now();
  int64_t sum = 0;
  // The sum is printed at the end, which keeps the compiler from dropping the calls as unused.
  for (int i = 0; i < doc->ParCount(); ++i) sum += doc->Par(i)->GetIndex();
  double indexes = Seconds(t0);
  std::printf("  Enter near the top of 4000 paragraphs %.1f us, then GetIndex of all %.1f us (%lld)\n", split * 1e6,
              indexes * 1e6, static_cast<long long>(sum));
}

// The figures of the first version of this benchmark: 4000 paragraphs, an Enter every 80 keys.
void Classic() {
  auto doc = MakeDoc(4000, 330);
  doc->Caret.Pos = TTextPos{2000, 10};
  Figures f;
  auto t0 = Clock::now();
  Type(*doc, f, 10000, kSentence, 80);
  double typing = Seconds(t0);
  t0 = Clock::now();
  int steps = 0;
  while (doc->HistoryIndex >= 0) {
    doc->Undo(true);
    ++steps;
  }
  double undo = Seconds(t0);
  Print("4000 paragraphs, 10000 keys, Enter every 80", f);
  // The rate counts keys, Enters included, while the undo steps are counted by their own loop.
  std::printf("  %.0f operations/s; undo: %d steps in %.3f s\n", 10000 / typing, steps, undo);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto run = [&](const char* name, const std::function<void()>& f) {
    // Without an argument every case runs; with one, only the case of exactly that name. An
    // unknown name runs nothing and still ends with 0.
    if (!only.empty() && only != name) return;
    std::printf("%s\n", name);
    f();
  };
  run("classic", Classic);
  run("paragraph", [] {
    for (int n : {100, 2000, 20000}) ParagraphLength(n);
  });
  run("document", [&] {
    // One size, for profiling: document <paragraphs> [rounds]
    if (argc > 2) return DocumentLength(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1);
    for (int n : {1000, 16000, 64000}) DocumentLength(n);
  });
  run("list", [] {
    for (int n : {1000, 64000}) NumberedList(n);
  });
  run("mixed", MixedScript);
  run("ranges", MultiRange);
  run("header", HeaderEditing);
  run("undo", UndoRedo);
  run("enter", EnterThenIndexes);
  return 0;
}
