/*
 * Decodes the installer's two built-in resources and answers lookups in them. Each is inflated by
 * InflateSetupResource and then parsed: the container by ParseSetupContainer into entries, the
 * string table by TSetupStrings::Parse into numbered lines. The results live in one process-wide
 * TLoaded, and callers get references and pointers into it, so entries and texts taken earlier do
 * not outlive a new load. Both loads have to succeed before the wizard asks for texts or files.
 */
#include "setup/SetupPayload.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/rtl/Resources.h"

bool InflateSetupResource(std::string_view stored, size_t startSize, std::string& out) {
  out.clear();
  if (stored.empty() || stored.size() > UINT32_MAX) return false;
  // The stream's size rounded up to a multiple of 256: 1 gives 256, 1000 gives 1024, 1024 stays.
  const size_t step = (stored.size() + 255) / 256 * 256;
  out.resize(startSize ? startSize : 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z.avail_in = static_cast<uInt>(stored.size());
  size_t done = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // The buffer grows only when it is full. The break past 512 MiB leaves rc at Z_OK, which fails
    // the test after the loop.
    if (done == out.size()) {
      // The payload is some megabytes: a damaged stream must not claim far more than that.
      if (out.size() > (size_t{1} << 29)) break;
      out.resize(out.size() + step);
    }
    const size_t room = std::min<size_t>(out.size() - done, UINT32_MAX);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    done += room - z.avail_out;
    // Out of input before the end: a cut stream.
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
    // With the output full, the error only means that more room is needed, so the loop goes on and
    // grows the buffer.
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  out.resize(whole ? done : 0);
  return whole;
}

namespace {

// Well-formed UTF-8 without overlong forms or surrogates.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    int extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // The lead byte gives the number of following bytes and the top bits: C3 A9 starts with 3,
      // and (3 << 6) | 0x29 makes U+00E9.
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The least code point for each length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Built from the highest byte down, so the host's byte order does not matter: 01 02 00 00 gives
// 513.
uint32_t Le32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

double LeDouble(const char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(p[i]);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Only A to Z are folded, so the result does not depend on the locale, and the bytes of non-ASCII
// letters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool SetupNameValid(std::string_view name) {
  if (name.empty() || !ValidUtf8(name)) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/') return false;
  size_t start = 0;
  while (true) {
    // Without a further separator find gives npos, and the minimum turns that into the end of the
    // name.
    const size_t end = std::min(name.find('\\', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool ParseSetupContainer(std::string_view data, std::vector<TSetupEntry>& entries, std::string* error) {
  entries.clear();
  auto fail = [&](size_t at, const std::string& what) {
    entries.clear();
    if (error) *error = what + " at byte " + std::to_string(at);
    return false;
  };
  size_t at = 0;
  while (at < data.size()) {
    const size_t start = at;
    const size_t nameLength = static_cast<unsigned char>(data[at++]);
    // The 12 bytes are the time (8) and the size (4). Comparing with what is left, here and for
    // the data below, cannot overflow as adding to the position could.
    if (data.size() - at < nameLength + 12) return fail(start, "an entry runs past the end");
    TSetupEntry e;
    e.Name.assign(data.data() + at, nameLength);
    at += nameLength;
    if (!SetupNameValid(e.Name)) return fail(start, "a name that cannot be written");
    e.Time = LeDouble(data.data() + at);
    e.Size = Le32(data.data() + at + 8);
    at += 12;
    if (data.size() - at < e.Size) return fail(start, "an entry's data runs past the end");
    // A pointer, not a copy: data must outlive the entries.
    e.Data = data.data() + at;
    at += e.Size;
    entries.push_back(std::move(e));
  }
  return true;
}

bool TSetupStrings::Parse(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // For a last line without CR LF this passes the end of the text, which ends the loop.
    start = end + 2;
    if (line.empty()) continue;
    if (line.size() < 4 || line[3] != ' ' || !isdigit(static_cast<unsigned char>(line[0])) ||
        !isdigit(static_cast<unsigned char>(line[1])) || !isdigit(static_cast<unsigned char>(line[2]))) {
      lines_.clear();
      return false;
    }
    std::string t(line.substr(4));
    for (char& c : t)
      if (c == '|') c = '\r';
    lines_.emplace_back((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'), std::move(t));
  }
  return true;
}

const std::string& TSetupStrings::Get(int id) const {
  static const std::string kNone;
  const int key = FillingLanguageList ? id : id + Language;
  for (const auto& [lineId, text] : lines_)
    if (lineId == key) return text;
  for (const auto& [lineId, text] : lines_)
    if (lineId == id) return text;
  return kNone;
}

namespace {

struct TLoaded {
  TSetupStrings Strings;
  std::unique_ptr<std::string> Buffer;  // the inflated container; entries point into it
  std::vector<TSetupEntry> Entries;
};

TLoaded& Loaded() {
  static TLoaded l;
  return l;
}

}  // namespace

TSetupStrings& SetupStrings() { return Loaded().Strings; }
const std::vector<TSetupEntry>& SetupEntries() { return Loaded().Entries; }

// The language survives the reset, so a reload keeps the user's choice; a failed load leaves an
// empty table.
bool LoadSetupStringsFrom(std::string_view stored) {
  std::string text;
  const int language = Loaded().Strings.Language;
  Loaded().Strings = TSetupStrings();
  Loaded().Strings.Language = language;
  return InflateSetupResource(stored, 32768, text) && Loaded().Strings.Parse(text);
}

bool LoadSetupPayloadFrom(std::string_view stored, std::string* error) {
  // On the heap, so that moving the pointer leaves the characters where the entries point; moving
  // a std::string itself could relocate a short text.
  auto buffer = std::make_unique<std::string>();
  Loaded().Entries.clear();
  if (!InflateSetupResource(stored, stored.size() * 4, *buffer)) {
    if (error) *error = "the container is damaged (not a whole zlib stream)";
    return false;
  }
  std::vector<TSetupEntry> entries;
  if (!ParseSetupContainer(*buffer, entries, error)) return false;
  Loaded().Buffer = std::move(buffer);
  Loaded().Entries = std::move(entries);
  return true;
}

bool LoadSetupStrings() {
  const TResource r = FindResource("STRS", "STRS");
  return r && LoadSetupStringsFrom(r.Text());
}

bool LoadSetupPayload() {
  const TResource r = FindResource("FILES", "FILES");
  return r && LoadSetupPayloadFrom(r.Text());
}

std::string FormatSetupText(const std::string& text, const std::string& first, const std::string& second) {
  size_t last = text.rfind("%s");
  // A lone %s is also the last one and takes second, which is why callers with one value pass it
  // twice.
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t p = text.find("%s", at);
    if (p == std::string::npos) break;
    out.append(text, at, p - at);
    out += p == last ? second : first;
    // The search goes on in text, so a %s inside an inserted value is left alone.
    at = p + 2;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::vector<const TSetupEntry*> SelectSetupEntries(const std::string& pattern) {
  std::vector<const TSetupEntry*> out;
  const bool folder = !pattern.empty() && pattern.back() == '\\';
  for (const TSetupEntry& e : SetupEntries()) {
    const std::string_view name = e.Name;
    if (folder ? name.size() > pattern.size() && EqualNoCase(name.substr(0, pattern.size()), pattern)
               : EqualNoCase(name, pattern))
      out.push_back(&e);
  }
  return out;
}
