/*
 * Keeps settings as text entries in named sections, and lists of paths on top of them. The typed
 * operations of TSettingsStorage come down to a few basic reads and writes, which answer with
 * defaults here and work on real data in TIniFile. A TIniFile has one direction: a reading one
 * parses everything at the start and looks keys up in the open section, a writing one appends to a
 * buffer that is saved as a whole. In both, OpenSection must come before the keys it applies to.
 * TFileList stores its paths under numbered keys through any such store.
 */
#include "foundation/Settings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// The integer form: leading blanks, a sign, decimal digits or "$" and hex digits; nothing else.
bool ParseIniInteger(std::string_view s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  }
  // A sign or a "$" with nothing after it is no number.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    // The range is tested after each digit, so v cannot overflow its 64 bits however long the text
    // is.
    v = v * (hex ? 16 : 10) + d;
    // Hexadecimal texts may give the full 32-bit pattern; decimal ones must fit the signed range.
    if (v > (hex ? int64_t(0xFFFFFFFF) : int64_t(INT32_MAX) + (neg ? 1 : 0))) return false;
  }
  if (hex && !neg) {
    // The bit pattern is kept, so "$FFFFFFFF" gives -1.
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
  } else {
    // With a minus sign the number must fit the signed range: "-$80000000" is the lowest value
    // accepted.
    if (hex && v > int64_t(INT32_MAX) + 1) return false;
    out = static_cast<int32_t>(neg ? -v : v);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the value forms

std::string EncodeLineBreaks(std::string_view s) {
  // An entry takes one line of the file, so each CR LF pair is stored as two bars. A CR or LF on
  // its own is copied unchanged.
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      r += "||";
      ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string DecodeLineBreaks(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // Pairs are taken from the left, so three bars give a line break and one bar. A single bar
    // stays as it is.
    if (s[i] == '|' && i + 1 < s.size() && s[i + 1] == '|') {
      r += "\r\n";
      ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Working on the UTF-8 form is sound because CR, LF and the bar are single bytes that cannot occur
// inside a longer character.
WideString EncodeLineBreaksW(WideStringView s) { return Utf8ToWide(EncodeLineBreaks(WideToUtf8(s))); }

WideString JoinLines(const std::vector<WideString>& lines) {
  WideString r;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines, not after the last, so an empty list and a list of one empty
    // line both give an empty text.
    if (i) r += u"\r\n";
    r += lines[i];
  }
  return r;
}

WideString DecodeLineBreaksW(WideStringView s) { return Utf8ToWide(DecodeLineBreaks(WideToUtf8(s))); }

// ---------------------------------------------------------------------------------------------
// TSettingsStorage: the defaults-only store and the typed operations

TSettingsStorage::TSettingsStorage() = default;
TSettingsStorage::~TSettingsStorage() = default;

// With no data behind it, a read returns the caller's default without checking it against the
// range, and a write has no effect.
void TSettingsStorage::OpenSection(const std::string&) {}
bool TSettingsStorage::ReadBool(const std::string&, bool def) { return def; }
int32_t TSettingsStorage::ReadIntegerInRange(const std::string&, int32_t, int32_t, int32_t def) { return def; }
std::string TSettingsStorage::ReadString(const std::string&, const std::string& def) { return def; }
void TSettingsStorage::WriteBool(const std::string&, bool) {}
void TSettingsStorage::WriteInteger(const std::string&, int32_t) {}
void TSettingsStorage::WriteString(const std::string&, const std::string&) {}

// The stack remembers the length of the prefix before each addition, and PopPrefix cuts back to
// it. The prefix is applied when a section is opened, so a change does not touch the section
// already open.
void TSettingsStorage::PushPrefix(const std::string& name) {
  prefixStack_.Add(static_cast<TListItem>(prefix_.size()));
  prefix_ += name;
}

void TSettingsStorage::PopPrefix() {
  if (prefixStack_.Count == 0) return;
  prefix_.resize(static_cast<size_t>(prefixStack_.Last()));
  prefixStack_.DeleteLast();
}

int32_t TSettingsStorage::ReadInteger(const std::string& key, int32_t def) {
  return ReadIntegerInRange(key, INT32_MIN, INT32_MAX, def);
}

int32_t TSettingsStorage::ReadIntegerOrZero(const std::string& key) { return ReadInteger(key, 0); }

// Unpacks up to four bytes from one integer, b0 from the lowest; the first null pointer ends the
// list. A byte outside its own limits takes its own default and leaves the others alone. With
// maxes 0x0A05, defaults 0x0201 and mins 0, a stored 0x0309 gives b0 = 1, since 9 is above 5, and
// b1 = 3.
void TSettingsStorage::ReadBytes4(const std::string& key, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3,
                                  uint32_t mins, uint32_t maxes, uint32_t defaults) {
  uint32_t v = static_cast<uint32_t>(ReadInteger(key, static_cast<int32_t>(defaults)));
  uint8_t* bytes[4] = {b0, b1, b2, b3};
  for (int i = 0; i < 4 && bytes[i]; ++i) {
    uint8_t b = (v >> (8 * i)) & 0xFF;
    uint8_t lo = (mins >> (8 * i)) & 0xFF, hi = (maxes >> (8 * i)) & 0xFF;
    *bytes[i] = b < lo || b > hi ? (defaults >> (8 * i)) & 0xFF : b;
  }
}

std::string TSettingsStorage::ReadStringOrEmpty(const std::string& key) { return ReadString(key, std::string()); }

WideString TSettingsStorage::ReadWideString(const std::string& key, const WideString& def) {
  // The single NUL stands for a missing key. A parsed file cannot contain it, as Parse cuts the
  // text at the first NUL, so an entry that is present but empty comes back empty instead of as
  // def.
  std::string v = ReadString(key, std::string(1, '\0'));
  if (v.size() == 1 && v[0] == '\0') return def;
  return Utf8ToWide(v);
}

WideString TSettingsStorage::ReadWideStringOrEmpty(const std::string& key) { return ReadWideString(key, WideString()); }

WideString TSettingsStorage::ReadPath(const std::string& key) { return DecodeFolderPath(ReadWideStringOrEmpty(key)); }

std::string TSettingsStorage::ReadBinary(const std::string& key) {
  std::string text = ReadStringOrEmpty(key);
  std::string r = HexToBytes(text);
  // A block of (length / 2) bytes; digits after a bad character leave zero bytes.
  r.resize(text.size() / 2, '\0');
  return r;
}

// All or nothing: the text must have exactly two digits for each byte, otherwise the whole default
// is copied. Both dest and def must have room for size bytes.
void TSettingsStorage::ReadBinaryFixed(const std::string& key, void* dest, const void* def, int32_t size) {
  std::string text = ReadStringOrEmpty(key);
  if (static_cast<int64_t>(text.size()) == 2 * static_cast<int64_t>(size)) {
    std::string bytes = HexToBytes(text);
    // Makes up the full size if decoding gave fewer bytes, so the copy does not read past the end.
    bytes.resize(static_cast<size_t>(size), '\0');
    memcpy(dest, bytes.data(), static_cast<size_t>(size));
  } else {
    memcpy(dest, def, static_cast<size_t>(size));
  }
}

// A value equal to the default leaves no entry, so the reading side must pass the same default.
// Changing a default later also changes the setting for files that left it out.
void TSettingsStorage::WriteIntegerIfChanged(const std::string& key, int32_t value, int32_t def) {
  if (value != def) WriteInteger(key, value);
}

void TSettingsStorage::WriteIntegerIfNonZero(const std::string& key, int32_t value) {
  if (value != 0) WriteInteger(key, value);
}

// The counterpart of ReadBytes4, with the same byte order and the same end at the first null
// pointer. Bytes not given count as zero, so def needs zeros there for the comparison to match.
void TSettingsStorage::WriteBytes4(const std::string& key, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2,
                                   const uint8_t* b3, uint32_t def) {
  const uint8_t* bytes[4] = {b0, b1, b2, b3};
  uint32_t v = 0;
  for (int i = 0; i < 4 && bytes[i]; ++i) v |= static_cast<uint32_t>(*bytes[i]) << (8 * i);
  if (v != def) WriteInteger(key, static_cast<int32_t>(v));
}

void TSettingsStorage::WriteWideString(const std::string& key, const WideString& value) {
  WriteString(key, WideToUtf8(value));
}

void TSettingsStorage::WriteStringIfChanged(const std::string& key, const std::string& value, const std::string& def) {
  if (value != def) WriteString(key, value);
}

void TSettingsStorage::WriteWideStringIfChanged(const std::string& key, const WideString& value,
                                                const WideString& def) {
  if (value != def) WriteWideString(key, value);
}

void TSettingsStorage::WriteStringIfNotEmpty(const std::string& key, const std::string& value) {
  if (!value.empty()) WriteString(key, value);
}

void TSettingsStorage::WriteWideStringIfNotEmpty(const std::string& key, const WideString& value) {
  if (!value.empty()) WriteWideString(key, value);
}

// ReadPath reverses the encoding. A path whose encoded form is empty gets no entry.
void TSettingsStorage::WritePath(const std::string& key, const WideString& path) {
  WideString stored = EncodeFolderPath(path);
  if (!stored.empty()) WriteWideString(key, stored);
}

void TSettingsStorage::WriteBinary(const std::string& key, const void* data, int32_t size) {
  WriteString(key, BytesToHex(data, size));
}

// ---------------------------------------------------------------------------------------------
// TIniFileGroup

void TIniFileGroup::Complete() {
  // On entry Keys holds raw "key=value" lines; afterwards it holds sorted names, and KeyValue
  // gives for each the index of its text in Values, which stays in file order. The lines "b=1" and
  // "a=2" become Keys a, b with KeyValue 1, 0 and Values 1, 2. It must run once only, as a second
  // run would find no "=" in the names and drop them.
  std::vector<std::pair<std::string, int32_t>> entries;
  for (auto& line : Keys) {
    // The first "=" divides the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    Values.push_back(line.substr(eq + 1));
    entries.push_back({line.substr(0, eq), static_cast<int32_t>(Values.size() - 1)});
  }
  // A stable sort leaves repeated keys in file order, and Find, which looks for the lower bound,
  // then returns the first one written.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Keys.clear();
  KeyValue.clear();
  for (auto& e : entries) {
    Keys.push_back(std::move(e.first));
    KeyValue.push_back(e.second);
  }
}

// Needs the sorted order made by Complete. The pointer refers into Values and holds only while
// that list is unchanged.
const std::string* TIniFileGroup::Find(const std::string& key) const {
  auto it = std::lower_bound(Keys.begin(), Keys.end(), key);
  if (it == Keys.end() || *it != key) return nullptr;
  return &Values[static_cast<size_t>(KeyValue[static_cast<size_t>(it - Keys.begin())])];
}

// ---------------------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const WideString& path, uint8_t mode) : path_(path), mode_(mode) {
  // Reading needs no buffer, so one is acquired only for writing; the destructor releases it under
  // the same condition.
  if (mode_ == imRead) {
    Parse(ReadFileToString(WideToUtf8(path_)));
  } else {
    buffer_ = AcquireMemory();
  }
}

std::unique_ptr<TIniFile> TIniFile::FromBytes(std::string_view bytes) {
  // A writing store is made without reading a file, then turned into a reading one.
  auto ini = std::make_unique<TIniFile>(WideString(), imWrite);
  // The buffer is given back here because the destructor does so only in writing mode, and the
  // mode changes next.
  ReleaseMemory(ini->buffer_);
  ini->buffer_ = nullptr;
  ini->mode_ = imRead;
  ini->Parse(bytes);
  return ini;
}

TIniFile::~TIniFile() {
  if (mode_ == imWrite) {
    // Saves what the owner has not saved. A store without a path has nowhere to go and is just
    // discarded.
    if (!saved_ && !path_.empty()) {
      // An exception that left the destructor would end the program.
      try {
        Save();
      } catch (const Exception&) {
        // A store destroyed without an explicit save has no one to tell; the old file stays.
      }
    }
    ReleaseMemory(buffer_);
  }
}

void TIniFile::Parse(std::string_view bytes) {
  std::string text;
  // FileBytes writes the mark only when a byte above 127 is present. A pure ASCII file reads the
  // same by either route.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text = std::string(bytes.substr(3));
  } else {
    // Without the mark the file is in the ANSI code page.
    text = WideToUtf8(CodePageToWide(bytes, 1252));
  }
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  TIniFileGroup* group = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string::npos) {
      end = next = text.size();
    } else {
      next = end + 1;
      // CR LF and LF CR end one line each.
      if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end]) ++next;
    }
    std::string line = text.substr(pos, end - pos);
    pos = next;
    // Characters, not bytes: a UTF-8 continuation byte is part of the character before it.
    size_t chars = 0;
    for (unsigned char c : line) {
      if ((c & 0xC0) != 0x80) ++chars;
      if (c >= 0xF0) ++chars;  // a surrogate pair in UTF-16
    }
    // The shortest entry that counts is like "a=1". A line such as "a=" is skipped, and its key
    // then reads as missing.
    if (chars < 3) continue;
    // A header is the whole line in brackets; "[abc" is no header (nor a section "ab").
    if (line[0] == '[' && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      // A header that appears again continues the section of that name instead of replacing it.
      auto& g = sections_[name];
      if (!g) g = std::make_unique<TIniFileGroup>();
      group = g.get();
    } else if (group) {
      // Lines before the first header belong to no section and are dropped.
      group->Keys.push_back(std::move(line));
    }
  }
  // Sorting waits until the end because a later header may still add lines to an earlier section.
  for (auto& s : sections_) s.second->Complete();
}

void TIniFile::OpenSection(const std::string& name) {
  std::string full = prefix_ + name;
  if (mode_ == imRead) {
    // An unknown section leaves current_ null, and reads then return their defaults.
    auto it = sections_.find(full);
    current_ = it == sections_.end() ? nullptr : it->second.get();
    return;
  }
  if (buffer_->Size > 2) {
    // The last line: a header there got no entries and is dropped; else one empty line follows.
    std::string_view text = buffer_->AsStringView();
    // Leaves out the CR LF that ends the buffer, so the search below finds the start of the last
    // line.
    std::string_view body = text.substr(0, text.size() - 2);
    size_t start = body.rfind("\r\n");
    start = start == std::string_view::npos ? 0 : start + 2;
    std::string_view last = body.substr(start);
    if (!last.empty() && last.front() == '[' && last.back() == ']') {
      // Cutting at the start of the header keeps the empty line before it. After "[A]", "x=1", an
      // empty line and "[B]", opening C replaces "[B]" and adds no second gap.
      buffer_->SetSize(static_cast<int32_t>(start));
    } else {
      buffer_->AppendString("\r\n");
    }
  }
  buffer_->AppendString("[");
  buffer_->AppendString(full);
  buffer_->AppendString("]\r\n");
}

std::string TIniFile::ReadString(const std::string& key, const std::string& def) {
  if (!current_) return def;
  const std::string* v = current_->Find(key);
  return v ? *v : def;
}

// An empty or unreadable text gives def, while a number out of range moves to the nearer limit. A
// value equal to def passes even outside the range. With limits 0 and 10 and def -1, a stored 25
// gives 10, -5 gives 0 and -1 stays -1.
int32_t TIniFile::ReadIntegerInRange(const std::string& key, int32_t min, int32_t max, int32_t def) {
  std::string s = ReadStringOrEmpty(key);
  if (s.empty()) return def;
  int32_t v;
  if (!ParseIniInteger(s, v)) return def;
  if (v == def) return v;
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

// The clamping makes "7" true and "-3" false; a word such as "yes" is no number and gives def.
bool TIniFile::ReadBool(const std::string& key, bool def) { return ReadIntegerInRange(key, 0, 1, def ? 1 : 0) != 0; }

void TIniFile::WriteBool(const std::string& key, bool value) { WriteString(key, value ? "1" : "0"); }

void TIniFile::WriteInteger(const std::string& key, int32_t value) { WriteString(key, IntToStr(value)); }

// The value is written as it is, so line breaks in it must have been encoded before, or the entry
// would be split. A section must be open, since Parse ignores entries without a header.
void TIniFile::WriteString(const std::string& key, const std::string& value) {
  if (mode_ != imWrite) return;
  buffer_->AppendString(key);
  buffer_->AppendString("=");
  buffer_->AppendString(value);
  buffer_->AppendString("\r\n");
}

std::string TIniFile::FileBytes() const {
  if (mode_ != imWrite) return std::string();
  std::string text(buffer_->AsStringView());
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  bool high = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
  return high ? "\xEF\xBB\xBF" + text : text;
}

void TIniFile::Save() {
  if (mode_ != imWrite) return;
  // Set before writing, so when the write throws to the caller the destructor does not try a
  // second time.
  saved_ = true;
  std::string bytes = FileBytes();
  WriteFileAtomic(WideToUtf8(path_), bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// TFileList

void TFileList::Load(const std::string& section) {
  // Without a global store the list keeps its present content.
  if (SettingsStore) LoadFrom(*SettingsStore, section);
}

void TFileList::LoadFrom(TSettingsStorage& store, const std::string& section) {
  store.OpenSection(section);
  // Keys count up from "1", and the first missing or empty one ends the list. Paths are added to
  // whatever the list already holds.
  for (int i = 1;; ++i) {
    WideString p = store.ReadPath(std::to_string(i));
    if (p.empty()) break;
    Add(p);
  }
  if (Kind == flkFolders) Locked = store.ReadBool("Locked", false) ? 1 : 0;
}

void TFileList::Save(const std::string& section, TSettingsStorage& store) const {
  store.OpenSection(section);
  for (int i = 0; i < Count(); ++i) store.WritePath(std::to_string(i + 1), Get(i));
  store.WriteIntegerIfNonZero("Locked", Locked);
}

void TFileList::AddToTop(const WideString& path) {
  if (Locked) return;
  // Running from the end keeps the indexes still to be visited valid after a deletion. Removing
  // equal entries first makes this a move to the top: adding c to a, b, c gives c, a, b.
  for (int i = Count() - 1; i >= 0; --i) {
    if (Get(i) == path) Delete(i);
  }
  Insert(0, path);
  Trim(-1);
}

bool TFileList::Trim(int32_t max) {
  if (Locked) return false;
  int before = Count();
  // Missing entries go first so that they take no places under the limit: of 12 entries with 3
  // missing and a limit of 10, the 9 others all stay.
  if ((GeneralOptions.FlagsDOff >> 8) & 1) RemoveMissing();
  // A negative max asks for the limit in the general options.
  if (max < 0) max = GeneralOptions.Histories;
  while (Count() > max) Delete(Count() - 1);
  return Count() != before;
}

void TFileList::RemoveMissing() {
  if (Locked) return;
  for (int i = Count() - 1; i >= 0; --i) {
    // A folder on a removable drive is kept without a look at the disk, as the medium may just be
    // absent. File lists make no such exception.
    bool keep = Kind == flkFiles ? FileExists(Get(i)) : (IsRemovableDrive(Get(i)) || DirectoryExists(Get(i)));
    if (!keep) Delete(i);
  }
}
