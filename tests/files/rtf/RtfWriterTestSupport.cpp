#include "tests/files/rtf/RtfWriterTestSupport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "files/Dispatcher.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/SaveStandIns.h"
#include "foundation/Containers.h"
#include "platform/rtl/Strings.h"

std::string WriteRtfToString(TDoc& doc, const TRtfWriteSetup& setup) {
  struct TBack {
    bool clipboard = ClipboardCopyMode();
    uint8_t kind = ClipboardTableSelectionKind();
    ~TBack() {
      ClipboardCopyMode() = clipboard;
      ClipboardTableSelectionKind() = kind;
    }
  } back;
  ClipboardCopyMode() = setup.Clipboard;
  ClipboardTableSelectionKind() = static_cast<uint8_t>(setup.TableSelection);
  doc.CompactRtf = setup.Compact ? 1 : 0;
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  o.Flags = setup.Flags;
  if (setup.HasRange) {
    o.Range = setup.Range;
  } else {
    doc.SetRangeToMainPart(o.Range);
  }
  if (doc.WriteFile(o)) return "(the writer failed)";
  return std::string(out.AsStringView());
}

bool ContainsInOrder(const std::string& text, const std::string& pattern) {
  static const std::string kGap = "\xE2\x80\xA6";
  size_t at = 0, from = 0;
  while (true) {
    size_t gap = pattern.find(kGap, from);
    std::string part = pattern.substr(from, gap == std::string::npos ? std::string::npos : gap - from);
    size_t found = text.find(part, at);
    if (found == std::string::npos) return false;
    at = found + part.size();
    if (gap == std::string::npos) return true;
    from = gap + kGap.size();
  }
}

std::unique_ptr<TDoc> LoadRtfFile(const std::string& path) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TDocOpeningOptions options;
  options.Kind = 0;
  options.Path = Utf8ToWide(path);
  // Read-only, as a viewer opens it: a shared fixture that another test process has open for
  // writing would otherwise ask whether to work on a copy.
  const uint16_t flags = DocOpenFlags();
  DocOpenFlags() |= kDocOpenReadOnly;
  const bool loaded = doc->Load(options);
  DocOpenFlags() = flags;
  if (!loaded) return nullptr;
  return doc;
}


std::string StableDump(const TDoc& doc) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  // Replaces each "key=number" by "name=[contents]".
  auto replace = [&line](const std::string& key, const std::string& name, auto contents) {
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
      size_t end = at + key.size();
      while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
      if (end == at + key.size()) continue;
      int32_t n = std::stoi(line.substr(at + key.size(), end - at - key.size()));
      line = line.substr(0, at) + name + "=[" + contents(n) + "]" + line.substr(end);
    }
  };
  while (std::getline(in, line)) {
    if (line.rfind("document", 0) == 0) continue;
    replace("TabTable=", "Tabs", [](int32_t n) {
      std::string stops;
      if (const TTabTable* t = TabManager()->Table(n))
        for (int i = 0; i < t->Count; ++i)
          stops += (i ? "," : "") + std::to_string(t->Stop(i) & 0xFFFFFF) + "/" + std::to_string((t->Stop(i) >> 24) & 15) +
                   "/" + std::to_string(t->Stop(i) >> 28);
      return stops;
    });
    replace("Borders=", "Edges", [](int32_t n) {
      TBorders b = GetBorders(n);
      std::string sides;
      for (int s = 0; s < 5; ++s)
        if (b.Sides[s].Style != 255)
          sides += (sides.empty() ? "" : ",") + std::to_string(s) + ":" + std::to_string(b.Sides[s].Style) + "/" +
                   std::to_string(b.Sides[s].Width);
      return sides;
    });
    out += line + "\n";
  }
  return out;
}

namespace {
bool IsWordChar(char16_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  // Not punctuation, the byte-order mark or the private-use glyphs of symbol fonts.
  return c >= 0xC0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF && !(c >= 0xE000 && c <= 0xF8FF);
}
}  // namespace

bool GroupsBalance(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
    if (depth < (rtf[i] == '}' && i + 1 == rtf.size() ? 0 : 1)) return false;
  }
  return depth == 0;
}

std::vector<std::string> TextWords(const WideString& text) {
  std::vector<std::string> words;
  WideString w;
  for (char16_t c : text + u" ") {
    if (IsWordChar(c)) {
      w += c;
    } else if (!w.empty()) {
      words.push_back(WideToUtf8(w));
      w.clear();
    }
  }
  return words;
}

WideString DocumentText(TDoc& doc) {
  WideString text;
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPlainText plain(*doc.Par(i));
    text += WideString(plain.Text, static_cast<size_t>(doc.Par(i)->Length));
    text += u' ';
  }
  return text;
}

std::string Letters(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words)
    for (char c : w)
      if (c < '0' || c > '9') out += c;
  return out;
}

std::vector<std::string> RtfFixtures() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(ZEX_TEST_DATA) + "/rtf"))
    if (e.is_regular_file() && e.path().extension() == ".rtf") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

