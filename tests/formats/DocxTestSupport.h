// What the .docx reader's tests share: packages zipped from hand-written parts, loads of them from
// memory and from a file, and parts parsed for the value readers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "formats/XML.h"
#include "foundation/Zip.h"
#include "fuzz/DocxHarness.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"

namespace docxtest {

// The parts of a package by name, in name order.
using TParts = std::map<std::string, std::string>;

inline const char* kTypesNoOverrides =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

inline std::string W(const std::string& body) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
         "</w:body></w:document>";
}

// Content types with an Override for each known part of the package; main names the main part's
// kind ("document.main" or "template.main").
inline std::string ContentTypes(const TParts& parts, const std::string& main = "document.main") {
  static const std::map<std::string, std::string> kinds = {
      {"word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
      {"word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
      {"word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"},
      {"word/footnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"},
      {"word/endnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml"},
      {"word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
      {"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
      {"docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
  };
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const auto& [name, data] : parts) {
    std::string type;
    if (name == "word/document.xml")
      type = "application/vnd.openxmlformats-officedocument.wordprocessingml." + main + "+xml";
    else if (auto it = kinds.find(name); it != kinds.end())
      type = it->second;
    if (!type.empty()) out += "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
  }
  return out + "</Types>";
}

// A scratch folder for one test, removed with it.
struct TScratch {
  std::string Path;
  TScratch() {
    char tmpl[] = "/tmp/zex-docx-XXXXXX";
    if (mkdtemp(tmpl)) Path = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};

// The parts zipped (deflated) into a package; "[Content_Types].xml" is added from the parts
// unless the parts hold one or types is "-".
inline std::string Package(TParts parts, const std::string& types = "") {
  if (types != "-" && !parts.count("[Content_Types].xml"))
    parts["[Content_Types].xml"] = types.empty() ? ContentTypes(parts) : types;
  TScratch scratch;
  const std::string path = scratch.Path + "/p.docx";
  TZipFile zip;
  if (!zip.Open(Utf8ToWide(path))) return std::string();
  for (const auto& [name, data] : parts) zip.AddData(data.data(), data.size(), Utf8ToWide(name));
  if (!zip.Close()) return std::string();
  return ReadFileToString(path);
}

// The package read from memory as .docx; nil when the reader refused it.
inline std::unique_ptr<TDoc> LoadDocxMemory(const std::string& bytes) { return LoadDocxBlock(bytes); }

inline std::unique_ptr<TDoc> LoadDocxFile(const std::string& path) { return LoadDocumentWithoutWindow(Utf8ToWide(path)); }

// One element parsed (its "w:" prefix bound), for the value readers; released with the scope.
struct TElement {
  TXMLWork Work;
  TXML* Root = nullptr;
  explicit TElement(const std::string& xml) {
    std::string text = xml;
    const size_t end = text.find_first_of(" />", 1);
    text.insert(end, " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"");
    Root = ParseXML(text.c_str());
  }
  ~TElement() { ReleaseXMLTree(Root); }
  const TXML& operator*() const { return Root ? *Root : XMLNone; }
};

}  // namespace docxtest
