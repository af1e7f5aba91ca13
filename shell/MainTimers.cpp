#include "shell/MainTimers.h"

#include "commands/HotKeys.h"

#include <malloc.h>

#include <map>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "dialogs/Symbols.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/SafeCopies.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Languages.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/UserActivity.h"
#include "layout/Lines.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "language/SpellingPass.h"
#include "language/WordForCheck.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/SettingsStandIn.h"
#include "document/Spelling.h"
#include "platform/rtl/Strings.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/DateTime.h"
#include "shell/StandIns.h"

uint64_t MemoryInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

void EmptyPools() {
  TrimListPool();
  TrimDocumentPools();
  TrimLayoutPools();
  malloc_trim(0);
}

void THousekeeping::Start() {
  AutoSaveReference = GetTickCount64();
  FirstDeferral = 0;
  AutoSaved = false;
}

bool THousekeeping::Tick() {
  // 1. Memory.
  if (Memory && Memory() > kPoolTrimMemory) {
    if (TrimPools)
      TrimPools();
    else
      EmptyPools();
  }
  // 2. The help topic of a hidden advanced tooltip is kept only until its deadline.
  const uint64_t now = GetTickCount64();
  ExpireHintHelp(static_cast<uint32_t>(now));
  // 3. Backups and safe copies wait for a pause in the input, but never longer than a minute.
  bool ran = false;
  if (QuietFor(kHousekeepingQuietMs) || (FirstDeferral != 0 && now - FirstDeferral > kHousekeepingDeferralMs)) {
    ran = true;
    const int32_t minutes = LoadSaveOptions.AutoSave;
    if (minutes > 0 && now - AutoSaveReference >= static_cast<uint64_t>(minutes) * 60000) {
      AutoSaved = true;
      for (TDoc* doc : OpenDocumentList())
        if (!doc->SpecialDoc && doc->ChangedSinceAutoSave() && doc->NeedsSaving()) doc->SafeCopyDue = 1;
      AutoSaveReference = now;
    }
    SaveHousekeepingTick();
    FirstDeferral = 0;
  } else if (FirstDeferral == 0) {
    FirstDeferral = now;
  }
  // 4. After an auto-save the settings and the user word lists are written too.
  if (AutoSaved && (!MainWindowEnabled || MainWindowEnabled())) {
    AutoSaved = false;
    if (LoadSaveOptions.AutoSave > 0) {
      StoreSymbolWindowSettings();
      HotKeyManager().SaveToSettings();
      AutoSaveSettings();
      if (SpellcheckManagerExists()) SpellcheckManager().FlushAll();
    }
  }
  // 7. Background pagination of the active document, and of the other half of a side-by-side
  // pair.
  if (TDoc* doc = GetActiveDoc()) {
    PaginationStep(*doc);
    const TSideBySideState& pair = SideBySide();
    if (pair.Docs[0] && pair.Docs[1] && (pair.Docs[0] == doc || pair.Docs[1] == doc))
      for (TDoc* half : pair.Docs)
        if (half != doc && IsDocumentOpen(half)) PaginationStep(*half);
  }
  return ran;
}

bool THousekeeping::CacheTrim() {
  TrimSharedFonts(kSharedFontsKept);
  for (TDoc* doc : OpenDocumentList())
    if (doc->ScratchBuffer) doc->ScratchBuffer->SetSize(0);
  return FontsChanged ? FontsChanged() : ReloadChangedSystemFonts();
}

bool PaginationStep(TDoc& doc) {
  if (doc.IsBusy()) return false;
  // A word left by typing is judged after a pause even when nothing else runs.
  if (doc.SpellPending && QuietFor(kHousekeepingQuietMs) && GetTickCount() - doc.SpellPendingTime >= kHousekeepingQuietMs)
    doc.FlushPendingSpellcheck(true);
  if (doc.BackgroundStopped || doc.FormattingComplete) return false;
  if (!QuietFor(kPaginationQuietMs)) return false;
  const uint64_t start = GetTickCount64();
  bool any = false;
  while (doc.PaginateInBackground()) {
    any = true;
    if (GetTickCount64() - start >= kPaginationSliceMs) break;
  }
  if (doc.BackgroundStopped) RequestUIUpdate();
  return any;
}

namespace {

constexpr int kLanguageQuestion = 41;
constexpr int32_t kNoProofing = 1024;
constexpr int kCharLanguage = 22;
constexpr uint32_t kDictionaryLoadQuietMs = 3000, kLanguageDecisionQuietMs = 5000;
constexpr uint32_t kLanguageSliceGapMs = 31, kLanguageSliceMs = 10;

// What the language check keeps of each document between slices.
struct TLanguageCheck {
  bool Asked = false;
  bool Requested = false;
  int32_t Cursor = -1;  // the next paragraph to count, walking down; -1 before the walk
  bool Walking = false;
  size_t Loading = 0;  // the next dictionary to start
  uint32_t LastSlice = 0;
  std::vector<int64_t> Rejected;  // per dictionary
  int64_t Words = 0, Characters = 0;
};

std::map<const TDoc*, TLanguageCheck>& LanguageChecks() {
  static std::map<const TDoc*, TLanguageCheck> checks;
  return checks;
}

// The state of an open document; those of closed documents are dropped.
TLanguageCheck& LanguageCheckOf(TDoc& doc) {
  auto& checks = LanguageChecks();
  for (auto it = checks.begin(); it != checks.end();)
    it = it->first != &doc && !IsDocumentOpen(const_cast<TDoc*>(it->first)) ? checks.erase(it) : std::next(it);
  return checks[&doc];
}

int32_t MarkedWords(TDoc& doc) {
  int32_t n = 0;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TSpellMarks marks;
    if (doc.Par(p)->SpellGeneration() != SpellingGeneration()) continue;
    doc.Par(p)->GetSpellMarks(marks);
    n += marks.Count;
  }
  return n;
}

// After the pass: whether the document is to be asked about its language.
void RequestLanguageCheck(TDoc& doc, TLanguageCheck& c) {
  TLanguageCheckCase k;
  k.AskedBefore = c.Asked;
  k.HeaderFooter = doc.ActiveHeaderFooter != 0;
  k.BodyParagraphs = doc.ParCount();
  k.SpellState = doc.SpellState;
  k.Dictionaries = static_cast<int32_t>(SpellcheckManager().Dictionaries.size());
  k.QuestionOff = (OptionalMessageByte(kLanguageQuestion) & 0x80) != 0;
  k.MarkedWords = MarkedWords(doc);
  if (!LanguageCheckWanted(k)) return;
  c = TLanguageCheck{};
  c.Requested = true;
}

// Counts, for every dictionary, the words of one paragraph that it rejects.
void CountParagraph(TDoc& doc, int32_t par, TLanguageCheck& c) {
  TSpellcheckManager& m = SpellcheckManager();
  const int32_t length = doc.ParLength(par);
  c.Characters += length;
  for (int32_t at = 0; at < length;) {
    TFoundWord w;
    int32_t language = 0;
    GetWordForCheck(m, doc, TTextPos{par, at}, w, language);
    if (w.Length <= 0 || w.Par != par || w.Offset + w.Length <= at) {
      ++at;
      continue;
    }
    at = w.Offset + w.Length;
    if (w.Extra || language == kNoProofing) continue;
    WideString text;
    doc.GetSpanText(w, 0, text);
    if (text.empty()) continue;
    ++c.Words;
    const TTextPos start{w.Par, w.Offset};
    for (size_t i = 0; i < m.Dictionaries.size(); ++i) {
      TSpellchecker& d = *m.Dictionaries[i];
      if (d.Active && d.CheckWord(text, &start, true, nullptr, d.Language) == sjMisspelled) ++c.Rejected[i];
    }
  }
}

// Whether some text that is not marked "no proofing" is in another language than this one.
bool HasTextOutside(TDoc& doc, int32_t language) {
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    for (int32_t k = 0; k < doc.ParLength(p); ++k) {
      const int32_t l = doc.GetCharAttr(p, k + 1, kCharLanguage);
      if (l != kNoProofing && NormalizeSpellLanguage(l) != language) return true;
    }
  return false;
}

// Gives every run of text that is not marked "no proofing" the language, and makes it the
// document's language: one undoable step.
void SetDocumentLanguage(TDoc& doc, int32_t language) {
  TPooledFragment ranges;
  ranges->SetCount(0);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const int32_t length = doc.ParLength(p);
    for (int32_t from = 0; from < length;) {
      int32_t to = from;
      while (to < length && doc.GetCharAttr(p, to + 1, kCharLanguage) != kNoProofing) ++to;
      if (to > from) {
        TTextRange r;
        MakeTextRange(p, from, p, to, r);
        ranges->InsertRange(ranges->Count(), r);
      }
      from = to + 1;
    }
  }
  if (ranges->Count() == 0) return;
  TCharFormat format = UndefinedCharFormat;
  format.Language = language;
  doc.DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(ranges.Get()), 0, reinterpret_cast<TOpArg>(&format), 0);
  if (doc.DefaultLanguage != language) {
    doc.DoOperation1(okChangeDefaultLanguage, static_cast<TOpArg>(language));
    doc.MarkOperationChained();
  }
}

// One slice of the language check; true while it has more to do.
bool LanguageCheckStep(TDoc& doc, TLanguageCheck& c) {
  TSpellcheckManager& m = SpellcheckManager();
  if (!c.Walking) {
    // Every dictionary started first, one a slice after a pause in the typing (one that cannot
    // start is tried once).
    for (; c.Loading < m.Dictionaries.size(); ++c.Loading) {
      if (m.Dictionaries[c.Loading]->Active) continue;
      if (!QuietFor(kDictionaryLoadQuietMs)) return true;
      m.Dictionaries[c.Loading++]->Activate();
      return true;
    }
    c.Walking = true;
    c.Cursor = doc.ParCount() - 1;
    c.Rejected.assign(m.Dictionaries.size(), 0);
  }
  if (c.Cursor >= 0) {
    const uint32_t now = GetTickCount();
    if (c.LastSlice && now - c.LastSlice < kLanguageSliceGapMs) return true;
    c.LastSlice = now;
    while (c.Cursor >= 0 && GetTickCount() - now < kLanguageSliceMs) CountParagraph(doc, c.Cursor--, c);
    if (c.Cursor >= 0) return true;
  }
  if (!QuietFor(kLanguageDecisionQuietMs)) return true;
  c.Requested = false;
  if (c.Rejected.size() != m.Dictionaries.size()) return false;
  int32_t defaultIndex = -1;
  for (size_t i = 0; i < m.Dictionaries.size(); ++i)
    if (NormalizeSpellLanguage(SettingDefaultLanguage()) == m.Dictionaries[i]->Language) defaultIndex = static_cast<int32_t>(i);
  const int32_t winner = LanguageCheckWinner(c.Rejected, defaultIndex, c.Words, c.Characters);
  if (winner < 0) return false;
  const int32_t language = m.Dictionaries[static_cast<size_t>(winner)]->Language;
  // Text already in that language has nothing to be asked about.
  if (!HasTextOutside(doc, language)) return false;
  c.Asked = true;
  const std::string name = WideToUtf8(GetLanguageName(static_cast<uint32_t>(language)));
  if (ShowMessageDlgById(FormatMsg(SDocumentLanguageGuess, {name}), mkConfirmation, kLanguageQuestion) == mrYes)
    SetDocumentLanguage(doc, language);
  return false;
}

}  // namespace

bool LanguageCheckSlice(TDoc* doc, bool windowEnabled, bool printPreview, uint64_t memory) {
  if (!doc || !(GeneralOptions.SCFlags & 0x80) || memory >= kLanguageCheckMemory || !windowEnabled || printPreview ||
      doc->IsReadOnly())
    return false;
  TLanguageCheck& c = LanguageCheckOf(*doc);
  if (doc->SpellState == ssChecking) {
    if (SpellingBackgroundStep(*doc)) return true;
    if (doc->SpellState == ssUnchecked || doc->SpellState == ssMisspelled) RequestLanguageCheck(*doc, c);
    return c.Requested;
  }
  return c.Requested && LanguageCheckStep(*doc, c);
}

bool LanguageCheckWanted(const TLanguageCheckCase& c) {
  if (c.AskedBefore || c.HeaderFooter || c.QuestionOff) return false;
  if (c.BodyParagraphs >= 16384) return false;
  const bool marks = (c.SpellState == 3 && c.Dictionaries >= 1) || (c.SpellState == 4 && c.Dictionaries >= 2);
  return marks && static_cast<int64_t>(c.MarkedWords) * 2 >= c.BodyParagraphs;
}

int32_t LanguageCheckWinner(const std::vector<int64_t>& rejected, int32_t defaultIndex, int64_t totalWords,
                            int64_t bodyCharacters) {
  int32_t winner = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(rejected.size()); ++i) {
    if (winner < 0 || rejected[i] < rejected[winner] ||
        (rejected[i] == rejected[winner] && i == defaultIndex))
      winner = i;
  }
  if (winner < 0) return -1;
  const int64_t r = rejected[winner];
  if (r >= totalWords - 10 || r * 10 >= totalWords * 9 || r * 70 >= bodyCharacters) return -1;
  return winner;
}
