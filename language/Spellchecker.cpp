/*
 * Judges words of one language against an ordered list of lexicons and returns correct, misspelled
 * or replaced, with suggestions where a list is passed. Activate reads the settings and fills
 * Lexicons, so it has to come before lookups. CheckWord normalises the word, applies the user's
 * options and passes it to CheckAndSuggest, which goes down through CheckWordForms and Lookup to
 * LookupIn. CheckPhrase tries a word together with its neighbours. Lexicon files are shared
 * between dictionaries through the manager's table, while the ignore, change-all and autocorrect
 * lists belong to this object. Verdict caches depend on the loaded lexicons and are emptied on
 * deactivation.
 */
#include "language/Spellchecker.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Par.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "language/Hunspell.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "language/StandIns.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// Document text can hold this code in place of a hyphen; NormalizeApostrophes turns it into '-' so
// that lexicon entries match.
constexpr WideChar kNonBreakingHyphen = 12;
// Counted in spaces, not words: an entry with 11 spaces has 12 words. It also bounds how many
// neighbours CheckPhraseInner reads on either side.
constexpr int32_t kMaxPhraseLength = 11;

bool IsLower(WideChar c) { return IsCharLowerW(c); }
bool IsUpper(WideChar c) { return IsCharUpperW(c); }

// Holds for text without capitals, so "123" and the empty string count as lower case too.
bool AllLower(WideStringView w) {
  return std::none_of(w.begin(), w.end(), [](WideChar c) { return IsUpper(c); });
}
// Also true for "123" and for empty text. Callers that mean real capitals therefore test AllUpper
// together with !AllLower.
bool AllUpper(WideStringView w) {
  return std::none_of(w.begin(), w.end(), [](WideChar c) { return IsLower(c); });
}

// The length test comes first because the sizes are unsigned: w.size() - ending.size() would wrap
// for a shorter word.
bool EndsWithText(WideStringView w, WideStringView ending) {
  return ending.size() <= w.size() && SameTextW(w.substr(w.size() - ending.size()), ending);
}

// The clitic endings tried after an English or Dutch word that is not a word itself.
const std::vector<WideString>& CliticEndings(int32_t primary) {
  // No ending here is the tail of another, so at most one can match a word and the order does not
  // matter.
  static const std::vector<WideString> english{u"'", u"'d", u"'ll", u"'re", u"'s", u"'ve"};
  static const std::vector<WideString> dutch{u"'s"};
  return primary == 19 ? dutch : english;
}

// The first clitic ending shorter than w that ends it (ignoring case), or nullptr.
const WideString* FindCliticEnding(WideStringView w, int32_t primary) {
  // The ending must be strictly shorter than the word, so the stem a caller cuts out has at least
  // one character.
  for (const WideString& e : CliticEndings(primary))
    if (e.size() < w.size() && EndsWithText(w, e)) return &e;
  return nullptr;
}

// Expands the ligatures of English and French words; true when something changed.
bool ExpandLigatures(WideString& w) {
  bool changed = false;
  // The case is taken from the whole word before anything is replaced: "Æsop" has class 1 and
  // becomes "Aesop", while "ÆSOP" has class 3 and becomes "AESOP".
  const bool capitalised = GetCaseClass(w) == 1;
  WideString out;
  // Every ligature adds one character, so this leaves room for two without a new allocation.
  out.reserve(w.size() + 2);
  for (size_t i = 0; i < w.size(); ++i) {
    const WideChar c = w[i];
    const bool startOfCapitalised = i == 0 && capitalised;
    switch (c) {
      case u'\u00C6': out += startOfCapitalised ? u"Ae" : u"AE"; changed = true; break;
      case u'\u00E6': out += u"ae"; changed = true; break;
      case u'\u0152': out += startOfCapitalised ? u"Oe" : u"OE"; changed = true; break;
      case u'\u0153': out += u"oe"; changed = true; break;
      default: out += c;
    }
  }
  if (changed) w = std::move(out);
  return changed;
}

WideString LowerWord(WideStringView w) { return LowerCaseW(w); }

// Counts a character's class while a task treats it as part of words, and gives it back after.
class TWordCharScope {
 public:
  // The characters must differ from one another. A repeated one would have its already changed
  // class saved second and put back last, leaving it part of words for good.
  explicit TWordCharScope(std::initializer_list<WideChar> chars) {
    for (WideChar c : chars) {
      saved_.emplace_back(c, IsWordSeparator(c));
      SetCharClass(c, 0);
    }
  }
  // Restoring in the destructor covers early returns and exceptions; the classes are global, so
  // other code would otherwise go on splitting words differently.
  ~TWordCharScope() {
    for (auto [c, cls] : saved_) SetCharClass(c, cls);
  }

 private:
  std::vector<std::pair<WideChar, int>> saved_;
};

// Control codes that can stand inside paragraph text. Phrase checking steps over them without
// ending the word or adding them to it.
bool IsPlaceholderCode(WideChar c) { return (c >= 2 && c <= 5) || c == 10 || c == 15 || c == 16; }
// WhiteSpaceChars may still be null; then the plain blank is the one character that counts.
bool IsSpaceChar(WideChar c) { return c == u' ' || (WhiteSpaceChars && WhiteSpaceChars->Contains(c)); }

}  // namespace

// ----- Small text functions ---------------------------------------------------------------------------

bool IsApostrophe(WideChar c) { return c == 0x27 || c == 0x60 || c == 0xB4 || c == 0x2018 || c == 0x2019; }

// Apostrophes are tested first, so a character that is also in QuoteChars becomes a single quote
// and not a double one.
WideChar NormalizeQuoteChar(WideChar c) {
  if (IsApostrophe(c)) return u'\'';
  if (QuoteChars && QuoteChars->Contains(c)) return u'"';
  return c;
}

WideString NormalizeQuotes(WideStringView text) {
  WideString out(text);
  for (WideChar& c : out) c = NormalizeQuoteChar(c);
  return out;
}

// Straightens apostrophes in place and returns the first one as it was typed, or a straight one if
// there was none. CheckWord uses the result to write suggestions in the user's own style.
WideChar NormalizeApostrophes(WideString& word) {
  WideChar first = u'\'';
  bool seen = false;
  for (WideChar& c : word) {
    if (c == kNonBreakingHyphen) c = u'-';
    else if (IsApostrophe(c)) {
      if (!seen) first = c, seen = true;
      c = u'\'';
    }
  }
  return first;
}

// Apostrophes are straightened first because the clitic endings are stored with the straight form.
// With strip, one ending at most is removed: "dog's" becomes "dog" and "dogs'" becomes "dogs".
// Words of one or two characters are left whole.
void NormalizeWordForLexicon(WideString& word, int32_t language, bool strip) {
  NormalizeApostrophes(word);
  // The low ten bits of a Windows language identifier are the primary language: 0x0409 gives 9
  // (English), 0x040C gives 12 (French), 0x0413 gives 19 (Dutch).
  const int32_t primary = language & 0x3FF;
  if (strip && (primary == 9 || primary == 19) && word.size() > 2) {
    if (word.back() == u'\'') word.pop_back();
    else if (const WideString* e = FindCliticEnding(word, primary)) word.resize(word.size() - e->size());
  }
  if (primary == 9 || primary == 12) ExpandLigatures(word);
}

// Returns 0 for no capitals, 3 for no small letters, 1 when some piece starts with a capital
// followed by no others, and 2 for the rest. "Jean-luc" gives 1, "iPhone" gives 2, and "123" gives
// 0 because that test comes first.
int32_t GetCaseClass(WideStringView w) {
  if (AllLower(w)) return 0;
  if (AllUpper(w)) return 3;
  if (w.size() >= 2) {
    size_t start = 0;
    while (start < w.size()) {
      size_t end = start;
      while (end < w.size() && w[end] != u' ' && w[end] != u'-' && !IsApostrophe(w[end])) ++end;
      if (end > start && !IsLower(w[start]) && AllLower(w.substr(start + 1, end - start - 1))) return 1;
      // Steps over the separator; at the end of the word this is one past the size, which still
      // ends the loop.
      start = end + 1;
    }
  }
  return 2;
}

// Looks at each piece between blanks, hyphens and apostrophes on its own. "iPhone" and "McDonald"
// are mixed, but "O'Neill" is not, since "O" and "Neill" are both regular.
bool IsMixedCase(WideStringView w) {
  size_t start = 0;
  while (start < w.size()) {
    size_t end = start;
    while (end < w.size() && w[end] != u' ' && w[end] != u'-' && !IsApostrophe(w[end])) ++end;
    const WideStringView piece = w.substr(start, end - start);
    const auto upper = std::count_if(piece.begin(), piece.end(), [](WideChar c) { return IsUpper(c); });
    const bool lower = std::any_of(piece.begin(), piece.end(), [](WideChar c) { return IsLower(c); });
    // A small letter is required, so "USA" is not mixed; a single leading capital as in "Word" is
    // not either.
    if (upper > 0 && lower && (IsLower(piece[0]) || upper >= 2)) return true;
    start = end + 1;
  }
  return false;
}

// Tells whether the typed case is allowed for an entry. With the entry "Paris", "Paris" and
// "PARIS" fit but "paris" does not; with the entry "paris", "Paris" fits as well, while "pARIS" is
// refused as mixed.
bool IsCaseCompatible(WideStringView typed, WideStringView entry) {
  if (typed == entry) return true;
  if (IsMixedCase(typed)) return false;
  return AllLower(entry) || AllUpper(typed);
}

int32_t CountCapitals(WideStringView w) {
  return static_cast<int32_t>(std::count_if(w.begin(), w.end(), [](WideChar c) { return IsUpper(c); }));
}

// Digits, periods and hyphens alone make a number, as in "3.14". With withDigits a single digit is
// enough, so "2nd" passes too.
bool IsNumberLike(WideStringView w, bool withDigits) {
  if (w.empty()) return false;
  const auto digit = [](WideChar c) { return c >= u'0' && c <= u'9'; };
  if (std::all_of(w.begin(), w.end(), [&](WideChar c) { return c == u'-' || c == u'.' || digit(c); })) return true;
  return withDigits && std::any_of(w.begin(), w.end(), digit);
}

// True when two equal words, ignoring case, stand in one paragraph with nothing but blanks between
// them. The output text is written only then and contains the same number of blanks, so it matches
// the text in the document.
bool IsRepeatedWord(TDoc& doc, const TTextPos& earlier, const TTextPos& later, const WideString& earlierWord,
                    const WideString& laterWord, WideString& out) {
  if (earlierWord.size() != laterWord.size() || !SameTextW(earlierWord, laterWord)) return false;
  if (earlier.Par != later.Par || earlier.Par < 0 || earlier.Par >= doc.ParCount()) return false;
  int32_t number = 0;
  // Repeated numbers such as "10 10" are ordinary text and are not reported.
  if (TryStrToInt(WideToUtf8(earlierWord), number)) return false;
  TPar& par = *doc.Par(earlier.Par);
  int32_t s = 0;
  for (int32_t i = later.Offset - 1; i > earlier.Offset && i < par.Length && par.CharAt(i) == u' '; --i) ++s;
  // For "the  the" at offsets 0 and 5 the loop counts 2 blanks, and 0 + 3 + 2 equals 5. With a
  // comma between the words the sum falls short and the pair is not a repetition.
  if (earlier.Offset + static_cast<int32_t>(earlierWord.size()) + s != later.Offset) return false;
  out = earlierWord + WideString(static_cast<size_t>(s), u' ') + laterWord;
  return true;
}

// Recognises the ending in forms such as "cat(s)", where location points at the "s" (offset 4),
// the "(" is at 3 and the ")" at 5. English accepts s and es, French e and s.
bool IsParenthesizedSuffix(TPar& par, const TTextPos& location, const WideString& word, int32_t language) {
  // At offset 0 there is no character before the word that could be the opening parenthesis.
  if (location.Offset <= 0) return false;
  const int32_t primary = language & 0x3FF;
  const WideString upper = UpperCaseW(word);
  bool suffix = false;
  if (primary == 9) suffix = upper == u"S" || upper == u"ES";
  else if (primary == 12) suffix = upper == u"E" || upper == u"S";
  if (!suffix) return false;
  const int32_t after = location.Offset + static_cast<int32_t>(word.size());
  return after < par.Length && par.CharAt(location.Offset - 1) == u'(' && par.CharAt(after) == u')';
}

// ----- The dictionary ----------------------------------------------------------------------------------

TSpellcheckDialogs& SpellcheckDialogs() {
  // One set of hooks for the whole program, created at the first call. A hook may be unset, so the
  // commands below test it before calling.
  static TSpellcheckDialogs dialogs;
  return dialogs;
}

// Reads no files; settings and lexicons wait for Activate. The lists made here exist for the whole
// life of the dictionary, whether it is active or not.
TSpellchecker::TSpellchecker(const WideString& settingsPath) : SettingsFile(settingsPath) {
  for (TStringList* list : {&HyphenatedWholeCache, &HyphenatedSplitCache}) {
    list->SetCaseSensitive(true);
    list->SetSorted(true);
  }
  for (TStringList* list : {&CheckedWords, &TypedWords, &NonStandaloneEndings, &CaseFormCache}) list->SetSorted(true);
  // Case counts in this list, so a change-all for "teh" leaves "Teh" alone. The number stored with
  // a word is its index in Replacements.
  ChangeAllLexicon = NewOwnedLexicon(true);
  ChangeAllLexicon->Replacements = std::make_unique<TStringList>();
  AutocorrectReplacementLexicon = NewOwnedLexicon(false);
  // Starts the case form cache at the current generation, so GetCaseForm has no reason to clear it
  // at its first call.
  CaseFormGeneration = ::SpellingGeneration();
}

TSpellchecker::~TSpellchecker() {
  // An exception that leaves a destructor would end the program, so failures stop here.
  try {
    Deactivate();
    SaveSettings();
  } catch (...) {
    // A dictionary that cannot write its settings at the end loses only those changes.
  }
}

// The dictionary keeps ownership through owned_. The returned pointer stays valid until
// FreeOwnedLexicon or the destructor.
TSpellcheckLexicon* TSpellchecker::NewOwnedLexicon(bool caseSensitive) {
  owned_.push_back(NewWordListLexicon());
  TSpellcheckLexicon* lexicon = owned_.back().get();
  lexicon->Editable = 1;
  if (caseSensitive) {
    // Sorting is switched off and on again around the change, so that the order and the comparison
    // agree; the binary search depends on that.
    lexicon->Words.SetSorted(false);
    lexicon->Words.SetCaseSensitive(true);
    lexicon->Words.SetSorted(true);
  }
  return lexicon;
}

// A pointer that is not in owned_ is ignored, so lexicons of the shared table cannot be deleted
// here.
void TSpellchecker::FreeOwnedLexicon(TSpellcheckLexicon* lexicon) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [lexicon](const auto& p) { return p.get() == lexicon; });
  if (it != owned_.end()) owned_.erase(it);
}

// ----- Settings file ------------------------------------------------------------------------------------

void TSpellchecker::Load() {
  try {
    // Any exception from here on leaves Loaded false, which makes Activate give up and lets a
    // later call try again.
    TIniFile ini(SettingsFile, TIniFile::imRead);
    ini.OpenSection("General");
    Language = ini.ReadIntegerInRange("Language", INT32_MIN, INT32_MAX, 0);
    // Derived from Language, so it must follow the line that reads it. Packed lexicons are
    // searched in this code page.
    CodePage = LanguageAnsiCodePage(static_cast<uint32_t>(Language));
    Hunspell = ini.ReadString("Engine", "") == "hunspell";
    UTF = ini.ReadIntegerInRange("UTF", INT32_MIN, INT32_MAX, 1) != 0;
    FrequentWords.Clear();
    try {
      for (const std::string& w : LoadWordListStrings("PRIORITYWORDS_" + std::to_string(Language & 0x3FF)))
        FrequentWords.Add(Utf8ToWide(w));
    } catch (...) {
      // The program carries the list for a few languages only.
    }
    ZozozErizCollectsWords = ini.ReadBool("ZozozErizCollectsWords", true);
    const WideString folder = DictionariesFolder();
    FixedLexiconFiles.Clear();
    EditableLexiconFiles.Clear();
    for (int kind = 0; kind < 2; ++kind) {
      ini.OpenSection(kind == 0 ? "Fixed Lexicons" : "Editable Lexicons");
      const int32_t n = ini.ReadIntegerInRange("Count", 0, 100000, 0);
      // The keys are numbered from 1, as SaveSettings writes them: "Lexicon1", "Lexicon2" and so
      // on.
      for (int32_t i = 1; i <= n; ++i) {
        // Only the name counts: a lexicon file never comes from another folder the settings name.
        const WideString name = FileNameOfPath(Utf8ToWide(ini.ReadString("Lexicon" + std::to_string(i), "")));
        if (name.empty()) continue;
        if (kind == 0) FixedLexiconFiles.Add(ResolveFixedLexicon(name));
        else EditableLexiconFiles.Add(folder + name);
      }
    }
    // For these languages the standard files replace the fixed list from the settings, provided
    // that each of them exists; if one is missing, the settings stand. The hunspell engine uses no
    // such files.
    if (!Hunspell) {
      std::vector<WideString> builtIn;
      if (Language == 0x0409) builtIn = {u"english.zlx", u"us.zlx"};
      else if (Language == 0x0809) builtIn = {u"english.zlx", u"uk.zlx"};
      else if (Language == 0x040C) builtIn = {u"fran\u00E7ais.zlx"};
      if (!builtIn.empty() &&
          std::all_of(builtIn.begin(), builtIn.end(), [&](const WideString& n) { return FileExists(folder + n); })) {
        FixedLexiconFiles.Clear();
        for (const WideString& n : builtIn) FixedLexiconFiles.Add(folder + n);
      }
    }
    CacheFile = WithoutExtension(SettingsFile) + u".cache";
    // Both word lists are optional. They are cleared first, so a language without one ends up with
    // an empty list and not with old words.
    for (auto [list, name] : {std::pair{&SingularHarbingers, "SNHARB_"}, std::pair{&PluralHarbingers, "PLHARB_"}}) {
      list->Clear();
      try {
        for (const std::string& w : LoadWordListStrings(name + std::to_string(Language & 0x3FF))) list->Add(Utf8ToWide(w));
      } catch (...) {
      }
    }
    Loaded = true;
    // The lists may differ from the file after the swap above, but that alone does not cause the
    // settings to be written.
    SettingsChanged = false;
  } catch (...) {
    Loaded = false;
  }
}

// Values equal to the defaults that Load assumes are left out, for instance UTF when it is on. The
// changed flag is cleared after Save, so a failed write can be tried again.
void TSpellchecker::SaveSettings() {
  if (!SettingsChanged) return;
  TIniFile ini(SettingsFile, TIniFile::imWrite);
  ini.OpenSection("General");
  ini.WriteInteger("Language", Language);
  if (Hunspell) ini.WriteString("Engine", "hunspell");
  if (!UTF) ini.WriteInteger("UTF", 0);
  if (!ZozozErizCollectsWords) ini.WriteBool("ZozozErizCollectsWords", false);
  for (int kind = 0; kind < 2; ++kind) {
    const TStringList& files = kind == 0 ? FixedLexiconFiles : EditableLexiconFiles;
    ini.OpenSection(kind == 0 ? "Fixed Lexicons" : "Editable Lexicons");
    // A missing count is read back as 0, so an empty list needs no entry.
    if (files.Count() != 0) ini.WriteInteger("Count", files.Count());
    for (int i = 0; i < files.Count(); ++i)
      ini.WriteString("Lexicon" + std::to_string(i + 1), WideToUtf8(FileNameOfPath(files[i])));
  }
  ini.Save();
  SettingsChanged = false;
}

void TSpellchecker::Flush() {
  for (TSpellcheckLexicon* lexicon : Lexicons)
    if (lexicon->Editable && !lexicon->Path.empty()) lexicon->SaveIfModified();
  SaveSettings();
}

void TSpellchecker::DiscardChanges() {
  // The words stay in memory; dropping the flags just prevents them from being written. A lexicon
  // with more than one user keeps its flag, since the changes may belong to another dictionary.
  SettingsChanged = false;
  for (TSpellcheckLexicon* lexicon : Lexicons)
    if (lexicon->UseCount <= 1) lexicon->Modified = 0;
}

// ----- Activation -------------------------------------------------------------------------------------------

void TSpellchecker::Activate() {
  // Starting from the inactive state prevents lexicons from being listed twice and releases what
  // an earlier activation held.
  Deactivate();
  // Settings are read once. Later activations keep the file lists as they are in memory, including
  // changes not yet saved.
  if (!Loaded) Load();
  if (!Loaded) return;
  // Without its engine a hunspell dictionary stays inactive, and no lexicon file is opened.
  if (Hunspell && !HunspellActivate(*this)) return;
  // Set before the files are loaded, so that Deactivate cleans up even if loading is broken off by
  // an exception.
  Active = true;
  if ((Language & 0x3FF) == 9) {
    NonStandaloneEndings.Clear();
    for (const char16_t* e : {u"able", u"hood", u"ion", u"ling", u"mania", u"ness", u"ology", u"phobia", u"ship",
                              u"some", u"tropism"})
      NonStandaloneEndings.Add(e);
  }
  // Runs backwards because LoadLexicon may delete the entry it works on; the indexes still to come
  // are then unaffected. The search order is therefore the reverse of the file list.
  for (int i = FixedLexiconFiles.Count() - 1; i >= 0; --i) LoadLexicon(FixedLexiconFiles, i, false);
  for (int i = EditableLexiconFiles.Count() - 1; i >= 0; --i) LoadLexicon(EditableLexiconFiles, i, true);
  if (!IgnoreAllLexicon) IgnoreAllLexicon = NewOwnedLexicon(false);
  // Deactivate frees this list, so each activation makes a new one and fills it from the current
  // autocorrect options.
  AutocorrectExceptionLexicon = NewOwnedLexicon(false);
  Lexicons.push_back(IgnoreAllLexicon);
  Lexicons.push_back(AutocorrectExceptionLexicon);
  AddAutocorrectExceptionWords();
}

void TSpellchecker::AddAutocorrectExceptionWords() {
  const TAutocorrectLangOptions& options = AutocorrectLangOptions(Language);
  for (const auto* list : {&options.CapSentEx, &options.OtherEx})
    for (const WideString& entry : *list) {
      // An empty entry would pass the test below, since a condition on no characters holds.
      if (entry.empty()) continue;
      // Only entries that are words (with at most hyphens and periods among their separators).
      const bool word = std::all_of(entry.begin(), entry.end(),
                                    [](WideChar c) { return !IsWordSeparator(c) || c == u'-' || c == u'.'; });
      // "e.g." and "approx." get in, while an entry with a blank in it does not.
      if (word) AutocorrectExceptionLexicon->AddWord(entry);
    }
}

// The loop ends because ReleaseLexicon takes its lexicon out of Lexicons. Lexicons go before the
// hunspell engine is shut down, and the flag is cleared last.
void TSpellchecker::Deactivate() {
  if (!Active) return;
  while (!Lexicons.empty()) ReleaseLexicon(Lexicons.back());
  // The objects hold pointers to the lexicons just released. Cleared to 0, they tell the user
  // commands that nothing is loaded for the entry.
  for (TStringList* files : {&FixedLexiconFiles, &EditableLexiconFiles})
    for (int i = 0; i < files->Count(); ++i) files->PutObject(i, 0);
  // The ignore-all list lives until the dictionary goes (a reactivation keeps it).
  if (AutocorrectExceptionLexicon) FreeOwnedLexicon(AutocorrectExceptionLexicon);
  AutocorrectExceptionLexicon = nullptr;
  // Cached verdicts came from the old set of lexicons and could be wrong for the next one.
  ClearCaches();
  HunspellDeactivate(*this);
  Active = false;
}

// Applies a changed set of files or options to a running dictionary; an inactive one picks them up
// when it is activated.
void TSpellchecker::Reactivate() {
  if (!Active) return;
  Deactivate();
  Activate();
}

// The case form cache is not touched here, as it is tied to the spelling generation and
// GetCaseForm clears it.
void TSpellchecker::ClearCaches() {
  CorrectWordCache.clear();
  HyphenatedWholeCache.Clear();
  HyphenatedSplitCache.Clear();
}

// ----- Lexicon files --------------------------------------------------------------------------------------

void TSpellchecker::LoadLexicon(TStringList& files, int32_t index, bool editable) {
  if (index < 0 || index >= files.Count()) return;
  const WideString path = files[index];
  // A file used by several dictionaries is loaded once and shared, so a word added through one is
  // seen by the others.
  TSharedLexiconTable& table = SpellcheckManager().SharedLexiconTable;
  TSpellcheckLexicon* lexicon = table.Find(path);
  if (!lexicon) {
    TLexiconLoad load = LoadLexiconFile(path, !Hunspell, editable);
    if (load.Lexicon) {
      if (load.Lexicon->Editable) load.Lexicon->SetWordLanguage(static_cast<uint16_t>(Language));
      for (int i = 0; i < load.Lexicon->Words.Count(); ++i) UpdatePhraseLength(load.Lexicon->Words[i]);
      lexicon = table.Add(std::move(load.Lexicon));
    } else {
      // An answer other than Yes drops the file from the list and from the settings. Yes keeps it
      // listed, so a later activation tries it again.
      if (ShowMessageDlgFmtW(Msg(1648), path, mkConfirmation, mbYesNo) != mrYes) {
        files.Delete(index);
        SettingsChanged = true;
        return;
      }
      // A fixed lexicon that cannot be read stays listed without an object, and the search goes on
      // without it.
      if (!editable) return;
      // Kept for another attempt: this run works with an empty list that is never written over
      // the file.
      lexicon = NewOwnedLexicon(false);
    }
  }
  // Counts one more dictionary that uses the lexicon; DiscardChanges relies on this number.
  ++lexicon->UseCount;
  Lexicons.push_back(lexicon);
  // Ties the file entry to its lexicon, so that AddToDictionary, EditDictionary and
  // RemoveLexiconFile can reach it by index.
  files.PutObject(index, reinterpret_cast<intptr_t>(lexicon));
}

void TSpellchecker::ReleaseLexicon(TSpellcheckLexicon* lexicon) {
  auto it = std::find(Lexicons.begin(), Lexicons.end(), lexicon);
  if (it != Lexicons.end()) Lexicons.erase(it);
  // Compared by identity before the path is looked at, because these lists have no path either and
  // would otherwise be deleted while their fields still point to them.
  if (lexicon == IgnoreAllLexicon || lexicon == AutocorrectExceptionLexicon ||
      lexicon == AutocorrectReplacementLexicon || lexicon == ChangeAllLexicon)
    return;  // the dictionary's own lists go with it
  if (lexicon->Path.empty()) {
    FreeOwnedLexicon(lexicon);
    return;
  }
  SpellcheckManager().SharedLexiconTable.Release(lexicon);
}

// A path already in either list, ignoring case, is left alone, so one file cannot be both fixed
// and editable.
void TSpellchecker::AddLexiconFile(const WideString& path, int32_t kind) {
  for (const TStringList* files : {&FixedLexiconFiles, &EditableLexiconFiles})
    for (int i = 0; i < files->Count(); ++i)
      if (SameTextW((*files)[i], path)) return;
  // An existing file is kept, since writing an empty string over it would lose the user's words.
  if (kind == lkNewEditable && !FileExists(path)) SaveStringToFile(path, std::string());
  TStringList& files = kind == lkFixed ? FixedLexiconFiles : EditableLexiconFiles;
  files.Add(path);
  // While the dictionary is inactive the path is just listed and no lexicon is attached.
  if (Active) LoadLexicon(files, files.Count() - 1, kind != lkFixed);
  SettingsChanged = true;
}

void TSpellchecker::RemoveLexiconFile(int32_t index, bool editable) {
  TStringList& files = editable ? EditableLexiconFiles : FixedLexiconFiles;
  if (index < 0 || index >= files.Count()) return;
  // The lexicon is released before the entry goes, because the entry holds the pointer to it. An
  // inactive dictionary has 0 here and nothing to release.
  if (auto* lexicon = reinterpret_cast<TSpellcheckLexicon*>(files.GetObject(index))) ReleaseLexicon(lexicon);
  files.Delete(index);
  SettingsChanged = true;
}

// Raises the number of neighbours CheckPhraseInner reads to what the entry needs: "ad hoc" has one
// space, so one word on either side is enough. The value does not shrink when entries are removed.
void TSpellchecker::UpdatePhraseLength(const WideString& entry) {
  const auto spaces = static_cast<int32_t>(std::count(entry.begin(), entry.end(), u' '));
  PhraseLength = std::max(PhraseLength, std::min(spaces, kMaxPhraseLength));
}

// ----- Code page ---------------------------------------------------------------------------------------------

std::string TSpellchecker::ToDictionaryCodePage(WideStringView text) const { return WideToCodePage(text, CodePage); }
WideString TSpellchecker::FromDictionaryCodePage(std::string_view text) const { return CodePageToWide(text, CodePage); }
// The engine has its own encoding, UTF-8 or EngineCodePage, which is separate from the code page
// of the packed lexicons.
std::string TSpellchecker::ToEngine(WideStringView text) const {
  return UTF ? WideToUtf8(text) : WideToCodePage(text, EngineCodePage);
}
WideString TSpellchecker::FromEngine(std::string_view text) const {
  return UTF ? Utf8ToWide(text) : CodePageToWide(text, EngineCodePage);
}

// ----- Lookup ---------------------------------------------------------------------------------------------------

namespace {
// With the option off, letter case plays no part in the lookups that use this test.
bool CaseMustFit() { return (GeneralOptions.SCFlags & scfCaseMustFit) != 0; }
void AddUnlessPresent(TStringList& list, const WideString& s) {
  if (list.IndexOf(s) < 0) list.Add(s);
}
}  // namespace

// Asks one lexicon, by its kind: the engine, a packed file or a word list. In collect mode it
// gathers matching entries or their corrections and does not test the case; otherwise it says
// whether the word is accepted.
bool TSpellchecker::LookupIn(TSpellcheckLexicon& lexicon, const WideString& word, uint32_t mode,
                             TStringList* suggestions) {
  // Collect mode without a list to fill is treated as a plain lookup.
  const bool collect = (mode & lmCollect) && suggestions;
  if (!lexicon.Editable && !lexicon.IsPacked()) {
    // The stand-in of the hunspell engine in the search order.
    return Hunspell && !collect && HunspellSpell(*this, word);
  }
  if (lexicon.IsPacked()) {
    // Packed entries are stored as bytes in the dictionary's code page, so the word is converted
    // before it is compared.
    const std::string bytes = ToDictionaryCodePage(word);
    const int64_t found = lexicon.FindPacked(bytes);
    if (found < 0) return false;
    auto at = static_cast<uint32_t>(found);
    if (collect) {
      // An extra part marks the entry as a known misspelling and holds its corrections, separated
      // by zero characters. An entry without one offers its own spelling.
      if (lexicon.HasExtra(at)) {
        std::string_view extra = lexicon.PackedExtra(at);
        if (extra.empty()) suggestions->Add(WideString());
        while (!extra.empty()) {
          // For the last correction no zero is found: substr then takes the rest, and the view is
          // set to empty, which ends the loop.
          const size_t nul = extra.find('\0');
          AddUnlessPresent(*suggestions, FromDictionaryCodePage(extra.substr(0, nul)));
          extra = nul == std::string_view::npos ? std::string_view() : extra.substr(nul + 1);
        }
      } else {
        AddUnlessPresent(*suggestions, FromDictionaryCodePage(lexicon.PackedWord(at)));
      }
      return true;
    }
    // Entries equal but for letter case stand side by side; the one that fits the typed case
    // decides, whichever the search met first.
    uint32_t lo = at, hi = at;
    while (lo > 0 && CompareLexiconWords(lexicon.PackedWord(lo - 1), bytes) == 0) --lo;
    while (hi + 1 < lexicon.PackedCount() && CompareLexiconWords(lexicon.PackedWord(hi + 1), bytes) == 0) ++hi;
    // With both "Polish" and "polish" stored, a typed "polish" fails on the first and is accepted
    // by the second, so one unsuitable entry must not end the search.
    for (uint32_t i = lo; i <= hi; ++i) {
      if (lexicon.HasExtra(i)) continue;  // a known misspelling
      if (!CaseMustFit() || IsCaseCompatible(word, FromDictionaryCodePage(lexicon.PackedWord(i)))) return true;
    }
    return false;
  }
  int index = 0;
  if (!lexicon.Words.Find(word, index)) return false;
  const WideString& entry = lexicon.Words[index];
  if (collect) {
    AddUnlessPresent(*suggestions, entry);
    return true;
  }
  bool found = !CaseMustFit() || IsCaseCompatible(word, entry);
  // A hit in this list means that autocorrect has a rule for the word, not that the word is right.
  // It adds the replacement as a suggestion and still returns false.
  if (found && &lexicon == AutocorrectReplacementLexicon) {
    found = false;
    if (suggestions) {
      const auto& rules = AutocorrectLangOptions(Language).RplcTxt;
      const auto rule = static_cast<size_t>(lexicon.Words.GetObject(index));
      // The stored number is an index into the rules, which are kept elsewhere, so it is checked
      // against their present count.
      if (rule < rules.size()) {
        WideString r = NormalizeQuotes(rules[rule].Replacement);
        // The replacement follows the typed case: with a rule from "teh" to "the", "TEH" offers
        // "THE" and "Teh" offers "The". A rule that changes nothing but case keeps its own
        // capitals, as adjusting them would undo it.
        if (word != rules[rule].Typed && !SameTextW(r, rules[rule].Typed)) {
          if (AllUpper(word) && !AllLower(word)) r = UpperCaseW(r);
          else if (!word.empty() && IsUpper(word[0]) && !r.empty()) r[0] = CharUpperW(r[0]);
        }
        AddUnlessPresent(*suggestions, r);
      }
    }
  }
  return found;
}

// A plain lookup stops at the first lexicon that accepts the word. Collecting and pattern searches
// go through all of them, because each may add suggestions.
bool TSpellchecker::Lookup(const WideString& word, uint32_t mode, TStringList* suggestions) {
  if (word.empty()) return false;
  if (mode & lmPattern) {
    if (!suggestions) return false;
    bool any = false;
    for (TSpellcheckLexicon* lexicon : Lexicons) {
      if (lexicon->Editable) {
        any |= SearchListPattern(*lexicon, word, *suggestions);
      } else if (lexicon->IsPacked() && word[0] < 0xFF && lexicon->PackedCount() > 0) {
        const std::string pattern = ToDictionaryCodePage(word);
        // Both bounds are inclusive. The count was tested above, since 0 - 1 would wrap to a huge
        // index.
        uint32_t lo = 0, hi = lexicon->PackedCount() - 1;
        // Entries that start with the same byte form one run, so a known first letter narrows the
        // search; a leading wildcard needs the whole lexicon.
        if (word[0] != kPatternWildcardW && !lexicon->FirstByteRun(static_cast<uint8_t>(pattern[0]), lo, hi)) continue;
        any |= SearchPackedPattern(*lexicon, pattern, lo, hi, CodePage, *suggestions);
      }
    }
    return any;
  }
  bool found = false;
  for (TSpellcheckLexicon* lexicon : Lexicons) {
    if (LookupIn(*lexicon, word, mode, suggestions)) {
      found = true;
      if (!(mode & lmCollect)) break;
    }
  }
  return found;
}

// Tries the word as it stands and then spellings that a language or a name allows. Each variant is
// looked up only after the earlier ones failed.
bool TSpellchecker::CheckWordForms(const WideString& word, int32_t language, uint32_t mode, TStringList* suggestions) {
  if (Lookup(word, mode, suggestions)) return true;
  // Swiss German writes ss for ß, while the lexicon may hold the ß form. Pairs are replaced from
  // left to right starting at the second letter: "Strasse" gives "Straße" and "Grossstadt" gives
  // "Großstadt".
  if (language == 0x0807 && word.size() > 1) {
    WideString sharp = word.substr(0, 1);
    for (size_t i = 1; i < word.size(); ++i) {
      if (word[i] == u's' && i + 1 < word.size() && word[i + 1] == u's') {
        sharp += u'\u00DF';
        ++i;
      } else {
        sharp += word[i];
      }
    }
    if (sharp != word && Lookup(sharp, mode, suggestions)) return true;
  }
  // CheckWord passes this language for French when capitals may lack their accents, so "ECOLE" is
  // accepted if "ÉCOLE" is an entry.
  if (language == 0x0C0C && !AllLower(word)) {
    static const std::pair<WideChar, const char16_t*> accents[] = {
        {u'A', u"A\u00C0\u00C1\u00C2"}, {u'E', u"E\u00C8\u00C9\u00CA"}, {u'I', u"I\u00CC\u00CD\u00CE"},
        {u'O', u"O\u00D2\u00D3\u00D4"}, {u'U', u"U\u00D9\u00DA\u00DB"}};
    std::vector<size_t> positions;
    // Only the first four matching vowels are varied. With four forms for each that is at most 256
    // combinations; without a limit the number would grow fourfold with every vowel.
    for (size_t i = 0; i < word.size() && positions.size() < 4; ++i)
      for (const auto& [base, forms] : accents)
        if (word[i] == base) positions.push_back(i);
    WideString candidate = word;
    std::function<bool(size_t)> tryFrom = [&](size_t k) -> bool {
      // The unchanged word is skipped because it was already looked up at the top.
      if (k == positions.size()) return candidate != word && Lookup(candidate, mode, suggestions);
      for (const auto& [base, forms] : accents) {
        if (word[positions[k]] != base) continue;
        for (const char16_t* f = forms; *f; ++f) {
          candidate[positions[k]] = *f;
          if (tryFrom(k + 1)) return true;
        }
        // The plain letter is put back, so the next form of an earlier vowel starts from the typed
        // text.
        candidate[positions[k]] = base;
      }
      return false;
    };
    if (!positions.empty() && tryFrom(0)) return true;
  }
  // Names in capitals with a small prefix: "McDONALD" is tried as "McDonald" and "MacDONALD" as
  // "MacDonald", the way a lexicon would hold them.
  if (word.size() >= 5 && word[0] == u'M') {
    auto upperFrom = [&](size_t k) { return AllUpper(WideStringView(word).substr(k)); };
    if (word[1] == u'c' && upperFrom(2)) {
      const WideString mc = u"Mc" + word.substr(2, 1) + LowerWord(WideStringView(word).substr(3));
      if (Lookup(mc, mode, suggestions)) return true;
    } else if (word.compare(0, 3, u"Mac") == 0 && upperFrom(3)) {
      const WideString mac = u"Mac" + word.substr(3, 1) + LowerWord(WideStringView(word).substr(4));
      if (Lookup(mac, mode, suggestions)) return true;
    }
  }
  return false;
}

void TSpellchecker::RebuildAutocorrectReplacements(int32_t language) {
  TAutocorrectLangOptions& options = AutocorrectLangOptions(language);
  // The list is rebuilt only after the rules have changed, so the call made for each checked word
  // usually costs one test.
  if (!options.ReplacementsChanged) return;
  options.ReplacementsChanged = false;
  AutocorrectReplacementLexicon->Words.Clear();
  // Runs backwards, so where two rules have the same typed text the earlier one is written last.
  for (size_t i = options.RplcTxt.size(); i-- > 0;) {
    const TAutocorrectReplacement& r = options.RplcTxt[i];
    // Replacements with format tags are not words to offer.
    if (r.Replacement.empty() || r.Replacement.find(u'[') != WideString::npos) continue;
    int at = AutocorrectReplacementLexicon->Words.AddObject(r.Typed, static_cast<intptr_t>(i));
    // Sets the rule index again in case the typed text was already in the list with the number of
    // a later rule.
    AutocorrectReplacementLexicon->Words.PutObject(at, static_cast<intptr_t>(i));
  }
}

void TSpellchecker::Suggest(const WideString& word, TStringList& suggestions) {
  // Replacements the lexicons carry for a known misspelling come first, then the engine's.
  if (Hunspell && HunspellHandle) HunspellSuggest(*this, word, suggestions);
}

// Decides in a fixed order: the change-all list, words forbidden by the user, the lexicons, then
// Roman numerals and "&". The first two end the check at once, so they overrule anything a lexicon
// says.
uint8_t TSpellchecker::CheckAndSuggest(const WideString& word, const TTextPos* location, TStringList* suggestions,
                                       int32_t language) {
  (void)location;  // counting for word completion comes with the collected words
  if (suggestions) suggestions->Clear();
  {
    int index = 0;
    if (ChangeAllLexicon->Words.Find(word, index)) {
      if (suggestions && ChangeAllLexicon->Replacements) {
        const auto r = static_cast<int>(ChangeAllLexicon->Words.GetObject(index));
        // A missing or invalid index still reports the word as replaced, just without a
        // suggestion.
        if (r >= 0 && r < ChangeAllLexicon->Replacements->Count()) suggestions->Add((*ChangeAllLexicon->Replacements)[r]);
      }
      return sjReplaced;
    }
  }
  // A word a user list holds with a leading "-" is forbidden, whatever the other lexicons say.
  const bool dashed = !word.empty() && word[0] == u'-';
  // A word typed with a leading hyphen is looked up as it is, not with a second one.
  const WideString withDash = dashed ? word : u"-" + word;
  for (size_t i = Lexicons.size(); i-- > 0;) {
    TSpellcheckLexicon& lexicon = *Lexicons[i];
    if (!lexicon.Editable) continue;
    int index = 0;
    const bool forbidden = lexicon.Words.Find(withDash, index);
    if (forbidden) {
      if (suggestions) {
        Lookup(word, lmCollect, suggestions);
        Suggest(word, *suggestions);
        // The forbidden word may itself be an entry or come from the engine, so it is removed from
        // the suggestions in both spellings.
        for (const WideString& drop : {word, u"-" + word}) {
          // Counts down because Delete moves the later items forward.
          for (int k = suggestions->Count() - 1; k >= 0; --k)
            if (SameTextW((*suggestions)[k], drop)) suggestions->Delete(k);
        }
      }
      return sjMisspelled;
    }
  }
  RebuildAutocorrectReplacements(Language);
  // Put at the end for this one check, so it is asked only when no real lexicon accepts the word.
  // Both ways out below must take it off again, or it would pile up in the search order.
  Lexicons.push_back(AutocorrectReplacementLexicon);
  uint8_t result = sjCorrect;
  try {
    if (!CheckWordForms(word, language, 0, suggestions)) result = sjMisspelled;
  } catch (...) {
    Lexicons.pop_back();
    throw;
  }
  Lexicons.pop_back();
  // Capital Roman numerals up to 2500 count as correct: "XIV" is 14 and passes, while "MMDI" is
  // 2501 and does not.
  if (result == sjMisspelled && !word.empty() &&
      std::all_of(word.begin(), word.end(), [](WideChar c) { return std::u16string_view(u"CDILMVX").find(c) != std::u16string_view::npos; }) &&
      RomanToInt(WideToAscii(word), 2501) <= 2500)
    result = sjCorrect;
  if (result == sjMisspelled && word == u"&") result = sjCorrect;
  if (result == sjMisspelled && suggestions) {
    // Entries of known misspellings carry their corrections.
    TStringList collected;
    // This second lookup ignores case, so "paris" can be offered "Paris". A separate list is used
    // because empty corrections and the word itself must be filtered out.
    Lookup(word, lmCollect, &collected);
    for (int i = 0; i < collected.Count(); ++i)
      if (!collected[i].empty() && collected[i] != word) AddUnlessPresent(*suggestions, collected[i]);
    Suggest(word, *suggestions);
  }
  return result;
}

// Runs the cheap tests first: normalising, the cache of correct words and the user's options. The
// lexicons come next, and then an English or Dutch word is tried again without its clitic ending.
uint8_t TSpellchecker::CheckWord(const WideString& word, const TTextPos* location, bool useCache,
                                 TStringList* suggestions, int32_t language) {
  WideString w = word;
  const WideChar apostrophe = NormalizeApostrophes(w);
  TSpellcheckManager& manager = SpellcheckManager();
  // Cleared first, so the bit tells whether this word had ligatures expanded and not an earlier
  // one.
  manager.Flags &= static_cast<uint8_t>(~4);
  const int32_t primary = language & 0x3FF;
  if ((primary == 9 || primary == 12) && ExpandLigatures(w)) manager.Flags |= 4;
  // The key is the normalised word, so typing it with curly or straight apostrophes hits the same
  // entry. Suggestions are left as they were.
  if (useCache && CorrectWordCache.count(w)) return sjCorrect;
  const uint32_t flags = static_cast<uint32_t>(GeneralOptions.SCFlags);
  // Words passed by an option are not put into the cache, so switching the option off takes effect
  // at the next check.
  if ((flags & scfIgnoreCapitalised) && !w.empty() && IsUpper(w[0])) return sjCorrect;
  if ((flags & scfIgnoreUpperCase) && AllUpper(w) && !AllLower(w)) return sjCorrect;
  if (IsNumberLike(w, (flags & scfIgnoreWithDigits) != 0)) return sjCorrect;
  if ((flags & scfIgnoreMixedCase) && IsMixedCase(w)) return sjCorrect;
  int32_t passed = language;
  // For French the language code serves as a switch for CheckWordForms: 0x0C0C makes it try
  // accented capitals, 0x040C does not.
  if (primary == 12)
    passed = (AutocorrectLangOptions(language).Flags & TAutocorrectLangOptions::kUnaccentedCapitals) ? 0x0C0C : 0x040C;
  uint8_t result = CheckAndSuggest(w, location, suggestions, passed);
  // Callers that pass the shared list get the suggestions raw, without the ending or the typed
  // apostrophe put back.
  const bool wanted = suggestions && suggestions != &SharedSuggestionList();
  // "O'" is excluded because its apostrophe would be cut off as an ending, and the letter "O"
  // would be judged in its place.
  if (result != sjCorrect && (primary == 9 || primary == 19) && w != u"O'" && w != u"o'") {
    if (const WideString* ending = FindCliticEnding(w, primary)) {
      const WideString stem = w.substr(0, w.size() - ending->size());
      const WideString typedEnding = w.substr(stem.size());
      // Calls itself with a shorter word, so it comes to an end, and the stem gets the same
      // options and cache as a whole word.
      result = CheckWord(stem, nullptr, useCache, suggestions, passed);
      const WideString letters = typedEnding.substr(1);
      const bool endingUpper = !letters.empty() && AllUpper(letters);
      // A correct stem does not excuse a capital ending: "dog'S" is misspelled and offers "dog's".
      // "DOG'S" stays correct because its stem is in capitals too.
      if (result == sjCorrect && ending->size() >= 2 && !(AllUpper(stem) && !AllLower(stem))) {
        if (endingUpper) {
          result = sjMisspelled;
          if (wanted) suggestions->Insert(0, stem + apostrophe + ending->substr(1));
        }
      } else if (result != sjCorrect && wanted) {
        // The suggestions are for the stem, so the ending is added back: "wrod's" gets "word" and
        // offers "word's". A capital ending is made small unless the suggestion itself is in
        // capitals.
        for (int i = 0; i < suggestions->Count(); ++i) {
          const WideString& s = (*suggestions)[i];
          const bool lowerIt = endingUpper && !(AllUpper(s) && !AllLower(s));
          suggestions->Put(i, s + (lowerIt ? LowerWord(typedEnding) : typedEnding));
        }
      }
    }
  }
  // Stored with its ending, so the next time the stem need not be worked out again.
  if (result == sjCorrect && useCache) CorrectWordCache.insert(w);
  if (result != sjCorrect && wanted) {
    for (int i = 0; i < suggestions->Count(); ++i) {
      WideString s = (*suggestions)[i];
      // Lexicon spellings have straight apostrophes; the user gets back the kind that was typed.
      std::replace(s.begin(), s.end(), u'\'', apostrophe);
      suggestions->Put(i, s);
    }
  }
  return result;
}

// ----- Phrases -------------------------------------------------------------------------------------------------

uint8_t TSpellchecker::CheckPhrase(TDoc& doc, const TTextPos& location, int32_t language, TStringList* suggestions,
                                   const WideString& word) {
  // Hyphens count as letters during the phrase check, so a hyphenated neighbour is read as one
  // word. The scope lives in this wrapper, which restores them whichever way the inner method
  // returns.
  TWordCharScope scope{u'-', kNonBreakingHyphen};
  return CheckPhraseInner(doc, location, language, suggestions, word);
}

// Collects the neighbours on both sides, joins them with the word in growing combinations and
// accepts it if one combination passes CheckAndSuggest. The location must be the start of the
// word, because the text after it is read from there.
uint8_t TSpellchecker::CheckPhraseInner(TDoc& doc, const TTextPos& location, int32_t language,
                                        TStringList* suggestions, const WideString& word) {
  if (location.Par < 0 || location.Par >= doc.ParCount()) return sjMisspelled;
  TPar& par = *doc.Par(location.Par);
  const int32_t length = par.Length;
  std::u16string text;
  {
    TPlainText plain(par);
    text.assign(plain.Text, static_cast<size_t>(std::max(length, 0)));
  }
  WideString w = word;
  NormalizeApostrophes(w);
  const int32_t primary = language & 0x3FF;
  // One neighbouring word, read from pos in the direction dir; pos moves past it.
  auto take = [&](int32_t& pos, int dir) {
    while (pos >= 0 && pos < length && IsSpaceChar(text[static_cast<size_t>(pos)])) pos += dir;
    WideString out;
    while (pos >= 0 && pos < length) {
      const WideChar c = text[static_cast<size_t>(pos)];
      if (!IsPlaceholderCode(c)) {
        if (IsWordSeparator(c)) break;
        if (dir > 0) out += c;
        else out.insert(out.begin(), c);
      }
      pos += dir;
    }
    NormalizeWordForLexicon(out, language, false);
    return out;
  };
  std::vector<WideString> before, after;
  int32_t pos = location.Offset - 1;
  // With no multi-word entries known, PhraseLength is 0 and no neighbours are read.
  for (int32_t i = 0; i < PhraseLength; ++i) {
    WideString b = take(pos, -1);
    // An empty result means a separator such as a comma or the edge of the paragraph, and a phrase
    // does not reach across that.
    if (b.empty()) break;
    before.push_back(b);  // nearest first
  }
  pos = location.Offset + static_cast<int32_t>(word.size());
  for (int32_t i = 0; i < PhraseLength; ++i) {
    WideString a = take(pos, 1);
    if (a.empty()) break;
    after.push_back(a);
  }
  uint8_t result = sjMisspelled;
  if (!before.empty() || !after.empty()) {
    auto joined = [](WideString& phrase, const WideString& next) {
      // Quote marks are joined without a blank, both when they follow the phrase and when they are
      // all it holds so far.
      const bool quote = next.size() == 1 && QuoteChars && QuoteChars->Contains(next[0]);
      const bool quoteBefore = phrase.size() == 1 && QuoteChars && QuoteChars->Contains(phrase[0]);
      if (!phrase.empty() && !quote && !quoteBefore) phrase += u' ';
      phrase += next;
    };
    // i is the number of words taken before and j the number after. For "hoc" in "ad hoc
    // committee", "hoc committee" is tried with i=0, j=1, and then "ad hoc" is found with i=1,
    // j=0.
    for (size_t i = 0; i <= before.size() && result != sjCorrect; ++i)
      for (size_t j = 0; j <= after.size() && result != sjCorrect; ++j) {
        // This is the word without neighbours, which is not a phrase.
        if (i == 0 && j == 0) continue;
        WideString phrase;
        // The nearest word was stored first, so going down from i gives the order in the text.
        for (size_t k = i; k-- > 0;) joined(phrase, before[k]);
        joined(phrase, w);
        const size_t frontLen = phrase.size() - w.size();
        for (size_t k = 0; k < j; ++k) joined(phrase, after[k]);
        const size_t backLen = phrase.size() - frontLen - w.size();
        // Only hyphens outside the checked word are counted, so the cuts below cannot run through
        // it.
        const auto hyphensFront = std::count(phrase.begin(), phrase.begin() + static_cast<long>(frontLen), u'-');
        const auto hyphensBack = std::count(phrase.end() - static_cast<long>(backLen), phrase.end(), u'-');
        // Drops hyphenated parts at the outer ends, since a phrase may be part of a compound:
        // "semi-ad hoc" is also tried as "ad hoc", and "ad hoc-based" likewise.
        for (long hf = 0; hf <= hyphensFront && result != sjCorrect; ++hf)
          for (long hb = 0; hb <= hyphensBack && result != sjCorrect; ++hb) {
            size_t from = 0, to = phrase.size();
            for (long h = 0; h < hf; ++h) from = phrase.find(u'-', from) + 1;
            for (long h = 0; h < hb; ++h) to = phrase.rfind(u'-', to - 1);
            WideString piece = phrase.substr(from, to - from);
            uint8_t r = CheckAndSuggest(piece, nullptr, nullptr, language);
            // A phrase with a clitic gets a second try without it, so "attorney general's" is
            // accepted through "attorney general".
            if (r != sjCorrect && primary == 9 && piece.find(u'\'') != WideString::npos) {
              NormalizeWordForLexicon(piece, language, true);
              r = CheckAndSuggest(piece, nullptr, nullptr, language);
            }
            if (r == sjCorrect) result = sjCorrect;
          }
      }
  }
  // Handles endings in parentheses: for "cat(s)" the stem "cat" is read backwards from the
  // parenthesis and "cats" is checked. The offset must be at least 2 to leave room for the "(" and
  // one letter.
  if (result != sjCorrect && primary == 9 && location.Offset >= 2) {
    const WideString upper = UpperCaseW(word);
    const bool suffix = upper == u"S" || (word.size() == 2 && upper == u"ES");
    const int32_t end = location.Offset + static_cast<int32_t>(word.size());
    if (suffix && end < length && text[static_cast<size_t>(location.Offset - 1)] == u'(' &&
        text[static_cast<size_t>(end)] == u')') {
      int32_t p = location.Offset - 2;
      WideString stem;
      while (p >= 0 && !IsWordSeparator(text[static_cast<size_t>(p)])) {
        if (!IsPlaceholderCode(text[static_cast<size_t>(p)])) stem.insert(stem.begin(), text[static_cast<size_t>(p)]);
        --p;
      }
      if (!stem.empty()) {
        if (CheckAndSuggest(stem + word, nullptr, nullptr, language) == sjCorrect) {
          result = sjCorrect;
        } else if (suggestions) {
          // If the typed ending fails, the other one is tried: "box(s)" gives "boxs", then
          // "boxes", and "es" is offered as a replacement for the text in the parentheses.
          WideString other;
          if (word == u"s") other = u"es";
          else if (word == u"S") other = u"ES";
          else other = word.substr(1, 1);
          if (CheckAndSuggest(stem + other, nullptr, nullptr, language) == sjCorrect) {
            suggestions->Clear();
            suggestions->Add(other);
          }
        }
      }
    }
    result = result == sjCorrect ? sjCorrect : sjMisspelled;
  }
  return result;
}

// ----- Case forms --------------------------------------------------------------------------------------------

WideString TSpellchecker::GetCaseForm(const WideString& word) {
  // Cached forms hold for one spelling generation. Once the number has moved on, a form may have a
  // different answer, so the cache is emptied.
  if (CaseFormGeneration != ::SpellingGeneration()) {
    CaseFormCache.Clear();
    CaseFormGeneration = ::SpellingGeneration();
  }
  int index = 0;
  if (CaseFormCache.Find(word, index)) {
    // Object 0 marks a form confirmed by the dictionary, returned however the word was typed.
    // Object 1 marks an unknown word, for which the form with the fewest capitals is kept.
    if (CaseFormCache.GetObject(index) == 0) return CaseFormCache[index];
    const WideString cached = CaseFormCache[index];
    if (word == cached) return word;
    // After "ZOZO" with 4 capitals, "Zozo" with 1 replaces it; a later "ZOZO" then gets "Zozo"
    // back.
    if (CountCapitals(word) > CountCapitals(cached)) return cached;
    // Deleted and added again, not overwritten, so the sorted list stays in order.
    CaseFormCache.Delete(index);
    CaseFormCache.AddObject(word, 1);
    return word;
  }
  const WideString lower = LowerWord(word);
  TStringList& shared = SharedSuggestionList();
  // The small form is tried first. If it fails and the first suggestion differs just in case, as
  // "Paris" does for "paris", that suggestion is the proper form.
  if (CheckWord(lower, nullptr, true, &shared, Language) != sjCorrect) {
    if (shared.Count() > 0 && SameTextW(shared[0], lower)) {
      const WideString form = shared[0];
      CaseFormCache.AddObject(form, 0);
      return form;
    }
    CaseFormCache.AddObject(word, 1);
    return word;
  }
  CaseFormCache.AddObject(lower, 0);
  return lower;
}

// ----- User commands -----------------------------------------------------------------------------------------

void TSpellchecker::IgnoreAll(const WideString& word) {
  WideString w = word;
  // The clitic ending is removed, so ignoring "Zozo's" covers "Zozo" as well.
  NormalizeWordForLexicon(w, Language, true);
  // The command may come before the first activation. Activate then finds the list and puts it
  // into the search order.
  if (!IgnoreAllLexicon) IgnoreAllLexicon = NewOwnedLexicon(false);
  IgnoreAllLexicon->AddWord(w);
  SpellcheckManager().ResetAll();
  if (SpellcheckDialogs().RepaintSpellMarks) SpellcheckDialogs().RepaintSpellMarks();
}

bool TSpellchecker::AddToDictionary(const WideString& word, int32_t index) {
  // A negative index means that no user dictionary has been chosen: one is created or reused, and
  // it becomes the chosen one.
  if (index < 0) {
    AddLexiconFile(MakeUserDictionaryPath(), lkNewEditable);
    index = 0;
    ChosenUserDictionary = 0;
  }
  WideString w = word;
  NormalizeWordForLexicon(w, Language, true);
  auto& dialogs = SpellcheckDialogs();
  // The hook may change the case of the word before it is stored. If it refuses or is not set,
  // nothing is added.
  if (!dialogs.AdjustWordCase || !dialogs.AdjustWordCase(w, Language)) return false;
  // The entry's object is 0 until the lexicons are loaded, so activation has to come before it is
  // read.
  if (!Active) Activate();
  if (index >= EditableLexiconFiles.Count()) return false;
  auto* lexicon = reinterpret_cast<TSpellcheckLexicon*>(EditableLexiconFiles.GetObject(index));
  if (!lexicon) return false;
  lexicon->AddWord(w);
  lexicon->Modified = 1;
  // If the new entry has several words, CheckPhraseInner must read enough neighbours to find it.
  UpdatePhraseLength(w);
  SpellcheckManager().ResetAll();
  if (dialogs.RepaintSpellMarks) dialogs.RepaintSpellMarks();
  return true;
}

void TSpellchecker::EditDictionary(int32_t index) {
  if (index < 0) {
    AddLexiconFile(MakeUserDictionaryPath(), lkNewEditable);
    index = 0;
    ChosenUserDictionary = 0;
  }
  if (!Active) Activate();
  if (index >= EditableLexiconFiles.Count()) return;
  auto* lexicon = reinterpret_cast<TSpellcheckLexicon*>(EditableLexiconFiles.GetObject(index));
  auto& dialogs = SpellcheckDialogs();
  if (!lexicon || !dialogs.EditWordList) return;
  // The user edits a copy, so cancelling the dialog leaves the lexicon as it was.
  TStringList words;
  for (int i = 0; i < lexicon->Words.Count(); ++i) words.Add(lexicon->Words[i]);
  if (!dialogs.EditWordList(words, FormatMsgW(1672, {FileNameOfPath(EditableLexiconFiles[index])}))) return;
  lexicon->Words.Clear();
  for (int i = 0; i < words.Count(); ++i) {
    // Blank lines left in the editor are dropped and do not become entries.
    if (words[i].empty()) continue;
    lexicon->AddWord(words[i]);
    UpdatePhraseLength(words[i]);
  }
  // Marks the list for the next Flush. This is set even if the user confirmed without a change.
  lexicon->Modified = 1;
  SpellcheckManager().ResetAll();
  if (dialogs.RepaintSpellMarks) dialogs.RepaintSpellMarks();
}
