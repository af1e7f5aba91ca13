// The reader of pasted HTML: the clipboard block is tokenized into a tree, its text normalised and
// the tree walked element by element into paragraphs, lists, tables, links, bookmarks, rules and
// pictures, with the CSS subset of HtmlCss.cpp giving formats.
#include "formats/HtmlReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/HorizontalLine.h"
#include "document/InlineCodes.h"
#include "document/NumberWords.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/PictureLinks.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "formats/HtmlColors.h"
#include "formats/XML.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Download.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Urls.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

// Base address of the HTML being read, kept between calls. PictureShape resolves relative
// addresses against it, and a source that is neither empty nor a file address bars local files, so
// it has to be set before the read starts.
WideString& HtmlReadSourceUrl() {
  static WideString url;
  return url;
}

// One shared record of where the text will go. THtmlWalker looks at it in its constructor and
// nowhere else here, so a later change does not reach a walker already made.
THtmlReadTarget& HtmlReadTarget() {
  static THtmlReadTarget target;
  return target;
}

// When off, pictures come from data addresses alone: PictureShape returns before it turns to the
// network or the disk.
bool& HtmlReadFetchesPictures() {
  static bool on = true;
  return on;
}

namespace {

// Each number is the name's position in the HTMELM word list, as HtmlElementIndex returns it, so a
// word added or removed shifts the later numbers. heH1 to heH9 must stay consecutive, because the
// heading level is tag - heH1 + 1: 49 gives level 3.
enum THtmlElement : int32_t {
  heA = 0, heB = 9, heBig = 14, heBody = 16, heBr = 17, heCode = 23, heDd = 28, heDt = 36, heEm = 37,
  heFont = 42, heH1 = 47, heH9 = 55, heHead = 56, heHr = 58, heHtml = 59, heI = 60, heImg = 62, heLi = 68,
  heOl = 79, heOptgroup = 80, heOption = 81, heP = 83, hePre = 86, heQ = 88, heScript = 94, heSmall = 97,
  heStrong = 101, heStyle = 102, heTitle = 116, heSub = 103, heSup = 105, heTable = 107, heTbody = 108, heTd = 109,
  heTfoot = 112, heTh = 113, heThead = 114, heTr = 117, heU = 120, heUl = 121,
};
// These are positions in the CSSATR word list, as returned by CssPropertyIndex. A change of that
// list without a change here would give declarations the meaning of other properties.
enum TCssProperty : int32_t {
  cpBackground = 0, cpBackgroundColor = 1, cpBorder = 2, cpBorderBottom = 3, cpBorderBottomColor = 4,
  cpBorderBottomStyle = 5, cpBorderBottomWidth = 6, cpBorderColor = 7, cpBorderLeft = 8, cpBorderLeftColor = 9,
  cpBorderLeftStyle = 10, cpBorderLeftWidth = 11, cpBorderRight = 12, cpBorderRightColor = 13,
  cpBorderRightStyle = 14, cpBorderRightWidth = 15, cpBorderStyle = 16, cpBorderTop = 17, cpBorderTopColor = 18,
  cpBorderTopStyle = 19, cpBorderTopWidth = 20, cpBorderWidth = 21, cpColor = 22, cpFloat = 23, cpFont = 24,
  cpFontFamily = 25, cpFontSize = 26, cpFontStyle = 27, cpFontVariant = 28, cpFontWeight = 29, cpHeight = 30,
  cpLineHeight = 31, cpListStyle = 32, cpListStyleType = 33, cpMargin = 34, cpMarginBottom = 35,
  cpMarginLeft = 36, cpMarginRight = 37, cpMarginTop = 38, cpPadding = 39, cpPaddingBottom = 40,
  cpPaddingLeft = 41, cpPaddingRight = 42, cpPaddingTop = 43, cpQuotes = 44, cpTextAlign = 45,
  cpTextDecoration = 46, cpTextDecorationColor = 47, cpTextDecorationLine = 48, cpTextDecorationStyle = 49,
  cpTextIndent = 50, cpTextTransform = 51, cpVerticalAlign = 52, cpWidth = 53,
};

constexpr int32_t kTextTag = -1;  // a text node
constexpr int32_t kRootTag = -2;  // the root: no element number
// The deepest element nesting kept: deeper start tags are ignored and their text goes to the
// element at the limit, so neither the tree nor the walk can exhaust the stack.
constexpr int32_t kMaxHtmlDepth = 1000;
// Marks a list level whose numbering nobody has chosen yet; ListEnd looks for it and fills such
// levels.
constexpr int32_t kUndefinedStyle = INT32_MIN;
// Stands for no colour or the automatic one. The set high byte keeps it apart from colours read
// from text, which fill the lower three bytes.
constexpr uint32_t kAuto = 0xFF000000u;
// The bit of LoadSaveOptions.Flags without which PictureShape fetches nothing from web addresses.
constexpr uint32_t kDownloadWebPictures = 1u << 9;
// The most property pairs of all open elements, and the most style-sheet rules, one read keeps.
constexpr size_t kMaxHtmlPairs = 2048;
constexpr size_t kMaxHtmlRules = 2000;

// Loaded at first use and kept. HtmlElementIndex searches it by halves, so the list has to be
// sorted by byte value.
const std::vector<std::string>& ElementNames() {
  static const std::vector<std::string> names = LoadWordListStrings("HTMELM");
  return names;
}

// Says what the element's name implies; ReadElement may still take the block role away when the
// element stands in the wrong place. Text nodes, the root and names outside the table are not
// blocks.
bool IsHtmlBlock(int32_t tag) {
  static const bool* table = [] {
    static bool t[kHtmlElementCount] = {};
    for (const char* n : {"address", "article", "aside", "blockquote", "body", "canvas", "dd", "div", "dl", "dt",
                          "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
                          "h7", "h8", "h9", "header", "hr", "li", "main", "nav", "noscript", "ol", "p", "pre",
                          "section", "table", "td", "tfoot", "th", "thead", "tr", "ul", "video"}) {
      const int32_t i = HtmlElementIndex(n);
      if (i >= 0) t[i] = true;
    }
    return t;
  }();
  return tag >= 0 && tag < kHtmlElementCount && table[tag];
}

// These elements have no content, so CompleteStartTag steps back to the parent at once and what
// follows becomes a sibling, not a child.
bool IsVoid(int32_t tag) {
  static const bool* table = [] {
    static bool t[kHtmlElementCount] = {};
    for (const char* n : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                          "source", "track", "wbr"})
      t[HtmlElementIndex(n)] = true;
    return t;
  }();
  return tag >= 0 && tag < kHtmlElementCount && table[tag];
}

// Whether an open parent of the first kind is closed by a new element of the second.
bool ClosesImplied(int32_t parent, int32_t tag) {
  static const std::vector<int32_t> closesP = [] {
    std::vector<int32_t> v;
    for (const char* n : {"address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset", "figcaption",
                          "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "header",
                          "hr", "main", "nav", "ol", "p", "pre", "section", "table", "ul"})
      v.push_back(HtmlElementIndex(n));
    return v;
  }();
  // The parent closes itself when the new element can't be its child: an li inside an li ends the
  // first one, and a tr inside a td ends the cell, after which PlaceTag asks again about the row.
  switch (parent) {
    case heDd:
    case heDt: return tag == heDd || tag == heDt;
    case heLi: return tag == heLi;
    case heTr: return tag == heTr;
    case heOption: return tag == heOptgroup || tag == heOption;
    case heP: return std::find(closesP.begin(), closesP.end(), tag) != closesP.end();
    case heTbody:
    case heThead: return tag == heTbody || tag == heTfoot;
    case heTd:
    case heTh: return tag == heTd || tag == heTh || tag == heTr;
    default: return false;
  }
}

bool IsLatinLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// ---- The tree

// Element numbers of the names outside the table, for this read only.
struct TExtraNames {
  std::unordered_map<std::string, int32_t> Numbers;
  // Unknown names get numbers from kHtmlElementCount upwards in order of appearance, and the same
  // name gets the same number again. That lets CloseEndTag match them by number like known ones.
  int32_t Index(const std::string& name) {
    const int32_t i = HtmlElementIndex(name);
    if (i >= 0) return i;
    auto it = Numbers.find(name);
    if (it != Numbers.end()) return it->second;
    const int32_t n = kHtmlElementCount + static_cast<int32_t>(Numbers.size());
    Numbers.emplace(name, n);
    return n;
  }
};

// Reads the page character by character in Run and grows the tree under Root as tags complete. Cur
// is the open element that receives text and children. The destructor frees the scratch node but
// not Root, so whoever runs the builder has to release the tree.
class TTreeBuilder {
 public:
  TTreeBuilder() {
    Root = &AllocXMLNode();
    Root->Tag = kRootTag;
    Cur = Root;
    Depth[Root] = 0;
  }
  ~TTreeBuilder() {
    if (Scratch) ReleaseXMLTree(Scratch);
  }
  TTreeBuilder(const TTreeBuilder&) = delete;
  TTreeBuilder& operator=(const TTreeBuilder&) = delete;

  void Run(const uint8_t* p, const uint8_t* end);

  TXML* Root;
  TExtraNames Names;

 private:
  TXML* Cur;
  TXML* Tag = nullptr;  // the element whose start tag is being read
  // True while a start tag beyond the depth limit is read. Its name and attributes are still
  // parsed, so the input stays in step, but nothing reaches the tree.
  bool TagIgnored = false;
  // One spare node takes the names of all ignored tags. It never joins the tree, hence its
  // separate release in the destructor.
  TXML* Scratch = nullptr;
  std::string EndName;
  std::string AttrName;
  WideString Value;
  bool Quoted = false;
  // Nesting depth of each element, stored so that BeginTag need not count ancestors for every tag.
  std::unordered_map<const TXML*, int32_t> Depth;

  // Adds to the text node at the end of the open element, or starts one when the last child is an
  // element. Neighbouring characters thus share a node.
  void AddText(char16_t c) {
    TXML* last = Cur->Count > 0 ? Cur->Child(Cur->Count - 1) : nullptr;
    if (!last || last->Tag != kTextTag) {
      last = &AllocXMLNode();
      last->Tag = kTextTag;
      last->Parent = Cur;
      Cur->Add(last);
    }
    last->Text += c;
  }
  // Characters above U+FFFF are split into a surrogate pair: U+1F600 becomes D83D and DE00.
  void AddTextCode(uint32_t c) {
    if (c > 0xFFFF) {
      AddText(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      AddText(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      AddText(static_cast<char16_t>(c));
    }
  }
  // The node joins the open element before its name is known, since only the first letter has been
  // read. PlaceTag moves it later if the full name closes the parent.
  void BeginTag(uint32_t letter) {
    if (Depth[Cur] >= kMaxHtmlDepth) {
      if (!Scratch) Scratch = &AllocXMLNode();
      Tag = Scratch;
      Tag->Name.clear();
      TagIgnored = true;
    } else {
      Tag = &AllocXMLNode();
      Tag->Parent = Cur;
      Cur->Add(Tag);
      Depth[Tag] = Depth[Cur] + 1;
      TagIgnored = false;
    }
    Tag->Name = static_cast<char>(letter);
    AttrName.clear();
    Value.clear();
  }
  // Safe to reach with no attribute pending, as at the end of a tag without any: an empty name
  // stores nothing. Afterwards name, value and quote state are clear for the next attribute.
  void StoreAttribute() {
    if (AttrName.empty()) return;
    WideString v = Value;
    if (!v.empty() && v.front() == u'"') v.erase(0, 1);
    if (!v.empty() && v.back() == u'"') v.pop_back();
    // Decoding comes after the quotes are cut, so a quotation mark written as an entity at either
    // end of the value survives.
    HtmlDecodeEntities(v);
    std::string name = AttrName;
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (!TagIgnored) Tag->AddAttrW(name, v);
    AttrName.clear();
    Value.clear();
    Quoted = false;
  }
  // The element number and the implied closes; an implied close moves the new element up beside
  // the parent it closes.
  void PlaceTag() {
    if (TagIgnored) return;
    Tag->Tag = Names.Index(Tag->Name);
    // Repeats because one close can cause another. For a tr opened inside a td, the first pass
    // moves it out of the cell and the second out of the old row, so it ends beside that row in
    // the table.
    while (Tag->Parent != Root && Tag->Parent && ClosesImplied(Tag->Parent->Tag, Tag->Tag)) {
      TXML* old = Tag->Parent;
      TXML* grand = old->Parent ? old->Parent : Root;
      // The new element was the last one added to its parent, so removing the last child removes
      // exactly this one before the grandparent takes it.
      old->Delete(old->Count - 1);
      grand->Add(Tag);
      Tag->Parent = grand;
      Depth[Tag] = Depth[grand] + 1;
    }
    Cur = Tag;
  }
  // Handles a tag that ended with a plain ">". Depth-ignored tags leave Cur alone, so their text
  // goes to the element at the limit.
  void CompleteStartTag() {
    PlaceTag();
    if (TagIgnored) return;
    // The lone NUL makes ReadElement call AppendText, which writes the character format and then
    // drops the NUL. DumpNode shows it as "{0}".
    if (Tag->Tag == heImg) Tag->Text = WideString(1, u'\0');
    if (IsVoid(Tag->Tag)) Cur = Tag->Parent;
  }
  // Handles a tag ending in "/>": whatever its name, the element takes no children, because Cur
  // returns to its parent straight away.
  void CloseAtOnce() {
    PlaceTag();
    if (TagIgnored) return;
    Cur = Tag->Parent;
  }
  // Closes the nearest open element of that name together with everything open inside it: with an
  // i open in a b, the end of the b closes both. An end tag with no open partner is ignored.
  void CloseEndTag() {
    auto it = Names.Numbers.end();
    int32_t number = HtmlElementIndex(EndName);
    if (number < 0) {
      it = Names.Numbers.find(EndName);
      if (it == Names.Numbers.end()) return;
      number = it->second;
    }
    for (TXML* n = Cur; n && n != Root; n = n->Parent)
      if (n->Tag == number) {
        Cur = n->Parent ? n->Parent : Root;
        return;
      }
  }
};

// One UTF-8 character; invalid bytes read as U+FFFD one at a time.
uint32_t DecodeUtf8(const uint8_t* p, const uint8_t* end, int& length) {
  const uint8_t b = *p;
  // Stays 1 on every failure, so the caller skips one bad byte and tries again at the next.
  length = 1;
  if (b < 0x80) return b;
  // Bytes 80 to C1 can't begin a character and give 0. F5 and above would pass as three-byte leads
  // here, which the next line undoes.
  int n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (b >= 0xF5) n = 0;
  if (n == 0 || end - p < n) return 0xFFFD;
  // Keeps the data bits of the lead byte: five, four or three for lengths of two, three or four.
  // E2 82 AC yields 2, 02 and 2C, which join to U+20AC.
  uint32_t c = b & (0xFF >> (n + 1));
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Refuses longer spellings than needed, the surrogate range and numbers above 10FFFF.
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0xFFFD;
  length = n;
  return c;
}

void TTreeBuilder::Run(const uint8_t* p, const uint8_t* end) {
  // The states are: 0 text, 1 element name, 2 end tag name, 3 attribute name, 4 attribute value, 5
  // comment, 6 declaration.
  int state = 0;
  // Looking ahead gives 0 past the end, so the tests for the next characters never read outside
  // the input.
  auto at = [&](const uint8_t* q) -> uint32_t { return q < end ? *q : 0; };
  while (p < end) {
    int length;
    const uint32_t c = DecodeUtf8(p, end, length);
    if (c == 0) break;  // a NUL ends the input
    const uint8_t* next = p + length;
    switch (state) {
      case 0:
        if (c == '<') {
          // A "<" that no letter, slash with letter or exclamation mark follows is ordinary text,
          // as in "a < b".
          const uint32_t n1 = at(next);
          if (IsLatinLetter(n1)) {
            BeginTag(n1);
            // The first letter is already in the name, so reading resumes after it.
            next++;
            state = 1;
          } else if (n1 == '/' && IsLatinLetter(at(next + 1))) {
            EndName.clear();
            // Skips the slash alone; the letter after it is read again in state 2 as the start of
            // the name.
            next++;
            state = 2;
          } else if (n1 == '!') {
            if (at(next + 1) == '-' && at(next + 2) == '-') {
              next += 3;
              state = 5;
            } else {
              next++;
              state = 6;
            }
          } else {
            AddText(u'<');
          }
        } else if (c == '\n') {
          // A line end of any kind becomes one '\r'. Later stages depend on this mark:
          // NormalizeNewlines folds it into a space, and inside pre AppendText makes a new
          // paragraph of it.
          AddText(u'\r');
        } else if (c == '\r') {
          if (at(next) == '\n') next++;
          AddText(u'\r');
        } else if (c < 32 || c == ' ') {
          AddText(u' ');
        } else {
          AddTextCode(c);
        }
        break;
      case 1:
        if (IsLatinLetter(c) || IsDigit(c)) {
          Tag->Name += static_cast<char>(c);
        } else if (c <= 32) {
          AttrName.clear();
          Value.clear();
          state = 3;
        } else if (c == '/' && at(next) == '>') {
          CloseAtOnce();
          next++;
          state = 0;
        } else if (c == '>') {
          CompleteStartTag();
          state = 0;
        }
        break;
      case 2:
        if (IsLatinLetter(c) || IsDigit(c)) {
          EndName += static_cast<char>(c);
        } else if (c == '>') {
          CloseEndTag();
          state = 0;
        }
        break;
      case 3:
        if (IsLatinLetter(c) || IsDigit(c) || c == '-') {
          AttrName += static_cast<char>(c);
        } else if (c == '=') {
          Value.clear();
          Quoted = false;
          state = 4;
        } else if (c == '>') {
          StoreAttribute();
          CompleteStartTag();
          state = 0;
        } else if (c == '/' && at(next) == '>') {
          StoreAttribute();
          CloseAtOnce();
          next++;
          state = 0;
        }
        break;
      case 4:
        if (Quoted) {
          // The closing quote is added and then cut by StoreAttribute together with the opening
          // one. Inside quotes a ">" is part of the value and does not end the tag.
          if (c == '"') {
            Value += u'"';
            StoreAttribute();
            state = 3;
          } else {
            Value += static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c);
          }
        } else if (c == '"' && Value.empty()) {
          Quoted = true;
          Value += u'"';
        } else if (c <= 32) {
          if (!Value.empty()) {
            StoreAttribute();
            state = 3;
          }
        } else if (c == '/' && at(next) == '>') {
          StoreAttribute();
          CloseAtOnce();
          next++;
          state = 0;
        } else if (c == '>') {
          StoreAttribute();
          CompleteStartTag();
          state = 0;
        } else {
          Value += static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c);
        }
        break;
      case 5:
        if (c == '-' && at(next) == '-' && at(next + 1) == '>') {
          next += 2;
          state = 0;
        }
        break;
      case 6:
        if (c == '>') state = 0;
        break;
    }
    p = next;
  }
}

// ---- White space

void NormalizeNewlines(TXML& node, int32_t preDepth) {
  // preDepth counts the open pre elements. Outside them each line end, with the spaces around it,
  // becomes one space.
  for (int32_t i = 0; i < node.Count; ++i) {
    TXML& child = *node.Child(i);
    if (child.Tag == kTextTag) {
      // Entities are decoded only now that the tree stands, so an encoded "<" can't start a tag. A
      // space written as an entity is collapsed like a typed one.
      HtmlDecodeEntities(child.Text);
      if (preDepth > 0) continue;
      WideString& t = child.Text;
      WideString out;
      out.reserve(t.size());
      for (size_t k = 0; k < t.size(); ++k) {
        // With "a", two spaces, a line end, a space and "b", the spaces before and after the line
        // end go and one is put in, giving "a b". Several line ends in a row also leave one.
        if (t[k] != u'\r') {
          out += t[k];
          continue;
        }
        while (!out.empty() && out.back() == u' ') out.pop_back();
        out += u' ';
        while (k + 1 < t.size() && t[k + 1] == u' ') ++k;
      }
      t = std::move(out);
    } else {
      NormalizeNewlines(child, preDepth + (child.Tag == hePre ? 1 : 0));
    }
  }
}

// Removes the spaces that a browser would not show. Text is judged across inline elements, because
// a space at the end of one and at the start of the next must leave one in all. Element splits the
// children at blocks, and Collapse treats each stretch between them as one line of text.
class TWhitespace {
 public:
  void Element(TXML& e) {
    // Preformatted text keeps its spaces, along with all elements inside it.
    if (e.Tag == hePre) return;
    int32_t i = 0;
    while (i < e.Count) {
      if (HasBlock(*e.Child(i))) {
        Element(*e.Child(i));
        ++i;
        continue;
      }
      // The text and br nodes of neighbouring children without blocks form one run, in document
      // order, however deep they lie.
      std::vector<TXML*> leaves;
      while (i < e.Count && !HasBlock(*e.Child(i))) Collect(*e.Child(i++), leaves);
      Collapse(leaves);
    }
  }

 private:
  // Remembers the answer of HasBlock for each node. Element asks again at every level, so without
  // this a deep tree would be walked many times over. The keys are addresses, valid because no
  // node is added or removed in this pass.
  std::unordered_map<const TXML*, bool> Blocks;

  bool HasBlock(const TXML& n) {
    if (n.Tag == kTextTag) return false;
    auto it = Blocks.find(&n);
    if (it != Blocks.end()) return it->second;
    bool has = IsHtmlBlock(n.Tag);
    for (int32_t i = 0; i < n.Count && !has; ++i) has = HasBlock(*n.Child(i));
    Blocks[&n] = has;
    return has;
  }
  // A br counts as a leaf of its own, so that Collapse can treat it as the edge of a line.
  static void Collect(TXML& n, std::vector<TXML*>& leaves) {
    if (n.Tag == kTextTag || n.Tag == heBr) {
      leaves.push_back(&n);
      return;
    }
    for (int32_t i = 0; i < n.Count; ++i) Collect(*n.Child(i), leaves);
  }
  static void Collapse(std::vector<TXML*>& leaves) {
    for (size_t i = 0; i < leaves.size(); ++i) {
      if (leaves[i]->Tag != kTextTag) continue;
      // Starting from a space makes the beginning of the run, or the place after a br, swallow
      // leading spaces. The same start for the following character swallows trailing ones.
      char16_t before = u' ';
      for (size_t k = i; k-- > 0;) {
        if (leaves[k]->Tag != kTextTag) break;
        if (!leaves[k]->Text.empty()) {
          before = leaves[k]->Text.back();
          break;
        }
      }
      char16_t after = u' ';
      for (size_t k = i + 1; k < leaves.size(); ++k) {
        if (leaves[k]->Tag != kTextTag) break;
        if (!leaves[k]->Text.empty()) {
          after = leaves[k]->Text.front();
          break;
        }
      }
      const WideString& s = leaves[i]->Text;
      WideString out;
      out.reserve(s.size());
      // Goes from the back, so "after" is the last character kept. In "a", two spaces, "b", the
      // second space is dropped because a space precedes it, and the first stays between "a" and
      // "b".
      for (size_t j = s.size(); j-- > 0;) {
        const char16_t c = s[j];
        if (c == u' ' && ((j > 0 ? s[j - 1] : before) == u' ' || after == u' ')) continue;
        out += c;
        after = c;
      }
      std::reverse(out.begin(), out.end());
      leaves[i]->Text = std::move(out);
    }
  }
};

// The element itself is not counted, so 0 means that it is the outermost of its kind.
int32_t CountHtmlAncestors(const TXML* e, int32_t tag) {
  int32_t n = 0;
  for (const TXML* p = e->Parent; p; p = p->Parent)
    if (p->Tag == tag) ++n;
  return n;
}

// Looks at direct children only. The default for b is a number that no node carries.
bool HasChildTag(const TXML& e, int32_t a, int32_t b = -100) {
  for (int32_t i = 0; i < e.Count; ++i)
    if (e.Child(i)->Tag == a || e.Child(i)->Tag == b) return true;
  return false;
}

std::string Attr(const TXML& e, std::string_view name) {
  std::string v;
  e.GetAttr(name, v);
  return v;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// ---- The walk

struct TElem {
  TXML* Node = nullptr;
  int32_t Tag = kRootTag;
  TElem* Parent = nullptr;
  // The pairs from FirstPair up to OwnEnd are this element's own; those before it belong to the
  // open ancestors. ReadElement cuts the list back to FirstPair at the end.
  size_t FirstPair = 0;
  size_t OwnEnd = 0;
  // The role the element has after ReadElement's checks, which can be false for a block name in
  // the wrong place.
  bool Block = false;
  TCharFormat Fmt{};
  uint32_t Background = kAuto;
  int32_t Padding[4] = {kNotPlaced, kNotPlaced, kNotPlaced, kNotPlaced};  // left, top, right, bottom
  // Rule 1 counts spacing in 240ths of a line, and rule 0 in twips. Undefined means nothing was
  // stated, and ApplyParPhase then asks the ancestors.
  int32_t LineRule = kUndefined32, LineSpacing = kUndefined32;
  // Opening and closing marks in turn, one pair for each nesting level.
  std::vector<WideString> Quotes;
  bool HasQuotes = false;
};

struct TRowInfo {
  TTableRow* Row = nullptr;
  // Runs parallel to the cells of Row->Format; both get their entry together, since TableEnd uses
  // one index for the two.
  std::vector<std::pair<int32_t, int32_t>> Spans;  // column span, row span of each cell
};

struct TTableState {
  // CurRow points into this vector, and growing it can move the rows, so CurRow is set anew after
  // every push.
  std::vector<TRowInfo> Rows;
  // Twips when positive, a percentage of the text width when negative; -100 is the full width.
  int32_t Width = -100;
};

// Walks the finished tree and writes paragraphs into the document. ReadElement is the centre: for
// each element it collects the property pairs, turns them into character and paragraph formats,
// writes the content, reads the children and then undoes its changes to the state. Rules has to be
// filled before Walk, as the pairs of each element are gathered during the walk.
class THtmlWalker {
 public:
  THtmlWalker(TDocReadContext& ctx, TExtraNames& names) : Ctx(ctx), Doc(*ctx.Doc), Names(names) {
    Base = DefaultCharFormat;
    if (Doc.Sections && Doc.Sections->Count > 0) {
      const TPageParams& page = Doc.Sections->Get<TSection>(0)->Page;
      // The text area limits pictures and tables. A page whose margins leave nothing keeps the
      // default set in the class.
      const int32_t w = page.Width - page.MarginLeft - page.MarginRight;
      const int32_t h = page.Height - page.MarginTop - page.MarginBottom;
      if (w > 0) TextWidth = w;
      if (h > 0) TextHeight = h;
    }
    const THtmlReadTarget& target = HtmlReadTarget();
    // A target's values override those of the document's first section. Attributes missing from
    // its base format are filled from the default one.
    if (target.Set) {
      Base = target.Base;
      FillUndefinedCharAttrs(Base, DefaultCharFormat);
      if (target.TextWidth > 0) TextWidth = target.TextWidth;
      if (target.TextHeight > 0) TextHeight = target.TextHeight;
    }
    Emitted = DefaultCharFormat;
    // Where tables can't go, the cells lose their block role and their content reads as plain
    // text.
    RefuseTables = (Doc.PasteTarget & (ptOutsideBody | ptInTable)) != 0 || PasteReadsTablesAsText(Doc.PasteTarget);
    RefuseBookmarks = (Doc.PasteTarget & ptOutsideBody) != 0;
  }

  void Walk(TXML& from, bool isRoot);
  std::vector<TCssRule> Rules;

 private:
  TDocReadContext& Ctx;
  TDoc& Doc;
  TExtraNames& Names;
  TCharFormat Base{};
  // The format the codes written so far in this paragraph add up to. EmitCharFormat writes just
  // the differences from it.
  TCharFormat Emitted{};
  int32_t TextWidth = 12240, TextHeight = 15840;
  // Works as a stack: the pairs of all open elements from the outermost to the innermost, so a
  // later pair overrides an earlier one.
  std::vector<std::pair<int32_t, std::string>> Pairs;
  TAutoList* CurList = nullptr;
  int32_t ListDepth = 0;
  // Counts the open li elements. Above zero, blocks inside an item break the line instead of the
  // paragraph, and paragraphs get no default margins.
  int32_t InListItem = 0;
  TTableState* Table = nullptr;
  TRowInfo* CurRow = nullptr;
  // Background of the last cell opened. Text with the same background gets no colour of its own.
  uint32_t CellShading = kAuto;
  // Set when a block has just closed, so that inline content after it starts on a new paragraph
  // too.
  bool BlockEnded = false;
  bool RefuseTables = false, RefuseBookmarks = false;
  std::set<WideString> Bookmarks;

  TPar* Cur() { return Ctx.CurPar; }
  void ReadElement(TXML& node, TElem* parent);
  void NewParagraph(bool mark = true);
  void AppendText(TElem& e, const WideString& text);
  void EmitCharFormat(const TElem& e);
  void CollectProperties(TElem& e);
  void AddDefaults(TElem& e);
  void ApplyCharPhase(TElem& e);
  void ApplyFont(TElem& e, const std::string& value, bool shorthand, int64_t& size);
  void ApplyParPhase(TElem& e);
  void ApplyCellPhase(TElem& e, TTableCell& cell);
  void Bookmark(const WideString& name);
  void ListStart(TElem& e);
  void ListStyles(TElem& e);
  void ListEnd(TElem& e);
  // A list has nine levels, so deeper nesting stays on level 8, while ListDepth goes on counting.
  int32_t Level() const { return std::min(ListDepth, 8); }
  void SetBullet(TListLevel& level, int32_t index);
  void CellStart(TElem& e);
  void CellEnd(TElem& e);
  bool InsertRowSpanCell(int32_t reserve);
  void FinishRow();
  void TableEnd(TTableState& t);
  int32_t OwnWidth(TElem& e);
  TField* LinkStart(TElem& e);
  void Rule(TElem& e);
  void Picture(TElem& e);
  TShape* PictureShape(const WideString& address);
  const TElem* NearestBlock(const TElem& e) const {
    for (const TElem* p = &e; p; p = p->Parent)
      if (p->Block) return p;
    return nullptr;
  }
};

// Ends the current paragraph and makes a new one current. mark is false after a cell or row end,
// whose own code already ends the paragraph. Emitted returns to the default because formatting
// codes do not carry over to the next paragraph.
void THtmlWalker::NewParagraph(bool mark) {
  if (mark) AppendSpecialChar(Ctx, scContainerBreak);
  TPar* par = CreatePar(&Doc);
  par->Format = DefaultParFormat;
  if (CurRow) par->Format.Set(TParFormat::InTable, 1);
  Doc.Paragraphs->Add(par);
  Ctx.CurPar = par;
  Emitted = DefaultCharFormat;
}

// Writes a code for each attribute that differs from what the paragraph has so far. Undefined
// values and the attributes skipped at the top write nothing.
void THtmlWalker::EmitCharFormat(const TElem& e) {
  for (int a = 0; a < kCharAttrCount; ++a) {
    if (a == caDoubleStrike || a == caCharStyle || a == caShadow || a == caOutline || a == caEmboss ||
        a == caEngrave || a == caScale || a == caRaise || a == caKerning)
      continue;
    // The colour of an hr belongs to the rule's shape, where Rule puts it.
    if (a == caColor && e.Tag == heHr) continue;
    const int32_t v = e.Fmt.Get(a);
    if (v == kUndefined32 || v == Emitted.Get(a)) continue;
    Cur()->AppendCode(static_cast<uint8_t>(a), v);
    Emitted.Set(a, v);
  }
}

// Writes the text in stretches, cut wherever a character needs more than copying: '\r' starts a
// paragraph, NUL is dropped and special characters become codes. from marks the start of the
// stretch not yet written.
void THtmlWalker::AppendText(TElem& e, const WideString& text) {
  EmitCharFormat(e);
  size_t from = 0;
  auto flush = [&](size_t to) {
    if (to > from) Cur()->AppendText(WideStringView(text).substr(from, to - from));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      flush(i);
      NewParagraph();
      // The new paragraph started from the default format, so the element's own has to be written
      // again.
      EmitCharFormat(e);
    } else if (c == 0) {
      flush(i);
    } else if (const int kind = SpecialCharKind(c)) {
      flush(i);
      AppendSpecialChar(Ctx, kind);
    } else {
      continue;
    }
    from = i + 1;
  }
  flush(text.size());
}

// ---- Properties

void THtmlWalker::AddDefaults(TElem& e) {
  // Defaults enter the list before the style sheet and the attributes, so either of those can
  // override them.
  auto add = [&](int32_t p, std::string v) { Pairs.emplace_back(p, std::move(v)); };
  const int32_t t = e.Tag;
  const bool inItem = InListItem > 0;
  switch (t) {
    case heA:
      // Link colours belong to an outermost anchor with an address; a mere anchor name looks like
      // plain text.
      if (CountHtmlAncestors(e.Node, heA) == 0 && !Attr(*e.Node, "href").empty()) {
        if (EditOptions.HLinkULine == 1) add(cpTextDecoration, "underline");
        if (EditOptions.HLinkColor != kAuto) {
          char hex[8];
          const uint32_t c = EditOptions.HLinkColor;
          snprintf(hex, sizeof hex, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
          add(cpColor, hex);
        }
      }
      break;
    case heB:
    case heStrong: add(cpFontWeight, "bold"); break;
    case heBig: add(cpFontSize, "larger"); break;
    case heSmall: add(cpFontSize, "smaller"); break;
    case heEm:
    case heI: add(cpFontStyle, "italic"); break;
    case heCode: add(cpFontFamily, "monospace"); break;
    case hePre:
      if (!inItem) add(cpMargin, "1em 0");
      add(cpFontFamily, "monospace");
      break;
    case heP:
      if (!inItem) add(cpMargin, "1em 0");
      break;
    case heU: add(cpTextDecoration, "underline"); break;
    case heTd:
    case heTh:
      add(cpVerticalAlign, "middle");
      // A bare number is taken as pixels, so this is 45 twips.
      add(cpBorderWidth, "3");
      if (t == heTh) {
        add(cpFontWeight, "bold");
        add(cpTextAlign, "center");
      }
      break;
    // Keeps a picture inside a link from taking over the underline.
    case heImg: add(cpTextDecoration, "none"); break;
    default:
      if (t >= heH1 && t <= heH9) {
        // Indexed by heading level less one: h2 is 1.5em with margins of 0.83em above and below.
        static const char* const sizes[] = {"2", "1.5", "1.17", "1", "0.83", "0.67", "0.67", "0.67", "0.67"};
        static const char* const margins[] = {"0.67", "0.83", "1", "1.33", "1.67", "2.33", "2.33", "2.33", "2.33"};
        add(cpFontWeight, "bold");
        add(cpFontSize, std::string(sizes[t - heH1]) + "em");
        if (!inItem) add(cpMargin, std::string(margins[t - heH1]) + "em 0");
      }
      break;
  }
}

// Pushes the pairs in rising order of weight: defaults, matching rules in the order of the sheets,
// then attributes in their written order. Selectors have no further ranking, so among rules the
// last match wins.
void THtmlWalker::CollectProperties(TElem& e) {
  e.FirstPair = Pairs.size();
  TXML& n = *e.Node;
  // Text has no declarations, so its own range is empty.
  if (e.Tag == kTextTag) {
    e.OwnEnd = Pairs.size();
    return;
  }
  AddDefaults(e);
  if (!Rules.empty()) {
    // Elements outside the table have no entry in the list of names, so the name from the tag
    // stands in.
    const std::string name = e.Tag >= 0 && e.Tag < kHtmlElementCount ? ElementNames()[static_cast<size_t>(e.Tag)] : n.Name;
    const std::string id = Attr(n, "id"), classes = Attr(n, "class");
    for (const TCssRule& r : Rules)
      if (CssSelectorMatches(r.Selector, name, id, classes, n.FirstAttr >= 0))
        ParseCssDeclarations(r.Declarations, Pairs);
  }
  if (n.FirstAttr >= 0) {
    for (int32_t i = n.FirstAttr; i <= n.LastAttr; ++i) {
      const std::string_view name = XMLAttrName(i);
      const std::string value = WideToUtf8(WideString(XMLAttrValue(i)));
      if (name == "align")
        Pairs.emplace_back(cpTextAlign, value);
      else if (name == "bgcolor")
        Pairs.emplace_back(cpBackgroundColor, value);
      else if (name == "width")
        Pairs.emplace_back(cpWidth, value);
      else if (name == "height")
        Pairs.emplace_back(cpHeight, value);
      else if (name == "style")
        ParseCssDeclarations(value, Pairs);
      else if (e.Tag == heFont && name == "color")
        Pairs.emplace_back(cpColor, value);
      else if (e.Tag == heFont && name == "face")
        Pairs.emplace_back(cpFontFamily, value);
      else if (name == "id")
        Bookmark(WideString(XMLAttrValue(i)));
    }
  }
  // Every element applies the pairs of all open elements: pasted junk with thousands of
  // declarations on deeply nested elements would take hours, so the list keeps a bounded length.
  if (Pairs.size() > kMaxHtmlPairs) Pairs.resize(std::max(e.FirstPair, kMaxHtmlPairs));
  // Taken after the cut, so the range can't run past the list. With 2040 inherited pairs and 20
  // new ones, the first 8 of the new ones remain.
  e.OwnEnd = Pairs.size();
}

// Sets the family for font-family, or takes the whole font shorthand apart. The size goes back
// through the parameter in 1/1024 half-points, because ApplyCharPhase goes on calculating with it.
void THtmlWalker::ApplyFont(TElem& e, const std::string& value, bool shorthand, int64_t& size) {
  TCharFormat& f = e.Fmt;
  std::string family = value;
  if (shorthand) {
    // The shorthand first resets everything it can state, so an earlier italic or bold does not
    // outlast it.
    f.Font = Base.Font;
    f.Italic = 0;
    f.SmallCaps = 0;
    f.Bold = 0;
    const std::vector<std::string> parts = SplitCssValue(value);
    family.clear();
    bool sized = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string p = LowerAscii(parts[i]);
      // Everything after the size is the family, put together again because names may contain
      // blanks.
      if (sized) {
        if (!family.empty()) family += ' ';
        family += parts[i];
        continue;
      }
      if (p == "italic" || p == "oblique") {
        f.Italic = 1;
        continue;
      }
      if (p == "small-caps") {
        f.SmallCaps = 1;
        continue;
      }
      double w;
      if (CssTextToFloat(p, w) && w >= 100) {
        // Weights from 500 up are bold: 700 is, 400 is not.
        f.Bold = w >= 500 ? 1 : 0;
        continue;
      }
      if (p.compare(0, 4, "bold") == 0) {
        f.Bold = 1;
        continue;
      }
      const size_t slash = p.find('/');
      if (slash != std::string::npos) {
        const std::string line = p.substr(slash + 1);
        // The size goes first, as a line height in em depends on it. "12pt/1.5" gives 24
        // half-points and a spacing of 1.5 * 240 = 360.
        if (ApplyCssFontSize(p.substr(0, slash), size, int64_t{Base.Size} * 1024)) sized = true;
        std::string lh = line == "normal" ? "1" : line;
        const TCssLength l = ParseCssLength(lh, static_cast<int32_t>(size / 1024), Base.Size);
        double num;
        if (CssTextToFloat(lh, num) && num >= 0) {
          e.LineRule = 1;
          e.LineSpacing = static_cast<int32_t>(std::lround(std::min(num, 1000.0) * 240));
        } else if (l.Valid && l.Unit == cuPercent && l.Number >= 0) {
          e.LineRule = 1;
          e.LineSpacing = static_cast<int32_t>(std::lround(std::min(l.Number, 100000.0) * 240 / 100));
        } else if (l.Valid && l.HasTwips && l.Twips > 0) {
          e.LineRule = 0;
          e.LineSpacing = std::min(l.Twips, 31680);
        }
        continue;
      }
      if (ApplyCssFontSize(p, size, int64_t{Base.Size} * 1024)) {
        sized = true;
        continue;
      }
    }
    if (!sized) return;
  } else {
    f.Font = Base.Font;
  }
  size_t at = 0;
  // Searches the comma list for a fixed-width family. Other names change nothing, so the base font
  // set above stays, as it does when Courier New is not installed.
  while (at <= family.size()) {
    size_t comma = family.find(',', at);
    if (comma == std::string::npos) comma = family.size();
    std::string entry = family.substr(at, comma - at);
    at = comma + 1;
    while (!entry.empty() && static_cast<unsigned char>(entry.front()) <= 32) entry.erase(0, 1);
    while (!entry.empty() && static_cast<unsigned char>(entry.back()) <= 32) entry.pop_back();
    if (entry.size() > 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
    const std::string lower = LowerAscii(entry);
    if (lower == "monospace" || lower == "courier new") {
      if (TRegFont* courier = FindInstalledFont(u"Courier New", 0)) f.Font = FontHandle(courier);
      return;
    }
  }
}

// Starts from the base format each time and replays the pairs of all open elements. Inheritance
// follows from that without copying from the parent: with a base of 24 half-points, an h1 at 2em
// is 48, and a later 50% inside it brings it back to 24.
void THtmlWalker::ApplyCharPhase(TElem& e) {
  TCharFormat& f = e.Fmt;
  f = Base;
  // The size is kept in 1/1024 half-points until the loop ends, so fractions are not lost at each
  // nesting level.
  int64_t size = int64_t{Base.Size} * 1024;
  uint32_t bg = kAuto;
  e.Quotes.clear();
  e.HasQuotes = false;
  e.LineRule = e.LineSpacing = kUndefined32;
  for (const auto& [p, v] : Pairs) {
    switch (p) {
      case cpBackground:
        for (const std::string& part : SplitCssValue(v)) ParseCssColor(part, bg);
        break;
      case cpBackgroundColor: ParseCssColor(v, bg); break;
      case cpColor: {
        uint32_t c;
        if (ParseCssColor(v, c)) f.Color = static_cast<int32_t>(c);
        break;
      }
      case cpFont: ApplyFont(e, v, true, size); break;
      case cpFontFamily: ApplyFont(e, v, false, size); break;
      case cpFontStyle:
        f.Italic = 0;
        for (const std::string& part : SplitCssValue(v))
          if (LowerAscii(part) == "italic" || LowerAscii(part) == "oblique") f.Italic = 1;
        break;
      case cpFontVariant:
        f.SmallCaps = 0;
        for (const std::string& part : SplitCssValue(v))
          if (LowerAscii(part) == "small-caps") f.SmallCaps = 1;
        break;
      case cpFontWeight:
        f.Bold = 0;
        for (const std::string& part : SplitCssValue(v)) {
          double w;
          if (CssTextToFloat(part, w) && w >= 100) f.Bold = w >= 500 ? 1 : 0;
          if (LowerAscii(part).compare(0, 4, "bold") == 0) f.Bold = 1;
        }
        break;
      case cpFontSize: ApplyCssFontSize(v, size, int64_t{Base.Size} * 1024); break;
      case cpLineHeight: {
        const std::string lh = LowerAscii(v) == "normal" ? "1" : v;
        double num;
        const TCssLength l = ParseCssLength(lh, static_cast<int32_t>(size / 1024), Base.Size);
        // The plain number is tested before the length, because ParseCssLength would take it for
        // pixels. "1.5" is one and a half lines, stored as 360.
        if (CssTextToFloat(lh, num)) {
          if (num >= 0) {
            e.LineRule = 1;
            e.LineSpacing = static_cast<int32_t>(std::lround(std::min(num, 1000.0) * 240));
          }
        } else if (l.Valid && l.Unit == cuPercent) {
          if (l.Number >= 0) {
            e.LineRule = 1;
            e.LineSpacing = static_cast<int32_t>(std::lround(std::min(l.Number, 100000.0) * 240 / 100));
          }
        } else if (l.Valid && l.HasTwips && l.Twips > 0) {
          e.LineRule = 0;
          e.LineSpacing = std::min(l.Twips, 31680);
        }
        break;
      }
      case cpTextDecoration:
      case cpTextDecorationLine:
      case cpTextDecorationColor:
      case cpTextDecorationStyle: {
        const std::vector<std::string> parts = SplitCssValue(v);
        if (p == cpTextDecoration || p == cpTextDecorationLine) {
          // A decoration replaces the lines inherited so far, unless it says "inherit".
          bool inherit = false;
          for (const std::string& part : parts) inherit = inherit || LowerAscii(part) == "inherit";
          if (!inherit) f.Underline = f.Strike = 0;
        }
        for (const std::string& part : parts) {
          const std::string lower = LowerAscii(part);
          if (lower == "underline") {
            f.Underline = 1;
          } else if (lower == "line-through") {
            f.Strike = 1;
          } else if (f.Underline != 0 && f.Underline != kUndefined32) {
            // Style and colour words take effect only once an underline is on. In "underline
            // dotted red" the first word sets kind 1, the second changes it to 4 and the third
            // sets the line's colour.
            int32_t kind = f.Underline;
            DecorationStyleToUnderline(lower, kind);
            f.Underline = kind;
            uint32_t c;
            if (ParseCssColor(part, c)) f.UnderlineColor = static_cast<int32_t>(c);
          }
        }
        break;
      }
      case cpTextTransform: f.Caps = LowerAscii(v) == "uppercase" ? 1 : 0; break;
      case cpQuotes: {
        e.HasQuotes = true;
        e.Quotes.clear();
        const WideString w = Utf8ToWide(v);
        size_t at = 0;
        // Takes the texts between quotation marks in order, and an unclosed one ends the search.
        // ReadElement picks marks 2n - 2 and 2n - 1 for nesting level n.
        while (true) {
          const size_t open = w.find(u'"', at);
          if (open == WideString::npos) break;
          const size_t close = w.find(u'"', open + 1);
          if (close == WideString::npos) break;
          e.Quotes.push_back(w.substr(open + 1, close - open - 1));
          at = close + 1;
        }
        break;
      }
      default: break;
    }
  }
  // The limits are half-points, so the font runs from 1 to 1000 points.
  f.Size = static_cast<int32_t>(std::clamp<int64_t>(size / 1024, 2, 2000));
  e.Background = bg;
  // A cell's background becomes the shading of the cell, so its text stays without one. Text in
  // the same colour as that shading is handled likewise below.
  if ((e.Tag == heTd || e.Tag == heTh) && e.Block) {
    f.BackColor = static_cast<int32_t>(kAuto);
  } else if (CurRow && bg == CellShading) {
    f.BackColor = static_cast<int32_t>(kAuto);
  } else {
    f.BackColor = static_cast<int32_t>(bg);
  }
  // The nearest sup or sub decides, the element itself included, so a sub inside a sup is lowered.
  for (const TXML* n = e.Node; n; n = n->Parent) {
    if (n->Tag == heSup) {
      f.VertPos = 1;
      break;
    }
    if (n->Tag == heSub) {
      f.VertPos = 2;
      break;
    }
  }
  const uint32_t white = 0xFFFFFF;
  // White text with no background, or on white, could not be seen on a white page, so it takes the
  // automatic colour.
  if (static_cast<uint32_t>(f.Color) == white && (bg == kAuto || bg == white)) f.Color = static_cast<int32_t>(kAuto);
}

// Expands one to four parts to top, right, bottom, left.
void ExpandSides(const std::vector<std::string>& parts, std::string out[4]) {
  // No parts, or more than four, leave the output empty, and the callers then set nothing. "1em 0"
  // gives 1em above and below and 0 on the right and left.
  if (parts.empty() || parts.size() > 4) return;
  const size_t n = parts.size();
  out[0] = parts[0];
  out[1] = n >= 2 ? parts[1] : parts[0];
  out[2] = n >= 3 ? parts[2] : parts[0];
  out[3] = n == 4 ? parts[3] : n >= 2 ? parts[1] : parts[0];
}

// Runs for each element met while the current paragraph is still empty, and replaces its format
// whole. The innermost such element has the last word, and nothing is lost, since margins come
// from the nearest block and the rest from all open elements.
void THtmlWalker::ApplyParPhase(TElem& e) {
  TParFormat pf;
  SetDefaultParFormat(pf);
  // Margins and paddings: top, right, bottom, left.
  int32_t margin[4] = {kNotPlaced, kNotPlaced, kNotPlaced, kNotPlaced};
  int32_t padding[4] = {kNotPlaced, kNotPlaced, kNotPlaced, kNotPlaced};
  if (const TElem* b = NearestBlock(e)) {
    for (size_t i = b->FirstPair; i < b->OwnEnd && i < Pairs.size(); ++i) {
      const int32_t p = Pairs[i].first;
      int32_t* target = nullptr;
      int side = -1;
      if (p == cpMargin || p == cpPadding) {
        std::string sides[4];
        ExpandSides(SplitCssValue(Pairs[i].second), sides);
        for (int s = 0; s < 4; ++s) {
          const TCssLength l = ParseCssLength(sides[s], e.Fmt.Size, Base.Size);
          // Lengths without twips, such as percentages, and negative ones are passed over, so an
          // earlier value stays.
          if (l.Valid && l.HasTwips && l.Twips >= 0) (p == cpMargin ? margin : padding)[s] = l.Twips;
        }
        continue;
      }
      switch (p) {
        case cpMarginTop: target = margin, side = 0; break;
        case cpMarginRight: target = margin, side = 1; break;
        case cpMarginBottom: target = margin, side = 2; break;
        case cpMarginLeft: target = margin, side = 3; break;
        case cpPaddingTop: target = padding, side = 0; break;
        case cpPaddingRight: target = padding, side = 1; break;
        case cpPaddingBottom: target = padding, side = 2; break;
        case cpPaddingLeft: target = padding, side = 3; break;
        default: break;
      }
      if (!target) continue;
      const TCssLength l = ParseCssLength(Pairs[i].second, e.Fmt.Size, Base.Size);
      if (l.Valid && l.HasTwips && l.Twips >= 0) target[side] = l.Twips;
    }
  }
  auto clampPar = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -31680, 31680)); };
  auto orZero = [](int32_t v) { return v == kNotPlaced ? 0 : v; };
  if (margin[3] != kNotPlaced) pf.Set(TParFormat::LeftIndent, clampPar(margin[3]));
  // Margin and padding add up, in 64 bits so that two large values can't overflow before the
  // clamp. A p at 24 half-points has 1em, or 240 twips, on both sides.
  pf.Set(TParFormat::SpaceBefore, clampPar(int64_t{orZero(margin[0])} + orZero(padding[0])));
  pf.Set(TParFormat::SpaceAfter, clampPar(int64_t{orZero(margin[2])} + orZero(padding[2])));
  // Changes the order from CSS's to the one TElem uses, left first; CellEnd reads it from there.
  e.Padding[0] = padding[3], e.Padding[1] = padding[0], e.Padding[2] = padding[1], e.Padding[3] = padding[2];
  for (const auto& [p, v] : Pairs) {
    if (p == cpTextAlign) {
      static const char* const aligns[] = {"left", "center", "right", "justify"};
      const std::string lower = LowerAscii(v);
      for (int a = 0; a < 4; ++a)
        if (lower == aligns[a]) pf.Set(TParFormat::Alignment, a);
    } else if (p == cpTextIndent) {
      // A percentage refers to the text width: 10% of 12240 twips is 1224.
      const TCssLength l = ParseCssLength(v, e.Fmt.Size, Base.Size);
      if (l.Valid && l.HasTwips)
        pf.Set(TParFormat::FirstIndent, clampPar(l.Twips));
      else if (l.Valid && l.Unit == cuPercent && l.Number >= 0)
        pf.Set(TParFormat::FirstIndent, clampPar(std::llround(TextWidth * std::min(l.Number, 1000.0) / 100)));
    }
  }
  // Text nodes do not pass through ApplyCharPhase and have no line height of their own, so the
  // nearest ancestor with one supplies it.
  for (const TElem* a = &e; a; a = a->Parent)
    if (a->LineRule != kUndefined32) {
      pf.Set(TParFormat::LineSpacingRule, a->LineRule);
      pf.Set(TParFormat::LineSpacing, clampPar(a->LineSpacing));
      break;
    }
  // Comes after the margins on purpose: inside a list the level's indents replace them, so the
  // text lines up with its number.
  if (CurList) {
    const TListLevel& level = CurList->Levels[Level()];
    pf.Set(TParFormat::List, static_cast<int32_t>(CurList->Handle));
    pf.Set(TParFormat::ListLevel, Level());
    pf.Set(TParFormat::LeftIndent, level.ParFormat.Get(TParFormat::LeftIndent));
    pf.Set(TParFormat::FirstIndent, level.ParFormat.Get(TParFormat::FirstIndent));
  }
  pf.Set(TParFormat::InTable, CurRow ? 1 : 0);
  for (const TXML* n = e.Node; n; n = n->Parent)
    if (n->Tag >= heH1 && n->Tag <= heH9) {
      // Built-in style numbers 1 to 9 stand for the heading levels here. A document without that
      // style keeps the paragraph as it is.
      const int32_t style = Doc.Styles ? Doc.Styles->IndexOfBuiltinId(n->Tag - heH1 + 1) : -1;
      if (style >= 0) pf.Set(TParFormat::Style, style);
      break;
    }
  Cur()->Format = pf;
}

// A border part: a style keyword, a colour or a width.
void ApplyBorderPart(const std::string& part, TBorderSide& side, int32_t fontSize, int32_t baseSize) {
  // Tries keywords, then colour, then width, and a part that is none of these changes nothing. The
  // order of the parts in a declaration therefore does not matter.
  const std::string lower = LowerAscii(part);
  for (const char* none : {"none", "hidden", "initial"})
    if (lower == none) {
      // 255 is the value InitHtmlCell gives a border to begin with, meaning no line.
      side.Style = 255;
      return;
    }
  for (const char* line : {"dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"})
    if (lower == line) {
      side.Style = 1;
      return;
    }
  uint32_t c;
  if (ParseCssColor(part, c)) {
    side.Color = static_cast<int32_t>(c == 0 ? kAuto : c);
    return;
  }
  const TCssLength l = ParseCssLength(part, fontSize, baseSize);
  // At most 1440 twips, which is one inch.
  if (l.Valid && l.HasTwips && l.Twips > 0) side.Width = std::min(l.Twips, 1440);
}

void THtmlWalker::ApplyCellPhase(TElem& e, TTableCell& cell) {
  // The model's sides: left, top, right, bottom; CSS's: top, right, bottom, left.
  static const int kModelSide[4] = {1, 2, 3, 0};
  // Looks only at the cell's own pairs, since borders are not inherited from the table or row.
  for (size_t i = e.FirstPair; i < e.OwnEnd; ++i) {
    const int32_t p = Pairs[i].first;
    const std::string& v = Pairs[i].second;
    const std::vector<std::string> parts = SplitCssValue(v);
    int only = -1;  // a CSS side, or -1 for all four
    switch (p) {
      case cpBorder: break;
      case cpBorderTop: only = 0; break;
      case cpBorderRight: only = 1; break;
      case cpBorderBottom: only = 2; break;
      case cpBorderLeft: only = 3; break;
      case cpBorderColor: case cpBorderStyle: case cpBorderWidth:
      case cpBorderTopColor: case cpBorderTopStyle: case cpBorderTopWidth:
      case cpBorderRightColor: case cpBorderRightStyle: case cpBorderRightWidth:
      case cpBorderBottomColor: case cpBorderBottomStyle: case cpBorderBottomWidth:
      case cpBorderLeftColor: case cpBorderLeftStyle: case cpBorderLeftWidth: {
        std::string sides[4];
        ExpandSides(parts, sides);
        for (int s = 0; s < 4; ++s)
          if (!sides[s].empty()) ApplyBorderPart(sides[s], cell.Borders[kModelSide[s]], e.Fmt.Size, Base.Size);
        continue;
      }
      default: continue;
    }
    // Each part goes to one side or to all four, so "1px solid red" sets width, style and colour
    // in turn.
    for (const std::string& part : parts)
      for (int s = 0; s < 4; ++s)
        if (only < 0 || only == s) ApplyBorderPart(part, cell.Borders[kModelSide[s]], e.Fmt.Size, Base.Size);
  }
  for (const auto& [p, v] : Pairs)
    if (p == cpVerticalAlign) {
      const std::string lower = LowerAscii(v);
      if (lower == "top") cell.VertAlign = 0;
      if (lower == "middle") cell.VertAlign = 1;
      if (lower == "bottom") cell.VertAlign = 2;
    }
  cell.Shading = e.Background;
}

void THtmlWalker::Bookmark(const WideString& name) {
  // The document being read is new: the names this read added are all it holds.
  if (name.empty() || RefuseBookmarks || Bookmarks.count(name)) return;
  TField* f = TField::CreateKind(fkBookmark);
  // A name already used in this read is passed over, so the first element with an id keeps it.
  f->Code = name;
  Cur()->AppendFieldCodes(f, fkBookmark);
  Bookmarks.insert(name);
}

// ---- Lists

void THtmlWalker::SetBullet(TListLevel& level, int32_t index) {
  static const char16_t bullets[3] = {0x00B7, 0x00B0, 0x00A7};
  // 23 marks a bullet level; ListStart compares against it to tell the two kinds of list apart.
  level.NumberStyle = 23;
  level.NumberText = WideString(1, bullets[index % 3]);
  // The character means something only in its own symbol font, so font and character have to be
  // chosen together. The index wraps after three, so level 3 looks like level 0.
  TRegFont* font = index % 3 == 2 ? FindInstalledFont(u"Wingdings", 2) : FindInstalledFont(u"Symbol", 2);
  level.CharFormat.Font = FontHandle(font);
}

// Opens a new list when none is open or the kind changes between numbers and bullets. Otherwise
// the nested list is simply the next level of the one already open. ReadElement puts CurList and
// ListDepth back afterwards.
void THtmlWalker::ListStart(TElem& e) {
  const bool ol = e.Tag == heOl;
  const bool bullet = CurList && CurList->Levels[Level()].NumberStyle == 23;
  if (!CurList || (ol && bullet) || (!ol && !bullet)) {
    const bool nested = CurList != nullptr;
    TAutoList* list = CreateAutoList();
    Doc.ListOfLists->Add(list);
    for (int32_t i = 0; i < 9; ++i) {
      TListLevel& l = list->Levels[i];
      l.NumberStyle = kUndefinedStyle;
      // All levels get their indents at once, 360 twips further in each time: level 2 stands at
      // 1440.
      l.ParFormat.Set(TParFormat::LeftIndent, 720 + 360 * i);
      l.ParFormat.Set(TParFormat::FirstIndent, -360);
    }
    // A nested list of the other kind is a separate list, but it goes on at the next depth, so it
    // is indented below its parent.
    ListDepth = nested ? ListDepth + 1 : 0;
    CurList = list;
  } else {
    ++ListDepth;
  }
  TListLevel& level = CurList->Levels[Level()];
  if (ol) {
    // The first number, as browsers show it: an ordered list that goes on after other text
    // states where it goes on.
    level.Start = 1;
    if (std::string v; e.Node->GetAttr("start", v)) {
      char* endp = nullptr;
      // A value that does not begin with a number leaves the start at 1.
      const long n = std::strtol(v.c_str(), &endp, 10);
      if (endp != v.c_str()) level.Start = static_cast<int32_t>(std::clamp<long>(n, 0, 32767));
    }
    level.NumberStyle = 0;
    // The character with the level's number holds the place of the counter, and the full stop
    // follows it.
    level.NumberText = WideString(1, static_cast<char16_t>(Level())) + u".";
    // The level may have carried a bullet font, in which digits would show as symbols.
    level.CharFormat.Font = kUndefined32;
  } else {
    SetBullet(level, Level());
  }
}

// Changes the level, not one paragraph, so a style on a single li affects all items of that level
// in the same list. It reads only the element's own pairs and thus has to run after
// CollectProperties.
void THtmlWalker::ListStyles(TElem& e) {
  if (!CurList) return;
  TListLevel& level = CurList->Levels[Level()];
  for (size_t i = e.FirstPair; i < e.OwnEnd; ++i) {
    if (Pairs[i].first != cpListStyle && Pairs[i].first != cpListStyleType) continue;
    for (const std::string& part : SplitCssValue(Pairs[i].second)) {
      const std::string k = LowerAscii(part);
      int32_t style = -1;
      if (k == "circle") {
        SetBullet(level, 1);
        continue;
      }
      if (k == "disc") {
        SetBullet(level, 0);
        continue;
      }
      if (k == "square") {
        SetBullet(level, 2);
        continue;
      }
      if (k == "decimal") style = 0;
      if (k == "decimal-leading-zero") style = 22;
      if (k == "lower-alpha" || k == "lower-latin") style = 4;
      if (k == "upper-alpha" || k == "upper-latin") style = 3;
      if (k == "lower-roman") style = 2;
      if (k == "upper-roman") style = 1;
      if (k == "none") {
        level.NumberStyle = 255;
        level.NumberText.clear();
        continue;
      }
      if (style < 0) continue;
      level.NumberStyle = style;
      level.NumberText = WideString(1, static_cast<char16_t>(Level())) + u".";
      level.CharFormat.Font = kUndefined32;
    }
  }
}

// Gives the levels nobody used a numbering that suits the list's kind. It has to run before
// ReadElement restores CurList.
void THtmlWalker::ListEnd(TElem& e) {
  if (!CurList) return;
  for (int32_t i = 0; i < 9; ++i) {
    TListLevel& l = CurList->Levels[i];
    if (l.NumberStyle != kUndefinedStyle) continue;
    if (e.Tag == heOl) {
      l.NumberStyle = 0;
      l.NumberText = WideString(1, static_cast<char16_t>(i)) + u".";
    } else {
      SetBullet(l, Level());
    }
  }
}

// ---- Tables

void InitHtmlCell(TTableCell& cell) {
  // Borders start out absent, so a cell shows just those its properties ask for.
  InitTableCell(cell);
  for (TBorderSide& b : cell.Borders) {
    b.Style = 255;
    b.Color = static_cast<int32_t>(kAuto);
  }
  cell.RightEdge = kNotPlaced;  // the width while the table is read
}

// reserve: cells to keep free for a cell that follows.
bool THtmlWalker::InsertRowSpanCell(int32_t reserve) {
  // Puts a continuation cell below a cell that spans rows, if one stands right above the next free
  // column. Callers repeat it until it returns false. With a first cell of rowspan 2, the next row
  // starts with a continuation of span 1, and the row after that gets none.
  if (!Table || !CurRow || Table->Rows.size() < 2) return false;
  const TRowInfo& prev = Table->Rows[Table->Rows.size() - 2];
  // The column where the next cell would begin, counting the column spans so far.
  int32_t column = 0;
  for (const auto& s : CurRow->Spans) column += std::max(1, s.first);
  int32_t at = 0;
  for (size_t i = 0; i < prev.Spans.size(); ++i) {
    if (at == column) {
      if (prev.Spans[i].second < 2) return false;
      TRowFormat& f = CurRow->Row->Format;
      if (f.CellCount >= kMaxRowCells - reserve) return false;
      TTableCell cell;
      InitHtmlCell(cell);
      cell.MergeContinue = 1;
      cell.MergeFirst = 0;
      // The lower edge of the merged area is drawn by its last cell, so the bottom border is
      // handed down row by row.
      cell.Borders[3] = prev.Row->Format.Cells[i].Borders[3];
      if (!f.AddCell(cell)) return false;
      CurRow->Spans.emplace_back(prev.Spans[i].first, prev.Spans[i].second - 1);
      Cur()->AppendCode(icCellEnd, 0);
      NewParagraph(false);
      return true;
    }
    at += std::max(1, prev.Spans[i].first);
    // The column lies in the middle of a wider cell above, so no cell begins there to be
    // continued.
    if (at > column) return false;
  }
  return false;
}

// Closes the row with a paragraph of its own holding the row end code, and hands the row to the
// document's list. Until then the row belongs to the walker, which deletes it if it has no cells.
void THtmlWalker::FinishRow() {
  if (!CurRow) return;
  TTableRow* row = CurRow->Row;
  row->Format.Shading = kAuto;
  // Text after the last cell ends as a cell of its own: a table paragraph outside every cell
  // would break the table.
  if (Cur()->Length > 0 && row->Format.CellCount < kMaxRowCells) {
    TTableCell cell;
    InitHtmlCell(cell);
    (void)row->Format.AddCell(cell);
    CurRow->Spans.emplace_back(1, 1);
    Cur()->AppendCode(icCellEnd, 0);
    NewParagraph(false);
  } else if (Cur()->Length > 0) {
    NewParagraph();
  }
  TPar& par = *Cur();
  // Drops codes from a paragraph without text, so that the row end stands alone in it.
  if (par.Length == 0) par.Text.SetSize(0);
  par.Format = DefaultParFormat;
  par.Format.Set(TParFormat::InTable, 1);
  par.AppendCode(icRowEnd, static_cast<int32_t>(row->Handle));
  Doc.TableRowList->Add(row);
  Ctx.SawTable = true;
}

// Gives twips when positive, a percentage when negative, and kNotPlaced when no usable width is
// stated: "100px" gives 1500 and "50%" gives -50. The last valid width wins.
int32_t THtmlWalker::OwnWidth(TElem& e) {
  int32_t width = kNotPlaced;
  for (size_t i = e.FirstPair; i < e.OwnEnd; ++i) {
    if (Pairs[i].first != cpWidth) continue;
    const TCssLength l = ParseCssLength(Pairs[i].second, e.Fmt.Size, Base.Size);
    if (!l.Valid || !(l.Number > 0)) continue;
    if (l.Unit == cuPercent)
      width = -static_cast<int32_t>(std::lround(std::min(l.Number, 100000.0)));
    else if (l.HasTwips)
      width = std::min(l.Twips, 31680 * 4);
  }
  return width;
}

void THtmlWalker::CellStart(TElem&) {
  // A row with no room left is closed, and the cell goes into a further row of the same table.
  if (CurRow->Row->Format.CellCount >= kMaxRowCells) {
    FinishRow();
    NewParagraph(false);
    Table->Rows.push_back(TRowInfo{new TTableRow(), {}});
    CurRow = &Table->Rows.back();
    CurRow->Row->Format.CellCount = 0;
  }
  // The cell itself always finds room after the continuation cells.
  while (InsertRowSpanCell(1)) {
  }
}

// Turns the finished cell content into a cell: borders and shading from the properties, paddings
// from ApplyParPhase, and the wanted width parked in RightEdge until TableEnd knows all columns.
void THtmlWalker::CellEnd(TElem& e) {
  TRowFormat& f = CurRow->Row->Format;
  TTableCell cell;
  InitHtmlCell(cell);
  ApplyCellPhase(e, cell);
  cell.LeftPadding = e.Padding[0];
  cell.TopPadding = e.Padding[1];
  cell.RightPadding = e.Padding[2];
  cell.BottomPadding = e.Padding[3];
  cell.RightEdge = OwnWidth(e);
  int32_t colspan = 1, rowspan = 1;
  for (const char* name : {"colspan", "rowspan"}) {
    std::string v;
    if (!e.Node->GetAttr(name, v)) continue;
    char* endp = nullptr;
    long n = std::strtol(v.c_str(), &endp, 10);
    if (endp == v.c_str()) n = 0;
    // Missing numbers count as 0, which users of the spans raise to 1 where columns are counted.
    n = std::clamp<long>(n, 0, 1000);
    (name[0] == 'c' ? colspan : rowspan) = static_cast<int32_t>(n);
  }
  // Both flags set mark the first cell of a vertical merge; its continuations have MergeContinue
  // alone.
  if (rowspan > 1) cell.MergeFirst = cell.MergeContinue = 1;
  if (f.AddCell(cell)) {
    CurRow->Spans.emplace_back(colspan, rowspan);
    Cur()->AppendCode(icCellEnd, 0);
    NewParagraph(false);
  }
}

// Turns the widths parked in the cells into right edges. It needs all rows, because the number of
// columns is that of the widest one, and it may run just once, since it overwrites the widths it
// reads.
void THtmlWalker::TableEnd(TTableState& t) {
  if (t.Rows.empty()) return;
  int32_t width = t.Width;
  // A fixed width is held to the text width. A percentage is taken from it, so -50 of 12240 gives
  // 6120.
  if (width > 0)
    width = std::min(width, TextWidth);
  else
    width = MulDiv(TextWidth, std::min(-width, 100), 100);
  size_t columns = 0;
  for (const TRowInfo& r : t.Rows) {
    size_t n = 0;
    for (const auto& s : r.Spans) n += static_cast<size_t>(std::max(1, s.first));
    columns = std::max(columns, n);
  }
  columns = std::min<size_t>(columns, 4096);
  // Column widths come from the first row alone. A cell over several columns shares its width
  // evenly among them.
  std::vector<int32_t> cols(columns, kNotPlaced);
  const TRowInfo& first = t.Rows.front();
  size_t c = 0;
  for (size_t i = 0; i < first.Spans.size() && c < columns; ++i) {
    const int32_t span = std::max(1, first.Spans[i].first);
    const int32_t w = first.Row->Format.Cells[i].RightEdge;
    for (int32_t k = 0; k < span && c < columns; ++k, ++c) cols[c] = w == kNotPlaced ? kNotPlaced : w / span;
  }
  int64_t defined = 0;
  int32_t undefined = 0;
  for (int32_t& w : cols) {
    // Percentages become twips of the table width, after which every known column is in the same
    // unit.
    if (w != kNotPlaced && w < 0) w = MulDiv(width, std::min(-w, 100000), 100);
    if (w == kNotPlaced)
      ++undefined;
    else
      defined += w;
  }
  if (undefined > 0) {
    // Columns without a width share what is left, each at least 180 twips. In a table of 12240
    // with one column of 2240, two others get 5000 each.
    const int64_t rest = (int64_t{width} - defined) / undefined;
    for (int32_t& w : cols)
      if (w == kNotPlaced) w = static_cast<int32_t>(std::max<int64_t>(180, rest));
  }
  for (TRowInfo& r : t.Rows) {
    TRowFormat& f = r.Row->Format;
    f.PreferredWidth = 0;
    // Edges are running sums from the left: columns of 2240, 5000 and 5000 give 2240, 7240 and
    // 12240.
    int64_t edge = 0;
    size_t col = 0;
    for (size_t i = 0; i < r.Spans.size() && static_cast<int32_t>(i) < f.CellCount; ++i) {
      const int32_t span = std::max(1, r.Spans[i].first);
      for (int32_t k = 0; k < span && col < columns; ++k, ++col) edge += cols[col];
      f.Cells[i].RightEdge = static_cast<int32_t>(std::min<int64_t>(edge, 31680 * 4));
    }
  }
}

// ---- Links, rules and pictures

TField* THtmlWalker::LinkStart(TElem& e) {
  // A field can't open inside another anchor's field, so the inner one reads as plain text. Null
  // also comes back without an href. Otherwise ReadElement must close the field with the end code
  // of the same handle.
  if (CountHtmlAncestors(e.Node, heA) > 0) return nullptr;
  WideString href;
  if (!e.Node->GetAttrW("href", href) || href.empty()) return nullptr;
  // "page.htm#top" is split into the address "page.htm" and the location "top". A location alone
  // is enough and points into the same document.
  const size_t hash = href.find(u'#');
  const WideString address = hash == WideString::npos ? href : href.substr(0, hash);
  const WideString location = hash == WideString::npos ? WideString() : href.substr(hash + 1);
  if (address.empty() && location.empty()) return nullptr;
  WideString title;
  e.Node->GetAttrW("title", title);
  TField* f = TField::CreateType(88);
  f->Code = BuildHyperlinkField(address, location, title);
  Doc.Fields->Add(f);
  Cur()->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  return f;
}

void THtmlWalker::Rule(TElem& e) {
  auto* shape = new TShape(&Doc);
  Doc.AddShape(shape);
  TShapeProps& p = shape->Props;
  // The width is in tenths of a percent: 1000 is the full width and "50%" sets 500.
  p.SetProp(spPctHR, 1000);
  p.SetProp(spFillColor, 0x808080);
  p.SetProp(spAlignHR, 1);
  const std::string align = LowerAscii(Attr(*e.Node, "align"));
  if (align == "left") p.SetProp(spAlignHR, 0);
  if (align == "right") p.SetProp(spAlignHR, 2);
  for (size_t i = e.FirstPair; i < e.OwnEnd; ++i) {
    const auto& [prop, v] = Pairs[i];
    const TCssLength l = ParseCssLength(v, e.Fmt.Size, Base.Size);
    if (prop == cpColor && e.Fmt.Color != kUndefined32) {
      p.SetProp(spFillColor, e.Fmt.Color == kAutoColor ? 0 : e.Fmt.Color);
    } else if (prop == cpHeight && l.Valid && l.HasTwips && l.Twips >= 2) {
      p.SetProp(spHeightHR, std::min(l.Twips, 31680));
    } else if (prop == cpWidth && l.Valid && l.Unit == cuPercent) {
      const double tenths = std::nearbyint(l.Number * 10);
      if (tenths >= 10 && tenths <= 1000) p.SetProp(spPctHR, static_cast<int32_t>(tenths));
    } else if (prop == cpWidth && l.Valid && l.HasTwips && l.Twips > 0) {
      p.SetProp(spWidthHR, std::min(l.Twips, TextWidth));
      // Zero turns the percentage off so that the fixed width counts.
      p.SetProp(spPctHR, 0);
    }
  }
  // Runs after the properties are set, since it works on the same property set.
  InitHorizontalLineShape(p);
  shape->MakeSolidPicture();
  Cur()->AppendCode(icShape, static_cast<int32_t>(shape->Handle));
}

bool IsSchemeChar(char16_t c, bool first) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (!first && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
}

// The scheme of an address in lower case ("" when it has none).
std::string SchemeOf(const WideString& address) {
  size_t i = 0;
  while (i < address.size() && IsSchemeChar(address[i], i == 0)) ++i;
  // An address starting with a slash, or without a colon after the letters, has no scheme and
  // counts as relative or local.
  if (i == 0 || i >= address.size() || address[i] != u':') return {};
  return LowerAscii(WideToUtf8(address.substr(0, i)));
}

// Finds the picture bytes by the kind of address: inside the address itself, on the web, or in a
// local file. Null means no picture, and Picture then writes nothing.
TShape* THtmlWalker::PictureShape(const WideString& address) {
  if (address.compare(0, 5, u"data:") == 0) {
    const size_t at = address.find(u";base64,");
    if (at == WideString::npos) return nullptr;
    // 8 is the length of the ";base64," just found.
    std::string bytes = WideToUtf8(address.substr(at + 8));
    DecodeBase64(bytes);
    if (bytes.empty()) return nullptr;
    return ShapeFromPictureBytes(Doc, bytes);
  }
  if (!HtmlReadFetchesPictures()) return nullptr;
  const WideString& source = HtmlReadSourceUrl();
  const std::string sourceScheme = SchemeOf(source);
  const WideString resolved = ResolveUrl(source, address);
  const std::string scheme = SchemeOf(resolved);
  if (scheme == "http" || scheme == "https") {
    // Web pictures are loaded only if the user's options ask for them.
    if (!(LoadSaveOptions.Flags & kDownloadWebPictures)) return nullptr;
    std::string rest = WideToUtf8(resolved.substr(scheme.size() + 1));
    if (rest.compare(0, 2, "//") != 0) return nullptr;
    rest.erase(0, 2);
    const size_t hash = rest.find('#');
    // The fragment is for the browser and is not part of a request.
    if (hash != std::string::npos) rest.erase(hash);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (host.empty()) return nullptr;
    // The extension of the address's path, when it is a plain one.
    std::string file = path.substr(0, path.find_first_of("?;"));
    file = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    std::string ext;
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
      ext = file.substr(dot + 1);
      // One to five letters or digits become the suffix of the temporary file. Anything else is
      // left out, so no other part of the address gets into the file name.
      const bool plain = !ext.empty() && ext.size() <= 5 &&
                         std::all_of(ext.begin(), ext.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)); });
      if (!plain) ext.clear();
    }
    WideString temp;
    try {
      // A fresh name in our private temporary folder; the download makes the file.
      temp = ext.empty() ? MakeTempFileNameOfKind(0) : MakeTempFileName(Utf8ToWide("." + ext));
    } catch (const std::exception&) {
      return nullptr;
    }
    TDownloadLimits limits;
    limits.MaxBytes = kHtmlPictureDownloadLimit;
    TShape* shape = nullptr;
    // Both web schemes are fetched over https, and the size limit applies during the download.
    if (DownloadFile("https", host, path, temp, nullptr, doSilent, limits)) shape = Doc.ShapeFromPictureFile(temp, 7, 15);
    // The shape takes over the file only when its picture really refers to it and has data. In all
    // other cases the file is deleted here, or it would stay behind.
    if (shape && shape->Picture && shape->Picture->FileName == temp && shape->Picture->HasData())
      shape->Picture->OwnsFile = true;
    else
      ::unlink(WideToUtf8(temp).c_str());
    return shape;
  }
  // Local files only for data that came from a local source.
  if (!source.empty() && sourceScheme != "file") return nullptr;
  std::string path;
  if (scheme == "file") {
    path = WideToUtf8(resolved.substr(5));
    if (path.compare(0, 2, "//") == 0) {
      path.erase(0, 2);
      // "file://host/path": only the local host.
      const size_t slash = path.find('/');
      const std::string host = path.substr(0, slash);
      // A host name other than localhost names another machine, so there is no local file to read.
      if (!host.empty() && host != "localhost") return nullptr;
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
  } else if (scheme.empty() && !resolved.empty() && resolved[0] == u'/') {
    path = WideToUtf8(resolved);
  } else {
    return nullptr;
  }
  // The cut comes before the decoding, so an encoded question or hash sign stays part of the file
  // name.
  path = path.substr(0, path.find_first_of("?#"));
  path = PercentDecode(path);
  if (path.empty() || path[0] != '/') return nullptr;
  std::string bytes;
  if (!ReadLocalPictureFile(path, bytes)) return nullptr;
  return ShapeFromPictureBytes(Doc, bytes);
}

// Chooses the address, gets the shape and scales it. An img without src gives nothing, even if it
// has srcset.
void THtmlWalker::Picture(TElem& e) {
  TXML& n = *e.Node;
  WideString src;
  if (!n.GetAttrW("src", src)) return;
  WideString address;
  WideString srcset;
  if (n.GetAttrW("srcset", srcset)) {
    std::vector<WideString> candidates;
    size_t at = 0;
    while (true) {
      // Splitting at comma and blank comes first, since an address may itself contain commas. If
      // that gives one piece, a plain comma is tried.
      const size_t comma = srcset.find(u", ", at);
      candidates.push_back(srcset.substr(at, comma == WideString::npos ? WideString::npos : comma - at));
      if (comma == WideString::npos) break;
      at = comma + 2;
    }
    if (candidates.size() == 1) {
      candidates.clear();
      at = 0;
      while (true) {
        const size_t comma = srcset.find(u',', at);
        candidates.push_back(srcset.substr(at, comma == WideString::npos ? WideString::npos : comma - at));
        if (comma == WideString::npos) break;
        at = comma + 1;
      }
    }
    int64_t best = INT64_MIN;
    // Takes the candidate with the largest descriptor, and the later one among equals because the
    // search starts at the back. "a.png 1x, b.png 2x" gives "b.png".
    for (size_t i = candidates.size(); i-- > 0;) {
      WideString c = candidates[i];
      while (!c.empty() && c.front() <= u' ') c.erase(0, 1);
      while (!c.empty() && c.back() <= u' ') c.pop_back();
      const size_t blank = c.rfind(u' ');
      if (blank == WideString::npos) continue;
      const WideString descriptor = c.substr(blank + 1);
      if (descriptor.size() < 2) continue;
      const std::string digits = WideToUtf8(descriptor.substr(0, descriptor.size() - 1));
      // Descriptors other than whole numbers of up to nine digits are passed over, which also
      // keeps the conversion from overflowing.
      if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
        continue;
      const int64_t v = std::stoll(digits);
      if (v > best) {
        best = v;
        address = c.substr(0, blank);
        while (!address.empty() && address.back() <= u' ') address.pop_back();
      }
    }
  }
  if (address.empty()) address = src;
  TShape* shape = PictureShape(address);
  if (!shape) return;
  TShapeProps& p = shape->Props;
  WideString alt;
  n.GetAttrW("alt", alt);
  p.Description = alt;
  int32_t scaleX = kUndefined32, scaleY = kUndefined32;
  for (size_t i = e.FirstPair; i < e.OwnEnd; ++i) {
    const auto& [prop, v] = Pairs[i];
    if (prop == cpFloat) {
      const std::string f = LowerAscii(v);
      if (f == "left" || f == "right") {
        // Left and right make the picture float; another value undoes an earlier float.
        p.WrapType = 2;
        p.SetProp(spPosH, f == "left" ? 1 : 3);
      } else {
        p.WrapType = 0;
        p.RemoveProp(spPosH);
      }
    } else if (prop == cpHeight || prop == cpWidth) {
      int32_t& scale = prop == cpHeight ? scaleY : scaleX;
      if (LowerAscii(v) == "auto") {
        scale = kUndefined32;
        continue;
      }
      const TCssLength l = ParseCssLength(v, e.Fmt.Size, Base.Size);
      const int32_t natural = prop == cpHeight ? p.NaturalHeight : p.NaturalWidth;
      // Scales are percentages of the natural size: 3000 twips for a natural 6000 gives 50.
      if (l.Valid && l.HasTwips && l.Twips > 0 && natural > 0) scale = std::clamp(MulDiv(l.Twips, 100, natural), 1, 100000);
    }
  }
  // With neither side given the picture keeps its natural size; with one given the other follows,
  // so the proportions stay.
  if (scaleX == kUndefined32 && scaleY == kUndefined32) scaleX = scaleY = 100;
  if (scaleX == kUndefined32) scaleX = scaleY;
  if (scaleY == kUndefined32) scaleY = scaleX;
  if (p.NaturalWidth > 0 && p.NaturalHeight > 0) {
    // The largest scales that still fit the text area. Both scales shrink by the same ratio: a
    // picture twice as wide as the text goes from 100 to 50 both ways.
    const int32_t maxX = MulDiv(TextWidth, 100, p.NaturalWidth);
    const int32_t maxY = MulDiv(TextHeight, 100, p.NaturalHeight);
    if (scaleX > maxX || scaleY > maxY) {
      const double ratio = std::min(static_cast<double>(maxX) / scaleX, static_cast<double>(maxY) / scaleY);
      scaleX = std::max(5, static_cast<int32_t>(std::lround(scaleX * ratio)));
      scaleY = std::max(5, static_cast<int32_t>(std::lround(scaleY * ratio)));
    }
  }
  p.ScaleX = scaleX;
  p.ScaleY = scaleY;
  p.SetProp(spLockAspectRatio, 1);
  // A floating picture hangs on an anchor field with its own rectangle, while any other stands in
  // the line like a character.
  if (p.WrapType == 2) {
    p.SetProp(spPosRelH, 0);
    p.Rect = TRect{0, 0, MulDiv(p.NaturalWidth, scaleX, 100), MulDiv(p.NaturalHeight, scaleY, 100)};
    TField* anchor = Cur()->AppendFieldCodes(nullptr, fkAnchoredObject);
    anchor->Object = shape;
    shape->AnchorField = anchor;
  } else {
    EmitCharFormat(e);
    Cur()->AppendCode(icShape, static_cast<int32_t>(shape->Handle));
  }
}

// ---- One element

void THtmlWalker::ReadElement(TXML& node, TElem* parent) {
  // Reads one node and everything below it. The order matters: decide the block role, settle the
  // paragraph, collect properties, write the content, read the children, close what was opened,
  // and restore the state for the next sibling.
  const int32_t tag = node.Tag;
  // Scripts, and the head and style sheets met outside their place, are no content.
  if (tag == heScript || tag == heStyle || tag == heHead || tag == heTitle) return;
  // Whitespace between blocks collapses to empty text, which must not open a paragraph.
  if (tag == kTextTag && node.Text.empty()) return;
  if (tag == kRootTag) return;
  TElem e;
  e.Node = &node;
  e.Tag = tag;
  e.Parent = parent;
  const int32_t parentTag = node.Parent ? node.Parent->Tag : kRootTag;
  // Structure: whether the element keeps its block role.
  bool block = IsHtmlBlock(tag);
  // From here on, elements in the wrong place lose their block role. Their text is still read,
  // just without list or table structure. An li needs an open list and an ol or ul as its direct
  // parent.
  if (tag == heLi && (!CurList || (parentTag != heOl && parentTag != heUl))) block = false;
  if ((tag == heOl || tag == heUl) && !HasChildTag(node, heLi)) block = false;
  if (tag == heTable && (RefuseTables || CurRow)) block = false;
  // Only cells in a real row of an outermost table become cells; a nested table flows into the
  // cell around it as text.
  if ((tag == heTd || tag == heTh) &&
      (RefuseTables || !CurRow || CurList || parentTag != heTr || CountHtmlAncestors(&node, heTable) != 1))
    block = false;
  if (tag == heTr && (RefuseTables || CurList || !HasChildTag(node, heTd, heTh) || CountHtmlAncestors(&node, heTable) != 1 ||
                      !Table || CurRow))
    block = false;
  e.Block = block;
  // List and table state is saved here and put back at the end, so a nested list can't change the
  // level of the items after it.
  TAutoList* const savedList = CurList;
  const int32_t savedDepth = ListDepth;
  TTableState* const savedTable = Table;
  std::unique_ptr<TTableState> table;
  // Compared again at the end to learn whether the element wrote anything.
  const int32_t parsAtStart = Doc.ParCount();
  const int32_t lengthAtStart = Cur()->Length;

  if (block) {
    if (tag == heOl || tag == heUl) ListStart(e);
    if (tag == heTable) {
      const int32_t n = Doc.ParCount();
      // Two tables right after each other would join into one, so an empty paragraph goes between
      // them.
      if (n > 1 && Doc.Par(n - 2)->Format.Get(TParFormat::InTable) > 0) NewParagraph();
      table = std::make_unique<TTableState>();
      Table = table.get();
    }
    // Past the row limit the tr is no block, CurRow stays null, and its cells therefore read as
    // text.
    if (tag == heTr && Doc.TableRowList->Count + static_cast<int32_t>(Table->Rows.size()) < kMaxReadRows) {
      Table->Rows.push_back(TRowInfo{new TTableRow(), {}});
      CurRow = &Table->Rows.back();
      CurRow->Row->Format.CellCount = 0;
    } else if (tag == heTr) {
      e.Block = block = false;
    }
  }
  // Block handling.
  if (block || (BlockEnded && tag != heBody)) {
    // An empty paragraph is used as it is, so nested blocks starting together share one. In a list
    // item a line break keeps the item a single numbered paragraph.
    if (Cur()->Length > 0) {
      if (InListItem > 0 && tag != heOl && tag != heUl && tag != heLi)
        AppendSpecialChar(Ctx, scLineBreak);
      else
        NewParagraph();
    }
  }
  // The element after an ended block has taken its paragraph.
  if (tag != heBody) BlockEnded = false;
  // Continuation cells from the row above come before the new cell's content, while the paragraph
  // is still empty.
  if (block && (tag == heTd || tag == heTh)) CellStart(e);
  const bool beginsPar = Cur()->Length == 0;
  if (block && tag == heLi) ++InListItem;

  // Properties.
  CollectProperties(e);
  // Text takes its parent's format ready-made instead of replaying the pairs. In a cell the
  // background stays off, as the shading already shows it.
  if (tag == kTextTag && parent) {
    e.Fmt = parent->Fmt;
    e.Background = parent->Background;
    if ((parent->Tag == heTd || parent->Tag == heTh) && parent->Block) e.Fmt.BackColor = static_cast<int32_t>(kAuto);
  } else {
    ApplyCharPhase(e);
  }
  // Set before the children are read, because their backgrounds are compared with it.
  if (block && (tag == heTd || tag == heTh)) CellShading = e.Background;
  if (beginsPar) ApplyParPhase(e);
  if (block && (tag == heLi || tag == heOl || tag == heUl)) ListStyles(e);
  // The opening quotation mark.
  std::vector<WideString> quotes;
  int32_t nesting = 0;
  if (tag == heQ) {
    // Level 2 uses the third and fourth mark. Missing marks are filled with plain quotation marks,
    // so both indexes exist.
    nesting = CountHtmlAncestors(&node, heQ) + 1;
    quotes = e.Quotes;
    while (quotes.size() < static_cast<size_t>(2 * nesting)) quotes.push_back(u"\"");
    AppendText(e, quotes[static_cast<size_t>(2 * nesting - 2)]);
  }
  if (!node.Text.empty()) AppendText(e, node.Text);
  // Element work.
  TField* link = nullptr;
  TPar* linkPar = nullptr;
  int32_t linkSize = 0;
  if (tag == heA) {
    link = LinkStart(e);
    linkPar = Cur();
    linkSize = Cur()->Length;
  } else if (tag == heBr) {
    EmitCharFormat(e);
    AppendSpecialChar(Ctx, scLineBreak);
  } else if (tag == heHr) {
    Rule(e);
  } else if (tag == heImg) {
    Picture(e);
  } else if (block && tag == heTable) {
    const int32_t w = OwnWidth(e);
    if (w != kNotPlaced) Table->Width = w;
  }
  // Children.
  for (int32_t i = 0; i < node.Count; ++i) ReadElement(*node.Child(i), &e);
  // Ends.
  if (tag == heQ) AppendText(e, quotes[static_cast<size_t>(2 * nesting - 1)]);
  if (block && (tag == heTd || tag == heTh)) CellEnd(e);
  if (link) {
    // An anchor that wrote nothing gets a blank, so that the field is not left without text.
    if (Cur() == linkPar && Cur()->Length == linkSize) {
      EmitCharFormat(e);
      Cur()->AppendText(u" ");
    }
    Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(link->Handle));
  }
  if (block && tag == heLi) {
    --InListItem;
    // An empty item still takes a paragraph, or its number would vanish from the list.
    if (Doc.ParCount() == parsAtStart && Cur()->Length == 0) NewParagraph();
  }
  if (block && (tag == heOl || tag == heUl)) ListEnd(e);
  if (block && tag == heTable) {
    TableEnd(*Table);
    Table = savedTable;
  }
  if (block && tag == heTr) {
    // Cells spanning down at the right end of the table are continued after the last cell of the
    // row, with no room kept for another.
    while (InsertRowSpanCell(0)) {
    }
    if (CurRow->Row->Format.CellCount == 0 && Cur()->Length == 0) {
      // A row left without cells is no row.
      delete CurRow->Row;
      Table->Rows.pop_back();
      // Cleared before the new paragraph is made, because NewParagraph marks paragraphs as part of
      // the table while a row is open.
      CurRow = nullptr;
    } else {
      FinishRow();
      CurRow = nullptr;
      NewParagraph(false);
    }
  }
  // An element that wrote nothing still leaves its format, so that text typed there later would
  // take it.
  if (Doc.ParCount() == parsAtStart && Cur()->Length == lengthAtStart && tag != kTextTag) EmitCharFormat(e);
  CurList = savedList;
  ListDepth = savedDepth;
  // Drops this element's pairs, and its siblings see only those of their common ancestors.
  Pairs.resize(e.FirstPair);
  if (tag != heBody) BlockEnded = block;
}

// The root node is no element, and ReadElement returns at once for it, so a page without a body
// has its top nodes read one by one.
void THtmlWalker::Walk(TXML& from, bool isRoot) {
  TElem root;
  root.Node = &from;
  root.Tag = from.Tag;
  root.Fmt = Base;
  if (isRoot) {
    for (int32_t i = 0; i < from.Count; ++i) ReadElement(*from.Child(i), &root);
  } else {
    ReadElement(from, &root);
  }
  if (BlockEnded && Cur()->Length > 0) NewParagraph();
}

// The table of element names in a sorted, searchable form.
}  // namespace

// Wraps a plain page in the header that ReadHtml looks for; data that already has one passes
// unchanged.
std::string HtmlClipboardBlockOf(const std::string& data) {
  if (data.rfind("Version:", 0) == 0 && data.find("StartHTML:") != std::string::npos) return data;
  // The lines take 13, 22 and 20 characters. The page begins right after them, so this number is
  // also the start offset written into the header.
  constexpr int kHeader = 55;  // "Version:0.9", "StartHTML:" and "EndHTML:" lines
  char header[kHeader + 1];
  std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%.10d\r\nEndHTML:%.10d\r\n", kHeader,
                static_cast<int>(std::min<size_t>(kHeader + data.size(), 2147483647)));
  return std::string(header, kHeader) + data;
}

bool LoadHtmlPage(TDoc& doc, const std::string& page) { return LoadHtmlBlock(doc, HtmlClipboardBlockOf(page)); }

// Sends the block through the normal document loading, which chooses ReadHtml by the format. The
// options hold a bare pointer into bytes, so that copy must live until Load returns.
bool LoadHtmlBlock(TDoc& doc, const std::string& block) {
  // The reader looks a few bytes past the end for its terminators.
  std::string bytes = block;
  bytes.append(4, '\0');
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfHtml;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  // Gives the length without the added zeros.
  options.Length = static_cast<int32_t>(block.size());
  return doc.Load(options);
}

// The comparison is exact, byte by byte, and -1 means that the name is not in the list.
int32_t HtmlElementIndex(std::string_view name) {
  const std::vector<std::string>& names = ElementNames();
  auto it = std::lower_bound(names.begin(), names.end(), name, [](const std::string& a, std::string_view b) { return a < b; });
  if (it == names.end() || *it != name) return -1;
  return static_cast<int32_t>(it - names.begin());
}

// Replaces character references in one pass, without looking at its own output again: "&amp;lt;"
// becomes "&lt;" and stays so. The function has to run just once on each text.
void HtmlDecodeEntities(WideString& text) {
  if (text.find(u'&') == WideString::npos) return;
  WideString out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'&') {
      out += text[i++];
      continue;
    }
    // j runs over the characters a reference can have and stops after the semicolon. Without the
    // semicolon it is no reference and is copied as written.
    size_t j = i + 1;
    while (j < text.size()) {
      const char16_t c = text[j];
      const bool ok = c == u'#' || c == u';' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
      if (!ok) break;
      ++j;
      if (c == u';') break;
    }
    const WideString ref = text.substr(i + 1, j - i - 1);
    int64_t code = -1;
    if (ref.size() >= 2 && ref.back() == u';') {
      const std::string body = WideToUtf8(ref.substr(0, ref.size() - 1));
      if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string digits = body.substr(hex ? 2 : 1);
        // Eight digits at most keep the conversion in range; "#x41" gives 65, the letter A.
        bool valid = !digits.empty() && digits.size() <= 8;
        for (char d : digits) valid = valid && (hex ? isxdigit(static_cast<unsigned char>(d)) != 0 : (d >= '0' && d <= '9'));
        if (valid) code = std::stoll(digits, nullptr, hex ? 16 : 10);
      } else {
        static const struct {
          const char* Name;
          char16_t Code;
        } names[] = {{"quot", u'"'}, {"amp", u'&'}, {"apos", u'\''}, {"lt", u'<'}, {"gt", u'>'}, {"nbsp", 0x00A0}};
        for (const auto& n : names)
          if (body == n.Name) code = n.Code;
      }
    }
    // Control characters and codes above one UTF-16 unit are not replaced; the text then keeps the
    // reference as written.
    if (code >= 32 && code <= 65535) {
      out += static_cast<char16_t>(code);
      i = j;
    } else {
      // Copies just the "&" and goes on right behind it, so a reference starting inside the failed
      // stretch is still found.
      out += text[i++];
    }
  }
  text = std::move(out);
}

namespace {

// Writes text as it is and elements with their attributes between tags, as a plain view of the
// tree after parsing.
void DumpNode(const TXML& n, std::string& out) {
  if (n.Tag == kTextTag) {
    out += WideToUtf8(n.Text);
    return;
  }
  if (n.Tag != kRootTag) {
    out += "<" + n.Name;
    if (n.FirstAttr >= 0)
      for (int32_t i = n.FirstAttr; i <= n.LastAttr; ++i)
        out += " " + std::string(XMLAttrName(i)) + "=\"" + WideToUtf8(WideString(XMLAttrValue(i))) + "\"";
    out += ">";
    if (!n.Text.empty()) out += "{0}";
  }
  for (int32_t i = 0; i < n.Count; ++i) DumpNode(*n.Child(i), out);
  if (n.Tag != kRootTag) out += "</" + n.Name + ">";
}

}  // namespace

// Takes the same steps as ReadHtml up to the finished tree, in the same order, but without a
// document, so the dump shows what the walker would get.
std::string DumpHtmlTree(const std::string& page) {
  TXMLWork work;
  TTreeBuilder tree;
  tree.Run(reinterpret_cast<const uint8_t*>(page.data()), reinterpret_cast<const uint8_t*>(page.data()) + page.size());
  NormalizeNewlines(*tree.Root, 0);
  TWhitespace().Element(*tree.Root);
  std::string out;
  DumpNode(*tree.Root, out);
  ReleaseXMLTree(tree.Root);
  return out;
}

// Finds the page in the clipboard block, builds and cleans the tree, collects the style sheets and
// walks the body. A block without a usable start offset counts as empty, not as an error.
bool ReadHtml(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  // The document asks for no content (as the preview of a file asks for its properties only).
  if (doc.ReadPropertiesOnly) return true;
  const uint8_t* start = ctx.Pos;
  const uint8_t* end = ctx.End;
  const std::string_view block(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
  const size_t at = block.find("StartHTML:");
  if (at == std::string_view::npos) return true;
  size_t k = at + 10;
  uint64_t offset = 0;
  bool any = false;
  // Stopping once the offset passes the block's size also keeps a long row of digits from
  // overflowing.
  while (k < block.size() && block[k] >= '0' && block[k] <= '9' && offset < block.size()) {
    offset = offset * 10 + static_cast<uint64_t>(block[k++] - '0');
    any = true;
  }
  if (!any || offset >= block.size()) return true;

  TXMLWork work;
  TTreeBuilder tree;
  // Releases the tree on every way out, exceptions included. It is declared after the builder and
  // so runs before the builder's destructor.
  struct TRelease {
    TXML* Root;
    ~TRelease() { ReleaseXMLTree(Root); }
  } release{tree.Root};
  tree.Run(start + offset, end);
  ctx.Pos = end;
  // Newlines must become spaces before the collapsing, which knows only spaces.
  NormalizeNewlines(*tree.Root, 0);
  TWhitespace().Element(*tree.Root);

  THtmlWalker walker(ctx, tree.Names);
  TXML* html = nullptr;
  // Takes the first html element at the top. Without one, or without a body in it, the whole tree
  // is walked instead.
  for (int32_t i = 0; i < tree.Root->Count && !html; ++i)
    if (tree.Root->Child(i)->Tag == heHtml) html = tree.Root->Child(i);
  TXML* body = nullptr;
  if (html) {
    for (int32_t i = 0; i < html->Count; ++i) {
      TXML* c = html->Child(i);
      // Only style elements directly in the head are read as sheets.
      if (c->Tag == heHead) {
        for (int32_t j = 0; j < c->Count; ++j) {
          TXML* s = c->Child(j);
          if (s->Tag != heStyle) continue;
          for (int32_t t = 0; t < s->Count; ++t)
            if (s->Child(t)->Tag == kTextTag) ParseHtmlStyleElement(WideToUtf8(s->Child(t)->Text), walker.Rules);
          if (walker.Rules.size() > kMaxHtmlRules) walker.Rules.resize(kMaxHtmlRules);
        }
      }
      if (c->Tag == heBody && !body) body = c;
    }
  }
  ctx.CurPar->Format = DefaultParFormat;
  if (body)
    walker.Walk(*body, false);
  else
    walker.Walk(*tree.Root, true);
  return true;
}
