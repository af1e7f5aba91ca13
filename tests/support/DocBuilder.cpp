/*
 * Builds a document from a text dump, one line per paragraph, style, list, list level or section,
 * and throws std::invalid_argument naming the line when the text is wrong. A line reader walks
 * each line and the Read functions turn its parts into objects and paragraph bytes. TBuildState
 * collects what can't be settled yet: note links, header and footer slots, rows and fields.
 * BuildDoc then inserts the paragraphs as one text block, and afterwards puts the fields in order
 * and resolves the collected references. BuildPars wraps bare paragraph texts into such a dump.
 */
#include "tests/support/DocBuilder.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "document/Fonts.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Managers.h"
#include "foundation/JpegImage.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// Callers rely on this not returning: AttrValue, for example, uses the font pointer right after
// its null check has called it.
[[noreturn]] void Fail(int line, const std::string& why) {
  throw std::invalid_argument("document text, line " + std::to_string(line) + ": " + why);
}

// A cursor over one line.
class TLineReader {
 public:
  // Holds a view, not a copy, so the dump text must outlive the reader. Copying a reader saves its
  // place in the line, which ReadField uses to read a shape's options later.
  TLineReader(std::string_view s, int line) : s_(s), line_(line) {}
  bool AtEnd() {
    SkipBlanks();
    return p_ >= s_.size();
  }
  void SkipBlanks() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  // The next character after blanks, without taking it; '\0' stands for the end of the line.
  char Peek() {
    SkipBlanks();
    return p_ < s_.size() ? s_[p_] : '\0';
  }
  // Matches a prefix, not a whole word: Take("par") would also succeed on "paragraphs=". Where one
  // keyword begins another, the longer one has to be tried first. On failure the reader moves past
  // leading blanks and nothing else, so alternatives can be tried one after another.
  bool Take(std::string_view word) {
    SkipBlanks();
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  void Expect(std::string_view word) {
    if (!Take(word)) Fail(line_, "expected \"" + std::string(word) + "\" at \"" + std::string(s_.substr(p_)) + "\"");
  }
  // Reads a decimal or 0x number with an optional minus. The sign is looked at before the prefix,
  // so "-0x10" gives -16.
  int32_t Int() {
    SkipBlanks();
    size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    bool hex = s_.substr(p_, 2) == "0x";
    if (hex) p_ += 2;
    size_t digits = p_;
    while (p_ < s_.size() && (hex ? isxdigit(static_cast<unsigned char>(s_[p_])) : isdigit(static_cast<unsigned char>(s_[p_]))))
      ++p_;
    if (p_ == digits) Fail(line_, "expected a number at \"" + std::string(s_.substr(start)) + "\"");
    std::string text(s_.substr(start, p_ - start));
    // strtoll gets the digits after the prefix, which is two characters long, or three with a
    // minus sign; the sign is then applied by hand for hex.
    long long v = hex ? std::strtoll(text.c_str() + (text[0] == '-' ? 3 : 2), nullptr, 16) : std::strtoll(text.c_str(), nullptr, 10);
    if (hex && text[0] == '-') v = -v;
    // Going through uint32_t keeps the low 32 bits, so flags and colours with the top bit set can
    // be written in hex: 0xFFFFFFFF becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  // A quoted text with the escapes of the dump (\" \\ \xNN), as UTF-16.
  WideString Quoted() {
    // Blanks before the opening quote are skipped here. From then on the text is read character by
    // character, so blanks inside it are kept.
    Expect("\"");
    std::string bytes;
    WideString out;
    // Plain characters gather as UTF-8 bytes and are converted as a run, since a character may
    // take several bytes and can't be converted one byte at a time.
    auto flush = [&] {
      out += Utf8ToWide(bytes);
      bytes.clear();
    };
    while (true) {
      if (p_ >= s_.size()) Fail(line_, "unterminated text");
      char c = s_[p_++];
      if (c == '"') break;
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (p_ >= s_.size()) Fail(line_, "unterminated escape");
      char e = s_[p_++];
      if (e == 'x') {
        if (p_ + 2 > s_.size()) Fail(line_, "short \\x escape");
        // The gathered run has to go out first to keep the order. In a\xE9b the "a" is flushed,
        // then the single unit 0x00E9 is added, then "b" starts a new run.
        flush();
        out += static_cast<char16_t>(std::strtol(std::string(s_.substr(p_, 2)).c_str(), nullptr, 16));
        p_ += 2;
      } else {
        // Any escape other than x stands for the character itself, which covers both \" and \\.
        bytes += e;
      }
    }
    flush();
    return out;
  }
  // Up to the closing brace (braces do not nest inside a code).
  std::string_view UntilBrace() {
    size_t end = s_.find('}', p_);
    if (end == std::string_view::npos) Fail(line_, "missing }");
    std::string_view r = s_.substr(p_, end - p_);
    p_ = end + 1;
    return r;
  }
  // Stops before a blank, '=', '{' or '}' and leaves that character for the caller. The result is
  // empty when one of these, or the end of the line, comes next.
  std::string_view Word() {
    SkipBlanks();
    size_t start = p_;
    while (p_ < s_.size() && s_[p_] != ' ' && s_[p_] != '=' && s_[p_] != '{' && s_[p_] != '}') ++p_;
    return s_.substr(start, p_ - start);
  }
  // Used for error messages: the unread part as it stands, with no blanks skipped.
  std::string_view Rest() { return s_.substr(p_); }
  int Line() const { return line_; }

 private:
  std::string_view s_;
  // Stays at or below the length of s_, which the substr calls need, as they throw for a start
  // beyond the end.
  size_t p_ = 0;
  int line_;
};

// Exact match by linear search. The position found is the attribute's index, so the order of the
// name table matters; -1 means no such name.
int NameIndex(std::string_view name, const char* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (name == names[i]) return i;
  return -1;
}

int CharAttrIndex(std::string_view name) { return NameIndex(name, CharAttrNames, kCharAttrCount); }

// One attribute value as the dump writes it: "?", "auto", a number, or a font's quoted name.
// With the document's lists, "#n" is the handle of list n.
int32_t AttrValue(TLineReader& r, int charAttr, const TList* lists = nullptr) {
  if (r.Take("?")) return kUndefined32;
  // The "#n" form is recognised when a list table is passed. Inline character codes pass none, so
  // there a "#" ends up in Int and fails as a missing number.
  if (lists && r.Take("#")) {
    int32_t n = r.Int();
    // List n has to exist by now, so a list line must come before the line that refers to it.
    if (n < 0 || n >= lists->Count) Fail(r.Line(), "no list #" + std::to_string(n));
    return static_cast<int32_t>(lists->Get<TAutoList>(n)->Handle);
  }
  if (r.Take("auto")) return kAutoColor;
  if (r.Peek() == '"') {
    WideString name = r.Quoted();
    // Paragraph attributes come in with charAttr -1, so a quoted value fails for them too.
    if (charAttr != caFont) Fail(r.Line(), "a quoted value for an attribute other than the font");
    TRegFont* font = FindInstalledFont(name, 0);
    if (!font) Fail(r.Line(), "no installed font " + WideToUtf8(name));
    return FontHandle(font);
  }
  return r.Int();
}

// "Name=value Name=value" up to the closing brace of a group of character (TCharFormat) or
// paragraph (TParFormat) attributes; the opening brace is taken.
template <class TFormat>
void ReadGroup(TLineReader& r, TFormat& f, const TList* lists = nullptr) {
  // The format type picks the name table at compile time, and for paragraph formats AttrValue gets
  // -1 below so that font names are refused.
  constexpr bool character = std::is_same_v<TFormat, TCharFormat>;
  while (!r.Take("}")) {
    std::string_view name = r.Word();
    int i = character ? CharAttrIndex(name) : NameIndex(name, ParAttrNames, kParAttrCount);
    if (i < 0) Fail(r.Line(), "unknown attribute " + std::string(name));
    r.Expect("=");
    f.Set(i, AttrValue(r, character ? i : -1, lists));
  }
}

// The -1 for an unknown name works because the caller takes a negative value as unknown; codes
// added to this table must not be negative.
int32_t SpecialValue(std::string_view name) {
  static const std::pair<const char*, int32_t> names[] = {
      {"containerbreak", scContainerBreak}, {"columnbreak", scColumnBreak}, {"linebreak", scLineBreak},
      {"pagebreak", scPageBreak},           {"tab", scTab},                 {"nbsp", scNoBreakSpace},
      {"nbhyphen", scNoBreakHyphen},        {"opthyphen", scOptionalHyphen}, {"notemark", scNoteMark}};
  for (const auto& [n, v] : names)
    if (name == n) return v;
  return -1;
}

// What one BuildDoc call carries from line to line. Links and Slots hold field numbers rather than
// pointers because the field they name may come later in the text; they are resolved once all
// lines have been read.
struct TBuildState {
  TDoc* Doc = nullptr;
  // The map's ascending order matters: BuildDoc rebuilds the document's field list by walking it.
  std::map<int32_t, TField*> Fields;  // by number
  // In order of creation, so that a search from the back meets the latest field first.
  std::vector<TField*> Unnumbered;
  std::vector<std::pair<TField*, int32_t>> Links;  // a note mark or text and the number of its partner
  // Index of the section that the next section code will refer to, counted over the whole text.
  int32_t NextSection = 0;
  int32_t Par = 0;               // the paragraph being read
  int32_t LastSectionPar = -1;  // the paragraph of the last section code
  int32_t CellsInRow = 0;       // cell codes since the last row code
  std::vector<std::unique_ptr<TTableRow>> Rows;  // until the document holds them
  // Header and footer slots of the section lines: section, slot, field number, line.
  struct TSlot {
    int32_t Section, Slot, Field, Line;
  };
  std::vector<TSlot> Slots;
};

// At least one number is required; "5,6,7" gives three values and "5" gives one.
std::vector<int32_t> IntList(TLineReader& r) {
  std::vector<int32_t> values{r.Int()};
  while (r.Take(",")) values.push_back(r.Int());
  return values;
}

// "{row [left=L] [edges=R1,R2,...] [merge=M1,M2,...] [shading=C1,...] [borders=W1,...]
// [styles=S1,...] [header]}": a row record of the cells read since the last row (or of as many
// cells as edges are given). Cell i's right edge is 1440 x (i + 1) unless given; merge 1 marks
// the first cell of a vertically merged group, 2 a cell below it; shading is a colour (-1: none),
// borders and styles the width (twips) and style of all four sides of a cell.
TTableRow* ReadRow(TLineReader& r, TBuildState& st) {
  auto row = std::make_unique<TTableRow>();
  TRowFormat& f = row->Format;
  std::vector<int32_t> edges, merges, shading, widths, styles;
  while (!r.Take("}")) {
    if (r.Take("left="))
      f.LeftEdge = r.Int();
    else if (r.Take("edges="))
      edges = IntList(r);
    else if (r.Take("merge="))
      merges = IntList(r);
    else if (r.Take("shading="))
      shading = IntList(r);
    else if (r.Take("borders="))
      widths = IntList(r);
    else if (r.Take("styles="))
      styles = IntList(r);
    else if (r.Take("header"))
      f.HeaderRow = 1;
    else
      Fail(r.Line(), "unknown row setting at \"" + std::string(r.Rest()) + "\"");
  }
  // Given edges decide the number of cells; without them it is the number of cell codes read since
  // the last row.
  int32_t count = edges.empty() ? st.CellsInRow : static_cast<int32_t>(edges.size());
  // Reset even when edges were given, so that the next row counts its own cells.
  st.CellsInRow = 0;
  for (int32_t i = 0; i < count; ++i) {
    TTableCell cell;
    // The default edges start from the row's left edge: with left=-108 the third cell ends at -108
    // + 4320 = 4212. Cells beyond the end of a given list fall back to defaults, here and for the
    // settings below.
    cell.RightEdge = i < static_cast<int32_t>(edges.size()) ? edges[static_cast<size_t>(i)] : f.LeftEdge + 1440 * (i + 1);
    int32_t m = i < static_cast<int32_t>(merges.size()) ? merges[static_cast<size_t>(i)] : 0;
    // The first cell of a merged group carries both flags. With merge=1,0,2 the first cell gets
    // both, the second neither and the third MergeContinue alone.
    cell.MergeContinue = m == 1 || m == 2;
    cell.MergeFirst = m == 1;
    const size_t k = static_cast<size_t>(i);
    if (k < shading.size() && shading[k] >= 0) cell.Shading = static_cast<uint32_t>(shading[k]);
    for (TBorderSide& side : cell.Borders) {
      if (k < widths.size()) side.Width = widths[k];
      if (k < styles.size()) side.Style = styles[k];
    }
    if (!f.AddCell(cell)) Fail(r.Line(), "a row of more than " + std::to_string(kMaxRowCells) + " cells");
  }
  // Extra merge marks are reported rather than dropped, as they mean that the marks and the cells
  // are out of step.
  if (merges.size() > static_cast<size_t>(count)) Fail(r.Line(), "more merge marks than cells");
  st.Rows.push_back(std::move(row));
  // The pointer stays valid when Rows grows, because the vector moves the unique_ptrs and not the
  // rows themselves.
  return st.Rows.back().get();
}

// The settings after "columns=" of a section line, as DumpSectionSettings writes them.
void ReadSectionSettings(TLineReader& r, TSection& sec, int32_t index, TBuildState& st) {
  // Reads exactly as many comma-separated numbers as there are targets; one too few fails at the
  // missing comma.
  auto ints = [&](std::initializer_list<int32_t*> targets) {
    bool first = true;
    for (int32_t* t : targets) {
      if (!first) r.Expect(",");
      first = false;
      *t = r.Int();
    }
  };
  auto notes = [&](TNoteOptions& o) {
    // Restart is a byte in the options, so it is read into an int32_t first and narrowed after.
    int32_t restart = 0;
    ints({&o.Location, &o.NumberFormat, &o.StartAt, &restart});
    o.Restart = static_cast<uint8_t>(restart);
  };
  // The settings may come in any order and may be left out; what isn't named keeps the value the
  // section already has.
  while (!r.AtEnd()) {
    if (r.Take("break=")) {
      sec.BreakKind = static_cast<uint8_t>(r.Int());
    } else if (r.Take("spacing=")) {
      sec.Columns.Spacing = r.Int();
    } else if (r.Take("line=")) {
      sec.Columns.LineBetween = r.Int();
    } else if (r.Take("equal=")) {
      sec.Columns.EqualWidths = r.Int();
    } else if (r.Take("widths=")) {
      // Pairs of width and spacing after, up to kMaxColumns of them: "4000/720,4000/0" fills the
      // first two columns and stops at the missing comma.
      for (int32_t k = 0; k < kMaxColumns; ++k) {
        sec.Columns.Columns[k].Width = r.Int();
        r.Expect("/");
        sec.Columns.Columns[k].SpacingAfter = r.Int();
        if (!r.Take(",")) break;
      }
    } else if (r.Take("linenumbers=")) {
      int32_t restart = 0;
      ints({&sec.Page.LineNumberInterval, &sec.Page.LineNumberDistance, &sec.Page.LineNumberStart, &restart});
      sec.Page.LineNumberRestart = 0;
      sec.Page.SetLineNumberRestartKind(static_cast<uint8_t>(restart));
    } else if (r.Take("titlepage=")) {
      sec.Page.TitlePage = static_cast<uint8_t>(r.Int());
    } else if (r.Take("pagenum=")) {
      int32_t format = 0;
      ints({&format, &sec.PageNumStart});
      sec.PageNumFormat = static_cast<uint8_t>(format);
    } else if (r.Take("footnotes=")) {
      notes(sec.FootnoteOptions);
    } else if (r.Take("endnotes=")) {
      notes(sec.EndnoteOptions);
    } else if (r.Take("slots=")) {
      // All six slots must be present, "-" marking an empty one. For section 0, "-,#3,-,-,-,-"
      // records one entry: slot 1 refers to field 3.
      for (int k = 0; k < 6; ++k) {
        if (k) r.Expect(",");
        if (r.Take("-")) continue;
        r.Expect("#");
        st.Slots.push_back({index, k, r.Int(), r.Line()});
      }
    } else {
      Fail(r.Line(), "unexpected \"" + std::string(r.Rest()) + "\"");
    }
  }
}

TShape* ReadShape(TLineReader& r, TBuildState& st);

// "#n kind k [type t] [flags=f] [dropcap=position,lines,distance,raise] ["code"]" of a field code; the field of the number, made on first
// use.
TField* ReadField(TLineReader& r, TBuildState& st, bool start) {
  // Both a missing "#n" and "#?" leave -1, which marks an unnumbered field.
  int32_t number = -1;
  if (r.Take("#")) {
    if (!r.Take("?")) number = r.Int();
  }
  r.Expect("kind");
  int32_t kind = r.Int();
  int32_t type = 0;
  if (r.Take("type")) {
    // The types of tables of contents, indexes and index entries may be named.
    static const std::pair<const char*, int32_t> named[] = {{"TOC", ftTableOfContents}, {"INDEX", ftIndex}, {"XE", ftIndexEntry}};
    r.SkipBlanks();
    // A capital letter means a named type; otherwise a number is expected.
    char c = r.Peek();
    if (c >= 'A' && c <= 'Z') {
      std::string_view word = r.Word();
      type = -1;
      for (const auto& [n, t] : named)
        if (word == n) type = t;
      if (type < 0) Fail(r.Line(), "unknown field type " + std::string(word));
    } else {
      type = r.Int();
    }
  }
  uint32_t flags = 0;
  if (r.Take("flags=")) flags = static_cast<uint32_t>(r.Int());
  const bool endnote = r.Take("endnote");
  int32_t link = -1;
  // "link=#?" is taken as a whole but leaves -1, so no link is recorded.
  if (r.Take("link=#") && !r.Take("?")) link = r.Int();
  std::unique_ptr<TDropCap> dropCap;
  if (r.Take("dropcap=")) {
    dropCap = std::make_unique<TDropCap>();
    dropCap->Position = static_cast<uint8_t>(r.Int());
    r.Expect(",");
    dropCap->Lines = static_cast<uint8_t>(r.Int());
    r.Expect(",");
    dropCap->Distance = static_cast<uint16_t>(r.Int());
    r.Expect(",");
    dropCap->Raise = r.Int();
  }
  // A floating shape's anchor names the shape; the end code repeats it.
  const bool hasShape = r.Take("shape");
  // This copy remembers where the shape's options begin. The main reader goes past them to the
  // name and the closing brace, and the copy is read when the field turns out to be new. Reading
  // the options at the end code as well would add a second shape to the document.
  TLineReader shapeSpec = r;
  if (hasShape) {
    // Skipped here; read below when the field is new.
    while (r.Peek() != '"' && r.Peek() != '}' && !r.AtEnd()) {
      const bool word = !r.Word().empty();
      const bool sign = r.Take("=") || r.Take(",");
      // Nothing was taken, for instance at a '{', so the loop would not move on; the Expect below
      // then reports the place.
      if (!word && !sign) break;
    }
  }
  WideString name;
  if (r.Peek() == '"') name = r.Quoted();
  r.Expect("}");
  TField* f = nullptr;
  // A known number returns the field made earlier, and the other settings of this code are read
  // but not applied. That is how an end code finds its start.
  if (number >= 0) {
    auto it = st.Fields.find(number);
    if (it != st.Fields.end()) f = it->second;
  } else if (!start) {
    // An unnumbered end code closes the latest unnumbered field of its kind.
    for (auto it = st.Unnumbered.rbegin(); it != st.Unnumbered.rend() && !f; ++it)
      if ((*it)->Kind == kind && (*it)->Type == type) f = *it;
  }
  if (!f) {
    // Fields are made at their start code, so in the text the start has to come before the end.
    if (!start) Fail(r.Line(), "a field end without its start");
    f = TField::CreateKind(static_cast<uint8_t>(kind));
    f->Type = type;
    f->Code = name;
    f->Flags = flags;
    f->NoteFlag = endnote ? 1 : 0;
    // A note mark counts as custom unless its flags include ffAutoNumbered.
    f->CustomMark = kind == fkNoteMark && !(flags & ffAutoNumbered);
    // Only the number is kept, because a mark and its note text refer to each other and one of
    // them is read first.
    if (link >= 0) st.Links.emplace_back(f, link);
    f->DropCap = std::move(dropCap);
    if (hasShape) f->Object = ReadShape(shapeSpec, st);
    if (number >= 0)
      st.Fields[number] = f;
    else
      st.Unnumbered.push_back(f);
  }
  return f;
}

}  // namespace

// Returns the bytes of an encoded picture file, drawn in code so that tests need no picture files.
// An unknown kind throws.
std::string MakeTestPicture(std::string_view kind, int32_t width, int32_t height) {
  TBitmap bitmap(width, height, pf24bit);
  // White, a red block at the top left and a blue one at the bottom right.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The blue corner takes a quarter of each side and the red one half: at 40 x 20, red covers
      // x 0-19 and y 0-9, blue x 30-39 and y 15-19.
      TColor c = clWhite;
      if (x < width / 2 && y < height / 2) c = RGBColor(255, 0, 0);
      if (x >= width * 3 / 4 && y >= height * 3 / 4) c = RGBColor(0, 0, 255);
      bitmap.SetPixel(x, y, c);
    }
  TMemoryStream stream;
  if (kind == "png") {
    TPNGImage png;
    png.AssignBitmap(bitmap);
    png.SaveToStream(stream);
  } else if (kind == "jpeg") {
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToStream(stream);
  } else if (kind == "svg") {
    // Written as text instead of from the bitmap, with the white ground and the red block but no
    // blue one.
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\">"
           "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"white\"/>"
           "<rect width=\"" + std::to_string(width / 2) + "\" height=\"" + std::to_string(height / 2) +
           "\" fill=\"red\"/></svg>";
  } else if (kind == "emf") {
    std::vector<uint8_t> bytes = WriteBitmapMetafile(bitmap);
    return std::string(bytes.begin(), bytes.end());
  } else {
    throw std::invalid_argument("unknown picture kind " + std::string(kind));
  }
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

void AttachTestPicture(TShape& shape, std::string_view kind, int32_t width, int32_t height) {
  std::string data = MakeTestPicture(kind, width, height);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  shape.Picture->AssignBytes(bytes, data.size());
  // The kind is detected from the bytes rather than taken from the name passed in.
  shape.Picture->Kind = DetectPictureKind(bytes, data.size());
  // 15 units per pixel, so a 40 x 20 picture gets a natural size of 600 x 300.
  shape.Props.NaturalWidth = width * 15;
  shape.Props.NaturalHeight = height * 15;
}

namespace {

// The options of a shape after "shape" (the dump's ShapeText): a new shape of the document with
// a picture made for the test of that kind and size.
TShape* ReadShape(TLineReader& r, TBuildState& st) {
  // Reads "rule" and the picture first, in that order, then the remaining options in any order. It
  // stops at the first thing it doesn't know and leaves the closing brace, or a field's quoted
  // name, to the caller.
  auto* shape = new TShape(st.Doc);
  TShapeProps& p = shape->Props;
  if (r.Take("rule")) p.SetProp(spHorizRule, 1);
  for (const char* kind : {"emf", "png", "jpeg", "svg"}) {
    if (!r.Take(kind)) continue;
    int32_t w = r.Int();
    r.Expect("x");
    int32_t h = r.Int();
    AttachTestPicture(*shape, kind, w, h);
    break;
  }
  while (true) {
    if (r.Take("scale=")) {
      p.ScaleX = r.Int();
      r.Expect(",");
      p.ScaleY = r.Int();
    } else if (r.Take("wrap=")) {
      p.WrapType = r.Int();
    } else if (r.Take("z=")) {
      p.ZOrder = r.Int();
    } else if (r.Take("side=")) {
      p.WrapSide = r.Int();
    } else if (r.Take("layer=")) {
      shape->Layer = static_cast<uint8_t>(r.Int());
    } else if (r.Take("rect=")) {
      p.Rect.left = r.Int();
      r.Expect(",");
      p.Rect.top = r.Int();
      r.Expect(",");
      p.Rect.right = r.Int();
      r.Expect(",");
      p.Rect.bottom = r.Int();
    } else if (r.Take("props=")) {
      do {
        int32_t id = r.Int();
        r.Expect(":");
        p.SetProp(id, r.Int());
      } while (r.Take(","));
    } else {
      break;
    }
  }
  // Added to the document before its pointer is handed out; the callers keep just the handle or a
  // reference to it.
  st.Doc->AddShape(shape);
  return shape;
}

// The text part of a "par" line as paragraph bytes (codes and UTF-16 units).
void ReadParText(TLineReader& r, TBuildState& st, TMemory& out) {
  // Turns quoted text into UTF-16 units and braces into inline codes, in the order written.
  // ReadField and ReadRow take their closing brace themselves, while after ReadShape it is taken
  // here.
  while (!r.AtEnd()) {
    if (r.Peek() == '"') {
      for (char16_t c : r.Quoted()) out.AppendWord(c);
      continue;
    }
    r.Expect("{");
    if (r.Take("field<")) {
      AppendInlineCode(out, icFieldStart, static_cast<int32_t>(ReadField(r, st, true)->Handle));
      continue;
    }
    if (r.Take("field>")) {
      AppendInlineCode(out, icFieldEnd, static_cast<int32_t>(ReadField(r, st, false)->Handle));
      continue;
    }
    if (r.Take("section")) {
      r.Expect("}");
      // The n-th section code of the text refers to the n-th section. Sections that no section
      // line has made yet are added, so a dump can use {section} without describing any.
      int32_t k = st.NextSection++;
      while (st.Doc->Sections->Count <= k) st.Doc->Sections->Add(new TSection(st.Doc));
      // BuildDoc compares this with the number of body paragraphs to see whether text follows the
      // last break.
      st.LastSectionPar = st.Par;
      AppendInlineCode(out, icSectionBreak, static_cast<int32_t>(st.Doc->Sections->Get<TSection>(k)->Handle));
      continue;
    }
    if (r.Take("shape")) {
      TShape* shape = ReadShape(r, st);
      r.Expect("}");
      AppendInlineCode(out, icShape, static_cast<int32_t>(shape->Handle));
      continue;
    }
    if (r.Take("special")) {
      int32_t v = r.Int();
      r.Expect("}");
      AppendInlineCode(out, icSpecialChar, v);
      continue;
    }
    if (r.Take("code")) {
      int32_t kind = r.Int();
      int32_t v = r.Int();
      r.Expect("}");
      AppendInlineCode(out, static_cast<uint8_t>(kind), v);
      continue;
    }
    if (r.Take("row")) {
      AppendInlineCode(out, icRowEnd, static_cast<int32_t>(ReadRow(r, st)->Handle));
      continue;
    }
    std::string_view name = r.Word();
    if (r.Take("=")) {
      // An attribute's index is also the kind byte of its inline code, so it is written below as
      // it is.
      int i = CharAttrIndex(name);
      if (i < 0) Fail(r.Line(), "unknown character attribute " + std::string(name));
      int32_t v = AttrValue(r, i);
      r.Expect("}");
      AppendInlineCode(out, static_cast<uint8_t>(i), v);
      continue;
    }
    r.Expect("}");
    if (name == "cell") {
      AppendInlineCode(out, icCellEnd, 0);
      // Counted for the next {row}, which takes its number of cells from here unless edges are
      // given.
      ++st.CellsInRow;
    } else {
      int32_t v = SpecialValue(name);
      if (v < 0) Fail(r.Line(), "unknown code {" + std::string(name) + "}");
      AppendInlineCode(out, icSpecialChar, v);
    }
  }
}

// "tabs=POS/ALIGN/LEADER,...": the paragraph's own tab stops, as a tab-table number.
int32_t ReadTabs(TLineReader& r) {
  // Interning gives a number for the table's content, and the paragraph format stores that number
  // rather than the stops.
  TTabTable table;
  do {
    const int32_t position = r.Int();
    r.Expect("/");
    const int32_t alignment = r.Int();
    r.Expect("/");
    table.AddTabStop(position, alignment, r.Int());
  } while (r.Take(","));
  return TabManager()->Intern(table);
}

// "borders=L,T,R,B,BETWEEN": each side "-" or WIDTH/STYLE[/COLOR[/SPACING]]; a border-table number.
int32_t ReadBorders(TLineReader& r) {
  TBorders borders;
  // A side written as "-" keeps this cleared state.
  ClearBorders(borders);
  for (int side = bsLeft; side <= bsBetween; ++side) {
    if (side != bsLeft) r.Expect(",");
    if (r.Take("-")) continue;
    TBorderSide& s = borders.Sides[side];
    s.Width = r.Int();
    r.Expect("/");
    s.Style = r.Int();
    // Colour and spacing go by position, so spacing can't be given without a colour: "15/1/255/20"
    // is width 15, style 1, colour 255, spacing 20.
    if (r.Take("/")) s.Color = r.Int();
    if (r.Take("/")) s.Spacing = r.Int();
  }
  return InternBorders(borders);
}

// One "par" line, held back until all lines are read. Line is kept for errors found later, and
// Length -1 means that the line gave none to check.
struct TParLine {
  int Line = 0;
  int32_t Story = 0;
  int32_t Length = -1;
  TParFormat Format = DefaultParFormat;
  TMemory Text;
};

// Returns views into the text, without the line ends; a '\r' before the '\n' is dropped too. Text
// ending in a newline yields one last empty line, which BuildDoc skips: "a\r\nb\n" gives "a", "b"
// and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::unique_ptr<TDoc> BuildDoc(std::string_view dump, bool recording) {
  std::unique_ptr<TDoc> doc(recording ? CreateDocWithWindow() : CreateDocWithoutWindow());
  TBuildState st;
  st.Doc = doc.get();
  bool hasDocLine = false, hasStyles = false;
  int32_t stories[4] = {0, 0, 0, 0};
  // -1 means that no document line gave a count, and the check is left out.
  int32_t expectedPars = -1, expectedFields = -1;
  std::vector<std::unique_ptr<TParLine>> pars;
  int lineNo = 0;
  for (std::string_view text : SplitLines(dump)) {
    // Blank lines are counted before they are skipped, so the numbers in messages match the text.
    ++lineNo;
    TLineReader r(text, lineNo);
    if (r.AtEnd()) continue;
    if (r.Take("document")) {
      hasDocLine = true;
      r.Expect("stories=");
      for (int s = 0; s < 4; ++s) {
        if (s) r.Expect(",");
        stories[s] = r.Int();
      }
      r.Expect("paragraphs=");
      expectedPars = r.Int();
      r.Expect("sections=");
      // A minimum: section lines and section codes can add more later.
      int32_t sections = r.Int();
      while (doc->Sections->Count < sections) doc->Sections->Add(new TSection(doc.get()));
      r.Expect("fields=");
      expectedFields = r.Int();
      r.Expect("tabinterval=");
      doc->DefaultTabInterval = r.Int();
    } else if (r.Take("section")) {
      int32_t i = r.Int();
      // The upper limit keeps a mistyped number from making the loop below add a huge number of
      // sections.
      if (i < 0 || i > 1000) Fail(lineNo, "bad section number");
      while (doc->Sections->Count <= i) doc->Sections->Add(new TSection(doc.get()));
      TPageParams& p = doc->Sections->Get<TSection>(i)->Page;
      r.Expect("page=");
      p.Width = r.Int();
      r.Expect("x");
      p.Height = r.Int();
      r.Expect("margins=");
      for (int32_t* margin : {&p.MarginLeft, &p.MarginTop, &p.MarginRight, &p.MarginBottom}) {
        if (margin != &p.MarginLeft) r.Expect(",");
        *margin = r.Int();
      }
      // Derived, as the dump has no field for it: a width of 12240 with side margins of 1800
      // leaves 8640.
      p.TextWidth = p.Width - p.MarginLeft - p.MarginRight;
      r.Expect("columns=");
      TSection* sec = doc->Sections->Get<TSection>(i);
      sec->Columns.Count = r.Int();
      ReadSectionSettings(r, *sec, i, st);
    } else if (r.Take("style")) {
      hasStyles = true;
      int32_t i = r.Int();
      // Styles refer to one another by index, so the number written must be the position the new
      // style gets.
      if (i != doc->Styles->StyleCount()) Fail(lineNo, "styles must come in order");
      TStyle* s = doc->Styles->AddNewStyle();
      s->Name = s->DisplayName = r.Quoted();
      // Both formats start undefined, so a style sets just the attributes its line names.
      s->CharFormat = UndefinedCharFormat;
      s->ParFormat = UndefinedParFormat;
      r.Expect("id=");
      s->BuiltinId = r.Int();
      r.Expect("base=");
      s->BasedOn = r.Int();
      r.Expect("next=");
      s->NextStyle = r.Int();
      if (r.Take("display=")) s->DisplayName = r.Quoted();
      if (r.Take("key=")) s->Shortcut = static_cast<uint32_t>(r.Int());
      if (r.Take("char{")) ReadGroup(r, s->CharFormat);
      if (r.Take("par{")) ReadGroup(r, s->ParFormat, doc->ListOfLists);
      // The style's own paragraph format names the style itself, whatever the par group said.
      s->ParFormat.Set(TParFormat::Style, i);
      if (!r.AtEnd()) Fail(lineNo, "unexpected \"" + std::string(r.Rest()) + "\"");
    } else if (r.Take("list")) {
      int32_t i = r.Int();
      if (i != doc->ListOfLists->Count) Fail(lineNo, "lists must come in order");
      TAutoList* list = doc->AddList(CreateAutoList());
      while (!r.AtEnd()) {
        if (r.Take("single=")) {
          list->SingleLevel = static_cast<uint8_t>(r.Int());
        } else if (r.Take("id=")) {
          list->ListId = r.Int();
        } else {
          Fail(lineNo, "unexpected \"" + std::string(r.Rest()) + "\"");
        }
      }
    } else if (r.Take("level")) {
      // A level line has no list number; it belongs to the list line most recently read.
      if (doc->ListOfLists->Count == 0) Fail(lineNo, "a level before any list");
      int32_t k = r.Int();
      if (k < 0 || k > 8) Fail(lineNo, "bad level");
      TListLevel& l = doc->ListOfLists->Get<TAutoList>(doc->ListOfLists->Count - 1)->Levels[k];
      auto byte = [&] { return static_cast<uint8_t>(r.Int()); };
      while (!r.AtEnd()) {
        if (r.Take("start=")) {
          l.Start = r.Int();
        } else if (r.Take("style=")) {
          l.NumberStyle = r.Int();
        } else if (r.Take("text=")) {
          l.NumberText = r.Quoted();
        } else if (r.Take("align=")) {
          l.Alignment = byte();
        } else if (r.Take("follow=")) {
          l.Follow = byte();
        } else if (r.Take("norestart=")) {
          l.NoRestart = byte();
        } else if (r.Take("legal=")) {
          l.Legal = byte();
        } else if (r.Take("picture")) {
          // Without "png" the shape is still made and attached to the level, just with no test
          // picture in it.
          auto* shape = new TShape(doc.get());
          if (r.Take("png")) {
            int32_t w = r.Int();
            r.Expect("x");
            AttachTestPicture(*shape, "png", w, r.Int());
          }
          doc->AddShape(shape);
          l.Picture = shape;
        } else if (r.Take("par{")) {
          ReadGroup(r, l.ParFormat);
        } else if (r.Take("char{")) {
          ReadGroup(r, l.CharFormat);
        } else if (r.Take("strings=")) {
          for (int n = 0; n < 2; ++n) {
            if (n) r.Expect(",");
            l.Strings[n].clear();
            // Strings holds bytes, so the low byte of each unit is kept; values above 127 are
            // written as \xNN.
            for (char16_t c : r.Quoted()) l.Strings[n] += static_cast<char>(c & 0xFF);
          }
        } else {
          Fail(lineNo, "unexpected \"" + std::string(r.Rest()) + "\"");
        }
      }
    } else if (r.Take("par")) {
      auto par = std::make_unique<TParLine>();
      par->Line = lineNo;
      int32_t i = r.Int();
      // The number must equal the position, which catches a paragraph lost or repeated while
      // editing a dump.
      if (i != static_cast<int32_t>(pars.size())) Fail(lineNo, "paragraphs must come in order");
      if (r.Take("story=")) par->Story = r.Int();
      if (par->Story < 0 || par->Story > 3) Fail(lineNo, "bad story");
      if (r.Take("length=")) par->Length = r.Int();
      if (r.Take("format{")) ReadGroup(r, par->Format, doc->ListOfLists);
      while (true) {
        if (r.Take("tabs="))
          par->Format.Set(TParFormat::TabTable, ReadTabs(r));
        else if (r.Take("borders="))
          par->Format.Set(TParFormat::Borders, ReadBorders(r));
        else
          break;
      }
      st.Par = i;
      ReadParText(r, st, par->Text);
      // A paragraph that ends a cell or a row is a table paragraph.
      const TMemory& t = par->Text;
      // The scan steps through the bytes just written: a zero word begins an inline code of
      // kInlineCodeSize bytes, with its kind in the third byte, and anything else is one text
      // unit. Text clears the result, while a code that is no object code leaves it. So a cell
      // code followed by an attribute change still ends a cell, but one followed by text does not.
      uint8_t last = 0;  // the kind of the last object code when nothing but codes follows it
      for (int32_t b = 0; b + 2 <= t.Size;) {
        bool code = GetLE16(t.Data + b) == 0 && b + kInlineCodeSize <= t.Size;
        if (code && IsObjectCodeKind(t.Data[b + 2])) last = t.Data[b + 2];
        if (!code) last = 0;
        b += code ? kInlineCodeSize : 2;
      }
      if ((last == icCellEnd || last == icRowEnd) && par->Format.Get(TParFormat::InTable) == 0)
        par->Format.Set(TParFormat::InTable, 1);
      pars.push_back(std::move(par));
    } else {
      Fail(lineNo, "unknown line \"" + std::string(text) + "\"");
    }
  }
  // A dump without style lines still needs a style for its paragraphs to refer to.
  if (!hasStyles) doc->Styles->EnsureDefaultStyle();
  if (pars.empty()) Fail(lineNo, "no paragraphs");
  // The counts in the document line are checks, not instructions; a dump edited by hand must be
  // kept in step.
  if (expectedPars >= 0 && expectedPars != static_cast<int32_t>(pars.size()))
    Fail(lineNo, "the document line names " + std::to_string(expectedPars) + " paragraphs");
  if (!hasDocLine) {
    // Without a document line the story counts come from the paragraphs themselves.
    for (const auto& p : pars) ++stories[p->Story];
  } else if (stories[0] + stories[1] + stories[2] + stories[3] != static_cast<int32_t>(pars.size())) {
    Fail(1, "the story counts do not add up to the paragraphs");
  }
  // The document stores just a count per story, so each story's paragraphs have to stand together
  // and in ascending order.
  for (size_t i = 1; i < pars.size(); ++i)
    if (pars[i]->Story < pars[i - 1]->Story) Fail(pars[i]->Line, "stories must come in order");
  // Body paragraphs after the last section break belong to one more section.
  if (st.LastSectionPar >= 0 && st.LastSectionPar < stories[0] - 1 && doc->Sections->Count <= st.NextSection)
    doc->Sections->Add(new TSection(doc.get()));

  // One text block of every paragraph, each but the last with its break and format, inserted
  // into the new document's empty paragraph; the last paragraph's format through the
  // paragraph-format operation (with row-end paragraphs keeping what they are given).
  TPooledMemory block;
  // The last paragraph gets no break because the new document's own empty paragraph ends it. Three
  // paragraphs make a block with two breaks, and 2 is the last argument passed below.
  for (size_t i = 0; i < pars.size(); ++i) {
    block->AppendMemory(pars[i]->Text);
    if (i + 1 < pars.size()) AppendParBreakWithFormat(*block, pars[i]->Format);
  }
  doc->InsertTextBlock(*block, TTextPos{0, 0}, 1, 0, static_cast<int32_t>(pars.size()) - 1);
  // Rows that the document now lists are let go, as keeping them would delete them twice; the
  // others are freed along with the build state.
  for (auto& row : st.Rows)
    if (doc->TableRowList->IndexOf(row.get()) >= 0) (void)row.release();
  std::copy(std::begin(stories), std::end(stories), doc->StoryCounts);
  // A copy, so that the Collapsed value read from the line is still there to be written after the
  // operation.
  TParFormat last = pars.back()->Format;
  last.Set(TParFormat::Collapsed, kUndefined32);
  TTextRange lastRange;
  doc->SetRangeToPar(doc->ParCount() - 1, lastRange);
  {
    // The braces end this flag's scope right after the call, before the direct write below.
    TFlagScope keepRowEnds(*doc, dsKeepRowEndFormat);
    doc->FormatParagraphs(nullptr, &lastRange, &last);
  }
  // The folded-heading state is the fold command's; no formatting operation sets it.
  doc->Par(doc->ParCount() - 1)->Format.Set(TParFormat::Collapsed, pars.back()->Format.Get(TParFormat::Collapsed));

  // The field list in the order of the numbers; unnumbered fields after them.
  std::vector<TField*> order;
  // Fields first met in the order 2, 0, 1 come out as 0, 1, 2, so the list doesn't depend on where
  // they stand in the text.
  for (const auto& [n, f] : st.Fields) order.push_back(f);
  for (TField* f : st.Unnumbered) order.push_back(f);
  // Checked before the list is cleared, while it still shows which fields the document knows from
  // the inserted text.
  for (TField* f : order)
    if (doc->Fields->IndexOf(f) < 0) Fail(lineNo, "a field whose start code is missing");
  doc->Fields->Clear();
  for (TField* f : order) doc->Fields->Add(f);
  if (expectedFields >= 0 && expectedFields != doc->Fields->Count)
    Fail(1, "the document line names " + std::to_string(expectedFields) + " fields");

  // All fields exist by now, so a link may name a field that came later in the text.
  for (const auto& [f, number] : st.Links) {
    auto it = st.Fields.find(number);
    if (it == st.Fields.end()) Fail(lineNo, "no field #" + std::to_string(number) + " for a note link");
    f->LinkedField = it->second;
  }
  // Slots are resolved here for the same reason: section lines usually stand before the paragraphs
  // that hold the header and footer fields. Errors name the section line, kept in the slot.
  for (const TBuildState::TSlot& slot : st.Slots) {
    auto it = st.Fields.find(slot.Field);
    if (it == st.Fields.end()) Fail(slot.Line, "no field #" + std::to_string(slot.Field) + " for a header or footer slot");
    doc->Sections->Get<TSection>(slot.Section)->HeaderFooter[slot.Slot] = it->second;
  }
  // Compares the stated lengths with what was really built, which shows text or codes that were
  // lost or changed on the way in.
  for (size_t i = 0; i < pars.size(); ++i)
    if (pars[i]->Length >= 0 && pars[i]->Length != doc->ParLength(static_cast<int32_t>(i)))
      Fail(pars[i]->Line, "length " + std::to_string(pars[i]->Length) + " given, " +
                              std::to_string(doc->ParLength(static_cast<int32_t>(i))) + " built");
  // The inserted text may hold section breaks, and sections were added directly, so the ranges
  // have to be worked out again.
  doc->SetFlag(dsSectionRangesStale, true);
  // As a loaded document, numbered.
  doc->RenumberLists();
  // Left to the end because the steps above edit the document; callers get it with the caret at
  // the start and nothing selected.
  doc->GetPostActions().Reset();
  doc->Caret = TLinePos{};
  doc->Selection->Reset();
  doc->SelectionChanged();
  return doc;
}

// Each text becomes a numbered "par" line, so it may begin with settings such as format{...}
// before the quoted text.
std::unique_ptr<TDoc> BuildPars(std::initializer_list<std::string_view> pars, bool recording) {
  std::string dump;
  int i = 0;
  for (std::string_view text : pars) {
    std::string line(text);
    bool marked = false;
    // These codes already end a paragraph, so a text closing with one of them is left alone. The
    // texts "a" and "b"{cell}, quotes included, become par 0 "a"{containerbreak} and par 1
    // "b"{cell}.
    for (const char* mark : {"{containerbreak}", "{section}", "{cell}", "{row}"}) {
      std::string_view m(mark);
      marked |= line.size() >= m.size() && line.compare(line.size() - m.size(), m.size(), m) == 0;
    }
    if (!marked) line += "{containerbreak}";
    dump += "par " + std::to_string(i++) + " " + line + "\n";
  }
  return BuildDoc(dump, recording);
}
