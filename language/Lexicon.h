// The word lists of the spell checker.
//
// A lexicon comes in two forms:
// - packed: read-only, loaded from a .zlx file (8-bit words, front-coded and zlib-compressed on
//   disk), expanded at load into one string pool with an offset per word and a first-byte index,
//   searched by binary search in the lexicon order (CompareLexiconWords);
// - word list: a sorted list of UTF-16 words (user dictionaries and other text files, one word or
//   one phrase a line), or a list a dictionary builds in memory.
// Lexicon files are shared between dictionaries through TSharedLexiconTable: a file two
// dictionaries use is loaded once and counted by UseCount.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

// ------------------------------------------------------------------------------------------------
// The .zlx file
//
// Header (little-endian): signature, N words, P bytes of the inflated word stream, S pool bytes
// (every decoded entry plus one), 4 reserved bytes, a tab flag byte, 3 unused bytes; then a zlib
// stream that inflates to the P bytes. Each entry of the stream ends with 0x7F; every entry after
// the first may open with a byte 0..63 that repeats that many bytes of the entry before it; a
// final 0x00 switches the letter case of the entry's first byte. With the tab flag an entry may
// carry extra fields after a TAB (the corrections of a known misspelling).

inline constexpr uint32_t kLexiconSignature = 0xBFE54C02;
inline constexpr size_t kLexiconHeaderSize = 24;
// The largest word stream a file may announce; header values beyond the bounds below mark a
// damaged file rather than size an allocation.
inline constexpr uint32_t kLexiconMaxStreamBytes = 64u << 20;
// First-byte index value of a byte no word begins with.
inline constexpr uint32_t kNoLexiconWord = 0x80000000;
// The wildcard of the pattern searches.
inline constexpr char kPatternWildcard = 1;
inline constexpr char16_t kPatternWildcardW = 1;

// The lexicon order of 8-bit words: the bytes read as Windows-1252, compared in the order of
// English (United States) ignoring case, hyphens and apostrophes sorting as ordinary symbols.
// -1, 0 or 1.
int CompareLexiconWords(std::string_view a, std::string_view b);

// Answers true while nothing may be written to the program's drive (it is being removed); the
// shell sets it at start-up. Word lists are not saved then.
extern bool (*LexiconWritesHeld)();
// The upper and lower case of a byte under that reading (the byte itself when it has none).
uint8_t LexiconUpperByte(uint8_t b);
uint8_t LexiconLowerByte(uint8_t b);

class TSpellcheckLexicon : public TObject {
 public:
  TSpellcheckLexicon();
  explicit TSpellcheckLexicon(const WideString& path);
  ~TSpellcheckLexicon() override;
  TSpellcheckLexicon(const TSpellcheckLexicon&) = delete;
  TSpellcheckLexicon& operator=(const TSpellcheckLexicon&) = delete;

  // The file (empty for the lists a dictionary builds in memory).
  WideString Path;
  // 1: the words are in Words; 0: packed (or the empty stand-in of a hunspell .dic file).
  uint8_t Editable = 0;
  // Words differs from the file.
  uint8_t Modified = 0;
  // Dictionaries using a shared lexicon.
  int32_t UseCount = 0;
  // The characters of the word list, each in lower and upper case (sorted, ignoring case).
  TStringList Alphabet;
  // The words of a word list: sorted, ignoring case, in the order of WordLanguage; an object per
  // word (the change-all lexicon keeps the index of the replacement there).
  TStringList Words;
  // Only in a dictionary's change-all lexicon: the replacement words.
  std::unique_ptr<TStringList> Replacements;

  // ----- Word lists -------------------------------------------------------------------------
  // The language whose order and case mapping the word list uses (English (United States) until
  // set); Words and the alphabet are sorted again.
  void SetWordLanguage(uint16_t language);
  uint16_t WordLanguage() const { return wordLanguage_; }
  // Sorted insert of the word (nothing when an equal word is there) and its characters into the
  // alphabet.
  void AddWord(const WideString& word);
  // Each character's lower-case and upper-case form into the alphabet unless present.
  void AddAlphabetOf(const WideString& word);
  // Writes a modified word list to its file (nothing while the program's removable drive is
  // being removed). False when the file could not be written; the lexicon then stays Modified.
  bool SaveIfModified();

  // ----- Packed lexicons --------------------------------------------------------------------
  bool IsPacked() const { return offsets_ != nullptr; }
  uint32_t PackedCount() const { return count_; }
  // The bytes of pool (S).
  uint32_t PoolSize() const { return poolSize_; }
  // Entry i as stored (extra fields included, separated by NUL).
  std::string_view PackedEntry(uint32_t i) const;
  // Entry i up to its first NUL (the word itself).
  std::string_view PackedWord(uint32_t i) const;
  // The text after the word's NUL; its NUL-separated pieces are corrections. Empty when none.
  std::string_view PackedExtra(uint32_t i) const;
  bool HasExtra(uint32_t i) const { return PackedEntry(i).size() > PackedWord(i).size(); }
  // The range of entries whose first byte is c in either letter case; false when none.
  bool FirstByteRun(uint8_t c, uint32_t& lo, uint32_t& hi) const;
  // Every byte value 32..255 found in the pool, in lexicon order (lower case before upper).
  const std::string& PackedAlphabet() const { return packedAlphabet_; }
  // Exact search: the index of the first entry met that equals the word ignoring case, -1 when
  // none. A word whose first byte is below 32 is never found.
  int64_t FindPacked(std::string_view word) const;

  // Builds the packed form from an inflated word stream; raises ELexiconCorrupt naming the fault.
  void DecodePacked(std::string_view stream, uint32_t count, uint32_t poolSize, bool tabFlag);

 private:
  uint16_t wordLanguage_ = 0x0409;
  uint32_t count_ = 0;
  uint32_t poolSize_ = 0;
  std::unique_ptr<uint32_t[]> offsets_;  // count + 1 offsets into pool_
  std::unique_ptr<char[]> pool_;
  uint32_t firstIndex_[224];
  uint32_t lastIndex_[224];
  std::string packedAlphabet_;
};

// A .zlx file that breaks one of its bounds (the loader turns it into a failed load).
class ELexiconCorrupt : public Exception {
 public:
  using Exception::Exception;
};

// Reads a packed lexicon from the bytes of a .zlx file; raises ELexiconCorrupt.
std::unique_ptr<TSpellcheckLexicon> ReadPackedLexicon(std::string_view file, const WideString& path);

// The file part of loading a lexicon of a dictionary:
// - a .zlx file gives a packed lexicon;
// - any other file gives a word list when the dictionary has its own engine or the lexicon is
//   editable (lines that are empty or begin with "#" or ";" are dropped and the lexicon is then
//   Modified), else an empty stand-in (the .dic of a hunspell dictionary);
// - a missing editable file is created empty and gives an empty word list.
// Lexicon is null when the file cannot be read or is damaged (Error says why).
struct TLexiconLoad {
  std::unique_ptr<TSpellcheckLexicon> Lexicon;
  // The most spaces in one line of a word list (the dictionary's phrase length follows it).
  int32_t MaxSpaces = 0;
  std::string Error;
};
TLexiconLoad LoadLexiconFile(const WideString& path, bool ownEngine, bool editable);

// An empty word list without a file (in-memory lexicons, or an editable lexicon kept after its
// file failed to load).
std::unique_ptr<TSpellcheckLexicon> NewWordListLexicon(const WideString& path = {});

// One-wildcard pattern searches: the pattern holds kPatternWildcard at one position; every word
// that equals the pattern ignoring case with some character of the lexicon's alphabet there is
// added to suggestions (UTF-16) unless present. True when one was found.
// Packed: the 8-bit pattern over entries [lo, hi]; entries with extra fields never match; words
// are converted from codePage.
bool SearchPackedPattern(const TSpellcheckLexicon& lexicon, std::string_view pattern, uint32_t lo,
                         uint32_t hi, int codePage, TStringList& suggestions);
// Word list: over every word, with the lexicon's Alphabet.
bool SearchListPattern(const TSpellcheckLexicon& lexicon, WideStringView pattern,
                       TStringList& suggestions);

// A new user dictionary's path in the dictionaries folder: "My Dictionary %d.tlx" with the first
// number from 1 whose file does not exist.
WideString MakeUserDictionaryPath();

// ------------------------------------------------------------------------------------------------
// The lexicons loaded from files, by path (compared ignoring case).

class TSharedLexiconTable {
 public:
  TSharedLexiconTable() = default;
  // Saves the modified word lists left and frees every lexicon.
  ~TSharedLexiconTable();
  TSharedLexiconTable(const TSharedLexiconTable&) = delete;
  TSharedLexiconTable& operator=(const TSharedLexiconTable&) = delete;

  TSpellcheckLexicon* Find(const WideString& path) const;
  // Takes the lexicon in under its path (UseCount unchanged) and returns it.
  TSpellcheckLexicon* Add(std::unique_ptr<TSpellcheckLexicon> lexicon);
  // Drops one use: at zero uses the lexicon is saved when modified, removed from the table and
  // freed. A lexicon without a path is freed at once. True when it was freed.
  bool Release(TSpellcheckLexicon* lexicon);
  // Writes every modified word list now.
  void SaveModified();
  int Count() const { return static_cast<int>(items_.size()); }
  TSpellcheckLexicon* At(int index) const { return items_[index].get(); }

 private:
  std::vector<std::unique_ptr<TSpellcheckLexicon>> items_;
};

// ------------------------------------------------------------------------------------------------
// Writing .zlx files

// The bytes of a .zlx file holding the entries (8-bit, in the dictionary's code page; with the tab
// flag an entry may carry TAB-separated corrections). The entries are sorted in lexicon order
// (words equal but for letter case: lower case first), exact duplicates dropped; an entry that is
// empty, begins with a byte below 32 or holds 0x7F or a NUL is left out.
std::string EncodePackedLexicon(std::vector<std::string> entries, bool tabFlag);
