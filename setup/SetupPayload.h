// What the installer carries inside itself: the payload container (resource FILES) with the
// program and its data files, and the string table (resource STRS) with every text it shows in
// its eight languages. Both are zlib streams packed at build time by tools/setuppack.
//
// The container's inflated bytes are entries back to back: a name length (1 byte), the name
// (UTF-8, parts separated by "\"), the time (a little-endian IEEE double: days since 30 December
// 1899, local time), the size (32-bit little-endian) and the data. The string table is UTF-8 text
// in CR LF lines "NNN text", "|" standing for a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Inflates a zlib stream into out. The buffer starts at startSize bytes and grows, whenever it is
// full, by the smallest multiple of 256 not below the stream's size. False unless the stream is
// whole: it must reach its end (its Adler-32 checked) with no bytes after it.
bool InflateSetupResource(std::string_view stored, size_t startSize, std::string& out);

struct TSetupEntry {
  std::string Name;  // as stored: UTF-8, "\" between parts
  double Time = 0;
  uint32_t Size = 0;
  const char* Data = nullptr;  // Size bytes inside the inflated container
  std::string_view Bytes() const { return {Data, Size}; }
};

// Whether a stored name may be written below the target folder: not empty, relative, no empty,
// "." or ".." part, no control character and no "/" (a part of ours is never a path of its own),
// valid UTF-8. A name ending in "\" is refused too: entries are files.
bool SetupNameValid(std::string_view name);
// The entries of an inflated container, in container order; their data points into data. False
// (and no entries) when an entry runs past the end or has a name SetupNameValid refuses;
// error says which.
bool ParseSetupContainer(std::string_view data, std::vector<TSetupEntry>& entries, std::string* error = nullptr);

// The eight interface languages of the installer, in string-table order.
struct TSetupLanguage {
  const char* Code;     // written to the records (UILANG) and passed to the program
  uint16_t LanguageId;  // the locale's language id it answers to
};
inline constexpr TSetupLanguage kSetupLanguages[8] = {{"de", 0x07}, {"en", 0x09}, {"es", 0x0A},  {"fr", 0x0C},
                                                      {"pl", 0x15}, {"ja", 0x11}, {"zh", 0x04}, {"zht", 0x0404}};
inline constexpr int kSetupEnglish = 1;

// The string table, indexed by id. A line's id is its first three characters; the text starts at
// the fifth.
class TSetupStrings {
 public:
  // Parses an inflated table. False when a line is not "NNN text".
  bool Parse(std::string_view text);
  // The text of id + language (id alone while the language list is being filled); the base line
  // id when that translation is missing; empty when there is neither.
  const std::string& Get(int id) const;
  int Language = kSetupEnglish;
  bool FillingLanguageList = false;
  size_t Count() const { return lines_.size(); }

 private:
  std::vector<std::pair<int, std::string>> lines_;
};

// The process's payload and table, loaded once at start from the resources.
bool LoadSetupStrings();
bool LoadSetupPayload();
// The same from given stored (compressed) bytes, for tests and the fuzz target. The inflated
// container is kept until the next load (entries point into it); a failed load leaves no entries.
bool LoadSetupStringsFrom(std::string_view stored);
bool LoadSetupPayloadFrom(std::string_view stored, std::string* error = nullptr);
TSetupStrings& SetupStrings();
const std::vector<TSetupEntry>& SetupEntries();
inline const std::string& GetSetupString(int id) { return SetupStrings().Get(id); }
// A text with "%s" placeholders: the last takes second, every earlier one first.
std::string FormatSetupText(const std::string& text, const std::string& first, const std::string& second = {});
// The entries a pattern names, in container order: a name ending in "\" every entry below it,
// another name the entries equal to it (both compared without regard to ASCII case).
std::vector<const TSetupEntry*> SelectSetupEntries(const std::string& pattern);
