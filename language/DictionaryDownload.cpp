/*
 * Works through a shared queue of languages, fetching an archive for each and unpacking it into
 * the dictionaries folder. Languages enter normalised, and the queue's Next index separates those
 * already taken from those still waiting, so insertions and removals must keep it in step. A
 * fetched archive goes through a temporary file to the unpacker, which sorts its entries into
 * written, kept and refused. Success is judged at the end by whether the rescanned spellcheck
 * manager finds a checker for the language.
 */
#include "language/DictionaryDownload.h"

#include <algorithm>
#include <string>

#include "files/Dispatcher.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "language/SpellcheckManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

namespace {

constexpr int kDownloadQuestion = 40;
constexpr int kAskDownloadMessage = STheProofingModuleForLanguage;
constexpr int kDownloadingMessage = SDownloadingSpellcheckerForLanguage;
constexpr int kDownloadFailedMessage = SDictionaryDownloadFailed;

// True while DownloadQueuedDictionaries runs, so a nested call returns at once. A plain bool: it
// stops re-entry, not parallel threads.
bool downloading = false;

// Lower case with the dot, because IsDictionaryEntryName lowers the extension before comparing.
const char16_t* const kDictionaryExtensions[] = {u".qsc", u".zlx", u".tlx", u".aff", u".dic", u".hyph", u".thes", u".dat"};

// Writes the bytes to a new temporary file in the folder and renames it to name when nothing has
// that name: 1 written, 0 a file was there, -1 the write failed.
int WriteNewFile(const std::string& folder, const std::string& name, const std::string& data) {
  const std::string target = folder + name;
  if (SysPathExists(target)) return 0;
  std::string temp;
  int fd = -1;
  // Exclusive creation passes over leftover names, from ~dl0.tmp to ~dl99.tmp; if all 100 attempts
  // fail, the result is -1.
  for (int i = 0; i < 100 && fd < 0; ++i) {
    temp = folder + "~dl" + std::to_string(i) + ".tmp";
    fd = SysCreateExclusive(temp);
  }
  if (fd < 0) return -1;
  // Synced before the rename, so the final name does not appear ahead of its contents.
  const bool ok = SysWriteAll(fd, data.data(), data.size()) && SysSyncFile(fd);
  SysCloseFile(fd);
  if (ok && SysRenameNoReplace(temp, target)) return 1;
  // errno is read before the removal below can change it, and counts only when the write
  // succeeded, since only then does it come from the rename.
  const bool existed = ok && errno == EEXIST;
  SysRemoveFile(temp);
  return existed ? 0 : -1;
}

}  // namespace

uint64_t DictionaryArchiveCap = 256ull << 20;

std::vector<int32_t>& MissingDictionaryLanguages() {
  static std::vector<int32_t> languages;
  return languages;
}

void QueueDictionaryDownload(int32_t language) {
  const int32_t n = NormalizeSpellLanguage(language);
  if (GetDictionaryCodeIndex(n) < 0) return;
  auto& q = DictionaryDownloadQueue().Languages;
  if (std::find(q.begin(), q.end(), n) == q.end()) q.push_back(n);
}

void UnqueueDictionaryDownload(int32_t language) {
  TDictionaryDownloadQueue& queue = DictionaryDownloadQueue();
  // Compared as given, so the caller must pass the normalised id that the queue holds.
  auto it = std::find(queue.Languages.begin(), queue.Languages.end(), language);
  if (it == queue.Languages.end()) return;
  const int32_t index = static_cast<int32_t>(it - queue.Languages.begin());
  queue.Languages.erase(it);
  // With {A, B, C} and Next 2, removing A makes Next 1, which still points at C; removing C leaves
  // Next at 2.
  if (index < queue.Next) --queue.Next;
}

bool IsDictionaryEntryName(const WideString& name) {
  if (name.empty() || name.find_first_of(u"/\\:") != WideString::npos || name == u"." || name == u"..") return false;
  // A C-style path ends at the first NUL, so the file created could lack the extension tested
  // here.
  if (name.find(u'\0') != WideString::npos) return false;
  const WideString ext = LowerCaseW(ExtensionOfPath(name));
  // A name that is only an extension (".dic") hides itself and serves no dictionary.
  if (ext.size() >= name.size()) return false;
  return std::any_of(std::begin(kDictionaryExtensions), std::end(kDictionaryExtensions),
                     [&](const char16_t* e) { return ext == e; });
}

TDictionaryUnpacking UnpackDictionaryArchive(const WideString& zipPath, const WideString& folder) {
  TDictionaryUnpacking result;
  const int fd = SysOpenForReading(WideToUtf8(zipPath), true);
  if (fd < 0) return result;
  {
    // The inner block destroys the reader before its descriptor is closed below.
    TUnpackedZip zip(fd, WideString());
    // The total the archive says it unpacks to decides before anything is written.
    uint64_t total = 0;
    for (int i = 0; i < zip.Count(); ++i)
      if (IsDictionaryEntryName(zip.Get(i))) total += zip.FindEntry(zip.Get(i))->Size;
    // An empty archive or one over the cap leaves all three lists empty; entries refused by name
    // do not count towards the total.
    result.Readable = zip.Count() > 0 && total <= DictionaryArchiveCap;
    if (result.Readable) {
      const std::string folder8 = WideToUtf8(folder);
      // If a name occurs twice, once it has been written its second visit finds the file and lands
      // in Kept.
      for (int i = zip.Count() - 1; i >= 0; --i) {
        const WideString name = zip.Get(i);
        if (!IsDictionaryEntryName(name)) {
          result.Refused.push_back(name);
          continue;
        }
        // Tested before reading, so an entry whose file exists is not unpacked in vain.
        if (SysPathExists(folder8 + WideToUtf8(name))) {
          result.Kept.push_back(name);
          continue;
        }
        std::string data;
        if (!zip.ReadEntry(name, data)) {
          result.Refused.push_back(name);
          continue;
        }
        switch (WriteNewFile(folder8, WideToUtf8(name), data)) {
          case 1: result.Written.push_back(name); break;
          case 0: result.Kept.push_back(name); break;
          // Failed writes are reported together with refused names.
          default: result.Refused.push_back(name); break;
        }
      }
    }
  }
  SysCloseFile(fd);
  return result;
}

std::string DictionaryPackageNames(int32_t language) {
  const int32_t n = NormalizeSpellLanguage(language);
  std::string code = LanguageCodeFromId(static_cast<uint32_t>(n));
  std::transform(code.begin(), code.end(), code.begin(), [](char c) { return static_cast<char>(tolower(c)); });
  // Debian names a language's packages by the language alone unless its dictionaries differ by
  // region (the languages whose settings keep a sublanguage).
  const int32_t primary = n & 0x3FF;
  // For 1036 the primary part is 12, not listed, so the code is cut at its hyphen; for 2057 it is
  // 9 and the region stays. A code without a hyphen is kept whole.
  const bool regional = primary == 9 || primary == 20 || primary == 22 || primary == 26 || primary == 60;
  if (!regional) code = code.substr(0, code.find('-'));
  if (code.empty()) return std::string();
  return "hunspell-" + code + ", hyphen-" + code + ", mythes-" + code;
}

bool DownloadQueuedDictionaries(bool silent) {
  if (downloading) return false;
  downloading = true;
  // Clears the flag on every way out, exceptions included; left set, it would make all later calls
  // return false.
  struct TGuard {
    ~TGuard() { downloading = false; }
  } guard;
  bool result = false;
  TDictionaryDownloadQueue& queue = DictionaryDownloadQueue();
  while (queue.Next < static_cast<int32_t>(queue.Languages.size())) {
    // Next moves on before any dialog or transfer, so a language declined or failed is not taken
    // again by this loop.
    const int32_t language = queue.Languages[queue.Next++];
    RemoveNotifications(6, language);
    const WideString name = GetLanguageName(static_cast<uint32_t>(language));
    // Declining moves on to the next language within the same call.
    if (!silent && ShowMessageDlgById(FormatMsg(kAskDownloadMessage, {TFormatArg(name)}), mkConfirmation,
                                      kDownloadQuestion) != mrYes)
      continue;
    const int32_t index = GetDictionaryCodeIndex(language);
    bool installed = false;
    // Without a code or a configured site, control falls through to the failure handling below.
    if (index >= 0 && MakerWebSiteConfigured()) {
      // Stays empty if no temporary name can be made, which then counts as a failed download.
      WideString temp;
      try {
        temp = MakeTempFileNameOfKind(tfkTmp);
      } catch (const Exception&) {
      }
      if (!temp.empty()) {
        SuspendProgress();
        BeginProgress(0, FormatMsgW(kDownloadingMessage, {TFormatArg(name)}));
        // The transfer asks nothing: a failure is told once, below, with where else to get it.
        const bool fetched =
            DownloadFile("", MakerWebHost, std::string("download/spellcheck/") + DictionaryCode(index) + ".zip", temp,
                         MainStatusBarProgress(), doStatusBarProgress | doSilent);
        EndProgress();
        ResumeProgress();
        if (fetched) {
          const WideString folder = DictionariesFolder();
          const TDictionaryUnpacking unpacked = UnpackDictionaryArchive(temp, folder);
          SysRemoveFile(WideToUtf8(temp));
          // If every file was already there or refused, nothing has changed and the language
          // counts as not installed.
          if (!unpacked.Written.empty()) {
            TSpellcheckManager& manager = SpellcheckManager();
            // The rescan must precede FindSpellchecker, which decides whether the new files really
            // serve this language.
            manager.RescanDictionaries();
            RefreshAllDocWindows();
            installed = manager.FindSpellchecker(language);
          }
        }
      }
    }
    if (installed) {
      result = true;
      break;
    }
    // A silent pass ends after one failure, with no message and the remaining languages still
    // queued.
    if (silent) break;
    // The user asked for it: say where else it comes from.
    const std::string packages = DictionaryPackageNames(language);
    ShowMessageDlg(FormatMsg(kDownloadFailedMessage, {TFormatArg(name), TFormatArg(packages)}), mkWarning, mbOK);
  }
  return result;
}

bool RequestDictionaryDownload(int32_t language) {
  const int32_t n = NormalizeSpellLanguage(language);
  // A language without a dictionary code cannot be queued, but those already waiting are still
  // offered.
  if (GetDictionaryCodeIndex(n) < 0) return DownloadQueuedDictionaries(false);
  // First in line: the language asked for is the one offered now.
  UnqueueDictionaryDownload(n);
  TDictionaryDownloadQueue& queue = DictionaryDownloadQueue();
  // With {A, B, C} and Next 2, asking for A first gives {B, C} and Next 1, then {B, A, C}, so A is
  // taken next.
  queue.Languages.insert(queue.Languages.begin() + queue.Next, n);
  // If a pass is already running this returns false, and the language waits at Next.
  return DownloadQueuedDictionaries(false);
}
