// Shared pieces of the XML tests: a compact dump of a tree and a scope that parses text.
#pragma once

#include <string>

#include "formats/XML.h"
#include "platform/rtl/Strings.h"

// name(attr=value,...)"text"{child child}; a marker node starts with "!"; control characters of
// texts show as \t, \n, \r, \xNN.
inline std::string DumpXMLText(WideStringView s) {
  std::string out;
  for (char c : WideToUtf8(s)) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (static_cast<unsigned char>(c) < 32) {
      char b[8];
      snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string DumpXML(const TXML& node) {
  std::string out = node.Tag ? "!" + node.Name : node.Name;
  if (node.FirstAttr >= 0) {
    out += '(';
    for (int32_t i = node.FirstAttr; i <= node.LastAttr; i++) {
      if (i > node.FirstAttr) out += ',';
      out += std::string(XMLAttrName(i)) + "=" + DumpXMLText(XMLAttrValue(i));
    }
    out += ')';
  }
  if (!node.Text.empty()) out += "\"" + DumpXMLText(node.Text) + "\"";
  if (node.Count > 0) {
    out += '{';
    for (int32_t i = 0; i < node.Count; i++) {
      if (i) out += ' ';
      out += DumpXML(*node.Child(i));
    }
    out += '}';
  }
  return out;
}

// The dump of what the text parses to ("none" when no root), the tree released.
inline std::string ParseAndDump(const std::string& text) {
  TXMLWork work;
  TXML* root = ParseXML(text.c_str());
  if (!root) return "none";
  std::string dump = DumpXML(*root);
  ReleaseXMLTree(root);
  return dump;
}
