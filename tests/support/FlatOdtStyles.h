// Reading LibreOffice's flat OpenDocument text for the characters set in a format: the automatic
// styles that carry a property, and the text of the elements set in them.
#pragma once

#include <initializer_list>
#include <set>
#include <string>

// The names of the automatic styles of a flat OpenDocument file whose properties carry this
// attribute.
inline std::set<std::string> StylesWith(const std::string& fodt, const std::string& attribute) {
  std::set<std::string> names;
  size_t at = 0;
  while ((at = fodt.find("<style:style ", at)) != std::string::npos) {
    const size_t end = fodt.find("</style:style>", at);
    const std::string style = fodt.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t name = style.find("style:name=\"");
    if (name != std::string::npos && style.find(attribute) != std::string::npos)
      names.insert(style.substr(name + 12, style.find('"', name + 12) - name - 12));
    at = end == std::string::npos ? fodt.size() : end;
  }
  return names;
}

// The text of the elements of these kinds (spans, paragraphs) set in those styles, joined.
inline std::string TextInStyles(const std::string& fodt, const std::set<std::string>& styles,
                                std::initializer_list<const char*> elements = {"text:span", "text:p"}) {
  std::string text;
  for (const char* element : elements) {
    const std::string open = std::string("<") + element + " text:style-name=\"";
    size_t at = 0;
    while ((at = fodt.find(open, at)) != std::string::npos) {
      const size_t nameEnd = fodt.find('"', at + open.size());
      const std::string name = fodt.substr(at + open.size(), nameEnd - at - open.size());
      const size_t body = fodt.find('>', nameEnd) + 1;
      const size_t close = fodt.find(std::string("</") + element + ">", body);
      if (styles.count(name) && close != std::string::npos) {
        // Only the characters, not the markup inside.
        bool inTag = false;
        for (size_t i = body; i < close; ++i) {
          if (fodt[i] == '<') inTag = true;
          if (!inTag) text += fodt[i];
          if (fodt[i] == '>') inTag = false;
        }
      }
      at = nameEnd;
    }
  }
  return text;
}
