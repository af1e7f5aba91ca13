/*
 * Reads, writes and remembers clipboard content through one manager object. Open takes a snapshot
 * of the offered MIME types as format numbers, from the dropped DataObject if one is set and
 * otherwise from the platform clipboard; the format queries answer from that snapshot, so they
 * need an Open first. Writing runs Open, ClipboardEmpty, ClipboardPut for each format and then
 * Close, which hands the collected items over together. History items are made from the open
 * clipboard and keep their bytes in files that go with them. Finish ends the session: it saves the
 * collector, clears the history and settles what stays on the clipboard.
 */
#include "docwindow/Clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "document/Document.h"
#include "document/Operations.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

namespace {

constexpr char kMimeSecretHint[] = "x-kde-passwordManagerHint";

// The process id makes the type private to this run: the same offer from another running copy has
// a different name, and ClipFormatOfMime answers 0 for it.
std::string ClipLibraryMime() { return "application/x-zex-cliplib-" + std::to_string(getpid()); }

// Only differences between two values mean anything. The count wraps after about 49 days, but
// unsigned subtraction survives that: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
uint32_t TickMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsWordOrUrlChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be excluded by
  // hand.
  return std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]_~", c) != nullptr && c != 0;
}

std::string TrimSpaces(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

// Without a data object this asks the platform clipboard directly, so it works before Open. Only
// the start of the hint is compared, so a trailing line break or terminator does no harm; an offer
// without the hint is not secret.
bool OfferIsSecret(const TClipItems* dataObject) {
  std::string hint;
  if (dataObject) {
    for (const auto& [m, d] : *dataObject)
      if (m == kMimeSecretHint) hint = d;
  } else if (!ClipboardGetData(kMimeSecretHint, hint)) {
    return false;
  }
  return hint.rfind("secret", 0) == 0;
}

// ----- Formats ------------------------------------------------------------------------------------

bool& ClipboardHtmlEnabled() {
  static bool enabled = true;
  return enabled;
}

// Formats that are only read, such as CF_DIB, give an empty string here, and ClipboardPut then
// drops them.
std::string ClipFormatMime(uint32_t format) {
  switch (format) {
    case CF_BITMAP: return kMimePng;
    case CF_UNICODETEXT: return kMimeText;
    case CF_HDROP: return kMimeUriList;
    case CF_LOCALE: return kMimeLocale;
    case ClipFmtRtf: return kMimeRtf;
    case ClipFmtHtml: return kMimeHtml;
    case ClipFmtPrivate: return kMimeZex;
    case ClipFmtClipLibrary: return ClipLibraryMime();
    default: return {};
  }
}

// Not the exact inverse of ClipFormatMime: several types fold into one format, and Open keeps the
// first of them that is offered.
uint32_t ClipFormatOfMime(const std::string& mime, bool dataObject) {
  if (mime == kMimeText || mime == "UTF8_STRING" || mime == "text/plain") return CF_UNICODETEXT;
  if (mime == kMimeRtf || mime == "application/rtf") return ClipFmtRtf;
  if (mime == kMimeHtml) return ClipboardHtmlEnabled() ? ClipFmtHtml : 0;
  if (mime == kMimePng) return CF_BITMAP;
  if (mime == "image/bmp" || mime == "image/jpeg") return CF_DIB;
  if (mime == kMimeUriList || mime == "x-special/gnome-copied-files") return CF_HDROP;
  if (mime == kMimeZex) return ClipFmtPrivate;
  if (mime == kMimeLocale) return CF_LOCALE;
  if (mime == ClipLibraryMime()) return ClipFmtClipLibrary;
  if (dataObject && (mime == kMimeMozUrl || mime == "_NETSCAPE_URL")) return ClipFmtFileGroupDescriptor;
  return 0;
}

WideString ClipboardTempFolder() { return GetTempFolder() + u"QvlClip/"; }

uint8_t ClippyBankCollects = 0;
int32_t InternalTransferDepth = 0;


// ----- The history ------------------------------------------------------------------------------------

namespace {

constexpr char kHistoryPrefix[] = "~QvlH";

// A new 0600 file in the clipboard folder (no links followed); its path, empty when none.
WideString CreateHistoryFile(const std::string& bytes) {
  const std::string folder = WideToUtf8(ClipboardTempFolder());
  // The result is not looked at because the folder usually exists already; a real failure shows
  // when the file is opened.
  mkdir(folder.c_str(), 0700);
  for (int attempt = 0; attempt < 100; ++attempt) {
    static uint32_t counter = 0;
    // For process 4711 the first name ends in 4711_1. IsStaleHistoryFile reads the number before
    // the underscore back, so the two must change together.
    const std::string path = folder + kHistoryPrefix + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // O_EXCL makes the call fail on a name that is already taken, link or file, instead of reusing
    // it; only that case tries the next number.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so it is repeated from where it stopped.
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    // A partly written file is removed, so an item has either all its data or no file.
    if (done != bytes.size()) {
      WipeAndDeleteFile(Utf8ToWide(path));
      return {};
    }
    return Utf8ToWide(path);
  }
  return {};
}

}  // namespace

TClipHistoryItem::TClipHistoryItem(uint32_t format) : Format(format) {
  TClipboardManager& m = ClipboardManager();
  std::string data;
  // Format goes in by reference: when the wanted format yields nothing, it becomes the alternative
  // that did, and the item is stored as that.
  if (!m.GetDataOrAlternative(Format, data)) {
    Format = kClipFormatFailed;
    return;
  }
  FileName = CreateHistoryFile(data);
  if (FileName.empty()) {
    Format = kClipFormatFailed;
    return;
  }
  // The caption: the start of the text, or a counted name.
  std::string textBytes;
  WideString caption;
  if (m.HasFormat(CF_UNICODETEXT) && m.GetData(CF_UNICODETEXT, textBytes)) {
    const WideString text = Utf8ToWide(textBytes);
    WideString t = text.substr(0, std::min<size_t>(text.size(), 75));
    size_t zero = t.find(u'\0');
    if (zero != WideString::npos) t.resize(zero);
    size_t lead = 0;
    while (lead < t.size() && t[lead] <= 32) ++lead;
    t.erase(0, lead);
    // Leading blanks and line breaks are gone by now, so a text that begins with empty lines is
    // named after its first visible line within the 75 units taken.
    size_t cut = t.find(u'\r');
    if (cut == WideString::npos) cut = t.find(u'\n');
    if (cut != WideString::npos) t.resize(cut);
    while (!t.empty() && t.back() <= 32) t.pop_back();
    if (!t.empty()) {
      // The dots depend on the length of the whole text, not on the cut to one line: a short text
      // of two lines shows its first line without them.
      if (text.size() + 1 > 75) t += u"...";
      caption = u"\"" + t + u"\"";
    }
  }
  if (caption.empty()) {
    // Counts only the items that got no caption from text, so the numbers run on without gaps
    // among those.
    ++m.ClipCounter;
    const bool picture = Format == CF_BITMAP || Format == CF_DIB || Format == CF_ENHMETAFILE ||
                         m.HasFormat(CF_BITMAP) || m.HasFormat(CF_DIB);
    caption = Utf8ToWide("Clip " + std::to_string(m.ClipCounter) + (picture ? " (picture)" : ""));
  }
  Caption = caption;
  // Fills the manager's HtmlText and SourceUrl, which are moved into the item and then cleared,
  // since a moved-from string has no defined content.
  m.ReadHtmlSourceUrl();
  HtmlText = std::move(m.HtmlText);
  SourceUrl = std::move(m.SourceUrl);
  m.HtmlText.clear();
  m.SourceUrl.clear();
}

TClipHistoryItem::~TClipHistoryItem() {
  if (!FileName.empty()) WipeAndDeleteFile(FileName);
}

std::string TClipHistoryItem::GetData() const {
  if (FileName.empty()) return {};
  std::ifstream in(WideToUtf8(FileName), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string data = bytes.str();
  // Text ends at its terminator.
  size_t zero = data.find('\0');
  // Zero bytes are normal inside image data, so the two bitmap formats are returned whole.
  if (Format != CF_BITMAP && Format != CF_DIB && zero != std::string::npos) data.resize(zero);
  return data;
}

// ----- The manager ----------------------------------------------------------------------------------

// A history file's name carries the process that made it; the file is stale once that process
// is gone (or is this one, which has made none yet).
static bool IsStaleHistoryFile(const std::string& name) {
  // The caller has already checked the prefix, so stepping over it stays inside the name.
  const char* digits = name.c_str() + strlen(kHistoryPrefix);
  char* end = nullptr;
  const long pid = strtol(digits, &end, 10);
  // "4711_3" after the prefix gives process 4711; a name with no number, or with no underscore
  // after it, cannot be matched to a process and counts as stale.
  if (end == digits || *end != '_' || pid <= 0) return true;
  if (pid == getpid()) return true;
  // Signal 0 sends nothing and only tests whether the process exists. A refusal for lack of
  // permission means that it does, so only ESRCH makes the file stale.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

TClipboardManager::TClipboardManager() {
  // History files of a run that ended without cleaning up are wiped now; those of another copy
  // still running are its own clipboard history and stay.
  const std::string folder = WideToUtf8(ClipboardTempFolder());
  TSysDirEntry e;
  // The names are collected first and deleted after the loop, so the folder does not change while
  // it is being listed.
  std::vector<std::string> stale;
  for (TSysDirectory list(folder); list.Next(e);)
    if (e.Kind == TSysEntryKind::File && e.Name.rfind(kHistoryPrefix, 0) == 0 && IsStaleHistoryFile(e.Name))
      stale.push_back(e.Name);
  for (const std::string& name : stale) WipeAndDeleteFile(Utf8ToWide(folder + name));
}

TClipboardManager::~TClipboardManager() = default;

void TClipboardManager::ForgetClippyBank() {
  if (!ClippyBank) return;
  // The document is closed elsewhere, so it is detached first and the bank's destructor finds
  // none.
  ClippyBank->Doc = nullptr;
  ClippyBank.reset();
}

TClipboardManager& TClipboardManager::Instance() { return ClipboardManager(); }

TClipboardManager& ClipboardManager() {
  // Made at the first call, which is also when the constructor clears out stale history files.
  static TClipboardManager manager;
  return manager;
}

bool TClipboardManager::Open(uint32_t timeoutMs) {
  // A second Open does not read the offer again: the formats stay those of the first one until
  // Close.
  if (IsOpen) return true;
  if (!DataObject) {
    // The backend answers at once; the loop stays for one that is busy.
    const uint32_t start = TickMs();
    for (;;) {
      ++OpenCount;
      if (BusyOpens <= 0) break;
      --BusyOpens;
      // A timeout of 0 means a single attempt.
      if (timeoutMs == 0 || TickMs() - start >= timeoutMs) return false;
    }
  }
  Formats.clear();
  FormatMimes.clear();
  std::vector<std::string> mimes;
  if (DataObject) {
    for (const auto& item : *DataObject) mimes.push_back(item.first);
  } else {
    mimes = ClipboardFormats();
  }
  for (const std::string& mime : mimes) {
    const uint32_t f = ClipFormatOfMime(mime, DataObject != nullptr);
    // The first type found for a format wins. With UTF8_STRING offered before text/plain there is
    // one CF_UNICODETEXT entry, read as UTF8_STRING. Both vectors grow together, because GetData
    // uses the index of one in the other.
    if (f == 0 || HasFormat(f)) continue;
    Formats.push_back(f);
    FormatMimes.push_back(mime);
  }
  IsOpen = 1;
  return true;
}

void TClipboardManager::FlushPending() {
  // Tells a session that only read, which must leave the clipboard alone, from one that emptied it
  // and put nothing, which must still be handed over.
  if (!pendingSet_) return;
  pendingSet_ = false;
  LastOffer = pending_;
  // ClipboardSetData stands first so that an empty list is passed on too; it just does not count
  // as accepted.
  LastFlushAccepted = ClipboardSetData(pending_) && !pending_.empty();
  // Read after the offer was made, so that the number is the one OwnsClipboard has to find
  // unchanged.
  OwnedSequence = ClipboardSequenceNumber();
  pending_.clear();
}

void TClipboardManager::Close() {
  if (!IsOpen) return;
  IsOpen = 0;
  if (!DataObject) FlushPending();
}

// Empties only the collected items; the platform clipboard keeps its content until Close.
void ClipboardEmpty(TClipboardManager& m) {
  m.pending_.clear();
  m.pendingSet_ = true;
}

void ClipboardPut(TClipboardManager& m, uint32_t format, std::string data) {
  const std::string mime = ClipFormatMime(format);
  if (mime.empty()) return;
  m.pendingSet_ = true;
  m.pending_.emplace_back(mime, std::move(data));
}

bool TClipboardManager::HasFormat(uint32_t format) const {
  return std::find(Formats.begin(), Formats.end(), format) != Formats.end();
}

bool TClipboardManager::GetData(uint32_t format, std::string& data) {
  data.clear();
  auto it = std::find(Formats.begin(), Formats.end(), format);
  if (it == Formats.end()) return false;
  // Asks for the type the source really offered, which can differ from the one ClipFormatMime
  // would write.
  const std::string& mime = FormatMimes[static_cast<size_t>(it - Formats.begin())];
  if (DataObject) {
    for (const auto& [m, d] : *DataObject)
      if (m == mime) return data = d, true;
    return false;
  }
  return ClipboardGetData(mime, data);
}

bool TClipboardManager::GetDataOrAlternative(uint32_t& format, std::string& data) {
  if (GetData(format, data)) return true;
  // The order is the preference, and the first format that delivers data wins. The caller's format
  // changes only on success.
  for (uint32_t f : {CF_UNICODETEXT, ClipFmtRtf, ClipFmtHtml, CF_ENHMETAFILE, CF_DIB, CF_BITMAP}) {
    if (HasFormat(f) && GetData(f, data)) {
      format = f;
      return true;
    }
  }
  return false;
}

// RTF, then HTML, win wherever they stand in the offer. For the rest the offer's order counts,
// except that text is only noted while the search goes on: text followed by a bitmap is ccPicture.
TClipContentClass TClipboardManager::GetContentClass() const {
  if (HasFormat(ClipFmtRtf)) return ccRtf;
  if (HasFormat(ClipFmtHtml)) return ccHtml;
  TClipContentClass result = ccNone;
  for (uint32_t f : Formats) {
    switch (f) {
      case CF_BITMAP:
      case CF_METAFILEPICT:
      case CF_DIB:
      case CF_ENHMETAFILE: return ccPicture;
      case CF_UNICODETEXT: result = ccText; break;
      case CF_HDROP: return ccFiles;
      case ClipFmtFileGroupDescriptor:
        if (DataObject) return ccText;
        break;
      default: break;
    }
  }
  return result;
}

// The result is wider than a format number so that -1 can stand for none.
int64_t TClipboardManager::GetTextFormat() {
  for (uint32_t f : Formats) {
    if (f == CF_UNICODETEXT) {
      std::string data;
      // On the clipboard, text counts only if it can actually be read; in a data object its
      // presence is enough.
      if (DataObject || GetData(f, data)) return f;
    }
    if (f == ClipFmtFileGroupDescriptor && DataObject) return f;
  }
  return -1;
}

uint32_t TClipboardManager::GetPasteFormat() {
  switch (GetContentClass()) {
    case ccText: {
      const int64_t f = GetTextFormat();
      return f < 0 ? CF_UNICODETEXT : static_cast<uint32_t>(f);
    }
    case ccRtf: return ClipFmtRtf;
    case ccHtml: return ClipFmtHtml;
    case ccFiles: return CF_HDROP;
    default:
      // Pictures come as PNG (CF_BITMAP) or as another bitmap file (CF_DIB).
      if (HasFormat(CF_BITMAP)) return CF_BITMAP;
      if (HasFormat(CF_DIB)) return CF_DIB;
      // Also the answer when nothing usable is on offer, so callers must check that data really
      // comes.
      return CF_ENHMETAFILE;
  }
}

int32_t TClipboardManager::GetLocale() {
  std::string data;
  if (!HasFormat(CF_LOCALE) || !GetData(CF_LOCALE, data) || data.size() < 4) return 0;
  uint32_t v = 0;
  std::memcpy(&v, data.data(), 4);
  // The low 10 bits are the language and the bits above them the sublanguage. A language alone
  // gets the default sublanguage: 0x0009 becomes 0x0409, while 0x0409 stays as it is.
  if ((v & ~0x3FFu) == 0) v += 0x400;
  return static_cast<int32_t>(v);
}

TClipTransferInfo TClipboardManager::GetTransferInfo() {
  std::string data;
  TClipTransferInfo info;
  if (!GetData(ClipFmtPrivate, data) || data.size() < 2) return info;
  info.Flags = static_cast<uint8_t>(data[0]);
  info.TableKind = static_cast<uint8_t>(data[1]);
  return info;
}

// Compares with what the previous call saw and then remembers the present content, so asking is
// not free of effect: for the same text a second call answers false.
bool TClipboardManager::HasClipboardChanged() {
  uint32_t f = GetPasteFormat();
  if (f == CF_METAFILEPICT) f = CF_ENHMETAFILE;
  std::string buffer;
  if (!GetDataOrAlternative(f, buffer)) buffer.clear();
  if (f == CF_HDROP) buffer.clear();
  // File lists are not compared, so CF_HDROP always counts as a change.
  const bool changed = !(f == LastFormat && f != CF_HDROP && buffer == LastData);
  LastFormat = f;
  LastData = std::move(buffer);
  return changed;
}

void TClipboardManager::ReadHtmlSourceUrl() {
  SourceUrl.clear();
  HtmlText.clear();
  if (!HasFormat(ClipFmtHtml) || !GetData(ClipFmtHtml, HtmlText)) {
    HtmlText.clear();
  } else {
    const size_t at = HtmlText.find("SourceURL:");
    if (at != std::string::npos) {
      // 10 is the length of "SourceURL:". From "SourceURL: x/y " and a line break the scan stops
      // at the break, and trimming leaves "x/y".
      size_t end = at + 10;
      while (end < HtmlText.size() && IsWordOrUrlChar(HtmlText[end])) ++end;
      SourceUrl = Utf8ToWide(TrimSpaces(HtmlText.substr(at + 10, end - at - 10)));
      // The browser's own target below is asked only when the HTML names no source.
      return;
    }
  }
  // A browser names the page it copied from in a target of its own.
  std::string priv;
  // Skipped for a dropped object, because this call reads the clipboard, whose content has nothing
  // to do with the drop.
  if (!DataObject && ClipboardGetData(kMimeMozUrlPriv, priv)) {
    // UTF-16 little-endian, the address up to the first line break.
    WideString w;
    for (size_t i = 0; i + 1 < priv.size(); i += 2) {
      // The casts to unsigned keep a byte such as 0xE9 from being sign-extended and spoiling the
      // upper half. An odd last byte is ignored by the loop's bound.
      char16_t c = static_cast<char16_t>(static_cast<uint8_t>(priv[i]) | (static_cast<uint8_t>(priv[i + 1]) << 8));
      if (c == u'\n' || c == u'\r' || c == 0) break;
      w += c;
    }
    SourceUrl = Utf8ToWide(TrimSpaces(WideToUtf8(w)));
  }
}

void TClipboardManager::CopyText(const WideString& text, bool close) {
  // An empty text leaves the clipboard as it is. With close false the text is only pending until
  // the caller closes the manager.
  if (text.empty() || !Open(0)) return;
  ClipboardEmpty(*this);
  ClipboardPut(*this, CF_UNICODETEXT, WideToUtf8(text));
  if (close) Close();
}

void TClipboardManager::AddToHistory() {
  if (GeneralOptions.Histories <= 0 || ClippyBankCollects) return;
  try {
    // Has to come before the item is made, since its constructor already writes the bytes to a
    // file.
    if (OfferIsSecret(DataObject)) return;
    auto item = std::make_unique<TClipHistoryItem>(GetPasteFormat());
    if (item->Format == kClipFormatFailed) return;
    // The newest item is at the front, so the loop below drops the oldest, and their files with
    // them.
    History.insert(History.begin(), std::move(item));
    while (static_cast<int32_t>(History.size()) > GeneralOptions.Histories) History.pop_back();
  } catch (...) {
    // The content is then simply not in the history.
  }
}

void TClipboardManager::PasteHistoryItem(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(History.size())) return;
  TDoc* doc = GetActiveDoc();
  if (!doc) return;
  PastingHistoryItem = History[static_cast<size_t>(index)].get();
  try {
    TPasteRequest request;
    request.Source = 0;
    request.Mode = kStandardPasteMode;
    // The argument travels as a TObject pointer, so the request is converted to that base before
    // the reinterpret_cast.
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  } catch (...) {
    // Reset on this way out too, or later pastes would still find a history item set. The order of
    // the history then stays as it was.
    PastingHistoryItem = nullptr;
    throw;
  }
  auto it = History.begin() + index;
  // Moves the used item to the front and keeps the order of the others: index 2 of A B C D gives C
  // A B D.
  std::rotate(History.begin(), it, it + 1);
  PastingHistoryItem = nullptr;
}

void TClipboardManager::Finish() {
  if (ClippyBank && ClippyBank->Doc && ClippyBank->Doc->Modified) ClippyBank->Doc->Save();
  // History files are wiped with their items.
  History.clear();
  bool emptied = false;
  const bool owner = OwnsClipboard();
  if (owner && (GeneralOptions.FlagsDOff & 0x1000)) {
    if (Open(10000)) {
      ClipboardEmpty(*this);
      // Close is what hands over the empty list; ClipboardEmpty alone would change nothing outside
      // the manager.
      Close();
      emptied = true;
    }
  } else if (owner) {
    // The content outlives the program: the desktop's clipboard manager takes it.
    ClipboardStore();
  }
  const std::string folder = WideToUtf8(ClipboardTempFolder());
  if (SysPathExists(folder)) {
    bool hasFile = false;
    TSysDirEntry e;
    for (TSysDirectory list(folder); list.Next(e);)
      if (e.Kind == TSysEntryKind::File) hasFile = true;
    if (emptied || !hasFile) SysRemoveTree(folder);
  }
  // The page of the last HTML copy (files/ClipboardFolder.h) goes too.
  SysRemoveTree(WideToUtf8(GetTempFolder() + u"~QvlClip"));
}
