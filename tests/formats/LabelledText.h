// Documents and LibreOffice's text export of the same files as lines to compare: each paragraph
// with its list label in front, indents and empty lines left out.
#pragma once

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"

namespace labelled {

// A bullet label as "• " whatever character the file gave it (LibreOffice writes a symbol font's
// bullet as U+2022, the file may hold U+00B7 or the font's private character).
inline std::string Bullet(const std::string& label) {
  for (const char* bullet : {"\xE2\x80\xA2 ", "\xC2\xB7 ", "\xEF\x82\xB7 ", "* "})
    if (label == bullet) return "\xE2\x80\xA2 ";
  return label;
}

// Each paragraph of the body as its label, a space and its text (LibreOffice's text export writes
// labels so).
inline std::vector<std::string> LabelledParagraphs(TDoc& doc) {
  doc.RenumberLists();
  std::vector<std::string> lines;
  const int32_t count = doc.StoryCounts[0] > 0 ? doc.StoryCounts[0] : doc.ParCount();
  for (int32_t p = 0; p < count && p < doc.ParCount(); p++) {
    TPar& par = *doc.Par(p);
    WideString plain;
    {
      TPlainText t(par);
      for (int32_t i = 0; i < par.Length; i++)
        if (t.Text[i] >= u' ' || t.Text[i] == u'\t') plain += t.Text[i];
    }
    const std::string text = WideToUtf8(plain);
    std::string label = par.IsNumbered() ? WideToUtf8(par.GetListLabelText()) : "";
    label = Bullet(label);
    if (label.empty() && text.empty()) continue;
    lines.push_back(label + text);
  }
  return lines;
}

// The lines of LibreOffice's text export without their indents, empty lines left out.
inline std::vector<std::string> LibreOfficeLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    for (const char* bullet : {"\xE2\x80\xA2 ", "\xC2\xB7 ", "\xEF\x82\xB7 "})
      if (line.rfind(bullet, 0) == 0) line = "\xE2\x80\xA2 " + line.substr(strlen(bullet));
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

struct TScratchFolder {
  std::string Path;
  TScratchFolder() {
    char tmpl[] = "/tmp/zex-labelled-XXXXXX";
    if (mkdtemp(tmpl)) Path = std::string(tmpl) + "/";
  }
  ~TScratchFolder() { SysRemoveTree(Path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path + name, std::ios::binary) << bytes;
    return Path + name;
  }
};

}  // namespace labelled
