// What the .odt reader's tests share: packages zipped from hand-written parts and their loads.
#pragma once

#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "tests/formats/DocxTestSupport.h"

namespace odttest {

// Turns hand-written XML fragments into loaded documents. Content and Styles wrap fragments in an
// ODF root element that declares these namespaces, OdtPackage zips the parts, and LoadOdtBlock
// passes the bytes to the loader from memory. LoadOdt runs those last two steps for a content part
// and an optional styles part. Fragments are pasted in unescaped, so a test has to supply
// well-formed XML whose prefixes are declared here.
inline const char* kNs =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\"";

// content.xml with automatic styles and a body.
inline std::string Content(const std::string& body, const std::string& autos = "") {
  return std::string("<office:document-content") + kNs + "><office:automatic-styles>" + autos +
         "</office:automatic-styles><office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
}

// styles.xml with named styles, automatic styles and master pages.
inline std::string Styles(const std::string& styles, const std::string& autos = "", const std::string& masters = "") {
  return std::string("<office:document-styles") + kNs + "><office:styles>" + styles + "</office:styles><office:automatic-styles>" +
         autos + "</office:automatic-styles><office:master-styles>" + masters + "</office:master-styles></office:document-styles>";
}

inline std::string OdtPackage(docxtest::TParts parts) {
  // Replaces a mimetype the caller may have put in. The map is taken by value, so the caller's own
  // parts stay as they were.
  parts["mimetype"] = "application/vnd.oasis.opendocument.text";
  return docxtest::Package(parts, "-");
}

// A memory load of package bytes as .odt; nil when the reader refused them.
inline std::unique_ptr<TDoc> LoadOdtBlock(const std::string& bytes) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfOdt;
  // The options hold a bare pointer into bytes, so the string has to stay alive and unchanged
  // until Load returns.
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  if (!doc->Load(options)) return nullptr;
  return doc;
}

inline std::unique_ptr<TDoc> LoadOdt(const std::string& content, const std::string& styles = "") {
  docxtest::TParts parts{{"content.xml", content}};
  // An empty string leaves the part out, so the reader meets a package without styles.xml rather
  // than one with an empty part.
  if (!styles.empty()) parts["styles.xml"] = styles;
  return LoadOdtBlock(OdtPackage(parts));
}

}  // namespace odttest
