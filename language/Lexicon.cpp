#include "language/Lexicon.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

bool (*LexiconWritesHeld)() = nullptr;

namespace {

// ----- The 8-bit reading of the lexicon order ---------------------------------------------------

struct TByteTables {
  char16_t Wide[256];
  uint8_t Upper[256];
  uint8_t Lower[256];
};

// Built once, on first use. Wide has to be filled for all 256 bytes before the case tables,
// because toByte searches it to bring a case form back to a byte.
const TByteTables& ByteTables() {
  static const TByteTables tables = [] {
    TByteTables t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      WideString w = CodePageToWide(std::string_view(&c, 1), 1252);
      // The five bytes the code page leaves undefined stay apart from each other.
      t.Wide[b] = w.size() == 1 && w[0] != 0xFFFD ? w[0] : static_cast<char16_t>(b);
    }
    auto toByte = [&t](char16_t w, uint8_t fallback) {
      for (int b = 0; b < 256; ++b)
        if (t.Wide[b] == w) return static_cast<uint8_t>(b);
      return fallback;
    };
    for (int b = 0; b < 256; ++b) {
      // For example ÿ is byte 0xFF; its capital U+0178 is found at byte 0x9F, so Upper[0xFF] is
      // 0x9F and Lower[0x9F] is 0xFF.
      const char16_t upper = CharUpperLang(0x0409, t.Wide[b]), lower = CharLowerW(t.Wide[b]);
      t.Upper[b] = upper == t.Wide[b] ? static_cast<uint8_t>(b) : toByte(upper, static_cast<uint8_t>(b));
      t.Lower[b] = lower == t.Wide[b] ? static_cast<uint8_t>(b) : toByte(lower, static_cast<uint8_t>(b));
    }
    return t;
  }();
  return tables;
}

const TLangCollator& LexiconCollator() {
  static const TLangCollator collator(0x0409, cfIgnoreCase | cfStringSort);
  return collator;
}

// Widens 8-bit text into buffer (reused between calls).
WideStringView Widen(std::string_view s, WideString& buffer) {
  const TByteTables& t = ByteTables();
  // One UTF-16 unit per byte keeps positions and lengths the same. The returned view points into
  // buffer, so two texts compared together need two buffers.
  buffer.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) buffer[i] = t.Wide[static_cast<uint8_t>(s[i])];
  return buffer;
}

// Compares pool words with one 8-bit text widened once.
class TPackedCompare {
 public:
  explicit TPackedCompare(std::string_view key) { Widen(key, key_); }
  void SetKey(std::string_view key) { Widen(key, key_); }
  // The sign of word - key.
  int operator()(std::string_view word) { return LexiconCollator().Compare(Widen(word, scratch_), key_); }

 private:
  WideString key_, scratch_;
};

uint32_t ReadU32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Turns p into P and P into p; a byte without another case comes back unchanged. DecodePacked
// reverses with it what EncodePackedLexicon did, so both need the same tables.
uint8_t SwitchCase(uint8_t b) {
  const TByteTables& t = ByteTables();
  return t.Upper[b] != b ? t.Upper[b] : t.Lower[b];
}

// Inflates exactly size bytes of a zlib stream; false when it holds fewer. The buffer grows with
// what actually inflates, so a header that announces much does not allocate it.
bool InflateExactly(std::string_view in, uint32_t size, std::string& out) {
  out.clear();
  if (size == 0) return true;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (out.size() < size) {
    const size_t have = out.size();
    // The output at most doubles after the first 64 KiB. For a size of 300000 the steps are 65536,
    // 65536, 131072 and 37856 when each is filled.
    const size_t step = std::min<size_t>(size - have, std::max<size_t>(have, 1u << 16));
    out.resize(have + step);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(step);
    rc = inflate(&z, Z_NO_FLUSH);
    // Cuts off what inflate left unfilled, so out.size() counts real bytes in the loop test and in
    // the final result.
    out.resize(have + step - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) break;
    if (z.avail_out == step) break;  // no progress: the input is spent
  }
  inflateEnd(&z);
  return out.size() == size;
}

bool FileExistsUtf8(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

int CompareLexiconWords(std::string_view a, std::string_view b) {
  WideString wa, wb;
  return LexiconCollator().Compare(Widen(a, wa), Widen(b, wb));
}

uint8_t LexiconUpperByte(uint8_t b) { return ByteTables().Upper[b]; }
uint8_t LexiconLowerByte(uint8_t b) { return ByteTables().Lower[b]; }

// ------------------------------------------------------------------------------------------------
// TSpellcheckLexicon

TSpellcheckLexicon::TSpellcheckLexicon() {
  std::fill(std::begin(firstIndex_), std::end(firstIndex_), kNoLexiconWord);
  std::fill(std::begin(lastIndex_), std::end(lastIndex_), kNoLexiconWord);
  Alphabet.SetCompareLanguage(wordLanguage_);
  Alphabet.SetSorted(true);
  Words.SetCompareLanguage(wordLanguage_);
}

TSpellcheckLexicon::TSpellcheckLexicon(const WideString& path) : TSpellcheckLexicon() { Path = path; }

TSpellcheckLexicon::~TSpellcheckLexicon() = default;

void TSpellcheckLexicon::SetWordLanguage(uint16_t language) {
  if (language == 0) language = 0x0409;
  wordLanguage_ = language;
  Words.SetCompareLanguage(language);
  Alphabet.SetCompareLanguage(language);
}

// Turns sorting on first, since a new lexicon starts with Words unsorted. Modified is left alone:
// the caller sets it when the word has to reach the file.
void TSpellcheckLexicon::AddWord(const WideString& word) {
  if (!Words.Sorted()) Words.SetSorted(true);
  Words.Add(word);
  AddAlphabetOf(word);
}

void TSpellcheckLexicon::AddAlphabetOf(const WideString& word) {
  for (char16_t c : word) {
    // The alphabet ignores case: the form met first stands for both.
    Alphabet.Add(WideString(1, CharLowerW(c)));
    Alphabet.Add(WideString(1, CharUpperLang(wordLanguage_, c)));
  }
}

bool TSpellcheckLexicon::SaveIfModified() {
  // Reports false even when there is nothing to write. The next test reports true for lists that
  // need no saving, among them in-memory lists, which have no path.
  if (LexiconWritesHeld && LexiconWritesHeld()) return false;
  if (!Editable || !Modified || Path.empty()) return true;
  try {
    Words.SaveToFile(WideToUtf8(Path));
  } catch (const Exception&) {
    return false;
  }
  Modified = 0;
  return true;
}

std::string_view TSpellcheckLexicon::PackedEntry(uint32_t i) const {
  if (!offsets_ || i >= count_) return {};
  // offsets_ holds count_ + 1 values, so the last entry has an end too. With cat and cats the
  // offsets are 0, 4 and 9, and entry 1 has 9 - 4 - 1 = 4 bytes without its NUL.
  return std::string_view(pool_.get() + offsets_[i], offsets_[i + 1] - offsets_[i] - 1);
}

std::string_view TSpellcheckLexicon::PackedWord(uint32_t i) const {
  std::string_view entry = PackedEntry(i);
  return entry.substr(0, std::min(entry.size(), entry.find('\0')));
}

std::string_view TSpellcheckLexicon::PackedExtra(uint32_t i) const {
  std::string_view entry = PackedEntry(i);
  size_t nul = entry.find('\0');
  return nul == std::string_view::npos ? std::string_view() : entry.substr(nul + 1);
}

bool TSpellcheckLexicon::FirstByteRun(uint8_t c, uint32_t& lo, uint32_t& hi) const {
  if (c < 32 || firstIndex_[c - 32] == kNoLexiconWord) return false;
  lo = firstIndex_[c - 32];
  hi = lastIndex_[c - 32];
  return true;
}

int64_t TSpellcheckLexicon::FindPacked(std::string_view word) const {
  uint32_t first, last;
  if (word.empty() || !FirstByteRun(static_cast<uint8_t>(word[0]), first, last)) return -1;
  TPackedCompare compare(word);
  // Signed 64-bit bounds, because hi drops to -1 when the word sorts before entry 0.
  int64_t lo = first, hi = last;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int r = compare(PackedWord(static_cast<uint32_t>(mid)));
    if (r < 0)
      lo = mid + 1;
    else if (r > 0)
      hi = mid - 1;
    else
      return mid;
  }
  return -1;
}

// Rebuilds each word in the pool from the one before it and checks every length before copying.
// The order of the words is not checked, although FindPacked needs it.
void TSpellcheckLexicon::DecodePacked(std::string_view stream, uint32_t count, uint32_t poolSize, bool tabFlag) {
  std::fill(std::begin(firstIndex_), std::end(firstIndex_), kNoLexiconWord);
  std::fill(std::begin(lastIndex_), std::end(lastIndex_), kNoLexiconWord);
  auto offsets = std::make_unique<uint32_t[]>(static_cast<size_t>(count) + 1);
  auto pool = std::make_unique<char[]>(static_cast<size_t>(poolSize) + 4);
  char* out = pool.get();
  const size_t size = stream.size();
  size_t pos = 0, used = 0, prevStart = 0, prevLen = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos >= size) throw ELexiconCorrupt("the word stream ends before the last word");
    size_t prefix = 0;
    // A byte below 64 opens an entry as a repeat count, so a word that itself begins below 64
    // needs a count of 0 before it. The first entry has nothing to repeat, and its first byte is
    // read as text.
    if (i > 0 && static_cast<uint8_t>(stream[pos]) < 64) {
      prefix = static_cast<uint8_t>(stream[pos++]);
      if (prefix > prevLen) throw ELexiconCorrupt("a word repeats more of the word before it than it has");
      if (pos >= size) throw ELexiconCorrupt("a word has no end mark");
    }
    // The suffix has at least one byte: its end mark is looked for after the first.
    const size_t end = stream.find('\x7F', pos + 1);
    if (end == std::string_view::npos) throw ELexiconCorrupt("a word has no end mark");
    std::string_view suffix = stream.substr(pos, end - pos);
    pos = end + 1;
    // A trailing NUL in the suffix is a mark, not text. After polish the bytes 06 00 7F repeat six
    // letters, add none and switch the first: Polish.
    const bool switchCase = suffix.back() == '\0';
    if (switchCase) suffix.remove_suffix(1);
    const size_t len = prefix + suffix.size();
    if (len == 0) throw ELexiconCorrupt("an empty word");
    if (used + len + 1 > poolSize) throw ELexiconCorrupt("the words need more room than the header gives");
    const size_t start = used;
    if (prefix) std::memcpy(out + start, out + prevStart, prefix);
    std::memcpy(out + start + prefix, suffix.data(), suffix.size());
    if (switchCase) out[start] = static_cast<char>(SwitchCase(static_cast<uint8_t>(out[start])));
    out[start + len] = 0;
    offsets[i] = static_cast<uint32_t>(start);
    used += len + 1;
    prevStart = start;
    prevLen = len;
    const uint8_t c = static_cast<uint8_t>(out[start]);
    if (c >= 32) {
      if (firstIndex_[c - 32] == kNoLexiconWord) firstIndex_[c - 32] = i;
      lastIndex_[c - 32] = i;
    }
  }
  offsets[count] = static_cast<uint32_t>(used);

  // A word typed with the other letter case reaches the run of its first letter.
  const TByteTables& t = ByteTables();
  for (int b = 32; b < 256; ++b) {
    // u and l are the index slots of the two case forms. If A has entries 0 to 4 and a has 2 to 9,
    // both get 0 to 9; if only one has entries, the other takes them over.
    const int u = t.Upper[b] - 32, l = t.Lower[b] - 32;
    if (u == l || u < 0 || l < 0) continue;
    if (firstIndex_[u] == kNoLexiconWord) {
      firstIndex_[u] = firstIndex_[l];
      lastIndex_[u] = lastIndex_[l];
    } else if (firstIndex_[l] == kNoLexiconWord) {
      firstIndex_[l] = firstIndex_[u];
      lastIndex_[l] = lastIndex_[u];
    } else {
      firstIndex_[u] = firstIndex_[l] = std::min(firstIndex_[u], firstIndex_[l]);
      lastIndex_[u] = lastIndex_[l] = std::max(lastIndex_[u], lastIndex_[l]);
    }
  }

  bool usedBytes[256] = {};
  for (size_t i = 0; i < used; ++i) usedBytes[static_cast<uint8_t>(out[i])] = true;
  packedAlphabet_.clear();
  for (int b = 32; b < 256; ++b)
    if (usedBytes[b]) packedAlphabet_.push_back(static_cast<char>(b));
  // In the order the pattern search puts them into words: lexicon order, lower case first.
  static const TLangCollator caseOrder(0x0409, cfStringSort);
  std::stable_sort(packedAlphabet_.begin(), packedAlphabet_.end(), [](char a, char b) {
    WideString wa(1, ByteTables().Wide[static_cast<uint8_t>(a)]), wb(1, ByteTables().Wide[static_cast<uint8_t>(b)]);
    int r = LexiconCollator().Compare(wa, wb);
    if (r == 0) r = caseOrder.Compare(wa, wb);
    return r != 0 ? r < 0 : static_cast<uint8_t>(a) < static_cast<uint8_t>(b);
  });

  // Each tab becomes a NUL in place, so offsets stay as they are, while PackedWord now stops at
  // the word and PackedExtra finds the corrections.
  if (tabFlag)
    for (size_t i = 0; i < used; ++i)
      if (out[i] == '\t') out[i] = 0;

  offsets_ = std::move(offsets);
  pool_ = std::move(pool);
  count_ = count;
  poolSize_ = static_cast<uint32_t>(used);
  Editable = 0;
}

// ------------------------------------------------------------------------------------------------
// Loading

std::unique_ptr<TSpellcheckLexicon> ReadPackedLexicon(std::string_view file, const WideString& path) {
  if (file.size() < kLexiconHeaderSize || ReadU32(file.data()) != kLexiconSignature)
    throw ELexiconCorrupt("not a packed lexicon");
  const uint32_t n = ReadU32(file.data() + 4), p = ReadU32(file.data() + 8), s = ReadU32(file.data() + 12);
  const bool tabFlag = file[20] != 0;
  // Every word takes a byte and its end mark; a word adds at most 63 repeated bytes and its
  // terminator to the pool.
  if (p > kLexiconMaxStreamBytes) throw ELexiconCorrupt("the word stream is larger than any lexicon");
  // With the stream held to 64 MiB, this allows at most 32 Mi words and the next test at most 64
  // MiB + 2 GiB of pool, so every pool offset fits in 32 bits. Three words in 5 bytes are refused,
  // as 5 / 2 is 2.
  if (n > p / 2) throw ELexiconCorrupt("more words than the word stream can hold");
  if (static_cast<uint64_t>(s) > static_cast<uint64_t>(p) + 64ull * n)
    throw ELexiconCorrupt("a pool larger than the words can fill");
  std::string stream;
  if (!InflateExactly(file.substr(kLexiconHeaderSize), p, stream))
    throw ELexiconCorrupt("the word stream is shorter than the header says");
  auto lexicon = std::make_unique<TSpellcheckLexicon>(path);
  lexicon->DecodePacked(stream, n, s, tabFlag);
  return lexicon;
}

std::unique_ptr<TSpellcheckLexicon> NewWordListLexicon(const WideString& path) {
  auto lexicon = std::make_unique<TSpellcheckLexicon>(path);
  lexicon->Editable = 1;
  lexicon->Words.SetSorted(true);
  return lexicon;
}

TLexiconLoad LoadLexiconFile(const WideString& path, bool ownEngine, bool editable) {
  TLexiconLoad result;
  const std::string file = WideToUtf8(path);
  try {
    bool packed = false;
    {
      // The block closes the file before it is read in full. A file shorter than the header cannot
      // be packed and is not taken as such.
      TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
      char header[kLexiconHeaderSize];
      packed = stream.Read(header, sizeof header) == static_cast<int64_t>(sizeof header) &&
               ReadU32(header) == kLexiconSignature;
    }
    if (packed) {
      result.Lexicon = ReadPackedLexicon(ReadFileToString(file), path);
    } else if (ownEngine || editable) {
      auto lexicon = NewWordListLexicon(path);
      TStringList lines;
      lines.LoadFromFile(file);
      TStringList& words = lexicon->Words;
      // Sorting is off while lines are appended, so the list is ordered once after the loop.
      words.SetSorted(false);
      for (int i = 0; i < lines.Count(); ++i) {
        const WideString& line = lines[i];
        if (line.empty() || line[0] == u'#' || line[0] == u';') {
          lexicon->Modified = 1;
          continue;
        }
        result.MaxSpaces = std::max<int32_t>(result.MaxSpaces, static_cast<int32_t>(std::count(line.begin(), line.end(), u' ')));
        lexicon->AddAlphabetOf(line);
        words.Add(line);
      }
      words.SetSorted(true);
      result.Lexicon = std::move(lexicon);
    } else {
      // The .dic of a hunspell dictionary: only its place in the search order.
      result.Lexicon = std::make_unique<TSpellcheckLexicon>(path);
    }
  } catch (const std::bad_alloc&) {
    result.Lexicon.reset();
    result.Error = "out of memory";
  } catch (const std::exception& e) {
    result.Lexicon.reset();
    result.Error = e.what();
  }
  // Creates the file only when nothing is found at the path. One that exists but failed to load
  // keeps its content and its error, since creating it anew would lose the user's words.
  if (!result.Lexicon && editable && !FileExistsUtf8(file)) {
    try {
      TFileStream created(file, fmCreate);
      result.Lexicon = NewWordListLexicon(path);
      result.Error.clear();
    } catch (const Exception& e) {
      result.Error = e.what();
    }
  }
  return result;
}

WideString MakeUserDictionaryPath() {
  const WideString folder = GetDataFolder(dfkDictionaries);
  // Only looks for a free name and creates nothing, so a second call before the file exists
  // returns the same path.
  for (int n = 1;; ++n) {
    WideString path = folder + FormatMsgW(1665, {n, "tlx"});
    if (!FileExistsUtf8(WideToUtf8(path))) return path;
  }
}

// ------------------------------------------------------------------------------------------------
// Pattern searches

namespace {

// The search of the pattern over a range of words and a range of the alphabet at once: a word
// that compares above the pattern with one letter rules out, for the words after it, every
// letter up to that one, and the other way round. That takes the patterns to rise with their
// letter; a letter that compares as two (æ, œ, ß) can break the alphabet's own order inside a
// word, so the letters are then taken in the order of the patterns they make.
template <typename Source>
class TPatternSearch {
 public:
  TPatternSearch(Source& source, size_t k) : s_(source), k_(k) {
    // The letters are sorted only if neighbours do not give rising patterns. In ?z, with ? as the
    // wildcard, a gives az and æ gives æz, which compares as aez and comes first, so æ has to be
    // searched before a.
    order_.resize(static_cast<size_t>(s_.AlphabetSize()));
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int64_t>(i);
    bool rising = true;
    for (size_t i = 1; i < order_.size() && rising; ++i) rising = s_.ComparePatterns(k_, order_[i - 1], order_[i]) <= 0;
    if (!rising)
      std::stable_sort(order_.begin(), order_.end(),
                       [this](int64_t a, int64_t b) { return s_.ComparePatterns(k_, a, b) < 0; });
  }

  // All bounds are inclusive, and words and patterns both have to rise. Every call below drops at
  // least one word or one letter, so the recursion ends. For c?t over cat, cot, cut, dog with the
  // letters a, o, u, the middle pair matches cot at once, then cat is found on the left with a and
  // cut on the right with u.
  bool Run(int64_t lo, int64_t hi, int64_t alo, int64_t ahi) {
    if (lo > hi || alo > ahi) return false;
    if (lo == hi) return One(lo, alo, ahi);
    const int64_t m = (lo + hi) / 2, a = (alo + ahi) / 2;
    Letter(a);
    const int c = s_.Compare(m);
    if (c == 0) {
      // A word of another length can compare equal through a letter that compares as two.
      const bool added = !s_.HasExtra(m) && s_.SameLength(m);
      if (added) s_.Add(m);
      // Both halves run before the results are joined; a || between the calls would skip the right
      // half after a find on the left.
      const bool left = Run(lo, m - 1, alo, a - 1);
      const bool right = Run(m + 1, hi, a + 1, ahi);
      return added || left || right;
    }
    if (c > 0) {
      // The last letter with which word m is still above the pattern.
      int64_t l = a, h = ahi;
      while (l < h) {
        // Rounds up, since l = mid would otherwise repeat forever when h is l + 1. With the
        // letters a, e, i, o, u and the word cut, the search starts at i and stops at o, so cut
        // and the words after it go on with u alone.
        const int64_t mid = (l + h + 1) / 2;
        Letter(mid);
        if (s_.Compare(m) > 0)
          l = mid;
        else
          h = mid - 1;
      }
      const bool left = Run(lo, m - 1, alo, l);
      const bool right = Run(m, hi, l + 1, ahi);
      return left || right;
    }
    // The first letter with which word m is below the pattern.
    int64_t l = alo, h = a;
    while (l < h) {
      // Rounds down, as h = mid has to shrink the range. For the word cet and a start at i, the
      // first letter whose pattern lies above it is i, so cet and the words before it keep a and
      // e.
      const int64_t mid = (l + h) / 2;
      Letter(mid);
      if (s_.Compare(m) < 0)
        h = mid;
      else
        l = mid + 1;
    }
    const bool right = Run(m + 1, hi, l, ahi);
    const bool left = Run(lo, m, alo, l - 1);
    return left || right;
  }

 private:
  void Letter(int64_t a) { s_.SetLetter(k_, order_[static_cast<size_t>(a)]); }

  bool One(int64_t w, int64_t alo, int64_t ahi) {
    // The length test comes first because LetterFits reads the word at position k. A fitting
    // letter is only a filter; the comparison of the whole pattern decides.
    if (!s_.SameLength(w)) return false;
    int64_t letter = -1;
    for (int64_t a = alo; a <= ahi; ++a)
      if (s_.LetterFits(w, k_, order_[static_cast<size_t>(a)])) {
        letter = a;
        break;
      }
    if (letter < 0) return false;
    Letter(letter);
    if (s_.Compare(w) != 0) return false;
    s_.Add(w);
    return true;
  }

  Source& s_;
  size_t k_;
  std::vector<int64_t> order_;  // search position -> alphabet index
};

void AddUnlessPresent(TStringList& list, const WideString& word) {
  if (list.IndexOf(word) < 0) list.Add(word);
}

struct TPackedSource {
  // Comparer starts with an empty key, so SetLetter has to run before Compare, and again after
  // each change of Pattern.
  const TSpellcheckLexicon& Lexicon;
  std::string Pattern;
  int CodePage;
  TStringList& Suggestions;
  TPackedCompare Comparer{std::string_view()};

  void SetLetter(size_t k, int64_t a) {
    Pattern[k] = Lexicon.PackedAlphabet()[static_cast<size_t>(a)];
    Comparer.SetKey(Pattern);
  }
  int Compare(int64_t w) { return Comparer(Lexicon.PackedWord(static_cast<uint32_t>(w))); }
  int64_t AlphabetSize() const { return static_cast<int64_t>(Lexicon.PackedAlphabet().size()); }
  // Works on copies, so checking the order of the letters leaves the current pattern and the
  // comparer as they are.
  int ComparePatterns(size_t k, int64_t a, int64_t b) const {
    std::string pa = Pattern, pb = Pattern;
    pa[k] = Lexicon.PackedAlphabet()[static_cast<size_t>(a)];
    pb[k] = Lexicon.PackedAlphabet()[static_cast<size_t>(b)];
    return CompareLexiconWords(pa, pb);
  }
  bool HasExtra(int64_t w) const { return Lexicon.HasExtra(static_cast<uint32_t>(w)); }
  // Measures the whole entry, so corrections count: cat followed by a NUL and cot has 7 bytes and
  // does not pass for a three-letter word.
  bool SameLength(int64_t w) const { return Lexicon.PackedEntry(static_cast<uint32_t>(w)).size() == Pattern.size(); }
  bool LetterFits(int64_t w, size_t k, int64_t a) const {
    const uint8_t c = static_cast<uint8_t>(Lexicon.PackedEntry(static_cast<uint32_t>(w))[k]);
    const uint8_t letter = static_cast<uint8_t>(Lexicon.PackedAlphabet()[static_cast<size_t>(a)]);
    return LexiconUpperByte(letter) == LexiconUpperByte(c);
  }
  void Add(int64_t w) {
    AddUnlessPresent(Suggestions, CodePageToWide(Lexicon.PackedWord(static_cast<uint32_t>(w)), CodePage));
  }
};

struct TListSource {
  // Offers the same operations as TPackedSource over UTF-16 words. Comparing through
  // Words.CompareStrings keeps the search in the order the list itself uses.
  const TSpellcheckLexicon& Lexicon;
  WideString Pattern;
  TStringList& Suggestions;

  void SetLetter(size_t k, int64_t a) { Pattern[k] = Lexicon.Alphabet[static_cast<int>(a)][0]; }
  int Compare(int64_t w) const { return Lexicon.Words.CompareStrings(Lexicon.Words[static_cast<int>(w)], Pattern); }
  int64_t AlphabetSize() const { return Lexicon.Alphabet.Count(); }
  int ComparePatterns(size_t k, int64_t a, int64_t b) const {
    WideString pa = Pattern, pb = Pattern;
    pa[k] = Lexicon.Alphabet[static_cast<int>(a)][0];
    pb[k] = Lexicon.Alphabet[static_cast<int>(b)][0];
    return Lexicon.Words.CompareStrings(pa, pb);
  }
  bool HasExtra(int64_t) const { return false; }
  bool SameLength(int64_t w) const { return Lexicon.Words[static_cast<int>(w)].size() == Pattern.size(); }
  bool LetterFits(int64_t w, size_t k, int64_t a) const {
    const uint16_t lang = Lexicon.WordLanguage();
    return CharUpperLang(lang, Lexicon.Alphabet[static_cast<int>(a)][0]) ==
           CharUpperLang(lang, Lexicon.Words[static_cast<int>(w)][k]);
  }
  void Add(int64_t w) { AddUnlessPresent(Suggestions, Lexicon.Words[static_cast<int>(w)]); }
};

}  // namespace

bool SearchPackedPattern(const TSpellcheckLexicon& lexicon, std::string_view pattern, uint32_t lo, uint32_t hi,
                         int codePage, TStringList& suggestions) {
  const size_t k = pattern.find(kPatternWildcard);
  if (k == std::string_view::npos || !lexicon.IsPacked() || lexicon.PackedCount() == 0 ||
      lexicon.PackedAlphabet().empty())
    return false;
  // hi is inclusive and may lie past the end. The count is not 0 here, so the subtraction cannot
  // wrap.
  hi = std::min(hi, lexicon.PackedCount() - 1);
  TPackedSource source{lexicon, std::string(pattern), codePage, suggestions};
  TPatternSearch<TPackedSource> search(source, k);
  return search.Run(lo, hi, 0, static_cast<int64_t>(lexicon.PackedAlphabet().size()) - 1);
}

bool SearchListPattern(const TSpellcheckLexicon& lexicon, WideStringView pattern, TStringList& suggestions) {
  const size_t k = pattern.find(kPatternWildcardW);
  if (k == WideStringView::npos || lexicon.Words.Count() == 0 || lexicon.Alphabet.Count() == 0) return false;
  TListSource source{lexicon, WideString(pattern), suggestions};
  TPatternSearch<TListSource> search(source, k);
  return search.Run(0, lexicon.Words.Count() - 1, 0, lexicon.Alphabet.Count() - 1);
}

// ------------------------------------------------------------------------------------------------
// TSharedLexiconTable

TSharedLexiconTable::~TSharedLexiconTable() {
  // Saving has to come before the lexicons are freed. They go whatever their UseCount, so no
  // dictionary may use one afterwards.
  SaveModified();
  items_.clear();
}

TSpellcheckLexicon* TSharedLexiconTable::Find(const WideString& path) const {
  for (const auto& item : items_)
    if (SameTextW(item->Path, path)) return item.get();
  return nullptr;
}

TSpellcheckLexicon* TSharedLexiconTable::Add(std::unique_ptr<TSpellcheckLexicon> lexicon) {
  // The path is not checked for a twin, so callers use Find first. The returned pointer stays good
  // when the vector grows, as each lexicon is allocated on its own.
  items_.push_back(std::move(lexicon));
  return items_.back().get();
}

bool TSharedLexiconTable::Release(TSpellcheckLexicon* lexicon) {
  if (!lexicon) return false;
  auto it = std::find_if(items_.begin(), items_.end(), [lexicon](const auto& item) { return item.get() == lexicon; });
  if (it == items_.end()) {
    // Not shared (an in-memory list): freed at once.
    lexicon->SaveIfModified();
    // Ownership passes to this call, so such a lexicon must come from new and have no other owner;
    // its UseCount is not looked at.
    delete lexicon;
    return true;
  }
  // With two users the first release leaves 1 and returns false; the second reaches 0 and goes on
  // to save and free.
  if (--lexicon->UseCount > 0) return false;
  lexicon->SaveIfModified();
  // Out of the table before it is freed.
  std::unique_ptr<TSpellcheckLexicon> owned = std::move(*it);
  items_.erase(it);
  return true;
}

void TSharedLexiconTable::SaveModified() {
  for (const auto& item : items_) item->SaveIfModified();
}

// ------------------------------------------------------------------------------------------------
// Writing

std::string EncodePackedLexicon(std::vector<std::string> entries, bool tabFlag) {
  // Inside an entry 0x7F would end it early and a NUL could be taken for the case switch; a word
  // that begins below 32 could not be found through the first-byte index.
  std::erase_if(entries, [](const std::string& e) {
    return e.empty() || static_cast<uint8_t>(e[0]) < 32 || e.find('\x7F') != std::string::npos ||
           e.find('\0') != std::string::npos;
  });
  {
    static const TLangCollator caseOrder(0x0409, cfStringSort);
    std::vector<std::pair<WideString, size_t>> keys(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Widen(entries[i], keys[i].first);
      keys[i].second = i;
    }
    // Byte order settles what both collators call equal, so identical entries end up side by side
    // and the loop below can drop them by looking at the last one kept.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      int r = LexiconCollator().Compare(a.first, b.first);
      if (r == 0) r = caseOrder.Compare(a.first, b.first);
      if (r == 0) r = entries[a.second].compare(entries[b.second]);
      return r < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
      if (sorted.empty() || sorted.back() != entries[key.second]) sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
  }

  std::string stream;
  uint64_t pool = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& cur = entries[i];
    pool += cur.size() + 1;
    if (i == 0) {
      // Written without a repeat count even if it begins below 64, as the decoder does not look
      // for one in the first entry.
      stream += cur;
      stream += '\x7F';
      continue;
    }
    const std::string& prev = entries[i - 1];
    auto common = [](std::string_view a, std::string_view b) {
      size_t n = 0;
      while (n < a.size() && n < b.size() && n < 63 && a[n] == b[n]) ++n;
      return n;
    };
    // Plain: the bytes shared with the word before; at least one byte is left as the suffix.
    const size_t plain = std::min(common(prev, cur), cur.size() - 1);
    // With the case switch: the word before and this word with its first letter switched back
    // (a word after its twin in the other letter case costs two bytes and the end mark).
    size_t switched = 0;
    if (SwitchCase(static_cast<uint8_t>(prev[0])) == static_cast<uint8_t>(cur[0])) {
      std::string back = cur;
      back[0] = prev[0];
      switched = common(prev, back);
    }
    // The switch costs a byte for its mark, so it is used only when it repeats more. Without it,
    // cats after cat becomes 03 73 7F.
    if (switched > plain) {
      stream += static_cast<char>(switched);
      stream.append(cur, switched);
      stream += '\0';
    } else {
      // A word that begins below 64 gets a count even if that is 0, so its first byte is not read
      // as one: 24h after 1st becomes 00 32 34 68 7F.
      if (plain > 0 || static_cast<uint8_t>(cur[0]) < 64) stream += static_cast<char>(plain);
      stream.append(cur, plain);
    }
    stream += '\x7F';
  }

  std::string out;
  // The field order has to match the offsets ReadPackedLexicon uses: five 4-byte values, the flag
  // at offset 20 and three filler bytes make the 24 of kLexiconHeaderSize.
  PutU32(out, kLexiconSignature);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  PutU32(out, static_cast<uint32_t>(stream.size()));
  PutU32(out, static_cast<uint32_t>(pool));
  PutU32(out, 0);
  out += static_cast<char>(tabFlag ? 1 : 0);
  out.append(3, '\0');
  // size goes in as the room in the buffer and comes back as the bytes used, to which packed is
  // then cut.
  uLongf size = compressBound(static_cast<uLong>(stream.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                static_cast<uLong>(stream.size()), 9) != Z_OK)
    throw Exception("the word stream does not compress");
  packed.resize(size);
  return out + packed;
}
