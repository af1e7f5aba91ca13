/*
 * Keeps the process-wide list of spelling dictionaries and picks the one that serves a language.
 * The manager is created on first request and scans the dictionaries folder, once settings files
 * for system dictionaries have been written there. Lookups load entries as they pass them, compare
 * normalised language ids and walk the list from its end, so of two dictionaries for one language
 * the later in path order answers. A dictionary leaving the list is taken out before it is
 * destroyed; the DictionaryListChanged callbacks run afterwards, so that holders drop their
 * pointers.
 */
#include "language/SpellcheckManager.h"

#include <algorithm>
#include <filesystem>

#include "document/Document.h"
#include "document/Spelling.h"
#include "files/Dispatcher.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "language/DictionaryDownload.h"
#include "language/Provisioning.h"
#include "language/Spellchecker.h"
#include "platform/rtl/Strings.h"

// ----- Language ids ---------------------------------------------------------------------------------

int32_t NormalizeSpellLanguage(int32_t language) {
  // The low 10 bits are the primary language, the next 6 the sublanguage: 0x080C splits into 0x0C
  // and 2 and comes out as 0x040C.
  const int32_t p = language & 0x3FF, s = (language >> 10) & 0x3F;
  auto with = [p](int32_t sub) { return (sub << 10) | p; };
  // 0x3409 has sublanguage 13 and becomes 0x0409; 0x0C09 has 3 and becomes 0x0809.
  if (p == 9) return s == 1 || s == 13 ? 0x0409 : 0x0809;
  if (p == 20 || p == 22) return with(s == 2 ? 2 : 1);
  // Must stay below the tests for 9, 20 and 22, which it would otherwise swallow.
  if (p < 23) return with(1);
  if (p == 26) return with(s == 1 || s == 2 || s == 4 || s == 5 || s == 6 ? 1 : 3);
  if (p == 60) return language;
  return with(1);
}

namespace {

// Language holds a whole normalised id where the sublanguage matters, otherwise the bare primary
// language, such as 0x000C for "fr".
struct TDictionaryCode {
  const char* Code;
  int32_t Language;
};
constexpr TDictionaryCode kDictionaryCodes[kDictionaryCodeCount] = {
    {"bg", 0x0002},         {"cz", 0x0005},        {"da", 0x0006},    {"du", 0x0013},     {"en_us", 0x0409},
    {"en_uk", 0x0809},      {"et", 0x0025},        {"fr", 0x000C},    {"de_new", 0x0007}, {"gr", 0x0008},
    {"hu", 0x000E},         {"ir", 0x083C},        {"it", 0x0010},    {"la", 0x0076},     {"lv", 0x0026},
    {"lt", 0x0027},         {"no_bokmal", 0x0414}, {"no_nynorsk", 0x0814}, {"pl", 0x0015}, {"pt_br", 0x0416},
    {"pt_pt", 0x0816},      {"ru", 0x0019},        {"sr_cr", 0x041A}, {"sr_cy", 0x0C1A},  {"sk", 0x001B},
    {"sl", 0x0024},         {"es", 0x000A},        {"se", 0x001D},    {"tr", 0x001F},     {"ua", 0x0022},
};

}  // namespace

// 0x080C normalises to 0x040C and matches on 0x0C, giving index 7. 0x043C gives -1: it is compared
// whole, and the table has only 0x083C.
int32_t GetDictionaryCodeIndex(int32_t language) {
  const int32_t n = NormalizeSpellLanguage(language), p = n & 0x3FF;
  // Languages that keep a sublanguage match on the whole id, the rest on the primary language.
  const bool whole = p == 9 || p == 20 || p == 22 || p == 26 || p == 60;
  for (int32_t i = kDictionaryCodeCount - 1; i >= 0; --i)
    if (kDictionaryCodes[i].Language == (whole ? n : p)) return i;
  return -1;
}

// An index outside the table gives an empty code, so the -1 of GetDictionaryCodeIndex may be
// passed in.
const char* DictionaryCode(int32_t index) {
  return index >= 0 && index < kDictionaryCodeCount ? kDictionaryCodes[index].Code : "";
}
// Returns the id as the table stores it, often without a sublanguage; normalise it before
// comparing it with a dictionary's Language.
int32_t DictionaryCodeLanguage(int32_t index) {
  return index >= 0 && index < kDictionaryCodeCount ? kDictionaryCodes[index].Language : 0;
}

// ----- Folders ------------------------------------------------------------------------------------

WideString DictionariesFolder() { return GetDataFolder(dfkDictionaries); }

// Entries need their trailing "/": ProvisionSystemDictionaries appends file names directly. Their
// order is the search priority.
std::vector<WideString>& SystemDictionaryFolders() {
  static std::vector<WideString> folders{u"/usr/share/hunspell/"};
  return folders;
}

// The returned path is no proof that the file exists, since a name found nowhere still yields a
// path.
WideString ResolveFixedLexicon(const WideString& name) {
  const WideString own = DictionariesFolder() + name;
  if (FileExists(own)) return own;
  for (const WideString& folder : SystemDictionaryFolders()) {
    const WideString path = WithTrailingBackslash(folder) + name;
    if (FileExists(path)) return path;
  }
  return own;
}

namespace {

// Whether a path names a file directly in the dictionaries folder (the only files that uninstalling
// may delete).
bool InDictionariesFolder(const WideString& path) {
  std::error_code ec;
  // Links and dot segments are resolved on both sides, so a link in the folder that points
  // elsewhere counts as outside. The trailing separator goes because parent_path yields none.
  const auto folder = std::filesystem::weakly_canonical(WideToUtf8(WithoutTrailingBackslash(DictionariesFolder())), ec);
  if (ec) return false;
  const auto file = std::filesystem::weakly_canonical(WideToUtf8(path), ec);
  if (ec) return false;
  return file.parent_path() == folder;
}

bool SameFileName(const WideString& a, const WideString& b) { return SameTextW(a, b); }

}  // namespace

// ----- The manager ----------------------------------------------------------------------------------

TSpellcheckManager::TSpellcheckManager() { ++::SpellingGeneration(); }

// The body runs before members are destroyed. Left to member destruction, SharedLexiconTable would
// go before the dictionaries, as it is declared after them.
TSpellcheckManager::~TSpellcheckManager() { FreeDictionaries(); }

void TSpellcheckManager::ScanDictionaries() {
  // Comes before the listing so that newly written settings files are picked up in this same scan.
  ProvisionSystemDictionaries(DictionariesFolder());
  TStringList files;
  CollectFiles(DictionariesFolder(), u".qsc", files, 4);
  // The folder's own order differs between file systems; the name order is the same everywhere.
  std::vector<WideString> paths;
  for (int i = 0; i < files.Count(); ++i)
    if (SameTextW(ExtensionOfPath(files[i]), u".qsc")) paths.push_back(files[i]);
  std::sort(paths.begin(), paths.end());
  for (const WideString& path : paths) {
    int32_t language = 0;
    try {
      TIniFile ini(path, TIniFile::imRead);
      ini.OpenSection("General");
      language = ini.ReadIntegerInRange("Language", INT32_MIN, INT32_MAX, 0);
    } catch (...) {
      continue;  // not readable: not a dictionary
    }
    // Appends without clearing, so a repeated scan needs FreeDictionaries first or entries double.
    if (language != 0) Dictionaries.push_back(std::make_unique<TSpellchecker>(path));
  }
}

void TSpellcheckManager::FreeDictionaries() {
  // One at a time from the end, so that a dictionary being freed still finds the shared table
  // and the others' lists.
  while (!Dictionaries.empty()) {
    std::unique_ptr<TSpellchecker> d = std::move(Dictionaries.back());
    Dictionaries.pop_back();
    d.reset();
  }
  // The old pointers already dangle here: a callback may drop them but not follow them.
  for (auto& changed : DictionaryListChanged)
    if (changed) changed();
}

void TSpellcheckManager::RescanDictionaries() {
  FreeDictionaries();
  ScanDictionaries();
  ResetAll();
}

// Unlike GetSpellchecker with activate, this neither starts nor disables a dictionary; one that
// fails to load is passed over.
bool TSpellcheckManager::FindSpellchecker(int32_t language) {
  const int32_t n = NormalizeSpellLanguage(language);
  for (size_t i = Dictionaries.size(); i-- > 0;) {
    TSpellchecker& d = *Dictionaries[i];
    if (!d.Loaded) d.Load();
    if (d.Loaded && d.Language == n) return true;
  }
  return false;
}

TSpellchecker* TSpellcheckManager::GetSpellchecker(int32_t language, bool activate, bool queueDownload) {
  const int32_t n = NormalizeSpellLanguage(language);
  // Walking backwards lets DisableDictionary erase the current entry: with three entries, erasing
  // index 2 leaves 0 and 1 in place for the next steps.
  for (size_t i = Dictionaries.size(); i-- > 0;) {
    TSpellchecker* d = Dictionaries[i].get();
    if (!d->Loaded) d->Load();
    if (!d->Loaded) {
      if (activate) DisableDictionary(d);
      continue;
    }
    if (d->Language != n) continue;
    if (!activate) return d;
    if (!d->Active) d->Activate();
    if (d->Active) return d;
    // This frees d. The search ends here, without trying another dictionary of the language or
    // queueing a download.
    DisableDictionary(d);
    return nullptr;
  }
  if (queueDownload) QueueDictionaryDownload(n);
  return nullptr;
}

void TSpellcheckManager::DisableDictionary(TSpellchecker* dictionary) {
  const int32_t index = IndexOf(dictionary);
  if (index < 0) return;
  const WideString path = dictionary->SettingsFile;
  // A failed rename is ignored: the dictionary still leaves the list, but a later scan can meet
  // its settings file again.
  std::error_code ec;
  // The "._sc" name keeps later scans from meeting it until the user renames it back.
  std::filesystem::rename(WideToUtf8(path), WideToUtf8(WithoutExtension(path) + u"._sc"), ec);
  ShowErrorFmtW(Msg(1649), path);
  std::unique_ptr<TSpellchecker> gone = std::move(Dictionaries[static_cast<size_t>(index)]);
  Dictionaries.erase(Dictionaries.begin() + index);
  gone.reset();
  for (auto& changed : DictionaryListChanged)
    if (changed) changed();
}

void TSpellcheckManager::UninstallDictionary(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Dictionaries.size())) return;
  TSpellchecker& d = *Dictionaries[static_cast<size_t>(index)];
  // The file lists read below come from the loaded settings.
  if (!d.Loaded) d.Load();
  auto remove = [](const WideString& path) {
    if (InDictionariesFolder(path) && FileExists(path)) DeleteToRecycleBin(path);
  };
  // A dictionary made from the system's files keeps a "._sc" in place of its settings, so that
  // the next scan does not provide it again; the system's files stay where they are.
  bool system = false;
  // One fixed lexicon outside the folder is enough to treat the dictionary as the system's.
  for (int i = 0; i < d.FixedLexiconFiles.Count(); ++i)
    if (!InDictionariesFolder(d.FixedLexiconFiles[i])) system = true;
  if (system) {
    std::error_code ec;
    std::filesystem::rename(WideToUtf8(d.SettingsFile), WideToUtf8(WithoutExtension(d.SettingsFile) + u"._sc"), ec);
  } else {
    remove(d.SettingsFile);
  }
  for (int kind = 0; kind < 2; ++kind) {
    TStringList& files = kind == 0 ? d.FixedLexiconFiles : d.EditableLexiconFiles;
    for (int i = files.Count() - 1; i >= 0; --i) {
      const WideString& path = files[i];
      bool shared = false;
      for (size_t k = 0; k < Dictionaries.size() && !shared; ++k) {
        if (static_cast<int32_t>(k) == index) continue;
        TSpellchecker& other = *Dictionaries[k];
        // The others must be loaded too, or their lists could not show that a file is shared.
        if (!other.Loaded) other.Load();
        const TStringList& list = kind == 0 ? other.FixedLexiconFiles : other.EditableLexiconFiles;
        for (int j = 0; j < list.Count() && !shared; ++j) shared = SameFileName(list[j], path);
      }
      if (shared) continue;
      remove(path);
      // A hunspell word list goes together with the affix file of the same base name; a shared one
      // keeps both.
      if (kind == 0 && d.Hunspell) remove(WithoutExtension(path) + u".aff");
    }
  }
  remove(d.CacheFile);
  remove(WithoutExtension(d.SettingsFile) + u".hyph");
  // Its files are gone: nothing is to be saved when it is freed.
  d.SettingsChanged = false;
  // d stays valid after the erase, because gone owns the object until the reset; pending changes
  // are discarded before that.
  std::unique_ptr<TSpellchecker> gone = std::move(Dictionaries[static_cast<size_t>(index)]);
  Dictionaries.erase(Dictionaries.begin() + index);
  gone->DiscardChanges();
  gone.reset();
  for (auto& changed : DictionaryListChanged)
    if (changed) changed();
}

// Adds to what the caller's list already holds and skips ids present there.
void TSpellcheckManager::AddSpellCheckerLanguages(std::vector<int32_t>& languages) {
  for (auto& d : Dictionaries) {
    if (!d->Loaded) d->Load();
    if (d->Loaded && std::find(languages.begin(), languages.end(), d->Language) == languages.end())
      languages.push_back(d->Language);
  }
}

void TSpellcheckManager::ResetAll() {
  ++::SpellingGeneration();
  ++Resets;
  for (TDoc* doc : ListOpenDocs()) doc->InvalidateSpellingUnlessIdle();
  for (auto& d : Dictionaries) d->ClearCaches();
}

void TSpellcheckManager::ReloadAll() {
  // Dictionaries restart before ResetAll, so that documents are checked again with the restarted
  // ones.
  for (auto& d : Dictionaries) d->Reactivate();
  ResetAll();
  if (TDoc* doc = GetActiveDoc()) doc->RepaintSpellMarks();
}

void TSpellcheckManager::FlushAll() {
  for (auto& d : Dictionaries) d->Flush();
}

// Compares addresses only, so a null pointer gives -1.
int32_t TSpellcheckManager::IndexOf(const TSpellchecker* dictionary) const {
  for (size_t i = 0; i < Dictionaries.size(); ++i)
    if (Dictionaries[i].get() == dictionary) return static_cast<int32_t>(i);
  return -1;
}

// ----- Process-wide state -----------------------------------------------------------------------------

namespace {
std::unique_ptr<TSpellcheckManager>& managerSlot() {
  static std::unique_ptr<TSpellcheckManager> manager;
  return manager;
}
}  // namespace

TSpellcheckManager& SpellcheckManager() {
  auto& slot = managerSlot();
  if (!slot) {
    // The slot is filled before the scan, so a nested call during scanning gets this manager
    // instead of creating another. A failed scan is not repeated by later calls.
    slot = std::make_unique<TSpellcheckManager>();
    try {
      slot->ScanDictionaries();
    } catch (...) {
      // A folder that cannot be listed leaves no dictionary.
    }
  }
  return *slot;
}

void FreeSpellcheckManager() {
  auto& slot = managerSlot();
  if (!slot) return;
  // The dictionaries go first, while the manager and its shared table are still reachable.
  slot->FreeDictionaries();
  // The destructor calls FreeDictionaries again; the list is empty by then, but the callbacks run
  // a second time.
  slot.reset();
}

bool SpellcheckManagerExists() { return managerSlot() != nullptr; }

// One list serves all callers and is handed out uncleared, so copy results that must outlast the
// next use.
TStringList& SharedSuggestionList() {
  static TStringList list;
  return list;
}

// The queue is separate from the manager, so freeing the manager leaves queued languages in place.
TDictionaryDownloadQueue& DictionaryDownloadQueue() {
  static TDictionaryDownloadQueue queue;
  return queue;
}
