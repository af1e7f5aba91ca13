/*
 * Turns line-based source texts into little-endian binary tables: a menu stream, an id-string
 * table and a hot-key table. Each translator takes its source line by line, checks what is left
 * after comments are dropped, and gathers the result in local variables. The caller's output
 * string is changed only after the last line has passed, so a failure leaves it as it was. Errors
 * carry a line number that starts at 1 and counts skipped lines too.
 */
#include "foundation/ResourceFormats.h"

#include "foundation/HexText.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// Writes the low byte first whatever the machine's own byte order: 258 (0x102) becomes the bytes
// 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The limit of ten characters keeps the sum far below 64 bits, so one range test after the loop is
// enough: 4294967295 passes and 4294967296 fails. Signs and blanks are refused, and v is written
// only on success.
bool ParseDecimal(std::string_view s, uint32_t& v) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > UINT32_MAX) return false;
  v = static_cast<uint32_t>(n);
  return true;
}

bool Fail(std::string* error, size_t lineNo, const char* why) {
  if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
  return false;
}

}  // namespace

// The nesting level is the number of leading spaces. The lines "File", " Open~5" and "Edit" give
// the item File with id 0, the byte 254, the item Open with id 5, the byte 255 and the item Edit
// with id 0.
bool MenuTextToStream(std::string_view text, std::string& stream, std::string* error) {
  std::string out;
  size_t lineNo = 0;
  int prevLevel = 0;
  bool first = true;
  // A UTF-8 byte order mark at the start is not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    int level = 0;
    while (static_cast<size_t>(level) < line.size() && line[level] == ' ') ++level;
    std::string_view rest = line.substr(level);
    if (rest.empty()) continue;
    std::string_view caption = rest;
    uint32_t id = 0;
    size_t tilde = rest.find('~');
    if (tilde != std::string_view::npos) {
      // Blanks before the tilde stay in the caption, while those around the number are trimmed:
      // "Open ~ 12" gives the caption "Open " and the id 12.
      caption = rest.substr(0, tilde);
      if (!ParseDecimal(TrimBlanks(rest.substr(tilde + 1)), id))
        return Fail(error, lineNo, "the command id is not a number");
    }
    if (caption.empty()) return Fail(error, lineNo, "empty caption");
    if (caption.size() > 255) return Fail(error, lineNo, "caption longer than 255 bytes");
    // Level bytes go out before the item itself, because they describe the step from the previous
    // item to this one.
    if (!first && level > prevLevel) out += static_cast<char>(kMenuSubItems);
    if (!first && level < prevLevel)
      for (int i = level; i < prevLevel; ++i) out += static_cast<char>(kMenuEndLevel);
    first = false;
    prevLevel = level;
    out += static_cast<char>(caption.size());
    out.append(caption);
    PutU32(out, id);
  }
  stream = std::move(out);
  return true;
}

bool IdStringSourceToTable(std::string_view source, std::string& table, std::string* error) {
  // The map sorts the ids, which the table needs in ascending order, and its emplace reveals a
  // repeated one.
  std::map<uint32_t, std::string> entries;
  size_t lineNo = 0;
  while (!source.empty()) {
    size_t nl = source.find('\n');
    std::string_view line = source.substr(0, nl);
    source = nl == std::string_view::npos ? std::string_view() : source.substr(nl + 1);
    ++lineNo;
    // Only the carriage return is cut, so blanks at the end of a line remain part of the text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    uint32_t id;
    if (tab == std::string_view::npos || !ParseDecimal(line.substr(0, tab), id))
      return Fail(error, lineNo, "expected an id, a tab and a text");
    std::string_view text = line.substr(tab + 1);
    // 1023 is the largest length that fits in the low ten bits of an entry.
    if (text.size() > 1023) return Fail(error, lineNo, "text longer than 1023 bytes");
    if (!entries.emplace(id, std::string(text)).second) return Fail(error, lineNo, "repeated id");
  }
  size_t n = entries.size();
  // Offsets count from the start of the table: 4 bytes for the count, then 8 for each id and its
  // entry. With two ids the texts begin at 20.
  uint64_t offset = 4 + 8 * static_cast<uint64_t>(n);
  std::string out, texts;
  PutU32(out, static_cast<uint32_t>(n));
  for (const auto& [id, text] : entries) PutU32(out, id);
  for (const auto& [id, text] : entries) {
    // An entry leaves 22 bits for the offset, so a text must start below 4194304.
    if (offset + texts.size() >= (uint64_t(1) << 22)) return Fail(error, lineNo, "table too large");
    // With the texts "Hi" and "Bye" the entries are 20 * 1024 + 2 = 20482 and 22 * 1024 + 3 =
    // 22531.
    PutU32(out, static_cast<uint32_t>((offset + texts.size()) * 1024 + text.size()));
    texts += text;
  }
  table = out + texts;
  return true;
}

bool HotKeyTableSourceToTable(std::string_view source, std::string& table, std::string* error) {
  std::vector<uint32_t> keys, ids;
  size_t lineNo = 0;
  while (!source.empty()) {
    size_t nl = source.find('\n');
    std::string_view line = source.substr(0, nl);
    source = nl == std::string_view::npos ? std::string_view() : source.substr(nl + 1);
    ++lineNo;
    // A "#" is cut wherever it stands, unlike in the id-string source, where it may occur inside a
    // text.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    uint32_t key = 0, id = 0;
    if (tab == std::string_view::npos || !ParseHexNumber(line.substr(0, tab), key) || key == 0 ||
        !ParseDecimal(line.substr(tab + 1), id))
      return Fail(error, lineNo, "expected a hexadecimal key, a tab and a command id");
    // Equal neighbours pass, so one command may have several keys.
    if (!ids.empty() && id < ids.back()) return Fail(error, lineNo, "rows not sorted by command id");
    for (uint32_t k : keys)
      if (k == key) return Fail(error, lineNo, "repeated key");
    keys.push_back(key);
    ids.push_back(id);
  }
  table.clear();
  for (uint32_t k : keys) PutU32(table, k);
  for (uint32_t i : ids) PutU32(table, i);
  return true;
}
