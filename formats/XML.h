// The XML document model of the interchange formats: element nodes with 8-bit qualified names,
// UTF-16 text, attributes kept in one process-wide store, and children in document order. Names
// of the namespaces the readers know carry those namespaces' usual prefixes ("w:p", "text:span")
// whatever prefixes the text binds, so that lookups by name match by namespace. Parsing is forgiving (damaged input gives what could be
// read, never an error) and bounded: no entity is ever expanded, references give one character
// at most, and nesting past kMaxXMLDepth ends the parse as damaged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Containers.h"
#include "platform/rtl/Types.h"

class TUnpackedZip;
class TXML;

// The shared node every lookup gives when nothing is found; a lookup on it gives it again.
extern TXML& XMLNone;

// The deepest element nesting a parse accepts; one level deeper and the text counts as damaged.
constexpr int32_t kMaxXMLDepth = 1000;

// Tag of a node that the writer emits as a program marker comment ("<!-- zex:name=value -->");
// the parser gives it to the markers it reads, so a tree read and written keeps them as comments.
constexpr int32_t kXMLMarkerTag = 1;

// Parser and writer switches (off by default; the format code that sets one clears it again).
extern uint8_t XMLCollapseSpaces;    // trim spaces at both ends of text not under xml:space
extern uint8_t XMLMixedContent;      // each text run becomes a child named "content:zex"
extern uint8_t XMLOpenDocumentMode;  // the OpenDocument trimming rules; xml:space not interpreted
extern uint8_t XMLPrettyPrint;       // the writer puts CR LF before elements and after children

// SaveXML modes.
enum : int {
  smFile = 0,     // saved to root.Path
  smZip = 1,      // handed to the ZIP writer as PendingZipEntry (root.Path written empty)
  smBuffer = 2,   // the buffer is returned
};

class TXML : public TList {
 public:
  std::string Name;        // qualified; a known namespace's usual prefix (else as in the file)
  WideString Text;         // all text runs of the element, in order (unless mixed content)
  int32_t FirstAttr = -1;  // first attribute in the store; -1: none
  int32_t LastAttr = -1;   // meaningful only when FirstAttr >= 0
  // Parsed: spaces preserved (inherited, changed by xml:space). On a root being written: mark
  // elements whose text begins or ends with a space with xml:space="preserve".
  uint8_t Preserve = 0;
  WideString Path;         // a root's ZIP entry key or file
  TXML* Parent = nullptr;  // set only by code that needs it
  int32_t Tag = 0;         // free for builders; non-zero: written as a marker comment

  TXML* Child(int32_t i) const { return Get<TXML>(i); }
  bool IsNone() const { return this == &XMLNone; }

  // ---- Lookups
  int32_t TextAsInt(int32_t def) const;
  // Values cut to the low byte of each unit; value is left as it was when the attribute is absent.
  bool GetAttr(std::string_view name, std::string& value) const;
  bool GetAttrW(std::string_view name, WideString& value) const;
  // "w:" + localName; value is emptied when the attribute is absent.
  bool GetWAttr(std::string_view localName, std::string& value) const;
  bool GetWAttrW(std::string_view localName, WideString& value) const;
  bool WAttrIs(std::string_view localName, std::string_view value) const;
  bool AttrIs(std::string_view name, std::string_view value) const;
  TXML& FindChild(std::string_view name) const;
  TXML& FindWChild(std::string_view localName) const;
  TXML& FindChild2(std::string_view name1, std::string_view name2) const;
  TXML& FindChildByTag(int32_t tag) const;
  TXML& FindChildByAttr(std::string_view name, std::string_view attrName, WideStringView value) const;
  TXML& FindChildByAttr(std::string_view name, std::string_view attrName, std::string_view value) const;

  // ---- Building (all attributes of a node before any of another node)
  TXML& AddChild(std::string_view name);
  TXML& AddWChild(std::string_view localName);
  TXML& AddChildText(std::string_view name, WideStringView text);
  TXML& AddChildInt(std::string_view name, int32_t n);
  void AddAttr(std::string_view name, std::string_view value);
  void AddAttrW(std::string_view name, WideStringView value);
  void AddAttrInt(std::string_view name, int32_t n);
  void AddWAttr(std::string_view localName, std::string_view value);
  void AddWAttrW(std::string_view localName, WideStringView value);
  void AddWAttrInt(std::string_view localName, int32_t n);
  void AddWVal(std::string_view value) { AddWAttr("val", value); }
  void AddWValW(WideStringView value) { AddWAttrW("val", value); }
  // A value beginning with "/" gets the base address of the Office Open XML schemas before it.
  void AddAttrURI(std::string_view name, std::string_view value);
  void AddAttrs(const char* const* names, int32_t count, const char* const* values);

  // ---- Writing: the header bytes, then the tree as UTF-8. The folders of Path are made first
  // (when it has one). smFile writes Path and gives null; smZip leaves the bytes in
  // PendingZipEntry, writes Path empty and gives null; smBuffer gives the buffer. A file that
  // cannot be written raises the file error.
  std::unique_ptr<TMemory> SaveXML(std::string_view header, int32_t sizeHint, int mode);

 private:
  int32_t FindAttr(std::string_view name) const;
  int32_t FindWAttr(std::string_view localName) const;
};

// ---- Set-up and lifetime
void InitXMLUnit();
// Every job that makes or reads trees runs between these. They nest: the outermost pair makes and
// frees the attribute store, so a job inside another (a language pack read during a load) leaves
// the outer trees' attributes alone.
void BeginXMLWork();
void EndXMLWork();
int32_t XMLWorkDepth();
// Begins XML work for a scope.
class TXMLWork {
 public:
  TXMLWork() { BeginXMLWork(); }
  ~TXMLWork() { EndXMLWork(); }
  TXMLWork(const TXMLWork&) = delete;
  TXMLWork& operator=(const TXMLWork&) = delete;
};

TXML& AllocXMLNode();
void ReleaseXMLTree(TXML* node);
void TrimXMLNodePool();
int32_t XMLNodePoolCount();  // idle pooled nodes (tests)

// ---- Reading
// Parses a NUL-terminated UTF-8 text (the caller puts at least one zero byte after the data); the
// root element, or null when the text holds none or nests too deep. Raises only when memory
// runs out (the partial tree is released first).
TXML* ParseXML(const char* text);
// Inflates the archive entry with the key and parses it: the root, with its Path set to the key
// and appended to list (the caller releases every tree of the list at the end), or XMLNone when
// the entry is missing, empty, damaged or holds no element.
TXML& ParseEntry(TUnpackedZip& zip, const WideString& key, TList& list);

// ---- Direct access to the attribute store
int32_t XMLAttrCount();
std::string_view XMLAttrName(int32_t i);
WideStringView XMLAttrValue(int32_t i);

// ---- The pieces of the writer, for callers that write XML text of their own.
// Escapes by the text rules (attribute = false) or the attribute rules; units XML cannot hold are
// dropped and a lone surrogate becomes U+FFFD, so the result is always well-formed.
void WriteXMLEscaped(TMemory& out, WideStringView s, bool attribute);
// Whether an XML 1.0 document may hold the code point.
inline bool IsXMLChar(uint32_t c) {
  if (c < 0x20) return c == 9 || c == 10 || c == 13;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0xFFFE) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}
