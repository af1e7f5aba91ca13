#include "formats/XML.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Zip.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"

uint8_t XMLCollapseSpaces = 0;
uint8_t XMLMixedContent = 0;
uint8_t XMLOpenDocumentMode = 0;
uint8_t XMLPrettyPrint = 0;

namespace {

// The shared empty node: its parent link points to itself and it is never pooled.
struct TNoneNode : TXML {
  TNoneNode() { Parent = this; }
};
TNoneNode noneNode;

}  // namespace

TXML& XMLNone = noneNode;

namespace {

// ---------------------------------------------------------------------------------------------
// Character classes of the scanner

enum : uint8_t {
  ccSpace = 1,        // TAB, LF, CR, space
  ccSpaceEq = 2,      // the spaces and "="
  ccNameEnd = 4,      // the spaces, NUL, "/", ">"
  ccAttrNameEnd = 8,  // the element-name ends and "="
  ccPlainText = 16,   // copied as is in text: 32..127 but "&" and "<"
  ccPlainValue = 32,  // copied as is in a value: 32..127 but "&" and the double quote
};

struct TCharClasses {
  uint8_t c[256] = {};
  constexpr TCharClasses() {
    for (int i : {9, 10, 13, 32}) c[i] |= ccSpace | ccSpaceEq | ccNameEnd | ccAttrNameEnd;
    c[int('=')] |= ccSpaceEq | ccAttrNameEnd;
    for (int i : {0, int('/'), int('>')}) c[i] |= ccNameEnd | ccAttrNameEnd;
    for (int i = 32; i < 128; i++) {
      if (i != '&' && i != '<') c[i] |= ccPlainText;
      if (i != '&' && i != '"') c[i] |= ccPlainValue;
    }
  }
};
constexpr TCharClasses kClasses;
inline uint8_t Cls(uint8_t b) { return kClasses.c[b]; }

// ---------------------------------------------------------------------------------------------
// The attribute store

constexpr int32_t kNamesCapacity = 65536;
constexpr int32_t kNameOffsetsCapacity = 65536;
constexpr int32_t kValuesCapacity = 131072;
constexpr int32_t kValueOffsetsCapacity = 65536;

struct TAttrStore {
  TMemory names, nameOffsets, values, valueOffsets;
  int32_t count = 0;
};
TAttrStore store;
int32_t workDepth = 0;

void Reserve(TMemory& m, int32_t capacity) {
  m.SetSize(capacity);
  m.Size = 0;
}

uint32_t OffsetAt(const TMemory& m, int32_t i) {
  uint32_t v;
  memcpy(&v, m.Data + size_t(i) * 4, 4);
  return v;
}

void AppendOffset(TMemory& m, uint32_t v) { memcpy(m.AppendSpace(4), &v, 4); }

// Adds one attribute to the store and to the node's run.
void StoreAttr(TXML& node, std::string_view name, WideStringView value) {
  // Room for everything first, so that a failure leaves the store as it was.
  const int32_t nameBytes = static_cast<int32_t>(name.size()) + 1;
  if (value.size() > size_t(INT32_MAX / 2 - 1)) throw EOutOfMemory();
  const int32_t valueBytes = static_cast<int32_t>(value.size() + 1) * 2;
  const uint32_t nameOffset = static_cast<uint32_t>(store.names.Size);
  const uint32_t valueOffset = static_cast<uint32_t>(store.values.Size);
  uint8_t* n = store.names.AppendSpace(nameBytes);
  memcpy(n, name.data(), name.size());
  n[name.size()] = 0;
  uint8_t* v;
  try {
    v = store.values.AppendSpace(valueBytes);
    AppendOffset(store.nameOffsets, nameOffset);
    try {
      AppendOffset(store.valueOffsets, valueOffset);
    } catch (...) {
      store.nameOffsets.Size -= 4;
      throw;
    }
  } catch (...) {
    store.names.Size = static_cast<int32_t>(nameOffset);
    store.values.Size = static_cast<int32_t>(valueOffset);
    throw;
  }
  if (!value.empty()) memcpy(v, value.data(), value.size() * 2);
  memset(v + value.size() * 2, 0, 2);
  const int32_t i = store.count++;
  if (node.FirstAttr < 0) node.FirstAttr = i;
  node.LastAttr = i;
}

// ---------------------------------------------------------------------------------------------
// The node pool

// Released nodes, used last in, first out; the pool frees them when the program ends.
struct TNodePool {
  std::vector<TXML*> slots;
  TNodePool() { slots.reserve(16384); }
  ~TNodePool() {
    for (TXML* node : slots) delete node;
  }
};

std::vector<TXML*>& Pool() {
  static TNodePool pool;
  return pool.slots;
}

// ---------------------------------------------------------------------------------------------
// Text helpers

void AppendUnit(WideString& s, uint32_t c) {
  if (c < 0x10000) {
    s += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    s += static_cast<char16_t>(0xD800 + (c >> 10));
    s += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

void AppendWidened(WideString& s, const uint8_t* from, const uint8_t* to) {
  if (from >= to) return;
  const size_t old = s.size();
  s.resize(old + size_t(to - from));
  char16_t* d = s.data() + old;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; to - from >= 16; from += 16, d += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  while (from < to) *d++ = *from++;
}

// The first byte from p on that a text run or value does not copy as it is: plain bytes are those
// of the class bit (32..127 but "&" and the terminator). end is the text's closing NUL; the bulk
// scan reads only bytes before it, the byte-wise one stops at it.
inline const uint8_t* SkipPlain(const uint8_t* p, const uint8_t* end, uint8_t plain, uint8_t terminator) {
#if defined(__SSE2__)
  // Sixteen bytes a step: bytes below 32 and from 128 up are those below 32 when signed.
  const __m128i space = _mm_set1_epi8(32), amp = _mm_set1_epi8('&'), term = _mm_set1_epi8(static_cast<char>(terminator));
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop =
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, term)));
    if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  (void)end;
  (void)terminator;
#endif
  while (Cls(*p) & plain) p++;
  return p;
}

void TrimSpaces(WideString& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') b++;
  while (e > b && s[e - 1] == u' ') e--;
  if (e < s.size()) s.erase(e);
  if (b > 0) s.erase(0, b);
}

bool Is(const uint8_t* p, size_t n, std::string_view s) { return n == s.size() && memcmp(p, s.data(), n) == 0; }
bool StartsWith(const uint8_t* p, size_t n, std::string_view s) {
  return n >= s.size() && memcmp(p, s.data(), s.size()) == 0;
}

// The elements of OpenDocument text whose text keeps its spaces.
bool KeepsOpenDocumentSpaces(const std::string& name) {
  const auto* p = reinterpret_cast<const uint8_t*>(name.data());
  const size_t n = name.size();
  if (Is(p, n, "text:a") || Is(p, n, "text:h") || Is(p, n, "text:p") || Is(p, n, "text:span") ||
      Is(p, n, "text:bookmark"))
    return true;
  if (n >= 14 && StartsWith(p, n, "text:ref-poin")) return true;
  if (n >= 15 && (StartsWith(p, n, "text:bookmark-e") || StartsWith(p, n, "text:bookmark-s"))) return true;
  return n == 11 && (StartsWith(p, n, "numb") || memcmp(p + 4, "er:t", 4) == 0);
}

// ---------------------------------------------------------------------------------------------
// Namespaces
//
// The readers look elements and attributes up by the prefixes the formats' own writers use
// ("w:p", "text:span"). A part may bind a namespace to any prefix, so the parser gives every
// name of a known namespace its usual prefix and keeps the prefix of any other name; a usual
// prefix bound to another namespace is renamed out of the way ("x-w"). Names whose prefix is
// not bound at all keep it, so that fragments without declarations still read.

struct TKnownNamespace {
  std::string_view Uri, Prefix;
};

// The namespaces the readers know, with the prefix their names are looked up by. The strict
// variants of the Office Open XML namespaces read as the transitional ones.
constexpr TKnownNamespace kKnownNamespaces[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "wp"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", "wp"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
    {"http://schemas.openxmlformats.org/drawingml/2006/picture", "pic"},
    {"http://purl.oclc.org/ooxml/drawingml/picture", "pic"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", "m"},
    {"http://schemas.openxmlformats.org/package/2006/relationships", ""},
    {"http://schemas.openxmlformats.org/package/2006/content-types", ""},
    {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties", ""},
    {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties", "cp"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes", "vt"},
    {"http://schemas.microsoft.com/office/word/2010/wordml", "w14"},
    {"http://schemas.microsoft.com/office/word/2012/wordml", "w15"},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingShape", "wps"},
    {"http://schemas.microsoft.com/office/drawing/2016/SVG/main", "asvg"},
    {"urn:schemas-microsoft-com:vml", "v"},
    {"urn:schemas-microsoft-com:office:office", "o"},
    {"urn:schemas-microsoft-com:office:word", "w10"},
    {"http://purl.org/dc/elements/1.1/", "dc"},
    {"http://purl.org/dc/terms/", "dcterms"},
    {"http://www.w3.org/2001/XMLSchema-instance", "xsi"},
    {"http://www.w3.org/1999/xlink", "xlink"},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", "office"},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", "style"},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "text"},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", "table"},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "draw"},
    {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", "fo"},
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0", "svg"},
    {"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0", "number"},
    {"urn:oasis:names:tc:opendocument:xmlns:meta:1.0", "meta"},
    {"urn:oasis:names:tc:opendocument:xmlns:config:1.0", "config"},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "manifest"},
    {"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0", "loext"},
};

// The usual prefix of a known namespace, or null.
const std::string_view* KnownPrefix(WideStringView uri) {
  for (const TKnownNamespace& k : kKnownNamespaces) {
    if (k.Uri.size() != uri.size()) continue;
    size_t i = 0;
    while (i < uri.size() && uri[i] == static_cast<char16_t>(static_cast<uint8_t>(k.Uri[i]))) i++;
    if (i == uri.size()) return &k.Prefix;
  }
  return nullptr;
}

bool IsUsualPrefix(std::string_view prefix) {
  for (const TKnownNamespace& k : kKnownNamespaces)
    if (k.Prefix == prefix) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The parser

class TParser {
 public:
  explicit TParser(const char* text)
      : p_(reinterpret_cast<const uint8_t*>(text)), end_(p_ + strlen(text)) {}

  TXML* Parse() {
    try {
      ParseElement(nullptr, 1);
    } catch (...) {
      ReleaseXMLTree(root_);
      throw;
    }
    if (damaged_) {
      ReleaseXMLTree(root_);
      return nullptr;
    }
    return root_;
  }

 private:
  // Returns the element read, or null for a construct that makes none (comments, declarations,
  // markers) and at the end of the text. The element is linked to its parent as soon as it is
  // made, so that a failure anywhere releases the whole tree from the root.
  TXML* ParseElement(TXML* parent, int32_t depth) {
    for (;;) {
      while (*p_ && *p_ != '<') p_++;
      if (!*p_) return nullptr;
      p_++;
      const uint8_t* name = p_;
      while (!(Cls(*p_) & ccNameEnd)) p_++;
      const size_t nameLen = size_t(p_ - name);
      if (nameLen == 0 || *name == '!' || *name == '?') {
        SkipConstruct(parent, name, nameLen);
        if (parent) return nullptr;
        continue;
      }
      TXML& e = AllocXMLNode();
      e.Name.assign(reinterpret_cast<const char*>(name), nameLen);
      if (parent) {
        e.Preserve = parent->Preserve;
        parent->Add(&e);
      } else {
        root_ = &e;
      }
      if (depth > kMaxXMLDepth) {
        damaged_ = true;
        return &e;
      }
      const size_t bindings = bindings_.size();
      const bool open = ParseAttributes(e);
      if (renaming_ > 0) GiveUsualPrefixes(e);
      if (open) ParseContent(e, depth);
      DropBindings(bindings);
      return &e;
    }
  }

  // ---- Namespaces

  // A declaration of the element being read: the prefix as written ("" for the default
  // namespace) and the namespace; it holds until the element ends.
  void Declare(std::string_view written, WideStringView uri) {
    std::string_view given = written;
    if (const std::string_view* known = KnownPrefix(uri))
      given = *known;
    else if (!written.empty() && IsUsualPrefix(written))
      given = madePrefixes_.emplace_back("x-" + std::string(written));
    bindings_.push_back({written, given});
    if (given != written) renaming_++;
    cached_ = false;
  }

  void DropBindings(size_t count) {
    if (bindings_.size() == count) return;
    while (bindings_.size() > count) {
      if (bindings_.back().Given != bindings_.back().Written) renaming_--;
      bindings_.pop_back();
    }
    cached_ = false;
  }

  // The prefix a written prefix is given: its innermost binding's, or itself when it is unbound.
  std::string_view Given(std::string_view written) {
    if (cached_ && cachedWritten_ == written) return cachedGiven_;
    std::string_view given = written;
    for (size_t i = bindings_.size(); i-- > 0;)
      if (bindings_[i].Written == written) {
        given = bindings_[i].Given;
        break;
      }
    cached_ = true;
    cachedWritten_.assign(written);
    cachedGiven_ = given;
    return given;
  }

  // The element's name and its attributes' names with the prefixes their namespaces are given.
  // Attributes without a prefix belong to no namespace and stay as they are.
  void GiveUsualPrefixes(TXML& e) {
    const size_t colon = e.Name.find(':');
    const std::string_view written = colon == std::string::npos ? std::string_view() : std::string_view(e.Name).substr(0, colon);
    if (written != "xml") {
      const std::string_view given = Given(written);
      if (given != written) {
        if (colon == std::string::npos) {
          e.Name.insert(0, 1, ':');
          e.Name.insert(0, given);
        } else if (given.empty()) {
          e.Name.erase(0, colon + 1);
        } else {
          e.Name.replace(0, colon, given);
        }
      }
    }
    if (e.FirstAttr < 0) return;
    for (int32_t i = e.FirstAttr; i <= e.LastAttr; i++) {
      const std::string_view name = XMLAttrName(i);
      std::string_view head, tail;  // the new name is head, then ":" and given when given is not empty, then tail
      std::string_view given;
      if (name.compare(0, 5, "xmlns") == 0 && (name.size() == 5 || (name.size() > 6 && name[5] == ':'))) {
        const std::string_view declared = name.size() > 6 ? name.substr(6) : std::string_view();
        given = Given(declared);
        if (given == declared) continue;
        head = "xmlns";
      } else if (const size_t c = name.find(':'); c != std::string_view::npos && name.compare(0, c, "xml") != 0) {
        const std::string_view prefix = name.substr(0, c);
        given = Given(prefix);
        // A namespace whose names go unprefixed does not take attributes without a namespace.
        if (given == prefix || given.empty()) continue;
        tail = name.substr(c);
      } else {
        continue;
      }
      RenameAttr(i, head, given, tail);
    }
  }

  // Gives attribute i the name head + (":" + given, unless given is empty; head is "xmlns" for a
  // declaration) + tail, where tail (":" and the local name) lies inside the old name. A name
  // that is not longer is written over the old one; a longer one goes to the end of the names.
  void RenameAttr(int32_t i, std::string_view head, std::string_view given, std::string_view tail) {
    const size_t size = head.size() + (head.empty() || given.empty() ? 0 : 1) + given.size() + tail.size();
    const uint32_t offset = OffsetAt(store.nameOffsets, i);
    if (size <= strlen(reinterpret_cast<const char*>(store.names.Data + offset))) {
      char* at = reinterpret_cast<char*>(store.names.Data + offset);
      const size_t tailAt = size - tail.size();
      if (!tail.empty()) memmove(at + tailAt, tail.data(), tail.size());  // the tail moves left, if at all
      size_t n = head.size();
      if (!head.empty() && !given.empty()) at[n++] = ':';
      if (!given.empty()) memcpy(at + n, given.data(), given.size());
      at[size] = 0;
      return;
    }
    std::string& name = names_;
    name.assign(head);
    if (!head.empty() && !given.empty()) name += ':';
    name.append(given).append(tail);
    const uint32_t at = static_cast<uint32_t>(store.names.Size);
    memcpy(store.names.AppendSpace(static_cast<int32_t>(name.size() + 1)), name.c_str(), name.size() + 1);
    memcpy(store.nameOffsets.Data + size_t(i) * 4, &at, 4);
  }

  // Comments (a marker among them), CDATA sections, declarations and processing instructions.
  void SkipConstruct(TXML* parent, const uint8_t* name, size_t nameLen) {
    if (StartsWith(name, nameLen, "!--")) {
      const bool spaced = nameLen == 3 && (Cls(*p_) & ccSpace);
      const uint8_t* body = name + 3;
      const uint8_t* eq = nullptr;
      const uint8_t* q = body;
      for (; *q; q++) {
        if (*q == '=')
          eq = q;
        else if (q[0] == '-' && q[1] == '-' && q[2] == '>')
          break;
      }
      if (!*q) {  // a comment left open runs to the end
        p_ = q;
        return;
      }
      p_ = q + 3;
      if (parent && spaced && eq && memcmp(body + 1, "zex:", 4) == 0) {
        TXML& m = AllocXMLNode();
        m.Preserve = parent->Preserve;
        m.Tag = kXMLMarkerTag;
        parent->Add(&m);
        m.Name.assign(reinterpret_cast<const char*>(body + 1), size_t(eq - body - 1));
        const uint8_t* textEnd = q - 1;  // the space before "-->"
        if (textEnd > eq + 1) AppendWidened(m.Text, eq + 1, textEnd);
      }
      return;
    }
    if (StartsWith(name, nameLen, "![CDATA[")) {
      const uint8_t* q = name + 8;
      while (*q && !(q[0] == ']' && q[1] == ']' && q[2] == '>')) q++;
      p_ = *q ? q + 3 : q;
      return;
    }
    // Declarations and processing instructions end at the ">" that balances the "<"s inside.
    int32_t level = 0;
    for (; *p_; p_++) {
      if (*p_ == '<') {
        level++;
      } else if (*p_ == '>') {
        if (level == 0) {
          p_++;
          return;
        }
        level--;
      }
    }
  }

  void SkipPastClose() {
    while (*p_ && *p_ != '>') p_++;
    if (*p_) p_++;
  }

  // False when the element ends with its start tag (an empty element or the end of the text).
  // Namespace declarations bind their prefixes for the element and its content.
  bool ParseAttributes(TXML& e) {
    for (;;) {
      while (Cls(*p_) & ccSpace) p_++;
      if (*p_ == '/') {
        SkipPastClose();
        return false;
      }
      if (*p_ == '>') {
        p_++;
        return true;
      }
      if (!*p_) return false;
      const uint8_t* name = p_;
      while (!(Cls(*p_) & ccAttrNameEnd)) p_++;
      const size_t nameLen = size_t(p_ - name);
      while (Cls(*p_) & ccSpaceEq) p_++;
      if (*p_ != '"') continue;  // no value, or one in single quotes: the attribute is dropped
      p_++;
      scratch_.clear();
      DecodeText(scratch_, '"', false);
      if (*p_ == '"') p_++;
      if (nameLen == 0) continue;
      if (!XMLOpenDocumentMode && Is(name, nameLen, "xml:space")) e.Preserve = scratch_ == u"default" ? 0 : 1;
      const std::string_view attrName(reinterpret_cast<const char*>(name), nameLen);
      StoreAttr(e, attrName, scratch_);
      if (*name == 'x' && nameLen >= 5 && memcmp(name, "xmlns", 5) == 0) {
        if (nameLen == 5)
          Declare(std::string_view(), scratch_);
        else if (name[5] == ':' && nameLen > 6)
          Declare(attrName.substr(6), scratch_);
      }
    }
  }

  void ParseContent(TXML& e, int32_t depth) {
    for (;;) {
      if (!*p_) return;
      if (*p_ == '<') {
        if (p_[1] == '/') {  // the first end tag closes the open element, whatever its name
          SkipPastClose();
          return;
        }
        ParseElement(&e, depth + 1);
        if (damaged_) return;
        continue;
      }
      const bool trim = XMLOpenDocumentMode ? !KeepsOpenDocumentSpaces(e.Name) : XMLCollapseSpaces && !e.Preserve;
      if (XMLMixedContent) {
        TXML& run = AllocXMLNode();
        run.Name = "content:zex";
        run.Preserve = e.Preserve;
        e.Add(&run);
        DecodeText(run.Text, '<', trim);
      } else {
        DecodeText(e.Text, '<', trim);
      }
    }
  }

  // Decodes a value or text run up to its terminator (left under the cursor) or the end.
  void DecodeText(WideString& dest, uint8_t terminator, bool trim) {
    const size_t start = dest.size();
    const uint8_t plain = terminator == '"' ? ccPlainValue : ccPlainText;
    for (;;) {
      const uint8_t c = *p_;
      if (Cls(c) & plain) {
        const uint8_t* s = p_;
        p_ = SkipPlain(p_ + 1, end_, plain, terminator);
        AppendWidened(dest, s, p_);
        continue;
      }
      if (c == 0 || c == terminator) break;
      if (c < 32) {  // raw control characters but TAB are dropped (CR and LF included)
        if (c == 9) dest += u'\t';
        p_++;
      } else if (c == '&') {
        DecodeReference(dest, terminator);
      } else {
        DecodeUtf8(dest);
      }
    }
    if (trim && dest.size() > start) TrimSpaces(dest);
  }

  // "&name;" or a character reference. A reference runs to its ";"; one that meets the end of its
  // run first ends there, so a stray "&" cannot swallow the markup after it. Anything not
  // recognised, and a character XML cannot hold, gives nothing.
  void DecodeReference(WideString& dest, uint8_t terminator) {
    const uint8_t* s = ++p_;
    while (*p_ && *p_ != ';' && *p_ != terminator) p_++;
    const size_t n = size_t(p_ - s);
    if (*p_ == ';') p_++;
    if (Is(s, n, "lt"))
      dest += u'<';
    else if (Is(s, n, "gt"))
      dest += u'>';
    else if (Is(s, n, "amp"))
      dest += u'&';
    else if (Is(s, n, "apos"))
      dest += u'\'';
    else if (Is(s, n, "quot"))
      dest += u'"';
    else if (n >= 2 && s[0] == '#') {
      uint64_t v = 0;
      bool ok = true;
      if (s[1] == 'x') {
        ok = n >= 3 && n <= 10;
        for (size_t i = 2; ok && i < n; i++) {
          const uint8_t h = s[i];
          if (h >= '0' && h <= '9')
            v = v * 16 + (h - '0');
          else if ((h | 0x20) >= 'a' && (h | 0x20) <= 'f')
            v = v * 16 + ((h | 0x20) - 'a' + 10);
          else
            ok = false;
        }
      } else {
        ok = n <= 11;
        for (size_t i = 1; ok && i < n; i++) {
          if (s[i] < '0' || s[i] > '9')
            ok = false;
          else
            v = v * 10 + (s[i] - '0');
        }
      }
      if (ok && v <= 0x10FFFF && IsXMLChar(static_cast<uint32_t>(v))) AppendUnit(dest, static_cast<uint32_t>(v));
    }
  }

  // One UTF-8 sequence. Anything but a well-formed, shortest sequence gives U+FFFD for its lead
  // byte (never U+0000, which would mark raw markup to the writer); U+FFFE and U+FFFF, which XML
  // cannot hold, give nothing.
  void DecodeUtf8(WideString& dest) {
    const uint8_t c = *p_;
    int n;
    uint32_t v;
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      v = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      v = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      dest += u'\xFFFD';
      p_++;
      return;
    }
    for (int i = 1; i <= n; i++) {
      const uint8_t b = p_[i];
      if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
        dest += u'\xFFFD';
        p_++;
        return;
      }
      v = (v << 6) | (b & 0x3F);
    }
    p_ += n + 1;
    if (v == 0xFFFE || v == 0xFFFF) return;
    AppendUnit(dest, v);
  }

  struct TBinding {
    std::string_view Written, Given;
  };

  const uint8_t* p_;
  const uint8_t* end_;  // the first NUL: the parse reads nothing past it
  TXML* root_ = nullptr;
  bool damaged_ = false;
  WideString scratch_;
  // The namespace declarations in scope, innermost last; how many of them change a prefix.
  std::vector<TBinding> bindings_;
  int32_t renaming_ = 0;
  std::deque<std::string> madePrefixes_;
  std::string names_;  // an attribute name that grew
  // The last prefix looked up.
  bool cached_ = false;
  std::string cachedWritten_;
  std::string_view cachedGiven_;
};

// ---------------------------------------------------------------------------------------------
// The writer

void AppendText(TMemory& out, std::string_view s) { out.AppendString(s); }

// Each unit's low byte (the marker comments hold 8-bit text).
void AppendLowBytes(TMemory& out, WideStringView s) {
  uint8_t* d = out.AppendSpace(static_cast<int32_t>(s.size()));
  for (char16_t c : s) *d++ = static_cast<uint8_t>(c);
}

void WriteElement(TMemory& out, const TXML& node, bool markPreserve) {
  if (XMLPrettyPrint) AppendText(out, "\r\n");
  out.AppendByte('<');
  if (node.Tag != 0) {
    AppendText(out, "!-- ");
    AppendText(out, node.Name);
    out.AppendByte('=');
    AppendLowBytes(out, node.Text);
    AppendText(out, " -->");
    return;
  }
  AppendText(out, node.Name);
  if (node.FirstAttr >= 0) {
    for (int32_t i = node.FirstAttr; i <= node.LastAttr; i++) {
      out.AppendByte(' ');
      AppendText(out, XMLAttrName(i));
      AppendText(out, "=\"");
      WriteXMLEscaped(out, XMLAttrValue(i), true);
      out.AppendByte('"');
    }
  }
  const WideString& text = node.Text;
  if (markPreserve && !text.empty() && (text.front() == u' ' || text.back() == u' '))
    AppendText(out, " xml:space=\"preserve\"");
  if (text.empty() && node.Count == 0) {
    AppendText(out, "/>");
    return;
  }
  out.AppendByte('>');
  const bool raw = !text.empty() && text[0] == 0;
  if (!text.empty() && !raw) WriteXMLEscaped(out, text, false);
  for (int32_t i = 0; i < node.Count; i++) WriteElement(out, *node.Child(i), markPreserve);
  if (XMLPrettyPrint && node.Count > 0) AppendText(out, "\r\n");
  if (raw) {
    // Markup the caller made: written as it is.
    AppendText(out, WideToUtf8(WideStringView(text).substr(1)));
    if (text.back() != u'\n') AppendText(out, "\r\n");
  }
  AppendText(out, "</");
  AppendText(out, node.Name);
  out.AppendByte('>');
}

void ForceFoldersOf(const WideString& path) {
  const std::string p = WideToUtf8(path);
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos && slash > 0) SysForceDirectories(p.substr(0, slash));
}

constexpr std::string_view kSchemasBase = "http://schemas.openxmlformats.org";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and lifetime

void InitXMLUnit() { Pool(); }

void BeginXMLWork() {
  if (workDepth++ > 0) return;
  store.count = 0;
  Reserve(store.names, kNamesCapacity);
  Reserve(store.nameOffsets, kNameOffsetsCapacity);
  Reserve(store.values, kValuesCapacity);
  Reserve(store.valueOffsets, kValueOffsetsCapacity);
}

void EndXMLWork() {
  if (workDepth == 0 || --workDepth > 0) return;
  store.count = 0;
  store.names.SetSize(0);
  store.nameOffsets.SetSize(0);
  store.values.SetSize(0);
  store.valueOffsets.SetSize(0);
}

int32_t XMLWorkDepth() { return workDepth; }

// Pooled nodes are cleaned when they are taken again, not when they are given back: a tree
// released after a load is then walked once, reading a line of each node, while the parse that
// takes the nodes writes them anyway.
TXML& AllocXMLNode() {
  std::vector<TXML*>& pool = Pool();
  TXML* node;
  if (!pool.empty()) {
    node = pool.back();
    pool.pop_back();
    node->Clear();
    node->Name.clear();
    node->Text.clear();
    node->Path.clear();
    node->Preserve = 0;
    node->Parent = nullptr;
    node->Tag = 0;
  } else {
    node = new TXML;
  }
  node->FirstAttr = -1;
  node->LastAttr = -1;
  return *node;
}

void ReleaseXMLTree(TXML* node) {
  if (!node || node == &XMLNone) return;
  // The children's lines are asked for all at once, so that their fetches overlap instead of
  // each waiting for the one before.
  for (int32_t i = std::min(node->Count, int32_t{32}) - 1; i >= 0; i--) {
    const char* child = reinterpret_cast<const char*>(node->Child(i));
    __builtin_prefetch(child);
    __builtin_prefetch(child + 64);
  }
  for (int32_t i = node->Count - 1; i >= 0; i--) ReleaseXMLTree(node->Child(i));
  // A pooled node keeps no large child list or text alive until the pool is trimmed.
  if (node->Capacity > 32) node->Clear();
  if (node->Text.capacity() > 4096) {
    node->Text.clear();
    node->Text.shrink_to_fit();
  }
  std::vector<TXML*>& pool = Pool();
  if (pool.size() == pool.capacity()) pool.reserve(pool.capacity() * 2);
  pool.push_back(node);
}

void TrimXMLNodePool() {
  std::vector<TXML*>& pool = Pool();
  for (TXML* node : pool) delete node;
  pool.clear();
  pool.shrink_to_fit();
  pool.reserve(32);
}

int32_t XMLNodePoolCount() { return static_cast<int32_t>(Pool().size()); }

// ---------------------------------------------------------------------------------------------
// The attribute store

int32_t XMLAttrCount() { return store.count; }

std::string_view XMLAttrName(int32_t i) {
  const char* s = reinterpret_cast<const char*>(store.names.Data + OffsetAt(store.nameOffsets, i));
  return std::string_view(s);
}

WideStringView XMLAttrValue(int32_t i) {
  const uint32_t from = OffsetAt(store.valueOffsets, i);
  const uint32_t to = i + 1 < store.count ? OffsetAt(store.valueOffsets, i + 1) : uint32_t(store.values.Size);
  return WideStringView(reinterpret_cast<const char16_t*>(store.values.Data + from), (to - from) / 2 - 1);
}

// ---------------------------------------------------------------------------------------------
// Reading

TXML* ParseXML(const char* text) {
  TParser parser(text);
  return parser.Parse();
}

TXML& ParseEntry(TUnpackedZip& zip, const WideString& key, TList& list) {
  const TZipEntry* entry = zip.FindEntry(key);
  if (!entry || entry->Size == 0) return XMLNone;
  TXML* root = nullptr;
  try {
    std::string data;
    if (!zip.ReadEntry(key, data)) return XMLNone;
    data.append(4, '\0');
    root = ParseXML(data.c_str());
    if (!root) return XMLNone;
    root->Path = key;
    list.Add(root);
  } catch (const std::exception&) {
    ReleaseXMLTree(root);
    return XMLNone;
  }
  return *root;
}

int32_t TXML::TextAsInt(int32_t def) const {
  size_t i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
  if (i == Text.size()) return def;
  int64_t v = 0;
  for (; i < Text.size(); i++) {
    if (Text[i] < u'0' || Text[i] > u'9') return def;
    v = v * 10 + (Text[i] - u'0');
    if (v > int64_t(INT32_MAX) + 1) return def;
  }
  if (negative) v = -v;
  return v < INT32_MIN || v > INT32_MAX ? def : static_cast<int32_t>(v);
}

int32_t TXML::FindAttr(std::string_view name) const {
  if (FirstAttr < 0) return -1;
  for (int32_t i = FirstAttr; i <= LastAttr; i++)
    if (XMLAttrName(i) == name) return i;
  return -1;
}

int32_t TXML::FindWAttr(std::string_view localName) const {
  if (FirstAttr < 0) return -1;
  for (int32_t i = FirstAttr; i <= LastAttr; i++) {
    std::string_view n = XMLAttrName(i);
    if (n.size() == localName.size() + 2 && n[0] == 'w' && n[1] == ':' && n.substr(2) == localName) return i;
  }
  return -1;
}

namespace {

WideString Widened(std::string_view s) {
  WideString r;
  AppendWidened(r, reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data() + s.size()));
  return r;
}

std::string LowBytes(WideStringView s) {
  std::string r(s.size(), '\0');
  for (size_t i = 0; i < s.size(); i++) r[i] = static_cast<char>(s[i]);
  return r;
}

bool LowBytesEqual(WideStringView s, std::string_view v) {
  if (s.size() != v.size()) return false;
  for (size_t i = 0; i < s.size(); i++)
    if (static_cast<char>(s[i]) != v[i]) return false;
  return true;
}

}  // namespace

bool TXML::GetAttr(std::string_view name, std::string& value) const {
  const int32_t i = FindAttr(name);
  if (i < 0) return false;
  value = LowBytes(XMLAttrValue(i));
  return true;
}

bool TXML::GetAttrW(std::string_view name, WideString& value) const {
  const int32_t i = FindAttr(name);
  if (i < 0) return false;
  value = XMLAttrValue(i);
  return true;
}

bool TXML::GetWAttr(std::string_view localName, std::string& value) const {
  const int32_t i = FindWAttr(localName);
  if (i < 0) {
    value.clear();
    return false;
  }
  value = LowBytes(XMLAttrValue(i));
  return true;
}

bool TXML::GetWAttrW(std::string_view localName, WideString& value) const {
  const int32_t i = FindWAttr(localName);
  if (i < 0) {
    value.clear();
    return false;
  }
  value = XMLAttrValue(i);
  return true;
}

bool TXML::WAttrIs(std::string_view localName, std::string_view value) const {
  const int32_t i = FindWAttr(localName);
  if (i < 0) return false;
  WideStringView v = XMLAttrValue(i);
  return !v.empty() && LowBytesEqual(v, value);
}

bool TXML::AttrIs(std::string_view name, std::string_view value) const {
  const int32_t i = FindAttr(name);
  return i >= 0 && LowBytesEqual(XMLAttrValue(i), value);
}

TXML& TXML::FindChild(std::string_view name) const {
  for (int32_t i = 0; i < Count; i++)
    if (Child(i)->Name == name) return *Child(i);
  return XMLNone;
}

TXML& TXML::FindWChild(std::string_view localName) const {
  for (int32_t i = 0; i < Count; i++) {
    const std::string& n = Child(i)->Name;
    if (n.size() == localName.size() + 2 && n[0] == 'w' && n[1] == ':' && n.compare(2, n.npos, localName) == 0)
      return *Child(i);
  }
  return XMLNone;
}

TXML& TXML::FindChild2(std::string_view name1, std::string_view name2) const {
  TXML& first = FindChild(name1);
  return first.IsNone() ? FindChild(name2) : first;
}

TXML& TXML::FindChildByTag(int32_t tag) const {
  for (int32_t i = 0; i < Count; i++)
    if (Child(i)->Tag == tag) return *Child(i);
  return XMLNone;
}

TXML& TXML::FindChildByAttr(std::string_view name, std::string_view attrName, WideStringView value) const {
  for (int32_t i = 0; i < Count; i++) {
    const TXML& c = *Child(i);
    if (c.Name != name || c.FirstAttr < 0) continue;
    const int32_t a = c.FindAttr(attrName);
    if (a >= 0 && XMLAttrValue(a) == value) return *Child(i);
  }
  return XMLNone;
}

TXML& TXML::FindChildByAttr(std::string_view name, std::string_view attrName, std::string_view value) const {
  return FindChildByAttr(name, attrName, Widened(value));
}

// ---------------------------------------------------------------------------------------------
// Building

TXML& TXML::AddChild(std::string_view name) {
  TXML& c = AllocXMLNode();
  try {
    c.Name = name;
    Add(&c);
  } catch (...) {
    ReleaseXMLTree(&c);
    throw;
  }
  return c;
}

TXML& TXML::AddWChild(std::string_view localName) { return AddChild("w:" + std::string(localName)); }

TXML& TXML::AddChildText(std::string_view name, WideStringView text) {
  TXML& c = AddChild(name);
  c.Text = text;
  return c;
}

TXML& TXML::AddChildInt(std::string_view name, int32_t n) { return AddChildText(name, IntToStrW(n)); }

void TXML::AddAttr(std::string_view name, std::string_view value) { StoreAttr(*this, name, Widened(value)); }
void TXML::AddAttrW(std::string_view name, WideStringView value) { StoreAttr(*this, name, value); }
void TXML::AddAttrInt(std::string_view name, int32_t n) { StoreAttr(*this, name, IntToStrW(n)); }
void TXML::AddWAttr(std::string_view localName, std::string_view value) { AddAttr("w:" + std::string(localName), value); }
void TXML::AddWAttrW(std::string_view localName, WideStringView value) {
  AddAttrW("w:" + std::string(localName), value);
}
void TXML::AddWAttrInt(std::string_view localName, int32_t n) { AddAttrInt("w:" + std::string(localName), n); }

void TXML::AddAttrURI(std::string_view name, std::string_view value) {
  if (!value.empty() && value[0] == '/')
    AddAttr(name, std::string(kSchemasBase) + std::string(value));
  else
    AddAttr(name, value);
}

void TXML::AddAttrs(const char* const* names, int32_t count, const char* const* values) {
  for (int32_t i = 0; i < count; i++) AddAttrURI(names[i], values[i]);
}

// ---------------------------------------------------------------------------------------------
// Writing

void WriteXMLEscaped(TMemory& out, WideStringView s, bool attribute) {
  // Written through a small block, so that long texts cost one append per block.
  char block[1024 + 16];
  size_t n = 0;
  auto put = [&](std::string_view piece) {
    memcpy(block + n, piece.data(), piece.size());
    n += piece.size();
  };
  for (size_t i = 0; i < s.size(); i++) {
    if (n > 1024) {
      out.Append(block, static_cast<int32_t>(n));
      n = 0;
    }
    const char16_t c = s[i];
    if (c == 0) break;
    if (c < 0x80) {
      switch (c) {
        case u'&': put("&amp;"); break;
        case u'<': put("&lt;"); break;
        case u'>': put("&gt;"); break;
        // A raw CR would be lost by any reader (ours drops it, others make it LF).
        case u'\r': put("&#xD;"); break;
        case u'\n':
          if (attribute) put("&#xA;"); else block[n++] = '\n';
          break;
        case u'"':
          if (attribute) put("&quot;"); else block[n++] = '"';
          break;
        case u'\'':
          if (attribute) put("&apos;"); else block[n++] = '\'';
          break;
        default:
          if (c >= 0x20 || c == u'\t') block[n++] = static_cast<char>(c);
          break;  // other control characters cannot be held by XML
      }
      continue;
    }
    uint32_t v = c;
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        v = 0x10000 + ((c - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
        i++;
      } else {
        v = 0xFFFD;  // a lone surrogate
      }
    } else if (c >= 0xFFFE) {
      continue;
    }
    if (v < 0x800) {
      block[n++] = static_cast<char>(0xC0 | (v >> 6));
    } else if (v < 0x10000) {
      block[n++] = static_cast<char>(0xE0 | (v >> 12));
      block[n++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    } else {
      block[n++] = static_cast<char>(0xF0 | (v >> 18));
      block[n++] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      block[n++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    }
    block[n++] = static_cast<char>(0x80 | (v & 0x3F));
  }
  if (n) out.Append(block, static_cast<int32_t>(n));
}

std::unique_ptr<TMemory> TXML::SaveXML(std::string_view header, int32_t sizeHint, int mode) {
  auto buffer = std::make_unique<TMemory>();
  if (sizeHint > 0) Reserve(*buffer, sizeHint);
  buffer->AppendString(header);
  WriteElement(*buffer, *this, Preserve == 1);
  if (!Path.empty()) ForceFoldersOf(Path);
  if (mode & smZip) {
    PendingZipEntry.Clear();
    PendingZipEntry.Path = Path;
    PendingZipEntry.Data.assign(buffer->AsStringView());
    PendingZipEntry.Active = true;
    WriteFileAtomic(WideToUtf8(Path), "", 0);
    return nullptr;
  }
  if (mode & smBuffer) return buffer;
  WriteFileAtomic(WideToUtf8(Path), buffer->Data, static_cast<size_t>(buffer->Size));
  return nullptr;
}
