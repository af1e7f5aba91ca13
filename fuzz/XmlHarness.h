// The XML parser and writer under fuzzing: the first byte picks the parser switches (and the
// writer's line breaks), the rest is parsed; a tree is written and the output parsed again with
// the switches off. Both trees must be the same (less the raw line feeds that element text cannot
// keep), and what we write never holds a character XML cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/XML.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"

namespace fuzzxml {

inline bool Printable(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// Names, and the 8-bit text of markers, go out as the bytes they came in as; only when they are
// plain can the output be checked for characters XML cannot hold.
inline bool PlainBytes(const TXML& n) {
  if (!Printable(n.Name)) return false;
  if (n.Tag)
    for (char16_t c : n.Text)
      if (c < 0x20 || c > 0x7E) return false;
  for (int32_t i = n.FirstAttr; n.FirstAttr >= 0 && i <= n.LastAttr; i++)
    if (!Printable(XMLAttrName(i))) return false;
  for (int32_t i = 0; i < n.Count; i++)
    if (!PlainBytes(*n.Child(i))) return false;
  return true;
}

inline WideString WithoutLineFeeds(const WideString& s) {
  WideString r;
  for (char16_t c : s)
    if (c != u'\n') r += c;
  return r;
}

inline bool SameTree(const TXML& a, const TXML& b) {
  if (a.Name != b.Name || a.Tag != b.Tag || a.Count != b.Count) return false;
  if ((a.Tag ? a.Text : WithoutLineFeeds(a.Text)) != b.Text) return false;
  const int32_t na = a.FirstAttr < 0 ? 0 : a.LastAttr - a.FirstAttr + 1;
  const int32_t nb = b.FirstAttr < 0 ? 0 : b.LastAttr - b.FirstAttr + 1;
  if (na != nb) return false;
  for (int32_t i = 0; i < na; i++)
    if (XMLAttrName(a.FirstAttr + i) != XMLAttrName(b.FirstAttr + i) ||
        XMLAttrValue(a.FirstAttr + i) != XMLAttrValue(b.FirstAttr + i))
      return false;
  for (int32_t i = 0; i < a.Count; i++)
    if (!SameTree(*a.Child(i), *b.Child(i))) return false;
  return true;
}

// Bytes of UTF-8 output that stand for a character XML cannot hold: C0 controls but TAB, LF and
// CR, an encoded surrogate, U+FFFE and U+FFFF.
inline bool HoldsForbidden(std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != 9 && c != 10 && c != 13) return true;
    if (c == 0xED && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) return true;
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        static_cast<unsigned char>(s[i + 2]) >= 0xBE)
      return true;
  }
  return false;
}

struct TSwitchScope {
  explicit TSwitchScope(uint8_t s) {
    XMLCollapseSpaces = s & 1;
    XMLMixedContent = (s >> 1) & 1;
    XMLOpenDocumentMode = (s >> 2) & 1;
    XMLPrettyPrint = (s >> 3) & 1;
  }
  ~TSwitchScope() { XMLCollapseSpaces = XMLMixedContent = XMLOpenDocumentMode = XMLPrettyPrint = 0; }
};

}  // namespace fuzzxml

inline void FuzzXml(const uint8_t* data, size_t size) {
  using namespace fuzzxml;
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TXMLWork work;
  TXML* first = nullptr;
  TXML* second = nullptr;
  try {
    std::unique_ptr<TMemory> out;
    {
      TSwitchScope switches(data[0]);
      first = ParseXML(text.c_str());
      if (!first) return;
      // A parsed root's flag tells of its own xml:space; on a root being written it would ask for
      // marks the first tree does not have.
      first->Preserve = 0;
      out = first->SaveXML("", static_cast<int32_t>(size), smBuffer);
    }
    const std::string written(out->AsStringView());
    if (PlainBytes(*first)) FuzzCheck(!HoldsForbidden(written), "the writer writes only characters XML can hold");
    second = ParseXML(written.c_str());
    FuzzCheck(second != nullptr, "a written tree parses again");
    FuzzCheck(SameTree(*first, *second), "a written tree parses to the same tree");
  } catch (const Exception&) {
  }
  ReleaseXMLTree(first);
  ReleaseXMLTree(second);
}
